// Score windows in an MDI client on the headless screen: titles, further
// views and closing, the message stages with a fake tool and a playing
// player, the view's commands, and painting through the off-screen bitmap.
#include "model/ViewAccess.h"
#include "midi/MixerWindow.h"
#include "view/CategoryTools.h"
#include "view/PaletteDefinitions.h"
#include "shell/DialogScript.h"

#include "midi/MidiPlayer.h"
#include "model/DocumentSettings.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "win/clipboard.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "render/PagePaint.h"
#include "render/PrintSettings.h"
#include "render/StaffRow.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "shell/AllSettings.h"
#include "shell/UserInterfaceServices.h"
#include "shell/DialogRunners.h"
#include "shell/ScreenToolbarPages.h"
#include "shell/Options.h"
#include "shell/MusicMetricsPages.h"
#include "shell/MeasureNumberingPage.h"
#include "shell/PageLayoutDialogs.h"
#include "shell/PageSetup.h"
#include "text/QuickFontDialogs.h"
#include "text/FontDialogs.h"
#include "view/NewScoreView.h"
#include "view/PageBar.h"
#include "view/Rulers.h"
#include "view/ScoreView.h"
#include "view/ScoreViewCommands.h"
#include "view/ScoreViewMessages.h"
#include "view/ScoreWindow.h"
#include "view/Zoom.h"
#include "view/ViewCanvas.h"
#include "view/ScrollView.h"
#include "view/ViewServices.h"
#include "win/commctrl.h"
#include "win/commdlg.h"
#include "win/gdi_test.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/msgbox.h"
#include "win/window.h"
#include "model/ObjectChains.h"
#include "notes/SlurObject.h"
#include "render/DrawingModesColors.h"
#include "render/SelectionGrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// A copy: the sample itself may be open in a test running beside this one.
const std::string kSample = ::velmora::test::SampleCopy();

// Handed to DefFrameProc by TestFrameProc. It is still null while the frame itself is being
// created, since the MDI client is made as a child of the frame and so comes after it. TearDown
// sets it back to null once the windowing has been reset.
win::HWND gTestClient = nullptr;

win::LRESULT TestFrameProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l)
{
    // An MDI frame passes what it does not handle to DefFrameProc, not to DefWindowProc, because
    // the default handling of activation and sizing needs the client's handle as well.
    return win::DefFrameProc(h, gTestClient, m, w, l);
}

// One event as the tool handler received it. The view may turn a message into another before
// forwarding it (F10 arrives as a right click, Enter as a left click), so tests compare these
// fields with the wanted result and not with what they sent.
struct ToolCall
{
    ScoreView* view;
    win::UINT message;
    win::WPARAM wParam;
    win::LPARAM lParam;
};
// Grows in order of arrival until it is cleared. SetUp and Ctrl() clear it, and a test that wants
// to judge one step clears it just before that step, for ToolSaw() looks through all that is
// recorded.
std::vector<ToolCall> gToolCalls;

// Every main tool: records the events it gets and takes them all.
int FakeTool(ScoreView* view, int phase, const ToolRecord*, win::HWND, win::UINT message,
             win::WPARAM wParam, win::LPARAM lParam)
{
    // Calls in other phases are answered with 1 too but leave no record, so a size of 1 in a test
    // means one event and not one call.
    if (phase == kToolEvent)
        gToolCalls.push_back({view, message, wParam, lParam});
    return 1;
}

// Presses of the Notes palette's note/rest button.
int gNoteRestPresses = 0;
// Stands in for the note/rest handler and leaves the button's index alone. Because the palette
// therefore stays in its mode, a test can send several presses and count each under the same
// conditions.
int CountPresses(ScoreView*, int phase, const ToolRecord*, win::HWND, win::UINT, win::WPARAM,
                 win::LPARAM)
{
    if (phase == kToolEvent)
        ++gNoteRestPresses;
    return 1;
}

// The main palette's handlers and the Notes palette's state, put back
// after the test.
class FakeMainTools
{
  public:
    // Saves the handlers and then replaces them. Calls must pair with Remove(): a second Install()
    // before it would save FakeTool as the handler to put back.
    void Install()
    {
        // The bound is the palette's own button count while handlers_ has room for eight, so a
        // main palette with more than eight buttons needs a larger array.
        for (int i = 0; i < gMainTool.buttonCount; ++i)
        {
            handlers_[i] = gMainTool.table[i].handler;
            gMainTool.table[i].handler = FakeTool;
        }
        noteRest_ = gNTool.table[0].handler;
        gNTool.table[0].handler = CountPresses;
        // The selected Notes button is kept because a command may change it, as 42219 does in
        // CommandsReachTheirOperations.
        notesSelected_ = gNTool.selected;
        gMainTool.selected = kPointerButton;
        gNoteRestPresses = 0;
    }
    void Remove()
    {
        // Walks the same range as Install(), so each button gets back the handler from its own
        // slot. The main palette's selection is not saved; it goes back to the pointer, which is
        // also where Install() starts a test.
        for (int i = 0; i < gMainTool.buttonCount; ++i)
            gMainTool.table[i].handler = handlers_[i];
        gNTool.table[0].handler = noteRest_;
        gNTool.selected = notesSelected_;
        gMainTool.selected = kPointerButton;
    }

  private:
    ToolHandler handlers_[8] = {};
    ToolHandler noteRest_ = nullptr;
    std::uint8_t notesSelected_ = 0;
};
// One object serves all tests. The saved handlers have to outlive a single fixture object only
// between SetUp and TearDown, and each SetUp fills them anew.
FakeMainTools gFakeMainTools;

// Answers whether the message arrived at any time since the list was last cleared, from whichever
// view. Tests that care about the view, the parameters or the number of events read gToolCalls
// directly.
bool ToolSaw(win::UINT message)
{
    for (const ToolCall& c : gToolCalls)
        if (c.message == message)
            return true;
    return false;
}

// Runs the queue until it is empty. PeekMessage returns at once when nothing waits, where
// GetMessage would block the test for good. TranslateMessage is needed for key messages to bring
// forth their character messages.
void Pump()
{
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
    {
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
}

// GetWindowText cuts at the buffer and ends the text with a null, so up to 127 characters come
// back. That is ample for a path shortened to 40 characters with a view number after it.
std::string TitleOf(win::HWND window)
{
    char text[128] = {};
    win::GetWindowText(window, text, sizeof text);
    return text;
}

// Builds the wParam of WM_MOUSEWHEEL, whose high word is the signed distance. The step through
// WORD stops the sign from spreading: -120 becomes 0xFF88 and then 0xFF880000, whereas widening
// the negative value directly would also fill the bits above the high word of a 64-bit WPARAM.
win::WPARAM WheelParam(int delta)
{
    return static_cast<win::WPARAM>(static_cast<win::WORD>(static_cast<short>(delta))) << 16;
}

// Gives each test a frame with an MDI client, loaded fonts, fake tools, a stopped player and a
// fake clock. Most of this is global state shared with the program, so a test that changes another
// global, such as gRulersShown or gNTool.table[0].index, has to put it back itself; TearDown
// restores just what is named there.
class ScoreWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        win::test::ResetWindowing();
        // Wheel zooming is limited by time, so the clock must move only when a test says so. The
        // start of 100000 lies far beyond the half second counted from gLastWheelZoom, which is
        // set to 0 below, so the first zoom of a test is not held back.
        win::test::UseFakeClock(100000);
        ResetMusicFontTable();
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        // A class name can be registered once per process, and a second attempt would fail. The
        // flag therefore outlives the fixture, and the later tests rely on the class still being
        // there after ResetWindowing().
        static bool registered = false;
        if (!registered)
        {
            win::WNDCLASSEX frame;
            frame.lpfnWndProc = TestFrameProc;
            frame.lpszClassName = "ScoreWindowTestFrame";
            registered = win::RegisterClassEx(&frame) != 0;
        }
        frame_ = win::CreateWindowEx(0, "ScoreWindowTestFrame", "frame",
                                     win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 800, 600,
                                     nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame_, nullptr);
        win::CLIENTCREATESTRUCT ccs;
        // MDI children are numbered from this id upwards, in the order in which they are created.
        ccs.idFirstChild = 40500;
        gTestClient = win::CreateWindowEx(0, "MDICLIENT", nullptr,
                                          win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPCHILDREN,
                                          0, 0, 780, 560, frame_, nullptr, nullptr, &ccs);
        ASSERT_NE(gTestClient, nullptr);
        // This global decides whether new views get a window: with it null NewScoreView makes a
        // view without one. It has to be set before the first NewView().
        gMdiClient = gTestClient;
        gFakeMainTools.Install();
        gToolCalls.clear();
        gPlayer.playing = 0;
        gPlayer.recording = 0;
        gPlayer.paused = 0;
        gPlayer.messageWindow = nullptr;
        // Both wheel values outlive a view. A remainder left by another test would complete a
        // notch too early, and an old zoom time would swallow the first zoom.
        gWheelRemainder = 0;
        gLastWheelZoom = 0;
        keptSmoothing_ = gFontSmoothing;
    }

    void TearDown() override
    {
        // The player is stopped before the views are closed, since a view refuses WM_CLOSE during
        // playback. The loop below ends only when gViewList is empty, so nothing may keep a view
        // from going.
        gPlayer.playing = 0;
        gPlayer.recording = 0;
        gPlayer.paused = 0;
        gPlayer.messageWindow = nullptr;
        while (gViewList)
        {
            // Closing the last view of a changed document asks whether to save it. Clearing the
            // mark first lets the teardown run without a question.
            if (gViewList->document)
                ClearDocumentModified(gViewList->document);
            CloseViewWindow(gViewList);
        }
        gFakeMainTools.Remove();
        gFontSmoothing = keptSmoothing_;
        DeleteOffscreenPaintBitmap();
        win::test::ResetWindowing();
        gMdiClient = nullptr;
        gTestClient = nullptr;
        win::test::UseRealClock();
        // The fonts are released after the windows that paint with them are gone.
        FreeFonts();
        ResetMusicFontTable();
        ResetMusicFontState();
        FaceTable::Clear();
    }

    // Makes a score from the default settings with the given size; the name serves as its path and
    // so as the window title. The counts are narrowed to 8 and 16 bits, so staves must stay below
    // 256 and measures below 65536.
    ScoreView* NewView(const char* name, int staves = 2, int measures = 8)
    {
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = static_cast<std::uint8_t>(staves);
        settings.measureCount = static_cast<std::uint16_t>(measures);
        ScoreView* view = NewScoreView(settings, name);
        // An ASSERT cannot be used in a function that returns a value, so a failure is noted here
        // and the null goes back. Callers assert on the result before they use it.
        EXPECT_NE(view, nullptr);
        // Creating and activating the window can leave messages in the queue. They are handled
        // here, so that the test does not find them in the middle of its own steps.
        Pump();
        return view;
    }

    // Calls the window procedure directly and returns its result, without passing through the
    // queue. Sending a key this way does not change what GetKeyState reports; for that the test
    // must use win::test::KeyDown and Pump(), as Ctrl() does.
    win::LRESULT Send(ScoreView* view, win::UINT message, win::WPARAM wParam = 0,
                      win::LPARAM lParam = 0)
    {
        return win::SendMessage(view->window, message, wParam, lParam);
    }

    // The id sits in the low word and the high word is 0, as for a choice from a menu. The lParam
    // is 0 too except where a test names a property-sheet page through it.
    win::LRESULT Command(ScoreView* view, unsigned id, win::LPARAM lParam = 0)
    {
        return Send(view, win::WM_COMMAND, id, lParam);
    }

    // Holds or releases Ctrl for GetKeyState (the key state follows the
    // messages taken from the queue).
    void Ctrl(bool down)
    {
        // The key goes to the window with the focus, so tests call SetFocus on the view before
        // this.
        if (down)
            win::test::KeyDown(win::VK_CONTROL);
        else
            win::test::KeyUp(win::VK_CONTROL);
        Pump();
        // The Ctrl key's own message may have reached the fake tool. It is dropped so that the
        // next check sees just what the test sends.
        gToolCalls.clear();
    }

    win::HWND frame_ = nullptr;
    // The smoothing option as SetUp found it. Tests switch gFontSmoothing freely and TearDown
    // writes this value back.
    std::uint8_t keptSmoothing_ = 1;
};

