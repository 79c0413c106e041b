// The frame window without a screen: its commands, the close protocol, the
// logo window's timer and texts, and documents handed to the user's
// programs.
#include "DialogScript.h"
#include "SettingsFixture.h"
#include "TestPaths.h"

#include "interchange/ImportFile.h"
#include "interchange/NiffImport.h"
#include "model/AutoSave.h"
#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "model/MeasureColumn.h"
#include "model/MeasureOps.h"
#include "model/ScoreDocument.h"
#include "model/UndoRecord.h"
#include "win/clipboard.h"
#include "render/SelectionGrip.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteDrawing.h"
#include "notes/RestPlacement.h"
#include "render/ChordFormat.h"
#include "render/MusicFonts.h"
#include "shell/AllSettings.h"
#include "shell/CommandLine.h"
#include "shell/CommandState.h"
#include "shell/FrameWindow.h"
#include "shell/Help.h"
#include "shell/Languages.h"
#include "shell/Options.h"
#include "shell/ProgressDialog.h"
#include "shell/Startup.h"
#include "shell/ScreenToolbarPages.h"
#include "shell/SettingsStore.h"
#include "shell/SplashWindow.h"
#include "shell/StatusBar.h"
#include "shell/Toolbars.h"
#include "shell/UserInterfaceServices.h"
#include "shell/WindowUtilities.h"
#include "render/ViewDevice.h"
#include "view/CopyAsPicture.h"
#include "view/CurrentPage.h"
#include "view/NewScoreView.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ScoreWindow.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "view/Zoom.h"
#include "win/clipboard.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/gdi_test.h"
#include "win/input.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/msgbox.h"
#include "win/shell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace
{

// A copy: the sample itself may be open in a test running beside this one.
const std::string kSample = ::velmora::test::SampleCopy();

void Pump()
{
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
    {
        win::TranslateMessage(&msg);
        win::DispatchMessage(&msg);
    }
}

win::LRESULT Command(unsigned id, win::LPARAM lParam = 0)
{
    const win::LRESULT result = win::SendMessage(gFrameWindow, win::WM_COMMAND, id, lParam);
    Pump();
    return result;
}

// File New, its New Manuscript dialog answered with OK and the new score's
// key and time set-up with Escape.
void NewScoreCommand()
{
    dialog_script::RunWhenTheDialogOpens({[](win::HWND dialog) {
                                              win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
                                              win::test::KeyPress(win::VK_RETURN);
                                          },
                                          dialog_script::Press(win::VK_ESCAPE)});
    Command(57600);
}

std::string TextOf(win::HWND hwnd)
{
    char text[256] = "";
    win::GetWindowText(hwnd, text, sizeof text);
    return text;
}

std::vector<win::HWND> ChildrenOf(win::HWND parent)
{
    std::vector<win::HWND> children;
    for (win::HWND c = win::GetWindow(parent, win::GW_CHILD); c;
         c = win::GetWindow(c, win::GW_HWNDNEXT))
        children.push_back(c);
    return children;
}

// What the status bar's part shows.
std::string StatusPartText(int part)
{
    char text[512] = "";
    win::SendMessage(gStatusBarWindow, win::SB_GETTEXT, static_cast<win::WPARAM>(part),
                     reinterpret_cast<win::LPARAM>(text));
    return text;
}

// A window's rectangle in the frame's client coordinates.
win::RECT InFrame(win::HWND hwnd)
{
    win::RECT r;
    win::GetWindowRect(hwnd, &r);
    win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    win::ScreenToClient(gFrameWindow, &corners[0]);
    win::ScreenToClient(gFrameWindow, &corners[1]);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

bool HasVisibleStyle(win::HWND hwnd)
{
    return (win::GetWindowLongPtr(hwnd, win::GWL_STYLE) & win::WS_VISIBLE) != 0;
}

bool ButtonEnabled(win::HWND bar, int command)
{
    const win::LRESULT state =
        win::SendMessage(bar, win::TB_GETSTATE, static_cast<win::WPARAM>(command), 0);
    return state >= 0 && (state & win::TBSTATE_ENABLED) != 0;
}

int CountViews()
{
    int n = 0;
    for (ScoreView* v = gViewList; v; v = v->nextView)
        ++n;
    return n;
}

win::HWND FindLogo()
{
    return win::FindWindow(kLogoWindowClass, nullptr);
}

// White text pixels in rows [top, bottom) of a window's picture.
int WhitePixels(win::HWND hwnd, int top, int bottom)
{
    const win::test::Image image = win::test::ClientPixels(hwnd);
    int count = 0;
    for (int y = top; y < bottom && y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count += image.At(x, y) == 0x00FFFFFF;
    return count;
}

class FrameTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        win::test::UseFakeClock();
        ResetSplashState();
        gStartMaximized = 1;
        gExitStatus = 0;
        gToolbarSide = 0;
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        ASSERT_EQ(0, CreateFrameWindow());
        Pump();
    }
    void TearDown() override
    {
        win::test::ResetWindowing();
        Pump();
        win::test::RecordShellOpens(false);
        gToolbarSide = 0;
        EXPECT_EQ(CountViews(), 0) << "a score window left its view behind";
        SettingsTest::TearDown();
    }
};

TEST_F(FrameTest, TheHiddenFrameHasItsMenuClientAndReadout)
{
    ASSERT_NE(gFrameWindow, nullptr);
    EXPECT_FALSE(win::IsWindowVisible(gFrameWindow));
    EXPECT_EQ(TextOf(gFrameWindow), "Velmora");
    EXPECT_EQ(win::GetMenu(gFrameWindow), gFrameMenu);
    ASSERT_NE(gMdiClient, nullptr);
    EXPECT_EQ(win::GetParent(gMdiClient), gFrameWindow);
    ASSERT_NE(gReadoutWindow, nullptr);
    EXPECT_EQ(ChildrenOf(gReadoutWindow).size(), 2u);
    win::RECT r;
    win::GetWindowRect(gReadoutWindow, &r);
    EXPECT_EQ(r.right - r.left, 74);
    EXPECT_EQ(r.bottom - r.top,
              win::GetSystemMetrics(win::SM_CYMENU) + 2 * win::GetSystemMetrics(win::SM_CYBORDER));
    // The readout's text is cyan on black.
    win::HDC dc = win::GetDC(gReadoutText);
    EXPECT_NE(win::SendMessage(gReadoutWindow, win::WM_CTLCOLORSTATIC,
                               reinterpret_cast<win::WPARAM>(dc),
                               reinterpret_cast<win::LPARAM>(gReadoutText)),
              0);
    EXPECT_EQ(win::GetTextColor(dc), 0x00FFFF00u);
    // In the bold Arial as high as the menu bar's text.
    win::LOGFONTA font{};
    ASSERT_GT(win::GetObject(win::GetCurrentObject(dc, win::OBJ_FONT), sizeof font, &font), 0);
    const int menuHeight =
        win::GetSystemMetrics(win::SM_CYMENU) - 2 * win::GetSystemMetrics(win::SM_CYBORDER);
    EXPECT_STREQ(font.lfFaceName, "Arial");
    EXPECT_EQ(font.lfHeight, menuHeight - (menuHeight >> 3));
    EXPECT_EQ(font.lfWeight, 700);
    win::ReleaseDC(gReadoutText, dc);
}

TEST_F(FrameTest, OptionTogglesFlipTheirByte)
{
    struct Case
    {
        unsigned command;
        std::uint8_t* option;
    };
    const Case cases[] = {
        {40183, &gQuantizeMouse},        {40345, &gAutoScroll},
        {42278, &gToolFocus},            {42091, &gSymmetricSlurs},
        {42092, &gSymmetricHairpins},    {42293, &gBeamToRests},
        {42257, &gSymmetricSlurs},       {42258, &gSymmetricHairpins},
        {42291, &gBeamToRests},          {42260, &gShowOwners},
        {42259, &gHiliteFocus},          {42234, &gSnapGuidelines},
        {42237, &gToggleSecondaryBeams}, {40346, &gAutoRollNotes},
        {40213, &gPromoteShapedHeads},   {40199, &gTrimEmptyPagesOnSave},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        *c.option = 0;
        Command(c.command);
        EXPECT_EQ(*c.option, 1);
        // Any value but 0 counts as on.
        *c.option = 7;
        Command(c.command);
        EXPECT_EQ(*c.option, 0);
    }
}

TEST_F(FrameTest, SettingCommandsChangeTheirOptions)
{
    struct Case
    {
        unsigned command;
        int before;
        int after;
    };
    const Case stems[] = {{40437, 2, 0}, {40438, 0, 1}, {40439, 1, 2}};
    for (const Case& c : stems)
    {
        SCOPED_TRACE(c.command);
        gIsForceStemUD = static_cast<std::uint8_t>(c.before);
        Command(c.command);
        EXPECT_EQ(gIsForceStemUD, c.after);
    }
    const Case toolSizes[] = {{42095, 36, 24}, {42095, 24, 36}, {42095, 30, 36}};
    for (const Case& c : toolSizes)
    {
        SCOPED_TRACE(c.before);
        gToolSize = static_cast<std::int16_t>(c.before);
        Command(c.command);
        EXPECT_EQ(gToolSize, c.after);
    }
    gAutoSaveChanges = 0;
    Command(40422);
    EXPECT_EQ(gAutoSaveChanges, 1);
    EXPECT_EQ(TextOf(gFrameWindow), "Velmora (Auto Save)");
    Command(40422);
    EXPECT_EQ(gAutoSaveChanges, 0);
    EXPECT_EQ(TextOf(gFrameWindow), "Velmora");
    gStatusBar = 1;
    Command(59393);
    EXPECT_EQ(gStatusBar, 0);
    gUseToolTips = 0;
    Command(42008);
    EXPECT_EQ(gUseToolTips, 1);
}

TEST_F(FrameTest, FormattingPromptsSwitchBetweenRelativeAbsoluteAndNone)
{
    char relative[256], absolute[256];
    LoadUiString(719, relative, sizeof relative);
    LoadUiString(718, absolute, sizeof absolute);
    ASSERT_STRNE(relative, "");
    struct Step
    {
        unsigned command;
        int state;
        const char* status;
    };
    const std::string shownRelative = std::string(" ") + relative;
    const std::string shownAbsolute = std::string(" ") + absolute;
    const Step steps[] = {
        {40180, 1, shownRelative.c_str()}, {40181, 2, shownAbsolute.c_str()}, {40181, 0, "  "},
        {40180, 1, shownRelative.c_str()}, {40180, 0, "  "},
    };
    for (const Step& s : steps)
    {
        Command(s.command);
        EXPECT_EQ(gFormattingPromptState, s.state);
        EXPECT_EQ(StatusPartText(0), s.status);
        // A cleared prompt does not come back in place of an empty message.
        if (s.state == 0)
        {
            EXPECT_STREQ(gStatusPrompt, "");
        }
    }
}

// The screen sheet on the frame: Apply without a change leaves the rebar
// as it is; "Display button text" switched on rebuilds it with the words
// under the images.
TEST_F(FrameTest, ScreenSheetRebuildsTheRebarForButtonText)
{
    NewScoreCommand();
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    gSmallToolBars = 1;
    gToolBarText = 0;
    ASSERT_NE(RebuildRebar(gFrameWindow, 0, 0), nullptr);
    const win::HWND rebar = gRebar;
    const win::HWND fileBar = gFileToolbarWindow;
    ASSERT_NE(fileBar, nullptr);
    const int plainHeight = win::HIWORD(win::SendMessage(fileBar, win::TB_GETBUTTONSIZE, 0, 0));
    auto toolbarsPage = [](win::HWND sheet) { win::SendMessage(sheet, win::PSM_SETCURSEL, 1, 0); };
    auto click = [](int id) {
        return [id](win::HWND sheet) {
            const auto page =
                reinterpret_cast<win::HWND>(win::SendMessage(sheet, win::PSM_GETCURRENTPAGEHWND, 0, 0));
            const win::HWND control = win::GetDlgItem(page, id) ? win::GetDlgItem(page, id) : win::GetDlgItem(sheet, id);
            win::SendMessage(control, win::BM_CLICK, 0, 0);
        };
    };
    dialog_script::RunWhenTheDialogOpens({toolbarsPage, click(win::IDC_PS_APPLYNOW), click(win::IDOK)});
    EXPECT_EQ(ScreenToolbarPalettesSheet(view), 1);
    Pump();
    EXPECT_EQ(gRebar, rebar);
    EXPECT_EQ(gFileToolbarWindow, fileBar) << "nothing changed, nothing rebuilt";

    dialog_script::RunWhenTheDialogOpens({toolbarsPage, click(3058), click(win::IDOK)});
    EXPECT_EQ(ScreenToolbarPalettesSheet(view), 1);
    Pump();
    EXPECT_EQ(gToolBarText, 1);
    ASSERT_NE(gFileToolbarWindow, nullptr);
    EXPECT_NE(gFileToolbarWindow, fileBar) << "a rebuilt rebar has new bars";
    EXPECT_GT(win::HIWORD(win::SendMessage(gFileToolbarWindow, win::TB_GETBUTTONSIZE, 0, 0)), plainHeight);
    gToolBarText = 0;
    Command(42017);
}

TEST_F(FrameTest, NewAndOpenMakeScoreWindowsWithTheScoreMenus)
{
    NewScoreCommand();
    ASSERT_EQ(ChildrenOf(gMdiClient).size(), 1u);
    ASSERT_NE(ActiveView(), nullptr);
    EXPECT_EQ(win::GetMenu(gFrameWindow), gChildMenu);
    EXPECT_EQ(TextOf(ChildrenOf(gMdiClient)[0]), "untitled_NEW");

    // A posted path is a copy that the frame opens and frees.
    win::PostMessage(gFrameWindow, win::WM_COMMAND, 57601,
                     reinterpret_cast<win::LPARAM>(::strdup(kSample.c_str())));
    Pump();
    ASSERT_EQ(ChildrenOf(gMdiClient).size(), 2u);
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->document, nullptr);
    EXPECT_EQ(view->document->settings.staffCount, 3);
    EXPECT_EQ(view->document->settings.pageCount, 2);
    EXPECT_EQ(ViewFromWindow(view->window), view);
    EXPECT_EQ(gExitStatus, 0);

    Command(57652);
    EXPECT_EQ(gMdiArrangement, win::WM_MDITILE);
    EXPECT_EQ(gMdiArrangementParam, win::MDITILE_VERTICAL);

    Command(42017);
    EXPECT_TRUE(ChildrenOf(gMdiClient).empty());
    EXPECT_EQ(CountViews(), 0);
    EXPECT_EQ(win::GetMenu(gFrameWindow), gFrameMenu);
}

