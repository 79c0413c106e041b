#pragma once
// The Slur and Tie tools of the Graphics palette: they arm the view's
// mouse editing, which places a new slur or tie through the type's
// Insert, with the arch of the palette button's variant.
#include "view/ToolPalette.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;

constexpr int kSlurStatusString = 56;
constexpr int kTieStatusString = 57;

int SlurToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int TieToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                   win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// The current index of the Graphics palette's selected button (0 Slur,
// 10 its below variant, 1 Tie, 11 its below variant).
int GraphicsPaletteIndex();


