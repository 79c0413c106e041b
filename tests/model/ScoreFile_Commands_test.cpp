// File Save, Save As and opening a file by its name: backups, the copy
// of an old file, names, locks, extensions and corrupt files.
#include "model/ScoreLoad.h"
#include "model/ScoreSave.h"
#include "model/UndoRecord.h"
#include "shell/FileUtilities.h"
#include "shell/UserInterfaceServices.h"
#include "tests/model/ScoreFile_WholeFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace
{
namespace fs = std::filesystem;

// Drives File Save, Save As and open by name on real files in the fixture's folder, then compares
// the bytes on disk, the document's state and the last message box text. A test usually builds a
// view with NewScoreWith, gives it a file through SaveAt, changes the score and calls
// SaveScoreFile, SaveScoreAs or OpenFileByName. The change must be marked with SetDocumentModified
// first, since File Save writes nothing for an unchanged score. The backup count, the recent file
// list and the last message are shared state outside the document, so tests that count recent
// files clear the list first.
class ScoreCommands : public ScoreFileFolder
{
  protected:
    // A changed document saved with File Save; the content differs per call.
    int EditAndSave(ScoreView* view, int mark)
    {
        // The mark goes into the score itself, so mark 1 stores 1001 and mark 2 stores 1002. A
        // backup can then be matched to the save it came from by its bytes alone.
        view->ownSystem.staffOffsets[1] = 1000 + mark;
        // Without this mark SaveScoreFile would return 1 and leave the file alone, and the caller
        // would take that for a finished save.
        SetDocumentModified(view->document);
        return SaveScoreFile(view->document, view);
    }
};

std::string Text(const char* message)
{
    // Building a std::string from a null pointer is undefined, so a missing message becomes an
    // empty string and the comparison fails in the ordinary way.
    return message ? message : "";
}
} // namespace

TEST_F(ScoreCommands, ThreeBackupsOverFourSaves)
{
    ScoreView* view = NewScoreWith(1, 2);
    ASSERT_NE(view, nullptr);
    const std::string path = Path("Song.vl");
    ASSERT_TRUE(SaveAt(view, path));
    gBackupCopies = 3;
    // Element 0 holds the file from before the loop and element n the file after save n, so the
    // loop's mark is also the index.
    std::vector<std::vector<std::uint8_t>> saved{Bytes(path)};
    for (int mark = 1; mark <= 4; ++mark)
    {
        SCOPED_TRACE(mark);
        ASSERT_EQ(EditAndSave(view, mark), 1);
        EXPECT_EQ(view->document->pool->changeCount, 0);
        EXPECT_STREQ(LastStatusText(0), "File verified.");
        saved.push_back(Bytes(path));
        // If two saves gave the same bytes, the backup checks below could not tell a right
        // rotation from a wrong one.
        EXPECT_NE(saved[mark], saved[mark - 1]);
    }
    // After four saves the file itself holds saved[4]. Backup 1 is the newest earlier state,
    // saved[3], and the numbers rise with age down to saved[1] in backup 3; saved[0] has been
    // pushed out.
    EXPECT_EQ(Bytes(BackupPath(path, 1)), saved[3]);
    EXPECT_EQ(Bytes(BackupPath(path, 2)), saved[2]);
    EXPECT_EQ(Bytes(BackupPath(path, 3)), saved[1]);
    EXPECT_FALSE(fs::exists(BackupPath(path, 4)));
    // The temporary file must be gone once a save is done, leaving just the score and its backups.
    EXPECT_FALSE(fs::exists(TempSavePath(path)));
}

