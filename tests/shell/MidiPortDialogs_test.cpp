/*
 * Runs the MIDI thru, synchronization and port assignment dialogs against a real score view and
 * checks what each one shows and what it writes to the global player. A test sets fields of
 * gPlayer, queues steps with RunWhenTheDialogOpens and then calls the dialog function, which
 * returns only once a step has closed the dialog. The queue must therefore be filled before the
 * call, and its last step has to end the dialog. Results the steps collect are checked after the
 * call returns. The fixture saves the shared player's device counts, port masks, sync input and
 * port map, and puts them back after each test.
 */
#include "shell/MidiPortDialogs.h"

#include "midi/MidiPlayer.h"
#include "midi/Session.h"
#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ProgramSettings.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/controls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace midi_port_dialogs_test
{

namespace
{
using namespace dialog_script;

// Builds a step that works a control by keyboard: focus first, because the Space key goes to the
// focused window. The id is captured by value, since the step runs after this function has
// returned. On a check box each use toggles, so two clicks on one port cancel out.
Step PortDialogClick(int id)
{
    return [id](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, id));
        win::test::KeyPress(win::VK_SPACE);
    };
}

bool BoxChecked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

// Reads a combo box by index, so the result keeps the order shown on screen. A count of zero or
// below gives an empty vector.
std::vector<std::string> ListEntries(win::HWND dialog, int id)
{
    std::vector<std::string> out;
    const int count = static_cast<int>(win::SendDlgItemMessage(dialog, id, win::CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
    {
        // CB_GETLBTEXT is not told the buffer's size, so an entry has to fit in 255 characters and
        // the terminator.
        char text[256] = {};
        win::SendDlgItemMessage(dialog, id, win::CB_GETLBTEXT, static_cast<win::WPARAM>(i),
                                reinterpret_cast<win::LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

class MidiPortDialogs : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        // The flag is raised only while the settings are prepared and the score is made. It drops
        // again before the assertion, so a failed creation cannot leave it set for later tests.
        gEditingDefaults = 1;
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = 1;
        view_ = NewScore(nullptr);
        gEditingDefaults = 0;
        ASSERT_NE(view_, nullptr);
        // Read before any test body changes the player, so TearDown returns to the state that
        // followed the view's creation.
        outCount_ = gPlayer.outDeviceCount;
        inCount_ = gPlayer.inDeviceCount;
        thru_ = gPlayer.thruPorts;
        sync_ = gPlayer.syncPorts;
        syncInput_ = gPlayer.settings.syncInputDevice;
        for (int p = 0; p < 8; ++p)
            ports_[p] = gPlayer.portMap[p];
    }
    void TearDown() override
    {
        CloseViewWindow(view_);
        // Drops steps that never ran, for instance when a dialog did not open; otherwise they
        // would act on the next test's dialog.
        gSteps.clear();
        gPlayer.outDeviceCount = outCount_;
        gPlayer.inDeviceCount = inCount_;
        gPlayer.thruPorts = thru_;
        gPlayer.syncPorts = sync_;
        gPlayer.settings.syncInputDevice = syncInput_;
        for (int p = 0; p < 8; ++p)
            gPlayer.portMap[p] = ports_[p];
        win::test::ResetWindowing();
        SettingsTest::TearDown();
    }

    ScoreView* view_ = nullptr;
    std::uint8_t outCount_ = 0, inCount_ = 0, thru_ = 0, sync_ = 0, syncInput_ = 0;
    std::uint8_t ports_[8] = {};
};

// The copy's boxes show the mask; clicks change only the copy until OK.
TEST_F(MidiPortDialogs, ThruShowsAndStoresThePorts)
{
    // Bit p stands for port A + p: 0x05 has bits 0 and 2 set, so boxes A and C show checked. The
    // loop over the boxes relies on the eight control ids being consecutive.
    gPlayer.thruPorts = 0x05;
    std::vector<bool> shown;
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               for (int p = 0; p < 8; ++p)
                                   shown.push_back(BoxChecked(dialog, IDC_MIDI_THRU_SEND_TO_PORT_A + p));
                           },
                           PortDialogClick(IDC_MIDI_THRU_SEND_TO_PORT_B), Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunMidiThruDialog(view_), win::IDCANCEL);
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false, false, false, false, false}));
    EXPECT_EQ(gPlayer.thruPorts, 0x05);

    // From 0x05, toggling B gives 0x07 and toggling A then gives 0x06.
    RunWhenTheDialogOpens({PortDialogClick(IDC_MIDI_THRU_SEND_TO_PORT_B), PortDialogClick(IDC_MIDI_THRU_SEND_TO_PORT_A),
                           PortDialogClick(win::IDOK)});
    EXPECT_EQ(RunMidiThruDialog(view_), win::IDOK);
    EXPECT_EQ(gPlayer.thruPorts, 0x06);
}

