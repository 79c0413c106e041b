#include "text/LineObject.h"

#include "model/Bounds.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "notes/CurveShapes.h"
#include "render/DrawingContextServices.h"
#include "render/Primitives.h"
#include "render/ViewDevice.h"
#include "text/BoxObject.h"
#include "view/ScoreView.h"
#include "win/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int kPeriod = 128;
constexpr int kArrowLength = 128;
constexpr int kArrowHalfBase = 64;
// One period of the wave: a closed band of four Bezier segments.
constexpr win::POINT kWavePeriod[13] = {{0, 0},    {26, -32}, {54, -32}, {80, 0},  {96, 19},
                                        {112, 19}, {128, 0},  {102, 32}, {74, 32}, {48, 0},
                                        {32, -19}, {16, -19}, {0, 0}};
// Below this many device pixels per period the wave is outlined, not filled.
constexpr int kFilledWavePixels = 8;

int Sign(int v)
{
    return v < 0 ? -1 : 1;
}

win::POINT Shaped(win::POINT p, const WaveLayout& wave, int ySign)
{
    if (wave.transposed)
        return {p.y, ySign < 0 ? p.x - kPeriod : p.x};
    if (wave.cosine == 1.0 && wave.sine == 0.0)
        return p;
    return {static_cast<int>(p.x * wave.cosine - p.y * wave.sine),
            static_cast<int>(p.x * wave.sine + p.y * wave.cosine)};
}

void AddPoints(win::RECT* bounds, const win::POINT* points, int count)
{
    for (int i = 0; i < count; ++i)
        UnionBoundsCoords(bounds, points[i].x, points[i].y, points[i].x, points[i].y);
}

void DrawWave(ScoreView* view, win::POINT start, int dx, int dy, bool arrow, win::RECT* bounds)
{
    const WaveLayout wave = LayOutWave(dx, dy, arrow);
    const int ySign = Sign(dy);
    win::POINT period[kMaxFlattenedPoints];
    int count = 0;
    const win::HDC dc = view->viewDC.outputDC();
    if (!bounds && dc)
        count = FlattenBezier(dc, kWavePeriod, 13, period);
    else
    {
        // The control points hold the curve: their box is the period's.
        count = 13;
        std::copy(std::begin(kWavePeriod), std::end(kWavePeriod), period);
    }
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        period[i] = Shaped(period[i], wave, ySign);
    const bool filled = view->viewDC.LogicalToDeviceX(kPeriod) >= kFilledWavePixels;
    win::POINT at = start;
    win::POINT placed[kMaxFlattenedPoints];
    for (int n = 0; n < wave.periods; ++n)
    {
        for (int i = 0; i < count; ++i)
            placed[i] = {period[i].x + at.x, period[i].y + at.y};
        if (bounds)
            AddPoints(bounds, placed, count);
        else if (filled)
            FillPolygonAcrossSystems(view->location.system, view, placed, count);
        else
            DrawPolylineAcrossSystems(view->location.system, view, placed, count);
        at.x += wave.step.x;
        at.y += wave.step.y;
    }
}
} // namespace

int LineObject::Assign(ScoreObject* other)
{
    if (!other || other->typeId != typeId || other == this)
        return 0;
    auto* line = static_cast<LineObject*>(other);
    anchor = line->anchor;
    dx = line->dx;
    dy = line->dy;
    reserved = line->reserved;
    style = line->style;
    width = line->width;
    return 1;
}

