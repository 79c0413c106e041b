#pragma once
// Printers and print jobs. Printers are CUPS queues; a job renders its pages
// into a PDF and sends it to the queue, or writes it to the file chosen in
// DOCINFO::lpszOutput. The device named kPrintToFileDevice always exists and
// only prints to files.
#include "win/gdi.h"
#include "win/handles.h"

#include <string>
#include <vector>

namespace win
{

constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;

constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_SCALE = 0x00000010;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_DUPLEX = 0x00001000;
constexpr DWORD DM_YRESOLUTION = 0x00002000;
constexpr DWORD DM_COLLATE = 0x00008000;
constexpr DWORD DM_FORMNAME = 0x00010000;

constexpr short DMORIENT_PORTRAIT = 1;
constexpr short DMORIENT_LANDSCAPE = 2;

constexpr short DMPAPER_LETTER = 1;
constexpr short DMPAPER_TABLOID = 3;
constexpr short DMPAPER_LEDGER = 4;
constexpr short DMPAPER_LEGAL = 5;
constexpr short DMPAPER_STATEMENT = 6;
constexpr short DMPAPER_EXECUTIVE = 7;
constexpr short DMPAPER_A3 = 8;
constexpr short DMPAPER_A4 = 9;
constexpr short DMPAPER_A5 = 11;
constexpr short DMPAPER_B4 = 12;
constexpr short DMPAPER_B5 = 13;

// Device description, in the 156-byte layout.
struct DEVMODEA
{
    char dmDeviceName[CCHDEVICENAME] = {};
    WORD dmSpecVersion = 0x0401;
    WORD dmDriverVersion = 0;
    WORD dmSize = sizeof(DEVMODEA);
    WORD dmDriverExtra = 0;
    DWORD dmFields = 0;
    short dmOrientation = DMORIENT_PORTRAIT;
    short dmPaperSize = DMPAPER_A4;
    short dmPaperLength = 0; // tenths of a millimetre
    short dmPaperWidth = 0;
    short dmScale = 100;
    short dmCopies = 1;
    short dmDefaultSource = 0;
    short dmPrintQuality = 600;
    short dmColor = 1;
    short dmDuplex = 1;
    short dmYResolution = 600;
    short dmTTOption = 0;
    short dmCollate = 0;
    char dmFormName[CCHFORMNAME] = {};
    WORD dmLogPixels = 0;
    DWORD dmBitsPerPel = 0;
    DWORD dmPelsWidth = 0;
    DWORD dmPelsHeight = 0;
    DWORD dmDisplayFlags = 0;
    DWORD dmDisplayFrequency = 0;
    DWORD dmICMMethod = 0;
    DWORD dmICMIntent = 0;
    DWORD dmMediaType = 0;
    DWORD dmDitherType = 0;
    DWORD dmReserved1 = 0;
    DWORD dmReserved2 = 0;
    DWORD dmPanningWidth = 0;
    DWORD dmPanningHeight = 0;
};
static_assert(sizeof(DEVMODEA) == 156, "DEVMODEA is a 156-byte record");

using ABORTPROC = BOOL (*)(HDC, int);

struct DOCINFOA
{
    int cbSize = sizeof(DOCINFOA);
    LPCSTR lpszDocName = nullptr;
    LPCSTR lpszOutput = nullptr; // a file: the job becomes a PDF there
    LPCSTR lpszDatatype = nullptr;
    DWORD fwType = 0;
};

constexpr int SP_ERROR = -1;
constexpr int SP_APPABORT = -2;
constexpr int SP_USERABORT = -3;
constexpr int SP_OUTOFDISK = -4;
constexpr int SP_OUTOFMEMORY = -5;

// DeviceCapabilities queries.
constexpr WORD DC_FIELDS = 1;
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_PAPERSIZE = 3;
constexpr WORD DC_MINEXTENT = 4;
constexpr WORD DC_MAXEXTENT = 5;
constexpr WORD DC_DUPLEX = 7;
constexpr WORD DC_SIZE = 8;
constexpr WORD DC_COPIES = 18;
constexpr WORD DC_PAPERNAMES = 16;
constexpr WORD DC_ORIENTATION = 17;
constexpr WORD DC_COLLATE = 22;

constexpr const char* kPrintToFileDevice = "PDF File";
constexpr int kPrinterDpi = 600;

struct PrinterInfo
{
    std::string name;        // the queue name, used as device name
    std::string description; // the queue's description, or its name
    std::string location;
    bool isDefault = false;
};

// A paper the program knows by code: its portrait size in tenths of a
// millimetre and its name.
struct PaperTableRow
{
    WORD code = 0;
    int width = 0;
    int height = 0;
    const char* name = "";
};
// A paper a printer takes, portrait, and the unprintable edges it keeps
// (all in tenths of a millimetre).
struct MediaSize
{
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
// The program's paper table: printers report their media as the codes of
// the rows of the same size. Without one the layer's own short list of
// office sizes serves. The rows must outlive their use.
void SetPrinterPaperTable(const PaperTableRow* rows, int count);
// The rows (by index into rows) whose size is within 1 mm of one of the
// media, in table order; every row when there are no media. Rows of code
// 0 or of no size never count.
std::vector<int> PaperRowsForMedia(const std::vector<MediaSize>& media, const PaperTableRow* rows,
                                   int count);
// The media of a device: the queue's (CUPS), the layer's office sizes
// without edges for kPrintToFileDevice; empty when the queue says nothing.
std::vector<MediaSize> DeviceMedia(LPCSTR device);

// The CUPS queues; empty when there is no CUPS server or no queue.
std::vector<PrinterInfo> ListPrinters();
// Copies the default queue's name; false (and *size set to 0) when there is none.
BOOL GetDefaultPrinterA(char* buffer, DWORD* size);
// The description a printer starts with: its default paper and orientation.
BOOL GetPrinterDevMode(LPCSTR device, DEVMODEA* devmode);

// Capabilities of a printer as the Windows call gives them: the count of
// items (written to output when it is not null), or -1 for an unknown device.
// DC_PAPERS: WORD codes; DC_PAPERSIZE: POINT in tenths of a millimetre;
// DC_PAPERNAMES: 64-character names.
int DeviceCapabilitiesA(LPCSTR device, LPCSTR port, WORD capability, char* output,
                        const DEVMODEA* devmode);

// "DISPLAY" gives a screen context; otherwise a printer context for the
// device (a CUPS queue or kPrintToFileDevice), null for an unknown one.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* devmode);

int StartDocA(HDC hdc, const DOCINFOA* info);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
int SetAbortProc(HDC hdc, ABORTPROC proc);

using DEVMODE = DEVMODEA;
using DOCINFO = DOCINFOA;
inline HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* devmode)
{
    return CreateDCA(driver, device, port, devmode);
}
inline HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* devmode)
{
    return CreateICA(driver, device, port, devmode);
}
inline int StartDoc(HDC hdc, const DOCINFOA* info)
{
    return StartDocA(hdc, info);
}
inline int DeviceCapabilities(LPCSTR device, LPCSTR port, WORD capability, char* output,
                              const DEVMODEA* devmode)
{
    return DeviceCapabilitiesA(device, port, capability, output, devmode);
}

