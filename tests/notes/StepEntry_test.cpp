// MIDI step entry: chords, the advance on the first release, the pedal
// keys, the echo and thru, and what bytes reach it.
#include "midi/StepEntryInput.h"
#include "model/Staff.h"
#include "model/UndoRecord.h"
#include "notes/ChordEditing.h"
#include "notes/PercussionMaps.h"
#include "notes/PitchModel.h"
#include "tests/notes/StepEntryFixture.h"

#include <gtest/gtest.h>

namespace step_entry_test
{

namespace
{
using win::DWORD;

// Packs a short MIDI message with the status in the low byte, then the two data bytes: Msg(0x90,
// 60, 80) is 0x00503C90.
constexpr DWORD Msg(int status, int data1, int data2)
{
    return static_cast<DWORD>(status) | static_cast<DWORD>(data1) << 8 |
           static_cast<DWORD>(data2) << 16;
}

// Controller 64 is the sustain pedal. While it is down, played keys choose note values or enter
// rests instead of notes.
constexpr DWORD kPedalDown = Msg(0xB0, 64, 127);
constexpr DWORD kPedalUp = Msg(0xB0, 64, 0);

class StepEntryTest : public StepEntryFixture
{
  protected:
    // Replaces the key bits of clefKey and leaves the clef as it was. Index 7 is C major; each
    // step up adds a sharp and each step down a flat, so 8 is G major and 4 is E flat major.
    void SetKey(int keyIndex)
    {
        Cell()->clefKey = static_cast<std::uint16_t>((Cell()->clefKey & ~StaffMeasure::kKeyMask) |
                                                     (keyIndex << StaffMeasure::kKeyShift));
    }

    // Counts the records on the document's undo chain. The fixture may have left some there, so
    // callers compare with a count taken beforehand.
    int UndoSteps() const
    {
        int count = 0;
        for (UndoRecord* r = document->pool->undoChain; r; r = r->next)
            ++count;
        return count;
    }

