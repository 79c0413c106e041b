#pragma once
// Putting notes and rests into their voice lists and chords and taking
// them out again, with the chord, stem and beam repairs this needs, and
// copying them with their attached objects.
class ObjectList;
class ScoreDocument;
class ScoreObject;
class ScoreView;
class StaffMeasure;
class TimedObject;

// Links the note into the voice of anyObjectOfTheVoice: after the earlier
// ticks and, within its chord, before the first note at an equal or lower
// place. Nothing when no list header is found walking back.
void InsertNoteInChord(ScoreObject* anyObjectOfTheVoice, ScoreDocument* document,
                       ScoreObject* note);
// InsertNoteInChord with the chord's repairs: cross-staff closure, the
// rhythm fields of the chord, attachments, the stem owner and the beam.
void InsertNoteInVoice(StaffMeasure* staffMeasure, ScoreView* view,
                       ScoreObject* anyObjectOfTheVoice, ScoreObject* note, int voice);
// InsertNoteInVoice on the voice's list (made when missing); 0 when no list
// can be made.
int AddNoteToVoice(StaffMeasure* staffMeasure, ScoreView* view, int voice, ScoreObject* note);
// Takes a note or rest out of its voice when its neighbours point back at
// it, clearing its list and beam links; else it stays. Returns the object.
ScoreObject* UnlinkNoteFromVoice(ScoreObject* note, ScoreDocument* document);
// Takes a note or rest out of its chord and voice: its ties, beams across
// barlines, tuplets, attachments and the chord's stem are seen to first.
void DetachNoteFromChord(ScoreObject* note, ScoreView* view, int voice, int redraw);
// The new first note of a chord takes over the stem, the nudge and the
// beam links of the old one; span and stem length follow the head's place.
void TakeOverChordStem(TimedObject* newOwner, TimedObject* oldOwner);
// Moves an attached object to another note or rest; an accent refused
// there as a repeat is deleted. 1 when it was attached again.
int MoveAttachment(ScoreView* view, ScoreObject* object, ScoreObject* newOwner);
// Moves the attached objects of one note to another, but accidentals and
// ties, or only those whose KeepOnRest answers 1.
void MoveAttachments(ScoreDocument* document, ScoreView* view, ScoreObject* from, ScoreObject* to,
                     bool onlyKeptOnRest);
// A copy of a note or rest in the document's pool with copies of its
// attached objects; null when a copy cannot be made.
ScoreObject* CopyTimedObject(ScoreObject* object, ScoreView* view, ScoreDocument* document);
// The note's attached list, made (owned by the note) when missing; null
// when the pool is exhausted.
ObjectList* EnsureAttachedList(ScoreObject* note, ScoreDocument* document);
