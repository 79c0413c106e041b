#pragma once
// What the transcription needs of the tie code.
class ScoreObject;
class ScoreView;

// Re-creates the tie objects that start on the notes of the chord from the
// notes' tie flags.
void RebuildChordTies(ScoreView* view, ScoreObject* note, int voice);
