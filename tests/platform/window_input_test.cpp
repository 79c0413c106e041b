/*
 * Checks how injected mouse, key and input method events become window messages, and how focus,
 * activation, capture, caret and cursor state follow. A test injects events through the test and
 * detail helpers, Pump() lets the windows read what was queued, and the outcome is mostly taken
 * from Log(). Some effects come at once without a pump, such as WM_PARENTNOTIFY, activation by a
 * click and the focus and capture messages, so it matters on which side of Pump() a check stands.
 * Creating windows can log messages too, so many tests pump and clear the log before the step they
 * measure.
 */
#include "window_test_support.h"
#include "window_internal.h"

#include "win/imm.h"
#include "win/menu.h"
#include "win/resource.h"

#include <string>

namespace wintest
{
namespace window_input_test
{

using WindowInputTest = WindowTest;

// A filter for MessagesOf: it leaves out moves and other messages that may come with a click, so a
// button sequence can be compared exactly.
const std::vector<UINT> kButtons = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                    WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK};

// Client (0,0) of a top-level WS_OVERLAPPEDWINDOW at (x, y).
POINT ClientOrigin(HWND h)
{
    POINT p{0, 0};
    ClientToScreen(h, &p);
    return p;
}

TEST_F(WindowInputTest, ClicksGoToTheWindowUnderTheCursorInClientCoordinates)
{
    HWND top = TopLevel(100, 100, 400, 300);
    HWND child = Child(top, 1, 50, 40, 100, 80);
    Pump();
    Log().clear();
    const POINT o = ClientOrigin(top);
    // The first click lands at (10, 5) in the child, since 60 - 50 = 10 and 45 - 40 = 5; the
    // second misses the child and stays with the top-level window. Counting from ClientOrigin
    // keeps the frame sizes out of these sums.
    test::Click(o.x + 60, o.y + 45);
    test::Click(o.x + 10, o.y + 10);
    Pump();
    const auto inChild = EntriesOf(child, WM_LBUTTONDOWN);
    ASSERT_EQ(inChild.size(), 1u);
    EXPECT_EQ(inChild[0].lParam, MAKELPARAM(10, 5));
    // wParam gives the buttons as they stand after the event, so the press already includes its
    // own button and the release below carries 0.
    EXPECT_EQ(inChild[0].wParam, MK_LBUTTON);
    const auto inTop = EntriesOf(top, WM_LBUTTONDOWN);
    ASSERT_EQ(inTop.size(), 1u);
    EXPECT_EQ(inTop[0].lParam, MAKELPARAM(10, 10));
    const auto ups = EntriesOf(child, WM_LBUTTONUP);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].wParam, 0u) << "the button is up in its own up message";
}

TEST_F(WindowInputTest, ParentsHearOfAPressInTheirOwnCoordinates)
{
    HWND top = TopLevel(100, 100, 400, 300);
    HWND child = Child(top, 1, 50, 40, 200, 150);
    HWND grandChild = Child(child, 2, 20, 10, 60, 60);
    // This child opts out of notifying its parents. It covers (150, 140) to (190, 180) in the
    // top-level client area, so the later click at (160, 150) hits it and not the grandchild,
    // which ends at (130, 110).
    HWND quiet = CreateWindowEx(WS_EX_NOPARENTNOTIFY, kPlainClass, "", WS_CHILD | WS_VISIBLE, 100, 100,
                                40, 40, child, reinterpret_cast<HMENU>(3), nullptr, nullptr);
    ASSERT_NE(quiet, nullptr);
    Pump();
    Log().clear();
    const POINT o = ClientOrigin(top);
    test::Click(o.x + 75, o.y + 55, test::MouseButton::Right);
    const auto toChild = EntriesOf(child, WM_PARENTNOTIFY);
    ASSERT_EQ(toChild.size(), 1u) << "sent at the press, before the click is read";
    EXPECT_EQ(toChild[0].wParam, static_cast<WPARAM>(WM_RBUTTONDOWN));
    // One press is reported with a different point to each ancestor: the child stands at (50, 40),
    // so (75, 55) in the top-level window is (25, 15) in the child.
    EXPECT_EQ(toChild[0].lParam, MAKELPARAM(25, 15));
    const auto toTop = EntriesOf(top, WM_PARENTNOTIFY);
    ASSERT_EQ(toTop.size(), 1u);
    EXPECT_EQ(toTop[0].lParam, MAKELPARAM(75, 55));
    Pump();
    EXPECT_EQ(EntriesOf(grandChild, WM_RBUTTONDOWN).size(), 1u);
    Log().clear();
    // Releases, and presses on a child that opted out, notify nobody.
    test::Click(o.x + 160, o.y + 150);
    Pump();
    EXPECT_TRUE(EntriesOf(child, WM_PARENTNOTIFY).empty());
    EXPECT_EQ(EntriesOf(quiet, WM_LBUTTONDOWN).size(), 1u);
}

