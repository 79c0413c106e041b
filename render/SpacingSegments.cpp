/*
 * Edits a measure column's linked list of spacing segments and sets the widths that go with it.
 * The list edits read the nodes into Piece values, cut and change those, clean them up and write
 * them back over the old nodes; width changes scale the nodes' rates in place. New nodes come from
 * the document's pool, or from a thread-local buffer while a ScratchSegments lives, so a list
 * built in such a scope has to be committed before the scope ends. The list and width edits drop
 * the beat-to-x cache, as it depends on the rates. The duration fit at the end is plain arithmetic
 * on a histogram.
 */
#include "render/SpacingSegments.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/MeasureSpacing.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

struct Piece
{
    // Held as int so that sums and differences of ticks cannot wrap at 16 bits as the segment
    // fields would; End is exclusive.
    int start;
    int length;
    int rate;
    int End() const { return start + length; }
};

constexpr int kShortest = 2;
constexpr int kRateTolerance = 15;

void ReadList(const MeasureColumn* column, std::vector<Piece>& pieces)
{
    pieces.clear();
    for (const SpacingSegment* s = column->spacing; s; s = s->next)
        pieces.push_back({s->start, s->length, s->rate});
}

std::vector<Piece> ReadList(const MeasureColumn* column)
{
    std::vector<Piece> pieces;
    ReadList(column, pieces);
    return pieces;
}

// Buffers of the segment edits, kept from call to call so that spacing a
// score does not allocate per segment.
struct Scratch
{
    std::vector<Piece> pieces;
    std::vector<Piece> woven;
    std::vector<Piece> clean;
};

// One set per thread, overwritten by the next InsertSpacingSegmentMax on it, so no reference into
// it may be kept across such a call.
Scratch& TheScratch()
{
    thread_local Scratch scratch;
    return scratch;
}

// The nodes of the scratch segment scope: blocks of fixed size, so that a
// node never moves while its list is in use.
struct SegmentBuffer
{
    static constexpr std::size_t kBlock = 256;
    std::vector<std::unique_ptr<SpacingSegment[]>> blocks;
    // Nodes handed out so far. Lowering it gives nodes back while the blocks stay allocated for
    // the next scope.
    std::size_t used = 0;
    bool active = false;

    SpacingSegment* Take()
    {
        if (used == blocks.size() * kBlock)
            blocks.push_back(std::make_unique<SpacingSegment[]>(kBlock));
        // Node 300 is entry 44 of block 1. It may hold values from an earlier scope, so it is
        // cleared before it is handed out.
        SpacingSegment* node = &blocks[used / kBlock][used % kBlock];
        ++used;
        *node = SpacingSegment{};
        return node;
    }
    bool Holds(const SpacingSegment* node) const
    {
        // Compares addresses against whole blocks, so a node counts as the buffer's even after its
        // scope has given it back.
        for (const auto& block : blocks)
            if (node >= block.get() && node < block.get() + kBlock)
                return true;
        return false;
    }
};

SegmentBuffer& TheBuffer()
{
    thread_local SegmentBuffer buffer;
    return buffer;
}

SpacingSegment* NewSegment(ScoreDocument* document)
{
    SegmentBuffer& buffer = TheBuffer();
    return buffer.active ? buffer.Take() : AllocSpacingSegment(document);
}

// Frees a chain, leaving the buffer's nodes to their scope.
void FreeSegments(SpacingSegment** reference, ScoreDocument* document)
{
    // Outside a scratch scope the whole chain goes to the pool, so it must hold no buffer nodes by
    // then.
    if (!TheBuffer().active)
    {
        FreeNodeChain(reference, document);
        return;
    }
    // A chain can mix both kinds of node. The pool's nodes are relinked into a chain of their own
    // and freed; the buffer's are just skipped, because the scope's end reclaims them.
    SpacingSegment* pooled = nullptr;
    SpacingSegment** tail = &pooled;
    for (SpacingSegment* s = *reference; s;)
    {
        SpacingSegment* next = s->next;
        if (!TheBuffer().Holds(s))
        {
            *tail = s;
            tail = &s->next;
        }
        s = next;
    }
    *tail = nullptr;
    FreeNodeChain(&pooled, document);
    *reference = nullptr;
}

