/*
 * Takes the user to a page or measure by the number printed in the score, through three modal
 * dialogs and a repeat command. Each command runs its dialog, decodes the end value and hands it
 * to ShowFoundPage or ShowFoundMeasure, which move the view and record the hit in the document's
 * NavigationState. There values[0] is the measure index, values[1] its displayed number, values[2]
 * the page index, and flags tells which kinds were found. RepeatFind reads that record to search
 * onward, so a command clears the flags before its show functions set them again.
 */
#include "view/GoToDialogs.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/FormatStrings.h"
#include "shell/Help.h"
#include "model/UserServices.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/controls.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// String resource shown as a hint when a typed number matches no page or measure.
constexpr int kOutOfRangeText = 1067;
constexpr char kRangeFormat[] = "(1 - %d)";
// The two flags are separate bits: a find that showed a page and then a measure leaves 1 | 2 = 3,
// which RepeatFind treats as a case of its own.
constexpr std::uint8_t kFoundMeasure = 1;
constexpr std::uint8_t kFoundPage = 2;

// The chosen page index of dialog 821 (its end value is 1 for OK).
int gChosenPageIndex = 0;
// The check boxes of dialog 886 keep their state while the program runs.
bool gFindMeasureOn = true;
// Both check box states are written on each click, so they persist even when the dialog is then
// cancelled.
bool gFindPageOn = false;

// The record lives in the document, not in the view, so views of one document share the last find.
NavigationState& Find(ScoreView* view)
{
    return view->document->navigation;
}

// Turns a measure index into the number the user sees; 0 means there is no column at that index.
// SetSpin later raises such a 0 to 1.
int GoToDialogsDisplayedNumber(ScoreDocument* document, int measure)
{
    const MeasureColumn* column = MasterColumnOf(document, measure);
    return column ? column->displayedNumber : 0;
}

// A view without a page counts as page index 0.
int CurrentPageIndex(ScoreView* view)
{
    return view->location.page ? view->location.page->pageIndex : 0;
}

// The page with the number after the view's current page, else from the
// first page.
ScorePage* FindPageAfterCurrent(ScoreView* view, int number)
{
    // A page with a negative index is no starting point; the search then begins at the first page.
    ScorePage* after =
        view->location.page && view->location.page->pageIndex >= 0 ? view->location.page : nullptr;
    ScorePage* page = after ? FindPageByNumber(view->document, number, after) : nullptr;
    // The second search wraps round, so the current page itself can be the result when no later
    // page has the number. Null means that no page has it.
    return page ? page : FindPageByNumber(view->document, number, nullptr);
}

void Beep()
{
    win::MessageBeep(win::MB_OK);
}

void OutOfRange()
{
    // The buffer starts zeroed, so it is a valid empty string even if nothing is written to it.
    char text[80] = {};
    User().String(kOutOfRangeText, text, sizeof text);
    User().HintBeep(text);
}

// Sets the range of a spin control and the first value of its edit field. The upper bound is at
// least 1, because std::clamp needs its low bound not to exceed its high one: with count 0 and
// value 0 the range is 1 to 1 and the field shows 1.
void SetSpin(win::HWND dialog, int spin, int edit, int count, int value)
{
    win::SendDlgItemMessage(dialog, spin, win::UDM_SETRANGE32, 1, std::max(count, 1));
    win::SetDlgItemInt(dialog, edit,
                       static_cast<win::UINT>(std::clamp(value, 1, std::max(count, 1))), 0);
}

