#pragma once
// Test access to the multimedia layer: a fake clock, the recording MIDI
// devices and the device set-up.
#include "win/multimedia.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win::test
{

// Which devices the next enumeration finds. The recording devices are named
// "Recording MIDI Out n" and "Recording MIDI In n" (n from 1).
struct MidiDeviceSetup
{
    bool synthesizer = true;
    bool alsa = true;
    UINT recordingOutputs = 1;
    UINT recordingInputs = 1;
    // "Velmora loopback out" and "Velmora loopback in" through the ALSA
    // sequencer, when it is there: what the output sends while the input is
    // open arrives at the input. Open the input first.
    bool alsaLoopback = false;
};

// Closes every open device, forgets the enumeration and enumerates again with
// this set-up. Not for use while another thread sends.
void SetUpMidiDevices(const MidiDeviceSetup& setup);

// The fake clock: timeGetTime returns its value and timers fire only from
// AdvanceMultimediaClock, on the calling thread, in due order (ties in the
// order they were set). Switching clocks cancels every pending timer.
void UseFakeMultimediaClock(DWORD startMs);
void UseRealMultimediaClock();
// Moves the fake clock forward, firing every timer that falls due on the way
// (including ones set by callbacks) with the clock standing at its due time.
void AdvanceMultimediaClock(DWORD ms);

// Timers armed and not yet fired or killed.
std::size_t PendingMultimediaTimers();

// timeBeginPeriod refuses periods below this (default 1); the next `count`
// calls of timeSetEvent fail.
void SetTimerPeriodMinimum(UINT period);
void FailNextTimeSetEvents(int count);

struct RecordedMidi
{
    DWORD time = 0;               // timeGetTime when the message arrived
    std::int64_t nanoseconds = 0; // the same moment on the monotonic clock
    bool isLong = false;
    DWORD message = 0;       // short message as sent
    std::vector<BYTE> bytes; // its bytes (short: by status), or the long buffer
};

// Device ids of the recording devices (n from 1), or MIDI_MAPPER when absent.
UINT RecordingOutputId(UINT n);
UINT RecordingInputId(UINT n);

// What a recording output has received since it was enumerated or cleared.
std::vector<RecordedMidi> RecordedMidiOut(UINT deviceId);
void ClearRecordedMidiOut(UINT deviceId);
// Pre-sizes the log so recording allocates nothing (benchmarks).
void ReserveRecordedMidiOut(UINT deviceId, std::size_t messages);
// The next `count` short messages to that recording output fail with `code`.
void FailRecordingOutput(UINT deviceId, MMRESULT code, int count);
// A slow driver: while the gate of "Recording MIDI Out n" is shut, opening
// or closing it waits inside the device (with whatever the layer holds then)
// until the gate opens. WaitAtRecordingOutputGate returns once an open or
// close is waiting there. Gates are reached without the device table.
void ShutRecordingOutputGate(UINT n);
void OpenRecordingOutputGate(UINT n);
void WaitAtRecordingOutputGate(UINT n);

// An open input keeps at most this many messages waiting for its callback,
// as a driver's buffer does: what arrives while it is full is lost.
constexpr std::size_t kMidiInQueueLimit = 1024;

// Input arriving at a recording input now (time stamp from timeGetTime). It
// reaches the open input's callback on the input's thread; returns false
// when the input is not open.
bool InjectMidiIn(UINT deviceId, DWORD message);
bool InjectMidiInLong(UINT deviceId, const BYTE* data, std::size_t size);
// Waits until every injected message has been handed to the callback.
void FlushMidiIn(UINT deviceId);

} // namespace win::test
