/*
 * Keeps a view's location (page, system, staff, measure column, voice) in step with a score that
 * edits change under it. The setters store a clamped place, and Normalize then checks pointers,
 * fills gaps and derives indexes, slot and staff cell. Save, Restore, Push and Pop let a caller
 * move a view and bring it back. The point functions go from a position to system, staff and
 * column, and the hit tests search the resulting cell. Checking a page walks the document's chain;
 * a TrustedPageScope spares its view that until a page is freed.
 */
#include "view/ViewLocation.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"
#include "render/HorizontalLayout.h"
#include "render/StaffMetrics.h"
#include "view/CurrentPage.h"
#include "view/ObjectLocator.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <cstdlib>

// While set, the system lookups keep the view's current system instead of searching; SystemAtPoint
// still lets a scroll view's own system go first.
std::uint8_t gSystemPinned = 0;
// While set, MeasureAtPoint answers with the current column wherever the point is.
std::uint8_t gMeasurePinned = 0;
// While nonzero, moving a view to another staff does not reselect the staff metrics.
int gStaffMetricsFrozen = 0;
std::uint8_t gNotesToolIsMain = 0;
// Has to change whenever a page is freed: an unchanged value is taken as proof that page pointers
// checked earlier still hold.
std::uint32_t gPagesFreed = 0;

