#pragma once
// The readout of the current staff and measure, and moving the mouse
// pointer to a point of a view.
#include <cstddef>
#include <cstdint>

class ScoreDocument;
class ScoreView;

// Set when the program moved the pointer: the view's next mouse move then
// goes to default processing instead of the tools.
extern std::uint8_t gMouseMovedByProgram;

// The readout text of a staff and a displayed measure number.
void FormatMeasureBeat(char* out, std::size_t size, int staff, int measureNumber);
// Writes the staff and the displayed number of the measure (of the active
// view's document when none is given) to the readout window.
void ShowMeasureBeat(int staff, int measure, ScoreDocument* document = nullptr);

// Stores the logical point as the insertion point and puts the pointer there.
void MoveMouseTo(ScoreView* view, int x, int y);
// Only for a point on the view's page: as MoveMouseTo, then the location
// moves to the point and the readout shows it.
void MoveMouseAndLocate(ScoreView* view, int x, int y);
// Puts the pointer at its own position, so that its window gets a move.
void RefreshCursorPosition();
