// Chord lines from the ornament palette and the Line tool: the form and
// kind each palette button gives, where the arpeggio, glissando and trill
// line stand against the chord, one line to a chord, and how the status
// bar names a chord line.
#include "notes/AccentObject.h"

#include "model/ObjectChains.h"
#include "model/Staff.h"
#include "render/GlyphMetrics.h"
#include "render/SelectionGrip.h"
#include "tests/notes/NotesPaletteGuard.h"
#include "tests/render/ChordFormatFixture.h"
#include "text/ChordLines.h"
#include "text/LineObject.h"
#include "view/PaletteDefinitions.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int kQuarterCode = 10;
constexpr int kOrnamentsPaletteButton = 11;

// Fixes the two measurements that place the lines, the gap and the black head width, so the tests
// can state exact offsets. FromPalette stands for a click on a note; PointOf and StartOf give the
// page points to compare.
class ChordLineTest : public ChordFormatFixture
{
  protected:
    void SetUp() override
    {
        ChordFormatFixture::SetUp();
        // The palette selection is global, so the value found here goes back in TearDown;
        // otherwise the last button a test picked would carry over into later tests.
        savedOrnament_ = gETool.selected;
        document->settings.fixedMetrics[DocumentSettings::Accident] = kGap;
        MusicFontOfDocument(document)->noteheadWidths[0][kNoteheadBlack] = kHead;
    }
    void TearDown() override
    {
        gETool.selected = savedOrnament_;
        ChordFormatFixture::TearDown();
    }

    // Uses EXPECT because ASSERT returns without a value and so can't stand in a function that
    // returns one. After a failure the caller still gets a point, zeroed beforehand.
    win::POINT PointOf(TimedObject* note)
    {
        win::POINT p{};
        EXPECT_EQ(1, note->AnchorPoint(view.get(), &p));
        return p;
    }

    // The line's start on the page, from its anchor on the note.
    win::POINT StartOf(LineObject* line)
    {
        win::POINT p{};
        EXPECT_EQ(1, line->AnchorToPoint(view.get(), &p, &line->anchor));
        return p;
    }

    // AddPaletteOrnament takes no button argument, so the choice goes in through the two palette
    // globals. Null means either that nothing was made or that the object made is not a Line.
    LineObject* FromPalette(TimedObject* note, int selection)
    {
        gETool.selected = static_cast<std::uint8_t>(selection);
        gNTool.selected = kOrnamentsPaletteButton;
        ScoreObject* made = AddPaletteOrnament(note, view.get());
        return made && made->typeId == ObjectType::Line ? static_cast<LineObject*>(made) : nullptr;
    }

    static constexpr int kGap = 40;
    static constexpr int kHead = 300;
    std::uint8_t savedOrnament_ = 0;
    NotesPaletteGuard palette_;
};

TEST_F(ChordLineTest, EachPaletteButtonGivesItsFormKindAndWidth)
{
    struct Case
    {
        int selection;
        int glyph;
        // The form is a two-bit field: 48 is 16 and 32 together, so testing one bit alone would
        // take a glissando for an arpeggio or a trill. Buttons 11 and 12 share glyph 209 and
        // differ in kind, giving 0xB3 and 0xB0.
        std::uint8_t style;
    };
    // Chord line bit, form (16 arpeggio, 32 trill, 48 glissando), kind.
    const Case cases[] = {
        {10, 248, 0x80 | 0x10 | 3}, {9, 210, 0x80 | 0x20 | 3},  {11, 209, 0x80 | 0x30 | 3},
        {27, 233, 0x80 | 0x30 | 3}, {12, 209, 0x80 | 0x30 | 0}, {28, 233, 0x80 | 0x30 | 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.selection);
        ASSERT_EQ(c.glyph, OrnamentPaletteGlyph(c.selection));
        // The pointer difference is the case's index, so the chords start at 0, 512 and so on up
        // to 2560. Every case needs a fresh chord because a chord that has a line refuses another.
        const int tick = 512 * static_cast<int>(&c - cases);
        std::vector<NoteObject*> chord = Chord(tick, kQuarterCode, {-6, -2});
        LineObject* line = FromPalette(chord.back(), c.selection);
        ASSERT_NE(nullptr, line);
        EXPECT_EQ(c.style, line->style);
        // 1/8 space.
        EXPECT_EQ(1, line->width);
        EXPECT_EQ(tick, line->anchor.tick);
        // On the chord's first note, whichever note was clicked.
        EXPECT_EQ(chord.front(), OwningNoteOrRest(line));
    }
}

TEST_F(ChordLineTest, AnArpeggioRisesFromBelowTheChordToAboveItLeftOfIt)
{
    struct Case
    {
        const char* name;
        std::vector<int> positions;
        int accidental;
        bool flippedDownStem;
        // Expected distance from the top note's anchor point to the line: 340 units for a head and
        // the gap, 490 with the accidental, 640 with the flipped head.
        int leftOfHead;
    };
    const Case cases[] = {
        {"three notes", {-6, -4, -2}, 0, false, kHead + kGap},
        {"an accidental", {-6, -2}, 1, false, kHead + kHead / 2 + kGap},
        {"a head on the other side of a down stem", {-6, -3}, 0, true, 2 * kHead + kGap},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<NoteObject*> chord;
        for (int p : c.positions)
            chord.push_back(Note(0, tick, kQuarterCode, p));
        tick += 1024;
        if (c.accidental)
        {
            // The accidental goes on the bottom note while the click is on the top one, so the
            // offset comes out right only if the whole chord is looked at.
            ASSERT_NE(nullptr, GiveAccidental(chord.back(), c.accidental));
        }
        if (c.flippedDownStem)
        {
            chord.front()->stemUp = 0;
            chord.back()->headFlipped = 1;
        }
        LineObject* line = FromPalette(chord.front(), 10);
        ASSERT_NE(nullptr, line);
        // Taken after the line came: the chord's accidentals respace it.
        const win::POINT top = PointOf(chord.front());
        const win::POINT bottom = PointOf(chord.back());
        const win::POINT start = StartOf(line);
        EXPECT_EQ(top.x - c.leftOfHead, start.x);
        EXPECT_EQ(bottom.y + 64, start.y);
        // The line is vertical. As y grows downwards, dy is negative, and the length is the
        // distance between the outer heads plus 64 at either end.
        EXPECT_EQ(0, line->dx);
        EXPECT_EQ(top.y - 64, start.y + line->dy);
    }
}