namespace
{

ScorePage* NextPageOf(const ScorePage* page)
{
    return page ? static_cast<ScorePage*>(page->next) : nullptr;
}

ScorePage* PreviousPageOf(const ScorePage* page)
{
    return page ? static_cast<ScorePage*>(page->previous) : nullptr;
}

ScoreSystem* ViewLocationNextSystemOf(const ScoreSystem* system)
{
    return system ? static_cast<ScoreSystem*>(system->next) : nullptr;
}

// Pages with a negative index or without systems are passed over in searches for a measure.
bool IsMusicPage(const ScorePage* page)
{
    return page->pageIndex >= 0 && page->firstSystem;
}

bool PageHolds(const ScorePage* page, int measure)
{
    return page->firstMeasure <= measure && measure <= page->lastMeasure;
}

// A staff that is not in the table is answered with the number it carries itself.
int StaffIndexOf(ScoreDocument* document, const Staff* staff)
{
    for (int i = 1; i <= document->staffCount && i < ScoreDocument::kStaffSlots; ++i)
        if (document->staves[i] == staff)
            return i;
    return staff->staffNumber;
}

int ClampStaff(ScoreDocument* document, int staffIndex)
{
    // Staff 0 is the master staff, never a place of the view.
    if (staffIndex < 1)
        staffIndex = 1;
    return staffIndex > document->staffCount ? document->staffCount : staffIndex;
}

// With 20 measures, -3 becomes 1 and 22 becomes 20, while 0 and 21 stay: measure 0 exists, and 21
// is the place after the last one.
int ClampMeasure(ScoreDocument* document, int measure)
{
    if (measure < 0)
        return 1;
    return measure > document->measureCount + 1 ? document->measureCount : measure;
}

// Points the location at a measure's column and keeps its index beside it,
// so that the column is later found without a search.
void PointAtMeasure(ScoreDocument* document, ViewLocation& at, int measure)
{
    // An out-of-range measure gets the column of measure 0 and leaves the index alone; Normalize
    // later takes the index from the column.
    at.column = MasterColumnOf(document, measure);
    if (measure >= 0 && measure < document->measureCapacity)
        at.measureIndex = measure;
}

// The system of the page whose last measure is at or after the measure, or
// the page's last system.
ScoreSystem* SystemReaching(const ScorePage* page, int measure)
{
    ScoreSystem* system = page ? page->firstSystem : nullptr;
    // With systems 1..4 and 5..9, measure 6 gives the second, and so does 12, as there is no later
    // one.
    while (system && system->lastMeasure < measure && system->next)
        system = ViewLocationNextSystemOf(system);
    return system;
}

// Each page other than the previous scroll page, null included, leads to the view's own system.
ScoreSystem* ScrollSystemOfPage(ScoreView* view, const ScorePage* page)
{
    return page == &view->previousScrollPage ? &view->previousScrollSystem : &view->ownSystem;
}

// The view whose page pointers were last checked, and the value of gPagesFreed at that time. The
// trust holds only while both still match.
ScoreView* gTrustedView = nullptr;
std::uint32_t gTrustedSerial = 0;

// Whether the pointers still name live objects of the document; edits may
// have freed what a saved location points at, so nothing is read through
// them before they are found.
bool IsLivePage(ScoreView* view, const ScorePage* page)
{
    // These two are members of the view, so they live as long as it does and are not looked up in
    // the document's chain.
    if (page == &view->scrollPage || page == &view->previousScrollPage)
        return true;
    if (view == gTrustedView && gTrustedSerial == gPagesFreed)
        return true;
    for (ScorePage* p = &view->document->leftMasterPage; p; p = NextPageOf(p))
        if (p == page)
            return true;
    return false;
}

// Walks the page's systems, so the page has to be known to be live before this is called.
bool IsLiveSystem(ScoreView* view, const ScorePage* page, const ScoreSystem* system)
{
    if (system == &view->ownSystem || system == &view->previousScrollSystem)
        return true;
    for (ScoreSystem* s = page ? page->firstSystem : nullptr; s; s = ViewLocationNextSystemOf(s))
        if (s == system)
            return true;
    return false;
}

bool IsLiveStaff(ScoreDocument* document, const Staff* staff)
{
    for (int i = 1; i <= document->staffCount && i < ScoreDocument::kStaffSlots; ++i)
        if (document->staves[i] == staff)
            return true;
    return false;
}

// The measure whose master cell leads to the column, or -1.
int MeasureOfColumn(ScoreDocument* document, const MeasureColumn* column, int guess)
{
    // MasterColumnOf gives null for a missing cell, so a null column is turned away here before it
    // could match one.
    if (!column)
        return -1;
    // The index is usually still right, which saves the search through the whole capacity.
    if (MasterColumnOf(document, guess) == column)
        return guess;
    for (int m = 0; m < document->measureCapacity; ++m)
        if (MasterColumnOf(document, m) == column)
            return m;
    return -1;
}

// Clears the pointers that no longer lead to anything in the document, comparing addresses only.
// The page comes first, because the system check walks the page's chain; a freed page takes its
// system with it.
void DropStalePointers(ScoreView* view)
{
    ViewLocation& at = view->location;
    if (at.page && !IsLivePage(view, at.page))
    {
        at.page = nullptr;
        at.system = nullptr;
    }
    // A page without systems cannot vouch for a system record of its own.
    if (at.system && at.page && at.page->firstSystem && !IsLiveSystem(view, at.page, at.system))
        at.system = nullptr;
    if (at.staff && !IsLiveStaff(view->document, at.staff))
        at.staff = nullptr;
    // The column wins over the index: if a measure was inserted in front, a column saved at 5 is
    // now found at 6, and the index becomes 6.
    const int measure = MeasureOfColumn(view->document, at.column, at.measureIndex);
    if (measure < 0)
        at.column = nullptr;
    else
        at.measureIndex = measure;
    // Falls back to the page checked above, which may be null.
    if (view->layoutPage && !IsLivePage(view, view->layoutPage))
        view->layoutPage = at.page;
}

// A laid-out row has measures that start apart; an untouched one is zero.
bool IsSystemLaidOut(ScoreView* view, const ScoreSystem* system)
{
    // Includes the record after the last measure, which marks the end of the row. MeasureAtPoint
    // relies on this test, since in a row of zeros a point right of the system's x would land in
    // the last measure.
    for (int m = system->firstMeasure; m <= system->lastMeasure + 1; ++m)
    {
        const MeasureXRecord* record = MeasureXRecordOfMeasure(view, system, m);
        if (record && (record->startX != 0 || record->contentX != 0))
            return true;
    }
    return false;
}

} // namespace

// Scopes nest: the outer trust is kept in the members and put back at the end. Without a view or
// document the outer trust simply stays in force.
TrustedPageScope::TrustedPageScope(ScoreView* view)
    : outerView_(gTrustedView), outerSerial_(gTrustedSerial)
{
    if (!view || !view->document)
        return;
    // An inner scope on the same view with no page freed since needs no second check.
    if (view != gTrustedView || gTrustedSerial != gPagesFreed)
        DropStalePointers(view);
    view_ = view;
    gTrustedView = view;
    gTrustedSerial = gPagesFreed;
}