    // Gives the last object of voice 0, or null when the voice is empty or ends in something other
    // than a note, such as a rest.
    NoteObject* LastNote()
    {
        ScoreObject* last = nullptr;
        for (ScoreObject* o = Cell()->FirstInVoice(0); o; o = o->next)
            last = o;
        return last && last->typeId == ObjectType::Note ? static_cast<NoteObject*>(last) : nullptr;
    }
};

TEST_F(StepEntryTest, APlayedKeyIsSpeltInTheStaffsKey)
{
    namespace A = AccidentalCode;
    struct Case
    {
        const char* name;
        int keyIndex;
        int key;
        int letter; // 0 = C .. 6 = B
        int code;
    };
    // The code is None where the key signature already supplies the alteration: key 68 in E flat
    // major is a plain A. Key 66 in B flat major needs its own flat on G, and key 64 there needs a
    // natural on E.
    const Case cases[] = {
        {"D flat in F major", 6, 61, 1, A::Flat},
        {"C sharp in G major", 8, 61, 0, A::Sharp},
        {"A flat in E flat major", 4, 68, 5, A::None},
        {"G sharp in A major", 10, 68, 4, A::None},
        {"E flat in B flat major", 5, 63, 2, A::None},
        {"D sharp in E major", 11, 63, 1, A::None},
        {"G flat in B flat major", 5, 66, 4, A::Flat},
        {"B flat in D major", 9, 70, 6, A::Flat},
        {"F sharp in C major", 7, 66, 3, A::Sharp},
        {"E natural in B flat major", 5, 64, 2, A::Natural},
        {"B natural in F major", 6, 71, 6, A::Natural},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetKey(c.keyIndex);
        Play(Msg(0x90, c.key, 80));
        Play(Msg(0x80, c.key, 0));
        NoteObject* note = LastNote();
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(StepOfPosition(Cell()->Clef(), note->staffPosition), c.letter);
        EXPECT_EQ(note->accidentalCode, c.code);
        EXPECT_EQ(note->otherStaffPosition, note->staffPosition);
        // Reading the key back from position, accidental and signature shows that the spelling did
        // not change the pitch.
        EXPECT_EQ(NoteMidiKey(Cell(), note, 0, true), c.key) << "it sounds the played key";
        if (c.code != A::None)
        {
            EXPECT_NE(note->attached, nullptr) << "a spelt accidental has its object";
        }
        // The note is taken out again so that its accidental cannot affect how the next case is
        // spelt in the same measure.
        UnlinkNoteFromVoice(note, document);
    }
}

TEST_F(StepEntryTest, AKeyIsSpeltInItsMeasuresContext)
{
    namespace A = AccidentalCode;
    // C major: F sharp, then F (a natural cancels the sharp), F again
    // (nothing to cancel), F sharp again.
    SetKey(7);
    // At 1024 ticks a quarter, the four keys make up 4096 ticks, as much as the whole note that
    // fills a measure in a later test.
    const int keys[] = {66, 65, 65, 66};
    for (int key : keys)
    {
        Play(Msg(0x90, key, 80));
        Play(Msg(0x80, key, 0));
    }
    std::vector<int> codes;
    std::vector<int> letters;
    for (ScoreObject* o = Cell()->FirstInVoice(0); o; o = o->next)
    {
        auto* note = static_cast<TimedObject*>(o);
        codes.push_back(note->accidentalCode);
        letters.push_back(StepOfPosition(Cell()->Clef(), note->staffPosition));
    }
    EXPECT_EQ(codes, (std::vector<int>{A::Sharp, A::Natural, A::None, A::Sharp}));
    EXPECT_EQ(letters, (std::vector<int>{3, 3, 3, 3}));
    int i = 0;
    for (ScoreObject* o = Cell()->FirstInVoice(0); o; o = o->next, ++i)
    {
        SCOPED_TRACE(i);
        // The third note has no accidental of its own and must still sound 65, so the natural
        // before it has to carry on through the measure.
        EXPECT_EQ(NoteMidiKey(Cell(), static_cast<TimedObject*>(o), 0, true), keys[i]);
    }
}

TEST_F(StepEntryTest, AChordNoteIsSpeltFromItsOwnKey)
{
    // E flat major: G, B flat, D flat held together.
    SetKey(4);
    for (int key : {67, 70, 61})
        Play(Msg(0x90, key, 80));
    // One release is enough to close the chord; the other two keys are still held.
    Play(Msg(0x80, 67, 0));
    ASSERT_EQ(Chords(), (std::vector<std::vector<int>>{{70, 67, 61}}));
    int flats = 0;
    // Each comparison adds 0 or 1. B flat is in the signature and G is unaltered, which leaves D
    // flat as the one note with a flat.
    for (ScoreObject* o = Cell()->FirstInVoice(0); o; o = o->next)
        flats += static_cast<TimedObject*>(o)->accidentalCode == AccidentalCode::Flat;
    EXPECT_EQ(flats, 1) << "only D flat needs its own flat";
}

TEST_F(StepEntryTest, ADrumMapStaffPlacesEachKeyWhereItPlays)
{
    Staff* staff = document->StaffAt(1);
    // Bit 0 of the staff flags, the drum channel and the percussion clef are set up together, and
    // the assertion below confirms that they select the Pas mode before any key is played.
    staff->flags |= 1;
    for (int r = 0; r < 4; ++r)
        staff->timbres[r][Staff::kTimbreChannel] = kDrumChannel;
    // Swaps in the clef bits alone, so the key signature stays.
    Cell()->clefKey = static_cast<std::uint16_t>((Cell()->clefKey & ~StaffMeasure::kClefMask) |
                                                 ClefCode::Percussion);
    ASSERT_EQ(StaffPercussionMode(staff, Cell()->Clef(), 0), PercussionModes::Pas);
    for (int key : {36, 38, 42, 49})
    {
        SCOPED_TRACE(key);
        // The expected position, head group and mark come from the reverse map itself, so the test
        // checks that entry agrees with the map, not that the map holds particular values.
        const PasReverseEntry* entry = FindPasReverseEntry(key);
        ASSERT_NE(entry, nullptr);
        Play(Msg(0x90, key, 80));
        Play(Msg(0x80, key, 0));
        NoteObject* note = LastNote();
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->staffPosition, entry->position);
        EXPECT_EQ(PasHeadGroup(note->noteheadKind), entry->group);
        EXPECT_EQ(ChordHiHatMark(note), entry->mark);
        EXPECT_EQ(note->accidentalCode, AccidentalCode::None);
        EXPECT_EQ(PasKeyOfNote(note), key) << "the note plays the key again";
    }
}

TEST_F(StepEntryTest, EachEntryIsOneUndoStep)
{
    // A chord of two keys: one step per key entered; the releases only
    // move the cursor and leave no step.
    struct Case
    {
        DWORD message;
        int steps;
    };
    // Steps are running totals above the starting count: the second key joins the open chord but
    // still adds its own step, and key 67 starts a new chord because the first release closed the
    // old one.
    const Case cases[] = {{Msg(0x90, 60, 80), 1},
                          {Msg(0x90, 64, 80), 2},
                          {Msg(0x80, 60, 0), 2},
                          {Msg(0x80, 64, 0), 2},
                          {Msg(0x90, 67, 80), 3}};
    const int before = UndoSteps();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << std::hex << c.message);
        Play(c.message);
        EXPECT_EQ(UndoSteps(), before + c.steps);
    }
    EXPECT_EQ(Chords(), (std::vector<std::vector<int>>{{64, 60}, {67}}));
}

