/*
 * Gives score objects their default behaviour: leaving their chain and pool, converting between
 * stored anchors and points, drawing, dragging, and moving to another owner. Much of it depends on
 * the view's current place, so methods that move an object set that place before they convert or
 * relink. An object's owner decides how its anchor is read; a change of owner therefore takes the
 * point under the old owner, relinks the object, then computes a new anchor from that point.
 * Deletion runs through Detach, whose result says whether the memory may be freed.
 */
#include "model/ScoreObject.h"

#include "midi/MidiPlayer.h"
#include "model/HelpTopics.h"
#include "model/LayoutHooks.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ObjectLocator.h"
#include "model/PageQueries.h"
#include "model/Positions.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/SelectionGrip.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ViewAccess.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "win/window.h"

#include <cstdlib>
#include <cstring>

// While this is nonzero, Detach, DeleteFollowing and DeleteSelected return at once, so objects
// keep their links and their memory.
std::uint8_t gDiscardingObjects = 0;
std::uint8_t gShowHidden = 0;
win::HCURSOR gPointCursor = nullptr;

namespace
{

constexpr int kRemoveGrips = 2;

ScoreDocument* DocumentOf(ScoreView* view)
{
    return view ? Views().Document(view) : nullptr;
}

// The nearest note or rest of the staff measure's voices to a tick and a
// y: tick distance first, then head distance; the first found wins a tie.
ScoreObject* NearestNoteOrRest(StaffMeasure* staffMeasure, ScoreView* view, int tick, int y)
{
    // Ticks outweigh height: for tick 480 and y 100, a note at tick 470 and y 300 (distance 10)
    // beats one at tick 500 and y 100 (distance 20). The result stays null when no voice holds a
    // note or rest.
    ScoreObject* best = nullptr;
    long bestTick = 0;
    long bestY = 0;
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
    {
        ObjectList* list = staffMeasure->VoiceField(voice);
        // The list itself is only the head of the chain; the objects start at its next.
        for (ScoreObject* o = list ? list->next : nullptr; o; o = o->next)
        {
            if (!IsNoteOrRest(o))
                continue;
            const long dt = std::labs(static_cast<long>(static_cast<TimedObject*>(o)->tick) - tick);
            const long dy = std::labs(static_cast<long>(NoteY(o, view)) - y);
            if (!best || dt < bestTick || (dt == bestTick && dy < bestY))
            {
                best = o;
                bestTick = dt;
                bestY = dy;
            }
        }
    }
    return best;
}

// The current place must have a page, which CanPlaceOnPage checks beforehand. The point has to be
// computed under the old owner, because the anchor is overwritten here.
void MoveToPage(ScoreObject* object, ScoreView* view, const win::POINT* point)
{
    UnlinkObject(object);
    InsertChainAfter(&Views().Place(view).page->pageObjects, object);
    ObjectLocator place;
    PointsToAnchoredPositions(view, &place, OwnerKindOf::Page, object->Anchor(), point, 1);
    SetDocumentModified(Views().Document(view));
}

int MoveToMeasure(ScoreObject* object, ScoreView* view, const win::POINT* point)
{
    StaffMeasure* staffMeasure = Views().Place(view).staffMeasure;
    ObjectList* list = staffMeasure ? staffMeasure->AttachedList() : nullptr;
    // Checked before unlinking, so that a move that cannot be done leaves the object in its old
    // chain with its old anchor.
    if (!list)
        return 0;
    UnlinkObject(object);
    InsertChainAfter(list, object);
    ObjectLocator place;
    PointsToAnchoredPositions(view, &place, OwnerKindOf::StaffMeasure, object->Anchor(), point, 1);
    SetDocumentModified(Views().Document(view));
    return 1;
}

bool CanPlaceOnPage(ScoreObject* object, ScoreView* view)
{
    return !Views().InScrollView(view) && object->CanAttachToPage() && Views().Place(view).page;
}

} // namespace

// Frees the object only when Detach returns 1; a prototype, or any object while discarding is on,
// keeps its memory and the caller's reference stays as it was. After the pool has taken the object
// back, no member may be touched, so only the reference parameter is used from there on.
void ScoreObject::Delete(ScoreView* view, ScoreObject** reference, int keepParts)
{
    if (Detach(view, keepParts) != 1)
        return;
    if (!gDiscardingObjects)
        if (ScoreDocument* document = DocumentOf(view); document && document->pool)
        {
            // A page has to be forgotten by the document before its memory goes back to the pool.
            if (typeId == ObjectType::Page)
                ForgetPage(document, static_cast<ScorePage*>(this));
            document->pool->Free(this);
        }
    if (reference)
        *reference = nullptr;
}

