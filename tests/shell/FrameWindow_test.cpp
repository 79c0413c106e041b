// The frame window without a screen: its commands, the close protocol, the
// logo window's timer and texts, and documents handed to the user's
// programs.
#include "DialogScript.h"
#include "SettingsFixture.h"
#include "TestPaths.h"

#include "model/AutoSave.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "notes/NoteDrawing.h"
#include "notes/RestPlacement.h"
#include "render/ChordFormat.h"
#include "render/MusicFonts.h"
#include "shell/AllSettings.h"
#include "shell/CommandLine.h"
#include "shell/FrameWindow.h"
#include "shell/Languages.h"
#include "shell/Options.h"
#include "shell/SettingsStore.h"
#include "shell/SplashWindow.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "view/ScoreWindow.h"
#include "view/ViewServices.h"
#include "win/gdi_test.h"
#include "win/input.h"
#include "win/menu.h"
#include "win/messages.h"
#include "win/shell.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

const std::string kSample = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";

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

// File New, its New Manuscript dialog answered with OK.
void NewScoreCommand()
{
    dialog_script::RunWhenTheDialogOpens({[](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        win::test::KeyPress(win::VK_RETURN);
    }});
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
        gExitStatus = 0;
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
    const Step steps[] = {
        {40180, 1, relative}, {40181, 2, absolute}, {40181, 0, " "}, {40180, 1, relative},
        {40180, 0, " "},
    };
    for (const Step& s : steps)
    {
        Command(s.command);
        EXPECT_EQ(gFormattingPromptState, s.state);
        EXPECT_STREQ(LastStatusText(0), s.status);
    }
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
    EXPECT_EQ(view->document->settings.staffCount, 2);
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
