#pragma once
// The note side of ties: finding, deleting, toggling and rebuilding the
// ties of notes and chords, and the bookkeeping of both ends.
#include <cstdint>

class ScoreObject;
class ScoreView;
class TieObject;
class TimedObject;

// Which way new slurs and ties arch: 0 above the notes, 1 below.
extern std::uint8_t gNewCurveVariant;
// Set while the ties of a chord are made again (stem flip).
extern std::uint8_t gRebuildingTies;

// The note's tie (the first tie of its attached list), or null.
ScoreObject* NoteTie(ScoreObject* note);
// Deletes the tie, clearing the start bit and, on every target no other
// tie reaches, the end bit and the hidden accidental. The view stands at
// the tie's note's staff and measure.
void DeleteTie(TieObject* tie, ScoreView* view, int redraw);
// DeleteTie of the note's tie; 0 when it has none.
int RemoveNoteTie(ScoreView* view, ScoreObject* note, int redraw);
// Removes the ties that end on the note; a source that still has another
// target gets its tie made again towards it. 1.
int DetachTieEnd(ScoreView* view, ScoreObject* note, int voice, int redraw);
// Ties the note when it is untied, unties it when tied; non-zero when a
// tie was made.
int ToggleNoteTie(ScoreView* view, ScoreObject* note, int voice);
// Makes the ties of the note's chord (and with allFollowing of every later
// chord of the voice) again, each arching the way the chord's ties share.
void RebuildChordTies(ScoreView* view, ScoreObject* note, int voice, int allFollowing);
// Sets the three update flags of the note's slurs as asked; 1 when any
// slur of the note has a flag set.
int FlagNoteSlurs(ScoreObject* note, ScoreView* view, int start, int end, int shape);
struct ChordAccentPair
{
    ScoreObject* object;
    int value;
};
// The accents and lines of the note's chord; the count stored.
int CollectChordAccents(ScoreObject* note, ChordAccentPair* pairs, int max);
// Which way the tie of each tied note of a chord arches (1 above, 0
// below), counted top first; n tied notes in all.
int ChordTieArchesUp(int count, int n, int staffPosition);
