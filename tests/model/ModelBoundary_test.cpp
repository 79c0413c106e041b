// The model stands on its own: it includes nothing of the views or the
// shell, tells its observers what changed, and reaches the user and the
// views through services that answer headless when none is registered.
#include "model/DocumentObserver.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileLock.h"
#include "model/UndoRecord.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "tests/model/DocumentFixture.h"
#include "view/ScoreView.h"
#include "win/messages.h"
#include "win/msgbox.h"
#include "win/resource.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Reads the model's sources as text, so a forbidden include is found even where the build would
// accept it. Offending lines are gathered instead of stopping at the first, and one failure lists
// them together.
TEST(ModelBoundary, NoModelFileIncludesAViewOrShellHeader)
{
    const std::filesystem::path model = std::filesystem::path(VELMORA_SOURCE_DIR) / "model";
    ASSERT_TRUE(std::filesystem::is_directory(model)) << model;
    // The path must begin with view/ or shell/ right after the quote or bracket. So
    // "view/ScoreView.h" is caught, "model/ViewAccess.h" is not, and an include behind a // does
    // not match because the pattern starts at the line's beginning.
    const std::regex include(R"(^\s*#\s*include\s*[<"](view|shell)/)");
    std::vector<std::string> offending;
    int scanned = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(model))
    {
        const std::string extension = entry.path().extension().string();
        // Skipped before the count, so that folders and other kinds of file cannot help the scan
        // reach its minimum.
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        ++scanned;
        std::ifstream in(entry.path());
        std::string line;
        // Numbering starts at 1 to match an editor, giving entries of the form name:line: text.
        for (int number = 1; std::getline(in, line); ++number)
            if (std::regex_search(line, include))
                offending.push_back(entry.path().filename().string() + ":" +
                                    std::to_string(number) + ": " + line);
    }
    // The folder holds the whole model; a scan of a few files proves nothing.
    EXPECT_GT(scanned, 100);
    EXPECT_TRUE(offending.empty()) << ::testing::PrintToString(offending);
}

// Counts the notices it is sent.
class CountingObserver : public DocumentObserver
{
  public:
    void DocumentChanged(ScoreDocument* document, const DocumentNotice& notice) override
    {
        ++count;
        last = document;
        lastChange = notice.change;
    }
    int count = 0;
    ScoreDocument* last = nullptr;
    // Repaint is also a change that is really sent, so lastChange says something only once count
    // is above 0.
    DocumentChange lastChange = DocumentChange::Repaint;
};

class DocumentObserverTest : public DocumentFixture
{
};

// Three observers on two documents show that a notice goes by document. After b moves, a has heard
// LayoutStale and GripsStale, b LayoutStale and Restored, and other only Restored, which gives the
// counts 2, 2 and 1.
TEST_F(DocumentObserverTest, NoticesReachTheObserversOfTheirDocumentOnly)
{
    ScoreDocument* first = Make(SettingsWithStaves(1));
    ScoreDocument* second = Make(SettingsWithStaves(1));
    ASSERT_TRUE(first && second);
    CountingObserver a;
    CountingObserver b;
    CountingObserver other;
    a.Observe(first);
    b.Observe(first);
    other.Observe(second);

    first->Notify(DocumentChange::LayoutStale);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(other.count, 0);
    EXPECT_EQ(a.last, first);
    EXPECT_EQ(a.lastChange, DocumentChange::LayoutStale);

    // Moving to the other document leaves the first one's list.
    b.Observe(second);
    first->Notify(DocumentChange::GripsStale);
    second->Notify(DocumentChange::Restored);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(b.count, 2);
    EXPECT_EQ(b.lastChange, DocumentChange::Restored);
    EXPECT_EQ(other.count, 1);
    // Observing twice is joining once.
    a.Observe(first);
    first->Notify(DocumentChange::GripsStale);
    // A second entry in the list would have delivered the notice twice and made this 4.
    EXPECT_EQ(a.count, 3);
}

// The link can be cut from either end. Destroying an observer takes it off the document's list,
// and DetachObservers clears the observers' own pointers, so neither side keeps an address of
// something that is gone.
TEST_F(DocumentObserverTest, AnObserverLeavesWhenDestroyedAndWhenItsDocumentGoes)
{
    ScoreDocument* document = Make(SettingsWithStaves(1));
    ASSERT_NE(document, nullptr);
    CountingObserver stays;
    stays.Observe(document);
    {
        CountingObserver brief;
        brief.Observe(document);
        document->Notify(DocumentChange::Repaint);
        EXPECT_EQ(brief.count, 1);
    }
    // The destroyed observer is off the list: this would touch freed memory.
    document->Notify(DocumentChange::Repaint);
    // One notice inside the block and one after it; the departure of brief must not disturb the
    // other entry.
    EXPECT_EQ(stays.count, 2);

    document->DetachObservers();
    EXPECT_EQ(stays.Observed(), nullptr);
    document->Notify(DocumentChange::Repaint);
    EXPECT_EQ(stays.count, 2);
}

