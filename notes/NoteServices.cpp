/*
 * Turns a note's tick, nudge and staff position into page coordinates and answers related
 * questions about staves and repeat signs. Horizontal positions go from the view's current measure
 * to a slot in its system, from the slot to the x where ticks start, and then add the tick and the
 * nudge. Slot data comes from the view's own records when they apply, otherwise from the shared
 * gColumnRecords. Vertical positions go through the staff, or through the neighbouring staff for a
 * cross-staff note. The results depend on the view's location, so it must be set to the note's
 * measure first.
 */
#include "notes/NoteServices.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/AccidentalObject.h"
#include "notes/TimedObject.h"
#include "render/ColumnRecords.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureXRecord.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

namespace
{
// Page units per nudge step: a nudge of 3 moves a note 48 units.
constexpr int kNudgeUnit = 16;

// Null when the note has no owner or its owner is not a staff measure.
StaffMeasure* StaffMeasureOf(ScoreObject* note)
{
    ScoreObject* owner = OwnerOf(note);
    return owner && owner->typeId == ObjectType::StaffMeasure ? static_cast<StaffMeasure*>(owner)
                                                              : nullptr;
}

// Accepts a null cell, which lets callers pass the result of MeasureAt directly. One-bar and
// two-bar signs count alike.
bool StartsWithMeasureRepeat(const StaffMeasure* cell)
{
    ScoreObject* first = cell ? cell->FirstInVoice(0) : nullptr;
    if (!first || first->typeId != ObjectType::Note)
        return false;
    const int kind = static_cast<TimedObject*>(first)->noteheadKind;
    return kind == TimedObject::kTwoBarRepeatHead || kind == TimedObject::kOneBarRepeatHead;
}
} // namespace

// The attached field can be null, the placeholder or something other than a list, so all three are
// ruled out before next is read.
ScoreObject* FirstAttachedObject(ScoreObject* object)
{
    if (!IsNoteOrRest(object))
        return nullptr;
    ObjectList* list = static_cast<TimedObject*>(object)->attached;
    if (!list || list == kPlaceholderList || list->typeId != ObjectType::List)
        return nullptr;
    return list->next;
}

namespace
{
// The mirrored column records describe one system at a time (the last one
// laid out); a system the view has laid out reads the view's own records.
const MeasureXRecord* OwnRecord(ScoreView* view, const ScoreSystem* system, int slot)
{
    // Slot 1 is the system's first measure: in a system starting at measure 9, slot 3 is measure
    // 11. Slot 0 has no measure and gives null, which sends callers to gColumnRecords.
    if (LaysOutSystem(view, system))
        return slot >= 1 ? LaidOutRecordOfMeasure(view, system, system->firstMeasure + slot - 1)
                         : nullptr;
    // A match in slot 1 means gColumnRecords already describes this system, so null is returned
    // and the shared records are used.
    if (!view || !system || gColumnRecords[1].measureIndex == system->firstMeasure)
        return nullptr;
    const MeasureXRecord* r = MeasureXRecordAt(view, SystemRecordRow(system, view), slot);
    // A record with both startX and contentX at 0 is treated as not filled in.
    return r && (r->startX != 0 || r->contentX != 0) ? r : nullptr;
}
} // namespace

// A slot outside the record table gives the system's x, or 0 without a system.
int MeasureStartX(ScoreView* view, ScoreSystem* system, int slot)
{
    const int systemX = system ? system->x : 0;
    if (slot < 0 || slot >= kColumnRecordSlots)
        return systemX;
    if (const MeasureXRecord* r = OwnRecord(view, system, slot))
        return systemX + r->contentX;
    return systemX + gColumnRecords[slot].tickOriginX;
}

int CurrentMeasureSlot(ScoreView* view)
{
    if (!view)
        return 0;
    const int measure = view->location.measureIndex;
    const ScoreSystem* system = view->location.system;
    // The view's own records come first, because the shared ones may describe another system. Next
    // the shared slots are searched from 1 for the measure, and last comes the slot stored in the
    // location.
    if (system && measure >= system->firstMeasure && measure <= system->lastMeasure &&
        OwnRecord(view, system, SystemSlotOfMeasure(system, measure)))
        return SystemSlotOfMeasure(system, measure);
    for (int slot = 1; measure > 0 && slot < kColumnRecordSlots; ++slot)
        if (gColumnRecords[slot].measureIndex == measure)
            return slot;
    return view->location.slotInSystem;
}

// For example, a measure start of 2000, a tick x of 300 and a nudge of 2 give 2332. Without a
// column the tick adds nothing.
int NoteX(ScoreObject* note, ScoreView* view)
{
    if (!IsNoteOrRest(note) || !view)
        return 0;
    const auto* t = static_cast<TimedObject*>(note);
    const ViewLocation& at = view->location;
    const int tickX = at.column ? at.column->TickToX(t->tick) : 0;
    return MeasureStartX(view, at.system, CurrentMeasureSlot(view)) + tickX + kNudgeUnit * t->nudge;
}

