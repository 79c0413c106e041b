// Step entry fed by a MIDI input: the input posts to the frame, the frame
// hands channel messages to step entry, and a flood stays bounded.
#include "ActiveViewWindow.h"
#include "midi/StepEntryInput.h"
#include "tests/notes/StepEntryFixture.h"
#include "win/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
using win::DWORD;

constexpr DWORD Msg(int status, int data1, int data2)
{
    return static_cast<DWORD>(status) | static_cast<DWORD>(data1) << 8 |
           static_cast<DWORD>(data2) << 16;
}

// The frame window procedure gets what is posted to the test's frame.
int PumpFrame()
{
    int delivered = 0;
    win::MSG msg;
    while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
    {
        if (msg.message == win::MM_MIM_DATA && msg.hwnd == gFrameWindow)
        {
            FrameWndProc(msg.hwnd, msg.message, msg.wParam, msg.lParam);
            ++delivered;
            continue;
        }
        win::DispatchMessage(&msg);
    }
    return delivered;
}

class StepEntryInputTest : public StepEntryFixture
{
  protected:
    void SetUp() override
    {
        StepEntryFixture::SetUp();
        window = std::make_unique<ActiveViewWindow>(view.get());
        savedFrame = gFrameWindow;
        gFrameWindow = window->Frame();
        PumpFrame();
    }
    void TearDown() override
    {
        gPlayer.CloseMidiInputs();
        PumpFrame();
        gFrameWindow = savedFrame;
        window.reset();
        StepEntryFixture::TearDown();
    }

    // Opens the step-entry input on the input device with this id.
    void OpenInput(win::UINT id)
    {
        gPlayer.stepEntryInput = static_cast<std::uint8_t>(id);
        gPlayer.OpenStepEntryInput();
        ASSERT_NE(static_cast<win::HMIDIIN>(gPlayer.inDevices[id].handle), nullptr);
    }

    std::unique_ptr<ActiveViewWindow> window;
    win::HWND savedFrame = nullptr;
};

TEST_F(StepEntryInputTest, KeysInjectedIntoTheInputMakeOneChordThroughTheFrame)
{
    const win::UINT input = win::test::RecordingInputId(1);
    OpenInput(input);
    const std::vector<DWORD> played{Msg(0x90, 0x3C, 0x40), Msg(0x90, 0x40, 0x40),
                                    Msg(0x90, 0x43, 0x40), Msg(0x80, 0x3C, 0x40),
                                    Msg(0x80, 0x40, 0x40), Msg(0x80, 0x43, 0x40)};
    // A clock and active sensing between them never reach step entry.
    ASSERT_TRUE(win::test::InjectMidiIn(input, 0xF8));
    for (DWORD m : played)
    {
        ASSERT_TRUE(win::test::InjectMidiIn(input, m));
        ASSERT_TRUE(win::test::InjectMidiIn(input, 0xFE));
    }
    win::test::FlushMidiIn(input);
    EXPECT_EQ(PumpFrame(), static_cast<int>(played.size()));

    EXPECT_EQ(Chords(), (std::vector<std::vector<int>>{{67, 64, 60}}));
    EXPECT_EQ(advances, std::vector<int>{1024});
    EXPECT_EQ(Sent(1), EchoedWithReleases(played)) << "echoed in order on the staff's port";
    EXPECT_EQ(StepEntryPostsPending(), 0);
}

TEST_F(StepEntryInputTest, PickingTheNotesToolOpensTheInputOnlyWithStepEntryAllowed)
{
    const win::UINT input = win::test::RecordingInputId(1);
    gPlayer.stepEntryInput = static_cast<std::uint8_t>(input);
    gAllowStepEntry = 0;
    StepEntryToolPicked(view.get());
    EXPECT_EQ(static_cast<win::HMIDIIN>(gPlayer.inDevices[input].handle), nullptr);
    ASSERT_FALSE(Sent(1).empty());
    EXPECT_EQ(Sent(1).back(), Msg(0xB2, 64, 0)) << "the sustain is released";

    gAllowStepEntry = 1;
    StepEntryToolPicked(view.get());
    EXPECT_NE(static_cast<win::HMIDIIN>(gPlayer.inDevices[input].handle), nullptr);
    EXPECT_FALSE(gPlayer.DeviceOpen(static_cast<int>(OutId(2)) + 1))
        << "the ports were closed first";
}

