/*
 * Runs three modal dialogs that edit the device, synchronization and thru settings in the global
 * gPlayer. Each procedure offers a message to ShellHelpMessage first and goes on to its own cases
 * when that declines it. The port dialog stops a running session and closes the ports before it
 * fills its lists, keeps the user's choices in the lists themselves, and opens the step entry
 * input again on OK and on Cancel. The other two work on the file-level copies gSyncCopy and
 * gThruCopy, which are filled at WM_INITDIALOG and written to the player on OK.
 */
#include "shell/MidiPortDialogs.h"

#include "midi/MidiPlayer.h"
#include "midi/PlayerMessages.h"
#include "midi/Session.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MidiDeviceDialogs.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr int kNoneString = 54;
constexpr int kPortCount = 8;
// Control ids are computed as a first id plus the port number, here and for the check boxes below,
// so the eight controls of each group must keep consecutive ids in port order.
constexpr int kFirstPortList = IDC_MIDI_PORTS_PORT_A;
constexpr int kFirstPortButton = IDC_MIDI_PORTS_CTL3392;
constexpr int kStepEntryButton = IDC_MIDI_PORTS_CTL3401;
constexpr int kRecordButton = IDC_MIDI_PORTS_CTL3402;
constexpr int kMetronomeButton = IDC_MIDI_PORTS_CTL3400;
constexpr int kOutDeviceDialog = 621;
constexpr int kInDeviceDialog = 755;
constexpr int kFirstSyncPort = IDC_MIDI_SYNC_SEND_TO_PORT_A;
constexpr int kFirstThruPort = IDC_MIDI_THRU_SEND_TO_PORT_A;

// True means the message is dealt with and *result is what the procedure must return; on false
// *result is left as it was.
bool ShellHelpMessage(win::HWND dialog, int dialogId, win::UINT msg, win::LPARAM lParam, win::INT_PTR* result)
{
    if (msg == win::WM_HELP)
    {
        *result = HelpForControl(dialog, dialogId, reinterpret_cast<const win::HELPINFO*>(lParam));
        return true;
    }
    if (msg == win::WM_DRAWITEM)
    {
        *result = DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
        return true;
    }
    return false;
}

int Selection(win::HWND dialog, int list)
{
    // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected; callers treat a negative
    // index as no choice.
    return static_cast<int>(win::SendDlgItemMessage(dialog, list, win::CB_GETCURSEL, 0, 0));
}

void Select(win::HWND dialog, int list, int index)
{
    win::SendDlgItemMessage(dialog, list, win::CB_SETCURSEL, static_cast<win::WPARAM>(index), 0);
}

void AddName(win::HWND dialog, int list, const char* name)
{
    win::SendDlgItemMessage(dialog, list, win::CB_ADDSTRING, 0, reinterpret_cast<win::LPARAM>(name));
}

// Device names come from the system: shown at most as long as their field.
template <std::size_t N>
void AddDeviceName(win::HWND dialog, int list, const char (&name)[N])
{
    // One byte longer than the field and zeroed, so a name that fills all N characters without a
    // terminator still ends: a 32-character field gives a 33-byte buffer whose last byte stays 0.
    char shown[N + 1] = {};
    std::copy(name, name + N, shown);
    AddName(dialog, list, shown);
}

void FillOutputList(win::HWND dialog, int list, int selected)
{
    // Entry d stands for device d, because the selected index is later stored as the device
    // number. The list must therefore start empty and keep the order of insertion. The second
    // bound stops the loop at the table's limit if the count is larger.
    for (int d = 0; d < gPlayer.outDeviceCount && d < kMaxMidiOutDevices; ++d)
        AddDeviceName(dialog, list, gPlayer.outDevices[d].caps.szPname);
    Select(dialog, list, selected);
}

// The input devices, or the single "NONE" entry when there is none.
void FillInputList(win::HWND dialog, int list, int selected, bool noneEntry)
{
    if (gPlayer.inDeviceCount == 0)
    {
        // The entry takes index 0, so ChosenIndex reads it back as device 0. Without noneEntry the
        // list stays empty and has no selection.
        if (noneEntry)
        {
            char none[32] = {};
            LoadUiString(kNoneString, none, sizeof none);
            AddName(dialog, list, none);
            Select(dialog, list, 0);
        }
        return;
    }
    for (int d = 0; d < gPlayer.inDeviceCount && d < kMaxMidiInDevices; ++d)
        AddDeviceName(dialog, list, gPlayer.inDevices[d].caps.szPname);
    Select(dialog, list, selected);
}

