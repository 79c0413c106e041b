/*
 * Checks where systems stand on a page and how pages, systems and measures are created, renumbered
 * and moved between neighbours. Nearly every test builds a paginated score with MakeScore, changes
 * settings or ranges directly, calls one layout function and reads the result back from the linked
 * pages and systems. Coordinates start at -30720 on the page's left and top edges and grow right
 * and down, and a system's y is the bottom of its top staff. MakeScore overwrites the fixture's
 * pointers without freeing them, so a loop that makes a score per case must call Reset at the end
 * of each.
 */
#include "render/PageGeometry.h"
#include "render/SystemPlacement.h"
#include "render/SystemPlacementMoves.h"
#include "model/MeasureCount.h"
#include "model/Staff.h"
#include "shell/UserInterfaceServices.h"
#include "tests/render/SystemPlacementFixture.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using RangeList = std::vector<std::pair<int, int>>;

namespace
{
// Widens the 16-bit measure numbers to a pair of ints, so that a system's range compares directly
// with the pairs in the case tables.
std::pair<int, int> RangeOf(const ScoreSystem* s)
{
    return {s->firstMeasure, s->lastMeasure};
}
} // namespace

class SystemPlacementTest : public SystemPlacementFixture
{
};

TEST_F(SystemPlacementTest, SeparationIsNormalisedAndLimitsTheSecondSystem)
{
    // Two systems of two staves 1536 apart: the first stands at
    // R64(2560 + 512) - 30720 = -27648 with its lowest staff 1536 lower.
    struct Case
    {
        int separation;
        int pageHeight;
        int normalised;
        int secondY;
    };
    // The normalised separation is written back to the settings, and 0 becomes 1536. With 100 the
    // gap is 128, so the second system stands at -27648 + 1536 + 128 = -25984. On the short page
    // the full gap would put it at -24576, past the bottom limit of -25280, so the limit wins.
    const Case cases[] = {
        {0, kPageHeight, 1536, -27648 + 1536 + 1536},
        {100, kPageHeight, 128, -27648 + 1536 + 128},
        {200, kPageHeight, 256, -27648 + 1536 + 256},
        {1500, kPageHeight, 1536, -27648 + 1536 + 1536},
        // A short page: the second system stays on the bottom margin,
        // R64(8000 - 30720 - 1024 - 1536) = -25280.
        {1536, 8000, 1536, -25280},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.separation);
        ASSERT_NE(MakeScore(2, 4, 2, 8), nullptr);
        // MakeScore sets the standard page size itself, so the height of the case has to be set
        // after it and before placing.
        SetPageSize(kPageWidth, c.pageHeight);
        document->settings.systemSeparation = static_cast<std::uint16_t>(c.separation);
        PlaceSystemsOnPage(&document->firstPage, view);
        const auto systems = Systems(&document->firstPage);
        ASSERT_EQ(systems.size(), 2u);
        EXPECT_EQ(document->settings.systemSeparation, c.normalised);
        EXPECT_EQ(systems[0]->y, -27648);
        EXPECT_EQ(systems[1]->y, c.secondY);
        Reset();
    }
}

TEST_F(SystemPlacementTest, SingleSystemStandsBelowTheTopMarginUnrounded)
{
    struct Case
    {
        int top;
        int lines;
        int percent;
        int y;
    };
    // Staff height is 128 for each space between lines: 512 for five lines, 768 for seven, 384 for
    // five at 75 percent. A single line counts as 512 too. A top margin of 2500 gives -27708,
    // which is kept as it is, not moved to -27712, the nearest multiple of 64.
    const Case cases[] = {
        {2500, 5, 0, 2500 + 512 - 30720},
        {2500, 5, 75, 2500 + 384 - 30720},
        {2500, 1, 0, 2500 + 512 - 30720},
        {2500, 7, 0, 2500 + 768 - 30720},
    };
    ASSERT_NE(MakeScore(1, 4, 1, 4), nullptr);
    ScorePage* page = &document->firstPage;
    Staff* staff = document->StaffAt(1);
    ASSERT_NE(staff, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines * 1000 + c.percent);
        page->margin.rect.top = c.top;
        // Only the line count bits are replaced; the other settings packed into the same word
        // stay. The score can be reused because every case sets margin, line count and percent
        // again.
        staff->settingsB = static_cast<std::uint16_t>((staff->settingsB & ~Staff::kLineCountMask) |
                                                      c.lines << Staff::kLineCountShift);
        staff->sizePercent = static_cast<std::uint8_t>(c.percent);
        PlaceSystemsOnPage(page, view);
        EXPECT_EQ(page->firstSystem->y, c.y);
    }
}

