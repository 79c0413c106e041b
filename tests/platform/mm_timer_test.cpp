/*
 * Checks the multimedia timers first on a fake clock that moves only when a test advances it, then
 * on the real timer thread. On the fake clock, callbacks append to the fixture's list through a
 * global pointer, or reach a struct on the test's stack through the user word. The real-time tests
 * pass their structs the same way but wait on promises and futures, because the callback runs on
 * another thread. Such a struct must outlive its last callback.
 */
#include "win/mm_test.h"
#include "win/multimedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace win;

namespace
{

struct Fired
{
    UINT id = 0;
    DWORD_PTR user = 0;
    // The clock as read inside the callback, which shows whether it stood at the timer's due time
    // or already at the end of the advance.
    DWORD time = 0;
};

// Record is a plain function without access to the fixture, and its user word is itself under
// test, so it finds the list here. The pointer is set only between SetUp and TearDown.
std::vector<Fired>* gFired = nullptr;

void Record(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    gFired->push_back({id, user, timeGetTime()});
}

class FakeTimerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The clock starts at 1000, so a timer set at once with a delay of 25 is due at 1025.
        test::UseFakeMultimediaClock(1000);
        gFired = &fired;
    }
    void TearDown() override
    {
        // Clock, minimum period and injected failures are global state, put back here so that a
        // test stopped by a failed assertion does not affect the next one.
        test::UseRealMultimediaClock();
        test::SetTimerPeriodMinimum(1);
        test::FailNextTimeSetEvents(0);
        gFired = nullptr;
    }

    std::vector<Fired> fired;
};

TEST_F(FakeTimerTest, OneShotFiresOnceAtItsDueTimeWithItsUserWord)
{
    const UINT id = timeSetEvent(25, 1, Record, 0xABCD, TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    // One millisecond short of the due time: the timer must still be pending at 1024 and fire on
    // the next step.
    test::AdvanceMultimediaClock(24);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(test::PendingMultimediaTimers(), 1u);
    test::AdvanceMultimediaClock(1);
    EXPECT_EQ(test::PendingMultimediaTimers(), 0u);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, id);
    EXPECT_EQ(fired[0].user, 0xABCDu);
    EXPECT_EQ(fired[0].time, 1025u);
    test::AdvanceMultimediaClock(100);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM) << "a fired one-shot is gone";
}

TEST_F(FakeTimerTest, TimersFireInDueOrderAndTiesInTheOrderSet)
{
    struct Arm
    {
        UINT delay;
        DWORD_PTR user;
    };
    // Due times are 1030, 1010, 1020, 1010 and 1030. User 2 was set before 4 and user 1 before 5,
    // which decides the two ties.
    const Arm arms[] = {{30, 1}, {10, 2}, {20, 3}, {10, 4}, {30, 5}};
    for (const Arm& a : arms)
        ASSERT_NE(timeSetEvent(a.delay, 1, Record, a.user, TIME_ONESHOT), 0u);
    // One advance covers all five timers, yet each callback must see its own due time; the clock
    // reaches 1100 only afterwards.
    test::AdvanceMultimediaClock(100);
    const DWORD_PTR expectedUsers[] = {2, 4, 3, 1, 5};
    const DWORD expectedTimes[] = {1010, 1010, 1020, 1030, 1030};
    ASSERT_EQ(fired.size(), 5u);
    for (std::size_t i = 0; i < fired.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(fired[i].user, expectedUsers[i]);
        EXPECT_EQ(fired[i].time, expectedTimes[i]);
    }
    EXPECT_EQ(timeGetTime(), 1100u);
}

TEST_F(FakeTimerTest, PeriodicTimerRepeatsUntilKilled)
{
    const UINT id = timeSetEvent(7, 1, Record, 9, TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // The clock ends at 1022, past the ticks at 1007, 1014 and 1021 but before the one at 1028.
    test::AdvanceMultimediaClock(22);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0].time, 1007u);
    EXPECT_EQ(fired[1].time, 1014u);
    EXPECT_EQ(fired[2].time, 1021u);
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    test::AdvanceMultimediaClock(50);
    EXPECT_EQ(fired.size(), 3u);
}

// The engine's pattern: each one-shot callback arms the next one.
struct Chain
{
    // Callbacks still to come, which also serves as the delay in milliseconds of the next timer.
    int left = 0;
    std::vector<DWORD> times;
};

void ChainStep(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* chain = reinterpret_cast<Chain*>(user);
    chain->times.push_back(timeGetTime());
    // Counting down from 4, the first callback at 1005 arms a delay of 3, the next ones 2 and 1,
    // giving 1008, 1010 and 1011. The fourth reaches 0 and arms nothing.
    if (--chain->left > 0)
        timeSetEvent(static_cast<UINT>(chain->left), 1, ChainStep, user, TIME_ONESHOT);
}

