#pragma once
// Timed MIDI channel messages to score objects, one staff measure after
// another: raw notes in the record voice, and MIDI event, pedal and dynamic
// objects attached to the staff measures. Recording feeds it from the record
// list; the MIDI file import feeds it the events of its tracks.
#include "win/types.h"

#include <cstdint>

class NoteObject;
class ObjectList;
class ScoreObject;
class ScoreView;
class StaffMeasure;
struct EventNode;

// The conversion's record of one staff.
struct StaffTrack
{
    // The record voice's list in the current measure, and its last object
    // (the list itself while the voice is empty).
    ObjectList* voiceList = nullptr;
    ScoreObject* lastPlaced = nullptr;
    // The last object of the record voice in the previous measure, or null.
    ScoreObject* previousLast = nullptr;
    // Notes moved to the start of the next measure, linked through next.
    NoteObject* carried = nullptr;
    std::uint32_t measureStart = 0;
    std::uint32_t timeInMeasure = 0;
    std::uint32_t streamTime = 0;
    std::uint32_t measureLength = 0;
    std::int16_t measure = 0;
    std::uint8_t channelSet = 0;
    std::uint8_t keySet = 0;
    std::uint8_t meterSet = 0;
    std::uint8_t started = 0;
    std::uint8_t programSet = 0;
    std::uint8_t soundingCarried = 0;
    std::uint8_t sounding = 0;
};

constexpr int kStaffTracks = 129;
extern StaffTrack gStaffTracks[kStaffTracks];

// The event being converted, written by the caller before each call.
struct ConversionEvent
{
    std::uint32_t delta = 0;
    const std::uint8_t* data = nullptr;
    std::uint16_t dataLength = 0;
    std::uint8_t eventKind = 0;
    std::uint8_t status = 0;
    std::uint8_t channel = 0;
};

struct ConversionState
{
    std::int32_t division = 1024;
    ConversionEvent event;
    int staff = 1;
    StaffMeasure* staffMeasure = nullptr;
    int voice = 0;
    // The last note carried into the next measure; -127 after a barline.
    int carriedTick = -127;
    int carriedPosition = -127;
    // The record handler's place in the record list.
    EventNode* lastProcessed = nullptr;
    EventNode* keptRecord = nullptr;
    // The kept recording's first recorded measure, the measure its times
    // count from (the count-in's when there was one) and its last measure.
    int keptFirstMeasure = 0;
    int keptStreamMeasure = 0;
    int keptLastMeasure = 0;
    std::uint8_t restart = 0;
    std::uint8_t noBatchLimit = 0;
    // Set while a recording or a new transcription is finished.
    std::uint8_t recordingPass = 0;
    std::uint8_t transcribing = 0;
    std::uint8_t autoClef = 1;
    // Notes drawn live during recording.
    int liveNotesShown = 0;
    // Note-ons no note could be placed for (none could be made, or the
    // staff had no voice to take it), counted up for the import's report.
    long droppedNotes = 0;
    // Note-ons merged into a note of the same key that the grid put at the
    // same time (struck again too soon for the grid), counted likewise.
    long mergedNotes = 0;
};

extern ConversionState gConversion;

std::int32_t FileTicksToTicks(std::int32_t fileTicks);
std::int32_t TicksToFileTicks(std::int32_t ticks);
// t rounded to a grid of 2^exponent ticks (low bits cleared for 4..11 only).
int RoundToGrid(int ticks, int exponent);

void InitRecordTracks(ScoreView* view);
void AdvanceTrackTime(ScoreView* view);
void ConvertNoteMessage(ScoreView* view);
void ConvertChannelMessage(StaffMeasure* staffMeasure, ScoreView* view, int staff);
void ConvertKeyPressure(StaffMeasure* staffMeasure, int tick);
void ConvertController(StaffMeasure* staffMeasure, int staff, int controller, int value, int tick);
void ConvertProgramChange(StaffMeasure* staffMeasure, ScoreView* view, int staff, int tick);
void ConvertChannelPressure(StaffMeasure* staffMeasure, int tick);
void ConvertPitchBend(StaffMeasure* staffMeasure, int tick);
// Draws a raw note alone as a stemless quarter head; 1 when shown.
int ShowRecordedNote(ScoreView* view, int staff, int measure, NoteObject* note);

// Converts one event of a staff: the calling order both callers share.
void ConvertEvent(ScoreView* view, int staff, std::uint32_t delta, std::uint8_t statusByte, std::uint8_t data1,
                  std::uint8_t data2);

// The record list's part of a session: 0 consumed, 1 not handled.
win::LRESULT HandleRecordMessage(ScoreView* view, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
// A new recording or transcription: the record list is read from its head.
void ResetRecordPlacement();
