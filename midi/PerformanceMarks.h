#pragma once
// The marks that change how a score sounds besides its notes: tempo marks,
// MIDI events, dynamics, hairpins, pedal marks, octave lines and slurs.
#include <cstdint>

class ScoreDocument;
class ScoreObject;
class TimedObject;
struct MidiMessage;
struct SequencerCursor;

// First and last staff and a voice mask (bit v = voice v).
struct StaffRange
{
    int first = 0;
    int last = -1;
    std::uint8_t voices = 0;
};

constexpr int kDynamicsPasses = 8;

struct DynamicsEntry
{
    DynamicsEntry* next = nullptr;
    std::uint32_t position = 0;
    std::int32_t length = 0;
    StaffRange ranges[2];
    int rangeCount = 0;
    std::uint8_t kind = 0;
    std::uint8_t pending = 0;
    std::uint8_t velocityDynamics = 0;
    std::uint8_t targetCode = 0;
    // A hairpin or a gradual dynamic: it runs from the level in force to the
    // next dynamic's, once the lists are complete (ResolveDynamicsTargets).
    std::uint8_t towardsNext = 0;
    int levelCount = 0;
    std::int8_t levels[kDynamicsPasses] = {};
    std::int8_t targets[kDynamicsPasses] = {};
};

struct OttavaEntry
{
    OttavaEntry* next = nullptr;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    int staff = 0;
    int kind = 0;
};

struct SlurEntry
{
    SlurEntry* next = nullptr;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    int staff = 0;
};

// Measure in the high 16 bits, tick in the low.
constexpr std::uint32_t ScorePosition(int measure, int tick)
{
    return (static_cast<std::uint32_t>(measure) << 16) | (static_cast<std::uint32_t>(tick) & 0xFFFF);
}

// Up to two ranges a message applies to; the count. Codes 5 and above 7,
// and another staff beyond the staff count, target nothing.
int TargetStaves(const MidiMessage& message, ScoreDocument* document, int staff, StaffRange out[2]);

// The transposition in semitones an instrument (patch) change carries.
int PatchTransposition(const MidiMessage& message);

// Registers one object (attached at noteTick, or -1 for a staff measure) in
// the lists.
void RegisterMark(ScoreDocument* document, ScoreObject* object, int staff, int measure, int noteTick);
void AddDynamicsEntry(DynamicsEntry* entry);
// The level in force; found is cleared when no entry counts.
int DynamicLevelAt(ScoreDocument* document, int measure, int tick, int pass, int staff, int voice, bool* found,
                   const DynamicsEntry** entry = nullptr);

// The level in force and the last entry that counts, with that entry's start
// and end levels for the pass (a relative entry's taken from where it starts).
struct DynamicsLookup
{
    int level = 0;
    const DynamicsEntry* entry = nullptr;
    int from = 0;
    int to = 0;
};
// The walk stops before `stop` when it is given; it may count only the
// key-velocity entries or only the volume ones.
enum class DynamicsKind
{
    kAny,
    kVelocity,
    kVolume
};
DynamicsLookup LookUpDynamics(ScoreDocument* document, int measure, int tick, int pass, int staff, int voice,
                              const DynamicsEntry* stop = nullptr, DynamicsKind kind = DynamicsKind::kAny);
// After registration: hairpins and gradual dynamics take the level in force
// where they start and the next dynamic's level as their target; with no
// dynamic after them they keep their own change.
void ResolveDynamicsTargets(ScoreDocument* document);
// The lists are emptied (or the document changed): the measures' summed
// ticks and the trails through the dynamics list are made again.
void ForgetDynamicsIndexes();
// A slur from its first to its last note: a note starting inside, but not at
// its end, plays tenuto.
void AddSlurEntry(std::uint32_t start, std::uint32_t end, int staff);
int OttavaShiftAt(int measure, int tick, int staff);
bool InSlurAt(int measure, int tick, int staff);

void EmitAttachedObject(SequencerCursor& cursor, ScoreDocument* document, int staff, int voice, ScoreObject* object,
                        TimedObject* owner);
void EmitMarkMessage(const MidiMessage& message, ScoreDocument* document, SequencerCursor& cursor,
                     std::uint8_t status, int staff, int voice, int data1, std::int32_t time, bool dynamics,
                     int priority);
// 1, or 0 when no node was available. portChannel: port << 4 | channel.
int MakeValueEvent(int beatUnit, std::int32_t time, std::uint8_t status, int portChannel, int staff, int voice,
                   int data1, int value, int priority);
int MakeTempoRamp(std::int32_t start, std::int32_t length, int startTempo, int endTempo, int beatUnit);
// User bytes or system exclusive for one port; the 65th buffer of a session is dropped.
int QueueMidiData(const std::uint8_t* data, int count, bool systemExclusive, std::int32_t time, int port, int staff,
                  int voice);
void ReleaseSysExBuffers();
void SetUpSessionChannels(ScoreDocument* document);
