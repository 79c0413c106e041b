/*
 * Turns logical coordinates into device pixels and back, using the window and viewport origins and
 * extents held in the DC's state. The mode decides the extents: metric modes derive them from the
 * DC's resolution, and only the two scalable modes let callers change them. Calls that change the
 * mapping check the handle, record themselves for logging and replay, and then alter the state.
 * Point conversion reads that state afresh for each point, so a change applies from the next
 * conversion on.
 */
#include "gdi_internal.h"

#include <cmath>
#include <cstdlib>

namespace win
{

namespace
{

// a * b / c in 64 bits, rounded half away from zero.
LONG MulDivRound(long long a, long long b, long long c)
{
    // A zero divisor yields 0 instead of a division trap, so a point on such an axis maps to the
    // origin.
    if (c == 0)
        return 0;
    const long long num = a * b;
    // The sign is set aside so that adding half the divisor rounds away from zero on both sides: 5
    // * 1 / 2 gives 3 and -5 * 1 / 2 gives -3.
    const bool negative = (num < 0) != (c < 0);
    const long long n = std::llabs(num);
    const long long d = std::llabs(c);
    const long long q = (n + d / 2) / d;
    return static_cast<LONG>(negative ? -q : q);
}

bool ScalableMode(int mode)
{
    return mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC;
}

// Under MM_ISOTROPIC a logical unit has the same size on both axes: the
// viewport extent of the axis with the larger scale shrinks to match.
void FixIsotropic(DcState& s)
{
    if (s.mapMode != MM_ISOTROPIC)
        return;
    const long long wx = std::llabs(s.windowExt.cx), wy = std::llabs(s.windowExt.cy);
    const long long vx = std::llabs(s.viewportExt.cx), vy = std::llabs(s.viewportExt.cy);
    if (wx == 0 || wy == 0)
        return;
    // Compares the scales vx/wx and vy/wy by cross-multiplying, without fractions. Window 100x100
    // with viewport 200x300 gives 20000 < 30000, so the viewport height shrinks to 200. The sign
    // of the shrunken extent is kept, so a flipped axis stays flipped.
    if (vx * wy < vy * wx)
    {
        const LONG v = MulDivRound(wy, vx, wx);
        s.viewportExt.cy = s.viewportExt.cy < 0 ? -v : v;
    }
    else
    {
        const LONG v = MulDivRound(wx, vy, wy);
        s.viewportExt.cx = s.viewportExt.cx < 0 ? -v : v;
    }
}

} // namespace

POINT MapLPtoDP(const DcState& s, POINT p)
{
    POINT d;
    // The origin is subtracted in 64 bits before scaling. With window extent 100 and viewport
    // extent -96, a y of 50 from zero origins lands on -48.
    d.x =
        MulDivRound(static_cast<long long>(p.x) - s.windowOrg.x, s.viewportExt.cx, s.windowExt.cx) +
        s.viewportOrg.x;
    d.y =
        MulDivRound(static_cast<long long>(p.y) - s.windowOrg.y, s.viewportExt.cy, s.windowExt.cy) +
        s.viewportOrg.y;
    return d;
}

POINT MapDPtoLP(const DcState& s, POINT p)
{
    POINT l;
    // The same formula with window and viewport exchanged. Rounding means a round trip need not
    // return the start: at 100 units to 96 pixels, 12 maps to pixel 12, which maps back to 13.
    l.x = MulDivRound(static_cast<long long>(p.x) - s.viewportOrg.x, s.windowExt.cx,
                      s.viewportExt.cx) +
          s.windowOrg.x;
    l.y = MulDivRound(static_cast<long long>(p.y) - s.viewportOrg.y, s.windowExt.cy,
                      s.viewportExt.cy) +
          s.windowOrg.y;
    return l;
}

double LogicalToDeviceScaleX(const DcState& s)
{
    // Kept as a fraction, unlike mapped points: 96 pixels to 100 units gives 0.96. The sign is
    // dropped because a length has no direction.
    return std::fabs(static_cast<double>(s.viewportExt.cx) / s.windowExt.cx);
}

double LogicalToDeviceScaleY(const DcState& s)
{
    return std::fabs(static_cast<double>(s.viewportExt.cy) / s.windowExt.cy);
}

bool IsMirroredMapping(const DcState& s)
{
    const bool fx = (s.viewportExt.cx < 0) != (s.windowExt.cx < 0);
    const bool fy = (s.viewportExt.cy < 0) != (s.windowExt.cy < 0);
    // Flipping both axes is a half turn and not a mirror image, so exactly one must be flipped.
    return fx != fy;
}

void ResetMapping(DeviceContext* dc, int mode)
{
    // The origins are left alone here; only the mode and the extents change.
    DcState& s = dc->st;
    const int old = s.mapMode;
    s.mapMode = mode;
    int units = 0; // logical units per inch of the metric modes
    switch (mode)
    {
    case MM_TEXT:
        s.windowExt = {1, 1};
        s.viewportExt = {1, 1};
        return;
    case MM_LOMETRIC:
        units = 254;
        break;
    case MM_HIMETRIC:
        units = 2540;
        break;
    case MM_LOENGLISH:
        units = 100;
        break;
    case MM_HIENGLISH:
        units = 1000;
        break;
    case MM_TWIPS:
        units = 1440;
        break;
    case MM_ISOTROPIC:
        // Coming from a scalable mode the extents stay; from other modes they start like those of
        // MM_LOMETRIC.
        if (old == MM_ISOTROPIC || old == MM_ANISOTROPIC)
            return;
        units = 254;
        break;
    case MM_ANISOTROPIC:
        return; // keeps the extents of the previous mode
    default:
        return;
    }
    // One inch of logical units spans one inch of pixels: at 96 dpi, MM_TWIPS maps 1440 units to
    // 96 pixels, 15 units each. The negative y extent makes logical y grow upwards.
    s.windowExt = {units, units};
    s.viewportExt = {dc->dpiX, -dc->dpiY};
}

int SetMapMode(HDC hdc, int mode)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    GDI_RECORD(dc, SetMapMode, mode);
    const int old = dc->st.mapMode;
    // Setting the current mode again must not reset extents the caller has chosen.
    if (old != mode)
        ResetMapping(dc, mode);
    return old;
}

