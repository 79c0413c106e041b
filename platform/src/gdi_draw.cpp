/*
 * Implements the GDI drawing calls for lines, closed shapes, brush fills, single pixels and paths
 * on a device context. A typical call checks the HDC, records itself if the context is recording,
 * maps logical coordinates to device pixels and hands a Geometry to DrawGeometry, while brush
 * rectangles go to FillDeviceRect. The device context carries the shared state: the current
 * position in logical units, the selected pen and brush, and the path arrays with their pathOpen
 * and pathClosed flags. Paths depend on call order: BeginPath, drawing, EndPath, then optionally
 * FlattenPath or GetPath, and finally a fill, stroke or clip call that uses the path up.
 */
#include "gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace win
{

namespace
{

constexpr double kKappa = 0.5522847498307936; // Bezier handle of a quarter ellipse

// A position in device space. Dev fills it with whole numbers, but arc ends computed from angles
// can be fractional, hence double.
struct DPoint
{
    double x, y;
};

// The mapping goes through an integer POINT, so the result is a whole device coordinate; fractions
// appear only in later arithmetic on it.
DPoint Dev(DeviceContext* dc, int x, int y)
{
    POINT p = MapLPtoDP(dc->st, {x, y});
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

// Adds the points as one open figure in device coordinates.
void AddFigure(Geometry& g, DeviceContext* dc, const POINT* pts, std::size_t count)
{
    // A lone figure and its closing segment in one allocation; later figures
    // grow the vector as usual.
    if (g.segs.empty())
        g.segs.reserve(count + 1);
    // The first point starts the figure and the rest extend it. The figure stays open, so a caller
    // that wants a closed shape must call Close itself before adding the next figure.
    for (std::size_t i = 0; i < count; ++i)
    {
        const DPoint p = Dev(dc, pts[i].x, pts[i].y);
        if (i == 0)
            g.MoveTo(p.x, p.y);
        else
            g.LineTo(p.x, p.y);
    }
}

// Edges in device space. Whether r and b are exclusive depends on the producer: DevRect leaves
// them exclusive, ShapeBox pulls them in to the last pixel.
struct DRect
{
    double l, t, r, b;
};

// Device box of a logical rectangle, normalised, right and bottom exclusive.
DRect DevRect(DeviceContext* dc, int l, int t, int r, int b)
{
    // Swapped corners or a mirrored mapping may put the first corner to the right of or below the
    // second, so min and max sort them: corners (10,0) and (4,6) at 1:1 give l=4, t=0, r=10, b=6.
    DPoint a = Dev(dc, l, t), c = Dev(dc, r, b);
    return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

// False both for a PS_NULL pen and when AsPen yields no pen. Rectangle uses this to choose a fill
// without an outline.
bool PenVisible(DeviceContext* dc)
{
    PenObject* p = AsPen(dc->st.pen.get());
    return p && p->style != PS_NULL;
}

// The box a closed shape's outline runs on: one pixel in from the right and
// bottom edges (they are exclusive); a null pen shrinks the fill the same way.
DRect ShapeBox(DeviceContext* dc, int l, int t, int r, int b)
{
    // At a 1:1 mapping, a shape from (0,0) to (10,5) gets the box 0,0,9,4. An empty extent ends up
    // with r one less than l, which Rectangle tests for.
    DRect d = DevRect(dc, l, t, r, b);
    d.r -= 1;
    d.b -= 1;
    PenObject* p = AsPen(dc->st.pen.get());
    // An inside-frame pen must not spill over the box, so the outline's centre line moves in by
    // half the pen width, rounded down. A device width of 5 insets by 2, and a width of 1 by 0.
    if (p && p->style == PS_INSIDEFRAME)
    {
        const double w = std::max(1.0, std::round(p->width * LogicalToDeviceScaleX(dc->st)));
        const double inset = std::floor(w / 2);
        d.l += inset;
        d.t += inset;
        d.r -= inset;
        d.b -= inset;
    }
    return d;
}

// Arc of the ellipse in box `b` from angle a0 sweeping by `sweep` (radians,
// in device space, y down), as Bezier pieces of at most a quarter turn.
void AddArc(Geometry& g, const DRect& b, double a0, double sweep, bool moveFirst)
{
    const double cx = (b.l + b.r) / 2, cy = (b.t + b.b) / 2;
    const double rx = (b.r - b.l) / 2, ry = (b.b - b.t) / 2;
    // The small tolerance stops rounding noise from splitting an exact quarter turn into two
    // pieces. A sweep of pi/2 gives 1 piece, a full turn gives 4, and a zero sweep still gives 1
    // because of the max.
    const int pieces =
        std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // Handle length for one piece, relative to the radius. It takes the sign of step, so a
    // negative sweep turns the handles round as well. For a quarter turn it is 4/3 * tan(pi/8),
    // about 0.5523, which agrees with kKappa.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a = a0;
    // Without moveFirst the arc is joined to the geometry's last point by a straight line.
    // RoundRect gets its edges, Pie its first radius and ArcTo its lead-in line this way, so they
    // need an earlier point in the geometry.
    if (moveFirst)
        g.MoveTo(cx + rx * std::cos(a), cy + ry * std::sin(a));
    else
        g.LineTo(cx + rx * std::cos(a), cy + ry * std::sin(a));
    for (int i = 0; i < pieces; ++i)
    {
        const double a1 = a + step;
        const double c0 = std::cos(a), s0 = std::sin(a), c1 = std::cos(a1), s1 = std::sin(a1);
        // Both handles lie on the tangents: forward from the start angle and backward from the end
        // angle. This makes neighbouring pieces meet without a kink.
        g.CurveTo(cx + rx * (c0 - k * s0), cy + ry * (s0 + k * c0), cx + rx * (c1 + k * s1),
                  cy + ry * (s1 - k * c1), cx + rx * c1, cy + ry * s1);
        a = a1;
    }
}

// Four quarter curves starting at the middle of the right edge and running through bottom, left
// and top, the direction of growing angles when y points down.
void AddEllipse(Geometry& g, const DRect& b)
{
    const double cx = (b.l + b.r) / 2, cy = (b.t + b.b) / 2;
    const double rx = (b.r - b.l) / 2, ry = (b.b - b.t) / 2;
    const double kx = rx * kKappa, ky = ry * kKappa;
    g.MoveTo(b.r, cy);
    g.CurveTo(b.r, cy + ky, cx + kx, b.b, cx, b.b);
    g.CurveTo(cx - kx, b.b, b.l, cy + ky, b.l, cy);
    g.CurveTo(b.l, cy - ky, cx - kx, b.t, cx, b.t);
    g.CurveTo(cx + kx, b.t, b.r, cy - ky, b.r, cy);
    g.Close();
}

// An elliptical arc ready for AddArc. The angles are ellipse parameters in radians, and a positive
// sweep runs clockwise on a y-down screen. ArcTo takes endPt as the new current position.
struct ArcSpec
{
    DRect box;
    double start = 0;
    double sweep = 0;
    DPoint startPt{0, 0}, endPt{0, 0};
};

ArcSpec MakeArc(DeviceContext* dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye)
{
    ArcSpec a;
    a.box = ShapeBox(dc, l, t, r, b);
    const double cx = (a.box.l + a.box.r) / 2, cy = (a.box.t + a.box.b) / 2;
    // The lower bound keeps the divisions below defined when the box has no width or height.
    const double rx = std::max((a.box.r - a.box.l) / 2, 1e-9),
                 ry = std::max((a.box.b - a.box.t) / 2, 1e-9);
    const DPoint s = Dev(dc, xs, ys), e = Dev(dc, xe, ye);
    // Dividing by the radii first turns the ray through the given point into the ellipse
    // parameter, so the point need not lie on the ellipse. With radii 20 and 10, an offset of
    // (20,10) gives pi/4, and the arc starts at offset (14.1,7.1) on the same ray.
    const double a0 = std::atan2((s.y - cy) / ry, (s.x - cx) / rx);
    const double a1 = std::atan2((e.y - cy) / ry, (e.x - cx) / rx);
    // Counter-clockwise in logical space is counter-clockwise on a y-down
    // screen unless the mapping mirrors one axis.
    bool ccw = dc->st.arcDirection == AD_COUNTERCLOCKWISE;
    if (IsMirroredMapping(dc->st))
        ccw = !ccw;
    const double twoPi = 2 * std::numbers::pi;
    // The sweep is first made positive in the chosen direction, then negated for
    // counter-clockwise. From angle 0 to -pi/2, counter-clockwise gives -pi/2 and clockwise gives
    // 3*pi/2. Equal angles leave a difference of 0, which the loop raises to a full turn, so
    // identical start and end points draw the whole ellipse.
    double sweep;
    if (ccw)
    {
        sweep = a0 - a1;
        while (sweep <= 1e-12)
            sweep += twoPi;
        sweep = -sweep;
    }
    else
    {
        sweep = a1 - a0;
        while (sweep <= 1e-12)
            sweep += twoPi;
    }
    a.start = a0;
    a.sweep = sweep;
    a.startPt = {cx + rx * std::cos(a0), cy + ry * std::sin(a0)};
    a.endPt = {cx + rx * std::cos(a0 + sweep), cy + ry * std::sin(a0 + sweep)};
    return a;
}

// Common last step of the closed shapes. It requests a stroke whatever pen is selected, and takes
// the fill rule from the context's polygon fill mode.
BOOL Shape(DeviceContext* dc, const Geometry& g, bool fill)
{
    ShapeStyle style;
    style.fill = fill;
    style.stroke = true;
    style.fillRule = dc->st.polyFillMode;
    return DrawGeometry(dc, g, style);
}

// Turns small handle values 1 to 31 into system colour indices 0 to 30, so a handle of 6 yields
// the brush for index 5. Zero is not an index and passes through unchanged, as do real handles.
GdiObject* ResolveBrush(HBRUSH brush)
{
    // A system colour index plus one stands for that colour's brush.
    const auto raw = reinterpret_cast<std::uintptr_t>(brush);
    if (raw > 0 && raw <= 31)
        return GetSysColorBrush(static_cast<int>(raw) - 1);
    return brush;
}

// Gives a replay closure its own points, because the caller's array need not outlive the call.
std::vector<POINT> Copy(const POINT* pts, size_t n)
{
    return std::vector<POINT>(pts, pts + n);
}

} // namespace

// ---- lines -------------------------------------------------------------------------

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    // The replayed call gets a null pointer for the old position, since the caller's output
    // variable may no longer exist at replay time.
    GDI_RECORD(dc, MoveToEx, x, y, static_cast<POINT*>(nullptr));
    // The old position must be written before the next statement overwrites it.
    if (old)
        *old = dc->st.current;
    dc->st.current = {x, y};
    // Outside a path a move only changes state. Inside one it has to reach DrawGeometry as a lone
    // move, or the next figure's start would be missing from the path.
    if (dc->pathOpen)
    {
        Geometry g;
        const DPoint p = Dev(dc, x, y);
        g.MoveTo(p.x, p.y);
        DrawGeometry(dc, g, ShapeStyle{});
    }
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, LineTo, x, y);
    Geometry g;
    g.segs.reserve(2);
    // The current position is stored in logical units and mapped here, so a mapping change between
    // two calls also shifts where this line starts.
    const DPoint a = Dev(dc, dc->st.current.x, dc->st.current.y), b = Dev(dc, x, y);
    g.MoveTo(a.x, a.y);
    g.LineTo(b.x, b.y);
    // The position advances before drawing, so it moves even when DrawGeometry reports failure.
    // PolylineTo, PolyBezierTo and ArcTo do the same.
    dc->st.current = {x, y};
    return DrawGeometry(dc, g, ShapeStyle{});
}

// Needs at least two points, since the current position is neither used as a start nor changed.
BOOL Polyline(HDC hdc, const POINT* pts, int count)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !pts || count < 2)
        return FALSE;
    // A recording gets three forms of the call: a text log entry, a closure that repeats it on
    // another HDC, and an encoded byte form. A change to the arguments has to be made in all
    // three. The same pattern recurs in the calls below that take arrays or rectangles.
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("Polyline", PointList{pts, count}));
        AddReplay(dc, [v = Copy(pts, count)](HDC t)
                  { Polyline(t, v.data(), static_cast<int>(v.size())); });
        AddCallBytes(dc, CallBytes(call_op::Polyline).Points(pts, static_cast<std::size_t>(count)));
    }
    Geometry g;
    AddFigure(g, dc, pts, static_cast<std::size_t>(count));
    return DrawGeometry(dc, g, ShapeStyle{});
}