// Call this after an edit that may have freed pages inside the scope. It checks the location, the
// saved locations and one page pointer of the caller's, and nulls what is gone. It does nothing
// while the trust still holds or when another view's scope is the innermost.
void TrustedPageScope::Renew(ScorePage** also)
{
    ScoreView* view = view_;
    if (!view || gTrustedView != view || gTrustedSerial == gPagesFreed)
        return;
    // The trust has lapsed: every check below walks the page chain.
    DropStalePointers(view);
    // PopViewLocation copies from these records, so their pages are checked along with the current
    // one.
    for (int i = 0; i < view->savedCount && i < ScoreView::kLocationStack; ++i)
    {
        ViewLocation& saved = view->savedLocations[i];
        if (saved.page && !IsLivePage(view, saved.page))
        {
            saved.page = nullptr;
            saved.system = nullptr;
        }
    }
    if (also && *also && !IsLivePage(view, *also))
        *also = nullptr;
    // Updated last: once the values match, IsLivePage accepts pages without walking the chain, and
    // the checks above would find nothing.
    gTrustedSerial = gPagesFreed;
}

TrustedPageScope::~TrustedPageScope()
{
    // If pages were freed inside this scope, the outer value no longer equals gPagesFreed, so the
    // outer trust lapses by itself.
    gTrustedView = outerView_;
    gTrustedSerial = outerSerial_;
}

bool IsLiveSystemOfPage(ScoreView* view, const ScorePage* page, const ScoreSystem* system)
{
    // The order counts: the page must prove live before its systems are walked.
    return view && view->document && page && system && IsLivePage(view, page) &&
           IsLiveSystem(view, page, system);
}

MeasureColumn* MasterColumnOf(ScoreDocument* document, int measure)
{
    if (!document)
        return nullptr;
    // Out-of-range measures are answered with measure 0's column, so a caller that needs to know
    // tests the range itself, as PointAtMeasure does.
    if (measure < 0 || measure >= document->measureCapacity)
        measure = 0;
    // Every staff's cell leads to the same column; staff 1's serves when
    // the master staff is missing.
    Staff* master = document->StaffAt(0);
    if (!master)
        master = document->StaffAt(1);
    StaffMeasure* cell = master ? master->MeasureAt(measure) : nullptr;
    return cell ? cell->column : nullptr;
}

ScorePage* FindMusicPageOfMeasure(ScoreDocument* document, ScorePage* start, int measure)
{
    if (!document)
        return nullptr;
    if (!start)
        start = &document->firstPage;
    // Goes backward from start and then forward, so a start near the measure ends the search
    // early. When no page holds the measure the result is null, unlike PageOfMeasure.
    for (ScorePage* p = start; p; p = PreviousPageOf(p))
        if (IsMusicPage(p) && PageHolds(p, measure))
            return p;
    for (ScorePage* p = NextPageOf(start); p; p = NextPageOf(p))
        if (IsMusicPage(p) && PageHolds(p, measure))
            return p;
    return nullptr;
}

ScorePage* PageOfMeasure(ScoreDocument* document, int measure)
{
    if (!document)
        return nullptr;
    // Takes the first page that reaches the measure, which relies on pages being chained in
    // measure order. With pages ending at 8 and 16, measure 9 gives the second, and 17, which none
    // reaches, gives the first.
    for (ScorePage* p = &document->firstPage; p; p = NextPageOf(p))
        if (p->lastMeasure >= measure)
            return p;
    return &document->firstPage;
}

int PageIndexOfMeasure(ScoreDocument* document, int measure)
{
    ScorePage* page = PageOfMeasure(document, measure);
    return page ? page->pageIndex : 0;
}

ScorePage* PageByIndex(ScoreDocument* document, ScorePage* start, int index)
{
    if (!document)
        return nullptr;
    if (!start)
        start = &document->firstPage;
    for (ScorePage* p = start; p; p = PreviousPageOf(p))
        if (p->pageIndex == index)
            return p;
    for (ScorePage* p = NextPageOf(start); p; p = NextPageOf(p))
        if (p->pageIndex == index)
            return p;
    // An unknown index gives the first page, not null.
    return &document->firstPage;
}

ScoreSystem* SystemOfMeasureOnPage(ScoreDocument* document, ScorePage* page, int measure)
{
    if (!page)
        return nullptr;
    // If no other page holds the measure, the given page stays, and its nearest system in the
    // chain is the answer.
    if (!PageHolds(page, measure))
        if (ScorePage* holder = FindMusicPageOfMeasure(document, page, measure))
            page = holder;
    return SystemReaching(page, measure);
}

// Looks only on the view's current page; FindSystemOfMeasure picks the page by measure first. In a
// scroll view the page decides between the two scroll systems and the measure is not looked at.
ScoreSystem* SystemOfMeasure(ScoreView* view, int measure)
{
    if (!view)
        return nullptr;
    ScorePage* page = view->location.page;
    if (gSystemPinned || !page)
        return view->location.system;
    if (view->scrollView)
        return ScrollSystemOfPage(view, page);
    ScoreSystem* first = page->firstSystem;
    if (!first || measure < 2 || measure < first->firstMeasure)
        return first;
    return SystemReaching(page, measure);
}

