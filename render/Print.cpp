/*
 * Prints a score's pages through a printer DC and keeps the printer description that the Print
 * dialog starts from. The dialog's answers arrive as a PrintRequest; a typed page list is first
 * checked by ParsePageList against the numbers the pages bear. PrintPages then borrows the screen
 * view: it takes a SavedView, points gRenderTargetDC at the printer, rescales, and paints page by
 * page until the SavedView's destructor hands the view back. BuildPrintDevMode and
 * StorePrinterChoice work on printer records: the first merges the document's paper into a DEVMODE
 * block owned here, the second takes over what the user picked.
 */
#include "render/Print.h"

#include "model/BcdNumbers.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/ScorePage.h"
#include "render/PageGeometry.h"
#include "render/PaperTable.h"
#include "render/PrintSettings.h"
#include "render/StaffRow.h"
#include "render/SystemPlacement.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "model/UserServices.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"
#include "win/clipboard.h"
#include "win/commdlg.h"
#include "win/gdi.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void ApplyDocumentPaper(const ScoreDocument* document, win::DEVMODEA* dm)
{
    // With either pointer null nothing is written. For a paper code the table lacks, the
    // orientation is already set, the width and length flags are cleared and dmPaperSize keeps its
    // earlier value.
    if (!document || !dm)
        return;
    const DocumentSettings& s = document->settings;
    dm->dmOrientation = s.orientation == 2 ? win::DMORIENT_LANDSCAPE : win::DMORIENT_PORTRAIT;
    dm->dmFields |= win::DM_ORIENTATION | win::DM_PAPERSIZE;
    // The explicit size flags are dropped first and set again only once a width and height are
    // known, so a size left from an earlier paper is not taken for this one.
    dm->dmFields &= ~(win::DM_PAPERWIDTH | win::DM_PAPERLENGTH);
    int width = 0;
    int height = 0;
    if (s.paperSize == kUserDefinedPaper)
    {
        // Centimetres with two decimals: 21.00 cm is 2100 tenths of a millimetre.
        width = static_cast<int>(std::lround(BcdToDouble(s.customWidthBcd) * 100.0));
        // Rounding rather than truncating matters because the decimal fraction may come out a hair
        // low as a double: 29.70 cm must give 2970, not 2969.
        height = static_cast<int>(std::lround(BcdToDouble(s.customHeightBcd) * 100.0));
    }
    else if (!LookUpPaperSize(s.paperSize, &width, &height))
        return;
    // The size goes along with a system code, so that a driver that does
    // not know the code still has the paper.
    dm->dmPaperSize = s.paperSize <= kLastSystemPaperCode ? s.paperSize : 0;
    dm->dmPaperWidth = static_cast<short>(width);
    dm->dmPaperLength = static_cast<short>(height);
    dm->dmFields |= win::DM_PAPERWIDTH | win::DM_PAPERLENGTH;
}

void DocumentPageNumberRange(ScoreDocument* document, int* lowest, int* highest)
{
    // The start values are the wrong way round on purpose, so that the first page replaces both.
    // The first page is a member of the document, so the loop is skipped only for a null document.
    int low = 32767;
    int high = 0;
    for (ScorePage* page = document ? &document->firstPage : nullptr; page; page = NextPage(page))
    {
        low = page->pageNumber < low ? page->pageNumber : low;
        high = page->pageNumber > high ? page->pageNumber : high;
    }
    if (lowest)
        *lowest = low;
    if (highest)
        *highest = high;
}

namespace
{

// Takes a long so that a parsed number is compared without being narrowed first.
bool PageExists(ScoreDocument* document, long number)
{
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        if (page->pageNumber == number)
            return true;
    return false;
}

// When several pages bear the same number the first in page order wins, so a page list reaches
// only that one, while a page range in PrintPages prints them all.
ScorePage* PageOfNumber(ScoreDocument* document, int number)
{
    for (ScorePage* page = &document->firstPage; page; page = NextPage(page))
        if (page->pageNumber == number)
            return page;
    return nullptr;
}

} // namespace

