/*
 * Checks chord and beam layout on hand-built notes: which heads step aside in seconds, stem
 * direction and length, beam slope, and which notes have their slurs flagged. A typical test
 * places notes in a voice, spoils fields the layout must overwrite, makes one layout call and
 * reads the results back from the notes. A chord keeps its stem length, span and ownership in its
 * first, topmost note, while direction and value are copied to the others. Up stems are negative,
 * y grows downward and a staff step is 64 units. Forcing flags are globals, set before the call
 * that should see them.
 */
#include "render/ChordFormat.h"

#include "model/MeasureTimes.h"
#include "notes/BeamServices.h"
#include "tests/render/ChordFormatFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace chord_format_test
{

namespace
{
// Treble-staff positions: bottom line 0, a step 1, upward negative.
constexpr int kC4 = 2, kD4 = 1, kE4 = 0, kB4 = -4, kC5 = -5, kD5 = -6, kE5 = -7, kG5 = -9,
              kA5 = -10;
// Value codes drop by one with each halving: 10 is a quarter, 9 an eighth, 8 a sixteenth, 7 a 32nd
// and 6 a 64th. Ticks halve in step, 1024 for a quarter and 512 for an eighth, and the tests space
// their chords by these amounts.
constexpr int kEighth = 9;
constexpr int kQuarter = 10;

class ChordFormatTest : public ChordFormatFixture
{
  protected:
    // The beam's y at a chord: its top head plus its stem.
    static int BeamYAt(const TimedObject* chord)
    {
        // A step is 64 units and an up stem is negative, so an E4 quarter with its stem up gives 0
        // * 64 - 448 = -448. Equal results for two chords on one staff mean a level beam.
        return chord->staffPosition * 64 + chord->stemLength;
    }
};

// The head where the stem starts stays put and the flips alternate from there. With heads at 0, 1,
// 2 and 3 an up stem starts at 3, so 2 and 0 move aside; a down stem starts at 0, so 1 and 3 move.
// Heads two steps apart do not collide, and a cross-staff head is no neighbour of a normal one.
TEST_F(ChordFormatTest, SecondsFlipOnlyEveryOtherHeadFromTheStemStart)
{
    struct Case
    {
        const char* name;
        std::vector<int> positions; // top first
        bool stemUp;
        std::vector<int> crossStaff;
        std::vector<int> flipped;
    };
    const Case cases[] = {
        {"C4-D4-E4 stem up", {kE4, kD4, kC4}, true, {0, 0, 0}, {0, 1, 0}},
        {"C4-D4-E4 stem down", {kE4, kD4, kC4}, false, {0, 0, 0}, {0, 1, 0}},
        {"four-note cluster, stem up from the bottom", {0, 1, 2, 3}, true, {0, 0, 0, 0},
         {1, 0, 1, 0}},
        {"four-note cluster, stem down from the top", {0, 1, 2, 3}, false, {0, 0, 0, 0},
         {0, 1, 0, 1}},
        {"a third is no second", {kE4, kC4}, true, {0, 0}, {0, 0}},
        {"cross-staff and normal note a step apart", {kD4, kC4}, false, {1, 0}, {0, 0}},
    };
    // Notes at the same tick of a voice form one chord, so each case needs a tick of its own or
    // the clusters would merge.
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<NoteObject*> notes;
        for (size_t i = 0; i < c.positions.size(); ++i)
        {
            NoteObject* n = Note(0, tick, kQuarter, c.positions[i]);
            ASSERT_NE(nullptr, n);
            n->stemUp = c.stemUp ? 1 : 0;
            n->crossStaff = static_cast<std::uint8_t>(c.crossStaff[i]);
            notes.push_back(n);
        }
        // The bottom note is passed in, yet flips are expected on the heads above it: the call
        // must work on the whole chord whichever note it is given.
        PlaceChordNoteHeads(notes.back());
        bool any = false;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ(c.flipped[i], notes[i]->headFlipped) << "note " << i;
            any = any || c.flipped[i];
        }
        // This flag belongs to the chord, not the head. In C4-D4-E4 only D4 moves, but all three
        // notes carry a 1; in a plain third all of them carry a 0.
        for (NoteObject* n : notes)
            EXPECT_EQ(any ? 1 : 0, n->chordHeadFlipped);
        tick += 1024;
    }
}

