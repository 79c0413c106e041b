/*
 * Provides the Windows printing calls on top of CUPS and cairo: pages are drawn into a PDF, which
 * either stays at the path the caller named or goes to a CUPS queue and is then deleted. Settings
 * travel in a DEVMODEA: the printer's defaults are overlaid with the caller's fields,
 * CreatePrinterDC turns the result into page geometry, and a copy is kept in the context's job.
 * That job carries the state from StartDocA through pairs of StartPage and EndPage to EndDoc or
 * AbortDoc, and calls out of this order are refused. Paper choices come from matching a queue's
 * media against one shared paper table.
 */
#include "win/print.h"
#include "gdi_internal.h"
#include "lazy_library.h"

#include <cairo-pdf.h>
#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace win
{

namespace
{

// Sizes are portrait, so width is the shorter side in each entry.
struct Paper
{
    short code;
    int width; // tenths of a millimetre
    int height;
    const char* name;
};

// The office sizes the file printer takes, and the paper table when the
// program registered none.
constexpr Paper kPapers[] = {
    {DMPAPER_LETTER, 2159, 2794, "Letter"},
    {DMPAPER_TABLOID, 2794, 4318, "Tabloid"},
    {DMPAPER_LEGAL, 2159, 3556, "Legal"},
    {DMPAPER_STATEMENT, 1397, 2159, "Statement"},
    {DMPAPER_EXECUTIVE, 1841, 2667, "Executive"},
    {DMPAPER_A3, 2970, 4200, "A3"},
    {DMPAPER_A4, 2100, 2970, "A4"},
    {DMPAPER_A5, 1480, 2100, "A5"},
    {DMPAPER_B4, 2570, 3640, "B4 (JIS)"},
    {DMPAPER_B5, 1820, 2570, "B5 (JIS)"},
};

constexpr double kMarginInches = 0.25; // edge of a queue that names none
// Largest difference per side, inclusive, at which two sizes count as the same paper.
constexpr int kSameSize = 10;          // tenths of a millimetre

// Borrowed from the caller of SetPrinterPaperTable, not copied; null with a count of 0 means the
// built-in list is used.
const PaperTableRow* gTableRows = nullptr;
int gTableCount = 0;

struct TableView
{
    const PaperTableRow* rows;
    int count;
};

// The rows in force now. The view only points at them, so a registered table must stay alive while
// views of it are in use.
TableView Table()
{
    if (gTableRows && gTableCount > 0)
        return {gTableRows, gTableCount};
    // Built once and kept for the life of the program, so the pointer handed out stays valid.
    static const std::vector<PaperTableRow> own = [] {
        std::vector<PaperTableRow> rows;
        for (const Paper& p : kPapers)
            rows.push_back(PaperTableRow{static_cast<WORD>(p.code), p.width, p.height, p.name});
        return rows;
    }();
    return {own.data(), static_cast<int>(own.size())};
}

// The portrait size of a paper code: the table's row, else the office list.
bool SizeOfCode(short code, int& width, int& height)
{
    // Codes are compared as WORD because a code above 32767 is negative in a short: 40000 arrives
    // as -25536 and converts back to 40000.
    const TableView t = Table();
    for (int i = 0; i < t.count; ++i)
        if (t.rows[i].code == static_cast<WORD>(code) && code != 0 && t.rows[i].width > 0)
        {
            width = t.rows[i].width;
            height = t.rows[i].height;
            return true;
        }
    // A registered table may lack a common code, so the office list still gets a chance to resolve
    // it.
    for (const Paper& p : kPapers)
        if (p.code == code)
        {
            width = p.width;
            height = p.height;
            return true;
        }
    return false;
}

// Compares two sheets regardless of orientation by putting the shorter side first. 2794 x 2155
// matches Letter, 2159 x 2794, since the sides differ by 0 and 4; A4 does not, being 59 narrower.
bool SameSize(int w1, int h1, int w2, int h2)
{
    if (w1 > h1)
        std::swap(w1, h1);
    if (w2 > h2)
        std::swap(w2, h2);
    return std::abs(w1 - w2) <= kSameSize && std::abs(h1 - h2) <= kSameSize;
}

// The one list of CUPS functions, passed both to the member declarations and to the loader. A
// function called through Cups() must be named here.
#define VELMORA_CUPS_FUNCTIONS(X) \
    X(cupsGetDests2) \
    X(cupsFreeDests) \
    X(cupsGetDest) \
    X(cupsGetOption) \
    X(cupsAddOption) \
    X(cupsFreeOptions) \
    X(cupsPrintFile) \
    X(cupsCopyDestInfo) \
    X(cupsFreeDestInfo) \
    X(cupsGetDestMediaCount) \
    X(cupsGetDestMediaByIndex) \
    X(cupsGetDestMediaDefault) \
    X(pwgMediaForSize)

struct CupsApi
{
    VELMORA_CUPS_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

// CUPS, loaded the first time printers are listed or a job is sent.
VELMORA_LAZY_API(CupsApi, Cups, "libcups.so.2", VELMORA_CUPS_FUNCTIONS)

struct CupsDests
{
    // These starting values make the object an empty list when CUPS cannot be loaded.
    cups_dest_t* dests = nullptr;
    int count = 0;
    CupsDests()
    {
        if (Cups())
            count = Cups()->cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    }
    ~CupsDests()
    {
        if (Cups())
            Cups()->cupsFreeDests(count, dests);
    }
    // The destructor frees the array, so a copy would free it a second time.
    CupsDests(const CupsDests&) = delete;
    CupsDests& operator=(const CupsDests&) = delete;
    // The result points into this object's array and must not be used after the object is gone.
    cups_dest_t* Find(const char* name) const
    {
        return name && Cups() ? Cups()->cupsGetDest(name, nullptr, count, dests) : nullptr;
    }
};

bool IsFilePrinter(LPCSTR device)
{
    return device && std::strcmp(device, kPrintToFileDevice) == 0;
}

// The file printer is checked first, so it is known even without CUPS; other names need a matching
// CUPS destination at this moment.
bool KnownDevice(LPCSTR device)
{
    if (!device || !*device)
        return false;
    if (IsFilePrinter(device))
        return true;
    CupsDests d;
    return d.Find(device) != nullptr;
}

// A CUPS size as a portrait media in tenths of a millimetre.
MediaSize FromCups(const cups_size_t& size)
{
    // CUPS counts hundredths of a millimetre. Adding 5 rounds to the nearest tenth: 21596 becomes
    // 2160, 21594 becomes 2159.
    const auto tenths = [](int hundredths) { return (hundredths + 5) / 10; };
    MediaSize m{tenths(size.width), tenths(size.length), tenths(size.left),
                tenths(size.top),   tenths(size.right),  tenths(size.bottom)};
    // For a sheet wider than it is high the sides swap, and the edges are exchanged with them:
    // left with top, right with bottom.
    if (m.width > m.height)
        m = MediaSize{m.height, m.width, m.top, m.left, m.bottom, m.right};
    return m;
}

// The queue's media and, when asked, its default one.
std::vector<MediaSize> QueueMedia(LPCSTR device, MediaSize* fallback = nullptr)
{
    std::vector<MediaSize> out;
    if (!Cups() || !device || IsFilePrinter(device))
        return out;
    // Must live to the end of the function, because dest points into its array.
    CupsDests d;
    cups_dest_t* dest = d.Find(device);
    if (!dest)
        return out;
    cups_dinfo_t* info = Cups()->cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (!info)
        return out;
    const int count = Cups()->cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    for (int i = 0; i < count; ++i)
    {
        cups_size_t size{};
        // Entries that cannot be read or have no real size are left out, so the result can be
        // shorter than count.
        if (Cups()->cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size) &&
            size.width > 0 && size.length > 0)
            out.push_back(FromCups(size));
    }
    cups_size_t standard{};
    // The caller's fallback is left untouched when the queue reports no usable default.
    if (fallback && Cups()->cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &standard) &&
        standard.width > 0 && standard.length > 0)
        *fallback = FromCups(standard);
    // The destination info is a separate allocation that the CupsDests destructor does not
    // release.
    Cups()->cupsFreeDestInfo(info);
    return out;
}

// The code of the first table row of the queue's default media; A4 when
// the queue names none the table has.
short DefaultPaperOf(LPCSTR device)
{
    MediaSize standard;
    QueueMedia(device, &standard);
    if (standard.width > 0)
    {
        const TableView t = Table();
        // Passing a list of one keeps only rows matching the default; an empty list would accept
        // every usable row, which the width check above prevents.
        const std::vector<int> rows = PaperRowsForMedia({standard}, t.rows, t.count);
        if (!rows.empty())
            return static_cast<short>(t.rows[rows.front()].code);
    }
    return DMPAPER_A4;
}

// Paper size in tenths of a millimetre, portrait, from a description.
void PaperSize(const DEVMODEA& dm, int& width, int& height)
{
    // An unknown code falls back to A4, so the caller always gets a size.
    if (!SizeOfCode(dm.dmPaperSize, width, height))
    {
        width = 2100;
        height = 2970;
    }
    // An explicit size beats the paper code, but only when both flags are set and both values are
    // positive; a width alone is ignored.
    if ((dm.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) == (DM_PAPERWIDTH | DM_PAPERLENGTH) &&
        dm.dmPaperWidth > 0 && dm.dmPaperLength > 0)
    {
        width = dm.dmPaperWidth;
        height = dm.dmPaperLength;
    }
    // Done last, so that it applies to table sizes and explicit sizes alike.
    if (dm.dmOrientation == DMORIENT_LANDSCAPE)
        std::swap(width, height);
}

// There are 254 tenths of a millimetre in an inch. At 600 pixels per inch an A4 width of 2100
// gives 4960.6, rounded to 4961.
int TenthsMmToPixels(int v)
{
    return static_cast<int>(std::lround(v * kPrinterDpi / 254.0));
}

} // namespace

