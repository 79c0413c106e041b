// Edits made with the mouse and the keys on a real X server: after each the
// window shows what View > Refresh (F5) paints, pixel for pixel, without
// the user refreshing by hand.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/XvfbScreen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace repaint_xvfb_test
{

namespace
{

using namespace xvfb_test;

class RepaintScreenTest : public SettingsTest
{
};

// The main palette's buttons.
constexpr int kToolRow = 96;
constexpr int kNotesToolX = 44;
constexpr int kGraphicsToolX = 67;
constexpr int kTextToolX = 91;
constexpr int kPointerToolX = 134;
// The score's area: below the tool bars, above the status bar, left of
// the vertical scroll bar.
constexpr int kScoreTop = 112;
constexpr int kStatusBarHeight = 40;
constexpr int kScrollBarWidth = 20;
// Palette buttons: cells 25 pixels apart from the palette's corner.
constexpr int kFirstButtonX = 17;
constexpr int kFirstButtonY = 32;
constexpr int kButtonPitch = 25;
// Where the sample shows things at the program's zoom: the first staff's
// top line, a note head of measure 3 (the second of its beamed eighths),
// room below the second staff's measure 3, paper between the first two
// systems, and paper right of the page.
constexpr int kFirstStaffTop = 232;
constexpr int kBeamedNoteX = 447, kBeamedNoteY = 241;
constexpr int kUnderBeamY = 259;
constexpr int kBelowPianoY = 350, kBelowPianoFrom = 430, kBelowPianoTo = 560;
constexpr int kBetweenSystemsX = 560, kBetweenSystemsY = 425;
constexpr int kBlockX = 300;
// The OK button of the Text Block and Staff Label dialogs from the
// dialog's bottom right corner.
constexpr int kOkFromRight = 150, kOkFromBottom = 27;
constexpr int kBesidePageX = 1000, kBesidePageY = 600;

int DifferIn(const Shot& a, const Shot& b, int left, int top, int right, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom && y < a.height && y < b.height; ++y)
        for (int x = left; x < right && x < a.width && x < b.width; ++x)
            n += a.At(x, y) != b.At(x, y);
    return n;
}

// The palette's screen rectangle once it is shown.
win::RECT PaletteNamed(const std::string& display, const std::string& title)
{
    win::RECT rect{};
    EXPECT_TRUE(Eventually([&] { return ShownWindowRect(display, "^" + title + "$", &rect, false); }))
        << "the " << title << " palette did not open";
    return rect;
}

void PickPaletteButton(const std::string& display, int tool, const std::string& palette, int column,
                       int row = 0)
{
    ClickOnScreen(display, tool, kToolRow);
    const win::RECT rect = PaletteNamed(display, palette);
    ClickOnScreen(display, rect.left + kFirstButtonX + kButtonPitch * column,
                  rect.top + kFirstButtonY + kButtonPitch * row);
}

// The pointer goes over to the point in steps; the program takes the
// moves in order, before any click that follows.
void Hover(const std::string& display, int x0, int x1, int y)
{
    for (int i = 0; i <= 4; ++i)
        RunXdotool(display, {"mousemove", std::to_string(x0 + (x1 - x0) * i / 4), std::to_string(y)});
}

void Drag(const std::string& display, int x0, int y, int x1)
{
    RunXdotool(display, {"mousemove", std::to_string(x0), std::to_string(y)});
    RunXdotool(display, {"mousedown", "1"});
    for (int i = 1; i <= 4; ++i)
        RunXdotool(display, {"mousemove", std::to_string(x0 + (x1 - x0) * i / 4), std::to_string(y)});
    RunXdotool(display, {"mouseup", "1"});
}

// A second start of the program with the file: the running one opens it.
// The running program has the open posted when the second one ends, and
// answers once it has read the file (or asks about it).
void HandOver(const std::string& display, const std::string& path)
{
    Process second({std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", path},
                   EnvironmentWith({{"DISPLAY", display},
                                    {"WAYLAND_DISPLAY", ""},
                                    {"VELMORA_TEST", ""},
                                    {"VELMORA_HEADLESS", ""}}));
    ASSERT_TRUE(second.Started());
    ASSERT_EQ(second.Finish(kStepBoundMs), 0) << second.Output();
    EXPECT_NE(second.Output().find("opened by the running Velmora"), std::string::npos)
        << second.Output();
    WaitUntilHandled(display, "the hand-over of " + path, true);
}

// A Standard MIDI File of one track: a C major scale in quarters.
void WriteScale(const std::filesystem::path& path)
{
    std::vector<std::uint8_t> events;
    for (const int pitch : {60, 62, 64, 65, 67, 69, 71, 72})
        events.insert(events.end(), {0x00, 0x90, static_cast<std::uint8_t>(pitch), 100, 0x83, 0x60, 0x80,
                                     static_cast<std::uint8_t>(pitch), 0x00});
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                   'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(events.size())};
    file.insert(file.end(), events.begin(), events.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                               static_cast<std::streamsize>(file.size()));
}

// One edit of a table: made with the mouse and the keys; then the user
// goes on with the pointer tool and a click beside the page (ending the
// tool's selection), unless the edit opens a new window, which is looked at
// as it comes.
struct Edit
{
    const char* name;
    std::function<void()> make;
    bool goOn = true;
};

// Makes each edit in turn on the sample's window, and compares the window
// after it with the window after F5, pixel for pixel. Each look waits for
// the program's answer that it has handled the input and painted.
void MakeEditsAndCompare(const std::string& display, const Shot& start, const std::vector<Edit>& edits)
{
    Shot shot = start;
    for (const Edit& edit : edits)
    {
        SCOPED_TRACE(edit.name);
        const std::vector<TopWindow> before = ShownTopWindows(display);
        edit.make();
        if (edit.goOn)
        {
            ClickOnScreen(display, kPointerToolX, kToolRow);
            ClickOnScreen(display, kBesidePageX, kBesidePageY);
            // An editor or dialog the edit left open (its caret blinking)
            // would make the comparison a race.
            win::RECT left{};
            EXPECT_FALSE(NewWindow(before, ShownTopWindows(display), &left))
                << "a window stays open at " << left.left << "," << left.top << "-" << left.right << ","
                << left.bottom;
        }
        else
            WaitUntilHandled(display, edit.name, true);
        const Shot edited = TakeScreenshot(display);
        EXPECT_TRUE(edited.pixels != shot.pixels) << "the edit changed nothing on the screen";
        RunXdotool(display, {"key", "F5"});
        const Shot refreshed = TakeScreenshot(display);
        const int differing = DifferIn(edited, refreshed, 0, kScoreTop, edited.width - kScrollBarWidth,
                                       edited.height - kStatusBarHeight);
        if (differing != 0)
        {
            KeepScreen(edited, (std::string("unrefreshed-") + edit.name).c_str());
            KeepScreen(refreshed, (std::string("refreshed-") + edit.name).c_str());
        }
        EXPECT_EQ(differing, 0) << "the window differs from its refreshed picture";
        shot = refreshed;
    }
}

// The program on a copy of the sample, its first staff where the edits
// expect it.
void StartOnSample(const std::filesystem::path& root, ProgramSession* session)
{
    const std::filesystem::path score = root / "Edited.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    ASSERT_NO_FATAL_FAILURE(
        StartProgramSession(session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score.string()));
    ASSERT_TRUE(IsDark(session->shot.At(kBelowPianoFrom, kFirstStaffTop)) &&
                IsDark(session->shot.At(kBelowPianoTo, kFirstStaffTop)))
        << "the first staff is not where the edits expect it";
}

// Takes a dialog the edit opened, if one shows now, with Return or (where
// Return goes into a text of several lines) a click on its OK button, and
// waits until it has gone.
void AnswerDialog(const std::string& display, const std::vector<TopWindow>& before, bool clickOk)
{
    win::RECT dialog{};
    if (!NewWindow(before, ShownTopWindows(display), &dialog) || dialog.bottom - dialog.top < 60)
        return;
    if (clickOk)
        ClickOnScreen(display, dialog.right - kOkFromRight, dialog.bottom - kOkFromBottom);
    else
        RunXdotool(display, {"key", "Return"});
    EXPECT_TRUE(Eventually([&] {
        win::RECT still{};
        return !NewWindow(before, ShownTopWindows(display), &still) || still.bottom - still.top < 60;
    })) << "the dialog stays";
}

// A tool of a palette put to use: its button picked, then a click on the
// score (or a drag along the points), text typed if it asks for it, and
// OK in a dialog if it opens one.
struct Placing
{
    const char* name;
    int toolX;
    const char* palette;
    int column;
    int row;
    std::vector<win::POINT> points;
    const char* typed = nullptr;
    // The dialog's text takes Return: OK is clicked.
    bool clickOk = false;
};

void Place(const std::string& display, const Placing& p)
{
    PickPaletteButton(display, p.toolX, p.palette, p.column, p.row);
    const std::vector<TopWindow> before = ShownTopWindows(display);
    if (p.points.size() == 1)
        ClickOnScreen(display, p.points[0].x, p.points[0].y);
    else
    {
        RunXdotool(display, {"mousemove", std::to_string(p.points[0].x), std::to_string(p.points[0].y)});
        RunXdotool(display, {"mousedown", "1"});
        for (std::size_t i = 1; i < p.points.size(); ++i)
            for (int step = 1; step <= 3; ++step)
            {
                const win::POINT& a = p.points[i - 1];
                const win::POINT& b = p.points[i];
                RunXdotool(display, {"mousemove", std::to_string(a.x + (b.x - a.x) * step / 3),
                                     std::to_string(a.y + (b.y - a.y) * step / 3)});
            }
        RunXdotool(display, {"mouseup", "1"});
    }
    if (p.typed)
    {
        RunXdotool(display, {"type", p.typed});
        RunXdotool(display, {"key", "Return"});
    }
    AnswerDialog(display, before, p.clickOk);
}

std::vector<Edit> PlacingEdits(const std::string& display, const std::vector<Placing>& placings)
{
    std::vector<Edit> edits;
    for (const Placing& p : placings)
        edits.push_back({p.name, [&display, p] { Place(display, p); }});
    return edits;
}

// Notes of the sample on the screen, and places beside them: measures 1-4
// are the first system, 5-8 the second, 9-12 the third.
constexpr win::POINT kViolin1Quarter{224, 237};
constexpr win::POINT kViolin2Half{358, 242};
constexpr win::POINT kViolin4Half{606, 242};
constexpr win::POINT kViolin3First{428, 248}, kViolin3Fourth{488, 236};
constexpr win::POINT kPiano2Half{298, 324};
constexpr win::POINT kPiano5Half{146, 561}, kPiano6Half{313, 561};
constexpr win::POINT kPiano8Whole{645, 555};
constexpr win::POINT kViolin9First{131, 730}, kViolin9Fifth{222, 730};
constexpr win::POINT kPercussion1{120, 388};
constexpr int kPlayX = 789, kStopX = 835, kTransportY = 58;
constexpr int kStaffToolX = 22, kPerformanceToolX = 113, kBarlineToolX = 183;
const char* const kText = "Text & Symbols";

// The faults seen in the window, one row each.
TEST_F(RepaintScreenTest, AfterEachEditSeenStaleTheWindowShowsWhatARefreshPaints)
{
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(StartOnSample(root_.path(), &session));
    const std::string& display = session.display;
    const std::vector<Edit> edits = {
        {"Play and Stop", [&] {
             ClickOnScreen(display, kPlayX, kTransportY);
             ClickOnScreen(display, kStopX, kTransportY);
         }},
        {"a sharp that respaces a system",
         [&] {
             PickPaletteButton(display, kNotesToolX, "Notes", 3, 3);
             Hover(display, kBeamedNoteX - 20, kBeamedNoteX, kUnderBeamY);
             ClickOnScreen(display, kBeamedNoteX, kBeamedNoteY);
         }},
        {"a note added to a chord on the middle line",
         [&] { Place(display, {"", kNotesToolX, "Notes", 2, 0, {kViolin4Half}}); }},
        {"a tie carried over a system break",
         [&] { Place(display, {"", kGraphicsToolX, "Graphics", 1, 0, {kPiano8Whole}}); }},
        {"a slur whose focus moves away",
         [&] { Place(display, {"", kGraphicsToolX, "Graphics", 0, 0, {kViolin3First, kViolin3Fourth}}); }},
        {"a chord symbol",
         [&] { Place(display, {"", kTextToolX, "Text & Symbols", 4, 0, {kViolin1Quarter}}); }},
        {"a staff label",
         [&] { Place(display, {"", kStaffToolX, "Staff Tools", 0, 2, {kPercussion1}, nullptr, true}); }},
        {"a text block written in its dialog",
         [&] {
             PickPaletteButton(display, kTextToolX, "Text & Symbols", 1);
             ClickOnScreen(display, kBlockX, kBetweenSystemsY);
             win::RECT dialog{};
             ASSERT_TRUE(Eventually([&] { return ShownWindowRect(display, "^Text Block$", &dialog); }))
                 << "no Text Block dialog";
             RunXdotool(display, {"type", "Block"});
             ClickOnScreen(display, dialog.right - kOkFromRight, dialog.bottom - kOkFromBottom);
         }},
        {"the pointer resting on the new text block",
         [&] { Hover(display, kBlockX - 40, kBlockX + 8, kBetweenSystemsY + 8); },
         false},
    };
    MakeEditsAndCompare(display, session.shot, edits);
}

// The palettes' placing tools, a row each. The Staff Label, Slur, Tie,
// Chord Symbol, Text Block and sharp tools have their rows above, the Text
// Line, hairpin and flat tools below, and the rest, grace note, tuplet,
// fingering, bracket, brace and Move Barline tools and a chord symbol with
// its diagram at the end.
TEST_F(RepaintScreenTest, AfterEachStaffOrNoteToolPlacesTheWindowShowsWhatARefreshPaints)
{
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(StartOnSample(root_.path(), &session));
    const std::string& display = session.display;
    const std::vector<Placing> placings = {
        {"a whole note added to a chord", kNotesToolX, "Notes", 1, 0, {{143, 305}}},
        {"a quarter note added to a chord", kNotesToolX, "Notes", 3, 0, {{224, 226}}},
        {"an eighth note added to a chord", kNotesToolX, "Notes", 0, 1, {{428, 237}}},
        {"a sixteenth note added to a chord", kNotesToolX, "Notes", 1, 1, {{488, 250}}},
        {"a note of the toggled value added to a chord", kNotesToolX, "Notes", 2, 1, {{298, 310}}},
        {"a note head", kNotesToolX, "Notes", 3, 1, {kViolin9First}},
        {"a dot", kNotesToolX, "Notes", 0, 2, {kViolin9Fifth}},
        {"an ornament", kNotesToolX, "Notes", 3, 2, {kViolin1Quarter}},
        {"an accent", kNotesToolX, "Notes", 0, 3, {kViolin2Half}},
        {"a natural", kNotesToolX, "Notes", 2, 3, {kPiano2Half}},
        {"parentheses", kNotesToolX, "Notes", 1, 3, {kPiano2Half}},
        {"a mark of the seventeenth button", kNotesToolX, "Notes", 1, 4, {kPiano5Half}},
        {"a mark of the eighteenth button", kNotesToolX, "Notes", 2, 4, {kPiano6Half}},
        // Last, as they move the measures after them.
        {"a clef", kStaffToolX, "Staff Tools", 0, 1, {{470, 316}}, nullptr, true},
        {"a key signature", kStaffToolX, "Staff Tools", 1, 1, {{470, 555}}},
    };
    std::vector<Edit> edits = PlacingEdits(display, placings);
    edits.push_back({"a time signature",
                     [&] { Place(display, {"", kStaffToolX, "Staff Tools", 2, 1, {{313, 561}}, "3"}); }});
    MakeEditsAndCompare(display, session.shot, edits);
}

TEST_F(RepaintScreenTest, AfterEachGraphicsOrBarlineToolPlacesTheWindowShowsWhatARefreshPaints)
{
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(StartOnSample(root_.path(), &session));
    const std::string& display = session.display;
    const std::vector<Placing> placings = {
        {"a repeat ending", kGraphicsToolX, "Graphics", 3, 0, {{300, 445}, {420, 445}}},
        {"an octave line", kGraphicsToolX, "Graphics", 4, 0, {{130, 700}, {280, 700}}},
        {"a wickette", kGraphicsToolX, "Graphics", 0, 1, {{430, 525}, {560, 525}}},
        {"a rectangle", kGraphicsToolX, "Graphics", 1, 1, {{600, 125}, {690, 150}}},
        {"an ellipse", kGraphicsToolX, "Graphics", 2, 1, {{100, 890}, {200, 920}}},
        {"a line", kGraphicsToolX, "Graphics", 3, 1, {{300, 890}, {450, 920}}},
        {"a simulated bar line", kGraphicsToolX, "Graphics", 4, 1, {{380, 468}}},
        {"a barline inserted", kBarlineToolX, "Barline", 0, 0, {{350, 726}}},
    };
    MakeEditsAndCompare(display, session.shot, PlacingEdits(display, placings));
}

TEST_F(RepaintScreenTest, AfterEachTextOrPerformanceToolPlacesTheWindowShowsWhatARefreshPaints)
{
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(StartOnSample(root_.path(), &session));
    const std::string& display = session.display;
    const std::vector<Placing> placings = {
        {"a lyric", kTextToolX, kText, 2, 0, {{196, 490}}, "la"},
        {"a rehearsal mark", kTextToolX, kText, 3, 0, {{520, 205}}, "A"},
        {"a font symbol", kTextToolX, kText, 0, 1, {{560, 440}}, "a"},
        {"a text of the seventh button", kTextToolX, kText, 1, 1, {{150, 950}}, "x"},
        {"a text of the eighth button", kTextToolX, kText, 2, 1, {{300, 950}}, "x"},
        {"a text of the ninth button", kTextToolX, kText, 3, 1, {{450, 950}}, "x"},
        {"a text of the tenth button", kTextToolX, kText, 4, 1, {{600, 950}}, "x"},
        {"a dynamic marking", kPerformanceToolX, "Performance", 0, 0, {{470, 345}}},
        {"a crescendo marking", kPerformanceToolX, "Performance", 1, 0, {{300, 345}, {380, 345}}},
        {"a decrescendo marking", kPerformanceToolX, "Performance", 2, 0, {{560, 345}, {640, 345}}},
        {"a MIDI event", kPerformanceToolX, "Performance", 3, 0, {{600, 345}}},
        {"a metronome setting", kPerformanceToolX, "Performance", 0, 1, {{300, 420}}},
        {"a tempo change", kPerformanceToolX, "Performance", 1, 1, {{450, 420}}},
        {"a second tempo change", kPerformanceToolX, "Performance", 2, 1, {{560, 420}}},
        {"a pedal mark", kPerformanceToolX, "Performance", 3, 1, {{330, 590}}},
    };
    MakeEditsAndCompare(display, session.shot, PlacingEdits(display, placings));
}

TEST_F(RepaintScreenTest, AfterEachEditTheWindowShowsWhatARefreshPaints)
{
    const std::filesystem::path xml = root_ / "Pitches.xml";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) +
                                   "/tests/fixtures/musicxml-suite/01a-Pitches-Pitches.xml",
                               xml);
    const std::filesystem::path midi = root_ / "Scale.mid";
    WriteScale(midi);

    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(StartOnSample(root_.path(), &session));
    const std::string& display = session.display;
    const std::vector<Edit> edits = {
        {"a hairpin dragged below a staff",
         [&] {
             PickPaletteButton(display, kGraphicsToolX, "Graphics", 2);
             Drag(display, kBelowPianoFrom, kBelowPianoY, kBelowPianoTo);
         }},
        {"a text block typed between the systems",
         [&] {
             PickPaletteButton(display, kTextToolX, "Text & Symbols", 0);
             ClickOnScreen(display, kBetweenSystemsX, kBetweenSystemsY);
             RunXdotool(display, {"type", "Hello"});
             RunXdotool(display, {"key", "Return"});
         }},
        {"a flat put on a beamed note after the pointer rested on the beam",
         [&] {
             PickPaletteButton(display, kNotesToolX, "Notes", 0, 4);
             Hover(display, kBeamedNoteX - 20, kBeamedNoteX, kUnderBeamY);
             ClickOnScreen(display, kBeamedNoteX, kBeamedNoteY);
         }},
        {"a note deleted",
         [&] {
             ClickOnScreen(display, kPointerToolX, kToolRow);
             ClickOnScreen(display, kBeamedNoteX, kBeamedNoteY);
             RunXdotool(display, {"key", "Delete"});
         }},
        {"a MusicXML file imported into a new window", [&] { HandOver(display, xml.string()); }, false},
        {"a MIDI file imported into a new window",
         [&] {
             HandOver(display, midi.string());
             win::RECT options{};
             ASSERT_TRUE(Eventually([&] { return ShownWindowRect(display, "^Prepare Import$", &options); }))
                 << "no import options asked";
             RunXdotool(display, {"key", "Return"});
         },
         false},
    };
    MakeEditsAndCompare(display, session.shot, edits);
}

