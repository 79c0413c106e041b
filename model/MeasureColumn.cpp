/*
 * Keeps the time and width of one measure across the staves: the ticks of its chords, the gaps its
 * grace notes open, its lengths and its x positions. Two time axes run through it: on the notated
 * one grace chords take room, on the playing one they take none. Retiming first sets ticks and
 * gathers grace runs voice by voice, then aligns the voices once the runs of all staves are known,
 * and fits the length last. RebuildTimeGaps does this in one go, ColumnRetiming cell by cell
 * during a load. Editing calls go on to the barline editor.
 */
#include "model/LayoutHooks.h"
#include "model/MeasureColumn.h"

#include "model/BarlineEditing.h"
#include "model/BarlineKinds.h"
#include "model/ColumnRetiming.h"
#include "model/ColumnSpacing.h"
#include "model/MeasureCount.h"

#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UserServices.h"
#include "model/ViewAccess.h"
#include "notes/NoteDuration.h"
#include "notes/TimedObject.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

namespace
{

constexpr int kStatusLengthString = 1194;
constexpr int kMinSpacedWidth = 128;

// The mask works only while the grain is a power of two. A multiple of the grain stays as it is,
// so rounding twice does no harm.
int RoundUp32(int value)
{
    return (value + MeasureColumn::kLengthGrain - 1) & ~(MeasureColumn::kLengthGrain - 1);
}

TimedObject* AsTimed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

// The first note or rest at or after the object in its list.
TimedObject* FirstTimedFrom(ScoreObject* object)
{
    for (; object; object = object->next)
        if (TimedObject* t = AsTimed(object))
            return t;
    return nullptr;
}

// The first object after a chord that starts at first: the following notes
// and rests of the same tick belong to it.
ScoreObject* ChordEnd(TimedObject* first)
{
    ScoreObject* o = first;
    // Any object that is not a note or rest ends the chord as well, even if a note of the same
    // tick comes after it.
    while (TimedObject* n = AsTimed(o->next))
    {
        if (n->tick != first->tick)
            break;
        o = n;
    }
    return o->next;
}

// The end has to be found with ChordEnd before this runs, because ChordEnd recognises a chord by
// the ticks that are overwritten here.
void SetChordTick(TimedObject* first, ScoreObject* end, int tick)
{
    for (ScoreObject* o = first; o && o != end; o = o->next)
        if (TimedObject* t = AsTimed(o))
            t->tick = static_cast<std::uint16_t>(tick);
}

void ClearRepeatAnalysis(ScoreDocument* document)
{
    if (document)
        document->repeatsAnalysed = 0;
}

std::uint16_t Gap(ScoreDocument* document, int metric)
{
    return document ? static_cast<std::uint16_t>(document->settings.fixedMetrics[metric]) : 0;
}

// While objects are being discarded wholesale the chain is left alone, the reference included.
// Otherwise each next pointer is read before its node goes back to the pool; without a pool the
// nodes are only unlinked.
template <typename Node> void FreeChain(Node** reference, ScoreDocument* document)
{
    if (!reference || gDiscardingObjects)
        return;
    Node* node = *reference;
    while (node)
    {
        Node* next = node->next;
        if (document && document->pool)
            document->pool->Free(node);
        node = next;
    }
    *reference = nullptr;
}

// Walks the ordinary chords of a voice: fn(first note, notated tick,
// duration).
template <typename Fn> void ForEachChord(StaffMeasure* cell, int voice, Fn fn)
{
    // The callback gets only the first note of each chord, grace chords included, so callers that
    // want none of those test for them. The end is found before the callback runs.
    for (TimedObject* t = FirstTimedFrom(cell->FirstInVoice(voice)); t;)
    {
        ScoreObject* end = ChordEnd(t);
        fn(t);
        t = FirstTimedFrom(end);
    }
}

// Grace chords are skipped: the first ordinary chord from here on decides. True means that it lies
// inside a tuplet without opening a group, so its tick must follow exactly from the chord before
// and not be rounded to the grain.
bool FollowingChordInTuplet(TimedObject* from, int groups)
{
    for (TimedObject* t = from; t; t = FirstTimedFrom(ChordEnd(t)))
        if (!t->IsGrace())
            return t->tupletKind && !IsTupletGroupStart(t, groups);
    return false;
}

} // namespace

// The width is the default length at the default rate, the same scaling SpacedX uses while the
// column has no spacing segments. Without an owner both gaps are 0.
MeasureColumn::MeasureColumn(ScoreDocument* owner)
    : ScoreObject(ObjectType::MeasureColumn), document(owner),
      width(static_cast<std::uint16_t>(kDefaultLength * kDefaultRate / kRateOne)),
      leadingGap(Gap(owner, DocumentSettings::Beat0)),
      trailingGap(Gap(owner, DocumentSettings::BeatX))
{
    // However it is made, a new column is not in the playback's repeat
    // analysis yet.
    ClearRepeatAnalysis(owner);
}

// The memory belongs to the document's pool, so a column must never be passed to delete. Null when
// there is no document, no pool or no memory left.
MeasureColumn* AllocMeasureColumn(ScoreDocument* document)
{
    if (!document || !document->pool)
        return nullptr;
    void* memory = document->pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(MeasureColumn)));
    return memory ? new (memory) MeasureColumn(document) : nullptr;
}

// No constructor runs here, unlike in AllocMeasureColumn: the segment holds what the pool handed
// out until the caller fills it.
SpacingSegment* AllocSpacingSegment(ScoreDocument* document)
{
    if (!document || !document->pool)
        return nullptr;
    return static_cast<SpacingSegment*>(
        document->pool->Alloc(static_cast<std::ptrdiff_t>(sizeof(SpacingSegment))));
}

void FreeNodeChain(SpacingSegment** reference, ScoreDocument* document)
{
    FreeChain(reference, document);
}

void FreeNodeChain(TimeGap** reference, ScoreDocument* document)
{
    FreeChain(reference, document);
}

void MeasureColumn::ReleaseParts(ScoreView*, int)
{
    DeleteLists();
}

