#pragma once
// The score window's messages: the window procedure's program-wide state,
// the view's own messages and timers, and the arrow-key mouse.
#include "view/Scrolling.h"
#include "win/window.h"

#include <cstdint>

class ScoreView;

// Timers on a view window: auto-scroll and the player's elapsed time.
constexpr win::UINT_PTR kElapsedTimeTimer = 56;

// The view's own window messages.
constexpr win::UINT WM_VIEW_TOOL_VARIANT_A = 0x8002;
constexpr win::UINT WM_VIEW_TOOL_VARIANT_B = 0x8003;
constexpr win::UINT WM_VIEW_REDRAW_DRAG = 0x800B;
constexpr win::UINT WM_VIEW_EDIT_DONE = 0x8018;
constexpr win::UINT WM_VIEW_CLICK = 0x8020;
constexpr win::UINT WM_VIEW_AUTOSCROLL = 0x8029;

// Wheel zooms closer together than this are dropped.
constexpr win::DWORD kWheelZoomInterval = 500;
constexpr int kWheelDelta = 120;

// HandleMessage calls in progress over all views.
extern std::int32_t gMessageDepth;
// Set when an Alt key combination became a command: the next WM_SYSCOMMAND
// is swallowed.
extern std::uint8_t gAltSwallow;
// Set while arrow keys drive the mouse pointer.
extern std::uint8_t gKeyboardMouse;
// The arrow key of a keyboard drag, 0 when none.
extern int gHeldArrowKey;
// Set when an up or down arrow moved the pointer to a staff step.
extern std::uint8_t gStaffStepSnap;
// Set by code that moves the mouse itself: the next WM_MOUSEMOVE is
// passed on.
extern std::uint8_t gSkipMouseMove;
// The tick count of the last wheel zoom.
extern win::DWORD gLastWheelZoom;
// The wheel's travel not yet turned into whole notches (touchpads send
// less than a notch at a time).
extern int gWheelRemainder;
// (Shift << 2) | (Alt << 1) | Ctrl, refreshed for every message.
extern std::uint8_t gModifierByte;
// 1 after a WM_SIZE that is not a minimise, 0 after a minimise.
extern std::uint8_t gViewVisible;

// The arrow-key mouse: 1 when the key was consumed; the message, key and
// lParam may be changed for the stages after it.
int MoveCursorByKey(ScoreView* view, win::UINT* message, win::WPARAM* key, win::LPARAM* lParam);
// Frees the screen-sized bitmap views paint through; the next paint makes
// it again.
void DeleteOffscreenPaintBitmap();
// True while playback, recording or the transport's pause is on.
bool TransportBusy();
