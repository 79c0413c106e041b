/*
 * Runs five modal dialogs that edit the recording and transcription settings, each through a
 * dialog procedure that first offers the message to a shared help handler. Set-up works on
 * gRecordingCopy: stored options are loaded, corrected to the score, shown, then read back,
 * corrected again and stored on OK. The other dialogs work on gRecordSettings, where many clicks
 * take effect at once and Cancel does not undo them. Set-up opens the channel, quantization and
 * filter dialogs, and quantization opens the advanced one. The pending choices are file-level
 * variables, so only one instance of a dialog may be open at a time.
 */
#include "shell/RecordingDialogs.h"

#include "midi/MidiPlayer.h"
#include "midi/RecordSettings.h"
#include "model/ScoreDocument.h"
#include "notes/AccidentalInterpretationDialog.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/PlaybackDialogs.h"
#include "view/ScoreView.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdint>

namespace
{
bool IsChecked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

void SetCheck(win::HWND dialog, int id, bool on)
{
    win::CheckDlgButton(dialog, id, on ? win::BST_CHECKED : win::BST_UNCHECKED);
}

void Flip(std::uint8_t* flag)
{
    *flag = *flag ? 0 : 1;
}

bool HasDocument(const ScoreView* view)
{
    return view && view->document;
}

// Answers the help button's drawing and the help request of a dialog.
bool CommonHelpMessage(win::HWND dialog, int dialogId, win::UINT msg, win::LPARAM lParam, win::INT_PTR* result)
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

// ---- Set Quantization ----
constexpr int kNoteOnBase = IDC_SET_QUANTIZATION_NONE - 5;
// Subtracting a base from a radio button's id gives the stored grid value: the group's first
// button gives 5 and the sixth gives 10. This holds only while the ids of a group are consecutive.
constexpr int kNoteOffBase = IDC_SET_QUANTIZATION_NONE_1201 - 5;
constexpr int kLeastGrid = 5;
constexpr int kMostGrid = 10;

// The grid choice stays here until OK copies it to gRecordSettings, so Cancel leaves the stored
// grids as they were. The triplet, quintuplet and syncopation boxes do not pass through it.
struct QuantizationChoice
{
    int noteOn = 8;
    int noteOff = 8;
};
QuantizationChoice gQuantization;

// ---- Advanced Quantization ----
constexpr int kExtendBase = IDC_ADVANCED_QUANTIZATION_16TH - 8;
// Same scheme as the quantization bases: the error group's first button stands for 4 and the
// extend group's first for 8, so an extend limit of 10 selects the third button.
constexpr int kErrorBase = IDC_ADVANCED_QUANTIZATION_256TH - 4;
constexpr int kLeastExtend = 8;
constexpr int kMostExtend = 10;
constexpr int kLeastErrorLimit = 4;
constexpr int kMostErrorLimit = 9;

// The limits follow the settings flags, not the check boxes, so a flag must be flipped before this
// is called. Both loops need the ids of a radio group to be consecutive.
void EnableAdvancedLimits(win::HWND dialog)
{
    const RecordSettings& s = gRecordSettings;
    for (int id = IDC_ADVANCED_QUANTIZATION_16TH; id <= IDC_ADVANCED_QUANTIZATION_QUARTER; ++id)
        win::EnableWindow(win::GetDlgItem(dialog, id), s.extendNotes ? win::TRUE : win::FALSE);
    for (int id = IDC_ADVANCED_QUANTIZATION_256TH; id <= IDC_ADVANCED_QUANTIZATION_NO_LIMIT; ++id)
        win::EnableWindow(win::GetDlgItem(dialog, id), s.keepQuantizationError ? win::TRUE : win::FALSE);
}

// Clamps the two limits in gRecordSettings itself, so merely opening the dialog corrects a value
// out of range. Without the clamp, base plus limit would name a control outside its radio group:
// an extend limit of 0 would give the id eight below the first button.
void InitAdvancedQuantization(win::HWND dialog)
{
    RecordSettings& s = gRecordSettings;
    s.extendLimit = static_cast<std::uint8_t>(std::clamp<int>(s.extendLimit, kLeastExtend, kMostExtend));
    s.quantizationErrorLimit =
        static_cast<std::uint8_t>(std::clamp<int>(s.quantizationErrorLimit, kLeastErrorLimit, kMostErrorLimit));
    SetCheck(dialog, IDC_ADVANCED_QUANTIZATION_CLIP_NOTES_TO_REMOVE, s.clipNoteOfs != 0);
    SetCheck(dialog, IDC_ADVANCED_QUANTIZATION_EXTEND_NOTES_TO_FILL_GAPS, s.extendNotes != 0);
    SetCheck(dialog, IDC_ADVANCED_QUANTIZATION_RETAIN_ATTACK_RELEASE, s.keepQuantizationError != 0);
    win::CheckRadioButton(dialog, IDC_ADVANCED_QUANTIZATION_16TH, IDC_ADVANCED_QUANTIZATION_QUARTER,
                          kExtendBase + s.extendLimit);
    win::CheckRadioButton(dialog, IDC_ADVANCED_QUANTIZATION_256TH, IDC_ADVANCED_QUANTIZATION_NO_LIMIT,
                          kErrorBase + s.quantizationErrorLimit);
    EnableAdvancedLimits(dialog);
}

// ---- MIDI Message Filter ----
struct FilterBox
{
    int id;
    // A pointer to member lets one table serve both the initial state and the clicks; a box added
    // to kFilterBoxes needs no further code.
    std::uint8_t RecordSettings::*flag;
};
constexpr FilterBox kFilterBoxes[] = {
    {IDC_MIDI_MESSAGE_FILTER_TEMPO, &RecordSettings::filterTempo},
    {IDC_MIDI_MESSAGE_FILTER_KEY_PRESSURE, &RecordSettings::filterKeyPressure},
    {IDC_MIDI_MESSAGE_FILTER_CONTROLLERS, &RecordSettings::filterControllers},
    {IDC_MIDI_MESSAGE_FILTER_PATCH_CHANGE, &RecordSettings::filterPrograms},
    {IDC_MIDI_MESSAGE_FILTER_CHANNEL_PRESSURE, &RecordSettings::filterChannelPressure},
    {IDC_MIDI_MESSAGE_FILTER_PITCH_WHEEL, &RecordSettings::filterPitchBend},
    {IDC_MIDI_MESSAGE_FILTER_TEMPO_1309, &RecordSettings::hideTempo},
    {IDC_MIDI_MESSAGE_FILTER_KEY_PRESSURE_1303, &RecordSettings::hideKeyPressure},
    {IDC_MIDI_MESSAGE_FILTER_CONTROLLERS_1304, &RecordSettings::hideControllers},
    {IDC_MIDI_MESSAGE_FILTER_PATCH_CHANGE_1305, &RecordSettings::hidePrograms},
    {IDC_MIDI_MESSAGE_FILTER_CHANNEL_PRESSURE_1306, &RecordSettings::hideChannelPressure},
    {IDC_MIDI_MESSAGE_FILTER_PITCH_WHEEL_1307, &RecordSettings::hidePitchBend},
};

// ---- Channel-Staff Assignments ----
constexpr int kChannels = 16;

// Channels count from 0 here. Channel 1's edit field has an id of its own; from channel 2 on the
// ids advance by two, so channel index 3 is at CHANNEL_2 + 4.
int ChannelEdit(int channel)
{
    return channel == 0 ? IDC_CHANNEL_STAFF_ASSIGNMENTS_CHANNEL_1 : IDC_CHANNEL_STAFF_ASSIGNMENTS_CHANNEL_2 + 2 * (channel - 1);
}
// Past the first channel, the spin's id sits directly before its edit field's, which is why the
// edit ids advance by two.
int ChannelSpin(int channel)
{
    return channel == 0 ? IDC_CHANNEL_STAFF_ASSIGNMENTS_CHANNEL_1_SPIN : ChannelEdit(channel) - 1;
}

// Never below 1, so that 1..limit is a valid range for spins and clamps even when the score
// reports no staves; std::clamp is undefined when its upper bound is below its lower. The view and
// its document must exist, so callers test HasDocument first.
int StaffLimit(const ScoreView* view)
{
    return std::max<int>(view->document->staffCount, 1);
}

int MeasureLimit(const ScoreView* view)
{
    return std::max<int>(view->document->measureCount, 1);
}

// ---- Recording Setup and Options ----
RecordingOptions gRecordingCopy;

// UDM_SETRANGE packs both bounds in one LPARAM as 16-bit values, the upper one in the low word.
// Hence high comes before low in MAKELPARAM.
void SetSpinRange(win::HWND dialog, int spin, int low, int high)
{
    win::SendDlgItemMessage(dialog, spin, win::UDM_SETRANGE, 0, win::MAKELPARAM(high, low));
}

// Derives the enabled states from gRecordingCopy, not from the controls, so a handler must update
// the copy before calling this. Mode 1 opens the split fields, mode 2 the channel button, and the
// punch flag the punch fields.
void EnableRecordingControls(win::HWND dialog)
{
    const RecordingOptions& o = gRecordingCopy;
    const win::BOOL split = o.recordMode == 1 ? win::TRUE : win::FALSE;
    EnableDlgItems(dialog, split,
                   {IDC_RECORDING_SETUP_SPLIT_STAFF_1218, IDC_RECORDING_SETUP_SPLIT_STAFF_1218_SPIN,
                    IDC_RECORDING_SETUP_SPLIT_POINT, IDC_RECORDING_SETUP_SPLIT_POINT_SPIN});
    EnableDlgItems(dialog, o.recordMode == 2 ? win::TRUE : win::FALSE, {IDC_RECORDING_SETUP_ASSIGN_CHANNELS_TO_STAVES});
    EnableDlgItems(dialog, o.punch ? win::TRUE : win::FALSE,
                   {IDC_RECORDING_SETUP_PUNCH_IN, IDC_RECORDING_SETUP_PUNCH_IN_SPIN, IDC_RECORDING_SETUP_PUNCH_OUT,
                    IDC_RECORDING_SETUP_PUNCH_OUT_SPIN});
}

void ShowRecordingCopy(win::HWND dialog)
{
    const RecordingOptions& o = gRecordingCopy;
    SetDlgItemNumber(dialog, IDC_RECORDING_SETUP_RECORD_STAFF, o.recordStaff);
    // Modes 0, 1 and 2 map to three consecutive radio ids; the clamp keeps a mode out of range,
    // such as 7, on the last button.
    win::CheckRadioButton(dialog, IDC_RECORDING_SETUP_SINGLE_STAFF, IDC_RECORDING_SETUP_MULTICHANNEL,
                          IDC_RECORDING_SETUP_SINGLE_STAFF + std::clamp(o.recordMode, 0, 2));
    SetDlgItemNumber(dialog, IDC_RECORDING_SETUP_SPLIT_STAFF_1218, o.splitStaff);
    SetDlgItemNumber(dialog, IDC_RECORDING_SETUP_SPLIT_POINT, o.splitPoint);
    SetCheck(dialog, IDC_RECORDING_SETUP_USE_PUNCH_IN_AND_OUT, o.punch);
    SetDlgItemNumber(dialog, IDC_RECORDING_SETUP_PUNCH_IN, o.punchIn);
    SetDlgItemNumber(dialog, IDC_RECORDING_SETUP_PUNCH_OUT, o.punchOut);
    SetCheck(dialog, IDC_RECORDING_SETUP_AUTO_REWIND, o.autoRewind);
    SetCheck(dialog, IDC_RECORDING_SETUP_METRONOME_CLICK, o.metronome);
    SetCheck(dialog, IDC_RECORDING_SETUP_MEASURE_COUNTDOWN, o.countdown);
    SetCheck(dialog, IDC_RECORDING_SETUP_ECHO_MIDI_INPUT, o.echo);
    SetCheck(dialog, IDC_RECORDING_SETUP_KEEP_MIDI_DATA, o.keepMidi);
    EnableRecordingControls(dialog);
}

// Serves both opening and Reset: it discards edits in the copy and starts again from the stored
// options, corrected for the present score.
void LoadRecordingCopy(win::HWND dialog, const ScoreView* view)
{
    gRecordingCopy = StoredRecordingOptions();
    NormaliseRecordingOptions(&gRecordingCopy, StaffLimit(view), MeasureLimit(view));
    ShowRecordingCopy(dialog);
}

// Takes the numbers as typed, so CorrectRecordingOptionsOnOk must run before they are stored. The
// record mode is not read here because the radio clicks already keep it in the copy.
void ReadRecordingFields(win::HWND dialog)
{
    RecordingOptions& o = gRecordingCopy;
    o.recordStaff = DlgItemNumber(dialog, IDC_RECORDING_SETUP_RECORD_STAFF);
    o.splitStaff = DlgItemNumber(dialog, IDC_RECORDING_SETUP_SPLIT_STAFF_1218);
    o.splitPoint = DlgItemNumber(dialog, IDC_RECORDING_SETUP_SPLIT_POINT);
    o.punch = IsChecked(dialog, IDC_RECORDING_SETUP_USE_PUNCH_IN_AND_OUT);
    o.punchIn = DlgItemNumber(dialog, IDC_RECORDING_SETUP_PUNCH_IN);
    o.punchOut = DlgItemNumber(dialog, IDC_RECORDING_SETUP_PUNCH_OUT);
    o.autoRewind = IsChecked(dialog, IDC_RECORDING_SETUP_AUTO_REWIND);
    o.metronome = IsChecked(dialog, IDC_RECORDING_SETUP_METRONOME_CLICK);
    o.countdown = IsChecked(dialog, IDC_RECORDING_SETUP_MEASURE_COUNTDOWN);
    o.echo = IsChecked(dialog, IDC_RECORDING_SETUP_ECHO_MIDI_INPUT);
    o.keepMidi = IsChecked(dialog, IDC_RECORDING_SETUP_KEEP_MIDI_DATA);
}

// Choosing split mode proposes the staff after the record staff. With 3 staves, record staff 2
// gives split staff 3, while record staff 3 also gives 3; if that equality remains, OK turns the
// mode back to 0.
void ChooseSplitMode(win::HWND dialog, const ScoreView* view)
{
    RecordingOptions& o = gRecordingCopy;
    const int staves = StaffLimit(view);
    // Fetched from the field first, since the copy does not follow what the user types there.
    o.recordStaff = DlgItemNumber(dialog, IDC_RECORDING_SETUP_RECORD_STAFF);
    if (o.recordStaff < 1 || o.recordStaff > staves)
        o.recordStaff = 1;
    o.splitStaff = std::min(o.recordStaff + 1, staves);
    o.recordMode = 1;
    SetDlgItemNumber(dialog, IDC_RECORDING_SETUP_RECORD_STAFF, o.recordStaff);
    SetDlgItemNumber(dialog, IDC_RECORDING_SETUP_SPLIT_STAFF_1218, o.splitStaff);
    EnableRecordingControls(dialog);
}

// A sub-dialog's button: the focus comes back to it after a Cancel.
void RunSubDialog(win::HWND dialog, int button, int result)
{
    if (result != win::IDOK)
        win::SetFocus(win::GetDlgItem(dialog, button));
}
} // namespace

