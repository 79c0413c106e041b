#pragma once
// The Slur and Tie tools of the Graphics palette: they arm the view's
// mouse editing, which places a new slur or tie through the type's
// Insert, with the arch of the palette button's variant.
#include "view/ToolPalette.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;

// Tool phase 5: picked by a view event that found the tool unarmed.
constexpr int kToolRearm = 5;
constexpr int kSlurStatusString = 56;
constexpr int kTieStatusString = 57;

int SlurToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int TieToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                   win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

namespace pending
{
// PENDING: the Graphics palette (MGTool) keeps its selected button and
// each cycling button its current index; this is the selected button's
// current index (0 Slur, 10 its below variant, 1 Tie, 11 its below
// variant).
extern int gGraphicsPaletteButton;
// PENDING: SyncCurveToolVariant reads the Graphics palette's selected
// record: 0 or 1 set gNewCurveVariant to 0, 10 or 11 to 1.
void SyncCurveToolVariant();
// PENDING: ToolKeyToggle presses the palette's button on the A key's
// release when its selected button is one of the indices (-1 for none),
// so that A cycles the tool's alternates; 1 when it did.
int ToolKeyToggle(ScoreView* view, win::UINT message, win::WPARAM wParam, int a, int b, int c);
// PENDING: CurveVariantToolHandler is the handler of the Slur and Tie
// alternates: index 0 or 1 posts WM_VIEW_TOOL_VARIANT_A to the view's
// window, 10 or 11 WM_VIEW_TOOL_VARIANT_B. The stand-in takes the index
// from the record, or from gGraphicsPaletteButton without one.
int CurveVariantToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                            win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
} // namespace pending
