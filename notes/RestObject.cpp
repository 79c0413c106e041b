/*
 * Puts a rest into a voice, draws it, lets it be dragged and edited by command, and deletes it
 * either by closing its gap or by leaving a note. BeginDrag, ConstrainDrag and DropAt share the
 * one gRestDrag record and have to run in that order. The editing functions work on the staff
 * measure in view->location, which therefore has to be the rest's own. Default places come from
 * RestPosition, which can also move other rests of the measure. Insertion and deletion read the
 * state of the upper voices first and compare it afterwards to decide on a relayout.
 */
#include "notes/RestObject.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Positions.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/ScoreStream.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/StaffMeasureRecords.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamServices.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/ChordValues.h"
#include "notes/DragImages.h"
#include "notes/EntryCursor.h"
#include "notes/MoveVoiceDialog.h"
#include "notes/NoteDuration.h"
#include "notes/NoteObject.h"
#include "notes/NoteServices.h"
#include "notes/NotesPalette.h"
#include "notes/RestDrawing.h"
#include "notes/RestPlacement.h"
#include "notes/StepEntry.h"
#include "render/Reformat.h"
#include "render/SelectionGrip.h"
#include "render/SpaceChanges.h"
#include "resources/resource.h"
#include "shell/ProgramCursors.h"
#include "shell/Options.h"
#include "shell/UserInterfaceServices.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>

std::uint8_t gToggleNoteRestActive = 0;

namespace
{
enum class DragAxis
{
    Undecided,
    Vertical,
    Horizontal
};

// The one rest drag that can be under way.
struct RestDrag
{
    RestObject* rest = nullptr;
    DragAxis axis = DragAxis::Undecided;
    win::POINT press{};
    // Distance from the anchor to the pressed point, negative when the rest was grabbed left of
    // its anchor. DropAt subtracts it so that the rest does not jump to the pointer.
    int grabDx = 0;
};
RestDrag gRestDrag;

// Measured in layout units for a drag, but in ticks where InsertAtMouse compares a duration with
// the room left.
constexpr int kDragThreshold = 16;
// One nudge step in layout units. A signed byte holds -128 to 127 steps, so a drag reaches from
// 2048 units left of the tick to 2032 right of it.
constexpr int kRestObjectNudgeUnit = 16;

constexpr int kRestObjectQuarterCode = 10;
constexpr int kRestObjectHalfCode = 11;
// How far above its anchor the pointer goes after a long rest was dragged.
constexpr int kHalfRestRaise = 32;
constexpr int kWholeRestRaise = 64;
// Undo codes of the size commands.
constexpr std::uint8_t kSizeUndoCode = 18;
constexpr std::uint8_t kSizeUndoOperation = 5;
constexpr int kHalfStep = 32;
// The format flag of automatic formatting.
constexpr std::uint16_t kAutomaticFormat = 0x02;

// The voice whose list holds the object in the staff measure, or -1.
int VoiceHolding(StaffMeasure* staffMeasure, ScoreObject* object)
{
    ObjectList* head = ListHeadOf(object);
    for (int v = 0; staffMeasure && head && v < StaffMeasure::kVoices; ++v)
        if (staffMeasure->VoiceField(v) == head)
            return v;
    return -1;
}

bool UpperVoicesHold(StaffMeasure* staffMeasure)
{
    for (int v = 1; v < StaffMeasure::kVoices; ++v)
        if (staffMeasure->FirstInVoice(v))
            return true;
    return false;
}

// Needs the answer UpperVoicesHold gave before the edit. Only a change between none and some
// counts: the first rest in voice 1 turns false into true and relays out the measure, while a
// second one finds true both times.
void RelayoutWhenVoicesChanged(StaffMeasure* staffMeasure, ScoreView* view, bool before)
{
    if (UpperVoicesHold(staffMeasure) == before || !view->location.column)
        return;
    const int measure = view->location.measureIndex;
    const int staff = view->location.staffIndex;
    RelayoutNotesInRange(view, staff, staff, measure, measure, 0);
}

void FreeRest(RestObject* rest, ScoreView* view)
{
    // A grip keeps a pointer to its object, so the rest's grips go first; otherwise the view would
    // be left with grips on freed memory.
    if (SelectionGrip* grip = ScoreView::FindObjectGrip(view, rest))
    {
        UnlinkGrip(grip);
        FreeGripChain(grip);
    }
    rest->Delete(view, nullptr, 0);
}
} // namespace

