/*
 * Joins a text label and a bracket line into one score object: many operations run the inherited
 * label code and the matching bracket code on the same view, grips or stream. The grips of both
 * parts are linked into one chain headed by the label's grip, and a drop turns their points back
 * into stored anchors. The drop first finds the system, staff and measure the points lie by and,
 * for a sign on a staff measure, moves it there. Storing then runs with three global location pins
 * set, so that positions are counted from the chosen place.
 */
#include "signs/BracketTextObject.h"

#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFileObjects.h"
#include "model/ScorePage.h"
#include "model/ScoreStream.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ViewAccess.h"
#include "notes/NoteServices.h"
#include "notes/TupletObject.h"
#include "render/ColumnRecords.h"
#include "render/DrawingModesColors.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureXRecord.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "shell/ProgramCursors.h"
#include "signs/OctaveLineObject.h"
#include "signs/RepeatEndingObject.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr std::uint8_t kUndoKind = 1;
constexpr std::uint8_t kUndoNudge = 10;
constexpr std::uint32_t kIncreaseValue = 42206;
constexpr std::uint32_t kDecreaseValue = 42207;
// Handles of a record read from a version below this on a note keep no dx.
constexpr int kNoteDxVersion = 3;
constexpr int kLineUnits = 128;
constexpr const char* kLabelFace = "Times New Roman";

// Holds the three pins set while it lives.
class Pins
{
  public:
    // The old values are kept and not assumed to be 0, so holders can nest: an inner one puts back
    // 1, and the pins stay set until the outermost one ends.
    Pins() : system_(gSystemPinned), measure_(gMeasurePinned), staff_(gStaffPinned)
    {
        gSystemPinned = gMeasurePinned = gStaffPinned = 1;
    }
    ~Pins()
    {
        gSystemPinned = system_;
        gMeasurePinned = measure_;
        gStaffPinned = staff_;
    }
    Pins(const Pins&) = delete;
    Pins& operator=(const Pins&) = delete;

  private:
    std::uint8_t system_, measure_, staff_;
};

// The pen follows the text colour; greyed for hidden labels and for marks
// of voices not shown.
class BracketInk
{
  public:
    BracketInk(ScoreObject* object, ScoreView* view, bool hidden) : view_(view)
    {
        const bool onNote = OwningNoteOrRest(object) != nullptr;
        const bool greyed = hidden || (onNote && ShouldDrawGreyed(object, view));
        // The colour is changed only if the view has a DC to change it in. changed_ records that,
        // so the destructor does not put back a colour that was never saved.
        if (greyed && view->viewDC.attributeDC())
        {
            saved_ = view->viewDC.SetTextColor(CurrentColors().Colour(2));
            changed_ = true;
        }
    }
    ~BracketInk()
    {
        if (changed_)
            view_->viewDC.SetTextColor(saved_);
    }
    BracketInk(const BracketInk&) = delete;
    BracketInk& operator=(const BracketInk&) = delete;

  private:
    ScoreView* view_;
    win::COLORREF saved_ = 0;
    bool changed_ = false;
};

ScoreView* ViewOf(ObjectValue value)
{
    return reinterpret_cast<ScoreView*>(value);
}

bool IsLabelGrip(SelectionGrip* grip)
{
    // The bracket's handles count from 1, so a lower part is the label's. A null grip is not a
    // label grip.
    return grip && grip->part < 1;
}

bool PageOwnedInScrollView(ScoreObject* object, ScoreView* view)
{
    return object->OwnerKind() == OwnerKindOf::Page && Views().InScrollView(view);
}

// The bottom line of a staff in the system, and its middle line.
int ReferenceY(ScoreSystem* system, int staff)
{
    return system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
}

int MiddleY(ScoreDocument* document, ScoreSystem* system, int staff)
{
    const Staff* s = document->StaffAt(staff);
    // Half the lines, rounded down, times 128 units up from the bottom line: 5 lines give 2 x 128
    // = 256 before scaling, a single line gives 0. Page y grows downwards, so going up is a
    // subtraction. A staff the document lacks counts as having five lines.
    const int lines = s ? s->LineCount() : 5;
    const int size = s ? s->sizePercent : 0;
    return ReferenceY(system, staff) - StaffScaled(lines / 2 * kLineUnits, size);
}

