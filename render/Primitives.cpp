/*
 * Draws polylines and filled polygons that may run past the end of a music system, and supplies
 * the geometry, pens, rectangles and glyph boxes that go with them. A shape that reaches the end
 * is cut at a vertical line: the left part is drawn in place, the right part is moved by the
 * distance from this system's end to the next system's start. For a system that begins before the
 * layout page the left part is left out. The view's measure x table, layout page and location are
 * read throughout, so they must describe the system being drawn before a call. Pieces are built in
 * the shared curve buffer when they fit there.
 */
#include "render/Primitives.h"

#include "model/ModeFlags.h"
#include "model/Bounds.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/DrawingContextServices.h"
#include "render/DrawingModesColors.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFontTable.h"
#include "render/ViewDeviceServices.h"
#include "render/ViewDrawingState.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{

// Marks a vertical line and is tested with ==. Slopes between two different int x values stay
// below about 4.3e9 in size, so a computed slope cannot equal it.
constexpr double kVerticalSlope = 1.7e38;
// Points of the curve buffer that DrawAcross keeps free when it decides whether a shape can still
// be split.
constexpr int kSplitReserve = 4;

// The first two x values of a record of the view's measure x table: the
// measure's start and, for the record after a system's last measure, the
// system's end.
struct MeasureXPair
{
    int startX = 0;
    int secondX = 0;
};

// A missing record gives two zeros, which puts the system's end at the system's own x; callers
// need no null test.
MeasureXPair MeasureXOf(ViewDrawingState* view, int row, int slot)
{
    const MeasureXRecord* r = MeasureXRecordAt(view, row, slot);
    return r ? MeasureXPair{r->startX, r->signsEndX} : MeasureXPair{};
}

int RowOf(const ScoreSystem* system, const ViewDrawingState* view)
{
    return SystemRecordRow(system, view);
}

// Slot 1 holds the system's first measure, so the record after the last one is at last - first +
// 2. Measures 5 to 8 take slots 1 to 4, and the end record is slot 5.
int EndSlotOf(const ScoreSystem* system)
{
    return system->lastMeasure - system->firstMeasure + 2;
}

// The index staffCount itself is accepted, so the array must hold staffCount + 1 entries. A
// missing array or an index out of range gives 0; without a document just staff 0 passes.
int StaffOffset(const ScoreSystem* system, const ViewDrawingState* view, int staff)
{
    const int count = view->document ? view->document->staffCount : 0;
    return system->staffOffsets && staff >= 0 && staff <= count ? system->staffOffsets[staff] : 0;
}

// A following system on the same page comes first. Later pages are searched just for a continued
// system, starting after the page the view stands at; otherwise the last system of a page has no
// successor here.
ScoreSystem* NextSystemOf(ScoreSystem* system, ViewDrawingState* view)
{
    if (system->next)
        return static_cast<ScoreSystem*>(system->next);
    if (!IsSystemContinued(system, view) || !view->location.page)
        return nullptr;
    // Pages without systems are passed over, so the successor may lie several pages on.
    for (ScoreObject* p = view->location.page->next; p; p = p->next)
    {
        if (ScoreSystem* first = static_cast<ScorePage*>(p)->firstSystem)
            return first;
    }
    return nullptr;
}

// The split of a point list at a system's cut line.
struct Split
{
    // Position of the cut with the system's own x already added, so it compares directly with the
    // points.
    int cut = 0;
    // Suppresses the left part.
    bool continued = false;
    // Allows the right part; false when there is no system to carry it to.
    bool drawRight = false;
    // Added to each point of the right part.
    win::POINT offset{};
};

// A point exactly on the cut counts as left. Every side test has to go through here, or the counts
// and the pieces would disagree about such points.
bool RightOf(const win::POINT& p, int cut)
{
    return p.x > cut;
}

// The cut is given as a vertical segment over the whole int range, so the edge alone decides. The
// edge (10,0) to (30,10) with the cut at 20 has slope 0.5 and yields (20,5). When there is no
// crossing, out is not written.
bool Crossing(const win::POINT& a, const win::POINT& b, int cut, win::POINT* out)
{
    int x = 0;
    int y = 0;
    if (!SegmentIntersection(a.x, a.y, b.x, b.y, cut, INT_MIN, cut, INT_MAX, &x, &y))
        return false;
    *out = {x, y};
    return true;
}

