// The program on a real X server: Velmorax starts on the sample under its
// own Xvfb display, shows the splash, then the frame with its menu bar and
// the score window; the test reads the screen as a user would see it.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/HeadlessProgramView.h"
#include "tests/XvfbScreen.h"

#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/PaginationPages.h"
#include "render/PrintSettings.h"
#include "render/StaffMetrics.h"
#include "render/SystemPlacement.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "shell/AllSettings.h"
#include "shell/ColorSchemes.h"
#include "shell/Options.h"
#include "render/SelectionGrip.h"
#include "shell/StatusBar.h"
#include "shell/UserInterfaceServices.h"
#include "view/DescribeSelection.h"
#include "view/NewScoreView.h"
#include "view/Rulers.h"
#include "view/ScoreView.h"
#include "view/ViewCanvas.h"
#include "view/ViewServices.h"
#include "view/Zoom.h"
#include "win/gdi.h"
#include "win/controls.h"
#include "win/gdi_test.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace xvfb_test;

class FrameScreenTest : public SettingsTest
{
};

TEST_F(FrameScreenTest, TheFrameShowsItsMenuBarAndTheScoreAfterTheSplash)
{
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    // A copy: the sample itself may be open in a test running beside this one.
    const std::string sample = ::velmora::test::SampleCopy();
    Process server(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        EnvironmentWith({}));
    ASSERT_TRUE(server.Started()) << "Xvfb is missing (install the packages of deps/apt.txt)";
    const std::string display = DisplayOf(server);
    ASSERT_FALSE(display.empty()) << server.Output();

    Process app({program, sample}, EnvironmentWith({{"DISPLAY", display},
                                                    {"WAYLAND_DISPLAY", ""},
                                                    {"VELMORA_TEST", ""},
                                                    {"VELMORA_HEADLESS", ""}}));
    ASSERT_TRUE(app.Started());
    ASSERT_TRUE(app.WaitFor("3 staves, 17 measures, 2 page(s)", 30000)) << app.Output();

    // The splash stands on the screen at first, the frame not yet.
    Shot first;
    int splashPixels = 0;
    for (int tries = 0; tries < 40 && splashPixels < 50000; ++tries)
    {
        first = TakeScreenshot(display);
        ASSERT_GT(first.width, 0);
        splashPixels = first.Count(0, 0, first.width, first.height, IsSplashGround);
        if (splashPixels < 50000)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_GT(splashPixels, 50000) << "no splash on the screen";
    EXPECT_EQ(first.Count(0, 0, first.width, 40, IsWhite), 0) << "the frame showed early";

    // Two seconds later the splash is gone and the frame fills the screen:
    // the program answers once the splash's timer has fired and it painted
    // what came after.
    const Shot shot = SettledShot(display, first);
    EXPECT_EQ(shot.Count(0, 0, shot.width, shot.height, IsSplashGround), 0)
        << "the splash stayed";
    // The menu bar: a light band under the caption with its dark item texts.
    const int menuTop = 20, menuBottom = 36;
    const int lightInMenu = shot.Count(0, menuTop, 600, menuBottom, [](std::uint32_t c) {
        return ((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) > 180 && (c & 0xFF) > 170;
    });
    EXPECT_GT(lightInMenu, 600 * (menuBottom - menuTop) / 2);
    EXPECT_GT(shot.Count(0, menuTop, 600, menuBottom, IsDark), 100);
    // The tool bars under the menu bar: light bands with dark button pictures,
    // and the status bar along the bottom in place of the grey work space.
    const auto light = [](std::uint32_t c) {
        return ((c >> 16) & 0xFF) > 180 && ((c >> 8) & 0xFF) > 180 && (c & 0xFF) > 170;
    };
    EXPECT_GT(shot.Count(0, 40, 600, 100, light), 600 * 60 / 2) << "no tool bars";
    EXPECT_GT(shot.Count(0, 40, 600, 100, IsDark), 300) << "no tool-bar buttons";
    EXPECT_GT(shot.Count(0, shot.height - 16, shot.width, shot.height - 4, light),
              shot.width * 12 * 3 / 4)
        << "no status bar";
    // The score window: a white page with black staff lines and notes on it.
    EXPECT_GT(shot.Count(0, 40, 640, 700, IsWhite), 100000);
    EXPECT_GT(shot.Count(0, 40, 640, 700, IsDark), 3000);
}

// Pixels of the client area that differ clearly from the headless paint.
// Pixels of the view that differ; the ruler strips along the top and left
// (the rulers are windows of their own) are left out.
int Differing(const Shot& shot, const ClientArea& area, const win::test::Image& painted,
              int rulerLeft, int rulerTop)
{
    int differing = 0;
    for (int y = rulerTop; y < painted.height; ++y)
        for (int x = rulerLeft; x < painted.width; ++x)
        {
            const std::uint32_t screen = shot.At(area.left + x, area.top + y);
            const win::COLORREF c = painted.At(x, y);
            const int dr = static_cast<int>((screen >> 16) & 0xFF) - static_cast<int>(c & 0xFF);
            const int dg = static_cast<int>((screen >> 8) & 0xFF) - static_cast<int>((c >> 8) & 0xFF);
            const int db = static_cast<int>(screen & 0xFF) - static_cast<int>((c >> 16) & 0xFF);
            if (std::abs(dr) > 48 || std::abs(dg) > 48 || std::abs(db) > 48)
                ++differing;
        }
    return differing;
}

// The sample (or another score) opened in this process from a copy: the
// program holds the lock of the file it shows.
std::string CopiedScore(const std::string& copy, std::string source)
{
    if (source.empty())
        source = std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl";
    std::error_code error;
    std::filesystem::copy_file(source, copy, error);
    return error ? "" : copy;
}

class HeadlessView : public HeadlessProgramView
{
  public:
    explicit HeadlessView(const std::string& copy, std::string source = "")
        : HeadlessProgramView(CopiedScore(copy, std::move(source)))
    {
    }
};

// The client area on the screen equals the headless paint of the same
// state within a small tolerance. VELMORA_KEEP_PICTURES=DIR keeps both
// pictures of each step.
void ExpectScreenShowsPaint(const Shot& screen, const ClientArea& area, HeadlessView& headless,
                            const char* step)
{
    SCOPED_TRACE(step);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const win::test::Image painted = headless.Paint(width, height);
    ASSERT_EQ(painted.width, width);
    const int differing = Differing(screen, area, painted, gRulersShown ? gLeftRulerThickness : 0,
                                    gRulersShown ? gTopRulerThickness : 0);
    EXPECT_LE(differing, width * height / 500) << "the window differs from the view's paint";
    if (const char* keep = std::getenv("VELMORA_KEEP_PICTURES"))
    {
        win::test::WritePng(painted, std::string(keep) + "/" + step + "-headless.png");
        win::test::Image seen = painted;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const std::uint32_t c = screen.At(area.left + x, area.top + y);
                seen.pixels[static_cast<std::size_t>(y) * width + x] =
                    (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
            }
        win::test::WritePng(seen, std::string(keep) + "/" + step + "-screen.png");
    }
}

// Xvfb, and the program on a copy of the sample shown on it.
using ScreenSession = ProgramSession;

void StartOnScreen(ScreenSession* session, std::string score = "")
{
    // A copy: the sample itself may be open in a test running beside this one.
    const std::string sample = score.empty() ? ::velmora::test::SampleCopy() : score;
    StartProgramSession(session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", sample);
}

Shot WaitForPaint(const std::string& display, const ClientArea& area, HeadlessView& headless,
                  const char* step);

TEST_F(FrameScreenTest, TheScoreWindowZoomsWithCtrlWheelAndScrollsWithTheWheelAndTheBar)
{
    ScreenSession session;
    ASSERT_NO_FATAL_FAILURE(StartOnScreen(&session));
    const std::string& display = session.display;
    const Shot& shot = session.shot;
    const ClientArea area = FindClientArea(shot);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    ASSERT_GT(width, 600);
    ASSERT_GT(height, 600);

    HeadlessView headless(root_ / "Prelude.vl");
    ScoreView* view = headless.view();
    ASSERT_NE(view, nullptr);
    headless.Place(width, height);
    // Each step changes the view here, then waits for the screen to show it.
    const auto shows = [&](const char* step) { return WaitForPaint(display, area, headless, step); };
    shows("opened");

    // Ctrl+wheel away from the user: one zoom step in (Ctrl halves it).
    const int centreX = (area.left + area.right) / 2;
    const int centreY = (area.top + area.bottom) / 2;
    RunXdotool(display, {"mousemove", std::to_string(centreX), std::to_string(centreY), "keydown",
                         "ctrl", "click", "4", "keyup", "ctrl"});
    // As the program zooms at the pointer: about the page point under it.
    win::POINT centre{(area.right - area.left) / 2, (area.bottom - area.top) / 2};
    ASSERT_TRUE(ViewDPtoLP(view, &centre, 1));
    gPendingZoomCentre = centre;
    SetZoomAndOrigin(view, view->scrollOrigin.x, view->scrollOrigin.y,
                     NextZoomLevel(view->zoom, 1, false, true));
    shows("zoomed");

    // Three notches towards the user: three lines down.
    RunXdotool(display, {"click", "5", "click", "5", "click", "5"});
    for (int i = 0; i < 3; ++i)
        view->ScrollVertical(1);
    shows("scrolled");

    // Ctrl+wheel towards the user, the pointer where it was: one step out.
    RunXdotool(display, {"keydown", "ctrl", "click", "5", "keyup", "ctrl"});
    centre = {(area.right - area.left) / 2, (area.bottom - area.top) / 2};
    ASSERT_TRUE(ViewDPtoLP(view, &centre, 1));
    gPendingZoomCentre = centre;
    SetZoomAndOrigin(view, view->scrollOrigin.x, view->scrollOrigin.y,
                     NextZoomLevel(view->zoom, -1, false, true));
    shows("zoomed out");

    // The vertical scroll bar right of the client area: its down arrow
    // scrolls a line, its trough just above the arrow half a window.
    const int bar = area.right + win::GetSystemMetrics(win::SM_CXVSCROLL) / 2;
    const int arrow = win::GetSystemMetrics(win::SM_CYVSCROLL);
    RunXdotool(display, {"mousemove", std::to_string(bar), std::to_string(area.bottom - arrow / 2),
                         "click", "1"});
    view->ScrollVertical(1);
    shows("scroll bar line down");
    RunXdotool(display, {"mousemove", std::to_string(bar),
                         std::to_string(area.bottom - arrow - 4), "click", "1"});
    view->ScrollVertical(4);
    shows("scroll bar page down");
}

// Opens the View menu (from the keyboard with Alt+V, else by a click on its
// title), rests the pointer on the items that open submenus and clicks the
// last item. The program draws its own menus, so their places on the
// fixed screen are its own. Each step waits for what it needs on the
// screen: the keyboard with the program before a key, the menu (and each
// submenu) shown before the pointer goes into it.
const win::POINT kViewMenu{83, 28};
void ChooseFromViewMenu(const std::string& display, const std::vector<win::POINT>& items,
                        bool keyboard = true)
{
    const int closed = WindowsShown(display).menus;
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).keyboard; }))
        << "the program does not have the keyboard";
    // A key or click that meets a menu just closing is asked for again.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
    {
        if (keyboard)
            RunXdotool(display, {"key", "alt+v"});
        else
            RunXdotool(display, {"mousemove", std::to_string(kViewMenu.x),
                                 std::to_string(kViewMenu.y), "click", "1"});
        opened = Eventually([&] { return WindowsShown(display).menus > closed; },
                            kStepBoundMs / 3);
    }
    ASSERT_TRUE(opened) << "the View menu did not open";
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const win::POINT& p = items[i];
        RunXdotool(display, {"mousemove", std::to_string(p.x), std::to_string(p.y)});
        if (i + 1 == items.size())
            RunXdotool(display, {"click", "1"});
        else
            ASSERT_TRUE(Eventually([&] {
                return WindowsShown(display).menus > closed + static_cast<int>(i) + 1;
            })) << "the submenu did not open";
    }
    // The command runs once the menus are gone.
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).menus == closed; }))
        << "the menu stayed open";
}
const win::POINT kScrollViewItem{116, 97};
const win::POINT kPageViewItem{115, 116};
const win::POINT kGoToItem{110, 286};
const win::POINT kNextPageItem{354, 324};