// A normal stem is seven steps, 448 units, with 64 more for each step of chord span and a
// surcharge for values from the 32nd on. The sign gives the direction. A quarter over a span of 3
// therefore gets 448 + 3 * 64 = 640 pointing down.
TEST_F(ChordFormatTest, StemLengthsFollowSizeValueAndPosition)
{
    struct Case
    {
        const char* name;
        int size, code, span, position;
        bool crossStaff, up;
        int length;
    };
    // The middle line is at -4. An up stem from a head at 6 needs 10 steps to reach it, 640 units,
    // which beats the usual 448; a down stem from -14 is the mirror case. Petite stems start from
    // 336, three quarters of 448, and grace stems from 291. A 32nd adds 64 to both: 336 + 64 =
    // 400, and 291 + 64 = 355 before the 128 for a span of 2.
    const Case cases[] = {
        {"normal quarter down", 0, kQuarter, 0, kC5, false, false, 448},
        {"normal quarter up", 0, kQuarter, 0, kE4, false, true, -448},
        {"eighth has no extra length", 0, kEighth, 0, kE4, false, true, -448},
        {"sixteenth has no extra length", 0, 8, 0, kE4, false, true, -448},
        {"32nd gets 64 more", 0, 7, 0, kC5, false, false, 512},
        {"64th gets 160 more", 0, 6, 0, kE4, false, true, -608},
        {"chord span lengthens a down stem", 0, kQuarter, 3, kC5, false, false, 640},
        {"low head reaches the middle line", 0, kQuarter, 0, 6, false, true, -640},
        {"low cross-staff head does not", 0, kQuarter, 0, 6, true, true, -448},
        {"high head reaches the middle line", 0, kQuarter, 0, -14, false, false, 640},
        {"high cross-staff head does not", 0, kQuarter, 0, -14, true, false, 448},
        {"grace eighth up", 2, kEighth, 0, kC5, false, true, -291},
        {"grace 32nd down with span", 2, 7, 2, kC5, false, false, 128 + 355},
        {"petite quarter up", 1, kQuarter, 0, kC5, false, true, -336},
        {"petite 32nd down", 1, 7, 0, kC5, false, false, 400},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.length, ChordStemLength(c.size, c.code, c.span, c.position, c.crossStaff, c.up));
    }
}

TEST_F(ChordFormatTest, ChordStemIsStoredInTheFirstNoteAndCopiedRhythm)
{
    std::vector<NoteObject*> chord = Chord(0, 7, {kE4, kD4, kC4});
    // The lower notes now contradict the first: one holds a quarter, the other claims the stem and
    // a place in a beam. The first note's code 7 must win even though the call is made with the
    // middle note.
    chord[1]->durationCode = kQuarter;
    chord[2]->stemOwner = 1;
    chord[2]->nextInBeam = chord[0];
    ComputeChordStem(Cell(), view.get(), chord[1], 0);

    EXPECT_EQ(1, chord[0]->stemOwner);
    EXPECT_EQ(2, chord[0]->chordSpan);
    // Heads from 0 to 2 span 2 steps, so the stem is 9 steps or 576 units, plus 64 for the 32nd:
    // 640, positive because it points down.
    EXPECT_EQ((2 + 7) * 64 + 64, chord[0]->stemLength);
    for (NoteObject* n : {chord[1], chord[2]})
    {
        EXPECT_EQ(7, n->durationCode);
        EXPECT_EQ(0, n->stemOwner);
        EXPECT_EQ(0, n->stemUp);
        // Beam links run between first notes, so a link left on a lower note has to be cleared.
        EXPECT_EQ(nullptr, n->nextInBeam);
    }
    // A down stem starts at the top head, E4, so D4, the next step down, is the head that moves
    // aside.
    EXPECT_EQ(1, chord[1]->headFlipped);
}