void EnableDeviceButton(win::HWND dialog, int port)
{
    // Entry 0 and a missing selection (-1) both grey the button; from entry 1 on it is enabled.
    win::EnableWindow(win::GetDlgItem(dialog, kFirstPortButton + port),
                      Selection(dialog, kFirstPortList + port) > 0 ? win::TRUE : win::FALSE);
}

void InitPortAssignment(win::HWND dialog)
{
    MidiPlayer& p = gPlayer;
    for (int port = 0; port < kPortCount; ++port)
    {
        // A port mapped to a device that is gone falls back to device 0: with two devices a stored
        // 5 becomes 0. This writes the player's map at once, so it holds after Cancel too.
        if (p.portMap[port] >= p.outDeviceCount)
            p.portMap[port] = 0;
        FillOutputList(dialog, kFirstPortList + port, p.portMap[port]);
        EnableDeviceButton(dialog, port);
    }
    FillInputList(dialog, IDC_MIDI_PORTS_MIDI_STEP_ENTRY, p.stepEntryInput, true);
    FillInputList(dialog, IDC_MIDI_PORTS_RECORD, p.settings.recordInputDevice, true);
    FillOutputList(dialog, IDC_MIDI_PORTS_METRONOME, p.settings.metronomeDevice);
}

// A list without a selection keeps the stored device when it is still
// present, else the first entry.
std::uint8_t ChosenIndex(win::HWND dialog, int list, int stored, int count)
{
    const int chosen = Selection(dialog, list);
    // With three devices, a selection of 1 is returned as it is; without a selection a stored 2 is
    // kept and a stored 5 becomes 0. Raising the count to at least 1 lets the NONE entry, index 0,
    // pass when there are no devices.
    if (chosen >= 0 && chosen < std::max(count, 1))
        return static_cast<std::uint8_t>(chosen);
    return static_cast<std::uint8_t>(stored >= 0 && stored < count ? stored : 0);
}

void StorePortAssignment(win::HWND dialog)
{
    // The selections reach the player here, on OK. Each stored value serves as the fallback for
    // its own list before the result overwrites it.
    MidiPlayer& p = gPlayer;
    for (int port = 0; port < kPortCount; ++port)
        p.portMap[port] = ChosenIndex(dialog, kFirstPortList + port, p.portMap[port], p.outDeviceCount);
    p.stepEntryInput = ChosenIndex(dialog, IDC_MIDI_PORTS_MIDI_STEP_ENTRY, p.stepEntryInput, p.inDeviceCount);
    p.settings.recordInputDevice =
        ChosenIndex(dialog, IDC_MIDI_PORTS_RECORD, p.settings.recordInputDevice, p.inDeviceCount);
    p.settings.metronomeDevice =
        ChosenIndex(dialog, IDC_MIDI_PORTS_METRONOME, p.settings.metronomeDevice, p.outDeviceCount);
}

void RunDeviceProperties(win::HWND dialog, ScoreView* view, int list, int templateId)
{
    // The device comes from the list, not from the player, so the properties open for a choice
    // that has not been confirmed with OK yet.
    const int device = Selection(dialog, list);
    if (device < 0)
        return;
    if (templateId == kOutDeviceDialog)
        RunMidiOutDeviceDialog(view, dialog, device);
    else
        RunMidiInDeviceDialog(view, dialog, device);
}

// The synchronization dialog's working copy.
struct SyncCopy
{
    // Both modes hold the offset of the chosen radio button from the first one of its group.
    std::uint8_t playMode = 0;
    std::uint8_t recordMode = 0;
    std::uint8_t input = 0;
    // One bit per port, with bit 0 for the first check box.
    std::uint8_t ports = 0;
};
// These copies outlive a single call because the procedure is entered anew for each message;
// WM_INITDIALOG overwrites what an earlier run left in them.
SyncCopy gSyncCopy;
std::uint8_t gThruCopy = 0;