TEST_F(FakeTimerTest, CallbackMayArmTheNextTimerWithinOneAdvance)
{
    Chain chain;
    chain.left = 4;
    ASSERT_NE(timeSetEvent(5, 1, ChainStep, reinterpret_cast<DWORD_PTR>(&chain), TIME_ONESHOT), 0u);
    // The later timers do not exist yet when this call begins, so the advance has to look for due
    // timers again after each callback.
    test::AdvanceMultimediaClock(1000);
    const std::vector<DWORD> expected = {1005, 1008, 1010, 1011};
    EXPECT_EQ(chain.times, expected);
}

struct SelfKill
{
    UINT id = 0;
    int calls = 0;
    // A value other than TIMERR_NOERROR, so a kill that never ran cannot pass for a successful
    // one.
    MMRESULT killResult = 12345;
};

void KillSelf(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* s = reinterpret_cast<SelfKill*>(user);
    ++s->calls;
    // Killing on the second call shows that the timer did repeat before it was stopped.
    if (s->calls == 2)
        s->killResult = timeKillEvent(id);
}

TEST_F(FakeTimerTest, KillFromInsideItsOwnCallbackStopsItWithoutDeadlock)
{
    SelfKill s;
    s.id = timeSetEvent(3, 1, KillSelf, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
    ASSERT_NE(s.id, 0u);
    // Thirty milliseconds would hold ten ticks of 3; after the kill at the second, none may
    // follow.
    test::AdvanceMultimediaClock(30);
    EXPECT_EQ(s.calls, 2);
    EXPECT_EQ(s.killResult, TIMERR_NOERROR);
}

TEST_F(FakeTimerTest, ClockWrapsAt32Bits)
{
    // Replaces the start value from SetUp with one 16 ms before the wrap. The timer is due at
    // 0xFFFFFFF0 + 20, which wraps to 4, and the advance of 32 ends at 0x10. Comparing raw due
    // times would take 4 for long past and fire too early.
    test::UseFakeMultimediaClock(0xFFFFFFF0u);
    ASSERT_NE(timeSetEvent(20, 1, Record, 0, TIME_ONESHOT), 0u);
    test::AdvanceMultimediaClock(0x20);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].time, 0x4u);
    EXPECT_EQ(timeGetTime(), 0x10u);
}

TEST_F(FakeTimerTest, RefusesBadArgumentsAndInjectedFailures)
{
    // A delay of 0 and one just above the maximum of 1000000 are both refused, as is a null
    // callback. Zero stands for failure, so it is no valid id to kill either.
    EXPECT_EQ(timeSetEvent(0, 1, Record, 0, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(1000001, 1, Record, 0, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);

    // The injected failures are counted: two valid requests fail and the third succeeds.
    test::FailNextTimeSetEvents(2);
    EXPECT_EQ(timeSetEvent(10, 1, Record, 0, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(11, 1, Record, 0, TIME_ONESHOT), 0u);
    EXPECT_NE(timeSetEvent(12, 1, Record, 0, TIME_ONESHOT), 0u);
}

TEST_F(FakeTimerTest, PeriodsAndCapabilities)
{
    TIMECAPS caps;
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, 1000000u);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);

    struct Case
    {
        UINT minimum;
        UINT period;
        MMRESULT expected;
    };
    // Zero and one above the maximum fail at the default minimum. With the minimum raised to 5, a
    // period of 4 is refused and 5 itself is accepted.
    const Case cases[] = {
        {1, 0, TIMERR_NOCANDO}, {1, 1, TIMERR_NOERROR}, {1, 1000001, TIMERR_NOCANDO},
        {5, 4, TIMERR_NOCANDO}, {5, 5, TIMERR_NOERROR},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "minimum " << c.minimum << " period " << c.period);
        test::SetTimerPeriodMinimum(c.minimum);
        EXPECT_EQ(timeBeginPeriod(c.period), c.expected);
        // Only an accepted timeBeginPeriod is matched by a timeEndPeriod with the same period.
        if (c.expected == TIMERR_NOERROR)
        {
            EXPECT_EQ(timeEndPeriod(c.period), TIMERR_NOERROR);
        }
    }
}

// Real timer thread: the callback runs on a thread of its own.
struct ThreadProbe
{
    // A promise can be fulfilled only once, so this probe belongs to one-shot timers.
    std::promise<std::thread::id> ran;
};

void ReportThread(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    reinterpret_cast<ThreadProbe*>(user)->ran.set_value(std::this_thread::get_id());
}

TEST(RealTimerTest, OneShotRunsOnTheTimerThread)
{
    test::UseRealMultimediaClock();
    ThreadProbe probe;
    // The future is taken before the timer is set, because the callback may run before
    // timeSetEvent has returned here.
    auto ran = probe.ran.get_future();
    ASSERT_NE(timeSetEvent(2, 1, ReportThread, reinterpret_cast<DWORD_PTR>(&probe), TIME_ONESHOT),
              0u);
    EXPECT_NE(ran.get(), std::this_thread::get_id());
}

