#pragma once
// The beam operations that editing notes calls: cutting and joining beams
// between chords and laying beamed chords out again.
class ScoreObject;
class ScoreView;
class StaffMeasure;

// PENDING: the beam code also ends a two-note tremolo, lays both beams out
// again and handles a B across the barline; this clears the links between
// two linked chords (A's next-in-beam and its carry-over bit, B's
// previous-in-beam and its carried-in bit) unless either lasts a quarter or
// longer.
void BreakBeamBetween(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* a, ScoreObject* b,
                      int voice);
// PENDING: the document model also deletes the ties that leave the chord;
// this cuts the beam from the chord to the next chord.
void CutTiesAndBeamsOfChord(ScoreView* view, ScoreObject* chordNote, int redraw, int voice);
// PENDING: beam groups are the view's; this deletes nothing.
void DeleteNoteBeamGroup(ScoreView* view, ScoreObject* chord, int redraw);
// PENDING: beam groups are the view's; this makes none and answers null.
ScoreObject* CreateBeamGroup(ScoreView* view, ScoreObject* chord, int voice, int flag, int redraw);
// PENDING: the automatic beaming rules join the chords from the note on;
// this leaves the beams as they are.
void AutoBeamFrom(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* note, int voice);
// PENDING: the layout computes stems and beam geometry; this changes
// nothing.
void RelayoutBeamGroup(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* note, int voice);
// PENDING: the layout places the heads and beams of every chord of the
// range; this changes nothing.
void RelayoutNotesInRange(ScoreView* view, int firstStaff, int lastStaff, int firstMeasure,
                          int lastMeasure, int flag);
