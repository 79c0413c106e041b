/*
 * Switches a score view between its document's pages and a scroll view, which shows a run of
 * measures as one system on a page, both stored in the view itself. InitScrollSystems builds the
 * arrays of those systems, which the later steps fill. SetScrollWindow picks the measures, merges
 * the staff layout from the document and sets up a second system for the measures just before.
 * SwitchToScrollView and SwitchToPageView carry staff and measure numbers across the change,
 * because the page and system pointers differ between the modes. LeaveScrollViewForEdit and
 * ReturnToScrollView wrap an edit in that pair.
 */
#include "view/ScrollView.h"

#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/HorizontalLayout.h"
#include "render/PaginationPages.h"
#include "render/SystemPlacement.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "shell/CommandState.h"
#include "model/UserServices.h"
#include "shell/Toolbars.h"
#include "view/CurrentPage.h"
#include "view/PageBar.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "view/ViewInvalidation.h"
#include "view/Scrolling.h"
#include "view/Zoom.h"
#include "model/Staff.h"
#include "render/HorizontalLayout.h"
#include "shell/CommandState.h"
#include "shell/Toolbars.h"
#include "win/window.h"

#include <new>

namespace
{

// Fresh per-staff arrays for one of the view's systems, offsets spaced by
// the document's staff spacing; arrays that cannot be made stay null.
void RebuildArrays(ScoreView* view, ScoreSystem* system, ScorePage* page)
{
    system->ReleaseParts(view, 0);
    // Taken before ConstructSystem so that position, measure range and row can be put back
    // afterwards. Only these plain values are read from it, as ReleaseParts has already run on the
    // arrays.
    const ScoreSystem kept = *system;
    // The view's systems live outside the document's pool, so an undo puts
    // back their arrays but not their pointers: the arrays hold every staff
    // count from the start and no staff edit moves them.
    ConstructSystem(system, view->document, page, ScoreDocument::kMaxStaves);
    system->x = kept.x;
    system->y = kept.y;
    system->firstMeasure = kept.firstMeasure;
    system->lastMeasure = kept.lastMeasure;
    system->row = kept.row;
    system->page = page;
    system->previous = nullptr;
    system->next = nullptr;
    page->firstSystem = system;
}

void CopyArrays(ScoreSystem* to, const ScoreSystem* from, int staffCount)
{
    // Staff entries count from 1, so entry 0 is left alone. An array missing on either side skips
    // just that copy.
    for (int i = 1; i <= staffCount; ++i)
    {
        if (to->staffOffsets && from->staffOffsets)
            to->staffOffsets[i] = from->staffOffsets[i];
        if (to->staffFlags && from->staffFlags)
            to->staffFlags[i] = from->staffFlags[i];
    }
}

// The layout point shown at the client area's top-left corner, by the
// view's screen mapping (the rulers move the page's origin inwards).
win::POINT ClientCornerInLayout(const ScoreView* view)
{
    const ViewMapping m = ComputeViewMapping(view);
    win::POINT origin{0, 0};
    if (gRulersShown && !gRenderTargetDC && !gDrawingPicture)
        origin = {gDeviceDpiX / 5, gDeviceDpiY / 5};
    // With a negative horizontal extent x grows leftwards, so the origin sits at the client area's
    // right edge, replacing the ruler inset in x.
    if (view->mirrored && m.viewportExtent.cx < 0)
        origin.x = view->clientRect.right;
    const auto toLayout = [](int device, int viewportOrigin, int windowExt, int viewportExt)
    {
        // Widened to long long so the product cannot overflow int. With rulers at 96 dpi the
        // origin is 96 / 5 = 19; for a window extent of 1440 and a viewport extent of 96, device 0
        // gives -19 * 1440 / 96 = -285, left of the scroll origin.
        const long long d = static_cast<long long>(device - viewportOrigin) * windowExt;
        return viewportExt ? static_cast<int>(d / viewportExt) : 0;
    };
    return {view->scrollOrigin.x + toLayout(0, origin.x, m.windowExtent.cx, m.viewportExtent.cx),
            view->scrollOrigin.y + toLayout(0, origin.y, m.windowExtent.cy, m.viewportExtent.cy)};
}

// Brings the measure into view and stands on it.
void ShowMeasureAndStand(ScoreView* view, int staff, int measure)
{
    ScoreView::ShowMeasure(view, staff, measure);
    // In scroll view the location has to name the view's own system, not the document system that
    // holds the same measure.
    if (view->scrollView)
        SetViewLocationInSystem(view, &view->ownSystem, staff, measure);
    else
        SetViewLocation(view, staff, measure);
}

// Appends pages until the measure exists, as one undo step; the measure
// count afterwards (the old one when no page could be appended).
int ExtendScoreFor(ScoreView* view, int measure)
{
    ScoreDocument* document = view->document;
    ScoreView::BeginUndoStep(view, 2, 0, 1);
    // The old value is put back at the end instead of 0, so a suspension begun by an outer caller
    // stays in force.
    const std::uint8_t suspended = document->pool->undoSuspended;
    document->pool->undoSuspended = 1;
    const int before = document->measureCount;
    EnsurePageForMeasure(document, view, measure);
    if (document->measureCount != before)
        SetDocumentModified(document);
    document->pool->undoSuspended = suspended;
    ScoreView::EndUndoStep(view, 2, 0, 1);
    // Never below 1, so the caller can use it as an upper measure bound even when the document has
    // no measures.
    return document->measureCount < 1 ? 1 : document->measureCount;
}

// The scroll bars and the visible area after a switch; the page extent
// follows the paper and is brought up to date where the paper changes.
void UpdateScrollState(ScoreView* view)
{
    view->UpdateScrollRanges();
    ScoreView::UpdateVisibleArea(view);
}

void RefreshScrollViewToolbar(ScoreView* view)
{
    if (gViewToolbarWindow)
        UpdateToolbarStates(view, gViewToolbarWindow);
}

// Redirects a pointer to one of the source view's embedded records to the matching record of the
// new view. Pointers to anything else, such as document pages, pass through unchanged.
template <typename T> T* OwnRecord(T* field, T* sourceRecord, T* ownRecord)
{
    return field == sourceRecord ? ownRecord : field;
}

} // namespace

