/*
 * Checks the output side of the player: building the device tables, opening and closing ports,
 * sending to one device or to a mask of ports, silencing notes, and reporting to the window, the
 * message box and the status line. The tests call gPlayer directly and then compare its tables
 * with what the recording outputs received. A message goes from a port through portMap to a device
 * index, and from there to the handle in outDevices. Index 0 is the "[NONE]" entry and the mapper
 * has the last one, so real outputs lie between them. Several tests start with CloseAllPorts
 * because the fixture leaves outputs open.
 */
#include "midi/PlayerFixture.h"

#include "shell/UserInterfaceServices.h"
#include "win/window.h"

#include <cstdlib>
#include <string>

namespace {

using win::DWORD;

using MidiPlayerTest = PlayerFixture;

TEST_F(MidiPlayerTest, EnumerationBuildsTheDeviceTables)
{
    struct Case
    {
        win::UINT outputs;
        win::UINT inputs;
        int count;
        int mapper;
        int twin;
        int inCount;
    };
    // The count is the real outputs plus "[NONE]" and the mapper: 2 outputs give 4 entries with
    // the mapper at 3. With 40 outputs, 30 are kept, which makes 32 entries with the mapper at 31.
    // Inputs have no extra entries and stop at 32. A twin of 0 means that the mapper has no real
    // output behind it.
    const Case cases[] = {
        {0, 0, 2, 1, 0, 0},
        {2, 1, 4, 3, 1, 1},
        {40, 40, 32, 31, 1, 32}, // only the first 30 outputs get records
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.outputs) + " outputs");
        Enumerate(c.outputs, c.inputs);
        EXPECT_EQ(gPlayer.outDeviceCount, c.count);
        EXPECT_EQ(gPlayer.mapperIndex, c.mapper);
        EXPECT_EQ(gPlayer.mapperTwin, c.twin);
        EXPECT_EQ(gPlayer.inDeviceCount, c.inCount);
        EXPECT_STREQ(gPlayer.outDevices[0].caps.szPname, "[NONE]");
        if (c.outputs > 0) {
            EXPECT_STREQ(gPlayer.outDevices[1].caps.szPname, "Recording MIDI Out 1");
            // The last real output sits just before the mapper: with 4 entries that is index 2,
            // with 32 it is index 30.
            EXPECT_STREQ(gPlayer.outDevices[c.count - 2].caps.szPname,
                         ("Recording MIDI Out " + std::to_string(c.count - 2)).c_str());
            EXPECT_STREQ(gPlayer.inDevices[0].caps.szPname, "Recording MIDI In 1");
        } else {
            // Nothing opens and nothing is sent.
            EXPECT_EQ(gPlayer.OpenMidiOutPort(1), win::MMSYSERR_NOERROR);
            EXPECT_FALSE(gPlayer.DeviceOpen(1));
        }
        EXPECT_EQ(gPlayer.syncPorts, 1);
        EXPECT_EQ(gPlayer.thruPorts, 1);
        EXPECT_EQ(gPlayer.settings.splitKey, 60);
        EXPECT_EQ(gPlayer.tempoQuarters, 120u);
    }
}

TEST_F(MidiPlayerTest, TheMapperAndItsTwinShareOneHandleClosedOnce)
{
    const int twin = gPlayer.mapperTwin;
    const int mapper = gPlayer.mapperIndex;
    ASSERT_EQ(twin, OutDevice(1));
    ASSERT_TRUE(gPlayer.DeviceOpen(twin));
    // MMSYSERR_ALLOCATED is no failure between mapper and twin: the second of the two takes over
    // the handle of the first. Both entries then hold one handle, and closing must clear both.
    EXPECT_EQ(gPlayer.OpenMidiOutPort(mapper), win::MMSYSERR_ALLOCATED);
    EXPECT_EQ(gPlayer.outDevices[mapper].handle, gPlayer.outDevices[twin].handle);
    EXPECT_EQ(gPlayer.SendMidiShort(mapper, 0x403C90), win::MMSYSERR_NOERROR);
    EXPECT_EQ(SentMessages(1), (std::vector<DWORD>{0x403C90}));

    gPlayer.CloseAllPorts();
    EXPECT_FALSE(gPlayer.DeviceOpen(mapper));
    EXPECT_FALSE(gPlayer.DeviceOpen(twin));

    // The other way round, and a second open of an open device resets it.
    EXPECT_EQ(gPlayer.OpenMidiOutPort(mapper), win::MMSYSERR_NOERROR);
    EXPECT_EQ(gPlayer.OpenMidiOutPort(twin), win::MMSYSERR_ALLOCATED);
    EXPECT_EQ(gPlayer.outDevices[mapper].handle, gPlayer.outDevices[twin].handle);
    EXPECT_EQ(gPlayer.OpenMidiOutPort(mapper), win::MMSYSERR_NOERROR);
    gPlayer.CloseAllPorts();
    EXPECT_FALSE(gPlayer.DeviceOpen(mapper));
    EXPECT_FALSE(gPlayer.DeviceOpen(twin));
}

