#pragma once
// What a change makes a document's views repaint: the pending rectangle of
// a view, the rectangles of cells and measures, and the other views that
// show an overlapping part of the score.
#include "win/types.h"

class ScoreDocument;
class ScorePage;
class ScoreSystem;
class ScoreView;

// 0 when either is null; 1 when they are one page or their measure ranges
// meet.
int PageRangesOverlap(const ScorePage* a, const ScorePage* b);
// The bottom of the last system chained from first (its y plus its last
// staff's offset), at least the page bottom; the page bottom without one.
int LastSystemBottom(ScoreDocument* document, ScoreSystem* first);
// How far down a system may draw: the page bottom without a system, the
// bottom of the last system for the last one, else 640 units above the
// next system.
int SystemBottomLimit(ScoreDocument* document, ScoreSystem* system);
// The y of the staff's top line in the system.
int StaffTopLineY(ScoreDocument* document, const ScoreSystem* system, int staff);
