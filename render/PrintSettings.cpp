/*
 * Fills, copies and frees records that describe a printer: its names, DEVMODE, device metrics and
 * paper lists. A record gets its names first, from the default printer or from a DEVNAMES block,
 * and QueryPrinterCapabilities then uses those names to read the rest. Where the driver gives no
 * papers, the program's own paper table stands in. A record owns its DEVMODE and three paper
 * arrays through plain pointers, so it must be duplicated with CopyPrintSettings and emptied with
 * ClearPrintSettings. Each document gets its own record on first request, kept in a map until the
 * document is released.
 */
#include "render/PrintSettings.h"

#include "model/DocumentRecordHooks.h"
#include "render/PaperTable.h"
#include "win/clipboard.h"
#include "win/gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

// BuildPrintDevMode takes its printer name and DEVMODE from this record, not from a document's
// own.
PrintSettings gPrinterSettings;

namespace
{

// A null source gives an empty name, and one longer than 127 characters is cut and still
// terminated.
void CopyName(char (&to)[128], const char* from)
{
    std::snprintf(to, sizeof to, "%s", from ? from : "");
}

// Overwrites the pointer without freeing it, so callers make sure that paperCodes is null first.
// The same holds for TablePaperSizes.
void TablePaperCodes(PrintSettings* s)
{
    s->paperCodes = new std::uint16_t[kPaperSizeRows];
    for (int i = 0; i < kPaperSizeRows; ++i)
        s->paperCodes[i] = gPaperSizeTable[i].code;
    s->paperCodeCount = kPaperSizeRows;
}

void TablePaperSizes(PrintSettings* s)
{
    s->paperSizes = new PaperSizePair[kPaperSizeRows];
    for (int i = 0; i < kPaperSizeRows; ++i)
        s->paperSizes[i] = {gPaperSizeTable[i].width, gPaperSizeTable[i].height};
    s->paperSizeCount = kPaperSizeRows;
}

// Driver, device and port of a DEVNAMES block; false without one.
bool ReadDevNames(win::HGLOBAL block, PrintSettings* s)
{
    if (!block)
        return false;
    const std::size_t size = win::GlobalSize(block);
    const char* bytes = static_cast<const char*>(win::GlobalLock(block));
    // A block too small for the header leaves the record's names untouched; it must still be
    // unlocked if the lock succeeded.
    if (!bytes || size < sizeof(win::DEVNAMES))
    {
        if (bytes)
            win::GlobalUnlock(block);
        return false;
    }
    win::DEVNAMES names;
    std::memcpy(&names, bytes, sizeof names);
    // Each name must start inside the block and end before its end.
    const auto at = [&](win::WORD offset) -> const char*
    {
        // For example, offset 40 in a 48-byte block is accepted only if one of the bytes 40 to 47
        // is zero.
        if (offset >= size || !std::memchr(bytes + offset, '\0', size - offset))
            return "";
        return bytes + offset;
    };
    // All three names are replaced, even by empty ones. CopyName copies the text, so nothing
    // points into the block after the unlock.
    CopyName(s->driverName, at(names.wDriverOffset));
    CopyName(s->deviceName, at(names.wDeviceOffset));
    CopyName(s->portName, at(names.wOutputOffset));
    win::GlobalUnlock(block);
    return true;
}

int FromDefaultPrinter(PrintSettings* s)
{
    win::PRINTDLGA dialog;
    dialog.lStructSize = 66;
    // With this flag the call shows no dialog and just hands back the default printer's blocks.
    dialog.Flags = win::PD_RETURNDEFAULT;
    if (win::PrintDlg(&dialog))
        ReadDevNames(dialog.hDevNames, s);
    // Both blocks belong to the caller of PrintDlg. The DEVMODE is not read here, because
    // QueryPrinterCapabilities fetches one from the driver itself.
    if (dialog.hDevMode)
        win::GlobalFree(dialog.hDevMode);
    if (dialog.hDevNames)
        win::GlobalFree(dialog.hDevNames);
    // Runs even when no default printer was found; the record then ends up with the table's
    // papers.
    return QueryPrinterCapabilities(s);
}

// Never destroyed: a document still open at exit keeps its record.
// Drops a freed document's record.
class PrintSettingsRecordHooks final : public DocumentRecordHooks
{
  public:
    void ReleasePrintSettings(const ScoreDocument* document) override
    {
        ReleaseDocumentPrintSettings(document);
    }
};

// The model learns of the records with the first use of them.
std::map<const ScoreDocument*, PrintSettings>& DocumentRecords()
{
    // The initializer runs once, so the hooks are registered together with the map's creation. Map
    // entries do not move when others are added, which lets DocumentPrintSettings hand out
    // pointers to them.
    static auto* records = []
    {
        static PrintSettingsRecordHooks hooks;
        SetDocumentRecordHooks(&hooks);
        return new std::map<const ScoreDocument*, PrintSettings>;
    }();
    return *records;
}

} // namespace

