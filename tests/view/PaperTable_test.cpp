#include "model/BcdNumbers.h"
#include "model/DocumentPool.h"
#include "model/ScoreDocument.h"
#include "render/PagePaint.h"
#include "render/PaperTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

TEST(PaperTable, RowsCarryTheirNamesAndSizes)
{
    const struct
    {
        int row;
        const char* name;
        int width, height;
    } cases[] = {
        {0, "User-defined", 2159, 2794},
        {1, "Letter", 2159, 2794},
        {5, "Legal", 2159, 3556},
        {8, "A3", 2970, 4200},
        {9, "A4", 2100, 2970},
        {26, "E size sheet", 8636, 11176},
        {38, "6 3/4 Envelope", 920, 1651},
        {53, "A4+ 223.5 x 355.6 mm", 2227, 3556},
        {55, "Maximum 11.7 x 17.7", 2971, 4495},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PaperSizeEntry* row = PaperSizeRow(c.row);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->code, c.row);
        int width = 0;
        int height = 0;
        ASSERT_TRUE(LookUpPaperSize(c.row, &width, &height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST(PaperTable, EveryRowIsCodedByItsNumberAndTheLastIsEmpty)
{
    for (int i = 0; i + 1 < kPaperSizeRows; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(gPaperSizeTable[i].code, i);
        EXPECT_GT(gPaperSizeTable[i].width, 0);
        EXPECT_LE(gPaperSizeTable[i].width, gPaperSizeTable[i].height) << "portrait sizes";
        EXPECT_NE(gPaperSizeTable[i].name[0], '\0');
    }
    const PaperSizeEntry& last = gPaperSizeTable[kPaperSizeRows - 1];
    EXPECT_EQ(last.code, 0);
    EXPECT_EQ(last.width, 0);
    EXPECT_EQ(last.height, 0);
    for (int index : {kPaperSizeRows - 1, kPaperSizeRows, -1, 1000})
    {
        SCOPED_TRACE(index);
        int width = 7;
        EXPECT_FALSE(LookUpPaperSize(index, &width, nullptr));
        EXPECT_EQ(width, 7) << "nothing is written for a row without a size";
    }
    EXPECT_EQ(PaperSizeRow(kPaperSizeRows), nullptr);
    EXPECT_EQ(PaperSizeRow(-1), nullptr);
}

TEST(PaperTable, PaperNamesForTheExport)
{
    const struct
    {
        std::uint16_t code;
        std::size_t size;
        const char* text;
    } cases[] = {
        {9, 64, "A4 ***"},
        {0, 64, "User-defined ***"},
        {42, 64, "Ledger 11 x 17 in ***"},
        {56, 64, "Unknown paper type"},
        {999, 64, "Unknown paper type"},
        // A short buffer holds what fits and stays terminated.
        {1, 5, "Lett"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        const int length = PaperSizeName(c.code, buffer, c.size);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.text)));
    }
    EXPECT_EQ(PaperSizeName(9, nullptr, 64), 0);
}

TEST(PaperTable, PageExtentOfTableRowsInBothOrientations)
{
    const struct
    {
        const char* name;
        std::uint8_t paper;
        std::uint8_t orientation;
        int width, height;
    } cases[] = {
        {"A3 portrait", 8, 1, 47894, 67729},    {"A3 landscape", 8, 2, 67729, 47894},
        {"Legal portrait", 5, 1, 34816, 57344}, {"Tabloid landscape", 3, 2, 69632, 45056},
        {"A5 portrait", 11, 1, 23866, 33864},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DocumentPool pool;
        ScoreDocument* document = ScoreDocument::ConstructInPool(&pool);
        ASSERT_NE(document, nullptr);
        document->staffScale = 4096;
        document->settings.paperSize = c.paper;
        document->settings.orientation = c.orientation;
        ASSERT_EQ(UpdatePageExtent(document), 1);
        EXPECT_EQ(document->pageWidth, c.width);
        EXPECT_EQ(document->pageHeight, c.height);
    }
}

} // namespace
