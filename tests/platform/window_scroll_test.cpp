/*
 * Checks the scroll bar state a window keeps and what ScrollWindowEx does to its contents. The
 * first tests set range, page and position, then read them back to see the clamping, the bar's
 * visibility and the client width it takes. The later ones scroll a 200 x 100 popup and look at
 * the update area, the pixels and a child window. Popups have no border here, so without bars the
 * client area is the whole window.
 */
#include "window_test_support.h"

#include "win/gdi.h"
#include "win/gdi_test.h"

namespace wintest
{
namespace
{

using WindowScrollTest = WindowTest;

// The window comes back with its first paint still pending and its creation messages in the log;
// callers that care run Pump or clear the log first.
HWND Popup(DWORD style = 0)
{
    return CreateWindowEx(0, kPlainClass, "", WS_POPUP | WS_VISIBLE | style, 0, 0, 200, 100,
                          nullptr, nullptr, nullptr, nullptr);
}

TEST_F(WindowScrollTest, PositionsStayWithinTheRangeLessOnePage)
{
    struct Case
    {
        const char* name;
        int min, max;
        UINT page;
        int pos;
        int expectedPos;
        UINT expectedPage;
    };
    // The highest position is max - (page - 1), so 95 becomes 100 - 9 = 91. A page is cut to the
    // size of the range: 50 over 0 to 9 becomes 10, which leaves 0 as the only position.
    const Case cases[] = {
        {"inside", 0, 100, 10, 50, 50, 10},
        {"past the last page", 0, 100, 10, 95, 91, 10},
        {"before the start", 0, 100, 10, -5, 0, 10},
        {"no page", 10, 20, 0, 20, 20, 0},
        {"page larger than the range", 0, 9, 50, 5, 0, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND h = Popup();
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        si.nMin = c.min;
        si.nMax = c.max;
        si.nPage = c.page;
        si.nPos = c.pos;
        // SetScrollInfo returns the position after clamping, not the one asked for.
        EXPECT_EQ(SetScrollInfo(h, SB_VERT, &si, TRUE), c.expectedPos);
        SCROLLINFO got;
        got.fMask = SIF_ALL;
        ASSERT_TRUE(GetScrollInfo(h, SB_VERT, &got));
        EXPECT_EQ(got.nMin, c.min);
        EXPECT_EQ(got.nMax, c.max);
        EXPECT_EQ(got.nPage, c.expectedPage);
        EXPECT_EQ(got.nPos, c.expectedPos);
        EXPECT_EQ(GetScrollPos(h, SB_HORZ), 0) << "the bars are separate";
        DestroyWindow(h);
    }
}

TEST_F(WindowScrollTest, PositionAndRangeShortcuts)
{
    HWND h = Popup();
    ASSERT_TRUE(SetScrollRange(h, SB_HORZ, 5, 50, FALSE));
    // SetScrollPos returns the position before the call. The range 5 to 50 had already raised it
    // to 5, and the next call returns 30 while 80 is clamped to 50.
    EXPECT_EQ(SetScrollPos(h, SB_HORZ, 30, TRUE), 5);
    EXPECT_EQ(SetScrollPos(h, SB_HORZ, 80, TRUE), 30);
    EXPECT_EQ(GetScrollPos(h, SB_HORZ), 50);
    int lo = 0, hi = 0;
    ASSERT_TRUE(GetScrollRange(h, SB_HORZ, &lo, &hi));
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 50);
    SetScrollRange(h, SB_HORZ, 0, 20, FALSE);
    EXPECT_EQ(GetScrollPos(h, SB_HORZ), 20) << "a narrower range pulls the position in";
}

TEST_F(WindowScrollTest, BarsAppearWhenNeededAndTakeClientSpace)
{
    struct Case
    {
        const char* name;
        int max;
        UINT page;
        UINT extraMask;
        bool shown;
        LONG clientWidth;
    };
    // A page of 200 covers the whole range 0 to 100, so no bar is needed unless
    // SIF_DISABLENOSCROLL keeps it. A visible bar takes 17 of the 200 pixels, leaving 183.
    const Case cases[] = {
        {"needed", 100, 10, 0, true, 183},
        {"whole range in one page", 100, 200, 0, false, 200},
        {"kept but disabled", 100, 200, SIF_DISABLENOSCROLL, true, 183},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND h = Popup();
        // Creation logs a WM_SIZE of its own, which must not be counted below.
        Log().clear();
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | c.extraMask;
        si.nMax = c.max;
        si.nPage = c.page;
        SetScrollInfo(h, SB_VERT, &si, TRUE);
        EXPECT_EQ((GetWindowLongPtr(h, GWL_STYLE) & WS_VSCROLL) != 0, c.shown);
        RECT client{};
        GetClientRect(h, &client);
        EXPECT_EQ(client.right, c.clientWidth);
        // The new size is reported from within SetScrollInfo, since no Pump has run.
        const auto sizes = EntriesOf(h, WM_SIZE);
        if (c.shown)
        {
            ASSERT_EQ(sizes.size(), 1u);
            EXPECT_EQ(sizes[0].lParam, MAKELPARAM(183, 100));
        }
        else
        {
            EXPECT_TRUE(sizes.empty());
        }
        DestroyWindow(h);
    }
}

TEST_F(WindowScrollTest, ControlBarsAreAskedThroughTheirMessages)
{
    HWND h = Popup();
    TheHook() = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r)
    {
        if (m == SBM_SETSCROLLINFO)
        {
            // Adding 1 shows that the caller receives the message's result: 41 goes in and 42
            // comes back.
            r = reinterpret_cast<const SCROLLINFO*>(l)->nPos + 1;
            return true;
        }
        return false;
    };
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = 41;
    EXPECT_EQ(SetScrollInfo(h, SB_CTL, &si, TRUE), 42);
    EXPECT_EQ(EntriesOf(h, SBM_SETSCROLLINFO).size(), 1u);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 0) << "the window's own bar is untouched";
}

