#pragma once
// The properties dialogs of the bracket signs. Each edits a copy of the
// object; OK puts the copy's fields into the object unless nothing changed
// (then it ends as Cancel, so that no undo step is kept). 1 for OK, 0 for
// Cancel.
#include <cstdint>

class MeasureEndObject;
class OctaveLineObject;
class RepeatEndingObject;
class ScoreView;
class WicketteObject;

int RunOctaveDialog(OctaveLineObject* object, ScoreView* view);
int RunMeasureEndDialog(MeasureEndObject* object, ScoreView* view);
int RunRepeatEndingDialog(RepeatEndingObject* object, ScoreView* view);
int RunWicketteDialog(WicketteObject* object, ScoreView* view);

// The Repeat Ending dialog's OK: the measure count from the displayed
// numbers From and Through, counted from the view's current measure, and
// the passes. 0 when accepted, else the string id of the refusal.
struct RepeatEndingEntry
{
    int from = 0;
    int through = 0;
    int passes[4] = {};
};
int CheckRepeatEndingEntry(ScoreView* view, const RepeatEndingEntry& entry, int* measureCount);

// Refusals of the Repeat Ending dialog: "From/To out of range" and
// "Repeat # too large".
constexpr int kRepeatRangeString = 1002;
constexpr int kRepeatPassString = 1003;
