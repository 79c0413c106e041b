#pragma once
// One note of a voice into its note-on and note-off: start (grid, swing,
// loose play, attack offset), key, channel slot, velocity and length.
#include <cstdint>

class ScoreDocument;
class StaffMeasure;
class TimedObject;
struct SequencerCursor;

// Articulation flags of a chord, from its accents and the note's own bits.
namespace Articulation
{
constexpr std::uint32_t kAccent = 0x001;
constexpr std::uint32_t kStaccato = 0x002;
constexpr std::uint32_t kTenuto = 0x004;
constexpr std::uint32_t kMarcato = 0x008;
constexpr std::uint32_t kStaccatissimo = 0x010;
constexpr std::uint32_t kForteAccent = 0x020;
constexpr std::uint32_t kOffA = 0x100;
constexpr std::uint32_t kOffB = 0x200;
} // namespace Articulation

// The queue start of the note, or -1 when no node was available.
std::int32_t PlayChord(SequencerCursor& cursor, ScoreDocument* document, StaffMeasure* cell, TimedObject* note,
                       std::int32_t timeOffset);
// The sounding length; may raise the working velocity.
std::int32_t ArticulateLength(ScoreDocument* document, std::int32_t length, TimedObject* note);
// The articulation flags collected for the note's chord.
std::uint32_t ChordArticulations(ScoreDocument* document, TimedObject* note, int staff, int measure);
// -1 when the note plays normally, else its start (the ornament played it).
std::int32_t PlayOrnaments(SequencerCursor& cursor, ScoreDocument* document, StaffMeasure* cell, TimedObject* note,
                           std::int32_t start, std::int32_t length);
void PlayNoteOnOff(ScoreDocument* document, std::int32_t start, std::int32_t length, int key);
// Plays chord A count times in equal notes over total ticks (the first
// takes the remainder), alternating with chord B when there is one; their
// notes pair in chord order.
void PlayAlternation(ScoreDocument* document, StaffMeasure* cell, std::int32_t start, std::int32_t total, int count,
                     TimedObject* chordA, TimedObject* chordB);

// The loose-play generator: 15-bit numbers from a seed.
void SeedLooseRandom(std::uint32_t seed);
int LooseRandom();
// Forgets held tied keys and rolls (session start).
void ClearNoteRenderingTables();
// The working velocity of the last note rendered (tests, ornaments).
int WorkingVelocity();
void SetWorkingVelocity(int velocity);
