/*
 * Turns pointer and keyboard events into window messages and keeps the state they depend on:
 * cursor, key tables, last click and hover tracking. Mouse events are hit-tested and bound to a
 * window when they happen, after the activation and parent notices a press causes. Real keys,
 * queued characters and compositions go to the keyboard target of the moment but are also
 * remembered in gUnbound. When such a message is read, RetargetKeyboardInput must run first, since
 * it needs the remembered entry; OnInputRetrieved then removes that entry and brings the
 * GetKeyState table up to date.
 */
#include "screen.h"
#include "window_internal.h"

#include "win/codepage.h"
#include "win/imm.h"
#include "win/input.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <string>

namespace win
{
namespace
{

std::atomic<LONG> gCursorX{0};
std::atomic<LONG> gCursorY{0};
// The keyboard as it is now (GetAsyncKeyState), and as of the input message
// read last (GetKeyState): real keys change the second when their message
// is read, injected ones change both at once.
BYTE gKeys[256] = {};
BYTE gSyncKeys[256] = {};

// A real key change that gKeys already has and gSyncKeys still lacks. The message copy serves to
// recognise the queued message when it is read.
struct PendingKey
{
    MSG msg;
    int vk;
    bool down;
    bool toggle;
};
std::deque<PendingKey> gPendingKeys;
// Input from the screen not read yet: it goes to the focus when it is read.
// (Injected input keeps the window it was queued for.)
std::deque<MSG> gUnbound;
// Past this many entries the oldest is forgotten. Its message stays queued, but keeps the window
// it was first given, because RetargetKeyboardInput no longer finds it.
constexpr size_t kMaxUnbound = 256;
UINT gDoubleClickTime = 500;

// The press that the next one is compared with to find a double click.
struct LastClick
{
    UINT message = 0; // client down message of the last press, 0 after a double click
    HWND hwnd = nullptr;
    DWORD time = 0;
    POINT pt;
};
LastClick gLastClick;

// Client and non-client mouse messages run in the same order at a fixed distance, 0x200 - 0xA0 =
// 0x160. So WM_LBUTTONDOWN, 0x201, less this offset is WM_NCLBUTTONDOWN, 0xA1.
constexpr UINT kNonClientOffset = WM_MOUSEMOVE - WM_NCMOUSEMOVE;

// TrackMouseEvent's requests.
struct MouseTracking
{
    HWND hwnd = nullptr;
    bool leave = false;
    bool hover = false;
    DWORD hoverTime = 400;
    // Start of the current rest: set by a hover request and again when the pointer goes too far
    // from restingAt.
    DWORD restingSince = 0;
    POINT restingAt;
};
MouseTracking gTracking;
// Full width of the box the pointer may move in and still count as resting. Half applies to each
// side, so 2 pixels away is still at rest and 3 is not.
constexpr int kHoverSlack = 4;

// Called for each pointer move with the window now under the pointer, or null if none takes the
// input; null counts as having left.
void TrackPointerMoved(HWND target, POINT pt)
{
    if (gTracking.hwnd == nullptr)
        return;
    if (target != gTracking.hwnd)
    {
        if (gTracking.leave && detail::LookupWindow(gTracking.hwnd) != nullptr)
            PostMessage(gTracking.hwnd, WM_MOUSELEAVE, 0, 0);
        // The whole request ends here, hover included, so one request gives at most one
        // WM_MOUSELEAVE.
        gTracking = MouseTracking{};
        return;
    }
    // The distance is taken from the resting point, not from the last position, so slow drift adds
    // up: moving one pixel at a time, the third step restarts the hover time.
    if (std::abs(pt.x - gTracking.restingAt.x) > kHoverSlack / 2 ||
        std::abs(pt.y - gTracking.restingAt.y) > kHoverSlack / 2)
    {
        gTracking.restingAt = pt;
        gTracking.restingSince = detail::Now();
    }
}

bool KeyIsDown(int vk)
{
    return (gKeys[vk & 0xFF] & 0x80) != 0;
}

MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = detail::Now();
    m.pt = detail::CursorPosition();
    return m;
}

// The window that gets mouse input at the cursor, with its hit-test code.
HWND MouseTarget(LRESULT& hit)
{
    const POINT pt = detail::CursorPosition();
    // A capturing window gets all mouse input as client input, wherever the cursor is, and is sent
    // no WM_NCHITTEST.
    if (HWND capture = GetCapture())
    {
        hit = HTCLIENT;
        return capture;
    }
    HWND target = WindowFromPoint(pt);
    while (target != nullptr)
    {
        // Looked up again on each round, because WM_NCHITTEST runs window code that can destroy
        // windows. A disabled window ends the search; its input does not pass to the parent.
        WindowObject* w = detail::LookupWindow(target);
        if (w == nullptr || !detail::ReallyEnabled(w))
            return nullptr;
        hit = SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        // A transparent window hands the question to its parent. If the chain runs out, target is
        // null and nobody gets the input.
        if (hit != HTTRANSPARENT)
            break;
        target = GetParent(target);
    }
    if (target == nullptr || hit == HTNOWHERE || hit == HTERROR)
        return nullptr;
    return target;
}

// Client messages carry the key flags and client coordinates. Non-client ones carry the hit-test
// code in wParam and stay in screen coordinates; OnMouseMessageRetrieved reads that code back.
void QueueMouse(UINT clientMessage, HWND target, LRESULT hit)
{
    const POINT pt = detail::CursorPosition();
    if (hit == HTCLIENT)
    {
        POINT local = pt;
        ScreenToClient(target, &local);
        detail::QueueInput(MakeMessage(target, clientMessage, detail::MouseKeyFlags(),
                                       MAKELPARAM(local.x, local.y)));
    }
    else
    {
        detail::QueueInput(MakeMessage(target, clientMessage - kNonClientOffset,
                                       static_cast<WPARAM>(hit), MAKELPARAM(pt.x, pt.y)));
    }
}

int ButtonKey(test::MouseButton b)
{
    switch (b)
    {
    case test::MouseButton::Right:
        return VK_RBUTTON;
    case test::MouseButton::Middle:
        return VK_MBUTTON;
    default:
        return VK_LBUTTON;
    }
}

UINT DownMessage(test::MouseButton b)
{
    switch (b)
    {
    case test::MouseButton::Right:
        return WM_RBUTTONDOWN;
    case test::MouseButton::Middle:
        return WM_MBUTTONDOWN;
    default:
        return WM_LBUTTONDOWN;
    }
}

bool IsDoubleClick(UINT down, HWND target, DWORD now, POINT pt)
{
    const WindowObject* w = detail::LookupWindow(target);
    if (w == nullptr || !(w->cls->style & CS_DBLCLKS))
        return false;
    // Both presses must be of the same button in the same window. After a double click the stored
    // message is 0, so a third quick press counts as a first one.
    if (gLastClick.message != down || gLastClick.hwnd != target)
        return false;
    // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (now - gLastClick.time > gDoubleClickTime)
        return false;
    return std::abs(pt.x - gLastClick.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
           std::abs(pt.y - gLastClick.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
}

// A click in an inactive top-level window activates it, as WM_MOUSEACTIVATE
// allows; false when the click is to be eaten.
bool MouseActivate(HWND target, LRESULT hit, UINT message)
{
    const HWND root = GetAncestor(target, GA_ROOT);
    // With no root, or a root already active, nothing is asked and the click goes through.
    if (root == nullptr || root == GetActiveWindow())
        return true;
    const LRESULT answer =
        SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                    MAKELPARAM(static_cast<int>(hit), static_cast<int>(message)));
    // The handler may have destroyed the root, hence the second lookup. Activation and eating are
    // separate choices: MA_NOACTIVATE leaves the window inactive yet lets the click through.
    if ((answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) &&
        detail::LookupWindow(root) != nullptr)
        detail::ActivateWindow(root, WA_CLICKACTIVE);
    return answer != MA_ACTIVATEANDEAT && answer != MA_NOACTIVATEANDEAT;
}

// Every parent of a pressed child hears of the press first, in its own
// client coordinates, up to a child that opted out.
void NotifyParentsOfPress(HWND target, UINT down)
{
    const POINT screen = detail::CursorPosition();
    for (HWND child = target; child != nullptr;)
    {
        // Each WM_PARENTNOTIFY handler may destroy windows, so the next child is looked up afresh
        // before its style and parent are read.
        const WindowObject* w = detail::LookupWindow(child);
        if (w == nullptr || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY))
            return;
        const HWND parent = w->parent;
        if (detail::LookupWindow(parent) == nullptr)
            return;
        POINT local = screen;
        ScreenToClient(parent, &local);
        SendMessage(parent, WM_PARENTNOTIFY, MAKELONG(down, 0), MAKELPARAM(local.x, local.y));
        child = parent;
    }
}

// Changes one entry of a key table: bit 0x80 means held down, bit 0x01 is the toggle state that
// flips on a fresh press.
void SetGenericKey(BYTE* keys, int vk, bool down, bool toggle)
{
    BYTE& k = keys[vk & 0xFF];
    if (toggle)
        k ^= 0x01;
    k = down ? (k | 0x80) : (k & ~0x80);
}

// Left and right modifier keys also move their generic key, and the generic
// key moves the left one.
void UpdateKeyIn(BYTE* keys, int vk, bool down, bool toggle)
{
    SetGenericKey(keys, vk, down, toggle);
    int generic = 0, side = 0;
    switch (vk)
    {
    case VK_LSHIFT:
    case VK_RSHIFT:
        generic = VK_SHIFT;
        break;
    case VK_LCONTROL:
    case VK_RCONTROL:
        generic = VK_CONTROL;
        break;
    case VK_LMENU:
    case VK_RMENU:
        generic = VK_MENU;
        break;
    case VK_SHIFT:
        side = VK_LSHIFT;
        break;
    case VK_CONTROL:
        side = VK_LCONTROL;
        break;
    case VK_MENU:
        side = VK_LMENU;
        break;
    default:
        break;
    }
    if (generic != 0)
        SetGenericKey(keys, generic, down, toggle);
    if (side != 0)
        SetGenericKey(keys, side, down, toggle);
}

// For injected input: both tables change at once, so GetKeyState sees the key before its message
// is read.
void UpdateKey(int vk, bool down, bool toggle)
{
    UpdateKeyIn(gKeys, vk, down, toggle);
    UpdateKeyIn(gSyncKeys, vk, down, toggle);
}

// Real input: the reader sees the change when it reads the message.
void UpdateKeyLater(int vk, bool down, bool toggle, const MSG* queued)
{
    UpdateKeyIn(gKeys, vk, down, toggle);
    // Without a message there is nothing whose reading could bring the change to gSyncKeys later,
    // so it is made now.
    if (queued == nullptr)
        UpdateKeyIn(gSyncKeys, vk, down, toggle);
    else
        gPendingKeys.push_back(PendingKey{*queued, vk, down, toggle});
}

// Key messages name the generic Shift, Ctrl and Alt; GetKeyState tells the sides.
int MessageKey(int vk)
{
    switch (vk)
    {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return vk;
    }
}

bool IsKeyMessage(UINT m)
{
    return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP;
}

// The same input message, whatever window and WM_SYSKEY* choice it has now.
bool SameInput(const MSG& a, const MSG& b)
{
    // The window is left out, and the four key messages count as one kind, because
    // RetargetKeyboardInput may change both. A press and a release still differ, by bit 31 of
    // lParam.
    return a.wParam == b.wParam && a.lParam == b.lParam && a.time == b.time &&
           (a.message == b.message || (IsKeyMessage(a.message) && IsKeyMessage(b.message)));
}

void QueueUnbound(const MSG& m)
{
    gUnbound.push_back(m);
    while (gUnbound.size() > kMaxUnbound)
        gUnbound.pop_front();
    detail::QueueInput(m);
}

// The focus window, or the active window when there is no focus. Null if that window is gone or
// disabled; callers then queue nothing.
HWND KeyTarget()
{
    HWND target = GetFocus();
    if (target == nullptr)
        target = GetActiveWindow();
    WindowObject* w = detail::LookupWindow(target);
    if (w == nullptr || !detail::ReallyEnabled(w))
        return nullptr;
    return target;
}

} // namespace