int RestDraggedPosition(int position, int code, int dy, int percent)
{
    // Undoes the staff's scaling: on a 50 percent staff a drag of 40 units counts as 80. A percent
    // of 0 skips the division.
    const int scaled = percent ? dy * 100 / percent : dy;
    // Rounds to whole positions of 64 units, using the magnitude so that up and down round alike:
    // 40 gives (40 + 32) / 64 = 1 step, -40 gives -1, and 31 gives 0.
    const int magnitude = (scaled < 0 ? -scaled : scaled) + kHalfStep;
    const int steps = magnitude / 64 * (scaled < 0 ? -1 : 1);
    int result = position + steps;
    const bool wantOdd = code < kRestObjectQuarterCode;
    const bool isOdd = (result & 1) != 0;
    // A landing place of the wrong parity moves on by one in the drag's direction: a quarter rest
    // (code 10) at -4 dragged 40 units down reaches -3 and lands on -2. A drag of 0 leaves even a
    // wrong parity alone.
    if (scaled != 0 && wantOdd != isOdd)
        result += scaled < 0 ? -1 : 1;
    return result;
}

int RestObject::Read(ScoreView*, ScoreStream* in)
{
    std::uint8_t record[kRestRecordSize];
    // A short read returns before unpacking, so the rest's fields keep what they had.
    if (!in || in->ReadBytes(record, sizeof record) != sizeof record)
        return 0;
    UnpackRestRecord(record, this);
    return 1;
}

int RestObject::Write(ScoreStream* out)
{
    std::uint8_t record[kRestRecordSize];
    PackRestRecord(*this, record);
    return out && out->WriteBytes(record, sizeof record) == sizeof record ? 1 : 0;
}

int RestObject::AnchorPoint(ScoreView* view, win::POINT* out)
{
    return RestAnchorPoint(this, view, out);
}

void RestObject::Draw(ScoreView* view, int)
{
    if (!view || (hidden && !gShowHidden))
        return;
    win::POINT anchor{};
    if (!AnchorPoint(view, &anchor))
        return;
    // A rest found in none of the staff measure's voices is drawn as part of the view's current
    // voice.
    const int voice = VoiceHolding(view->location.staffMeasure, this);
    DrawRestAt(this, view, nullptr, anchor.x - RestHalfWidth(this, view), anchor.y,
               voice < 0 ? ScoreView::CurrentVoice(view) : voice);
}

void RestObject::DrawHead(ScoreView* view, int x, int y, int voice)
{
    DrawRestAt(this, view, nullptr, x, y, voice);
}

void RestObject::DrawGlyphAt(ScoreView* view, int x, int y)
{
    // The rest being dragged shows as its drag image instead.
    if (view && view->activeGrip && view->activeGrip->object == this)
        return;
    const int voice = view ? VoiceHolding(view->location.staffMeasure, this) : -1;
    DrawRestAt(this, view, nullptr, x, y, voice < 0 ? ScoreView::CurrentVoice(view) : voice);
}

SelectionGrip* RestObject::MakeGrips(ScoreView* view)
{
    win::POINT anchor{};
    SelectionGrip* grip = nullptr;
    if (view && AnchorPoint(view, &anchor))
    {
        const int half = RestHalfWidth(this, view);
        const win::RECT box{anchor.x - half, anchor.y - RestExtentAbove(durationCode),
                            anchor.x + half, anchor.y + RestExtentBelow(durationCode)};
        grip = ConstructRectGrip(view, kGripPoint, this, &box);
    }
    if (!grip)
    {
        win::MessageBeep(0);
        return nullptr;
    }
    grip->flags |= kRestGripFlags;
    // Both points start on the anchor, not on a corner of the box: BeginDrag takes its press point
    // from pagePoint and compares it with the anchor.
    grip->point = anchor;
    grip->pagePoint = anchor;
    return grip;
}

