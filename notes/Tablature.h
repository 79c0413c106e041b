#pragma once
// Pitches of notes on a tablature staff: each line a string, the head's
// fret number added to the string's open key.
#include <cstdint>

class Staff;
class TimedObject;

// What a note sounds when its line is a string the tuning does not have.
constexpr int kNoPitch = -1;
// What a note off the string lines sounds.
constexpr int kOffStringKey = 52;

struct TablatureTuning
{
    std::uint8_t firstProgram;
    std::uint8_t lastProgram;
    std::uint8_t maxLines;
    // Open-string keys, lowest string first; maxLines of them.
    std::uint8_t openKeys[6];
};
extern const TablatureTuning kTablatureTunings[];
extern const int kTablatureTuningCount;

// The tuning for a program on a staff of that many lines.
const TablatureTuning& TablatureTuningFor(int program, int lines);

// The staff's signed offset added to every tablature pitch.
int TablatureOffset(const Staff* staff);

// The key of a note on a tablature staff, kNoPitch when its string lies
// outside the tuning.
int TablaturePitch(const Staff* staff, const TimedObject* note);