// A chord whose top or bottom note crosses to the next staff spans the
// distance of its heads in the system, through each staff's own steps.
TEST_F(ChordFormatTest, ACrossStaffChordSpansTheDistanceOfItsHeadsInTheSystem)
{
    // The array is indexed by staff number, which starts at 1: the chord's own staff lies at 0 and
    // the one below at 1536 units, or 24 steps.
    std::int32_t offsets[kStaves + 1] = {0, 0, 1536};
    system->staffOffsets = offsets;
    struct Case
    {
        const char* name;
        int bottomPosition; // on its own staff, or the cross-staff one
        bool bottomCrosses;
        int span;
    };
    // The expected spans are 9, 27 and 21 steps. For B4 on the staff below, (1536 + 64 * 3) >> 6
    // is 27; for A5, which lies higher than the E5 step, (1536 - 64 * 3) >> 6 is 21.
    const Case cases[] = {
        {"within the staff", kC4, false, kC4 - kE5},
        // One staff below: 1536 units lower, then the step on that staff.
        {"the bottom note on the staff below", kB4, true, (1536 + 64 * (kB4 - kE5)) >> 6},
        {"crossing to a higher step below", kA5, true, (1536 + 64 * (kA5 - kE5)) >> 6},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<NoteObject*> chord = Chord(tick, kQuarter, {kE5, c.bottomPosition});
        tick += 1024;
        NoteObject* bottom = chord[1];
        bottom->crossStaff = c.bottomCrosses ? 1 : 0;
        bottom->otherStaffPosition = static_cast<std::int8_t>(c.bottomPosition);
        // A crossing note gets a C4 here as a decoy. Taken for the real place it would give a span
        // of 9, so 27 and 21 can come only from otherStaffPosition and the staff offset.
        bottom->staffPosition = static_cast<std::int8_t>(c.bottomCrosses ? kC4 : c.bottomPosition);
        ComputeChordStem(Cell(), view.get(), chord[0], 0);
        EXPECT_EQ(chord[0]->chordSpan, c.span);
        // The first note stays on its own staff, so the stem is measured from E5 with the span
        // added: for a span of 27 that is (27 + 7) * 64 = 2176.
        EXPECT_EQ(chord[0]->stemLength, ChordStemLength(0, kQuarter, c.span, kE5, false, false));
    }
    // A first note far above the staff reaches the middle line with its
    // stem although the bottom note crosses: only the first note's own
    // crossing keeps the stem short.
    offsets[2] = 256;
    // The small offset keeps the span from hiding the rule. The first head at -24 is 20 steps
    // above the middle line, and the span is (256 + 64 * 4) >> 6 = 8, so span and base stem make
    // only 15 steps and the middle line decides. With 1536 the span would be 28, and its 35 steps
    // would win in any case.
    for (const bool firstCrosses : {false, true})
    {
        SCOPED_TRACE(firstCrosses);
        std::vector<NoteObject*> high = Chord(tick, kQuarter, {-24, kC4});
        tick += 1024;
        high[0]->crossStaff = firstCrosses ? 1 : 0;
        high[0]->otherStaffPosition = -24;
        high[1]->crossStaff = 1;
        high[1]->otherStaffPosition = -20;
        ComputeChordStem(Cell(), view.get(), high[0], 0);
        EXPECT_EQ(high[0]->stemLength, firstCrosses ? (high[0]->chordSpan + 7) * 64 : 20 * 64);
    }
    offsets[2] = 1536;
    // A smaller staff takes its own steps.
    document->StaffAt(2)->sizePercent = 50;
    std::vector<NoteObject*> small = Chord(tick, kQuarter, {kE5, kB4});
    small[1]->crossStaff = 1;
    // At half size a step of the lower staff is 32 units, while the upper one keeps 64. The span
    // becomes (1536 - 128 + 448) >> 6 = 29 instead of 27.
    small[1]->otherStaffPosition = kB4;
    small[1]->staffPosition = kC4;
    ComputeChordStem(Cell(), view.get(), small[0], 0);
    EXPECT_EQ(small[0]->chordSpan, (1536 + 32 * kB4 - 64 * kE5) >> 6);
    document->StaffAt(2)->sizePercent = 0;
    // The offsets are a local array, so the system must let go of them before the test returns.
    system->staffOffsets = nullptr;
}

