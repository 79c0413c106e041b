/*
 * Drives the MIDI input functions against a recording test input and a fake clock, by injecting
 * messages and checking what reaches a callback or a window. The fixture sets up the devices and
 * the clock before each test and puts them back after it. Callbacks run on the input's own thread,
 * so the logs they share with the test are guarded by a mutex. A test therefore opens, starts,
 * injects, then flushes or waits before it judges the result.
 */
#include "win/input.h"
#include "win/mm_test.h"
#include "win/multimedia.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace win;

namespace
{

// One callback call as it arrived, except that instance keeps only the low byte; the thread is
// kept to show that the call did not run on the test's own.
struct InEvent
{
    UINT message = 0;
    DWORD_PTR instance = 0;
    DWORD_PTR param1 = 0;
    DWORD_PTR param2 = 0;
    std::thread::id thread;
};

// Written by the callback and read by the test, with events under the mutex. The promise can be
// fulfilled only once, so a test that sets closeFromCallback must inject a single data message.
struct InLog
{
    std::mutex mutex;
    std::vector<InEvent> events;
    HMIDIIN closeFromCallback = nullptr;
    std::promise<MMRESULT> closedFromCallback;

    // Returns a copy made under the lock; the log itself keeps its events.
    std::vector<InEvent> Take()
    {
        std::lock_guard lock(mutex);
        return events;
    }
};

// Splits instance into the log's address and the low byte: an address ending in 00 with staff 7
// arrives ending in 07, and the mask restores it.
void InCallback(HMIDIIN h, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2)
{
    auto* log = reinterpret_cast<InLog*>(instance & ~DWORD_PTR{0xFF});
    {
        // This lock must end before the close below, because closing sends MIM_CLOSE to this same
        // callback, which takes the mutex again.
        std::lock_guard lock(log->mutex);
        log->events.push_back({msg, instance & 0xFF, p1, p2, std::this_thread::get_id()});
    }
    if (msg == MIM_DATA && log->closeFromCallback == h)
        log->closedFromCallback.set_value(midiInClose(h));
}

class MidiInTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::MidiDeviceSetup setup;
        setup.synthesizer = false;
        setup.recordingOutputs = 1;
        setup.recordingInputs = 1;
        test::SetUpMidiDevices(setup);
        // Starting the clock far from zero shows whether stamps count from midiInStart: a first
        // stamp of 0 could not be the clock's own reading.
        test::UseFakeMultimediaClock(70000);
        dev = test::RecordingInputId(1);
        ASSERT_NE(dev, MIDI_MAPPER);
    }
    // Devices and clock are shared by the whole test program, so they are put back for the tests
    // that follow.
    void TearDown() override
    {
        test::SetUpMidiDevices(test::MidiDeviceSetup{});
        test::UseRealMultimediaClock();
    }

    // The staff number rides in the low byte of the instance, as the engine
    // passes it; the log pointer is aligned so its low byte is free.
    MMRESULT Open(HMIDIIN* h, DWORD_PTR staff)
    {
        // staff must stay below 256, or it would change bits of the log's address.
        return midiInOpen(h, dev, reinterpret_cast<DWORD_PTR>(&InCallback),
                          reinterpret_cast<DWORD_PTR>(&log) | staff, CALLBACK_FUNCTION);
    }

    UINT dev = 0;
    alignas(256) InLog log;
};

