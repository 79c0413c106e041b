#include "render/Brackets.h"
#include "tests/render/StaffRowFixture.h"

#include <gtest/gtest.h>

namespace
{

class BracketTest : public StaffRowFixture
{
  protected:
    static constexpr int kBracketOffset = 160;
    static constexpr int kBraceOffset = 320;

    // Pixel rows from y0 to y1 that have no ink between x0 and x1.
    static int EmptyRows(const win::test::Image& image, int x0, int x1, int y0, int y1)
    {
        int empty = 0;
        for (int y = y0; y < y1; ++y)
            empty += InkIn(image, x0, y, x1, y + 1) == 0;
        return empty;
    }
};

TEST_F(BracketTest, BracketRunsUnbrokenOverItsStavesWithHooksAtBothEnds)
{
    for (int s : {1, 2})
        document->StaffAt(s)->settingsB |= s == 1 ? 0x20 : 0x10;
    DrawBracketColumn(system, view, 1, 1, 2);
    DrawBracketEnd(system, view, 1, 2, 0);
    DrawBracketEnd(system, view, 1, 2, 1);
    const win::test::Image image = Pixels();
    const int x = Px(kSystemX - kBracketOffset);
    const int top = Px(StaffY(1) - 512);
    const int bottom = Px(StaffY(2));
    EXPECT_EQ(0, EmptyRows(image, x - 4, x + 40, top, bottom));
    // The hooks turn right, beyond the column, at both ends only.
    EXPECT_GT(InkIn(image, x + 20, top - 40, x + 80, top), 0);
    EXPECT_GT(InkIn(image, x + 20, bottom, x + 80, bottom + 40), 0);
    EXPECT_EQ(0, InkIn(image, x + 20, top + 40, x + 80, bottom - 40));
    // Nothing past the hooks, and nothing at staff 3.
    EXPECT_EQ(0, InkIn(image, 0, bottom + 60, kWidth, kHeight));
    EXPECT_EQ(0, InkIn(image, 0, 0, kWidth, top - 80));
}

TEST_F(BracketTest, BraceSpansItsStavesLeftOfTheSystem)
{
    DrawBrace(system, view, 2, 3);
    const win::test::Image image = Pixels();
    const BraceShape shape = BraceShapeOf(system, view, 2, 3);
    const int top = Px(StaffY(2) - 512);
    const int bottom = Px(StaffY(3));
    const int left = Px(shape.x) - 10;
    const int right = Px(kSystemX);
    // Ink from near the top line to near the bottom line, none beyond.
    const int margin = (bottom - top) / 12;
    EXPECT_EQ(0, EmptyRows(image, left, right, top + margin, bottom - margin));
    EXPECT_EQ(0, InkIn(image, 0, 0, kWidth, top - margin));
    EXPECT_EQ(0, InkIn(image, 0, bottom + margin, kWidth, kHeight));
    EXPECT_EQ(0, InkIn(image, right, 0, kWidth, kHeight));
}

TEST_F(BracketTest, BraceFontFollowsItsSpan)
{
    struct Case
    {
        const char* name;
        int top;
        int bottom;
        int gap;        // between staff reference lines
        bool bracketed; // the top staff also has a bracket
        int width;
        int xShift; // from the system's x less the brace offset
    };
    const Case cases[] = {
        {"two staves", 2, 3, 1280, false, 405, 0},
        // Half span (gap + 512) / 2 above 1536: the wide font, further left.
        {"tall", 2, 3, 2600, false, 460, -32},
        {"half span at the limit", 2, 3, 2560, false, 405, 0},
        {"single staff", 2, 2, 1280, false, 320, 16},
        {"bracketed", 2, 3, 1280, true, 405, -kBracketOffset},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        system->staffOffsets[3] = system->staffOffsets[2] + c.gap;
        document->StaffAt(2)->settingsB =
            static_cast<std::uint16_t>(Staff::kFiveLines | (c.bracketed ? 0x40 : 0));
        const BraceShape shape = BraceShapeOf(system, view, c.top, c.bottom);
        const int span = StaffY(c.bottom) - (StaffY(c.top) - 512);
        const int h = span / 2;
        EXPECT_EQ(((h + 64) >> 5) + 3 * (h + 64), shape.height);
        EXPECT_EQ(c.width, shape.width);
        EXPECT_EQ(kSystemX - kBraceOffset + c.xShift, shape.x);
        EXPECT_EQ(StaffY(c.top) - 512 + h, shape.middleY);
    }
}

} // namespace
