/*
 * Draws on small canvases through a GDI-style interface and compares single pixels or whole
 * pictures with results worked out another way. The expected values come from bitwise formulas,
 * from geometry tested pixel by pixel, from a picture taken before the drawing, or from the same
 * strokes made by Cairo. Two helpers supply a many-coloured background and a mixed set of
 * outlines, so that a wrong offset or mix shows up. Created pens, brushes and bitmaps that are
 * selected into a context are replaced there before they are deleted.
 */
#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>

using namespace win;
using gdi_test::Canvas;

namespace
{

// A background with many colours, so that every mix is visible.
void PaintBackground(HDC dc)
{
    // Eight stripes of 12 pixels fill the 96 pixels of the larger canvases. Stripe 4 covers x 48
    // to 59 in RGB(128, 135, 52), because 4 * 77 = 308 wraps to 52.
    for (int i = 0; i < 8; ++i)
    {
        HBRUSH b = CreateSolidBrush(RGB(i * 32, 255 - i * 30, (i * 77) & 0xFF));
        RECT r{i * 12, 0, i * 12 + 12, 80};
        FillRect(dc, &r, b);
        // FillRect takes the brush as an argument, so it is not selected anywhere and can go at
        // once.
        DeleteObject(b);
    }
    HBRUSH h = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 10, 90));
    RECT r{0, 50, 96, 80};
    FillRect(dc, &r, h);
    DeleteObject(h);
}

// Outlines and fills of every kind, drawn with the current mix mode.
void DrawOutlines(HDC dc)
{
    // Width 0 asks for a cosmetic pen, one pixel wide whatever the mapping.
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 128, 128));
    HPEN dashed = CreatePen(PS_DASHDOT, 0, RGB(255, 0, 0));
    HPEN wide = CreatePen(PS_SOLID, 5, RGB(10, 20, 30));
    HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The null brush keeps the rectangle and the ellipse to their outlines, so the background
    // inside them stays.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 5, 5, 60, 40);
    Ellipse(dc, 20, 10, 90, 70);
    SelectObject(dc, dashed);
    const POINT zig[] = {{2, 70}, {30, 45}, {50, 75}, {94, 30}, {10, 10}};
    Polyline(dc, zig, 5);
    SelectObject(dc, wide);
    MoveToEx(dc, 8, 60, nullptr);
    LineTo(dc, 88, 12);
    // The wide pen is still selected, so the triangle gets a five-pixel outline as well as its
    // hatched interior.
    SelectObject(dc, hatch);
    const POINT tri[] = {{40, 20}, {70, 75}, {15, 60}};
    Polygon(dc, tri, 3);
    // SelectObject picks the slot by the object's type, so the order of these two calls does not
    // matter. Both must come before the deletions, since a selected object must not be deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(dashed);
    DeleteObject(wide);
    DeleteObject(hatch);
}

// Gives the colour that a mix mode should produce from pen p and destination d, working on all 24
// bits at once. A complement also sets the top byte, so those results are masked back to a plain
// colour. For p = 0x0FC35A and d = 0xF09633, R2_XORPEN gives 0xFF5569.
COLORREF Mix(int rop2, COLORREF p, COLORREF d)
{
    const COLORREF m = 0xFFFFFF;
    switch (rop2)
    {
    case R2_BLACK:
        return 0;
    case R2_NOTMERGEPEN:
        return ~(p | d) & m;
    case R2_MASKNOTPEN:
        return ~p & d & m;
    case R2_NOTCOPYPEN:
        return ~p & m;
    case R2_MASKPENNOT:
        return p & ~d & m;
    case R2_NOT:
        return ~d & m;
    case R2_XORPEN:
        return (p ^ d) & m;
    case R2_NOTMASKPEN:
        return ~(p & d) & m;
    case R2_MASKPEN:
        return p & d;
    case R2_NOTXORPEN:
        return ~(p ^ d) & m;
    case R2_NOP:
        return d;
    case R2_MERGENOTPEN:
        return (~p | d) & m;
    case R2_COPYPEN:
        return p;
    case R2_MERGEPENNOT:
        return (p | ~d) & m;
    case R2_MERGEPEN:
        return p | d;
    case R2_WHITE:
        return m;
    default:
        return 0;
    }
}

} // namespace

