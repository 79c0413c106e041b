#include "view/ScoreView.h"

#include "model/Bounds.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroupObject.h"
#include "render/SelectionGrip.h"
#include "view/MarqueeObject.h"
#include "view/StaffFocusObject.h"
#include "view/ViewServices.h"
#include "view/ZoomMarqueeObject.h"

#include <cstring>
#include <new>

ScoreView::ScoreView(ScoreDocument* ofDocument)
    : ScoreObject(ObjectType::View), document(ofDocument), self(this), scrollPage(ofDocument, 0),
      previousScrollPage(ofDocument, 0), deferredDeletions(this), staffFocusObjects(this),
      beamGroups(this)
{
}

namespace
{
// The parts a new view and a copy share: the document, the scroll-view
// records and an empty pool and lists.
void ConstructCommon(ScoreView* view, ScoreDocument* document)
{
    view->previous = nullptr;
    view->next = nullptr;
    view->self = view;
    view->document = document;
    new (&view->scrollPage) ScorePage(document, 0);
    new (&view->previousScrollPage) ScorePage(document, 0);
    ConstructSystem(&view->ownSystem, document, &view->scrollPage);
    ConstructSystem(&view->previousScrollSystem, document, &view->previousScrollPage);
    view->deferredDeletions.next = nullptr;
    view->staffFocusObjects.next = nullptr;
    view->beamGroups.next = nullptr;
    view->pool.ReleaseAll();
    view->pool.keepShadows = 0;
    view->pool.name = "CSO TEMP";
    view->nextView = nullptr;
    view->window = nullptr;
    view->topRuler = nullptr;
    view->leftRuler = nullptr;
    view->mixerList = nullptr;
    view->deferredDrawList = nullptr;
    view->paintDC = nullptr;
    view->informationDC = nullptr;
    view->positionTable = nullptr;
    view->rulerMarks[0] = view->rulerMarks[1] = ScoreView::kNoRulerMark;
    view->pendingInvalid = {};
    view->caretShown = 0;
    view->rebuildingGrips = 0;
    view->gripsStale = 0;
    view->systemsStale = 0;
    view->layoutFlags[0] = view->layoutFlags[1] = 0;
    view->offscreenBitmap = nullptr;
    view->firstPageShown = -2;
    view->pageBarWord = 2;
}
} // namespace

ScoreView* AllocScoreView()
{
    return new (std::nothrow) ScoreView(nullptr);
}

void FreeScoreView(ScoreView* view)
{
    delete view;
}

ScoreView* ConstructView(ScoreView* view, ScoreDocument* document)
{
    if (!view)
        return nullptr;
    ConstructCommon(view, document);
    ViewLocation& at = view->location;
    at = ViewLocation{};
    if (document)
    {
        at.page = &document->firstPage;
        at.system = document->firstPage.firstSystem;
        at.staff = StaffOfDocument(document, 1);
        at.staffIndex = 1;
        at.measureIndex = 1;
        at.slotInSystem = 1;
        at.staffMeasure = at.staff ? at.staff->MeasureAt(1) : nullptr;
        at.column = at.staffMeasure ? at.staffMeasure->column : nullptr;
        document->mainView = view;
    }
    view->layoutPage = at.page;
    view->scrollOrigin = {ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit};
    view->previousScrollOrigin = view->scrollOrigin;
    view->zoom = ScoreView::kHomeZoom;
    view->previousZoom = ScoreView::kHomeZoom;
    view->extractionChoice = ScoreView::kCopyFromMasterScore;
    view->extractionTemplate[0] = '\0';
    view->textAttribute = 0;
    view->voiceMask = 0;
    view->visibleVoiceMask = ScoreView::kAllVoices;
    view->scrollView = 0;
    view->ownership = OwnerKindOf::StaffMeasure;
    view->lyricConnectors = 1;
    view->mirrored = 0;
    return view;
}

ScoreView* ConstructViewCopy(ScoreView* view, ScoreView* source)
{
    if (!view || !source || view == source)
        return nullptr;
    ConstructCommon(view, source->document);
    view->noteCursor = source->noteCursor;
    view->clientRect = source->clientRect;
    view->visibleArea = source->visibleArea;
    view->scrollOrigin = source->scrollOrigin;
    view->previousScrollOrigin = source->previousScrollOrigin;
    view->zoom = source->zoom;
    view->previousZoom = source->previousZoom;
    view->extractionChoice = source->extractionChoice;
    std::memcpy(view->extractionTemplate, source->extractionTemplate,
                sizeof view->extractionTemplate);
    view->textAttribute = source->textAttribute;
    view->voiceMask = source->voiceMask;
    view->visibleVoiceMask = source->visibleVoiceMask;
    view->scrollView = source->scrollView;
    view->showMargins = source->showMargins;
    view->ownership = source->ownership;
    view->lyricConnectors = source->lyricConnectors;
    view->mirrored = source->mirrored;
    view->location = source->location;
    // The source's own scroll-view records become this view's.
    if (view->location.page == &source->scrollPage)
        view->location.page = &view->scrollPage;
    if (view->location.system == &source->ownSystem)
        view->location.system = &view->ownSystem;
    view->layoutPage =
        source->layoutPage == &source->scrollPage ? &view->scrollPage : source->layoutPage;
    return view;
}

