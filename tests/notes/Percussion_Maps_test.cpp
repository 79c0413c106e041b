/*
 * Checks how notes on a percussion staff turn into MIDI keys and back. PercussionMode picks a mode
 * from the staff's flag, clef, channel and line count, and the tests then take each playing mode
 * in turn: the position, head and hi-hat mark map, the single key of a one-line staff, and pitched
 * clefs on the drum channel. Round trips run in a fixed order: MidiKeyToStaffPosition gives a
 * place, a note is added there, the head or sharp is set, and NoteMidiKey must return the starting
 * key. Notes are unlinked after each row because hi-hat marks are shared by notes at one tick.
 */
#include "PitchFixture.h"

#include "model/ObjectList.h"
#include "notes/KeyNames.h"
#include "notes/PercussionMaps.h"
#include "notes/PitchOfNote.h"

#include <set>

namespace
{

namespace M = PercussionModes;

// The channel is decided first: off channel 9 the mode is None whatever else is set, and on it a
// cleared use flag gives Plain for either kind of clef. Only then do clef and lines matter. A line
// count of 0 behaves like 5, so clef 3 with 0 lines is General and clef 15 with 0 lines is Pas.
// One line gives FixedKey under clefs 5 and 15 but Plain under clef 0.
TEST(PercussionMode, FromFlagClefChannelAndLines)
{
    struct Case
    {
        int use;
        int clef;
        int channel;
        int lines;
        int mode;
    };
    const Case cases[] = {
        {1, 0, 0, 5, M::None},     {1, 5, 10, 5, M::None},     {0, 0, 9, 5, M::Plain},
        {0, 5, 9, 5, M::Plain},    {1, 0, 9, 5, M::General},   {1, 3, 9, 0, M::General},
        {1, 11, 9, 5, M::General}, {1, 0, 9, 1, M::Plain},     {1, 0, 9, 4, M::Plain},
        {1, 5, 9, 1, M::FixedKey}, {1, 15, 9, 1, M::FixedKey}, {1, 5, 9, 5, M::Pas},
        {1, 15, 9, 0, M::Pas},     {1, 5, 9, 3, M::Plain},     {1, 15, 9, 6, M::Plain},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "use " << c.use << " clef " << c.clef << " channel "
                                          << c.channel << " lines " << c.lines);
        EXPECT_EQ(PercussionMode(c.use, c.clef, c.channel, c.lines), c.mode);
    }
}

// One staff set up so that voice 0 lands in Pas mode: flag bit 1 set, drum channel, five lines,
// percussion clef. Tests reach another mode by changing just one of these settings.
class PercussionStaff : public PitchFixture
{
  protected:
    // Stored in the voice record's patch slot, which is the key a one-line staff plays.
    static constexpr int kDrumKey = 42;

    void SetUp() override
    {
        Build(1);
        StaffNo(1)->flags |= 1;
        SetVoice(1, 0, kDrumChannel, kDrumKey);
        SetLines(1, 5);
        SetClefKey(1, ClefCode::Percussion, kNoAccidentalsKey);
    }

    // Adds to voice 0 of measure 1. The head is set afterwards because Add fills in only tick,
    // duration, position and accidental.
    NoteObject* Drum(int tick, int position, int head, std::uint8_t code = kQuarterCode)
    {
        NoteObject* note = Add(Cell(1, 1), {tick, position}, code);
        if (note)
            note->noteheadKind = static_cast<std::uint8_t>(head);
        return note;
    }

    // The walk starts at attached->next since the first object is the list's own head. The type
    // test comes before the cast and short-circuits, so glyph is read from accents alone.
    int CountAccents(const NoteObject* note, int glyph)
    {
        int count = 0;
        for (ScoreObject* o = note->attached ? note->attached->next : nullptr; o; o = o->next)
            count += o->typeId == ObjectType::Accent &&
                     static_cast<TextBearingObject*>(o)->glyph == glyph;
        return count;
    }
};

// Voices reach their channel through voiceTimbres, so pointing voice 1 at record 1 or record 0
// moves it off or onto the drum channel without touching the records. Voice index 4 and a null
// staff both yield None. The flag is cleared last because that turns the drum voice from Pas to
// Plain for whatever follows.
TEST_F(PercussionStaff, StaffModeFollowsTheVoiceRecord)
{
    Staff* staff = StaffNo(1);
    EXPECT_EQ(StaffPercussionMode(staff, ClefCode::Percussion, 0), M::Pas);
    EXPECT_EQ(StaffPercussionMode(staff, ClefCode::Treble, 0), M::General);
    staff->voiceTimbres[1] = 1;
    EXPECT_EQ(StaffPercussionMode(staff, ClefCode::Percussion, 1), M::None)
        << "voice 2 plays the second record, on channel 1";
    staff->voiceTimbres[1] = 0;
    EXPECT_EQ(StaffPercussionMode(staff, ClefCode::Percussion, 1), M::Pas)
        << "the voice plays the first record";
    EXPECT_EQ(StaffPercussionMode(staff, ClefCode::Percussion, 4), M::None);
    staff->flags &= static_cast<std::uint8_t>(~1);
    EXPECT_EQ(StaffPercussionMode(staff, ClefCode::Percussion, 0), M::Plain);
    EXPECT_EQ(StaffPercussionMode(nullptr, ClefCode::Percussion, 0), M::None);
}

