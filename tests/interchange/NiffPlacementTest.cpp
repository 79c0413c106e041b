// Placements of NIFF files: the walks from a chunk's anchor to the system,
// the page or the symbol's own reference, and the page frame from the
// rows of a page.
#include "interchange/NiffPlacement.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
NiffOrigins WalkOrigins()
{
    NiffOrigins o;
    o.page[0] = 3, o.page[1] = 5;
    o.system[0] = 100, o.system[1] = 200;
    o.staff[0] = 0, o.staff[1] = 30;
    o.slice[0] = 7, o.slice[1] = 9;
    o.stem[0] = 11, o.stem[1] = 13;
    o.note[0] = 17, o.note[1] = 19;
    return o;
}
} // namespace

// Each anchor kind, walked to the system (staff headers) and to the page
// (system headers); a kind the walk does not know leaves the point as it
// stands.
TEST(NiffAnchorWalkTest, EachAnchorReachesItsTargetOrEndsTheWalk)
{
    struct Case
    {
        const char* anchor;
        NiffAnchorTarget target;
        bool walked;
        int x, y;
    };
    using T = NiffAnchorTarget;
    const Case cases[] = {
        {"syhd", T::System, true, 1000, 2000},
        {"pghd", T::System, true, 900, 1800},
        {"sthd", T::System, true, 1000 - 7 - 11 - 17, 2000 - 13 - 19},
        {"tmsl", T::System, true, 1000 - 11 - 17, 2000 - 13 - 19},
        {"stem", T::System, true, 1000 - 17, 2000 - 19},
        {"pghd", T::Page, true, 1000, 2000},
        {"syhd", T::Page, true, 1000 - 7 - 11 - 17, 2000 - 30 - 13 - 19},
        {"sthd", T::Page, true, 1000 - 7 - 11 - 17, 2000 - 13 - 19},
        {"tmsl", T::Page, true, 1000 - 11 - 17, 2000 - 13 - 19},
        {"stem", T::Page, true, 1000 - 17, 2000 - 19},
        {"note", T::System, false, 1000, 2000},
        {"zzzz", T::Page, false, 1000, 2000},
        {"\0\0\0\0", T::System, false, 1000, 2000},
    };
    const NiffOrigins origins = WalkOrigins();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.anchor, 4) +
                     (c.target == T::System ? " to the system" : " to the page"));
        std::int16_t x = 1000, y = 2000;
        EXPECT_EQ(NiffAnchorWalk(origins, c.anchor, c.target, &x, &y), c.walked);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

// Far placements minus their origins stay at the ends of sixteen bits
// instead of wrapping to the other side of the page.
TEST(NiffAnchorWalkTest, FarPlacementsDoNotWrap)
{
    NiffOrigins origins;
    origins.system[0] = 500;
    origins.system[1] = -500;
    std::int16_t x = -32700, y = 32700;
    ASSERT_TRUE(NiffAnchorWalk(origins, "pghd", NiffAnchorTarget::System, &x, &y));
    EXPECT_EQ(x, -32768);
    EXPECT_EQ(y, 32767);
}

