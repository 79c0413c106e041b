// Opening score files without a window: what a file's permissions, kind and
// path length let through, and what the user is told when a file cannot
// be opened.
#include "model/ScoreSave.h"
#include "model/UndoRecord.h"
#include "shell/FileUtilities.h"
#include "shell/UserInterfaceServices.h"
#include "tests/model/FileAccessGuard.h"
#include "tests/model/ScoreFile_WholeFixture.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace
{
namespace fs = std::filesystem;

class HeadlessOpen : public ScoreFileFolder
{
  protected:
    void TearDown() override
    {
        SetMessageBoxAnswer(0);
        ScoreFileFolder::TearDown();
    }

    // A path of exactly length characters that ends in ending, through
    // folders made for it (no name longer than the system allows).
    std::string PathOfLength(std::size_t length, const std::string& ending) const
    {
        std::string path = folder + "/long";
        fs::create_directory(path);
        while (length - path.size() > 201)
        {
            const std::size_t step = length - path.size() - 201 < 40 ? 100 : 200;
            path += "/" + std::string(step, 'd');
            fs::create_directory(path);
        }
        const std::size_t fill = length - path.size() - 1 - ending.size();
        return path + "/" + std::string(fill, 'f') + ending;
    }

    std::string Reason(int error) { return std::strerror(error); }
};

std::vector<std::string> CannotOpen(const std::string& path, const std::string& reason)
{
    return {"Can't open file " + path + "\n" + reason, "Can't read file."};
}

std::string ReadOnlyQuestion(const std::string& path)
{
    return "File " + path + " is a read-only file.\nDo you want to continue?";
}

TEST_F(HeadlessOpen, WhatOpensAndWhatIsToldOtherwise)
{
    ScoreView* made = NewScoreWith(2, 2);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(SaveAt(made, Path("Source.vl")));
    const std::vector<std::uint8_t> score = Bytes(Path("Source.vl"));
    CloseViewWindow(made);
    ASSERT_FALSE(score.empty());
    auto put = [&](const std::string& path, mode_t mode)
    { return Put(path, score) && ::chmod(path.c_str(), mode) == 0; };

    const std::string readOnly = Path("ReadOnly.vl");
    ASSERT_TRUE(put(readOnly, 0444));
    const std::string unreadable = Path("Unreadable.vl");
    ASSERT_TRUE(put(unreadable, 0000));
    const std::string aFolder = Path("Folder.vl");
    ASSERT_TRUE(fs::create_directory(aFolder));
    const std::string pipe = Path("Pipe.vl");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    // Past the old 520-character buffer, and at the system's limit.
    const std::string longPath = PathOfLength(600, ".vl");
    ASSERT_TRUE(put(longPath, 0644));
    const std::string atLimit = PathOfLength(kOpenPathSize - 1, ".vl");
    ASSERT_TRUE(put(atLimit, 0644));
    // One character more: cut to the buffer it would name the score above.
    const std::string overLimit = atLimit + "x";

    struct Case
    {
        const char* name;
        std::string path;
        bool opens;
        std::vector<std::string> told;
        int answer = 0; // 0: each box's default button
        bool asUser = false;
    };
    std::vector<std::string> readOnlyRefused{ReadOnlyQuestion(readOnly)};
    std::vector<std::string> unreadableTold = CannotOpen(unreadable, Reason(EACCES));
    unreadableTold.insert(unreadableTold.begin(), ReadOnlyQuestion(unreadable));
    const Case cases[] = {
        {"read-only, continued", readOnly, true, {ReadOnlyQuestion(readOnly)}},
        {"read-only, answered No", readOnly, false, readOnlyRefused, 7},
        {"unreadable", unreadable, false, unreadableTold, 0, true},
        {"a folder", aFolder, false, CannotOpen(aFolder, Reason(EISDIR))},
        {"a named pipe", pipe, false, CannotOpen(pipe, "Not a regular file")},
        {"missing", Path("Missing.vl"), false, CannotOpen(Path("Missing.vl"), Reason(ENOENT))},
        {"600 characters", longPath, true, {}},
        {"at the system's limit", atLimit, true, {}},
        {"over the system's limit", overLimit, false, CannotOpen(overLimit, Reason(ENAMETOOLONG))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearMessageBoxTexts();
        SetMessageBoxAnswer(c.answer);
        const int views = ViewCount();
        ScoreView* view = nullptr;
        if (c.asUser)
        {
            // Root reads any file: without its overrides it meets the
            // permission bits as every other user does.
            FileAccessGuard guard;
            ASSERT_TRUE(guard.Active()) << "cannot lower this thread's capabilities";
            view = OpenFileByName(c.path.c_str());
        }
        else
            view = OpenFileByName(c.path.c_str());
        SetMessageBoxAnswer(0);
        EXPECT_EQ(RecentMessageBoxTexts(), c.told);
        EXPECT_EQ(gOpeningDocument, 0);
        if (!c.opens)
        {
            EXPECT_EQ(view, nullptr);
            EXPECT_EQ(ViewCount(), views);
            continue;
        }
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->document->title, nullptr);
        EXPECT_EQ(std::string(view->document->title), c.path) << "the whole path, never cut";
        EXPECT_EQ(view->document->staffCount, 2);
        EXPECT_EQ(FindViewByPath(c.path.c_str()), view);
        CloseViewWindow(view);
    }

    // A score opened read-only is not written over: saving it says so and
    // leaves the file as it was (Save As gives it a new name).
    ScoreView* view = OpenFileByName(readOnly.c_str());
    ASSERT_NE(view, nullptr);
    view->ownSystem.staffOffsets[1] += 64;
    SetDocumentModified(view->document);
    EXPECT_EQ(SaveScoreFile(view->document, view), 0);
    EXPECT_EQ(std::string(LastMessageBoxText()), "File " + readOnly + " is a read-only file.");
    EXPECT_EQ(Bytes(readOnly), score);
    const std::string copy = Path("Copy.vl");
    EXPECT_EQ(SaveScoreAs(view->document, view, copy.c_str()), 1);
    EXPECT_EQ(std::string(view->document->title), copy);
}

} // namespace

