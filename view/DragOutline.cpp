/*
 * Drags the focused object of a view by its grips and shows the movement as an XOR outline.
 * GrabHoverAndDrag takes the focus and opens an undo step, DragStepAtMouse moves the held handle
 * as the mouse moves, and ReleaseDrag either keeps the focus or finishes. FinishDrag drops the
 * object, closes the undo step and hands the focus to the view's own marquee. They share the
 * view's focusGrip, activeGrip, dragging, mousePoint and dragOffset. An outline has to be erased
 * before the object or the offset changes, since an XOR drawing is only cancelled by an identical
 * one.
 */
#include "view/DragOutline.h"

#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "render/DrawingModes.h"
#include "render/SelectionGrip.h"
#include "render/ViewDevice.h"
#include "model/UserServices.h"
#include "notes/EntryCursor.h"
#include "notes/NotesPalette.h"
#include "shell/Options.h"
#include "view/CurrentPage.h"
#include "view/HoverFeedback.h"
#include "view/PaletteDefinitions.h"
#include "view/StaffStepSnap.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/window.h"

#include <cstdlib>

std::uint8_t gDragMoveInProgress = 0;

namespace
{

// The values of view->dragging: 0 is no drag, 1 an object that holds the focus with no handle
// held, 2 a handle that follows the mouse.
constexpr std::uint8_t kDragFocused = 1;
constexpr std::uint8_t kDragHandle = 2;
constexpr std::uint8_t kUndoEdit = 1;
constexpr std::uint8_t kUndoDrag = 6;
constexpr std::uint8_t kUndoMoved = 7;
constexpr win::UINT kBaselineAlign = 24;
constexpr win::UINT kMirroredBaselineAlign = 26;

bool IsViewOwnedType(std::uint32_t type)
{
    // ApplyDragStep, ReleaseDrag and FinishDrag ask here before they mark the document as
    // modified, so a type missing from this list makes the score count as changed when it is
    // dragged.
    return type == ObjectType::Marquee || type == ObjectType::ZoomMarquee ||
           type == ObjectType::StaffFocus;
}

bool KeyHeld(int key)
{
    // GetKeyState reports a held key in the high bit. The low bit is the toggle state, so a plain
    // test for non-zero would be wrong.
    return (win::GetKeyState(key) & 0x8000) != 0;
}

void EndXorDrawing(ScoreView* view)
{
    // Closes each pass begun with PrepareXorDrawing; without it, later drawing in this view would
    // still run in XOR mode.
    view->viewDC.SetTextAlign(view->mirrored ? kMirroredBaselineAlign : kBaselineAlign);
    SavedDrawMode normal;
    SetNormalDrawMode(view, &normal);
}

// The view's location at the grip; the mouse stays where it is.
void LocateAtGrip(ScoreView* view, SelectionGrip* grip)
{
    // The drag arithmetic reads the mouse from insertionPoint, so its value is kept across the
    // call that sets the location.
    const win::POINT mouse = view->insertionPoint;
    SetViewLocationFromLocator(view, &grip->locator);
    view->insertionPoint = mouse;
}

ObjectValue Value(SelectionGrip* grip)
{
    return reinterpret_cast<ObjectValue>(grip);
}

// The outline of the focus chain: its grips, and the object's drag image
// unless the focus asks that the image stay while the grips move.
void DrawOutline(ScoreView* view, bool withImage)
{
    SelectionGrip* focus = view->focusGrip;
    SelectionGrip* handle = view->activeGrip;
    // Unlike EraseOutline, this does not save the location: the view is left standing at the focus
    // grip.
    LocateAtGrip(view, focus);
    ScoreView::PrepareXorDrawing(view);
    DrawObjectGrips(focus, handle, view->dragging);
    if (withImage)
        focus->object->DrawDragImage(Value(focus), Value(handle));
    EndXorDrawing(view);
    view->outlineShown = 1;
}

void EraseOutline(ScoreView* view, bool withImage)
{
    SelectionGrip* focus = view->focusGrip;
    SelectionGrip* handle = view->activeGrip;
    // The location is saved before LocateAtGrip changes it and restored last, so callers find the
    // view where it stood.
    ViewLocation saved{};
    SaveViewLocation(&saved, view);
    LocateAtGrip(view, focus);
    ScoreView::PrepareXorDrawing(view);
    // The image goes first and the grips second, the reverse of the order in DrawOutline.
    if (withImage)
        focus->object->EraseDragImage(Value(focus), Value(handle));
    DrawObjectGrips(focus, handle, view->dragging);
    EndXorDrawing(view);
    view->outlineShown = 0;
    RestoreViewLocation(&saved);
}

} // namespace

