/*
 * Checks the window layer's geometry: frame, menu and scroll bar sizes, coordinate mapping, hit
 * testing, moving, z-order and show states. The tests build windows, act on them through Win32
 * calls and then compare rectangles or the messages kept in Log(). The log gathers across calls,
 * so several tests clear it just before the step they measure. Many expected numbers are sums of
 * the fixed metrics in the first test, such as 4 for a sizing frame and 19 for a caption, so
 * changing a metric breaks other tests too.
 */
#include "window_test_support.h"

namespace wintest
{
namespace
{

using WindowGeometryTest = WindowTest;

// The values hang together: the full-screen height 1005 is the screen height 1024 less the
// caption's 19. An unknown index, 9999 here, gives 0.
TEST_F(WindowGeometryTest, ScreenMetrics)
{
    struct Case
    {
        int index;
        int value;
    };
    const Case cases[] = {{SM_CXSCREEN, 1280}, {SM_CYSCREEN, 1024},     {SM_CYCAPTION, 19},
                          {SM_CXFRAME, 4},     {SM_CYMENU, 19},         {SM_CXVSCROLL, 17},
                          {SM_CXDOUBLECLK, 4}, {SM_CYFULLSCREEN, 1005}, {9999, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(GetSystemMetrics(c.index), c.value);
    }
}

TEST_F(WindowGeometryTest, FrameSizesFollowTheStyle)
{
    struct Case
    {
        const char* name;
        DWORD style;
        DWORD exStyle;
        BOOL menu;
        RECT adjusted; // of the client rectangle {0, 0, 300, 200}
    };
    // The parts add up. WS_CAPTION gives a 3 pixel frame plus 19 for the caption, so the top is
    // -22. The sizing frame is 4 wide, so the top is -4 - 19 = -23, and a menu takes 19 more for
    // -42. A tool window's caption is 15 high, which gives -3 - 15 = -18.
    const Case cases[] = {
        {"no frame", WS_POPUP, 0, FALSE, {0, 0, 300, 200}},
        {"border", WS_POPUP | WS_BORDER, 0, FALSE, {-1, -1, 301, 201}},
        {"caption", WS_POPUP | WS_CAPTION, 0, FALSE, {-3, -22, 303, 203}},
        {"sizing frame", WS_OVERLAPPEDWINDOW, 0, FALSE, {-4, -23, 304, 204}},
        {"sizing frame and menu", WS_OVERLAPPEDWINDOW, 0, TRUE, {-4, -42, 304, 204}},
        {"modal frame", WS_POPUP, WS_EX_DLGMODALFRAME, FALSE, {-3, -3, 303, 203}},
        {"client edge", WS_CHILD, WS_EX_CLIENTEDGE, FALSE, {-2, -2, 302, 202}},
        {"tool caption", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, FALSE, {-3, -18, 303, 203}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RECT r{0, 0, 300, 200};
        ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle));
        EXPECT_EQ(Edges(r), Edges(c.adjusted));
        // The window below is created without a parent, which a WS_CHILD window needs, so that row
        // ends with the rectangle check.
        if (c.style & WS_CHILD)
            continue;
        // A window of the adjusted size has the asked client size.
        int menuToken = 0;
        HWND h = CreateWindowEx(
            c.exStyle, kPlainClass, "", c.style, 10, 10, r.right - r.left, r.bottom - r.top,
            nullptr, c.menu ? reinterpret_cast<HMENU>(&menuToken) : nullptr, nullptr, nullptr);
        ASSERT_NE(h, nullptr);
        RECT client{};
        GetClientRect(h, &client);
        EXPECT_EQ(Edges(client), Edges(RECT{0, 0, 300, 200}));
        POINT origin{0, 0};
        ClientToScreen(h, &origin);
        EXPECT_EQ(origin.x, 10 - r.left);
        EXPECT_EQ(origin.y, 10 - r.top);
        DestroyWindow(h);
    }
}

// Sizing frame and caption leave a 400 by 300 window a client area of 392 by 273. The menu bar
// takes 19 rows more, which leaves 392 by 254, and WM_SIZE has to report that new size.
TEST_F(WindowGeometryTest, AMenuBarTakesFromTheClientArea)
{
    HWND h = TopLevel(0, 0, 400, 300);
    RECT before{};
    GetClientRect(h, &before);
    Log().clear();
    int menuToken = 0;
    ASSERT_TRUE(SetMenu(h, reinterpret_cast<HMENU>(&menuToken)));
    EXPECT_EQ(GetMenu(h), reinterpret_cast<HMENU>(&menuToken));
    RECT after{};
    GetClientRect(h, &after);
    EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));
    const auto sizes = EntriesOf(h, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(after.right, after.bottom));
    HWND child = Child(h, 1, 0, 0, 10, 10);
    EXPECT_FALSE(SetMenu(child, reinterpret_cast<HMENU>(&menuToken)))
        << "child windows have ids, not menus";
}