namespace detail
{

POINT CursorPosition()
{
    return POINT{gCursorX.load(), gCursorY.load()};
}

// Reads the keyboard as it is now, not as of the last message read, so a button must be updated in
// gKeys before its own message is built.
WPARAM MouseKeyFlags()
{
    WPARAM flags = 0;
    if (KeyIsDown(VK_LBUTTON))
        flags |= MK_LBUTTON;
    if (KeyIsDown(VK_RBUTTON))
        flags |= MK_RBUTTON;
    if (KeyIsDown(VK_MBUTTON))
        flags |= MK_MBUTTON;
    if (KeyIsDown(VK_SHIFT))
        flags |= MK_SHIFT;
    if (KeyIsDown(VK_CONTROL))
        flags |= MK_CONTROL;
    return flags;
}

void OnMouseMessageRetrieved(const MSG& msg)
{
    // During capture no WM_SETCURSOR is sent, so the capturing window keeps its cursor.
    if (GetCapture() != nullptr || msg.message == WM_MOUSEWHEEL ||
        detail::LookupWindow(msg.hwnd) == nullptr)
        return;
    LRESULT hit = HTCLIENT;
    if (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONDBLCLK)
        hit = static_cast<LRESULT>(msg.wParam);
    // WM_SETCURSOR is given the client number of the message: WM_NCMOUSEMOVE, 0xA0, becomes
    // WM_MOUSEMOVE, 0x200.
    const UINT mouseMessage =
        msg.message < WM_MOUSEFIRST ? msg.message + kNonClientOffset : msg.message;
    SendMessage(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd),
                MAKELPARAM(static_cast<int>(hit), static_cast<int>(mouseMessage)));
}