// Stores the pointer as given. A null table or a count of zero or less clears both values and
// brings the built-in list back.
void SetPrinterPaperTable(const PaperTableRow* rows, int count)
{
    gTableRows = count > 0 ? rows : nullptr;
    gTableCount = rows ? std::max(count, 0) : 0;
}

// Returns indices into rows, in table order, not paper codes. With no media every usable row is
// taken, so a queue that reports nothing still offers the whole table.
std::vector<int> PaperRowsForMedia(const std::vector<MediaSize>& media, const PaperTableRow* rows, int count)
{
    std::vector<int> out;
    for (int i = 0; rows && i < count; ++i)
    {
        const PaperTableRow& row = rows[i];
        // Rows without a code or a real size cannot be chosen as paper.
        if (row.code == 0 || row.width <= 0 || row.height <= 0)
            continue;
        const bool taken = media.empty() || std::any_of(media.begin(), media.end(), [&](const MediaSize& m) {
                               return SameSize(m.width, m.height, row.width, row.height);
                           });
        if (taken)
            out.push_back(i);
    }
    return out;
}

std::vector<MediaSize> DeviceMedia(LPCSTR device)
{
    if (IsFilePrinter(device))
    {
        std::vector<MediaSize> out;
        for (const Paper& p : kPapers)
            out.push_back(MediaSize{p.width, p.height, 0, 0, 0, 0});
        return out;
    }
    return QueueMedia(device);
}

