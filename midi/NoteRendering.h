#pragma once
// One note of a voice into its note-on and note-off: start (grid, swing,
// loose play, attack offset), key, channel slot, velocity and length.
#include <cstdint>

class LineObject;
class ScoreDocument;
class ScoreSystem;
class StaffMeasure;
class TimedObject;
struct SequencerCursor;

// The most rolled chords one session plays.
constexpr int kMaxRolls = 16;

// A chord rolled by an arpeggio line, with the chord at the same tick on
// the staff above or below when the line reaches into that staff.
struct ArpeggioRoll
{
    TimedObject* first = nullptr; // first note of the upper chord
    TimedObject* last = nullptr;  // last note of the lower chord
    TimedObject* upper = nullptr; // first note of each chord (the same
    TimedObject* lower = nullptr; // chord when only one is rolled)
    int firstStaff = 0;
    int lastStaff = 0;
    int measure = 0;
    int tick = 0;
    int noteCount = 0;
    int step = 0;
    // -1, or +1 for a line drawn upwards (the roll then starts at the bottom).
    int direction = -1;
    std::int32_t start = 0;
};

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

// Fills the roll of the chord the line hangs on; non-zero when the line's
// far end lies within 512 units of the staff above or below and a chord at
// the same tick there joins the roll.
int PlanArpeggio(LineObject* line, ScoreDocument* document, ScoreSystem* system, TimedObject* note, int staff,
                 int measure, int voice, ArpeggioRoll* roll);
// The run of keys a slide line on the note plays on its way to the next
// note of the voice (at most room, each step at least 32 ticks in the
// second half of length); 0 when there is no next note or it has the same
// key. Every instrument slides in discrete keys.
int PlanSlide(ScoreDocument* document, StaffMeasure* cell, TimedObject* note, int measure, std::int32_t length,
              int keys[], int room);
// The rolls planned so far this session.
int RollCount();
const ArpeggioRoll* RollAt(int index);

// The loose-play generator: 15-bit numbers from a seed.
void SeedLooseRandom(std::uint32_t seed);
int LooseRandom();
// Forgets held tied keys and rolls (session start).
void ClearNoteRenderingTables();
// The working velocity of the last note rendered (tests, ornaments).
int WorkingVelocity();
void SetWorkingVelocity(int velocity);
