#pragma once
// The accidentals in force in one measure: every accidental written in it
// (and written onto it from the staves around by cross-staff notes), kept
// by tick and position, so that a later note at a position takes the last
// one before it. One measure is cached at a time.
#include <cstdint>

class StaffMeasure;
class TimedObject;

struct AccidentalInForceEntry
{
    std::uint16_t tick;
    std::int8_t position;
    std::uint8_t code;
};

constexpr int kMaxAccidentalsInForce = 64;
// Sorted by tick and, within a tick, by ascending position.
extern AccidentalInForceEntry gAccidentalsInForce[kMaxAccidentalsInForce];
extern int gAccidentalsInForceCount;
// The staff measure the table was built for; null when it is invalid.
extern StaffMeasure* gAccidentalCacheMeasure;
extern int gAccidentalCacheClef;
extern int gAccidentalCacheKey;

// Empties the table and forgets its measure.
void ResetAccidentalsInForce();
void RecordAccidentalInForce(int tick, int position, int code);
// Builds the table for the staff measure unless it is built for it already.
// Unpitched heads (slash and repeat signs) are put on the middle line.
void CollectAccidentalsInForce(StaffMeasure* staffMeasure);
// The accidental code in force for a note (3 flat, 1 sharp, 0 none when
// only the key signature speaks).
int AccidentalInForce(StaffMeasure* staffMeasure, const TimedObject* note);
// The code in force at a position from a tick on.
int AccidentalInForceAt(StaffMeasure* staffMeasure, int position, int tick);

// Head kinds that carry no pitch, and where they are put.
bool IsUnpitchedHead(int noteheadKind);
constexpr int kUnpitchedHeadPosition = -4;
