/*
 * Turns two tables of entries into the GDI pens and brushes of a colour scheme and deletes them
 * again. MakePen and MakeBrush read the scheme's colours, so these must be filled in before
 * MakeSchemeObjects runs. FreeSchemeObjects goes by the tables, not the handles, to tell what may
 * be deleted, so it must get the same tables that made the objects. FillFixedColors runs the full
 * round for gCustomColors: free, copy the colours, make.
 */
#include "render/ColorSchemeMaking.h"

ColorScheme gCustomColors;

namespace
{
// A COLORREF is laid out as 0x00BBGGRR, so 0x0000FF is red and 0xFF0000 is blue. The pen and brush
// tables refer to these entries by index.
constexpr win::COLORREF kFixedColours[ColorScheme::kColours] = {
    0xFFFFFF, 0x000000, 0xC0C0C0, 0x0000FF, 0x808000,
    0x800000, 0xA4A0A0, 0x008000, 0xFFFFFF, 0xFF0000};
constexpr win::COLORREF kOlive = 0x008080;

constexpr SchemeEntry kFixedPens[ColorScheme::kPens] = {
    {SchemeMake::Solid, 0},  {SchemeMake::Stock, win::BLACK_PEN}, {SchemeMake::Stock, win::WHITE_PEN},
    {SchemeMake::Solid, 3},  {SchemeMake::Solid, 7},  {SchemeMake::Solid, 2},  {SchemeMake::Solid, 6},
    {SchemeMake::Dotted, 5}, {SchemeMake::Dotted, 9}, {SchemeMake::Solid, 4},  {SchemeMake::Dotted, 4},
    {SchemeMake::Olive, 0},  {SchemeMake::Stock, win::NULL_PEN}};
constexpr SchemeEntry kFixedBrushes[ColorScheme::kBrushes] = {
    {SchemeMake::Solid, 0}, {SchemeMake::Stock, win::BLACK_BRUSH}, {SchemeMake::Stock, win::WHITE_BRUSH},
    {SchemeMake::Solid, 3}, {SchemeMake::Solid, 7}, {SchemeMake::Stock, win::LTGRAY_BRUSH},
    {SchemeMake::Solid, 6}, {SchemeMake::Solid, 5}, {SchemeMake::Solid, 9}, {SchemeMake::Solid, 4},
    {SchemeMake::Stock, win::NULL_BRUSH}};

// True for what a Create call made, which the scheme must delete; stock objects and system colour
// brushes belong to Windows.
bool Owned(const SchemeEntry& entry)
{
    return entry.make == SchemeMake::Solid || entry.make == SchemeMake::Dotted ||
           entry.make == SchemeMake::Olive;
}

win::HPEN MakePen(const ColorScheme& scheme, const SchemeEntry& entry)
{
    switch (entry.make)
    {
    case SchemeMake::Stock:
        return static_cast<win::HPEN>(win::GetStockObject(entry.value));
    case SchemeMake::Solid:
        return win::CreatePen(win::PS_SOLID, 1, scheme.colours[entry.value]);
    case SchemeMake::Dotted:
        // The width has to stay 1: CreatePen draws a wider dotted pen as a solid line.
        return win::CreatePen(win::PS_DOT, 1, scheme.colours[entry.value]);
    case SchemeMake::Olive:
        return win::CreatePen(win::PS_DOT, 1, kOlive);
    case SchemeMake::SysBrush:
        break;
    }
    return nullptr;
}

win::HBRUSH MakeBrush(const ColorScheme& scheme, const SchemeEntry& entry, const int* slots)
{
    switch (entry.make)
    {
    case SchemeMake::Stock:
        return static_cast<win::HBRUSH>(win::GetStockObject(entry.value));
    case SchemeMake::Solid:
        return win::CreateSolidBrush(scheme.colours[entry.value]);
    case SchemeMake::SysBrush:
        // The entry's value is an index into slots, not a system colour itself; without slots the
        // brush is null.
        return slots ? win::GetSysColorBrush(slots[entry.value]) : nullptr;
    case SchemeMake::Dotted:
    case SchemeMake::Olive:
        break;
    }
    return nullptr;
}
} // namespace

void MakeSchemeObjects(ColorScheme& scheme, const SchemePens& pens, const SchemeBrushes& brushes,
                       const int* slots)
{
    // Handles already in the scheme are overwritten, not deleted, so owned objects have to be
    // freed before this.
    for (int i = 0; i < ColorScheme::kPens; ++i)
        scheme.pens[i] = MakePen(scheme, pens[i]);
    for (int i = 0; i < ColorScheme::kBrushes; ++i)
        scheme.brushes[i] = MakeBrush(scheme, brushes[i], slots);
}

void FreeSchemeObjects(ColorScheme& scheme, const SchemePens& pens, const SchemeBrushes& brushes)
{
    for (int i = 0; i < ColorScheme::kPens; ++i)
    {
        // For example, a {Solid, 3} pen is deleted and cleared, while a {Stock, BLACK_PEN} one
        // keeps its handle.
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
    // Neither table describes the page background, so it is deleted whenever there is one;
    // clearing it keeps a second call from deleting it twice.
    if (scheme.pageBackground)
        win::DeleteObject(scheme.pageBackground);
    scheme.pageBackground = nullptr;
}

void FreeFixedColors()
{
    FreeSchemeObjects(gCustomColors, kFixedPens, kFixedBrushes);
}

void FillFixedColors()
{
    FreeFixedColors();
    for (int i = 0; i < ColorScheme::kColours; ++i)
        gCustomColors.colours[i] = kFixedColours[i];
    // Null slots will do because kFixedBrushes has no SysBrush entry.
    MakeSchemeObjects(gCustomColors, kFixedPens, kFixedBrushes, nullptr);
}