int NoteXAcrossMeasures(ScoreObject* note, ScoreView* view)
{
    if (!IsNoteOrRest(note) || !view)
        return 0;
    const int offset = static_cast<TimedObject*>(note)->beamStartOffset;
    if (offset == 0)
        return NoteX(note, view);
    // NoteX reads the measure from the view's location, so the location is moved first and popped
    // before returning, leaving the caller's view as it was.
    PushViewLocation(view);
    SetViewLocation(view, view->location.staffIndex, view->location.measureIndex + offset);
    const int x = NoteX(note, view);
    PopViewLocation(view);
    return x;
}

// Starts from the staff that owns the note and uses defaultStaff when there is none. With three
// staves, a note on staff 3 crossing down stays on 3, and one on staff 1 crossing up stays on 1.
// Without a document a downward crossing also stays put.
int CrossStaffIndex(ScoreObject* note, ScoreDocument* document, int defaultStaff)
{
    if (!IsNoteOrRest(note))
        return defaultStaff;
    const StaffMeasure* cell = StaffMeasureOf(note);
    int index = cell && cell->staff ? cell->staff->staffNumber : defaultStaff;
    const auto* t = static_cast<TimedObject*>(note);
    if (!t->crossStaff)
        return index;
    const int count = document ? document->staffCount : index;
    if (t->crossToAbove)
        return index > 1 ? index - 1 : index;
    return index < count ? index + 1 : index;
}

int NoteY(ScoreObject* note, ScoreView* view)
{
    if (!IsNoteOrRest(note) || !view)
        return 0;
    const auto* t = static_cast<TimedObject*>(note);
    ScoreSystem* system = view->location.system;
    // A cross-staff note is placed by otherStaffPosition, even when the index was held at the
    // first or last staff. If that staff can't be found, the note falls back to its own staff and
    // staffPosition.
    if (t->crossStaff && view->document)
    {
        const int index = CrossStaffIndex(note, view->document, view->location.staffIndex);
        if (const Staff* other = view->document->StaffAt(index))
            return other->StepToY(system, t->otherStaffPosition);
    }
    const Staff* staff = view->location.staff;
    if (!staff)
        return system ? system->y + Staff::kStepUnits * t->staffPosition : 0;
    return staff->StepToY(system, t->staffPosition);
}

int NotePosition(ScoreObject* note, ScoreView* view, win::POINT* out)
{
    if (!IsNoteOrRest(note) || !out)
        return 0;
    out->x = NoteX(note, view);
    out->y = NoteY(note, view);
    return 1;
}

// Measure 1 always gives 0, since a repeat sign needs a measure before it. If measure 4 is empty
// in voice 0 and measure 5 starts with a sign, measure 4 gives 1 and measure 5 gives 2; with a
// note in measure 4, they give 0 and 3.
int RepeatMeasureState(ScoreDocument* document, int staffNumber, int measureIndex)
{
    if (measureIndex < 2 || !document || staffNumber < 1 || staffNumber > document->staffCount)
        return 0;
    const Staff* staff = document->StaffAt(staffNumber);
    const StaffMeasure* cell = staff ? staff->MeasureAt(measureIndex) : nullptr;
    if (!cell)
        return 0;
    if (StartsWithMeasureRepeat(cell))
    {
        const StaffMeasure* before = staff->MeasureAt(measureIndex - 1);
        return before && before->FirstInVoice(0) ? 3 : 2;
    }
    if (!cell->FirstInVoice(0) && StartsWithMeasureRepeat(staff->MeasureAt(measureIndex + 1)))
        return 1;
    return 0;
}

// Takes the flags and staff number directly, so it works without a note object. At the first or
// last staff the index stays unchanged.
Staff* StaffForCrossStaff(ScoreDocument* document, int crossStaff, int toStaffAbove, int staffIndex)
{
    if (!document)
        return nullptr;
    int index = staffIndex;
    if (crossStaff && toStaffAbove && index > 1)
        --index;
    else if (crossStaff && !toStaffAbove && index < document->staffCount)
        ++index;
    return document->StaffAt(index);
}

int StaffLineY(ScoreSystem* system, int crossStaff, int toStaffAbove, int staffIndex)
{
    if (!system)
        return 0;
    // The document is needed just for the staff count, so without a page a downward crossing stays
    // on its own staff while an upward one still works.
    const ScoreDocument* document = system->page ? system->page->document : nullptr;
    int index = staffIndex;
    if (crossStaff && toStaffAbove && index > 1)
        --index;
    else if (crossStaff && !toStaffAbove && document && index < document->staffCount)
        ++index;
    // Without an offset table, or with a negative index, the system's own y is returned.
    return system->y + (system->staffOffsets && index >= 0 ? system->staffOffsets[index] : 0);
}
