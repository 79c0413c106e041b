/*
 * Runs the playback settings: dynamic levels, metronome, looseness, the Playback property page and
 * the Playback Settings dialog. Each dialog procedure looks the view up at every message and fills
 * its controls at WM_INITDIALOG from the document, the player or the program defaults. The page
 * and the Playback Settings dialog share ShowPlaybackBlock, ApplyPlaybackPage and the arrow table,
 * and both open the smaller dialogs on top of themselves. What those store in the document has to
 * survive a later apply, so ApplyPlaybackPage copies just its own fields. gPlaybackPageShowing
 * mutes the commands of both while their controls are being filled.
 */
#include "shell/PlaybackDialogs.h"

#include "midi/ChannelAssignment.h"
#include "midi/MidiPlayer.h"
#include "midi/PlaySettings.h"
#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/ProgramSettings.h"
#include "model/ScoreDocument.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MusicMetricsPages.h"
#include "shell/Options.h"
#include "shell/ProgressDialog.h"
#include "shell/Translation.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "win/multimedia.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{
constexpr int kDynamicsOrderString = 20089;
// With 64 added, levels from -63 to 63 span 1 to 127, so FormatDynamicLevelDb gets a ratio above
// zero for a level within the limit.
constexpr int kLevelLimit = 63;
constexpr int kVolumeLimit = 127;
// Place of the channel volume in the velocity tables, both the program's and the document's; the
// levels are stored from place 0 on.
constexpr int kVolumeSlot = 10;
// The values fall strictly from the first to the last, as CheckDynamicsOrder demands, so a reset
// dialog can be closed with OK at once.
constexpr int kResetLevels[kDynamicLevels] = {40, 30, 20, 10, 0, -10, -20, -30, -40, -50};
constexpr int kResetVolume = 80;
constexpr int kVolumeEdit = IDC_DYNAMIC_SETTINGS_DEFAULT_CHANNEL_VOLUME;
constexpr int kVolumeSpin = IDC_DYNAMIC_SETTINGS_DEFAULT_CHANNEL_VOLUME_SPIN;
constexpr int kInstrumentDynamics = IDC_DYNAMIC_SETTINGS_APPLY_DYNAMICS_BASED_ON;
constexpr int kPlaybackDialogsSaveAsDefault = IDC_DYNAMIC_SETTINGS_SAVE_AS_DEFAULT_VALUES_FOR;
constexpr int kPlaybackDialogsReset = IDC_DYNAMIC_SETTINGS_RESET_TO_VL_DEFAULTS;
// Places in bytes218 that the Loosen Up dialog writes. Places 0 to 2 belong to the Playback page
// (transpose, velocity, RTC frequency), which copies those three and leaves these as they are.
constexpr int kVelocityLoosenessByte = 5;
constexpr int kResolutionByte = 3;
constexpr int kDottedByte = 4;

// Each level's edit is followed by its spin; the displays are in a row.
int LevelEdit(int level)
{
    // Level 3 has its edit at the first id plus 6 and its spin at the first id plus 7. The
    // resource ids must keep this pairing, since StepField and IsLevelEdit count on it.
    return IDC_DYNAMIC_SETTINGS_FFFF + 2 * level;
}
int LevelDisplay(int level)
{
    return IDC_DYNAMIC_SETTINGS_TEXT4285 + level;
}

bool PlaybackDialogsChecked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

void ShowLevels(win::HWND dialog, const int levels[kDynamicLevels], int volume, bool instrumentDynamics)
{
    // Clamped on the way in, so a stored value beyond the limit shows as 63 or -63 and is stored
    // that way on OK.
    for (int i = 0; i < kDynamicLevels; ++i)
        SetDlgItemNumber(dialog, LevelEdit(i), std::clamp(levels[i], -kLevelLimit, kLevelLimit));
    SetDlgItemNumber(dialog, kVolumeEdit, volume & 0x7F);
    win::CheckDlgButton(dialog, kInstrumentDynamics, instrumentDynamics ? win::BST_CHECKED : win::BST_UNCHECKED);
    // Runs after the edits are set, because ShowDynamicLevelDb reads its number back from the
    // edit.
    for (int i = 0; i < kDynamicLevels; ++i)
        ShowDynamicLevelDb(dialog, LevelEdit(i), LevelDisplay(i));
}

void InitDynamicSettings(win::HWND dialog, ScoreDocument* document)
{
    // The up arrows step up: the fields' own limits apply in StepField.
    for (int i = 0; i < kDynamicLevels; ++i)
        win::SendDlgItemMessage(dialog, LevelEdit(i) + 1, win::UDM_SETRANGE, 0,
                                win::MAKELPARAM(kLevelLimit, -kLevelLimit));
    // UDM_SETRANGE takes the upper limit in the low word and the lower one in the high word, hence
    // the maximum comes first.
    win::SendDlgItemMessage(dialog, kVolumeSpin, win::UDM_SETRANGE, 0, win::MAKELPARAM(kVolumeLimit, 0));
    int levels[kDynamicLevels];
    if (gEditingDefaults)
    {
        // The table holds signed levels in unsigned bytes: 246 has to be read as -10, and without
        // the cast it would be clamped to 63.
        for (int i = 0; i < kDynamicLevels; ++i)
            levels[i] = static_cast<std::int8_t>(gVelocitySettings[i]);
        ShowLevels(dialog, levels, gVelocitySettings[kVolumeSlot],
                   (gDefaultDocumentSettings.playbackFlags2 & PlayFlag2::kFixedVelocity) != 0);
        win::ShowWindow(win::GetDlgItem(dialog, kPlaybackDialogsSaveAsDefault), win::SW_HIDE);
    }
    else
    {
        for (int i = 0; i < kDynamicLevels; ++i)
            levels[i] = DynamicLevelValue(document, i);
        ShowLevels(dialog, levels, DefaultChannelVolume(document),
                   PlayFlag2Set(document, PlayFlag2::kFixedVelocity));
    }
}

void SetFlag(std::uint8_t* flags, std::uint8_t bit, bool on)
{
    *flags = static_cast<std::uint8_t>(on ? (*flags | bit) : (*flags & ~bit));
}