void MeasureColumn::DeleteLists()
{
    if (gDiscardingObjects)
        return;
    FreeNodeChain(&spacing, document);
    FreeNodeChain(&timeGaps, document);
    ClearRepeatAnalysis(document);
}

// Turns a notated tick into a playing tick by taking off the gaps that begin before it. With gaps
// of 128 at 1024 and 2176, tick 2304 becomes 2176 and then 2048. A gap that begins at the tick
// itself is not taken off. The gaps must be in tick order and already on the notated axis, since
// the walk stops at the first one not before the tick.
std::uint16_t MeasureColumn::PlayingTickOf(int tick) const
{
    int result = tick;
    for (const TimeGap* g = timeGaps; g; g = g->next)
    {
        if (g->tick >= tick || result < 1)
            break;
        result -= g->length;
    }
    return static_cast<std::uint16_t>(result < 0 ? 0 : result);
}

std::uint16_t MeasureColumn::TotalGapLength() const
{
    int total = 0;
    for (const TimeGap* g = timeGaps; g; g = g->next)
        total += g->length;
    return static_cast<std::uint16_t>(total);
}

// Staff 1 speaks for the whole column. 4 beats with a shift of 10 give 4096; a missing cell, a
// result of 0 or one beyond 16 bits gives the default length.
std::uint16_t MeasureColumn::TimeSignatureLength() const
{
    const Staff* staff = document ? document->StaffAt(1) : nullptr;
    const StaffMeasure* cell = staff ? staff->MeasureAt(index) : nullptr;
    if (!cell)
        return kDefaultLength;
    // A shift read from a damaged file may be any byte.
    const int ts = cell->beatShift < 16 ? cell->beats << cell->beatShift : 0;
    return static_cast<std::uint16_t>(ts > 0 && ts <= 0xFFFF ? ts : kDefaultLength);
}

// Worked out on first use and kept; 0 means not known yet. With gaps, the length without them
// counts if it fills the time signature. For a signature of 4096 and gaps of 128, a length of 4224
// gives 4096. A length of 4096 leaves only 3968, yet still gives 4096 because the notated length
// reaches the signature. Only a column shorter than its signature is measured by its voices.
std::uint16_t MeasureColumn::PlayingLength()
{
    if (playingLength)
        return playingLength;
    if (!timeGaps)
        return playingLength = length;
    const int pl = length - TotalGapLength();
    const int ts = TimeSignatureLength();
    if (pl >= ts)
        return playingLength = static_cast<std::uint16_t>(pl);
    if (length >= ts)
        return playingLength = static_cast<std::uint16_t>(ts);
    return playingLength = LongestVoiceEnd();
}

// The end is on the playing axis, and grace chords do not count. An invalid voice, or a cell
// without a column, ends at 0 like an empty one.
std::uint16_t VoiceEndTick(StaffMeasure* cell, int voice)
{
    if (!cell || !cell->column || voice < 0 || voice >= StaffMeasure::kVoices)
        return 0;
    int end = 0;
    ForEachChord(cell, voice,
                 [&](TimedObject* t)
                 {
                     if (t->IsGrace())
                         return;
                     const int e = cell->column->PlayingTickOf(t->tick) + NoteDurationOf(t);
                     if (e > end)
                         end = e;
                 });
    return static_cast<std::uint16_t>(end);
}

// The greatest VoiceEndTick over all staves and voices. If a staff lacks this measure the notes
// cannot tell, and the present length is the answer.
std::uint16_t MeasureColumn::LongestVoiceEnd() const
{
    const int staves = document ? document->staffCount : 0;
    int end = 0;
    for (int s = 1; s <= staves; ++s)
    {
        const Staff* staff = document->StaffAt(s);
        StaffMeasure* cell = staff ? staff->MeasureAt(index) : nullptr;
        if (!cell)
            return length;
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            ForEachChord(cell, v,
                         [&](TimedObject* t)
                         {
                             if (t->IsGrace())
                                 return;
                             const int e = PlayingTickOf(t->tick) + NoteDurationOf(t);
                             if (e > end)
                                 end = e;
                         });
    }
    return static_cast<std::uint16_t>(end);
}

// Differs from LongestVoiceEnd in its axis: ticks are taken as notated and grace chords count with
// their layout duration, so this is the room the notes need on the page.
std::uint16_t MeasureColumn::LatestNoteEnd() const
{
    const int staves = document ? document->staffCount : 0;
    int end = 0;
    for (int s = 1; s <= staves; ++s)
    {
        const Staff* staff = document->StaffAt(s);
        StaffMeasure* cell = staff ? staff->MeasureAt(index) : nullptr;
        if (!cell)
            return length;
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            ForEachChord(cell, v,
                         [&](TimedObject* t)
                         {
                             const int e = t->tick + NoteLayoutDuration(t);
                             if (e > end)
                                 end = e;
                         });
    }
    return static_cast<std::uint16_t>(end);
}

