#pragma once
// The Clef and Key Signature tools of the staff tools palette: arming,
// the keyboard steps of the sign under the view's measure, and clicks
// that insert a change through the common editing handler.
#include "win/types.h"

#include <cstdint>

class ScoreView;
struct ToolRecord;

constexpr int kClefToolStatusString = 824;
constexpr int kKeyToolStatusString = 825;
// The tool flags both tools arm with.
constexpr int kSignToolFlags = 6;

int ClefToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int KeySignatureToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                            win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