void RestObject::MakeDragImage(ScoreView* view)
{
    MakeRestDragImage(this, view);
}

void RestObject::BeginDrag(SelectionGrip* grip)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    win::POINT anchor{};
    if (!view || !AnchorPoint(view, &anchor))
        return;
    if (!DragImageOf(this))
        MakeDragImage(view);
    gRestDrag = RestDrag{this, DragAxis::Undecided, grip->pagePoint, grip->pagePoint.x - anchor.x};
}

void RestObject::SetCursor(ObjectValue viewValue, ObjectValue)
{
    // The first value is the view itself, although the header names it grip; a grip passed here
    // would be read as a view.
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    win::POINT anchor{};
    const bool left = view && AnchorPoint(view, &anchor) && view->mousePoint.x < anchor.x;
    win::SetCursor(left ? ProgramCursor(IDCUR_PEN_ALT_MIRROR) : gPenCursor);
}

void RestObject::ConstrainDrag(SelectionGrip*, win::POINT* point)
{
    if (gRestDrag.rest != this || !point)
        return;
    const int dx = std::abs(static_cast<int>(point->x - gRestDrag.press.x));
    const int dy = std::abs(static_cast<int>(point->y - gRestDrag.press.y));
    // The first move with unequal distances fixes the axis until the drag ends. Measured from the
    // press, (3, 3) leaves it open and (5, 3) makes it horizontal; a later (5, 40) is still held
    // to the press height.
    if (gRestDrag.axis == DragAxis::Undecided && dx != dy)
        gRestDrag.axis = dx > dy ? DragAxis::Horizontal : DragAxis::Vertical;
    if (gRestDrag.axis == DragAxis::Vertical)
        point->x = gRestDrag.press.x;
    else if (gRestDrag.axis == DragAxis::Horizontal)
        point->y = gRestDrag.press.y;
}

int RestObject::DropAt(SelectionGrip* grip, ObjectValue)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (gRestDrag.rest != this || !view)
        return 1;
    // Copied and cleared first, so that each return below leaves no drag pending.
    const RestDrag drag = gRestDrag;
    gRestDrag = RestDrag{};
    ReleaseDragImage();
    const win::POINT drop = grip->pagePoint;
    if (drag.axis == DragAxis::Horizontal)
    {
        if (std::abs(static_cast<int>(drop.x - drag.press.x)) < kDragThreshold)
            return 0;
        // With Alt held the nudge stays as it is and the space at the rest changes instead. Only
        // the direction and the grabbed side are passed on, not the distance.
        if (win::GetKeyState(win::VK_MENU) < 0)
            return MoveInTime(view, drag.grabDx < 0, drop.x > drag.press.x);
        const ViewLocation& at = view->location;
        const int tickX = at.column ? at.column->TickToX(tick) : 0;
        const int start = MeasureStartX(view, at.system, CurrentMeasureSlot(view)) + tickX;
        // Taking off the grab offset gives the anchor's new x, and taking off half the width gives
        // the glyph's left edge; what remains is its distance from the place of the tick.
        int steps = drop.x - drag.grabDx - RestHalfWidth(this, view) - start;
        // Rounds down on both sides of the tick, where plain division would round toward zero: 17
        // units give 1 step, -1 gives (-1 - 15) / 16 = -1, and -17 gives -32 / 16 = -2.
        steps = (steps >= 0 ? steps : steps - (kRestObjectNudgeUnit - 1)) / kRestObjectNudgeUnit;
        nudge = static_cast<std::int8_t>(std::clamp(steps, -128, 127));
        return 1;
    }
    const int dy = drop.y - drag.press.y;
    const Staff* staff = view->location.staff;
    // A cross-staff rest is measured from otherStaffPosition, but the change goes to both fields,
    // so the distance between them stays the same.
    const int from = crossStaff ? otherStaffPosition : staffPosition;
    const int change =
        RestDraggedPosition(from, durationCode, dy, staff ? staff->sizePercent : 0) - from;
    // A move of 16 units or more counts as a drop even when the position comes out unchanged: it
    // still clears restOffset and answers 1.
    if (change == 0 && std::abs(dy) < kDragThreshold)
        return 0;
    staffPosition = static_cast<std::int8_t>(staffPosition + change);
    otherStaffPosition = static_cast<std::int8_t>(otherStaffPosition + change);
    restOffset = 0;
    FollowLongRest(view, grip);
    return 1;
}

