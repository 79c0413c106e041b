#pragma once
// Modal dialogs opened on behalf of a view: whatever the dialog does to the
// view's location (page, system, staff, measure, voice) is undone when it
// closes.
#include "win/dialog.h"
#include "win/types.h"

class DialogObject;
class ScoreView;

// Result of a runner that had nothing to run (as for Cancel).
constexpr win::INT_PTR kViewDialogNotRun = 2;

// The dialog's result; kViewDialogNotRun without a procedure or an id.
win::INT_PTR RunViewDialog(ScoreView* view, win::HWND owner, win::DLGPROC proc, int dialogId);