int ScoreView::PrepareXorDrawing(ScoreView* view)
{
    if (!view)
        return 0;
    SavedDrawMode xorMode;
    SetXorDrawMode(view, &xorMode);
    view->viewDC.SetBkMode(win::TRANSPARENT);
    // The offset counts only while a handle is held. In the other states it is cleared, so an
    // outline is not drawn with the offset left by an earlier step.
    if (view->dragging != kDragHandle)
        view->dragOffset = {};
    return 1;
}

void ScoreView::DrawDragOutline(ScoreView* view)
{
    // The focused state passes this test too, not only a held handle; PrepareXorDrawing then
    // zeroes the offset.
    if (view && view->dragging && view->focusGrip && view->activeGrip && view->focusGrip->object)
        DrawOutline(view, true);
}

void ScoreView::EraseDragOutline(ScoreView* view)
{
    if (view && view->dragging && view->focusGrip && view->activeGrip && view->focusGrip->object)
        EraseOutline(view, true);
}

void ScoreView::ApplyDragStep(ScoreView* view)
{
    SelectionGrip* focus = view ? view->focusGrip : nullptr;
    SelectionGrip* handle = view ? view->activeGrip : nullptr;
    if (!focus || !handle || !focus->object)
        return;
    ScoreDocument* document = view->document;
    // A step of (0, 0) neither calls the object nor marks the document, but the undo operation
    // below is set all the same.
    if (view->dragOffset.x || view->dragOffset.y)
    {
        ScoreObject* object = focus->object;
        if (handle->flags & kGripResizeHandle)
            object->DragHandle(focus, handle, &view->dragOffset);
        else
            object->DragGrip(focus, handle, &view->dragOffset);
        if (!IsViewOwnedType(object->typeId))
            SetDocumentModified(document);
    }
    ScoreDocument::SetUndoOperation(document, kUndoMoved);
}

void TrackViewMouse(ScoreView* view, win::LPARAM packed, int locate)
{
    // The client point (0, 0) also packs to 0, so it leaves the mouse point as it was.
    if (!view || packed == 0)
        return;
    // Snapping and the ghost apply to the Notes tool on a button before NoteHeads, and not while
    // the tool kind is Rest.
    const bool entering = CurrentMainTool() == kNotesButton &&
                          gNTool.selected < NotesButton::NoteHeads &&
                          view->toolKind != ObjectType::Rest;
    // Note entry: the pointer snaps to the staff steps as it moves.
    if (entering && gQuantizeMouse && !view->hoverShown && view->dragging < kDragHandle &&
        SnapMouseToStaffStep(view, view->window, locate))
    {
        if (!view->hoverShown)
            TrackNoteEntryGhost(view);
        return;
    }
    // The words are signed, because a captured mouse can lie left of or above the client area: a
    // high word of 0xFFF6 is y = -10, not 65526.
    win::POINT point{static_cast<short>(win::LOWORD(packed)),
                     static_cast<short>(win::HIWORD(packed))};
    if (PrepareViewDC(view))
        win::DPtoLP(view->viewDC.attributeDC(), &point, 1);
    // The point is stored before the view is located, since SetViewLocationAtMouse takes no point
    // of its own.
    view->insertionPoint = point;
    if (locate)
        SetViewLocationAtMouse(view);
    if (entering && !view->hoverShown)
        TrackNoteEntryGhost(view);
}