int RestObject::MoveInTime(ScoreView* view, bool grabbedLeft, bool later)
{
    // The nudge counts as time here: a rest at tick 256 with nudge 2 has its space changed at tick
    // 256 + 16 * 2 = 288.
    ChangeSpaceAtRest(view, tick + kRestObjectNudgeUnit * nudge, grabbedLeft ? 0 : 1,
                      later ? 1 : 0);
    win::POINT anchor{};
    if (AnchorPoint(view, &anchor))
        MoveMouseTo(view, anchor.x + (grabbedLeft ? -kSpaceCursorStep : kSpaceCursorStep),
                    anchor.y);
    return 1;
}

void RestObject::FollowLongRest(ScoreView* view, SelectionGrip* grip)
{
    win::POINT anchor{};
    // Only half rests (code 11) and longer go on. The anchor is asked for after the new position
    // is set, because that call may shift the rest to an even place which grip and pointer have to
    // follow.
    if (durationCode < kRestObjectHalfCode || !AnchorPoint(view, &anchor))
        return;
    grip->point = anchor;
    grip->pagePoint = anchor;
    MoveMouseTo(view, anchor.x,
                anchor.y -
                    (durationCode == kRestObjectHalfCode ? kHalfRestRaise : kWholeRestRaise));
}

void RestObject::ChangeSpaceAtRest(ScoreView* view, int atTick, int after, int later)
{
    StaffMeasure* staffMeasure = view ? view->location.staffMeasure : nullptr;
    if (!staffMeasure)
        return;
    const int voice = VoiceOfObject(staffMeasure, view, this);
    ChangeSpaceAtTick(staffMeasure, view, atTick, NoteLayoutDuration(this), after, later,
                      win::GetKeyState(win::VK_CONTROL) < 0 ? 1 : 0, voice);
}

namespace
{
// Whether another note or rest of the measure, in any staff and voice,
// starts at the tick with the nudge and value code.
bool MeasureHasAlike(ScoreDocument* document, int measure, const TimedObject* rest)
{
    for (int s = 1; document && s <= document->staffCount; ++s)
    {
        const Staff* staff = document->StaffAt(s);
        const StaffMeasure* cell = staff ? staff->MeasureAt(measure) : nullptr;
        for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            {
                // The cast comes before the type test, so the fields of t may be read only after
                // IsNoteOrRest has answered true.
                const auto* t = static_cast<const TimedObject*>(o);
                if (t != rest && IsNoteOrRest(o) && t->tick == rest->tick &&
                    t->nudge == rest->nudge && t->durationCode == rest->durationCode)
                    return true;
            }
    }
    return false;
}
} // namespace

ScoreObject* RestObject::Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue)
{
    InsertAtMouse(view);
    return nullptr;
}

namespace
{
// The middle staff position of the view's current staff.
int MiddleOfStaff(ScoreView* view)
{
    const Staff* staff = view->location.staff;
    return StaffMiddlePosition(staff ? staff->LineCount() : 5);
}
} // namespace

