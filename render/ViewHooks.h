#pragma once
// What layout and paint ask of a view beyond its drawing state: moving its
// location, its pages and grips, its undo steps. Layout holds a view as its
// drawing state; the view code registers the implementation (at start-up,
// and when the first view is made). Until then the defaults do nothing and
// answer as if there were no view.
#include "win/types.h"

#include <cstdint>

class ScoreDocument;
class ScoreObject;
class ScorePage;
class ScoreSystem;
class ScoreView;
class StaffMeasure;
struct ObjectLocator;
struct SelectionGrip;
struct UndoRecord;
struct ViewDrawingState;
struct ViewLocation;

// View state that drawing and layout read (defined with the views).
// 0, 1 or 2; while set a drop does not move the view's location.
extern std::uint8_t gStaffPinned;
// While set, InvalidateArea adds nothing to a view's pending area.
extern std::uint8_t gInvalidationSuspended;
// Set while the old-style metafile picture of a page area is drawn.
extern std::uint8_t gDrawingOldMetafile;
// Drawing state of the view that text and picture drawing read.
extern win::HDC gRenderTargetDC;
extern std::uint8_t gDrawingPicture;
// The open views, chained through their nextView.
extern ScoreView* gViewList;
// While set, point queries and system-of-measure queries keep the view's
// current system, and the measure-at-point query its current column.
extern std::uint8_t gSystemPinned;
// Pages freed so far; freeing a page ends every trusted scope's trust.
extern std::uint32_t gPagesFreed;

class ViewHooks
{
  public:
    virtual ~ViewHooks() = default;

    // The drawing state of the view (null for null).
    virtual ViewDrawingState* DrawingState(ScoreView* view);

    virtual void SetCurrentPage(ScoreView* view, ScorePage* page);
    virtual void GoToPageIndex(ScoreView* view, int index);
    virtual void SetScrollWindow(ScoreView* view, int first, int extend);
    virtual void ApplyZoomLevel(ScoreView* view);
    virtual void BuildPageGrips(ScoreView* view, int flag);
    virtual void RefreshPageGrips(ScoreView* view, int flag);
    virtual SelectionGrip* FirstGrip(ScoreView* view);
    virtual void FreeDeferredDrawList(ScoreView* view);
    virtual void InvalidateSystemViews(ScoreView* view);
    virtual void InvalidateCurrentMeasure(ScoreView* view);
    virtual UndoRecord* BeginUndoStep(ScoreView* view, std::uint8_t code1, std::uint8_t code2,
                                      std::uint8_t code3);
    virtual int EndUndoStep(ScoreView* view, std::uint8_t code1, std::uint8_t code2,
                            std::uint8_t code3);
    virtual void UpdatePageBar(ScoreView* view);

    virtual void SetViewLocation(ScoreView* view, int staffIndex, int measureIndex);
    virtual void SetViewLocationFromLocator(ScoreView* view, const ObjectLocator* locator);
    virtual void SetViewLocationInSystem(ScoreView* view, ScoreSystem* system, int staffIndex,
                                         int measureIndex);
    virtual void SetViewLocationToPage(ScoreView* view, ScorePage* page);
    virtual void SetViewLocationAtMouse(ScoreView* view);
    virtual void PushViewLocation(ScoreView* view);
    virtual void PopViewLocation(ScoreView* view);
    virtual void SaveViewLocation(ViewLocation* record, ScoreView* view);
    virtual void RestoreViewLocation(ViewLocation* record);
    virtual ScoreSystem* SystemOfMeasure(ScoreView* view, int measure);
    virtual ScoreSystem* FindSystemOfMeasure(ScoreView* view, int measure);
    virtual bool IsLiveSystemOfPage(ScoreView* view, const ScorePage* page,
                                    const ScoreSystem* system);
    virtual int VoiceOfObject(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* object);
    virtual void MoveMouseTo(ScoreView* view, int x, int y);
    virtual void MoveMouseAndLocate(ScoreView* view, int x, int y);
    virtual void RepaintViewsSharingPages(ScoreView* view);
    virtual void MarkViewsLayoutStale(ScoreDocument* document);
    virtual void MarkViewsGripsStale(ScoreDocument* document);

    // The view's trusted page scope (TrustedPageScope), opened and closed.
    virtual void* OpenTrustedScope(ScoreView* view);
    virtual void RenewTrustedScope(void* scope, ScorePage** also);
    virtual void CloseTrustedScope(void* scope);
};

// The registered hooks, or the defaults.
ViewHooks& ViewRequests();
// Registers the hooks (null restores the defaults); returns the former.
ViewHooks* SetViewHooks(ViewHooks* hooks);

inline ViewDrawingState* StateOf(ScoreView* view)
{
    return ViewRequests().DrawingState(view);
}