TEST(ShortenPathTest, LongPathsAreCutToTheMaximum)
{
    // With a drive and folders, whole folders are dropped from the front. The first path has 55
    // characters; keeping the drive, three dots, the last folder and the name gives 31, while
    // keeping Symphonies as well would give 42, over the 40 allowed. The second path has neither
    // drive nor backslash, so it becomes three dots and its last 37 characters. With a maximum of
    // 5 the drive no longer fits, and with 2 even the dots are left out.
    const struct
    {
        const char* path;
        int maximum;
        const char* wanted;
    } cases[] = {
        {"C:\\Scores\\Orchestra\\Symphonies\\Number Nine\\movement1.vl", 40,
         "C:\\...\\Number Nine\\movement1.vl"},
        {"/home/ann/scores/orchestra/symphonies/number9/movement1.vl", 40,
         "...estra/symphonies/number9/movement1.vl"},
        {"C:\\short.vl", 40, "C:\\short.vl"},
        // No folder after the drive: the end of the path.
        {"C:\\abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ", 40,
         "C:\\...mnopqrstuvwxyz0123456789ABCDEFGHIJ"},
        // A last name longer than the room left is cut from the front too.
        {"D:\\Music\\Scores\\piece.vl", 12, "D:\\...ece.vl"},
        {"D:\\Music\\Scores\\piece.vl", 5, "...vl"},
        {"D:\\Music\\Scores\\piece.vl", 2, "vl"},
        {"", 40, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        char out[64];
        // The result is the length without the closing null, which the checks below compare with
        // strlen and with the maximum.
        const int length = ShortenPath(c.path, out, sizeof out, c.maximum);
        EXPECT_STREQ(out, c.wanted);
        EXPECT_EQ(length, static_cast<int>(std::strlen(out)));
        EXPECT_LE(length, c.maximum);
    }
    // A file name longer than the whole title: exactly 40, the drive and
    // the end of the name kept.
    const std::string path = "C:\\Scores\\" + std::string(60, 'n') + ".vl";
    char out[64];
    // The path has 10 + 60 + 3 = 73 characters. The drive and the dots take 6 of the 40, which
    // leaves 34 for the end: 31 times n and the extension. Position 33 is thus the start of the
    // last seven characters.
    EXPECT_EQ(ShortenPath(path.c_str(), out, sizeof out, 40), 40);
    EXPECT_EQ(std::string(out).substr(0, 6), "C:\\...");
    EXPECT_EQ(std::string(out).substr(33), "nnnn.vl");
    // The buffer bounds the result as well.
    char small[8];
    // Eight bytes hold seven characters and the null, which is less than the maximum of 40. After
    // the six characters of drive and dots just one is left for the end of the name.
    EXPECT_EQ(ShortenPath(path.c_str(), small, sizeof small, 40), 7);
    EXPECT_EQ(std::string(small), "C:\\...l");
}

TEST_F(ScoreWindowTest, ANewScoreGetsAMaximisedScoreWindowTitledWithItsPath)
{
    ScoreView* view = NewView("C:\\Scores\\Orchestra\\Symphonies\\Number Nine\\movement1.vl");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window, nullptr);
    EXPECT_EQ(ViewFromWindow(view->window), view);
    // The lookup has to tell score windows from others: the MDI client is a valid window but
    // belongs to no view, so the answer is null and not a stray pointer.
    EXPECT_EQ(ViewFromWindow(gTestClient), nullptr);
    EXPECT_EQ(TitleOf(view->window), "C:\\...\\Number Nine\\movement1.vl");
    const win::LONG_PTR style = win::GetWindowLongPtr(view->window, win::GWL_STYLE);
    EXPECT_TRUE(style & win::WS_VSCROLL);
    EXPECT_TRUE(style & win::WS_HSCROLL);
    // WM_MDIGETACTIVE returns the active child and writes through lParam whether it is maximised,
    // so a single call answers both questions.
    win::BOOL maximised = 0;
    EXPECT_EQ(reinterpret_cast<win::HWND>(win::SendMessage(
                  gTestClient, win::WM_MDIGETACTIVE, 0, reinterpret_cast<win::LPARAM>(&maximised))),
              view->window);
    EXPECT_TRUE(maximised);

    // Without the MDI client a view has no window (headless commands).
    gMdiClient = nullptr;
    ScoreView* headless = NewView("headless");
    ASSERT_NE(headless, nullptr);
    EXPECT_EQ(headless->window, nullptr);
    // The view itself is passed here because there is no window handle to close it by. Elsewhere
    // the tests mostly use the form that takes a window.
    CloseViewWindow(headless);
    gMdiClient = gTestClient;
}

// A score made from a template is named anew (as File New does from one):
// its window and so the Window menu show the new name, not the template's.
TEST_F(ScoreWindowTest, ARenamedDocumentRetitlesItsWindows)
{
    ScoreView* view = NewView("/home/user/Templates/One Staff.tpl");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window, nullptr);
    ScoreView* second = OpenAnotherView(view, 0);
    ASSERT_NE(second, nullptr);
    Pump();
    // The title is set for the document and not for one view, so it must reach both windows, and
    // the number of the second one has to be built again on the new name.
    Views().SetDocumentTitle(view->document, "untitled_NEW");
    EXPECT_EQ(TitleOf(view->window), "untitled_NEW");
    EXPECT_EQ(TitleOf(second->window), "untitled_NEW(1)");
}

TEST_F(ScoreWindowTest, FurtherViewsAreNumberedAndRetitledWhenOneCloses)
{
    ScoreView* first = NewView("C:\\Scores\\Orchestra\\Symphonies\\Number Nine\\movement1.vl");
    ASSERT_NE(first, nullptr);
    const std::string p = "C:\\...\\Number Nine\\movement1.vl";
    Command(first, kCmdWindowOpenView);
    Pump();
    // The command does not hand back the view it made. New views are put at the head of gViewList,
    // so the head is the one just opened.
    ScoreView* second = gViewList;
    ASSERT_NE(second, first);
    ScoreView* third = OpenAnotherView(first, 0);
    ASSERT_NE(third, nullptr);
    Pump();
    EXPECT_EQ(TitleOf(first->window), p);
    EXPECT_EQ(TitleOf(second->window), p + "(1)");
    EXPECT_EQ(TitleOf(third->window), p + "(2)");
    EXPECT_EQ(second->document, first->document);
    EXPECT_TRUE(win::IsWindowVisible(third->window));

    // Closing a view that is not the last never asks and keeps the document.
    ScoreDocument* document = first->document;
    // A changed document makes the next step meaningful: if closing this view counted as closing
    // the document, the save question would come up.
    document->pool->changeCount = 5;
    EXPECT_EQ(CloseViewWindow(first->window), 1);
    Pump();
    // The numbers follow the views that remain: the second one takes over the plain title and the
    // third moves from (2) to (1).
    EXPECT_EQ(TitleOf(second->window), p);
    EXPECT_EQ(TitleOf(third->window), p + "(1)");
    EXPECT_EQ(second->document, document);
    EXPECT_EQ(gDocumentList, document);

    // A window that is no score window counts as closed.
    EXPECT_EQ(CloseViewWindow(frame_), 1);
    // The document is still marked as changed, and the third view will be its last. Without this
    // the last close would ask about saving.
    ClearDocumentModified(document);
    EXPECT_EQ(CloseViewWindow(second->window), 1);
    EXPECT_EQ(CloseViewWindow(third->window), 1);
    Pump();
    // The document leaves its list together with its last view and not before, as the check after
    // the first close shows.
    EXPECT_EQ(gViewList, nullptr);
    EXPECT_EQ(gDocumentList, nullptr);
}

TEST_F(ScoreWindowTest, NewViewsShowTheirRulersOnlyWhenTheyAreOn)
{
    const std::uint8_t kept = gRulersShown;
    for (const std::uint8_t on : {0, 1})
    {
        SCOPED_TRACE(on ? "rulers on" : "rulers off");
        gRulersShown = on;
        ScoreView* first = NewView("rulers.vl");
        ASSERT_NE(first, nullptr);
        ScoreView* second = OpenAnotherView(first, 0);
        ASSERT_NE(second, nullptr);
        Pump();
        EXPECT_EQ(gRulersShown, on) << "opening a view leaves the option alone";
        for (ScoreView* v : {first, second})
        {
            // The ruler windows exist in both rounds; the option decides only whether they are
            // visible. Code may therefore use the handles without looking at the option first.
            ASSERT_NE(v->topRuler, nullptr);
            ASSERT_NE(v->leftRuler, nullptr);
            EXPECT_EQ(win::IsWindowVisible(v->topRuler) != 0, on == 1);
            EXPECT_EQ(win::IsWindowVisible(v->leftRuler) != 0, on == 1);
        }
        // Each round closes both its views, so the next one opens its first view under the other
        // setting with nothing left over.
        ClearDocumentModified(first->document);
        CloseViewWindow(second->window);
        CloseViewWindow(first->window);
        Pump();
        ASSERT_EQ(gViewList, nullptr);
    }
    gRulersShown = kept;
}

TEST_F(ScoreWindowTest, RulersGoDownWithTheirView)
{
    const std::uint8_t kept = gRulersShown;
    gRulersShown = 1;
    ScoreView* first = NewView("rulers.vl");
    ASSERT_NE(first, nullptr);
    ScoreView* second = OpenAnotherView(first, 0);
    ASSERT_NE(second, nullptr);
    Pump();
    // Closing frees the view before the MDI child goes: its rulers must not
    // outlive it, or their next paint reads the freed view.
    const win::HWND window = second->window;
    // The handles are copied because DestroyViewWindow frees the view, and reading
    // second->topRuler after that would touch freed memory.
    const win::HWND rulers[2] = {second->topRuler, second->leftRuler};
    ASSERT_TRUE(win::IsWindowVisible(rulers[0]));
    // Takes down the view and its rulers but leaves the MDI child itself standing, which the next
    // line confirms. The child goes later through WM_MDIDESTROY.
    ASSERT_EQ(DestroyViewWindow(window), 1);
    ASSERT_TRUE(win::IsWindow(window));
    for (win::HWND ruler : rulers)
        EXPECT_FALSE(win::IsWindow(ruler));
    // Forces a paint of the child while it has no view any more. The window procedure must get
    // through this state, since messages can arrive between the two halves of closing.
    win::InvalidateRect(window, nullptr, 1);
    Pump();
    win::SendMessage(gTestClient, win::WM_MDIDESTROY, reinterpret_cast<win::WPARAM>(window), 0);
    Pump();
    EXPECT_EQ(gViewList, first);
    EXPECT_TRUE(win::IsWindowVisible(first->topRuler)) << "the other view keeps its own";
    gRulersShown = kept;
}

// Answers message boxes from a list given as the context, first entry first. Each question uses up
// one entry, so an empty list afterwards shows that the question was asked. A question beyond the
// list gets Cancel, the answer that changes nothing.
int AnswerBox(const win::MessageBoxRequest&, void* context)
{
    auto* answers = static_cast<std::vector<int>*>(context);
    if (answers->empty())
        return win::IDCANCEL;
    const int answer = answers->front();
    answers->erase(answers->begin());
    return answer;
}