ScoreSystem* FindSystemOfMeasure(ScoreView* view, int measure)
{
    if (!view || !view->document || gSystemPinned || view->scrollView)
        return SystemOfMeasure(view, measure);
    ScorePage* page = PageOfMeasure(view->document, measure);
    ScoreSystem* first = page ? page->firstSystem : nullptr;
    if (!first || measure < 2 || measure < first->firstMeasure)
        return first;
    return SystemReaching(page, measure);
}

namespace
{
// The music page of the measure, searched from start (the first page when
// null) and marked as the view's target.
ScorePage* LocatePage(ScoreView* view, ScorePage* start, int measure)
{
    if (!view || !view->document)
        return nullptr;
    // Set before the search, so the target is recorded even when no page is found.
    view->targetMeasure = measure;
    if (view->scrollView)
    {
        const ScoreSystem& previous = view->previousScrollSystem;
        // The previous scroll page counts only while it is linked in front of the current one;
        // otherwise its measure range may be out of date.
        if (view->previousScrollPage.next == &view->scrollPage &&
            previous.firstMeasure <= measure && measure <= previous.lastMeasure)
            return &view->previousScrollPage;
        return &view->scrollPage;
    }
    ScoreDocument* document = view->document;
    // The place after the last measure belongs to the page of the last one.
    const int shown = measure > document->measureCount ? document->measureCount : measure;
    return FindMusicPageOfMeasure(document, start, shown < 1 ? 1 : shown);
}
} // namespace

ScorePage* ScoreView::LocatePageOfMeasure(ScoreView* view, int measure)
{
    return view ? LocatePage(view, view->location.page, measure) : nullptr;
}

// The record carries its view, so RestoreViewLocation needs nothing else. Clearing restored arms
// it for one restore.
void SaveViewLocation(ViewLocation* record, ScoreView* view)
{
    if (!record || !view)
        return;
    *record = view->location;
    record->view = view;
    record->insertionX = view->insertionPoint.x;
    record->insertionY = view->insertionPoint.y;
    record->scrollFirstMeasure = view->ownSystem.firstMeasure;
    record->restored = 0;
}

// Copies the saved pointers back unchecked. PopViewLocation normalizes right after; other callers
// get the pointers as they were saved. A second restore of the same record does nothing, and the
// insertion point is left to PopViewLocation.
void RestoreViewLocation(ViewLocation* record)
{
    if (!record || record->restored || !record->view)
        return;
    ScoreView* view = record->view;
    const bool otherStaff = record->staffIndex != view->location.staffIndex;
    ViewLocation& at = view->location;
    at.page = record->page;
    at.system = record->system;
    at.staff = record->staff;
    at.column = record->column;
    at.staffMeasure = record->staffMeasure;
    at.pageIndex = record->pageIndex;
    at.staffIndex = record->staffIndex;
    at.measureIndex = record->measureIndex;
    at.slotInSystem = record->slotInSystem;
    at.currentVoice = record->currentVoice;
    record->restored = 1;
    // The staff may have been freed since the save, so it is looked up before the metrics read it.
    if (otherStaff && at.staff && view->document && IsLiveStaff(view->document, at.staff) &&
        !gStaffMetricsFrozen)
        ReselectStaffMetrics(at.staff, view);
}

