/*
 * Asks for playback properties of notes and for default note durations. A Run function opens a
 * modal dialog whose procedure first offers the message to HelpMessage, then fills its controls,
 * steps numbers by the arrows and stores the answer. The note dialogs only leave their answer in
 * gNoteMidiValues, so the caller must check the end value before applying it. The durations dialog
 * instead changes the document and the defaults for new files itself, inside one undo step. Attack
 * and release share one procedure driven by a table of member pointers, and read gNoteDelayRange,
 * which has to be set before they open.
 */
#include "shell/NoteMidiDialogs.h"

#include "midi/PlaySettings.h"
#include "model/DocumentSettings.h"
#include "model/ScoreDocument.h"
#include "notes/NoteSettingsDialog.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "view/MarqueeObject.h"
#include "view/MarqueeSelection.h"
#include "view/ScoreView.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>

// Timbre, transposition and velocity show their last values when a dialog opens again; attack and
// release are reloaded from gNoteDelayRange, and crossStaff starts at 1.
NoteMidiValues gNoteMidiValues;

namespace
{
// The velocity and both offset dialogs use this same edit id, so StepArrows expects their scroll
// bar to be 1107.
constexpr int kValueEdit = 1108;
constexpr int kRangeText = 3179;

bool HaveDocument(const ScoreView* view)
{
    return view && view->document;
}

// Handles the two messages that the dialogs here treat alike. True means the message is dealt with
// and *result is the procedure's answer, even when that is 0; false leaves *result untouched.
bool HelpMessage(win::HWND dialog, int dialogId, win::UINT msg, win::LPARAM lParam, win::INT_PTR* result)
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

// The arrows beside an edit (the scroll bar's id is the edit's less one):
// the up arrow adds one, the down arrow takes one away, within the limits.
// 0 when the message is not a step of those arrows.
int StepArrows(win::HWND dialog, win::WPARAM wParam, win::LPARAM lParam, int edit, int low, int high)
{
    const int request = win::LOWORD(wParam);
    if (request != win::SB_LINEUP && request != win::SB_LINEDOWN)
        return 0;
    const win::HWND bar = reinterpret_cast<win::HWND>(lParam);
    // A null handle means the message came from a window's own scroll bar, not from a control. The
    // id test lets one dialog hold several arrow pairs.
    if (!bar || win::GetDlgCtrlID(bar) != edit - 1)
        return 0;
    // Steps from the number in the field, not from a stored one, so a typed value counts. Clamping
    // follows the step: with limits -127 to 127, a typed 500 goes to 127 on either arrow.
    const int value = DlgItemNumber(dialog, edit) + (request == win::SB_LINEUP ? 1 : -1);
    SetDlgItemNumber(dialog, edit, std::clamp(value, low, high));
    return 1;
}

// Since this sets the focus, WM_INITDIALOG must return 0 after calling it, or the dialog manager
// would move the focus.
void ShowFocusedNumber(win::HWND dialog, int value)
{
    SetDlgItemNumber(dialog, kValueEdit, value);
    const win::HWND edit = win::GetDlgItem(dialog, kValueEdit);
    win::SetFocus(edit);
    win::SendMessage(edit, win::EM_SETSEL, 0, -1);
}

// Ends the dialog with the button's id, which gives the end values 1 for OK and 2 for Cancel.
// Callers store their fields before this call. Other ids return 0, meaning not handled.
int EndOn(win::HWND dialog, int id)
{
    if (id != win::IDOK && id != win::IDCANCEL)
        return 0;
    win::EndDialog(dialog, id);
    return 1;
}

// One offset dialog: attack or release.
struct OffsetDialog
{
    int dialogId;
    // Where OK leaves the number.
    std::int16_t NoteMidiValues::*value;
    // The limits printed in the dialog's range text; they are kept apart from the ones below.
    int NoteDelayRange::*shownLow;
    int NoteDelayRange::*shownHigh;
    // The limits that the arrows keep to.
    int NoteDelayRange::*low;
    int NoteDelayRange::*high;
    // The value the dialog starts with.
    int NoteDelayRange::*current;
};
// The two tables must name matching members in the same order: OffsetDlgProc sees no other
// difference between attack and release.
constexpr OffsetDialog kAttack{IDD_ATTACK_OFFSET,
                               &NoteMidiValues::attack,
                               &NoteDelayRange::attackShownLow,
                               &NoteDelayRange::attackShownHigh,
                               &NoteDelayRange::attackLow,
                               &NoteDelayRange::attackHigh,
                               &NoteDelayRange::attack};
constexpr OffsetDialog kRelease{IDD_RELEASE_OFFSET,
                                &NoteMidiValues::release,
                                &NoteDelayRange::releaseShownLow,
                                &NoteDelayRange::releaseShownHigh,
                                &NoteDelayRange::releaseLow,
                                &NoteDelayRange::releaseHigh,
                                &NoteDelayRange::release};

// The procedure behind both offset dialogs; d selects the dialog id for help and the members to
// read and write.
win::INT_PTR OffsetDlgProc(const OffsetDialog& d, win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                           win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (HelpMessage(dialog, d.dialogId, msg, lParam, &result))
        return result;
    const NoteDelayRange& r = gNoteDelayRange;
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        // The start value comes from the range, so what an earlier run of the dialog left is
        // overwritten, even if the user then cancels.
        gNoteMidiValues.*d.value = static_cast<std::int16_t>(r.*d.current);
        char text[48];
        // Limits of -50 and 120, for example, show as "(-50 - 120)".
        std::snprintf(text, sizeof text, "(%d - %d)", r.*d.shownLow, r.*d.shownHigh);
        win::SetDlgItemText(dialog, kRangeText, text);
        ShowFocusedNumber(dialog, gNoteMidiValues.*d.value);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 0;
    }
    case win::WM_VSCROLL:
        return StepArrows(dialog, wParam, lParam, kValueEdit, r.*d.low, r.*d.high);
    case win::WM_COMMAND:
        if (win::LOWORD(wParam) == win::IDOK)
            gNoteMidiValues.*d.value = static_cast<std::int16_t>(DlgItemNumber(dialog, kValueEdit));
        return EndOn(dialog, win::LOWORD(wParam));
    default:
        return 0;
    }
}

