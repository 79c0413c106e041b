/*
 * Keeps slurs and ties in step with notes whose staff positions change. The work comes in two
 * halves around that change: the first binds the free slurs to notes and sets the mark bit on the
 * note returned, the second finds those marks, refits the slurs, detaches them again and rebuilds
 * the ties. The mark bit is the sole link between the halves, so nothing may clear it in between.
 * Both move the view's location from place to place while they work, and save it first and restore
 * it at the end.
 */
#include "notes/TransposeSlurs.h"

#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteServices.h"
#include "notes/SlurObject.h"
#include "notes/SlurShapes.h"
#include "notes/TieServices.h"
#include "notes/TieTargets.h"
#include "notes/TimedObject.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <cstring>
#include <vector>

namespace
{
int StaffIndexOf(ScoreDocument* document, const Staff* staff)
{
    // Staffs count from 1, which leaves 0 free to mean not found; a null document ends the loop at
    // once and gives 0 too.
    for (int s = 1; document && s <= document->staffCount; ++s)
        if (document->StaffAt(s) == staff)
            return s;
    return 0;
}

bool InRange(int measure, int tick, int first, int firstTick, int last, int lastTick)
{
    // Both ends belong to the range. From measure 3 tick 512 to measure 5 tick 1024, tick 1024 of
    // measure 5 is inside and 1025 is not, while measure 4 counts whole.
    if (measure < first || measure > last)
        return false;
    if (measure == first && tick < firstTick)
        return false;
    return !(measure == last && tick > lastTick);
}

// Runs f for every note or rest of the staff's measures in the range.
template <typename F>
void ForEachNote(ScoreDocument* document, int staff, int first, int firstTick, int last,
                 int lastTick, F&& f)
{
    for (int m = first; m <= last; ++m)
    {
        // A missing staff measure is passed over. A voice is followed up to its first object that
        // is neither note nor rest, and f must leave the note in its list, since the walk reads
        // its next link afterwards.
        StaffMeasure* cell = StaffMeasureAt(document, staff, m);
        for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o && IsNoteOrRest(o); o = o->next)
                if (InRange(m, o->Tick(), first, firstTick, last, lastTick))
                    f(static_cast<TimedObject*>(o), m, v);
    }
}

void Stand(ScoreView* view, int staff, int measure, int voice)
{
    // The voice is written last, so whatever the location call leaves there does not count.
    SetViewLocationInSystem(view, SystemOfMeasure(view, measure), staff, measure);
    view->location.currentVoice = static_cast<std::uint8_t>(voice);
}

int ArchSign(const SlurObject* slur)
{
    // Tells on which side the slur bends by comparing the heights of its first two points; equal
    // heights count as 1.
    return slur->points[1].dy < slur->points[0].dy ? -1 : 1;
}
} // namespace

void RebuildSlursInRange(Staff* staff, ScoreView* view, int firstMeasure, int firstTick,
                         int lastMeasure, int lastTick)
{
    ScoreDocument* document = view ? view->document : nullptr;
    const int index = StaffIndexOf(document, staff);
    if (!index)
        return;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    for (int m = firstMeasure; m <= lastMeasure; ++m)
    {
        StaffMeasure* cell = StaffMeasureAt(document, index, m);
        // The slurs are gathered before one is attached, because attaching may relink a slur and
        // the walk follows the next links of this same list.
        std::vector<SlurObject*> free;
        for (ScoreObject* o = cell ? cell->FirstAttached() : nullptr; o; o = o->next)
            if (o->typeId == ObjectType::Slur &&
                InRange(m, o->Tick(), firstMeasure, firstTick, lastMeasure, lastTick))
                free.push_back(static_cast<SlurObject*>(o));
        for (SlurObject* slur : free)
        {
            Stand(view, index, m, 0);
            // The mark is how RebuildTiesAndSlursInRange later knows which notes hold a slur bound
            // for the change.
            if (ScoreObject* note = slur->AttachToNearestNotes(view))
                static_cast<TimedObject*>(note)->mark = 1;
        }
    }
    RestoreViewLocation(&saved);
}

