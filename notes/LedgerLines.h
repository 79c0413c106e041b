#pragma once
// Ledger lines of notes: collected while a page is painted, one record
// per staff measure and x, and drawn together when the page is finished
// so that neighbouring lines can be kept apart.
#include "win/gdi.h"

#include <cstdint>

class ScoreView;
class StaffMeasure;
class TimedObject;

constexpr int kLedgerLinesPerRecord = 16;

struct PendingLedgerLine
{
    PendingLedgerLine* next = nullptr;
    StaffMeasure* staffMeasure = nullptr;
    // Left end of the lines, after wrapping into the next system.
    std::int32_t x = 0;
    // The caller's x origin.
    std::int32_t xExtra = 0;
    std::int32_t y[kLedgerLinesPerRecord] = {};
    std::uint16_t width = 0;
    std::uint8_t count = 0;
    std::uint8_t greyed = 0;
};

// Adds a ledger line at y to the record of the view's staff measure and
// x, making one in its sorted place when none exists. 0 when the line
// could not be kept (no memory, or the record already holds 16 lines).
int AddPendingLedgerLine(ScoreView* view, int x, int y, int width, int xOrigin, int greyed);
// Draws every pending record and frees the list; called once at the end
// of painting a page.
void DrawPendingLedgerLines(ScoreView* view);
// Frees the list without drawing (program exit).
void ClearPendingLedgerLines();
// The pending list, first record first (for tests and the page painter).
const PendingLedgerLine* PendingLedgerLines();

// Staff positions of the outer lines of a staff of the line count (0
// counts as 5).
void StaffOuterLines(int lineCount, int* top, int* bottom);
// Whether the chord has heads above its staff (1), below it (2) or both
// (3); 0 when every head lies on or inside the staff. With crossStaff 0
// or 1 only the heads drawn on one staff count, as for
// DrawChordLedgerLines; -1 counts every head.
int ChordLedgerSides(TimedObject* chord, int lineCount, int crossStaff = -1,
                     int toStaffAbove = 0);
// Queues the ledger lines of the chord's heads drawn on one staff: with
// crossStaff 0 the heads on the chord's own staff, else those crossed
// toward the staff above (toStaffAbove 1) or below. x is the chord's x.
void DrawChordLedgerLines(ScoreView* view, TimedObject* chord, int x, int crossStaff,
                          int toStaffAbove);
// The three calls of a chord: crossed above, own staff, crossed below.
void DrawAllChordLedgerLines(ScoreView* view, TimedObject* chord, int x);
// Draws one ledger line at once: hairline, then the bar of the ledger
// width (the shared drawing of notes' and rests' ledger lines).
void DrawLedgerLineNow(ScoreView* view, int x, int y, int width);
// While a head is dragged to point on the view's current staff: one line
// width long, centred on point.x, for each ledger line its place needs,
// drawn with the current pen and drawing mode (so that XOR erases).
void DrawDragLedgerLines(ScoreView* view, win::POINT point, int width);
// The ledger width at the view's current staff.
int LedgerLineWidth(ScoreView* view);
