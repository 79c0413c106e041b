/*
 * Keeps the list of timers and turns those that are due into WM_TIMER messages when asked. Nothing
 * here runs by itself: SetTimer stores a due time, TakeDueTimer builds the message and sets the
 * next due time, and MillisecondsToNextTimer tells how long a caller may wait. Time comes from
 * Now, which tests can switch to a clock they move by hand; each such change wakes the queue, so
 * that waits are worked out again.
 */
#include "window_internal.h"

#include "win/clock.h"
#include "win/input.h"

#include <algorithm>
#include <atomic>

namespace win
{
namespace
{

struct Timer
{
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    // In the milliseconds of Now, wrapping with it, so it is to be compared through Until and not
    // with '<'.
    DWORD due = 0;
    bool fired = false; // since it was last set
};

std::vector<Timer> gTimers;
UINT_PTR gNextTimerId = 1;
std::atomic<bool> gFakeClock{false};
std::atomic<DWORD> gFakeNow{0};

// Both bounds 0 mean no filter, as for PeekMessage.
bool InRange(UINT message, UINT filterMin, UINT filterMax)
{
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// Signed difference, correct across the 32-bit wrap.
long long Until(DWORD due, DWORD now)
{
    // With due 5 and now 0xFFFFFFFB the result is 10, still to come; the other way round it is
    // -10, overdue.
    return static_cast<std::int32_t>(due - now);
}

} // namespace

namespace detail
{

DWORD Now()
{
    return gFakeClock.load() ? gFakeNow.load() : GetTickCount();
}

bool ClockIsFake()
{
    return gFakeClock.load();
}

// Takes the first due timer in list order, which need not be the one longest overdue. Without
// remove it stays due and the next call finds it again.
bool TakeDueTimer(HWND filter, UINT filterMin, UINT filterMax, DWORD now, bool remove, MSG* msg)
{
    if (!InRange(WM_TIMER, filterMin, filterMax))
        return false;
    for (Timer& t : gTimers)
    {
        if (filter != nullptr && t.hwnd != filter)
            continue;
        if (Until(t.due, now) > 0)
            continue;
        msg->hwnd = t.hwnd;
        msg->message = WM_TIMER;
        msg->wParam = t.id;
        msg->lParam = reinterpret_cast<LPARAM>(t.proc);
        msg->time = now;
        msg->pt = CursorPosition();
        if (remove)
        {
            // Counted from now and not from the old due time, so missed periods are not made up: a
            // 100 ms timer due at 1000 and taken at 1350 gives one message and is next due at
            // 1450.
            t.due = now + t.elapse;
            t.fired = true;
        }
        return true;
    }
    return false;
}

long long MillisecondsToNextTimer(DWORD now, HWND filter, UINT filterMin, UINT filterMax)
{
    if (!InRange(WM_TIMER, filterMin, filterMax))
        return -1;
    long long best = -1;
    for (const Timer& t : gTimers)
    {
        if (filter != nullptr && t.hwnd != filter)
            continue;
        // An overdue timer counts as 0, which leaves -1 free to mean that no timer matches.
        const long long wait = std::max(Until(t.due, now), 0LL);
        if (best < 0 || wait < best)
            best = wait;
    }
    return best;
}

// A repeating timer counts only until its first message; setting it again makes it count again.
bool ShortTimerPending(UINT longest)
{
    return std::any_of(gTimers.begin(), gTimers.end(),
                       [longest](const Timer& t) { return !t.fired && t.elapse <= longest; });
}

bool IsTimerProc(TIMERPROC proc)
{
    return proc != nullptr && std::any_of(gTimers.begin(), gTimers.end(),
                                          [proc](const Timer& t) { return t.proc == proc; });
}

void KillWindowTimers(HWND hwnd)
{
    gTimers.erase(std::remove_if(gTimers.begin(), gTimers.end(),
                                 [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                  gTimers.end());
}

void ResetTimers()
{
    gTimers.clear();
    gNextTimerId = 1;
}

} // namespace detail

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    if (hwnd != nullptr && detail::LookupWindow(hwnd) == nullptr)
        return 0;
    elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    const DWORD due = detail::Now() + elapse;
    // Without a window, id 0 names no existing timer, so such a call makes a new one.
    auto existing =
        std::find_if(gTimers.begin(), gTimers.end(),
                     [&](const Timer& t)
                     { return t.hwnd == hwnd && t.id == id && (hwnd != nullptr || id != 0); });
    if (existing != gTimers.end())
    {
        existing->elapse = elapse;
        existing->proc = proc;
        existing->due = due;
        existing->fired = false;
        // 0 would mean failure, so a window's timer with id 0 returns 1; its messages and
        // KillTimer still use 0.
        return hwnd != nullptr ? (id != 0 ? id : 1) : id;
    }
    if (hwnd == nullptr)
    {
        // Timers without a window get an id of their own.
        do
        {
            // The id passed in is dropped: SetTimer(nullptr, 77, ...) with no such timer gets the
            // next free serial number, which the caller needs for KillTimer.
            id = gNextTimerId++;
        } while (std::any_of(gTimers.begin(), gTimers.end(),
                             [id](const Timer& t) { return t.hwnd == nullptr && t.id == id; }));
    }
    gTimers.push_back(Timer{hwnd, id, elapse, proc, due});
    return hwnd != nullptr ? (id != 0 ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto it = std::find_if(gTimers.begin(), gTimers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == gTimers.end())
        return FALSE;
    gTimers.erase(it);
    return TRUE;
}

namespace test
{

void UseFakeClock(DWORD startMs)
{
    // The time is set before the flag, so that whoever sees the fake clock also sees its start.
    gFakeNow = startMs;
    gFakeClock = true;
    detail::WakeQueue();
}

void AdvanceClock(DWORD ms)
{
    gFakeNow += ms;
    detail::WakeQueue();
}

void UseRealClock()
{
    gFakeClock = false;
    detail::WakeQueue();
}

DWORD ClockNow()
{
    return detail::Now();
}

} // namespace test
} // namespace win
