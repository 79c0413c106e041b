/*
 * Four window procedures that hand each message straight to DefWindowProc, so a window using one
 * gets just the default behaviour.
 */
#include "control_internal.h"
namespace win::detail {
LRESULT UpDownProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h,m,w,l); }
LRESULT TrackbarProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h,m,w,l); }
LRESULT StatusBarProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h,m,w,l); }
LRESULT ToolTipProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h,m,w,l); }
}
