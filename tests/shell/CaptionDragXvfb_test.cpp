// The program's frame on a real X server with no window manager: the
// program draws the caption, and a drag by it moves the frame as far as
// the pointer went, in a burst of moves or step by step.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/XvfbScreen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace caption_drag_xvfb_test
{

namespace
{

using namespace xvfb_test;

class CaptionDragScreenTest : public SettingsTest
{
};

// The restore box left of the close box, and a point of the caption away
// from its text and boxes, from the frame's top right and top left.
constexpr int kRestoreFromRight = 32;
constexpr int kBoxRow = 12;
constexpr int kCaptionX = 400;

bool FrameRect(const std::string& display, win::RECT* rect)
{
    return ShownWindowRect(display, "^Velmora$", rect, false);
}

TEST_F(CaptionDragScreenTest, TheFrameFollowsThePointerNoFarther)
{
    const std::filesystem::path score = root_ / "Moved.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(
        StartProgramSession(&session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score.string()));
    const std::string& display = session.display;
    win::RECT maximised{};
    ASSERT_TRUE(Eventually([&] { return FrameRect(display, &maximised); }));
    ClickOnScreen(display, maximised.right - kRestoreFromRight, maximised.top + kBoxRow);
    win::RECT frame{};
    ASSERT_TRUE(Eventually([&] {
        return FrameRect(display, &frame) && frame.right - frame.left < maximised.right - maximised.left;
    })) << "the frame was not restored";

    struct Case
    {
        const char* name;
        int dx, dy;
        int steps;
        bool burst; // every move in one run of xdotool
    };
    const Case cases[] = {
        {"50 right, 30 down in five steps", 50, 30, 5, false},
        {"50 right, 30 down in one burst", 50, 30, 5, true},
        {"30 left, 20 up in two steps", -30, -20, 2, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const win::RECT was = frame;
        const int x = was.left + kCaptionX, y = was.top + kBoxRow;
        std::vector<std::string> moves;
        for (int i = 1; i <= c.steps; ++i)
            moves.insert(moves.end(), {"mousemove", std::to_string(x + c.dx * i / c.steps),
                                       std::to_string(y + c.dy * i / c.steps)});
        RunXdotool(display, {"mousemove", std::to_string(x), std::to_string(y)});
        if (c.burst)
        {
            std::vector<std::string> all{"mousedown", "1"};
            all.insert(all.end(), moves.begin(), moves.end());
            all.insert(all.end(), {"mouseup", "1"});
            RunXdotool(display, all);
        }
        else
        {
            RunXdotool(display, {"mousedown", "1"});
            for (std::size_t i = 0; i < moves.size(); i += 3)
                RunXdotool(display, {moves[i], moves[i + 1], moves[i + 2]});
            RunXdotool(display, {"mouseup", "1"});
        }
        EXPECT_TRUE(Eventually([&] {
            return FrameRect(display, &frame) && frame.left == was.left + c.dx && frame.top == was.top + c.dy;
        })) << "the frame went from " << was.left << "," << was.top << " to " << frame.left << ","
            << frame.top;
    }
}

} // namespace

} // namespace caption_drag_xvfb_test

#include "tests/XMacrosEnd.h"
