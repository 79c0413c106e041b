/*
 * Grows, inserts into and deletes from the measures of small documents and checks that staff
 * measures and columns stay matched. Build makes a document of one measure with a view and grows
 * it with SetMeasureCount; the tests then call InsertMeasures or DeleteMeasures and compare
 * display numbers, object addresses and copied settings. ExpectConsistent walks the staves over
 * the full capacity, spares included, and is the check for broken links. Index 0 holds the
 * template measure and real measures start at 1.
 */
#include "DocumentFixture.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/MeasureOps.h"
#include "view/ScoreView.h"

#include <vector>

namespace
{

class MeasureOpsTest : public DocumentFixture
{
  protected:
    // The document starts with a single measure whatever is asked for, so the remaining ones come
    // from SetMeasureCount and not from the document's construction.
    void Build(int staves, int measures)
    {
        DocumentSettings settings = SettingsWithStaves(staves);
        settings.measureCount = 1;
        document = Make(settings);
        ASSERT_NE(document, nullptr);
        view = ConstructView(AllocScoreView(), document);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(SetMeasureCount(document, measures), 1);
    }

    // Tests that build several documents free each view themselves and set it to null; only a view
    // still standing is destroyed here, while its document exists.
    void TearDown() override
    {
        if (view)
        {
            DestroyView(view);
            FreeScoreView(view);
        }
        DocumentFixture::TearDown();
    }

    // Both ends are included. A missing column gives -1, so it appears as a difference in the
    // compared list instead of a null access.
    std::vector<int> Numbers(int from, int to) const
    {
        std::vector<int> numbers;
        for (int i = from; i <= to; ++i)
        {
            MeasureColumn* column = ColumnAt(document, i);
            numbers.push_back(column ? column->displayedNumber : -1);
        }
        return numbers;
    }