void DestroyView(ScoreView* view)
{
    if (!view)
        return;
    if (view->document)
    {
        if (view->document->mainView == view)
            view->document->mainView = nullptr;
        view->ownSystem.ReleaseParts(view, 0);
        view->previousScrollSystem.ReleaseParts(view, 0);
    }
    view->pool.ReleaseAll();
    view->location = ViewLocation{};
    view->viewDC.Release();
}

void ScoreView::InvalidateArea(ScoreView*, const win::RECT*)
{
    pendingInvalid = {1, 0, 0, 0};
}

bool ScoreView::WholeWindowInvalid(const ScoreView* view)
{
    const win::RECT& r = view->pendingInvalid;
    return r.left == 1 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

ScoreObject* ScoreView::CreateObject(std::uint32_t type)
{
    const auto alloc = [this](std::size_t size)
    { return pool.Alloc(static_cast<std::ptrdiff_t>(size)); };
    switch (type)
    {
    case ObjectType::StaffFocus:
        if (!location.staff && document)
            location.staff = document->StaffAt(1);
        return StaffFocusObject::ConstructForFactory(alloc(sizeof(StaffFocusObject)), &ownSystem,
                                                     location.staff);
    case ObjectType::ZoomMarquee:
        return ZoomMarqueeObject::ConstructForFactory(alloc(sizeof(ZoomMarqueeObject)));
    case ObjectType::Marquee:
        return MarqueeObject::ConstructForFactory(alloc(sizeof(MarqueeObject)));
    case ObjectType::BeamGroup:
        if (!location.staffMeasure && document)
        {
            if (Staff* first = document->StaffAt(1))
            {
                location.staff = first;
                location.staffIndex = 1;
                location.measureIndex = 1;
                location.staffMeasure = first->MeasureAt(1);
            }
        }
        return BeamGroupObject::ConstructForFactory(alloc(sizeof(BeamGroupObject)), &ownSystem,
                                                    location.staffMeasure);
    default:
        return document ? document->CreateObject(type) : nullptr;
    }
}

int ScoreView::IsVoiceVisible(ScoreView* view, int voice)
{
    if (!view || voice < 0 || voice > 3)
        return 0;
    return view->visibleVoiceMask == kAllVoices || (view->visibleVoiceMask & (1u << voice)) ? 1 : 0;
}

int ScoreView::CurrentVoice(ScoreView* view)
{
    if (!view || view->voiceMask == 0 || view->voiceMask > 15)
        return 0;
    int voice = 0;
    while (!(view->voiceMask & (1u << voice)))
        ++voice;
    return voice;
}

SelectionGrip* ScoreView::FindObjectGrip(ScoreView* view, ScoreObject* object)
{
    if (!view || !object)
        return nullptr;
    for (SelectionGrip* g = view->focusGrip; g; g = g->next)
        if (g->object == object)
            return g;
    return nullptr;
}

namespace
{

void RemoveObjectGrips(ScoreView* view, ScoreObject* object)
{
    while (SelectionGrip* grip = ScoreView::FindObjectGrip(view, object))
    {
        UnlinkGrip(grip);
        FreeGripChain(grip);
    }
}

} // namespace

void ScoreView::UpdateObjectGrips(ScoreView* view, ScoreObject* object, int mode, int propagate)
{
    constexpr int kRemove = 2;
    if (!view || mode != kRemove)
        return;
    RemoveObjectGrips(view, object);
    if (!propagate || !view->document)
        return;
    for (ScoreView* other = NextViewOfDocument(view, nullptr); other;
         other = NextViewOfDocument(view, other))
        if (other != view)
            RemoveObjectGrips(other, object);
}

void ScoreView::AddInvalidCoords(ScoreView* view, int left, int top, int right, int bottom,
                                 int twin)
{
    if (!view || WholeWindowInvalid(view))
        return;
    UnionBoundsCoords(&view->pendingInvalid, left, top, right, bottom);
    // PENDING: the view mirrors the twin rectangle into its facing page.
    if (twin)
        UnionBoundsCoords(&view->pendingTwin, left, top, right, bottom);
}

void ScoreView::LocateAtPoint(ScoreView*, const win::POINT*) {}

void ScoreView::SetCurrentPage(ScoreView* view, ScorePage* page)
{
    if (view && page)
        view->location.page = page;
}
