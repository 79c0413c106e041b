/*
 * Posts a window message and returns whether it was accepted as bool.
 */
#include "mm_device.h"
#include "win/window.h"

namespace win::mm
{

bool PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(window, message, wParam, lParam) != FALSE;
}

} // namespace win::mm
