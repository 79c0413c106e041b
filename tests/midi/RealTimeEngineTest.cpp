/*
 * Checks the playback engine by queueing events at ticks, advancing the fake clock and comparing
 * the MIDI recorded on the outputs and the messages posted. The fixture supplies the player and
 * its devices, and the small packing functions build the expected messages. Tests that run several
 * cases call RestartSession before queueing, and StartEngine then resets the clock so that each
 * case begins afresh. At the default tempo 1024 ticks last 600 ms, and most expected times follow
 * from that ratio. Settings in gPlayer that the fixture does not restore are put back by the tests
 * themselves.
 */
#include "midi/PlayerFixture.h"

#include "shell/UserInterfaceServices.h"

#include <algorithm>
#include <string>

namespace {

using win::DWORD;

// Packs a short message with the status in the low byte, then key and velocity: NoteOn(0, 60, 100)
// is 0x643C90. Nothing is masked, so the channel must be 0 to 15 and the other values 0 to 127.
constexpr DWORD NoteOn(int channel, int key, int velocity)
{
    return static_cast<DWORD>(0x90 | channel) | (static_cast<DWORD>(key) << 8) | (static_cast<DWORD>(velocity) << 16);
}
constexpr DWORD NoteOff(int channel, int key)
{
    return static_cast<DWORD>(0x80 | channel) | (static_cast<DWORD>(key) << 8);
}
constexpr DWORD Control(int channel, int controller, int value)
{
    return static_cast<DWORD>(0xB0 | channel) | (static_cast<DWORD>(controller) << 8) |
           (static_cast<DWORD>(value) << 16);
}

class RealTimeEngineTest : public PlayerFixture
{
protected:
    // Milliseconds from the first message recorded on output 1.
    static std::vector<DWORD> OffsetsOnOutput1()
    {
        // Times are taken relative to the first message, so a test need not know when the first
        // callback ran. An empty record gives an empty list.
        std::vector<DWORD> offsets;
        const auto sent = Sent(1);
        for (const auto& m : sent)
            offsets.push_back(m.time - sent.front().time);
        return offsets;
    }

    // Clears the queues, records and posted messages between the cases of one test. The timer
    // stops first so that no callback meets a queue being reset. The tempo and staff settings
    // survive, so each case sets those it relies on.
    void RestartSession()
    {
        gPlayer.StopTimer(nullptr, 0);
        gPlayer.ResetQueues(false);
        win::test::ClearRecordedMidiOut(OutId(1));
        win::test::ClearRecordedMidiOut(OutId(2));
        PostedMessages::Take();
    }
};

TEST_F(RealTimeEngineTest, AQuarterNoteTakes600MillisecondsAtTheDefaultTempo)
{
    Queue(0, NoteOn(0, 60, 100), kPriorityNoteOn);
    Queue(1024, NoteOff(0, 60), kPriorityNoteOff);
    Queue(4096, NoteOn(0, 62, 100), kPriorityNoteOn);
    StartEngine();
    Advance(3000);
    // 1024 ticks in 600 ms, or 102400 ticks a minute.
    EXPECT_NEAR(static_cast<double>(gEngineClock.ticksPerMs), 1.7066666, 1e-6);
    EXPECT_EQ(SentMessages(1), (std::vector<DWORD>{NoteOn(0, 60, 100), NoteOff(0, 60), NoteOn(0, 62, 100)}));
    EXPECT_EQ(OffsetsOnOutput1(), (std::vector<DWORD>{0, 600, 2400}));
}

TEST_F(RealTimeEngineTest, ATempoChangeKeepsThePosition)
{
    // The first 512 ticks pass at the default tempo and take 300 ms; the other 512 take the time
    // the new tempo gives them. At 51200 ticks a minute that is 600 ms, at 204800 it is 150 ms.
    // The last case asks for less than the minimum, where 512 ticks take 12000 ms.
    struct Case
    {
        std::int32_t newTempo;
        std::int32_t tempoInForce;
        DWORD noteAt; // the note at tick 1024, after the change at tick 512
    };
    const Case cases[] = {
        {51200, 51200, 300 + 600},
        {204800, 204800, 300 + 150},
        {1000, kMinTempoTicks, 300 + 12000}, // raised to the slowest tempo
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.newTempo));
        RestartSession();
        // The previous case left its own tempo in the player.
        gPlayer.tempo = kDefaultTempoTicks;
        Queue(0, NoteOn(0, 60, 90), kPriorityNoteOn);
        Queue(512, static_cast<DWORD>(c.newTempo), kPriorityTempo, 1, 0, kEventTempo);
        Queue(1024, NoteOn(0, 62, 90), kPriorityNoteOn);
        StartEngine();
        Advance(13000);
        EXPECT_EQ(OffsetsOnOutput1(), (std::vector<DWORD>{0, c.noteAt}));
        EXPECT_EQ(gPlayer.tempo, c.tempoInForce);
    }
}

