/*
 * Runs two modal dialogs of the score view: one sets or clears the lock bit of measure columns,
 * the other switches the user's units between inches and metric. The lock dialog fills its fields
 * from the measure the view stands on. On OK it reads displayed numbers, which LockMeasureRange
 * turns into column indexes through MeasureIndexOfNumber before it changes the columns inside one
 * undo step. Both procedures ask CurrentDialogView for their view on each message and end the
 * dialog when there is none.
 */
#include "shell/MeasureLockDialogs.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/Options.h"
#include "shell/Translation.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>

namespace
{
constexpr int kLockRange = IDC_LOCK_MEASURES_LOCK_MEASURE_RANGE;
constexpr int kLockAll = IDC_LOCK_MEASURES_LOCK_ALL_MEASURES;
constexpr int kUnlockRange = IDC_LOCK_MEASURES_UNLOCK_MEASURE_RANGE;
constexpr int kUnlockAll = IDC_LOCK_MEASURES_UNLOCK_ALL_MEASURES;
constexpr int kFromEdit = IDC_LOCK_MEASURES_FROM_3331;
constexpr int kFromSpin = IDC_LOCK_MEASURES_FROM_3331_SPIN;
constexpr int kToEdit = IDC_LOCK_MEASURES_TO_3333;
constexpr int kToSpin = IDC_LOCK_MEASURES_TO_3333_SPIN;
constexpr int kInches = IDC_MEASUREMENT_DISPLAY_ENGLISH_INCHES;
constexpr int kMetric = IDC_MEASUREMENT_DISPLAY_METRIC;

constexpr int kOutOfRangeString = 1002;
// The undo code tells locking from unlocking; LockMeasureRange hands the same one to the begin and
// the end call of a step.
constexpr std::uint8_t kLockCode = 18;
constexpr std::uint8_t kUnlockCode = 19;

bool MeasureLockDialogsChecked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

// A missing column counts as unlocked, so the search for a locked run in InitLockDialog stops
// there.
bool Locked(const MeasureColumn* column)
{
    return column && (column->lockByte & MeasureColumn::kLocked);
}

// The dialog shows and reads these numbers, not indexes; the two differ as soon as a column stands
// for several measures. Gives 0 when there is no column.
unsigned DisplayedNumber(ScoreDocument* document, int index)
{
    const MeasureColumn* column = ColumnAt(document, index);
    return column ? column->displayedNumber : 0;
}

// UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so the arrows
// run from 0 to count.
void SetUpDown(win::HWND dialog, int spin, int edit, int count, unsigned number)
{
    const win::HWND updown = win::GetDlgItem(dialog, spin);
    win::SendMessage(updown, win::UDM_SETBASE, 10, 0);
    win::SendMessage(updown, win::UDM_SETRANGE, 0, win::MAKELPARAM(count, 0));
    win::SendMessage(updown, win::UDM_SETPOS, 0, win::MAKELPARAM(static_cast<int>(number), 0));
    win::SetDlgItemInt(dialog, edit, number, 0);
    // Selects the whole text, so that typing replaces the number.
    win::SendDlgItemMessage(dialog, edit, win::EM_SETSEL, 0, -1);
}

// Text that is not an unsigned number gives 0, which LockMeasureRange cannot tell from a typed 0.
unsigned MeasureLockDialogsFieldNumber(win::HWND dialog, int id)
{
    win::BOOL ok = 0;
    const win::UINT value = win::GetDlgItemInt(dialog, id, &ok, 0);
    return ok ? value : 0;
}

// Proposes the opposite of the current measure's state. On an unlocked measure it offers to lock
// that measure alone; on a locked one it offers to unlock from there to the end of the locked run.
// With measures 4 to 7 locked and the view on 5, From is 5 and To is 7: the run is followed
// forwards only.
void InitLockDialog(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view->document;
    const int count = document->settings.measureCount;
    int c = view->location.measureIndex;
    // A location outside 1 to count falls back to the first measure.
    if (c < 1 || c > count)
        c = 1;
    int e = c;
    const bool locked = Locked(ColumnAt(document, c));
    if (locked)
        while (e < count && Locked(ColumnAt(document, e + 1)))
            ++e;
    win::CheckDlgButton(dialog, locked ? kUnlockRange : kLockRange, win::BST_CHECKED);
    SetUpDown(dialog, kFromSpin, kFromEdit, count, DisplayedNumber(document, c));
    SetUpDown(dialog, kToSpin, kToEdit, count, DisplayedNumber(document, e));
}

// Ends the dialog at once when it has no view to work on.
ScoreView* MeasureLockDialogsViewOrEnd(win::HWND dialog)
{
    ScoreView* view = CurrentDialogView();
    if (!view)
        win::EndDialog(dialog, 2);
    return view;
}
} // namespace

// Scans upwards from index 1, so when two columns answer for the same number the lower index wins.
// The result count + 1 is no valid column index; callers must test or limit it before using it.
int MeasureIndexOfNumber(ScoreDocument* document, unsigned number)
{
    const int count = document->settings.measureCount;
    for (int i = 1; i <= count; ++i)
    {
        const MeasureColumn* column = ColumnAt(document, i);
        // A column shown as 10 with 3 extra measures answers for 10, 11, 12 and 13.
        if (column && column->displayedNumber <= number &&
            number <= static_cast<unsigned>(column->displayedNumber) + column->extraMeasures)
            return i;
    }
    return count + 1;
}

