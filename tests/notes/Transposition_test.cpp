/*
 * Writes short measures, transposes them, and compares how they sound and how they are written
 * before and after. The helpers form one path: WriteMeasure or Add fills a cell, Sounding and
 * Notes take snapshots, Transpose runs the range, and Shifted builds the expected keys from the
 * first snapshot. Loops that reuse a measure set its clef and key again and empty the voice at the
 * end, or the notes of one case would be counted in the next. The last tests check the key and
 * pitch arithmetic directly, without transposing a score.
 */
#include "PitchFixture.h"

#include "notes/AccidentalInterpretation.h"
#include "notes/PitchAccidentals.h"
#include "notes/PitchOfNote.h"
#include "notes/TransposeSpelled.h"
#include "notes/Transposition.h"
#include "signs/ClefTable.h"

#include <utility>
#include <vector>

namespace
{

namespace A = AccidentalCode;

using Spelled = std::vector<std::pair<int, int>>; // position, code

// Staff positions count downwards: in the treble clef 2 is a C, 0 an E and -5 the next C up, so a
// smaller number is a higher note. Key indexes run along the line of fifths from 0 to 14 with C
// major at 7, so 9 has two sharps and 5 two flats.
class Transposition : public PitchFixture
{
  protected:
    void SetUp() override
    {
        // Both resets act on state outside the fixture. Accidentals or an interpretation left by
        // another test would change the keys read back, or the choice between A flat and G sharp.
        ResetAccidentalsInForce();
        ResetAccidentalInterpretation();
        Build(2);
    }

    // Reads the MIDI keys of one voice on staff 1, in chain order. The order matters because an
    // unsigned note can take its accidental from an earlier one, as the second F of WriteMeasure
    // does.
    std::vector<int> Sounding(int measure, int voice = 0)
    {
        StaffMeasure* cell = Cell(1, measure);
        std::vector<int> keys;
        bool first = true;
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
        {
            // The flag is true for the first note only; a measure has to be read from its start
            // for the accidentals in force to come out right.
            keys.push_back(NoteMidiKey(cell, static_cast<TimedObject*>(o), voice, first));
            first = false;
        }
        return keys;
    }

    // Takes the written form, which Sounding cannot tell apart: A sharp and B flat give the same
    // key but differ here in position and code.
    Spelled Notes(int measure, int voice = 0)
    {
        Spelled written;
        for (ScoreObject* o = Cell(1, measure)->FirstInVoice(voice); o; o = o->next)
        {
            auto* note = static_cast<TimedObject*>(o);
            written.emplace_back(note->staffPosition, static_cast<int>(note->accidentalCode));
        }
        return written;
    }

    // Takes the keys by value, so the caller's snapshot stays as it was and can be compared again
    // later.
    static std::vector<int> Shifted(std::vector<int> keys, int by)
    {
        for (int& k : keys)
            k += by;
        return keys;
    }

    // C major: C, E, G as a chord, then F sharp, F (sharp by the one
    // before), E flat, B flat and a high A.
    void WriteMeasure(int measure)
    {
        // The notes without a code follow the signature, so the same eight sound differently
        // elsewhere: in key 5 the E of the chord is E flat.
        StaffMeasure* cell = Cell(1, measure);
        Add(cell, {0, 2});
        Add(cell, {0, 0});
        Add(cell, {0, -2});
        Add(cell, {1024, -1, A::Sharp});
        Add(cell, {1536, -1});
        Add(cell, {2048, 0, A::Flat});
        Add(cell, {2560, -4, A::Flat});
        Add(cell, {3072, -10});
    }