// Top and bottom coincide here, so the chord's margin of 64 would leave a stub of 128 units; the
// expected line is 512 long.
TEST_F(ChordLineTest, ASingleNotesArpeggioSpansHalfAStaffEachWay)
{
    NoteObject* note = Note(0, 0, kQuarterCode, -4);
    const win::POINT at = PointOf(note);
    LineObject* line = FromPalette(note, 10);
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(at.y + 256, StartOf(line).y);
    EXPECT_EQ(-512, line->dy);
}

TEST_F(ChordLineTest, AGlissandoRunsToTheNextChordOrAFixedStep)
{
    NoteObject* first = Note(0, 0, kQuarterCode, -2);
    NoteObject* next = Note(0, 2048, kQuarterCode, -6);
    const win::POINT t = PointOf(first);
    const win::POINT e = PointOf(next);
    LineObject* slide = FromPalette(first, 11);
    ASSERT_NE(nullptr, slide);
    EXPECT_EQ(t.x + kHead, StartOf(slide).x);
    EXPECT_EQ(t.y, StartOf(slide).y);
    // A head width stays free at both ends, with 256 as the least length. Anchor points 1000 apart
    // give 1000 - 600 = 400; 700 apart would give 100, which becomes 256.
    EXPECT_EQ(std::max(e.x - kHead - (t.x + kHead), 256), slide->dx);
    EXPECT_EQ(e.y - t.y, slide->dy);

    // The last chord of a measure with no next one: up or down a step.
    for (const int selection : {11, 27})
    {
        SCOPED_TRACE(selection);
        // The order matters: the note at 3072 is used before the one at 3584 exists, so either is
        // the last in the measure when its line is made.
        NoteObject* last = Note(0, selection == 11 ? 3072 : 3584, kQuarterCode, -4);
        LineObject* line = FromPalette(last, selection);
        ASSERT_NE(nullptr, line);
        EXPECT_EQ(256, line->dx);
        EXPECT_EQ(selection == 11 ? -256 : 256, line->dy);
    }
}

TEST_F(ChordLineTest, ATrillLineStandsAboveTheStaffOrTheNote)
{
    Staff* staff = document->StaffAt(1);
    // Position -12 is the fixed height. A head at -16 already stands above it, since smaller
    // positions are higher, so that line is measured from the note.
    const int stepAbove = staff->StepToY(system, -12);
    struct Case
    {
        int position;
        bool aboveTheNote;
    };
    int tick = 0;
    for (const Case& c : {Case{-4, false}, Case{-16, true}})
    {
        SCOPED_TRACE(c.position);
        NoteObject* note = Note(0, tick, kQuarterCode, c.position);
        tick += 1024;
        const win::POINT at = PointOf(note);
        LineObject* line = FromPalette(note, 9);
        ASSERT_NE(nullptr, line);
        EXPECT_EQ(c.aboveTheNote ? at.y - 256 : stepAbove, StartOf(line).y);
        EXPECT_EQ(512, line->dx);
        EXPECT_EQ(0, line->dy);
    }
}

TEST_F(ChordLineTest, AChordTakesOneLine)
{
    std::vector<NoteObject*> chord = Chord(0, kQuarterCode, {-6, -2});
    ASSERT_NE(nullptr, FromPalette(chord.front(), 10));
    // A glissando from the bottom note is turned away by the arpeggio made from the top one, so
    // neither the form nor the note clicked matters.
    EXPECT_EQ(nullptr, FromPalette(chord.back(), 11));
    EXPECT_EQ(nullptr, AttachLineToChord(view.get(), chord.back(), kArpeggioGlyph, 10));
    // Nor does the Line tool add a second one.
    LineObject tool;
    EXPECT_EQ(nullptr, tool.Insert(view.get(), reinterpret_cast<ObjectValue>(chord.front()),
                                   OwnerKindOf::NoteOrRest, 0));
}

TEST_F(ChordLineTest, TheLineToolOnAChordMakesAPlainWavyArpeggio)
{
    std::vector<NoteObject*> chord = Chord(0, kQuarterCode, {-8, -6, -4});
    const win::POINT top = PointOf(chord.front());
    const win::POINT bottom = PointOf(chord.back());
    LineObject tool;
    // The middle note is passed in, yet the line must hang on the first note and span the chord
    // from -8 to -4.
    auto* line = static_cast<LineObject*>(tool.Insert(
        view.get(), reinterpret_cast<ObjectValue>(chord[1]), OwnerKindOf::NoteOrRest, 0));
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(chord.front(), OwningNoteOrRest(line));
    // Wavy, and no chord-line bits: the player leaves it alone.
    EXPECT_EQ(LineObject::kWavy, line->style);
    EXPECT_EQ(0, line->width);
    const win::POINT start = StartOf(line);
    EXPECT_EQ(bottom.y + 64, start.y);
    EXPECT_EQ(top.y - 64, start.y + line->dy);
    EXPECT_EQ(top.x - kHead - kGap, start.x);
}

} // namespace