// ---- the copy of the recording options ----

RecordingOptions StoredRecordingOptions()
{
    const PlayerSettings& s = gPlayer.settings;
    RecordingOptions o;
    o.recordStaff = s.recordStaff;
    o.recordMode = s.recordMode;
    o.splitStaff = s.splitStaff;
    o.splitPoint = s.splitKey;
    o.punch = gPlayer.recordRange != 0;
    o.punchIn = static_cast<int>(gPlayer.savedRange[1]);
    o.punchOut = static_cast<int>(gPlayer.savedRange[2]);
    o.autoRewind = gPlayer.autoRewind != 0;
    o.metronome = s.recordMetronome != 0;
    o.countdown = s.recordCountdown != 0;
    o.echo = gPlayer.recordEcho != 0;
    o.keepMidi = gPlayer.keepMidi != 0;
    return o;
}

// Makes options stored under one score fit another. The record staff is corrected before the split
// staff because the latter is derived from it.
void NormaliseRecordingOptions(RecordingOptions* o, int staffCount, int measureCount)
{
    if (o->punchIn < 1)
        o->punchIn = 1;
    // An end that is missing or past the score becomes the last measure: with 24 measures, both 0
    // and 30 become 24.
    if (o->punchOut < 1 || o->punchOut > measureCount)
        o->punchOut = measureCount;
    if (o->recordStaff < 1 || o->recordStaff > staffCount)
        o->recordStaff = 1;
    // With one staff, record staff 1 and split staff 2, the derived staff is again 2, which does
    // not exist, so split mode is given up and the split staff set to 1. With 4 staves, record
    // staff 2 and split staff 6 give split staff 3 and the mode stays.
    if (o->splitStaff > staffCount)
    {
        o->splitStaff = o->recordStaff + 1;
        if (o->splitStaff > staffCount && o->recordMode == 1)
        {
            o->recordMode = 0;
            o->splitStaff = 1;
        }
    }
    // Two equal staves leave nothing to split, so the mode falls back to single staff.
    if (o->recordMode == 1 && o->recordStaff == o->splitStaff)
        o->recordMode = 0;
}