int DragStepAtMouse(ScoreView* view)
{
    SelectionGrip* focus = view ? view->focusGrip : nullptr;
    SelectionGrip* handle = view ? view->activeGrip : nullptr;
    if (!focus || !handle || !focus->object)
        return 0;
    LocateAtGrip(view, focus);
    gDragMoveInProgress = 1;
    const bool image = !(focus->flags & kGripImageStays);
    // Erasing a drag image may locate the view at the object: the pointer
    // stays where the move put it.
    const win::POINT pointer = view->insertionPoint;
    // The old outline has to go while dragOffset still holds the value it was drawn with; it is
    // overwritten further down.
    EraseOutline(view, image);
    view->insertionPoint = pointer;
    // A reference to the view's mousePoint, where the last step ended. ConstrainDrag may move it,
    // and the assignment after ApplyDragStep stores the start of the next step through it.
    win::POINT& origin = view->mousePoint;
    // Shift asks the handle's object to constrain the drag and also lifts the direction flags
    // tested below. Ctrl only lifts the flags.
    const bool shift = KeyHeld(win::VK_SHIFT);
    if ((handle->flags & kGripConstrains) || shift)
        handle->object->ConstrainDrag(handle, &origin);
    const win::POINT mouse = view->insertionPoint;
    int dx = mouse.x - origin.x;
    int dy = mouse.y - origin.y;
    // A drag held to one direction puts the pointer back on it, unless the
    // handle leaves the pointer where it is.
    const bool free = shift || KeyHeld(win::VK_CONTROL);
    const bool pointerStays = (handle->flags & kGripPointerStays) != 0;
    // With the origin at (100, 200) and the mouse at (112, 203), dy = 3 is dropped, the pointer
    // goes to (112, 200) and the step is (12, 0).
    if (!free && (focus->flags & kGripHorizontalOnly) && dy != 0)
    {
        dy = 0;
        if (!pointerStays)
            MoveMouseTo(view, mouse.x, origin.y);
    }
    else if (!free && (focus->flags & kGripVerticalOnly) && dx != 0)
    {
        dx = 0;
        if (!pointerStays)
            MoveMouseTo(view, origin.x, mouse.y);
    }
    else if (!free && (focus->flags & kGripDiagonal))
    {
        dx = dy = 0;
        const int ddx = mouse.x - origin.x;
        const int ddy = mouse.y - origin.y;
        if (!pointerStays)
        {
            // The longer movement sets both coordinates of the pointer: from (100, 100) to a mouse
            // at (110, 104), 10 beats 4 and the pointer goes to (110, 110).
            if (std::abs(ddx) > std::abs(ddy))
                MoveMouseTo(view, mouse.x, origin.y + ddx);
            else
                MoveMouseTo(view, origin.x + ddy, mouse.y);
        }
    }
    view->dragOffset = {dx, dy};
    ScoreView::ApplyDragStep(view);
    // The next step is measured from here, so dragOffset is the movement of one step and not the
    // distance from the start of the drag.
    origin = view->insertionPoint;
    // Both grips are read from the view again, because applying the step may have changed them.
    if (view->focusGrip && view->activeGrip)
        DrawOutline(view, image);
    if (handle->object && handle->object->typeId != ObjectType::Slur)
    {
        ScoreView::ShowDragPosition(view, view->activeGrip);
        gDragMoveInProgress = 0;
    }
    return 1;
}

void ReleaseDrag(ScoreView* view)
{
    if (!view)
        return;
    SelectionGrip* focus = view->focusGrip;
    if (view->dragging == kDragHandle && focus && focus->object)
    {
        LocateAtGrip(view, focus);
        focus->object->ApplyDraggedRect(Value(focus), Value(view->activeGrip));
    }
    if (!view->dragging)
        return;
    // The marquee and the other view-owned objects are not part of the score.
    if ((view->dragOffset.x || view->dragOffset.y) && focus && focus->object &&
        !IsViewOwnedType(focus->object->typeId))
        SetDocumentModified(view->document);
    // Without the flag the state only falls from 2 to 1: the object keeps the focus, and its undo
    // step is left for FinishDrag to close.
    if (view->activeGrip && (view->activeGrip->flags & kGripApplyOnRelease))
        ScoreView::EndDragAndFinish(view);
    else if (view->dragging == kDragHandle)
        view->dragging = kDragFocused;
}

