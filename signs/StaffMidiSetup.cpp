/*
 * Edits the instrument setup of one staff: port, channel, patch and timbre for four voices, plus
 * velocity, pan and clef. Both dialogs work on the shared globals gStaffDialogSettings and
 * gStaffDialogClef, which LoadEditedStaff must have filled, while gStaffRun holds the state of the
 * open run. Opening begins an undo step and saves a copy of the record; OK writes the record to
 * the staff and Cancel puts the copy back, and both then end the step. A percussion type chooser
 * can open on top of the detailed dialog and shares its run. The tool handler at the end starts
 * the whole sequence from a mouse click in the score.
 */
#include "signs/StaffMidiSetup.h"

#include "midi/MidiPlayer.h"
#include "model/DocumentPool.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/PercussionMaps.h"
#include "notes/PitchModel.h"
#include "shell/DialogRunners.h"
#include "model/UserServices.h"
#include "signs/StaffInstruments.h"
#include "signs/ToolServices.h"
#include "view/ScoreView.h"
#include "view/StaffStepSnap.h"
#include "view/ToolPalette.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace
{
constexpr int kVoices = 4;
constexpr int kPorts = 8;
// The pan slider has positions 0 to 16 and the record stores position times 8, so the centre
// position 8 is stored as 64.
constexpr int kPanStep = 8;
constexpr int kPanPositions = 16;
// Put into the velocity field when a typed value falls outside 0..127.
constexpr int kDefaultBaseVelocity = 64;
constexpr int kUndoCode = 24;
constexpr int kUndoCode3 = 6;
constexpr int kStaffMidiSetupStaffString = 300;
constexpr int kNoneString = 54;
constexpr int kToolStatusString = 1044;

namespace Dlg831
{
constexpr int StaffNumber = 1154;
constexpr int StaffName = 1153;
// The control arrays are indexed by voice, 0 to 3. IndexOf searches them to turn a control id back
// into a voice, so the order within each array matters.
constexpr int Port[kVoices] = {1156, 1158, 1160, 1162};
constexpr int PortBar[kVoices] = {1155, 1157, 1159, 1161};
constexpr int Channel[kVoices] = {1115, 1117, 1119, 1121};
constexpr int ChannelBar[kVoices] = {1114, 1116, 1118, 1120};
constexpr int Patch[kVoices] = {1123, 1125, 1127, 1129};
constexpr int PatchBar[kVoices] = {1122, 1124, 1126, 1128};
constexpr int Combo[kVoices] = {1300, 1301, 1302, 1303};
constexpr int Timbre[kVoices] = {1131, 1133, 1135, 1137};
constexpr int TimbreBar[kVoices] = {1130, 1132, 1134, 1136};
constexpr int Velocity = 1164;
constexpr int VelocityBar = 1163;
constexpr int SortPatch = 3406;
constexpr int SortInstrument = 3407;
constexpr int EasyPercussion = 3477;
constexpr int Pan = 4275;
constexpr int PanValue = 4277;
constexpr int Reset = 1100;
} // namespace Dlg831

namespace Dlg622
{
constexpr int StaffNumber = 3417;
constexpr int Name = 3419;
constexpr int Standard = 3457;
constexpr int Combo[kVoices] = {3421, 3422, 3423, 3424};
constexpr int UseDefault[kVoices] = {3468, 3469, 3470, 3471};
constexpr int KeysNote = 3476;
constexpr int Pan = 4276;
constexpr int PanValue = 4278;
constexpr int NameFromInstrument = 4281;
} // namespace Dlg622

// The choices of the percussion chooser, looped over both to recognise a click and to find the
// checked button at OK.
constexpr int kTypeButtons[] = {PercussionTypeButton::General, PercussionTypeButton::Pas,
                                PercussionTypeButton::Band, PercussionTypeButton::Other};

// The sort choice of dialog 831, kept for the program run.
bool gSortByInstrument = false;

// State of one modal run. It lives on the stack of RunStaffDialog and is reached through
// gStaffRun, because the dialog procedures get no pointer of their own.
struct StaffRun
{
    ScoreView* view = nullptr;
    Staff* staff = nullptr;
    int staffNumber = 0;
    // True while code writes into the fields of 831. Setting an edit control's text sends
    // EN_UPDATE just as typing does, and Command831 drops those messages while this is set.
    bool filling = false;
    // Set when a click in the percussion chooser has already made the change, so that OK does not
    // make it a second time.
    bool typeApplied = false;
    // The record and working clef at opening, put back by Cancel.
    StaffSettings saved;
    int savedClef = 0;
};
// Null when no run is open. A run started inside another one replaces it and puts it back on
// return.
StaffRun* gStaffRun = nullptr;

ScoreDocument* RunDocument()
{
    return gStaffRun && gStaffRun->view ? gStaffRun->view->document : nullptr;
}

// 2 when the edited staff is gone or no longer the one opened.
bool StaffStillEdited()
{
    // True when the global staff number and the staff's own number both still equal the number
    // noted at opening. A staff opened as 3 that has become 4 fails, and the dialogs then close
    // with 2.
    return gStaffRun && gStaffRun->staff && gEditedStaffNumber == gStaffRun->staffNumber &&
           gStaffRun->staff->staffNumber == gStaffRun->staffNumber;
}

void BeginStep()
{
    // Must be matched by one EndStep with the same codes; the OK and Cancel paths of 831 and 622
    // each call it once.
    if (ScoreDocument* d = RunDocument())
        ScoreDocument::BeginUndoStep(d, gStaffRun->view, kUndoCode, 0, kUndoCode3);
}

void EndStep()
{
    if (ScoreDocument* d = RunDocument())
        ScoreDocument::EndUndoStep(d, gStaffRun->view, kUndoCode, 0, kUndoCode3);
}

void MarkModified()
{
    if (ScoreDocument* d = RunDocument())
        SetDocumentModified(d);
}

int FieldInt(win::HWND dialog, int id)
{
    char text[32] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    // Empty or non-numeric text gives 0, so callers have to check or clamp the range themselves.
    return std::atoi(text);
}

void ShowInt(win::HWND dialog, int id, int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    win::SetDlgItemText(dialog, id, text);
}

int Channel(int record)
{
    // Channels are stored from 0 and shown from 1: a stored 2 appears as 3. A stored value above
    // 15 is read as 15.
    return std::min<int>(gStaffDialogSettings.timbres[record][Staff::kTimbreChannel], 15);
}

// -1 none, else 0..7.
int PortOfByte(std::uint8_t byte)
{
    // Read as signed, so bytes 0x80 to 0xFF count as no port, while a positive byte past the last
    // port, such as 12, becomes 7.
    const auto port = static_cast<std::int8_t>(byte);
    if (port < 0)
        return -1;
    return std::min<int>(port, kPorts - 1);
}

void ShowPort(win::HWND dialog, int voice, int port)
{
    char text[32] = {};
    if (port < 0)
        User().String(kNoneString, text, sizeof text);
    // Falls back to fixed text when the string lookup leaves the buffer empty, so that the field
    // is not blank.
    if (port < 0 && !text[0])
        std::snprintf(text, sizeof text, "NONE");
    if (port >= 0)
        std::snprintf(text, sizeof text, "%c", 'A' + port);
    win::SetDlgItemText(dialog, Dlg831::Port[voice], text);
}

int FieldPort(win::HWND dialog, int voice)
{
    char text[32] = {};
    win::GetDlgItemText(dialog, Dlg831::Port[voice], text, sizeof text);
    const char c = text[0];
    // Accepts exactly one letter, A to H in either case. Clearing bit 0x20 turns a lower-case
    // ASCII letter into its capital: 'c' is 0x63, becomes 0x43, and gives port 2. Other text,
    // including an empty field or the word for none, gives -1.
    if (text[1] == '\0' && ((c >= 'A' && c < 'A' + kPorts) || (c >= 'a' && c < 'a' + kPorts)))
        return (c & ~0x20) - 'A';
    return -1;
}

void ShowPan(win::HWND dialog, int slider, int value)
{
    const auto position =
        static_cast<int>(win::SendDlgItemMessage(dialog, slider, win::TBM_GETPOS, 0, 0));
    // Shows the offset from the centre: position 0 reads -8, position 8 reads 0 and position 16
    // reads 8.
    ShowInt(dialog, value, std::clamp(position - kPanStep, -kPanStep, kPanStep));
}

void SetUpPan(win::HWND dialog, int slider, int value)
{
    win::SendDlgItemMessage(dialog, slider, win::TBM_SETRANGE, win::TRUE,
                            win::MAKELPARAM(0, kPanPositions));
    // The division rounds down to a slider step: a pan of 70 is shown at position 8, and SliderPan
    // reads that position back as 64.
    win::SendDlgItemMessage(dialog, slider, win::TBM_SETPOS, win::TRUE,
                            std::min(gStaffDialogSettings.pan / kPanStep, kPanPositions));
    ShowPan(dialog, slider, value);
}

int SliderPan(win::HWND dialog, int slider)
{
    const auto position =
        static_cast<int>(win::SendDlgItemMessage(dialog, slider, win::TBM_GETPOS, 0, 0));
    return std::clamp(position, 0, kPanPositions) * kPanStep;
}

// Writes the working clef into every measure of the staff and the record
// into the staff, unless the dialog runs inside another one.
void ApplyToStaff(win::HWND dialog)
{
    // In a nested run the edits stay in the working record and the staff is left alone; the
    // enclosing dialog decides what becomes of them.
    if (InNestedDialog(dialog) || !gStaffRun || !gStaffRun->staff)
        return;
    Staff* staff = gStaffRun->staff;
    // The measures are touched only if the clef was changed in the dialog. Without this test, OK
    // would overwrite clef changes later in the staff with the working clef even when the user had
    // edited something else.
    if (gStaffDialogClef != gStaffOpeningClef)
    {
        ScoreDocument* d = staff->document;
        const int count = d ? d->measureCapacity : 0;
        // Walks the full capacity and skips positions without a cell. Only the bits under
        // kClefMask are replaced, so the other bits of clefKey keep each measure's own value.
        for (int m = 0; m < count; ++m)
            if (StaffMeasure* cell = staff->MeasureAt(m))
                cell->clefKey =
                    static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kClefMask) |
                                               (gStaffDialogClef & StaffMeasure::kClefMask));
    }
    Staff::SetSettings(staff, &gStaffDialogSettings);
}