TEST_F(MidiPlayerTest, ClosedDevicesRefuseMessages)
{
    gPlayer.CloseAllPorts();
    // Cleared after the close, so that whatever is recorded from here on comes from the sends
    // below.
    win::test::ClearRecordedMidiOut(OutId(1));
    win::test::ClearRecordedMidiOut(OutId(2));
    // 0 is "[NONE]", 31 the last possible entry, and -1 and 40 lie outside the table. The index
    // has to be checked before the entry is read.
    for (int device : {0, OutDevice(1), OutDevice(2), 31, -1, 40}) {
        SCOPED_TRACE(std::to_string(device));
        EXPECT_EQ(gPlayer.SendMidiShort(device, 0x403C90), win::MMSYSERR_INVALHANDLE);
    }
    EXPECT_TRUE(SentMessages(1).empty());
    EXPECT_TRUE(SentMessages(2).empty());
}

TEST_F(MidiPlayerTest, SendToPortsReachesEveryOpenDeviceOfTheMask)
{
    gPlayer.portMap[2] = static_cast<std::uint8_t>(OutDevice(2)); // C shares B's device
    gPlayer.portMap[3] = 0;                                       // D has none
    // Mask 0x0F names ports A to D. Output 2 gets the message twice, once for B and once for C,
    // since sending goes by port and does not merge ports that share a device. D maps to 0 and is
    // skipped.
    gPlayer.SendToPorts(0x0F, 0xF8);
    gPlayer.SendToPorts(0x02, 0xFA);
    EXPECT_EQ(SentMessages(1), (std::vector<DWORD>{0xF8}));
    EXPECT_EQ(SentMessages(2), (std::vector<DWORD>{0xF8, 0xF8, 0xFA}));
}

