/*
 * Checks the rules for GDI handles and for the state a device context keeps: selecting and
 * deleting objects, saving and restoring, clipping, paths and bitmap formats. The order of calls
 * matters throughout, because an object held by a context, or by a state saved in it, cannot be
 * deleted. Tests therefore put the old object back or delete the context before they delete their
 * own. Results are checked through query calls and, where something is drawn, through the pixels
 * read back.
 */
#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace win;
using gdi_test::Canvas;

TEST(GdiObjects, StockObjectsHaveTheirKinds)
{
    const struct
    {
        int index;
        DWORD type;
    } cases[] = {
        {WHITE_BRUSH, OBJ_BRUSH},    {LTGRAY_BRUSH, OBJ_BRUSH},    {GRAY_BRUSH, OBJ_BRUSH},
        {DKGRAY_BRUSH, OBJ_BRUSH},   {BLACK_BRUSH, OBJ_BRUSH},     {NULL_BRUSH, OBJ_BRUSH},
        {WHITE_PEN, OBJ_PEN},        {BLACK_PEN, OBJ_PEN},         {NULL_PEN, OBJ_PEN},
        {SYSTEM_FONT, OBJ_FONT},     {DEFAULT_GUI_FONT, OBJ_FONT}, {ANSI_VAR_FONT, OBJ_FONT},
        {ANSI_FIXED_FONT, OBJ_FONT}, {DC_BRUSH, OBJ_BRUSH},        {DC_PEN, OBJ_PEN}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        HGDIOBJ obj = GetStockObject(c.index);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(GetObjectType(obj), c.type);
        EXPECT_EQ(GetStockObject(c.index), obj) << "the same object every time";
        // Deleting a stock object reports success but has no effect, so code may pass any handle
        // it holds to DeleteObject.
        EXPECT_TRUE(DeleteObject(obj));
        EXPECT_EQ(GetObjectType(obj), c.type) << "stock objects survive DeleteObject";
    }
    // Index 9 is a gap in the stock object numbers, and -1 lies below them all.
    EXPECT_EQ(GetStockObject(9), nullptr);
    EXPECT_EQ(GetStockObject(-1), nullptr);
    LOGBRUSH lb;
    ASSERT_EQ(GetObject(GetStockObject(LTGRAY_BRUSH), sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbColor, RGB(192, 192, 192));
}

TEST(GdiObjects, SelectedObjectsCannotBeDeleted)
{
    Canvas c(4, 4);
    HPEN pen = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
    HGDIOBJ old = SelectObject(c.dc(), pen);
    // A new context starts with the black stock pen, which SelectObject returns as the object it
    // displaced.
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    // The refused call must leave the pen whole, as the queries after it show.
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
    LOGPEN lp;
    ASSERT_EQ(GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    // Putting the old pen back hands over the test's pen and ends the context's hold on it, so it
    // can now be deleted.
    EXPECT_EQ(SelectObject(c.dc(), old), pen);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_FALSE(DeleteObject(pen)) << "a deleted handle is no longer valid";
}

TEST(GdiObjects, BitmapsBelongToOneMemoryContextAtATime)
{
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(a, 30, 20);
    BITMAP info;
    ASSERT_EQ(GetObject(bm, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 30);
    EXPECT_EQ(info.bmHeight, 20);
    EXPECT_EQ(info.bmBitsPixel, 32);
    HGDIOBJ oldA = SelectObject(a, bm);
    ASSERT_NE(oldA, nullptr);
    EXPECT_EQ(GetObjectType(oldA), OBJ_BITMAP);
    // While one context holds the bitmap, selecting it into another fails with null. Once the
    // first has its old bitmap back, the same call succeeds.
    EXPECT_EQ(SelectObject(b, bm), nullptr);
    EXPECT_EQ(GetObjectType(a), OBJ_MEMDC);
    SelectObject(a, oldA);
    EXPECT_NE(SelectObject(b, bm), nullptr);
    // The bitmap is left selected on purpose, to show that DeleteDC alone gives it up.
    DeleteDC(b);
    EXPECT_TRUE(DeleteObject(bm)) << "deleting the context releases its bitmap";
    DeleteDC(a);
    EXPECT_EQ(CreateCompatibleBitmap(nullptr, 4, 4), nullptr);
    EXPECT_EQ(CreateBitmap(0, 4, 1, 32, nullptr), nullptr);
}

TEST(GdiObjects, DibSectionBitsFollowTheDrawing)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = 3; // bottom-up
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SetPixel(dc, 1, 0, RGB(10, 20, 30)); // top row, stored last
    // Drawing calls may be batched, so they are flushed before the memory is read directly.
    GdiFlush();
    const auto* px = static_cast<const uint32_t*>(bits);
    // Rows run from the bottom up, so y = 0 is the third row and the pixel has index 2 * 4 + 1 =
    // 9. A 32-bit DIB keeps red above green above blue, the reverse of a COLORREF, so (10, 20, 30)
    // reads 0x0A141E. The mask drops the unused top byte.
    EXPECT_EQ(px[2 * 4 + 1] & 0xFFFFFF, 0x0A141Eu);
    // Writing the memory shows in the next drawing call's view of the bitmap.
    uint32_t* w = static_cast<uint32_t*>(bits);
    w[0] = 0x00FF0000; // bottom-left, red
    EXPECT_EQ(GetPixel(dc, 0, 2), RGB(255, 0, 0));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
}

TEST(GdiObjects, SaveAndRestoreBringBackTheState)
{
    Canvas c(10, 10);
    HDC dc = c.dc();
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(9, 9, 9));
    SetTextColor(dc, RGB(1, 1, 1));
    const int first = SaveDC(dc);
    EXPECT_EQ(first, 1);
    SelectObject(dc, pen);
    SetTextColor(dc, RGB(2, 2, 2));
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 5, 5, nullptr);
    SetROP2(dc, R2_XORPEN);
    // The clip is given in logical units: with the window origin at (5, 5), the box from 5 to 8
    // covers device pixels 0 to 3.
    IntersectClipRect(dc, 5, 5, 8, 8);
    const int second = SaveDC(dc);
    EXPECT_EQ(second, 2);
    SetTextColor(dc, RGB(3, 3, 3));
    EXPECT_FALSE(DeleteObject(pen)) << "held by a saved state";

    // -1 takes back the newest save only. The colour returns to its value at the second save, and
    // the clip set before that save stays.
    ASSERT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetTextColor(dc), RGB(2, 2, 2));
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);

    // Restoring by number goes back to that level and uses it up, which is why the later
    // RestoreDC(dc, 1) fails.
    ASSERT_TRUE(RestoreDC(dc, first));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 1, 1));
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    POINT org;
    GetWindowOrgEx(dc, &org);
    EXPECT_EQ(org.x, 0);
    GetClipBox(dc, &box);
    EXPECT_EQ(box.right, 10) << "the clip region came back too";
    EXPECT_FALSE(RestoreDC(dc, 1)) << "nothing is saved any more";
    // No saved state or context refers to the pen any longer, so deleting it succeeds.
    EXPECT_TRUE(DeleteObject(pen));
}

