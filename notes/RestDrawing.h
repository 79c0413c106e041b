#pragma once
// The rest glyphs: their extents, their anchor, the ledger line of long
// rests outside the staff, and drawing a rest with its dots.
#include "win/types.h"

class ScoreSystem;
class ScoreView;
class StaffMeasure;
class TimedObject;

constexpr int kRestGlyphOffset = 124;
constexpr int kAugmentationDotGlyph = 139;
constexpr int kWholeRestGlyph = 136;
// A reference position that asks for no whole-measure rest.
constexpr int kNoRestReference = -128;

// The music-font character of a rest of the code (quarter rest 134); 0 for
// a code without a rest glyph.
int RestGlyph(int durationCode);
// Layout units above and below the anchor that the rest's glyph covers.
int RestExtentAbove(int durationCode);
int RestExtentBelow(int durationCode);
// Half the width of the rest's glyph at its size class and staff size.
int RestHalfWidth(const TimedObject* rest, ScoreView* view);
// The rest's drag image: its glyph in a box twice its half width wide and
// as high as its value's extents above and below the anchor.
void MakeRestDragImage(TimedObject* rest, ScoreView* view);
// Where a half, whole or breve rest at the position needs a ledger line on
// a staff of lineCount lines (0 counts as 5): true with the line's
// position, false when the rest needs none.
bool RestLedgerLinePosition(int durationCode, int position, int lineCount, int* linePosition);
// The zoom correction of half and whole rests for on-screen alignment.
int RestZoomAdjustment(int durationCode, int zoom);
// The rest's anchor: the glyph's centre on the measure's tick axis and
// its staff position; long rests are first put on an even position.
int RestAnchorPoint(TimedObject* rest, ScoreView* view, win::POINT* out);
// Draws the rest glyph with its left edge at x and its dots, or, with a
// bounds rectangle, adds the area it would draw to the rectangle instead.
void DrawRestAt(TimedObject* rest, ScoreView* view, win::RECT* bounds, int x, int y, int voice);
// The ledger line of a long rest outside the staff, centred on a glyph
// whose left edge is at x.
void DrawRestLedgerLine(TimedObject* rest, ScoreView* view, int x);
// The whole rest that an empty staff measure shows while the document's
// "Auto rest" option is on: centred in the measure on the middle line
// (direction 0), or below (1) or above (-1) the music of the reference
// position.
void DrawEmptyMeasureRest(StaffMeasure* staffMeasure, ScoreView* view, ScoreSystem* system,
                          int direction, int referencePosition);
// What the staff painter draws in an empty staff measure: the multi-measure
// rest of a column that stands for several measures, else the whole rest
// of the "Auto rest" option.
void DrawAutomaticRest(StaffMeasure* staffMeasure, ScoreView* view, ScoreSystem* system);
