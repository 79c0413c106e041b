/*
 * Renumbers pages and lays a score out again, from two modal dialogs and a property page.
 * InitPageLayoutDialog copies the document's layout settings into document->previousSettings, used
 * as a working block, and fills the controls from it; it has to run before ApplyPageLayoutDialog,
 * which reads the controls into that block and gPageLayout.request. The block then goes into the
 * document for PaginateScore, and the old settings come back unless new defaults were asked for.
 * The dialog and the property page share both functions and that state. Ready flags keep
 * notifications sent while controls are being filled from counting as choices.
 */
#include "shell/PageLayoutDialogs.h"

#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/LayoutFields.h"
#include "shell/MusicMetricsPages.h"
#include "shell/ProgressDialog.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/commctrl.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Set Page Number (885).
constexpr int kNewNumber = IDC_SET_PAGE_NUMBER_NEW_PAGE_NUMBER;
constexpr int kUpToNumber = IDC_SET_PAGE_NUMBER_EDIT2099;

// Page Layout and Formatting (873).
constexpr int kSystemsEdit = 1118;
constexpr int kMeasuresEdit = 1116;
constexpr int kStaffSeparationEdit = 1112;
constexpr int kSystemSeparationEdit = 2252;
constexpr int kThisPageOnly = IDC_PAGE_LAYOUT_THIS_PAGE_ONLY;
constexpr int kToEnd = IDC_PAGE_LAYOUT_THIS_PAGE_TO_END;
constexpr int kRespaceMeasures = IDC_PAGE_LAYOUT_RESPACE_MEASURES;
constexpr int kMeasuresBox = IDC_PAGE_LAYOUT_MEASURES_PER_SYSTEM;
constexpr int kStaffSeparationBox = IDC_PAGE_LAYOUT_STAFF_SEPARATION;
constexpr int kSystemsBox = IDC_PAGE_LAYOUT_SYSTEMS_PER_PAGE;
constexpr int kSetDefault = IDC_PAGE_LAYOUT_SET_DEFAULT_FOR_NEW_PAGES;
constexpr int kRespaceSystems = IDC_PAGE_LAYOUT_RESPACE_SYSTEMS;
constexpr int kFitToMargins = IDC_PAGE_LAYOUT_FIT_TO_MARGINS;
constexpr int kUsePage = IDC_PAGE_LAYOUT_USE_PAGE;
constexpr int kSystemSeparationBox = IDC_PAGE_LAYOUT_MAXIMUM_SYSTEM_SEPARATION;
constexpr int kTemplatePageNumber = IDC_PAGE_LAYOUT_EDIT1217;
constexpr int kPageLayoutDialogsReset = IDC_PAGE_LAYOUT_RESET;
constexpr int kSetPageNumber = IDC_PAGE_LAYOUT_SET_PAGE_NUMBER;

constexpr char kNumberAboveZero[] = "The new page number must be greater than 0."; // 1667
constexpr char kPageNotFound[] = "Unable to find page %d.";                     // 1351

// In the same units as the stored spacings, where 128 is one step of a field: 1536 shows as 12 for
// system separation and, less the 4 taken off, as 8 for staff separation.
constexpr int kDefaultSeparation = 1536;

struct SetPageNumberState
{
    // Holds the id of the chosen radio button, which RenumberPages takes directly as its range
    // argument.
    int range = kRenumberToNextSetting;
    // False while the controls are being filled, so that writing the "up to" number doesn't switch
    // the range to kRenumberUpToPage.
    bool initialised = false;
};
SetPageNumberState gSetPageNumber;

// State shared by the Page Layout dialog and the property page. InitPageLayoutDialog starts the
// request afresh, and ApplyPageLayoutDialog completes it from the controls.
struct PageLayoutState
{
    PaginationOptions request;
    bool setDefault = false;
    bool initialised = false;
};
PageLayoutState gPageLayout;
// A copy of the request as it stood just before the latest pagination; applying without a
// pagination leaves it as it was.
PaginationOptions gLastRequest;

// The comparison is with BST_CHECKED itself, so an indeterminate box counts as not checked.
bool PageLayoutDialogsChecked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

