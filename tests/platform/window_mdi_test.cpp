/*
 * Checks the multiple document interface: a frame window, an MDICLIENT window inside it and
 * document windows below that. The fixture builds frame and client, and the tests drive them
 * mostly by sending WM_MDI messages to gClient, then asking for the active child, identifiers,
 * positions or logged messages. Both window procedures log first and end in the default procedure
 * of their kind, which does the MDI work. The client handle is shared through gClient because
 * FrameProc has to hand it to DefFrameProc.
 */
#include "window_test_support.h"

namespace wintest
{
namespace
{

// Null while the frame is being created, since the client needs the frame as its parent. FrameProc
// therefore passes null for the frame's first messages.
HWND gClient = nullptr;

LRESULT FrameProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    Log().push_back(Logged{h, m, w, l});
    return DefFrameProc(h, gClient, m, w, l);
}

// The hook runs after logging and before the default handling; if it returns true, DefMDIChildProc
// does not see the message.
LRESULT ChildProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    Log().push_back(Logged{h, m, w, l});
    LRESULT result = 0;
    // The hook may be empty, so it is tested before it is called.
    if (TheHook() && TheHook()(h, m, w, l, result))
        return result;
    return DefMDIChildProc(h, m, w, l);
}

// Gives each test a visible frame with an 800 x 600 client and no documents yet.
class MdiTest : public WindowTest
{
  protected:
    void SetUp() override
    {
        // The base fixture comes first; the classes, the frame and the client are then made in
        // that order, since each step needs the one before.
        WindowTest::SetUp();
        WNDCLASSEX wc;
        wc.lpfnWndProc = FrameProc;
        wc.lpszClassName = "Frame";
        ASSERT_TRUE(EnsureClass(wc));
        // The structure is reused for the second class, so fields not set again keep their values.
        wc.lpfnWndProc = ChildProc;
        wc.lpszClassName = "Doc";
        wc.cbWndExtra = 8;
        ASSERT_TRUE(EnsureClass(wc));
        frame = CreateWindowEx(0, "Frame", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 808,
                               627, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        CLIENTCREATESTRUCT ccs;
        // Documents are numbered from here: the first gets 40500, the second 40501.
        ccs.idFirstChild = 40500;
        gClient = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                                 0, 0, 800, 600, frame,
                                 reinterpret_cast<HMENU>(static_cast<LONG_PTR>(1)), nullptr, &ccs);
        ASSERT_NE(gClient, nullptr);
        // Handles what creation left in the queue, so that a test starts from a quiet state.
        Pump();
    }

    void TearDown() override
    {
        WindowTest::TearDown();
        // Cleared after the base has finished, because FrameProc reads gClient for messages that
        // arrive until then.
        gClient = nullptr;
    }

    // Returns the new child, or null if creation fails. The structure may live on the stack, as
    // SendMessage returns only when the child has been created. CW_USEDEFAULT leaves place and
    // size to the client.
    HWND NewDocument(const char* title, LPARAM param = 0)
    {
        MDICREATESTRUCT mcs;
        mcs.szClass = "Doc";
        mcs.szTitle = title;
        mcs.x = CW_USEDEFAULT;
        mcs.y = CW_USEDEFAULT;
        mcs.cx = CW_USEDEFAULT;
        mcs.cy = CW_USEDEFAULT;
        mcs.style = WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL;
        mcs.lParam = param;
        return reinterpret_cast<HWND>(
            SendMessage(gClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    }

    // Returns the active child, or null if there is none. Through maximised, if given, the client
    // also reports whether that child is maximised.
    HWND Active(BOOL* maximised = nullptr)
    {
        return reinterpret_cast<HWND>(
            SendMessage(gClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximised)));
    }

    HWND frame = nullptr;
};

TEST_F(MdiTest, CreatedChildrenAreNumberedActivatedAndGetTheirParameter)
{
    LPARAM seenParam = 0;
    TheHook() = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT&)
    {
        if (m == WM_CREATE)
        {
            const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
            // An MDI child reaches its parameter in two steps: lpCreateParams points to the
            // MDICREATESTRUCT, whose lParam holds the value.
            seenParam = static_cast<const MDICREATESTRUCT*>(cs->lpCreateParams)->lParam;
        }
        return false;
    };
    Log().clear();
    HWND a = NewDocument("A", 1111);
    ASSERT_NE(a, nullptr);
    // Checked before B is created, because the hook would then overwrite it with B's parameter, 0.
    EXPECT_EQ(seenParam, 1111);
    HWND b = NewDocument("B");
    EXPECT_EQ(GetDlgCtrlID(a), 40500);
    EXPECT_EQ(GetDlgCtrlID(b), 40501);
    EXPECT_EQ(GetParent(a), gClient);
    EXPECT_NE(GetWindowLongPtr(a, GWL_EXSTYLE) & WS_EX_MDICHILD, 0);
    EXPECT_TRUE(IsWindowVisible(b));
    // Starts as TRUE, so a FALSE afterwards must have been written by the call.
    BOOL maximised = TRUE;
    EXPECT_EQ(Active(&maximised), b);
    EXPECT_FALSE(maximised);
    EXPECT_EQ(GetFocus(), b);