// A click on a palette button with Ctrl held: the note-head, dot, tuplet,
// grace and accent buttons latch (or let go) without being picked.
void LatchPaletteButton(const std::string& display, const win::RECT& palette, int column, int row)
{
    RunXdotool(display,
               {"mousemove", std::to_string(palette.left + kFirstButtonX + kButtonPitch * column),
                std::to_string(palette.top + kFirstButtonY + kButtonPitch * row), "keydown", "ctrl",
                "click", "1", "keyup", "ctrl"});
}

// The Notes palette's buttons these rows use: (column, row).
constexpr int kNoteRestColumn = 0, kNoteRestRow = 0;
constexpr int kQuarterColumn = 3, kQuarterRow = 0;
constexpr int kEighthColumn = 0, kEighthRow = 1;
constexpr int kTupletColumn = 1, kTupletRow = 2;
constexpr int kGraceColumn = 2, kGraceRow = 2;
constexpr int kFingeringColumn = 3, kFingeringRow = 4;
// The percussion staff's line in measures 6 to 8.
constexpr win::POINT kPercussion6{340, 628}, kPercussion7{470, 628}, kPercussion8{640, 628};
// The barline between measures 2 and 3 of the violin's first system.
constexpr win::POINT kBarline2To3{415, 242};
// The "Symbol and name" choice of the Select Chord and Symbol dialog from
// the dialog's top left corner.
constexpr int kSymbolAndNameX = 31, kSymbolAndNameY = 68;