// Rewrites the list from the pieces, reusing its nodes; on an allocation
// failure the list stays as far as it was built.
void WriteList(MeasureColumn* column, const std::vector<Piece>& pieces)
{
    // Cleared before the first change so that the early return below also leaves no stale cache.
    ClearBeatToXCache();
    SpacingSegment** link = &column->spacing;
    for (const Piece& p : pieces)
    {
        SpacingSegment* s = *link;
        if (!s)
        {
            s = NewSegment(column->document);
            if (!s)
                return;
            s->next = nullptr;
            *link = s;
        }
        s->reserved = 0;
        // Start, length and rate are cut to 16 bits here, so callers must keep them within 0 to
        // 65535.
        s->start = static_cast<std::uint16_t>(p.start);
        s->length = static_cast<std::uint16_t>(p.length);
        s->rate = static_cast<std::uint16_t>(p.rate);
        link = &s->next;
    }
    // Nodes beyond the last piece are left over from a longer list. With no pieces at all, the
    // link is still the column's head and the whole list goes.
    FreeSegments(link, column->document);
    *link = nullptr;
}

// Neighbours within 2 ticks and 15 rate units merge, keeping the first's
// rate; pieces shorter than 2 ticks go.
void CleanUp(const std::vector<Piece>& in, std::vector<Piece>& out)
{
    // The output is emptied first, so it must not be the same vector as the input.
    out.clear();
    for (const Piece& p : in)
    {
        if (!out.empty())
        {
            Piece& last = out.back();
            // Pieces 0..480 at rate 1000 and 481..960 at 1010 become 0..960 at 1000. A third at
            // 1020 is compared with the kept 1000, not with 1010, and stays separate, so small
            // steps cannot add up unnoticed.
            if (std::abs(p.start - last.End()) < kShortest &&
                std::abs(p.rate - last.rate) <= kRateTolerance && p.End() > last.start)
            {
                last.length = p.End() - last.start;
                continue;
            }
        }
        out.push_back(p);
    }
    // Done after merging, so that a one-tick piece can first join a neighbour of similar rate.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const Piece& p) { return p.length < kShortest; }),
              out.end());
}

std::vector<Piece> CleanUp(const std::vector<Piece>& in)
{
    std::vector<Piece> out;
    CleanUp(in, out);
    return out;
}

// Cuts the pieces at a tick so that no piece straddles it.
void SplitAt(std::vector<Piece>& pieces, int tick)
{
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        Piece& p = pieces[i];
        if (p.start < tick && tick < p.End())
        {
            // Cutting 0..960 at 240 gives 0..240 and 240..960 at the same rate; a tick on a
            // boundary cuts nothing. The tail is copied before the insert, which may move the
            // vector and leave p dangling.
            const Piece tail{tick, p.End() - tick, p.rate};
            p.length = tick - p.start;
            pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
            return;
        }
    }
}

MeasureColumn* SpacingSegmentsColumnAt(ScoreDocument* document, int measure)
{
    // The column is reached through staff 1's cell for the measure; a measure out of range or
    // without a cell gives null.
    if (!document || document->staffCount < 1 || !document->staves[1] ||
        !document->staves[1]->staffMeasures || measure < 0 || measure >= document->measureCapacity)
        return nullptr;
    StaffMeasure* sm = document->staves[1]->staffMeasures[measure];
    return sm ? sm->column : nullptr;
}

std::uint16_t DefaultWidth(int length)
{
    return static_cast<std::uint16_t>(length * MeasureColumn::kDefaultRate / MeasureColumn::kRateOne);
}

} // namespace

// The outer state is saved so that scopes can nest; they must end in reverse order, since each one
// winds the buffer back to where it began.
ScratchSegments::ScratchSegments()
    : outerUsed_(TheBuffer().used), outerActive_(TheBuffer().active)
{
    TheBuffer().active = true;
}

ScratchSegments::~ScratchSegments()
{
    TheBuffer().used = outerUsed_;
    TheBuffer().active = outerActive_;
}

bool ScratchSegments::Holds(const SpacingSegment* node)
{
    return node && TheBuffer().Holds(node);
}

bool ScratchSegments::Commit(MeasureColumn* column)
{
    if (!column)
        return true;
    bool ok = true;
    for (SpacingSegment** link = &column->spacing; *link; link = &(*link)->next)
    {
        SpacingSegment* node = *link;
        if (!Holds(node))
            continue;
        // Asks the pool directly: NewSegment would hand out another buffer node while the scope is
        // active. The copy takes over the old node's next pointer, so the walk carries on through
        // the rest of the list.
        SpacingSegment* pooled = AllocSpacingSegment(column->document);
        if (!pooled)
        {
            *link = nullptr;
            ok = false;
            break;
        }
        *pooled = *node;
        *link = pooled;
    }
    ClearBeatToXCache();
    return ok;
}

