/*
 * Turns a measure column's spacing segments into a width and passes requests for layout or a new
 * width on to the horizontal layout. UpdateMeasureWidth tidies the segment list while adding it
 * up: ticks inside a segment use its rate, the remaining ones the column's default rate.
 */
#include "render/MeasureSpacing.h"

#include "model/MeasureColumn.h"
#include "render/HorizontalLayout.h"
#include "render/SpacingSegments.h"
#include "render/ViewDrawingState.h"

namespace
{

// Lengths and rates are 16-bit values from the file; their product needs
// more than an int. Widths are kept to 16 bits by the callers.
std::int64_t Piece(int ticks, int rate)
{
    return static_cast<std::int64_t>(ticks) * rate / MeasureColumn::kRateOne;
}

} // namespace

std::uint16_t UpdateMeasureWidth(MeasureColumn* column)
{
    ClearBeatToXCache();
    if (!column)
        return 0;
    const int len = column->length;
    const int r0 = column->defaultRate;
    int covered = 0;
    int sum = 0;
    bool seenDefault = false;
    bool valid = true;
    SpacingSegment* s = column->spacing;
    if (s && s->start >= len)
        valid = false;
    while (valid && s)
    {
        SpacingSegment* n = s->next;
        if (n && n->start >= len)
        {
            // Segments past the measure's end are cut off.
            s->next = nullptr;
            FreeNodeChain(&n, column->document);
        }
        if (n && n->start < s->start + s->length)
        {
            valid = false;
            break;
        }
        // Segments at 0 and 480, each 480 long and equal in rate, become one of 960. The loop then
        // tests the longer segment against its new neighbour.
        if (n && n->start == s->start + s->length && n->rate == s->rate)
        {
            s->length = static_cast<std::uint16_t>(s->length + n->length);
            s->next = n->next;
            n->next = nullptr;
            FreeNodeChain(&n, column->document);
            continue;
        }
        covered += s->length;
        sum = static_cast<std::uint16_t>(sum + Piece(s->length, s->rate));
        if (s->rate == r0)
            seenDefault = true;
        s = n;
    }
    std::int64_t width = 0;
    if (valid && covered <= len)
    {
        // Dropping these segments does not change the width, as `covered` and `sum` already
        // include them.
        if (seenDefault)
            RemoveSegmentsAtRate(column->document, column->spacing, r0, column);
        width = Piece(len - covered, r0) + sum;
    }
    else
    {
        FreeNodeChain(&column->spacing, column->document);
        column->spacing = nullptr;
        width = Piece(len, r0);
    }
    column->SetWidth(static_cast<std::uint16_t>(width));
    return column->width;
}

void LayoutSystemMeasures(ViewDrawingState* view)
{
    if (view)
        LayoutSystemMeasures(view->location.system, view, view->location.page);
}

int ChangeMeasureWidth(MeasureColumn* column, ViewDrawingState* view, int delta, int flag)
{
    if (!column || column->width + delta < 1)
        return 0;
    const int before = column->width;
    SetMeasureWidth(column, view, column->width + delta, flag);
    // The width is read back because the scaling may settle on another value than the one asked
    // for.
    return column->width - before;
}
