/*
 * Reads nanoseconds either from the kernel's monotonic clock or from a value that tests set, the
 * choice being made on each call by one shared atomic flag.
 */
#include "mm_clock.h"

#include <atomic>

#include <time.h>

namespace win::mm
{
namespace
{

std::atomic<bool> gFake{false};
std::atomic<std::int64_t> gFakeNanos{0};

} // namespace

std::int64_t MonotonicNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t NowNanos()
{
    if (gFake.load(std::memory_order_acquire))
        return gFakeNanos.load(std::memory_order_acquire);
    return MonotonicNanos();
}

bool IsFakeClock()
{
    return gFake.load(std::memory_order_acquire);
}

void UseFakeClock(std::int64_t startNanos)
{
    // The time is stored before the flag: a reader that sees gFake true then also sees this start
    // time, not an older one.
    gFakeNanos.store(startNanos, std::memory_order_release);
    gFake.store(true, std::memory_order_release);
}

void UseRealClock()
{
    gFake.store(false, std::memory_order_release);
}

void MoveFakeClockTo(std::int64_t nanos)
{
    if (nanos > gFakeNanos.load(std::memory_order_acquire))
        gFakeNanos.store(nanos, std::memory_order_release);
}

} // namespace win::mm