namespace
{
// SetLength with the latest note end and the time signature's length
// (TimeSignatureLength) already known.
std::uint16_t SetLengthWith(MeasureColumn* column, int requested, int playing, int latestEnd,
                            int ts)
{
    ScoreDocument* document = column->document;
    std::uint16_t& length = column->length;
    std::uint16_t& playingLength = column->playingLength;
    // The length never falls below the end of the latest note, whatever was requested.
    int n = latestEnd;
    if (requested > n)
        n = requested;
    // An end of 1 to 127 is too short for a measure and is replaced by the time signature's
    // length; 0 is let through as it is.
    if (n >= 1 && n <= 127)
        n = ts;
    n = RoundUp32(n);
    // 0xFFE0, or 65504, is the last multiple of 32 that fits in 16 bits; rounding could otherwise
    // reach 65536 and be stored as 0.
    if (n > 0xFFE0)
        n = 0xFFE0;
    if (n != length)
        document->Notify(DocumentChange::LayoutStale);
    length = static_cast<std::uint16_t>(n);
    // A playing length of 0 asks to keep the present one. One below kGraceTicks, the unknown 0
    // included, gives way to the time signature's length.
    const int p = playing ? playing : playingLength;
    playingLength =
        static_cast<std::uint16_t>(p >= MeasureColumn::kGraceTicks ? RoundUp32(p) : RoundUp32(ts));
    return length;
}

// FitLength with the voice ends already known (staff 1's cell present).
std::uint16_t FitLengthWith(MeasureColumn* column, int requested, int longestEnd, int latestEnd)
{
    const std::uint16_t length = column->length;
    int v = longestEnd;
    // Asked for before the length changes, because a playing length not yet known is derived from
    // the present length. The voices can only raise it, so fitting does not shorten the playing
    // length.
    const int pl = column->PlayingLength();
    if (pl >= v)
        v = pl;
    const int ts = column->TimeSignatureLength();
    int r = RoundUp32(requested < 0 ? 0 : requested);
    // Only a request to shrink is held back. A column that fills its time signature stops at the
    // signature: from 5120 with a signature of 4096, a request for 3000 gives 4096. A column
    // already shorter than its signature may shrink further, down to kGraceTicks.
    if (r < length)
    {
        if (length < ts)
        {
            if (r < MeasureColumn::kGraceTicks)
                r = MeasureColumn::kGraceTicks;
        }
        else if (r < ts)
        {
            r = ts;
        }
    }
    SetLengthWith(column, r, v, latestEnd, ts);
    // This is the request after fitting; the length stored can be greater where notes end later,
    // so read the column for the real one.
    return static_cast<std::uint16_t>(r);
}
} // namespace

std::uint16_t MeasureColumn::SetLength(int requested, int playing)
{
    return SetLengthWith(this, requested, playing, LatestNoteEnd(), TimeSignatureLength());
}

// Without staff 1's cell the time signature cannot be read, so the column is left unchanged.
std::uint16_t MeasureColumn::FitLength(int requested)
{
    const Staff* first = document ? document->StaffAt(1) : nullptr;
    if (!first || !first->MeasureAt(index))
        return length;
    return FitLengthWith(this, requested, LongestVoiceEnd(), LatestNoteEnd());
}

namespace
{

// Storing the value already held sends no notification, so setting an attribute again does not
// make the layout stale. The document is told before the field changes.
std::uint16_t StoreMarking(std::uint16_t& field, std::uint16_t value, ScoreDocument* document)
{
    if (field != value)
    {
        document->Notify(DocumentChange::LayoutStale);
        field = value;
    }
    return value;
}

} // namespace

std::uint16_t MeasureColumn::SetWidth(std::uint16_t value)
{
    return StoreMarking(width, value, document);
}

std::uint16_t MeasureColumn::SetLeadingGap(std::uint16_t value)
{
    return StoreMarking(leadingGap, value, document);
}

std::uint16_t MeasureColumn::SetTrailingGap(std::uint16_t value)
{
    return StoreMarking(trailingGap, value, document);
}

std::uint16_t MeasureColumn::SetSpacingRate(std::uint16_t value)
{
    return StoreMarking(defaultRate, value, document);
}

// Puts the attributes back to their defaults but keeps the column's place, playing length, width
// and extra measures. The notated length becomes the old playing length, as the gaps are gone, or
// more where notes end later.
void MeasureColumn::ResetAttributes()
{
    const std::uint8_t extra = extraMeasures;
    // Has to come before the index and the gaps are cleared, since the playing length may still
    // have to be worked out from both.
    const std::uint16_t playing = PlayingLength();
    const std::uint16_t oldWidth = width;
    const std::uint16_t oldIndex = index;
    displayedNumber = 0;
    index = 0;
    flagByte = lockByte = barlineByte = extraMeasures = 0;
    for (std::uint8_t& r : repeatNumbers)
        r = 0;
    repeatCount = passCounter = playbackByte = 0;
    spacing = nullptr;
    timeGaps = nullptr;
    SetSpacingRate(kDefaultRate);
    SetLeadingGap(Gap(document, DocumentSettings::Beat0));
    SetTrailingGap(Gap(document, DocumentSettings::BeatX));
    // SetLength looks up the cells of this measure by index, so the index must be back before it
    // is called.
    index = oldIndex;
    SetLength(playing, playing);
    SetWidth(oldWidth);
    extraMeasures = extra;
    ClearRepeatAnalysis(document);
}

// Unlike ResetAttributes this keeps neither width nor length and does not look at the notes. The
// index stays 0, so the caller has to set it again.
void MeasureColumn::ResetToDefaultTime()
{
    // With these at 0, the setters below see a change to any non-zero default and mark the layout
    // stale, even if the column held the defaults before.
    leadingGap = trailingGap = 0;
    defaultRate = 0;
    displayedNumber = 0;
    index = 0;
    flagByte = lockByte = barlineByte = extraMeasures = 0;
    for (std::uint8_t& r : repeatNumbers)
        r = 0;
    repeatCount = passCounter = playbackByte = 0;
    length = kDefaultLength;
    width = static_cast<std::uint16_t>(length * kDefaultRate / kRateOne);
    SetSpacingRate(kDefaultRate);
    SetLeadingGap(Gap(document, DocumentSettings::Beat0));
    SetTrailingGap(Gap(document, DocumentSettings::BeatX));
    spacing = nullptr;
    timeGaps = nullptr;
    ClearRepeatAnalysis(document);
}