// Returns 1 when the caller may free the object. The parts are released and the grips removed
// while the object is still in its chain. A prototype is unlinked too, but gets 0 so that it is
// not freed.
int ScoreObject::Detach(ScoreView* view, int keepParts)
{
    if (gDiscardingObjects)
        return 0;
    ReleaseParts(view, keepParts);
    Views().UpdateObjectGrips(view, this, kRemoveGrips, 1);
    UnlinkObject(this);
    return IsPrototype(this) ? 0 : 1;
}

void ScoreObject::DeleteFollowing(ScoreView* view, int keepParts)
{
    if (gDiscardingObjects || !next)
        return;
    // From the end backwards, one at a time, so that a long chain needs no
    // deep recursion; this object ends as the last of its chain.
    ScoreObject* last = LastInChain(next);
    while (last && last != this)
    {
        // Read before the deletion, since last may be freed by it. The check that both links agree
        // stops the walk on a chain that is not joined in both directions.
        ScoreObject* before = last->previous;
        if (!before || before->next != last)
            return;
        last->Delete(view, &before->next, keepParts);
        // A link that still points at last shows that the deletion did not take it out, so the
        // walk ends here.
        if (before->next == last)
            return;
        last = before;
    }
}

void ScoreObject::ReleaseParts(ScoreView*, int) {}

// An object without an owner, or with an owner of a type not listed, counts as belonging to a
// staff measure. A rest is mapped to the shared note-or-rest kind, while the other four types
// return their own type number, so those numbers must stay equal to the matching OwnerKindOf
// values.
int ScoreObject::OwnerKind()
{
    ScoreObject* owner = OwnerOf(this);
    if (!owner)
        return OwnerKindOf::StaffMeasure;
    switch (owner->typeId)
    {
    case ObjectType::Rest:
        return OwnerKindOf::NoteOrRest;
    case ObjectType::Note:
    case ObjectType::Page:
    case ObjectType::Staff:
    case ObjectType::MeasureColumn:
        return static_cast<int>(owner->typeId);
    default:
        return OwnerKindOf::StaffMeasure;
    }
}

// The voice is looked up in the view's current staff measure, so the place must be set to the
// object's measure first. The result is also 0 when there is no view, no staff measure or no
// owning note or rest.
int ScoreObject::Voice(ScoreView* view)
{
    if (!view || !Views().Place(view).staffMeasure)
        return 0;
    ScoreObject* owner = OwningNoteOrRest(this);
    if (!owner)
        return 0;
    return Views().VoiceOfObject(Views().Place(view).staffMeasure, view, owner);
}

win::SIZE* ScoreObject::Extent(win::SIZE* size, ScoreView*)
{
    if (size)
        *size = {0, 0};
    return size;
}

// While a drag is under way, the object that holds the focus grip is skipped here; other objects
// are drawn as usual.
void ScoreObject::Paint(ObjectLocator* locator)
{
    ScoreView* view = locator ? locator->view : nullptr;
    if (view && Views().Dragging(view))
        if (const SelectionGrip* focus = Views().FocusGrip(view); focus && focus->object == this)
            return;
    win::SIZE size{};
    Extent(&size, view);
    Draw(view, 0);
}

// Measures from the note or rest that owns the object at the time of the call, so a new owner must
// be linked before this is used. AnchorToPoint goes the other way with the same owner.
void ScoreObject::PointToAnchor(ScoreView* view, const win::POINT* point, AnchoredPosition* out)
{
    PointToNotePosition(view, out, point, OwningNoteOrRest(this), 0);
}

int ScoreObject::AnchorToPoint(ScoreView* view, win::POINT* out, const AnchoredPosition* position)
{
    return NotePositionToPoint(view, out, position, OwningNoteOrRest(this), 0) ? 1 : 0;
}

void ScoreObject::InvalidateArea(ScoreView* view, const win::RECT* rect)
{
    InvalidateGrownRect(view, rect, 0);
}

void InvalidateGrownRect(ScoreView* view, const win::RECT* rect, int twin)
{
    // While the player records, painting waits until the take is over.
    if (Views().InvalidationSuspended() || gPlayer.recording || !rect || !view)
        return;
    Views().AddInvalidCoords(view, rect->left - kInvalidateMargin, rect->top - kInvalidateMargin,
                             rect->right + kInvalidateMargin, rect->bottom + kInvalidateMargin,
                             twin);
}

void ScoreObject::InvalidateSelection(ScoreView* view)
{
    if (const SelectionGrip* focus = Views().FocusGrip(view))
        Views().AddInvalidRect(view, &focus->hitRect);
}

void ScoreObject::RefreshGrip(SelectionGrip* grip, int)
{
    if (grip && grip->View())
        Draw(grip->View(), 0);
}