TEST_F(WindowInputTest, ClicksOnTheCaptionAreNonClient)
{
    HWND top = TopLevel(100, 100, 400, 300);
    Pump();
    Log().clear();
    // With the window at y = 100 and a 4 pixel frame, the caption covers rows 104 to 122, so 105
    // is on it. Non-client messages carry the hit-test code in wParam and screen coordinates in
    // lParam, unlike the client messages above.
    test::Click(200, 105);
    Pump();
    const auto down = EntriesOf(top, WM_NCLBUTTONDOWN);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(static_cast<LRESULT>(down[0].wParam), HTCAPTION);
    EXPECT_EQ(down[0].lParam, MAKELPARAM(200, 105));
    EXPECT_TRUE(EntriesOf(top, WM_LBUTTONDOWN).empty());
}

TEST_F(WindowInputTest, DisabledWindowsIgnoreInjectedInput)
{
    struct Case
    {
        const char* name;
        bool disableChild;
        bool disableTop;
        size_t childClicks;
        size_t topClicks;
    };
    // The click is aimed at the child in all three rows. A disabled child is passed over and its
    // parent gets the click, but a disabled top-level window blocks it, even though the child
    // itself is still enabled.
    const Case cases[] = {
        {"enabled", false, false, 1, 0},
        {"disabled child: the click falls to the parent", true, false, 0, 1},
        {"disabled top-level: nobody", false, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // googletest calls SetUp once per test, so each row resets the window state and calls it
        // again by hand. Otherwise windows from an earlier row, perhaps disabled, would take part
        // in the next hit test.
        test::ResetWindowing();
        SetUp();
        HWND top = TopLevel(100, 100, 400, 300);
        HWND child = Child(top, 1, 50, 40, 100, 80);
        Pump();
        if (c.disableChild)
            EnableWindow(child, FALSE);
        if (c.disableTop)
            EnableWindow(top, FALSE);
        Log().clear();
        const POINT o = ClientOrigin(top);
        test::Click(o.x + 60, o.y + 45);
        Pump();
        EXPECT_EQ(EntriesOf(child, WM_LBUTTONDOWN).size(), c.childClicks);
        EXPECT_EQ(EntriesOf(top, WM_LBUTTONDOWN).size(), c.topClicks);
    }
}

TEST_F(WindowInputTest, DisablingTakesTheFocusAndKeysStop)
{
    HWND top = TopLevel();
    HWND edit = Child(top, 1, 0, 0, 50, 20);
    Pump();
    SetFocus(edit);
    Log().clear();
    EXPECT_FALSE(EnableWindow(edit, FALSE)) << "it was enabled";
    // The focus has to leave before the window hears that it is disabled. MessagesOf keeps the
    // order of the log, so a swap fails here.
    EXPECT_EQ(MessagesOf(edit, {WM_KILLFOCUS, WM_ENABLE}),
              (std::vector<UINT>{WM_KILLFOCUS, WM_ENABLE}));
    EXPECT_EQ(EntriesOf(edit, WM_ENABLE)[0].wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(SetFocus(edit), nullptr) << "a disabled window cannot take the focus";
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(EnableWindow(edit, TRUE)) << "it was disabled";
    EXPECT_EQ(EntriesOf(edit, WM_ENABLE).back().wParam, static_cast<WPARAM>(TRUE));
    EnableWindow(top, FALSE);
    Log().clear();
    test::KeyPress('A');
    Pump();
    // Both messages are checked because nothing has the focus by now: such a key would become a
    // WM_SYSKEYDOWN of the active window, and a disabled window must not get that either.
    for (HWND h : {top, edit})
    {
        EXPECT_TRUE(EntriesOf(h, WM_KEYDOWN).empty());
        EXPECT_TRUE(EntriesOf(h, WM_SYSKEYDOWN).empty());
    }
}

TEST_F(WindowInputTest, DoubleClicksNeedTheClassStyleTimeAndPlace)
{
    struct Case
    {
        const char* name;
        const char* cls;
        DWORD gap;
        int dx;
        std::vector<UINT> expected;
    };
    const std::vector<UINT> dbl = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP};
    const std::vector<UINT> two = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP};
    // The limits are inclusive: 500 ms and 2 pixels still make a double click, while 501 ms or 3
    // pixels do not. The last row is well within both, so just the missing class style can explain
    // its two single clicks.
    const Case cases[] = {
        {"double click", kDoubleClickClass, 100, 1, dbl},
        {"at the time limit", kDoubleClickClass, 500, 2, dbl},
        {"too slow", kDoubleClickClass, 501, 0, two},
        {"too far", kDoubleClickClass, 100, 3, two},
        {"class without CS_DBLCLKS", kPlainClass, 100, 0, two},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND h = TopLevel(100, 100, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE, c.cls);
        Pump();
        Log().clear();
        const POINT o = ClientOrigin(h);
        test::Click(o.x + 50, o.y + 50);
        test::AdvanceClock(c.gap);
        test::Click(o.x + 50 + c.dx, o.y + 50);
        Pump();
        EXPECT_EQ(MessagesOf(h, kButtons), c.expected);
        DestroyWindow(h);
        // Moves past the 500 ms limit, so that the next row's first click cannot pair with the
        // last click of this row, which lands in nearly the same place.
        test::AdvanceClock(1000);
    }
}

