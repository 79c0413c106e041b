#pragma once
// What the font code needs of a view's drawing context: the attribute DC
// that fonts are selected into and measured on, the output DC drawn on,
// and the size of one device pixel in layout units.
#include "win/types.h"

struct ViewDrawingState;

struct ViewFontContext
{
    win::HDC attributeDC = nullptr;
    win::HDC outputDC = nullptr;
    int pixelUnits = 1;
};

// Gives a view fixed DCs and pixel size in place of its drawing context,
// for measuring without preparing the view DC; forgotten again by
// ForgetViewFontContext.
void SetViewFontContext(ViewDrawingState* view, const ViewFontContext& context);
void ForgetViewFontContext(ViewDrawingState* view);
// The fixed context when one is set, else the view DC's (empty while the
// view DC is closed, and for a null view).
ViewFontContext ViewFontContextOf(ViewDrawingState* view);
// The same DCs without finding the pixel size, which asks the device:
// pixelUnits is a fixed context's or 1. For selecting and drawing.
ViewFontContext ViewFontDCs(ViewDrawingState* view);
// Selects the font into the view's output and attribute DCs; the font the
// attribute DC held before (null when there is no DC).
win::HGDIOBJ SelectViewFont(ViewDrawingState* view, win::HGDIOBJ font);
// The DC to measure on: the view's attribute DC, else a memory DC of the
// program kept for measuring without a window.
win::HDC ViewMeasureDC(ViewDrawingState* view);
