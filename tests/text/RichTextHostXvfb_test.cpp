// The Rich Edit Text Block dialog on a real X server: text typed into the
// editor, made bold and red with the host's buttons and the colour dialog,
// shows red on the screen and streams out as bold red RTF.
#include "tests/XvfbScreen.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace richtext_screen_test
{

using namespace xvfb_test;

// The rectangle of one control in screen pixels, as the demo program prints it. Middle gives "x y"
// as one string, which Click takes apart again.
struct Place
{
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string Middle() const { return std::to_string((left + right) / 2) + " " + std::to_string((top + bottom) / 2); }
};

// Reads the output word by word and takes the five numbers after each "control" as id, left, top,
// right and bottom. Other words are skipped, and a repeated id keeps its last place.
std::map<int, Place> PlacesOf(const std::string& output)
{
    std::map<int, Place> places;
    std::istringstream lines(output);
    std::string word;
    while (lines >> word)
    {
        if (word != "control")
            continue;
        int id = 0;
        Place p;
        lines >> id >> p.left >> p.top >> p.right >> p.bottom;
        places[id] = p;
    }
    return places;
}

// xdotool prints the decimal id of each window it finds, so a leading digit means that the dialog
// is on the screen. No output within the wait counts as not shown.
bool ColourDialogShown(const std::string& display)
{
    Process search({"xdotool", "search", "--onlyvisible", "--name", "^Color$"},
                   EnvironmentWith({{"DISPLAY", display}}));
    if (!search.Started())
        return false;
    search.WaitFor("\n", 3000);
    const std::string out = search.Output();
    return !out.empty() && out[0] >= '0' && out[0] <= '9';
}

// Takes the colour as 0xRRGGBB. The limits leave some room because the smoothed edges of letters
// are not pure red.
bool IsRed(std::uint32_t c)
{
    const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r > 180 && g < 80 && b < 80;
}

void Click(const std::string& display, const Place& p)
{
    const std::string middle = p.Middle();
    const std::string x = middle.substr(0, middle.find(' ')), y = middle.substr(middle.find(' ') + 1);
    RunXdotool(display, {"mousemove", x, y, "click", "1"});
}

TEST(RichTextHostScreen, TypedTextMadeBoldAndRedStreamsOutSo)
{
    // With -displayfd the server picks a free display number and writes it to its standard output,
    // where DisplayOf reads it, so test runs side by side do not collide.
    Process server(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
        EnvironmentWith({}));
    ASSERT_TRUE(server.Started()) << "Xvfb is missing (install the packages of deps/apt.txt)";
    const std::string display = DisplayOf(server);
    ASSERT_FALSE(display.empty()) << server.Output();
    Process demo({RICHTEXT_HOST_DEMO}, EnvironmentWith({{"DISPLAY", display},
                                                        {"WAYLAND_DISPLAY", ""},
                                                        {"VELMORA_TEST", ""},
                                                        {"VELMORA_HEADLESS", ""}}));
    ASSERT_TRUE(demo.Started());
    // The places are read from the output, so the demo must have reported that it is ready first.
    ASSERT_TRUE(demo.WaitFor("ready", kStepBoundMs)) << demo.Output();
    const std::map<int, Place> places = PlacesOf(demo.Output());
    // The four are the editor 4000, the bold button 4001, the colour button 4016 and button 1,
    // which ends the dialog.
    ASSERT_EQ(places.size(), 4u) << demo.Output();
    const Place editor = places.at(4000);

    Click(display, editor);
    // xdotool types into the window that has the keyboard, so text sent earlier could be lost.
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).keyboard; })) << "no keyboard";
    RunXdotool(display, {"type", "Hello world"});
    // The buttons format the selection, so the whole text is selected before they are clicked.
    RunXdotool(display, {"key", "ctrl+a"});
    Click(display, places.at(4001));
    Click(display, places.at(4016));
    ASSERT_TRUE(Eventually([&] { return ColourDialogShown(display); })) << "no colour dialog\n" << demo.Output();
    // Alt with a letter moves to the field for that colour part. Blue answers to u.
    for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
             {"alt+r", "255"}, {"alt+g", "0"}, {"alt+u", "0"}})
    {
        RunXdotool(display, {"key", field});
        RunXdotool(display, {"type", value});
    }
    RunXdotool(display, {"key", "Return"});
    // The next key must reach the editor, so the test waits until the dialog has gone.
    ASSERT_TRUE(Eventually([&] { return !ColourDialogShown(display); })) << "the colour dialog stayed";
    // The caret to the end, so the text shows in its own colour.
    RunXdotool(display, {"key", "ctrl+End"});
    const Shot shot = SettledShot(display, Shot{});
    KeepScreen(shot, "richtext-bold-red");
    // Asking for more than 60 red pixels keeps a few stray ones from passing as text.
    EXPECT_GT(shot.Count(editor.left, editor.top, editor.right, editor.bottom, IsRed), 60)
        << "no red text in the editor";

    Click(display, places.at(1));
    ASSERT_TRUE(demo.WaitFor("RTF-END", kStepBoundMs)) << demo.Output();
    const std::string out = demo.Output();
    const std::string rtf = out.substr(out.find("RTF-BEGIN"));
    EXPECT_NE(rtf.find("Hello world"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\b"), std::string::npos) << rtf;
    // The colour stands in the RTF colour table, and \cf1 refers to its first entry after the
    // automatic colour.
    EXPECT_NE(rtf.find("\\red255\\green0\\blue0"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\cf1"), std::string::npos) << rtf;
}

} // namespace richtext_screen_test

#include "tests/XMacrosEnd.h"
