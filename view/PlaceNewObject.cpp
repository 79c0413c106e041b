// Placing a new object of the current tool's kind where the user pressed
// on empty paper, and the handle its sizing drag starts from.
#include "model/ModeFlags.h"
#include "model/DocumentPool.h"
#include "model/ObjectTypes.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "notes/NoteEntry.h"
#include "render/SelectionGrip.h"
#include "signs/HairpinObject.h"
#include "view/CurrentPage.h"
#include "view/DescribeSelection.h"
#include "view/DragOutline.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/window.h"

std::uint8_t gPlacingNewObject = 0;

namespace
{

constexpr std::uint8_t kUndoEdit = 1;
constexpr std::uint8_t kUndoInsert = 2;
constexpr std::uint8_t kUndoDragStep = 7;
constexpr std::uint16_t kGripNoDragAfterPlacing = 0x0100;
constexpr std::uint32_t kNotesToolKind = ObjectType::BeamGroup;

bool KeepsUndo(std::uint32_t kind)
{
    return kind != ObjectType::Marquee && kind != ObjectType::ZoomMarquee;
}

SelectionGrip* GripWithPart(SelectionGrip* head, int part)
{
    for (SelectionGrip* g = head; g; g = g->next)
        if (g->part == part)
            return g;
    return nullptr;
}

// The handle a new object of the type is sized by.
SelectionGrip* FirstHandle(ScoreObject* object, SelectionGrip* grip)
{
    SelectionGrip* handle = grip;
    switch (object->typeId)
    {
    case ObjectType::Slur:
        handle = GripWithPart(grip, 4);
        break;
    case ObjectType::Text:
    case ObjectType::ZoomMarquee:
    case ObjectType::StaffLabel:
    case ObjectType::Wickette:
    case ObjectType::MeasureEnd:
    case ObjectType::RepeatEnding:
    case ObjectType::OctaveLine:
    case ObjectType::Picture:
        handle = grip->next;
        break;
    case ObjectType::Hairpin:
        // A crescendo is sized by its opening, a diminuendo by its apex:
        // either way the drag moves the wedge's far end.
        handle = GripWithPart(grip, static_cast<HairpinObject*>(object)->IsCrescendo()
                                        ? HairpinObject::kOpeningHandle
                                        : HairpinObject::kApexHandle);
        break;
    case ObjectType::Line:
        handle = GripWithPart(grip, 2);
        break;
    case ObjectType::Ellipse:
    case ObjectType::Box:
    case ObjectType::Marquee:
        handle = GripWithPart(grip, 3);
        break;
    default:
        break;
    }
    if (!handle)
        handle = grip->next ? grip->next : grip;
    return handle;
}

// Where the pointer takes the handle for the sizing drag: the handle
// itself, but for a crescendo's opening, which stands beyond the open ends:
// the pointer takes the open ends, so that the wedge reaches to the pointer.
win::POINT SizingPoint(ScoreObject* object, const SelectionGrip* handle)
{
    win::POINT at = handle->pagePoint;
    if (object->typeId == ObjectType::Hairpin && handle->part == HairpinObject::kOpeningHandle &&
        static_cast<HairpinObject*>(object)->IsCrescendo())
        at.x -= HairpinObject::kOpeningReach;
    return at;
}

// A tie is shaped by its notes: a drag that follows the click would move
// its start onto the note it ends on.
bool SizedByDragging(std::uint32_t kind)
{
    return kind != ObjectType::Text && kind != ObjectType::Picture &&
           kind != ObjectType::StaffLabel && kind != ObjectType::ArrowMarker &&
           kind != ObjectType::StaffFocus && kind != ObjectType::Tie;
}

// A text block is written in the dialog its placing opens, which takes the
// button's release: it is put down where it was placed, drawn at once.
bool FinishedAtOnce(std::uint32_t type)
{
    return type == ObjectType::MeasureEnd || type == ObjectType::RepeatEnding ||
           type == ObjectType::OctaveLine || type == ObjectType::Text;
}

} // namespace