// Room for the pieces after the caller's points in the curve buffer, or a
// buffer of its own when they would not fit there: every crossing adds a
// point to the side counts.
class PieceBuffer
{
  public:
    PieceBuffer(int callerCount, int needed)
    {
        // The caller's points may be the first callerCount entries of the shared buffer and are
        // still read while pieces are written, so the pieces start behind them.
        if (callerCount >= 0 && callerCount + needed <= gCurvePointCapacity)
        {
            points_ = gCurvePoints + callerCount;
            return;
        }
        own_.resize(static_cast<std::size_t>(needed));
        points_ = own_.data();
    }
    win::POINT* points() { return points_; }

  private:
    win::POINT* points_ = nullptr;
    std::vector<win::POINT> own_;
};

// A closed figure has one more edge, from the last point back to the first; the modulo supplies
// it. The result bounds the number of crossing points that the split can add.
int CountCrossings(const win::POINT* points, int count, int cut, bool closed)
{
    int n = 0;
    const int edges = closed ? count : count - 1;
    for (int i = 0; i < edges; ++i)
        n += RightOf(points[i], cut) != RightOf(points[(i + 1) % count], cut);
    return n;
}

void Move(win::POINT* points, int count, const win::POINT& by)
{
    for (int i = 0; i < count; ++i)
    {
        points[i].x += by.x;
        points[i].y += by.y;
    }
}

// Moves a right-hand run in place, so the buffer's contents must not be used as the original
// points afterwards.
void DrawRun(win::HDC dc, win::POINT* run, int n, bool right, const Split& split)
{
    // One point alone makes no line.
    if (n < 2)
        return;
    if (!right)
    {
        if (!split.continued)
            win::Polyline(dc, run, n);
        return;
    }
    if (split.drawRight)
    {
        Move(run, n, split.offset);
        win::Polyline(dc, run, n);
    }
}

// Walks the line and collects points while they stay on one side. At a change of side the run is
// closed with the crossing point, drawn, and the next run begins at that same crossing, so both
// parts reach the cut without a gap.
void SplitPolyline(win::HDC dc, const win::POINT* points, int count, const Split& split,
                   win::POINT* run)
{
    int n = 0;
    bool right = RightOf(points[0], split.cut);
    run[n++] = points[0];
    for (int i = 1; i < count; ++i)
    {
        const bool side = RightOf(points[i], split.cut);
        if (side != right)
        {
            win::POINT c;
            const bool crossed = Crossing(points[i - 1], points[i], split.cut, &c);
            if (crossed)
                run[n++] = c;
            DrawRun(dc, run, n, right, split);
            n = 0;
            right = side;
            // The crossing is stored again from c because DrawRun may have shifted the copy in the
            // buffer.
            if (crossed)
                run[n++] = c;
        }
        run[n++] = points[i];
    }
    DrawRun(dc, run, n, right, split);
}

// The points of one side of a closed figure with the crossings of its edges.
int SidePolygon(const win::POINT* points, int count, int cut, bool right, win::POINT* out)
{
    // The points keep their order, which lets the crossings close the outline along the cut. For
    // the triangle (0,0), (20,0), (20,10) with the cut at 10, the left side is (0,0), (10,0),
    // (10,5) and the right side (10,0), (20,0), (20,10), (10,5). A figure crossing the cut more
    // than twice still gives one polygon per side.
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        const win::POINT& a = points[i];
        const win::POINT& b = points[(i + 1) % count];
        if (RightOf(a, cut) == right)
            out[n++] = a;
        win::POINT c;
        if (RightOf(a, cut) != RightOf(b, cut) && Crossing(a, b, cut, &c))
            out[n++] = c;
    }
    return n;
}

// Both sides are built in the same buffer one after the other, so the right one must be drawn
// before the left one overwrites it. This also makes the left part paint over the right where they
// overlap.
void SplitPolygon(win::HDC dc, const win::POINT* points, int count, const Split& split,
                  win::POINT* piece)
{
    int n = SidePolygon(points, count, split.cut, true, piece);
    if (n >= 2 && split.drawRight)
    {
        Move(piece, n, split.offset);
        win::Polygon(dc, piece, n);
    }
    n = SidePolygon(points, count, split.cut, false, piece);
    if (n >= 2 && !split.continued)
        win::Polygon(dc, piece, n);
}

