#include "notes/NoteServices.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "notes/AccidentalObject.h"
#include "notes/TimedObject.h"

ScoreObject* FirstChordNote(ScoreObject* note)
{
    if (!IsNoteOrRest(note))
        return note;
    auto* first = static_cast<TimedObject*>(note);
    while (IsNoteOrRest(first->previous))
    {
        auto* before = static_cast<TimedObject*>(first->previous);
        if (before->tick != first->tick || before == note)
            break;
        if (first->tick == 0 && ListHeadOf(before) != ListHeadOf(first))
            break;
        first = before;
    }
    return first;
}

ScoreObject* FirstAttachedObject(ScoreObject* object)
{
    if (!IsNoteOrRest(object))
        return nullptr;
    ObjectList* list = static_cast<TimedObject*>(object)->attached;
    return list ? list->next : nullptr;
}

ScoreObject* GetNoteAccidental(ScoreObject* note, ScoreDocument* document)
{
    if (!IsNoteOrRest(note))
        return nullptr;
    auto* timed = static_cast<TimedObject*>(note);
    if (ScoreObject* found = FindAttachedObject(note, ObjectType::Accidental, 0))
        return found;
    if (!timed->attached)
        timed->attached = NewObjectList(document, note);
    if (!timed->attached || !document)
        return nullptr;
    auto* accidental =
        static_cast<AccidentalObject*>(document->CreateObject(ObjectType::Accidental));
    if (!accidental)
        return nullptr;
    accidental->SetCode(timed->accidentalCode);
    InsertChainAfter(timed->attached, accidental);
    return accidental;
}

int NotePosition(ScoreObject* note, ScoreView*, win::POINT* out)
{
    if (!IsNoteOrRest(note) || !out)
        return 0;
    *out = {};
    return 1;
}

int NoteY(ScoreObject* note, ScoreView* view)
{
    win::POINT p{};
    NotePosition(note, view, &p);
    return p.y;
}

Staff* StaffForCrossStaff(ScoreDocument* document, int, int, int staffIndex)
{
    return document ? document->StaffAt(staffIndex) : nullptr;
}

int StaffLineY(ScoreSystem* system, int, int, int staffIndex)
{
    if (!system)
        return 0;
    return system->y +
           (system->staffOffsets && staffIndex >= 0 ? system->staffOffsets[staffIndex] : 0);
}

ScoreObject* PreviousNoteOrRest(ScoreObject* object)
{
    ScoreObject* before = object ? object->previous : nullptr;
    return IsNoteOrRest(before) ? before : nullptr;
}

ScoreObject* PreviousChord(ScoreObject* note)
{
    return PreviousNoteOrRest(FirstChordNote(note));
}

ScoreObject* NextAfterChord(ScoreObject* note)
{
    if (!IsNoteOrRest(note))
        return nullptr;
    ScoreObject* o = FirstChordNote(note);
    const auto* first = static_cast<TimedObject*>(o);
    ObjectList* head = ListHeadOf(o);
    while (o->next && IsNoteOrRest(o->next))
    {
        const auto* next = static_cast<TimedObject*>(o->next);
        if (next->tick != first->tick || (first->tick == 0 && ListHeadOf(o->next) != head))
            break;
        o = o->next;
    }
    return o->next;
}

void UnlinkNoteFromVoice(ScoreObject* note)
{
    if (IsNoteOrRest(note))
        UnlinkObject(note);
}