TEST(GdiRaster, SelfInverseMixModesRestoreThePictureWhenDrawnTwice)
{
    // Each of these modes undoes itself: (d ^ p) ^ p = d, ~~d = d, and applying ~(p ^ d) twice
    // gives d as well. The picture comes back only if both passes touch the same pixels with the
    // same colours and blend nothing at the edges.
    for (int mode : {R2_XORPEN, R2_NOT, R2_NOTXORPEN})
    {
        SCOPED_TRACE(mode);
        Canvas c(96, 80);
        PaintBackground(c.dc());
        const test::Image before = c.Pixels();
        SetROP2(c.dc(), mode);
        DrawOutlines(c.dc());
        const test::Image once = c.Pixels();
        // Without this check, drawing that did nothing at all would pass.
        EXPECT_NE(once, before);
        DrawOutlines(c.dc());
        EXPECT_EQ(c.Pixels(), before);
    }
}

TEST(GdiRaster, EveryMixModeCombinesPenAndDestinationBitwise)
{
    // The red bytes, 0x5A and 0x33, already contain all four pairings of a pen bit with a
    // destination bit, so no two of the sixteen modes give the same colour.
    const COLORREF pen = RGB(0x5A, 0xC3, 0x0F);
    const COLORREF dst = RGB(0x33, 0x96, 0xF0);
    // The loop relies on the mode constants being consecutive, from R2_BLACK = 1 to R2_WHITE = 16.
    for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode)
    {
        SCOPED_TRACE(mode);
        Canvas c(8, 8, dst);
        HPEN p = CreatePen(PS_SOLID, 0, pen);
        SelectObject(c.dc(), p);
        SetROP2(c.dc(), mode);
        MoveToEx(c.dc(), 0, 3, nullptr);
        // The end point is left out, so the line covers x 0 to 7, the full row.
        LineTo(c.dc(), 8, 3);
        const test::Image img = c.Pixels();
        EXPECT_EQ(img.At(4, 3), Mix(mode, pen, dst));
        EXPECT_EQ(img.At(4, 5), dst) << "only the line's pixels change";
        SelectObject(c.dc(), GetStockObject(BLACK_PEN));
        DeleteObject(p);
    }
}

TEST(GdiRaster, BlitOperationsCombineSourcePatternAndDestination)
{
    const COLORREF s = RGB(0xC0, 0x3C, 0xA5), d = RGB(0x0F, 0xF0, 0x66), p = RGB(0x81, 0x18, 0xFF);
    const COLORREF m = 0xFFFFFF;
    const struct
    {
        const char* name;
        DWORD rop;
        // Worked out from s, d and p bit by bit. RGB puts red in the lowest byte, so s is 0xA53CC0
        // and d is 0x66F00F. Their XOR is 0xC3CCCF, and its complement, expected for 0x00990066,
        // is 0x3C3330.
        COLORREF expected;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, s},
        {"SRCPAINT", SRCPAINT, s | d},
        {"SRCAND", SRCAND, s & d},
        {"SRCINVERT", SRCINVERT, s ^ d},
        {"NOTSRCCOPY", NOTSRCCOPY, ~s & m},
        {"DSTINVERT", DSTINVERT, ~d & m},
        {"PATCOPY", PATCOPY, p},
        {"PATINVERT", PATINVERT, p ^ d},
        {"MERGECOPY", MERGECOPY, p & s},
        {"0x00990066", 0x00990066, ~(s ^ d) & m},
        {"BLACKNESS", BLACKNESS, 0},
        {"WHITENESS", WHITENESS, m},
    };
    // The blits only read the source, so one canvas serves all cases. It is exactly as large as
    // the copied block, so no source pixel is missing.
    Canvas source(4, 4, s);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Canvas target(10, 10, d);
        HBRUSH brush = CreateSolidBrush(p);
        SelectObject(target.dc(), brush);
        ASSERT_TRUE(BitBlt(target.dc(), 3, 3, 4, 4, source.dc(), 0, 0, c.rop));
        const test::Image img = target.Pixels();
        // The block covers 3 to 6 in both directions. These checks take a pixel inside it, its
        // last corner, and the nearest diagonal neighbours outside.
        EXPECT_EQ(img.At(4, 4), c.expected);
        EXPECT_EQ(img.At(6, 6), c.expected);
        EXPECT_EQ(img.At(7, 7), d);
        EXPECT_EQ(img.At(2, 2), d);
        SelectObject(target.dc(), GetStockObject(WHITE_BRUSH));
        DeleteObject(brush);
    }
}

