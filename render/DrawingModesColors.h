#pragma once
// The colour scheme the drawing modes take their colours, pens and brushes
// from: entries 0-9 colours, 10-22 pens, 23-33 brushes, 34 the page
// background brush.
#include "win/gdi.h"

struct ColorScheme
{
    static constexpr int kColours = 10;
    static constexpr int kFirstPen = 10;
    static constexpr int kPens = 13;
    static constexpr int kFirstBrush = 23;
    static constexpr int kBrushes = 11;
    static constexpr int kPageBackground = 34;

    win::COLORREF Colour(int entry) const;
    win::HPEN Pen(int entry) const;
    win::HBRUSH Brush(int entry) const;

    win::COLORREF colours[kColours] = {};
    win::HPEN pens[kPens] = {};
    win::HBRUSH brushes[kBrushes] = {};
    win::HBRUSH pageBackground = nullptr;
};

// The current scheme, a copy of the fixed or the system scheme
// (render/ColorSchemeMaking.h and shell/ColorSchemes.h build them).
extern ColorScheme gColors;
// The current scheme; the fixed one when none has been chosen yet.
const ColorScheme& CurrentColors();