bool HooksUp(ScoreObject* object, const BracketCorners& c)
{
    // A p3 above p2 on the page has the smaller y. Repeat endings are not listed here, so they are
    // placed by the downward rule whatever their corners.
    return (object->typeId == ObjectType::OctaveLine || object->typeId == ObjectType::MeasureEnd) &&
           c.p3.y < c.p2.y;
}

ScoreSystem* LastSystemOf(ScorePage* page)
{
    ScoreSystem* last = page->firstSystem;
    // The chain can go on with objects that are not systems, so the type is checked before the
    // cast. The result is null only for a page without systems, which LocateBracketStart rules out
    // before it places anything.
    while (last && last->next && last->next->typeId == ObjectType::System)
        last = static_cast<ScoreSystem*>(last->next);
    return last;
}

ScoreSystem* NextSystem(ScoreSystem* system)
{
    return system->next && system->next->typeId == ObjectType::System
               ? static_cast<ScoreSystem*>(system->next)
               : nullptr;
}

ScoreSystem* PreviousSystem(ScoreSystem* system)
{
    return system->previous && system->previous->typeId == ObjectType::System
               ? static_cast<ScoreSystem*>(system->previous)
               : nullptr;
}

// The system and staff for a line whose end hook points up: the lowest
// system starting at or above the end point, its lowest staff whose middle
// lies at or above it.
void PlaceHookUp(ScoreDocument* document, ScorePage* page, int y, ScoreSystem** system, int* staff)
{
    ScoreSystem* s = LastSystemOf(page);
    // A point above every system ends at the first one, as there is no previous system to step to.
    while (s && s->y > y && PreviousSystem(s))
        s = PreviousSystem(s);
    *system = s;
    const int first = s->FirstVisibleStaff(document);
    int pick = s->LastVisibleStaff(document);
    // Steps up over hidden staves and stops at the first visible staff, even if its middle still
    // lies below the point.
    while (pick > first && MiddleY(document, s, pick) > y)
    {
        int above = pick - 1;
        while (above > first && s->IsStaffHidden(above))
            --above;
        pick = above;
    }
    *staff = pick;
}

// Otherwise: the first system whose last staff's middle lies at or below
// the end point, its first staff whose middle lies at or below it.
void PlaceHookDown(ScoreDocument* document, ScorePage* page, int y, ScoreSystem** system,
                   int* staff)
{
    ScoreSystem* s = page->firstSystem;
    while (NextSystem(s) && y > MiddleY(document, s, s->LastVisibleStaff(document)))
        s = NextSystem(s);
    *system = s;
    const int last = s->LastVisibleStaff(document);
    int pick = s->FirstVisibleStaff(document);
    // If the next visible staff is not greater than pick, last is taken instead. Each round
    // therefore moves further down and the loop is sure to end.
    while (pick < last && MiddleY(document, s, pick) < y)
        pick =
            s->NextVisibleStaff(document, pick) > pick ? s->NextVisibleStaff(document, pick) : last;
    *staff = pick;
}

int PlaceMeasure(ScoreView* view, ScoreSystem* system, int x, bool nearest)
{
    const int first = system->firstMeasure;
    const int last = std::max(first, static_cast<int>(system->lastMeasure));
    // With barlines at x 100, 300 and 500 and a point at 420, the plain rule gives the second
    // measure, as 300 is the last start not beyond it. The nearest rule gives the third, 80 away
    // against 120. A point left of the first barline gives the first measure either way.
    if (!nearest)
    {
        int pick = first;
        for (int m = first; m <= last; ++m)
            if (BracketMeasureX(view, system, m) <= x)
                pick = m;
        return pick;
    }
    // Back from the last measure while the distance shrinks, then forward.
    int pick = last;
    int best = std::abs(BracketMeasureX(view, system, last) - x);
    for (int m = last - 1; m >= first; --m)
    {
        const int d = std::abs(BracketMeasureX(view, system, m) - x);
        // A tie stops the search and keeps the later measure: at x = 400 the second and third
        // barlines above are both 100 away, and the third wins.
        if (d >= best)
            break;
        best = d;
        pick = m;
    }
    for (int m = pick + 1; m <= last; ++m)
    {
        const int d = std::abs(BracketMeasureX(view, system, m) - x);
        if (d >= best)
            break;
        best = d;
        pick = m;
    }
    return pick;
}

} // namespace

