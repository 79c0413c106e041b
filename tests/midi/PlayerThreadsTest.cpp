// The timer thread, the MIDI input thread and the user-interface thread
// working on the player at once, on the real clock. Run it under
// ThreadSanitizer (the tsan preset) to check the sharing.
#include "midi/EventQueue.h"
#include "midi/MidiInput.h"
#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/RealTimeEngine.h"
#include "win/mm_test.h"
#include "win/multimedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace {

using win::DWORD;

// Carries player messages from the threads that post them to the test thread, which stands in for
// the user interface's message loop. The state is static because the sink is a plain function with
// no object behind it, so SetUp clears it before installing the sink.
class Mailbox
{
public:
    static void Post(win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back({message, wParam, lParam});
        ready_.notify_one();
    }
    // The next message; false when none came for a long while (a hang).
    static bool Next(win::UINT& message, win::WPARAM& wParam)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate finds a message posted before the wait began, whose notification would
        // otherwise be missed, and ignores spurious wakeups.
        if (!ready_.wait_for(lock, std::chrono::seconds(30), [] { return !messages_.empty(); }))
            return false;
        message = messages_.front().message;
        wParam = messages_.front().wParam;
        messages_.pop_front();
        return true;
    }
    static void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }

private:
    struct Item
    {
        win::UINT message;
        win::WPARAM wParam;
        win::LPARAM lParam;
    };
    static inline std::mutex mutex_;
    static inline std::condition_variable ready_;
    static inline std::deque<Item> messages_;
};

constexpr std::int32_t kMeasure = 1024;
constexpr int kMeasures = 24;
constexpr int kNotesPerMeasure = 8;

class PlayerThreadsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        win::test::UseRealMultimediaClock();
        win::test::MidiDeviceSetup setup;
        setup.synthesizer = false;
        setup.alsa = false;
        setup.recordingOutputs = 2;
        setup.recordingInputs = 1;
        win::test::SetUpMidiDevices(setup);
        gPlayer.InitDevices();
        out_ = win::test::RecordingOutputId(1);
        in_ = win::test::RecordingInputId(1);
        gPlayer.portMap[0] = static_cast<std::uint8_t>(out_ + 1);
        gPlayer.portMap[1] = static_cast<std::uint8_t>(win::test::RecordingOutputId(2) + 1);
        ASSERT_EQ(gPlayer.OpenMidiOutPort(gPlayer.portMap[0]), win::MMSYSERR_NOERROR);
        ASSERT_EQ(gPlayer.OpenMidiOutPort(gPlayer.portMap[1]), win::MMSYSERR_NOERROR);
        gPlayer.ResetQueues(true);
        gPlayer.recordList.head = gPlayer.recordList.tail = nullptr;
        gPlayer.staffCount = 1;
        // Bit 1 selects port 1, which is mapped to the second recording output. Echoed input thus
        // stays off out_, whose note-ons must match the queued ones exactly.
        gPlayer.thruPorts = 0x02;
        win::test::ClearRecordedMidiOut(out_);
        Mailbox::Clear();
        SetPlayerMessageSink(&Mailbox::Post);
    }

    void TearDown() override
    {
        gPlayer.StopTimer(nullptr, 0);
        gPlayer.settings.engineEnabled = 0;
        gPlayer.playing = 0;
        gPlayer.recording = 0;
        gPlayer.CloseAllPorts();
        gPlayer.recordList.head = gPlayer.recordList.tail = nullptr;
        gPlayer.ResetQueues(true);
        SetPlayerMessageSink(nullptr);
    }

    // One measure: its start, then note-on/note-off pairs.
    void FillMeasure(int m)
    {
        const std::int32_t start = m * kMeasure;
        EventNode* bar = AllocEventNode(kPriorityMeasure);
        ASSERT_NE(bar, nullptr);
        bar->time = start;
        bar->kind = kEventMeasureStart;
        bar->value = static_cast<DWORD>(m + 1);
        InsertQueueEvent(bar);
        for (int n = 0; n < kNotesPerMeasure; ++n) {
            // Keys run from 24 to 119 and then start over, so neighbouring notes differ and a
            // lost, doubled or swapped note shows in the comparison. The 192 notes use each key
            // twice: measure 0 and measure 12 both begin on key 24.
            const DWORD key = static_cast<DWORD>(24 + (m * kNotesPerMeasure + n) % 96);
            EventNode* on = AllocEventNode(kPriorityNoteOn);
            EventNode* off = AllocEventNode(kPriorityNoteOff);
            ASSERT_TRUE(on && off);
            // Notes are 128 ticks apart and last 64. Note 3 of measure 1 starts at 1024 + 384 =
            // 1408 and ends at 1472.
            on->time = start + n * (kMeasure / kNotesPerMeasure);
            on->value = 0x400090 | (key << 8);
            off->time = on->time + kMeasure / kNotesPerMeasure / 2;
            off->value = 0x000080 | (key << 8);
            on->staff = off->staff = 1;
            InsertQueueEvent(on);
            InsertQueueEvent(off);
            // Measures are filled in rising order, so this list is already in playing order and
            // needs no sorting.
            expectedOns_.push_back(on->value);
        }
        // Only the last measure brings the end node, at tick 24 * 1024 = 24576; before that the
        // engine must be kept supplied.
        if (m + 1 == kMeasures) {
            EventNode* end = AllocEventNode(9);
            ASSERT_NE(end, nullptr);
            end->time = start + kMeasure;
            end->kind = kEventEnd;
            InsertQueueEvent(end);
        }
    }

    // What the recording conversion does: read the next link, then mark the
    // node taken over; the last node stays pending.
    void TakeOverRecords()
    {
        EventNode* node = pending_ ? pending_ : static_cast<EventNode*>(gPlayer.recordList.head);
        while (node) {
            EventNode* next = node->next;
            // A node without a successor may be the tail that the input thread is about to link
            // to, so it is neither counted nor marked yet.
            if (!next)
                break;
            if (node->kind == kRecordNew)
                ++taken_;
            // The next link was read above, so the walk no longer depends on this node once it is
            // given over.
            node->kind = kRecordTaken;
            node = next;
        }
        // The next call resumes here instead of at the head, so no node is counted twice. With an
        // empty list this stays null and the next call looks at the head again.
        pending_ = node;
    }

    win::UINT out_ = 0;
    win::UINT in_ = 0;
    std::vector<DWORD> expectedOns_;
    EventNode* pending_ = nullptr;
    int taken_ = 0;
};

