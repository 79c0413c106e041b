/*
 * Defines view state shared across the program and helpers that find an object's voice, walk a
 * document's views and collect areas to redraw. Redraw requests take two paths: a rectangle merges
 * into the view's pending area, while stale layout, stale grips and repaints go out through the
 * document's Notify.
 */
#include "view/ViewServices.h"

#include "model/Bounds.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/SelectionGrip.h"
#include "shell/ProgramSettings.h"
#include "view/ObjectLocator.h"
#include "view/ScoreView.h"
#include "view/ViewInvalidation.h"
#include "view/Zoom.h"
#include "model/DocumentPool.h"

std::uint8_t gStaffPinned = 0;
win::HCURSOR gToolCursor = nullptr;
std::uint8_t gInvalidationSuspended = 0;
std::uint8_t gDrawingOldMetafile = 0;
win::HDC gRenderTargetDC = nullptr;
std::uint8_t gDrawingPicture = 0;
std::uint8_t gMarqueeCommandActive = 0;
ScoreView* gViewList = nullptr;
std::uint8_t gHomeZoom = kDefaultHomeZoom;
win::POINT gPendingZoomCentre{kNoZoomCentre, 0};

int VoiceOfObject(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* object)
{
    if (staffMeasure && object)
    {
        // The match is by list head, so an object in none of the four voice lists falls through to
        // the view's current voice, or 0 without a view.
        ObjectList* head = ListHeadOf(object);
        for (int voice = 0; head && voice < StaffMeasure::kVoices; ++voice)
            if (staffMeasure->VoiceField(voice) == head)
                return voice;
    }
    return view ? ScoreView::CurrentVoice(view) : 0;
}

void AddInvalidRect(ScoreView* view, const win::RECT* rect)
{
    if (!view || ScoreView::WholeWindowInvalid(view))
        return;
    // A null or empty rectangle widens the request to the whole view, after which the check above
    // ignores further rectangles.
    if (!rect || IsEmptyBounds(*rect))
        view->pendingInvalid = ScoreView::kWholeView;
    else
        UnionBounds(&view->pendingInvalid, rect);
}

// Start with a null after and pass back each result until null. The main view comes first, then
// the others in gViewList order; the loop skips the main view so it is not returned twice.
ScoreView* ScoreView::NextViewOfDocument(ScoreView* view, ScoreView* after)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return nullptr;
    ScoreView* main = document->mainView;
    ScoreView* v = nullptr;
    if (!after && main)
        return main;
    if (!after || after == main)
        v = gViewList;
    else
        v = after->nextView;
    for (; v; v = v->nextView)
        if (v->document == document && v != main)
            return v;
    return nullptr;
}

void MarkViewsGripsStale(ScoreDocument* document)
{
    if (document)
        document->Notify(DocumentChange::GripsStale);
}

void MarkViewsLayoutStale(ScoreDocument* document)
{
    if (document)
        document->Notify(DocumentChange::LayoutStale);
}

void RepaintViewsSharingPages(ScoreView* view)
{
    if (!view || gRepaintGuard)
        return;
    gRepaintGuard = 1;
    DocumentPool* pool = view->document ? view->document->pool : nullptr;
    // The old value is kept because undo may already be suspended by a caller, and must stay so
    // afterwards.
    const std::uint8_t suspended = pool ? pool->undoSuspended : 0;
    if (pool)
        pool->undoSuspended = 1;
    // A view not observing its document marks and invalidates only itself.
    if (view->document && view->Observed() == view->document)
        view->document->Notify(DocumentChange::Repaint, view);
    else
    {
        view->gripsStale = 1;
        view->systemsStale = 1;
        view->InvalidateArea(view, nullptr);
    }
    if (pool)
        pool->undoSuspended = suspended;
    gRepaintGuard = 0;
}