// Works in three passes: find the index range, look for a measure that needs changing, then change
// them. With allMeasures the two numbers are ignored. The result is 1 also when nothing had to
// change, so the dialog still closes.
int LockMeasureRange(ScoreView* view, unsigned from, unsigned to, bool lock, bool allMeasures)
{
    ScoreDocument* document = view->document;
    const int count = document->settings.measureCount;
    int f = 1;
    int t = count;
    if (!allMeasures)
    {
        f = MeasureIndexOfNumber(document, from);
        // A To in no measure stops at the last one, so a From in no measure
        // leaves an empty range rather than touching the measure after it.
        t = std::min(MeasureIndexOfNumber(document, to), count);
    }
    // True for a From behind To, such as 8 to 5, for a From found in no measure, and for a score
    // with no measures.
    if (f > t)
    {
        char text[128];
        LoadUiString(kOutOfRangeString, text, sizeof text);
        view->MessageBox(text, nullptr, win::MB_ICONHAND);
        return 0;
    }
    // Measures already in the wanted state change nothing: with none to
    // change, the score is not marked changed and no undo step is kept.
    bool changes = false;
    for (int i = f; i <= t && !changes; ++i)
        if (const MeasureColumn* column = ColumnAt(document, i))
            changes = Locked(column) != lock;
    if (!changes)
        return 1;
    const std::uint8_t code = lock ? kLockCode : kUnlockCode;
    // The begin and end calls take matching arguments and must enclose all changes to lockByte, so
    // that one undo covers the whole range.
    ScoreView::BeginUndoStep(view, 5, 0, code);
    SetDocumentModified(document);
    for (int i = f; i <= t; ++i)
        if (MeasureColumn* column = ColumnAt(document, i))
        {
            // Touches the lock bit alone; the other bits of lockByte keep their values.
            if (lock)
                column->lockByte |= MeasureColumn::kLocked;
            else
                column->lockByte &= static_cast<std::uint8_t>(~MeasureColumn::kLocked);
        }
    ScoreView::EndUndoStep(view, 5, 0, code);
    RepaintViewsSharingPages(view);
    return 1;
}

win::INT_PTR LockMeasuresDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                 win::LPARAM lParam)
{
    ScoreView* view = MeasureLockDialogsViewOrEnd(dialog);
    if (!view)
        return 1;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        ApplyFlatButtons(dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        InitLockDialog(view, dialog);
        return 1;
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_LOCK_MEASURES, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        switch (id)
        {
        case kLockAll:
        case kUnlockAll:
        case kLockRange:
        case kUnlockRange:
            // The From and To controls are live only under the two range choices, as the other two
            // take the whole score.
            if (MeasureLockDialogsChecked(dialog, id))
                EnableDlgItems(dialog, id == kLockRange || id == kUnlockRange,
                               {kFromEdit, kFromSpin, kToEdit, kToSpin});
            return 1;
        case win::IDOK:
        {
            // Two independent answers come from the four buttons: Lock All sets both, Unlock All
            // sets only all, Lock Range sets only lock, and Unlock Range sets neither.
            const bool all = MeasureLockDialogsChecked(dialog, kLockAll) ||
                             MeasureLockDialogsChecked(dialog, kUnlockAll);
            const bool lock = MeasureLockDialogsChecked(dialog, kLockAll) ||
                              MeasureLockDialogsChecked(dialog, kLockRange);
            // A refused range leaves the dialog open with the focus in To, so the numbers can be
            // corrected.
            if (LockMeasureRange(view, MeasureLockDialogsFieldNumber(dialog, kFromEdit),
                                 MeasureLockDialogsFieldNumber(dialog, kToEdit), lock, all))
                win::EndDialog(dialog, 1);
            else
                win::SetFocus(win::GetDlgItem(dialog, kToEdit));
            return 1;
        }
        case win::IDCANCEL:
            win::EndDialog(dialog, 2);
            return 1;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

// Edits gUserUnits, where 0 is inches and 1 metric. The asterisk in the button texts marks the
// choice that agrees with gSystemUnits, whichever one the user has picked.
win::INT_PTR MeasurementDisplayDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                       win::LPARAM lParam)
{
    ScoreView* view = MeasureLockDialogsViewOrEnd(dialog);
    if (!view)
        return 1;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        ApplyFlatButtons(dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        win::CheckDlgButton(dialog, gUserUnits == 0 ? kInches : kMetric, win::BST_CHECKED);
        SetDialogText(dialog, kInches, gSystemUnits == 0 ? "English (Inches) *" : "English (Inches)");
        SetDialogText(dialog, kMetric, gSystemUnits == 0 ? "Metric" : "Metric *");
        return 1;
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_MEASUREMENT_DISPLAY,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
        {
            const std::uint8_t units = MeasureLockDialogsChecked(dialog, kInches) ? 0 : 1;
            // Confirming the units already in use closes the dialog without drawing anything
            // again.
            if (units != gUserUnits)
            {
                gUserUnits = units;
                // The rulers are drawn again in the new units.
                view->InvalidateArea(view, nullptr);
                if (view->window)
                    win::InvalidateRect(view->window, nullptr, 1);
            }
            win::EndDialog(dialog, 1);
            return 1;
        }
        case win::IDCANCEL:
            win::EndDialog(dialog, 2);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Gives 1 after OK and 2 after Cancel, the values the procedure passes to EndDialog.
int RunLockMeasuresDialog(ScoreView* view, win::HWND owner)
{
    return static_cast<int>(RunModalDialog(view, owner, IDD_LOCK_MEASURES, LockMeasuresDlgProc));
}

int RunMeasurementDisplayDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_MEASUREMENT_DISPLAY, MeasurementDisplayDlgProc));
}
