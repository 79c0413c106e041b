#pragma once
// What the score model, the shell and the player ask of the text and chord
// code.
class PageMarginObject;
class ScoreView;
class TimedObject;

// The default left and right master-page margin frames.
extern PageMarginObject gLeftPageMargins;
extern PageMarginObject gRightPageMargins;

// Frees the loaded chord definition set's tables and forgets its name.
void FreeChordDefinitionTables();

// The MIDI keys of the chord symbol in force at a note of the staff's
// measure, at most max of them; their number.
int ChordKeysAtNote(TimedObject* note, ScoreView* view, int staff, int measure, int* keys, int max);
