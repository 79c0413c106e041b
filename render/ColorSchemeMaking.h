#pragma once
// How a colour scheme's pens and brushes are made from its colours, and the
// fixed scheme, which is data alone: layout and paint build it themselves
// when no program has chosen a scheme (shell/ColorSchemes.h chooses).
#include "render/DrawingModesColors.h"

enum class SchemeMake
{
    Stock,     // stock object `value`
    Solid,     // solid pen or brush of colour entry `value`
    Dotted,    // dotted pen of colour entry `value`
    Olive,     // dotted pen of olive
    SysBrush,  // system brush of slot `value`
};

struct SchemeEntry
{
    SchemeMake make;
    int value;
};

using SchemePens = SchemeEntry[ColorScheme::kPens];
using SchemeBrushes = SchemeEntry[ColorScheme::kBrushes];

// Makes the pens 10-22 and brushes 23-33 from the scheme's colours; slots
// gives the system colour index of each SysBrush slot (null: none used).
// The page background is the caller's.
void MakeSchemeObjects(ColorScheme& scheme, const SchemePens& pens, const SchemeBrushes& brushes,
                       const int* slots);
// Deletes the pens and brushes MakeSchemeObjects made and the page
// background, and clears them; stock and system objects are left alone.
void FreeSchemeObjects(ColorScheme& scheme, const SchemePens& pens, const SchemeBrushes& brushes);

// The fixed scheme.
extern ColorScheme gCustomColors;
// Frees gCustomColors' pens, brushes and page background.
void FreeFixedColors();
// Sets gCustomColors to the fixed colours with new pens and brushes, after
// freeing what it held; its page background is left null for the caller.
void FillFixedColors();