SpacingSegment* RemoveSegmentsAtRate(ScoreDocument* document, SpacingSegment* list, int rate,
                                     MeasureColumn* column)
{
    ClearBeatToXCache();
    SpacingSegment* head = list;
    SpacingSegment** link = &head;
    while (SpacingSegment* s = *link)
    {
        if (s->rate == rate)
        {
            *link = s->next;
            // Unlinked first, because FreeSegments frees everything that hangs on the node it
            // gets.
            s->next = nullptr;
            FreeSegments(&s, document);
        }
        else
            link = &s->next;
    }
    if (column)
        column->spacing = head;
    return head;
}

void InsertSpacingSegmentMax(MeasureColumn* column, const SpacingSegment* segment)
{
    if (!column || !segment || segment->length < kShortest)
        return;
    // Copied before the list is rewritten. With 0..480 at 1000 and 480..960 at 2000, adding
    // 240..720 at 1500 gives 0..240 at 1000, 240..480 at 1500 and 480..960 at 2000.
    const Piece added{segment->start, segment->length, segment->rate};
    Scratch& scratch = TheScratch();
    std::vector<Piece>& pieces = scratch.pieces;
    ReadList(column, pieces);
    SplitAt(pieces, added.start);
    SplitAt(pieces, added.End());
    std::vector<Piece>& woven = scratch.woven;
    woven.clear();
    // The first tick of the added stretch not yet covered by a woven piece.
    int at = added.start;
    bool placed = false;
    for (const Piece& p : pieces)
    {
        if (p.length < kShortest)
            continue;
        // After the two cuts a piece lies wholly inside or wholly outside the stretch. The first
        // one behind it triggers the filling of what is still uncovered, which keeps the pieces in
        // tick order.
        if (p.End() <= added.start || p.start >= added.End())
        {
            if (!placed && p.start >= added.End())
            {
                if (at < added.End())
                    woven.push_back({at, added.End() - at, added.rate});
                placed = true;
            }
            woven.push_back(p);
            continue;
        }
        // A hole between existing pieces has no rate to compare with and takes the added one.
        if (p.start > at)
            woven.push_back({at, p.start - at, added.rate});
        woven.push_back({p.start, p.length, std::max(p.rate, added.rate)});
        at = p.End();
    }
    // No piece lay behind the stretch, as with an empty list, so its uncovered end is added here.
    if (!placed && at < added.End())
        woven.push_back({at, added.End() - at, added.rate});
    CleanUp(woven, scratch.clean);
    WriteList(column, scratch.clean);
    ViewCalls::MarkViewsLayoutStale(column->document);
}

void MergeSpacingSegment(MeasureColumn* column, const SpacingSegment* segment, int oldWidth,
                         int newWidth)
{
    if (!column || !segment || segment->length < kShortest)
        return;
    // Only the segment's start and length count from here on; its rate is not read.
    SetDocumentModified(column->document);
    std::vector<Piece> filled;
    int at = 0;
    for (const Piece& p : ReadList(column))
    {
        // Holes become explicit pieces at the default rate, so that every tick of the stretch has
        // a rate to scale.
        if (p.start > at)
            filled.push_back({at, p.start - at, column->defaultRate});
        filled.push_back(p);
        at = std::max(at, p.End());
    }
    if (column->length > at)
        filled.push_back({at, column->length - at, column->defaultRate});
    const int from = segment->start;
    const int to = segment->start + segment->length;
    SplitAt(filled, from);
    SplitAt(filled, to);
    // Below 32 units on either side the rates stay as they are, which also keeps the division away
    // from zero; the filled list is still written.
    if (oldWidth >= 32 && newWidth >= 32)
    {
        for (Piece& p : filled)
        {
            if (p.start < from || p.End() > to)
                continue;
            // Going from 400 to 450 turns rate 1000 into 1125. Rate 3 would truncate back to 3, so
            // widening raises it to 4 and still has an effect.
            int rate = static_cast<int>(static_cast<long long>(p.rate) * newWidth / oldWidth);
            if (rate == p.rate && newWidth > oldWidth)
                ++rate;
            p.rate = std::clamp(rate, kSpacingRateMin, kSpacingRateMax);
        }
    }
    WriteList(column, CleanUp(filled));
    UpdateMeasureWidth(column);
}

