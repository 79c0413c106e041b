#pragma once
// The beam operations that editing notes calls: cutting and joining beams
// between chords and laying beamed chords out again. The view's groups
// (CreateBeamGroup, DeleteNoteBeamGroup) are declared with the groups.
#include "notes/BeamGroups.h"

class ScoreObject;
class ScoreView;
class StaffMeasure;

// Splits a beam between two chords shorter than a quarter: a two-note
// tremolo between them ends, A loses its next-in-beam link and carry-over
// bit, B its previous-in-beam link and carried-in bit, B's group counts its
// measure offsets from B's measure, and both groups are laid out again.
void BreakBeamBetween(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* a, ScoreObject* b,
                      int voice);
// BreakBeamBetween after invalidating the old group's area in the view, so
// that the beam it drew goes from the screen.
void BreakBeamAt(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* a, ScoreObject* b,
                 int voice);
// Deletes the ties of every note of the chord and cuts the beam from the
// chord to the next one (with redraw both get their groups again).
void CutTiesAndBeamsOfChord(ScoreView* view, ScoreObject* chordNote, int redraw, int voice);
// The same for the last chord of every voice of every staff in the
// measure; the view's staff and measure are kept.
void CutTiesAndBeamsAtBarline(ScoreView* view, int measure);
// Joins the note's group with its neighbours while the time signature's
// beaming rules allow ("Auto beam" on), then lays the last group out.
void AutoBeamFrom(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* note, int voice);
// Lays out again the chord or beam group that holds the note.
void RelayoutBeamGroup(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* note, int voice);
// The same for every chord or beam group from the note's to the end of
// its voice in the staff measure.
void RelayoutVoiceFrom(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* note, int voice);
// Places the heads and lays out the stems and beams of every chord of the
// staves and measures, voice by voice; the location and voice mask are kept.
// Nothing while stems are forced up or down.
void RelayoutNotesInRange(ScoreView* view, int firstStaff, int lastStaff, int firstMeasure,
                          int lastMeasure, int flag);