TEST_F(WindowInputTest, AThirdClickStartsAfresh)
{
    HWND h = TopLevel(100, 100, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE, kDoubleClickClass);
    Pump();
    Log().clear();
    const POINT o = ClientOrigin(h);
    // The clicks come 50 ms apart on one spot. The second completes a double click and uses up the
    // pair, so the third is a plain press again. The right click follows just as quickly, but a
    // pair needs the same button twice.
    for (int i = 0; i < 3; ++i)
    {
        test::Click(o.x + 5, o.y + 5);
        test::AdvanceClock(50);
    }
    test::Click(o.x + 5, o.y + 5, test::MouseButton::Right);
    Pump();
    EXPECT_EQ(MessagesOf(h, kButtons),
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                 WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}));
}

TEST_F(WindowInputTest, CaptureTakesTheMouseWhereverItIs)
{
    HWND a = TopLevel(0, 0, 300, 300);
    HWND b = TopLevel(400, 0, 300, 300);
    Pump();
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(GetCapture(), a);
    Log().clear();
    const POINT oa = ClientOrigin(a);
    const POINT ob = ClientOrigin(b);
    test::Click(ob.x + 10, ob.y + 20);
    Pump();
    EXPECT_TRUE(EntriesOf(b, WM_LBUTTONDOWN).empty());
    const auto down = EntriesOf(a, WM_LBUTTONDOWN);
    ASSERT_EQ(down.size(), 1u);
    // Captured input is given in the holder's client coordinates even beyond its edge. With client
    // origins at x = 4 and x = 404, the click arrives at 404 + 10 - 4 = 410 although the window is
    // 300 wide. Both windows have the same top, so y stays 20.
    EXPECT_EQ(GET_X_LPARAM(down[0].lParam), ob.x + 10 - oa.x);
    EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 20);

    EXPECT_EQ(SetCapture(b), a);
    // The window that loses the capture is told at once, without a pump, and lParam names the new
    // holder. A plain ReleaseCapture has no new holder and gives 0.
    auto changed = EntriesOf(a, WM_CAPTURECHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(changed[0].lParam), b);
    EXPECT_TRUE(ReleaseCapture());
    changed = EntriesOf(b, WM_CAPTURECHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].lParam, 0);
    EXPECT_EQ(GetCapture(), nullptr);

    // Destroying the holder has to drop the capture as well, or later mouse input would be sent to
    // a handle that no longer exists.
    SetCapture(a);
    DestroyWindow(a);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowInputTest, FocusChangesComeInKillSetPairs)
{
    HWND top = TopLevel();
    HWND one = Child(top, 1, 0, 0, 10, 10);
    HWND two = Child(top, 2, 20, 0, 10, 10);
    Pump();
    ASSERT_EQ(GetFocus(), top);
    Log().clear();
    EXPECT_EQ(SetFocus(one), top);
    EXPECT_EQ(SetFocus(two), one);
    EXPECT_EQ(SetFocus(two), two);
    EXPECT_EQ(SetFocus(nullptr), two);
    std::vector<std::tuple<HWND, UINT, HWND>> seen;
    for (const Logged& l : Log())
    {
        if (l.message == WM_SETFOCUS || l.message == WM_KILLFOCUS)
            seen.emplace_back(l.hwnd, l.message, reinterpret_cast<HWND>(l.wParam));
    }
    // wParam names the other side of the change: the window gaining the focus in WM_KILLFOCUS, the
    // one losing it in WM_SETFOCUS. Setting the same window again adds nothing, and setting null
    // gives a kill without its set, so four calls leave five messages.
    const std::vector<std::tuple<HWND, UINT, HWND>> expected = {
        {top, WM_KILLFOCUS, one}, {one, WM_SETFOCUS, top},      {one, WM_KILLFOCUS, two},
        {two, WM_SETFOCUS, one},  {two, WM_KILLFOCUS, nullptr},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowInputTest, ActivationMovesBetweenTopLevelWindows)
{
    HWND a = TopLevel(0, 0, 300, 300);
    HWND b = TopLevel(400, 0, 300, 300);
    Pump();
    // The visible window created last is the active one, so switching to the first is a real
    // change with messages on both sides.
    ASSERT_EQ(GetActiveWindow(), b);
    Log().clear();
    EXPECT_EQ(SetActiveWindow(a), b);
    const auto off = EntriesOf(b, WM_ACTIVATE);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(LOWORD(off[0].wParam), WA_INACTIVE);
    EXPECT_EQ(reinterpret_cast<HWND>(off[0].lParam), a);
    const auto on = EntriesOf(a, WM_ACTIVATE);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(LOWORD(on[0].wParam), WA_ACTIVE);
    EXPECT_EQ(reinterpret_cast<HWND>(on[0].lParam), b);
    EXPECT_EQ(GetFocus(), a) << "default processing focuses the activated window";
    EXPECT_EQ(GetWindow(a, GW_HWNDFIRST), a) << "and brings it to the top";

    Log().clear();
    const POINT ob = ClientOrigin(b);
    test::Click(ob.x + 5, ob.y + 5);
    // There is no Pump() before this check: the click activates its window as soon as it is
    // injected. WA_CLICKACTIVE tells this apart from the WA_ACTIVE that SetActiveWindow gives.
    EXPECT_EQ(GetActiveWindow(), b);
    const auto clicked = EntriesOf(b, WM_ACTIVATE);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(LOWORD(clicked[0].wParam), WA_CLICKACTIVE);

    HWND owned = CreateWindowEx(0, kPlainClass, "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, a, nullptr,
                                nullptr, nullptr);
    ASSERT_EQ(GetActiveWindow(), owned);
    struct Case
    {
        const char* name;
        HWND gone;
        bool destroy;
        HWND next;
    };
    // The rows use up the same three windows and must run in this order. The hidden popup passes
    // activation to its owner; destroying that owner takes the popup with it and leaves b;
    // destroying b leaves nothing to activate.
    const Case cases[] = {
        {"hiding an owned window activates the owner", owned, false, a},
        {"destroying falls to the topmost remaining window", a, true, b},
        {"destroying the last leaves none", b, true, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The window has to be active when it goes, or its removal would show nothing about how
        // the next one is chosen.
        SetActiveWindow(c.gone);
        ASSERT_EQ(GetActiveWindow(), c.gone);
        if (c.destroy)
            DestroyWindow(c.gone);
        else
            ShowWindow(c.gone, SW_HIDE);
        EXPECT_EQ(GetActiveWindow(), c.next);
        EXPECT_EQ(GetFocus(), c.next);
    }
}

TEST_F(WindowInputTest, KeysCarryRepeatAndTransitionBits)
{
    HWND h = TopLevel();
    Pump();
    Log().clear();
    test::KeyDown('Q');
    test::KeyDown('Q', 3);
    test::KeyUp('Q');
    Pump();
    const auto downs = EntriesOf(h, WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 2u);
    struct Case
    {
        LPARAM lParam;
        int repeat;
        bool previous;
        bool released;
    };
    const auto ups = EntriesOf(h, WM_KEYUP);
    ASSERT_EQ(ups.size(), 1u);
    // Bits 0 to 15 hold the repeat count, bit 30 says the key was down before and bit 31 that it
    // is being released. The second press carries 3 and finds the key already down; the release
    // has count 1 and both bits set.
    const Case cases[] = {{downs[0].lParam, 1, false, false},
                          {downs[1].lParam, 3, true, false},
                          {ups[0].lParam, 1, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.repeat);
        EXPECT_EQ(c.lParam & 0xFFFF, c.repeat);
        EXPECT_EQ((c.lParam >> 30) & 1, c.previous ? 1 : 0);
        EXPECT_EQ((c.lParam >> 31) & 1, c.released ? 1 : 0);
    }
}

// A key goes to the window that has the focus when the key is read, not
// when it was typed; a key read with no focus is a system key of the active
// window, and one that no window takes is dropped with its state kept.
TEST_F(WindowInputTest, KeysGoToTheFocusWhenTheyAreRead)
{
    HWND top = TopLevel();
    HWND a = Child(top, 1, 0, 0, 50, 20);
    HWND b = Child(top, 2, 0, 30, 50, 20);
    Pump();
    struct Case
    {
        const char* name;
        HWND typedAt;         // the focus when the key is typed
        bool altHeld;
        HWND readAt;          // the focus when it is read
        HWND expected;
        UINT message;
    };
    // In the second row the focus is gone when the key is read, so the active window gets it as a
    // system key. The last row differs from the third in Alt alone, which keeps the key a
    // WM_SYSKEYDOWN although a window has the focus.
    const Case cases[] = {
        {"the focus moved on", a, false, b, b, WM_KEYDOWN},
        {"the focus went", a, false, nullptr, top, WM_SYSKEYDOWN},
        {"typed without focus, read with it", nullptr, false, a, a, WM_KEYDOWN},
        {"Alt held keeps a system key", nullptr, true, a, a, WM_SYSKEYDOWN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetActiveWindow(top);
        SetFocus(c.typedAt);
        Log().clear();
        if (c.altHeld)
            detail::KeyEvent(VK_LMENU, true, 1, 0x38, false, true);
        detail::KeyEvent('K', true, 1, 0x25, false, true);
        SetFocus(c.readAt);
        Pump();
        std::vector<std::pair<HWND, UINT>> got;
        for (HWND h : {top, a, b})
        {
            for (UINT m : MessagesOf(h, {WM_KEYDOWN, WM_SYSKEYDOWN}))
                got.emplace_back(h, m);
        }
        const size_t keys = got.size();
        // The Alt press is a key message of its own, so its row has two entries. Both are read
        // after the focus has moved and go to the same window, which leaves the tested key last.
        ASSERT_EQ(keys, c.altHeld ? 2u : 1u);
        EXPECT_EQ(got.back().first, c.expected);
        EXPECT_EQ(got.back().second, c.message);
        // The keys are released so that the next row starts with nothing held; an Alt left down
        // would turn its key into a system key.
        detail::KeyEvent('K', false, 1, 0x25, false, true);
        if (c.altHeld)
            detail::KeyEvent(VK_LMENU, false, 1, 0x38, false, true);
        Pump();
    }
    // An input method's composition goes the same way.
    SetFocus(a);
    Log().clear();
    detail::QueueComposition("\xC3\xA9");
    SetFocus(b);
    Pump();
    EXPECT_TRUE(MessagesOf(a, {WM_IME_COMPOSITION}).empty());
    EXPECT_EQ(MessagesOf(b, {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}),
              (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION,
                                 WM_IME_ENDCOMPOSITION}));
    // Nothing active when it is read: no window gets it, the state follows.
    SetFocus(a);
    Log().clear();
    detail::KeyEvent('K', true, 1, 0x25, false, true);
    EXPECT_GE(GetKeyState('K'), 0) << "real keys change the state when read";
    // Clearing the active window between typing and reading leaves the key without a receiver.
    // Reading it must still mark it as down, or GetKeyState would disagree with the keyboard from
    // then on.
    SetActiveWindow(nullptr);
    Pump();
    for (HWND h : {top, a, b})
        EXPECT_TRUE(MessagesOf(h, {WM_KEYDOWN, WM_SYSKEYDOWN}).empty());
    EXPECT_LT(GetKeyState('K'), 0);
    detail::KeyEvent('K', false, 1, 0x25, false, true);
}

// Key messages name Shift, Ctrl and Alt whichever side was pressed, as
// programs compare them; GetKeyState and the extended bit tell the side.
// A lone left Alt therefore opens the menu bar.
TEST_F(WindowInputTest, ModifierKeysAreNamedByTheirGenericKey)
{
    HWND top = TopLevel();
    Pump();
    struct Case
    {
        int side;
        BYTE scan;
        bool extended;
        UINT message;
        WPARAM named;
    };
    // Both Shift keys arrive as VK_SHIFT with the extended bit, bit 24 of lParam, clear; in the
    // message they differ by their scan codes 0x2A and 0x36. Right Ctrl sets the extended bit, and
    // Alt comes as a system key.
    const Case cases[] = {
        {VK_LSHIFT, 0x2A, false, WM_KEYDOWN, VK_SHIFT},
        {VK_RSHIFT, 0x36, false, WM_KEYDOWN, VK_SHIFT},
        {VK_RCONTROL, 0x1D, true, WM_KEYDOWN, VK_CONTROL},
        {VK_LMENU, 0x38, false, WM_SYSKEYDOWN, VK_MENU},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.side);
        Log().clear();
        detail::KeyEvent(c.side, true, 1, c.scan, c.extended, true);
        Pump();
        const auto downs = EntriesOf(top, c.message);
        ASSERT_EQ(downs.size(), 1u);
        EXPECT_EQ(downs[0].wParam, c.named);
        EXPECT_EQ((downs[0].lParam >> 24) & 1, c.extended ? 1 : 0);
        EXPECT_LT(GetKeyState(c.side), 0);
        // A negative value means the key is down. The generic key has to report it together with
        // the side that was pressed, and it must be up again after the release.
        EXPECT_LT(GetKeyState(static_cast<int>(c.named)), 0);
        detail::KeyEvent(c.side, false, 1, c.scan, c.extended, true);
        Pump();
        EXPECT_GE(GetKeyState(static_cast<int>(c.named)), 0);
    }
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenu(file, MF_STRING, 1, "&New");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
    SetMenu(top, bar);
    Pump();
    Log().clear();
    // Alt enters the menu bar when it is released with no other key pressed in between. Escape is
    // queued before Pump() because the menu loop runs inside that call and has to find its way out
    // there.
    detail::KeyEvent(VK_LMENU, true, 1, 0x38, false, true);
    detail::KeyEvent(VK_LMENU, false, 1, 0x38, false, true);
    test::KeyPress(VK_ESCAPE); // leaves the menu bar again
    Pump();
    EXPECT_EQ(EntriesOf(top, WM_INITMENU).size(), 1u) << "Alt alone entered the menu";
    EXPECT_EQ(EntriesOf(top, WM_EXITMENULOOP).size(), 1u);
}

TEST_F(WindowInputTest, KeyStateFollowsInjectedKeysWithLockToggles)
{
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    // This helper changes the key state at once: the test has no window and no Pump(). The
    // detail::KeyEvent calls above differ, as their state follows when the key is read.
    test::KeyDown(VK_LSHIFT);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0) << "the generic key follows the left one";
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    test::KeyUp(VK_LSHIFT);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);

    test::KeyPress(VK_CAPITAL);
    // Bit 0 is the lock toggle and the sign tells whether the key is down, so after a full press
    // Caps Lock is on while the key is up.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    EXPECT_GE(GetKeyState(VK_CAPITAL), 0);
    // The first press turns the lock off again. If the repeat toggled as well, the lock would end
    // up on and the check below would fail.
    test::KeyDown(VK_CAPITAL);
    test::KeyDown(VK_CAPITAL); // an auto-repeat does not toggle
    test::KeyUp(VK_CAPITAL);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
}

