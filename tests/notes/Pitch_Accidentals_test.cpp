/*
 * Checks which accidental alters a written note and the MIDI key that results. A tie from an
 * earlier note, the note's own sign, signs carried from earlier in the measure or from
 * neighbouring staves, and the key signature all compete, and the tests set them against each
 * other one at a time. NoteMidiKey leaves the accidental it used in gEffectiveAccidental, so that
 * global has to be read right after the call it belongs to. Signs in force live in a global table,
 * which is reset before each test. Expected keys count from treble position 0, which is E at 64,
 * with negative positions going up.
 */
#include "PitchFixture.h"

#include "notes/PitchAccidentals.h"
#include "notes/PitchOfNote.h"

namespace
{

namespace A = AccidentalCode;

// Three staves give the middle one a neighbour on both sides for the cross-staff tests, and leave
// staff 1 with nothing above it.
class PitchAccidentals : public PitchFixture
{
  protected:
    void SetUp() override
    {
        ResetAccidentalsInForce();
        Build(3);
    }

    // The voice defaults to 0, so a note added to another voice must pass its voice here as well.
    int Key(int staff, int measure, const NoteObject* note, int voice = 0)
    {
        return NoteMidiKey(Cell(staff, measure), note, voice, true);
    }
};

// The key code is seven plus the number of sharps, or minus the number of flats: 8 is one sharp, 6
// one flat, 0 seven flats. An own sign replaces the key's alteration instead of adding to it, so B
// at 71 with a sharp in one flat gives 72, not 71. When nothing alters the note, the effective
// accidental is Natural, not None, as the bass E row shows.
TEST_F(PitchAccidentals, KeySignatureAndOwnAccidental)
{
    struct Case
    {
        int clef;
        int key;
        int position;
        int accidental;
        int expected;
        int effective;
    };
    const Case cases[] = {
        {0, 8, -1, A::None, 66, A::Sharp}, // F in one sharp
        {0, 8, -1, A::Natural, 65, A::Natural},
        {0, 6, -4, A::None, 70, A::Flat},    // B in one flat
        {0, 6, -4, A::Sharp, 72, A::Sharp},  // B sharp
        {0, 0, 2, A::None, 59, A::Flat},     // C flat in seven flats
        {0, 14, 3, A::None, 60, A::Sharp},   // B sharp in seven sharps
        {3, 9, -3, A::None, 49, A::Sharp},   // bass C in two sharps
        {3, 9, -5, A::None, 52, A::Natural}, // bass E stays
        {0, 8, -1, A::DoubleSharp, 67, A::DoubleSharp},
        {0, 7, 0, A::DoubleFlat, 62, A::DoubleFlat},
        {5, 8, -1, A::None, 45, A::Natural}, // percussion clef off the drum channel
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "clef " << c.clef << " key " << c.key << " at "
                                          << c.position << " code " << c.accidental);
        SetClefKey(1, c.clef, c.key);
        NoteObject* note = Add(Cell(1, 1), {0, c.position, c.accidental});
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(Key(1, 1, note), c.expected);
        EXPECT_EQ(gEffectiveAccidental, c.effective);
        UnlinkObject(note);
    }
}

// The key sign takes effect at its tick: F at 0 still plays 65, and F at 2048, past the sign at
// 1024, plays 66.
TEST_F(PitchAccidentals, KeyChangeInsideTheMeasure)
{
    AttachKeyChange(Cell(1, 1), 1024, 8);
    NoteObject* before = Add(Cell(1, 1), {0, -1});
    NoteObject* after = Add(Cell(1, 1), {2048, -1});
    EXPECT_EQ(Key(1, 1, before), 65);
    EXPECT_EQ(Key(1, 1, after), 66);
}

// A written accidental holds for later notes at its position until the
// barline; the next measure is back to the key signature.
TEST_F(PitchAccidentals, CarriedThroughTheMeasureAndCancelledByTheBarline)
{
    StaffMeasure* first = Cell(1, 1);
    StaffMeasure* second = Cell(1, 2);
    struct Case
    {
        const char* what;
        NoteObject* note;
        int measure;
        int voice;
        int expected;
    };
    // This F is queried after the sharp at 512 has been added, which shows that only signs earlier
    // in time count, not whatever the measure holds.
    NoteObject* earlier = Add(first, {0, -1});
    Add(first, {512, -1, A::Sharp});
    // Notes are created while the table is initialised, and braces evaluate left to right, so they
    // join each voice in tick order before the first query. The sharp reaches voice 1 too, but is
    // bound to its exact position: F an octave up at -8 stays at 77.
    const Case cases[] = {
        {"before the sharp", earlier, 1, 0, 65},
        {"after the sharp", Add(first, {1024, -1}), 1, 0, 66},
        {"another voice", Add(first, {1024, -1, A::None, 1}), 1, 1, 66},
        {"another letter", Add(first, {1536, -2}), 1, 0, 67},
        {"the octave above", Add(first, {1536, -8}), 1, 0, 77},
        {"a written natural", Add(first, {2048, -1, A::Natural}), 1, 0, 65},
        {"after the natural", Add(first, {3072, -1}), 1, 0, 65},
        {"next measure", Add(second, {0, -1}), 2, 0, 65},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.note, nullptr);
        EXPECT_EQ(Key(1, c.measure, c.note, c.voice), c.expected);
    }
}

