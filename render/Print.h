#pragma once
// Printing the pages of a score through a printer device context: the page
// list of the Print dialog, the print-file name and the page loop.
#include "win/clipboard.h"
#include "win/print.h"

#include <cstddef>
#include <cstdint>

class ScoreDocument;
struct ViewDrawingState;

constexpr int kMaxListedPages = 16;
constexpr int kMaxCollatedCopies = 255;

// What the Print dialog answered, and the program's own choices in it.
struct PrintRequest
{
    win::DWORD flags = 0;     // PD_PAGENUMS, PD_SELECTION, PD_PRINTTOFILE as returned
    int fromPage = 0;         // page numbers, with PD_PAGENUMS
    int toPage = 0;
    int copies = 1;           // the dialog's copy count
    int driverCopies = 1;     // dmCopies of the returned DEVMODE
    std::uint8_t parity = 0;  // 0 every page, 1 even pages, 2 odd pages
    std::uint8_t collate = 0; // the program prints collatedCopies passes itself
    int collatedCopies = 1;
    int listCount = 0;        // with a page list, the numbers in the order typed
    int pageList[kMaxListedPages] = {};
    const char* outputPath = nullptr; // print to this file when set
    // Told the index of each page before it is painted (the abort dialog
    // shows it); may be null.
    void (*pageStarted)(int pageIndex) = nullptr;
};

// The printer's DEVMODE with the document's orientation and paper: a table
// paper the system knows by code (rows 1 to 41) goes by its code, the
// table's own rows and the user-defined size by code 0; every paper also
// by width and length in tenths of a millimetre.
void ApplyDocumentPaper(const ScoreDocument* document, win::DEVMODEA* devmode);

// The lowest and highest page number of the document (32767 and 0 for none).
void DocumentPageNumberRange(ScoreDocument* document, int* lowest, int* highest);

enum class PageListResult
{
    Ok,
    NotFound, // *badNumber is the number no page bears
    Empty,
    TooMany,  // more than kMaxListedPages numbers
};
// Splits text at commas and spaces into page numbers of the document.
PageListResult ParsePageList(ScoreDocument* document, const char* text, int* pages, int* count,
                             int* badNumber);

// The print file proposed for a document path: the remembered folder (the
// document's own when empty) and the file name with its extension made
// ".pdf"; empty when the file name has no dot. folder is updated.
void ProposePrintFileName(const char* documentPath, char* folder, std::size_t folderSize,
                          char* name, std::size_t nameSize);

// Prints the chosen pages of the view's document into the printer context
// and ends the document; the view comes back as it was. 0 when the job went
// through (also when no page was chosen), 1 after a failure or an abort.
// *failedStep, when given, receives the failing step (3 StartDoc, 4
// StartPage, 5 EndPage, 6 EndDoc), 0 otherwise.
int PrintPages(ViewDrawingState* view, win::HDC printer, const PrintRequest& request,
               int* failedStep = nullptr);

// The DEVMODE the next Print dialog starts from: the last chosen printer's
// with the document's orientation and paper, in a memory block kept until
// the next call (PrintDialogDevMode). Its size, or 0 without a printer.
int BuildPrintDevMode(const ScoreDocument* document);
win::HGLOBAL PrintDialogDevMode();
// Frees the block BuildPrintDevMode made.
void FreePrintDialogDevMode();

struct PrintSettings;
// Takes the printer a Print dialog returned into the record: its DEVMODE
// (size bytes) and the DEVNAMES' driver, device and port. When the record's
// buffer cannot hold the new DEVMODE the record is left as it was and false
// is returned.
bool StorePrinterChoice(PrintSettings* settings, const win::DEVMODEA* devmode, int size,
                        win::HGLOBAL devNames);
