#pragma once
// The x that a measure column's spacing gives its ticks.
#include "render/Reformat.h"

#include <cstdint>

class MeasureColumn;
struct ViewDrawingState;

// x of a tick from the measure's tick origin: ticks inside a segment at its
// rate, the others at the column's default rate, each piece truncated;
// 0 for a tick at or past the column's length. The last answer is cached.
std::uint16_t BeatToX(const MeasureColumn* column, int tick);
// Forgets BeatToX's cached answer; after every change of a column's spacing.
void ClearBeatToXCache();
// Merges touching segments of equal rate, drops those at the default rate
// and those starting past the length, and stores and returns the width the
// spacing gives the length; a list of overlapping segments, or one whose
// first segment starts past the length, is freed and the default rate used
// throughout.
std::uint16_t UpdateMeasureWidth(MeasureColumn* column);

// Scales the column's spacing to width + delta; returns the change the
// scaling achieved, 0 when the width would fall below 1.
int ChangeMeasureWidth(MeasureColumn* column, ViewDrawingState* view, int delta, int flag);

// Lays out the system the view stands on (LayoutSystemMeasures of
// render/HorizontalLayout.h with the view's system and page).
void LayoutSystemMeasures(ViewDrawingState* view);
