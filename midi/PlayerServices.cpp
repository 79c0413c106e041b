#include "midi/PlayerServices.h"

std::uint8_t gPlayerBusy = 0;
std::int32_t gFudgeLimit = 0;
std::int32_t gExtendLimit = kInitialExtendLimit;

int DurationExponent(int ticks)
{
    constexpr int kLongest = 8192;
    int power = 1;
    while (power < kLongest && power * 2 <= ticks)
        power *= 2;
    return power;
}

int DottedDurationDots(int power, int ticks)
{
    if (power >= 2 && ticks == power + power / 2)
        return 1;
    if (power >= 4 && ticks == power + power / 2 + power / 4)
        return 2;
    return 0;
}