using Whole = win::BOOL (*)(win::HDC, const win::POINT*, int);

// Shared path of the polyline and polygon calls. Returns 0 for unusable input or without a device
// context, the GDI result when the shape is drawn whole, and 1 once it has been split or left out.
int DrawAcross(ScoreSystem* system, ViewDrawingState* view, const win::POINT* points, int count,
               bool polygon)
{
    if (!points || count < 2 || !view)
        return 0;
    if (!ViewDrawingState::EnsureViewDC(view))
        return 0;
    const win::HDC dc = view->viewDC.outputDC();
    const Whole whole =
        polygon ? static_cast<Whole>(win::Polygon) : static_cast<Whole>(win::Polyline);
    // A shape of the page itself (no system stood at) crosses no system's end.
    if (!system)
        return whole(dc, points, count);
    // Two positions matter: the end decides whether the shape needs splitting at all, the cut is
    // where it is then divided. A shape wholly left of the end stays in one piece even if it
    // passes the cut.
    const int end = system->x + SystemEndX(system, view);
    Split split;
    split.cut = system->x + SystemCutX(system, view);
    // Taken from the system the view stands at, not from the system passed in.
    split.continued = view->location.system && IsSystemContinued(view->location.system, view);
    int before = 0;
    for (int i = 0; i < count; ++i)
        before += points[i].x < end;
    const int after = count - before;
    // Nothing reaches the end, so there is no right part; on a continued system that leaves
    // nothing to draw.
    if (after == 0)
        return split.continued ? 1 : whole(dc, points, count);
    // A shape too large for the curve buffer is drawn unsplit and runs on past the system's end.
    if (count + std::max(before, after) >= gCurvePointCapacity - kSplitReserve)
        return whole(dc, points, count);
    split.drawRight = system->next != nullptr || split.continued;
    NextSystemOffset(system, &split.offset, view);
    int left = 0;
    for (int i = 0; i < count; ++i)
        left += !RightOf(points[i], split.cut);
    // The larger side plus every crossing is enough for a polygon side, and a polyline run has at
    // most two crossing points. In the triangle example with one point left and two right this
    // gives 2 + 2 + 1 = 5, for pieces of three and four points.
    const int needed =
        std::max(left, count - left) + CountCrossings(points, count, split.cut, polygon) + 1;
    PieceBuffer buffer(count, needed);
    if (polygon)
        SplitPolygon(dc, points, count, split, buffer.points());
    else
        SplitPolyline(dc, points, count, split, buffer.points());
    return 1;
}

// The vertical case must come first: it avoids a division by zero and also the subtraction of
// INT_MIN from INT_MAX, which Crossing would otherwise cause and which overflows an int.
double Slope(int xa, int ya, int xb, int yb)
{
    if (xa == xb)
        return kVerticalSlope;
    if (ya == yb)
        return 0.0;
    return static_cast<double>(yb - ya) / static_cast<double>(xb - xa);
}

// Both limits are included and may come in either order.
bool Within(double v, int a, int b)
{
    return v >= std::min(a, b) && v <= std::max(a, b);
}

} // namespace

// With a layout page starting at measure 9, a system starting at measure 5 is continued and one
// starting at 9 is not. Any null argument or a missing layout page gives false.
bool IsSystemContinued(const ScoreSystem* system, const ViewDrawingState* view)
{
    return system && view && view->layoutPage &&
           system->firstMeasure < view->layoutPage->firstMeasure;
}

// Relative to the system, so callers add system->x. The system must not be null, since its measure
// range is read.
int SystemEndX(ScoreSystem* system, ViewDrawingState* view)
{
    return MeasureXOf(view, RowOf(system, view), EndSlotOf(system)).secondX;
}

// Also relative to system->x; this is the start of the end record, where SystemEndX takes the
// second value of the same record.
int SystemCutX(ScoreSystem* system, ViewDrawingState* view)
{
    return MeasureXOf(view, RowOf(system, view), EndSlotOf(system)).startX;
}

