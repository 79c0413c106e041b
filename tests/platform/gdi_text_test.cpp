/*
 * Checks how text is measured and placed by looking at the pixels it leaves. Most drawing tests
 * start from a white canvas, draw with a font made for the purpose, and reduce the result to the
 * bounding box of everything not white. Measurements are compared with one another, across zooms
 * and between contexts, mostly within a pixel or two to allow for rounding. A font must be
 * deselected, or its context deleted, before the font itself is deleted, so the tests put the old
 * or a stock font back first. The last test draws many texts on one context and compares each with
 * the same text drawn alone.
 */
#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace win;
using gdi_test::Canvas;

namespace
{

// A negative height gives the character height in logical units, and the escapement is in tenths
// of a degree. The caller deletes the font.
HFONT MakeFont(const char* face, int height, int escapement = 0)
{
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfEscapement = escapement;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

struct Ink
{
    // The start values are an empty box that the first ink pixel replaces through min and max.
    // With no ink, right stays -1, which is what any() tests. As the edges are inclusive, the
    // width is right - left + 1.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // inclusive
    bool any() const { return right >= 0; }
};

// Every pixel that is not pure white counts, including pale antialiased edges and coloured
// backgrounds, so the image must start out white.
Ink InkBox(const test::Image& img)
{
    Ink ink;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.At(x, y) != RGB(255, 255, 255))
            {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// Ink of "H" drawn at (60, 60) with the alignment.
Ink DrawAligned(UINT align, const char* text = "H")
{
    Canvas c(160, 120);
    HFONT f = MakeFont("Arial", -32);
    HGDIOBJ old = SelectObject(c.dc(), f);
    SetBkMode(c.dc(), TRANSPARENT);
    SetTextAlign(c.dc(), align);
    TextOutA(c.dc(), 60, 60, text, static_cast<int>(std::strlen(text)));
    SelectObject(c.dc(), old);
    DeleteObject(f);
    return InkBox(c.Pixels());
}

} // namespace

TEST(GdiText, AlignmentPlacesTheTextAroundTheReferencePoint)
{
    Canvas c(10, 10);
    HFONT f = MakeFont("Arial", -32);
    SelectObject(c.dc(), f);
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(c.dc(), &tm));
    SIZE ext;
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc(), "H", 1, &ext));
    // The metrics are already copied into tm and ext, so the font can go before they are used;
    // DrawAligned makes its own equal font.
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(f);

    const Ink base = DrawAligned(TA_BASELINE | TA_LEFT);
    ASSERT_TRUE(base.any());
    // An H stands on the baseline: its ink ends on the row above it.
    EXPECT_NEAR(base.bottom, 59, 1);
    EXPECT_NEAR(base.left, 60, 4) << "left side bearing only";
    // With TA_TOP the reference point is the top of the cell, so the baseline, and the ink with
    // it, lies tmAscent lower than in the base case. With TA_BOTTOM it lies tmDescent higher.
    // Centre and right move the text left by half or all of its extent.
    const struct
    {
        const char* name;
        UINT align;
        int dx, dy; // expected ink shift from baseline-left
    } cases[] = {
        {"top", TA_TOP | TA_LEFT, 0, tm.tmAscent},
        {"bottom", TA_BOTTOM | TA_LEFT, 0, -tm.tmDescent},
        {"centre", TA_BASELINE | TA_CENTER, -ext.cx / 2, 0},
        {"right", TA_BASELINE | TA_RIGHT, -ext.cx, 0},
        {"top right", TA_TOP | TA_RIGHT, -ext.cx, tm.tmAscent},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        const Ink ink = DrawAligned(k.align);
        EXPECT_NEAR(ink.left - base.left, k.dx, 1);
        EXPECT_NEAR(ink.bottom - base.bottom, k.dy, 1);
        // Shifts may be off by one from rounding, but the width must match exactly: alignment may
        // move the glyph, not reshape it.
        EXPECT_EQ(ink.right - ink.left, base.right - base.left);
    }
}

