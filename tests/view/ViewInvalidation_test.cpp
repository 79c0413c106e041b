// What a change makes the views of a document repaint: the pending
// rectangle of one view, and the other views only where their pages
// overlap the changed view's.
#include "PaintedScoreFixture.h"

#include "interchange/InterchangeState.h"
#include "model/Bounds.h"
#include "render/HorizontalLayout.h"
#include "render/Primitives.h"
#include "view/ScoreView.h"
#include "view/ViewInvalidation.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "view/Zoom.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{

// Stands several views on chosen pages of one score, reports a change through one view or the
// document, then reads the pending rectangles and stale marks of them all. OtherView copies the
// fixture's view and links the copy into gViewList, which is how a call given one view can reach
// the rest. Stand and Clear give a view its page and an unmarked state, so whatever a test finds
// afterwards comes from the call it made. The last test builds position tables first and expects
// areas taken from their entries.
class ViewInvalidationTest : public PaintedScoreFixture
{
  protected:
    void TearDown() override
    {
        // The copies go before the base TearDown, while the fixture's own view and document still
        // stand. gViewList is emptied by hand because it would otherwise point at freed views, and
        // gBatchMode because some tests end with it set.
        for (ScoreView* v : others_)
        {
            DestroyView(v);
            FreeScoreView(v);
        }
        others_.clear();
        gViewList = nullptr;
        gBatchMode = 0;
        PaintedScoreFixture::TearDown();
    }

    // Another open view of the document standing on the page.
    ScoreView* OtherView(ScorePage* page)
    {
        ScoreView* v = ConstructViewCopy(AllocScoreView(), view);
        EXPECT_NE(v, nullptr);
        Stand(v, page);
        // Links the copy at the head of the list, so views are listed in reverse order of
        // creation. The fixture's own view is not added here.
        v->nextView = gViewList;
        gViewList = v;
        others_.push_back(v);
        return v;
    }

    // Puts the view on the page and lays out its systems for that view. Clear has to come last, so
    // that marks left by the earlier steps are not taken for the effect of the call under test.
    static void Stand(ScoreView* v, ScorePage* page)
    {
        v->layoutPage = page;
        SetViewLocationToPage(v, page);
        LayoutPageSystems(page, v);
        Clear(v);
    }

    // An all-zero rectangle is the state IsEmptyBounds reports as nothing pending. Both stale
    // marks are dropped with it, since the tests check them separately.
    static void Clear(ScoreView* v)
    {
        v->pendingInvalid = {};
        v->gripsStale = v->systemsStale = 0;
    }

    // Views made by OtherView, owned here until TearDown destroys and frees them.
    std::vector<ScoreView*> others_;
};

TEST(PageRanges, OverlapWhenTheirMeasuresMeet)
{
    ScorePage a(nullptr, 0);
    ScorePage b(nullptr, 0);
    const struct
    {
        // Ranges include both ends: 1..12 and 12..24 share measure 12 and overlap, while 1..12 and
        // 13..24 only touch and do not. 5..6 inside 1..40 covers a range wholly within the other.
        int aFirst, aLast, bFirst, bLast, overlap;
    } cases[] = {
        {1, 12, 13, 24, 0}, {1, 12, 12, 24, 1}, {13, 24, 1, 13, 1},
        {9, 32, 1, 12, 1},  {25, 36, 1, 24, 0}, {5, 6, 1, 40, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.aFirst) + ".." + std::to_string(c.aLast) + " and " +
                     std::to_string(c.bFirst) + ".." + std::to_string(c.bLast));
        a.firstMeasure = static_cast<std::int16_t>(c.aFirst);
        a.lastMeasure = static_cast<std::int16_t>(c.aLast);
        b.firstMeasure = static_cast<std::int16_t>(c.bFirst);
        b.lastMeasure = static_cast<std::int16_t>(c.bLast);
        // Each pair is asked both ways round, because the answer must not depend on which page
        // comes first.
        EXPECT_EQ(PageRangesOverlap(&a, &b), c.overlap);
        EXPECT_EQ(PageRangesOverlap(&b, &a), c.overlap);
    }
    EXPECT_EQ(PageRangesOverlap(&a, &a), 1);
    EXPECT_EQ(PageRangesOverlap(&a, nullptr), 0);
    EXPECT_EQ(PageRangesOverlap(nullptr, &a), 0);
}

