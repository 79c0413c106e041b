#include "fontengine.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace win;

namespace
{

// Music drawn the way the program draws it: layout units of 1/128 staff
// space through MM_ANISOTROPIC (a staff space is 16 pixels here), the music
// font at height -512, glyph codes as bytes through TextOutA on the baseline.
constexpr int kSpace = 128;
constexpr int kBottom = 960; // y of the bottom staff line, layout units
constexpr int kWidth = 640;
constexpr int kHeight = 180;

int StepY(int step)
{
    return kBottom - step * kSpace / 2;
}

class GdiStaff : public testing::Test
{
  protected:
    void SetUp() override
    {
        fontengine::SetFontFolder(std::string(VELMORA_BINARY_DIR) + "/fonts");
        dc_ = CreateCompatibleDC(nullptr);
        ASSERT_NE(nullptr, dc_);
        bitmap_ = CreateCompatibleBitmap(dc_, kWidth, kHeight);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        const RECT all{0, 0, kWidth, kHeight};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetMapMode(dc_, MM_ANISOTROPIC);
        SetWindowExtEx(dc_, kSpace, kSpace, nullptr);
        SetViewportExtEx(dc_, 16, 16, nullptr);
        SetBkMode(dc_, TRANSPARENT);
        SetTextAlign(dc_, TA_BASELINE | TA_LEFT);
        LOGFONTA lf;
        lf.lfHeight = -512;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = SYMBOL_CHARSET;
        std::strcpy(lf.lfFaceName, "Tremola");
        font_ = CreateFontIndirectA(&lf);
        oldFont_ = SelectObject(dc_, font_);
        pen_ = CreatePen(PS_SOLID, 8, 0);
        oldPen_ = SelectObject(dc_, pen_);
    }
    void TearDown() override
    {
        SelectObject(dc_, oldPen_);
        SelectObject(dc_, oldFont_);
        SelectObject(dc_, oldBitmap_);
        DeleteObject(pen_);
        DeleteObject(font_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }

    int Text(int x, int y, const char* codes)
    {
        const int n = static_cast<int>(std::strlen(codes));
        EXPECT_TRUE(TextOutA(dc_, x, y, codes, n));
        SIZE size;
        EXPECT_TRUE(GetTextExtentPoint32A(dc_, codes, n, &size));
        return size.cx;
    }
    void Line(int x0, int y0, int x1, int y1)
    {
        MoveToEx(dc_, x0, y0, nullptr);
        LineTo(dc_, x1, y1);
    }
    int Note(int x, int step, bool up, const char* head = "\x48")
    {
        const int w = Text(x, StepY(step), head);
        const int stemX = up ? x + w - 4 : x + 4;
        Line(stemX, StepY(step), stemX, StepY(step) + (up ? -3 * kSpace - 64 : 3 * kSpace + 64));
        return w;
    }

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HFONT font_ = nullptr;
    HPEN pen_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr, oldFont_ = nullptr, oldPen_ = nullptr;
};

int Darkness(const test::Image& image, int x, int y)
{
    const COLORREF c = image.At(x, y);
    return 255 - (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
}

} // namespace

TEST_F(GdiStaff, TheMusicFontDrawsThroughTextOut)
{
    char face[33] = {};
    ASSERT_GT(GetTextFaceA(dc_, sizeof face, face), 0);
    EXPECT_STREQ("Tremola", face);
    INT widths[4] = {};
    ASSERT_TRUE(GetCharWidthA(dc_, 69, 72, widths));
    EXPECT_EQ(172, widths[3]) << "the black note-head, in layout units";
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(dc_, &tm));
    EXPECT_EQ(SYMBOL_CHARSET, tm.tmCharSet);

    for (int line = 0; line < 5; ++line)
        Line(128, kBottom - line * kSpace, 4900, kBottom - line * kSpace);
    Text(190, kBottom, "\x3A");  // G clef
    Text(520, StepY(6), "\x34"); // 4/4
    Text(520, StepY(2), "\x34");
    int x = 800;
    x += Text(x, StepY(7), "\xDA") + 24; // sharp, F
    const int firstHead = x;
    x += Note(x, 7, false) + 200;
    x += Text(x, StepY(4), "\xDC") + 24; // flat, B
    x += Note(x, 4, true, "\x47") + 200; // half note
    x += Text(x, StepY(3), "\xDE") + 24; // natural, A
    x += Note(x, 3, true) + 200;
    Text(x, StepY(4), "\x86"); // quarter rest
    x += 260;
    Line(x, kBottom - 4 * kSpace, x, kBottom);
    x += 120;
    const int whole = x;
    Text(x, StepY(4), "\x46");      // whole note
    Text(x + 500, kBottom, "\x3D"); // F clef

    const test::Image image = test::DCPixels(dc_);
    ASSERT_EQ(kWidth, image.width);
    EXPECT_TRUE(test::WritePng(image, std::string(VELMORA_BINARY_DIR) + "/font_staff_gdi.png"));

    // The head on the top space is ink in its middle; the space right of the
    // whole note is paper; the G clef reaches above the top line.
    EXPECT_GT(Darkness(image, (firstHead + 86) / 8, StepY(7) / 8), 200);
    EXPECT_LT(Darkness(image, (whole + 360) / 8, StepY(5) / 8), 40);
    bool above = false;
    for (int px = 190 / 8; px < 190 / 8 + 40; ++px)
        above = above || Darkness(image, px, (kBottom - 4 * kSpace) / 8 - 8) > 128;
    EXPECT_TRUE(above);
}