namespace
{
// Two scores whose names differ only in letter case are two files: the
// second is opened beside the first, and each path finds its own view.
TEST_F(HeadlessOpen, NamesDifferingInCaseAreDifferentScores)
{
    ScoreView* made = NewScoreWith(2, 2);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(SaveAt(made, Path("Case.vl")));
    CloseViewWindow(made);
    ASSERT_TRUE(Put(Path("case.vl"), Bytes(Path("Case.vl"))));
    const int views = ViewCount();

    ScoreView* upper = OpenFileByName(Path("Case.vl").c_str());
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(FindViewByPath(Path("case.vl").c_str()), nullptr);
    ScoreView* lower = OpenFileByName(Path("case.vl").c_str());
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(lower, upper);
    EXPECT_EQ(ViewCount(), views + 2);
    EXPECT_STREQ(lower->document->title, Path("case.vl").c_str());
    EXPECT_EQ(FindViewByPath(Path("Case.vl").c_str()), upper);
    EXPECT_EQ(FindViewByPath(Path("case.vl").c_str()), lower);
    CloseViewWindow(lower);
    CloseViewWindow(upper);
}

// An opened score holds no second copy of its pool until it is edited; the
// first edit takes the copy, and undo then gives back the score as opened.
TEST_F(HeadlessOpen, OpeningKeepsNoUndoCopyUntilTheFirstEdit)
{
    ScoreView* made = NewScoreWith(2, 3);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(SaveAt(made, Path("Opened.vl")));
    CloseViewWindow(made);

    ScoreView* view = OpenFileByName(Path("Opened.vl").c_str());
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    DocumentPool* pool = document->pool;
    ASSERT_EQ(pool->keepShadows, 1);
    for (const PoolBlock* b = pool->firstBlock; b; b = b->next)
        EXPECT_EQ(b->shadow, nullptr) << "no shadow copy after opening";

    StaffMeasure* cell = StaffMeasureAt(document, 2, 2);
    ASSERT_NE(cell, nullptr);
    auto* note = static_cast<NoteObject*>(cell->FirstInVoice(0));
    ASSERT_NE(note, nullptr);
    const std::int8_t opened = note->staffPosition;
    ScoreDocument::BeginUndoStep(document, view, 1, 0, 6);
    note->staffPosition = static_cast<std::int8_t>(opened + 3);
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, 0, 0, 0);
    for (const PoolBlock* b = pool->firstBlock; b; b = b->next)
        EXPECT_NE(b->shadow, nullptr) << "the edit took the copy";
    ASSERT_NE(pool->undoChain, nullptr);
    Undo(document, view, false);
    EXPECT_EQ(note->staffPosition, opened);
    Redo(document, view);
    EXPECT_EQ(note->staffPosition, opened + 3);
}
} // namespace