int GetMapMode(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    return dc ? dc->st.mapMode : 0;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    // The recorded call gets a null in place of the caller's pointer, which may be gone by the
    // time of replay. The cast gives it a type, since a bare nullptr would fit several FormatArg
    // overloads.
    GDI_RECORD(dc, SetWindowOrgEx, x, y, static_cast<POINT*>(nullptr));
    if (old)
        *old = dc->st.windowOrg;
    dc->st.windowOrg = {x, y};
    return TRUE;
}

BOOL GetWindowOrgEx(HDC hdc, POINT* pt)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !pt)
        return FALSE;
    *pt = dc->st.windowOrg;
    return TRUE;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, SetViewportOrgEx, x, y, static_cast<POINT*>(nullptr));
    if (old)
        *old = dc->st.viewportOrg;
    dc->st.viewportOrg = {x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, POINT* pt)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !pt)
        return FALSE;
    *pt = dc->st.viewportOrg;
    return TRUE;
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, SetWindowExtEx, x, y, static_cast<SIZE*>(nullptr));
    if (old)
        *old = dc->st.windowExt;
    // Fixed modes report success and ignore the new extents, though the old ones have been handed
    // out.
    if (!ScalableMode(dc->st.mapMode))
        return TRUE;
    // Zero is refused because the window extent is the divisor in MapLPtoDP.
    if (x == 0 || y == 0)
        return FALSE;
    dc->st.windowExt = {x, y};
    // Under MM_ISOTROPIC this may shrink the viewport already set, and a later call does not
    // restore it, so callers should set the window extent first.
    FixIsotropic(dc->st);
    return TRUE;
}