// OK of Dynamic Settings: false while the levels are out of order.
bool StoreDynamicSettings(win::HWND dialog, ScoreView* view)
{
    // Checked before anything is written, so a refused OK leaves both the defaults and the
    // document as they were.
    if (!CheckDynamicsOrder(view, dialog))
        return false;
    std::uint8_t levels[kDynamicLevels];
    // The number is cut to a signed byte just as CheckDynamicsOrder does it, so the values stored
    // are the ones whose order was checked. A level of -10 ends up as the byte 246.
    for (int i = 0; i < kDynamicLevels; ++i)
        levels[i] = static_cast<std::uint8_t>(
            std::clamp<int>(static_cast<std::int8_t>(DlgItemNumber(dialog, LevelEdit(i))), -kLevelLimit, kLevelLimit));
    const std::uint8_t volume = static_cast<std::uint8_t>(DlgItemNumber(dialog, kVolumeEdit) & 0x7F);
    const bool instrument = PlaybackDialogsChecked(dialog, kInstrumentDynamics);
    // While the defaults are edited they are the sole target. Otherwise the document gets the
    // values, and the checked box sends them to the defaults as well.
    if (gEditingDefaults || PlaybackDialogsChecked(dialog, kPlaybackDialogsSaveAsDefault))
    {
        std::copy(std::begin(levels), std::end(levels), gVelocitySettings);
        gVelocitySettings[kVolumeSlot] = volume;
        SetFlag(&gDefaultDocumentSettings.playbackFlags2, PlayFlag2::kFixedVelocity, instrument);
        SaveVelocityTable();
    }
    if (!gEditingDefaults)
    {
        ScoreDocument* document = view->document;
        std::copy(std::begin(levels), std::end(levels), document->velocityOffsets);
        document->velocityOffsets[kVolumeSlot] = volume;
        SetFlag(&document->settings.playbackFlags2, PlayFlag2::kFixedVelocity, instrument);
        // The flag goes into the settings copy too: the Playback page starts from
        // previousSettings, and both have to agree on it.
        SetFlag(&document->previousSettings.playbackFlags2, PlayFlag2::kFixedVelocity, instrument);
    }
    return true;
}

// A spin's step on its edit: one up or down, within the field's limits.
void StepField(win::HWND dialog, int spin, int delta)
{
    // In Dynamic Settings a spin's id is one above its edit's. The Metronome Setup arrows are
    // numbered the other way round, one below their edit.
    const int edit = spin - 1;
    const int limit = edit == kVolumeEdit ? kVolumeLimit : kLevelLimit;
    const int low = edit == kVolumeEdit ? 0 : -kLevelLimit;
    const int value = DlgItemNumber(dialog, edit) + (delta > 0 ? 1 : -1);
    // The clamp also pulls in a typed number that was out of range: 300 in the volume field
    // becomes 127 at the next step, whichever way it goes.
    SetDlgItemNumber(dialog, edit, std::clamp(value, low, limit));
}

// The undo codes of a settings dialog's step.
constexpr std::uint8_t kSettingsUndoCode = 26;
// BeginUndoStep and EndUndoStep are called with the same codes, and each way out of a handler that
// began a step has to end it.
constexpr std::uint8_t kSettingsUndoKind = 6;

// ---- Metronome Setup ----

constexpr int kPatchEdit = IDC_METRONOME_SETUP_PATCH;
constexpr int kChannelEdit = IDC_METRONOME_SETUP_CHANNEL;
constexpr int kBarKeyEdit = IDC_METRONOME_SETUP_MEASURE_CLICK_MIDI_KEY;
constexpr int kBeatKeyEdit = IDC_METRONOME_SETUP_BEAT_CLICK_MIDI_KEY;
constexpr int kVelocityEdit = IDC_METRONOME_SETUP_VOLUME_0_127;
constexpr int kTempoEdit = IDC_METRONOME_SETUP_TEMPO_QUARTER_NOTES_PER;
constexpr int kAuditionBar = IDC_METRONOME_SETUP_AUDITION_MEASURE_CLICK;
constexpr int kAuditionBeat = IDC_METRONOME_SETUP_AUDITION_BEAT_CLICK;
constexpr int kSavePreferences = IDC_METRONOME_SETUP_SAVE_PREFERENCES_AFTER;
// Added to the velocity for the measure click and taken off for the beat click. A volume of 100
// plays the measure at 116 and the beat at 84.
constexpr int kClickAccent = 16;
constexpr char kChannelTenTip[] =
    "TIP:\n\nUse channel 10 (Percussion Channel) for the Metronome.\n\nThis will free up a non-percussion channel "
    "for use by other instruments...\n";

// The dialog's values in the player's terms: channel counts from 0 to 15 here, while the edit
// shows 1 to 16. The comparison covers all fields, tempo included, and decides on OK whether
// anything changed.
struct MetronomeValues
{
    int patch = 0;
    int channel = 0;
    int barKey = 0;
    int beatKey = 0;
    int velocity = 0;
    int tempo = 0;
    bool operator==(const MetronomeValues&) const = default;
};

struct MetronomeDialogState
{
    // The values at opening. Cancel writes them back to the player, and OK compares the new ones
    // with them.
    MetronomeValues copy;
    // Shown once while the program runs.
    bool tipShown = false;
};
MetronomeDialogState gMetronome;

struct NumberField
{
    int edit;
    int low;
    int high;
};
// The limits of the arrows, in the numbers shown; ReadMetronomeFields clamps to the same ones. A
// changed range has to be changed in both places.
constexpr NumberField kMetronomeFields[] = {
    {kPatchEdit, 0, 127},   {kChannelEdit, 1, 16}, {kBarKeyEdit, 0, 127},
    {kBeatKeyEdit, 0, 127}, {kVelocityEdit, 0, 127}, {kTempoEdit, kLeastSettingTempo, kMostSettingTempo},
};

// Masks and caps the stored bytes, so that a value outside the MIDI range cannot reach the edits
// or the comparison on OK. The tempo is taken as it stands, so InitMetronomeSetup has to set it in
// range first.
MetronomeValues PlayerMetronome()
{
    const PlayerSettings& s = gPlayer.settings;
    MetronomeValues v;
    v.patch = s.metronomePatch & 0x7F;
    v.channel = std::min<int>(s.metronomeChannel, 15);
    v.barKey = s.barClickKey & 0x7F;
    v.beatKey = s.beatClickKey & 0x7F;
    v.velocity = s.metronomeVelocity & 0x7F;
    v.tempo = static_cast<int>(gPlayer.tempoQuarters);
    return v;
}

// Writes the five sound fields and leaves the tempo out: callers that want it changed set
// gPlayer.tempoQuarters themselves. An audition thus leaves the player's tempo alone.
void SetPlayerMetronome(const MetronomeValues& v)
{
    PlayerSettings& s = gPlayer.settings;
    s.metronomePatch = static_cast<std::uint8_t>(v.patch);
    s.metronomeChannel = static_cast<std::uint8_t>(v.channel);
    s.barClickKey = static_cast<std::uint8_t>(v.barKey);
    s.beatClickKey = static_cast<std::uint8_t>(v.beatKey);
    s.metronomeVelocity = static_cast<std::uint8_t>(v.velocity);
}

// The five sound fields as typed, each within what its MIDI byte can hold
// (a channel past 16 would make another status byte).
MetronomeValues ReadMetronomeFields(win::HWND dialog)
{
    MetronomeValues v;
    v.patch = std::clamp(DlgItemNumber(dialog, kPatchEdit), 0, 127);
    v.channel = std::clamp(DlgItemNumber(dialog, kChannelEdit), 1, 16) - 1;
    v.barKey = std::clamp(DlgItemNumber(dialog, kBarKeyEdit), 0, 127);
    v.beatKey = std::clamp(DlgItemNumber(dialog, kBeatKeyEdit), 0, 127);
    v.velocity = std::clamp(DlgItemNumber(dialog, kVelocityEdit), 0, 127);
    v.tempo = std::clamp(DlgItemNumber(dialog, kTempoEdit), kLeastSettingTempo, kMostSettingTempo);
    return v;
}

