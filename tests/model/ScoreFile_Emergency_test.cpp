// What the file code does around a save: the emergency save after a fatal
// error and the running read or save it stops, the automatic save held off
// meanwhile, and the empty pages a save drops from the end of the score.
#include "interchange/InterchangeState.h"
#include "model/AutoSave.h"
#include "model/FileIO.h"
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/UserServices.h"
#include "render/PaginationPages.h"
#include "shell/FileUtilities.h"
#include "shell/UserInterfaceServices.h"
#include "tests/model/ScoreFile_WholeFixture.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
int PageCount(ScoreDocument* document)
{
    int count = 0;
    for (ScoreObject* page = &document->firstPage; page; page = page->next)
        ++count;
    return count;
}

class FileSafety : public ScoreFileFolder
{
  protected:
    void SetUp() override
    {
        ScoreFileFolder::SetUp();
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        gEmergencySaveFlag = 0;
        gFileIOActive = 0;
        gSavingDocument = 0;
    }
    void TearDown() override
    {
        gEmergencySaveFlag = 0;
        gFileIOActive = 0;
        gSavingDocument = 0;
        gBatchMode = 0;
        gTrimEmptyPagesOnSave = 1;
        EXPECT_EQ(chdir(cwd), 0);
        ScoreFileFolder::TearDown();
    }

    char cwd[PATH_MAX] = {};
};
} // namespace

TEST_F(FileSafety, TheEmergencySaveWritesAutoerrAndLeavesTheScoreAsItWas)
{
    ScoreView* view = NewScoreWith(1, 2);
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    ASSERT_TRUE(SaveAt(view, Path("Own.vl")));
    const std::vector<std::uint8_t> own = Bytes(Path("Own.vl"));
    view->ownSystem.staffOffsets[1] += 64;
    SetDocumentModified(document);
    const std::int32_t changes = document->pool->changeCount;

    EmergencySave(view);
    const std::vector<std::uint8_t> emergency = Bytes(Path("AUTOERR.VL"));
    ASSERT_FALSE(emergency.empty());
    EXPECT_NE(emergency, own);
    EXPECT_EQ(Bytes(Path("Own.vl")), own);
    EXPECT_EQ(std::string(document->title), Path("Own.vl"));
    // Not a save of the score: its changes are still to be saved.
    EXPECT_EQ(document->pool->changeCount, changes);
    EXPECT_EQ(gEmergencySaveFlag, 0);
}

TEST_F(FileSafety, WhileAFileIsReadOrWrittenTheEmergencySaveOnlyNotesTheError)
{
    ScoreView* view = NewScoreWith(1, 1, false);
    ASSERT_NE(view, nullptr);
    SetDocumentTitle(view->document, Path("Busy.vl").c_str());
    for (std::uint8_t* busy : {&gFileIOActive, &gSavingDocument})
    {
        *busy = 1;
        EmergencySave(view);
        EXPECT_EQ(gEmergencySaveFlag, 1);
        EXPECT_TRUE(Bytes(Path("AUTOERR.VL")).empty());
        *busy = 0;
        gEmergencySaveFlag = 0;
    }

    // A fatal error met while the save writes: the save gives up with
    // 4733 and the score on disk stays as it was.
    ASSERT_TRUE(SaveAt(view, Path("Busy.vl")));
    const std::vector<std::uint8_t> before = Bytes(Path("Busy.vl"));
    view->ownSystem.staffOffsets[1] += 64;
    SetDocumentModified(view->document);
    ScoreSaveOptions options;
    const int result = SaveDocumentWith(
        view->document, Path("Busy.vl"),
        [view](ScoreFileWriter* out) {
            EXPECT_EQ(gFileIOActive, 1);
            EmergencySave(view);
            return WriteScore(out, view->document, view->ownSystem);
        },
        options);
    EXPECT_EQ(result, ScoreSaveError::FatalWhileWriting);
    EXPECT_EQ(Bytes(Path("Busy.vl")), before);
    EXPECT_TRUE(Bytes(Path("AUTOERR.VL")).empty());
    EXPECT_NE(view->document->pool->changeCount, 0);
    EXPECT_EQ(gFileIOActive, 0);
    EXPECT_EQ(gSavingDocument, 0);
}

TEST_F(FileSafety, TheAutomaticSaveWaitsForReadsSavesAndBatchWork)
{
    ScoreView* view = NewScoreWith(1, 1, false);
    ASSERT_NE(view, nullptr);
    SetDocumentTitle(view->document, Path("Auto.vl").c_str());
    const std::string autoFile = AutoSaveFileName(view->document->title);
    for (std::uint8_t* busy : {&gFileIOActive, &gSavingDocument, &gBatchMode})
    {
        *busy = 1;
        AutoSave(view->document, view);
        EXPECT_TRUE(Bytes(autoFile).empty());
        *busy = 0;
    }
    AutoSave(view->document, view);
    EXPECT_FALSE(Bytes(autoFile).empty());
}