// Default durations: a field's typed number stored when it differs.
bool StoreDurations(int typed, int current, void (*store)(ScoreDocument*, int), ScoreDocument* document)
{
    // An unchanged number returns false, so that OK alone doesn't mark the document as modified.
    if (typed == current)
        return false;
    store(document, typed);
    return true;
}

// Gives the document's setter the signature StoreDurations calls through.
void StoreDocumentDurations(ScoreDocument* document, int percent)
{
    SetDurationsPercent(document, percent);
}

// Same signature, but the document is ignored: this changes the settings that new files start
// from.
void StoreDefaultDurations(ScoreDocument*, int percent)
{
    SetSettingsDurationsPercent(&gDefaultDocumentSettings, percent);
}
} // namespace

win::INT_PTR NoteTimbreDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (HelpMessage(dialog, IDD_NOTE_TIMBRE, msg, lParam, &result))
        return result;
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        // The button ids run consecutively with the staff default just before timbre 1, so -1
        // lands on the default and 2 on timbre 3. The clamp keeps a stray value from checking a
        // button outside the group.
        const int timbre = std::clamp<int>(gNoteMidiValues.timbre, -1, 3);
        win::CheckRadioButton(dialog, IDC_NOTE_TIMBRE_USE_CURRENT_STAFF_DEFAULT, IDC_NOTE_TIMBRE_TIMBRE_4,
                              IDC_NOTE_TIMBRE_TIMBRE_1 + timbre);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    }
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (id >= IDC_NOTE_TIMBRE_USE_CURRENT_STAFF_DEFAULT && id <= IDC_NOTE_TIMBRE_TIMBRE_4)
        {
            // The reverse of the sum above: the default button gives -1, timbre 4 gives 3. It is
            // stored on the click, so Cancel does not restore the earlier timbre.
            gNoteMidiValues.timbre = static_cast<std::int8_t>(id - IDC_NOTE_TIMBRE_TIMBRE_1);
            return 1;
        }
        return EndOn(dialog, id);
    }
    default:
        return 0;
    }
}