// Without input devices the list is empty and OK stores input 0; Cancel
// after unchecking a port leaves the ports as they were.
TEST_F(MidiPortDialogs, SyncClampsTheInputAndKeepsPortsOnCancel)
{
    gPlayer.inDeviceCount = 0;
    gPlayer.settings.syncInputDevice = 5;
    gPlayer.syncPorts = 0x01;
    RunWhenTheDialogOpens({PortDialogClick(IDC_MIDI_SYNC_SEND_TO_PORT_A), Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunMidiSyncDialog(view_), win::IDCANCEL);
    EXPECT_EQ(gPlayer.syncPorts, 0x01);
    EXPECT_EQ(gPlayer.settings.syncInputDevice, 5);

    // Starts at a value the empty list cannot give, so a step that never ran fails the check
    // below.
    std::size_t entries = 99;
    // The cancelled run left the mask at 0x01; checking port C adds 0x04, which makes 0x05.
    RunWhenTheDialogOpens({[&](win::HWND dialog) { entries = ListEntries(dialog, IDC_MIDI_SYNC_COMBO1207).size(); },
                           PortDialogClick(IDC_MIDI_SYNC_MASTER), PortDialogClick(IDC_MIDI_SYNC_SLAVE_1225),
                           PortDialogClick(IDC_MIDI_SYNC_SEND_TO_PORT_C), PortDialogClick(win::IDOK)});
    EXPECT_EQ(RunMidiSyncDialog(view_), win::IDOK);
    EXPECT_EQ(entries, 0u);
    EXPECT_EQ(gPlayer.settings.syncInputDevice, 0);
    EXPECT_EQ(gPlayer.settings.playSyncMode, 1);
    EXPECT_EQ(gPlayer.settings.recordSyncMode, 2);
    EXPECT_EQ(gPlayer.syncPorts, 0x05);
}

// Port lists name every output device; a stored port past the devices
// shows as the none entry; choosing the none entry disables "..."; the
// input lists show only NONE without input devices; OK stores the lists.
TEST_F(MidiPortDialogs, PortAssignmentListsAndStoresTheDevices)
{
    // Fixed names make the lists the same on every machine, whatever devices it has.
    const char* names[] = {"[NONE]", "Synth A", "Mapper"};
    char kept[3][sizeof gPlayer.outDevices[0].caps.szPname];
    for (int d = 0; d < 3; ++d)
    {
        std::memcpy(kept[d], gPlayer.outDevices[d].caps.szPname, sizeof kept[d]);
        std::snprintf(gPlayer.outDevices[d].caps.szPname, sizeof kept[d], "%s", names[d]);
    }
    gPlayer.outDeviceCount = 3;
    gPlayer.inDeviceCount = 0;
    // Index 2 is the last valid one with three devices and must survive OK, while 200 on port B is
    // out of range and comes back as 0.
    gPlayer.portMap[0] = static_cast<std::uint8_t>(gPlayer.outDeviceCount - 1);
    gPlayer.portMap[1] = 200;
    std::vector<std::string> portA, stepEntry;
    // Both start opposite to the expected result, so they pass only if the step really read the
    // dialog.
    int portB = -1;
    bool buttonBEnabled = true;
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               portA = ListEntries(dialog, IDC_MIDI_PORTS_PORT_A);
                               stepEntry = ListEntries(dialog, IDC_MIDI_PORTS_MIDI_STEP_ENTRY);
                               portB = static_cast<int>(
                                   win::SendDlgItemMessage(dialog, IDC_MIDI_PORTS_PORT_B, win::CB_GETCURSEL, 0, 0));
                               buttonBEnabled = win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_MIDI_PORTS_CTL3393)) != 0;
                           },
                           PortDialogClick(win::IDOK)});
    EXPECT_EQ(RunPortAssignmentDialog(view_), win::IDOK);
    EXPECT_EQ(portA.size(), static_cast<std::size_t>(gPlayer.outDeviceCount));
    ASSERT_FALSE(portA.empty());
    EXPECT_EQ(portA[0], "[NONE]");
    EXPECT_EQ(stepEntry, (std::vector<std::string>{"NONE"}));
    EXPECT_EQ(portB, 0) << "a port past the devices shows the none entry";
    EXPECT_FALSE(buttonBEnabled);
    EXPECT_EQ(gPlayer.portMap[1], 0);
    EXPECT_EQ(gPlayer.portMap[0], gPlayer.outDeviceCount - 1);
    EXPECT_EQ(gPlayer.stepEntryInput, 0);
    EXPECT_EQ(portA, (std::vector<std::string>{"[NONE]", "Synth A", "Mapper"}));
    // The fixture does not save device names, so the test restores them itself.
    for (int d = 0; d < 3; ++d)
        std::memcpy(gPlayer.outDevices[d].caps.szPname, kept[d], sizeof kept[d]);
}

// Opening the port dialog during a session stops it first.
TEST_F(MidiPortDialogs, PortAssignmentStopsARunningSession)
{
    // Only the flags of a session are set; nothing plays. Escape closes the dialog, so the stop
    // cannot come from OK.
    gPlayer.running = 1;
    gTransport.stopped = 0;
    RunWhenTheDialogOpens({Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunPortAssignmentDialog(view_), win::IDCANCEL);
    EXPECT_EQ(gPlayer.running, 0);
    EXPECT_EQ(gTransport.stopped, 1);
}

// Sends each menu command through the view's handler. The dialog runs inside OnCommand, so the
// title is already filled in when the call returns.
TEST_F(MidiPortDialogs, ViewCommandsOpenTheDialogs)
{
    struct Case
    {
        unsigned command;
        const char* title;
    };
    for (const Case c : {Case{40173, "MIDI Port Assignment"}, Case{40200, "MIDI Synchronization"},
                         Case{40372, "MIDI Thru"}})
    {
        SCOPED_TRACE(c.title);
        std::string title;
        RunWhenTheDialogOpens({[&](win::HWND dialog) {
                                   char text[80] = {};
                                   win::GetWindowText(dialog, text, sizeof text);
                                   title = text;
                               },
                               Press(win::VK_ESCAPE)});
        EXPECT_EQ(ScoreView::OnCommand(view_, c.command, 0), 1);
        EXPECT_EQ(title, c.title);
    }
}
} // namespace

} // namespace midi_port_dialogs_test
