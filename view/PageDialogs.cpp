/*
 * Runs two modal dialogs on a view's document, one inserting pages and one deleting from the
 * current page through a chosen one. Each procedure offers a message to the shared help handler
 * first, then fills its controls at WM_INITDIALOG and acts on OK or Cancel. The page work itself
 * is left to InsertPagesDialogOk and DeletePagesDialogOk; the code here reads the fields and turns
 * the outcome into an end code, 1 for OK and 2 for cancel. The procedures get their view from
 * CurrentDialogView, not from a message parameter.
 */
#include "view/PageDialogs.h"

#include "model/ScorePage.h"
#include "model/UserServices.h"
#include "render/PaginationPages.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MeasurementFields.h"
#include "view/ScoreView.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <algorithm>

namespace
{
// String id of the yes/no question asked by AskRemovePages.
constexpr int kRemovePagesQuestion = 550;

// Whether the Insert Pages dialog inserts after the current page.
bool gInsertAfter = true;

// Reads the field as unsigned. Text that can't be converted, such as an empty field, gives 0, so
// the callers' OK functions can receive 0 as well as a typed number outside the spin range.
int FieldNumber(win::HWND dialog, int id)
{
    win::BOOL ok = 0;
    const win::UINT value = win::GetDlgItemInt(dialog, id, &ok, 0);
    return ok ? static_cast<int>(value) : 0;
}

// Handed to DeletePagesDialogOk as a callback, so that function decides whether the question is
// put at all. Only Yes counts as consent.
bool AskRemovePages()
{
    char text[96] = {};
    User().String(kRemovePagesQuestion, text, sizeof text);
    return User().Message(text, nullptr, win::MB_YESNO | win::MB_ICONEXCLAMATION) == win::IDYES;
}

// The messages both dialogs answer alike; -1 when not one of them.
win::INT_PTR HelpMessage(win::HWND dialog, win::UINT msg, win::LPARAM lParam, int dialogId)
{
    switch (msg)
    {
    case win::WM_HELP:
        return HelpForControl(dialog, dialogId, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    default:
        // 0 can be a real answer from the handlers above, so -1 is the mark that tells the caller
        // to go on with its own switch.
        return -1;
    }
}

void InitInsertPages(win::HWND dialog)
{
    ApplyFlatButtons(dialog);
    HideHelpButtonIfNoHelp(dialog, nullptr);
    const win::HWND spin = win::GetDlgItem(dialog, IDC_INSERT_PAGES_NUMBER_OF_PAGES_SPIN);
    // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word, so this
    // allows 1 to kMaxInsertedPages.
    win::SendMessage(spin, win::UDM_SETRANGE, 0, win::MAKELPARAM(kMaxInsertedPages, 1));
    win::SendMessage(spin, win::UDM_SETPOS, 0, win::MAKELPARAM(1, 0));
    win::SetDlgItemInt(dialog, IDC_INSERT_PAGES_NUMBER_OF_PAGES, 1, 0);
    // The flag outlives the dialog, so it is set again on each opening to agree with the radio
    // button checked next; otherwise the last run's choice would remain behind a button showing
    // "after".
    gInsertAfter = true;
    win::CheckRadioButton(dialog, IDC_INSERT_PAGES_BEFORE_CURRENT_PAGE,
                          IDC_INSERT_PAGES_AFTER_CURRENT_PAGE, IDC_INSERT_PAGES_AFTER_CURRENT_PAGE);
    win::ShowWindow(win::GetDlgItem(dialog, IDC_INSERT_PAGES_BLANK_PAGE), win::SW_SHOW);
}

// Both fields start at the current page, so an untouched OK asks for that one page: on page 5 they
// read 5 through 5. Without a current page they show 0.
void InitDeletePages(win::HWND dialog, ScoreView* view)
{
    ApplyFlatButtons(dialog);
    HideHelpButtonIfNoHelp(dialog, nullptr);
    const int number = view->location.page ? view->location.page->pageNumber : 0;
    win::SetDlgItemInt(dialog, IDC_DELETE_PAGES_DELETE_PAGE, static_cast<win::UINT>(number), 0);
    win::SetDlgItemInt(dialog, IDC_DELETE_PAGES_THROUGH, static_cast<win::UINT>(number), 0);
    // Selects the whole number, so that typing replaces it.
    win::SendDlgItemMessage(dialog, IDC_DELETE_PAGES_THROUGH, win::EM_SETSEL, 0, -1);
}

// Moves the "through" field one step per arrow click. Other scroll requests, such as the closing
// SB_ENDSCROLL, are dropped so that a click isn't counted twice.
void StepThrough(win::HWND dialog, ScoreView* view, win::WPARAM wParam, win::LPARAM lParam)
{
    const int request = win::LOWORD(wParam);
    if (request != win::SB_LINEUP && request != win::SB_LINEDOWN)
        return;
    const auto bar = reinterpret_cast<win::HWND>(lParam);
    if (win::GetDlgCtrlID(bar) != IDC_DELETE_PAGES_THROUGH_ARROWS || !view->location.page)
        return;
    const int lower = view->location.page->pageNumber;
    // Keeps the range from turning inside out: with page 5 current and a limit of 3, the field is
    // held to 5 through 5.
    const int upper = std::max(lower, DeletePagesThroughLimit(view));
    StepSpinFieldLimited(dialog, bar, request == win::SB_LINEDOWN, lower, false, upper);
}
} // namespace

win::INT_PTR InsertPagesDialogProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                   win::LPARAM lParam)
{
    if (const win::INT_PTR r = HelpMessage(dialog, msg, lParam, IDD_INSERT_PAGES); r != -1)
        return r;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        InitInsertPages(dialog);
        return 1;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case IDC_INSERT_PAGES_BEFORE_CURRENT_PAGE:
            gInsertAfter = false;
            return 1;
        case IDC_INSERT_PAGES_AFTER_CURRENT_PAGE:
            gInsertAfter = true;
            return 1;
        case win::IDOK:
        {
            ScoreView* view = CurrentDialogView();
            const int blank =
                win::IsDlgButtonChecked(dialog, IDC_INSERT_PAGES_BLANK_PAGE) == win::BST_CHECKED;
            const int count = FieldNumber(dialog, IDC_INSERT_PAGES_NUMBER_OF_PAGES);
            // With no view nothing is inserted, yet the dialog still closes with 1.
            if (view)
                InsertPagesDialogOk(view, count, gInsertAfter ? 1 : 0, blank);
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

win::INT_PTR DeletePagesDialogProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                   win::LPARAM lParam)
{
    if (const win::INT_PTR r = HelpMessage(dialog, msg, lParam, IDD_DELETE_PAGES); r != -1)
        return r;
    // Looked up afresh for each message, after the help messages, which work without a view.
    // Without one the dialog ends itself at WM_INITDIALOG with the cancel code and leaves other
    // messages unhandled.
    ScoreView* view = CurrentDialogView();
    if (!view)
    {
        if (msg == win::WM_INITDIALOG)
            win::EndDialog(dialog, 2);
        return msg == win::WM_INITDIALOG ? 1 : 0;
    }
    switch (msg)
    {
    case win::WM_INITDIALOG:
        InitDeletePages(dialog, view);
        return 1;
    case win::WM_VSCROLL:
        StepThrough(dialog, view, wParam, lParam);
        return 1;
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
            switch (DeletePagesDialogOk(view, FieldNumber(dialog, IDC_DELETE_PAGES_THROUGH),
                                        AskRemovePages))
            {
            // The dialog stays open, so the user can enter another last page.
            case DeletePagesOutcome::RefusedAll:
                return 1;
            case DeletePagesOutcome::Deleted:
                win::EndDialog(dialog, 1);
                return 1;
            case DeletePagesOutcome::Cancelled:
            // Answering No to the question closes the dialog just as Cancel does, with 2.
            case DeletePagesOutcome::Declined:
                win::EndDialog(dialog, 2);
                return 1;
            }
            return 1;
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

int RunInsertPagesDialog(ScoreView* view)
{
    return static_cast<int>(
        RunModalDialog(view, nullptr, IDD_INSERT_PAGES, InsertPagesDialogProc));
}

int RunDeletePagesDialog(ScoreView* view)
{
    return static_cast<int>(
        RunModalDialog(view, nullptr, IDD_DELETE_PAGES, DeletePagesDialogProc));
}