namespace
{

// Records a run of grace chords at a playing tick; false when no node can
// be had.
bool RecordGap(MeasureColumn* column, int tick, int chords)
{
    // The list is kept in rising tick order, which the walks over it rely on to stop early.
    TimeGap** link = &column->timeGaps;
    while (*link && (*link)->tick < tick)
        link = &(*link)->next;
    // Voices with graces at the same point share one gap that takes the longest run, not the sum:
    // runs of 2 and 3 chords give 3.
    if (*link && (*link)->tick == tick)
    {
        if ((*link)->graceChords < chords)
            (*link)->graceChords = static_cast<std::uint16_t>(chords);
        return true;
    }
    ScoreDocument* document = column->document;
    auto* gap = document && document->pool ? static_cast<TimeGap*>(document->pool->Alloc(
                                                 static_cast<std::ptrdiff_t>(sizeof(TimeGap))))
                                           : nullptr;
    if (!gap)
        return false;
    // The tick is still a playing tick and the length a placeholder; FinishTimeGaps sets the final
    // values of both.
    gap->graceChords = static_cast<std::uint16_t>(chords);
    gap->tick = static_cast<std::uint16_t>(tick);
    gap->length = 0;
    gap->next = *link;
    *link = gap;
    return true;
}

// Phase 1: notated ticks for every chord, grace points gathered as gaps.

// SetChordTick over the chord that starts at first, in the same walk that
// finds its end (ChordEnd as before the ticks changed).
ScoreObject* RetickChord(TimedObject* first, int tick)
{
    // The old tick is kept because the first note is overwritten at once, and the rest of the
    // chord is recognised by the old value.
    const std::uint16_t chordTick = first->tick;
    first->tick = static_cast<std::uint16_t>(tick);
    ScoreObject* o = first->next;
    for (TimedObject* n = AsTimed(o); n && n->tick == chordTick; n = AsTimed(o))
    {
        n->tick = static_cast<std::uint16_t>(tick);
        o = n->next;
    }
    return o;
}

void RetimeVoice(MeasureColumn* column, StaffMeasure* cell, int voice, VoiceEnds* ends = nullptr)
{
    ScoreObject* head = cell->FirstInVoice(voice);
    TimedObject* t = FirstTimedFrom(head);
    // An empty voice has nothing to time (and no tuplets to look for).
    if (!t)
        return;
    // Without tuplets no chord is exact: the groups and the walks that ask
    // are spared.
    bool tuplets = false;
    for (ScoreObject* o = head; o && !tuplets; o = o->next)
        tuplets = IsNoteOrRest(o) && static_cast<TimedObject*>(o)->tupletKind;
    const int groups = tuplets ? FindTupletGroups(cell, voice) : 0;
    // Both counters advance by each ordinary duration, but only the notated one by graces. For a
    // chord of 1024, one grace and another chord, the notated ticks are 0, 1024 and 1024 +
    // kGraceTicks, while the gap is recorded at playing tick 1024.
    int notated = 0;
    int playing = 0;
    while (t)
    {
        // Inside a tuplet the ticks stay unrounded. Three notes of 341 stand at 0, 341 and 682,
        // and the chord after them is rounded from 1023 to 1024; rounding within the group would
        // push its notes apart.
        const bool exact = tuplets && FollowingChordInTuplet(t, groups);
        if (!exact)
        {
            notated = RoundUp32(notated);
            playing = RoundUp32(playing);
        }
        if (!t->IsGrace())
        {
            const int duration =
                tuplets ? NoteDurationOf(t) : DottedDurationTicks(t->dots, t->durationCode);
            ScoreObject* end = RetickChord(t, notated);
            if (ends)
                ends->Add(notated, duration, false);
            notated += duration;
            playing += duration;
            t = FirstTimedFrom(end);
            continue;
        }
        // A run of graces is taken as a whole, because the gap needs the number of its chords.
        int chords = 0;
        while (t && t->IsGrace())
        {
            ScoreObject* end = ChordEnd(t);
            if (!exact)
                notated = RoundUp32(notated);
            SetChordTick(t, end, notated);
            if (ends)
                ends->Add(notated, MeasureColumn::kGraceTicks, true);
            notated += MeasureColumn::kGraceTicks;
            ++chords;
            t = FirstTimedFrom(end);
        }
        RecordGap(column, playing, chords);
    }
}

// Whether a note or rest from the object on to the end of its list is
// part of a tuplet.
bool TupletFrom(const ScoreObject* o)
{
    for (; o; o = o->next)
        if (IsNoteOrRest(o) && static_cast<const TimedObject*>(o)->tupletKind)
            return true;
    return false;
}

// RetimeVoice as a load needs it, where few voices hold a tuplet: the walk
// that times the chords looks for tuplets as it goes instead of a walk
// before it. A tuplet, or a grace run before the rest is known to have
// none, is looked for ahead; one that turns up puts back the ticks written
// so far and leaves the voice to RetimeVoice.
void RetimeVoiceAtLoad(MeasureColumn* column, StaffMeasure* cell, int voice, VoiceEnds* ends)
{
    ScoreObject* const head = cell->FirstInVoice(voice);
    TimedObject* t = FirstTimedFrom(head);
    if (!t)
        return;
    // The ticks before they were written, in list order, while tuplets may
    // still turn up.
    constexpr int kKeptTicks = 64;
    std::uint16_t kept[kKeptTicks];
    int written = 0;
    bool checked = false;
    // The old ticks must be back before RetimeVoice walks the voice, since it tells chords apart
    // by them. The ends gathered so far are dropped too, as it adds them all again.
    auto giveUp = [&]()
    {
        int k = 0;
        for (ScoreObject* o = head; o && k < written; o = o->next)
            if (TimedObject* n = AsTimed(o))
                n->tick = kept[k++];
        *ends = VoiceEnds{};
        RetimeVoice(column, cell, voice, ends);
    };
    int notated = 0;
    int playing = 0;
    while (t)
    {
        notated = RoundUp32(notated);
        playing = RoundUp32(playing);
        if (!t->IsGrace())
        {
            const int duration = DottedDurationTicks(t->dots, t->durationCode);
            ScoreObject* end = nullptr;
            if (checked)
                end = RetickChord(t, notated);
            else
            {
                // RetickChord, each note looked at before its tick is kept
                // and written.
                const std::uint16_t chordTick = t->tick;
                ScoreObject* o = t;
                for (TimedObject* n = t; n && n->tick == chordTick; n = AsTimed(o))
                {
                    if (!checked && n->tupletKind)
                        return giveUp();
                    // The buffer is full, so the rest of the voice is searched now. If it holds no
                    // tuplet, nothing will have to be put back and the remaining ticks are written
                    // without being kept.
                    if (!checked && written == kKeptTicks)
                    {
                        if (TupletFrom(n))
                            return giveUp();
                        checked = true;
                    }
                    if (!checked)
                        kept[written++] = n->tick;
                    n->tick = static_cast<std::uint16_t>(notated);
                    o = n->next;
                }
                end = o;
            }
            ends->Add(notated, duration, false);
            notated += duration;
            playing += duration;
            t = FirstTimedFrom(end);
            continue;
        }
        // Settled before the first gap is recorded: giving up puts back ticks and ends, but could
        // not take a gap out of the column again.
        if (!checked)
        {
            if (TupletFrom(t))
                return giveUp();
            checked = true;
        }
        int chords = 0;
        while (t && t->IsGrace())
        {
            ScoreObject* end = ChordEnd(t);
            notated = RoundUp32(notated);
            SetChordTick(t, end, notated);
            ends->Add(notated, MeasureColumn::kGraceTicks, true);
            notated += MeasureColumn::kGraceTicks;
            ++chords;
            t = FirstTimedFrom(end);
        }
        RecordGap(column, playing, chords);
    }
}

// Phase 2: every voice on one axis on which each grace point takes the
// room of its largest run.
void AlignVoice(MeasureColumn* column, StaffMeasure* cell, int voice)
{
    if (!FirstTimedFrom(cell->FirstInVoice(voice)))
        return;
    // Playing time is counted afresh here, with the same rounding as in phase 1, so that it meets
    // the ticks at which the gaps were recorded.
    const int groups = FindTupletGroups(cell, voice);
    int playing = 0;
    int counted = 0;
    const TimeGap* gap = column->timeGaps;
    TimedObject* t = FirstTimedFrom(cell->FirstInVoice(voice));
    while (t)
    {
        if (!FollowingChordInTuplet(t, groups))
            playing = RoundUp32(playing);
        // Every gap up to this point shifts the chord, whichever voice opened it, so a voice
        // without graces moves along with the others. The gap pointer only moves forward, so no
        // gap is counted twice.
        for (; gap && gap->tick <= playing; gap = gap->next)
            counted += gap->graceChords;
        const int base = playing + MeasureColumn::kGraceTicks * counted;
        if (!t->IsGrace())
        {
            ScoreObject* end = ChordEnd(t);
            SetChordTick(t, end, base);
            playing += NoteDurationOf(t);
            t = FirstTimedFrom(end);
            continue;
        }
        // The run is set right up against the chord that follows it. In a gap of 3 chords at 1024,
        // a single grace stands at 1024 + 2 * kGraceTicks and its main note at 1024 + 3 *
        // kGraceTicks.
        int run = 0;
        for (TimedObject* g = t; g && g->IsGrace(); g = FirstTimedFrom(ChordEnd(g)))
            ++run;
        for (int k = run; k > 0; --k)
        {
            ScoreObject* end = ChordEnd(t);
            SetChordTick(t, end, base - MeasureColumn::kGraceTicks * k);
            t = FirstTimedFrom(end);
        }
    }
}

} // namespace

