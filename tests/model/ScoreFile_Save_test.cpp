// Saving: the temporary file, the backups, the ".VL2" copy, and a change
// counter that tells the truth after a failed save.
#include "model/FileIO.h"
#include "model/ScoreSave.h"
#include "shell/UserInterfaceServices.h"
#include "tests/model/DocumentFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
std::string Content(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, 1 << 20, &bytes))
        return "<missing>";
    return std::string(bytes.begin(), bytes.end());
}

void Put(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(WriteWholeFile(path, std::vector<std::uint8_t>(text.begin(), text.end())));
}

std::function<int(ScoreFileWriter*)> Writing(const std::string& text)
{
    return [text](ScoreFileWriter* out) { return out->Bytes(text.data(), text.size()) ? 0 : 4151; };
}

class ScoreSave : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmora-save-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/Song.vl";
        document = Make(SettingsWithStaves(1));
        ASSERT_NE(document, nullptr);
    }
    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        DocumentFixture::TearDown();
    }
    int Save(const std::string& text, const ScoreSaveOptions& options)
    {
        SetDocumentModified(document);
        return SaveDocumentWith(document, path, Writing(text), options);
    }

    std::string folder;
    std::string path;
    ScoreDocument* document = nullptr;
};
} // namespace

TEST(ScoreSaveNames, TemporaryAndBackupNames)
{
    EXPECT_EQ(TempSavePath("/a/b/Song.vl"), "/a/b/~0tmpw_~.0vl");
    EXPECT_EQ(TempSavePath("Song.vl"), "~0tmpw_~.0vl");
    EXPECT_EQ(BackupPath("/a/b/Song.vl", 1), "/a/b/Song.BAK");
    EXPECT_EQ(BackupPath("/a/b/Song.vl", 3), "/a/b/Song.BA3");
    EXPECT_EQ(BackupPath("/a/b.x/Song", 2), "/a/b.x/Song.BA2");
}

TEST_F(ScoreSave, ThreeBackupsOverFourSaves)
{
    Put(path, "v0");
    ScoreSaveOptions options;
    options.backupCopies = 3;
    for (const char* text : {"v1", "v2", "v3", "v4"})
    {
        SCOPED_TRACE(text);
        ASSERT_EQ(Save(text, options), 0);
        EXPECT_EQ(document->pool->changeCount, 0);
        EXPECT_EQ(Content(path), text);
    }
    EXPECT_EQ(Content(BackupPath(path, 1)), "v3");
    EXPECT_EQ(Content(BackupPath(path, 2)), "v2");
    EXPECT_EQ(Content(BackupPath(path, 3)), "v1");
    EXPECT_FALSE(std::filesystem::exists(BackupPath(path, 4)));
    EXPECT_FALSE(std::filesystem::exists(TempSavePath(path)));
}

TEST_F(ScoreSave, BackupSettingsAndTheOldVersionCopy)
{
    Put(path, "old");
    ScoreSaveOptions options;
    options.backupCopies = 0;
    options.keepOldVersionCopy = true;
    document->readFromOldVersion = 1;
    ASSERT_EQ(Save("new1", options), 0);
    ASSERT_EQ(Save("new2", options), 0);
    EXPECT_EQ(Content(BackupPath(path, 1)), "new1");
    EXPECT_FALSE(std::filesystem::exists(BackupPath(path, 2)));
    EXPECT_EQ(Content(folder + "/Song.VL2"), "old") << "the copy is made once";
    EXPECT_EQ(document->readFromOldVersion, 0);

    ScoreSaveOptions automatic;
    automatic.makeBackups = false;
    ASSERT_EQ(Save("new3", automatic), 0);
    EXPECT_EQ(Content(BackupPath(path, 1)), "new1");
}

TEST_F(ScoreSave, AFailedSaveKeepsTheFileAndTheChanges)
{
    Put(path, "previous");
    Put(BackupPath(path, 1), "older");
    struct Case
    {
        const char* name;
        std::function<int(ScoreFileWriter*)> write;
        bool verifyFails;
        bool replaceFails;
        int error;
        const char* backup;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"writer stops on the slur id check", [](ScoreFileWriter*) { return 4630; }, false, false,
         4630, "older", "Cannot write to"},
        {"fatal error while writing", [](ScoreFileWriter*) { return 4733; }, false, false, 4733,
         "older", "[4733]"},
        {"verification", Writing("new"), true, false, ScoreSaveError::Verify, "older",
         "Unable to verify the saved file"},
        {"rename", Writing("new"), false, true, ScoreSaveError::Rename, "previous",
         "Unable to rename file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreSaveOptions options;
        if (c.verifyFails)
            options.verify = [](const std::string&) { return 1; };
        if (c.replaceFails)
            options.replace = [](const std::string&, const std::string&) { return false; };
        SetDocumentModified(document);
        SetDocumentModified(document);
        const auto before = document->pool->changeCount;
        ASSERT_NE(before, 0);
        EXPECT_EQ(SaveDocumentWith(document, path, c.write, options), c.error);
        EXPECT_EQ(document->pool->changeCount, before);
        EXPECT_EQ(Content(path), "previous");
        EXPECT_EQ(Content(BackupPath(path, 1)), c.backup);
        EXPECT_NE(std::string(LastMessageBoxText()).find(c.message), std::string::npos)
            << LastMessageBoxText();
        Put(BackupPath(path, 1), "older");
    }
}