ScoreSystem* SystemAfter(ScoreSystem* system, ViewDrawingState* view)
{
    return system && view ? NextSystemOf(system, view) : nullptr;
}

void NextSystemOffset(ScoreSystem* system, win::POINT* delta, ViewDrawingState* view)
{
    if (!delta)
        return;
    *delta = {0, 0};
    // The offset is zero when there is no next system, so adding it unconditionally leaves points
    // where they are.
    if (!system || !view)
        return;
    ScoreSystem* next = NextSystemOf(system, view);
    if (!next)
        return;
    // The vertical shift runs from the current staff here to the same staff in the next system,
    // since the staff offsets can differ between systems. With y 100 and offset 40 here, y 400 and
    // offset 60 there, it is 460 - 140 = 320.
    const int staff = view->location.staffIndex;
    // From this system's end to the first measure of the next. With the end at 1000 and the next
    // start at 150 the shift is -850, which takes a point at 1020 to 170.
    delta->x = (next->x + MeasureXOf(view, RowOf(next, view), 1).startX) -
               (system->x + SystemEndX(system, view));
    delta->y =
        (next->y + StaffOffset(next, view, staff)) - (system->y + StaffOffset(system, view, staff));
}

void WrapPointToNextSystem(ScoreSystem* system, win::POINT* out, ViewDrawingState* view,
                           const win::POINT* point)
{
    if (!out || !point)
        return;
    *out = *point;
    // The limit is the system's end, not the cut used for splitting; a point exactly on the end
    // already wraps.
    if (!system || !view || point->x < system->x + SystemEndX(system, view))
        return;
    win::POINT delta;
    NextSystemOffset(system, &delta, view);
    out->x += delta.x;
    out->y += delta.y;
}

// Follows the same rule as the split drawing: left of the end a point shows unless the system is
// continued, from the end on it shows if the system is continued or has a successor on its page. A
// layout page without systems shows everything.
int SystemShowsPoint(ScoreSystem* system, ViewDrawingState* view, const win::POINT* point)
{
    if (!view || !view->layoutPage || !view->layoutPage->firstSystem)
        return 1;
    if (!system || !point)
        return 0;
    const bool continued = IsSystemContinued(system, view);
    if (point->x < system->x + SystemEndX(system, view))
        return continued ? 0 : 1;
    return continued || system->next ? 1 : 0;
}

int DrawPolylineAcrossSystems(ScoreSystem* system, ViewDrawingState* view, const win::POINT* points,
                              int count)
{
    return DrawAcross(system, view, points, count, false);
}

int FillPolygonAcrossSystems(ScoreSystem* system, ViewDrawingState* view, const win::POINT* points,
                             int count)
{
    return DrawAcross(system, view, points, count, true);
}

int SegmentIntersection(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int* x,
                        int* y)
{
    const double s1 = Slope(x1, y1, x2, y2);
    const double s2 = Slope(x3, y3, x4, y4);
    // Parallel segments count as not meeting, even when they lie on top of each other. Two
    // vertical ones are caught here as well, as both have the marker slope.
    if (s1 == s2)
        return 0;
    double px;
    double py;
    // The vertical and horizontal cases take one coordinate straight from the input, which keeps
    // it exact and keeps the marker slope out of the arithmetic. After them neither slope is zero
    // or vertical, so the divisions below are defined.
    if (s1 == kVerticalSlope)
    {
        px = x1;
        py = s2 * (px - x3) + y3;
    }
    else if (s2 == kVerticalSlope)
    {
        px = x3;
        py = s1 * (px - x1) + y1;
    }
    else if (s1 == 0.0)
    {
        py = y1;
        px = (py - y3) / s2 + x3;
    }
    else if (s2 == 0.0)
    {
        py = y3;
        px = (py - y1) / s1 + x1;
    }
    else
    {
        // Sets the two line equations equal and solves for x. For (0,0)-(10,10) and (0,10)-(10,0)
        // the slopes are 1 and -1, giving 10 / 2 = 5 and then y = 5.
        px = (s1 * x1 - s2 * x3 + y3 - y1) / (s1 - s2);
        py = s1 * (px - x1) + y1;
    }
    // Truncation precedes the range test, so the test applies to the very values returned. The
    // lines were treated as endless up to here; the test limits them to the segments.
    px = std::trunc(px);
    py = std::trunc(py);
    if (!Within(px, x1, x2) || !Within(px, x3, x4) || !Within(py, y1, y2) || !Within(py, y3, y4))
        return 0;
    if (x)
        *x = static_cast<int>(px);
    if (y)
        *y = static_cast<int>(py);
    return 1;
}