TEST_F(ScoreWindowTest, CancelAtTheSaveQuestionKeepsTheWindowViewAndDocument)
{
    ScoreView* view = NewView("C:\\Scores\\song.vl");
    ASSERT_NE(view, nullptr);
    const win::HWND window = view->window;
    ScoreDocument* document = view->document;
    document->pool->changeCount = 2;
    std::vector<int> answers{win::IDCANCEL};
    // The handler keeps a pointer to the local vector. It is removed further down before the test
    // ends, so that no later box reads a vector that is gone.
    win::SetMessageBoxHandler(AnswerBox, &answers);
    EXPECT_EQ(CloseViewWindow(window), 0);
    EXPECT_TRUE(answers.empty()) << "the save question was not asked";
    EXPECT_TRUE(win::IsWindow(window));
    EXPECT_EQ(ViewFromWindow(window), view);
    EXPECT_EQ(gViewList, view);
    EXPECT_EQ(gDocumentList, document);
    // The same through the window's close box.
    answers = {win::IDCANCEL};
    // SC_CLOSE is what the close box sends. It takes the route through the window procedure and
    // not the direct call above, and both must stop at the same question.
    Send(view, win::WM_SYSCOMMAND, win::SC_CLOSE);
    EXPECT_TRUE(win::IsWindow(window));
    // No: the window, its view and the document go.
    answers = {win::IDNO};
    EXPECT_EQ(CloseViewWindow(window), 1);
    Pump();
    win::SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_FALSE(win::IsWindow(window));
    EXPECT_EQ(gViewList, nullptr);
    EXPECT_EQ(gDocumentList, nullptr);
}

TEST_F(ScoreWindowTest, ActivationParksThePageBarAndKeepsThePlayingViewCurrent)
{
    ScoreView* a = NewView("untitled_NEW");
    ScoreView* b = NewView("untitled_NEW");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The first argument is the view to make current and the second the one that was. The result
    // is the view that is current afterwards, which need not be the one asked for, so callers have
    // to go by the result.
    EXPECT_EQ(ActivateView(a, b), a);
    // The bar's state is parked in the view that loses it.
    gPageBar.first = 3;
    EXPECT_EQ(ActivateView(b, a), b);
    EXPECT_EQ(a->firstPageShown, 3);
    // The bar now holds what belongs to b. Reading it before the next switch gives the value that
    // must turn up in b->firstPageShown once b loses the bar.
    const std::int16_t shownForB = gPageBar.first;
    EXPECT_EQ(ActivateView(a, b), a);
    EXPECT_EQ(b->firstPageShown, shownForB);

    // With no view to activate the current one stays, so the result is the second argument and not
    // null.
    EXPECT_EQ(ActivateView(nullptr, a), a);
    gPlayer.playing = 1;
    gPlayer.messageWindow = a->window;
    EXPECT_EQ(ActivateView(b, a), a);
    gPlayer.playing = 0;
    gPlayer.messageWindow = nullptr;

    // The score clipboard's document has a view without a window that no
    // activation makes current, and that is in no view list.
    ScoreView* clip = CreateClipboardScore(3, 5);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->window, nullptr);
    EXPECT_EQ(clip->document->staffCount, 3);
    EXPECT_EQ(clip->document->measureCount, 5);
    EXPECT_EQ(clip->document->pool->keepShadows, 0);
    for (ScoreView* v = gViewList; v; v = v->nextView)
        EXPECT_NE(v, clip);
    EXPECT_EQ(ActivateView(clip, a), a);
    DestroyClipboardScore();
    EXPECT_EQ(gClipboardView, nullptr);
    // Documents are linked through their pools: the next one is reached over pool->nextDocument
    // and back to its document, and a null there ends the walk. Finding just the documents of a
    // and b shows that the clipboard score has left nothing in the list.
    for (ScoreDocument* d = gDocumentList; d;
         d = d->pool->nextDocument ? d->pool->nextDocument->document : nullptr)
        EXPECT_TRUE(d == a->document || d == b->document);
}

TEST_F(ScoreWindowTest, TheShiftKeyTogglesTheNotesPaletteOncePerPress)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    // Tools get no events until the grips of the page are built. Setting the flag by hand spares
    // the test a paint.
    view->gripsBuilt = 1;
    gMainTool.selected = kNotesButton;
    const auto press = [&](win::UINT message, win::LPARAM lParam) {
        Send(view, message, win::VK_SHIFT, lParam);
    };
    press(win::WM_KEYDOWN, 1);
    // Bit 30 of the lParam of WM_KEYDOWN says that the key was down already. That is how a repeat
    // is told from a new press, and why both calls with it must leave the count alone.
    press(win::WM_KEYDOWN, 1 | (1 << 30)); // auto-repeat
    press(win::WM_KEYDOWN, 1 | (1 << 30));
    press(win::WM_KEYUP, 1);
    // One press comes from the first key down and one from the key up, which switches back.
    // Counting the repeats as well would give 4.
    EXPECT_EQ(gNoteRestPresses, 2);
    EXPECT_FALSE(ToolSaw(win::WM_KEYDOWN)) << "Shift messages are dropped in this state";
    // With another main tool Shift goes to the tool.
    gMainTool.selected = kPointerButton;
    Send(view, win::WM_KEYDOWN, win::VK_SHIFT, 1);
    EXPECT_TRUE(ToolSaw(win::WM_KEYDOWN));
}

TEST_F(ScoreWindowTest, ShiftAndChangeToRestsLeaveTheRestsModeAlone)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    view->gripsBuilt = 1;
    gMainTool.selected = kNotesButton;
    const std::uint8_t shown = gNTool.table[0].index;
    struct Case
    {
        const char* name;
        std::uint8_t index; // what the note/rest button shows
        int presses;        // of Shift down, Shift up and command 42215
    } const cases[] = {
        {"entering notes", 0, 3},
        {"entering rests", 20, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gNTool.table[0].index = c.index;
        gNoteRestPresses = 0;
        // The counting handler leaves the index as it is, so key down, key up and the command all
        // meet the mode set for this case. Entering notes, each of them presses the button, which
        // makes 3; entering rests, none does.
        Send(view, win::WM_KEYDOWN, win::VK_SHIFT, 1);
        Send(view, win::WM_KEYUP, win::VK_SHIFT, 1);
        Command(view, 42215);
        EXPECT_EQ(gNoteRestPresses, c.presses);
        // Change to Notes presses the button in either mode.
        Command(view, 42216);
        EXPECT_EQ(gNoteRestPresses, c.presses + 1);
    }
    gNTool.table[0].index = shown;
}

TEST_F(ScoreWindowTest, ShiftHoldsRestsWhileRestsChosenStay)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    view->gripsBuilt = 1;
    gMainTool.selected = kNotesButton;
    // This test needs the button really to switch, so the toggle takes the place of the counter.
    // Remove() puts back the handler saved by Install(), whatever stands here by then.
    gNTool.table[0].handler = NoteRestToggleHandler;
    const std::uint8_t shown = gNTool.table[0].index;
    // The note/rest button shows index 0 entering notes, 20 entering rests.
    gNTool.table[0].index = 0;
    const auto rests = [] { return gNTool.table[0].index == 20; };
    Send(view, win::WM_KEYDOWN, win::VK_SHIFT, 1);
    EXPECT_TRUE(rests()) << "Shift held enters rests";
    Send(view, win::WM_KEYDOWN, win::VK_SHIFT, 1 | (1 << 30));
    EXPECT_TRUE(rests()) << "a repeat changes nothing";
    // Letting go returns to notes because it was Shift that switched to rests. Further down, the
    // same key up must leave rests alone that were chosen by command before Shift went down.
    Send(view, win::WM_KEYUP, win::VK_SHIFT, 1);
    EXPECT_FALSE(rests()) << "let go, notes again";
    Command(view, 42215);
    EXPECT_TRUE(rests()) << "Change to Rests";
    Send(view, win::WM_KEYDOWN, win::VK_SHIFT, 1);
    Send(view, win::WM_KEYUP, win::VK_SHIFT, 1);
    EXPECT_TRUE(rests()) << "chosen rests stay through Shift";
    Command(view, 42215);
    EXPECT_TRUE(rests());
    gNTool.table[0].index = shown;
}

TEST_F(ScoreWindowTest, ShiftF10OpensTheContextMenuAtTheMouse)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    view->gripsBuilt = 1;
    // The cursor is set in screen coordinates while a mouse message carries client coordinates.
    // The view has to convert back, so the recorded lParam must again be 50, 60.
    win::POINT at{50, 60};
    win::ClientToScreen(view->window, &at);
    win::SetCursorPos(at.x, at.y);
    win::SetFocus(view->window);
    // Shift goes through the queue so that GetKeyState sees it held; the MK_SHIFT in the check
    // below depends on that. The pointer tool gets this key too, so the list is cleared before F10
    // is sent.
    win::test::KeyDown(win::VK_SHIFT);
    Pump();
    gToolCalls.clear();
    const std::uint8_t popups = gUsePopupMenus;
    gUsePopupMenus = 1;
    Send(view, win::WM_KEYDOWN, win::VK_F10, 1);
    ASSERT_EQ(gToolCalls.size(), 1u);
    EXPECT_EQ(gToolCalls[0].message, win::WM_RBUTTONDOWN);
    EXPECT_EQ(gToolCalls[0].wParam, win::MK_RBUTTON | win::MK_SHIFT);
    EXPECT_EQ(gToolCalls[0].lParam, win::MAKELPARAM(50, 60));
    // Without pop-up menus F10 lists the key commands and is no key.
    gUsePopupMenus = 0;
    gToolCalls.clear();
    Send(view, win::WM_KEYDOWN, win::VK_F10, 1);
    ASSERT_EQ(gToolCalls.size(), 1u);
    EXPECT_EQ(gToolCalls[0].message, win::WM_KEYDOWN);
    EXPECT_EQ(gToolCalls[0].wParam, 0u);
    gUsePopupMenus = popups;
    win::test::KeyUp(win::VK_SHIFT);
    Pump();
}

TEST_F(ScoreWindowTest, TheFocusBringsTheCaretAndAFrozenViewKeepsItsPicture)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    view->caretShown = 1;
    view->caretPosition = {40, 70};
    // Taking the focus away first makes the next SetFocus a real change. Setting it to the window
    // that has it already would bring no WM_SETFOCUS and thus no caret.
    win::SetFocus(nullptr);
    win::SetFocus(view->window);
    win::test::CaretInfo caret = win::test::GetCaretInfo();
    EXPECT_EQ(caret.owner, view->window);
    EXPECT_EQ(caret.width, 1);
    EXPECT_EQ(caret.height, 30);
    EXPECT_EQ(caret.pos.x, 40);
    EXPECT_EQ(caret.pos.y, 70);
    EXPECT_TRUE(caret.visible);
    // A thread has one caret, so a view must destroy its own when it loses the focus. The missing
    // owner shows that it did.
    win::SetFocus(nullptr);
    EXPECT_EQ(win::test::GetCaretInfo().owner, nullptr);
    view->caretShown = 0;

    view = OpenFileByName(kSample.c_str());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window, nullptr);
    gFontSmoothing = 0;
    Pump();
    win::UpdateWindow(view->window);
    const win::test::Image before = win::test::ClientPixels(view->window);
    // The zoom is doubled while painting is frozen, so a paint that went through would change the
    // picture. The same invalidation after the thaw does change it, which shows that the freeze
    // held it back and not a missing repaint. Nothing is erased in either case, so the background
    // cannot cause a difference.
    gViewPaintFrozen = 1;
    view->zoom = view->zoom * 2;
    win::InvalidateRect(view->window, nullptr, win::FALSE);
    win::UpdateWindow(view->window);
    EXPECT_TRUE(win::test::ClientPixels(view->window) == before);
    gViewPaintFrozen = 0;
    win::InvalidateRect(view->window, nullptr, win::FALSE);
    win::UpdateWindow(view->window);
    EXPECT_FALSE(win::test::ClientPixels(view->window) == before);
}