// The callback reports through entered that it is running, then stays inside until release is
// fulfilled, while the two atomics let the test watch it from other threads.
struct Blocking
{
    std::promise<void> entered;
    std::shared_future<void> release;
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
};

void BlockInCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* b = reinterpret_cast<Blocking*>(user);
    // Only the first call blocks. Later ticks of the periodic timer just count, since fulfilling
    // entered twice would throw.
    if (b->calls.fetch_add(1) == 0)
    {
        b->entered.set_value();
        b->release.wait();
        // Set last, so it is still false if a kill returns while the callback is running.
        b->finished.store(true);
    }
}

TEST(RealTimerTest, KillFromAnotherThreadWaitsForTheRunningCallback)
{
    test::UseRealMultimediaClock();
    std::promise<void> release;
    Blocking b;
    b.release = release.get_future().share();
    auto entered = b.entered.get_future();
    const UINT id =
        timeSetEvent(1, 1, BlockInCallback, reinterpret_cast<DWORD_PTR>(&b), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // From here on the callback is known to be running, so the kill does not merely remove a timer
    // that is still waiting.
    entered.wait();
    std::atomic<bool> finishedWhenKillReturned{false};
    // The kill needs a thread of its own: it waits for the callback, which this thread has yet to
    // release, so calling it here would hang.
    std::thread killer(
        [&]
        {
            EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
            finishedWhenKillReturned.store(b.finished.load());
        });
    release.set_value();
    killer.join();
    EXPECT_TRUE(finishedWhenKillReturned.load());
    const int callsAfterKill = b.calls.load();
    // A periodic timer killed during its callback is not re-armed.
    ThreadProbe probe;
    auto ran = probe.ran.get_future();
    // This one-shot is due after 3 ms, longer than the killed timer's period of 1 ms, so a timer
    // that had survived would have raised the count by then.
    ASSERT_NE(timeSetEvent(3, 1, ReportThread, reinterpret_cast<DWORD_PTR>(&probe), TIME_ONESHOT),
              0u);
    ran.wait();
    EXPECT_EQ(b.calls.load(), callsAfterKill);
}

// A chain of one-shot timers that dispatches events due on whole
// milliseconds, several to a millisecond, and re-arms itself for the next
// one, as the player does: the chain runs to its end (no timer lost) and
// no timer fires before the tick it was set for.
struct EventChain
{
    // Must be in ascending order, because dispatching stops at the first event that is not yet
    // due.
    std::vector<std::int64_t> dueMs;
    std::vector<std::size_t> order;
    std::int64_t armedMs = 0; // the tick the pending timer is due at
    int early = 0;
    std::size_t next = 0;
    std::promise<void> done;
};

void DispatchDue(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* chain = reinterpret_cast<EventChain*>(user);
    const auto now = static_cast<std::int64_t>(timeGetTime());
    if (now < chain->armedMs)
        ++chain->early;
    // Takes everything due by now, so a late callback catches up on several milliseconds at once
    // instead of losing events.
    while (chain->next < chain->dueMs.size() && chain->dueMs[chain->next] <= now)
    {
        chain->order.push_back(chain->next);
        ++chain->next;
    }
    if (chain->next == chain->dueMs.size())
    {
        chain->done.set_value();
        return;
    }
    // timeSetEvent refuses a delay of 0, so the wait is at least 1.
    const std::int64_t wait = std::max<std::int64_t>(1, chain->dueMs[chain->next] - now);
    // Stored before the timer is set, because the next callback may read it before timeSetEvent
    // returns.
    chain->armedMs = now + wait;
    // A refused timer would end the chain silently; fulfilling done wakes the test at once, and
    // the short order list then shows the loss.
    if (timeSetEvent(static_cast<UINT>(wait), 1, DispatchDue, user, TIME_ONESHOT) == 0)
        chain->done.set_value();
}

TEST(RealTimerTest, ReArmingChainLosesNothingAndNeverFiresEarly)
{
    test::UseRealMultimediaClock();
    EventChain chain;
    constexpr int kEvents = 400;
    constexpr int kPerMs = 5;
    // Five events share each millisecond: 0 to 4 fall on start, 5 to 9 on start + 1, and the last
    // five on start + 79.
    const auto start = static_cast<std::int64_t>(timeGetTime()) + 5;
    for (int i = 0; i < kEvents; ++i)
        chain.dueMs.push_back(start + i / kPerMs);
    auto finished = chain.done.get_future();
    chain.armedMs = static_cast<std::int64_t>(timeGetTime()) + 5;
    ASSERT_NE(timeSetEvent(5, 1, DispatchDue, reinterpret_cast<DWORD_PTR>(&chain), TIME_ONESHOT),
              0u);
    // About 80 ms of events; the wait is only a guard against a lost timer.
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(chain.early, 0);
    EXPECT_EQ(chain.order.size(), static_cast<std::size_t>(kEvents));
}

} // namespace