// Set to 1 by LeaveScrollViewForEdit and back to 0 by ReturnToScrollView just before it switches
// back.
std::uint8_t gViewPaintFrozen = 0;

// Gives a view its own scroll systems, with ownSystem starting as measure 1 alone. With a source
// view on the same document it then takes over ownSystem's measure range and the staff layout of
// both systems, and redirects location and layoutPage; otherwise it stops at the default.
void ScoreView::InitScrollSystems(ScoreView* view, ScoreView* source)
{
    if (!view || !view->document)
        return;
    ScorePage& page = view->scrollPage;
    ScoreSystem& system = view->ownSystem;
    page.firstMeasure = 0;
    page.lastMeasure = 0;
    system.row = 0;
    system.firstMeasure = 1;
    system.lastMeasure = 1;
    system.x = kScrollSystemInitialX;
    system.y = kScrollSystemInitialY;
    RebuildArrays(view, &system, &page);
    page.systemCount = 1;

    ScoreSystem& previous = view->previousScrollSystem;
    RebuildArrays(view, &previous, &view->previousScrollPage);
    view->previousScrollPage.systemCount = 1;

    if (!source || source->document != view->document)
        return;
    const int staffCount = view->document->staffCount;
    system.firstMeasure = source->ownSystem.firstMeasure;
    system.lastMeasure = source->ownSystem.lastMeasure;
    page.firstMeasure = system.firstMeasure;
    page.lastMeasure = system.lastMeasure;
    CopyArrays(&system, &source->ownSystem, staffCount);
    CopyArrays(&previous, &source->previousScrollSystem, staffCount);

    // These pointers may still refer to records embedded in the source view, which last only as
    // long as that view does.
    ViewLocation& at = view->location;
    at.page = OwnRecord(at.page, &source->scrollPage, &view->scrollPage);
    at.page = OwnRecord(at.page, &source->previousScrollPage, &view->previousScrollPage);
    at.system = OwnRecord(at.system, &source->ownSystem, &view->ownSystem);
    at.system = OwnRecord(at.system, &source->previousScrollSystem, &view->previousScrollSystem);
    view->layoutPage = OwnRecord(view->layoutPage, &source->scrollPage, &view->scrollPage);
}

