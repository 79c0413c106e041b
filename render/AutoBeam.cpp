/*
 * Decides which neighbouring chords may share a beam and links them into groups. The entry points
 * for a note, an insert and a whole voice lead to AutoBeamWalk, which has JoinOnce make one join
 * at a time, backwards first and then forwards, until none is allowed, and then lays the group
 * out. CanBeamTogether holds the tie, tuplet and metre rules; JoinBeamGroups changes the links.
 * The result is kept in the notes, as links, beam offsets and tremolo marks. BeamGroupOf reads the
 * links afresh, so a span taken before a join is out of date after it.
 */
#include "render/AutoBeam.h"

#include "model/MeasureColumn.h"
#include "model/MeasureTimes.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDuration.h"
#include "notes/RestPlacement.h"
#include "notes/TimedObject.h"
#include "render/ChordFormat.h"
#include "render/SystemPlacement.h"
#include "render/ViewCalls.h"

#include <algorithm>

namespace
{
constexpr int kQuarterTicks = 1024;
constexpr int kEighthTicks = 512;
constexpr int kHalfBar = 2048;
constexpr int kLongBar = 3072;
constexpr int kLongBeatShift = 10;
// A measure read from outside input may carry any beat shift; from this one
// on it makes no beat (as the measure's own length takes it).
constexpr int kBeatShiftLimit = 16;
constexpr int kTupletSlack = 16;
constexpr int kMaxChordMarks = 8;
constexpr int kTremoloGlyphFirst = 213;
constexpr int kTremoloGlyphLast = 215;
constexpr std::uint16_t kTwoNoteTremoloFlag = 0x0002;
// Bounds the walks over links so that broken data cannot loop.
constexpr int kMaxWalk = 512;

TimedObject* AutoBeamTimed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

TimedObject* ChordOf(ScoreObject* object)
{
    if (!IsNoteOrRest(object))
        return nullptr;
    ScoreObject* first = FirstChordNote(object);
    return IsNoteOrRest(first) ? AutoBeamTimed(first) : nullptr;
}

bool IsRest(const ScoreObject* object)
{
    return object && object->typeId == ObjectType::Rest;
}

bool Beamable(ScoreObject* chord)
{
    return chord && EffectiveNoteValue(chord) <= kEighthCode;
}

bool BeamingOn(StaffMeasure* staffMeasure)
{
    ScoreDocument* document = staffMeasure ? staffMeasure->Document() : nullptr;
    return document && (document->settings.engravingFlags & kAutoBeam);
}

// Only kind, ratio and enclosing tuplet are compared, so two neighbouring triplets count as the
// same one here; the sum test in TupletRule keeps them apart.
bool SameTuplet(const TimedObject* a, const TimedObject* b)
{
    return a->tupletKind == b->tupletKind && a->tupletActual == b->tupletActual &&
           a->tupletNormal == b->tupletNormal && a->enclosingTuplet == b->enclosingTuplet;
}

// The actual count of the note's tuplet (0 without one).
int TupletActualCount(const TimedObject* t)
{
    if (t->tupletKind == 0)
        return 0;
    // For kind 1 the two fields are not a ratio but together an index into the table of standard
    // ratios. An index past the table gives 0, which leaves TupletRule a limit of just the slack.
    if (t->tupletKind == 1)
    {
        const int index = t->tupletActual * 256 + t->tupletNormal;
        return index < kStandardTuplets ? kStandardTupletRatios[index].actual : 0;
    }
    return t->tupletActual;
}

int EndOf(TimedObject* chord)
{
    return chord->tick + NoteLayoutDuration(chord);
}

// Tuplets on both sides: r or 0 by the sum test; on one side only, or of
// different kinds, 0. -1 when neither lies in a tuplet.
int TupletRule(TimedObject* a, TimedObject* b, int sumA, int sumB, int r)
{
    if (!a->tupletKind && !b->tupletKind)
        return -1;
    if (!a->tupletKind || !b->tupletKind || !SameTuplet(a, b))
        return 0;
    // The sums cover both whole groups. With triplet notes of 341 ticks the limit is 3 * 341 + 16
    // = 1039, so 682 + 341 passes and 1023 + 341 does not. Without the slack even the complete
    // triplet would fail, as 1023 is not below 1023.
    const int limit = TupletActualCount(a) * NoteLayoutDuration(a) + kTupletSlack;
    return sumA + sumB < limit ? r : 0;
}

// The beat-group test of batch work; -1 when the later rules decide.
int BeatGroupRule(StaffMeasure* staffMeasure, TimedObject* a, TimedObject* b, TimedObject* before,
                  int sumA, int sumB, int r)
{
    if (before && before->tieStarts)
        return 0;
    const int tuplet = TupletRule(a, b, sumA, sumB, r);
    if (tuplet >= 0)
        return tuplet;
    const int beats = staffMeasure->beats;
    const int shift = staffMeasure->beatShift;
    // Must come before the shifts below. The -1 sends the pair on to CanBeamTogether, which
    // refuses it by the same limit.
    if (shift >= kBeatShiftLimit)
        return -1;
    const int bEnd = EndOf(b);
    // bEnd is where b stops, so a pair ending exactly on a beat is left to the tests below: with
    // shift 10, a at 0 and b from 512 to 1024 compare 0 with 1.
    if ((a->tick >> shift) == (bEnd >> shift))
        return r;
    // Beats are grouped in threes when their number divides by three, singly when it is otherwise
    // odd, else in twos: 4 beats with shift 10 give groups of 2048 ticks.
    int group = 2 << shift;
    if (beats % 3 == 0)
        group = 3 << shift;
    else if (beats % 2 == 1)
        group = 1 << shift;
    if (a->tick / group != bEnd / group)
        return 0;
    if (!before || EndOf(before) != b->tick)
        return 0;
    return -1;
}

// The caller has made sure that beats is a non-zero multiple of three, so the divisor beats / 3 is
// at least 1. With 6 beats and shift 9 the dotted beat is 3072 / 2 = 1536 ticks: a third eighth
// may join two others (1024 + 512), while a chord starting at 1536 begins a new beam.
int CompoundShortBeats(int beats, int shift, int t, int groupEnd, int nA, int nB, int sumA,
                       int sumB, int r)
{
    const int dottedBeat = (beats << shift) / (beats / 3);
    if (dottedBeat == 0 || t % dottedBeat == 0 || groupEnd != t)
        return 0;
    if (nA + nB > kMaxCompoundBeamChords || sumA + sumB > (3 << shift))
        return 0;
    return r;
}

int PlayingTick(StaffMeasure* staffMeasure, TimedObject* b)
{
    if (b->grace || !staffMeasure->column)
        return b->tick;
    return PlayingTickAt(staffMeasure->Document(), staffMeasure->column->index, b->tick);
}

// The limit counts accents and lines over the whole chord, not per note, so a tremolo accent
// behind eight such marks is not found.
TextBearingObject* TremoloAccent(ScoreObject* chord)
{
    int seen = 0;
    for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
    {
        ObjectList* list = AutoBeamTimed(n)->attached;
        for (ScoreObject* o = list ? list->First() : nullptr; o && seen < kMaxChordMarks;
             o = o->next)
        {
            if (o->typeId != ObjectType::Accent && o->typeId != ObjectType::Line)
                continue;
            ++seen;
            const int glyph = o->GlyphChar();
            if (o->typeId == ObjectType::Accent && glyph >= kTremoloGlyphFirst &&
                glyph <= kTremoloGlyphLast)
                return static_cast<TextBearingObject*>(o);
        }
    }
    return nullptr;
}

void SetTremoloFlag(ScoreObject* chord, bool on)
{
    TextBearingObject* accent = TremoloAccent(chord);
    if (!accent)
        return;
    if (on)
        accent->flags |= kTwoNoteTremoloFlag;
    else
        accent->flags &= static_cast<std::uint16_t>(~kTwoNoteTremoloFlag);
}

void SetChordTremolo(ScoreObject* chord, bool on)
{
    for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
        AutoBeamTimed(n)->tremolo = on ? 1 : 0;
}

// The chord before the group, skipping grace groups unless the group is
// one itself.
TimedObject* ChordBeforeGroup(ScoreObject* groupFirst)
{
    const bool grace = AutoBeamTimed(groupFirst)->grace != 0;
    ScoreObject* before = PreviousChord(groupFirst);
    for (int i = 0; before && i < kMaxWalk; ++i)
    {
        TimedObject* chord = ChordOf(before);
        if (!chord)
            return nullptr;
        // A grace group takes the nearest chord whatever its kind, so callers still have to
        // compare the grace flags.
        if (grace || !chord->grace)
            return chord;
        before = PreviousChord(chord);
    }
    return nullptr;
}

// Joins the previous or next group while allowed; answers the group's
// first chord after the join, or null when nothing joined.
ScoreObject* JoinOnce(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* groupFirst,
                      int voice, bool afterInsert)
{
    const BeamGroupSpan group = BeamGroupOf(groupFirst);
    TimedObject* previous = ChordBeforeGroup(group.first);
    if (previous && (previous->grace != 0) == (AutoBeamTimed(group.first)->grace != 0))
    {
        const BeamGroupSpan before = BeamGroupOf(previous);
        // After an insert, a preceding group that ends in a half note may only be joined when that
        // note lasts as long as this group's first chord, as a two-note tremolo requires.
        const bool pairOk = !afterInsert || EffectiveNoteValue(before.last) != kHalfNoteCode ||
                            NoteLayoutDuration(before.last) == NoteLayoutDuration(group.first);
        if (pairOk && Beamable(before.last) &&
            CanBeamTogether(staffMeasure, before.last, group.first, 1))
        {
            JoinBeamGroups(staffMeasure, view, before.last, group.first, voice, 1);
            return before.first;
        }
    }
    ScoreObject* next = NextBeamableChord(staffMeasure, group.first);
    if (next)
    {
        JoinBeamGroups(staffMeasure, view, group.last, next, voice, 1);
        return group.first;
    }
    return nullptr;
}

void AutoBeamWalk(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* note, int voice,
                  bool afterInsert)
{
    TimedObject* chord = ChordOf(note);
    if (!chord || !BeamingOn(staffMeasure))
        return;
    ScoreObject* current = BeamGroupOf(chord).first;
    // A join may move the group's start back, so the next round begins from the first chord as
    // read again. A group that is not beamable skips the loop but is still laid out below.
    for (int i = 0; i < kMaxWalk && Beamable(current); ++i)
    {
        ScoreObject* joined = JoinOnce(staffMeasure, view, current, voice, afterInsert);
        if (!joined)
            break;
        current = BeamGroupOf(joined).first;
    }
    LayoutChordOrGroup(staffMeasure, view, current, voice);
}
} // namespace