TEST_F(RealTimeEngineTest, ATempoSetByTheUserInterfaceStartsASegmentAtTheCurrentTick)
{
    for (std::int32_t tick : {0, 1024, 2048, 3072})
        Queue(tick, NoteOn(0, 60, 90), kPriorityNoteOn);
    StartEngine();
    Advance(601); // the note at 1024 has played; the timer waits for 2048
    gPlayer.tempo = kDefaultTempoTicks / 2;
    Advance(3000);
    // The callback at 1200 ms finds the position at 2048 and goes on from
    // there at half speed.
    EXPECT_EQ(OffsetsOnOutput1(), (std::vector<DWORD>{0, 600, 1200, 1200 + 1200}));
}

TEST_F(RealTimeEngineTest, ACountInStartsTheFirstSegmentAtItsNegativeTick)
{
    // 4096 ticks before zero are 2400 ms, so the clock has to start at the count-in and not at
    // tick 0.
    Queue(-4096, NoteOn(0, 60, 90), kPriorityNoteOn);
    Queue(0, NoteOn(0, 64, 90), kPriorityNoteOn);
    StartEngine();
    Advance(3000);
    EXPECT_EQ(OffsetsOnOutput1(), (std::vector<DWORD>{0, 2400}));
}

TEST_F(RealTimeEngineTest, EventsOfOneTickGoOutTogetherInQueueOrder)
{
    Queue(0, NoteOn(0, 50, 90), kPriorityNoteOn);
    // The three events at tick 512 are inserted in a different order from the one expected:
    // priority puts the note-off first, then the controller, then the note-on. Tick 700 falls at
    // 410.2 ms, recorded as 410.
    Queue(512, NoteOn(0, 60, 90), kPriorityNoteOn);
    Queue(512, NoteOff(0, 50), kPriorityNoteOff);
    Queue(512, Control(0, 10, 64), kPriorityOtherMessage);
    Queue(700, NoteOff(0, 60), kPriorityNoteOff);
    StartEngine();
    Advance(1000);
    EXPECT_EQ(SentMessages(1), (std::vector<DWORD>{NoteOn(0, 50, 90), NoteOff(0, 50), Control(0, 10, 64),
                                                   NoteOn(0, 60, 90), NoteOff(0, 60)}));
    EXPECT_EQ(OffsetsOnOutput1(), (std::vector<DWORD>{0, 300, 300, 300, 410}));
}

TEST_F(RealTimeEngineTest, TheEndNodePostsOneEndAndStopsTheChain)
{
    Queue(0, NoteOn(0, 60, 90), kPriorityNoteOn);
    Queue(1024, NoteOff(0, 60), kPriorityNoteOff);
    Queue(1024, 0, 9, 1, 0, kEventEnd);
    // Lies behind the end node and must never sound, although the clock runs well past its time of
    // 1200 ms.
    Queue(2048, NoteOn(0, 62, 90), kPriorityNoteOn);
    StartEngine();
    Advance(5000);
    const auto ends = PostedMessages::Of(WM_PLAYER_END);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].wParam, 0u);
    // A normal end carries the tick of the end node.
    EXPECT_EQ(ends[0].lParam, 1024);
    EXPECT_TRUE(gPlaybackStopped);
    EXPECT_EQ(SentMessages(1), (std::vector<DWORD>{NoteOn(0, 60, 90), NoteOff(0, 60)}));
}