RestObject* RestObject::InsertAtMouse(ScoreView* view)
{
    StaffMeasure* staffMeasure = view ? view->location.staffMeasure : nullptr;
    MeasureColumn* column = staffMeasure ? staffMeasure->column : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!column || column->extraMeasures != 0 || !document || !document->pool)
        return nullptr;
    const int voice = ScoreView::CurrentVoice(view);
    // The rest takes its shape on the stack: a refusal leaves the pool as it was.
    RestObject shape;
    // A rest entered from a MIDI keyboard brings its own value.
    shape.durationCode = static_cast<std::uint8_t>(
        gStepEntryRestCode > 0 ? gStepEntryRestCode : PaletteDurationCode());
    shape.size = 0;
    shape.staffPosition =
        static_cast<std::int8_t>(RestPosition(staffMeasure, view, shape.durationCode, voice));
    const bool upperVoices = UpperVoicesHold(staffMeasure);
    // Has to come before the tick and the duration, which are worked out from the shape's fields.
    ApplyNotesPaletteToNote(&shape, staffMeasure, MiddleOfStaff(view));
    shape.otherStaffPosition = shape.staffPosition;
    const int tick = staffMeasure->NextFreeTick(voice, TickAtX(view, view->insertionPoint.x),
                                                shape.tupletKind, 0);
    shape.tick = static_cast<std::uint16_t>(tick);
    const int duration = NoteDurationOf(&shape);
    const int room = RoomLeftInVoice(staffMeasure, voice);
    bool lengthened = false;
    // An overrun of up to 15 ticks is accepted: with 240 left, a duration of 255 goes in and one
    // of 256 needs more room. That is granted only when the document has kAutoExtendMeasure set
    // and EnsureRoomInVoice succeeds.
    if (duration - room >= kDragThreshold)
    {
        const bool extend = (document->settings.engravingFlags & kAutoExtendMeasure) &&
                            EnsureRoomInVoice(staffMeasure, view, duration, voice);
        if (!extend)
        {
            SetStatusText(0, kNoRoomInMeasure);
            win::MessageBeep(win::MB_ICONEXCLAMATION);
            return nullptr;
        }
        lengthened = true;
    }
    RestObject* rest = ConstructCopy(document->pool->Alloc(sizeof(RestObject)), &shape);
    if (!rest)
        return nullptr;
    SetDocumentModified(document);
    rest->nudge = 0;
    rest->restOffset = 0;
    // Time is opened before the rest is linked in: what stands in the voice from its tick on moves
    // later by its duration. Done after the insertion, the shift would catch the new rest too.
    staffMeasure->ShiftVoiceTicks(voice, tick, duration);
    if (!AddNoteToVoice(staffMeasure, view, voice, rest) || !rest->previous)
    {
        // Takes the shift back. What stood at the tick is now at tick + duration, so the way back
        // starts there.
        staffMeasure->ShiftVoiceTicks(voice, tick + duration, -duration);
        document->pool->Free(rest);
        return nullptr;
    }
    column->RebuildTimeGaps();
    if (lengthened)
        RepaintViewsSharingPages(view);
    // When something alike already starts at this tick, the reformatting is skipped. Otherwise it
    // runs with the automatic flag taken out for that one call, and the saved flags are put back
    // so that the document's setting survives.
    if (!MeasureHasAlike(document, column->index, rest))
    {
        const std::uint16_t formatFlags = document->settings.layoutFlags;
        document->settings.layoutFlags =
            static_cast<std::uint16_t>(formatFlags & ~kAutomaticFormat);
        ReformatMeasureColumn(column, view, 0, 1);
        document->settings.layoutFlags = formatFlags;
    }
    RelayoutWhenVoicesChanged(staffMeasure, view, upperVoices);
    RebeamAllVoices(view, kGripModeReplace, 1, voice);
    if (gAutoRollNotes)
        AdvanceEntryCursor(view, rest, duration, voice);
    ScoreView::AddInvalidCoords(view, 0, 0, 0, 0, 0);
    return rest;
}

int RestObject::ResetPosition(ScoreView* view)
{
    StaffMeasure* staffMeasure = view ? view->location.staffMeasure : nullptr;
    const int voice = VoiceHolding(staffMeasure, this);
    // VoiceHolding answers -1 for a null measure as well, so a null view ends here, before an undo
    // step is opened.
    if (voice < 0)
        return 0;
    ScoreDocument::BeginUndoStep(view->document, view, 1, ObjectType::Rest, 6);
    nudge = 0;
    restOffset = 0;
    const int position = RestPosition(staffMeasure, view, durationCode, voice);
    staffPosition = static_cast<std::int8_t>(position);
    otherStaffPosition = static_cast<std::int8_t>(position);
    SetDocumentModified(view->document);
    ReleaseDragImage();
    ScoreDocument::EndUndoStep(view->document, view, 1, ObjectType::Rest, 6);
    return 1;
}

