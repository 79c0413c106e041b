#pragma once
// The tie operations that taking a note out of its chord calls.
class ScoreObject;
class ScoreView;

// PENDING: the tie code deletes the tie object and repaints; this clears
// the note's tie-start flag.
void RemoveNoteTie(ScoreView* view, ScoreObject* note, int redraw);
// PENDING: the tie code also re-aims the incoming tie; this clears the
// note's tie-end flag and the accidental it hid.
void DetachTieEnd(ScoreView* view, ScoreObject* note, int voice, int redraw);
