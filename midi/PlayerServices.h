#pragma once
// What the score model and the shell ask of the MIDI player.
#include <cstdint>

// Set by the player while it runs; the document's change counting and the
// auto-save do nothing meanwhile.
extern std::uint8_t gPlayerBusy;

// Transcription limits in ticks: the attack/release offset limit
// ("FudgeLimit") and the extend limit, derived from the settings at start-up.
extern std::int32_t gFudgeLimit;
extern std::int32_t gExtendLimit;
constexpr std::int32_t kInitialExtendLimit = 512;

// The largest power of two from 1 to 8192 not above ticks (1 for fewer).
int DurationExponent(int ticks);
// 1 when ticks are the power once dotted, 2 when twice dotted, else 0.
int DottedDurationDots(int power, int ticks);
