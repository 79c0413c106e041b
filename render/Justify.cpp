#include "render/Justify.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "render/HorizontalLayout.h"
#include "render/PageGeometry.h"
#include "render/SpacingSegments.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"

#include <cstdint>
#include <cstdlib>

namespace
{
constexpr int kMinJustifiedWidth = 128;
constexpr int kAllLockedShare = 4096;
constexpr int kScreenDpi = 96;

bool IsLocked(const MeasureColumn* column)
{
    return (column->lockByte & MeasureColumn::kLocked) != 0;
}

} // namespace

int ComputeSlotPositions(ScoreSystem* system, ViewDrawingState* view, MeasureXRecord* out, int capacity)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!system || !document || !out)
        return 0;
    const int count = system->lastMeasure - system->firstMeasure + 1;
    if (count < 1 || count + 1 >= capacity)
        return 0;
    // ComputeMeasureHeader clears each record it fills.
    ComputeMeasureHeader(system, view, system->firstMeasure, &out[1], 0);
    for (int slot = 2; slot <= count + 1; ++slot)
    {
        const int measure = system->firstMeasure + slot - 1;
        const MeasureColumn* previous = ColumnAt(document, measure - 1);
        MeasureXRecord& r = out[slot];
        ComputeMeasureHeader(system, view, measure, &r, 1);
        r.startX = out[slot - 1].contentX + out[slot - 1].endExtra;
        if (previous)
            r.startX += previous->width + previous->trailingGap;
        r.signsEndX += r.startX;
        r.contentX += r.startX;
    }
    return count + 1;
}

// A view with a window knows its pixel size at its zoom; one without
// takes the size of a pixel at 100 percent.
int JustifyTolerance(ViewDrawingState* view)
{
    if (view && view->window)
        return view->pixelWidth;
    const ScoreDocument* document = view ? view->document : nullptr;
    const int size = document ? static_cast<int>(document->staffScale / kScreenDpi) : 1;
    return size < 1 ? 1 : size;
}

int JustifySystem(ScoreSystem* system, ViewDrawingState* view, ScorePage* page)
{
    if (!system || !view || !view->document || view->scrollView)
        return 0;
    if (!page)
        page = system->page;
    if (!page || page->pageIndex < 0)
        return 0;
    ScoreDocument* document = view->document;
    int left = PageLeftLimit(page, view);
    int right = PageRightLimit(page, view);
    const int tol = JustifyTolerance(view);
    const bool relayoutPass = view->layoutFlags[0] != 0;
    bool need = false;
    // A system that starts left of the music area, or (read from a damaged
    // file) past its right edge, is brought back to its left edge and
    // justified from there.
    if (std::abs(static_cast<std::int64_t>(system->x) - left) <= tol)
        need = false;
    else if (relayoutPass || system->x < left || system->x > right)
    {
        system->x = left;
        system->locked = 0;
        need = true;
    }
    else
        left = system->x;
    if (relayoutPass)
        system->locked = 0;
    if (view->layoutFlags[1])
        need = true;

    MeasureXRecord slots[kMeasureXSlots];
    const int endSlot = ComputeSlotPositions(system, view, slots, kMeasureXSlots);
    if (endSlot == 0)
        return 0;
    const int endLocal = slots[endSlot].startX;
    const int end = endLocal + system->x;
    if (end > right)
    {
        need = true;
        system->locked = 0;
    }
    if (std::abs(right - end) <= tol)
    {
        system->locked = 0;
        if (!need)
            return 0;
    }
    if (system->locked)
    {
        right = slots[endSlot].signsEndX + system->x;
        if (right <= left)
            right = PageRightLimit(page, view);
    }
    const int nextSigns = slots[endSlot].signsEndX - slots[endSlot].startX;
    const int excess = right - left - endLocal - nextSigns;
    if (std::abs(excess) <= tol)
        return 0;

    // The system's columns, looked up once: slot positions were found for
    // them all, so they fit the table.
    MeasureColumn* columns[kMeasureXSlots];
    const int count = system->lastMeasure - system->firstMeasure + 1;
    std::int64_t free = 0;
    for (int k = 0; k < count; ++k)
    {
        columns[k] = ColumnAt(document, system->firstMeasure + k);
        if (const MeasureColumn* column = columns[k]; column && !IsLocked(column))
            free += column->width;
    }
    if (free < 1)
        free = kAllLockedShare;
    std::int64_t carry = 0;
    for (int k = 0; k < count; ++k)
    {
        MeasureColumn* column = columns[k];
        if (!column || IsLocked(column))
            continue;
        const int width = column->width;
        const auto d = static_cast<int>((excess + carry) * width / free);
        carry = 0;
        if (std::abs(d) > 2 && width + d > 0)
        {
            SetMeasureWidth(column, view, width + d, 0);
            carry = (width + d) - column->width;
            if (column->width < kMinJustifiedWidth)
                column->SetWidth(kMinJustifiedWidth);
        }
    }
    ViewCalls::MarkViewsGripsStale(document);
    return 1;
}