// Every chord or group from a note to the end of its voice is laid out
// again; the chords before it are left alone.
TEST_F(ChordFormatTest, RelayingAVoiceFromANoteReachesTheEndOfTheVoice)
{
    NoteObject* first = Note(0, 0, kQuarter, kE4);
    NoteObject* second = Note(0, 1024, kQuarter, kC5);
    NoteObject* third = Note(0, 2048, kEighth, kE4);
    NoteObject* fourth = Note(0, 2560, kEighth, kG5);
    NoteObject* fifth = Note(0, 3072, kQuarter, kA5);
    Beam(third, fourth);
    // Zero serves as the mark for "not laid out": a finished stem has a length in either
    // direction, so any other value shows that the layout reached the note.
    for (NoteObject* n : {first, second, third, fourth, fifth})
        n->stemLength = 0;
    RelayoutVoiceFrom(Cell(), view.get(), second, 0);
    EXPECT_EQ(first->stemLength, 0) << "before the note";
    for (NoteObject* n : {second, third, fourth, fifth})
        EXPECT_NE(n->stemLength, 0);
    // Laid out singly, E4 would take an up stem and G5 a down stem. Equal directions show that the
    // pair was handled as one group.
    EXPECT_EQ(third->stemUp, fourth->stemUp) << "the beam laid out as one";
    EXPECT_EQ(third->nextInBeam, fourth);
}

TEST_F(ChordFormatTest, SettingTheStemDirectionRefreshesTheWholeChord)
{
    // A second E4-D4: the head that moves aside is the upper one for an up
    // stem and the lower one for a down stem.
    struct Case
    {
        const char* name;
        int up;
        int upperFlipped;
        int lowerFlipped;
    };
    const Case cases[] = {
        {"stem up", 1, 1, 0},
        {"stem down", 0, 0, 1},
    };
    int tick = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<NoteObject*> chord = Chord(tick, kEighth, {kE4, kD4, kB4 + 9});
        tick += 512;
        ASSERT_EQ(3u, chord.size());
        // Stale values the call must replace.
        chord[0]->stemOwner = 0;
        // The first note keeps its eighth while the others hold a quarter and a 32nd, so the right
        // value can only come from the top note. The old direction and the middle head's flip are
        // set opposite to what each case expects, so a call that changed nothing would fail.
        chord[0]->chordSpan = 7;
        chord[0]->stemUp = c.up ? 0 : 1;
        chord[1]->durationCode = kQuarter;
        chord[1]->stemOwner = 1;
        chord[2]->durationCode = 7;
        chord[1]->headFlipped = c.lowerFlipped ? 0 : 1;

        SetChordStemUp(chord[2], c.up);

        EXPECT_EQ(1, chord[0]->stemOwner);
        // The heads run from 0 to 5, so a span of 5 must replace the stale 7.
        EXPECT_EQ(kB4 + 9 - kE4, chord[0]->chordSpan);
        for (NoteObject* n : chord)
        {
            EXPECT_EQ(c.up, n->stemUp);
            EXPECT_EQ(kEighth, n->durationCode);
        }
        EXPECT_EQ(0, chord[1]->stemOwner);
        EXPECT_EQ(0, chord[2]->stemOwner);
        EXPECT_EQ(c.upperFlipped, chord[0]->headFlipped);
        EXPECT_EQ(c.lowerFlipped, chord[1]->headFlipped);
        EXPECT_EQ(1, chord[0]->chordHeadFlipped);
    }
}

