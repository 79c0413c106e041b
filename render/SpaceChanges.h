#pragma once
// Widening and narrowing the horizontal space around a note without
// changing any time value: only the rates of one stretch of the measure's
// spacing segments change, so only x positions move.
class MeasureColumn;
class ScoreObject;
struct ViewDrawingState;
class StaffMeasure;

// How far the pointer moves after each change, so that repeated presses
// keep working on the same place.
constexpr int kSpaceCursorStep = 38;
// The most one press widens or narrows a stretch.
constexpr int kMaxSpaceStep = 76;
// A stretch reaching the measure's end stops this far short of it.
constexpr int kSpaceEndMargin = 16;

// Insert Space (42157) and Delete Space (42158) at the insertion point in
// the voice, each one undo step; a voice without notes changes nothing.
void InsertSpaceAtCursor(StaffMeasure* staffMeasure, ViewDrawingState* view, int voice);
void DeleteSpaceAtCursor(StaffMeasure* staffMeasure, ViewDrawingState* view, int voice);

// The worker: `after` and `direction` equal delete space, different
// insert it (before the note when after is 0, after it when 1); then the
// measure keeps its width (unless "Spread Space Changes") and the pointer
// moves on.
void ChangeSpaceAtTick(StaffMeasure* staffMeasure, ViewDrawingState* view, int tick, int duration,
                       int after, int direction, int wholeMeasure, int voice);
// Rescales the stretch before (after 0) or after (after 1) the note: by
// `extra` units when sign is 0, else by min(room / 8, 76) wider (sign > 0)
// or narrower. The stretch's new room, or its old one when nothing changed.
int ChangeSpaceAroundNote(StaffMeasure* staffMeasure, ViewDrawingState* view, int tick, int duration,
                          int after, int extra, int sign, int wholeMeasure, int voice);
// Widens (widen >= 1) or narrows the chord's or beam's stretch by an eighth.
void ScaleChordSpacing(MeasureColumn* column, ViewDrawingState* view, ScoreObject* note, int widen);