// Device 0 counts as none here and in MetronomeOutput, so the audition buttons are enabled just
// for device numbers above it.
bool MetronomeDeviceChosen()
{
    const int device = gPlayer.settings.metronomeDevice;
    return device > 0 && device < gPlayer.outDeviceCount;
}

// The metronome's output, opened when it has none; null when it cannot be.
win::HMIDIOUT MetronomeOutput()
{
    // A handle once set is used again without another look at the device setting.
    if (gPlayer.metronomeHandle != nullptr)
        return gPlayer.metronomeHandle;
    const int device = gPlayer.settings.metronomeDevice;
    if (device <= 0 || device >= gPlayer.outDeviceCount || device >= kMaxMidiOutDevices)
        return nullptr;
    // A device that is open already is shared, not opened a second time. The handle is read after
    // the attempt and may still be null, so callers test the result.
    if (!gPlayer.DeviceOpen(device))
        gPlayer.OpenMidiOutPort(device);
    gPlayer.metronomeHandle = static_cast<win::HMIDIOUT>(gPlayer.outDevices[device].handle);
    return gPlayer.metronomeHandle;
}

// Packs a MIDI message as midiOutShortMsg expects it, with the status in the lowest byte. Status
// 0x99, key 76 (0x4C) and velocity 116 (0x74) give 0x00744C99.
win::DWORD ShortMessage(int status, int data1, int data2)
{
    return static_cast<win::DWORD>(status) | static_cast<win::DWORD>(data1) << 8 |
           static_cast<win::DWORD>(data2) << 16;
}

void Audition(win::HWND dialog, bool bar)
{
    const MetronomeValues v = ReadMetronomeFields(dialog);
    // The tried values go to the player before the click sounds, because EndAudition takes the
    // channel and keys from there. Edits changed while the click sounds then do not affect which
    // keys are released.
    SetPlayerMetronome(v);
    // Channels count from 0 here, so 9 is the channel 10 that the tip recommends.
    if (!gMetronome.tipShown && v.channel != 9)
    {
        ShowHintBeep(TranslateText(kChannelTenTip));
        gMetronome.tipShown = true;
    }
    const win::HMIDIOUT out = MetronomeOutput();
    if (out == nullptr)
        return;
    // The accent is limited at both ends, since a data byte above 127 is not valid in MIDI: 120
    // gives 127 for the measure, and 10 gives 0 for the beat.
    const int velocity = bar ? std::min(v.velocity + kClickAccent, 127) : std::max(v.velocity - kClickAccent, 0);
    // The program change comes before the note so that the click sounds with the chosen patch. It
    // has one data byte, so the third byte is 0.
    win::midiOutShortMsg(out, ShortMessage(0xC0 + v.channel, v.patch, 0));
    win::midiOutShortMsg(out, ShortMessage(0x90 + v.channel, bar ? v.barKey : v.beatKey, velocity));
    // The note is ended by the timer rather than by waiting here, which keeps the dialog
    // responsive. A second click with the same timer id restarts the period.
    win::SetTimer(dialog, kMetronomeAuditionTimer,
                  static_cast<win::UINT>(MetronomeAuditionPeriod(DlgItemNumber(dialog, kTempoEdit))), nullptr);
}

void EndAudition(win::HWND dialog)
{
    // A window timer repeats until it is killed, so it goes first, even when there turns out to be
    // no output.
    win::KillTimer(dialog, kMetronomeAuditionTimer);
    const win::HMIDIOUT out = MetronomeOutput();
    if (out == nullptr)
        return;
    const PlayerSettings& s = gPlayer.settings;
    const int channel = std::min<int>(s.metronomeChannel, 15);
    // Which of the two clicks was sounding is not recorded, so both keys are released.
    for (const int key : {static_cast<int>(s.beatClickKey), static_cast<int>(s.barClickKey)})
    {
        win::midiOutShortMsg(out, ShortMessage(0x80 + channel, key & 0x7F, 0));
        // A note-on with velocity 0 is MIDI's other form of note-off; both forms are sent for each
        // key.
        win::midiOutShortMsg(out, ShortMessage(0x90 + channel, key & 0x7F, 0));
    }
}

void InitMetronomeSetup(win::HWND dialog, ScoreDocument* document)
{
    // Has to come before PlayerMetronome, which takes the tempo from the player: the dialog then
    // shows the document's tempo, within its limits.
    gPlayer.tempoQuarters = static_cast<std::uint32_t>(std::clamp<int>(document->settings.tempo, kLeastSettingTempo, kMostSettingTempo));
    const MetronomeValues v = PlayerMetronome();
    SetDlgItemNumber(dialog, kPatchEdit, v.patch);
    SetDlgItemNumber(dialog, kChannelEdit, v.channel + 1);
    SetDlgItemNumber(dialog, kBarKeyEdit, v.barKey);
    SetDlgItemNumber(dialog, kBeatKeyEdit, v.beatKey);
    SetDlgItemNumber(dialog, kVelocityEdit, v.velocity);
    SetDlgItemNumber(dialog, kTempoEdit, v.tempo);
    const bool device = MetronomeDeviceChosen();
    win::EnableWindow(win::GetDlgItem(dialog, kAuditionBar), device);
    win::EnableWindow(win::GetDlgItem(dialog, kAuditionBeat), device);
    // Taken from the cleaned values, not from the raw settings, so that an untouched dialog
    // compares equal on OK.
    gMetronome.copy = v;
    win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
}

void FinishMetronomeSetup(win::HWND dialog, ScoreView* view)
{
    win::KillTimer(dialog, kMetronomeAuditionTimer);
    // One step, so that Undo brings the old tempo back.
    ScoreView::BeginUndoStep(view, kSettingsUndoCode, 0, kSettingsUndoKind);
    const MetronomeValues v = ReadMetronomeFields(dialog);
    SetPlayerMetronome(v);
    gPlayer.tempoQuarters = static_cast<std::uint32_t>(v.tempo);
    // Nothing differs from the opening values, so the document is not marked as modified. The undo
    // step is ended on this way out too.
    if (v == gMetronome.copy)
    {
        ScoreView::EndUndoStep(view, kSettingsUndoCode, 0, kSettingsUndoKind);
        win::EndDialog(dialog, win::IDOK);
        return;
    }
    ScoreDocument* document = view->document;
    SetDocumentModified(document);
    if (PlaybackDialogsChecked(dialog, kSavePreferences))
        SaveMetronomeSettings();
    document->settings.tempo = static_cast<std::uint16_t>(v.tempo);
    // The settings copy follows at once, since the Playback page is filled from it and applies it
    // again.
    document->previousSettings.tempo = document->settings.tempo;
    ScoreView::EndUndoStep(view, kSettingsUndoCode, 0, kSettingsUndoKind);
    win::EndDialog(dialog, win::IDOK);
}

void StepMetronomeField(win::HWND dialog, int bar, int step)
{
    for (const NumberField& f : kMetronomeFields)
        if (f.edit == bar + 1)
        {
            const int value = DlgItemNumber(dialog, f.edit) + step;
            SetDlgItemNumber(dialog, f.edit, std::clamp(value, f.low, f.high));
        }
}

