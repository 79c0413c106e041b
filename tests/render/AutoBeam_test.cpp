/*
 * Checks how neighbouring notes of voice 0 are joined under beams and parted again. The tests put
 * notes or rests into one measure, call the beaming functions on it, and then read the beam links,
 * either directly or as group sizes, along with the tremolo and measure-offset fields that travel
 * with a beam. The time signature, the engraving flags and gBeamToRests are inputs to the beaming,
 * so they have to be set before the call under test.
 */
#include "render/AutoBeam.h"

#include "model/MeasureTimes.h"
#include "notes/BeamServices.h"
#include "notes/RestPlacement.h"
#include "tests/render/ChordFormatFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace auto_beam_test
{

namespace
{
// The codes work as shifts: Run places its notes 1 << code ticks apart, so 9 gives 512, 8 gives
// 256, 10 gives 1024 and 11 gives 2048. The literal ticks 512 and 2048 in the tests follow from
// this.
constexpr int kEighth = 9;
constexpr int kSixteenth = 8;
constexpr int kQuarter = 10;
constexpr int kHalf = 11;
constexpr int kTremoloOneStroke = 213;

class AutoBeamTest : public ChordFormatFixture
{
  protected:
    void SetUp() override
    {
        ChordFormatFixture::SetUp();
        // The global outlives the test, so its old value is kept for TearDown before it is zeroed.
        savedBeamToRests = gBeamToRests;
        gBeamToRests = 0;
        document->settings.engravingFlags = kAutoBeam;
        Time(4, 10);
    }
    void TearDown() override
    {
        gBeamToRests = savedBeamToRests;
        ChordFormatFixture::TearDown();
    }

    // Keeps the column's length in step with the signature: 4 and 10 give 4096 ticks, 6 and 9 give
    // 3072. As 3 and 10 also give 3072, the length alone can't tell 3/4 from 6/8.
    void Time(int beats, int shift)
    {
        Cell()->beats = static_cast<std::uint8_t>(beats);
        Cell()->beatShift = static_cast<std::uint8_t>(shift);
        columns[1]->length = static_cast<std::uint16_t>(beats << shift);
    }

    // count notes of the code one after another from tick 0.
    std::vector<NoteObject*> Run(int count, int code)
    {
        std::vector<NoteObject*> notes;
        for (int i = 0; i < count; ++i)
            notes.push_back(Note(0, i << code, code, -2 - (i % 3)));
        return notes;
    }

    // The sizes of the beam groups of voice 0 in order (1 for a chord
    // without a beam).
    std::vector<int> GroupSizes()
    {
        std::vector<int> sizes;
        for (ScoreObject* o = Cell()->FirstInVoice(0); o; o = o->next)
        {
            auto* t = static_cast<TimedObject*>(o);
            // An object with a predecessor was already counted from the head of its group.
            if (t->previousInBeam)
                continue;
            int size = 1;
            // The limit of 64 ends the count even if faulty links form a ring.
            for (TimedObject* c = t->nextInBeam; c && size < 64; c = c->nextInBeam)
                ++size;
            sizes.push_back(size);
        }
        return sizes;
    }

    std::uint8_t savedBeamToRests = 0;
};

TEST_F(AutoBeamTest, VoicesAreBeamedByTheTimeSignature)
{
    struct Case
    {
        const char* name;
        int beats, shift, count, code;
        std::vector<int> groups;
    };
    const Case cases[] = {
        {"eighths in 4/4: two groups of four", 4, 10, 8, kEighth, {4, 4}},
        {"sixteenths in 4/4: by quarter beats", 4, 10, 16, kSixteenth, {4, 4, 4, 4}},
        {"eighths in 6/8: in threes", 6, 9, 6, kEighth, {3, 3}},
        {"sixteenths in 6/8: by dotted beats", 6, 9, 12, kSixteenth, {6, 6}},
        {"eighths in 2/4: one group per beat pair", 2, 10, 4, kEighth, {4}},
        {"quarters in 3/4: unbeamed", 3, 10, 3, kQuarter, {1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ObjectList* voice = Cell()->VoiceList(0);
        ASSERT_NE(nullptr, voice);
        // Cuts off the notes of the case before, so that GroupSizes sees just this case's notes.
        voice->next = nullptr;
        Time(c.beats, c.shift);
        Run(c.count, c.code);
        AutoBeamVoice(Cell(), view.get(), 0);
        EXPECT_EQ(c.groups, GroupSizes());
    }
}

// The last row is the control: the same two eighths do join once tie, rest and switched-off
// beaming are gone.
TEST_F(AutoBeamTest, NothingJoinsWithBeamingOffOrAcrossTiesAndRests)
{
    struct Case
    {
        const char* name;
        bool beamingOn;
        bool tie;
        bool rest;
        bool beamToRests;
        std::vector<int> groups;
    };
    const Case cases[] = {
        {"beaming off", false, false, false, false, {1, 1}},
        {"tied eighths", true, true, false, false, {1, 1}},
        {"an eighth then a rest", true, false, true, false, {1, 1}},
        {"rest outside a tuplet even with beams to rests", true, false, true, true, {1, 1}},
        {"two plain eighths", true, false, false, false, {2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ObjectList* voice = Cell()->VoiceList(0);
        voice->next = nullptr;
        document->settings.engravingFlags = c.beamingOn ? kAutoBeam : 0;
        gBeamToRests = c.beamToRests ? 1 : 0;
        NoteObject* a = Note(0, 0, kEighth, -2);
        // The cast gives both branches of the conditional the common type TimedObject*.
        TimedObject* b = c.rest ? static_cast<TimedObject*>(Rest(0, 512, kEighth, -4))
                                : Note(0, 512, kEighth, -3);
        ASSERT_NE(nullptr, b);
        a->tieStarts = c.tie ? 1 : 0;
        b->tieEnds = c.tie ? 1 : 0;
        AutoBeamVoice(Cell(), view.get(), 0);
        EXPECT_EQ(c.groups, GroupSizes());
    }
}

// The fourth argument is handed back when the notes may join, so an unusual value such as 7 shows
// that it is passed through and not replaced by 1.
TEST_F(AutoBeamTest, CanBeamTogetherAnswersTheGivenValueOrZero)
{
    std::vector<NoteObject*> notes = Run(3, kEighth);
    EXPECT_EQ(7, CanBeamTogether(Cell(), notes[0], notes[1], 7));
    document->settings.engravingFlags = 0;
    EXPECT_EQ(0, CanBeamTogether(Cell(), notes[0], notes[1], 7));
}

TEST_F(AutoBeamTest, TremoloHalfNotesBecomeATwoNoteTremolo)
{
    NoteObject* a = Note(0, 0, kHalf, -2);
    NoteObject* b = Note(0, 2048, kHalf, -4);
    ASSERT_NE(nullptr, b);
    TextBearingObject* accentA = GiveAccent(a, kTremoloOneStroke);
    TextBearingObject* accentB = GiveAccent(b, kTremoloOneStroke);
    ASSERT_NE(nullptr, accentA);
    ASSERT_NE(nullptr, accentB);
    b->tremolo = 0;

    // The stroke count ends up on the first note alone, while both accents get flag 0x0002.
    // EffectiveNoteValue then answers 9 for a note written with code 11.
    JoinBeamGroups(Cell(), view.get(), a, b, 0, 1);
    EXPECT_EQ(1, a->tremolo);
    EXPECT_EQ(0, b->tremolo);
    EXPECT_EQ(0x0002, accentA->flags & 0x0002);
    EXPECT_EQ(0x0002, accentB->flags & 0x0002);
    EXPECT_EQ(kEighth, EffectiveNoteValue(a)) << "one stroke plays as eighths";
    EXPECT_EQ(b, a->nextInBeam);
    EXPECT_EQ(a, b->previousInBeam);

    BreakBeamBetween(Cell(), view.get(), a, b, 0);
    EXPECT_EQ(0, a->tremolo);
    EXPECT_EQ(0, accentA->flags & 0x0002);
    EXPECT_EQ(nullptr, a->nextInBeam);
    EXPECT_EQ(nullptr, b->previousInBeam);
}

// Same notes and same call as in the tremolo test but without accents, which shows that it is the
// accents that let half notes join.
TEST_F(AutoBeamTest, HalfNotesWithoutTremoloAccentStayApart)
{
    NoteObject* a = Note(0, 0, kHalf, -2);
    NoteObject* b = Note(0, 2048, kHalf, -4);
    ASSERT_NE(nullptr, b);
    JoinBeamGroups(Cell(), view.get(), a, b, 0, 1);
    EXPECT_EQ(0, a->tremolo);
    EXPECT_EQ(nullptr, a->nextInBeam);
}

TEST_F(AutoBeamTest, JoiningCarriesMeasureOffsetsAndBeamStateToEveryNote)
{
    std::vector<NoteObject*> first = Chord(0, kEighth, {-4, -2});
    std::vector<NoteObject*> second = Chord(512, kEighth, {-5, -3});
    first[0]->beamStartOffset = 0;
    second[0]->beamFromPreviousMeasure = 1;
    // The lower notes are passed in, yet the link is expected between the top notes, first[0] and
    // second[0]. The state set on second[0] alone must also reach second[1].
    JoinBeamGroups(Cell(), view.get(), first[1], second[1], 0, 1);
    EXPECT_EQ(second[0], first[0]->nextInBeam);
    EXPECT_EQ(1, second[0]->beamStartOffset);
    EXPECT_EQ(1, second[1]->beamFromPreviousMeasure);
}

TEST_F(AutoBeamTest, BreakingABeamLeavesTwoLaidOutGroups)
{
    std::vector<NoteObject*> notes = Run(4, kEighth);
    AutoBeamVoice(Cell(), view.get(), 0);
    // Without one group of four to start from, the sizes 2 and 2 below would not prove that the
    // break did anything.
    ASSERT_EQ(std::vector<int>{4}, GroupSizes());
    BreakBeamBetween(Cell(), view.get(), notes[1], notes[2], 0);
    EXPECT_EQ((std::vector<int>{2, 2}), GroupSizes());
}
} // namespace

} // namespace auto_beam_test