namespace
{

// checked: the caller has just dropped stale pointers and set the rest
// from live objects, so they need no second search.
void Normalize(ScoreView* view, const ViewLocation* previous, int window, bool checked)
{
    // Works from the pointers to the numbers: page, system, column and staff are settled first,
    // then indexes, slot and cell are derived. previous tells whether the staff changed, and
    // window chooses how far past the system's last measure the place may lie.
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    if (!checked)
        DropStalePointers(view);
    ViewLocation& at = view->location;
    if (!view->scrollView)
    {
        // Without a page the view starts over at measure 1 and staff 1 of the first page with
        // music. A capacity of 1 has measure 0 only.
        if (!at.page)
        {
            ScorePage* page = FindMusicPageOfMeasure(document, nullptr, 1);
            at.page = page ? page : &document->firstPage;
            ScoreSystem* system = at.page->firstSystem;
            while (system && system->lastMeasure < 1 && system->next)
                system = ViewLocationNextSystemOf(system);
            at.system = system;
            at.staff = document->StaffAt(1);
            PointAtMeasure(document, at, document->measureCapacity == 1 ? 0 : 1);
        }
        if (!at.system)
            at.system = &view->ownSystem;
    }
    else if (at.page != &view->scrollPage)
    {
        if (at.page == &view->previousScrollPage)
            at.system = &view->previousScrollSystem;
        else
        {
            at.page = &view->scrollPage;
            at.system = &view->ownSystem;
        }
    }
    if (!at.column)
    {
        // A lost column is replaced by that of the page's first measure, or of measure 0 when that
        // one is out of range.
        const int first = at.page->firstMeasure;
        at.measureIndex = first < 0 || first >= document->measureCapacity ? 0 : first;
        at.column = MasterColumnOf(document, at.measureIndex);
    }
    if (!at.staff)
    {
        at.staffIndex = 1;
        at.staff = document->StaffAt(1);
    }
    if (!at.staff || !at.column)
        return;
    at.pageIndex = at.page->pageIndex;
    at.staffIndex = StaffIndexOf(document, at.staff);
    const int measureOfColumn = MeasureOfColumn(document, at.column, at.measureIndex);
    if (measureOfColumn >= 0)
        at.measureIndex = measureOfColumn;
    if (at.currentVoice > 3)
        at.currentVoice = 0;
    // With no systems on the page there is no range to clamp to, so the cell is taken directly and
    // the slot stays as it was.
    const bool noSystem = view->scrollView ? false : at.page->firstSystem == nullptr;
    if (noSystem)
    {
        at.staffMeasure = at.staff->MeasureAt(at.measureIndex);
        return;
    }
    const ScoreSystem* system = at.system;
    int measure = at.measureIndex;
    if (measure < system->firstMeasure)
        measure = system->firstMeasure;
    // On a system of 5..8, measure 9 stays as the place after the end, while 10 goes back to 8.
    if (window == 0 && measure > system->lastMeasure + 1)
        measure = system->lastMeasure;
    // In window mode the limit counts from the system's first measure, so measures after its last
    // one are kept within the window.
    if (window != 0 && measure > system->firstMeasure + kScrollWindowMeasures - 1)
        measure = system->firstMeasure + kScrollWindowMeasures - 1;
    if (measure != at.measureIndex)
    {
        if (MeasureColumn* column = MasterColumnOf(document, measure))
            at.column = column;
        at.measureIndex = measure;
    }
    // Slots count from 1: measure 7 in a system starting at 5 is slot 3.
    at.slotInSystem = measure - system->firstMeasure + 1;
    at.staffMeasure = at.staff->MeasureAt(measure);
    // Reselects only when the staff differs from the previous one or no previous is given; a
    // document with one staff reselects each time.
    if (!gStaffMetricsFrozen &&
        (!previous || previous->staffIndex != at.staffIndex || document->staffCount == 1))
        ReselectStaffMetrics(at.staff, view);
}

} // namespace

void NormalizeViewLocation(ScoreView* view, const ViewLocation* previous, int window)
{
    Normalize(view, previous, window, false);
}

void SetViewLocation(ScoreView* view, int staffIndex, int measureIndex)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    ViewLocation old;
    SaveViewLocation(&old, view);
    const int measure = ClampMeasure(document, measureIndex);
    // Has to come before the page search, which starts from the view's current page and would
    // otherwise follow a freed one.
    DropStalePointers(view);
    ViewLocation& at = view->location;
    ScorePage* page = ScoreView::LocatePageOfMeasure(view, measure);
    if (view->scrollView)
        at.system = ScrollSystemOfPage(view, page);
    else if (page)
        at.system = SystemReaching(page, measure);
    else
    {
        // No page shows the measure: the view keeps its page and system
        // (its own system record when it has none) so that drawing still
        // has a system.
        page = at.page ? at.page : &document->firstPage;
        // A page that has systems but not this measure is given up; with a null page, Normalize
        // starts over at measure 1.
        if (page->firstSystem)
            page = nullptr;
        else if (!at.system)
            at.system = &view->ownSystem;
    }
    at.page = page;
    PointAtMeasure(document, at, measure);
    at.staffIndex = ClampStaff(document, staffIndex);
    at.staff = document->StaffAt(at.staffIndex);
    Normalize(view, &old, 0, true);
}

