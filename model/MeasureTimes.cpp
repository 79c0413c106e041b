/*
 * Works out when notes sound and for how long, once grace notes have taken their share. A run of
 * grace chords is sized against the ordinary note it borrows from: accented runs take from the
 * note after them, unaccented ones from the note before, even across a barline. Start ticks and
 * sounding lengths both rest on that division, and the tie functions add the lengths up along a
 * chain that may pass through several measures. Nothing here changes the score; the results go to
 * the caller or into the map it passes in.
 */
#include "model/MeasureTimes.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteDuration.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"

#include <utility>
#include <vector>

namespace
{

constexpr int kMinRemaining = 32;
constexpr int kMinUnit = 16;
constexpr int kHalvingFloor = 17;
// Ticks by which a tied note may miss the end of the note before it; the difference has to stay
// below this.
constexpr int kTieTolerance = 16;
constexpr int kTremoloGlyphFirst = 213;
constexpr int kTremoloGlyphLast = 215;
// Subtracting the glyph gives the value code: 213 becomes 9 (eighth), 214 becomes 8, 215 becomes 7
// (thirty-second).
constexpr int kTremoloValueBase = 222;
// The grace mode is bits 5 to 7 of the settings' second playback byte.
constexpr int kGraceModeShift = 5;
// Shifting an int by a code of 16 or more leaves the durations it can hold.
constexpr int kShiftableCodes = 16;
constexpr int kGraceModeMask = 0x07;

TimedObject* MeasureTimesAsTimed(ScoreObject* o)
{
    return IsNoteOrRest(o) ? static_cast<TimedObject*>(o) : nullptr;
}

bool IsGrace(ScoreObject* o)
{
    TimedObject* t = MeasureTimesAsTimed(o);
    return t && t->IsGrace();
}

bool IsOrdinary(ScoreObject* o)
{
    TimedObject* t = MeasureTimesAsTimed(o);
    return t && !t->IsGrace();
}

TimedObject* ChordFirst(ScoreObject* o)
{
    return MeasureTimesAsTimed(FirstChordNote(o));
}

// The first note of the chord before o's chord in its voice, or null.
TimedObject* ChordBefore(ScoreObject* o)
{
    return ChordFirst(PreviousChord(o));
}

TimedObject* ChordAfter(ScoreObject* o)
{
    return MeasureTimesAsTimed(NextAfterChord(o));
}

int Code(const TimedObject* t)
{
    return t->durationCode;
}

// An eighth of the undotted duration, the first guess for a grace chord's length: a quarter, code
// 10 with 1024 ticks, gives 128. Codes below 3, or too large to shift, give 0.
int UnitOf(const TimedObject* t)
{
    return Code(t) >= 3 && Code(t) - 3 < kShiftableCodes ? 1 << (Code(t) - 3) : 0;
}

// A delta of -1 from measure 1 arrives at the template measure at index 0, so callers that look
// back must rule that index out themselves.
StaffMeasure* Neighbour(StaffMeasure* cell, int delta)
{
    if (!cell || !cell->staff || !cell->column)
        return nullptr;
    const int index = cell->column->index + delta;
    return index >= 0 ? cell->staff->MeasureAt(index) : nullptr;
}

ScoreObject* LastInVoice(StaffMeasure* cell, int voice)
{
    ScoreObject* o = cell ? cell->FirstInVoice(voice) : nullptr;
    while (o && o->next)
        o = o->next;
    return o;
}

// Halves the unit until count grace chords leave the note at least 32 ticks, then once more if the
// note would keep no more than a single grace chord gets. Duration 256 with 7 chords of 32 leaves
// 32, which is not above the unit, so the unit becomes 16 and 144 ticks remain. The loop also ends
// when the unit reaches 0.
void GeneralRule(int duration, int count, int& unit, int& remaining)
{
    while (unit && duration - count * unit < kMinRemaining)
        unit /= 2;
    remaining = duration - count * unit;
    if (remaining <= unit && unit >= kHalvingFloor)
    {
        unit /= 2;
        remaining = duration - count * unit;
    }
}

// Applies the lower limits after the division: 32 ticks for the note and 16 for a grace chord.
// They hold even for a very short note: 16 ticks with one grace chord come out as 32 and 16.
void FinalStep(int& unit, int& remaining)
{
    if (remaining < kMinRemaining)
    {
        remaining = kMinRemaining;
        unit /= 2;
    }
    if (unit < kMinUnit)
        unit = kMinUnit;
}

// Gives the same answer for any chord of a run with one kind of accent, because it first goes back
// to the run's start and counts from there. The note after the run is f and the one before it p;
// either may be missing, and with neither the limits of FinalStep decide.
GraceTiming GraceRunTiming(TimedObject* g, StaffMeasure* cell, int voice)
{
    GraceTiming out;
    const bool accented = g->graceAccented != 0;
    // The run: back to its first grace chord, forward past its last.
    TimedObject* first = ChordFirst(g);
    while (TimedObject* before = ChordBefore(first))
    {
        if (!before->IsGrace())
            break;
        first = before;
    }
    int k = 0;
    TimedObject* after = first;
    while (after && after->IsGrace())
    {
        ++k;
        after = ChordAfter(after);
    }
    TimedObject* f = after && !after->IsGrace() ? after : nullptr;
    TimedObject* p = ChordBefore(first);
    if (p && p->IsGrace())
        p = nullptr;
    if (!p && !accented && !ChordBefore(first))
    {
        // A run that opens its measure borrows from the previous measure.
        StaffMeasure* previous = Neighbour(cell, -1);
        // Index 0 is the template measure, whose content is not played before measure 1. A last
        // object that is itself a grace note lends nothing either.
        if (previous && previous->column && previous->column->index != 0)
            if (ScoreObject* last = LastInVoice(previous, voice); IsOrdinary(last))
                p = ChordFirst(last);
    }
    int duration = 0;
    int unit = 32;
    if (f)
    {
        duration = NoteDurationOf(f);
        unit = UnitOf(f);
    }
    else if (p)
    {
        duration = NoteDurationOf(p);
        unit = UnitOf(p);
    }
    // Only the duration is switched to the note before; the unit still comes from the note after,
    // if there is one. Between a quarter and a following half note, the run divides 1024 ticks
    // starting from a unit of 256.
    if (!accented && p)
        duration = NoteDurationOf(p);
    if ((f || p) && unit < 32)
        unit = 32;
    int remaining = 0;
    const int v = Code(g);
    // A code read from outside input may be any byte: only a code that
    // names a duration takes part in the shifts below.
    const bool named = v < kShiftableCodes;
    // A single accented grace note worth half the main note takes exactly half: an eighth (code 9)
    // before a quarter has 1024 == 2 << 9, so both get 512.
    if (accented && k == 1 && named && duration == (2 << v))
    {
        unit = 1 << v;
        remaining = unit;
    }
    else if (accented && k == 1 && named && duration == (3 << v))
    {
        // A main note of three times the grace note's value gives up two thirds: an eighth before
        // a dotted quarter has 1536 == 3 << 9, so the grace note gets 1024 and 512 remain.
        remaining = 1 << v;
        unit = 2 << v;
    }
    else
    {
        GeneralRule(duration, k, unit, remaining);
    }
    FinalStep(unit, remaining);
    out.remaining = remaining;
    out.unit = unit;
    out.count = k;
    return out;
}

GraceTiming Timing(TimedObject* note, StaffMeasure* cell, int voice)
{
    GraceTiming t;
    ComputeGraceTiming(note, cell, voice, &t.remaining, &t.unit, &t.count);
    return t;
}

StaffMeasure* CellOf(ScoreDocument* document, int staff, int measureIndex)
{
    const Staff* s = document ? document->StaffAt(staff) : nullptr;
    return s ? s->MeasureAt(measureIndex) : nullptr;
}

// Gathers the marks of the whole chord, not just of the given note, all with the same offset.
// Table and room are references, so calls for successive tied chords fill one table in a row.
int CollectMarks(ScoreObject* note, ChordMark*& table, int& room, int offset)
{
    if (!table || room <= 0)
        return 0;
    int added = 0;
    ScoreObject* end = NextAfterChord(note);
    for (ScoreObject* n = FirstChordNote(note); n && n != end && room > 0; n = n->next)
    {
        if (!IsNoteOrRest(n))
            break;
        for (ScoreObject* a = FirstAttachedObject(n); a && room > 0; a = a->next)
            if (a->typeId == ObjectType::Accent || a->typeId == ObjectType::Line)
            {
                *table++ = ChordMark{a, offset};
                --room;
                ++added;
            }
    }
    // Table and room stay where they are, so the next chord's marks overwrite this end entry and
    // only the last one survives.
    if (room > 0)
        *table = ChordMark{nullptr, 0};
    return added;
}

// A grace note sounds for its unit, an ordinary note for what the grace notes leave it.
int SoundingPart(TimedObject* note, StaffMeasure* cell, int voice)
{
    const GraceTiming t = Timing(note, cell, voice);
    return note->IsGrace() ? t.unit : t.remaining;
}

// A zero first entry means the measure has no list of passes and is always played. With the list
// 1, 3 it is skipped on pass 2.
bool MeasureSkipped(const MeasureColumn* column, int pass)
{
    if (!column || column->repeatNumbers[0] == 0)
        return false;
    for (std::uint8_t r : column->repeatNumbers)
        if (r == pass)
            return false;
    return true;
}

} // namespace

