// The up-down control ("msctls_updown32"): two arrow buttons that step a
// position in a range, ask the parent first (UDN_DELTAPOS), and may show
// the position in a buddy window and take its arrow keys.
#include "control_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace win
{
namespace
{

// Held buttons repeat through this timer: the first repeat comes after the longer delay, and
// WM_TIMER then resets the same timer to the shorter one.
constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 100;

// State of one control, attached at WM_NCCREATE and detached at WM_NCDESTROY. Buttons, the repeat
// timer and the buddy's arrow keys all end in Step, which asks the parent, stores pos, updates the
// buddy and then reports the scroll. With UDS_SETBUDDYINT the buddy's text may be newer than pos,
// so it is read back before pos is used.
struct UpDown
{
    int lower = 100; // the documented default range runs from 100 down to 0
    int upper = 0;
    int pos = 0;
    // Either 10 or 16; UDM_SETBASE refuses other values.
    int base = 10;
    HWND buddy = nullptr;
    // Pairs of seconds held and increment: steps of 1 at first, 5 after two seconds, 20 after
    // five.
    std::vector<UDACCEL> accel{{0, 1}, {2, 5}, {5, 20}};
    int pressed = 0;    // +1 up button, -1 down button
    LONG pressedAt = 0; // message time of the press
};

// Buddies whose arrow keys go to an up-down control: the buddy's own
// procedure and the control.
std::map<HWND, std::pair<WNDPROC, HWND>>& Buddies()
{
    // Keyed by the buddy because BuddyProc receives just the buddy's handle and must find both the
    // control and the procedure to pass messages on to. A buddy can thus serve one control at a
    // time.
    static std::map<HWND, std::pair<WNDPROC, HWND>> buddies;
    return buddies;
}

DWORD UpDownStyle(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

// Text for the buddy. Hexadecimal shows the 32-bit pattern without grouping, so -1 becomes
// 0xFFFFFFFF; decimal is grouped by thousands unless UDS_NOTHOUSANDS is set.
std::string Format(const UpDown& u, int value, DWORD style)
{
    char digits[32];
    if (u.base == 16)
    {
        std::snprintf(digits, sizeof digits, "0x%X", static_cast<unsigned>(value));
        return digits;
    }
    std::snprintf(digits, sizeof digits, "%d", value);
    std::string s = digits;
    if (style & UDS_NOTHOUSANDS)
        return s;
    // The sign is copied first and left out of the grouping, so -123456 becomes -123,456 with no
    // comma after the minus.
    const size_t sign = (!s.empty() && s[0] == '-') ? 1 : 0;
    std::string out = s.substr(0, sign);
    for (size_t i = sign; i < s.size(); ++i)
    {
        // A comma goes in wherever the digits still to come are a multiple of three: for 1234567
        // that is before the 2 and before the 5.
        if (i > sign && (s.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(s[i]);
    }
    return out;
}

// The buddy's text as a number; false when it is not one.
bool ReadBuddy(const UpDown& u, int* value)
{
    char text[64] = {};
    GetWindowText(u.buddy, text, sizeof text);
    std::string s;
    // Drops the separators that Format puts in, so grouped text can be read back.
    for (const char* p = text; *p != '\0'; ++p)
        if (*p != ',' && *p != ' ')
            s.push_back(*p);
    // strtol would take an empty string as 0 with nothing left over, so the test below would let
    // it through.
    if (s.empty())
        return false;
    char* end = nullptr;
    // In base 16 strtol accepts the 0x prefix that Format writes. Text with something left over,
    // such as 12a in base 10, is rejected as a whole.
    const long v = std::strtol(s.c_str(), &end, u.base == 16 ? 16 : 10);
    if (end == nullptr || *end != '\0')
        return false;
    *value = static_cast<int>(v);
    return true;
}

void WriteBuddy(HWND hwnd, const UpDown& u)
{
    if (u.buddy != nullptr && (UpDownStyle(hwnd) & UDS_SETBUDDYINT))
        SetWindowText(u.buddy, Format(u, u.pos, UpDownStyle(hwnd)).c_str());
}

// The range may run either way, so its ends are sorted first: the default of 100 down to 0 clamps
// to 0..100.
int Clamp(const UpDown& u, long long v)
{
    return static_cast<int>(
        std::clamp<long long>(v, std::min(u.lower, u.upper), std::max(u.lower, u.upper)));
}

// Takes over a number typed into the buddy. Text that is not a number leaves pos as it was, and a
// number outside the range is clamped.
void SyncFromBuddy(HWND hwnd, UpDown& u)
{
    int v = 0;
    if (u.buddy != nullptr && (UpDownStyle(hwnd) & UDS_SETBUDDYINT) && ReadBuddy(u, &v))
        u.pos = Clamp(u, v);
}

// The increment after a button was held so many milliseconds: the last
// acceleration whose seconds have passed.
int Increment(const UpDown& u, long long heldMs)
{
    // The loop runs on after a match, so a later entry overrides an earlier one. With the default
    // list, 2500 ms gives 5 and 5000 ms gives 20.
    UINT inc = u.accel.empty() ? 1u : u.accel[0].nInc;
    for (const UDACCEL& a : u.accel)
        if (static_cast<long long>(a.nSec) * 1000 <= heldMs)
            inc = a.nInc;
    // Makes an increment of 0 step by 1 and keeps a huge one within int.
    return static_cast<int>(std::clamp<UINT>(inc, 1u, 0x7fffffffu));
}

// One step toward the upper (+1) or lower (-1) end of the range.
void Step(HWND hwnd, UpDown& u, int direction, int increment)
{
    SyncFromBuddy(hwnd, u);
    // With upper below lower, moving toward upper means counting down: in the default range the up
    // button gives -1.
    const int delta = (u.upper >= u.lower ? 1 : -1) * direction * increment;
    NMUPDOWN nm;
    nm.iPos = u.pos;
    nm.iDelta = delta;
    // A nonzero answer from the parent cancels the step. The parent may also change nm.iDelta,
    // which is why the field and not delta is used below.
    if (detail::SendNotify(hwnd, &nm.hdr, UDN_DELTAPOS) != 0)
        return;
    // The parent's handler may have destroyed the control or changed its position or range, so the
    // state is fetched again and u is no longer used.
    UpDown* again = detail::ControlState<UpDown>(hwnd);
    if (again == nullptr)
        return;
    long long next = static_cast<long long>(again->pos) + nm.iDelta;
    const int lo = std::min(again->lower, again->upper), hi = std::max(again->lower, again->upper);
    // Overshooting lands on the opposite end itself without carrying the rest: in 0..10, 8 + 5
    // gives 0, not 2.
    if (UpDownStyle(hwnd) & UDS_WRAP)
    {
        if (next > hi)
            next = lo;
        else if (next < lo)
            next = hi;
    }
    const int pos = Clamp(*again, next);
    if (pos == again->pos)
        return;
    // Stored and shown before the parent is told, so a handler that queries the position or reads
    // the buddy gets the new value.
    again->pos = pos;
    WriteBuddy(hwnd, *again);
    if (const HWND target = detail::NotifyTarget(hwnd))
        SendMessage(target, (UpDownStyle(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                    MAKELONG(SB_THUMBPOSITION, static_cast<WORD>(pos)),
                    reinterpret_cast<LPARAM>(hwnd));
}

// Marks the end of a series of steps, on release of the mouse button or of an arrow key in the
// buddy.
void EndScroll(HWND hwnd, const UpDown& u)
{
    if (const HWND target = detail::NotifyTarget(hwnd))
        SendMessage(target, (UpDownStyle(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL,
                    MAKELONG(SB_ENDSCROLL, static_cast<WORD>(u.pos)),
                    reinterpret_cast<LPARAM>(hwnd));
}

// Stands in for the buddy's own procedure under UDS_ARROWKEYS. Up and down go to the control and
// are kept from the buddy; the rest passes through.
LRESULT BuddyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto it = Buddies().find(hwnd);
    if (it == Buddies().end())
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // Copied out of the map, because the entry may be erased before the last line needs the
    // procedure.
    const WNDPROC original = it->second.first;
    const HWND updown = it->second.second;
    if (msg == WM_KEYDOWN &&
        (wParam == static_cast<WPARAM>(VK_UP) || wParam == static_cast<WPARAM>(VK_DOWN)))
    {
        if (UpDown* u = detail::ControlState<UpDown>(updown))
        {
            // The held time is given as 0, so a repeating key does not accelerate the way a held
            // button does.
            Step(updown, *u, wParam == static_cast<WPARAM>(VK_UP) ? 1 : -1, Increment(*u, 0));
            return 0;
        }
    }
    if (msg == WM_KEYUP &&
        (wParam == static_cast<WPARAM>(VK_UP) || wParam == static_cast<WPARAM>(VK_DOWN)))
    {
        if (UpDown* u = detail::ControlState<UpDown>(updown))
        {
            EndScroll(updown, *u);
            return 0;
        }
    }
    if (msg == WM_NCDESTROY)
    {
        // The entry must not outlive the window, since a handle can be reused. The message itself
        // still reaches the buddy's procedure below.
        Buddies().erase(hwnd);
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    }
    return CallWindowProc(original, hwnd, msg, wParam, lParam);
}

// Undoes what SetBuddy did for arrow keys. A buddy that was not hooked has no entry and is left
// alone; for one already destroyed, just the entry is removed.
void ReleaseBuddy(HWND buddy)
{
    auto it = Buddies().find(buddy);
    if (it == Buddies().end())
        return;
    if (IsWindow(buddy))
        SetWindowLongPtr(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.first));
    Buddies().erase(it);
}

HWND SetBuddy(HWND hwnd, UpDown& u, HWND buddy)
{
    const HWND old = u.buddy;
    // The old buddy is released first, so setting the same buddy again restores its procedure and
    // then hooks it afresh.
    if (old != nullptr)
        ReleaseBuddy(old);
    u.buddy = buddy;
    if (buddy == nullptr)
        return old;
    const DWORD style = UpDownStyle(hwnd);
    if (style & UDS_ARROWKEYS)
    {
        const auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(buddy, GWLP_WNDPROC));
        // Saving BuddyProc as the buddy's own procedure would make it call itself without end. A
        // buddy already hooked therefore stays with the control that hooked it.
        if (proc != BuddyProc)
        {
            Buddies()[buddy] = {proc, hwnd};
            SetWindowLongPtr(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(BuddyProc));
        }
    }
    if (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))
    {
        // The control sits on the buddy's edge, the buddy giving up the room.
        RECT br{};
        GetWindowRect(buddy, &br);
        const HWND parent = GetParent(buddy);
        POINT tl{br.left, br.top};
        // GetWindowRect gives screen coordinates, while MoveWindow takes a child's position
        // relative to its parent.
        if (parent != nullptr)
            ScreenToClient(parent, &tl);
        RECT me{};
        GetWindowRect(hwnd, &me);
        const int width = std::max<int>(me.right - me.left, GetSystemMetrics(SM_CXVSCROLL));
        const int bw = br.right - br.left, bh = br.bottom - br.top;
        // The pair keeps the buddy's former outline. A buddy at x 10 and 100 wide with a control
        // 17 wide becomes 83 wide, with the control at 93; aligned left, the control takes 10 and
        // the buddy starts at 27.
        if (style & UDS_ALIGNRIGHT)
        {
            MoveWindow(buddy, tl.x, tl.y, std::max(0, bw - width), bh, TRUE);
            MoveWindow(hwnd, tl.x + std::max(0, bw - width), tl.y, width, bh, TRUE);
        }
        else
        {
            MoveWindow(buddy, tl.x + width, tl.y, std::max(0, bw - width), bh, TRUE);
            MoveWindow(hwnd, tl.x, tl.y, width, bh, TRUE);
        }
    }
    WriteBuddy(hwnd, u);
    return old;
}

// One of the two button areas, left or top when first is true. The second takes the odd pixel: a
// height of 21 splits into 10 and 11. Painting and hit testing both use it, so a click matches the
// button drawn there.
RECT Half(HWND hwnd, bool first)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    if (UpDownStyle(hwnd) & UDS_HORZ)
    {
        const int mid = (r.left + r.right) / 2;
        return first ? RECT{r.left, r.top, mid, r.bottom} : RECT{mid, r.top, r.right, r.bottom};
    }
    const int mid = (r.top + r.bottom) / 2;
    return first ? RECT{r.left, r.top, r.right, mid} : RECT{r.left, mid, r.right, r.bottom};
}

void UpDownPaint(HWND hwnd, const UpDown& u)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    const bool horz = (UpDownStyle(hwnd) & UDS_HORZ) != 0;
    // The ink depends on the enabled state, so WM_ENABLE has to invalidate the window.
    const COLORREF ink = GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    // Up (or right, for a horizontal one) is the first half for a vertical
    // control and the second for a horizontal one.
    const RECT up = Half(hwnd, !horz), down = Half(hwnd, horz);
    detail::FillSolid(hdc, up, GetSysColor(COLOR_BTNFACE));
    detail::DrawEdge3D(hdc, up, u.pressed != 1);
    detail::DrawArrowGlyph(hdc, up, horz ? 'r' : 'u', ink);
    detail::FillSolid(hdc, down, GetSysColor(COLOR_BTNFACE));
    detail::DrawEdge3D(hdc, down, u.pressed != -1);
    detail::DrawArrowGlyph(hdc, down, horz ? 'l' : 'd', ink);
    EndPaint(hwnd, &ps);
}

} // namespace

LRESULT detail::UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        AttachControlState<UpDown>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    UpDown* state = ControlState<UpDown>(hwnd);
    if (state == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    UpDown& u = *state;
    switch (msg)
    {
    case WM_CREATE:
        // The buddy is the window just before this one in the z-order, so it must exist before the
        // control is created. With no such window, SetBuddy receives null and does nothing more.
        if (UpDownStyle(hwnd) & UDS_AUTOBUDDY)
            SetBuddy(hwnd, u, GetWindow(hwnd, GW_HWNDPREV));
        return 0;
    case WM_DESTROY:
        // Done while the state still exists, so the buddy gets its own procedure back and does not
        // keep sending keys to a dead control.
        if (u.buddy != nullptr)
            ReleaseBuddy(u.buddy);
        return 0;
    case WM_NCDESTROY:
        DetachControlState<UpDown>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        // UpDownPaint fills both halves, which together make up the client area, so erasing first
        // would just flicker.
        return 1;
    case WM_PAINT:
        UpDownPaint(hwnd, u);
        return 0;
    case WM_LBUTTONDOWN:
    // The second of two quick clicks arrives as a double click if the window class asks for them;
    // it counts as another press.
    case WM_LBUTTONDBLCLK:
    {
        if (!IsWindowEnabled(hwnd))
            return 0;
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const bool horz = (UpDownStyle(hwnd) & UDS_HORZ) != 0;
        const bool up = RectContains(Half(hwnd, !horz), pt);
        u.pressed = up ? 1 : -1;
        u.pressedAt = GetMessageTime();
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        if (u.buddy != nullptr && GetFocus() != u.buddy)
            SetFocus(u.buddy);
        // SetFocus runs other handlers synchronously, and the control may not survive them, so the
        // state is fetched again.
        if (UpDown* again = ControlState<UpDown>(hwnd))
        {
            // The first step comes at once, and the timer supplies the following ones while the
            // button stays down.
            Step(hwnd, *again, up ? 1 : -1, Increment(*again, 0));
            SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
        }
        return 0;
    }
    case WM_TIMER:
        if (wParam == kRepeatTimer && u.pressed != 0)
        {
            // Reusing the timer's id replaces the first delay with the shorter interval. This
            // comes before Step, whose notifications may destroy the control.
            SetTimer(hwnd, kRepeatTimer, kRepeatMs, nullptr);
            // Both times come from the message clock; their difference selects the acceleration.
            Step(hwnd, u, u.pressed, Increment(u, GetMessageTime() - u.pressedAt));
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (u.pressed != 0)
        {
            // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED re-enters this case; with
            // pressed at 0 that inner call does nothing, and EndScroll runs once.
            u.pressed = 0;
            KillTimer(hwnd, kRepeatTimer);
            if (msg == WM_LBUTTONUP && GetCapture() == hwnd)
                ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            EndScroll(hwnd, u);
        }
        return 0;
    case UDM_SETRANGE:
        // The low word is the upper end and the high word the lower one, each a signed 16-bit
        // number.
        u.upper = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)));
        u.lower = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
        u.pos = Clamp(u, u.pos);
        return 0;
    case UDM_GETRANGE:
        return static_cast<LRESULT>(
            MAKELONG(static_cast<WORD>(u.upper), static_cast<WORD>(u.lower)));
    case UDM_SETRANGE32:
        u.lower = static_cast<int>(wParam);
        u.upper = static_cast<int>(lParam);
        u.pos = Clamp(u, u.pos);
        return 0;
    case UDM_GETRANGE32:
        if (wParam != 0)
            *reinterpret_cast<int*>(wParam) = u.lower;
        if (lParam != 0)
            *reinterpret_cast<int*>(lParam) = u.upper;
        return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32:
    {
        // Reads the buddy first, so the value returned as the old position includes what the user
        // typed.
        SyncFromBuddy(hwnd, u);
        const int old = u.pos;
        u.pos =
            Clamp(u, msg == UDM_SETPOS ? static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)))
                                       : static_cast<int>(lParam));
        WriteBuddy(hwnd, u);
        return old;
    }
    case UDM_GETPOS:
    case UDM_GETPOS32:
    {
        // Set when the buddy's text is not a number; the last known position is still returned. A
        // number out of range is no error: 250 in 0..100 is reported as 100.
        bool error = false;
        if (u.buddy != nullptr && (UpDownStyle(hwnd) & UDS_SETBUDDYINT))
        {
            int v = 0;
            error = !ReadBuddy(u, &v);
            if (!error)
                u.pos = Clamp(u, v);
        }
        if (msg == UDM_GETPOS32)
        {
            if (lParam != 0)
                *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
            return u.pos;
        }
        // The short form has room for 16 bits of position and puts the error flag in the high
        // word.
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(u.pos), error ? 1 : 0));
    }
    case UDM_SETBUDDY:
        return reinterpret_cast<LRESULT>(SetBuddy(hwnd, u, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY:
        return reinterpret_cast<LRESULT>(u.buddy);
    case UDM_SETBASE:
    {
        if (wParam != 10 && wParam != 16)
            return 0;
        const int old = u.base;
        u.base = static_cast<int>(wParam);
        // Rewrites the buddy in the new base, so 255 turns into 0xFF at once.
        WriteBuddy(hwnd, u);
        return old;
    }
    case UDM_GETBASE:
        return u.base;
    case UDM_SETACCEL:
    {
        const auto* accel = reinterpret_cast<const UDACCEL*>(lParam);
        // An empty list is refused, and the current one stays in force.
        if (accel == nullptr || wParam == 0)
            return FALSE;
        // Copies the entries, so the caller's array need not outlive the call.
        u.accel.assign(accel, accel + wParam);
        return TRUE;
    }
    case UDM_GETACCEL:
    {
        auto* out = reinterpret_cast<UDACCEL*>(lParam);
        const size_t n = std::min(static_cast<size_t>(wParam), u.accel.size());
        for (size_t i = 0; out != nullptr && i < n; ++i)
            out[i] = u.accel[i];
        // Returns the full number of entries, however few were copied, so a caller can ask with a
        // count of 0 to learn the size it needs.
        return static_cast<LRESULT>(u.accel.size());
    }
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
