#include "render/DrawingModesColors.h"

#include "render/ColorSchemeMaking.h"
#include "render/PagePaint.h"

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

const ColorScheme& CurrentColors()
{
    // No program chose a scheme: the fixed one on a plain page, as the
    // shell's fixed scheme is when no pattern can be loaded.
    if (!gColors.pens[0])
    {
        FillFixedColors();
        gCustomColors.pageBackground = win::CreateSolidBrush(gCustomColors.colours[0]);
        gUsePattern = 0;
        gColors = gCustomColors;
    }
    return gColors;
}
