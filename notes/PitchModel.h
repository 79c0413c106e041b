#pragma once
// Staff positions and MIDI keys: the clef and key-signature tables and the
// conversions between a written position and the key it sounds.
// Staff positions count diatonic steps from the bottom line, negative
// upward; even positions are lines.
#include <cstdint>

class Staff;
class StaffMeasure;
class TimedObject;

namespace ClefCode
{
constexpr int Treble = 0;
constexpr int Bass = 3;
constexpr int Percussion = 5;
constexpr int Tablature = 11;
constexpr int Percussion2 = 15;
constexpr int Count = 16;
} // namespace ClefCode

// Key index 0-14: seven flats to seven sharps.
constexpr int kNoAccidentalsKey = 7;
constexpr int kKeyIndexCount = 15;

// Accidental codes of a note.
namespace AccidentalCode
{
constexpr int None = 0;
constexpr int Sharp = 1;
constexpr int DoubleSharp = 2;
constexpr int Flat = 3;
constexpr int DoubleFlat = 4;
constexpr int Natural = 5;
} // namespace AccidentalCode
// Semitones an accidental code moves its letter: -2 .. +2, 0 for none and
// natural.
int AlterationOfCode(int code);

// How a clef maps staff positions to keys.
struct ClefPitch
{
    std::uint8_t bottomLineKey;
    std::uint8_t baseKey;
    std::int8_t referencePosition;
    // Letter of the bottom line, 0 = C .. 6 = B.
    std::uint8_t bottomLineStep;
    // Position of middle C (shared by a clef and its octave variants).
    std::int8_t conversionOffset;
};
extern const ClefPitch kClefPitch[ClefCode::Count];
// Semitones above C of the letters C D E F G A B.
extern const std::uint8_t kStepSemitones[7];
// -1 flat, 0, +1 sharp per key index and letter.
extern const std::int8_t kKeyAlterations[kKeyIndexCount][7];

// True for the clefs on which a key signature alters nothing.
bool IsUnpitchedClef(int clef);

// The letter (0 = C .. 6 = B) of a position under a clef.
int StepOfPosition(int clef, int position);

// -1, 0 or +1: what the key signature does to the letter at a position.
int KeyAlterationAtPosition(int clef, int key, int position);

// The key of a position without any accidental; outAlteration (optional)
// receives the key signature's alteration of its letter.
int NaturalKeyAtPosition(int key, int clef, int position, int* outAlteration);
// The same for a note's staff position.
int NaturalKeyOfPosition(int key, int clef, const TimedObject* note, int* outAlteration);

// The position of the same pitch under another clef; unchanged when either
// clef is unknown.
int ConvertStaffPosition(int position, int fromClef, int toClef);

// MidiKeyToStaffPosition packs the position into the low 16 bits and sets
// this bit when the key lies between two letters: the letter below, raised.
constexpr int kRaiseStepBit = 0x10000;
inline int PositionOfKeyResult(int result)
{
    return static_cast<std::int16_t>(result & 0xFFFF);
}
inline bool KeyResultRaised(int result)
{
    return (result & kRaiseStepBit) != 0;
}
int PackKeyResult(int position, bool raised);

// Where a MIDI key is written under a clef. On a staff that maps drum keys
// by head and position (the staff measure's staff with the voice's MIDI
// channel) the drum map decides, 0 for a key it does not play.
int MidiKeyToStaffPosition(StaffMeasure* staffMeasure, int clef, int key, int voice = 0);
// The same from the clef's letter tables alone.
int ClefKeyToStaffPosition(int clef, int key);
// The staff position of a MIDI key under a clef on a staff (any staff when
// null); on a staff that maps drum keys the drum map decides, 0 for a key it
// does not play.
int StaffPositionOfKey(const Staff* staff, int clef, int key);

// 1 for the black keys.
int IsChromaticPitchClass(int key);