int GrabHoverAndDrag(ScoreView* view)
{
    if (!view || !ScoreView::HitTestGrips(view) || !view->hoverGrip || !view->hoverHandle)
        return 0;
    SelectionGrip* hover = view->hoverGrip;
    if (view->dragging && hover != view->focusGrip)
        ScoreView::EndDragAndFinish(view);
    if (view->dragging == 0)
    {
        view->focusGrip = hover;
        view->activeGrip = view->hoverHandle;
        view->hoverShown = 0;
        view->focusGrabbed = 1;
        ScoreObject* object = hover->object;
        object->InvalidateSelection(view);
        LocateAtGrip(view, view->activeGrip);
        // The undo step is opened before BeginDrag, so that whatever the object does from there on
        // falls inside it.
        ScoreView::BeginUndoStep(view, kUndoEdit, static_cast<std::uint8_t>(object->typeId),
                                 kUndoDrag);
        object->BeginDrag(view->activeGrip);
        view->dragging = kDragFocused;
    }
    else
    {
        view->activeGrip = view->hoverHandle;
    }
    // The grip drag starts where the mouse is.
    SelectionGrip* handle = view->activeGrip;
    view->dragging = kDragHandle;
    view->dragStart = handle->point;
    view->dragAnchor = handle->pagePoint;
    // Where the mouse took hold, relative to the handle: a mouse at (105, 52) on a handle at (100,
    // 50) gives (5, 2).
    view->grabOffset = {view->insertionPoint.x - handle->pagePoint.x,
                        view->insertionPoint.y - handle->pagePoint.y};
    // The first step measures from this point; an older mousePoint would make the object jump.
    view->mousePoint = view->insertionPoint;
    view->dragOffset = {};
    return 1;
}

void ScoreView::FinishDrag(ScoreView* view)
{
    if (!view)
        return;
    SelectionGrip* focus = view->focusGrip;
    SelectionGrip* handle = view->activeGrip;
    ScoreObject* object = focus ? focus->object : nullptr;
    std::uint8_t type = 0;
    if (focus && handle && object && view->dragging)
    {
        type = static_cast<std::uint8_t>(object->typeId);
        ViewLocation saved{};
        SaveViewLocation(&saved, view);
        LocateAtGrip(view, focus);
        const int changed = object->DropAt(focus, Value(handle));
        // DropAt may change the view's focus, so the grip is read again and used for locating only
        // if it still belongs to the dropped object.
        if (view->focusGrip && view->focusGrip->object == object)
            LocateAtGrip(view, view->focusGrip);
        if (view->gripsStale)
            InvalidateGripEverywhere(view, view->focusGrip);
        else
            UpdateObjectGrips(view, object, kGripModeReplace, 1);
        if (view->activeGrip)
            LocateAtGrip(view, view->activeGrip);
        if (changed && !IsViewOwnedType(object->typeId))
            SetDocumentModified(view->document);
        if (view->dragging)
            EndUndoStep(view, kUndoEdit, type, kUndoDrag);
        RestoreViewLocation(&saved);
    }
    EndUndoStep(view, kUndoEdit, type, kUndoDrag);
    UnfocusToMarquee(view);
}

void ScoreView::UnfocusToMarquee(ScoreView* view)
{
    SelectionGrip* own = view ? view->ownMarqueeGrip : nullptr;
    // The view's own marquee grip must be in place, as it becomes the new focus; otherwise the
    // drag and hover state stays untouched.
    if (!own || own->object != &view->ownMarquee)
        return;
    // The hover record is given up: its highlight goes from the paper first
    // (the focused object shows none).
    SelectionGrip* hover = view->hoverShown ? view->hoverGrip : nullptr;
    if (hover && hover != own && hover->object &&
        !(view->focusGrip && view->focusGrip->object == hover->object))
        ClearHoverHighlight(view, hover, view->hoverHandle);
    // The grips point at the marquee rather than at null, so after this an idle view is told by
    // dragging being 0, not by a missing focus grip.
    view->focusGrip = view->activeGrip = own;
    view->hoverGrip = view->hoverHandle = own;
    view->dragging = 0;
    view->focusGrabbed = 0;
    view->hoverShown = view->dragging;
    view->hoverOutline = view->outlineShown;
    User().StatusText(0, User().StatusPrompt());
    if (gToolCursor)
        win::SetCursor(gToolCursor);
}

void ScoreView::EndChangeAndUnfocus(ScoreView* view, std::uint8_t code1, std::uint8_t code2,
                                    std::uint8_t code3)
{
    // Closes a change without dropping the object or erasing an outline; the three codes are
    // passed on unchanged.
    EndUndoStep(view, code1, code2, code3);
    UnfocusToMarquee(view);
}

void ScoreView::EndDragAndFinish(ScoreView* view)
{
    // The outline goes first, because FinishDrag resets the focus grips and the drag state that
    // erasing needs.
    if (view && view->dragging && view->focusGrip && view->activeGrip && view->focusGrip->object)
        EraseOutline(view, true);
    FinishDrag(view);
}
