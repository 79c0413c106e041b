#pragma once
// One note of a voice into its note-on and note-off: start (grid, swing,
// loose play, attack offset), key, channel slot, velocity and length.
#include <cstdint>

class LineObject;
class ScoreDocument;
class ScoreView;
struct ObjectLocator;
class ScoreSystem;
class StaffMeasure;
class TimedObject;
struct SequencerCursor;

// The most rolled chords one session plays.
constexpr int kMaxRolls = 16;

// The sign of a roll's direction: a line drawn upwards rolls its chords
// from the bottom note, any other from the top note.
constexpr int kRollFromBottom = 1;
constexpr int kRollFromTop = -1;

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
    int direction = kRollFromTop;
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
// The sign of a span's direction, the other way round from a roll's: an
// arrowed line running downwards points down, any other line not.
constexpr int kSpanDownwards = 1;
constexpr int kSpanNotDownwards = -1;

// The chords an arpeggio line spans, as its editing sees them.
struct ArpeggioSpan
{
    TimedObject* first = nullptr; // first note of the upper chord
    TimedObject* last = nullptr;  // last note of the lower chord
    TimedObject* upper = nullptr; // first note of each chord
    TimedObject* lower = nullptr;
    int step = 0;
    int measure = 0;
    int voice = 0;
    int upperStaff = 0;
    int lowerStaff = 0;
    int noteCount = 0;
    int direction = kSpanNotDownwards;
};

// The span of an arpeggio line on the note by the same chord walk as
// PlanArpeggio; 0 without a locator, else 1 (with nothing filled in when
// the staff measure does not exist). The step is the roll's.
int FindArpeggioSpan(LineObject* line, ScoreView* view, const ObjectLocator* locator, TimedObject* note, int staff,
                     int measure, int voice, ArpeggioSpan* span);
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