TEST_F(MidiInTest, InjectedMessagesReachTheCallbackWithTimeStampsSinceStart)
{
    HMIDIIN h = nullptr;
    ASSERT_EQ(Open(&h, 7), MMSYSERR_NOERROR);
    EXPECT_FALSE(test::InjectMidiIn(test::RecordingInputId(1) + 1, 0x90)) << "no such input";
    // The injection succeeds although the message is dropped: its result tells that the input is
    // open, not that anything was delivered.
    ASSERT_TRUE(test::InjectMidiIn(dev, 0x00401190)) << "open but not started: dropped";
    // Time passes between open and start, so a stamp counted from the open would be 100 too high.
    test::AdvanceMultimediaClock(100);
    ASSERT_EQ(midiInStart(h), MMSYSERR_NOERROR);
    struct Arrival
    {
        DWORD advance;
        DWORD message;
        DWORD stamp;
    };
    // Each stamp is the sum of the advances so far: 0, 250, 250 + 0, 250 + 1 and 251 + 4000 =
    // 4251.
    const Arrival arrivals[] = {
        {0, 0x00403C90, 0},   {250, 0x000000F8, 250},   {0, 0x00003C80, 250},
        {1, 0x000000FA, 251}, {4000, 0x000007B3, 4251},
    };
    for (const Arrival& a : arrivals)
    {
        test::AdvanceMultimediaClock(a.advance);
        ASSERT_TRUE(test::InjectMidiIn(dev, a.message));
    }
    // Lets the queued messages reach the callback before the input is stopped.
    test::FlushMidiIn(dev);
    ASSERT_EQ(midiInStop(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(test::InjectMidiIn(dev, 0x00403E90)) << "stopped: dropped";
    test::FlushMidiIn(dev);
    ASSERT_EQ(midiInClose(h), MMSYSERR_NOERROR);

    const auto events = log.Take();
    // The two extra events are the open and the close around the five arrivals, which is why
    // arrival i is event i + 1 below.
    ASSERT_EQ(events.size(), std::size(arrivals) + 2);
    EXPECT_EQ(events.front().message, MIM_OPEN);
    EXPECT_EQ(events.back().message, MIM_CLOSE);
    for (std::size_t i = 0; i < std::size(arrivals); ++i)
    {
        SCOPED_TRACE(i);
        const InEvent& e = events[i + 1];
        EXPECT_EQ(e.message, MIM_DATA);
        EXPECT_EQ(e.instance, 7u);
        EXPECT_EQ(e.param1, arrivals[i].message);
        EXPECT_EQ(e.param2, arrivals[i].stamp);
        EXPECT_NE(e.thread, std::this_thread::get_id()) << "runs on the input's thread";
    }
}

// The callback holds its first message until the flood is in.
struct HeldLog
{
    std::mutex mutex;
    std::condition_variable release;
    bool held = true;
    std::promise<void> first;
    bool firstSeen = false;
    int data = 0;
};

// Counts a data message first and then waits while held is set. The wait gives up the mutex, so
// the test can clear held; messages after that pass straight through. Open and close are neither
// counted nor held.
void HoldingCallback(HMIDIIN, UINT msg, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
    auto* log = reinterpret_cast<HeldLog*>(instance);
    if (msg != MIM_DATA)
        return;
    std::unique_lock lock(log->mutex);
    ++log->data;
    // A promise may be set only once; a second set_value would throw.
    if (!log->firstSeen)
    {
        log->firstSeen = true;
        log->first.set_value();
    }
    log->release.wait(lock, [&] { return !log->held; });
}

TEST_F(MidiInTest, AFloodWhileTheCallbackIsBusyKeepsOnlyTheQueueLimit)
{
    HeldLog held;
    HMIDIIN h = nullptr;
    ASSERT_EQ(midiInOpen(&h, dev, reinterpret_cast<DWORD_PTR>(&HoldingCallback), reinterpret_cast<DWORD_PTR>(&held),
                         CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(test::InjectMidiIn(dev, 0x00403C90));
    // The first message must have left the queue and be inside the callback before the flood
    // starts. Otherwise it would take up a queue place itself and the count below would not hold.
    held.first.get_future().wait();
    const int flood = static_cast<int>(test::kMidiInQueueLimit) * 5;
    for (int i = 0; i < flood; ++i)
        ASSERT_TRUE(test::InjectMidiIn(dev, 0x00403C90));
    {
        // held changes under the mutex the callback waits with, so the wake-up cannot fall between
        // its check and its sleep.
        std::lock_guard lock(held.mutex);
        held.held = false;
    }
    held.release.notify_all();
    test::FlushMidiIn(dev);
    ASSERT_EQ(midiInClose(h), MMSYSERR_NOERROR);
    // One message was in the callback and a full queue waited behind it; the other four fifths of
    // the flood were dropped, although each injection reported success.
    EXPECT_EQ(held.data, 1 + static_cast<int>(test::kMidiInQueueLimit));
}

TEST_F(MidiInTest, InputIsExclusiveAndClosedHandlesAreInvalid)
{
    HMIDIIN a = nullptr, b = nullptr;
    ASSERT_EQ(Open(&a, 1), MMSYSERR_NOERROR);
    EXPECT_EQ(Open(&b, 1), MMSYSERR_ALLOCATED);
    // Device numbers start at 0, so the count is the first number that names no device.
    EXPECT_EQ(midiInOpen(&b, midiInGetNumDevs(), 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(midiInClose(a), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInStart(a), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInClose(a), MMSYSERR_INVALHANDLE);
    EXPECT_FALSE(test::InjectMidiIn(dev, 0x90));
}

TEST_F(MidiInTest, SystemExclusiveFillsQueuedBuffers)
{
    HMIDIIN h = nullptr;
    ASSERT_EQ(Open(&h, 0), MMSYSERR_NOERROR);
    char data[16] = {};
    MIDIHDR header;
    header.lpData = data;
    header.dwBufferLength = sizeof data;
    // A buffer has to be prepared before it is added, and cannot be unprepared while it is queued;
    // the calls up to the start check both refusals around the order that works.
    EXPECT_EQ(midiInAddBuffer(h, &header, sizeof header), MIDIERR_UNPREPARED);
    ASSERT_EQ(midiInPrepareHeader(h, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(h, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInUnprepareHeader(h, &header, sizeof header), MIDIERR_STILLPLAYING);
    ASSERT_EQ(midiInStart(h), MMSYSERR_NOERROR);
    test::AdvanceMultimediaClock(30);
    const BYTE sysex[] = {0xF0, 0x43, 0x10, 0x4C, 0xF7};
    ASSERT_TRUE(test::InjectMidiInLong(dev, sysex, sizeof sysex));
    test::FlushMidiIn(dev);
    EXPECT_TRUE(header.dwFlags & MHDR_DONE);
    EXPECT_FALSE(header.dwFlags & MHDR_INQUEUE);
    // Only the 5 bytes of the message are counted, not the 16 the buffer could hold.
    ASSERT_EQ(header.dwBytesRecorded, sizeof sysex);
    EXPECT_EQ(std::memcmp(data, sysex, sizeof sysex), 0);

    // A queued buffer keeps the input from closing until a reset returns it.
    MIDIHDR second;
    char more[8] = {};
    second.lpData = more;
    second.dwBufferLength = sizeof more;
    ASSERT_EQ(midiInPrepareHeader(h, &second, sizeof second), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(h, &second, sizeof second), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(h), MIDIERR_STILLPLAYING);
    // The reset hands the buffer back marked done with 0 bytes recorded, after which unpreparing
    // and closing both succeed.
    ASSERT_EQ(midiInReset(h), MMSYSERR_NOERROR);
    EXPECT_TRUE(second.dwFlags & MHDR_DONE);
    EXPECT_EQ(second.dwBytesRecorded, 0u);
    ASSERT_EQ(midiInUnprepareHeader(h, &second, sizeof second), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInClose(h), MMSYSERR_NOERROR);

    const auto events = log.Take();
    std::vector<DWORD_PTR> longData;
    for (const InEvent& e : events)
    {
        if (e.message == MIM_LONGDATA)
            longData.push_back(e.param1);
    }
    // Each returned buffer is reported by the address of its header, the filled one first and then
    // the one the reset gave back empty.
    const std::vector<DWORD_PTR> expected = {reinterpret_cast<DWORD_PTR>(&header),
                                             reinterpret_cast<DWORD_PTR>(&second)};
    EXPECT_EQ(longData, expected);
}

TEST_F(MidiInTest, CloseFromInsideTheCallbackDoesNotDeadlock)
{
    HMIDIIN h = nullptr;
    ASSERT_EQ(Open(&h, 0), MMSYSERR_NOERROR);
    // Set before the start, so no data message can reach the callback before the handle is there
    // to compare with.
    log.closeFromCallback = h;
    ASSERT_EQ(midiInStart(h), MMSYSERR_NOERROR);
    auto closed = log.closedFromCallback.get_future();
    ASSERT_TRUE(test::InjectMidiIn(dev, 0x00403C90));
    // Waits for the close made inside the callback; if that close waited for its own callback to
    // end, the test would hang here.
    EXPECT_EQ(closed.get(), MMSYSERR_NOERROR);
    // The device is free again.
    HMIDIIN again = nullptr;
    ASSERT_EQ(Open(&again, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(again), MMSYSERR_NOERROR);
}

TEST_F(MidiInTest, WindowNotificationPostsMidiDataToTheWindow)
{
    // Windows and posted messages are shared state too, so they are cleared before and after this
    // test.
    test::ResetWindowing();
    WNDCLASSEX wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "MidiInTestWindow";
    ASSERT_NE(RegisterClassEx(&wc), 0);
    HWND window = CreateWindowEx(0, "MidiInTestWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HMIDIIN h = nullptr;
    ASSERT_EQ(midiInOpen(&h, dev, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(h), MMSYSERR_NOERROR);
    ASSERT_TRUE(test::InjectMidiIn(dev, 0x00503C90));
    test::FlushMidiIn(dev);
    ASSERT_EQ(midiInClose(h), MMSYSERR_NOERROR);

    std::vector<MSG> received;
    MSG msg;
    // Posted messages stay in the window's queue after the input is closed, so all three can be
    // read here. The range leaves out messages that do not concern MIDI input, such as those from
    // creating the window.
    while (PeekMessage(&msg, window, MM_MIM_OPEN, MM_MIM_MOREDATA, PM_REMOVE))
        received.push_back(msg);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].message, MM_MIM_OPEN);
    EXPECT_EQ(received[1].message, MM_MIM_DATA);
    // A window gets the input handle in wParam and the packed MIDI message in lParam.
    EXPECT_EQ(received[1].wParam, reinterpret_cast<WPARAM>(h));
    EXPECT_EQ(received[1].lParam, 0x00503C90);
    EXPECT_EQ(received[2].message, MM_MIM_CLOSE);
    test::ResetWindowing();
}

} // namespace