// The symbols' conversions: texts and signs end at the time-slice, notes
// and slurs at the stem, ties at the note, the time-slice chunk at the
// staff; a kind outside a variant's rules is not converted.
TEST(NiffAnchorWalkTest, SymbolVariantsEndAtTheirReference)
{
    struct Case
    {
        const char* anchor;
        NiffPlacementVariant variant;
        bool converted;
        int x, y;
    };
    using V = NiffPlacementVariant;
    const Case cases[] = {
        {"pghd", V::Slice, true, 1000 - 100 - 7, 2000 - 200 - 30},
        {"sthd", V::Slice, true, 1000 - 7, 2000},
        {"tmsl", V::Slice, true, 1000, 2000},
        {"stem", V::Slice, true, 1000 - 17, 2000 - 19},
        {"note", V::Slice, false, 1000, 2000},
        {"syhd", V::Stem, true, 1000 - 7 - 11, 2000 - 30 - 13},
        {"tmsl", V::Stem, true, 1000 - 11, 2000 - 13},
        {"stem", V::Stem, true, 1000, 2000},
        {"note", V::Stem, false, 1000, 2000},
        {"tmsl", V::Note, true, 1000 - 11 - 17, 2000 - 13 - 19},
        {"stem", V::Note, true, 1000 - 17, 2000 - 19},
        {"note", V::Note, true, 1000, 2000},
        {"pghd", V::TimeSlice, true, 900, 2000 - 200 - 30},
        {"tmsl", V::TimeSlice, true, 1000, 2000},
        {"stem", V::TimeSlice, true, 1000 - 17, 2000 - 19},
        {"note", V::TimeSlice, false, 1000, 2000},
        {"beam", V::Note, false, 1000, 2000},
    };
    const NiffOrigins origins = WalkOrigins();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.anchor << " variant " << static_cast<int>(c.variant));
        std::int16_t x = 1000, y = 2000;
        EXPECT_EQ(NiffConvertPlacement(origins, c.anchor, c.variant, &x, &y), c.converted);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

namespace
{
// A page of 8500 x 11000 file units at 1.28 layout units a unit.
NiffFrameInput LetterPage()
{
    NiffFrameInput in;
    in.scale = 1.28;
    in.pageHeight = 14080;
    in.averageWidth = 8500;
    in.averageHeight = 11000;
    in.defaults = {768, 2560, 1152, 1024};
    return in;
}

NiffSystemPlace PlacedSystem(int fileY, std::vector<std::int32_t> offsets,
                             std::vector<std::uint8_t> hidden = {})
{
    NiffSystemPlace s;
    s.y = fileY * 128 / 100 - kNiffPageOffsetY;
    s.placedByFile = true;
    offsets.insert(offsets.begin(), 0);
    s.offsets = offsets;
    s.given.assign(offsets.size(), 1);
    s.given[0] = 0;
    s.hidden = hidden.empty() ? std::vector<std::uint8_t>(offsets.size(), 0) : hidden;
    return s;
}
} // namespace