TEST_F(PlayerThreadsTest, TimerInputAndUserInterfaceShareThePlayer)
{
    gPlayer.recording = 1;
    gPlayer.keepRecords = 0;
    // Nodes are reserved before input starts, so the first messages have somewhere to go.
    ASSERT_EQ(gPlayer.ReserveRecordNodes(kRecordReserveNodes), 1);
    win::HMIDIIN input = nullptr;
    ASSERT_EQ(win::midiInOpen(&input, in_, reinterpret_cast<win::DWORD_PTR>(&MidiInCallback), 1,
                              win::CALLBACK_FUNCTION),
              win::MMSYSERR_NOERROR);
    // The player gets the handle opened here, and the test later closes it through
    // CloseMidiInputs.
    gPlayer.inDevices[0].handle = input;

    // Four measures at 30 ms each give about 120 ms of music in hand. Each bar message below adds
    // one more, which keeps that lead while the timer thread consumes the queue.
    for (int m = 0; m < 4; ++m)
        FillMeasure(m);
    int filled = 4;
    gPlayer.tempo = 2048000; // a quarter note every 30 ms
    gPlayer.ResetEngineClock();
    ASSERT_EQ(win::midiInStart(input), win::MMSYSERR_NOERROR);
    gPlayer.inputStartTime = win::timeGetTime();
    gPlayer.settings.engineEnabled = 1;
    gPlayer.playing = 1;
    ASSERT_EQ(gPlayer.StartTimer(nullptr, 0), 1);

    int injected = 0;
    int ends = 0;
    for (;;) {
        win::UINT message = 0;
        win::WPARAM wParam = 0;
        ASSERT_TRUE(Mailbox::Next(message, wParam)) << "the performance hung";
        if (message == WM_PLAYER_END) {
            ++ends;
            // Zero marks a normal end; a timer that could not be armed reports kEndTimerFailed
            // instead.
            EXPECT_EQ(wParam, 0u);
            break;
        }
        if (message != WM_PLAYER_BAR_DONE)
            continue;
        // Refilling happens on this thread while the timer thread plays, which is the sharing
        // under test. After measure 24 bar messages still arrive but add nothing.
        if (filled < kMeasures)
            FillMeasure(filled++);
        gPlayer.ReserveRecordNodes(kRecordReserveNodes);
        for (int k = 0; k < 3; ++k) {
            // Note-ons for key 48 that cycle through the 16 channels. With one bar message per
            // measure, 24 measures inject 72 of them.
            ASSERT_TRUE(win::test::InjectMidiIn(in_, 0x403090 + static_cast<DWORD>(injected % 16)));
            ++injected;
        }
        TakeOverRecords();
    }
    // The order matters: injected messages are delivered first, then the timer and the input are
    // shut down, and only then are the records counted, when no other thread adds to the list.
    win::test::FlushMidiIn(in_);
    gPlayer.StopTimer(nullptr, 0);
    gPlayer.CloseMidiInputs();
    TakeOverRecords();

    EXPECT_EQ(ends, 1);
    std::vector<DWORD> ons;
    int offs = 0;
    for (const auto& m : win::test::RecordedMidiOut(out_)) {
        if ((m.message & 0xF0) == 0x90)
            ons.push_back(m.message);
        else if ((m.message & 0xF0) == 0x80)
            ++offs;
    }
    EXPECT_EQ(ons, expectedOns_) << "every note once, in order";
    // Only a lower bound, because additional note-offs are acceptable while additional note-ons
    // are not.
    EXPECT_GE(offs, static_cast<int>(expectedOns_.size()));
    int recorded = 0;
    // The final node has no successor and was never taken over, so it is counted here. Nodes
    // already marked as taken add nothing to the sum.
    for (EventNode* n = gPlayer.recordList.head; n; n = n->next)
        recorded += n->kind == kRecordNew;
    EXPECT_EQ(taken_ + recorded, injected) << "every input message recorded once";
}

} // namespace
