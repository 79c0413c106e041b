#pragma once
// Slurs and ties of a range whose notes are about to move or have moved.
class ScoreView;
class Staff;

// Binds every free slur of the staff's measures in the range to its
// nearest notes and marks its start note, so that it follows the notes.
void RebuildSlursInRange(Staff* staff, ScoreView* view, int firstMeasure, int firstTick,
                         int lastMeasure, int lastTick);
// After the notes moved by averageStepShift positions: free slurs move
// 64 units a step, the slurs of the range's notes are fitted again (a slur
// keeps its old shape when the new one would change side), the marked
// slurs return to their measures, every other attached object follows its
// note, and the ties of every voice are made again.
void RebuildTiesAndSlursInRange(Staff* staff, ScoreView* view, int firstMeasure, int firstTick,
                                int lastMeasure, int lastTick, int averageStepShift);