WaveLayout LayOutWave(int dx, int dy, bool arrow)
{
    const int a = arrow ? kArrowLength : 0;
    WaveLayout wave{1, {kPeriod, 0}, false, 1.0, 0.0};
    if (dx == 0)
    {
        const int length = std::max(std::abs(dy) - a, kPeriod);
        wave.periods = (length + kPeriod - 1) / kPeriod;
        wave.transposed = true;
        wave.step = {0, dy < 0 ? -kPeriod : kPeriod};
    }
    else if (dy == 0)
    {
        wave.periods = dx - a >= kPeriod ? (dx - a + kPeriod - 1) / kPeriod : 1;
    }
    else
    {
        const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        const int d = static_cast<int>(length);
        wave.periods = std::max(d - a, kPeriod) / kPeriod;
        // A wave cut short keeps periods of 128 units along the line.
        const double span =
            wave.periods > kMaxWavePeriods ? length : static_cast<double>(kPeriod) * wave.periods;
        wave.cosine = dx / span;
        wave.sine = dy / span;
        const int stepY = std::abs(static_cast<int>(kPeriod * wave.sine));
        wave.step = {static_cast<int>(kPeriod * wave.cosine), dy < 0 ? -stepY : stepY};
    }
    // A line from a damaged file can be far longer than any page.
    wave.periods = std::clamp(wave.periods, 1, kMaxWavePeriods);
    return wave;
}

void LineArrowHead(win::POINT end, int dx, int dy, int widthUnits, win::POINT out[3])
{
    const int length = std::max(kArrowLength, 2 * widthUnits);
    const int half = std::max(kArrowHalfBase, widthUnits);
    win::POINT head[3];
    if (dy == 0)
    {
        head[0] = {0, -half};
        head[1] = {0, half};
        head[2] = {dx < 0 ? -length : length, 0};
    }
    else if (dx == 0)
    {
        head[0] = {-half, 0};
        head[1] = {0, dy < 0 ? -length : length};
        head[2] = {half, 0};
    }
    else
    {
        const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        const double c = dx / d;
        const double s = dy / d;
        const win::POINT flat[3] = {{0, -half}, {0, half}, {length, 0}};
        for (int i = 0; i < 3; ++i)
            head[i] = {static_cast<int>(flat[i].x * c - flat[i].y * s),
                       static_cast<int>(flat[i].x * s + flat[i].y * c)};
    }
    for (int i = 0; i < 3; ++i)
        out[i] = {end.x + head[i].x, end.y + head[i].y};
}

void LineObject::DrawLineAt(ScoreView* view, int x, int y, win::RECT* bounds)
{
    if (!view || (!bounds && !view->viewDC.outputDC() && !PrepareViewDC(view)))
        return;
    const win::POINT start{x, y};
    const win::POINT end{x + dx, y + dy};
    // Left to right.
    const bool swapped = start.x > end.x;
    const win::POINT from = swapped ? end : start;
    const win::POINT to = swapped ? start : end;
    const int kind = style & kKindMask;
    int w = LineWidthUnits(width);
    if (kind == kWavy)
    {
        w = 0;
        DrawWave(view, from, to.x - from.x, to.y - from.y, (style & kArrowBit) != 0, bounds);
    }
    else if (kind == kBarline)
    {
        // PENDING: drawn through the barline groups of its system.
        w = 0;
    }
    else
    {
        // Kinds past the table draw as a solid line.
        static constexpr int kPenStyles[] = {win::PS_SOLID, win::PS_DOT, win::PS_DASH};
        const int pen = kind < 3 ? kPenStyles[kind] : win::PS_SOLID;
        const win::POINT points[2] = {from, to};
        if (bounds)
            AddPoints(bounds, points, 2);
        else
            DrawStyledPolyline(view->location.system, view, points, 2, pen, w,
                               ShouldDrawGreyed(this, view), 0);
    }
    if (!(style & kArrowBit))
        return;
    win::POINT head[3];
    LineArrowHead(end, dx, dy, w, head);
    if (bounds)
        AddPoints(bounds, head, 3);
    else
        win::Polygon(view->viewDC.outputDC(), head, 3);
}

void LineObject::Draw(ScoreView* view, int)
{
    if (!view)
        return;
    const int kind = OwnerKind();
    if (kind == OwnerKindOf::Page && view->scrollView)
        return;
    win::POINT start{};
    if (kind == OwnerKindOf::NoteOrRest)
    {
        // A line whose note cannot be found is left undrawn.
        if (!AnchorToPoint(view, &start, &anchor))
            return;
    }
    else
    {
        AnchoredPositionsToPoints(view, kind, &start, &anchor, 1);
    }
    DrawLineAt(view, start.x, start.y, nullptr);
}