TEST(GdiRaster, MarkerBlitDrawnTwiceRestoresThePicture)
{
    Canvas marker(9, 9, RGB(0, 0, 0));
    SelectObject(marker.dc(), GetStockObject(WHITE_PEN));
    // The marker is drawn before the mapping changes, so these are plain pixels. It holds both
    // black and white: with ~(s ^ d), white leaves the destination alone and black inverts it, so
    // a second pass undoes the first.
    Ellipse(marker.dc(), 1, 1, 8, 8);
    Canvas view(64, 48);
    PaintBackground(view.dc());
    // The view maps layout units to pixels as a zoomed score view does.
    for (HDC dc : {view.dc(), marker.dc()})
    {
        // The mode comes first because the extents have no effect under the default mapping. Four
        // units then make one pixel, so 36 units are the marker's 9 pixels and 40 units are pixel
        // 10. Both contexts need the same scale, or the blit would have to stretch.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 128, 128, nullptr);
        SetViewportExtEx(dc, 32, 32, nullptr);
    }
    const test::Image before = view.Pixels();
    for (int pass = 0; pass < 2; ++pass)
        ASSERT_TRUE(BitBlt(view.dc(), 40, 40, 36, 36, marker.dc(), 0, 0, 0x00990066));
    EXPECT_EQ(view.Pixels(), before);
    // An odd number of passes must leave the marker visible, which shows that the two equal
    // pictures above were not the result of blits that did nothing.
    ASSERT_TRUE(BitBlt(view.dc(), 40, 40, 36, 36, marker.dc(), 0, 0, 0x00990066));
    EXPECT_NE(view.Pixels(), before);
}

TEST(GdiRaster, InvertRectAndPatBltInvertTwiceToTheOriginal)
{
    Canvas c(40, 30);
    PaintBackground(c.dc());
    const test::Image before = c.Pixels();
    const RECT r{3, 4, 30, 20};
    InvertRect(c.dc(), &r);
    // Pixels() is called again after each step, because before has to stay the untouched picture.
    EXPECT_EQ(c.Pixels().At(5, 5), ~before.At(5, 5) & 0xFFFFFF);
    EXPECT_EQ(c.Pixels().At(30, 20), before.At(30, 20)) << "right and bottom edges are outside";
    InvertRect(c.dc(), &r);
    EXPECT_EQ(c.Pixels(), before);
    // The area runs from (10, 10) back towards (2, 4), which puts the point (3, 5) inside it.
    // DSTINVERT uses no brush, so none is selected.
    PatBlt(c.dc(), 10, 10, -8, -6, DSTINVERT);
    EXPECT_EQ(c.Pixels().At(3, 5), ~before.At(3, 5) & 0xFFFFFF)
        << "negative sizes extend left and up";
    PatBlt(c.dc(), 10, 10, -8, -6, DSTINVERT);
    EXPECT_EQ(c.Pixels(), before);
}

