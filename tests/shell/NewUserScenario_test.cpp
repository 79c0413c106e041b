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
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "signs/RepeatEndingObject.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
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
    shot = SettledShot(display, shot);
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
        shot = SettledShot(display, shot);
        KeepScreen(shot, "scenario-shift-rests");
        EXPECT_GT(noteRest(shot, plain), 20) << "Shift did not turn the palette to rests";
        const Shot beforeRest = shot;
        RunXdotool(display, {"click", "1"});
        shot = SettledShot(display, beforeRest);
        RunXdotool(display, {"keyup", "shift"});
        shot = SettledShot(display, shot);
        KeepScreen(shot, "scenario-shift-let-go");
        EXPECT_EQ(noteRest(shot, plain), 0) << "the Note/Rest button stays in rests after Shift";
        // The pointer leaves the score for the palette's caption (the entry
        // shadow goes with it): the rest is there; Ctrl+Z takes it away.
        const auto restArea = [&](const Shot& s)
        { return DifferIn(s, plain, x - 40, treble[0] - 3 * step, x + 60, treble[4] + 3 * step); };
        RunXdotool(display, {"mousemove", std::to_string(notes.left + 40), std::to_string(notes.top + 10)});
        shot = SettledShot(display, shot);
        EXPECT_GT(restArea(shot), 20) << "no rest entered by Shift+click";
        RunXdotool(display, {"key", "ctrl+z"});
        shot = SettledShot(display, shot);
        KeepScreen(shot, "scenario-rest-undone");
        EXPECT_EQ(restArea(shot), 0) << "Ctrl+Z did not take the rest away";
        ExpectAsRefreshed(display, shot, frame.top + 115, "the notes, a rest and its undo");
    }
    shot = SettledShot(display, shot);
    bars = Barlines(shot, treble);
    ASSERT_GE(bars.size(), 4u);
    const std::vector<int> secondHeads = HeadsOnRow(shot, bars[0] + 4, bars[1] - 4, high);
    ASSERT_EQ(secondHeads.size(), 3u) << "measure 2 has not its three notes";

    // The pointer: a click on the last note of measure 2 and Delete.
    shot = ClickAndSettle(display, frame.left + 138, frame.top + 100, shot);
    shot = ClickAndSettle(display, secondHeads[2], high, shot);
    RunXdotool(display, {"key", "Delete"});
    shot = SettledShot(display, shot);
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
    shot = SettledShot(display, shot);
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
    shot = SettledShot(display, shot);
    KeepScreen(shot, "scenario-undone");
    EXPECT_TRUE(shot.pixels != done.pixels) << "Undo changed nothing on the screen";
    RunXdotool(display, {"key", "ctrl+y"});
    shot = SettledShot(display, shot);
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
    shot = SettledShot(display, shot);
    KeepScreen(shot, "scenario-closed");
    EXPECT_LT(shot.Count(0, 200, 800, 600, IsWhite), 1000) << "the score is still shown";
    shot = ClickAndSettle(display, frame.left + 19, frame.top + 32, shot);
    KeepScreen(shot, "scenario-recent");
    Click(display, frame.left + 64, frame.top + 167);
    shot = SettledShot(display, shot);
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

// ---- a musician's whole piece ----

// The pixels that differ between two screens within a rectangle: how many,
// and the box round them.
struct Changed
{
    int count = 0;
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
};

Changed ChangedIn(const Shot& a, const Shot& b, int left, int top, int right, int bottom)
{
    Changed c;
    for (int y = std::max(top, 0); y < bottom && y < a.height && y < b.height; ++y)
        for (int x = std::max(left, 0); x < right && x < a.width && x < b.width; ++x)
            if (a.At(x, y) != b.At(x, y))
            {
                ++c.count;
                c.left = std::min(c.left, x);
                c.right = std::max(c.right, x);
                c.top = std::min(c.top, y);
                c.bottom = std::max(c.bottom, y);
            }
    return c;
}

// Where a note entered between two screens has its head: the middle of the
// widest run of changed columns on its row near the click.
int HeadEntered(const Shot& before, const Shot& after, int x, int row)
{
    int best = 0, bestRun = 0, run = 0;
    for (int cx = x - 40; cx <= x + 41; ++cx)
    {
        bool changed = false;
        for (int y = row - 1; y <= row + 1 && cx <= x + 40; ++y)
            changed = changed || before.At(cx, y) != after.At(cx, y);
        if (changed)
            ++run;
        else
        {
            if (run > bestRun || (run >= 4 && run == bestRun &&
                                  std::abs(cx - run / 2 - x) < std::abs(best - x)))
            {
                bestRun = run;
                best = cx - (run + 1) / 2;
            }
            run = 0;
        }
    }
    return bestRun >= 4 ? best : 0;
}

// The mean row of the changed pixels in a few columns.
int MeanChangedRow(const Shot& a, const Shot& b, int left, int right, int top, int bottom)
{
    int sum = 0, n = 0;
    for (int x = left; x <= right; ++x)
        for (int y = top; y <= bottom; ++y)
            if (a.At(x, y) != b.At(x, y))
            {
                sum += y;
                ++n;
            }
    return n ? sum / n : -1;
}

// The top-level window with the id, or an empty rectangle.
win::RECT RectOf(const std::string& display, unsigned long id)
{
    for (const TopWindow& w : ShownTopWindows(display))
        if (w.id == id)
            return w.rect;
    return {};
}