    // Every staff has a chained staff measure at every index below the
    // capacity, on the master staff's column, and the columns are chained
    // in index order.
    void ExpectConsistent() const
    {
        // Goes by the capacity and not the count, because the spare measures past the last real
        // one must be just as well linked for later growth.
        const int capacity = document->measureCapacity;
        EXPECT_GE(capacity, document->measureCount + kSpareMeasures);
        for (int s = 0; s <= document->staffCount; ++s)
            for (int i = 0; i < capacity; ++i)
            {
                SCOPED_TRACE(testing::Message() << "staff " << s << " index " << i);
                StaffMeasure* measure = StaffMeasureAt(document, s, i);
                ASSERT_NE(measure, nullptr);
                // Staves share one column for each index, so this compares addresses: a staff left
                // on the column of another index fails here even if that column looks alike.
                EXPECT_EQ(measure->column, ColumnAt(document, i));
                EXPECT_EQ(measure->previous, i > 0 ? StaffMeasureAt(document, s, i - 1) : nullptr);
                ASSERT_NE(measure->column, nullptr);
                EXPECT_EQ(measure->column->index, i);
                EXPECT_EQ(measure->column->previous, i > 0 ? ColumnAt(document, i - 1) : nullptr);
                // The last column within the capacity must end the chain.
                EXPECT_EQ(measure->column->next,
                          i + 1 < capacity ? ColumnAt(document, i + 1) : nullptr);
            }
    }

    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
};

TEST_F(MeasureOpsTest, CountGrowsWithTwentyEightSparesAndNeverShrinks)
{
    Build(2, 1);
    // One template measure, 1 real measure and 28 spares make 30; with 10 measures it is 1 + 10 +
    // 28 = 39.
    EXPECT_EQ(document->measureCapacity, 30);
    ASSERT_EQ(SetMeasureCount(document, 10), 1);
    EXPECT_EQ(document->measureCount, 10);
    EXPECT_EQ(document->measureCapacity, 39);
    // A smaller count is reported as success but changes nothing, so 1 does not mean that the
    // document now has the count asked for.
    ASSERT_EQ(SetMeasureCount(document, 4), 1);
    EXPECT_EQ(document->measureCount, 10);
    EXPECT_EQ(document->measureCapacity, 39);
    EXPECT_EQ(Numbers(0, 3), (std::vector<int>{0, 1, 2, 3}));
    // Indices 37 and 38 are the last two of the capacity; spares carry running numbers too.
    EXPECT_EQ(Numbers(37, 38), (std::vector<int>{37, 38}));
    ExpectConsistent();
}

TEST_F(MeasureOpsTest, InsertMovesLaterMeasuresUpAndCopiesThePreviousSettings)
{
    Build(2, 5);
    StaffMeasure* second = StaffMeasureAt(document, 1, 2);
    // Only the clef bits are replaced; the other bits of clefKey stay as they were. Measure 2 is
    // the one just before the insert, so its settings are those the new measures must take.
    second->clefKey = static_cast<std::uint16_t>((second->clefKey & ~StaffMeasure::kClefMask) | 3);
    second->beats = 3;
    std::vector<StaffMeasure*> old;
    for (int i = 3; i <= 5; ++i)
        old.push_back(StaffMeasureAt(document, 1, i));
    ASSERT_EQ(InsertMeasures(document, 3, 2), 1);
    EXPECT_EQ(document->measureCount, 7);
    // Two measures inserted at 3 move the old 3, 4 and 5 to 5, 6 and 7. The same objects must be
    // found there, so that pointers held to them stay good.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(StaffMeasureAt(document, 1, 5 + i), old[static_cast<std::size_t>(i)]);
    for (int i = 3; i <= 4; ++i)
    {
        EXPECT_EQ(StaffMeasureAt(document, 1, i)->Clef(), 3);
        EXPECT_EQ(StaffMeasureAt(document, 1, i)->beats, 3);
        EXPECT_EQ(StaffMeasureAt(document, 2, i)->column, ColumnAt(document, i));
    }
    // The count is now 7, so number 8 belongs to the first spare.
    EXPECT_EQ(Numbers(1, 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    ExpectConsistent();
}

TEST_F(MeasureOpsTest, InsertAndDeleteRefuseOutOfRangeSpans)
{
    Build(1, 5);
    struct Case
    {
        const char* name;
        int first, last;
    };
    // Against a count of 5. Deleting 1 to 5 is refused although both ends are in range, because
    // one measure has to remain.
    const Case deletes[] = {
        {"first zero (template)", 0, 2},
        {"last past count", 4, 6},
        {"reversed", 3, 2},
        {"negative", -1, 1},
        {"every measure", 1, 5},
        {"spare only", 6, 7},
    };
    for (const Case& c : deletes)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeleteMeasures(document, view, c.first, c.last), 0);
        EXPECT_EQ(document->measureCount, 5);
    }
    // 0 is the template's place and 7 is two past the count of 5. Index 6, one past the last
    // measure, is accepted below and appends.
    for (int at : {0, -3, 7})
    {
        SCOPED_TRACE(at);
        EXPECT_EQ(InsertMeasures(document, at, 1), 0);
        EXPECT_EQ(document->measureCount, 5);
    }
    EXPECT_EQ(InsertMeasures(document, 6, 1), 1);
    EXPECT_EQ(document->measureCount, 6);
    ExpectConsistent();
}

TEST_F(MeasureOpsTest, DeletingAnySpanKeepsEveryColumnChainedAndNumbered)
{
    // Spans at the start, in the middle, at the end, and the last measure alone: the places where
    // relinking has a different neighbour, or only spares, on one side.
    const struct
    {
        int first, last;
    } spans[] = {{1, 2}, {3, 5}, {8, 10}, {10, 10}};
    for (const auto& span : spans)
    {
        SCOPED_TRACE(testing::Message() << span.first << "-" << span.last);
        Build(2, 10);
        ASSERT_EQ(DeleteMeasures(document, view, span.first, span.last), 1);
        // For 3 to 5 this leaves 10 - 3 = 7 measures, and numbers 1 to 9 are expected, the last
        // two on spares.
        const int left = 10 - (span.last - span.first + 1);
        EXPECT_EQ(document->measureCount, left);
        std::vector<int> wanted;
        for (int n = 1; n <= left + 2; ++n)
            wanted.push_back(n);
        EXPECT_EQ(Numbers(1, left + 2), wanted) << "the spares follow on";
        ExpectConsistent();
        DestroyView(view);
        FreeScoreView(view);
        view = nullptr;
        Close(document);
    }
}

TEST_F(MeasureOpsTest, DeleteRenumbersUntilANumberSetByHand)
{
    struct Case
    {
        const char* name;
        int handSet;               // index whose number was set by hand, 0 for none
        std::vector<int> expected; // numbers of measures 1 to 4
    };
    // With the hand-set number the six measures read 1, 2, 3, 4, 10, 11. Deleting 2 and 3 brings
    // the old measure 4 to index 2, where it is renumbered to 2, while the old 5 and 6 keep 10 and
    // 11.
    const Case cases[] = {
        {"plain", 0, {1, 2, 3, 4}},
        {"hand-set number stops the walk", 5, {1, 2, 10, 11}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Build(2, 6);
        if (c.handSet)
            RenumberMeasuresFrom(document, c.handSet, 10);
        // Marks the column before the deleted span and the first spare after the six measures. The
        // first must stay untouched; the second moves from 7 to 5 with its byte, so it again
        // follows the last measure.
        ColumnAt(document, 1)->flagByte |= 0x80;
        ColumnAt(document, 7)->barlineByte = 0x31;
        StaffMeasure* fourth = StaffMeasureAt(document, 2, 4);
        ASSERT_EQ(DeleteMeasures(document, view, 2, 3), 1);
        EXPECT_EQ(document->measureCount, 4);
        // Staff 2 is checked here, so the shift must have reached more than the first staff.
        EXPECT_EQ(StaffMeasureAt(document, 2, 2), fourth);
        EXPECT_EQ(Numbers(1, 4), c.expected);
        EXPECT_EQ(ColumnAt(document, 1)->flagByte & 0x80, 0x80);
        EXPECT_EQ(ColumnAt(document, 5)->barlineByte, 0x31);
        ExpectConsistent();
        DestroyView(view);
        FreeScoreView(view);
        view = nullptr;
        Close(document);
    }
}

TEST_F(MeasureOpsTest, TemplateMeasureSurvivesInsertAndDeleteAtTheStart)
{
    Build(2, 3);
    StaffMeasure* templateMeasure = StaffMeasureAt(document, 1, 0);
    // 1 is the lowest place that can be inserted at or deleted from. Count goes from 3 to 4 and
    // then to 2, and the template at index 0 must remain the same object throughout.
    ASSERT_EQ(InsertMeasures(document, 1, 1), 1);
    EXPECT_EQ(StaffMeasureAt(document, 1, 0), templateMeasure);
    ASSERT_EQ(DeleteMeasures(document, view, 1, 2), 1);
    EXPECT_EQ(StaffMeasureAt(document, 1, 0), templateMeasure);
    EXPECT_EQ(document->measureCount, 2);
    EXPECT_EQ(Numbers(1, 3), (std::vector<int>{1, 2, 3}));
    ExpectConsistent();
}

} // namespace
