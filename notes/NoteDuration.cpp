#include "notes/NoteDuration.h"

#include "model/ObjectChains.h"
#include "model/StaffMeasure.h"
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

int NoteDurationTicks(int, int dots, int durationCode, int, int actual, int normal,
                      int enclosingActual, int enclosingNormal)
{
    if (durationCode < 0 || durationCode > 15)
        return 0;
    int part = 1 << durationCode;
    int total = part;
    for (int d = 0; d < dots; ++d)
    {
        part /= 2;
        total += part;
    }
    if (actual > 0 && normal > 0)
        total = total * normal / actual;
    if (enclosingActual > 0 && enclosingNormal > 0)
        total = total * enclosingNormal / enclosingActual;
    return total;
}

int NoteDurationOf(const ScoreObject* object)
{
    if (!IsNoteOrRest(object))
        return 0;
    const auto* t = static_cast<const TimedObject*>(object);
    return NoteDurationTicks(t->tupletKind, t->dots, t->durationCode, t->enclosingTuplet,
                             t->tupletKind ? t->tupletActual : 0,
                             t->tupletKind ? t->tupletNormal : 0, t->enclosingTuplet >> 4,
                             t->enclosingTuplet & 0xf);
}

int NoteLayoutDuration(const ScoreObject* object)
{
    if (IsNoteOrRest(object) && static_cast<const TimedObject*>(object)->IsGrace())
        return TimedObject::kGraceTicks;
    return NoteDurationOf(object);
}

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
                groupEnd = Nominal(t) * (t->tupletActual ? t->tupletActual : 1);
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
