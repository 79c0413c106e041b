/*
 * Takes a score from the system Print dialog to PrintPages. PrintScore notes the view's state in a
 * PrintJobView, readies the pages and calls RunPrintDialog, whose hook gathers the page list,
 * parity and collated copies in gPrintDialog. It copies those answers into a PrintRequest, so the
 * dialog's memory can be freed before any page is drawn. During the job the document's windows are
 * disabled and a modeless dialog offers Cancel; GDI calls PrintAbortProc, which pumps messages so
 * that the click can arrive and set gPrintUserAbort. The PrintJobView destructor puts the view and
 * options back on every way out.
 */
#include "shell/PrintCommands.h"

#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "render/PaginationPages.h"
#include "render/PrintSettings.h"
#include "render/StaffRow.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "resources/resource.h"
#include "shell/ColorSchemes.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/Options.h"
#include "shell/ProgramCursors.h"
#include "shell/Translation.h"
#include "shell/UserInterfaceServices.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ScrollView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/clipboard.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/msgbox.h"
#include "win/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Shared by the hook, RunPrintDialog and PrintScore. It outlives each dialog, so fields left from
// the last job have to be set again before they are used.
PrintDialogState gPrintDialog;

namespace
{

// These ids have to agree with the controls in the dialog template; the last two constants are
// string ids.
constexpr int kListChoice = 1057;
constexpr int kAllChoice = 1056;
constexpr int kPagesChoice = 1058;
constexpr int kCollateBox = 1041;
constexpr int kCopiesField = 1154;
constexpr int kTooManyPagesString = 20119;
constexpr int kCopiesRangeString = 20120;

// Shows the text and puts the user back in the page list field. The focus is set after the modal
// box has closed, since closing it reactivates the dialog.
void Complain(win::HWND dialog, const char* text)
{
    char caption[128] = {};
    LoadUiString(2, caption, sizeof caption);
    AppMessageBox(text, caption, win::MB_OK);
    win::SetFocus(win::GetDlgItem(dialog, IDC_PRINT_EDIT1167));
}

// True when the dialog may close.
bool AcceptPrintDialog(win::HWND dialog)
{
    PrintDialogState& s = gPrintDialog;
    if (s.collate)
    {
        win::BOOL ok = 0;
        // An empty field, text that is not a number, or a value too large leaves ok at 0. Reading
        // as unsigned makes a minus sign fail as well.
        const win::UINT copies = win::GetDlgItemInt(dialog, kCopiesField, &ok, 0);
        if (!ok || copies < 1 || copies > kMaxCollatedCopies)
        {
            char format[128] = {};
            char text[160];
            LoadUiString(kCopiesRangeString, format, sizeof format);
            std::snprintf(text, sizeof text, format, kMaxCollatedCopies);
            Complain(dialog, text);
            return false;
        }
        s.collatedCopies = static_cast<int>(copies);
        // The count now lives in collatedCopies, so the dialog's own count goes back to 1. With 3
        // typed and left in both places, the two could multiply to 9 copies.
        win::SetDlgItemInt(dialog, kCopiesField, 1, 0);
    }
    // Without a list, pageList and listCount are left alone; PrintScore then passes a count of 0.
    if (!s.listMode)
        return true;
    char text[256] = {};
    win::GetDlgItemText(dialog, IDC_PRINT_EDIT1167, text, sizeof text);
    int bad = 0;
    char message[256] = {};
    char format[160] = {};
    // Fills pageList and listCount, and sets bad to the number the NotFound message names. Each
    // failure has its own format string, whose placeholders must match the arguments given here.
    switch (ParsePageList(s.document, text, s.pageList, &s.listCount, &bad))
    {
    case PageListResult::Ok:
        return true;
    case PageListResult::NotFound:
        LoadUiString(20039, format, sizeof format);
        std::snprintf(message, sizeof message, format, bad);
        break;
    case PageListResult::Empty:
        LoadUiString(20040, format, sizeof format);
        std::snprintf(message, sizeof message, format, s.lowestPage, s.highestPage);
        break;
    case PageListResult::TooMany:
        LoadUiString(kTooManyPagesString, format, sizeof format);
        std::snprintf(message, sizeof message, format, kMaxListedPages);
        break;
    }
    Complain(dialog, message);
    return false;
}

} // namespace

