#pragma once
// Entering notes with the Notes tool: where the next note goes, the
// insertion of a note or chord note at the pointer, and the sideways
// offset of chords that collide with another voice.
#include "notes/StepEntry.h"

#include <cstdint>

class ScoreObject;
class ScoreView;
class StaffMeasure;

// The first note or rest of the voice in the current staff measure whose
// anchor lies less than half a head width from the pointer's x; the record
// stays cleared (code -1) when none does.
EntryPosition* FindEntryChordAtPointer(ScoreView* view, EntryPosition* out, int voice);
// 1 when another note or rest of any voice and staff in the current
// measure has the value code, tick and nudge.
int ColumnHasMatchingNote(ScoreView* view, ScoreObject* note, int tick, int nudge, int code);
// Moves the note's chord sideways once for every note of another voice it
// collides with at its tick and nudge.
void OffsetCollidingVoices(StaffMeasure* staffMeasure, ScoreObject* note, int voice);
// The nudge step one colliding object asks of the new note's chord.
// positions: the object's p and the note's q (smaller is higher); codes
// and dots of the object (d) and the note's chord (c).
int CollisionOffset(int p, int q, int d, int c, bool objectStemUp, bool noteStemUp, int objectDots,
                    int noteDots);
// A left click of the Notes tool: enters a note in the current voice (one
// undo step, closed at button-up while the roll runs). 0 when nothing was
// entered.
int EnterNoteAtMouse(ScoreView* view);
