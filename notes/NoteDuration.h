#pragma once
// Durations of notes and rests in ticks (a whole note 4096).
#include <cstdint>

class ScoreObject;
class StaffMeasure;
class TimedObject;

class ScoreDocument;

// The ratios of the standard tuplets by their index (tupletKind 1): the
// duration is multiplied by normal / actual.
struct TupletRatio
{
    int actual;
    int normal;
};
constexpr int kStandardTuplets = 9;
extern const TupletRatio kStandardTupletRatios[kStandardTuplets];

// The duration of a value code with dots and tuplet ratios: 1 << code,
// each dot adding half of the part before it; then, for a tuplet, the
// enclosing ratio and the tuplet's own ratio (standard index or custom
// counts). Every division truncates. 0 for a code above 15.
int NoteDurationTicks(int tupletKind, int dots, int durationCode, int enclosingRatio, int actual,
                      int normal, int enclosingActual, int enclosingNormal);
// NoteDurationTicks of a note's or rest's own fields; 0 for anything else.
int NoteDurationOf(const ScoreObject* object);
// 128 for a grace note, else NoteDurationOf.
int NoteLayoutDuration(const ScoreObject* object);
// The duration as played and laid out: beat-repeat signs last as long as
// the beam group before them, a measure-repeat sign alone in its voice the
// whole measure; any other note its layout duration.
int EffectiveNoteDuration(ScoreObject* note, ScoreDocument* document, int measureIndex);

// One tuplet group of a voice: its first and last note.
struct TupletGroup
{
    TimedObject* first = nullptr;
    TimedObject* last = nullptr;
};
constexpr int kMaxTupletGroups = 40;
extern TupletGroup gTupletGroups[kMaxTupletGroups];

// PENDING: the notes code groups tuplets by their brackets and nesting and
// records each group's start tick, length, unit and open state; this starts
// a group at a tuplet note whose previous ordinary chord is in no tuplet or
// in one of another ratio, or when the previous group's nominal values add
// up to actual times its first value. Grace notes are skipped. Fills
// gTupletGroups and returns the number of groups.
int FindTupletGroups(StaffMeasure* staffMeasure, int voice);
// 1 when the note is the first note of one of the groups last found.
int IsTupletGroupStart(const ScoreObject* note, int groupCount);
