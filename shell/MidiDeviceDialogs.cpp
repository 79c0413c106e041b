/*
 * Shows what a MIDI output or input device reports about itself and lets the user edit its options
 * and route map. Opening either dialog checks the device number, stops the session, closes the
 * ports and then fills the controls from the device's record in gPlayer. A chosen map name waits
 * in gDeviceEdit until OK copies it and the check boxes into the record; Cancel skips that copy.
 * Both dialogs share gDeviceEdit, so they can't be open at the same time. They also share helpers
 * that use the output dialog's control ids, so the common controls of the input dialog must carry
 * the same numbers.
 */
#include "shell/MidiDeviceDialogs.h"

#include "midi/MidiMaps.h"
#include "midi/MidiPlayer.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MidiPortDialogs.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/commdlg.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/multimedia.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr int kMaxDevices = 32;
constexpr int kShownMapName = 50;
// Holds the full path; kShownMapName limits just the shortened form on screen.
constexpr std::size_t kMapNameMax = 520;

// The device being edited and the map name chosen so far.
struct DeviceEdit
{
    int device = 0;
    char mapName[kMapNameMax] = {};
};
// OpenDevice sets the device and ShowIdentity the name; the later command messages carry neither
// and depend on what was stored here.
DeviceEdit gDeviceEdit;
// The input devices' patch-offset flags (the input record has no field).
std::uint8_t gInputPatchOffsets[kMaxMidiInDevices] = {};

// Both dialog procedures call this before their own switch. True means the message is dealt with
// and *result is what the procedure must return; otherwise *result is untouched.
bool DeviceHelp(win::HWND dialog, int dialogId, win::UINT msg, win::LPARAM lParam, win::INT_PTR* result)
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

void SetCheckBox(win::HWND dialog, int id, bool on)
{
    win::CheckDlgButton(dialog, id, on ? win::BST_CHECKED : win::BST_UNCHECKED);
}

