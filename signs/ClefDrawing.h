#pragma once
// Drawing clefs: the clef at the start of a staff row, the small
// cautionary clef at the end of a measure, clef changes inside a measure
// and the letters of the TAB clef.
#include "win/types.h"

class ClefObject;
class ScoreSystem;
class ScoreView;
class StaffMeasure;

// Music-glyph size arguments of DrawMusicGlyphs.
constexpr int kNormalGlyphSize = -1;
constexpr int kSmallGlyphSize = 1;

// The staff measure's clef at the row's clef position.
void DrawRowClef(StaffMeasure* cell, ScoreView* view, ScoreSystem* system);
// The clef of the staff's next measure, small, in the room before the
// barline that ends the measure; nothing when there is no next measure.
void DrawClefChange(StaffMeasure* cell, ScoreView* view, ScoreSystem* system);
// "T", "A" and "B" down the staff, centred on x.
void DrawTabClef(StaffMeasure* cell, ScoreView* view, ScoreSystem* system, int x);
// The x of a small clef of the code at the end of the measure: its glyph
// ends a little before the barline that ends the measure.
int CautionaryClefX(ScoreView* view, ScoreSystem* system, int measure, int code);
// Corrects x and y for a small clef glyph: the small offset of the code
// (scaled by the staff), and for x = 0 the cautionary clef's x at the end
// of the view's current measure.
void ClefChangeGlyphOffset(ScoreView* view, int code, int* x, int* y);
// A small clef glyph of the code with its baseline at the bottom line y0
// plus the small offset, centred on x; with a rectangle only its box is
// added.
void DrawSmallClefAt(ScoreView* view, int code, int x, int y0, win::RECT* rect);

// The chords either side of a clef or key change in the view's staff
// measure: the latest chord tick strictly below the tick (0 when none) and
// the earliest at or after it (the measure's length when none).
struct SignDragLimits
{
    int measure = 0;
    int previousTick = 0;
    int nextTick = 0;
};
SignDragLimits ComputeSignDragLimits(ScoreView* view, int tick);