namespace
{

// Parallel strokes of a narrow pen for a wide dashed line on systems whose
// cosmetic pens cannot be wide.
void DrawThickStrokes(ScoreSystem* system, ViewDrawingState* view, const win::POINT* points, int count,
                      int width, int pixel, bool mitred, win::COLORREF colour)
{
    // Strokes lie half a device pixel apart so that they overlap, with at least one unit so that
    // the loops below advance.
    const int step = std::max(pixel / 2, 1);
    DrawingContext& dc = view->viewDC;
    // Lines of five or more points are repeated as a whole, shifted in y; shorter ones are
    // thickened segment by segment across their own direction.
    if (count >= 5)
    {
        win::POINT* copy = new (std::nothrow) win::POINT[static_cast<std::size_t>(count)];
        if (!copy)
        {
            // Without memory for the copy the line still appears, as one narrow stroke.
            DrawPolylineAcrossSystems(system, view, points, count);
            return;
        }
        std::copy(points, points + count, copy);
        for (int used = 0; used < width; used += step)
        {
            DrawPolylineAcrossSystems(system, view, copy, count);
            // The first shift is a whole pixel, later ones shrink to step. With pixel 4 and width
            // 6 step is 2, and the three strokes lie at y offsets 0, 4 and 6.
            for (int i = 0; i < count; ++i)
                copy[i].y += used < pixel ? std::max(step, pixel - used) : step;
        }
        delete[] copy;
        return;
    }
    for (int i = 0; i + 1 < count; ++i)
    {
        win::POINT seg[2] = {points[i], points[i + 1]};
        const bool horizontal = std::abs(seg[1].x - seg[0].x) >= std::abs(seg[1].y - seg[0].y);
        // GDI stops a thin line short of its end point. At inner points the next segment starts
        // there, but after the last one nothing would fill it, so that segment is lengthened by a
        // pixel in its own direction.
        if (i + 2 == count)
        {
            if (horizontal)
                seg[1].x += seg[1].x >= seg[0].x ? pixel : -pixel;
            else
                seg[1].y += seg[1].y >= seg[0].y ? pixel : -pixel;
        }
        for (int used = 0; used < width; used += step)
        {
            win::POINT moved[2] = {seg[0], seg[1]};
            for (win::POINT& p : moved)
                (horizontal ? p.y : p.x) += used;
            DrawPolylineAcrossSystems(system, view, moved, 2);
        }
        // A short solid line at the start of the second and later segments fills the corner, which
        // a gap in the dashes could leave open. The dashed pen has to be selected again afterwards
        // for the next segment.
        if (mitred && i > 0)
        {
            const win::HPEN solid = win::CreatePen(win::PS_SOLID, pixel, colour);
            const win::HGDIOBJ old = dc.SelectObject(solid);
            const int length = horizontal ? 2 * width : width;
            win::POINT corner[2] = {seg[0], seg[0]};
            (horizontal ? corner[1].x : corner[1].y) += length;
            DrawPolylineAcrossSystems(system, view, corner, 2);
            dc.SelectObject(old);
            win::DeleteObject(solid);
        }
    }
}

} // namespace

