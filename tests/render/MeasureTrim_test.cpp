// Deleting ranges of measures and ending the score at a measure.
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureTrim.h"
#include "render/SystemPlacement.h"
#include "tests/render/SystemPlacementFixture.h"
#include "view/ViewServices.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using RangeList = std::vector<std::pair<int, int>>;

constexpr std::uint8_t kEndSection = 0x03;
constexpr std::uint8_t kEndRepeat = 0x06;
} // namespace

// MakeThreePages gives the final column three distinct values and ExpectEndAt looks for the same
// three elsewhere, so a match shows that the whole end barline moved, not just that a barline is
// there.
class MeasureTrimTest : public SystemPlacementFixture
{
  protected:
    // Three pages of two systems of four measures, every measure used, the
    // final barline an end section with flags and a repeat count.
    void MakeThreePages()
    {
        ASSERT_NE(MakeScore(2, 4, 2, 24), nullptr);
        for (int m = 1; m <= 24; ++m)
            MarkUsed(m);
        // The end barline sits on the column after the last measure, so 24 measures need column
        // 25.
        MeasureColumn* end = ColumnAt(document, 25);
        ASSERT_NE(end, nullptr);
        end->barlineByte = kEndSection;
        end->flagByte = 0x40;
        end->repeatCount = 2;
        ASSERT_EQ(Pages().size(), 3u);
    }

    // One inner list per page and one first-last pair per system, so a single comparison covers
    // page count, system count and ranges.
    std::vector<RangeList> Layout() const
    {
        std::vector<RangeList> pages;
        for (const ScorePage* p : Pages())
            pages.push_back(Ranges(p));
        return pages;
    }

    void ExpectEndAt(int column)
    {
        const MeasureColumn* end = ColumnAt(document, column);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end->barlineByte, kEndSection);
        EXPECT_EQ(end->flagByte, 0x40);
        EXPECT_EQ(end->repeatCount, 2);
    }
};

TEST_F(MeasureTrimTest, TrimmingAfterASystemEndsThePageThere)
{
    struct Case
    {
        const char* name;
        int system; // row on page 1
        int m;
        // Measures left afterwards: m is the first one to go, so trimming at 9 leaves 8.
        int measures;
        std::vector<RangeList> layout;
    };
    const Case cases[] = {
        // Measure 9 opens page 2: pages 2 and 3 go.
        {"at a page's end", 1, 9, 8, {{{1, 4}, {5, 8}}}},
        // The first system keeps measures 1-4; its page loses the second
        // system to the pages that then go.
        {"after the first system", 0, 5, 4, {{{1, 4}}}},
        // Inside a system: measures 7 on leave it.
        {"inside a system", 1, 7, 6, {{{1, 4}, {5, 6}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeThreePages();
        ScoreSystem* system = Systems(&document->firstPage)[c.system];
        ScoreView::SetCurrentPage(view, &document->firstPage);
        SetViewLocation(view, 1, system->firstMeasure);
        // In the first row m is 9, one past the end of the system passed in, which holds measures
        // 5-8.
        TrimScoreFromMeasure(view, system, c.m);
        EXPECT_EQ(document->measureCount, c.measures);
        EXPECT_EQ(document->settings.pageCount, 1);
        EXPECT_EQ(Layout(), c.layout);
        ExpectEndAt(c.measures + 1);
        // The new end barline is on column m, so the check starts just after it; the old end
        // column 25 must have lost its barline too.
        for (int i = c.m + 1; i < document->measureCapacity; ++i)
            if (i != c.measures + 1)
            {
                EXPECT_EQ(ColumnAt(document, i)->barlineByte, 0) << "column " << i;
            }
        Reset();
    }
}

TEST_F(MeasureTrimTest, AnEndBarlineAtTheTrimPointStays)
{
    MakeThreePages();
    // Column 9 already has an end barline with its own count; the trim must keep these values and
    // not bring over those of column 25.
    ColumnAt(document, 9)->barlineByte = kEndRepeat;
    ColumnAt(document, 9)->repeatCount = 3;
    ScoreSystem* system = Systems(&document->firstPage)[1];
    ScoreView::SetCurrentPage(view, &document->firstPage);
    TrimScoreFromMeasure(view, system, 9);
    EXPECT_EQ(document->measureCount, 8);
    EXPECT_EQ(ColumnAt(document, 9)->barlineByte, kEndRepeat);
    EXPECT_EQ(ColumnAt(document, 9)->repeatCount, 3);
}

TEST_F(MeasureTrimTest, DeletingARangeRelaysTheScore)
{
    MakeThreePages();
    ScoreView::SetCurrentPage(view, &document->firstPage);
    SetViewLocation(view, 2, 6);
    // Two measures go, 24 - 2 = 22; the first five systems fill up to four measures again and the
    // last is left with 21-22.
    DeleteMeasureRange(view, 3, 4);
    EXPECT_EQ(document->measureCount, 22);
    EXPECT_EQ(Layout(), (std::vector<RangeList>{{{1, 4}, {5, 8}}, {{9, 12}, {13, 16}},
                                                 {{17, 20}, {21, 22}}}));
    ExpectEndAt(23);
    EXPECT_EQ(view->location.page, &document->firstPage);
    EXPECT_EQ(view->location.staffIndex, 2);
    // The location keeps its number and is not moved back by the two deleted measures.
    EXPECT_EQ(view->location.measureIndex, 6);
}

TEST_F(MeasureTrimTest, DeletingTheLastMeasuresIsATrim)
{
    MakeThreePages();
    ScorePage* last = Pages().back();
    ScoreView::SetCurrentPage(view, last);
    SetViewLocation(view, 1, 22);
    // The range reaches the last measure, so nothing moves up: page 3 stays with 17-20 and a
    // shortened system holding just 21.
    DeleteMeasureRange(view, 22, 24);
    EXPECT_EQ(document->measureCount, 21);
    ExpectEndAt(22);
    EXPECT_EQ(Pages().size(), 3u);
    EXPECT_EQ(Pages().back()->lastMeasure, 21);
}

TEST_F(MeasureTrimTest, NothingWithoutAPageOrSystem)
{
    MakeThreePages();
    view->location.page = nullptr;
    DeleteMeasureRange(view, 3, 4);
    EXPECT_EQ(document->measureCount, 24);
    TrimScoreFromMeasure(nullptr, nullptr, 3);
    // A valid view is not enough; without a system the trim leaves all 24 measures.
    TrimScoreFromMeasure(view, nullptr, 3);
    EXPECT_EQ(document->measureCount, 24);
}