bool IsSelectedIcon(std::uint32_t c)
{
    return ((c >> 16) & 0xFF) < 64 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200;
}

// The page icon right of the selected (cyan) one on the page bar: the
// middle of the next white run on the selected icon's middle row. False
// when no icon is selected or none follows.
bool NextPageIcon(const Shot& shot, win::POINT* at)
{
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    for (int y = 40; y < 130; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (IsSelectedIcon(shot.At(x, y)))
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return false;
    const int y = (top + bottom) / 2;
    int x = right + 1;
    while (x < shot.width && !IsWhite(shot.At(x, y)))
        ++x;
    const int start = x;
    while (x < shot.width && IsWhite(shot.At(x, y)))
        ++x;
    if (start >= shot.width || x - start < 3 || x - start > right - left + 2)
        return false;
    *at = {(start + x) / 2, y};
    return true;
}

// The screen once its client area shows what the view paints headless:
// waits for it (a failure keeps the pictures, as ExpectScreenShowsPaint does).
Shot WaitForPaint(const std::string& display, const ClientArea& area, HeadlessView& headless,
                  const char* step)
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const win::test::Image painted = headless.Paint(width, height);
    Shot shot;
    Eventually([&] {
        shot = TakeScreenshot(display);
        return shot.width > 0 &&
               Differing(shot, area, painted, gRulersShown ? gLeftRulerThickness : 0,
                         gRulersShown ? gTopRulerThickness : 0) <= width * height / 500;
    });
    ExpectScreenShowsPaint(shot, area, headless, step);
    return shot;
}

