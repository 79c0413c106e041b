#pragma once
// The description of a printer that every document carries, and the one of
// the printer last chosen in the Print dialog.
#include "win/commdlg.h"
#include "win/print.h"

#include <cstdint>

class ScoreDocument;
struct ViewDrawingState;

struct PaperSizePair
{
    std::int32_t width;  // tenths of a millimetre
    std::int32_t height;
};

struct PrintSettings
{
    win::DEVMODEA* devMode = nullptr; // heap copy, null when none was obtained
    std::int32_t devModeSize = 0;
    std::int32_t collate = 0;
    std::int32_t copies = 0;
    std::int32_t duplex = 0;
    std::int32_t fields = 0;
    std::int32_t maxWidth = 0;
    std::int32_t maxHeight = 0;
    std::int32_t minWidth = 0;
    std::int32_t minHeight = 0;
    std::int32_t orientation = 0;
    std::uint16_t* paperCodes = nullptr;
    char (*paperNames)[64] = nullptr;
    PaperSizePair* paperSizes = nullptr;
    std::int32_t paperCodeCount = 0;
    std::int32_t paperNameCount = 0;
    std::int32_t paperSizeCount = 0;
    std::int32_t physicalOffsetX = 0;
    std::int32_t physicalOffsetY = 0;
    std::int32_t printableWidth = 0;
    std::int32_t printableHeight = 0;
    std::int32_t physicalWidth = 0;
    std::int32_t physicalHeight = 0;
    std::int32_t rasterCaps = 0;
    std::int32_t sizeMmX = 0;
    std::int32_t sizeMmY = 0;
    std::int32_t pixelsPerInchX = 0;
    std::int32_t pixelsPerInchY = 0;
    char driverName[128] = {};
    char deviceName[128] = {};
    char portName[128] = {};
};

// The smallest DEVMODE copy a record keeps.
constexpr int kMinDevModeSize = 148;

// The printer last chosen in the Print dialog.
extern PrintSettings gPrinterSettings;

// Frees the record's heap blocks and zeroes every field.
void ClearPrintSettings(PrintSettings* settings);
// Fills capabilities, DEVMODE and paper lists from the record's names; the
// paper size count, or 0 when the printer or its DEVMODE could not be had.
int QueryPrinterCapabilities(PrintSettings* settings);
// Clears the record and fills it from the system's default printer.
int ResetPrintSettings(PrintSettings* settings);
// Fills a zeroed record from the default printer.
int InitPrintSettings(PrintSettings* settings);
// A zeroed record filled from the DEVNAMES of a dialog's result.
int PrintSettingsFromDevNames(PrintSettings* settings, const win::PRINTDLGA* dialog);
// The printer's paper codes in a new array the caller frees with delete[];
// the table's codes without a device name or when the printer lists none.
int GetPaperCodes(const PrintSettings* settings, std::uint16_t** codes);

// Makes the record a copy of another, with copies of its heap blocks; 0
// (and a cleared record) when a block cannot be had.
int CopyPrintSettings(PrintSettings* to, const PrintSettings* from);
// The record of a document, made from the default printer on first use;
// null without a document.
PrintSettings* DocumentPrintSettings(const ScoreDocument* document);
// Frees a document's record; the next use makes a new one.
void ReleaseDocumentPrintSettings(const ScoreDocument* document);