// PrintDlg calls this before its own handling of a message. Returning 0 lets the system dialog go
// on with it, and non-zero stops it there.
win::UINT_PTR PrintDialogHookProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                  win::LPARAM lParam)
{
    PrintDialogState& s = gPrintDialog;
    switch (message)
    {
    case win::WM_INITDIALOG:
    {
        ApplyFlatButtons(dialog);
        // For this message lParam is the PRINTDLG record itself, and lCustData carries the
        // document that RunPrintDialog stored in it.
        const auto* pd = reinterpret_cast<const win::PRINTDLGA*>(lParam);
        s.document = pd ? reinterpret_cast<ScoreDocument*>(pd->lCustData) : nullptr;
        DocumentPageNumberRange(s.document, &s.lowestPage, &s.highestPage);
        // Answers from an earlier dialog are cleared here. This also runs for the second PrintDlg
        // call in RunPrintDialog, so a failed first try leaves nothing behind.
        s.parity = 0;
        s.cancelPressed = false;
        s.listMode = 0;
        s.listCount = 0;
        s.collate = 0;
        s.collatedCopies = 1;
        win::CheckRadioButton(dialog, IDC_PRINT_EVERY_PAGE, IDC_PRINT_ODD_PAGES,
                              IDC_PRINT_EVERY_PAGE);
        win::CheckDlgButton(dialog, kCollateBox, win::BST_UNCHECKED);
        for (int id = IDC_PRINT_EVERY_PAGE; id <= IDC_PRINT_ODD_PAGES; ++id)
            win::EnableWindow(win::GetDlgItem(dialog, id), 1);
        const win::HWND list = win::GetDlgItem(dialog, IDC_PRINT_EDIT1167);
        win::ShowWindow(list, win::SW_SHOW);
        win::EnableWindow(list, 0);
        return 0;
    }
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        // The hook just notes the choice and switches the list field; with 0 returned, the dialog
        // still does its own work for the radio button.
        case kAllChoice:
        case kPagesChoice:
            win::EnableWindow(win::GetDlgItem(dialog, IDC_PRINT_EDIT1167), 0);
            s.listMode = 0;
            return 0;
        case kListChoice:
            win::EnableWindow(win::GetDlgItem(dialog, IDC_PRINT_EDIT1167), 1);
            s.listMode = 1;
            return 0;
        case IDC_PRINT_EVERY_PAGE:
        case IDC_PRINT_EVEN_PAGES:
        case IDC_PRINT_ODD_PAGES:
            // The value is the button's distance from the first id, 0 for every page, so the three
            // ids must stay consecutive and in order.
            s.parity = static_cast<std::uint8_t>(win::LOWORD(wParam) - IDC_PRINT_EVERY_PAGE);
            return 0;
        case kCollateBox:
            // Toggling follows the box because WM_INITDIALOG starts both unchecked and 0; changing
            // one start value means changing the other.
            s.collate = s.collate ? 0 : 1;
            return 0;
        case win::IDCANCEL:
            // PrintDlg returns 0 both for Cancel and for a failure. This flag tells them apart, so
            // that RunPrintDialog does not open the dialog again after a Cancel.
            s.cancelPressed = true;
            return 0;
        case win::IDOK:
            // Non-zero keeps the dialog open.
            return AcceptPrintDialog(dialog) ? 0 : 1;
        default:
            return 0;
        }
    case win::WM_HELP:
    {
        // The parity choices have the program's help; the rest keep the
        // system dialog's.
        const auto* info = reinterpret_cast<const win::HELPINFO*>(lParam);
        if (info && info->iCtrlId >= IDC_PRINT_EVERY_PAGE && info->iCtrlId <= IDC_PRINT_ODD_PAGES)
            return static_cast<win::UINT_PTR>(HelpForControl(dialog, IDD_PRINT_ABORT, info));
        return 0;
    }
    case win::WM_DRAWITEM:
        return static_cast<win::UINT_PTR>(
            DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam)));
    case win::WM_DESTROY:
        // The document is needed just while the dialog is open; the other answers stay for
        // PrintScore to read.
        s.document = nullptr;
        return 0;
    default:
        return 0;
    }
}

