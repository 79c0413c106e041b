#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace win;
using gdi_test::Canvas;

namespace
{

// A small drawing using most primitives, in a zoomed anisotropic mapping.
void DrawSampler(HDC dc)
{
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 128, 128, nullptr);
    SetViewportExtEx(dc, 64, 64, nullptr);
    HPEN blue = CreatePen(PS_SOLID, 6, RGB(0, 0, 255));
    HPEN dot = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
    HBRUSH hatch = CreateHatchBrush(HS_FDIAGONAL, RGB(200, 0, 0));
    HBRUSH teal = CreateSolidBrush(RGB(0, 128, 128));
    SelectObject(dc, blue);
    SelectObject(dc, hatch);
    Ellipse(dc, 10, 10, 110, 90);
    SelectObject(dc, dot);
    SelectObject(dc, teal);
    RoundRect(dc, 120, 10, 230, 90, 40, 40);
    Pie(dc, 10, 100, 110, 180, 110, 140, 60, 100);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    Chord(dc, 120, 100, 230, 180, 230, 140, 120, 140);
    const POINT curve[] = {{10, 190}, {60, 120}, {160, 250}, {230, 190}};
    PolyBezier(dc, curve, 4);
    const RECT frame{2, 2, 238, 198};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    SetROP2(dc, R2_XORPEN);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, 0, 100, nullptr);
    LineTo(dc, 240, 100);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(blue);
    DeleteObject(dot);
    DeleteObject(hatch);
    DeleteObject(teal);
}

} // namespace

// Set VELMORA_UPDATE_GOLDEN=1 to write the image anew after a deliberate change.
TEST(GdiGolden, SamplerDrawingMatchesTheStoredImage)
{
    Canvas c(120, 100);
    DrawSampler(c.dc());
    const test::Image img = c.Pixels();
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/gdi/sampler.png";
    const char* update = std::getenv("VELMORA_UPDATE_GOLDEN");
    if (update && std::string(update) == "1")
    {
        ASSERT_TRUE(test::WritePng(img, path));
        GTEST_SKIP() << "golden image written to " << path;
    }
    test::Image golden;
    ASSERT_TRUE(test::ReadPng(path, golden)) << path;
    ASSERT_EQ(golden.width, img.width);
    ASSERT_EQ(golden.height, img.height);
    // A small tolerance for rounding in the curve flattening of other Cairo versions.
    int far = 0;
    for (size_t i = 0; i < img.pixels.size(); ++i)
    {
        const COLORREF a = img.pixels[i], b = golden.pixels[i];
        const int d = std::abs(GetRValue(a) - GetRValue(b)) +
                      std::abs(GetGValue(a) - GetGValue(b)) + std::abs(GetBValue(a) - GetBValue(b));
        far += d > 24;
    }
    EXPECT_LE(far, static_cast<int>(img.pixels.size() / 200)) << "pixels unlike the stored image";
}
