#pragma once
// Where pages and their music areas lie, and which side a page is on.
#include "model/PageSides.h"

#include <cstdint>

class ScoreDocument;
class ScorePage;
struct ViewDrawingState;

// The page's left and right edges: every page, whatever its side, spans
// -30720 .. page width - 30720 in its own coordinates.
int PageLeftX(ScorePage* page, ViewDrawingState* view);
int PageRightX(ScorePage* page, ViewDrawingState* view);
// The music area between the margins (the page's edges moved inwards by the
// margin frame's distances); a page without a document gives the edges.
int PageLeftLimit(ScorePage* page, ViewDrawingState* view);
int PageRightLimit(ScorePage* page, ViewDrawingState* view);
// y of the top margin's line and of the bottom margin's line.
int PageTopLimit(ScorePage* page);
int PageBottomLimit(ScorePage* page);