int EffectiveNoteValue(ScoreObject* note)
{
    TimedObject* t = MeasureTimesAsTimed(note);
    if (!t)
        return 0;
    if (Code(t) != kHalfNoteCode)
        return Code(t);
    TimedObject* chord = ChordFirst(t);
    if (!chord || !chord->tremolo)
    {
        // The second chord of a tremolo pair carries no tremolo itself, so the chord before it is
        // tried, and the strokes are then looked for on that one.
        chord = ChordBefore(t);
        if (!chord || !chord->tremolo)
            return kHalfNoteCode;
    }
    ScoreObject* end = NextAfterChord(chord);
    for (ScoreObject* n = chord; n && n != end; n = n->next)
    {
        if (!IsNoteOrRest(n))
            break;
        for (ScoreObject* a = FirstAttachedObject(n); a; a = a->next)
        {
            if (a->typeId != ObjectType::Accent)
                continue;
            const int glyph = a->GlyphChar();
            if (glyph >= kTremoloGlyphFirst && glyph <= kTremoloGlyphLast)
                return kTremoloValueBase - glyph;
        }
    }
    return kHalfNoteCode;
}

std::uint16_t PlayingTickAt(ScoreDocument* document, int measureIndex, int tick)
{
    if (!document)
        return static_cast<std::uint16_t>(tick);
    if (measureIndex < 0 || measureIndex >= document->measureCapacity)
        measureIndex = 0;
    // The master staff leads to the column; any staff's cell shares it.
    const MeasureColumn* column = nullptr;
    for (int s = 0; s <= document->staffCount && !column; ++s)
        if (const StaffMeasure* cell = CellOf(document, s, measureIndex))
            column = cell->column;
    return column ? column->PlayingTickOf(tick) : static_cast<std::uint16_t>(tick);
}

