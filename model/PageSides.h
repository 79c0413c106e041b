#pragma once
// The origin of every page's coordinates, and which side a page is on.

class ScoreDocument;

constexpr int kPageLeftOrigin = -30720;
constexpr int kPageTopOrigin = -30720;

// 1 for a left-hand page: the left master page, and with facing pages the
// pages of even index (odd when the first page is on the right).
int IsLeftHandPage(ScoreDocument* document, int pageIndex);
