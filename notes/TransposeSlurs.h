#pragma once
// Slurs and ties of a range whose notes are about to move or have moved.
class ScoreView;

// PENDING: the slur code attaches each staff-measure slur of the range to
// its nearest notes and marks those notes; until slurs can be reattached
// nothing is marked.
void RebuildSlursInRange(ScoreView* view, int firstMeasure, int firstTick, int lastMeasure,
                         int lastTick);
// PENDING: the slur and tie code moves staff-measure slurs by 64 units per
// step of averageStepShift, recomputes slurs on changed notes, re-creates
// the ties of every voice and repaints the pages; until it exists the
// ties and slurs are left as they were.
void RebuildTiesAndSlursInRange(ScoreView* view, int firstMeasure, int firstTick, int lastMeasure,
                                int lastTick, int averageStepShift);
