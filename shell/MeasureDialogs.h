#pragma once
// The dialogs of the measure the view stands on: "Barlines" (kind, hiding,
// repeats and length of its barline), "Set Measure Number", "Hide Measure
// Objects" and "Show Measure Objects".
#include "win/dialog.h"

#include <cstdint>

class ScoreView;

// Where a barline stands in its system.
enum class BarlinePlace
{
    Opening,
    Inner,
    Closing
};

// The barline byte (start kind in the high nibble, end kind in the low one)
// after the Barlines dialog chose kind code at that place; m is the measure
// whose column holds the byte.
std::uint8_t BarlineByteForKind(std::uint8_t old, int code, BarlinePlace place, int m);

// A column width scaled by newLength / oldLength, limited to the widest
// measure the layout takes; the width itself when oldLength is 0.
std::uint16_t ScaledMeasureWidth(int width, int newLength, int oldLength);

win::INT_PTR BarlinesDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR SetMeasureNumberDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                     win::LPARAM lParam);
win::INT_PTR HideMeasureObjectsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                       win::LPARAM lParam);
win::INT_PTR ShowMeasureObjectsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                       win::LPARAM lParam);

// Each runs its dialog over owner for the view's current measure and staff;
// the dialog's end value (2 without a view).
int RunBarlinesDialog(ScoreView* view, win::HWND owner);
int RunSetMeasureNumberDialog(ScoreView* view, win::HWND owner);
int RunHideMeasureObjectsDialog(ScoreView* view, win::HWND owner);
int RunShowMeasureObjectsDialog(ScoreView* view, win::HWND owner);
