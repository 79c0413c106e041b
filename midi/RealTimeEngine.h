#pragma once
// The real-time engine: plays the event queue from the multimedia timer's
// thread (or, following external MIDI clock, from the MIDI input's thread).
#include "midi/SharedValue.h"
#include "win/multimedia.h"

#include <cstdint>

struct EventNode;

// The engine's clock. Written by the engine, by MidiPlayer::ResetEngineClock
// and, for the slave fields, by the MIDI input callback; read by the input
// callback for time stamps.
struct EngineClock
{
    SharedValue<std::uint8_t> started;
    SharedValue<win::DWORD> segmentStartTime;
    SharedValue<std::int32_t> segmentStartTick;
    SharedValue<std::int32_t> segmentTempo;
    SharedValue<double> ticksPerMs;
    SharedValue<double> msPerTick;
    SharedValue<win::DWORD> segmentElapsed;
    // Time of the last node dispatched.
    SharedValue<std::int32_t> currentTick;
    SharedValue<win::DWORD> passTime;
    // Reference of recorded time stamps: the moment and tick of the last
    // measure start, beat click or (slave) incoming clock.
    SharedValue<win::DWORD> beatTime;
    SharedValue<std::int32_t> beatTick;
    SharedValue<std::int32_t> lastBeatTick;
    SharedValue<std::int32_t> clockCount;
    SharedValue<std::int32_t> nextClockTick;
    SharedValue<win::DWORD> previousClockTime;
    SharedValue<win::DWORD> lastClockTime;
};

extern EngineClock gEngineClock;
extern SharedValue<std::uint32_t> gInTimerCallback;
extern SharedValue<std::uint8_t> gPlaybackStopped;

// Ticks of MIDI clock k: 24 clocks to the quarter note of 1024 ticks.
constexpr std::int32_t MidiClockTick(std::int32_t k)
{
    return static_cast<std::int32_t>(static_cast<std::int64_t>(k) * 1024 / 24);
}

// The multimedia-timer callback; user is the due tick.
void TimerCallback(win::UINT timerId, win::UINT message, win::DWORD_PTR user, win::DWORD_PTR, win::DWORD_PTR);

// The message a ramp sends at tick, or 0.
win::DWORD ComputeRampValue(EventNode* node, std::int32_t tick);