TEST_F(WindowInputTest, MouseMessagesCarryModifierFlags)
{
    HWND h = TopLevel();
    Pump();
    Log().clear();
    const POINT o = ClientOrigin(h);
    test::KeyDown(VK_SHIFT);
    test::KeyDown(VK_CONTROL);
    // The order builds up the flags: the move comes before the buttons and carries the modifiers
    // alone, and the right button goes down first so that the left press reports both buttons.
    test::MouseMove(o.x + 1, o.y + 1);
    test::MouseDown(test::MouseButton::Right);
    test::MouseDown(test::MouseButton::Left);
    Pump();
    const auto left = EntriesOf(h, WM_LBUTTONDOWN);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].wParam, MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL);
    const auto move = EntriesOf(h, WM_MOUSEMOVE);
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(move[0].wParam, MK_SHIFT | MK_CONTROL);
}

TEST_F(WindowInputTest, WheelGoesToTheFocusNotUnderTheCursor)
{
    HWND a = TopLevel(0, 0, 300, 300);
    HWND b = TopLevel(400, 0, 300, 300);
    HWND inner = Child(b, 1, 0, 0, 50, 50);
    Pump();
    SetFocus(inner);
    Log().clear();
    test::MouseMove(100, 100); // over a
    // The cursor is over one window and the focus inside the other, so the two possible receivers
    // differ. The wheel message keeps screen coordinates in lParam, where button messages have
    // client ones, and its delta is signed.
    test::MouseWheel(-WHEEL_DELTA);
    Pump();
    EXPECT_TRUE(EntriesOf(a, WM_MOUSEWHEEL).empty());
    const auto wheel = EntriesOf(inner, WM_MOUSEWHEEL);
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), -WHEEL_DELTA);
    EXPECT_EQ(wheel[0].lParam, MAKELPARAM(100, 100));
    EXPECT_EQ(EntriesOf(b, WM_MOUSEWHEEL).size(), 1u)
        << "default processing hands it to the parent";
}

