/*
 * Turns a rectangle on the current page into a range of staves and measures. CollectObjectsInRect
 * first tries the whole page, then finds the first system in reach, the staves that fit, the later
 * systems covered and the measures enclosed. A band that stays over the start of a system selects
 * complete systems instead of single measures.
 */
#include "view/SelectionRange.h"

#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "render/HorizontalLayout.h"
#include "render/PageGeometry.h"
#include "view/ScoreView.h"

namespace
{

constexpr int kStaffHeight = 512;

ScoreSystem* NextSystem(ScoreSystem* system)
{
    return static_cast<ScoreSystem*>(system->next);
}

// Staff offsets point to the bottom line, and y grows downward: offset 2000 in a system at 1000
// puts the bottom line at 3000 and the top line at 2488.
int TopLine(const ScoreSystem* system, int staff)
{
    return system->staffOffsets[staff] + system->y - kStaffHeight;
}

int BottomLine(const ScoreSystem* system, int staff)
{
    return system->staffOffsets[staff] + system->y;
}

// The last staff, from the last visible one up, whose bottom line is at or
// above the rectangle's bottom; 0 when none.
int LastStaffAbove(ScoreDocument* document, const ScoreSystem* system, int bottom)
{
    for (int s = system->LastVisibleStaff(document); s >= 1; --s)
        if (!system->IsStaffHidden(s) && BottomLine(system, s) <= bottom)
            return s;
    return 0;
}

int MeasureStart(ScoreView* view, const ScoreSystem* system, int measure)
{
    const MeasureXRecord* record = MeasureXRecordOfMeasure(view, system, measure);
    // A measure without a record counts as starting at the system's left edge.
    return system->x + (record ? record->startX : 0);
}

bool WholePage(ScoreView* view, ScorePage* page, const win::RECT& r)
{
    ScoreDocument* document = view->document;
    return view->ownMarquee.wholePage ||
           (r.left <= PageLeftLimit(page, view) && r.top <= document->pageTop &&
            r.right >= PageRightLimit(page, view) &&
            r.bottom >= document->pageHeight - page->margin.rect.bottom);
}

void SelectWholePage(ScoreView* view, ScorePage* page, SelectionRange* range)
{
    // Needs a page with at least one system; the caller has checked this.
    ScoreSystem* last = page->firstSystem;
    while (NextSystem(last))
        last = NextSystem(last);
    range->firstStaff =
        static_cast<std::uint8_t>(view->location.system->FirstVisibleStaff(view->document));
    range->lastStaff = static_cast<std::uint8_t>(last->LastVisibleStaff(view->document));
    range->firstMeasure = static_cast<std::uint16_t>(page->firstMeasure);
    range->lastMeasure = static_cast<std::uint16_t>(page->lastMeasure);
}

} // namespace

int CollectObjectsInRect(ScoreView* view, SelectionRange* range, int left, int top, int right,
                         int bottom)
{
    ScorePage* page = view ? view->location.page : nullptr;
    if (!page || !page->firstSystem || !view->location.system || !range)
        return 0;
    ScoreDocument* document = view->document;
    // These fields are written before the tests below, so a result of 0 can still leave the range
    // changed.
    range->document = document;
    range->view = view;
    range->voiceMask = view->visibleVoiceMask;
    const win::RECT r{left, top, right, bottom};
    // Tested before the check for an empty rectangle, so the marquee's wholePage flag works
    // whatever the rectangle's size.
    if (WholePage(view, page, r))
    {
        SelectWholePage(view, page, range);
        return 1;
    }
    if (left >= right || top >= bottom)
        return 0;
    ScoreSystem* start = page->firstSystem;
    while (start && TopLine(start, start->LastVisibleStaff(document)) < top)
        start = NextSystem(start);
    if (!start || !start->staffOffsets)
        return 0;
    int first = 0;
    for (int s = 1; s <= document->staffCount && !first; ++s)
        if (!start->IsStaffHidden(s) && TopLine(start, s) >= top)
            first = s;
    if (!first || TopLine(start, first) > bottom)
        return 0;
    int last = LastStaffAbove(document, start, bottom);
    int systems = 1;
    ScoreSystem* lastSystem = start;
    for (ScoreSystem* s = NextSystem(start); s; s = NextSystem(s))
        if (BottomLine(s, s->LastVisibleStaff(document)) <= bottom)
        {
            lastSystem = s;
            ++systems;
            last = LastStaffAbove(document, s, bottom);
        }
    int firstMeasure = 0;
    for (int m = start->firstMeasure; m <= start->lastMeasure && !firstMeasure; ++m)
        if (MeasureStart(view, start, m) > left)
            firstMeasure = m;
    if (!firstMeasure)
        return 0;
    int lastMeasure = start->lastMeasure;
    // Runs one past the last measure to get that measure's end. With measures 5 to 8 starting at
    // 1000, 2000, 3000 and 4000, a right edge at 3500 stops at m = 8; measure 7 is cut, so 6 is
    // the last.
    for (int m = firstMeasure; m <= start->lastMeasure + 1; ++m)
        if (MeasureStart(view, start, m) > right)
        {
            lastMeasure = m - 2;
            break;
        }
    // Starts before the first measure and ends before the second: in the example above, 900 to
    // 1500 takes the system from measure 5 on, though it encloses no measure.
    const bool overStart = left < MeasureStart(view, start, start->firstMeasure) &&
                           right < MeasureStart(view, start, start->firstMeasure + 1);
    range->firstStaff = static_cast<std::uint8_t>(first);
    range->lastStaff = static_cast<std::uint8_t>(last);
    if (overStart)
    {
        range->firstMeasure = static_cast<std::uint16_t>(start->firstMeasure);
        if (first <= start->FirstVisibleStaff(document) &&
            last >= lastSystem->LastVisibleStaff(document))
        {
            range->lastMeasure = static_cast<std::uint16_t>(lastSystem->lastMeasure);
            // With every visible staff covered the range widens to all staves, hidden ones
            // included.
            range->firstStaff = 1;
            range->lastStaff = static_cast<std::uint8_t>(document->staffCount);
        }
        else
        {
            ScoreSystem* beforeLast = start;
            while (NextSystem(beforeLast) && NextSystem(beforeLast) != lastSystem)
                beforeLast = NextSystem(beforeLast);
            // When the band misses the top staff, the range ends one system early: systems of
            // measures 1-5, 6-10 and 11-15 give 1 to 10.
            range->lastMeasure =
                static_cast<std::uint16_t>(systems == 1 ? start->lastMeasure : beforeLast->lastMeasure);
        }
        return 1;
    }
    if (lastMeasure < firstMeasure || last < first)
        return 0;
    range->firstMeasure = static_cast<std::uint16_t>(firstMeasure);
    range->lastMeasure = static_cast<std::uint16_t>(lastMeasure);
    // Across several systems the measures still come from the first one, so its last visible staff
    // ends the range.
    if (systems > 1)
        range->lastStaff = static_cast<std::uint8_t>(start->LastVisibleStaff(document));
    return 1;
}