// Shows the measure on staff 1 and remembers it; the view is repainted
// when the page did not change.
void ShowFoundMeasure(ScoreView* view, int measure)
{
    // Taken before ShowMeasure, which can change the view's page; the comparison below needs the
    // old index.
    const int pageBefore = CurrentPageIndex(view);
    ScoreView::ShowMeasure(view, 1, measure);
    // Added with |= so that a page flag set just before by ShowFoundPage survives and the pair can
    // be repeated together.
    Find(view).flags |= kFoundMeasure;
    if (!view->scrollView && CurrentPageIndex(view) == pageBefore)
    {
        view->InvalidateArea(view, nullptr);
        if (view->window)
            win::InvalidateRect(view->window, nullptr, 1);
    }
    Find(view).values[0] = measure;
    // Stores the column's own number, not the one typed. If 12 was found inside a multi-measure
    // rest numbered 10 with 3 extra measures, 10 is remembered and is what RepeatFind looks for.
    Find(view).values[1] = GoToDialogsDisplayedNumber(view->document, measure);
}

// Gives the number of the page found last, from its stored index, or 1 when that index has no
// page.
int LastPageNumber(ScoreView* view)
{
    const ScorePage* page = PageAt(view->document, Find(view).values[2]);
    return page ? page->pageNumber : 1;
}

// Shared fallback of the three dialog procedures: context help for a control and painting of the
// owner-drawn help button. The result 0 tells Windows that the message was not handled.
win::INT_PTR CommonMessage(win::HWND dialog, int dialogId, win::UINT msg, win::LPARAM lParam)
{
    if (msg == win::WM_HELP)
        return HelpForControl(dialog, dialogId, reinterpret_cast<const win::HELPINFO*>(lParam));
    if (msg == win::WM_DRAWITEM)
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    return 0;
}
} // namespace

std::string RangeText(int count)
{
    // The translated text is used as a printf format, so its conversions must match those of the
    // built-in one; otherwise snprintf would read arguments that were not passed. A count of 12
    // gives "(1 - 12)".
    const char* format = User().Translate(kRangeFormat);
    if (!FormatConversionsMatch(kRangeFormat, format))
        format = kRangeFormat;
    char text[128];
    std::snprintf(text, sizeof text, format, count);
    return text;
}

int FindMeasureByNumber(ScoreDocument* document, int number, int start)
{
    // Numbers below 1 are refused here, which also covers an empty or non-numeric edit field,
    // since GetDlgItemInt returns 0 for it.
    if (!document || number < 1)
        return 0;
    const int count = document->measureCount;
    // A column covers its displayed number plus its extra measures: number 10 with 3 extra holds
    // 10 to 13.
    const auto holds = [&](int i)
    {
        const MeasureColumn* c = MasterColumnOf(document, i);
        return c && number >= c->displayedNumber && number <= c->displayedNumber + c->extraMeasures;
    };
    // The start index is included, so a caller that wants the next match passes the current index
    // plus 1. A start past the count skips this loop and the search goes on from 1.
    for (int i = std::max(start, 1); i <= count; ++i)
        if (holds(i))
            return i;
    for (int i = 1; i <= count; ++i)
        if (holds(i))
            return i;
    return 0;
}

// Brings a page into view and keeps the page bar in step with it. The scroll view has no page to
// turn to, so there the window is scrolled to the first measure of the page's first system, and
// neither the page flag nor the page bar is touched.
int ShowFoundPage(ScoreView* view, int pageIndex)
{
    if (!view || !view->document)
        return 0;
    if (view->scrollView)
    {
        const ScorePage* page = PageAt(view->document, pageIndex);
        if (page && page->firstSystem)
            ScoreView::SetScrollWindow(view, page->firstSystem->firstMeasure, 0);
        return 1;
    }
    // Only the upper end is checked; negative indexes pass, and the page bar accepts a first entry
    // down to -2.
    if (pageIndex >= view->document->settings.pageCount)
        return 0;
    Find(view).flags |= kFoundPage;
    const int first = gPageBar.first;
    const int shown = std::max<int>(gPageBar.shown, 1);
    // Scrolls the page bar just far enough to include the page. With first 3 and shown 5 it covers
    // 3 to 7; page 9 moves first to 9 - 5 + 1 = 5, so that 9 becomes the last entry. A page before
    // the range becomes the first entry instead.
    if (pageIndex > first + shown - 1)
        gPageBar.first = static_cast<std::int16_t>(std::max(pageIndex - shown + 1, -2));
    else if (pageIndex < first)
        gPageBar.first = static_cast<std::int16_t>(std::max(pageIndex, -2));
    ScoreView::GoToPageIndex(view, pageIndex);
    SavePageBarToView(view);
    return 1;
}

