/*
 * Finds the neighbours, ends and adjoining chords of a note by walking the previous and next links
 * of its voice list. No chord object is used: InOneChord decides from the ticks whether two
 * neighbours belong together, and the other walks rest on that answer. Two functions go on into
 * the adjoining measure, one by moving the view and the other through the staff.
 */
#include "notes/ChordNavigation.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteDuration.h"
#include "notes/TimedObject.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

namespace
{
// Casts without a test, so the object must already be known to be a note or rest.
int TickOf(ScoreObject* object)
{
    return static_cast<TimedObject*>(object)->tick;
}
} // namespace

bool InOneChord(ScoreObject* a, ScoreObject* b)
{
    if (!IsNoteOrRest(a) || !IsNoteOrRest(b) || TickOf(a) != TickOf(b))
        return false;
    // Equal ticks other than 0 are enough, with no look at the lists: two notes at tick 480 in
    // different voices also answer true. The result is therefore only meaningful for neighbours,
    // while at tick 0 the list heads are compared.
    return TickOf(a) != 0 || ListHeadOf(a) == ListHeadOf(b);
}

ScoreObject* PreviousNoteOrRest(ScoreObject* object)
{
    if (!IsNoteOrRest(object) || !IsNoteOrRest(object->previous))
        return nullptr;
    return object->previous;
}

ScoreObject* PreviousChordNote(ScoreObject* object)
{
    if (!IsNoteOrRest(object))
        return nullptr;
    ScoreObject* before = object->previous;
    // An object linked to itself has no neighbour; without this test it would count as its own
    // chord partner.
    return before != object && InOneChord(object, before) ? before : nullptr;
}

ScoreObject* NextChordNote(ScoreObject* object)
{
    if (!IsNoteOrRest(object))
        return nullptr;
    ScoreObject* after = object->next;
    return after != object && InOneChord(object, after) ? after : nullptr;
}

ScoreObject* FirstChordNote(ScoreObject* object)
{
    if (!object)
        return nullptr;
    // From a list header this gives the first object of the voice, or null when the voice is
    // empty.
    if (!IsNoteOrRest(object))
        return object->next;
    ScoreObject* first = object;
    // A chain that loops back on itself ends the walk.
    while (ScoreObject* before = PreviousChordNote(first))
    {
        if (before == object)
            break;
        first = before;
    }
    return first;
}

ScoreObject* LastChordNote(ScoreObject* object)
{
    if (!object)
        return nullptr;
    if (!IsNoteOrRest(object))
        return object->next;
    ScoreObject* last = object;
    while (ScoreObject* after = NextChordNote(last))
    {
        if (after == object)
            break;
        last = after;
    }
    return last;
}

ScoreObject* PreviousChord(ScoreObject* object)
{
    if (!PreviousNoteOrRest(object))
        return nullptr;
    // Asked again from the chord's first note, because the object may be a later head: for the
    // second head of the opening chord the first test passes, yet what precedes the chord is the
    // header, and the result is null.
    ScoreObject* before = FirstChordNote(object)->previous;
    return IsNoteOrRest(before) ? before : nullptr;
}

ScoreObject* NextAfterChord(ScoreObject* object)
{
    if (!object)
        return nullptr;
    // A list header is its own end, so the result from there is the first object of the voice.
    ScoreObject* last = IsNoteOrRest(object) ? LastChordNote(object) : object;
    return last->next;
}

ScoreObject* PreviousChordAcrossMeasures(ScoreObject* note, ScoreView* view, int voice)
{
    if (!IsNoteOrRest(note) || !view)
        return nullptr;
    if (ScoreObject* before = PreviousChord(note))
        return FirstChordNote(before);
    const int measure = view->location.measureIndex;
    if (measure <= 1)
        return nullptr;
    // The view stays on the previous measure even when null is returned later, so a caller that
    // needs its old location must restore it.
    SetViewLocation(view, view->location.staffIndex, measure - 1);
    StaffMeasure* previous = view->location.staffMeasure;
    if (!previous || !previous->column)
        return nullptr;
    ScoreObject* last = LastInChain(previous->FirstInVoice(voice));
    if (!IsNoteOrRest(last))
        return nullptr;
    ScoreObject* first = FirstChordNote(last);
    // Only a chord that fills the measure to its end counts: tick 480 with a duration of 480
    // matches a length of 960, while a duration of 240 leaves a gap and gives null.
    const int end = TickOf(first) + NoteLayoutDuration(first);
    return end == previous->column->length ? first : nullptr;
}

ScoreObject* NextChordAcrossMeasures(ScoreObject* note, Staff* staff, int measureIndex, int voice,
                                     StaffMeasure** outStaffMeasure)
{
    if (ScoreObject* after = NextAfterChord(note))
        return after;
    StaffMeasure* next = staff ? staff->MeasureAt(measureIndex + 1) : nullptr;
    if (!next)
        return nullptr;
    // Written only when the search moves on to the next measure, so a caller should set it
    // beforehand to tell the two cases apart.
    if (outStaffMeasure)
        *outStaffMeasure = next;
    return next->FirstInVoice(voice);
}