// Lays out ownSystem's staves from the two document systems holding its first and last measures;
// systems in between are not consulted. If either system or its arrays are missing, the old
// offsets and flags stay.
void ScoreView::MergeScrollSystemOffsets(ScoreView* view, ScoreSystem* system)
{
    if (!view || !view->document || system != &view->ownSystem || !system->staffOffsets ||
        !system->staffFlags)
        return;
    ScoreDocument* document = view->document;
    const auto holder = [document](int measure)
    {
        ScorePage* page = FindMusicPageOfMeasure(document, nullptr, measure);
        return page ? SystemOfMeasureOnPage(document, page, measure) : nullptr;
    };
    const ScoreSystem* first = holder(system->firstMeasure);
    const ScoreSystem* last = holder(system->lastMeasure);
    if (!first || !last || !first->staffOffsets || !first->staffFlags || !last->staffOffsets ||
        !last->staffFlags)
        return;
    // A set bit means the staff is left out of that system, so the tests below look for it clear.
    constexpr std::uint8_t kShown = ScoreSystem::kHiddenStaff;
    constexpr std::uint8_t kSystemOnlyBits = 0x1C;
    for (int i = 1; i <= document->staffCount; ++i)
    {
        std::int32_t offset = first->staffOffsets[i];
        std::uint8_t flags = first->staffFlags[i];
        const bool inFirst = !(first->staffFlags[i] & kShown);
        const bool inLast = !(last->staffFlags[i] & kShown);
        // When both systems have the staff, the larger offset wins: 300 and 420 give 420. When the
        // last system alone has it, the staff takes that offset and loses the bit, so it appears
        // here too. In the remaining cases the first system's values stand.
        if (inFirst && inLast && last->staffOffsets[i] > offset)
            offset = last->staffOffsets[i];
        else if (!inFirst && inLast)
        {
            offset = last->staffOffsets[i];
            flags &= static_cast<std::uint8_t>(~kShown);
        }
        system->staffOffsets[i] = offset;
        // Clears bits 2 to 4 and keeps the rest: 0x1D becomes 0x01.
        system->staffFlags[i] = static_cast<std::uint8_t>(flags & ~kSystemOnlyBits);
    }
}