TEST_F(FrameTest, AFileHandedOverDuringAnImportOpensAfterIt)
{
    // While an import asks its options, its dialog runs the frame's
    // messages: a file handed over then waits, and is opened, in its turn,
    // once the frame has no import running.
    gImportDepth = 1;
    win::PostMessage(gFrameWindow, win::WM_COMMAND, 57601,
                     reinterpret_cast<win::LPARAM>(::strdup(kSample.c_str())));
    Pump();
    EXPECT_TRUE(ChildrenOf(gMdiClient).empty());
    gImportDepth = 0;
    const std::string other = root_ / "other.vl";
    std::filesystem::copy_file(kSample, other);
    win::PostMessage(gFrameWindow, win::WM_COMMAND, 57601, reinterpret_cast<win::LPARAM>(::strdup(other.c_str())));
    Pump();
    std::vector<std::string> titles;
    for (win::HWND child : ChildrenOf(gMdiClient))
        titles.push_back(TextOf(child));
    std::sort(titles.begin(), titles.end());
    std::vector<std::string> expected{kSample, other};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(gExitStatus, 0);
    Command(42017);
}

TEST_F(FrameTest, SaveAsIsAnsweredWithTheKeyboardLikeAnyDialog)
{
    win::PostMessage(gFrameWindow, win::WM_COMMAND, 57601,
                     reinterpret_cast<win::LPARAM>(::strdup(kSample.c_str())));
    Pump();
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    const std::string copy = root_ / "typed name.vl";

    // Escape closes the dialog: nothing is written, the name stays.
    dialog_script::RunWhenTheDialogOpens({dialog_script::Press(win::VK_ESCAPE)});
    Command(57604);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(std::string(view->document->title), kSample);

    // A typed name and Enter save the score there and rename the window.
    dialog_script::RunWhenTheDialogOpens(
        {dialog_script::TypeInto(edt1, copy.c_str()), dialog_script::Press(win::VK_RETURN)});
    Command(57604);
    ASSERT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(std::string(view->document->title), copy);
    std::ifstream saved(copy, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    std::ifstream original(kSample, std::ios::binary);
    std::string head(8, '\0');
    original.read(head.data(), 8);
    EXPECT_EQ(bytes.substr(0, 8), head) << "a score file, not something else";
    EXPECT_GT(bytes.size(), 1000u);
    Command(42017);
}

TEST_F(FrameTest, RecentFileCommandsOpenTheirEntry)
{
    WriteSettingString(kPickListSection, "PreviousFile1", (root_ / "gone.vl").c_str());
    WriteSettingString(kPickListSection, "PreviousFile2", kSample.c_str());
    struct Case
    {
        unsigned command;
        std::size_t windows;
    };
    // An empty slot and a missing file open nothing; neither is an error of
    // the run.
    const Case cases[] = {{40003, 0}, {40001, 0}, {40002, 1}, {40016, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        Command(c.command);
        EXPECT_EQ(ChildrenOf(gMdiClient).size(), c.windows);
    }
    EXPECT_EQ(gExitStatus, 0);
}

TEST_F(FrameTest, AFileThatCannotBeOpenedSetsTheExitStatus)
{
    const std::string missing = root_ / "missing.vl";
    win::PostMessage(gFrameWindow, win::WM_COMMAND, 57601,
                     reinterpret_cast<win::LPARAM>(::strdup(missing.c_str())));
    Pump();
    EXPECT_TRUE(ChildrenOf(gMdiClient).empty());
    EXPECT_EQ(gExitStatus, 1);
}

TEST_F(FrameTest, AnImportWithAProgressDialogFinishesBeforeAQueuedExit)
{
    // A start without a screen posts its file and then File Exit; the
    // two-page import pumps messages from its progress dialog and must
    // leave the exit to the main loop instead of losing its view to it.
    const std::string path =
        std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/niff/two-parts.nif";
    ClearMessageBoxTexts();
    win::PostMessage(gFrameWindow, win::WM_COMMAND, 57601,
                     reinterpret_cast<win::LPARAM>(::strdup(path.c_str())));
    win::PostMessage(gFrameWindow, win::WM_COMMAND, kFileExitCommand, 0);
    // The exit then asks about the imported score: Cancel keeps it open.
    SetMessageBoxAnswer(win::IDCANCEL);
    Pump();
    SetMessageBoxAnswer(0);
    EXPECT_EQ(gExitStatus, 0);
    const std::vector<std::string> boxes = RecentMessageBoxTexts();
    for (const std::string& box : boxes)
        EXPECT_EQ(box.find("memory"), std::string::npos) << box;
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("two-parts_NIFF"), std::string::npos) << boxes.back();
    EXPECT_EQ(gProgressDialog, nullptr);
    ASSERT_EQ(ChildrenOf(gMdiClient).size(), 1u);
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->document, nullptr);
    EXPECT_EQ(view->document->settings.staffCount, 2);
    EXPECT_EQ(view->document->measureCount, 4);

    SetMessageBoxAnswer(win::IDNO);
    Command(42017);
    SetMessageBoxAnswer(0);
    EXPECT_TRUE(ChildrenOf(gMdiClient).empty());
    EXPECT_EQ(CountViews(), 0);
}

TEST_F(FrameTest, AnImportThatRunsOutOfMemoryClosesItsNewWindow)
{
    const std::string path =
        std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/niff/two-parts.nif";
    const std::size_t budget = gNiffNodeBudget;
    // Room for the spanner table and a measure record or two, not the notes.
    gNiffNodeBudget = sizeof(NiffSpannerEntry) * kNiffSpannerEntries + 200;
    ClearMessageBoxTexts();
    win::PostMessage(gFrameWindow, win::WM_COMMAND, 57601,
                     reinterpret_cast<win::LPARAM>(::strdup(path.c_str())));
    win::PostMessage(gFrameWindow, win::WM_COMMAND, kFileExitCommand, 0);
    SetMessageBoxAnswer(win::IDCANCEL);
    Pump();
    SetMessageBoxAnswer(0);
    gNiffNodeBudget = budget;
    const std::vector<std::string> boxes = RecentMessageBoxTexts();
    EXPECT_NE(std::find(boxes.begin(), boxes.end(),
                        "Not enought memory to continue importing NIFF file."),
              boxes.end());
    EXPECT_EQ(gExitStatus, 1);
    EXPECT_TRUE(ChildrenOf(gMdiClient).empty());
    EXPECT_EQ(CountViews(), 0);
    EXPECT_EQ(gProgressDialog, nullptr);
    EXPECT_EQ(gNiffImporter, nullptr);
}

