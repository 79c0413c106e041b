#include "PitchFixture.h"

#include "model/ObjectChains.h"
#include "notes/AccidentalInterpretation.h"
#include "notes/BeamGroupObject.h"
#include "notes/PitchAccidentals.h"
#include "notes/PitchOfNote.h"
#include "notes/Spelling.h"
#include "notes/SpellingCrossStaff.h"
#include "notes/SpellingEnharmonic.h"
#include "notes/SpellingPasses.h"

#include "win/window.h"

#include <vector>

namespace
{

namespace A = AccidentalCode;

class Spelling : public PitchFixture
{
  protected:
    void SetUp() override
    {
        ResetAccidentalsInForce();
        ResetAccidentalInterpretation();
        Build(2);
    }
    void TearDown() override { ResetAccidentalInterpretation(); }

    void SetMinor(StaffMeasure* cell, bool minor)
    {
        cell->clefKey = static_cast<std::uint16_t>(minor ? cell->clefKey | kMinorKeyBit
                                                         : cell->clefKey & ~kMinorKeyBit);
    }

    // The keys the voice's notes sound, in order.
    std::vector<int> Sounding(StaffMeasure* cell, int voice = 0)
    {
        std::vector<int> keys;
        bool first = true;
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
        {
            keys.push_back(NoteMidiKey(cell, static_cast<TimedObject*>(o), voice, first));
            first = false;
        }
        return keys;
    }

    std::vector<int> Codes(StaffMeasure* cell, int voice = 0)
    {
        std::vector<int> codes;
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
            codes.push_back(static_cast<TimedObject*>(o)->accidentalCode);
        return codes;
    }

