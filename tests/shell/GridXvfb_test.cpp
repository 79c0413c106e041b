// The grid on a real X server: its vertical scroll bar's arrow and the
// mouse wheel move the first visible row.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/XvfbScreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace grid_xvfb_test
{

namespace
{

using namespace xvfb_test;

class GridScreenTest : public SettingsTest
{
};

TEST_F(GridScreenTest, TheBarAndTheWheelScrollTheRows)
{
    Process server(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"},
        EnvironmentWith({}));
    ASSERT_TRUE(server.Started()) << "Xvfb is missing (install the packages of deps/apt.txt)";
    const std::string display = DisplayOf(server);
    ASSERT_FALSE(display.empty()) << server.Output();
    Process demo({VELMORA_GRID_DEMO}, EnvironmentWith({{"DISPLAY", display},
                                                        {"WAYLAND_DISPLAY", ""},
                                                        {"VELMORA_TEST", ""},
                                                        {"VELMORA_HEADLESS", ""}}));
    ASSERT_TRUE(demo.Started());
    ASSERT_TRUE(demo.WaitFor("grid ", 20000)) << demo.Output();
    ASSERT_TRUE(demo.WaitFor("\n", 5000));
    long left = 0, top = 0, right = 0, bottom = 0;
    const std::string out = demo.Output();
    ASSERT_EQ(std::sscanf(out.c_str() + out.find("grid "), "grid %ld %ld %ld %ld", &left, &top, &right, &bottom), 4)
        << out;
    const Shot before = SettledShot(display, Shot{});
    KeepScreen(before, "grid-start");

    // The bar's down arrow, at the grid's lower right corner.
    RunXdotool(display, {"mousemove", std::to_string(right - 9), std::to_string(bottom - 9)});
    RunXdotool(display, {"click", "1"});
    ASSERT_TRUE(demo.WaitFor("first row 1\n", 10000)) << "the arrow did not scroll\n" << demo.Output();
    const Shot arrowed = SettledShot(display, before);
    KeepScreen(arrowed, "grid-arrow");

    // A click on a cell gives the grid the keyboard; then two wheel notches
    // toward the user.
    RunXdotool(display, {"mousemove", std::to_string(left + 80), std::to_string(top + 60)});
    RunXdotool(display, {"click", "1"});
    RunXdotool(display, {"click", "5"});
    ASSERT_TRUE(demo.WaitFor("first row 2\n", 10000)) << "the wheel did not scroll\n" << demo.Output();
    RunXdotool(display, {"click", "5"});
    ASSERT_TRUE(demo.WaitFor("first row 3\n", 10000)) << demo.Output();
    // And back away from the user.
    RunXdotool(display, {"click", "4"});
    ASSERT_TRUE(demo.WaitFor("first row 2\nfirst row 3\nfirst row 2\n", 10000)) << demo.Output();
    KeepScreen(SettledShot(display, arrowed), "grid-wheel");
}

} // namespace

} // namespace grid_xvfb_test

#include "tests/XMacrosEnd.h"
