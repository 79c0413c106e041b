/*
 * Tests the records a view uses in scroll mode in place of the document's pages: one page and
 * system for the window of measures shown, and a second pair for the measures just before it. Each
 * test builds a score through the fixture, changes the view's records or the document's systems,
 * makes the call under test and reads back ranges, staff offsets, flags and links. The records
 * live inside the view itself, so the pointers among them must lead back into the same view, also
 * in a copy.
 */
#include "ViewFixture.h"

#include "view/ScrollView.h"

#include <gtest/gtest.h>

namespace
{

class ScrollViewTest : public ViewFixture
{
};

TEST_F(ScrollViewTest, ScrollSystemsAreBuiltForTheDocument)
{
    ASSERT_NE(MakeScore(4, 4, 2, 12), nullptr);
    // Set before the systems are built because their offsets come from it: staff 1 lies at 0,
    // staff 2 at 1000, staff 4 at 3000.
    document->settings.staffSpacing = 1000;
    ScoreView::InitScrollSystems(view, nullptr);
    for (ScoreSystem* s : {&view->ownSystem, &view->previousScrollSystem})
    {
        SCOPED_TRACE(s == &view->ownSystem ? "scroll system" : "previous system");
        ASSERT_NE(s->staffOffsets, nullptr);
        ASSERT_NE(s->staffFlags, nullptr);
        // Entry 0 belongs to the master staff, so staves count from 1 and four staves need five
        // entries.
        EXPECT_EQ(s->staffOffsets[0], ScoreSystem::kMasterStaffOffset);
        for (int i = 1; i <= 4; ++i)
        {
            EXPECT_EQ(s->staffOffsets[i], (i - 1) * 1000);
            EXPECT_EQ(s->staffFlags[i], 0);
        }
    }
    EXPECT_EQ(view->ownSystem.x, kScrollSystemInitialX);
    EXPECT_EQ(view->ownSystem.y, kScrollSystemInitialY);
    EXPECT_EQ(view->ownSystem.page, &view->scrollPage);
    EXPECT_EQ(view->scrollPage.firstSystem, &view->ownSystem);
    EXPECT_EQ(view->previousScrollPage.firstSystem, &view->previousScrollSystem);
    EXPECT_EQ(view->ownSystem.firstMeasure, 1);
    EXPECT_EQ(view->ownSystem.lastMeasure, 1);
    EXPECT_EQ(view->scrollPage.lastMeasure, 0);
}

TEST_F(ScrollViewTest, CopyInScrollViewUsesItsOwnRecords)
{
    ASSERT_NE(MakeScore(3, 4, 2, 40), nullptr);
    view->scrollView = 1;
    view->ownSystem.firstMeasure = 9;
    view->ownSystem.lastMeasure = 32;
    view->ownSystem.staffOffsets[2] = 777;
    view->previousScrollSystem.staffFlags[3] = 0x80;
    view->location.page = &view->scrollPage;
    view->location.system = &view->ownSystem;
    view->layoutPage = &view->scrollPage;
    SetViewLocationInSystem(view, &view->ownSystem, 2, 12);
    ASSERT_EQ(view->location.measureIndex, 12);

    ScoreView* copy = ConstructViewCopy(AllocScoreView(), view);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->scrollView, 1);
    // The copy's pointers must name its own records; copied unchanged, they would still lead into
    // the source view.
    EXPECT_EQ(copy->location.page, &copy->scrollPage);
    EXPECT_EQ(copy->location.system, &copy->ownSystem);
    EXPECT_EQ(copy->layoutPage, &copy->scrollPage);
    EXPECT_EQ(copy->ownSystem.firstMeasure, 9);
    EXPECT_EQ(copy->ownSystem.lastMeasure, 32);
    // Only the system was given 9 to 32 above, so the copy's page gets its range from the system.
    EXPECT_EQ(copy->scrollPage.firstMeasure, 9);
    EXPECT_EQ(copy->scrollPage.lastMeasure, 32);
    EXPECT_EQ(copy->ownSystem.staffOffsets[2], 777);
    // Equal values in separate arrays: with a shared one, moving a staff in one view would move it
    // in the other.
    EXPECT_NE(copy->ownSystem.staffOffsets, view->ownSystem.staffOffsets);
    EXPECT_EQ(copy->previousScrollSystem.staffFlags[3], 0x80);
    EXPECT_EQ(copy->location.measureIndex, 12);
    EXPECT_EQ(copy->location.staffIndex, 2);
    DestroyView(copy);
    FreeScoreView(copy);
}

TEST_F(ScrollViewTest, WindowOfMeasuresAndThePreviousRecords)
{
    ASSERT_NE(MakeScore(2, 4, 2, 10), nullptr);
    view->scrollView = 1;
    const struct
    {
        // With ten measures, asking for 40 is cut to 10 and asking for -3 raised to 1. The
        // previous system holds at most the eight measures before the window, so 2 to 9 for 10 but
        // only 1 to 4 for 5.
        int asked, first, last, previousFirst, previousLast;
    } cases[] = {{40, 10, 10, 2, 9}, {9, 9, 10, 1, 8}, {5, 5, 10, 1, 4}, {-3, 1, 10, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        ScoreView::SetScrollWindow(view, c.asked, 0);
        EXPECT_EQ(view->ownSystem.firstMeasure, c.first);
        EXPECT_EQ(view->ownSystem.lastMeasure, c.last);
        EXPECT_EQ(view->scrollPage.firstMeasure, c.first);
        EXPECT_EQ(view->scrollPage.lastMeasure, c.last);
        EXPECT_EQ(view->location.page, &view->scrollPage);
        EXPECT_EQ(view->location.system, &view->ownSystem);
        EXPECT_EQ(view->location.measureIndex, c.first);
        const bool linked = view->scrollPage.previous == &view->previousScrollPage;
        EXPECT_EQ(linked, c.first > 1);
        if (linked)
        {
            EXPECT_EQ(view->previousScrollSystem.firstMeasure, c.previousFirst);
            EXPECT_EQ(view->previousScrollSystem.lastMeasure, c.previousLast);
        }
    }
    EXPECT_EQ(view->ownSystem.x, document->firstPage.firstSystem->x)
        << "the window at measure 1 starts where the score does";
}

TEST_F(ScrollViewTest, WindowTakesOffsetsFromTheSystemsItSpans)
{
    ASSERT_NE(MakeScore(3, 4, 2, 16), nullptr);
    ScoreSystem* opening = SystemHolding(5);
    ScoreSystem* closing = SystemHolding(13);
    ASSERT_NE(opening, nullptr);
    ASSERT_NE(closing, nullptr);
    opening->staffOffsets[2] = 1000;
    closing->staffOffsets[2] = 1400;
    opening->staffOffsets[3] = 3000;
    closing->staffOffsets[3] = 2500;
    // Staff 3 is hidden where the window opens, so its larger offset of 3000 must not count.
    opening->staffFlags[3] = ScoreSystem::kHiddenStaff | 0x1C;
    closing->staffFlags[3] = 0;
    view->scrollView = 1;
    ScoreView::SetScrollWindow(view, 5, 0);
    ASSERT_EQ(view->ownSystem.lastMeasure, 16);
    EXPECT_EQ(view->ownSystem.staffOffsets[2], 1400) << "the larger of the two";
    EXPECT_EQ(view->ownSystem.staffOffsets[3], 2500) << "hidden at the start, shown at the end";
    EXPECT_EQ(view->ownSystem.staffFlags[3], 0);
    EXPECT_EQ(view->previousScrollSystem.staffOffsets[3], 2500);
}

} // namespace
