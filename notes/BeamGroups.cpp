/*
 * Builds, finds, lays out again and deletes the beam groups of a view, one for each beam or
 * unbeamed chord. A beam is identified by its first chord: lookups walk the previous-in-beam links
 * back to it and compare it with each group's firstChord. Building reads the cell from the view's
 * location, so callers must stand on the right staff measure first; functions here that move the
 * location push it before and pop it after. RebeamVoice first deals with a beam carried in from an
 * earlier measure, then makes ordinary groups, then grace groups if it met any.
 */
#include "notes/BeamGroups.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "notes/BeamGroupObject.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/SelectionGrip.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

#include <cstdlib>

ScoreObject* gBeamFocusChord = nullptr;
int gBeamFocusHandle = 0;
win::POINT gBeamFocusOffset{};

namespace
{
constexpr int kFocusOffsetLimit = 64;
// Beams are short; a longer walk means the links loop.
constexpr int kBeamGroupsMaxBeamWalk = 4096;

// Unchecked cast: the caller must already know that the object is a note or rest.
TimedObject* BeamGroupsTimed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

TimedObject* ChordHead(ScoreObject* note)
{
    return IsNoteOrRest(note) ? BeamGroupsTimed(FirstChordNote(note)) : nullptr;
}

// A chord linked to itself counts as unlinked. Unlike PreviousChordInBeam and NextChordInBeam,
// this leaves such a link in place.
bool HasRealLink(const TimedObject* chord, const TimedObject* link)
{
    return link && link != chord;
}

// A new group for the chord at the view's current place; null when the
// view's pool has no room.
BeamGroupObject* MakeGroup(ScoreView* view, TimedObject* first, int voice, int gripMode,
                           int repaint)
{
    void* memory = view->pool.Alloc(static_cast<std::ptrdiff_t>(sizeof(BeamGroupObject)));
    BeamGroupObject* group = BeamGroupObject::Construct(memory, view->location.system,
                                                        view->location.staffMeasure, voice);
    if (!group)
        return nullptr;
    // The first chord and the several-chords flag are set before Layout, and Layout runs before
    // Area, which reads the corners it fills in. A link on either side is enough to make the group
    // a beam.
    group->firstChord = first;
    if (HasRealLink(first, first->previousInBeam) || HasRealLink(first, first->nextInBeam))
        group->flags |= BeamGroupObject::kSeveralChords;
    group->Layout(view);
    // Any other grip mode builds the group without grips.
    if (gripMode == kGripModeReplace || gripMode == kGripModeAdd)
        ScoreView::AddObjectGrips(view, group, gripMode);
    // Inserted right behind the list head, so the newest group comes first and is the one
    // FindBeamGroup meets first.
    InsertChainAfter(&view->beamGroups, group);
    if (repaint)
    {
        const win::RECT area = group->Area();
        group->InvalidateArea(view, &area);
    }
    return group;
}

// The group of a beam whose first chord lies in an earlier measure,
// unless the view has one; false when the pool ran out.
bool MakeCarriedGroup(ScoreView* view, TimedObject* chord, int voice, int gripMode, int repaint)
{
    TimedObject* first = FirstChordOfBeam(chord);
    // Nothing to build counts as success; false is kept for a failed allocation, which makes
    // RebeamVoice give up.
    if (!first || FindBeamGroup(view, first))
        return true;
    StaffMeasure* cell = StaffMeasureHolding(first);
    if (!cell)
        return true;
    // The group records the system and staff measure of the view's location, so the view stands on
    // the first chord's cell while it is made, then returns to the measure being rebuilt.
    PushViewLocation(view);
    StandAtStaffMeasure(view, cell);
    const bool made = MakeGroup(view, first, voice, gripMode, repaint) != nullptr;
    PopViewLocation(view);
    return made;
}

// One pass over the voice: grace chords only in the second pass. Sets
// graceMet when the first pass skipped a grace chord.
bool RebeamPass(ScoreView* view, ScoreObject* start, int voice, int gripMode, int repaint,
                bool grace, bool* graceMet)
{
    ScoreObject* object = start;
    // The guard bounds the walk, so a looping chain ends the pass after 4096 steps instead of
    // hanging.
    for (int guard = 0; object && guard < kBeamGroupsMaxBeamWalk; ++guard)
    {
        if (!IsNoteOrRest(object))
        {
            object = object->next;
            continue;
        }
        TimedObject* chord = ChordHead(object);
        // Chords of the other kind wait for the other pass, and a chord with a real previous link
        // belongs to a group made from its beam's first chord. Without the second test each later
        // chord of a beam would get a group of its own.
        if (chord->IsGrace() != grace || HasRealLink(chord, chord->previousInBeam))
        {
            if (chord->IsGrace() && !grace)
                *graceMet = true;
            object = NextAfterChord(chord);
            continue;
        }
        if (!MakeGroup(view, chord, voice, gripMode, repaint))
            return false;
        // Follows the beam to its last chord so that the outer walk resumes behind it. Grace
        // chords linked into an ordinary beam are noted on the way, because the outer walk jumps
        // over them.
        TimedObject* last = chord;
        for (int step = 0; step < kBeamGroupsMaxBeamWalk; ++step)
        {
            TimedObject* next = NextChordInBeam(last);
            if (!next)
                break;
            if (next->IsGrace() && !grace)
                *graceMet = true;
            // The beam goes on in the next measure: nothing of this
            // measure follows it.
            if (next->beamStartOffset != chord->beamStartOffset)
                return true;
            last = next;
        }
        object = NextAfterChord(last);
    }
    return true;
}
} // namespace

