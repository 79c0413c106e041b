#pragma once
// Painting one staff of one system: staff lines, barlines, the signs at
// the row start and at changes, measure numbers, brackets and braces, and
// the rules about which staves a system shows and how staves group.
#include "model/ScoreDocument.h"
#include "render/MeasureXRecord.h"

#include <cstdint>

class ScorePage;
class ScoreSystem;
struct ViewDrawingState;
class StaffMeasure;

// Set by the player while it repaints rows to wipe its cursor: rows then
// get their staff lines only.
extern std::uint8_t gStaffLinesOnly;
// Option "OssiaStaves", switched by its command; while off, ossia staves show only where they hold music.
extern std::uint8_t gOssiaStaves;

// Staves the ossia rule hid in each system row during the last paint. This
// is view state: the document is never touched by it. One row per record
// row of the view (every system of a page and a continued one), one bit
// per staff slot of a document.
constexpr int kAutoHiddenRows = kMeasureXRows;
constexpr int kAutoHiddenRowBytes = (ScoreDocument::kStaffSlots + 7) / 8;
extern std::uint8_t gAutoHiddenStaves[kAutoHiddenRows][kAutoHiddenRowBytes];
int IsStaffAutoHidden(int row, int staff);
// 0 when the row or staff lies outside the table.
int MarkStaffAutoHidden(int row, int staff);
void ClearAutoHiddenStaves();
// Clears the table, then (unless gOssiaStaves) marks every ossia staff
// that holds no note or rest in a system of the page.
void HideEmptyOssiaStaves(ScorePage* page);

// Paints staff `staff` of the system over slots firstSlot..lastSlot (slot
// lastSlot + 1 carries the closing barline). Changes nothing in the
// document.
void PaintStaffRow(ScoreSystem* system, ViewDrawingState* view, ScorePage* page, int staff, int firstSlot,
                   int lastSlot);

// The lines of one staff from x over width units, y its bottom line.
void DrawStaffLines(int staff, ViewDrawingState* view, int x, int y, int width);
// 0 when no measure of the range hides its staff lines, else draws the
// lines over each run of measures that show them and returns 1.
int DrawStaffLinesSkippingHidden(ScoreSystem* system, ViewDrawingState* view, ScorePage* page, int staff,
                                 int firstSlot, int lastSlot);
// For an ossia staff while gOssiaStaves is off: the runs of measures of the
// system holding notes or rests, and their count (up to capacity). Other
// staves: 0, with the whole system as the one range.
int OssiaStaffRuns(ScoreSystem* system, ScoreDocument* document, int staff, int* firstSlots,
                   int* lastSlots, int* firstMeasures, int* lastMeasures, int capacity);

// Measure numbering: whether the measure at the slot gets a number now.
int MeasureNumberIsDue(ScoreSystem* system, ViewDrawingState* view, int slot);
void DrawMeasureNumberIfDue(ScoreSystem* system, ViewDrawingState* view, int staff, int slot);
void DrawMeasureNumber(ScoreSystem* system, ViewDrawingState* view, int staff, int slot, int number);

// Layout units a staff of other than five lines is inset at its top (upper
// staff) and bottom (lower staff).
void StaffLineInsets(ScoreDocument* document, int upperStaff, int lowerStaff, int* topInset,
                     int* bottomInset);
// A staff's bottom and top line y in the system, insets applied.
int StaffBottomLineY(ScoreSystem* system, ScoreDocument* document, int staff);
int StaffTopLineY(ScoreSystem* system, ScoreDocument* document, int staff);

int TopStaffOfBarlineGroup(ScoreSystem* system, ScoreDocument* document, int staff);
int BottomStaffOfBarlineGroup(ScoreSystem* system, ScoreDocument* document, int staff);
int TopStaffOfBracket(ScoreSystem* system, ScoreDocument* document, int staff);
int BottomStaffOfBracket(ScoreSystem* system, ScoreDocument* document, int staff);
int TopStaffOfBrace(ScoreSystem* system, ScoreDocument* document, int staff);
int BottomStaffOfBrace(ScoreSystem* system, ScoreDocument* document, int staff);

// 0 when hidden in the system (or hidden there by the ossia rule), and for
// an ossia staff while gOssiaStaves is off; else 1.
int IsStaffShownInSystem(ScoreSystem* system, ScoreDocument* document, int staff);
// The user's hide and unhide of a staff in one system: an edit of the
// document, marked modified. Each returns 1 when it changed something.
int HideStaffInSystem(ScoreSystem* system, ScoreDocument* document, int staff);
int UnhideStaffInSystem(ScoreSystem* system, ScoreDocument* document, int staff);

int StaffMeasureIsEmpty(const StaffMeasure* cell);
int CellHasOnlyGraceNotes(const StaffMeasure* cell);
int IsBetweenGrandStaff(ScoreSystem* system, ScoreDocument* document, int staff, int y);
// The upper staff of the two-staff brace holding the staff when both use
// the same keyboard (or harp) program; 0 otherwise.
int GrandStaffTop(ScoreSystem* system, ScoreDocument* document, int staff);
