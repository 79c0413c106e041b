/*
 * Keeps the range, page and position of a window's two scroll bars and moves a window's pixels
 * when it scrolls. For a window's own bars these values are written by SetScrollInfo, which
 * corrects them and decides whether the bar shows; SetScrollPos and SetScrollRange only fill in a
 * SCROLLINFO for it. With SB_CTL the same calls go to the control as messages. ScrollWindowEx
 * copies what stays visible, works out the part that came free and can hand it to InvalidateRect,
 * so the repaint follows through the ordinary update area.
 */
#include "window_internal.h"

#include "win/gdi.h"

#include <algorithm>

namespace win
{
namespace
{

// The bar's largest position: the range less one page.
int MaxPos(const SCROLLINFO& si)
{
    // A range of 0 to 99 with a page of 10 gives 99 - 9 = 90, where the last page just fits. A
    // page of 0 acts like a page of 1. The result is never below nMin, which the clamp in
    // SetScrollInfo relies on.
    const int page = static_cast<int>(std::min<UINT>(si.nPage, 0x7fffffff));
    return std::max(si.nMin, si.nMax - std::max(page - 1, 0));
}

bool BarNeeded(const SCROLLINFO& si)
{
    // A range of 0 to 9 has ten positions: a page of 10 shows them all and needs no bar, a page of
    // 9 does. With a page of 0 a range of more than one position needs the bar.
    return si.nMax > si.nMin &&
           (si.nPage == 0 || static_cast<long long>(si.nPage) <= si.nMax - si.nMin);
}

DWORD StyleOf(int bar)
{
    // Any other value, such as SB_BOTH, stands for both bars.
    return bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL | WS_VSCROLL;
}

// Shows or hides bars by style; the client area changes, so the window hears of it.
void SetBarStyle(HWND hwnd, DWORD bits, bool show)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return;
    const DWORD style = show ? (w->style | bits) : (w->style & ~bits);
    // Without this stop each range or page update would force a frame change, and a window that
    // sets its bars on resize could set off another.
    if (style == w->style)
        return;
    detail::SetWindowPosAndFrame(hwnd, nullptr, 0, 0, 0, 0,
                                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                                     SWP_FRAMECHANGED,
                                 [style](WindowObject* o) { o->style = style; });
}

RECT Offset(RECT r, int dx, int dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
}

// Within the window's own pixels: a plain copy reads the source before it
// writes, so source and destination may overlap.
void CopyPixels(HWND hwnd, const RECT& dest, int dx, int dy)
{
    HDC dc = GetDC(hwnd);
    if (dc == nullptr)
        return;
    // The source lies opposite to the move: with dy = -20 the pixels come from 20 rows further
    // down.
    BitBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, dc,
           dest.left - dx, dest.top - dy, SRCCOPY);
    ReleaseDC(hwnd, dc);
}

} // namespace

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw)
{
    if (info == nullptr)
        return 0;
    if (bar == SB_CTL)
        return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw),
                                            reinterpret_cast<LPARAM>(info)));
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr || (bar != SB_HORZ && bar != SB_VERT))
        return 0;
    // Range, page and position are applied in this order because each is limited by the ones
    // before it.
    SCROLLINFO& si = w->scrollInfo[bar];
    if (info->fMask & SIF_RANGE)
    {
        si.nMin = info->nMin;
        si.nMax = std::max(info->nMax, info->nMin);
    }
    if (info->fMask & SIF_PAGE)
        si.nPage = info->nPage;
    const long long range = static_cast<long long>(si.nMax) - si.nMin + 1;
    // With a range of 0 to 9 a page of 25 becomes 10, and the only position left is 0.
    if (static_cast<long long>(si.nPage) > range)
        si.nPage = static_cast<UINT>(range);
    if (info->fMask & SIF_POS)
        si.nPos = info->nPos;
    // A call that sets only the range or the page can therefore move the position too.
    si.nPos = std::clamp(si.nPos, si.nMin, MaxPos(si));
    si.nTrackPos = si.nPos;
    // Taken now because SetBarStyle can notify the window, whose handler may change these values
    // or destroy the window that si refers into.
    const int pos = si.nPos;
    w->frameDirty = true;
    // A call that sets only the position neither shows nor hides the bar.
    if (info->fMask & (SIF_RANGE | SIF_PAGE))
    {
        const bool needed = BarNeeded(si);
        if (info->fMask & SIF_DISABLENOSCROLL)
        {
            // With SIF_DISABLENOSCROLL a bar that is not needed stays in place with its arrows
            // off, so the client area does not change size with the content.
            w->scrollArrowsDisabled[bar] = needed ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
            SetBarStyle(hwnd, StyleOf(bar), true);
        }
        else
        {
            SetBarStyle(hwnd, StyleOf(bar), needed);
        }
    }
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info)
{
    if (info == nullptr)
        return FALSE;
    if (bar == SB_CTL)
        return SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) != 0 ? TRUE
                                                                                            : FALSE;
    const WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr || (bar != SB_HORZ && bar != SB_VERT))
        return FALSE;
    const SCROLLINFO& si = w->scrollInfo[bar];
    // Only the fields named in fMask are written; the caller's other fields stay as they were.
    if (info->fMask & SIF_RANGE)
    {
        info->nMin = si.nMin;
        info->nMax = si.nMax;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = si.nPage;
    if (info->fMask & SIF_POS)
        info->nPos = si.nPos;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = si.nTrackPos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    // Read first, since the call below overwrites it. SetScrollInfo limits the new position, so
    // the stored one can differ from pos.
    const int old = GetScrollPos(hwnd, bar);
    SCROLLINFO si;
    si.fMask = SIF_POS;
    si.nPos = pos;
    SetScrollInfo(hwnd, bar, &si, redraw);
    return old;
}

