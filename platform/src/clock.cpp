/*
 * Gives the monotonic clock in milliseconds, cut to a DWORD, so it wraps after about 49.7 days.
 */
#include "win/clock.h"

#include <time.h>

namespace win {

DWORD GetTickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}

} // namespace win