TEST_F(RealTimeEngineTest, MuteAndSoloChooseWhichNotesSound)
{
    struct Case
    {
        const char* name;
        int muted;   // staff, 0 none
        int soloed;  // staff, 0 none
        std::vector<DWORD> expected;
    };
    // Staff 1 plays on channel 0, staff 2 on channel 1: a note on, a program
    // change, a channel volume and a note off each.
    const std::vector<DWORD> all = {NoteOn(0, 60, 90), 0x05C0, Control(0, 7, 100), NoteOff(0, 60),
                                    NoteOn(1, 62, 90), 0x06C1, Control(1, 7, 100), NoteOff(1, 62)};
    // The cases pin down two separate rules. Note-ons follow solo as soon as a staff is soloed,
    // and mute otherwise, so a staff both muted and soloed sounds. Program changes look at mute
    // alone: they are dropped for the muted staff even when it is soloed, and pass for a staff
    // silenced by another's solo. Volumes and note-offs go out in every case.
    const Case cases[] = {
        {"nothing muted", 0, 0, all},
        {"staff 1 muted", 1, 0,
         {Control(0, 7, 100), NoteOff(0, 60), NoteOn(1, 62, 90), 0x06C1, Control(1, 7, 100), NoteOff(1, 62)}},
        {"staff 2 soloed", 0, 2,
         {0x05C0, Control(0, 7, 100), NoteOff(0, 60), NoteOn(1, 62, 90), 0x06C1, Control(1, 7, 100),
          NoteOff(1, 62)}},
        {"staff 1 muted and soloed", 1, 1,
         {NoteOn(0, 60, 90), Control(0, 7, 100), NoteOff(0, 60), 0x06C1, Control(1, 7, 100), NoteOff(1, 62)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartSession();
        for (int s = 1; s <= 2; ++s) {
            gPlayer.staffMute[s] = c.muted == s;
            gPlayer.staffSolo[s] = c.soloed == s;
            // A volume equal to the last one sent is suppressed, so the value 100 from the
            // previous case must be forgotten here.
            gPlayer.outDevices[OutDevice(1)].sentVolume[s - 1] = 0;
        }
        for (int s = 1; s <= 2; ++s) {
            const int ch = s - 1;
            Queue(0, NoteOn(ch, 58 + 2 * s, 90), kPriorityNoteOn, s);
            // The program number is 4 plus the staff, which gives 0x05C0 for staff 1 and 0x06C1
            // for staff 2.
            Queue(10, 0x04C0 + static_cast<DWORD>(ch) + (static_cast<DWORD>(s) << 8), kPriorityProgram, s);
            Queue(20, Control(ch, 7, 100), kPriorityMarkController, s);
            Queue(30, NoteOff(ch, 58 + 2 * s), kPriorityNoteOff, s);
        }
        StartEngine();
        Advance(100);
        std::vector<DWORD> sent = SentMessages(1);
        // Order by staff for the comparison; within a staff the queue order holds.
        std::stable_partition(sent.begin(), sent.end(), [](DWORD m) { return (m & 0x0F) == 0; });
        EXPECT_EQ(sent, c.expected);
    }
    // The last case leaves staff 1 muted and soloed, and TearDown does not reset these arrays.
    gPlayer.staffMute[1] = gPlayer.staffSolo[1] = 0;
}

TEST_F(RealTimeEngineTest, VelocityOffsetsApplyAndRepeatedVolumesAreNotResent)
{
    // Staff 1 gets 30 - 3 = 27 on top, so velocity 100 becomes 127 and volume 90 becomes 117.
    // Staff 2 gets -103, and its velocity 50 is held at 0 instead of wrapping.
    gPlayer.staffVelocityOffset[1] = 30;
    gPlayer.additionalVelocity = -3;
    gPlayer.staffVelocityOffset[2] = -100;
    gPlayer.staffVolumeDynamics[3] = 1;
    Queue(0, NoteOn(0, 60, 100), kPriorityNoteOn, 1);
    Queue(0, NoteOn(1, 60, 50), kPriorityNoteOn, 2);
    Queue(10, Control(0, 7, 90), kPriorityMarkController, 1);
    Queue(20, Control(0, 7, 90), kPriorityMarkController, 1);
    Queue(30, Control(2, 7, 80), kPriorityMarkController, 1); // staff 1's offset onto channel 2
    // With volume dynamics the offset moves the channel volume and leaves the velocity at 77. The
    // requested 80 becomes 77 and is sent before the first note; the second note needs no volume
    // message because 77 is already in force.
    Queue(40, NoteOn(2, 64, 77), kPriorityNoteOn, 3);         // volume dynamics: 80 + (0 - 3)
    Queue(50, NoteOn(2, 65, 77), kPriorityNoteOn, 3);
    StartEngine();
    Advance(100);
    EXPECT_EQ(SentMessages(1),
              (std::vector<DWORD>{NoteOn(0, 60, 127), NoteOn(1, 60, 0), Control(0, 7, 117), Control(2, 7, 107),
                                  Control(2, 7, 77), NoteOn(2, 64, 77), NoteOn(2, 65, 77)}));
    // The requested volume is kept without the offset, although 117 was sent.
    EXPECT_EQ(gPlayer.outDevices[OutDevice(1)].requestedVolume[0], 90);
    EXPECT_EQ(gPlayer.lastKey[3][0], 65);
    // Key 64 on channel 2 was started and not released, so one note is still counted.
    EXPECT_EQ(gPlayer.noteCounts[0][2][64], 1);
    gPlayer.staffVelocityOffset[1] = 0;
    gPlayer.staffVelocityOffset[2] = 0;
    gPlayer.additionalVelocity = 0;
    gPlayer.staffVolumeDynamics[3] = 0;
}

TEST_F(RealTimeEngineTest, RampsStepAndSplitFourteenBitValues)
{
    struct Case
    {
        const char* name;
        DWORD templ;
        std::int32_t from;
        std::int32_t to;
        std::vector<DWORD> expected;
    };
    // With 512 ticks and a step of 128, values go out at 0, 1/4, 1/2 and 3/4 of the way; the end
    // value itself is not sent. For modulation a quarter of 16383 is 4095, split into 0x1F for
    // controller 1 and 0x7F for controller 0x21. Pitch bend carries both halves in one message,
    // low seven bits first. Pressure reaches 150 at the second step and is held at 127.
    const Case cases[] = {
        {"modulation, 14 bits", 0x01B0, 0, 16383,
         {0x0001B0, 0x1F01B0, 0x7F21B0, 0x3F01B0, 0x7F21B0, 0x5F01B0, 0x7F21B0}},
        {"pan, 7 bits", 0x0AB3, 0, 127, {0x000AB3, 0x1F0AB3, 0x3F0AB3, 0x5F0AB3}},
        {"pitch bend", 0x00E1, 0, 16383, {0x0000E1, 0x1F7FE1, 0x3F7FE1, 0x5F7FE1}},
        {"channel pressure clamps", 0x00D2, 100, 300, {0x64D2, 0x7FD2, 0x7FD2, 0x7FD2}},
        {"key pressure keeps its key", 0x3CA0, 0, 40, {0x003CA0, 0x0A3CA0, 0x143CA0, 0x1E3CA0}},
        {"a flat ramp sends its value once", 0x01B0, 64, 64, {0x4001B0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartSession();
        // A ramp over 512 ticks with the default step of 128 ticks.
        EventNode* ramp = AllocEventNode(kPriorityMarkController);
        ramp->time = 0;
        ramp->kind = kEventRamp;
        ramp->value = c.templ;
        ramp->nextStep = 0;
        ramp->remainingLength = 512;
        ramp->startValue = c.from;
        ramp->endValue = c.to;
        InsertQueueEvent(ramp);
        // Keeps an event waiting behind the ramp. It is due at 2400 ms, beyond the 700 ms
        // advanced, so it does not appear in the record.
        Queue(4096, NoteOff(0, 1), kPriorityNoteOff);
        StartEngine();
        Advance(700);
        const std::vector<DWORD> sent = SentMessages(1);
        EXPECT_EQ(sent, c.expected);
    }
}

TEST_F(RealTimeEngineTest, ClockOutSendsClockZeroAtTheStartAndClockKAtItsOwnTick)
{
    gPlayer.clockOut = 1;
    gPlayer.syncPorts = 0x02; // port B: recording output 2
    // The only message on output 1, used below as time zero for the clocks on output 2.
    Queue(0, NoteOn(0, 60, 90), kPriorityNoteOn);
    Queue(2048, 0, 9, 1, 0, kEventEnd);
    StartEngine();
    Advance(2000);

    const auto sent = Sent(2);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().message, 0xFCu) << "the end stops the receivers";
    const DWORD start = Sent(1).front().time;
    // Clocks 0 .. 47 fall before the end at tick 2048, each at the first
    // callback at or after trunc(k x 1024 / 24), never two for one tick.
    ASSERT_EQ(sent.size(), 48u + 1u);
    for (std::size_t k = 0; k < 48; ++k) {
        SCOPED_TRACE("clock " + std::to_string(k));
        EXPECT_EQ(sent[k].message, 0xF8u);
        const std::int32_t tick = MidiClockTick(static_cast<std::int32_t>(k));
        // Converts ticks to milliseconds. Clock 1 belongs to tick 42, or 24.6 ms; the margin of 1
        // ms on either side allows for record times in whole milliseconds.
        const double at = tick * 60000.0 / kDefaultTempoTicks;
        EXPECT_GE(sent[k].time - start + 1.0, at);
        EXPECT_LE(sent[k].time - start, at + 1.0);
    }
    EXPECT_EQ(sent[0].time, start) << "clock 0 goes with the first events";
}

TEST_F(RealTimeEngineTest, MeasureStartsAndBeatsClickAndReport)
{
    PlayerSettings& s = gPlayer.settings;
    s.metronomeOn = 1;
    s.metronomeDevice = static_cast<std::uint8_t>(OutDevice(2));
    s.metronomeChannel = 9;
    s.barClickKey = 76;
    s.beatClickKey = 77;
    s.metronomeVelocity = 120;
    gPlayer.metronomeHandle = static_cast<win::HMIDIOUT>(gPlayer.outDevices[OutDevice(2)].handle);
    gPlayer.followMusic = 1;
    // The whole value is posted with the bar message, while the readout shows only its low part,
    // 3.
    Queue(0, 0x10003, kPriorityMeasure, 1, 0, kEventMeasureStart);
    Queue(100, 0, kPriorityMeasure, 1, 0, kEventBarClickOff);
    Queue(1024, 0, kPriorityMeasure, 1, 0, kEventBeatClickOn);
    Queue(1124, 0, kPriorityMeasure, 1, 0, kEventBeatClickOff);
    Queue(4096, 4, kPriorityMeasure, 1, 0, kEventMeasureStart);
    StartEngine();
    Advance(1000);
    // A metronome velocity of 120 gives 127 for the bar click on key 76 and 104 for the beat click
    // on key 77; both are released with velocity 0.
    EXPECT_EQ(SentMessages(2), (std::vector<DWORD>{0x7F4C99, 0x004C89, 0x684D99, 0x004D89}));
    EXPECT_EQ(gEngineClock.lastBeatTick, 1024);
    EXPECT_EQ(gPlayer.readoutMeasure, 3);
    const auto bars = PostedMessages::Of(WM_PLAYER_BAR_DONE);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].wParam, 0x10003u);
    EXPECT_EQ(PostedMessages::Of(WM_PLAYER_MEASURE).size(), 1u);

    // Without the metronome the measure still reports, silently.
    s.metronomeOn = 0;
    // The second measure start, at tick 4096, is due at 2400 ms, so it is reached only now that
    // the metronome is off.
    Advance(2000);
    EXPECT_EQ(SentMessages(2).size(), 4u);
    EXPECT_EQ(PostedMessages::Of(WM_PLAYER_BAR_DONE).size(), 2u);
    EXPECT_EQ(gPlayer.readoutMeasure, 4);
}

TEST_F(RealTimeEngineTest, TimerFailuresAreReported)
{
    // No period can be begun.
    win::test::SetTimerPeriodMinimum(64);
    gPlayer.ResetEngineClock();
    gPlayer.settings.engineEnabled = 1;
    EXPECT_EQ(gPlayer.StartTimer(nullptr, 0), 0);
    EXPECT_EQ(gPlayer.timerPeriod, 0u);
    EXPECT_STREQ(LastHintText(), "Can't start timer");
    EXPECT_STREQ(LastMessageBoxText(), "Reduce Timer resolution");
    // The limit would otherwise make the starts below fail for the wrong reason.
    win::test::SetTimerPeriodMinimum(1);

    // The first timer cannot be armed.
    win::test::FailNextTimeSetEvents(65);
    EXPECT_EQ(gPlayer.StartTimer(nullptr, 0), 0);
    EXPECT_STREQ(LastMessageBoxText(), "Timer didn't start");
    EXPECT_EQ(PostedMessages::Of(WM_PLAYER_STOP).size(), 1u);

    // A later timer cannot be armed: the performance ends with 10001.
    Queue(0, NoteOn(0, 60, 90), kPriorityNoteOn);
    Queue(1024, NoteOff(0, 60), kPriorityNoteOff);
    StartEngine();
    // The first timer is already armed by StartEngine, so the failures hit the re-arming done
    // after the note at tick 0 plays.
    win::test::FailNextTimeSetEvents(65);
    Advance(10);
    const auto ends = PostedMessages::Of(WM_PLAYER_END);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].wParam, kEndTimerFailed);
    // Here lParam is not the tick 1024 but 600, the milliseconds between the two notes' ticks.
    EXPECT_EQ(ends[0].lParam, 600);
    EXPECT_TRUE(gPlaybackStopped);
}

