/*
 * Keeps one caret for the whole program and draws it by inverting a rectangle in its owner window,
 * so a second inversion takes it away again. Changes of visibility go through SetDrawn, which
 * remembers whether the rectangle is inverted. BlinkCaret toggles it by the clock, and the two
 * paint hooks keep it off during its window's paint cycle.
 */
#include "cursor_internal.h"
#include "window_internal.h"

#include "win/gdi.h"
#include "win/input.h"

namespace win
{
namespace
{

struct CaretState
{
    HWND owner = nullptr;
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    POINT pos;
    int hideCount = 0;
    bool drawn = false;    // its rectangle is inverted in the window now
    DWORD lastToggle = 0;  // when it last went on or off
    bool painting = false; // off for its window's paint cycle
};

CaretState gCaret;
UINT gCaretBlinkTime = 530;

void Invert()
{
    HDC hdc = GetDC(gCaret.owner);
    if (hdc == nullptr)
        return;
    const RECT r{gCaret.pos.x, gCaret.pos.y, gCaret.pos.x + gCaret.width,
                 gCaret.pos.y + gCaret.height};
    InvertRect(hdc, &r);
    ReleaseDC(gCaret.owner, hdc);
}

void SetDrawn(bool on)
{
    // Inverting twice restores the pixels, so asking for the state it already has must do nothing.
    if (gCaret.owner == nullptr || gCaret.drawn == on)
        return;
    if (detail::LookupWindow(gCaret.owner) == nullptr)
    {
        gCaret.drawn = false;
        return;
    }
    Invert();
    gCaret.drawn = on;
    gCaret.lastToggle = detail::Now();
}

bool Shown()
{
    return gCaret.owner != nullptr && gCaret.hideCount == 0 && !gCaret.painting;
}

} // namespace

namespace detail
{

HWND CaretOwner()
{
    return gCaret.owner;
}

void ResetCaret()
{
    gCaret = CaretState{};
    gCaretBlinkTime = 530;
}

void BlinkCaret(DWORD now)
{
    if (!Shown() || gCaretBlinkTime == 0 || gCaretBlinkTime == 0xFFFFFFFFu)
        return;
    // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFF00 to 0x200 is 0x300,
    // or 768 ms, which is past the default 530.
    if (now - gCaret.lastToggle >= gCaretBlinkTime)
    {
        SetDrawn(!gCaret.drawn);
        // SetDrawn leaves the time alone when the window is gone; without this line the blink
        // would stay overdue.
        gCaret.lastToggle = now;
    }
}

// Gives -1 when no blink will come, 0 when one is overdue, else the time left: 200 ms after a
// toggle, 530 leaves 330.
long long MillisecondsToCaretBlink(DWORD now)
{
    if (!Shown() || gCaretBlinkTime == 0 || gCaretBlinkTime == 0xFFFFFFFFu)
        return -1;
    const DWORD passed = now - gCaret.lastToggle;
    return passed >= gCaretBlinkTime ? 0 : static_cast<long long>(gCaretBlinkTime - passed);
}

void CaretBeforePaint(HWND hwnd)
{
    if (gCaret.owner != hwnd || gCaret.painting)
        return;
    SetDrawn(false);
    // Shown() is false from here on, so a blink, move or ShowCaret during the paint can't invert
    // anything.
    gCaret.painting = true;
}

void CaretAfterPaint(HWND hwnd)
{
    if (gCaret.owner != hwnd || !gCaret.painting)
        return;
    gCaret.painting = false;
    if (Shown())
        SetDrawn(true);
}

} // namespace detail

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height)
{
    if (detail::LookupWindow(hwnd) == nullptr)
        return FALSE;
    DestroyCaret();
    gCaret = CaretState{};
    gCaret.owner = hwnd;
    gCaret.bitmap = bitmap;
    gCaret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    gCaret.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
    gCaret.hideCount = 1; // a new caret starts hidden
    return TRUE;
}

BOOL DestroyCaret()
{
    if (gCaret.owner == nullptr)
        return FALSE;
    // Erase first, while the owner, position and size are still known.
    SetDrawn(false);
    gCaret = CaretState{};
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    if (gCaret.owner == nullptr)
        return FALSE;
    const bool wasDrawn = gCaret.drawn;
    SetDrawn(false);
    gCaret.pos = POINT{x, y};
    // A shown caret appears at the new place at once, even if it had blinked off, and its blink
    // interval starts again.
    if (wasDrawn || Shown())
        SetDrawn(Shown());
    return TRUE;
}

BOOL GetCaretPos(POINT* pt)
{
    if (pt == nullptr)
        return FALSE;
    *pt = gCaret.pos;
    return TRUE;
}

BOOL ShowCaret(HWND hwnd)
{
    if (gCaret.owner == nullptr || (hwnd != nullptr && hwnd != gCaret.owner))
        return FALSE;
    // Stops at 0, so extra shows are not saved up, but hides are: a new caret hidden twice more
    // needs three ShowCaret calls.
    if (gCaret.hideCount > 0)
        --gCaret.hideCount;
    if (Shown())
        SetDrawn(true);
    return TRUE;
}

BOOL HideCaret(HWND hwnd)
{
    if (gCaret.owner == nullptr || (hwnd != nullptr && hwnd != gCaret.owner))
        return FALSE;
    SetDrawn(false);
    ++gCaret.hideCount;
    return TRUE;
}

UINT GetCaretBlinkTime()
{
    return gCaretBlinkTime;
}

BOOL SetCaretBlinkTime(UINT ms)
{
    gCaretBlinkTime = ms;
    return TRUE;
}

namespace test
{

CaretInfo GetCaretInfo()
{
    CaretInfo info;
    info.owner = gCaret.owner;
    info.pos = gCaret.pos;
    info.width = gCaret.width;
    info.height = gCaret.height;
    info.visible = gCaret.owner != nullptr && gCaret.hideCount == 0;
    return info;
}

} // namespace test
} // namespace win
