#pragma once
// The small dialogs that ask for one playback property of the selected
// notes ("Note Timbre", "Transpose", "Set Key Velocity", "Set Note Attack
// Offset", "Set Note Release Offset", "Cross-staff Setting") and "Set
// Default Note Durations".
#include "win/dialog.h"

#include <cstdint>

class ScoreView;

// The values the note dialogs leave for the command that applies them;
// they keep their values for the program run.
struct NoteMidiValues
{
    // -1 the staff's default, 0..3 timbre 1..4.
    std::int8_t timbre = -1;
    std::int8_t transposeSteps = 0;
    // 0 chromatic (whole measures), 1 staff degrees (selected notes).
    std::uint8_t transposeMode = 0;
    std::int8_t velocity = 0;
    std::int16_t attack = 0;
    std::int16_t release = 0;
    std::uint8_t crossStaff = 1;
};
extern NoteMidiValues gNoteMidiValues;

constexpr int kTransposeStepLimit = 32;
constexpr int kVelocityLimit = 127;
constexpr int kLeastDurationPercent = 25;
constexpr int kMostDurationPercent = 120;

win::INT_PTR NoteTimbreDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR TransposeDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR KeyVelocityDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR AttackOffsetDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR ReleaseOffsetDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR CrossStaffDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR DefaultDurationsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

// Run for the view; the dialog's end value (1 OK, 2 Cancel). The attack and
// release dialogs take their ranges and values from the last
// SetNoteDelayRange.
int RunNoteTimbreDialog(ScoreView* view);
int RunTransposeDialog(ScoreView* view);
int RunKeyVelocityDialog(ScoreView* view);
int RunAttackOffsetDialog(ScoreView* view);
int RunReleaseOffsetDialog(ScoreView* view);
int RunCrossStaffDialog(ScoreView* view);
// Score view command 40416; OK is one undo step.
int RunDefaultDurationsDialog(ScoreView* view);