TEST_F(FrameScreenTest, AThreePageScoreTurnsPagesAndGoesToScrollViewAndBack)
{
    // The fixture: the sample with a third page of new measures after its
    // last, saved as the program saves.
    const std::string fixture = root_ / "ThreePages.vl";
    {
        HeadlessView maker(root_ / "Source.vl");
        ScoreView* view = maker.view();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(InsertPages(view->document, view, LastPage(view->document), 1, 1, 0), 1);
        ASSERT_EQ(SaveScoreAs(view->document, view, fixture.c_str()), 1);
    }

    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    const std::string sample = root_ / "Prelude.vl";
    std::error_code error;
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", sample,
                               error);
    ASSERT_FALSE(error);
    Process server(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        EnvironmentWith({}));
    ASSERT_TRUE(server.Started()) << "Xvfb is missing (install the packages of deps/apt.txt)";
    const std::string display = DisplayOf(server);
    ASSERT_FALSE(display.empty()) << server.Output();
    const auto environment = EnvironmentWith(
        {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"VELMORA_TEST", ""}, {"VELMORA_HEADLESS", ""}});
    Process app({program, sample}, environment);
    ASSERT_TRUE(app.Started());
    ASSERT_TRUE(app.WaitFor("3 staves, 17 measures, 2 page(s)", kStepBoundMs)) << app.Output();
    // The splash goes and the sample's window shows: the view's place on
    // the screen is found from it (every score window fills the same place).
    Shot shot;
    ClientArea area;
    ASSERT_TRUE(Eventually([&] {
        shot = TakeScreenshot(display);
        if (shot.Count(0, 0, shot.width, shot.height, IsSplashGround) != 0 ||
            shot.Count(0, 120, 640, 700, IsDark) <= 3000)
            return false;
        area = FindClientArea(shot);
        return area.right - area.left > 600 && area.bottom - area.top > 600;
    })) << "the sample's window did not show";
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    ASSERT_GT(width, 600);
    ASSERT_GT(height, 600);
    {
        HeadlessView sampleView(root_ / "PreludeCopy.vl");
        ASSERT_NE(sampleView.view(), nullptr);
        sampleView.Place(width, height);
        shot = WaitForPaint(display, area, sampleView, "sample");
    }

    // A second start hands the fixture to the running program, which shows
    // it in a window of its own over the sample's.
    {
        Process second({program, fixture}, environment);
        ASSERT_TRUE(second.Started());
        EXPECT_TRUE(second.WaitFor("opened by the running Velmora", kStepBoundMs))
            << second.Output();
    }
    ASSERT_TRUE(app.WaitFor("ThreePages.vl: 3 staves", kStepBoundMs)) << app.Output();
    EXPECT_NE(app.Output().find("ThreePages.vl: 3 staves, 29 measures, 3 page(s)"), std::string::npos)
        << app.Output();

    HeadlessView headless(root_ / "ThreePagesCopy.vl", fixture);
    ScoreView* view = headless.view();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->document->settings.pageCount, 3);
    headless.Place(width, height);
    shot = WaitForPaint(display, area, headless, "fixture-page1");

    // The icon after the selected one on the page bar: page 2.
    win::POINT icon{};
    ASSERT_TRUE(Eventually([&] {
        shot = TakeScreenshot(display);
        return NextPageIcon(shot, &icon);
    })) << "no page icon after the selected one";
    RunXdotool(display, {"mousemove", std::to_string(icon.x), std::to_string(icon.y), "click", "1"});
    // The pointer leaves the bar for the status bar: no tool tip stands
    // over the frame when the keyboard opens the menu.
    RunXdotool(display, {"mousemove", "640", std::to_string(shot.height - 8)});
    ScoreView::GoToPageIndex(view, 1);
    ASSERT_EQ(view->location.page->pageIndex, 1);
    const Shot second = WaitForPaint(display, area, headless, "fixture-page2");
    KeepScreen(second, "fixture-page2-whole");

    // View > Go To > Next Page: page 3.
    ASSERT_NO_FATAL_FAILURE(ChooseFromViewMenu(display, {kGoToItem, kNextPageItem}));
    ScoreView::GoToPageIndex(view, 2);
    ASSERT_EQ(view->location.page->pageIndex, 2);
    const Shot third = WaitForPaint(display, area, headless, "fixture-page3");
    KeepScreen(third, "fixture-page3-whole");

    // View > Scroll View, then View > Page View again.
    ASSERT_NO_FATAL_FAILURE(ChooseFromViewMenu(display, {kScrollViewItem}, false));
    ScoreView::SwitchToScrollView(view);
    ASSERT_TRUE(view->scrollView);
    const Shot scrolling = WaitForPaint(display, area, headless, "fixture-scroll-view");
    KeepScreen(scrolling, "fixture-scroll-view-whole");

    ASSERT_NO_FATAL_FAILURE(ChooseFromViewMenu(display, {kPageViewItem}, false));
    ScoreView::SwitchToPageView(view);
    ASSERT_FALSE(view->scrollView);
    const Shot back = WaitForPaint(display, area, headless, "fixture-page-view");
    KeepScreen(back, "fixture-page-view-whole");
}

