// The "ScrollBar" control (SB_CTL): drawn and tracked like a window's own
// bars; its parent hears WM_HSCROLL or WM_VSCROLL with the control's handle.
#include "control_internal.h"

#include <algorithm>

namespace win
{
namespace
{

// Runs a scroll bar control around one state record per window. WM_NCCREATE attaches the record
// and WM_NCDESTROY detaches it; a message that finds no record goes to DefWindowProc. Messages
// that set the range, page or position pass through Apply, which clamps the values and repaints on
// request, while painting and the query messages read the same record. A mouse press is handed to
// a tracking helper, and a key press becomes a scroll code for the notify target, which is left to
// set the new position.
struct Bar
{
    SCROLLINFO info;
    UINT disabled = ESB_ENABLE_BOTH;
    bool focus = false;
};

bool Vertical(HWND hwnd)
{
    return (GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT) != 0;
}

int MaxPos(const SCROLLINFO& si)
{
    // The last position shows the final page: for 0 to 100 with a page of 10 it is 100 - 9 = 91. A
    // page of 0 or 1 takes nothing off. The cap comes before the cast because a larger UINT would
    // turn negative as an int.
    const int page = static_cast<int>(std::min<UINT>(si.nPage, 0x7fffffff));
    return std::max(si.nMin, si.nMax - std::max(page - 1, 0));
}

int Apply(HWND hwnd, Bar& b, const SCROLLINFO& in, bool redraw)
{
    // The order matters: the page is limited by the new range, and the position by both.
    SCROLLINFO& si = b.info;
    if (in.fMask & SIF_RANGE)
    {
        si.nMin = in.nMin;
        // A maximum below the minimum collapses to the minimum, so the clamp further down gets
        // ordered bounds.
        si.nMax = std::max(in.nMax, in.nMin);
    }
    if (in.fMask & SIF_PAGE)
        si.nPage = in.nPage;
    // Computed in 64 bits because the span of two ints can overflow an int. A range of 0 to 9 has
    // 10 units, so a page of 50 is cut to 10.
    const long long range = static_cast<long long>(si.nMax) - si.nMin + 1;
    if (static_cast<long long>(si.nPage) > range)
        si.nPage = static_cast<UINT>(range);
    if (in.fMask & SIF_POS)
        si.nPos = in.nPos;
    // Runs whatever the mask holds, so a new range or page also pulls in a position that no longer
    // fits.
    si.nPos = std::clamp(si.nPos, si.nMin, MaxPos(si));
    si.nTrackPos = si.nPos;
    if (redraw)
        InvalidateRect(hwnd, nullptr, FALSE);
    return si.nPos;
}

RECT BarRect(HWND hwnd)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}

void Send(HWND hwnd, WORD code, int pos)
{
    const HWND target = detail::NotifyTarget(hwnd);
    if (target != nullptr)
        SendMessage(target, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL,
                    MAKELONG(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

} // namespace

LRESULT detail::ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        AttachControlState<Bar>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    Bar* b = ControlState<Bar>(hwnd);
    if (b == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg)
    {
    case WM_NCDESTROY:
        DetachControlState<Bar>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        if (hdc != nullptr)
        {
            // A disabled window overrides the arrow flags without changing them, so they apply
            // again once it is enabled.
            const UINT off = IsWindowEnabled(hwnd) ? b->disabled : ESB_DISABLE_BOTH;
            PaintScrollBar(hdc, b->info, off, Vertical(hwnd), BarRect(hwnd));
            EndPaint(hwnd, &ps);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    {
        if (!IsWindowEnabled(hwnd))
            return 0;
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_TABSTOP)
            SetFocus(hwnd);
        ScrollBarTrack t;
        t.capture = hwnd;
        t.notify = NotifyTarget(hwnd);
        t.message = Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL;
        t.control = reinterpret_cast<LPARAM>(hwnd);
        t.vertical = Vertical(hwnd);
        t.bar = BarRect(hwnd);
        t.disabled = b->disabled;
        t.toLocal = [hwnd](POINT p)
        {
            ScreenToClient(hwnd, &p);
            return p;
        };
        // Looks the record up on each call instead of capturing b, because a notified window may
        // destroy this control during the drag.
        t.info = [hwnd]() -> SCROLLINFO*
        {
            Bar* live = ControlState<Bar>(hwnd);
            return live != nullptr ? &live->info : nullptr;
        };
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &pt);
        TrackScrollBarPress(t, pt);
        // b may be gone by now, so only the handle is used, and only if it still names a window.
        if (IsWindow(hwnd))
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_KEYDOWN:
    {
        // SB_ENDSCROLL doubles as the mark for "no action": arrows across the bar's direction keep
        // it and send nothing.
        WORD code = SB_ENDSCROLL;
        const bool v = Vertical(hwnd);
        switch (static_cast<int>(wParam))
        {
        case VK_UP:
            code = v ? SB_LINEUP : SB_ENDSCROLL;
            break;
        case VK_DOWN:
            code = v ? SB_LINEDOWN : SB_ENDSCROLL;
            break;
        case VK_LEFT:
            code = v ? SB_ENDSCROLL : SB_LINELEFT;
            break;
        case VK_RIGHT:
            code = v ? SB_ENDSCROLL : SB_LINERIGHT;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        default:
            return 0;
        }
        if (code == SB_ENDSCROLL)
            return 0;
        Send(hwnd, code, 0);
        // The first message may have made the receiver destroy this control.
        if (IsWindow(hwnd))
            Send(hwnd, SB_ENDSCROLL, 0);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        b->focus = msg == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case SBM_SETSCROLLINFO:
    {
        const auto* in = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (in == nullptr)
            return b->info.nPos;
        return Apply(hwnd, *b, *in, wParam != 0);
    }
    case SBM_GETSCROLLINFO:
    {
        auto* out = reinterpret_cast<SCROLLINFO*>(lParam);
        if (out == nullptr)
            return FALSE;
        // The caller's mask selects the fields; the others in its structure stay untouched.
        if (out->fMask & SIF_RANGE)
        {
            out->nMin = b->info.nMin;
            out->nMax = b->info.nMax;
        }
        if (out->fMask & SIF_PAGE)
            out->nPage = b->info.nPage;
        if (out->fMask & SIF_POS)
            out->nPos = b->info.nPos;
        if (out->fMask & SIF_TRACKPOS)
            out->nTrackPos = b->info.nTrackPos;
        return TRUE;
    }
    case SBM_SETPOS:
    {
        // Returns the position from before the change, unlike SBM_SETSCROLLINFO, which returns the
        // clamped new one.
        const int old = b->info.nPos;
        SCROLLINFO si;
        si.fMask = SIF_POS;
        si.nPos = static_cast<int>(wParam);
        Apply(hwnd, *b, si, lParam != 0);
        return old;
    }
    case SBM_GETPOS:
        return b->info.nPos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
    {
        const int old = b->info.nPos;
        SCROLLINFO si;
        si.fMask = SIF_RANGE;
        si.nMin = static_cast<int>(wParam);
        si.nMax = static_cast<int>(lParam);
        Apply(hwnd, *b, si, msg == SBM_SETRANGEREDRAW);
        return old;
    }
    case SBM_GETRANGE:
        if (wParam != 0)
            *reinterpret_cast<int*>(wParam) = b->info.nMin;
        if (lParam != 0)
            *reinterpret_cast<int*>(lParam) = b->info.nMax;
        return 0;
    case SBM_ENABLE_ARROWS:
    {
        const bool changed = b->disabled != static_cast<UINT>(wParam);
        b->disabled = static_cast<UINT>(wParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return changed ? TRUE : FALSE;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
