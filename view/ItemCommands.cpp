// The commands on the focused item of a view: the shared ones (delete,
// cut, properties, duplicate, insert, ownership, layering, reset) and,
// for every other command, the object's own.
#include "model/DocumentPool.h"
#include "model/IdRemapTable.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "model/UndoRecord.h"
#include "notes/RestObject.h"
#include "render/SelectionGrip.h"
#include "model/UserServices.h"
#include "view/CurrentPage.h"
#include "view/DescribeSelection.h"
#include "view/ScoreView.h"
#include "view/ScoreViewMessages.h"
#include "view/ViewServices.h"
#include "win/window.h"

#include <algorithm>

namespace
{

constexpr std::uint8_t kUndoEdit = 1;
constexpr std::uint8_t kItemCommandsUndoInsert = 3;
constexpr std::uint8_t kUndoOwnership = 5;
constexpr std::uint8_t kUndoDrag = 6;
constexpr std::uint8_t kUndoReset = 11;
constexpr std::uint8_t kUndoDelete = 12;
constexpr std::uint8_t kUndoDuplicate = 17;
// A duplicate lands one staff space right of and below its source.
constexpr int kDuplicateShift = 128;

// RunItemCommand handles these ten and hands any other id to the object. The same numbers stand in
// kItemCommands of view/KeyCommands.cpp, where they make a key row need an object, so the two
// lists belong together.
constexpr std::uint32_t kSendToBack = 40133;
constexpr std::uint32_t kBringToFront = 40134;
constexpr std::uint32_t kProperties = 42101;
constexpr std::uint32_t kReset = 42103;
constexpr std::uint32_t kDuplicate = 42104;
constexpr std::uint32_t kInsert = 42105;
constexpr std::uint32_t kOwnership = 42108;
constexpr std::uint32_t kToggleNoteRest = 42125;
constexpr std::uint32_t kDelete = 57632;
constexpr std::uint32_t kItemCommandsCut = 57635;

const char* const kMustBeVisible = "Selected item must be visible in order to execute this command.";

// Views, grips and objects travel to the object's methods as plain values, so nothing checks their
// type: each call must keep the argument order its method expects.
ObjectValue Value(const void* pointer)
{
    return reinterpret_cast<ObjectValue>(pointer);
}

std::uint8_t TypeOf(ScoreObject* object)
{
    return static_cast<std::uint8_t>(object ? object->typeId : 0);
}

// Compares addresses, because the marquee is a member of the view itself, so that each view has
// its own. The commands that delete or relink objects treat it apart.
bool IsOwnMarquee(ScoreView* view, ScoreObject* object)
{
    return object == &view->ownMarquee;
}

// Left and right may come in either order and are sorted in the copies; top and bottom are
// compared as given. Touching edges do not count: 10 to 20 and 20 to 30 fail at 20 < 20.
bool RectsMeet(win::RECT a, win::RECT b)
{
    if (a.left > a.right)
        std::swap(a.left, a.right);
    if (b.left > b.right)
        std::swap(b.left, b.right);
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A focus step still open is closed first, so that a command's own step
// holds only what the command changes.
void CloseOpenStep(ScoreView* view, std::uint8_t type)
{
    DocumentPool* pool = view->document->pool;
    if (pool && pool->stepOpen)
        ScoreView::EndUndoStep(view, kUndoEdit, type, kUndoDrag);
}

// Raises undoSuspended for a scope and puts back the value it found, not zero, so it can run
// inside another suspension. Restore forgets the pool, which makes the destructor's second call do
// nothing after an early one.
struct SuspendedRecording
{
    explicit SuspendedRecording(ScoreDocument* document) : pool(document->pool)
    {
        if (pool)
        {
            kept = pool->undoSuspended;
            pool->undoSuspended = 1;
        }
    }
    void Restore()
    {
        if (pool)
            pool->undoSuspended = kept;
        pool = nullptr;
    }
    ~SuspendedRecording() { Restore(); }
    DocumentPool* pool;
    std::uint8_t kept = 0;
};

// The object's properties dialog; a cancelled dialog leaves nothing of
// what it changed: the step it made is undone and the change mark kept.
int EditItemProperties(ScoreView* view, ScoreObject* object)
{
    ScoreDocument* document = view->document;
    const std::uint8_t type = TypeOf(object);
    CloseOpenStep(view, type);
    const std::int32_t changes = document->pool ? document->pool->changeCount : 0;
    UndoRecord* mark = ScoreView::BeginUndoStep(view, kUndoEdit, type, kUndoDrag);
    SuspendedRecording suspended(document);
    const int result = object->EditProperties(Value(view), Value(view->focusGrip));
    // Whatever a cancelled dialog changed is recorded, so that it can be
    // rolled back.
    SetDocumentModified(document);
    suspended.Restore();
    ScoreView::EndUndoStep(view, kUndoEdit, type, kUndoDrag);
    // Zero means cancelled. The step is already ended here; UndoBackTo goes back to the mark, and
    // the change count returns to the value read at the start, so a document at 5 changes is at 5
    // again.
    if (result == 0)
    {
        UndoBackTo(document, view, mark);
        SetDocumentChangeCount(document, static_cast<std::uint32_t>(changes));
    }
    return result;
}

void MoveChain(SelectionGrip* head, win::POINT delta)
{
    for (SelectionGrip* grip = head; grip; grip = grip->next)
        OffsetGrip(grip, &delta);
}

// The copy becomes the focus as a clicked object would.
void FocusCopy(ScoreView* view, SelectionGrip* head)
{
    // Sets up by hand the focus that GrabHover would, but begins no undo step, because
    // DuplicateItem already has its own open.
    view->focusGrip = view->activeGrip = head;
    view->hoverGrip = view->hoverHandle = head;
    view->hoverShown = 0;
    view->dragging = 1;
    head->object->InvalidateSelection(view);
    SetViewLocationFromLocator(view, &head->locator);
    head->object->BeginDrag(head);
}

int DuplicateItem(ScoreView* view, ScoreObject* object)
{
    ScoreDocument* document = view->document;
    const std::uint8_t type = TypeOf(object);
    if ((object->OwnerKind() != OwnerKindOf::Page &&
         object->OwnerKind() != OwnerKindOf::StaffMeasure) ||
        object->typeId == ObjectType::Tuplet)
        return 0;
    CloseOpenStep(view, type);
    ScoreView::BeginUndoStep(view, kUndoEdit, type, kUndoDuplicate);
    SetDocumentModified(document);
    if (object->typeId == ObjectType::MeasureColumn || object->typeId == ObjectType::System)
    {
        object->Duplicate(view);
        ScoreView::EndUndoStep(view, kUndoEdit, type, kUndoDuplicate);
        return 1;
    }
    // The table serves the Clone call only and is freed before the result is tested, so a failed
    // copy does not leave it behind. With nextObjectId at 40 it is prepared with 41.
    PrepareIdRemapTable(static_cast<std::uint32_t>(document->nextObjectId) + 1);
    ScoreObject* copy = object->Clone(document, document);
    FreeIdRemapTable();
    if (!copy)
    {
        ScoreView::EndUndoStep(view, kUndoEdit, type, kUndoDuplicate);
        return 0;
    }
    InsertChainAfter(object, copy);
    SelectionGrip* head = ScoreView::UpdateObjectGrips(view, copy, kGripModeAdd, 1);
    // Without a grip the copy could not be focused or moved, so it is deleted again and the step
    // closed.
    if (!head)
    {
        copy->Delete(view, nullptr, 0);
        ScoreView::EndUndoStep(view, kUndoEdit, type, kUndoDuplicate);
        return 0;
    }
    FocusCopy(view, head);
    // The shift is made as a drag: FocusCopy began it, the grips move, and EndDragAndFinish
    // completes it. A grip at (1000, 2000) goes to (1128, 2128).
    MoveChain(head, {kDuplicateShift, kDuplicateShift});
    ScoreView::EndDragAndFinish(view);
    ScoreView::EndUndoStep(view, kUndoEdit, type, kUndoDuplicate);
    // Looked up afresh because finishing the drag may have replaced the grips, so head is not used
    // past that point.
    if (SelectionGrip* moved = ScoreView::FindObjectGrip(view, copy))
        MoveMouseAndLocate(view, moved->pagePoint.x, moved->pagePoint.y);
    return 1;
}

// Delete, Cut and Toggle Note/Rest; a type's prototype is never deleted.
int DeleteItem(ScoreView* view, ScoreObject* object, std::uint32_t command)
{
    ScoreDocument* document = view->document;
    SelectionGrip* focus = view->focusGrip;
    if (IsOwnMarquee(view, object))
    {
        const int result = object->OnCommand(focus, view->activeGrip, command, object->typeId);
        if (result)
            return result;
    }
    if (IsPrototype(object))
        return 0;
    // Fetched while the object still exists, for the beam repaint after the deletion.
    ScoreObject* note = OwningNoteOrRest(object);
    // Set after the early returns above and cleared straight after DeleteSelected, so it does not
    // stay on, whether or not something was deleted.
    if (command == kToggleNoteRest)
        gToggleNoteRestActive = 1;
    const std::uint8_t type = TypeOf(object);
    const std::uint8_t toolKind = view->toolKind;
    CloseOpenStep(view, type);
    ScoreView::BeginUndoStep(view, kUndoEdit, type, kUndoDelete);
    SuspendedRecording suspended(document);
    ScoreView::InvalidateGripEverywhere(view, focus);
    const int deleted = object->DeleteSelected(view, object, Value(focus), Value(focus));
    gToggleNoteRestActive = 0;
    suspended.Restore();
    if (!deleted)
    {
        ScoreView::EndUndoStep(view, kUndoEdit, type, kUndoDelete);
        return 0;
    }
    SetDocumentModified(document);
    // When the note itself was the object deleted, its pointer must not be used any more.
    if (note && note != object)
        ScoreView::RepaintBeamGroup(view, note);
    // The grips of what was deleted go with the next build.
    MarkViewsGripsStale(document);
    ScoreView::EndUndoStep(view, kUndoEdit, type, kUndoDelete);
    // The tool kind saved before the deletion is put back, and the focus then leaves the deleted
    // object's grip for the marquee.
    view->toolKind = toolKind;
    ScoreView::UnfocusToMarquee(view);
    return deleted;
}

void SendToBack(ScoreView* view, ScoreObject* object)
{
    // The list head is found before the unlink, while the object is still in its chain. From A, B,
    // C, sending C back gives C, A, B.
    ObjectList* list = ListHeadOf(object);
    if (!list || IsOwnMarquee(view, object))
        return;
    UnlinkObject(object);
    InsertChainAfter(list, object);
    SetDocumentModified(view->document);
}

void BringToFront(ScoreView* view, ScoreObject* object)
{
    // An object with no successor is already last, so the document is not marked as changed. From
    // A, B, C, bringing A forward gives B, C, A; the last one has to be found before the unlink.
    if (IsOwnMarquee(view, object) || !object->next)
        return;
    ScoreObject* last = LastInChain(object);
    UnlinkObject(object);
    InsertChainAfter(last, object);
    SetDocumentModified(view->document);
}

int RunItemCommand(ScoreView* view, ScoreObject* object, std::uint32_t command)
{
    SelectionGrip* focus = view->focusGrip;
    const std::uint8_t type = TypeOf(object);
    switch (command)
    {
    case kSendToBack:
        SendToBack(view, object);
        return 1;
    case kBringToFront:
        BringToFront(view, object);
        return 1;
    case kReset:
        return ScoreView::ResetFocusedItem(view);
    case kDuplicate:
        return DuplicateItem(view, object);
    case kInsert:
    {
        ScoreView::BeginUndoStep(view, kUndoEdit, type, kItemCommandsUndoInsert);
        const int result = object->OnInsertKey(Value(view), Value(object), Value(focus));
        SetDocumentModified(view->document);
        return result;
    }
    case kOwnership:
    {
        ScoreView::BeginUndoStep(view, kUndoEdit, type, kUndoOwnership);
        const int result = object->ChangeOwner(&focus->locator);
        // The focus is read again because ChangeOwner may have altered it. The flag makes
        // AfterItemCommand finish the drag instead of rebuilding the grips.
        if (view->focusGrip)
            view->focusGrip->flags |= kGripViewAppliesDrag;
        ScoreView::FinishDrag(view);
        return result;
    }
    case kProperties:
        return EditItemProperties(view, object);
    case kDelete:
    case kItemCommandsCut:
    case kToggleNoteRest:
        return DeleteItem(view, object, command);
    default:
        return object->OnCommand(focus, view->activeGrip, command, object->typeId);
    }
}

// Steps 1 to 3: the focus that the command acts on; false when none.
bool TakeCommandFocus(ScoreView* view)
{
    SelectionGrip* focus = view->focusGrip;
    // With an item focused, the mouse decides: if a fresh hit test finds another grip or none, the
    // focus is ended, and the code below then tries to grab what is hovered.
    if (focus && focus->object && view->dragging && !IsOwnMarquee(view, focus->object))
    {
        ScoreView::HitTestGrips(view);
        if (view->hoverGrip != focus)
            ScoreView::EndDragAndFinish(view);
    }
    if (view->dragging)
    {
        focus = view->focusGrip;
        if (!focus || !focus->object)
            return false;
        // A focused item scrolled out of sight is not changed unseen: the user gets a hint, and
        // the focus is given up.
        if (!RectsMeet(focus->anchorRect, view->logicalClientRect))
        {
            User().HintBeep(kMustBeVisible);
            ScoreView::EndUndoStep(view, kUndoEdit, TypeOf(focus->object), kUndoDrag);
            ScoreView::UnfocusToMarquee(view);
            return false;
        }
        if (view->activeGrip)
            MoveMouseAndLocate(view, view->activeGrip->pagePoint.x, view->activeGrip->pagePoint.y);
        return true;
    }
    return ScoreView::GrabHover(view) && view->dragging && view->focusGrip &&
           view->focusGrip->object;
}

// Step 6: the grips follow the change; a command still focused stands as
// an undo step of its own.
void AfterItemCommand(ScoreView* view, ScoreObject* object)
{
    SelectionGrip* focus = view->focusGrip;
    if (!focus)
        return;
    ScoreView::InvalidateGripEverywhere(view, focus);
    // Reset and Ownership set this flag: their change is completed by ending the drag, so nothing
    // below applies.
    if (focus->flags & kGripViewAppliesDrag)
    {
        ScoreView::EndDragAndFinish(view);
        return;
    }
    ScoreObject* focused = focus->object;
    if (!focused || IsOwnMarquee(view, focused) || !view->dragging)
        return;
    const std::uint8_t type = TypeOf(focused);
    if (!ScoreView::UpdateObjectGrips(view, focused, kGripModeReplace, 1))
    {
        ScoreView::EndChangeAndUnfocus(view, kUndoEdit, type, kUndoDrag);
        return;
    }
    // Closing and reopening the step separates the command from later dragging: a property change
    // followed by a move takes two undos.
    if (focused == object)
    {
        ScoreView::EndUndoStep(view, kUndoEdit, type, kUndoDrag);
        ScoreView::BeginUndoStep(view, kUndoEdit, type, kUndoDrag);
    }
}

} // namespace

int ScoreView::GrabHover(ScoreView* view)
{
    if (!view || !HitTestGrips(view) || !view->hoverGrip || !view->hoverHandle ||
        !view->hoverGrip->object)
        return 0;
    SelectionGrip* hover = view->hoverGrip;
    SelectionGrip* handle = view->hoverHandle;
    if (view->dragging && hover != view->focusGrip)
        EndDragAndFinish(view);
    // Still engaged means the hovered grip already is the focus, so its open step and drag go on
    // untouched.
    if (view->dragging)
        return 1;
    view->focusGrip = hover;
    view->activeGrip = handle;
    view->hoverShown = 0;
    ScoreObject* object = hover->object;
    object->InvalidateSelection(view);
    SetViewLocationFromLocator(view, &handle->locator);
    // Begun before BeginDrag, so that whatever BeginDrag changes belongs to this step.
    BeginUndoStep(view, kUndoEdit, TypeOf(object), kUndoDrag);
    object->BeginDrag(handle);
    view->dragging = 1;
    ShowDragPosition(view, handle);
    return 1;
}

int ScoreView::OnItemCommand(ScoreView* view, win::WPARAM wParam, win::LPARAM)
{
    if (!view || !view->document || !TakeCommandFocus(view))
        return 0;
    SelectionGrip* focus = view->focusGrip;
    ScoreObject* object = focus->object;
    InvalidateGripEverywhere(view, focus);
    if (object->OwnerKind() != OwnerKindOf::Page)
        SetViewLocationFromLocator(view, &focus->locator);
    const int result = RunItemCommand(view, object, win::LOWORD(wParam));
    // After a deletion this pointer may no longer lead to an object; AfterItemCommand only
    // compares it and never reads through it.
    AfterItemCommand(view, object);
    // Posted rather than sent, so the message is handled after this call has returned.
    if (view->window)
        win::PostMessage(view->window, WM_VIEW_EDIT_DONE, 0, 0);
    return result;
}

int ScoreView::ResetFocusedItem(ScoreView* view)
{
    if (!view || (!view->dragging && !GrabHover(view)))
        return 0;
    SelectionGrip* focus = view->focusGrip;
    if (!focus || !focus->object)
        return 0;
    InvalidateGripEverywhere(view, focus);
    focus->object->FollowOwner(Value(focus), Value(view->activeGrip), Value(&view->dragOffset), 1);
    focus->flags |= kGripViewAppliesDrag;
    EndUndoStep(view, kUndoEdit, TypeOf(focus->object), kUndoReset);
    view->mousePoint = view->insertionPoint;
    // The first call covers the place the item leaves, this one the place it has moved to.
    InvalidateGripEverywhere(view, focus);
    return 1;
}