ObjectLocator StorePinnedCorners(BracketLine* line, ScoreView* view, ScoreObject* owner,
                                 const BracketCorners* corners, int voice)
{
    Pins pins;
    return line->StoreCorners(view, owner, corners, 0, voice);
}

int DefaultBracketLineWidth(ScoreDocument* document)
{
    return TupletLineWidth(document);
}

win::LOGFONTA BracketLabelFont(int height, int weight)
{
    win::LOGFONTA font{};
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", kLabelFace);
    // A negative lfHeight asks Windows for a character height; a positive one would be taken as
    // the cell height, which includes the internal leading.
    font.lfHeight = -height;
    font.lfWeight = weight;
    return font;
}

ScoreObject* AllocScoreObject76(ScoreDocument* document, std::uint32_t type)
{
    if (!document || (type != ObjectType::OctaveLine && type != ObjectType::MeasureEnd))
        return nullptr;
    return document->CreateObject(type);
}

ScoreObject* AllocRepeatEndingObject(ScoreDocument* document)
{
    if (!document)
        return nullptr;
    // Cleared before the object is created, so the analysis counts as out of date even if
    // CreateObject returns null.
    document->repeatsAnalysed = 0;
    return document->CreateObject(ObjectType::RepeatEnding);
}

int BracketMeasureX(ScoreView* view, ScoreSystem* system, int measure)
{
    if (!view || !system)
        return 0;
    // Slots count from 1 within the system: if its first measure is 9, measure 11 has slot 3. A
    // measure past the last one gives the system's right end and needs no lookup.
    const int slot = measure - system->firstMeasure + 1;
    if (measure > system->lastMeasure)
        return system->x + SystemEndX(system, view);
    // The view's own record comes first; one with both startX and contentX at 0 counts as not
    // filled in. Next comes the measure's column record, and last MeasureStartX. The x values in
    // the records are relative to the system and need system->x added, while the MeasureStartX
    // result is returned as it is.
    if (slot >= 1 && slot < kColumnRecordSlots)
        if (const MeasureXRecord* r = MeasureXRecordAt(view, SystemRecordRow(system, view), slot))
            if (r->startX != 0 || r->contentX != 0)
                return system->x + r->startX;
    if (const ColumnRecord* r = ColumnRecordOf(measure))
        return system->x + r->startX;
    return ScoreView::MeasureStartX(view, system, slot);
}

int BracketSignsEndX(ScoreView* view, ScoreSystem* system)
{
    if (!view || !system)
        return 0;
    // Slot 1 is the system's first measure. A signsEndX of 0 counts as no value, and the start of
    // the measure is used instead.
    if (const MeasureXRecord* r = MeasureXRecordAt(view, SystemRecordRow(system, view), 1))
        if (r->signsEndX != 0)
            return system->x + r->signsEndX;
    return ScoreView::MeasureStartX(view, system, 1);
}