namespace
{
// After phase 1 over the staves (all of them when complete): phase 2, the
// gaps placed on the notated axis, and the lengths fitted.
void FinishTimeGaps(MeasureColumn* column, bool complete);
} // namespace

// Phase 1 has to pass over all staves before any voice is aligned, since the last staff may still
// lengthen a gap. A staff without this measure stops it, and the alignment is then left out.
void MeasureColumn::RebuildTimeGaps()
{
    FreeNodeChain(&timeGaps, document);
    timeGaps = nullptr;
    const int staves = document ? document->staffCount : 0;
    bool complete = true;
    for (int s = 1; s <= staves && complete; ++s)
    {
        const Staff* staff = document->StaffAt(s);
        StaffMeasure* cell = staff ? staff->MeasureAt(index) : nullptr;
        if (!cell)
        {
            complete = false;
            break;
        }
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            RetimeVoice(this, cell, v);
    }
    FinishTimeGaps(this, complete);
}

namespace
{
void FinishTimeGaps(MeasureColumn* column, bool complete)
{
    ScoreDocument* document = column->document;
    const int index = column->index;
    TimeGap*& timeGaps = column->timeGaps;
    constexpr int kGraceTicks = MeasureColumn::kGraceTicks;
    const int staves = document ? document->staffCount : 0;
    // Comes before the loop that moves the gaps, because AlignVoice compares them with playing
    // ticks. Without gaps the ticks of phase 1 are final.
    if (complete && timeGaps)
    {
        for (int s = 1; s <= staves; ++s)
        {
            const Staff* staff = document->StaffAt(s);
            StaffMeasure* cell = staff ? staff->MeasureAt(index) : nullptr;
            if (!cell)
                break;
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
                AlignVoice(column, cell, v);
        }
    }
    // Moves each gap from the playing to the notated axis by the lengths of those before it. Gaps
    // of 1 and 2 chords at 1024 and 2048 end up at 1024 and 2048 + kGraceTicks.
    int sum = 0;
    for (TimeGap* g = timeGaps; g; g = g->next)
    {
        g->tick = static_cast<std::uint16_t>(g->tick + sum);
        g->length = static_cast<std::uint16_t>(g->graceChords * kGraceTicks);
        sum += g->length;
    }
    int latest = 0;
    for (int s = 1; s <= staves; ++s)
    {
        const Staff* staff = document->StaffAt(s);
        StaffMeasure* cell = staff ? staff->MeasureAt(index) : nullptr;
        // With a cell missing the latest end cannot be known, so the present length is asked for
        // again instead.
        if (!cell)
        {
            column->FitLength(column->length);
            return;
        }
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            ForEachChord(cell, v,
                         [&](TimedObject* t)
                         {
                             const int e = t->tick + NoteLayoutDuration(t);
                             if (e > latest)
                                 latest = e;
                         });
    }
    column->FitLength(latest);
}
} // namespace