TEST_F(StepEntryTest, KeysHeldTogetherMakeOneChordAndOneAdvance)
{
    // 0x3C, 0x40 and 0x43 are keys 60, 64 and 67. The chord lists them top first, so the expected
    // order is the reverse of the playing order.
    for (DWORD m : {Msg(0x90, 0x3C, 0x40), Msg(0x90, 0x40, 0x40), Msg(0x90, 0x43, 0x40)})
        Play(m);
    EXPECT_TRUE(advances.empty()) << "no advance while the keys are held";
    for (DWORD m : {Msg(0x80, 0x3C, 0), Msg(0x80, 0x40, 0), Msg(0x80, 0x43, 0)})
        Play(m);

    ASSERT_EQ(Chords(), (std::vector<std::vector<int>>{{67, 64, 60}}));
    EXPECT_EQ(advances, std::vector<int>{1024}) << "one advance, on the first release";
    // After the last release no state may be left over, or a later key could join a chord that is
    // already finished.
    EXPECT_EQ(gStepEntryChordOpen, 0);
    EXPECT_EQ(gStepEntryPosition.object, nullptr);
    EXPECT_EQ(gStepEntryActive, 0);
}

TEST_F(StepEntryTest, KeysOneAfterAnotherGiveSingleNotesEachAdvanced)
{
    // The second key is released by a note-on of velocity 0.
    Play(Msg(0x90, 60, 90));
    Play(Msg(0x80, 60, 64));
    Play(Msg(0x90, 62, 90));
    // A note-on with velocity 0 counts as a release, so it advances just as the 0x80 message did
    // for key 60.
    Play(Msg(0x90, 62, 0));

    EXPECT_EQ(Chords(), (std::vector<std::vector<int>>{{60}, {62}}));
    EXPECT_EQ(advances, (std::vector<int>{1024, 1024}));
    ScoreObject* second = Cell()->FirstInVoice(0)->next;
    ASSERT_NE(second, nullptr);
    // The first release moved the cursor by one quarter, so the second note starts at 0 + 1024
    // instead of joining the first.
    EXPECT_EQ(static_cast<TimedObject*>(second)->tick, 1024);
}

TEST_F(StepEntryTest, EveryMessageIsEchoedUnchangedToTheStaffsPort)
{
    // The controller is on another channel than the staff's, which shows that the echo keeps the
    // channel as played. The expected list has six messages: these three, plus the three of the
    // audition's release after key 60.
    const std::vector<DWORD> played{Msg(0x92, 60, 90), Msg(0xB5, 7, 100), Msg(0x82, 60, 0)};
    for (DWORD m : played)
        Play(m);
    EXPECT_EQ(Sent(1), EchoedWithReleases(played));
}