TEST(GdiRaster, PolygonFillModesDifferInAPentagramCentre)
{
    // Each edge skips a tip, so the outline crosses itself and runs round the centre twice. Two is
    // even, hence outside under ALTERNATE, but it is not zero, hence inside under WINDING.
    const POINT star[] = {{50, 5}, {79, 95}, {2, 39}, {98, 39}, {21, 95}};
    const struct
    {
        int mode;
        bool centreFilled;
    } cases[] = {{ALTERNATE, false}, {WINDING, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Canvas canvas(100, 100);
        // Without a pen, only the fill rule decides which pixels turn black.
        SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
        SelectObject(canvas.dc(), GetStockObject(BLACK_BRUSH));
        // The call returns the previous mode, which in a new context is ALTERNATE.
        EXPECT_EQ(SetPolyFillMode(canvas.dc(), c.mode), ALTERNATE);
        Polygon(canvas.dc(), star, 5);
        const test::Image img = canvas.Pixels();
        EXPECT_EQ(img.At(50, 55) == RGB(0, 0, 0), c.centreFilled);
        EXPECT_EQ(img.At(50, 20), RGB(0, 0, 0)) << "a tip is inside under both rules";
        EXPECT_EQ(img.At(5, 90), RGB(255, 255, 255));
    }
}

TEST(GdiRaster, StyledPensDrawTheirDashPattern)
{
    // Runs of ink and gaps along a horizontal cosmetic line.
    const struct
    {
        int style;
        // These are the lengths in pixels of the first drawn run and of the gap after it. The
        // solid pen has one run of 90 and no gap.
        int firstInk, firstGap;
    } cases[] = {{PS_SOLID, 90, 0},
                 {PS_DASH, 18, 6},
                 {PS_DOT, 3, 3},
                 {PS_DASHDOT, 9, 6},
                 {PS_DASHDOTDOT, 9, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.style);
        Canvas canvas(100, 10);
        HPEN pen = CreatePen(c.style, 0, RGB(0, 0, 0));
        SelectObject(canvas.dc(), pen);
        // In the default opaque mode the gaps would be painted in the background colour. Here they
        // show the canvas itself.
        SetBkMode(canvas.dc(), TRANSPARENT);
        MoveToEx(canvas.dc(), 0, 5, nullptr);
        LineTo(canvas.dc(), 90, 5);
        const test::Image img = canvas.Pixels();
        int x = 0;
        while (x < 100 && img.At(x, 5) == RGB(0, 0, 0))
            ++x;
        EXPECT_EQ(x, c.firstInk);
        int gap = 0;
        // The limit is the line's end at 90, not the canvas edge. For the solid pen x is already
        // 90, so the white pixels beyond the line are not counted as a gap.
        while (x + gap < 90 && img.At(x + gap, 5) == RGB(255, 255, 255))
            ++gap;
        EXPECT_EQ(gap, c.firstGap);
        EXPECT_EQ(img.At(95, 5), RGB(255, 255, 255)) << "the end point is not drawn";
        SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
        DeleteObject(pen);
    }
}

TEST(GdiRaster, OpaqueBackgroundFillsTheGapsOfStyledPens)
{
    Canvas canvas(40, 10);
    HPEN pen = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
    SelectObject(canvas.dc(), pen);
    // The background mode is left at its default, OPAQUE, so the gaps must turn red. The dots
    // repeat as three pixels of ink and three of gap: x 1 lies in the first dot and x 4 in the
    // first gap.
    SetBkColor(canvas.dc(), RGB(255, 0, 0));
    MoveToEx(canvas.dc(), 0, 5, nullptr);
    LineTo(canvas.dc(), 30, 5);
    const test::Image img = canvas.Pixels();
    EXPECT_EQ(img.At(1, 5), RGB(0, 0, 0));
    EXPECT_EQ(img.At(4, 5), RGB(255, 0, 0));
    SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(GdiRaster, GeometricPenWidthFollowsTheMapping)
{
    Canvas canvas(60, 60);
    SetMapMode(canvas.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(canvas.dc(), 1, 1, nullptr);
    SetViewportExtEx(canvas.dc(), 2, 2, nullptr);
    LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
    // The width of a geometric pen is in logical units, unlike that of a cosmetic one. At two
    // pixels to a unit, width 4 becomes 8 pixels.
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 4, &lb, 0, nullptr);
    ASSERT_NE(pen, nullptr);
    SelectObject(canvas.dc(), pen);
    MoveToEx(canvas.dc(), 5, 15, nullptr);
    LineTo(canvas.dc(), 25, 15);
    const test::Image img = canvas.Pixels();
    int thick = 0;
    // The line runs from pixel 10 to 50 at height 30, so column 30 crosses it well away from its
    // ends, and the count of black pixels is its thickness.
    for (int y = 0; y < 60; ++y)
        thick += img.At(30, y) == RGB(0, 0, 0);
    EXPECT_EQ(thick, 8);
    SelectObject(canvas.dc(), GetStockObject(BLACK_PEN));
    DeleteObject(pen);
}

TEST(GdiRaster, ShapesCoverTheirBoxesAsTheRasterDeviceDoes)
{
    Canvas canvas(20, 20);
    HDC dc = canvas.dc();
    // The default pen is black too, so outline and interior look the same and only the covered
    // area is tested.
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 2, 2, 8, 6); // outline and interior: [2,8) x [2,6)
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 10, 2, 16, 6); // no outline: one pixel smaller
    const test::Image img = canvas.Pixels();
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    EXPECT_EQ(img.At(2, 2), black);
    EXPECT_EQ(img.At(7, 5), black);
    EXPECT_EQ(img.At(8, 5), white);
    EXPECT_EQ(img.At(7, 6), white);
    // The second shape covers [10,15) x [2,5): (14, 4) is its last pixel, while (15, 4) and (14,
    // 5) are the first ones outside.
    EXPECT_EQ(img.At(10, 2), black);
    EXPECT_EQ(img.At(14, 4), black);
    EXPECT_EQ(img.At(15, 4), white);
    EXPECT_EQ(img.At(14, 5), white);
}

