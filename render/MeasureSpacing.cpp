#include "render/MeasureSpacing.h"

#include "model/MeasureColumn.h"
#include "render/SpacingSegments.h"

namespace
{

int Piece(int ticks, int rate)
{
    return ticks * rate / MeasureColumn::kRateOne;
}

} // namespace

std::uint16_t BeatToX(const MeasureColumn* column, int tick)
{
    if (!column || tick <= 0 || tick >= column->length)
        return 0;
    int x = 0;
    int at = 0;
    for (const SpacingSegment* s = column->spacing; s && s->start < tick; s = s->next)
    {
        if (s->start > at)
            x += Piece(s->start - at, column->defaultRate);
        const int end = s->start + s->length < tick ? s->start + s->length : tick;
        if (end > s->start)
            x += Piece(end - s->start, s->rate);
        if (end > at)
            at = end;
    }
    if (tick > at)
        x += Piece(tick - at, column->defaultRate);
    return static_cast<std::uint16_t>(x);
}

std::uint16_t UpdateMeasureWidth(MeasureColumn* column)
{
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
    int width = 0;
    if (valid && covered <= len)
    {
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

void LayoutSystemMeasures(ScoreView*) {}

int ChangeMeasureWidth(MeasureColumn* column, ScoreView* view, int delta, int flag)
{
    if (!column || column->width + delta < 1)
        return 0;
    const int before = column->width;
    SetMeasureWidth(column, view, column->width + delta, flag);
    return column->width - before;
}

int ReformatMeasureColumn(MeasureColumn*, ScoreView*, int, int)
{
    return 0;
}
