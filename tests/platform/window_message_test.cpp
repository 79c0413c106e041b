/*
 * Checks the message queue: sending against posting, delivery between threads, filters, quitting,
 * the order of message sources, time stamps, and keys turned into characters. Many tests first
 * call Pump() to empty the queue of what window creation left there, then post or simulate input
 * and read the result from the log or straight from GetMessage and PeekMessage. Tests with a
 * second thread keep the message loop on the main thread and end it with a message of their own,
 * posted last.
 */
#include "window_test_support.h"

#include <thread>

namespace wintest
{
namespace
{

using MessageQueueTest = WindowTest;

TEST_F(MessageQueueTest, SendRunsAtOnceWhilePostWaitsForTheLoop)
{
    HWND h = TopLevel();
    ASSERT_NE(h, nullptr);
    Pump();
    Log().clear();
    // Posted first, yet handled last: the log shows the sent message at once and this one after
    // Pump().
    ASSERT_TRUE(PostMessage(h, WM_APP + 1, 0, 0));
    SendMessage(h, WM_APP + 2, 0, 0);
    EXPECT_EQ(MessagesOf(h), (std::vector<UINT>{WM_APP + 2}));
    Pump();
    EXPECT_EQ(MessagesOf(h), (std::vector<UINT>{WM_APP + 2, WM_APP + 1}));
}

TEST_F(MessageQueueTest, PostedMessagesKeepTheirOrderAndParameters)
{
    HWND h = TopLevel();
    Pump();
    Log().clear();
    // The lParam values run from 0 down to -4, so a loss of sign on the way through the queue
    // would show.
    for (int i = 0; i < 5; ++i)
        PostMessage(h, WM_APP, static_cast<WPARAM>(i), -i);
    Pump();
    const auto got = EntriesOf(h, WM_APP);
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(got[static_cast<size_t>(i)].wParam, static_cast<WPARAM>(i));
        EXPECT_EQ(got[static_cast<size_t>(i)].lParam, -i);
    }
}

// Fifty window messages and one closing thread message come from another thread. The loop may find
// the queue empty at any point and must then wake up when the next post arrives.
TEST_F(MessageQueueTest, PostFromAnotherThreadWakesABlockedGetMessage)
{
    HWND h = TopLevel();
    Pump();
    // Taken before the thread starts, because the same call inside the lambda would give the
    // poster's own identifier.
    const DWORD uiThread = GetCurrentThreadId();
    std::thread poster(
        [h, uiThread]
        {
            for (WPARAM i = 1; i <= 50; ++i)
                PostMessage(h, WM_APP, i, 0);
            PostThreadMessage(uiThread, WM_APP + 1, 99, 0);
        });
    MSG msg;
    // The value due next. It stands at 51 after the loop if all fifty came, in order and without
    // gaps.
    WPARAM expected = 1;
    for (;;)
    {
        ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
        // The thread posts this last, so it arrives behind the fifty others and can end the loop.
        if (msg.message == WM_APP + 1)
            break;
        if (msg.message == WM_APP)
        {
            EXPECT_EQ(msg.hwnd, h);
            EXPECT_EQ(msg.wParam, expected);
            ++expected;
        }
    }
    poster.join();
    EXPECT_EQ(expected, 51u);
    // msg still holds the closing message; being a thread message, it has no window.
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 99u);
}

TEST_F(MessageQueueTest, PostingToAStaleWindowOrAnUnknownThreadFails)
{
    HWND h = TopLevel();
    DestroyWindow(h);
    EXPECT_FALSE(PostMessage(h, WM_APP, 0, 0));
    EXPECT_FALSE(PostThreadMessage(GetCurrentThreadId() + 1000, WM_APP, 0, 0));
    MSG msg;
    // Neither failed post may have left a message behind.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
}

// Destroying h removes its waiting message, while that of the other window stays and is the next
// one found.
TEST_F(MessageQueueTest, MessagesOfADestroyedWindowAreDropped)
{
    HWND h = TopLevel();
    HWND other = TopLevel();
    Pump();
    PostMessage(h, WM_APP, 1, 0);
    PostMessage(other, WM_APP, 2, 0);
    DestroyWindow(h);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, other);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
}

