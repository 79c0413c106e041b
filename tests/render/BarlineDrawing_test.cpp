/*
 * Checks which kind of barline a column's byte resolves to and what is then drawn for it. Most
 * tests set up a MeasureColumn, draw through DrawSystemBarline onto the fixture's canvas and read
 * the pixels back as runs of ink; the thin-bar test counts logged drawing calls instead. Positions
 * are worked out in layout units and turned into pixels by Px, so comparisons allow for a pixel of
 * rounding. The view, its device context and some globals are shared state that tests change, and
 * the order of those changes matters.
 */
#include "render/BarlineDrawing.h"
#include "render/HorizontalLayout.h"
#include "tests/render/StaffRowFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class BarlineDrawingTest : public StaffRowFixture
{
  protected:
    // Bars (left, right) in pixels along a row between the staff's fourth
    // and fifth lines, where neither lines nor dots lie.
    std::vector<std::pair<int, int>> BarsNear(int x, int staff = 1)
    {
        const win::test::Image image = Pixels();
        return RunsInRow(image, Px(StaffY(staff) - 448), Px(x) - 60, Px(x) + 60);
    }

    // Dots: ink in the second space from the top, left and right of x.
    int DotInkBetween(int x0, int x1, int staff = 1)
    {
        const win::test::Image image = Pixels();
        // The second space runs from 384 to 256 units above the bottom line, so the strip from 340
        // to 300 stays clear of both lines.
        return InkIn(image, Px(x0), Px(StaffY(staff) - 340), Px(x1), Px(StaffY(staff) - 300));
    }

    // Measure 1 may be passed too; its barline then stands at the start of the system.
    void DrawInside(int measure)
    {
        const int x = SlotX(measure);
        DrawSystemBarline(system, view, 1, measure, x, StaffY(1) - 512, StaffY(1));
    }
};

// The same byte can give different kinds in different places: 0x05 is a start repeat at the
// system's start but a single barline at its end, and 0x02 goes from begin-section to single in
// the same way.
TEST_F(BarlineDrawingTest, KindsResolveByWhereTheBarlineStands)
{
    enum Where
    {
        Start,
        Inside,
        End
    };
    struct Case
    {
        std::uint8_t byte;
        Where where;
        int kind;
    };
    const Case cases[] = {
        {0x00, Inside, kSingleBarline},       {0x56, Inside, kBothRepeatsBarline},
        {0x65, Inside, kBothRepeatsBarline},  {0x70, Inside, kBothRepeatsBarline},
        {0x21, Inside, kBeginSectionBarline}, {0x14, Inside, kDoubleBarline},
        {0x48, Inside, kThickBarline},        {0x08, Inside, kDottedBarline},
        {0x06, Start, kSingleBarline},        {0x05, Start, kStartRepeatBarline},
        {0x56, Start, kStartRepeatBarline},   {0x02, Start, kBeginSectionBarline},
        {0x03, Start, kSingleBarline},        {0x05, End, kSingleBarline},
        {0x07, End, kEndRepeatBarline},       {0x13, End, kEndSectionBarline},
        {0x84, End, kThickBarline},           {0x02, End, kSingleBarline},
    };
    for (const Case& c : cases)
    {
        // The casts to int matter because a std::uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message()
                     << "byte 0x" << std::hex << int(c.byte) << std::dec << " at " << int(c.where));
        // The barline that closes the system belongs to the column one past the last measure.
        const int measure = c.where == Start ? 1 : c.where == End ? kMeasures + 1 : 3;
        MeasureColumn* column = Column(measure);
        column->barlineByte = c.byte;
        EXPECT_EQ(c.kind, ResolveBarlineKind(column, system));
        // Resolving only reads the column.
        EXPECT_EQ(c.byte, column->barlineByte);
    }
}

