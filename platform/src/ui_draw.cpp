/*
 * Draws the layer's own interface parts with plain GDI calls: solid bars, 3D edges, labels with an
 * underlined letter and small arrows. Lines, edges and arrows all come down to rectangles filled
 * by FillSolid, which gives exact pixels without pens. Labels go through Visible first, so that
 * measuring and drawing agree on the text without its '&' marks. The colours, background mode and
 * alignment changed on the device context are put back, and text uses the font the caller has
 * selected.
 */
#include "ui_draw.h"

#include <algorithm>

namespace win::detail
{

namespace
{

// "Save &As" gives "Save As" with underline 5, "R&&D" gives "R&D" with -1. Only the first marked
// letter is underlined, and an '&' at the very end is kept as text.
std::string Visible(const std::string& text, int* underline)
{
    std::string out;
    *underline = -1;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '&' && i + 1 < text.size())
        {
            ++i;
            if (text[i] != '&' && *underline < 0)
                *underline = static_cast<int>(out.size());
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

// Both fonts are made at the first call and kept; callers share the handles and must not delete
// them.
HFONT UiFont(bool bold)
{
    // A negative height is the character height without internal leading; 11 pixels is 8 points at
    // 96 dpi.
    static HFONT normal = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                                      "Tahoma");
    static HFONT heavy =
        CreateFontA(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
    return bold ? heavy : normal;
}

void FillSolid(HDC hdc, const RECT& r, COLORREF color)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // The stock DC brush takes its colour from the context, so no brush has to be made and deleted
    // for each fill.
    const COLORREF old = SetDCBrushColor(hdc, color);
    FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    SetDCBrushColor(hdc, old);
}

void DrawEdge3D(HDC hdc, const RECT& r, bool raised)
{
    if (r.right - r.left < 2 || r.bottom - r.top < 2)
        return;
    // "Light" is the top and left side, "dark" the bottom and right. A sunken edge swaps the
    // roles: shadow at the top left, highlight at the bottom right.
    const COLORREF outerLight = GetSysColor(raised ? COLOR_3DLIGHT : COLOR_BTNSHADOW);
    const COLORREF outerDark = GetSysColor(raised ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT);
    const COLORREF innerLight = GetSysColor(raised ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW);
    const COLORREF innerDark = GetSysColor(raised ? COLOR_BTNSHADOW : COLOR_3DLIGHT);
    auto frame = [&](RECT e, COLORREF light, COLORREF dark)
    {
        // The light lines stop one pixel short, so the top right and bottom left corners are dark:
        // in a 10 by 10 rectangle the top line covers x 0 to 8 and the right line all of column 9.
        FillSolid(hdc, RECT{e.left, e.top, e.right - 1, e.top + 1}, light);
        FillSolid(hdc, RECT{e.left, e.top, e.left + 1, e.bottom - 1}, light);
        FillSolid(hdc, RECT{e.left, e.bottom - 1, e.right, e.bottom}, dark);
        FillSolid(hdc, RECT{e.right - 1, e.top, e.right, e.bottom}, dark);
    };
    frame(r, outerLight, outerDark);
    // The inner ring needs 2 by 2 pixels of its own inside the outer one, hence 4.
    if (r.right - r.left >= 4 && r.bottom - r.top >= 4)
        frame(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, innerLight, innerDark);
}

int MnemonicTextWidth(HDC hdc, const std::string& text)
{
    int underline = -1;
    const std::string shown = Visible(text, &underline);
    SIZE size{};
    GetTextExtentPoint32A(hdc, shown.c_str(), static_cast<int>(shown.size()), &size);
    return size.cx;
}

int UiTextHeight(HDC hdc)
{
    TEXTMETRICA tm{};
    GetTextMetricsA(hdc, &tm);
    return tm.tmHeight;
}

void DrawMnemonicText(HDC hdc, int x, int y, const std::string& text, COLORREF color)
{
    int underline = -1;
    const std::string shown = Visible(text, &underline);
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(hdc, color);
    const UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
    TextOutA(hdc, x, y, shown.c_str(), static_cast<int>(shown.size()));
    if (underline >= 0)
    {
        // The line runs from the width of the text before the letter to the width including it, so
        // it fits a proportional font: for "Save As" and 5, the widths of "Save " and "Save A".
        SIZE before{}, through{};
        GetTextExtentPoint32A(hdc, shown.c_str(), underline, &before);
        GetTextExtentPoint32A(hdc, shown.c_str(), underline + 1, &through);
        TEXTMETRICA tm{};
        GetTextMetricsA(hdc, &tm);
        // One free row of pixels stays between the ascent and the line.
        const int line = y + tm.tmAscent + 1;
        FillSolid(hdc, RECT{x + before.cx, line, x + through.cx, line + 1}, color);
    }
    SetTextAlign(hdc, oldAlign);
    SetTextColor(hdc, oldColor);
    SetBkMode(hdc, oldMode);
}

void DrawArrowGlyph(HDC hdc, const RECT& r, char direction, COLORREF color)
{
    const int cx = (r.left + r.right) / 2;
    const int cy = (r.top + r.bottom) / 2;
    // A 16 by 16 rectangle gives size 4, and the lines are 7, 5, 3 and 1 pixels long; the odd
    // lengths let the tip be a single pixel.
    const int size = std::max(2, std::min(r.right - r.left, r.bottom - r.top) / 4);
    // Rows of a triangle, one pixel line at a time, so the glyph is exact.
    for (int i = 0; i < size; ++i)
    {
        RECT line{};
        switch (direction)
        {
        case 'r':
            line = RECT{cx - size / 2 + i, cy - (size - 1 - i), cx - size / 2 + i + 1,
                        cy + (size - i)};
            break;
        case 'l':
            // The mirror of 'r': the longest column is on the right and the steps go left.
            line = RECT{cx + size / 2 - i, cy - (size - 1 - i), cx + size / 2 - i + 1,
                        cy + (size - i)};
            break;
        case 'u':
            // Starts at the tip, so the lines grow downwards: 1, 3, 5, 7.
            line = RECT{cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1};
            break;
        default: // down: the widest row on top
            line = RECT{cx - (size - 1 - i), cy - size / 2 + i, cx + (size - i),
                        cy - size / 2 + i + 1};
            break;
        }
        FillSolid(hdc, line, color);
    }
}

} // namespace win::detail