TEST_F(ScoreCommands, SaveWritesOnlyWhatChangedAndAsksForANameWhenUntitled)
{
    ScoreView* view = NewScoreWith(1, 1);
    ASSERT_NE(view, nullptr);
    SetDocumentModified(view->document);
    EXPECT_EQ(SaveScoreFile(view->document, view), 0) << "untitled goes to Save As";
    // The result 0 alone does not show that the disk was left alone; an empty folder does.
    EXPECT_TRUE(fs::is_empty(folder));

    const std::string path = Path("Song.vl");
    ASSERT_TRUE(SaveAt(view, path));
    // With the file deleted, a write would show by bringing it back. The result 1 cannot show
    // this, because a real save returns 1 as well.
    fs::remove(path);
    EXPECT_EQ(SaveScoreFile(view->document, view), 1);
    EXPECT_FALSE(fs::exists(path)) << "nothing changed, nothing written";

    ASSERT_EQ(EditAndSave(view, 1), 1);
    // The save just before has put the file back on disk, which chmod needs. Mode 0444 then takes
    // away the write permission.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    SetDocumentModified(view->document);
    EXPECT_EQ(SaveScoreFile(view->document, view), 0);
    EXPECT_EQ(Text(LastMessageBoxText()), "File " + path + " is a read-only file.");
    // A refused save has to leave the change count standing; at zero, the next File Save would
    // take the score for unchanged and skip it.
    EXPECT_NE(view->document->pool->changeCount, 0);
}

TEST_F(ScoreCommands, OldVersionCopyIsMadeOnce)
{
    ScoreView* view = NewScoreWith(1, 1);
    ASSERT_NE(view, nullptr);
    const std::string path = Path("Old.vl");
    ASSERT_TRUE(SaveAt(view, path));
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    // Three bytes that no save would produce replace the score on disk. If they turn up in the
    // copy, the copy was taken from the old file and not written from the document.
    ASSERT_TRUE(Put(path, old));
    // This flag makes the next save keep a copy of the file under the extension VL2. The save
    // clears it, which is what limits the copy to one.
    view->document->readFromOldVersion = 1;
    ASSERT_EQ(EditAndSave(view, 1), 1);
    EXPECT_EQ(Bytes(Path("Old.VL2")), old);
    EXPECT_EQ(view->document->readFromOldVersion, 0);
    // By now the file holds the first save's bytes, so a second copy would overwrite "old" with
    // them and the check below would notice.
    ASSERT_EQ(EditAndSave(view, 2), 1);
    EXPECT_EQ(Bytes(Path("Old.VL2")), old) << "later saves leave the copy alone";
}

