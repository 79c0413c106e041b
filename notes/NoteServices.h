#pragma once
// Where notes stand on the page, and the attachment services of notes.
#include "notes/ChordNavigation.h"
#include "win/types.h"

class ScoreDocument;
class ScoreSystem;
class Staff;
class ScoreObject;
class ScoreView;

// The first object of a note's or rest's attached list, or null (also when
// the attached field does not hold a list header).
ScoreObject* FirstAttachedObject(ScoreObject* object);
// The note's accidental object, made when missing (notes/AccidentalObject.cpp).
ScoreObject* GetNoteAccidental(ScoreObject* note, ScoreDocument* document);

// The x from which the ticks of the measure in the system's slot count:
// the layout's tick origin of that slot plus the system's x.
int MeasureStartX(ScoreView* view, ScoreSystem* system, int slot);
// The slot of the view's current measure in its system's row: the slot the
// layout recorded for that measure, else the view's own.
int CurrentMeasureSlot(ScoreView* view);
// The page x of a note's tick in the view's current measure, nudge included.
int NoteX(ScoreObject* note, ScoreView* view);
// NoteX with the view moved by the note's beamStartOffset measures.
int NoteXAcrossMeasures(ScoreObject* note, ScoreView* view);
// The page y of the note's staff position (on the other staff for a
// cross-staff note) in the view's current system.
int NoteY(ScoreObject* note, ScoreView* view);
// (NoteX, NoteY); 0 when the object is not a note or rest.
int NotePosition(ScoreObject* note, ScoreView* view, win::POINT* out);
// The staff number a note is drawn on: its own staff's, one more or one
// less for a cross-staff note, kept inside 1 to the staff count.
int CrossStaffIndex(ScoreObject* note, ScoreDocument* document, int defaultStaff);
// 0 none; 2 or 3 when voice 0 starts with a measure-repeat sign (3 when
// the previous measure holds something), 1 when voice 0 is empty and the
// next measure starts with one.
int RepeatMeasureState(ScoreDocument* document, int staffNumber, int measureIndex);

// The staff a cross-staff note is drawn on (its own otherwise).
Staff* StaffForCrossStaff(ScoreDocument* document, int crossStaff, int toStaffAbove,
                          int staffIndex);
// The bottom line of the staff the note is drawn on in the system: its
// own, or for a cross-staff note the neighbour it reaches into (never
// beyond the first or the last staff).
int StaffLineY(ScoreSystem* system, int crossStaff, int toStaffAbove, int staffIndex);
