/*
 * Builds the linked chain of handles for one barline in the view's current system.
 * MakeBarlineGrips makes the rectangle over the barline and the point at its foot, then
 * AddGapHandles hangs the gap points of the measure behind it on the same chain. Each step takes
 * the last grip and returns the new last one, and a null from a step sends the whole chain back to
 * the pool. The part number tells the handles apart.
 */
#include "view/BarlineGrips.h"

#include "model/MeasureColumn.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureXRecord.h"
#include "render/SelectionGrip.h"
#include "view/ScoreView.h"
#include "win/window.h"

namespace
{

constexpr int kBarlineGripsStaffHeight = 512;
constexpr int kFootGap = 128;
constexpr int kGapHandleRise = 256;
constexpr int kLineStep = 128;
constexpr int kBaseHalfSize = 32;
constexpr int kLastStaffWithHandle = 128;
constexpr std::uint16_t kDragAnchor = 0x0080;

// The half size: 32 units, or four pixels when those are more.
int HalfSize(const ScoreView* view)
{
    // The result stays between four and eight pixels at every zoom: with pixelWidth 10 it is 40,
    // with 6 the base of 32 stands, and with 3 the base would be over 24, so it drops to 12.
    const int u = view->pixelWidth;
    int s = kBaseHalfSize;
    if (4 * u > s)
        s = 4 * u;
    if (s > 8 * u)
        s = 4 * u;
    return s;
}

int StaffBottom(const ScoreSystem* system, int staff)
{
    return system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
}

MeasureColumn* BarlineGripsColumnOf(ScoreDocument* document, int measure)
{
    StaffMeasure* master = StaffMeasureAt(document, 0, measure);
    return master ? master->column : nullptr;
}

// Handles 2 and up: the gaps of the measure after the barline, at its
// note area.
SelectionGrip* AddGapHandles(ScoreView* view, ScoreObject* owner, ScoreSystem* system, int after,
                             int top, SelectionGrip* last)
{
    ScoreDocument* document = view->document;
    const MeasureXRecord* record =
        MeasureXRecordAt(view, SystemRecordRow(system, view), SystemSlotOfMeasure(system, after));
    MeasureColumn* column = BarlineGripsColumnOf(document, after);
    // Without a record or column the chain comes back as it was, which the caller takes as success
    // with two handles; null is kept for a failed construction.
    if (!record || !column)
        return last;
    const int x = system->x + record->contentX;
    const win::POINT lead{x, top - kGapHandleRise};
    const win::POINT trail{x + column->width, top - kGapHandleRise};
    last = ConstructChainedGripDefault(view, kGripPoint, owner, &lead, last);
    if (last)
        last->part = 2;
    last = last ? ConstructChainedGripDefault(view, kGripPoint, owner, &trail, last) : nullptr;
    if (last)
        last->part = 3;
    const int firstShown = system->FirstVisibleStaff(document);
    const int lastShown = system->LastVisibleStaff(document);
    // Parts from 4 count the shown staves below the first, so a hidden staff leaves no hole in the
    // numbering and part is no staff number.
    int part = 4;
    for (int s = firstShown + 1; last && s <= lastShown && s <= kLastStaffWithHandle; ++s)
    {
        if (system->IsStaffHidden(s))
            continue;
        Staff* staff = document->StaffAt(s);
        const int lines = staff && staff->LineCount() ? staff->LineCount() : 5;
        // With five lines this is 768 above the staff's bottom, the same rise as the first two gap
        // handles have over system->y, 512 plus 256.
        const win::POINT p{x, StaffBottom(system, s) - (lines + 1) * kLineStep};
        last = ConstructChainedGripDefault(view, kGripPoint, owner, &p, last);
        if (last)
            last->part = static_cast<std::int8_t>(part++);
    }
    return last;
}

} // namespace

SelectionGrip* MakeBarlineGrips(ScoreView* view, ScoreObject* owner, int measure)
{
    ScoreSystem* system = view ? view->location.system : nullptr;
    if (!view || !view->document || !owner || !system ||
        !BarlineGripsColumnOf(view->document, measure))
        return nullptr;
    ScoreDocument* document = view->document;
    const int slot = SystemSlotOfMeasure(system, measure);
    const int x = ScoreView::MeasureStartX(view, system, slot);
    const int top = system->y - kBarlineGripsStaffHeight;
    const int foot = StaffBottom(system, system->LastVisibleStaff(document));
    const int s = HalfSize(view);
    const int savedSize = gGripSize;
    const win::RECT whole{x - s, top, x + s, foot - kFootGap};
    SelectionGrip* head = ConstructRectGripQuiet(view, kGripSquare, owner, &whole);
    const win::POINT footPoint{x, foot};
    SelectionGrip* last =
        head ? ConstructChainedGripDefault(view, kGripPoint, owner, &footPoint, head) : nullptr;
    if (last)
    {
        head->part = 0;
        head->point = {x, top};
        head->flags |= kDragAnchor;
        last->part = 1;
        if (measure <= system->lastMeasure)
        {
            // The gap handles are three quarters the size, 24 for 32. gGripSize is a shared
            // global, so it is put back below on the failed path too.
            gGripSize = s - s / 4;
            last = AddGapHandles(view, owner, system, measure, top, last);
        }
    }
    gGripSize = savedSize;
    if (!last)
    {
        win::MessageBeep(0);
        for (SelectionGrip* g = head; g;)
        {
            // The link is read before the grip is freed.
            SelectionGrip* next = g->next;
            view->pool.Free(g);
            g = next;
        }
        return nullptr;
    }
    for (SelectionGrip* g = head; g; g = g->next)
        g->locator.measureIndex = measure;
    return head;
}