std::vector<PrinterInfo> ListPrinters()
{
    std::vector<PrinterInfo> out;
    CupsDests d;
    for (int i = 0; i < d.count; ++i)
    {
        const cups_dest_t& dest = d.dests[i];
        // An instance is a saved set of options for a queue under the same name; skipping it keeps
        // that queue from being listed twice.
        if (dest.instance)
            continue;
        PrinterInfo info;
        info.name = dest.name;
        const char* desc = Cups()->cupsGetOption("printer-info", dest.num_options, dest.options);
        // Falls back to the queue name when the description is missing or empty.
        info.description = desc && *desc ? desc : dest.name;
        const char* loc = Cups()->cupsGetOption("printer-location", dest.num_options, dest.options);
        info.location = loc ? loc : "";
        info.isDefault = dest.is_default != 0;
        out.push_back(info);
    }
    return out;
}

BOOL GetDefaultPrinterA(char* buffer, DWORD* size)
{
    if (!size)
        return FALSE;
    for (const PrinterInfo& p : ListPrinters())
    {
        if (!p.isDefault)
            continue;
        // Counts the terminating zero: a six-letter name needs 7. A null or short buffer gets this
        // number in size and FALSE, so the caller can allocate and ask again.
        const DWORD need = static_cast<DWORD>(p.name.size() + 1);
        if (!buffer || *size < need)
        {
            *size = need;
            return FALSE;
        }
        std::memcpy(buffer, p.name.c_str(), need);
        *size = need;
        return TRUE;
    }
    *size = 0;
    return FALSE;
}

