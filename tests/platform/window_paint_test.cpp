/*
 * Checks how showing, invalidating, validating and resizing change a window's update area, and
 * which WM_PAINT messages follow. The fixture's hook answers each WM_PAINT with BeginPaint and
 * EndPaint and adds the reported area to painted. A typical test gets a window whose first paint
 * is already over, changes the update area, runs Pump and compares painted with the expected
 * rectangles. Painted200x100 empties both painted and the log before it returns, so tests count
 * from zero.
 */
#include "window_test_support.h"

namespace wintest
{
namespace
{

struct Painted
{
    HWND hwnd;
    RECT rc;
    BOOL fErase;
};

class WindowPaintTest : public WindowTest
{
  protected:
    void SetUp() override
    {
        // The base SetUp clears TheHook, so it has to run before the hook is installed.
        WindowTest::SetUp();
        // The hook lives in a static and captures this; the base TearDown clears it before the
        // fixture is gone.
        TheHook() = [this](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r)
        {
            if (m == WM_ERASEBKGND)
            {
                r = eraseAnswer;
                return true;
            }
            if (m != WM_PAINT)
                return false;
            PAINTSTRUCT ps;
            // BeginPaint sends WM_ERASEBKGND when an erase is pending. That message re-enters this
            // hook before BeginPaint returns, and its answer decides ps.fErase.
            BeginPaint(h, &ps);
            painted.push_back(Painted{h, ps.rcPaint, ps.fErase});
            EndPaint(h, &ps);
            r = 0;
            return true;
        };
    }