win::INT_PTR TransposeDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (HelpMessage(dialog, IDD_TRANSPOSE_NOTES, msg, lParam, &result))
        return result;
    // Looked up again for each message, since the procedure keeps no state of its own between
    // calls.
    ScoreView* view = CurrentDialogView();
    NoteMidiValues& v = gNoteMidiValues;
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        // Without a document there is nothing to transpose, so the dialog ends as if cancelled.
        if (!HaveDocument(view))
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        SelectionRange range;
        // Only the count matters here: it tells whether the marquee rectangle holds any objects.
        const int found = CollectObjectsInRect(view, &range, gMarqueeRect.left, gMarqueeRect.top, gMarqueeRect.right,
                                               gMarqueeRect.bottom);
        // Keeps the lowest bit, so the mode is 0 or 1 whatever was stored: 3 becomes 1.
        v.transposeMode &= 1;
        if (!found)
        {
            // With nothing found, staff degrees is the one mode on offer. The mode is set before
            // the radio buttons so that they show it, and it remains for the next opening.
            v.transposeMode = 1;
            win::EnableWindow(win::GetDlgItem(dialog, IDC_TRANSPOSE_NOTES_CHROMATIC_WHOLE_MEASURES), win::FALSE);
        }
        win::CheckRadioButton(dialog, IDC_TRANSPOSE_NOTES_CHROMATIC_WHOLE_MEASURES,
                              IDC_TRANSPOSE_NOTES_STAFF_DEGREES_SELECTED_NOTES,
                              v.transposeMode ? IDC_TRANSPOSE_NOTES_STAFF_DEGREES_SELECTED_NOTES
                                              : IDC_TRANSPOSE_NOTES_CHROMATIC_WHOLE_MEASURES);
        SetDlgItemNumber(dialog, IDC_TRANSPOSE_NOTES_STEPS_TO_MOVE, v.transposeSteps);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    }
    case win::WM_VSCROLL:
        // The arrows move from -32 to 32, negative and positive steps alike.
        return StepArrows(dialog, wParam, lParam, IDC_TRANSPOSE_NOTES_STEPS_TO_MOVE, -kTransposeStepLimit,
                          kTransposeStepLimit);
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (id == IDC_TRANSPOSE_NOTES_CHROMATIC_WHOLE_MEASURES || id == IDC_TRANSPOSE_NOTES_STAFF_DEGREES_SELECTED_NOTES)
        {
            // Stored on the click, whereas the number of steps waits for OK.
            v.transposeMode = id == IDC_TRANSPOSE_NOTES_STAFF_DEGREES_SELECTED_NOTES ? 1 : 0;
            return 1;
        }
        if (id == win::IDOK)
            v.transposeSteps = static_cast<std::int8_t>(DlgItemNumber(dialog, IDC_TRANSPOSE_NOTES_STEPS_TO_MOVE));
        return EndOn(dialog, id);
    }
    default:
        return 0;
    }
}

win::INT_PTR KeyVelocityDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (HelpMessage(dialog, IDD_KEY_VELOCITY, msg, lParam, &result))
        return result;
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
        // The same rule as for transposing: no document, so end as cancelled.
        if (!HaveDocument(view))
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        ShowFocusedNumber(dialog, gNoteMidiValues.velocity);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 0;
    case win::WM_VSCROLL:
        // The limits are symmetric about 0 and fit the signed 8-bit field that OK stores into.
        return StepArrows(dialog, wParam, lParam, kValueEdit, -kVelocityLimit, kVelocityLimit);
    case win::WM_COMMAND:
        if (win::LOWORD(wParam) == win::IDOK)
            gNoteMidiValues.velocity = static_cast<std::int8_t>(DlgItemNumber(dialog, kValueEdit));
        return EndOn(dialog, win::LOWORD(wParam));
    default:
        return 0;
    }
}

// A dialog procedure has no parameter for the table, so this and the next function each bind one
// to the shared code.
win::INT_PTR AttackOffsetDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    return OffsetDlgProc(kAttack, dialog, msg, wParam, lParam);
}

win::INT_PTR ReleaseOffsetDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    return OffsetDlgProc(kRelease, dialog, msg, wParam, lParam);
}