TEST_F(ScoreWindowTest, AKeyGoesToTheDraggingViewUnderTheMouse)
{
    ScoreView* a = NewView("untitled_NEW");
    ScoreView* b = NewView("untitled_NEW");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // New score windows are maximised, and then one covers the other. Restoring and tiling them
    // side by side leaves the centre of b free, which the WindowFromPoint check confirms.
    win::SendMessage(gTestClient, win::WM_MDIRESTORE, reinterpret_cast<win::WPARAM>(b->window), 0);
    win::SendMessage(gTestClient, win::WM_MDITILE, win::MDITILE_VERTICAL, 0);
    Pump();
    a->gripsBuilt = b->gripsBuilt = 1;
    win::RECT client{};
    win::GetClientRect(b->window, &client);
    win::POINT at{client.right / 2, client.bottom / 2};
    win::ClientToScreen(b->window, &at);
    win::SetCursorPos(at.x, at.y);
    ASSERT_EQ(win::WindowFromPoint(at), b->window);
    // Now a is active while the mouse stays over b. The last check can then show that the key did
    // not just reach the dragging view but brought its window forward as well.
    win::SendMessage(gTestClient, win::WM_MDIACTIVATE, reinterpret_cast<win::WPARAM>(a->window), 0);
    // Without a drag the key stays with the view it was sent to.
    gToolCalls.clear();
    Send(a, win::WM_KEYDOWN, 'A', 1);
    ASSERT_FALSE(gToolCalls.empty());
    EXPECT_EQ(gToolCalls.back().view, a);
    b->dragging = 1;
    gToolCalls.clear();
    Send(a, win::WM_KEYDOWN, 'A', 1);
    ASSERT_FALSE(gToolCalls.empty());
    EXPECT_EQ(gToolCalls.back().view, b);
    EXPECT_EQ(reinterpret_cast<win::HWND>(
                  win::SendMessage(gTestClient, win::WM_MDIGETACTIVE, 0, 0)),
              b->window);
    b->dragging = 0;
}

TEST_F(ScoreWindowTest, OpeningAScoreThatIsOpenBringsItsWindowForward)
{
    ScoreView* score = OpenFileByName(kSample.c_str());
    ASSERT_NE(score, nullptr);
    ScoreView* other = NewView("untitled_NEW");
    ASSERT_NE(other, nullptr);
    const auto active = [] {
        return reinterpret_cast<win::HWND>(win::SendMessage(gTestClient, win::WM_MDIGETACTIVE, 0, 0));
    };
    ASSERT_EQ(active(), other->window);
    // Null means here that no new view was made, not that the file failed to open. A caller that
    // needs the view has to look for the one already open.
    EXPECT_EQ(OpenFileByName(kSample.c_str()), nullptr) << "no second view of the score";
    EXPECT_EQ(active(), score->window);
}

TEST_F(ScoreWindowTest, DocumentPropertiesAreCaptionedWithTheFileName)
{
    const struct
    {
        const char* name;
        win::LPARAM lParam;
        const char* caption;
    } cases[] = {
        {"C:\\Scores\\song.vl", 0, "Properties for song.vl"},
        {"untitled_NEW", 0, "New Documents"},
        // A value that names no page of the sheet is not taken as one.
        {"C:\\Scores\\odd.vl", 12345, "Properties for odd.vl"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreView* view = NewView(c.name);
        ASSERT_NE(view, nullptr);
        // The dialog is modal and Command() returns only after it is closed, so the steps have to
        // be lined up first. The first reads the caption while the sheet is open and the second
        // closes it with Escape.
        std::string caption;
        dialog_script::RunWhenTheDialogOpens({[&](win::HWND sheet) { caption = TitleOf(sheet); },
                                              dialog_script::Press(win::VK_ESCAPE)});
        Command(view, kCmdDocumentProperties, c.lParam);
        Pump();
        EXPECT_EQ(caption, c.caption);
        ClearDocumentModified(view->document);
        CloseViewWindow(view);
    }
}

TEST_F(ScoreWindowTest, FilePrintOpensThePrintDialog)
{
    ScoreView* view = NewView("C:\\Scores\\song.vl");
    ASSERT_NE(view, nullptr);
    // An empty printer list keeps the dialog from depending on the printers of the machine that
    // runs the test.
    win::SetCommonDialogPrinters([] { return std::vector<win::PrinterInfo>{}; });
    const PrintSettings saved = gPrinterSettings;
    gPrinterSettings = PrintSettings{};
    ResetPrintSettings(&gPrinterSettings);
    std::string title;
    dialog_script::RunWhenTheDialogOpens({[&](win::HWND dialog) { title = TitleOf(dialog); },
                                          dialog_script::Press(win::VK_ESCAPE)});
    Command(view, kCmdFilePrint);
    Pump();
    win::SetCommonDialogPrinters({});
    // What the test put into the settings is cleared before the saved copy goes back. In the other
    // order the clearing would hit the saved settings.
    ClearPrintSettings(&gPrinterSettings);
    gPrinterSettings = saved;
    EXPECT_EQ(title, "Print");
    // Painting must be running again once the dialog has been cancelled, or the views would go on
    // showing an old picture.
    EXPECT_EQ(gViewPaintFrozen, 0);
}

// Set Margins runs the page-setup dialog of the view's page; Page Setup and
// Document Properties naming the Page Setup page open the sheet there,
// whatever page was shown last.
TEST_F(ScoreWindowTest, PageSetupCommandsReachTheirDialogs)
{
    // The control by which the test knows the Page Setup page: it is there on the page with the
    // paper list and absent on the Staff Size page.
    constexpr int kPaperList = 1137;
    const struct
    {
        const char* name;
        unsigned command;
        win::LPARAM lParam;
        const char* title;
        bool paperList;
    } cases[] = {
        {"Set Margins", kCmdSetMargins, 0, "Set Margins for Page", true},
        {"File Page Setup", kCmdFilePageSetup, 0, "Properties for song.vl", true},
        {"Document Properties at Page Setup", kCmdDocumentProperties,
         reinterpret_cast<win::LPARAM>(&gPageSetupSheetPage), "Properties for song.vl", true},
        {"Document Properties at the last page", kCmdDocumentProperties, 0,
         "Properties for song.vl", false},
    };
    win::SetCommonDialogPrinters([] { return std::vector<win::PrinterInfo>{}; });
    const PrintSettings saved = gPrinterSettings;
    gPrinterSettings = PrintSettings{};
    ResetPrintSettings(&gPrinterSettings);
    const int lastPage = gLastPrefsPage;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The Staff Size page was shown last.
        gLastPrefsPage = 628;
        ScoreView* view = NewView("C:\\Scores\\song.vl");
        ASSERT_NE(view, nullptr);
        std::string title;
        bool paperList = false;
        dialog_script::RunWhenTheDialogOpens({[&](win::HWND dialog) {
                                                  title = TitleOf(dialog);
                                                  // A property sheet answers this message with the
                                                  // window of its current page. The Set Margins dialog
                                                  // is no sheet and answers 0, and then the dialog
                                                  // itself is searched for the list.
                                                  win::HWND page = reinterpret_cast<win::HWND>(
                                                      win::SendMessage(dialog, win::PSM_GETCURRENTPAGEHWND, 0, 0));
                                                  if (!page)
                                                      page = dialog;
                                                  paperList = win::GetDlgItem(page, kPaperList) != nullptr;
                                              },
                                              dialog_script::Press(win::VK_ESCAPE)});
        Command(view, c.command, c.lParam);
        Pump();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(paperList, c.paperList);
        ClearDocumentModified(view->document);
        CloseViewWindow(view);
    }
    // The last page is global and would decide where the sheet opens in later tests.
    gLastPrefsPage = lastPage;
    win::SetCommonDialogPrinters({});
    ClearPrintSettings(&gPrinterSettings);
    gPrinterSettings = saved;
}

// Select Lyric Font and Select Text-Line Font edit their own record of the
// document through Select Font; Cancel keeps it.
TEST_F(ScoreWindowTest, SlotFontCommandsEditTheDocumentsRecord)
{
    constexpr int kQuickList = 1708;
    constexpr int kMeasureNumbers = 9; // a QuickFont neither record uses
    const struct
    {
        unsigned command;
        int record;
        bool ok;
    } cases[] = {
        {40218, 1, true}, {40219, 0, true}, {40218, 1, false}, {40219, 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.command) + (c.ok ? " OK" : " Cancel"));
        ScoreView* view = NewView("fonts.vl");
        ASSERT_NE(view, nullptr);
        ScoreDocument* document = view->document;
        // There are two records, so 1 - c.record is the one this command must not touch. It is
        // compared byte for byte after both OK and Cancel.
        const FontChoice other = document->textFonts[1 - c.record];
        const FontChoice before = document->textFonts[c.record];
        // If the record had this slot from the start, a choice that never arrived could not be
        // told from one that did.
        ASSERT_NE(before.slot, kMeasureNumbers);
        bool opened = false;
        dialog_script::RunWhenTheDialogOpens(
            {[&](win::HWND dialog)
             {
                 opened = true;
                 // LB_SETCURSEL moves the selection without telling the parent. The dialog learns
                 // of a choice through LBN_SELCHANGE, so the test sends that itself, as the list
                 // box would after a click.
                 win::SendDlgItemMessage(dialog, kQuickList, win::LB_SETCURSEL, kMeasureNumbers, 0);
                 win::SendMessage(dialog, win::WM_COMMAND,
                                  win::MAKELONG(kQuickList, win::LBN_SELCHANGE),
                                  reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, kQuickList)));
             },
             dialog_script::Press(c.ok ? win::VK_RETURN : win::VK_ESCAPE)});
        Command(view, c.command);
        Pump();
        EXPECT_TRUE(opened);
        EXPECT_EQ(gFontDialogForObject, 0);
        const FontChoice& after = document->textFonts[c.record];
        if (c.ok)
        {
            // OK changes the slot within the record and leaves its table as it was. Cancel must
            // leave the whole record unchanged, hence the comparison of all its bytes.
            EXPECT_EQ(after.table, before.table);
            EXPECT_EQ(after.slot, kMeasureNumbers);
        }
        else
            EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
        EXPECT_EQ(std::memcmp(&document->textFonts[1 - c.record], &other, sizeof other), 0);
        ClearDocumentModified(document);
        CloseViewWindow(view);
        Pump();
    }
}