// Undo puts pool memory back to its state at the start of the step. If the list of observers went
// back with it, an observer that joined during the step would be lost, and one that had left could
// return.
TEST_F(DocumentObserverTest, UndoDoesNotTakeBackTheListOfObservers)
{
    ScoreDocument* document = Make(SettingsWithStaves(1), true);
    ASSERT_NE(document, nullptr);
    ScoreView* view = ConstructView(AllocScoreView(), document);
    ASSERT_NE(view, nullptr);
    // A plain pool block stands in for score data: its fourth word is the recorded edit, and its
    // value after Undo shows whether memory was really put back.
    auto* words = static_cast<std::uint32_t*>(document->pool->Alloc(64));
    ASSERT_NE(words, nullptr);
    // Clears what building the document and the view recorded, so the chain checked after
    // EndUndoStep can only come from this step.
    ScoreDocument::ClearUndoHistory(document);
    CountingObserver early;
    early.Observe(document);

    ScoreDocument::BeginUndoStep(document, view, 1, 0, 6);
    // An observer joins in the middle of a recorded edit.
    CountingObserver late;
    late.Observe(document);
    words[3] = 0x12345678;
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, 0, 0, 0);
    ASSERT_NE(document->pool->undoChain, nullptr);

    Undo(document, view, false);
    EXPECT_NE(words[3], 0x12345678u) << "the edit was undone";
    EXPECT_EQ(late.Observed(), document);
    EXPECT_EQ(view->Observed(), document);
    document->Notify(DocumentChange::GripsStale);
    EXPECT_GE(early.count, 2);
    // Equal counts need two things: late still hears notices after the undo, and BeginUndoStep
    // sends none, since only early was listening then.
    EXPECT_EQ(late.count, early.count) << "the late observer heard the undo and what followed";
    late.Observe(nullptr);
    early.Observe(nullptr);
    DestroyView(view);
    FreeScoreView(view);
}

// Runs with nothing registered, as a headless program that registers no
// services does, and puts the registered services back afterwards.
class HeadlessServicesTest : public ::testing::Test
{
  protected:
    // Each setter returns what was registered before, which TearDown needs to put back. The
    // message box handler is a static function, so the fixture is passed along as its context.
    void SetUp() override
    {
        savedUser = SetUserServices(nullptr);
        savedViews = SetViewAccess(nullptr);
        win::SetMessageBoxHandler(&Answer, this);
    }
    // The handler holds a pointer to this fixture, which is destroyed after the test, so it has to
    // be removed here.
    void TearDown() override
    {
        win::SetMessageBoxHandler(nullptr, nullptr);
        SetUserServices(savedUser);
        SetViewAccess(savedViews);
    }

    // Records each box instead of showing it, with a null text or caption kept as an empty string.
    // The fixed answer 7 lets a test see that the caller gets the box's result back unchanged.
    static int Answer(const win::MessageBoxRequest& request, void* context)
    {
        auto* self = static_cast<HeadlessServicesTest*>(context);
        self->texts.push_back(request.text ? request.text : "");
        self->captions.push_back(request.caption ? request.caption : "");
        return 7;
    }

    UserServices* savedUser = nullptr;
    ViewAccess* savedViews = nullptr;
    std::vector<std::string> texts;
    std::vector<std::string> captions;
};

TEST_F(HeadlessServicesTest, TextsAndMessageBoxesComeFromTheLayer)
{
    char text[128] = {};
    char expected[128] = {};
    // The expected text is loaded directly from the resources, so the test does not depend on its
    // wording.
    ASSERT_GT(win::LoadString(nullptr, 1364, expected, sizeof expected), 0);
    EXPECT_EQ(User().String(1364, text, sizeof text), static_cast<int>(std::strlen(expected)));
    EXPECT_STREQ(text, expected);
    // An unknown id must also empty the buffer, which still holds the text from the call before.
    EXPECT_EQ(User().String(-1, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_STREQ(User().Translate("Measures"), "Measures");

    EXPECT_EQ(User().Message("Can't read file.", nullptr, win::MB_OK), 7);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Can't read file.");
    // A null caption is replaced by the program's name.
    EXPECT_EQ(captions[0], "Velmora");
    // SystemError reads errno, so it is set right before the call. The box shows the given text, a
    // line break and the number in parentheses; only that beginning is compared, because the
    // system's own wording follows.
    errno = ENOENT;
    EXPECT_EQ(User().SystemError("Can't open file", true), ENOENT);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].rfind("Can't open file\n(" + std::to_string(ENOENT) + ") ", 0), 0u)
        << texts[1];
    // errno is not set again: the first call must have left it alone. With false the code is still
    // returned but no box appears, so the number of texts stays at 2.
    EXPECT_EQ(User().SystemError("quiet", false), ENOENT);
    EXPECT_EQ(texts.size(), 2u);
    win::OPENFILENAMEA* none = nullptr;
    EXPECT_FALSE(User().AskOpenFileName(nullptr, none));
    EXPECT_EQ(User().Frame(), nullptr);
}