TEST_F(ViewInvalidationTest, AnEmptyRectangleInvalidatesTheWholeViewAndStaysSo)
{
    MakePaintedScore(2, 12);
    const win::RECT small{10, 20, 30, 40};
    AddInvalidRect(view, &small);
    const win::RECT other{50, 0, 60, 10};
    AddInvalidRect(view, &other);
    // Pending areas grow to the union of what was added: 10,20,30,40 with 50,0,60,10 gives
    // 10,0,60,40, each side coming from whichever rectangle reaches further.
    EXPECT_EQ(view->pendingInvalid.left, 10);
    EXPECT_EQ(view->pendingInvalid.top, 0);
    EXPECT_EQ(view->pendingInvalid.right, 60);
    EXPECT_EQ(view->pendingInvalid.bottom, 40);
    // Four zero coordinates ask for the whole window instead of adding nothing.
    ScoreView::AddInvalidCoords(view, 0, 0, 0, 0, 0);
    EXPECT_TRUE(ScoreView::WholeWindowInvalid(view));
    AddInvalidRect(view, &small);
    EXPECT_TRUE(ScoreView::WholeWindowInvalid(view)) << "a small rectangle does not replace it";

    view->pendingInvalid = {};
    gBatchMode = 1;
    ScoreView::AddInvalidCoords(view, 10, 20, 30, 40, 0);
    EXPECT_TRUE(IsEmptyBounds(view->pendingInvalid)) << "nothing in batch processing";
}

TEST_F(ViewInvalidationTest, ARepaintReachesOnlyViewsWhosePagesOverlap)
{
    MakePaintedScore(2, 40);
    const std::vector<ScorePage*> pages = Pages();
    ASSERT_GE(pages.size(), 3u);
    Stand(view, pages[1]);
    ScoreView* same = OtherView(pages[1]);
    ScoreView* elsewhere = OtherView(pages[2]);
    ScoreView* scrolling = OtherView(pages[0]);
    ScoreView::SetScrollWindow(scrolling, 9, 0); // measures 9..32 meet page 2
    scrolling->scrollView = 1;
    for (ScoreView* v : {view, same, elsewhere, scrolling})
        Clear(v);
    // The view now lays out its own scrollPage, so its overlap with 13..24 comes from the scroll
    // window and not from pages[0], where it was stood.
    ASSERT_EQ(scrolling->layoutPage, &scrolling->scrollPage);

    RepaintViewsSharingPages(view);
    for (ScoreView* v : {view, same, scrolling})
    {
        EXPECT_TRUE(ScoreView::WholeWindowInvalid(v));
        EXPECT_TRUE(v->systemsStale);
        EXPECT_TRUE(v->gripsStale);
    }
    // This view shares measures from 25 on with the scrolling one, yet stays unmarked: overlap is
    // measured against the view passed in and does not spread from one reached view to the next.
    EXPECT_TRUE(IsEmptyBounds(elsewhere->pendingInvalid));
    EXPECT_FALSE(elsewhere->systemsStale);
    EXPECT_FALSE(elsewhere->gripsStale);

    Clear(view);
    Clear(same);
    // The first repaint marked both views, so they are cleared before the guarded call. The guard
    // is set back straight after it, as this class's TearDown does not reset it.
    gRepaintGuard = 1;
    RepaintViewsSharingPages(view);
    gRepaintGuard = 0;
    EXPECT_TRUE(IsEmptyBounds(same->pendingInvalid)) << "the guard stops a nested repaint";
}

TEST_F(ViewInvalidationTest, StaleMarksFollowTheMainView)
{
    MakePaintedScore(2, 40);
    const std::vector<ScorePage*> pages = Pages();
    Stand(view, pages[0]);
    ScoreView* same = OtherView(pages[0]);
    ScoreView* elsewhere = OtherView(pages[1]);
    // The call takes a document, not a view, so the main view's page decides who is marked. The
    // main view is marked along with those that overlap it.
    MarkViewsGripsStale(document);
    EXPECT_TRUE(view->gripsStale);
    EXPECT_TRUE(same->gripsStale);
    EXPECT_FALSE(elsewhere->gripsStale);
    MarkViewsLayoutStale(document);
    EXPECT_TRUE(same->systemsStale);
    EXPECT_FALSE(elsewhere->systemsStale);

    Clear(same);
    view->layoutPage = nullptr;
    MarkViewsLayoutStale(document);
    EXPECT_FALSE(same->systemsStale) << "a main view without a page marks nothing";
}