int ComputeGraceTiming(ScoreObject* note, StaffMeasure* cell, int voice, int* remaining, int* unit,
                       int* count)
{
    if (!remaining || !unit || !count)
        return 0;
    *remaining = *unit = *count = 0;
    TimedObject* n = MeasureTimesAsTimed(note);
    if (!n)
        return 1;
    if (n->IsGrace())
    {
        const GraceTiming t = GraceRunTiming(n, cell, voice);
        *remaining = t.remaining;
        *unit = t.unit;
        *count = t.count;
        return 1;
    }
    GraceTiming before;
    GraceTiming after;
    TimedObject* b = ChordBefore(n);
    const bool hasBefore = b && b->IsGrace() && b->graceAccented;
    if (hasBefore)
        before = GraceRunTiming(b, cell, voice);
    TimedObject* a = ChordAfter(n);
    StaffMeasure* afterCell = cell;
    // The last note of a measure may lend to an unaccented run that opens the next one. This
    // mirrors the look back in GraceRunTiming, and the run has to be timed with its own cell.
    if (!a)
    {
        afterCell = Neighbour(cell, 1);
        a = afterCell ? MeasureTimesAsTimed(afterCell->FirstInVoice(voice)) : nullptr;
    }
    const bool hasAfter = a && a->IsGrace() && !a->graceAccented;
    if (hasAfter)
        after = GraceRunTiming(a, afterCell, voice);
    GraceTiming out;
    if (!hasBefore && !hasAfter)
    {
        out.remaining = NoteDurationOf(n);
    }
    else if (!hasBefore)
    {
        out = after;
    }
    else if (!hasAfter)
    {
        out = before;
    }
    else
    {
        // Runs on both sides draw on one duration, so their chords are divided together. A quarter
        // with one grace chord before and two after gives k = 3 and unit 128, leaving 1024 - 384 =
        // 640.
        const int duration = NoteDurationOf(n);
        int u = UnitOf(n) < 32 ? 32 : UnitOf(n);
        const int k = before.count + after.count;
        int rest = 0;
        GeneralRule(duration, k, u, rest);
        FinalStep(u, rest);
        out = GraceTiming{rest, u, k};
    }
    *remaining = out.remaining;
    *unit = out.unit;
    *count = out.count;
    return 1;
}

