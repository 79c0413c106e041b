/*
 * Turns a change at a view's location into rectangles to repaint, in that view and in others that
 * show the same measures. An area comes from the view's position table when it has entries, and
 * otherwise from measure x records, staff offsets and the neighbouring systems. Other views are
 * reached through one helper; each is moved to the changed cell, given its rectangle and moved
 * back. Rectangles of whole cells, measures and systems are held back while a document opens, a
 * recording runs or batch mode is on.
 */
#include "view/ViewInvalidation.h"

#include "model/ModeFlags.h"
#include "midi/MidiPlayer.h"
#include "model/Bounds.h"
#include "model/DocumentPool.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"
#include "render/SelectionGrip.h"
#include "render/HorizontalLayout.h"
#include "render/Primitives.h"
#include "render/ColumnRecords.h"
#include "render/ViewDevice.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "view/Zoom.h"
#include "win/window.h"

namespace
{

constexpr int kPageEdge = ScoreView::kScrollOriginLimit;
// A system draws down to this far above the next one.
constexpr int kAboveNextSystem = 640;

// Only the adding of rectangles depends on this; InvalidateSystemViews marks grips and layout
// stale all the same.
bool InvalidationHeld()
{
    return gOpeningDocument || gPlayer.recording || gBatchMode;
}

ScoreSystem* NextSystemOf(const ScoreSystem* system)
{
    return system ? static_cast<ScoreSystem*>(system->next) : nullptr;
}

ScoreSystem* PreviousSystemOf(const ScoreSystem* system)
{
    return system ? static_cast<ScoreSystem*>(system->previous) : nullptr;
}

bool StaffShows(const ScoreSystem* system, int staff)
{
    return system && !system->IsStaffHidden(staff);
}

// Offsets are relative to the system's y and lead to a staff's bottom line. Without an offset
// table each staff sits at the system's y. The index is not checked here, so it must be one the
// table holds.
int BottomLine(const ScoreSystem* system, int staff)
{
    return system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
}

// The line gap is 128 units at full size. Five lines at 100 percent put the top 4 * 128 = 512
// above the bottom line, at 75 percent 384; with one line, top and bottom are the same. A size of
// 0 counts as 100.
int TopLineOf(ScoreDocument* document, const ScoreSystem* system, int staff)
{
    const Staff* s = document->StaffAt(staff);
    const int lines = s ? s->LineCount() : 5;
    const int size = s && s->sizePercent ? s->sizePercent : 100;
    return BottomLine(system, staff) - (lines > 1 ? lines - 1 : 0) * 128 * size / 100;
}

// The bottom line of the last shown staff of the system, or 0 when none shows.
bool LastShownBottom(ScoreDocument* document, const ScoreSystem* system, int* y)
{
    // When nothing shows, or system is null, *y keeps the caller's value, so callers test the
    // result and choose their own fallback.
    for (int i = document->staffCount; system && i >= 1; --i)
        if (StaffShows(system, i))
        {
            *y = BottomLine(system, i);
            return true;
        }
    return false;
}

// Runs f on every other view of the document whose layout page overlaps
// the view's, with the document's undo recording held off.
template <typename F> void ForOverlappingViews(ScoreView* view, F f)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return;
    // The earlier value is put back rather than 0, so a hold set by an outer caller survives this
    // one.
    const std::uint8_t suspended = document->pool->undoSuspended;
    document->pool->undoSuspended = 1;
    // The walk goes on from other after f has run, so f must not close that view.
    for (ScoreView* other = ScoreView::NextViewOfDocument(view, nullptr); other;
         other = ScoreView::NextViewOfDocument(view, other))
        if (other != view && other->layoutPage &&
            PageRangesOverlap(other->layoutPage, view->layoutPage))
            f(other);
    document->pool->undoSuspended = suspended;
}

// The area to repaint for the view's current staff measure: its
// position-table entry (nothing when that is empty), or without one the
// cell's rectangle. False when there is nothing to repaint.
bool CurrentStaffMeasureArea(ScoreView* view, win::RECT* rect)
{
    if (win::RECT* entry = ScoreView::PositionTableEntry(view, view->location.staffIndex,
                                                         view->location.measureIndex))
    {
        // This works through the pointer into the table, while PositionTableUnion normalizes a
        // copy.
        NormalizeRect(entry);
        *rect = *entry;
    }
    else
    {
        ScoreView::CurrentCellRect(view, rect);
        NormalizeRect(rect);
    }
    return !IsEmptyBounds(*rect);
}