namespace
{
// The ends LongestVoiceEnd and LatestNoteEnd find, for a column without
// gaps (where a playing tick is the notated one).
void AddVoiceEnds(StaffMeasure* cell, int voice, int* latest, int* longest)
{
    ForEachChord(cell, voice,
                 [latest, longest](TimedObject* t)
                 {
                     *latest = std::max(*latest, t->tick + NoteLayoutDuration(t));
                     if (!t->IsGrace())
                         *longest = std::max(*longest, t->tick + NoteDurationOf(t));
                 });
}
} // namespace

// One buffer per thread, handed from one retiming to the next so that its memory is reused.
std::vector<ColumnRetiming::Column>& ColumnRetiming::Kept()
{
    static thread_local std::vector<ColumnRetiming::Column> kept;
    return kept;
}

// Takes the kept buffer and empties the gaps of measures 1 to last, because RecordGap would
// otherwise merge new runs into old ones. Entry 0 is unused, so an entry's position is its measure
// number.
ColumnRetiming::ColumnRetiming(ScoreDocument* document, int last) : document_(document)
{
    if (!document || last < 1)
        return;
    columns_.swap(Kept());
    columns_.assign(static_cast<std::size_t>(last) + 1, Column{});
    for (int m = 1; m <= last; ++m)
        if (MeasureColumn* column = ColumnAt(document, m))
        {
            if (column->timeGaps)
                FreeNodeChain(&column->timeGaps, document);
            // Needed even after freeing, since FreeNodeChain leaves the pointer as it is while
            // objects are being discarded.
            column->timeGaps = nullptr;
            columns_[static_cast<std::size_t>(m)].column = column;
            columns_[static_cast<std::size_t>(m)].index = column->index;
        }
}

ColumnRetiming::~ColumnRetiming()
{
    // Only the larger buffer is kept. What it still holds does not matter, as the constructor
    // assigns every entry anew.
    if (columns_.capacity() > Kept().capacity())
        Kept().swap(columns_);
}

// Times a voice without tuplets and graces from its array of notes and rests. On false neither the
// ticks nor the ends have been touched, so the voice can be timed by the ordinary walk.
bool TimePlainVoice(TimedObject* const* objects, std::size_t count, VoiceEnds* ends)
{
    // The ticks found, stored once the whole voice is known to be plain.
    constexpr std::size_t kMost = 64;
    if (count > kMost)
        return false;
    std::uint16_t timed[kMost];
    VoiceEnds found;
    int notated = 0;
    std::size_t i = 0;
    while (i < count)
    {
        // The chord: the notes stored at its first note's tick.
        const TimedObject* const first = objects[i];
        const std::uint16_t chordTick = first->tick;
        const int at = RoundUp32(notated);
        // Chords are told apart by the ticks as stored, which stay unchanged until the whole voice
        // has passed.
        do
        {
            const TimedObject* const o = objects[i];
            if (o->tupletKind || o->IsGrace())
                return false;
            timed[i++] = static_cast<std::uint16_t>(at);
        } while (i < count && objects[i]->tick == chordTick);
        const int duration = DottedDurationTicks(first->dots, first->durationCode);
        found.Add(at, duration, false);
        notated = at + duration;
    }
    // Two chords at one tick would be one chord to whatever looks for a
    // chord by its tick before the cell is handed over (a beam joined from
    // the next cell): such a voice is left to the walk too.
    if (!found.known)
        return false;
    for (std::size_t k = 0; k < count; ++k)
        objects[k]->tick = timed[k];
    *ends = found;
    return true;
}

namespace
{
// Phase 1 of the voices of the cell in the mask (bit v for voice v) that
// were not timed as they were read, or whose ends were not known then; the
// ends join latest and longest. Apart from CellDone, which keeps no value
// across it and so needs no saved registers.
[[gnu::noinline]] void TimeLeftVoices(MeasureColumn* column, StaffMeasure* cell,
                                      const CellTimes* times, unsigned mask, int* latest,
                                      int* longest)
{
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
    {
        if (!(mask & (1u << v)))
            continue;
        // A voice already timed must not be timed again; only its ends may be missing. Any other
        // goes through phase 1 here, which can also add gaps to the column.
        VoiceEnds ends;
        if (times && times->timed[v])
            ends = times->ends[v];
        else
            RetimeVoiceAtLoad(column, cell, v, &ends);
        // Measured from the ticks just set. That holds only without gaps, but Finish uses these
        // ends only for columns that have none.
        if (!ends.known)
        {
            ends.latest = ends.longest = 0;
            AddVoiceEnds(cell, v, &ends.latest, &ends.longest);
        }
        *latest = std::max(*latest, ends.latest);
        *longest = std::max(*longest, ends.longest);
    }
}
} // namespace

// Takes in one finished cell, whose notes must all be in their lists. The times are optional: a
// voice they do not cover is timed here. Measures outside the range given to the constructor are
// ignored.
void ColumnRetiming::CellDone(int staff, int measure, const CellTimes* times)
{
    if (measure < 1 || static_cast<std::size_t>(measure) >= columns_.size())
        return;
    Column& at = columns_[static_cast<std::size_t>(measure)];
    // Staves strictly in order, as RebuildTimeGaps takes them; a column
    // reached otherwise is left to Finish.
    if (!at.column || !at.complete || staff != at.stavesDone + 1)
        return;
    const Staff* owner = document_->StaffAt(staff);
    StaffMeasure* cell = owner ? owner->MeasureAt(at.index) : nullptr;
    // Counted even if the cell turns out to be missing, in which case the column is marked
    // incomplete and takes no more staves.
    at.stavesDone = staff;
    if (!cell)
    {
        at.complete = false;
        return;
    }
    int latest = at.latest;
    int longest = at.longest;
    unsigned left = 0;
    // Voices with known ends only join the maxima; of the others, those that hold objects are
    // collected as bits, so voices 0 and 2 give a mask of 5. Empty voices cost nothing.
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
    {
        // A voice timed as it was read is the whole of its list.
        if (times && times->timed[v] && times->ends[v].known)
        {
            latest = std::max(latest, times->ends[v].latest);
            longest = std::max(longest, times->ends[v].longest);
        }
        else if (cell->FirstInVoice(v))
            left |= 1u << v;
    }
    at.latest = latest;
    at.longest = longest;
    if (left)
        TimeLeftVoices(at.column, cell, times, left, &at.latest, &at.longest);
}

