#include "model/ColumnSpacing.h"

#include "model/MeasureColumn.h"

namespace
{

// Lengths and rates are 16-bit values from the file; their product needs
// more than an int. Widths are kept to 16 bits by the callers.
std::int64_t Piece(int ticks, int rate)
{
    return static_cast<std::int64_t>(ticks) * rate / MeasureColumn::kRateOne;
}

// The last question and answer of BeatToX. Besides the column and the tick
// it keeps what the answer was drawn from, so that a spacing changed behind
// the layout's back is not answered from the past.
struct BeatToXCache
{
    bool valid = false;
    const MeasureColumn* column = nullptr;
    int tick = 0;
    const SpacingSegment* spacing = nullptr;
    std::uint16_t rate = 0;
    std::uint16_t length = 0;
    std::uint16_t result = 0;
};

BeatToXCache gBeatToXCache;

ColumnSpacingHooks gNoColumnSpacing;
ColumnSpacingHooks* gColumnSpacing = &gNoColumnSpacing;

} // namespace

std::uint16_t BeatToX(const MeasureColumn* column, int tick)
{
    BeatToXCache& cache = gBeatToXCache;
    if (cache.valid && cache.column == column && cache.tick == tick &&
        (!column || (cache.spacing == column->spacing && cache.rate == column->defaultRate &&
                     cache.length == column->length)))
        return cache.result;
    cache = BeatToXCache{};
    cache.valid = true;
    cache.column = column;
    cache.tick = tick;
    if (!column || tick <= 0 || tick >= column->length)
        return 0;
    cache.spacing = column->spacing;
    cache.rate = column->defaultRate;
    cache.length = column->length;
    std::int64_t x = 0;
    int at = 0;
    bool finished = false;
    for (const SpacingSegment* s = column->spacing; s; s = s->next)
    {
        if (tick < s->start)
            break;
        if (at < s->start)
        {
            x += Piece(s->start - at, column->defaultRate);
            at = s->start;
        }
        if (tick < s->start + s->length)
        {
            x += Piece(tick - s->start, s->rate);
            finished = true;
            break;
        }
        x += Piece(s->length, s->rate);
        at += s->length;
    }
    if (!finished)
        x += Piece(tick - at, column->defaultRate);
    cache.result = static_cast<std::uint16_t>(x);
    return cache.result;
}

void ClearBeatToXCache()
{
    gBeatToXCache = BeatToXCache{};
}

std::uint16_t ColumnSpacingHooks::UpdateMeasureWidth(MeasureColumn* column)
{
    return column ? column->width : 0;
}

ColumnSpacingHooks& ColumnSpacingCalls()
{
    return *gColumnSpacing;
}

ColumnSpacingHooks* SetColumnSpacingHooks(ColumnSpacingHooks* hooks)
{
    ColumnSpacingHooks* former = gColumnSpacing == &gNoColumnSpacing ? nullptr : gColumnSpacing;
    gColumnSpacing = hooks ? hooks : &gNoColumnSpacing;
    return former;
}