TEST_F(FrameTest, DroppedFilesOpenOnlyTheFirstOfAnAcceptedKind)
{
    win::ShowWindow(gFrameWindow, win::SW_SHOWMAXIMIZED);
    Pump();
    const std::string text = root_ / "notes.txt";
    std::ofstream(text) << "x";
    win::RECT r;
    win::GetWindowRect(gMdiClient, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    ASSERT_TRUE(win::test::DropFiles(x, y, {text, kSample}));
    Pump();
    EXPECT_TRUE(ChildrenOf(gMdiClient).empty());
    ASSERT_TRUE(win::test::DropFiles(x, y, {kSample, text}));
    Pump();
    EXPECT_EQ(ChildrenOf(gMdiClient).size(), 1u);
}

// A window of the MDI client that is no score window and stays.
win::LRESULT StubbornProc(win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l)
{
    return win::DefMDIChildProc(h, m, w, l);
}

TEST_F(FrameTest, TheCloseProtocolStopsAtAWindowThatStays)
{
    static bool registered = false;
    if (!registered)
    {
        win::WNDCLASSEX stubborn;
        stubborn.lpfnWndProc = StubbornProc;
        stubborn.lpszClassName = "StubbornChild";
        registered = win::RegisterClassEx(&stubborn) != 0;
    }
    win::ShowWindow(gFrameWindow, win::SW_SHOW);
    NewScoreCommand();
    win::MDICREATESTRUCT mdi;
    mdi.szClass = "StubbornChild";
    mdi.szTitle = "stays";
    mdi.style = win::WS_VISIBLE;
    mdi.x = mdi.y = mdi.cx = mdi.cy = win::CW_USEDEFAULT;
    auto stubborn = reinterpret_cast<win::HWND>(win::SendMessage(
        gMdiClient, win::WM_MDICREATE, 0, reinterpret_cast<win::LPARAM>(&mdi)));
    ASSERT_NE(stubborn, nullptr);
    ASSERT_EQ(CountViews(), 1);

    // The score window closes; the other one keeps the frame open.
    EXPECT_EQ(win::SendMessage(gFrameWindow, win::WM_QUERYENDSESSION, 0, 0), 0);
    EXPECT_EQ(CountViews(), 0);
    NewScoreCommand();
    Command(57665);
    ASSERT_TRUE(win::IsWindow(gFrameWindow));
    EXPECT_EQ(gFrameClosing, 0);
    EXPECT_EQ(CountViews(), 0);

    // Without score windows nothing is asked; the frame goes and saves.
    win::SendMessage(gMdiClient, win::WM_MDIDESTROY, reinterpret_cast<win::WPARAM>(stubborn), 0);
    EXPECT_EQ(win::SendMessage(gFrameWindow, win::WM_QUERYENDSESSION, 0, 0), 1);
    win::HWND frame = gFrameWindow;
    gExitStatus = 3;
    win::SendMessage(frame, win::WM_COMMAND, 57665, 0);
    win::MSG msg;
    bool quit = false;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
    {
        if (msg.message == win::WM_QUIT)
        {
            quit = true;
            EXPECT_EQ(msg.wParam, 3u);
            break;
        }
        win::DispatchMessage(&msg);
    }
    EXPECT_TRUE(quit);
    EXPECT_FALSE(win::IsWindow(frame));
    EXPECT_EQ(gFrameClosing, 1);
    EXPECT_EQ(gFrameWindow, nullptr);
    EXPECT_TRUE(std::filesystem::exists(root_ / "config/velmora/HKEY_CURRENT_USER.reg"));
}

TEST_F(FrameTest, ALanguageCommandForTheCurrentOrAMissingLanguageChangesNothing)
{
    const std::uint8_t count = gLanguageCount;
    const std::uint8_t current = gCurrentLanguage;
    win::HMENU menu = gFrameMenu;
    Command(41000 + current);
    Command(41007);
    EXPECT_EQ(gFrameMenu, menu);
    // Without a dictionary any other language leaves English, the last one,
    // with the menus loaded again.
    if (!gDictModule)
    {
        gLanguageCount = 2;
        gCurrentLanguage = 1;
        Command(41000);
        EXPECT_EQ(gCurrentLanguage, 1);
        EXPECT_NE(gFrameMenu, menu);
        EXPECT_EQ(win::GetMenu(gFrameWindow), gFrameMenu);
    }
    gLanguageCount = count;
    gCurrentLanguage = current;
}

TEST_F(FrameTest, TheSplashClosesAfterTwoSecondsAndShowsTheFrameMaximised)
{
    win::HWND splash = CreateSplashWindow(gFrameWindow);
    ASSERT_NE(splash, nullptr);
    Pump();
    EXPECT_EQ(SplashTimerState(), 1);
    win::test::AdvanceClock(1999);
    Pump();
    EXPECT_TRUE(win::IsWindow(splash));
    EXPECT_FALSE(win::IsWindowVisible(gFrameWindow));
    win::test::AdvanceClock(1);
    Pump();
    EXPECT_FALSE(win::IsWindow(splash));
    EXPECT_EQ(SplashTimerState(), 2);
    EXPECT_TRUE(win::IsWindowVisible(gFrameWindow));
    EXPECT_TRUE(win::IsZoomed(gFrameWindow));

    // The About window after it starts no timer and stays.
    Command(57664);
    win::HWND about = FindLogo();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(TextOf(about), "  About Velmora");
    win::UpdateWindow(about);
    win::test::AdvanceClock(10000);
    Pump();
    EXPECT_TRUE(win::IsWindow(about));
    EXPECT_EQ(SplashTimerState(), 2);
    win::SendMessage(about, win::WM_KEYDOWN, 'A', 0);
    EXPECT_FALSE(win::IsWindow(about));
}

TEST_F(FrameTest, TheFrameStartsAsItWasLeftAtTheLastExit)
{
    struct Case
    {
        int show;
        std::uint32_t stored;
        bool zoomedAfterSplash;
    };
    for (const Case& c : {Case{win::SW_SHOWMAXIMIZED, 1, true}, Case{win::SW_SHOWNORMAL, 0, false},
                          Case{win::SW_MINIMIZE, 0, false}, Case{win::SW_MAXIMIZE, 1, true}})
    {
        SCOPED_TRACE(c.show);
        win::ShowWindow(gFrameWindow, c.show);
        SaveAllSettings();
        EXPECT_EQ(ReadSettingDword("Options", "StartMaximized", 7), c.stored);
        // The next start shows the frame that way when the splash closes.
        win::ShowWindow(gFrameWindow, win::SW_HIDE);
        win::ShowWindow(gFrameWindow, win::SW_RESTORE);
        win::ShowWindow(gFrameWindow, win::SW_HIDE);
        LoadAllSettings();
        win::HWND splash = CreateSplashWindow(gFrameWindow);
        ASSERT_NE(splash, nullptr);
        win::SendMessage(splash, win::WM_KEYDOWN, 'A', 0);
        Pump();
        EXPECT_TRUE(win::IsWindowVisible(gFrameWindow));
        EXPECT_EQ(win::IsZoomed(gFrameWindow) != 0, c.zoomedAfterSplash);
    }
}

TEST_F(FrameTest, ClosingAboutLeavesTheFrameAsItWas)
{
    // A restored frame stays restored.
    win::ShowWindow(gFrameWindow, win::SW_SHOWNORMAL);
    Command(1121);
    win::HWND about = FindLogo();
    ASSERT_NE(about, nullptr);
    win::SendMessage(about, win::WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(win::IsWindow(about));
    EXPECT_TRUE(win::IsWindowVisible(gFrameWindow));
    EXPECT_FALSE(win::IsZoomed(gFrameWindow));
}

TEST_F(FrameTest, TheCreditLineIsShownInAboutAndNotInTheSplash)
{
    win::HWND splash = CreateSplashWindow(gFrameWindow);
    ASSERT_NE(splash, nullptr);
    Pump();
    EXPECT_GT(WhitePixels(splash, 60, 300), 200) << "the version and maker's lines";
    EXPECT_EQ(WhitePixels(splash, 300, 330), 0);
    // A click away from the link closes it.
    win::SendMessage(splash, win::WM_LBUTTONDOWN, 0, win::MAKELPARAM(400, 300));
    Pump();
    EXPECT_FALSE(win::IsWindow(splash));

    Command(57664);
    win::HWND about = FindLogo();
    ASSERT_NE(about, nullptr);
    win::UpdateWindow(about);
    Pump();
    EXPECT_GT(WhitePixels(about, 300, 330), 10);
    const win::RECT link = SplashLinkRect();
    EXPECT_EQ(link.left, 20);
    EXPECT_EQ(link.bottom, 110);
    EXPECT_GT(link.right, link.left);
    EXPECT_GT(link.bottom, link.top);
}

TEST(SplashVersionTest, TheVersionShowsThePartsThatAreNotZero)
{
    struct Case
    {
        std::uint16_t parts[4];
        const char* text;
    };
    const Case cases[] = {
        {{2, 1, 5, 0}, "Version 2.1.5"},
        {{2, 1, 0, 0}, "Version 2.1"},
        {{2, 1, 0, 4}, "Version 2.1.0.4"},
        {{0, 0, 0, 0}, "Version 0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatVersionText("Version", c.parts), c.text);
    SetVersionParts("3.12.7");
    EXPECT_EQ(FormatVersionText("V", gVersionParts), "V 3.12.7");
    SetVersionParts("1.2.3.4.5");
    EXPECT_EQ(FormatVersionText("V", gVersionParts), "V 1.2.3.4");
    SetVersionParts("99999.x");
    EXPECT_EQ(FormatVersionText("V", gVersionParts), "V 65535.0");
}

TEST_F(FrameTest, DocumentsAndAddressesGoToTheUsersProgramAsOneArgument)
{
    win::test::RecordShellOpens(true);
    const std::string odd = root_ / "a b;$(touch x)'\".pdf";
    std::ofstream(odd) << "%PDF";
    const std::string dashed = "-guide.pdf";
    struct Case
    {
        std::string name;
        std::vector<std::string> opened;
    };
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(root_.path());
    std::ofstream(dashed) << "%PDF";
    const Case cases[] = {
        {"https://example.org/a b?q=1&r=2", {"https://example.org/a b?q=1&r=2"}},
        {"http://example.org/", {"http://example.org/"}},
        {odd, {odd}},
        {dashed, {"./-guide.pdf"}},
        {root_ / "missing.pdf", {}},
        {"", {}},
        {std::string(5000, 'a'), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name.substr(0, 60));
        OpenDocumentOrUrl(c.name.c_str());
        EXPECT_EQ(win::test::TakeShellOpens(), c.opened);
    }
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(std::filesystem::exists(root_ / "x"));

    // Help, User Guide opens the guide beside the program when it is there.
    const std::string guide = ProgramFolder() + "/User Guide.pdf";
    ASSERT_FALSE(std::filesystem::exists(guide));
    Command(42280);
    EXPECT_TRUE(win::test::TakeShellOpens().empty());
    std::ofstream(guide) << "%PDF";
    Command(42280);
    std::filesystem::remove(guide);
    EXPECT_EQ(win::test::TakeShellOpens(), std::vector<std::string>{guide});
}

} // namespace

TEST_F(FrameTest, TheBarsAndTheStatusBarFrameTheScoreArea)
{
    ASSERT_NE(gRebar, nullptr);
    ASSERT_NE(gStatusBarWindow, nullptr);
    EXPECT_EQ(win::GetParent(gStatusBarWindow), gFrameWindow);
    EXPECT_EQ(win::GetParent(gFileToolbarWindow), gRebar);
    win::RECT client;
    win::GetClientRect(gFrameWindow, &client);
    const int cyBorder = win::GetSystemMetrics(win::SM_CYBORDER);
    const int barHeight = static_cast<int>(win::SendMessage(gRebar, win::RB_GETBARHEIGHT, 0, 0));
    ASSERT_GT(barHeight, 0);
    for (std::uint8_t shown : {1, 0})
    {
        SCOPED_TRACE(static_cast<int>(shown));
        gStatusBar = static_cast<std::uint8_t>(shown ? 0 : 1);
        Command(59393);
        ASSERT_EQ(gStatusBar, shown);
        const win::RECT bar = InFrame(gRebar);
        EXPECT_EQ(bar.top, 0);
        EXPECT_EQ(bar.right - bar.left, client.right);
        const win::RECT mdi = InFrame(gMdiClient);
        EXPECT_EQ(mdi.top, barHeight + 2 * cyBorder + 1);
        EXPECT_EQ(HasVisibleStyle(gStatusBarWindow), shown != 0);
        if (shown)
        {
            // The status bar sits right under the score area, across the frame.
            const win::RECT status = InFrame(gStatusBarWindow);
            EXPECT_EQ(status.top, mdi.bottom);
            EXPECT_EQ(status.bottom, client.bottom);
            EXPECT_EQ(status.right - status.left, client.right);
            EXPECT_EQ(win::SendMessage(gStatusBarWindow, win::SB_GETPARTS, 0, 0), 3);
        }
        else
            EXPECT_EQ(mdi.bottom, client.bottom);
    }
}

TEST_F(FrameTest, DraggingTheRebarBelowTheMiddleMovesItToTheBottom)
{
    gStatusBar = 1;
    win::RECT frame;
    win::GetWindowRect(gFrameWindow, &frame);
    const int barHeight = static_cast<int>(win::SendMessage(gRebar, win::RB_GETBARHEIGHT, 0, 0));
    win::NMREBAR notice;
    notice.hdr.hwndFrom = gRebar;
    notice.hdr.idFrom = kRebarId;
    notice.hdr.code = win::RBN_ENDDRAG;
    struct Case
    {
        int y;
        std::uint8_t side;
    };
    const int middle = (frame.top + frame.bottom) / 2;
    for (const Case& c : {Case{middle + 10, 2}, Case{middle - 10, 0}})
    {
        SCOPED_TRACE(c.y);
        win::SetCursorPos(frame.left + 20, c.y);
        win::SendMessage(gFrameWindow, win::WM_NOTIFY, kRebarId,
                         reinterpret_cast<win::LPARAM>(&notice));
        EXPECT_EQ(gToolbarSide, c.side);
        const win::RECT bar = InFrame(gRebar);
        const win::RECT mdi = InFrame(gMdiClient);
        const win::RECT status = InFrame(gStatusBarWindow);
        if (c.side == 2)
        {
            // Bar between the score area and the status bar.
            EXPECT_EQ(mdi.top, 0);
            EXPECT_EQ(bar.top, status.top - barHeight);
            EXPECT_EQ(mdi.bottom, bar.top);
        }
        else
        {
            EXPECT_EQ(bar.top, 0);
            EXPECT_GT(mdi.top, bar.bottom - 1);
            EXPECT_EQ(mdi.bottom, status.top);
        }
    }
}

TEST_F(FrameTest, ToolBarButtonsFollowTheCommandStateWhenAMenuOpens)
{
    struct Case
    {
        win::HWND* bar;
        int command;
        bool withoutView;
        bool withView;
    };
    // A new score: one view, nothing selected, nothing to undo.
    const Case cases[] = {
        {&gFileToolbarWindow, 57601, true, true},   {&gFileToolbarWindow, 57600, true, true},
        {&gFileToolbarWindow, 57607, false, true},  {&gEditToolbarWindow, 57643, false, false},
        {&gEditToolbarWindow, 57632, false, false}, {&gViewToolbarWindow, 40131, false, true},
        {&gViewToolbarWindow, 40350, false, true},  {&gWindowToolbar, 57648, false, true},
        {&gWindowToolbar, 57680, false, false},     {&gGoToToolbar, 42043, false, true},
        {&gVoiceToolbar, 42041, false, true},       {&gToolToolbar, 42027, false, true},
    };
    const win::HMENU file = win::GetSubMenu(gFrameMenu, 0);
    ASSERT_NE(file, nullptr);
    // The bars start with every button enabled; opening a menu corrects them.
    win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(file), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        ASSERT_NE(*c.bar, nullptr);
        EXPECT_EQ(ButtonEnabled(*c.bar, c.command), c.withoutView);
    }
    // A score window made by the frame updates the bars at once, and so
    // does closing them all.
    NewScoreCommand();
    ASSERT_NE(ActiveView(), nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(ButtonEnabled(*c.bar, c.command), c.withView);
    }
    Command(42017);
    ASSERT_EQ(ActiveView(), nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(ButtonEnabled(*c.bar, c.command), c.withoutView);
    }
}

// Save on the file tool bar follows the document's changes at once, with
// no menu opened in between.
TEST_F(FrameTest, SaveOnTheFileToolBarFollowsTheDocumentsChanges)
{
    NewScoreCommand();
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(gFileToolbarWindow, nullptr);
    ClearDocumentModified(view->document);
    EXPECT_FALSE(ButtonEnabled(gFileToolbarWindow, 57603));
    SetDocumentModified(view->document);
    EXPECT_TRUE(ButtonEnabled(gFileToolbarWindow, 57603));
    ClearDocumentModified(view->document);
    EXPECT_FALSE(ButtonEnabled(gFileToolbarWindow, 57603));
    SetDocumentChangeCount(view->document, 3);
    EXPECT_TRUE(ButtonEnabled(gFileToolbarWindow, 57603));
    ClearDocumentModified(view->document);
    Command(42017);
}

// The save question's answers in turn (Cancel when none is left); the
// questions asked are kept.
struct SaveQuestions
{
    std::vector<int> answers;
    std::vector<std::string> asked;
};

int AnswerSaveQuestion(const win::MessageBoxRequest& request, void* context)
{
    auto* questions = static_cast<SaveQuestions*>(context);
    questions->asked.emplace_back(request.text ? request.text : "");
    if (questions->answers.empty())
        return win::IDCANCEL;
    const int answer = questions->answers.front();
    questions->answers.erase(questions->answers.begin());
    return answer;
}

// An Undo after File Save makes the score changed again: Save lights up,
// closing asks, and the undone state can be saved. A Redo back to the saved
// state needs no save.
TEST_F(FrameTest, UndoAfterASaveCanBeSavedAndClosingAsks)
{
    const std::string score = root_ / "Undone.vl";
    std::filesystem::copy_file(kSample, score);
    win::PostMessage(gFrameWindow, win::WM_COMMAND, 57601,
                     reinterpret_cast<win::LPARAM>(::strdup(score.c_str())));
    Pump();
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    ScoreDocument* document = view->document;
    const int measures = document->measureCount;
    const auto saveShown = [&]
    {
        const bool button = ButtonEnabled(gFileToolbarWindow, 57603);
        EXPECT_EQ(button, GatherCommandInputs(view).unsaved) << "tool bar and menu agree";
        return button;
    };
    EXPECT_FALSE(saveShown());

    ScoreDocument::BeginUndoStep(document, view, 2, 0, 1);
    ASSERT_EQ(InsertMeasures(document, 2, 1), 1);
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, 0, 0, 0);
    ASSERT_NE(document->pool->undoChain, nullptr);
    EXPECT_TRUE(saveShown());
    Command(57603);
    EXPECT_FALSE(saveShown()) << "saved";

    Command(57643);
    EXPECT_EQ(document->measureCount, measures);
    EXPECT_TRUE(saveShown()) << "undone after the save";
    Command(57644);
    EXPECT_FALSE(saveShown()) << "redone back to the saved state";
    Command(57643);
    EXPECT_TRUE(saveShown()) << "undone again";

    // Closing asks; Cancel keeps the window, Yes saves the undone state.
    SaveQuestions questions{{win::IDCANCEL}, {}};
    win::SetMessageBoxHandler(AnswerSaveQuestion, &questions);
    const win::HWND window = view->window;
    EXPECT_EQ(CloseViewWindow(window), 0);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_NE(questions.asked[0].find("Undone.vl"), std::string::npos) << questions.asked[0];
    EXPECT_TRUE(win::IsWindow(window));
    questions.answers = {win::IDYES};
    EXPECT_EQ(CloseViewWindow(window), 1);
    Pump();
    win::SetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(questions.asked.size(), 2u);
    EXPECT_FALSE(win::IsWindow(window));

    ScoreView* reopened = OpenFileByName(score.c_str());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->document->measureCount, measures) << "the file holds the undone state";
    CloseViewWindow(reopened->window);
    Pump();
}