bool CheckBoxOn(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

// A name from the system, cut to its field.
template <std::size_t N>
std::string FieldName(const char (&name)[N])
{
    // The length is bounded by the array, so a name that fills its field without a terminator
    // isn't read past the end.
    return std::string(name, strnlen(name, N));
}

// The field gets a shortened copy for display. The full path stays in gDeviceEdit, which is why OK
// takes the name from there and doesn't read the field back.
void ShowMapName(win::HWND dialog)
{
    char shown[kShownMapName + 8] = {};
    ShortenPath(gDeviceEdit.mapName, shown, sizeof shown, kShownMapName);
    win::SetDlgItemText(dialog, IDC_MIDI_OUT_DEVICE_EDIT3896, shown);
}

// Opening of both dialogs: the map name and the identity fields.
template <typename Caps>
void ShowIdentity(win::HWND dialog, const Caps& caps, const char* mapFile, std::uint8_t* useMap)
{
    std::snprintf(gDeviceEdit.mapName, sizeof gDeviceEdit.mapName, "%s", mapFile);
    // Without a map name the flag can't stand. It is cleared in the port's record at once, before
    // the check box is set from it, and so stays cleared after Cancel too.
    if (!gDeviceEdit.mapName[0])
        *useMap = 0;
    ShowMapName(dialog);
    SetCheckBox(dialog, IDC_MIDI_OUT_DEVICE_USE_MIDI_ROUTE_MAP, *useMap != 0);

    char text[160];
    const auto table = KnownDeviceIds();
    const std::string product = FieldName(caps.szPname);
    // A null name falls back to the number. With the empty table of KnownDeviceIds that happens
    // for every manufacturer, and the product line below shows the device's own name, or its
    // number if that name is empty.
    if (const char* name = ManufacturerName(table, caps.wMid))
        std::snprintf(text, sizeof text, " %s", name);
    else
        std::snprintf(text, sizeof text, " %d", caps.wMid);
    win::SetDlgItemText(dialog, IDC_MIDI_OUT_DEVICE_TEXT3394, text);
    if (const char* name = ProductName(table, caps.wMid, caps.wPid))
        std::snprintf(text, sizeof text, " %s", name);
    else if (!product.empty())
        std::snprintf(text, sizeof text, " %s", product.c_str());
    else
        std::snprintf(text, sizeof text, " %d", caps.wPid);
    win::SetDlgItemText(dialog, IDC_MIDI_OUT_DEVICE_TEXT3395, text);
    // The high byte is the major version and the low byte the minor one, both written in decimal:
    // 0x0104 shows " 1.4".
    const unsigned version = caps.vDriverVersion & 0xFFFF;
    std::snprintf(text, sizeof text, " %u.%u", version >> 8, version & 0xFF);
    win::SetDlgItemText(dialog, IDC_MIDI_OUT_DEVICE_TEXT3396, text);
    std::snprintf(text, sizeof text, " %s", product.c_str());
    win::SetDlgItemText(dialog, IDC_MIDI_OUT_DEVICE_TEXT3397, text);
}

const char* TechnologyText(int technology)
{
    switch (technology)
    {
    case win::MOD_MIDIPORT:
        return " MIDI Hardware Port";
    case win::MOD_SYNTH:
        return " Synthesizer";
    case win::MOD_SQSYNTH:
        return " Square Wave Synthesizer";
    case win::MOD_FMSYNTH:
        return " FM Synthesizer";
    case win::MOD_MAPPER:
        return " Microsoft MIDI Mapper";
    case win::MOD_WAVETABLE:
        return " Hardware Wavetable Synthesizer";
    case win::MOD_SWSYNTH:
        return " Software Synthesizer";
    default:
        return " Undefined Type";
    }
}

void ShowCount(win::HWND dialog, int id, int count)
{
    char text[32];
    // Hardware ports have no voices or notes of their own and report 0, so 0 is worded as
    // unspecified and not shown as a count.
    if (count == 0)
        std::snprintf(text, sizeof text, " Not Specified");
    else
        std::snprintf(text, sizeof text, " %d", count);
    win::SetDlgItemText(dialog, id, text);
}

void InitOutDevice(win::HWND dialog, MidiOutPort& port)
{
    const win::MIDIOUTCAPSA& caps = port.caps;
    ShowIdentity(dialog, caps, port.mapFile, &port.useMap);
    win::SetDlgItemText(dialog, IDC_MIDI_OUT_DEVICE_TEXT3398, TechnologyText(caps.wTechnology));
    ShowCount(dialog, IDC_MIDI_OUT_DEVICE_TEXT3399, caps.wVoices);
    ShowCount(dialog, IDC_MIDI_OUT_DEVICE_TEXT3400, caps.wNotes);
    // The longest list comes from the eight even channels, " 2-2,4-4" up to "16-16", which takes
    // 40 characters, so 64 bytes hold the text of any mask.
    char channels[64];
    FormatChannelMask(caps.wChannelMask, channels, sizeof channels);
    win::SetDlgItemText(dialog, IDC_MIDI_OUT_DEVICE_TEXT3401, channels);
    const bool caching = (caps.dwSupport & win::MIDICAPS_CACHE) != 0;
    SetCheckBox(dialog, IDC_MIDI_OUT_DEVICE_PATCH_CACHING, caching);
    SetCheckBox(dialog, IDC_MIDI_OUT_DEVICE_LEFT_RIGHT_VOLUME_CONTROL, (caps.dwSupport & win::MIDICAPS_LRVOLUME) != 0);
    SetCheckBox(dialog, IDC_MIDI_OUT_DEVICE_STREAMING_OUTPUT, (caps.dwSupport & win::MIDICAPS_STREAM) != 0);
    SetCheckBox(dialog, IDC_MIDI_OUT_DEVICE_VOLUME_CONTROL, (caps.dwSupport & win::MIDICAPS_VOLUME) != 0);
    // A device that can't cache patches loses the option in its record before the check box is
    // filled below. The disabled box therefore shows unchecked, and OK stores 0 again.
    if (!caching)
    {
        port.cachePatches = 0;
        win::EnableWindow(win::GetDlgItem(dialog, IDC_MIDI_OUT_DEVICE_CACHE_PATCHES_BEFORE), win::FALSE);
    }
    SetCheckBox(dialog, IDC_MIDI_OUT_DEVICE_USE_PATCH_OFFSET, port.patchOffsets != 0);
    SetCheckBox(dialog, IDC_MIDI_OUT_DEVICE_SUPPORTS_MULTI_NOTE_ON, port.polyNote != 0);
    SetCheckBox(dialog, IDC_MIDI_OUT_DEVICE_CACHE_PATCHES_BEFORE, port.cachePatches != 0);
    // The record keeps the offset in an unsigned field, so it is read as signed to bring negative
    // values back: 0xFFF6 shows as -10.
    SetDlgItemNumber(dialog, IDC_MIDI_OUT_DEVICE_LATENCY_ADJUSTMENT_MS, static_cast<std::int16_t>(port.playOffset));
}

void ChooseRouteMap(win::HWND dialog)
{
    char file[kMapNameMax] = {};
    win::OPENFILENAMEA ofn;
    ofn.hwndOwner = dialog;
    // The filter list must end with two zero characters: the written one after the pattern and the
    // literal's own terminator.
    ofn.lpstrFilter = "Router Setup\0*.MRM\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = gMidiMapPath;
    ofn.lpstrTitle = "Select MIDI Route Map";
    ofn.Flags = win::OFN_FILEMUSTEXIST | win::OFN_HIDEREADONLY;
    // Cancelling the file box leaves the earlier map name and check box as they were.
    if (!win::GetOpenFileName(&ofn))
        return;
    std::snprintf(gDeviceEdit.mapName, sizeof gDeviceEdit.mapName, "%s", file);
    ShowMapName(dialog);
    // Picking a map also turns it on. The port's record doesn't change until StoreRouteMap runs at
    // OK.
    SetCheckBox(dialog, IDC_MIDI_OUT_DEVICE_USE_MIDI_ROUTE_MAP, true);
}

void ClearRouteMap(win::HWND dialog)
{
    // The empty name alone is enough to make StoreRouteMap turn the map off, even if the user
    // ticks the box again afterwards.
    gDeviceEdit.mapName[0] = 0;
    win::SetDlgItemText(dialog, IDC_MIDI_OUT_DEVICE_EDIT3896, "");
    SetCheckBox(dialog, IDC_MIDI_OUT_DEVICE_USE_MIDI_ROUTE_MAP, false);
}

// The map fields on OK: an empty name leaves the map off.
template <std::size_t N>
void StoreRouteMap(win::HWND dialog, char (&mapFile)[N], std::uint8_t* useMap)
{
    // The name is copied first because the next line tests the stored copy: a ticked box with an
    // empty name gives 0.
    std::snprintf(mapFile, N, "%s", gDeviceEdit.mapName);
    *useMap = CheckBoxOn(dialog, IDC_MIDI_OUT_DEVICE_USE_MIDI_ROUTE_MAP) && mapFile[0] ? 1 : 0;
}

// Opening either dialog: a session stops and every port closes, so the new
// settings take effect when the ports open again.
bool OpenDevice(win::HWND dialog, win::LPARAM lParam, int count)
{
    ScoreView* view = CurrentDialogView();
    const int device = static_cast<int>(lParam);
    // Checked before anything is stopped, so a refused dialog leaves the session and the ports
    // alone. Taking at least 1 as the count lets device 0 through even when no devices were
    // counted.
    if (!view || device < 0 || device >= kMaxDevices || device >= std::max(count, 1))
    {
        // False tells the caller to skip filling the controls, since the dialog is already ending
        // and gDeviceEdit.device wasn't set for this call.
        win::EndDialog(dialog, win::IDCANCEL);
        return false;
    }
    ApplyFlatButtons(dialog);
    gDeviceEdit.device = device;
    // The session is stopped while its ports are still open; closing them first would take them
    // away from a running session.
    StopSessionBeforeClosingPorts(view);
    gPlayer.CloseAllPorts();
    return true;
}
} // namespace