TEST_F(WindowInputTest, CaretIsStateWithAHideCount)
{
    HWND h = TopLevel();
    HWND other = TopLevel();
    EXPECT_FALSE(ShowCaret(h)) << "no caret yet";
    // A counter decides whether the caret shows. A new caret is hidden once, HideCaret adds one,
    // ShowCaret takes one away, and the caret is visible at zero; two hides therefore need two
    // shows. A window that does not own the caret cannot change the count, while null reaches the
    // caret whoever owns it.
    ASSERT_TRUE(CreateCaret(h, nullptr, 2, 14));
    test::CaretInfo info = test::GetCaretInfo();
    EXPECT_EQ(info.owner, h);
    EXPECT_FALSE(info.visible) << "a new caret is hidden";
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.height, 14);
    EXPECT_TRUE(ShowCaret(h));
    EXPECT_TRUE(test::GetCaretInfo().visible);
    EXPECT_FALSE(HideCaret(other));
    EXPECT_TRUE(HideCaret(h));
    EXPECT_TRUE(HideCaret(nullptr));
    EXPECT_TRUE(ShowCaret(h));
    EXPECT_FALSE(test::GetCaretInfo().visible) << "hidden twice, shown once";
    EXPECT_TRUE(ShowCaret(h));
    EXPECT_TRUE(test::GetCaretInfo().visible);
    EXPECT_TRUE(SetCaretPos(30, 40));
    POINT p{};
    GetCaretPos(&p);
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
    // The caret goes with its owner, so DestroyCaret then finds nothing to destroy and returns
    // false.
    DestroyWindow(h);
    EXPECT_EQ(test::GetCaretInfo().owner, nullptr);
    EXPECT_FALSE(DestroyCaret());
}