// Edits lie at even distances from the first one, spins at odd ones: distance 4 is the edit of
// level 2 and distance 5 its spin.
bool IsLevelEdit(int id)
{
    return id >= LevelEdit(0) && id <= LevelEdit(kDynamicLevels - 1) && (id - LevelEdit(0)) % 2 == 0;
}
} // namespace

// The level is moved up by 64 and taken as a share of 127, on a scale of 40 times the logarithm.
// Thus 63 gives 0.0, 0 gives -11.9 and -63 gives -84.2. At -64 and below the logarithm has no
// finite value, so a question mark is shown.
void FormatDynamicLevelDb(int value, char* text, std::size_t size)
{
    const double r = (value + 64) / 127.0;
    if (r <= 0)
        std::snprintf(text, size, "?");
    else
        std::snprintf(text, size, "%5.1f db", 40.0 * std::log10(r));
}

void ShowDynamicLevelDb(win::HWND dialog, int valueControl, int displayControl)
{
    char text[32];
    FormatDynamicLevelDb(DlgItemNumber(dialog, valueControl), text, sizeof text);
    win::SetDlgItemText(dialog, displayControl, text);
}

// Wants the levels strictly falling, so equal neighbours are refused too: 40, 30, 30 stops at the
// second pair. It returns 0 after the first bad pair, and without a view it does so with no
// message. The focus goes to the first level, whichever pair failed.
int CheckDynamicsOrder(ScoreView* view, win::HWND dialog)
{
    for (int i = 0; i + 1 < kDynamicLevels; ++i)
    {
        // Numbers are cut to a signed byte, the form in which they are stored, so the order is
        // judged on the values as the table will hold them.
        const int upper = static_cast<std::int8_t>(DlgItemNumber(dialog, LevelEdit(i)));
        const int lower = static_cast<std::int8_t>(DlgItemNumber(dialog, LevelEdit(i + 1)));
        if (upper <= lower)
        {
            char text[128];
            LoadUiString(kDynamicsOrderString, text, sizeof text);
            if (view)
                view->MessageBox(text, nullptr, win::MB_OK);
            win::SetFocus(win::GetDlgItem(dialog, LevelEdit(0)));
            return 0;
        }
    }
    return 1;
}

// Rounds down to a power of two from 2 to 64, after keeping the low byte of the number. Thus 20
// becomes 16, 0 to 3 become 2, and the dialog's maximum of 128 becomes 64.
int LoosenessPowerOfTwo(int typed)
{
    const int v = typed & 0xFF;
    if (v < 4)
        return 2;
    if (v < 8)
        return 4;
    if (v < 16)
        return 8;
    if (v < 32)
        return 16;
    if (v < 64)
        return 32;
    return 64;
}

win::INT_PTR DynamicSettingsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!view || !view->document)
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        InitDynamicSettings(dialog, view->document);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_DYNAMIC_SETTINGS, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_NOTIFY:
    {
        const auto* header = reinterpret_cast<const win::NMHDR*>(lParam);
        if (!header || header->code != win::UDN_DELTAPOS)
            return 0;
        const int spin = static_cast<int>(header->idFrom);
        // Other spins are left to the system. The edit's id is the spin's less one, so this also
        // turns away ids that are not in the level rows.
        if (spin != kVolumeSpin && !IsLevelEdit(spin - 1))
            return 0;
        StepField(dialog, spin, reinterpret_cast<const win::NMUPDOWN*>(lParam)->iDelta);
        // The field holds the number: the control keeps no position of its own.
        win::SetWindowLongPtr(dialog, win::DWLP_MSGRESULT, 1);
        return 1;
    }
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        if (IsLevelEdit(id) && code == win::EN_CHANGE)
        {
            // Half the distance from the first edit is the level's number: distance 6 updates the
            // display of level 3.
            ShowDynamicLevelDb(dialog, id, LevelDisplay((id - LevelEdit(0)) / 2));
            return 1;
        }
        switch (id)
        {
        case kPlaybackDialogsReset:
            // Changes just the controls. Nothing is stored until OK, so Cancel still drops a
            // reset.
            ShowLevels(dialog, kResetLevels, kResetVolume, false);
            return 1;
        case win::IDOK:
            // With the levels out of order the dialog stays open, and the message still counts as
            // handled.
            if (view && view->document && StoreDynamicSettings(dialog, view))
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

// The length of a thirty-second note in milliseconds, an eighth of a quarter note: at tempo 120 it
// is 60000 / 960 = 62. The lower bound on the tempo keeps an empty or zero field from dividing by
// zero.
int MetronomeAuditionPeriod(int tempo)
{
    return 60000 / (std::max(tempo, kLeastSettingTempo) * 8);
}

win::INT_PTR MetronomeSetupDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!view || !view->document)
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        InitMetronomeSetup(dialog, view->document);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        // Zero tells the dialog manager to leave the focus alone, as InitMetronomeSetup has set it
        // to OK. Returning 1 would move it to the default first control.
        return 0;
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_METRONOME_SETUP, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_VSCROLL:
    {
        const int scroll = win::LOWORD(wParam);
        // Just the two arrow steps matter; the end-of-scroll message that follows them must not
        // step the field again.
        if (scroll != win::SB_LINEUP && scroll != win::SB_LINEDOWN)
            return 0;
        StepMetronomeField(dialog, win::GetDlgCtrlID(reinterpret_cast<win::HWND>(lParam)),
                           scroll == win::SB_LINEUP ? 1 : -1);
        return 1;
    }
    case win::WM_TIMER:
        if (wParam != static_cast<win::WPARAM>(kMetronomeAuditionTimer))
            return 0;
        EndAudition(dialog);
        return 1;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case kAuditionBar:
        case kAuditionBeat:
            Audition(dialog, win::LOWORD(wParam) == kAuditionBar);
            return 1;
        case win::IDOK:
            if (view && view->document)
                FinishMetronomeSetup(dialog, view);
            return 1;
        case win::IDCANCEL:
            win::KillTimer(dialog, kMetronomeAuditionTimer);
            // Auditions have written the tried values into the player, so Cancel has to put the
            // opening ones back.
            SetPlayerMetronome(gMetronome.copy);
            gPlayer.tempoQuarters = static_cast<std::uint32_t>(gMetronome.copy.tempo);
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