TEST_F(RealTimeEngineTest, StoppingTheTimerEndsTheChain)
{
    Queue(0, NoteOn(0, 60, 90), kPriorityNoteOn);
    Queue(1024, NoteOff(0, 60), kPriorityNoteOff);
    StartEngine();
    Advance(10);
    gPlayer.StopTimer(nullptr, 0);
    EXPECT_EQ(gPlayer.timerEvent, 0u);
    EXPECT_EQ(gPlayer.timerPeriod, 0u);
    // Runs past the note-off's time of 600 ms, so a timer left armed would show up as a second
    // message.
    Advance(2000);
    EXPECT_EQ(SentMessages(1), (std::vector<DWORD>{NoteOn(0, 60, 90)}));
}

TEST_F(RealTimeEngineTest, AQueuePlayedOutWaitsForARefill)
{
    Queue(0, NoteOn(0, 60, 90), kPriorityNoteOn);
    StartEngine();
    Advance(50);
    // Everything played; the engine polls every 16 ticks until more arrives.
    Queue(1024, NoteOff(0, 60), kPriorityNoteOff);
    Advance(1000);
    EXPECT_EQ(SentMessages(1), (std::vector<DWORD>{NoteOn(0, 60, 90), NoteOff(0, 60)}));
    const auto offsets = OffsetsOnOutput1();
    // A poll every 16 ticks comes every 9.4 ms, so the refilled note-off may be up to about 10 ms
    // late but never early.
    EXPECT_GE(offsets[1], 600u);
    EXPECT_LE(offsets[1], 610u);
}

