// Re-laying a range of staves and measures: every chord of every voice gets
// its heads placed and its stem (or its group's beam) computed from its own
// measure, and the view is left where it stood.
#include "SystemPlacementFixture.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "notes/BeamServices.h"
#include "notes/NoteObject.h"
#include "render/ChordFormat.h"
#include "view/ViewServices.h"

namespace
{

// Treble positions: bottom line 0, middle line -4, upward negative.
constexpr int kG4 = -2, kA4 = -3, kD5 = -6, kE5 = -7, kF5 = -8;
constexpr int kEighth = 9;
constexpr int kQuarter = 10;

class RelayoutRangeTest : public SystemPlacementFixture
{
  protected:
    void TearDown() override
    {
        gIsForceStemUD = 0;
        SystemPlacementFixture::TearDown();
    }

    // A note appended raw to the voice, its stem up as a new note's is.
    NoteObject* Add(int staff, int measure, int voice, int tick, int code, int position)
    {
        StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
        ObjectList* list = cell ? cell->VoiceList(voice) : nullptr;
        auto* note = document->NewObject<NoteObject>();
        if (!list || !note)
            return nullptr;
        note->tick = static_cast<std::uint16_t>(tick);
        note->durationCode = static_cast<std::uint8_t>(code);
        note->staffPosition = note->otherStaffPosition = static_cast<std::int8_t>(position);
        note->stemUp = 1;
        note->stemLength = -448;
        auto* before = LastInChain(list);
        if (IsNoteOrRest(before) && static_cast<TimedObject*>(before)->tick == tick)
            note->stemOwner = 0;
        InsertChainAfter(before, note);
        return note;
    }

    static void Beam(TimedObject* a, TimedObject* b)
    {
        a->nextInBeam = b;
        b->previousInBeam = a;
    }
};

TEST_F(RelayoutRangeTest, EveryChordOfTheRangeIsFormattedAndTheViewKeepsItsPlace)
{
    ASSERT_NE(MakeScore(2, 4, 3, 8), nullptr);
    // Measure 6 lies in the second system: its notes are laid out there.
    struct Case
    {
        const char* name;
        int staff, measure, voice, position;
        int stemUp;
    };
    const Case cases[] = {
        {"above the middle line", 1, 1, 0, kE5, 0},
        {"below the middle line", 1, 2, 0, kG4, 1},
        {"second system, above", 2, 6, 0, kF5, 0},
        {"second voice stems up whatever the place", 1, 3, 1, kF5, 1},
    };
    std::vector<NoteObject*> notes;
    for (const Case& c : cases)
    {
        notes.push_back(Add(c.staff, c.measure, c.voice, 0, kQuarter, c.position));
        ASSERT_NE(notes.back(), nullptr);
    }
    // A chord with a second, and a beamed pair falling across the middle.
    NoteObject* upper = Add(1, 4, 0, 0, kQuarter, kE5);
    NoteObject* lower = Add(1, 4, 0, 0, kQuarter, kF5 + 2);
    NoteObject* beamA = Add(1, 4, 0, 1024, kEighth, kD5);
    NoteObject* beamB = Add(1, 4, 0, 1536, kEighth, kA4);
    ASSERT_NE(beamB, nullptr);
    Beam(beamA, beamB);
    // Outside the range: left alone.
    NoteObject* outside = Add(1, 8, 0, 0, kQuarter, kF5);
    ASSERT_NE(outside, nullptr);

    SetViewLocation(view, 2, 7);
    view->voiceMask = 0x05;
    ScoreSystem* system = view->location.system;

    RelayoutNotesInRange(view, 1, 2, 1, 7, 0);

    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(notes[i]->stemUp, cases[i].stemUp);
        EXPECT_EQ(notes[i]->stemLength < 0, cases[i].stemUp == 1);
    }
    EXPECT_EQ(upper->stemUp, 0);
    EXPECT_EQ(upper->stemOwner, 1);
    EXPECT_EQ(upper->chordSpan, 1);
    EXPECT_EQ(lower->headFlipped, 1) << "with the stem down the lower head of a second flips";
    EXPECT_EQ(upper->stemLength, 64 + 448);
    // The beam decides for both chords; D5 lies further from the middle.
    EXPECT_EQ(beamA->stemUp, 0);
    EXPECT_EQ(beamB->stemUp, 0);
    EXPECT_EQ(beamA->nextInBeam, beamB) << "the beam links stay";
    EXPECT_EQ(outside->stemUp, 1);

    EXPECT_EQ(view->location.staffIndex, 2);
    EXPECT_EQ(view->location.measureIndex, 7);
    EXPECT_EQ(view->location.system, system);
    EXPECT_EQ(view->voiceMask, 0x05);
}

TEST_F(RelayoutRangeTest, ForcedStemsLeaveTheRangeAsItIs)
{
    ASSERT_NE(MakeScore(1, 4, 3, 4), nullptr);
    NoteObject* note = Add(1, 1, 0, 0, kQuarter, kF5);
    ASSERT_NE(note, nullptr);
    gIsForceStemUD = 1;
    RelayoutNotesInRange(view, 1, 1, 1, 4, 0);
    EXPECT_EQ(note->stemUp, 1);
    EXPECT_EQ(note->stemLength, -448);
}

} // namespace
