// A new user's first piece, on a real X server, with the mouse and the keys
// only: a Piano manuscript from File > New, G major and 3/4 through the
// Staff Tools palette, then notes from the Notes palette. Each step waits
// for the screen to show its effect and checks it there.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/HeadlessProgramView.h"
#include "tests/XvfbScreen.h"

#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

namespace new_user_scenario
{

using namespace xvfb_test;

std::string Said(const std::string& display, const std::vector<std::string>& args,
                 const std::string& until)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    Process tool(argv, EnvironmentWith({{"DISPLAY", display}}));
    if (!tool.Started())
        return "";
    tool.WaitFor(until, 15000);
    return tool.Output();
}

struct Rect
{
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The top-level window with the title, frame and caption included, once it
// is shown; false when none comes. A search that ends without an answer is
// asked again: xdotool gives up on an X error, and one comes whenever a
// window it looks at goes away meanwhile (the splash, a tool tip, a menu).
bool WindowNamed(const std::string& display, const std::string& title, Rect* rect)
{
    const auto once = [&]
    {
        const std::string found = Said(
            display, {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, "\n");
        const std::string id = found.substr(0, found.find('\n'));
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const std::string geometry = Said(display, {"getwindowgeometry", id}, "Geometry:");
        int x = 0, y = 0, w = 0, h = 0;
        const size_t position = geometry.find("Position: ");
        const size_t size = geometry.find("Geometry: ");
        if (position == std::string::npos || size == std::string::npos ||
            std::sscanf(geometry.c_str() + position, "Position: %d,%d", &x, &y) != 2 ||
            std::sscanf(geometry.c_str() + size, "Geometry: %dx%d", &w, &h) != 2)
            return false;
        *rect = {x, y, x + w, y + h};
        return true;
    };
    return Eventually(once, 60000);
}

void Click(const std::string& display, int x, int y)
{
    // Through a point beside it, as a hand brings the pointer there.
    RunXdotool(display, {"mousemove", std::to_string(x - 6), std::to_string(y - 4)});
    RunXdotool(display, {"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

// Clicks and waits for the screen to change and hold still.
Shot ClickAndSettle(const std::string& display, int x, int y, const Shot& before)
{
    Click(display, x, y);
    return SettledShot(display, before);
}

// Screens until one shows what the check looks for (a minute at most: a
// busy machine may take long to paint), then the screen once it holds
// still; the last screen when none does.
template <typename Check> Shot ShotWhere(const std::string& display, Shot shot, Check check)
{
    for (int tries = 0; tries < 600 && !check(shot); ++tries)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shot = TakeScreenshot(display);
    }
    return check(shot) ? SettledShot(display, Shot{}) : shot;
}

// The page's first five-line staff below `from` at column x: the rows of
// its lines, found as the dark rows of a white page.
std::vector<int> StaffLines(const Shot& shot, int x, int from)
{
    std::vector<int> lines;
    for (int y = from; y < shot.height - 20 && lines.size() < 5; ++y)
    {
        if (!IsDark(shot.At(x, y)))
            continue;
        // A line runs on both sides; a note stem or barline does not.
        if (!IsDark(shot.At(x - 12, y)) || !IsDark(shot.At(x + 12, y)))
            continue;
        if (!lines.empty() && y - lines.back() > 12)
            lines.clear();
        if (lines.empty() || y - lines.back() > 1)
            lines.push_back(y);
    }
    if (lines.size() < 5)
        lines.clear();
    return lines;
}

// The barlines crossing a staff: columns dark from its top line to its
// bottom line, white paper on their left and
// the staff's lines coming to them.
std::vector<int> Barlines(const Shot& shot, const std::vector<int>& lines)
{
    std::vector<int> bars;
    for (int x = 0; x < shot.width; ++x)
    {
        bool through = true;
        for (int y = lines.front(); y <= lines.back() && through; ++y)
            through = IsDark(shot.At(x, y));
        // With the page's paper on its left: not a palette's edge.
        through = through && x > 3 && x + 4 < shot.width &&
                  IsWhite(shot.At(x - 1, (lines[0] + lines[1]) / 2)) &&
                  IsDark(shot.At(x - 3, lines[0])) && IsDark(shot.At(x - 3, lines[4]));
        if (through && (bars.empty() || x - bars.back() > 3))
            bars.push_back(x);
    }
    return bars;
}

int DarkIn(const Shot& shot, int left, int top, int right, int bottom)
{
    return shot.Count(left, top, right, bottom, IsDark);
}

// Pixels of a rectangle that differ between two screens.
int DifferIn(const Shot& a, const Shot& b, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = std::max(top, 0); y < bottom && y < a.height && y < b.height; ++y)
        for (int x = std::max(left, 0); x < right && x < a.width && x < b.width; ++x)
            n += a.At(x, y) != b.At(x, y);
    return n;
}

// Filled note heads on a row between two columns: runs of at least five
// columns each dark over most of the rows around it (a stem is thinner,
// a staff line lower). The middles of the runs, left to right.
std::vector<int> HeadsOnRow(const Shot& shot, int left, int right, int row)
{
    std::vector<int> heads;
    int run = 0;
    for (int x = left; x <= right; ++x)
    {
        int dark = 0;
        for (int y = row - 2; y <= row + 2; ++y)
            dark += IsDark(shot.At(x, y));
        const bool head = dark >= 4 && x < right;
        if (head)
            ++run;
        else
        {
            if (run >= 5)
                heads.push_back(x - run / 2 - 1);
            run = 0;
        }
    }
    return heads;
}

// Polls for the file until it exists with content; false after a minute.
bool FileArrives(const std::string& path)
{
    std::error_code error;
    for (int tries = 0; tries < 600; ++tries)
    {
        if (std::filesystem::exists(path, error) && std::filesystem::file_size(path, error) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void Drag(const std::string& display, int x0, int y0, int x1, int y1)
{
    RunXdotool(display, {"mousemove", std::to_string(x0), std::to_string(y0)});
    RunXdotool(display, {"mousedown", "1"});
    for (int i = 1; i <= 4; ++i)
        RunXdotool(display, {"mousemove", std::to_string(x0 + (x1 - x0) * i / 4),
                             std::to_string(y0 + (y1 - y0) * i / 4 - (i == 2 ? 4 : 0))});
    RunXdotool(display, {"mouseup", "1"});
}

// What a program run prints (pdfinfo, pdftoppm).
std::string RunTool(const std::vector<std::string>& argv, const std::string& until)
{
    Process tool(argv, EnvironmentWith({}));
    if (!tool.Started())
        return "";
    tool.WaitFor(until, 30000);
    return tool.Output();
}

int NotesIn(ScoreDocument* document, int staff, int measure)
{
    int count = 0;
    const StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    for (int voice = 0; cell && voice < 4; ++voice)
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
            count += o->typeId == ObjectType::Note;
    return count;
}

// Notes of the measure that carry an attached object of the type.
int AttachedIn(ScoreDocument* document, int staff, int measure, std::uint32_t type)
{
    int count = 0;
    const StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    for (int voice = 0; cell && voice < 4; ++voice)
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
            count += o->typeId == ObjectType::Note && FindAttachedObject(o, type, 0) != nullptr;
    return count;
}

// After an edit the window shows what a refresh (View > Refresh, F5) paints:
// the screen's score area now and after F5 are the same, pixel for pixel.
void ExpectAsRefreshed(const std::string& display, const Shot& now, int top, const char* edit)
{
    RunXdotool(display, {"key", "F5"});
    const Shot refreshed = TakeScreenshot(display);
    const int differing = DifferIn(now, refreshed, 0, top, now.width - 20, now.height - 40);
    if (differing != 0)
    {
        KeepScreen(now, (std::string("unrefreshed-") + edit).c_str());
        KeepScreen(refreshed, (std::string("refreshed-") + edit).c_str());
    }
    EXPECT_EQ(differing, 0) << "after " << edit << " the window differs from its refreshed picture";
}

class NewUserScenarioTest : public SettingsTest
{
};

TEST_F(NewUserScenarioTest, APianoPieceInGMajorAndThreeFourWithTheMouseAndTheKeys)
{
    Process server(
        {"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"},
        EnvironmentWith({}));
    ASSERT_TRUE(server.Started()) << "Xvfb is missing (install the packages of deps/apt.txt)";
    const std::string display = DisplayOf(server);
    ASSERT_FALSE(display.empty()) << server.Output();
    const std::string program = std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax";
    Process app({program}, EnvironmentWith({{"DISPLAY", display},
                                            {"WAYLAND_DISPLAY", ""},
                                            {"VELMORA_TEST", ""},
                                            {"VELMORA_HEADLESS", ""}}));
    ASSERT_TRUE(app.Started());
    Rect frame;
    ASSERT_TRUE(WindowNamed(display, "Velmora", &frame)) << app.Output();
    Shot shot = SettledShot(display, Shot{});
    KeepScreen(shot, "scenario-started");

    // File > New...: the New Manuscript dialog.
    shot = ClickAndSettle(display, 15, 28, shot);
    Click(display, 40, 50);
    Rect dialog;
    ASSERT_TRUE(WindowNamed(display, "New Manuscript", &dialog)) << app.Output();
    shot = SettledShot(display, shot);
    KeepScreen(shot, "scenario-new-manuscript");
    // The third template of the list, Piano, then OK.
    Click(display, dialog.left + 40, dialog.top + 88);
    shot = SettledShot(display, shot);
    shot = ClickAndSettle(display, dialog.left + 340, dialog.top + 267, shot);
    KeepScreen(shot, "scenario-piano");

    // The first system's two staves and the barlines of the upper one.
    const int column = frame.left + 700;
    const std::vector<int> treble = StaffLines(shot, column, 120);
    ASSERT_EQ(treble.size(), 5u) << "no staff on the screen";
    const std::vector<int> bass = StaffLines(shot, column, treble.back() + 8);
    ASSERT_EQ(bass.size(), 5u) << "no second staff";
    const int step = (treble[4] - treble[0]) / 8; // a staff step
    ASSERT_GT(step, 1);
    std::vector<int> bars = Barlines(shot, treble);
    ASSERT_GE(bars.size(), 4u) << "fewer than three measures on the first system";
    // The staff's left end; the signatures' room after the clef.
    int staffLeft = column;
    while (staffLeft > 0 && IsDark(shot.At(staffLeft - 1, treble[0])))
        --staffLeft;
    const int signLeft = staffLeft + 20;
    const int signRight = staffLeft + 60;
    // A place in measure 1 right of the signatures.
    const int inFirst = (staffLeft + 60 + bars[0]) / 2;

    // Staff Tools, its Key Signature tool, a click in measure 1: the Key
    // Selection dialog; one sharp, all staves, OK.
    shot = ClickAndSettle(display, 21, 96, shot);
    Rect staffTools;
    ASSERT_TRUE(WindowNamed(display, "Staff Tools", &staffTools));
    // With the palette shown (it may cover the signatures' room in part).
    shot = SettledShot(display, shot);
    const int keyBefore = DarkIn(shot, signLeft, treble[0] - 3 * step, signRight, treble[4]);
    Click(display, staffTools.left + 41, staffTools.top + 56);
    shot = SettledShot(display, shot);
    Click(display, inFirst, treble[2]);
    Rect keys;
    ASSERT_TRUE(WindowNamed(display, "Key Selection", &keys)) << app.Output();
    shot = SettledShot(display, shot);
    KeepScreen(shot, "scenario-key-selection");
    Click(display, keys.left + 46, keys.top + 102);
    Click(display, keys.left + 264, keys.top + 224);
    shot = SettledShot(display, shot);
    Click(display, keys.left + 436, keys.top + 333);
    shot = ShotWhere(display, shot, [&](const Shot& s)
                     { return DarkIn(s, signLeft, treble[0] - 3 * step, signRight, treble[4]) >
                              keyBefore + 20; });
    KeepScreen(shot, "scenario-g-major");
    // The sharp stands after the clef without a refresh by hand.
    EXPECT_GT(DarkIn(shot, signLeft, treble[0] - 3 * step, signRight, treble[4]), keyBefore + 20)
        << "no key signature shown after the dialog";
    ExpectAsRefreshed(display, shot, frame.top + 115, "the key signature");

    // The Time Signature tool, a click in measure 1: 3 beats, OK.
    Click(display, staffTools.left + 66, staffTools.top + 56);
    shot = SettledShot(display, shot);
    Click(display, inFirst + 10, treble[2]);
    Rect time;
    ASSERT_TRUE(WindowNamed(display, "Time Signature", &time)) << app.Output();
    shot = SettledShot(display, shot);
    RunXdotool(display, {"type", "3"});
    shot = SettledShot(display, shot);
    const Shot beforeTime = shot;
    shot = ClickAndSettle(display, time.left + 408, time.top + 202, shot);
    KeepScreen(shot, "scenario-three-four");
    EXPECT_TRUE(shot.pixels != beforeTime.pixels) << "no change after the time signature";
    ExpectAsRefreshed(display, shot, frame.top + 115, "the time signature");

    // The Notes palette: a half and a quarter in measure 1 of each staff,
    // three quarters in measure 2 above and two eighths and a half below.
    // Each note goes right of the ones before it in its measure.
    shot = ClickAndSettle(display, frame.left + 48, frame.top + 100, shot);
    Rect notes;
    ASSERT_TRUE(WindowNamed(display, "Notes", &notes));
    // The palettes open clear of the menu and tool bars: a click meant for
    // File or a main tool reaches it.
    EXPECT_GT(staffTools.top, frame.top + 112) << "the Staff Tools palette covers the tool bar";
    EXPECT_GT(notes.top, frame.top + 112) << "the Notes palette covers the tool bar";
    // Dragged by its caption the palette follows the pointer, no farther;
    // and back again.
    for (const int sign : {1, -1})
    {
        const Rect was = notes;
        const int x = was.left + 40, y = was.top + 10;
        Drag(display, x, y, x + 50 * sign, y + 30 * sign);
        Rect moved;
        EXPECT_TRUE(Eventually(
            [&] {
                return WindowNamed(display, "Notes", &moved) && moved.left == was.left + 50 * sign &&
                       moved.top == was.top + 30 * sign;
            },
            60000))
            << "the palette went from " << was.left << "," << was.top << " to " << moved.left
            << "," << moved.top;
        notes = moved;
    }
    shot = SettledShot(display, shot);
    const auto pick = [&](int column, int row) {
        Click(display, notes.left + 17 + 25 * column, notes.top + 32 + 25 * row);
        shot = SettledShot(display, shot);
        KeepScreen(shot, ("scenario-picked-" + std::to_string(column) + std::to_string(row)).c_str());
    };
    const int high = (treble[1] + treble[2]) / 2; // a space of the upper staff
    const int low = (bass[1] + bass[2]) / 2;
    // A place in a measure (1 to 4) of the first system right of the
    // notes it shows on the row, as the screen shows it now.
    const auto placeIn = [&](int measure, int row) {
        const std::vector<int> now = Barlines(shot, treble);
        if (now.size() < 4)
            return 0;
        const int right = now[static_cast<size_t>(measure - 1)];
        const int left = measure == 1 ? right - 150 : now[static_cast<size_t>(measure - 2)];
        const std::vector<int> heads = HeadsOnRow(shot, left + 4, right - 4, row);
        return heads.empty() ? left + 30 : heads.back() + 30;
    };
    int entered = 0;
    const auto enter = [&](int measure, int row) {
        const int x = placeIn(measure, row);
        ASSERT_GT(x, 0);
        const Shot before = shot;
        shot = ClickAndSettle(display, x, row, shot);
        EXPECT_TRUE(shot.pixels != before.pixels) << "no note in measure " << measure;
        KeepScreen(shot, ("scenario-entered-" + std::to_string(++entered)).c_str());
    };
    pick(2, 0); // half
    enter(1, high);
    enter(1, low);
    pick(3, 0); // quarter
    enter(1, high);
    enter(1, low);
    enter(2, high);
    enter(2, high);
    enter(2, high);
    pick(0, 1); // eighth
    enter(2, low);
    enter(2, low);
    pick(2, 0);
    enter(2, low);
    KeepScreen(shot, "scenario-notes");

    // Shift held over the score puts the Notes palette in rests; a click then
    // enters a rest, and letting Shift go brings the notes back. Undo takes
    // the rest away again.
    {
        const Shot plain = shot;
        const int buttonLeft = notes.left + 6, buttonTop = notes.top + 21;
        const auto noteRest = [&](const Shot& s, const Shot& than)
        { return DifferIn(s, than, buttonLeft, buttonTop, buttonLeft + 22, buttonTop + 22); };
        const int x = placeIn(4, high);
        ASSERT_GT(x, 0);
        RunXdotool(display, {"mousemove", std::to_string(x), std::to_string(high)});
        RunXdotool(display, {"keydown", "shift"});
        shot = ShotWhere(display, shot, [&](const Shot& s) { return noteRest(s, plain) > 20; });
        KeepScreen(shot, "scenario-shift-rests");
        EXPECT_GT(noteRest(shot, plain), 20) << "Shift did not turn the palette to rests";
        const Shot beforeRest = shot;
        RunXdotool(display, {"click", "1"});
        shot = SettledShot(display, beforeRest);
        RunXdotool(display, {"keyup", "shift"});
        shot = ShotWhere(display, shot, [&](const Shot& s) { return noteRest(s, plain) == 0; });
        KeepScreen(shot, "scenario-shift-let-go");
        EXPECT_EQ(noteRest(shot, plain), 0) << "the Note/Rest button stays in rests after Shift";
        // The pointer leaves the score for the palette's caption (the entry
        // shadow goes with it): the rest is there; Ctrl+Z takes it away.
        const auto restArea = [&](const Shot& s)
        { return DifferIn(s, plain, x - 40, treble[0] - 3 * step, x + 60, treble[4] + 3 * step); };
        RunXdotool(display, {"mousemove", std::to_string(notes.left + 40), std::to_string(notes.top + 10)});
        shot = ShotWhere(display, shot, [&](const Shot& s) { return restArea(s) > 20; });
        EXPECT_GT(restArea(shot), 20) << "no rest entered by Shift+click";
        RunXdotool(display, {"key", "ctrl+z"});
        shot = ShotWhere(display, shot, [&](const Shot& s) { return restArea(s) == 0; });
        KeepScreen(shot, "scenario-rest-undone");
        EXPECT_EQ(restArea(shot), 0) << "Ctrl+Z did not take the rest away";
        ExpectAsRefreshed(display, shot, frame.top + 115, "the notes, a rest and its undo");
    }
    const auto headsInMeasure = [&](const Shot& s, int measure)
    {
        const std::vector<int> at = Barlines(s, treble);
        if (at.size() < 4)
            return std::vector<int>{};
        const size_t m = static_cast<size_t>(measure);
        return HeadsOnRow(s, at[m - 2] + 4, at[m - 1] - 4, high);
    };
    shot = ShotWhere(display, shot, [&](const Shot& s) { return headsInMeasure(s, 2).size() == 3; });
    bars = Barlines(shot, treble);
    ASSERT_GE(bars.size(), 4u);
    const std::vector<int> secondHeads = HeadsOnRow(shot, bars[0] + 4, bars[1] - 4, high);
    ASSERT_EQ(secondHeads.size(), 3u) << "measure 2 has not its three notes";

    // The pointer: a click on the last note of measure 2 and Delete.
    shot = ClickAndSettle(display, frame.left + 138, frame.top + 100, shot);
    shot = ClickAndSettle(display, secondHeads[2], high, shot);
    RunXdotool(display, {"key", "Delete"});
    shot = ShotWhere(display, shot, [&](const Shot& s) { return headsInMeasure(s, 2).size() == 2; });
    KeepScreen(shot, "scenario-deleted");
    bars = Barlines(shot, treble);
    EXPECT_EQ(HeadsOnRow(shot, bars[0] + 4, bars[1] - 4, high).size(), 2u)
        << "the clicked note is still shown";

    // A marquee round measure 2 of both staves, Copy; a double click on
    // empty paper at measure 3's start puts the caret there, Paste.
    const int above = treble[0] - 5 * step, below = bass[4] + 5 * step;
    Drag(display, bars[0] + 4, above, bars[1] - 4, below);
    shot = SettledShot(display, shot);
    // Edit > Copy.
    shot = ClickAndSettle(display, frame.left + 51, frame.top + 32, shot);
    shot = ClickAndSettle(display, frame.left + 74, frame.top + 120, shot);
    RunXdotool(display, {"mousemove", std::to_string(bars[1] + 8), std::to_string(treble[1] + step)});
    RunXdotool(display, {"click", "--repeat", "2", "1"});
    shot = SettledShot(display, shot);
    KeepScreen(shot, "scenario-target");
    // Edit > Paste.
    shot = ClickAndSettle(display, frame.left + 51, frame.top + 32, shot);
    KeepScreen(shot, "scenario-edit-menu");
    shot = ClickAndSettle(display, frame.left + 74, frame.top + 158, shot);
    // A click on empty paper ends the selection.
    shot = ClickAndSettle(display, bars[1] + 40, below + 8 * step, shot);
    shot = ShotWhere(display, shot, [&](const Shot& s) { return headsInMeasure(s, 3).size() == 2; });
    KeepScreen(shot, "scenario-pasted");
    bars = Barlines(shot, treble);
    EXPECT_EQ(HeadsOnRow(shot, bars[1] + 4, bars[2] - 4, high).size(), 2u)
        << "measure 3 did not get measure 2's notes";
    ExpectAsRefreshed(display, shot, frame.top + 115, "the paste");

    // The Graphics palette: a tie from measure 1's last note to measure
    // 2's first (the same pitch), a slur over measure 2's two notes.
    shot = ClickAndSettle(display, frame.left + 71, frame.top + 100, shot);
    Rect graphics;
    ASSERT_TRUE(WindowNamed(display, "Graphics", &graphics));
    const std::vector<int> firstHeads = HeadsOnRow(shot, bars[0] - 150, bars[0] - 4, high);
    std::vector<int> heads = HeadsOnRow(shot, bars[0] + 4, bars[1] - 4, high);
    // The half note's head is hollow: the quarter is the one found.
    ASSERT_FALSE(firstHeads.empty());
    ASSERT_EQ(heads.size(), 2u);
    Click(display, graphics.left + 42, graphics.top + 32);
    shot = SettledShot(display, shot);
    Drag(display, firstHeads.back(), high, heads[0], high);
    const Shot beforeTie = shot;
    shot = SettledShot(display, shot);
    EXPECT_TRUE(shot.pixels != beforeTie.pixels) << "no tie drawn";
    KeepScreen(shot, "scenario-tie");
    // The new tie stays selected, its end handle on the slur's first note:
    // the pointer and a click on empty paper let it go before the slur.
    shot = ClickAndSettle(display, frame.left + 138, frame.top + 100, shot);
    shot = ClickAndSettle(display, bars[1] + 40, below + 8 * step, shot);
    KeepScreen(shot, "scenario-tie-let-go");
    // The pointer put the Graphics palette away: the Graphics tool again,
    // then its Slur button.
    shot = ClickAndSettle(display, frame.left + 71, frame.top + 100, shot);
    ASSERT_TRUE(WindowNamed(display, "Graphics", &graphics));
    Click(display, graphics.left + 17, graphics.top + 32);
    shot = SettledShot(display, shot);
    KeepScreen(shot, "scenario-slur-tool");
    Drag(display, heads[0], high, heads[1], high);
    const Shot beforeSlur = shot;
    shot = SettledShot(display, shot);
    EXPECT_TRUE(shot.pixels != beforeSlur.pixels) << "no slur drawn";
    // The pointer again and a click on empty paper end the slur's drag and
    // its selection.
    shot = ClickAndSettle(display, frame.left + 138, frame.top + 100, shot);
    shot = ClickAndSettle(display, bars[1] + 40, below + 8 * step, shot);
    KeepScreen(shot, "scenario-curves");

    // Undo takes the slur away, Redo brings back the same picture: the
    // score's picture as Refresh paints it whole.
    RunXdotool(display, {"key", "F5"});
    shot = SettledShot(display, shot);
    const Shot done = shot;
    RunXdotool(display, {"key", "ctrl+z"});
    shot = ShotWhere(display, shot, [&](const Shot& s) { return s.pixels != done.pixels; });
    KeepScreen(shot, "scenario-undone");
    EXPECT_TRUE(shot.pixels != done.pixels) << "Undo changed nothing on the screen";
    RunXdotool(display, {"key", "ctrl+y"});
    shot = ShotWhere(display, shot, [&](const Shot& s) { return s.pixels == done.pixels; });
    KeepScreen(shot, "scenario-redone");
    EXPECT_TRUE(shot.pixels == done.pixels) << "Redo did not bring the picture back";

    // File > Save As..., a name typed, Enter.
    const std::string saved = root_ / "FirstPiece.vl";
    shot = ClickAndSettle(display, frame.left + 19, frame.top + 32, shot);
    Click(display, frame.left + 54, frame.top + 158);
    Rect saveAs;
    ASSERT_TRUE(WindowNamed(display, "Save As", &saveAs)) << app.Output();
    shot = SettledShot(display, shot);
    RunXdotool(display, {"type", saved});
    RunXdotool(display, {"key", "Return"});
    ASSERT_TRUE(FileArrives(saved)) << app.Output();
    shot = SettledShot(display, shot);
    // A copy for the checks: the program holds the lock of its file.
    const std::string checked = root_ / "Checked.vl";
    std::filesystem::copy_file(saved, checked);
    if (const char* keep = std::getenv("VELMORA_KEEP_PICTURES"))
    {
        std::error_code ignored;
        std::filesystem::copy_file(saved, std::filesystem::path(keep) / "scenario-saved.vl",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }

    // File > Close, then the file from the File menu's list of recent files.
    shot = ClickAndSettle(display, frame.left + 19, frame.top + 32, shot);
    Click(display, frame.left + 44, frame.top + 92);
    shot = ShotWhere(display, shot,
                     [](const Shot& s) { return s.Count(0, 200, 800, 600, IsWhite) < 1000; });
    KeepScreen(shot, "scenario-closed");
    EXPECT_LT(shot.Count(0, 200, 800, 600, IsWhite), 1000) << "the score is still shown";
    shot = ClickAndSettle(display, frame.left + 19, frame.top + 32, shot);
    KeepScreen(shot, "scenario-recent");
    Click(display, frame.left + 64, frame.top + 167);
    shot = ShotWhere(display, shot, [&](const Shot& s)
                     { return s.Count(0, 200, 800, 600, IsWhite) > 100000 &&
                              StaffLines(s, column, 120).size() == 5; });
    KeepScreen(shot, "scenario-reopened");
    ASSERT_GT(shot.Count(0, 200, 800, 600, IsWhite), 100000) << "the score did not open again";
    ASSERT_EQ(StaffLines(shot, column, 120).size(), 5u) << "the score did not open again";

    // File > Print..., Print to file, OK, a name typed, Enter.
    const std::string pdf = root_ / "FirstPiece.pdf";
    shot = ClickAndSettle(display, frame.left + 19, frame.top + 32, shot);
    Click(display, frame.left + 44, frame.top + 243);
    Rect print;
    ASSERT_TRUE(WindowNamed(display, "Print", &print)) << app.Output();
    shot = SettledShot(display, shot);
    Click(display, print.left + 377, print.top + 140);
    shot = SettledShot(display, shot);
    Click(display, print.left + 562, print.top + 311);
    Rect printFile;
    ASSERT_TRUE(WindowNamed(display, "Save Print File", &printFile)) << app.Output();
    shot = SettledShot(display, shot);
    RunXdotool(display, {"type", pdf});
    RunXdotool(display, {"key", "Return"});
    ASSERT_TRUE(FileArrives(pdf)) << app.Output();
    shot = SettledShot(display, shot);
    KeepScreen(shot, "scenario-final");

    // The saved notes, tie and slur, read back by the model.
    {
        HeadlessProgramView score(checked);
        ASSERT_NE(score.view(), nullptr) << "the saved file does not open";
        ScoreDocument* document = score.view()->document;
        ASSERT_EQ(document->staffCount, 2);
        struct Expected
        {
            int staff, measure, notes;
        };
        const Expected table[] = {{1, 1, 2}, {2, 1, 2}, {1, 2, 2}, {2, 2, 3}, {1, 3, 2}, {2, 3, 3},
                                  {1, 4, 0}, {2, 4, 0}};
        for (const Expected& e : table)
        {
            SCOPED_TRACE("staff " + std::to_string(e.staff) + " measure " + std::to_string(e.measure));
            EXPECT_EQ(NotesIn(document, e.staff, e.measure), e.notes);
        }
        EXPECT_EQ(AttachedIn(document, 1, 1, ObjectType::Tie), 1) << "no tie from measure 1";
        EXPECT_EQ(AttachedIn(document, 1, 2, ObjectType::Slur), 2) << "no slur over measure 2";
    }

    // The PDF: one page with ink on it.
    const std::string info = RunTool({"pdfinfo", pdf}, "Page size");
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    const std::string page = root_ / "page";
    RunTool({"pdftoppm", "-r", "40", "-png", "-singlefile", pdf, page}, "never");
    win::test::Image printed;
    ASSERT_TRUE(win::test::ReadPng(page + ".png", printed));
    EXPECT_GT(win::test::InkPixels(printed), 500u) << "the printed page is blank";

    // The first two systems on the screen as the stored picture has them,
    // placed by the first staff line's left end.
    const std::vector<int> finalTreble = StaffLines(shot, column, 120);
    ASSERT_EQ(finalTreble.size(), 5u);
    int finalLeft = column;
    while (finalLeft > 0 && IsDark(shot.At(finalLeft - 1, finalTreble[0])))
        --finalLeft;
    const Rect area{finalLeft - 20, finalTreble[0] - 80, finalLeft + 700, finalTreble[0] + 300};
    win::test::Image picture;
    picture.width = area.right - area.left;
    picture.height = area.bottom - area.top;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
        {
            const std::uint32_t c = shot.At(std::clamp(x, 0, shot.width - 1), std::clamp(y, 0, shot.height - 1));
            picture.pixels.push_back((c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16);
        }
    const std::string golden =
        std::string(VELMORA_SOURCE_DIR) + "/tests/fixtures/shell/new_user_piece.png";
    std::string detail;
    const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(picture, golden, &detail);
    EXPECT_TRUE(outcome == win::test::GoldenOutcome::Matches ||
                outcome == win::test::GoldenOutcome::Written)
        << detail;
}

} // namespace new_user_scenario

#include "tests/XMacrosEnd.h"