// The sheet opens at the page last shown when it is one of its pages.
TEST(FirstSheetPageTest, TheLastPageShownWhenTheSheetHasIt)
{
    const int lastPage = gLastPrefsPage;
    // A page is named by the address of its SheetPage object. The function compares that value
    // with the pages it knows, so a number such as 12345 can be passed without being followed as a
    // pointer.
    const win::LPARAM staffSize = reinterpret_cast<win::LPARAM>(&gStaffSizeSheetPage);
    int notAPage = 0;
    // The order of precedence: a page named by lParam wins over all else, then the page-setup
    // flag, then the page last shown, and Page Setup when none of these fits. So 629 alone gives
    // Measure Numbering, 629 with the flag gives Page Setup, and 629 with the flag and the Staff
    // Size address gives Staff Size.
    const struct
    {
        int last;
        win::LPARAM lParam;
        bool pageSetup;
        SheetPage* wanted;
    } cases[] = {
        {627, 0, false, &gMusicMetricsSheetPage},
        {628, 0, false, &gStaffSizeSheetPage},
        {629, 0, false, &gMeasureNumberingSheetPage},
        {626, 0, false, &gFontsSheetPage},
        // Page Layout belongs to the defaults' sheet only.
        {657, 0, false, &gPageSetupSheetPage},
        {0, 0, false, &gPageSetupSheetPage},
        {629, 0, true, &gPageSetupSheetPage},
        {629, staffSize, false, &gStaffSizeSheetPage},
        {629, staffSize, true, &gStaffSizeSheetPage},
        // A value that points at no page of the sheet is not followed.
        {628, reinterpret_cast<win::LPARAM>(&notAPage), false, &gStaffSizeSheetPage},
        {628, reinterpret_cast<win::LPARAM>(&gPageLayoutSheetPage), false, &gStaffSizeSheetPage},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.last) + (c.pageSetup ? " page setup" : ""));
        gLastPrefsPage = c.last;
        EXPECT_EQ(FirstSheetPage(c.lParam, c.pageSetup), c.wanted);
    }
    gLastPrefsPage = lastPage;
}

TEST_F(ScoreWindowTest, UpAndDownArrowsMoveThePointerToTheNextStaffStep)
{
    ScoreView* view = OpenFileByName(kSample.c_str());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window, nullptr);
    Pump();
    ScoreSystem* system = view->location.system;
    ASSERT_NE(system, nullptr);
    ASSERT_NE(view->location.staff, nullptr);
    const int top = StaffBottomY(system, view->location.staffIndex);
    // Steps are 64 units at full staff size and 32 at 50 percent, with y growing downwards. The
    // start counts as its nearest step before the move: 212 lies nearest to step 3, so Down leads
    // to 4 * 64 = 256, and -104 lies nearest to step -2, so Up leads to -3 * 64 = -192 and not to
    // -128.
    const struct
    {
        int percent;
        int from;
        int key;
        int to;
    } cases[] = {
        {100, 3 * 64, win::VK_UP, 2 * 64},
        {100, 3 * 64 + 20, win::VK_DOWN, 4 * 64},
        {100, -64 - 40, win::VK_UP, -3 * 64},
        {50, 4 * 32 + 10, win::VK_UP, 3 * 32},
    };
    const std::uint8_t percent = view->location.staff->sizePercent;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.from);
        view->location.staff->sizePercent = static_cast<std::uint8_t>(c.percent);
        view->insertionPoint = {view->insertionPoint.x, top + c.from};
        // Cleared for each key so that the 1 found below was set by this key press.
        gStaffStepSnap = 0;
        Send(view, win::WM_KEYDOWN, static_cast<win::WPARAM>(c.key), 1);
        ASSERT_TRUE(ScoreView::EnsureViewDC(view));
        // The wanted place is known in score units, while the cursor is read in screen pixels. It
        // goes through the view's device context to client pixels and then to the screen.
        win::POINT wanted{view->insertionPoint.x, top + c.to};
        view->viewDC.LPtoDP(&wanted, 1);
        win::RECT client{};
        win::GetClientRect(view->window, &client);
        // A target above or below the visible part ends at the edge of the client area, for the
        // pointer does not leave the window. The expected value has to be limited in the same way.
        wanted.y = std::clamp<int>(wanted.y, 0, client.bottom - 1);
        win::ClientToScreen(view->window, &wanted);
        win::POINT now{};
        win::GetCursorPos(&now);
        EXPECT_EQ(now.y, wanted.y);
        EXPECT_EQ(gStaffStepSnap, 1);
    }
    view->location.staff->sizePercent = percent;
    // Arrow keys set this flag when they move the pointer. It is global, so it is put back for the
    // tests that follow.
    gKeyboardMouse = 0;
}

// Page Down scrolls half a window down to the bottom of page 1, then turns
// to the top of page 2; Page Up at the top of page 2 turns back to the
// bottom of page 1, where Page Down had stopped.
TEST_F(ScoreWindowTest, PageDownAndPageUpReachEveryPage)
{
    ScoreView* view = OpenFileByName(kSample.c_str());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window, nullptr);
    Pump();
    ASSERT_EQ(view->document->settings.pageCount, 2);
    ASSERT_EQ(view->location.page->pageIndex, 0);
    // The smallest scroll origin, at which a page shows from its top. Both directions are measured
    // against it.
    const int top = ScoreView::kScrollOriginLimit;
    SetZoomAndOrigin(view, view->scrollOrigin.x, top, view->zoom);
    std::vector<int> origins{view->scrollOrigin.y};
    // The limit of 64 presses ends the loop if the page never turns; the assertion after it then
    // reports the failure.
    for (int press = 0; press < 64 && view->location.page->pageIndex == 0; ++press)
    {
        Send(view, win::WM_KEYDOWN, win::VK_NEXT, 1);
        Pump();
        // The press that turns the page leaves the origin of page 2 behind, which must not enter
        // the list. The last entry is thus the lowest position reached on page 1.
        if (view->location.page->pageIndex == 0)
            origins.push_back(view->scrollOrigin.y);
    }
    ASSERT_EQ(view->location.page->pageIndex, 1) << "Page Down never reached page 2";
    EXPECT_EQ(view->scrollOrigin.y, top) << "page 2 shows from its top";
    // On page 1 each press moved half a window down until the view stood
    // at the page's bottom; only the press after that turned the page.
    ASSERT_GE(origins.size(), 3u);
    for (std::size_t i = 1; i < origins.size(); ++i)
        EXPECT_GT(origins[i], origins[i - 1]) << i;
    const int bottom = origins.back();
    EXPECT_GT(bottom, view->document->pageTop - 4 * 512) << "page 1 turned before its bottom";

    Send(view, win::WM_KEYDOWN, win::VK_PRIOR, 1);
    Pump();
    EXPECT_EQ(view->location.page->pageIndex, 0);
    EXPECT_EQ(view->scrollOrigin.y, bottom) << "page 1 shows from where Page Down stopped";
    // Half windows back up to the top of page 1; there Page Up does nothing.
    for (int press = 0; press < 64 && view->scrollOrigin.y > top; ++press)
    {
        Send(view, win::WM_KEYDOWN, win::VK_PRIOR, 1);
        Pump();
    }
    EXPECT_EQ(view->scrollOrigin.y, top);
    Send(view, win::WM_KEYDOWN, win::VK_PRIOR, 1);
    Pump();
    EXPECT_EQ(view->location.page->pageIndex, 0);
    EXPECT_EQ(view->scrollOrigin.y, top);
}

TEST_F(ScoreWindowTest, DuringPlaybackTheFocusStaysWithThePlayingView)
{
    ScoreView* playing = NewView("untitled_NEW");
    ScoreView* other = NewView("untitled_NEW");
    ASSERT_NE(playing, nullptr);
    ASSERT_NE(other, nullptr);
    win::SetFocus(playing->window);
    gPlayer.playing = 1;
    gPlayer.messageWindow = playing->window;
    win::SetFocus(other->window);
    // The other view did get the focus for a moment and handed it back. This works by the player's
    // messageWindow, so both that and the playing flag have to be set for the test.
    EXPECT_EQ(win::GetFocus(), playing->window);
    gPlayer.playing = 0;
    gPlayer.messageWindow = nullptr;
    win::SetFocus(other->window);
    EXPECT_EQ(win::GetFocus(), other->window);
}

TEST_F(ScoreWindowTest, ClosingIsRefusedWhilePlaybackRuns)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    gPlayer.playing = 1;
    gPlayer.messageWindow = view->window;
    EXPECT_EQ(Send(view, win::WM_QUERYENDSESSION), 0);
    // WM_CLOSE returns 0 whether or not the window closes, so the result proves little. The check
    // after it, that the window still has its view, shows the refusal.
    EXPECT_EQ(Send(view, win::WM_CLOSE), 0);
    EXPECT_EQ(ViewFromWindow(view->window), view);
    gPlayer.playing = 0;
    gPlayer.messageWindow = nullptr;
    // The same message is accepted once the player has stopped, so the refusal came from playback
    // and not from the document.
    EXPECT_NE(Send(view, win::WM_QUERYENDSESSION), 0);
}

TEST_F(ScoreWindowTest, CharactersNeverReachATool)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    view->gripsBuilt = 1;
    Send(view, win::WM_CHAR, 'a', 1);
    Send(view, win::WM_SYSCHAR, 'a', 1);
    EXPECT_FALSE(ToolSaw(win::WM_CHAR));
    EXPECT_FALSE(ToolSaw(win::WM_SYSCHAR));
    // The same path takes a click and a key to the tool.
    Send(view, win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(10, 10));
    Send(view, win::WM_KEYDOWN, 'A', 1);
    EXPECT_TRUE(ToolSaw(win::WM_LBUTTONDOWN));
    EXPECT_TRUE(ToolSaw(win::WM_KEYDOWN));
    // Both buttons held: not handled at all.
    gToolCalls.clear();
    Send(view, win::WM_RBUTTONDOWN, win::MK_LBUTTON | win::MK_RBUTTON, win::MAKELPARAM(10, 10));
    EXPECT_TRUE(gToolCalls.empty());
    // Before the grips of the page exist, tools get nothing.
    view->gripsBuilt = 0;
    Send(view, win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(10, 10));
    EXPECT_TRUE(gToolCalls.empty());
}

TEST_F(ScoreWindowTest, DuringPlaybackOnlyTheAllowedMessagesGetThrough)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    view->gripsBuilt = 1;
    gPlayer.playing = 1;
    gPlayer.messageWindow = view->window;
    const struct
    {
        const char* what;
        int tool;
        win::UINT message;
        win::WPARAM wParam;
        bool reaches;
    } cases[] = {
        {"pointer click", kPointerButton, win::WM_LBUTTONDOWN, win::MK_LBUTTON, false},
        {"zoom click", kZoomButton, win::WM_LBUTTONDOWN, win::MK_LBUTTON, true},
        {"zoom right click", kZoomButton, win::WM_RBUTTONDOWN, win::MK_RBUTTON, true},
        {"key", kPointerButton, win::WM_KEYDOWN, 'A', false},
        {"mouse move", kPointerButton, win::WM_MOUSEMOVE, 0, false},
        {"button up", kZoomButton, win::WM_LBUTTONUP, 0, false},
        {"view message", kPointerButton, WM_VIEW_CLICK, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        gToolCalls.clear();
        gMainTool.selected = static_cast<std::uint8_t>(c.tool);
        Send(view, c.message, c.wParam, win::MAKELPARAM(20, 20));
        EXPECT_EQ(ToolSaw(c.message), c.reaches);
        // Without playback each of them reaches the tool.
        gPlayer.playing = 0;
        gToolCalls.clear();
        Send(view, c.message, c.wParam, win::MAKELPARAM(20, 20));
        EXPECT_TRUE(ToolSaw(c.message));
        gPlayer.playing = 1;
    }

    // Commands: the transport and view switches pass, the others do not.
    gMainTool.selected = kPointerButton;
    // Command 40151 switches the margins when the player is idle, as CommandsReachTheirOperations
    // checks. An unchanged flag therefore means that the command was held back.
    const std::uint8_t margins = view->showMargins;
    Command(view, 40151);
    EXPECT_EQ(view->showMargins, margins);
    Command(view, 42130);
    const std::uint8_t scroll = view->scrollView;
    // A toggle must change the value whatever it was, while Page View after it must give 0 from
    // either state.
    Command(view, kCmdPageScrollToggle);
    EXPECT_NE(view->scrollView, scroll);
    Command(view, kCmdPageView);
    EXPECT_EQ(view->scrollView, 0);

    // Recording alone lets the allowed ones through but does not forward.
    gPlayer.playing = 0;
    // Recording without playback is a state of its own: the click is neither forwarded to the
    // pointer tool nor is the margins command carried out.
    gPlayer.recording = 1;
    gToolCalls.clear();
    Send(view, win::WM_LBUTTONDOWN, win::MK_LBUTTON, win::MAKELPARAM(20, 20));
    EXPECT_FALSE(ToolSaw(win::WM_LBUTTONDOWN));
    Command(view, 40151);
    EXPECT_EQ(view->showMargins, margins);
}