void Check(win::HWND dialog, int id, bool on)
{
    win::CheckDlgButton(dialog, id, on ? win::BST_CHECKED : win::BST_UNCHECKED);
}

// Reads the text as unsigned, so an empty field, letters or "-5" give 0, and the callers raise
// that to their own minimum. Large numbers are capped: 40000 comes back as 32767.
int FieldNumber(win::HWND dialog, int id)
{
    win::BOOL ok = 0;
    const win::UINT value = win::GetDlgItemInt(dialog, id, &ok, 0);
    return ok ? static_cast<int>(std::min<win::UINT>(value, 0x7FFF)) : 0;
}

// Rounds to the nearest multiple of 128, halves upward: 1599 gives 1536 and 1600 gives 1664. The
// result is cut to 16 bits, the size the settings are assigned from.
std::uint16_t RoundTo128(int value)
{
    return static_cast<std::uint16_t>((value + 64) & ~127);
}

// Null when there is no view or when the view has no page, so callers have to test the result.
ScorePage* PageLayoutDialogsCurrentPage(ScoreView* view)
{
    return view ? view->location.page : nullptr;
}

void InvalidateView(ScoreView* view)
{
    if (view && view->window)
        win::InvalidateRect(view->window, nullptr, 1);
}

// The page after the run of consecutive numbers that starts at the page.
ScorePage* AfterRun(ScorePage* page)
{
    // For pages numbered 3, 4, 5, 1, 2 and a start at 3, the walk stops on 5 because 1 doesn't
    // follow it, and the page numbered 1 is returned. A run that reaches the last page gives null.
    ScorePage* p = page;
    while (p->next && static_cast<ScorePage*>(p->next)->pageNumber == p->pageNumber + 1)
        p = static_cast<ScorePage*>(p->next);
    return static_cast<ScorePage*>(p->next);
}
} // namespace

// Gives pages from the current one onward consecutive numbers. The result tells the dialog whether
// it may close: 0 keeps it open for another number, while 1 covers success, a missing view or
// page, and an "up to" page out of range. All checks come before the undo step is opened, so a
// refused request leaves the document unmarked and no step behind.
int RenumberPages(ScoreView* view, int newNumber, int range, int upToNumber)
{
    ScorePage* current = PageLayoutDialogsCurrentPage(view);
    if (!view || !view->document || !current)
        return 1;
    if (newNumber < 1)
    {
        view->MessageBox(kNumberAboveZero, nullptr, win::MB_OK | win::MB_ICONINFORMATION);
        return 0;
    }
    ScoreDocument* document = view->document;
    // The first page that keeps its number. Null, as for kRenumberToEnd, lets the loop run to the
    // last page.
    ScorePage* stop = nullptr;
    if (range == kRenumberToNextSetting)
        stop = AfterRun(current);
    else if (range == kRenumberUpToPage)
    {
        if (upToNumber < 1 || upToNumber > document->settings.pageCount)
        {
            char text[64];
            std::snprintf(text, sizeof text, kPageNotFound, upToNumber);
            view->MessageBox(text, nullptr, win::MB_OK | win::MB_ICONINFORMATION);
            // Nothing is renumbered, so nothing is recorded either.
            return 1;
        }
        // The page found here is the stop, so it keeps its own number; if none is found, the
        // renumbering goes on to the last page.
        stop = FindPageByNumber(document, upToNumber, current);
    }
    // Has to be open before the first page number is written, and is closed below with the same
    // arguments.
    ScoreView::BeginUndoStep(view, 2, 0, 10);
    int number = newNumber;
    // Page numbers are 16-bit, so counting sticks at 32767 instead of turning negative: starting
    // four pages at 32766 gives 32766, 32767, 32767, 32767.
    for (ScorePage* p = current; p && p != stop; p = static_cast<ScorePage*>(p->next))
        p->pageNumber = static_cast<std::int16_t>(std::min(number++, 0x7FFF));
    SetDocumentModified(document);
    UpdatePageBar(view);
    ScoreView::EndUndoStep(view, 2, 0, 10);
    InvalidateView(view);
    return 1;
}