// Undo and Redo on the edit tool bar follow an edit, its undoing and its
// redoing at once, with no menu opened in between.
TEST_F(FrameTest, UndoAndRedoOnTheEditToolBarFollowTheHistory)
{
    NewScoreCommand();
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(gEditToolbarWindow, nullptr);
    ScoreDocument* document = view->document;
    ScoreDocument::ClearUndoHistory(document);
    EXPECT_FALSE(ButtonEnabled(gEditToolbarWindow, 57643));
    EXPECT_FALSE(ButtonEnabled(gEditToolbarWindow, 57644));
    ScoreDocument::BeginUndoStep(document, view, 1, 0, 6);
    view->ownSystem.staffOffsets[1] += 64;
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, 0, 0, 0);
    ASSERT_NE(document->pool->undoChain, nullptr);
    EXPECT_TRUE(ButtonEnabled(gEditToolbarWindow, 57643));
    EXPECT_FALSE(ButtonEnabled(gEditToolbarWindow, 57644));
    // The buttons' tips name the step.
    char tip[80];
    ToolTipText(view, 57643, tip);
    EXPECT_STREQ(tip, "Undo - Modify Item");
    ToolTipText(view, 57644, tip);
    EXPECT_STREQ(tip, "Redo");
    Command(57643);
    EXPECT_FALSE(ButtonEnabled(gEditToolbarWindow, 57643));
    EXPECT_TRUE(ButtonEnabled(gEditToolbarWindow, 57644));
    ToolTipText(view, 57644, tip);
    EXPECT_STREQ(tip, "Redo - Modify Item");
    Command(57644);
    EXPECT_TRUE(ButtonEnabled(gEditToolbarWindow, 57643));
    EXPECT_FALSE(ButtonEnabled(gEditToolbarWindow, 57644));
    ClearDocumentModified(document);
    Command(42017);
}

// The flags read the view's focus, its lyric switch and the system
// clipboard; the Edit menu's Paste Special follows the clipboard.
TEST_F(FrameTest, TheViewsFocusAndTheClipboardReachTheCommandFlags)
{
    NewScoreCommand();
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    ScoreView::BuildPageGrips(view, 0);
    ASSERT_NE(view->focusGrip, nullptr);
    ASSERT_EQ(view->focusGrip->object, &view->ownMarquee) << "the marquee holds the focus";
    StaffMeasure* cell = StaffMeasureAt(view->document, view->focusGrip->locator.staffIndex,
                                        view->focusGrip->locator.measureIndex);
    ASSERT_NE(cell, nullptr);
    const std::uint16_t clefKey = cell->clefKey;
    const std::uint8_t engraving = view->document->settings.engravingFlags;
    view->document->settings.engravingFlags = static_cast<std::uint8_t>(engraving & ~0x80u);
    auto flags = [&] {
        ComputeCommandFlags(view);
        std::string on;
        for (int i : {0, 1, 2, 14, 20})
            on += gCommandFlags[i] ? '1' : '0';
        return on;
    };
    struct Case
    {
        const char* name;
        std::function<void()> set;
        const char* flags; // 0, 1, 2, 14, 20
    } cases[] = {
        {"nothing focused", [&] { view->dragging = 0; }, "00000"},
        {"the marquee focused", [&] { view->dragging = 1; }, "11100"},
        {"on a measure of clef code 11",
         [&] { cell->clefKey = static_cast<std::uint16_t>((clefKey & ~0x0Fu) | 11u); }, "11000"},
        {"lyrics formatted",
         [&] {
             cell->clefKey = clefKey;
             view->dragging = 0;
             view->document->settings.engravingFlags = static_cast<std::uint8_t>(engraving | 0x80);
             view->lyricConnectors = 1;
         },
         "00010"},
        {"lyric switch off", [&] { view->lyricConnectors = 0; }, "00000"},
        {"text on the clipboard, caret shown",
         [&] {
             view->caretShown = 1;
             ASSERT_TRUE(win::OpenClipboard(gFrameWindow));
             win::EmptyClipboard();
             win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, 3);
             std::memcpy(win::GlobalLock(block), "ab", 3);
             win::GlobalUnlock(block);
             win::SetClipboardData(win::CF_TEXT, block);
             win::CloseClipboard();
         },
         "00001"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.set();
        EXPECT_EQ(flags(), c.flags);
    }
    const win::HMENU edit = win::GetSubMenu(gChildMenu, 1);
    ASSERT_EQ(win::GetMenuItemID(edit, 0), 57643u);
    constexpr int kPasteSpecial = 12;
    const win::HMENU special = win::GetSubMenu(edit, kPasteSpecial);
    ASSERT_NE(special, nullptr);
    ASSERT_EQ(win::GetMenuItemID(special, 0), 40117u);
    auto grayed = [](win::HMENU menu, win::UINT item, win::UINT by) {
        return (win::GetMenuState(menu, item, by) & win::MF_GRAYED) != 0;
    };
    win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(edit), 1);
    EXPECT_FALSE(grayed(edit, kPasteSpecial, win::MF_BYPOSITION)) << "text can be pasted specially";
    EXPECT_FALSE(grayed(special, 40119, win::MF_BYCOMMAND));
    EXPECT_TRUE(grayed(special, 40120, win::MF_BYCOMMAND)) << "no picture";
    ASSERT_TRUE(win::OpenClipboard(gFrameWindow));
    win::EmptyClipboard();
    win::CloseClipboard();
    win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(edit), 1);
    EXPECT_TRUE(grayed(edit, kPasteSpecial, win::MF_BYPOSITION)) << "nothing to paste";
    EXPECT_TRUE(grayed(special, 40119, win::MF_BYCOMMAND));

    // Copy to End follows Paste Special and needs the marquee's focus.
    EXPECT_EQ(win::GetMenuItemID(edit, kPasteSpecial + 1), 42051u);
    char text[64] = {};
    win::GetMenuString(edit, 42051, text, sizeof text, win::MF_BYCOMMAND);
    EXPECT_STREQ(text, "Copy to &End");
    EXPECT_TRUE(grayed(edit, 42051, win::MF_BYCOMMAND)) << "nothing focused";
    view->dragging = 1;
    win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(edit), 1);
    EXPECT_FALSE(grayed(edit, 42051, win::MF_BYCOMMAND)) << "the marquee focused";
    view->dragging = 0;

    view->caretShown = 0;
    view->lyricConnectors = 1;
    view->document->settings.engravingFlags = engraving;
    Command(42017);
}