// The caller's pages array needs room for kMaxListedPages numbers. Order and duplicates are kept:
// "5,3 5" gives 5, 3, 5. Any failure sets *count to 0, though the array may already hold earlier
// numbers, and *badNumber is written only with NotFound.
PageListResult ParsePageList(ScoreDocument* document, const char* text, int* pages, int* count,
                             int* badNumber)
{
    *count = 0;
    if (!document || !text)
        return PageListResult::Empty;
    int lowest = 0;
    int highest = 0;
    DocumentPageNumberRange(document, &lowest, &highest);
    const char* at = text;
    while (*at)
    {
        if (*at == ',' || *at == ' ')
        {
            ++at;
            continue;
        }
        const char* end = at;
        while (*end && *end != ',' && *end != ' ')
            ++end;
        // Read as a decimal number; a piece that is not one stands for 0,
        // and a huge one is cut to a value no page bears.
        long number = 0;
        bool digits = true;
        for (const char* c = at; c < end; ++c)
        {
            // A sign counts only as the first character with something after it. A lone "-" and a
            // piece like "7-9" both fail the digit test and become 0; ranges are not understood
            // here.
            if (c == at && (*c == '-' || *c == '+') && end - at > 1)
                continue;
            if (!std::isdigit(static_cast<unsigned char>(*c)))
            {
                digits = false;
                break;
            }
            number = number * 10 + (*c - '0');
            // The cap is applied at each digit, so the next step reaches at most 100000 * 10 + 9
            // and cannot overflow a 32-bit long, however many digits were typed.
            if (number > 100000)
                number = 100000;
        }
        if (!digits)
            number = 0;
        else if (*at == '-')
            number = -number;
        // The range test is a quick way out; the search is still needed because page numbers may
        // have gaps. The first number without a page rejects the whole list.
        if (number < lowest || number > highest || !PageExists(document, number))
        {
            *count = 0;
            *badNumber = static_cast<int>(number);
            return PageListResult::NotFound;
        }
        // Tested before the write, so the array is never overrun. It comes after the lookup, so a
        // seventeenth number that no page bears is reported as NotFound, not TooMany.
        if (*count == kMaxListedPages)
        {
            *count = 0;
            return PageListResult::TooMany;
        }
        pages[(*count)++] = static_cast<int>(number);
        at = end;
    }
    // Text made only of commas and spaces ends here with no numbers and counts as Empty.
    return *count ? PageListResult::Ok : PageListResult::Empty;
}

void ProposePrintFileName(const char* documentPath, char* folder, std::size_t folderSize,
                          char* name, std::size_t nameSize)
{
    const char* path = documentPath ? documentPath : "";
    const char* slash = std::strrchr(path, '\\');
    const char* forward = std::strrchr(path, '/');
    // Both separators are accepted and the later one in the path wins; without either, the whole
    // path is the file name.
    if (!slash || (forward && forward > slash))
        slash = forward;
    const char* file = slash ? slash + 1 : path;
    // Only an empty buffer is filled, so a remembered folder takes precedence. The copied length,
    // file - path, includes the separator.
    if (folder && folderSize && folder[0] == '\0')
        std::snprintf(folder, folderSize, "%.*s", static_cast<int>(file - path), path);
    if (!name || !nameSize)
        return;
    // The extension comes from the file name only, never from a folder.
    const char* dot = std::strrchr(file, '.');
    if (!dot)
    {
        name[0] = '\0';
        return;
    }
    std::snprintf(name, nameSize, "%s%.*s.pdf", folder ? folder : "",
                  static_cast<int>(dot - file), file);
}

namespace
{

// The view's state that printing changes, put back at the end.
struct SavedView
{
    // Must be built before printing changes anything, because it copies the current values of the
    // view and of the globals.
    explicit SavedView(ViewDrawingState* v)
        : view(v), location(v->location), layoutPage(v->layoutPage), clientRect(v->clientRect),
          visibleArea(v->visibleArea), updateRect(v->updateRect), scrollOrigin(v->scrollOrigin),
          zoom(v->zoom), dpiX(gDeviceDpiX), dpiY(gDeviceDpiY), ossia(gOssiaStaves),
          hidden(gShowHidden), spacing(gTextSpacingReference)
    {
    }
    ~SavedView()
    {
        // The order matters: the DC is released while the printer is still the render target, and
        // the target is cleared before ApplyZoomLevel below, which would otherwise measure the
        // printer again.
        ReleaseViewDC(view);
        gRenderTargetDC = nullptr;
        gOssiaStaves = ossia;
        gShowHidden = hidden;
        gTextSpacingReference = spacing;
        view->location = location;
        view->layoutPage = layoutPage;
        view->scrollOrigin = scrollOrigin;
        view->zoom = zoom;
        // The screen's metrics come back with the zoom; the view's own
        // fields are then put back exactly.
        ViewCalls::ApplyZoomLevel(view);
        gDeviceDpiX = dpiX;
        gDeviceDpiY = dpiY;
        view->clientRect = clientRect;
        view->visibleArea = visibleArea;
        view->updateRect = updateRect;
        // Written a second time so that the saved value stands whatever ApplyZoomLevel left in the
        // field.
        view->zoom = zoom;
        view->systemsStale = 1;
        // PrintPages deleted the info DC; it is made again only when text spacing by reference was
        // on before the job.
        if (spacing)
            CreateViewInfoDC(view, true);
    }
    // A copy would restore the view a second time, so copying is ruled out.
    SavedView(const SavedView&) = delete;
    SavedView& operator=(const SavedView&) = delete;