// Printer handles and their device descriptions.
constexpr DWORD DM_UPDATE = 1;
constexpr DWORD DM_COPY = 2;
constexpr DWORD DM_PROMPT = 4;
constexpr DWORD DM_MODIFY = 8;
constexpr DWORD DM_OUT_BUFFER = DM_COPY;
constexpr DWORD DM_IN_PROMPT = DM_PROMPT;
constexpr DWORD DM_IN_BUFFER = DM_MODIFY;

BOOL OpenPrinterA(LPCSTR name, HANDLE* printer, const void* defaults);
BOOL ClosePrinter(HANDLE printer);
// mode 0: the size of the description. DM_OUT_BUFFER: writes the printer's
// description, changed by the fields of `in` when DM_IN_BUFFER is given.
// No dialog is shown for DM_IN_PROMPT. IDOK (1) on success, negative on failure.
LONG DocumentPropertiesA(HWND owner, HANDLE printer, LPCSTR device, DEVMODEA* out,
                         const DEVMODEA* in, DWORD mode);
inline BOOL OpenPrinter(LPCSTR name, HANDLE* printer, const void* defaults)
{
    return OpenPrinterA(name, printer, defaults);
}
inline LONG DocumentProperties(HWND owner, HANDLE printer, LPCSTR device, DEVMODEA* out,
                               const DEVMODEA* in, DWORD mode)
{
    return DocumentPropertiesA(owner, printer, device, out, in, mode);
}

} // namespace win
