#pragma once
// When notes really sound: playing ticks, the time that grace notes borrow
// from their neighbours, tremolo values and tied chains.
#include <cstdint>
#include <unordered_map>

class ScoreDocument;
class ScoreObject;
class StaffMeasure;

// Value codes: 12 whole, 11 half ... 7 thirty-second; 1 << code ticks.
constexpr int kHalfNoteCode = 11;

struct GraceTiming
{
    int remaining = 0; // what is left to the borrowing note
    int unit = 0;      // each grace chord's duration
    int count = 0;     // grace chords in the run
};

// An accent or line of a tied chain with the ticks from the chain's start.
struct ChordMark
{
    ScoreObject* object;
    int offset;
};

// The value code with which a note is played: a half note of a two-note
// tremolo plays as the tremolo strokes' value.
int EffectiveNoteValue(ScoreObject* note);
// PlayingTickOf of the column at the index (column 0 outside the measure
// capacity); the tick itself without a column.
std::uint16_t PlayingTickAt(ScoreDocument* document, int measureIndex, int tick);
// 1 when computed; 0, with nothing computed, when an output is missing.
int ComputeGraceTiming(ScoreObject* note, StaffMeasure* staffMeasure, int voice, int* remaining,
                       int* unit, int* count);
// For the status bar: 1 for an accented grace note, and for an unaccented
// one when the document's grace mode is 2 or 3; 0 for any other object.
int GraceNoteTakesTime(ScoreObject* note, ScoreDocument* document);
// The tick on the playing axis at which the note starts to sound.
int NoteStartTick(ScoreObject* note, ScoreDocument* document, int staff, int measureIndex,
                  int voice);
// The remaining value for an ordinary note, the unit for a grace note.
int GraceNoteTimeShift(ScoreObject* note, ScoreDocument* document, int staff, int measureIndex,
                       int voice);
// The sounding length of a note and the notes tied on from it; the last
// note and its measure index, and the chain's marks (a null entry behind
// them when room is left). Outputs and table may be null.
int FollowTiedNote(ScoreObject* note, ScoreDocument* document, int staff, int measureIndex,
                   int voice, ScoreObject** lastNote, int* lastMeasure, ChordMark* table,
                   int tableSize);
// A chain of tied notes from a note to its end: the sounding length (as
// FollowTiedNote gives it) and the played lengths the transcription left
// in its notes (workB) added up.
struct TiedTotals
{
    int length = 0;
    int played = 0;
};
// The totals from the note on; those found on the way are kept in known
// (may be null), so that the notes of a long chain cost one walk together.
TiedTotals TiedTotalsFrom(ScoreObject* note, ScoreDocument* document, int staff, int measureIndex,
                          int voice, std::unordered_map<const ScoreObject*, TiedTotals>* known);