// Checks the typed values. Later corrections rest on earlier ones: punch-out is compared with the
// corrected punch-in, and the split staff is derived from the corrected record staff.
void CorrectRecordingOptionsOnOk(RecordingOptions* o, int staffCount, int measureCount)
{
    if (o->punchIn < 1 || o->punchIn > measureCount)
        o->punchIn = 1;
    // A punch-out before the punch-in moves to the measure after it: 5 and 3 become 5 and 6. Equal
    // values pass.
    if (o->punchOut < o->punchIn)
        o->punchOut = o->punchIn + 1;
    if (o->recordStaff < 1 || o->recordStaff > staffCount)
        o->recordStaff = 1;
    // In a one-staff score the fallback yields 1, the same as the record staff, and the last test
    // below then leaves split mode.
    if (o->splitStaff < 1 || o->splitStaff > staffCount)
        o->splitStaff = std::min(o->recordStaff + 1, staffCount);
    // MIDI key numbers run from 0 to 127, but the spin and the field admit more.
    o->splitPoint = std::clamp(o->splitPoint, 0, 127);
    if (o->recordMode == 1 && o->recordStaff == o->splitStaff)
        o->recordMode = 0;
}

// Expects corrected options: the casts to a byte keep only the low eight bits, so an uncorrected
// 300 would be stored as 44. StoredRecordingOptions reads the same fields back, apart from
// sessionRange.
void StoreRecordingOptions(const RecordingOptions& o)
{
    PlayerSettings& s = gPlayer.settings;
    s.recordStaff = static_cast<std::uint8_t>(o.recordStaff);
    s.recordMode = static_cast<std::uint8_t>(o.recordMode);
    s.splitStaff = static_cast<std::uint8_t>(o.splitStaff);
    s.splitKey = static_cast<std::uint8_t>(o.splitPoint);
    gPlayer.recordRange = o.punch ? 1 : 0;
    // Both ranges are set: savedRange is what the dialog loads next time, and sessionRange is kept
    // equal to it.
    gPlayer.savedRange[1] = gPlayer.sessionRange[1] = static_cast<std::uint32_t>(o.punchIn);
    gPlayer.savedRange[2] = gPlayer.sessionRange[2] = static_cast<std::uint32_t>(o.punchOut);
    gPlayer.autoRewind = o.autoRewind ? 1 : 0;
    s.recordMetronome = o.metronome ? 1 : 0;
    s.recordCountdown = o.countdown ? 1 : 0;
    gPlayer.recordEcho = o.echo ? 1 : 0;
    gPlayer.keepMidi = o.keepMidi ? 1 : 0;
}

