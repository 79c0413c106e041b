#pragma once
// The x that a measure column's spacing gives its ticks.
#include "model/ColumnSpacing.h"
#include "render/Reformat.h"

#include <cstdint>

class MeasureColumn;
struct ViewDrawingState;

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