// SendMessage blocks the sending thread until the window's own thread has run the procedure, so
// this thread must keep its loop going meanwhile.
TEST_F(MessageQueueTest, SendFromAnotherThreadRunsOnTheInterfaceThread)
{
    HWND h = TopLevel();
    Pump();
    const std::thread::id uiThread = std::this_thread::get_id();
    std::thread::id ranOn;
    BOOL inSend = FALSE;
    TheHook() = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT& r)
    {
        if (m != WM_APP)
            return false;
        ranOn = std::this_thread::get_id();
        // TRUE while handling a message that another thread has sent; the last check shows it is
        // FALSE again outside.
        inSend = InSendMessage();
        r = static_cast<LRESULT>(w * 2);
        return true;
    };
    // Written by the sender and read after join, so the two threads do not touch it at the same
    // time.
    LRESULT result = 0;
    std::thread sender(
        [&]
        {
            result = SendMessage(h, WM_APP, 21, 0);
            // Posted once the send has returned, which makes it the signal to leave the loop.
            PostMessage(h, WM_APP + 1, 0, 0);
        });
    MSG msg;
    do
    {
        ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
        DispatchMessage(&msg);
    } while (msg.message != WM_APP + 1);
    sender.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ranOn, uiThread);
    EXPECT_TRUE(inSend);
    EXPECT_FALSE(InSendMessage());
}

// Each handler sends the next message before it returns. Starting with 1, w reaches b as 3, which
// gives 300; the way back makes it 301 and then 3010.
TEST_F(MessageQueueTest, SendIsReentrantAcrossWindows)
{
    HWND a = TopLevel();
    HWND b = TopLevel();
    std::vector<std::string> trace;
    TheHook() = [&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT& r)
    {
        // Ordinary window messages are let through, so the trace holds just the three under test.
        if (m < WM_APP)
            return false;
        const std::string who = h == a ? "a" : "b";
        // A plus marks entry and a minus exit. Proper nesting therefore shows as three entries
        // followed by the exits in reverse.
        trace.push_back(who + "+" + std::to_string(m - WM_APP));
        if (h == a && m == WM_APP)
            r = SendMessage(a, WM_APP + 1, w + 1, 0) * 10;
        else if (h == a && m == WM_APP + 1)
            r = SendMessage(b, WM_APP + 2, w + 1, 0) + 1;
        else if (h == b && m == WM_APP + 2)
            r = static_cast<LRESULT>(w) * 100;
        trace.push_back(who + "-" + std::to_string(m - WM_APP));
        return true;
    };
    EXPECT_EQ(SendMessage(a, WM_APP, 1, 0), (3 * 100 + 1) * 10);
    EXPECT_EQ(trace, (std::vector<std::string>{"a+0", "a+1", "b+2", "b-2", "a-1", "a-0"}));
}

// The answer, 5, must reach the sender although the window no longer exists when its procedure
// returns. A second send to the dead handle gives 0.
TEST_F(MessageQueueTest, AWindowMayDestroyItselfInsideASend)
{
    HWND h = TopLevel();
    TheHook() = [&](HWND self, UINT m, WPARAM, LPARAM, LRESULT& r)
    {
        if (m != WM_APP)
            return false;
        DestroyWindow(self);
        r = 5;
        return true;
    };
    EXPECT_EQ(SendMessage(h, WM_APP, 0, 0), 5);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(SendMessage(h, WM_APP, 0, 0), 0);
}

// PostQuitMessage does not overtake the message posted before it. GetMessage returns that one
// first, then FALSE with the exit code in wParam.
TEST_F(MessageQueueTest, QuitEndsTheLoopWithItsExitCodeAfterPendingPosts)
{
    const int codes[] = {0, 3, -1, 255};
    for (int code : codes)
    {
        SCOPED_TRACE(code);
        HWND h = TopLevel();
        Pump();
        PostMessage(h, WM_APP, 0, 0);
        PostQuitMessage(code);
        MSG msg;
        ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
        EXPECT_EQ(msg.message, WM_APP);
        ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
        EXPECT_EQ(msg.message, WM_QUIT);
        // wParam is unsigned; the cast to int brings the exit code -1 back.
        EXPECT_EQ(static_cast<int>(msg.wParam), code);
        // Taken once.
        EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
        DestroyWindow(h);
    }
}

