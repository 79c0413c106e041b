/*
 * Keeps for each window one rectangle still to be painted, plus an erase flag, and runs the paint
 * cycle over them. InvalidateRect grows the rectangle, ValidateRect trims or clears it, and
 * FindWindowToPaint looks for a visible window that has one. BeginPaint takes the rectangle and
 * resets the state, so a window that answers WM_PAINT without BeginPaint or ValidateRect stays
 * marked and is found again. EndPaint gives the DC back and has to follow each BeginPaint.
 */
#include "cursor_internal.h"
#include "paint_hooks.h"
#include "window_internal.h"

#include <algorithm>

namespace win
{
namespace
{

RECT ClientArea(const WindowObject* w)
{
    const RECT c = detail::ClientRectInWindow(w);
    return RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

// The update area is kept as one rectangle; a validated band that spans it
// fully on one axis trims it, anything else leaves it (painting more than
// needed is safe, less is not).
void Subtract(WindowObject* w, const RECT& v)
{
    RECT& u = w->update;
    // A band over the full width can cut only the top or the bottom. With an update of
    // 0,0,100,100, validating 0,0,100,40 moves the top to 40; validating 0,30,100,60 reaches
    // neither edge and changes nothing.
    if (v.left <= u.left && v.right >= u.right)
    {
        if (v.top <= u.top && v.bottom > u.top)
            u.top = std::min(v.bottom, u.bottom);
        else if (v.bottom >= u.bottom && v.top < u.bottom)
            u.bottom = std::max(v.top, u.top);
    }
    else if (v.top <= u.top && v.bottom >= u.bottom)
    {
        if (v.left <= u.left && v.right > u.left)
            u.left = std::min(v.right, u.right);
        else if (v.right >= u.right && v.left < u.right)
            u.right = std::max(v.left, u.left);
    }
    // The trims stop at the opposite edge, so validating everything ends in an empty rectangle,
    // which clears both flags.
    if (detail::RectEmpty(u))
    {
        w->hasUpdate = false;
        w->erase = false;
        u = RECT{};
    }
}

HWND FindInTree(HWND hwnd, HWND filter)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    // A hidden window keeps its whole subtree from being painted, so its children are not
    // searched.
    if (w == nullptr || !(w->style & WS_VISIBLE))
        return nullptr;
    // Testing the window before its children lets parents paint first.
    if (w->hasUpdate && (filter == nullptr || filter == hwnd))
        return hwnd;
    for (HWND child : w->children)
    {
        if (HWND found = FindInTree(child, filter))
            return found;
    }
    return nullptr;
}

} // namespace

namespace detail
{

HWND FindWindowToPaint(HWND filter)
{
    for (HWND top : TopLevelWindows())
    {
        if (HWND found = FindInTree(top, filter))
            return found;
    }
    return nullptr;
}

} // namespace detail

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    if (hwnd == nullptr || hwnd == GetDesktopWindow())
    {
        const std::vector<HWND> tops = detail::TopLevelWindows();
        for (HWND top : tops)
            InvalidateRect(top, nullptr, erase);
        return TRUE;
    }
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return FALSE;
    const RECT area = ClientArea(w);
    const RECT r = rect != nullptr ? detail::RectIntersect(*rect, area) : area;
    // An area outside the client changes nothing and still counts as success.
    if (detail::RectEmpty(r))
        return TRUE;
    w->update = w->hasUpdate ? detail::RectUnion(w->update, r) : r;
    w->hasUpdate = true;
    // The flag is only raised here: a later call with erase FALSE must not cancel an erase still
    // owed.
    if (erase)
        w->erase = true;
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return FALSE;
    if (!w->hasUpdate)
        return TRUE;
    if (rect == nullptr)
    {
        w->hasUpdate = false;
        w->erase = false;
        w->update = RECT{};
    }
    else
    {
        Subtract(w, *rect);
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return FALSE;
    if (rect != nullptr)
        *rect = w->hasUpdate ? w->update : RECT{};
    return w->hasUpdate ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return FALSE;
    // Frames go first, then WM_PAINT is sent directly instead of waiting for the message queue.
    detail::PaintDirtyFrames();
    if (w->hasUpdate && detail::ReallyVisible(w))
        SendMessage(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr || ps == nullptr)
        return nullptr;
    // Copied and cleared before any message goes out, so an InvalidateRect made while the
    // background is being erased is kept for the next paint and not lost.
    const RECT paint = w->hasUpdate ? w->update : RECT{};
    const bool erase = w->erase;
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{};
    ps->rcPaint = paint;
    detail::CaretBeforePaint(hwnd);
    ps->fRestore = FALSE;
    ps->fIncUpdate = FALSE;
    ps->hdc = detail::AcquirePaintDC(hwnd, paint);
    ps->fErase = FALSE;
    if (erase)
    {
        // fErase tells the window the background is still to be erased.
        const LRESULT erased =
            SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0);
        ps->fErase = erased == 0 ? TRUE : FALSE;
    }
    return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    if (ps == nullptr)
        return FALSE;
    // The reverse of BeginPaint, which deals with the caret before it acquires the DC.
    detail::ReleasePaintDC(hwnd, ps->hdc);
    detail::CaretAfterPaint(hwnd);
    return TRUE;
}

} // namespace win