// One point is enough here because the current position supplies the start of the line. The last
// point becomes the new current position.
BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !pts || count < 1)
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("PolylineTo", PointList{pts, static_cast<int>(count)}));
        AddReplay(dc, [v = Copy(pts, count)](HDC t)
                  { PolylineTo(t, v.data(), static_cast<DWORD>(v.size())); });
        AddCallBytes(dc, CallBytes(call_op::PolylineTo).Points(pts, count));
    }
    Geometry g;
    const DPoint c = Dev(dc, dc->st.current.x, dc->st.current.y);
    g.MoveTo(c.x, c.y);
    for (DWORD i = 0; i < count; ++i)
    {
        const DPoint p = Dev(dc, pts[i].x, pts[i].y);
        g.LineTo(p.x, p.y);
    }
    dc->st.current = pts[count - 1];
    return DrawGeometry(dc, g, ShapeStyle{});
}

BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polys)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !pts || !counts || polys == 0)
        return FALSE;
    size_t total = 0;
    // Every count is checked before anything is recorded or drawn, so one figure with fewer than
    // two points rejects the whole call without side effects.
    for (DWORD i = 0; i < polys; ++i)
    {
        if (counts[i] < 2)
            return FALSE;
        total += counts[i];
    }
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("PolyPolyline", PointList{pts, static_cast<int>(total)},
                               static_cast<unsigned>(polys)));
        AddReplay(dc, [v = Copy(pts, total), c = std::vector<DWORD>(counts, counts + polys)](HDC t)
                  { PolyPolyline(t, v.data(), c.data(), static_cast<DWORD>(c.size())); });
        AddCallBytes(dc, CallBytes(call_op::PolyPolyline)
                             .Points(pts, total)
                             .Ints(std::vector<std::int32_t>(counts, counts + polys)));
    }
    Geometry g;
    // Index of the next figure's first point in the shared array. Counts of 2 and 3 start their
    // figures at 0 and 2.
    size_t k = 0;
    for (DWORD i = 0; i < polys; ++i)
    {
        AddFigure(g, dc, pts + k, counts[i]);
        k += counts[i];
    }
    return DrawGeometry(dc, g, ShapeStyle{});
}

BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD count)
{
    DeviceContext* dc = CheckDC(hdc);
    // One start point plus three points per curve: 4, 7 and 10 are accepted, 5 and 6 are refused.
    if (!dc || !pts || count < 4 || (count - 1) % 3 != 0)
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("PolyBezier", PointList{pts, static_cast<int>(count)}));
        AddReplay(dc, [v = Copy(pts, count)](HDC t)
                  { PolyBezier(t, v.data(), static_cast<DWORD>(v.size())); });
        AddCallBytes(dc, CallBytes(call_op::PolyBezier).Points(pts, count));
    }
    Geometry g;
    const DPoint s = Dev(dc, pts[0].x, pts[0].y);
    g.MoveTo(s.x, s.y);
    // Each step takes two control points and an end point, and that end point starts the next
    // curve. With 7 points the loop runs for i = 1 and i = 4.
    for (DWORD i = 1; i + 2 < count; i += 3)
    {
        const DPoint a = Dev(dc, pts[i].x, pts[i].y), b = Dev(dc, pts[i + 1].x, pts[i + 1].y),
                     c = Dev(dc, pts[i + 2].x, pts[i + 2].y);
        g.CurveTo(a.x, a.y, b.x, b.y, c.x, c.y);
    }
    return DrawGeometry(dc, g, ShapeStyle{});
}

