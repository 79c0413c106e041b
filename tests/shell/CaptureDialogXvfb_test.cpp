// The program on a real X server: MIDI > Create WAV/MP3 File opens the
// capture dialog ready to record (the synthesizer's loopback needs no
// sound card): Record shows its red icon, Play is greyed.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/XvfbScreen.h"

#include "win/mm_synth.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace capture_screen_test
{

using namespace xvfb_test;

// The shown top-level window with the title: its place and size, or an
// empty rectangle.
struct Placed
{
    // A width of 0 stands for "no such window"; the test polls on it both for the dialog opening
    // and for its closing.
    int left = 0, top = 0, width = 0, height = 0;
};

Placed WindowNamed(const std::string& display, const std::string& title)
{
    // Two xdotool runs are needed: the first turns the title into a window id, the second asks for
    // that id's geometry. Any failure in the first returns the all-zero rectangle.
    Placed placed;
    Process search({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                   EnvironmentWith({{"DISPLAY", display}}));
    if (!search.Started())
        return placed;
    search.WaitFor("\n", 3000);
    std::istringstream ids(search.Output());
    std::string id;
    // Only the first id is used if several windows match; a token that doesn't start with a digit
    // is a message, not an id.
    if (!(ids >> id) || id.empty() || id[0] < '0' || id[0] > '9')
        return placed;
    Process geometry({"xdotool", "getwindowgeometry", "--shell", id}, EnvironmentWith({{"DISPLAY", display}}));
    geometry.WaitFor("HEIGHT=", 3000);
    // "HEIGHT=" can arrive before its digits do. Waiting for the SCREEN line that follows it makes
    // sure the height is complete.
    geometry.WaitFor("SCREEN", 1000);
    std::istringstream lines(geometry.Output());
    std::string line;
    while (std::getline(lines, line)) {
        // A line such as WIDTH=420 splits at index 5 into the key WIDTH and the value 420. Lines
        // with other keys are read and dropped.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X")
            placed.left = value;
        else if (key == "Y")
            placed.top = value;
        else if (key == "WIDTH")
            placed.width = value;
        else if (key == "HEIGHT")
            placed.height = value;
    }
    return placed;
}

bool IsRecordRed(std::uint32_t c)
{
    // The pixel is unpacked as 0xRRGGBB: 0xC00000 gives 192, 0, 0 and passes, while 0x800000 has a
    // red of only 128 and fails.
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 150 && g < 60 && b < 60;
}

bool IsPlayGreen(std::uint32_t c)
{
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // A dark green such as 0x008000 passes; a grey such as 0x808080 fails on its red and blue, so
    // a greyed icon isn't counted.
    return r < 40 && g > 80 && b < 40;
}

class CaptureScreenTest : public SettingsTest
{
};

TEST_F(CaptureScreenTest, TheMidiMenuOpensTheCaptureDialogReadyToRecord)
{
    // Checked before any process is started, so a skipped run launches neither the server nor the
    // program.
    if (!win::synth::IsAvailable())
        GTEST_SKIP() << "no synthesizer to capture";
    const std::filesystem::path score = root_ / "Capture.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    Process server(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        EnvironmentWith({}));
    ASSERT_TRUE(server.Started()) << "Xvfb is missing (install the packages of deps/apt.txt)";
    const std::string display = DisplayOf(server);
    ASSERT_FALSE(display.empty()) << server.Output();
    Process app({std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score.string()},
                EnvironmentWith({{"DISPLAY", display},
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
    const Shot before = SettledShot(display, Shot{});
    KeepScreen(before, "capture-before");
    // The MIDI menu from the keyboard, once the program has it; a key that
    // meets a menu just closing is sent again.
    const int closed = WindowsShown(display).menus;
    // xdotool key without a window id types to whichever window has the focus, so Alt+M sent too
    // early would not reach the program.
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).keyboard; }))
        << "the program does not have the keyboard";
    bool opened = false;
    // Each of the three attempts waits a third of kStepBoundMs, which keeps the total near one
    // step's bound. The key is repeated only while the menu count hasn't risen above the one taken
    // before.
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        RunXdotool(display, {"key", "alt+m"});
        opened = Eventually([&] { return WindowsShown(display).menus > closed; }, kStepBoundMs / 3);
    }
    ASSERT_TRUE(opened) << "no MIDI menu";
    RunXdotool(display, {"key", "w"});
    Placed dialog;
    ASSERT_TRUE(Eventually([&] {
        // The poll that succeeds leaves the dialog's rectangle in dialog, which bounds the pixel
        // counts below.
        dialog = WindowNamed(display, "Create WAV/MP3 File");
        return dialog.width > 0;
    })) << "no capture dialog\n"
        << app.Output();
    const Shot shown = SettledShot(display, before);
    KeepScreen(shown, "capture-dialog");
    const int right = dialog.left + dialog.width;
    const int bottom = dialog.top + dialog.height;
    // Counting inside the dialog only keeps red or green elsewhere on the screen out of the
    // result. Record needs more than 40 red pixels, whereas a single green one fails Play.
    EXPECT_GT(shown.Count(dialog.left, dialog.top, right, bottom, IsRecordRed), 40) << "Record is not enabled";
    EXPECT_EQ(shown.Count(dialog.left, dialog.top, right, bottom, IsPlayGreen), 0) << "Play is enabled";
    RunXdotool(display, {"key", "Escape"});
    EXPECT_TRUE(Eventually([&] { return WindowNamed(display, "Create WAV/MP3 File").width == 0; }))
        << "Exit did not close the dialog";
}

} // namespace capture_screen_test

#include "tests/XMacrosEnd.h"