TEST_F(SystemPlacementTest, ThreeSystemsSpreadOrClampOrOverlap)
{
    // One staff per system, so every system is 512 high.
    struct Case
    {
        const char* name;
        int pageHeight;
        bool editingFrame;
        std::vector<int> ys;
    };
    // From -27648 to the last place at 18240 are 45888 units; less two heights of 512 and halved,
    // that is the gap of 22432. The middle system would then stand at -4704, halfway between
    // multiples of 64, and goes to -4672. On the page 4096 high the last place is 4096 - 30720 -
    // 1024 = -27648, the same as the first system's.
    const Case cases[] = {
        // The even gap would be 22432: clamped to 1536, the last follows.
        {"clamped", kPageHeight, false, {-27648, -25600, -23552}},
        // A margin frame being edited spreads down to the bottom margin.
        {"frame", kPageHeight, true, {-27648, -4672, 18240}},
        // No room: gaps of 128, the last still on the bottom margin.
        {"overlap", 4096, false, {-27648, -27008, -27648}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(1, 4, 3, 12), nullptr);
        SetPageSize(kPageWidth, c.pageHeight);
        gMarginFrameEditing = c.editingFrame ? 1 : 0;
        PlaceSystemsOnPage(&document->firstPage, view);
        // The flag is global, so it is cleared right after the call; otherwise later cases and
        // tests would be placed as if a margin frame were being edited.
        gMarginFrameEditing = 0;
        std::vector<int> ys;
        for (const ScoreSystem* s : Systems(&document->firstPage))
            ys.push_back(s->y);
        EXPECT_EQ(ys, c.ys);
        Reset();
    }
}

TEST_F(SystemPlacementTest, PlacementLeavesMasterPagesAndScrollViewAlone)
{
    ASSERT_NE(MakeScore(1, 4, 2, 8), nullptr);
    ScorePage* page = &document->firstPage;
    const int before = page->firstSystem->y;
    page->pageIndex = -1;
    PlaceSystemsOnPage(page, view);
    EXPECT_EQ(page->firstSystem->y, before);
    // The index is put back so that the scroll view is the only reason left to skip placement. The
    // extra 640 of top margin would move the system if placement ran.
    page->pageIndex = 0;
    view->scrollView = 1;
    page->margin.rect.top += 640;
    PlaceSystemsOnPage(page, view);
    EXPECT_EQ(page->firstSystem->y, before);
}

TEST(PageSides, LeftHandPages)
{
    struct Case
    {
        int facing;
        int rightFirst;
        int index;
        int left;
    };
    // With facing pages, even indices are left-hand pages, or odd ones when the right page comes
    // first. Without them, pages 0 and 1 are not left-hand. Negative indices do not follow the
    // parity: -1 is odd but stays a right-hand page even in the last case.
    const Case cases[] = {
        {0, 0, -2, 1}, {0, 0, -1, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1},
        {1, 0, 1, 0},  {1, 0, 2, 1},  {1, 1, 0, 0}, {1, 1, 1, 1}, {1, 1, -1, 0},
    };
    ScoreDocument document(nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.facing * 100 + c.rightFirst * 10 + c.index);
        document.settings.facingPages = static_cast<std::uint8_t>(c.facing);
        document.settings.rightPageFirst = static_cast<std::uint8_t>(c.rightFirst);
        EXPECT_EQ(IsLeftHandPage(&document, c.index), c.left);
    }
}

TEST_F(SystemPlacementTest, PageEdgesAndMusicArea)
{
    ASSERT_NE(MakeScore(1, 4, 1, 4), nullptr);
    ScorePage* page = &document->firstPage;
    // With these margins the edges are -30720 and 9280, and the music area runs from -29952 to
    // 8000.
    EXPECT_EQ(PageLeftX(page, view), -30720);
    EXPECT_EQ(PageRightX(page, view), kPageWidth - 30720);
    EXPECT_EQ(PageLeftLimit(page, view), kLeft - 30720);
    EXPECT_EQ(PageRightLimit(page, view), kPageWidth - 30720 - kRight);
}