namespace
{

// A printer context from a DEVNAMES block's driver and device with the
// DEVMODE (when given); null when the block names no device.
win::HDC PrinterFromDevNames(win::HGLOBAL devNames, win::HGLOBAL devMode)
{
    // The block's real size bounds every read below; a block too small for its header gives no
    // printer.
    const std::size_t size = win::GlobalSize(devNames);
    const char* bytes = static_cast<const char*>(win::GlobalLock(devNames));
    win::HDC dc = nullptr;
    if (bytes && size >= sizeof(win::DEVNAMES))
    {
        win::DEVNAMES names;
        std::memcpy(&names, bytes, sizeof names);
        // DEVNAMES offsets count characters from the start of the block. An offset outside it, or
        // a string without a terminator before its end, yields an empty string: in a block of 100
        // bytes, offset 100 is refused.
        const auto at = [&](win::WORD offset) -> const char* {
            if (offset >= size || !std::memchr(bytes + offset, '\0', size - offset))
                return "";
            return bytes + offset;
        };
        const char* device = at(names.wDeviceOffset);
        const void* mode = devMode ? win::GlobalLock(devMode) : nullptr;
        if (*device)
            dc = win::CreateDC(at(names.wDriverOffset), device, nullptr,
                               static_cast<const win::DEVMODEA*>(mode));
        if (devMode)
            win::GlobalUnlock(devMode);
    }
    if (bytes)
        win::GlobalUnlock(devNames);
    return dc;
}

} // namespace