TEST(GdiRaster, PixelsReadBackAsSet)
{
    Canvas canvas(10, 10);
    EXPECT_EQ(SetPixel(canvas.dc(), 3, 4, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(canvas.dc(), 3, 4), RGB(1, 2, 3));
    EXPECT_EQ(GetPixel(canvas.dc(), 4, 4), RGB(255, 255, 255));
    // Column 10 is the first one off the surface. CLR_INVALID has its top byte set, so it cannot
    // be mistaken for an RGB colour.
    EXPECT_EQ(GetPixel(canvas.dc(), 10, 4), CLR_INVALID);
    EXPECT_EQ(GetPixel(canvas.dc(), -1, 0), CLR_INVALID);
}

TEST(GdiRaster, MonochromeSourcesTakeTheTextAndBackgroundColours)
{
    // CreateBitmap expects rows padded to 16 bits, hence two bytes for two pixels. The highest bit
    // is the leftmost pixel.
    const BYTE bits[2] = {0x80, 0x00}; // 2x1: first pixel set, second clear
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, bits);
    ASSERT_NE(mono, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, mono);
    Canvas c(4, 4);
    SetTextColor(c.dc(), RGB(255, 0, 0));
    SetBkColor(c.dc(), RGB(0, 0, 255));
    BitBlt(c.dc(), 1, 1, 2, 1, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(c.Pixels().At(1, 1), RGB(0, 0, 255)) << "1 bits take the background colour";
    EXPECT_EQ(c.Pixels().At(2, 1), RGB(255, 0, 0)) << "0 bits take the text colour";
    // The bitmap must leave the memory context before either of them is deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(mono);
}

TEST(GdiRaster, APlainCopyTakesEachSourcePixelWithinTheClipAndTheEdges)
{
    Canvas source(96, 80);
    PaintBackground(source.dc());
    const test::Image from = source.Pixels();
    const struct
    {
        const char* name;
        // A target pixel x takes source pixel x - c.x + xSrc. In the case that starts left of the
        // source, target columns 2 to 11 map to -10 to -1 and stay untouched, and column 12 is the
        // first one copied, from source column 0.
        int x, y, width, height, xSrc, ySrc;
        bool clipped;
    } cases[] = {
        {"inside", 5, 7, 40, 30, 10, 20, false},
        {"past the source's right and bottom", 30, 30, 60, 60, 70, 60, false},
        {"from left of the source", 2, 2, 30, 20, -10, -5, false},
        {"past the target's edges", -6, 50, 120, 40, 0, 0, false},
        {"through a clip", 0, 0, 64, 64, 16, 8, true},
    };
    // PaintBackground does not use this colour, so a pixel copied by mistake cannot pass for an
    // untouched one.
    const COLORREF untouched = RGB(1, 2, 3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Canvas target(64, 64, untouched);
        const RECT clip{10, 12, 40, 30};
        if (c.clipped)
            IntersectClipRect(target.dc(), clip.left, clip.top, clip.right, clip.bottom);
        ASSERT_TRUE(BitBlt(target.dc(), c.x, c.y, c.width, c.height, source.dc(), c.xSrc, c.ySrc,
                           SRCCOPY));
        const test::Image to = target.Pixels();
        int copied = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const int sx = x - c.x + c.xSrc, sy = y - c.y + c.ySrc;
                const bool inDest = x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
                const bool inSource = sx >= 0 && sx < 96 && sy >= 0 && sy < 80;
                const bool inClip = !c.clipped || (x >= clip.left && x < clip.right &&
                                                   y >= clip.top && y < clip.bottom);
                // A pixel changes only if it lies in the destination block, its source exists and
                // the clip admits it. Anything else must keep the starting colour.
                const COLORREF want = inDest && inSource && inClip ? from.At(sx, sy) : untouched;
                ASSERT_EQ(to.At(x, y), want) << "at " << x << "," << y;
                copied += inDest && inSource && inClip;
            }
        // Guards against a case whose areas never meet, which would compare nothing but untouched
        // pixels.
        EXPECT_GT(copied, 0);
    }
}

TEST(GdiRaster, ACopyWithinOneSurfaceMovesOverlappingAreasAsTheyWere)
{
    const struct
    {
        const char* name;
        // The moves go in different directions because a safe copying order depends on them.
        // Moving down by 7 from the top, row 12 would overwrite row 19 before row 19 had been
        // read.
        int dx, dy;
        bool twoPieces;
    } cases[] = {
        {"down", 0, 7, false},   {"up", 0, -9, false},        {"right", 5, 0, false},
        {"left", -6, 0, false},  {"down right", 3, 4, false}, {"down through two clips", 2, 6, true},
        {"up through two clips", -4, -5, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Canvas canvas(96, 80);
        PaintBackground(canvas.dc());
        // Above row 50 the background is only vertical stripes, which look the same after a move
        // up or down. The outlines make such moves visible.
        DrawOutlines(canvas.dc());
        const test::Image before = canvas.Pixels();
        // The largest moves take this area to x 4 to 85 and y 3 to 77, still on the canvas, so the
        // expected colour below needs no check of the edges.
        const RECT area{10, 12, 80, 70};
        if (c.twoPieces)
        {
            HRGN left = CreateRectRgn(0, 0, 40, 80);
            HRGN right = CreateRectRgn(50, 0, 96, 80);
            // The union is written back into left. SelectClipRgn takes a copy of the region, so
            // both handles can be deleted straight away.
            CombineRgn(left, left, right, RGN_OR);
            SelectClipRgn(canvas.dc(), left);
            DeleteObject(left);
            DeleteObject(right);
        }
        ASSERT_TRUE(BitBlt(canvas.dc(), area.left + c.dx, area.top + c.dy, area.right - area.left,
                           area.bottom - area.top, canvas.dc(), area.left, area.top, SRCCOPY));
        const test::Image after = canvas.Pixels();
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 96; ++x)
            {
                const bool inDest = x >= area.left + c.dx && x < area.right + c.dx &&
                                    y >= area.top + c.dy && y < area.bottom + c.dy;
                const bool inClip = !c.twoPieces || x < 40 || x >= 50;
                // The expected colour comes from the picture taken before the copy, so a source
                // pixel that was overwritten too early shows as a mismatch.
                const COLORREF want =
                    inDest && inClip ? before.At(x - c.dx, y - c.dy) : before.At(x, y);
                ASSERT_EQ(after.At(x, y), want) << "at " << x << "," << y;
            }
    }
}