TEST_F(ScoreCommands, SaveAsTakesTheNewNameOnlyWhenItSucceeds)
{
    ScoreView* view = NewScoreWith(2, 2);
    ASSERT_NE(view, nullptr);
    const std::string first = Path("First.vl");
    ASSERT_TRUE(SaveAt(view, first));
    const std::vector<std::uint8_t> before = Bytes(first);

    const std::string second = Path("Second.vl");
    ASSERT_TRUE(SaveAt(view, second));
    EXPECT_STREQ(view->document->title, second.c_str());
    EXPECT_EQ(Bytes(first), before) << "the old file stays as it was";
    // Equal bytes under two names also mean that the file's name has no influence on what is
    // written.
    EXPECT_EQ(Bytes(second), before) << "same score, same bytes";
    ASSERT_FALSE(RecentFiles().empty());
    EXPECT_EQ(RecentFiles().front(), second);
    // Undoing the next edit does not take the name back.
    ScoreDocument::BeginUndoStep(view->document, view, 1, 0, 6);
    // The edit lies between BeginUndoStep and EndUndoStep so that Undo has a step to take back.
    StaffMeasureAt(view->document, 1, 1)->beats = 7;
    SetDocumentModified(view->document);
    ScoreDocument::EndUndoStep(view->document, view, 0, 0, 0);
    Undo(view->document, view, false);
    // Shows that Undo really restored the measure. Otherwise the title check below would also pass
    // if Undo had done nothing.
    EXPECT_NE(StaffMeasureAt(view->document, 1, 1)->beats, 7);
    EXPECT_STREQ(view->document->title, second.c_str());

    // A read-only target and a name another view shows are refused.
    const std::string locked = Path("Locked.vl");
    ASSERT_TRUE(Put(locked, {'x'}));
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    // The second case needs its target open in another view, and this view has to stay open until
    // the loop is done.
    ScoreView* other = NewScoreWith(1, 1);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(SaveAt(other, Path("Other.vl")));
    struct Case
    {
        std::string target;
        std::string message;
    };
    const Case cases[] = {
        {locked, "File " + locked + " is a read-only file."},
        {Path("Other.vl"), "File \"" + Path("Other.vl") + "\"  is already open in another view."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        SetDocumentModified(view->document);
        EXPECT_EQ(SaveScoreAs(view->document, view, c.target.c_str()), 0);
        // A refused Save As must leave the document under its former name, or the next File Save
        // would go to the refused target.
        EXPECT_STREQ(view->document->title, second.c_str());
        EXPECT_EQ(Text(LastMessageBoxText()), c.message);
    }
    EXPECT_EQ(Bytes(locked), std::vector<std::uint8_t>{'x'});
}

TEST_F(ScoreCommands, OpenFileByNameGoesByTheExtension)
{
    ScoreView* view = NewScoreWith(2, 2);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(SaveAt(view, Path("Source.vl")));
    // The bytes of one valid score are put under each name below, so a different outcome can come
    // from the name alone.
    const std::vector<std::uint8_t> score = Bytes(Path("Source.vl"));
    CloseViewWindow(view);
    ClearRecentFiles();
    // The field opens tells whether a view is expected, and recent whether the path enters the
    // recent file list. The message is a part of the expected text and stays null for names that
    // open, where it is not looked at.
    struct Case
    {
        const char* name;
        bool opens;
        bool recent;
        const char* message;
    };
    // Upper and lower case extensions must act alike, an extension without a meaning of its own
    // (abc) is read as a score, and a template (tpl) opens without being listed as recent.
    const Case cases[] = {
        {"Sonata.vl", true, true, nullptr},
        {"Other.VL", true, true, nullptr},
        {"Form.tpl", true, false, nullptr},
        {"Sonata.abc", true, true, nullptr},
        // A score file's bytes are no Standard MIDI File.
        {"Song.mid", false, false, "Invalid MIDI data"},
        {"Song.MID", false, false, "Invalid MIDI data"},
        {"Song.rmi", false, false, "Invalid MIDI data"},
        {"Song.nif", false, false, "NIFF file"},
        {"Song.xml", false, false, "Music XML file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.name);
        ASSERT_TRUE(Put(path, score));
        ClearRecentFiles();
        // Scores opened by earlier cases stay open, so the count is taken anew for each case and
        // compared with that.
        const int views = ViewCount();
        ScoreView* opened = OpenFileByName(path.c_str());
        // Checked ahead of the branch because the flag has to be back at 0 after a refused file as
        // well as after an opened one.
        EXPECT_EQ(gOpeningDocument, 0);
        if (!c.opens)
        {
            EXPECT_EQ(opened, nullptr);
            EXPECT_EQ(ViewCount(), views);
            EXPECT_NE(Text(LastMessageBoxText()).find(c.message), std::string::npos);
            continue;
        }
        ASSERT_NE(opened, nullptr);
        EXPECT_STREQ(opened->document->title, path.c_str());
        EXPECT_EQ(opened->document->staffCount, 2);
        EXPECT_EQ(opened->document->pool->changeCount, 0);
        // Reading builds the whole score, yet none of that may be left as a step the user could
        // undo.
        EXPECT_EQ(opened->document->pool->undoChain, nullptr);
        EXPECT_EQ(RecentFiles().size(), c.recent ? 1u : 0u);
        EXPECT_EQ(FindViewByPath(path.c_str()), opened);
        // The second call returns null although the score is open, so null does not by itself mean
        // a bad file. FindViewByPath is the way to get the existing view.
        EXPECT_EQ(OpenFileByName(path.c_str()), nullptr) << "an open score is not opened twice";
        EXPECT_EQ(ViewCount(), views + 1);
    }
}

TEST_F(ScoreCommands, CorruptFilesAreReportedAndLeaveNothingOpen)
{
    ScoreView* view = NewScoreWith(1, 2);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(SaveAt(view, Path("Good.vl")));
    const std::vector<std::uint8_t> good = Bytes(Path("Good.vl"));
    CloseViewWindow(view);
    ClearRecentFiles();
    // Keeps the first size bytes of the good file. The size must not exceed the file's length,
    // since the end iterator is not checked.
    auto cut = [&](std::size_t size) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    };
    // Two four-letter tags share one string: the first four characters are STIK and the next four
    // MUSE.
    const char* tags = "STIKMUSE";
    std::vector<std::uint8_t> badColumns = good;
    const auto stik = std::search(badColumns.begin(), badColumns.end(), tags, tags + 4);
    ASSERT_NE(stik, badColumns.end());
    *stik = 'Z';
    const auto muse = std::search(good.begin(), good.end(), tags + 4, tags + 8);
    ASSERT_NE(muse, good.end());
    // The cuts are counted from this tag: museAt + 2 leaves "MU", while museAt + 4 + 3 leaves the
    // whole tag and three bytes of what follows it.
    const std::size_t museAt = static_cast<std::size_t>(muse - good.begin());
    const char* font = "FONT";
    const auto styles = std::search(good.begin(), good.end(), font, font + 4);
    ASSERT_NE(styles, good.end());
    // A cut at this offset ends the file just before the FONT tag, so the pages are complete and
    // the next section is missing entirely.
    const std::size_t pagesEnd = static_cast<std::size_t>(styles - good.begin());
    // The left master page's object count follows "PAGE", the page count
    // and its 16-byte record; an object of type 0x5A (no class at all)
    // after its margin frame is corrupt data.
    const char* page = "PAGE";
    const auto pages = std::search(good.begin(), good.end(), page, page + 4);
    ASSERT_NE(pages, good.end());
    // The sum is the tag (4), the page count (2) and the record (16), 22 bytes in all: with the
    // tag at offset 500 the object count is at 522.
    const std::size_t masterCount = static_cast<std::size_t>(pages - good.begin()) + 4 + 2 + 16;
    std::vector<std::uint8_t> noClass = good;
    // Guards the offset worked out above. If the layout changes, the test stops here instead of
    // patching some unrelated byte.
    ASSERT_EQ(noClass[masterCount], 1);
    // The count has to grow along with the inserted bytes, or the reader would stop after one
    // object and take them for the start of the next part.
    noClass[masterCount] = 2;
    noClass.insert(noClass.begin() + static_cast<std::ptrdiff_t>(masterCount + 2 + 2 + 16),
                   {0x5A, 0x01});
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"not a score", {'M', 'T', 'h', 'd', 0, 0, 0, 6}, "Not a Velmora file."},
        {"shorter than its header", cut(100), "Can't read file."},
        {"wrong column tag", badColumns, "File data is invalid or corrupted.[2605]"},
        {"cut in the staff measure tag", cut(museAt + 2),
         "File data is invalid or corrupted.[2646]"},
        {"shorter than the lead-in", cut(20), "Can't read file."},
        {"the lead-in without its version", cut(27), "Can't read file."},
        {"cut in a staff measure's cell", cut(museAt + 4 + 3),
         "File data is invalid or corrupted.[2662]"},
        {"cut right after the pages", cut(pagesEnd), "File data is invalid or corrupted.[2933]"},
        {"an object type of no class on a page", noClass,
         "File data is invalid or corrupted.[2883]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = Path("Bad.vl");
        // One path serves all cases. A view left open by one of them would make the next open
        // return null for the wrong reason, which is why the view count is checked each time.
        ASSERT_TRUE(Put(path, c.bytes));
        const int views = ViewCount();
        EXPECT_EQ(OpenFileByName(path.c_str()), nullptr);
        EXPECT_EQ(Text(LastMessageBoxText()), c.message);
        EXPECT_EQ(ViewCount(), views);
        EXPECT_TRUE(RecentFiles().empty());
    }
    // The staff measure's own step (its cell record, 1868) is in the error
    // report, not in the message.
    ASSERT_TRUE(Put(Path("Cell.vl"), cut(museAt + 4 + 3)));
    EXPECT_EQ(OpenFileByName(Path("Cell.vl").c_str()), nullptr);
    EXPECT_EQ(Text(LastMessageBoxText()), "File data is invalid or corrupted.[2662]");
    EXPECT_NE(LastLoadErrorReport().find("[1868]"), std::string::npos) << LastLoadErrorReport();
    // A file that does not exist gives the same message as one too short for its header, with no
    // step number.
    EXPECT_EQ(OpenFileByName(Path("Missing.vl").c_str()), nullptr);
    EXPECT_EQ(Text(LastMessageBoxText()), "Can't read file.");
    // The program goes on: a good file still opens.
    ASSERT_TRUE(Put(Path("Again.vl"), good));
    EXPECT_NE(OpenFileByName(Path("Again.vl").c_str()), nullptr);
}