win::INT_PTR LoosenUpDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        if (!view || !view->document)
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        ScoreDocument* document = view->document;
        // The stored resolution is the distance from the first radio button, so the buttons need
        // consecutive ids in this order. Choosing the third one stores 2.
        win::CheckRadioButton(dialog, IDC_LOOSEN_UP_1024TH_NOTE, IDC_LOOSEN_UP_16TH_NOTE,
                              IDC_LOOSEN_UP_1024TH_NOTE + LoosenResolution(document));
        win::CheckDlgButton(dialog, IDC_LOOSEN_UP_DOTTED, LoosenDotted(document) ? win::BST_CHECKED : win::BST_UNCHECKED);
        const win::HWND spin = win::GetDlgItem(dialog, IDC_LOOSEN_UP_KEY_VELOCITY_LOOSENESS_SPIN);
        win::SendMessage(spin, win::UDM_SETRANGE, 0, win::MAKELPARAM(128, 0));
        SetDlgItemNumber(dialog, IDC_LOOSEN_UP_KEY_VELOCITY_LOOSENESS, VelocityLooseness(document));
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    }
    case win::WM_NOTIFY:
    {
        const auto* header = reinterpret_cast<const win::NMHDR*>(lParam);
        if (!header || header->code != win::UDN_DELTAPOS ||
            static_cast<int>(header->idFrom) != IDC_LOOSEN_UP_KEY_VELOCITY_LOOSENESS_SPIN)
            return 0;
        const int delta = reinterpret_cast<const win::NMUPDOWN*>(lParam)->iDelta;
        const int value = DlgItemNumber(dialog, IDC_LOOSEN_UP_KEY_VELOCITY_LOOSENESS) + (delta > 0 ? 1 : -1);
        SetDlgItemNumber(dialog, IDC_LOOSEN_UP_KEY_VELOCITY_LOOSENESS, std::clamp(value, 0, 128));
        // A dialog procedure passes a notification's result through DWLP_MSGRESULT. Nonzero stops
        // the control from moving its own position, and the edit remains the one place that holds
        // the number.
        win::SetWindowLongPtr(dialog, win::DWLP_MSGRESULT, 1);
        return 1;
    }
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (!view || !view->document)
            return 0;
        DocumentSettings& settings = view->document->settings;
        if (id >= IDC_LOOSEN_UP_1024TH_NOTE && id <= IDC_LOOSEN_UP_16TH_NOTE)
        {
            settings.bytes218[kResolutionByte] = static_cast<std::uint8_t>(id - IDC_LOOSEN_UP_1024TH_NOTE);
            return 1;
        }
        switch (id)
        {
        case IDC_LOOSEN_UP_DOTTED:
            settings.bytes218[kDottedByte] =
                PlaybackDialogsChecked(dialog, IDC_LOOSEN_UP_DOTTED) ? 1 : 0;
            return 1;
        case win::IDOK:
            // What is stored can differ from what was typed: 100 is kept as 64, and the dialog
            // shows 64 when it is opened again.
            settings.bytes218[kVelocityLoosenessByte] = static_cast<std::uint8_t>(
                LoosenessPowerOfTwo(DlgItemNumber(dialog, IDC_LOOSEN_UP_KEY_VELOCITY_LOOSENESS)));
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

int RunDynamicSettingsDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_DYNAMIC_SETTINGS, DynamicSettingsDlgProc));
}

int RunLoosenUpDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_LOOSEN_UP, LoosenUpDlgProc));
}

int RunMetronomeSetupDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_METRONOME_SETUP, MetronomeSetupDlgProc));
}

// ---- the Playback page ----