namespace
{
// Two rooms separated by a black wall with a gap in a third one.
void DrawRooms(HDC dc)
{
    // Only the outlines are drawn, in the default black pen, so both rooms keep the canvas's
    // white.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, 40, 20);  // room A: 1..38 x 1..18
    Rectangle(dc, 39, 0, 80, 20); // room B beside it, sharing the wall
    SelectObject(dc, oldBrush);
}

TEST(GdiRaster, FloodFillStopsAtTheBorderColourOrKeepsToTheSurfaceColour)
{
    Canvas canvas(80, 20);
    HDC dc = canvas.dc();
    DrawRooms(dc);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    // With FLOODFILLBORDER the colour names the boundary, and the fill spreads over anything that
    // is not black. The first two checks are opposite corners of room A, followed by the shared
    // wall and a point in room B.
    EXPECT_TRUE(ExtFloodFill(dc, 10, 10, RGB(0, 0, 0), FLOODFILLBORDER));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 38, 18), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 39, 10), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 50, 10), RGB(255, 255, 255));
    // Starting on the border colour fills nothing.
    EXPECT_FALSE(ExtFloodFill(dc, 39, 10, RGB(0, 0, 0), FLOODFILLBORDER));
    // Surface fill: the white pixels joined to the point.
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(dc, blue);
    // With FLOODFILLSURFACE the colour names what is replaced, so the fill takes the joined white
    // pixels and stops at anything else.
    EXPECT_TRUE(ExtFloodFill(dc, 50, 10, RGB(255, 255, 255), FLOODFILLSURFACE));
    EXPECT_EQ(GetPixel(dc, 78, 18), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 0, 0));
    // Off the surface, or a colour the point does not have: nothing.
    EXPECT_FALSE(ExtFloodFill(dc, 500, 10, RGB(255, 255, 255), FLOODFILLSURFACE));
    // This point turned red in the first fill, so it no longer has the white asked for.
    EXPECT_FALSE(ExtFloodFill(dc, 10, 10, RGB(255, 255, 255), FLOODFILLSURFACE));
    SelectObject(dc, old);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST(GdiRaster, FloodFillKeepsInsideTheClipRegion)
{
    Canvas canvas(40, 20);
    HDC dc = canvas.dc();
    // The canvas has no black pixel to stop the fill, so only the clip can end it at column 19.
    HRGN clip = CreateRectRgn(0, 0, 20, 20);
    SelectClipRgn(dc, clip);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HGDIOBJ old = SelectObject(dc, green);
    EXPECT_TRUE(ExtFloodFill(dc, 5, 5, RGB(0, 0, 0), FLOODFILLBORDER));
    // GetPixel answers CLR_INVALID outside the clip, so the clip has to go before column 20 can be
    // read.
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(GetPixel(dc, 19, 5), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 20, 5), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteObject(green);
    DeleteObject(clip);
}
} // namespace