int GetScrollPos(HWND hwnd, int bar)
{
    SCROLLINFO si;
    si.fMask = SIF_POS;
    return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    if (bar != SB_CTL && detail::LookupWindow(hwnd) == nullptr)
        return FALSE;
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = minPos;
    si.nMax = maxPos;
    // The page stays unless it exceeds the new range, and the bar may appear or vanish as a
    // result.
    SetScrollInfo(hwnd, bar, &si, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos)
{
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    if (minPos == nullptr || maxPos == nullptr || !GetScrollInfo(hwnd, bar, &si))
        return FALSE;
    *minPos = si.nMin;
    *maxPos = si.nMax;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    if (detail::LookupWindow(hwnd) == nullptr)
        return FALSE;
    if (bar == SB_CTL)
    {
        ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    // Holds until a later SetScrollInfo call with a range or page decides again.
    SetBarStyle(hwnd, StyleOf(bar), show != FALSE);
    return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows)
{
    if (bar == static_cast<UINT>(SB_CTL))
        return SendMessage(hwnd, SBM_ENABLE_ARROWS, arrows, 0) != 0 ? TRUE : FALSE;
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr || bar > static_cast<UINT>(SB_BOTH))
        return FALSE;
    bool changed = false;
    for (int b : {SB_HORZ, SB_VERT})
    {
        if (bar != static_cast<UINT>(SB_BOTH) && bar != static_cast<UINT>(b))
            continue;
        // Once one bar differs, changed stays true, so the answer is TRUE if either bar took a new
        // value.
        changed = changed || w->scrollArrowsDisabled[b] != arrows;
        w->scrollArrowsDisabled[b] = arrows;
        w->frameDirty = true;
    }
    return changed ? TRUE : FALSE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip,
                   HRGN updateRegion, RECT* updateRect, UINT flags)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return ERROR;
    RECT client{};
    GetClientRect(hwnd, &client);
    // scroll picks the pixels that move and clip limits where they may land; both are cut to the
    // client area.
    const RECT area = scroll != nullptr ? detail::RectIntersect(*scroll, client) : client;
    const RECT limit = clip != nullptr ? detail::RectIntersect(*clip, client) : client;
    // What still shows after the move, and where it comes from.
    const RECT dest =
        detail::RectIntersect(detail::RectIntersect(Offset(area, dx, dy), area), limit);
    // Only the copy depends on visibility; for a hidden window the uncovered area is still worked
    // out.
    if (!detail::RectEmpty(dest) && (dx != 0 || dy != 0) && detail::ReallyVisible(w))
    {
        CopyPixels(hwnd, dest, dx, dy);
    }
    // The uncovered part as one rectangle: a strip when moving along one
    // axis, the whole area when moving along both.
    RECT uncovered = detail::RectIntersect(area, limit);
    // Take a client of 100 by 100 and dy = -20: rows 20 to 100 are copied to 0 to 80, and the top
    // becomes max(0, 100 - 20) = 80, leaving the strip 80 to 100. A move further than the area's
    // height uncovers all of it.
    if (dx == 0 && dy > 0)
        uncovered.bottom = std::min(uncovered.bottom, area.top + dy);
    else if (dx == 0 && dy < 0)
        uncovered.top = std::max(uncovered.top, area.bottom + dy);
    else if (dy == 0 && dx > 0)
        uncovered.right = std::min(uncovered.right, area.left + dx);
    else if (dy == 0 && dx < 0)
        uncovered.left = std::max(uncovered.left, area.right + dx);
    else if (dx == 0 && dy == 0)
        uncovered = RECT{};
    // A clip that misses the strip turns the rectangle inside out, such as top 80 with bottom 50.
    // It is reset so that callers get zeros.
    if (detail::RectEmpty(uncovered))
        uncovered = RECT{};
    // An area still waiting to be painted moves with the pixels.
    if (w->hasUpdate && (dx != 0 || dy != 0))
        w->update =
            detail::RectIntersect(detail::RectUnion(w->update, Offset(w->update, dx, dy)), client);
    if (flags & SW_SCROLLCHILDREN)
    {
        // The list is copied and each child looked up afresh, because SetWindowPos can run window
        // code that changes the list.
        const std::vector<HWND> children = w->children;
        for (HWND child : children)
        {
            const WindowObject* c = detail::LookupWindow(child);
            // With a scroll rectangle only the children touching it move; without one they all do.
            if (c == nullptr ||
                (scroll != nullptr && detail::RectEmpty(detail::RectIntersect(c->rect, area))))
                continue;
            SetWindowPos(child, nullptr, c->rect.left + dx, c->rect.top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        }
    }
    // Comes after the pending area was moved, so the new strip is not moved along with it.
    if ((flags & SW_INVALIDATE) && !detail::RectEmpty(uncovered))
        InvalidateRect(hwnd, &uncovered, (flags & SW_ERASE) ? TRUE : FALSE);
    if (updateRect != nullptr)
        *updateRect = uncovered;
    if (updateRegion != nullptr)
        SetRectRgn(updateRegion, uncovered.left, uncovered.top, uncovered.right, uncovered.bottom);
    return detail::RectEmpty(uncovered) ? NULLREGION : SIMPLEREGION;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip)
{
    // Children go along only when the whole client area scrolls.
    const UINT flags = SW_INVALIDATE | SW_ERASE | (scroll == nullptr ? SW_SCROLLCHILDREN : 0u);
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != ERROR ? TRUE
                                                                                        : FALSE;
}

} // namespace win