// Cancel of 831 and 622: the record and the working clef go back to what
// they were when the dialog opened.
void CancelStaffDialog(win::HWND dialog)
{
    // Both globals are restored because the edits were made directly in them; a caller that goes
    // on using the working record must not see cancelled changes.
    gStaffDialogSettings = gStaffRun->saved;
    gStaffDialogClef = gStaffRun->savedClef;
    EndStep();
    win::EndDialog(dialog, 2);
}

// Opening of 831 and 622: the undo step begins and the record is saved.
void BeginStaffDialog()
{
    // Has to run before the first edit, since the copies taken here are what Cancel returns to.
    BeginStep();
    gStaffRun->saved = gStaffDialogSettings;
    gStaffRun->savedClef = gStaffDialogClef;
}

// ---- 831 ----

void FillCombo831(win::HWND dialog, int voice)
{
    // Each row of 831 edits the timbre record with its own number. Which record a voice plays with
    // is a separate choice, made in the timbre field.
    const int record = voice;
    FillInstrumentCombo(gStaffDialogSettings, win::GetDlgItem(dialog, Dlg831::Combo[voice]),
                        gStaffDialogClef, Channel(record),
                        gStaffDialogSettings.timbres[record][Staff::kTimbrePatch],
                        gSortByInstrument ? 1 : 0);
}

void FillAllCombos831(win::HWND dialog)
{
    for (int v = 0; v < kVoices; ++v)
        FillCombo831(dialog, v);
}