TEST_F(StepEntryTest, WithAnotherToolOrStepEntryOffMessagesOnlyGoThru)
{
    struct Case
    {
        const char* name;
        int tool;
        std::uint8_t allow;
    };
    const Case cases[] = {
        {"pointer tool", kPointerButton, 1},
        {"step entry off", kNotesButton, 0},
    };
    // Thru to port B only; the staff's port A gets no echo.
    ASSERT_EQ(gPlayer.OpenMidiOutPort(static_cast<int>(OutId(2)) + 1), win::MMSYSERR_NOERROR);
    // Each bit of thruPorts stands for a port; 0x02 is bit 1, port B.
    gPlayer.thruPorts = 0x02;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clearing both recordings limits the comparison to the two messages of the current case.
        win::test::ClearRecordedMidiOut(OutId(1));
        win::test::ClearRecordedMidiOut(OutId(2));
        gMainTool.selected = static_cast<std::uint8_t>(c.tool);
        gAllowStepEntry = c.allow;
        Play(Msg(0x90, 60, 90));
        Play(Msg(0x80, 60, 0));
        EXPECT_EQ(Cell()->FirstInVoice(0), nullptr);
        EXPECT_TRUE(advances.empty());
        EXPECT_TRUE(Sent(1).empty());
        EXPECT_EQ(Sent(2), (std::vector<DWORD>{Msg(0x90, 60, 90), Msg(0x80, 60, 0)}));
    }
}

TEST_F(StepEntryTest, PedalKeysPickTheValueOrEnterRests)
{
    struct Case
    {
        int key;
        int button;
        int restCode;
    };
    // Button and rest code add up to 13 in each row, and a rest lasts 1 << code ticks: key 59 is
    // button 3, code 10, 1024 ticks.
    const Case cases[] = {{55, 1, 12}, {57, 2, 11}, {59, 3, 10},
                          {60, 4, 9},  {62, 5, 8},  {64, 6, 7}};
    Play(kPedalDown);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        // Resetting the button first proves that the selection comes from this key and not from
        // the case before.
        gNTool.selected = kNoValuePressed;
        Play(Msg(0x90, c.key, 80));
        EXPECT_EQ(gNTool.selected, c.button);
        // Its release, with the pedal down, does nothing.
        Play(Msg(0x90, c.key, 0));
        Play(Msg(0x80, c.key, 0));
    }
    gNTool.selected = kNoValuePressed;
    Play(Msg(0x90, 61, 80));
    EXPECT_EQ(gNTool.selected, kNoValuePressed) << "other keys do nothing";
    EXPECT_EQ(Cell()->FirstInVoice(0), nullptr);
    EXPECT_TRUE(advances.empty());

    // Key 48 switches to rests: each value key enters its rest and moves on.
    Play(Msg(0x90, 48, 80));
    // One press of key 48 covers both keys. Their codes 10 and 9 differ, so counting rests by code
    // finds one each time, and the advances are 1024 and 512 ticks.
    for (const Case& c : {cases[2], cases[3]})
    {
        SCOPED_TRACE(c.key);
        Play(Msg(0x90, c.key, 80));
        int rests = 0;
        for (ScoreObject* o = Cell()->FirstInVoice(0); o; o = o->next)
            rests += o->typeId == ObjectType::Rest &&
                     static_cast<TimedObject*>(o)->durationCode == c.restCode;
        EXPECT_EQ(rests, 1);
        ASSERT_FALSE(advances.empty());
        EXPECT_EQ(advances.back(), 1 << c.restCode);
    }
    EXPECT_EQ(advances.size(), 2u);
    EXPECT_EQ(gStepEntryRestCode, 0) << "only while the rest is entered";
    // In rest mode the value keys leave the palette alone, unlike the loop above where they
    // pressed its buttons.
    EXPECT_EQ(gNTool.selected, kNoValuePressed);

    // Pedal up: keys are notes again.
    gNTool.selected = kQuarterButton;
    Play(kPedalUp);
    Play(Msg(0x90, 72, 80));
    EXPECT_EQ(Chords().back(), std::vector<int>{72});
}

