#pragma once
// The Performance palette's tools: dynamics (buttons 0-2), tempo marks,
// accel. and rit. (buttons 4-6) and the pedal (button 7, variants 7 down
// and 8 up, switched with the A key). Each arms the view's mouse editing,
// which places the mark through its type's Insert.
#include "view/ToolPalette.h"
#include "win/types.h"

class ScoreView;

int DynamicMarkingToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                              win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int TempoMarkToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                         win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int PedalMarkToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                         win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
