/*
 * Tracks which window has the keyboard focus, which is active and which has captured the mouse,
 * and sends the messages that go with a change. The three handles are shared by the functions here
 * and are changed before the messages go out, so a handler that asks sees the new state. Handlers
 * may move the focus or destroy windows, so the state and the handle are checked again before a
 * further message is sent. Setting the focus activates the root window first, and a change of
 * activation ends by dropping a focus left outside the active window.
 */
#include "window_internal.h"

namespace win
{
namespace
{

HWND gFocus = nullptr;
HWND gActive = nullptr;
HWND gCapture = nullptr;

bool Within(HWND root, HWND hwnd)
{
    return hwnd != nullptr && (hwnd == root || IsChild(root, hwnd));
}

// Expects gFocus to be changed already; next is the window gaining the focus, or null when nobody
// does.
void KillFocusOf(HWND hwnd, HWND next)
{
    if (detail::LookupWindow(hwnd) != nullptr)
        SendMessage(hwnd, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
}

// Focus must live inside the active window.
void DropFocusOutsideActive()
{
    if (gFocus == nullptr)
        return;
    if (gActive != nullptr && detail::LookupWindow(gActive) != nullptr &&
        GetAncestor(gFocus, GA_ROOT) == gActive)
        return;
    const HWND old = gFocus;
    gFocus = nullptr;
    KillFocusOf(old, nullptr);
}

// Packs the state into the low word and the minimized flag into the high word, so WA_ACTIVE for a
// minimized window gives 0x00010001.
WPARAM ActivateParam(WORD state, HWND hwnd)
{
    return MAKELONG(state, IsIconic(hwnd) ? 1 : 0);
}

} // namespace

namespace detail
{

// The old window is told first, then the new one is raised and told. If a handler activates
// something else meanwhile, gActive no longer equals root and the remaining messages to root are
// skipped. Setting gActive up front also means that a SetFocus call from the default WM_ACTIVATE
// handling finds its root active and does not start the activation again.
void ActivateWindow(HWND root, WORD state)
{
    if (root == gActive)
        return;
    const HWND old = gActive;
    gActive = root;
    if (old != nullptr && LookupWindow(old) != nullptr)
    {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        SendMessage(old, WM_ACTIVATE, ActivateParam(WA_INACTIVE, old),
                    reinterpret_cast<LPARAM>(root));
    }
    if (root != nullptr && gActive == root && LookupWindow(root) != nullptr)
    {
        SetWindowPos(root, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SendMessage(root, WM_NCACTIVATE, TRUE, 0);
        if (gActive == root && LookupWindow(root) != nullptr)
            SendMessage(root, WM_ACTIVATE, ActivateParam(state, root),
                        reinterpret_cast<LPARAM>(old));
    }
    DropFocusOutsideActive();
}

// Releases focus and capture held by the window or a descendant, but gives up activation only when
// the window itself is active. Hiding passes destroying as false, which leaves the caret in place.
void ForgetWindowState(HWND hwnd, bool destroying)
{
    if (Within(hwnd, gFocus))
    {
        const HWND old = gFocus;
        gFocus = nullptr;
        KillFocusOf(old, nullptr);
    }
    if (Within(hwnd, gCapture))
    {
        const HWND old = gCapture;
        gCapture = nullptr;
        if (LookupWindow(old) != nullptr)
            SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    }
    if (gActive == hwnd)
    {
        gActive = nullptr;
        if (LookupWindow(hwnd) != nullptr)
        {
            SendMessage(hwnd, WM_NCACTIVATE, FALSE, 0);
            SendMessage(hwnd, WM_ACTIVATE, ActivateParam(WA_INACTIVE, hwnd), 0);
        }
    }
    // The caret belongs to its window and goes with it.
    if (destroying && Within(hwnd, CaretOwner()))
        DestroyCaret();
}

void ActivateAnotherWindow(HWND gone, HWND owner)
{
    // A handler may already have activated some other window, and that choice is kept.
    if (gActive != nullptr && gActive != gone)
        return;
    auto usable = [gone](HWND h)
    {
        WindowObject* w = LookupWindow(h);
        return w != nullptr && h != gone && !w->destroying && (w->style & WS_VISIBLE) &&
               !(w->style & WS_DISABLED);
    };
    // The owner is preferred, so closing a dialog returns to the window it belongs to; otherwise
    // the first usable top-level window is taken.
    HWND next = usable(owner) ? owner : nullptr;
    if (next == nullptr)
    {
        for (HWND top : TopLevelWindows())
        {
            if (usable(top))
            {
                next = top;
                break;
            }
        }
    }
    if (next != nullptr)
        ActivateWindow(next, WA_ACTIVE);
}

void ResetFocusState()
{
    gFocus = nullptr;
    gActive = nullptr;
    gCapture = nullptr;
}

} // namespace detail

HWND SetFocus(HWND hwnd)
{
    if (hwnd == nullptr)
    {
        const HWND old = gFocus;
        gFocus = nullptr;
        if (old != nullptr)
            KillFocusOf(old, nullptr);
        return old;
    }
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr || !detail::ReallyEnabled(w))
        return nullptr;
    if (gFocus == hwnd)
        return hwnd;
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    if (root != gActive)
    {
        detail::ActivateWindow(root, WA_ACTIVE);
        // Activation sends messages, so the target may be gone or another window active by now.
        // The default WM_ACTIVATE handling may also have given the focus to hwnd already, which
        // the next test catches.
        if (detail::LookupWindow(hwnd) == nullptr || gActive != root)
            return nullptr;
        if (gFocus == hwnd)
            return hwnd;
    }
    const HWND old = gFocus;
    gFocus = hwnd;
    if (old != nullptr)
        KillFocusOf(old, hwnd);
    if (gFocus == hwnd && detail::LookupWindow(hwnd) != nullptr)
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus()
{
    return gFocus;
}

HWND SetActiveWindow(HWND hwnd)
{
    const HWND old = gActive;
    if (hwnd == nullptr)
    {
        detail::ActivateWindow(nullptr, WA_INACTIVE);
        return old;
    }
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return nullptr;
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    if (!detail::ReallyEnabled(detail::LookupWindow(root)))
        return nullptr;
    detail::ActivateWindow(root, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow()
{
    return gActive;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    if (detail::LookupWindow(hwnd) == nullptr)
        return FALSE;
    SetActiveWindow(hwnd);
    return gActive == GetAncestor(hwnd, GA_ROOT) ? TRUE : FALSE;
}

HWND GetForegroundWindow()
{
    return gActive;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return FALSE;
    // The return value is the former disabled state, not success: enabling a disabled window
    // returns TRUE.
    const BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && wasDisabled)
    {
        w->style &= ~WS_DISABLED;
        SendMessage(hwnd, WM_ENABLE, TRUE, 0);
    }
    else if (!enable && !wasDisabled)
    {
        w->style |= WS_DISABLED;
        // A disabled window must not keep keyboard or mouse input, so focus and capture are taken
        // from it and its descendants before WM_ENABLE is sent.
        if (Within(hwnd, gFocus))
        {
            const HWND old = gFocus;
            gFocus = nullptr;
            KillFocusOf(old, nullptr);
        }
        if (Within(hwnd, gCapture))
            ReleaseCapture();
        if (detail::LookupWindow(hwnd) != nullptr)
            SendMessage(hwnd, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    const WindowObject* w = detail::LookupWindow(hwnd);
    return (w != nullptr && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

HWND SetCapture(HWND hwnd)
{
    if (detail::LookupWindow(hwnd) == nullptr)
        return nullptr;
    const HWND old = gCapture;
    gCapture = hwnd;
    // Capturing again for the same window sends no message, as nothing was lost.
    if (old != nullptr && old != hwnd && detail::LookupWindow(old) != nullptr)
        SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture()
{
    const HWND old = gCapture;
    gCapture = nullptr;
    if (old != nullptr && detail::LookupWindow(old) != nullptr)
        SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture()
{
    return gCapture;
}

} // namespace win