TEST_F(SystemPlacementTest, NewPagesTakeTheMarginsOfTheirSide)
{
    ASSERT_NE(MakeScore(1, 4, 2, 8), nullptr);
    document->settings.facingPages = 1;
    document->settings.rightPageFirst = 0;
    document->leftMasterPage.margin.rect = {100, 200, 300, 400};
    document->rightMasterPage.margin.rect = {500, 600, 700, 800};
    // With facing pages and no right page first, index 1 is a right-hand page and index 2 a
    // left-hand one, so they copy 500 and 100. The last argument of 1 leaves the page without
    // systems.
    ScorePage* second = CreatePage(document, view, 1, 9, 1);
    ScorePage* third = CreatePage(document, view, 2, 9, 1);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(second->margin.rect.left, 500);
    EXPECT_EQ(third->margin.rect.left, 100);
    EXPECT_EQ(second->firstSystem, nullptr);
}

TEST_F(SystemPlacementTest, CreatedPageHoldsItsSystemsAndMeasures)
{
    ASSERT_NE(MakeScore(2, 4, 3, 12), nullptr);
    // Three systems of four measures from 13 reach measure 24, though the score ends at 12, so the
    // call has to create the missing measures as well.
    ScorePage* page = CreatePage(document, view, 1, 13, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Ranges(page), (RangeList{{13, 16}, {17, 20}, {21, 24}}));
    EXPECT_EQ(page->firstMeasure, 13);
    EXPECT_EQ(page->lastMeasure, 24);
    EXPECT_EQ(page->pageNumber, 2);
    EXPECT_NE(ColumnAt(document, 24), nullptr);
    for (const ScoreSystem* s : Systems(page))
    {
        EXPECT_EQ(s->page, page);
        EXPECT_EQ(s->x, PageLeftLimit(page, view));
        // Measures 13, 17 and 21 start no new time signature.
        EXPECT_TRUE(s->staffFlags[1] & kNoTimeAtSystemStart);
    }
}

TEST_F(SystemPlacementTest, AppendPageAddsMeasuresAndNumbers)
{
    ASSERT_NE(MakeScore(1, 4, 5, 20), nullptr);
    // The one full page holds 5 times 4 measures, so the appended page brings 20 new ones. The
    // status line must already show the new totals when the call returns.
    ASSERT_EQ(AppendPage(document, view), 1);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(document->settings.pageCount, 2);
    EXPECT_EQ(pages[1]->pageIndex, 1);
    EXPECT_EQ(pages[1]->pageNumber, 2);
    EXPECT_EQ(pages[1]->firstMeasure, 21);
    EXPECT_EQ(pages[1]->lastMeasure, 40);
    EXPECT_EQ(document->measureCount, 40);
    EXPECT_STREQ(LastStatusText(0), " Pages: 2    Measures: 40");
}

TEST_F(SystemPlacementTest, PaginateToEndClipsTheLastSystem)
{
    // 30 measures of 4 a system, 5 systems a page: page 2 holds 21-24,
    // 25-28 and 29-30, and counts those three systems.
    ASSERT_NE(MakeScore(1, 4, 5, 30), nullptr);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Ranges(pages[1]), (RangeList{{21, 24}, {25, 28}, {29, 30}}));
    EXPECT_EQ(pages[1]->systemCount, 3);
    EXPECT_EQ(pages[1]->lastMeasure, 30);
}

