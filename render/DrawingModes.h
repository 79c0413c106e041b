#pragma once
// Drawing modes of the view DC: colour, pen, brush and mix mode set on both
// DCs together, with what was there given back for restoring.
#include "model/SavedDrawMode.h"
#include "win/gdi.h"

struct ViewDrawingState;

// Each returns the record it fills: the attribute DC's previous values.
SavedDrawMode* SetEraseDrawMode(ViewDrawingState* view, SavedDrawMode* saved);
SavedDrawMode* SetNormalDrawMode(ViewDrawingState* view, SavedDrawMode* saved);
SavedDrawMode* SetGreyedDrawMode(ViewDrawingState* view, SavedDrawMode* saved);
SavedDrawMode* SetPlaybackDrawMode(ViewDrawingState* view, SavedDrawMode* saved);
SavedDrawMode* SetXorDrawMode(ViewDrawingState* view, SavedDrawMode* saved);
SavedDrawMode* SetDrawMode(ViewDrawingState* view, SavedDrawMode* saved, int mixMode, win::HBRUSH brush,
                           win::HPEN pen, win::COLORREF textColour);
void RestoreDrawMode(ViewDrawingState* view, const SavedDrawMode* saved);

// Greyed drawing for one scope when `greyed` is set: the view DC in the
// greyed mode and, when glyphs go to another output DC (a fixed font
// context), that DC's text colour too; both are put back at the end.
class GreyedDrawScope
{
  public:
    GreyedDrawScope(ViewDrawingState* view, win::HDC output, bool greyed);
    ~GreyedDrawScope();
    GreyedDrawScope(const GreyedDrawScope&) = delete;
    GreyedDrawScope& operator=(const GreyedDrawScope&) = delete;

  private:
    ViewDrawingState* view_;
    win::HDC output_ = nullptr;
    win::COLORREF outputInk_ = 0;
    SavedDrawMode saved_;
};