TEST_F(ScoreWindowTest, ScrollBarsOfAnotherViewMoveThePlayingView)
{
    ScoreView* playing = NewView("untitled_NEW");
    ScoreView* other = NewView("untitled_NEW");
    ASSERT_NE(playing, nullptr);
    ASSERT_NE(other, nullptr);
    playing->scrollOrigin.y = 0;
    other->scrollOrigin.y = 0;
    gPlayer.playing = 1;
    gPlayer.messageWindow = playing->window;
    // The message goes to the other window, yet the playing view moves. The scroll code must take
    // its view from the player and not from the window that got the message.
    Send(other, win::WM_VSCROLL, win::SB_LINEDOWN);
    EXPECT_GT(playing->scrollOrigin.y, 0);
    EXPECT_EQ(other->scrollOrigin.y, 0);
    // A player window that is no score window: the message is not handled.
    gPlayer.messageWindow = frame_;
    const int y = playing->scrollOrigin.y;
    Send(other, win::WM_VSCROLL, win::SB_LINEDOWN);
    EXPECT_EQ(playing->scrollOrigin.y, y);
    EXPECT_EQ(other->scrollOrigin.y, 0);
}

TEST_F(ScoreWindowTest, CtrlWheelZoomsAtMostOnceInHalfASecond)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    view->zoom = 20;
    win::SetFocus(view->window);
    Ctrl(true);
    const int start = view->zoom;
    // Two notches at once: one zoom step.
    win::test::MouseWheel(120);
    win::test::MouseWheel(120);
    Pump();
    const int once = view->zoom;
    EXPECT_EQ(once, NextZoomLevel(start, 1, false, true));
    // The half second runs from the last zoom and not from the last turn of the wheel. At 200 the
    // notch is swallowed; 300 later 500 have passed since the zoom and the next one counts, though
    // the swallowed notch is just 300 old.
    win::test::AdvanceClock(200);
    win::test::MouseWheel(120);
    Pump();
    EXPECT_EQ(view->zoom, once);
    win::test::AdvanceClock(300);
    win::test::MouseWheel(-120);
    Pump();
    EXPECT_EQ(view->zoom, NextZoomLevel(once, -1, false, true));
    Ctrl(false);
    EXPECT_FALSE(ToolSaw(win::WM_MOUSEWHEEL));
}

TEST_F(ScoreWindowTest, TheWheelScrollsByLinesAndKeepsWhatIsLessThanANotch)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    view->scrollOrigin.y = 0;
    // A full notch is 120, and a negative value turns the wheel towards the user, which scrolls
    // down and so raises the origin. The distance of this one notch is the unit for the checks
    // below.
    Send(view, win::WM_MOUSEWHEEL, WheelParam(-120));
    const int line = view->scrollOrigin.y;
    EXPECT_GT(line, 0);
    Send(view, win::WM_MOUSEWHEEL, WheelParam(120));
    EXPECT_EQ(view->scrollOrigin.y, 0);
    Send(view, win::WM_MOUSEWHEEL, WheelParam(-240));
    EXPECT_EQ(view->scrollOrigin.y, 2 * line);

    // A touchpad's small deltas add up to whole notches.
    view->scrollOrigin.y = 0;
    // Two deltas of -40 make -80, not yet a notch, so nothing moves. The third makes -120 and
    // scrolls one line with no remainder, and so the following -100 and -20 are again needed
    // together for the next line.
    for (int i = 0; i < 2; ++i)
    {
        Send(view, win::WM_MOUSEWHEEL, WheelParam(-40));
        EXPECT_EQ(view->scrollOrigin.y, 0);
    }
    Send(view, win::WM_MOUSEWHEEL, WheelParam(-40));
    EXPECT_EQ(view->scrollOrigin.y, line);
    Send(view, win::WM_MOUSEWHEEL, WheelParam(-100));
    EXPECT_EQ(view->scrollOrigin.y, line);
    Send(view, win::WM_MOUSEWHEEL, WheelParam(-20));
    EXPECT_EQ(view->scrollOrigin.y, 2 * line);

    // And so do they for the zoom.
    win::SetFocus(view->window);
    Ctrl(true);
    const int zoom = view->zoom;
    // Two halves of 60 make one notch. The clock has not moved since SetUp, but no zoom has taken
    // place yet, so the time limit does not stand in the way.
    win::test::MouseWheel(60);
    Pump();
    EXPECT_EQ(view->zoom, zoom);
    win::test::MouseWheel(60);
    Pump();
    EXPECT_GT(view->zoom, zoom);
    Ctrl(false);
}

TEST_F(ScoreWindowTest, EnterClicksAtTheMouseAndCtrlEnterReleasesTheRightButton)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    view->gripsBuilt = 1;
    win::POINT at{30, 40};
    win::ClientToScreen(view->window, &at);
    win::SetCursorPos(at.x, at.y);
    Send(view, win::WM_KEYDOWN, win::VK_RETURN, 1);
    ASSERT_FALSE(gToolCalls.empty());
    EXPECT_EQ(gToolCalls.back().message, win::WM_LBUTTONDOWN);
    // The click carries the place of the mouse in client coordinates, though the Enter key's own
    // lParam was 1. The view must look up the cursor and build the lParam anew.
    EXPECT_EQ(gToolCalls.back().lParam, win::MAKELPARAM(30, 40));
    Send(view, win::WM_KEYUP, win::VK_RETURN, 1);
    EXPECT_EQ(gToolCalls.back().message, win::WM_LBUTTONUP);
    // GetKeyState has to report Ctrl as held, so the view needs the focus before the key goes
    // through the queue. Ctrl() also empties the list, and the entry found below must come from
    // the Enter key.
    win::SetFocus(view->window);
    Ctrl(true);
    Send(view, win::WM_KEYUP, win::VK_RETURN, 1);
    ASSERT_FALSE(gToolCalls.empty());
    EXPECT_EQ(gToolCalls.back().message, win::WM_RBUTTONUP);
    Ctrl(false);
}

TEST_F(ScoreWindowTest, ArrowKeysMoveThePointerOrTheInsertionPoint)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    // The zoom sets the distance: a plain arrow moves the pointer by half of it, so 12 gives 6
    // pixels.
    view->zoom = 12;
    view->location.system = nullptr;
    win::POINT at{100, 100};
    win::ClientToScreen(view->window, &at);
    win::SetCursorPos(at.x, at.y);
    Send(view, win::WM_KEYDOWN, win::VK_RIGHT, 1);
    win::POINT now{};
    win::GetCursorPos(&now);
    EXPECT_EQ(now.x, at.x + 6);
    EXPECT_EQ(gKeyboardMouse, 1);
    Send(view, win::WM_KEYDOWN, win::VK_LEFT, 1);
    win::GetCursorPos(&now);
    EXPECT_EQ(now.x, at.x);
    // With Ctrl an eighth of the zoom, dragging while the key is held.
    win::SetFocus(view->window);
    Ctrl(true);
    Send(view, win::WM_KEYDOWN, win::VK_RIGHT, 1);
    win::GetCursorPos(&now);
    // An eighth of 12 is 1.5, which comes out as 2 pixels.
    EXPECT_EQ(now.x, at.x + 2);
    // The key is remembered from its press to its release, since the drag lasts that long. The key
    // up below has to clear it, or the drag would never end.
    EXPECT_EQ(gHeldArrowKey, win::VK_RIGHT);
    Send(view, win::WM_KEYUP, win::VK_RIGHT, 1);
    EXPECT_EQ(gHeldArrowKey, 0);
    Ctrl(false);

    // With the caret shown the insertion point moves by 64 units instead.
    view->caretShown = 1;
    view->insertionPoint = {1000, 2000};
    win::GetCursorPos(&at);
    Send(view, win::WM_KEYDOWN, win::VK_DOWN, 1);
    EXPECT_EQ(view->insertionPoint.x, 1000);
    EXPECT_EQ(view->insertionPoint.y, 2064);
    win::GetCursorPos(&now);
    // The pointer stays where it is: with the caret shown the arrows belong to the insertion
    // point, whose y went from 2000 to 2064.
    EXPECT_EQ(now.y, at.y);
    view->caretShown = 0;
    gKeyboardMouse = 0;
}

