#pragma once
// Where pages and their music areas lie, and which side a page is on.
#include <cstdint>

class ScoreDocument;
class ScorePage;
struct ViewDrawingState;

constexpr int kPageLeftOrigin = -30720;
constexpr int kPageTopOrigin = -30720;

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

// 1 for a left-hand page: the left master page, and with facing pages the
// pages of even index (odd when the first page is on the right).
int IsLeftHandPage(ScoreDocument* document, int pageIndex);
