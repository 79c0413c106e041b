#pragma once
// Putting a key into a range of measures: the staff measures' keys, the
// double barlines that mark key changes, and dropping key changes that
// repeat the key already in force.
class ScoreObject;
class ScoreView;
class Staff;
class StaffMeasure;

constexpr int kSingleBarline = 0;
constexpr int kDoubleBarline = 1;

// Measures first .. end - 1 of the staff take the key (percussion staff
// measures key 7); the first measure only when tick is 0. With keep
// pitches the notes are re-spelled so that they sound as before. 1 when
// some staff measure's key changed.
int SetKeyInMeasures(Staff* staff, int firstMeasure, int tick, int endMeasure, int key,
                     int keepPitches);

// The key in force at the end of the staff measure.
int KeyAtMeasureEnd(StaffMeasure* cell);
// Before a key is applied with transposing: a double barline at a measure
// from first through last whose key still differs from the one before it
// becomes single (the new key may remove that change).
void ClearKeyChangeBarlines(Staff* staff, int firstMeasure, int lastMeasure);
// After a key is applied: every single barline from first through last
// (from measure 2) that starts a new key becomes double.
void SetKeyChangeBarlines(Staff* staff, int firstMeasure, int lastMeasure);

// Deletes every key change of the view's staff equal to the key in force
// before it; 1 when the given object was among them.
int RemoveRedundantKeyChanges(ScoreView* view, ScoreObject* object);

