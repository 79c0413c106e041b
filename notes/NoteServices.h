#pragma once
// Chord and attachment services of notes and rests.
#include "win/types.h"

class ScoreDocument;
class ScoreSystem;
class Staff;
class ScoreObject;
class ScoreView;

// PENDING: the notes code also follows beam-partner links and the chord
// span; this walks back over the equal ticks of one voice list.
ScoreObject* FirstChordNote(ScoreObject* note);
// The first object of a note's or rest's attached list, or null.
ScoreObject* FirstAttachedObject(ScoreObject* object);
// PENDING: the full version places the new accidental by the note's
// accidental code and layout; this finds or creates it with its glyph and
// puts it first in the note's attached list (made when missing).
ScoreObject* GetNoteAccidental(ScoreObject* note, ScoreDocument* document);
// PENDING: the notes code computes the head's place from the staff
// position, clef and system; this stand-in reports the origin and 0.
int NotePosition(ScoreObject* note, ScoreView* view, win::POINT* out);
int NoteY(ScoreObject* note, ScoreView* view);

// PENDING: a cross-staff note is drawn on the staff above or below; this
// gives the note's own staff.
Staff* StaffForCrossStaff(ScoreDocument* document, int crossStaff, int toStaffAbove,
                          int staffIndex);
// PENDING: the layout gives each staff's reference line in the system;
// this takes the system's y plus the staff's offset when the system has one.
int StaffLineY(ScoreSystem* system, int crossStaff, int toStaffAbove, int staffIndex);

// The note or rest just before the object in its voice, or null.
ScoreObject* PreviousNoteOrRest(ScoreObject* object);
// The last note of the chord before the note's chord in its voice, or null.
ScoreObject* PreviousChord(ScoreObject* note);
// The first object after the note's chord, or null.
ScoreObject* NextAfterChord(ScoreObject* note);
// PENDING: the notes code also clears the note's beam links and repairs
// the beam; this takes the note or rest out of its voice list.
void UnlinkNoteFromVoice(ScoreObject* note);
