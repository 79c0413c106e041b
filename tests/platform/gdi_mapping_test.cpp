/*
 * Checks the conversion between logical and device coordinates against a floating-point reference
 * and against values worked out by hand. Expect and ExpectBack give the reference in each
 * direction, and DcHolder owns the memory context a test works on. The mapping mode is set before
 * the extents, because the fixed modes ignore new extents. The last test fills a rectangle in a
 * mirrored view to show that drawing follows the same mapping as the point conversions.
 */
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace win;

namespace
{

// The documented transformation, computed in floating point and rounded to
// the nearest integer (halves away from zero).
long Expect(long l, long wo, long we, long ve, long vo)
{
    // The origin is added after rounding, which matters for halves. With the "halves" x values, l
    // = -2 gives (-2 + 1) * 2 / 4 = -0.5, rounded to -1, plus 5 is 4; rounding 4.5 at the end
    // would give 5.
    return std::lround(static_cast<double>(l - wo) * ve / we) + vo;
}

// The same formula with the extents and origins exchanged. It need not undo Expect: at 16 to 128,
// logical 65 maps to device 8, which maps back to 64.
long ExpectBack(long d, long vo, long ve, long we, long wo)
{
    return std::lround(static_cast<double>(d - vo) * we / ve) + wo;
}

// The destructor frees the context even when a failed ASSERT leaves the test early.
struct DcHolder
{
    HDC dc = CreateCompatibleDC(nullptr);
    ~DcHolder() { DeleteDC(dc); }
};

struct Mapping
{
    const char* name;
    // The prefixes we and ve stand for the window and viewport extents, wo and vo for their
    // origins.
    int weX, weY, veX, veY, woX, woY, voX, voY;
};

} // namespace

TEST(GdiMapping, AnisotropicLogicalToDeviceFollowsTheFormula)
{
    // Zoom set-ups as the score view makes them (layout units of 1/128 staff
    // space), mirrored views, origins and odd ratios that force rounding.
    const Mapping cases[] = {
        {"zoom 16 at 96 dpi", 128, 128, 16, 16, 0, 0, 0, 0},
        {"zoom 16 at 120x96 dpi", 128, 128, 20, 16, 0, 0, 0, 0},
        {"zoom 100 at 96 dpi", 128, 128, 100, 100, 300, -50, 12, 7},
        {"mirrored view", 128, 128, -16, 16, 40, 0, 640, 0},
        {"y up", 1000, 1000, 96, -96, 0, 0, 0, 480},
        {"thirds", 3, 3, 1, 2, 0, 0, 0, 0},
        {"halves", 4, 2, 2, 1, -1, 1, 5, 5},
    };
    const int coords[] = {0,   1,  2,  3,   7,   63,  64,   65,    127,
                          191, -1, -2, -63, -64, -65, -191, 10001, -32000};
    DcHolder h;
    for (const Mapping& m : cases)
    {
        // Every case sets both extents and both origins, so nothing carries over from the one
        // before although they share a context.
        SCOPED_TRACE(m.name);
        ASSERT_NE(SetMapMode(h.dc, MM_ANISOTROPIC), 0);
        ASSERT_TRUE(SetWindowExtEx(h.dc, m.weX, m.weY, nullptr));
        ASSERT_TRUE(SetViewportExtEx(h.dc, m.veX, m.veY, nullptr));
        SetWindowOrgEx(h.dc, m.woX, m.woY, nullptr);
        SetViewportOrgEx(h.dc, m.voX, m.voY, nullptr);
        for (int c : coords)
        {
            // y takes the opposite sign of x, so one call covers both signs and would expose
            // mixed-up axes.
            POINT p{c, -c};
            ASSERT_TRUE(LPtoDP(h.dc, &p, 1));
            EXPECT_EQ(p.x, Expect(c, m.woX, m.weX, m.veX, m.voX)) << "x " << c;
            EXPECT_EQ(p.y, Expect(-c, m.woY, m.weY, m.veY, m.voY)) << "y " << c;
            // The same numbers are now read as device coordinates, so the inverse is checked by
            // itself and not through a round trip.
            POINT q{c, -c};
            ASSERT_TRUE(DPtoLP(h.dc, &q, 1));
            EXPECT_EQ(q.x, ExpectBack(c, m.voX, m.veX, m.weX, m.woX)) << "x " << c;
            EXPECT_EQ(q.y, ExpectBack(-c, m.voY, m.veY, m.weY, m.woY)) << "y " << c;
        }
    }
}

TEST(GdiMapping, RoundingOfHalvesGoesAwayFromZero)
{
    DcHolder h;
    SetMapMode(h.dc, MM_ANISOTROPIC);
    SetWindowExtEx(h.dc, 4, 4, nullptr);
    SetViewportExtEx(h.dc, 1, 1, nullptr);
    // At 4 to 1, an input of 2 is exactly 0.5. Rounding halves to even would give 0 there, and
    // always rounding halves up would give 0 for -2.
    const struct
    {
        int in, out;
    } cases[] = {{2, 1}, {-2, -1}, {1, 0}, {-1, 0}, {3, 1}, {-3, -1}, {6, 2}, {-6, -2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.in);
        POINT p{c.in, c.in};
        LPtoDP(h.dc, &p, 1);
        EXPECT_EQ(p.x, c.out);
        EXPECT_EQ(p.y, c.out);
    }
}

