#include "shell/ColorSchemes.h"

#include "render/DrawingContextServices.h"
#include "render/PagePaint.h"
#include "shell/AllSettings.h"
#include "text/BitmapFile.h"
#include "view/ScoreView.h"

ColorScheme gCustomColors;
ColorScheme gSystemScheme;

namespace
{
constexpr win::COLORREF kFixedColours[ColorScheme::kColours] = {
    0xFFFFFF, 0x000000, 0xC0C0C0, 0x0000FF, 0x808000,
    0x800000, 0xA4A0A0, 0x008000, 0xFFFFFF, 0xFF0000};
constexpr win::COLORREF kOlive = 0x008080;

constexpr int kSlotIndex[kSystemSlots] = {
    win::COLOR_WINDOW,       win::COLOR_WINDOWTEXT,   win::COLOR_GRAYTEXT,
    win::COLOR_HIGHLIGHTTEXT, win::COLOR_ACTIVECAPTION, win::COLOR_HIGHLIGHTTEXT,
    win::COLOR_ACTIVEBORDER, win::COLOR_BTNTEXT,      win::COLOR_APPWORKSPACE,
    win::COLOR_HIGHLIGHT};

enum class Make
{
    Stock,     // stock object `value`
    Solid,     // solid pen or brush of colour entry `value`
    Dotted,    // dotted pen of colour entry `value`
    Olive,     // dotted pen of olive
    SysBrush,  // system brush of slot `value`
};

struct Entry
{
    Make make;
    int value;
};

// Pens 10-22 and brushes 23-33 of each scheme.
constexpr Entry kFixedPens[ColorScheme::kPens] = {
    {Make::Solid, 0},  {Make::Stock, win::BLACK_PEN}, {Make::Stock, win::WHITE_PEN},
    {Make::Solid, 3},  {Make::Solid, 7},  {Make::Solid, 2},  {Make::Solid, 6},
    {Make::Dotted, 5}, {Make::Dotted, 9}, {Make::Solid, 4},  {Make::Dotted, 4},
    {Make::Olive, 0},  {Make::Stock, win::NULL_PEN}};
constexpr Entry kSystemPens[ColorScheme::kPens] = {
    {Make::Solid, 0},  {Make::Solid, 1},  {Make::Solid, 8},
    {Make::Solid, 3},  {Make::Solid, 7},  {Make::Solid, 2},  {Make::Solid, 6},
    {Make::Solid, 5},  {Make::Dotted, 9}, {Make::Solid, 4},  {Make::Dotted, 4},
    {Make::Olive, 0},  {Make::Stock, win::NULL_PEN}};
constexpr Entry kFixedBrushes[ColorScheme::kBrushes] = {
    {Make::Solid, 0}, {Make::Stock, win::BLACK_BRUSH}, {Make::Stock, win::WHITE_BRUSH},
    {Make::Solid, 3}, {Make::Solid, 7}, {Make::Stock, win::LTGRAY_BRUSH},
    {Make::Solid, 6}, {Make::Solid, 5}, {Make::Solid, 9}, {Make::Solid, 4},
    {Make::Stock, win::NULL_BRUSH}};
constexpr Entry kSystemBrushes[ColorScheme::kBrushes] = {
    {Make::SysBrush, 0}, {Make::SysBrush, 1}, {Make::SysBrush, 8},
    {Make::SysBrush, 3}, {Make::SysBrush, 7}, {Make::SysBrush, 2},
    {Make::SysBrush, 6}, {Make::Solid, 5},    {Make::Solid, 9}, {Make::SysBrush, 4},
    {Make::Stock, win::NULL_BRUSH}};

int gSystemSlots[kSystemSlots] = {};

bool Owned(const Entry& entry)
{
    return entry.make == Make::Solid || entry.make == Make::Dotted || entry.make == Make::Olive;
}

win::HPEN MakePen(const ColorScheme& scheme, const Entry& entry)
{
    switch (entry.make)
    {
    case Make::Stock:
        return static_cast<win::HPEN>(win::GetStockObject(entry.value));
    case Make::Solid:
        return win::CreatePen(win::PS_SOLID, 1, scheme.colours[entry.value]);
    case Make::Dotted:
        return win::CreatePen(win::PS_DOT, 1, scheme.colours[entry.value]);
    case Make::Olive:
        return win::CreatePen(win::PS_DOT, 1, kOlive);
    case Make::SysBrush:
        break;
    }
    return nullptr;
}

win::HBRUSH MakeBrush(const ColorScheme& scheme, const Entry& entry)
{
    switch (entry.make)
    {
    case Make::Stock:
        return static_cast<win::HBRUSH>(win::GetStockObject(entry.value));
    case Make::Solid:
        return win::CreateSolidBrush(scheme.colours[entry.value]);
    case Make::SysBrush:
        return win::GetSysColorBrush(gSystemSlots[entry.value]);
    case Make::Dotted:
    case Make::Olive:
        break;
    }
    return nullptr;
}

// A pattern brush of the pattern file, or a solid brush of colour 0 with
// the pattern switched off.
win::HBRUSH MakePageBackground(const ColorScheme& scheme)
{
    if (gUsePattern && gPatternPath[0])
    {
        if (win::HBITMAP bitmap = LoadBitmapFile(gPatternPath))
        {
            win::LOGBRUSH pattern;
            pattern.lbStyle = win::BS_PATTERN;
            pattern.lbHatch = reinterpret_cast<win::ULONG_PTR>(bitmap);
            win::HBRUSH brush = win::CreateBrushIndirect(&pattern);
            win::DeleteObject(bitmap);
            if (brush)
                return brush;
        }
    }
    if (gUsePattern || gPatternPath[0])
    {
        gPatternPath[0] = '\0';
        gUsePattern = 0;
    }
    return win::CreateSolidBrush(scheme.colours[0]);
}

void Fill(ColorScheme& scheme, const Entry (&pens)[ColorScheme::kPens],
          const Entry (&brushes)[ColorScheme::kBrushes])
{
    for (int i = 0; i < ColorScheme::kPens; ++i)
        scheme.pens[i] = MakePen(scheme, pens[i]);
    for (int i = 0; i < ColorScheme::kBrushes; ++i)
        scheme.brushes[i] = MakeBrush(scheme, brushes[i]);
    scheme.pageBackground = MakePageBackground(scheme);
}

void Free(ColorScheme& scheme, const Entry (&pens)[ColorScheme::kPens],
          const Entry (&brushes)[ColorScheme::kBrushes])
{
    for (int i = 0; i < ColorScheme::kPens; ++i)
    {
        if (Owned(pens[i]) && scheme.pens[i])
            win::DeleteObject(scheme.pens[i]);
        if (Owned(pens[i]))
            scheme.pens[i] = nullptr;
    }
    for (int i = 0; i < ColorScheme::kBrushes; ++i)
    {
        if (Owned(brushes[i]) && scheme.brushes[i])
            win::DeleteObject(scheme.brushes[i]);
        if (Owned(brushes[i]))
            scheme.brushes[i] = nullptr;
    }
    if (scheme.pageBackground)
        win::DeleteObject(scheme.pageBackground);
    scheme.pageBackground = nullptr;
}

int SystemColourCount()
{
    if (gWindowsVersion < 0x500)
        return 21;
    return gWindowsVersion == 0x500 ? 29 : 31;
}
} // namespace