void StandAtStaffMeasure(ScoreView* view, StaffMeasure* cell)
{
    ViewLocation& at = view->location;
    if (!cell || at.staffMeasure == cell || !cell->staff)
        return;
    const int staff = cell->staff->staffNumber;
    const int measure = cell->column ? cell->column->index : at.measureIndex;
    // This may fail to reach the cell, so the result is checked below. If it did, the cell's own
    // staff, measure and column are written in by hand and the system stays as SetViewLocation
    // left it. A cell without a column keeps the measure index the view had.
    SetViewLocation(view, staff, measure);
    if (at.staffMeasure == cell)
        return;
    at.staff = cell->staff;
    at.staffIndex = staff;
    at.measureIndex = measure;
    at.staffMeasure = cell;
    at.column = cell->column;
}

void SaveBeamFocus(ScoreObject* firstChord, int handle, win::POINT offset)
{
    gBeamFocusChord = firstChord;
    gBeamFocusHandle = handle;
    // Each component is tested by itself: an offset of (70, -64) is stored as (0, -64).
    gBeamFocusOffset.x = std::abs(offset.x) > kFocusOffsetLimit ? 0 : offset.x;
    gBeamFocusOffset.y = std::abs(offset.y) > kFocusOffsetLimit ? 0 : offset.y;
}

void ClearBeamFocus()
{
    gBeamFocusChord = nullptr;
    gBeamFocusHandle = 0;
    gBeamFocusOffset = {};
}

TimedObject* PreviousChordInBeam(ScoreObject* note)
{
    TimedObject* chord = ChordHead(note);
    if (!chord)
        return nullptr;
    // This writes to the note itself, not just to the result: the self link is gone for later
    // readers too.
    if (chord->previousInBeam == chord)
        chord->previousInBeam = nullptr;
    return chord->previousInBeam;
}

TimedObject* NextChordInBeam(ScoreObject* note)
{
    TimedObject* chord = ChordHead(note);
    if (!chord)
        return nullptr;
    if (chord->nextInBeam == chord)
        chord->nextInBeam = nullptr;
    return chord->nextInBeam;
}

TimedObject* FirstChordOfBeam(ScoreObject* note)
{
    TimedObject* chord = ChordHead(note);
    // The step limit ends the walk on looping links; the chord reached by then is returned, so the
    // result need not be a true first chord in that case.
    for (int step = 0; chord && step < kBeamGroupsMaxBeamWalk; ++step)
    {
        TimedObject* before = PreviousChordInBeam(chord);
        if (!before)
            break;
        chord = ChordHead(before);
    }
    return chord;
}

StaffMeasure* StaffMeasureHolding(ScoreObject* note)
{
    // The owner is found through the voice's list head, whose previous pointer leads to the object
    // holding the list. The type test rejects notes kept in some other kind of owner.
    ObjectList* head = IsNoteOrRest(note) ? ListHeadOf(note) : nullptr;
    ScoreObject* owner = head ? head->previous : nullptr;
    return owner && owner->typeId == ObjectType::StaffMeasure ? static_cast<StaffMeasure*>(owner)
                                                              : nullptr;
}

BeamGroupObject* FindBeamGroup(ScoreView* view, ScoreObject* note)
{
    TimedObject* first = view ? FirstChordOfBeam(note) : nullptr;
    if (!first)
        return nullptr;
    for (ScoreObject* o = view->beamGroups.First(); o; o = o->next)
        if (o->typeId == ObjectType::BeamGroup &&
            static_cast<BeamGroupObject*>(o)->firstChord == first)
            return static_cast<BeamGroupObject*>(o);
    return nullptr;
}

ScoreObject* CreateBeamGroup(ScoreView* view, ScoreObject* note, int voice, int gripMode,
                             int repaint)
{
    TimedObject* first = view ? FirstChordOfBeam(note) : nullptr;
    if (!first)
        return nullptr;
    PushViewLocation(view);
    // The cell is that of the first chord, not of the note passed in, so a beam crossing a barline
    // is always placed in the measure where it starts.
    StandAtStaffMeasure(view, StaffMeasureHolding(first));
    MakeGroup(view, first, voice, gripMode, repaint);
    PopViewLocation(view);
    return nullptr;
}

