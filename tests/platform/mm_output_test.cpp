/*
 * Drives the MIDI output functions against recording devices, which log what reaches them, under a
 * fake clock. The fixture builds a table with two recording outputs and one recording input and
 * looks up their ids; a test opens an id, sends through the handle, then reads the log back by
 * device id and compares. The device table and the clock are shared by the whole process, so they
 * are set before each test and put back after it. Two tests add threads to pin down what a send
 * may do while a device is being opened or closed. The last one needs no device and checks the
 * error texts.
 */
#include "win/mm_test.h"
#include "win/multimedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mm_output_test
{

using namespace win;

namespace
{

// Takes ints so that the tables can hold expressions such as 0xB0 | channel, which a braced list
// of BYTE would reject as narrowing.
std::vector<BYTE> Bytes(std::initializer_list<int> list)
{
    std::vector<BYTE> v;
    for (int b : list)
        v.push_back(static_cast<BYTE>(b));
    return v;
}

// The table must be set up before the ids are looked up, as the ids belong to that table. A failed
// assertion in SetUp keeps the test body from running, but TearDown still runs.
class MidiOutTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test::MidiDeviceSetup setup;
        setup.synthesizer = false;
        setup.recordingOutputs = 2;
        setup.recordingInputs = 1;
        test::SetUpMidiDevices(setup);
        // RecordingDeviceSeesExactlyTheMessagesSentWithTheirTimes counts its expected times from
        // this same 5000, so the two must change together.
        test::UseFakeMultimediaClock(5000);
        rec1 = test::RecordingOutputId(1);
        rec2 = test::RecordingOutputId(2);
        // MIDI_MAPPER in place of a real id would make the tests open the mapper instead of a
        // recording device.
        ASSERT_NE(rec1, MIDI_MAPPER);
        ASSERT_NE(rec2, MIDI_MAPPER);
    }
    void TearDown() override
    {
        // A default setup replaces whatever table the test left, including the empty one of
        // NoDevicesAtAllMeansNoDriverForTheMapper.
        test::SetUpMidiDevices(test::MidiDeviceSetup{});
        test::UseRealMultimediaClock();
    }

    // Valid for the table that SetUp built. A test that builds a new table has to look its ids up
    // again.
    UINT rec1 = 0;
    UINT rec2 = 0;
};

TEST_F(MidiOutTest, EnumerationGivesNamesTechnologiesAndStableIds)
{
    const UINT count = midiOutGetNumDevs();
    // At least two, not exactly two: the fixture leaves the ALSA setting at its default, so other
    // outputs may be listed beside the recording ones.
    ASSERT_GE(count, 2u);
    MIDIOUTCAPS a, b;
    ASSERT_EQ(midiOutGetDevCaps(rec1, &a, sizeof a), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutGetDevCaps(rec2, &b, sizeof b), MMSYSERR_NOERROR);
    EXPECT_STREQ(a.szPname, "Recording MIDI Out 1");
    EXPECT_STREQ(b.szPname, "Recording MIDI Out 2");
    EXPECT_EQ(a.wTechnology, MOD_MIDIPORT);
    EXPECT_EQ(a.wChannelMask, 0xFFFF);
    // The maker's id is shared and the product id tells the two devices apart; the pair has to
    // survive a new enumeration, which is checked below with the first recording output.
    EXPECT_EQ(a.wMid, b.wMid) << "same maker";
    EXPECT_NE(a.wPid, b.wPid) << "different device names";

    // A new enumeration gives the same identities.
    test::MidiDeviceSetup again;
    // The number of inputs keeps its default here, and the input check at the end of this test
    // depends on that default giving at least one.
    again.synthesizer = false;
    again.recordingOutputs = 2;
    test::SetUpMidiDevices(again);
    MIDIOUTCAPS a2;
    ASSERT_EQ(midiOutGetDevCaps(test::RecordingOutputId(1), &a2, sizeof a2), MMSYSERR_NOERROR);
    EXPECT_EQ(a2.wMid, a.wMid);
    EXPECT_EQ(a2.wPid, a.wPid);

    // An id past the end and a null result pointer are told apart by their codes; the second call
    // uses the valid id 0 so that only the pointer can be at fault.
    EXPECT_EQ(midiOutGetDevCaps(count + 5, &a, sizeof a), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiOutGetDevCaps(0, nullptr, sizeof a), MMSYSERR_INVALPARAM);

    MIDIINCAPS in;
    ASSERT_EQ(midiInGetDevCaps(test::RecordingInputId(1), &in, sizeof in), MMSYSERR_NOERROR);
    EXPECT_STREQ(in.szPname, "Recording MIDI In 1");
}