// ---- dialog procedures ----

win::INT_PTR SetQuantizationDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (CommonHelpMessage(dialog, IDD_SET_QUANTIZATION, msg, lParam, &result))
        return result;
    ScoreView* view = CurrentDialogView();
    RecordSettings& s = gRecordSettings;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!HasDocument(view))
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        // The clamped values go to the pending choice; the stored ones change only on OK. Values
        // from 5 to 10 are needed for base plus value to land on a button of the group.
        gQuantization.noteOn = std::clamp<int>(s.preQuantization, kLeastGrid, kMostGrid);
        gQuantization.noteOff = std::clamp<int>(s.postQuantization, kLeastGrid, kMostGrid);
        win::CheckRadioButton(dialog, IDC_SET_QUANTIZATION_NONE, IDC_SET_QUANTIZATION_QUARTER,
                              kNoteOnBase + gQuantization.noteOn);
        win::CheckRadioButton(dialog, IDC_SET_QUANTIZATION_NONE_1201, IDC_SET_QUANTIZATION_QUARTER_1206,
                              kNoteOffBase + gQuantization.noteOff);
        // Clicks on these three boxes flip the settings bytes directly, so Cancel does not restore
        // them. The boxes must start out equal to the bytes, or box and byte would stay opposite
        // from then on.
        SetCheck(dialog, IDC_SET_QUANTIZATION_ALLOW_TRIPLETS, s.allowTriplets != 0);
        SetCheck(dialog, IDC_SET_QUANTIZATION_ALLOW_QUINTUPLETS, s.allowQuin != 0);
        SetCheck(dialog, IDC_SET_QUANTIZATION_ALLOW_SYNCOPATION, s.allowSyncopation != 0);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (id >= IDC_SET_QUANTIZATION_NONE && id <= IDC_SET_QUANTIZATION_QUARTER)
            gQuantization.noteOn = id - kNoteOnBase;
        else if (id >= IDC_SET_QUANTIZATION_NONE_1201 && id <= IDC_SET_QUANTIZATION_QUARTER_1206)
            gQuantization.noteOff = id - kNoteOffBase;
        else if (id == IDC_SET_QUANTIZATION_ALLOW_TRIPLETS)
            Flip(&s.allowTriplets);
        else if (id == IDC_SET_QUANTIZATION_ALLOW_QUINTUPLETS)
            Flip(&s.allowQuin);
        else if (id == IDC_SET_QUANTIZATION_ALLOW_SYNCOPATION)
            Flip(&s.allowSyncopation);
        else if (id == IDC_SET_QUANTIZATION_ADVANCED)
            RunSubDialog(dialog, id, RunAdvancedQuantizationDialog(view, dialog));
        else if (id == win::IDOK)
        {
            s.preQuantization = gQuantization.noteOn;
            s.postQuantization = gQuantization.noteOff;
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

win::INT_PTR AdvancedQuantizationDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (CommonHelpMessage(dialog, IDD_ADVANCED_QUANTIZATION, msg, lParam, &result))
        return result;
    RecordSettings& s = gRecordSettings;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        InitAdvancedQuantization(dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (id == IDC_ADVANCED_QUANTIZATION_CLIP_NOTES_TO_REMOVE)
            Flip(&s.clipNoteOfs);
        else if (id == IDC_ADVANCED_QUANTIZATION_EXTEND_NOTES_TO_FILL_GAPS)
        {
            Flip(&s.extendNotes);
            EnableAdvancedLimits(dialog);
        }
        else if (id == IDC_ADVANCED_QUANTIZATION_RETAIN_ATTACK_RELEASE)
        {
            Flip(&s.keepQuantizationError);
            DeriveTranscriptionLimits();
            EnableAdvancedLimits(dialog);
        }
        else if (id >= IDC_ADVANCED_QUANTIZATION_16TH && id <= IDC_ADVANCED_QUANTIZATION_QUARTER)
            s.extendLimit = static_cast<std::uint8_t>(id - kExtendBase);
        else if (id >= IDC_ADVANCED_QUANTIZATION_256TH && id <= IDC_ADVANCED_QUANTIZATION_NO_LIMIT)
        {
            s.quantizationErrorLimit = static_cast<std::uint8_t>(id - kErrorBase);
            DeriveTranscriptionLimits();
        }
        else if (id == win::IDOK || id == win::IDCANCEL)
        {
            // The clicks took effect already; both ends keep them.
            DeriveTranscriptionLimits();
            win::EndDialog(dialog, id);
        }
        else
            return 0;
        return 1;
    }
    default:
        return 0;
    }
}

