#pragma once
// What the view shows of the object under the mouse besides its cursor
// and status text: the object drawn highlighted, and a dotted line to the
// point it is anchored to. Both are drawn in XOR, so that drawing them
// again removes them.
#include "model/ObjectLocator.h"
#include "win/types.h"

class ScoreView;
struct SelectionGrip;

// The owner line shown now; a start of (0, 0) means none.
struct HoverLine
{
    win::POINT start;
    win::POINT end;
    ScoreView* view; // where it is drawn
    ObjectLocator locator; // the view location it was drawn at
};
extern HoverLine gHoverLine;

// The highlight and owner line of the hovered grip and handle (nothing
// when the focus is on the same object).
void ShowHoverHighlight(ScoreView* view, SelectionGrip* grip, SelectionGrip* handle);
// Removes the owner line and repaints the highlighted object's grip.
void ClearHoverHighlight(ScoreView* view, SelectionGrip* grip, SelectionGrip* handle);
// The view whose WM_PAINT is drawing now: what its hover clears meanwhile
// is repainted, not drawn in XOR on the fresh paper.
extern ScoreView* gPaintingView;
// After a paint, which draws the paper without them: the highlight and
// owner line the view shows are drawn again, so that clearing them later
// removes them rather than drawing them anew.
void RedrawHoverFeedback(ScoreView* view);
// The end of the owner line of the hovered grip; false when it gets none.
bool OwnerLineEnd(ScoreView* view, SelectionGrip* grip, win::POINT* end);