TEST_F(ViewInvalidationTest, AChangedMeasureIsInvalidatedInTheOtherViewsThatShowIt)
{
    MakePaintedScore(2, 40);
    const std::vector<ScorePage*> pages = Pages();
    Stand(view, pages[1]); // measures 13..24
    ScoreView* same = OtherView(pages[1]);
    ScoreView* elsewhere = OtherView(pages[2]);
    // Measure 20 lies away from the changed measure 14, so a location moved for the calculation
    // and not put back would show.
    SetViewLocation(same, 2, 20);
    const int staffBefore = same->location.staffIndex;
    const int measureBefore = same->location.measureIndex;

    // The arguments run first staff, first measure, last staff, last measure: here staves 1 to 2
    // of measure 14 alone.
    ScoreView::InvalidateMeasuresInOtherViews(view, 1, 14, 2, 14);
    EXPECT_TRUE(IsEmptyBounds(view->pendingInvalid)) << "the view itself is not among the others";
    EXPECT_TRUE(IsEmptyBounds(elsewhere->pendingInvalid));
    ASSERT_FALSE(IsEmptyBounds(same->pendingInvalid));
    EXPECT_FALSE(ScoreView::WholeWindowInvalid(same));
    EXPECT_EQ(same->location.staffIndex, staffBefore) << "the other view's place is kept";
    EXPECT_EQ(same->location.measureIndex, measureBefore);

    // The rectangle is measure 14's column across both staves.
    ScoreSystem* system = SystemOfMeasureOnPage(document, pages[1], 14);
    ASSERT_NE(system, nullptr);
    // Slots count from 1 within the system: if it starts at measure 13, measure 14 is slot 2, and
    // the start of slot 3 is its right edge.
    const int slot = 14 - system->firstMeasure + 1;
    EXPECT_EQ(same->pendingInvalid.left, ScoreView::MeasureStartX(same, system, slot));
    EXPECT_EQ(same->pendingInvalid.right, ScoreView::MeasureStartX(same, system, slot + 1));
    // Vertically only a minimum is fixed: the area must reach above the system's y and below the
    // offset of staff 2.
    EXPECT_LT(same->pendingInvalid.top, system->y);
    EXPECT_GT(same->pendingInvalid.bottom, system->y + system->staffOffsets[2]);

    Clear(same);
    gBatchMode = 1;
    ScoreView::InvalidateMeasuresInOtherViews(view, 1, 14, 2, 14);
    EXPECT_TRUE(IsEmptyBounds(same->pendingInvalid));
}

TEST_F(ViewInvalidationTest, SharingViewsAreInvalidatedWhole)
{
    MakePaintedScore(2, 40);
    const std::vector<ScorePage*> pages = Pages();
    Stand(view, pages[1]);
    ScoreView* same = OtherView(pages[1]);
    ScoreView* elsewhere = OtherView(pages[0]);
    // Unlike RepaintViewsSharingPages, this leaves the view passed in untouched and reaches only
    // the others.
    ScoreView::InvalidateSharingViews(view);
    EXPECT_TRUE(ScoreView::WholeWindowInvalid(same));
    EXPECT_TRUE(IsEmptyBounds(elsewhere->pendingInvalid));
    EXPECT_TRUE(IsEmptyBounds(view->pendingInvalid));
}

TEST_F(ViewInvalidationTest, TheCurrentMeasureAndSystemReachTheViewsThatShowThem)
{
    MakePaintedScore(2, 40);
    const std::vector<ScorePage*> pages = Pages();
    Stand(view, pages[1]);
    ScoreView* same = OtherView(pages[1]);
    ScoreView* elsewhere = OtherView(pages[2]);
    SetViewLocation(view, 1, 14);
    ScoreSystem* system = view->location.system;
    ASSERT_NE(system, nullptr);
    const int slot = 14 - system->firstMeasure + 1;

    ScoreView::InvalidateCurrentMeasure(view);
    // Without a position table the current measure's column is widened by 128 on each side.
    EXPECT_EQ(view->pendingInvalid.left, ScoreView::MeasureStartX(view, system, slot) - 128);
    EXPECT_EQ(view->pendingInvalid.right, ScoreView::MeasureStartX(view, system, slot + 1) + 128);
    EXPECT_FALSE(IsEmptyBounds(same->pendingInvalid));
    EXPECT_TRUE(IsEmptyBounds(elsewhere->pendingInvalid));

    for (ScoreView* v : {view, same, elsewhere})
        Clear(v);
    ScoreView::InvalidateSystemViews(view);
    // Both ends are shifted by the same limit, so the strip is exactly one page width wide,
    // whichever measures the system holds.
    EXPECT_EQ(view->pendingInvalid.left, ScoreView::kScrollOriginLimit);
    EXPECT_EQ(view->pendingInvalid.right, document->pageWidth + ScoreView::kScrollOriginLimit);
    EXPECT_LT(view->pendingInvalid.top, system->y);
    EXPECT_GT(view->pendingInvalid.bottom, system->y + system->staffOffsets[2]);
    // The sharing view gets stale marks as well as a pending area.
    EXPECT_TRUE(same->gripsStale);
    EXPECT_TRUE(same->systemsStale);
    EXPECT_FALSE(IsEmptyBounds(same->pendingInvalid));
    EXPECT_FALSE(elsewhere->gripsStale);
    EXPECT_TRUE(IsEmptyBounds(elsewhere->pendingInvalid));

    // An object without a grip here repaints its cell, and the cell elsewhere.
    for (ScoreView* v : {view, same, elsewhere})
        Clear(v);
    ScoreObject* line = document->CreateObject(ObjectType::Line);
    ASSERT_NE(line, nullptr);
    ScoreView::RepaintObject(view, line);
    win::RECT cell{};
    ScoreView::CurrentCellRect(view, &cell);
    EXPECT_EQ(view->pendingInvalid.left, cell.left);
    EXPECT_EQ(view->pendingInvalid.right, cell.right);
    EXPECT_FALSE(IsEmptyBounds(same->pendingInvalid));
    EXPECT_TRUE(IsEmptyBounds(elsewhere->pendingInvalid));
}