// Returns a printer context that the caller must delete, or null after a cancel or failure. On
// success the record keeps its DEVMODE and DEVNAMES, which the caller reads and then releases with
// FreeDialogHandles; on the failures after the dialog they are released here.
win::HDC RunPrintDialog(ScoreDocument* document)
{
    win::PRINTDLGA& pd = gPrintDialog.record;
    if (!BuildPrintDevMode(document))
        return nullptr;
    pd.lStructSize = 66;
    pd.hwndOwner = gFrameWindow;
    pd.hDevMode = PrintDialogDevMode();
    // The record is reused between jobs, so old results are cleared before the dialog fills these
    // fields.
    pd.hDevNames = nullptr;
    pd.hDC = nullptr;
    pd.nCopies = 1;
    pd.hInstance = gResourceModule;
    pd.Flags = win::PD_ENABLEPRINTHOOK | win::PD_RETURNDC | win::PD_USEDEVMODECOPIESANDCOLLATE;
    const char* templateId = win::MAKEINTRESOURCEA(IDD_PRINT);
    win::HGLOBAL translated = TranslationActive() ? LoadTranslatedDialog(gResourceModule, templateId)
                                                  : nullptr;
    if (translated)
    {
        pd.Flags |= win::PD_ENABLEPRINTTEMPLATEHANDLE;
        pd.hPrintTemplate = translated;
    }
    else
    {
        pd.Flags |= win::PD_ENABLEPRINTTEMPLATE;
        pd.lpPrintTemplateName = templateId;
    }
    pd.lCustData = reinterpret_cast<win::LPARAM>(document);
    pd.lpfnPrintHook = PrintDialogHookProc;
    // Cleared here too, because PrintDlg can fail before the hook has seen WM_INITDIALOG.
    gPrintDialog.cancelPressed = false;
    win::BOOL ok = win::PrintDlg(&pd);
    char status[128] = {};
    // A failure without Cancel may come from the DEVMODE passed in, so the second try goes without
    // it, and without the flag that ties copies and collation to it.
    if (!ok && !gPrintDialog.cancelPressed && pd.hDevMode)
    {
        // Once more with the driver's own setup.
        LoadUiString(20041, status, sizeof status);
        SetStatusText(0, status);
        FreePrintDialogDevMode();
        pd.hDevMode = nullptr;
        pd.Flags &= ~win::PD_USEDEVMODECOPIESANDCOLLATE;
        ok = win::PrintDlg(&pd);
    }
    // Freed after the second try, which uses the same template. Clearing the field afterwards
    // keeps a stale handle out of the next run.
    if (translated)
        win::GlobalFree(translated);
    pd.hPrintTemplate = nullptr;
    if (!ok || gPrintDialog.cancelPressed)
    {
        LoadUiString(20042, status, sizeof status);
        SetStatusText(0, status);
        // The record may hold the program's own DEVMODE or one the dialog allocated. The program's
        // own is left to FreePrintDialogDevMode; freeing it here as well would free it twice.
        if (pd.hDevMode && pd.hDevMode != PrintDialogDevMode())
            win::GlobalFree(pd.hDevMode);
        FreePrintDialogDevMode();
        pd.hDevMode = nullptr;
        if (pd.hDevNames)
            win::GlobalFree(pd.hDevNames);
        pd.hDevNames = nullptr;
        return nullptr;
    }
    if (!pd.hDC && pd.hDevNames)
    {
        // A dialog that gave no context still names the printer.
        pd.hDC = PrinterFromDevNames(pd.hDevNames, pd.hDevMode);
    }
    // Without a context there is no job, so the handles are released as after a cancel, but no
    // status text is shown.
    if (!pd.hDC)
    {
        if (pd.hDevMode && pd.hDevMode != PrintDialogDevMode())
            win::GlobalFree(pd.hDevMode);
        FreePrintDialogDevMode();
        pd.hDevMode = nullptr;
        if (pd.hDevNames)
            win::GlobalFree(pd.hDevNames);
        pd.hDevNames = nullptr;
        return nullptr;
    }
    if (pd.hDevMode)
    {
        const auto* dm = static_cast<const win::DEVMODEA*>(win::GlobalLock(pd.hDevMode));
        // The size of the whole block is passed because a driver may keep private data after the
        // public DEVMODE fields.
        if (dm)
            StorePrinterChoice(&gPrinterSettings, dm, static_cast<int>(win::GlobalSize(pd.hDevMode)),
                               pd.hDevNames);
        win::GlobalUnlock(pd.hDevMode);
    }
    return pd.hDC;
}

// The folder of the last chosen output file, offered again by the next job; empty until there is
// one.
char gPrintFolder[520] = {};

namespace
{

// Asks for the PDF file; false when the user cancelled.
bool AskPrintFile(ScoreDocument* document, char* path, std::size_t size)
{
    const char* name = document && document->title ? document->title : "";
    ProposePrintFileName(name, gPrintFolder, sizeof gPrintFolder, path, size);
    char filter[128] = {};
    LoadUiString(20, filter, sizeof filter);
    // The file dialog wants pairs of strings separated by null characters, which a resource string
    // marks with '~'. "A~B~" becomes "A", "B" and, as the buffer was zeroed, the closing empty
    // string.
    for (char* c = filter; *c; ++c)
        if (*c == '~')
            *c = '\0';
    char title[128] = {};
    LoadUiString(1621, title, sizeof title);
    char fileTitle[520] = {};
    win::OPENFILENAMEA record;
    record.hwndOwner = gFrameWindow;
    record.lpstrFilter = filter;
    record.nFilterIndex = 1;
    record.lpstrFile = path;
    record.nMaxFile = static_cast<win::DWORD>(size);
    record.lpstrFileTitle = fileTitle;
    record.nMaxFileTitle = sizeof fileTitle;
    record.lpstrTitle = title;
    record.Flags = win::OFN_OVERWRITEPROMPT | win::OFN_HIDEREADONLY;
    record.lpstrDefExt = "PDF";
    if (!GetSaveFileNameModal(gFrameWindow, &record))
        return false;
    char folder[520] = {};
    // Run on the accepted path, this call is after the folder alone, so it passes no buffer for a
    // file name.
    ProposePrintFileName(path, folder, sizeof folder, nullptr, 0);
    std::snprintf(gPrintFolder, sizeof gPrintFolder, "%s", folder);
    return true;
}

// Adds the number of the failed step to the general message, so that reports can be told apart.
void ShowPrintError(int step)
{
    char text[160] = {};
    LoadUiString(1126, text, sizeof text);
    char line[200];
    std::snprintf(line, sizeof line, "%s %d", text, step);
    ShowHintBeep(line);
}

} // namespace