// Heads fall into three groups: 2, 6 and 12 read as crosses, 3 and 9 as the second group, and
// others such as 4 as ordinary. A place with no entry falls back to its group's default: 64, 57 or
// 77. At -5 an ordinary head plays 38, but 37 once either hi-hat glyph is attached, while accent
// 192 changes nothing.
TEST_F(PercussionStaff, KeyFromPositionHeadAndHiHatMark)
{
    struct Case
    {
        const char* what;
        int position;
        int head;
        int mark;
        int key;
    };
    const Case cases[] = {
        {"snare", -5, 0, 0, 38},
        {"snare under a closed hi-hat mark", -5, 0, kClosedHiHatGlyph, 37},
        {"snare under an open hi-hat mark", -5, 0, kOpenHiHatGlyph, 37},
        {"snare under another accent", -5, 0, 192, 38},
        {"bass drum", 0, 0, 0, 35},
        {"open hi-hat", -9, 2, kOpenHiHatGlyph, 46},
        {"closed hi-hat", -9, 2, kClosedHiHatGlyph, 42},
        {"cymbal head without a mark", -9, 2, 0, 57},
        {"other cross head", -9, 6, kClosedHiHatGlyph, 42},
        {"long cross head", -6, 12, 0, 51},
        {"pedal hi-hat", 1, 2, 0, 44},
        {"second group", -4, 3, 0, 77},
        {"long second group", 0, 9, 0, 68},
        {"unlisted ordinary place", 5, 0, 0, 64},
        {"unlisted cross place", 0, 2, 0, 57},
        {"unlisted second place", 1, 3, 0, 77},
        {"other head kinds count as ordinary", -1, 4, 0, 36},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NoteObject* note = Drum(0, c.position, c.head);
        ASSERT_NE(note, nullptr);
        if (c.mark)
            Mark(note, c.mark);
        EXPECT_EQ(PasKeyOfNote(note), c.key);
        EXPECT_EQ(NoteMidiKey(Cell(1, 1), note, 0, true), c.key);
        // Rows all use tick 0, so a marked note left behind would lend its hi-hat mark to the next
        // row and turn a plain snare from 38 into 37.
        UnlinkObject(note);
    }
}

// Marks are looked up across the notes at the same tick. The mark sits on the hi-hat at 1024, yet
// the snare beside it changes from 38 to 37, while the snare at 2048 keeps 38.
TEST_F(PercussionStaff, HiHatMarkOnAnotherNoteOfTheChordCounts)
{
    NoteObject* hiHat = Drum(1024, -9, 2);
    NoteObject* snare = Drum(1024, -5, 0);
    NoteObject* later = Drum(2048, -5, 0);
    Mark(hiHat, kClosedHiHatGlyph);
    EXPECT_EQ(PasKeyOfNote(hiHat), 42);
    EXPECT_EQ(PasKeyOfNote(snare), 37);
    EXPECT_EQ(PasKeyOfNote(later), 38) << "the next chord has no mark";
}

// With one line the mode becomes FixedKey and position and head stop counting. Position -9 with
// head 2 and no mark would play 57 by the five-line map, but here it gives 42 from the voice
// record.
TEST_F(PercussionStaff, OneLineStaffPlaysTheVoiceKey)
{
    SetLines(1, 1);
    for (int position : {0, -3, 4, -9})
    {
        SCOPED_TRACE(position);
        NoteObject* note = Drum(0, position, 2);
        EXPECT_EQ(NoteMidiKey(Cell(1, 1), note, 0, true), kDrumKey);
        UnlinkObject(note);
    }
}

// The keys of the drum map: entering one and playing it back agree.
const std::set<int> kPasKeys = {35, 36, 37, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49,
                                50, 51, 52, 53, 55, 56, 57, 59, 67, 68, 76, 77, 81};