void ChooseSystemSlots(const win::COLORREF* colours, int count, int (&slots)[kSystemSlots])
{
    for (int k = 0; k < kSystemSlots; ++k)
        slots[k] = kSlotIndex[k] < count ? kSlotIndex[k] : count - 1;
    const auto taken = [&](win::COLORREF colour, int k) {
        for (int j = 0; j < k; ++j)
            if (colours[slots[j]] == colour)
                return true;
        return false;
    };
    for (int k = 1; k < kSystemSlots; ++k)
    {
        if (!taken(colours[slots[k]], k))
            continue;
        slots[k] = 1;
        for (int i = 0; i < count; ++i)
        {
            if (i != 1 && !taken(colours[i], k))
            {
                slots[k] = i;
                break;
            }
        }
    }
}

void FreeFixedColors()
{
    Free(gCustomColors, kFixedPens, kFixedBrushes);
}

void FreeSystemColors()
{
    Free(gSystemScheme, kSystemPens, kSystemBrushes);
}

void BuildFixedColors()
{
    FreeFixedColors();
    for (int i = 0; i < ColorScheme::kColours; ++i)
        gCustomColors.colours[i] = kFixedColours[i];
    Fill(gCustomColors, kFixedPens, kFixedBrushes);
}

void BuildSystemColors()
{
    FreeSystemColors();
    win::COLORREF read[31] = {};
    const int count = SystemColourCount();
    for (int i = 0; i < count; ++i)
        read[i] = win::GetSysColor(i);
    ChooseSystemSlots(read, count, gSystemSlots);
    for (int k = 0; k < kSystemSlots; ++k)
        gSystemScheme.colours[k] = read[gSystemSlots[k]];
    Fill(gSystemScheme, kSystemPens, kSystemBrushes);
}

void UseSystemColors()
{
    FreeFixedColors();
    BuildSystemColors();
    gColors = gSystemScheme;
}

void UseFixedColors()
{
    FreeSystemColors();
    BuildFixedColors();
    gColors = gCustomColors;
}

void SetBackgroundPattern(ScoreView* view, bool on)
{
    gUsePattern = on ? 1 : 0;
    if (view)
    {
        // The old page brush must not stay selected while it is deleted.
        DrawingContext& dc = view->viewDC;
        if (dc.outputDC())
            win::SelectObject(dc.outputDC(), gColors.Brush(ColorScheme::kFirstBrush));
        if (dc.attributeDC() && dc.attributeDC() != dc.outputDC())
            win::SelectObject(dc.attributeDC(), gColors.Brush(ColorScheme::kFirstBrush));
    }
    ColorScheme* owner = nullptr;
    if (gColors.pageBackground && gColors.pageBackground == gCustomColors.pageBackground)
        owner = &gCustomColors;
    else if (gColors.pageBackground && gColors.pageBackground == gSystemScheme.pageBackground)
        owner = &gSystemScheme;
    if (!owner)
    {
        gPatternPath[0] = '\0';
        gUsePattern = 0;
        return;
    }
    win::DeleteObject(owner->pageBackground);
    owner->pageBackground = MakePageBackground(*owner);
    gColors.pageBackground = owner->pageBackground;
}
