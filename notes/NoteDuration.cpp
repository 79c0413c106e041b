#include "notes/NoteDuration.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"

TupletGroup gTupletGroups[kMaxTupletGroups];

namespace
{

int Nominal(const TimedObject* t)
{
    if (t->durationCode > 15)
        return 0;
    int part = 1 << t->durationCode;
    int total = part;
    for (int d = 0; d < t->dots; ++d)
    {
        part /= 2;
        total += part;
    }
    return total;
}

} // namespace

const TupletRatio kStandardTupletRatios[kStandardTuplets] = {
    {3, 2}, {5, 4}, {6, 4}, {7, 4}, {9, 8}, {11, 8}, {2, 3}, {4, 3}, {4, 6}};

int NoteDurationTicks(int tupletKind, int dots, int durationCode, int enclosingRatio, int actual,
                      int normal, int enclosingActual, int enclosingNormal)
{
    if (durationCode < 0 || durationCode > 15)
        return 0;
    int part = 1 << durationCode;
    int d = part;
    for (int dot = 0; dot < dots && dot < 3; ++dot)
    {
        part /= 2;
        d += part;
    }
    if (tupletKind == 0)
        return d;
    if (enclosingRatio != 0)
        d = d * (enclosingNormal ? enclosingNormal : 1) / (enclosingActual ? enclosingActual : 1);
    if (tupletKind == 1)
    {
        const int index = actual * 256 + normal;
        if (index >= 0 && index < kStandardTuplets)
            d = d * kStandardTupletRatios[index].normal / kStandardTupletRatios[index].actual;
        return d;
    }
    // A custom tuplet in the time of none would last no time at all and
    // stall every walk over the voice; such a count reads as 1.
    return d * (normal ? normal : 1) / (actual ? actual : 1);
}

int NoteDurationOf(const ScoreObject* object)
{
    if (!IsNoteOrRest(object))
        return 0;
    const auto* t = static_cast<const TimedObject*>(object);
    return NoteDurationTicks(t->tupletKind, t->dots, t->durationCode, t->enclosingTuplet,
                             t->tupletActual, t->tupletNormal, t->enclosingTuplet >> 4,
                             t->enclosingTuplet & 0xf);
}

int NoteLayoutDuration(const ScoreObject* object)
{
    if (IsNoteOrRest(object) && static_cast<const TimedObject*>(object)->IsGrace())
        return TimedObject::kGraceTicks;
    return NoteDurationOf(object);
}

namespace
{

bool IsRepeatSign(const TimedObject* t)
{
    return t->stemHidden && t->noteheadKind >= TimedObject::kBeatRepeatHead &&
           t->noteheadKind <= TimedObject::kOneBarRepeatHead;
}

TimedObject* BeamStart(TimedObject* chord)
{
    TimedObject* first = chord;
    // A link to itself counts as none; a loop ends the walk.
    for (int guard = 0; first->previousInBeam && first->previousInBeam != first && guard < 4096;
         ++guard)
        first = first->previousInBeam;
    return first;
}

// The summed durations of the beam group before the sign's own group.
int PrecedingGroupTicks(TimedObject* sign)
{
    TimedObject* own = BeamStart(sign);
    auto* before = static_cast<TimedObject*>(PreviousChord(own));
    if (!before)
        return 0;
    TimedObject* chord = BeamStart(static_cast<TimedObject*>(FirstChordNote(before)));
    int sum = 0;
    for (int guard = 0; chord && guard < 4096; ++guard)
    {
        sum += NoteLayoutDuration(chord);
        if (chord->nextInBeam == chord)
            break;
        chord = chord->nextInBeam;
    }
    return sum;
}

} // namespace

int EffectiveNoteDuration(ScoreObject* note, ScoreDocument* document, int measureIndex)
{
    if (!IsNoteOrRest(note))
        return 0;
    auto* t = static_cast<TimedObject*>(note);
    if (!IsRepeatSign(t) || FirstChordNote(t) != t || NextChordNote(t))
        return NoteLayoutDuration(t);
    if (t->noteheadKind <= TimedObject::kBeatRepeatHead2)
    {
        const int sum = PrecedingGroupTicks(t);
        return sum ? sum : NoteLayoutDuration(t);
    }
    if (PreviousChord(t) || NextAfterChord(t))
        return NoteLayoutDuration(t);
    const MeasureColumn* column = ColumnAt(document, measureIndex);
    if (!column)
    {
        // Without the master staff the note's own staff measure knows it.
        ScoreObject* owner = OwnerOf(t);
        if (owner && owner->typeId == ObjectType::StaffMeasure)
            column = static_cast<StaffMeasure*>(owner)->column;
    }
    return column ? column->length : NoteLayoutDuration(t);
}

namespace
{
// Notes in a group: a standard tuplet's from its ratio, a custom one's own.
int ActualCount(const TimedObject* t)
{
    if (t->tupletKind == 1)
    {
        const int index = t->tupletActual * 256 + t->tupletNormal;
        return index >= 0 && index < kStandardTuplets ? kStandardTupletRatios[index].actual : 1;
    }
    return t->tupletActual ? t->tupletActual : 1;
}
} // namespace

int FindTupletGroups(StaffMeasure* staffMeasure, int voice)
{
    int count = 0;
    if (!staffMeasure)
        return 0;
    const TimedObject* previous = nullptr;
    int nominalSum = 0;
    int groupEnd = 0;
    for (ScoreObject* o = staffMeasure->FirstInVoice(voice); o; o = o->next)
    {
        if (!IsNoteOrRest(o))
            continue;
        auto* t = static_cast<TimedObject*>(o);
        if (t->IsGrace())
            continue;
        if (previous && previous->tick == t->tick)
            continue; // another note of the same chord
        if (t->tupletKind)
        {
            const bool sameRatio = previous && previous->tupletKind &&
                                   previous->tupletActual == t->tupletActual &&
                                   previous->tupletNormal == t->tupletNormal;
            if (!sameRatio || nominalSum >= groupEnd)
            {
                if (count == kMaxTupletGroups)
                    break;
                gTupletGroups[count++] = TupletGroup{t, t};
                nominalSum = 0;
                groupEnd = Nominal(t) * ActualCount(t);
            }
            nominalSum += Nominal(t);
            gTupletGroups[count - 1].last = t;
        }
        previous = t;
    }
    return count;
}

int IsTupletGroupStart(const ScoreObject* note, int groupCount)
{
    for (int i = 0; i < groupCount && i < kMaxTupletGroups; ++i)
        if (gTupletGroups[i].first == note)
            return 1;
    return 0;
}