TEST_F(ChordFormatTest, SingleChordDirectionByPositionsAndSettings)
{
    struct Case
    {
        const char* name;
        std::vector<int> positions;
        int force;
        bool up;
    };
    // Direction is decided by the head furthest from the middle line at -4. C5 lies 1 step above
    // it and the head at 4 lies 8 below, so that chord goes up. A force of 1 means up and 2 means
    // down, whatever the heads say.
    const Case cases[] = {
        {"below the middle: up", {kE4}, 0, true},
        {"above the middle: down", {kA5}, 0, false},
        {"furthest head decides", {kC5, 4}, 0, true},
        {"forced up", {kA5}, 1, true},
        {"forced down", {kC4}, 2, false},
        {"on the middle line with none before: down", {kB4}, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The flag is global and outlasts a case, so every case writes it, including those that
        // want 0.
        gIsForceStemUD = static_cast<std::uint8_t>(c.force);
        // Each case alone in the voice: no chord before it.
        ObjectList* voice = Cell()->VoiceList(0);
        ASSERT_NE(nullptr, voice);
        // Cutting the list empties the voice. Otherwise the chord of the case before would share
        // tick 0 with this one, and the B4 case would not be without a predecessor.
        voice->next = nullptr;
        NoteObject* first = nullptr;
        for (int p : c.positions)
        {
            NoteObject* n = Note(0, 0, kQuarter, p);
            ASSERT_NE(nullptr, n);
            first = first ? first : n;
        }
        LayoutChordOrGroup(Cell(), view.get(), first, 0);
        EXPECT_EQ(c.up ? 1 : 0, first->stemUp);
        EXPECT_EQ(c.up, first->stemLength < 0);
    }
}

// B4 is at distance 0 from the middle line, so its own position decides nothing. With no chord
// before it the result is down, as the direction table has it; here the E4 before it is up, and
// that is carried on.
TEST_F(ChordFormatTest, TieOnTheMiddleTakesThePreviousChordsDirection)
{
    NoteObject* before = Note(0, 0, kQuarter, kE4);
    NoteObject* middle = Note(0, 1024, kQuarter, kB4);
    ASSERT_NE(nullptr, middle);
    LayoutChordOrGroup(Cell(), view.get(), before, 0);
    ASSERT_EQ(1, before->stemUp);
    // The order of the two calls matters: the direction read here is the one the first call stored
    // in the earlier chord.
    LayoutChordOrGroup(Cell(), view.get(), middle, 0);
    EXPECT_EQ(1, middle->stemUp);
}

TEST_F(ChordFormatTest, BeamKeepsEvenSlopeAndFlattensUnevenOnes)
{
    struct Case
    {
        const char* name;
        int positions[3];
        bool sloped;
    };
    // The first group climbs two steps and two steps, so the beam may follow it. The second climbs
    // one and then four, and its beam is laid flat although its ends lie further apart.
    const Case cases[] = {
        {"C5-E5-G5 rises evenly", {kC5, kE5, kG5}, true},
        {"C5-D5-A5 uneven, ends 5 apart", {kC5, kD5, kA5}, false},
    };
    for (int v = 0; v < 2; ++v)
    {
        const Case& c = cases[v];
        SCOPED_TRACE(c.name);
        TimedObject* chords[3];
        for (int i = 0; i < 3; ++i)
        {
            // The second group starts 2048 ticks later, clear of the first, which ends at 1536.
            chords[i] = Note(0, 2048 * v + 512 * i, kEighth, c.positions[i]);
            ASSERT_NE(nullptr, chords[i]);
        }
        Beam(chords[0], chords[1]);
        Beam(chords[1], chords[2]);
        // The middle chord is passed in, so the layout has to find the start of the group from a
        // member inside it.
        LayoutChordOrGroup(Cell(), view.get(), chords[1], 0);
        for (TimedObject* chord : chords)
            EXPECT_EQ(0, chord->stemUp) << "heads above the middle take stems down";
        const int first = BeamYAt(chords[0]);
        const int last = BeamYAt(chords[2]);
        // The sloped group runs from -5 to -9, so its beam ends 4 * 64 = 256 units higher than it
        // starts, a difference of -256.
        if (c.sloped)
            EXPECT_EQ((c.positions[2] - c.positions[0]) * 64, last - first);
        else
            EXPECT_EQ(first, last);
        // The middle stem meets the line through both ends.
        const int x0 = view->location.column->TickToX(chords[0]->tick);
        const int x1 = view->location.column->TickToX(chords[1]->tick);
        const int x2 = view->location.column->TickToX(chords[2]->tick);
        // The inner stem is fitted to the line at its horizontal place, not halfway by count. The
        // tolerance of 1 covers integer division. The stem check after it allows a down stem to
        // shrink to 448 * 5 / 7 = 320 units, five steps, but no further.
        EXPECT_NEAR(first + (last - first) * (x1 - x0) / (x2 - x0), BeamYAt(chords[1]), 1);
        // No stem is shorter than the base at the head nearest the beam.
        for (TimedObject* chord : chords)
            EXPECT_GE(BeamYAt(chord) - chord->staffPosition * 64, 448 * 5 / 7);
    }
}

// A plain stem of 448 from a head at 6 would end at 384 - 448 = -64, short of the middle line at
// -256. The beam must therefore sit at -256 or above, which takes stems of at least 640.
TEST_F(ChordFormatTest, BeamStemsReachTheMiddleLineFromBelowTheStaff)
{
    TimedObject* a = Note(0, 0, kEighth, 6);
    TimedObject* b = Note(0, 512, kEighth, 6);
    ASSERT_NE(nullptr, b);
    Beam(a, b);
    LayoutChordOrGroup(Cell(), view.get(), a, 0);
    EXPECT_EQ(1, a->stemUp);
    EXPECT_LE(BeamYAt(a), -4 * 64);
    EXPECT_EQ(BeamYAt(a), BeamYAt(b));
}

// The count stops at zero: code 11 would give -1 by the bare subtraction, but values of a quarter
// and longer have no beams.
TEST_F(ChordFormatTest, BeamCountIsTenMinusTheValueCode)
{
    const struct
    {
        int code;
        int beams;
    } cases[] = {{kQuarter, 0}, {11, 0}, {kEighth, 1}, {8, 2}, {7, 3}, {6, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.beams, BeamCountOfValue(c.code));
    }
}

// Both heads lie below the middle line and would take up stems by themselves. The call is made
// with the second chord, so the forced direction must also reach the one before it.
TEST_F(ChordFormatTest, ForcedDownStemsHoldForWholeBeamGroup)
{
    gIsForceStemUD = 2;
    TimedObject* a = Note(0, 0, kEighth, kE4);
    TimedObject* b = Note(0, 512, kEighth, kC4);
    ASSERT_NE(nullptr, b);
    Beam(a, b);
    LayoutChordOrGroup(Cell(), view.get(), b, 0);
    EXPECT_EQ(0, a->stemUp);
    EXPECT_EQ(0, b->stemUp);
    EXPECT_GT(a->stemLength, 0);
    EXPECT_GT(b->stemLength, 0);
}
} // namespace