namespace
{
// Solid fills set exactly the pixels of the rectangle inside the clip
// region, whatever the origin, and with the DC brush's colour of the moment.
TEST(GdiRaster, SolidFillsCoverTheRectangleInsideTheClip)
{
    const struct
    {
        const char* name;
        POINT viewportOrigin;
        bool dcBrush;
    } cases[] = {{"plain", {0, 0}, false}, {"moved origin", {3, -2}, false}, {"DC brush", {0, 0}, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Canvas canvas(40, 30);
        HDC dc = canvas.dc();
        // The origin moves the rectangle but not the clip region, which is in device pixels. With
        // origin (3, -2) the rectangle covers device x 8 to 32 and y 2 to 17.
        SetViewportOrgEx(dc, c.viewportOrigin.x, c.viewportOrigin.y, nullptr);
        // Two separate pieces of clip, in device pixels.
        HRGN clip = CreateRectRgn(0, 0, 10, 30);
        HRGN second = CreateRectRgn(20, 5, 40, 30);
        CombineRgn(clip, clip, second, RGN_OR);
        SelectClipRgn(dc, clip);
        const COLORREF red = RGB(200, 10, 20);
        // The stock DC brush has no colour of its own: the fill uses what SetDCBrushColor last set
        // on this context.
        HBRUSH brush = c.dcBrush ? static_cast<HBRUSH>(GetStockObject(DC_BRUSH)) : CreateSolidBrush(red);
        if (c.dcBrush)
            SetDCBrushColor(dc, red);
        const RECT r{5, 4, 30, 20};
        FillRect(dc, &r, brush);
        // Clip and origin are reset so that GetPixel can read the whole canvas, in device pixels.
        SelectClipRgn(dc, nullptr);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
            {
                // Takes the device pixel back to logical coordinates, where r is defined.
                const int lx = x - c.viewportOrigin.x, ly = y - c.viewportOrigin.y;
                const bool inRect = lx >= r.left && lx < r.right && ly >= r.top && ly < r.bottom;
                const bool inClip = x < 10 || (x >= 20 && y >= 5);
                ASSERT_EQ(GetPixel(dc, x, y), inRect && inClip ? red : RGB(255, 255, 255))
                    << x << "," << y;
            }
        // The stock brush belongs to the system. Only the brush created above is deleted here.
        if (!c.dcBrush)
            DeleteObject(brush);
        DeleteObject(second);
        DeleteObject(clip);
    }
}
} // namespace

namespace
{
// Horizontal and vertical lines of solid pens are set pixel by pixel; they
// cover exactly the pixels a Cairo stroke without antialiasing covers, in
// both directions, with flat and square ends and odd and even widths,
// within the clip.
TEST(GdiRaster, AxisLinesCoverThePixelsOfTheCairoStroke)
{
    struct PenCase
    {
        const char* name;
        int width;
        DWORD cap; // 0: a cosmetic pen
    };
    const PenCase pens[] = {{"cosmetic", 0, 0},         {"flat 2", 2, PS_ENDCAP_FLAT},
                            {"flat 3", 3, PS_ENDCAP_FLAT}, {"square 1", 1, PS_ENDCAP_SQUARE},
                            {"square 4", 4, PS_ENDCAP_SQUARE}, {"square 5", 5, PS_ENDCAP_SQUARE}};
    // The rectangles serve as pairs of end points, from left, top to right, bottom. The second and
    // fourth run backwards, and the last two lie close to the canvas edges, where wide pens reach
    // past them.
    const RECT lines[] = {{10, 5, 10, 25}, {12, 25, 12, 5}, {3, 9, 30, 9},
                          {30, 14, 3, 14}, {0, 0, 0, 7},    {33, 28, 38, 28}};
    const COLORREF ink = RGB(20, 90, 160);
    for (const PenCase& pc : pens)
        for (const bool clipped : {false, true})
        {
            SCOPED_TRACE(std::string(pc.name) + (clipped ? " clipped" : ""));
            Canvas canvas(40, 30);
            HDC dc = canvas.dc();
            LOGBRUSH lb{BS_SOLID, ink, 0};
            HPEN pen = pc.cap ? ExtCreatePen(PS_GEOMETRIC | PS_SOLID | pc.cap, pc.width, &lb, 0,
                                             nullptr)
                              : CreatePen(PS_SOLID, 0, ink);
            ASSERT_NE(pen, nullptr);
            HGDIOBJ old = SelectObject(dc, pen);
            // The shift by one pixel applies to the lines only. The clip stays in device pixels.
            SetViewportOrgEx(dc, 1, 0, nullptr);
            HRGN clip = CreateRectRgn(4, 7, 27, 22);
            if (clipped)
                SelectClipRgn(dc, clip);
            for (const RECT& l : lines)
            {
                MoveToEx(dc, l.left, l.top, nullptr);
                LineTo(dc, l.right, l.bottom);
            }
            const test::Image got = canvas.Pixels();

            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
            cairo_t* cr = cairo_create(s);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_paint(cr);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            if (clipped)
            {
                // Cairo takes a size instead of a far corner: 27 - 4 = 23 and 22 - 7 = 15.
                cairo_rectangle(cr, 4, 7, 23, 15);
                cairo_clip(cr);
            }
            // A cosmetic pen has width 0 here but draws one pixel, so Cairo gets 1.
            const double width = pc.width < 2 ? 1 : pc.width;
            // An odd width must be centred on a pixel and an even one on the border between two.
            // At device x 11, width 3 is centred on 11.5 and covers pixels 10 to 12, while width 2
            // is centred on 11 and covers 10 and 11.
            const double offset = static_cast<int>(width) % 2 ? 0.5 : 0;
            cairo_set_line_width(cr, width);
            cairo_set_line_cap(cr, pc.cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                              : CAIRO_LINE_CAP_BUTT);
            cairo_set_source_rgb(cr, GetRValue(ink) / 255.0, GetGValue(ink) / 255.0,
                                 GetBValue(ink) / 255.0);
            for (const RECT& l : lines)
            {
                // The added 1 repeats the viewport origin, since Cairo draws directly in device
                // pixels.
                cairo_move_to(cr, l.left + 1 + offset, l.top + offset);
                cairo_line_to(cr, l.right + 1 + offset, l.bottom + offset);
                cairo_stroke(cr);
            }
            // Cairo requires a flush before the pixel memory is read directly.
            cairo_surface_flush(s);
            const unsigned char* data = cairo_image_surface_get_data(s);
            const int stride = cairo_image_surface_get_stride(s);
            int inked = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x)
                {
                    // Rows are stride bytes apart, so the row is found in bytes before the pointer
                    // is read as 32-bit pixels.
                    const std::uint32_t p =
                        reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
                    // Cairo keeps red in bits 16 to 23, whereas a COLORREF has it in the lowest
                    // byte, so the channels are taken apart and put together again.
                    const COLORREF want = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
                    inked += want == ink;
                    ASSERT_EQ(got.At(x, y), want) << x << "," << y;
                }
            // Two empty pictures would match as well, so a minimum of drawn pixels is required.
            EXPECT_GT(inked, 20);
            cairo_destroy(cr);
            cairo_surface_destroy(s);
            SelectClipRgn(dc, nullptr);
            DeleteObject(clip);
            SelectObject(dc, old);
            DeleteObject(pen);
        }
}
} // namespace

