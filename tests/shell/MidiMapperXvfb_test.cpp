// The MIDI map editor on a real X server: MIDI > MIDI Router Setup opens
// the grid on a new route map; a route typed into it, a destination device
// chosen by a right click and File > Save give a .MRM file.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/XvfbScreen.h"

#include "shell/SettingsStore.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace xvfb_test;

class MidiMapperScreenTest : public SettingsTest
{
};

// The screen rectangle of the shown top-level window whose title begins so.
bool MapperWindowTitled(const std::string& display, const std::string& title, win::RECT* rect)
{
    return ShownWindowRect(display, "^" + title, rect, false);
}

bool IsMapperColour(std::uint32_t c, int red, int green, int blue)
{
    const int r = static_cast<int>(c >> 16 & 0xFF);
    const int g = static_cast<int>(c >> 8 & 0xFF);
    const int b = static_cast<int>(c & 0xFF);
    return std::abs(r - red) < 8 && std::abs(g - green) < 8 && std::abs(b - blue) < 8;
}

// The bounding box of the pixels of a colour inside a rectangle.
win::RECT MapperColourBox(const Shot& shot, const win::RECT& within, int red, int green, int blue)
{
    win::RECT box{within.right, within.bottom, within.left, within.top};
    for (int y = within.top; y < within.bottom && y < shot.height; ++y)
        for (int x = within.left; x < within.right && x < shot.width; ++x)
            if (IsMapperColour(shot.At(x, y), red, green, blue))
            {
                box.left = std::min<int>(box.left, x);
                box.top = std::min<int>(box.top, y);
                box.right = std::max<int>(box.right, x + 1);
                box.bottom = std::max<int>(box.bottom, y + 1);
            }
    return box;
}

std::string ReadSavedMap(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(MidiMapperScreenTest, RouterSetupTypesARouteChoosesADeviceAndSaves)
{
    const std::filesystem::path score = root_ / "Routed.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    const std::filesystem::path maps = root_ / "maps";
    std::filesystem::create_directories(maps);
    ASSERT_EQ(WriteSettingString(kOptionsSection, "MidiMapPath", maps.string().c_str()), 1);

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
    const Shot start = SettledShot(display, Shot{});
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).keyboard; }))
        << "the program does not have the keyboard";

    // MIDI > MIDI Router Setup...: the second item from the end.
    win::RECT dialog{};
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
    {
        RunXdotool(display, {"key", "alt+m"});
        RunXdotool(display, {"key", "Up"});
        RunXdotool(display, {"key", "Up"});
        RunXdotool(display, {"key", "Return"});
        opened = Eventually([&] { return MapperWindowTitled(display, "MIDI Router Setup - ", &dialog); },
                            kStepBoundMs / 3);
        if (!opened)
            RunXdotool(display, {"key", "Escape"});
    }
    ASSERT_TRUE(opened) << "MIDI Router Setup did not open\n" << app.Output();
    const Shot shown = SettledShot(display, start);
    KeepScreen(shown, "midi-mapper-new-route-map");
    // The new route map's typed-and-choice destination columns show cyan.
    const win::RECT cyan = MapperColourBox(shown, dialog, 0, 255, 255);
    ASSERT_GT(cyan.right - cyan.left, 20) << "no cyan destination columns";

    // A route: source channels 1-4 to destination channel 2. The grid has
    // the keyboard; Right leads to the source channels of row 0.
    RunXdotool(display, {"key", "Right"});
    RunXdotool(display, {"type", "1-4"});
    for (int tab = 0; tab < 3; ++tab)
        RunXdotool(display, {"key", "Tab"});
    RunXdotool(display, {"type", "2"});
    RunXdotool(display, {"key", "Return"});
    RunXdotool(display, {"key", "Escape"});

    // Settings > Column Settings...: show the destination device column.
    RunXdotool(display, {"key", "alt+s"});
    RunXdotool(display, {"key", "Return"});
    win::RECT columns{};
    ASSERT_TRUE(Eventually([&] { return MapperWindowTitled(display, "MIDI Mapper - Column Settings", &columns); },
                           kStepBoundMs / 3))
        << "Column Settings did not open\n"
        << app.Output();
    const Shot settings = SettledShot(display, shown);
    KeepScreen(settings, "midi-mapper-column-settings");
    // Destination "Device" is the first box of the right-hand group: Tab
    // order follows the template from the source Device box, past the
    // enabled source boxes (Channels, Banks, Patches, Keys).
    for (int tab = 0; tab < 5; ++tab)
        RunXdotool(display, {"key", "Tab"});
    RunXdotool(display, {"key", "space"});
    RunXdotool(display, {"key", "Return"});
    ASSERT_TRUE(Eventually([&] { return !MapperWindowTitled(display, "MIDI Mapper - Column Settings", &columns); }))
        << "Column Settings stayed open";

    // The destination device column is the magenta one: right click its
    // first row.
    const Shot withDevices = SettledShot(display, settings);
    const win::RECT magenta = MapperColourBox(withDevices, dialog, 255, 0, 255);
    ASSERT_GT(magenta.right - magenta.left, 10) << "the device column is not shown";
    const int x = (magenta.left + magenta.right) / 2;
    const int y = magenta.top + 8;
    RunXdotool(display, {"mousemove", std::to_string(x), std::to_string(y)});
    RunXdotool(display, {"click", "3"});
    RunXdotool(display, {"key", "Escape"});
    const Shot chosen = SettledShot(display, withDevices);
    KeepScreen(chosen, "midi-mapper-device-chosen");
    EXPECT_GT(chosen.Count(magenta.left, magenta.top, magenta.right, magenta.top + 16, IsDark), 10)
        << "no device name in the cell";

    // Ctrl+S on the grid saves; the new map asks for its name.
    RunXdotool(display, {"key", "ctrl+s"});
    win::RECT save{};
    ASSERT_TRUE(Eventually([&] { return MapperWindowTitled(display, "Save Router Setup File", &save); },
                           kStepBoundMs / 3))
        << "the save dialog did not open\n"
        << app.Output();
    RunXdotool(display, {"type", "myroute"});
    RunXdotool(display, {"key", "Return"});
    const std::filesystem::path saved = maps / "MYROUTE.MRM";
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(saved); })) << app.Output();
    ASSERT_TRUE(Eventually([&] { return MapperWindowTitled(display, "MIDI Router Setup - ", &dialog); }));
    const Shot after = SettledShot(display, chosen);
    KeepScreen(after, "midi-mapper-saved");

    const std::string text = ReadSavedMap(saved);
    EXPECT_NE(text.find("SHOW=010101011110101\r\n"), std::string::npos) << text;
    const std::size_t data = text.find("DATA=|1-4||||||");
    ASSERT_NE(data, std::string::npos) << text;
    const std::string line = text.substr(data, text.find("\r\n", data) - data);
    // Channels 1-4 go to the chosen device on channel 2.
    const std::size_t device = std::string("DATA=|1-4||||||").size();
    const std::size_t bar = line.find('|', device);
    ASSERT_NE(bar, std::string::npos);
    EXPECT_GT(bar, device) << "no destination device: " << line;
    EXPECT_EQ(line.substr(bar), "|2|||||||") << line;

    // Exit closes the editor without asking: nothing is left to save.
    RunXdotool(display, {"key", "alt+f"});
    RunXdotool(display, {"key", "x"});
    EXPECT_TRUE(Eventually([&] { return !MapperWindowTitled(display, "MIDI Router Setup - ", &dialog); }))
        << "Exit did not close the editor";
}

} // namespace

#include "tests/XMacrosEnd.h"