BOOL PolyBezierTo(HDC hdc, const POINT* pts, DWORD count)
{
    DeviceContext* dc = CheckDC(hdc);
    // The start comes from the current position, so the count must be a plain multiple of three: 3
    // or 6 pass, 4 does not.
    if (!dc || !pts || count < 3 || count % 3 != 0)
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("PolyBezierTo", PointList{pts, static_cast<int>(count)}));
        AddReplay(dc, [v = Copy(pts, count)](HDC t)
                  { PolyBezierTo(t, v.data(), static_cast<DWORD>(v.size())); });
        AddCallBytes(dc, CallBytes(call_op::PolyBezierTo).Points(pts, count));
    }
    Geometry g;
    const DPoint s = Dev(dc, dc->st.current.x, dc->st.current.y);
    g.MoveTo(s.x, s.y);
    for (DWORD i = 0; i + 2 < count; i += 3)
    {
        const DPoint a = Dev(dc, pts[i].x, pts[i].y), b = Dev(dc, pts[i + 1].x, pts[i + 1].y),
                     c = Dev(dc, pts[i + 2].x, pts[i + 2].y);
        g.CurveTo(a.x, a.y, b.x, b.y, c.x, c.y);
    }
    dc->st.current = pts[count - 1];
    return DrawGeometry(dc, g, ShapeStyle{});
}

// ---- closed shapes ------------------------------------------------------------------

BOOL Polygon(HDC hdc, const POINT* pts, int count)
{
    DeviceContext* dc = CheckDC(hdc);
    // Two points are accepted; the closed figure is then a line out and back.
    if (!dc || !pts || count < 2)
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("Polygon", PointList{pts, count}));
        AddReplay(dc, [v = Copy(pts, count)](HDC t)
                  { Polygon(t, v.data(), static_cast<int>(v.size())); });
        AddCallBytes(dc, CallBytes(call_op::Polygon).Points(pts, static_cast<std::size_t>(count)));
    }
    Geometry g;
    AddFigure(g, dc, pts, static_cast<std::size_t>(count));
    g.Close();
    return Shape(dc, g, true);
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !pts || !counts || polys <= 0)
        return FALSE;
    size_t total = 0;
    for (int i = 0; i < polys; ++i)
    {
        if (counts[i] < 2)
            return FALSE;
        total += static_cast<size_t>(counts[i]);
    }
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("PolyPolygon", PointList{pts, static_cast<int>(total)}, polys));
        AddReplay(dc, [v = Copy(pts, total), c = std::vector<INT>(counts, counts + polys)](HDC t)
                  { PolyPolygon(t, v.data(), c.data(), static_cast<int>(c.size())); });
        AddCallBytes(dc, CallBytes(call_op::PolyPolygon)
                             .Points(pts, total)
                             .Ints(std::vector<std::int32_t>(counts, counts + polys)));
    }
    Geometry g;
    size_t k = 0;
    // All figures go into one Geometry and are drawn together, so the fill rule also decides how
    // overlaps between them are filled. Each must be closed before the next one's move starts a
    // new figure.
    for (int i = 0; i < polys; ++i)
    {
        AddFigure(g, dc, pts + k, static_cast<std::size_t>(counts[i]));
        k += static_cast<std::size_t>(counts[i]);
        g.Close();
    }
    return Shape(dc, g, true);
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, Rectangle, left, top, right, bottom);
    const DRect d = ShapeBox(dc, left, top, right, bottom);
    // A zero-width or zero-height rectangle counts as success but draws nothing. At 1:1, width 0
    // gives r = l - 1 and stops here, while width 1 gives r = l and goes on.
    if (d.r < d.l || d.b < d.t)
        return TRUE;
    Geometry g;
    // While a path is open the ordinary route below is taken even with a null pen, because the
    // shape then goes to the path and not to the screen.
    if (!PenVisible(dc) && !dc->pathOpen)
    {
        // Without an outline the interior covers exactly [l, r-1) x [t, b-1).
        g.MoveTo(d.l, d.t);
        g.LineTo(d.r, d.t);
        g.LineTo(d.r, d.b);
        g.LineTo(d.l, d.b);
        g.Close();
        ShapeStyle style;
        style.fill = true;
        style.stroke = false;
        return DrawGeometry(dc, g, style);
    }
    g.MoveTo(d.l, d.t);
    g.LineTo(d.r, d.t);
    g.LineTo(d.r, d.b);
    g.LineTo(d.l, d.b);
    g.Close();
    return Shape(dc, g, true);
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, RoundRect, left, top, right, bottom, width, height);
    const DRect d = ShapeBox(dc, left, top, right, bottom);
    // The corner ellipse cannot exceed the box; at the limit the straight edge between two corners
    // shrinks to nothing. The absolute value allows for negative sizes and mirrored scales.
    const double ew = std::min(std::fabs(width * LogicalToDeviceScaleX(dc->st)), d.r - d.l);
    const double eh = std::min(std::fabs(height * LogicalToDeviceScaleY(dc->st)), d.b - d.t);
    Geometry g;
    const double pi = std::numbers::pi;
    // Each corner is a quarter of an ellipse ew by eh placed in that corner, in the order top
    // right, bottom right, bottom left, top left. With r = 99 and ew = 20 the right-hand corner
    // boxes span 79 to 99, a radius of 10. The joining lines come from passing false for
    // moveFirst, and Close adds the top edge.
    AddArc(g, {d.r - ew, d.t, d.r, d.t + eh}, -pi / 2, pi / 2, true);
    AddArc(g, {d.r - ew, d.b - eh, d.r, d.b}, 0, pi / 2, false);
    AddArc(g, {d.l, d.b - eh, d.l + ew, d.b}, pi / 2, pi / 2, false);
    AddArc(g, {d.l, d.t, d.l + ew, d.t + eh}, pi, pi / 2, false);
    g.Close();
    return Shape(dc, g, true);
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, Ellipse, left, top, right, bottom);
    const DRect d = ShapeBox(dc, left, top, right, bottom);
    Geometry g;
    AddEllipse(g, d);
    return Shape(dc, g, true);
}

BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, Arc, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
    // The arc remains an open, unfilled line, and the current position is neither used nor
    // changed.
    const ArcSpec a = MakeArc(dc, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
    Geometry g;
    AddArc(g, a.box, a.start, a.sweep, true);
    return DrawGeometry(dc, g, ShapeStyle{});
}

BOOL ArcTo(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
           int yEnd)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, ArcTo, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
    const ArcSpec a = MakeArc(dc, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
    Geometry g;
    const DPoint c = Dev(dc, dc->st.current.x, dc->st.current.y);
    g.MoveTo(c.x, c.y);
    AddArc(g, a.box, a.start, a.sweep, false);
    // The computed end is in device space, so it is rounded to a pixel and mapped back, because
    // the current position is kept in logical units.
    const POINT end = MapDPtoLP(dc->st, {static_cast<LONG>(std::lround(a.endPt.x)),
                                         static_cast<LONG>(std::lround(a.endPt.y))});
    dc->st.current = end;
    return DrawGeometry(dc, g, ShapeStyle{});
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, Pie, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
    const ArcSpec a = MakeArc(dc, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
    Geometry g;
    // Starting at the centre makes AddArc draw the first radius, and Close draws the second one
    // back to the centre.
    g.MoveTo((a.box.l + a.box.r) / 2, (a.box.t + a.box.b) / 2);
    AddArc(g, a.box, a.start, a.sweep, false);
    g.Close();
    return Shape(dc, g, true);
}

BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
           int yEnd)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, Chord, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
    const ArcSpec a = MakeArc(dc, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
    Geometry g;
    AddArc(g, a.box, a.start, a.sweep, true);
    // Closing without a centre point joins the arc's two ends by a straight line, which is what
    // separates a chord from a pie.
    g.Close();
    return Shape(dc, g, true);
}