void SetViewLocationInSystem(ScoreView* view, ScoreSystem* system, int staffIndex, int measureIndex)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !system)
        return;
    ViewLocation old;
    SaveViewLocation(&old, view);
    // Unlike in SetViewLocation, measure 0 is moved to 1 here.
    const int measure = ClampMeasure(document, measureIndex < 1 ? 1 : measureIndex);
    ViewLocation& at = view->location;
    if (view->scrollView || system == &view->ownSystem || system == &view->previousScrollSystem)
    {
        at.system = system;
        at.page = system->page ? system->page : &view->scrollPage;
    }
    else
    {
        // The search starts from the system's own page, not from the view's,
        // which may name a page freed since.
        at.page = LocatePage(view, system->page, system->firstMeasure);
        // The system is found again by its first measure through the page's chain; the given
        // pointer is kept only when no page was found.
        at.system = at.page ? SystemReaching(at.page, system->firstMeasure) : system;
    }
    PointAtMeasure(document, at, measure);
    at.staffIndex = ClampStaff(document, staffIndex);
    at.staff = document->StaffAt(at.staffIndex);
    // Window mode lets the measure lie beyond the system's last one, which a scroll view needs.
    NormalizeViewLocation(view, &old, 1);
}

void SetViewLocationToSystem(ScoreView* view, ScoreSystem* system, int measureIndex)
{
    if (view)
        SetViewLocationInSystem(view, system, view->location.staffIndex, measureIndex);
}

void SetViewLocationToPage(ScoreView* view, ScorePage* page)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !page)
        return;
    ViewLocation& at = view->location;
    if (view->scrollView)
    {
        at.page = &view->scrollPage;
        at.system = &view->ownSystem;
    }
    else
    {
        at.page = page;
        // A page without systems lends its place to the view's own system record, so the first
        // measure read below has a source.
        at.system = page->firstSystem ? page->firstSystem : &view->ownSystem;
        view->targetMeasure = 0;
    }
    at.staffIndex = ClampStaff(document, 1);
    at.staff = document->StaffAt(at.staffIndex);
    PointAtMeasure(document, at, at.system->firstMeasure);
    // With no previous location the staff metrics are reselected unless they are frozen.
    NormalizeViewLocation(view, nullptr, 0);
}

void ResetViewLocation(ScoreView* view, ScorePage* page, int byPosition, int staffIndex,
                       int measureIndex)
{
    if (!view || !view->document)
        return;
    // The page is used only without byPosition, the staff and measure only with it.
    if (byPosition)
        SetViewLocation(view, staffIndex, measureIndex);
    else
        SetViewLocationToPage(view, page ? page : &view->document->firstPage);
}

void ScoreView::SetCurrentStaff(ScoreView* view, int staffIndex)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    ViewLocation old;
    SaveViewLocation(&old, view);
    view->location.staffIndex = ClampStaff(document, staffIndex);
    view->location.staff = document->StaffAt(view->location.staffIndex);
    // The voice belongs to the staff left behind, so the new staff starts at voice 0; the measure
    // stays.
    view->location.currentVoice = 0;
    NormalizeViewLocation(view, &old, 0);
}

void SetViewLocationFromLocator(ScoreView* view, const ObjectLocator* locator)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !locator)
        return;
    ViewLocation old;
    SaveViewLocation(&old, view);
    int staff = locator->staffIndex;
    if (staff > document->staffCount)
        staff = document->staffCount;
    int measure = locator->measureIndex;
    if (measure > document->measureCount + 1)
        measure = document->measureCount;
    ViewLocation& at = view->location;
    // A locator without page or system stands for the view's own scroll records. The pointers it
    // does hold are taken as they are and checked by the normalizing at the end.
    at.page = locator->page ? locator->page : &view->scrollPage;
    at.system = locator->system ? locator->system : &view->ownSystem;
    PointAtMeasure(document, at, measure);
    at.staffIndex = ClampStaff(document, staff);
    at.staff = document->StaffAt(at.staffIndex);
    at.currentVoice = locator->voice;
    ScoreView::SetCurrentVoice(view, locator->voice);
    view->insertionPoint = {locator->x, locator->y};
    NormalizeViewLocation(view, &old, 1);
}

void PushViewLocation(ScoreView* view)
{
    // A full stack ignores the push, so nesting has to stay below kLocationStack for each pop to
    // meet its own push.
    if (!view || view->savedCount >= ScoreView::kLocationStack)
        return;
    SaveViewLocation(&view->savedLocations[view->savedCount++], view);
}

void PopViewLocation(ScoreView* view)
{
    if (!view || view->savedCount <= 0)
        return;
    ViewLocation& saved = view->savedLocations[--view->savedCount];
    ViewLocation current;
    // Taken before the restore, so that normalizing can compare the staff being left with the one
    // restored.
    SaveViewLocation(&current, view);
    RestoreViewLocation(&saved);
    view->insertionPoint = {saved.insertionX, saved.insertionY};
    NormalizeViewLocation(view, &current, 1);
}