BOOL GetPrinterDevMode(LPCSTR device, DEVMODEA* devmode)
{
    if (!devmode || !KnownDevice(device))
        return FALSE;
    *devmode = DEVMODEA{};
    // The structure was just zeroed and the last byte is never written, so a long name is cut but
    // still terminated.
    std::strncpy(devmode->dmDeviceName, device, CCHDEVICENAME - 1);
    devmode->dmPaperSize = DefaultPaperOf(device);
    // The width and length flags are left out, so the paper code decides the size until a caller
    // supplies both.
    devmode->dmFields =
        DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLLATE;
    return TRUE;
}

// For the three paper lists a null output asks only for the count, which lets the caller size its
// buffer. The lists are built from the same rows, so entry i of each describes the same paper. An
// unknown device or capability gives -1.
int DeviceCapabilitiesA(LPCSTR device, LPCSTR, WORD capability, char* output, const DEVMODEA*)
{
    if (!KnownDevice(device))
        return -1;
    const bool paperList =
        capability == DC_PAPERS || capability == DC_PAPERSIZE || capability == DC_PAPERNAMES;
    const TableView table = Table();
    const std::vector<int> rows =
        paperList ? PaperRowsForMedia(DeviceMedia(device), table.rows, table.count) : std::vector<int>{};
    const int count = static_cast<int>(rows.size());
    switch (capability)
    {
    case DC_PAPERS:
        if (output)
            for (int i = 0; i < count; ++i)
            {
                const WORD code = table.rows[rows[static_cast<std::size_t>(i)]].code;
                // Copied bytewise because output is a char buffer with no promised alignment.
                std::memcpy(output + i * sizeof(WORD), &code, sizeof(WORD));
            }
        return count;
    case DC_PAPERSIZE:
        if (output)
            for (int i = 0; i < count; ++i)
            {
                const PaperTableRow& row = table.rows[rows[static_cast<std::size_t>(i)]];
                const POINT size{row.width, row.height};
                std::memcpy(output + i * sizeof(POINT), &size, sizeof(POINT));
            }
        return count;
    case DC_PAPERNAMES:
        if (output)
            for (int i = 0; i < count; ++i)
            {
                // Each name has a fixed slot of 64 bytes, zeroed first and filled with at most 63
                // characters, so it is always terminated.
                char* slot = output + i * 64;
                std::memset(slot, 0, 64);
                const char* name = table.rows[rows[static_cast<std::size_t>(i)]].name;
                std::strncpy(slot, name ? name : "", 63);
            }
        return count;
    case DC_ORIENTATION:
        return 90;
    case DC_COPIES:
        return IsFilePrinter(device) ? 1 : 999;
    case DC_COLLATE:
        return IsFilePrinter(device) ? 0 : 1;
    case DC_DUPLEX:
        return 0;
    case DC_SIZE:
        return sizeof(DEVMODEA);
    case DC_FIELDS:
        return static_cast<int>(DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH |
                                DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLLATE);
    case DC_MINEXTENT:
        // Width in the low word, height in the high word, in tenths of a millimetre: 100 mm by 100
        // mm.
        return static_cast<int>(MAKELONG(1000, 1000));
    case DC_MAXEXTENT:
        // 17 by 22 inches: 17 * 254 is 4318 and 22 * 254 is 5588.
        return static_cast<int>(MAKELONG(4318, 5588));
    default:
        return -1;
    }
}

namespace
{

// The fields a caller set in `given` replace the printer's.
void MergeDevMode(DEVMODEA& dm, const DEVMODEA& given)
{
    // Any value other than landscape is taken as portrait.
    if (given.dmFields & DM_ORIENTATION)
        dm.dmOrientation =
            given.dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    if (given.dmFields & DM_PAPERSIZE)
        dm.dmPaperSize = given.dmPaperSize;
    if (given.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH))
    {
        // These flags must be carried over because PaperSize tests them before it trusts the two
        // values; the printer's defaults do not set them.
        dm.dmFields |= given.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH);
        dm.dmPaperWidth = given.dmPaperWidth;
        dm.dmPaperLength = given.dmPaperLength;
    }
    // A count of zero or less becomes one copy.
    if (given.dmFields & DM_COPIES)
        dm.dmCopies = std::max<short>(1, given.dmCopies);
    if (given.dmFields & DM_COLLATE)
        dm.dmCollate = given.dmCollate;
}

// Holds only the queue's name, so the queue is looked up again whenever the handle is used.
struct PrinterHandle : KernelObject
{
    std::string name;
};

} // namespace