// Both bars are 17 pixels thick: 300 - 17 = 283 and 200 - 17 = 183. The popup has no border that
// would add to the sum.
TEST_F(WindowGeometryTest, ScrollBarsTakeFromTheClientArea)
{
    HWND h = CreateWindowEx(0, kPlainClass, "", WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, 0, 300, 200,
                            nullptr, nullptr, nullptr, nullptr);
    RECT client{};
    GetClientRect(h, &client);
    EXPECT_EQ(Edges(client), Edges(RECT{0, 0, 283, 183}));
}

// A client origin is the parent's client origin plus the window's position plus its own border.
// For the child that is 104 + 20 + 1 = 125 and 73 + 30 + 1 = 104; the borderless grandchild adds
// (5, 6) and reaches (130, 110).
TEST_F(WindowGeometryTest, PointsMapBetweenNestedWindows)
{
    HWND top = TopLevel(100, 50, 400, 300); // client origin (104, 73)
    HWND child =
        Child(top, 1, 20, 30, 200, 100, WS_VISIBLE | WS_BORDER); // client origin (125, 104)
    HWND grand = Child(child, 2, 5, 6, 50, 50);                  // client origin (130, 110)
    POINT p{1, 2};
    ASSERT_TRUE(ClientToScreen(grand, &p));
    EXPECT_EQ(p.x, 131);
    EXPECT_EQ(p.y, 112);
    ASSERT_TRUE(ScreenToClient(top, &p));
    EXPECT_EQ(p.x, 27);
    EXPECT_EQ(p.y, 39);
    POINT pts[2] = {{0, 0}, {10, 10}};
    // The return value packs the shift added to the points, x in the low word and y in the high
    // word: 130 - 104 = 26 and 110 - 73 = 37. The words are read as short because a shift can be
    // negative.
    const int delta = MapWindowPoints(grand, top, pts, 2);
    EXPECT_EQ(pts[0].x, 26);
    EXPECT_EQ(pts[0].y, 37);
    EXPECT_EQ(pts[1].x, 36);
    EXPECT_EQ(pts[1].y, 47);
    EXPECT_EQ(static_cast<short>(LOWORD(static_cast<DWORD>(delta))), 26);
    EXPECT_EQ(static_cast<short>(HIWORD(static_cast<DWORD>(delta))), 37);
    POINT s{0, 0};
    MapWindowPoints(grand, nullptr, &s, 1);
    EXPECT_EQ(s.x, 130);
    EXPECT_EQ(s.y, 110);
    RECT wr{};
    GetWindowRect(child, &wr);
    EXPECT_EQ(Edges(wr), Edges(RECT{124, 103, 324, 203}));
}

