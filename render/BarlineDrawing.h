#pragma once
// Drawing the barline that opens a measure column over a barline group:
// the nine barline kinds, their strokes at small zoom levels, repeat dots
// and hidden barlines.
#include "win/types.h"

class MeasureColumn;
class ScoreSystem;
struct ViewDrawingState;

enum BarlineKind
{
    kSingleBarline = 0,
    kDoubleBarline = 1,
    kBeginSectionBarline = 2,
    kEndSectionBarline = 3,
    kThickBarline = 4,
    kStartRepeatBarline = 5,
    kEndRepeatBarline = 6,
    kBothRepeatsBarline = 7,
    kDottedBarline = 8,
};

// Column flag byte: the barline hidden where it opens a system, and the
// bar left of the staff hidden (measure 1 of a one-staff score).
constexpr unsigned kSystemStartBarlineHidden = 0x40;
constexpr unsigned kLeftOfStaffBarHidden = 0x80;
// Below this zoom level a bar under two pixels is a one-pixel line.
constexpr int kThinStrokeZoomLimit = 20;
constexpr int kDoubledStrokeZoom = 16;

// The kind drawn for the barline opening the column: at the system's first
// measure only opening kinds, past its last only closing kinds. The
// column is only read: a byte holding both repeats resolves to kind 7
// without being rewritten.
int ResolveBarlineKind(const MeasureColumn* column, const ScoreSystem* system);

// A bar from x to x + width; under two device pixels at a small zoom a
// one-pixel line (doubled at zoom 16) unless the old-style picture is drawn.
void DrawThickVerticalLine(ViewDrawingState* view, int width, int x, int top, int bottom);
// The same fill for any rectangle, without the small-zoom rule.
void FillBarRect(ViewDrawingState* view, int x, int y, int width, int height);
void DrawThinBarline(ViewDrawingState* view, int x, int top, int bottom);
// A thick bar ending the gap before x, then a thin bar at x.
void DrawThickThinBarline(ViewDrawingState* view, int x, int top, int bottom);
// Dots, thin bar, gap and thick bar, the thick bar ending at x.
void DrawEndRepeatBarline(ScoreSystem* system, ViewDrawingState* view, int staff, int x, int top,
                          int bottom);
// A music glyph centred on x at baseline y; the alignment is put back.
void DrawCentredGlyph(ViewDrawingState* view, int style, int glyph, int x, int y, int flag);
// A dotted barline between top and bottom.
void DrawSimulatedBarline(ViewDrawingState* view, int staff, int x, int top, int bottom);
// The barline opening the measure at x between top and bottom.
void DrawSystemBarline(ScoreSystem* system, ViewDrawingState* view, int staff, int measure, int x, int top,
                       int bottom);

// The alignment to restore after drawing: in a mirrored view a left
// alignment comes back right and a plain right one left.
win::UINT MirroredTextAlign(const ViewDrawingState* view, win::UINT alignment);