TEST_F(ScoreWindowTest, CommandsReachTheirOperations)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    DocumentSettings& s = view->document->settings;
    // Each row names a command, the byte it acts on and the bit in that byte. Several commands
    // share one byte of the document's settings, so a wrong bit would show up as a change in a
    // neighbouring option.
    const struct
    {
        unsigned id;
        std::uint8_t* byte;
        unsigned mask;
    } toggles[] = {
        {40151, &view->showMargins, 1},
        {40405, &gShowHidden, 1},
        {42016, &gOssiaStaves, 1},
        {40419, &s.engravingFlags, 1u << 2},
        {40420, &s.engravingFlags, 1u << 3},
        {40425, &s.engravingFlags, 1u << 1},
        {42090, &s.engravingFlags, 1u << 5},
        {42226, &s.engravingFlags, 1u << 6},
        {40203, &s.playbackFlags, 1u << 3},
        {40204, &s.playbackFlags, 1u << 4},
        {40206, &s.playbackFlags, 1u << 2},
        {40172, &s.playbackFlags2, 1u << 0},
        {40189, &gAllowStepEntry, 1},
        {40409, &gPlayMetro, 1},
        {40413, &gPlayCountdown, 1},
        {40424, &gAutoRewind, 1},
        {40369, &gKeepMIDI, 1},
        {40440, &gUseBoxCursor, 1},
        {42238, &gSystemColors, 1},
    };
    for (const auto& t : toggles)
    {
        SCOPED_TRACE(t.id);
        const std::uint8_t before = *t.byte;
        EXPECT_EQ(Command(view, t.id), 0);
        // The exclusive or leaves the bits that changed, and the named one must be among them.
        // After the second command the whole byte has to equal the old one, so a toggle that left
        // another bit altered would fail there.
        EXPECT_EQ((*t.byte ^ before) & t.mask, t.mask);
        Command(view, t.id);
        EXPECT_EQ(*t.byte, before);
    }
    const struct
    {
        unsigned id;
        int bit;
    } spacing[] = {{40457, 1}, {40427, 2}, {40450, 3}, {42277, 6}};
    for (const auto& t : spacing)
    {
        SCOPED_TRACE(t.id);
        const std::uint16_t before = s.layoutFlags;
        Command(view, t.id);
        // Stricter than above: the change must be this one bit and nothing else. For 40427 with
        // bit 2 the result has to be exactly 4.
        EXPECT_EQ(s.layoutFlags ^ before, 1u << t.bit);
        Command(view, t.id);
    }
    // These two set and clear bit 0 and do not toggle it, so each has a fixed result whatever the
    // flag was before.
    Command(view, 40436);
    EXPECT_EQ(s.layoutFlags & 1, 1);
    Command(view, 40435);
    EXPECT_EQ(s.layoutFlags & 1, 0);
    Command(view, 40138);
    EXPECT_EQ(view->ownership, 58);
    Command(view, 40139);
    EXPECT_EQ(view->ownership, 60);
    // The eight ids follow the order of the palette's buttons, so the button is the distance from
    // 42022; 42025, for example, selects button 3. A new button in between would shift this
    // relation.
    for (unsigned id = 42022; id <= 42029; ++id)
    {
        Command(view, id);
        EXPECT_EQ(CurrentMainTool(), static_cast<int>(id - 42022));
    }
    gMainTool.selected = kPointerButton;
    Command(view, 42219);
    EXPECT_EQ(gNTool.selected, 3);
    view->zoom = 9;
    Command(view, 42140);
    EXPECT_EQ(gHomeZoom, 9);

    // Paste Text places the clipboard's line on the page or in the measure.
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    win::EmptyClipboard();
    // Five letters and the closing null that CF_TEXT requires.
    const win::HGLOBAL memory = win::GlobalAlloc(0, 6);
    ASSERT_NE(memory, nullptr);
    std::memcpy(win::GlobalLock(memory), "Grave", 6);
    win::GlobalUnlock(memory);
    // On success the clipboard owns the memory, so the test must not free it afterwards.
    win::SetClipboardData(win::CF_TEXT, memory);
    win::CloseClipboard();
    // Counts text lines attached to the first page and to each staff measure, as either place is
    // right for a paste. Staves and measures are numbered from 1 here, and a cell that does not
    // exist is skipped.
    const auto lines = [view]()
    {
        int n = 0;
        ScoreDocument* d = view->document;
        for (ScoreObject* o = d->firstPage.FirstAttached(); o; o = o->next)
            n += o->typeId == ObjectType::TextLine;
        for (int staff = 1; staff <= d->staffCount; ++staff)
            for (int m = 1; m <= d->measureCount; ++m)
                if (StaffMeasure* cell = StaffMeasureAt(d, staff, m))
                    for (ScoreObject* o = cell->FirstAttached(); o; o = o->next)
                        n += o->typeId == ObjectType::TextLine;
        return n;
    };
    const int before = lines();
    Command(view, 40119);
    EXPECT_EQ(lines(), before + 1);

    // Show Mixers opens the view's first mixer; Create Mixer adds a second.
    Command(view, 40170);
    const auto* mixer = FirstMixer(view);
    ASSERT_NE(mixer, nullptr);
    ASSERT_NE(mixer->window, nullptr);
    EXPECT_TRUE(win::IsWindowVisible(mixer->window));
    Command(view, 40182);
    ASSERT_NE(mixer->next, nullptr);
    EXPECT_TRUE(win::IsWindowVisible(mixer->next->window));
    // Takes down both mixers at once and empties the view's list, so no mixer window is left to
    // interfere with the dialogs below.
    DestroyViewMixers(view);
    EXPECT_EQ(view->mixerList, nullptr);

    // The go-to commands, Select Music Font, Setup QuickFonts, the playback
    // dialogs and Chord Definition File Usage open their dialogs (here
    // cancelled).
    for (const unsigned id :
         {40455u, 40456u, 42050u, 42099u, 40169u, 40207u, 40412u, 40165u, 42275u})
    {
        SCOPED_TRACE(id);
        // Static so that the lambda can write to it without a capture. It is set to null in each
        // round, or the handle from the round before would pass for a dialog that never opened.
        static win::HWND opened;
        opened = nullptr;
        dialog_script::RunWhenTheDialogOpens(
            {[](win::HWND dialog) { opened = dialog; }, dialog_script::Press(win::VK_ESCAPE)});
        Command(view, id);
        EXPECT_NE(opened, nullptr);
    }

    // Screen and Toolbar Options opens its sheet at Screen Display.
    {
        static int firstPage;
        firstPage = 0;
        dialog_script::RunWhenTheDialogOpens(
            {[](win::HWND sheet) {
                 const auto page = reinterpret_cast<win::HWND>(
                     win::SendMessage(sheet, win::PSM_GETCURRENTPAGEHWND, 0, 0));
                 // The page is recognised by a control that belongs to it. The variable becomes
                 // 635 if the control is found and -1 if not, while 0 would mean that no sheet
                 // opened at all.
                 firstPage = page && win::GetDlgItem(page, 3440) ? 635 : -1; // font smoothing box
             },
             dialog_script::Press(win::VK_ESCAPE)});
        Command(view, 42253);
        EXPECT_EQ(firstPage, 635);
        EXPECT_EQ(gSheetOpenState, 0);
    }

    // Half-window scrolls, the rulers and the quick zooms reach their
    // operations.
    const int top = view->scrollOrigin.y;
    Command(view, 42133);
    EXPECT_GT(view->scrollOrigin.y, top);
    Command(view, 42132);
    EXPECT_EQ(view->scrollOrigin.y, top);
    const auto rulers = gRulersShown;
    Command(view, 40149);
    EXPECT_NE(gRulersShown, rulers);
    Command(view, 40149);
    EXPECT_EQ(gRulersShown, rulers);
    const QuickZoomSlot savedSlot = gQuickZoomSlots[3];
    // The zoom is stored in slot 3 by one command and fetched by the other. The step in between
    // moves the view to a different zoom, without which fetching would change nothing and prove
    // nothing.
    const int zoom = view->zoom;
    Command(view, 42162);
    EXPECT_EQ(gQuickZoomSlots[3].zoom, zoom);
    ZoomStep(view, 1);
    ASSERT_NE(view->zoom, zoom);
    Command(view, 40366);
    EXPECT_EQ(view->zoom, zoom);
    gQuickZoomSlots[3] = savedSlot;

    // An id of no table goes to the tool's handler chain.
    view->gripsBuilt = 1;
    gToolCalls.clear();
    EXPECT_EQ(Command(view, 57632), 0);
    ASSERT_EQ(gToolCalls.size(), 1u);
    EXPECT_EQ(gToolCalls[0].message, win::WM_COMMAND);
    EXPECT_EQ(win::LOWORD(gToolCalls[0].wParam), 57632);
    // Palette keys are not counted as handled.
    EXPECT_EQ(Command(view, 40031), 1);
}

TEST_F(ScoreWindowTest, VoiceButtonsShowOneVoiceOrAllAgain)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    Command(view, 42040);
    // The mask has one bit for each voice, at the place id - 42039: 42040 gives 1 << 1 = 2 and
    // 42042 gives 1 << 3 = 8. Choosing another voice replaces the mask and does not add to it.
    EXPECT_EQ(view->voiceMask, 2);
    EXPECT_EQ(view->visibleVoiceMask, 2);
    Command(view, 42042);
    EXPECT_EQ(view->voiceMask, 8);
    Command(view, 42042);
    // Pressing the button of the voice already shown clears the mask. Zero stands for all voices,
    // not for none.
    EXPECT_EQ(view->voiceMask, 0);
    EXPECT_EQ(view->visibleVoiceMask, 0);
}

TEST_F(ScoreWindowTest, TempoStepsAndTheirFloor)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    const std::uint32_t keptQuarters = gPlayer.tempoQuarters;
    const std::int32_t keptTicks = gPlayer.tempo;
    // The floor also lifts values that lie below it: from 1 a decrease leads up to 3 and not to 0,
    // which would leave the player without a usable tempo.
    const struct
    {
        unsigned id;
        std::uint32_t from;
        std::uint32_t to;
    } cases[] = {
        {kCmdIncreaseTempo, 120, 121},
        {kCmdDecreaseTempo, 120, 119},
        {kCmdDecreaseTempo, 4, 3},
        // Decrease Tempo stops at 3 quarter notes a minute.
        {kCmdDecreaseTempo, 3, 3},
        {kCmdDecreaseTempo, 1, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.from);
        gPlayer.tempoQuarters = c.from;
        Command(view, c.id);
        EXPECT_EQ(gPlayer.tempoQuarters, c.to);
        // The tempo is held twice, as quarter notes a minute and as the same number times 1024. A
        // command has to change both together; 121 gives 121 * 1024 = 123904.
        EXPECT_EQ(gPlayer.tempo, static_cast<std::int32_t>(c.to << 10));
        EXPECT_GE(gPlayer.tempo, kMinTempoTicks);
    }
    gPlayer.tempoQuarters = 120;
    Command(view, kCmdIncreaseTempo);
    EXPECT_EQ(gPlayer.tempo, 123904);
    gPlayer.tempoQuarters = keptQuarters;
    gPlayer.tempo = keptTicks;
}

TEST_F(ScoreWindowTest, FontSmoothingSwitchesOnlyTheProgramsOwnOption)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    // Two rounds switch the option in both directions. The value read back through the windowing
    // layer must agree with the program's option each time, not just after the first switch.
    for (int round = 0; round < 2; ++round)
    {
        const std::uint8_t before = gFontSmoothing;
        Command(view, kCmdFontSmoothing);
        EXPECT_NE(gFontSmoothing, before);
        win::BOOL layer = 0;
        win::SystemParametersInfo(win::SPI_GETFONTSMOOTHING, 0, &layer, 0);
        EXPECT_EQ(layer != 0, gFontSmoothing != 0);
    }
}

TEST_F(ScoreWindowTest, PageCommandsStayWithinTheScore)
{
    ScoreView* view = NewView("untitled_NEW");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->location.page, nullptr);
    ASSERT_EQ(view->location.page->pageIndex, 0);
    Command(view, 42030);
    // Page/Scroll view on a master page only beeps.
    win::test::TakeBeeps();
    Command(view, 42032);
    ASSERT_NE(view->location.page, nullptr);
    EXPECT_EQ(view->location.page->pageIndex, ScorePage::kLeftMasterIndex);
    Command(view, kCmdPageScrollToggle);
    EXPECT_EQ(view->scrollView, 0);
    EXPECT_EQ(win::test::TakeBeeps().size(), 1u);
    // Leads from the master page back to page 1 and to its top, so both the page and the scroll
    // origin have to be checked.
    Command(view, 42043);
    EXPECT_EQ(view->location.page, &view->document->firstPage);
    EXPECT_EQ(view->scrollOrigin.y, ScoreView::kScrollOriginLimit);
}