void ClearPrintSettings(PrintSettings* settings)
{
    if (!settings)
        return;
    // The DEVMODE comes from calloc or malloc and the lists from new[], so each needs its matching
    // release. The reset that follows nulls the pointers, and a second call then frees nothing.
    std::free(settings->devMode);
    delete[] settings->paperCodes;
    delete[] settings->paperNames;
    delete[] settings->paperSizes;
    *settings = PrintSettings{};
}

namespace
{

// A record that could not reach its printer still offers the table's papers.
int WithoutPrinter(PrintSettings* s)
{
    // Lists from an earlier successful query are kept; only missing ones come from the table. The
    // 0 returned means that the printer was not reached, not that there are no papers.
    if (!s->paperCodes)
        TablePaperCodes(s);
    if (!s->paperSizes)
        TablePaperSizes(s);
    return 0;
}

} // namespace

// Expects driverName, deviceName and portName to be filled in. Returns the number of paper sizes,
// or 0 when the printer or its DEVMODE could not be had.
int QueryPrinterCapabilities(PrintSettings* s)
{
    if (!s)
        return 0;
    // Done before any paper list is requested from the driver below.
    RegisterPaperTableWithPrinters();
    const char* device = s->deviceName;
    // A failed CreateDC does not end the query: the metrics keep their earlier values and the
    // printer is still opened by name.
    if (const win::HDC dc = win::CreateDC(s->driverName, device, nullptr, nullptr))
    {
        s->physicalOffsetX = win::GetDeviceCaps(dc, win::PHYSICALOFFSETX);
        s->physicalOffsetY = win::GetDeviceCaps(dc, win::PHYSICALOFFSETY);
        s->printableWidth = win::GetDeviceCaps(dc, win::HORZRES);
        s->printableHeight = win::GetDeviceCaps(dc, win::VERTRES);
        s->physicalWidth = win::GetDeviceCaps(dc, win::PHYSICALWIDTH);
        s->physicalHeight = win::GetDeviceCaps(dc, win::PHYSICALHEIGHT);
        s->rasterCaps = win::GetDeviceCaps(dc, win::RASTERCAPS);
        s->sizeMmX = win::GetDeviceCaps(dc, win::HORZSIZE);
        s->sizeMmY = win::GetDeviceCaps(dc, win::VERTSIZE);
        s->pixelsPerInchX = win::GetDeviceCaps(dc, win::LOGPIXELSX);
        s->pixelsPerInchY = win::GetDeviceCaps(dc, win::LOGPIXELSY);
        win::DeleteDC(dc);
    }
    win::HANDLE printer = nullptr;
    if (!win::OpenPrinter(device, &printer, nullptr))
        return WithoutPrinter(s);
    // Asks only for the size needed; the second call below fills the buffer.
    const long size = win::DocumentProperties(nullptr, printer, device, nullptr, nullptr, 0);
    if (size <= 0)
    {
        win::ClosePrinter(printer);
        return WithoutPrinter(s);
    }
    const int kept = std::max<int>(static_cast<int>(size), kMinDevModeSize);
    // The layer writes whole records, whatever size the driver gives.
    const std::size_t bytes = std::max<std::size_t>(kept, sizeof(win::DEVMODEA));
    auto* mode = static_cast<win::DEVMODEA*>(std::calloc(1, bytes));
    if (!mode)
    {
        win::ClosePrinter(printer);
        return WithoutPrinter(s);
    }
    if (win::DocumentProperties(nullptr, printer, device, mode, nullptr, win::DM_OUT_BUFFER) < 0)
    {
        std::free(mode);
        win::ClosePrinter(printer);
        return WithoutPrinter(s);
    }
    win::ClosePrinter(printer);
    // The old DEVMODE is freed only now that the new one is complete, so the failure paths above
    // leave the record with what it had.
    std::free(s->devMode);
    s->devMode = mode;
    s->devModeSize = kept;

    const char* port = s->portName;
    s->collate = win::DeviceCapabilities(device, port, win::DC_COLLATE, nullptr, nullptr);
    s->copies = win::DeviceCapabilities(device, port, win::DC_COPIES, nullptr, nullptr);
    s->duplex = win::DeviceCapabilities(device, port, win::DC_DUPLEX, nullptr, nullptr);
    s->fields = win::DeviceCapabilities(device, port, win::DC_FIELDS, nullptr, nullptr);
    const auto maxExtent = static_cast<win::DWORD>(
        win::DeviceCapabilities(device, port, win::DC_MAXEXTENT, nullptr, nullptr));
    // One value carries both extents, width in the low word and height in the high word:
    // 0x0B9A0834 is 2100 wide and 2970 high.
    s->maxWidth = win::LOWORD(maxExtent);
    s->maxHeight = win::HIWORD(maxExtent);
    const auto minExtent = static_cast<win::DWORD>(
        win::DeviceCapabilities(device, port, win::DC_MINEXTENT, nullptr, nullptr));
    s->minWidth = win::LOWORD(minExtent);
    s->minHeight = win::HIWORD(minExtent);
    s->orientation = win::DeviceCapabilities(device, port, win::DC_ORIENTATION, nullptr, nullptr);

    // The old lists are freed and nulled before refilling, because the code below, the table
    // fallbacks included, assigns new arrays without looking at the old pointers.
    delete[] s->paperCodes;
    delete[] s->paperNames;
    delete[] s->paperSizes;
    s->paperCodes = nullptr;
    s->paperNames = nullptr;
    s->paperSizes = nullptr;
    s->paperCodeCount = s->paperNameCount = s->paperSizeCount = 0;

    // Without a device name there is no driver to ask, so both counts stay 0 and the table is
    // used.
    const bool named = device[0] != '\0';
    const int codes =
        named ? win::DeviceCapabilities(device, port, win::DC_PAPERS, nullptr, nullptr) : 0;
    if (codes > 0)
    {
        s->paperCodes = new std::uint16_t[codes];
        // Each list takes two calls: the one without a buffer gives the count, and this one fills
        // an array of that length.
        win::DeviceCapabilities(device, port, win::DC_PAPERS,
                                reinterpret_cast<char*>(s->paperCodes), nullptr);
        s->paperCodeCount = codes;
        s->paperNames = new char[codes][64];
        // Zeroed so that the names read as empty when the driver's are not fetched. A name that
        // uses all 64 characters has no terminator.
        std::memset(s->paperNames, 0, static_cast<std::size_t>(codes) * 64);
        const int names = win::DeviceCapabilities(device, port, win::DC_PAPERNAMES, nullptr, nullptr);
        // Names are fetched only when there are as many as codes; otherwise they would not match
        // by index and could run past the array. paperNameCount equals the code count either way.
        if (names == codes)
            win::DeviceCapabilities(device, port, win::DC_PAPERNAMES,
                                    reinterpret_cast<char*>(s->paperNames), nullptr);
        s->paperNameCount = codes;
    }
    else
        TablePaperCodes(s);

    const int sizes =
        named ? win::DeviceCapabilities(device, port, win::DC_PAPERSIZE, nullptr, nullptr) : 0;
    if (sizes > 0)
    {
        // The driver writes POINTs, so they are received in a temporary array and converted into
        // the record's own pairs.
        std::vector<win::POINT> points(static_cast<std::size_t>(sizes));
        win::DeviceCapabilities(device, port, win::DC_PAPERSIZE,
                                reinterpret_cast<char*>(points.data()), nullptr);
        s->paperSizes = new PaperSizePair[sizes];
        for (int i = 0; i < sizes; ++i)
            s->paperSizes[i] = {points[i].x, points[i].y};
        s->paperSizeCount = sizes;
    }
    else
        TablePaperSizes(s);
    return s->paperSizeCount;
}