void ShowPortBoxes(win::HWND dialog, int first, std::uint8_t mask)
{
    // Bit p belongs to port p: mask 5 (binary 101) checks the first and third boxes and clears the
    // other six.
    for (int p = 0; p < kPortCount; ++p)
        win::CheckDlgButton(dialog, first + p, (mask >> p) & 1 ? win::BST_CHECKED : win::BST_UNCHECKED);
}
} // namespace

void StopSessionBeforeClosingPorts(ScoreView* view)
{
    MidiPlayer& p = gPlayer;
    // With none of the three flags set there is no session to end, and the stop path is not run.
    if (!p.playing && !p.recording && !p.running)
        return;
    p.StopPlayback(view);
    // The posted stop would come too late: the stop path runs now, and
    // once more only checks the timer.
    RunStopPath(view, WM_PLAYER_STOP, kStopCode, 0);
}

void FillMidiSyncControls(win::HWND dialog)
{
    const MidiPlayer& p = gPlayer;
    // The mode is added to the first button's id, so a stored value above 2 is shown as 2 to stay
    // inside the group.
    win::CheckRadioButton(dialog, IDC_MIDI_SYNC_NONE, IDC_MIDI_SYNC_SLAVE,
                          IDC_MIDI_SYNC_NONE + std::min<int>(p.settings.playSyncMode, 2));
    win::CheckRadioButton(dialog, IDC_MIDI_SYNC_NONE_1223, IDC_MIDI_SYNC_SLAVE_1225,
                          IDC_MIDI_SYNC_NONE_1223 + std::min<int>(p.settings.recordSyncMode, 2));
    // Emptying the list first keeps a repeated call from adding the devices a second time.
    win::SendDlgItemMessage(dialog, IDC_MIDI_SYNC_COMBO1207, win::CB_RESETCONTENT, 0, 0);
    FillInputList(dialog, IDC_MIDI_SYNC_COMBO1207, p.settings.syncInputDevice, false);
    ShowPortBoxes(dialog, kFirstSyncPort, p.syncPorts);
}

