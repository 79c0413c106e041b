// Whole sessions on the fake clock: what the recording output receives,
// the transport, the playback marker and the synthesizer's sound.
#include "midi/PlaybackMarker.h"
#include "midi/PlayerServices.h"
#include "midi/SequencerFixture.h"
#include "render/ViewDevice.h"
#include "view/ViewCanvas.h"
#include "win/mm_synth.h"

#include <algorithm>
#include <cmath>

namespace {

using SessionTest = SequencerFixture;


class DuetTest : public SequencerFixture
{
protected:
    void Build()
    {
        ASSERT_NE(Make(2, 3), nullptr);
        for (int m = 1; m <= 3; ++m) {
            Note(1, m, 0, 0, 11, 2);
            Note(1, m, 0, 2048, 11, 3);
            Note(2, m, 0, 0, 12, -6);
        }
        for (int k = 0; k < 4; ++k)
            doc_->staves[2]->timbres[k][Staff::kTimbreChannel] = 1;
        Barline(2, 0x05);
        Barline(3, 0x06);
        Dynamic(1, 1, "f");
        Tempo(3, 60, 1);
        gPlayer.sessionRange[0] = 0;
        gPlayer.savedRange[0] = 0;
        gPlayer.transportStartMeasure = 0;
    }
};

TEST_F(DuetTest, GoldenEventsWithRepeatDynamicTempoAndCountIn)
{
    Build();
    gPlayer.playCountdown = 1;
    gPlayer.playMetronome = 0;
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    RunSession(20000);
    gPlayer.playCountdown = 0;
    const std::vector<std::string> expected = {
        // Channel set-up: forte is in force on the upper staff from the start.
        "0 A C0 00", "0 A B0 0A 40", "0 A B0 0B 7F", "0 A B0 01 00", "0 A E0 00 40", "0 A B0 07 5A",
        "0 A C1 00", "0 A B1 0A 40", "0 A B1 0B 7F", "0 A B1 01 00", "0 A E1 00 40", "0 A B1 07 50",
        // A silent count-in measure, then measure 1 with the forte mark (the
        // volume is already there and is not sent again).
        "2001 A B0 0B 7F", "2001 A 90 3C 4A", "2001 A 91 4A 40",
        "3001 A 80 3C 40", "3001 A 90 3B 4A",
        // Measure 2, twice.
        "4001 A 80 3B 40", "4001 A 81 4A 40", "4001 A 90 3C 4A", "4001 A 91 4A 40",
        "5001 A 80 3C 40", "5001 A 90 3B 4A",
        "6001 A 80 3B 40", "6001 A 81 4A 40", "6001 A 90 3C 4A", "6001 A 91 4A 40",
        "7001 A 80 3C 40", "7001 A 90 3B 4A",
        // Measure 3 at 60 quarters a minute takes twice as long.
        "8001 A 80 3B 40", "8001 A 81 4A 40", "8001 A 90 3C 4A", "8001 A 91 4A 40",
        "10000 A 80 3C 40", "10001 A 90 3B 4A",
        "12000 A 80 3B 40", "12000 A 81 4A 40",
    };
    // What the ports' opening resets send comes before the set-up.
    std::vector<std::string> lines = EventLines();
    const auto setUp = std::find(lines.begin(), lines.end(), "0 A C0 00");
    ASSERT_NE(setUp, lines.end());
    lines.erase(lines.begin(), setUp);
    // After the end, the stop path's reset: sustain and notes off on every channel.
    ASSERT_GE(lines.size(), expected.size());
    for (std::size_t i = expected.size(); i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].rfind("12001 A B", 0), 0u);
        const std::string controller = lines[i].substr(lines[i].size() - 5, 2);
        EXPECT_TRUE(controller == "40" || controller == "7B");
    }
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);
}

TEST_F(DuetTest, PauseThenResumeGoesOnFromThePlayingMeasure)
{
    Build();
    gPlayer.StartPlayback(view_);
    RunSession(2600);
    ASSERT_EQ(gPlayer.playing, 1);
    gPlayer.PausePlayback(view_);
    RunSession(100);
    EXPECT_EQ(gPlayer.playing, 0);
    EXPECT_EQ(gPlayer.paused, 1);
    EXPECT_EQ(gTransport.resumeMeasure, 2);
    win::test::ClearRecordedMidiOut(OutId(1));
    gPlayer.PausePlayback(view_);
    RunSession(20000);
    // Measures 2, 2 (the repeat) and 3: three notes a measure.
    int ons = 0;
    for (win::DWORD m : SentMessages(1))
        ons += (m & 0xF0) == 0x90;
    EXPECT_EQ(ons, 9);
}

TEST_F(DuetTest, SpaceStartsFromTheViewAndRewindsOnStop)
{
    Build();
    gPlayer.autoRewind = 1;
    gPlayer.followMusic = 1;
    view_->location.measureIndex = 3;
    gPlayer.TogglePlayRecord(view_);
    RunSession(1000);
    EXPECT_EQ(gPlayer.playing, 1);
    EXPECT_EQ(gPlayer.firstMeasure, 3);
    view_->location.measureIndex = 1;
    gPlayer.TogglePlayRecord(view_);
    RunSession(100);
    EXPECT_EQ(gPlayer.playing, 0);
    EXPECT_EQ(view_->location.measureIndex, 3);
    gPlayer.autoRewind = 0;
}

TEST_F(DuetTest, AFailedTimerStartRunsTheStopPathOnce)
{
    Build();
    win::test::FailNextTimeSetEvents(1000);
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    Dispatch();
    win::test::FailNextTimeSetEvents(0);
    EXPECT_EQ(gPlayer.playing, 0);
    EXPECT_EQ(gPlayer.running, 0);
    EXPECT_EQ(gTransport.stopped, 1);
    EXPECT_EQ(gPlayerBusy, 0);
}

} // namespace