    ViewDrawingState* view;
    ViewLocation location;
    ScorePage* layoutPage;
    win::RECT clientRect, visibleArea, updateRect;
    win::POINT scrollOrigin;
    std::int32_t zoom;
    int dpiX, dpiY;
    std::uint8_t ossia, hidden, spacing;
};

// Paints one page into the printer DC, measured from the paper's corner.
void PaintPrinterPage(ViewDrawingState* view, win::HDC printer, ScorePage* page)
{
    ScoreDocument* document = view->document;
    ViewCalls::GoToPageIndex(view, page->pageIndex);
    // If going by index did not land on this very page, the location is set to it directly.
    if (view->location.page != page)
        ViewCalls::SetViewLocationToPage(view, page);
    view->layoutPage = page;
    view->clientRect = {0, 0, win::GetDeviceCaps(printer, win::HORZRES),
                        win::GetDeviceCaps(printer, win::VERTRES)};
    // A provisional origin at the page's corner, so that the first PrepareViewDC sets up a mapping
    // through which the printer's offset can be converted.
    view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
    // The printable area starts at the physical offset; the page's corner
    // lies that far up and left of it.
    ReleaseViewDC(view);
    PrepareViewDC(view);
    win::POINT corner{win::GetDeviceCaps(printer, win::PHYSICALOFFSETX),
                      win::GetDeviceCaps(printer, win::PHYSICALOFFSETY)};
    // Turns the offset from pixels into layout units. With 150 pixels at 600 dpi the result lies a
    // quarter of an inch inside the page; used as the scroll origin it falls on pixel 0, which
    // puts the page's corner on the paper's edge.
    win::DPtoLP(printer, &corner, 1);
    view->scrollOrigin = corner;
    // The DC was prepared with the provisional origin, so it has to be prepared again to take up
    // the final one.
    ReleaseViewDC(view);
    PrepareViewDC(view);
    // Update and visible area both cover the whole page in layout units, so that no part is left
    // out because the screen did not show it.
    const win::RECT whole{kPageLeftOrigin, kPageTopOrigin, kPageLeftOrigin + document->pageWidth,
                          kPageTopOrigin + document->pageHeight};
    view->updateRect = whole;
    view->visibleArea = whole;
    view->systemsStale = 1;
    // Drops draw entries still waiting from earlier drawing, so that they do not end up on this
    // page.
    ViewCalls::FreeDeferredDrawList(view);
    view->viewObject->Draw(ViewOf(view), 0);
    ReleaseViewDC(view);
}

} // namespace

