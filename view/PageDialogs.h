#pragma once
// The Insert Pages (822) and Delete Pages (814) dialogs of the Edit menu's
// Page commands.
#include "win/dialog.h"
#include "win/types.h"

class ScoreView;

win::INT_PTR InsertPagesDialogProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                   win::LPARAM lParam);
win::INT_PTR DeletePagesDialogProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                   win::LPARAM lParam);

// Run the dialogs on the view; the dialog's result (1 after OK).
int RunInsertPagesDialog(ScoreView* view);
int RunDeletePagesDialog(ScoreView* view);
