// The progress bar ("msctls_progress32"): a range, a position and a step,
// drawn as blocks (or one smooth bar) in a sunken field.
#include "control_internal.h"

#include <algorithm>

namespace win
{
namespace
{

// Stands for no colour of its own. Paint swaps it for a system colour at draw time, so a later
// change of the system colours is picked up.
constexpr COLORREF kDefaultColor = 0xFF000000; // CLR_DEFAULT

struct Progress
{
    int low = 0;
    int high = 100;
    // Kept between the smaller and the larger of low and high; SetPos is the one place that writes
    // it.
    int pos = 0;
    int step = 10;
    COLORREF bar = kDefaultColor;
    COLORREF back = kDefaultColor;
};

// The low bound goes into the low word and the high bound into the high word, each cut to 16 bits:
// 0..100 packs to 0x00640000. Bounds set through PBM_SETRANGE32 may not fit; PBM_GETRANGE gives
// them in full.
LRESULT PackedRange(const Progress& p)
{
    return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(p.low), static_cast<WORD>(p.high)));
}

// Returns the old position.
int SetPos(HWND hwnd, Progress& p, long long pos)
{
    const int old = p.pos;
    // pos arrives as long long, so a sum past the int range is clamped instead of overflowing
    // first. min and max allow a backward range such as 100..0, since std::clamp needs its lower
    // bound first.
    const int clamped = static_cast<int>(
        std::clamp<long long>(pos, std::min(p.low, p.high), std::max(p.low, p.high)));
    if (clamped != p.pos)
    {
        p.pos = clamped;
        // No erase is asked for, as Paint fills the whole client area.
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    return old;
}

LRESULT SetRange(HWND hwnd, Progress& p, int low, int high)
{
    const LRESULT old = PackedRange(p);
    p.low = low;
    p.high = high;
    // Pulls the position into the new range: 80 becomes 50 when 0..100 shrinks to 0..50.
    SetPos(hwnd, p, p.pos);
    // Needed even when the position stayed put, because it now fills a different share of the bar.
    InvalidateRect(hwnd, nullptr, FALSE);
    return old;
}

void Paint(HWND hwnd, const Progress& p)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    RECT r{};
    GetClientRect(hwnd, &r);
    detail::FillSolid(hdc, r, p.back == kDefaultColor ? GetSysColor(COLOR_BTNFACE) : p.back);
    detail::DrawEdge3D(hdc, r, false);
    const RECT inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    const bool vertical = (GetWindowLongPtr(hwnd, GWL_STYLE) & PBS_VERTICAL) != 0;
    const bool smooth = (GetWindowLongPtr(hwnd, GWL_STYLE) & PBS_SMOOTH) != 0;
    const long long span = static_cast<long long>(p.high) - p.low;
    const int length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
    // Position 50 of 0..100 on 196 pixels fills 50 * 196 / 100 = 98. An empty or backward range
    // fills nothing.
    const int filled =
        span <= 0 ? 0 : static_cast<int>((static_cast<long long>(p.pos) - p.low) * length / span);
    const COLORREF color = p.bar == kDefaultColor ? GetSysColor(COLOR_HIGHLIGHT) : p.bar;
    const int thickness = vertical ? inner.right - inner.left : inner.bottom - inner.top;
    const int block = smooth ? length : std::max(2, thickness * 2 / 3);
    const int gap = smooth ? 0 : 2;
    // A field 16 pixels thick gives blocks of 10 every 12 pixels. The last one is cut at filled,
    // so 98 ends with a 2-pixel block at 96.
    for (int at = 0; at < filled; at += block + gap)
    {
        const int end = std::min(filled, at + block);
        if (vertical)
            detail::FillSolid(
                hdc, RECT{inner.left, inner.bottom - end, inner.right, inner.bottom - at}, color);
        else
            detail::FillSolid(hdc, RECT{inner.left + at, inner.top, inner.left + end, inner.bottom},
                              color);
    }
    EndPaint(hwnd, &ps);
}

} // namespace

LRESULT detail::ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        AttachControlState<Progress>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    // Messages before WM_NCCREATE or after WM_NCDESTROY find no state and get the default
    // handling.
    Progress* p = ControlState<Progress>(hwnd);
    if (p == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg)
    {
    case WM_NCDESTROY:
        DetachControlState<Progress>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(hwnd, *p);
        return 0;
    case PBM_SETRANGE:
        return SetRange(hwnd, *p, LOWORD(static_cast<DWORD_PTR>(lParam)),
                        HIWORD(static_cast<DWORD_PTR>(lParam)));
    case PBM_SETRANGE32:
        return SetRange(hwnd, *p, static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE:
        if (lParam != 0)
        {
            auto* range = reinterpret_cast<PBRANGE*>(lParam);
            range->iLow = p->low;
            range->iHigh = p->high;
        }
        return wParam ? p->low : p->high;
    case PBM_SETPOS:
        return SetPos(hwnd, *p, static_cast<int>(wParam));
    case PBM_GETPOS:
        return p->pos;
    case PBM_DELTAPOS:
        return SetPos(hwnd, *p, static_cast<long long>(p->pos) + static_cast<int>(wParam));
    case PBM_SETSTEP:
    {
        const int old = p->step;
        p->step = static_cast<int>(wParam);
        return old;
    }
    case PBM_STEPIT:
    {
        // With 0..100 and step 10, position 95 gives 105 and wraps to 5. A negative step wraps at
        // the low end: 5 - 10 = -5 becomes 95.
        long long next = static_cast<long long>(p->pos) + p->step;
        // Past the end it starts over from the beginning.
        if (next > std::max(p->low, p->high))
            next = std::min(p->low, p->high) + (next - std::max(p->low, p->high));
        if (next < std::min(p->low, p->high))
            next = std::max(p->low, p->high) - (std::min(p->low, p->high) - next);
        return SetPos(hwnd, *p, next);
    }
    case PBM_SETBARCOLOR:
    case PBM_SETBKCOLOR:
    {
        COLORREF& slot = msg == PBM_SETBARCOLOR ? p->bar : p->back;
        const COLORREF old = slot;
        slot = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return static_cast<LRESULT>(old);
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