ObjectLocator LocateBracketStart(ScoreObject* object, ScoreView* view,
                                 const BracketCorners* corners, int voice, bool inMeasure)
{
    ObjectLocator locator;
    if (!view)
        return locator;
    // A usable locator is filled in before the checks, because the early return below hands it
    // back when the page, its systems or the corners are missing. For a sign on a note, the note's
    // own voice replaces the one passed in.
    ObjectLocator::AtViewLocation(&locator, view);
    locator.voice = static_cast<std::uint8_t>(voice);
    if (object && OwningNoteOrRest(object))
        locator.voice = static_cast<std::uint8_t>(
            VoiceOfObject(view->location.staffMeasure, view, OwningNoteOrRest(object)));
    ScorePage* page = view->location.page;
    ScoreDocument* document = view->document;
    if (!page || !document || !corners || !page->firstSystem)
        return locator;
    ScoreSystem* system = nullptr;
    int staff = 1;
    if (object && HooksUp(object, *corners))
        PlaceHookUp(document, page, corners->p2.y, &system, &staff);
    else
        PlaceHookDown(document, page, corners->p2.y, &system, &staff);
    const bool nearest = !inMeasure && object && object->typeId == ObjectType::RepeatEnding;
    const int measure = PlaceMeasure(view, system, corners->p0.x, nearest);
    // The locator is filled again from the view once it has moved, so the voice settled above is
    // carried across that call by hand.
    const std::uint8_t keptVoice = locator.voice;
    SetViewLocationInSystem(view, system, staff, measure);
    ObjectLocator::AtViewLocation(&locator, view);
    locator.voice = keptVoice;
    return locator;
}

ScoreObject* BracketNoteFor(ScoreObject* note, std::uint32_t type, bool* refused)
{
    *refused = false;
    if (!note || !IsNoteOrRest(note))
        return nullptr;
    // The flag tells the null results apart: true when this type is already attached, false when
    // there was no note or rest to begin with.
    if (FindAttachedObject(note, type, 1))
    {
        *refused = true;
        return nullptr;
    }
    ScoreObject* first = FirstChordNote(note);
    return first ? first : note;
}

int BracketTextObject::Assign(ScoreObject* other)
{
    // The type test makes the cast below valid. The bracket is copied only after the label's own
    // Assign has succeeded.
    if (!other || other->typeId != typeId || !TextBearingObject::Assign(other))
        return 0;
    bracket = static_cast<BracketTextObject*>(other)->bracket;
    return 1;
}

int BracketTextObject::Tick()
{
    // The label may be anchored before or after the start of the line, and the earlier of the two
    // counts: anchor tick 240 and start tick 120 give 120.
    return std::min<int>(anchor.tick, bracket.start.tick);
}

int BracketTextObject::Read(ScoreView* view, ScoreStream* in)
{
    // Label, bracket, trailer is the order in which Write puts them out. Changing it in one place
    // only would make each part read the bytes of another.
    if (!TextBearingObject::Read(view, in) || !bracket.Read(in) || !ReadTrailer(in))
        return 0;
    if (gReadingFileVersion < kNoteDxVersion && gReadingOwnerCode == ObjectOwnerCode::NoteOrRest)
        bracket.start.dx = bracket.end.dx = 0;
    return 1;
}

int BracketTextObject::Write(ScoreStream* out)
{
    const int label = TextBearingObject::Write(out);
    if (!label)
        return 0;
    const int line = bracket.Write(out);
    if (!line)
        return 0;
    const int trailer = WriteTrailer(out);
    // A trailer of length 0 is normal, so its failure is a negative value, while for the label and
    // the bracket 0 means failure. The result is the sum of the three.
    if (trailer < 0)
        return 0;
    return label + line + trailer;
}

void BracketTextObject::Draw(ScoreView* view, int mode)
{
    if (!view || PageOwnedInScrollView(this, view) || (IsHidden() && !gShowHidden))
        return;
    {
        // A hidden object gets this far only with gShowHidden set, and its line is then greyed.
        // The block ends before the label is drawn, so the text colour has been put back by then.
        BracketInk ink(this, view, IsHidden() != 0);
        bracket.Draw(view, this, nullptr);
    }
    TextBearingObject::Draw(view, mode);
}

void BracketTextObject::DrawWithBounds(ScoreView* view, win::RECT* bounds)
{
    if (bounds && view)
        bracket.Draw(view, this, bounds);
    TextBearingObject::DrawWithBounds(view, bounds);
}

