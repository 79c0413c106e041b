/*
 * Checks the primitives that cut lines and polygons where a system ends and carry the rest to the
 * next system, along with their geometry helpers and the glyph measurements. One fixture gives the
 * view a logging DC and compares the recorded GDI calls as text; the other draws on a canvas and
 * reads pixels back. Splitting rests on the view's measure records: in a system's end record,
 * signsEndX decides whether a point lies past the end and startX is where the cut is made, so the
 * records must be set before drawing.
 */
#include "tests/render/DrawingContextFixture.h"

#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/DrawingModes.h"
#include "render/DrawingModesColors.h"
#include "render/Primitives.h"
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

using win::POINT;

namespace
{

std::vector<int> V(const win::RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// In Polyline([(1,2),(3,4)]) one parenthesis opens the argument list and one opens each point, so
// 3 - 1 gives 2 points.
int PointsIn(const std::string& call)
{
    return static_cast<int>(std::count(call.begin(), call.end(), '(')) - 1;
}

} // namespace

// Two systems of one page, seen through a view that draws on a logging DC:
// the first ends at x 250 with its cut line at 200; the second starts at
// 40 and lies 300 lower, so a point past the end moves by (-210, 300).
class PrimitivesTest : public CanvasViewFixture
{
  protected:
    void SetUp() override
    {
        CanvasViewFixture::SetUp();
        // The base set-up prepared the view's DC for the canvas, so it is released before paintDC
        // changes and prepared again below for the logging DC.
        ReleaseViewDC(view.get());
        logging = win::test::CreateLoggingDC();
        view->paintDC = logging;
        ScorePage& page = document->firstPage;
        page.firstMeasure = 1;
        page.firstSystem = &first;
        page.systemCount = 2;
        first.page = second.page = &page;
        first.next = &second;
        first.x = 0;
        first.y = 100;
        first.firstMeasure = 1;
        first.lastMeasure = 2;
        first.row = 0;
        first.staffOffsets = firstOffsets;
        second.x = 0;
        second.y = 400;
        second.firstMeasure = 3;
        second.lastMeasure = 4;
        second.row = 1;
        second.staffOffsets = secondOffsets;
        // The end record's slot is the system's measure count plus 1, so measures 1 to 2 use slot
        // 3; slot 1 holds a system's start. The shift follows as 40 - 250 = -210 across and 400 -
        // 100 = 300 down.
        SetRecord(0, 3, 200, 250);
        SetRecord(1, 1, 40, 0);
        view->layoutPage = &page;
        view->location.page = &page;
        view->location.system = &first;
        view->location.staffIndex = 1;
        ASSERT_EQ(1, PrepareViewDC(view.get()));
        win::test::ClearLog(logging);
    }

    void TearDown() override
    {
        // A test may have pointed the global curve buffer at a vector of its own, which is gone by
        // now, so pointer and capacity go back together.
        gCurvePoints = savedBuffer;
        gCurvePointCapacity = savedCapacity;
        // The systems are members of the fixture, so the document must let go of them before the
        // base class tears down.
        document->firstPage.firstSystem = nullptr;
        ReleaseViewDC(view.get());
        view->paintDC = canvas;
        win::DeleteDC(logging);
        CanvasViewFixture::TearDown();
    }

    void SetRecord(int row, int slot, int startX, int secondX)
    {
        // Records lie row by row, kMeasureXSlots to a row.
        MeasureXRecord& r = view->measureX[row * kMeasureXSlots + slot];
        r.startX = startX;
        r.signsEndX = secondX;
    }

    std::vector<std::string> Drawn(const char* name) { return CallsNamed(logging, name); }

