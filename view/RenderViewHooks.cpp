/*
 * Carries calls that layout and paint make on a view over to the view code. Apart from
 * DrawingState and the three scope calls, the overrides hand their arguments unchanged to a static
 * member of ScoreView or a free function of the same name, and return its result. The hooks object
 * has no fields: the view or record comes with the call, so one object serves every view.
 * RegisterRenderViewHooks installs it.
 */
#include "view/RenderViewHooks.h"

#include "render/ViewDrawingState.h"
#include "render/ViewHooks.h"
#include "view/CurrentPage.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

namespace
{

// Layout's and paint's calls on a view, passed on to the view code.
class ScoreViewHooks final : public ViewHooks
{
  public:
    // No cast is needed because ScoreView derives from ViewDrawingState. The result is the view's
    // own base part, not a copy, so it lives only as long as the view; a null view gives null.
    ViewDrawingState* DrawingState(ScoreView* view) override { return view; }

    // The ScoreView:: in the body is essential: the bare name would find this override first and
    // call itself without end.
    void SetCurrentPage(ScoreView* view, ScorePage* page) override
    {
        ScoreView::SetCurrentPage(view, page);
    }
    void GoToPageIndex(ScoreView* view, int index) override
    {
        ScoreView::GoToPageIndex(view, index);
    }
    void SetScrollWindow(ScoreView* view, int first, int extend) override
    {
        ScoreView::SetScrollWindow(view, first, extend);
    }
    void ApplyZoomLevel(ScoreView* view) override { ScoreView::ApplyZoomLevel(view); }
    void BuildPageGrips(ScoreView* view, int flag) override
    {
        ScoreView::BuildPageGrips(view, flag);
    }
    void RefreshPageGrips(ScoreView* view, int flag) override
    {
        ScoreView::RefreshPageGrips(view, flag);
    }
    SelectionGrip* FirstGrip(ScoreView* view) override { return ScoreView::FirstGrip(view); }
    void FreeDeferredDrawList(ScoreView* view) override { ScoreView::FreeDeferredDrawList(view); }
    void InvalidateSystemViews(ScoreView* view) override { ScoreView::InvalidateSystemViews(view); }
    void InvalidateCurrentMeasure(ScoreView* view) override
    {
        ScoreView::InvalidateCurrentMeasure(view);
    }
    // The order of the three codes matters: PlaceNewObject, for one, begins its insert step with
    // 1, type, 2 and ends it with the same three.
    UndoRecord* BeginUndoStep(ScoreView* view, std::uint8_t code1, std::uint8_t code2,
                              std::uint8_t code3) override
    {
        return ScoreView::BeginUndoStep(view, code1, code2, code3);
    }
    int EndUndoStep(ScoreView* view, std::uint8_t code1, std::uint8_t code2,
                    std::uint8_t code3) override
    {
        return ScoreView::EndUndoStep(view, code1, code2, code3);
    }
    // The leading :: reaches the free function; without it the member would call itself.
    void UpdatePageBar(ScoreView* view) override { ::UpdatePageBar(view); }

    void SetViewLocation(ScoreView* view, int staffIndex, int measureIndex) override
    {
        ::SetViewLocation(view, staffIndex, measureIndex);
    }
    void SetViewLocationFromLocator(ScoreView* view, const ObjectLocator* locator) override
    {
        ::SetViewLocationFromLocator(view, locator);
    }
    void SetViewLocationInSystem(ScoreView* view, ScoreSystem* system, int staffIndex,
                                 int measureIndex) override
    {
        ::SetViewLocationInSystem(view, system, staffIndex, measureIndex);
    }
    void SetViewLocationToPage(ScoreView* view, ScorePage* page) override
    {
        ::SetViewLocationToPage(view, page);
    }
    void SetViewLocationAtMouse(ScoreView* view) override { ::SetViewLocationAtMouse(view); }
    void PushViewLocation(ScoreView* view) override { ::PushViewLocation(view); }
    void PopViewLocation(ScoreView* view) override { ::PopViewLocation(view); }
    // The record comes before the view here, the reverse of the usual order.
    void SaveViewLocation(ViewLocation* record, ScoreView* view) override
    {
        ::SaveViewLocation(record, view);
    }
    void RestoreViewLocation(ViewLocation* record) override { ::RestoreViewLocation(record); }
    ScoreSystem* SystemOfMeasure(ScoreView* view, int measure) override
    {
        return ::SystemOfMeasure(view, measure);
    }
    ScoreSystem* FindSystemOfMeasure(ScoreView* view, int measure) override
    {
        return ::FindSystemOfMeasure(view, measure);
    }
    bool IsLiveSystemOfPage(ScoreView* view, const ScorePage* page,
                            const ScoreSystem* system) override
    {
        return ::IsLiveSystemOfPage(view, page, system);
    }
    int VoiceOfObject(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* object) override
    {
        return ::VoiceOfObject(staffMeasure, view, object);
    }
    void MoveMouseTo(ScoreView* view, int x, int y) override { ::MoveMouseTo(view, x, y); }
    void MoveMouseAndLocate(ScoreView* view, int x, int y) override
    {
        ::MoveMouseAndLocate(view, x, y);
    }
    void RepaintViewsSharingPages(ScoreView* view) override { ::RepaintViewsSharingPages(view); }
    void MarkViewsLayoutStale(ScoreDocument* document) override
    {
        ::MarkViewsLayoutStale(document);
    }
    void MarkViewsGripsStale(ScoreDocument* document) override { ::MarkViewsGripsStale(document); }

    // The caller owns the returned scope and must hand it to CloseTrustedScope once; otherwise its
    // destructor never runs.
    void* OpenTrustedScope(ScoreView* view) override { return new TrustedPageScope(view); }
    // A null scope is ignored; any other must come from OpenTrustedScope, since the cast checks
    // nothing.
    void RenewTrustedScope(void* scope, ScorePage** also) override
    {
        if (scope)
            static_cast<TrustedPageScope*>(scope)->Renew(also);
    }
    // The cast lets delete run the destructor, which a void pointer could not; null does nothing.
    void CloseTrustedScope(void* scope) override { delete static_cast<TrustedPageScope*>(scope); }
};

} // namespace

void RegisterRenderViewHooks()
{
    // Static, so the pointer given to SetViewHooks outlives this call.
    static ScoreViewHooks hooks;
    // Compares addresses, so a repeated call finds its own object in place and installs nothing.
    if (&ViewRequests() != &hooks)
        SetViewHooks(&hooks);
}