int PrintPages(ViewDrawingState* view, win::HDC printer, const PrintRequest& request, int* failedStep)
{
    if (failedStep)
        *failedStep = 0;
    // These bad arguments return 1 with *failedStep at 0, which tells them apart from a failing
    // print step.
    if (!view || !view->document || !printer)
        return 1;
    ScoreDocument* document = view->document;
    // From here on every return, including the one after a failed StartDoc, restores the view
    // through this object's destructor.
    SavedView saved(view);
    gOssiaStaves = 0;
    gShowHidden = 0;
    gTextSpacingReference = 0;
    // Both DCs are given up before the render target changes, since they were made for the screen.
    DeleteViewInfoDC(view);
    ReleaseViewDC(view);
    gRenderTargetDC = printer;
    // The zoom, the device metrics and the resolution of the printer.
    ViewCalls::ApplyZoomLevel(view);

    int lowest = 0;
    int highest = 0;
    DocumentPageNumberRange(document, &lowest, &highest);
    int from = lowest;
    int to = highest;
    // A selection is printed as a page range too, from the same two fields.
    if (request.flags & (win::PD_SELECTION | win::PD_PAGENUMS))
    {
        from = request.fromPage;
        to = request.toPage;
    }
    int passes = request.copies > 0 ? request.copies : 1;
    // When the driver already makes all the copies one pass is enough: 3 copies with driverCopies
    // 3 gives 1 pass, with driverCopies 1 it gives 3.
    if (request.driverCopies >= passes)
        passes = 1;
    const bool listed = request.listCount > 0;
    // Collating by the program overrides the count worked out above; each pass then prints the
    // whole choice once.
    if (request.collate)
        passes = request.collatedCopies > 0 ? request.collatedCopies : 1;
    if (listed)
    {
        from = lowest;
        to = highest;
    }
    // A range given backwards, such as 9 to 4, is turned into 4 to 9.
    if (static_cast<unsigned>(from) > static_cast<unsigned>(to))
    {
        const int swap = from;
        from = to;
        to = swap;
    }

    char title[256] = {};
    User().String(3, title, sizeof title);
    win::DOCINFOA info;
    info.lpszDocName = title;
    info.lpszOutput = request.outputPath;
    // No job was opened, so EndDoc is not called on this path.
    if (win::StartDoc(printer, &info) <= 0)
    {
        if (failedStep)
            *failedStep = 3;
        return 1;
    }
    int failure = 0;
    int printed = 0;
    for (int pass = 0; pass < passes && !failure; ++pass)
    {
        if (listed)
        {
            for (int i = 0; i < request.listCount && !failure; ++i)
            {
                // The page is looked up before StartPage, so a number without a page opens no
                // sheet; it ends the current pass without counting as a failure. Parity is not
                // applied to a list.
                ScorePage* page = PageOfNumber(document, request.pageList[i]);
                if (!page)
                    break;
                if (win::StartPage(printer) <= 0)
                    failure = 4;
                else
                {
                    if (request.pageStarted)
                        request.pageStarted(page->pageIndex);
                    PaintPrinterPage(view, printer, page);
                    ++printed;
                    if (win::EndPage(printer) <= 0)
                        failure = 5;
                }
            }
            continue;
        }
        for (ScorePage* page = &document->firstPage; page && !failure; page = NextPage(page))
        {
            const int number = page->pageNumber;
            // Parity 1 skips odd numbers and parity 2 even ones: with pages 1 to 5, parity 1
            // prints 2 and 4. The test uses the number the page bears, not its index.
            if ((request.parity == 1 && (number & 1)) || (request.parity == 2 && !(number & 1)))
                continue;
            if (number < from || number > to)
                continue;
            if (win::StartPage(printer) <= 0)
            {
                failure = 4;
                break;
            }
            // Called once the sheet is open and before painting, with the page's index rather than
            // its number.
            if (request.pageStarted)
                request.pageStarted(page->pageIndex);
            PaintPrinterPage(view, printer, page);
            ++printed;
            if (win::EndPage(printer) <= 0)
                failure = 5;
        }
    }
    // Also called after a failed StartPage or EndPage, so that a started job is closed; the
    // earlier failure code is then kept.
    const int ended = win::EndDoc(printer);
    // A job without pages is no failure: nothing reaches the printer.
    if (!failure && ended <= 0 && printed > 0)
        failure = 6;
    if (failedStep)
        *failedStep = failure;
    return failure ? 1 : 0;
}

namespace
{

// Owned here: replaced by BuildPrintDevMode and released by FreePrintDialogDevMode.
win::HGLOBAL gDialogDevMode = nullptr;

} // namespace

// The handle is lent, not given away, and is null until a build has succeeded. The next build or
// free ends its life.
win::HGLOBAL PrintDialogDevMode()
{
    return gDialogDevMode;
}

void FreePrintDialogDevMode()
{
    if (gDialogDevMode)
        win::GlobalFree(gDialogDevMode);
    // Nulling the handle lets the function be called again without freeing twice.
    gDialogDevMode = nullptr;
}