void ShowRecord831(win::HWND dialog)
{
    // Held through the whole fill. Otherwise the first channel written would trigger
    // ChannelEdited831, which reads the patch field before this loop has filled it and would store
    // that value in the record.
    gStaffRun->filling = true;
    for (int v = 0; v < kVoices; ++v)
    {
        ShowPort(dialog, v, PortOfByte(gStaffDialogSettings.timbres[v][Staff::kTimbrePort]));
        ShowInt(dialog, Dlg831::Channel[v], Channel(v) + 1);
        ShowInt(dialog, Dlg831::Patch[v],
                gStaffDialogSettings.timbres[v][Staff::kTimbrePatch] & 127);
        // Timbre records count from 0 and are shown from 1, so a voice that uses record 0 shows 1.
        ShowInt(dialog, Dlg831::Timbre[v], VoiceRecord(gStaffDialogSettings, v) + 1);
    }
    ShowInt(dialog, Dlg831::Velocity, std::clamp<int>(gStaffDialogSettings.baseVelocity, 0, 127));
    win::CheckDlgButton(dialog, Dlg831::EasyPercussion,
                        (gStaffDialogSettings.flags & 1) ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::CheckRadioButton(dialog, Dlg831::SortPatch, Dlg831::SortInstrument,
                          gSortByInstrument ? Dlg831::SortInstrument : Dlg831::SortPatch);
    FillAllCombos831(dialog);
    SetUpPan(dialog, Dlg831::Pan, Dlg831::PanValue);
    gStaffRun->filling = false;
}

void ShowChannels831(win::HWND dialog)
{
    // The earlier value is put back rather than false, so that a call made during a larger fill
    // does not end that fill's protection early.
    const bool was = gStaffRun->filling;
    gStaffRun->filling = true;
    for (int v = 0; v < kVoices; ++v)
        ShowInt(dialog, Dlg831::Channel[v], Channel(v) + 1);
    gStaffRun->filling = was;
}

// Channels and patches again after Select Percussion Type changed them.
void ShowChannelsAndPatches831(win::HWND dialog)
{
    const bool was = gStaffRun->filling;
    gStaffRun->filling = true;
    for (int v = 0; v < kVoices; ++v)
    {
        ShowInt(dialog, Dlg831::Channel[v], Channel(v) + 1);
        ShowInt(dialog, Dlg831::Patch[v],
                gStaffDialogSettings.timbres[v][Staff::kTimbrePatch] & 127);
    }
    gStaffRun->filling = was;
}

void ShowPatch831(win::HWND dialog, int voice, int patch)
{
    const bool was = gStaffRun->filling;
    gStaffRun->filling = true;
    ShowInt(dialog, Dlg831::Patch[voice], patch);
    gStaffRun->filling = was;
}

bool RecordUsesDrumChannel()
{
    // Compares the stored bytes of all four records, whether or not a voice uses them.
    for (int r = 0; r < kVoices; ++r)
        if (gStaffDialogSettings.timbres[r][Staff::kTimbreChannel] == kDrumChannel)
            return true;
    return false;
}

int RunSelectPercussion(win::HWND owner)
{
    // No new StaffRun is made here, so the chooser works on the same run and the same working
    // record as the dialog below it.
    return static_cast<int>(RunModalDialog(gStaffRun ? gStaffRun->view : nullptr, owner,
                                           kSelectPercussionDialog, SelectPercussionTypeDlgProc));
}

void ChannelEdited831(win::HWND dialog, int voice)
{
    const int value = FieldInt(dialog, Dlg831::Channel[voice]);
    // Half-typed input passes through here: an emptied field reads as 0 and is ignored, and the
    // record keeps its last valid channel.
    if (value < 1 || value > 16)
        return;
    const int c = value - 1;
    int p = FieldInt(dialog, Dlg831::Patch[voice]) & 127;
    // The old channel must be read before the record is changed, because moving onto the drum
    // channel and moving off it are handled differently below.
    const int old = gStaffDialogSettings.timbres[voice][Staff::kTimbreChannel];
    auto& record = gStaffDialogSettings.timbres[voice];
    const bool naming = gStaffDialogSettings.flags & 1;
    // The plain case: easy percussion is off, or neither the old nor the new channel is the drum
    // channel. The patch is taken from the field too, so a number typed there reaches the record
    // at this point.
    if (!naming || (c != kDrumChannel && old != kDrumChannel))
    {
        record[Staff::kTimbreChannel] = static_cast<std::uint8_t>(c);
        record[Staff::kTimbrePatch] = static_cast<std::uint8_t>(p);
        ShowPatch831(dialog, voice, p);
        FillCombo831(dialog, voice);
        return;
    }
    if (c == kDrumChannel)
    {
        // If some record is already on the drum channel, a percussion type is in force, so this
        // voice joins it without opening the chooser.
        if (RecordUsesDrumChannel())
        {
            record[Staff::kTimbreChannel] = kDrumChannel;
            FillCombo831(dialog, voice);
            return;
        }
        // The chooser edits the working record and clef directly, so both are copied first in
        // order to undo whatever it did if it is cancelled.
        const StaffSettings saved = gStaffDialogSettings;
        const int savedClef = gStaffDialogClef;
        if (RunSelectPercussion(dialog) == 1)
        {
            // Accepting a type moves all four voices to the drum channel, not just the one that
            // was edited.
            for (int r = 0; r < kVoices; ++r)
                gStaffDialogSettings.timbres[r][Staff::kTimbreChannel] = kDrumChannel;
            if (PercussionMode(gStaffDialogSettings.flags & 1, gStaffDialogClef, kDrumChannel,
                               RecordLines(gStaffDialogSettings)) == PercussionModes::FixedKey)
                p = 38;
            ShowChannelsAndPatches831(dialog);
        }
        else
        {
            gStaffDialogSettings = saved;
            gStaffDialogClef = savedClef;
            ShowChannels831(dialog);
        }
        // Runs after both outcomes. The patch is the one read from the field before the chooser
        // opened, except that an accepted FixedKey mode has replaced it with 38.
        gStaffDialogSettings.timbres[voice][Staff::kTimbrePatch] = static_cast<std::uint8_t>(p);
        ShowPatch831(dialog, voice, p);
        FillAllCombos831(dialog);
        return;
    }
    // The voice leaves the drum channel, which turns easy percussion off for the whole record. The
    // bit belongs to all voices, so every list is refilled and not just this one.
    record[Staff::kTimbreChannel] = static_cast<std::uint8_t>(c);
    record[Staff::kTimbrePatch] = static_cast<std::uint8_t>(p);
    gStaffDialogSettings.flags &= static_cast<std::uint8_t>(~1u);
    win::CheckDlgButton(dialog, Dlg831::EasyPercussion, win::BST_UNCHECKED);
    ShowPatch831(dialog, voice, p);
    FillAllCombos831(dialog);
}

int IndexOf(const int (&ids)[kVoices], int id)
{
    for (int v = 0; v < kVoices; ++v)
        if (ids[v] == id)
            return v;
    return -1;
}

void Scroll831(win::HWND dialog, int bar, bool down)
{
    const int step = down ? -1 : 1;
    int v = IndexOf(Dlg831::PortBar, bar);
    if (v >= 0)
    {
        // The value -1, shown as none, lies below port A. Scrolling down from A gives none, and a
        // further step down, or a step up from H, beeps. The record does not get the port until
        // OK.
        const int port = FieldPort(dialog, v) + step;
        if (port < -1 || port >= kPorts)
            win::MessageBeep(0);
        else
            ShowPort(dialog, v, port);
        return;
    }
    if ((v = IndexOf(Dlg831::ChannelBar, bar)) >= 0)
    {
        const int old = FieldInt(dialog, Dlg831::Channel[v]);
        const int value = std::clamp(old + step, 1, 16);
        if (value == old)
        {
            win::MessageBeep(0);
            return;
        }
        // Keeps the new text from running ChannelEdited831 at once; the code below decides how the
        // change is stored.
        gStaffRun->filling = true;
        ShowInt(dialog, Dlg831::Channel[v], value);
        gStaffRun->filling = false;
        // Going onto or off the drum channel is left to ChannelEdited831, which may open the
        // chooser. The message is posted so that this happens after the scroll message has
        // finished. The record is deliberately not written here, because that method compares the
        // new channel with the old one still stored in it.
        if (value == kDrumChannel + 1 || old == kDrumChannel + 1)
            win::PostMessage(
                dialog, win::WM_COMMAND,
                static_cast<win::WPARAM>(win::MAKELPARAM(Dlg831::Channel[v], win::EN_UPDATE)),
                reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, Dlg831::Channel[v])));
        else
        {
            gStaffDialogSettings.timbres[v][Staff::kTimbreChannel] =
                static_cast<std::uint8_t>(value - 1);
            FillCombo831(dialog, v);
        }
        return;
    }
    if ((v = IndexOf(Dlg831::PatchBar, bar)) >= 0)
    {
        const win::HWND combo = win::GetDlgItem(dialog, Dlg831::Combo[v]);
        int patch = 0;
        // When sorted by instrument, a step moves to the neighbouring list entry and takes the
        // patch from its item data, so patch numbers can jump. When sorted by patch, the number
        // itself moves by one.
        if (gSortByInstrument)
        {
            const int count = static_cast<int>(win::SendMessage(combo, win::CB_GETCOUNT, 0, 0));
            const int at = static_cast<int>(win::SendMessage(combo, win::CB_GETCURSEL, 0, 0));
            const int next = std::clamp(at + step, 0, std::max(count - 1, 0));
            // CB_SETCURSEL sends no CBN_SELCHANGE, so the patch has to be stored and shown by the
            // code below.
            win::SendMessage(combo, win::CB_SETCURSEL, static_cast<win::WPARAM>(next), 0);
            patch = static_cast<int>(
                win::SendMessage(combo, win::CB_GETITEMDATA, static_cast<win::WPARAM>(next), 0));
        }
        else
        {
            patch = std::clamp(FieldInt(dialog, Dlg831::Patch[v]) + step, 0, 127);
            // Must be stored before the refill, because FillCombo831 takes the patch to select
            // from the record.
            gStaffDialogSettings.timbres[v][Staff::kTimbrePatch] = static_cast<std::uint8_t>(patch);
            FillCombo831(dialog, v);
        }
        gStaffDialogSettings.timbres[v][Staff::kTimbrePatch] =
            static_cast<std::uint8_t>(patch & 127);
        ShowPatch831(dialog, v, patch & 127);
        return;
    }
    if ((v = IndexOf(Dlg831::TimbreBar, bar)) >= 0)
    {
        // Stays in the field until OK. The range starts at 0, one below the first timbre record,
        // and Ok831 stores both 0 and 1 as record 0.
        ShowInt(dialog, Dlg831::Timbre[v],
                std::clamp(FieldInt(dialog, Dlg831::Timbre[v]) + step, 0, kVoices));
        FillCombo831(dialog, v);
        return;
    }
    if (bar == Dlg831::VelocityBar)
        ShowInt(dialog, Dlg831::Velocity,
                std::clamp(FieldInt(dialog, Dlg831::Velocity) + step, 0, 127));
}