// Solid pens take the width as it is. Dashed ones use a wide geometric pen on newer systems, and
// on older ones a narrow pen repeated by DrawThickStrokes. The pen is deselected before it is
// deleted, as GDI does not delete a pen still in use.
int DrawStyledPolyline(ScoreSystem* system, ViewDrawingState* view, const win::POINT* points, int count,
                       int penStyle, int width, int greyed, int mitredJoins)
{
    if (!points || count < 2 || !view || !ViewDrawingState::EnsureViewDC(view))
        return 0;
    DrawingContext& dc = view->viewDC;
    const win::COLORREF colour =
        greyed ? CurrentColors().Colour(2) : win::GetTextColor(dc.attributeDC());
    if (penStyle == win::PS_SOLID)
    {
        const win::HPEN pen = win::CreatePen(win::PS_SOLID, width, colour);
        const win::HGDIOBJ old = dc.SelectObject(pen);
        const int result = DrawPolylineAcrossSystems(system, view, points, count);
        dc.SelectObject(old);
        win::DeleteObject(pen);
        return result;
    }
    // The height of one device pixel in logical units, at least 1 so that the pen width and stroke
    // spacing never become zero.
    const int pixel = std::max(dc.DeviceToLogicalY(1), 1);
    const bool older = gWindowsVersion < kNewerWindows;
    win::HPEN pen;
    if (older)
    {
        // CreatePen draws dashes just for pens of one device pixel, hence the cap on the width.
        pen = win::CreatePen(penStyle, std::min(width, pixel), colour);
    }
    else
    {
        const win::LOGBRUSH brush{win::BS_SOLID, colour, 0};
        const win::DWORD style = static_cast<win::DWORD>(penStyle) | win::PS_GEOMETRIC |
                                 (mitredJoins ? win::PS_JOIN_MITER : 0);
        // A negative width would turn into a huge unsigned number, so it is raised to 0.
        pen = win::ExtCreatePen(style, static_cast<win::DWORD>(std::max(width, 0)), &brush, 0,
                                nullptr);
    }
    const win::HGDIOBJ old = dc.SelectObject(pen);
    int result = 1;
    // While gPlayerBusy is set, the older systems also make do with a single narrow stroke.
    if (!older || gPlayerBusy || width <= pixel)
        result = DrawPolylineAcrossSystems(system, view, points, count);
    else
        DrawThickStrokes(system, view, points, count, width, pixel, mitredJoins != 0, colour);
    dc.SelectObject(old);
    win::DeleteObject(pen);
    return result;
}

void NormalizeRect(win::RECT* rect)
{
    if (!rect)
        return;
    if (rect->left > rect->right)
        std::swap(rect->left, rect->right);
    if (rect->top > rect->bottom)
        std::swap(rect->top, rect->bottom);
}

void ExtendRect(win::RECT* rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return;
    win::RECT given{left, top, right, bottom};
    NormalizeRect(&given);
    // All four edges at zero mean an empty rectangle, which takes the new area instead of growing
    // from the origin. A flat rectangle elsewhere is still extended.
    if (rect->left == 0 && rect->top == 0 && rect->right == 0 && rect->bottom == 0)
    {
        *rect = given;
        return;
    }
    rect->left = std::min(rect->left, given.left);
    rect->top = std::min(rect->top, given.top);
    rect->right = std::max(rect->right, given.right);
    rect->bottom = std::max(rect->bottom, given.bottom);
}

void UnionRectInto(win::RECT* rect, const win::RECT* other)
{
    if (!rect || !other)
        return;
    // Stricter than ExtendRect: a target without width or height counts as empty and is replaced,
    // so the bounds of a purely horizontal line are not kept.
    if (rect->left >= rect->right || rect->top >= rect->bottom)
    {
        *rect = *other;
        NormalizeRect(rect);
        return;
    }
    ExtendRect(rect, other->left, other->top, other->right, other->bottom);
}

// The edges lie on the outermost points themselves, so a horizontal line gives top equal to
// bottom. On failure the rectangle is zeroed, which ExtendRect takes as empty.
int BoundsOfPoints(const win::POINT* points, int count, win::RECT* rect)
{
    if (!rect)
        return 0;
    *rect = {};
    if (!points || count <= 0)
        return 0;
    *rect = {points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < count; ++i)
    {
        rect->left = std::min(rect->left, points[i].x);
        rect->top = std::min(rect->top, points[i].y);
        rect->right = std::max(rect->right, points[i].x);
        rect->bottom = std::max(rect->bottom, points[i].y);
    }
    return 1;
}

// Uses the current pen and leaves the interior untouched, as no brush is involved.
void DrawRectOutline(ViewDrawingState* view, int left, int top, int right, int bottom)
{
    if (!ViewDrawingState::EnsureViewDC(view))
        return;
    DrawingContext& dc = view->viewDC;
    dc.MoveTo(left, top, nullptr);
    dc.LineTo(right, top);
    dc.LineTo(right, bottom);
    dc.LineTo(left, bottom);
    dc.LineTo(left, top);
}

