#include "render/MeasureSpacing.h"

#include "model/MeasureColumn.h"

namespace
{

int Piece(int ticks, int rate)
{
    return ticks * rate / MeasureColumn::kRateOne;
}

bool Overlapping(const SpacingSegment* s)
{
    for (; s && s->next; s = s->next)
        if (s->start + s->length > s->next->start)
            return true;
    return false;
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

void UpdateMeasureWidth(MeasureColumn* column)
{
    if (!column)
        return;
    if (Overlapping(column->spacing))
    {
        FreeNodeChain(&column->spacing, column->document);
        column->spacing = nullptr;
    }
    SpacingSegment** link = &column->spacing;
    while (SpacingSegment* s = *link)
    {
        if (s->rate == column->defaultRate || s->length == 0)
        {
            *link = s->next;
            s->next = nullptr;
            FreeNodeChain(&s, column->document);
            continue;
        }
        SpacingSegment* n = s->next;
        if (n && n->rate == s->rate && s->start + s->length == n->start)
        {
            s->length = static_cast<std::uint16_t>(s->length + n->length);
            s->next = n->next;
            n->next = nullptr;
            FreeNodeChain(&n, column->document);
            continue;
        }
        link = &s->next;
    }
    int width = 0;
    int at = 0;
    for (const SpacingSegment* s = column->spacing; s; s = s->next)
    {
        width += Piece(s->start - at, column->defaultRate) + Piece(s->length, s->rate);
        at = s->start + s->length;
    }
    if (column->length > at)
        width += Piece(column->length - at, column->defaultRate);
    column->SetWidth(static_cast<std::uint16_t>(width));
}

void LayoutSystemMeasures(ScoreView*) {}

int ChangeMeasureWidth(MeasureColumn* column, ScoreView*, int delta, int)
{
    if (!column || column->width + delta < 1)
        return 0;
    column->SetWidth(static_cast<std::uint16_t>(column->width + delta));
    return 0;
}

int ReformatMeasureColumn(MeasureColumn*, ScoreView*, int, int)
{
    return 0;
}
