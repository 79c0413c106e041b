#pragma once
// Where the layout put the measures of the current system: per slot of
// the system's row, the measure's start x (its barline), the x of its
// tick 0 and its width, all relative to the system's x.
#include "win/types.h"

#include <cstdint>

class ScoreSystem;
class ScoreView;

struct ColumnRecord
{
    std::int16_t measureIndex; // 0 marks an empty record
    std::int32_t startX;
    std::int32_t tickOriginX;
    std::int32_t width;
};

// Slot 0 is the row's indent; measures take slots 1 on.
constexpr int kColumnRecordSlots = 28;

// PENDING: the layout engine fills each view's records in
// LayoutSystemMeasures for the system it lays out; until it does, one
// table serves every view and is filled by whoever lays a system out
// (tests among them).
extern ColumnRecord gColumnRecords[kColumnRecordSlots];

// The record of a measure in the table, or null.
const ColumnRecord* ColumnRecordOf(int measureIndex);

// PENDING: the layout answers whether the point can be drawn for the
// system (before its end, or past it when a next system exists); this
// says yes.
int IsPointShownInSystem(ScoreSystem* system, ScoreView* view, const win::POINT* point);