// Walks back to the first chord, then forward, adding up chords and layout durations. A link from
// a chord to itself counts as no link. Without a note or rest the span stays empty, with null ends
// and zero counts.
BeamGroupSpan BeamGroupOf(ScoreObject* note)
{
    BeamGroupSpan span;
    TimedObject* chord = ChordOf(note);
    if (!chord)
        return span;
    TimedObject* first = chord;
    for (int i = 0; i < kMaxWalk && first->previousInBeam && first->previousInBeam != first; ++i)
        first = ChordOf(first->previousInBeam);
    span.first = first;
    TimedObject* last = first;
    for (int i = 0; i < kMaxWalk && last; ++i)
    {
        ++span.chords;
        span.ticks += NoteLayoutDuration(last);
        span.last = last;
        if (!last->nextInBeam || last->nextInBeam == last)
            break;
        last = ChordOf(last->nextInBeam);
    }
    return span;
}

// Runs from the plain refusals through the tuplet rules to the metre. It does not test whether the
// note values are short enough, so JoinOnce and NextBeamableChord check Beamable as well.
int CanBeamTogether(StaffMeasure* staffMeasure, ScoreObject* aObject, ScoreObject* bObject, int r)
{
    TimedObject* a = ChordOf(aObject);
    TimedObject* b = ChordOf(bObject);
    if (!staffMeasure || !a || !b || !BeamingOn(staffMeasure))
        return 0;
    if (b->tieEnds || a->tieStarts || (a->grace != 0) != (b->grace != 0))
        return 0;
    if (IsRest(a) || IsRest(b))
    {
        if (!gBeamToRests || !a->tupletKind || !SameTuplet(a, b))
            return 0;
    }
    const BeamGroupSpan groupA = BeamGroupOf(a);
    const BeamGroupSpan groupB = BeamGroupOf(b);
    const int sumA = groupA.ticks;
    const int sumB = groupB.ticks;
    const int nA = groupA.chords;
    const int nB = groupB.chords;
    TimedObject* before = ChordOf(PreviousChord(b));
    if (gBatchMode || gInvalidationSuspended)
    {
        const int beatGroup = BeatGroupRule(staffMeasure, a, b, before, sumA, sumB, r);
        if (beatGroup >= 0)
            return beatGroup;
    }
    const int beats = staffMeasure->beats;
    const int shift = staffMeasure->beatShift;
    // Zero also passes beats % 3 == 0, so it has to be refused before CompoundShortBeats divides
    // by beats / 3.
    if (beats == 0 || shift == 0 || shift >= kBeatShiftLimit)
        return 0;
    const int t = PlayingTick(staffMeasure, b);
    const int measure = beats << shift;
    const int groupEnd = EndOf(AutoBeamTimed(groupA.last));
    const bool compound = beats % 3 == 0;
    if (compound && shift < kLongBeatShift)
        return CompoundShortBeats(beats, shift, t, groupEnd, nA, nB, sumA, sumB, r);
    if (!compound)
    {
        // In bars of at least 3072 ticks no chord on a multiple of 2048 joins backwards, which in
        // 4/4 is the middle of the bar. A 2/4 bar has 2048 ticks and skips this test.
        if (measure >= kLongBar && t % kHalfBar == 0)
            return 0;
        if (!before || EndOf(before) != t)
            return 0;
        const int tuplet = TupletRule(a, b, sumA, sumB, r);
        if (tuplet >= 0)
            return tuplet;
        if (std::min(sumA, sumB) < 1 || nA + nB > kMaxSimpleBeamChords)
            return 0;
    }
    else
    {
        // Beats of a quarter in threes come here. In 6/4 this breaks the beam at tick 3072,
        // halfway through the bar.
        if (measure >= kLongBar && shift == kLongBeatShift && t % kLongBar == 0)
            return 0;
        if (groupEnd != t || nA + nB > kMaxSimpleBeamChords)
            return 0;
    }
    // Plain eighths may beam across a quarter beat. When A fills exactly 1024 ticks, both groups
    // must be eighths by count: two eighths take a third (2 == 2, 1 == 1) but not a sixteenth of
    // 256 ticks, where 256 / 512 is 0 and nB is 1.
    if (EffectiveNoteValue(groupA.last) == kEighthCode && before &&
        NoteLayoutDuration(before) == kEighthTicks)
    {
        if (sumA != kQuarterTicks)
            return r;
        return nA == sumA / kEighthTicks && nB == sumB / kEighthTicks ? r : 0;
    }
    if (t % kQuarterTicks == 0)
        return 0;
    if (sumA > kQuarterTicks)
        return r;
    // While A holds a quarter's worth or less, the joined group may not exceed 1024 ticks: 768 +
    // 256 passes, 768 + 512 does not.
    return sumA + sumB > kQuarterTicks ? 0 : r;
}