void EasyPercussionToggled(win::HWND dialog)
{
    const bool on = win::IsDlgButtonChecked(dialog, Dlg831::EasyPercussion) == win::BST_CHECKED;
    if (!on)
    {
        gStaffDialogSettings.flags &= static_cast<std::uint8_t>(~1u);
        FillAllCombos831(dialog);
        return;
    }
    // Set before the chooser runs, so that it sees easy percussion as already on. If no record is
    // on the drum channel there is no type to pick, and only the lists are refilled.
    gStaffDialogSettings.flags |= 1;
    if (RecordUsesDrumChannel())
    {
        const StaffSettings saved = gStaffDialogSettings;
        const int savedClef = gStaffDialogClef;
        if (RunSelectPercussion(dialog) == 1)
        {
            for (int r = 0; r < kVoices; ++r)
                gStaffDialogSettings.timbres[r][Staff::kTimbreChannel] = kDrumChannel;
        }
        else
        {
            gStaffDialogSettings = saved;
            // The copy was taken after the bit was set, so restoring it alone would leave easy
            // percussion on; the bit has to be cleared again.
            gStaffDialogSettings.flags &= static_cast<std::uint8_t>(~1u);
            gStaffDialogClef = savedClef;
            win::CheckDlgButton(dialog, Dlg831::EasyPercussion, win::BST_UNCHECKED);
        }
        ShowChannelsAndPatches831(dialog);
    }
    FillAllCombos831(dialog);
}

