/*
 * Turns a document's paper choice into a page size in the document's own units, using a fixed
 * table of sizes in tenths of a millimetre. UpdatePageExtent reads the paper index and orientation
 * from the settings, gets inches either from the table through LookUpPaperSize or from the custom
 * BCD sizes, and then writes the page fields. The same table gives paper names by code and is
 * handed once to the printer layer in that layer's own row type.
 */
#include "model/PaperTable.h"

#include "model/BcdNumbers.h"
#include "model/ScoreDocument.h"
#include "win/print.h"

#include <cstdio>

namespace
{
constexpr double kInchesPerCentimetre = 0.39370078740157477;
constexpr double kInchesPerTenthMm = 0.003937007874015748;
constexpr int kLandscape = 2;
} // namespace

// A row's position must equal its code, because LookUpPaperSize goes by position while
// PaperSizeName searches by code. Row 0 carries Letter's size, but UpdatePageExtent takes index 0
// from the custom sizes instead. The closing row repeats code 0 with no size and no name.
const PaperSizeEntry gPaperSizeTable[kPaperSizeRows] = {
    {0, 2159, 2794, "User-defined"},
    {1, 2159, 2794, "Letter"},
    {2, 2159, 2794, "Letter Small"},
    {3, 2794, 4318, "Tabloid"},
    {4, 2794, 4318, "Ledger"},
    {5, 2159, 3556, "Legal"},
    {6, 1397, 2159, "Statement"},
    {7, 1841, 2667, "Executive"},
    {8, 2970, 4200, "A3"},
    {9, 2100, 2970, "A4"},
    {10, 2100, 2970, "A4 Small"},
    {11, 1480, 2100, "A5"},
    {12, 2570, 3640, "B4 (JIS)"},
    {13, 1820, 2570, "B5 (JIS)"},
    {14, 2159, 3302, "Folio"},
    {15, 2150, 2750, "Quarto"},
    {16, 2540, 3556, "10x14"},
    {17, 2794, 4318, "11x17"},
    {18, 2159, 2794, "Note"},
    {19, 984, 2254, "Envelope #9"},
    {20, 1047, 2413, "Envelope #10"},
    {21, 1143, 2635, "Envelope #11"},
    {22, 1206, 2794, "Envelope #12"},
    {23, 1270, 2921, "Envelope #14"},
    {24, 4318, 5588, "C size sheet"},
    {25, 5588, 8636, "D size sheet"},
    {26, 8636, 11176, "E size sheet"},
    {27, 1100, 2200, "Envelope DL"},
    {28, 1620, 2290, "Envelope C5"},
    {29, 3240, 4580, "Envelope C3"},
    {30, 2290, 3240, "Envelope C4"},
    {31, 1140, 1620, "Envelope C6"},
    {32, 1140, 2290, "Envelope C65"},
    {33, 2500, 3530, "Envelope B4"},
    {34, 1760, 2500, "Envelope B5"},
    {35, 1250, 1760, "Envelope B6"},
    {36, 1100, 2300, "Envelope"},
    {37, 984, 1905, "Envelope Monarch"},
    {38, 920, 1651, "6 3/4 Envelope"},
    {39, 2794, 3778, "US Std Fanfold"},
    {40, 2159, 3048, "German Std Fanfold"},
    {41, 2159, 3302, "German Legal Fanfold"},
    {42, 2794, 4318, "Ledger 11 x 17 in"},
    {43, 1524, 2032, "8 x 6 in"},
    {44, 4200, 5940, "A2 420.0 x 594.0 mm"},
    {45, 3640, 5150, "B3 364.0 x 515.0 mm"},
    {46, 3429, 4318, "Foolscap 13.50 x 17.00 in"},
    {47, 1047, 2413, "#10 Env. 9.50 x 4.12 in"},
    {48, 1100, 2200, "DL Env. 220.0 x 110.0 mm"},
    {49, 2413, 2794, "Fanfold 9.50 x 11.00 in"},
    {50, 2159, 3048, "Fanfold 12.00 x 8.50 in"},
    {51, 2794, 3683, "Fanfold 14.50 x 11.00 in"},
    {52, 2286, 3378, "Letter+ 9.00 x 13.30 in"},
    {53, 2227, 3556, "A4+ 223.5 x 355.6 mm"},
    {54, 1480, 2001, "Japanese Dbl. Postcard"},
    {55, 2971, 4495, "Maximum 11.7 x 17.7"},
    {0, 0, 0, ""},
};