// The union of the view's position-table entries of the staves first..last
// over the measures from..to; false when none is set.
bool PositionTableUnion(ScoreView* view, int firstStaff, int lastStaff, int from, int to,
                        win::RECT* rect)
{
    bool any = false;
    for (int staff = firstStaff; staff <= lastStaff; ++staff)
        for (int measure = from; measure <= to; ++measure)
        {
            win::RECT* entry = ScoreView::PositionTableEntry(view, staff, measure);
            if (!entry)
                continue;
            win::RECT r = *entry;
            NormalizeRect(&r);
            if (IsEmptyBounds(r))
                continue;
            // The first area found is copied, not united, so that whatever the caller's rectangle
            // held before does not stretch the result.
            if (any)
                UnionRectInto(rect, &r);
            else
                *rect = r;
            any = true;
        }
    return any;
}

} // namespace

int SystemBottomLimit(ScoreDocument* document, ScoreSystem* system)
{
    if (!document)
        return 0;
    if (!system)
        return document->pageTop;
    ScoreSystem* next = NextSystemOf(system);
    // With the next system at y 5000 the limit is 4360.
    return next ? next->y - kAboveNextSystem : LastSystemBottom(document, system);
}

int PageRangesOverlap(const ScorePage* a, const ScorePage* b)
{
    if (!a || !b)
        return 0;
    // Two views can show the same measures on different page objects, so the ranges count as well
    // as the pointers. Both ends are inclusive: 1..8 meets 8..12 but not 9..12.
    return a == b || (a->lastMeasure >= b->firstMeasure && b->lastMeasure >= a->firstMeasure);
}

int LastSystemBottom(ScoreDocument* document, ScoreSystem* first)
{
    if (!document)
        return 0;
    // The field pageTop serves as the page's bottom limit here. Since y grows downward, the larger
    // of the two values wins at the end.
    const int pageBottom = document->pageTop;
    if (!first)
        return pageBottom;
    ScoreSystem* last = first;
    while (ScoreSystem* next = NextSystemOf(last))
        last = next;
    // Uses the last staff whether or not it is hidden, unlike LastShownBottom.
    const int bottom = BottomLine(last, document->staffCount > 0 ? document->staffCount : 0);
    return bottom > pageBottom ? bottom : pageBottom;
}

// Slots count from 1 at the system's first measure, and the start of slot n + 1 serves as the end
// of slot n. A slot without a record gives the system's own x.
int ScoreView::MeasureStartX(ScoreView* view, ScoreSystem* system, int slot)
{
    if (!view || !system)
        return 0;
    const MeasureXRecord* record = MeasureXRecordAt(view, SystemRecordRow(system, view), slot);
    return system->x + (record ? record->startX : 0);
}

// Spans the current measure sideways, and from just below the nearest shown staff above to just
// above the nearest shown one below, going into the neighbouring systems when the current system
// has none. The rectangle is zeroed first, so without a document or system it comes back empty.
void ScoreView::CurrentCellRect(ScoreView* view, win::RECT* rect)
{
    if (!view || !rect)
        return;
    *rect = {};
    ScoreDocument* document = view->document;
    ScoreSystem* system = view->location.system;
    if (!document || !system)
        return;
    const int staff = view->location.staffIndex;
    const int slot = SystemSlotOfMeasure(system, view->location.measureIndex);
    rect->left = ScoreView::MeasureStartX(view, system, slot);
    rect->right = ScoreView::MeasureStartX(view, system, slot + 1);

    rect->top = kPageEdge;
    bool found = false;
    for (int i = staff - 1; i >= 1 && !found; --i)
        if (StaffShows(system, i))
        {
            rect->top = BottomLine(system, i) + 1;
            found = true;
        }
    int y = 0;
    // For the topmost shown staff the cell starts below the last shown staff of the previous
    // system; the page edge remains when there is none.
    if (!found && LastShownBottom(document, PreviousSystemOf(system), &y))
        rect->top = y + 1;

    found = false;
    for (int i = staff + 1; i <= document->staffCount && !found; ++i)
        if (StaffShows(system, i))
        {
            rect->bottom = TopLineOf(document, system, i) - 1;
            found = true;
        }
    if (!found)
    {
        const ScoreSystem* next = NextSystemOf(system);
        for (int i = 1; next && i <= document->staffCount && !found; ++i)
            if (StaffShows(next, i))
            {
                rect->bottom = TopLineOf(document, next, i) - 1;
                found = true;
            }
    }
    // Reached when neither this system nor the next shows a staff further down; the last system of
    // the chain then sets the end.
    if (!found)
        rect->bottom = LastSystemBottom(document, system);
}

