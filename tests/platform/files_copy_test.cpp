/*
 * Tests CopyFile against real files in a fresh folder under the temporary directory. One test
 * copies over an existing file and compares bytes, permission bits and the number of files left;
 * the other runs refusals that must set the right error and change nothing. Files are written and
 * read back through the standard library, so the checks don't rest on the code under test.
 */
#include "win/errors.h"
#include "win/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace win;
namespace fs = std::filesystem;

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const fs::path& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the bytes are written before any
    // copy starts.
    std::ofstream(path, std::ios::binary) << text;
}

class CopyFileTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/velmora-copy-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Only one test makes locked.bin; the error_code forms keep a missing file from throwing
        // here.
        fs::permissions(folder / "locked.bin", fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};

TEST_F(CopyFileTest, CopiesContentAndPermissionsAndReplacesWhole)
{
    std::string content = "binary\0bytes\r\n";
    content.append(200000, '\xA5');
    WriteAll(folder / "Uninst32.EXE", content);
    ::chmod((folder / "Uninst32.EXE").c_str(), 0750);
    WriteAll(folder / "VLSetup.exe", "an older and longer file that must not leave a tail");

    // Windows-style names, found without regard to case.
    const std::string from = folder.string() + "\\uninst32.exe";
    const std::string to = folder.string() + "\\VLSetup.exe";
    ASSERT_TRUE(CopyFile(from.c_str(), to.c_str(), FALSE));
    EXPECT_EQ(ReadAll(folder / "VLSetup.exe"), content);
    struct stat st;
    ASSERT_EQ(::stat((folder / "VLSetup.exe").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    // Nothing of the work file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(CopyFileTest, RefusalsLeaveTheTargetAsItWas)
{
    WriteAll(folder / "source.bin", "new");
    WriteAll(folder / "kept.bin", "old");
    WriteAll(folder / "locked.bin", "old");
    ::chmod((folder / "locked.bin").c_str(), 0444);
    struct Case
    {
        const char* name;
        const char* from;
        const char* to;
        BOOL failIfExists;
        DWORD error;
    };
    const Case cases[] = {
        {"target exists and must not be replaced", "source.bin", "kept.bin", TRUE,
         ERROR_FILE_EXISTS},
        {"read-only target", "source.bin", "locked.bin", FALSE, ERROR_ACCESS_DENIED},
        {"missing source", "absent.bin", "kept.bin", FALSE, ERROR_FILE_NOT_FOUND},
        {"missing target folder", "source.bin", "absent/copy.bin", FALSE, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the error of the previous case, which could otherwise pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(CopyFile((folder / c.from).c_str(), (folder / c.to).c_str(), c.failIfExists));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(ReadAll(folder / "kept.bin"), "old");
    EXPECT_EQ(ReadAll(folder / "locked.bin"), "old");
    // Just the three files made above: no refused copy left a work file or a new target.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);

    // A new name is created when failIfExists is set.
    EXPECT_TRUE(CopyFile((folder / "source.bin").c_str(), (folder / "fresh.bin").c_str(), TRUE));
    EXPECT_EQ(ReadAll(folder / "fresh.bin"), "new");
}

} // namespace