void ScoreView::PlaceNewObject(ScoreView* view)
{
    if (!view || !view->document || gPlayerBusy)
        return;
    ScoreDocument* document = view->document;
    if (view->toolArmed && view->toolKind == kNotesToolKind)
    {
        EnterNoteAtMouse(view);
        return;
    }
    const std::uint32_t kind =
        view->toolArmed && view->toolKind != kNotesToolKind ? view->toolKind : 0;
    ScoreObject* prototype = kind ? view->toolPrototype : nullptr;
    const std::uint8_t type = static_cast<std::uint8_t>(
        view->focusGrip && view->focusGrip->object ? view->focusGrip->object->typeId : 0);
    const bool keepsUndo = KeepsUndo(kind);
    const std::uint8_t suspended = document->pool ? document->pool->undoSuspended : 0;
    const auto endInsert = [&]
    {
        if (keepsUndo)
        {
            if (document->pool)
                document->pool->undoSuspended = suspended;
            EndUndoStep(view, kUndoEdit, type, kUndoInsert);
        }
    };
    if (keepsUndo)
    {
        BeginUndoStep(view, kUndoEdit, type, kUndoInsert);
        if (document->pool)
            document->pool->undoSuspended = 1;
    }
    view->voiceMask = view->visibleVoiceMask;
    gPlacingNewObject = 1;
    ScoreObject* note = HitTestNoteOrRest(view);
    if (SelectionGrip* focus = view->focusGrip)
    {
        ObjectLocator& at = focus->locator;
        at.view = view;
        at.page = view->location.page;
        at.system = view->location.system;
        at.staffMeasure = view->location.staffMeasure;
        at.staffIndex = static_cast<std::uint8_t>(view->location.staffIndex);
        at.measureIndex = static_cast<std::uint16_t>(view->location.measureIndex);
        at.voice = view->location.currentVoice;
    }
    ScoreObject* made = prototype ? prototype->Insert(view, reinterpret_cast<ObjectValue>(note),
                                                      OwnerKindForNewObjects(view),
                                                      CurrentVoice(view))
                                  : nullptr;
    gPlacingNewObject = 0;
    if (!made)
    {
        endInsert();
        UnfocusToMarquee(view);
        return;
    }
    if (keepsUndo)
    {
        SetDocumentModified(document);
        ScoreDocument::SetUndoOperation(document, kUndoInsert);
    }
    SelectionGrip* grip = UpdateObjectGrips(view, made, kGripModeReplace, 1);
    endInsert();
    if (!grip)
    {
        UnfocusToMarquee(view);
        return;
    }
    view->hoverGrip = view->hoverHandle = grip;
    view->hoverShown = 1;
    if (grip->flags & kGripNoDragAfterPlacing)
    {
        EndUndoStep(view, kUndoEdit, type, kUndoInsert);
        UnfocusToMarquee(view);
        view->hoverGrip = view->hoverHandle = grip;
        return;
    }
    view->focusGrip = view->activeGrip = grip;
    DescribeSelection(view, grip);
    SelectionGrip* handle = FirstHandle(made, grip);
    view->activeGrip = handle;
    const auto madeType = static_cast<std::uint8_t>(made->typeId);
    BeginUndoStep(view, kUndoEdit, madeType, kUndoDragStep);
    made->BeginDrag(handle);
    view->dragging = 1;
    DrawDragOutline(view);
    made->SetCursor(reinterpret_cast<ObjectValue>(view), handle->part);
    const win::POINT sizing = SizingPoint(made, handle);
    view->mousePoint = sizing;
    if (kind != ObjectType::Rest)
        MoveMouseAndLocate(view, sizing.x, sizing.y);
    if (SizedByDragging(kind))
        view->dragging = 2;
    if (FinishedAtOnce(made->typeId))
        EndDragAndFinish(view);
    gSystemPinned = gMeasurePinned = gStaffPinned = 0;
    if (view->cursor)
        win::SetCursor(view->cursor);
}
