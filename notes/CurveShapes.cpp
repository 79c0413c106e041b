/*
 * Holds a curve of two Beziers as eight points, re-shapes it when a handle is dragged, and draws
 * it. MeasureCurveFrame turns page points into the shared gCurveFrame, where the chord lies along
 * x; fits and drags work there, and the placing functions write the result back to page points or
 * grips. The length p[4].x also marks the frame as filled, so it must be set to 0 before a new
 * measuring. Fits scale from gCurveReference, which a measuring with remember refreshes. Drawing
 * is separate: it flattens the curves into gCurvePoints, then strokes or fills them.
 */
#include "notes/CurveShapes.h"

#include "model/DocumentSettings.h"
#include "model/ScoreDocument.h"
#include "render/DrawingModes.h"
#include "render/DrawingModesColors.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

CurveFrame gCurveFrame;
CurveReference gCurveReference;
CurveMetrics gCurveMetrics;
// NormalizeCurvePoints stores the thickness here, and the fits made by later drags reuse it.
int gCurveThickness = 0;
int gCurvePointCount = 0;
// Raised by a failed flattening and cleared by DrawCurveShape before it flattens. A successful
// FlattenBezier leaves it as it was.
std::uint8_t gCurveFlattenFailed = 0;

namespace
{
// A third of 32 is about 10.7, so the cap at a third of the length in FitTangent cannot fall below
// the shortest tangent of 10.
constexpr float kShortestLength = 32;
constexpr float kReferenceLength = 640;
constexpr float kReferenceTangent = 150;
constexpr float kReferenceHeight = 224;
constexpr float kShortestTangent = 10;
constexpr float kLowestHeight = 16;
// Wins over a smaller gCurveThickness: a thickness of 0 still sets the inner heights 7 inside the
// outer ones.
constexpr float kThinnestStep = 7;
constexpr float kLowestInnerHeight = 9;
// Inner handles are drawn this far along the chord from their points.
constexpr float kInnerHandleShift = 384;
constexpr int kZoomThreshold = 10;
constexpr int kDirectZoomThreshold = 6;
constexpr int kGreyedColourEntry = 2;

int SignOf(double value)
{
    return value > 0 ? 1 : value < 0 ? -1 : 0;
}

float Abs(float value)
{
    return std::fabs(value);
}

// Recovers a frame whose outer controls have left the chord's span. The larger height goes to both
// with its sign, so heights of -40 and 25 both become -40. The fit that follows reads just the
// signs of these heights and takes its sizes from gCurveReference, so both outer controls end up
// on the same side.
void OuterThirds(CurveFrame& f)
{
    const float length = f.p[4].x;
    f.p[2].x = length / 3;
    f.p[3].x = length - f.p[2].x;
    const float y = Abs(f.p[3].y) > Abs(f.p[2].y) ? f.p[3].y : f.p[2].y;
    f.p[2].y = f.p[3].y = y;
    FitCurveToLength(0);
}

// Stores sizes without signs: heights as distances from the chord, tangents as distances from the
// nearer end. Which side the arch is on stays in the frame, and the fit has to get it from there
// or from its sign argument.
void RememberMetrics(const CurveFrame& f)
{
    const float length = f.p[4].x;
    const auto& p = f.p;
    // The values follow the member order of CurveReference: length, then outer heights and
    // tangents, then inner heights and tangents. Reordering those members would mix them up
    // without a compile error.
    gCurveReference = CurveReference{length,
                                     {Abs(p[2].y), Abs(p[3].y)},
                                     {Abs(p[2].x), Abs(length - p[3].x)},
                                     {Abs(p[5].y), Abs(p[6].y)},
                                     {Abs(p[5].x), Abs(length - p[6].x)}};
    CurveMetrics& m = gCurveMetrics;
    m.innerTangent[0] = Abs(p[5].x);
    m.innerTangent[1] = Abs(length - p[6].x);
    m.heightDifference[0] = Abs(Abs(p[5].y) - Abs(p[2].y));
    m.heightDifference[1] = Abs(Abs(p[6].y) - Abs(p[3].y));
    m.innerHeight[0] = Abs(p[5].y);
    m.innerHeight[1] = Abs(p[6].y);
    m.outerHeight[0] = Abs(p[2].y);
    m.outerHeight[1] = Abs(p[3].y);
    m.outerTangent[0] = Abs(p[2].x);
    m.outerTangent[1] = Abs(length - p[3].x);
}

// Scales one tangent, then limits it. Growth stops at 150 or at the reference if that is larger, a
// lower limit lifts it, and a third of the chord caps it. With reference 60 at length 320 and a
// new length of 480, scaling gives 90, the lower limit is 0.75 * 150 = 112.5, the cap is 160, and
// the result is 112.5. The inner tangents pass 640 as growingFloor, so in the same case their
// lower limit is 480 and the cap of 160 decides.
float FitTangent(float reference, float scale, float k, float third, bool growing,
                 float growingFloor)
{
    float a = std::min(reference * scale, std::max(reference, kReferenceTangent));
    const float lower = growing && gCurveReference.length < kReferenceLength
                            ? std::min(k * growingFloor, kReferenceLength)
                            : std::min(reference * k, reference);
    a = std::max(a, lower);
    a = std::min(a, third);
    return a < kShortestTangent ? kShortestTangent : a;
}

// A value of exactly 0 counts as positive, so the fit raises a flat control to the positive side.
float SignedBy(float value, float magnitude)
{
    return value < 0 ? -magnitude : magnitude;
}

// Half away from zero.
long RoundAway(double value)
{
    return std::lround(value);
}

// Rounds the move from the present position, not the position itself. From 10 to 9.5 the move of
// -0.5 becomes -1 and gives 9, where rounding 9.5 directly would give 10. A point less than half a
// unit from its place stays put.
win::POINT PagePointOf(CurvePointF frame, const win::POINT& start, const win::POINT& present)
{
    const CurvePointF page = RotateOutOfFrame(frame);
    const double tx = page.x + start.x;
    const double ty = page.y + start.y;
    return {static_cast<win::LONG>(present.x + RoundAway(tx - present.x)),
            static_cast<win::LONG>(present.y + RoundAway(ty - present.y))};
}

// Marks which frame indexes the placing writes, and the fit of a dragged end.
void PrepareFrame(bool marks[CurveFrame::kPoints], const int* indexes, int dragged, int ctrlHeld)
{
    CurveFrame& f = gCurveFrame;
    for (int i = 0; i < CurveFrame::kPoints; ++i)
        marks[i] = false;
    // The list ends at its first 0, so index 0 cannot be asked for. A null list marks nothing, and
    // a value outside the frame is skipped.
    for (const int* i = indexes; i && *i; ++i)
        if (*i > 0 && *i < CurveFrame::kPoints)
            marks[*i] = true;
    // A control that was dragged to or past its own end of the chord is caught here, and the frame
    // is fitted afresh from the reference.
    if (f.p[3].x >= f.p[4].x || f.p[2].x <= 0)
        OuterThirds(f);
    // Just a dragged end changes the length and needs a fit. Callers that have already shaped the
    // frame pass dragged 0 or ctrlHeld 1 to keep their shape.
    if (!ctrlHeld && (dragged == 1 || dragged == 4))
    {
        CurveFrame before = f;
        // When both outer controls lie on one side, that side is forced on the inner ones too. An
        // S shape gives 0, so each control keeps its own side.
        const int sign = SignOf(f.p[2].y) == SignOf(f.p[3].y) ? SignOf(f.p[2].y) : 0;
        FitCurveToLength(sign);
        // Points moved by the fit are marked even if the caller did not list them. That can
        // include the end, when the fit raises a short chord to the least length.
        for (int i = 1; i < CurveFrame::kPoints; ++i)
            if (before.p[i].x != f.p[i].x || before.p[i].y != f.p[i].y)
                marks[i] = true;
    }
    // The middle handle sits at half the mean height of the four controls: 112, 112, 88 and 88
    // give 50. It is set after the comparison above, so it is written back just when the caller
    // lists 7.
    f.p[7] = {f.p[4].x / 2, (f.p[2].y + f.p[3].y + f.p[5].y + f.p[6].y) / 8};
}

bool CtrlHeld()
{
    return (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0;
}
} // namespace

// Finds the turn that lays the chord along positive x. The y difference is taken as start minus
// end, which the signs in the two rotations rely on. For a chord from (0, 0) to (300, 400) the
// cosine is 0.6 and the sine -0.8, and RotateIntoFrame takes the end to (500, 0).
void SetFrameDirection(CurvePointF start, CurvePointF end)
{
    const double dy = static_cast<double>(start.y) - end.y;
    const double dx = static_cast<double>(end.x) - start.x;
    double r;
    if (dy == 0)
        r = dx;
    else if (dx == 0)
        r = dy;
    else
        r = std::sqrt(dx * dx + dy * dy);
    // Start and end coincide: dividing by 1 leaves sine and cosine at 0, and the rotations then
    // return points unchanged.
    if (r == 0)
        r = 1;
    gCurveFrame.sine = dy / r;
    gCurveFrame.cosine = dx / r;
    gCurveFrame.cosineSign = SignOf(gCurveFrame.cosine);
    gCurveFrame.sineSign = SignOf(gCurveFrame.sine);
}

CurvePointF RotateIntoFrame(CurvePointF point)
{
    const double c = gCurveFrame.cosine;
    const double s = gCurveFrame.sine;
    // Level and upright chords are not turned. An upright chord therefore has length 0 in the
    // frame, and a level one running left has a negative length. RotateOutOfFrame skips the same
    // cases, so the pair stays inverse.
    if (c == 0 || s == 0)
        return point;
    return {static_cast<float>(point.x * c - point.y * s),
            static_cast<float>(point.x * s + point.y * c)};
}

CurvePointF RotateOutOfFrame(CurvePointF point)
{
    const double c = gCurveFrame.cosine;
    const double s = gCurveFrame.sine;
    if (c == 0 || s == 0)
        return point;
    return {static_cast<float>(point.x * c + point.y * s),
            static_cast<float>(-point.x * s + point.y * c)};
}

int MeasureCurveFrame(const win::POINT points[CurveFrame::kPoints], int remember)
{
    CurveFrame& f = gCurveFrame;
    // A filled frame is kept, and new page points are ignored until the length is reset. The
    // remember argument has no effect on this path either.
    if (f.p[4].x > 0)
        return 1;
    for (int i = 0; i < CurveFrame::kPoints; ++i)
        f.p[i] = {static_cast<float>(points[i].x), static_cast<float>(points[i].y)};
    // The start is subtracted from the others before it is zeroed itself. Index 0 is left in page
    // coordinates.
    for (int i = 2; i < CurveFrame::kPoints; ++i)
        f.p[i] = {f.p[i].x - f.p[1].x, f.p[i].y - f.p[1].y};
    f.p[1] = {0, 0};
    SetFrameDirection(f.p[1], f.p[4]);
    for (int i = 2; i < CurveFrame::kPoints; ++i)
        f.p[i] = RotateIntoFrame(f.p[i]);
    if (f.p[3].x >= f.p[4].x || f.p[2].x <= 0)
        OuterThirds(f);
    // Taken after the repair above, so the reference describes the shape the frame now has.
    if (remember)
        RememberMetrics(f);
    return 1;
}

// Sizes each side on its own from the reference, and reads from the frame just the length and, for
// sign 0, the sides the controls lie on. It can therefore run again without the shape drifting, as
// long as the reference stays the same.
void FitCurveToLength(int sign)
{
    CurveFrame& f = gCurveFrame;
    CurveReference& r = gCurveReference;
    // The clamps are written back to the shared reference and frame, not to local copies. They
    // also keep the scale free of a division by zero.
    r.length = std::max(r.length, kShortestLength);
    f.p[4].x = std::max(f.p[4].x, kShortestLength);
    const float length = f.p[4].x;
    const float scale = length / r.length;
    const bool growing = scale >= 1;
    const float k = length / kReferenceLength;
    const float third = length / 3;
    const float a1 = FitTangent(r.outerTangent[0], scale, k, third, growing, kReferenceTangent);
    const float a2 = FitTangent(r.outerTangent[1], scale, k, third, growing, kReferenceTangent);
    const float i1 = FitTangent(r.innerTangent[0], scale, k, third, growing, kReferenceLength);
    const float i2 = FitTangent(r.innerTangent[1], scale, k, third, growing, kReferenceLength);
    f.p[2].x = a1;
    f.p[3].x = length - a2;
    f.p[5].x = i1;
    f.p[6].x = length - i2;
    float outer[2];
    float inner[2];
    for (int i = 0; i < 2; ++i)
    {
        // The taller of the outer and inner heights sets the size, so a side whose inner curve had
        // crossed the outer one still gets a full arch.
        const float h = std::max(r.outerHeight[i], r.innerHeight[i]);
        float b = std::min(h * scale, std::max(h, kReferenceHeight));
        // A growing curve from a short, low reference is lifted toward the standard arch. Height
        // 100 at length 320, fitted to 480, scales to 150 but is raised to 0.75 * 224 = 168.
        const float lower = growing && r.length < kReferenceLength && h < kReferenceHeight
                                ? std::min(k * kReferenceHeight, kReferenceHeight)
                                : std::min(h * k, h);
        b = std::max(b, lower);
        if (b < kLowestHeight)
            b = kLowestHeight;
        // The step is at most half the height unless 7 is larger. Height 112 with thickness 24
        // gives an inner height of 88; at the lowest height of 16 a step of 8 would leave 8, which
        // is then raised to 9.
        const float step =
            std::max(std::min(static_cast<float>(gCurveThickness), b / 2), kThinnestStep);
        outer[i] = b;
        inner[i] = std::max(b - step, kLowestInnerHeight);
    }
    if (sign != 0)
    {
        const auto s = static_cast<float>(sign);
        f.p[2].y = s * outer[0];
        f.p[3].y = s * outer[1];
        f.p[5].y = s * inner[0];
        f.p[6].y = s * inner[1];
        return;
    }
    f.p[2].y = SignedBy(f.p[2].y, outer[0]);
    f.p[3].y = SignedBy(f.p[3].y, outer[1]);
    f.p[5].y = SignedBy(f.p[5].y, inner[0]);
    f.p[6].y = SignedBy(f.p[6].y, inner[1]);
}

// Needs gCurveFrame measured from the same curve, with points[1] already at the start wanted,
// because the frame's positions are added to it. The dragged point is left where the caller put
// it, so rounding cannot pull it from under the mouse.
void PlaceCurvePoints(win::POINT points[CurveFrame::kPoints], const int* indexes, int dragged,
                      int ctrlHeld)
{
    bool marks[CurveFrame::kPoints];
    PrepareFrame(marks, indexes, dragged, ctrlHeld);
    const win::POINT start = points[1];
    for (int i = 1; i < CurveFrame::kPoints; ++i)
        if (marks[i] && i != dragged)
            points[i] = PagePointOf(gCurveFrame.p[i], start, points[i]);
}

int NormalizeCurvePoints(win::POINT points[CurveFrame::kPoints], int thickness, int sign)
{
    gCurveFrame.p[4].x = 0;
    MeasureCurveFrame(points, 1);
    CurveReference& r = gCurveReference;
    const auto mean = [](float* pair) { pair[0] = pair[1] = (pair[0] + pair[1]) / 2; };
    mean(gCurveMetrics.outerTangent);
    mean(gCurveMetrics.outerHeight);
    mean(gCurveMetrics.innerTangent);
    mean(gCurveMetrics.innerHeight);
    mean(gCurveMetrics.heightDifference);
    // The fit works from the reference: it takes the averaged shape.
    for (int i = 0; i < 2; ++i)
    {
        r.outerTangent[i] = gCurveMetrics.outerTangent[i];
        r.outerHeight[i] = gCurveMetrics.outerHeight[i];
        r.innerTangent[i] = gCurveMetrics.innerTangent[i];
        r.innerHeight[i] = gCurveMetrics.innerHeight[i];
    }
    gCurveThickness = thickness;
    // The reference length is the measured one, so the scale is 1, which counts as growing. A
    // short curve is thus lifted too: at length 320 a mean outer tangent of 60 becomes 0.5 * 150 =
    // 75.
    FitCurveToLength(sign);
    static constexpr int kPlaced[] = {2, 3, 5, 6, 7, 0};
    // Dragged 0 and ctrlHeld 1 keep the fit from running a second time.
    PlaceCurvePoints(points, kPlaced, 0, 1);
    return 1;
}

int DragCurveEnd(win::POINT points[CurveFrame::kPoints], const win::POINT& delta, int ctrlHeld)
{
    const win::POINT target{points[4].x + delta.x, points[4].y + delta.y};
    // The shape as the drag finds it is the reference of the fit.
    gCurveFrame.p[4].x = 0;
    MeasureCurveFrame(points, 1);
    // Which way the chord runs, by its x run: a level chord's cosine is 1
    // either way, so it cannot tell.
    const int oldSign = SignOf(points[4].x - points[1].x);
    const int newSign = SignOf(target.x - points[1].x);
    // The points are still as they were at this return, but the frame and the reference have been
    // measured anew.
    if (newSign == 0)
        return 0;
    static constexpr int kPlaced[] = {2, 3, 5, 6, 7, 0};
    if (newSign != oldSign)
    {
        // The end passed the start: the chain is numbered the other way
        // round, so the dragged end is the start and the arch keeps its side.
        const win::POINT old[CurveFrame::kPoints] = {points[0], points[1], points[2], points[3],
                                                     points[4], points[5], points[6], points[7]};
        points[0] = points[1] = target;
        points[2] = old[3];
        points[3] = old[2];
        points[4] = old[1];
        points[5] = old[6];
        points[6] = old[5];
        gCurveFrame.p[4].x = 0;
        MeasureCurveFrame(points, 1);
        // The mouse now holds point 1, so that is the one left alone, and the old start has become
        // the fixed end.
        PlaceCurvePoints(points, kPlaced, 1, ctrlHeld);
        return 1;
    }
    points[4] = target;
    gCurveFrame.p[4].x = 0;
    // Measured without remember: the reference must keep the shape from before the move, or the
    // fit would scale from the new length and change nothing in proportion.
    MeasureCurveFrame(points, 0);
    PlaceCurvePoints(points, kPlaced, 4, ctrlHeld);
    return 1;
}

namespace
{
// Moves a control height that lies on the chord off it, toward the drag.
void LiftOffChord(CurvePointF& control, const CurvePointF& partner, float dy)
{
    const float step = dy < 0 ? -1.0f : 1.0f;
    if (control.y != 0)
        return;
    // The step is 1, or 2 when the partner is flat as well. For a flat pair DragCurveControl lifts
    // the outer to 2 first, and the inner, whose partner is then off the chord, to 1, so the two
    // stay apart.
    control.y += step;
    if (partner.y == 0)
        control.y += step;
}

// The start dragged by delta: the end stays, the shape is made symmetric
// and fitted to the new length (with Ctrl only the start moves).
int DragCurveStart(win::POINT points[CurveFrame::kPoints], const win::POINT& delta, int ctrlHeld)
{
    const win::POINT target{points[1].x + delta.x, points[1].y + delta.y};
    const int oldSign = SignOf(points[4].x - points[1].x);
    // The sign is taken from the dragged start toward the fixed end, to match the direction used
    // for oldSign.
    const int newSign = SignOf(points[4].x - target.x);
    if (newSign == 0)
        return 0;
    if (ctrlHeld)
    {
        // Index 0 moves along with the start, here and in the other paths that set the start.
        points[0] = points[1] = target;
        return 1;
    }
    static constexpr int kPlaced[] = {2, 3, 5, 6, 7, 0};
    if (newSign != oldSign)
    {
        // The start passed the end: the old end is the start now.
        const win::POINT old[CurveFrame::kPoints] = {points[0], points[1], points[2], points[3],
                                                     points[4], points[5], points[6], points[7]};
        points[0] = points[1] = old[4];
        points[2] = old[3];
        points[3] = old[2];
        points[4] = target;
        points[5] = old[6];
        points[6] = old[5];
        gCurveFrame.p[4].x = 0;
        MeasureCurveFrame(points, 1);
        // After renumbering, the dragged point is the end, so it is point 4 that the placing
        // leaves alone.
        PlaceCurvePoints(points, kPlaced, 4, 0);
        return 1;
    }
    points[0] = points[1] = target;
    // Unlike DragCurveEnd, this path does not measure the old shape: it fits from the reference
    // that the last measuring with remember left. The start side is copied to the end side so that
    // the fit comes out symmetric.
    CurveReference& r = gCurveReference;
    r.outerTangent[1] = r.outerTangent[0];
    r.outerHeight[1] = r.outerHeight[0];
    r.innerTangent[1] = r.innerTangent[0];
    r.innerHeight[1] = r.innerHeight[0];
    gCurveFrame.p[4].x = 0;
    MeasureCurveFrame(points, 0);
    CurveFrame& f = gCurveFrame;
    // The frame is mirrored as well, because the fit takes the side of the arch from its signs.
    // Without this an S shape would stay one.
    f.p[3] = {f.p[4].x - f.p[2].x, f.p[2].y};
    f.p[6] = {f.p[4].x - f.p[5].x, f.p[5].y};
    PlaceCurvePoints(points, kPlaced, 1, 0);
    return 1;
}

// A control point dragged by delta in the frame: an outer one takes its
// inner partner along; without Ctrl the other side mirrors the move.
int DragCurveControl(win::POINT points[CurveFrame::kPoints], int handle, const win::POINT& delta,
                     int ctrlHeld)
{
    // The reference is left as it is, since a control drag does not change the length.
    gCurveFrame.p[4].x = 0;
    MeasureCurveFrame(points, 0);
    CurveFrame& f = gCurveFrame;
    const CurvePointF d = RotateIntoFrame(
        {static_cast<float>(delta.x), static_cast<float>(delta.y)});
    const bool outer = handle == 2 || handle == 3;
    const int inner = outer ? handle + 3 : handle;
    // Finds the opposite handle by its sum: 2 and 3 add to 5, 5 and 6 add to 11. An outer handle's
    // inner partner is 3 higher, so dragging 2 takes 5 along and mirrors onto 3 and 6.
    const int mirror = outer ? 5 - handle : 11 - handle;
    const int mirrorInner = outer ? mirror + 3 : mirror;
    // Read before the move, because a drag may carry the handle across the chord.
    const int before = SignOf(f.p[handle].y);
    f.p[handle].x += d.x;
    f.p[handle].y += d.y;
    LiftOffChord(f.p[handle], f.p[inner == handle ? (handle == 5 ? 2 : 3) : inner], d.y);
    if (outer)
    {
        f.p[inner].x += d.x;
        f.p[inner].y += d.y;
        LiftOffChord(f.p[inner], f.p[handle], d.y);
    }
    // At most five entries are filled, so the zeros left over end the list for PlaceCurvePoints.
    int placed[7] = {};
    int count = 0;
    placed[count++] = handle;
    if (outer)
        placed[count++] = inner;
    if (!ctrlHeld)
    {
        // The mirrored side moves the same way when both handles lay on one side, and the opposite
        // way when they did not, so an arch stays an arch and an S stays an S.
        const float dy = SignOf(f.p[mirror].y) == before ? d.y : -d.y;
        f.p[mirror].x -= d.x;
        f.p[mirror].y += dy;
        placed[count++] = mirror;
        if (outer)
        {
            f.p[mirrorInner].x -= d.x;
            f.p[mirrorInner].y += dy;
            placed[count++] = mirrorInner;
        }
    }
    placed[count++] = 7;
    // The dragged handle is placed from the frame too: lifted off the chord
    // when the drag left it there.
    PlaceCurvePoints(points, placed, 0, 1);
    return 1;
}
} // namespace

int DragCurveHandle(win::POINT points[CurveFrame::kPoints], int handle, const win::POINT& delta,
                    int ctrlHeld)
{
    switch (handle)
    {
    case 1:
        return DragCurveStart(points, delta, ctrlHeld);
    case 4:
        // With Ctrl the end moves alone: no fit is made and the points are not renumbered, even
        // when it passes the start.
        if (ctrlHeld)
        {
            if (SignOf(points[4].x + delta.x - points[1].x) == 0)
                return 0;
            points[4].x += delta.x;
            points[4].y += delta.y;
            return 1;
        }
        return DragCurveEnd(points, delta, 0);
    case 2:
    case 3:
    case 5:
    case 6:
        return DragCurveControl(points, handle, delta, ctrlHeld);
    default:
        return 0;
    }
}

void PutMouseOnHandle(ScoreView* view, const SelectionGrip* grip)
{
    if (view && grip)
        MoveMouseTo(view, grip->point.x, grip->point.y);
}

int PlaceCurveHandles(ScoreView* view, SelectionGrip* const grips[CurveFrame::kPoints],
                      const int* indexes, int dragged, int moveMouse)
{
    // All eight grips are checked before one is moved, so a broken chain is refused as a whole.
    for (int i = 0; i < CurveFrame::kPoints; ++i)
        if (!grips[i])
            return 0;
    bool marks[CurveFrame::kPoints];
    // The Ctrl key is read at this moment, whereas PlaceCurvePoints takes it from its caller. It
    // matters just when an end is dragged.
    PrepareFrame(marks, indexes, dragged, CtrlHeld());
    const win::POINT start = grips[1]->point;
    bool draggedPlaced = false;
    win::POINT draggedAt{};
    for (int i = 1; i < CurveFrame::kPoints; ++i)
    {
        if (!marks[i])
            continue;
        SelectionGrip* grip = grips[i];
        const win::POINT real = PagePointOf(gCurveFrame.p[i], start, grip->point);
        if (i == dragged)
        {
            draggedPlaced = true;
            draggedAt = real;
        }
        if (i == 5 || i == 6)
        {
            // The square stands three staff spaces along the chord from the
            // control point it refers to.
            CurvePointF shown = gCurveFrame.p[i];
            // Handle 5 is shifted toward the start and 6 toward the end.
            shown.x += i == 5 ? -kInnerHandleShift : kInnerHandleShift;
            const win::POINT drawn = PagePointOf(shown, start, grip->point);
            if (i == dragged)
                draggedAt = drawn;
            // The dragged grip is already under the mouse, so it is moved just when the mouse is
            // to follow it.
            if (i != dragged || moveMouse)
                MoveGrip(grip, &drawn);
            // Set after MoveGrip so that point holds the control point itself. Later measurings
            // read it from there, and the square's place would bend the curve.
            grip->point = real;
            continue;
        }
        if (i != dragged || moveMouse)
            MoveGrip(grip, &real);
    }
    if (moveMouse && draggedPlaced)
        MoveMouseTo(view, draggedAt.x, draggedAt.y);
    return 1;
}

int NormalizeCurveHandles(ScoreView* view, SelectionGrip* head, int thickness, int sign)
{
    SelectionGrip* grips[CurveFrame::kPoints];
    if (!head || CollectChainGrips(head, grips, CurveFrame::kPoints) == 0)
        return 0;
    win::POINT points[CurveFrame::kPoints];
    for (int i = 0; i < CurveFrame::kPoints; ++i)
    {
        if (!grips[i])
            return 0;
        points[i] = grips[i]->point;
    }
    // The local points are thrown away: what counts is the fitted gCurveFrame, from which the
    // grips are placed next.
    NormalizeCurvePoints(points, thickness, sign);
    static constexpr int kPlaced[] = {2, 3, 5, 6, 7, 0};
    return PlaceCurveHandles(view, grips, kPlaced, 0, 0);
}

int FlattenBezier(win::HDC dc, const win::POINT* points, int count, win::POINT* out)
{
    gCurvePointCount = 0;
    const auto fail = []
    {
        gCurveFlattenFailed = 1;
        return 0;
    };
    if (!dc || !points || !out || count < 4)
        return fail();
    win::BeginPath(dc);
    win::PolyBezier(dc, points, static_cast<win::DWORD>(count));
    win::EndPath(dc);
    win::FlattenPath(dc);
    // With size 0 GetPath returns the number of points without storing them, so the limit is
    // checked before out is written. An error gives -1 and fails the same test.
    const int n = win::GetPath(dc, nullptr, nullptr, 0);
    if (n < 2 || n > kMaxFlattenedPoints)
        return fail();
    std::unique_ptr<win::BYTE[]> types(new (std::nothrow) win::BYTE[static_cast<std::size_t>(n)]);
    if (!types)
        return fail();
    const int got = win::GetPath(dc, out, types.get(), n);
    if (got < 2)
        return fail();
    // The device rounding of the path may move the ends: they are put back
    // exactly. Coordinates stay 32-bit: no 16-bit wrap is applied.
    out[0] = points[0];
    out[got - 1] = points[count - 1];
    gCurvePointCount = got;
    return got;
}

// Moves the inner ends inward for a chord that runs left to right, and away from the side of the
// arch. With outer[0].y 100, outer[1].y 60 and amount 4, both inner ends go from y 100 to 104.
// Only the y of the start and first control is compared.
void ShortenCurveEnds(int amount, const win::POINT outer[4], win::POINT inner[4])
{
    inner[0].x += amount;
    inner[3].x -= amount;
    const int d = outer[0].y < outer[1].y ? -amount : amount;
    inner[0].y += d;
    inner[3].y += d;
}

namespace
{
void AddBox(win::RECT* bounds, const win::POINT* points, int count, bool replaceWhenEmpty)
{
    win::RECT box{};
    BoundsOfPoints(points, count, &box);
    const bool empty = box.left == box.right || box.top == box.bottom;
    // A level or upright line has a box without height or width. For such a box replaceWhenEmpty
    // overwrites what bounds held instead of adding to it.
    if (empty && replaceWhenEmpty)
    {
        *bounds = box;
        return;
    }
    UnionRectInto(bounds, &box);
}

void DrawDirectLine(ScoreView* view, int count, int dotted, int greyed)
{
    DrawingContext& dc = view->viewDC;
    const int staffLine =
        view->document ? view->document->settings.fixedMetrics[DocumentSettings::StaffLineWid] : 0;
    win::HPEN pen = nullptr;
    SavedDrawMode saved;
    bool modeSet = false;
    if (dotted)
    {
        const int width = 3 * staffLine;
        const win::COLORREF colour = greyed ? CurrentColors().Colour(kGreyedColourEntry)
                                            : win::GetTextColor(dc.attributeDC());
        win::LOGBRUSH brush{win::BS_SOLID, colour, 0};
        pen = win::ExtCreatePen(win::PS_GEOMETRIC | win::PS_DOT, static_cast<win::DWORD>(width),
                                &brush, 0, nullptr);
    }
    else if (greyed)
    {
        SetGreyedDrawMode(view, &saved);
        modeSet = true;
    }
    // If the pen could not be created, the line is drawn with the one already selected. A created
    // pen is deselected before it is deleted, as GDI requires.
    const win::HGDIOBJ old = pen ? dc.SelectObject(pen) : nullptr;
    win::Polyline(dc.outputDC(), gCurvePoints, count);
    if (pen)
    {
        dc.SelectObject(old);
        win::DeleteObject(pen);
    }
    if (modeSet)
        RestoreDrawMode(view, &saved);
}
} // namespace

int DrawCurveShape(ScoreView* view, const win::POINT outer[4], const win::POINT inner[4],
                   int dotted, int greyed, int outline, int direct, win::RECT* bounds)
{
    if (!view || !ScoreView::EnsureViewDC(view))
        return 0;
    const int threshold = direct ? kDirectZoomThreshold : kZoomThreshold;
    gCurveFlattenFailed = 0;
    DrawingContext& dc = view->viewDC;
    const int n = FlattenBezier(dc.attributeDC(), outer, 4, gCurvePoints);
    if (n == 0)
        return 0;
    gCurvePoints[0] = outer[0];
    // Repeats the end in the slot after the last point. The single line counts it with n + 1,
    // while the crescent overwrites it with its inner curve.
    gCurvePoints[n] = outer[3];
    ScoreSystem* system = view->location.system;
    // Compares the controls alone: curves whose controls coincide have no area worth filling and
    // are drawn as one line.
    const bool thick = outer[1].x != inner[1].x || outer[1].y != inner[1].y ||
                       outer[2].x != inner[2].x || outer[2].y != inner[2].y;
    if (!dotted && (!outline || view->zoom >= threshold) && thick)
    {
        const win::POINT innerRun[4] = {inner[0], inner[1], inner[2], inner[3]};
        // Appended behind the outer points; each run is limited to less than half the buffer, so
        // both fit. Afterwards gCurvePointCount holds the inner count alone.
        const int m = FlattenBezier(dc.attributeDC(), innerRun, 4, gCurvePoints + n);
        if (m == 0)
            return 0;
        // The inner curve is turned round so that the path runs out along the outer curve and back
        // along the inner one. Its last point is left out, since it would repeat a shared end:
        // with n = 20 and m = 18, slots 20 to 36 are reversed and 37 points are used.
        std::reverse(gCurvePoints + n, gCurvePoints + n + m - 1);
        const int count = n + m - 1;
        // Measuring returns before a draw mode is changed, so there is nothing to restore.
        if (bounds)
        {
            AddBox(bounds, gCurvePoints, count, false);
            return 1;
        }
        SavedDrawMode saved;
        if (greyed)
            SetGreyedDrawMode(view, &saved);
        if (outline)
            DrawPolylineAcrossSystems(system, view, gCurvePoints, count);
        else
            FillPolygonAcrossSystems(system, view, gCurvePoints, count);
        if (greyed)
            RestoreDrawMode(view, &saved);
        return 1;
    }
    const int count = n + 1;
    if (bounds)
    {
        AddBox(bounds, gCurvePoints, count, true);
        return 1;
    }
    if (direct)
    {
        DrawDirectLine(view, count, dotted && !outline, greyed);
        return 1;
    }
    // An outline ignores dotted and goes on to the plain line below, drawn with the pen the caller
    // selected.
    if (dotted && !outline)
    {
        const int staffLine =
            view->document ? view->document->settings.fixedMetrics[DocumentSettings::StaffLineWid]
                           : 0;
        DrawStyledPolyline(system, view, gCurvePoints, count, win::PS_DOT, 3 * staffLine, greyed,
                           0);
        return 1;
    }
    SavedDrawMode saved;
    if (greyed)
        SetGreyedDrawMode(view, &saved);
    DrawPolylineAcrossSystems(system, view, gCurvePoints, count);
    if (greyed)
        RestoreDrawMode(view, &saved);
    return 1;
}

void DrawCurveHandleFrame(ScoreView* view, SelectionGrip* head, int sharpness)
{
    SelectionGrip* grips[CurveFrame::kPoints];
    if (!view || !head || CollectChainGrips(head, grips, CurveFrame::kPoints) == 0)
        return;
    // All the refusals come before the view location is saved and the pen created, so none of them
    // has anything to undo.
    for (SelectionGrip* grip : grips)
        if (!grip)
            return;
    if (!ScoreView::EnsureViewDC(view))
        return;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    DrawingContext& dc = view->viewDC;
    const win::HPEN guide = win::CreatePen(win::PS_DOT, 1, kCurveGuideColour);
    const win::HGDIOBJ old = dc.SelectObject(guide);
    const win::POINT first[2] = {grips[1]->point, grips[2]->point};
    const win::POINT second[2] = {grips[3]->point, grips[4]->point};
    DrawPolylineAcrossSystems(view->location.system, view, first, 2);
    DrawPolylineAcrossSystems(view->location.system, view, second, 2);
    // The inner handles stand apart from their points: a line joins each to
    // the outer handle it goes with.
    if (grips[5]->kind != kGripPoint && view->zoom >= kZoomThreshold)
        for (int i : {2, 3})
        {
            // The centres come from the hit rectangles because the point of an inner grip is its
            // control point, not the place where its square is shown.
            const auto centre = [](const SelectionGrip* g) {
                return win::POINT{(g->hitRect.left + g->hitRect.right) / 2,
                                  (g->hitRect.top + g->hitRect.bottom) / 2};
            };
            const win::POINT line[2] = {centre(grips[i]), centre(grips[i + 3])};
            win::Polyline(dc.outputDC(), line, 2);
        }
    const win::POINT outer[4] = {grips[1]->point, grips[2]->point, grips[3]->point,
                                 grips[4]->point};
    win::POINT inner[4] = {grips[1]->point, grips[5]->point, grips[6]->point, grips[4]->point};
    ShortenCurveEnds(sharpness, outer, inner);
    // The guide pen is still selected, so the outline is drawn with it too. Below the zoom
    // threshold of 10 it shrinks to the outer line.
    DrawCurveShape(view, outer, inner, 0, 0, 1, 0, nullptr);
    dc.SelectObject(old);
    win::DeleteObject(guide);
    RestoreViewLocation(&saved);
}