TEST_F(MidiOutTest, AlsaSequencerStateIsReported)
{
    const std::string status = MultimediaStatusText();
    // The sequencer node must be both readable and writable to count as present. The looser text
    // of the else branch also matches an "absent" report, so there only the presence of the status
    // line is checked.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        EXPECT_NE(status.find("ALSA sequencer: absent"), std::string::npos) << status;
    else
        EXPECT_NE(status.find("ALSA sequencer: "), std::string::npos) << status;
}

TEST_F(MidiOutTest, SecondOpenOfADeviceFailsAsAllocated)
{
    HMIDIOUT first = nullptr, second = nullptr;
    ASSERT_EQ(midiOutOpen(&first, rec1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // One output takes one handle at a time, and a refused open leaves the caller's handle null.
    EXPECT_EQ(midiOutOpen(&second, rec1, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(midiOutClose(first), MMSYSERR_NOERROR);
    // Opening again shows that the close gave the device back.
    ASSERT_EQ(midiOutOpen(&second, rec1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(second), MMSYSERR_NOERROR);
    // Ids run from 0 to the count minus 1, so the count itself is the first bad one.
    EXPECT_EQ(midiOutOpen(&second, midiOutGetNumDevs(), 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    // The device is free at this point, so the refusal comes from the flag that promises a
    // callback and not from a device in use.
    EXPECT_EQ(midiOutOpen(&second, rec1, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALFLAG)
        << "no callback given";
}

TEST_F(MidiOutTest, MapperHoldsThePreferredDevice)
{
    MIDIOUTCAPS caps;
    ASSERT_EQ(midiOutGetDevCaps(MIDI_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.wTechnology, MOD_MAPPER);

    HMIDIOUT mapper = nullptr, twin = nullptr;
    ASSERT_EQ(midiOutOpen(&mapper, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Device 0 is the one the mapper takes: while the mapper is open, device 0 counts as
    // allocated.
    EXPECT_EQ(midiOutOpen(&twin, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    UINT id = 0;
    ASSERT_EQ(midiOutGetID(mapper, &id), MMSYSERR_NOERROR);
    // The handle reports the id it was opened with, not the 0 that the mapper resolved to.
    EXPECT_EQ(id, MIDI_MAPPER);
    EXPECT_EQ(midiOutClose(mapper), MMSYSERR_NOERROR);

    ASSERT_EQ(midiOutOpen(&twin, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The same conflict the other way round. The mapper does not move on to a free output,
    // although the table holds at least two.
    EXPECT_EQ(midiOutOpen(&mapper, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(midiOutClose(twin), MMSYSERR_NOERROR);
}

TEST_F(MidiOutTest, NoDevicesAtAllMeansNoDriverForTheMapper)
{
    test::MidiDeviceSetup none;
    none.synthesizer = false;
    // ALSA is switched off as well, because ports of the machine would otherwise count as devices.
    none.alsa = false;
    none.recordingOutputs = 0;
    none.recordingInputs = 0;
    test::SetUpMidiDevices(none);
    EXPECT_EQ(midiOutGetNumDevs(), 0u);
    EXPECT_EQ(midiInGetNumDevs(), 0u);
    MIDIOUTCAPS caps;
    // With an empty table the mapper answers that there is no driver, not that the id is bad.
    EXPECT_EQ(midiOutGetDevCaps(MIDI_MAPPER, &caps, sizeof caps), MMSYSERR_NODRIVER);
    HMIDIOUT h = nullptr;
    EXPECT_EQ(midiOutOpen(&h, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
}

TEST_F(MidiOutTest, RecordingDeviceSeesExactlyTheMessagesSentWithTheirTimes)
{
    HMIDIOUT h = nullptr;
    ASSERT_EQ(midiOutOpen(&h, rec1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // One send: how far the clock moves first, the packed message with its status in the lowest
    // byte, and the bytes the device should get.
    struct Send
    {
        DWORD advance;
        DWORD message;
        std::vector<BYTE> bytes;
    };
    // The status decides how many bytes go out. 0x00403C90 gives 90 3C 40, while 0x00000CC2 is a
    // program change and gives only C2 0C. In 0x00007F07 the lowest byte is below 0x80, so it is
    // data under the running status C2; that status takes one data byte, so 07 is sent and 7F is
    // dropped.
    const std::vector<Send> sends = {
        {0, 0x00403C90, Bytes({0x90, 0x3C, 0x40})},   // note-on
        {10, 0x00004190, Bytes({0x90, 0x41, 0x00})},  // note-on, velocity 0
        {0, 0x00000CC2, Bytes({0xC2, 0x0C})},         // program change: two bytes
        {5, 0x00007F07, Bytes({0xC2, 0x07})},         // running status of the program change
        {1, 0x000000F8, Bytes({0xF8})},               // clock
        {0, 0x00001FD3, Bytes({0xD3, 0x1F})},         // channel pressure
        {250, 0x004000E5, Bytes({0xE5, 0x00, 0x40})}, // pitch bend centre
    };
    DWORD now = 5000;
    std::vector<DWORD> times;
    for (const Send& s : sends)
    {
        test::AdvanceMultimediaClock(s.advance);
        // The expected times add up to 5000, 5010, 5010, 5015, 5016, 5016 and 5266.
        now += s.advance;
        times.push_back(now);
        ASSERT_EQ(midiOutShortMsg(h, s.message), MMSYSERR_NOERROR);
    }
    const auto log = test::RecordedMidiOut(rec1);
    ASSERT_EQ(log.size(), sends.size());
    for (std::size_t i = 0; i < log.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FALSE(log[i].isLong);
        // The log keeps both forms: the packed value exactly as passed, with the unused 7F of the
        // fourth send, and the bytes that went out.
        EXPECT_EQ(log[i].message, sends[i].message);
        EXPECT_EQ(log[i].bytes, sends[i].bytes);
        EXPECT_EQ(log[i].time, times[i]);
    }
    EXPECT_TRUE(test::RecordedMidiOut(rec2).empty()) << "nothing leaks to another device";
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
    // A closed handle is refused like a null one, and neither send adds to the log, which can
    // still be read by device id after the close.
    EXPECT_EQ(midiOutShortMsg(h, 0x90), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutShortMsg(nullptr, 0x90), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(test::RecordedMidiOut(rec1).size(), sends.size());
}

TEST_F(MidiOutTest, BadMessagesAndDeviceErrorsReachTheCaller)
{
    HMIDIOUT h = nullptr;
    ASSERT_EQ(midiOutOpen(&h, rec1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The lowest byte, 0x40, is data, and a freshly opened output has no earlier status to apply
    // to it.
    EXPECT_EQ(midiOutShortMsg(h, 0x00004040), MMSYSERR_INVALPARAM)
        << "data without a running status";
    MIDIHDR empty;
    char byte = 0;
    empty.lpData = &byte;
    // Preparing accepts a header without any bytes; the refusal comes at the send.
    ASSERT_EQ(midiOutPrepareHeader(h, &empty, sizeof empty), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutLongMsg(h, &empty, sizeof empty), MMSYSERR_INVALPARAM) << "empty buffer";
    EXPECT_TRUE(test::RecordedMidiOut(rec1).empty());

    // The next two sends fail with the given code, which the caller gets unchanged, and the third
    // works. Failed sends are not logged, hence one entry.
    test::FailRecordingOutput(rec1, MIDIERR_NOTREADY, 2);
    EXPECT_EQ(midiOutShortMsg(h, 0x00403C90), MIDIERR_NOTREADY);
    EXPECT_EQ(midiOutShortMsg(h, 0x00403C90), MIDIERR_NOTREADY);
    EXPECT_EQ(midiOutShortMsg(h, 0x00403C90), MMSYSERR_NOERROR);
    EXPECT_EQ(test::RecordedMidiOut(rec1).size(), 1u);
    midiOutClose(h);
}

// What an output's callback was told, in order: the two lists run in step, params holding the
// first parameter of each message.
struct OutEvents
{
    std::vector<UINT> messages;
    std::vector<DWORD_PTR> params;
    DWORD_PTR instance = 0;
};

// The instance value carries the address of the OutEvents, which must therefore outlive the
// handle, as the close calls back too. No lock is taken; the test reads the lists after the close
// has returned.
void OutCallback(HMIDIOUT, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR)
{
    auto* e = reinterpret_cast<OutEvents*>(instance);
    e->instance = instance;
    e->messages.push_back(msg);
    e->params.push_back(p1);
}

TEST_F(MidiOutTest, LongMessagesNeedAPreparedHeaderAndReportDone)
{
    OutEvents events;
    HMIDIOUT h = nullptr;
    ASSERT_EQ(midiOutOpen(&h, rec1, reinterpret_cast<DWORD_PTR>(&OutCallback),
                          reinterpret_cast<DWORD_PTR>(&events), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // Written as character escapes because a plain 0xF0 does not fit a signed char in a braced
    // list.
    char sysex[] = {'\xF0', '\x7E', '\x7F', '\x09', '\x01', '\xF7'};
    MIDIHDR header;
    header.lpData = sysex;
    header.dwBufferLength = sizeof sysex;
    EXPECT_EQ(midiOutLongMsg(h, &header, sizeof header), MIDIERR_UNPREPARED);
    ASSERT_EQ(midiOutPrepareHeader(h, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_TRUE(header.dwFlags & MHDR_PREPARED);
    ASSERT_EQ(midiOutLongMsg(h, &header, sizeof header), MMSYSERR_NOERROR);
    // On the recording device a long message is finished when the call returns: done is set and
    // the header is no longer queued, so it can be unprepared at once.
    EXPECT_TRUE(header.dwFlags & MHDR_DONE);
    EXPECT_FALSE(header.dwFlags & MHDR_INQUEUE);
    EXPECT_EQ(midiOutUnprepareHeader(h, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_FALSE(header.dwFlags & MHDR_PREPARED);
    ASSERT_EQ(midiOutClose(h), MMSYSERR_NOERROR);

    const auto log = test::RecordedMidiOut(rec1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].isLong);
    EXPECT_EQ(log[0].bytes, Bytes({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));

    const std::vector<UINT> expected = {MOM_OPEN, MOM_DONE, MOM_CLOSE};
    EXPECT_EQ(events.messages, expected);
    // The second event is MOM_DONE, whose parameter is the header's address; with several buffers
    // in use it tells which one is finished.
    EXPECT_EQ(events.params[1], reinterpret_cast<DWORD_PTR>(&header));
}

TEST_F(MidiOutTest, ResetSwitchesOffSoundingNotesThenEveryChannel)
{
    HMIDIOUT h = nullptr;
    ASSERT_EQ(midiOutOpen(&h, rec1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    midiOutShortMsg(h, 0x00643C90); // C4 on, channel 1
    midiOutShortMsg(h, 0x00644095); // E4 on, channel 6
    midiOutShortMsg(h, 0x00644390); // G4 on, then off again
    midiOutShortMsg(h, 0x00004380);
    midiOutShortMsg(h, 0x00644590); // A4 on, then off by velocity 0
    midiOutShortMsg(h, 0x00004590);
    // Clears the six sends above so that the log holds only what the reset itself sends.
    test::ClearRecordedMidiOut(rec1);
    ASSERT_EQ(midiOutReset(h), MMSYSERR_NOERROR);
    const auto log = test::RecordedMidiOut(rec1);
    // Two notes are still on, 3C on channel 1 and 40 on channel 6, and each of the 16 channels
    // gets two controller messages: 2 + 32. G4 and A4 must not appear, so a note-on with velocity
    // 0 has to be tracked as a note-off.
    ASSERT_EQ(log.size(), 2u + 32u);
    // A set, because the order of the two note-offs does not matter here.
    std::set<std::vector<BYTE>> noteOffs = {log[0].bytes, log[1].bytes};
    const std::set<std::vector<BYTE>> expectedOffs = {Bytes({0x80, 0x3C, 0}),
                                                      Bytes({0x85, 0x40, 0})};
    EXPECT_EQ(noteOffs, expectedOffs);
    for (int channel = 0; channel < 16; ++channel)
    {
        SCOPED_TRACE(channel);
        // Controller 64 at 0 lifts the sustain pedal before controller 123 ends all notes; a pedal
        // still down could hold them. For channel index 5 these are entries 12 and 13, B5 40 00
        // and B5 7B 00.
        EXPECT_EQ(log[2 + 2 * channel].bytes, Bytes({0xB0 | channel, 64, 0}));
        EXPECT_EQ(log[3 + 2 * channel].bytes, Bytes({0xB0 | channel, 123, 0}));
    }
    // Nothing sounds any more: a second reset sends no note-offs.
    test::ClearRecordedMidiOut(rec1);
    ASSERT_EQ(midiOutReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(test::RecordedMidiOut(rec1).size(), 32u);
    midiOutClose(h);
}

TEST_F(MidiOutTest, VolumeIsKept)
{
    HMIDIOUT h = nullptr;
    ASSERT_EQ(midiOutOpen(&h, rec1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    DWORD volume = 0;
    ASSERT_EQ(midiOutGetVolume(h, &volume), MMSYSERR_NOERROR);
    // Full volume on both sides after opening. The low word is the left side and the high word the
    // right, so the unequal halves set below would show a swap.
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    ASSERT_EQ(midiOutSetVolume(h, 0x80004000), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutGetVolume(h, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x80004000u);
    midiOutClose(h);
    EXPECT_EQ(midiOutGetVolume(h, &volume), MMSYSERR_INVALHANDLE);
}

// Sends from another thread race with the close: every send either reaches
// the device or is refused, none is half done.
TEST_F(MidiOutTest, SendsRacingACloseEitherArriveOrAreRefused)
{
    HMIDIOUT h = nullptr;
    ASSERT_EQ(midiOutOpen(&h, rec1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Both counters are written by the sender thread alone and read after the join, so they need
    // no lock.
    std::size_t accepted = 0;
    std::size_t refused = 0;
    std::thread sender(
        [&]
        {
            for (DWORD i = 0; i < 20000; ++i)
            {
                // A volume controller message whose value cycles through 0 to 127: i = 200 gives
                // 72, so the message is 0x004807B0.
                const MMRESULT r = midiOutShortMsg(h, 0x000000B0 | ((i & 0x7F) << 16) | (7u << 8));
                if (r == MMSYSERR_NOERROR)
                    ++accepted;
                else if (r == MMSYSERR_INVALHANDLE)
                    ++refused;
            }
        });
    // Closing before the sender has started would test nothing, so the close waits until one
    // message has arrived.
    while (test::RecordedMidiOut(rec1).empty())
        std::this_thread::yield();
    EXPECT_EQ(midiOutClose(h), MMSYSERR_NOERROR);
    sender.join();
    // Any result other than success or an invalid handle is left out of both counters and makes
    // this sum fall short.
    EXPECT_EQ(accepted + refused, 20000u);
    EXPECT_EQ(test::RecordedMidiOut(rec1).size(), accepted);
}

// A slow driver opening or closing holds the device table; sends to an open
// output go on meanwhile (the timer thread sends through them), and a send
// to the output being closed is refused at once. The sends run on a thread
// of their own so that a send that waits fails the test instead of hanging it.
TEST_F(MidiOutTest, SendsGoOnWhileASlowDriverOpensOrCloses)
{
    HMIDIOUT playing = nullptr;
    ASSERT_EQ(midiOutOpen(&playing, rec1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    HMIDIOUT other = nullptr;
    struct Case
    {
        const char* name;
        bool closePlaying; // the slow close is that of the output sent to
        MMRESULT sent;
    };
    // The order matters: the first case opens the other output, the second closes it, and the
    // third closes the output that the earlier cases send through.
    const Case cases[] = {
        {"another output opening", false, MMSYSERR_NOERROR},
        {"another output closing", false, MMSYSERR_NOERROR},
        {"the output itself closing", true, MMSYSERR_INVALHANDLE},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::ClearRecordedMidiOut(rec1);
        // The gate goes by the number of the recording output, 1 or 2, not by its device id. It is
        // shut before the driver thread starts so that the thread cannot slip through.
        const UINT slow = c.closePlaying ? 1 : 2;
        test::ShutRecordingOutputGate(slow);
        MMRESULT driverResult = MMSYSERR_ERROR;
        std::thread driver(
            [&]
            {
                if (c.closePlaying)
                    driverResult = midiOutClose(playing);
                else if (other == nullptr)
                    driverResult = midiOutOpen(&other, rec2, 0, 0, CALLBACK_NULL);
                else
                    driverResult = midiOutClose(other);
            });
        // Returns with the driver held at the gate, so the sends below surely overlap the open or
        // close.
        test::WaitAtRecordingOutputGate(slow);
        std::vector<MMRESULT> results;
        auto sends = std::async(std::launch::async,
                                [&]
                                {
                                    for (DWORD key = 60; key < 64; ++key)
                                        results.push_back(midiOutShortMsg(playing, 0x400090 | (key << 8)));
                                });
        const bool finished = sends.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // An expectation and not an assertion: leaving the loop here would destroy a thread that
        // has not been joined, which ends the process. The gate is opened either way, so that both
        // threads can finish.
        EXPECT_TRUE(finished) << "a send waited for the slow driver";
        test::OpenRecordingOutputGate(slow);
        driver.join();
        EXPECT_EQ(driverResult, MMSYSERR_NOERROR);
        sends.wait();
        // The results are written on the sending thread and may be read only after the wait above.
        EXPECT_EQ(results, std::vector<MMRESULT>(4, c.sent));
        EXPECT_EQ(test::RecordedMidiOut(rec1).size(), c.sent == MMSYSERR_NOERROR ? 4u : 0u);
    }
}

TEST(MidiErrorTextTest, EveryCodeHasItsOwnTextAndUnknownCodesAreRefused)
{
    const MMRESULT codes[] = {MMSYSERR_NOERROR,    MMSYSERR_ERROR,       MMSYSERR_BADDEVICEID,
                              MMSYSERR_NOTENABLED, MMSYSERR_ALLOCATED,   MMSYSERR_INVALHANDLE,
                              MMSYSERR_NODRIVER,   MMSYSERR_NOMEM,       MMSYSERR_NOTSUPPORTED,
                              MMSYSERR_BADERRNUM,  MMSYSERR_INVALFLAG,   MMSYSERR_INVALPARAM,
                              MIDIERR_UNPREPARED,  MIDIERR_STILLPLAYING, MIDIERR_NOMAP,
                              MIDIERR_NOTREADY,    MIDIERR_NODEVICE,     MIDIERR_INVALIDSETUP};
    // A set drops duplicates, so its size equals the number of codes only if no two texts are the
    // same.
    std::set<std::string> texts;
    for (MMRESULT code : codes)
    {
        SCOPED_TRACE(code);
        char text[MAXERRORLENGTH];
        ASSERT_EQ(midiOutGetErrorText(code, text, sizeof text), MMSYSERR_NOERROR);
        EXPECT_GT(std::strlen(text), 0u);
        texts.insert(text);
        char inText[MAXERRORLENGTH];
        ASSERT_EQ(midiInGetErrorText(code, inText, sizeof inText), MMSYSERR_NOERROR);
        EXPECT_STREQ(inText, text);
    }
    EXPECT_EQ(texts.size(), std::size(codes));
    char text[MAXERRORLENGTH];
    EXPECT_EQ(midiOutGetErrorText(200, text, sizeof text), MMSYSERR_BADERRNUM);
    char small[8];
    // Too small a buffer is no error: the text is cut to 7 characters and still ends with a null.
    ASSERT_EQ(midiOutGetErrorText(MMSYSERR_ALLOCATED, small, sizeof small), MMSYSERR_NOERROR);
    EXPECT_EQ(std::strlen(small), sizeof small - 1) << "cut to the buffer";
}

} // namespace

} // namespace mm_output_test