// Works out the message from a copy of the key table with this change applied, then updates the
// real tables and queues the message. The tables change even when no window can take the key. For
// scan code 0x1E, a first press gives lParam 0x001E0001 and its release 0xC01E0001, with Alt up.
void KeyEvent(int virtualKey, bool down, int repeatCount, BYTE scanCode, bool extended,
              bool real)
{
    const int vk = virtualKey & 0xFF;
    const LPARAM scanBits =
        (static_cast<LPARAM>(scanCode) << 16) | (extended ? (LPARAM{1} << 24) : 0);
    const bool wasDown = KeyIsDown(vk);
    const bool altBefore = KeyIsDown(VK_MENU);
    // Auto-repeat sends further presses of a key that is already down; those must not flip the
    // toggle bit.
    const bool toggle = down && !wasDown;
    // The message reflects the keyboard with this key already changed.
    BYTE after[256];
    std::copy(std::begin(gKeys), std::end(gKeys), after);
    UpdateKeyIn(after, vk, down, toggle);
    auto isDown = [&](int k) { return (after[k] & 0x80) != 0; };
    const HWND target = KeyTarget();
    MSG m;
    bool queued = false;
    if (target != nullptr)
    {
        LPARAM lParam = scanBits;
        bool sys = false;
        if (down)
        {
            // Alt without Ctrl makes a system key; Alt with Ctrl does not. F10 is one in any case,
            // and so is every key while no window has the focus.
            sys = (isDown(VK_MENU) && !isDown(VK_CONTROL)) || vk == VK_F10 || GetFocus() == nullptr;
            // The repeat count fills the low 16 bits and is at least 1. Bit 30 tells that the key
            // was already down.
            lParam |= static_cast<LPARAM>(static_cast<WORD>(std::max(repeatCount, 1)));
            if (wasDown)
                lParam |= LPARAM{1} << 30;
        }
        else
        {
            // Uses Alt as it was before the event: when Alt itself is released the copy already
            // shows it up, yet the release must still be WM_SYSKEYUP.
            sys = (altBefore && !isDown(VK_CONTROL)) || vk == VK_F10 || GetFocus() == nullptr;
            lParam |= 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31);
        }
        // Taken from the changed copy, so the release of Alt has this bit clear.
        // RetargetKeyboardInput therefore tests for VK_MENU by itself.
        if (isDown(VK_MENU))
            lParam |= LPARAM{1} << 29;
        const UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        m = MakeMessage(target, message, static_cast<WPARAM>(MessageKey(vk)), lParam);
        queued = true;
    }
    if (real)
        UpdateKeyLater(vk, down, toggle, queued ? &m : nullptr);
    else
        UpdateKey(vk, down, toggle);
    if (queued && real)
        QueueUnbound(m);
    else if (queued)
        detail::QueueInput(m);
}