// Set by the abort dialog and read by PrintAbortProc and PrintScore, which clears it before each
// job.
bool gPrintUserAbort = false;
// Null whenever no abort dialog exists; the code here tests it before using the window.
win::HWND gPrintAbortDialog = nullptr;

// The dialog is modeless, so it closes itself with DestroyWindow instead of EndDialog.
win::INT_PTR PrintAbortDialogProc(win::HWND dialog, win::UINT message, win::WPARAM, win::LPARAM)
{
    if (message == win::WM_INITDIALOG)
    {
        ApplyFlatButtons(dialog);
        char caption[128] = {};
        LoadUiString(3, caption, sizeof caption);
        win::SetWindowText(dialog, caption);
        return 1;
    }
    if (message == win::WM_COMMAND)
    {
        // Its only button is Cancel.
        gPrintUserAbort = true;
        // The frame must be enabled before the dialog goes; Windows cannot activate a disabled
        // owner and would bring another program to the front.
        if (gFrameWindow)
            win::EnableWindow(gFrameWindow, 1);
        win::DestroyWindow(dialog);
        // Tells PrintAbortProc and PrintScore that the window is gone, so it is neither used nor
        // destroyed again.
        gPrintAbortDialog = nullptr;
        return 1;
    }
    return 0;
}

// Printing runs on the thread that owns the windows, so without this loop a click on Cancel would
// wait until the job ended. Returning 0 makes GDI stop the job.
win::BOOL PrintAbortProc(win::HDC, int)
{
    win::MSG msg;
    while (!gPrintUserAbort && win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE))
    {
        // IsDialogMessage gives the dialog its keyboard handling; messages it does not take are
        // dispatched as usual.
        if (!gPrintAbortDialog || !win::IsDialogMessage(gPrintAbortDialog, &msg))
        {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
    }
    return gPrintUserAbort ? 0 : 1;
}