// ---- rectangles with brushes and raster operations -------------------------------------

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush)
{
    DeviceContext* dc = CheckDC(hdc);
    // System colour values are resolved before the check and the recording, so both work on the
    // brush object and not on the index.
    GdiObject* b = ResolveBrush(brush);
    if (!dc || !rc || !As<BrushObject>(b, OBJ_BRUSH))
        return 0;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("FillRect", rc, static_cast<const GdiObject*>(b)));
        // The closure keeps the object obtained for the recording instead of the caller's handle,
        // which the caller is free to delete before the replay.
        GdiObject* held = CloneForRecording(dc, b);
        AddReplay(dc, [r = *rc, held](HDC t) { FillRect(t, &r, held); });
        CallBytes call(call_op::FillRect);
        call.Rect(rc);
        // The byte form is added only if the brush could be encoded; the log entry and the closure
        // exist either way.
        if (AddObjectBytes(call, b))
            AddCallBytes(dc, call);
    }
    // No pen is involved, so the box is not shrunk as in ShapeBox: left 0 and right 10 fill ten
    // pixels at 1:1.
    const DRect d = DevRect(dc, rc->left, rc->top, rc->right, rc->bottom);
    return FillDeviceRect(dc, d.l, d.t, d.r, d.b, b, PATCOPY);
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush)
{
    DeviceContext* dc = CheckDC(hdc);
    GdiObject* b = ResolveBrush(brush);
    if (!dc || !rc || !As<BrushObject>(b, OBJ_BRUSH))
        return 0;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("FrameRect", rc, static_cast<const GdiObject*>(b)));
        GdiObject* held = CloneForRecording(dc, b);
        AddReplay(dc, [r = *rc, held](HDC t) { FrameRect(t, &r, held); });
        CallBytes call(call_op::FrameRect);
        call.Rect(rc);
        if (AddObjectBytes(call, b))
            AddCallBytes(dc, call);
    }
    const DRect d = DevRect(dc, rc->left, rc->top, rc->right, rc->bottom);
    // An empty rectangle has no border to paint, yet the call still reports success.
    if (d.r <= d.l || d.b <= d.t)
        return 1;
    // The frame is one logical unit thick but at least one device pixel: a scale of 2.4 gives 2
    // pixels, a scale of 0.3 gives 1.
    const double wx = std::max(1.0, std::round(LogicalToDeviceScaleX(dc->st)));
    const double wy = std::max(1.0, std::round(LogicalToDeviceScaleY(dc->st)));
    // The top and bottom strips take the full width and the side strips only the rows between
    // them, so corners are not painted twice. For a 10 by 6 box with 1-pixel borders, the sides
    // cover rows 1 to 4. The min and max keep a thick border from crossing the opposite edge.
    FillDeviceRect(dc, d.l, d.t, d.r, std::min(d.t + wy, d.b), b, PATCOPY);
    FillDeviceRect(dc, d.l, std::max(d.b - wy, d.t), d.r, d.b, b, PATCOPY);
    FillDeviceRect(dc, d.l, d.t + wy, std::min(d.l + wx, d.r), d.b - wy, b, PATCOPY);
    FillDeviceRect(dc, std::max(d.r - wx, d.l), d.t + wy, d.r, d.b - wy, b, PATCOPY);
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !rc)
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("InvertRect", rc));
        AddReplay(dc, [r = *rc](HDC t) { InvertRect(t, &r); });
        AddCallBytes(dc, CallBytes(call_op::InvertRect).Rect(rc));
    }
    const DRect d = DevRect(dc, rc->left, rc->top, rc->right, rc->bottom);
    // DSTINVERT works on the destination pixels alone, so no brush is passed. Inverting the same
    // area twice restores it.
    return FillDeviceRect(dc, d.l, d.t, d.r, d.b, nullptr, DSTINVERT);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, PatBlt, x, y, width, height, static_cast<unsigned>(rop));
    // Negative sizes are fine because DevRect sorts the edges: x = 10 with width = -4 covers 6 to
    // 10.
    const DRect d = DevRect(dc, x, y, x + width, y + height);
    return FillDeviceRect(dc, d.l, d.t, d.r, d.b, dc->st.brush.get(), rop);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return CLR_INVALID;
    GDI_RECORD(dc, SetPixel, x, y, static_cast<unsigned>(color));
    const DPoint p = Dev(dc, x, y);
    // The bounds are noted ahead of the surface check, so a context without a surface still tracks
    // the extent of the pixel.
    NoteBounds(dc, p.x, p.y, p.x + 1, p.y + 1);
    // With nothing to draw on, an Info context reports failure, while other kinds answer as if the
    // pixel had been set. The mask drops the top byte, leaving the plain RGB value.
    if (!dc->surface)
        return dc->kind == DcKind::Info ? CLR_INVALID : color & 0xFFFFFF;
    BeginDraw(dc);
    cairo_t* cr = CreateContext(dc);
    SetSourceColor(cr, color);
    cairo_rectangle(cr, p.x, p.y, 1, 1);
    cairo_fill(cr);
    ReleaseContext(dc, cr);
    EndDraw(dc);
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    DeviceContext* dc = CheckDC(hdc);
    // Reading back needs pixels in memory, so a context without an image surface cannot answer.
    if (!dc || !dc->imageSurface)
        return CLR_INVALID;
    POINT p = MapLPtoDP(dc->st, {x, y});
    // The clip is tested in device coordinates, before the base transform. The region returned
    // belongs to this function and has to be destroyed on both outcomes.
    cairo_region_t* clip = EffectiveClip(dc);
    const bool inside = cairo_region_contains_point(clip, p.x, p.y);
    cairo_region_destroy(clip);
    if (!inside)
        return CLR_INVALID;
    double sx = p.x, sy = p.y;
    // The base matrix takes device coordinates to positions on the surface, which may differ from
    // them. The bounds check that follows therefore uses the transformed values and guards the raw
    // memory read.
    cairo_matrix_transform_point(&dc->base, &sx, &sy);
    const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
    if (ix < 0 || iy < 0 || ix >= cairo_image_surface_get_width(dc->surface) ||
        iy >= cairo_image_surface_get_height(dc->surface))
        return CLR_INVALID;
    BeginDraw(dc);
    // Cairo requires a flush before its pixel memory is read directly, otherwise pending drawing
    // could be missed.
    cairo_surface_flush(dc->surface);
    const unsigned char* data = cairo_image_surface_get_data(dc->surface);
    // The row offset is in bytes and the index in 32-bit pixels. Red sits in the higher bits here,
    // but in the lowest byte of a COLORREF, so the channels are unpacked and rebuilt: 0x112233 is
    // returned as 0x332211.
    const uint32_t v = reinterpret_cast<const uint32_t*>(
        data + static_cast<size_t>(iy) * cairo_image_surface_get_stride(dc->surface))[ix];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// ---- paths ------------------------------------------------------------------------------

