#pragma once
// The tool of the Notes palette's Tuplets button and its Tuplets dialog.
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;
struct ToolRecord;

// The dialog's nested flag, toggled at once by its check box.
struct TupletsDialogState
{
    std::uint8_t nested = 0;
};
TupletsDialogState& TupletsDialog();

// The icon (and index) of the tuplet button for a ratio: the standard
// index, else one chosen by the actual count.
std::uint8_t TupletButtonIcon(int actual, int normal);

win::INT_PTR TupletsDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                            win::LPARAM lParam);

// Picked: arms tuplet objects (the click goes to the edit handler, which
// inserts one on the clicked note); picked again while the Notes palette
// shows: the Tuplets dialog.
int TupletToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                      win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