namespace
{

// The frame and every window of the document, enabled or not.
void EnableJobWindows(ScoreDocument* document, bool enable)
{
    // Messages are still pumped while printing, so the windows are disabled to keep the user from
    // editing the score or starting another command.
    if (gFrameWindow)
        win::EnableWindow(gFrameWindow, enable ? 1 : 0);
    for (ScoreView* v = document ? document->mainView : nullptr; v; v = v->nextView)
        if (v->window)
            win::EnableWindow(v->window, enable ? 1 : 0);
}

// Documents whose lyric formatting is on print with the lyric connectors.
constexpr std::uint8_t kLyricsFormatting = 0x80;

// The abort dialog shows the index of the page being printed.
void ShowPrintedPage(int pageIndex)
{
    if (gPrintAbortDialog)
        win::SetDlgItemInt(gPrintAbortDialog, IDC_PRINT_ABORT_TEXT4297,
                           static_cast<win::UINT>(pageIndex), 1);
}

// Returns the cursor shown before, which PrintJobView keeps to put back.
win::HCURSOR ShowWaitCursor()
{
    return win::SetCursor(gWaitCursor ? gWaitCursor : win::LoadCursor(nullptr, win::IDC_WAIT));
}

// What a job changes in the view and the options, put back at the end:
// the view comes back on its page at its zoom and scroll position.
struct PrintJobView
{
    // The initialisers read the old values before the body changes them; a setting the body is to
    // change must be saved up here first.
    explicit PrintJobView(ScoreView* v)
        : view(v), zoom(v->zoom), lyricConnectors(v->lyricConnectors), updateRect(v->updateRect),
          pageIndex(v->location.page ? v->location.page->pageIndex : 0),
          ossia(gOssiaStaves), hidden(gShowHidden), spacing(gTextSpacingReference)
    {
        gOssiaStaves = 0;
        gShowHidden = 0;
        // The setting is parked for the time the Print dialog is open, while the job itself runs
        // with 0. PrintScore clears the parked value once the dialog has closed.
        gPrintDialogSpacingReference = gTextSpacingReference;
        gTextSpacingReference = 0;
        DeleteViewInfoDC(v);
        if (v->document->settings.engravingFlags & kLyricsFormatting)
            v->lyricConnectors = 1;
        cursor = ShowWaitCursor();
    }
    ~PrintJobView()
    {
        ReleaseViewDC(view);
        gRenderTargetDC = nullptr;
        view->lyricConnectors = lyricConnectors;
        gOssiaStaves = ossia;
        gShowHidden = hidden;
        gPrintDialogSpacingReference = 0;
        gTextSpacingReference = spacing;
        if (spacing)
            CreateViewInfoDC(view, true);
        // When no printer was chosen, the zoom and page need no repair, so restoring the options
        // and the cursor is enough.
        if (!jobStarted)
        {
            win::SetCursor(cursor);
            return;
        }
        view->updateRect = updateRect;
        view->zoom = zoom;
        ScoreView::ApplyZoomLevel(view);
        ScoreView::GoToPageIndex(view, pageIndex);
        ScoreView::BringToFront(view);
        SetViewLocationAtMouse(view);
        win::SetCursor(cursor);
        // Comes last so that the saved scroll position and zoom prevail over whatever the zoom and
        // page changes above did.
        SetZoomAndOrigin(view, origin.x, origin.y, zoom);
    }
    // A copy would put everything back a second time.
    PrintJobView(const PrintJobView&) = delete;
    PrintJobView& operator=(const PrintJobView&) = delete;

    ScoreView* view;
    int zoom;
    std::uint8_t lyricConnectors;
    win::RECT updateRect;
    int pageIndex;
    std::uint8_t ossia, hidden, spacing;
    win::HCURSOR cursor = nullptr;
    // Taken once the view shows pages.
    win::POINT origin{};
    // Set once the printer was chosen: the view is then brought back on
    // its page through the zoom code.
    bool jobStarted = false;
};

// Frees the Print dialog's DEVMODE and DEVNAMES.
void FreeDialogHandles()
{
    // Follows the ownership rule of RunPrintDialog: the program's own DEVMODE goes through
    // FreePrintDialogDevMode, the rest through GlobalFree. The nulled fields keep a later call
    // from freeing them again.
    win::PRINTDLGA& pd = gPrintDialog.record;
    if (pd.hDevMode && pd.hDevMode != PrintDialogDevMode())
        win::GlobalFree(pd.hDevMode);
    FreePrintDialogDevMode();
    pd.hDevMode = nullptr;
    if (pd.hDevNames)
        win::GlobalFree(pd.hDevNames);
    pd.hDevNames = nullptr;
}

} // namespace