    win::HDC logging = nullptr;
    ScoreSystem first;
    ScoreSystem second;
    std::int32_t firstOffsets[kStaves + 1] = {0, 0, 256};
    std::int32_t secondOffsets[kStaves + 1] = {0, 0, 256};
    POINT* savedBuffer = gCurvePoints;
    int savedCapacity = gCurvePointCapacity;
};

TEST_F(PrimitivesTest, ALineAcrossTheSystemEndContinuesOnTheNextSystem)
{
    // In the out-and-back case the line from (100,0) to (300,100) meets x 200 at y 50. That point
    // ends the first piece and, moved to (-10,350), starts the next, so neighbouring pieces share
    // the cut. Points at 220 and 240 lie past the cut but before the end at 250, so their line
    // stays whole.
    struct Case
    {
        const char* name;
        std::vector<POINT> points;
        bool lastSystem;
        std::vector<std::string> expected;
        // A shape of the page itself: no system stood at.
        bool noSystem = false;
    } cases[] = {
        {"two points across the cut",
         {{100, 50}, {300, 50}},
         false,
         {"Polyline([(100,50),(200,50)])", "Polyline([(-10,350),(90,350)])"}},
        {"the last system keeps only its own piece",
         {{100, 50}, {300, 50}},
         true,
         {"Polyline([(100,50),(200,50)])"}},
        {"out and back: three pieces",
         {{100, 0}, {300, 100}, {100, 200}},
         false,
         {"Polyline([(100,0),(200,50)])", "Polyline([(-10,350),(90,400),(-10,450)])",
          "Polyline([(200,150),(100,200)])"}},
        {"all before the end: one piece",
         {{10, 5}, {220, 5}, {240, 9}},
         false,
         {"Polyline([(10,5),(220,5),(240,9)])"}},
        {"a page's line drawn whole wherever it goes",
         {{100, 50}, {300, 50}},
         false,
         {"Polyline([(100,50),(300,50)])"},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        first.next = c.lastSystem ? nullptr : &second;
        win::test::ClearLog(logging);
        EXPECT_EQ(1, DrawPolylineAcrossSystems(c.noSystem ? nullptr : &first, view.get(),
                                               c.points.data(), static_cast<int>(c.points.size())));
        EXPECT_EQ(c.expected, Drawn("Polyline"));
    }
}

TEST_F(PrimitivesTest, AContinuedSystemDrawsOnlyWhatLiesPastItsEnd)
{
    document->firstPage.firstMeasure = 2; // the system began on the previous page
    document->firstPage.systemCount = 0;  // its continuation row
    // Both points lie before the end, so the call returns 1 and still draws nothing.
    const POINT before[] = {{10, 5}, {100, 5}};
    EXPECT_EQ(1, DrawPolylineAcrossSystems(&first, view.get(), before, 2));
    EXPECT_TRUE(Drawn("Polyline").empty());
    const POINT across[] = {{100, 50}, {300, 50}};
    // Without a successor the offset is (0, 0), so the piece past the cut keeps its own
    // coordinates, 200 to 300.
    first.next = nullptr;
    EXPECT_EQ(1, DrawPolylineAcrossSystems(&first, view.get(), across, 2));
    // No next system on this page: the next page's first system takes it (none here).
    EXPECT_EQ(std::vector<std::string>{"Polyline([(200,50),(300,50)])"}, Drawn("Polyline"));
}

TEST_F(PrimitivesTest, TooFewPointsDrawNothingAndAHugeListIsDrawnUnsplit)
{
    const POINT one[] = {{1, 1}};
    EXPECT_EQ(0, DrawPolylineAcrossSystems(&first, view.get(), one, 1));
    EXPECT_EQ(0, FillPolygonAcrossSystems(&first, view.get(), nullptr, 3));
    // The line jumps from x 10 to x 300 at index 2000, so it does cross the end, yet it goes out
    // as one call with its 3000 points unmoved.
    std::vector<POINT> many(3000);
    for (int i = 0; i < 3000; ++i)
        many[i] = {i < 2000 ? 10 : 300, i};
    // 3000 points plus the 2000 before the end reach the buffer's limit.
    EXPECT_EQ(1, DrawPolylineAcrossSystems(&first, view.get(), many.data(), 3000));
    const auto drawn = Drawn("Polyline");
    ASSERT_EQ(1u, drawn.size());
    EXPECT_EQ(3000, PointsIn(drawn[0]));
}

TEST_F(PrimitivesTest, AFigureWithManyCrossingsNeverWritesPastTheCurveBuffer)
{
    // The caller's points lie at the start of the buffer; behind the buffer's
    // capacity lies a guard that must stay untouched.
    constexpr int kCount = 2000;
    // The vector is longer than the capacity the code is told, so a write past the limit lands in
    // guard entries and is seen. The guard's x of -7 occurs in no point of the figure.
    constexpr int kCapacity = 4096;
    constexpr POINT kGuard{-7, -7};
    std::vector<POINT> block(kCapacity + 4096, kGuard);
    gCurvePoints = block.data();
    gCurvePointCapacity = kCapacity;
    // x alternates between 100 and 300, so each of the polygon's 2000 edges crosses the cut at
    // 200, including the closing edge from the last point back to the first.
    for (int i = 0; i < kCount; ++i)
        block[i] = {i % 2 ? 300 : 100, i};

    EXPECT_EQ(1, FillPolygonAcrossSystems(&first, view.get(), block.data(), kCount));
    for (int i = kCapacity; i < static_cast<int>(block.size()); ++i)
    {
        ASSERT_EQ(kGuard.x, block[i].x) << "point " << i;
        ASSERT_EQ(kGuard.y, block[i].y) << "point " << i;
    }
    // Every edge crosses: each side has its 1000 points and all 2000 crossings.
    const auto drawn = Drawn("Polygon");
    ASSERT_EQ(2u, drawn.size());
    EXPECT_EQ(3000, PointsIn(drawn[0]));
    EXPECT_EQ(3000, PointsIn(drawn[1]));

    win::test::ClearLog(logging);
    EXPECT_EQ(1, DrawPolylineAcrossSystems(&first, view.get(), block.data(), kCount));
    // The open line has 1999 edges, each crossing once, so it falls into 2000 pieces, one for each
    // point.
    EXPECT_EQ(static_cast<std::size_t>(kCount), Drawn("Polyline").size());
}

TEST_F(PrimitivesTest, APolygonIsCutIntoItsTwoSides)
{
    // The edges at y 0 and y 100 cross the cut, and each side is closed along it. The next
    // system's part is drawn first: (200,0) moves to (-10,300) and (290,0) to (80,300).
    const POINT box[] = {{150, 0}, {290, 0}, {290, 100}, {150, 100}};
    EXPECT_EQ(1, FillPolygonAcrossSystems(&first, view.get(), box, 4));
    const auto drawn = Drawn("Polygon");
    ASSERT_EQ(2u, drawn.size());
    EXPECT_EQ("Polygon([(-10,300),(80,300),(80,400),(-10,400)])", drawn[0]);
    EXPECT_EQ("Polygon([(150,0),(200,0),(200,100),(150,100)])", drawn[1]);
}

TEST_F(PrimitivesTest, PointsWrapAndShowByTheirPlaceAgainstTheSystemEnd)
{
    POINT delta;
    NextSystemOffset(&first, &delta, view.get());
    EXPECT_EQ(-210, delta.x);
    EXPECT_EQ(300, delta.y);
    // For staff 2 the shift also takes in the difference between the systems' staff offsets: 300 +
    // (300 - 256) = 344.
    view->location.staffIndex = 2;
    secondOffsets[2] = 300;
    NextSystemOffset(&first, &delta, view.get());
    EXPECT_EQ(344, delta.y);

    // The end itself counts as past: x 249 stays, while x 250 becomes 250 - 210 = 40 and y becomes
    // 7 + 344 = 351.
    const POINT inside{249, 7};
    const POINT past{250, 7};
    POINT out;
    WrapPointToNextSystem(&first, &out, view.get(), &inside);
    EXPECT_EQ(249, out.x);
    WrapPointToNextSystem(&first, &out, view.get(), &past);
    EXPECT_EQ(40, out.x);
    EXPECT_EQ(351, out.y);

    EXPECT_EQ(1, SystemShowsPoint(&first, view.get(), &inside));
    EXPECT_EQ(1, SystemShowsPoint(&first, view.get(), &past));
    // Without a next system a point past the end has no place to go, so it is not shown and the
    // offset is zero.
    first.next = nullptr;
    EXPECT_EQ(0, SystemShowsPoint(&first, view.get(), &past));
    NextSystemOffset(&first, &delta, view.get());
    EXPECT_EQ(0, delta.x);
    EXPECT_EQ(0, delta.y);
    // Once the page has no first system, the same point counts as shown, although first still has
    // no successor.
    document->firstPage.firstSystem = nullptr;
    EXPECT_EQ(1, SystemShowsPoint(&first, view.get(), &past));
}

TEST(SegmentIntersection, MeetsOnlyWithinBothSegments)
{
    // The eight values are the ends of one segment, then of the other. The truncated case meets at
    // (1.5, 0.5) and yields (1, 0); the sloped one meets the cut at y 50.5 and yields 50. The cut
    // line runs from INT_MIN to INT_MAX, a span that does not fit an int, so the arithmetic needs
    // a wider type.
    struct Case
    {
        const char* name;
        int s[8];
        int found;
        POINT at;
    } cases[] = {
        {"parallel", {0, 0, 10, 10, 0, 5, 10, 15}, 0, {}},
        {"vertical and horizontal", {5, -10, 5, 10, -10, 3, 10, 3}, 1, {5, 3}},
        {"diagonals", {0, 0, 10, 10, 0, 10, 10, 0}, 1, {5, 5}},
        {"truncated toward zero", {0, 0, 3, 1, 0, 1, 3, 0}, 1, {1, 0}},
        {"lines meet outside the segments", {0, 0, 1, 1, 5, 0, 6, -1}, 0, {}},
        {"two verticals", {1, 0, 1, 9, 2, 0, 2, 9}, 0, {}},
        {"the cut line", {100, 50, 300, 50, 200, INT_MIN, 200, INT_MAX}, 1, {200, 50}},
        {"the cut line, sloped", {100, 0, 300, 101, 200, INT_MIN, 200, INT_MAX}, 1, {200, 50}},
        {"end point touches", {0, 0, 10, 0, 10, -5, 10, 5}, 1, {10, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        POINT at{-1, -1};
        EXPECT_EQ(c.found, SegmentIntersection(c.s[0], c.s[1], c.s[2], c.s[3], c.s[4], c.s[5],
                                               c.s[6], c.s[7], &at.x, &at.y));
        if (c.found)
        {
            EXPECT_EQ(c.at.x, at.x);
            EXPECT_EQ(c.at.y, at.y);
        }
    }
}

TEST(RectangleHelpers, GrowNormaliseAndBound)
{
    // A zero rectangle counts as empty and is replaced, not stretched from (0, 0): the corners
    // (10,20) and (5,8) give 5, 8, 10, 20. The second call then moves sides only outwards.
    win::RECT r{};
    ExtendRect(&r, 10, 20, 5, 8);
    EXPECT_EQ(V(win::RECT{5, 8, 10, 20}), V(r));
    ExtendRect(&r, -3, 30, 0, 31);
    EXPECT_EQ(V(win::RECT{-3, 8, 10, 31}), V(r));

    win::RECT flipped{9, 9, 1, 2};
    NormalizeRect(&flipped);
    EXPECT_EQ(V(win::RECT{1, 2, 9, 9}), V(flipped));

    // Zero width makes this rectangle empty, so its bottom of 10 does not survive the union. The
    // other one has its corners swapped and is put in order: 8, 7, 2, 1 becomes 2, 1, 8, 7.
    win::RECT empty{4, 4, 4, 10};
    const win::RECT other{8, 7, 2, 1};
    UnionRectInto(&empty, &other);
    EXPECT_EQ(V(win::RECT{2, 1, 8, 7}), V(empty));
    const win::RECT far{20, 20, 30, 30};
    UnionRectInto(&empty, &far);
    EXPECT_EQ(V(win::RECT{2, 1, 30, 30}), V(empty));

    // Filled with old values to show that a null list or a count of 0 clears the result to zero.
    // In a good result right and bottom are the largest coordinates themselves, 5 and 7, not one
    // past them.
    win::RECT bounds{1, 2, 3, 4};
    EXPECT_EQ(0, BoundsOfPoints(nullptr, 3, &bounds));
    EXPECT_EQ(V(win::RECT{}), V(bounds));
    const POINT points[] = {{5, -1}, {-2, 7}, {3, 3}};
    bounds = {1, 2, 3, 4};
    EXPECT_EQ(0, BoundsOfPoints(points, 0, &bounds));
    EXPECT_EQ(V(win::RECT{}), V(bounds));
    EXPECT_EQ(1, BoundsOfPoints(points, 3, &bounds));
    EXPECT_EQ(V(win::RECT{-2, -1, 5, 7}), V(bounds));
}

TEST_F(PrimitivesTest, StyledLinesUseOneGeometricPenOnNewerWindowsAndStrokesOnOlder)
{
    // The line ends at 120, before the cut, so extra Polyline calls can come only from the dots:
    // the older path draws three strokes where the newer one leaves the pattern to the pen. Both
    // must put the previous pen back.
    const POINT line[] = {{10, 20}, {120, 20}};
    struct Case
    {
        const char* name;
        std::uint16_t version;
        int style;
        std::size_t strokes;
    } cases[] = {
        {"solid", 0x600, win::PS_SOLID, 1},
        {"dotted, newer", 0x600, win::PS_DOT, 1},
        {"dotted, older", 0x400, win::PS_DOT, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gWindowsVersion = c.version;
        win::test::ClearLog(logging);
        const win::HGDIOBJ pen = win::GetCurrentObject(logging, win::OBJ_PEN);
        EXPECT_EQ(1, DrawStyledPolyline(&first, view.get(), line, 2, c.style, 3, 0, 0));
        EXPECT_EQ(c.strokes, Drawn("Polyline").size());
        EXPECT_EQ(pen, win::GetCurrentObject(logging, win::OBJ_PEN));
    }
    EXPECT_EQ(0, DrawStyledPolyline(&first, view.get(), line, 1, win::PS_DOT, 3, 0, 0));
    EXPECT_EQ(0, DrawStyledPolyline(&first, view.get(), nullptr, 2, win::PS_DOT, 3, 0, 0));
}

TEST_F(PrimitivesTest, RectangleOutlinesGoToTheOutputDC)
{
    // The outline runs from the top left to the right, down, left and back up, so the last LineTo
    // closes it.
    DrawRectOutline(view.get(), 1, 2, 30, 40);
    const std::vector<std::string> expected = {"LineTo(30,2)", "LineTo(30,40)", "LineTo(1,40)",
                                               "LineTo(1,2)"};
    EXPECT_EQ(expected, Drawn("LineTo"));
}

using StyledPixelsTest = CanvasViewFixture;

TEST_F(StyledPixelsTest, AGreyedDottedWideLineIsSilverGappedAndAsWideAsAsked)
{
    ScoreSystem alone; // measures 0 to 0: the record in slot 2 ends it
    view->measureX[2].startX = view->measureX[2].signsEndX = 1000;
    const POINT line[] = {{10, 50}, {190, 50}};
    EXPECT_EQ(1, DrawStyledPolyline(&alone, view.get(), line, 2, win::PS_DOT, 3, 1, 0));
    const win::test::Image image = Pixels();
    int silverColumns = 0;
    int gaps = 0;
    // The scan stays 10 pixels inside the line's ends to keep them out of the count. An inked
    // column must be silver in rows 49 to 51, three pixels for width 3, and white again at 53.
    for (int x = 20; x < 180; ++x)
    {
        const bool inked = image.At(x, 50) == 0xC0C0C0u;
        silverColumns += inked;
        gaps += !inked;
        if (inked)
        {
            EXPECT_EQ(0xC0C0C0u, image.At(x, 49)) << x;
            EXPECT_EQ(0xC0C0C0u, image.At(x, 51)) << x;
            EXPECT_EQ(kWhite, image.At(x, 53)) << x;
        }
    }
    EXPECT_GT(silverColumns, 20);
    EXPECT_GT(gaps, 20);
}

TEST_F(StyledPixelsTest, AGlyphBoxHoldsEveryInkedPixelOfTheGlyph)
{
    // Without antialiasing a pixel is either ink or background, so comparing with white finds the
    // ink exactly.
    const win::HFONT font = win::CreateFontA(-60, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0,
                                             win::NONANTIALIASED_QUALITY, 0, "Arial");
    view->viewDC.SelectObject(font);
    view->viewDC.SetTextAlign(win::TA_LEFT | win::TA_BASELINE);
    for (const char glyph : {'H', 'g', 'f', 'j'})
    {
        SCOPED_TRACE(glyph);
        Clear(kWhite);
        view->viewDC.TextOut(50, 80, &glyph, 1);
        const win::test::Image image = Pixels();
        // The box starts inside out, so the first inked pixel sets all four sides; with no ink,
        // right stays -1 and the assertion below fails. Right and bottom are kept one past the
        // last pixel.
        win::RECT ink{kWidth, kHeight, -1, -1};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (image.At(x, y) != kWhite)
                    ink = {std::min<int>(ink.left, x), std::min<int>(ink.top, y),
                           std::max<int>(ink.right, x + 1), std::max<int>(ink.bottom, y + 1)};
        ASSERT_GE(ink.right, 0);
        win::RECT box{};
        GlyphBoundingRect(view.get(), static_cast<unsigned char>(glyph), 50, 80, 0, &box);
        // The reported box may fall short of the ink by one pixel on a side; how much larger it
        // may be is not limited.
        EXPECT_LE(box.left, ink.left + 1);
        EXPECT_LE(box.top, ink.top + 1);
        EXPECT_GE(box.right, ink.right - 1);
        EXPECT_GE(box.bottom, ink.bottom - 1);
    }
    // GDI does not delete a font while it is selected into a DC, so the stock font goes in first.
    view->viewDC.SelectObject(win::GetStockObject(win::SYSTEM_FONT));
    win::DeleteObject(font);
}

TEST_F(StyledPixelsTest, ViewGlyphMetricsAreInLayoutUnitsAtAnyZoom)
{
    const win::HFONT font = win::CreateFontA(-256, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    for (const int zoom : {128, 64, 32})
    {
        SCOPED_TRACE(zoom);
        view->zoom = zoom;
        ASSERT_EQ(1, PrepareViewDC(view.get()));
        view->viewDC.SelectObject(font);
        GlyphMetricsRecord m;
        ASSERT_NE(win::GDI_ERROR, GetViewGlyphMetrics(view.get(), 'H', &m));
        win::SIZE extent{};
        ASSERT_TRUE(view->viewDC.GetTextExtent("H", 1, &extent));
        // At zoom 128 a pixel is one layout unit and at 32 it covers four, so the tolerance of two
        // pixels grows from 2 to 8 units.
        const int pixel = 128 / zoom;
        EXPECT_NEAR(extent.cx, m.m[kGlyphAdvance], 2 * pixel);
        EXPECT_NEAR(m.m[0] - m.m[4], m.m[2], 0);
        // The bounds are the same at each zoom: a height left in pixels would be under 64 at zoom
        // 32 and fail.
        EXPECT_GT(m.m[kGlyphBlackHeight], 150);
        EXPECT_LT(m.m[kGlyphBlackHeight], 256);
    }
    ReleaseViewDC(view.get());
    win::DeleteObject(font);
}

// The record's lengths are the glyph's device lengths each turned into
// layout units on its own, whatever the mapping's scale, origin or sign.
TEST_F(StyledPixelsTest, ViewGlyphMetricsMapEachLengthAsTheContextDoes)
{
    const win::HFONT font = win::CreateFontA(-256, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    struct Case
    {
        int zoom;
        int originX;
        int originY;
        bool mirrored;
    };
    const Case cases[] = {{128, 0, 0, false}, {75, 37, -11, false}, {32, -5, 93, false},
                          {100, 13, 7, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << (c.mirrored ? " mirrored" : ""));
        view->zoom = c.zoom;
        ASSERT_EQ(1, PrepareViewDC(view.get()));
        DrawingContext& dc = view->viewDC;
        const win::HDC attribute = dc.attributeDC();
        // The mapping is changed only after PrepareViewDC has set its own. A moved origin shifts
        // positions but must leave lengths alone.
        win::SetWindowOrgEx(attribute, c.originX, c.originY, nullptr);
        if (c.mirrored)
        {
            win::SIZE extent{};
            ASSERT_TRUE(win::GetViewportExtEx(attribute, &extent));
            // Only the x extent is negated, so the case shows whether x and y lengths each follow
            // their own axis.
            win::SetViewportExtEx(attribute, -extent.cx, extent.cy, nullptr);
        }
        dc.SelectObject(font);
        for (const char glyph : {'H', 'g', 'j', '.'})
        {
            SCOPED_TRACE(glyph);
            GlyphMetricsRecord m;
            ASSERT_NE(win::GDI_ERROR, GetViewGlyphMetrics(view.get(), glyph, &m));
            win::GLYPHMETRICS g{};
            // GetGlyphOutline takes a transformation even for metrics alone; ones on the diagonal
            // leave the glyph unscaled.
            win::MAT2 identity{};
            identity.eM11.value = 1;
            identity.eM22.value = 1;
            win::GetGlyphOutline(attribute, glyph, win::GGO_METRICS, &g, 0, nullptr, &identity);
            const int width = dc.DeviceToLogicalX(static_cast<int>(g.gmBlackBoxX));
            const int height = dc.DeviceToLogicalY(static_cast<int>(g.gmBlackBoxY));
            const int originX = dc.DeviceToLogicalX(g.gmptGlyphOrigin.x);
            const int originY = dc.DeviceToLogicalY(g.gmptGlyphOrigin.y);
            EXPECT_EQ(m.m[kGlyphAdvance], dc.DeviceToLogicalX(g.gmCellIncX));
            // The vertical advance is not compared with a single entry: entries 3 and 0 must add
            // up to it.
            EXPECT_EQ(m.m[3] + m.m[0], dc.DeviceToLogicalY(g.gmCellIncY));
            EXPECT_EQ(m.m[8], width);
            EXPECT_EQ(m.m[9], height);
            EXPECT_EQ(m.m[10], originX);
            EXPECT_EQ(m.m[4], originY);
        }
        // The font serves all cases and is deleted after the loop, so each case takes it out of
        // the DC before releasing it.
        dc.SelectObject(win::GetStockObject(win::SYSTEM_FONT));
        ReleaseViewDC(view.get());
    }
    win::DeleteObject(font);
}

// Set VELMORA_UPDATE_GOLDEN=1 to write the image anew after a deliberate change.
TEST_F(StyledPixelsTest, FiguresSplitAcrossTwoSystemsMatchTheStoredImage)
{
    // The first system ends at 130 with its cut line at 120; the second
    // starts at 30, 60 lower: what lies past the cut moves by (-100, 60).
    ScoreSystem first;
    ScoreSystem second;
    std::int32_t offsets[kStaves + 1] = {};
    first.y = 30;
    first.firstMeasure = first.lastMeasure = 1;
    second.firstMeasure = 2;
    document->firstPage.firstMeasure = 1;
    first.staffOffsets = offsets;
    first.next = &second;
    second.y = 90;
    second.row = 1;
    second.staffOffsets = offsets;
    // The first system has one measure, so its end record is in slot 2; row 1, slot 1 holds the
    // second system's start.
    view->measureX[2].startX = 120;
    view->measureX[2].signsEndX = 130;
    view->measureX[kMeasureXSlots + 1].startX = 30;
    view->layoutPage = &document->firstPage;
    document->firstPage.firstSystem = &first;
    view->location.system = &first;

    {
        // The grey frames mark the two systems' areas. The mode is put back before the figures so
        // that the zigzag is not greyed.
        SavedDrawMode grey;
        SetGreyedDrawMode(view.get(), &grey);
        DrawRectOutline(view.get(), 0, 5, 120, 55);
        DrawRectOutline(view.get(), 20, 65, 199, 115);
        RestoreDrawMode(view.get(), &grey);
    }
    // Each figure reaches past the system's end, so each is cut at 120.
    const POINT zigzag[] = {{10, 10}, {170, 25}, {60, 40}, {175, 50}};
    DrawPolylineAcrossSystems(&first, view.get(), zigzag, 4);
    SavedDrawMode playback;
    SetPlaybackDrawMode(view.get(), &playback);
    // The part past 120 reappears from 120 - 100 = 20 to 75 across and from 12 + 60 = 72 to 82
    // down, inside the second frame.
    const POINT box[] = {{90, 12}, {175, 12}, {175, 22}, {90, 22}};
    FillPolygonAcrossSystems(&first, view.get(), box, 4);
    RestoreDrawMode(view.get(), &playback);
    const POINT dashed[] = {{5, 47}, {190, 47}};
    DrawStyledPolyline(&first, view.get(), dashed, 2, win::PS_DASH, 2, 0, 0);
    // Both systems are locals, so the document drops its pointer before they go out of scope.
    document->firstPage.firstSystem = nullptr;

    const win::test::Image image = Pixels();
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/gdi/split_across_systems.png";
    std::string detail;
    const win::test::GoldenOutcome outcome = win::test::CompareWithGolden(image, path, &detail);
    // A run that has just written the image has compared nothing, so it is reported as skipped and
    // not as passed.
    if (outcome == win::test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, win::test::GoldenOutcome::Matches) << detail;
}