win::INT_PTR MidiMessageFilterDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (CommonHelpMessage(dialog, IDD_MIDI_MESSAGE_FILTER, msg, lParam, &result))
        return result;
    RecordSettings& s = gRecordSettings;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        for (const FilterBox& box : kFilterBoxes)
            SetCheck(dialog, box.id, s.*box.flag != 0);
        // These two boxes have no flag in the table. They are ticked, disabled and hidden, so the
        // user can neither see nor change them.
        for (const int id : {IDC_MIDI_MESSAGE_FILTER_SYSTEM_EXCLUSIVE, IDC_MIDI_MESSAGE_FILTER_SYSTEM_EXCLUSIVE_1308})
        {
            SetCheck(dialog, id, true);
            win::EnableWindow(win::GetDlgItem(dialog, id), win::FALSE);
            win::ShowWindow(win::GetDlgItem(dialog, id), win::SW_HIDE);
        }
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    case win::WM_KEYDOWN:
        if (wParam != win::VK_F1)
            return 0;
        HelpForControl(dialog, IDD_MIDI_MESSAGE_FILTER, nullptr);
        return 1;
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        for (const FilterBox& box : kFilterBoxes)
            if (box.id == id)
            {
                Flip(&(s.*box.flag));
                return 1;
            }
        // The flags changed with each click, so OK and Cancel do the same here: they close the
        // dialog with their own id as the result.
        if (id != win::IDOK && id != win::IDCANCEL)
            return 0;
        win::EndDialog(dialog, id);
        return 1;
    }
    default:
        return 0;
    }
}