void ScoreObject::DrawAtGrip(SelectionGrip* grip, int)
{
    if (grip && grip->View())
        Draw(grip->View(), 0);
}

// Moves the active grip alone, whereas DragHandle moves the focus grip and every grip after it in
// the chain.
void ScoreObject::DragGrip(SelectionGrip*, SelectionGrip* active, const win::POINT* offset)
{
    LayoutCalls().OffsetGrip(active, offset);
}

void ScoreObject::DragHandle(SelectionGrip* focus, SelectionGrip*, const win::POINT* offset)
{
    if (!focus)
        return;
    for (SelectionGrip* g = focus; g; g = g->next)
        LayoutCalls().OffsetGrip(g, offset);
}

void ScoreObject::SetCursor(ObjectValue, ObjectValue)
{
    win::SetCursor(gPointCursor);
}

// Deletes the object passed in, not the one the method is called on. Callers must drop their own
// pointer to it, as no reference is handed to Delete for clearing.
int ScoreObject::DeleteSelected(ScoreView* view, ScoreObject* object, ObjectValue, ObjectValue)
{
    if (gDiscardingObjects || !object)
        return 0;
    if (SelectionGrip* grip = Views().FindObjectGrip(view, object))
    {
        // The area to repaint is stored in the grip, so it is invalidated before the grip chain is
        // freed.
        object->InvalidateArea(view, &grip->anchorRect);
        Views().UnlinkGrip(grip);
        Views().FreeGripChain(grip);
    }
    object->Delete(view, nullptr, 0);
    win::SetCursor(Views().ToolCursor());
    return 1;
}

int ScoreObject::OnCommand(SelectionGrip* grip, SelectionGrip*, std::uint32_t command, ObjectValue)
{
    // Only the low 16 bits name the command; 0x00010005 is compared as 5. The help command counts
    // as handled even when the type has no topic.
    if ((command & 0xffff) != kCommandHelp)
        return 0;
    const int topic = HelpTopicOfType(typeId);
    if (topic && gShowHelpTopic)
    {
        ScoreView* view = grip ? grip->View() : nullptr;
        gShowHelpTopic(topic, Views().Window(view));
    }
    return 1;
}

// The clone is made within the same document. The owner of the original picks the chain: for a
// staff measure, the attached objects of the measure named by the focus grip's locator, otherwise
// the current page. If that place cannot be found, the copy is still returned but is in no chain.
ScoreObject* ScoreObject::Duplicate(ScoreView* view)
{
    SelectionGrip* focus = Views().FocusGrip(view);
    if (!view || !focus)
        return nullptr;
    ScoreDocument* document = Views().Document(view);
    ScoreObject* copy = Clone(document, document);
    if (!copy)
        return nullptr;
    if (OwnerKind() == OwnerKindOf::StaffMeasure)
    {
        const ObjectLocator& at = focus->locator;
        Staff* staff = document ? document->StaffAt(at.staffIndex) : nullptr;
        StaffMeasure* staffMeasure = staff ? staff->MeasureAt(at.measureIndex) : nullptr;
        if (ObjectList* list = staffMeasure ? staffMeasure->AttachedField() : nullptr)
            InsertChainAfter(list, copy);
    }
    else if (ScorePage* page = Views().Place(view).page)
    {
        InsertChainAfter(&page->pageObjects, copy);
    }
    return copy;
}

// Moves the object one step on: from a note or rest to the page, or to the staff measure where the
// page is not possible; from the page to the staff measure; from the staff measure to the nearest
// note or rest, or to the page if there is none to take it. Returns 1 only when the owner changed.
int ScoreObject::ChangeOwner(ObjectLocator* locator)
{
    ScoreView* view = locator ? locator->view : nullptr;
    AnchoredPosition* anchor = Anchor();
    if (!view || !Views().Document(view) || !CanChangeOwner() || !anchor)
        return 0;
    // The conversions and both move helpers read the view's current place, so it is set before any
    // of them.
    Views().SetLocationFromLocator(view, locator);
    const int kind = OwnerKind();
    win::POINT point{};
    if (kind == OwnerKindOf::NoteOrRest)
    {
        if (!AnchorToPoint(view, &point, anchor))
            return 0;
        if (CanPlaceOnPage(this, view))
        {
            MoveToPage(this, view, &point);
            return 1;
        }
        return CanAttachToMeasure() ? MoveToMeasure(this, view, &point) : 0;
    }
    // Converted while the old owner still applies; the point is what keeps the object at the same
    // spot after the move.
    AnchoredPositionsToPoints(view, kind, &point, anchor, 1);
    if (kind == OwnerKindOf::Page)
    {
        if (Views().InScrollView(view) || !CanAttachToMeasure())
            return 0;
        return MoveToMeasure(this, view, &point);
    }
    if (kind != OwnerKindOf::StaffMeasure)
        return 0;
    StaffMeasure* staffMeasure = Views().Place(view).staffMeasure;
    ScoreObject* note = CanAttachToNote() && staffMeasure
                            ? NearestNoteOrRest(staffMeasure, view, anchor->tick, point.y)
                            : nullptr;
    if (note)
    {
        UnlinkObject(this);
        // The mark must be linked to the note before PointToAnchor runs, because that looks up the
        // owner. If the note does not take it, the object goes back into the staff measure's
        // attached list with its anchor unchanged, and the result is 0.
        if (InsertUniqueMark(note, Views().Document(view), this))
        {
            PointToAnchor(view, &point, anchor);
            SetDocumentModified(Views().Document(view));
            return 1;
        }
        if (ObjectList* list = staffMeasure->AttachedList())
            InsertChainAfter(list, this);
        return 0;
    }
    if (!CanPlaceOnPage(this, view))
        return 0;
    MoveToPage(this, view, &point);
    return 1;
}