    static int AccidentalGlyphOf(NoteObject* note)
    {
        auto* found =
            static_cast<TextBearingObject*>(FindAttachedObject(note, ObjectType::Accidental, 0));
        return found ? found->glyph : 0;
    }
};

TEST_F(Spelling, MidiKeysInKeys)
{
    struct Case
    {
        int clef;
        int key;
        int midi;
        int position;
        int code;
        int returned;
    };
    const Case cases[] = {
        // Default major table in C major.
        {0, 7, 61, 2, A::Sharp, 0},
        {0, 7, 63, 0, A::Flat, 0},
        {0, 7, 66, -1, A::Sharp, 0},
        {0, 7, 68, -3, A::Flat, 0},
        {0, 7, 70, -4, A::Flat, 0},
        {0, 7, 60, 2, A::None, 0},
        // Two sharps: F sharp comes from the key, F needs a natural.
        {0, 9, 66, -1, A::None, A::Sharp},
        {0, 9, 65, -1, A::Natural, 0},
        // Six flats: B is C flat; seven sharps: C is B sharp.
        {0, 1, 59, 2, A::None, A::Flat},
        {0, 14, 60, 3, A::None, A::Sharp},
        // One flat: B flat is the key's, B a natural, E flat written out.
        {0, 6, 70, -4, A::None, A::Flat},
        {0, 6, 71, -4, A::Natural, 0},
        {0, 6, 63, 0, A::Flat, 0},
        // Bass clef: middle C and the C sharp below it.
        {3, 7, 60, -10, A::None, 0},
        {3, 7, 49, -3, A::Sharp, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << "clef " << c.clef << " key " << c.key << " midi " << c.midi);
        NoteObject note;
        note.accidentalCode = A::DoubleFlat; // a stale code must not survive
        EXPECT_EQ(SpellMidiKey(Cell(1, 1), c.clef, c.midi, &note, c.key), c.returned);
        EXPECT_EQ(note.staffPosition, c.position);
        EXPECT_EQ(note.accidentalCode, c.code);
    }
}

TEST_F(Spelling, PercussionAndTablatureClefsTakeNoAccidental)
{
    for (int clef : {ClefCode::Percussion, ClefCode::Tablature, ClefCode::Percussion2})
    {
        SCOPED_TRACE(clef);
        NoteObject note;
        note.accidentalCode = A::Sharp;
        EXPECT_EQ(SpellMidiKey(Cell(1, 1), clef, 61, &note, 9), 0);
        EXPECT_EQ(note.accidentalCode, A::None);
    }
}

// Every key spelled in every key index, clef and table sounds itself, and
// never takes a double accidental where one sign would do.
TEST_F(Spelling, EveryKeySoundsItselfWithoutNeedlessDoubles)
{
    const std::int8_t flipped[kInterpretationSize] = {0, -1, 0, 1, 0, 0, -1, 0, 1, 0, 1, 0};
    for (int table = 0; table < 3; ++table)
        for (int clef : {ClefCode::Treble, ClefCode::Bass, 4, 12})
            for (int key = 0; key < kKeyIndexCount; ++key)
            {
                ResetAccidentalInterpretation();
                if (table == 2)
                {
                    std::copy(flipped, flipped + kInterpretationSize, gMajorInterpretation);
                    InvalidateSpellingMap();
                }
                SetClefKey(1, clef, key);
                StaffMeasure* cell = Cell(1, 1);
                SetMinor(cell, table == 1);
                for (int midi = 0; midi <= 127; ++midi)
                {
                    SCOPED_TRACE(::testing::Message() << "table " << table << " clef " << clef
                                                      << " key " << key << " midi " << midi);
                    NoteObject note;
                    SpellMidiKey(cell, clef, midi, &note, key);
                    EXPECT_EQ(NotePitchFromOwnAccidental(cell, &note, clef, key, 0, 0), midi);
                    // Every key is one sign (or none) from a letter.
                    EXPECT_NE(note.accidentalCode, A::DoubleSharp);
                    EXPECT_NE(note.accidentalCode, A::DoubleFlat);
                }
            }
}

TEST_F(Spelling, EnteredNoteFollowsTheMeasure)
{
    // G major: an F natural earlier in the measure makes a later F sharp
    // need its sign; a later F natural needs none.
    SetClefKey(1, ClefCode::Treble, 8);
    StaffMeasure* cell = Cell(1, 1);
    Add(cell, {0, -1, A::Natural});
    NoteObject* sharpF = Add(cell, {1024, 0});
    NoteObject* plainF = Add(cell, {2048, 0});
    NoteObject* otherF = Add(cell, {3072, 0});
    SpellNoteFromMidiKey(cell, sharpF, 66, 0);
    EXPECT_EQ(sharpF->staffPosition, -1);
    EXPECT_EQ(sharpF->accidentalCode, A::Sharp);
    EXPECT_EQ(AccidentalGlyphOf(sharpF), 218);
    SpellNoteFromMidiKey(cell, plainF, 66, 0);
    EXPECT_EQ(plainF->accidentalCode, A::None) << "the sharp before it is in force";
    SpellNoteFromMidiKey(cell, otherF, 65, 0);
    EXPECT_EQ(otherF->accidentalCode, A::Natural);
    EXPECT_EQ(Sounding(cell), (std::vector<int>{65, 66, 66, 65}));
}

TEST_F(Spelling, ExplicitThenRedundantRestoresTheVoice)
{
    SetClefKey(1, ClefCode::Treble, 9); // F and C sharp
    StaffMeasure* cell = Cell(1, 1);
    Add(cell, {0, -1});
    Add(cell, {512, -1, A::Natural});
    Add(cell, {1024, -1});
    Add(cell, {1536, -2});
    Add(cell, {2048, -1, A::Natural});
    Add(cell, {2560, -2, A::Flat});
    const std::vector<int> sounding = Sounding(cell);
    MakeAccidentalsExplicit(cell, 0);
    EXPECT_EQ(Codes(cell), (std::vector<int>{A::Sharp, A::Natural, A::Natural, A::Natural,
                                             A::Natural, A::Flat}));
    EXPECT_EQ(Sounding(cell), sounding);
    RemoveRedundantAccidentals(cell, 0);
    EXPECT_EQ(Codes(cell), (std::vector<int>{0, A::Natural, 0, 0, 0, A::Flat}));
    EXPECT_EQ(Sounding(cell), sounding);
}

// A key change under a measure keeps what it sounds.
TEST_F(Spelling, StoredPitchesSurviveAKeyChange)
{
    struct Case
    {
        int from;
        int to;
    };
    const Case cases[] = {{7, 9}, {9, 7}, {7, 1}, {3, 12}, {14, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        SetClefKey(1, ClefCode::Treble, c.from);
        StaffMeasure* cell = Cell(1, 1);
        Add(cell, {0, -1});
        Add(cell, {512, 2, A::Sharp});
        Add(cell, {1024, 2});
        Add(cell, {1536, -4, A::Flat});
        Add(cell, {2048, 0, A::Natural});
        Add(cell, {2560, -1, A::DoubleSharp});
        Add(cell, {3072, 1, A::Natural}, kHalfCode);
        const std::vector<int> sounding = Sounding(cell);
        StorePitchesInMeasure(cell);
        SetClefKey(1, ClefCode::Treble, c.to);
        RespellMeasureFromPitches(cell);
        EXPECT_EQ(Sounding(cell), sounding);
        cell->DeleteVoice(nullptr, 0);
    }
}

TEST_F(Spelling, ClefChangeKeepsPitchesAndParksUnpitchedHeads)
{
    StaffMeasure* cell = Cell(1, 1);
    Add(cell, {0, 2});
    Add(cell, {1024, -1, A::Sharp});
    NoteObject* slash = Add(cell, {2048, 5});
    slash->noteheadKind = 1;
    const std::vector<int> before = Sounding(cell);
    StorePitchesInVoice(cell, 0);
    EXPECT_EQ(slash->staffPosition, kUnpitchedHeadPosition);
    SetClefKey(1, ClefCode::Bass, kNoAccidentalsKey);
    RespellVoiceFromPitches(cell, 0);
    const std::vector<int> after = Sounding(cell);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(slash->staffPosition, kUnpitchedHeadPosition);
}

TEST_F(Spelling, EnharmonicChanges)
{
    struct Case
    {
        int position; // treble clef, C major
        int code;
        bool ctrl;
        bool pen;
        int newPosition;
        int newCode; // as written after redundant signs are dropped
    };
    const Case cases[] = {
        {-2, A::Sharp, false, false, -3, A::Flat},    // G sharp -> A flat
        {-3, A::Flat, false, false, -2, A::Sharp},    // A flat -> G sharp
        {2, A::None, true, false, 1, A::DoubleFlat},  // C -> D double flat
        {2, A::None, false, false, 3, A::Sharp},      // C -> B sharp
        {3, A::Sharp, false, false, 2, A::None},      // B sharp -> C
        {1, A::DoubleFlat, false, false, 2, A::None}, // D double flat -> C
        {3, A::Sharp, true, false, 1, A::DoubleFlat}, // B sharp -> D double flat
        {1, A::DoubleFlat, true, false, 3, A::Sharp}, // and back
        {1, A::None, false, false, 0, A::DoubleFlat}, // D: both neighbours double
        {1, A::None, false, true, 2, A::DoubleSharp}, // ... the pen takes the lower
        {1, A::None, true, false, 2, A::DoubleSharp}, // Ctrl: the double below
        {-2, A::Sharp, true, false, -3, A::Flat},     // G sharp has no first column
        {-3, A::Flat, true, false, -2, A::Sharp},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "position " << c.position << " code " << c.code
                                          << (c.ctrl ? " ctrl" : "") << (c.pen ? " pen" : ""));
        StaffMeasure* cell = Cell(1, 1);
        NoteObject* note = Add(cell, {0, c.position, c.code});
        const int sounding = Sounding(cell)[0];
        EXPECT_EQ(EnharmonicChange(cell, note, 0, c.ctrl, c.pen), 1);
        EXPECT_EQ(note->staffPosition, c.newPosition);
        EXPECT_EQ(note->accidentalCode, c.newCode);
        EXPECT_EQ(Sounding(cell)[0], sounding);
        cell->DeleteVoice(nullptr, 0);
    }
}

TEST_F(Spelling, EnharmonicChangeDropsTheSignALaterNoteNoLongerNeeds)
{
    StaffMeasure* cell = Cell(1, 1);
    NoteObject* first = Add(cell, {0, -2, A::Sharp});    // G sharp
    NoteObject* second = Add(cell, {1024, -3, A::Flat}); // A flat
    NoteObject* third = Add(cell, {2048, -2});           // G sharp by the first
    const std::vector<int> sounding = Sounding(cell);
    EXPECT_EQ(EnharmonicChange(cell, second, 0, false, false), 1);
    EXPECT_EQ(second->staffPosition, -2);
    EXPECT_EQ(second->accidentalCode, A::None) << "G sharp is in force already";
    EXPECT_EQ(first->accidentalCode, A::Sharp);
    EXPECT_EQ(third->accidentalCode, A::None);
    EXPECT_EQ(Sounding(cell), sounding);
}

TEST_F(Spelling, TablatureIsLeftAlone)
{
    SetClefKey(1, ClefCode::Tablature, kNoAccidentalsKey);
    NoteObject* note = Add(Cell(1, 1), {0, -2});
    EXPECT_EQ(EnharmonicChange(Cell(1, 1), note, 0, false, false), 0);
    EXPECT_EQ(note->staffPosition, -2);
    EXPECT_EQ(note->accidentalCode, A::None);
}

class CrossStaffStaging : public Spelling
{
  protected:
    void SetUp() override
    {
        ResetAccidentalsInForce();
        Build(3);
        SetClefKey(2, ClefCode::Bass, kNoAccidentalsKey);
    }