BOOL OpenPrinterA(LPCSTR name, HANDLE* printer, const void*)
{
    if (!printer)
        return FALSE;
    *printer = nullptr;
    if (!KnownDevice(name))
        return FALSE;
    auto h = std::make_unique<PrinterHandle>();
    // Copied, so the caller's string need not outlive the call.
    h->name = name;
    *printer = RegisterHandle(std::move(h));
    return *printer ? TRUE : FALSE;
}

BOOL ClosePrinter(HANDLE printer)
{
    // The cast yields null for a handle of another kind, which is refused instead of being closed
    // here.
    if (!dynamic_cast<PrinterHandle*>(ObjectFromHandle(printer)))
        return FALSE;
    return CloseHandle(printer);
}

LONG DocumentPropertiesA(HWND, HANDLE printer, LPCSTR device, DEVMODEA* out, const DEVMODEA* in,
                         DWORD mode)
{
    // The name behind a valid printer handle wins; device counts only without one.
    auto* h = dynamic_cast<PrinterHandle*>(ObjectFromHandle(printer));
    const std::string name = h ? h->name : (device ? device : "");
    if (!KnownDevice(name.c_str()))
        return -1;
    // Mode 0 asks how large a buffer to allocate.
    if (mode == 0)
        return sizeof(DEVMODEA);
    DEVMODEA dm;
    GetPrinterDevMode(name.c_str(), &dm);
    // Input is merged before output is written, and dm is a local copy, so in and out may be the
    // same buffer.
    if ((mode & DM_IN_BUFFER) && in)
        MergeDevMode(dm, *in);
    if (mode & DM_OUT_BUFFER)
    {
        if (!out)
            return -1;
        *out = dm;
    }
    return 1; // IDOK: there is no driver dialog to cancel
}

HDC CreatePrinterDC(LPCSTR device, const void* devmode, bool infoOnly)
{
    if (!KnownDevice(device))
        return nullptr;
    DEVMODEA dm;
    GetPrinterDevMode(device, &dm);
    if (devmode)
        MergeDevMode(dm, *static_cast<const DEVMODEA*>(devmode));
    // An information context gets the same measurements as a printing one but no job, so the
    // document calls refuse it.
    DeviceContext* dc = NewDC(infoOnly ? DcKind::Info : DcKind::Printer);
    dc->technology = DT_RASPRINTER;
    dc->dpiX = dc->dpiY = kPrinterDpi;
    int w = 0, h = 0;
    PaperSize(dm, w, h);
    dc->physicalWidth = TenthsMmToPixels(w);
    dc->physicalHeight = TenthsMmToPixels(h);
    // A file has no unprintable edge; a queue keeps the edges of its media
    // of that size, or a small one when it names none.
    const int edge = IsFilePrinter(device) ? 0 : static_cast<int>(std::lround(kMarginInches * 254));
    // Starting edges, used when no media matches: 0.25 inch is 63.5 tenths of a millimetre,
    // rounded to 64.
    MediaSize area{w, h, edge, edge, edge, edge};
    if (!IsFilePrinter(device))
        for (const MediaSize& m : QueueMedia(device))
            if (SameSize(m.width, m.height, w, h))
            {
                // Only the edges of area are read from here on. SameSize ignores orientation, so a
                // landscape w and h still find their portrait media.
                area = m;
                break;
            }
    // Edges of the portrait sheet; a landscape page turns them.
    int left = area.left, top = area.top, right = area.right, bottom = area.bottom;
    // The sheet is turned a quarter counterclockwise. Portrait edges of left 10, top 20, right 30
    // and bottom 40 become left 20, top 30, right 40 and bottom 10.
    if (dm.dmOrientation == DMORIENT_LANDSCAPE)
    {
        left = area.top;
        top = area.right;
        right = area.bottom;
        bottom = area.left;
    }
    dc->physicalOffsetX = TenthsMmToPixels(left);
    dc->physicalOffsetY = TenthsMmToPixels(top);
    // The printable width is the sheet less both edges, kept at 1 or more when the edges use up
    // the whole sheet.
    dc->width = std::max(1, dc->physicalWidth - dc->physicalOffsetX - TenthsMmToPixels(right));
    dc->height = std::max(1, dc->physicalHeight - dc->physicalOffsetY - TenthsMmToPixels(bottom));
    if (!infoOnly)
    {
        dc->job = std::make_unique<PrintJobState>();
        // An empty queue name marks the file printer; StartDocA then insists on an output path.
        dc->job->queue = IsFilePrinter(device) ? "" : device;
        dc->job->devmode = dm;
    }
    return dc;
}

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODEA* devmode)
{
    if (driver && std::strcmp(driver, "DISPLAY") == 0)
    {
        DeviceContext* dc = NewDC(DcKind::Surface);
        // Takes its own reference on the shared screen surface, which is why ownsSurface is set:
        // releasing this context gives back that reference, not the screen itself.
        dc->surface = cairo_surface_reference(ScreenSurface());
        dc->ownsSurface = true;
        dc->imageSurface = true;
        dc->width = kScreenWidth;
        dc->height = kScreenHeight;
        return dc;
    }
    return CreatePrinterDC(device, devmode, false);
}