// Page Down in the window scrolls half a window at a time down page 1 and
// then turns to the top of page 2, as the same steps show headless.
TEST_F(FrameScreenTest, PageDownGoesDownPageOneAndOnToPageTwo)
{
    ScreenSession session;
    ASSERT_NO_FATAL_FAILURE(StartOnScreen(&session));
    const std::string& display = session.display;
    const ClientArea area = FindClientArea(session.shot);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    ASSERT_GT(width, 600);
    ASSERT_GT(height, 600);
    HeadlessView headless(root_ / "Prelude.vl");
    ScoreView* view = headless.view();
    ASSERT_NE(view, nullptr);
    headless.Place(width, height);
    WaitForPaint(display, area, headless, "page-down-start");
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).keyboard; }))
        << "the program does not have the keyboard";

    // Down page 1: each press moves the view until it stands at the bottom.
    int presses = 0;
    for (; presses < 32; ++presses)
    {
        const int before = view->scrollOrigin.y;
        view->ScrollVertical(4);
        if (view->scrollOrigin.y == before)
            break;
        RunXdotool(display, {"key", "Next"});
    }
    ASSERT_GT(presses, 0);
    const Shot bottom = WaitForPaint(display, area, headless, "page-down-bottom-of-page-1");
    KeepScreen(bottom, "page-down-bottom-of-page-1-whole");

    // One press more: page 2 from its top.
    RunXdotool(display, {"key", "Next"});
    ScoreView::GoToPageIndex(view, 1);
    ASSERT_EQ(view->location.page->pageIndex, 1);
    SetZoomAndOrigin(view, view->scrollOrigin.x, ScoreView::kScrollOriginLimit, view->zoom);
    const Shot second = WaitForPaint(display, area, headless, "page-down-page-2");
    KeepScreen(second, "page-down-page-2-whole");
}

