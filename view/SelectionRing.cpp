// A view's selection ring: building it for the page, adding, replacing and
// removing one object's grips in every view, and hit testing.
#include "model/ModeFlags.h"
#include "model/DocumentPool.h"
#include "model/MeasureColumn.h"
#include "model/ObjectTypes.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroupPage.h"
#include "notes/BeamGroups.h"
#include "notes/NoteServices.h"
#include "notes/SlurObject.h"
#include "notes/TimedObject.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureXRecord.h"
#include "render/PageGeometry.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "render/SystemPlacement.h"
#include "shell/Options.h"
#include "signs/HairpinObject.h"
#include "signs/MeasureEndObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/RepeatEndingObject.h"
#include "signs/WicketteObject.h"
#include "signs/ToolServices.h"
#include "view/ScoreView.h"
#include "view/CurrentPage.h"
#include "view/StaffFocusObject.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

// Serves twice: as the left edge of a system's first measure in the position table, and as the top
// of the page's first staff band.
constexpr int kLeftLimit = -30720;
// Each entry is widened by this on both sides, so the entries of neighbouring measures overlap by
// 256 units around the shared start position.
constexpr int kMeasureMargin = 128;

// A rectangle with swapped edges counts as empty too, so a caller that may hold one has to
// normalize it first.
bool IsEmpty(const win::RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Left and top belong to the rectangle, right and bottom do not: from 10 to 20, the values 10 and
// 19 are inside and 20 is outside. An empty rectangle therefore contains no point.
bool Contains(const win::RECT& r, const win::POINT& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Objects of these types get no paint-only entry when they make no grips, and UpdateObjectGrips
// does not make grips for them in the document's other views; it only invalidates the entries
// found there.
bool IsViewLevel(std::uint32_t type)
{
    return type == ObjectType::Marquee || type == ObjectType::ZoomMarquee ||
           type == ObjectType::BeamGroup || type == ObjectType::StaffFocus;
}

// The grip reached from head by its part number of steps toward the tail.
SelectionGrip* GripAtPart(SelectionGrip* head)
{
    // head must not be null. A part number larger than the chain is long ends at the tail instead
    // of running off it.
    SelectionGrip* g = head;
    for (int i = 0; i < head->part && g->next; ++i)
        g = g->next;
    return g;
}

// Widens the table entry of the head's staff and measure so that it also covers the object's
// anchor rectangle. Page-owned objects and the staff focus have no part in the table, nor does a
// page without systems.
void UpdatePositionTable(ScoreView* view, SelectionGrip* head)
{
    ScoreObject* object = head->object;
    ScorePage* page = view->layoutPage;
    if (!view->positionTable || !page || page->pageNumber < 0 || !page->firstSystem ||
        object->OwnerKind() == OwnerKindOf::Page || object->typeId == ObjectType::StaffFocus)
        return;
    const int staff = head->locator.staffIndex;
    int measure = head->locator.measureIndex;
    ScoreSystem* system = view->location.system;
    // Hidden staves are judged by the system the view stands in, so the view's location must still
    // be the object's when this runs.
    if ((system && system->IsStaffHidden(staff)) || measure > view->tableLast)
        return;
    win::RECT area = head->anchorRect;
    // A measure before the table comes from a spanner carried over from the previous page. Its
    // continuation on this page is booked under the page's first measure: with a table from 9 to
    // 16, an object in measure 8 goes to the entry of 9.
    if (measure < view->tableFirst)
    {
        if (!ScoreView::ContinuationRect(view, &area))
            return;
        measure = view->tableFirst;
    }
    win::RECT* entry = ScoreView::PositionTableEntry(view, staff, measure);
    if (!entry)
        return;
    // IsEmpty takes swapped edges for an empty rectangle, so without this a filled entry could be
    // overwritten below instead of widened.
    NormalizeRect(entry);
    // The table starts zeroed. An entry still empty takes the area as it is, so that the point 0,0
    // does not count as part of the result.
    if (IsEmpty(*entry))
        *entry = area;
    else
        UnionRectInto(entry, &area);
}

// An object that made no grips is still painted; the entry stands where
// its grips would have (the view's location), voice and owner as a grip's.
void NotePaintOnly(ScoreView* view, ScoreObject* object)
{
    // One entry per object is enough, and ForgetPaintOnly relies on it by stopping at the first
    // match.
    for (PaintOnlyEntry* e = view->paintOnly; e; e = e->next)
        if (e->object == object)
            return;
    // When the pool has no memory the object is simply not recorded; the caller is not told.
    void* memory = view->pool.Alloc(static_cast<std::ptrdiff_t>(sizeof(PaintOnlyEntry)));
    if (!memory)
        return;
    auto* entry = new (memory) PaintOnlyEntry{};
    entry->object = object;
    ObjectLocator::AtViewLocation(&entry->locator, view);
    // The location fills the locator first; the object, its voice and its owner kind are then
    // written over it.
    entry->locator.object = object;
    entry->locator.voice = static_cast<std::uint8_t>(object->Voice(view));
    entry->locator.objectType = static_cast<std::uint8_t>(object->OwnerKind());
    entry->next = view->paintOnly;
    view->paintOnly = entry;
}

} // namespace

// A null view means all views in the global list: the function calls itself once per view, and
// those calls take the path below.
void ScoreView::ForgetPaintOnly(ScoreView* view, ScoreObject* object)
{
    if (!view)
    {
        for (ScoreView* v = gViewList; v; v = v->nextView)
            ForgetPaintOnly(v, object);
        return;
    }
    // Walking the links rather than the entries lets the first entry be unhooked in the same way
    // as a later one, with no separate case for the list head.
    for (PaintOnlyEntry** link = &view->paintOnly; *link; link = &(*link)->next)
        if ((*link)->object == object)
        {
            // The successor is hooked in before the entry goes back to the pool, as its next field
            // may not be read afterwards.
            PaintOnlyEntry* gone = *link;
            *link = gone->next;
            view->pool.Free(gone);
            return;
        }
}

// Returns a chain that is not yet in the ring; AddObjectGrips links it. Null means that the object
// made no grips. MakeGrips may move the view's location, so the location is saved around the call.
SelectionGrip* ScoreView::MakeObjectGrips(ScoreView* view, ScoreObject* object)
{
    if (!view || !object)
        return nullptr;
    ViewLocation saved{};
    SaveViewLocation(&saved, view);
    SelectionGrip* head = object->MakeGrips(view);
    RestoreViewLocation(&saved);
    // Runs after the location is restored, because the table update asks the view's current system
    // whether the staff is hidden.
    if (head)
        UpdatePositionTable(view, head);
    return head;
}

SelectionGrip* ScoreView::AddObjectGrip(ScoreView* view, ScoreObject* object)
{
    return AddObjectGrips(view, object, kGripModeAdd);
}

// Add mode makes a chain without looking for an earlier entry of the object. Replace mode first
// removes the old entry and then hands its roles as focus, hover or own marquee to the new head.
SelectionGrip* ScoreView::AddObjectGrips(ScoreView* view, ScoreObject* object, int mode)
{
    if (!view || !object || object->typeId == ObjectType::List || object->typeId == 0)
        return nullptr;
    // Once the old chain is freed this pointer is only compared, never followed. It marks which of
    // the view's pointers have to move to the new head.
    SelectionGrip* old = nullptr;
    if (mode == kGripModeReplace)
    {
        // The object may make grips this time; if it makes none again, NotePaintOnly below records
        // it afresh with its present location.
        ForgetPaintOnly(view, object);
        old = FindObjectGrip(view, object);
        if (old)
        {
            // Where the focus or hover stood on the old entry, the new one
            // takes it below; the freeing must not clear them first.
            const bool focused = view->focusGrip == old;
            const bool hovered = view->hoverGrip == old;
            const bool own = view->ownMarqueeGrip == old;
            UnlinkGrip(old);
            FreeGripChain(old);
            // Puts the old address back where unlinking or freeing may have cleared it, so that
            // the comparisons after MakeObjectGrips can still tell which roles the old entry had.
            view->focusGrip = focused ? old : view->focusGrip;
            view->hoverGrip = hovered ? old : view->hoverGrip;
            view->ownMarqueeGrip = own ? old : view->ownMarqueeGrip;
        }
    }
    SelectionGrip* head = MakeObjectGrips(view, object);
    if (old)
    {
        const bool focused = view->focusGrip == old;
        const bool hovered = view->hoverGrip == old;
        if (focused)
        {
            view->focusGrip = head;
            // The focus names the head of the chain, while the active grip is the single part in
            // use. With part 2 in the new head, it is the grip two steps further on.
            view->activeGrip = head ? GripAtPart(head) : nullptr;
            if (head && head->object == &view->ownMarquee)
                view->ownMarqueeGrip = head;
        }
        if (hovered)
        {
            view->hoverGrip = head;
            view->hoverHandle = head ? GripAtPart(head) : nullptr;
        }
        if (view->ownMarqueeGrip == old)
            view->ownMarqueeGrip = head;
    }
    // By now a focus or hover that stood on the old entry has become null, so nothing goes on
    // pointing at the freed chain.
    if (!head)
    {
        // The view is itself an object, and it is kept out of its own paint-only list along with
        // the view-level types.
        if (!IsViewLevel(object->typeId) && object != view)
            NotePaintOnly(view, object);
        return nullptr;
    }
    AddGripChain(view, head);
    // An object linked to itself would keep a walk along next, such as AddChainGrips, from ending.
    // The link is cut before that walk reads it. The caller gets null although the grips are
    // already in the ring.
    if (object->next == object)
    {
        object->next = nullptr;
        return nullptr;
    }
    return head;
}

// Adds, replaces or removes an object's grips in this view, then carries a replacement or removal
// over to the document's other views that show the same measure. Add mode stays in this view. The
// invalidate flag governs only the areas of this view and of view-level objects; the loop over the
// other views invalidates regardless.
SelectionGrip* ScoreView::UpdateObjectGrips(ScoreView* view, ScoreObject* object, int mode,
                                            int invalidate)
{
    if (!view || !object)
        return nullptr;
    if (mode == kGripModeAdd)
        return AddObjectGrips(view, object, kGripModeAdd);
    if (object->typeId == ObjectType::List || object->typeId == 0)
        return nullptr;
    const bool viewLevel = IsViewLevel(object->typeId);
    SelectionGrip* result = nullptr;
    // The view's location stands in when there is no entry to ask. Otherwise the entry's own
    // locator decides which other views show the object and where they make its grips.
    int measure = view->location.measureIndex;
    int staff = view->location.staffIndex;
    // Needed for view-level objects only, since the function returns before the loop that would
    // invalidate the others.
    const auto invalidateOthers = [&](ScoreObject* what)
    {
        for (ScoreView* other = NextViewOfDocument(view, nullptr); other;
             other = NextViewOfDocument(view, other))
            if (other != view)
                if (SelectionGrip* entry = FindObjectGrip(other, what))
                    AddInvalidRect(other, &entry->anchorRect);
    };
    if (mode != kGripModeRemove)
    {
        result = AddObjectGrips(view, object, mode);
        if (result)
        {
            measure = result->locator.measureIndex;
            staff = result->locator.staffIndex;
            if (invalidate && !IsEmpty(result->anchorRect))
            {
                AddInvalidRect(view, &result->anchorRect);
                if (viewLevel)
                    invalidateOthers(object);
            }
        }
    }
    else
    {
        ForgetPaintOnly(view, object);
        // Null reaches the views that the loop below passes over because their page does not show
        // the measure.
        ForgetPaintOnly(nullptr, object);
        if (SelectionGrip* entry = FindObjectGrip(view, object))
        {
            if (invalidate && !IsEmpty(entry->anchorRect))
            {
                AddInvalidRect(view, &entry->anchorRect);
                if (viewLevel)
                    invalidateOthers(object);
            }
            // Read before the chain is freed; the loop over the other views still needs both
            // values.
            measure = entry->locator.measureIndex;
            staff = entry->locator.staffIndex;
            UnlinkGrip(entry);
            FreeGripChain(entry);
            result = entry;
        }
    }
    // A page rebuild concerns one view, so objects renewed during it are not passed on to the
    // others.
    if (view->rebuildingGrips || gOpeningDocument || viewLevel || !view->document)
        return result;
    for (ScoreView* other = NextViewOfDocument(view, nullptr); other;
         other = NextViewOfDocument(view, other))
    {
        ScorePage* page = other->layoutPage;
        // Only pages that cover the measure are touched: for measure 20, a view showing 9 to 16 is
        // left alone.
        if (other == view || !page || measure < page->firstMeasure || measure > page->lastMeasure)
            continue;
        SelectionGrip* entry = FindObjectGrip(other, object);
        // The old area is invalidated before the entry goes, the new one after it is made, so that
        // both get repainted when the object has moved.
        if (entry)
            AddInvalidRect(other, &entry->anchorRect);
        if (mode == kGripModeRemove)
        {
            if (entry)
            {
                UnlinkGrip(entry);
                FreeGripChain(entry);
            }
            continue;
        }
        // Grips are made at the view's location, so the other view is moved to the object's staff
        // and measure for the call, with this view's current voice, and put back afterwards.
        ViewLocation saved{};
        SaveViewLocation(&saved, other);
        other->location.currentVoice = view->location.currentVoice;
        SetViewLocation(other, staff, measure);
        // Only replace mode gets this far. AddObjectGrips works on one view, so the update does
        // not travel back to the first.
        if (SelectionGrip* made = AddObjectGrips(other, object, mode))
            AddInvalidRect(other, &made->anchorRect);
        RestoreViewLocation(&saved);
    }
    return result;
}

// The views hold separate entries with their own rectangles for the same object, so each one is
// looked up by object. If the grip passed in has an empty area, the other views are not visited
// either.
void ScoreView::InvalidateGripEverywhere(ScoreView* view, SelectionGrip* grip)
{
    if (!view || !grip || IsEmpty(grip->anchorRect))
        return;
    AddInvalidRect(view, &grip->anchorRect);
    for (ScoreView* other = NextViewOfDocument(view, nullptr); other;
         other = NextViewOfDocument(view, other))
        if (other != view)
            if (SelectionGrip* entry = FindObjectGrip(other, grip->object))
                AddInvalidRect(other, &entry->anchorRect);
}

// Null for a staff or measure outside the table, which callers use as their range check. Staff 0
// has a row of its own, so staffCount itself is still a valid index.
win::RECT* ScoreView::PositionTableEntry(ScoreView* view, int staff, int measure)
{
    if (!view || !view->positionTable || !view->document || staff < 0 ||
        staff > view->document->staffCount || measure < view->tableFirst ||
        measure > view->tableLast)
        return nullptr;
    // The table lies row by row, one row per staff. With measures 9 to 12 the span is 4, and staff
    // 2, measure 10 is entry 4 * 2 + 1 = 9.
    const int span = view->tableLast - view->tableFirst + 1;
    return static_cast<win::RECT*>(view->positionTable) + span * staff +
           (measure - view->tableFirst);
}

// Prepares zoom, location, position table and the view's own marquee for a rebuild. Returns 0 when
// the rebuild cannot go on, otherwise the number of table entries, which is 1 for a page without
// music.
int ScoreView::ResetPageState(ScoreView* view)
{
    if (!view || !view->document)
        return 0;
    ScoreDocument* document = view->document;
    if (view->zoom < kMinZoom || view->zoom > kMaxZoom)
        view->zoom = kHomeZoom;
    if (!view->location.page)
        SetViewLocationToPage(view, &document->firstPage);
    else if (!view->location.page->firstSystem)
        SetViewLocationToPage(view, view->location.page);
    std::free(view->positionTable);
    view->positionTable = nullptr;
    view->tableFirst = 0;
    // A last measure below the first makes the range empty, so lookups fail until a new table is
    // in place.
    view->tableLast = -1;
    ScorePage* page = view->layoutPage ? view->layoutPage : view->location.page;
    // Stays 1 when the page has no systems: no table is needed then, but the result must not read
    // as a failure.
    int entries = 1;
    if (page && page->pageNumber >= 0 && page->firstSystem)
    {
        view->tableFirst = page->firstMeasure;
        view->tableLast = page->lastMeasure;
        // One row more than there are staves, for staff 0: 3 staves and measures 9 to 12 give 4 *
        // 4 = 16 entries.
        entries = (document->staffCount + 1) * (page->lastMeasure - page->firstMeasure + 1);
        if (entries <= 0)
            return 0;
        // The zeroed memory matters: UpdatePositionTable recognises an entry not yet filled by its
        // being empty.
        view->positionTable = std::calloc(static_cast<std::size_t>(entries), sizeof(win::RECT));
        if (!view->positionTable)
        {
            view->tableLast = -1;
            return 0;
        }
    }
    // The own marquee is the first entry added after the ring was cleared, and focus and active
    // grip rest on it until something else is focused. Without it the page state counts as failed.
    SelectionGrip* own = AddObjectGrips(view, &view->ownMarquee, kGripModeAdd);
    if (!own || own->object != &view->ownMarquee)
        return 0;
    view->ownMarqueeGrip = own;
    view->focusGrip = own;
    view->activeGrip = own;
    return entries;
}

namespace
{

// The y halfway between a staff's line and the next one's.
int MiddleBelow(ScoreSystem* system, ScoreSystem* nextSystem, int staff, int nextStaff,
                ScorePage* page)
{
    const int y = system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
    // Staves count from 1, so 0 means that no visible staff follows in this system. With the
    // system at 1000 and offsets of 0 and 400, the border lies at (1000 + 1400) / 2 = 1200.
    if (nextStaff > 0)
        return (y + system->y + system->staffOffsets[nextStaff]) / 2;
    // Below the last visible staff the border is halfway to the next system's y; the page's last
    // system reaches down to the page limit.
    if (nextSystem)
        return (y + nextSystem->y) / 2;
    return PageBottomLimit(page);
}

// Gives the measures of one system their basic rectangles. The bottom of one band is the top of
// the next, and bandTop carries it on to the following system, so the bands cover the page without
// gaps.
void SetSystemPositionEntries(ScoreView* view, ScorePage* page, ScoreSystem* system,
                              int* bandTop)
{
    ScoreDocument* document = view->document;
    auto* nextSystem = static_cast<ScoreSystem*>(system->next);
    const int row = SystemRecordRow(system, view);
    for (int s = 1; s <= document->staffCount; ++s)
    {
        // A hidden staff gets no band and leaves bandTop alone, so the visible staves around it
        // share its space.
        if (system->IsStaffHidden(s))
            continue;
        int nextStaff = 0;
        for (int n = s + 1; n <= document->staffCount && !nextStaff; ++n)
            if (!system->IsStaffHidden(n))
                nextStaff = n;
        const int top = *bandTop;
        const int bottom = MiddleBelow(system, nextSystem, s, nextStaff, page);
        for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
        {
            win::RECT* entry = ScoreView::PositionTableEntry(view, s, m);
            if (!entry)
                continue;
            // Slots count from 1 within the system, and a measure ends where the next slot starts.
            // In a system of measures 5 to 8, measure 6 runs from record 2 to record 3.
            const int slot = m - system->firstMeasure + 1;
            const MeasureXRecord* start = MeasureXRecordAt(view, row, slot);
            const MeasureXRecord* end = MeasureXRecordAt(view, row, slot + 1);
            // Whatever lies left of the system's first measure belongs to that measure. For a
            // later one with the system at x 500 and startX 1000, the left edge is 500 + 1000 -
            // 128 = 1372.
            entry->left = m == system->firstMeasure
                              ? kLeftLimit
                              : system->x + (start ? start->startX : 0) - kMeasureMargin;
            entry->right = system->x + (end ? end->startX : 0) + kMeasureMargin;
            entry->top = top;
            entry->bottom = bottom;
            NormalizeRect(entry);
        }
        *bandTop = bottom;
    }
}

// The next pointer is read after the object's grips are added, which lets AddObjectGrips cut an
// object's link to itself first. A null start adds nothing.
void AddChainGrips(ScoreView* view, ScoreObject* first)
{
    for (ScoreObject* object = first; object; object = object->next)
        ScoreView::AddObjectGrip(view, object);
}

} // namespace

// Throws away the view's ring and builds it again for the page it shows. First the state is
// emptied, then the position table gets its bands, and then the systems are walked staff by staff
// and measure by measure. Passing 1 as flag also refreshes the cursor position when the view's
// window has the focus.
void ScoreView::BuildPageGrips(ScoreView* view, int flag)
{
    if (!view || !view->document)
        return;
    ScoreDocument* document = view->document;
    // The hovered object may be gone with the edit that made the grips
    // stale: its highlight is left to the repaint that follows.
    view->hoverShown = 0;
    // Must come before the pool is released, while the grips of a running drag still exist.
    FinishDrag(view);
    // The view's pool goes whole: its beam groups and every grip with it,
    // and the ring and its focus and hover pointers start again empty.
    // Freeing them one by one first cost half of a rebuild.
    view->pool.ReleaseAll();
    ClearRing(view);
    view->dragging = 0;
    view->outlineShown = 0;
    view->hoverShown = 0;
    view->hoverOutline = 0;
    view->ownMarqueeGrip = nullptr;
    view->staffFocusObjects.next = nullptr;
    // The groups themselves went with the pool, so the list head must not go on naming them.
    view->beamGroups.next = nullptr;
    // Set ahead of the early returns below: in batch mode or after a failed reset the ring still
    // counts as built, and HitTestGrips does not start another build for it.
    view->gripsBuilt = 1;
    view->gripsStale = 0;
    if (gBatchMode)
        return;
    if (!ResetPageState(view))
        return;
    // Building grips frees no page: the location's pages are checked once.
    TrustedPageScope trusted(view);
    // From here to the end, calls of UpdateObjectGrips stay within this view.
    view->rebuildingGrips = 1;
    ViewLocation saved{};
    SaveViewLocation(&saved, view);
    ScorePage* page = view->layoutPage ? view->layoutPage : view->location.page;
    view->gripsPage = page;
    view->gripsScrollView = view->scrollView;
    if (page)
        NumberPageSystems(page);
    for (int s = 0; s <= document->staffCount; ++s)
        if (Staff* staff = document->StaffAt(s))
            staff->staffNumber = static_cast<std::uint8_t>(s);
    // Building grips is not an edit, so the document's change count is noted here and put back at
    // the end.
    const std::uint32_t changes =
        document->pool ? static_cast<std::uint32_t>(document->pool->changeCount) : 0;
    const std::uint8_t systemPinned = gSystemPinned;
    const std::uint8_t measurePinned = gMeasurePinned;
    // Both pins are off during the walk and come back at the end. There is no return in between,
    // and a new one would have to restore them, as well as the voice mask, the location and
    // rebuildingGrips.
    gSystemPinned = gMeasurePinned = 0;
    const std::uint8_t voiceMask = view->voiceMask;

    if (page && !view->scrollView)
    {
        // Their grips name the page they stand on.
        view->location.page = page;
        AddChainGrips(view, page->FirstAttached());
    }
    if (page && page->pageNumber >= 0 && page->firstSystem)
    {
        // Starting far above the page gives the first visible staff all the space over it. The
        // same variable runs through all the systems.
        int bandTop = kLeftLimit;
        // The bands of all systems are set before the page's music gets its grips, so that an
        // object's area widens a band instead of filling an empty entry.
        for (ScoreSystem* system = page->firstSystem; system;
             system = static_cast<ScoreSystem*>(system->next))
            SetSystemPositionEntries(view, page, system, &bandTop);
        AddCarriedSpannerGrips(view);
        for (ScoreSystem* system = page->firstSystem; system;
             system = static_cast<ScoreSystem*>(system->next))
        {
            SetViewLocationInSystem(view, system, 1, system->firstMeasure);
            // While gInterchangeBusy is set, the systems, staff focus, measure columns and page
            // margin are left out; beam groups and attached objects are still added.
            if (!gInterchangeBusy)
                system->OnSelected(view);
            // A measure column is shared by the staves of its system, so it is added once, from
            // the first visible staff, rather than once per staff.
            bool firstVisible = true;
            for (int s = 1; s <= document->staffCount; ++s)
            {
                if (system->IsStaffHidden(s))
                    continue;
                Staff* staff = document->StaffAt(s);
                if (!staff)
                    continue;
                SetViewLocationInSystem(view, system, s, system->firstMeasure);
                view->voiceMask = 0;
                if (!gInterchangeBusy)
                    StaffFocusObject::AddGrips(view);
                for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
                {
                    StaffMeasure* cell = staff->MeasureAt(m);
                    if (!cell)
                        continue;
                    SetViewLocationInSystem(view, system, s, m);
                    view->voiceMask = 0;
                    // The column adds the barline that closes its measure.
                    if (!gInterchangeBusy && firstVisible && cell->column)
                        cell->column->OnSelected(view);
                    // The group list was emptied above, so the groups are made anew measure by
                    // measure, in add mode because there are no earlier entries to replace.
                    RebeamAllVoices(view, kGripModeAdd, 0, 0);
                    AddChainGrips(view, cell->FirstAttached());
                }
                firstVisible = false;
            }
        }
    }
    // The walk has left the location in the last measure visited; the margin belongs to the page
    // as a whole.
    if (page)
        SetViewLocationToPage(view, page);
    if (page && view->showMargins && !gInterchangeBusy && !view->scrollView)
        AddObjectGrip(view, &page->margin);

    view->voiceMask = voiceMask;
    gSystemPinned = systemPinned;
    gMeasurePinned = measurePinned;
    RestoreViewLocation(&saved);
    SetDocumentChangeCount(document, changes);
    // The groups just built serve the paint until the page or score changes.
    view->beamGroupsPage = page;
    // Taken after the change count was put back, so that the stamp matches the count the score
    // keeps from now on.
    view->beamGroupsChange = document->pool ? document->pool->changeCount : 0;
    view->rebuildingGrips = 0;
    if (flag == 1 && view->window && win::GetFocus() == view->window)
        RefreshCursorPosition();
}

// Ends a drag in progress before the grips it works on are thrown away by the rebuild.
void ScoreView::RefreshPageGrips(ScoreView* view, int flag)
{
    EndDragAndFinish(view);
    BuildPageGrips(view, flag);
}

// Focuses an object through its entry in the ring, with the head of the chain as the active grip.
// An object without an entry clears the focus and leaves the hover as it was.
void ScoreView::SetFocusObject(ScoreView* view, ScoreObject* object)
{
    if (!view)
        return;
    SelectionGrip* entry = FindObjectGrip(view, object);
    view->focusGrip = entry;
    view->activeGrip = entry;
    if (entry)
    {
        // The hover moves along with the focus and takes over the drag's display state, so that
        // both name the same grip.
        view->hoverGrip = entry;
        view->hoverHandle = entry;
        view->hoverShown = view->dragging;
        view->hoverOutline = view->outlineShown;
    }
}

namespace
{

// The largest number of points a type below reports, that of a slur; callers size their array by
// it.
constexpr int kMaxSpannerPoints = 4;

// The measure offsets (first word of each anchor record) of the points a
// spanner reaches with; 0 for other objects and a slur's end parts.
int SpannerMeasureOffsets(ScoreObject* object, int* offsets)
{
    const auto bracket = [offsets](const BracketLine& line)
    {
        // The word is read as signed, so an offset can point backwards: 0xFFFF means one measure
        // earlier, not 65535 later.
        offsets[0] = static_cast<std::int16_t>(line.start.word0);
        offsets[1] = static_cast<std::int16_t>(line.end.word0);
        return 2;
    };
    switch (object->typeId)
    {
    case ObjectType::Slur:
    {
        auto* slur = static_cast<SlurObject*>(object);
        if (slur->flags & SlurObject::kPartMask)
            return 0;
        for (int i = 0; i < kMaxSpannerPoints; ++i)
            offsets[i] = static_cast<std::int16_t>(slur->points[i].word0);
        return kMaxSpannerPoints;
    }
    case ObjectType::MeasureEnd:
        return bracket(static_cast<MeasureEndObject*>(object)->bracket);
    case ObjectType::RepeatEnding:
        return bracket(static_cast<RepeatEndingObject*>(object)->bracket);
    case ObjectType::OctaveLine:
        return bracket(static_cast<OctaveLineObject*>(object)->bracket);
    case ObjectType::Wickette:
        return bracket(static_cast<WicketteObject*>(object)->bracket);
    case ObjectType::Hairpin:
    {
        auto* hairpin = static_cast<HairpinObject*>(object);
        for (int i = 0; i < 3; ++i)
            offsets[i] = static_cast<std::int16_t>(hairpin->positions[i].word0);
        return 3;
    }
    default:
        return 0;
    }
}

// Pages without systems are skipped, so a text page in between does not hide the music before it.
// A page with a negative index ends the search.
ScorePage* PreviousMusicPage(ScorePage* page)
{
    for (auto* p = static_cast<ScorePage*>(page->previous); p;
         p = static_cast<ScorePage*>(p->previous))
    {
        if (p->pageIndex < 0)
            return nullptr;
        if (p->firstSystem)
            return p;
    }
    return nullptr;
}

ScoreSystem* LastSystemOf(ScorePage* page)
{
    ScoreSystem* last = page->firstSystem;
    while (last && last->next)
        last = static_cast<ScoreSystem*>(last->next);
    return last;
}

} // namespace

// Finds the spanners that begin in the last system before this page and reach into it, and gives
// them grips here. Earlier systems are not searched.
void ScoreView::AddCarriedSpannerGrips(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    ScorePage* page = view ? view->layoutPage : nullptr;
    if (!document || !page || page == &document->firstPage || page->pageIndex < 1 ||
        !page->firstSystem)
        return;
    ScorePage* before = PreviousMusicPage(page);
    ScoreSystem* system = before ? LastSystemOf(before) : nullptr;
    // The measures must run on without a gap: if this page starts at 17, the one before has to end
    // at 16, and its last system as well. Otherwise a reach counted in measures would not lead
    // onto this page.
    if (!system || before->lastMeasure != page->firstMeasure - 1 ||
        system->lastMeasure != before->lastMeasure)
        return;
    ViewLocation saved{};
    SaveViewLocation(&saved, view);
    for (int s = 1; s <= document->staffCount; ++s)
    {
        Staff* staff = document->StaffAt(s);
        if (!staff || system->IsStaffHidden(s))
            continue;
        for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
        {
            StaffMeasure* cell = staff->MeasureAt(m);
            if (!cell)
                continue;
            // The location stands on the previous page while the grips are made, so their measure
            // lies before the table; UpdatePositionTable then books them under this page's first
            // measure.
            SetViewLocationInSystem(view, system, s, m);
            // Spanners can hang on a single note or on the measure itself, so both chains are
            // searched.
            for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
                for (ScoreObject* note = cell->FirstInVoice(voice); note; note = note->next)
                    AddSpannerGripsPastMeasure(view, FirstAttachedObject(note),
                                               system->lastMeasure);
            AddSpannerGripsPastMeasure(view, cell->FirstAttached(), system->lastMeasure);
        }
    }
    RestoreViewLocation(&saved);
}

// Adds grips for those spanners in the chain that reach beyond lastMeasure; returns 1 if at least
// one was added, otherwise 0. Offsets count from the view's current measure, so the caller must
// have set the location to the measure that holds the chain.
int ScoreView::AddSpannerGripsPastMeasure(ScoreView* view, ScoreObject* first, int lastMeasure)
{
    if (!view)
        return 0;
    int added = 0;
    for (ScoreObject* object = first; object; object = object->next)
    {
        int offsets[kMaxSpannerPoints] = {};
        const int count = SpannerMeasureOffsets(object, offsets);
        // From measure 15 with lastMeasure 16, an offset of 2 reaches 17 and qualifies, while an
        // offset of 1 ends at 16 and does not.
        for (int i = 0; i < count; ++i)
            if (view->location.measureIndex + offsets[i] > lastMeasure)
            {
                added |= AddObjectGrip(view, object) != nullptr;
                // One point past the end is enough; going on would add the same object again for
                // the next such point.
                break;
            }
    }
    return added;
}

namespace
{

// Tool kinds and object types share one numbering, which is why the filters can compare a tool
// directly with a type.
constexpr std::uint8_t kZoomTool = ObjectType::ZoomMarquee;
constexpr std::uint8_t kMarqueeTool = ObjectType::Marquee;
constexpr std::uint8_t kStaffFocusTool = ObjectType::StaffFocus;

// The lock is kept in the column reached through staff 0, so it holds for the measure in all
// staves. A measure out of range is judged by measure 0, and one without a column counts as
// unlocked.
bool IsLocked(ScoreDocument* document, int measure)
{
    if (measure < 0 || measure >= document->measureCapacity)
        measure = 0;
    StaffMeasure* master = StaffMeasureAt(document, 0, measure);
    return master && master->column && (master->column->lockByte & MeasureColumn::kLocked);
}

// Part 0 of the group stands for the beams and part 1 for the stem; other parts follow the hidden
// state of the first chord. A group without a chord is not hidden.
bool IsBeamGroupPartHidden(SelectionGrip* grip)
{
    auto* group = static_cast<BeamGroupObject*>(grip->object);
    TimedObject* first = group->firstChord;
    if (!first)
        return false;
    if (grip->part == 0)
        return first->beamsHidden != 0;
    if (grip->part == 1)
        return first->stemHidden != 0;
    return first->hidden != 0;
}

// Whether the armed tool's letters, read as type codes, name the type.
bool InToolLetters(ScoreView* view, std::uint32_t type)
{
    // Type 0 is turned away first, as it could only equal the byte that ends the string. The cast
    // keeps letters above 127 from turning negative before the comparison.
    const char* letters = view->toolLetters;
    if (type == 0)
        return false;
    for (const char* c = letters; *c; ++c)
        if (static_cast<std::uint8_t>(*c) == type)
            return true;
    return false;
}

// Filters a to j: whether the grip may be hit.
bool PassesFilters(ScoreView* view, SelectionGrip* entry, SelectionGrip* grip)
{
    ScoreObject* object = grip->object;
    const std::uint32_t type = object ? object->typeId : 0;
    const std::uint32_t entryType = entry->object ? entry->object->typeId : 0;
    const int tool = view->toolKind;
    // With tool focus on, a grip passes if its own type or that of its chain's head suits the
    // tool. No tool, or the marquee tool, sets no limit here.
    if (gToolFocus && tool && tool != kMarqueeTool && type != static_cast<std::uint32_t>(tool) &&
        entryType != static_cast<std::uint32_t>(tool) && !InToolLetters(view, type) &&
        !InToolLetters(view, entryType))
        return false;
    // A grip that refers to a note is as visible as that note, whatever the state of the object it
    // belongs to.
    ScoreObject* examined = grip->referencedNote ? grip->referencedNote : object;
    if (!gShowHidden && examined && examined->IsHidden())
        return false;
    // This tool decides at once, and the tests below do not apply to it. It is the only way a page
    // margin can be hit, since the margin is refused further down.
    if (tool == kStaffFocusTool)
        return type == ObjectType::StaffFocus || type == ObjectType::StaffLabel ||
               type == ObjectType::MeasureColumn || type == ObjectType::System ||
               type == ObjectType::PageMargin;
    // While an arrow marker has the focus, only arrow markers can be hit.
    if (view->focusGrip && view->focusGrip->object &&
        view->focusGrip->object->typeId == ObjectType::ArrowMarker &&
        type != ObjectType::ArrowMarker)
        return false;
    // Objects attached to a note or rest follow the visibility of its voice, not just the notes
    // and beam groups themselves.
    const bool voiced = type == ObjectType::BeamGroup || type == ObjectType::Note ||
                        type == ObjectType::Rest ||
                        grip->locator.objectType == OwnerKindOf::NoteOrRest;
    if (voiced && view->visibleVoiceMask != ScoreView::kAllVoices &&
        !ScoreView::IsVoiceVisible(view, grip->locator.voice))
        return false;
    if (type == ObjectType::BeamGroup && !gShowHidden && IsBeamGroupPartHidden(grip))
        return false;
    // Parts from 2 upwards of a column or system answer only to the marquee tool.
    if ((type == ObjectType::MeasureColumn || type == ObjectType::System) && grip->part >= 2 &&
        tool != kMarqueeTool)
        return false;
    if (type == ObjectType::PageMargin)
        return false;
    const bool pageOwned = object && object->OwnerKind() == OwnerKindOf::Page;
    if (view->scrollView && pageOwned)
        return false;
    // In a locked measure only the column, the system and page-owned objects can still be hit.
    if (view->document && IsLocked(view->document, grip->locator.measureIndex) && !pageOwned &&
        type != ObjectType::MeasureColumn && type != ObjectType::System)
        return false;
    return true;
}

// Measured to the centre of the hit rectangle and cut to a whole number: 3 across and 4 down give
// 5. The squares are formed as doubles because large page distances would overflow an int.
int Distance(const SelectionGrip* grip, const win::POINT& p)
{
    const int cx = (grip->hitRect.left + grip->hitRect.right) / 2;
    const int cy = (grip->hitRect.top + grip->hitRect.bottom) / 2;
    const int dx = p.x - cx;
    const int dy = p.y - cy;
    if (dy == 0)
        return std::abs(dx);
    if (dx == 0)
        return std::abs(dy);
    return static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
}

} // namespace

// Sets the hover grip and handle for the insertion point and returns 1 on a hit. On a miss it
// returns 0 with the hover on the view's own marquee. Shown marquee handles come first, then
// ordinary grips, and columns and systems only when nothing else fits.
int ScoreView::HitTestGrips(ScoreView* view)
{
    if (!view)
        return 0;
    // In this drag state the hover stays tied to the focused grip, wherever the pointer is.
    if (view->dragging == 2)
    {
        view->hoverGrip = view->focusGrip;
        view->hoverHandle = view->activeGrip;
        view->hoverShown = view->dragging;
        view->hoverOutline = view->outlineShown;
        return 1;
    }
    // A ring left from before an undo or an edit that marked it stale may
    // name objects that are gone: with nothing dragged it is built again
    // first, as the next paint would build it.
    const bool leftOver = !view->gripsBuilt && FirstGrip(view) != &view->ringEnd;
    // During a drag the rebuild has to wait, because it would free the grips being dragged.
    if (view->dragging == 0 && !gBatchMode && (leftOver || view->gripsStale))
        BuildPageGrips(view, 0);
    view->hoverGrip = view->ownMarqueeGrip;
    view->hoverHandle = view->ownMarqueeGrip;
    if (view->toolKind == kZoomTool)
        return 0;
    const win::POINT p = view->insertionPoint;
    // Starts after the head, so only the marquee's handles can be hit, not its area. The hover
    // grip already names the marquee.
    if (view->ownMarqueeGrip && MarqueeObject::IsShown(view))
        for (SelectionGrip* g = view->ownMarqueeGrip->next; g; g = g->next)
            if (Contains(g->hitRect, p))
            {
                view->hoverHandle = g;
                return 1;
            }
    SelectionGrip* first = FirstGrip(view);
    if (first == &view->ringEnd)
        return 0;
    SelectionGrip* fallbackEntry = nullptr;
    SelectionGrip* fallback = nullptr;
    SelectionGrip* nearestEntry = nullptr;
    SelectionGrip* nearest = nullptr;
    int nearestDistance = 0;
    const bool ctrl = (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0;
    // The ring closes through ringEnd, which is a marker and not an entry, so the walk stops
    // there.
    for (SelectionGrip* entry = first; entry && entry != &view->ringEnd; entry = entry->ringNext)
    {
        // The bounds rule out a whole chain before its grips are tested one by one. Marquees are
        // skipped, since the view's own was dealt with above.
        if ((entry->object && entry->object->typeId == ObjectType::Marquee) ||
            !Contains(entry->bounds, p))
            continue;
        for (SelectionGrip* grip = entry; grip; grip = grip->next)
        {
            if (grip->kind == kGripInvisible || !Contains(grip->hitRect, p) ||
                !PassesFilters(view, entry, grip))
                continue;
            const std::uint32_t type = grip->object ? grip->object->typeId : 0;
            // With Ctrl held, the first fitting grip that is not the last of its chain is only
            // kept in reserve, so that another one under the same point can be reached. If there
            // is none, it is still the hit.
            if (ctrl && !fallback && grip->next)
            {
                fallback = grip;
                fallbackEntry = entry;
                continue;
            }
            // Columns and systems cover large areas, so they only wait in reserve. A later one
            // replaces an earlier, and also a grip set aside because of Ctrl.
            if (type == ObjectType::MeasureColumn || type == ObjectType::System)
            {
                fallback = grip;
                fallbackEntry = entry;
                continue;
            }
            if (type == ObjectType::PageMargin && fallback)
            {
                view->hoverGrip = fallbackEntry;
                view->hoverHandle = fallback;
                return 1;
            }
            // With nothing dragged the first grip that fits wins, so the order of the ring
            // decides. During a drag that holds only for the focused entry.
            if (view->dragging == 0 || entry == view->focusGrip)
            {
                view->hoverGrip = entry;
                view->hoverHandle = grip;
                return 1;
            }
            // For other entries during a drag the nearest centre wins, and on equal distance the
            // one met first stays.
            const int d = Distance(grip, p);
            if (!nearest || d < nearestDistance)
            {
                nearest = grip;
                nearestEntry = entry;
                nearestDistance = d;
            }
        }
    }
    if (nearest)
    {
        view->hoverGrip = nearestEntry;
        view->hoverHandle = nearest;
        return 1;
    }
    // Reached only if no ordinary grip was hit, so a note or sign inside a measure is preferred to
    // its column or system.
    if (fallback)
    {
        view->hoverGrip = fallbackEntry;
        view->hoverHandle = fallback;
        return 1;
    }
    return 0;
}