namespace
{

// Null for an invalid context and for any kind other than Printer, so each document call needs
// just one check.
PrintJobState* JobOf(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    return dc && dc->kind == DcKind::Printer ? dc->job.get() : nullptr;
}

// Destroys the surface only if this context owns a reference, then clears the pointer and both
// flags together.
void DropSurface(DeviceContext* dc)
{
    if (dc->surface && dc->ownsSurface)
        cairo_surface_destroy(dc->surface);
    dc->surface = nullptr;
    dc->ownsSurface = false;
    dc->imageSurface = false;
}

// Ends a document early, deletes its file, including one the caller named, and returns result so
// that callers can return in one step. The job itself remains and can start another document.
int Abandon(DeviceContext* dc, int result)
{
    PrintJobState* job = dc->job.get();
    if (dc->surface)
    {
        // Finishing makes cairo write out and close the file, so it has to come before the file is
        // removed.
        cairo_surface_finish(dc->surface);
        DropSurface(dc);
    }
    if (job->started)
        std::remove(job->output.c_str());
    job->started = false;
    job->pageOpen = false;
    return result;
}

} // namespace

int StartDocA(HDC hdc, const DOCINFOA* info)
{
    PrintJobState* job = JobOf(hdc);
    if (!job || job->started || !info)
        return SP_ERROR;
    DeviceContext* dc = hdc;
    job->title = info->lpszDocName ? info->lpszDocName : "Untitled";
    job->pages = 0;
    // A path named by the caller wins even on a queue's context: the PDF is then kept there and
    // not sent.
    if (info->lpszOutput && *info->lpszOutput)
    {
        job->output = info->lpszOutput;
        job->toQueue = false;
    }
    else
    {
        if (job->queue.empty())
            return SP_ERROR; // the file printer needs a file
        const std::filesystem::path dir = std::filesystem::temp_directory_path();
        std::string pattern = (dir / "velmora-print-XXXXXX").string();
        // Creates the file and replaces the X characters in pattern with its unique name.
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            return SP_OUTOFDISK;
        // Only the name is needed, as cairo opens the path itself; the file stays in place and
        // keeps the name taken.
        close(fd);
        job->output = pattern;
        job->toQueue = true;
    }
    int paperW = 0, paperH = 0;
    PaperSize(job->devmode, paperW, paperH);
    // A PDF point is 1/72 inch: A4's 2100 by 2970 gives about 595.3 by 841.9 points. Landscape
    // sides are already swapped by PaperSize.
    const double wPt = paperW * 72.0 / 254.0, hPt = paperH * 72.0 / 254.0;
    cairo_surface_t* s = cairo_pdf_surface_create(job->output.c_str(), wPt, hPt);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(s);
        // Only the temporary file was created here, so only that one is removed.
        if (job->toQueue)
            std::remove(job->output.c_str());
        return SP_ERROR;
    }
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, job->title.c_str());
    dc->surface = s;
    dc->ownsSurface = true;
    dc->imageSurface = false;
    // Device pixels at 600 per inch, origin at the printable area's corner.
    cairo_matrix_init_scale(&dc->base, 72.0 / kPrinterDpi, 72.0 / kPrinterDpi);
    // Applied before the scale, so the offset counts in device pixels: 151 pixels at 600 per inch
    // moves the origin by 18.12 points.
    cairo_matrix_translate(&dc->base, dc->physicalOffsetX, dc->physicalOffsetY);
    job->started = true;
    // Shared by all contexts, so numbers start at 1 and are positive, as callers expect on
    // success.
    static int jobNumber = 0;
    return ++jobNumber;
}

