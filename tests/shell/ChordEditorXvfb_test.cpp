// The program on a real X server: Text > Create/Edit Chords shows the
// built-in chord set as a grid of diagrams; Space opens Edit Chord
// Diagrams on the current cell, where a click adds a dot and a Ctrl+click a
// barre; Save and Exit return to the editor, whose File > Save As writes
// MY.CHD with the changed diagram.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/XvfbScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace chord_editor_screen_test
{

using namespace xvfb_test;

struct Placed
{
    int left = 0, top = 0, width = 0, height = 0;
};

// The shown top-level window with the title, or an empty rectangle.
Placed WindowNamed(const std::string& display, const std::string& title)
{
    Placed placed;
    Process search({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                   EnvironmentWith({{"DISPLAY", display}}));
    if (!search.Started())
        return placed;
    search.WaitFor("\n", 3000);
    std::istringstream ids(search.Output());
    std::string id;
    if (!(ids >> id) || id.empty() || id[0] < '0' || id[0] > '9')
        return placed;
    Process geometry({"xdotool", "getwindowgeometry", "--shell", id}, EnvironmentWith({{"DISPLAY", display}}));
    geometry.WaitFor("HEIGHT=", 3000);
    geometry.WaitFor("SCREEN", 1000);
    std::istringstream lines(geometry.Output());
    std::string line;
    while (std::getline(lines, line))
    {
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

Placed WaitForWindow(const std::string& display, const std::string& title)
{
    Placed placed;
    Eventually([&] {
        placed = WindowNamed(display, title);
        return placed.width > 0;
    });
    return placed;
}

// The diagram editor's preview: the white square right of its lists, and
// in it the string lines (x) and fret lines (y) of the drawn grid.
struct Preview
{
    int left = 0, top = 0, right = 0, bottom = 0;
    std::vector<int> strings;
    std::vector<int> frets;
};

// Centres of runs of neighbouring indexes.
std::vector<int> Runs(const std::vector<int>& marked)
{
    std::vector<int> centres;
    for (std::size_t i = 0; i < marked.size();)
    {
        std::size_t j = i;
        while (j + 1 < marked.size() && marked[j + 1] == marked[j] + 1)
            ++j;
        centres.push_back((marked[i] + marked[j]) / 2);
        i = j + 1;
    }
    return centres;
}

Preview FindPreview(const Shot& shot, const Placed& dialog)
{
    Preview p;
    const int y = dialog.top + dialog.height * 3 / 10;
    int x = dialog.left + dialog.width * 45 / 100;
    while (x < dialog.left + dialog.width && !IsWhite(shot.At(x, y)))
        ++x;
    p.left = x;
    // Along the edges, one pixel inside, where the diagram never reaches.
    int top = y;
    while (top > dialog.top && IsWhite(shot.At(p.left + 1, top - 1)))
        --top;
    p.top = top;
    int right = p.left;
    while (right < dialog.left + dialog.width && IsWhite(shot.At(right, p.top + 1)))
        ++right;
    p.right = right;
    int bottom = y;
    while (bottom < dialog.top + dialog.height && IsWhite(shot.At(p.left + 1, bottom)))
        ++bottom;
    p.bottom = bottom;
    // Long dark columns are strings (the frame's sides included); rows dark
    // across most of the grid's width are fret lines (the nut band, the
    // inner lines and the frame's foot), where a row of dots is not.
    std::vector<int> columns, rows;
    const int height = p.bottom - p.top;
    for (int xx = p.left; xx < p.right; ++xx)
        if (shot.Count(xx, p.top, xx + 1, p.bottom, IsDark) > height / 4)
            columns.push_back(xx);
    p.strings = Runs(columns);
    if (p.strings.size() < 2)
        return p;
    const int gridWidth = p.strings.back() - p.strings.front();
    for (int yy = p.top; yy < p.bottom; ++yy)
        if (shot.Count(p.strings.front(), yy, p.strings.back() + 1, yy + 1, IsDark) > gridWidth * 9 / 10)
            rows.push_back(yy);
    p.frets = Runs(rows);
    return p;
}

std::vector<std::uint8_t> Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ChordEditorScreenTest : public SettingsTest
{
};

TEST_F(ChordEditorScreenTest, ADiagramEditedOnScreenIsSavedAsMyChd)
{
    const std::filesystem::path score = root_ / "Chords.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    const std::filesystem::path saved = root_ / "MY.CHD";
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
    ASSERT_TRUE(Eventually([&] { return WindowsShown(display).keyboard; })) << "the program does not have the keyboard";

    // Text > Create/Edit Chords.
    const int closed = WindowsShown(display).menus;
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt)
    {
        RunXdotool(display, {"key", "alt+t"});
        opened = Eventually([&] { return WindowsShown(display).menus > closed; }, kStepBoundMs / 3);
    }
    ASSERT_TRUE(opened) << "no Text menu";
    RunXdotool(display, {"key", "c"});
    const Placed editor = WaitForWindow(display, "Chord Symbol Editor - VL Default");
    ASSERT_GT(editor.width, 0) << "no chord symbol editor\n" << app.Output();
    const Shot grid = SettledShot(display, before);
    KeepScreen(grid, "chord-editor");
    // Diagrams in the cells: many dark grid lines and dots.
    EXPECT_GT(grid.Count(editor.left, editor.top + 60, editor.left + editor.width, editor.top + editor.height - 60,
                         IsDark),
              5000);

    // Space edits the current cell, A major.
    RunXdotool(display, {"key", "space"});
    const Placed diagrams = WaitForWindow(display, "Edit Chord Diagrams - VL Default");
    ASSERT_GT(diagrams.width, 0) << "Space did not open Edit Chord Diagrams\n" << app.Output();
    const Shot shown = SettledShot(display, grid);
    KeepScreen(shown, "chord-diagrams");
    const Preview preview = FindPreview(shown, diagrams);
    ASSERT_EQ(preview.strings.size(), 6u) << "strings of the preview not found";
    ASSERT_EQ(preview.frets.size(), 5u) << "fret lines of the preview not found";
    // The nut band, the three inner fret lines and the foot.
    const std::vector<int>& lines = preview.frets;
    // A dot in the first fret space of the highest string.
    const int dotX = preview.strings[5];
    const int dotY = (lines[0] + lines[1]) / 2;
    const int dark = shown.Count(dotX - 3, dotY - 3, dotX + 4, dotY + 4, IsDark);
    RunXdotool(display, {"mousemove", std::to_string(dotX), std::to_string(dotY), "click", "1"});
    const Shot dotted = SettledShot(display, shown);
    KeepScreen(dotted, "chord-diagrams-dot");
    EXPECT_GT(dotted.Count(dotX - 3, dotY - 3, dotX + 4, dotY + 4, IsDark), dark + 20) << "no dot drawn";
    // Ctrl+click in the third space of the second string: a barre to the
    // highest string.
    const int barreY = (lines[2] + lines[3]) / 2;
    RunXdotool(display, {"mousemove", std::to_string(preview.strings[1]), std::to_string(barreY), "keydown",
                         "ctrl", "click", "1", "keyup", "ctrl"});
    const Shot barred = SettledShot(display, dotted);
    KeepScreen(barred, "chord-diagrams-barre");

    // Save, then Exit: the buttons in dialog units from the preview's
    // place (the preview stands at 155, 7 and is 110 units square).
    const double unitX = (preview.right - preview.left) / 110.0;
    const double unitY = (preview.bottom - preview.top) / 110.0;
    const auto button = [&](int duX, int duY) {
        return std::vector<std::string>{
            "mousemove", std::to_string(preview.left + static_cast<int>((duX - 155) * unitX)),
            std::to_string(preview.top + static_cast<int>((duY - 7) * unitY)), "click", "1"};
    };
    RunXdotool(display, button(336, 82));
    const Shot afterSave = SettledShot(display, barred);
    RunXdotool(display, button(336, 116));
    ASSERT_TRUE(Eventually([&] { return WindowNamed(display, "Edit Chord Diagrams - VL Default").width == 0; }))
        << "Exit did not close the diagram dialog";
    (void)afterSave;

    // File > Save As in the editor's menu bar, then the name.
    RunXdotool(display, {"mousemove", std::to_string(editor.left + 18), std::to_string(editor.top + 32), "click",
                         "1"});
    RunXdotool(display, {"key", "a"});
    const Placed save = WaitForWindow(display, "Save Chord Definition File");
    ASSERT_GT(save.width, 0) << "no save dialog\n" << app.Output();
    RunXdotool(display, {"type", saved.string()});
    RunXdotool(display, {"key", "Return"});
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(saved); })) << app.Output();
    const std::vector<std::uint8_t> bytes = Bytes(saved);
    ASSERT_GT(bytes.size(), 138u);
    const int count = bytes[10] | bytes[11] << 8;
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
    {
        const std::size_t at = 138 + static_cast<std::size_t>(i) * 22;
        ASSERT_LE(at + 22, bytes.size());
        if (bytes[at] != 0 || bytes[at + 1] != 9)
            continue;
        found = true;
        EXPECT_EQ(bytes[at + 2 + 5], 1) << "the dot";
        EXPECT_EQ(bytes[at + 15] & 0x7F, 1) << "the barre";
        EXPECT_EQ(bytes[at + 16], 3);
        EXPECT_EQ(bytes[at + 18], 2);
        EXPECT_EQ(bytes[at + 20], 6);
    }
    EXPECT_TRUE(found) << "A major is not in MY.CHD";
}

} // namespace chord_editor_screen_test

#include "tests/XMacrosEnd.h"
