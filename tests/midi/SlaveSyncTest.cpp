// A playback that follows an external MIDI clock from the input chosen in
// the MIDI Synchronization dialog.
#include "midi/SequencerFixture.h"
#include "resources/resource.h"
#include "shell/MidiPortDialogs.h"
#include "tests/shell/DialogScript.h"
#include "win/controls.h"

#include <string>
#include <vector>

namespace {

constexpr win::DWORD kMidiStart = 0xFA;
constexpr win::DWORD kMidiClock = 0xF8;
constexpr win::DWORD kMidiStop = 0xFC;
constexpr win::DWORD kMidiContinue = 0xFB;
constexpr win::DWORD kSongPosition = 0x0010F2;

class SlaveSyncTest : public SequencerFixture
{
protected:
    void SetUp() override
    {
        SequencerFixture::SetUp();
        // Two inputs, so that the choice matters.
        Enumerate(1, 2);
        gPlayer.portMap[0] = static_cast<std::uint8_t>(OutDevice(1));
        ASSERT_EQ(gPlayer.OpenMidiOutPort(OutDevice(1)), win::MMSYSERR_NOERROR);
        gPlayer.ResetQueues(true);
        in1_ = win::test::RecordingInputId(1);
        in2_ = win::test::RecordingInputId(2);
        ASSERT_NE(in2_, win::MIDI_MAPPER);
        ASSERT_EQ(gPlayer.inDeviceCount, 2);
    }
    void TearDown() override
    {
        gPlayer.settings.playSyncMode = kSyncNone;
        gPlayer.settings.syncInputDevice = 0;
        dialog_script::gSteps.clear();
        SequencerFixture::TearDown();
    }

    // Half notes on the upper line: two a measure, the second at tick 2048,
    // which the 48th clock after the start reaches.
    void Build(int measures)
    {
        ASSERT_NE(Make(1, measures), nullptr);
        for (int m = 1; m <= measures; ++m) {
            Note(1, m, 0, 0, 11, 2);
            Note(1, m, 0, 2048, 11, 4);
        }
        gPlayer.sessionRange[0] = 0;
        gPlayer.savedRange[0] = 0;
        gPlayer.transportStartMeasure = 0;
    }

    // Slave playback from the second input, chosen as a user does.
    void ChooseSlaveOnSecondInput()
    {
        using namespace dialog_script;
        const auto click = [](int id) {
            return Step([id](win::HWND dialog) {
                win::SetFocus(win::GetDlgItem(dialog, id));
                win::test::KeyPress(win::VK_SPACE);
            });
        };
        int listed = -1;
        RunWhenTheDialogOpens({[&](win::HWND dialog) {
                                   listed = static_cast<int>(
                                       win::SendDlgItemMessage(dialog, IDC_MIDI_SYNC_COMBO1207, win::CB_GETCOUNT, 0, 0));
                                   win::SendDlgItemMessage(dialog, IDC_MIDI_SYNC_COMBO1207, win::CB_SETCURSEL,
                                                           static_cast<win::WPARAM>(in2_), 0);
                               },
                               click(IDC_MIDI_SYNC_SLAVE), click(win::IDOK)});
        ASSERT_EQ(RunMidiSyncDialog(view_), win::IDOK);
        EXPECT_EQ(listed, 2);
        ASSERT_EQ(gPlayer.settings.playSyncMode, kSyncSlave);
        ASSERT_EQ(gPlayer.settings.syncInputDevice, in2_);
    }

    // Hands messages to an input and lets the session act on them.
    void Feed(win::UINT input, std::initializer_list<win::DWORD> messages)
    {
        for (win::DWORD m : messages) {
            Advance(20);
            ASSERT_TRUE(win::test::InjectMidiIn(input, m)) << "input " << input << " is not open";
        }
        win::test::FlushMidiIn(input);
        Dispatch();
    }
    void Clocks(int count)
    {
        for (int i = 0; i < count; ++i)
            Feed(in2_, {kMidiClock});
    }

    // Keys of the note-ons recording output 1 received.
    std::vector<int> Played()
    {
        std::vector<int> keys;
        for (win::DWORD m : SentMessages(1))
            if ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) != 0)
                keys.push_back(static_cast<int>((m >> 8) & 0x7F));
        return keys;
    }

    win::UINT in1_ = 0;
    win::UINT in2_ = 0;
};

// Start, clock and stop at the chosen input move the playback; the other
// input is not opened, and song position and continue are not followed.
TEST_F(SlaveSyncTest, TheChosenInputsStartClockAndStopMoveThePlayback)
{
    Build(3);
    ChooseSlaveOnSecondInput();
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    RunSession(500);
    ASSERT_EQ(gPlayer.playing, 1);
    EXPECT_EQ(gPlayer.settings.slave, 1);
    EXPECT_NE(gPlayer.inDevices[in2_].handle, nullptr);
    EXPECT_EQ(gPlayer.inDevices[in1_].handle, nullptr);
    EXPECT_FALSE(win::test::InjectMidiIn(in1_, kMidiStart)) << "only the chosen input listens";
    EXPECT_TRUE(Played().empty()) << "nothing plays before the master starts";

    // Clocks before the start are not followed.
    Clocks(3);
    EXPECT_TRUE(Played().empty());

    Feed(in2_, {kMidiStart, kMidiClock});
    const int first = Played().empty() ? -1 : Played().front();
    EXPECT_EQ(Played().size(), 1u) << "the first clock plays the downbeat";

    // 47 more clocks end just short of the second half note.
    Clocks(47);
    EXPECT_EQ(Played().size(), 1u);
    Feed(in2_, {kSongPosition, kMidiContinue});
    EXPECT_EQ(Played().size(), 1u) << "song position and continue move nothing";
    Clocks(1);
    ASSERT_EQ(Played().size(), 2u);
    EXPECT_NE(Played()[1], first);

    // Into measure 2: its downbeat comes with clock 96.
    Clocks(48);
    EXPECT_EQ(Played().size(), 3u);
    EXPECT_EQ(gPlayer.readoutMeasure, 2);

    // The master stops: the session ends with measure 2 half played, and
    // its input is closed.
    Feed(in2_, {kMidiStop});
    RunSession(100);
    EXPECT_EQ(gPlayer.playing, 0);
    EXPECT_EQ(gPlayer.running, 0);
    EXPECT_EQ(gPlayer.inDevices[in2_].handle, nullptr);
    EXPECT_FALSE(win::test::InjectMidiIn(in2_, kMidiClock));
    EXPECT_EQ(Played().size(), 3u);
}

// A change of the settings while the slave session runs takes effect at
// the next session: the stop closes the input the session opened.
TEST_F(SlaveSyncTest, TheStopClosesTheInputTheSessionOpenedWhateverTheSettingsSayNow)
{
    Build(2);
    ChooseSlaveOnSecondInput();
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    RunSession(100);
    ASSERT_NE(gPlayer.inDevices[in2_].handle, nullptr);
    gPlayer.settings.syncInputDevice = static_cast<std::uint8_t>(in1_);
    gPlayer.settings.playSyncMode = kSyncNone;
    gPlayer.StopPlayback(view_);
    RunSession(100);
    EXPECT_EQ(gPlayer.playing, 0);
    EXPECT_EQ(gPlayer.inDevices[in2_].handle, nullptr);
    EXPECT_FALSE(win::test::InjectMidiIn(in2_, kMidiStart));
    EXPECT_EQ(gPlayer.inDevices[in1_].handle, nullptr);
}

} // namespace