// Points the scroll view at up to kScrollWindowMeasures measures starting at first, which is
// clamped to the document. With extend set, pages are appended when the old window already reached
// the score's end and the new one would run past it. Location and layoutPage end up on the view's
// own page.
void ScoreView::SetScrollWindow(ScoreView* view, int first, int extend)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    if (view->dragging)
        EndDragAndFinish(view);
    // Has to be read here: it concerns the old window, and ownSystem's range is overwritten below.
    const bool atEnd = view->ownSystem.lastMeasure >= document->measureCount;
    ScorePage& page = view->scrollPage;
    ScoreSystem& system = view->ownSystem;
    system.page = &page;
    page.firstSystem = &system;
    page.pageIndex = 0;
    // Unlinked first, so a window starting at measure 1 keeps no link to the preceding page from
    // an earlier position.
    page.previous = nullptr;
    page.next = nullptr;
    system.row = 0;
    view->location.page = &page;
    view->location.system = &system;
    view->layoutPage = &page;

    int count = document->measureCount < 1 ? 1 : document->measureCount;
    first = first < 1 ? 1 : first > count ? count : first;
    if (extend && atEnd && count < first + kScrollWindowMeasures - 1)
        count = ExtendScoreFor(view, first + kScrollWindowMeasures);
    // If the window held 10 measures and the score 25, first 5 would give 5 to 14 and first 20
    // would give 20 to 25.
    const int last =
        first + kScrollWindowMeasures - 1 < count ? first + kScrollWindowMeasures - 1 : count;
    system.firstMeasure = static_cast<std::int16_t>(first);
    system.lastMeasure = static_cast<std::int16_t>(last);
    page.firstMeasure = system.firstMeasure;
    page.lastMeasure = system.lastMeasure;
    const int staff = view->location.staffIndex;
    SetViewLocationInSystem(view, &system, staff, first);

    // Needs the new measure range set above, since it looks up the document systems by it.
    MergeScrollSystemOffsets(view, &system);
    system.x = kScrollSystemX;

    ScorePage& before = view->previousScrollPage;
    ScoreSystem& previous = view->previousScrollSystem;
    if (previous.staffOffsets && previous.staffFlags && first > 1)
    {
        before.next = &page;
        page.previous = &before;
        before.pageIndex = 0;
        page.pageIndex = 1;
        before.firstSystem = &previous;
        previous.page = &before;
        // If kPreviousScrollMeasures were 4, first 10 would give measures 6 to 9 and first 3 would
        // give 1 to 2.
        const int from = first - kPreviousScrollMeasures > 1 ? first - kPreviousScrollMeasures : 1;
        previous.firstMeasure = static_cast<std::int16_t>(from);
        previous.lastMeasure = static_cast<std::int16_t>(first - 1);
        before.firstMeasure = previous.firstMeasure;
        before.lastMeasure = previous.lastMeasure;
        // Sharing offsets, flags and y with the main system keeps each staff at the same height in
        // both.
        for (int i = 1; i <= document->staffCount; ++i)
        {
            if (system.staffOffsets)
                previous.staffOffsets[i] = system.staffOffsets[i];
            if (system.staffFlags)
                previous.staffFlags[i] = system.staffFlags[i];
        }
        previous.x = system.x;
        previous.y = system.y;
    }
    SetViewLocationInSystem(view, &system, staff, first);
    // A window at the very start takes the x of the document's opening system instead of
    // kScrollSystemX, or kScrollSystemStartX when there is no such system.
    if (first == 1)
    {
        const ScoreSystem* opening = document->firstPage.firstSystem;
        system.x = opening ? opening->x : kScrollSystemStartX;
    }
    if (!gBatchMode)
    {
        SetHorzScrollPos(view, first);
        ReleaseViewDC(view);
        UpdateVisibleArea(view);
        RepaintViewsSharingPages(view);
    }
}

// Enters scroll view at the staff and measure found at the client area's top-left corner, which
// need not be the current location.
void ScoreView::SwitchToScrollView(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    if (view->dragging)
        EndDragAndFinish(view);
    view->scrollPage.firstSystem = &view->ownSystem;
    ReleaseViewDC(view);
    if (view->scrollView)
        return;
    const ScorePage* page = view->location.page;
    // A page with a negative index is refused with a beep, and the view stays in page view.
    if (page && page->pageIndex < 0)
    {
        win::MessageBeep(0);
        return;
    }
    // Computed before scrollOrigin is overwritten below, as the corner is measured from it.
    const win::POINT corner = ClientCornerInLayout(view);
    ViewLocation saved;
    // LocateAtPoint works by moving the view's location, so the location is saved, read for staff
    // and measure, and put back.
    SaveViewLocation(&saved, view);
    LocateAtPoint(view, &corner);
    const int staff = view->location.staffIndex;
    const int measure = view->location.measureIndex;
    RestoreViewLocation(&saved);

    view->scrollView = 1;
    view->previousScrollOrigin = view->scrollOrigin;
    view->scrollOrigin = {kScrollOriginLimit, kScrollOriginLimit};
    User().RestoreStatus();
    HidePageBar();
    view->ownership = OwnerKindOf::StaffMeasure;
    view->location.system = &view->ownSystem;
    // With extend 0 the switch itself appends no pages.
    SetScrollWindow(view, measure, 0);
    RefreshScrollViewToolbar(view);
    UpdateScrollState(view);
    ShowMeasureAndStand(view, staff, measure);
    // Drops the invalid areas gathered during the switch before the full repaint is requested.
    if (view->window)
        win::ValidateRect(view->window, nullptr);
    view->pendingInvalid = {};
    RepaintViewsSharingPages(view);
}