// Moves a rectangle that runs past the system's end to where it goes on in the next system. The
// rectangle changes only when the result is 1, so the caller needs its own copy of the first part.
int ScoreView::ContinuationRect(ScoreView* view, win::RECT* rect)
{
    if (!view || !rect || !view->layoutPage)
        return 0;
    ScoreSystem* system = view->location.system;
    if (!system)
        return 0;
    // One slot past the last measure: a system of measures 5..8 gives slot 8 - 5 + 2 = 5, whose
    // start is the end of measure 8.
    const int end = ScoreView::MeasureStartX(view, system, system->lastMeasure - system->firstMeasure + 2);
    if (rect->right <= end)
        return 0;
    win::POINT corner{rect->right, rect->bottom};
    if (!IsPointShownInSystem(system, view, &corner))
        return 0;
    win::POINT delta{};
    NextSystemOffset(system, &delta, view);
    if (delta.x == 0 && delta.y == 0)
        return 0;
    // The continued part begins at the page edge, so the left side is set outright while the other
    // three move by the offset.
    rect->left = kPageEdge;
    rect->top += delta.y;
    rect->right += delta.x;
    rect->bottom += delta.y;
    return 1;
}

void ScoreView::InvalidateCurrentMeasure(ScoreView* view)
{
    if (!view || !view->document || gOpeningDocument)
        return;
    ScoreSystem* system = view->location.system;
    const int current = view->location.measureIndex;
    win::RECT rect{};
    if (system && !PositionTableUnion(view, 1, view->document->staffCount, current, current,
                                      &rect))
    {
        // Without table entries the area is widened by 128 units on both sides, for what is drawn
        // across the barlines, and starts 128 below the previous system's last shown staff.
        const int slot = SystemSlotOfMeasure(system, current);
        rect.left = ScoreView::MeasureStartX(view, system, slot) - 128;
        rect.right = ScoreView::MeasureStartX(view, system, slot + 1) + 128;
        int y = 0;
        rect.top = LastShownBottom(view->document, PreviousSystemOf(system), &y) ? y + 128
                                                                                : kPageEdge;
        rect.bottom = SystemBottomLimit(view->document, system);
    }
    // The opening case has already returned above, so two of the three holding conditions remain
    // to be tested. The call for the other views tests them again by itself.
    if (!gPlayer.recording && !gBatchMode)
        AddInvalidRect(view, &rect);
    const int measure = view->location.measureIndex;
    ScoreView::InvalidateMeasuresInOtherViews(view, 1, measure, view->document->staffCount,
                                              measure);
}

// The given view is not touched, as ForOverlappingViews leaves it out; a caller that wants it
// repainted does so separately.
void ScoreView::InvalidateSharingViews(ScoreView* view)
{
    ForOverlappingViews(view,
                        [](ScoreView* other)
                        {
                            other->InvalidateArea(other, nullptr);
                            ReleaseViewDC(other);
                        });
}

void ScoreView::InvalidateMeasuresInOtherViews(ScoreView* view, int firstStaff, int firstMeasure,
                                               int lastStaff, int lastMeasure)
{
    if (InvalidationHeld())
        return;
    ForOverlappingViews(
        view,
        [=](ScoreView* other)
        {
            ScorePage* page = other->layoutPage;
            ScoreDocument* document = other->document;
            // Cuts the range to what the other view's page shows: a change in 3..20 on a page of
            // 9..16 visits 9..16.
            const int from = firstMeasure > page->firstMeasure ? firstMeasure : page->firstMeasure;
            const int to = lastMeasure < page->lastMeasure ? lastMeasure : page->lastMeasure;
            const int lastShownStaff =
                lastStaff < document->staffCount ? lastStaff : document->staffCount;
            for (int measure = from; measure <= to; ++measure)
            {
                // A scroll view has one row for its measures, its own system, so no page search is
                // needed there.
                ScoreSystem* system = other->scrollView ? &other->ownSystem
                                                        : SystemOfMeasureOnPage(document, page,
                                                                                measure);
                for (int staff = firstStaff < 1 ? 1 : firstStaff; system && staff <= lastShownStaff;
                     ++staff)
                {
                    if (!StaffShows(system, staff))
                        continue;
                    // A view with a position table repaints only the cells
                    // it has an area for; one whose grips were never built
                    // repaints the cell's rectangle.
                    if (other->positionTable)
                    {
                        const win::RECT* entry = ScoreView::PositionTableEntry(other, staff,
                                                                               measure);
                        if (!entry || IsEmptyBounds(*entry))
                            continue;
                    }
                    // CurrentStaffMeasureArea reads the view's current location, so the view is
                    // moved to the cell for the moment. No path may leave between this push and
                    // the pop below, or the view would stay there.
                    PushViewLocation(other);
                    if (other->scrollView)
                        SetViewLocationInSystem(other, system, staff, measure);
                    else
                        SetViewLocation(other, staff, measure);
                    win::RECT area{};
                    if (CurrentStaffMeasureArea(other, &area))
                        AddInvalidRect(other, &area);
                    PopViewLocation(other);
                }
            }
            ReleaseViewDC(other);
        });
}