TEST_F(RealTimeEngineTest, ARampStillRunningWhenTheLastNodePlaysDoesNotStallThePass)
{
    // The ramp stays unconsumed while the note after it empties the queue's
    // tail; the pass must end rather than walk the queue again and again.
    EventNode* ramp = AllocEventNode(kPriorityMarkController);
    ramp->time = 0;
    ramp->kind = kEventRamp;
    ramp->value = 0x0AB0;
    ramp->remainingLength = 2048;
    ramp->startValue = 0;
    ramp->endValue = 127;
    InsertQueueEvent(ramp);
    Queue(0, NoteOn(0, 60, 90), kPriorityNoteOn);
    StartEngine();
    Advance(2000);
    const auto sent = SentMessages(1);
    // 2048 ticks at 128 a step make 16 values, the last at tick 1920. Each step adds 127 / 16 =
    // 7.94, cut to a whole number: 7 after one step and 119 after fifteen.
    ASSERT_EQ(sent.size(), 1u + 16u) << "the note and one value every 128 ticks";
    EXPECT_EQ(sent[0], Control(0, 10, 0));
    EXPECT_EQ(sent[1], NoteOn(0, 60, 90));
    EXPECT_EQ(sent[2], Control(0, 10, 7));
    EXPECT_EQ(sent.back(), Control(0, 10, 119));
}

} // namespace
