#pragma once
// Walking the chords of a voice list: a chord is a run of neighbouring notes
// and rests with equal tick (at tick 0 they must also hang on one list).
class ScoreObject;
class StaffMeasure;
class Staff;
class ScoreView;

// Whether two notes or rests are neighbours of one chord.
bool InOneChord(ScoreObject* a, ScoreObject* b);
// The previous object when both are notes or rests; else null.
ScoreObject* PreviousNoteOrRest(ScoreObject* object);
// The neighbour before or after a note or rest inside its chord, or null.
ScoreObject* PreviousChordNote(ScoreObject* object);
ScoreObject* NextChordNote(ScoreObject* object);
// The first and last note of a note's or rest's chord; for any other
// object (a list header) the object after it.
ScoreObject* FirstChordNote(ScoreObject* object);
ScoreObject* LastChordNote(ScoreObject* object);
// The last note of the chord before the object's chord; null when a list
// header or another kind of object comes first.
ScoreObject* PreviousChord(ScoreObject* object);
// The first object after the object that is not in its chord, or null.
ScoreObject* NextAfterChord(ScoreObject* object);
// The first note of the previous chord; at the first chord of a measure
// the view moves to the previous measure and the last chord of the voice
// there counts when it ends exactly at the measure's end. Null otherwise.
ScoreObject* PreviousChordAcrossMeasures(ScoreObject* note, ScoreView* view, int voice);
// The first object after the note's chord, or the first of the voice in
// the staff's next measure (given back in outStaffMeasure); null when none.
ScoreObject* NextChordAcrossMeasures(ScoreObject* note, Staff* staff, int measureIndex, int voice,
                                     StaffMeasure** outStaffMeasure);
