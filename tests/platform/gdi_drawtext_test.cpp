/*
 * Checks DrawTextA in two ways: by the rectangle that DT_CALCRECT returns, and by drawing on a
 * memory canvas and looking at where the ink lies. The fixture selects one Arial font and keeps
 * its metrics, from which the expected line heights and baselines follow, while Extent supplies
 * the expected widths. InkBox reduces a drawn image to the bounds of its dark pixels. Drawings
 * pile up on the canvas, so a test has to clear it before it measures the next one.
 */
#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace
{

using namespace win;
using gdi_test::Canvas;

// The box around the dark pixels of an image; empty (left > right) when none.
RECT InkBox(const test::Image& img)
{
    // Starting inside out lets the first dark pixel set all four edges.
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = 0; y < img.height; ++y)
    {
        for (int x = 0; x < img.width; ++x)
        {
            const COLORREF p = img.At(x, y);
            // Dark means an average channel value below 128, so faint antialiased edges are left
            // out: grey 127 sums to 381 and counts, grey 128 sums to 384 and does not.
            if (GetRValue(p) + GetGValue(p) + GetBValue(p) < 3 * 128)
            {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                // Right and bottom are one past the last dark pixel, as in other GDI rectangles.
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        }
    }
    return box;
}

class DrawTextTest : public ::testing::Test
{
  protected:
    DrawTextTest() : canvas(300, 120)
    {
        font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        SelectObject(canvas.dc(), font);
        SetBkMode(canvas.dc(), TRANSPARENT);
        // Must follow SelectObject, since the metrics are those of the font selected at the time.
        GetTextMetricsA(canvas.dc(), &tm);
    }
    ~DrawTextTest() override
    {
        // A font should not be deleted while a device context still has it selected. The canvas is
        // a member, so it outlives this body.
        SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
    // Measures the string as it stands, without treating '&' as a prefix, so callers pass the text
    // as it should appear: "Save & Close" for "Save && Close".
    int Extent(const char* s)
    {
        SIZE size{};
        GetTextExtentPoint32A(canvas.dc(), s, static_cast<int>(std::strlen(s)), &size);
        return size.cx;
    }

    Canvas canvas;
    HFONT font = nullptr;
    TEXTMETRICA tm{};
};

TEST_F(DrawTextTest, CalcRectMeasuresLinesPrefixesAndBreaks)
{
    struct Case
    {
        const char* text;
        UINT format;
        int width; // of the rectangle given
        const char* widestLine;
        int lines;
    };
    // CR LF is one break and a lone CR is one too, so "one\r\ntwo\rthree" has three lines;
    // DT_SINGLELINE ignores breaks. A word wider than the rectangle is not split but widens the
    // result, as the 30 pixel case shows. Empty text has no lines and so no height.
    const Case cases[] = {
        {"&File", DT_SINGLELINE, 200, "File", 1},
        {"Save && Close", DT_SINGLELINE, 200, "Save & Close", 1},
        {"R&&D", DT_SINGLELINE | DT_NOPREFIX, 200, "R&&D", 1},
        {"one\ntwo lines", 0, 200, "two lines", 2},
        {"one\r\ntwo\rthree", 0, 200, "three", 3},
        {"one\ntwo", DT_SINGLELINE, 200, "one\ntwo", 1},
        {"alpha beta gamma delta", DT_WORDBREAK, 80, "gamma delta", 2},
        {"alpha beta gamma delta", DT_WORDBREAK, 400, "alpha beta gamma delta", 1},
        {"incomprehensibilities x", DT_WORDBREAK, 30, "incomprehensibilities", 2},
        {"", 0, 200, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The offset origin and zero height show that measuring keeps left and top and moves only
        // right and bottom.
        RECT r{10, 20, 10 + c.width, 20};
        const int height = DrawTextA(canvas.dc(), c.text, -1, &r, c.format | DT_CALCRECT);
        EXPECT_EQ(height, c.lines * tm.tmHeight);
        EXPECT_EQ(r.bottom - r.top, height);
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.right - r.left, Extent(c.widestLine));
    }
    EXPECT_EQ(test::InkPixels(canvas.Pixels()), 0u) << "measuring draws nothing";
    RECT r{0, 0, 100, 0};
    EXPECT_EQ(DrawTextA(canvas.dc(), "Save", 2, &r, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    EXPECT_EQ(r.right, Extent("Sa")) << "only count bytes";
    EXPECT_EQ(DrawTextA(canvas.dc(), nullptr, -1, &r, 0), 0);
    EXPECT_EQ(DrawTextA(nullptr, "x", -1, &r, 0), 0);
}

TEST_F(DrawTextTest, AlignmentPlacesTheInkInTheRectangle)
{
    const RECT area{20, 10, 280, 110};
    struct Case
    {
        const char* name;
        UINT format;
        char horizontal; // 'l', 'c', 'r'
        char vertical;   // 't', 'c', 'b'
    };
    // The last case leaves out DT_SINGLELINE, so DT_BOTTOM has no effect and the text is expected
    // at the top.
    const Case cases[] = {
        {"left top", DT_SINGLELINE, 'l', 't'},
        {"centred", DT_SINGLELINE | DT_CENTER | DT_VCENTER, 'c', 'c'},
        {"right bottom", DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 'r', 'b'},
        {"vertical placing needs a single line", DT_RIGHT | DT_BOTTOM, 'r', 't'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        canvas.Clear(RGB(255, 255, 255));
        RECT r = area;
        DrawTextA(canvas.dc(), "Tempo", -1, &r, c.format);
        const RECT ink = InkBox(canvas.Pixels());
        ASSERT_LT(ink.left, ink.right);
        // Allows for side bearings, the gap between a glyph's ink and its advance box.
        const int slack = 3;
        if (c.horizontal == 'l')
        {
            EXPECT_NEAR(ink.left, area.left, slack);
        }
        if (c.horizontal == 'r')
        {
            EXPECT_NEAR(ink.right, area.right, slack);
        }
        if (c.horizontal == 'c')
        {
            // Compares sums of edges, which are twice the centres, hence the doubled slack: for
            // edges 20 and 280 the ink must be centred within 3 pixels of 150.
            EXPECT_NEAR(ink.left + ink.right, area.left + area.right, 2 * slack);
        }
        if (c.vertical == 't')
        {
            // Accepts a top edge from about one line height above the first baseline down to the
            // baseline itself.
            EXPECT_NEAR(ink.top, area.top + (tm.tmAscent - tm.tmHeight / 2), tm.tmHeight / 2);
        }
        if (c.vertical == 'b')
        {
            // The reference is the baseline, so the slack also has to take in the tail of the "p".
            EXPECT_NEAR(ink.bottom, area.bottom - tm.tmDescent, slack);
        }
        if (c.vertical == 'c')
        {
            EXPECT_NEAR(ink.top + ink.bottom, area.top + area.bottom, tm.tmHeight);
        }
    }
}

TEST_F(DrawTextTest, TheMnemonicIsUnderlinedUnderItsLetterOnly)
{
    RECT r{10, 10, 200, 40};
    DrawTextA(canvas.dc(), "Fi&le", -1, &r, DT_SINGLELINE);
    const test::Image marked = canvas.Pixels();
    canvas.Clear(RGB(255, 255, 255));
    r = RECT{10, 10, 200, 40};
    DrawTextA(canvas.dc(), "File", -1, &r, DT_SINGLELINE);
    const test::Image plain = canvas.Pixels();
    // The two differ only in a line below the baseline, under the "l".
    RECT diff{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (int y = 0; y < plain.height; ++y)
    {
        for (int x = 0; x < plain.width; ++x)
        {
            if (plain.At(x, y) == marked.At(x, y))
                continue;
            diff.left = std::min<LONG>(diff.left, x);
            diff.right = std::max<LONG>(diff.right, x + 1);
            diff.top = std::min<LONG>(diff.top, y);
            diff.bottom = std::max<LONG>(diff.bottom, y + 1);
        }
    }
    ASSERT_LT(diff.left, diff.right) << "an underline was drawn";
    EXPECT_EQ(diff.bottom - diff.top, 1);
    // The line sits one row below the row at 10 + tmAscent, where the baseline lies.
    EXPECT_EQ(diff.top, 10 + tm.tmAscent + 1);
    EXPECT_NEAR(diff.left, 10 + Extent("Fi"), 1);
    EXPECT_NEAR(diff.right, 10 + Extent("Fil"), 1);

    canvas.Clear(RGB(255, 255, 255));
    r = RECT{10, 10, 200, 40};
    DrawTextA(canvas.dc(), "Fi&le", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_GT(InkBox(canvas.Pixels()).right, InkBox(plain).right) << "the & is shown";
}

TEST_F(DrawTextTest, TextStaysInsideItsRectangleAndEllipsisShortensIt)
{
    const char* text = "A rather long title for a small space";
    RECT r{10, 10, 90, 40};
    DrawTextA(canvas.dc(), text, -1, &r, DT_SINGLELINE);
    RECT ink = InkBox(canvas.Pixels());
    EXPECT_LE(ink.right, 90) << "clipped";
    canvas.Clear(RGB(255, 255, 255));
    DrawTextA(canvas.dc(), text, -1, &r, DT_SINGLELINE | DT_NOCLIP);
    // Running past the edge without clipping proves that the text is too wide, so the check before
    // it did see clipping at work.
    EXPECT_GT(InkBox(canvas.Pixels()).right, 90);

    RECT measured{10, 10, 90, 10};
    // Measuring reports the shortened text: more than 50 of the 80 pixels available, but no more
    // than 80.
    DrawTextA(canvas.dc(), text, -1, &measured, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
    EXPECT_LE(measured.right, 90);
    EXPECT_GT(measured.right, 60);
    canvas.Clear(RGB(255, 255, 255));
    // With DT_NOCLIP, ink that stays within 90 can only come from the text having been shortened.
    DrawTextA(canvas.dc(), text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    ink = InkBox(canvas.Pixels());
    EXPECT_LE(ink.right, 90);
    // The three dots at the end are the rightmost ink, on the baseline.
    EXPECT_GE(ink.right, 80);
}

} // namespace