    NoteObject* Cross(int staff, int position, int otherPosition, bool toAbove)
    {
        NoteObject* note = Add(Cell(staff, 1), {0, position});
        note->crossStaff = 1;
        note->crossToAbove = toAbove ? 1 : 0;
        note->otherStaffPosition = static_cast<std::int8_t>(otherPosition);
        return note;
    }
};

// Staging puts a cross-staff note on the staff it is drawn on, in that
// staff's terms; unstaging brings it back and rederives where it is drawn.
TEST_F(CrossStaffStaging, MeasureStagingRoundTrips)
{
    NoteObject* fromAbove = Cross(1, 2, -6, false); // treble note drawn on the bass staff
    NoteObject* fromBelow = Cross(3, -9, 4, true);  // treble note drawn on the bass staff
    NoteObject* own = Cross(2, -6, 5, true);        // bass note drawn on the treble staff
    NoteObject* elsewhere = Cross(3, 0, 1, false);  // no staff below the last
    NoteObject* plain = Add(Cell(2, 1), {0, -3});

    EXPECT_EQ(StageMeasureCrossStaff(Cell(2, 1)), 3);
    // Bass to treble terms is 12 steps down the numbers; +7 / -7 by side.
    EXPECT_EQ(fromAbove->staffPosition, -6 + 12 + 7);
    EXPECT_EQ(fromBelow->staffPosition, 4 + 12 - 7);
    EXPECT_EQ(own->staffPosition, 5 - 12 - 7);
    EXPECT_EQ(plain->staffPosition, -3);
    EXPECT_EQ(elsewhere->crossStaff, 0) << "a note crossing to no staff loses the bit";

    UnstageMeasureCrossStaff(Cell(2, 1));
    EXPECT_EQ(fromAbove->otherStaffPosition, -6);
    EXPECT_EQ(fromBelow->otherStaffPosition, 4);
    EXPECT_EQ(own->otherStaffPosition, 5);
    EXPECT_EQ(fromAbove->staffPosition, -6 + 12);
    EXPECT_EQ(own->staffPosition, 5 - 12);
    EXPECT_EQ(elsewhere->staffPosition, 0);
}

TEST_F(CrossStaffStaging, OnlyTheNamedTargetIsStaged)
{
    NoteObject* down = Cross(2, -2, 3, false);
    NoteObject* up = Cross(2, -4, 6, true);
    EXPECT_EQ(StageCrossStaffNotes(Cell(2, 1), 0, 3), 1);
    EXPECT_EQ(up->staffPosition, -4);
    EXPECT_EQ(UnstageCrossStaffNotes(Cell(2, 1), 0, 3), 1);
    EXPECT_EQ(down->otherStaffPosition, 3);
    EXPECT_EQ(up->staffPosition, -4);
}

} // namespace