TEST_F(WindowInputTest, CursorsAreSharedAndTheClassCursorShowsOverTheClient)
{
    HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), arrow);
    EXPECT_EQ(test::CursorResourceId(arrow), 32512);
    EXPECT_NE(LoadCursor(nullptr, IDC_WAIT), arrow);
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(365)), nullptr) << "not a stock cursor";
    // The address of a static serves as a module handle that nothing else shares. The same
    // LoadCursor call fails before the resources are registered and succeeds afterwards, which
    // shows that the cursor comes from them.
    static int module = 0;
    EXPECT_EQ(LoadCursor(reinterpret_cast<HINSTANCE>(&module), MAKEINTRESOURCE(365)), nullptr)
        << "no such resource yet";
    // A module's cursor comes from its resources: the hot spot, then a PNG.
    static const BYTE kCursor[] = {
        1, 0, 1, 0, // hot spot
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x72, 0xB6, 0x0D, 0x24, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78,
        0xDA, 0x63, 0x60, 0x60, 0x60, 0xF8, 0x0F, 0xC5, 0x10, 0x06, 0x00, 0x1D, 0xF4, 0x03,
        0xFD, 0x20, 0xE0, 0x59, 0x27, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE,
        0x42, 0x60, 0x82};
    static const ResourceEntry kEntries[] = {{1, 365, nullptr, kCursor, sizeof kCursor}};
    ASSERT_TRUE(RegisterModuleResources(reinterpret_cast<HMODULE>(&module), kEntries, 1));
    HCURSOR own = LoadCursor(reinterpret_cast<HINSTANCE>(&module), MAKEINTRESOURCE(365));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(test::CursorResourceId(own), 365);

    WNDCLASSEX wc;
    wc.lpfnWndProc = RecordingProc;
    wc.hCursor = own;
    wc.lpszClassName = "WithCursor";
    ASSERT_NE(RegisterClassEx(&wc), 0);
    HWND h = CreateWindowEx(0, "WithCursor", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                            nullptr, nullptr, nullptr);
    Pump();
    // Puts a different cursor in place first, so that finding the class cursor after the pumped
    // move proves a switch took place.
    SetCursor(arrow);
    test::MouseMove(10, 10);
    Pump();
    EXPECT_EQ(GetCursor(), own);
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 10);
    // The window has to go first: a class cannot be unregistered while a window of it exists.
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClass("WithCursor", nullptr));
}