int NoteStartTick(ScoreObject* note, ScoreDocument* document, int staff, int measureIndex,
                  int voice)
{
    TimedObject* n = MeasureTimesAsTimed(note);
    if (!n)
        return 0;
    const int t = PlayingTickAt(document, measureIndex, n->tick);
    StaffMeasure* cell = CellOf(document, staff, measureIndex);
    if (!cell)
        return t;
    if (!n->IsGrace())
    {
        // An accented run starts on the beat and pushes its main note back. A quarter with a
        // single accented eighth keeps 512 ticks and so starts 512 late.
        TimedObject* before = MeasureTimesAsTimed(ChordFirst(n)->previous);
        if (before && before->IsGrace() && before->graceAccented)
            return t + NoteDurationOf(n) - Timing(before, cell, voice).remaining;
        return t;
    }
    ScoreObject* last = n;
    while (IsGrace(last->next))
        last = last->next;
    // The run is placed backwards from the start of the note after it, or from the end of the
    // measure when no note follows. The recursion goes one level deep, since that note is not a
    // grace note.
    int s = 0;
    if (last->next && IsNoteOrRest(last->next))
        s = NoteStartTick(last->next, document, staff, measureIndex, voice);
    else
        s = cell->column ? cell->column->PlayingLength() : t;
    const int unit = Timing(n, cell, voice).unit;
    TimedObject* own = ChordFirst(n);
    // One unit is taken off per chord from the run's last back to this one: with unit 128 and the
    // main note at 1024, the last starts at 896 and the one before at 768. An unaccented run ahead
    // of a note at tick 0 gets negative ticks, the time borrowed from the previous measure.
    for (TimedObject* c = ChordFirst(last); c; c = ChordBefore(c))
    {
        s -= unit;
        if (c == own)
            break;
    }
    return s;
}

int GraceNoteTimeShift(ScoreObject* note, ScoreDocument* document, int staff, int measureIndex,
                       int voice)
{
    TimedObject* n = MeasureTimesAsTimed(note);
    if (!n)
        return 0;
    const GraceTiming t = Timing(n, CellOf(document, staff, measureIndex), voice);
    return n->IsGrace() ? t.unit : t.remaining;
}

namespace
{
// The note the tie of current goes on to, in *cell and *measure (moved on
// when it lies in a later measure); null at the end of the chain.
TimedObject* NextInTieChain(TimedObject* current, ScoreDocument* document, int staff, int voice,
                            int pass, StaffMeasure** cell, int* measure)
{
    if (!current->StartsTie() || !*cell || !(*cell)->column)
        return nullptr;
    int end = current->tick + NoteLayoutDuration(current);
    ScoreObject* from = current;
    StaffMeasure* there = *cell;
    int at = *measure;
    // A note that ends less than 16 ticks before the barline counts as reaching it. In a measure
    // of 4096 ticks, an end at 4081 goes on to the next measure, while 4080 still looks in this
    // one.
    if (end + kTieTolerance > there->column->length)
    {
        StaffMeasure* next = nullptr;
        // Measures that the current pass leaves out are stepped over, so a tie continues into the
        // ending that is really played.
        do
        {
            ++at;
            next = at <= document->measureCount ? CellOf(document, staff, at) : nullptr;
        } while (next && MeasureSkipped(next->column, pass));
        if (!next || !next->column)
            return nullptr;
        there = next;
        // Positions count from the start of the new measure, so the continuation is expected at
        // tick 0 there.
        end = 0;
        from = there->FirstInVoice(voice);
    }
    TimedObject* found = nullptr;
    for (ScoreObject* o = from; o; o = o->next)
    {
        TimedObject* t = MeasureTimesAsTimed(o);
        if (t && t->tick + kTieTolerance > end && t->staffPosition == current->staffPosition)
        {
            found = t;
            break;
        }
    }
    // The first note at the same staff position decides: it must take up a tie and start within
    // the tolerance. The caller's cell and measure move on only after this test, so a failed
    // search leaves them as they were.
    if (!found || !found->EndsTie() || found->tick >= end + kTieTolerance ||
        found->tick + kTieTolerance <= end)
        return nullptr;
    *cell = there;
    *measure = at;
    return found;
}
} // namespace

