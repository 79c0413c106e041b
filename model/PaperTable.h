#pragma once
// The built-in paper table: the sizes page setup and the page extent use
// for a document's paper index, and the fallback paper list of a printer.
#include <cstddef>
#include <cstdint>

class ScoreDocument;

struct PaperSizeEntry
{
    std::uint16_t code;
    std::int32_t width;  // tenths of a millimetre
    std::int32_t height; // tenths of a millimetre
    const char* name;    // empty for the closing row
};

// Rows in table order; the code of every row is its row number, and the
// last row is all zero.
constexpr int kPaperSizeRows = 57;
constexpr int kUserDefinedPaper = 0;
// Rows 1 to this carry the system's paper codes; later rows are the table's own.
constexpr int kLastSystemPaperCode = 41;
extern const PaperSizeEntry gPaperSizeTable[kPaperSizeRows];

// The row at index, or null outside the table.
const PaperSizeEntry* PaperSizeRow(int index);
// The portrait width and height of the row at index; false outside the
// table and for the closing row, which has no size.
bool LookUpPaperSize(int index, int* width, int* height);
// "<name> ***" for the first row of the code, or "Unknown paper type",
// cut to the buffer; the length written, 0 without a buffer.
int PaperSizeName(std::uint16_t code, char* buffer, std::size_t size);

// Recomputes the document's page width, height and bottom from its paper
// and orientation; 0 (size unchanged) for a paper index it cannot size.
int UpdatePageExtent(ScoreDocument* document);

// Hands the table to the printer layer once, so that printers report their
// media as the codes of the rows of the same size.
void RegisterPaperTableWithPrinters();