TEST_F(BarlineDrawingTest, EachKindDrawsItsBarsAtTheirPlaces)
{
    const int T = kThin, W = kThick, K = kGap;
    struct Bar
    {
        int left;  // units from x
        int width; // units
    };
    struct Case
    {
        int kind;
        std::vector<Bar> bars;
        bool dots;
    };
    // Offsets are left edges. In the end repeat the thin bar ends at x - K - W and the thick one
    // starts at x - W, which leaves a gap of K. In the double barline K is measured from left edge
    // to left edge, so the white between the bars is only K - T.
    const Case cases[] = {
        {kSingleBarline, {{0, T}}, false},
        {kDoubleBarline, {{-K, T}, {0, T}}, false},
        {kEndSectionBarline, {{-T - W - K, T}, {-W, W}}, false},
        {kThickBarline, {{-W, W}}, false},
        {kBeginSectionBarline, {{-K - W, W}, {0, T}}, false},
        {kStartRepeatBarline, {{-K - W, W}, {0, T}}, true},
        {kEndRepeatBarline, {{-K - T - W, T}, {-W, W}}, true},
    };
    const int x = SlotX(3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        // Earlier cases drew at the same x, and their ink would be counted as extra runs.
        Clear();
        Column(3)->barlineByte = static_cast<std::uint8_t>(c.kind);
        DrawInside(3);
        const auto runs = BarsNear(x);
        // Has to stop the test on a mismatch, since the loop below indexes c.bars by the number of
        // runs.
        ASSERT_EQ(c.bars.size(), runs.size());
        for (size_t i = 0; i < runs.size(); ++i)
        {
            EXPECT_NEAR(Px(x + c.bars[i].left), runs[i].first, 1) << "bar " << i;
            EXPECT_NEAR(Px(c.bars[i].width), runs[i].second - runs[i].first, 1) << "bar " << i;
        }
        // Dots of an end repeat stand left of the bars. For the other kinds the search starts at x
        // + 2 * T, past the thin bar that ends at x + T, so a bar isn't taken for a dot.
        const int dots = c.kind == kEndRepeatBarline ? DotInkBetween(x - 400, x - 2 * K)
                                                     : DotInkBetween(x + 2 * T, x + 400);
        EXPECT_EQ(c.dots, dots > 0) << dots;
    }
}

TEST_F(BarlineDrawingTest, ClosingBarlineEndsAtTheSystemEnd)
{
    const int x = SlotX(kMeasures + 1);
    Column(kMeasures + 1)->barlineByte = kBothRepeatsBarline;
    DrawSystemBarline(system, view, 1, kMeasures + 1, x, StaffY(1) - 512, StaffY(1));
    // Both repeats close a system as an end repeat: nothing right of x.
    const auto runs = BarsNear(x);
    ASSERT_EQ(2u, runs.size());
    EXPECT_NEAR(Px(x - kThick), runs[1].first, 1);
    EXPECT_LE(runs[1].second, Px(x) + 1);
    EXPECT_GT(DotInkBetween(x - 400, x - 2 * kGap), 0);
    EXPECT_EQ(0, DotInkBetween(x + 2, x + 400));
}

TEST_F(BarlineDrawingTest, StartRepeatAfterANewTimeSignatureStandsBehindIt)
{
    // Changing every staff from measure 3 through the closing column leaves measure 3 as the one
    // place from there on where the signature changes.
    for (int s = 1; s <= kStaves; ++s)
        for (int m = 3; m <= kMeasures + 1; ++m)
            Cell(s, m)->beats = 3;
    const int x = SlotX(3);
    const int x2 = x + 700;
    // Moves the end of the signs 700 units past the start of the measure, which is where x2
    // expects the repeat. The distance must exceed the 60 pixels BarsNear looks to each side, or
    // each search would also find the other pair of bars.
    view->measureX[3].signsEndX = view->measureX[3].startX + 700;
    Column(3)->barlineByte = kStartRepeatBarline;
    DrawInside(3);
    // A double thin barline at the measure boundary ...
    const auto atBoundary = BarsNear(x);
    ASSERT_EQ(2u, atBoundary.size());
    EXPECT_NEAR(Px(x - kGap), atBoundary[0].first, 1);
    EXPECT_NEAR(Px(x), atBoundary[1].first, 1);
    // ... and thick, thin and dots after the time signature.
    const auto behind = BarsNear(x2);
    ASSERT_EQ(2u, behind.size());
    EXPECT_NEAR(Px(x2 - kGap - kThick), behind[0].first, 1);
    EXPECT_NEAR(Px(x2), behind[1].first, 1);
    EXPECT_GT(DotInkBetween(x2 + 2 * kThin, x2 + 400), 0);
}

