/*
 * Turns the chords of a measure column into spacing segments, runs of ticks with a rate each, and
 * decides whether the column takes the new list. RespaceMeasureColumn detaches the current list,
 * has ProportionalSpacing fill column->spacing, fits the rates if the engraver flag is set, and
 * compares the outcome with the old list. A DurationHistogram collects note counts on the way and
 * segment ticks just before the fit. The work happens in the column itself, so a rejected result
 * has to be swapped back for the old list.
 */
#include "render/ProportionalSpacing.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteDuration.h"
#include "notes/TimedObject.h"
#include "render/MeasureSpacing.h"
#include "render/SpacingSegments.h"

#include <algorithm>
#include <cstdlib>

namespace
{

constexpr int kGraceCode = 7;
constexpr int kRestRoomMin = 32;

// Halves the value until it reaches 1, so 96 gives 6 (64 <= 96 < 128). Zero and negative values
// give 0.
int FloorLog2(int value)
{
    int code = 0;
    while (value > 1)
    {
        value >>= 1;
        ++code;
    }
    return code;
}

// The code of a stretch of ticks: at least the shortest note's, at most
// the longest's, so that its rate stays positive.
int CodeOfTicks(int ticks)
{
    return std::clamp(FloorLog2(ticks), static_cast<int>(TimedObject::kShortestCode),
                      static_cast<int>(TimedObject::kLongestCode));
}

void Insert(MeasureColumn* column, int start, int length, int code)
{
    const SpacingSegment segment{0, static_cast<std::uint16_t>(start),
                                 static_cast<std::uint16_t>(length),
                                 static_cast<std::uint16_t>(DurationRate(code)), nullptr};
    InsertSpacingSegmentMax(column, &segment);
}

void CountNote(DurationHistogram* histogram, int code)
{
    if (histogram && code >= 0 && code < DurationHistogram::kCodes)
        ++histogram->entries[code].notes;
}

// A rest segment for what is left of the measure after end.
int AddRestSegment(MeasureColumn* column, DurationHistogram* histogram, int end)
{
    // With a length of 1024 and music ending at 768, the 256 ticks left get code 8, if the clamp
    // allows it, and the result is 1024. A remainder under 32 ticks gets no segment and end comes
    // back as it was.
    const int rest = column->length - end;
    if (rest < kRestRoomMin)
        return end;
    const int code = CodeOfTicks(rest);
    Insert(column, end, rest, code);
    CountNote(histogram, code);
    return column->length;
}

// Walks the chords of one voice of a cell; false on a bad duration code.
bool SpaceVoice(MeasureColumn* column, StaffMeasure* cell, int voice, DurationHistogram* histogram,
                int* voiceEnd)
{
    const TimedObject* chord = nullptr;
    for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
    {
        if (!IsNoteOrRest(o))
            continue;
        auto* t = static_cast<TimedObject*>(o);
        // Notes on the tick of the chord before them share its segment and count once. This relies
        // on equal ticks standing next to each other in the voice.
        if (chord && t->tick == chord->tick)
            continue;
        chord = t;
        int code = t->durationCode;
        if (code < 1 || code > TimedObject::kLongestCode)
            return false;
        int duration = NoteDurationOf(t);
        // Grace notes take a fixed length and code. A tuplet note is rated by its real duration
        // and not its stored code: 170 ticks give 7.
        if (t->IsGrace())
        {
            duration = TimedObject::kGraceTicks;
            code = kGraceCode;
        }
        else if (t->tupletKind)
            code = std::max(FloorLog2(std::max(duration, 1)),
                            static_cast<int>(TimedObject::kShortestCode));
        CountNote(histogram, code);
        Insert(column, t->tick, duration, code);
        *voiceEnd = std::max(*voiceEnd, t->tick + duration);
    }
    return true;
}

bool IsEngraver(const MeasureColumn* column)
{
    return column->document && (column->document->settings.layoutFlags & kEngraverSpacing);
}

bool Spreads(const MeasureColumn* column)
{
    return column->document && (column->document->settings.layoutFlags & kSpreadSpaceChanges);
}

std::uint16_t ClampRate(int rate)
{
    return static_cast<std::uint16_t>(std::clamp(rate, 0, 65535));
}

// Rates of the engraver's fit for every segment; the most frequent code's
// rate becomes the default. False when a segment's code is out of range.
bool FitSegments(MeasureColumn* column, DurationHistogram* histogram, int width, double ratio,
                 std::uint16_t* defaultRate)
{
    // All codes are checked before a rate is changed, so a false result leaves the rates alone.
    // The list is already merged, so overlapping voices add their ticks once.
    for (const SpacingSegment* s = column->spacing; s; s = s->next)
    {
        const int code = CodeOfRate(s->rate);
        if (code < 0 || code >= DurationHistogram::kCodes)
            return false;
        histogram->entries[code].ticks += s->length;
    }
    const DurationFit fit = FitDurationRates(histogram, width, ratio);
    int common = 0;
    for (int c = 1; c < DurationHistogram::kCodes; ++c)
        if (histogram->entries[c].notes > histogram->entries[common].notes)
            common = c;
    *defaultRate = ClampRate(FittedRate(fit, *histogram, common));
    // CodeOfRate decodes the duration rate still in the segment, so this conversion can run just
    // once per list.
    for (SpacingSegment* s = column->spacing; s; s = s->next)
        s->rate = ClampRate(FittedRate(fit, *histogram, CodeOfRate(s->rate)));
    return true;
}

bool SameSpacing(const SpacingSegment* a, const SpacingSegment* b, int oldRate, int newRate,
                 int length)
{
    for (; a && b; a = a->next, b = b->next)
        if (a->start != b->start || a->length != b->length ||
            !RatesAgreeCoarsely(a->rate, b->rate, a->length))
            return false;
    return !a && !b && RatesAgreeCoarsely(oldRate, newRate, length / 16);
}

} // namespace