// The tie between two double accidentals goes by the cursor the mouse
// shows: the pen (or its mirror image) takes the lower one.
TEST_F(Spelling, ThePenCursorIsTheOneTheMouseShows)
{
    const win::HCURSOR keptPen = gPenCursor;
    const win::HCURSOR keptMirror = gPenCursorMirrored;
    const win::HCURSOR arrow = win::LoadCursor(nullptr, win::IDC_ARROW);
    const win::HCURSOR cross = win::LoadCursor(nullptr, win::IDC_CROSS);
    const win::HCURSOR wait = win::LoadCursor(nullptr, win::IDC_WAIT);
    ASSERT_NE(arrow, nullptr);
    ASSERT_NE(cross, arrow);
    ASSERT_NE(wait, arrow);
    gPenCursor = cross;
    gPenCursorMirrored = wait;
    const win::HCURSOR before = win::SetCursor(arrow);
    EXPECT_FALSE(PenCursorShown());
    win::SetCursor(cross);
    EXPECT_TRUE(PenCursorShown());
    win::SetCursor(wait);
    EXPECT_TRUE(PenCursorShown());
    gPenCursor = nullptr;
    gPenCursorMirrored = nullptr;
    win::SetCursor(nullptr);
    EXPECT_FALSE(PenCursorShown()) << "no cursor is no pen";
    win::SetCursor(before);
    gPenCursor = keptPen;
    gPenCursorMirrored = keptMirror;
}
