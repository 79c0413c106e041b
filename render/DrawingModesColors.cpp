#include "render/DrawingModesColors.h"

namespace
{

constexpr win::COLORREF kFixedColours[ColorScheme::kColours] = {
    0xFFFFFF, 0x000000, 0xC0C0C0, 0x0000FF, 0x808000,
    0x800000, 0xA4A0A0, 0x008000, 0xFFFFFF, 0xFF0000};

// Colour entry of each pen and brush; -1 for a stock or null object.
constexpr int kPenColour[ColorScheme::kPens] = {0, -1, -1, 3, 7, 2, 5, 6, 9, 4, 4, 8, -1};
constexpr bool kPenDotted[ColorScheme::kPens] = {false, false, false, false, false, false, false,
                                                 false, true,  false, true,  false, false};
constexpr int kBrushColour[ColorScheme::kBrushes] = {0, -1, 2, 3, 7, -1, 5, 6, 9, 4, -1};
// Stock object of each entry whose colour entry is -1.
constexpr int kPenStock[ColorScheme::kPens] = {
    0, win::BLACK_PEN, win::WHITE_PEN, 0, 0, 0, 0, 0, 0, 0, 0, 0, win::NULL_PEN};
constexpr int kBrushStock[ColorScheme::kBrushes] = {
    0, win::BLACK_BRUSH, 0, 0, 0, win::LTGRAY_BRUSH, 0, 0, 0, 0, win::NULL_BRUSH};

void DropObjects(ColorScheme& scheme)
{
    for (int i = 0; i < ColorScheme::kPens; ++i)
    {
        if (scheme.pens[i] && kPenColour[i] >= 0)
            win::DeleteObject(scheme.pens[i]);
        scheme.pens[i] = nullptr;
    }
    for (int i = 0; i < ColorScheme::kBrushes; ++i)
    {
        if (scheme.brushes[i] && kBrushColour[i] >= 0)
            win::DeleteObject(scheme.brushes[i]);
        scheme.brushes[i] = nullptr;
    }
    scheme.pageBackground = nullptr;
}

} // namespace

ColorScheme gColors;

win::COLORREF ColorScheme::Colour(int entry) const
{
    return entry >= 0 && entry < kColours ? colours[entry] : 0;
}

win::HPEN ColorScheme::Pen(int entry) const
{
    const int i = entry - kFirstPen;
    return i >= 0 && i < kPens ? pens[i] : nullptr;
}

win::HBRUSH ColorScheme::Brush(int entry) const
{
    if (entry == kPageBackground)
        return pageBackground;
    const int i = entry - kFirstBrush;
    return i >= 0 && i < kBrushes ? brushes[i] : nullptr;
}

void UseFixedColors()
{
    DropObjects(gColors);
    for (int i = 0; i < ColorScheme::kColours; ++i)
        gColors.colours[i] = kFixedColours[i];
    for (int i = 0; i < ColorScheme::kPens; ++i)
    {
        gColors.pens[i] = kPenColour[i] >= 0
                              ? win::CreatePen(kPenDotted[i] ? win::PS_DOT : win::PS_SOLID, 1,
                                               kFixedColours[kPenColour[i]])
                              : static_cast<win::HPEN>(win::GetStockObject(kPenStock[i]));
    }
    for (int i = 0; i < ColorScheme::kBrushes; ++i)
    {
        gColors.brushes[i] = kBrushColour[i] >= 0
                                 ? win::CreateSolidBrush(kFixedColours[kBrushColour[i]])
                                 : static_cast<win::HBRUSH>(win::GetStockObject(kBrushStock[i]));
    }
    gColors.pageBackground = gColors.brushes[0];
}

const ColorScheme& CurrentColors()
{
    if (!gColors.pens[0])
        UseFixedColors();
    return gColors;
}
