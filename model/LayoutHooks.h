#pragma once
// The model's calls into layout: paginating, laying out systems and pages,
// and measuring and drawing text-bearing objects, for a view. Layout
// registers the implementation (with the view services, at start-up and when
// the first view is made); until then the defaults lay out nothing and
// measure nothing.
#include "win/fonts.h"
#include "win/types.h"

class MeasureColumn;
class ScoreDocument;
class ScorePage;
class ScoreSystem;
class ScoreView;
class TextBearingObject;
struct MeasureXRecord;
struct PageLayoutRecord;
struct PaginationOptions;
struct SavedDrawMode;
struct SelectionGrip;

class LayoutHooks
{
  public:
    virtual ~LayoutHooks() = default;

    virtual int AppendPage(ScoreDocument* document, ScoreView* view);
    virtual int ChangeMeasureWidth(MeasureColumn* column, ScoreView* view, int delta, int flag);
    virtual int DeleteEmptyTrailingPages(ScoreDocument* document, ScoreView* view);
    virtual int DeletePages(ScoreDocument* document, ScoreView* view, int count);
    virtual void DeleteSystem(ScoreView* view, ScorePage* page, ScoreSystem* system);
    virtual void DragTextBearingGrip(TextBearingObject* object, SelectionGrip* focus,
                                     SelectionGrip* active, const win::POINT* delta);
    virtual void DrawTextBearing(TextBearingObject* object, ScoreView* view, win::RECT* bounds);
    virtual int FitSystemsToPages(ScoreDocument* document, ScoreView* view);
    virtual int GiveMeasuresToNextSystem(ScoreView* view, ScorePage* page, ScoreSystem* system,
                                         int count, int ctrl);
    virtual void InvalidateTextBearingArea(TextBearingObject* object, ScoreView* view,
                                           const win::RECT* rect);
    virtual int IsPointShownInSystem(ScoreSystem* system, ScoreView* view, const win::POINT* point);
    virtual const MeasureXRecord* LaidOutRecordOfMeasure(ScoreView* view, const ScoreSystem* system,
                                                         int measure);
    virtual void LayoutAllPageSystems(ScoreDocument* document, ScoreView* view);
    virtual int LayoutPageSystems(ScorePage* page, ScoreView* view);
    virtual int LayoutSystemMeasures(ScoreSystem* system, ScoreView* view, ScorePage* page);
    // The system the view stands on.
    virtual void LayoutSystemMeasures(ScoreView* view);
    virtual bool LaysOutSystem(const ScoreView* view, const ScoreSystem* system);
    virtual SelectionGrip* MakeTextBearingGrips(TextBearingObject* object, ScoreView* view);
    virtual bool MeasureTextInFont(ScoreView* view, const char* text, const win::LOGFONTA& font,
                                   win::SIZE* size);
    // Moves the grip by delta, its hit rect and bounds with it.
    virtual void OffsetGrip(SelectionGrip* grip, const win::POINT* delta);
    virtual int PageLeftLimit(ScorePage* page, ScoreView* view);
    virtual int PageLeftX(ScorePage* page, ScoreView* view);
    virtual int PaginateScore(ScoreDocument* document, ScoreView* view, PaginationOptions* options,
                              const PageLayoutRecord* layout);
    virtual void PaginateToEnd(ScoreDocument* document, ScoreView* view);
    virtual int PlaceSystemsOffThePaper(ScoreDocument* document, ScoreView* view);
    virtual void PlaceSystemsOnPage(ScorePage* page, ScoreView* view);
    virtual int ReformatMeasureColumn(MeasureColumn* column, ScoreView* view, int spread,
                                      int update);
    virtual void RelayoutPagesFrom(ScoreDocument* document, ScoreView* view, ScorePage* first);
    virtual void RestoreDrawMode(ScoreView* view, const SavedDrawMode* saved);
    virtual SavedDrawMode* SetEraseDrawMode(ScoreView* view, SavedDrawMode* saved);
    virtual int TextBearingDragImage(TextBearingObject* object, SelectionGrip* grip);
    virtual win::SIZE* TextBearingExtent(TextBearingObject* object, win::SIZE* size,
                                         ScoreView* view);
};

// The registered hooks, or the defaults.
LayoutHooks& LayoutCalls();
// Registers the hooks (null restores the defaults); returns the former.
LayoutHooks* SetLayoutHooks(LayoutHooks* hooks);