    // Window a gets two messages: its own activation and then, when b appears, the change from a
    // to b. wParam names the child losing activation, lParam the one gaining it.
    const auto off = EntriesOf(a, WM_MDIACTIVATE);
    ASSERT_EQ(off.size(), 2u);
    EXPECT_EQ(reinterpret_cast<HWND>(off[1].wParam), a);
    EXPECT_EQ(reinterpret_cast<HWND>(off[1].lParam), b);
    const auto on = EntriesOf(b, WM_MDIACTIVATE);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(on[0].wParam), a);
    EXPECT_EQ(reinterpret_cast<HWND>(on[0].lParam), b);
}

// C is active at the start. Four steps over three children go to B, A, C and again B, so the walk
// covers all of them and wraps around.
TEST_F(MdiTest, NextAndPreviousVisitEveryChild)
{
    HWND a = NewDocument("A");
    HWND b = NewDocument("B");
    HWND c = NewDocument("C");
    std::vector<HWND> visited;
    for (int i = 0; i < 4; ++i)
    {
        SendMessage(gClient, WM_MDINEXT, 0, 0);
        visited.push_back(Active());
    }
    EXPECT_EQ(visited, (std::vector<HWND>{b, a, c, b}));
    // A nonzero lParam reverses the direction. The last forward step led from C to B, so this one
    // returns to C.
    SendMessage(gClient, WM_MDINEXT, 0, 1);
    EXPECT_EQ(Active(), c);
    SendMessage(gClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_EQ(Active(), a);
    EXPECT_EQ(GetWindow(gClient, GW_CHILD), a) << "the active child is on top";
}

// Being maximised belongs to the active child: it passes to a new child and to one activated
// later, and the child left behind is restored.
TEST_F(MdiTest, MaximisedChildFillsTheClientAndPassesTheStateOn)
{
    HWND a = NewDocument("A");
    SendMessage(gClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(a), 0);
    BOOL maximised = FALSE;
    EXPECT_EQ(Active(&maximised), a);
    EXPECT_TRUE(maximised);
    RECT client{};
    GetClientRect(a, &client);
    // Scroll bars of the child take their share of the client's 800 x 600.
    EXPECT_EQ(Edges(client), Edges(RECT{0, 0, 800 - 17, 600 - 17}));
    // The child's client origin lands on that of the MDI client, so its caption and borders lie
    // outside the visible area.
    POINT origin{0, 0};
    MapWindowPoints(a, gClient, &origin, 1);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);

    HWND b = NewDocument("B");
    EXPECT_TRUE(IsZoomed(b)) << "a new child follows a maximised active one";
    EXPECT_FALSE(IsZoomed(a));
    SendMessage(gClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_TRUE(IsZoomed(a));
    EXPECT_FALSE(IsZoomed(b));
    SendMessage(gClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(a), 0);
    EXPECT_FALSE(IsZoomed(a));
}

// Destroying a child closes the gap in the numbers, and activation moves to a remaining child if
// the active one went.
TEST_F(MdiTest, DestroyingTheActiveChildActivatesAnotherAndRenumbers)
{
    HWND a = NewDocument("A");
    HWND b = NewDocument("B");
    HWND c = NewDocument("C");
    // b is not active, so c stays active, but its number drops from 40502 to 40501.
    SendMessage(gClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(b), 0);
    EXPECT_FALSE(IsWindow(b));
    EXPECT_EQ(Active(), c);
    EXPECT_EQ(GetDlgCtrlID(a), 40500);
    EXPECT_EQ(GetDlgCtrlID(c), 40501);
    SendMessage(gClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(c), 0);
    EXPECT_EQ(Active(), a);
    // Destroyed directly this time, without WM_MDIDESTROY; the client must notice that too and
    // report no active child.
    DestroyWindow(a);
    EXPECT_EQ(Active(), nullptr);
}

TEST_F(MdiTest, TileAndCascadeArrangeTheChildren)
{
    HWND a = NewDocument("A");
    HWND b = NewDocument("B");
    // GetWindowRect gives screen coordinates. The top left corner is converted to the client's,
    // and the other corner is rebuilt from width and height.
    auto placeOf = [](HWND h)
    {
        RECT r{};
        GetWindowRect(h, &r);
        POINT p{r.left, r.top};
        ScreenToClient(gClient, &p);
        return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
    };
    struct Case
    {
        UINT message;
        WPARAM how;
        RECT top; // the active child, b
        RECT other;
    };
    // Vertical tiling halves the width (800 / 2 = 400), horizontal the height (600 / 2 = 300).
    // Cascading shifts the front child by 23, so both measure 800 - 23 = 777 by 600 - 23 = 577.
    const Case cases[] = {
        {WM_MDITILE, MDITILE_VERTICAL, {0, 0, 400, 600}, {400, 0, 800, 600}},
        {WM_MDITILE, MDITILE_HORIZONTAL, {0, 0, 800, 300}, {0, 300, 800, 600}},
        {WM_MDICASCADE, 0, {23, 23, 800, 600}, {0, 0, 777, 577}},
    };
    for (const Case& c : cases)
    {
        // Adding the tiling mode to ten times the message number keeps the two WM_MDITILE rows
        // apart in a failure report.
        SCOPED_TRACE(c.message * 10 + c.how);
        EXPECT_TRUE(SendMessage(gClient, c.message, c.how, 0));
        EXPECT_EQ(Edges(placeOf(b)), Edges(c.top));
        EXPECT_EQ(Edges(placeOf(a)), Edges(c.other));
    }
    EXPECT_EQ(GetWindow(gClient, GW_CHILD), b) << "cascade keeps the active child in front";
}

TEST_F(MdiTest, WindowMenuCommandsAndKeysReachTheChildren)
{
    HWND a = NewDocument("A");
    HWND b = NewDocument("B");
    // 40500 is the number of the first document. DefFrameProc treats such a command as a choice
    // from the window menu and activates that child.
    SendMessage(frame, WM_COMMAND, 40500, 0);
    EXPECT_EQ(Active(), a);

    // Ctrl stays down through both key tests, until the KeyUp calls further on.
    test::KeyDown(VK_CONTROL);
    test::KeyDown(VK_F6);
    MSG msg;
    bool taken = false;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        // The accelerator check has to come before dispatching; a message it takes is finished and
        // must not be dispatched as well.
        if (TranslateMDISysAccel(gClient, &msg))
        {
            taken = true;
            continue;
        }
        DispatchMessage(&msg);
    }
    EXPECT_TRUE(taken);
    EXPECT_EQ(Active(), b);

    test::KeyDown(VK_F4);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        if (!TranslateMDISysAccel(gClient, &msg))
            DispatchMessage(&msg);
    }
    EXPECT_FALSE(IsWindow(b)) << "Ctrl+F4 closes the active child";
    EXPECT_EQ(Active(), a);
    test::KeyUp(VK_F4);
    test::KeyUp(VK_CONTROL);
    Pump();

    // Built by hand to have an F6 press while Ctrl is up.
    msg = MSG{};
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_F6;
    EXPECT_FALSE(TranslateMDISysAccel(gClient, &msg)) << "without Ctrl";
}