win::INT_PTR PortAssignmentDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (ShellHelpMessage(dialog, IDD_MIDI_PORTS, msg, lParam, &result))
        return result;
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!view || !view->document)
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        // The session has to end before the ports close, or its timer could still use them.
        StopSessionBeforeClosingPorts(view);
        gPlayer.CloseAllPorts();
        InitPortAssignment(dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    case win::WM_KEYDOWN:
        if (wParam != win::VK_F1)
            return 0;
        HelpForControl(dialog, IDD_MIDI_PORTS, nullptr);
        return 1;
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (id >= kFirstPortList && id < kFirstPortList + kPortCount)
        {
            if (win::HIWORD(wParam) != win::CBN_SELCHANGE)
                return 0;
            EnableDeviceButton(dialog, id - kFirstPortList);
            return 1;
        }
        if (id >= kFirstPortButton && id < kFirstPortButton + kPortCount)
        {
            // Button n acts on list n, since both groups run in port order.
            RunDeviceProperties(dialog, view, kFirstPortList + (id - kFirstPortButton), kOutDeviceDialog);
            return 1;
        }
        switch (id)
        {
        case kMetronomeButton:
            RunDeviceProperties(dialog, view, IDC_MIDI_PORTS_METRONOME, kOutDeviceDialog);
            return 1;
        case kStepEntryButton:
            RunDeviceProperties(dialog, view, IDC_MIDI_PORTS_MIDI_STEP_ENTRY, kInDeviceDialog);
            return 1;
        case kRecordButton:
            RunDeviceProperties(dialog, view, IDC_MIDI_PORTS_RECORD, kInDeviceDialog);
            return 1;
        case IDC_MIDI_PORTS_RESET:
            for (int port = 0; port < kPortCount; ++port)
            {
                // Goes back to the player's map, which still holds the values from before the
                // user's changes because the lists are stored on OK. The buttons are updated by
                // hand: CB_SETCURSEL sends no CBN_SELCHANGE.
                Select(dialog, kFirstPortList + port, gPlayer.portMap[port]);
                EnableDeviceButton(dialog, port);
            }
            return 1;
        case win::IDOK:
            StorePortAssignment(dialog);
            // WM_INITDIALOG closed all ports, so the step entry input is opened again here, after
            // the store has put the new device in place.
            gPlayer.OpenStepEntryInput();
            win::EndDialog(dialog, win::IDOK);
            return 1;
        case win::IDCANCEL:
            // Cancel needs the same reopening, with the device left as stored.
            gPlayer.OpenStepEntryInput();
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

win::INT_PTR MidiSyncDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (ShellHelpMessage(dialog, IDD_MIDI_SYNC, msg, lParam, &result))
        return result;
    ScoreView* view = CurrentDialogView();
    MidiPlayer& p = gPlayer;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!view || !view->document)
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        // Taken from the same player values that FillMidiSyncControls shows, so the copy and the
        // controls start out equal.
        gSyncCopy = {p.settings.playSyncMode, p.settings.recordSyncMode, p.settings.syncInputDevice, p.syncPorts};
        FillMidiSyncControls(dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        // The procedure sets the focus itself and therefore returns 0; a nonzero result would let
        // Windows move it to the first control.
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        return 0;
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        // A radio button's offset in its group becomes the mode. A port box flips its bit, which
        // stays in step with the box because both started equal: ports 5 becomes 7 on a click on
        // the second box and 5 again on the next.
        if (id >= IDC_MIDI_SYNC_NONE && id <= IDC_MIDI_SYNC_SLAVE)
            gSyncCopy.playMode = static_cast<std::uint8_t>(id - IDC_MIDI_SYNC_NONE);
        else if (id >= IDC_MIDI_SYNC_NONE_1223 && id <= IDC_MIDI_SYNC_SLAVE_1225)
            gSyncCopy.recordMode = static_cast<std::uint8_t>(id - IDC_MIDI_SYNC_NONE_1223);
        else if (id >= kFirstSyncPort && id < kFirstSyncPort + kPortCount)
            gSyncCopy.ports = static_cast<std::uint8_t>(gSyncCopy.ports ^ (1u << (id - kFirstSyncPort)));
        else if (id == win::IDOK)
        {
            // No selection keeps the stored device, and an index past the end becomes the last
            // device. With two devices and a stored 3, the list cannot select entry 3, so
            // Selection gives -1, input becomes 3 and is then cut to 1. With no devices the result
            // is 0.
            int input = Selection(dialog, IDC_MIDI_SYNC_COMBO1207);
            if (input < 0)
                input = p.settings.syncInputDevice;
            if (input >= p.inDeviceCount)
                input = p.inDeviceCount > 0 ? p.inDeviceCount - 1 : 0;
            p.settings.syncInputDevice = static_cast<std::uint8_t>(input);
            p.settings.playSyncMode = gSyncCopy.playMode;
            p.settings.recordSyncMode = gSyncCopy.recordMode;
            p.syncPorts = gSyncCopy.ports;
            win::EndDialog(dialog, win::IDOK);
        }
        else if (id == win::IDCANCEL)
            win::EndDialog(dialog, win::IDCANCEL);
        else
            return 0;
        return 1;
    }
    default:
        return 0;
    }
}

win::INT_PTR MidiThruDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (ShellHelpMessage(dialog, IDD_MIDI_THRU, msg, lParam, &result))
        return result;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        gThruCopy = gPlayer.thruPorts;
        ShowPortBoxes(dialog, kFirstThruPort, gThruCopy);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        return 0;
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (id >= kFirstThruPort && id < kFirstThruPort + kPortCount)
        {
            // Flips one port's bit, as in the synchronization dialog; the player's mask stays
            // untouched until OK.
            gThruCopy = static_cast<std::uint8_t>(gThruCopy ^ (1u << (id - kFirstThruPort)));
            return 1;
        }
        // Both buttons end the dialog with their own id, but Cancel skips this store and so drops
        // the copy.
        if (id == win::IDOK)
            gPlayer.thruPorts = gThruCopy;
        if (id != win::IDOK && id != win::IDCANCEL)
            return 0;
        win::EndDialog(dialog, id);
        return 1;
    }
    default:
        return 0;
    }
}

int RunPortAssignmentDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_MIDI_PORTS, PortAssignmentDlgProc));
}

int RunMidiSyncDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_MIDI_SYNC, MidiSyncDlgProc));
}

int RunMidiThruDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_MIDI_THRU, MidiThruDlgProc));
}
