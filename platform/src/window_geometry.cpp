/*
 * Computes and changes where windows are: frame and client rectangles, screen coordinates, hit
 * tests, z-order, position and show state. A window's rect is held in its parent's client
 * coordinates, or in screen coordinates at top level, and its client area is worked out from the
 * styles when needed. SetWindowPos, MoveWindow and ShowWindow lead to SetWindowPosAndFrame, which
 * announces a change, updates the object and the sibling list, invalidates what needs redrawing
 * and then reports the result. Handlers may destroy the window, so its handle is looked up again
 * after a message before the object is used. Sibling lists run from front to back.
 */
#include "window_internal.h"

#include <algorithm>
#include <atomic>

namespace win
{
namespace
{

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// These two bits are results, not requests: they are stripped from the caller's flags and set when
// the client size or origin turns out unchanged. DefWindowProc reads them to leave out WM_SIZE or
// WM_MOVE.
constexpr UINT kNoClientSize = 0x0800;
constexpr UINT kNoClientMove = 0x1000;

struct Metric
{
    int index;
    int value;
};

// The headless screen: 1280 x 1024 at 96 DPI with classic window metrics.
constexpr Metric kMetrics[] = {
    {SM_CXSCREEN, kScreenWidth},
    {SM_CYSCREEN, kScreenHeight},
    {SM_CXVSCROLL, 17},
    {SM_CYHSCROLL, 17},
    {SM_CYCAPTION, 19},
    {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},
    {SM_CXDLGFRAME, 3},
    {SM_CYDLGFRAME, 3},
    {SM_CYVTHUMB, 17},
    {SM_CXHTHUMB, 17},
    {SM_CXICON, 32},
    {SM_CYICON, 32},
    {SM_CXCURSOR, 32},
    {SM_CYCURSOR, 32},
    {SM_CYMENU, 19},
    {SM_CXFULLSCREEN, kScreenWidth},
    {SM_CYFULLSCREEN, kScreenHeight - 19},
    {SM_MOUSEPRESENT, 1},
    {SM_CYVSCROLL, 17},
    {SM_CXHSCROLL, 17},
    {SM_SWAPBUTTON, 0},
    {SM_CXMIN, 112},
    {SM_CYMIN, 27},
    {SM_CXSIZE, 18},
    {SM_CYSIZE, 18},
    {SM_CXFRAME, 4},
    {SM_CYFRAME, 4},
    {SM_CXMINTRACK, 112},
    {SM_CYMINTRACK, 27},
    {SM_CXDOUBLECLK, 4},
    {SM_CYDOUBLECLK, 4},
    {SM_CXICONSPACING, 75},
    {SM_CYICONSPACING, 75},
    {SM_CXEDGE, 2},
    {SM_CYEDGE, 2},
    {SM_CXSMICON, 16},
    {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 15},
    {SM_CXSMSIZE, 12},
    {SM_CYSMSIZE, 14},
    {SM_CXMENUSIZE, 18},
    {SM_CYMENUSIZE, 18},
    {SM_CXMAXIMIZED, kScreenWidth + 8},
    {SM_CYMAXIMIZED, kScreenHeight + 8},
    {SM_CXDRAG, 4},
    {SM_CYDRAG, 4},
    {SM_CXMENUCHECK, 13},
    {SM_CYMENUCHECK, 13},
    {SM_MOUSEWHEELPRESENT, 1},
    {SM_CXVIRTUALSCREEN, kScreenWidth},
    {SM_CYVIRTUALSCREEN, kScreenHeight},
    {SM_CMONITORS, 1},
};

// Thickness of the frame on each side, the client edge included.
int FrameThickness(DWORD style, DWORD exStyle)
{
    // One frame style is chosen, the thickest first, and the edge styles add to it. WS_THICKFRAME
    // with WS_EX_CLIENTEDGE gives 4 + 2 = 6.
    int b = 0;
    if (style & WS_THICKFRAME)
        b = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        b = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        b = GetSystemMetrics(SM_CXBORDER);
    if (exStyle & WS_EX_CLIENTEDGE)
        b += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE)
        b += GetSystemMetrics(SM_CXBORDER);
    return b;
}

int CaptionHeight(DWORD style, DWORD exStyle)
{
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a test for
    // nonzero would give a caption to a window with just a border.
    if ((style & WS_CAPTION) != WS_CAPTION)
        return 0;
    return GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

// The screen a back end shows the windows on, and the part of it that
// panels and docks leave to windows; the headless screen until one is told.
std::atomic<int> gScreenWidth{kScreenWidth};
std::atomic<int> gScreenHeight{kScreenHeight};
std::atomic<int> gWorkLeft{0};
std::atomic<int> gWorkTop{0};
std::atomic<int> gWorkRight{kScreenWidth};
std::atomic<int> gWorkBottom{kScreenHeight};

RECT ScreenRect()
{
    return RECT{0, 0, gScreenWidth.load(), gScreenHeight.load()};
}

RECT WorkArea()
{
    return RECT{gWorkLeft.load(), gWorkTop.load(), gWorkRight.load(), gWorkBottom.load()};
}

// Client rectangle of the window's parent, in the parent's client coordinates.
RECT ParentArea(const WindowObject* w)
{
    if (const WindowObject* p = detail::LookupWindow(w->parent))
    {
        RECT r{};
        GetClientRect(p->handle, &r);
        return r;
    }
    return WorkArea();
}

// Windows a top-level window owns stay just above it, in their own order.
void KeepOwnedAbove(std::vector<HWND>& list, HWND owner)
{
    std::vector<HWND> owned;
    for (HWND h : list)
    {
        const WindowObject* o = detail::LookupWindow(h);
        if (o != nullptr && o->owner == owner && h != owner)
            owned.push_back(h);
    }
    if (owned.empty())
        return;
    auto at = std::find(list.begin(), list.end(), owner);
    const size_t ownerIndex = static_cast<size_t>(at - list.begin());
    // One owned window behind its owner is enough to move the whole group. With A and B owned by
    // O, the list A, O, B becomes A, B, O, so A stays ahead of B.
    bool below = false;
    for (HWND h : owned)
    {
        const size_t i = static_cast<size_t>(std::find(list.begin(), list.end(), h) - list.begin());
        below = below || i > ownerIndex;
    }
    if (!below)
        return;
    for (HWND h : owned)
        list.erase(std::remove(list.begin(), list.end(), h), list.end());
    // Erasing shifted the elements, so the owner has to be found again before the insertion.
    at = std::find(list.begin(), list.end(), owner);
    list.insert(at, owned.begin(), owned.end());
    // A moved window may own others in turn, and those must now come in front of it.
    for (HWND h : owned)
        KeepOwnedAbove(list, h);
}

// The window is taken out first, so its new place is sought in a list without it. A handle that is
// not among the siblings puts the window at the front.
void InsertInZOrder(WindowObject* w, HWND after)
{
    auto& list = detail::SiblingList(w);
    list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
    if (after == HWND_BOTTOM)
    {
        list.push_back(w->handle);
        return;
    }
    if (after == HWND_TOPMOST)
        w->exStyle |= WS_EX_TOPMOST;
    else if (after == HWND_NOTOPMOST)
        w->exStyle &= ~WS_EX_TOPMOST;
    auto it = list.begin();
    if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST)
    {
        auto found = std::find(list.begin(), list.end(), after);
        it = found == list.end() ? list.begin() : found + 1;
    }
    // Top-level windows keep the topmost ones in front.
    if (w->parent == nullptr && !(w->exStyle & WS_EX_TOPMOST))
    {
        // Steps past the topmost windows that follow the chosen place. Putting N2 at HWND_TOP in
        // the list T1, T2, N1 gives T1, T2, N2, N1.
        while (it != list.end())
        {
            const WindowObject* o = detail::LookupWindow(*it);
            if (o == nullptr || !(o->exStyle & WS_EX_TOPMOST))
                break;
            ++it;
        }
    }
    list.insert(it, w->handle);
    if (w->parent == nullptr)
        KeepOwnedAbove(list, w->handle);
}

// Compares sizes only, so a pure move invalidates nothing here, and neither does shrinking unless
// the class asks for a full redraw on that axis through CS_HREDRAW or CS_VREDRAW.
void InvalidateExposed(WindowObject* w, const RECT& oldClient, const RECT& newClient)
{
    const int oldW = oldClient.right - oldClient.left, oldH = oldClient.bottom - oldClient.top;
    const int newW = newClient.right - newClient.left, newH = newClient.bottom - newClient.top;
    if (oldW == newW && oldH == newH)
        return;
    const UINT cs = w->cls->style;
    if (((cs & CS_HREDRAW) && oldW != newW) || ((cs & CS_VREDRAW) && oldH != newH))
    {
        InvalidateRect(w->handle, nullptr, TRUE);
        return;
    }
    // The strips are in client coordinates. Growing from 100 by 80 to 120 by 90 invalidates {100,
    // 0, 120, 90} on the right and {0, 80, 120, 90} at the bottom; the shared corner does no harm.
    if (newW > oldW)
    {
        const RECT strip{oldW, 0, newW, newH};
        InvalidateRect(w->handle, &strip, TRUE);
    }
    if (newH > oldH)
    {
        const RECT strip{0, oldH, newW, newH};
        InvalidateRect(w->handle, &strip, TRUE);
    }
}

} // namespace

