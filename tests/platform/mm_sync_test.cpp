// MIDI clock, start, continue, stop and song position through the layer's
// devices: the recording devices, the sequencer's event codec and, where
// the sequencer exists, a loopback between two of the program's own ports.
#include "mm_device.h"
#include "win/mm_test.h"
#include "win/multimedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace mm_sync_test
{

using win::BYTE;
using win::DWORD;
using win::DWORD_PTR;
using win::HMIDIIN;
using win::HMIDIOUT;
using win::MMRESULT;
using win::UINT;

// What reached an input: short messages packed, long ones as bytes.
struct Arrival
{
    // Decides which of the other two members counts. Short and Long leave the unused one at its
    // default, so that the defaulted comparison, which looks at all three, works.
    bool isLong = false;
    DWORD message = 0;
    std::vector<BYTE> bytes;
    bool operator==(const Arrival&) const = default;
};

Arrival Short(DWORD message)
{
    return {false, message, {}};
}

Arrival Long(std::vector<BYTE> bytes)
{
    return {true, 0, std::move(bytes)};
}

// Text for failure messages. A short message is shown as its packed value in at least six hex
// digits, so song position 0x000510F2 reads 0510F2; a long one as "long" followed by its bytes.
std::string Show(const Arrival& a)
{
    char text[16];
    if (!a.isLong)
    {
        // Sixteen characters are enough for the eight digits of a full 32-bit value and the
        // closing null.
        std::snprintf(text, sizeof text, "%06lX", static_cast<unsigned long>(a.message));
        return text;
    }
    std::string s = "long";
    for (BYTE b : a.bytes)
    {
        std::snprintf(text, sizeof text, " %02X", b);
        s += text;
    }
    return s;
}

std::string Show(const std::vector<Arrival>& list)
{
    std::string s;
    for (const Arrival& a : list)
        s += Show(a) + "; ";
    return s;
}

// The arrivals of an open input's callback, waited for as they come.
class Arrivals
{
  public:
    // Static because the input takes a plain function; the instance value brings back the object,
    // which must therefore outlive the open input. Messages other than the two data kinds, such as
    // open and close, are passed over.
    static void Callback(HMIDIIN, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR)
    {
        auto* self = reinterpret_cast<Arrivals*>(instance);
        if (msg == win::MIM_DATA)
            self->Add(Short(static_cast<DWORD>(p1)));
        else if (msg == win::MIM_LONGDATA)
        {
            // For a long message the parameter is the address of the header. The length is the
            // recorded one and not that of the buffer: six bytes of system exclusive in a 64-byte
            // buffer give six. They are copied here because the buffer belongs to whoever queued
            // it and can be filled again.
            const auto* header = reinterpret_cast<const win::MIDIHDR*>(p1);
            const auto* data = reinterpret_cast<const BYTE*>(header->lpData);
            self->Add(Long(std::vector<BYTE>(data, data + header->dwBytesRecorded)));
        }
    }

    void Add(Arrival a)
    {
        // The lock covers the list against a test that is waiting in WaitFor while a callback adds
        // to it.
        std::lock_guard lock(mutex_);
        list_.push_back(std::move(a));
        changed_.notify_all();
    }

    // The arrivals once there are `count`, or what came within the
    // failsafe (a lost message must fail the test, not hang it).
    std::vector<Arrival> WaitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first sleep and after each wake-up, so arrivals that
        // came earlier are not missed. On a timeout the shorter list is returned and the caller's
        // comparison fails. More than `count` may come back too, so surplus messages also show.
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return list_.size() >= count; });
        return list_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Arrival> list_;
};

// A sink of the back ends, for the codec.
class CollectingSink final : public win::mm::MidiInSink
{
  public:
    void Arrive(DWORD message) override { got.push_back(Short(message)); }
    void ArriveLong(const BYTE* data, std::size_t size) override
    {
        // Copied, as the pointer is only lent for the call. There is no lock here: the codec test
        // reads the list after the codec call has returned.
        got.push_back(Long(std::vector<BYTE>(data, data + size)));
    }
    std::vector<Arrival> got;
};

// SetUp sets only the clock; each test picks its own devices, and TearDown puts the default
// devices and the real clock back whatever was picked.
class MidiSyncDevices : public ::testing::Test
{
  protected:
    void SetUp() override { win::test::UseFakeMultimediaClock(1000); }
    void TearDown() override
    {
        win::test::SetUpMidiDevices(win::test::MidiDeviceSetup{});
        win::test::UseRealMultimediaClock();
    }

