#pragma once
// State of the window manager shared by its source files. Everything here
// belongs to the user-interface thread, except where a comment says a mutex
// guards it.
#include "win/window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win
{

struct ClassObject
{
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCSTR menuName = nullptr;
    std::string menuNameText;
    std::vector<LONG_PTR> classExtra;
    bool registered = true;
};

struct WindowObject
{
    HWND handle = nullptr;
    std::shared_ptr<ClassObject> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    HWND parent = nullptr;      // null for a top-level window
    HWND owner = nullptr;       // top-level windows only
    std::vector<HWND> children; // z-order, topmost first
    RECT rect;       // window rectangle in the parent's client coordinates (screen for top-level)
    RECT normalRect; // rectangle to restore from minimised or maximised
    LONG_PTR id = 0;
    HMENU menu = nullptr;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    // One pointer-sized slot per valid byte offset, so no two offsets overlap.
    std::vector<LONG_PTR> extra;
    bool hasUpdate = false;
    RECT update; // bounding box of the invalid client area
    bool erase = false;
    bool destroying = false;
    SCROLLINFO scrollInfo[2]; // SB_HORZ, SB_VERT
    UINT scrollArrowsDisabled[2] = {0, 0};
    bool ncActive = false;  // the caption is drawn active (WM_NCACTIVATE)
    bool frameDirty = true; // the non-client area is to be drawn again
    HMENU systemMenu = nullptr; // the window's own copy (GetSystemMenu), owned
};

namespace detail
{

// Live window by handle, or null. Safe for a stale handle.
WindowObject* LookupWindow(HWND hwnd);
// Thread-safe validity check for callers off the user-interface thread.
bool IsLiveWindow(HWND hwnd);

// The thread owning the windows and the queue; claimed by the first user.
DWORD UiThreadId();
bool OnUiThread();

// Activation with the WM_ACTIVATE state to report (WA_ACTIVE, WA_CLICKACTIVE).
void ActivateWindow(HWND root, WORD state);
// After the active window is hidden or destroyed: its owner, else the
// topmost visible enabled top-level window.
void ActivateAnotherWindow(HWND gone, HWND owner);
void ResetCaret();
HWND CaretOwner();
void ResetCursors();

// Top-level windows, topmost first.
std::vector<HWND>& TopLevelWindows();
// The sibling list the window lives in, and taking it out of that list.
std::vector<HWND>& SiblingList(WindowObject* w);
void Unlink(WindowObject* w);

// The screen's size and its work area (the part panels leave to windows),
// told by the back end that shows the windows; the headless screen's before.
void SetScreenArea(int width, int height, const RECT& work);
RECT ScreenWorkArea();

// Geometry helpers.
RECT ClientRectInWindow(const WindowObject* w); // client area relative to the window's top-left
POINT ClientOriginOnScreen(const WindowObject* w);
RECT WindowRectOnScreen(const WindowObject* w);
bool RectEmpty(const RECT& r);
RECT RectUnion(const RECT& a, const RECT& b);
RECT RectIntersect(const RECT& a, const RECT& b);
bool RectContains(const RECT& r, POINT p);

// SetWindowPos that also changes the frame (style, menu) between noting the
// old client area and comparing the new one, so WM_SIZE and WM_MOVE follow.
BOOL SetWindowPosAndFrame(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags,
                          const std::function<void(WindowObject*)>& frameChange);

// Visible and enabled down the whole parent chain.
bool ReallyVisible(const WindowObject* w);
bool ReallyEnabled(const WindowObject* w);

// The window and its descendants lose focus, capture and activation (and,
// when destroyed, the caret).
void ForgetWindowState(HWND hwnd, bool destroying);
void DestroyAllWindows();
// The user-interface thread without claiming it (0 before any window).
DWORD CurrentUiThread();
POINT CursorPosition();
void KillWindowTimers(HWND hwnd);
void DropQueuedMessages(HWND hwnd);

// Paint scheduling: a window with a non-empty update region, or null.
HWND FindWindowToPaint(HWND filter);

// Timers: the next WM_TIMER due at `now`, or false. Fills msg fully.
bool TakeDueTimer(HWND filter, UINT filterMin, UINT filterMax, DWORD now, bool remove, MSG* msg);
// Milliseconds until the next timer the filter lets through is due, or -1.
long long MillisecondsToNextTimer(DWORD now, HWND filter, UINT filterMin, UINT filterMax);
// A timer of at most `longest` ms was set and has not fired since: work that
// the program put off a moment is still to come.
bool ShortTimerPending(UINT longest);
bool IsTimerProc(TIMERPROC proc);

// The clock behind message times, timers and double clicks.
DWORD Now();
bool ClockIsFake();
// Wakes a blocked GetMessage (after the fake clock moves).
void WakeQueue();

// The input message queued last, if any is waiting.
bool LastQueuedInput(MSG* out);
// Injected input joins the queue behind earlier input.
void QueueInput(const MSG& msg);
// Input that must be read before everything queued: `msg` goes first, and
// queued messages for `from` in [first, last] go to `msg`'s window instead.
void QueueInputFirst(const MSG& msg, HWND from, UINT first, UINT last);
// A press that a menu's tracking took to end itself goes on to the window
// under it, ahead of the input queued after it (its release among them).
void RedeliverPress(const MSG& press, HWND heldBy);
// A key going down or up, as real input: scanCode and extended go into
// lParam bits 16 to 24.
// Real input (`real`) changes GetKeyState only when its message is read, and
// goes to the focus of that moment.
void KeyEvent(int virtualKey, bool down, int repeatCount, BYTE scanCode, bool extended,
              bool real);
// A key let go with no message (the program lost the keyboard meanwhile).
void ReleaseKeyUnseen(int virtualKey);
// A key found held with no message (it went down before the program had
// the keyboard).
void PressKeyUnseen(int virtualKey);
// An input message was read (or dropped unread): the key state follows it.
void OnInputRetrieved(const MSG& msg);
// Keyboard and composition input from the screen goes to the window that
// has the focus when it is read: sets the message's window (and WM_SYSKEY*
// for no focus); false when no window takes it. Injected input is left.
bool RetargetKeyboardInput(MSG& msg);
// TrackMouseEvent's hover: posted when due; time until it is due (-1: none).
void CheckHover(DWORD now);
long long MillisecondsToHover(DWORD now);
// WM_CHAR messages of the bytes to the focus window, without key messages
// (screen input: the focus when they are read).
void QueueChars(const std::string& bytes);
// An input method's result (UTF-8) for the focus window (when read): the
// composition messages, whose result the input context gives out as they
// are read.
void QueueComposition(const char* utf8);
void AddCompositionResult(std::u16string text);
// A composition message was read: its result becomes the context's.
void OnCompositionRetrieved(const MSG& msg);
// The context's result in the thread's code page.
std::string CompositionResultBytes();
void ResetCompositions();
// Characters for a key message (TranslateMessage), from the key and the
// state of Shift, Ctrl, Alt, Caps Lock and Num Lock; 0 when none.
WPARAM CharFromKey(WPARAM vk);
// MK_ flags of the mouse buttons and modifier keys held now.
WPARAM MouseKeyFlags();

// Called when a mouse message leaves the queue: WM_SETCURSOR to its window.
void OnMouseMessageRetrieved(const MSG& msg);

// Resets of the individual modules, for win::test::ResetWindowing.
void ResetQueue();
void ResetTimers();
void ResetInputState();
void ResetFocusState();

// Class lookup by name or atom.
std::shared_ptr<ClassObject> FindClass(LPCSTR name);
// The layer's own classes ("MDICLIENT"), registered on first use.
std::shared_ptr<ClassObject> BuiltinClass(LPCSTR name);
// The dialog manager's classes ("#32770", "Button", "Static"), or null.
std::shared_ptr<ClassObject> DialogBuiltinClass(LPCSTR name);
// The tool bar and rebar classes, registered on first use.
std::shared_ptr<ClassObject> BarControlClass(LPCSTR name);
// The control classes ("Edit", "ListBox", ...), registered on first use.
std::shared_ptr<ClassObject> ControlClass(LPCSTR name);

// The non-client area: its parts in window coordinates, drawing it again
// where it changed, and the default handling of mouse input on it.
struct FrameLayout
{
    int outer = 0; // frame or border thickness
    int edge = 0;  // client edge thickness inside it
    RECT caption;  // empty without a caption
    RECT closeBox, maxBox, minBox;
    RECT menuBar; // empty without a menu bar
    RECT vscroll, hscroll, sizeBox;
};
FrameLayout LayoutFrame(const WindowObject* w);
void MarkFrameDirty(HWND hwnd);
// Whether a system command may run from the frame or the keyboard (the close
// box, Alt+F4, the window manager's close): true unless the window's system
// menu copy greys the command or lacks it.
bool SystemCommandEnabled(HWND hwnd, UINT command);
void PaintDirtyFrames();
void DrawFrame(HWND hwnd);
LRESULT NonClientHitTest(WindowObject* w, POINT screenPt);
// WM_NCLBUTTONDOWN and WM_NCLBUTTONDBLCLK of DefWindowProc.
void NonClientButtonDown(HWND hwnd, LRESULT hit, POINT screenPt, bool doubleClick);
// A scroll bar (the window's own or a scroll-bar control) in r, drawn and
// tracked alike: its parts, the part under a point (SB_LINEUP, SB_PAGEUP,
// SB_THUMBTRACK, ..., SB_ENDSCROLL on a bar without a thumb), and the loop
// from a press to the button going up, which sends the scroll codes.
void PaintScrollBar(HDC hdc, const SCROLLINFO& si, UINT disabledArrows, bool vertical,
                    const RECT& r);
WORD ScrollBarPartAt(const SCROLLINFO& si, UINT disabledArrows, bool vertical, const RECT& r,
                     POINT local);
struct ScrollBarTrack
{
    HWND capture = nullptr; // takes the mouse while tracking
    HWND notify = nullptr;  // gets `message` with the scroll codes
    UINT message = 0;       // WM_HSCROLL or WM_VSCROLL
    LPARAM control = 0;     // lParam of the messages: the control, or 0
    bool vertical = false;
    RECT bar;                                  // in the coordinates toLocal gives
    UINT disabled = 0;                         // ESB_ flags
    std::function<POINT(POINT screen)> toLocal;
    std::function<SCROLLINFO*()> info; // the live values (null once gone)
};
void TrackScrollBarPress(const ScrollBarTrack& track, POINT screenPt);
// The move and size loop of SC_MOVE and SC_SIZE.
void RunSizeMoveLoop(HWND hwnd, LRESULT hit, POINT start);
// The next message for a modal loop of the layer; false on WM_QUIT, which is
// posted again for the loop outside.
bool ModalNextMessage(MSG* msg);

// MDI: a click inside an inactive MDI child activates it.
void ActivateMdiChildOnClick(HWND target);
// Lists the MDI children at the end of every MDI client's window menu.
void RefreshMdiWindowMenus();
void ResetMdi();

} // namespace detail
} // namespace win