// Resetting the transport releases Pause, Play and Record (checked and
// pressed) and leaves Stop alone; the command state follows.
TEST_F(FrameTest, ResettingTheTransportReleasesItsToggleButtons)
{
    ASSERT_NE(gTransportToolbar, nullptr);
    constexpr win::LRESULT both = win::TBSTATE_CHECKED | win::TBSTATE_PRESSED;
    auto state = [](int command) {
        return win::SendMessage(gTransportToolbar, win::TB_GETSTATE, static_cast<win::WPARAM>(command), 0);
    };
    for (int command : {42035, 42036, 42037, 42038})
        win::SendMessage(gTransportToolbar, win::TB_SETSTATE, static_cast<win::WPARAM>(command),
                         win::MAKELPARAM(static_cast<int>(state(command) | both), 0));
    ASSERT_TRUE(IsPausePressed());
    ResetTransportButtons(nullptr);
    for (int command : {42035, 42036, 42038})
    {
        SCOPED_TRACE(command);
        EXPECT_EQ(state(command) & both, 0);
    }
    EXPECT_EQ(state(42037) & both, both);
    EXPECT_FALSE(IsPausePressed());
    win::SendMessage(gTransportToolbar, win::TB_SETSTATE, 42037,
                     win::MAKELPARAM(static_cast<int>(state(42037) & ~both), 0));
}

TEST_F(FrameTest, TheFileMenuGetsTheRecentFilesUnlessItIsTheSystemMenu)
{
    gPickListEntries = 4;
    WriteSettingString(kPickListSection, "PreviousFile1", kSample.c_str());
    const win::HMENU file = win::GetSubMenu(gFrameMenu, 0);
    ASSERT_NE(file, nullptr);
    const int before = win::GetMenuItemCount(file);
    win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(file),
                     win::MAKELPARAM(0, 1));
    EXPECT_EQ(win::GetMenuItemCount(file), before);
    win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(file), 0);
    ASSERT_EQ(win::GetMenuItemCount(file), before + 1);
    char text[128] = "";
    win::GetMenuString(file, 40001, text, sizeof text, win::MF_BYCOMMAND);
    EXPECT_EQ(std::string(text).rfind("1. ", 0), 0u) << text;
    EXPECT_NE(std::string(text).find("Prelude.vl"), std::string::npos) << text;
}

TEST_F(FrameTest, ToolTipsAreAskedThroughTheToolBarsNotice)
{
    struct Case
    {
        win::HWND* bar;
        win::HWND* tips;
        int command;
        std::uint8_t showHidden;
        int string;
    };
    const Case cases[] = {
        {&gFileToolbarWindow, &gFileTooltip, 57601, 0, 1555},
        {&gTransportToolbar, &gTransportTooltip, 42035, 0, 1645},
        {&gViewToolbarWindow, &gViewTooltip, 40405, 0, 1631},
        {&gViewToolbarWindow, &gViewTooltip, 40405, 1, 1490},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        ASSERT_NE(*c.bar, nullptr);
        ASSERT_NE(*c.tips, nullptr);
        gShowHidden = c.showHidden;
        char expected[80] = "";
        ASSERT_GT(LoadUiString(c.string, expected, sizeof expected), 0);
        // The tip asks its tool bar, which passes the notice up to the frame.
        win::NMTTDISPINFO info{};
        info.hdr.hwndFrom = *c.tips;
        info.hdr.idFrom = static_cast<win::UINT_PTR>(c.command);
        info.hdr.code = win::TTN_NEEDTEXT;
        info.lpszText = info.szText;
        win::SendMessage(*c.bar, win::WM_NOTIFY, static_cast<win::WPARAM>(c.command),
                         reinterpret_cast<win::LPARAM>(&info));
        EXPECT_STREQ(info.lpszText, expected);
    }
    gShowHidden = 0;
}

TEST_F(FrameTest, ARightClickOnTheToolsBarFloatsTheMainToolsAndBack)
{
    ASSERT_NE(gToolToolbar, nullptr);
    win::NMHDR click{};
    click.hwndFrom = gToolToolbar;
    click.idFrom = 1006;
    click.code = 0u - 5u;
    const std::uint8_t before = gMainToolsFloating;
    for (int round = 1; round <= 2; ++round)
    {
        win::SendMessage(gFrameWindow, win::WM_NOTIFY, 1006, reinterpret_cast<win::LPARAM>(&click));
        Pump();
        EXPECT_EQ(gMainToolsFloating, round == 1 ? (before ? 0 : 1) : before);
    }
}

TEST_F(FrameTest, TheEditMenuNamesTheStepsUndoAndRedoWouldTake)
{
    NewScoreCommand();
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    DocumentPool* pool = view->document->pool;
    ASSERT_NE(pool, nullptr);
    const win::HMENU edit = win::GetSubMenu(gChildMenu, 1);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(win::GetMenuItemID(edit, 0), 57643u);
    auto caption = [&](win::UINT command) {
        char text[128] = "";
        win::GetMenuString(edit, command, text, sizeof text, win::MF_BYCOMMAND);
        return std::string(text);
    };
    char undo[64] = "", redo[64] = "";
    LoadUiString(1697, undo, sizeof undo);
    LoadUiString(1607, redo, sizeof redo);
    win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(edit), 1);
    EXPECT_EQ(caption(57643), std::string(undo) + "\tCtrl-Z");
    EXPECT_EQ(caption(57644), std::string(redo) + "\tCtrl-Y");
    // Different steps on either side: each item names its own.
    UndoRecord undoStep{}, redoStep{};
    undoStep.code1 = 7;  // Note
    undoStep.code3 = 12; // Delete
    redoStep.code1 = 5;  // Measure
    redoStep.code3 = 5;  // Change
    UndoRecord* const savedUndo = pool->undoChain;
    UndoRecord* const savedRedo = pool->redoChain;
    pool->undoChain = &undoStep;
    pool->redoChain = &redoStep;
    win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(edit), 1);
    pool->undoChain = savedUndo;
    pool->redoChain = savedRedo;
    EXPECT_EQ(caption(57643), std::string(undo) + " - Delete Note\tCtrl-Z");
    EXPECT_EQ(caption(57644), std::string(redo) + " - Change Measure\tCtrl-Y");
    Command(42017);
}

TEST_F(FrameTest, HelpCommandsOpenThePagesInTheUsersBrowser)
{
    win::test::RecordShellOpens(true);
    const std::string savedFolder = gHelpFolder;
    gHelpFolder = root_ / "help";
    std::filesystem::create_directories(gHelpFolder);
    std::ofstream(gHelpFolder + "/index.html") << "<h1 id=\"idh_contents\">Contents</h1>";
    Command(57666);
    Command(57667);
    Command(57668); // the pages need no help on help: nothing opens
    gHelpFolder = savedFolder;
    const std::string folder = root_ / "help";
    EXPECT_EQ(win::test::TakeShellOpens(),
              (std::vector<std::string>{"file://" + folder + "/index.html", "file://" + folder + "/search.html"}));
}

TEST_F(FrameTest, OptionsAndLanguageMenusShowTheirStateWhenOpened)
{
    auto findPopup = [](win::HMENU bar, win::UINT first) -> win::HMENU {
        for (int i = 0; i < win::GetMenuItemCount(bar); ++i)
            if (win::HMENU sub = win::GetSubMenu(bar, i); sub && win::GetMenuItemID(sub, 0) == first)
                return sub;
        return nullptr;
    };
    const win::HMENU options = findPopup(gChildMenu, 40199);
    ASSERT_NE(options, nullptr);
    struct Case
    {
        win::UINT command;
        std::uint8_t* option;
    };
    const Case cases[] = {
        {40199, &gTrimEmptyPagesOnSave}, {40183, &gQuantizeMouse},   {40440, &gUseBoxCursor},
        {42278, &gToolFocus},            {42257, &gSymmetricSlurs},  {42258, &gSymmetricHairpins},
        {42291, &gBeamToRests},          {42260, &gShowOwners},      {42259, &gHiliteFocus},
    };
    for (const std::uint8_t on : {1, 0})
    {
        for (const Case& c : cases)
            *c.option = on;
        win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP,
                         reinterpret_cast<win::WPARAM>(options), 4);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.command);
            const win::UINT state = win::GetMenuState(options, c.command, win::MF_BYCOMMAND);
            EXPECT_EQ((state & win::MF_CHECKED) != 0, on != 0);
        }
    }
    // Without a score in page view the per-document options are grayed.
    EXPECT_NE(win::GetMenuState(options, 42252, win::MF_BYCOMMAND) & win::MF_GRAYED, 0u);

    // The Language menu lists every language and checks the current one (a
    // single-language run has none, so one is made here).
    const win::HMENU languages = win::CreatePopupMenu();
    win::AppendMenu(languages, win::MF_STRING, 41000, "English");
    const std::uint8_t savedCount = gLanguageCount, savedCurrent = gCurrentLanguage;
    char savedNames[3][kLanguageTextSize];
    std::memcpy(savedNames, gLanguageNames, sizeof savedNames);
    const char* const names[3] = {"Deutsch", "Français", "English"};
    for (int i = 0; i < 3; ++i)
        std::snprintf(gLanguageNames[i], kLanguageTextSize, "%s", names[i]);
    gLanguageCount = 3;
    gCurrentLanguage = 1;
    win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(languages),
                     9);
    ASSERT_EQ(win::GetMenuItemCount(languages), 3);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        char text[64] = "";
        win::GetMenuString(languages, static_cast<win::UINT>(41000 + i), text, sizeof text,
                           win::MF_BYCOMMAND);
        EXPECT_STREQ(text, names[i]);
        const win::UINT state =
            win::GetMenuState(languages, static_cast<win::UINT>(41000 + i), win::MF_BYCOMMAND);
        EXPECT_EQ((state & win::MF_CHECKED) != 0, i == 1);
    }
    std::memcpy(gLanguageNames, savedNames, sizeof savedNames);
    gLanguageCount = savedCount;
    gCurrentLanguage = savedCurrent;
    win::DestroyMenu(languages);
}