// Ends with 1 for OK and 2 for cancel. The page index goes through gChosenPageIndex, so an index
// of 0 can't be mistaken for a result code.
win::INT_PTR GoToPageDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                             win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        if (!view)
        {
            win::EndDialog(dialog, 2);
            return 1;
        }
        ApplyFlatButtons(dialog);
        const int count = view->document->settings.pageCount;
        SetSpin(dialog, IDC_GO_TO_PAGE_PAGE_SPIN, IDC_GO_TO_PAGE_PAGE, count, LastPageNumber(view));
        win::SetDlgItemText(dialog, IDC_GO_TO_PAGE_TEXT3164, RangeText(count).c_str());
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    }
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
        {
            if (!view)
                break;
            const int n =
                static_cast<int>(win::GetDlgItemInt(dialog, IDC_GO_TO_PAGE_PAGE, nullptr, 0));
            // The search starts after the current page, so entering the same number again leads to
            // the next page that bears it.
            const ScorePage* page = FindPageAfterCurrent(view, n);
            if (!page)
            {
                // The dialog stays open after the hint, so the user can correct the number.
                OutOfRange();
                return 1;
            }
            gChosenPageIndex = page->pageIndex;
            win::EndDialog(dialog, 1);
            return 1;
        }
        case win::IDCANCEL:
            win::EndDialog(dialog, 2);
            return 1;
        default:
            return 0;
        }
        // Reached only through the break above, when OK arrives without a view; the dialog then
        // ends as if cancelled.
        win::EndDialog(dialog, 2);
        return 1;
    default:
        return CommonMessage(dialog, IDD_GO_TO_PAGE, msg, lParam);
    }
}

// Ends with the measure index itself. Indexes start at 1, which leaves 0 free to mean cancel or no
// view.
win::INT_PTR GoToMeasureDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        if (!view)
        {
            win::EndDialog(dialog, 0);
            return 1;
        }
        ApplyFlatButtons(dialog);
        const int count = view->document->measureCount;
        SetSpin(dialog, IDC_GO_TO_MEASURE_MEASURE_SPIN, IDC_GO_TO_MEASURE_MEASURE, count,
                GoToDialogsDisplayedNumber(view->document, Find(view).values[0]));
        win::SetDlgItemText(dialog, IDC_GO_TO_MEASURE_TEXT3165, RangeText(count).c_str());
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    }
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
        {
            if (!view)
            {
                win::EndDialog(dialog, 0);
                return 1;
            }
            const int n =
                static_cast<int>(win::GetDlgItemInt(dialog, IDC_GO_TO_MEASURE_MEASURE, nullptr, 0));
            // Starting one past the current measure makes OK move on to a later measure with the
            // same number, before wrapping round to the start.
            const int index =
                FindMeasureByNumber(view->document, n, view->location.measureIndex + 1);
            if (index < 1 || index > view->document->measureCount)
            {
                OutOfRange();
                return 1;
            }
            win::EndDialog(dialog, index);
            return 1;
        }
        case win::IDCANCEL:
            win::EndDialog(dialog, 0);
            return 1;
        default:
            return 0;
        }
    default:
        return CommonMessage(dialog, IDD_GO_TO_MEASURE, msg, lParam);
    }
}