// Pixels of the screen strip at (left, top) that differ clearly from the
// image; the image's columns from `right` on are left out.
int DifferingStrip(const Shot& shot, int left, int top, const win::test::Image& image, int right)
{
    int differing = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < std::min(right, image.width); ++x)
        {
            const int sx = left + x, sy = top + y;
            if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height)
            {
                ++differing;
                continue;
            }
            const std::uint32_t c = shot.At(sx, sy);
            const win::COLORREF p = image.At(x, y);
            const int dr = static_cast<int>((c >> 16) & 0xFF) - static_cast<int>(p & 0xFF);
            const int dg = static_cast<int>((c >> 8) & 0xFF) - static_cast<int>((p >> 8) & 0xFF);
            const int db = static_cast<int>(c & 0xFF) - static_cast<int>((p >> 16) & 0xFF);
            if (std::abs(dr) > 48 || std::abs(dg) > 48 || std::abs(db) > 48)
                ++differing;
        }
    return differing;
}

// The fewest differing pixels of the image against the bottom of the
// screen, a few pixels either way.
int BestBottomMatch(const Shot& shot, const win::test::Image& image, int right)
{
    int best = image.width * image.height;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            best = std::min(best, DifferingStrip(shot, dx, shot.height - image.height + dy, image,
                                                 right));
    return best;
}