int RebeamVoice(ScoreView* view, int voice, int gripMode, int repaint)
{
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    ScoreObject* start =
        cell && voice >= 0 && voice < StaffMeasure::kVoices ? cell->FirstInVoice(voice) : nullptr;
    // An empty voice, a voice number out of range or a view without a current cell is no failure:
    // there is nothing to build.
    if (!start)
        return 1;
    // A nonzero offset on the voice's first chord means that its beam began in an earlier measure.
    if (IsNoteOrRest(start) && ChordHead(start)->beamStartOffset != 0)
    {
        TimedObject* carried = ChordHead(start);
        if (!MakeCarriedGroup(view, carried, voice, gripMode, repaint))
            return 0;
        const int offset = carried->beamStartOffset;
        // Skips the chords of the carried beam. With offsets 1, 1, 0, 0 the passes start at the
        // third chord; with 2, 2, 1 the walk stops on a chord that is still carried, and the voice
        // is left there. An object that is not a note or rest also stops the skip, and RebeamPass
        // steps over it.
        while (IsNoteOrRest(start) && ChordHead(start)->beamStartOffset >= offset)
            start = NextAfterChord(start);
        if (IsNoteOrRest(start) && ChordHead(start)->beamStartOffset != 0)
            return 1;
    }
    bool graceMet = false;
    if (!RebeamPass(view, start, voice, gripMode, repaint, false, &graceMet))
        return 0;
    // The second pass starts from the same place and runs only if the first met a grace chord,
    // which saves a walk for most voices without any.
    if (graceMet && !RebeamPass(view, start, voice, gripMode, repaint, true, &graceMet))
        return 0;
    return 1;
}

int RebeamAllVoices(ScoreView* view, int gripMode, int repaint, int voice)
{
    if (!view)
        return 0;
    const std::uint8_t mask = view->voiceMask;
    int ok = 1;
    // The given voice is built last, so its groups end up at the front of the view's list: for
    // voice 2 the order is 0, 1, 3, 2. The first failure stops the rest.
    for (int v = 0; v < StaffMeasure::kVoices && ok; ++v)
        if (v != voice)
            ok = RebeamVoice(view, v, gripMode, repaint);
    if (ok)
        ok = RebeamVoice(view, voice, gripMode, repaint);
    view->voiceMask = mask;
    return ok;
}

void RepaintNoteBeamGroup(ScoreView* view, ScoreObject* note)
{
    if (!view)
        return;
    BeamGroupObject* group = FindBeamGroup(view, note);
    if (!group)
    {
        ScoreView::AddInvalidCoords(view, 0, 0, 0, 0, 0);
        return;
    }
    const win::RECT area = group->Area();
    group->InvalidateArea(view, &area);
}

void RelayoutColumnBeamGroups(ScoreView* view, const MeasureColumn* column)
{
    if (!view || !column)
        return;
    for (ScoreObject* o = view->beamGroups.First(); o; o = o->next)
    {
        if (o->typeId != ObjectType::BeamGroup)
            continue;
        auto* group = static_cast<BeamGroupObject*>(o);
        // Matched by the cell the group was built on, which for a beam crossing a barline is the
        // one holding its first chord.
        if (!group->staffMeasure || group->staffMeasure->column != column)
            continue;
        // The old area has to be taken before Layout replaces the corners, or the group's former
        // image would stay on screen where it moved away.
        const win::RECT before = group->Area();
        group->InvalidateArea(view, &before);
        group->Layout(view);
        const win::RECT after = group->Area();
        group->InvalidateArea(view, &after);
    }
}

void DeleteNoteBeamGroup(ScoreView* view, ScoreObject* note, int repaintFirst)
{
    BeamGroupObject* group = FindBeamGroup(view, note);
    if (!group)
        return;
    if (repaintFirst)
    {
        // The area must be read now, since Delete hands the group's memory back to the pool.
        const win::RECT area = group->Area();
        group->InvalidateArea(view, &area);
    }
    group->Delete(view, nullptr, 0);
}

void UpdateBeamAttachments(ScoreObject* firstNote, ScoreView* view)
{
    TimedObject* chord = view ? FirstChordOfBeam(firstNote) : nullptr;
    if (!chord)
        return;
    PushViewLocation(view);
    // The walk starts at the beam's first chord whichever note was given, and visits each note of
    // each chord, because attachments hang on single notes. The step limit ends it on looping
    // links.
    for (int step = 0; chord && step < kBeamGroupsMaxBeamWalk;
         ++step, chord = NextChordInBeam(chord))
        for (ScoreObject* note = chord; note; note = NextChordNote(note))
            for (ScoreObject* a = FirstAttachedObject(note); a; a = a->next)
            {
                SelectionGrip* grip = ScoreView::FindObjectGrip(view, a);
                // Attachments without a grip in this view are left as they are, including the tick
                // of a chord symbol.
                if (!grip)
                    continue;
                if (a->typeId == ObjectType::Slur)
                    a->OnChanged(reinterpret_cast<ObjectValue>(view));
                else
                {
                    // A chord symbol follows its note in time, then lines
                    // up the others with it.
                    if (a->typeId == ObjectType::ChordSymbol)
                        static_cast<TextBearingObject*>(a)->anchor.tick =
                            static_cast<TimedObject*>(note)->tick;
                    a->FollowOwner(reinterpret_cast<ObjectValue>(grip), 0, 0, 0);
                }
            }
    PopViewLocation(view);
}
