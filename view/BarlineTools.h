#pragma once
// The Barline palette's two tools (Insert Barline and Move Barline) and the
// Shift Barlines dialog that Move Barline opens on a barline.
#include "view/ToolPalette.h"
#include "win/dialog.h"
#include "win/types.h"

class ScoreView;

// The Barline palette's buttons.
constexpr int kInsertBarlineButton = 0;
constexpr int kMoveBarlineButton = 1;

// The cursor of the armed Insert Barline tool.
extern win::HCURSOR gInsertBarlineCursor;

// 1 when the main tool is Barline and its palette's Move Barline button is
// the selected one.
bool MoveBarlineSelected();

int InsertBarlineToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                             win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
int MoveBarlineToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                           win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// The Shift Barlines dialog; its parameter is the start measure (0: the
// view's current measure). OK stores gShiftBarlines and ends with 1.
win::INT_PTR ShiftBarlinesDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                  win::LPARAM lParam);
// Runs the dialog for the measure and applies the shift when it ends with
// OK; 1 then.
int RunShiftBarlinesDialog(ScoreView* view, int measure);
