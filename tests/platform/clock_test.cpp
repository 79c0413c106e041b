/*
 * Checks that GetTickCount gives the steady clock's milliseconds in 32 bits, by reading that clock
 * just before and just after it.
 */
#include "win/clock.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(Clock, TickCountFollowsTheMonotonicClock)
{
    using namespace std::chrono;
    const auto ms = [] {
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
    // The cast keeps the low 32 bits, like the tick itself.
    const auto before = static_cast<win::DWORD>(ms());
    const win::DWORD tick = win::GetTickCount();
    const auto after = static_cast<win::DWORD>(ms());
    // Unsigned differences stay correct across the 32-bit wrap.
    EXPECT_LE(static_cast<win::DWORD>(tick - before), static_cast<win::DWORD>(after - before) + 1u);
}
