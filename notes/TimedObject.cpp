#include "notes/TimedObject.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "notes/ChordNavigation.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/gdi.h"

int TimedObject::Voice(ScoreView* view)
{
    if (!view)
        return 0;
    if (!view->location.staffMeasure)
        return ScoreView::CurrentVoice(view);
    return VoiceOfObject(view->location.staffMeasure, view, this);
}

void TimedObject::ReleaseParts(ScoreView* view, int keepParts)
{
    if (gDiscardingObjects)
        return;
    ReleaseDragImage();
    ObjectList* list = attached;
    if (!list || list == kPlaceholderList || list->typeId != ObjectType::List)
        return;
    list->DeleteFollowing(view, keepParts);
    list->previous = nullptr;
    ScoreObject* reference = list;
    list->Delete(view, &reference, keepParts);
    attached = nullptr;
}

int TimedObject::Assign(ScoreObject* object)
{
    if (!IsNoteOrRest(this) || !IsNoteOrRest(object))
        return 0;
    const auto* source = static_cast<TimedObject*>(object);
    tick = source->tick;
    nudge = source->nudge;
    durationCode = source->durationCode;
    restOffset = source->restOffset;
    staffPosition = source->staffPosition;
    otherStaffPosition = source->otherStaffPosition;
    tupletKind = source->tupletKind;
    tupletActual = source->tupletActual;
    tupletNormal = source->tupletNormal;
    enclosingTuplet = source->enclosingTuplet;
    chordSpan = source->chordSpan;
    velocity = source->velocity;
    noteheadKind = source->noteheadKind;
    releaseDelay = source->releaseDelay;
    attackDelay = source->attackDelay;
    stemLength = source->stemLength;
    SetFlagsA(source->FlagsA());
    SetFlagsB(source->FlagsB());
    SetFlagsE(source->FlagsE());
    SetFlagsF(source->FlagsF());
    SetFlagsC(static_cast<std::uint8_t>((FlagsC() & 0xF0) | (source->FlagsC() & 0x0F)));
    SetFlagsD(static_cast<std::uint8_t>((FlagsD() & 0x1E) | (source->FlagsD() & 0xE0)));
    previous = nullptr;
    next = nullptr;
    attached = nullptr;
    return 1;
}

int AtSizeClass(const TimedObject* object, int value)
{
    switch (object->size)
    {
    case 1:
        return value * 3 / 4;
    case 2:
        return value * 65 / 100;
    default:
        return value;
    }
}

int TimedObject::MatchesNextChord()
{
    ScoreObject* first = FirstChordNote(this);
    if (!IsNoteOrRest(first) || static_cast<TimedObject*>(first)->grace)
        return 0;
    ScoreObject* next = NextAfterChord(LastChordNote(first));
    if (!IsNoteOrRest(next) || static_cast<TimedObject*>(next)->grace)
        return 0;
    if (next->typeId == ObjectType::Rest)
        return 1;
    ScoreObject* a = first;
    ScoreObject* b = next;
    for (; a && b; a = NextChordNote(a), b = NextChordNote(b))
        if (static_cast<TimedObject*>(a)->staffPosition !=
            static_cast<TimedObject*>(b)->staffPosition)
            return 0;
    // Both chords must end together: the same number of heads.
    return !a && !b ? 1 : 0;
}
