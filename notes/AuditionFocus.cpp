// Stepping the focus from note to note with Tab and Ctrl+Tab.
#include "notes/Audition.h"

#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"
#include "render/SelectionGrip.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

namespace
{
// The pointer goes this far left of a chord's anchor first, so that the
// move onto the anchor is a move.
constexpr int kApproachOffset = 2;

TimedObject* AsTimed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

// Null for a null cell as well as for an empty voice, so the result of GoToMeasure can be passed
// in unchecked.
ScoreObject* LastInVoice(StaffMeasure* cell, int voice)
{
    ScoreObject* last = nullptr;
    for (ScoreObject* o = cell ? cell->FirstInVoice(voice) : nullptr; o; o = o->next)
        last = o;
    return last;
}

// The first chord of the voice at or after the pointer's tick.
ScoreObject* ChordAtOrAfterPointer(ScoreView* view, StaffMeasure* cell, int voice)
{
    // The pointer's x becomes a tick first: at tick 480, with chords at 0, 240 and 720, the chord
    // at 720 is found.
    const int tick = TickAtX(view, view->insertionPoint.x);
    for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
        if (TimedObject* t = AsTimed(o); t && t->tick >= tick)
            return FirstChordNote(o);
    return nullptr;
}

// A view without a system counts as standing at both its first and its last measure, so stepping
// out of the measure is refused.
bool IsFirstOfSystem(ScoreView* view)
{
    const ScoreSystem* system = view->location.system;
    return !system || view->location.measureIndex <= system->firstMeasure;
}

bool IsLastOfSystem(ScoreView* view)
{
    const ScoreSystem* system = view->location.system;
    return !system || view->location.measureIndex >= system->lastMeasure;
}

// Makes another measure of the same staff current; its staff measure or null.
StaffMeasure* GoToMeasure(ScoreView* view, int measure)
{
    // The staff index is kept. The current system is used while it holds the measure; otherwise
    // the system is looked up in the view. Measures count from 1.
    ScoreSystem* system = view->location.system;
    if (!system || measure < system->firstMeasure || measure > system->lastMeasure)
        system = SystemOfMeasure(view, measure);
    if (!system || !view->document || measure < 1 || measure > view->document->measureCount)
        return nullptr;
    SetViewLocationInSystem(view, system, view->location.staffIndex, measure);
    // The location is read back, so that a switch that did not arrive at the measure yields null
    // and not the staff measure of another one.
    return view->location.measureIndex == measure ? view->location.staffMeasure : nullptr;
}

void DescribeObject(ScoreView* view, ScoreObject* object)
{
    if (TimedObject* t = AsTimed(object))
        t->StatusText(view);
}

// Next measure of the system: its voice's first object is focused.
void FocusFirstOfNextMeasure(ScoreView* view, int voice)
{
    // Tab stops at the last measure of the system; of the forward steps only StepFocusNextChord
    // goes on into the next system.
    if (IsLastOfSystem(view))
        return;
    StaffMeasure* next = GoToMeasure(view, view->location.measureIndex + 1);
    // When the voice is empty there, the view stays in the new measure and nothing sounds.
    if (ScoreObject* first = next ? next->FirstInVoice(voice) : nullptr)
        FocusAndSound(next, view, first, voice);
}

// The object the focus stands on: the note a note handle refers to, else
// the voice's note under the pointer.
ScoreObject* CurrentObject(ScoreView* view, SelectionGrip* grip, int voice)
{
    if (grip && AsTimed(grip->referencedNote))
        return grip->referencedNote;
    return HitTestVoice(view, voice);
}

void StepForward(StaffMeasure* cell, ScoreView* view, SelectionGrip* grip, int voice)
{
    ScoreObject* current = CurrentObject(view, grip, voice);
    if (!current)
    {
        if (ScoreObject* target = ChordAtOrAfterPointer(view, cell, voice))
            FocusAndSound(cell, view, target, voice);
        else
            FocusFirstOfNextMeasure(view, voice);
        return;
    }
    // Anything but a note or rest as the next object ends the walk through this measure, just as
    // the end of the chain does.
    if (ScoreObject* target = AsTimed(current->next))
        FocusAndSound(cell, view, target, voice);
    else
        FocusFirstOfNextMeasure(view, voice);
}

bool MayGoToPreviousMeasure(ScoreView* view)
{
    return !IsFirstOfSystem(view) && view->location.measureIndex >= 2;
}

// Shift+Tab without a note under the pointer.
void StepBackFromPointer(StaffMeasure* cell, ScoreView* view, int voice)
{
    ScoreObject* chord = ChordAtOrAfterPointer(view, cell, voice);
    if (!chord)
    {
        // No chord lies at or after the pointer, so the step back lands on the voice's last
        // object.
        if (ScoreObject* last = LastInVoice(cell, voice))
            FocusAndSound(cell, view, last, voice);
        return;
    }
    if (ScoreObject* before = PreviousNoteOrRest(chord))
    {
        // This step only moves the pointer and shows the status; unlike the other branches it
        // sounds nothing.
        MovePointerToObject(view, before);
        DescribeObject(view, before);
        return;
    }
    if (MayGoToPreviousMeasure(view))
        FocusLastOfPreviousMeasure(view, voice);
}

void StepBackward(StaffMeasure* cell, ScoreView* view, int voice)
{
    if (!cell->FirstInVoice(voice))
    {
        if (MayGoToPreviousMeasure(view))
            FocusLastOfPreviousMeasure(view, voice);
        return;
    }
    ScoreObject* current = HitTestVoice(view, voice);
    if (!current)
    {
        StepBackFromPointer(cell, view, voice);
        return;
    }
    // The walk goes down through the notes of the chord first, and leaves for the previous chord
    // only when none is left.
    ScoreObject* target = PreviousChordNote(current);
    if (!target)
        target = PreviousChord(current);
    if (target)
        FocusAndSound(cell, view, target, voice);
    else if (!IsFirstOfSystem(view))
        FocusLastOfPreviousMeasure(view, voice);
}

// The chord's top note is sounded with the pointer arriving from its left.
void FocusChord(StaffMeasure* cell, ScoreView* view, ScoreObject* target, int voice)
{
    TimedObject* timed = AsTimed(target);
    win::POINT anchor{};
    // Without an anchor point the chord is neither approached nor sounded.
    if (!timed || !timed->AnchorPoint(view, &anchor))
        return;
    MoveMouseTo(view, anchor.x - kApproachOffset, anchor.y);
    FocusAndSound(cell, view, target, voice);
}
} // namespace

