#pragma once
// The sequencer: turns a document's score into timed events in the player's
// queue, one measure per call and ahead of the play position.
#include "midi/MidiPlayer.h"

#include <cstdint>

class ScoreDocument;
class ScoreView;
class StaffMeasure;
class TimedObject;

// Where one voice of one staff stands.
struct SequencerCursor
{
    TimedObject* object = nullptr;
    std::int32_t measureTick = 0;
    std::int32_t measure = 0;
    std::uint8_t programKnown = 0;
    std::uint8_t program = 0;
    std::uint8_t bank = 0;
    std::int8_t octaveShift = 0;
};

struct DynamicsEntry;
struct OttavaEntry;
struct SlurEntry;

constexpr int kMaxSysExBuffers = 64;

struct SysExBuffer
{
    void* data = nullptr;
    win::MIDIHDR* header = nullptr;
    int device = 0;
};

struct SequencerState
{
    SequencerCursor cursors[kStaffSlots][kVoicesPerStaff];
    std::uint8_t exhausted = 0;
    // Set by the MIDI file export; cleared at every session start.
    std::uint8_t fileExport = 0;
    int firstStaff = 1;
    int lastStaff = 1;
    int currentStaff = 0;
    int currentVoice = 0;
    // The view the queue is filled for.
    ScoreView* view = nullptr;
    std::uint8_t pan[kStaffSlots] = {};
    DynamicsEntry* dynamics = nullptr;
    DynamicsEntry* dynamicsCursor = nullptr;
    OttavaEntry* ottavas = nullptr;
    SlurEntry* slurs = nullptr;
    SysExBuffer sysEx[kMaxSysExBuffers];
    int sysExCount = 0;
};

extern SequencerState gSequencer;

SequencerCursor& MainCursor();

// Before a session or an export: the lists of the marks, the pan table.
void PrepareSequencer(ScoreView* view);
void PrepareStaffMeasure(StaffMeasure* cell, ScoreView* view, int staff, int measure);
// 1 while more measures remain, 0 once the score is exhausted.
int FillEventQueue(ScoreView* view);
int GenerateMeasure(SequencerCursor& main, ScoreView* view);
int GenerateVoice(SequencerCursor& cursor, ScoreView* view, int staff, int voice, int nested,
                  TimedObject* stopObject, std::int32_t timeOffset);
// Sets every cursor to the measure before first, tick 0, nothing known.
void ResetSequencerCursors(int firstMeasure);
// Empties the lists and the system-exclusive table, releases the work pool.
void ClearSequencerLists();
// The document the sequencer plays, from the view.
ScoreDocument* SequencedDocument(ScoreView* view);