void RebuildTiesAndSlursInRange(Staff* staff, ScoreView* view, int firstMeasure, int firstTick,
                                int lastMeasure, int lastTick, int averageStepShift)
{
    ScoreDocument* document = view ? view->document : nullptr;
    const int index = StaffIndexOf(document, staff);
    if (!index)
        return;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    // Free slurs move with the notes.
    for (int m = firstMeasure; averageStepShift && m <= lastMeasure; ++m)
    {
        // A shift of 0 skips this loop altogether. At 64 units a step, a shift of 3 adds 192 to dy
        // of each point.
        StaffMeasure* cell = StaffMeasureAt(document, index, m);
        for (ScoreObject* o = cell ? cell->FirstAttached() : nullptr; o; o = o->next)
            if (o->typeId == ObjectType::Slur)
                for (AnchoredPosition& p : static_cast<SlurObject*>(o)->points)
                    p.dy = static_cast<std::int16_t>(p.dy + Staff::kStepUnits * averageStepShift);
    }
    // The slurs and other objects of the changed notes follow them.
    std::vector<TimedObject*> marked;
    ForEachNote(document, index, firstMeasure, firstTick, lastMeasure, lastTick,
                [&](TimedObject* note, int m, int v)
                {
                    // Marked notes are noted down here and treated after the walk, since detaching
                    // a slur changes the attached list that the loop below follows.
                    if (note->mark)
                        marked.push_back(note);
                    for (ScoreObject* a = FirstAttachedObject(note); a; a = a->next)
                    {
                        // The location is set afresh for each object, so a handler that moves the
                        // view does not mislead the next one.
                        Stand(view, index, m, v);
                        // Ties are left out because they are made again further down.
                        if (a->typeId == ObjectType::Tie)
                            continue;
                        if (a->typeId != ObjectType::Slur)
                        {
                            a->OnChanged(reinterpret_cast<ObjectValue>(view));
                            continue;
                        }
                        auto* slur = static_cast<SlurObject*>(a);
                        // A slur in two parts is fitted once, through its start part; the partner
                        // gets its points from there.
                        if (slur->IsEndPart())
                            continue;
                        // The copy keeps the old shape, since the fit overwrites the points in
                        // place.
                        SlurObject before = *slur;
                        slur->update = 1;
                        if (FitSlurShape(slur, view) && ArchSign(slur) != ArchSign(&before))
                        {
                            // The new shape bends to the other side, so the old one comes back,
                            // and the partner gets it too so that both parts agree.
                            std::memcpy(slur->points, before.points, sizeof slur->points);
                            std::memcpy(slur->inner, before.inner, sizeof slur->inner);
                            if (slur->partner)
                            {
                                std::memcpy(slur->partner->points, before.points,
                                            sizeof slur->points);
                                std::memcpy(slur->partner->inner, before.inner, sizeof slur->inner);
                            }
                        }
                    }
                });
    // Slurs bound for the change go back to their measures.
    for (TimedObject* note : marked)
    {
        // Cleared at once, so that a later change does not take this note for one of its own.
        note->mark = 0;
        for (ScoreObject* a = FirstAttachedObject(note); a; a = a->next)
            if (a->typeId == ObjectType::Slur && !static_cast<SlurObject*>(a)->IsEndPart())
            {
                static_cast<SlurObject*>(a)->DetachToMeasure(view);
                // The loop has to end here: the slur has just left the list, and its next link no
                // longer leads through the note's objects.
                break;
            }
    }
    // The ties of every voice are made again.
    for (int m = firstMeasure; m <= lastMeasure; ++m)
    {
        StaffMeasure* cell = StaffMeasureAt(document, index, m);
        for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
        {
            ScoreObject* first = cell->FirstInVoice(v);
            if (!IsNoteOrRest(first))
                continue;
            // The tie builder gets its place from the view, so the view must stand on this measure
            // and voice first.
            Stand(view, index, m, v);
            RebuildChordTies(view, first, v, 1);
        }
    }
    // An end no tie reaches any more loses its bit (the search clears it).
    ForEachNote(document, index, firstMeasure, 0, lastMeasure, 0xFFFF,
                [&](TimedObject* note, int m, int v)
                {
                    // The call is made for its effect on the tie-end bit; the links it returns
                    // belong to this code and are freed straight away. Ticks 0 to 0xFFFF take in
                    // whole measures, as tick has 16 bits.
                    if (note->tieEnds)
                        FreeTieLinks(FindTieSources(document, note, index, m, v, 0));
                });
    RestoreViewLocation(&saved);
}
