#pragma once
// Where the window manager meets the drawing layer: the device context of a
// paint cycle, the background erase, and the end of a window's surface.
#include "win/types.h"

namespace win::detail {

// A device context on the window's client area, clipped to `clip` (client
// coordinates), for BeginPaint.
HDC AcquirePaintDC(HWND hwnd, const RECT& clip);
// Ends the paint cycle's device context.
void ReleasePaintDC(HWND hwnd, HDC hdc);
// Fills `rect` (client coordinates) with the class background brush for
// DefWindowProc's WM_ERASEBKGND; false when nothing was drawn.
bool FillWindowBackground(HWND hwnd, HDC hdc, const RECT& rect, HBRUSH brush);
// The window is gone (after its WM_NCDESTROY): drop its pixels.
void ForgetWindowSurface(HWND hwnd);

} // namespace win::detail
