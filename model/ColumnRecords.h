#pragma once
// Where the layout put the measures of the view's current system, for
// callers that have no view at hand: per slot of the system's row, the
// measure, its start x (its barline), the x of its tick 0 and its width,
// all relative to the system's x. Layout's LayoutSystemMeasures refreshes
// the table from the view's MeasureXRecords whenever it lays out the
// view's current system.
#include <cstdint>

struct ColumnRecord
{
    std::int16_t measureIndex; // 0 marks an empty record
    std::int32_t startX;
    std::int32_t tickOriginX;
    std::int32_t width;
};

// Slot 0 is unused; measures take slots 1 on.
constexpr int kColumnRecordSlots = 28;

extern ColumnRecord gColumnRecords[kColumnRecordSlots];

// The record of a measure in the table, or null.
const ColumnRecord* ColumnRecordOf(int measureIndex);