ScoreSystem* ScoreView::SystemAtPoint(ScoreView* view, const win::POINT* point)
{
    if (!view || !point)
        return nullptr;
    if (view->scrollView)
        return &view->ownSystem;
    if (gSystemPinned)
        return view->location.system;
    const ScorePage* page = view->location.page ? view->location.page : &view->scrollPage;
    ScoreSystem* found = page->firstSystem;
    // Stops at the first system that starts below the point, or at the last one; the loop after it
    // decides whether the point belongs further up.
    while (found && found->y <= point->y && found->next)
        found = ViewLocationNextSystemOf(found);
    if (!found)
        return nullptr;
    // Walk back while the point lies above the middle of the gap between a
    // system and the one before it.
    for (;;)
    {
        const ScoreSystem* prior = nullptr;
        // The predecessor is found by walking from the page's first system. Each round moves to an
        // earlier system, so the outer loop ends at the first one at the latest.
        for (ScoreSystem* s = page->firstSystem; s && s != found; s = ViewLocationNextSystemOf(s))
            prior = s;
        if (!prior)
            break;
        const int lastLine =
            prior->y + (prior->staffOffsets
                            ? prior->staffOffsets[prior->LastVisibleStaff(view->document)]
                            : 0);
        // With the prior system's last line at 3000 and this system at 5000 the limit is 4000 -
        // 256 = 3744: a point at 3700 goes to the prior system, one at 3744 stays.
        const int middle = (lastLine + found->y) / 2 - 256;
        if (point->y >= middle)
            break;
        found = const_cast<ScoreSystem*>(prior);
    }
    return found;
}

// Picks a staff of the current system, so the view's system has to be set first, as LocateAtPoint
// does.
int ScoreView::StaffAtPoint(ScoreView* view, const win::POINT* point)
{
    if (!view || !point || !view->document)
        return 1;
    if (gStaffPinned)
        return view->location.staffIndex;
    ScoreDocument* document = view->document;
    const ScoreSystem* system = view->location.system;
    if (!system || !system->staffOffsets || document->staffCount < 1)
        return view->location.staffIndex < 1 ? 1 : view->location.staffIndex;
    const int y = point->y - system->y;
    const int last = system->LastVisibleStaff(document);
    const int first = system->FirstVisibleStaff(document);
    int staff = last;
    if (y < system->staffOffsets[last])
    {
        staff = first;
        // Takes the lowest shown staff whose bottom line lies above the point; a point above them
        // all gets the first shown staff.
        for (int i = last; i >= 1; --i)
            if (!system->IsStaffHidden(i) && system->staffOffsets[i] < y)
            {
                staff = i;
                break;
            }
    }
    if (staff < last && last >= 2)
    {
        const int next = system->NextVisibleStaff(document, staff);
        if (next != staff)
        {
            const Staff* nextStaff = document->StaffAt(next);
            const int height = ScaleToStaff(nextStaff ? nextStaff->sizePercent : 0, 512);
            // Measures the free space between this staff's bottom line and the next staff's top.
            // With offsets 1000 and 2512 and a height of 512 the gap is 1000, the boundary 1500,
            // and a point at 1600 goes to the next staff.
            const int gap =
                std::abs(system->staffOffsets[next] - system->staffOffsets[staff] - height);
            int boundary = system->staffOffsets[staff] + gap / 2;
            // Shifts the boundary by 256 units, down when the upper staff is the current one and
            // up otherwise: 1500 becomes 1756 or 1244.
            if (gNotesToolIsMain)
                boundary += staff == view->location.staffIndex ? 256 : -256;
            if (y > boundary)
                staff = next;
        }
    }
    // Staves drawn at one place cannot be told apart: the current one wins.
    const int current = view->location.staffIndex;
    if (current >= 1 && current <= document->staffCount && current != staff &&
        !system->IsStaffHidden(current) &&
        system->staffOffsets[current] == system->staffOffsets[staff])
        return current;
    return staff;
}