// The frame's status bar drawn in this process at the screen's width, with
// the texts the view's description of the grip gives.
class StatusBarPicture
{
  public:
    explicit StatusBarPicture(int width)
    {
        win::WNDCLASSEX wc;
        wc.lpfnWndProc = win::DefWindowProc;
        wc.lpszClassName = "StatusPictureFrame";
        win::RegisterClassEx(&wc);
        frame_ = win::CreateWindowEx(0, "StatusPictureFrame", "", win::WS_POPUP, 0, 0, width, 200,
                                     nullptr, nullptr, nullptr, nullptr);
        if (frame_ && CreateStatusBar(frame_))
        {
            win::ShowWindow(frame_, win::SW_SHOW);
            LayoutStatusBar(frame_);
        }
    }
    ~StatusBarPicture()
    {
        if (frame_)
            win::DestroyWindow(frame_);
        gStatusBarWindow = nullptr;
    }
    bool Ready() const { return frame_ && gStatusBarWindow; }
    // The right edge of part 1.
    int SecondPartEnd() const
    {
        int parts[3] = {};
        win::SendMessage(gStatusBarWindow, win::SB_GETPARTS, 3,
                         reinterpret_cast<win::LPARAM>(parts));
        return parts[1];
    }
    win::test::Image Picture() const
    {
        win::InvalidateRect(gStatusBarWindow, nullptr, win::TRUE);
        win::UpdateWindow(gStatusBarWindow);
        return win::test::WindowPixels(gStatusBarWindow);
    }

  private:
    win::HWND frame_ = nullptr;
};

// A Pointer drag on empty paper leaves its rectangle inverted; the mouse
// resting on a barline shows "Barline" and its measure in the status bar.
TEST_F(FrameScreenTest, APointerDragInvertsItsRectangleAndABarlineShowsItselfInTheStatusBar)
{
    ScreenSession session;
    ASSERT_NO_FATAL_FAILURE(StartOnScreen(&session));
    const std::string& display = session.display;
    const Shot before = session.shot;
    const ClientArea area = FindClientArea(before);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    ASSERT_GT(width, 600);
    ASSERT_GT(height, 600);

    // The same view here: where the paper is empty and where a barline is.
    HeadlessView headless(root_ / "Barlines.vl");
    ScoreView* view = headless.view();
    ASSERT_NE(view, nullptr);
    headless.Place(width, height);
    ASSERT_GT(headless.Paint(width, height).width, 0);
    ScoreView::BuildPageGrips(view, 0);
    const auto pageAt = [&](int x, int y)
    {
        win::POINT p{x, y};
        ViewDPtoLP(view, &p, 1);
        return p;
    };
    const auto freeAt = [&](int x, int y)
    {
        view->insertionPoint = pageAt(x, y);
        return ScoreView::HitTestGrips(view) == 0;
    };
    constexpr int kDragWidth = 160, kDragHeight = 48;
    int startX = 0, startY = 0;
    for (int y = 120; y < height - 200 && !startY; y += 8)
        for (int x = 120; x < width - 300 && !startY; x += 40)
            if (freeAt(x, y) && freeAt(x + kDragWidth, y + kDragHeight) &&
                before.Count(area.left + x, area.top + y, area.left + x + kDragWidth,
                             area.top + y + kDragHeight, IsWhite) ==
                    kDragWidth * kDragHeight)
            {
                startX = x;
                startY = y;
            }
    ASSERT_GT(startY, 0) << "no empty paper";
    const int sx = area.left + startX, sy = area.top + startY;
    const int ex = sx + kDragWidth, ey = sy + kDragHeight;
    RunXdotool(display, {"mousemove", std::to_string(sx), std::to_string(sy)});
    RunXdotool(display, {"mousedown", "1"});
    RunXdotool(display, {"mousemove", std::to_string(sx + kDragWidth / 2),
                         std::to_string(sy + kDragHeight / 2)});
    RunXdotool(display, {"mousemove", std::to_string(ex), std::to_string(ey)});
    RunXdotool(display, {"mouseup", "1"});
    const Shot dragged = SettledShot(display, before);
    KeepScreen(dragged, "pointer-drag-whole");
    const auto inverted = [&](int x, int y)
    { return dragged.At(x, y) == (before.At(x, y) ^ 0xFFFFFF); };
    int inside = 0, insideInverted = 0;
    for (int y = sy + 3; y < ey - 3; ++y)
        for (int x = sx + 3; x < ex - 3; ++x)
        {
            ++inside;
            insideInverted += inverted(x, y);
        }
    EXPECT_GT(insideInverted, inside * 9 / 10) << "the dragged rectangle is inverted";
    int around = 0, kept = 0;
    for (int x = sx - 20; x < ex + 20; ++x)
        for (int y : {sy - 8, ey + 8})
        {
            ++around;
            kept += dragged.At(x, y) == before.At(x, y);
        }
    EXPECT_GT(kept, around * 9 / 10) << "and nothing around it";

    // A barline of the first system whose grip the mouse finds.
    SelectionGrip* barline = nullptr;
    win::POINT onScreen{};
    for (SelectionGrip* g = ScoreView::FirstGrip(view); g && g != &view->ringEnd && !barline;
         g = g->ringNext)
    {
        if (!g->object || g->object->typeId != ObjectType::MeasureColumn)
            continue;
        win::POINT p{(g->hitRect.left + g->hitRect.right) / 2,
                     (g->hitRect.top + g->hitRect.bottom) / 2};
        view->insertionPoint = p;
        if (!ScoreView::HitTestGrips(view) || view->hoverHandle != g)
            continue;
        ViewLPtoDP(view, &p, 1);
        if (p.x > 40 && p.y > 40 && p.x < width - 40 && p.y < height - 40)
        {
            barline = g;
            onScreen = {area.left + p.x, area.top + p.y};
        }
    }
    ASSERT_NE(barline, nullptr) << "no barline on the screen";
    const Shot resting = SettledShot(display, dragged);
    RunXdotool(display, {"mousemove", std::to_string(onScreen.x), std::to_string(onScreen.y)});
    const Shot hovered = SettledShot(display, resting);
    KeepScreen(hovered, "barline-hover-whole");

    StatusBarPicture bar(hovered.width);
    ASSERT_TRUE(bar.Ready());
    gLastDescribedGrip = nullptr;
    gStatusPrompt[0] = 0;
    DescribeSelection(view, barline);
    char text[128] = {};
    win::SendMessage(gStatusBarWindow, win::SB_GETTEXT, 0, reinterpret_cast<win::LPARAM>(text));
    ASSERT_EQ(std::string(text).rfind(" Barline ", 0), 0u) << text;
    const int right = bar.SecondPartEnd();
    const win::test::Image expected = bar.Picture();
    ASSERT_GT(expected.height, 0);
    if (const char* keep = std::getenv("VELMORA_KEEP_PICTURES"))
        win::test::WritePng(expected, std::string(keep) + "/barline-status-expected.png");
    const int best = BestBottomMatch(hovered, expected, right);
    EXPECT_LE(best, expected.height * right / 100) << "the status bar shows " << text;
    // The comparison tells texts apart: another measure's number differs.
    SetStatusText(0, "Barline 999");
    EXPECT_GT(BestBottomMatch(hovered, bar.Picture(), right), best + 20);
}

} // namespace

