#pragma once
// Where pages lie in a view.
class ScorePage;
class ScoreView;

constexpr int kPageLeftOrigin = -30720;

// PENDING: in the two-page view the right-hand page starts a page width
// further right; this gives the left page's edge.
int PageLeftX(ScorePage* page, ScoreView* view);