// Changes both key tables without queuing a message.
void ReleaseKeyUnseen(int virtualKey)
{
    UpdateKey(virtualKey & 0xFF, false, false);
}

// Passes no toggle, so the low bit reported by GetKeyState stays as it was.
void PressKeyUnseen(int virtualKey)
{
    UpdateKey(virtualKey & 0xFF, true, false);
}

void OnInputRetrieved(const MSG& msg)
{
    OnCompositionRetrieved(msg);
    // Equal entries can occur, such as the same character queued twice within one millisecond. One
    // entry goes for each message read, so the rest still match theirs.
    for (auto it = gUnbound.begin(); it != gUnbound.end(); ++it)
    {
        if (SameInput(*it, msg))
        {
            gUnbound.erase(it);
            break;
        }
    }
    if (!IsKeyMessage(msg.message))
        return;
    // The window and the WM_SYSKEY* choice may have changed since it was queued.
    for (auto it = gPendingKeys.begin(); it != gPendingKeys.end(); ++it)
    {
        // The message number is not compared, as it may have switched between plain and system
        // key. Bit 31 of lParam keeps a press and its release apart.
        if (it->msg.wParam == msg.wParam && it->msg.lParam == msg.lParam &&
            it->msg.time == msg.time)
        {
            // Earlier changes whose messages were dropped apply first.
            for (auto before = gPendingKeys.begin(); before != std::next(it); ++before)
                UpdateKeyIn(gSyncKeys, before->vk, before->down, before->toggle);
            gPendingKeys.erase(gPendingKeys.begin(), std::next(it));
            return;
        }
    }
}