SelectionGrip* BracketTextObject::MakeGrips(ScoreView* view)
{
    if (!view)
        return nullptr;
    // The view's place is saved around the label's grips, so the bracket's grips are built from
    // the same place the caller set.
    PushViewLocation(view);
    SelectionGrip* head = TextBearingObject::MakeGrips(view);
    PopViewLocation(view);
    if (!head)
        return nullptr;
    SelectionGrip* parts = bracket.BracketLine::MakeGrips(view, this, &head->anchorRect);
    if (!parts)
        return head;
    // Nothing of the object is drawn in this state. The handles take over the label's rectangles,
    // so that it cannot be picked along an invisible line.
    if (IsHidden() && !gShowHidden)
        for (SelectionGrip* g = parts; g; g = g->next)
        {
            g->hitRect = head->hitRect;
            g->bounds = head->bounds;
        }
    // The label's grip takes the place of the bracket's invisible head.
    UnionRectInto(&head->anchorRect, &parts->anchorRect);
    UnionRectInto(&head->bounds, &parts->bounds);
    SelectionGrip* first = parts->next;
    // The bracket's head is cut off from its handles before it is freed. Otherwise freeing that
    // chain would also take the handles, which now hang behind the label's grip.
    parts->next = nullptr;
    head->next = first;
    if (first)
        first->previous = head;
    FreeGripChain(parts);
    return head;
}

int BracketTextObject::AnchorPoints(win::POINT* out)
{
    if (!out)
        return 0;
    out[0] = {bracket.start.dx, bracket.start.dy};
    out[1] = {bracket.end.dx, bracket.end.dy};
    return 2;
}

void BracketTextObject::ShiftTick(int delta)
{
    TextBearingObject::ShiftTick(delta);
    // Only the line's start moves with the label; the tick of its end stays. The sum is cut to 16
    // unsigned bits, so delta must not take it below 0.
    bracket.start.tick = static_cast<std::uint16_t>(bracket.start.tick + delta);
}

void BracketTextObject::DrawDragImage(ObjectValue gripValue, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    SelectionGrip* head = grip ? grip->ChainHead() : nullptr;
    ScoreView* view = head ? head->View() : nullptr;
    if (!view || PageOwnedInScrollView(this, view))
        return;
    // Placing the view by the head's locator can change its current system, so that field is saved
    // here and put back after drawing. The label is drawn before the view is placed, the outline
    // after.
    ScoreSystem* system = view->location.system;
    Pins pins;
    TextBearingObject::DrawDragImage(reinterpret_cast<ObjectValue>(head), 0);
    SetViewLocationFromLocator(view, &head->locator);
    bracket.BracketLine::DrawDragOutline(head, grip);
    view->location.system = system;
}

void BracketTextObject::EraseDragImage(ObjectValue grip, ObjectValue second)
{
    // Erasing relies on a second, identical drawing cancelling the first, so the grips must not
    // move between the two calls.
    DrawDragImage(grip, second);
}

void BracketTextObject::BeginDrag(SelectionGrip* grip)
{
    Pins pins;
    TextBearingObject::BeginDrag(grip);
}

void BracketTextObject::MoveBracketHandle(SelectionGrip* head, SelectionGrip* dragged,
                                          const win::POINT* delta)
{
    bracket.BracketLine::MoveHandle(head, dragged, delta);
}

void BracketTextObject::DragGrip(SelectionGrip* focus, SelectionGrip* active,
                                 const win::POINT* offset)
{
    // The label's grip, or no grip, moves the label alone. A handle goes through the virtual
    // MoveBracketHandle, so a derived class decides how the other handles follow.
    if (!active || IsLabelGrip(active))
    {
        TextBearingObject::DragGrip(focus, active, offset);
        return;
    }
    MoveBracketHandle(active->ChainHead(), active, offset);
}

void BracketTextObject::DragHandle(SelectionGrip* focus, SelectionGrip*, const win::POINT* offset)
{
    SelectionGrip* head = focus ? focus->ChainHead() : nullptr;
    if (!head || !offset)
        return;
    // Both calls start from the head of the chain, whichever grip was passed in. The label is
    // moved by the base class directly, past this class's own choice between label and handle.
    bracket.BracketLine::OffsetGrips(head, nullptr, offset);
    TextBearingObject::DragGrip(head, head, offset);
}

