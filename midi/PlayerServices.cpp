/*
 * Holds the player's busy flag and transcription limits, and sorts tick durations by power of two
 * and dots.
 */
#include "midi/PlayerServices.h"

std::uint8_t gPlayerBusy = 0;
std::int32_t gFudgeLimit = kInitialFudgeLimit;
std::int32_t gExtendLimit = kInitialExtendLimit;

int DurationExponent(int ticks)
{
    constexpr int kLongestExponent = 13;
    int exponent = 0;
    // 1000 ticks stop at 9, as 2 << 9 is 1024.
    while (exponent < kLongestExponent && (2 << exponent) <= ticks)
        ++exponent;
    return exponent;
}

int DottedDurationDots(int exponent, int ticks)
{
    if (exponent < 1 || exponent > 30)
        return 0;
    // Exponent 10: 1536 is dotted, 1792 twice dotted.
    const int power = 1 << exponent;
    if (ticks == power + power / 2)
        return 1;
    if (exponent >= 2 && ticks == power + power / 2 + power / 4)
        return 2;
    return 0;
}