int BuildPrintDevMode(const ScoreDocument* document)
{
    // The old block goes first, so after any failure below PrintDialogDevMode returns null rather
    // than an outdated description.
    FreePrintDialogDevMode();
    win::DEVMODEA* mode = gPrinterSettings.devMode;
    if (!mode)
        return 0;
    win::HANDLE printer = nullptr;
    if (!win::OpenPrinter(gPrinterSettings.deviceName, &printer, nullptr))
        return 0;
    // Without an output buffer and with mode 0 the call only reports how many bytes the driver's
    // DEVMODE needs.
    long size = win::DocumentProperties(nullptr, printer, gPrinterSettings.deviceName, nullptr,
                                        nullptr, 0);
    // An error result is negative and is raised to the minimum here; a driver that really fails is
    // caught by the second call's result.
    size = std::max<long>(size, kMinDevModeSize);
    const std::size_t bytes = std::max<std::size_t>(static_cast<std::size_t>(size),
                                                    sizeof(win::DEVMODEA));
    const win::HGLOBAL block = win::GlobalAlloc(win::GHND, bytes);
    if (!block)
    {
        win::ClosePrinter(printer);
        return 0;
    }
    // ApplyDocumentPaper writes into the shared printer record, so its flags are kept and put back
    // after the merge. The orientation and paper values themselves stay in the record.
    const win::DWORD fields = mode->dmFields;
    ApplyDocumentPaper(document, mode);
    auto* out = static_cast<win::DEVMODEA*>(win::GlobalLock(block));
    // The driver merges the record into its own settings and writes the complete result into the
    // new block.
    const long done = win::DocumentProperties(nullptr, printer, gPrinterSettings.deviceName, out,
                                              mode, win::DM_IN_BUFFER | win::DM_OUT_BUFFER);
    win::GlobalUnlock(block);
    win::ClosePrinter(printer);
    mode->dmFields = fields;
    if (done < 0)
    {
        win::GlobalFree(block);
        return 0;
    }
    gDialogDevMode = block;
    return static_cast<int>(size);
}

bool StorePrinterChoice(PrintSettings* settings, const win::DEVMODEA* devmode, int size,
                        win::HGLOBAL devNames)
{
    if (!settings || !devmode || size <= 0)
        return false;
    const int kept = std::max(size, kMinDevModeSize);
    // The buffer only ever grows; a smaller DEVMODE reuses the one there.
    if (kept > settings->devModeSize || !settings->devMode)
    {
        const std::size_t bytes =
            std::max<std::size_t>(static_cast<std::size_t>(kept), sizeof(win::DEVMODEA));
        // A buffer that cannot grow keeps the old description whole.
        void* grown = std::calloc(1, bytes);
        if (!grown)
            return false;
        std::free(settings->devMode);
        settings->devMode = static_cast<win::DEVMODEA*>(grown);
        settings->devModeSize = kept;
    }
    // At most the fixed DEVMODEA record is copied, even when size also counts driver data behind
    // it.
    std::memcpy(settings->devMode, devmode,
                std::min<std::size_t>(static_cast<std::size_t>(size), sizeof(win::DEVMODEA)));
    // The name field has a fixed length and need not end in a zero, so the precision limits how
    // far it is read.
    std::snprintf(settings->deviceName, sizeof settings->deviceName, "%.*s",
                  win::CCHDEVICENAME, devmode->dmDeviceName);
    if (devNames)
    {
        // Only the names are wanted from the block.
        const std::size_t blockSize = win::GlobalSize(devNames);
        const char* bytes = static_cast<const char*>(win::GlobalLock(devNames));
        if (bytes && blockSize >= sizeof(win::DEVNAMES))
        {
            win::DEVNAMES dn;
            std::memcpy(&dn, bytes, sizeof dn);
            const auto at = [&](win::WORD offset) -> const char*
            {
                // An offset outside the block, or a name with no end inside it, reads as an empty
                // string.
                if (offset >= blockSize || !std::memchr(bytes + offset, '\0', blockSize - offset))
                    return "";
                return bytes + offset;
            };
            std::snprintf(settings->driverName, sizeof settings->driverName, "%s",
                          at(dn.wDriverOffset));
            // An empty device name here leaves the one taken from the DEVMODE in place. Otherwise
            // this one wins, as it is not limited to the DEVMODE's short field.
            if (*at(dn.wDeviceOffset))
                std::snprintf(settings->deviceName, sizeof settings->deviceName, "%s",
                              at(dn.wDeviceOffset));
            std::snprintf(settings->portName, sizeof settings->portName, "%s",
                          at(dn.wOutputOffset));
        }
        // Only unlocked, not freed: the block still belongs to the caller.
        if (bytes)
            win::GlobalUnlock(devNames);
    }
    return true;
}