int StartPage(HDC hdc)
{
    PrintJobState* job = JobOf(hdc);
    // Pages cannot nest: the previous one must be closed by EndPage first.
    if (!job || !job->started || job->pageOpen)
        return SP_ERROR;
    job->pageOpen = true;
    return 1;
}

int EndPage(HDC hdc)
{
    PrintJobState* job = JobOf(hdc);
    if (!job || !job->started || !job->pageOpen)
        return SP_ERROR;
    DeviceContext* dc = hdc;
    // Emits the finished page and leaves the surface ready for the next one.
    cairo_surface_show_page(dc->surface);
    job->pageOpen = false;
    ++job->pages;
    // Checked after each page, so a failed write stops the document early.
    if (cairo_surface_status(dc->surface) != CAIRO_STATUS_SUCCESS)
        return Abandon(dc, SP_OUTOFDISK);
    // The caller's procedure is asked once per page; a zero answer cancels the whole document.
    if (job->abortProc && !job->abortProc(hdc, 0))
        return Abandon(dc, SP_APPABORT);
    // A new page starts with the context's default state, as on a printer.
    return 1;
}

int EndDoc(HDC hdc)
{
    PrintJobState* job = JobOf(hdc);
    if (!job || !job->started)
        return SP_ERROR;
    DeviceContext* dc = hdc;
    // A page left open is closed for the caller and counts as printed.
    if (job->pageOpen)
        EndPage(hdc);
    // That EndPage may have abandoned the document, in which case the surface and file are already
    // gone.
    if (!job->started)
        return SP_APPABORT;
    cairo_surface_finish(dc->surface);
    // Finishing writes the rest of the PDF, so the status is read after it and before the surface
    // is dropped. A document without pages counts as failed.
    const bool ok = cairo_surface_status(dc->surface) == CAIRO_STATUS_SUCCESS && job->pages > 0;
    DropSurface(dc);
    cairo_matrix_init_identity(&dc->base);
    job->started = false;
    if (!ok)
    {
        std::remove(job->output.c_str());
        return SP_ERROR;
    }
    if (!job->toQueue)
        return 1;
    if (!Cups())
    {
        std::remove(job->output.c_str());
        return SP_ERROR;
    }
    cups_option_t* options = nullptr;
    int n = 0;
    const std::string copies = std::to_string(std::max<short>(1, job->devmode.dmCopies));
    // Each call returns the new count and may move the array, so n and options have to be carried
    // forward together.
    n = Cups()->cupsAddOption("copies", copies.c_str(), n, &options);
    // The media by its size, portrait, in hundredths of a millimetre.
    int paperW = 0, paperH = 0;
    PaperSize(job->devmode, paperW, paperH);
    if (paperW > paperH)
        std::swap(paperW, paperH);
    // A4 is looked up as 21000 by 29700. With no known media name the option is left out and the
    // queue uses its own default.
    if (pwg_media_t* media = Cups()->pwgMediaForSize(paperW * 10, paperH * 10); media && media->pwg)
        n = Cups()->cupsAddOption("media", media->pwg, n, &options);
    // In IPP, 3 means portrait and 4 means landscape.
    n = Cups()->cupsAddOption("orientation-requested",
                      job->devmode.dmOrientation == DMORIENT_LANDSCAPE ? "4" : "3", n, &options);
    if (job->devmode.dmCollate)
        n = Cups()->cupsAddOption("collate", "true", n, &options);
    // The file's contents are sent during this call, so the temporary file can be deleted
    // afterwards whether or not it worked.
    const int id =
        Cups()->cupsPrintFile(job->queue.c_str(), job->output.c_str(), job->title.c_str(), n, options);
    Cups()->cupsFreeOptions(n, options);
    std::remove(job->output.c_str());
    // CUPS job numbers are positive; 0 means the job was not accepted.
    return id > 0 ? 1 : SP_ERROR;
}

int AbortDoc(HDC hdc)
{
    PrintJobState* job = JobOf(hdc);
    if (!job)
        return SP_ERROR;
    // With no document running there is nothing to undo, and that counts as success.
    if (!job->started)
        return 1;
    return Abandon(hdc, 1);
}

int SetAbortProc(HDC hdc, ABORTPROC proc)
{
    PrintJobState* job = JobOf(hdc);
    if (!job)
        return SP_ERROR;
    // Kept in the job, so it applies to later documents on this context too; null turns the
    // question off.
    job->abortProc = proc;
    return 1;
}

} // namespace win