// With one sharp in the key, the natural brings F down from 66 to 65, and the later F inherits
// that. In measure 2 the key signature applies again.
TEST_F(PitchAccidentals, NaturalCancelsTheKeySignatureUntilTheBarline)
{
    SetClefKey(1, ClefCode::Treble, 8);
    NoteObject* natural = Add(Cell(1, 1), {0, -1, A::Natural});
    NoteObject* later = Add(Cell(1, 1), {1024, -1});
    NoteObject* next = Add(Cell(1, 2), {0, -1});
    EXPECT_EQ(Key(1, 1, natural), 65);
    EXPECT_EQ(Key(1, 1, later), 65);
    EXPECT_EQ(Key(1, 2, next), 66);
}

// Cross-staff notes write their accidentals onto the staff they cross to.
TEST_F(PitchAccidentals, CrossStaffAccidentalsFromTheStavesAround)
{
    NoteObject* down = Add(Cell(1, 1), {0, 9, A::Sharp});
    down->crossStaff = 1;
    down->otherStaffPosition = -1;
    NoteObject* up = Add(Cell(3, 1), {0, -9, A::Flat});
    up->crossStaff = 1;
    up->crossToAbove = 1;
    up->otherStaffPosition = -4;
    // It would turn the G at -2 into 66 if its flat counted; because the note ends a tie, G stays
    // at 67.
    NoteObject* tiedDown = Add(Cell(1, 1), {0, 8, A::Flat});
    tiedDown->crossStaff = 1;
    tiedDown->tieEnds = 1;
    tiedDown->otherStaffPosition = -2;

    NoteObject* f = Add(Cell(2, 1), {1024, -1});
    NoteObject* b = Add(Cell(2, 1), {1024, -4});
    NoteObject* g = Add(Cell(2, 1), {1024, -2});
    EXPECT_EQ(Key(2, 1, f), 66) << "sharp written from the staff above";
    EXPECT_EQ(Key(2, 1, b), 70) << "flat written from the staff below";
    EXPECT_EQ(Key(2, 1, g), 67) << "a tied cross-staff note writes no accidental";
    // The crossing note's pitch still comes from its own staffPosition: 9 in treble clef is C at
    // 48, and its sharp makes 49.
    EXPECT_EQ(Key(1, 1, down), 49)
        << "the crossing note takes its accidental on the staff it is drawn on";
}

// Staff 1 has no staff above it, so a note crossing upwards has nowhere to look and gets None.
TEST_F(PitchAccidentals, CrossStaffNoteWithoutThatStaffHasNoAccidentalInForce)
{
    NoteObject* note = Add(Cell(1, 1), {0, 0});
    note->crossStaff = 1;
    note->crossToAbove = 1;
    EXPECT_EQ(AccidentalInForce(Cell(1, 1), note), A::None);
}

// A tied note without a sign of its own sounds the note that starts the
// tie, even when the clef or the measure's key changed in between.
TEST_F(PitchAccidentals, TieCarriesThePitch)
{
    StaffMeasure* first = Cell(1, 1);
    NoteObject* start = Add(first, {0, 0}, kHalfCode);
    start->tieStarts = 1;
    AttachClefChange(first, 1024, ClefCode::Bass);
    NoteObject* tied = Add(first, {2048, 0});
    tied->tieEnds = 1;
    EXPECT_EQ(Key(1, 1, tied), 64);

    start->tieStarts = 0;
    EXPECT_EQ(Key(1, 1, tied), 43) << "without a tie start the bass clef reads the line";
    start->tieStarts = 1;
    // A quarter note ends at 1024, leaving a gap before 2048, so the tie no longer connects and
    // the clef in force decides.
    start->durationCode = kQuarterCode;
    EXPECT_EQ(Key(1, 1, tied), 43) << "the tie must end where the note begins";
}

// A tie passes on the sounding pitch but does not put a sign in force in the new measure. The tied
// note keeps 71 or 66, while the later note at the same position follows measure 2's key with 70
// or 65.
TEST_F(PitchAccidentals, TieOverTheBarlineCarriesTheSharp)
{
    SetClefKey(1, ClefCode::Treble, 8);
    // Has to come after SetClefKey, which writes the key into the staff's measures and would
    // overwrite this one.
    Cell(1, 2)->clefKey = static_cast<std::uint16_t>(ClefCode::Treble | 6 << 4);
    NoteObject* start = Add(Cell(1, 1), {3072, -4});
    start->tieStarts = 1;
    NoteObject* tied = Add(Cell(1, 2), {0, -4});
    tied->tieEnds = 1;
    NoteObject* later = Add(Cell(1, 2), {1024, -4});
    EXPECT_EQ(Key(1, 1, start), 71);
    EXPECT_EQ(Key(1, 2, tied), 71) << "B natural held into a measure in one flat";
    EXPECT_EQ(Key(1, 2, later), 70) << "the next B follows the new key";

    start->accidentalCode = A::Sharp;
    start->staffPosition = -1;
    tied->staffPosition = -1;
    later->staffPosition = -1;
    // Clears the one flat in measure 2 as well, so the second half runs with no key alteration in
    // either measure.
    SetClefKey(1, ClefCode::Treble, kNoAccidentalsKey);
    EXPECT_EQ(Key(1, 2, tied), 66);
    EXPECT_EQ(Key(1, 2, later), 65);
}