int CanJoinPreviousBeam(StaffMeasure* staffMeasure, ScoreObject* note)
{
    TimedObject* chord = ChordOf(note);
    if (!chord)
        return 0;
    const BeamGroupSpan group = BeamGroupOf(chord);
    TimedObject* previous = ChordBeforeGroup(group.first);
    if (!previous || (previous->grace != 0) != (chord->grace != 0))
        return 0;
    return CanBeamTogether(staffMeasure, BeamGroupOf(previous).last, group.first, 1);
}

ScoreObject* NextBeamableChord(StaffMeasure* staffMeasure, ScoreObject* note)
{
    TimedObject* chord = ChordOf(note);
    if (!chord)
        return nullptr;
    const BeamGroupSpan group = BeamGroupOf(chord);
    TimedObject* next = ChordOf(NextAfterChord(group.last));
    if (!next || next == group.first || !Beamable(next))
        return nullptr;
    const BeamGroupSpan after = BeamGroupOf(next);
    // The next chord must start its own group, since JoinBeamGroups would otherwise link to that
    // group's first chord instead of this one.
    if (after.first != next)
        return nullptr;
    return CanBeamTogether(staffMeasure, group.last, next, 1) ? next : nullptr;
}

void UndoTwoNoteTremolo(ScoreObject* a, ScoreObject* b)
{
    for (ScoreObject* chord : {a, b})
    {
        if (!ChordOf(chord))
            continue;
        SetChordTremolo(chord, false);
        SetTremoloFlag(chord, false);
    }
}