TEST_F(MidiPlayerTest, SilencingSendsOneNoteOffPerCountedNote)
{
    struct Case
    {
        const char* name;
        int notReadyAnswers; // the next sends to output 1 answer "not ready"
        std::vector<DWORD> offs;
        int left;            // count left for channel 0, key 60
    };
    // A note-off is tried three times. In the last case all three tries for one of the two counted
    // notes fail, so one 0x3C80 goes out and a count of 1 is left. The loop still goes on to key
    // 64 on channel 3, sent as 0x4083.
    const Case cases[] = {
        {"every send works", 0, {0x3C80, 0x3C80, 0x4083}, 0},
        {"two retries succeed", 2, {0x3C80, 0x3C80, 0x4083}, 0},
        {"a note whose third try fails is given up", 3, {0x3C80, 0x4083}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::test::ClearRecordedMidiOut(OutId(1));
        win::test::ClearRecordedMidiOut(OutId(2));
        // The indexes are port, channel and key. A count of 2 means that the key was struck twice
        // and needs two note-offs.
        gPlayer.noteCounts[0][0][60] = 2;
        gPlayer.noteCounts[0][3][64] = 1;
        gPlayer.noteCounts[1][0][60] = 1;
        if (c.notReadyAnswers)
            win::test::FailRecordingOutput(OutId(1), win::MIDIERR_NOTREADY, c.notReadyAnswers);
        gPlayer.SilenceNotes(nullptr, 0);
        std::vector<DWORD> out1 = SentMessages(1);
        ASSERT_GE(out1.size(), c.offs.size());
        // Just the beginning is compared, as more messages may follow the note-offs. The size
        // check above keeps the end iterator inside the vector.
        EXPECT_EQ(std::vector<DWORD>(out1.begin(), out1.begin() + static_cast<long>(c.offs.size())), c.offs);
        std::vector<DWORD> out2 = SentMessages(2);
        ASSERT_FALSE(out2.empty());
        EXPECT_EQ(out2.front(), 0x3C80u);
        EXPECT_EQ(gPlayer.noteCounts[0][0][60], c.left);
        EXPECT_EQ(gPlayer.noteCounts[0][3][64], 0);
        EXPECT_EQ(gPlayer.noteCounts[1][0][60], 0);
        // The last case leaves a count of 1, which must not outlive the test.
        gPlayer.noteCounts[0][0][60] = 0;
    }
}

TEST_F(MidiPlayerTest, AnOutputThatCannotBeOpenedIsReported)
{
    const int device = OutDevice(2);
    gPlayer.CloseAllPorts();
    win::HMIDIOUT other = nullptr; // another program holds the device
    ASSERT_EQ(win::midiOutOpen(&other, OutId(2), 0, 0, win::CALLBACK_NULL), win::MMSYSERR_NOERROR);
    // The same answer as between mapper and twin, but here no entry of the player holds the
    // handle. The device stays closed and the user is told.
    EXPECT_EQ(gPlayer.OpenMidiOutPort(device), win::MMSYSERR_ALLOCATED);
    EXPECT_FALSE(gPlayer.DeviceOpen(device));
    char error[win::MAXERRORLENGTH];
    win::midiOutGetErrorTextA(win::MMSYSERR_ALLOCATED, error, sizeof error);
    EXPECT_EQ(std::string(LastMessageBoxText()),
              std::string("Unable to open MIDI output port \"Recording MIDI Out 2\"\nError: ") + error);
    EXPECT_EQ(gPlayer.SendMidiShort(device, 0x90), win::MMSYSERR_INVALHANDLE);
    win::midiOutClose(other);
}

TEST_F(MidiPlayerTest, PlayerMessagesReachTheWindowQueue)
{
    // Without a sink the messages go to messageWindow, so the test needs a real window with a
    // queue. Both are set before the engine starts.
    SetPlayerMessageSink(nullptr);
    win::WNDCLASS wc;
    wc.lpfnWndProc = win::DefWindowProc;
    wc.lpszClassName = "PlayerMessageTarget";
    ASSERT_NE(win::RegisterClass(&wc), 0);
    const win::HWND window = win::CreateWindowEx(0, "PlayerMessageTarget", "", 0, 0, 0, 10, 10, nullptr,
                                                 nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    gPlayer.messageWindow = window;
    Queue(0, 7, kPriorityMeasure, 1, 0, kEventMeasureStart);
    Queue(10, 0, 9, 1, 0, kEventEnd);
    StartEngine();
    Advance(100);
    std::vector<std::pair<win::UINT, win::WPARAM>> received;
    win::MSG msg;
    while (win::PeekMessage(&msg, window, 0, 0, win::PM_REMOVE))
        received.emplace_back(msg.message, msg.wParam);
    // One measure start yields two messages with its value 7, the finished bar before the new
    // measure. The end follows with 0.
    EXPECT_EQ(received, (std::vector<std::pair<win::UINT, win::WPARAM>>{
                            {WM_PLAYER_BAR_DONE, 7}, {WM_PLAYER_MEASURE, 7}, {WM_PLAYER_END, 0}}));
    // The player lets go of the window before it is destroyed. The class goes last, because
    // UnregisterClass fails while a window of that class exists.
    gPlayer.messageWindow = nullptr;
    win::DestroyWindow(window);
    win::UnregisterClass("PlayerMessageTarget", nullptr);
}

TEST_F(MidiPlayerTest, SessionPortsOpenTheAssignedDevicesAndInputsCloseWithAStop)
{
    gPlayer.CloseAllPorts();
    // Port C now names the mapper while port A names its twin, so the session needs the same
    // output under two indexes and has to share the handle.
    gPlayer.portMap[2] = gPlayer.mapperIndex; // plays through output 1
    gPlayer.OpenSessionPorts();
    EXPECT_TRUE(gPlayer.DeviceOpen(OutDevice(1)));
    EXPECT_TRUE(gPlayer.DeviceOpen(OutDevice(2)));
    EXPECT_EQ(gPlayer.outDevices[gPlayer.mapperIndex].handle, gPlayer.outDevices[OutDevice(1)].handle);

    win::test::ClearRecordedMidiOut(OutId(1));
    win::test::ClearRecordedMidiOut(OutId(2));
    win::HMIDIIN input = nullptr;
    ASSERT_EQ(win::midiInOpen(&input, win::test::RecordingInputId(1), 0, 0, win::CALLBACK_NULL),
              win::MMSYSERR_NOERROR);
    gPlayer.inDevices[0].handle = input;
    gPlayer.syncPorts = 0x02;
    gPlayer.CloseMidiInputs();
    EXPECT_EQ(gPlayer.inDevices[0].handle, nullptr);
    // Closing the inputs also sends a MIDI stop, to the sync ports only: mask 0x02 is port B, so
    // output 1 stays silent.
    EXPECT_EQ(SentMessages(2), (std::vector<DWORD>{0xFC}));
    EXPECT_TRUE(SentMessages(1).empty());
    gPlayer.syncPorts = 0;
}

TEST_F(MidiPlayerTest, ElapsedTimeShowsMinutesSecondsAndTenths)
{
    gPlayer.elapsedMs = 0;
    gPlayer.elapsedClock = win::timeGetTime();
    // 65349 ms are 1 minute, 5 seconds and 349 ms; the tenths are cut, not rounded, to 3.
    Advance(65349);
    gPlayer.UpdateElapsedTime();
    EXPECT_STREQ(LastStatusText(2), "Elapsed time:  1:05.3");
    Advance(1000);
    gPlayer.UpdateElapsedTime();
    EXPECT_STREQ(LastStatusText(2), "Elapsed time:  1:06.3");
    // The total keeps whole milliseconds, so nothing is lost to the cut tenths. Each update adds
    // the time since the one before: 65349 + 1000 = 66349.
    EXPECT_EQ(gPlayer.elapsedMs, 66349u);
}

} // namespace