int FollowTiedNote(ScoreObject* note, ScoreDocument* document, int staff, int measureIndex,
                   int voice, ScoreObject** lastNote, int* lastMeasure, ChordMark* table,
                   int tableSize)
{
    TimedObject* current = MeasureTimesAsTimed(note);
    // The outputs are set before anything can fail, so a note without a continuation reports
    // itself and its own measure.
    if (lastNote)
        *lastNote = note;
    if (lastMeasure)
        *lastMeasure = measureIndex;
    if (!current)
        return 0;
    int room = table ? tableSize : 0;
    CollectMarks(current, table, room, 0);
    StaffMeasure* cell = CellOf(document, staff, measureIndex);
    int total = SoundingPart(current, cell, voice);
    if (!cell || !cell->column)
        return total;
    // Taken from the starting measure and kept for the whole chain.
    const int pass = cell->column->passCounter;
    int measure = measureIndex;
    while (TimedObject* found = NextInTieChain(current, document, staff, voice, pass, &cell, &measure))
    {
        // The total so far is the offset of this chord's marks, so it is added to only afterwards.
        // A half tied to a quarter gives offsets 0 and 2048 and a length of 3072.
        CollectMarks(found, table, room, total);
        total += SoundingPart(found, cell, voice);
        if (lastNote)
            *lastNote = found;
        if (lastMeasure)
            *lastMeasure = measure;
        current = found;
    }
    return total;
}

TiedTotals TiedTotalsFrom(ScoreObject* note, ScoreDocument* document, int staff, int measureIndex,
                          int voice, std::unordered_map<const ScoreObject*, TiedTotals>* known)
{
    TimedObject* current = MeasureTimesAsTimed(note);
    if (!current)
        return {};
    StaffMeasure* cell = CellOf(document, staff, measureIndex);
    // The chain is walked once: every note on it gets its totals to the
    // chain's end, so that a later call for one of them costs nothing.
    std::vector<std::pair<const ScoreObject*, TiedTotals>> chain;
    const int pass = cell && cell->column ? cell->column->passCounter : 0;
    int measure = measureIndex;
    TiedTotals tail;
    while (current)
    {
        // Entries are found by the note's address alone, so a map serves only while the notes,
        // their timing and the pass stay the same.
        if (known)
            if (const auto found = known->find(current); found != known->end())
            {
                tail = found->second;
                break;
            }
        chain.emplace_back(current, TiedTotals{SoundingPart(current, cell, voice), current->workB});
        if (!cell || !cell->column)
            break;
        current = NextInTieChain(current, document, staff, voice, pass, &cell, &measure);
    }
    // Adding from the end backwards gives each note the sum from itself on: lengths 2048, 1024 and
    // 512 are stored as 3584, 1536 and 512. A walk that met a known note starts from that note's
    // totals instead of zero.
    for (auto link = chain.rbegin(); link != chain.rend(); ++link)
    {
        tail.length += link->second.length;
        tail.played += link->second.played;
        if (known)
            (*known)[link->first] = tail;
    }
    return tail;
}

int GraceNoteTakesTime(ScoreObject* note, ScoreDocument* document)
{
    TimedObject* t = MeasureTimesAsTimed(note);
    if (!t || !t->IsGrace())
        return 0;
    if (t->graceAccented)
        return 1;
    if (!document)
        return 0;
    // A flag byte of 0x40 yields mode 2 and 0x60 mode 3; the mask drops nothing but bits above
    // these three.
    const int mode = (document->settings.playbackFlags2 >> kGraceModeShift) & kGraceModeMask;
    return mode == 2 || mode == 3 ? 1 : 0;
}