TEST(GdiObjects, RegionsCombineAndClip)
{
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    // CombineRgn writes into an existing region, so an empty one is made first and then
    // overwritten in each case.
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    // The squares overlap from 5 to 10, a single rectangle, so only RGN_AND gives a simple region.
    // For RGN_OR the point (12, 2) is inside the bounding box but in neither square.
    const struct
    {
        int mode;
        POINT in, out;
        int type;
    } cases[] = {{RGN_AND, {6, 6}, {2, 2}, SIMPLEREGION},
                 {RGN_OR, {12, 12}, {12, 2}, COMPLEXREGION},
                 {RGN_XOR, {2, 2}, {6, 6}, COMPLEXREGION},
                 {RGN_DIFF, {2, 2}, {6, 6}, COMPLEXREGION}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(CombineRgn(r, a, b, c.mode), c.type);
        EXPECT_TRUE(PtInRegion(r, c.in.x, c.in.y));
        EXPECT_FALSE(PtInRegion(r, c.out.x, c.out.y));
    }
    HRGN e = CreateEllipticRgn(0, 0, 20, 10);
    EXPECT_TRUE(PtInRegion(e, 10, 5));
    EXPECT_FALSE(PtInRegion(e, 0, 0));
    EXPECT_FALSE(PtInRegion(e, 20, 5)) << "the right edge is outside";

    Canvas canvas(20, 20);
    EXPECT_EQ(SelectClipRgn(canvas.dc(), e), COMPLEXREGION);
    DeleteObject(e); // the context keeps its own copy
    const RECT all{0, 0, 20, 20};
    FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const test::Image img = canvas.Pixels();
    EXPECT_EQ(img.At(10, 5), RGB(0, 0, 0));
    EXPECT_EQ(img.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(img.At(10, 15), RGB(255, 255, 255));
    RECT box;
    GetClipBox(canvas.dc(), &box);
    EXPECT_EQ(box.left, 0);
    // The clip box is the rectangle around the ellipse, so it ends at 10 although the canvas is 20
    // high.
    EXPECT_EQ(box.bottom, 10);
    // This cuts away the left half of the ellipse. (5, 5) was visible before and now is not, while
    // (15, 5) still is.
    EXPECT_EQ(ExcludeClipRect(canvas.dc(), 0, 0, 10, 10), COMPLEXREGION);
    EXPECT_FALSE(PtVisible(canvas.dc(), 5, 5));
    EXPECT_TRUE(PtVisible(canvas.dc(), 15, 5));
    // A null region removes clipping altogether, so a point below the ellipse becomes visible.
    SelectClipRgn(canvas.dc(), nullptr);
    EXPECT_TRUE(PtVisible(canvas.dc(), 5, 15));
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(r);
}

TEST(GdiObjects, SystemColoursAndTheirBrushes)
{
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
    EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(0, 0, 0));
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_3DFACE));
    LOGBRUSH lb;
    GetObject(GetSysColorBrush(COLOR_BTNSHADOW), sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_BTNSHADOW));
    // A class background given as a colour index plus one.
    Canvas c(4, 4);
    const RECT r{0, 0, 4, 4};
    // The index is passed in place of a handle. Adding one keeps colour index 0 apart from a null
    // brush.
    EXPECT_NE(FillRect(c.dc(), &r,
                       reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1))),
              0);
    EXPECT_EQ(c.Pixels().At(1, 1), GetSysColor(COLOR_BTNFACE));
}