TEST_F(FrameTest, ScoreMenusFollowTheScoreAndGrayWhileAFileOpens)
{
    NewScoreCommand();
    ASSERT_NE(ActiveView(), nullptr);
    ASSERT_EQ(win::GetMenu(gFrameWindow), gChildMenu);
    const win::HMENU file = win::GetSubMenu(gChildMenu, 0);
    const win::HMENU edit = win::GetSubMenu(gChildMenu, 1);
    ASSERT_EQ(win::GetMenuItemID(file, 0), 57600u);
    ASSERT_EQ(win::GetMenuItemID(edit, 0), 57643u);
    auto enabled = [](win::HMENU menu, win::UINT command) {
        return (win::GetMenuState(menu, command, win::MF_BYCOMMAND) & win::MF_GRAYED) == 0;
    };
    auto checked = [](win::HMENU menu, win::UINT command) {
        return (win::GetMenuState(menu, command, win::MF_BYCOMMAND) & win::MF_CHECKED) != 0;
    };
    gAutoSaveChanges = 1;
    gFormattingPromptState = 2;
    win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(file), 0);
    win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(edit), 1);
    struct Case
    {
        win::HMENU menu;
        win::UINT command;
        bool on;
    };
    // A fresh score: nothing changed, nothing selected, one view.
    const Case enabledCases[] = {
        {file, 57601, true},  {file, 57602, true},  {file, 57604, true}, {file, 57607, true},
        {file, 57603, false}, {file, 40343, false}, {edit, 42051, false}, {edit, 40133, false},
    };
    for (const Case& c : enabledCases)
    {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(enabled(c.menu, c.command), c.on);
    }
    // New text and graphics belong to the staff measure in a new view.
    const Case checkedCases[] = {
        {edit, 40422, true}, {edit, 40180, false}, {edit, 40181, true}, {edit, 40138, false},
        {edit, 40139, true},
    };
    for (const Case& c : checkedCases)
    {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(checked(c.menu, c.command), c.on);
    }
    char autoSaveCaption[256];
    LoadUiString(1579, autoSaveCaption, sizeof autoSaveCaption);
    EXPECT_EQ(TextOf(gFrameWindow), autoSaveCaption);

    // While a file is being opened every item is grayed.
    gOpeningDocument = 1;
    win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(file), 0);
    gOpeningDocument = 0;
    for (int i = 0; i < win::GetMenuItemCount(file); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NE(win::GetMenuState(file, static_cast<win::UINT>(i), win::MF_BYPOSITION) &
                      win::MF_GRAYED,
                  0u);
    }
    gAutoSaveChanges = 0;
    gFormattingPromptState = 0;
    Command(42017);
}

TEST_F(FrameTest, TheNotesMenuShowsTheScoresSpacingAndEngravingChoices)
{
    NewScoreCommand();
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    win::HMENU notes = nullptr;
    for (int i = 0; i < win::GetMenuItemCount(gChildMenu) && !notes; ++i)
        if (win::HMENU sub = win::GetSubMenu(gChildMenu, i); sub && win::GetMenuItemID(sub, 0) == 40158)
            notes = sub;
    ASSERT_NE(notes, nullptr);
    auto state = [&](win::UINT command) {
        return win::GetMenuState(notes, command, win::MF_BYCOMMAND);
    };
    struct Case
    {
        std::uint8_t engraving;
        std::uint16_t layout;
        std::uint8_t promote;
        bool autoExtend;     // 40425: engraving bit 1
        bool engraver;       // 40436 on, 40435 off: layout bit 0
        bool spaceAccidentals; // 40457: layout bit 1
    };
    const Case cases[] = {
        {0x00, 0x0000, 0, false, false, false},
        {0x02, 0x0001, 1, true, true, false},
        {0xFD, 0x0002, 0, false, false, true},
    };
    DocumentSettings& settings = view->document->settings;
    const DocumentSettings saved = settings;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.engraving));
        settings.engravingFlags = c.engraving;
        settings.layoutFlags = c.layout;
        gPromoteShapedHeads = c.promote;
        win::SendMessage(gFrameWindow, win::WM_INITMENUPOPUP, reinterpret_cast<win::WPARAM>(notes), 5);
        EXPECT_EQ((state(40425) & win::MF_CHECKED) != 0, c.autoExtend);
        EXPECT_EQ((state(40436) & win::MF_CHECKED) != 0, c.engraver);
        EXPECT_EQ((state(40435) & win::MF_CHECKED) != 0, !c.engraver);
        EXPECT_EQ((state(40457) & win::MF_CHECKED) != 0, c.spaceAccidentals);
        EXPECT_EQ((state(40213) & win::MF_CHECKED) != 0, c.promote != 0);
        // Nothing is selected: the selection's commands are grayed.
        EXPECT_NE(state(40158) & win::MF_GRAYED, 0u);
    }
    settings = saved;
    gPromoteShapedHeads = 0;
    Command(42017);
}

namespace
{
// The page bar on the maximised frame, and a new score's view; null when
// either could not be made.
ScoreView* NewScoreWithPageBar()
{
    CreatePageIconFonts(1024);
    if (CreatePageBar() != 1)
    {
        ADD_FAILURE() << "no page bar";
        return nullptr;
    }
    win::ShowWindow(gFrameWindow, win::SW_SHOWMAXIMIZED);
    Pump();
    NewScoreCommand();
    return ActiveView();
}

void CloseScoreAndPageBar(ScoreView* view)
{
    win::SendMessage(view->window, win::WM_CLOSE, 0, 0);
    Pump();
    DestroyPageBar();
    DeletePageIconFonts();
}
} // namespace

TEST_F(FrameTest, ThePageBarSitsOnTheToolsBarAndPassesIconClicksOn)
{
    ASSERT_NE(gToolToolbar, nullptr);
    ScoreView* view = NewScoreWithPageBar();
    ASSERT_NE(view, nullptr);
    ScoreView::GoToPageIndex(view, 0);
    Pump();
    const int pages = view->document->settings.pageCount;
    int shown = 0;
    for (const ToolRecord& r : gPageBar.icons)
        if (r.button && HasVisibleStyle(r.button))
        {
            ++shown;
            EXPECT_EQ(win::GetParent(r.button), gToolToolbar);
        }
    const int masters = view->document->settings.facingPages ? 2 : 1;
    EXPECT_EQ(shown, std::min<int>(gPageBar.fit, pages + masters));
    // The icons come after the bar's own buttons.
    const int buttons = static_cast<int>(win::SendMessage(gToolToolbar, win::TB_BUTTONCOUNT, 0, 0));
    win::RECT last{};
    win::SendMessage(gToolToolbar, win::TB_GETITEMRECT, static_cast<win::WPARAM>(buttons - 1),
                     reinterpret_cast<win::LPARAM>(&last));
    win::RECT icon{};
    win::GetWindowRect(gPageBar.icons[0].button, &icon);
    win::POINT corner{icon.left, icon.top};
    win::ScreenToClient(gToolToolbar, &corner);
    EXPECT_GT(corner.x, last.right);
    // The bar as it shows, its icon windows laid over it.
    win::test::Image bar = win::test::ClientPixels(gToolToolbar);
    for (win::HWND child : ChildrenOf(gToolToolbar))
    {
        if (!HasVisibleStyle(child))
            continue;
        win::RECT r{};
        win::GetWindowRect(child, &r);
        win::POINT at{r.left, r.top};
        win::ScreenToClient(gToolToolbar, &at);
        const win::test::Image part = win::test::ClientPixels(child);
        for (int y = 0; y < part.height && at.y + y < bar.height; ++y)
            for (int x = 0; x < part.width && at.x + x < bar.width; ++x)
                if (at.x + x >= 0 && at.y + y >= 0)
                    bar.pixels[static_cast<std::size_t>(at.y + y) * bar.width + at.x + x] =
                        part.At(x, y);
    }
    win::test::WritePng(bar, ::testing::TempDir() + "tools_bar.png");
    // The selected icon (the first music page) is filled with the icon colour.
    const int selected = gPageBar.palette.selected;
    EXPECT_EQ(selected, masters);
    const win::test::Image page = win::test::ClientPixels(gPageBar.icons[selected].button);
    ASSERT_EQ(page.width, kPageIconWidth);
    EXPECT_EQ(page.At(8, 4), gPageIconColor & 0xFFFFFF);
    // The master page's icon is dark.
    EXPECT_NE(win::test::ClientPixels(gPageBar.icons[0].button).At(8, 4), 0x00FFFFFFu);
    // A click on the R icon reaches the bar through the tool bar and the
    // frame: the icon becomes selected.
    win::SendMessage(gPageBar.icons[masters - 1].button, win::BM_CLICK, 0, 0);
    EXPECT_EQ(gPageBar.palette.selected, masters - 1);
    Pump();
    CloseScoreAndPageBar(view);
}

TEST_F(FrameTest, TheReadoutShowsTheStaffAndTheDisplayedMeasureNumber)
{
    NewScoreCommand();
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(gReadoutText, nullptr);
    ShowMeasureBeat(2, 3);
    EXPECT_EQ(TextOf(gReadoutText), "  2 . 3  ");
    MasterColumnOf(view->document, 3)->displayedNumber = 120;
    ShowMeasureBeat(2, 3, view->document);
    EXPECT_EQ(TextOf(gReadoutText), "  2.120  ");
    // An index past the measures reads as measure 0's number.
    ShowMeasureBeat(1, 1 << 20);
    EXPECT_EQ(TextOf(gReadoutText), "  1 . 0  ");
    // As the readout shows on the screen, painted or drawn at once: cyan
    // text on black inside the grey frame (the frame once hid it whole).
    for (const bool painted : {false, true})
    {
        SCOPED_TRACE(painted ? "after a paint" : "drawn at once");
        if (painted)
        {
            win::InvalidateRect(gReadoutText, nullptr, win::TRUE);
            win::UpdateWindow(gReadoutText);
        }
        const win::test::Image shown = win::test::ComposedWindow(gReadoutWindow);
        ASSERT_GT(shown.width, 0);
        const auto count = [&](win::COLORREF colour) {
            return std::count(shown.pixels.begin(), shown.pixels.end(), colour);
        };
        EXPECT_GT(count(0x00FFFF00u), 10) << "no cyan text";
        EXPECT_GT(count(0u), shown.width * shown.height / 4) << "no black behind the text";
    }
    win::SendMessage(view->window, win::WM_CLOSE, 0, 0);
    Pump();
}