// Edit > Insert Page adds pages after or before the current one, Edit >
// Delete Page takes pages away after its question (never every page), and
// one Undo each puts the score back.
TEST_F(ScoreWindowTest, InsertAndDeletePagesThroughTheirDialogs)
{
    ScoreView* view = NewView("untitled_NEW", 1, 8);
    ASSERT_NE(view, nullptr);
    ScoreDocument* d = view->document;
    ASSERT_EQ(d->settings.pageCount, 1);
    const int measures = d->measureCount;
    // The measures one full page holds. An inserted page that is not blank is filled with this
    // many new ones.
    const int perPage = d->settings.systemsPerPage * d->settings.measuresPerSystem;
    const auto number = [](win::HWND dialog, int id) {
        return static_cast<int>(win::GetDlgItemInt(dialog, id, nullptr, 0));
    };
    const auto checked = [](win::HWND dialog, int id) {
        return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
    };

    // Two pages after page 1: the count starts at 1 and "after" is chosen.
    int shownCount = 0;
    bool after = false;
    dialog_script::RunWhenTheDialogOpens(
        {[&](win::HWND dialog) {
             shownCount = number(dialog, 1108);
             after = checked(dialog, 1110) && !checked(dialog, 1109);
         },
         dialog_script::TypeInto(1108, "2"), dialog_script::Press(win::VK_RETURN)});
    Command(view, 40406);
    EXPECT_EQ(shownCount, 1);
    EXPECT_TRUE(after);
    EXPECT_EQ(d->settings.pageCount, 3);
    // New pages need full pages before them, so page 1 counts up to its last measure even if the
    // score had fewer. The two inserted pages then add perPage measures each.
    EXPECT_EQ(d->measureCount, std::max<int>(measures, d->firstPage.lastMeasure) + 2 * perPage);
    ASSERT_NE(view->location.page, nullptr);
    // The view moves to the first of the new pages, which has index 1 because it follows page 1.
    EXPECT_EQ(view->location.page->pageIndex, 1);
    Command(view, 57643);
    EXPECT_EQ(d->settings.pageCount, 1);
    EXPECT_EQ(d->measureCount, measures);
    EXPECT_EQ(d->firstPage.next, nullptr);

    // A blank page before page 1: page 1's music moves to page 2.
    const int firstLast = d->firstPage.lastMeasure;
    // Insertion goes by the current page, so the view is set to page 1 first; the insertion before
    // had moved it.
    ScoreView::SetCurrentPage(view, &d->firstPage);
    dialog_script::RunWhenTheDialogOpens(
        {[](win::HWND dialog) {
             // The choice is made with the focus and the space bar, as a user would, so the dialog
             // gets the notifications that setting the button's state directly would not send.
             win::SetFocus(win::GetDlgItem(dialog, 1109));
             win::test::KeyPress(win::VK_SPACE);
         },
         [](win::HWND dialog) {
             win::SetFocus(win::GetDlgItem(dialog, 3502));
             win::test::KeyPress(win::VK_SPACE);
         },
         dialog_script::Press(win::VK_RETURN)});
    Command(view, 40406);
    ASSERT_EQ(d->settings.pageCount, 2);
    EXPECT_EQ(d->firstPage.firstSystem, nullptr);
    ASSERT_NE(PageAt(d, 1), nullptr);
    EXPECT_EQ(PageAt(d, 1)->lastMeasure, firstLast);
    // The blank page has no systems and no measures, so the number of measures stays as it was and
    // page 2 ends at the measure where page 1 had ended.
    EXPECT_EQ(d->measureCount, measures);
    Command(view, 57643);
    EXPECT_EQ(d->settings.pageCount, 1);
    EXPECT_NE(d->firstPage.firstSystem, nullptr);

    // Three pages; from page 2 the arrows step "through" up to 3 and no
    // further, and Yes to the question deletes pages 2 and 3.
    dialog_script::RunWhenTheDialogOpens(
        {dialog_script::TypeInto(1108, "2"), dialog_script::Press(win::VK_RETURN)});
    ScoreView::SetCurrentPage(view, &d->firstPage);
    Command(view, 40406);
    ASSERT_EQ(d->settings.pageCount, 3);
    ScoreView::SetCurrentPage(view, PageAt(d, 1));
    int from = 0;
    int through = 0;
    // Sends what the arrow control 1109 sends to its dialog on an upward click. Two of them are
    // tried from page 2 of 3: the first raises the end to 3 and the second has to stop there.
    const auto up = [](win::HWND dialog) {
        win::SendMessage(dialog, win::WM_VSCROLL, win::SB_LINEUP,
                         reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, 1109)));
    };
    dialog_script::RunWhenTheDialogOpens({up, up, [&](win::HWND dialog) {
                                              from = number(dialog, 1108);
                                              through = number(dialog, 1110);
                                          },
                                          dialog_script::Press(win::VK_RETURN)});
    ClearMessageBoxTexts();
    // The answer is set before the command because the question comes up inside it, and it is
    // taken back with 0 afterwards so that no later box is answered by chance.
    SetMessageBoxAnswer(win::IDYES);
    Command(view, 40407);
    SetMessageBoxAnswer(0);
    EXPECT_EQ(from, 2);
    EXPECT_EQ(through, 3);
    EXPECT_STREQ(LastMessageBoxText(), "Remove pages and their contents?");
    EXPECT_EQ(d->settings.pageCount, 1);
    // The measures of the deleted pages go with them, so the score now ends where page 1 ends.
    EXPECT_EQ(d->measureCount, d->firstPage.lastMeasure);
    Command(view, 57643);
    EXPECT_EQ(d->settings.pageCount, 3);

    // No keeps the pages; every page from page 1 is refused and the dialog
    // stays open until Cancel.
    ScoreView::SetCurrentPage(view, &d->firstPage);
    dialog_script::RunWhenTheDialogOpens(
        {dialog_script::TypeInto(1110, "2"), dialog_script::Press(win::VK_RETURN)});
    SetMessageBoxAnswer(win::IDNO);
    Command(view, 40407);
    SetMessageBoxAnswer(0);
    EXPECT_EQ(d->settings.pageCount, 3);
    bool stayedOpen = false;
    win::HWND deletePages = nullptr;
    dialog_script::RunWhenTheDialogOpens(
        {[&](win::HWND dialog) { deletePages = dialog; }, dialog_script::TypeInto(1110, "3"),
         dialog_script::Press(win::VK_RETURN),
         [&](win::HWND) {
             // After the refusal the script goes on with the handle kept from the first step and
             // not with the window it is given. If OK had closed the dialog, IsWindow would say so
             // here.
             stayedOpen = win::IsWindow(deletePages) != 0;
             win::SetFocus(win::GetDlgItem(deletePages, win::IDCANCEL));
         },
         dialog_script::Press(win::VK_SPACE)});
    ClearMessageBoxTexts();
    SetMessageBoxAnswer(win::IDOK);
    Command(view, 40407);
    SetMessageBoxAnswer(0);
    EXPECT_TRUE(stayedOpen);
    EXPECT_STREQ(LastHintText(), "Cannot delete all pages.");
    EXPECT_STREQ(LastMessageBoxText(), "Can't delete all pages.");
    EXPECT_EQ(d->settings.pageCount, 3);
}

// The window paints what the view's headless paint of the same state shows,
// through the off-screen bitmap and directly.
TEST_F(ScoreWindowTest, TheWindowShowsTheHeadlessPaintOfTheView)
{
    ScoreView* view = OpenFileByName(kSample.c_str());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window, nullptr);
    Pump();
    for (const std::uint8_t smoothing : {std::uint8_t{0}, std::uint8_t{1}})
    {
        SCOPED_TRACE(static_cast<int>(smoothing));
        gFontSmoothing = smoothing;
        // An origin away from the corner makes the test cover the shift between score and window
        // too. A paint that ignored the origin would differ from the other.
        view->scrollOrigin = {ScoreView::kScrollOriginLimit + 1024,
                              ScoreView::kScrollOriginLimit + 2048};
        view->zoom = 6;
        win::InvalidateRect(view->window, nullptr, win::FALSE);
        win::UpdateWindow(view->window);
        const win::test::Image shown = win::test::ClientPixels(view->window);
        ASSERT_GT(shown.width, 100);
        // The headless paint takes its size from the view's client rectangle, so this has to match
        // the window whose pixels were just read.
        win::GetClientRect(view->window, &view->clientRect);
        win::test::Image painted;
        {
            // The inner block closes the canvas before the pictures are compared; the pixels are
            // copied out of it first.
            ViewCanvas canvas(view);
            ASSERT_TRUE(canvas.IsOpen());
            PrepareViewDC(view);
            // The area to paint is given in score units. The two corners of the client area are
            // converted with the view's origin and zoom, so PrepareViewDC has to come before this.
            win::POINT corners[2] = {{0, 0}, {view->clientRect.right, view->clientRect.bottom}};
            win::DPtoLP(view->viewDC.outputDC(), corners, 2);
            view->updateRect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
            view->visibleArea = view->updateRect;
            ASSERT_TRUE(canvas.Paint());
            painted = canvas.Pixels();
        }
        ASSERT_EQ(shown.width, painted.width);
        ASSERT_EQ(shown.height, painted.height);
        int differing = 0;
        int dark = 0;
        // Goes by the index into the window's picture for both, which is sound because the sizes
        // have just been asserted to be equal.
        for (std::size_t i = 0; i < shown.pixels.size(); ++i)
        {
            if (shown.pixels[i] != painted.pixels[i])
                ++differing;
            if ((shown.pixels[i] & 0xFF) < 0x80)
                ++dark;
        }
        // One pixel in a thousand may differ. The second count guards against two empty pictures,
        // which would agree perfectly.
        EXPECT_LE(differing, static_cast<int>(shown.pixels.size() / 1000));
        // The score is there: staff lines and notes darken part of it.
        EXPECT_GT(dark, 2000);
        // With this variable set to a folder both pictures are written there for a look by eye.
        // Without it the test leaves no files.
        if (const char* folder = std::getenv("VELMORA_KEEP_PICTURES"))
        {
            win::test::WritePng(shown, std::string(folder) + "/window" +
                                           std::to_string(smoothing) + ".png");
            win::test::WritePng(painted, std::string(folder) + "/headless" +
                                             std::to_string(smoothing) + ".png");
        }
    }
}

// A selected slur shows the chords it joins in the playback colour at its
// grip; refreshing the grip draws them in their own colour again.
TEST_F(ScoreWindowTest, ASelectedSlursEndChordsShowInThePlaybackColour)
{
    const std::string copy = ::testing::TempDir() + "velmora_slur_ends.vl";
    // Overwriting lets the test run again when an earlier run has left its copy in the folder.
    std::filesystem::copy_file(kSample, copy, std::filesystem::copy_options::overwrite_existing);
    ScoreView* view = OpenFileByName(copy.c_str());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window, nullptr);
    Pump();
    // The grips are made during painting, so the page must be painted once before a grip can be
    // looked up.
    win::InvalidateRect(view->window, nullptr, win::FALSE);
    win::UpdateWindow(view->window);
    StaffMeasure* cell = StaffMeasureAt(view->document, 1, 1);
    ScoreObject* first = cell ? cell->FirstInVoice(0) : nullptr;
    // The lookup asks for objects of type Slur, which is what makes the cast valid. Null stays
    // null through it and is caught by the assertion.
    auto* slur = static_cast<SlurObject*>(first ? FindAttachedObject(first, ObjectType::Slur, 0)
                                                : nullptr);
    ASSERT_NE(slur, nullptr) << "the sample's first chord starts a slur";
    SelectionGrip* grip = ScoreView::FindObjectGrip(view, slur);
    ASSERT_NE(grip, nullptr) << "the page's grips are made when it is painted";
    // The top byte of a colour value holds no colour, so it is masked off here and in the count
    // below; otherwise equal colours could fail to match.
    const win::COLORREF playback = CurrentColors().Colour(3) & 0xFFFFFF;
    // If the playback colour were the same as this other colour of the score, counting its pixels
    // would say nothing about the chords.
    ASSERT_NE(playback, CurrentColors().Colour(1) & 0xFFFFFF);
    const auto inPlayback = [&]()
    {
        const win::test::Image image = win::test::ClientPixels(view->window);
        int n = 0;
        for (win::COLORREF c : image.pixels)
            n += (c & 0xFFFFFF) == playback;
        return n;
    };
    // The colour may occur in the picture already, so the checks work with the increase over this
    // count and not with an absolute number.
    const int before = inPlayback();
    slur->DrawAtGrip(grip, 0);
    const int shown = inPlayback();
    EXPECT_GT(shown, before + 20) << "the heads and stems of both end chords";
    slur->RefreshGrip(grip, 0);
    // Asks for fewer pixels than while the chords were shown, not for the exact count from before.
    EXPECT_LT(inPlayback(), shown);
    if (const char* folder = std::getenv("VELMORA_KEEP_PICTURES"))
    {
        slur->DrawAtGrip(grip, 0);
        win::test::WritePng(win::test::ClientPixels(view->window),
                            std::string(folder) + "/slur_ends.png");
    }
}

} // namespace