TEST_F(StepEntryTest, AFullMeasureRefusesTheKeyAndMovesToTheNextMeasure)
{
    // Code 12 lasts 1 << 12 = 4096 ticks, which leaves no room for the quarter that key 60 would
    // enter.
    Note(0, 0, 12, 0);
    Play(Msg(0x90, 60, 80));
    Play(Msg(0x80, 60, 0));
    EXPECT_EQ(Chords(), (std::vector<std::vector<int>>{{64}}))
        << "the measure keeps its whole note only";
    // The count covers the press and the release together, so the release must not move on a
    // second time.
    EXPECT_EQ(nextMeasures, 1);
    EXPECT_TRUE(advances.empty()) << "nothing was entered to advance past";
}

TEST_F(StepEntryTest, AReleaseAfterTheChordWasUndoneAdvancesNothing)
{
    Play(Msg(0x90, 60, 80));
    ASSERT_NE(gStepEntryPosition.object, nullptr);
    // The note leaves its voice (as an undo takes it away) before the release.
    UnlinkNoteFromVoice(gStepEntryPosition.object, document);
    ASSERT_EQ(Cell()->FirstInVoice(0), nullptr);
    Play(Msg(0x80, 60, 0));
    EXPECT_TRUE(advances.empty());
    EXPECT_EQ(gStepEntryPosition.object, nullptr);
}

TEST_F(StepEntryTest, AKeyAfterTheChordWasUndoneStartsANewChord)
{
    Play(Msg(0x90, 60, 80));
    ASSERT_NE(gStepEntryPosition.object, nullptr);
    UnlinkNoteFromVoice(gStepEntryPosition.object, document);
    // Still held: the next key finds no chord to join and enters its own.
    Play(Msg(0x90, 64, 80));
    EXPECT_EQ(Chords(), (std::vector<std::vector<int>>{{64}}));
    // The position must follow the new note, otherwise the release below would find nothing to
    // advance from. Key 60 gets no release here; that of key 64 alone gives the single advance.
    EXPECT_EQ(gStepEntryPosition.object, Cell()->FirstInVoice(0));
    Play(Msg(0x80, 64, 0));
    EXPECT_EQ(advances, std::vector<int>{1024});
}

TEST(StepEntryBytes, OnlyChannelMessagesPassWithSevenBitDataBytes)
{
    struct Case
    {
        const char* name;
        DWORD raw;
        bool passes;
        DWORD out;
    };
    // Bit 7 is masked off the data bytes: 0x00C0BC90 becomes 0x00403C90, since 0xBC gives 0x3C and
    // 0xC0 gives 0x40. Messages with one data byte lose the second: 0x00FF9FDF becomes 0x00001FDF.
    // Pitch bend is refused although it is a channel message.
    const Case cases[] = {
        {"note-on", 0x00403C90, true, 0x00403C90},
        {"note-off", 0x00003C80, true, 0x00003C80},
        {"data bytes with bit 7", 0x00C0BC90, true, 0x00403C90},
        {"bytes above the message", 0xFF403C90, true, 0x00403C90},
        {"controller", 0x007F40B0, true, 0x007F40B0},
        {"program change has one data byte", 0x00552AC0, true, 0x00002AC0},
        {"channel pressure has one data byte", 0x00FF9FDF, true, 0x00001FDF},
        {"pitch bend", 0x00402AE0, false, 0},
        {"system exclusive", 0x000000F0, false, 0},
        {"clock", 0x000000F8, false, 0},
        {"active sensing", 0x000000FE, false, 0},
        {"stray data byte", 0x0000403C, false, 0},
        {"nothing", 0x00000000, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A recognisable starting value shows whether a refused message wrote to the output.
        DWORD out = 0xDEADBEEF;
        EXPECT_EQ(StepEntryChannelMessage(c.raw, &out), c.passes);
        if (c.passes)
            EXPECT_EQ(out, c.out);
        else
            EXPECT_EQ(out, 0xDEADBEEFu) << "untouched";
    }
}
} // namespace

} // namespace step_entry_test