namespace
{
constexpr int kPlaybackPage = IDD_PLAYBACK_PAGE;
constexpr int kRtcString = 20088;
constexpr int kZuviOffText = 20084;
constexpr int kZuviOffCaption = 20085;
// The page asks with the texts without the blank line.
constexpr char kZuviOffPageText[] =
    "You will have to manually check and assign channels for all staves, voices, and instrument patches.\n"
    "Do you want to continue?";
constexpr int kZuviOnText = 20086;
constexpr int kZuviOnPageText = 20087;
constexpr char kZuviOnCaption[] = "Turn ON Auto-Assign MIDI Channels Option";
constexpr int kPlaybackDialogsApplyAction = 1;
constexpr int kPlaybackDialogsSetActiveAction = 4;
constexpr int kPlaybackDialogsHelpAction = 998;
// The bits of the two flag bytes that the page's boxes own. A new entry in kPlaybackFlags is
// stored only if its bit is in the mask for its byte.
constexpr std::uint8_t kDefaultFlagsMask = 0x1D;
constexpr std::uint8_t kDefaultFlags2Mask = 0x0B;
constexpr std::uint8_t kStyleShift = 5;

// Ties a check box to its bit; second selects playbackFlags2 instead of playbackFlags. Both
// showing and applying go through the table.
struct PageFlag
{
    int id;
    bool second;
    std::uint8_t bit;
};
constexpr PageFlag kPlaybackFlags[] = {
    {IDC_PLAYBACK_PAGE_PLAY_ATTACK_RELEASE_OFFSETS, true, PlayFlag2::kOffsets},
    {IDC_PLAYBACK_PAGE_SWING_EIGHTHS, false, PlayFlag::kSwingEighths},
    {IDC_PLAYBACK_PAGE_PLAY_LOOSE, false, PlayFlag::kLoose},
    {IDC_PLAYBACK_PAGE_SWING_SIXTEENTHS, false, PlayFlag::kSwingSixteenths},
    {IDC_PLAYBACK_PAGE_PLAY_NOTE_ORNAMENTS, true, PlayFlag2::kOrnaments},
    {IDC_PLAYBACK_PAGE_PLAY_SLURS, true, PlayFlag2::kSlurs},
    {IDC_PLAYBACK_PAGE_ZUVI_ZURA_INTERFACE, false, PlayFlag::kZuviZura},
};

struct PlaybackArrowField
{
    int edit;
    int low;
    int high;
};
constexpr PlaybackArrowField kPlaybackArrows[] = {
    {IDC_PLAYBACK_PAGE_TEMPO, kLeastSettingTempo, kMostSettingTempo},
    {IDC_PLAYBACK_PAGE_ADDITIONAL_VELOCITY, -127, 127},
    {IDC_PLAYBACK_PAGE_ADDITIONAL_TRANSPOSE, -127, 127},
    {IDC_PLAYBACK_PAGE_RTC_FREQUENCY, 1, 255},
    {IDC_PLAYBACK_PAGE_DURATION_OF_NOTES_AS_PERCENT, 0, 255},
};
// Runs parallel to kPlaybackArrows: the bar at one place steps the field at the same place there.
// Both lists must keep the same order and length.
constexpr int kPlaybackArrowBars[] = {
    IDC_PLAYBACK_PAGE_TEMPO_ARROWS, IDC_PLAYBACK_PAGE_ADDITIONAL_VELOCITY_ARROWS,
    IDC_PLAYBACK_PAGE_ADDITIONAL_TRANSPOSE_ARROWS, IDC_PLAYBACK_PAGE_RTC_FREQUENCY_ARROWS,
    IDC_PLAYBACK_PAGE_DURATION_OF_NOTES_AS_PERCENT_ARROWS,
};

// Raised while code fills the controls, so that the messages this causes are not taken for the
// user's. It is shared by the page and the dialog, and both ignore their commands until it is
// lowered again.
bool gPlaybackPageShowing = false;

void CheckBox(win::HWND page, int id, bool on)
{
    win::CheckDlgButton(page, id, on ? win::BST_CHECKED : win::BST_UNCHECKED);
}

void ShowPlaybackBlock(win::HWND page, const DocumentSettings& block)
{
    gPlaybackPageShowing = true;
    SetDlgItemNumber(page, IDC_PLAYBACK_PAGE_TEMPO, std::clamp<int>(block.tempo, kLeastSettingTempo, kMostSettingTempo));
    // Velocity and transpose are signed numbers kept in unsigned bytes: 251 is shown as -5.
    SetDlgItemNumber(page, IDC_PLAYBACK_PAGE_ADDITIONAL_VELOCITY, static_cast<std::int8_t>(block.bytes218[1]));
    SetDlgItemNumber(page, IDC_PLAYBACK_PAGE_ADDITIONAL_TRANSPOSE, static_cast<std::int8_t>(block.bytes218[0]));
    SetDlgItemNumber(page, IDC_PLAYBACK_PAGE_RTC_FREQUENCY, block.bytes218[2]);
    // A stored 0 stands for no setting and is shown as 100 percent.
    const int percent = block.unsettled226[0] ? block.unsettled226[0] : 100;
    SetDlgItemNumber(page, IDC_PLAYBACK_PAGE_DURATION_OF_NOTES_AS_PERCENT, percent);
    for (const PageFlag& f : kPlaybackFlags)
        CheckBox(page, f.id, ((f.second ? block.playbackFlags2 : block.playbackFlags) & f.bit) != 0);
    CheckBox(page, IDC_PLAYBACK_PAGE_FOLLOW_MUSIC, gFollowMusic != 0);
    CheckBox(page, IDC_PLAYBACK_PAGE_AUTO_REWIND, gAutoRewind != 0);
    CheckBox(page, IDC_PLAYBACK_PAGE_METRONOME_CLICK, gPlayMetro != 0);
    CheckBox(page, IDC_PLAYBACK_PAGE_MEASURE_COUNTDOWN, gPlayCountdown != 0);
    // The style sits in the top three bits, which can hold up to 7, but there are four buttons;
    // larger values show as the last one.
    const int style = std::min(block.playbackFlags2 >> kStyleShift, 3);
    win::CheckRadioButton(page, IDC_PLAYBACK_PAGE_MODERN, IDC_PLAYBACK_PAGE_BAROQUE, IDC_PLAYBACK_PAGE_MODERN + style);
    gPlaybackPageShowing = false;
}

// The question of a click on the Zuvi ZURA box; No puts the box back.
void AskZuviZura(win::HWND page, ScoreView* view, bool dialog)
{
    // The box has already flipped when its click arrives, so this is the state the user asks for,
    // not the old one.
    const bool on = PlaybackDialogsChecked(page, IDC_PLAYBACK_PAGE_ZUVI_ZURA_INTERFACE);
    char text[256] = {};
    char caption[128] = {};
    if (on)
    {
        LoadUiString(dialog ? kZuviOnText : kZuviOnPageText, text, sizeof text);
        std::snprintf(caption, sizeof caption, "%s", TranslateText(kZuviOnCaption));
    }
    else
    {
        if (dialog)
            LoadUiString(kZuviOffText, text, sizeof text);
        else
            std::snprintf(text, sizeof text, "%s", TranslateText(kZuviOffPageText));
        LoadUiString(kZuviOffCaption, caption, sizeof caption);
    }
    const int answer = view->MessageBox(text, caption, win::MB_YESNO);
    // Yes to turning the option off assigns channels to the document at once. The option's own bit
    // is not touched here; it is stored when the page or dialog is applied.
    if (answer != win::IDYES)
        CheckBox(page, IDC_PLAYBACK_PAGE_ZUVI_ZURA_INTERFACE, !on);
    else if (!on)
        AssignEasyMidiChannels(view->document, 0);
}

// Replaces the masked bits and keeps the rest. Flags 0xF2 with mask 0x1D and bits 0x05 become 0xE2
// | 0x05 = 0xE7, so a bit that is absent from the new value is cleared.
void StoreBits(std::uint8_t* flags, std::uint8_t mask, std::uint8_t bits)
{
    *flags = static_cast<std::uint8_t>((*flags & ~mask) | (bits & mask));
}

// Apply of the page: false (nothing stored) while the RTC frequency lies
// outside 1..255.
bool ApplyPlaybackPage(win::HWND page, ScoreView* view, bool dialog = false)
{
    ScoreDocument* document = view->document;
    // The RTC frequency is tested before anything is changed, and it is refused where the other
    // numbers are clamped. On false the settings, globals and player are as before.
    const int rtc = DlgItemNumber(page, IDC_PLAYBACK_PAGE_RTC_FREQUENCY);
    if (rtc < 1 || rtc > 255)
    {
        char text[128];
        LoadUiString(kRtcString, text, sizeof text);
        view->MessageBox(text, nullptr, win::MB_OK);
        win::SetFocus(win::GetDlgItem(page, IDC_PLAYBACK_PAGE_RTC_FREQUENCY));
        return false;
    }
    // The dialog has neither the durations nor the style: they stay.
    DocumentSettings block = dialog ? document->settings : document->previousSettings;
    if (!dialog)
    {
        const int percent = std::clamp(DlgItemNumber(page, IDC_PLAYBACK_PAGE_DURATION_OF_NOTES_AS_PERCENT), 0, 255);
        block.unsettled226[0] = static_cast<std::uint8_t>(percent);
    }
    // The stored style is the starting value, so it also stays when no button of the group is
    // checked.
    int style = std::min(block.playbackFlags2 >> kStyleShift, 3);
    if (!dialog)
        for (int i = 0; i < 4; ++i)
            if (PlaybackDialogsChecked(page, IDC_PLAYBACK_PAGE_MODERN + i))
                style = i;
    std::uint8_t flags = 0;
    std::uint8_t flags2 = static_cast<std::uint8_t>(style << kStyleShift);
    for (const PageFlag& f : kPlaybackFlags)
        if (PlaybackDialogsChecked(page, f.id))
            (f.second ? flags2 : flags) = static_cast<std::uint8_t>((f.second ? flags2 : flags) | f.bit);
    StoreBits(&block.playbackFlags, kDefaultFlagsMask, flags);
    // The mask is 0xEB, the page's bits and the three style bits. Style 2 arrives as 0x40 and
    // replaces the old style completely, while the bits outside the mask keep their values.
    StoreBits(&block.playbackFlags2, static_cast<std::uint8_t>(kDefaultFlags2Mask | 0xE0), flags2);
    block.bytes218[2] = static_cast<std::uint8_t>(rtc);
    block.tempo = static_cast<std::uint16_t>(std::clamp(DlgItemNumber(page, IDC_PLAYBACK_PAGE_TEMPO), kLeastSettingTempo, kMostSettingTempo));
    const int velocity = std::clamp(DlgItemNumber(page, IDC_PLAYBACK_PAGE_ADDITIONAL_VELOCITY), -127, 127);
    block.bytes218[1] = static_cast<std::uint8_t>(velocity);
    block.bytes218[0] =
        static_cast<std::uint8_t>(std::clamp(DlgItemNumber(page, IDC_PLAYBACK_PAGE_ADDITIONAL_TRANSPOSE), -127, 127));

    gFollowMusic = PlaybackDialogsChecked(page, IDC_PLAYBACK_PAGE_FOLLOW_MUSIC);
    gAutoRewind = PlaybackDialogsChecked(page, IDC_PLAYBACK_PAGE_AUTO_REWIND);
    gPlayMetro = PlaybackDialogsChecked(page, IDC_PLAYBACK_PAGE_METRONOME_CLICK);
    gPlayCountdown = PlaybackDialogsChecked(page, IDC_PLAYBACK_PAGE_MEASURE_COUNTDOWN);
    // The player has its own copies of these switches, so both sets are written together.
    gPlayer.followMusic = gFollowMusic;
    gPlayer.autoRewind = gAutoRewind;
    gPlayer.playMetronome = gPlayMetro;
    gPlayer.playCountdown = gPlayCountdown;
    gPlayer.additionalVelocity = static_cast<std::int8_t>(velocity);

    // While the defaults are edited the page writes to them in place of the document's settings.
    // The Playback Settings dialog writes to the document in either case.
    DocumentSettings& live = gEditingDefaults && !dialog ? gDefaultDocumentSettings : document->settings;
    for (DocumentSettings* target : {&document->previousSettings, &live})
    {
        target->unsettled226[0] = block.unsettled226[0];
        target->playbackFlags = block.playbackFlags;
        // Fixed velocity belongs to Dynamic Settings, so each target keeps its own bit and takes
        // the other seven from the block.
        target->playbackFlags2 = static_cast<std::uint8_t>((target->playbackFlags2 & PlayFlag2::kFixedVelocity) |
                                                           (block.playbackFlags2 & ~PlayFlag2::kFixedVelocity));
        // Just the first three bytes are the page's. Copying more would overwrite the looseness
        // values that Loosen Up has put into the document's settings with those from the older
        // copy.
        std::copy(block.bytes218, block.bytes218 + 3, target->bytes218);
        target->tempo = block.tempo;
    }
    if (!dialog && PlaybackDialogsChecked(page, IDC_PLAYBACK_PAGE_SAVE_AS_DEFAULT_FOR_NEW))
    {
        DocumentSettings& d = gDefaultDocumentSettings;
        d.unsettled226[0] = block.unsettled226[0];
        StoreBits(&d.playbackFlags, kDefaultFlagsMask, block.playbackFlags);
        // This mask leaves out the style bits, so saving as default does not carry the document's
        // style along. The looseness bytes are not copied either.
        StoreBits(&d.playbackFlags2, kDefaultFlags2Mask, block.playbackFlags2);
        std::copy(block.bytes218, block.bytes218 + 3, d.bytes218);
        d.tempo = block.tempo;
        // The editing copy of the defaults is brought in line before they are saved.
        gEditDocumentSettings = d;
        SaveDocumentDefaults();
        // Cleared so that a later Apply does not save the defaults again unasked. While the
        // defaults are edited the hidden box has to stay checked.
        if (!gEditingDefaults)
            CheckBox(page, IDC_PLAYBACK_PAGE_SAVE_AS_DEFAULT_FOR_NEW, false);
    }
    return true;
}

// Metronome Setup may have changed the tempo.
void ShowPlaybackTempo(win::HWND page, ScoreDocument* document)
{
    // The settings copy takes the tempo first, so that the copy, the document and the edit agree
    // before the next Apply.
    document->previousSettings.tempo = document->settings.tempo;
    gPlaybackPageShowing = true;
    SetDlgItemNumber(page, IDC_PLAYBACK_PAGE_TEMPO, std::clamp<int>(document->settings.tempo, kLeastSettingTempo, kMostSettingTempo));
    gPlaybackPageShowing = false;
}

void StepPlaybackField(win::HWND page, int bar, int step)
{
    for (std::size_t i = 0; i < std::size(kPlaybackArrowBars); ++i)
        if (kPlaybackArrowBars[i] == bar)
        {
            const PlaybackArrowField& f = kPlaybackArrows[i];
            // One step is added to whatever the edit holds, and the sum is clamped: a tempo
            // already at its upper limit stays there on another step up.
            SetDlgItemNumber(page, f.edit, std::clamp(DlgItemNumber(page, f.edit) + step, f.low, f.high));
            SetPropertyPageChanged(page, true);
        }
}

void PlaybackWizardButtons(win::HWND page)
{
    // Outside the new-score wizard the property sheet keeps its own buttons.
    if (gNewScoreWizard)
        win::SendMessage(win::GetParent(page), win::PSM_SETWIZBUTTONS, 0, win::PSWIZB_BACK | win::PSWIZB_NEXT);
}
} // namespace

