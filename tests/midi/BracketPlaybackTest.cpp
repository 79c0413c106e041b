// What playback takes from repeat endings and octave lines: the measures an
// ending covers and its passes, and the notes an octave line transposes,
// in the bundled sample and in small scores.
#include "SequencerFixture.h"

#include "model/ObjectChains.h"
#include "model/OpenFile.h"
#include "notes/TimedObject.h"
#include "signs/OctaveLineObject.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace
{

// One sounding note reduced to what the tests compare. Velocity, channel and time within the
// measure are left out, so two runs match when the same keys sound on the same staves in the same
// measures.
struct Played
{
    int measure;
    int staff;
    int key;
    bool operator<(const Played& o) const
    {
        return std::tie(measure, staff, key) < std::tie(o.measure, o.staff, o.key);
    }
};

// The tests work by comparison: Order fills the player's queue, NoteOns copies the notes out of
// it, the score is changed, and both are called again. NoteOns reads whatever queue gPlayer holds
// at that moment, so the first copy must be taken before the second Order.
class BracketPlaybackTest : public SequencerFixture
{
protected:
    // The note-ons in queue order with the measure they sound in.
    std::vector<Played> NoteOns()
    {
        std::vector<Played> out;
        int measure = 0;
        // Queue notes are given no measure of their own here, so the walk carries the value of the
        // last measure-start node along. A note ahead of the first such node would be listed under
        // measure 0.
        for (EventNode* n = gPlayer.queue.head; n; n = n->next) {
            if (n->kind == kEventMeasureStart)
                measure = static_cast<int>(n->value);
            // The message is packed with the status in the low byte, then key, then velocity:
            // 0x00643C90 is a note-on for key 60 at velocity 100. The mask 0xF0 drops the channel.
            // A note-on with velocity 0 is a note-off in MIDI and is not counted.
            const std::uint32_t v = n->value;
            if (n->kind == kEventShortMessage && (v & 0xF0) == 0x90 && ((v >> 16) & 0x7F) != 0)
                out.push_back({measure, n->staff, static_cast<int>((v >> 8) & 0x7F)});
        }
        return out;
    }

    // Returns the first octave line in the cell's attached list, or null when the cell does not
    // exist or holds none.
    OctaveLineObject* OctaveIn(int staff, int measure)
    {
        StaffMeasure* cell = StaffMeasureAt(doc_, staff, measure);
        for (ScoreObject* o = cell ? cell->FirstAttached() : nullptr; o; o = o->next)
            if (o->typeId == ObjectType::OctaveLine)
                return static_cast<OctaveLineObject*>(o);
        return nullptr;
    }

    // The line comes back unattached, and the caller hangs it on a measure or a note. endOffset
    // counts measures from the one the line starts in, and endTick is the place within that last
    // measure.
    OctaveLineObject* NewOctave(int kind, int endOffset, int endTick)
    {
        auto* line = static_cast<OctaveLineObject*>(doc_->CreateObject(ObjectType::OctaveLine));
        // A fatal ASSERT needs a function returning void, so the failure is recorded here and null
        // is returned for the caller to assert on.
        EXPECT_NE(line, nullptr);
        if (!line)
            return nullptr;
        // The whole flags word is replaced, leaving the bits outside the kind at zero. The kind is
        // not checked, which lets a test store one that no line has.
        line->flags = static_cast<std::uint16_t>(kind << OctaveLineObject::kKindShift);
        line->bracket.end.word0 = static_cast<std::uint16_t>(endOffset);
        line->bracket.end.tick = static_cast<std::uint16_t>(endTick);
        return line;
    }
};

TEST_F(BracketPlaybackTest, TheSamplesOctaveLineRaisesMeasures13And14OfTheUpperStaff)
{
    // The document is opened from a copy in the temp folder, so the bundled sample stays out of
    // reach of the edit below. Without overwrite_existing, a copy left by an earlier run would
    // make copy_file throw.
    const std::string copy = ::testing::TempDir() + "velmora_octave_sample.vl";
    std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", copy,
                               std::filesystem::copy_options::overwrite_existing);
    view_ = OpenFileByName(copy.c_str());
    ASSERT_NE(view_, nullptr);
    doc_ = view_->document;
    OctaveLineObject* line = OctaveIn(1, 13);
    ASSERT_NE(line, nullptr) << "the sample carries an 8va in the upper staff's measure 13";
    EXPECT_EQ(line->Kind(), OctaveLineObject::kOctaveAbove);
    EXPECT_EQ(line->glyph, OctaveLineObject::kGlyph8va);

    const int last = doc_->measureCount;
    Order(1, last);
    const std::vector<Played> with = NoteOns();
    // With the line out of the score, the second run gives the written keys. Nothing else changes
    // between the runs, so a difference in key comes from the line.
    UnlinkObject(line);
    Order(1, last);
    const std::vector<Played> without = NoteOns();
    // The runs are paired by index, which needs equal lengths; measure and staff are then checked
    // for each pair before the keys are subtracted.
    ASSERT_EQ(with.size(), without.size());
    ASSERT_FALSE(with.empty());
    int raised = 0;
    for (std::size_t i = 0; i < with.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(with[i].measure, without[i].measure);
        ASSERT_EQ(with[i].staff, without[i].staff);
        const bool under = with[i].staff == 1 && (with[i].measure == 13 || with[i].measure == 14);
        EXPECT_EQ(with[i].key - without[i].key, under ? 12 : 0);
        // Counts the notes under the line. Without the check on this count, the loop would also
        // pass if those two measures had no notes on staff 1.
        raised += under;
    }
    EXPECT_GT(raised, 4) << "both measures hold notes";
}