static_assert(CellTimes::kVoices == StaffMeasure::kVoices);

// Must be called once the cells are loaded: until then the ticks may be set, but gaps are not
// aligned and lengths not fitted.
void ColumnRetiming::Finish()
{
    const int staves = document_ ? document_->staffCount : 0;
    // As a load hands over every cell in order, most often none is left.
    const bool cellsLeft =
        std::any_of(columns_.begin(), columns_.end(), [staves](const Column& at)
                    { return at.column && at.complete && at.stavesDone < staves; });
    // Cells already taken in are turned away by the order check in CellDone. For a column with two
    // staves done, the calls for staves 1 and 2 do nothing and staff 3 is accepted.
    for (int s = 1; s <= staves && cellsLeft; ++s)
        for (std::size_t m = 1; m < columns_.size(); ++m)
            CellDone(s, static_cast<int>(m));
    // A complete column without gaps needs no second walk over its notes: the ends gathered on the
    // way are what LongestVoiceEnd and LatestNoteEnd would return, 16-bit cast included.
    for (std::size_t m = 1; m < columns_.size(); ++m)
    {
        const Column& at = columns_[m];
        if (!at.column)
            continue;
        // Grace points, or a staff without the cell: the column's own way on
        // from phase 1; staff 1's cell is there otherwise.
        if (staves < 1 || !at.complete || at.column->timeGaps)
            FinishTimeGaps(at.column, at.complete);
        else
            FitLengthWith(at.column, at.latest, static_cast<std::uint16_t>(at.longest),
                          static_cast<std::uint16_t>(at.latest));
    }
}

// Positions exist only strictly inside the measure; the first tick, the end and anything beyond
// give 0. Segments decide when there are some, otherwise the default rate scales the tick evenly.
std::uint16_t MeasureColumn::SpacedX(int tick) const
{
    if (tick <= 0 || tick >= length)
        return 0;
    if (spacing)
        return BeatToX(this, tick);
    return static_cast<std::uint16_t>(tick * defaultRate / kRateOne);
}

std::uint16_t MeasureColumn::TickToX(int tick) const
{
    const int x0 = SpacedX(tick);
    // The last tick has no successor to interpolate towards, as SpacedX answers 0 from the length
    // on. Multiples of 16 need no interpolation.
    if (tick % 16 == 0 || tick >= length - 1)
        return static_cast<std::uint16_t>(x0);
    const int x1 = SpacedX(tick + 1);
    if (x1 <= x0)
        return static_cast<std::uint16_t>(x0);
    return static_cast<std::uint16_t>(x0 + (x1 - x0) * (tick % 16) / 16);
}

// Both values are on the playing axis, so grace chords use up no room. A voice that is too full
// has 0 left, not a negative amount.
std::uint16_t RoomLeftInVoice(StaffMeasure* cell, int voice)
{
    if (!cell || !cell->column || voice < 0 || voice >= StaffMeasure::kVoices)
        return 0;
    const int room = cell->column->PlayingLength() - VoiceEndTick(cell, voice);
    return static_cast<std::uint16_t>(room > 0 ? room : 0);
}

namespace
{

// Brings the layout in line after a length change: the system is laid out, the column's width
// worked out anew, the difference passed to layout and the column reformatted. The new length is
// then shown in the status bar.
void Respace(MeasureColumn* column, ScoreView* view)
{
    LayoutCalls().LayoutSystemMeasures(view);
    const int before = column->width;
    ColumnSpacingCalls().UpdateMeasureWidth(column);
    if (column->width < kMinSpacedWidth)
    {
        column->SetSpacingRate(MeasureColumn::kDefaultRate);
        column->SetWidth(MeasureColumn::kDefaultRate);
    }
    int d = column->width - before;
    const ScoreSystem* system = view ? Views().Place(view).system : nullptr;
    // Where the system has other measures, a sixteenth of the change, rounded down, is left out.
    // The remainder term is needed because C++ division rounds towards zero: 40 gives 2 and leaves
    // 38, while -40 gives -3 and leaves -37.
    if (system && system->lastMeasure > system->firstMeasure)
    {
        const int q = d / 16 - ((d % 16 != 0 && d < 0) ? 1 : 0);
        d -= q;
    }
    if (d)
        LayoutCalls().ChangeMeasureWidth(column, view, -d, 0);
    LayoutCalls().ReformatMeasureColumn(column, view, 0, 1);
    if (column->document)
        column->document->Notify(DocumentChange::GripsStale);
    // The buffer starts out zeroed, so if no string is supplied the built-in label is used, as in
    // "4096ths =4096".
    char label[64] = {};
    User().String(kStatusLengthString, label, sizeof label);
    char status[96];
    std::snprintf(status, sizeof status, "%s%d", label[0] ? label : "4096ths =", column->length);
    User().StatusText(1, status);
}

} // namespace

// Lengthens the measure when the voice lacks playing time for the ticks asked for. The result is 1
// in every case, so it does not tell whether anything changed.
int EnsureRoomInVoice(StaffMeasure* cell, ScoreView* view, int ticks, int voice)
{
    if (!cell || !cell->column)
        return 1;
    MeasureColumn* column = cell->column;
    const int room = RoomLeftInVoice(cell, voice);
    if (room >= ticks)
        return 1;
    // The notated and playing lengths grow by the same amount, so the share of the gaps is kept.
    // With 512 left and 1024 wanted both grow by 512, before rounding.
    const int more = ticks - room;
    column->SetLength(column->length + more, column->PlayingLength() + more);
    Respace(column, view);
    return 1;
}

