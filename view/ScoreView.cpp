/*
 * Sets up, copies and tears down views of a score document, and holds the per-view helpers for
 * drawing, object creation, selection and undo. AllocScoreView makes a bare object, ConstructView
 * or ConstructViewCopy gives it a place in the document, DestroyView lets go of what it holds, and
 * FreeScoreView deletes it. While a view is in use, changed areas gather in its pending
 * rectangles, and its selection grips hang in a ring between two fixed end grips. Undo steps and
 * unknown object types are passed on to the document. The cursor and word stacks at the end are
 * shared by all views.
 */
#include "view/ScoreView.h"

#include "model/Bounds.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroupObject.h"
#include "render/PagePaint.h"
#include "render/ViewDeviceServices.h"
#include "render/SelectionGrip.h"
#include "view/MarqueeObject.h"
#include "view/Rulers.h"
#include "view/ScoreViewAccess.h"
#include "view/StaffFocusObject.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "view/Zoom.h"
#include "view/ZoomMarqueeObject.h"
#include "model/ModeFlags.h"
#include "midi/MidiPlayer.h"
#include "midi/MixerWindow.h"
#include "model/OpenFile.h"

#include "model/ScoreDocument.h"
#include "render/SystemPlacement.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// The document may be null, as it is when AllocScoreView calls this. The starting location, zoom
// and scroll systems are set by ConstructView or ConstructViewCopy.
ScoreView::ScoreView(ScoreDocument* ofDocument)
    : ScoreObject(ObjectType::View), scrollPage(ofDocument, 0), previousScrollPage(ofDocument, 0),
      deferredDeletions(this), staffFocusObjects(this), beamGroups(this)
{
    document = ofDocument;
    self = this;
    viewObject = this;
    RegisterViewServices();
    Observe(ofDocument);
    ClearRing(this);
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
    view->viewObject = view;
    view->document = document;
    view->Observe(document);
    // Placement new builds these members afresh without destroying the old ones, so the view
    // passed in must not yet own anything through them.
    new (&view->scrollPage) ScorePage(document, 0);
    new (&view->previousScrollPage) ScorePage(document, 0);
    // The arrays come from InitScrollSystems.
    new (&view->ownSystem) ScoreSystem();
    new (&view->previousScrollSystem) ScoreSystem();
    view->deferredDeletions.next = nullptr;
    view->staffFocusObjects.next = nullptr;
    view->beamGroups.next = nullptr;
    view->pool.ReleaseAll();
    view->pool.keepShadows = 0;
    view->pool.name = "CSO TEMP";
    ScoreView::ClearRing(view);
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
    view->savedCount = 0;
    view->targetMeasure = 0;
}

// Keeps gHomeZoom within kHomeZoom and kMaxZoom: a smaller value gives kHomeZoom, a larger one
// kMaxZoom, and one in between is returned as it is.
int HomeZoomStep()
{
    if (gHomeZoom < ScoreView::kHomeZoom)
        return ScoreView::kHomeZoom;
    return gHomeZoom > ScoreView::kMaxZoom ? ScoreView::kMaxZoom : gHomeZoom;
}

void UnlinkFromViewList(ScoreView* view)
{
    // Walking the links rather than the views lets the first view be removed in the same way as a
    // later one. A view that is not in the list leaves the list unchanged.
    for (ScoreView** link = &gViewList; *link; link = &(*link)->nextView)
        if (*link == view)
        {
            *link = view->nextView;
            break;
        }
    view->nextView = nullptr;
}
} // namespace

ScoreView* AllocScoreView()
{
    // Out of memory gives null instead of an exception; ConstructView and ConstructViewCopy both
    // accept that null and return it.
    return new (std::nothrow) ScoreView(nullptr);
}

void FreeScoreView(ScoreView* view)
{
    delete view;
}

