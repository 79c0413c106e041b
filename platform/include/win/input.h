#pragma once
// Test control of the headless window back end: injected mouse and keyboard
// input, the fake clock behind message times and timers, and a reset of all
// window state. Input goes through the queue like real input: mouse messages
// to the capture window or the window under the cursor, keys to the focus
// window (the active window when nothing has the focus).
#include "win/window.h"

#include <vector>

namespace win::test
{

// Destroys every window (with the usual messages) and clears the queue,
// timers, focus, capture, caret, cursor, key state and recorded beeps; the
// clock goes back to the real one. Window classes stay registered, as
// classes registered once per process expect.
void ResetWindowing();

// The fake clock: message times, timers and double clicks follow it until
// UseRealClock. AdvanceClock wakes a GetMessage blocked on another thread.
void UseFakeClock(DWORD startMs = 1000);
void AdvanceClock(DWORD ms);
void UseRealClock();
DWORD ClockNow();

enum class MouseButton
{
    Left,
    Right,
    Middle
};

// Screen coordinates. Moving queues WM_MOUSEMOVE (or WM_NCMOUSEMOVE).
void MouseMove(int x, int y);
void MouseDown(MouseButton button);
void MouseUp(MouseButton button);
// Move, press and release.
void Click(int x, int y, MouseButton button = MouseButton::Left);
// WM_MOUSEWHEEL to the focus window; delta in WHEEL_DELTA units of 120.
void MouseWheel(int delta);

// A key press; pressing a key that is already down is an auto-repeat (bit 30
// of lParam set). repeatCount goes into the low word of lParam.
void KeyDown(int virtualKey, int repeatCount = 1);
void KeyUp(int virtualKey);
// Press and release.
void KeyPress(int virtualKey);
// A WM_CHAR of one ANSI byte to the focus window, without a key message.
void TypeChar(char ch);

// MessageBeep calls since the last take, in order.
std::vector<UINT> TakeBeeps();

struct CaretInfo
{
    HWND owner = nullptr;
    POINT pos;
    int width = 0;
    int height = 0;
    bool visible = false;
};
CaretInfo GetCaretInfo();

// The stock or resource id a cursor was loaded with (0 for a named one).
WORD CursorResourceId(HCURSOR cursor);

} // namespace win::test
