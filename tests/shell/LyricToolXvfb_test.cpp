// The Lyric tool on a real X server: picked on the Text & Symbols palette
// with its second line, a click on the upper staff's first note opens the
// lyric editor, "Hel- lo world" pasted there goes onto the first three
// chords, Escape closes the editor on the fourth, and the page shows the
// three syllables under their chords.
#include "SettingsFixture.h"
#include "TestPaths.h"
#include "tests/HeadlessProgramView.h"
#include "tests/XvfbScreen.h"

#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ObjectChains.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/LyricObject.h"
#include "notes/NoteServices.h"
#include "render/SelectionGrip.h"
#include "view/ScoreView.h"
#include "view/ViewCanvas.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace lyric_tool_xvfb_test
{

namespace
{

using namespace xvfb_test;

class LyricToolScreenTest : public SettingsTest
{
};

using LyricSession = ProgramSession;

void StartLyricSession(LyricSession* session, const std::string& score)
{
    // Failures in here return to the caller, which must wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    StartProgramSession(session, std::string(VELMORA_BINARY_DIR) + "/bin/Velmorax", score);
}

bool LyricIsInk(std::uint32_t c)
{
    // All three colour bytes must be under 128, so black and dark grey count while a bright pure
    // colour such as 0x0000FF does not.
    return ((c >> 16) & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && (c & 0xFF) < 128;
}

// Pixels inked in after and not in before, within the rectangle.
int NewInkIn(const Shot& before, const Shot& after, const win::RECT& r)
{
    // The rectangle is clipped to the later shot, and the earlier one is read at the same places,
    // so both must have the same size. Staff lines and notes inked in both shots add nothing.
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(after.height, static_cast<int>(r.bottom)); ++y)
        for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(after.width, static_cast<int>(r.right)); ++x)
            n += LyricIsInk(after.At(x, y)) && !LyricIsInk(before.At(x, y));
    return n;
}

// The main palette's Text & Symbols button, and the Lyric button of its
// palette (the third of the top row; cells 25 pixels apart).
constexpr int kTextToolX = 91;
constexpr int kTextToolY = 96;
constexpr int kFirstButtonX = 17;
// Measured up from the palette's bottom edge, where the columns are measured from its left edge.
constexpr int kTopRowFromBottom = 43;
constexpr int kButtonPitch = 25;
// Counted from 0: the third button is at 17 + 2 * 25 = 67 pixels from the palette's left edge.
constexpr int kLyricButton = 2;
// Counted from 0, and used twice: as the button's place in the row of lines and as the line number
// looked for in the saved score.
constexpr int kLyricLine = 1;

// The position is in screen pixels, and top is the middle of the note's grip rather than its upper
// edge. The note belongs to the document of the view that was searched, so it must not be followed
// once that view is gone; the test then uses the position alone.
struct ChordOnScreen
{
    int x = 0;
    int top = 0;
    ScoreObject* note = nullptr;
};

// The first chords of the upper staff's first measure on the screen, left
// to right: their notes' handles from the painted page's grips.
std::vector<ChordOnScreen> FirstChords(ScoreView* view, const ClientArea& area)
{
    std::vector<ChordOnScreen> chords;
    // The grips form a ring closed by the view's own ringEnd, which is a marker and not a grip to
    // read.
    for (SelectionGrip* head = ScoreView::FirstGrip(view); head && head != &view->ringEnd; head = head->ringNext)
    {
        // Staves and measures count from 1, so this keeps the upper staff's first measure.
        if (!head->object || head->locator.staffIndex != 1 || head->locator.measureIndex != 1)
            continue;
        // Follows the grips linked behind the head for as long as they belong to the same object.
        for (SelectionGrip* g = head; g && g->object == head->object; g = g->next)
        {
            // Grips that refer to no note, or to something other than a note, are passed over.
            if (!g->referencedNote || g->referencedNote->typeId != ObjectType::Note)
                continue;
            // The grip's centre is in the page's logical units; it is turned into window pixels
            // and then moved by the client area's corner to become a place to click.
            win::POINT p{(g->hitRect.left + g->hitRect.right) / 2, (g->hitRect.top + g->hitRect.bottom) / 2};
            ViewLPtoDP(view, &p, 1);
            // A note may be met through more than one grip and is listed once.
            if (std::none_of(chords.begin(), chords.end(),
                             [&](const ChordOnScreen& c) { return c.note == g->referencedNote; }))
                chords.push_back({area.left + p.x, area.top + p.y, g->referencedNote});
        }
    }
    // The test counts chords from the left, so it does not lean on the order of the ring.
    std::sort(chords.begin(), chords.end(), [](const ChordOnScreen& a, const ChordOnScreen& b) { return a.x < b.x; });
    return chords;
}

// Gives one entry for each chord or rest of the first voice, empty where the line has no syllable,
// so an entry's place is the chord's place. Without the measure the result is empty.
std::vector<std::string> SyllablesOnLine(ScoreDocument* document, int line)
{
    std::vector<std::string> out;
    StaffMeasure* cell = StaffMeasureAt(document, 1, 1);
    for (ScoreObject* chord = cell ? cell->FirstInVoice(0) : nullptr; IsNoteOrRest(chord);
         chord = NextAfterChord(chord))
    {
        std::string text;
        // Lyrics hang on the notes, so each note of the chord is searched. If two lie on the same
        // line, the later one found is returned.
        for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
            for (ScoreObject* o = FirstAttachedObject(n); o; o = o->next)
                if (o->typeId == ObjectType::Lyric && static_cast<LyricObject*>(o)->Line() == line)
                    text = static_cast<LyricObject*>(o)->text ? static_cast<LyricObject*>(o)->text : "";
        out.push_back(text);
    }
    return out;
}

TEST_F(LyricToolScreenTest, APastedVerseGoesUnderTheFirstThreeChords)
{
    // The paste needs a clipboard owner outside the program; without the tool the test is skipped
    // and does not fail.
    if (!HasTool("xclip"))
        GTEST_SKIP() << "xclip is missing (install the packages of deps/apt.txt)";
    const std::filesystem::path score = root_ / "Singing.vl";
    // A copy, since the test saves over the score with Ctrl+S.
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", score);
    LyricSession session;
    ASSERT_NO_FATAL_FAILURE(StartLyricSession(&session, score.string()));
    const std::string& display = session.display;
    // The client area's corner and size tie the headless view below to the window on the screen.
    const ClientArea area = FindClientArea(session.shot);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    ASSERT_GT(width, 600);

    std::vector<ChordOnScreen> chords;
    {
        // A second copy is opened headless to find where the chords stand, apart from the file
        // that the running program holds. It is placed and painted at the client area's own size
        // so that its positions match those on the screen.
        const std::filesystem::path located = root_ / "Located.vl";
        std::filesystem::copy_file(score, located);
        HeadlessProgramView local(located.string());
        ScoreView* view = local.view();
        ASSERT_NE(view, nullptr);
        local.Place(width, height);
        ASSERT_GT(local.Paint(width, height).width, 0);
        ScoreView::BuildPageGrips(view, 0);
        chords = FirstChords(view, area);
    }
    // Three chords take the syllables, and the fourth is where the editor must stop.
    ASSERT_GE(chords.size(), 4u) << "the first measure's chords were not found";

    ClickOnScreen(display, kTextToolX, kTextToolY);
    win::RECT palette{};
    unsigned long paletteId = 0;
    // The palette is known by its shape: wider than 100 pixels, between 50 and 120 high and near
    // the top. The program's much taller window fails the height test. The id is kept to move the
    // palette later.
    ASSERT_TRUE(Eventually([&] {
        for (const TopWindow& w : ShownTopWindows(display))
            if (w.rect.right - w.rect.left > 100 && w.rect.top < 400 && w.rect.left > 0 && w.rect.bottom - w.rect.top < 120 &&
                w.rect.bottom - w.rect.top > 50)
            {
                palette = w.rect;
                paletteId = w.id;
                return true;
            }
        return false;
    })) << "the Text & Symbols palette did not open";
    const Shot paletteShown = SettledShot(display, session.shot);
    KeepScreen(paletteShown, "lyric-palette");
    // Taken with the first palette open, so that the palette of lines is the new window.
    const std::vector<TopWindow> beforeLines = ShownTopWindows(display);
    ClickOnScreen(display, palette.left + kFirstButtonX + kLyricButton * kButtonPitch,
                 palette.bottom - kTopRowFromBottom);
    win::RECT lines{};
    ASSERT_TRUE(Eventually([&] { return NewWindow(beforeLines, ShownTopWindows(display), &lines); }))
        << "the lyric lines' palette did not open";
    const Shot linesShown = SettledShot(display, paletteShown);
    KeepScreen(linesShown, "lyric-lines");
    // The buttons stand in one row: the second one is line 1.
    ClickOnScreen(display, lines.left + kFirstButtonX + kLyricLine * kButtonPitch, lines.bottom - 18);
    // The palettes stand over the first measure: away with them.
    RunXdotool(display, {"windowmove", std::to_string(paletteId), "900", "800"});
    // A palette that is no longer shown is out of the way too, so that ends the wait as well.
    ASSERT_TRUE(Eventually([&] {
        for (const TopWindow& w : ShownTopWindows(display))
            if (w.id == paletteId)
                return w.rect.left >= 900;
        return true;
    })) << "the palette did not move";
    // The picture that new ink is measured against. It must come after the palettes have left the
    // measure, or the notes they covered would count as new.
    const Shot picked = SettledShot(display, linesShown);
    KeepScreen(picked, "lyric-picked");

    const std::filesystem::path words = root_ / "words.txt";
    std::ofstream(words) << "Hel- lo world";
    // X keeps no copy of clipboard text: the owner hands it over when another program pastes. The
    // process must therefore live past the Ctrl+V below.
    Process clip({"xclip", "-selection", "clipboard", "-i", words.string()}, EnvironmentWith({{"DISPLAY", display}}));
    ASSERT_TRUE(clip.Started());

    // A fresh snapshot without the editor. It serves three waits: for the editor to open, to move
    // on and to close.
    const std::vector<TopWindow> before = ShownTopWindows(display);
    ClickOnScreen(display, chords[0].x, chords[0].top);
    win::RECT editor{};
    ASSERT_TRUE(Eventually([&] { return NewWindow(before, ShownTopWindows(display), &editor); }))
        << "no lyric editor opened" << session.app->Output();
    const Shot opened = SettledShot(display, picked);
    KeepScreen(opened, "lyric-editor");
    // The editor need not be centred on the chord; 60 pixels to either side is near enough to tell
    // that it opened there.
    EXPECT_NEAR((editor.left + editor.right) / 2, chords[0].x, 60);

    RunXdotool(display, {"key", "ctrl+v"});
    // The editor opens again on the fourth chord, empty.
    win::RECT moved{};
    // The editor still standing at the first chord is a new window too, so its left edge must also
    // have moved more than 30 pixels to the right.
    ASSERT_TRUE(Eventually([&] {
        return NewWindow(before, ShownTopWindows(display), &moved) && moved.left > editor.left + 30;
    })) << "the editor did not move on";
    EXPECT_NEAR((moved.left + moved.right) / 2, chords[3].x, 60);
    RunXdotool(display, {"key", "Escape"});
    ASSERT_TRUE(Eventually([&] {
        win::RECT left{};
        return !NewWindow(before, ShownTopWindows(display), &left);
    })) << "Escape did not close the editor";
    // Taken after the editor has closed, so that its frame and text are not counted as ink.
    const Shot sung = SettledShot(display, opened);
    KeepScreen(sung, "lyric-sung");

    // Under each of the three chords, below the staff, new ink.
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        // A box 60 pixels wide and 120 high that starts 40 below the note's grip, which keeps the
        // note itself out of the count.
        const win::RECT under{chords[i].x - 20, chords[i].top + 40, chords[i].x + 40, chords[i].top + 160};
        EXPECT_GT(NewInkIn(picked, sung, under), 20);
    }

    std::error_code error;
    // The save is noticed by a change of this time, so it must be read before Ctrl+S. The
    // error_code form keeps a failed look from throwing.
    const auto written = std::filesystem::last_write_time(score, error);
    RunXdotool(display, {"key", "ctrl+s"});
    ASSERT_TRUE(Eventually([&] { return std::filesystem::last_write_time(score, error) != written; }, 20000))
        << session.app->Output();
    const std::filesystem::path saved = root_ / "Saved.vl";
    std::filesystem::copy_file(score, saved);
    // Opening the saved file in a fresh view proves that the syllables are stored and not merely
    // painted.
    HeadlessProgramView reopened(saved.string());
    ASSERT_NE(reopened.view(), nullptr);
    const std::vector<std::string> line = SyllablesOnLine(reopened.view()->document, kLyricLine);
    ASSERT_GE(line.size(), 4u);
    // The measure may hold more chords, so the first four are compared. The hyphen stays with its
    // syllable, and the fourth is empty because Escape closed the editor there.
    EXPECT_EQ(std::vector<std::string>(line.begin(), line.begin() + 4),
              (std::vector<std::string>{"Hel-", "lo", "world", ""}));
}

} // namespace

} // namespace lyric_tool_xvfb_test

#include "tests/XMacrosEnd.h"
