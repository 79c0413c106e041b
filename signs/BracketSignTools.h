#pragma once
// The Graphics palette's tools for repeat endings, octave lines and
// wickettes. A click places the object through its class's Insert.
#include "win/types.h"

class ScoreView;
struct ToolRecord;

// Status strings when the tool's record has none.
constexpr int kRepeatEndingToolString = 94;
constexpr int kOctaveLineToolString = 95;
constexpr int kWicketteToolString = 92;

int RepeatEndingToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                            win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int OctaveLineToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                          win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// The A key switches the wickette button between its variants 5 and 12.
int WicketteToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                        win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