void Ok831(win::HWND dialog)
{
    // The port and channel pairs already served. If voices 1 and 2 both use port A, channel 3,
    // only voice 1's patch is sent, since a MIDI channel holds one program at a time.
    std::set<std::pair<int, int>> sent;
    // On a percussion clef with a line count other than 5 the drum patch is kept. In other cases a
    // voice that has a port and is on the drum channel is stored with patch 0.
    const bool keepPatch =
        RecordLines(gStaffDialogSettings) != 5 &&
        (gStaffDialogClef == ClefCode::Percussion || gStaffDialogClef == ClefCode::Percussion2);
    for (int v = 0; v < kVoices; ++v)
    {
        // The fields are read again here, so typed ports, patches and timbres that no handler has
        // stored yet are included.
        const int port = FieldPort(dialog, v);
        const int channel = std::clamp(FieldInt(dialog, Dlg831::Channel[v]), 1, 16) - 1;
        int patch = std::clamp(FieldInt(dialog, Dlg831::Patch[v]), 0, 127);
        if (port >= 0 && channel == kDrumChannel && !keepPatch)
            patch = 0;
        auto& record = gStaffDialogSettings.timbres[v];
        record[Staff::kTimbrePort] = static_cast<std::uint8_t>(port < 0 ? Staff::kNoPort : port);
        record[Staff::kTimbreChannel] = static_cast<std::uint8_t>(channel);
        record[Staff::kTimbrePatch] = static_cast<std::uint8_t>(patch);
        if (port < 0 || !sent.insert({port, channel}).second)
            continue;
        const int device = gPlayer.PortDevice(port);
        // A MIDI program change packed with the status in the low byte and the patch in the next:
        // channel 2 with patch 40 gives 0xC2 | 0x2800 = 0x28C2. Nothing is sent to a device that
        // is not open.
        if (gPlayer.DeviceOpen(device))
            gPlayer.SendMidiShort(device, static_cast<win::DWORD>((0xC0 | channel) | (patch << 8)));
    }
    // A timbre field of 0 names no voice: it means the staff default.
    for (int v = 0; v < kVoices; ++v)
        gStaffDialogSettings.voiceTimbres[v] = static_cast<std::uint8_t>(
            std::clamp(FieldInt(dialog, Dlg831::Timbre[v]), 1, kVoices) - 1);
    gStaffDialogSettings.baseVelocity =
        static_cast<std::int8_t>(std::clamp(FieldInt(dialog, Dlg831::Velocity), 0, 127));
    gStaffDialogSettings.pan = static_cast<std::uint8_t>(SliderPan(dialog, Dlg831::Pan));
    MarkModified();
    // Must come before EndStep, so that the changes to the staff and its measures fall inside the
    // undo step begun at opening.
    ApplyToStaff(dialog);
    EndStep();
    win::EndDialog(dialog, 1);
}

bool Command831(win::HWND dialog, int id, int code)
{
    // Reports the message as handled, so notifications caused by the code's own writes go no
    // further.
    if (gStaffRun->filling)
        return true;
    int v = IndexOf(Dlg831::Channel, id);
    if (v >= 0 && code == win::EN_UPDATE)
    {
        ChannelEdited831(dialog, v);
        return true;
    }
    if (id == Dlg831::Velocity && code == win::EN_UPDATE)
    {
        const int value = FieldInt(dialog, Dlg831::Velocity);
        // A typed 200 is replaced by 64 with a beep. An emptied field reads as 0 and passes, which
        // lets the user clear the field and type a new number.
        if (value < 0 || value > 127)
        {
            win::MessageBeep(win::MB_ICONEXCLAMATION);
            gStaffRun->filling = true;
            ShowInt(dialog, Dlg831::Velocity, kDefaultBaseVelocity);
            gStaffRun->filling = false;
        }
        return true;
    }
    if ((v = IndexOf(Dlg831::Combo, id)) >= 0 && code == win::CBN_SELCHANGE)
    {
        const win::HWND combo = win::GetDlgItem(dialog, id);
        const auto at = win::SendMessage(combo, win::CB_GETCURSEL, 0, 0);
        if (at >= 0)
        {
            const int patch = static_cast<int>(
                win::SendMessage(combo, win::CB_GETITEMDATA, static_cast<win::WPARAM>(at), 0));
            gStaffDialogSettings.timbres[v][Staff::kTimbrePatch] =
                static_cast<std::uint8_t>(patch & 127);
            ShowPatch831(dialog, v, patch & 127);
        }
        return true;
    }
    if (code != win::BN_CLICKED)
        return false;
    switch (id)
    {
    case Dlg831::SortPatch:
    case Dlg831::SortInstrument:
        gSortByInstrument = id == Dlg831::SortInstrument;
        FillAllCombos831(dialog);
        return true;
    case Dlg831::Reset:
        // Takes the settings stored in the staff, not the copy made at opening. The two differ if
        // the working record had already been edited when this dialog opened.
        Staff::GetSettings(&gStaffDialogSettings, gStaffRun->staff);
        gStaffDialogClef = gStaffOpeningClef;
        ShowRecord831(dialog);
        return true;
    case Dlg831::EasyPercussion:
        EasyPercussionToggled(dialog);
        return true;
    case win::IDOK:
        Ok831(dialog);
        return true;
    case win::IDCANCEL:
        CancelStaffDialog(dialog);
        return true;
    default:
        return false;
    }
}

// ---- 622 ----