void BracketTextObject::SetCursor(ObjectValue viewValue, ObjectValue handle)
{
    if (handle >= 1)
        bracket.BracketLine::SetHandleCursor(ViewOf(viewValue), static_cast<int>(handle));
    else
        ScoreObject::SetCursor(viewValue, handle);
}

int BracketTextObject::Nudge(ScoreView* view, int direction, int amount)
{
    if (!view)
        return 0;
    // The active grip comes before the focused one. The label is chosen only by its grip on this
    // very object; with no grip, or one of another object, the bracket changes.
    SelectionGrip* grip = view->activeGrip ? view->activeGrip : view->focusGrip;
    const bool label = grip && grip->object == this && IsLabelGrip(grip);
    if (label)
    {
        ScoreView::RepaintObject(view, this);
        TextBearingObject::Nudge(view, direction, amount);
        ScoreView::RepaintObject(view, this);
        return 1;
    }
    if (view->dragging == 2)
    {
        // The outline has to be erased while the old style still holds. If the style changed
        // first, the erasing call would draw a different shape from the one on screen.
        ScoreView::EraseDragOutline(view);
        bracket.BracketLine::AdjustStyle(amount);
        ScoreView::DrawDragOutline(view);
        return 1;
    }
    // Repainting before and after the change covers the line's old extent as well as its new one.
    ScoreView::RepaintObject(view, this);
    bracket.BracketLine::AdjustStyle(amount);
    ScoreView::RepaintObject(view, this);
    return 1;
}

int BracketTextObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                                 ObjectValue parameter)
{
    // The id of a command sits in the low 16 bits: 0x1A4DE gives 0xA4DE, which is 42206.
    const std::uint32_t id = command & 0xFFFF;
    if (id != kIncreaseValue && id != kDecreaseValue)
        return ScoreObject::OnCommand(grip, second, command, parameter);
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    const auto type = static_cast<std::uint8_t>(typeId);
    // The returns above come before the step is opened, so none of them leaves it open. It is
    // closed with the same arguments.
    ScoreDocument::BeginUndoStep(document, view, kUndoKind, type, kUndoNudge);
    // Nudge looks up the view's grip itself, so with this object's label grip active these
    // commands change the label and not the line.
    const int done = Nudge(view, 0, id == kIncreaseValue ? 1 : -1);
    SetDocumentModified(document);
    ScoreDocument::EndUndoStep(document, view, kUndoKind, type, kUndoNudge);
    return done;
}

ScoreObject* BracketTextObject::Clone(ScoreDocument* source, ScoreDocument* target)
{
    auto* copy = target ? static_cast<BracketTextObject*>(target->CreateObject(typeId)) : nullptr;
    // The order of the documents differs: Clone takes the source first, CopyFrom the target. The
    // copy is null if there is no target or no object could be created.
    if (copy)
        copy->CopyFrom(target, source, this);
    return copy;
}

int BracketTextObject::CopyFrom(ScoreDocument* target, ScoreDocument* source,
                                TextBearingObject* from)
{
    const int done = TextBearingObject::CopyFrom(target, source, from);
    // A text object of another type hands over its label only, as it need not have a bracket for
    // the cast to reach.
    if (from && from->typeId == typeId)
        bracket = static_cast<BracketTextObject*>(from)->bracket;
    return done;
}

int BracketTextObject::LabelPoint(ScoreView* view, win::POINT* out)
{
    const int kind = BracketOwnerKind(this);
    // For a note or rest the result of the conversion is passed on; for other owners it is 1.
    // PlaceLabel must branch in the same way, or a label read and stored again would not keep its
    // place.
    if (kind == OwnerKindOf::NoteOrRest)
        return AnchorToPoint(view, out, &anchor);
    AnchoredPositionsToPoints(view, kind, out, &anchor, 1);
    return 1;
}