namespace
{

// Sets every pixel of the canvas to the colour through the clip.
void SetAllPixels(HDC dc, int width, int height, COLORREF c)
{
    // SetPixel leaves pixels outside the clip alone, so painting the whole surface reveals exactly
    // where the clip lets drawing through.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(dc, x, y, c);
}

} // namespace

// Drawing on one context follows each change of its clip: a clip put back
// by RestoreDC, a region selected, deleted and another selected in its
// place, no clip, and another bitmap of another size.
TEST(GdiRaster, DrawingFollowsEveryChangeOfTheClip)
{
    const COLORREF red = RGB(200, 0, 0), green = RGB(0, 160, 0), blue = RGB(0, 0, 200),
                   grey = RGB(90, 90, 90), white = RGB(255, 255, 255);
    Canvas c(12, 6);
    HDC dc = c.dc();
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, 0, 0, 4, 6);
    SetAllPixels(dc, 12, 6, red);
    // Restoring the saved state drops the clip to the left four columns. If it stayed in force,
    // none of the blue in columns 8 to 11 could appear.
    RestoreDC(dc, saved);
    HRGN right = CreateRectRgn(8, 0, 12, 6);
    SelectClipRgn(dc, right);
    // Once this region is deleted, the next one may receive the same handle value, so an equal
    // handle does not mean an unchanged clip.
    DeleteObject(right);
    SetAllPixels(dc, 12, 6, blue);
    HRGN middle = CreateRectRgn(4, 0, 8, 6);
    SelectClipRgn(dc, middle);
    DeleteObject(middle);
    // Only the top three rows are painted. The lower rows of the middle columns stay white, which
    // shows that the red and blue passes did not spill into them.
    SetAllPixels(dc, 12, 3, green);
    SelectClipRgn(dc, nullptr);
    SetAllPixels(dc, 12, 1, grey);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
        {
            // Row 0 is tested first because the grey pass came last and ran without a clip,
            // covering the other colours there.
            const COLORREF expected = y == 0 ? grey
                                      : x < 4 ? red
                                      : x < 8 ? (y < 3 ? green : white)
                                              : blue;
            ASSERT_EQ(GetPixel(dc, x, y), expected) << x << "," << y;
        }

    // Another bitmap, larger, with no clip: every pixel of it is drawn.
    HBITMAP larger = CreateCompatibleBitmap(dc, 20, 8);
    // The new bitmap is wider and taller than the canvas's 12 by 6, so bounds kept from the old
    // one would leave columns from 12 or rows from 6 unpainted.
    HGDIOBJ old = SelectObject(dc, larger);
    SetAllPixels(dc, 20, 8, green);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(GetPixel(dc, x, y), green) << x << "," << y;
    SelectObject(dc, old);
    DeleteObject(larger);
}
