// The trackbar ("msctls_trackbar32"): a thumb on a channel over a range,
// moved by mouse and keys; the parent hears WM_HSCROLL or WM_VSCROLL with
// the TB_ codes and the control's handle.
#include "control_internal.h"

#include <algorithm>

namespace win
{
namespace
{

// Size of the thumb along the channel. It is odd, so Thumb can centre it on a pixel: at offset 40
// it covers 35 up to, but not including, 46.
constexpr int kThumbLength = 11;
// Gap between each end of the channel and the client edge. It has to exceed half of kThumbLength,
// or the thumb would be cut off at the ends of the range.
constexpr int kMargin = 8;

// State of one control, attached to the window at WM_NCCREATE and detached at WM_NCDESTROY. Input
// and range changes move pos through SetPos, which keeps it inside min..max; the geometry helpers
// derive the rectangles from these fields on demand, so no pixel position is stored.
struct Trackbar
{
    int min = 0;
    int max = 100;
    int pos = 0;
    int line = 1;
    int page = 20;
    // Takes effect with TBS_AUTOTICKS; zero or a negative value gives no automatic ticks.
    int ticFreq = 1;
    // Values added by TBM_SETTIC, in the order they came. The ticks at min and max are not in
    // here; Paint and TBM_GETNUMTICS add them.
    std::vector<int> tics;
    int selStart = 0;
    int selEnd = 0;
    // Across the channel; used with TBS_FIXEDLENGTH.
    int thumbLength = 21;
    bool focus = false;
    bool dragging = false;
};

DWORD Style(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}
bool Vertical(HWND hwnd)
{
    return (Style(hwnd) & TBS_VERT) != 0;
}

// The channel is a strip 4 pixels thick through the middle of the client area. A horizontal client
// of 200 by 30 gives {8, 13, 192, 17}.
RECT Channel(HWND hwnd)
{
    RECT c{};
    GetClientRect(hwnd, &c);
    if (Vertical(hwnd))
    {
        const int x = (c.left + c.right) / 2;
        return RECT{x - 2, c.top + kMargin, x + 2, c.bottom - kMargin};
    }
    const int y = (c.top + c.bottom) / 2;
    return RECT{c.left + kMargin, y - 2, c.right - kMargin, y + 2};
}

// Distance in pixels from the start of the channel to a value. With a range of 0..100 and a
// channel of 184 pixels, 25 lies at 46.
int Offset(HWND hwnd, const Trackbar& t, int value)
{
    const RECT ch = Channel(hwnd);
    const int length = Vertical(hwnd) ? ch.bottom - ch.top : ch.right - ch.left;
    // Widened before subtracting, since max - min of two ints may not fit in an int. An empty or
    // reversed range yields 0 below instead of a division by zero.
    const long long span = static_cast<long long>(t.max) - t.min;
    if (span <= 0)
        return 0;
    return static_cast<int>((static_cast<long long>(value) - t.min) * length / span);
}

// Without TBS_FIXEDLENGTH the stored length is ignored and the size across the channel is 21.
int ThumbAcross(HWND hwnd, const Trackbar& t)
{
    return (Style(hwnd) & TBS_FIXEDLENGTH) ? t.thumbLength : 21;
}

// Centres the thumb on the offset of pos. In a horizontal client of 200 by 30 with pos 25 of
// 0..100, the offset 46 gives {49, 4, 60, 25}. Painting, hit testing and TBM_GETTHUMBRECT share
// this result, so they agree.
RECT Thumb(HWND hwnd, const Trackbar& t)
{
    RECT c{};
    GetClientRect(hwnd, &c);
    const RECT ch = Channel(hwnd);
    const int at = Offset(hwnd, t, t.pos);
    if (Vertical(hwnd))
    {
        // The 4 pixels keep a gap of about 2 on either side when the control is narrower than the
        // thumb would like.
        const int w = std::min<int>(ThumbAcross(hwnd, t), c.right - c.left - 4);
        const int x = (c.left + c.right - w) / 2;
        return RECT{x, ch.top + at - kThumbLength / 2, x + w,
                    ch.top + at - kThumbLength / 2 + kThumbLength};
    }
    const int h = std::min<int>(ThumbAcross(hwnd, t), c.bottom - c.top - 4);
    const int y = (c.top + c.bottom - h) / 2;
    return RECT{ch.left + at - kThumbLength / 2, y, ch.left + at - kThumbLength / 2 + kThumbLength,
                y + h};
}

// The inverse of Offset, rounded to the nearest value by adding half the length before dividing.
// On a channel of 184 pixels over 0..100, pixel 47 gives (4700 + 92) / 184 = 26, and Offset puts
// 26 back at 47.
int ValueAt(HWND hwnd, const Trackbar& t, POINT pt)
{
    const RECT ch = Channel(hwnd);
    // A control smaller than its two margins would have a length of zero or less; at least 1 keeps
    // the division valid.
    const int length = std::max<int>(1, Vertical(hwnd) ? ch.bottom - ch.top : ch.right - ch.left);
    const int along = Vertical(hwnd) ? pt.y - ch.top : pt.x - ch.left;
    const long long span = static_cast<long long>(t.max) - t.min;
    const long long v =
        t.min + (static_cast<long long>(std::clamp(along, 0, length)) * span + length / 2) / length;
    return static_cast<int>(std::clamp<long long>(v, t.min, t.max));
}

// The position travels in the high word, so just its low 16 bits arrive: 70000 is seen as 4464,
// and the parent needs TBM_GETPOS for the whole value. SendMessage runs the parent's handler
// before it returns, so callers must expect the control to be gone afterwards.
void Notify(HWND hwnd, WORD code, int pos)
{
    if (const HWND target = detail::NotifyTarget(hwnd))
        SendMessage(target, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL,
                    MAKELONG(code, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
}

// Clamps, stores and invalidates, and returns whether the position changed. It sends nothing to
// the parent; that is left to the callers. The wide parameter lets them add a step without
// overflowing an int first.
bool SetPos(HWND hwnd, Trackbar& t, long long v)
{
    // std::clamp needs its bounds in order. Taking the larger of min and max as the upper one pins
    // pos to min while the range is reversed.
    const int pos = static_cast<int>(std::clamp<long long>(v, t.min, std::max(t.min, t.max)));
    if (pos == t.pos)
        return false;
    t.pos = pos;
    InvalidateRect(hwnd, nullptr, TRUE);
    return true;
}

void Paint(HWND hwnd, const Trackbar& t)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    RECT c{};
    GetClientRect(hwnd, &c);
    HBRUSH brush = detail::ControlBrush(hwnd, hdc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
    // Covers the whole client area, which is what allows WM_ERASEBKGND to skip erasing.
    FillRect(hdc, &c, brush);
    const RECT ch = Channel(hwnd);
    detail::FillSolid(hdc, ch, GetSysColor(COLOR_WINDOW));
    detail::DrawEdge3D(hdc, ch, false);
    const bool vertical = Vertical(hwnd);
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    if (!(Style(hwnd) & TBS_NOTICKS))
    {
        // The two ends get a tick whatever the frequency is.
        std::vector<int> at{t.min, t.max};
        // Starts one step after min and stops short of max, so the end ticks are not repeated:
        // 0..100 with a frequency of 25 adds 25, 50 and 75. The 64-bit counter cannot wrap when
        // max is near the int limit.
        if ((Style(hwnd) & TBS_AUTOTICKS) && t.ticFreq > 0)
            for (long long v = static_cast<long long>(t.min) + t.ticFreq; v < t.max; v += t.ticFreq)
                at.push_back(static_cast<int>(v));
        at.insert(at.end(), t.tics.begin(), t.tics.end());
        // Used for its far side across the channel, which does not depend on pos, so the ticks
        // stay put while the thumb moves.
        const RECT th = Thumb(hwnd, t);
        for (int v : at)
        {
            const int o = Offset(hwnd, t, v);
            if (vertical)
                detail::FillSolid(hdc, RECT{th.right + 2, ch.top + o, th.right + 5, ch.top + o + 1},
                                  ink);
            else
                detail::FillSolid(
                    hdc, RECT{ch.left + o, th.bottom + 2, ch.left + o + 1, th.bottom + 5}, ink);
        }
    }
    if (!(Style(hwnd) & TBS_NOTHUMB))
    {
        const RECT th = Thumb(hwnd, t);
        detail::FillSolid(hdc, th, GetSysColor(COLOR_BTNFACE));
        // The edge changes with dragging, so both the start and the end of a drag must invalidate
        // the window.
        detail::DrawEdge3D(hdc, th, !t.dragging);
    }
    if (t.focus)
        detail::FocusRect(hdc, c);
    EndPaint(hwnd, &ps);
}

} // namespace

LRESULT detail::TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        AttachControlState<Trackbar>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    // Messages may arrive before WM_NCCREATE has attached the state or after WM_NCDESTROY has
    // detached it; those get default handling.
    Trackbar* state = ControlState<Trackbar>(hwnd);
    if (state == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    Trackbar& t = *state;
    // Has this meaning just for the range messages and TBM_CLEARTICS; in other messages wParam
    // carries something else.
    const bool redrawFlag = wParam != 0;
    switch (msg)
    {
    case WM_NCDESTROY:
        // The reference t must not be used after this call.
        DetachControlState<Trackbar>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(hwnd, t);
        return 0;
    case WM_GETDLGCODE:
        // Without this a dialog would take the arrow keys to move between its controls.
        return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        t.focus = msg == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_KEYDOWN:
    {
        WORD code = 0;
        // Wider than int, so adding a large page to a position near the limit cannot overflow
        // before SetPos clamps it.
        long long to = t.pos;
        switch (static_cast<int>(wParam))
        {
        case VK_LEFT:
        case VK_UP:
            code = TB_LINEUP;
            to -= t.line;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            code = TB_LINEDOWN;
            to += t.line;
            break;
        case VK_PRIOR:
            code = TB_PAGEUP;
            to -= t.page;
            break;
        case VK_NEXT:
            code = TB_PAGEDOWN;
            to += t.page;
            break;
        case VK_HOME:
            code = TB_TOP;
            to = t.min;
            break;
        case VK_END:
            code = TB_BOTTOM;
            to = t.max;
            break;
        default:
            return 0;
        }
        // The result of SetPos is ignored: the parent is told of the key even when pos already
        // sits at the end of the range.
        SetPos(hwnd, t, to);
        Notify(hwnd, code, t.pos);
        return 0;
    }
    case WM_KEYUP:
        switch (static_cast<int>(wParam))
        {
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            // Holding a key repeats WM_KEYDOWN, and its release closes the series with one end
            // code.
            Notify(hwnd, TB_ENDTRACK, t.pos);
            break;
        default:
            break;
        }
        return 0;
    case WM_LBUTTONDOWN:
    {
        if (!IsWindowEnabled(hwnd))
            return 0;
        SetFocus(hwnd);
        // SetFocus sends messages synchronously, and their handlers may destroy this control, so
        // the state is looked up again and t is left alone from here on.
        Trackbar* again = ControlState<Trackbar>(hwnd);
        if (again == nullptr)
            return 0;
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Pressing the thumb starts a drag without a notification; the first one follows when the
        // value changes.
        if (RectContains(Thumb(hwnd, *again), pt))
        {
            again->dragging = true;
            SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        // A click beside the thumb moves one page toward the mouse but not past it. From 50 with a
        // page of 20, a click at 90 gives 70, while a click at 60 first gives 70 and is then set
        // back to 60.
        const int target = ValueAt(hwnd, *again, pt);
        const bool before = target < again->pos;
        SetPos(hwnd, *again,
               static_cast<long long>(again->pos) + (before ? -again->page : again->page));
        if (before ? again->pos < target : again->pos > target)
            SetPos(hwnd, *again, target);
        const int pos = again->pos; // the parent may destroy the control on the first
        Notify(hwnd, before ? TB_PAGEUP : TB_PAGEDOWN, pos);
        Notify(hwnd, TB_ENDTRACK, pos);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (t.dragging)
        {
            // Mouse moves within the same value send nothing. With the capture held, the point may
            // lie outside the window or be negative; ValueAt then settles on the nearer end.
            if (SetPos(hwnd, t,
                       ValueAt(hwnd, t, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})))
                Notify(hwnd, TB_THUMBTRACK, t.pos);
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        if (t.dragging)
        {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this procedure;
            // otherwise the block would run twice and the parent would hear the end twice.
            t.dragging = false;
            if (msg == WM_LBUTTONUP && GetCapture() == hwnd)
                ReleaseCapture();
            InvalidateRect(hwnd, nullptr, TRUE);
            const int pos = t.pos;
            Notify(hwnd, TB_THUMBPOSITION, pos);
            Notify(hwnd, TB_ENDTRACK, pos);
        }
        return 0;
    case TBM_GETPOS:
        return t.pos;
    case TBM_SETPOS:
        // Positions set by message are not notified; the parent hears of mouse and key input.
        SetPos(hwnd, t, static_cast<int>(lParam));
        return 0;
    case TBM_SETRANGE:
        // Each word is a signed 16-bit number, so 0xFFF6 means -10.
        t.min = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)));
        t.max = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
        // Brings pos into the new range. SetPos invalidates just when pos moves, hence the
        // separate redraw below for the caller's flag.
        SetPos(hwnd, t, t.pos);
        if (redrawFlag)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    // The ends are set one at a time, so the range may be reversed in between. Going from 0..100
    // to 200..300 by min first pins pos to 200, where it stays once max follows.
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX:
        (msg == TBM_SETRANGEMIN ? t.min : t.max) = static_cast<int>(lParam);
        SetPos(hwnd, t, t.pos);
        if (redrawFlag)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_GETRANGEMIN:
        return t.min;
    case TBM_GETRANGEMAX:
        return t.max;
    case TBM_SETPAGESIZE:
    {
        const int old = t.page;
        t.page = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETPAGESIZE:
        return t.page;
    case TBM_SETLINESIZE:
    {
        const int old = t.line;
        t.line = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETLINESIZE:
        return t.line;
    case TBM_SETTICFREQ:
        t.ticFreq = static_cast<int>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_SETTIC:
        // The ends have their own ticks, so a value equal to min or max is refused.
        if (static_cast<int>(lParam) <= t.min || static_cast<int>(lParam) >= t.max)
            return FALSE;
        t.tics.push_back(static_cast<int>(lParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case TBM_GETTIC:
        // Indexes the added ticks alone, in insertion order.
        return wParam < t.tics.size() ? t.tics[wParam] : -1;
    case TBM_CLEARTICS:
        t.tics.clear();
        if (redrawFlag)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_GETNUMTICS:
        if (Style(hwnd) & TBS_NOTICKS)
            return 0;
        // Two ends, the added ticks and the automatic ones. Subtracting 1 leaves out a step that
        // falls on max: 0..100 by 25 gives 99 / 25 = 3, the same ticks that Paint draws.
        return static_cast<LRESULT>(2 + t.tics.size() +
                                    ((Style(hwnd) & TBS_AUTOTICKS) && t.ticFreq > 0
                                         ? std::max(0, (t.max - t.min - 1) / t.ticFreq)
                                         : 0));
    case TBM_SETSEL:
        t.selStart = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)));
        t.selEnd = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
        return 0;
    case TBM_SETSELSTART:
        t.selStart = static_cast<int>(lParam);
        return 0;
    case TBM_SETSELEND:
        t.selEnd = static_cast<int>(lParam);
        return 0;
    case TBM_GETSELSTART:
        return t.selStart;
    case TBM_GETSELEND:
        return t.selEnd;
    case TBM_CLEARSEL:
        t.selStart = t.selEnd = 0;
        return 0;
    case TBM_SETTHUMBLENGTH:
        // The value shows once the window has TBS_FIXEDLENGTH; see ThumbAcross.
        t.thumbLength = std::max(1, static_cast<int>(wParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case TBM_GETTHUMBLENGTH:
        return t.thumbLength;
    case TBM_GETTHUMBRECT:
        if (lParam != 0)
            *reinterpret_cast<RECT*>(lParam) = Thumb(hwnd, t);
        return 0;
    case TBM_GETCHANNELRECT:
        if (lParam != 0)
            *reinterpret_cast<RECT*>(lParam) = Channel(hwnd);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
