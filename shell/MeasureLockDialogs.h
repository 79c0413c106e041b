#pragma once
// The score view's "Lock/Unlock Measures" dialog, which sets or clears the
// lock of a range of measures, and "Measurement Display Preference", which
// picks inches or centimetres for the lengths shown.
#include "win/dialog.h"

class ScoreDocument;
class ScoreView;

// The first measure index whose column answers for the displayed number
// (a multi-measure rest answers for the measures it stands for); the
// measure count + 1 when none does.
int MeasureIndexOfNumber(ScoreDocument* document, unsigned number);

// Locks or unlocks the measures whose displayed numbers are from and to
// (all measures with allMeasures), in one undo step. 1 when done, 0 when the
// range is empty ("From/To out of range" has been shown).
int LockMeasureRange(ScoreView* view, unsigned from, unsigned to, bool lock, bool allMeasures);

win::INT_PTR LockMeasuresDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                 win::LPARAM lParam);
win::INT_PTR MeasurementDisplayDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                       win::LPARAM lParam);

// Run from the view (commands 42233 and 42255); the dialog's end value.
int RunLockMeasuresDialog(ScoreView* view, win::HWND owner);
int RunMeasurementDisplayDialog(ScoreView* view);
