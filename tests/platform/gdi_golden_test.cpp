#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    // A small tolerance for rounding in the curve flattening of other Cairo versions.
    std::string detail;
    const test::GoldenOutcome outcome =
        test::CompareWithGolden(img, path, img.pixels.size() / 200, &detail);
    if (outcome == test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, test::GoldenOutcome::Matches) << detail;
}

TEST(GdiGolden, ComparisonCountsOnlyClearlyUnlikePixels)
{
    test::Image stored;
    stored.width = 4;
    stored.height = 2;
    stored.pixels.assign(8, RGB(255, 255, 255));
    const std::string path = testing::TempDir() + "velmora_golden_compare.png";
    ASSERT_TRUE(test::WritePng(stored, path));

    test::Image image = stored;
    image.pixels[0] = RGB(250, 250, 250); // anti-aliasing noise: not counted
    image.pixels[1] = RGB(0, 0, 0);
    image.pixels[2] = RGB(255, 200, 255);
    EXPECT_EQ(test::UnlikePixels(image, stored), 2u);
    std::string detail;
    EXPECT_EQ(test::CompareWithGolden(image, path, 2, &detail), test::GoldenOutcome::Matches);
    EXPECT_EQ(test::CompareWithGolden(image, path, 1, &detail), test::GoldenOutcome::Differs);
    EXPECT_NE(detail.find("2 pixels unlike"), std::string::npos) << detail;

    test::Image wider = stored;
    wider.width = 8;
    wider.height = 1;
    EXPECT_EQ(test::CompareWithGolden(wider, path, 100, &detail),
              test::GoldenOutcome::SizeDiffers);
    EXPECT_EQ(test::CompareWithGolden(image, path + ".missing", 100, &detail),
              test::GoldenOutcome::Unreadable);
    std::remove(path.c_str());
}