namespace detail
{

void SetScreenArea(int width, int height, const RECT& work)
{
    if (width <= 0 || height <= 0)
        return;
    // The work area is cut to the screen. If less than the minimum window size of 112 by 27
    // remains, which includes no overlap at all, the full screen is used instead.
    RECT w = RectIntersect(work, RECT{0, 0, width, height});
    if (w.right - w.left < GetSystemMetrics(SM_CXMINTRACK) ||
        w.bottom - w.top < GetSystemMetrics(SM_CYMINTRACK))
        w = RECT{0, 0, width, height};
    gScreenWidth = width;
    gScreenHeight = height;
    gWorkLeft = w.left;
    gWorkTop = w.top;
    gWorkRight = w.right;
    gWorkBottom = w.bottom;
}

RECT ScreenWorkArea()
{
    return WorkArea();
}

// The result is relative to the window's top left corner. A 300 by 200 window with a sizing frame,
// caption and menu has a border of 4 and a top of 4 + 19 + 19 = 42, giving {4, 42, 296, 196}. A
// vertical scroll bar moves the right side in to 279.
RECT ClientRectInWindow(const WindowObject* w)
{
    const int width = w->rect.right - w->rect.left;
    const int height = w->rect.bottom - w->rect.top;
    const int b = FrameThickness(w->style, w->exStyle);
    int top = b + CaptionHeight(w->style, w->exStyle);
    if (!(w->style & WS_CHILD) && w->menu != nullptr)
        top += GetSystemMetrics(SM_CYMENU);
    RECT c{b, top, width - b, height - b};
    if (w->style & WS_VSCROLL)
        c.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (w->style & WS_HSCROLL)
        c.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its own frame would give negative sizes; clamping leaves an empty
    // client area instead.
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    return c;
}

// Works with ClientOriginOnScreen as a recursion up the parent chain, ending at a window whose
// parent is not found. For a parent at (100, 100) with a frame of 4 and a caption of 19, the
// client origin is (104, 123), so a child at (10, 10) lands at (114, 133).
RECT WindowRectOnScreen(const WindowObject* w)
{
    RECT r = w->rect;
    if (const WindowObject* p = LookupWindow(w->parent))
    {
        const POINT o = ClientOriginOnScreen(p);
        r.left += o.x;
        r.right += o.x;
        r.top += o.y;
        r.bottom += o.y;
    }
    return r;
}

POINT ClientOriginOnScreen(const WindowObject* w)
{
    const RECT r = WindowRectOnScreen(w);
    const RECT c = ClientRectInWindow(w);
    return POINT{r.left + c.left, r.top + c.top};
}

bool RectEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

RECT RectUnion(const RECT& a, const RECT& b)
{
    // An empty rectangle adds nothing. Without these tests a zeroed one would stretch the union to
    // the origin.
    if (RectEmpty(a))
        return b;
    if (RectEmpty(b))
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT RectIntersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that merely touch do not overlap: {0, 0, 10, 10} and {10, 0, 20, 10} meet at 10
    // and give the zero rectangle, so callers never see one with negative size.
    if (RectEmpty(r))
        r = RECT{};
    return r;
}

bool RectContains(const RECT& r, POINT p)
{
    // Left and top are inside, right and bottom are outside, so a point on the border between two
    // adjoining windows belongs to just one of them.
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The window and its ancestors must have the visible bit. A null window, or one whose parent
// handle can no longer be found, counts as not visible.
bool ReallyVisible(const WindowObject* w)
{
    while (w != nullptr)
    {
        if (!(w->style & WS_VISIBLE))
            return false;
        if (w->parent == nullptr)
            return true;
        w = LookupWindow(w->parent);
    }
    return false;
}

// Walks up like ReallyVisible, so a child of a disabled window is refused the focus even though
// its own style says enabled.
bool ReallyEnabled(const WindowObject* w)
{
    while (w != nullptr)
    {
        if (w->style & WS_DISABLED)
            return false;
        if (w->parent == nullptr)
            return true;
        w = LookupWindow(w->parent);
    }
    return false;
}

} // namespace detail

// Sizes that depend on the screen or work area are computed from the current values set by
// SetScreenArea; the rest come from the table, and an unknown index gives 0. With the default area
// SM_CXMAXIMIZED is 1280 + 2 * 4 = 1288, the width ShowWindow gives a maximized window with a
// sizing frame.
int GetSystemMetrics(int index)
{
    const RECT work = WorkArea();
    const int frame = 4;
    switch (index)
    {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
        return gScreenWidth.load();
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
        return gScreenHeight.load();
    case SM_CXFULLSCREEN:
        return work.right - work.left;
    case SM_CYFULLSCREEN:
        return work.bottom - work.top - 19;
    case SM_CXMAXIMIZED:
        return work.right - work.left + 2 * frame;
    case SM_CYMAXIMIZED:
        return work.bottom - work.top + 2 * frame;
    default:
        break;
    }
    for (const Metric& m : kMetrics)
    {
        if (m.index == index)
            return m.value;
    }
    return 0;
}

// Reverses ClientRectInWindow, except that scroll bars are not allowed for. A client area of {0,
// 0, 200, 100} with sizing frame, caption and menu becomes {-4, -42, 204, 104}.
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL hasMenu, DWORD exStyle)
{
    if (rect == nullptr)
        return FALSE;
    const int b = FrameThickness(style, exStyle);
    rect->left -= b;
    rect->right += b;
    rect->top -= b + CaptionHeight(style, exStyle) + (hasMenu ? GetSystemMetrics(SM_CYMENU) : 0);
    rect->bottom += b;
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL hasMenu)
{
    return AdjustWindowRectEx(rect, style, hasMenu, 0);
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    if (rect == nullptr)
        return FALSE;
    if (hwnd == GetDesktopWindow())
    {
        *rect = ScreenRect();
        return TRUE;
    }
    const WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return FALSE;
    // The client area starts at (0, 0) in its own coordinates, so only its size is carried over.
    const RECT c = detail::ClientRectInWindow(w);
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    if (rect == nullptr)
        return FALSE;
    if (hwnd == GetDesktopWindow())
    {
        *rect = ScreenRect();
        return TRUE;
    }
    const WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return FALSE;
    *rect = detail::WindowRectOnScreen(w);
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt)
{
    if (pt == nullptr)
        return FALSE;
    if (hwnd == GetDesktopWindow())
        return TRUE;
    const WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return FALSE;
    const POINT o = detail::ClientOriginOnScreen(w);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt)
{
    if (pt == nullptr)
        return FALSE;
    if (hwnd == GetDesktopWindow())
        return TRUE;
    const WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return FALSE;
    const POINT o = detail::ClientOriginOnScreen(w);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count)
{
    // Each origin becomes the screen position of that window's client corner; null and the desktop
    // stand for the screen and stay at (0, 0).
    POINT origin{0, 0};
    if (from != nullptr && from != GetDesktopWindow() && !ClientToScreen(from, &origin))
        return 0;
    POINT target{0, 0};
    if (to != nullptr && to != GetDesktopWindow() && !ClientToScreen(to, &target))
        return 0;
    const int dx = origin.x - target.x;
    const int dy = origin.y - target.y;
    for (UINT i = 0; points != nullptr && i < count; ++i)
    {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The low word holds the horizontal shift and the high word the vertical one. A failed lookup
    // also returns 0, the same as a shift of nothing.
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

// Looks at direct children only, and the first hit is the one in front. A point inside the client
// area but on no child gives the parent itself, while a point outside gives null.
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags)
{
    const WindowObject* p = detail::LookupWindow(parent);
    if (p == nullptr)
        return nullptr;
    RECT client{};
    GetClientRect(parent, &client);
    if (!detail::RectContains(client, pt))
        return nullptr;
    for (HWND child : p->children)
    {
        const WindowObject* c = detail::LookupWindow(child);
        if (c == nullptr)
            continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED))
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT))
            continue;
        if (detail::RectContains(c->rect, pt))
            return child;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT pt)
{
    return ChildWindowFromPointEx(parent, pt, CWP_ALL);
}