TEST(GdiText, ExtentsAgreeWithCharacterWidthsAndSpacing)
{
    Canvas c(10, 10);
    HFONT f = MakeFont("Times New Roman", -40);
    SelectObject(c.dc(), f);
    const char* text = "Wavy";
    INT widths[4];
    int sum = 0;
    for (int i = 0; i < 4; ++i)
    {
        // The same character is both first and last of the range, so exactly one width is written.
        // The BYTE cast keeps a character above 127 from turning negative.
        ASSERT_TRUE(GetCharWidthA(c.dc(), static_cast<BYTE>(text[i]), static_cast<BYTE>(text[i]),
                                  &widths[i]));
        sum += widths[i];
    }
    SIZE ext;
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc(), text, 4, &ext));
    // Each of the four widths can be off by half a unit from rounding, which adds up to the 2
    // allowed here.
    EXPECT_NEAR(ext.cx, sum, 2) << "extents are sums of unrounded advances";
    TEXTMETRICA tm;
    GetTextMetricsA(c.dc(), &tm);
    EXPECT_EQ(ext.cy, tm.tmHeight);
    SetTextCharacterExtra(c.dc(), 5);
    SIZE spaced;
    GetTextExtentPoint32A(c.dc(), text, 4, &spaced);
    // The extra space follows each character, the last included: 4 times 5 is 20.
    EXPECT_EQ(spaced.cx, ext.cx + 20);
    SetTextCharacterExtra(c.dc(), 0);

    // The same font at twice the zoom measures the same in logical units.
    SetMapMode(c.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(c.dc(), 1, 1, nullptr);
    SetViewportExtEx(c.dc(), 2, 2, nullptr);
    SIZE zoomed;
    GetTextExtentPoint32A(c.dc(), text, 4, &zoomed);
    EXPECT_NEAR(zoomed.cx, ext.cx, 1);
    EXPECT_NEAR(zoomed.cy, ext.cy, 1);
    SIZE wide;
    ASSERT_TRUE(GetTextExtentPoint32W(c.dc(), u"Wavy", 4, &wide));
    // The mapping is still zoomed, so the wide text is compared with the zoomed extent rather than
    // the first one.
    EXPECT_EQ(wide.cx, zoomed.cx);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(GdiText, FaceNamesShowSubstitutions)
{
    Canvas c(10, 10);
    const struct
    {
        const char* asked;
        const char* used;
    } cases[] = {{"Arial", "Liberation Sans"},
                 {"Times New Roman", "Liberation Serif"},
                 {"Courier New", "Liberation Mono"}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.asked);
        HFONT f = MakeFont(k.asked, -12);
        SelectObject(c.dc(), f);
        char name[LF_FACESIZE];
        const int n = GetTextFaceA(c.dc(), sizeof name, name);
        EXPECT_STREQ(name, k.used);
        // The returned length counts the terminating zero.
        EXPECT_EQ(n, static_cast<int>(std::strlen(k.used)) + 1);
        LOGFONTA back;
        ASSERT_EQ(GetObject(f, sizeof back, &back), static_cast<int>(sizeof back));
        EXPECT_STREQ(back.lfFaceName, k.asked) << "the font keeps what was asked for";
        SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
}

// The charset a font is made in: the default one is the system's (ANSI
// here), as a program that reads the user's charset from it expects.
TEST(GdiText, AFontInTheDefaultCharsetIsMadeInTheSystemsCharset)
{
    Canvas c(10, 10);
    const struct
    {
        BYTE asked;
        int made;
    } cases[] = {{DEFAULT_CHARSET, ANSI_CHARSET}, {ANSI_CHARSET, ANSI_CHARSET},
                 {RUSSIAN_CHARSET, RUSSIAN_CHARSET}, {SHIFTJIS_CHARSET, SHIFTJIS_CHARSET}};
    for (const auto& k : cases)
    {
        // The cast prints the charset as a number; a BYTE would be printed as a character.
        SCOPED_TRACE(static_cast<int>(k.asked));
        HFONT f = CreateFontA(18, 0, 0, 0, FW_NORMAL, 0, 0, 0, k.asked, 0, 0, 0, 0, "MS Shell Dlg");
        ASSERT_NE(f, nullptr);
        const HGDIOBJ old = SelectObject(c.dc(), f);
        EXPECT_EQ(GetTextCharset(c.dc()), k.made);
        SelectObject(c.dc(), old);
        DeleteObject(f);
    }
}

TEST(GdiText, GlyphMetricsAreInDevicePixels)
{
    Canvas c(10, 10);
    HFONT f = MakeFont("Arial", -64);
    SelectObject(c.dc(), f);
    GLYPHMETRICS gm;
    // Each entry is a fixed-point number with its fraction first, so {0, 1} is 1.0 and the matrix
    // leaves the glyph unchanged.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    ASSERT_NE(GetGlyphOutlineA(c.dc(), 'H', GGO_METRICS, &gm, 0, nullptr, &identity), GDI_ERROR);
    INT width = 0;
    GetCharWidthA(c.dc(), 'H', 'H', &width);
    EXPECT_EQ(gm.gmCellIncX, width);
    // A capital H is about 0.7 of the character height, so roughly 45 of the 64 pixels; 40 is a
    // loose lower bound. As the letter stands on the baseline, its top lies about as high as its
    // box is tall.
    EXPECT_GT(gm.gmBlackBoxY, 40u);
    EXPECT_GT(gm.gmptGlyphOrigin.y, 40);
    // With no buffer the call returns the size of the outline in bytes. It must exceed one polygon
    // header, since the curves of the contour follow it.
    const DWORD size = GetGlyphOutlineA(c.dc(), 'H', GGO_NATIVE, &gm, 0, nullptr, &identity);
    ASSERT_NE(size, GDI_ERROR);
    ASSERT_GT(size, sizeof(TTPOLYGONHEADER));
    std::vector<BYTE> buf(size);
    EXPECT_EQ(GetGlyphOutlineA(c.dc(), 'H', GGO_NATIVE, &gm, size, buf.data(), &identity), size);
    // Copied out instead of cast, as the byte buffer is not an object of the header's type.
    TTPOLYGONHEADER head;
    std::memcpy(&head, buf.data(), sizeof head);
    EXPECT_EQ(head.dwType, TT_POLYGON_TYPE);

    // Under a zoom of 2 the same logical font is twice as many pixels.
    SetMapMode(c.dc(), MM_ANISOTROPIC);
    // The window extent is still 1 by 1, so this alone doubles the scale.
    SetViewportExtEx(c.dc(), 2, 2, nullptr);
    GLYPHMETRICS zoomed;
    GetGlyphOutlineA(c.dc(), 'H', GGO_METRICS, &zoomed, 0, nullptr, &identity);
    EXPECT_NEAR(zoomed.gmCellIncX, 2 * gm.gmCellIncX, 1);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(GdiText, UpdateCurrentPositionAndEscapement)
{
    Canvas c(200, 200);
    HFONT f = MakeFont("Arial", -20);
    HGDIOBJ old = SelectObject(c.dc(), f);
    SIZE ext;
    GetTextExtentPoint32A(c.dc(), "abc", 3, &ext);
    // With TA_UPDATECP the text starts at the current position and the coordinates passed to
    // TextOutA are ignored. The text therefore begins at (10, 50), not (0, 0), and moves the
    // position on by its extent.
    SetTextAlign(c.dc(), TA_UPDATECP | TA_BASELINE);
    MoveToEx(c.dc(), 10, 50, nullptr);
    TextOutA(c.dc(), 0, 0, "abc", 3);
    POINT cp;
    GetCurrentPositionEx(c.dc(), &cp);
    EXPECT_NEAR(cp.x, 10 + ext.cx, 1);
    EXPECT_EQ(cp.y, 50);
    SelectObject(c.dc(), old);
    DeleteObject(f);

    // Rotated a quarter turn, a row of letters runs upwards.
    Canvas r(200, 200);
    // 900 tenths of a degree are a quarter turn counterclockwise.
    HFONT up = MakeFont("Arial", -20, 900);
    SelectObject(r.dc(), up);
    SetBkMode(r.dc(), TRANSPARENT);
    TextOutA(r.dc(), 100, 180, "HHHHHH", 6);
    const Ink ink = InkBox(r.Pixels());
    ASSERT_TRUE(ink.any());
    // Six letters of about 14 pixels each run up some 87 rows, while the ink across is only one
    // letter height, about 14 pixels, so a factor of 3 leaves ample room.
    EXPECT_GT(ink.bottom - ink.top, 3 * (ink.right - ink.left));
    EXPECT_LE(ink.bottom, 180);
    SelectObject(r.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(up);
}

TEST(GdiText, OpaqueBackgroundAndClippedOutput)
{
    Canvas c(100, 40);
    HFONT f = MakeFont("Arial", -20);
    SelectObject(c.dc(), f);
    SetBkColor(c.dc(), RGB(0, 255, 0));
    SetBkMode(c.dc(), OPAQUE);
    TextOutA(c.dc(), 5, 5, "i", 1);
    EXPECT_EQ(c.Pixels().At(6, 6), RGB(0, 255, 0)) << "the cell behind the glyph is filled";
    c.Clear(RGB(255, 255, 255));
    SetBkMode(c.dc(), TRANSPARENT);
    const RECT clip{0, 0, 20, 40};
    // ETO_OPAQUE fills the rectangle with the background colour even in TRANSPARENT mode. That
    // green counts as ink, so the box starts at 0 although the text starts at 5, and ends at 19
    // because the right edge, 20, is left out.
    ExtTextOutA(c.dc(), 5, 5, ETO_CLIPPED | ETO_OPAQUE, &clip, "MMMMMMMM", 8, nullptr);
    const Ink ink = InkBox(c.Pixels());
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.right, 19) << "nothing outside the rectangle";
    EXPECT_EQ(c.Pixels().At(1, 38), RGB(0, 255, 0));
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(GdiText, InformationContextMeasuresLikeTheScreen)
{
    HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(ic, TECHNOLOGY), DT_RASDISPLAY);
    // An information context can be measured with but not drawn on, so the call must fail.
    EXPECT_FALSE(Rectangle(ic, 0, 0, 5, 5));
    Canvas c(10, 10);
    HFONT f = MakeFont("Arial", -17);
    SelectObject(ic, f);
    SelectObject(c.dc(), f);
    SIZE a, b;
    ASSERT_TRUE(GetTextExtentPoint32A(ic, "measure", 7, &a));
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc(), "measure", 7, &b));
    EXPECT_EQ(a.cx, b.cx);
    EXPECT_EQ(a.cy, b.cy);
    SelectObject(c.dc(), GetStockObject(SYSTEM_FONT));
    // The font is still selected here; deleting the context releases it, so that DeleteObject
    // below can succeed.
    DeleteDC(ic);
    EXPECT_TRUE(DeleteObject(f));
}

