/*
 * Checks the conversions between page points and the anchored positions stored for objects, in
 * both directions. Each owner kind selects a form: page positions split a coordinate into coarse
 * and fine parts, measure positions hold a tick and a remainder, and staff and column positions
 * hold a distance from the measure's left edge. The fixture lays out one system of two measures in
 * global column records and stands the view at staff 1, measure 1, which the measure counts in the
 * positions are relative to. Most tests convert points, check the stored fields, then convert back
 * and expect the starting points.
 */
#include "ModelFixture.h"
#include "VoiceBuilder.h"

#include "model/Positions.h"
#include "render/ColumnRecords.h"
#include "render/PageGeometry.h"
#include "view/ObjectLocator.h"
#include "view/ViewServices.h"

namespace
{

// Staff lines sit at y = -20000 + 700 = -19300. Measure 1's left edge is at page x 1000 and
// measure 2's at 1000 + 3200 = 4200.
constexpr int kSystemX = 1000;
constexpr int kSystemY = -20000;
constexpr int kStaffOffset = 700;
// Measure 1 starts at 0 with its tick 0 at 200 and is 3200 wide.
constexpr int kSecondStart = 3200;

class PositionsTest : public ModelFixture
{
  protected:
    // The base setup comes first, because the steps after it write through the view and the
    // columns.
    void SetUp() override
    {
        ModelFixture::SetUp();
        NumberColumns(columns, kMeasures);
        ScoreSystem& system = view->ownSystem;
        system.x = kSystemX;
        system.y = kSystemY;
        system.firstMeasure = 1;
        system.lastMeasure = 2;
        // Every staff gets the same offset, so StaffY() holds whichever staff is asked for.
        for (int& offset : offsets)
            offset = kStaffOffset;
        system.staffOffsets = offsets;
        view->location.system = &system;
        for (ColumnRecord& r : gColumnRecords)
            r = ColumnRecord{};
        // Records are indexed by measure number, so entry 0 stays empty. Tick 0 lies 200 into
        // measure 1 but 300 into measure 2, which puts OriginX(1) at 1200 and OriginX(2) at 4500.
        gColumnRecords[1] = ColumnRecord{1, 0, 200, 3000};
        gColumnRecords[2] = ColumnRecord{2, kSecondStart, kSecondStart + 300, 3000};
        gStaffPinned = 0;
        StandAt(1, 1);
    }

    // The column records and the pin flag are globals that outlive the fixture, so they are
    // cleared for whichever test runs next.
    void TearDown() override
    {
        for (ColumnRecord& r : gColumnRecords)
            r = ColumnRecord{};
        gStaffPinned = 0;
    }

    int StaffY() const { return kSystemY + kStaffOffset; }
    int OriginX(int measure) const { return kSystemX + gColumnRecords[measure].tickOriginX; }

    void ExpectViewAt(int staff, int measure)
    {
        EXPECT_EQ(view->location.staffIndex, staff);
        EXPECT_EQ(view->location.measureIndex, measure);
        EXPECT_EQ(view->location.column, columns[measure]);
    }