// Callers must test for GDI_ERROR before reading the record, because the early exits leave it
// unwritten.
win::DWORD GetViewGlyphMetrics(ViewDrawingState* view, unsigned character, GlyphMetricsRecord* out)
{
    if (!view || !out || !ViewDrawingState::EnsureViewDC(view))
        return win::GDI_ERROR;
    DrawingContext& dc = view->viewDC;
    const win::HDC attribute = dc.attributeDC();
    win::TEXTMETRICA text;
    if (!win::GetTextMetrics(attribute, &text))
        return win::GDI_ERROR;
    win::GLYPHMETRICS glyph;
    win::MAT2 identity;
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    const win::DWORD result =
        win::GetGlyphOutline(attribute, character, win::GGO_METRICS, &glyph, 0, nullptr, &identity);
    // The six lengths in one mapping call: each axis maps on its own, so a
    // length is its end less the mapped origin.
    win::POINT p[4] = {
        {0, 0},
        {static_cast<win::LONG>(glyph.gmBlackBoxX), static_cast<win::LONG>(glyph.gmBlackBoxY)},
        {glyph.gmptGlyphOrigin.x, glyph.gmptGlyphOrigin.y},
        {glyph.gmCellIncX, glyph.gmCellIncY}};
    // If the mapping fails, all six lengths become zero.
    if (!win::DPtoLP(attribute, p, 4))
        for (win::POINT& point : p)
            point = {0, 0};
    const long width = p[1].x - p[0].x;
    const long height = p[1].y - p[0].y;
    const long originX = p[2].x - p[0].x;
    const long originY = p[2].y - p[0].y;
    const long advanceX = p[3].x - p[0].x;
    const long advanceY = p[3].y - p[0].y;
    // The record holds 16-bit values, so lengths have to fit that range.
    const auto word = [](long value) { return static_cast<std::int16_t>(value); };
    std::int16_t* m = out->m;
    m[0] = word(text.tmAscent);
    m[1] = word(text.tmDescent);
    // Text metrics are already logical and mix directly with the mapped lengths. With ascent 80,
    // origin 60 and height 75, the ink starts 20 below the cell top, rises 60 above the baseline
    // and hangs 15 below it.
    m[2] = word(text.tmAscent - originY);
    m[3] = word(advanceY - text.tmAscent);
    m[4] = word(originY);
    m[5] = word(height - originY);
    m[6] = word(advanceX);
    m[7] = word(height + text.tmAscent);
    m[8] = word(width);
    m[9] = word(height);
    m[10] = word(originX);
    // The space right of the ink: an advance of 35 with origin 2 and width 30 leaves 3.
    m[11] = word(advanceX - originX - width);
    return result;
}

void GlyphBoundingRect(ViewDrawingState* view, int glyph, int x, int y, int centred, win::RECT* rect)
{
    if (!view || !rect)
        return;
    // The mask keeps the value within 0 to 255 for the map lookup.
    int character = glyph & 0xFF;
    const DocumentMusicFont* fonts = MusicFontOfDocument(view->document);
    const int index = fonts ? fonts->musicFontIndex : 0;
    if (index > 0 && index < kMusicFontRecords)
    {
        // The working map takes precedence over the base map. An entry of zero means no
        // replacement, and the character stays as given.
        const MusicFontRecord& record = gMusicFontTable[index];
        const CharMapEntry* map = record.workingMap ? record.workingMap : record.baseMap;
        if (map && map[character].character)
            character = map[character].character;
    }
    GlyphMetricsRecord m;
    // On failure the caller's rectangle is left as it was.
    if (GetViewGlyphMetrics(view, static_cast<unsigned>(character), &m) == win::GDI_ERROR)
        return;
    // Without centring the right edge comes to x plus the full advance: origin 2, width 30 and
    // remainder 3 span x + 2 to x + 35. In y the box is placed around the baseline, with y growing
    // downwards.
    if (centred)
        UnionBoundsCoords(rect, x - (m.m[8] >> 1), y - m.m[4], x + m.m[10] + (m.m[8] >> 1),
                          y + m.m[5]);
    else
        UnionBoundsCoords(rect, x + m.m[10], y - m.m[4], x + m.m[10] + m.m[8] + m.m[11],
                          y + m.m[5]);
}
