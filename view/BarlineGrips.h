#pragma once
// The handles of a barline: the whole barline, its foot, and the points
// that set the leading and trailing gaps of the measure after it.
class ScoreObject;
class ScoreView;
struct SelectionGrip;

// The chain of the barline that opens the measure, in the view's current
// system (the measure after its last stands for its closing barline).
// Null without the column or when the view's pool is full (with a beep).
SelectionGrip* MakeBarlineGrips(ScoreView* view, ScoreObject* owner, int measure);