TEST_F(ChordFormatTest, BeamOverTheBarlineMeasuresChordsFromTheirOwnMeasure)
{
    // Two eighths at the end of measure 1, the highest in the middle, and
    // one carried into measure 2: the beam must clear the middle head by
    // the base stem's five sevenths and no step more, measured at the
    // chords' true places.
    gColumnRecords[2] = ColumnRecord{2, 3100, 3400, 3000};
    TimedObject* a = Note(0, 2048, kEighth, kE4 - 3);
    TimedObject* b = Note(0, 3072, kEighth, kE4 - 7);
    TimedObject* c = Note(0, 0, kEighth, kE4 - 4, MeasureOf(1, 2));
    ASSERT_TRUE(a && b && c);
    Beam(a, b);
    Beam(b, c);
    // The link from b to c crosses the barline, and these flags mark its two sides: the last chord
    // of the first measure and the first chord of the next.
    b->beamToNextMeasure = 1;
    c->beamFromPreviousMeasure = 1;
    c->beamStartOffset = 1;
    gIsForceStemUD = 1;
    LayoutChordOrGroup(Cell(), view.get(), a, 0);

    // TickToX counts from the chord's own measure, so each x needs that measure's origin added
    // before the three can be compared. Without it c, at tick 0, would land to the left of a.
    const int xa = kTickOrigin + columns[1]->TickToX(a->tick);
    const int xb = kTickOrigin + columns[1]->TickToX(b->tick);
    const int xc = 3400 + columns[2]->TickToX(c->tick);
    ASSERT_LT(xb, xc);
    const int ya = BeamYAt(a);
    const int yc = BeamYAt(c);
    const int lineAtB = ya + (yc - ya) * (xb - xa) / (xc - xa);
    EXPECT_NEAR(lineAtB, BeamYAt(b), 1);
    // Stems are forced up, so the beam has a smaller y than the head and the clearance is
    // positive. The accepted range, 447 to 511, leaves one unit for integer division at the bottom
    // and stays within one staff step at the top.
    const int clearance = b->staffPosition * 64 - lineAtB;
    EXPECT_GE(clearance, 448 - 1);
    EXPECT_LT(clearance, 448 + 64);
}


namespace
{
// The hook is a free function with no object to write to, so the recorded notes live in this
// global, which tests clear between layouts.
std::vector<ScoreObject*> gFlaggedNotes;
void RecordFlaggedNote(ScoreObject* note, ScoreView*)
{
    gFlaggedNotes.push_back(note);
}

// Records the notes whose slurs a layout asks to fit again.
class SlurFlagRecorder
{
  public:
    // Installing the recorder returns the hook that was active, and the destructor puts it back,
    // even when a failed assertion leaves the test early.
    SlurFlagRecorder() : previous_(SetChordSlursHook(RecordFlaggedNote)) { gFlaggedNotes.clear(); }
    ~SlurFlagRecorder() { SetChordSlursHook(previous_); }
    ChordSlursHook previous() const { return previous_; }
    static int Count(ScoreObject* note)
    {
        return static_cast<int>(std::count(gFlaggedNotes.begin(), gFlaggedNotes.end(), note));
    }