// Repaginates the document on the way out of scroll view and lands on the same staff and measure,
// or on the last measure if the number lies past the end.
void ScoreView::SwitchToPageView(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    if (view->dragging)
        EndDragAndFinish(view);
    ReleaseViewDC(view);
    if (!view->scrollView)
        return;
    const int staff = view->location.staffIndex;
    const auto bounded = [document](int measure)
    { return measure > document->measureCount ? document->measureCount : measure; };
    int measure = bounded(view->location.measureIndex);

    view->previousScrollOrigin = view->scrollOrigin;
    view->scrollOrigin = {kScrollOriginLimit, kScrollOriginLimit};
    view->scrollView = 0;
    view->layoutPage = &document->firstPage;
    // Moves the location off the scroll page onto firstPage, which is part of the document itself,
    // before pages are laid out again and empty trailing ones deleted.
    SetViewLocationToPage(view, &document->firstPage);

    BeginUndoStep(view, 5, 0, 5);
    const std::uint8_t suspended = document->pool->undoSuspended;
    document->pool->undoSuspended = 1;
    PaginateToEnd(document, view);
    if (DeleteEmptyTrailingPages(document, view) > 0)
        SetDocumentModified(document);
    document->pool->undoSuspended = suspended;
    EndUndoStep(view, 5, 0, 5);

    // Bounded again because deleting pages may have lowered the measure count: measure 40 becomes
    // 36 when 36 are left.
    measure = bounded(measure);
    ScorePage* page = PageOfMeasure(document, measure);
    if (!page)
        page = &document->firstPage;
    view->layoutPage = page;
    SetViewLocationToPage(view, page);
    SetViewLocation(view, staff, measure);
    SetCurrentPage(view, page);
    ShowPageBar();
    RepositionPageBar(view);
    UpdateScrollState(view);
    ShowMeasureAndStand(view, staff, measure);
    // The slot and start position make sense only in the system that holds the measure, so
    // otherwise the pointer is not moved.
    if (view->location.system && view->location.system->firstMeasure <= measure &&
        measure <= view->location.system->lastMeasure)
    {
        ScoreSystem* system = view->location.system;
        const int slot = SystemSlotOfMeasure(system, measure);
        const int staffTop = StaffTopLineY(document, system, view->location.staffIndex);
        MovePointerToPagePoint(view, {ScoreView::MeasureStartX(view, system, slot) + 128, staffTop + 128});
    }
    RefreshScrollViewToolbar(view);
    RepaintViewsSharingPages(view);
}

// Returns the saved location, which the caller owns and must hand to ReturnToScrollView. Null
// means no switch took place: the view was not in scroll view, or memory ran out.
ViewLocation* ScoreView::LeaveScrollViewForEdit(ScoreView* view)
{
    if (!view || !view->document || !view->scrollView)
        return nullptr;
    auto* saved = new (std::nothrow) ViewLocation{};
    if (!saved)
        return nullptr;
    SaveViewLocation(saved, view);
    // SwitchToPageView may move the mouse to the measure, so its screen position is noted here and
    // restored afterwards.
    win::POINT mouse{};
    win::GetCursorPos(&mouse);
    gViewPaintFrozen = 1;
    SwitchToPageView(view);
    SetViewLocation(view, saved->staffIndex, saved->measureIndex);
    win::SetCursorPos(mouse.x, mouse.y);
    return saved;
}

// Takes ownership of saved and deletes it even when no switch back is made; null does nothing.
void ScoreView::ReturnToScrollView(ScoreView* view, ViewLocation* saved)
{
    if (!saved)
        return;
    if (view && view->document && !view->scrollView)
    {
        gViewPaintFrozen = 0;
        SwitchToScrollView(view);
        // SwitchToScrollView has just chosen a window of its own. Extending is allowed only when
        // the saved window starts at or after it: with start 30, a saved 33 may append pages and a
        // saved 20 may not.
        const int start = view->ownSystem.firstMeasure;
        SetScrollWindow(view, saved->scrollFirstMeasure, saved->scrollFirstMeasure >= start);
        MovePointerToPagePoint(view, {saved->insertionX, saved->insertionY});
    }
    delete saved;
}