TEST_F(FileSafety, ASaveDropsEmptyPagesAtTheEndWhenAsked)
{
    for (const bool trim : {true, false})
    {
        SCOPED_TRACE(trim);
        ScoreView* view = NewScoreWith(1, 2);
        ASSERT_NE(view, nullptr);
        ScoreDocument* document = view->document;
        ASSERT_EQ(InsertPages(document, view, &document->firstPage, 2, 1, 1), 2);
        ASSERT_EQ(PageCount(document), 3);
        // The page on screen is never dropped: the view shows page 1.
        ScoreView::SetCurrentPage(view, &document->firstPage);
        SetViewLocation(view, 1, 1);
        gTrimEmptyPagesOnSave = trim ? 1 : 0;
        const std::string path = Path(trim ? "Trimmed.vl" : "Kept.vl");
        ASSERT_TRUE(SaveAt(view, path));
        EXPECT_EQ(PageCount(document), trim ? 1 : 3);
        int error = 0;
        const std::vector<std::uint8_t> bytes = Bytes(path);
        ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), "copy", &error);
        ASSERT_NE(back, nullptr) << error;
        EXPECT_EQ(PageCount(back->document), trim ? 1 : 3);
    }
}

TEST_F(FileSafety, EmergencySavesNeverOverwriteAndFallBackToTheHomeFolder)
{
    ScoreView* view = NewScoreWith(1, 2);
    ASSERT_NE(view, nullptr);
    const std::string home = Path("home");
    std::filesystem::create_directories(home);
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    // The current folder is never the place: the score's own folder is.
    ASSERT_EQ(chdir(home.c_str()), 0);

    ASSERT_TRUE(SaveAt(view, Path("Own.vl")));
    EmergencySave(view);
    EmergencySave(view);
    EXPECT_FALSE(Bytes(Path("AUTOERR.VL")).empty());
    EXPECT_FALSE(Bytes(Path("AUTOERR2.VL")).empty()) << "the first emergency copy is kept";
    EXPECT_NE(std::string(LastMessageBoxText()).find(Path("AUTOERR2.VL")), std::string::npos)
        << LastMessageBoxText();

    // A score whose folder is gone, then an untitled one: the copy goes home.
    SetDocumentTitle(view->document, Path("gone/Score.vl").c_str());
    EmergencySave(view);
    EXPECT_FALSE(Bytes(home + "/AUTOERR.VL").empty());
    EXPECT_EQ(std::string(view->document->title), Path("gone/Score.vl"));
    SetDocumentTitle(view->document, "Untitled1");
    EmergencySave(view);
    EXPECT_FALSE(Bytes(home + "/AUTOERR2.VL").empty());

    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

namespace
{
// Meets a fatal error the first time the reader reports to the status bar.
class FatalWhileReading : public UserServices
{
  public:
    ScoreView* victim = nullptr;
    bool met = false;
    void StatusText(int, const char*) override
    {
        if (gFileIOActive && !met)
        {
            met = true;
            EmergencySave(victim);
        }
    }
};
} // namespace

// A fatal error met while a score is read: nothing is saved in the middle
// of the read, and the read gives the score up instead of keeping half of it.
TEST_F(FileSafety, AFatalErrorWhileReadingGivesTheScoreUp)
{
    ScoreView* view = NewScoreWith(1, 2);
    ASSERT_NE(view, nullptr);
    const std::string path = Path("Read.vl");
    ASSERT_TRUE(SaveAt(view, path));
    const std::vector<std::uint8_t> bytes = Bytes(path);
    const int views = ViewCount();
    FatalWhileReading services;
    services.victim = view;
    UserServices* kept = SetUserServices(&services);
    int error = 0;
    ScoreView* back = LoadScoreBytes(bytes.data(), bytes.size(), "read copy", &error);
    SetUserServices(kept);
    EXPECT_TRUE(services.met);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(error, ScoreLoadError::FatalWhileReading);
    EXPECT_EQ(ViewCount(), views) << "the half-read score is gone";
    EXPECT_EQ(gEmergencySaveFlag, 0);
    EXPECT_EQ(gFileIOActive, 0);
    EXPECT_TRUE(Bytes(Path("AUTOERR.VL")).empty());

    // The same bytes read without the error give the score.
    back = LoadScoreBytes(bytes.data(), bytes.size(), "read copy", &error);
    ASSERT_NE(back, nullptr) << error;
    CloseViewWindow(back);
}