TEST_F(StepEntryInputTest, ARestFromTheKeyboardEndsWithAButtonUpAtThePointer)
{
    Play(Msg(0xB0, 64, 127));
    Play(Msg(0x90, 48, 80));
    Play(Msg(0x90, 59, 80));
    ASSERT_EQ(advances, std::vector<int>{1024});
    win::MSG msg;
    ASSERT_TRUE(
        win::PeekMessage(&msg, view->window, win::WM_LBUTTONUP, win::WM_LBUTTONUP, win::PM_REMOVE));
    EXPECT_FALSE(
        win::PeekMessage(&msg, view->window, win::WM_LBUTTONUP, win::WM_LBUTTONUP, win::PM_REMOVE))
        << "one button-up";
}

TEST_F(StepEntryInputTest, AFloodOfInputNeverQueuesMoreThanTheLimit)
{
    const win::UINT input = win::test::RecordingInputId(1);
    OpenInput(input);
    gMainTool.selected = kPointerButton;
    constexpr int kFlood = 20000;
    for (int i = 0; i < kFlood; ++i)
        ASSERT_TRUE(win::test::InjectMidiIn(input, Msg(0x90, i & 0x7F, 1 + (i & 0x3F))));
    win::test::FlushMidiIn(input);
    EXPECT_EQ(StepEntryPostsPending(), kStepEntryPostLimit);
    EXPECT_EQ(PumpFrame(), kStepEntryPostLimit) << "the rest was dropped, not queued";
    EXPECT_EQ(StepEntryPostsPending(), 0);

    // Once taken, input flows again.
    gMainTool.selected = kNotesButton;
    ASSERT_TRUE(win::test::InjectMidiIn(input, Msg(0x90, 60, 80)));
    win::test::FlushMidiIn(input);
    EXPECT_EQ(PumpFrame(), 1);
    EXPECT_EQ(Chords(), (std::vector<std::vector<int>>{{60}}));
}

TEST_F(StepEntryInputTest, NoViewOrOffScreenRenderingTakesThePostWithoutEntry)
{
    // A message reaching the frame with no active view is only counted off.
    const win::UINT input = win::test::RecordingInputId(1);
    OpenInput(input);
    ASSERT_TRUE(win::test::InjectMidiIn(input, Msg(0x90, 60, 80)));
    win::test::FlushMidiIn(input);
    ASSERT_EQ(StepEntryPostsPending(), 1);
    StepEntryInputMessage(nullptr, 0, Msg(0x90, 60, 80));
    EXPECT_EQ(StepEntryPostsPending(), 0);
    EXPECT_EQ(Cell()->FirstInVoice(0), nullptr);
    PumpFrame();
}

// Through the ALSA sequencer: a note sent to the "Midi Through" port comes
// back on its input side and is entered.
TEST_F(StepEntryInputTest, AlsaSequencerNotesAreEntered)
{
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        GTEST_SKIP() << "no ALSA sequencer: /dev/snd/seq is missing or not usable";
    gPlayer.CloseAllPorts();
    win::test::MidiDeviceSetup setup;
    setup.synthesizer = false;
    setup.recordingOutputs = 0;
    setup.recordingInputs = 0;
    win::test::SetUpMidiDevices(setup);
    gPlayer.InitDevices();
    int out = -1;
    int in = -1;
    for (int d = 1; d + 1 < gPlayer.outDeviceCount; ++d)
        if (std::strstr(gPlayer.outDevices[d].caps.szPname, "Through"))
            out = d;
    for (int d = 0; d < gPlayer.inDeviceCount; ++d)
        if (std::strstr(gPlayer.inDevices[d].caps.szPname, "Through"))
            in = d;
    if (out < 0 || in < 0)
        GTEST_SKIP()
            << "the ALSA sequencer has no \"Midi Through\" port (snd-seq-dummy not loaded)";
    OpenInput(static_cast<win::UINT>(in));
    gPlayer.portMap[0] = static_cast<std::uint8_t>(out);
    ASSERT_EQ(gPlayer.OpenMidiOutPort(out), win::MMSYSERR_NOERROR);
    // The echo of step entry would come back through the port too: the
    // staff plays on a port without a device.
    document->StaffAt(1)->timbres[0][Staff::kTimbrePort] = 7;
    for (DWORD m : {Msg(0x90, 60, 80), Msg(0x90, 67, 80), Msg(0x80, 60, 0), Msg(0x80, 67, 0)})
        ASSERT_EQ(gPlayer.SendMidiShort(out, m), win::MMSYSERR_NOERROR);
    // The sequencer delivers on its own thread: take the four messages as
    // they come, giving up after two seconds.
    int delivered = 0;
    for (int tries = 0; tries < 2000 && delivered < 4; ++tries)
    {
        delivered += PumpFrame();
        if (delivered < 4)
            usleep(1000);
    }
    ASSERT_EQ(delivered, 4);
    EXPECT_EQ(Chords(), (std::vector<std::vector<int>>{{67, 60}}));
    EXPECT_EQ(advances, std::vector<int>{1024});
}
} // namespace