    // A visible 200 x 100 client area, already painted once.
    HWND Painted200x100(UINT classStyle = 0)
    {
        const char* cls = kPlainClass;
        if (classStyle != 0)
        {
            WNDCLASSEX wc;
            wc.style = classStyle;
            wc.lpfnWndProc = RecordingProc;
            wc.lpszClassName = "RedrawClass";
            // A name can't be registered twice, so a class left by an earlier case or test is
            // dropped first to let the new style take effect. This works only once that class has
            // no windows left.
            UnregisterClass("RedrawClass", nullptr);
            RegisterClassEx(&wc);
            cls = "RedrawClass";
        }
        HWND h = CreateWindowEx(0, cls, "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
        Pump();
        painted.clear();
        Log().clear();
        return h;
    }

    std::vector<Painted> painted;
    LRESULT eraseAnswer = 1;
};

TEST_F(WindowPaintTest, ShowingPaintsOnceAndNothingMoreWithoutInvalidation)
{
    HWND h = CreateWindowEx(0, kPlainClass, "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                            nullptr);
    Pump();
    EXPECT_TRUE(painted.empty()) << "a hidden window is not painted";
    ShowWindow(h, SW_SHOW);
    Pump();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(Edges(painted[0].rc), Edges(RECT{0, 0, 200, 100}));
    // A second Pump finds nothing because BeginPaint validated the window; one still invalid would
    // keep producing WM_PAINT.
    Pump();
    EXPECT_EQ(painted.size(), 1u);
}

TEST_F(WindowPaintTest, InvalidationsMergeIntoOnePaint)
{
    HWND h = Painted200x100();
    const RECT a{10, 10, 20, 20};
    const RECT b{50, 5, 60, 30};
    InvalidateRect(h, &a, FALSE);
    InvalidateRect(h, &b, FALSE);
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(h, &update, FALSE));
    // The update rectangle is the union's bounding box: the left edge 10 comes from a, while 5, 60
    // and 30 come from b.
    EXPECT_EQ(Edges(update), Edges(RECT{10, 5, 60, 30}));
    Pump();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(Edges(painted[0].rc), Edges(RECT{10, 5, 60, 30}));
    EXPECT_FALSE(GetUpdateRect(h, &update, FALSE));
    EXPECT_EQ(Edges(update), Edges(RECT{0, 0, 0, 0}));
}

TEST_F(WindowPaintTest, InvalidationIsClippedToTheClientArea)
{
    HWND h = Painted200x100();
    const RECT outside{300, 300, 400, 400};
    InvalidateRect(h, &outside, TRUE);
    Pump();
    EXPECT_TRUE(painted.empty());
    const RECT partly{150, 50, 400, 400};
    InvalidateRect(h, &partly, TRUE);
    Pump();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(Edges(painted[0].rc), Edges(RECT{150, 50, 200, 100}));
}

TEST_F(WindowPaintTest, ValidationTrimsOrClearsTheUpdateArea)
{
    struct Case
    {
        const char* name;
        bool whole;
        RECT valid;
        bool stillInvalid;
        RECT left;
    };
    // The rectangle shrinks only if the validated part spans a full side: the band from 0 to 40
    // leaves 40 to 100. Taking out a hole in the middle leaves the bounds as they were.
    const Case cases[] = {
        {"everything", true, {}, false, {}},
        {"top band", false, {0, 0, 200, 40}, true, {0, 40, 200, 100}},
        {"right band", false, {150, 0, 200, 100}, true, {0, 0, 150, 100}},
        {"a hole keeps the whole area", false, {50, 50, 60, 60}, true, {0, 0, 200, 100}},
        {"covering it", false, {-5, -5, 300, 300}, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND h = Painted200x100();
        InvalidateRect(h, nullptr, FALSE);
        ValidateRect(h, c.whole ? nullptr : &c.valid);
        RECT update{};
        EXPECT_EQ(GetUpdateRect(h, &update, FALSE) != FALSE, c.stillInvalid);
        EXPECT_EQ(Edges(update), Edges(c.left));
        Pump();
        EXPECT_EQ(painted.size(), c.stillInvalid ? 1u : 0u);
        DestroyWindow(h);
    }
}

TEST_F(WindowPaintTest, EraseIsAskedOnlyWhenRequested)
{
    struct Case
    {
        BOOL erase;
        LRESULT answer;
        bool asked;
        BOOL fErase;
    };
    // No erase request means no WM_ERASEBKGND. With a request, answer 1 counts as erased and gives
    // fErase FALSE, while answer 0 leaves fErase TRUE for the painter to do it.
    const Case cases[] = {{FALSE, 1, false, FALSE}, {TRUE, 1, true, FALSE}, {TRUE, 0, true, TRUE}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.erase * 10 + static_cast<int>(c.answer));
        HWND h = Painted200x100();
        eraseAnswer = c.answer;
        InvalidateRect(h, nullptr, c.erase);
        Pump();
        EXPECT_EQ(!EntriesOf(h, WM_ERASEBKGND).empty(), c.asked);
        ASSERT_EQ(painted.size(), 1u);
        EXPECT_EQ(painted[0].fErase, c.fErase);
        DestroyWindow(h);
    }
}

TEST_F(WindowPaintTest, UpdateWindowPaintsAtOnce)
{
    HWND h = Painted200x100();
    UpdateWindow(h);
    EXPECT_TRUE(painted.empty()) << "nothing is invalid";
    InvalidateRect(h, nullptr, FALSE);
    // UpdateWindow calls the window procedure directly, so painted fills without a Pump and no
    // WM_PAINT remains to be peeked.
    UpdateWindow(h);
    ASSERT_EQ(painted.size(), 1u);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(WindowPaintTest, DefaultProcessingValidates)
{
    HWND h = Painted200x100();
    TheHook() = nullptr;
    InvalidateRect(h, nullptr, TRUE);
    // Only WM_PAINT is counted: WM_ERASEBKGND is sent from within the default processing and never
    // passes through the queue. With the hook gone, painted stays empty, so the log is checked.
    EXPECT_EQ(Pump(), 1);
    EXPECT_EQ(MessagesOf(h, {WM_PAINT, WM_ERASEBKGND}),
              (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
    EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE));
}

TEST_F(WindowPaintTest, ParentsPaintBeforeChildrenAndHiddenChildrenWait)
{
    HWND parent = Painted200x100();
    HWND shown = Child(parent, 1, 0, 0, 50, 50);
    HWND hidden = Child(parent, 2, 60, 0, 50, 50, 0);
    InvalidateRect(parent, nullptr, FALSE);
    InvalidateRect(hidden, nullptr, FALSE);
    Pump();
    // No InvalidateRect call names the shown child, yet it paints after its parent. The hidden one
    // was invalidated but gets its paint only after ShowWindow.
    ASSERT_EQ(painted.size(), 2u);
    EXPECT_EQ(painted[0].hwnd, parent);
    EXPECT_EQ(painted[1].hwnd, shown);
    painted.clear();
    ShowWindow(hidden, SW_SHOW);
    Pump();
    ASSERT_EQ(painted.size(), 1u);
    EXPECT_EQ(painted[0].hwnd, hidden);
}

TEST_F(WindowPaintTest, GrowingInvalidatesWhatIsNewOrAllWithRedrawStyles)
{
    struct Case
    {
        UINT classStyle;
        RECT expected;
    };
    // The width grows from 200 to 260 at the same height, so only CS_HREDRAW turns the 60 pixel
    // strip into a full repaint.
    const Case cases[] = {
        {0, {200, 0, 260, 100}}, // only the new strip
        {CS_HREDRAW, {0, 0, 260, 100}},
        {CS_VREDRAW, {200, 0, 260, 100}}, // the height did not change
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classStyle);
        HWND h = Painted200x100(c.classStyle);
        MoveWindow(h, 0, 0, 260, 100, TRUE);
        Pump();
        ASSERT_EQ(painted.size(), 1u);
        EXPECT_EQ(Edges(painted[0].rc), Edges(c.expected));
        DestroyWindow(h);
        UnregisterClass("RedrawClass", nullptr);
    }
}

TEST_F(WindowPaintTest, BeginPaintHandsOutTheDeviceContextThroughTheHook)
{
    HWND h = Painted200x100();
    InvalidateRect(h, nullptr, FALSE);
    PAINTSTRUCT ps;
    // Preset to TRUE so that the FALSE below proves BeginPaint wrote the field.
    ps.fErase = TRUE;
    BeginPaint(h, &ps);
    EXPECT_EQ(Edges(ps.rcPaint), Edges(RECT{0, 0, 200, 100}));
    EXPECT_FALSE(ps.fErase);
    EXPECT_FALSE(GetUpdateRect(h, nullptr, FALSE)) << "BeginPaint validates";
    EXPECT_TRUE(EndPaint(h, &ps));
}

} // namespace
} // namespace wintest
