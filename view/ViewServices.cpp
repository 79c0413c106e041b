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
        ObjectList* head = ListHeadOf(object);
        for (int voice = 0; head && voice < StaffMeasure::kVoices; ++voice)
            if (staffMeasure->VoiceField(voice) == head)
                return voice;
    }
    return view ? ScoreView::CurrentVoice(view) : 0;
}

void AddInvalidRect(ScoreView* view, const win::RECT* rect)
{
    if (!view || !rect || ScoreView::WholeWindowInvalid(view))
        return;
    UnionBounds(&view->pendingInvalid, rect);
}

void UnlinkGrip(SelectionGrip* grip)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view)
        return;
    SelectionGrip** link = &view->focusGrip;
    while (*link && *link != grip)
        link = &(*link)->next;
    if (*link)
        *link = grip->next;
    if (view->activeGrip == grip)
        view->activeGrip = nullptr;
    view->gripTail = nullptr;
    grip->next = nullptr;
}

void FreeGripChain(SelectionGrip* grip)
{
    while (grip)
    {
        SelectionGrip* next = grip->next;
        if (ScoreView* view = grip->View())
            view->pool.Free(grip);
        grip = next;
    }
}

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
    if (!view)
        return;
    if (view->document && view->Observed() == view->document)
    {
        view->document->Notify(DocumentChange::Repaint, view);
        return;
    }
    view->gripsStale = 1;
    view->systemsStale = 1;
    view->InvalidateArea(view, nullptr);
}
