#pragma once
// The Notes tool and the Rest tool: their tool handlers and the keys,
// commands and pointer moves of the Notes tool that enter nothing.
#include "view/ToolPalette.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;

// Set while the Rest tool is armed.
extern std::uint8_t gRestToolActive;

// The handler of the main palette's Notes button and of the Notes
// palette's duration buttons.
int NotesToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                     win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int NotesToolKeys(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
                  win::LPARAM lParam);
int RestToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