namespace
{
// A column of width 0 takes its gaps from the document and loses its
// segments and multi-measure rest; then it and, in page view, every column
// of its system are spaced at the default rate. The width the reset gave
// the reference (the system's last column in page view; 256 for a system
// without measures).
constexpr std::uint16_t kResetWidth = 256;

void ResetZeroWidthColumn(MeasureColumn* column, ViewDrawingState* view)
{
    ScoreDocument* document = column->document;
    const std::uint16_t before =
        document ? static_cast<std::uint16_t>(document->settings.fixedMetrics[DocumentSettings::Beat0]) : 0;
    const std::uint16_t after =
        document ? static_cast<std::uint16_t>(document->settings.fixedMetrics[DocumentSettings::BeatX]) : 0;
    column->SetWidth(kResetWidth);
    // The document's gaps act as a minimum here: a larger gap of the column survives.
    column->SetLeadingGap(std::max(before, column->leadingGap));
    column->SetTrailingGap(std::max(after, column->trailingGap));
    column->extraMeasures = 0;
    FreeSegments(&column->spacing, document);
    column->spacing = nullptr;
    const auto reset = [](MeasureColumn* c)
    {
        c->SetSpacingRate(MeasureColumn::kDefaultRate);
        c->SetWidth(DefaultWidth(c->length));
    };
    ScoreSystem* system = view && !view->scrollView && document
                              ? ViewCalls::FindSystemOfMeasure(view, column->index)
                              : nullptr;
    // Without a system that contains the column, as in scroll view, only this column is reset.
    if (!system || column->index < system->firstMeasure || column->index > system->lastMeasure)
    {
        reset(column);
        return;
    }
    std::uint16_t reference = kResetWidth;
    for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
        if (MeasureColumn* c = SpacingSegmentsColumnAt(document, m))
        {
            reset(c);
            reference = c->width;
        }
    // The scaling below reads the reference from the column.
    column->width = reference;
}
} // namespace

void SetMeasureWidth(MeasureColumn* column, ViewDrawingState* view, int width, int)
{
    if (!column)
        return;
    ClearBeatToXCache();
    // Read before the reset below, which changes the default rate.
    const std::uint16_t rate = column->defaultRate;
    if (column->width == 0)
        ResetZeroWidthColumn(column, view);
    // Fixed for the whole scaling, since the column's own width changes on the way.
    const unsigned w = column->width;
    // A column of length 0 alone has width 0 even after the reset: nothing
    // to scale.
    if (w == 0 || width < 0)
    {
        column->width = DefaultWidth(column->length);
        return;
    }
    // Asking for 600 from a width of 400 turns rate 1000 into 1500.
    const unsigned scaled = static_cast<unsigned>(width) * rate / w;
    column->SetSpacingRate(static_cast<std::uint16_t>(std::min(scaled, 65535u)));
    if (!column->spacing)
    {
        // Both factors are 16-bit: their product needs more than an int.
        const std::uint64_t plain = std::uint64_t{column->length} * column->defaultRate / MeasureColumn::kRateOne;
        column->SetWidth(static_cast<std::uint16_t>(std::min<std::uint64_t>(plain, 65535u)));
    }
    else
    {
        for (SpacingSegment* s = column->spacing; s; s = s->next)
        {
            // Segments scale by the same factor but stop at 8: halving the width takes rate 10 to
            // 8, not 5. The final width is therefore recomputed and can differ from the one asked
            // for.
            const unsigned r = static_cast<unsigned>(s->rate) * static_cast<unsigned>(width) / w;
            s->rate = static_cast<std::uint16_t>(std::clamp<unsigned>(r, kSetWidthRateMin, 65535u));
        }
        UpdateMeasureWidth(column);
    }
    if (column->length >= 512)
    {
        // Keeps a long measure's rate from sinking below about one x unit for the whole length,
        // and never below 1.
        const int floor = std::max(MeasureColumn::kRateOne / column->length, 1);
        if (column->defaultRate < floor)
        {
            column->SetSpacingRate(static_cast<std::uint16_t>(floor));
            UpdateMeasureWidth(column);
        }
    }
}