TEST(GdiObjects, PathsRecordFiguresInLogicalUnits)
{
    Canvas c(40, 40);
    HDC dc = c.dc();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2, 2, nullptr);
    SetViewportExtEx(dc, 1, 1, nullptr);
    // Until EndPath the drawing calls are recorded and put nothing on the canvas.
    ASSERT_TRUE(BeginPath(dc));
    MoveToEx(dc, 10, 10, nullptr);
    LineTo(dc, 60, 10);
    LineTo(dc, 60, 60);
    CloseFigure(dc);
    Ellipse(dc, 0, 0, 20, 20);
    ASSERT_TRUE(EndPath(dc));
    const int n = GetPath(dc, nullptr, nullptr, 0);
    // The triangle gives three points. The ellipse gives a start point and four Bezier curves of
    // three points each.
    ASSERT_EQ(n, 3 + 1 + 12);
    std::vector<POINT> pts(n);
    std::vector<BYTE> types(n);
    ASSERT_EQ(GetPath(dc, pts.data(), types.data(), n), n);
    EXPECT_EQ(types[0], PT_MOVETO);
    EXPECT_EQ(pts[1].x, 60);
    // The closing edge adds no point of its own; it is a flag on the figure's last point.
    EXPECT_EQ(types[2], PT_LINETO | PT_CLOSEFIGURE);
    EXPECT_EQ(types[4], PT_BEZIERTO);
    ASSERT_TRUE(FlattenPath(dc));
    // Flattening changes the number of points, so the count is asked for again before the buffers
    // are made.
    const int flat = GetPath(dc, nullptr, nullptr, 0);
    std::vector<POINT> fp(flat);
    std::vector<BYTE> ft(flat);
    GetPath(dc, fp.data(), ft.data(), flat);
    // The close flag can be combined with any segment type, so it is masked off before the
    // comparison.
    for (BYTE t : ft)
        EXPECT_NE(t & ~PT_CLOSEFIGURE, PT_BEZIERTO);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(FillPath(dc));
    const test::Image img = c.Pixels();
    // At half scale the corners are (5, 5), (30, 5) and (30, 30). (25, 10) lies above the diagonal
    // and is filled; (10, 25) lies below it.
    EXPECT_EQ(img.At(25, 10), RGB(0, 0, 0)) << "inside the triangle";
    EXPECT_EQ(img.At(10, 25), RGB(255, 255, 255));
    EXPECT_EQ(GetPath(dc, nullptr, nullptr, 0), -1) << "filling consumes the path";
}