// The rows' outer edges give the left and right margins, the first system
// the top and the last one's lowest shown staff the bottom, each only
// where it lies sensibly on the page; otherwise the default margin.
TEST(NiffPageFrameTest, MarginsComeFromTheRowsOrTheDefaults)
{
    struct Case
    {
        const char* name;
        int left0, right0, left1, right1;
        int firstY, lastY;
        int pageHeight;
        bool lowestHidden;
        win::RECT margins;
        bool horizontal;
    };
    const Case cases[] = {
        {"all from the file",
         500,
         7500,
         600,
         7400,
         1000,
         5000,
         14080,
         false,
         {640, 1280, 1280, 14080 - (1280 + 30720 + 6400 - 30208)},
         true},
        {"the lowest staff hidden",
         500,
         7500,
         600,
         7400,
         1000,
         6000,
         14080,
         true,
         {640, 1280, 1280, 14080 - (0 + 30720 + 7680 - 30208)},
         true},
        {"no page height: the average",
         500,
         7500,
         600,
         7400,
         1000,
         5000,
         0,
         false,
         {640, 1280, 1280, 14080 - (1280 + 30720 + 6400 - 30208)},
         true},
        {"a row at the page's edge",
         0,
         7500,
         600,
         7400,
         1000,
         5000,
         14080,
         false,
         {768, 1280, 1152, 14080 - (1280 + 30720 + 6400 - 30208)},
         false},
        {"a row past the right edge",
         500,
         8600,
         600,
         7400,
         1000,
         5000,
         14080,
         false,
         {768, 1280, 1152, 14080 - (1280 + 30720 + 6400 - 30208)},
         false},
        {"rows in the left half only",
         500,
         4000,
         600,
         4100,
         1000,
         5000,
         14080,
         false,
         {768, 1280, 1152, 14080 - (1280 + 30720 + 6400 - 30208)},
         false},
        {"first system below the middle",
         500,
         7500,
         600,
         7400,
         6000,
         8000,
         14080,
         false,
         {640, 2560, 1280, 14080 - (1280 + 30720 + 10240 - 30208)},
         true},
        {"first system above the page",
         500,
         7500,
         600,
         7400,
         -600,
         5000,
         14080,
         false,
         {640, 2560, 1280, 14080 - (1280 + 30720 + 6400 - 30208)},
         true},
        {"last system in the top half",
         500,
         7500,
         600,
         7400,
         1000,
         2000,
         14080,
         false,
         {640, 1280, 1280, 1024},
         true},
        {"last system past the bottom",
         500,
         7500,
         600,
         7400,
         1000,
         11000,
         14080,
         false,
         {640, 1280, 1280, 1024},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NiffPageLayout page;
        ASSERT_TRUE(page.AddRowEdges(page.rows++, c.left0, c.right0));
        ASSERT_TRUE(page.AddRowEdges(page.rows++, c.left1, c.right1));
        page.systems.push_back(PlacedSystem(c.firstY, {0, 1280}));
        page.systems.push_back(PlacedSystem(c.lastY, {0, 1280},
                                            c.lowestHidden ? std::vector<std::uint8_t>{0, 0, 1}
                                                           : std::vector<std::uint8_t>{}));
        NiffFrameInput in = LetterPage();
        in.pageHeight = c.pageHeight;
        bool horizontal = !c.horizontal;
        const win::RECT m = NiffPageMargins(page, in, &horizontal);
        EXPECT_EQ(m.left, c.margins.left);
        EXPECT_EQ(m.top, c.margins.top);
        EXPECT_EQ(m.right, c.margins.right);
        EXPECT_EQ(m.bottom, c.margins.bottom);
        EXPECT_EQ(horizontal, c.horizontal);
    }
}

// A page without systems keeps the default frame.
TEST(NiffPageFrameTest, APageWithoutSystemsKeepsTheDefaults)
{
    NiffPageLayout page;
    ASSERT_TRUE(page.AddRowEdges(page.rows++, 500, 7500));
    bool horizontal = true;
    const win::RECT m = NiffPageMargins(page, LetterPage(), &horizontal);
    EXPECT_EQ(m.left, 768);
    EXPECT_EQ(m.top, 2560);
    EXPECT_EQ(m.right, 1152);
    EXPECT_EQ(m.bottom, 1024);
    EXPECT_FALSE(horizontal);
}

// Rows past the edge tables count but keep no edges, and the tables'
// neighbours are left alone.
TEST(NiffPageFrameTest, RowsPastTheTablesAreNotKept)
{
    NiffPageLayout page;
    page.systems.push_back(PlacedSystem(1000, {0}));
    for (int row = 0; row < 30; ++row)
    {
        SCOPED_TRACE(row);
        // Rows past the tables would widen the frame if they were kept.
        const int left = row < kNiffRowEdges ? 500 : 100;
        const int right = row < kNiffRowEdges ? 7500 : 8400;
        EXPECT_EQ(page.AddRowEdges(page.rows++, left, right), row < kNiffRowEdges);
    }
    EXPECT_FALSE(page.AddRowEdges(-1, 0, 0));
    EXPECT_EQ(page.rows, 30);
    ASSERT_EQ(page.systems.size(), 1u);
    EXPECT_EQ(page.systems[0].offsets.size(), 2u);
    bool horizontal = false;
    const win::RECT m = NiffPageMargins(page, LetterPage(), &horizontal);
    EXPECT_TRUE(horizontal);
    EXPECT_EQ(m.left, 640);
    EXPECT_EQ(m.right, 1280);
}
