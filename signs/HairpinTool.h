#pragma once
// The hairpin tool of the Graphics palette: it arms the view's mouse
// editing, which places a new hairpin through the type's Insert; its two
// variants choose a crescendo or a diminuendo.
#include "view/ToolPalette.h"
#include "win/types.h"

class ScoreView;

constexpr int kHairpinStatusString = 1433;
constexpr int kHairpinButton = 2;
constexpr int kDiminuendoButton = 13;

int HairpinToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                       win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