TEST_F(WindowGeometryTest, HitTestingSkipsHiddenWindows)
{
    HWND top = TopLevel(0, 0, 400, 300); // client origin (4, 23)
    HWND shown = Child(top, 1, 0, 0, 100, 100);
    HWND hidden = Child(top, 2, 200, 0, 100, 100, 0);
    struct Case
    {
        const char* name;
        HWND got;
        HWND expected;
    };
    // The calls run while the table is built, and the loop just compares. WindowFromPoint takes
    // screen coordinates, so (254, 73) is (250, 50) in the client area, whereas
    // ChildWindowFromPoint takes the parent's client coordinates. Both name the same spot on the
    // hidden child, and the calls treat it differently.
    const Case cases[] = {
        {"window from point in a child", WindowFromPoint(POINT{54, 73}), shown},
        {"window from point over a hidden child", WindowFromPoint(POINT{254, 73}), top},
        {"window from point off every window", WindowFromPoint(POINT{900, 900}), nullptr},
        {"child from point sees hidden children", ChildWindowFromPoint(top, POINT{250, 50}),
         hidden},
        {"child from point can skip them",
         ChildWindowFromPointEx(top, POINT{250, 50}, CWP_SKIPINVISIBLE), top},
        {"child from point outside the parent", ChildWindowFromPoint(top, POINT{-5, 50}), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

TEST_F(WindowGeometryTest, PointsFallThroughTransparentChildrenToTheirSiblings)
{
    // A group box made before the controls inside it lies below them.
    HWND top = TopLevel(0, 0, 400, 300); // client origin (4, 23)
    HWND group = CreateWindowEx(WS_EX_TRANSPARENT, kPlainClass, "group", WS_CHILD | WS_VISIBLE,
                                0, 0, 300, 200, top, reinterpret_cast<HMENU>(3), nullptr, nullptr);
    HWND inside = Child(top, 4, 10, 10, 50, 50);
    struct Case
    {
        const char* name;
        POINT point;
        HWND expected;
    };
    // (24, 43) lies on both the group and the control, and the control has to win. (204, 123) is
    // on the group alone, which is still found despite WS_EX_TRANSPARENT. (354, 273) is past the
    // group's width of 300.
    const Case cases[] = {
        {"a control inside the group", {4 + 20, 23 + 20}, inside},
        {"the group where nothing lies above it", {4 + 200, 23 + 100}, group},
        {"outside the group", {4 + 350, 23 + 250}, top},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowFromPoint(c.point), c.expected);
    }
}

TEST_F(WindowGeometryTest, MovingSendsPositionMessages)
{
    HWND top = TopLevel();
    HWND h = Child(top, 1, 0, 0, 100, 100);
    struct Case
    {
        const char* name;
        int x, y, cx, cy;
        UINT flags;
        std::vector<UINT> expected;
    };
    const std::vector<UINT> watched = {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE};
    // The rows build on one another and must stay in this order. After three of them the child
    // stands at (20, 30) with size 70 by 80, just what the last row asks for, so that row gets the
    // two position messages but no WM_MOVE or WM_SIZE. Zeros under SWP_NOSIZE or SWP_NOMOVE are
    // ignored.
    const Case cases[] = {
        {"move and size",
         10,
         10,
         50,
         60,
         SWP_NOZORDER,
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}},
        {"move only",
         20,
         30,
         0,
         0,
         SWP_NOZORDER | SWP_NOSIZE,
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}},
        {"size only",
         0,
         0,
         70,
         80,
         SWP_NOZORDER | SWP_NOMOVE,
         {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}},
        {"same place", 20, 30, 70, 80, SWP_NOZORDER, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Log().clear();
        ASSERT_TRUE(SetWindowPos(h, nullptr, c.x, c.y, c.cx, c.cy, c.flags));
        EXPECT_EQ(MessagesOf(h, watched), c.expected);
    }
    RECT wr{};
    GetWindowRect(h, &wr);
    POINT o{0, 0};
    ClientToScreen(top, &o);
    EXPECT_EQ(Edges(wr), Edges(RECT{o.x + 20, o.y + 30, o.x + 90, o.y + 110}));
    Log().clear();
    MoveWindow(h, 1, 2, 3, 4, TRUE);
    const auto size = EntriesOf(h, WM_SIZE);
    ASSERT_EQ(size.size(), 1u);
    EXPECT_EQ(size[0].lParam, MAKELPARAM(3, 4));
    const auto move = EntriesOf(h, WM_MOVE);
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(move[0].lParam, MAKELPARAM(1, 2));
}

TEST_F(WindowGeometryTest, PositionChangingMayAlterTheRequest)
{
    HWND h = TopLevel();
    // The hook sees the request before it is carried out and edits the WINDOWPOS in place, so the
    // 900 asked for becomes 250. Returning false lets the message go on to its usual handling.
    TheHook() = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT&)
    {
        if (m == WM_WINDOWPOSCHANGING)
        {
            auto* wp = reinterpret_cast<WINDOWPOS*>(l);
            wp->cx = std::min(wp->cx, 250);
        }
        return false;
    };
    MoveWindow(h, 0, 0, 900, 200, TRUE);
    RECT wr{};
    GetWindowRect(h, &wr);
    EXPECT_EQ(wr.right - wr.left, 250);
}

