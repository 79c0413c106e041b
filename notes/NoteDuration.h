#pragma once
// Durations of notes and rests in ticks (a whole note 4096).
#include <cstdint>

class ScoreObject;
class StaffMeasure;
class TimedObject;

class ScoreDocument;
class ScoreView;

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
// The part of it before any tuplet ratio; inline for the walks that time
// every note.
inline int DottedDurationTicks(int dots, int durationCode)
{
    if (durationCode < 0 || durationCode > 15)
        return 0;
    int part = 1 << durationCode;
    int d = part;
    for (int dot = 0; dot < dots && dot < 3; ++dot)
    {
        part /= 2;
        d += part;
    }
    return d;
}
// NoteDurationTicks of a note's or rest's own fields; 0 for anything else.
int NoteDurationOf(const ScoreObject* object);
// 128 for a grace note, else NoteDurationOf.
int NoteLayoutDuration(const ScoreObject* object);
// The duration as played and laid out: beat-repeat signs last as long as
// the beam group before them, a measure-repeat sign alone in its voice the
// whole measure; any other note its layout duration.
int EffectiveNoteDuration(ScoreObject* note, ScoreDocument* document, int measureIndex);

// A note's tuplet counts: the notes played (standard: from the ratio
// table, custom: the actual byte; 0 for an index of 9 or more, a standard
// note with an actual byte, or any other kind), the time they take, and the
// enclosing tuplet's nibbles (0 when not nested).
int TupletActual(const TimedObject* note);
int TupletNormal(const TimedObject* note);
int NestedTupletActual(const TimedObject* note);
int NestedTupletNormal(const TimedObject* note);
// The pair as tuplet fields: kind 1 and the standard index when the pair is
// a standard one, else kind 2 with both counts.
struct TupletFields
{
    std::uint8_t kind;
    std::uint8_t actual;
    std::uint8_t normal;
};
TupletFields TupletFieldsOfPair(int actual, int normal);
// The standard index of a pair, or -1.
int StandardTupletIndex(int actual, int normal);

// One tuplet group of a voice.
struct TupletGroup
{
    TimedObject* first = nullptr;
    TimedObject* last = nullptr;
    // Duration code of the counting unit and the units that fill the group.
    std::uint16_t unitCode = 0;
    std::uint16_t unitCount = 0;
    std::uint16_t firstTick = 0;
    std::uint16_t unitTicks = 0;
    std::uint16_t groupTicks = 0;
    std::uint8_t enclosing = 0;
    std::uint8_t upStems = 0;
    std::uint8_t downStems = 0;
    std::uint8_t chords = 0;
    // Non-zero for an inner group: its enclosing byte in its own pass, or 1
    // when an enclosing group recorded it inside itself.
    std::uint8_t inner = 0;
    std::uint8_t hasNested = 0;
    std::int8_t firstDirection = 0;
    std::int8_t lastDirection = 0;
    // Units beyond the unit count.
    std::uint8_t overflow = 0;
    // Set when the voice ran out before the units filled the group.
    std::uint8_t open = 0;
};
constexpr int kMaxTupletGroups = 40;
extern TupletGroup gTupletGroups[kMaxTupletGroups];

// The tuplet groups of one voice of a staff measure (grace notes skipped),
// inner groups recorded before the group that encloses them; fills
// gTupletGroups and returns the number of groups (at most 40).
int FindTupletGroups(StaffMeasure* staffMeasure, int voice);
// 1 when the note is the first note of one of the outermost groups last found.
int IsTupletGroupStart(const ScoreObject* note, int groupCount);

// The group of a note's tuplet: the notes on the bracket's side of its
// first chord, last chord and own chord, the side (-1 above, -2 above with
// some stems down; 1 below, 2 below with some stems up) and the group's
// has-nested byte. The note on the bracket side of its chord, or null when
// the note is in no group.
struct TupletGroupOfNote
{
    TimedObject* first = nullptr;
    TimedObject* last = nullptr;
    int side = 0;
    int nested = 0;
    TupletGroup group{};
};
TimedObject* FindTupletGroupOfNote(ScoreView* view, TimedObject* note, TupletGroupOfNote* out);
