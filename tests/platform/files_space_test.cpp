// The free space of the file system under a path.
#include "win/errors.h"
#include "win/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder with a subfolder Sub, so the answers can be compared with
// std::filesystem for a path known to exist.
class DiskSpace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = (fs::temp_directory_path() / "diskspace-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer, so folder_ holds the real name
        // afterwards.
        ASSERT_NE(mkdtemp(folder_.data()), nullptr);
        fs::create_directory(fs::path(folder_) / "Sub");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string folder_;
};

TEST_F(DiskSpace, ExistingPathsAnswerTheFileSystemsSpace)
{
    const fs::space_info space = fs::space(folder_);
    // Windows-style separators and another letter case find the folder.
    for (const std::string& path : {folder_, folder_ + "\\sub\\", folder_ + "/Sub"})
    {
        SCOPED_TRACE(path);
        std::uint64_t freeToCaller = 0, total = 0, totalFree = 0;
        ASSERT_TRUE(win::GetDiskFreeSpaceEx(path.c_str(), &freeToCaller, &total, &totalFree));
        // Only the capacity is compared exactly, as free space can change between the two calls;
        // for the rest it is enough that caller's share, free space and total don't decrease in
        // that order.
        EXPECT_EQ(total, space.capacity);
        EXPECT_GT(total, 0u);
        EXPECT_LE(totalFree, total);
        EXPECT_LE(freeToCaller, totalFree);
        // Outputs the caller doesn't want may be null.
        std::uint64_t onlyTotal = 0;
        EXPECT_TRUE(win::GetDiskFreeSpaceEx(path.c_str(), nullptr, &onlyTotal, nullptr));
        EXPECT_EQ(onlyTotal, total);
    }
}

TEST_F(DiskSpace, MissingOrEmptyPathsFail)
{
    struct Case
    {
        std::string path;
        win::DWORD error;
    };
    const Case cases[] = {
        {folder_ + "/none", win::ERROR_PATH_NOT_FOUND},
        {folder_ + "/none/deeper", win::ERROR_PATH_NOT_FOUND},
        {"", win::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // An arbitrary start value that must still be there after the failure.
        std::uint64_t total = 7;
        win::SetLastError(0);
        EXPECT_FALSE(win::GetDiskFreeSpaceEx(c.path.c_str(), nullptr, &total, nullptr));
        EXPECT_EQ(win::GetLastError(), c.error);
        EXPECT_EQ(total, 7u);
    }
    EXPECT_FALSE(win::GetDiskFreeSpaceEx(nullptr, nullptr, nullptr, nullptr));
}

} // namespace