// Sends remembered input to the window that should get it now. False means no window can take it.
// Messages not found in gUnbound, injected keys among them, return true unchanged.
bool RetargetKeyboardInput(MSG& msg)
{
    const bool keyboard = msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST;
    const bool composition =
        msg.message >= WM_IME_STARTCOMPOSITION && msg.message <= WM_IME_COMPOSITION;
    if (!keyboard && !composition)
        return true;
    if (std::none_of(gUnbound.begin(), gUnbound.end(),
                     [&](const MSG& m) { return SameInput(m, msg); }))
        return true;
    const HWND target = KeyTarget();
    if (target == nullptr)
        return false;
    msg.hwnd = target;
    // Characters and compositions change only their window.
    if (!IsKeyMessage(msg.message))
        return true;
    // With no focus every key is a system key; with focus, one that was only
    // for want of it (no Alt held, not F10, not Alt itself) is a plain key again.
    const bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    const bool sys = msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP;
    const bool altKey = (msg.lParam & (LPARAM{1} << 29)) != 0 ||
                        msg.wParam == static_cast<WPARAM>(VK_MENU) ||
                        msg.wParam == static_cast<WPARAM>(VK_F10);
    // Only the message number changes here; wParam, lParam and time stay, so OnInputRetrieved can
    // still match the message.
    if (GetFocus() == nullptr && !sys)
        msg.message = up ? WM_SYSKEYUP : WM_SYSKEYDOWN;
    else if (GetFocus() != nullptr && sys && !altKey)
        msg.message = up ? WM_KEYUP : WM_KEYDOWN;
    return true;
}

void CheckHover(DWORD now)
{
    if (gTracking.hwnd == nullptr || !gTracking.hover)
        return;
    if (detail::LookupWindow(gTracking.hwnd) == nullptr)
    {
        gTracking = MouseTracking{};
        return;
    }
    // Unsigned arithmetic again, so a wrapped clock does no harm.
    if (now - gTracking.restingSince < gTracking.hoverTime)
        return;
    // A request gives one hover. If a leave was asked for too, tracking goes on for that alone;
    // otherwise it ends below.
    gTracking.hover = false;
    POINT local = gTracking.restingAt;
    ScreenToClient(gTracking.hwnd, &local);
    PostMessage(gTracking.hwnd, WM_MOUSEHOVER, MouseKeyFlags(), MAKELPARAM(local.x, local.y));
    if (!gTracking.leave)
        gTracking = MouseTracking{};
}