TEST(GdiObjects, DeviceIndependentBitmapsAreReadInTheirOwnFormat)
{
    // A 3x2 bottom-up DIB with a two-colour table: row 0 of the data is the bottom row.
    struct
    {
        BITMAPINFOHEADER h;
        // BITMAPINFO declares a single colour entry, so this struct places two directly behind the
        // header and is cast when passed on.
        RGBQUAD colors[2];
    } info{};
    info.h.biWidth = 3;
    info.h.biHeight = 2;
    info.h.biBitCount = 8;
    // RGBQUAD lists blue, green, red, so the third value is the red one.
    info.colors[0] = {0, 0, 255, 0}; // red
    info.colors[1] = {255, 0, 0, 0}; // blue
    // Each row is padded to a multiple of four bytes: three indices and one filler.
    const BYTE bits[8] = {0, 1, 0, 0, /* top row: */ 1, 1, 0, 0};
    const auto* bi = reinterpret_cast<const BITMAPINFO*>(&info);
    Canvas c(6, 4);
    // Both axes are doubled, yet the result is 2, the number of source rows read. Index 1 at the
    // left of the top row covers x = 0 to 3, so (0, 0) is blue and (5, 0) is red.
    ASSERT_EQ(StretchDIBits(c.dc(), 0, 0, 6, 4, 0, 0, 3, 2, bits, bi, DIB_RGB_COLORS, SRCCOPY), 2);
    const test::Image img = c.Pixels();
    EXPECT_EQ(img.At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(img.At(5, 0), RGB(255, 0, 0));
    EXPECT_EQ(img.At(2, 3), RGB(0, 0, 255));
    EXPECT_EQ(img.At(0, 3), RGB(255, 0, 0));

    // CBM_INIT fills the new bitmap from the data at its own size, so the red pixel at the bottom
    // left is now at (0, 1).
    HBITMAP made = CreateDIBitmap(c.dc(), &info.h, CBM_INIT, bits, bi, DIB_RGB_COLORS);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(test::BitmapPixels(made).At(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(test::BitmapPixels(made).At(0, 1), RGB(255, 0, 0));
    DeleteObject(made);

    // Device-dependent bits go in and come out unchanged.
    HBITMAP mono = CreateBitmap(10, 2, 1, 1, nullptr);
    // Ten one-bit pixels need two bytes a row. The second byte of each row uses only its top two
    // bits, so the pattern sets nothing in the padding.
    const BYTE pattern[4] = {0xA5, 0x40, 0x3C, 0x80};
    EXPECT_EQ(SetBitmapBits(mono, sizeof pattern, pattern), 4);
    BYTE back[4] = {};
    EXPECT_EQ(GetBitmapBits(mono, sizeof back, back), 4);
    EXPECT_EQ(std::memcmp(back, pattern, 4), 0);
    DeleteObject(mono);
}