void MovePointerToObject(ScoreView* view, ScoreObject* object)
{
    TimedObject* timed = AsTimed(object);
    win::POINT anchor{};
    if (!view || !timed || !timed->AnchorPoint(view, &anchor))
        return;
    // Off the page nothing moves.
    MoveMouseAndLocate(view, anchor.x, anchor.y);
}

void FocusAndSound(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* object, int voice)
{
    if (!staffMeasure || !view || !object)
        return;
    // The order matters: the old pedal is lifted and pressed again before the note-on, so earlier
    // notes do not ring on. The note sounds while the status and the pointer are updated, then the
    // pedal and the note are released.
    AuditionRepedal(staffMeasure->staff, voice);
    AuditionNote(staffMeasure, object, 1, voice);
    DescribeObject(view, object);
    MovePointerToObject(view, object);
    AuditionRelease(staffMeasure, object, voice);
}

void FocusLastOfPreviousMeasure(ScoreView* view, int voice)
{
    if (!view || view->location.measureIndex < 2)
        return;
    StaffMeasure* previous = GoToMeasure(view, view->location.measureIndex - 1);
    if (ScoreObject* last = LastInVoice(previous, voice))
        FocusAndSound(previous, view, last, voice);
}

void StepFocusNote(StaffMeasure* staffMeasure, ScoreView* view, int direction, SelectionGrip* grip,
                   int voice)
{
    if (!staffMeasure || !view)
        return;
    // Any direction other than 0 steps back. The grip plays no part there: the backward step
    // starts from the voice's note under the pointer.
    if (direction != 0)
    {
        StepBackward(staffMeasure, view, voice);
        return;
    }
    // The pedal is lifted even when the step then finds nothing to focus.
    AuditionSustain(staffMeasure->staff, 0, voice);
    if (!staffMeasure->FirstInVoice(voice))
        FocusFirstOfNextMeasure(view, voice);
    else
        StepForward(staffMeasure, view, grip, voice);
}

void StepFocusNextChord(StaffMeasure* staffMeasure, ScoreView* view, ScoreObject* note, int voice)
{
    if (!staffMeasure || !view)
        return;
    // Without a note the step starts at the voice's first object in this measure, and the next
    // measure is not tried.
    ScoreObject* target = note ? NextAfterChord(note) : staffMeasure->FirstInVoice(voice);
    StaffMeasure* cell = staffMeasure;
    if (note && !AsTimed(target))
    {
        const int next = view->location.measureIndex + 1;
        // The next measure is looked at through the staff before the view moves, so a missing
        // measure or an empty voice leaves the view where it is.
        StaffMeasure* nextCell =
            staffMeasure->staff ? staffMeasure->staff->MeasureAt(next) : nullptr;
        target = nextCell && next <= view->document->measureCount ? nextCell->FirstInVoice(voice)
                                                                  : nullptr;
        // The cell is replaced by the one the view arrived at, since the note must be sounded with
        // its own staff measure.
        if (!target || !(cell = GoToMeasure(view, next)))
            return;
    }
    FocusChord(cell, view, target, voice);
}

void StepFocusPreviousChord(ScoreView* view, ScoreObject* note, int voice)
{
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    if (!cell || !note)
        return;
    ScoreObject* previous = PreviousChord(note);
    ScoreObject* target = previous ? FirstChordNote(previous) : nullptr;
    const int from = view->location.measureIndex;
    if (!target && from >= 2)
    {
        // Here the view moves first and is searched afterwards. From measure 5 it goes to 4; if
        // the voice is empty there, it is sent back to 5 and nothing sounds.
        cell = GoToMeasure(view, from - 1);
        ScoreObject* last = LastInVoice(cell, voice);
        if (!last)
        {
            GoToMeasure(view, from);
            return;
        }
        target = FirstChordNote(last);
    }
    if (target)
        FocusChord(cell, view, target, voice);
}
