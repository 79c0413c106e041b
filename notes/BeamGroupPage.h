#pragma once
// The beam groups of the page a view shows: thrown away and built again
// whenever the page or the document changed since they were made.
class ScorePage;
class ScoreView;

// Whether the view's groups were built for another page, before the last
// change of the document, or while its grips are marked stale.
bool PageBeamGroupsStale(ScorePage* page, ScoreView* view);
// Deletes every group of the view with its grips.
void DeleteViewBeamGroups(ScoreView* view);
// Deletes the view's groups and makes those of every painted staff
// measure of the page (grip mode add, no repaint, voice 0 last); 0 when
// the view's pool ran out on the way.
int RebuildPageBeamGroups(ScorePage* page, ScoreView* view);

// While one lives (a page's objects painting), the pens and brushes that
// the groups' stems and lines are drawn with are kept from one group to the
// next rather than made for each.
class PageInkScope
{
  public:
    PageInkScope();
    ~PageInkScope();
    PageInkScope(const PageInkScope&) = delete;
    PageInkScope& operator=(const PageInkScope&) = delete;
};