    // Leaves out the synthesizer and ALSA, so the result does not depend on the machine. Call it
    // before looking up the recording ids.
    static void OnlyRecorders()
    {
        win::test::MidiDeviceSetup setup;
        setup.synthesizer = false;
        setup.alsa = false;
        setup.recordingOutputs = 1;
        setup.recordingInputs = 1;
        win::test::SetUpMidiDevices(setup);
    }
};

// Each sync message leaves the recording output as its own bytes; the
// real-time ones leave a running status in force, song position ends it.
TEST_F(MidiSyncDevices, SyncMessagesLeaveTheRecordingOutputAsSent)
{
    OnlyRecorders();
    const UINT out = win::test::RecordingOutputId(1);
    ASSERT_NE(out, win::MIDI_MAPPER);
    HMIDIOUT h = nullptr;
    ASSERT_EQ(win::midiOutOpen(&h, out, 0, 0, win::CALLBACK_NULL), win::MMSYSERR_NOERROR);
    struct Case
    {
        const char* what;
        DWORD message;
        MMRESULT result;
        std::vector<BYTE> bytes; // empty: nothing reaches the device
    };
    // All cases go through one handle in this order, since each depends on the running status left
    // by those before it. 0x00004041 begins with a data byte and takes over 90 from the first
    // case, in spite of the clock between them. Song position 0x000510F2 is sent as F2 10 05, that
    // is 5 * 128 + 16 = 656 = 0x290. After it 0x00004044 has no status to use and is refused.
    const Case cases[] = {
        {"note-on sets the running status", 0x00403C90, win::MMSYSERR_NOERROR, {0x90, 0x3C, 0x40}},
        {"clock", 0x000000F8, win::MMSYSERR_NOERROR, {0xF8}},
        {"running status across the clock", 0x00004041, win::MMSYSERR_NOERROR, {0x90, 0x41, 0x40}},
        {"start", 0x000000FA, win::MMSYSERR_NOERROR, {0xFA}},
        {"continue", 0x000000FB, win::MMSYSERR_NOERROR, {0xFB}},
        {"stop", 0x000000FC, win::MMSYSERR_NOERROR, {0xFC}},
        {"running status across start, continue and stop", 0x00000043, win::MMSYSERR_NOERROR,
         {0x90, 0x43, 0x00}},
        {"song position 0x290 sixteenths", 0x000510F2, win::MMSYSERR_NOERROR, {0xF2, 0x10, 0x05}},
        {"song position ends the running status", 0x00004044, win::MMSYSERR_INVALPARAM, {}},
        {"song position's data bytes stay below 0x80", 0x00FFFFF2, win::MMSYSERR_NOERROR,
         {0xF2, 0x7F, 0x7F}},
        {"a clock's stray data bytes are not sent", 0x00123FF8, win::MMSYSERR_NOERROR, {0xF8}},
    };
    std::vector<std::vector<BYTE>> expected;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(win::midiOutShortMsg(h, c.message), c.result);
        // A refused message adds nothing to the expected list, so if it reached the device after
        // all, the comparison below would fail.
        if (!c.bytes.empty())
            expected.push_back(c.bytes);
    }
    std::vector<std::vector<BYTE>> sent;
    for (const win::test::RecordedMidi& m : win::test::RecordedMidiOut(out))
    {
        EXPECT_FALSE(m.isLong);
        sent.push_back(m.bytes);
    }
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(win::midiOutClose(h), win::MMSYSERR_NOERROR);
}