win::INT_PTR PlaybackPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    int command = 0;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!view || !view->document)
        {
            win::EndDialog(page, 2);
            return 1;
        }
        InitPropertyPage(page);
        if (gEditingDefaults)
        {
            CheckBox(page, IDC_PLAYBACK_PAGE_SAVE_AS_DEFAULT_FOR_NEW, true);
            win::ShowWindow(win::GetDlgItem(page, IDC_PLAYBACK_PAGE_SAVE_AS_DEFAULT_FOR_NEW), win::SW_HIDE);
        }
        PlaybackWizardButtons(page);
        ShowPlaybackBlock(page, view->document->previousSettings);
        HideHelpButtonIfNoHelp(page, nullptr);
        return 1;
    case win::WM_HELP:
        return HelpForControl(page, kPlaybackPage, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_VSCROLL:
    {
        const int scroll = win::LOWORD(wParam);
        // Other scroll codes, such as the end of a scroll, must not count as a second step.
        if (scroll != win::SB_LINEUP && scroll != win::SB_LINEDOWN)
            return 0;
        StepPlaybackField(page, win::GetDlgCtrlID(reinterpret_cast<win::HWND>(lParam)),
                          scroll == win::SB_LINEUP ? 1 : -1);
        return 1;
    }
    case win::WM_NOTIFY:
        command = PropertyPageNotifyAction(page, msg, reinterpret_cast<const win::NMHDR*>(lParam));
        break;
    case win::WM_COMMAND:
        // Lets clicks through and drops the edits' change notices, whose ids would otherwise reach
        // the command switch.
        if (win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        command = win::LOWORD(wParam);
        break;
    default:
        return 0;
    }
    // Covers a missing document as well as clicks and notifications that arrive while
    // ShowPlaybackBlock or ShowPlaybackTempo is filling the controls.
    if (!view || !view->document || gPlaybackPageShowing)
        return 0;
    switch (command)
    {
    case kPlaybackDialogsSetActiveAction:
        gLastPrefsPage = kPlaybackPage;
        PlaybackWizardButtons(page);
        if (gEditingDefaults)
            CheckBox(page, IDC_PLAYBACK_PAGE_SAVE_AS_DEFAULT_FOR_NEW, true);
        return 0;
    case kPlaybackDialogsApplyAction:
        if (!ApplyPlaybackPage(page, view))
        {
            // The property sheet reads the result of an apply from DWLP_MSGRESULT; PSNRET_INVALID
            // keeps it open on this page. Returning 1 alone would merely say that the message was
            // handled.
            win::SetWindowLongPtr(page, win::DWLP_MSGRESULT, win::PSNRET_INVALID);
            return 1;
        }
        SetPropertyPageChanged(page, false);
        return 1;
    case kPlaybackDialogsHelpAction:
        return HelpForControl(page, kPlaybackPage, nullptr);
    case IDC_PLAYBACK_PAGE_ZUVI_ZURA_INTERFACE:
        AskZuviZura(page, view, false);
        return 1;
    case IDC_PLAYBACK_PAGE_LOOSENESS_SETUP:
        RunLoosenUpDialog(view, page);
        // Marked as changed however the looseness dialog was closed; for Dynamic Settings it takes
        // an OK.
        SetPropertyPageChanged(page, true);
        return 1;
    case IDC_PLAYBACK_PAGE_METRONOME:
        RunMetronomeSetupDialog(view, page);
        ShowPlaybackTempo(page, view->document);
        SetPropertyPageChanged(page, true);
        return 1;
    case IDC_PLAYBACK_PAGE_DYNAMIC_SETTINGS:
        if (RunDynamicSettingsDialog(view, page) == win::IDOK)
            SetPropertyPageChanged(page, true);
        return 1;
    default:
        return 0;
    }
}

