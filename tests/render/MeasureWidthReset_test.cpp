// Setting the width of a measure whose width is 0: in page view the whole
// system holding it is spaced at the default rate first and the system's
// last measure gives the reference width; in scroll view the measure alone.
#include "SystemPlacementFixture.h"

#include "model/MeasureColumn.h"
#include "render/SpacingSegments.h"

namespace
{

class MeasureWidthResetTest : public SystemPlacementFixture
{
};

TEST_F(MeasureWidthResetTest, PageViewResetsTheSystemAndScalesFromItsLastMeasure)
{
    struct Case
    {
        const char* name;
        int scrollView;
        // Expected: the target's rate and whether its neighbours were reset.
        int rate;
        bool systemReset;
    };
    // The last measure of the first system is 3/4: its default width is
    // 3072 * 2816 >> 12 = 2112, the reference in page view.
    const Case cases[] = {
        {"page view", 0, 3000 * 2000 / 2112, true},
        {"scroll view", 1, 3000 * 2000 / 2816, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(MakeScore(1, 4, 3, 8), nullptr);
        ScoreSystem* system = document->firstPage.firstSystem;
        ASSERT_NE(system, nullptr);
        ASSERT_EQ(system->firstMeasure, 1);
        ASSERT_EQ(system->lastMeasure, 4);
        for (int m = 1; m <= 5; ++m)
        {
            MeasureColumn* column = ColumnAt(document, m);
            ASSERT_NE(column, nullptr);
            column->defaultRate = 2000;
            column->width = 1500;
        }
        ColumnAt(document, 4)->length = 3072;
        MeasureColumn* target = ColumnAt(document, 2);
        target->width = 0;
        view->scrollView = static_cast<std::uint8_t>(c.scrollView);
        view->location.page = &document->firstPage;

        SetMeasureWidth(target, view, 3000, 0);

        EXPECT_EQ(target->defaultRate, c.rate);
        EXPECT_EQ(target->width, 4096 * c.rate >> 12);
        for (int m : {1, 3, 4})
        {
            SCOPED_TRACE(m);
            const MeasureColumn* other = ColumnAt(document, m);
            EXPECT_EQ(other->defaultRate, c.systemReset ? MeasureColumn::kDefaultRate : 2000);
            EXPECT_EQ(other->width, c.systemReset ? other->length * 2816 >> 12 : 1500);
        }
        EXPECT_EQ(ColumnAt(document, 5)->defaultRate, 2000) << "the next system is left alone";
        EXPECT_EQ(ColumnAt(document, 5)->width, 1500);
        view->scrollView = 0;
        Reset();
    }
}

} // namespace
