// The table of new slur and tie ids by stored id: prepared cleared, kept
// when large enough, grown with its entries by the clones, and bounded.
#include "model/IdRemapTable.h"

#include <gtest/gtest.h>

namespace
{

class IdRemapTableTest : public ::testing::Test
{
  protected:
    void TearDown() override { FreeIdRemapTable(); }
};

TEST_F(IdRemapTableTest, APreparedTableIsClearedAndReplacedOnlyWhenTooSmall)
{
    std::uint16_t* twenty = PrepareIdRemapTable(20);
    ASSERT_NE(twenty, nullptr);
    EXPECT_EQ(gIdRemapCount, 20u);
    twenty[19] = 7;
    twenty[3] = 9;
    struct Case
    {
        const char* what;
        std::uint32_t count;
        bool same;
        std::uint32_t size;
    };
    const Case cases[] = {
        {"smaller: the same table, cleared", 10, true, 20},
        {"equal: a new one", 20, false, 20},
        {"larger: a new one", 40, false, 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::uint16_t* before = PrepareIdRemapTable(20);
        ASSERT_NE(before, nullptr);
        before[19] = 7;
        std::uint16_t* table = PrepareIdRemapTable(c.count);
        ASSERT_NE(table, nullptr);
        if (c.same)
        {
            EXPECT_EQ(table, before);
        }
        EXPECT_EQ(gIdRemapCount, c.size);
        for (std::uint32_t i = 0; i < gIdRemapCount; ++i)
            ASSERT_EQ(table[i], 0) << i;
    }
}

TEST_F(IdRemapTableTest, EntriesAreBoundedByTheCount)
{
    EXPECT_EQ(IdRemapEntry(0), nullptr) << "no table";
    ASSERT_NE(PrepareIdRemapTable(5), nullptr);
    EXPECT_NE(IdRemapEntry(4), nullptr);
    EXPECT_EQ(IdRemapEntry(5), nullptr) << "an id at the count is a corrupt record";
    EXPECT_EQ(IdRemapEntry(65535), nullptr);
    // Growing keeps what the clones wrote; the last 16-bit id fits.
    *IdRemapEntry(4) = 11;
    ASSERT_NE(GrowIdRemapTable(70000), nullptr);
    EXPECT_EQ(gIdRemapCount, 65536u);
    EXPECT_EQ(*IdRemapEntry(4), 11);
    EXPECT_NE(IdRemapEntry(65535), nullptr);
    FreeIdRemapTable();
    EXPECT_EQ(gIdRemapTable, nullptr);
    EXPECT_EQ(gIdRemapCount, 0u);
}

} // namespace