// Returns both numbers in one end value, the page in the upper bits and the measure in the lower
// 16. A box that is off contributes 0, and a total of 0 can't be told from cancel.
win::INT_PTR FindMeasurePageDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                    win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        if (!view)
        {
            win::EndDialog(dialog, 0);
            return 1;
        }
        ApplyFlatButtons(dialog);
        const int measures = view->document->measureCount;
        const int pages = view->document->settings.pageCount;
        SetSpin(dialog, IDC_FIND_MEASURE_PAGE_EDIT2139_SPIN, IDC_FIND_MEASURE_PAGE_EDIT2139,
                measures, GoToDialogsDisplayedNumber(view->document, Find(view).values[0]));
        SetSpin(dialog, IDC_FIND_MEASURE_PAGE_EDIT2137_SPIN, IDC_FIND_MEASURE_PAGE_EDIT2137, pages,
                LastPageNumber(view));
        win::SetDlgItemText(dialog, IDC_FIND_MEASURE_PAGE_TEXT3167, RangeText(pages).c_str());
        win::SetDlgItemText(dialog, IDC_FIND_MEASURE_PAGE_TEXT3166, RangeText(measures).c_str());
        // At least one box is on when the dialog opens, so that OK has something to find.
        if (!gFindMeasureOn && !gFindPageOn)
            gFindMeasureOn = true;
        win::CheckDlgButton(dialog, IDC_FIND_MEASURE_PAGE_MEASURE, gFindMeasureOn ? 1 : 0);
        win::CheckDlgButton(dialog, IDC_FIND_MEASURE_PAGE_PAGE, gFindPageOn ? 1 : 0);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        win::SetFocus(win::GetDlgItem(dialog, gFindMeasureOn ? IDC_FIND_MEASURE_PAGE_EDIT2139
                                                             : IDC_FIND_MEASURE_PAGE_EDIT2137));
        // Returning 0 keeps the focus set just above; returning 1 would let the dialog manager
        // move it to the default control.
        return 0;
    }
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case IDC_FIND_MEASURE_PAGE_MEASURE:
            gFindMeasureOn = win::IsDlgButtonChecked(dialog, IDC_FIND_MEASURE_PAGE_MEASURE) != 0;
            return 1;
        case IDC_FIND_MEASURE_PAGE_PAGE:
            gFindPageOn = win::IsDlgButtonChecked(dialog, IDC_FIND_MEASURE_PAGE_PAGE) != 0;
            return 1;
        case win::IDOK:
        {
            const int measure = gFindMeasureOn
                                    ? static_cast<int>(win::GetDlgItemInt(
                                          dialog, IDC_FIND_MEASURE_PAGE_EDIT2139, nullptr, 0)) &
                                          0xFFFF
                                    : 0;
            // The page keeps only 15 bits so that the shifted value stays positive, as the command
            // takes a result of 0 or less for cancel.
            const int page = gFindPageOn
                                 ? static_cast<int>(win::GetDlgItemInt(
                                       dialog, IDC_FIND_MEASURE_PAGE_EDIT2137, nullptr, 0)) &
                                       0x7FFF
                                 : 0;
            // Page 3 and measure 12 give 3 * 65536 + 12 = 196620, which FindMeasureAndPageCommand
            // splits back into 3 and 12.
            win::EndDialog(dialog, (page << 16) + measure);
            return 1;
        }
        case win::IDCANCEL:
            win::EndDialog(dialog, 0);
            return 1;
        default:
            return 0;
        }
    default:
        return CommonMessage(dialog, IDD_FIND_MEASURE_PAGE, msg, lParam);
    }
}

void GoToPageCommand(ScoreView* view)
{
    if (!view || !view->document)
        return;
    const win::INT_PTR result = RunModalDialog(view, nullptr, IDD_GO_TO_PAGE, GoToPageDlgProc);
    // Cleared before the result is looked at, so a cancelled dialog also leaves RepeatFind with
    // nothing to repeat.
    Find(view).flags = 0;
    if (result != 1)
        return;
    Find(view).values[2] = gChosenPageIndex;
    ShowFoundPage(view, gChosenPageIndex);
}

