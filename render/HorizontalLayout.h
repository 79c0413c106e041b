#pragma once
// The x positions of the measures of a system: which start signs each
// measure shows, where they stand, where its notes begin and what room its
// end needs, kept per system row in the view's MeasureXRecords.
#include "render/MeasureXRecord.h"

#include <cstdint>

class ScoreDocument;
class ScorePage;
class ScoreSystem;
struct ViewDrawingState;

// The most measures a system holds.
extern std::uint8_t gMaxMeasuresPerSystem;

// The row of the view's records a system uses: its row byte, or the layout
// page's system count for a system continued from the previous page.
int SystemRecordRow(const ScoreSystem* system, const ViewDrawingState* view);
// The record of a row and slot; null outside the table.
MeasureXRecord* MeasureXRecordAt(ViewDrawingState* view, int row, int slot);
// The record of a measure of a system, read through SystemRecordRow.
MeasureXRecord* MeasureXRecordOfMeasure(ViewDrawingState* view, const ScoreSystem* system, int measure);

// The record the view's layout gave a measure of the system (the measure
// after its last one gives the system's end), read from the row that
// system was last laid out in, whatever was laid out since in other rows;
// null when no row of the view holds the system as it now stands or the
// measure lies outside it.
const MeasureXRecord* LaidOutRecordOfMeasure(ViewDrawingState* view, const ScoreSystem* system,
                                             int measure);
// Whether some row of the view holds the system as it now stands.
bool LaysOutSystem(const ViewDrawingState* view, const ScoreSystem* system);

// measure - first + 1 for measures below first + gMaxMeasuresPerSystem + 2,
// else 1.
int SystemSlotOfMeasure(const ScoreSystem* system, int measure);
// first + slot - 1, the slot clamped to 1 .. gMaxMeasuresPerSystem + 2.
int SystemMeasureAtSlot(const ScoreSystem* system, int slot);

// Fills one record relative to the measure's start; notFirst is 0 for the
// system's first measure.
void ComputeMeasureHeader(const ScoreSystem* system, ViewDrawingState* view, int measure,
                          MeasureXRecord* record, int notFirst);

// Makes the program-wide column records (render/ColumnRecords.h) describe
// the view's current system again from the view's own records, after
// another view's layout replaced them; nothing while the view's layout is
// stale or its current system is not one of its laid-out page's.
void MirrorCurrentSystemRecords(ViewDrawingState* view);

// Fills the records of the system's row and justifies the system; 0 for a
// null system or one whose row lies outside the view's table, else 1. In
// scroll view (unless an off-screen rendering runs) the scroll variant runs.
int LayoutSystemMeasures(ScoreSystem* system, ViewDrawingState* view, ScorePage* page);
// The scroll view's layout: slots run to the end of the score and the
// system ends at the last measure that starts inside the visible area.
int LayoutScrollSystemMeasures(ScoreSystem* system, ViewDrawingState* view, ScorePage* page);
// Lays out every system of a page and, for the view's layout page, the
// system continued from an earlier page; returns 0.
int LayoutPageSystems(ScorePage* page, ViewDrawingState* view);
// LayoutPageSystems for every page of the document from page 1 on, as after
// a load: measure signs are worked out once, and the view's pages are
// trusted as live (no walk of the page chain per system) until one is freed.
void LayoutAllPageSystems(ScoreDocument* document, ViewDrawingState* view);

// Re-lays tuplets of scores from files older than version 35.
void RelayoutOldFileTuplets(ScoreSystem* system, ViewDrawingState* view);