// The temporary file cannot be written (here a folder holds its name): the
// user reads the I/O error with the system's reason, the score on disk and
// the document's changed state are kept.
TEST_F(ScoreCommands, AFailedTemporaryFileShowsTheIoErrorWithTheSystemsReason)
{
    ScoreView* view = NewScoreWith(1, 2);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(SaveAt(view, Path("Kept.vl")));
    const std::vector<std::uint8_t> before = Bytes(Path("Kept.vl"));
    ASSERT_TRUE(fs::create_directory(Path("~0tmpw_~.0vl")));
    // The score must really differ from the file; otherwise equal bytes afterwards would not prove
    // that the file was left alone.
    view->ownSystem.staffOffsets[1] += 64;
    SetDocumentModified(view->document);
    EXPECT_EQ(SaveScoreFile(view->document, view), 0);
    // The number and the reason come from EISDIR and strerror, so the expected text follows the
    // platform. On Linux it ends with "(21) Is a directory".
    const std::string expected = std::string("I/O error occurred while saving file.\n"
                                             "Try saving to another location.\n(") +
                                 std::to_string(EISDIR) + ") " + std::strerror(EISDIR);
    EXPECT_EQ(Text(LastMessageBoxText()), expected);
    EXPECT_EQ(Bytes(Path("Kept.vl")), before);
    EXPECT_NE(view->document->pool->changeCount, 0);
}