void JoinBeamGroups(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* aLast,
                    ScoreObject* bFirst, int, int relayout)
{
    TimedObject* a = ChordOf(aLast);
    TimedObject* b = ChordOf(bFirst);
    if (!a || !b || a == b)
        return;
    // These marks are stored before the Beamable test below, so they remain even when that test
    // ends the call without a link. The first chord alone gets the note flag; the accent flag is
    // set for both, with no effect on a chord without a tremolo accent.
    if (EffectiveNoteValue(a) == kHalfNoteCode && !b->tremolo &&
        NoteLayoutDuration(a) == NoteLayoutDuration(b) && TremoloAccent(a))
    {
        SetChordTremolo(a, true);
        SetChordTremolo(b, false);
        SetTremoloFlag(a, true);
        SetTremoloFlag(b, true);
    }
    if (!Beamable(a) || !Beamable(b))
        return;
    a = ChordOf(BeamGroupOf(a).last);
    b = ChordOf(BeamGroupOf(b).first);
    if (a == b)
        return;
    if (a->nextInBeam == a)
        a->nextInBeam = nullptr;
    if (b->previousInBeam == b)
        b->previousInBeam = nullptr;
    a->nextInBeam = b;
    b->previousInBeam = a;

    // Renumbers the whole joined group from the offset its first chord already has, adding one at
    // each later chord marked beamFromPreviousMeasure. Starting at 0, a mark on the third of four
    // chords gives 0, 0, 1, 1.
    TimedObject* first = ChordOf(BeamGroupOf(a).first);
    int offset = first->beamStartOffset;
    TimedObject* chord = first;
    for (int i = 0; i < kMaxWalk && chord; ++i)
    {
        if (chord != first && chord->beamFromPreviousMeasure)
            ++offset;
        chord->beamStartOffset = static_cast<std::int8_t>(offset);
        for (ScoreObject* n = NextChordNote(chord); n; n = NextChordNote(n))
        {
            AutoBeamTimed(n)->beamToNextMeasure = chord->beamToNextMeasure;
            AutoBeamTimed(n)->beamFromPreviousMeasure = chord->beamFromPreviousMeasure;
        }
        chord = chord->nextInBeam && chord->nextInBeam != chord ? ChordOf(chord->nextInBeam)
                                                                 : nullptr;
    }
    if (relayout)
        LayoutBeamGroup(staffMeasure, view, first);
}