HWND WindowFromPoint(POINT pt)
{
    HWND found = nullptr;
    for (HWND top : detail::TopLevelWindows())
    {
        const WindowObject* w = detail::LookupWindow(top);
        // A top-level rect is already in screen coordinates and can be compared with the point
        // directly.
        if (w != nullptr && (w->style & WS_VISIBLE) && detail::RectContains(w->rect, pt))
        {
            found = top;
            break;
        }
    }
    // Down through visible, enabled children; a disabled child lets the
    // point fall to its parent, and a transparent one (a group box) to the
    // siblings it lies below.
    while (found != nullptr)
    {
        POINT local = pt;
        ScreenToClient(found, &local);
        HWND child = ChildWindowFromPointEx(found, local,
                                            CWP_SKIPINVISIBLE | CWP_SKIPDISABLED |
                                                CWP_SKIPTRANSPARENT);
        // Nothing but transparent children may lie under the point, so a second search accepts
        // them. Getting the parent back again means there is no deeper window, which ends the
        // descent.
        if (child == nullptr || child == found)
            child = ChildWindowFromPointEx(found, local, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
        if (child == nullptr || child == found)
            break;
        found = child;
    }
    return found;
}

BOOL IsWindowVisible(HWND hwnd)
{
    if (hwnd == GetDesktopWindow())
        return TRUE;
    return detail::ReallyVisible(detail::LookupWindow(hwnd)) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    const WindowObject* w = detail::LookupWindow(hwnd);
    return (w != nullptr && (w->style & WS_MINIMIZE)) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    const WindowObject* w = detail::LookupWindow(hwnd);
    return (w != nullptr && (w->style & WS_MAXIMIZE)) ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    return detail::SetWindowPosAndFrame(hwnd, insertAfter, x, y, cx, cy, flags, {});
}

// The optional frameChange alters the window between measuring the old and the new client area, so
// a changed style or menu is noticed like a change of size. A FALSE result means that the window
// did not exist or was destroyed by the WM_WINDOWPOSCHANGING handler.
BOOL detail::SetWindowPosAndFrame(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                                  UINT flags, const std::function<void(WindowObject*)>& frameChange)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return FALSE;
    WINDOWPOS wp;
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = insertAfter;
    // Values the caller did not ask to change are filled in from the window, so the handler of
    // WM_WINDOWPOSCHANGING sees a complete position it can edit.
    wp.x = (flags & SWP_NOMOVE) ? w->rect.left : x;
    wp.y = (flags & SWP_NOMOVE) ? w->rect.top : y;
    wp.cx = (flags & SWP_NOSIZE) ? w->rect.right - w->rect.left : std::max(cx, 0);
    wp.cy = (flags & SWP_NOSIZE) ? w->rect.bottom - w->rect.top : std::max(cy, 0);
    wp.flags = flags & ~(kNoClientSize | kNoClientMove);
    if (!(flags & SWP_NOSENDCHANGING))
    {
        SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        w = detail::LookupWindow(hwnd);
        if (w == nullptr)
            return FALSE;
    }
    const RECT oldRect = w->rect;
    const RECT oldClient = detail::ClientRectInWindow(w);
    if (frameChange)
        frameChange(w);
    const bool wasVisible = (w->style & WS_VISIBLE) != 0;
    RECT newRect = oldRect;
    if (!(wp.flags & SWP_NOMOVE))
    {
        newRect.left = wp.x;
        newRect.top = wp.y;
    }
    // The clamp is repeated because the handler may have written a negative size into wp.
    const int width = (wp.flags & SWP_NOSIZE) ? oldRect.right - oldRect.left : std::max(wp.cx, 0);
    const int height = (wp.flags & SWP_NOSIZE) ? oldRect.bottom - oldRect.top : std::max(wp.cy, 0);
    newRect.right = newRect.left + width;
    newRect.bottom = newRect.top + height;
    w->rect = newRect;
    if (!(wp.flags & SWP_NOZORDER))
        InsertInZOrder(w, wp.hwndInsertAfter);
    if (wp.flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    else if (wp.flags & SWP_HIDEWINDOW)
        w->style &= ~WS_VISIBLE;
    const bool visible = (w->style & WS_VISIBLE) != 0;
    const RECT newClient = detail::ClientRectInWindow(w);
    // The frame needs painting again when the window appears, changes its outer size or is said to
    // have a changed frame; a plain move leaves it as it was.
    if ((visible && !wasVisible) || (wp.flags & SWP_FRAMECHANGED) ||
        newRect.right - newRect.left != oldRect.right - oldRect.left ||
        newRect.bottom - newRect.top != oldRect.bottom - oldRect.top)
        w->frameDirty = true;
    if (newClient.right - newClient.left == oldClient.right - oldClient.left &&
        newClient.bottom - newClient.top == oldClient.bottom - oldClient.top)
        wp.flags |= kNoClientSize;
    // Compares client origins rather than window corners, so a menu that pushes the client area
    // down counts as a client move although the window stayed in place.
    if (newRect.left + newClient.left == oldRect.left + oldClient.left &&
        newRect.top + newClient.top == oldRect.top + oldClient.top)
        wp.flags |= kNoClientMove;

    if (!(wp.flags & SWP_NOREDRAW))
    {
        if (visible && !wasVisible)
            InvalidateRect(hwnd, nullptr, TRUE);
        else if (visible)
            InvalidateExposed(w, oldClient, newClient);
        // The old rect is in the parent's client coordinates, so it can be invalidated there as it
        // stands to repaint what the child uncovered. A child that was hidden before had covered
        // nothing.
        WindowObject* p = detail::LookupWindow(w->parent);
        const bool changed = wasVisible != visible || oldRect.left != newRect.left ||
                             oldRect.top != newRect.top || oldRect.right != newRect.right ||
                             oldRect.bottom != newRect.bottom;
        if (p != nullptr && wasVisible && changed)
            InvalidateRect(p->handle, &oldRect, TRUE);
    }
    // Decided before the message goes out, because the handler may destroy the window and w must
    // not be read after that. Children and hidden windows are not activated.
    const bool activate = !(wp.flags & SWP_NOACTIVATE) && w->parent == nullptr && visible;
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (activate && detail::LookupWindow(hwnd) != nullptr && GetActiveWindow() != hwnd)
        SetActiveWindow(hwnd);
    return TRUE;
}

// Keeps the z-order and the active window; a false repaint turns off the invalidation of both the
// window and its parent.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd)
{
    // SWP_NOACTIVATE is left out, so a visible top-level window is activated as well as raised.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before the call, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int command)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return FALSE;
    const BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    const bool topLevel = (w->style & WS_CHILD) == 0;
    if (command == SW_HIDE)
    {
        if (!wasVisible)
            return FALSE;
        // Owner and active state are read before any message, since the handlers may destroy the
        // window or change the activation.
        const HWND owner = w->owner;
        const bool wasActive = GetActiveWindow() == hwnd;
        SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (detail::LookupWindow(hwnd) == nullptr)
            return wasVisible;
        // With the window hidden, its focus, capture and activation are given up first; then a
        // successor is activated, the owner by preference.
        detail::ForgetWindowState(hwnd, false);
        if (wasActive)
            detail::ActivateAnotherWindow(hwnd, owner);
        return wasVisible;
    }
    if (!wasVisible)
    {
        SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
        w = detail::LookupWindow(hwnd);
        if (w == nullptr)
            return FALSE;
    }
    RECT target = w->rect;
    const bool placed = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0;
    switch (command)
    {
    case SW_SHOWMAXIMIZED:
    {
        // The normal position is saved only when leaving the normal state. Going from normal to
        // maximized to minimized therefore keeps the original rect and not the maximized one.
        if (!placed)
            w->normalRect = w->rect;
        w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
        const int b = FrameThickness(w->style, w->exStyle);
        // A maximised MDI child hides its caption above the client area too.
        const int caption = (w->exStyle & WS_EX_MDICHILD) ? CaptionHeight(w->style, w->exStyle) : 0;
        const RECT area = ParentArea(w);
        // The frame is pushed just outside the area so that the inside fills it. On the default
        // screen a sizing frame of 4 gives {-4, -4, 1284, 1028}.
        target = RECT{area.left - b, area.top - b - caption, area.right + b, area.bottom + b};
        break;
    }
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    {
        if (!placed)
            w->normalRect = w->rect;
        w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
        const RECT area = ParentArea(w);
        // A minimized window is a bar of 160 by 24 in the bottom left corner of the area, {0,
        // 1000, 160, 1024} on the default screen.
        target = RECT{area.left, area.bottom - 24, area.left + 160, area.bottom};
        break;
    }
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        if (placed)
        {
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            target = w->normalRect;
        }
        break;
    default:
        break;
    }
    UINT flags = SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE;
    if (target.left == w->rect.left && target.top == w->rect.top)
        flags |= SWP_NOMOVE;
    if (target.right - target.left == w->rect.right - w->rect.left &&
        target.bottom - target.top == w->rect.bottom - w->rect.top)
        flags |= SWP_NOSIZE;
    // Entering or leaving the normal state marks the frame for repainting even if the size happens
    // to stay the same. The style bits are already changed at this point, so the default
    // WM_WINDOWPOSCHANGED handling reports the right kind in WM_SIZE.
    if (placed != ((w->style & (WS_MINIMIZE | WS_MAXIMIZE)) != 0))
        flags |= SWP_FRAMECHANGED;
    SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left,
                 target.bottom - target.top, flags);
    // SetWindowPos was told not to activate, so activation happens here, for top-level windows and
    // for commands that call for it. SW_SHOWMINIMIZED activates, while SW_MINIMIZE does not.
    const bool activates = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                           command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE;
    if (topLevel && activates && detail::LookupWindow(hwnd) != nullptr)
        SetActiveWindow(hwnd);
    return wasVisible;
}

} // namespace win