TEST(GdiMapping, MetricModesScaleByTheDeviceResolution)
{
    // Logical units per inch of each fixed mode; the y axis points up.
    const struct
    {
        int mode;
        int perInch;
    } cases[] = {{MM_LOMETRIC, 254},
                 {MM_HIMETRIC, 2540},
                 {MM_LOENGLISH, 100},
                 {MM_HIENGLISH, 1000},
                 {MM_TWIPS, 1440}};
    DcHolder h;
    const int dpi = GetDeviceCaps(h.dc, LOGPIXELSX);
    // The expected values below halve and triple the resolution, so it is pinned first.
    ASSERT_EQ(dpi, 96);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        SetMapMode(h.dc, c.mode);
        // In MM_LOMETRIC the first point is (254, 254), one inch each way, or device (96, -96).
        // The second is half an inch right and three inches down: (48, 288).
        POINT p[2] = {{c.perInch, c.perInch}, {c.perInch / 2, -3 * c.perInch}};
        LPtoDP(h.dc, p, 2);
        EXPECT_EQ(p[0].x, dpi);
        EXPECT_EQ(p[0].y, -dpi);
        EXPECT_EQ(p[1].x, dpi / 2);
        EXPECT_EQ(p[1].y, 3 * dpi);
        // Extents cannot be changed in a fixed mode.
        EXPECT_TRUE(SetWindowExtEx(h.dc, 5, 5, nullptr));
        SIZE we;
        GetWindowExtEx(h.dc, &we);
        // The call above returned TRUE yet changed nothing: the extent is still the mode's units
        // per inch, not 5.
        EXPECT_EQ(we.cx, c.perInch);
    }
}

TEST(GdiMapping, IsotropicKeepsUnitsSquare)
{
    DcHolder h;
    SetMapMode(h.dc, MM_ISOTROPIC);
    SetWindowExtEx(h.dc, 1000, 1000, nullptr);
    // The window extents must already be set, since the viewport is fitted to them here. The
    // scales asked for are 0.5 and 0.2; the smaller wins, so 500 shrinks to 200 while y keeps its
    // sign.
    SetViewportExtEx(h.dc, 500, -200, nullptr);
    SIZE ve;
    GetViewportExtEx(h.dc, &ve);
    EXPECT_EQ(ve.cx, 200); // shrunk to the smaller scale
    EXPECT_EQ(ve.cy, -200);
    POINT p{100, 100};
    LPtoDP(h.dc, &p, 1);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, -20);
}

TEST(GdiMapping, ExtentsOriginsAndTheirQueries)
{
    DcHolder h;
    EXPECT_EQ(GetMapMode(h.dc), MM_TEXT);
    EXPECT_EQ(SetMapMode(h.dc, MM_ANISOTROPIC), MM_TEXT);
    EXPECT_FALSE(SetWindowExtEx(h.dc, 0, 10, nullptr)) << "a zero extent is refused";
    SIZE old;
    ASSERT_TRUE(SetViewportExtEx(h.dc, 30, 40, &old));
    EXPECT_EQ(old.cx, 1);
    // Each axis takes a multiplier and then a divisor: 30 * 3 / 2 = 45 and 40 * 1 / 4 = 10. A zero
    // divisor is refused further down.
    ASSERT_TRUE(ScaleViewportExtEx(h.dc, 3, 2, 1, 4, nullptr));
    SIZE ve;
    GetViewportExtEx(h.dc, &ve);
    EXPECT_EQ(ve.cx, 45);
    EXPECT_EQ(ve.cy, 10);
    EXPECT_FALSE(ScaleViewportExtEx(h.dc, 1, 0, 1, 1, nullptr));
    POINT was;
    SetWindowOrgEx(h.dc, 5, 6, nullptr);
    // The offset is added to the origin, (5 + 10, 6 - 1), and `was` receives the origin from
    // before the call.
    OffsetWindowOrgEx(h.dc, 10, -1, &was);
    EXPECT_EQ(was.x, 5);
    POINT wo;
    GetWindowOrgEx(h.dc, &wo);
    EXPECT_EQ(wo.x, 15);
    EXPECT_EQ(wo.y, 5);
    OffsetViewportOrgEx(h.dc, 7, 8, nullptr);
    POINT vo;
    GetViewportOrgEx(h.dc, &vo);
    EXPECT_EQ(vo.x, 7);
    EXPECT_EQ(vo.y, 8);
    EXPECT_EQ(SetMapMode(h.dc, 99), 0) << "unknown modes are refused";
    EXPECT_EQ(GetMapMode(h.dc), MM_ANISOTROPIC);
    EXPECT_FALSE(LPtoDP(nullptr, &vo, 1));
}

TEST(GdiMapping, MirroredViewDrawsFromTheRightEdge)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 64, 16);
    HGDIOBJ old = SelectObject(dc, bm);
    RECT all{0, 0, 64, 16};
    // The background is filled while the mapping is still MM_TEXT, so `all` is in pixels.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 128, 128, nullptr);
    SetViewportExtEx(dc, -16, 16, nullptr);
    SetViewportOrgEx(dc, 64, 0, nullptr);
    // Logical [0, 80) lies at device [54, 64): at the right edge.
    RECT logical{0, 0, 80, 80};
    // The negative x scale swaps left and right: 0 maps to 64 and 80 to 64 - 10 = 54. The fill
    // must still include pixel 54 and leave out 53. In y, 80 becomes 10, so the sampled row 5 is
    // inside.
    FillRect(dc, &logical, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const test::Image img = test::DCPixels(dc);
    EXPECT_EQ(img.At(63, 5), RGB(0, 0, 0));
    EXPECT_EQ(img.At(54, 5), RGB(0, 0, 0));
    EXPECT_EQ(img.At(53, 5), RGB(255, 255, 255));
    EXPECT_EQ(img.At(0, 5), RGB(255, 255, 255));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
}