// LockScoreFile has a special result for a file that is already locked, distinct from null and
// from a real lock, and only a real one is passed to ReleaseScoreFileLock. The second attempt is
// refused even within the same process, and the user is told once, with the path in the text.
TEST_F(HeadlessServicesTest, ASecondLockOfAScoreTellsTheUserThroughTheDefaults)
{
    const std::string path = ::testing::TempDir() + "velmora_lock_headless.vl";
    std::ofstream(path) << "x";
    win::HANDLE lock = LockScoreFile(path.c_str());
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(lock, FileLockTaken());
    EXPECT_EQ(LockScoreFile(path.c_str()), FileLockTaken());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(path), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("is already open in another process."), std::string::npos);
    ReleaseScoreFileLock(lock);
    // Released, the file can be locked again.
    lock = LockScoreFile(path.c_str());
    EXPECT_NE(lock, FileLockTaken());
    ReleaseScoreFileLock(lock);
    std::remove(path.c_str());
}

// Services that answer only StatusText still see every status call the
// lower layers make; the frame's queries answer as if there were no frame.
TEST_F(HeadlessServicesTest, StatusCallsReachAServicesStatusTextAndTheFrameIsAbsent)
{
    struct StatusOnly : UserServices
    {
        std::vector<std::pair<int, std::string>> shown;
        void StatusText(int part, const char* text) override { shown.emplace_back(part, text); }
    } services;
    SetUserServices(&services);
    using Shown = std::vector<std::pair<int, std::string>>;
    // Calls are plain function pointers, so the lambdas capture nothing and go through User(). A
    // number is shown as a space, the text, a space and the number; 200 letters fill the room
    // after the first space, which drops the 7. Part 3 does not exist and shows nothing.
    const struct
    {
        const char* name;
        void (*call)();
        Shown expected;
    } cases[] = {
        {"a number", [] { User().StatusNumber(1, "Staff", 3); }, {{1, " Staff 3"}}},
        {"a number without a text", [] { User().StatusNumber(2, nullptr, -4); }, {{2, "   -4"}}},
        {"a part out of range", [] { User().StatusNumber(3, "Staff", 3); }, {}},
        {"a long text is cut to the part's room",
         [] { User().StatusNumber(0, std::string(200, 'm').c_str(), 7); },
         {{0, " " + std::string(kStatusTextMax - 1, 'm')}}},
        {"parts 1 and 2 cleared", [] { User().ClearStatus(); }, {{1, ""}, {2, ""}}},
        {"parts 0 and 1 restored", [] { User().RestoreStatus(); }, {{0, " "}, {1, " "}}},
        {"a message without a bar", [] { User().StatusMessage("Saved"); }, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same services object records for the whole loop, so calls from the case before must
        // not count.
        services.shown.clear();
        c.call();
        EXPECT_EQ(services.shown, c.expected);
    }
    // The prompt is an empty string rather than null, so a caller can use it without a check.
    EXPECT_STREQ(User().StatusPrompt(), "");
    User().ForgetStatusPrompt();
    User().Hint("nothing to show it in");
    User().CloseHint();
    EXPECT_TRUE(texts.empty()) << "no box stands in for the hint";
    EXPECT_EQ(User().MdiClient(), nullptr);
    EXPECT_EQ(User().StatusBarWindow(), nullptr);
    EXPECT_EQ(User().ReadoutText(), nullptr);
    EXPECT_EQ(User().ActiveView(), nullptr);
    EXPECT_EQ(User().ToolbarSide(), 0);
}

// Without registered views, Place still returns a usable value with a null page and index 0, while
// both ways of making a view return null, which callers must be ready for. An untitled name comes
// back as the bare stem, with nothing added.
TEST_F(HeadlessServicesTest, WithoutViewsThePlaceIsEmptyAndNoViewIsMade)
{
    const ViewPlace place = Views().Place(nullptr);
    EXPECT_EQ(place.page, nullptr);
    EXPECT_EQ(place.measureIndex, 0);
    EXPECT_EQ(Views().NewView(DocumentSettings::NewBlock(), "untitled_NEW"), nullptr);
    EXPECT_EQ(Views().NewScratchView(nullptr), nullptr);
    char name[32];
    Views().MakeUntitledName("untitled_NEW", name, sizeof name);
    EXPECT_STREQ(name, "untitled_NEW");
}

} // namespace