int ResetPrintSettings(PrintSettings* settings)
{
    if (!settings)
        return 0;
    // Empties the record first, so no name of the former printer survives if there is no default
    // one. InitPrintSettings leaves out this step.
    ClearPrintSettings(settings);
    return FromDefaultPrinter(settings);
}

int InitPrintSettings(PrintSettings* settings)
{
    return settings ? FromDefaultPrinter(settings) : 0;
}

// Overwrites the record without freeing its buffers, so it is meant for one that owns none; call
// ClearPrintSettings first on a used record. The dialog's blocks remain the caller's.
int PrintSettingsFromDevNames(PrintSettings* settings, const win::PRINTDLGA* dialog)
{
    if (!settings)
        return 0;
    *settings = PrintSettings{};
    if (dialog)
        ReadDevNames(dialog->hDevNames, settings);
    return QueryPrinterCapabilities(settings);
}

// The caller receives a new array and must release it with delete[]. The result is its length, and
// 0 is returned only when codes is null.
int GetPaperCodes(const PrintSettings* settings, std::uint16_t** codes)
{
    if (!codes)
        return 0;
    *codes = nullptr;
    RegisterPaperTableWithPrinters();
    const char* device = settings ? settings->deviceName : "";
    // Null settings give an empty device name, so settings is read here only when it is not null.
    const int count =
        device[0] ? win::DeviceCapabilities(device, settings->portName, win::DC_PAPERS, nullptr,
                                            nullptr)
                  : 0;
    if (count <= 0)
    {
        *codes = new std::uint16_t[kPaperSizeRows];
        for (int i = 0; i < kPaperSizeRows; ++i)
            (*codes)[i] = gPaperSizeTable[i].code;
        return kPaperSizeRows;
    }
    *codes = new std::uint16_t[count];
    win::DeviceCapabilities(device, settings->portName, win::DC_PAPERS,
                            reinterpret_cast<char*>(*codes), nullptr);
    return count;
}