TEST_F(BracketPlaybackTest, KindsSpansAndDamagedValues)
{
    struct Case
    {
        const char* name;
        int kind;
        int endOffset;
        int endTick;
        // Shifts of the notes of measures 1 to 3.
        int shifts[3];
    };
    // The end is inclusive and compared by tick. An end at offset 1, tick 100 takes in the note at
    // tick 0 of measure 2 but not measure 3, and an end at offset 2, tick 0 still takes in the
    // note at tick 0 of measure 3.
    const Case cases[] = {
        {"8va over its own measure", OctaveLineObject::kOctaveAbove, 0, 2048, {12, 0, 0}},
        {"8vb into the next measure", OctaveLineObject::kOctaveBelow, 1, 100, {-12, -12, 0}},
        {"15ma", OctaveLineObject::kTwoAbove, 0, 2048, {24, 0, 0}},
        {"15mb", OctaveLineObject::kTwoBelow, 2, 0, {-24, -24, -24}},
        {"an end far past the score ends with it", OctaveLineObject::kOctaveAbove, 60000, 0,
         {12, 12, 12}},
        {"a kind no line has transposes nothing", 9, 2, 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Make(1, 3), nullptr);
        for (int m = 1; m <= 3; ++m)
            ASSERT_NE(Note(1, m, 0, 0, 12, 0), nullptr);
        // The keys are taken before the line exists, so the expected shifts hold whatever key the
        // notes have.
        Order(1, 3);
        const std::vector<Played> plain = NoteOns();
        OctaveLineObject* line = NewOctave(c.kind, c.endOffset, c.endTick);
        ASSERT_NE(line, nullptr);
        StaffMeasureAt(doc_, 1, 1)->Attach(line);
        Order(1, 3);
        const std::vector<Played> shifted = NoteOns();
        ASSERT_EQ(plain.size(), 3u);
        ASSERT_EQ(shifted.size(), 3u);
        for (int m = 0; m < 3; ++m)
            EXPECT_EQ(shifted[m].key - plain[m].key, c.shifts[m]) << "measure " << m + 1;
        // Each case builds its own score, so this one is closed first, and view_ is cleared so the
        // fixture does not keep a closed view.
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// A line on a note counts from the note: a note before it in the measure
// is not transposed.
TEST_F(BracketPlaybackTest, AnOctaveLineOnANoteStartsAtTheNote)
{
    ASSERT_NE(Make(1, 2), nullptr);
    ASSERT_NE(Note(1, 1, 0, 0, 10, 0), nullptr);
    NoteObject* third = Note(1, 1, 0, 2048, 10, 0);
    ASSERT_NE(third, nullptr);
    ASSERT_NE(Note(1, 2, 0, 0, 12, 0), nullptr);
    Order(1, 2);
    const std::vector<Played> plain = NoteOns();
    // The end lies on tick 0 of measure 2, exactly where that measure's note starts, so the note
    // is still raised.
    OctaveLineObject* line = NewOctave(OctaveLineObject::kOctaveAbove, 1, 0);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(InsertUniqueMark(third, doc_, line));
    Order(1, 2);
    const std::vector<Played> shifted = NoteOns();
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(shifted.size(), 3u);
    EXPECT_EQ(shifted[0].key, plain[0].key);
    EXPECT_EQ(shifted[1].key, plain[1].key + 12);
    EXPECT_EQ(shifted[2].key, plain[2].key + 12);
}

// A first ending over two measures and a second ending: the repeat plays
// measures 2 and 3 on the first pass only.
TEST_F(BracketPlaybackTest, ATwoMeasureFirstEndingAndASecondEnding)
{
    ASSERT_NE(Make(1, 5), nullptr);
    for (int m = 1; m <= 5; ++m)
        Note(1, m, 0, 0, 12, 0);
    Ending(2, 2, 1);
    Ending(4, 1, 2);
    Barline(4, 0x06);
    // On the second pass playback goes from measure 1 straight to 4, because measure 3 belongs to
    // the first ending as well as measure 2.
    EXPECT_EQ(Order(1, 5), (std::vector<int>{1, 2, 3, 1, 4, 5}));
}

// An ending read from an old file covers no measures: it plays over its own
// measure only.
TEST_F(BracketPlaybackTest, AnEndingWithoutACountCoversItsOwnMeasure)
{
    ASSERT_NE(Make(1, 5), nullptr);
    for (int m = 1; m <= 5; ++m)
        Note(1, m, 0, 0, 12, 0);
    Ending(3, 0, 1);
    Ending(4, 1, 2);
    Barline(4, 0x06);
    // Measure 2 is heard on both passes here: with a count of 0 the first ending holds measure 3
    // alone, so the second pass leaves out just that one.
    EXPECT_EQ(Order(1, 5), (std::vector<int>{1, 2, 3, 1, 2, 4, 5}));
}

} // namespace