namespace
{

struct RunText
{
    const char* name;
    const char* face;
    int height;
    int escapement;
    BYTE quality;
    const char* text;
    int x, y;
    bool clipped = false; // to a box 30 pixels wide from the reference point
};

// Makes and deletes a font of its own on every call, so even equal entries of a run use separately
// created fonts. The clip applies to this one call and is not set on the context.
void DrawRunText(HDC dc, const RunText& t)
{
    LOGFONTA lf;
    lf.lfHeight = t.height;
    lf.lfEscapement = t.escapement;
    lf.lfWeight = FW_NORMAL;
    lf.lfQuality = t.quality;
    lf.lfCharSet = ANSI_CHARSET;
    std::strncpy(lf.lfFaceName, t.face, LF_FACESIZE - 1);
    HFONT f = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    const RECT box{t.x, t.y, t.x + 30, t.y + 40};
    ExtTextOutA(dc, t.x, t.y, t.clipped ? ETO_CLIPPED : 0, t.clipped ? &box : nullptr, t.text,
                static_cast<UINT>(std::strlen(t.text)), nullptr);
    SelectObject(dc, old);
    DeleteObject(f);
}

} // namespace

// Texts drawn in turn on one context, with fonts that differ in face, size,
// angle or quality, a clip, and other drawing between them, each where no other
// draws: every pixel is as the one text that reaches it draws it alone on a
// fresh context.
TEST(GdiText, EachTextOfARunDrawsAsItDoesAlone)
{
    // The clipped text comes first: if its box, 215 to 245 across, stayed in force, the texts
    // after it would be cut away. The last entry repeats the font of the second after other faces,
    // angles and qualities have been used.
    const RunText run[] = {
        {"clipped", "Arial", -20, 0, DEFAULT_QUALITY, "Hamburg", 215, 4, true},
        {"first", "Arial", -20, 0, DEFAULT_QUALITY, "Hamburg", 4, 4},
        {"same face, larger", "Arial", -28, 0, DEFAULT_QUALITY, "Hamburg", 4, 36},
        {"other face", "Courier New", -20, 0, DEFAULT_QUALITY, "Hamburg", 4, 90},
        {"turned", "Arial", -20, 900, DEFAULT_QUALITY, "Wien", 250, 120},
        {"not antialiased", "Arial", -20, 0, NONANTIALIASED_QUALITY, "Hamburg", 130, 4},
        {"antialiased", "Arial", -20, 0, ANTIALIASED_QUALITY, "Hamburg", 130, 36},
        {"first again", "Arial", -20, 0, DEFAULT_QUALITY, "Hamburg", 130, 90},
    };
    const int width = 280, height = 130;
    Canvas together(width, height);
    std::vector<test::Image> alone;
    for (const RunText& t : run)
    {
        DrawRunText(together.dc(), t);
        // A drawing call that is not text, made after each text on both canvases so that their
        // histories match.
        SetPixel(together.dc(), width - 1, height - 1, RGB(0, 0, 255));
        Canvas own(width, height);
        DrawRunText(own.dc(), t);
        SetPixel(own.dc(), width - 1, height - 1, RGB(0, 0, 255));
        alone.push_back(own.Pixels());
    }
    // For each pixel, the lone images are searched for the one text that inks it. That text's
    // colour, or white if there is none, is what the shared canvas must show. The last column is
    // left out because the blue pixel is in every lone image and would count as an overlap.
    const test::Image all = together.Pixels();
    std::vector<int> ink(alone.size(), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width - 1; ++x)
        {
            COLORREF expected = RGB(255, 255, 255);
            int by = -1;
            for (size_t i = 0; i < alone.size(); ++i)
                if (alone[i].At(x, y) != RGB(255, 255, 255))
                {
                    ASSERT_EQ(by, -1) << run[by].name << " and " << run[i].name
                                      << " overlap at " << x << "," << y;
                    by = static_cast<int>(i);
                    expected = alone[i].At(x, y);
                    ++ink[i];
                }
            ASSERT_EQ(all.At(x, y), expected)
                << (by < 0 ? "no text" : run[by].name) << " at " << x << "," << y;
        }
    // Texts that drew nothing would match everywhere, so each must have left a fair amount of ink.
    for (size_t i = 0; i < alone.size(); ++i)
        EXPECT_GT(ink[i], 40) << run[i].name;
    EXPECT_EQ(all.At(width - 1, height - 1), RGB(0, 0, 255));
}