win::INT_PTR ChannelStaffDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (CommonHelpMessage(dialog, IDD_CHANNEL_STAFF_ASSIGNMENTS, msg, lParam, &result))
        return result;
    ScoreView* view = CurrentDialogView();
    // One entry per MIDI channel, holding a staff number that counts from 1.
    std::uint8_t* table = gRecordSettings.channelStaff;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!HasDocument(view))
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        // 0xFF in the first entry marks a table not yet filled in. Channels 1 to 16 then get
        // staves 1 to 16, written straight to the settings, so this default outlasts a Cancel.
        if (table[0] == 0xFF)
            for (int c = 0; c < kChannels; ++c)
                table[c] = static_cast<std::uint8_t>(c + 1);
        for (int c = 0; c < kChannels; ++c)
        {
            SetSpinRange(dialog, ChannelSpin(c), 1, StaffLimit(view));
            SetDlgItemNumber(dialog, ChannelEdit(c), table[c]);
        }
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (id == win::IDOK)
        {
            // Typed numbers pass the spins' limits: each is kept to a staff
            // the recording can index.
            const int staves = HasDocument(view) ? StaffLimit(view) : 1;
            // In a score with 4 staves a field left at 16 is stored as 4, and 0 is stored as 1.
            for (int c = 0; c < kChannels; ++c)
                table[c] = static_cast<std::uint8_t>(std::clamp(DlgItemNumber(dialog, ChannelEdit(c)), 1, staves));
            win::EndDialog(dialog, win::IDOK);
            return 1;
        }
        if (id == win::IDCANCEL)
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