void BracketTextObject::PlaceLabel(ScoreView* view, const win::POINT& at)
{
    const int kind = BracketOwnerKind(this);
    if (kind == OwnerKindOf::NoteOrRest)
    {
        PointToAnchor(view, &at, &anchor);
        return;
    }
    // Counted from the measure the bracket is attached to, as a drop
    // stores it: a label left of a line that starts early in a measure lies
    // in the measure before.
    Pins pins;
    ObjectLocator locator;
    PointsToAnchoredPositions(view, &locator, kind, &anchor, &at, 1);
}

void BracketTextObject::AdjustForMeasureEdit(int measureIndex, int first, int last, int deleting)
{
    AdjustSpanForMeasureEdit(&bracket, measureIndex, first, last, deleting);
}

bool BracketTextObject::SameAs(const BracketTextObject& other) const
{
    std::uint8_t a[BracketLine::kBlockBytes];
    std::uint8_t b[BracketLine::kBlockBytes];
    // Both brackets are compared in the fixed byte form of ToBytes, so padding inside the
    // structures cannot make equal ones differ.
    bracket.ToBytes(a);
    other.bracket.ToBytes(b);
    if (std::memcmp(a, b, sizeof a) != 0)
        return false;
    // Equal flags also mean that both objects own a text or neither does, which the text
    // comparison below relies on.
    if (anchor.word0 != other.anchor.word0 || anchor.tick != other.anchor.tick ||
        anchor.dx != other.anchor.dx || anchor.dy != other.anchor.dy || flags != other.flags ||
        fontSlot != other.fontSlot || charset != other.charset || glyph != other.glyph ||
        language != other.language)
        return false;
    // Each copy owns its text: the texts, not their places, are compared.
    if (flags & kOwnsText)
        return (text == nullptr) == (other.text == nullptr) &&
               (!text || std::strcmp(text, other.text) == 0);
    return true;
}

int BracketTextObject::StoreDroppedChain(SelectionGrip* grip, ObjectValue second)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    SelectionGrip* head = grip->ChainHead();
    PushViewLocation(view);
    SelectionGrip* grips[BracketLine::kGrips] = {};
    const int count = CollectChainGrips(head, grips, BracketLine::kGrips);
    // Index 0 is the label's grip and 1 to 4 are the corners, so a full set needs five grips.
    // Signs with another kind of owner skip the move and stay attached to it.
    if (OwnerKind() == OwnerKindOf::StaffMeasure && count >= 5)
    {
        BracketCorners c;
        c.p0 = grips[1]->point;
        c.p1 = grips[2]->point;
        c.p2 = grips[3]->point;
        c.p3 = grips[4]->point;
        // LocateBracketStart searches the page the view stands on, so the view is first put where
        // the drag belongs.
        SetViewLocationFromLocator(view, &head->locator);
        const ObjectLocator at = LocateBracketStart(this, view, &c, head->locator.voice);
        // If a sign from measure 4 is dropped with its start in measure 6, the indexes differ and
        // it moves to the cell of that staff and measure 6. Without such a cell it keeps its owner
        // and its locators.
        if (at.measureIndex != head->locator.measureIndex ||
            at.staffIndex != head->locator.staffIndex || at.system != head->locator.system)
            if (StaffMeasure* cell = StaffMeasureAt(document, at.staffIndex, at.measureIndex))
            {
                // The object leaves its old chain before it joins the new one. Every grip then
                // gets the new locator, since the storing step below places the view by the
                // head's.
                UnlinkObject(this);
                cell->Attach(this);
                head->locator = at;
                for (SelectionGrip* g = head->next; g; g = g->next)
                    g->locator = at;
            }
    }
    int moved = 0;
    {
        SetViewLocationFromLocator(view, &head->locator);
        Pins pins;
        moved = StoreCornersFromGrips(&bracket, nullptr, view, this, head, 0);
        // The |= makes sure the label is stored even when the bracket has already reported a
        // change; a short-circuit || would skip it.
        moved |= TextBearingObject::DropAt(head, second);
    }
    PopViewLocation(view);
    document->repeatsAnalysed = 0;
    return moved ? 1 : 0;
}

int BracketTextObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    return StoreDroppedChain(grip, second);
}