// Works on the notated axis, unlike EnsureRoomInVoice: grace chords count, and room is measured
// from the voice's last layout end to the end of the column.
int EnsureRoomAtEnd(StaffMeasure* cell, ScoreView* view, int ticks, int voice)
{
    if (!cell || !cell->column || voice < 0 || voice >= StaffMeasure::kVoices)
        return 1;
    MeasureColumn* column = cell->column;
    int end = 0;
    ForEachChord(cell, voice,
                 [&](TimedObject* t)
                 {
                     const int e = t->tick + NoteLayoutDuration(t);
                     if (e > end)
                         end = e;
                 });
    if (column->length - end >= ticks)
        return 1;
    // The 0 keeps the playing length where one is set. With the last end at 3072 and 2048 ticks
    // wanted, a column of 4096 is set to 5120.
    column->SetLength(end + ticks, 0);
    Respace(column, view);
    return 1;
}

SelectionGrip* MeasureColumn::MakeGrips(ScoreView* view)
{
    return Views().MakeBarlineGrips(view, this, index);
}

// Copies the measure the view stands at, which need not be this column. Null is returned whether
// or not a copy was made, so it does not signal failure.
ScoreObject* MeasureColumn::Duplicate(ScoreView* view)
{
    if (ScoreDocument* document = Views().Document(view))
        Views().DuplicateMeasureIntoNext(document, view, Views().Place(view).measureIndex);
    return nullptr;
}

// An index out of range falls back to column 0, so a caller must not take a non-null result as
// proof that its index was valid.
MeasureColumn* MeasureColumnAt(ScoreDocument* document, int index)
{
    if (!document || index < 0 || index >= document->measureCapacity)
        index = 0;
    return ColumnAt(document, index);
}

namespace
{
// The commands a barline answers itself; the rest go to the root.
bool IsBarlineCommand(std::uint32_t command)
{
    constexpr std::uint32_t kHideUnhide = 42102;
    constexpr std::uint32_t kInsertMeasure = 42105;
    constexpr std::uint32_t kCopyMeasure = 42268;
    return command == kHideUnhide || command == kInsertMeasure || command == kCopyMeasure ||
           IsBarlineKindCommand(command);
}

// An ObjectValue carries a pointer as a number, and nothing here checks its type: each caller must
// know what the argument holds.
template <typename T> T* As(ObjectValue value)
{
    return reinterpret_cast<T*>(value);
}
} // namespace

int MeasureColumn::OnSelected(ScoreView* view)
{
    return BarlineEditor().OnSelected(this, view);
}

void MeasureColumn::RefreshGrip(SelectionGrip* grip, int flag)
{
    BarlineEditor().RefreshGrip(this, grip, flag);
}

int MeasureColumn::EditProperties(ObjectValue view, ObjectValue grip)
{
    return BarlineEditor().EditProperties(this, As<ScoreView>(view), As<SelectionGrip>(grip));
}

void MeasureColumn::DrawDragImage(ObjectValue grip, ObjectValue handle)
{
    BarlineEditor().DrawDragImage(this, As<SelectionGrip>(grip), As<SelectionGrip>(handle));
}

void MeasureColumn::DrawAtGrip(SelectionGrip* grip, int flag)
{
    BarlineEditor().DrawAtGrip(this, grip, flag);
}

void MeasureColumn::BeginDrag(SelectionGrip* grip)
{
    BarlineEditor().BeginDrag(this, grip);
}

int MeasureColumn::DropAt(SelectionGrip* grip, ObjectValue handle)
{
    return BarlineEditor().DropAt(this, grip, As<SelectionGrip>(handle));
}

void MeasureColumn::DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset)
{
    BarlineEditor().DragGrip(this, focus, active, offset);
}

// The hit kind is a plain number, not a pointer, and so is cast by value.
void MeasureColumn::SetCursor(ObjectValue view, ObjectValue hitKind)
{
    BarlineEditor().SetCursor(this, As<ScoreView>(view), static_cast<int>(hitKind));
}

int MeasureColumn::FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue)
{
    return BarlineEditor().FollowOwner(this, As<SelectionGrip>(grip));
}

// While objects are being discarded wholesale the barline editor is not called, and 0 is returned.
int MeasureColumn::DeleteSelected(ScoreView* view, ScoreObject*, ObjectValue grip, ObjectValue)
{
    if (gDiscardingObjects)
        return 0;
    return BarlineEditor().DeleteSelected(this, view, As<SelectionGrip>(grip));
}

int MeasureColumn::OnInsertKey(ObjectValue view, ObjectValue, ObjectValue grip)
{
    return BarlineEditor().OnInsertKey(this, As<ScoreView>(view), As<SelectionGrip>(grip));
}

int MeasureColumn::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                             ObjectValue parameter)
{
    // Only the low 16 bits identify the command and reach the barline editor; the root gets the
    // value whole.
    if (!IsBarlineCommand(command & 0xFFFF))
        return ScoreObject::OnCommand(grip, second, command, parameter);
    return BarlineEditor().OnCommand(this, grip, second, command & 0xFFFF, parameter);
}

// Column 0 takes over the time, width, gaps, rate and flags of measure 1. Spacing segments and
// time gaps are not copied, so column 0 is spaced evenly at the rate taken over.
void TakeFirstColumnAsTemplate(ScoreDocument* document)
{
    MeasureColumn* lead = ColumnAt(document, 0);
    const MeasureColumn* first = ColumnAt(document, 1);
    if (!lead || !first || lead == first)
        return;
    // Has to come first, as it would overwrite the rate, gaps, length and flags set below.
    lead->ResetAttributes();
    lead->SetSpacingRate(first->defaultRate);
    lead->flagByte = first->flagByte;
    lead->SetLength(first->length, first->playingLength);
    lead->SetWidth(first->width);
    lead->SetLeadingGap(first->leadingGap);
    lead->SetTrailingGap(first->trailingGap);
    // Cleared separately because ResetAttributes keeps the old value.
    lead->extraMeasures = 0;
}