void ResetMeasureSpacing(ScoreDocument* document, int first, int last)
{
    ClearBeatToXCache();
    for (int m = first; m <= last; ++m)
    {
        MeasureColumn* column = SpacingSegmentsColumnAt(document, m);
        if (!column || (column->lockByte & MeasureColumn::kLocked))
            continue;
        // The length has to be restored before the width, which is derived from it.
        if (column->length < 256)
        {
            const int length = column->TimeSignatureLength();
            column->SetLength(length, length);
        }
        column->SetSpacingRate(MeasureColumn::kDefaultRate);
        FreeSegments(&column->spacing, document);
        column->spacing = nullptr;
        column->SetWidth(DefaultWidth(column->length));
        // Set outright, unlike in the zero-width reset, where a larger gap stays.
        column->SetLeadingGap(static_cast<std::uint16_t>(document->settings.fixedMetrics[DocumentSettings::Beat0]));
        column->SetTrailingGap(static_cast<std::uint16_t>(document->settings.fixedMetrics[DocumentSettings::BeatX]));
        FreeNodeChain(&column->timeGaps, document);
        column->timeGaps = nullptr;
    }
}

void UpdateSystemMeasureWidths(const ScoreSystem* system, ScoreDocument* document)
{
    if (!system || !document)
        return;
    for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
        if (MeasureColumn* column = SpacingSegmentsColumnAt(document, m))
            UpdateMeasureWidth(column);
    ViewCalls::MarkViewsLayoutStale(document);
}

double SpacingStartRatio(int endTick, int length)
{
    if (length <= 0)
        return 0.888 - 0.181;
    // Runs from 0.888 at tick 0 to 0.707 at the full length; 480 of 960 gives 0.7975.
    return 0.888 - 0.181 * endTick / length;
}

std::uint16_t UniformRate(int width, int length, std::uint16_t current)
{
    if (length <= 0)
        return current;
    // The inverse of the default width formula, capped at what 16 bits hold.
    return static_cast<std::uint16_t>(std::min(width * MeasureColumn::kRateOne / length, 65535));
}

DurationFit FitDurationRates(DurationHistogram* histogram, int width, double startRatio)
{
    DurationFit fit;
    auto& e = histogram->entries;
    for (int c = 0; c < DurationHistogram::kCodes; ++c)
        if (e[c].ticks > 0)
        {
            fit.shortestCode = c;
            break;
        }
    // No code has ticks: the fit goes back with code -1 and zero rates.
    if (fit.shortestCode < 0)
        return fit;
    const int m = fit.shortestCode;
    double q = startRatio;
    for (;;)
    {
        // Ticks are weighted by their rate relative to the shortest code, so that unit times the
        // sum fills the width. A lower ratio shrinks the sum and leaves the shortest note more
        // room.
        double sum = e[m].ticks;
        double factor = 1.0;
        for (int c = m + 1; c < DurationHistogram::kCodes; ++c)
        {
            // Multiplied for empty codes too: with ratio 0.8 and shortest code 8, code 10 gets
            // 0.64 whether or not code 9 occurs.
            factor *= q;
            if (e[c].ticks > 0)
            {
                e[c].factor = factor;
                sum += e[c].ticks * factor;
            }
        }
        if (sum == 0)
            sum = 1;
        fit.unit = static_cast<double>(width) * MeasureColumn::kRateOne / sum;
        fit.shortestRate = static_cast<int>(fit.unit);
        fit.ratio = q;
        // The rate times 2 to the power of (m - 12): code 8 at rate 3072 gives 192, just enough.
        const long long room = m <= 12 ? fit.shortestRate >> (12 - m)
                                       : static_cast<long long>(fit.shortestRate) << (m - 12);
        // Tested after the pass, so the last ratio can lie below the floor: from 0.54 the next try
        // is 0.5129, and that one is returned.
        if (room >= kShortestNoteRoom || q <= kFitRatioFloor)
            return fit;
        q -= kFitRatioStep;
    }
}

int FittedRate(const DurationFit& fit, const DurationHistogram& histogram, int code)
{
    if (code == fit.shortestCode)
        return fit.shortestRate;
    if (code < 0 || code >= DurationHistogram::kCodes)
        return 0;
    // Needs the histogram the fit was run on, as the factors live there: unit 3000 with factor
    // 0.64 gives 1920.
    return static_cast<int>(fit.unit * histogram.entries[code].factor);
}
