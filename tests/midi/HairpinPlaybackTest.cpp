// The sample's hairpins played: the crescendo raises the upper staff's
// key velocities across its measure, the level it reaches holds into the
// diminuendo, and the lower staff is left alone.
#include "midi/SequencerFixture.h"
#include "model/OpenFile.h"
#include "signs/HairpinObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

struct PlayedNote
{
    std::int32_t time;
    int velocity;
};

class HairpinPlaybackTest : public SequencerFixture
{
  protected:
    bool OpenSampleCopy(const char* name)
    {
        const std::string copy = ::testing::TempDir() + name;
        std::filesystem::copy_file(std::string(VELMORA_SOURCE_DIR) + "/samples/Prelude.vl", copy,
                                   std::filesystem::copy_options::overwrite_existing);
        view_ = OpenFileByName(copy.c_str());
        doc_ = view_ ? view_->document : nullptr;
        return doc_ != nullptr;
    }

    HairpinObject* HairpinOf(int measure)
    {
        StaffMeasure* cell = StaffMeasureAt(doc_, 1, measure);
        for (ScoreObject* o = cell ? cell->FirstAttached() : nullptr; o; o = o->next)
            if (o->typeId == ObjectType::Hairpin)
                return static_cast<HairpinObject*>(o);
        return nullptr;
    }

    // The note-ons of a staff over measures first..last, in time order.
    std::vector<PlayedNote> NoteOns(int staff, int first, int last)
    {
        Order(first, last);
        std::vector<PlayedNote> notes;
        for (EventNode* e : Nodes(kEventShortMessage))
        {
            const std::uint32_t value = e->value;
            const int velocity = static_cast<int>((value >> 16) & 0x7F);
            if ((value & 0xF0) == 0x90 && velocity > 0 && e->staff == staff)
                notes.push_back({e->time, velocity});
        }
        return notes;
    }
};

TEST_F(HairpinPlaybackTest, TheCrescendoRaisesTheVelocitiesAcrossItsMeasure)
{
    ASSERT_TRUE(OpenSampleCopy("velmora_hairpin_playback.vl"));
    HairpinObject* crescendo = HairpinOf(3);
    HairpinObject* diminuendo = HairpinOf(4);
    ASSERT_TRUE(crescendo && diminuendo);

    const std::vector<PlayedNote> with = NoteOns(1, 3, 4);
    const std::vector<PlayedNote> lower = NoteOns(2, 3, 3);
    crescendo->message.flags &= static_cast<std::uint16_t>(~HairpinObject::kMidiEnabled);
    diminuendo->message.flags &= static_cast<std::uint16_t>(~HairpinObject::kMidiEnabled);
    const std::vector<PlayedNote> without = NoteOns(1, 3, 4);
    const std::vector<PlayedNote> lowerWithout = NoteOns(2, 3, 3);

    // Measure 3 holds eight eighths, measure 4 a dotted half.
    ASSERT_EQ(with.size(), 9u);
    ASSERT_EQ(without.size(), with.size());
    for (std::size_t i = 1; i < without.size(); ++i)
        EXPECT_EQ(without[i].velocity, without[0].velocity) << "even without the hairpins";
    EXPECT_EQ(with[0].velocity, without[0].velocity) << "the crescendo starts where it stands";
    for (std::size_t i = 1; i < 8; ++i)
    {
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_GE(with[i].velocity, with[i - 1].velocity);
    }
    EXPECT_GE(with[7].velocity - with[0].velocity, 10) << "most of its change of 16";
    EXPECT_LE(with[7].velocity - with[0].velocity, 16);
    // The diminuendo starts from the level the crescendo reached.
    EXPECT_EQ(with[8].velocity, with[0].velocity + 16);

    ASSERT_EQ(lower.size(), lowerWithout.size());
    for (std::size_t i = 0; i < lower.size(); ++i)
        EXPECT_EQ(lower[i].velocity, lowerWithout[i].velocity) << "the lower staff is untouched";
}

TEST_F(HairpinPlaybackTest, AFarEndStaysInsideTheScoreAndValuesAreOrderedOnACopy)
{
    ASSERT_TRUE(OpenSampleCopy("velmora_hairpin_far_end.vl"));
    HairpinObject* crescendo = HairpinOf(3);
    ASSERT_NE(crescendo, nullptr);
    // An end far past the score and values out of order, as a damaged file
    // may hold them.
    crescendo->positions[1].word0 = 0x7FFF;
    crescendo->positions[1].tick = 0xFFFF;
    crescendo->SetValues(16, 0);
    const std::vector<PlayedNote> played = NoteOns(1, 3, 3);
    EXPECT_EQ(crescendo->From(), 16) << "playing leaves the document as it is";
    EXPECT_EQ(crescendo->To(), 0);
    ASSERT_EQ(played.size(), 8u);
    for (std::size_t i = 1; i < played.size(); ++i)
        EXPECT_GE(played[i].velocity, played[i - 1].velocity);
}

} // namespace