std::span<const DeviceIdName> KnownDeviceIds()
{
    // No names: the one list of these ids comes with another system's
    // headers, and this program's devices report no ids (manufacturer and
    // product 0), so each shows the name the device gives or its number.
    return {};
}

// The first entry with this manufacturer decides: it gives a name just when its product is 0. A
// table must therefore list the manufacturer's own entry ahead of its products.
const char* ManufacturerName(std::span<const DeviceIdName> table, int manufacturer)
{
    for (const DeviceIdName& e : table)
        if (e.manufacturer == manufacturer)
            return e.product == 0 ? e.name : nullptr;
    return nullptr;
}

// Both ids must match. Null lets ShowIdentity go on to the name the device gives.
const char* ProductName(std::span<const DeviceIdName> table, int manufacturer, int product)
{
    for (const DeviceIdName& e : table)
        if (e.manufacturer == manufacturer && e.product == product)
            return e.name;
    return nullptr;
}

// Lists the runs of set bits as channel ranges counted from 1. A lone channel is written as a
// range too: 0x020F has bits 0 to 3 and bit 9 and gives " 1-4,10-10". A text too long for size is
// cut.
void FormatChannelMask(std::uint16_t mask, char* text, std::size_t size)
{
    if (!size)
        return;
    if (mask == 0)
    {
        std::snprintf(text, size, " Not Specified");
        return;
    }
    std::string out;
    for (int c = 0; c < 16;)
    {
        if (!((mask >> c) & 1))
        {
            ++c;
            continue;
        }
        int last = c;
        // The bound is tested before the bit, so a run that reaches channel 16 stops there: 0xFFFF
        // gives " 1-16".
        while (last + 1 < 16 && ((mask >> (last + 1)) & 1))
            ++last;
        out += out.empty() ? " " : ",";
        out += std::to_string(c + 1) + "-" + std::to_string(last + 1);
        // Goes on behind the run; the bit there is clear or past the end, so no run is listed
        // twice.
        c = last + 1;
    }
    std::snprintf(text, size, "%s", out.c_str());
}