// Gives -1 when no hover is awaited and 0 when one is due. With a hover time of 400 and 150 ms of
// rest, it gives 250.
long long MillisecondsToHover(DWORD now)
{
    if (gTracking.hwnd == nullptr || !gTracking.hover)
        return -1;
    const DWORD passed = now - gTracking.restingSince;
    return passed >= gTracking.hoverTime ? 0 : static_cast<long long>(gTracking.hoverTime - passed);
}

void QueueChars(const std::string& bytes)
{
    const HWND target = KeyTarget();
    if (target == nullptr)
        return;
    // One WM_CHAR for each byte, so a two-byte character arrives as two messages. The cast to BYTE
    // stops sign extension: byte 0xE9 is sent as 0xE9, not as a negative number.
    for (char c : bytes)
        QueueUnbound(MakeMessage(target, WM_CHAR, static_cast<BYTE>(c), 1));
}

void QueueComposition(const char* utf8)
{
    const HWND target = KeyTarget();
    // The count includes the terminating null, so empty text gives 1. That, a null pointer and a
    // failed conversion are all dropped below.
    const int wide = utf8 ? MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0) : 0;
    if (target == nullptr || wide <= 1)
        return;
    std::u16string text(static_cast<std::size_t>(wide), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, reinterpret_cast<WCHAR*>(text.data()), wide);
    // Cuts off the terminating null: "ab" gives wide = 3 and keeps 2 units.
    text.resize(static_cast<std::size_t>(wide - 1));
    // Added only after the checks above, since a text without its WM_IME_COMPOSITION message would
    // shift every later result by one.
    AddCompositionResult(std::move(text));
    QueueUnbound(MakeMessage(target, WM_IME_STARTCOMPOSITION, 0, 0));
    QueueUnbound(MakeMessage(target, WM_IME_COMPOSITION, 0, static_cast<LPARAM>(GCS_RESULTSTR)));
    QueueUnbound(MakeMessage(target, WM_IME_ENDCOMPOSITION, 0, 0));
}

void ResetInputState()
{
    gCursorX = 0;
    gCursorY = 0;
    for (BYTE& k : gKeys)
        k = 0;
    for (BYTE& k : gSyncKeys)
        k = 0;
    gPendingKeys.clear();
    gUnbound.clear();
    gTracking = MouseTracking{};
    gDoubleClickTime = 500;
    gLastClick = LastClick{};
}

// Gives a press to the window under the point where it happened, with the same activation and
// parent notices as MouseDown. A left double click comes back as a plain press; messages not
// listed in the switch are ignored.
void RedeliverPress(const MSG& press, HWND heldBy)
{
    UINT down = 0;
    switch (press.message)
    {
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDBLCLK:
        down = WM_LBUTTONDOWN;
        break;
    case WM_RBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
        down = WM_RBUTTONDOWN;
        break;
    default:
        return;
    }
    if (GetCapture() != nullptr)
        return;
    const POINT pt = press.pt;
    HWND target = WindowFromPoint(pt);
    LRESULT hit = HTNOWHERE;
    while (target != nullptr)
    {
        WindowObject* w = LookupWindow(target);
        if (w == nullptr || !ReallyEnabled(w))
            return;
        hit = SendMessage(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        if (hit != HTTRANSPARENT)
            break;
        target = GetParent(target);
    }
    if (target == nullptr || hit == HTNOWHERE || hit == HTERROR || !MouseActivate(target, hit, down))
        return;
    // Activation and the two steps after it run window code that may destroy the target, so it is
    // looked up again after each.
    if (LookupWindow(target) == nullptr)
        return;
    ActivateMdiChildOnClick(target);
    if (LookupWindow(target) == nullptr)
        return;
    if (hit == HTCLIENT)
        NotifyParentsOfPress(target, down);
    if (LookupWindow(target) == nullptr)
        return;
    // Copying the press keeps its original time and screen point.
    MSG m = press;
    m.hwnd = target;
    if (hit == HTCLIENT)
    {
        POINT local = pt;
        ScreenToClient(target, &local);
        m.message = down;
        m.wParam = MouseKeyFlags();
        m.lParam = MAKELPARAM(local.x, local.y);
    }
    else
    {
        m.message = down - kNonClientOffset;
        m.wParam = static_cast<WPARAM>(hit);
        m.lParam = MAKELPARAM(pt.x, pt.y);
    }
    // A press is no double click after the menu took the one before it.
    gLastClick.message = down;
    gLastClick.hwnd = target;
    gLastClick.time = press.time;
    gLastClick.pt = pt;
    // Its release, queued for the menu's owner meanwhile, follows it there.
    const UINT up = down + 1;
    QueueInputFirst(m, heldBy, up, up);
}

} // namespace detail