bool RatesAgreeCoarsely(int a, int b, int n)
{
    if (a == b)
        return true;
    // Rates 256 and 257 agree up to n = 255 and part at k = 256, where the shifted products are
    // 256 and 257. With n below 1, unequal rates count as agreeing.
    for (long long k = 1; k <= n; ++k)
        if ((k * a) >> 8 != (k * b) >> 8)
            return false;
    return true;
}

// Adds to column->spacing without clearing it, so the caller must detach or free the old list
// first. After a bad duration code, segments inserted so far stay in the column.
std::uint16_t ProportionalSpacing(MeasureColumn* column, DurationHistogram* histogram)
{
    ScoreDocument* document = column ? column->document : nullptr;
    if (!document)
        return 0;
    int latest = 0;
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
    {
        int voiceEnd = 0;
        for (int s = 1; s <= document->staffCount; ++s)
        {
            const Staff* staff = document->StaffAt(s);
            StaffMeasure* cell = staff ? staff->MeasureAt(column->index) : nullptr;
            if (cell && !SpaceVoice(column, cell, voice, histogram, &voiceEnd))
                return 0;
        }
        AddRestSegment(column, histogram, voiceEnd);
        latest = std::max(latest, voiceEnd);
    }
    // latest leaves out the rest segments added above, so the result is the column length when 32
    // or more ticks follow the music, else the music's own end.
    return static_cast<std::uint16_t>(AddRestSegment(column, histogram, latest));
}

int RespaceMeasureColumn(MeasureColumn* column, ViewDrawingState* view, int freeOld)
{
    if (!column)
        return kRespaceUnchanged;
    if (column->lockByte & MeasureColumn::kLocked)
        return kRespaceChanged;
    ScoreDocument* document = column->document;
    SpacingSegment* old = column->spacing;
    const int oldWidth = column->width;
    const std::uint16_t oldRate = column->defaultRate;
    column->spacing = nullptr;
    DurationHistogram histogram;
    // The new list is worked out outside the pool: most often it matches
    // the old one and is dropped.
    ScratchSegments scratch;

    auto restore = [&]
    {
        column->spacing = old;
        ClearBeatToXCache();
        return kRespaceUnchanged;
    };

    // A column without a document ends here too, since ProportionalSpacing returns 0 for it;
    // below, document is not null.
    const int end = ProportionalSpacing(column, &histogram);
    if (end == 0 || !column->spacing)
        return restore();
    std::uint16_t rate = oldRate;
    if (IsEngraver(column) &&
        !FitSegments(column, &histogram, oldWidth, SpacingStartRatio(end, column->length), &rate))
        return restore();
    // Ticks outside the list take the default rate, so segments at that rate are redundant and go
    // before the comparison.
    RemoveSegmentsAtRate(document, column->spacing, rate, column);
    if (SameSpacing(old, column->spacing, oldRate, rate, column->length))
        return restore();

    if (!ScratchSegments::Commit(column))
    {
        FreeNodeChain(&column->spacing, document);
        return restore();
    }
    int result = kRespaceChanged;
    // An empty list, or a first segment spanning the whole measure, means one rate throughout. It
    // is replaced by no list and a default rate worked out from the present width.
    const SpacingSegment* first = column->spacing;
    if (first && (first->start > 0 || first->length < column->length))
        column->SetSpacingRate(rate);
    else
    {
        // A uniformly spaced measure keeps its width.
        const std::uint16_t uniform = UniformRate(column->width, column->length, oldRate);
        FreeNodeChain(&column->spacing, document);
        column->SetSpacingRate(uniform);
        if (!old && RatesAgreeCoarsely(oldRate, uniform, column->length / 16))
            result = kRespaceUnchanged;
    }
    UpdateMeasureWidth(column);
    if (!Spreads(column))
    {
        // Without spreading, the old width is asked for again once the new one is off by 3 or
        // more: from 900, 902 stays and 903 is reset.
        if (std::abs(column->width - oldWidth) >= 3)
            SetMeasureWidth(column, view, oldWidth, 1);
    }
    else if (result != kRespaceUnchanged)
        result = kRespaceSpread;
    // With freeOld at 0 the caller must have saved the old list's pointer before the call, as the
    // column no longer holds it.
    if (freeOld)
        FreeNodeChain(&old, document);
    SetDocumentModified(document);
    return result;
}