// WM_QUIT lies outside the range asked for and is delivered all the same. Peeking with PM_NOREMOVE
// leaves it there for GetMessage.
TEST_F(MessageQueueTest, QuitPassesAnyFilter)
{
    PostQuitMessage(4);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP, WM_APP, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(GetMessage(&msg, nullptr, WM_APP, WM_APP), FALSE);
    EXPECT_EQ(msg.wParam, 4u);
}

// Four messages wait, and the filters take them out of order: first 3 by range, then 2 by window,
// 4 as a thread message, and 1 last.
TEST_F(MessageQueueTest, PeekHonoursRemovalRangeAndWindow)
{
    HWND a = TopLevel();
    HWND b = TopLevel();
    Pump();
    PostMessage(a, WM_APP + 1, 1, 0);
    PostMessage(b, WM_APP + 2, 2, 0);
    PostMessage(a, WM_APP + 3, 3, 0);
    PostThreadMessage(GetCurrentThreadId(), WM_APP + 4, 4, 0);
    MSG msg;

    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_APP + 1);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_APP + 1) << "PM_NOREMOVE leaves the message";

    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP + 3, WM_APP + 4, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP + 3) << "a range skips earlier messages";

    ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP + 2) << "a window filter skips other windows";

    ASSERT_TRUE(
        PeekMessage(&msg, reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP + 4) << "-1 takes thread messages only";

    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP + 1);
    // The range covers all four messages, so finding none proves that each was taken just once.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_APP, WM_APP + 10, PM_REMOVE));
}

// The sources are made ready in the reverse of the expected order, so the result cannot come from
// the order of arrival.
TEST_F(MessageQueueTest, SourcesComeInOrderPostedInputPaintTimer)
{
    HWND h = TopLevel(0, 0, 400, 300);
    Pump();
    SetTimer(h, 1, 50, nullptr);
    // 60 is past the timer's 50, so the timer is already due when reading starts.
    test::AdvanceClock(60);
    InvalidateRect(h, nullptr, FALSE);
    test::MouseMove(100, 100);
    PostMessage(h, WM_APP, 0, 0);
    std::vector<UINT> order;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        order.push_back(msg.message);
        // Dispatching is needed for the loop to end: WM_PAINT keeps coming until the window's
        // invalid area has been dealt with.
        DispatchMessage(&msg);
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_APP, WM_MOUSEMOVE, WM_PAINT, WM_TIMER}));
}

// Both messages are read when the clock shows 5040. The 5000 of the first therefore can only be
// the time of posting.
TEST_F(MessageQueueTest, MessageTimeIsThePostTimeOnTheFakeClock)
{
    HWND h = TopLevel();
    Pump();
    test::UseFakeClock(5000);
    PostMessage(h, WM_APP, 0, 0);
    test::AdvanceClock(40);
    test::MouseMove(150, 160);
    MSG msg;
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.time, 5000u);
    EXPECT_EQ(GetMessageTime(), 5000);
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_MOUSEMOVE);
    EXPECT_EQ(msg.time, 5040u);
    EXPECT_EQ(msg.pt.x, 150);
    EXPECT_EQ(msg.pt.y, 160);
    EXPECT_EQ(GetMessagePos(), MAKELONG(150, 160));
}