    // A new clef or key of -1 leaves that one alone, and a last tick of -1 takes the last measure
    // to its end. The result is the number of notes moved, or -1 when the range is refused. The
    // voices are a bit mask, 1 being voice 0 alone.
    int Transpose(int newClef, int newKey, int direction, int semitones, int firstMeasure = 1,
                  int lastMeasure = 1, int firstTick = 0, int lastTick = -1, int voices = 1)
    {
        return TransposeRange(StaffNo(1), nullptr, voices, firstMeasure, firstTick, lastMeasure,
                              lastTick, newClef, newKey, 0, direction, semitones, 0);
    }
};

// With a new key and no interval the distance comes from the two keys and the direction. From C to
// D that is 2 semitones up or 10 down.
TEST_F(Transposition, KeyChangeMovesTheMusicToTheNewTonic)
{
    struct Case
    {
        int direction;
        int shift;
    };
    for (const Case& c : {Case{kTransposeUp, 2}, Case{kTransposeDown, -10}})
    {
        SCOPED_TRACE(c.direction);
        SetClefKey(1, ClefCode::Treble, kNoAccidentalsKey);
        StaffMeasure* cell = Cell(1, 1);
        Add(cell, {0, 2});
        Add(cell, {1024, -5});
        const std::vector<int> before = Sounding(1);
        EXPECT_EQ(Transpose(-1, 9, c.direction, 0), 2);
        EXPECT_EQ(cell->Key(), 9);
        EXPECT_EQ(Sounding(1), Shifted(before, c.shift));
        // Up, C at 2 goes one position higher to the D at 1; down, it goes six positions lower to
        // the D at 8.
        const int step = c.direction == kTransposeUp ? -1 : 6;
        EXPECT_EQ(Notes(1), (Spelled{{2 + step, 0}, {-5 + step, 0}})) << "every C becomes a D";
        cell->DeleteVoice(nullptr, 0);
    }
}

// Up and back down restores the measure, by interval and by key.
TEST_F(Transposition, UpAMajorThirdAndBackRestoresTheMeasure)
{
    struct Case
    {
        const char* name;
        int newKey;
        int semitones;
    };
    const Case cases[] = {
        {"by interval", -1, 4},
        {"by key", 11, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetClefKey(1, ClefCode::Treble, kNoAccidentalsKey);
        WriteMeasure(1);
        const Spelled written = Notes(1);
        const std::vector<int> before = Sounding(1);
        ASSERT_EQ(Transpose(-1, c.newKey, kTransposeUp, c.semitones), 8);
        EXPECT_EQ(Sounding(1), Shifted(before, 4));
        // The way back by key names the old key again, while by interval the key stays -1 and the
        // same 4 semitones are taken down.
        ASSERT_EQ(Transpose(-1, c.newKey < 0 ? -1 : kNoAccidentalsKey, kTransposeDown, c.semitones),
                  8);
        EXPECT_EQ(Sounding(1), before);
        EXPECT_EQ(Notes(1), written);
        EXPECT_EQ(Cell(1, 1)->Key(), kNoAccidentalsKey);
        Cell(1, 1)->DeleteVoice(nullptr, 0);
    }
}

// Pins the exact spelling after a rise of four semitones with the key unchanged. F sharp at -1
// becomes B flat at -4, and the F after it, sharp only by that earlier sign, becomes a B flat
// without a code.
TEST_F(Transposition, IntervalKeepsAccidentalsInForceConsistent)
{
    WriteMeasure(1);
    const std::vector<int> before = Sounding(1);
    ASSERT_EQ(Transpose(-1, -1, kTransposeUp, 4), 8);
    // G sharp and A sharp are written A flat and B flat by the default
    // interpretation; the second B flat needs no sign of its own.
    EXPECT_EQ(Notes(1), (Spelled{{0, 0},
                                 {-3, A::Flat},
                                 {-4, 0},
                                 {-4, A::Flat},
                                 {-4, 0},
                                 {-2, 0},
                                 {-6, 0},
                                 {-12, A::Sharp}}));
    EXPECT_EQ(Sounding(1), Shifted(before, 4));
}

// Starts in key 8, where F is already sharp by the signature. The count of 16 is eight notes in
// each of two measures.
TEST_F(Transposition, EverySemitoneOverSeveralMeasuresSoundsShifted)
{
    for (int semitones = 1; semitones <= 11; ++semitones)
        for (int direction : {kTransposeUp, kTransposeDown})
        {
            SCOPED_TRACE(::testing::Message() << semitones << " direction " << direction);
            SetClefKey(1, ClefCode::Treble, 8);
            WriteMeasure(1);
            WriteMeasure(2);
            const std::vector<int> first = Sounding(1);
            const std::vector<int> second = Sounding(2);
            const int shift = direction == kTransposeUp ? semitones : -semitones;
            ASSERT_EQ(Transpose(-1, -1, direction, semitones, 1, 2), 16);
            EXPECT_EQ(Sounding(1), Shifted(first, shift));
            EXPECT_EQ(Sounding(2), Shifted(second, shift));
            Cell(1, 1)->DeleteVoice(nullptr, 0);
            Cell(1, 2)->DeleteVoice(nullptr, 0);
        }
}

// Starts from two flats and visits each key index, 5 itself included. The expected shift comes
// from KeyStepSemitones, whose own values are pinned by the KeySteps test below.
TEST_F(Transposition, ToEveryKeyKeepsPitchesWithinTheOctaveChoice)
{
    for (int newKey = 0; newKey < kKeyIndexCount; ++newKey)
        for (int direction : {kTransposeUp, kTransposeDown})
        {
            SCOPED_TRACE(::testing::Message() << "key " << newKey << " direction " << direction);
            SetClefKey(1, ClefCode::Treble, 5);
            WriteMeasure(1);
            const std::vector<int> before = Sounding(1);
            const int shift = KeyStepSemitones(5, newKey, direction);
            ASSERT_EQ(Transpose(-1, newKey, direction, 0), 8);
            EXPECT_EQ(Cell(1, 1)->Key(), newKey);
            EXPECT_EQ(Sounding(1), Shifted(before, shift));
            Cell(1, 1)->DeleteVoice(nullptr, 0);
        }
}

// A key and an interval add up: from 7 to 9 is 2 semitones, and with the 12 given the notes rise
// by 14. The key change inside the measure moves by the same two fifths, from 8 to 10. The result
// counts the two notes but not the signs.
TEST_F(Transposition, KeyAndClefSignsMoveWithTheRange)
{
    StaffMeasure* cell = Cell(1, 1);
    AttachKeyChange(cell, 2048, 8);
    AttachClefChange(cell, 1024, ClefCode::Treble);
    Add(cell, {0, 2});
    Add(cell, {3072, -1}); // F sharp by the key change
    const std::vector<int> before = Sounding(1);
    // Octaves down into the bass clef: a pure clef change and an octave.
    ASSERT_EQ(Transpose(ClefCode::Bass, 9, kTransposeUp, 12), 2);
    EXPECT_EQ(cell->Clef(), ClefCode::Bass);
    EXPECT_EQ(cell->Key(), 9);
    EXPECT_EQ(cell->KeyAt(3072), 10) << "the key change moves by the same step";
    EXPECT_EQ(cell->ClefAt(2048), ClefCode::Bass);
    for (ScoreObject* o = cell->FirstAttached(); o; o = o->next)
    {
        if (o->typeId == ObjectType::Clef)
        {
            EXPECT_EQ(static_cast<TextBearingObject*>(o)->glyph, ClefGlyph(ClefCode::Bass));
        }
    }
    EXPECT_EQ(Sounding(1), Shifted(before, 14));
}

// The range takes five notes from each measure: those from tick 1024 on in the first, and those
// before tick 2048 in the second, which makes 10. The first three notes of measure 1 and the last
// three of measure 2 must sound as before.
TEST_F(Transposition, PartialMeasuresKeepTheNotesOutsideTheRange)
{
    WriteMeasure(1);
    WriteMeasure(2);
    const Spelled firstWritten = Notes(1);
    const std::vector<int> first = Sounding(1);
    const std::vector<int> second = Sounding(2);
    // From the F sharp of measure 1 to before the E flat of measure 2, into
    // two sharps.
    ASSERT_EQ(Transpose(-1, 9, kTransposeUp, 0, 1, 2, 1024, 2048), 10);
    EXPECT_EQ(Cell(1, 1)->Key(), kNoAccidentalsKey) << "notes before the range keep their key";
    EXPECT_EQ(Cell(1, 2)->Key(), kNoAccidentalsKey) << "so do the notes after it";
    const Spelled written = Notes(1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(written[i], firstWritten[i]);
    std::vector<int> expected = first;
    for (std::size_t i = 3; i < expected.size(); ++i)
        expected[i] += 2;
    EXPECT_EQ(Sounding(1), expected);
    expected = second;
    for (std::size_t i = 0; i < 5; ++i)
        expected[i] += 2;
    EXPECT_EQ(Sounding(2), expected);
}

// The ninth note stands in voice 1, outside the mask, so the count stays at 8 and its key does not
// change.
TEST_F(Transposition, OnlyMaskedVoicesMove)
{
    WriteMeasure(1);
    Add(Cell(1, 1), {0, 4, A::None, 1});
    const std::vector<int> voice1 = Sounding(1, 1);
    EXPECT_EQ(TransposeNotesInMeasures(StaffNo(1), 1, 1, 1, 3), 8);
    EXPECT_EQ(Sounding(1, 1), voice1);
}

// Eleven semitones above 120 would be 131, past the MIDI limit of 127, so the note drops an octave
// to 119.
TEST_F(Transposition, KeysPastTheMidiRangeComeBackByOctaves)
{
    Add(Cell(1, 1), {0, -33}); // C four octaves above middle C
    const int before = Sounding(1)[0];
    ASSERT_EQ(before, 120);
    EXPECT_EQ(TransposeNotesInMeasures(StaffNo(1), 1, 1, 1, 11), 1);
    EXPECT_EQ(Sounding(1)[0], 119);
}

// In turn: no staff, a first measure after the last, measure 0, a key past 14, a clef of 16 and a
// last measure at the capacity. Each gives -1, and the note still stands as written at the end.
TEST_F(Transposition, BadRangesAreRefused)
{
    Add(Cell(1, 1), {0, 2});
    EXPECT_EQ(TransposeRange(nullptr, nullptr, 1, 1, 0, 1, -1, -1, -1, 0, 1, 2, 0), -1);
    EXPECT_EQ(Transpose(-1, -1, kTransposeUp, 2, 2, 1), -1);
    EXPECT_EQ(Transpose(-1, -1, kTransposeUp, 2, 0, 1), -1);
    EXPECT_EQ(Transpose(-1, 15, kTransposeUp, 2), -1);
    EXPECT_EQ(Transpose(16, -1, kTransposeUp, 2), -1);
    EXPECT_EQ(Transpose(-1, -1, kTransposeUp, 2, 1, document->measureCapacity), -1);
    EXPECT_EQ(Notes(1), (Spelled{{2, 0}}));
}

// Each fifth is 7 semitones, brought into one octave in the direction asked. From 7 to 11 is four
// fifths, 28 semitones, which leaves 4 going up; from 7 to 8 is 7 up or 5 down. A new key of -1
// gives 0.
TEST_F(Transposition, KeySteps)
{
    struct Case
    {
        int oldKey;
        int newKey;
        int direction;
        int semitones;
    };
    const Case cases[] = {
        {7, 9, kTransposeUp, 2},    {7, 9, kTransposeDown, -10}, {7, 8, kTransposeUp, 7},
        {7, 8, kTransposeDown, -5}, {7, 6, kTransposeUp, 5},     {7, 6, kTransposeDown, -7},
        {7, 14, kTransposeUp, 1},   {7, 0, kTransposeDown, -1},  {7, 11, kTransposeUp, 4},
        {7, 7, kTransposeUp, 0},    {7, -1, kTransposeDown, 0},  {0, 14, kTransposeUp, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.oldKey << " -> " << c.newKey);
        EXPECT_EQ(KeyStepSemitones(c.oldKey, c.newKey, c.direction), c.semitones);
    }
}

// Twelve fifths lead to the same sounding key, so an index outside 0 to 14 moves by 12: -1 becomes
// 11 and 15 becomes 3. The end values 0 and 14 are in range and stay.
TEST_F(Transposition, KeyIndexesWrapToEnharmonicKeys)
{
    const std::pair<int, int> cases[] = {{-1, 11}, {-5, 7}, {15, 3}, {19, 7}, {0, 0}, {14, 14}};
    for (const auto& [raw, expected] : cases)
    {
        SCOPED_TRACE(raw);
        EXPECT_EQ(NormaliseKeyIndex(raw, 0), expected);
    }
}

// Letters count from 0 for C to 6 for B, and the pitch moves as many fifths as the key does. From
// key 9 to 6 is three down, which takes F sharp through B and E to A. Seven fifths keep the letter
// and change only the alteration.
TEST_F(Transposition, SpelledPitchesFollowTheLineOfFifths)
{
    namespace S = SpelledAlteration;
    struct Case
    {
        int oldKey;
        int newKey;
        int letter;
        int alteration;
        int newLetter;
        int newAlteration;
    };
    const Case cases[] = {
        {7, 9, 0, S::None, 1, S::None},   // C -> D
        {7, 9, 3, S::Sharp, 4, S::Sharp}, // F sharp -> G sharp
        {7, 9, 6, S::Flat, 0, S::None},   // B flat -> C
        {7, 6, 6, S::None, 2, S::None},   // B -> E, up a fourth
        {7, 14, 6, S::None, 6, S::Sharp}, // B -> B sharp, up to C sharp major
        {7, 0, 3, S::None, 3, S::Flat},   // F -> F flat, down to C flat major
        {9, 6, 3, S::Sharp, 5, S::None},  // F sharp -> A, from D to F
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.oldKey << " -> " << c.newKey << " letter "
                                          << c.letter << " alteration " << c.alteration);
        std::uint8_t letter = static_cast<std::uint8_t>(c.letter);
        std::uint8_t alteration = static_cast<std::uint8_t>(c.alteration);
        ASSERT_EQ(TransposeSpelledPitch(c.oldKey, c.newKey, &letter, &alteration), 1);
        EXPECT_EQ(letter, c.newLetter);
        EXPECT_EQ(alteration, c.newAlteration);
    }
    // Letter 7 is one past B: the call returns 0 and leaves the letter as it was.
    std::uint8_t letter = 7;
    std::uint8_t alteration = 0;
    EXPECT_EQ(TransposeSpelledPitch(7, 9, &letter, &alteration), 0);
    EXPECT_EQ(letter, 7);
}

} // namespace