void UpdateInstrumentRow(win::HWND dialog, int voice)
{
    // Voice 1 is itself the default, so its box is always ticked. For the others, a voiceTimbres
    // value of 0 means they follow record 0.
    const bool useDefault = voice == 0 || gStaffDialogSettings.voiceTimbres[voice] == 0;
    win::CheckDlgButton(dialog, Dlg622::UseDefault[voice],
                        useDefault ? win::BST_CHECKED : win::BST_UNCHECKED);
    const int record = VoiceRecord(gStaffDialogSettings, voice);
    const win::HWND combo = win::GetDlgItem(dialog, Dlg622::Combo[voice]);
    // The list can be used only if the voice has a record of its own. A voice that shares another
    // record shows that instrument greyed, so it cannot be changed from the wrong row.
    win::EnableWindow(combo, voice == 0 || record == voice);
    FillInstrumentCombo(gStaffDialogSettings, combo, gStaffDialogClef, Channel(record),
                        gStaffDialogSettings.timbres[record][Staff::kTimbrePatch], 0);
}

void ShowType622(win::HWND dialog)
{
    // The channel of voice 1's record alone decides whether the staff counts as percussion.
    const bool percussion = Channel(VoiceRecord(gStaffDialogSettings, 0)) == kDrumChannel;
    const int type = percussion ? CurrentPercussionType() : Dlg622::Standard;
    win::CheckRadioButton(dialog, Dlg622::Standard, PercussionTypeButton::Other, type);
    win::ShowWindow(win::GetDlgItem(dialog, Dlg622::KeysNote),
                    type == PercussionTypeButton::Band ? win::SW_SHOW : win::SW_HIDE);
    for (int v = 0; v < kVoices; ++v)
        UpdateInstrumentRow(dialog, v);
}

// The name proposed from voice 1's instrument: the text before any "#"
// and "**", trailing blanks removed, in parentheses.
void ProposeName(win::HWND dialog)
{
    char label[128] = {};
    const win::HWND combo = win::GetDlgItem(dialog, Dlg622::Combo[0]);
    const auto at = win::SendMessage(combo, win::CB_GETCURSEL, 0, 0);
    // With nothing selected, the earlier name is left as it is.
    if (at < 0)
        return;
    win::SendMessage(combo, win::CB_GETLBTEXT, static_cast<win::WPARAM>(at),
                     reinterpret_cast<win::LPARAM>(label));
    if (char* hash = std::strchr(label, '#'))
        *hash = '\0';
    if (char* stars = std::strstr(label, "**"))
        *stars = '\0';
    std::size_t n = std::strlen(label);
    while (n && label[n - 1] == ' ')
        label[--n] = '\0';
    // For example "Flute #74" is cut to "Flute ", trimmed to "Flute" and stored as "(Flute)". The
    // parentheses mark a name as proposed: Init622 shows such a name as blank and Ok622 removes
    // them.
    std::snprintf(gEditedStaffName, sizeof gEditedStaffName, "(%s)", label);
    win::SetDlgItemText(dialog, Dlg622::Name, gEditedStaffName);
}

bool ToStandardInstrument(win::HWND dialog)
{
    const char* caption = "Change to General MIDI Instrument";
    auto ask = [&](const char* text)
    { return User().Message(text, caption, win::MB_YESNO | win::MB_ICONEXCLAMATION) == win::IDYES; };
    // Both questions come before the first change, so a refusal can return without restoring
    // anything.
    if (Channel(VoiceRecord(gStaffDialogSettings, 0)) == kDrumChannel &&
        !ask("This will reset all voices from Percussion to General MIDI Instrument "
             "defaults.\n\nDo you want to continue?"))
        return false;
    const int clef = gStaffDialogClef;
    const bool percussionClef = clef == ClefCode::Percussion || clef == ClefCode::Percussion2;
    const int lines = RecordLines(gStaffDialogSettings);
    const char* question = nullptr;
    if (percussionClef)
        question = lines != 5 ? "Clef will be changed to Bass Clef and staff will be changed to "
                                "have 5 lines.\n\nDo you want to continue?"
                              : "Clef will be changed to Bass Clef.\n\nDo you want to continue?";
    else if (lines != 5)
        question = "Staff will be changed to have 5 lines.\n\nDo you want to continue?";
    if (question && !ask(question))
        return false;
    // Treble and Bass are kept; a different clef becomes Bass.
    if (clef != ClefCode::Treble && clef != ClefCode::Bass)
        gStaffDialogClef = ClefCode::Bass;
    SetRecordLines(gStaffDialogSettings, 5);
    for (int r = 0; r < kVoices; ++r)
    {
        gStaffDialogSettings.timbres[r][Staff::kTimbreChannel] = 0;
        gStaffDialogSettings.timbres[r][Staff::kTimbrePatch] = 0;
    }
    // Refills the lists from the changed record first, because ProposeName reads the selected
    // entry of voice 1's list.
    ShowType622(dialog);
    ProposeName(dialog);
    return true;
}

void Init622(win::HWND dialog)
{
    char number[16];
    std::snprintf(number, sizeof number, " %d", gEditedStaffNumber);
    win::SetDlgItemText(dialog, Dlg622::StaffNumber, number);
    win::SetDlgItemText(dialog, Dlg622::Name, gEditedStaffName[0] == '(' ? "" : gEditedStaffName);
    win::ShowWindow(win::GetDlgItem(dialog, PercussionTypeButton::Pas),
                    PasNamingOn() ? win::SW_SHOW : win::SW_HIDE);
    // Voice 1 has no other voice to follow, so its box is shown ticked but cannot be clicked.
    win::EnableWindow(win::GetDlgItem(dialog, Dlg622::UseDefault[0]), win::FALSE);
    ShowType622(dialog);
    SetUpPan(dialog, Dlg622::Pan, Dlg622::PanValue);
}