namespace
{

// Turns the stored path into segments. pathPts and pathTypes run in parallel, one type per point,
// with PT_CLOSEFIGURE as an extra flag on a figure's last point; it is masked off before the kinds
// are compared.
Geometry PathGeometry(const DeviceContext* dc)
{
    Geometry g;
    const auto& p = dc->pathPts;
    const auto& t = dc->pathTypes;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const BYTE kind = t[i] & ~PT_CLOSEFIGURE;
        if (kind == PT_MOVETO)
        {
            g.MoveTo(p[i].x, p[i].y);
        }
        else if (kind == PT_LINETO)
        {
            g.LineTo(p[i].x, p[i].y);
        }
        else if (kind == PT_BEZIERTO && i + 2 < p.size())
        {
            g.CurveTo(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, p[i + 2].x, p[i + 2].y);
            // A curve uses three entries. Skipping to the third lets the test below read the close
            // flag from the curve's end point.
            i += 2;
        }
        if (t[i] & PT_CLOSEFIGURE)
            g.Close();
    }
    return g;
}

// Shared body of FillPath, StrokePath and StrokeAndFillPath. It requires a path finished by
// EndPath, and fails while one is still open or after the last one was used up.
BOOL UsePath(HDC hdc, bool fill, bool stroke, const char* name)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || dc->pathOpen || !dc->pathClosed)
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall(name));
        AddReplay(dc,
                  [fill, stroke](HDC t)
                  {
                      if (fill && stroke)
                          StrokeAndFillPath(t);
                      else if (fill)
                          FillPath(t);
                      else
                          StrokePath(t);
                  });
        AddCallBytes(dc, CallBytes(call_op::DrawPath).I32(fill ? 1 : 0).I32(stroke ? 1 : 0));
    }
    // The geometry is built before the arrays are cleared. The path is consumed even if drawing
    // fails, so a second call without a new path returns FALSE.
    const Geometry g = PathGeometry(dc);
    dc->pathPts.clear();
    dc->pathTypes.clear();
    dc->pathClosed = false;
    ShapeStyle style;
    style.fill = fill;
    style.stroke = stroke;
    style.fillRule = dc->st.polyFillMode;
    // The path is in device pixels already: draw it without the pixel-centre
    // offset a logical outline gets.
    return DrawGeometry(dc, g, style);
}

void FlattenCurve(std::vector<POINT>& out, POINT p0, POINT p1, POINT p2, POINT p3)
{
    const double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                       std::hypot(p3.x - p2.x, p3.y - p2.y);
    // About one line per four pixels of the control polygon's length, held between 2 and 64. A
    // length of 100 gives 25 lines, and a length of 5 gives 2.
    const int n = std::clamp(static_cast<int>(len / 4), 2, 64);
    // Starts at 1 because p0 is already in the output as the previous segment's end. At i = n, t
    // is 1 and the sum reduces to p3, so the curve ends exactly on its end point.
    for (int i = 1; i <= n; ++i)
    {
        const double t = static_cast<double>(i) / n, u = 1 - t;
        const double x =
            u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
        const double y =
            u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
        out.push_back({static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))});
    }
}

} // namespace

BOOL BeginPath(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("BeginPath"));
        AddReplay(dc, [](HDC t) { BeginPath(t); });
        AddCallBytes(dc, CallBytes(call_op::BeginPath));
    }
    // Starting a path discards an earlier one, whether it was finished or still open.
    dc->pathPts.clear();
    dc->pathTypes.clear();
    dc->pathOpen = true;
    dc->pathClosed = false;
    return TRUE;
}

BOOL EndPath(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !dc->pathOpen)
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("EndPath"));
        AddReplay(dc, [](HDC t) { EndPath(t); });
        AddCallBytes(dc, CallBytes(call_op::EndPath));
    }
    // The points stay in place; only the flags change, which unlocks the calls that read or use
    // the path.
    dc->pathOpen = false;
    dc->pathClosed = true;
    return TRUE;
}

BOOL AbortPath(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("AbortPath"));
        AddReplay(dc, [](HDC t) { AbortPath(t); });
        AddCallBytes(dc, CallBytes(call_op::AbortPath));
    }
    // Unlike EndPath, this succeeds without an open path and also drops a finished one.
    dc->pathPts.clear();
    dc->pathTypes.clear();
    dc->pathOpen = false;
    dc->pathClosed = false;
    return TRUE;
}

BOOL CloseFigure(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !dc->pathOpen || dc->pathTypes.empty())
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("CloseFigure"));
        AddReplay(dc, [](HDC t) { CloseFigure(t); });
        AddCallBytes(dc, CallBytes(call_op::CloseFigure));
    }
    // Closing adds no point. It marks the latest one, so at least one point must exist, which the
    // check above ensures.
    dc->pathTypes.back() |= PT_CLOSEFIGURE;
    return TRUE;
}

