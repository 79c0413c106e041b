// Lines: the wave's periods and steps, the arrowhead's size and direction,
// and the extent a line adds to a rectangle, damaged records included.
#include "tests/view/ViewFixture.h"
#include "text/LineObject.h"

#include <gtest/gtest.h>

namespace
{

TEST(LineWave, PeriodsAndSteps)
{
    struct Case
    {
        const char* name;
        int dx;
        int dy;
        bool arrow;
        int periods;
        win::POINT step;
        bool transposed;
    };
    const Case cases[] = {
        {"300 across", 300, 0, false, 3, {128, 0}, false},
        {"300 across with an arrow", 300, 0, true, 2, {128, 0}, false},
        {"shorter than a period", 50, 0, false, 1, {128, 0}, false},
        {"shorter than a period with an arrow", 200, 0, true, 1, {128, 0}, false},
        {"300 down", 0, 300, false, 3, {0, 128}, true},
        {"300 up", 0, -300, false, 3, {0, -128}, true},
        {"300 down with an arrow", 0, 300, true, 2, {0, 128}, true},
        {"slanted 300 by 400", 300, 400, false, 3, {100, 133}, false},
        {"slanted upwards with an arrow", 300, -400, true, 2, {150, -200}, false},
        {"longest record value", 32767, 0, false, 256, {128, 0}, false},
        {"damaged old record: far past any page", 1000000, 0, false, kMaxWavePeriods,
         {128, 0}, false},
        {"damaged old record: slanted, cut short", 1000000, -1000000, false, kMaxWavePeriods,
         {90, -90}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const WaveLayout wave = LayOutWave(c.dx, c.dy, c.arrow);
        EXPECT_EQ(wave.periods, c.periods);
        EXPECT_EQ(wave.transposed, c.transposed);
        EXPECT_EQ(wave.step.x, c.step.x);
        EXPECT_EQ(wave.step.y, c.step.y);
    }
}

TEST(LineArrowHead, SizeFollowsTheWidthAndTheTipPointsOnward)
{
    struct Case
    {
        const char* name;
        int dx;
        int dy;
        int width;
        win::POINT head[3];
    };
    const win::POINT end{1000, 2000};
    const Case cases[] = {
        {"thin, to the right", 500, 0, 8, {{1000, 1936}, {1000, 2064}, {1128, 2000}}},
        {"thin, to the left", -500, 0, 8, {{1000, 1936}, {1000, 2064}, {872, 2000}}},
        {"one space wide", 500, 0, 128, {{1000, 1872}, {1000, 2128}, {1256, 2000}}},
        {"downwards", 0, 500, 16, {{936, 2000}, {1000, 2128}, {1064, 2000}}},
        {"upwards, 100 wide", 0, -500, 100, {{900, 2000}, {1000, 1800}, {1100, 2000}}},
        {"slanted 3:4", 300, 400, 0, {{1051, 1962}, {949, 2038}, {1076, 2102}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        win::POINT head[3];
        LineArrowHead(end, c.dx, c.dy, c.width, head);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(head[i].x, c.head[i].x) << i;
            EXPECT_EQ(head[i].y, c.head[i].y) << i;
        }
    }
}

class LineBoundsTest : public ViewFixture
{
};

TEST_F(LineBoundsTest, ALineAddsItsStrokeWaveAndArrowToTheRectangle)
{
    MakeViewOnFirstPage();
    struct Case
    {
        const char* name;
        std::uint8_t style;
        int dx;
        int dy;
        win::RECT expected;
    };
    const Case cases[] = {
        {"solid", LineObject::kSolid, 600, 0, {1000, 2000, 1600, 2000}},
        {"dashed leftwards", LineObject::kDashed, -600, 200, {400, 2000, 1000, 2200}},
        {"solid with an arrow", LineObject::kSolid | LineObject::kArrowBit, 600, 0,
         {1000, 1936, 1728, 2064}},
        {"a kind past the table is solid", 7, 600, 0, {1000, 2000, 1600, 2000}},
        {"wave of 3 periods", LineObject::kWavy, 300, 0, {1000, 1968, 1384, 2032}},
        {"wave with an arrow: 2 periods", LineObject::kWavy | LineObject::kArrowBit, 300, 0,
         {1000, 1936, 1428, 2064}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineObject line;
        line.style = c.style;
        line.dx = c.dx;
        line.dy = c.dy;
        win::RECT bounds{};
        line.DrawLineAt(view, 1000, 2000, &bounds);
        EXPECT_EQ(bounds.left, c.expected.left);
        EXPECT_EQ(bounds.top, c.expected.top);
        EXPECT_EQ(bounds.right, c.expected.right);
        EXPECT_EQ(bounds.bottom, c.expected.bottom);
    }
}

} // namespace