    // The system keeps a pointer to this array, so it must live as long as the fixture. The extra
    // entry makes staff numbers counted from 1 valid indexes.
    std::int32_t offsets[kStaves + 1] = {};
};

TEST_F(PositionsTest, PageFormRoundTrip)
{
    struct Case
    {
        const char* name;
        int x;
        int y;
        std::uint16_t coarseX;
        std::int16_t coarseY;
        std::int16_t fineX;
        std::int16_t fineY;
    };
    const int left = PageLeftX(view->location.page, view.get());
    // A coarse unit is 128, and the fine part is never negative: 300 = 2 * 128 + 44, while -10
    // rounds down to -1 * 128 + 118.
    const Case cases[] = {
        {"inside the page", left + 300, kPageOriginY + 5, 2, 0, 44, 5},
        {"above the page's top", left + 128, kPageOriginY - 10, 1, -1, 0, 118},
        {"deep on the page", left + 12345, kPageOriginY + 40000, 96, 312, 57, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const win::POINT point{c.x, c.y};
        AnchoredPosition position{};
        ObjectLocator locator;
        PointsToAnchoredPositions(view.get(), &locator, OwnerKindOf::Page, &position, &point, 1);
        EXPECT_EQ(position.word0, c.coarseX);
        EXPECT_EQ(static_cast<std::int16_t>(position.tick), c.coarseY);
        EXPECT_EQ(position.dx, c.fineX);
        EXPECT_EQ(position.dy, c.fineY);
        EXPECT_EQ(locator.view, view.get());
        win::POINT back{};
        AnchoredPositionsToPoints(view.get(), OwnerKindOf::Page, &back, &position, 1);
        EXPECT_EQ(back.x, c.x);
        EXPECT_EQ(back.y, c.y);
    }
}

TEST_F(PositionsTest, OldMetafileRaisesPagePoints)
{
    const AnchoredPosition position{2, 0, 44, 5};
    win::POINT plain{}, raised{};
    PagePositionsToPoints(view.get(), &plain, &position, 1);
    gDrawingOldMetafile = 1;
    PagePositionsToPoints(view.get(), &raised, &position, 1);
    // Reset before the checks, so the global flag does not reach later tests.
    gDrawingOldMetafile = 0;
    EXPECT_EQ(raised.y - plain.y, kOldMetafileRaise);
    EXPECT_EQ(raised.x, plain.x);
}

TEST_F(PositionsTest, TickAtXOnTheSixteenTickGrid)
{
    columns[1]->defaultRate = 4096; // x of a tick is the tick
    struct Case
    {
        const char* name;
        int dx;
        int tick;
    };
    // Ticks round to the nearest multiple of 16: 23 gives 16, 24 gives 32, and 3000, halfway
    // between 2992 and 3008, gives 3008. The ends are clamped to 0 and to 4095, the one result off
    // the grid.
    const Case cases[] = {
        {"left of the tick origin", -5, 0},  {"at the origin", 0, 0},
        {"nearer the earlier step", 23, 16}, {"halfway takes the later step", 24, 32},
        {"in the second half", 3000, 3008},  {"past the last step", 5000, 4095},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TickAtX(view.get(), OriginX(1) + c.dx), c.tick);
        // Takes x from the tick origin of the view's measure, where TickAtX takes a page x.
        EXPECT_EQ(TickAtMeasureX(view.get(), c.dx), c.tick);
    }
}

// With length 0 there is no tick to land on, so a point right of the origin still gets tick 0.
TEST_F(PositionsTest, TickAtXOfAnEmptyColumn)
{
    columns[1]->length = 0;
    EXPECT_EQ(TickAtX(view.get(), OriginX(1) + 100), 0);
    win::POINT point{OriginX(1) + 100, StaffY()};
    AnchoredPosition position{};
    PagePointsToMeasurePositions(view.get(), nullptr, &position, &point, 1);
    EXPECT_EQ(position.tick, 0);
}

TEST_F(PositionsTest, MeasureFormRoundTripKeepsTheViewWhereItWas)
{
    // At half size the stored dy is doubled, so 40 on the page is kept as 80 and -20 as -40.
    document->StaffAt(1)->sizePercent = 50;
    const win::POINT points[] = {
        {OriginX(1) + 1000, StaffY() + 40},
        {OriginX(2) + 500, StaffY() - 20},
    };
    AnchoredPosition positions[2] = {};
    ObjectLocator locator;
    PointsToAnchoredPositions(view.get(), &locator, OwnerKindOf::StaffMeasure, positions, points,
                              2);
    ExpectViewAt(1, 1);
    EXPECT_EQ(locator.measureIndex, 1);
    // word0 counts measures onward from the view's own, so measure 1 is 0 and measure 2 is 1.
    EXPECT_EQ(positions[0].word0, 0);
    EXPECT_EQ(positions[1].word0, 1);
    EXPECT_EQ(positions[0].dy, 80);
    EXPECT_EQ(positions[1].dy, -40);
    for (const AnchoredPosition& p : positions)
        EXPECT_EQ(p.tick % 16, 0);

    win::POINT back[2] = {};
    AnchoredPositionsToPoints(view.get(), OwnerKindOf::StaffMeasure, back, positions, 2);
    ExpectViewAt(1, 1);
    for (int i = 0; i < 2; ++i)
    {
        // The x values return exactly even though ticks are multiples of 16, because dx holds what
        // the grid leaves over.
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].x, points[i].x);
        EXPECT_EQ(back[i].y, points[i].y);
    }
}

TEST_F(PositionsTest, PointPastTheLastNoteStaysInTheMeasure)
{
    // Inside measure 1's records but right of its last 16-tick step.
    const win::POINT point{OriginX(1) + 2900, StaffY()};
    AnchoredPosition position{};
    PagePointsToMeasurePositions(view.get(), nullptr, &position, &point, 1);
    EXPECT_EQ(position.word0, 0);
    // The last step is 4095 & ~15 = 4080; the rest of the distance goes into dx.
    EXPECT_LE(position.tick, (4096 - 1) & ~15);
    EXPECT_GT(position.dx, 0);
}

