#pragma once
// The tool of the Notes palette's Tuplets button.
#include "win/types.h"

class ScoreView;
struct ToolRecord;

int TupletToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                      win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