win::INT_PTR RecordingSetupDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (CommonHelpMessage(dialog, IDD_RECORDING_SETUP, msg, lParam, &result))
        return result;
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!HasDocument(view))
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        SetSpinRange(dialog, IDC_RECORDING_SETUP_RECORD_STAFF_SPIN, 1, StaffLimit(view));
        SetSpinRange(dialog, IDC_RECORDING_SETUP_SPLIT_STAFF_1218_SPIN, 1, StaffLimit(view));
        // 0x7FFF is the largest bound that fits the message's signed 16-bit range; OK cuts the
        // split point down to 127.
        SetSpinRange(dialog, IDC_RECORDING_SETUP_SPLIT_POINT_SPIN, 0, 0x7FFF);
        SetSpinRange(dialog, IDC_RECORDING_SETUP_PUNCH_IN_SPIN, 1, MeasureLimit(view));
        SetSpinRange(dialog, IDC_RECORDING_SETUP_PUNCH_OUT_SPIN, 1, MeasureLimit(view));
        LoadRecordingCopy(dialog, view);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (!HasDocument(view))
            return 0;
        switch (id)
        {
        case IDC_RECORDING_SETUP_SINGLE_STAFF:
        case IDC_RECORDING_SETUP_MULTICHANNEL:
            // Single staff gives 0 and multichannel 2. Split has its own case because it also
            // proposes staves.
            gRecordingCopy.recordMode = id - IDC_RECORDING_SETUP_SINGLE_STAFF;
            EnableRecordingControls(dialog);
            return 1;
        case IDC_RECORDING_SETUP_SPLIT_STAFF:
            ChooseSplitMode(dialog, view);
            return 1;
        case IDC_RECORDING_SETUP_USE_PUNCH_IN_AND_OUT:
            gRecordingCopy.punch = IsChecked(dialog, id);
            EnableRecordingControls(dialog);
            return 1;
        case IDC_RECORDING_SETUP_ASSIGN_CHANNELS_TO_STAVES:
            // The channel, quantization and filter dialogs store their own results, so cancelling
            // the set-up dialog afterwards does not take them back.
            RunSubDialog(dialog, id, RunChannelStaffDialog(view, dialog));
            return 1;
        case IDC_RECORDING_SETUP_ACCIDENTALS:
            RunSubDialog(dialog, id, RunAccidentalInterpretationDialog(view, 0, false));
            return 1;
        case IDC_RECORDING_SETUP_QUANTIZATION:
            RunSubDialog(dialog, id, RunSetQuantizationDialog(view, dialog));
            return 1;
        case IDC_RECORDING_SETUP_FILTERS:
            RunSubDialog(dialog, id, RunMidiMessageFilterDialog(view, dialog));
            return 1;
        case IDC_RECORDING_SETUP_METRONOME:
            RunSubDialog(dialog, id, RunMetronomeSetupDialog(view, dialog));
            return 1;
        case IDC_RECORDING_SETUP_RESET:
            // Returns to the stored options, not to the defaults in RecordingOptions.
            LoadRecordingCopy(dialog, view);
            return 1;
        case win::IDOK:
            // Read, correct, store: storing first would cut unchecked numbers down to a byte.
            ReadRecordingFields(dialog);
            CorrectRecordingOptionsOnOk(&gRecordingCopy, StaffLimit(view), MeasureLimit(view));
            StoreRecordingOptions(gRecordingCopy);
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

int RunSetQuantizationDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_SET_QUANTIZATION, SetQuantizationDlgProc));
}

int RunAdvancedQuantizationDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_ADVANCED_QUANTIZATION, AdvancedQuantizationDlgProc));
}

int RunMidiMessageFilterDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_MIDI_MESSAGE_FILTER, MidiMessageFilterDlgProc));
}

int RunChannelStaffDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_CHANNEL_STAFF_ASSIGNMENTS, ChannelStaffDlgProc));
}

int RunRecordingSetupDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_RECORDING_SETUP, RecordingSetupDlgProc));
}
