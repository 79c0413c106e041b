// The automatic channel assignment of a session and the records it lends.
#include "midi/ChannelAssignment.h"
#include "midi/MidiPlayer.h"
#include "midi/PlaySettings.h"
#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Make builds a document with one staff per program list, and the tests run the assignment on it
// and read the channels back. Staves count from 1, voices and timbre records from 0.
class ChannelAssignmentTest : public ::testing::Test
{
protected:
    void Make(const std::vector<std::vector<int>>& programs)
    {
        pool_ = new DocumentPool();
        DocumentSettings settings = DocumentSettings::NewBlock();
        settings.staffCount = static_cast<std::uint8_t>(programs.size());
        settings.playbackFlags |= PlayFlag::kZuviZura;
        document_ = NewDocument(pool_, settings);
        ASSERT_NE(document_, nullptr);
        ASSERT_EQ(document_->staffCount, static_cast<int>(programs.size()));
        for (std::size_t s = 0; s < programs.size(); ++s) {
            Staff* staff = document_->staves[s + 1];
            for (int k = 0; k < 4; ++k) {
                // The four voices cycle through the staff's list, so {0, 73} gives 0, 73, 0, 73.
                // The list must not be empty, since its size is the divisor.
                const int program = programs[s][static_cast<std::size_t>(k) % programs[s].size()];
                staff->timbres[k][Staff::kTimbrePort] = 0;
                staff->timbres[k][Staff::kTimbreChannel] = 0;
                staff->timbres[k][Staff::kTimbrePatch] = static_cast<std::uint8_t>(program);
                // Each voice starts with its own record, voice k using record k.
                staff->voiceTimbres[k] = static_cast<std::uint8_t>(k);
            }
        }
        // The port map belongs to the global player and outlives the test, so the old entry is
        // kept for TearDown.
        savedPort_ = gPlayer.portMap[0];
        gPlayer.portMap[0] = 1;
    }

    void TearDown() override
    {
        gPlayer.portMap[0] = savedPort_;
        // These settings are global too; left on, the metronome would take a channel from the
        // tests that follow.
        gPlayer.settings.metronomeOn = 0;
        gPlayer.settings.metronomeChannel = 0;
        if (document_) {
            DestroyDocument(document_);
            FreeDocumentPool(document_);
        }
    }

    // Reads the computed records, where the assignment leaves its result, and not the staff's own
    // timbres.
    int Channel(int staff, int voice) const
    {
        return document_->staves[staff]->computedTimbres[voice][Staff::kTimbreChannel];
    }

    DocumentPool* pool_ = nullptr;
    ScoreDocument* document_ = nullptr;
    std::uint8_t savedPort_ = 0;
};

TEST_F(ChannelAssignmentTest, SharedProgramsShareAChannelAndPianosKeepOne)
{
    // Staff 3 mixes programs 0 and 73 over its voices, and still all four must end on one channel.
    Make({{40}, {40}, {0, 73}, {73}});
    EXPECT_GE(AssignEasyMidiChannels(document_, 0), 2);
    EXPECT_EQ(Channel(1, 0), Channel(2, 0));
    for (int v = 1; v < 4; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(Channel(3, v), Channel(3, 0));
    }
    EXPECT_NE(Channel(3, 0), Channel(1, 0));
}

TEST_F(ChannelAssignmentTest, EighteenProgramsAreMergedIntoTheChannelsLeft)
{
    std::vector<std::vector<int>> programs;
    for (int s = 0; s < 18; ++s)
        programs.push_back({30 + 3 * s});
    Make(programs);
    const int next = AssignEasyMidiChannels(document_, 0);
    EXPECT_LE(next, 16);
    std::set<int> used;
    for (int s = 1; s <= 18; ++s) {
        SCOPED_TRACE(s);
        // Channel 9, counted from 0, is the percussion channel of General MIDI. That leaves 15 of
        // the 16 channels, so some of the 18 programs have to share.
        EXPECT_NE(Channel(s, 0), 9);
        EXPECT_LT(Channel(s, 0), 16);
        used.insert(Channel(s, 0));
    }
    EXPECT_LE(used.size(), 15u);
}

TEST_F(ChannelAssignmentTest, TheMetronomeChannelIsKeptFree)
{
    Make({{40}, {41}, {42}});
    gPlayer.settings.metronomeOn = 1;
    gPlayer.settings.metronomeChannel = 0;
    AssignEasyMidiChannels(document_, 0);
    // Channel 0 is the metronome's, so the three programs move up to 1, 2 and 3.
    EXPECT_EQ(Channel(1, 0), 1);
    EXPECT_EQ(Channel(2, 0), 2);
    EXPECT_EQ(Channel(3, 0), 3);
}

TEST_F(ChannelAssignmentTest, LentRecordsComeBackAfterTheSession)
{
    Make({{40}, {41}});
    Staff* staff = document_->staves[2];
    // Voices 0 and 1 now share record 0. During the session voice 1 is pointed at record 1, and
    // this shared setting must be back afterwards.
    staff->voiceTimbres[1] = 0;
    // Make wrote channel 0 here, so the 1 expected during the session is a visible change.
    const std::uint8_t before = staff->timbres[0][Staff::kTimbreChannel];
    AssignEasyMidiChannels(document_, 1);
    EXPECT_EQ(staff->recordsReplaced, 1);
    EXPECT_EQ(staff->voiceTimbres[1], 1);
    EXPECT_EQ(staff->timbres[0][Staff::kTimbreChannel], 1);
    RestoreStaffMidiRecords(document_);
    EXPECT_EQ(staff->recordsReplaced, 0);
    EXPECT_EQ(staff->voiceTimbres[1], 0);
    EXPECT_EQ(staff->timbres[0][Staff::kTimbreChannel], before);
}

TEST_F(ChannelAssignmentTest, OffLeavesTheStavesAlone)
{
    Make({{40}, {41}});
    // Make sets this flag; with it cleared, no record is replaced and staff 2 keeps channel 0 from
    // Make.
    document_->settings.playbackFlags &= static_cast<std::uint8_t>(~PlayFlag::kZuviZura);
    EXPECT_EQ(AssignEasyMidiChannels(document_, 1), 1);
    EXPECT_EQ(document_->staves[2]->recordsReplaced, 0);
    EXPECT_EQ(document_->staves[2]->timbres[0][Staff::kTimbreChannel], 0);
}

} // namespace
