/*
 * Checks creation, destruction, handles, classes, text and relations of windows by calling the
 * window API and comparing return values and message sequences. Windows of kPlainClass run
 * RecordingProc, which writes their messages to Log(); MessagesOf and EntriesOf then pick out
 * those of one window. A test that must answer or watch messages puts a lambda in TheHook():
 * returning true answers with the value left in the last argument, returning false lets normal
 * handling go on. The log keeps growing, so tests clear it just before the step whose messages
 * they compare.
 */
#include "window_test_support.h"

#include "win/errors.h"

#include <cstring>

namespace wintest
{
namespace
{

using WindowLifecycleTest = WindowTest;

// The filter for comparing sequences. Other messages that arrive on the way, such as the
// WM_PARENTNOTIFY checked below, then need not appear in the expected lists.
const std::vector<UINT> kLifeMessages = {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE,   WM_SIZE,
                                         WM_MOVE,          WM_DESTROY,  WM_NCDESTROY};

// The overlapped window is asked for its size limits before WM_NCCREATE, while the plain child is
// not, so the two expected lists differ in their first entry. WM_SIZE and WM_MOVE follow WM_CREATE
// in both.
TEST_F(WindowLifecycleTest, CreationSendsItsMessagesInOrderWithTheCreateParameter)
{
    // Only its address matters: a pointer that nothing else in the test could produce by chance.
    int token = 0;
    std::vector<void*> params;
    TheHook() = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT&)
    {
        // lParam points to a CREATESTRUCT in these two messages only, so the message must be
        // tested before the cast.
        if (m == WM_NCCREATE || m == WM_CREATE)
            params.push_back(reinterpret_cast<CREATESTRUCT*>(l)->lpCreateParams);
        return false;
    };
    HWND top = CreateWindowEx(0, kPlainClass, "Title", WS_OVERLAPPEDWINDOW, 10, 20, 300, 200,
                              nullptr, nullptr, nullptr, &token);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(MessagesOf(top, kLifeMessages),
              (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    // Two equal entries, one from WM_NCCREATE and one from WM_CREATE.
    EXPECT_EQ(params, (std::vector<void*>{&token, &token}));

    // For a WS_CHILD window the menu argument carries the child's identifier, here 77, and it must
    // come back in the parent's notification.
    HWND child =
        CreateWindowEx(0, kPlainClass, "", WS_CHILD, 5, 6, 50, 40, top,
                       reinterpret_cast<HMENU>(static_cast<LONG_PTR>(77)), nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(MessagesOf(child, kLifeMessages),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    // WM_PARENTNOTIFY packs the event into the low word of wParam and the child's identifier into
    // the high word; lParam is the child's handle.
    const auto notes = EntriesOf(top, WM_PARENTNOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(LOWORD(notes[0].wParam), WM_CREATE);
    EXPECT_EQ(HIWORD(notes[0].wParam), 77);
    EXPECT_EQ(reinterpret_cast<HWND>(notes[0].lParam), child);

    // The child has no border or caption, so its client size equals the 50 x 40 it was created
    // with. Its position is relative to the client area of the parent.
    const auto sizes = EntriesOf(child, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(50, 40));
    const auto moves = EntriesOf(child, WM_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(5, 6));
}

// The two creation messages refuse with different values: -1 from WM_CREATE, 0 from WM_NCCREATE.
// In both cases CreateWindowEx must return null and leave no live window behind.
TEST_F(WindowLifecycleTest, CreationFailsOnRefusalFromTheWindow)
{
    struct Case
    {
        const char* name;
        // The one message the hook answers itself; the others get their normal handling.
        UINT refusing;
        LRESULT answer;
        bool created;
        std::vector<UINT> expected;
    };
    // A refusal in WM_CREATE is followed by WM_DESTROY and WM_NCDESTROY, one in WM_NCCREATE by
    // WM_NCDESTROY alone. The last row shows that a nonzero answer other than -1 still creates the
    // window.
    const Case cases[] = {
        {"WM_CREATE -1",
         WM_CREATE,
         -1,
         false,
         {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
        {"WM_NCCREATE 0", WM_NCCREATE, 0, false, {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCDESTROY}},
        {"WM_CREATE 1 is no refusal",
         WM_CREATE,
         1,
         true,
         {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Log().clear();
        // CreateWindowEx returns null after a refusal, so the hook has to catch the handle by
        // which the log is searched.
        HWND seen = nullptr;
        TheHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r)
        {
            seen = h;
            if (m != c.refusing)
                return false;
            r = c.answer;
            return true;
        };
        HWND h = CreateWindowEx(0, kPlainClass, "x", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
        EXPECT_EQ(h != nullptr, c.created);
        // The handle seen during creation must be dead after a refusal, not merely withheld from
        // the caller.
        EXPECT_EQ(IsWindow(seen) != FALSE, c.created);
        EXPECT_EQ(MessagesOf(seen, kLifeMessages), c.expected);
        if (h != nullptr)
            DestroyWindow(h);
    }
}

// Owned windows go first and completely. Then WM_DESTROY travels from parent to child and
// WM_NCDESTROY comes back up, so a parent sees its WM_NCDESTROY after its children have had both
// messages.
TEST_F(WindowLifecycleTest, DestructionReachesChildrenAfterTheParentsDestroy)
{
    HWND top = TopLevel();
    HWND c1 = Child(top, 1, 0, 0, 10, 10);
    HWND grand = Child(c1, 2, 0, 0, 5, 5);
    HWND c2 = Child(top, 3, 20, 0, 10, 10);
    // With WS_POPUP the parent argument names an owner, which makes this window owned by top and
    // not one of its children.
    HWND owned = CreateWindowEx(0, kPlainClass, "owned", WS_POPUP, 0, 0, 10, 10, top, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    Log().clear();
    ASSERT_TRUE(DestroyWindow(top));
    // Handles are kept beside the messages because the order across windows is under test;
    // MessagesOf looks at one window at a time and would lose it.
    std::vector<std::pair<HWND, UINT>> order;
    for (const Logged& l : Log())
    {
        if (l.message == WM_DESTROY || l.message == WM_NCDESTROY)
            order.emplace_back(l.hwnd, l.message);
    }
    // The subtree of c1 is finished before c2 starts: c1 and grand get WM_DESTROY, grand and c1
    // get WM_NCDESTROY, and then c2 gets both.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {owned, WM_DESTROY}, {owned, WM_NCDESTROY}, {top, WM_DESTROY},  {c1, WM_DESTROY},
        {grand, WM_DESTROY}, {grand, WM_NCDESTROY}, {c1, WM_NCDESTROY}, {c2, WM_DESTROY},
        {c2, WM_NCDESTROY},  {top, WM_NCDESTROY},
    };
    EXPECT_EQ(order, expected);
    for (HWND h : {top, c1, grand, c2, owned})
        EXPECT_FALSE(IsWindow(h));
}

// The hook calls DestroyWindow again while destruction is under way. Those inner calls must not
// start a second round, which would send the messages twice or recurse without end.
TEST_F(WindowLifecycleTest, DestroyingAgainFromWithinDestructionIsHarmless)
{
    HWND top = TopLevel();
    HWND child = Child(top, 1, 0, 0, 10, 10);
    TheHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&)
    {
        if (m == WM_DESTROY)
        {
            // When the child gets WM_DESTROY, h is the child and top is already half destroyed, so
            // both a direct and an upward nested call are tried.
            DestroyWindow(h);
            DestroyWindow(top);
        }
        return false;
    };
    Log().clear();
    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_EQ(MessagesOf(top, {WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(MessagesOf(child, {WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    // Once destruction is complete the handle is refused, unlike in the first call, which returned
    // TRUE.
    EXPECT_FALSE(DestroyWindow(top));
}

// Extra bytes are addressed by byte offset, but a slot holds a full pointer. Offsets outside the
// reserved space fail and set the last error.
TEST_F(WindowLifecycleTest, ExtraBytesArePointerSizedSlots)
{
    WNDCLASSEX wc;
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = 4; // one "long", as 32-bit code declares it, still holds a pointer
    wc.lpszClassName = "FourBytes";
    ASSERT_TRUE(EnsureClass(wc));
    HWND h = CreateWindowEx(0, "FourBytes", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(h, nullptr);
    // The value uses bits above the lower 32, so a slot that kept only a 32-bit long would give
    // back something else.
    const LONG_PTR pointer = static_cast<LONG_PTR>(0x7fedcba987654321LL);
    // The result is the previous content; the extra bytes of a new window start as zero.
    EXPECT_EQ(SetWindowLongPtr(h, 0, pointer), 0);
    EXPECT_EQ(GetWindowLongPtr(h, 0), pointer);

    HWND wide = TopLevel(); // 16 extra bytes
    SetWindowLongPtr(wide, 0, 1);
    // Offset 8 is the second slot. Reading slot 0 afterwards shows that the two do not overlap.
    SetWindowLongPtr(wide, 8, pointer);
    EXPECT_EQ(GetWindowLongPtr(wide, 0), 1);
    EXPECT_EQ(GetWindowLongPtr(wide, 8), pointer);
    // 16 is the first offset past the reserved bytes, 100 lies far beyond them, and -100 is none
    // of the negative GWL or GWLP indexes.
    for (int bad : {16, 100, -100})
    {
        SCOPED_TRACE(bad);
        // Zero is also a valid slot value, so failure shows only in the last error, which must be
        // cleared first.
        SetLastError(0);
        EXPECT_EQ(SetWindowLongPtr(wide, bad, 5), 0);
        EXPECT_EQ(GetWindowLongPtr(wide, bad), 0);
        EXPECT_NE(GetLastError(), 0u);
    }
}

// Reads back what creation stored, then writes through the same indexes and checks that other
// calls see the change.
TEST_F(WindowLifecycleTest, WindowLongsReadAndWriteTheirFields)
{
    int instanceToken = 0;
    auto* instance = reinterpret_cast<HINSTANCE>(&instanceToken);
    HWND top = TopLevel();
    HWND child =
        CreateWindowEx(WS_EX_CLIENTEDGE, kPlainClass, "", WS_CHILD | WS_BORDER, 0, 0, 10, 10, top,
                       reinterpret_cast<HMENU>(static_cast<LONG_PTR>(1234)), instance, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetWindowLongPtr(child, GWLP_ID), 1234);
    EXPECT_EQ(GetDlgCtrlID(child), 1234);
    EXPECT_EQ(GetWindowLongPtr(child, GWLP_HINSTANCE), reinterpret_cast<LONG_PTR>(instance));
    // The cast keeps the 32 style bits. The comparison is exact, so a style bit added during
    // creation would fail it.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtr(child, GWL_STYLE)), WS_CHILD | WS_BORDER);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtr(child, GWL_EXSTYLE)), WS_EX_CLIENTEDGE);
    EXPECT_EQ(GetWindowLongPtr(child, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(top));
    EXPECT_EQ(GetWindowLongPtr(child, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&RecordingProc));

    // SetWindowLongPtr returns the value it replaces: first the initial 0, then 99.
    EXPECT_EQ(SetWindowLongPtr(child, GWLP_USERDATA, 99), 0);
    EXPECT_EQ(SetWindowLongPtr(child, GWLP_USERDATA, 100), 99);
    EXPECT_EQ(GetWindowLongPtr(child, GWLP_USERDATA), 100);
    SetWindowLongPtr(child, GWLP_ID, 55);
    // Looking up the new identifier proves that GWLP_ID changes the number by which the parent
    // finds its child.
    EXPECT_EQ(GetDlgItem(top, 55), child);
    // The whole style is replaced, so WS_BORDER is gone afterwards, and setting WS_DISABLED here
    // is enough to make IsWindowEnabled answer FALSE.
    SetWindowLong(child, GWL_STYLE, static_cast<LONG>(WS_CHILD | WS_DISABLED));
    EXPECT_FALSE(IsWindowEnabled(child));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(child, GWL_STYLE)), WS_CHILD | WS_DISABLED);
}

// A window procedure is a plain function that cannot capture, so the procedure to call next is
// kept here. It has to be set before a message reaches SubclassProc.
WNDPROC gOriginal = nullptr;

// Shows the three things a subclass can do: answer alone, change a parameter, or pass the message
// on unchanged.
LRESULT SubclassProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_APP)
        return 9;
    if (m == WM_SETTEXT)
    {
        // Changes the text on its way to the original procedure.
        return CallWindowProc(gOriginal, h, m, w, reinterpret_cast<LPARAM>("sub"));
    }
    return CallWindowProc(gOriginal, h, m, w, l);
}

// Replaces the procedure of a live window, checks sent and posted messages against the subclass,
// then puts the first procedure back.
TEST_F(WindowLifecycleTest, SubclassingThroughTheWindowProcedure)
{
    HWND h = TopLevel();
    gOriginal = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    // Fatal on purpose: SubclassProc calls through gOriginal, so going on with a wrong pointer
    // would make no sense.
    ASSERT_EQ(gOriginal, &RecordingProc);
    Log().clear();
    EXPECT_EQ(SendMessage(h, WM_APP, 0, 0), 9);
    EXPECT_TRUE(MessagesOf(h).empty()) << "the subclass answered alone";
    SetWindowText(h, "original");
    char text[16];
    GetWindowText(h, text, sizeof text);
    // The window stored the text that SubclassProc put in place of "original".
    EXPECT_STREQ(text, "sub");
    // Both messages still reach RecordingProc, because the subclass forwards them.
    EXPECT_EQ(MessagesOf(h, {WM_SETTEXT, WM_GETTEXT}), (std::vector<UINT>{WM_SETTEXT, WM_GETTEXT}));

    // Posted messages reach the subclass too.
    PostMessage(h, WM_APP, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, h, WM_APP, WM_APP, PM_REMOVE));
    // DispatchMessage returns what the window procedure answered, here the 9 of the subclass.
    EXPECT_EQ(DispatchMessage(&msg), 9);

    SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gOriginal));
    Log().clear();
    // The answer falls from 9 to 0, as WM_APP now gets the default result.
    EXPECT_EQ(SendMessage(h, WM_APP, 0, 0), 0);
    EXPECT_EQ(MessagesOf(h), (std::vector<UINT>{WM_APP})) << "the original procedure is back";
}

// Lengths count bytes without the terminator. The accented letter is the single byte 0xe9, so the
// title has 12.
TEST_F(WindowLifecycleTest, WindowTextIsBytesAndCutToTheBuffer)
{
    HWND h = CreateWindowEx(0, kPlainClass, "Caf\xe9 au lait", WS_POPUP, 0, 0, 1, 1, nullptr,
                            nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetWindowTextLength(h), 12);
    struct Case
    {
        // Buffer size including room for the terminator, whereas copied leaves the terminator out.
        int size;
        int copied;
        const char* text;
    };
    // A size of 5 takes 4 bytes and the terminator, and a size of 1 has room for the terminator
    // alone.
    const Case cases[] = {{100, 12, "Caf\xe9 au lait"}, {5, 4, "Caf\xe9"}, {1, 0, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        char buffer[100];
        // Filling the buffer first means that a terminator found by EXPECT_STREQ was written by
        // GetWindowText.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(GetWindowText(h, buffer, c.size), c.copied);
        EXPECT_STREQ(buffer, c.text);
    }
    char untouched = 'x';
    // With size 0 not even a terminator may be written.
    EXPECT_EQ(GetWindowText(h, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');
    // A null text empties the title instead of failing.
    EXPECT_TRUE(SetWindowText(h, nullptr));
    EXPECT_EQ(GetWindowTextLength(h), 0);
}

// A destroyed handle gives each call its failure value, and a window created right afterwards gets
// a different handle.
TEST_F(WindowLifecycleTest, StaleHandlesAreRefusedAndNeverReused)
{
    HWND h = TopLevel();
    // A value other than 0 is stored, so that reading 0 later proves the old data is out of reach.
    SetWindowLongPtr(h, GWLP_USERDATA, 7);
    ASSERT_TRUE(DestroyWindow(h));
    HWND later = TopLevel();
    EXPECT_NE(later, h);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 0);
    EXPECT_EQ(GetWindowLongPtr(h, GWLP_WNDPROC), 0);
    EXPECT_EQ(SendMessage(h, WM_APP, 0, 0), 0);
    EXPECT_EQ(GetParent(h), nullptr);
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_FALSE(SetWindowText(h, "x"));
    RECT r{1, 2, 3, 4};
    EXPECT_FALSE(GetClientRect(h, &r));
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_EQ(SetFocus(h), nullptr);
}

// Registration returns 0 for a name already taken in another case, for a missing name and for a
// null structure. A class can be removed once its last window is gone.
TEST_F(WindowLifecycleTest, ClassesAreRegisteredOnceAndKeptWhileWindowsUseThem)
{
    WNDCLASSEX wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "testwindow"; // names compare without case
    EXPECT_EQ(RegisterClassEx(&wc), 0);
    wc.lpszClassName = nullptr;
    EXPECT_EQ(RegisterClassEx(&wc), 0);
    EXPECT_EQ(RegisterClassEx(nullptr), 0);

    HWND h = TopLevel();
    // The window h still uses the class, so it must stay registered; the same call succeeds after
    // h is destroyed.
    EXPECT_FALSE(UnregisterClass(kPlainClass, nullptr));
    char name[32];
    // The count, 10, leaves out the terminator.
    EXPECT_EQ(GetClassName(h, name, sizeof name), 10);
    EXPECT_STREQ(name, kPlainClass);
    WNDCLASSEX info;
    // The lookup also ignores case and hands back the procedure and extra bytes of the registered
    // class.
    ASSERT_TRUE(GetClassInfoEx(nullptr, "TESTWINDOW", &info));
    EXPECT_EQ(info.lpfnWndProc, &RecordingProc);
    EXPECT_EQ(info.cbWndExtra, 16);
    DestroyWindow(h);
    EXPECT_TRUE(UnregisterClass(kPlainClass, nullptr));
    EXPECT_FALSE(GetClassInfoEx(nullptr, kPlainClass, &info));
    // TopLevel creates windows of the class just removed, so it now fails like the unknown class
    // name below.
    EXPECT_EQ(TopLevel(), nullptr);
    EXPECT_EQ(CreateWindowEx(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr),
              nullptr);
}

// WS_CHILD needs a living parent: a null handle and the handle of a destroyed window are both
// refused.
TEST_F(WindowLifecycleTest, ChildWithoutParentIsRefused)
{
    EXPECT_EQ(CreateWindowEx(0, kPlainClass, "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr),
              nullptr);
    HWND stale = TopLevel();
    DestroyWindow(stale);
    EXPECT_EQ(
        CreateWindowEx(0, kPlainClass, "", WS_CHILD, 0, 0, 1, 1, stale, nullptr, nullptr, nullptr),
        nullptr);
}

// The tree is top with children a, b and c, with inner below b; popup stands outside the tree and
// is only owned.
TEST_F(WindowLifecycleTest, TreeRelations)
{
    HWND top = TopLevel();
    HWND a = Child(top, 1, 0, 0, 10, 10);
    HWND b = Child(top, 2, 0, 0, 10, 10);
    HWND c = Child(top, 3, 0, 0, 10, 10);
    HWND inner = Child(b, 4, 0, 0, 5, 5);
    // Parent b is itself a child, and a child cannot own a window, so ownership moves up to its
    // root, top.
    HWND popup = CreateWindowEx(0, kPlainClass, "popup", WS_POPUP, 0, 0, 10, 10, b, nullptr,
                                nullptr, nullptr);
    struct Case
    {
        const char* name;
        HWND got;
        HWND expected;
    };
    // The calls run while the table is being built, so the rows all describe the same tree, before
    // the SetParent calls below.
    const Case cases[] = {
        {"first child is the first created", GetWindow(top, GW_CHILD), a},
        {"next", GetWindow(a, GW_HWNDNEXT), b},
        {"prev", GetWindow(c, GW_HWNDPREV), b},
        {"next of last", GetWindow(c, GW_HWNDNEXT), nullptr},
        {"first", GetWindow(c, GW_HWNDFIRST), a},
        {"last", GetWindow(a, GW_HWNDLAST), c},
        {"owner of a popup is the root of its parent", GetWindow(popup, GW_OWNER), top},
        {"GetParent of a popup is its owner", GetParent(popup), top},
        {"GetParent of a child", GetParent(inner), b},
        {"GetParent of an overlapped window", GetParent(top), nullptr},
        {"root", GetAncestor(inner, GA_ROOT), top},
        {"dialog item", GetDlgItem(top, 3), c},
        {"dialog item of a grandchild is not direct", GetDlgItem(top, 4), nullptr},
        {"find by class and title", FindWindow(kPlainClass, "popup"), popup},
        {"find by title only", FindWindow(nullptr, "top"), top},
        {"find nothing", FindWindow("Other", nullptr), nullptr},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.got, k.expected);
    }
    EXPECT_TRUE(IsChild(top, inner));
    EXPECT_FALSE(IsChild(inner, top));
    // Ownership does not make popup a child of top.
    EXPECT_FALSE(IsChild(top, popup));

    std::vector<HWND> seen;
    // The callback is a plain function without captures, so the vector travels through the LPARAM.
    EnumChildWindows(
        top,
        [](HWND h, LPARAM l)
        {
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    // Descendants come depth first: inner follows its parent b and precedes c.
    EXPECT_EQ(seen, (std::vector<HWND>{a, b, inner, c}));
    seen.clear();
    EXPECT_FALSE(EnumChildWindows(
        top,
        [](HWND h, LPARAM l)
        {
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            // Returns TRUE after the first window and FALSE after the second. That stops the walk,
            // and EnumChildWindows passes the FALSE on.
            return static_cast<BOOL>(reinterpret_cast<std::vector<HWND>*>(l)->size() < 2);
        },
        reinterpret_cast<LPARAM>(&seen)));
    EXPECT_EQ(seen.size(), 2u);

    std::vector<HWND> tops;
    EnumWindows(
        [](HWND h, LPARAM l)
        {
            reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    // Just top and popup; child windows are not listed.
    EXPECT_EQ(tops.size(), 2u);

    // SetParent returns the former parent. Afterwards inner hangs below c, and b has no child
    // left.
    EXPECT_EQ(SetParent(inner, c), b);
    EXPECT_EQ(GetParent(inner), c);
    EXPECT_EQ(GetWindow(b, GW_CHILD), nullptr);
    // inner is by now a descendant of top through c, so this move would close a loop.
    EXPECT_EQ(SetParent(top, inner), nullptr) << "a window cannot go below its own descendant";
}

} // namespace
} // namespace wintest
