#pragma once
// The layout's table of the current system's measures
// (model/ColumnRecords.h), and whether a point is shown in a system.
#include "model/ColumnRecords.h"
#include "win/types.h"

class ScoreSystem;
struct ViewDrawingState;

// 1 when the point can be drawn for the system (see SystemShowsPoint,
// which also knows continued systems).
int IsPointShownInSystem(ScoreSystem* system, ViewDrawingState* view, const win::POINT* point);
