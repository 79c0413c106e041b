#pragma once
// The Time Signature tool and the keyboard steps of the meter: stepping
// the numerator or the beat unit to the end of the piece, a click that
// opens the Time Signature dialog on a measure, and taking a change out.
#include "signs/ToolServices.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;
struct ToolRecord;

// Undo steps and the help topic of the tool use this type code.
constexpr std::uint8_t kTimeSignatureType = 16;
constexpr int kTimeToolStatusString = 826;
constexpr int kTimeToolNameString = 68;
constexpr std::uint32_t kDeleteCommand = 57632;
// The staff step at or above which a step changes the numerator: the
// middle line of a five-line staff.
constexpr int kNumeratorStepLimit = -4;

// The insertion point over the upper half of the staff steps the
// numerator by step, otherwise the beat unit (up: a longer beat) from
// the view's measure to the end of the piece. 0 when refused.
int StepTimeSignature(ScoreView* view, int step);

// The view's measure, when it starts a time change, takes the meter in
// force before it, through the next change. 0 when there is none to take
// out (measure 1 or a measure that continues the meter) or when refused.
int DeleteTimeSignatureChange(ScoreView* view);

// The tool's handler (phases as for every palette tool).
int TimeSignatureToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                             win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