// Transposition reads a note by its own sign alone.
TEST_F(PitchAccidentals, OwnAccidentalOnlyIgnoresEarlierSignsAndTies)
{
    SetClefKey(1, ClefCode::Treble, 8);
    StaffMeasure* cell = Cell(1, 1);
    Add(cell, {0, -4, A::Flat});
    NoteObject* start = Add(cell, {0, -1, A::Natural});
    start->tieStarts = 1;
    NoteObject* tied = Add(cell, {1024, -1});
    tied->tieEnds = 1;
    NoteObject* b = Add(cell, {1024, -4});
    EXPECT_EQ(NoteMidiKey(cell, tied, 0, true), 65);
    EXPECT_EQ(NotePitchFromOwnAccidental(cell, tied, ClefCode::Treble, 8, 0, 0), 66)
        << "the key signature's F sharp, not the tie's F natural";
    EXPECT_EQ(NoteMidiKey(cell, b, 0, true), 70);
    EXPECT_EQ(NotePitchFromOwnAccidental(cell, b, ClefCode::Treble, 8, 0, 0), 71);
    EXPECT_EQ(gEffectiveAccidental, A::Natural) << "no sign and no key alteration";
}

// Slash and repeat heads carry no pitch; building the table moves them to
// the middle line and records nothing for them.
TEST_F(PitchAccidentals, UnpitchedHeadsGoToTheMiddleLine)
{
    StaffMeasure* cell = Cell(1, 1);
    NoteObject* slash = Add(cell, {0, 3, A::Sharp});
    slash->noteheadKind = TimedObject::kBeatRepeatHead;
    NoteObject* plain = Add(cell, {0, 5});
    plain->noteheadKind = 1;
    NoteObject* later = Add(cell, {1024, 3});
    EXPECT_EQ(Key(1, 1, later), 59) << "the slash head's sharp is not in force";
    EXPECT_EQ(slash->staffPosition, kUnpitchedHeadPosition);
    EXPECT_EQ(plain->staffPosition, kUnpitchedHeadPosition);
    EXPECT_EQ(later->staffPosition, 3);
}

// Runs without the fixture, so it resets the table itself. Entries are ordered by tick and then by
// position, which puts -3 ahead of -1 at 1024. The fourth call repeats a tick and position, so the
// count stays at 3.
TEST(AccidentalsInForceTable, KeptInOrderAndBounded)
{
    ResetAccidentalsInForce();
    RecordAccidentalInForce(1024, -1, A::Sharp);
    RecordAccidentalInForce(0, 3, A::Flat);
    RecordAccidentalInForce(1024, -3, A::Natural);
    RecordAccidentalInForce(1024, -1, A::DoubleSharp);
    ASSERT_EQ(gAccidentalsInForceCount, 3);
    EXPECT_EQ(gAccidentalsInForce[0].tick, 0);
    EXPECT_EQ(gAccidentalsInForce[1].position, -3);
    EXPECT_EQ(gAccidentalsInForce[2].position, -1);
    EXPECT_EQ(gAccidentalsInForce[2].code, A::DoubleSharp) << "same place: the code is replaced";

    ResetAccidentalsInForce();
    for (int i = 0; i < kMaxAccidentalsInForce; ++i)
        RecordAccidentalInForce(100 + i, 0, A::Sharp);
    // Sorting after the last entry of a full table, this one has no slot and is dropped.
    RecordAccidentalInForce(5000, 0, A::Flat);
    EXPECT_EQ(gAccidentalsInForce[kMaxAccidentalsInForce - 1].tick,
              100 + kMaxAccidentalsInForce - 1)
        << "an entry after a full table is not kept";
    // An early tick still gets in when the table is full: it takes index 0, the rest move up one,
    // and the last entry falls off. The final tick therefore drops by one while the count stays at
    // the maximum.
    RecordAccidentalInForce(50, 0, A::Flat);
    EXPECT_EQ(gAccidentalsInForceCount, kMaxAccidentalsInForce);
    EXPECT_EQ(gAccidentalsInForce[0].tick, 50);
    EXPECT_EQ(gAccidentalsInForce[kMaxAccidentalsInForce - 1].tick,
              100 + kMaxAccidentalsInForce - 2)
        << "a full table drops its last entry";
}

} // namespace
