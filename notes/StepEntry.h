#pragma once
// MIDI step entry: notes played on a MIDI keyboard are entered at the entry
// cursor of the active view while the Notes tool is current. Keys pressed
// together make one chord, the first release moves the cursor on, and
// while the sustain pedal is down seven keys pick the value or enter rests.
#include "win/multimedia.h"
#include "win/types.h"

#include <cstdint>
#include <functional>

class ScoreObject;
class ScoreView;
class TimedObject;

// Where the next note goes when the pointer alone does not say it.
struct EntryPosition
{
    ScoreObject* object;
    std::uint16_t tick;
    std::int32_t x;
    std::int32_t code;
    std::int32_t dots;
    std::uint8_t key;
};

// Set around every insertion and cursor advance made from MIDI.
extern std::uint8_t gStepEntryActive;
// The chord being entered: its first note (null when none), its tick, x,
// value code and dots, and the key of the message being handled.
extern EntryPosition gStepEntryPosition;
// 1 from the first note of a chord until a key is released.
extern std::uint8_t gStepEntryChordOpen;
// 1 while the sustain pedal (controller 64) is down.
extern std::uint8_t gStepEntrySustain;
// Toggled by key 48 with the pedal down: the value keys enter rests.
extern std::int32_t gStepEntryRestMode;
// The value code a rest entered from the keyboard takes; 0 otherwise.
extern std::int32_t gStepEntryRestCode;

// The cursor and palette services step entry calls; tests may watch them.
struct StepEntryHooks
{
    // Moves the entry cursor past a note or rest of the length in ticks.
    std::function<void(ScoreView* view, TimedObject* note, int ticks, int voice)> advance;
    // Carries the entry cursor to the next measure.
    std::function<void(ScoreView* view)> nextMeasure;
    // Presses a button of the Notes palette as a click does.
    std::function<void(int button)> pressNotesButton;
    // Whether the Notes tool is the main tool.
    std::function<bool()> notesToolActive;
};

StepEntryHooks& StepEntryServices();
// The hooks on the Notes tool's own services.
StepEntryHooks DefaultStepEntryHooks();
// Back to the defaults, with the chord, pedal and rest mode cleared.
void ResetStepEntry();

// The Notes tool was picked: with AllowStepEntry every MIDI port is closed
// and the step-entry input opened; the current voice's sustain is released.
void StepEntryToolPicked(ScoreView* view);

// One channel message (status in bits 0-7, data bytes in 8-15 and 16-23).
void MidiStepEntry(ScoreView* view, win::HMIDIIN input, win::DWORD message);
// Enters a rest of the value code at the entry cursor and moves past it.
void StepEntryRest(ScoreView* view, int code, int voice);

// The frame's MM_MIM_DATA: a message of the step-entry input for the
// active view (none while the frame renders off screen). Only channel
// messages reach MidiStepEntry, their data bytes cut to seven bits.
void StepEntryInputMessage(ScoreView* active, win::WPARAM input, win::LPARAM message);
