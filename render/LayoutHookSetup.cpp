#include "render/LayoutHookSetup.h"

#include "model/ColumnSpacing.h"
#include "model/LayoutHooks.h"
#include "render/ColumnRecords.h"
#include "render/DrawingModes.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureSpacing.h"
#include "render/PageGeometry.h"
#include "render/Pagination.h"
#include "render/PaginationPages.h"
#include "render/Reformat.h"
#include "render/SelectionGrip.h"
#include "render/SystemPlacement.h"
#include "render/SystemPlacementMoves.h"
#include "render/TextDrawing.h"
#include "render/TextDrawingOperations.h"
#include "render/ViewHooks.h"

namespace
{

// The model's layout calls, on the view's drawing state.
class ViewLayoutHooks final : public LayoutHooks
{
  public:
    int AppendPage(ScoreDocument* document, ScoreView* view) override
    {
        return ::AppendPage(document, StateOf(view));
    }
    int ChangeMeasureWidth(MeasureColumn* column, ScoreView* view, int delta, int flag) override
    {
        return ::ChangeMeasureWidth(column, StateOf(view), delta, flag);
    }
    int DeleteEmptyTrailingPages(ScoreDocument* document, ScoreView* view) override
    {
        return ::DeleteEmptyTrailingPages(document, StateOf(view));
    }
    int DeletePages(ScoreDocument* document, ScoreView* view, int count) override
    {
        return ::DeletePages(document, StateOf(view), count);
    }
    void DeleteSystem(ScoreView* view, ScorePage* page, ScoreSystem* system) override
    {
        ::DeleteSystem(StateOf(view), page, system);
    }
    void DragTextBearingGrip(TextBearingObject* object, SelectionGrip* focus, SelectionGrip* active,
                             const win::POINT* delta) override
    {
        ::DragTextBearingGrip(object, focus, active, delta);
    }
    void DrawTextBearing(TextBearingObject* object, ScoreView* view, win::RECT* bounds) override
    {
        ::DrawTextBearing(object, StateOf(view), bounds);
    }
    int FitSystemsToPages(ScoreDocument* document, ScoreView* view) override
    {
        return ::FitSystemsToPages(document, StateOf(view));
    }
    int GiveMeasuresToNextSystem(ScoreView* view, ScorePage* page, ScoreSystem* system, int count,
                                 int ctrl) override
    {
        return ::GiveMeasuresToNextSystem(StateOf(view), page, system, count, ctrl);
    }
    void InvalidateTextBearingArea(TextBearingObject* object, ScoreView* view,
                                   const win::RECT* rect) override
    {
        ::InvalidateTextBearingArea(object, StateOf(view), rect);
    }
    void OffsetGrip(SelectionGrip* grip, const win::POINT* delta) override
    {
        ::OffsetGrip(grip, delta);
    }
    int IsPointShownInSystem(ScoreSystem* system, ScoreView* view, const win::POINT* point) override
    {
        return ::IsPointShownInSystem(system, StateOf(view), point);
    }
    const MeasureXRecord* LaidOutRecordOfMeasure(ScoreView* view, const ScoreSystem* system,
                                                 int measure) override
    {
        return ::LaidOutRecordOfMeasure(StateOf(view), system, measure);
    }
    void LayoutAllPageSystems(ScoreDocument* document, ScoreView* view) override
    {
        ::LayoutAllPageSystems(document, StateOf(view));
    }
    int LayoutPageSystems(ScorePage* page, ScoreView* view) override
    {
        return ::LayoutPageSystems(page, StateOf(view));
    }
    int LayoutSystemMeasures(ScoreSystem* system, ScoreView* view, ScorePage* page) override
    {
        return ::LayoutSystemMeasures(system, StateOf(view), page);
    }
    void LayoutSystemMeasures(ScoreView* view) override { ::LayoutSystemMeasures(StateOf(view)); }
    bool LaysOutSystem(const ScoreView* view, const ScoreSystem* system) override
    {
        return ::LaysOutSystem(StateOf(const_cast<ScoreView*>(view)), system);
    }
    SelectionGrip* MakeTextBearingGrips(TextBearingObject* object, ScoreView* view) override
    {
        return ::MakeTextBearingGrips(object, StateOf(view));
    }
    bool MeasureTextInFont(ScoreView* view, const char* text, const win::LOGFONTA& font,
                           win::SIZE* size) override
    {
        return ::MeasureTextInFont(StateOf(view), text, font, size);
    }
    int PageLeftLimit(ScorePage* page, ScoreView* view) override
    {
        return ::PageLeftLimit(page, StateOf(view));
    }
    int PageLeftX(ScorePage* page, ScoreView* view) override
    {
        return ::PageLeftX(page, StateOf(view));
    }
    int PaginateScore(ScoreDocument* document, ScoreView* view, PaginationOptions* options,
                      const PageLayoutRecord* layout) override
    {
        return ::PaginateScore(document, StateOf(view), options, layout);
    }
    void PaginateToEnd(ScoreDocument* document, ScoreView* view) override
    {
        ::PaginateToEnd(document, StateOf(view));
    }
    int PlaceSystemsOffThePaper(ScoreDocument* document, ScoreView* view) override
    {
        return ::PlaceSystemsOffThePaper(document, StateOf(view));
    }
    void PlaceSystemsOnPage(ScorePage* page, ScoreView* view) override
    {
        ::PlaceSystemsOnPage(page, StateOf(view));
    }
    int ReformatMeasureColumn(MeasureColumn* column, ScoreView* view, int spread,
                              int update) override
    {
        return ::ReformatMeasureColumn(column, StateOf(view), spread, update);
    }
    void RelayoutPagesFrom(ScoreDocument* document, ScoreView* view, ScorePage* first) override
    {
        ::RelayoutPagesFrom(document, StateOf(view), first);
    }
    void RestoreDrawMode(ScoreView* view, const SavedDrawMode* saved) override
    {
        ::RestoreDrawMode(StateOf(view), saved);
    }
    SavedDrawMode* SetEraseDrawMode(ScoreView* view, SavedDrawMode* saved) override
    {
        return ::SetEraseDrawMode(StateOf(view), saved);
    }
    int TextBearingDragImage(TextBearingObject* object, SelectionGrip* grip) override
    {
        return ::TextBearingDragImage(object, grip);
    }
    win::SIZE* TextBearingExtent(TextBearingObject* object, win::SIZE* size,
                                 ScoreView* view) override
    {
        return ::TextBearingExtent(object, size, StateOf(view));
    }
};

// Column spacing, settled by layout's segment editing.
class LayoutColumnSpacingHooks final : public ColumnSpacingHooks
{
  public:
    std::uint16_t UpdateMeasureWidth(MeasureColumn* column) override
    {
        return ::UpdateMeasureWidth(column);
    }
};

} // namespace

void RegisterColumnSpacingHooks()
{
    static LayoutColumnSpacingHooks hooks;
    if (&ColumnSpacingCalls() != &hooks)
        SetColumnSpacingHooks(&hooks);
}

void RegisterLayoutHooks()
{
    static ViewLayoutHooks hooks;
    if (&LayoutCalls() != &hooks)
        SetLayoutHooks(&hooks);
}