void GoToMeasureCommand(ScoreView* view)
{
    if (!view || !view->document)
        return;
    const win::INT_PTR result =
        RunModalDialog(view, nullptr, IDD_GO_TO_MEASURE, GoToMeasureDlgProc);
    Find(view).flags = 0;
    const int measure = result > 0 ? static_cast<int>(result) : 0;
    if (measure >= 1 && measure <= view->document->measureCount)
    {
        ShowFoundMeasure(view, measure);
        return;
    }
    // Cancel gets here with measure 0, which replaces the remembered index.
    Find(view).values[0] = measure;
    Find(view).values[1] = GoToDialogsDisplayedNumber(view->document, measure);
}

void FindMeasureAndPageCommand(ScoreView* view)
{
    if (!view || !view->document)
        return;
    const win::INT_PTR result =
        RunModalDialog(view, nullptr, IDD_FIND_MEASURE_PAGE, FindMeasurePageDlgProc);
    // A cancel returns before any flag is cleared, so the previous find can still be repeated.
    if (result <= 0)
        return;
    FindMeasureAndPage(view, static_cast<int>(result >> 16), static_cast<int>(result & 0xFFFF));
}

void FindMeasureAndPage(ScoreView* view, int pageNumber, int measureNumber)
{
    if (!view || !view->document)
        return;
    Find(view).flags = 0;
    // The page comes first: the measure search below starts from the view's location as it stands
    // after this step.
    if (pageNumber)
    {
        const ScorePage* page = FindPageAfterCurrent(view, pageNumber);
        if (!page)
        {
            Beep();
            return;
        }
        Find(view).values[2] = page->pageIndex;
        if (!ShowFoundPage(view, page->pageIndex))
        {
            Beep();
            return;
        }
        // With a page alone, the first measure of that page is looked up and shown too, so the
        // find records both kinds.
        if (!measureNumber)
            measureNumber = GoToDialogsDisplayedNumber(
                view->document,
                page->firstSystem ? page->firstSystem->firstMeasure : page->firstMeasure);
    }
    if (!measureNumber)
        return;
    const int measure =
        FindMeasureByNumber(view->document, measureNumber, view->location.measureIndex);
    if (!measure)
    {
        // A page shown above keeps its flag, so it can be repeated although the measure was not
        // found.
        Beep();
        return;
    }
    ShowFoundMeasure(view, measure);
}

void RepeatFind(ScoreView* view)
{
    if (!view || !view->document)
        return;
    NavigationState& find = Find(view);
    const std::uint8_t flags = find.flags;
    // The flags are copied and then cleared, because the show functions only add bits. A repeat
    // that finds nothing leaves them at 0.
    find.flags = 0;
    switch (flags)
    {
    case kFoundMeasure:
    {
        // Looks for the same displayed number from the measure after the last hit, wrapping round;
        // getting the last hit back means it is the only match, and the view stays put.
        const int measure = FindMeasureByNumber(view->document, find.values[1], find.values[0] + 1);
        if (!measure)
            Beep();
        else if (measure != find.values[0])
            ShowFoundMeasure(view, measure);
        return;
    }
    case kFoundPage:
    {
        // Searches for the stored page's number after that page, then from the first page. If the
        // search comes back to the page itself, there is nothing to move to.
        ScorePage* last = find.values[2] >= 0 ? PageAt(view->document, find.values[2]) : nullptr;
        ScorePage* page = last ? FindPageByNumber(view->document, last->pageNumber, last) : nullptr;
        if (last && !page)
            page = FindPageByNumber(view->document, last->pageNumber, nullptr);
        if (!page)
        {
            Beep();
            return;
        }
        if (page == last)
            return;
        find.values[2] = page->pageIndex;
        ShowFoundPage(view, page->pageIndex);
        return;
    }
    case kFoundPage | kFoundMeasure:
        // Both kinds were found, so the full search runs again with the remembered page and
        // measure numbers.
        FindMeasureAndPage(view, LastPageNumber(view), find.values[1]);
        return;
    default:
        return;
    }
}