// Returns 1 when there is no view or document, when the user cancels or when the job cannot start;
// otherwise the result of PrintPages.
int PrintScore(ScoreView* view)
{
    if (!view || !view->document)
        return 1;
    ScoreDocument* document = view->document;
    // Must come before the first change to the view. Its destructor runs at every return below,
    // after the printer context has been dealt with.
    PrintJobView restore(view);
    // Printing is done from pages; a scroll view stays in page view.
    if (view->scrollView)
        ScoreView::SwitchToPageView(view);
    restore.origin = view->scrollOrigin;
    // Empty pages at the end of the score are not printed.
    DeleteEmptyTrailingPages(document, view);
    int lowest = 0;
    int highest = 0;
    // Read after the empty pages are gone, so that the highest number offered belongs to a page
    // that will still exist.
    DocumentPageNumberRange(document, &lowest, &highest);
    win::PRINTDLGA& pd = gPrintDialog.record;
    pd.nMinPage = static_cast<win::WORD>(lowest);
    pd.nMaxPage = static_cast<win::WORD>(highest);
    // The range is preset to the current page by its printed number, not by its index in the
    // document.
    const int current = view->location.page ? view->location.page->pageNumber : lowest;
    pd.nFromPage = pd.nToPage = static_cast<win::WORD>(current);
    const win::HDC printer = RunPrintDialog(document);
    gPrintDialogSpacingReference = 0;
    if (!printer)
        return 1;
    restore.jobStarted = true;
    // Page numbers are drawn in the page-icon font.
    const win::HGDIOBJ oldFont = gPageIconFont ? win::SelectObject(printer, gPageIconFont) : nullptr;
    // The font belongs to the program and outlives the job, so it is taken out of the context
    // before the context is deleted.
    const auto endWithPrinter = [&] {
        if (oldFont)
            win::SelectObject(printer, oldFont);
        win::DeleteDC(printer);
    };
    PrintRequest request;
    request.flags = pd.Flags;
    request.fromPage = pd.nFromPage;
    request.toPage = pd.nToPage;
    request.copies = pd.nCopies;
    if (pd.hDevMode)
    {
        // The driver may hold the copy count in its DEVMODE instead of nCopies, so both are handed
        // on.
        if (const auto* dm = static_cast<const win::DEVMODEA*>(win::GlobalLock(pd.hDevMode)))
            request.driverCopies = dm->dmCopies;
        win::GlobalUnlock(pd.hDevMode);
    }
    request.parity = gPrintDialog.parity;
    request.collate = gPrintDialog.collate;
    request.collatedCopies = gPrintDialog.collatedCopies;
    request.listCount = gPrintDialog.listMode ? gPrintDialog.listCount : 0;
    std::memcpy(request.pageList, gPrintDialog.pageList, sizeof request.pageList);
    request.pageStarted = ShowPrintedPage;

    EnableJobWindows(document, false);
    // Cleared before the job first pumps messages; a Cancel left from the last job would otherwise
    // stop this one at once.
    gPrintUserAbort = false;
    {
        // The block limits the template's life to the creation of the dialog, the one place that
        // needs it.
        const DialogTemplateToRun shown(gResourceModule, IDD_PRINT_ABORT);
        gPrintAbortDialog = win::CreateDialogIndirectParam(gResourceModule, shown.Block(),
                                                           gFrameWindow, PrintAbortDialogProc, 0);
    }
    if (!gPrintAbortDialog)
    {
        endWithPrinter();
        EnableJobWindows(document, true);
        ShowPrintError(2);
        FreeDialogHandles();
        return 1;
    }
    // Installed once the abort dialog exists, because the procedure passes messages to it.
    win::SetAbortProc(printer, PrintAbortProc);
    // Views keep their picture while the printer has the painting code.
    gViewPaintFrozen = 1;
    char path[520] = {};
    // Stays 1 when the file dialog is cancelled and PrintPages is not reached.
    int result = 1;
    int step = 0;
    const bool toFile = (request.flags & win::PD_PRINTTOFILE) != 0;
    // The request already holds its own copies of the flags, ranges and counts, so nothing below
    // needs the dialog's memory.
    FreeDialogHandles();
    if (!toFile || AskPrintFile(document, path, sizeof path))
    {
        request.outputPath = path[0] ? path : nullptr;
        // Paper takes the fixed colours, whatever the screen shows.
        UseFixedColors();
        ShowWaitCursor();
        result = PrintPages(view, printer, request, &step);
        if (gSystemColors)
            UseSystemColors();
    }
    gViewPaintFrozen = 0;
    // The windows are enabled before the abort dialog is destroyed, so that activation can return
    // to the frame.
    EnableJobWindows(document, true);
    // After a Cancel the dialog has already destroyed itself.
    if (!gPrintUserAbort && gPrintAbortDialog)
        win::DestroyWindow(gPrintAbortDialog);
    gPrintAbortDialog = nullptr;
    endWithPrinter();
    // A job the user stopped says nothing more.
    if (step && !gPrintUserAbort)
        ShowPrintError(step);
    // A stopped job counts as not done, whatever PrintPages returned.
    return gPrintUserAbort ? 1 : result;
}
