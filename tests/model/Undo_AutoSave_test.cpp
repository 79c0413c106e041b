/*
 * Checks the automatic save that runs at the end of an undo step once enough changes have been
 * made. Edit records one change at a time, and EndUndoStep counts it and calls the function in
 * gAutoSaveWriter when the count reaches gAutoSaveCount. The tests replace that writer to see
 * success and failure by themselves, or keep the program's own to compare the real file. An
 * automatic save must leave the title, the undo history and the changed state of the document as
 * they were.
 */
#include "DocumentFixture.h"

#include "model/AutoSave.h"
#include "model/FileIO.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/UndoRecord.h"
#include "shell/UserInterfaceServices.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

TEST(AutoSaveName, ExtensionComesFromTheFileNameOnly)
{
    gAutoSaveFolder = "/data/velmora";
    struct Case
    {
        const char* title;
        const char* expected;
    };
    // A title with a folder gets its file in the same folder, a bare one in gAutoSaveFolder. The
    // extension is looked for after the last slash or backslash, so the dot in My.Scores is left
    // alone, and just the last one is replaced: Song.v2.vl becomes Song.v2.AUT.
    const Case cases[] = {
        {"/home/ann/Song.vl", "/home/ann/Song.AUT"},
        {"/home/ann/Song.v2.vl", "/home/ann/Song.v2.AUT"},
        {"/home/ann/Song", "/home/ann/Song.AUT"},
        {"/home/ann/My.Scores/Song", "/home/ann/My.Scores/Song.AUT"},
        {"C:\\My.Scores\\Song", "C:\\My.Scores\\Song.AUT"},
        {"Untitled1", "/data/velmora/Untitled1.AUT"},
        {"Untitled1.vl", "/data/velmora/Untitled1.AUT"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(AutoSaveFileName(c.title), c.expected);
    }
    gAutoSaveFolder = nullptr;
}

class AutoSaveTest : public DocumentFixture
{
  protected:
    void SetUp() override
    {
        // mkdtemp writes the real name over the X characters, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/velmora-autosave-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        title = folder + "/Score.vl";
        document = Make(SettingsWithStaves(1));
        ASSERT_NE(document, nullptr);
        // The document points into this string's buffer. The string is a member and must not be
        // changed while the document lives.
        document->title = title.data();
        view = ConstructView(AllocScoreView(), document);
        ASSERT_NE(view, nullptr);
        words = static_cast<std::uint32_t*>(document->pool->Alloc(64));
        ASSERT_NE(words, nullptr);
        // The history is cleared after the allocation above, so the first Edit records its own
        // word and not the setup.
        ScoreDocument::ClearUndoHistory(document);
        gAutoSaveChanges = 1;
        gAutoSaveCount = 3;
    }

    // Automatic saving is switched off before anything is taken down, and the folder goes last,
    // when the document is closed.
    void TearDown() override
    {
        gAutoSaveChanges = 0;
        gAutoSaveWriter = savedWriter;
        FreeUndoChains(document);
        DestroyView(view);
        FreeScoreView(view);
        DocumentFixture::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The write has to lie between the two brackets to belong to the step. The count of changes
    // advances in EndUndoStep, so a file that is due exists when Edit returns.
    void Edit(std::uint32_t value)
    {
        ScoreDocument::BeginUndoStep(document, view, 1, 0, 6);
        words[0] = value;
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, 0, 0, 0);
    }

    // Stands in for the score writer: 0 means the file was written, any other value is a failure.
    static int WriteMarker(ScoreDocument*, const char* path)
    {
        std::FILE* file = std::fopen(path, "wb");
        if (!file)
            return 7;
        std::fputs("saved", file);
        std::fclose(file);
        return 0;
    }

    std::string folder;
    std::string title;
    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
    std::uint32_t* words = nullptr;
    AutoSaveWriter savedWriter = gAutoSaveWriter;
};

TEST_F(AutoSaveTest, FileAppearsAfterTheSetNumberOfChanges)
{
    gAutoSaveWriter = WriteMarker;
    const std::string expected = folder + "/Score.AUT";
    Edit(1);
    Edit(2);
    EXPECT_FALSE(fs::exists(expected));
    EXPECT_EQ(document->pool->autoSaveSteps, 2);
    Edit(3);
    EXPECT_TRUE(fs::exists(expected));
    EXPECT_EQ(document->pool->autoSaveSteps, 0);
    EXPECT_EQ(document->pool->autoSaves, 1);
    EXPECT_STREQ(LastStatusText(1), "Auto Save OK");
    // The counter of unsaved changes stays above zero, because the user's own file has not been
    // written.
    EXPECT_NE(document->pool->changeCount, 0);
    // The auto-save does not disturb the history.
    Undo(document, view, false);
    EXPECT_EQ(words[0], 2u);
}

TEST_F(AutoSaveTest, TheScoreItselfIsWrittenAndLoadsBack)
{
    ASSERT_EQ(gAutoSaveWriter, savedWriter) << "the program's own writer";
    const std::string expected = folder + "/Score.AUT";
    Edit(1);
    Edit(2);
    EXPECT_FALSE(fs::exists(expected));
    Edit(3);
    ASSERT_TRUE(fs::exists(expected));
    EXPECT_STREQ(LastStatusText(1), "Auto Save OK");
    EXPECT_NE(document->pool->changeCount, 0);
    EXPECT_FALSE(fs::exists(folder + "/Score.BAK")) << "no backups";
    EXPECT_FALSE(fs::exists(folder + "/~0tmpw_~.0vl"));

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(expected, 1 << 24, &bytes));
    ScoreFileWriter score;
    ASSERT_EQ(WriteScore(&score, document, view->ownSystem), 0);
    // The file must hold exactly what writing the same document to memory gives, so the automatic
    // save adds and leaves out nothing.
    EXPECT_EQ(bytes, score.bytes);
    int error = 0;
    ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), nullptr, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->document->staffCount, document->staffCount);
    CloseViewWindow(back);
}

TEST_F(AutoSaveTest, FailureIsReportedAndTheDocumentStaysChanged)
{
    gAutoSaveWriter = [](ScoreDocument*, const char*) { return 5; };
    for (std::uint32_t i = 1; i <= 3; ++i)
        Edit(i);
    EXPECT_STREQ(LastStatusText(1), "Auto Save Failed");
    EXPECT_STREQ(LastMessageBoxText(), "Unable to create Auto Save file.");
    // The step counter starts again after a failure too, so the next attempt comes after three
    // more changes, not at the very next edit.
    EXPECT_EQ(document->pool->autoSaveSteps, 0);
    EXPECT_EQ(document->title, title.data());
    EXPECT_NE(document->pool->changeCount, 0);
}

} // namespace