// The second point lies in measure 1 but is anchored to measure 2, where the first one fell. Its
// dx turns negative to make up the distance, so it still converts back to the same x.
TEST_F(PositionsTest, LaterPointsNeverGoBeforeTheFirstPointsMeasure)
{
    const win::POINT points[] = {
        {OriginX(2) + 100, StaffY()},
        {OriginX(1) + 100, StaffY()},
    };
    AnchoredPosition positions[2] = {};
    PagePointsToMeasurePositions(view.get(), nullptr, positions, points, 2);
    EXPECT_EQ(positions[0].word0, 1);
    EXPECT_EQ(positions[1].word0, 1);
    EXPECT_LT(positions[1].dx, 0);
    win::POINT back[2] = {};
    MeasurePositionsToPage(view.get(), back, positions, 2);
    EXPECT_EQ(back[1].x, points[1].x);
}

// Both kinds share one form. Here dx runs from the measure's left edge, not its tick origin, so
// 700 past the start of measure 2 is stored as 700.
TEST_F(PositionsTest, StaffAndColumnFormsRoundTrip)
{
    for (int kind : {OwnerKindOf::Staff, OwnerKindOf::MeasureColumn})
    {
        SCOPED_TRACE(kind);
        const win::POINT points[] = {
            {kSystemX + 150, StaffY() + 10},
            {kSystemX + kSecondStart + 700, StaffY() - 30},
        };
        AnchoredPosition positions[2] = {};
        positions[1].tick = 1234; // the tick word is kept
        ObjectLocator locator;
        PointsToAnchoredPositions(view.get(), &locator, kind, positions, points, 2);
        EXPECT_EQ(positions[0].word0, 0);
        EXPECT_EQ(positions[0].dx, 150);
        EXPECT_EQ(positions[1].word0, 1);
        EXPECT_EQ(positions[1].dx, 700);
        EXPECT_EQ(positions[1].tick, 1234);
        ExpectViewAt(1, 1);
        win::POINT back[2] = {};
        AnchoredPositionsToPoints(view.get(), kind, back, positions, 2);
        ExpectViewAt(1, 1);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(back[i].x, points[i].x);
            EXPECT_EQ(back[i].y, points[i].y);
        }
    }
}

// While pinned, a point over measure 2 stays anchored to measure 1, and dx takes the whole 3200 +
// 700 = 3900.
TEST_F(PositionsTest, PinnedStaffKeepsTheViewsMeasure)
{
    gStaffPinned = 1;
    const win::POINT point{kSystemX + kSecondStart + 700, StaffY()};
    AnchoredPosition position{};
    PointsToStaffPositions(view.get(), nullptr, &position, &point, 1);
    EXPECT_EQ(position.word0, 0);
    EXPECT_EQ(position.dx, kSecondStart + 700);
}

TEST_F(PositionsTest, StaffSizeScalesDy)
{
    struct Case
    {
        int percent;
        int stored;
        int offset;
    };
    // A size of 0 counts as full size. Scaling drops the fraction toward zero: -10 at 75 percent
    // is -7.5 and becomes -7.
    const Case cases[] = {{0, 64, 64}, {100, 64, 64}, {50, 64, 32}, {75, -10, -7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.percent);
        document->StaffAt(1)->sizePercent = static_cast<std::uint8_t>(c.percent);
        const AnchoredPosition position{0, 0, 0, static_cast<std::int16_t>(c.stored)};
        win::POINT point{};
        StaffPositionsToPoints(view.get(), &point, &position, 1);
        EXPECT_EQ(point.y - StaffY(), c.offset);
    }
}

TEST_F(PositionsTest, OtherOwnerKindsLeavePointsAlone)
{
    win::POINT point{17, 19};
    const AnchoredPosition position{1, 2, 3, 4};
    AnchoredPositionsToPoints(view.get(), OwnerKindOf::Document, &point, &position, 1);
    EXPECT_EQ(point.x, 17);
    EXPECT_EQ(point.y, 19);
}

// Both calls convert the array in place. At half size, -8 becomes -4 on the page and comes back as
// -8, and x may lie left of the tick origin.
TEST_F(PositionsTest, MeasureRelativePointsRoundTrip)
{
    document->StaffAt(1)->sizePercent = 50;
    win::POINT points[] = {{100, 40}, {-30, -8}};
    MeasurePointsToPage(view.get(), points, 2);
    EXPECT_EQ(points[0].x, OriginX(1) + 100);
    EXPECT_EQ(points[0].y, StaffY() + 20);
    PointsToMeasureRelative(view.get(), points, 2);
    EXPECT_EQ(points[1].x, -30);
    EXPECT_EQ(points[1].y, -8);
}

} // namespace