TEST_F(WindowScrollTest, ScrollingInvalidatesWhatIsUncovered)
{
    struct Case
    {
        const char* name;
        int dx, dy;
        bool partial;
        UINT flags;
        RECT uncovered;
        bool painted;
    };
    // Moving down by 10 uncovers the top 10 rows. Moving both ways uncovers a strip at the top and
    // one at the left, whose bounding box is the whole client area. Without SW_INVALIDATE the
    // strip is reported but the window stays valid.
    const Case cases[] = {
        {"down", 0, 10, false, SW_INVALIDATE, {0, 0, 200, 10}, true},
        {"up", 0, -10, false, SW_INVALIDATE, {0, 90, 200, 100}, true},
        {"right", 5, 0, false, SW_INVALIDATE, {0, 0, 5, 100}, true},
        {"left", -5, 0, false, SW_INVALIDATE, {195, 0, 200, 100}, true},
        {"both ways", 5, 5, false, SW_INVALIDATE, {0, 0, 200, 100}, true},
        {"inside a scroll rectangle", 0, 10, true, SW_INVALIDATE, {20, 20, 120, 30}, true},
        {"reported only", 0, 10, false, 0, {0, 0, 200, 10}, false},
        {"no move", 0, 0, false, SW_INVALIDATE, {0, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HWND h = Popup();
        // Takes the first paint, or GetUpdateRect would report the whole client area as invalid.
        Pump();
        const RECT part{20, 20, 120, 80};
        // Starts at -1 so that the zeros expected for no move must have been written by the call.
        RECT update{-1, -1, -1, -1};
        const int kind = ScrollWindowEx(h, c.dx, c.dy, c.partial ? &part : nullptr, nullptr,
                                        nullptr, &update, c.flags);
        EXPECT_EQ(kind, c.painted || c.flags == 0 ? SIMPLEREGION : NULLREGION);
        EXPECT_EQ(Edges(update), Edges(c.uncovered));
        RECT invalid{};
        EXPECT_EQ(GetUpdateRect(h, &invalid, FALSE) != FALSE, c.painted);
        if (c.painted)
        {
            EXPECT_EQ(Edges(invalid), Edges(c.uncovered));
        }
        DestroyWindow(h);
    }
}

TEST_F(WindowScrollTest, ScrollingMovesPixelsAndChildren)
{
    HWND h = Popup();
    HWND child = Child(h, 1, 10, 10, 20, 20);
    // The first paint is taken now, before it could overwrite the test pixel.
    Pump();
    HDC dc = GetDC(h);
    ASSERT_NE(dc, nullptr);
    SetPixel(dc, 50, 40, RGB(255, 0, 0));
    ReleaseDC(h, dc);
    ASSERT_EQ(test::ClientPixels(h).At(50, 40), RGB(255, 0, 0));

    ScrollWindowEx(h, 0, 15, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN);
    const test::Image after = test::ClientPixels(h);
    // Row 55 is where the pixel from row 40 lands after moving 15, so the image must reach that
    // far.
    ASSERT_GT(after.height, 55);
    EXPECT_EQ(after.At(50, 55), RGB(255, 0, 0));
    POINT p{0, 0};
    // Mapping the child's origin gives its place in the parent: y goes from 10 to 25, because
    // SW_SCROLLCHILDREN moves children along.
    MapWindowPoints(child, h, &p, 1);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 25);
}

} // namespace
} // namespace wintest