int CopyPrintSettings(PrintSettings* to, const PrintSettings* from)
{
    // Copying a record onto itself succeeds without doing anything; clearing the target first
    // would destroy the source.
    if (!to || !from || to == from)
        return to && from ? 1 : 0;
    ClearPrintSettings(to);
    *to = *from;
    // The assignment above also copied the source's pointers. They are nulled before anything can
    // fail, because fail() would otherwise free buffers that the source still owns.
    to->devMode = nullptr;
    to->paperCodes = nullptr;
    to->paperNames = nullptr;
    to->paperSizes = nullptr;
    const auto fail = [to]
    {
        ClearPrintSettings(to);
        return 0;
    };
    if (from->devMode && from->devModeSize > 0)
    {
        // Allocated with malloc because ClearPrintSettings releases the DEVMODE with free.
        to->devMode = static_cast<win::DEVMODEA*>(std::malloc(from->devModeSize));
        if (!to->devMode)
            return fail();
        std::memcpy(to->devMode, from->devMode, from->devModeSize);
    }
    else
        to->devModeSize = 0;
    if (from->paperCodes && from->paperCodeCount > 0)
    {
        // The non-throwing form turns a lack of memory into a null pointer, so the half-made copy
        // is cleared and 0 returned.
        to->paperCodes = new (std::nothrow) std::uint16_t[from->paperCodeCount];
        if (!to->paperCodes)
            return fail();
        std::copy(from->paperCodes, from->paperCodes + from->paperCodeCount, to->paperCodes);
    }
    if (from->paperNames && from->paperNameCount > 0)
    {
        to->paperNames = new (std::nothrow) char[from->paperNameCount][64];
        if (!to->paperNames)
            return fail();
        std::memcpy(to->paperNames, from->paperNames,
                    sizeof(char[64]) * static_cast<std::size_t>(from->paperNameCount));
    }
    if (from->paperSizes && from->paperSizeCount > 0)
    {
        to->paperSizes = new (std::nothrow) PaperSizePair[from->paperSizeCount];
        if (!to->paperSizes)
            return fail();
        std::copy(from->paperSizes, from->paperSizes + from->paperSizeCount, to->paperSizes);
    }
    return 1;
}

// The record stays owned by the map, so the pointer is good only until the document is released.
// Records are keyed by address, which is why a freed document has to be released before a new one
// can take its place in memory.
PrintSettings* DocumentPrintSettings(const ScoreDocument* document)
{
    if (!document)
        return nullptr;
    auto& records = DocumentRecords();
    const auto found = records.find(document);
    if (found != records.end())
        return &found->second;
    PrintSettings& made = records[document];
    // The result is not checked: without a printer the record is still returned, with the table's
    // papers in it.
    InitPrintSettings(&made);
    return &made;
}

void ReleaseDocumentPrintSettings(const ScoreDocument* document)
{
    auto& records = DocumentRecords();
    const auto found = records.find(document);
    // A document whose settings were never requested has no record, and nothing happens.
    if (found == records.end())
        return;
    // The buffers are freed explicitly before the map entry that holds their pointers is erased.
    ClearPrintSettings(&found->second);
    records.erase(found);
}