BOOL GetWindowExtEx(HDC hdc, SIZE* sz)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !sz)
        return FALSE;
    *sz = dc->st.windowExt;
    return TRUE;
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, SetViewportExtEx, x, y, static_cast<SIZE*>(nullptr));
    if (old)
        *old = dc->st.viewportExt;
    if (!ScalableMode(dc->st.mapMode))
        return TRUE;
    if (x == 0 || y == 0)
        return FALSE;
    dc->st.viewportExt = {x, y};
    // The result can be smaller than asked: under MM_ISOTROPIC, window 100x100 and viewport
    // 300x200 end as 200x200.
    FixIsotropic(dc->st);
    return TRUE;
}

BOOL GetViewportExtEx(HDC hdc, SIZE* sz)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !sz)
        return FALSE;
    *sz = dc->st.viewportExt;
    return TRUE;
}

BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, OffsetWindowOrgEx, dx, dy, static_cast<POINT*>(nullptr));
    if (old)
        *old = dc->st.windowOrg;
    // Logical units; the window origin is subtracted in mapping, so with unflipped axes a positive
    // offset moves drawings left and up.
    dc->st.windowOrg.x += dx;
    dc->st.windowOrg.y += dy;
    return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, OffsetViewportOrgEx, dx, dy, static_cast<POINT*>(nullptr));
    if (old)
        *old = dc->st.viewportOrg;
    // Device pixels, added after scaling, so a positive offset moves drawings right and down in
    // every mode.
    dc->st.viewportOrg.x += dx;
    dc->st.viewportOrg.y += dy;
    return TRUE;
}

BOOL ScaleViewportExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, ScaleViewportExtEx, xNum, xDenom, yNum, yDenom, static_cast<SIZE*>(nullptr));
    if (old)
        *old = dc->st.viewportExt;
    if (!ScalableMode(dc->st.mapMode))
        return TRUE;
    if (xDenom == 0 || yDenom == 0)
        return FALSE;
    // Multiplying first keeps precision, and the division cuts towards zero: 15 * 1 / 2 gives 7.
    // An extent cut down to 0 is refused below and the old one stays.
    const long long x = static_cast<long long>(dc->st.viewportExt.cx) * xNum / xDenom;
    const long long y = static_cast<long long>(dc->st.viewportExt.cy) * yNum / yDenom;
    if (x == 0 || y == 0)
        return FALSE;
    dc->st.viewportExt = {static_cast<LONG>(x), static_cast<LONG>(y)};
    FixIsotropic(dc->st);
    return TRUE;
}

BOOL ScaleWindowExtEx(HDC hdc, int xNum, int xDenom, int yNum, int yDenom, SIZE* old)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, ScaleWindowExtEx, xNum, xDenom, yNum, yDenom, static_cast<SIZE*>(nullptr));
    if (old)
        *old = dc->st.windowExt;
    if (!ScalableMode(dc->st.mapMode))
        return TRUE;
    if (xDenom == 0 || yDenom == 0)
        return FALSE;
    // A larger window extent makes drawings smaller: doubling it halves the scale.
    const long long x = static_cast<long long>(dc->st.windowExt.cx) * xNum / xDenom;
    const long long y = static_cast<long long>(dc->st.windowExt.cy) * yNum / yDenom;
    if (x == 0 || y == 0)
        return FALSE;
    dc->st.windowExt = {static_cast<LONG>(x), static_cast<LONG>(y)};
    FixIsotropic(dc->st);
    return TRUE;
}

BOOL LPtoDP(HDC hdc, POINT* pts, int count)
{
    DeviceContext* dc = CheckDC(hdc);
    // An empty list succeeds even with a null pointer.
    if (!dc || (!pts && count > 0) || count < 0)
        return FALSE;
    // Points are converted in place and rounded singly, so equal logical steps can differ by a
    // pixel: at 0.96 scale, 0, 10 and 20 become 0, 10 and 19.
    for (int i = 0; i < count; ++i)
        pts[i] = MapLPtoDP(dc->st, pts[i]);
    return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* pts, int count)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || (!pts && count > 0) || count < 0)
        return FALSE;
    for (int i = 0; i < count; ++i)
        pts[i] = MapDPtoLP(dc->st, pts[i]);
    return TRUE;
}

} // namespace win