BOOL FillPath(HDC hdc)
{
    return UsePath(hdc, true, false, "FillPath");
}
BOOL StrokePath(HDC hdc)
{
    return UsePath(hdc, false, true, "StrokePath");
}
BOOL StrokeAndFillPath(HDC hdc)
{
    return UsePath(hdc, true, true, "StrokeAndFillPath");
}

// Replaces each curve in the finished path by short lines. The path stays finished, so it can
// still be read, drawn or used for clipping.
BOOL FlattenPath(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || dc->pathOpen || !dc->pathClosed)
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("FlattenPath"));
        AddReplay(dc, [](HDC t) { FlattenPath(t); });
        AddCallBytes(dc, CallBytes(call_op::FlattenPath));
    }
    std::vector<POINT> pts;
    std::vector<BYTE> types;
    const auto& p = dc->pathPts;
    const auto& t = dc->pathTypes;
    for (size_t i = 0; i < p.size(); ++i)
    {
        const BYTE kind = t[i] & ~PT_CLOSEFIGURE;
        // A curve starts at the point before its first control point, hence the i > 0 condition.
        // This also holds for consecutive curves, where that point is the previous curve's end.
        if (kind == PT_BEZIERTO && i + 2 < p.size() && i > 0)
        {
            // FlattenCurve appends a varying number of points, so the difference in size tells how
            // many line types keep the arrays parallel. It adds at least two, so types.back() is
            // valid, and the curve's close flag moves to the last line.
            const size_t before = pts.size();
            FlattenCurve(pts, p[i - 1], p[i], p[i + 1], p[i + 2]);
            types.insert(types.end(), pts.size() - before, PT_LINETO);
            types.back() |= t[i + 2] & PT_CLOSEFIGURE;
            i += 2;
        }
        else
        {
            pts.push_back(p[i]);
            types.push_back(t[i]);
        }
    }
    // p and t refer to these very members, so they can be replaced only after the loop has
    // finished reading.
    dc->pathPts = std::move(pts);
    dc->pathTypes = std::move(types);
    return TRUE;
}

int GetPath(HDC hdc, POINT* pts, BYTE* types, int count)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || dc->pathOpen || !dc->pathClosed)
        return -1;
    const int n = static_cast<int>(dc->pathPts.size());
    // A count of zero asks for the size, so a caller can allocate and call again. A buffer that is
    // too small gets -1 and nothing is written.
    if (count == 0)
        return n;
    if (count < n || !pts || !types)
        return -1;
    for (int i = 0; i < n; ++i)
    {
        // Path points are kept in device pixels and mapped back with the mapping in force now,
        // which may differ from the one used while drawing.
        pts[i] = MapDPtoLP(dc->st, dc->pathPts[i]);
        types[i] = dc->pathTypes[i];
    }
    return n;
}

BOOL SelectClipPath(HDC hdc, int mode)
{
    DeviceContext* dc = CheckDC(hdc);
    // The mask takes the context's size, so both dimensions must be positive. Parts of the path
    // outside that area do not reach the region.
    if (!dc || dc->pathOpen || !dc->pathClosed || dc->width <= 0 || dc->height <= 0)
        return FALSE;
    // Rasterise the path's interior and take its rows as rectangles.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, dc->width, dc->height);
    cairo_t* cr = cairo_create(mask);
    // Without antialiasing a pixel is either fully in or out, so the scan below can treat a
    // nonzero byte as inside.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const Geometry g = PathGeometry(dc);
    for (const Geometry::Seg& s : g.segs)
    {
        if (s.op == Geometry::OpMove)
            cairo_move_to(cr, s.p[0], s.p[1]);
        else if (s.op == Geometry::OpLine)
            cairo_line_to(cr, s.p[0], s.p[1]);
        else if (s.op == Geometry::OpCurve)
            cairo_curve_to(cr, s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]);
        else
            cairo_close_path(cr);
    }
    cairo_set_fill_rule(cr, dc->st.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING
                                                           : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mask);
    // Starts empty and grows by one rectangle per run of covered pixels.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    auto* r = static_cast<RegionObject*>(rgn);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < dc->height; ++y)
    {
        const unsigned char* row = data + static_cast<size_t>(y) * stride;
        int x = 0;
        while (x < dc->width)
        {
            // Skips uncovered pixels, then measures the covered run: for 0 0 1 1 1 0 the start is
            // 2 and the rectangle is 3 wide and 1 high. If the row ends while skipping, x equals
            // start and nothing is added.
            while (x < dc->width && row[x] == 0)
                ++x;
            const int start = x;
            while (x < dc->width && row[x] != 0)
                ++x;
            if (x > start)
            {
                cairo_rectangle_int_t rc{start, y, x - start, 1};
                cairo_region_union_rectangle(r->region, &rc);
            }
        }
    }
    cairo_surface_destroy(mask);
    // The path is used up before the clip is applied, so it is gone even if ExtSelectClipRgn then
    // fails.
    dc->pathPts.clear();
    dc->pathTypes.clear();
    dc->pathClosed = false;
    const int result = ExtSelectClipRgn(hdc, rgn, mode);
    DeleteObject(rgn);
    // The region type returned by the clip call is reduced to success or failure; an empty clip
    // still counts as success.
    return result != ERROR ? TRUE : FALSE;
}

} // namespace win