MeasureColumn* ScoreView::MeasureAtPoint(ScoreView* view, const win::POINT* point)
{
    if (!view || !point || !view->document)
        return nullptr;
    if (gMeasurePinned)
        return view->location.column;
    const ScoreSystem* system = view->location.system;
    // Without laid-out x positions a point says nothing about the measure, so the current column
    // stays.
    if (!system || !IsSystemLaidOut(view, system))
        return view->location.column;
    // Looks for the first measure that starts right of the point and steps back by one. With
    // measures 5, 6 and 7 starting at 1000, 4000 and 7000, x 4500 stops at 7 and gives 6.
    int m = system->firstMeasure + 1;
    for (; m <= system->lastMeasure + 1; ++m)
    {
        const MeasureXRecord* record = MeasureXRecordOfMeasure(view, system, m);
        if (record && record->startX + system->x > point->x)
            break;
    }
    int measure = m - 1;
    if (measure < 1)
        measure = 1;
    // Only a scroll view may answer with the place after the last measure.
    if (!view->scrollView && measure > system->lastMeasure)
        measure = system->lastMeasure;
    return MasterColumnOf(view->document, measure);
}

void ScoreView::LocateAtPoint(ScoreView* view, const win::POINT* point)
{
    if (!view || !point || !view->document)
        return;
    ViewLocation old;
    SaveViewLocation(&old, view);
    DropStalePointers(view);
    ViewLocation& at = view->location;
    // The order below counts: the page feeds SystemAtPoint, and the measure and staff searches
    // read the system just stored. The measure index is not set here; normalizing derives it from
    // the column.
    if (view->layoutPage)
        at.page = view->layoutPage;
    if (ScoreSystem* system = SystemAtPoint(view, point))
        at.system = system;
    if (MeasureColumn* column = MeasureAtPoint(view, point))
        at.column = column;
    at.staffIndex = StaffAtPoint(view, point);
    at.staff = view->document->StaffAt(at.staffIndex);
    at.currentVoice = 0;
    NormalizeViewLocation(view, &old, 0);
}

void SetViewLocationAtMouse(ScoreView* view)
{
    if (!view)
        return;
    // The point must already be in view->insertionPoint, in the view's own coordinates.
    ScoreView::LocateAtPoint(view, &view->insertionPoint);
    ShowMeasureBeat(view->location.staffIndex, view->location.measureIndex, view->document);
}

namespace
{
constexpr int kHitWidthLimit = 116;
constexpr int kHitHeightLimit = 96;
} // namespace

// Searches one voice of the current cell with a box around the insertion point that grows pass by
// pass, so a close note beats a distant one. Within a pass the first match in the voice's order
// wins.
ScoreObject* HitTestVoice(ScoreView* view, int voice)
{
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    if (!cell || voice < 0 || voice >= StaffMeasure::kVoices)
        return nullptr;
    const Staff* staff = view->location.staff;
    int unit = ScaleToStaff(staff ? staff->sizePercent : 0, 32);
    // A unit of 0 would never widen the box, and the search would end after one pass.
    if (unit < 1)
        unit = 1;
    const win::POINT at = view->insertionPoint;
    int w = unit;
    int h = unit;
    // With a unit of 32 the passes are 32 by 32, 64 by 64, 96 by 96 and 128 by 96. A note of size
    // 2 then matches in the first pass only, one of size 1 in the first two.
    for (;;)
    {
        for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
        {
            if (!IsNoteOrRest(o) || (o->IsHidden() && !gShowHidden))
                continue;
            auto* timed = static_cast<TimedObject*>(o);
            win::POINT anchor{};
            if (!timed->AnchorPoint(view, &anchor))
                continue;
            // Small notes only match small boxes.
            if ((timed->size == 2 && w >= 58 && h >= 48) ||
                (timed->size == 1 && w >= 87 && h >= 72))
                continue;
            if (std::abs(at.x - anchor.x) <= w && std::abs(at.y - anchor.y) <= h)
                return o;
        }
        const int passW = w;
        const int passH = h;
        if (w < kHitWidthLimit)
            w += unit;
        if (h < kHitHeightLimit)
            h += unit;
        // Neither side grew, so both have reached their limits and another pass would find the
        // same nothing.
        if (w == passW && h == passH)
            return nullptr;
    }
}

ScoreObject* HitTestNoteOrRest(ScoreView* view)
{
    if (!view)
        return nullptr;
    // The current voice goes through its passes first, so even a wide match there beats a close
    // one in another voice. The others are tried only when visible, in ascending order.
    const int current = ScoreView::CurrentVoice(view);
    if (ScoreObject* hit = HitTestVoice(view, current))
        return hit;
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
        if (voice != current && ScoreView::IsVoiceVisible(view, voice))
            if (ScoreObject* hit = HitTestVoice(view, voice))
                return hit;
    return nullptr;
}