TEST_F(SystemPlacementTest, RenumberingStopsWhereNumbersBreak)
{
    struct Case
    {
        const char* name;
        std::vector<int> before;
        int from;
        int number;
        std::vector<int> after;
    };
    // In the second case the step from 2 to 7 breaks the sequence, so 7 and 8 keep their numbers.
    // In the third the follower repeats the number 2 and still moves up to 3, and the page after
    // it to 4.
    const Case cases[] = {
        {"consecutive", {1, 2, 3, 4}, 1, 10, {1, 10, 11, 12}},
        {"user number", {1, 2, 7, 8}, 1, 5, {1, 5, 7, 8}},
        {"page made before its follower", {1, 2, 2, 3}, 1, 2, {1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(1, 4, 1, 16), nullptr);
        auto pages = Pages();
        ASSERT_EQ(pages.size(), c.before.size());
        for (std::size_t i = 0; i < pages.size(); ++i)
            pages[i]->pageNumber = static_cast<std::int16_t>(c.before[i]);
        RenumberPagesFrom(document, pages[c.from], c.number, 0);
        EXPECT_EQ(PageNumbers(), c.after);
        // Page indices give the position in the list, so they stay 0 to 3 whatever numbers the
        // pages show.
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_EQ(pages[i]->pageIndex, static_cast<int>(i));
        Reset();
    }
}

TEST_F(SystemPlacementTest, RenumberingRestartsMeasureRanges)
{
    ASSERT_NE(MakeScore(1, 4, 2, 24), nullptr);
    auto pages = Pages();
    ASSERT_EQ(pages.size(), 3u);
    // Pages 2 and 3 held 9-16 and 17-24. Restarting at 5 moves both down by four while each system
    // keeps its four measures.
    RenumberPagesFrom(document, pages[1], 2, 5);
    EXPECT_EQ(Ranges(pages[1]), (RangeList{{5, 8}, {9, 12}}));
    EXPECT_EQ(Ranges(pages[2]), (RangeList{{13, 16}, {17, 20}}));
    EXPECT_EQ(pages[2]->firstMeasure, 13);
    EXPECT_EQ(pages[2]->lastMeasure, 20);
}

TEST_F(SystemPlacementTest, RefusedMeasureMovesBeepAndChangeNothing)
{
    struct Case
    {
        const char* name;
        std::pair<int, int> first;  // the system's range before
        std::pair<int, int> second; // the next system's range before
        bool take;
        int ctrl;
    };
    // A system holds 24 measures at most and must keep at least one. With ctrl the neighbour's far
    // end stays put, so a giving system fills its receiver, here already full with 5-28, and a
    // taking system drains its giver, here down to one measure.
    const Case cases[] = {
        {"give from a one-measure system", {1, 1}, {2, 5}, false, 0},
        {"take into a full system", {1, 24}, {25, 28}, true, 0},
        {"ctrl-give into a full receiver", {1, 4}, {5, 28}, false, 1},
        {"ctrl-take leaving the giver empty", {1, 4}, {5, 5}, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(1, 4, 2, 40), nullptr);
        ScorePage* page = &document->firstPage;
        ScoreSystem* s1 = page->firstSystem;
        auto* s2 = static_cast<ScoreSystem*>(s1->next);
        s1->firstMeasure = static_cast<std::int16_t>(c.first.first);
        s1->lastMeasure = static_cast<std::int16_t>(c.first.second);
        s2->firstMeasure = static_cast<std::int16_t>(c.second.first);
        s2->lastMeasure = static_cast<std::int16_t>(c.second.second);
        // Empties the beeps recorded so far, so that the single beep counted below comes from the
        // refused move.
        win::test::TakeBeeps();
        const int done = c.take ? TakeMeasuresFromNextSystem(view, page, s1, 1, c.ctrl)
                                : GiveMeasuresToNextSystem(view, page, s1, 1, c.ctrl);
        EXPECT_EQ(done, 0);
        EXPECT_EQ(win::test::TakeBeeps().size(), 1u);
        EXPECT_EQ(RangeOf(s1), c.first);
        EXPECT_EQ(RangeOf(s2), c.second);
        Reset();
    }
}

TEST_F(SystemPlacementTest, GivingMeasuresShiftsTheRestOfTheScore)
{
    ASSERT_NE(MakeScore(1, 4, 2, 16), nullptr);
    auto pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    // Without ctrl the next system keeps its four measures and starts one earlier, 4-7 instead of
    // 5-8, and the shift carries over to the next page, where 9-12 becomes 8-11.
    ASSERT_EQ(GiveMeasuresToNextSystem(view, pages[0], pages[0]->firstSystem, 1, 0), 1);
    EXPECT_EQ(Ranges(pages[0]), (RangeList{{1, 3}, {4, 7}}));
    EXPECT_EQ(pages[0]->lastMeasure, 7);
    EXPECT_EQ(Ranges(pages[1]).front(), std::make_pair(8, 11));
    EXPECT_EQ(pages[1]->firstMeasure, 8);
}

TEST_F(SystemPlacementTest, CtrlGivingMovesMeasuresIntoTheNextSystemOnly)
{
    ASSERT_NE(MakeScore(1, 4, 2, 16), nullptr);
    auto pages = Pages();
    ScoreSystem* last = LastSystemOf(pages[0]);
    // The last system of page 1 gives 7 and 8 across the page break. The receiver grows from 9-12
    // to 7-12 and 13-16 does not move, but the measure limits of both pages have to follow.
    ASSERT_EQ(GiveMeasuresToNextSystem(view, pages[0], last, 2, 1), 1);
    EXPECT_EQ(Ranges(pages[0]), (RangeList{{1, 4}, {5, 6}}));
    EXPECT_EQ(pages[0]->lastMeasure, 6);
    EXPECT_EQ(Ranges(pages[1]), (RangeList{{7, 12}, {13, 16}}));
    EXPECT_EQ(pages[1]->firstMeasure, 7);
}

TEST_F(SystemPlacementTest, PushingFromTheLastPageAppendsAPage)
{
    ASSERT_NE(MakeScore(1, 4, 5, 20), nullptr);
    ScorePage* page = &document->firstPage;
    // The fifth system, 17-20, leaves the page, and with no next page one is appended to take it.
    // Its page pointer and row must be rewritten, or it would still refer to its old place.
    ASSERT_EQ(PushSystemsToNextPage(document, view, page, 0), 1);
    const auto pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(document->settings.pageCount, 2);
    EXPECT_EQ(page->systemCount, 4);
    EXPECT_EQ(page->lastMeasure, 16);
    EXPECT_EQ(Ranges(page).back(), std::make_pair(17 - 4, 16));
    EXPECT_EQ(pages[1]->firstSystem->firstMeasure, 17);
    EXPECT_EQ(pages[1]->firstSystem->page, pages[1]);
    EXPECT_EQ(pages[1]->firstSystem->row, 0);
    EXPECT_EQ(pages[1]->firstMeasure, 17);
    EXPECT_EQ(pages[1]->pageNumber, 2);
}

TEST_F(SystemPlacementTest, PushingFromAOneSystemPageDoesNothing)
{
    ASSERT_NE(MakeScore(1, 4, 1, 8), nullptr);
    // The second page exists, so the push is refused because it would leave the first page without
    // a system, not for want of a receiver.
    ASSERT_EQ(Pages().size(), 2u);
    EXPECT_EQ(PushSystemsToNextPage(document, view, &document->firstPage, 0), 0);
    EXPECT_EQ(Ranges(&document->firstPage), (RangeList{{1, 4}}));
    EXPECT_EQ(Pages().size(), 2u);
}

TEST_F(SystemPlacementTest, PullingEmptiesAndDeletesTheLastGiver)
{
    ASSERT_NE(MakeScore(1, 4, 2, 12), nullptr);
    // The first page ends up with three systems although the setting is two a page, so a pull is
    // not held back by that setting. The emptied page is deleted.
    ASSERT_EQ(Pages().size(), 2u);
    // Page 2 holds 9-12 alone after the clip; pulling takes it up.
    ASSERT_EQ(PullSystemsFromNextPage(document, view, &document->firstPage, 0), 1);
    EXPECT_EQ(Pages().size(), 1u);
    EXPECT_EQ(Ranges(&document->firstPage), (RangeList{{1, 4}, {5, 8}, {9, 12}}));
    EXPECT_EQ(document->firstPage.systemCount, 3);
    EXPECT_EQ(document->firstPage.lastMeasure, 12);
}

TEST_F(SystemPlacementTest, StaffGapsRoundTripSkippingHiddenStaves)
{
    ASSERT_NE(MakeScore(4, 4, 1, 4), nullptr);
    ScoreSystem* s = document->firstPage.firstSystem;
    const int offsets[] = {0, 0, 1000, 1000, 2500};
    for (int i = 1; i <= 4; ++i)
        s->staffOffsets[i] = offsets[i];
    s->staffFlags[3] = ScoreSystem::kHiddenStaff;
    // The same array holds offsets before this call and gaps after it. Staff 4 becomes 2500 - 1000
    // = 1500, while hidden staff 3 keeps its 1000 unconverted.
    StaffOffsetsToGaps(s, document);
    EXPECT_EQ(s->staffOffsets[2], 1000);
    EXPECT_EQ(s->staffOffsets[3], 1000);
    EXPECT_EQ(s->staffOffsets[4], 1500);
    s->staffOffsets[2] = 0; // a gap below 1 takes the staff separation
    StaffGapsToOffsets(s, document);
    EXPECT_EQ(s->staffOffsets[1], 0);
    EXPECT_EQ(s->staffOffsets[2], document->settings.staffSpacing);
    // The 1000 left in hidden staff 3 must not be added on the way back, or staff 4 would land
    // 1000 too low.
    EXPECT_EQ(s->staffOffsets[4], document->settings.staffSpacing + 1500);
}