// The tools whose objects come from a palette's latched buttons, a drag or
// a dialog's choice, a row each.
TEST_F(RepaintScreenTest, AfterEachLatchedOrDraggingToolPlacesTheWindowShowsWhatARefreshPaints)
{
    ProgramSession session;
    ASSERT_NO_FATAL_FAILURE(StartOnSample(root_.path(), &session));
    const std::string& display = session.display;
    const std::vector<Edit> edits = {
        {"a rest entered with the palette switched to rests",
         [&]
         {
             PickPaletteButton(display, kNotesToolX, "Notes", kNoteRestColumn, kNoteRestRow);
             PickPaletteButton(display, kNotesToolX, "Notes", kQuarterColumn, kQuarterRow);
             ClickOnScreen(display, kPercussion6.x, kPercussion6.y);
             // Back to notes for the rows after.
             PickPaletteButton(display, kNotesToolX, "Notes", kNoteRestColumn, kNoteRestRow);
         }},
        {"a grace note entered with its button latched",
         [&]
         {
             ClickOnScreen(display, kNotesToolX, kToolRow);
             const win::RECT notes = PaletteNamed(display, "Notes");
             LatchPaletteButton(display, notes, kGraceColumn, kGraceRow);
             PickPaletteButton(display, kNotesToolX, "Notes", kEighthColumn, kEighthRow);
             ClickOnScreen(display, kPercussion7.x, kPercussion7.y);
             LatchPaletteButton(display, notes, kGraceColumn, kGraceRow);
         }},
        {"a triplet entered with the tuplet button latched",
         [&]
         {
             ClickOnScreen(display, kNotesToolX, kToolRow);
             const win::RECT notes = PaletteNamed(display, "Notes");
             LatchPaletteButton(display, notes, kTupletColumn, kTupletRow);
             PickPaletteButton(display, kNotesToolX, "Notes", kEighthColumn, kEighthRow);
             ClickOnScreen(display, kPercussion8.x, kPercussion8.y);
             // Enter enters the next notes where the pointer moved on to.
             RunXdotool(display, {"key", "Return"});
             RunXdotool(display, {"key", "Return"});
             LatchPaletteButton(display, notes, kTupletColumn, kTupletRow);
         }},
        {"a tuplet's number put on the triplet with the tuplet tool",
         [&]
         {
             PickPaletteButton(display, kNotesToolX, "Notes", kTupletColumn, kTupletRow);
             ClickOnScreen(display, kPercussion8.x, kPercussion8.y);
         }},
        {"a fingering written in its dialog",
         [&]
         {
             PickPaletteButton(display, kNotesToolX, "Notes", kFingeringColumn, kFingeringRow);
             ClickOnScreen(display, kPiano6Half.x, kPiano6Half.y);
             win::RECT dialog{};
             ASSERT_TRUE(Eventually(
                 [&] { return ShownWindowRect(display, "^Fingering and Figured Bass$", &dialog); }))
                 << "no Fingering and Figured Bass dialog";
             RunXdotool(display, {"type", "3"});
             ClickOnScreen(display, dialog.right - kOkFromRight, dialog.bottom - kOkFromBottom);
         },
         // Looked at as the dialog leaves it: the new text shows at once.
         false},
        {"a chord symbol with its diagram",
         [&]
         {
             PickPaletteButton(display, kTextToolX, kText, 4);
             ClickOnScreen(display, kViolin3Fourth.x, kViolin3Fourth.y);
             win::RECT dialog{};
             ASSERT_TRUE(Eventually(
                 [&] { return ShownWindowRect(display, "^Select Chord and Symbol", &dialog); }))
                 << "no Select Chord and Symbol dialog";
             ClickOnScreen(display, dialog.left + kSymbolAndNameX, dialog.top + kSymbolAndNameY);
             RunXdotool(display, {"key", "Return"});
         }},
        {"a system bracket",
         [&] {
             Place(display, {"", kStaffToolX, "Staff Tools", 1, 2, {kPercussion1}});
         }},
        {"a system brace",
         [&] {
             Place(display,
                   {"", kStaffToolX, "Staff Tools", 2, 2, {{kPercussion6.x, kPercussion6.y}}});
         }},
        // Last, as it moves the notes of two measures.
        {"a barline moved",
         [&]
         {
             Place(display, {"",
                             kBarlineToolX,
                             "Barline",
                             1,
                             0,
                             {kBarline2To3, {kBarline2To3.x + 25, kBarline2To3.y}}});
         }},
    };
    MakeEditsAndCompare(display, session.shot, edits);
}

} // namespace

} // namespace repaint_xvfb_test

#include "tests/XMacrosEnd.h"