// The last two rows swap the flags: the system-start flag must not hide the barline of measure 3,
// nor the ordinary flag that of measure 1.
TEST_F(BarlineDrawingTest, HiddenBarlinesAreLeftOutOrGreyedWhenHiddenThingsShow)
{
    struct Case
    {
        int measure;
        std::uint8_t flag;
        std::uint8_t showHidden;
        bool drawn;
        bool grey;
    };
    const Case cases[] = {
        {3, MeasureColumn::kBarlineHidden, 0, false, false},
        {3, MeasureColumn::kBarlineHidden, 1, true, true},
        {1, kSystemStartBarlineHidden, 0, false, false},
        {1, kSystemStartBarlineHidden, 1, true, true},
        // Each flag belongs to its own place.
        {3, kSystemStartBarlineHidden, 0, true, false},
        {1, MeasureColumn::kBarlineHidden, 0, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "measure " << c.measure << " flag " << int(c.flag)
                                        << " show " << int(c.showHidden));
        Clear();
        Column(c.measure)->flagByte = c.flag;
        gShowHidden = c.showHidden;
        DrawInside(c.measure);
        // Cleared after drawing so that no later case runs with another column still flagged.
        Column(c.measure)->flagByte = 0;
        const win::test::Image image = Pixels();
        const int y = Px(StaffY(1) - 448);
        const auto runs = RunsInRow(image, y, Px(SlotX(c.measure)) - 4, Px(SlotX(c.measure)) + 8);
        EXPECT_EQ(c.drawn, !runs.empty());
        if (!runs.empty())
        {
            // Samples one pixel inside the run's left edge and masks off the top byte, leaving the
            // three colour channels. Black is 0, so any other value counts as grey.
            const win::COLORREF ink = image.At(runs[0].first + 1, y) & 0xFFFFFF;
            // Hidden barlines shown are grey, the others black.
            EXPECT_EQ(c.grey, ink != 0) << std::hex << ink;
        }
    }
}

TEST_F(BarlineDrawingTest, ThinBarsBecomeOnePixelLinesOnlyAtSmallZoom)
{
    struct Case
    {
        int zoom;
        int thin;
        std::uint8_t oldMetafile;
        int lines;
        int fills;
    };
    const Case cases[] = {
        {16, 8, 0, 2, 0},  // narrower than two pixels at zoom 16: two adjacent lines
        {12, 8, 0, 1, 0},  // one line below zoom 16
        {24, 8, 0, 0, 1},  // a filled bar from zoom 20 on
        {16, 24, 0, 0, 1}, // wide enough to fill
        {16, 8, 1, 0, 1},  // the old-style picture always fills
    };
    const std::uint8_t savedOld = gDrawingOldMetafile;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " thin " << c.thin);
        // The order matters: the view lets go of its old context first, then gets the logging one
        // and the new zoom, and only then is prepared again.
        ReleaseViewDC(view);
        const win::HDC logging = win::test::CreateLoggingDC();
        view->paintDC = logging;
        view->zoom = c.zoom;
        ASSERT_EQ(1, PrepareViewDC(view));
        document->settings.fixedMetrics[DocumentSettings::BarLineWid] =
            static_cast<std::int16_t>(c.thin);
        gDrawingOldMetafile = c.oldMetafile;
        // Drops whatever PrepareViewDC logged, so the counts cover DrawThinBarline alone.
        win::test::ClearLog(logging);
        DrawThinBarline(view, 800, 0, 512);
        gDrawingOldMetafile = savedOld;
        EXPECT_EQ(c.lines, static_cast<int>(CallsNamed(logging, "LineTo").size()));
        EXPECT_EQ(c.fills, static_cast<int>(CallsNamed(logging, "PatBlt").size()));
        // The view must give up the logging context before that is deleted, and paintDC goes back
        // to the canvas for later drawing.
        ReleaseViewDC(view);
        view->paintDC = canvas;
        win::DeleteDC(logging);
    }
    // The loop leaves the view released and at the last case's zoom, so both are put right here.
    view->zoom = kZoom;
    ASSERT_EQ(1, PrepareViewDC(view));
}

TEST_F(BarlineDrawingTest, MirroredViewsTurnLeftAndRightAlignmentsBack)
{
    struct Case
    {
        std::uint8_t mirrored;
        win::UINT given;
        win::UINT back;
    };
    // TA_CENTER contains the bit of TA_RIGHT, so the last row makes sure that centred text isn't
    // treated as right-aligned. A bare TA_RIGHT turns to left, while combined with TA_BASELINE it
    // is expected back unchanged.
    const Case cases[] = {
        {0, win::TA_BASELINE, win::TA_BASELINE},
        {1, win::TA_BASELINE, win::TA_BASELINE | win::TA_RIGHT},
        {1, win::TA_RIGHT, win::TA_LEFT},
        {1, win::TA_BASELINE | win::TA_RIGHT, win::TA_BASELINE | win::TA_RIGHT},
        {1, win::TA_BASELINE | win::TA_CENTER, win::TA_BASELINE | win::TA_CENTER},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mirrored " << int(c.mirrored) << " align " << c.given);
        view->mirrored = c.mirrored;
        EXPECT_EQ(c.back, MirroredTextAlign(view, c.given));
    }
    view->mirrored = 0;
}

} // namespace