SHORT GetKeyState(int virtualKey)
{
    const BYTE k = gSyncKeys[virtualKey & 0xFF];
    // Bit 15 makes the result negative while the key is down; bit 0 is the toggle state.
    return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey)
{
    return static_cast<SHORT>(KeyIsDown(virtualKey) ? 0x8000 : 0);
}

BOOL GetCursorPos(POINT* pt)
{
    if (pt == nullptr)
        return FALSE;
    *pt = detail::CursorPosition();
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    // With a screen backend the real pointer is moved as well. MouseMove then updates the stored
    // position and queues WM_MOUSEMOVE itself.
    if (detail::ScreenBackend* screen = detail::Backend())
        screen->WarpPointer(x, y);
    test::MouseMove(x, y);
    return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
    if (track == nullptr || detail::LookupWindow(track->hwndTrack) == nullptr)
        return FALSE;
    if (track->dwFlags & TME_CANCEL)
    {
        if (gTracking.hwnd == track->hwndTrack)
        {
            // Only the kinds named in the flags are cancelled; tracking ends once neither is left.
            gTracking.leave = gTracking.leave && !(track->dwFlags & TME_LEAVE);
            gTracking.hover = gTracking.hover && !(track->dwFlags & TME_HOVER);
            if (!gTracking.leave && !gTracking.hover)
                gTracking = MouseTracking{};
        }
        return TRUE;
    }
    const POINT pt = detail::CursorPosition();
    LRESULT hit = HTNOWHERE;
    // MouseTarget can send WM_NCHITTEST, so the window's own code may run during this call. A
    // hover request is not kept when the pointer is elsewhere.
    if (MouseTarget(hit) != track->hwndTrack)
    {
        // Not over the window now: the leave comes at once.
        if (track->dwFlags & TME_LEAVE)
            PostMessage(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    // One window is tracked at a time. A request for another replaces the old one, which gets no
    // WM_MOUSELEAVE.
    if (gTracking.hwnd != track->hwndTrack)
        gTracking = MouseTracking{};
    gTracking.hwnd = track->hwndTrack;
    // Requests add up: asking for hover later keeps an earlier leave request.
    gTracking.leave = gTracking.leave || (track->dwFlags & TME_LEAVE) != 0;
    if (track->dwFlags & TME_HOVER)
    {
        gTracking.hover = true;
        gTracking.hoverTime = track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime;
        gTracking.restingAt = pt;
        gTracking.restingSince = detail::Now();
    }
    return TRUE;
}

UINT GetDoubleClickTime()
{
    return gDoubleClickTime;
}

BOOL SetDoubleClickTime(UINT ms)
{
    // Zero restores the default of 500 ms.
    gDoubleClickTime = ms == 0 ? 500 : ms;
    return TRUE;
}

namespace test
{

void MouseMove(int x, int y)
{
    // The cursor stays on the screen: with a width of 1024, x = 1024 becomes 1023.
    x = std::clamp(x, 0, GetSystemMetrics(SM_CXSCREEN) - 1);
    y = std::clamp(y, 0, GetSystemMetrics(SM_CYSCREEN) - 1);
    // Stored before the hit test, because MouseTarget and QueueMouse read the position from here.
    gCursorX = x;
    gCursorY = y;
    LRESULT hit = HTNOWHERE;
    HWND target = MouseTarget(hit);
    // Runs before the move is queued and also with a null target, so the tracked window learns
    // that the pointer has left.
    TrackPointerMoved(target, POINT{x, y});
    if (target != nullptr)
        QueueMouse(WM_MOUSEMOVE, target, hit);
}

void MouseDown(MouseButton button)
{
    // The button changes first, so window code called below and the wParam of the message both see
    // it held. The toggle flips only if it was up before.
    UpdateKey(ButtonKey(button), true, !KeyIsDown(ButtonKey(button)));
    LRESULT hit = HTNOWHERE;
    HWND target = MouseTarget(hit);
    if (target == nullptr)
        return;
    const UINT down = DownMessage(button);
    // A capturing window gets the press directly, with no activation and no WM_MOUSEACTIVATE. An
    // eaten click queues nothing, though the button still counts as down.
    if (GetCapture() == nullptr && !MouseActivate(target, hit, down))
        return;
    // Any message sent during the press may destroy the target, hence this check and the ones that
    // follow.
    if (detail::LookupWindow(target) == nullptr)
        return;
    if (GetCapture() == nullptr)
    {
        detail::ActivateMdiChildOnClick(target);
        if (detail::LookupWindow(target) == nullptr)
            return;
    }
    if (hit == HTCLIENT)
    {
        NotifyParentsOfPress(target, down);
        if (detail::LookupWindow(target) == nullptr)
            return;
    }
    const DWORD now = detail::Now();
    const POINT pt = detail::CursorPosition();
    if (IsDoubleClick(down, target, now, pt))
    {
        // Forgetting the press makes a third quick one an ordinary button down.
        gLastClick = LastClick{};
        QueueMouse(down + 2, target, hit); // WM_xBUTTONDBLCLK is DOWN + 2
        return;
    }
    gLastClick.message = down;
    gLastClick.hwnd = target;
    gLastClick.time = now;
    gLastClick.pt = pt;
    QueueMouse(down, target, hit);
}

void MouseUp(MouseButton button)
{
    // Updated first, so the key flags in the message no longer include the released button.
    UpdateKey(ButtonKey(button), false, false);
    LRESULT hit = HTNOWHERE;
    if (HWND target = MouseTarget(hit))
        QueueMouse(DownMessage(button) + 1, target, hit);
}

void Click(int x, int y, MouseButton button)
{
    MouseMove(x, y);
    MouseDown(button);
    MouseUp(button);
}

// The wheel goes to the keyboard target, not to the window under the cursor, and its position
// stays in screen coordinates. The delta is the high word of wParam: -120 is stored as 0xFF88.
void MouseWheel(int delta)
{
    const HWND target = KeyTarget();
    if (target == nullptr)
        return;
    const POINT pt = detail::CursorPosition();
    const WPARAM wParam =
        MAKELONG(static_cast<WORD>(detail::MouseKeyFlags()), static_cast<WORD>(delta));
    detail::QueueInput(MakeMessage(target, WM_MOUSEWHEEL, wParam, MAKELPARAM(pt.x, pt.y)));
}

// An injected key has scan code 0, changes both key tables at once and stays with the window it is
// queued for.
void KeyDown(int virtualKey, int repeatCount)
{
    detail::KeyEvent(virtualKey, true, repeatCount, 0, false, false);
}

void KeyUp(int virtualKey)
{
    detail::KeyEvent(virtualKey, false, 1, 0, false, false);
}

void KeyPress(int virtualKey)
{
    KeyDown(virtualKey);
    KeyUp(virtualKey);
}

// Queues just the character: no key is pressed in either table, and unlike QueueChars the message
// is not retargeted when read.
void TypeChar(char ch)
{
    const HWND target = KeyTarget();
    if (target != nullptr)
        detail::QueueInput(MakeMessage(target, WM_CHAR, static_cast<BYTE>(ch), 1));
}

void ResetWindowing()
{
    // Windows go first, so that messages or state left by their destruction are cleared by the
    // steps after it.
    detail::DestroyAllWindows();
    detail::ResetQueue();
    detail::ResetTimers();
    detail::ResetFocusState();
    detail::ResetCaret();
    detail::ResetCursors();
    detail::ResetInputState();
    detail::ResetCompositions();
    detail::ResetMdi();
    detail::UseHeadlessScreen();
    UseRealClock();
}

} // namespace test
} // namespace win