// Without a document the location stays blank and no scroll systems are made; the other settings
// still get their starting values.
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
        // Staves, measures and slots count from 1, so a new view starts at the first measure of
        // the first staff. The cell and column stay null if that staff does not exist.
        at.staffIndex = 1;
        at.measureIndex = 1;
        at.slotInSystem = 1;
        at.staffMeasure = at.staff ? at.staff->MeasureAt(1) : nullptr;
        at.column = at.staffMeasure ? at.staffMeasure->column : nullptr;
        // The newest view built this way replaces any earlier main view; ConstructViewCopy leaves
        // mainView alone.
        document->mainView = view;
    }
    view->layoutPage = at.page;
    view->scrollOrigin = {ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit};
    view->previousScrollOrigin = view->scrollOrigin;
    view->zoom = HomeZoomStep();
    view->previousZoom = view->zoom;
    view->extractionChoice = ScoreView::kCopyFromMasterScore;
    view->extractionTemplate[0] = '\0';
    view->textAttribute = 0;
    view->voiceMask = 0;
    view->visibleVoiceMask = ScoreView::kAllVoices;
    view->scrollView = 0;
    view->ownership = OwnerKindOf::StaffMeasure;
    view->lyricConnectors = 1;
    view->mirrored = 0;
    if (document)
    {
        ScoreView::InitScrollSystems(view, nullptr);
        NormalizeViewLocation(view, nullptr, 0);
    }
    return view;
}

ScoreView* ConstructViewCopy(ScoreView* view, ScoreView* source)
{
    // Copying a view onto itself is refused because ConstructCommon would wipe the settings before
    // they could be read.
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
    // The pointers in the location are copied as they stand, so until the calls below both views
    // refer to the same page, system and staff.
    view->location = source->location;
    view->targetMeasure = source->targetMeasure;
    view->layoutPage = source->layoutPage;
    if (view->document)
    {
        ScoreView::InitScrollSystems(view, source);
        NormalizeViewLocation(view, nullptr, 0);
    }
    return view;
}

// Leaves the object itself allocated. The scroll systems are released only when there is a
// document.
void DestroyView(ScoreView* view)
{
    if (!view)
        return;
    if (view->document)
    {
        // Another view may be the main one, so destroying a copy must not clear the document's
        // pointer to it.
        if (view->document->mainView == view)
            view->document->mainView = nullptr;
        view->ownSystem.ReleaseParts(view, 0);
        view->previousScrollSystem.ReleaseParts(view, 0);
    }
    view->DestroyRulers();
    DestroyViewMixers(view);
    UnlinkFromViewList(view);
    view->Observe(nullptr);
    ScoreView::FreeDeferredDrawList(view);
    view->pool.ReleaseAll();
    ScoreView::ClearRing(view);
    std::free(view->positionTable);
    // Cleared so that a second call frees nothing.
    view->positionTable = nullptr;
    view->location = ViewLocation{};
    view->savedCount = 0;
    view->viewDC.Release();
}

// Both arguments are ignored: whatever area is asked for, this view is marked as wholly invalid,
// in the form WholeWindowInvalid recognises.
void ScoreView::InvalidateArea(ScoreView*, const win::RECT*)
{
    pendingInvalid = kWholeView;
}

namespace
{

// Whether the paint under way covers the whole client area: a zoom, a page
// change or a jump repaints everything, a line scroll only a strip.
bool PaintCoversClient(const ScoreView* view)
{
    win::POINT corners[2] = {{view->updateRect.left, view->updateRect.top},
                             {view->updateRect.right, view->updateRect.bottom}};
    // If the corners cannot be converted, the paint counts as a full one, so the rulers are
    // redrawn rather than left out of date.
    if (!ViewLPtoDP(view, corners, 2))
        return true;
    constexpr int kSlack = 1; // rounding of the round trip through layout units
    const win::RECT& c = view->clientRect;
    // Min and max are used because the conversion may swap the corners. With a client area 800
    // wide and 600 high, a right edge at 799 still counts as full, while a strip ending at 100
    // from the top fails the bottom test.
    return std::min(corners[0].x, corners[1].x) <= c.left + kSlack &&
           std::max(corners[0].x, corners[1].x) >= c.right - kSlack &&
           std::min(corners[0].y, corners[1].y) <= c.top + kSlack &&
           std::max(corners[0].y, corners[1].y) >= c.bottom - kSlack;
}

} // namespace

void ScoreView::Draw(ScoreView*, int mode)
{
    DrawScoreView(this, mode);
    // The rulers show the origin and the zoom: repainted with the whole
    // view, while a line scroll repaints only the ruler that moved.
    if (gRulersShown && window && !gRenderTargetDC && !gDrawingPicture && PaintCoversClient(this))
        RefreshRulers(this);
}

