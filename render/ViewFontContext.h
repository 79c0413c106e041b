#pragma once
// What the font code needs of a view's drawing context: the attribute DC
// that fonts are selected into and measured on, the output DC drawn on,
// and the size of one device pixel in layout units.
#include "win/types.h"

class ScoreView;

// PENDING: the view's drawing context owns its output and attribute DCs and
// its zoom metrics; until it lands a view is given its DCs and pixel size
// here, and a view without them measures on no DC.
struct ViewFontContext
{
    win::HDC attributeDC = nullptr;
    win::HDC outputDC = nullptr;
    int pixelUnits = 1;
};

void SetViewFontContext(ScoreView* view, const ViewFontContext& context);
void ForgetViewFontContext(ScoreView* view);
// The view's context; an empty one for a view without (or null).
ViewFontContext ViewFontContextOf(ScoreView* view);
// Selects the font into the view's output and attribute DCs; the font the
// attribute DC held before (null when there is no DC).
win::HGDIOBJ SelectViewFont(ScoreView* view, win::HGDIOBJ font);
// The DC to measure on: the view's attribute DC, else a memory DC of the
// program kept for measuring without a window.
win::HDC ViewMeasureDC(ScoreView* view);