TEST_F(WindowInputTest, BeepsAreRecordedInOrder)
{
    MessageBeep(MB_OK);
    MessageBeep(MB_ICONEXCLAMATION);
    // TakeBeeps empties the record as it returns it, so a second call straight after finds
    // nothing.
    EXPECT_EQ(test::TakeBeeps(), (std::vector<UINT>{MB_OK, MB_ICONEXCLAMATION}));
    EXPECT_TRUE(test::TakeBeeps().empty());
}

} // namespace window_input_test
} // namespace wintest

namespace wintest
{
namespace window_input_test
{

using InputMethodTest = WindowTest;

// The result of the composition message being handled, read as the window
// reads it from its input context.
std::u16string ResultOf(HWND hwnd)
{
    HIMC context = ImmGetContext(hwnd);
    EXPECT_NE(context, nullptr);
    // With a null buffer the call returns the size, in bytes and not in characters: a result of
    // two UTF-16 units gives 4, and 4 / 2 = 2 units are allocated. A negative value is an error
    // code and leads to an empty string.
    const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
    std::u16string text(static_cast<std::size_t>(bytes > 0 ? bytes / 2 : 0), u'\0');
    if (bytes > 0)
    {
        EXPECT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, text.data(),
                                           static_cast<DWORD>(bytes)),
                  bytes);
    }
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_COMPSTR, nullptr, 0), 0)
        << "only results reach the layer";
    ImmReleaseContext(hwnd, context);
    return text;
}