// Turns the dropped grip's point into a new anchor and relinks the object if it landed in another
// measure, staff or system. Returns 0 if the anchor is unchanged or the drop is not possible,
// otherwise -1 or 1.
int ScoreObject::DropAt(SelectionGrip* grip, ObjectValue)
{
    constexpr int kMaxPoints = 16;
    ScoreView* view = grip ? grip->View() : nullptr;
    AnchoredPosition* anchor = Anchor();
    if (!view || !anchor)
        return 0;
    const int kind = OwnerKind();
    if (kind == OwnerKindOf::Page && Views().InScrollView(view))
        return 0;

    // Paired with PopLocation near the end; a return added in between would leave the caller's
    // place changed.
    Views().PushLocation(view);
    if (kind == OwnerKindOf::NoteOrRest)
    {
        Views().SetLocationFromLocator(view, &grip->locator);
    }
    else if (!Views().StaffPinned())
    {
        // For these four types the second grip's point, when there is one, decides which place the
        // object belongs to; the anchor is still computed from the first point.
        const bool bySecond =
            grip->next && (typeId == ObjectType::MeasureEnd || typeId == ObjectType::RepeatEnding ||
                           typeId == ObjectType::OctaveLine || typeId == ObjectType::Tuplet);
        Views().LocateAtPoint(view, bySecond ? &grip->next->pagePoint : &grip->pagePoint);
    }

    const AnchoredPosition old = *anchor;
    win::POINT points[kMaxPoints];
    int count = 0;
    for (SelectionGrip* g = grip; g && count < kMaxPoints; g = g->next)
        points[count++] = g->pagePoint;

    // The root class keeps one anchored position: the first point's.
    if (kind == OwnerKindOf::NoteOrRest)
    {
        if (Views().FocusGrip(view))
            Views().FocusGrip(view)->locator = grip->locator;
        // The object's own conversion: the inverse of the one it is drawn by.
        PointToAnchor(view, &points[0], anchor);
    }
    else
    {
        ObjectLocator place;
        PointsToAnchoredPositions(view, &place, kind, anchor, points, 1);
        const bool moved = place.measureIndex != grip->locator.measureIndex ||
                           place.staffIndex != grip->locator.staffIndex ||
                           place.system != grip->locator.system;
        // A position that already gives the point stays as it is: a point
        // has other tick-and-offset forms, and an object dropped where it
        // was keeps its bytes.
        if (kind == OwnerKindOf::StaffMeasure && !moved)
        {
            win::POINT was{};
            // The old anchor is only meaningful in the place it was stored for, so the grip's own
            // location is restored before it is converted back for comparison.
            Views().SetLocationFromLocator(view, &grip->locator);
            AnchoredPositionsToPoints(view, kind, &was, &old, 1);
            if (was.x == points[0].x && was.y == points[0].y)
                *anchor = old;
        }
        // Only objects of a staff measure or measure column change chains here; one on a page just
        // gets its new anchor. The grip takes over the new place so that later calls find the
        // object there.
        if ((kind == OwnerKindOf::StaffMeasure || kind == OwnerKindOf::MeasureColumn) && moved)
        {
            UnlinkObject(this);
            AttachToCurrent(view, this, kind);
            grip->locator = place;
            grip->locator.view = view;
        }
    }
    Views().PopLocation(view);

    // The comparison is by bytes, so the sign does not tell in which direction the object moved;
    // only zero or nonzero says whether the anchor changed.
    const int order = std::memcmp(anchor, &old, sizeof old);
    return order == 0 ? 0 : (order < 0 ? -1 : 1);
}