// Vertical tiling leaves a with x from 400 to 800, so the point (500, 300) falls inside it.
TEST_F(MdiTest, ClickingAChildActivatesIt)
{
    HWND a = NewDocument("A");
    HWND b = NewDocument("B");
    SendMessage(gClient, WM_MDITILE, MDITILE_VERTICAL, 0);
    ASSERT_EQ(Active(), b);
    POINT inA{500, 300}; // tiling put the active child b on the left
    // Simulated clicks take screen coordinates, while the point was chosen in the client's.
    ClientToScreen(gClient, &inA);
    test::Click(inA.x, inA.y);
    Pump();
    EXPECT_EQ(Active(), a);
    // The click that activates is not swallowed: a also receives it, once.
    EXPECT_EQ(EntriesOf(a, WM_LBUTTONDOWN).size(), 1u);
}

// The message goes to the client but changes the menu of the frame, and its result is the menu
// replaced, 0 when there was none. The addresses of two integers serve as distinct handles.
TEST_F(MdiTest, SetMenuSwapsTheFrameMenu)
{
    int first = 0, second = 0;
    auto* menuA = reinterpret_cast<HMENU>(&first);
    auto* menuB = reinterpret_cast<HMENU>(&second);
    EXPECT_EQ(SendMessage(gClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(menuA), 0), 0);
    EXPECT_EQ(GetMenu(frame), menuA);
    EXPECT_EQ(SendMessage(gClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(menuB), 0),
              reinterpret_cast<LRESULT>(menuA));
    EXPECT_EQ(GetMenu(frame), menuB);
}

} // namespace
} // namespace wintest