TEST_F(InputMethodTest, EachCompositionReachesTheFocusWithItsOwnResult)
{
    HWND top = TopLevel();
    HWND field = Child(top, 1, 10, 10, 100, 20);
    SetFocus(field);
    Pump();
    Log().clear();
    std::vector<std::u16string> read;
    // Returning true with the result set ends the handling here, so the default step that turns a
    // composition into WM_CHAR messages does not run. Other messages return false and take their
    // usual path.
    TheHook() = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT& result)
    {
        if (message != WM_IME_COMPOSITION || !(lParam & static_cast<LPARAM>(GCS_RESULTSTR)))
            return false;
        read.push_back(ResultOf(hwnd));
        result = 0;
        return true;
    };
    // Both are queued before either is read: each message still gives its own.
    test::Compose("日本");
    test::Compose("語");
    test::Compose("");
    Pump();
    EXPECT_EQ(read, (std::vector<std::u16string>{u"日本", u"語"}));
    EXPECT_EQ(MessagesOf(field, {WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION,
                                 WM_IME_ENDCOMPOSITION, WM_CHAR}),
              (std::vector<UINT>{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION,
                                 WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_ENDCOMPOSITION}))
        << "a window that reads the result gets no characters; an empty one sends nothing";
    EXPECT_TRUE(MessagesOf(top, {WM_IME_COMPOSITION}).empty());
    // No window means no context, and asking a null context gives a negative error code rather
    // than a length, which is why ResultOf tests for bytes > 0.
    EXPECT_EQ(ImmGetContext(nullptr), nullptr);
    EXPECT_EQ(ImmGetCompositionStringW(nullptr, GCS_RESULTSTR, nullptr, 0), IMM_ERROR_GENERAL);
}

TEST_F(InputMethodTest, AWindowThatLeavesTheResultGetsItAsCharacters)
{
    HWND top = TopLevel();
    SetFocus(top);
    Pump();
    Log().clear();
    // No hook takes the message this time, so default handling turns the result into one WM_CHAR
    // per character. In the code page é is 0xE9 and € is 0x80, so wParam holds these bytes and not
    // the UTF-16 values.
    test::Compose("é€x");
    Pump();
    std::vector<WPARAM> chars;
    for (const Logged& l : EntriesOf(top, WM_CHAR))
        chars.push_back(l.wParam);
    // The thread's code page (Windows-1252).
    EXPECT_EQ(chars, (std::vector<WPARAM>{0xE9, 0x80, 'x'}));
}

} // namespace window_input_test
} // namespace wintest