namespace
{

// The screen rectangle of the top-level window with the title; false when
// there is none.
bool WindowRect(const std::string& display, const std::string& title, win::RECT* rect)
{
    return ShownWindowRect(display, "^" + title + "$", rect);
}

// A part of a screenshot as an image of COLORREF pixels.
win::test::Image Crop(const Shot& shot, const win::RECT& r)
{
    win::test::Image image;
    image.width = std::max(0, std::min<int>(r.right, shot.width) - std::max<int>(r.left, 0));
    image.height = std::max(0, std::min<int>(r.bottom, shot.height) - std::max<int>(r.top, 0));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const std::uint32_t c = shot.At(std::max<int>(r.left, 0) + x, std::max<int>(r.top, 0) + y);
            image.pixels.push_back((c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16);
        }
    return image;
}

} // namespace

// File > New (Ctrl+N) shows the New Manuscript dialog on the screen as the
// stored picture has it: the shipped templates listed, the generic layout's
// fields, OK and Cancel. VELMORA_UPDATE_GOLDEN=1 stores the picture anew.
TEST_F(FrameScreenTest, TheNewManuscriptDialogOnTheScreen)
{
    ScreenSession session;
    ASSERT_NO_FATAL_FAILURE(StartOnScreen(&session));
    RunXdotool(session.display, {"key", "ctrl+n"});
    win::RECT rect{};
    ASSERT_TRUE(WindowRect(session.display, "New Manuscript", &rect)) << session.app->Output();
    const Shot shot = SettledShot(session.display, session.shot);
    KeepScreen(shot, "new-manuscript-whole");
    const win::test::Image dialog = Crop(shot, rect);
    // 278 x 165 dialog units of an 8-point face, with its frame and caption.
    ASSERT_GT(dialog.width, 350);
    ASSERT_GT(dialog.height, 250);
    EXPECT_GT(win::test::InkPixels(dialog), 1000u) << "the dialog shows its texts";
    const std::string golden =
        std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/shell/new_manuscript_dialog.png";
    std::string detail;
    const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(dialog, golden, &detail);
    EXPECT_TRUE(outcome == win::test::GoldenOutcome::Matches ||
                outcome == win::test::GoldenOutcome::Written)
        << detail;
    RunXdotool(session.display, {"key", "Escape"});
}

