#pragma once
// What the score model and the shell ask of the MIDI player.
#include "model/ModeFlags.h" // gPlayerBusy

#include <cstdint>

// Transcription limits in ticks: the attack/release offset limit
// ("FudgeLimit") and the extend quantum, derived from the quantisation
// settings by DeriveTranscriptionLimits at start-up.
extern std::int32_t gFudgeLimit;
extern std::int32_t gExtendLimit;
constexpr std::int32_t kInitialFudgeLimit = 32767;
constexpr std::int32_t kInitialExtendLimit = 512;

// The exponent 0..13 of the largest power of two from 1 to 8192 not above
// ticks; 0 for fewer than 2 ticks.
int DurationExponent(int ticks);
// 1 when ticks are 2^p once dotted, 2 when twice dotted (p >= 2), else 0.
int DottedDurationDots(int exponent, int ticks);