// Sync messages injected into the recording input reach the callback as
// they came, in order, time-stamped from the input's start.
TEST_F(MidiSyncDevices, SyncMessagesArriveAtTheRecordingInputAsReceived)
{
    OnlyRecorders();
    const UINT in = win::test::RecordingInputId(1);
    ASSERT_NE(in, win::MIDI_MAPPER);
    Arrivals arrivals;
    HMIDIIN h = nullptr;
    ASSERT_EQ(win::midiInOpen(&h, in, reinterpret_cast<DWORD_PTR>(&Arrivals::Callback),
                              reinterpret_cast<DWORD_PTR>(&arrivals), win::CALLBACK_FUNCTION),
              win::MMSYSERR_NOERROR);
    // The input has to be started before anything is injected, as messages count as received only
    // from then on.
    ASSERT_EQ(win::midiInStart(h), win::MMSYSERR_NOERROR);
    // Two clocks stand side by side on purpose of the comparison: were they merged, the list would
    // be one short. Song position arrives as one packed message, not as three bytes.
    const DWORD messages[] = {0xFA, 0xF8, 0xF8, 0x000510F2, 0xFB, 0xF8, 0xFE, 0xFC};
    std::vector<Arrival> expected;
    for (DWORD m : messages)
    {
        ASSERT_TRUE(win::test::InjectMidiIn(in, m));
        expected.push_back(Short(m));
    }
    win::test::FlushMidiIn(in);
    const std::vector<Arrival> got = arrivals.WaitFor(expected.size());
    EXPECT_EQ(got, expected) << Show(got);
    EXPECT_EQ(win::midiInClose(h), win::MMSYSERR_NOERROR);
}