// The id of the shown window with the title (xdotool's pattern), 0 when none
// comes; asked again as WindowNamed does.
unsigned long WindowIdNamed(const std::string& display, const std::string& title)
{
    unsigned long id = 0;
    Eventually([&] {
        const std::string found =
            Said(display, {"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, "\n");
        id = std::strtoul(found.c_str(), nullptr, 10);
        return id != 0;
    });
    return id;
}

// Moves a window to a place of the screen and waits until it stands there.
bool MoveWindowTo(const std::string& display, unsigned long id, int x, int y)
{
    RunXdotool(display, {"windowmove", std::to_string(id), std::to_string(x), std::to_string(y)});
    return Eventually([&] {
        const win::RECT r = RectOf(display, id);
        return r.left == x && r.top == y;
    });
}

// Windows shown now that were not before: the largest first.
std::vector<TopWindow> NewWindows(const std::vector<TopWindow>& before, const std::vector<TopWindow>& now)
{
    std::vector<TopWindow> out;
    for (const TopWindow& w : now)
        if (std::none_of(before.begin(), before.end(), [&](const TopWindow& b) { return b.id == w.id; }))
            out.push_back(w);
    std::sort(out.begin(), out.end(), [](const TopWindow& a, const TopWindow& b) {
        return (a.rect.right - a.rect.left) * (a.rect.bottom - a.rect.top) >
               (b.rect.right - b.rect.left) * (b.rect.bottom - b.rect.top);
    });
    return out;
}

// A mark of a score as the file keeps it: where it hangs and what it says.
struct Mark
{
    std::uint32_t type = 0;
    int measure = 0; // 0 on a page
    std::string text;
    int glyph = 0;
    bool operator<(const Mark& o) const
    {
        return std::tie(measure, type, text, glyph) < std::tie(o.measure, o.type, o.text, o.glyph);
    }
    bool operator==(const Mark& o) const = default;
};

std::string Describe(const std::vector<Mark>& marks)
{
    std::ostringstream out;
    for (const Mark& m : marks)
        out << "\n  measure " << m.measure << " type " << m.type << " glyph " << m.glyph << " \""
            << m.text << "\"";
    return out.str();
}

void AddMark(std::vector<Mark>* marks, ScoreObject* o, int measure)
{
    Mark m{o->typeId, measure, "", 0};
    if (auto* t = dynamic_cast<TextBearingObject*>(o))
    {
        m.text = t->text ? t->text : "";
        m.glyph = t->glyph;
    }
    if (o->typeId == ObjectType::RepeatEnding)
        m.glyph = static_cast<RepeatEndingObject*>(o)->passes[0];
    marks->push_back(m);
}

// Every mark of the first staff's measures, of their notes and of the
// pages, in order; notes and rests themselves are left out.
std::vector<Mark> MarksOf(ScoreDocument* document, int measures)
{
    std::vector<Mark> marks;
    for (int measure = 1; measure <= measures; ++measure)
    {
        StaffMeasure* cell = StaffMeasureAt(document, 1, measure);
        if (!cell)
            continue;
        for (ScoreObject* o = cell->FirstAttached(); o; o = o->next)
            AddMark(&marks, o, measure);
        for (int voice = 0; voice < 4; ++voice)
            for (ScoreObject* n = cell->FirstInVoice(voice); n; n = n->next)
            {
                if (!IsNoteOrRest(n))
                    AddMark(&marks, n, measure);
                else
                    for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
                        AddMark(&marks, o, measure);
            }
    }
    for (int page = 0; ScorePage* p = PageAt(document, page); ++page)
        for (ScoreObject* o = p->FirstAttached(); o; o = o->next)
            AddMark(&marks, o, 0);
    std::sort(marks.begin(), marks.end());
    return marks;
}

int CountMarks(const std::vector<Mark>& marks, std::uint32_t type, int measure)
{
    return static_cast<int>(std::count_if(marks.begin(), marks.end(), [&](const Mark& m) {
        return m.type == type && m.measure == measure;
    }));
}

// The notes and rests of a measure of the first staff: type and start tick.
std::vector<std::pair<std::uint32_t, int>> ChordsOf(ScoreDocument* document, int measure)
{
    std::vector<std::pair<std::uint32_t, int>> out;
    StaffMeasure* cell = StaffMeasureAt(document, 1, measure);
    for (ScoreObject* n = cell ? cell->FirstInVoice(0) : nullptr; n; n = n->next)
        if (IsNoteOrRest(n) && (out.empty() || out.back().second != n->Tick()))
            out.push_back({n->typeId, n->Tick()});
    return out;
}

// A screen of the program's picture read from a PNG file.
Shot ShotOfPng(const std::string& path)
{
    Shot shot;
    win::test::Image image;
    if (!win::test::ReadPng(path, image))
        return shot;
    shot.width = image.width;
    shot.height = image.height;
    for (const win::COLORREF c : image.pixels)
        shot.pixels.push_back((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
    return shot;
}

// The first staff's top line on a white page: its row and its left end.
bool FirstStaffLine(const Shot& shot, int column, int from, int* row, int* left)
{
    const std::vector<int> lines = StaffLines(shot, column, from);
    if (lines.size() != 5)
        return false;
    *row = lines[0];
    *left = column;
    while (*left > 0 && IsDark(shot.At(*left - 1, *row)))
        --*left;
    return true;
}

// Of the dark pixels of a rectangle of one picture, the share (in
// thousandths) that the other picture, moved by (dx, dy), has dark within a
// pixel.
int DarkMatched(const Shot& a, const Shot& b, int dx, int dy, int left, int top, int right, int bottom)
{
    int dark = 0, matched = 0;
    for (int y = std::max(top, 1); y < bottom && y < a.height - 1; ++y)
        for (int x = std::max(left, 1); x < right && x < a.width - 1; ++x)
        {
            if (!IsDark(a.At(x, y)))
                continue;
            ++dark;
            bool near = false;
            for (int ny = -1; ny <= 1 && !near; ++ny)
                for (int nx = -1; nx <= 1 && !near; ++nx)
                {
                    const int bx = x + dx + nx, by = y + dy + ny;
                    near = bx >= 0 && by >= 0 && bx < b.width && by < b.height && IsDark(b.At(bx, by));
                }
            matched += near;
        }
    return dark ? matched * 1000 / dark : 0;
}

// With VELMORA_KEEP_PICTURES, the first picture's rectangle with its dark
// pixels that the other lacks in red, for a person to look at.
void KeepUnmatched(const Shot& a, const Shot& b, int dx, int dy, int left, int top, int right, int bottom,
                   const char* name)
{
    if (!std::getenv("VELMORA_KEEP_PICTURES"))
        return;
    Shot marked = a;
    for (int y = std::max(top, 1); y < bottom && y < a.height - 1; ++y)
        for (int x = std::max(left, 1); x < right && x < a.width - 1; ++x)
        {
            if (!IsDark(a.At(x, y)))
                continue;
            bool near = false;
            for (int ny = -1; ny <= 1 && !near; ++ny)
                for (int nx = -1; nx <= 1 && !near; ++nx)
                {
                    const int bx = x + dx + nx, by = y + dy + ny;
                    near = bx >= 0 && by >= 0 && bx < b.width && by < b.height && IsDark(b.At(bx, by));
                }
            if (!near)
                marked.pixels[static_cast<size_t>(y) * a.width + x] = 0xFF0000;
        }
    KeepScreen(marked, name);
}

class MusicianPieceTest : public SettingsTest
{
};

// An eight-measure melody for one staff with the marks a musician puts in,
// each placed with the mouse where it belongs and checked there: the piece
// saved, closed and opened again mark by mark, and its page as the program
// draws it without a window laid over the window's picture.
TEST_F(MusicianPieceTest, AnEightMeasureMelodyWithItsMarksWrittenSavedAndReopened)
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

    // File > New..., One Staff, OK.
    shot = ClickAndSettle(display, 15, 28, shot);
    Click(display, 40, 50);
    Rect dialog;
    ASSERT_TRUE(WindowNamed(display, "New Manuscript", &dialog)) << app.Output();
    shot = SettledShot(display, shot);
    Click(display, dialog.left + 40, dialog.top + 75);
    shot = SettledShot(display, shot);
    Click(display, dialog.left + 340, dialog.top + 267);
    const int column = frame.left + 404;
    shot = SettledShot(display, shot);
    KeepScreen(shot, "piece-new");

    // The two first systems: their lines, barlines and left ends.
    std::vector<int> lines[2];
    lines[0] = StaffLines(shot, column, 120);
    ASSERT_EQ(lines[0].size(), 5u) << "no staff on the screen";
    lines[1] = StaffLines(shot, column, lines[0].back() + 8);
    ASSERT_EQ(lines[1].size(), 5u) << "no second system";
    const int space = (lines[0][4] - lines[0][0]) / 4;
    ASSERT_GT(space, 3);
    const int step = space / 2;
    std::vector<int> bars[2];
    int staffLeft[2] = {column, column};
    for (int s = 0; s < 2; ++s)
    {
        // The inner barlines, and the staff's right end for the last.
        bars[s] = Barlines(shot, lines[s]);
        int staffRight = column;
        while (staffRight + 1 < shot.width && IsDark(shot.At(staffRight + 1, lines[s][0])))
            ++staffRight;
        if (bars[s].empty() || bars[s].back() < staffRight - space)
            bars[s].push_back(staffRight);
        ASSERT_EQ(bars[s].size(), 4u) << "system " << s + 1 << " has not four measures";
        while (staffLeft[s] > 0 && IsDark(shot.At(staffLeft[s] - 1, lines[s][0])))
            --staffLeft[s];
    }
    const int pageRight = bars[0][3] + 40; // the palettes stand right of it
    const int pageTop = frame.top + 116;
    const int pageBottom = shot.height - 40;
    // A measure's left and right ends, and its rows by pitch.
    const auto system = [](int measure) { return (measure - 1) / 4; };
    const auto leftOf = [&](int measure) {
        const int s = system(measure), i = (measure - 1) % 4;
        return i == 0 ? staffLeft[s] + (s == 0 ? 60 : 40) : bars[s][i - 1];
    };
    const auto rightOf = [&](int measure) { return bars[system(measure)][(measure - 1) % 4]; };
    const auto at = [&](int measure, int percent) {
        return leftOf(measure) + (rightOf(measure) - leftOf(measure)) * percent / 100;
    };
    enum Pitch { F5, E5, D5, C5, B4, A4, G4, F4, E4 };
    const auto rowOf = [&](int measure, Pitch pitch) { return lines[system(measure)][0] + pitch * step; };
    const auto topOf = [&](int measure) { return lines[system(measure)][0]; };
    const auto bottomOf = [&](int measure) { return lines[system(measure)][4]; };

    // Screens as a refresh paints them, every selection let go first: the
    // pointer, and a click on empty paper below the music.
    const int mainTools[] = {25, 48, 71, 95, 117, 139}; // staff, notes, graphics, text, performance, pointer
    enum MainTool { StaffTools, Notes, Graphics, Text, Performance, Pointer };
    const auto refreshed = [&] {
        Click(display, frame.left + mainTools[Pointer], frame.top + 100);
        Click(display, (staffLeft[0] + bars[0][3]) / 2, pageBottom - 60);
        RunXdotool(display, {"key", "F5"});
        shot = SettledShot(display, Shot{});
        return shot;
    };

    // Palettes are parked right of the page, clear of the score.
    const int parkX = pageRight + 200, parkY = 420;
    std::vector<TopWindow> beforePalette;
    const auto palette = [&](MainTool tool, const char* title, win::RECT* rect) {
        beforePalette = ShownTopWindows(display);
        Click(display, frame.left + mainTools[tool], frame.top + 100);
        const unsigned long id = WindowIdNamed(display, title);
        ASSERT_NE(id, 0u) << "the " << title << " palette did not open";
        *rect = RectOf(display, id);
        if (rect->left != parkX || rect->top != parkY)
        {
            ASSERT_TRUE(MoveWindowTo(display, id, parkX, parkY)) << "the " << title << " palette stays";
            *rect = RectOf(display, id);
        }
        shot = SettledShot(display, shot);
    };
    // A sub-palette opened by the last step, parked below its palette.
    const auto parkSubPalette = [&](unsigned long paletteId, const std::vector<TopWindow>& before,
                                    win::RECT* rect) {
        std::vector<TopWindow> opened;
        ASSERT_TRUE(Eventually([&] {
            opened = NewWindows(before, ShownTopWindows(display));
            opened.erase(std::remove_if(opened.begin(), opened.end(),
                                        [&](const TopWindow& w) { return w.id == paletteId; }),
                         opened.end());
            return !opened.empty();
        })) << "no sub-palette opened";
        const TopWindow sub = opened.front();
        const int y = parkY + 200;
        if (sub.rect.left != parkX || sub.rect.top != y)
            ASSERT_TRUE(MoveWindowTo(display, sub.id, parkX, y));
        *rect = RectOf(display, sub.id);
        shot = SettledShot(display, shot);
    };
    const auto button = [&](const win::RECT& p, int col, int row) {
        Click(display, p.left + 17 + 25 * col, p.top + 32 + 25 * row);
        shot = SettledShot(display, shot);
    };
    const auto ctrlButton = [&](const win::RECT& p, int col, int row) {
        RunXdotool(display, {"mousemove", std::to_string(p.left + 17 + 25 * col),
                             std::to_string(p.top + 32 + 25 * row)});
        RunXdotool(display, {"keydown", "ctrl"});
        RunXdotool(display, {"click", "1"});
        RunXdotool(display, {"keyup", "ctrl"});
        shot = SettledShot(display, shot);
    };

    // ---- the notes ----
    win::RECT notes{};
    ASSERT_NO_FATAL_FAILURE(palette(Notes, "Notes", &notes));
    enum Value { Half = 2, Quarter = 3, Eighth = 4, Whole = 1 };
    const auto value = [&](Value v) { button(notes, v % 4, v / 4); };
    struct Head
    {
        int x = 0, row = 0;
    };
    std::map<std::string, Head> heads;
    const auto enter = [&](const std::string& name, int measure, int percent, Pitch pitch) {
        const int x = at(measure, percent), row = rowOf(measure, pitch);
        const Shot before = shot;
        Click(display, x, row);
        shot = SettledShot(display, before);
        const int head = HeadEntered(before, shot, x, row);
        EXPECT_GT(head, 0) << "no note " << name << " in measure " << measure;
        heads[name] = {head, row};
    };
    // Measure 1: a dotted half (the dot latched by Ctrl+click) and a quarter.
    ctrlButton(notes, 0, 2);
    value(Half);
    enter("m1 G4", 1, 20, G4);
    ctrlButton(notes, 0, 2);
    value(Quarter);
    enter("m1 B4", 1, 75, B4);
    // Measure 2: a rest by Shift+click, then two quarters; the Note/Rest
    // button comes back after Shift.
    {
        const int buttonLeft = notes.left + 6, buttonTop = notes.top + 21;
        const Shot plain = shot;
        const auto noteRest = [&](const Shot& s) {
            return DifferIn(s, plain, buttonLeft, buttonTop, buttonLeft + 22, buttonTop + 22);
        };
        RunXdotool(display, {"mousemove", std::to_string(at(2, 15)), std::to_string(rowOf(2, B4))});
        RunXdotool(display, {"keydown", "shift"});
        shot = SettledShot(display, shot);
        EXPECT_GT(noteRest(shot), 20) << "Shift did not turn the palette to rests";
        const Shot before = shot;
        RunXdotool(display, {"click", "1"});
        RunXdotool(display, {"keyup", "shift"});
        shot = SettledShot(display, shot);
        EXPECT_EQ(noteRest(shot), 0) << "the Note/Rest button stays in rests after Shift";
        EXPECT_GT(ChangedIn(before, shot, leftOf(2), topOf(2), rightOf(2), bottomOf(2)).count, 20)
            << "no rest entered";
    }
    enter("m2 A4", 2, 45, A4);
    enter("m2 C5", 2, 75, C5);
    // Measure 3: a triplet of eighths (the tuplet latched), then a half.
    ctrlButton(notes, 1, 2);
    value(Eighth);
    enter("m3 B4", 3, 12, B4);
    enter("m3 C5", 3, 26, C5);
    enter("m3 D5", 3, 40, D5);
    ctrlButton(notes, 1, 2);
    value(Half);
    enter("m3 B4 half", 3, 65, B4);
    // Measures 4 to 8.
    value(Quarter);
    enter("m4 G4", 4, 15, G4);
    enter("m4 A4", 4, 35, A4);
    value(Half);
    enter("m4 B4", 4, 65, B4);
    enter("m5 B4", 5, 20, B4);
    enter("m5 D5", 5, 65, D5);
    value(Quarter);
    enter("m6 C5", 6, 15, C5);
    enter("m6 B4", 6, 35, B4);
    enter("m6 A4", 6, 55, A4);
    enter("m6 G4", 6, 75, G4);
    value(Whole);
    enter("m7 G4", 7, 20, G4);
    enter("m8 G4", 8, 20, G4);
    KeepScreen(shot, "piece-notes");
    ExpectAsRefreshed(display, shot, pageTop, "the melody's notes");

    // ---- the marks: each between two refreshed screens ----
    Shot before = refreshed();
    // The page's changes after a step, the step's own mark among them.
    const auto placed = [&](const char* name) {
        const Shot after = refreshed();
        KeepScreen(after, (std::string("piece-") + name).c_str());
        const Changed c = ChangedIn(before, after, 0, pageTop, pageRight, pageBottom);
        EXPECT_GT(c.count, 10) << "no " << name << " on the page";
        return c;
    };
    const auto drag = [&](int x0, int y0, int x1, int y1) {
        Drag(display, x0, y0, x1, y1);
        shot = SettledShot(display, shot);
    };

    win::RECT graphics{};
    // A tie from measure 4's half to measure 5's, over the line's end.
    ASSERT_NO_FATAL_FAILURE(palette(Graphics, "Graphics", &graphics));
    button(graphics, 1, 0);
    drag(heads["m4 B4"].x, heads["m4 B4"].row, heads["m5 B4"].x, heads["m5 B4"].row);
    Changed c = placed("tie");
    before = shot;

    // A slur dragged from measure 5's D5 to measure 6's C5 ends on the C5.
    ASSERT_NO_FATAL_FAILURE(palette(Graphics, "Graphics", &graphics));
    button(graphics, 0, 0);
    const Head from = heads["m5 D5"], to = heads["m6 C5"];
    drag(from.x, from.row, to.x, to.row);
    c = placed("slur");
    {
        SCOPED_TRACE("the slur");
        EXPECT_NEAR(c.left, from.x, 2 * space);
        EXPECT_NEAR(c.right, to.x, 2 * space);
        const int startY = MeanChangedRow(before, shot, c.left, c.left + 2, c.top, c.bottom);
        const int endY = MeanChangedRow(before, shot, c.right - 2, c.right, c.top, c.bottom);
        // Dropped on the C5's head, the end stays there, not a space higher.
        EXPECT_NEAR(endY, to.row, step + 1)
            << "the slur ends at row " << endY << ", its note's head at " << to.row;
        EXPECT_LT(startY, from.row) << "the slur does not start above its first note";
    }
    before = shot;

    // A crescendo hairpin dragged 280 pixels below measures 3 and 4.
    ASSERT_NO_FATAL_FAILURE(palette(Graphics, "Graphics", &graphics));
    button(graphics, 2, 0);
    const int hairpinY = bottomOf(3) + 8 * step;
    drag(at(3, 10), hairpinY, at(3, 10) + 280, hairpinY);
    c = placed("hairpin");
    // The wedge's open end is where the button was released: its drawn
    // lines add a pixel at most.
    EXPECT_NEAR(c.Width(), 280, 2) << "the hairpin is not as long as dragged";
    EXPECT_GT(c.top, bottomOf(3)) << "the hairpin is not below the staff";
    before = shot;

    // An 8va line dragged over measure 3: its label at the line's start.
    ASSERT_NO_FATAL_FAILURE(palette(Graphics, "Graphics", &graphics));
    button(graphics, 4, 0);
    drag(at(3, 10), topOf(3) - 6 * step, at(3, 90), topOf(3) - 6 * step);
    c = placed("octave-line");
    {
        // The label: the columns whose ink is taller than a dash.
        int labelSum = 0, labelColumns = 0;
        for (int x = c.left; x <= c.right; ++x)
        {
            int top = INT_MAX, bottom = -1;
            for (int y = c.top; y <= c.bottom; ++y)
                if (before.At(x, y) != shot.At(x, y))
                {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            if (bottom - top >= space)
            {
                labelSum += x;
                ++labelColumns;
            }
        }
        ASSERT_GT(labelColumns, 3) << "no 8va label";
        EXPECT_LT(labelSum / labelColumns, (c.left + c.right) / 2)
            << "the 8va label stands in the line's second half, not at its start";
        EXPECT_LT(c.bottom, topOf(3)) << "the octave line is not above the staff";
    }
    before = shot;

    // A first ending dragged over measure 7 and a second over measure 8,
    // the last of its line: each bracket over its measure and nothing else.
    for (const int measure : {7, 8})
    {
        SCOPED_TRACE("the ending over measure " + std::to_string(measure));
        ASSERT_NO_FATAL_FAILURE(palette(Graphics, "Graphics", &graphics));
        button(graphics, 3, 0);
        drag(at(measure, 15), topOf(measure) - 8 * step, at(measure, 85), topOf(measure) - 8 * step);
        c = placed(measure == 7 ? "first-ending" : "second-ending");
        EXPECT_GE(c.left, leftOf(measure) - space) << "a line left of the measure";
        EXPECT_LE(c.right, rightOf(measure) + space) << "a line right of the measure";
        EXPECT_GE(c.top, topOf(measure) - 16 * step) << "a line above the ending";
        EXPECT_LT(c.bottom, topOf(measure)) << "a line into the staff or below it";
        before = shot;
    }
    // The second ending's label "2", through its properties.
    {
        // The label "1." stands under the bracket's start.
        RunXdotool(display, {"mousemove", std::to_string(c.left + 8), std::to_string(c.top + 7)});
        RunXdotool(display, {"click", "--repeat", "2", "1"});
        Rect properties;
        ASSERT_TRUE(WindowNamed(display, "Repeat Ending", &properties)) << app.Output();
        shot = SettledShot(display, shot);
        Click(display, properties.left + 278, properties.top + 138);
        Rect image;
        ASSERT_TRUE(WindowNamed(display, "Set Image", &image)) << app.Output();
        shot = SettledShot(display, shot);
        Click(display, image.left + 22, image.top + 44);
        shot = SettledShot(display, shot);
        Click(display, image.left + 270, image.top + 44);
        RunXdotool(display, {"key", "End", "BackSpace"});
        RunXdotool(display, {"type", "2"});
        Click(display, image.left + 302, image.top + 384);
        shot = SettledShot(display, shot);
        KeepScreen(shot, "piece-ending-two");
        Click(display, properties.left + 265, properties.top + 180);
        c = placed("second-ending-two");
        EXPECT_GE(c.left, leftOf(8)) << "the label changed outside its measure";
        EXPECT_LE(c.right, rightOf(8));
        before = shot;
    }

    // p under measure 1, f under measure 5: the Performance palette's
    // dynamics.
    win::RECT performance{}, dynamics{};
    const auto dynamic = [&](int col, int row, const char* name, int x, int y) {
        ASSERT_NO_FATAL_FAILURE(palette(Performance, "Performance", &performance));
        ASSERT_NO_FATAL_FAILURE(
            parkSubPalette(WindowIdNamed(display, "Performance"), beforePalette, &dynamics));
        Click(display, dynamics.left + 12 + 25 * col, dynamics.top + 29 + 25 * row);
        shot = SettledShot(display, shot);
        Click(display, x, y);
        shot = SettledShot(display, shot);
        c = placed(name);
        EXPECT_GT(c.top, y - 3 * space) << name << " is not where it was placed";
        EXPECT_LT(c.bottom, y + 3 * space) << name << " is not where it was placed";
        before = shot;
    };
    ASSERT_NO_FATAL_FAILURE(dynamic(3, 0, "p", heads["m1 G4"].x, bottomOf(1) + 5 * step));
    ASSERT_NO_FATAL_FAILURE(dynamic(1, 1, "f", heads["m5 B4"].x, bottomOf(5) + 5 * step));

    // A tempo mark over measure 1: 96 beats.
    ASSERT_NO_FATAL_FAILURE(palette(Performance, "Performance", &performance));
    button(performance, 0, 1);
    Click(display, heads["m1 G4"].x, topOf(1) - 9 * step);
    Rect tempo;
    ASSERT_TRUE(WindowNamed(display, "Tempo Marking", &tempo)) << app.Output();
    shot = SettledShot(display, shot);
    Click(display, tempo.left + 444, tempo.top + 65);
    RunXdotool(display, {"key", "End", "BackSpace", "BackSpace", "BackSpace"});
    RunXdotool(display, {"type", "96"});
    Click(display, tempo.left + 354, tempo.top + 224);
    c = placed("tempo");
    EXPECT_LT(c.bottom, topOf(1)) << "the tempo mark is not above the staff";
    before = shot;

    // A pedal mark under measure 6.
    ASSERT_NO_FATAL_FAILURE(palette(Performance, "Performance", &performance));
    button(performance, 3, 1);
    Click(display, heads["m6 C5"].x, bottomOf(6) + 6 * step);
    c = placed("pedal");
    EXPECT_GT(c.top, bottomOf(6)) << "the pedal mark is not below the staff";
    before = shot;

    // A fermata from the ornaments on measure 6's last note: above it.
    ASSERT_NO_FATAL_FAILURE(palette(Notes, "Notes", &notes));
    {
        // Picked, the Ornaments button shows its palette; picked before, a
        // second click does.
        const std::vector<TopWindow> beforeOrnaments = ShownTopWindows(display);
        button(notes, 3, 2);
        if (NewWindows(beforeOrnaments, ShownTopWindows(display)).empty())
            button(notes, 3, 2);
        win::RECT ornaments{};
        ASSERT_NO_FATAL_FAILURE(parkSubPalette(WindowIdNamed(display, "Notes"), beforeOrnaments, &ornaments));
        button(ornaments, 2, 4);
    }
    Click(display, heads["m6 G4"].x, heads["m6 G4"].row);
    c = placed("fermata");
    EXPECT_LT(c.bottom, topOf(6)) << "the fermata is not above the staff";
    EXPECT_NEAR((c.left + c.right) / 2, heads["m6 G4"].x, 2 * space) << "the fermata is not over its note";
    before = shot;

    // Lyrics typed under measures 1 and 2, a word of two syllables first.
    win::RECT text{};
    ASSERT_NO_FATAL_FAILURE(palette(Text, "Text & Symbols", &text));
    {
        const std::vector<TopWindow> beforeLines = ShownTopWindows(display);
        button(text, 2, 0);
        win::RECT lyricLines{};
        ASSERT_NO_FATAL_FAILURE(parkSubPalette(WindowIdNamed(display, "Text & Symbols"), beforeLines, &lyricLines));
        Click(display, lyricLines.left + 17 + 25, lyricLines.bottom - 18);
        shot = SettledShot(display, shot);
        const std::vector<TopWindow> beforeEditor = ShownTopWindows(display);
        Click(display, heads["m1 G4"].x, heads["m1 G4"].row);
        ASSERT_TRUE(Eventually([&] { return !NewWindows(beforeEditor, ShownTopWindows(display)).empty(); }))
            << "no lyric editor opened";
        // A word at a time: the editor moves on to the next note after each.
        for (const char* word : {"Sing- ", "ing ", "a ", "long "})
            RunXdotool(display, {"type", word});
        RunXdotool(display, {"key", "Escape"});
        ASSERT_TRUE(Eventually([&] { return NewWindows(beforeEditor, ShownTopWindows(display)).empty(); }))
            << "the lyric editor stays";
    }
    c = placed("lyrics");
    EXPECT_GT(c.top, bottomOf(1) + step) << "the syllables reach the staff";
    for (const char* name : {"m1 G4", "m1 B4", "m2 A4", "m2 C5"})
    {
        SCOPED_TRACE(name);
        const Head h = heads[name];
        EXPECT_GT(ChangedIn(before, shot, h.x - 2 * space, bottomOf(1) + step, h.x + 4 * space,
                            bottomOf(1) + 16 * space)
                      .count,
                  10)
            << "no syllable under the note";
    }
    const Changed lyrics = c;
    before = shot;

    // Three chord symbols, by name only: C over measure 1, G over measure
    // 4, F over measure 5.
    struct ChordStep
    {
        const char* note;
        int measure;
        int root; // C D E F G A B
    };
    for (const ChordStep& chord : {ChordStep{"m1 G4", 1, 0}, ChordStep{"m4 G4", 4, 4}, ChordStep{"m5 B4", 5, 3}})
    {
        SCOPED_TRACE(std::string("the chord over ") + chord.note);
        ASSERT_NO_FATAL_FAILURE(palette(Text, "Text & Symbols", &text));
        button(text, 4, 0);
        Click(display, heads[chord.note].x, topOf(chord.measure) - 2 * space);
        Rect chooser;
        ASSERT_TRUE(WindowNamed(display, "Select Chord and Symbol.*", &chooser)) << app.Output();
        shot = SettledShot(display, shot);
        Click(display, chooser.left + 33, chooser.top + 108);
        Click(display, chooser.left + 60, chooser.top + 174 + 19 * chord.root + chord.root / 3);
        Click(display, chooser.left + 362, chooser.top + 134);
        c = placed("chord");
        EXPECT_LT(c.bottom, topOf(chord.measure)) << "the chord symbol is not above the staff";
        EXPECT_NEAR(c.left, heads[chord.note].x, 3 * space) << "the chord symbol is not over its note";
        before = shot;
    }

    // A title above the first line: a text block.
    ASSERT_NO_FATAL_FAILURE(palette(Text, "Text & Symbols", &text));
    button(text, 1, 0);
    Click(display, (staffLeft[0] + bars[0][3]) / 2, topOf(1) - 24 * step);
    Rect block;
    ASSERT_TRUE(WindowNamed(display, "Text Block", &block)) << app.Output();
    shot = SettledShot(display, shot);
    RunXdotool(display, {"type", "Evening Song"});
    Click(display, block.left + 418, block.top + 243);
    c = placed("title");
    EXPECT_LT(c.bottom, topOf(1) - 4 * space) << "the title is not above the first line";
    before = shot;

    // The staff's label, last: it may move the staves.
    win::RECT staffTools{};
    ASSERT_NO_FATAL_FAILURE(palette(StaffTools, "Staff Tools", &staffTools));
    Click(display, staffTools.left + 16, staffTools.top + 81);
    shot = SettledShot(display, shot);
    Click(display, at(1, 50), rowOf(1, B4));
    Rect label;
    ASSERT_TRUE(WindowNamed(display, "Staff Label", &label)) << app.Output();
    shot = SettledShot(display, shot);
    RunXdotool(display, {"type", "Flute"});
    Click(display, label.left + 418, label.top + 239);
    c = placed("staff-label");
    EXPECT_LT(c.left, staffLeft[0]) << "no label left of the staff";
    const Shot written = shot;
    ExpectAsRefreshed(display, written, pageTop, "the whole piece");

    // ---- saved, closed, opened again ----
    const std::string saved = root_ / "EveningSong.vl";
    shot = ClickAndSettle(display, frame.left + 19, frame.top + 32, shot);
    Click(display, frame.left + 54, frame.top + 158);
    Rect saveAs;
    ASSERT_TRUE(WindowNamed(display, "Save As", &saveAs)) << app.Output();
    shot = SettledShot(display, shot);
    RunXdotool(display, {"type", saved});
    RunXdotool(display, {"key", "Return"});
    ASSERT_TRUE(FileArrives(saved)) << app.Output();
    shot = SettledShot(display, shot);
    const std::string checked = root_ / "Checked.vl";
    std::filesystem::copy_file(saved, checked);
    if (const char* keep = std::getenv("VELMORA_KEEP_PICTURES"))
    {
        std::error_code ignored;
        std::filesystem::copy_file(saved, std::filesystem::path(keep) / "piece-saved.vl",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
    // File > Close, and the file again from the recent files.
    shot = ClickAndSettle(display, frame.left + 19, frame.top + 32, shot);
    Click(display, frame.left + 44, frame.top + 92);
    shot = SettledShot(display, shot);
    ASSERT_LT(shot.Count(0, 200, 800, 600, IsWhite), 1000) << "the score is still shown";
    shot = ClickAndSettle(display, frame.left + 19, frame.top + 32, shot);
    Click(display, frame.left + 64, frame.top + 167);
    shot = SettledShot(display, shot);
    const Shot reopened = refreshed();
    KeepScreen(reopened, "piece-reopened");
    {
        const Changed differ = ChangedIn(written, reopened, 0, pageTop, pageRight, pageBottom);
        EXPECT_EQ(differ.count, 0) << "the reopened piece looks otherwise, between (" << differ.left
                                   << "," << differ.top << ") and (" << differ.right << ","
                                   << differ.bottom << ")";
    }
    // Saved again under another name, it keeps every mark.
    const std::string again = root_ / "Again.vl";
    shot = ClickAndSettle(display, frame.left + 19, frame.top + 32, shot);
    Click(display, frame.left + 54, frame.top + 158);
    ASSERT_TRUE(WindowNamed(display, "Save As", &saveAs)) << app.Output();
    shot = SettledShot(display, shot);
    RunXdotool(display, {"type", again});
    RunXdotool(display, {"key", "Return"});
    ASSERT_TRUE(FileArrives(again)) << app.Output();
    const std::string checkedAgain = root_ / "CheckedAgain.vl";
    std::filesystem::copy_file(again, checkedAgain);

    // ---- the saved file, mark by mark ----
    std::vector<Mark> marks;
    {
        HeadlessProgramView score(checked);
        ASSERT_NE(score.view(), nullptr) << "the saved file does not open";
        ScoreDocument* document = score.view()->document;
        marks = MarksOf(document, 8);
        SCOPED_TRACE("the saved marks:" + Describe(marks));
        // The rhythm: the quarter is measure 2's second tick.
        const auto m2 = ChordsOf(document, 2);
        ASSERT_EQ(m2.size(), 3u);
        EXPECT_EQ(m2[0].first, ObjectType::Rest) << "measure 2 opens with no rest";
        const int quarter = m2[1].second - m2[0].second;
        ASSERT_GT(quarter, 0);
        struct Rhythm
        {
            int measure;
            std::vector<int> thirds; // start of each chord, in thirds of a quarter
        };
        const Rhythm rhythms[] = {{1, {0, 9}},         {2, {0, 3, 6}}, {3, {0, 1, 2, 3}}, {4, {0, 3, 6}},
                                  {5, {0, 6}},         {6, {0, 3, 6, 9}}, {7, {0}},       {8, {0}}};
        for (const Rhythm& r : rhythms)
        {
            SCOPED_TRACE("measure " + std::to_string(r.measure));
            std::vector<int> starts;
            for (const auto& chord : ChordsOf(document, r.measure))
                starts.push_back(((chord.second - ChordsOf(document, r.measure)[0].second) * 3 + quarter / 2) /
                                 quarter);
            EXPECT_EQ(starts, r.thirds);
        }
        struct Expected
        {
            const char* what;
            std::uint32_t type;
            int measure;
            int count;
        };
        const Expected table[] = {
            {"tie", ObjectType::Tie, 4, 1},          {"slur", ObjectType::Slur, 5, 1},
            {"hairpin", ObjectType::Hairpin, 3, 1},  {"8va", ObjectType::OctaveLine, 3, 1},
            {"first ending", ObjectType::RepeatEnding, 7, 1},
            {"second ending", ObjectType::RepeatEnding, 8, 1},
            {"p", ObjectType::DynamicMarking, 1, 1}, {"f", ObjectType::DynamicMarking, 5, 1},
            {"tempo", ObjectType::TempoMark, 1, 1},  {"fermata", ObjectType::TempoMark, 6, 1},
            {"pedal", ObjectType::PedalMark, 6, 1},  {"title", ObjectType::Text, 2, 1},
            {"lyrics", ObjectType::Lyric, 1, 2},     {"lyrics", ObjectType::Lyric, 2, 2},
            {"chord", ObjectType::ChordSymbol, 1, 1}, {"chord", ObjectType::ChordSymbol, 4, 1},
            {"chord", ObjectType::ChordSymbol, 5, 1},
        };
        for (const Expected& e : table)
        {
            SCOPED_TRACE(std::string(e.what) + " in measure " + std::to_string(e.measure));
            EXPECT_EQ(CountMarks(marks, e.type, e.measure), e.count);
        }
        const auto texts = [&](std::uint32_t type) {
            std::vector<std::string> out;
            for (const Mark& m : marks)
                if (m.type == type)
                    out.push_back(m.text);
            return out;
        };
        EXPECT_EQ(texts(ObjectType::Lyric), (std::vector<std::string>{"Sing-", "ing", "a", "long"}));
        std::vector<int> passes;
        for (const Mark& m : marks)
            if (m.type == ObjectType::RepeatEnding)
                passes.push_back(m.glyph);
        EXPECT_EQ(passes, (std::vector<int>{1, 2})) << "the endings' passes";
        const Staff* staff = document->StaffAt(1);
        ASSERT_NE(staff, nullptr);
        EXPECT_STREQ(staff->nameLabel.text ? staff->nameLabel.text : "", "Flute");
        EXPECT_EQ(texts(ObjectType::Text), (std::vector<std::string>{"Evening Song"}));
    }
    {
        HeadlessProgramView score(checkedAgain);
        ASSERT_NE(score.view(), nullptr) << "the file saved after reopening does not open";
        const std::vector<Mark> kept = MarksOf(score.view()->document, 8);
        EXPECT_EQ(kept, marks) << "saved after reopening:" << Describe(kept) << "\nfirst saved:" << Describe(marks);
    }

    // ---- the page drawn without a window, over the window's picture ----
    const std::string png = root_ / "page.png";
    {
        Process page({program, checked, "--page", "1", "--png", png, "--zoom", std::to_string(space)},
                     EnvironmentWith({{"DISPLAY", ""}, {"VELMORA_TEST", ""}, {"VELMORA_HEADLESS", "1"}}));
        ASSERT_TRUE(page.Started());
        ASSERT_EQ(page.Finish(120000), 0) << page.Output();
    }
    const Shot drawn = ShotOfPng(png);
    ASSERT_GT(drawn.width, 0) << "no page picture";
    if (const char* keep = std::getenv("VELMORA_KEEP_PICTURES"))
    {
        std::error_code ignored;
        std::filesystem::copy_file(png, std::filesystem::path(keep) / "piece-page.png",
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
    int windowRow = 0, windowLeft = 0, pageRow = 0, pageLeft = 0;
    ASSERT_TRUE(FirstStaffLine(written, column, 120, &windowRow, &windowLeft));
    const int pageColumn = column - windowLeft;
    ASSERT_TRUE(FirstStaffLine(drawn, drawn.width / 2, 0, &pageRow, &pageLeft)) << "no staff on the page picture";
    const std::vector<int> pageLines = StaffLines(drawn, pageLeft + pageColumn, 0);
    ASSERT_EQ(pageLines.size(), 5u);
    ASSERT_EQ(pageLines[4] - pageLines[0], lines[0][4] - lines[0][0]) << "the page is drawn at another size";
    const int dx = pageLeft - windowLeft, dy = pageRow - windowRow;
    // The two lines of music with their marks, the title and the label.
    const int left = windowLeft - 12 * space, right = bars[0][3] + 2 * space;
    const int top = std::max(topOf(1) - 32 * step, pageTop), bottom = bottomOf(5) + 16 * space;
    EXPECT_GE(DarkMatched(written, drawn, dx, dy, left, top, right, bottom), 970)
        << "marks of the window are missing from the page";
    KeepUnmatched(written, drawn, dx, dy, left, top, right, bottom, "piece-window-not-on-page");
    EXPECT_GE(DarkMatched(drawn, written, -dx, -dy, left + dx, top + dy, right + dx, bottom + dy), 970)
        << "marks of the page are missing from the window";
    KeepUnmatched(drawn, written, -dx, -dy, left + dx, top + dy, right + dx, bottom + dy,
                  "piece-page-not-in-window");
    // The lyrics under the staff on the page as in the window.
    EXPECT_GE(DarkMatched(written, drawn, dx, dy, lyrics.left, lyrics.top, lyrics.right + 1, lyrics.bottom + 1), 990)
        << "the page has the syllables elsewhere";
    EXPECT_GT(DarkIn(drawn, lyrics.left + dx, lyrics.top + dy, lyrics.right + 1 + dx, lyrics.bottom + 1 + dy), 20)
        << "no syllables under the staff on the page";
}

} // namespace new_user_scenario

#include "tests/XMacrosEnd.h"
