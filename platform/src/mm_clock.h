#pragma once
// The clock of the multimedia layer: CLOCK_MONOTONIC, or the tests' fake.
#include "win/types.h"

#include <cstdint>

namespace win::mm
{

// Now in nanoseconds on the layer's clock.
std::int64_t NowNanos();
// Now on the real monotonic clock, whatever clock the layer uses.
std::int64_t MonotonicNanos();
bool IsFakeClock();

// The fake clock of tests; it only moves forward.
void UseFakeClock(std::int64_t startNanos);
void UseRealClock();
void MoveFakeClockTo(std::int64_t nanos);

} // namespace win::mm