win::INT_PTR CrossStaffDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (HelpMessage(dialog, IDD_CROSS_STAFF, msg, lParam, &result))
        return result;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        // Starts set at each opening, whatever was chosen last time; flag and check box must be
        // set together because later clicks only flip the flag.
        gNoteMidiValues.crossStaff = 1;
        win::CheckDlgButton(dialog, IDC_CROSS_STAFF_MAKE_CROSS_STAFF_NOTES, win::BST_CHECKED);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    case win::WM_COMMAND:
        if (win::LOWORD(wParam) == IDC_CROSS_STAFF_MAKE_CROSS_STAFF_NOTES)
        {
            // Flipped on the click without reading the box; Cancel does not flip it back.
            gNoteMidiValues.crossStaff = gNoteMidiValues.crossStaff ? 0 : 1;
            return 1;
        }
        return EndOn(dialog, win::LOWORD(wParam));
    default:
        return 0;
    }
}

win::INT_PTR DefaultDurationsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (HelpMessage(dialog, IDD_DEFAULT_DURATIONS, msg, lParam, &result))
        return result;
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
        if (!HaveDocument(view))
        {
            win::EndDialog(dialog, win::IDCANCEL);
            return 1;
        }
        // The left-hand pair of calls matters to OK as well: it compares the fields with these
        // same two sources to see what changed.
        SetDlgItemNumber(dialog, IDC_DEFAULT_DURATIONS_DEFAULT_FOR_MANUSCRIPT, DurationsPercent(view->document));
        SetDlgItemNumber(dialog, IDC_DEFAULT_DURATIONS_DEFAULT_FOR_NEW_FILES,
                         SettingsDurationsPercent(gDefaultDocumentSettings));
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    case win::WM_VSCROLL:
        // StepArrows returns 0 for a bar that isn't its own, so the second call is tried only when
        // the first didn't match, and one click moves one field.
        return StepArrows(dialog, wParam, lParam, IDC_DEFAULT_DURATIONS_DEFAULT_FOR_MANUSCRIPT, kLeastDurationPercent,
                          kMostDurationPercent) ||
               StepArrows(dialog, wParam, lParam, IDC_DEFAULT_DURATIONS_DEFAULT_FOR_NEW_FILES, kLeastDurationPercent,
                          kMostDurationPercent);
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        // The document is tested again because OK uses it directly; without one the dialog still
        // closes.
        if (id == win::IDOK && HaveDocument(view))
        {
            ScoreDocument* document = view->document;
            // Both stores lie between begin and end, so one undo covers them. The end call repeats
            // the begin call's arguments; keep the two in step.
            ScoreView::BeginUndoStep(view, 7, 0, 6);
            // A changed default for new files marks the open document as modified too, just like a
            // change to its own durations.
            if (StoreDurations(DlgItemNumber(dialog, IDC_DEFAULT_DURATIONS_DEFAULT_FOR_NEW_FILES),
                               SettingsDurationsPercent(gDefaultDocumentSettings), StoreDefaultDurations, document))
                SetDocumentModified(document);
            if (StoreDurations(DlgItemNumber(dialog, IDC_DEFAULT_DURATIONS_DEFAULT_FOR_MANUSCRIPT),
                               DurationsPercent(document), StoreDocumentDurations, document))
                SetDocumentModified(document);
            ScoreView::EndUndoStep(view, 7, 0, 6);
        }
        return EndOn(dialog, id);
    }
    default:
        return 0;
    }
}

int RunNoteTimbreDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_NOTE_TIMBRE, NoteTimbreDlgProc));
}

// Also returns the Cancel value when the view has no document, as the dialog then closes during
// its setup.
int RunTransposeDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_TRANSPOSE_NOTES, TransposeDlgProc));
}

int RunKeyVelocityDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_KEY_VELOCITY, KeyVelocityDlgProc));
}

int RunAttackOffsetDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_ATTACK_OFFSET, AttackOffsetDlgProc));
}

int RunReleaseOffsetDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_RELEASE_OFFSET, ReleaseOffsetDlgProc));
}

int RunCrossStaffDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_CROSS_STAFF, CrossStaffDlgProc));
}

// By the time this returns 1 the new percentages are already stored; the caller has nothing left
// to apply.
int RunDefaultDurationsDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_DEFAULT_DURATIONS, DefaultDurationsDlgProc));
}