SheetPage gPlaybackSheetPage = SheetPage::SheetPageWithIcon(kPlaybackPage, PlaybackPageProc, IDI_SHEET_PLAYBACK);

// ---- Playback Settings and Options ----

namespace
{
// The order gives the stored mode, which is twice the place: 0 for the beginning, 2 for this page
// and 4 for the measure range.
constexpr int kRangeRadios[3] = {IDC_PLAYBACK_SETTINGS_START_AT_BEGINNING, IDC_PLAYBACK_SETTINGS_START_WITH_THIS_PAGE,
                                 IDC_PLAYBACK_SETTINGS_PLAY_MEASURE_RANGE};

struct PlaybackDialogState
{
    // The document's settings at opening. They are compared on OK, so changes made through the
    // looseness and metronome dialogs in between count too.
    DocumentSettings opened;
};
PlaybackDialogState gPlaybackDialog;

int MeasureLimit(const ScoreView* view)
{
    // At least 1, because std::clamp needs an upper bound that is not below the lower one, and the
    // measure fields start at 1 even for a score without measures.
    return std::max<int>(view->document->settings.measureCount, 1);
}

void ShowRange(win::HWND dialog)
{
    const std::uint32_t mode = gPlayer.sessionRange[0];
    // A mode that is neither 4 nor 2 falls back to the first button, start at the beginning.
    const int radio = mode == 4 ? kRangeRadios[2] : mode == 2 ? kRangeRadios[1] : kRangeRadios[0];
    win::CheckRadioButton(dialog, kRangeRadios[0], kRangeRadios[2], radio);
    SetDlgItemNumber(dialog, IDC_PLAYBACK_SETTINGS_FROM, static_cast<int>(gPlayer.sessionRange[1]));
    SetDlgItemNumber(dialog, IDC_PLAYBACK_SETTINGS_TO, static_cast<int>(gPlayer.sessionRange[2]));
}

void StoreRange(win::HWND dialog, ScoreView* view)
{
    const int limit = MeasureLimit(view);
    // Measures count from 1. In a score of 12 measures a typed 20 becomes 12 and a 0 becomes 1.
    const int from = std::clamp(DlgItemNumber(dialog, IDC_PLAYBACK_SETTINGS_FROM), 1, limit);
    const int to = std::clamp(DlgItemNumber(dialog, IDC_PLAYBACK_SETTINGS_TO), 1, limit);
    gPlayer.sessionRange[1] = gPlayer.savedRange[1] = static_cast<std::uint32_t>(from);
    gPlayer.sessionRange[2] = gPlayer.savedRange[2] = static_cast<std::uint32_t>(to);
    // The mode is not read from the buttons: a click on one has already put it into the session
    // range, and OK makes it the saved one.
    gPlayer.savedRange[0] = gPlayer.sessionRange[0];
}
} // namespace

win::INT_PTR PlaybackSettingsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!view || !view->document)
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        gPlaybackDialog.opened = view->document->settings;
        // Each opening starts from the saved range. It has to be copied before ShowRange, which
        // reads the session's values.
        std::copy(std::begin(gPlayer.savedRange), std::end(gPlayer.savedRange), gPlayer.sessionRange);
        ShowRange(dialog);
        // Fills the fields through the Playback page's control ids, so the dialog's template has
        // to use the same numbers for the controls they share.
        ShowPlaybackBlock(dialog, view->document->settings);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_PLAYBACK_SETTINGS, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_VSCROLL:
    {
        const int scroll = win::LOWORD(wParam);
        if (!view || !view->document || (scroll != win::SB_LINEUP && scroll != win::SB_LINEDOWN))
            return 0;
        const int step = scroll == win::SB_LINEUP ? 1 : -1;
        const int bar = win::GetDlgCtrlID(reinterpret_cast<win::HWND>(lParam));
        // The range arrows come directly before their edits and depend on the score's length,
        // which a constant table cannot hold. The other arrows use the page's table.
        if (bar == IDC_PLAYBACK_SETTINGS_FROM_ARROWS || bar == IDC_PLAYBACK_SETTINGS_TO_ARROWS)
            SetDlgItemNumber(dialog, bar + 1, std::clamp(DlgItemNumber(dialog, bar + 1) + step, 1, MeasureLimit(view)));
        else
            StepPlaybackField(dialog, bar, step);
        return 1;
    }
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (!view || !view->document || gPlaybackPageShowing)
            return 0;
        for (int i = 0; i < 3; ++i)
            if (id == kRangeRadios[i])
            {
                // The session plays this range at once; Cancel keeps it.
                gPlayer.sessionRange[0] = static_cast<std::uint32_t>(2 * i);
                return 1;
            }
        switch (id)
        {
        case IDC_PLAYBACK_SETTINGS_ZUVI_ZURA_INTERFACE:
            AskZuviZura(dialog, view, true);
            return 1;
        case IDC_PLAYBACK_SETTINGS_LOOSENESS_SETUP:
            RunLoosenUpDialog(view, dialog);
            return 1;
        case IDC_PLAYBACK_SETTINGS_METRONOME:
            RunMetronomeSetupDialog(view, dialog);
            gPlaybackPageShowing = true;
            SetDlgItemNumber(dialog, IDC_PLAYBACK_SETTINGS_INITIAL_TEMPO,
                      std::clamp<int>(view->document->settings.tempo, kLeastSettingTempo, kMostSettingTempo));
            gPlaybackPageShowing = false;
            return 1;
        case win::IDOK:
            ScoreView::BeginUndoStep(view, kSettingsUndoCode, 0, kSettingsUndoKind);
            // On a refused RTC frequency the undo step just begun is closed, and the dialog stays
            // open for a correction.
            if (!ApplyPlaybackPage(dialog, view, true))
            {
                ScoreView::EndUndoStep(view, kSettingsUndoCode, 0, kSettingsUndoKind);
                return 1;
            }
            StoreRange(dialog, view);
            // Compares the settings byte by byte with the opening copy, so an OK that changed
            // nothing there does not mark the document. A new play range alone does not mark it
            // either, as it is kept in the player.
            if (std::memcmp(&view->document->settings, &gPlaybackDialog.opened, sizeof gPlaybackDialog.opened) != 0)
                SetDocumentModified(view->document);
            ScoreView::EndUndoStep(view, kSettingsUndoCode, 0, kSettingsUndoKind);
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

int RunPlaybackSettingsDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_PLAYBACK_SETTINGS, PlaybackSettingsDlgProc));
}
