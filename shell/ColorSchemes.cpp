/*
 * Builds, frees and switches between the fixed colour scheme and one derived from the system
 * colours. A system build reads the colours, picks ten that differ where it can, makes the pens
 * and brushes and adds the page background last. The Use functions free the other scheme first and
 * copy the new one into gColors, so gColors shares its handles with the scheme it came from. Code
 * that replaces a handle must therefore update both, as SetBackgroundPattern does.
 */
#include "shell/ColorSchemes.h"

#include "render/DrawingContextServices.h"
#include "render/PagePaint.h"
#include "shell/AllSettings.h"
#include "text/BitmapFile.h"
#include "view/ScoreView.h"

ColorScheme gSystemScheme;

namespace
{
// The preferred system colour of each slot. Slot 5 repeats slot 3's preference, so
// ChooseSystemSlots has to find it a substitute.
constexpr int kSlotIndex[kSystemSlots] = {
    win::COLOR_WINDOW,       win::COLOR_WINDOWTEXT,   win::COLOR_GRAYTEXT,
    win::COLOR_HIGHLIGHTTEXT, win::COLOR_ACTIVECAPTION, win::COLOR_HIGHLIGHTTEXT,
    win::COLOR_ACTIVEBORDER, win::COLOR_BTNTEXT,      win::COLOR_APPWORKSPACE,
    win::COLOR_HIGHLIGHT};

// Pens 10-22 and brushes 23-33 of the system scheme.
constexpr SchemeEntry kSystemPens[ColorScheme::kPens] = {
    {SchemeMake::Solid, 0},  {SchemeMake::Solid, 1},  {SchemeMake::Solid, 8},
    {SchemeMake::Solid, 3},  {SchemeMake::Solid, 7},  {SchemeMake::Solid, 2},  {SchemeMake::Solid, 6},
    {SchemeMake::Solid, 5},  {SchemeMake::Dotted, 9}, {SchemeMake::Solid, 4},  {SchemeMake::Dotted, 4},
    {SchemeMake::Olive, 0},  {SchemeMake::Stock, win::NULL_PEN}};
constexpr SchemeEntry kSystemBrushes[ColorScheme::kBrushes] = {
    {SchemeMake::SysBrush, 0}, {SchemeMake::SysBrush, 1}, {SchemeMake::SysBrush, 8},
    {SchemeMake::SysBrush, 3}, {SchemeMake::SysBrush, 7}, {SchemeMake::SysBrush, 2},
    {SchemeMake::SysBrush, 6}, {SchemeMake::Solid, 5},    {SchemeMake::Solid, 9}, {SchemeMake::SysBrush, 4},
    {SchemeMake::Stock, win::NULL_BRUSH}};

int gSystemSlots[kSystemSlots] = {};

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
            // A GDI pattern brush does not need its source bitmap once made, so the bitmap is
            // deleted whether or not the brush was created.
            win::DeleteObject(bitmap);
            if (brush)
                return brush;
        }
    }
    // Reached with the pattern off or unusable: the path is forgotten too, so later builds go
    // straight to the solid brush.
    if (gUsePattern || gPatternPath[0])
    {
        gPatternPath[0] = '\0';
        gUsePattern = 0;
    }
    return win::CreateSolidBrush(scheme.colours[0]);
}

int SystemColourCount()
{
    // The largest answer, 31, is also the size of the array BuildSystemColors reads into.
    if (gWindowsVersion < 0x500)
        return 21;
    return gWindowsVersion == 0x500 ? 29 : 31;
}
} // namespace

void ChooseSystemSlots(const win::COLORREF* colours, int count, int (&slots)[kSystemSlots])
{
    // An index this system does not have falls back to the last colour read.
    for (int k = 0; k < kSystemSlots; ++k)
        slots[k] = kSlotIndex[k] < count ? kSlotIndex[k] : count - 1;
    // Compares colour values, not indices, since two system colours can be set alike.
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
        // Index 1 stays when no unused colour is left. With three colours A, A, B, each preference
        // clamps to 2: slot 0 keeps B, slot 1 takes index 0, and the later slots end at 1.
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

void FreeSystemColors()
{
    FreeSchemeObjects(gSystemScheme, kSystemPens, kSystemBrushes);
}

void BuildFixedColors()
{
    FillFixedColors();
    // Made after FillFixedColors, because the solid background takes colours[0].
    gCustomColors.pageBackground = MakePageBackground(gCustomColors);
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
    MakeSchemeObjects(gSystemScheme, kSystemPens, kSystemBrushes, gSystemSlots);
    gSystemScheme.pageBackground = MakePageBackground(gSystemScheme);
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
    // The handle shared with gColors tells which scheme is current; the null tests keep two empty
    // handles from counting as a match.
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
    // The scheme and its copy in gColors both get the new brush, or one would keep the deleted
    // handle.
    win::DeleteObject(owner->pageBackground);
    owner->pageBackground = MakePageBackground(*owner);
    gColors.pageBackground = owner->pageBackground;
}
