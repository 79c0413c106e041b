/*
 * Checks how JustifySystem changes measure widths and the start of a system so that it fills the
 * space between the page's limits. The fixture builds a uniformly spaced system, tests then change
 * an input such as the page size, a lock or the system's x, and the pass runs on the result.
 * Outcomes are read back from the column widths and from a fresh slot computation, so they reflect
 * the model as the call left it.
 */
#include "render/Justify.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "render/SpacingSegments.h"
#include "tests/render/SystemPlacementFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

class JustifyTest : public SystemPlacementFixture
{
  protected:
    // One page with one system of `measures` uniformly spaced 4/4 measures.
    ScoreSystem* MakeSystem(int measures)
    {
        if (!MakeScore(1, measures, 1, measures))
            return nullptr;
        ResetMeasureSpacing(document, 1, measures);
        return document->firstPage.firstSystem;
    }

    std::vector<int> Widths(const ScoreSystem* s) const
    {
        std::vector<int> widths;
        for (int m = s->firstMeasure; m <= s->lastMeasure; ++m)
            widths.push_back(ColumnAt(document, m)->width);
        return widths;
    }

    // Where the system ends with the start signs of the measure after it.
    int SystemEnd(ScoreSystem* s)
    {
        MeasureXRecord slots[kMeasureXSlots];
        // Slots are recomputed on each call, so calls before and after a pass give separate
        // results. An index of 0 yields 0 instead of a position from the first slot.
        const int end = ComputeSlotPositions(s, view, slots, kMeasureXSlots);
        return end ? s->x + slots[end].signsEndX : 0;
    }

    // Asks for the limit each time, so it follows a SetPageSize made in the middle of a test.
    int Right() { return PageRightLimit(&document->firstPage, view); }
};

TEST_F(JustifyTest, StretchesTheSystemToTheMusicAreaEvenly)
{
    ScoreSystem* s = MakeSystem(4);
    ASSERT_NE(s, nullptr);
    // The system must end well short of the limit, or the end check below could pass without any
    // stretching.
    ASSERT_LT(SystemEnd(s), Right() - 1000);
    EXPECT_EQ(JustifySystem(s, view, &document->firstPage), 1);
    // Widths are whole units, so the extra 4 leaves one unit of rounding for each of the 4
    // measures.
    EXPECT_LE(std::abs(Right() - SystemEnd(s)), JustifyTolerance(view) + 4);
    const std::vector<int> widths = Widths(s);
    for (int w : widths)
        EXPECT_LE(std::abs(w - widths.front()), 1);
    // A second pass finds nothing left to do.
    EXPECT_EQ(JustifySystem(s, view, &document->firstPage), 0);
    EXPECT_EQ(Widths(s), widths);
}

TEST_F(JustifyTest, ShrinksASystemThatPassesTheRightMargin)
{
    ScoreSystem* s = MakeSystem(4);
    ASSERT_NE(s, nullptr);
    // Places the right limit 5000 units before the system's present end, which forces a shrink.
    SetPageSize(SystemEnd(s) - 5000 + 30720 + kRight, kPageHeight);
    EXPECT_EQ(JustifySystem(s, view, &document->firstPage), 1);
    EXPECT_LE(std::abs(Right() - SystemEnd(s)), JustifyTolerance(view) + 4);
}

TEST_F(JustifyTest, SystemsLeftAlone)
{
    struct Case
    {
        const char* name;
        bool allLocked;
        bool keepWidth;
        bool masterPage;
        bool scrollView;
    };
    const Case cases[] = {
        {"all measures locked", true, false, false, false},
        {"user kept its width", false, true, false, false},
        {"master page", false, false, true, false},
        {"scroll view", false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScoreSystem* s = MakeSystem(4);
        ASSERT_NE(s, nullptr);
        // The lock flag is part of the loop condition, so the other cases touch no column.
        for (int m = 1; m <= 4 && c.allLocked; ++m)
            ColumnAt(document, m)->lockByte |= MeasureColumn::kLocked;
        s->locked = c.keepWidth ? 1 : 0;
        view->scrollView = c.scrollView ? 1 : 0;
        if (c.masterPage)
            document->firstPage.pageIndex = -1;
        const std::vector<int> before = Widths(s);
        JustifySystem(s, view, &document->firstPage);
        EXPECT_EQ(Widths(s), before);
        // The master page case leaves -1 here, so the ordinary index goes back before Reset.
        document->firstPage.pageIndex = 0;
        Reset();
    }
}

TEST_F(JustifyTest, SharesOfTwoUnitsOrLessAreNotApplied)
{
    ScoreSystem* s = MakeSystem(24);
    ASSERT_NE(s, nullptr);
    const int tol = JustifyTolerance(view);
    // An excess a little above the tolerance gives each of 24 measures at
    // most 2 units.
    const int excess = std::max(tol + 1, 40);
    // With an excess of 40 the whole-number share is 1. The check holds up to 71 and stops the
    // test at 72, where the share would be 3.
    ASSERT_LE(excess / 24, 2);
    SetPageSize(SystemEnd(s) + excess + 30720 + kRight, kPageHeight);
    const std::vector<int> before = Widths(s);
    // The pass reports 1 although no width moves, unlike the 0 it gives for a system that is
    // already justified.
    EXPECT_EQ(JustifySystem(s, view, &document->firstPage), 1);
    EXPECT_EQ(Widths(s), before);
}

TEST_F(JustifyTest, SystemLeftOfTheMarginIsBroughtIn)
{
    ScoreSystem* s = MakeSystem(4);
    ASSERT_NE(s, nullptr);
    const int left = PageLeftLimit(&document->firstPage, view);
    s->x = left - 500;
    EXPECT_EQ(JustifySystem(s, view, &document->firstPage), 1);
    EXPECT_EQ(s->x, left);
    EXPECT_LE(std::abs(Right() - SystemEnd(s)), JustifyTolerance(view) + 4);
}

TEST_F(JustifyTest, NarrowMeasuresKeepAMinimumWidth)
{
    ScoreSystem* s = MakeSystem(4);
    ASSERT_NE(s, nullptr);
    // A page far too narrow for the system.
    SetPageSize(30720 + kLeft + kRight + 600, kPageHeight);
    // The system's end is not checked here, since the minimum width takes priority over fitting
    // the page.
    JustifySystem(s, view, &document->firstPage);
    for (int w : Widths(s))
        EXPECT_GE(w, 128);
}