// Both outcomes are pinned: a key in kPasKeys comes back unchanged, and a key outside it has no
// reverse entry, gets position 0 and leaves the head alone. Adding a key to the map therefore
// means adding it to the set too.
TEST_F(PercussionStaff, EveryDrumKeyEnteredPlaysItself)
{
    struct Start
    {
        std::uint8_t code;
        int head;
    };
    // Short and long notes; heads left from an earlier entry must not
    // change what the new key plays.
    const Start starts[] = {{kQuarterCode, 0}, {kHalfCode, 6}, {kQuarterCode, 3}, {13, 12}};
    for (const Start& start : starts)
        for (int key = kFirstDrumKey; key <= kLastDrumKey; ++key)
        {
            SCOPED_TRACE(::testing::Message()
                         << "key " << key << " code " << int(start.code) << " head " << start.head);
            const int result = MidiKeyToStaffPosition(Cell(1, 1), ClefCode::Percussion, key);
            // On the percussion clef a key is told apart by place, head and mark, so no sharp is
            // asked for.
            EXPECT_FALSE(KeyResultRaised(result));
            NoteObject* note = Drum(0, PositionOfKeyResult(result), start.head, start.code);
            ASSERT_NE(note, nullptr);
            SetPercussionNotehead(note, nullptr, key);
            if (kPasKeys.count(key))
                EXPECT_EQ(NoteMidiKey(Cell(1, 1), note, 0, true), key);
            else
            {
                EXPECT_EQ(FindPasReverseEntry(key), nullptr);
                EXPECT_EQ(PositionOfKeyResult(result), 0);
                EXPECT_EQ(note->noteheadKind, start.head) << "an unmapped key leaves the head";
            }
            UnlinkObject(note);
        }
}

// Several keys share a place and differ only in head or mark. At -9, head 0 is 50 and head 3 is
// 67, while head 2 is 42, 46 or 57 depending on a closed mark, an open mark or none.
TEST_F(PercussionStaff, EnteredKeysLandWhereTheyPlay)
{
    struct Case
    {
        int key;
        int position;
        int head;
        int mark;
    };
    const Case cases[] = {
        {38, -5, 0, 0},
        {37, -5, 0, kClosedHiHatGlyph},
        {40, -4, 0, 0},
        {41, -2, 0, 0},
        {43, -3, 0, 0},
        {45, -6, 0, 0},
        {47, -7, 0, 0},
        {48, -8, 0, 0},
        {50, -9, 0, 0},
        {42, -9, 2, kClosedHiHatGlyph},
        {46, -9, 2, kOpenHiHatGlyph},
        {57, -9, 2, 0},
        {51, -6, 2, 0},
        {59, -8, 2, 0},
        {53, -8, 3, 0},
        {67, -9, 3, 0},
        {68, 0, 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        const int result = MidiKeyToStaffPosition(Cell(1, 1), ClefCode::Percussion, c.key);
        EXPECT_EQ(PositionOfKeyResult(result), c.position);
        NoteObject* note = Drum(0, c.position, 0);
        SetPercussionNotehead(note, nullptr, c.key);
        EXPECT_EQ(note->noteheadKind, c.head);
        // Both glyphs are counted so that a wrong or extra mark also fails; a row with mark 0
        // expects none of either.
        for (int glyph : {kOpenHiHatGlyph, kClosedHiHatGlyph})
            EXPECT_EQ(CountAccents(note, glyph), glyph == c.mark ? 1 : 0) << glyph;
        UnlinkObject(note);
    }
}

TEST_F(PercussionStaff, EnteringTheSameHiHatTwiceKeepsOneMark)
{
    NoteObject* note = Drum(0, -9, 0);
    SetPercussionNotehead(note, nullptr, 42);
    SetPercussionNotehead(note, nullptr, 42);
    EXPECT_EQ(CountAccents(note, kClosedHiHatGlyph), 1);
    EXPECT_EQ(NoteMidiKey(Cell(1, 1), note, 0, true), 42);
}

// On a General MIDI drum staff the notes sound as written, so every drum
// key written where the clef puts it plays back.
TEST_F(PercussionStaff, EveryDrumKeyWrittenOnAPitchedClefPlaysItself)
{
    // These clefs put the staff in General mode, where a key between two staff places needs a
    // sharp. The raised part of the result becomes the note's accidental, and the empty key
    // signature keeps other alterations out of the sum.
    for (int clef : {ClefCode::Treble, ClefCode::Bass, 10})
    {
        SetClefKey(1, clef, kNoAccidentalsKey);
        ASSERT_EQ(StaffPercussionMode(StaffNo(1), clef, 0), M::General);
        for (int key = kFirstDrumKey; key <= kLastDrumKey; ++key)
        {
            SCOPED_TRACE(::testing::Message() << "clef " << clef << " key " << key);
            const int result = MidiKeyToStaffPosition(Cell(1, 1), clef, key);
            NoteObject* note = Add(Cell(1, 1), {0, PositionOfKeyResult(result),
                                                KeyResultRaised(result) ? AccidentalCode::Sharp
                                                                        : AccidentalCode::None});
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(NoteMidiKey(Cell(1, 1), note, 0, true), key);
            UnlinkObject(note);
        }
    }
}

} // namespace
