#pragma once
// Where a window's pixels live: one image surface per window, the size of
// the whole window, which window and client DCs draw on.
#include "win/types.h"

namespace win
{

struct WindowGeometry
{
    int width = 0; // whole window
    int height = 0;
    POINT client; // client area's top-left inside the window
    SIZE clientSize;
};

// Null hwnd means the screen. False for a window that does not exist.
bool QueryWindowGeometry(HWND hwnd, WindowGeometry& g);

} // namespace win