int StaffTopLineY(ScoreDocument* document, const ScoreSystem* system, int staff)
{
    return document && system ? TopLineOf(document, system, staff) : 0;
}

// Repaints the whole current system, for changes that may move its contents, and passes its
// measure range on to the other views.
void ScoreView::InvalidateSystemViews(ScoreView* view)
{
    if (!view || !view->document)
        return;
    ScoreSystem* system = view->location.system;
    if (system && !InvalidationHeld())
    {
        // The system's cells in the position table; without any, the strip
        // across the page that the system may draw in.
        win::RECT area{};
        if (!PositionTableUnion(view, 1, view->document->staffCount, system->firstMeasure,
                                system->lastMeasure, &area))
        {
            int y = 0;
            area = {kPageEdge,
                    LastShownBottom(view->document, PreviousSystemOf(system), &y) ? y + 128
                                                                                 : kPageEdge,
                    view->document->pageWidth + kPageEdge,
                    SystemBottomLimit(view->document, system)};
        }
        AddInvalidRect(view, &area);
    }
    // These marks are set even when the rectangle above was held back or the view has no system.
    MarkViewsGripsStale(view->document);
    MarkViewsLayoutStale(view->document);
    if (system)
        InvalidateMeasuresInOtherViews(view, 1, system->firstMeasure, view->document->staffCount,
                                       system->lastMeasure);
}

void ScoreView::RepaintObject(ScoreView* view, ScoreObject* object)
{
    if (!view || !view->document || !object)
        return;
    if (SelectionGrip* grip = FindObjectGrip(view, object))
    {
        PushViewLocation(view);
        // The object may lie in another cell than the current one, so the view stands at the
        // grip's cell while the object's own InvalidateArea runs.
        SetViewLocation(view, grip->locator.staffIndex, grip->locator.measureIndex);
        win::RECT area = grip->anchorRect;
        // A beam can reach beyond the grip's rectangle, so its corners are added to the area.
        if (object->typeId == ObjectType::BeamGroup)
            for (const win::POINT& corner : static_cast<BeamGroupObject*>(object)->corners)
                UnionBoundsPoint(&area, &corner);
        object->InvalidateArea(view, &area);
        PopViewLocation(view);
    }
    else
    {
        // Without a grip the object's extent is unknown, and the whole current cell is repainted
        // instead.
        win::RECT cell{};
        if (CurrentStaffMeasureArea(view, &cell) && !InvalidationHeld())
            AddInvalidRect(view, &cell);
    }
    // Read after the pop: the other views repaint the cell this view stood in before the call,
    // whichever cell the grip names. Callers should therefore have the view at the object's cell.
    const int staff = view->location.staffIndex;
    const int measure = view->location.measureIndex;
    InvalidateMeasuresInOtherViews(view, staff, measure, staff, measure);
}

// Goes back along the beam links to the first chord, since the group is looked up by its first
// note, and repaints that group. Nothing happens when no group is found.
void ScoreView::RepaintBeamGroup(ScoreView* view, ScoreObject* note)
{
    ScoreObject* chord = note ? FirstChordNote(note) : nullptr;
    if (!view || !chord)
        return;
    auto* first = static_cast<TimedObject*>(chord);
    // Each step goes from the first note of one chord to that of the chord before. The guard ends
    // the walk after 4096 steps should the links form a ring.
    for (int guard = 0; first->previousInBeam && guard < 4096; ++guard)
    {
        TimedObject* previous = first->previousInBeam;
        if (previous == first || FirstChordNote(previous) == FirstChordNote(first))
        {
            // A link back to its own chord ends the walk.
            first->previousInBeam = nullptr;
            break;
        }
        first = static_cast<TimedObject*>(FirstChordNote(previous));
    }
    if (BeamGroupObject* group = FindBeamGroup(view, first))
        RepaintObject(view, group);
}