int RestObject::FollowOwner(ObjectValue grip, ObjectValue, ObjectValue, ObjectValue)
{
    auto* g = reinterpret_cast<SelectionGrip*>(grip);
    return ResetPosition(g ? g->View() : nullptr);
}

int RestObject::ChangeValue(ObjectLocator* locator, int delta)
{
    ScoreView* view = locator ? locator->view : nullptr;
    StaffMeasure* staffMeasure = view ? view->location.staffMeasure : nullptr;
    if (!staffMeasure)
        return 0;
    const int voice = VoiceOfObject(staffMeasure, view, this);
    const int offset = staffPosition - RestPosition(staffMeasure, view, durationCode, voice);
    if (!ChangeNoteValue(this, locator, 0, delta))
        return 0;
    // Keeps the rest's distance from its default place: 2 below the default of the old value
    // becomes 2 below that of the new one. The default depends on the duration code, so it is
    // asked for again after the change.
    const int position = RestPosition(staffMeasure, view, durationCode, voice) + offset;
    staffPosition = static_cast<std::int8_t>(position);
    if (!crossStaff)
        otherStaffPosition = staffPosition;
    return 1;
}

int RestObject::DeleteFromVoice(ScoreView* view, bool keepTime)
{
    StaffMeasure* staffMeasure = view ? view->location.staffMeasure : nullptr;
    if (!staffMeasure)
        return 0;
    ScoreDocument* document = view->document;
    const int voice = VoiceOfObject(staffMeasure, view, this);
    const bool upperVoices = UpperVoicesHold(staffMeasure);
    // Read now because both branches free the rest, while closing the gap still needs its tick and
    // duration.
    const int restTick = tick;
    const int duration = NoteDurationOf(this);
    // A note in the rest's place, the first or last of its voice included:
    // nothing moves in time.
    NoteObject* note = keepTime && voice >= 0 ? ConvertRestToNote(document, voice, this) : nullptr;
    if (note)
    {
        // The note already holds the rest's place in the voice, so the rest can be freed once the
        // beams are laid out, and no ticks are shifted.
        AutoBeamFrom(staffMeasure, view, note, voice);
        RelayoutBeamGroup(staffMeasure, view, note, voice);
        FreeRest(this, view);
        SetDocumentModified(document);
    }
    else
    {
        // The rest's beam neighbours must not keep links to freed memory.
        DetachNoteFromChord(this, view, voice, 0);
        FreeRest(this, view);
        // What followed the rest moves earlier by its duration. This branch also runs with
        // keepTime set when no note could be made.
        staffMeasure->ShiftVoiceTicks(voice, restTick, -duration);
        if (staffMeasure->column)
            staffMeasure->column->RebuildTimeGaps();
    }
    RelayoutWhenVoicesChanged(staffMeasure, view, upperVoices);
    ScoreView::AddInvalidCoords(view, 0, 0, 0, 0, 0);
    MarkViewsGripsStale(document);
    return 1;
}

int RestObject::DeleteSelected(ScoreView* view, ScoreObject*, ObjectValue, ObjectValue)
{
    if (!view || !view->location.staffMeasure || gDiscardingObjects)
        return 0;
    const bool ctrl = win::GetKeyState(win::VK_CONTROL) < 0;
    // Ctrl, a value change started in OnCommand, or Toggle Note/Rest each ask for a note in the
    // rest's place. Only then is an undo step opened here.
    const bool keepTime = ctrl || gValueChangeActive || gToggleNoteRestActive;
    if (keepTime)
        ScoreDocument::BeginUndoStep(view->document, view, 1, ObjectType::Rest, 12);
    const int result = DeleteFromVoice(view, keepTime);
    if (keepTime)
        ScoreDocument::EndUndoStep(view->document, view, 1, ObjectType::Rest, 12);
    return result;
}

int RestObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                          ObjectValue parameter)
{
    const std::uint32_t id = command & 0xffff;
    const bool valueCommand = id == kCommandDoubleValue || id == kCommandHalveValue;
    if (valueCommand && IsPrototype(this))
        return 1;
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view)
        return TimedObject::OnCommand(grip, second, command, parameter);
    ScoreDocument* document = view->document;
    switch (id)
    {
    case kCommandHide:
        ScoreDocument::BeginUndoStep(document, view, 1, ObjectType::Rest, 8);
        hidden = hidden ? 0 : 1;
        SetDocumentModified(document);
        ScoreView::AddInvalidCoords(view, 0, 0, 0, 0, 0);
        ScoreDocument::EndUndoStep(document, view, 1, ObjectType::Rest, 8);
        return 1;
    case kCommandDoubleValue:
    case kCommandHalveValue:
        // Makes DeleteSelected keep the time of a rest deleted while the value changes. It has to
        // be cleared before returning, or later plain deletions would leave notes behind.
        gValueChangeActive = 1;
        ScoreDocument::BeginUndoStep(document, view, 1, ObjectType::Rest, 5);
        ChangeValue(&grip->locator, id == kCommandDoubleValue ? 1 : -1);
        ScoreDocument::EndUndoStep(document, view, 1, ObjectType::Rest, 5);
        gValueChangeActive = 0;
        return 1;
    case kCommandSpaceEarlier:
    case kCommandSpaceLater:
        return SpaceCommand(view, id);
    case kCommandNormalSize:
    case kCommandPetiteSize:
    case kCommandCueSize:
        return SizeCommand(view, id);
    case kCommandMoveVoice:
        MoveVoiceCommand(view, view->location.staffIndex, view->location.measureIndex);
        return 1;
    case kCommandDot:
    {
        ScoreDocument::BeginUndoStep(document, view, 17, 0, 6);
        const int voice = VoiceOfObject(view->location.staffMeasure, view, this);
        // CycleDots answers the dot count, which is then written to the members of the chord so
        // that they agree.
        const int count = CycleDots(this, view, voice);
        for (ScoreObject* n = FirstChordNote(this); n; n = NextChordNote(n))
            static_cast<TimedObject*>(n)->dots = static_cast<std::uint8_t>(count);
        SetDocumentModified(document);
        ScoreDocument::EndUndoStep(document, view, 17, 0, 6);
        return 1;
    }
    default:
        return TimedObject::OnCommand(grip, second, command, parameter);
    }
}

int RestObject::SpaceCommand(ScoreView* view, std::uint32_t id)
{
    ScoreDocument* document = view->document;
    ScoreDocument::BeginUndoStep(document, view, 1, ObjectType::Rest, 7);
    win::POINT anchor{};
    // Strictly right of the anchor, the pointer selects the space after the rest; elsewhere, or
    // without an anchor, the space before it. Unlike in an Alt drag, the nudge is not added to the
    // tick.
    const bool right = AnchorPoint(view, &anchor) && view->mousePoint.x > anchor.x;
    ChangeSpaceAtRest(view, tick, right ? 1 : 0, id == kCommandSpaceLater ? 1 : 0);
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, 1, ObjectType::Rest, 7);
    return 1;
}

int RestObject::SizeCommand(ScoreView* view, std::uint32_t id)
{
    ScoreDocument* document = view->document;
    ScoreDocument::BeginUndoStep(document, view, kSizeUndoCode, 0, kSizeUndoOperation);
    SetDocumentModified(document);
    const int voice = VoiceOfObject(view->location.staffMeasure, view, this);
    // The command ids are consecutive, so the difference is the size class: 40158 gives 0, 40159
    // gives 1 and 40160 gives 2. Renumbering them would break this.
    ScoreView::SetSelectedNoteSize(view, static_cast<int>(id - kCommandNormalSize), voice);
    ScoreDocument::EndUndoStep(document, view, kSizeUndoCode, 0, kSizeUndoOperation);
    return 1;
}

int RestObject::MatchesNextChord()
{
    // Steps over the notes and rests that share this tick, then answers whether the next object is
    // a rest. At the end of the list the answer is 0.
    ScoreObject* after = next;
    while (IsNoteOrRest(after) && static_cast<TimedObject*>(after)->tick == tick)
        after = after->next;
    return after && after->typeId == ObjectType::Rest ? 1 : 0;
}