win::INT_PTR MidiOutDeviceDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (DeviceHelp(dialog, IDD_MIDI_OUT_DEVICE, msg, lParam, &result))
        return result;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (OpenDevice(dialog, lParam, gPlayer.outDeviceCount))
        {
            InitOutDevice(dialog, gPlayer.outDevices[gDeviceEdit.device]);
            HideHelpButtonIfNoHelp(dialog, nullptr);
        }
        // Returned even when OpenDevice refused; 1 leaves the initial focus to the system.
        return 1;
    case win::WM_COMMAND:
    {
        MidiOutPort& port = gPlayer.outDevices[gDeviceEdit.device];
        switch (win::LOWORD(wParam))
        {
        case IDC_MIDI_OUT_DEVICE_SELECT:
            ChooseRouteMap(dialog);
            return 1;
        case IDC_MIDI_OUT_DEVICE_CLEAR:
            ClearRouteMap(dialog);
            return 1;
        // The options reach the port's record here and take effect when the ports, closed at
        // opening, are opened again.
        case win::IDOK:
            port.patchOffsets = CheckBoxOn(dialog, IDC_MIDI_OUT_DEVICE_USE_PATCH_OFFSET) ? 1 : 0;
            port.polyNote = CheckBoxOn(dialog, IDC_MIDI_OUT_DEVICE_SUPPORTS_MULTI_NOTE_ON) ? 1 : 0;
            port.cachePatches = CheckBoxOn(dialog, IDC_MIDI_OUT_DEVICE_CACHE_PATCHES_BEFORE) ? 1 : 0;
            StoreRouteMap(dialog, port.mapFile, &port.useMap);
            // Clamped as an int before the narrowing, so a large typed number ends at a limit and
            // doesn't wrap round. A negative latency is stored as its 16-bit pattern, -10 as
            // 0xFFF6, which InitOutDevice turns back.
            port.playOffset = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(
                DlgItemNumber(dialog, IDC_MIDI_OUT_DEVICE_LATENCY_ADJUSTMENT_MS), kLeastLatency, kMostLatency)));
            win::EndDialog(dialog, win::IDOK);
            return 1;
        case win::IDCANCEL:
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

// Runs like MidiOutDeviceDlgProc but without the capability fields and latency; its one option
// beside the map is the patch offset, kept in gInputPatchOffsets.
win::INT_PTR MidiInDeviceDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (DeviceHelp(dialog, IDD_MIDI_IN_DEVICE, msg, lParam, &result))
        return result;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (OpenDevice(dialog, lParam, gPlayer.inDeviceCount))
        {
            MidiInPort& port = gPlayer.inDevices[gDeviceEdit.device];
            ShowIdentity(dialog, port.caps, port.mapFile, &port.useMap);
            SetCheckBox(dialog, IDC_MIDI_IN_DEVICE_USE_PATCH_OFFSET, gInputPatchOffsets[gDeviceEdit.device] != 0);
            HideHelpButtonIfNoHelp(dialog, nullptr);
        }
        return 1;
    case win::WM_COMMAND:
    {
        MidiInPort& port = gPlayer.inDevices[gDeviceEdit.device];
        switch (win::LOWORD(wParam))
        {
        case IDC_MIDI_IN_DEVICE_SELECT:
            ChooseRouteMap(dialog);
            return 1;
        case IDC_MIDI_IN_DEVICE_CLEAR:
            ClearRouteMap(dialog);
            return 1;
        case win::IDOK:
            // Written at OK alone, so after Cancel the next opening shows the former flag.
            gInputPatchOffsets[gDeviceEdit.device] = CheckBoxOn(dialog, IDC_MIDI_IN_DEVICE_USE_PATCH_OFFSET) ? 1 : 0;
            StoreRouteMap(dialog, port.mapFile, &port.useMap);
            win::EndDialog(dialog, win::IDOK);
            return 1;
        case win::IDCANCEL:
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

// The device number travels as the dialog's lParam to WM_INITDIALOG, where OpenDevice checks its
// range; callers needn't check it first.
int RunMidiOutDeviceDialog(ScoreView* view, win::HWND owner, int device)
{
    return static_cast<int>(
        RunModalDialogParam(view, owner, IDD_MIDI_OUT_DEVICE, MidiOutDeviceDlgProc, static_cast<win::LPARAM>(device)));
}

int RunMidiInDeviceDialog(ScoreView* view, win::HWND owner, int device)
{
    return static_cast<int>(
        RunModalDialogParam(view, owner, IDD_MIDI_IN_DEVICE, MidiInDeviceDlgProc, static_cast<win::LPARAM>(device)));
}
