#pragma once
// The crescent shapes of slurs and ties: two cubic Bezier curves that share
// their end points, the outer one carrying the arch and the inner one lying
// the thickness inside it. Geometry in the shape's own frame, re-fitting to
// a new length, flattening and drawing.
#include "render/DrawingContextServices.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;
struct SelectionGrip;

struct CurvePointF
{
    float x = 0;
    float y = 0;
};

// Indexes as the slur's handles: 0 scratch, 1 start (0, 0), 2 and 3 the
// outer controls, 4 the end (L, 0), 5 and 6 the inner controls, 7 middle.
struct CurveFrame
{
    static constexpr int kPoints = 8;
    CurvePointF p[kPoints];
    double cosine = 1;
    double sine = 0;
    int cosineSign = 1;
    int sineSign = 0;

    float& Length() { return p[4].x; }
};

// The shape a slur is re-fitted to when its length changes.
struct CurveReference
{
    float length = 640;
    float outerHeight[2] = {224, 224};
    float outerTangent[2] = {150, 150};
    float innerHeight[2] = {224, 224};
    float innerTangent[2] = {150, 150};
};

// The measured shape the handle drags work with.
struct CurveMetrics
{
    float innerTangent[2] = {};
    float heightDifference[2] = {};
    float innerHeight[2] = {};
    float outerHeight[2] = {};
    float outerTangent[2] = {};
};

extern CurveFrame gCurveFrame;
extern CurveReference gCurveReference;
extern CurveMetrics gCurveMetrics;
// The thickness the fit keeps between the outer and the inner curve.
extern int gCurveThickness;

// The dotted guide lines of a dragged curve: red 128, green 128, blue 0.
constexpr win::COLORREF kCurveGuideColour = 0x00008080;

// One flattening yields at most this many points, so that an outer and an
// inner curve fit the shared curve buffer (gCurvePoints) together.
constexpr int kMaxFlattenedPoints = kCurvePointCapacity / 2 - 12;
extern int gCurvePointCount;
extern std::uint8_t gCurveFlattenFailed;

void SetFrameDirection(CurvePointF start, CurvePointF end);
// Page point <-> frame (rotation only; skipped when cosine or sine is 0).
CurvePointF RotateIntoFrame(CurvePointF point);
CurvePointF RotateOutOfFrame(CurvePointF point);
// Fills the frame from eight page points (nothing while the frame length is
// above 0, so callers set it to 0 first); with remember also the reference
// and the metrics. 1.
int MeasureCurveFrame(const win::POINT points[CurveFrame::kPoints], int remember);
// Re-fits the control points to the frame's length from the reference and
// gCurveThickness; sign 0 keeps each height's own sign, else forces it.
void FitCurveToLength(int sign);
// The page points of the frame's points, start at `start`: the listed
// indexes (0-terminated) are written to points; handles 5 and 6 are the
// real control points here.
void PlaceCurvePoints(win::POINT points[CurveFrame::kPoints], const int* indexes, int dragged,
                      int ctrlHeld);
// Makes a shape regular again: measured, pairs averaged, fitted with the
// thickness and sign, points 2, 3, 5, 6, 7 placed. 1.
int NormalizeCurvePoints(win::POINT points[CurveFrame::kPoints], int thickness, int sign);
// The symmetric drag of the end point by delta: the shape follows and is
// fitted to the new length; when the end passes the start the points are
// renumbered so that the dragged end becomes the start and the arch keeps
// its side. 0 (nothing moved) for an upright chord.
int DragCurveEnd(win::POINT points[CurveFrame::kPoints], const win::POINT& delta, int ctrlHeld);
// The symmetric drag of handle 1-6 by delta (handle 4 as DragCurveEnd):
// the start is fitted like the end and the shape made symmetric; a control
// point takes its inner partner along and, without Ctrl, the other side
// mirrors it; a control height on the chord is lifted off it. 0 when
// nothing moved (an upright chord, or the middle handle).
int DragCurveHandle(win::POINT points[CurveFrame::kPoints], int handle, const win::POINT& delta,
                    int ctrlHeld);
// Puts the mouse back on the handle's point.
void PutMouseOnHandle(ScoreView* view, const SelectionGrip* grip);
// The grip forms: the eight grips of a slur's handle chain. 0 when one is
// missing.
int PlaceCurveHandles(ScoreView* view, SelectionGrip* const grips[CurveFrame::kPoints],
                      const int* indexes, int dragged, int moveMouse);
int NormalizeCurveHandles(ScoreView* view, SelectionGrip* head, int thickness, int sign);

// Flattens a Bezier run (1 + 3k points) on the DC's path into out
// (room for kMaxFlattenedPoints): the count, 0 on failure (fewer than 2 or more
// than kMaxFlattenedPoints points).
int FlattenBezier(win::HDC dc, const win::POINT* points, int count, win::POINT* out);
// Blunts the inner curve's ends by amount.
void ShortenCurveEnds(int amount, const win::POINT outer[4], win::POINT inner[4]);
// Draws (or with bounds measures) the crescent, or the single outer line
// when dotted, flat or an outline below the zoom threshold. 1 when drawn
// or measured, 0 when the flattening failed.
int DrawCurveShape(ScoreView* view, const win::POINT outer[4], const win::POINT inner[4],
                   int dotted, int greyed, int outline, int direct, win::RECT* bounds);
// The drag image of a slur's handle chain: guide lines and the outline.
void DrawCurveHandleFrame(ScoreView* view, SelectionGrip* head, int sharpness);