const PaperSizeEntry* PaperSizeRow(int index)
{
    if (index < 0 || index >= kPaperSizeRows)
        return nullptr;
    return &gPaperSizeTable[index];
}

bool LookUpPaperSize(int index, int* width, int* height)
{
    const PaperSizeEntry* row = PaperSizeRow(index);
    // The closing row, index 56, passes the range check but has no size, so it is refused here. On
    // failure the outputs stay untouched.
    if (!row || row->width <= 0 || row->height <= 0)
        return false;
    // Either output may be null when the caller wants just the other one.
    if (width)
        *width = row->width;
    if (height)
        *height = row->height;
    return true;
}

int PaperSizeName(std::uint16_t code, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    const PaperSizeEntry* found = nullptr;
    // The first match wins, so code 0 gives "User-defined"; the name test keeps the closing row,
    // which shares that code, from matching.
    for (const PaperSizeEntry& row : gPaperSizeTable)
        if (row.code == code && row.name[0])
        {
            found = &row;
            break;
        }
    const int written = found ? std::snprintf(buffer, size, "%s ***", found->name)
                              : std::snprintf(buffer, size, "Unknown paper type");
    if (written < 0)
    {
        buffer[0] = '\0';
        return 0;
    }
    // snprintf reports what it would have written; the buffer holds less.
    return static_cast<std::size_t>(written) < size ? written : static_cast<int>(size - 1);
}

void RegisterPaperTableWithPrinters()
{
    // The initialiser of a local static runs once even when several threads call, so later calls
    // do nothing.
    static const bool registered = [] {
        // Static storage keeps the rows valid after this call has returned.
        static win::PaperTableRow rows[kPaperSizeRows];
        for (int i = 0; i < kPaperSizeRows; ++i)
            rows[i] = win::PaperTableRow{gPaperSizeTable[i].code, gPaperSizeTable[i].width,
                                         gPaperSizeTable[i].height, gPaperSizeTable[i].name};
        win::SetPrinterPaperTable(rows, kPaperSizeRows);
        return true;
    }();
    (void)registered;
}

int UpdatePageExtent(ScoreDocument* document)
{
    if (!document)
        return 0;
    const DocumentSettings& s = document->settings;
    double width = 0;
    double height = 0;
    if (s.paperSize == 0)
    {
        width = BcdToDouble(s.customWidthBcd) * kInchesPerCentimetre;
        height = BcdToDouble(s.customHeightBcd) * kInchesPerCentimetre;
    }
    else
    {
        int w = 0;
        int h = 0;
        // Returning here leaves the old extent whole, since the document's fields are written only
        // at the end.
        if (!LookUpPaperSize(s.paperSize, &w, &h))
            return 0;
        width = w * kInchesPerTenthMm;
        height = h * kInchesPerTenthMm;
    }
    // Table sizes are portrait, so landscape swaps the sides: A4 becomes about 11.69 by 8.27
    // inches.
    if (s.orientation == kLandscape)
    {
        const double swap = width;
        width = height;
        height = swap;
    }
    // staffScale acts as units per inch. The product is truncated and then raised to the minimum:
    // at a scale of 1000, A4's 8.2677 inches would give 8267, provided the minimum is lower.
    const auto units = [document](double inches)
    {
        const int value = static_cast<int>(inches * document->staffScale);
        return value < ScoreDocument::kMinPageExtent ? ScoreDocument::kMinPageExtent : value;
    };
    document->pageWidth = units(width);
    document->pageHeight = units(height);
    // Taken from the height after the minimum was applied, so it has to follow the assignment
    // above.
    document->pageTop = document->pageHeight - ScoreDocument::kPageTopOffset;
    return 1;
}
