#pragma once
// The drawing toolbox of score objects and the page painter: lines and
// fills that run past the end of a system into the next one, styled pens,
// rectangle helpers and glyph metrics in layout units.
#include "render/GlyphMetrics.h"
#include "win/gdi.h"

class ScoreSystem;
class ScoreView;

// The (dx, dy) that carries a point at the end of the system to the start
// of the next system; (0, 0) when there is none.
void NextSystemOffset(ScoreSystem* system, win::POINT* delta, ScoreView* view);
// The system after this one, on this page or the first of a later page when
// the system runs on; null when there is none.
ScoreSystem* SystemAfter(ScoreSystem* system, ScoreView* view);
void WrapPointToNextSystem(ScoreSystem* system, win::POINT* out, ScoreView* view,
                           const win::POINT* point);
// Whether a point belongs to what the view shows of the system: before
// the system's end unless the system is continued from the previous page,
// at or past it when the system is continued or has a next system; 1 when
// the view's layout page has no systems.
int SystemShowsPoint(ScoreSystem* system, ScoreView* view, const win::POINT* point);
// A system whose first measure lies before the first measure of the view's
// layout page.
bool IsSystemContinued(const ScoreSystem* system, const ScoreView* view);
// The system's end x and cut line (the start of the column after its last
// measure), relative to its x.
int SystemEndX(ScoreSystem* system, ScoreView* view);
int SystemCutX(ScoreSystem* system, ScoreView* view);

// 0 for fewer than 2 points; Polyline's (Polygon's) result when drawn in
// one piece; else 1.
int DrawPolylineAcrossSystems(ScoreSystem* system, ScoreView* view, const win::POINT* points,
                              int count);
int FillPolygonAcrossSystems(ScoreSystem* system, ScoreView* view, const win::POINT* points,
                             int count);
int SegmentIntersection(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int* x,
                        int* y);
int DrawStyledPolyline(ScoreSystem* system, ScoreView* view, const win::POINT* points, int count,
                       int penStyle, int width, int greyed, int mitredJoins);

void NormalizeRect(win::RECT* rect);
void ExtendRect(win::RECT* rect, int left, int top, int right, int bottom);
void UnionRectInto(win::RECT* rect, const win::RECT* other);
int BoundsOfPoints(const win::POINT* points, int count, win::RECT* rect);
void DrawRectOutline(ScoreView* view, int left, int top, int right, int bottom);

// GetGlyphMetrics on the view's attribute DC, the glyph values converted
// from device to layout units.
win::DWORD GetViewGlyphMetrics(ScoreView* view, unsigned character, GlyphMetricsRecord* out);
// Grows the rectangle by the box of a music glyph drawn on its baseline at
// (x, y), after the document's music-font substitution.
void GlyphBoundingRect(ScoreView* view, int glyph, int x, int y, int centred, win::RECT* rect);