// Collects the new number and the range, and leaves the checking and the work to RenumberPages. It
// ends with 1 after OK and with 2 on Cancel or when there is no view.
win::INT_PTR SetPageNumberDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                  win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        ScoreView* view = CurrentDialogView();
        if (!view)
        {
            win::EndDialog(dialog, 2);
            return 1;
        }
        ApplyFlatButtons(dialog);
        ScorePage* page = PageLayoutDialogsCurrentPage(view);
        // Clears the initialised flag left by an earlier run before the fields below are written,
        // and makes the range agree with the button checked next.
        gSetPageNumber = SetPageNumberState();
        win::SetDlgItemInt(dialog, kNewNumber, page ? static_cast<win::UINT>(page->pageNumber) : 0, 0);
        Check(dialog, kRenumberToNextSetting, true);
        win::SetDlgItemInt(dialog, kUpToNumber, static_cast<win::UINT>(LastPageNumberOfRun(page)), 0);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        gSetPageNumber.initialised = true;
        return 1;
    }
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_SET_PAGE_NUMBER, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        switch (id)
        {
        case kRenumberToEnd:
        case kRenumberToNextSetting:
        case kRenumberUpToPage:
            gSetPageNumber.range = id;
            return 1;
        // The notification code isn't looked at, so just entering the field selects the "up to"
        // range, as typing in it does.
        case kUpToNumber:
            if (gSetPageNumber.initialised)
            {
                gSetPageNumber.range = kRenumberUpToPage;
                // Checking a radio button from code doesn't clear the others in its group, so the
                // other two are cleared by hand.
                Check(dialog, kRenumberUpToPage, true);
                Check(dialog, kRenumberToEnd, false);
                Check(dialog, kRenumberToNextSetting, false);
            }
            return 1;
        case win::IDOK:
        {
            // Text that can't be read as a number gives 0, which RenumberPages refuses with its
            // message.
            const int n = static_cast<int>(win::GetDlgItemInt(dialog, kNewNumber, nullptr, 0));
            if (!RenumberPages(CurrentDialogView(), n, gSetPageNumber.range,
                               static_cast<int>(win::GetDlgItemInt(dialog, kUpToNumber, nullptr, 0))))
                return 1;
            gSetPageNumber.initialised = false;
            win::EndDialog(dialog, 1);
            return 1;
        }
        case win::IDCANCEL:
            gSetPageNumber.initialised = false;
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

// Copies just the settings that concern layout and leaves the rest of the target alone. It fills
// the working block, hands that block to the document and puts the old values back, so a layout
// setting added to the dialog has to be added here to make all three trips.
void CopyLayoutSettings(const DocumentSettings& from, DocumentSettings* to)
{
    std::copy(std::begin(from.unsettled144), std::end(from.unsettled144), to->unsettled144);
    to->measuresPerSystem = from.measuresPerSystem;
    to->systemsPerPage = from.systemsPerPage;
    to->staffSpacing = from.staffSpacing;
    to->systemSeparation = from.systemSeparation;
    to->templatePageUsed = from.templatePageUsed;
    to->templatePage = from.templatePage;
    to->newStaffCount = from.newStaffCount;
    to->extractionFlags = from.extractionFlags;
}

// Fills the controls from the document and starts a fresh request. It also serves the Reset
// button, so it has to undo earlier choices as well as set first values. The view must not be
// null, which the callers check.
void InitPageLayoutDialog(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view->document;
    DocumentSettings& block = document->previousSettings;
    CopyLayoutSettings(document->settings, &block);
    gPageLayout.request = PaginationOptions();
    gPageLayout.request.useTemplatePage = document->settings.templatePageUsed;
    gPageLayout.request.templatePage = document->settings.templatePage;
    gPageLayout.setDefault = false;
    Check(dialog, kSetDefault, false);

    ScorePage* page = PageLayoutDialogsCurrentPage(view);
    // A negative page index marks a page outside the normal sequence. There, and with no page at
    // all, the controls for page range, re-spacing, defaults and page numbers are disabled.
    const bool master = !page || page->pageIndex < 0;
    if (!master)
        Check(dialog, kThisPageOnly, true);
    else
        EnableDlgItems(dialog, 0, {kThisPageOnly, kToEnd, kSetDefault, kRespaceSystems,
                                   kRespaceMeasures, kSetPageNumber});
    for (int id : {kStaffSeparationBox, kMeasuresBox, kSystemsBox, kRespaceSystems, kSystemSeparationBox})
        Check(dialog, id, false);
    if (!master)
        Check(dialog, kRespaceMeasures, false);
    // The settings keep the template page as an index while the user sees a page number;
    // ApplyPageLayoutDialog converts it back.
    win::SetDlgItemInt(dialog, kTemplatePageNumber,
                       static_cast<win::UINT>(PageNumberAtIndex(document, block.templatePage)), 1);

    // Zero means no value has been set and takes the default. Other values are raised to at least
    // 640, which is 5 steps and shows as 1 once 4 is taken off, so the field never starts below 1.
    const int spacing = block.staffSpacing == 0 ? kDefaultSeparation : std::max<int>(block.staffSpacing, 640);
    const int separation =
        block.systemSeparation == 0 ? kDefaultSeparation : std::max<int>(block.systemSeparation, 128);
    block.staffSpacing = RoundTo128(spacing);
    block.systemSeparation = RoundTo128(separation);
    // The field shows how many systems the current page really holds, in place of the document's
    // setting. The count is capped at 255 to fit its byte.
    if (page && page->firstSystem)
    {
        int systems = 0;
        for (ScoreObject* s = page->firstSystem; s; s = s->next)
            ++systems;
        block.systemsPerPage = static_cast<std::uint8_t>(std::min(systems, 255));
    }

    // These ids tell the shared field code which controls belong to this dialog, so they are set
    // before SetLayoutFields uses them. There is no staff count field here, hence the 0.
    LayoutFields& f = gLayoutFields;
    f.stavesId = 0;
    f.systemsId = kSystemsEdit;
    f.staffSeparationId = kStaffSeparationEdit;
    f.systemSeparationId = kSystemSeparationEdit;
    f.measuresId = kMeasuresEdit;
    // Turns stored units into field units: a staff spacing of 1536 shows as 1536 / 128 - 4 = 8,
    // and a system separation of 1536 as 12. The spacings were rounded to 128 above, so the
    // divisions leave no remainder.
    SetLayoutFields(dialog, block.newStaffCount, block.systemsPerPage, block.staffSpacing / 128 - 4,
                    block.systemSeparation / 128, block.measuresPerSystem);
    Check(dialog, kUsePage, block.templatePageUsed != 0);
    Check(dialog, kFitToMargins, block.templatePageUsed == 0);
}

// Reads the controls, lays the pages out again where asked, and saves new defaults if that box is
// checked. A field counts only when its own box is checked; otherwise the working block keeps the
// value InitPageLayoutDialog put there. Changes to the document lie inside one undo step.
void ApplyPageLayoutDialog(ScoreView* view, win::HWND dialog)
{
    ScoreDocument* document = view->document;
    DocumentSettings& block = document->previousSettings;
    ScoreView::BeginUndoStep(view, 2, 0, 11);
    SetDocumentModified(document);

    PaginationOptions& r = gPageLayout.request;
    r.respaceSystems = PageLayoutDialogsChecked(dialog, kRespaceSystems);
    gPageLayout.setDefault = PageLayoutDialogsChecked(dialog, kSetDefault);
    const bool setDefault = gPageLayout.setDefault;
    r.respaceMeasures = PageLayoutDialogsChecked(dialog, kRespaceMeasures);
    r.toEnd = PageLayoutDialogsChecked(dialog, kToEnd);
    if (PageLayoutDialogsChecked(dialog, kUsePage))
    {
        const int number = static_cast<int>(win::GetDlgItemInt(dialog, kTemplatePageNumber, nullptr, 1));
        ScorePage* page = FindPageByNumber(document, number, nullptr);
        r.useTemplatePage = 1;
        // An unknown page number and a page with a negative index both fall back to index 0, which
        // also keeps the value fit for an unsigned byte.
        r.templatePage = page ? static_cast<std::uint8_t>(std::max<int>(page->pageIndex, 0)) : 0;
    }
    else
    {
        r.useTemplatePage = 0;
        r.templatePage = 0;
    }
    block.templatePageUsed = r.useTemplatePage;
    block.templatePage = r.templatePage;

    if (PageLayoutDialogsChecked(dialog, kSystemsBox))
    {
        // At least one system a page: none would leave the pagination
        // nothing to place.
        block.systemsPerPage = static_cast<std::uint8_t>(std::clamp(FieldNumber(dialog, kSystemsEdit), 1, 24));
        // Asking for new defaults doesn't by itself lay out the present pages, so re-spacing is
        // forced only without it. The measures and system separation below follow the same rule.
        r.systemsPerPageChanged = 1;
        if (!setDefault)
            r.respaceSystems = 1;
    }
    if (PageLayoutDialogsChecked(dialog, kMeasuresBox))
    {
        block.measuresPerSystem = static_cast<std::uint8_t>(std::clamp(FieldNumber(dialog, kMeasuresEdit), 1, 24));
        r.measuresPerSystemChanged = 1;
        if (!setDefault)
            r.respaceMeasures = 1;
    }
    if (PageLayoutDialogsChecked(dialog, kSystemSeparationBox))
    {
        // The reverse of the display: 12 gives 1536, and an empty field gives the minimum of 128.
        block.systemSeparation = RoundTo128(std::max(FieldNumber(dialog, kSystemSeparationEdit) * 128, 128));
        if (!setDefault)
            r.respaceSystems = 1;
    }
    if (PageLayoutDialogsChecked(dialog, kStaffSeparationBox))
    {
        // Puts back the 4 steps taken off for display: 8 gives (8 + 4) * 128 = 1536, and 0 gives
        // 512, raised to 640. Unlike the other fields, this one leads to a pagination even when
        // defaults are being set, through staffSeparationChanged.
        block.staffSpacing = RoundTo128(std::max((FieldNumber(dialog, kStaffSeparationEdit) + 4) * 128, 640));
        r.staffSeparationChanged = 1;
    }

    ScorePage* page = PageLayoutDialogsCurrentPage(view);
    // On a page with a negative index, or with none, the choices stay in the working block:
    // nothing is paginated and no defaults are saved.
    if (page && page->pageIndex >= 0)
    {
        // The document takes on the chosen settings before its page layout record is made and the
        // pages are regrouped. This copy brings the old ones back afterwards; only its layout
        // fields are filled, and only those are read.
        DocumentSettings kept;
        CopyLayoutSettings(document->settings, &kept);
        CopyLayoutSettings(block, &document->settings);
        if (r.respaceMeasures || r.respaceSystems || r.staffSeparationChanged)
        {
            // Undo keeps shadowing the pool while the pages are regrouped:
            // blocks added without shadows would never be recorded, and a
            // later undo could not bring their bytes back.
            document->settings.staffSpacing = RoundTo128(document->settings.staffSpacing);
            const PageLayoutRecord layout = DocumentPageLayout(document);
            // Copied before the call, because PaginateScore gets the request by a plain pointer.
            gLastRequest = r;
            PaginateScore(document, view, &r, &layout);
            UpdatePageBar(view);
        }
        if (setDefault)
        {
            // New scores take these values over, with at least one system a page. The template
            // page isn't copied, as it names a page of this document. In this branch the document
            // itself also keeps the chosen settings.
            DocumentSettings& d = gDefaultDocumentSettings;
            const DocumentSettings& s = document->settings;
            d.systemsPerPage = std::max<std::uint8_t>(s.systemsPerPage, 1);
            d.measuresPerSystem = s.measuresPerSystem;
            d.staffSpacing = s.staffSpacing;
            d.systemSeparation = s.systemSeparation;
            d.newStaffCount = s.newStaffCount;
            d.extractionFlags = s.extractionFlags;
            SaveDocumentDefaults();
        }
        else
            CopyLayoutSettings(kept, &document->settings);
    }
    // Closed after the settings are back in place, so the step covers that change too; the repaint
    // follows once the document is final.
    ScoreView::EndUndoStep(view, 2, 0, 11);
    RepaintViewsSharingPages(view);
}

// Returns a reference to the stored request, so what the caller sees changes with the next
// pagination.
const PaginationOptions& LastLayoutRequest()
{
    return gLastRequest;
}

// Runs the modal form of the layout dialog. Until the controls are filled, and again once it is
// closing, field notifications and spin clicks are ignored.
win::INT_PTR PageLayoutDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    switch (msg)
    {
    case win::WM_INITDIALOG:
        gPageLayout.initialised = false;
        if (!view)
        {
            win::EndDialog(dialog, 2);
            return 1;
        }
        ApplyFlatButtons(dialog);
        InitPageLayoutDialog(view, dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        gPageLayout.initialised = true;
        return 1;
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_PAGE_LAYOUT, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_VSCROLL:
    {
        if (!gPageLayout.initialised)
            return 0;
        const int code = win::LOWORD(wParam);
        // Only single steps count; thumb drags and the end-of-scroll message are left alone.
        if (code != win::SB_LINEUP && code != win::SB_LINEDOWN)
            return 0;
        SpinLayoutField(dialog, win::GetDlgCtrlID(reinterpret_cast<win::HWND>(lParam)),
                        code == win::SB_LINEUP ? 1 : -1);
        return 1;
    }
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        // Handled ahead of the ready test, so the dialog can be cancelled in any state.
        if (id == win::IDCANCEL)
        {
            gPageLayout.initialised = false;
            win::EndDialog(dialog, 2);
            return 1;
        }
        if (!gPageLayout.initialised || !view)
            return 0;
        struct FieldBox
        {
            int edit, box, respace;
        };
        constexpr FieldBox kFields[] = {{kSystemsEdit, kSystemsBox, kRespaceSystems},
                                        {kMeasuresEdit, kMeasuresBox, kRespaceMeasures},
                                        {kStaffSeparationEdit, kStaffSeparationBox, kRespaceSystems},
                                        {kSystemSeparationEdit, kSystemSeparationBox, kRespaceSystems}};
        // Fields are looked up before the switch, and their notifications end here whether or not
        // they led to anything.
        for (const FieldBox& f : kFields)
            if (id == f.edit)
            {
                // Acts when the field is left, whether or not its text was changed. Filling the
                // fields sends no such code, so Reset can run with the flag still set and not
                // check any box.
                if (code == win::EN_KILLFOCUS)
                {
                    // A field's scroll bar has the id just below that of its edit control, such as
                    // 1117 for the systems field 1118. A new field has to keep to this numbering.
                    SpinLayoutField(dialog, id - 1, 0);
                    Check(dialog, f.box, true);
                    if (!PageLayoutDialogsChecked(dialog, kSetDefault) &&
                        !PageLayoutDialogsChecked(dialog, f.respace))
                        Check(dialog, f.respace, true);
                }
                return 1;
            }
        switch (id)
        {
        case kSetPageNumber:
        {
            const int result = RunSetPageNumberDialog(view, dialog);
            // After a successful renumbering the focus moves on to OK; after a cancel it returns
            // to the button that opened the dialog.
            win::SetFocus(win::GetDlgItem(dialog, result == 1 ? win::IDOK : kSetPageNumber));
            return 1;
        }
        case kSystemSeparationBox:
        case kFitToMargins:
        case kUsePage:
            // Switching one of these on also asks for systems to be re-spaced, unless only
            // defaults are being set. Switching it off leaves the re-spacing box as it is.
            if (PageLayoutDialogsChecked(dialog, id) &&
                !PageLayoutDialogsChecked(dialog, kSetDefault) &&
                !PageLayoutDialogsChecked(dialog, kRespaceSystems))
                Check(dialog, kRespaceSystems, true);
            return 1;
        case kMeasuresBox:
            if (PageLayoutDialogsChecked(dialog, id) &&
                !PageLayoutDialogsChecked(dialog, kSetDefault) &&
                !PageLayoutDialogsChecked(dialog, kRespaceMeasures))
                Check(dialog, kRespaceMeasures, true);
            return 1;
        case kPageLayoutDialogsReset:
            InitPageLayoutDialog(view, dialog);
            return 1;
        case win::IDOK:
        {
            const win::HCURSOR cursor = win::SetCursor(win::LoadCursor(nullptr, win::IDC_WAIT));
            ApplyPageLayoutDialog(view, dialog);
            // Cleared before the dialog ends, so a field losing focus during closing no longer
            // changes any boxes.
            gPageLayout.initialised = false;
            win::SetCursor(cursor);
            win::EndDialog(dialog, 1);
            return 1;
        }
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

// Any result but 1, a failure to open the dialog included, is reported as 2, so callers have one
// value to test.
int RunSetPageNumberDialog(ScoreView* view, win::HWND owner)
{
    return RunModalDialog(view, owner, IDD_SET_PAGE_NUMBER, SetPageNumberDlgProc) == 1 ? 1 : 2;
}

int RunPageLayoutDialog(ScoreView* view)
{
    return RunModalDialog(view, nullptr, IDD_PAGE_LAYOUT, PageLayoutDlgProc) == 1 ? 1 : 2;
}

namespace
{
constexpr int kPageLayoutPage = 657;
constexpr int kPageLayoutHelpKey = 873;
constexpr int kSaveAsDefaultPage = 1126;
// These codes come from PropertyPageNotifyAction and go through the same switch as control ids, so
// a control on this page must not share a number with them.
constexpr int kPageLayoutDialogsApplyAction = 1;
constexpr int kPageLayoutDialogsSetActiveAction = 4;
constexpr int kPageLayoutDialogsHelpAction = 998;

struct LayoutPageField
{
    int edit;
    int box;
    int respace;
};
// The page's fields with the box a change checks and the re-layout it asks.
constexpr LayoutPageField kPageFields[] = {{kSystemsEdit, kSystemsBox, kRespaceSystems},
                                           {kMeasuresEdit, kMeasuresBox, kRespaceMeasures},
                                           {kStaffSeparationEdit, kStaffSeparationBox, kRespaceSystems},
                                           {kSystemSeparationEdit, kSystemSeparationBox, kRespaceSystems}};

// Gives a pointer into the constant table, valid for the whole run, or null if the id isn't one of
// the layout fields.
const LayoutPageField* PageFieldOfEdit(int edit)
{
    for (const LayoutPageField& f : kPageFields)
        if (f.edit == edit)
            return &f;
    return nullptr;
}

// The property page's own counterpart of gPageLayout.initialised, which this page never sets.
bool gLayoutPageReady = false;

// Enables Next alone, which leaves Back disabled, and does so only in the new score wizard. The
// message goes to the parent because the property sheet owns the buttons.
void OfferWizardNext(win::HWND page)
{
    if (gNewScoreWizard)
        win::SendMessage(win::GetParent(page), win::PSM_SETWIZBUTTONS, 0, win::PSWIZB_NEXT);
}
} // namespace

// Offers the same layout controls as a property page, where changes wait for Apply. Notifications
// and commands are both reduced to one command number and handled in the second switch, while
// set-up, help, drawing and scrolling are answered in the first.
win::INT_PTR PageLayoutPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    int command = 0;
    int code = 0;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        gLayoutPageReady = false;
        if (!view)
        {
            win::EndDialog(page, 2);
            return 1;
        }
        InitPropertyPage(page);
        InitPageLayoutDialog(view, page);
        // When defaults are being edited, saving them is the whole purpose, so the box is checked
        // and hidden from the user. Being checked, it also keeps field changes from switching on
        // the re-spacing boxes.
        if (gEditingDefaults)
        {
            Check(page, kSaveAsDefaultPage, true);
            win::ShowWindow(win::GetDlgItem(page, kSaveAsDefaultPage), win::SW_HIDE);
        }
        OfferWizardNext(page);
        HideHelpButtonIfNoHelp(page, nullptr);
        gLayoutPageReady = true;
        return 1;
    case win::WM_HELP:
        return HelpForControl(page, kPageLayoutHelpKey, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_VSCROLL:
    {
        const int scroll = win::LOWORD(wParam);
        if (!gLayoutPageReady || (scroll != win::SB_LINEUP && scroll != win::SB_LINEDOWN))
            return 0;
        const int bar = win::GetDlgCtrlID(reinterpret_cast<win::HWND>(lParam));
        // The edit control's id is one above its scroll bar's; other scroll bars find no field and
        // are ignored.
        const LayoutPageField* field = PageFieldOfEdit(bar + 1);
        if (!field)
            return 0;
        SpinLayoutField(page, bar, scroll == win::SB_LINEUP ? 1 : -1);
        Check(page, field->box, true);
        // Only the two separations switch on system re-spacing from here. For systems and
        // measures, ApplyPageLayoutDialog sets the matching request itself when their box is
        // checked.
        if ((field->edit == kStaffSeparationEdit || field->edit == kSystemSeparationEdit) &&
            !PageLayoutDialogsChecked(page, kSaveAsDefaultPage) &&
            !PageLayoutDialogsChecked(page, kRespaceSystems))
            Check(page, kRespaceSystems, true);
        SetPropertyPageChanged(page, true);
        return 1;
    }
    case win::WM_NOTIFY:
        command = PropertyPageNotifyAction(page, msg, reinterpret_cast<const win::NMHDR*>(lParam));
        break;
    case win::WM_COMMAND:
        command = win::LOWORD(wParam);
        code = win::HIWORD(wParam);
        break;
    default:
        return 0;
    }
    // Filling the fields sends change notifications, and without this test they would check every
    // field's box before the user had done anything.
    if (!view || !gLayoutPageReady)
        return 0;
    if (msg == win::WM_COMMAND)
        if (const LayoutPageField* field = PageFieldOfEdit(command))
        {
            // Every notification of a field: typing counts as choosing it.
            Check(page, field->box, true);
            if (!PageLayoutDialogsChecked(page, kSaveAsDefaultPage) &&
                !PageLayoutDialogsChecked(page, field->respace))
                Check(page, field->respace, true);
            // Entering or leaving a field checks its boxes, but only a change of its text marks
            // the page as changed.
            if (code == win::EN_CHANGE)
                SetPropertyPageChanged(page, true);
            return 1;
        }
    switch (command)
    {
    case kPageLayoutDialogsSetActiveAction:
        // Records this page as the last one shown. The wizard buttons are set again because they
        // belong to the whole sheet and another page may have changed them.
        gLastPrefsPage = kPageLayoutPage;
        OfferWizardNext(page);
        return 0;
    case kPageLayoutDialogsApplyAction:
    {
        const win::HCURSOR cursor = win::SetCursor(win::LoadCursor(nullptr, win::IDC_WAIT));
        ApplyPageLayoutDialog(view, page);
        // Cleared after use, so that a second Apply doesn't save defaults again unless asked.
        // While defaults are being edited the hidden box has to stay checked.
        if (!gEditingDefaults)
            Check(page, kSaveAsDefaultPage, false);
        SetPropertyPageChanged(page, false);
        win::SetCursor(cursor);
        RepaintViewsSharingPages(view);
        return 1;
    }
    case kPageLayoutDialogsHelpAction:
        return HelpForControl(page, kPageLayoutHelpKey, nullptr);
    case kSetPageNumber:
        RunSetPageNumberDialog(view, page);
        return 1;
    case kSystemSeparationBox:
    case kFitToMargins:
    case kUsePage:
        if (PageLayoutDialogsChecked(page, command) &&
            !PageLayoutDialogsChecked(page, kSaveAsDefaultPage) &&
            !PageLayoutDialogsChecked(page, kRespaceSystems))
            Check(page, kRespaceSystems, true);
        SetPropertyPageChanged(page, true);
        return 1;
    case kMeasuresBox:
        if (PageLayoutDialogsChecked(page, command) &&
            !PageLayoutDialogsChecked(page, kSaveAsDefaultPage) &&
            !PageLayoutDialogsChecked(page, kRespaceMeasures))
            Check(page, kRespaceMeasures, true);
        SetPropertyPageChanged(page, true);
        return 1;
    // These boxes only mark the page as changed; their state is read when the changes are applied.
    case kSystemsBox:
    case kStaffSeparationBox:
    case kRespaceSystems:
    case kRespaceMeasures:
    case kThisPageOnly:
    case kToEnd:
    case kSaveAsDefaultPage:
        SetPropertyPageChanged(page, true);
        return 1;
    default:
        return 0;
    }
}

// Uses the same id that is stored in gLastPrefsPage on activation, so the remembered page and this
// sheet entry agree.
SheetPage gPageLayoutSheetPage = SheetPage::SheetPageWithIcon(kPageLayoutPage, PageLayoutPageProc, 658);