TEST_F(ScoreCommands, NewScoresAreNumberedAndTwoStavesGetABassClef)
{
    ScoreView* first = NewScoreWith(2, 3, false);
    ScoreView* second = NewScoreWith(1, 3, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->document->title, "untitled_NEW");
    // The first untitled score has no number; counting starts at 1 with the second, while the
    // first is still open.
    EXPECT_STREQ(second->document->title, "untitled_NEW_1");
    EXPECT_EQ(first->document->measureCount, 3);
    EXPECT_EQ(first->document->pool->changeCount, 0);
    EXPECT_EQ(first->document->pool->undoChain, nullptr);
    ScoreDocument* document = first->document;
    // Runs to the capacity and not to the measure count of 3, so measures that are allotted but
    // not yet in use must have the right clef too.
    for (int m = 0; m < document->measureCapacity; ++m)
    {
        SCOPED_TRACE(m);
        EXPECT_EQ(StaffMeasureAt(document, 2, m)->Clef(), 3);
        EXPECT_NE(StaffMeasureAt(document, 1, m)->Clef(), 3);
    }
    // Clef 3 is the bass clef. It belongs to the lower of two staves, so a score with a single
    // staff must not get it.
    EXPECT_NE(StaffMeasureAt(second->document, 1, 1)->Clef(), 3);
}
