// A printer's media reported as the codes of the paper table rows of the
// same size.
#include "win/print.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace print_media_test
{

using namespace win;

namespace
{

// Expected rows in the tests are indices into this array, not paper codes, so moving a row changes
// them. Rows 0, 1 and 2 share one size, yet a Letter media is expected to give just 1 and 2, so
// the user-defined row must be left out.
const PaperTableRow kTable[] = {
    {0, 2159, 2794, "User-defined"}, {1, 2159, 2794, "Letter"}, {2, 2159, 2794, "Letter Small"},
    {8, 2970, 4200, "A3"},           {9, 2100, 2970, "A4"},     {20, 1047, 2413, "Envelope #10"},
    {44, 4200, 5940, "A2"},          {0, 0, 0, ""},
};
// Counts 8 rows, the empty closing one included, so the code that reads the table has to skip that
// row itself.
constexpr int kRows = static_cast<int>(std::size(kTable));

MediaSize Media(int width, int height, int edge = 0)
{
    return MediaSize{width, height, edge, edge, edge, edge};
}

TEST(PrintMedia, MediaBecomeTheRowsOfTheirSize)
{
    struct Case
    {
        const char* what;
        std::vector<MediaSize> media;
        std::vector<int> rows;
    };
    // Sizes are in tenths of a millimetre. 2109 by 2961 is 9 units off A4 on both sides and still
    // matches row 4, while 2111 is 11 units off and matches nothing. A3 is found with its sides
    // swapped, and the rows come back in table order whatever the order of the media.
    const Case cases[] = {
        {"a queue that says nothing offers the whole table", {}, {1, 2, 3, 4, 5, 6}},
        {"every row of one size", {Media(2159, 2794)}, {1, 2}},
        {"within a millimetre", {Media(2109, 2961)}, {4}},
        {"more than a millimetre off", {Media(2111, 2970)}, {}},
        {"a landscape media", {Media(4200, 2970)}, {3}},
        {"in table order", {Media(4200, 5940), Media(1047, 2413), Media(2100, 2970)}, {4, 5, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PaperRowsForMedia(c.media, kTable, kRows), c.rows);
    }
    // A null table gives an empty result even when the count claims three rows.
    EXPECT_TRUE(PaperRowsForMedia({Media(2100, 2970)}, nullptr, 3).empty());
}

// The file printer's office sizes, read through the program's table: the
// codes, sizes and names of the rows agree, item for item.
TEST(PrintMedia, TheFilePrinterListsTheTableRowsOfItsSizes)
{
    SetPrinterPaperTable(kTable, kRows);
    const int count = DeviceCapabilitiesA(kPrintToFileDevice, nullptr, DC_PAPERS, nullptr, nullptr);
    // Codes 1, 2, 8 and 9 are the rows listed; the envelope and A2 are not. The count is asserted
    // because the calls below write through bare pointers into buffers sized for exactly four
    // entries.
    ASSERT_EQ(count, 4);
    std::vector<WORD> codes(4);
    std::vector<POINT> sizes(4);
    // DC_PAPERNAMES fills fixed slots of 64 characters, so name i starts at i * 64.
    std::vector<char> names(4 * 64);
    EXPECT_EQ(DeviceCapabilitiesA(kPrintToFileDevice, nullptr, DC_PAPERS, reinterpret_cast<char*>(codes.data()),
                                  nullptr),
              4);
    EXPECT_EQ(DeviceCapabilitiesA(kPrintToFileDevice, nullptr, DC_PAPERSIZE, reinterpret_cast<char*>(sizes.data()),
                                  nullptr),
              4);
    EXPECT_EQ(DeviceCapabilitiesA(kPrintToFileDevice, nullptr, DC_PAPERNAMES, names.data(), nullptr), 4);
    // The table outlives the call that set it, so it is taken away here; otherwise the last check
    // would still count 4 rows.
    SetPrinterPaperTable(nullptr, 0);
    EXPECT_EQ(codes, (std::vector<WORD>{1, 2, 8, 9}));
    EXPECT_EQ(sizes[2].x, 2970);
    EXPECT_EQ(sizes[2].y, 4200);
    EXPECT_STREQ(&names[1 * 64], "Letter Small");
    EXPECT_STREQ(&names[3 * 64], "A4");
    // Back to the layer's own list.
    EXPECT_EQ(DeviceCapabilitiesA(kPrintToFileDevice, nullptr, DC_PAPERS, nullptr, nullptr), 10);
}

// A file has no unprintable edge: the printable area is the paper.
TEST(PrintMedia, TheFilePrinterPrintsToTheEdge)
{
    DEVMODEA mode;
    mode.dmPaperSize = DMPAPER_A4;
    mode.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    for (const short orientation : {DMORIENT_PORTRAIT, DMORIENT_LANDSCAPE})
    {
        SCOPED_TRACE(orientation);
        mode.dmOrientation = orientation;
        const HDC dc = CreateDCA(nullptr, kPrintToFileDevice, nullptr, &mode);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 0);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), 0);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, PHYSICALWIDTH));
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), GetDeviceCaps(dc, PHYSICALHEIGHT));
        // Width exceeds height in landscape alone, which shows that the orientation turned the
        // sheet.
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH) > GetDeviceCaps(dc, PHYSICALHEIGHT),
                  orientation == DMORIENT_LANDSCAPE);
        DeleteDC(dc);
    }
}

} // namespace

} // namespace print_media_test