// The sequencer's event codec both ways, as the ports use it: encoded as an
// output port sends, decoded as an input port hands on.
TEST_F(MidiSyncDevices, SyncMessagesCrossTheSequencerCodecUnchanged)
{
    struct Case
    {
        const char* what;
        std::vector<BYTE> sent;
        Arrival arrived;
    };
    // Song position is 14 bits in two 7-bit bytes, low one first: 0x3FFF becomes 7F 7F and arrives
    // packed as 0x7F7FF2. Only the system exclusive message comes out through the long path.
    const Case cases[] = {
        {"clock", {0xF8}, Short(0xF8)},
        {"start", {0xFA}, Short(0xFA)},
        {"continue", {0xFB}, Short(0xFB)},
        {"stop", {0xFC}, Short(0xFC)},
        {"song position 0", {0xF2, 0x00, 0x00}, Short(0x0000F2)},
        {"song position 0x290", {0xF2, 0x10, 0x05}, Short(0x0510F2)},
        {"song position 0x3FFF", {0xF2, 0x7F, 0x7F}, Short(0x7F7FF2)},
        {"active sensing", {0xFE}, Short(0xFE)},
        {"note-on beside them", {0x93, 0x3C, 0x40}, Short(0x403C93)},
        {"system exclusive", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, Long({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new sink for each case, so that a size of 1 means one message in gave exactly one
        // message out.
        CollectingSink sink;
        const MMRESULT r = win::mm::PassThroughAlsaCodec(c.sent.data(), c.sent.size(), &sink);
        // Skipping returns from the whole test, so the check of the undefined status below runs
        // only where the library could be loaded.
        if (r == win::MMSYSERR_NODRIVER)
            GTEST_SKIP() << "the ALSA library (libasound.so.2) cannot be loaded here";
        ASSERT_EQ(r, win::MMSYSERR_NOERROR);
        ASSERT_EQ(sink.got.size(), 1u) << Show(sink.got);
        EXPECT_EQ(sink.got[0], c.arrived) << Show(sink.got[0]);
    }
    CollectingSink sink;
    // MIDI gives 0xF9 no meaning. The codec has to refuse it and hand nothing to the sink.
    const BYTE undefined[] = {0xF9};
    EXPECT_EQ(win::mm::PassThroughAlsaCodec(undefined, 1, &sink), win::MMSYSERR_INVALPARAM);
    EXPECT_TRUE(sink.got.empty());
}

// Two of the program's own ALSA ports joined: what the output sends arrives
// at the input through the sequencer.
TEST_F(MidiSyncDevices, SyncMessagesLoopThroughTheAlsaSequencer)
{
    // SetUp installed the fake clock, but this test goes through the real sequencer, so the real
    // one is put back first.
    win::test::UseRealMultimediaClock();
    win::test::MidiDeviceSetup setup;
    setup.synthesizer = false;
    setup.alsa = false;
    setup.recordingOutputs = 0;
    setup.recordingInputs = 0;
    setup.alsaLoopback = true;
    win::test::SetUpMidiDevices(setup);
    // MIDI_MAPPER stands for "not found", as the loops below never reach it as an index. The ports
    // are looked up by name because their place in the table is not fixed.
    UINT out = win::MIDI_MAPPER;
    UINT in = win::MIDI_MAPPER;
    for (UINT d = 0; d < win::midiOutGetNumDevs(); ++d)
    {
        win::MIDIOUTCAPS caps;
        if (win::midiOutGetDevCaps(d, &caps, sizeof caps) == win::MMSYSERR_NOERROR &&
            std::strcmp(caps.szPname, "Velmora loopback out") == 0)
            out = d;
    }
    for (UINT d = 0; d < win::midiInGetNumDevs(); ++d)
    {
        win::MIDIINCAPS caps;
        if (win::midiInGetDevCaps(d, &caps, sizeof caps) == win::MMSYSERR_NOERROR &&
            std::strcmp(caps.szPname, "Velmora loopback in") == 0)
            in = d;
    }
    if (out == win::MIDI_MAPPER || in == win::MIDI_MAPPER)
        GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq): " << win::MultimediaStatusText();

    // The order of opening matters: the output can be opened only once the input is open, and
    // until then it answers that it is not enabled.
    HMIDIOUT early = nullptr;
    EXPECT_EQ(win::midiOutOpen(&early, out, 0, 0, win::CALLBACK_NULL), win::MMSYSERR_NOTENABLED)
        << "the output has nowhere to go before the input opens";

    Arrivals arrivals;
    HMIDIIN hin = nullptr;
    ASSERT_EQ(win::midiInOpen(&hin, in, reinterpret_cast<DWORD_PTR>(&Arrivals::Callback),
                              reinterpret_cast<DWORD_PTR>(&arrivals), win::CALLBACK_FUNCTION),
              win::MMSYSERR_NOERROR);
    char buffer[64] = {};
    // A long message needs a prepared buffer in the input's queue before it arrives. The header
    // and its 64 bytes must stay in place until the header is unprepared.
    win::MIDIHDR header{};
    header.lpData = buffer;
    header.dwBufferLength = sizeof buffer;
    ASSERT_EQ(win::midiInPrepareHeader(hin, &header, sizeof header), win::MMSYSERR_NOERROR);
    ASSERT_EQ(win::midiInAddBuffer(hin, &header, sizeof header), win::MMSYSERR_NOERROR);
    ASSERT_EQ(win::midiInStart(hin), win::MMSYSERR_NOERROR);
    HMIDIOUT hout = nullptr;
    ASSERT_EQ(win::midiOutOpen(&hout, out, 0, 0, win::CALLBACK_NULL), win::MMSYSERR_NOERROR);

    // The note-on among the sync messages shows that channel and real-time messages keep their
    // order on the way through the sequencer.
    const DWORD messages[] = {0x000510F2, 0xFA, 0xF8, 0x00403C90, 0xF8, 0xFC, 0xFB, 0xF8};
    std::vector<Arrival> expected;
    for (DWORD m : messages)
    {
        SCOPED_TRACE(m);
        ASSERT_EQ(win::midiOutShortMsg(hout, m), win::MMSYSERR_NOERROR);
        expected.push_back(Short(m));
    }
    char sysex[] = {'\xF0', '\x7E', '\x7F', '\x09', '\x01', '\xF7'};
    win::MIDIHDR outHeader{};
    outHeader.lpData = sysex;
    outHeader.dwBufferLength = sizeof sysex;
    ASSERT_EQ(win::midiOutPrepareHeader(hout, &outHeader, sizeof outHeader), win::MMSYSERR_NOERROR);
    ASSERT_EQ(win::midiOutLongMsg(hout, &outHeader, sizeof outHeader), win::MMSYSERR_NOERROR);
    // Sent last and so expected last: the long message must not overtake the short ones.
    expected.push_back(Long({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));

    // Delivery goes on after the sends have returned, so the test waits for everything before it
    // closes either end.
    const std::vector<Arrival> got = arrivals.WaitFor(expected.size());
    EXPECT_EQ(got, expected) << Show(got);
    EXPECT_EQ(win::midiOutUnprepareHeader(hout, &outHeader, sizeof outHeader), win::MMSYSERR_NOERROR);
    EXPECT_EQ(win::midiOutClose(hout), win::MMSYSERR_NOERROR);
    EXPECT_EQ(win::midiInStop(hin), win::MMSYSERR_NOERROR);
    // The reset hands back any buffer still queued; a header that is still in the queue cannot be
    // unprepared, so this comes first, and the close comes last.
    EXPECT_EQ(win::midiInReset(hin), win::MMSYSERR_NOERROR);
    EXPECT_EQ(win::midiInUnprepareHeader(hin, &header, sizeof header), win::MMSYSERR_NOERROR);
    EXPECT_EQ(win::midiInClose(hin), win::MMSYSERR_NOERROR);
}

} // namespace mm_sync_test
