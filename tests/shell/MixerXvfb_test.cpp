// The mixer on a real X server: MIDI > Show Mixer on the sample opens a
// tool window of its own over the frame with eight strips (the sample has
// two staves), the tempo and master faders, and a staff fader that follows
// the mouse.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/XvfbScreen.h"

#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mixer_xvfb_test
{

namespace
{

using namespace xvfb_test;

class MixerScreenTest : public SettingsTest
{
};

// The screen rectangle of the shown top-level window whose title matches.
bool MixerWindowRect(const std::string& display, win::RECT* rect)
{
    return ShownWindowRect(display, "^Mixer", rect);
}

// The ids of the windows shown on the root at least 100 pixels tall and
// narrower than the frame (menus and tool windows).
std::vector<unsigned long> TallWindows(const std::string& display)
{
    std::vector<unsigned long> out;
    for (const TopWindow& w : ShownTopWindows(display))
        if (w.rect.bottom - w.rect.top >= 100 && w.rect.right - w.rect.left < 800)
            out.push_back(w.id);
    return out;
}

bool ANewTallWindow(const std::string& display, const std::vector<unsigned long>& before)
{
    for (unsigned long id : TallWindows(display))
        if (std::find(before.begin(), before.end(), id) == before.end())
            return true;
    return false;
}

// Runs of white pixels along a row between two x positions.
int WhiteRuns(const Shot& shot, int y, int left, int right)
{
    int runs = 0;
    bool inside = false;
    for (int x = left; x < right; ++x)
    {
        const bool white = IsWhite(shot.At(x, y));
        if (white && !inside)
            ++runs;
        inside = white;
    }
    return runs;
}

bool ColumnsDiffer(const Shot& a, const Shot& b, int left, int top, int right, int bottom)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (a.At(x, y) != b.At(x, y))
                return true;
    return false;
}

TEST_F(MixerScreenTest, ShowMixerOpensEightStripsThatFollowTheMouse)
{
    const std::filesystem::path score = root_ / "Mixed.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    Process server(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        EnvironmentWith({}));
    ASSERT_TRUE(server.Started()) << "Xvfb is missing (install the packages of deps/apt.txt)";
    const std::string display = DisplayOf(server);
    ASSERT_FALSE(display.empty()) << server.Output();
    Process app({program, score.string()}, EnvironmentWith({{"DISPLAY", display},
                                                             {"WAYLAND_DISPLAY", ""},
                                                             {"VELMORA_TEST", ""},
                                                             {"VELMORA_HEADLESS", ""}}));
    ASSERT_TRUE(app.Started());
    ASSERT_TRUE(app.WaitFor("3 staves, 17 measures, 2 page(s)", 30000)) << app.Output();
    ASSERT_TRUE(Eventually([&] {
        const Shot shot = TakeScreenshot(display);
        if (shot.width == 0 || shot.Count(0, 0, shot.width, shot.height, IsSplashGround) != 0 ||
            shot.Count(0, 120, 640, 700, IsDark) <= 3000)
            return false;
        const ClientArea area = FindClientArea(shot);
        return area.right - area.left > 600 && area.bottom - area.top > 600;
    })) << "the score window did not show";
    const Shot start = SettledShot(display, Shot{});

    // MIDI > Show Mixer from the keyboard once the program has it; a key
    // that meets a menu just closing is sent again.
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).keyboard; }))
        << "the program does not have the keyboard";
    const std::vector<unsigned long> before = TallWindows(display);
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
    {
        RunXdotool(display, {"key", "alt+m"});
        opened = Eventually([&] { return ANewTallWindow(display, before); }, kStepBoundMs / 3);
    }
    ASSERT_TRUE(opened) << "the MIDI menu did not open\n" << app.Output();
    const std::vector<unsigned long> menu = TallWindows(display);
    RunXdotool(display, {"key", "x"});
    ASSERT_TRUE(Eventually([&] { return TallWindows(display) != menu; })) << "the menu stayed open";
    const Shot shown = SettledShot(display, start);
    KeepScreen(shown, "mixer-shown");
    win::RECT mixer{};
    ASSERT_TRUE(MixerWindowRect(display, &mixer)) << "no mixer window opened";
    // Eight strips of 42 pixels on a screen 1280 wide, 194 high.
    EXPECT_EQ(mixer.right - mixer.left, 8 * 42 + 2 + 74);
    EXPECT_EQ(mixer.bottom - mixer.top, 194);
    EXPECT_LE(mixer.bottom, 1024);

    // The client area starts under the sizing frame and the tool caption.
    const int frame = 4;
    const int clientLeft = mixer.left + frame;
    const int clientTop = mixer.top + frame + 15;
    // Near the top of the faders' channels: eight strips, tempo and master.
    EXPECT_EQ(WhiteRuns(shown, clientTop + 78, clientLeft, mixer.right - frame), 10);
    // The strips sit right of the 66-pixel margin.
    EXPECT_EQ(WhiteRuns(shown, clientTop + 78, clientLeft + 66, mixer.right - frame), 8);

    // Strip 1's thumb, dragged 24 pixels up, moves; strip 2's stays.
    const int thumbX = clientLeft + 66 + 2 + 12;
    const int thumbY = clientTop + 64 + 40;
    RunXdotool(display, {"mousemove", std::to_string(thumbX), std::to_string(thumbY)});
    RunXdotool(display, {"mousedown", "1"});
    RunXdotool(display, {"mousemove", std::to_string(thumbX), std::to_string(thumbY - 12)});
    RunXdotool(display, {"mousemove", std::to_string(thumbX), std::to_string(thumbY - 24)});
    RunXdotool(display, {"mouseup", "1"});
    const Shot dragged = SettledShot(display, shown);
    KeepScreen(dragged, "mixer-dragged");
    EXPECT_TRUE(ColumnsDiffer(shown, dragged, clientLeft + 68, clientTop + 64, clientLeft + 68 + 24,
                              clientTop + 144))
        << "strip 1's fader did not move";
    EXPECT_FALSE(ColumnsDiffer(shown, dragged, clientLeft + 110, clientTop + 64, clientLeft + 110 + 24,
                               clientTop + 144))
        << "strip 2's fader moved";
}

} // namespace

} // namespace mixer_xvfb_test

#include "tests/XMacrosEnd.h"
