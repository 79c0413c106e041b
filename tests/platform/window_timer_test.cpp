/*
 * Checks window timers against a fake clock that the tests move by hand, so no test waits for real
 * time. Advancing the clock makes timers due; reading the queue turns them into WM_TIMER messages
 * or timer procedure calls. Most tests therefore advance, run Pump and compare the ids found in
 * the log.
 */
#include "window_test_support.h"

#include <thread>

namespace wintest
{
namespace
{

using WindowTimerTest = WindowTest;

// Ids come in order of arrival and add up since the log was last cleared, so expected lists grow
// from step to step.
std::vector<WPARAM> TimersOf(HWND h)
{
    std::vector<WPARAM> ids;
    for (const Logged& l : EntriesOf(h, WM_TIMER))
        ids.push_back(l.wParam);
    return ids;
}

TEST_F(WindowTimerTest, TimersFireOnTheFakeClockOncePerInterval)
{
    HWND h = TopLevel();
    Pump();
    ASSERT_EQ(SetTimer(h, 7, 100, nullptr), 7u);
    struct Step
    {
        DWORD advance;
        size_t firedSoFar;
    };
    // A late timer fires once, not once per missed interval.
    const Step steps[] = {{0, 0}, {99, 0}, {1, 1}, {50, 1}, {50, 2}, {1000, 3}, {0, 3}, {100, 4}};
    // The first firing is at 100 and the second at 200. The jump of 1000 to time 1200 adds just
    // one, and the next follows at 1300.
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.advance);
        test::AdvanceClock(s.advance);
        Pump();
        EXPECT_EQ(TimersOf(h).size(), s.firedSoFar);
    }
    for (WPARAM id : TimersOf(h))
        EXPECT_EQ(id, 7u);
    ASSERT_TRUE(KillTimer(h, 7));
    test::AdvanceClock(1000);
    Pump();
    EXPECT_EQ(TimersOf(h).size(), 4u);
    EXPECT_FALSE(KillTimer(h, 7));
}

TEST_F(WindowTimerTest, TimersOfOneWindowAreIndependentAndCanBeReset)
{
    HWND h = TopLevel();
    Pump();
    SetTimer(h, 1, 30, nullptr);
    SetTimer(h, 2, 50, nullptr);
    test::AdvanceClock(30);
    Pump();
    EXPECT_EQ(TimersOf(h), (std::vector<WPARAM>{1}));
    // Setting an existing id again restarts it with the new interval.
    SetTimer(h, 2, 100, nullptr);
    // The clock now stands at 60. Timer 2 would have fired at 50, but its restart at 30 moved it
    // to 130.
    test::AdvanceClock(30);
    Pump();
    EXPECT_EQ(TimersOf(h), (std::vector<WPARAM>{1, 1}));
    test::AdvanceClock(70);
    Pump();
    EXPECT_EQ(TimersOf(h), (std::vector<WPARAM>{1, 1, 1, 2}));
}

struct ProcCall
{
    HWND hwnd;
    UINT message;
    UINT_PTR id;
};
// A timer procedure is a plain function with no user data, so its calls are collected in a global,
// which the test clears first.
std::vector<ProcCall> gProcCalls;
void RecordTimer(HWND h, UINT m, UINT_PTR id, DWORD)
{
    gProcCalls.push_back(ProcCall{h, m, id});
}

TEST_F(WindowTimerTest, TimerProceduresAreCalledByDispatch)
{
    gProcCalls.clear();
    HWND h = TopLevel();
    Pump();
    SetTimer(h, 3, 20, &RecordTimer);
    // Without a window the id argument is ignored and the returned id is the only handle for
    // KillTimer.
    const UINT_PTR a = SetTimer(nullptr, 0, 20, &RecordTimer);
    const UINT_PTR b = SetTimer(nullptr, 0, 40, &RecordTimer);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b) << "timers without a window get ids of their own";
    test::AdvanceClock(40);
    Log().clear();
    Pump();
    EXPECT_TRUE(EntriesOf(h, WM_TIMER).empty())
        << "a timer procedure takes the place of the window";
    // At 40 the two 20 ms timers have missed an interval but are called once each, and the 40 ms
    // one is called once.
    ASSERT_EQ(gProcCalls.size(), 3u);
    EXPECT_EQ(gProcCalls[0].hwnd, h);
    EXPECT_EQ(gProcCalls[0].id, 3u);
    EXPECT_EQ(gProcCalls[0].message, WM_TIMER);
    EXPECT_EQ(gProcCalls[1].hwnd, nullptr);
    EXPECT_EQ(gProcCalls[1].id, a);
    EXPECT_EQ(gProcCalls[2].id, b);
    EXPECT_TRUE(KillTimer(nullptr, a));
    EXPECT_TRUE(KillTimer(nullptr, b));
}

TEST_F(WindowTimerTest, ATimerDiesWithItsWindow)
{
    HWND h = TopLevel();
    Pump();
    SetTimer(h, 1, 10, nullptr);
    DestroyWindow(h);
    test::AdvanceClock(100);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    EXPECT_FALSE(KillTimer(h, 1));
    // A destroyed window can't get a new timer either; SetTimer reports the failure as 0.
    EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
}

TEST_F(WindowTimerTest, AdvancingTheClockWakesABlockedGetMessage)
{
    HWND h = TopLevel();
    Pump();
    SetTimer(h, 5, 250, nullptr);
    // Either order of the threads works: the timer is due before GetMessage is called, or the
    // advance wakes it.
    std::thread clock([] { test::AdvanceClock(250); });
    MSG msg;
    do
    {
        ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
        DispatchMessage(&msg);
    } while (msg.message != WM_TIMER);
    clock.join();
    EXPECT_EQ(msg.hwnd, h);
    EXPECT_EQ(msg.wParam, 5u);
    // The fixture starts the clock at 10000, and the timer came due 250 later.
    EXPECT_EQ(msg.time, 10250u);
}

TEST_F(WindowTimerTest, PeekWithoutRemovalLeavesTheTimerDue)
{
    HWND h = TopLevel();
    Pump();
    SetTimer(h, 1, 10, nullptr);
    test::AdvanceClock(10);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    // Removing the message uses up this interval's firing, so nothing is due until the clock moves
    // again.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

} // namespace
} // namespace wintest
