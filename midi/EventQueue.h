#pragma once
#include "midi/SharedValue.h"

#include <atomic>
#include <cstdint>

class ScoreDocument;

// Kinds of queued events. A recorded input node uses kRecordTaken and
// kRecordNew instead.
enum EventKind : std::uint8_t
{
    kEventShortMessage = 0,
    kEventTempo = 1,
    kEventMeasureStart = 2,
    kEventSystemExclusive = 4,
    kEventRamp = 6,
    kEventBarClickOff = 7,
    kEventBeatClickOn = 8,
    kEventBeatClickOff = 9,
    kEventConsumed = 14,
    kEventEnd = 15,
};

constexpr std::uint8_t kRecordTaken = 0;
constexpr std::uint8_t kRecordNew = 1;

// Priorities among events of the same tick (lower plays first).
enum EventPriority : std::uint8_t
{
    kPriorityMeasure = 1,
    kPriorityNoteOff = 2,
    kPriorityTempo = 3,
    kPriorityMarkController = 4,
    kPriorityProgram = 5,
    kPriorityOtherMessage = 6,
    kPriorityNoteOn = 7,
};

// Value of a ramp's shape at offset ticks into a ramp of the given length.
using RampShape = std::int32_t (*)(std::int32_t offset, std::int32_t length,
                                   std::int32_t startValue, std::int32_t endValue);

// One timed event. The queue's links and a node's kind and value are read by
// the timer thread while the user-interface thread edits the queue, so they
// are atomic; the other fields are written before the node is linked in, and
// a ramp's progress fields after that only by the engine.
struct EventNode
{
    SharedValue<EventNode*> next;
    EventNode* previous = nullptr;
    std::int32_t time = 0;
    SharedValue<std::uint32_t> value;
    void* longMessage = nullptr; // prepared system-exclusive header of kind 4
    std::int32_t nextStep = 0;
    std::int32_t remainingLength = 0;
    RampShape shape = nullptr;
    std::int32_t startValue = 0;
    std::int32_t endValue = 0;
    std::int32_t lastValue = 0;
    std::uint8_t beatUnit = 0;
    std::uint8_t step = 0;
    std::uint8_t priority = 0;
    SharedValue<std::uint8_t> kind;
    std::uint8_t staff = 0;
    std::uint8_t voice = 0;
    std::uint8_t port = 0;
};

// A list of nodes with its two ends.
struct EventList
{
    SharedValue<EventNode*> head;
    SharedValue<EventNode*> tail;
};

constexpr int kMinBeatsPerMinute = 20;
constexpr int kMaxBeatsPerMinute = 480;
// Ticks of one beat for the beat-unit codes 0 to 7.
constexpr std::int32_t kBeatUnitTicks[8] = {512, 1024, 2048, 4096, 768, 1536, 3072, 6144};

// Ticks per minute for a tempo in beats per minute of the beat unit (low 3
// bits of the code).
std::int32_t TempoToTicks(int beatsPerMinute, int beatUnit);

// A node for a new event: recycled when possible, else from the play pool.
// Null when the pool has no memory.
EventNode* AllocEventNode(int priority);
void InsertEvent(EventNode* node);
void InsertQueueEvent(EventNode* node);
void RecycleConsumed();

// Fills a node for a short message on one of the staff's four channel slots:
// the slot's channel goes into the status byte's low nibble, its port (0 for
// 8 and above) into the node. Returns 0 and leaves the node untouched when
// the node, the staff or the slot does not exist.
int FillShortEvent(EventNode* node, ScoreDocument* document, std::int32_t time, std::uint8_t status,
                   int staff, int voice, int channelSlot, std::uint8_t data1, std::uint8_t data2);

// Clears every field but the beat unit.
void ClearEventNode(EventNode* node);

// Marks the start and end of one pass of the engine over the queue, so that
// recycled nodes are reused only once no pass can still hold them. A pass
// reads the queue's head with LoadSeqCst.
void BeginQueuePass();
void EndQueuePass();
// Drops the nodes kept aside for reuse; for when their pool is released.
void ForgetRecycledNodes();
