/*
 * Runs the global gPlayer against two recording outputs, one recording input and a fake clock, and
 * gathers what it posts in one mutex-guarded list. SetUp enumerates the devices, installs the sink
 * and opens two ports; a test then queues events, starts the engine, advances the clock and reads
 * back the sent MIDI or the posted messages. gPlayer and the list outlive a single test, so
 * TearDown stops the engine before it clears the shared state.
 */
#include "midi/PlayerFixture.h"

namespace {
std::mutex gPostedMutex;
std::vector<PostedMessage> gPosted;
} // namespace

void PostedMessages::Sink(win::HWND, win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(gPostedMutex);
    gPosted.push_back({message, wParam, lParam});
}

std::vector<PostedMessage> PostedMessages::Take()
{
    std::lock_guard<std::mutex> lock(gPostedMutex);
    std::vector<PostedMessage> all;
    // The swap empties the shared list under the lock, so Take also serves to discard old
    // messages; Of copies and leaves the list as it was.
    all.swap(gPosted);
    return all;
}

std::vector<PostedMessage> PostedMessages::Of(win::UINT message)
{
    std::lock_guard<std::mutex> lock(gPostedMutex);
    std::vector<PostedMessage> found;
    for (const PostedMessage& m : gPosted)
        if (m.message == message)
            found.push_back(m);
    return found;
}

void PlayerFixture::SetUp()
{
    win::test::UseFakeMultimediaClock(kStartMs);
    Enumerate(2, 1);
    ASSERT_EQ(gPlayer.outDeviceCount, 4);
    PostedMessages::Take();
    SetPlayerMessageSink(&PostedMessages::Sink);
    // Port maps hold device indexes, which are one above the output ids used by the recording
    // calls.
    gPlayer.portMap[0] = static_cast<std::uint8_t>(OutDevice(1));
    gPlayer.portMap[1] = static_cast<std::uint8_t>(OutDevice(2));
    ASSERT_EQ(gPlayer.OpenMidiOutPort(OutDevice(1)), win::MMSYSERR_NOERROR);
    ASSERT_EQ(gPlayer.OpenMidiOutPort(OutDevice(2)), win::MMSYSERR_NOERROR);
    gPlayer.ResetQueues(true);
    gPlayer.staffCount = 4;
    // Drops whatever opening and resetting sent, since tests compare the whole record.
    win::test::ClearRecordedMidiOut(OutId(1));
    win::test::ClearRecordedMidiOut(OutId(2));
}

void PlayerFixture::TearDown()
{
    // The timer goes first, so that the ports and queues below are not torn down under a running
    // chain.
    gPlayer.StopTimer(nullptr, 0);
    gPlayer.settings.engineEnabled = 0;
    gPlayer.playing = 0;
    gPlayer.recording = 0;
    gPlayer.settings.slave = 0;
    gPlayer.clockOut = 0;
    gPlayer.syncPorts = 0;
    gPlayer.CloseAllPorts();
    gPlayer.recordList.head = gPlayer.recordList.tail = nullptr;
    gPlayer.ResetQueues(true);
    SetPlayerMessageSink(nullptr);
    win::test::UseRealMultimediaClock();
}

int PlayerFixture::OutDevice(int n)
{
    return static_cast<int>(win::test::RecordingOutputId(static_cast<win::UINT>(n))) + 1;
}

win::UINT PlayerFixture::OutId(int n)
{
    return win::test::RecordingOutputId(static_cast<win::UINT>(n));
}

std::vector<win::test::RecordedMidi> PlayerFixture::Sent(int n)
{
    return win::test::RecordedMidiOut(OutId(n));
}

std::vector<win::DWORD> PlayerFixture::SentMessages(int n)
{
    std::vector<win::DWORD> messages;
    for (const win::test::RecordedMidi& m : Sent(n))
        messages.push_back(m.message);
    return messages;
}

EventNode* PlayerFixture::Queue(std::int32_t time, win::DWORD message, int priority, int staff, int port,
                                std::uint8_t kind)
{
    EventNode* node = AllocEventNode(priority);
    EXPECT_NE(node, nullptr);
    if (!node)
        return nullptr;
    // The fields are filled before InsertQueueEvent, which needs them to place the node.
    node->time = time;
    node->value = message;
    node->kind = kind;
    node->staff = static_cast<std::uint8_t>(staff);
    node->port = static_cast<std::uint8_t>(port);
    InsertQueueEvent(node);
    return node;
}

void PlayerFixture::StartEngine()
{
    gPlayer.ResetEngineClock();
    gPlayer.settings.engineEnabled = 1;
    gPlayer.playing = 1;
    ASSERT_EQ(gPlayer.StartTimer(nullptr, 0), 1);
}

void PlayerFixture::Enumerate(win::UINT outputs, win::UINT inputs)
{
    gPlayer.CloseAllPorts();
    win::test::MidiDeviceSetup setup;
    setup.synthesizer = false;
    setup.alsa = false;
    setup.recordingOutputs = outputs;
    setup.recordingInputs = inputs;
    win::test::SetUpMidiDevices(setup);
    gPlayer.InitDevices();
}