// Presses one key per row, with other keys held or locks switched on, and checks for the WM_CHAR
// that should follow.
TEST_F(MessageQueueTest, TranslateMessageMakesCharactersFromKeys)
{
    struct Case
    {
        int vk;
        std::vector<int> held;    // keys down before the press
        std::vector<int> toggled; // lock keys pressed and released before
        int expected;             // 0: no character
    };
    // Shift and Caps Lock cancel each other for letters. Ctrl+C gives 3, as C is the third letter,
    // and the number pad gives digits only with Num Lock on.
    const Case cases[] = {
        {'A', {}, {}, 'a'},
        {'A', {VK_SHIFT}, {}, 'A'},
        {'A', {}, {VK_CAPITAL}, 'A'},
        {'A', {VK_SHIFT}, {VK_CAPITAL}, 'a'},
        {'1', {}, {}, '1'},
        {'1', {VK_SHIFT}, {}, '!'},
        {VK_OEM_2, {VK_SHIFT}, {}, '?'},
        {VK_OEM_MINUS, {}, {}, '-'},
        {'C', {VK_CONTROL}, {}, 3},
        {VK_SPACE, {}, {}, ' '},
        {VK_SPACE, {VK_CONTROL}, {}, ' '},
        {VK_RETURN, {}, {}, '\r'},
        {VK_BACK, {}, {}, '\b'},
        {VK_NUMPAD5, {}, {VK_NUMLOCK}, '5'},
        {VK_NUMPAD5, {}, {}, 0},
        {VK_F1, {}, {}, 0},
        {VK_LEFT, {}, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vk);
        // Held keys and lock states would carry over into the next row, so windowing is reset and
        // the fixture set up again for each.
        test::ResetWindowing();
        SetUp();
        HWND h = TopLevel();
        Pump();
        // Keys go to the window with the focus, so without it the rest of the row would prove
        // nothing.
        ASSERT_EQ(GetFocus(), h);
        for (int vk : c.toggled)
            test::KeyPress(vk);
        for (int vk : c.held)
            test::KeyDown(vk);
        // Works off the preparing keys before the log is cleared, so that their messages are not
        // counted.
        Pump();
        Log().clear();
        test::KeyDown(c.vk);
        // Later input that makes no character. Both presses are queued before pumping, so the
        // character has to slip in between them.
        test::KeyDown(VK_F5);
        Pump();
        const std::vector<UINT> seen = MessagesOf(h, {WM_KEYDOWN, WM_CHAR});
        if (c.expected == 0)
        {
            EXPECT_EQ(seen, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN}));
        }
        else
        {
            // The character comes straight after its key, before later input.
            EXPECT_EQ(seen, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYDOWN}));
            const auto chars = EntriesOf(h, WM_CHAR);
            ASSERT_EQ(chars.size(), 1u);
            EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>(c.expected));
        }
    }
}

// With Alt down, keys arrive as WM_SYSKEYDOWN and their characters as WM_SYSCHAR, with no WM_CHAR
// at all.
TEST_F(MessageQueueTest, AltKeysBecomeSystemKeysAndCharacters)
{
    HWND h = TopLevel();
    Pump();
    Log().clear();
    test::KeyDown(VK_MENU);
    test::KeyDown('X');
    Pump();
    const auto keys = EntriesOf(h, WM_SYSKEYDOWN);
    // The first of the two is the Alt key itself, so X is at index 1.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].wParam, static_cast<WPARAM>('X'));
    EXPECT_NE(keys[1].lParam & (LPARAM{1} << 29), 0) << "context bit: Alt is down";
    const auto chars = EntriesOf(h, WM_SYSCHAR);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('x'));
    EXPECT_TRUE(EntriesOf(h, WM_CHAR).empty());
}

// A WM_TIMER message can carry the address of a procedure in lParam. It is called only if a timer
// was set with that procedure.
TEST_F(MessageQueueTest, DispatchCallsOnlyKnownTimerProcedures)
{
    static int calls = 0;
    // A static keeps its value between runs in the same process, so it is set back here.
    calls = 0;
    struct Local
    {
        static void Proc(HWND, UINT, UINT_PTR, DWORD) { ++calls; }
    };
    MSG forged;
    forged.message = WM_TIMER;
    forged.lParam = reinterpret_cast<LPARAM>(&Local::Proc);
    DispatchMessage(&forged);
    EXPECT_EQ(calls, 0);
    // Without a window the system picks the timer's identifier, and 0 would mean failure. From
    // here on the procedure is known, and the same message leads to a call.
    const UINT_PTR id = SetTimer(nullptr, 0, 100, &Local::Proc);
    ASSERT_NE(id, 0u);
    DispatchMessage(&forged);
    EXPECT_EQ(calls, 1);
}

TEST_F(MessageQueueTest, WaitMessageReturnsWhenSomethingIsQueued)
{
    HWND h = TopLevel();
    Pump();
    std::thread poster([h] { PostMessage(h, WM_APP, 0, 0); });
    MSG msg;
    // Either the post is already there or WaitMessage blocks until it is.
    while (!PeekMessage(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE))
        ASSERT_TRUE(WaitMessage());
    poster.join();
    EXPECT_EQ(msg.hwnd, h);
}

// The error result is -1, neither TRUE nor FALSE, so a loop that tests merely for nonzero would
// keep running on it.
TEST_F(MessageQueueTest, GetMessageRejectsAStaleWindowFilter)
{
    HWND h = TopLevel();
    DestroyWindow(h);
    MSG msg;
    EXPECT_EQ(GetMessage(&msg, h, 0, 0), -1);
}

} // namespace
} // namespace wintest
