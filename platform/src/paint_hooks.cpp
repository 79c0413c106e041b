/*
 * Answers the geometry questions of the drawing layer and serves the paint cycle of the window
 * manager. A paint context is an ordinary window context given a system clip and a paintDC mark;
 * the mark ties its acquisition to its release.
 */
#include "paint_hooks.h"

#include "gdi_internal.h"
#include "gdi_window.h"
#include "win/window.h"

namespace win
{

void DropWindowSurface(HWND hwnd);

bool QueryWindowGeometry(HWND hwnd, WindowGeometry& g)
{
    // Null and the desktop both stand for the whole screen, which has no frame, so the client
    // offset is zero.
    if (!hwnd || hwnd == GetDesktopWindow())
    {
        g.width = kScreenWidth;
        g.height = kScreenHeight;
        g.client = {0, 0};
        g.clientSize = {kScreenWidth, kScreenHeight};
        return true;
    }
    RECT window, client;
    if (!IsWindow(hwnd) || !GetWindowRect(hwnd, &window) || !GetClientRect(hwnd, &client))
        return false;
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    g.width = window.right - window.left;
    g.height = window.bottom - window.top;
    // Offset of the client area inside the window: a window at x 100 whose client starts at x 108
    // gives 8.
    g.client = {origin.x - window.left, origin.y - window.top};
    g.clientSize = {client.right - client.left, client.bottom - client.top};
    return true;
}

namespace detail
{

HDC AcquirePaintDC(HWND hwnd, const RECT& clip)
{
    HDC hdc = GetDC(hwnd);
    if (!hdc)
        return nullptr;
    cairo_rectangle_int_t rc{clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top};
    // An inverted clip becomes an empty one, so nothing is drawn.
    if (rc.width < 0)
        rc.width = 0;
    if (rc.height < 0)
        rc.height = 0;
    hdc->systemClip = MakeClip(cairo_region_create_rectangle(&rc));
    hdc->paintDC = true;
    return hdc;
}

void ReleasePaintDC(HWND hwnd, HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    // Contexts not marked by AcquirePaintDC are left alone.
    if (!dc || !dc->paintDC)
        return;
    dc->paintDC = false;
    ReleaseDC(hwnd, hdc);
}

bool FillWindowBackground(HWND, HDC hdc, const RECT& rect, HBRUSH brush)
{
    if (!brush)
        return false;
    return FillRect(hdc, &rect, brush) != 0;
}

void ForgetWindowSurface(HWND hwnd)
{
    DropWindowSurface(hwnd);
}

} // namespace detail

} // namespace win