namespace
{
// A 40 x 20 picture whose left half is red, kept as a copy leaves it.
void KeepRedPicture()
{
    win::HDC recording = win::CreateEnhMetaFile(nullptr, nullptr, nullptr, "Velmora");
    ASSERT_NE(recording, nullptr);
    const win::RECT whole{0, 0, 40, 20};
    win::FillRect(recording, &whole, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    win::HBRUSH red = win::CreateSolidBrush(0x000000FF);
    const win::RECT left{0, 0, 20, 20};
    win::FillRect(recording, &left, red);
    win::DeleteObject(red);
    gPictureClipEmf = win::CloseEnhMetaFile(recording);
    ASSERT_NE(gPictureClipEmf, nullptr);
    gPictureClipSize = {40, 20};
}

// The clipboard as a copy as picture leaves it: the metafile, and the
// bitmap promised by the frame.
void PromiseBitmap()
{
    ASSERT_TRUE(win::OpenClipboard(gFrameWindow));
    ASSERT_TRUE(win::EmptyClipboard());
    std::vector<win::BYTE> bits(1 << 16);
    win::HENHMETAFILE picture = nullptr;
    if (gPictureClipEmf)
    {
        const win::UINT size = win::GetEnhMetaFileBits(gPictureClipEmf, static_cast<win::UINT>(bits.size()),
                                                       bits.data());
        picture = win::SetEnhMetaFileBits(size, bits.data());
    }
    else
    {
        win::HDC recording = win::CreateEnhMetaFile(nullptr, nullptr, nullptr, "Velmora");
        picture = win::CloseEnhMetaFile(recording);
    }
    ASSERT_NE(picture, nullptr);
    win::SetClipboardData(win::CF_ENHMETAFILE, reinterpret_cast<win::HGLOBAL>(picture));
    win::SetClipboardData(win::CF_BITMAP, nullptr);
    win::CloseClipboard();
}

void ClearClipboard()
{
    if (win::OpenClipboard(nullptr))
    {
        win::EmptyClipboard();
        win::CloseClipboard();
    }
    FreePictureClip();
}

void ExpectRedPicture(win::HBITMAP bitmap)
{
    ASSERT_NE(bitmap, nullptr);
    const win::test::Image image = win::test::BitmapPixels(bitmap);
    ASSERT_EQ(image.width, 40);
    ASSERT_EQ(image.height, 20);
    EXPECT_EQ(image.At(5, 10), 0x000000FFu);
    EXPECT_EQ(image.At(30, 10), 0x00FFFFFFu);
}
} // namespace

TEST_F(FrameTest, APastingProgramGetsTheBitmapRenderedFromTheKeptPicture)
{
    KeepRedPicture();
    PromiseBitmap();
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    ExpectRedPicture(static_cast<win::HBITMAP>(win::GetClipboardData(win::CF_BITMAP)));
    win::CloseClipboard();

    // Without a kept picture nothing is rendered and the promise stays empty.
    FreePictureClip();
    PromiseBitmap();
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    EXPECT_EQ(win::GetClipboardData(win::CF_BITMAP), nullptr);
    EXPECT_NE(win::GetClipboardData(win::CF_ENHMETAFILE), nullptr);
    win::CloseClipboard();
    ClearClipboard();
}

TEST_F(FrameTest, TheCopiedPictureOutlivesTheFrameWithItsBitmap)
{
    struct Case
    {
        const char* name;
        bool kept;
    };
    for (const Case& c : {Case{"kept", true}, Case{"nothing kept", false}})
    {
        SCOPED_TRACE(c.name);
        if (!gFrameWindow)
        {
            ASSERT_EQ(0, CreateFrameWindow());
            Pump();
        }
        if (c.kept)
            KeepRedPicture();
        PromiseBitmap();
        win::DestroyWindow(gFrameWindow);
        Pump();
        ASSERT_TRUE(win::OpenClipboard(nullptr));
        // The metafile that was copied is never thrown away on the way out.
        EXPECT_NE(win::GetClipboardData(win::CF_ENHMETAFILE), nullptr);
        if (c.kept)
            ExpectRedPicture(static_cast<win::HBITMAP>(win::GetClipboardData(win::CF_BITMAP)));
        else
            EXPECT_EQ(win::GetClipboardData(win::CF_BITMAP), nullptr);
        win::CloseClipboard();
        ClearClipboard();
    }
}

TEST_F(FrameTest, TheMainLoopGivesTheProgressDialogItsKeysFirst)
{
    OpenProgressDialog(nullptr, 0, 10, "Saving");
    ASSERT_NE(gProgressDialog, nullptr);
    SetMessageBoxAnswer(win::IDYES);
    win::SetFocus(win::GetDlgItem(gProgressDialog, win::IDCANCEL));
    win::test::KeyPress(win::VK_ESCAPE);
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
        HandleMainLoopMessage(&msg);
    // Escape is the dialog's Cancel, which asked and was confirmed.
    EXPECT_EQ(gProgressCancelled, 1);
    CloseProgressDialog();
    SetMessageBoxAnswer(0);
}

TEST_F(FrameTest, ADisplayChangeMeasuresTheScreenAgainAndKeepsEachWindowsState)
{
    win::PostMessage(gFrameWindow, win::WM_COMMAND, 57601,
                     reinterpret_cast<win::LPARAM>(::strdup(kSample.c_str())));
    Pump();
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    const DeviceMetrics screen = gScreenMetrics;
    ASSERT_GT(screen.horzRes, 0);

    // A frame layout leaves no view DC behind.
    ASSERT_EQ(PrepareViewDC(view), 1);
    win::SendMessage(gFrameWindow, WM_FRAME_LAYOUT, 0, 0);
    EXPECT_FALSE(view->viewDC.IsOpen());

    struct Case
    {
        const char* name;
        int show;
        bool zoomed;
        bool iconic;
    };
    const Case cases[] = {{"maximised", win::SW_MAXIMIZE, true, false},
                          {"minimised", win::SW_MINIMIZE, false, true},
                          {"restored", win::SW_RESTORE, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        win::ShowWindow(view->window, c.show);
        ASSERT_EQ(PrepareViewDC(view), 1);
        gScreenMetrics = DeviceMetrics{1, 1, 1, 1, 1, 1};
        gDeviceMetrics = gScreenMetrics;
        win::SendMessage(gFrameWindow, win::WM_DISPLAYCHANGE, 32, 0);
        EXPECT_FALSE(view->viewDC.IsOpen());
        EXPECT_EQ(gScreenMetrics.horzRes, screen.horzRes);
        EXPECT_EQ(gScreenMetrics.vertRes, screen.vertRes);
        EXPECT_EQ(gScreenMetrics.logPixelsX, screen.logPixelsX);
        EXPECT_EQ(gDeviceMetrics.horzSize, screen.horzSize);
        EXPECT_FALSE(win::IsWindowVisible(gFrameWindow)) << "the hidden frame stays hidden";
        EXPECT_EQ(win::IsZoomed(view->window) != 0, c.zoomed);
        EXPECT_EQ(win::IsIconic(view->window) != 0, c.iconic);
    }

    // On the screen, a restored window goes back into the arrangement last
    // chosen.
    win::ShowWindow(gFrameWindow, win::SW_SHOWNORMAL);
    Command(57651);
    win::MoveWindow(view->window, 5, 5, 60, 40, 1);
    win::SendMessage(gFrameWindow, win::WM_DISPLAYCHANGE, 32, 0);
    win::RECT client;
    win::GetClientRect(gMdiClient, &client);
    win::RECT placed;
    win::GetWindowRect(view->window, &placed);
    EXPECT_EQ(placed.right - placed.left, client.right - client.left);
    EXPECT_EQ(placed.bottom - placed.top, client.bottom - client.top);
    EXPECT_TRUE(win::IsWindowVisible(gFrameWindow));
    EXPECT_FALSE(win::IsZoomed(gFrameWindow));
    Command(42017);
}

TEST_F(FrameTest, PageIconsFollowTheToolsBandWhenItsWidthChanges)
{
    ASSERT_NE(gRebar, nullptr);
    ScoreView* view = NewScoreWithPageBar();
    ASSERT_NE(view, nullptr);
    Pump();
    const int index = static_cast<int>(win::SendMessage(gRebar, win::RB_IDTOINDEX, 1006, 0));
    ASSERT_GE(index, 0);
    win::REBARBANDINFO band;
    band.fMask = win::RBBIM_SIZE | win::RBBIM_CHILDSIZE;
    ASSERT_TRUE(win::SendMessage(gRebar, win::RB_GETBANDINFO, static_cast<win::WPARAM>(index),
                                 reinterpret_cast<win::LPARAM>(&band)));
    // Wide, then as narrow as the band goes: the icons that fit follow.
    int fits[2] = {};
    const win::UINT widths[2] = {900, 0};
    for (int i = 0; i < 2; ++i)
    {
        band.fMask = win::RBBIM_SIZE;
        band.cx = widths[i];
        ASSERT_TRUE(win::SendMessage(gRebar, win::RB_SETBANDINFO, static_cast<win::WPARAM>(index),
                                     reinterpret_cast<win::LPARAM>(&band)));
        fits[i] = gPageBar.fit;
    }
    EXPECT_LT(fits[1], fits[0]);
    CloseScoreAndPageBar(view);
}

namespace
{

// The notes of a staff measure, every voice.
int NotesIn(const StaffMeasure* cell)
{
    int count = 0;
    for (int voice = 0; cell && voice < 4; ++voice)
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
            count += o->typeId == ObjectType::Note;
    return count;
}

int UndoRecords(const ScoreDocument* document)
{
    int count = 0;
    for (const UndoRecord* r = document->pool->undoChain; r; r = r->next)
        ++count;
    return count;
}

// The sample opened by the frame, its window showing, active and focused.
ScoreView* OpenSampleOnScreen()
{
    win::ShowWindow(gFrameWindow, win::SW_SHOWMAXIMIZED);
    Pump();
    win::PostMessage(gFrameWindow, win::WM_COMMAND, 57601,
                     reinterpret_cast<win::LPARAM>(::strdup(kSample.c_str())));
    Pump();
    ScoreView* view = ActiveView();
    if (view && view->window)
    {
        win::SetFocus(view->window);
        win::UpdateWindow(view->window);
        Pump();
    }
    return view;
}

// Where a grip's handle stands on the screen; false when the mouse would
// not find it there or it lies outside the window.
bool GripOnScreen(ScoreView* view, SelectionGrip* grip, win::POINT* screen)
{
    win::POINT p{(grip->hitRect.left + grip->hitRect.right) / 2,
                 (grip->hitRect.top + grip->hitRect.bottom) / 2};
    const win::POINT mouse = view->insertionPoint;
    view->insertionPoint = p;
    const bool found = ScoreView::HitTestGrips(view) && view->hoverHandle == grip;
    view->insertionPoint = mouse;
    view->hoverShown = 0;
    ViewLPtoDP(view, &p, 1);
    win::RECT client{};
    win::GetClientRect(view->window, &client);
    if (!found || p.x < 40 || p.y < 40 || p.x > client.right - 40 || p.y > client.bottom - 40)
        return false;
    win::ClientToScreen(view->window, &p);
    *screen = p;
    return true;
}

// A note handle of the first staff's measure, visible in the window.
SelectionGrip* NoteHandleIn(ScoreView* view, int measure, win::POINT* screen)
{
    ScoreView::BuildPageGrips(view, 0);
    for (SelectionGrip* head = ScoreView::FirstGrip(view); head && head != &view->ringEnd;
         head = head->ringNext)
    {
        if (!head->object || head->object->typeId != ObjectType::BeamGroup ||
            head->locator.staffIndex != 1 || head->locator.measureIndex != measure)
            continue;
        // The note handles follow the head in its chain.
        for (SelectionGrip* g = head; g && g->object == head->object; g = g->next)
            if (g->part >= 3 && g->referencedNote &&
                g->referencedNote->typeId == ObjectType::Note && GripOnScreen(view, g, screen))
                return g;
    }
    return nullptr;
}

void PressKeys(std::initializer_list<int> keys)
{
    // Each key is handled before the next: the modifiers are read then.
    for (int key : keys)
    {
        win::test::KeyDown(key);
        Pump();
    }
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
    {
        win::test::KeyUp(*key);
        Pump();
    }
}

} // namespace

// A note clicked with the pointer goes from the score with Delete and with
// Cut, as one undo step that Undo takes back; the window shows the score
// as it now is, as a full repaint (F5) does.
TEST_F(FrameTest, DeleteAndCutOnAClickedNoteRemoveItAsOneUndoStep)
{
    ScoreView* view = OpenSampleOnScreen();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window, nullptr);
    ScoreDocument* document = view->document;
    const StaffMeasure* cell = StaffMeasureAt(document, 1, 2);
    const int notes = NotesIn(cell);
    ASSERT_GT(notes, 1);
    struct Case
    {
        const char* name;
        std::initializer_list<int> keys;
    } const cases[] = {
        {"Delete", {win::VK_DELETE}},
        {"Cut", {win::VK_CONTROL, 'X'}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        win::POINT at{};
        SelectionGrip* handle = NoteHandleIn(view, 2, &at);
        ASSERT_NE(handle, nullptr) << "no note of measure 2 on the screen";
        const ScoreObject* note = handle->referencedNote;
        // Not a double click with the press before.
        win::test::AdvanceClock(2000);
        win::test::Click(at.x, at.y);
        Pump();
        ASSERT_NE(view->activeGrip, nullptr);
        ASSERT_EQ(view->activeGrip->referencedNote, note) << "the click focuses the note";
        ClearDocumentModified(document);
        ScoreDocument::ClearUndoHistory(document);
        win::SetFocus(view->window);
        PressKeys(c.keys);
        EXPECT_EQ(NotesIn(cell), notes - 1) << "the note left the score";
        EXPECT_EQ(UndoRecords(document), 1) << "as one step";
        EXPECT_TRUE(ButtonEnabled(gEditToolbarWindow, 57643));
        EXPECT_TRUE(ButtonEnabled(gFileToolbarWindow, 57603));
        win::UpdateWindow(view->window);
        Pump();
        const win::test::Image shown = win::test::ClientPixels(view->window);
        Command(40131);
        win::UpdateWindow(view->window);
        Pump();
        const win::test::Image repainted = win::test::ClientPixels(view->window);
        ASSERT_EQ(shown.pixels.size(), repainted.pixels.size());
        int differing = 0;
        for (std::size_t i = 0; i < shown.pixels.size(); ++i)
            differing += shown.pixels[i] != repainted.pixels[i];
        EXPECT_EQ(differing, 0) << "the window shows the score without the note";
        EXPECT_EQ(NotesIn(cell), notes - 1) << "a repaint keeps it out";
        Command(57643);
        EXPECT_EQ(NotesIn(cell), notes) << "Undo brings it back";
        EXPECT_EQ(UndoRecords(document), 0);
    }
    ClearDocumentModified(document);
    Command(42017);
}

// A rubber band drawn with the pointer enables Cut, Copy and Delete on the
// edit bar at once, as in the Edit menu, and leaves the score unchanged;
// a click on empty paper drops it and the buttons follow.
TEST_F(FrameTest, AMarqueeSelectionReachesTheEditBarAndLeavesTheScoreUnchanged)
{
    ScoreView* view = OpenSampleOnScreen();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window, nullptr);
    ScoreDocument* document = view->document;
    ClearDocumentModified(document);
    UpdateCommandState(view);
    const int commands[] = {57635, 57634, 57632};
    for (int command : commands)
        EXPECT_FALSE(ButtonEnabled(gEditToolbarWindow, command)) << command;
    // From empty paper left of the first system, across its notes.
    win::POINT from{};
    SelectionGrip* handle = NoteHandleIn(view, 2, &from);
    ASSERT_NE(handle, nullptr);
    win::POINT start{8, from.y - 30};
    win::ClientToScreen(view->window, &start);
    start.y = from.y - 30;
    win::test::MouseMove(start.x, start.y);
    win::test::MouseDown(win::test::MouseButton::Left);
    win::test::MouseMove((start.x + from.x) / 2, from.y);
    win::test::MouseMove(from.x + 40, from.y + 40);
    win::test::MouseUp(win::test::MouseButton::Left);
    Pump();
    ASSERT_NE(view->focusGrip, nullptr);
    ASSERT_EQ(view->focusGrip->object, &view->ownMarquee) << "the band holds the focus";
    ASSERT_NE(view->dragging, 0);
    for (int command : commands)
        EXPECT_TRUE(ButtonEnabled(gEditToolbarWindow, command)) << command;
    EXPECT_EQ(document->pool->changeCount, 0) << "a selection changes nothing";
    EXPECT_FALSE(ButtonEnabled(gFileToolbarWindow, 57603)) << "nothing to save";
    win::test::AdvanceClock(2000);
    win::test::Click(start.x, start.y - 10);
    Pump();
    EXPECT_EQ(view->dragging, 0);
    for (int command : commands)
        EXPECT_FALSE(ButtonEnabled(gEditToolbarWindow, command)) << command;
    EXPECT_EQ(document->pool->changeCount, 0);
    Command(42017);
}

namespace
{

int DifferingPixels(const win::test::Image& a, const win::test::Image& b)
{
    if (a.pixels.size() != b.pixels.size())
        return static_cast<int>(std::max(a.pixels.size(), b.pixels.size()));
    int differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        differing += a.pixels[i] != b.pixels[i];
    return differing;
}

} // namespace

// Back on the sample through the Window menu after a new score was made,
// the window shows the sample's own layout: a full repaint (F5) changes no
// pixel, and the mouse finds its notes where they are drawn.
TEST_F(FrameTest, AScoreSwitchedBackToShowsItsOwnLayout)
{
    ScoreView* sample = OpenSampleOnScreen();
    ASSERT_NE(sample, nullptr);
    const win::HWND window = sample->window;
    ASSERT_NE(window, nullptr);
    const win::test::Image before = win::test::ClientPixels(window);
    NewScoreCommand();
    ScoreView* other = ActiveView();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, sample);
    win::UpdateWindow(other->window);
    Pump();
    // The Window menu's entry for the sample.
    const win::HMENU windows = gChildWindowMenu;
    ASSERT_NE(windows, nullptr);
    unsigned entry = 0;
    for (int i = 0; i < win::GetMenuItemCount(windows); ++i)
    {
        char text[260] = "";
        win::GetMenuStringA(windows, static_cast<win::UINT>(i), text, sizeof text, win::MF_BYPOSITION);
        if (std::string(text).find(kSample) != std::string::npos)
            entry = win::GetMenuItemID(windows, i);
    }
    ASSERT_NE(entry, 0u) << "the sample is listed in the Window menu";
    Command(entry);
    ASSERT_EQ(ActiveView(), sample);
    win::UpdateWindow(window);
    Pump();
    const win::test::Image switched = win::test::ClientPixels(window);
    EXPECT_EQ(DifferingPixels(switched, before), 0) << "the picture it had";
    Command(40131);
    win::UpdateWindow(window);
    Pump();
    EXPECT_EQ(DifferingPixels(win::test::ClientPixels(window), switched), 0)
        << "a full repaint changes nothing";
    // A click on a note of the second measure focuses that note.
    win::POINT at{};
    SelectionGrip* handle = NoteHandleIn(sample, 2, &at);
    ASSERT_NE(handle, nullptr);
    win::test::AdvanceClock(2000);
    win::test::Click(at.x, at.y);
    Pump();
    ASSERT_NE(sample->activeGrip, nullptr);
    EXPECT_EQ(sample->activeGrip->referencedNote, handle->referencedNote);
    ClearDocumentModified(sample->document);
    ClearDocumentModified(other->document);
    Command(42017);
}