void AutoBeamGroupsFrom(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* note, int voice)
{
    AutoBeamWalk(staffMeasure, view, note, voice, false);
}

void AutoBeamAfterInsert(StaffMeasure* staffMeasure, ViewDrawingState* view, ScoreObject* note,
                         int voice)
{
    TimedObject* chord = ChordOf(note);
    if (!chord || !BeamingOn(staffMeasure))
        return;
    // A tremolo pair: the entered half note and the half note before it.
    if (EffectiveNoteValue(chord) == kHalfNoteCode)
    {
        // The tremolo pair is joined without asking CanBeamTogether, so the metre and tie rules do
        // not apply to it. The walk below follows only if the entered chord then counts as
        // beamable.
        TimedObject* previous = ChordOf(PreviousChord(chord));
        if (previous && EffectiveNoteValue(previous) == kHalfNoteCode &&
            NoteLayoutDuration(previous) == NoteLayoutDuration(chord) && TremoloAccent(previous))
            JoinBeamGroups(staffMeasure, view, previous, chord, voice, 1);
        if (!Beamable(chord))
            return;
    }
    AutoBeamWalk(staffMeasure, view, chord, voice, true);
}

void AutoBeamVoice(StaffMeasure* staffMeasure, ViewDrawingState* view, int voice)
{
    if (!staffMeasure || !BeamingOn(staffMeasure))
        return;
    ScoreObject* object = staffMeasure->FirstInVoice(voice);
    for (int i = 0; object && i < kMaxWalk * 8; ++i)
    {
        TimedObject* chord = ChordOf(object);
        if (!chord)
        {
            object = object->next;
            continue;
        }
        AutoBeamWalk(staffMeasure, view, chord, voice, false);
        // The group is read again because the walk may have lengthened it; stepping past its last
        // chord keeps chords already joined from being walked once more.
        object = NextAfterChord(BeamGroupOf(chord).last);
    }
}