void Ok622(win::HWND dialog)
{
    gStaffDialogSettings.pan = static_cast<std::uint8_t>(SliderPan(dialog, Dlg622::Pan));
    if (win::IsDlgButtonChecked(dialog, Dlg622::NameFromInstrument) == win::BST_CHECKED &&
        gStaffRun->staff)
    {
        char name[128] = {};
        win::GetDlgItemText(dialog, Dlg622::Name, name, sizeof name);
        // A blank field falls back to the stored name, which may be a proposal still in its
        // parentheses.
        if (!name[0])
            std::snprintf(name, sizeof name, "%s", gEditedStaffName);
        std::size_t n = std::strlen(name);
        // For "(Flute)", n is 7: the closing parenthesis becomes the terminator, then 6 bytes,
        // "Flute" and its terminator, move down by one.
        if (n >= 2 && name[0] == '(' && name[n - 1] == ')')
        {
            name[n - 1] = '\0';
            std::memmove(name, name + 1, n - 1);
        }
        // The name goes straight to the staff, also in a nested run, where ApplyToStaff leaves the
        // settings in the working record.
        gStaffRun->staff->nameLabel.SetText(gStaffRun->staff->document, name);
    }
    ApplyToStaff(dialog);
    MarkModified();
    EndStep();
    win::EndDialog(dialog, 1);
}

bool Command622(win::HWND dialog, int id, int code)
{
    int v = IndexOf(Dlg622::Combo, id);
    if (v >= 0 && code == win::CBN_SELCHANGE)
    {
        const win::HWND combo = win::GetDlgItem(dialog, id);
        const auto at = win::SendMessage(combo, win::CB_GETCURSEL, 0, 0);
        if (at < 0)
            return true;
        const int patch = static_cast<int>(
            win::SendMessage(combo, win::CB_GETITEMDATA, static_cast<win::WPARAM>(at), 0));
        gStaffDialogSettings.timbres[v][Staff::kTimbrePatch] =
            static_cast<std::uint8_t>(patch & 127);
        // Picking an instrument also points the voice at its own record; otherwise the voice could
        // go on playing another record and the choice would have no effect.
        gStaffDialogSettings.voiceTimbres[v] = static_cast<std::uint8_t>(v);
        UpdateInstrumentRow(dialog, v);
        if (v == 0)
            ProposeName(dialog);
        return true;
    }
    if (code != win::BN_CLICKED)
        return false;
    // The test is above 0, not from 0, which leaves out voice 1 as well as ids that are not in the
    // array.
    if ((v = IndexOf(Dlg622::UseDefault, id)) > 0)
    {
        const bool on = win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
        // Clearing the box for voice index 2 stores 2, its own record, which enables its list;
        // ticking it stores 0 again.
        gStaffDialogSettings.voiceTimbres[v] = static_cast<std::uint8_t>(on ? 0 : v);
        UpdateInstrumentRow(dialog, v);
        MarkModified();
        return true;
    }
    if (id >= PercussionTypeButton::General && id <= PercussionTypeButton::Other)
    {
        ChangePercussionType(dialog, id);
        // Redrawn whether or not the change went through, because the click has already moved the
        // radio mark.
        ShowType622(dialog);
        return true;
    }
    switch (id)
    {
    case Dlg622::Standard:
        // After a refusal the record is unchanged, so redrawing from it puts the radio mark back
        // on the type still in force.
        if (!ToStandardInstrument(dialog))
            ShowType622(dialog);
        return true;
    case win::IDOK:
        Ok622(dialog);
        return true;
    case win::IDCANCEL:
        CancelStaffDialog(dialog);
        return true;
    default:
        return false;
    }
}

// A run over the edited staff's working record.
int RunStaffDialog(ScoreView* view, Staff* staff, int templateId, win::DLGPROC proc)
{
    StaffRun run;
    run.view = view;
    run.staff = staff;
    run.staffNumber = staff ? staff->staffNumber : 0;
    StaffRun* outer = gStaffRun;
    // Modal, so the stack object outlives each message that uses it. The outer run is put back
    // afterwards; leaving the pointer would let later messages reach a dead object.
    gStaffRun = &run;
    const win::INT_PTR r = RunModalDialog(view, nullptr, templateId, proc);
    gStaffRun = outer;
    // A result other than 1, including a dialog that could not be opened, counts as cancelled.
    return r == 1 ? 1 : 2;
}
} // namespace

int StaffSetupSetting(const ScoreView* view)
{
    // Without a view or document this gives 0, which selects the detailed dialog 831. Bit 0 is the
    // one tested when a dialog is chosen.
    return view && view->document ? view->document->settings.unsettled226[0] : 0;
}

void SetStaffSetupSetting(ScoreView* view, int value)
{
    // Stores the low 8 bits only and does nothing without a document.
    if (view && view->document)
        view->document->settings.unsettled226[0] = static_cast<std::uint8_t>(value);
}

win::INT_PTR StaffMidiSetupDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                   win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        // Tested before BeginStaffDialog, so this early exit leaves no undo step open.
        if (!StaffStillEdited())
        {
            win::EndDialog(dialog, 2);
            return 1;
        }
        BeginStaffDialog();
        char title[64] = {};
        char staffWord[32] = {};
        User().String(kStaffMidiSetupStaffString, staffWord, sizeof staffWord);
        std::snprintf(title, sizeof title, "%s %2d", staffWord[0] ? staffWord : "Staff",
                      gEditedStaffNumber);
        win::SetDlgItemText(dialog, Dlg831::StaffNumber, title);
        win::SetDlgItemText(dialog, Dlg831::StaffName, gEditedStaffName);
        ShowRecord831(dialog);
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        // Returning 0 tells Windows to keep the focus just set on OK; returning 1 would move it to
        // the first control.
        return 0;
    }
    case win::WM_VSCROLL:
    {
        const int request = win::LOWORD(wParam);
        // Only single steps of the small arrow bars count; the other scroll requests are accepted
        // without effect.
        if (!gStaffRun || (request != win::SB_LINEUP && request != win::SB_LINEDOWN))
            return 1;
        Scroll831(dialog, win::GetDlgCtrlID(reinterpret_cast<win::HWND>(lParam)),
                  request == win::SB_LINEDOWN);
        return 1;
    }
    case win::WM_HSCROLL:
        // Only the number is refreshed while the slider moves; the pan is read from the slider at
        // OK.
        ShowPan(dialog, Dlg831::Pan, Dlg831::PanValue);
        return 1;
    case win::WM_COMMAND:
        if (!gStaffRun)
            return 0;
        return Command831(dialog, win::LOWORD(wParam), win::HIWORD(wParam)) ? 1 : 0;
    default:
        return 0;
    }
    (void)lParam;
}

