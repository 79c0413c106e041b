// The recent-file list kept in the settings store's "PickList" section.
#include "SettingsFixture.h"

#include "shell/AllSettings.h"
#include "shell/Options.h"
#include "shell/RecentFiles.h"
#include "shell/SettingsStore.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Keeps the drive list and the entry limit, two globals the tests overwrite, and puts them back
// afterwards, so a limit of 2 or a drive list of "C" does not reach the next test.
class RecentFilesTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        std::memcpy(drives_, gPickListDrives, sizeof drives_);
        entries_ = gPickListEntries;
    }
    void TearDown() override
    {
        std::memcpy(gPickListDrives, drives_, sizeof drives_);
        gPickListEntries = entries_;
        SettingsTest::TearDown();
    }
    static void Store(const std::vector<std::string>& list)
    {
        // Value names count from 1, so list[0] goes to PreviousFile1. Slots past the end of the
        // list keep what they held.
        for (std::size_t i = 0; i < list.size(); ++i)
            WriteSettingString(kPickListSection, ("PreviousFile" + std::to_string(i + 1)).c_str(),
                               list[i].c_str());
    }
    static std::string Slot(int n)
    {
        // A missing value reads as "-", which tells it apart from an empty one.
        char text[600];
        ReadSettingString(kPickListSection, ("PreviousFile" + std::to_string(n)).c_str(), "-", text,
                          sizeof text);
        return text;
    }

    char drives_[kPickListDrivesSize];
    std::uint8_t entries_ = 16;
};

TEST_F(RecentFilesTest, TheListMovesAPathFirstAndKeepsItsLength)
{
    struct Case
    {
        const char* added;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"/s/C.vl", {"/s/C.vl", "/s/A.vl", "/s/B.vl", "/s/D.vl"}},
        {"/s/E.vl", {"/s/E.vl", "/s/A.vl", "/s/B.vl", "/s/C.vl"}},
        // The path already first changes nothing.
        {"/s/A.vl", {"/s/A.vl", "/s/B.vl", "/s/C.vl", "/s/D.vl"}},
        // Names differing only in case are other files: neither the first
        // entry nor a later one is taken for them.
        {"/s/a.VL", {"/s/a.VL", "/s/A.vl", "/s/B.vl", "/s/C.vl"}},
        {"/S/b.vl", {"/S/b.vl", "/s/A.vl", "/s/B.vl", "/s/C.vl"}},
    };
    gPickListEntries = 4;
    for (const Case& c : cases)
    {
        // Refilling the four slots undoes the previous case. With the limit at 4, adding C moves
        // it from third place to the front, while adding E pushes D out.
        Store({"/s/A.vl", "/s/B.vl", "/s/C.vl", "/s/D.vl"});
        AddToRecentFiles(c.added);
        EXPECT_EQ(RecentFiles(), c.expected) << c.added;
    }
}

TEST_F(RecentFilesTest, ValuesBeyondTheLimitStayAndReadingStopsAtAGap)
{
    // With a limit of 2, N and A take slots 1 and 2, B drops out, and C in slot 3 is left as it
    // was.
    gPickListEntries = 2;
    Store({"/s/A.vl", "/s/B.vl", "/s/C.vl"});
    AddToRecentFiles("/s/N.vl");
    EXPECT_EQ(Slot(1), "/s/N.vl");
    EXPECT_EQ(Slot(2), "/s/A.vl");
    EXPECT_EQ(Slot(3), "/s/C.vl") << "start-up cleaning removes it, not the list";

    gPickListEntries = 16;
    ClearRecentFiles();
    Store({"/s/A.vl"});
    // Slot 2 is empty at this point. Adding N shifts A into it, which closes the gap, so the
    // untouched slot 3 is read as part of the list again.
    WriteSettingString(kPickListSection, "PreviousFile3", "/s/after-gap.vl");
    AddToRecentFiles("/s/N.vl");
    EXPECT_EQ(RecentFiles(), (std::vector<std::string>{"/s/N.vl", "/s/A.vl", "/s/after-gap.vl"}));
}

TEST_F(RecentFilesTest, DrivesNotListedAndBadPathsAreNotRecorded)
{
    // The lower-case "c:" still matches this entry. The share and the path starting with a slash
    // carry no drive letter, so the drive list does not keep them out.
    std::strcpy(gPickListDrives, "C");
    const struct
    {
        const char* path;
        bool recorded;
    } cases[] = {
        {"c:\\scores\\a.vl", true},
        {"D:\\scores\\a.vl", false},
        {"\\\\server\\share\\a.vl", true},
        {"/home/user/a.vl", true},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
    {
        ClearRecentFiles();
        AddToRecentFiles(c.path);
        EXPECT_EQ(RecentFiles().size(), c.recorded ? 1u : 0u) << (c.path ? c.path : "(null)");
    }
    ClearRecentFiles();
    // The slash makes this one character longer than kRecentFilePathMax.
    AddToRecentFiles(("/" + std::string(kRecentFilePathMax, 'p')).c_str());
    EXPECT_TRUE(RecentFiles().empty()) << "a path longer than a value holds is not recorded";
}

TEST_F(RecentFilesTest, ARelativePathIsRecordedInFull)
{
    const std::string file = root_ / "relative.vl";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(root_.path().c_str()), 0);
    AddToRecentFiles("relative.vl");
    // The working directory belongs to the whole process, so it is put back before the result is
    // checked.
    ASSERT_EQ(::chdir(old), 0);
    // realpath needs an existing file, hence the empty one created above, and it resolves symbolic
    // links in the path of root_.
    char real[4096];
    ASSERT_NE(::realpath(file.c_str(), real), nullptr);
    EXPECT_EQ(Slot(1), real);
}
} // namespace
