#pragma once
// Justification: the unlocked measures of a system share out the room
// between its end and the right edge of the page's music area.
#include "render/MeasureXRecord.h"

class ScorePage;
class ScoreSystem;
struct ViewDrawingState;

// The records of slots 1 .. the system's measure count + 1 (the slot after
// the last measure holds the system's end and the next measure's start
// signs), computed afresh as the horizontal layout does, start x, signs end
// x and content x absolute within the system; out needs room for that many
// + 1 (slot 0 unused). Returns the end slot, 0 for a bad system.
int ComputeSlotPositions(ScoreSystem* system, ViewDrawingState* view, MeasureXRecord* out, int capacity);

// The tolerance of justification: one pixel of the view in layout units.
int JustifyTolerance(ViewDrawingState* view);

// 1 when widths were changed, else 0. A system whose keep-width byte
// (ScoreSystem::locked, set when the user drags its end) is set keeps its
// own end as the right limit.
int JustifySystem(ScoreSystem* system, ViewDrawingState* view, ScorePage* page);