// Another language with button texts on rebuilds the bars: every band
// comes back, shown as before, and the page icons stand on the tools
// band beside its buttons, inside the band.
TEST_F(FrameTest, ALanguageChangeKeepsEveryBandAndThePageBar)
{
    const std::uint8_t count = gLanguageCount;
    const std::uint8_t current = gCurrentLanguage;
    const std::uint8_t text = gToolBarText;
    gToolBarText = 1;
    ASSERT_NE(RebuildRebar(gFrameWindow, 0, 0), nullptr);
    ScoreView* view = NewScoreWithPageBar();
    ASSERT_NE(view, nullptr);
    Pump();
    auto bands = [] {
        std::vector<std::pair<unsigned, bool>> shown;
        const int n = static_cast<int>(win::SendMessage(gRebar, win::RB_GETBANDCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
        {
            win::REBARBANDINFO info;
            info.fMask = win::RBBIM_ID | win::RBBIM_STYLE;
            win::SendMessage(gRebar, win::RB_GETBANDINFO, static_cast<win::WPARAM>(i),
                             reinterpret_cast<win::LPARAM>(&info));
            shown.emplace_back(info.wID, (info.fStyle & win::RBBS_HIDDEN) == 0);
        }
        return shown;
    };
    // The icons shown, each on the tools bar inside its band.
    auto iconsOnTheToolsBand = [] {
        int shown = 0;
        const int index = static_cast<int>(win::SendMessage(gRebar, win::RB_IDTOINDEX, 1006, 0));
        win::RECT band{};
        win::SendMessage(gRebar, win::RB_GETRECT, static_cast<win::WPARAM>(index),
                         reinterpret_cast<win::LPARAM>(&band));
        for (const ToolRecord& r : gPageBar.icons)
            if (r.button && win::IsWindow(r.button) && HasVisibleStyle(r.button))
            {
                EXPECT_EQ(win::GetParent(r.button), gToolToolbar);
                win::RECT icon{};
                win::GetWindowRect(r.button, &icon);
                win::POINT corner{icon.right, icon.top};
                win::ScreenToClient(gRebar, &corner);
                shown += corner.x <= band.right;
            }
        return shown;
    };
    // The tools band wide enough for its buttons and the page icons.
    win::REBARBANDINFO wide;
    wide.fMask = win::RBBIM_SIZE;
    wide.cx = 600;
    ASSERT_TRUE(win::SendMessage(gRebar, win::RB_SETBANDINFO,
                                 static_cast<win::WPARAM>(win::SendMessage(gRebar, win::RB_IDTOINDEX, 1006, 0)),
                                 reinterpret_cast<win::LPARAM>(&wide)));
    Pump();
    const auto bandsBefore = bands();
    const int iconsBefore = iconsOnTheToolsBand();
    ASSERT_GT(iconsBefore, 1);
    const win::HWND toolsBefore = gToolToolbar;
    gLanguageCount = 2;
    gCurrentLanguage = 1;
    Command(41000);
    EXPECT_NE(gToolToolbar, toolsBefore) << "the bars were made again";
    EXPECT_EQ(bands(), bandsBefore);
    EXPECT_EQ(iconsOnTheToolsBand(), iconsBefore);
    gLanguageCount = count;
    gCurrentLanguage = current;
    gToolBarText = text;
    CloseScoreAndPageBar(view);
}

// Text copied in another program reaches Paste on the edit bar once the
// user comes back to the frame, with no menu opened.
TEST_F(FrameTest, PasteOnTheEditBarFollowsAnotherProgramsCopyOnReturn)
{
    win::ShowWindow(gFrameWindow, win::SW_SHOWMAXIMIZED);
    NewScoreCommand();
    ScoreView* view = ActiveView();
    ASSERT_NE(view, nullptr);
    view->caretShown = 1;
    ASSERT_TRUE(win::OpenClipboard(gFrameWindow));
    win::EmptyClipboard();
    win::CloseClipboard();
    UpdateCommandState(view);
    EXPECT_FALSE(ButtonEnabled(gEditToolbarWindow, 57637));
    // The other program: a top-level window of its own that copies text.
    const win::HWND other = win::CreateWindowEx(0, "STATIC", "other", win::WS_POPUP | win::WS_VISIBLE,
                                                0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    win::SetActiveWindow(other);
    Pump();
    ASSERT_TRUE(win::OpenClipboard(other));
    win::EmptyClipboard();
    win::HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, 3);
    std::memcpy(win::GlobalLock(block), "ab", 3);
    win::GlobalUnlock(block);
    win::SetClipboardData(win::CF_TEXT, block);
    win::CloseClipboard();
    EXPECT_FALSE(ButtonEnabled(gEditToolbarWindow, 57637)) << "not told yet";
    win::SetActiveWindow(gFrameWindow);
    Pump();
    EXPECT_TRUE(ButtonEnabled(gEditToolbarWindow, 57637));
    win::DestroyWindow(other);
    ASSERT_TRUE(win::OpenClipboard(gFrameWindow));
    win::EmptyClipboard();
    win::CloseClipboard();
    view->caretShown = 0;
    Command(42017);
}