  private:
    ChordSlursHook previous_;
};
} // namespace

// Each note must be flagged exactly once, so a count of 1 catches both a forgotten note and a
// repeated one. Notes outside the relaid chord or group must stay at 0.
TEST_F(ChordFormatTest, RelaidChordsAndBeamGroupsFlagTheSlursOfEveryNote)
{
    SlurFlagRecorder recorder;
    EXPECT_NE(nullptr, recorder.previous()) << "the notes layer registers the slur flagging";
    std::vector<NoteObject*> single = Chord(0, kQuarter, {kC5, kE4});
    NoteObject* a = Note(0, 1024, kEighth, kE4);
    std::vector<NoteObject*> b = Chord(1536, kEighth, {kC5, kD4});
    ASSERT_EQ(2u, b.size());
    ASSERT_NE(nullptr, b[1]);
    Beam(a, b[0]);

    LayoutChordOrGroup(Cell(), view.get(), single[1], 0);
    for (NoteObject* n : single)
        EXPECT_EQ(1, SlurFlagRecorder::Count(n)) << "every note of the single chord";
    EXPECT_EQ(0, SlurFlagRecorder::Count(a));

    gFlaggedNotes.clear();
    a->beamsHidden = 1;
    b[0]->beamsHidden = 1;
    // The lower note of the second chord has no beam link of its own, as the beam joins the top
    // notes. The group must still be found from it.
    LayoutChordOrGroup(Cell(), view.get(), b[1], 0);
    for (ScoreObject* n : {static_cast<ScoreObject*>(a), static_cast<ScoreObject*>(b[0]),
                           static_cast<ScoreObject*>(b[1])})
        EXPECT_EQ(1, SlurFlagRecorder::Count(n)) << "every note of the beam group";
    EXPECT_EQ(1, a->beamsHidden) << "the user's Hide Beams stays";
    EXPECT_EQ(1, b[0]->beamsHidden);
    EXPECT_EQ(0, SlurFlagRecorder::Count(single[0]));
}

TEST_F(ChordFormatTest, GraceChordsInsideABeamGroupAreLaidOutOnTheirOwn)
{
    // Two beamed eighths forced down with a grace eighth between them that
    // is not in the beam: the grace chord is laid out unforced, stem up.
    TimedObject* first = Note(0, 0, kEighth, kE4);
    TimedObject* grace = Note(0, 256, kEighth, kB4);
    TimedObject* last = Note(0, 512, kEighth, kE4);
    ASSERT_NE(nullptr, last);
    // The grace chord starts with a down stem of no length, so the expected up stem of -291 can
    // only come from this layout.
    grace->grace = 1;
    grace->stemUp = 0;
    grace->stemLength = 0;
    Beam(first, last);
    gForceStemDirection = 1;
    gForcedStemDirection = 0;
    LayoutChordOrGroup(Cell(), view.get(), first, 0);
    EXPECT_EQ(0, first->stemUp);
    EXPECT_EQ(0, last->stemUp);
    EXPECT_EQ(1, grace->stemUp) << "the grace chord's direction is not forced";
    EXPECT_EQ(2, grace->size);
    // This is the same value as the grace eighth in the stem length table; a normal-sized eighth
    // would get -448.
    EXPECT_EQ(-291, grace->stemLength) << "a grace eighth's own stem";
    EXPECT_EQ(1, gForceStemDirection) << "the forcing holds again after the grace chord";

    // A grace chord that is itself a chord of the group stays in the group.
    TimedObject* a = Note(0, 1024, kEighth, kE4);
    TimedObject* g = Note(0, 1280, kEighth, kB4);
    TimedObject* b = Note(0, 1536, kEighth, kE4);
    ASSERT_NE(nullptr, b);
    // The forced down direction is still in effect. Laid out by itself this grace chord would turn
    // up like the one before, so a down stem shows that being linked in the beam outweighs the
    // grace mark.
    g->grace = 1;
    Beam(a, g);
    Beam(g, b);
    LayoutChordOrGroup(Cell(), view.get(), a, 0);
    EXPECT_EQ(0, g->stemUp) << "laid out with its group";
    EXPECT_EQ(a->nextInBeam, g);
    EXPECT_EQ(g->nextInBeam, b);
}

} // namespace chord_format_test