TEST_F(WindowGeometryTest, ZOrderAndVisibilityFlags)
{
    HWND top = TopLevel();
    HWND a = Child(top, 1, 0, 0, 10, 10);
    HWND b = Child(top, 2, 0, 0, 10, 10);
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), a);
    // SWP_NOZORDER is needed here: a null handle has the same value as HWND_TOP and would
    // otherwise raise the window.
    SetWindowPos(a, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
    EXPECT_FALSE(IsWindowVisible(a));
    SetWindowPos(a, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    EXPECT_TRUE(IsWindowVisible(a));
    // Hiding the parent leaves the child's own WS_VISIBLE bit set, so visibility has to be worked
    // out along the parents and not from one style bit.
    ShowWindow(top, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(a)) << "visibility needs every ancestor visible";
    EXPECT_NE(GetWindowLongPtr(a, GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(WindowGeometryTest, MaximiseFillsTheScreenAndRestoreReturns)
{
    HWND h = TopLevel(100, 100, 400, 300, WS_OVERLAPPEDWINDOW);
    EXPECT_FALSE(ShowWindow(h, SW_SHOWMAXIMIZED)) << "it was hidden";
    EXPECT_TRUE(IsZoomed(h));
    EXPECT_TRUE(IsWindowVisible(h));
    RECT client{};
    GetClientRect(h, &client);
    EXPECT_EQ(Edges(client), Edges(RECT{0, 0, 1280, GetSystemMetrics(SM_CYFULLSCREEN)}));
    const auto sizes = EntriesOf(h, WM_SIZE);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back().wParam, SIZE_MAXIMIZED);
    EXPECT_TRUE(ShowWindow(h, SW_RESTORE));
    EXPECT_FALSE(IsZoomed(h));
    RECT wr{};
    GetWindowRect(h, &wr);
    EXPECT_EQ(Edges(wr), Edges(RECT{100, 100, 500, 400}));
    // The log is not cleared in this test, so back() picks the WM_SIZE of the latest change.
    EXPECT_EQ(EntriesOf(h, WM_SIZE).back().wParam, SIZE_RESTORED);
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(h));
    EXPECT_EQ(EntriesOf(h, WM_SIZE).back().wParam, SIZE_MINIMIZED);
}

TEST_F(WindowGeometryTest, ShowWindowReportsThePreviousVisibility)
{
    HWND h = TopLevel(0, 0, 100, 100, WS_POPUP);
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_TRUE(ShowWindow(h, SW_SHOW));
    EXPECT_TRUE(ShowWindow(h, SW_HIDE));
    EXPECT_FALSE(ShowWindow(h, SW_HIDE));
    const auto shows = EntriesOf(h, WM_SHOWWINDOW);
    // Four calls change the state twice, and a call that changes nothing sends no WM_SHOWWINDOW.
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(shows[1].wParam, static_cast<WPARAM>(FALSE));
}

} // namespace
} // namespace wintest