win::INT_PTR SetupStaffInstrumentsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                          win::LPARAM)
{
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!StaffStillEdited())
        {
            win::EndDialog(dialog, 2);
            return 1;
        }
        BeginStaffDialog();
        Init622(dialog);
        return 1;
    case win::WM_HSCROLL:
        ShowPan(dialog, Dlg622::Pan, Dlg622::PanValue);
        return 1;
    case win::WM_COMMAND:
        if (!gStaffRun)
            return 0;
        return Command622(dialog, win::LOWORD(wParam), win::HIWORD(wParam)) ? 1 : 0;
    default:
        return 0;
    }
}

win::INT_PTR SelectPercussionTypeDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                         win::LPARAM)
{
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!StaffStillEdited())
        {
            win::EndDialog(dialog, 2);
            return 1;
        }
        // Cleared at each opening, because the chooser can open several times in one run and a
        // choice from last time must not count for this one.
        gStaffRun->typeApplied = false;
        win::ShowWindow(win::GetDlgItem(dialog, PercussionTypeButton::Pas),
                        PasNamingOn() ? win::SW_SHOW : win::SW_HIDE);
        win::CheckRadioButton(dialog, PercussionTypeButton::General, PercussionTypeButton::Other,
                              CurrentPercussionType());
        return 1;
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (!gStaffRun || win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        for (int button : kTypeButtons)
        {
            if (id != button)
                continue;
            // A click applies the type and closes the dialog at once. If the change is refused,
            // the radio mark goes back to the current type and the dialog stays open.
            if (ChangePercussionType(dialog, id))
            {
                gStaffRun->typeApplied = true;
                MarkModified();
                win::EndDialog(dialog, 1);
            }
            else
                win::CheckRadioButton(dialog, PercussionTypeButton::General,
                                      PercussionTypeButton::Other, CurrentPercussionType());
            return 1;
        }
        if (id == win::IDOK)
        {
            int checked = 0;
            for (int button : kTypeButtons)
                if (win::IsDlgButtonChecked(dialog, button) == win::BST_CHECKED)
                    checked = button;
            // Covers OK pressed without a click, where the checked type still has to be applied. A
            // refusal keeps the dialog open; with no button checked it closes with 1 and no change
            // of type.
            if (!gStaffRun->typeApplied && checked && !ChangePercussionType(dialog, checked))
                return 1;
            MarkModified();
            win::EndDialog(dialog, 1);
            return 1;
        }
        if (id == win::IDCANCEL)
        {
            // Restores nothing itself; the dialog that opened the chooser puts its own copies back
            // when it gets 2.
            win::EndDialog(dialog, 2);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

int RunStaffMidiSetupDialog(ScoreView* view, int staffIndex)
{
    // Staves count from 1, so 0 is refused as well as numbers past staffCount.
    if (!view || !view->document || staffIndex < 1 || staffIndex > view->document->staffCount)
        return 2;
    Staff* staff = view->document->StaffAt(staffIndex);
    if (!staff)
        return 2;
    // Must come first: RunEditedStaffMidiDialog edits whatever the globals hold. Callers with a
    // staff already loaded can call it directly and keep the edits in their working record.
    LoadEditedStaff(staff);
    return RunEditedStaffMidiDialog(view);
}

int RunEditedStaffMidiDialog(ScoreView* view)
{
    if (!view || !gEditedStaff)
        return 2;
    const bool instruments = StaffSetupSetting(view) & 1;
    // Template and procedure are chosen by the same bit and have to match, since each procedure
    // works with the control ids of its own template.
    return RunStaffDialog(view, gEditedStaff,
                          instruments ? kStaffInstrumentsDialog : kStaffMidiSetupDialog,
                          instruments ? SetupStaffInstrumentsDlgProc : StaffMidiSetupDlgProc);
}

int MidiSetupToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                         win::UINT message, win::WPARAM, win::LPARAM)
{
    if (phase == kToolPicked)
    {
        if (tool && tool->stringId)
            ShowToolStatusString(static_cast<int>(tool->stringId));
        else
            ShowToolStatusString(kToolStatusString);
        return 0;
    }
    if (phase != kToolEvent || !view)
        return 0;
    if (message == win::WM_MOUSEMOVE)
    {
        win::SetCursor(win::LoadCursor(nullptr, win::IDC_ARROW));
        if (window)
            win::SetFocus(window);
        SnapMouseToStaffStep(view, window, 1);
        return 1;
    }
    if (message != win::WM_LBUTTONDOWN)
        return 0;
    ScoreDocument* document = view->document;
    // The staff comes from the view's location, not from the click's coordinates, so a click
    // without a located page, system or staff is used up with no effect.
    const ScorePage* page = view->location.page;
    if (!document || !page || !page->firstSystem || !view->location.staff)
        return 1;
    DocumentPool* pool = document->pool;
    const std::uint8_t suspended = pool ? pool->undoSuspended : 0;
    ScoreDocument::BeginUndoStep(document, view, kUndoCode, 0, kUndoCode3);
    // Set after the outer step has begun and put back before it ends, so the dialog's own begin
    // and end calls run while it is set and the outer pair does not. The former value is restored
    // instead of 0, in case the caller had already set it.
    if (pool)
        pool->undoSuspended = 1;
    RunStaffMidiSetupDialog(view, view->location.staff->staffNumber);
    if (pool)
        pool->undoSuspended = suspended;
    ScoreDocument::EndUndoStep(document, view, kUndoCode, 0, kUndoCode3);
    return 1;
}