// Packs the four sides into one value, so a single EXPECT_EQ compares them all and prints them on
// failure.
std::tuple<int, int, int, int> Sides(const win::RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

TEST_F(ViewInvalidationTest, ViewsWithBuiltGripsRepaintTheirPositionTableAreas)
{
    MakePaintedScore(2, 40);
    const std::vector<ScorePage*> pages = Pages();
    Stand(view, pages[1]);
    ScoreView* same = OtherView(pages[1]);
    for (ScoreView* v : {view, same})
    {
        // Building the grips fills the position table, so the areas expected below are its entries
        // and not the computed columns of the tests above. Clear follows, so nothing the build
        // leaves pending is counted.
        ScoreView::BuildPageGrips(v, 0);
        Clear(v);
    }
    ASSERT_NE(same->positionTable, nullptr);
    // Returns a copy, so s2 keeps its value when the table entry is emptied later. A missing entry
    // becomes an empty rectangle, which the assertions on s1 and s2 would catch.
    const auto entry = [](ScoreView* v, int staff, int measure)
    {
        const win::RECT* r = ScoreView::PositionTableEntry(v, staff, measure);
        return r ? *r : win::RECT{};
    };
    const win::RECT s1 = entry(same, 1, 14);
    const win::RECT s2 = entry(same, 2, 14);
    ASSERT_FALSE(IsEmptyBounds(s1));
    ASSERT_FALSE(IsEmptyBounds(s2));

    // One staff of another view: exactly its entry, not the cell.
    ScoreView::InvalidateMeasuresInOtherViews(view, 2, 14, 2, 14);
    EXPECT_EQ(Sides(same->pendingInvalid), Sides(s2));

    // An empty entry there means nothing of that staff shows: no repaint.
    Clear(same);
    *ScoreView::PositionTableEntry(same, 2, 14) = {};
    ScoreView::InvalidateMeasuresInOtherViews(view, 2, 14, 2, 14);
    EXPECT_TRUE(IsEmptyBounds(same->pendingInvalid));

    // The current measure: the union of its staves' entries.
    Clear(view);
    SetViewLocation(view, 1, 14);
    win::RECT both = entry(view, 1, 14);
    const win::RECT second = entry(view, 2, 14);
    UnionRectInto(&both, &second);
    ScoreView::InvalidateCurrentMeasure(view);
    // The match is exact: the margin of 128 used without a table is not added here.
    EXPECT_EQ(Sides(view->pendingInvalid), Sides(both));

    // The current system: the union over its staves and measures.
    Clear(view);
    ScoreSystem* system = view->location.system;
    ASSERT_NE(system, nullptr);
    // Starting from the first entry means the loop's first union repeats it and changes nothing.
    win::RECT all = entry(view, 1, system->firstMeasure);
    for (int staff = 1; staff <= 2; ++staff)
        for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
        {
            const win::RECT r = entry(view, staff, m);
            UnionRectInto(&all, &r);
        }
    ScoreView::InvalidateSystemViews(view);
    EXPECT_EQ(Sides(view->pendingInvalid), Sides(all));
    EXPECT_LT(all.right, document->pageWidth + ScoreView::kScrollOriginLimit)
        << "narrower than the strip across the page";
}

} // namespace