// Compares for the exact kWholeView value; a rectangle that merely covers the window does not
// count.
bool ScoreView::WholeWindowInvalid(const ScoreView* view)
{
    const win::RECT& r = view->pendingInvalid;
    return r.left == kWholeView.left && r.top == kWholeView.top && r.right == kWholeView.right &&
           r.bottom == kWholeView.bottom;
}

// Marquees and beam groups take their memory from this view's pool. A type not listed here gives
// null when the view has no document.
ScoreObject* ScoreView::CreateObject(std::uint32_t type)
{
    const auto alloc = [this](std::size_t size)
    { return pool.Alloc(static_cast<std::ptrdiff_t>(size)); };
    switch (type)
    {
    case ObjectType::StaffFocus:
        // A focus object needs a staff to refer to, so an unset one falls back to staff 1; the
        // indexes in the location are not touched.
        if (!location.staff && document)
            location.staff = document->StaffAt(1);
        return AllocStaffFocusObject(this);
    case ObjectType::ZoomMarquee:
        return ZoomMarqueeObject::ConstructForFactory(alloc(sizeof(ZoomMarqueeObject)));
    case ObjectType::Marquee:
        return MarqueeObject::ConstructForFactory(alloc(sizeof(MarqueeObject)));
    case ObjectType::BeamGroup:
        // The staff, its cell and both indexes are set together so that they keep naming the same
        // place. If the document has no first staff, a null cell is passed on.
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

// An empty ring gives ringEnd, not null, so a loop over the grips must stop at &ringEnd. Null
// comes back only for a null view.
SelectionGrip* ScoreView::FirstGrip(ScoreView* view)
{
    if (!view)
        return nullptr;
    return view->ringHead.ringNext ? view->ringHead.ringNext : &view->ringEnd;
}

// Relinks the two end grips to each other and forgets the focus, active and hover grips. Grips
// that were in between are dropped from the ring, not freed.
void ScoreView::ClearRing(ScoreView* view)
{
    if (!view)
        return;
    ConstructObjectGrip(&view->ringHead, view);
    ConstructObjectGrip(&view->ringEnd, view);
    view->ringHead.ringNext = &view->ringEnd;
    view->ringEnd.ringPrevious = &view->ringHead;
    view->gripsPage = nullptr;
    view->paintOnly = nullptr;
    view->focusGrip = nullptr;
    view->activeGrip = nullptr;
    view->hoverGrip = nullptr;
    view->hoverHandle = nullptr;
}

// Matches by object address and returns the first grip found, or null when the object has none.
SelectionGrip* ScoreView::FindObjectGrip(ScoreView* view, ScoreObject* object)
{
    if (!view || !object)
        return nullptr;
    for (SelectionGrip* g = FirstGrip(view); g && g != &view->ringEnd; g = g->ringNext)
        if (g->object == object)
            return g;
    return nullptr;
}

void ScoreView::AddInvalidCoords(ScoreView* view, int left, int top, int right, int bottom,
                                 int twin)
{
    // Nothing is gathered while a document is opening, during recording or in batch mode.
    if (!view || gOpeningDocument || gPlayer.recording || gBatchMode)
        return;
    const win::RECT rect{left, top, right, bottom};
    AddInvalidRect(view, &rect);
    // With twin set, a rectangle that is not empty is also added to pendingTwin and followed into
    // the next system; otherwise only the plain rectangle counts.
    if (!twin || IsEmptyBounds(rect))
        return;
    UnionBoundsCoords(&view->pendingTwin, left, top, right, bottom);
    // The part of the object that runs on into the next system.
    win::RECT continued = rect;
    if (ContinuationRect(view, &continued))
        AddInvalidRect(view, &continued);
}

int ScoreView::OwnerKindForNewObjects(ScoreView* view)
{
    if (!view)
        return OwnerKindOf::StaffMeasure;
    const ScorePage* page = view->location.page;
    // A page without systems can only take objects of its own, except in scroll view, where this
    // test lets it through.
    if (!page || page->pageIndex < 0 || (!page->firstSystem && !view->scrollView))
        return OwnerKindOf::Page;
    // Scroll view turns a choice of Page into StaffMeasure: with a valid page, ownership Page and
    // scrollView 1, the result is StaffMeasure.
    if (view->ownership == OwnerKindOf::Page && view->scrollView)
        return OwnerKindOf::StaffMeasure;
    return view->ownership;
}

// Looks only at the system of the current location. Staves count from 1, so 0 means none is
// hidden; with staves 3 and 4 of four hidden, the result is 3.
int ScoreView::FirstHiddenStaff(ScoreView* view)
{
    const ScoreSystem* system = view ? view->location.system : nullptr;
    if (!system || !system->staffFlags || !view->document)
        return 0;
    for (int i = 1; i <= view->document->staffCount; ++i)
        if (system->IsStaffHidden(i))
            return i;
    return 0;
}

void ScoreView::StoreLocationInFocus(ScoreView* view)
{
    if (!view || !view->focusGrip)
        return;
    ObjectLocator& locator = view->focusGrip->locator;
    const ViewLocation& at = view->location;
    locator.view = view;
    locator.page = at.page;
    locator.system = at.system;
    locator.staffMeasure = at.staffMeasure;
    locator.x = view->insertionPoint.x;
    locator.y = view->insertionPoint.y;
    // The locator holds the measure in 16 bits and the staff in 8, so indexes above 65535 and 255
    // do not fit.
    locator.measureIndex = static_cast<std::uint16_t>(at.measureIndex);
    locator.staffIndex = static_cast<std::uint8_t>(at.staffIndex);
    locator.voice = at.currentVoice;
}

void ScoreView::FreeDeferredDrawList(ScoreView* view)
{
    if (!view)
        return;
    auto* record = static_cast<DeferredDrawRecord*>(view->deferredDrawList);
    while (record)
    {
        // The link must be read before the record is freed. The records are released with free, so
        // they must come from malloc or its kin.
        DeferredDrawRecord* next = record->next;
        std::free(record);
        record = next;
    }
    view->deferredDrawList = nullptr;
}

// Returns null when there is no view or document, so a caller must check before using the record.
// EndUndoStep gives 0 in the same case.
UndoRecord* ScoreView::BeginUndoStep(ScoreView* view, std::uint8_t code1, std::uint8_t code2,
                                     std::uint8_t code3)
{
    if (!view || !view->document)
        return nullptr;
    return ScoreDocument::BeginUndoStep(view->document, view, code1, code2, code3);
}

int ScoreView::EndUndoStep(ScoreView* view, std::uint8_t code1, std::uint8_t code2,
                           std::uint8_t code3)
{
    if (!view || !view->document)
        return 0;
    return ScoreDocument::EndUndoStep(view->document, view, code1, code2, code3);
}

namespace
{
win::POINT gCursorStack[ScoreView::kCursorStack];
int gCursorDepth = 0;
std::uint16_t gSavedWords[ScoreView::kCursorStack];
int gSavedWordDepth = 0;
} // namespace

void PushCursorPos()
{
    win::POINT at{};
    win::GetCursorPos(&at);
    // A push onto a full stack is dropped, so nesting must stay within kCursorStack for each pop
    // to match its push.
    if (gCursorDepth < ScoreView::kCursorStack)
        gCursorStack[gCursorDepth++] = at;
}

// A nonzero reset forgets every saved position without moving the cursor. Otherwise the latest one
// is taken off: after two pushes, the first pop returns to the second position and leaves one
// saved.
void PopCursorPos(int reset)
{
    if (reset)
    {
        gCursorDepth = 0;
        return;
    }
    if (gCursorDepth == 0)
        return;
    const win::POINT saved = gCursorStack[--gCursorDepth];
    win::POINT now{};
    win::GetCursorPos(&now);
    // The cursor is set only if it has moved since the push.
    if (now.x != saved.x || now.y != saved.y)
        win::SetCursorPos(saved.x, saved.y);
}

void PushSavedWord(std::uint16_t value)
{
    if (gSavedWordDepth < ScoreView::kCursorStack)
        gSavedWords[gSavedWordDepth++] = value;
}

std::uint16_t PopSavedWord()
{
    // An empty stack gives 0, which a caller cannot tell from a saved 0.
    return gSavedWordDepth == 0 ? 0 : gSavedWords[--gSavedWordDepth];
}