namespace
{

int NotesOfStaffMeasure(ScoreView* view, int staff, int measure)
{
    int count = 0;
    const StaffMeasure* cell = StaffMeasureAt(view->document, staff, measure);
    for (int voice = 0; cell && voice < 4; ++voice)
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
            count += o->typeId == ObjectType::Note;
    return count;
}

// Ctrl+S in the program, then the notes of the saved file's measure; -1
// when the file did not change within twenty seconds.
int SaveAndCountNotes(const std::string& display, const std::filesystem::path& score,
                      const std::filesystem::path& copy, int measure)
{
    std::error_code error;
    const auto before = std::filesystem::last_write_time(score, error);
    const auto size = std::filesystem::file_size(score, error);
    RunXdotool(display, {"key", "ctrl+s"});
    bool saved = false;
    for (int tries = 0; tries < 200 && !saved; ++tries)
    {
        saved = std::filesystem::last_write_time(score, error) != before ||
                std::filesystem::file_size(score, error) != size;
        if (!saved)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!saved)
        return -1;
    std::filesystem::remove(copy, error);
    HeadlessView reopened(copy.string(), score.string());
    return reopened.view() ? NotesOfStaffMeasure(reopened.view(), 1, measure) : -1;
}

} // namespace

// With the pointer, a click on a note and Delete take the note out of the
// score: the saved file lacks it, the window shows the score without it,
// and one Ctrl+Z shows it again.
TEST_F(FrameScreenTest, DeleteOnAClickedNoteRemovesItAndUndoBringsItBack)
{
    const std::filesystem::path score = root_ / "Deleting.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    ScreenSession session;
    ASSERT_NO_FATAL_FAILURE(StartOnScreen(&session, score.string()));
    const std::string& display = session.display;
    const ClientArea area = FindClientArea(session.shot);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    ASSERT_GT(width, 600);

    // Where the first note of the second measure is on the screen.
    HeadlessView headless(root_ / "Located.vl", score.string());
    ScoreView* view = headless.view();
    ASSERT_NE(view, nullptr);
    const int notes = NotesOfStaffMeasure(view, 1, 2);
    ASSERT_GT(notes, 1);
    headless.Place(width, height);
    ASSERT_GT(headless.Paint(width, height).width, 0);
    ScoreView::BuildPageGrips(view, 0);
    win::POINT onScreen{};
    bool found = false;
    for (SelectionGrip* head = ScoreView::FirstGrip(view); head && head != &view->ringEnd && !found;
         head = head->ringNext)
    {
        if (!head->object || head->object->typeId != ObjectType::BeamGroup ||
            head->locator.staffIndex != 1 || head->locator.measureIndex != 2)
            continue;
        for (SelectionGrip* g = head; g && g->object == head->object && !found; g = g->next)
        {
            if (g->part < 3 || !g->referencedNote || g->referencedNote->typeId != ObjectType::Note)
                continue;
            win::POINT p{(g->hitRect.left + g->hitRect.right) / 2,
                         (g->hitRect.top + g->hitRect.bottom) / 2};
            view->insertionPoint = p;
            if (!ScoreView::HitTestGrips(view) || view->hoverHandle != g)
                continue;
            ViewLPtoDP(view, &p, 1);
            onScreen = {area.left + p.x, area.top + p.y};
            found = p.x > 40 && p.y > 40 && p.x < width - 40 && p.y < height - 40;
        }
    }
    ASSERT_TRUE(found) << "no note of the second measure on the screen";

    RunXdotool(display, {"mousemove", std::to_string(onScreen.x), std::to_string(onScreen.y)});
    RunXdotool(display, {"click", "1"});
    const Shot focused = SettledShot(display, session.shot);
    RunXdotool(display, {"key", "Delete"});
    const Shot deleted = SettledShot(display, focused);
    KeepScreen(deleted, "note-deleted-whole");
    EXPECT_EQ(SaveAndCountNotes(display, score, root_ / "Deleted.vl", 2), notes - 1)
        << session.app->Output();
    {
        // The window shows what the saved score paints (the note that took
        // the focus aside).
        HeadlessView after(root_ / "Shown.vl", score.string());
        ASSERT_NE(after.view(), nullptr);
        after.Place(width, height);
        ExpectScreenShowsPaint(deleted, area, after, "note-deleted");
    }
    // One step brings the note back: the window shows the score as it was.
    RunXdotool(display, {"key", "ctrl+z"});
    const Shot undone = SettledShot(display, deleted);
    KeepScreen(undone, "note-undone-whole");
    // The score as it was, opened anew: the view above lost its fonts when
    // the one of the deleted state closed (the font cache is program-wide).
    HeadlessView restored(root_ / "Restored.vl", score.string());
    ASSERT_NE(restored.view(), nullptr);
    restored.Place(width, height);
    ExpectScreenShowsPaint(undone, area, restored, "note-undone");
}

#include "tests/XMacrosEnd.h"
