/*
 * Turns the window messages of a score view into editing: hovering, selecting, dragging, placing
 * new objects, double clicks, right clicks and item commands. EditMouseHandler picks a handler for
 * the message; the handlers work on the hover record that HitTestGrips fills and on the drag
 * state, and leave the dragging itself to DragStepAtMouse, ReleaseDrag and GrabHoverAndDrag. Most
 * messages then pass through CloseEvent, which carries out deferred deletions and flushes the
 * document's other views. Last, the selection and undo state is compared with a copy taken before
 * the message, and the command state is updated if they differ.
 */
#include "view/EditMouseHandler.h"

#include "view/PaletteWindows.h"
#include "view/PaletteDefinitions.h"
#include "model/ModeFlags.h"
#include "model/MeasureColumn.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ObjectChains.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"
#include "render/SelectionGrip.h"
#include "render/ViewDevice.h"
#include "shell/DialogRunners.h"
#include "signs/ClefCommands.h"
#include "model/UserServices.h"
#include "signs/ToolServices.h"
#include "view/DescribeSelection.h"
#include "view/ContextMenu.h"
#include "view/DragOutline.h"
#include "model/DocumentPool.h"
#include "shell/CommandState.h"
#include "shell/Options.h"
#include "view/HoverFeedback.h"
#include "view/ScoreView.h"
#include "view/ScoreViewMessages.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"

// 1 from the moment Shift has pressed the first Notes button until that button is pressed a second
// time, at key up or when the window loses the keyboard focus.
std::uint8_t gShiftNotePalette = 0;

namespace
{

constexpr std::uint8_t kEditMouseHandlerDragFocused = 1;
constexpr std::uint8_t kEditMouseHandlerDragHandle = 2;
constexpr int kNotesFirstButton = 0;
constexpr std::uint8_t kUndoDelete = 5;
constexpr std::uint8_t kEditMouseHandlerUndoDrag = 6;
// Bit 30 of a key message's lParam is set when the key was already down, which marks auto-repeat.
constexpr win::LPARAM kKeyWasDown = 1 << 30;
constexpr std::uint16_t kGripNoDoubleClick = 0x0010;
constexpr win::WPARAM kCommandEdit = 42101;
constexpr win::WPARAM kCommandDelete = 57632;
constexpr win::WPARAM kCommandToggleNoteRest = 42125;

bool FocusedType(ScoreView* view, std::uint32_t type)
{
    return view->focusGrip && view->focusGrip->object && view->focusGrip->object->typeId == type;
}

bool CurrentMeasureLocked(ScoreView* view)
{
    ScoreDocument* document = view->document;
    int measure = view->location.measureIndex;
    // An index outside the document falls back to measure 0. The lock is read from the column of
    // staff 0's measure, and a missing measure or column counts as not locked.
    if (measure < 0 || measure >= document->measureCapacity)
        measure = 0;
    StaffMeasure* master = StaffMeasureAt(document, 0, measure);
    return master && master->column && (master->column->lockByte & MeasureColumn::kLocked);
}

// The status panes of a hover that ends.
void ClearHoverStatus(ScoreView* view)
{
    User().StatusText(0, "");
    User().StatusText(1, "");
    // The third pane is blanked only if a hover was shown, so this test has to come before
    // hoverShown is cleared.
    if (view->hoverShown)
        User().StatusText(2, " ");
    view->hoverShown = 0;
}

// The palette of the main tool that may pop up at a right click.
ToolPalette* PopUpPaletteOfMainTool()
{
    switch (CurrentMainTool())
    {
    case kStaffToolsButton:
        return &gStaffTool;
    case kNotesButton:
        return &gNTool;
    case kGraphicsButton:
        return &gMGTool;
    case kTextButton:
        return &gAlphaTool;
    case kPerformanceButton:
        return &gDYTool;
    case kBarlineButton:
        return &gBTool;
    default:
        // The pointer tool ends up here too, which lets RightButton go on to the context menu.
        return nullptr;
    }
}

// The feedback of the grip under the mouse: the view stands at it, the
// object sets its cursor, the status bar describes it, and the object is
// highlighted and joined to its owner. 1 over a grip.
int TrackHover(ScoreView* view)
{
    // Taken before the hit test, which replaces the hover record; the old pair is needed to remove
    // its highlight. With no hover shown both are null.
    SelectionGrip* previous = view->hoverShown ? view->hoverHandle : nullptr;
    SelectionGrip* previousGrip = view->hoverShown ? view->hoverGrip : nullptr;
    if (!ScoreView::HitTestGrips(view) || !view->hoverHandle || !view->hoverHandle->object)
    {
        ClearHoverHighlight(view, previousGrip, previous);
        view->hoverShown = 0;
        return 0;
    }
    SelectionGrip* handle = view->hoverHandle;
    ScoreObject* object = handle->object;
    // Handles are compared, not objects, so moving between two handles of one object also
    // refreshes the description and the highlight.
    const bool changed = handle != previous;
    if (changed && previous)
    {
        ClearHoverStatus(view);
        ClearHoverHighlight(view, previousGrip, previous);
    }
    view->hoverShown = 1;
    // Objects owned by the page leave the view's location as the mouse set it. For the others the
    // location comes from the handle, and the mouse point is put back afterwards.
    if (object->OwnerKind() != OwnerKindOf::Page)
    {
        const win::POINT mouse = view->insertionPoint;
        SetViewLocationFromLocator(view, &handle->locator);
        view->insertionPoint = mouse;
    }
    // Set on each move, even over the same handle; only the description and the highlight wait for
    // a change.
    object->SetCursor(reinterpret_cast<ObjectValue>(view), handle->part);
    if (changed && !gPlayerBusy)
    {
        DescribeSelection(view, handle);
        ShowHoverHighlight(view, view->hoverGrip, handle);
    }
    return 1;
}

int MouseMove(ScoreView* view, win::WPARAM buttons, win::LPARAM lParam)
{
    TrackViewMouse(view, lParam, 1);
    // A move without the left button means the handle is no longer held, even if no button-up
    // message arrived. The drag falls back to the focused state instead of following the mouse.
    if (!(buttons & win::MK_LBUTTON) && view->dragging)
        view->dragging = kEditMouseHandlerDragFocused;
    if (view->dragging == kEditMouseHandlerDragHandle)
        return DragStepAtMouse(view);
    if (view->dragging > kEditMouseHandlerDragHandle)
        return 0;
    // Over a grip the object has set the cursor, so the tool cursor and the voice mask below are
    // left alone.
    if (TrackHover(view))
        return 0;
    // In a locked measure the cursor stays as it is and gToolCursor keeps its former value.
    if (!CurrentMeasureLocked(view))
    {
        if (view->cursor)
            win::SetCursor(view->cursor);
        gToolCursor = view->cursor;
    }
    view->voiceMask = view->visibleVoiceMask;
    return 0;
}

// Whether a press on a grip places a new object instead of selecting.
// A prototype that attaches to notes places over any grip: ties, slurs
// and marks put their grips on the very note heads such a tool is pressed
// on. The Notes tool places over a beam group unless a rest, or a note
// with a head on the pressed staff step, of the current voice is under
// the pointer. Other tools, and the pointer, select.
bool PlacesOnGrip(ScoreView* view)
{
    // The caller must have checked that hoverGrip and hoverHandle are set. Apart from its answer,
    // this also moves the view's location, which PlaceNewObject then finds.
    SelectionGrip* handle = view->hoverHandle;
    ScoreObject* object = view->hoverGrip->object;
    if (!object)
        return false;
    const bool attaches =
        view->toolArmed && view->toolPrototype && view->toolPrototype->CanAttachToNote();
    if (object->typeId != ObjectType::BeamGroup)
    {
        if (!attaches)
            return false;
        // The note under the pointer, not the grip's owner, takes the object.
        SetViewLocationAtMouse(view);
        return true;
    }
    const win::POINT mouse = view->insertionPoint;
    SetViewLocationFromLocator(view, &handle->locator);
    view->insertionPoint = mouse;
    if (!view->toolArmed)
        return false;
    if (attaches)
        return true;
    if (view->toolKind != ObjectType::BeamGroup)
        return false;
    // Only the current voice is tested: with nothing of that voice under the pointer, a press on
    // another voice's beam group places a note.
    ScoreObject* hit = HitTestVoice(view, ScoreView::CurrentVoice(view));
    if (!hit)
        return true;
    if (hit->typeId == ObjectType::Rest || !view->location.staff)
        return false;
    // With the pointer on step 4, a chord with heads on 2 and 6 has no match and a new note is
    // placed; a head on 4 makes the press select instead.
    const int step = view->location.staff->YToStep(view->location.system, mouse.y);
    for (ScoreObject* n = FirstChordNote(hit); n; n = NextChordNote(n))
        if (IsNoteOrRest(n) && static_cast<TimedObject*>(n)->staffPosition == step)
            return false;
    return true;
}

int LeftButton(ScoreView* view, win::UINT message, win::LPARAM lParam)
{
    // A kViewClickMessage does not update the mouse point from lParam. When a hover is shown, the
    // location stays at the hovered grip.
    if (message != kViewClickMessage)
        TrackViewMouse(view, lParam, view->hoverShown ? 0 : 1);
    // A press on another chain than the focus may place instead of select;
    // the old focus's drag ends first.
    if (ScoreView::HitTestGrips(view) && view->hoverGrip && view->hoverHandle &&
        !(view->dragging && view->hoverGrip == view->focusGrip) && PlacesOnGrip(view))
    {
        // The highlight of what the press was on goes before the new object
        // takes the hover record.
        if (view->hoverShown)
        {
            ClearHoverStatus(view);
            ClearHoverHighlight(view, view->hoverGrip, view->hoverHandle);
        }
        // The old drag ends before the new object is placed, so its undo step is closed and the
        // placing does not fall into it.
        if (view->dragging)
            ScoreView::EndDragAndFinish(view);
        ScoreView::PlaceNewObject(view);
        return 1;
    }
    if (GrabHoverAndDrag(view))
        return 1;
    // A press beside the grips while an object has the focus only ends that drag. It takes another
    // press to place something.
    if (view->dragging)
    {
        ScoreView::EndDragAndFinish(view);
        return 1;
    }
    ScoreView::PlaceNewObject(view);
    return 1;
}

int KeyDown(ScoreView* view, win::WPARAM key, win::LPARAM lParam)
{
    if (key != win::VK_SHIFT)
        return 0;
    // Three conditions guard the press: not an auto-repeat, not pressed already, and a rest or
    // beam group in focus. Without the first two, holding Shift would press the button again and
    // again.
    if (!(lParam & kKeyWasDown) && !gShiftNotePalette &&
        (FocusedType(view, ObjectType::Rest) || FocusedType(view, ObjectType::BeamGroup)))
    {
        PressPaletteButton(view, &gNTool, kNotesFirstButton);
        gShiftNotePalette = 1;
    }
    return 1;
}

void ShowCaretAtMouse(ScoreView* view, win::HWND window)
{
    if (!PrepareViewDC(view))
        return;
    win::POINT caret = view->insertionPoint;
    // The mouse point is kept in logical units, while SetCaretPos wants client pixels.
    win::LPtoDP(view->viewDC.attributeDC(), &caret, 1);
    view->caretPosition = caret;
    win::SetCaretPos(caret.x, caret.y);
    win::ShowCaret(window ? window : view->window);
    view->caretShown = 1;
    UpdateCommandState(view);
}

// A double click on a grip runs the object's properties (42101).
int DoubleClick(ScoreView* view, win::HWND window, win::LPARAM lParam)
{
    TrackViewMouse(view, lParam, view->hoverShown ? 0 : 1);
    if (view->dragging)
    {
        // The first click of the pair has normally taken the focus already, so the usual double
        // click on a grip arrives here with a drag under way.
        if (ScoreView::HitTestGrips(view) && view->hoverGrip == view->focusGrip)
        {
            DocumentPool* pool = view->document->pool;
            // An undo step still open from that first click is closed before the properties
            // command runs.
            if (pool && pool->stepOpen)
                ScoreView::EndUndoStep(view, 1, 0, 0);
            ScoreView::OnItemCommand(view, kCommandEdit, 0);
            return 1;
        }
        // With this flag the focused object keeps its drag when the double click lands elsewhere.
        if (view->focusGrip && (view->focusGrip->flags & kGripNoDoubleClick))
            return 1;
        ScoreView::EndDragAndFinish(view);
        if (view->cursor)
            win::SetCursor(view->cursor);
    }
    // Tested again, because ending the drag has pointed the hover record at the view's marquee.
    if (ScoreView::HitTestGrips(view))
    {
        if (view->dragging)
            ScoreView::EndDragAndFinish(view);
        if (!view->dragging)
            ScoreView::GrabHover(view);
        ScoreView::OnItemCommand(view, kCommandEdit, 0);
        return 1;
    }
    // The text caret appears only while the plain arrow is showing, not with a tool's or an
    // object's cursor.
    if (win::GetCursor() == win::LoadCursor(nullptr, win::IDC_ARROW))
        ShowCaretAtMouse(view, window);
    return 1;
}

// Without pop-up menus a right click deletes, or with Ctrl toggles note
// and rest.
int RightClickCommand(ScoreView* view, win::HWND window)
{
    const win::WPARAM command =
        (win::GetKeyState(win::VK_CONTROL) & 0x8000) ? kCommandToggleNoteRest : kCommandDelete;
    // Goes back through the message handler, so the command gets its own CloseEvent and command
    // state check before the right click has its own.
    return EditMouseHandler(view, window, win::WM_COMMAND, command, 0);
}

int RightButton(ScoreView* view, win::HWND window, win::LPARAM lParam)
{
    // The order sets the priority: a grip under the mouse, then Alt for zooming, then the tool's
    // pop-up palette, then the command used without menus, and last the context menu, which off a
    // grip belongs to the pointer tool.
    if (ScoreView::HitTestGrips(view))
    {
        if (!gUsePopupMenus)
            return RightClickCommand(view, window);
        ShowContextMenu(view, window, lParam);
        return 1;
    }
    if (win::GetKeyState(win::VK_MENU) & 0x8000)
    {
        if (view->focusGrip)
            ZoomStep(view, -1);
        return 1;
    }
    // A main tool whose palette is set to pop up opens it at the cursor.
    if (ToolPalette* palette = PopUpPaletteOfMainTool(); palette && palette->popUp)
    {
        PopUpPaletteAtCursor(palette);
        return 1;
    }
    if (!gUsePopupMenus)
        return RightClickCommand(view, window);
    if (CurrentMainTool() == kPointerButton)
        ShowContextMenu(view, window, lParam);
    return 1;
}

// The grip rectangle of the focused object, here and in the other views.
void InvalidateFocusEverywhere(ScoreView* view)
{
    if (view->focusGrip)
        ScoreView::InvalidateGripEverywhere(view, view->focusGrip);
}

// The Slur and Tie variant buttons turn the focused curve over.
void VariantStep(ScoreView* view, bool first)
{
    SelectionGrip* focus = view->focusGrip;
    // Only the focused state is accepted; while a handle is held the variant buttons do nothing.
    if (view->dragging != kEditMouseHandlerDragFocused || !focus || !focus->object)
        return;
    const auto type = static_cast<std::uint8_t>(focus->object->typeId);
    // Invalidated before the step and again after it, so that both the old and the new grip area
    // are repainted.
    InvalidateFocusEverywhere(view);
    SetViewLocationFromLocator(view, &focus->locator);
    ScoreView::BeginUndoStep(view, 1, type, kEditMouseHandlerUndoDrag);
    const auto value = reinterpret_cast<ObjectValue>(focus);
    if (first)
        focus->object->StepUp(value);
    else
        focus->object->StepDown(value);
    // The step may have ended the drag or dropped the focus, so both are checked before finishing.
    if (view->dragging && view->focusGrip)
    {
        InvalidateFocusEverywhere(view);
        ScoreView::FinishDrag(view);
    }
    ScoreView::EndUndoStep(view, 1, type, kEditMouseHandlerUndoDrag);
}

void CloseEvent(ScoreView* view)
{
    // Deletions put off while the message was handled run here in one undo step. The drag is ended
    // and the page's grips are rebuilt afterwards, so that none is left for a deleted object.
    if (view->deferredDeletions.First())
    {
        ScoreView::BeginUndoStep(view, kUndoDelete, 0, kEditMouseHandlerUndoDrag);
        view->deferredDeletions.DeleteFollowing(view, 0);
        SetDocumentModified(view->document);
        ScoreView::EndUndoStep(view, kUndoDelete, 0, kEditMouseHandlerUndoDrag);
        ScoreView::EndDragAndFinish(view);
        ScoreView::BuildPageGrips(view, 1);
    }
    for (ScoreView* other = ScoreView::NextViewOfDocument(view, nullptr); other;
         other = ScoreView::NextViewOfDocument(view, other))
    {
        if (other == view)
            continue;
        // Flushing works at the other view's location, so that location is pushed first and popped
        // once its device context is released.
        PushViewLocation(other);
        FlushViewInvalidation(other);
        ReleaseViewDC(other);
        PopViewLocation(other);
    }
}

// What the command state reads of a view's selection and its document.
struct SelectionState
{
    explicit SelectionState(const ScoreView* view)
        : focus(view->focusGrip), focused(view->dragging != 0),
          changes(view->document->pool ? view->document->pool->changeCount : 0),
          undo(view->document->pool ? view->document->pool->undoChain : nullptr),
          redo(view->document->pool ? view->document->pool->redoChain : nullptr)
    {
    }
    bool operator==(const SelectionState&) const = default;
    const SelectionGrip* focus;
    bool focused;
    std::int32_t changes;
    const void* undo;
    const void* redo;
};

} // namespace

void EndHoverForPress(ScoreView* view)
{
    if (!view || !view->hoverShown)
        return;
    // The grips are handed on explicitly, because ClearHoverStatus has already marked the hover as
    // not shown.
    SelectionGrip* grip = view->hoverGrip;
    SelectionGrip* handle = view->hoverHandle;
    ClearHoverStatus(view);
    ClearHoverHighlight(view, grip, handle);
}

int EditMouseHandler(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
                     win::LPARAM lParam)
{
    if (!view || !view->document || gPlayerBusy)
        return 0;
    int result = 1;
    // Has to be copied before the switch, since the handlers change the very fields it records.
    const SelectionState before(view);
    switch (message)
    {
    case win::WM_KILLFOCUS:
        // The key-up of Shift will go to another window, so the button is released here. This
        // message returns at once, without CloseEvent.
        if (gShiftNotePalette)
        {
            PressPaletteButton(view, &gNTool, kNotesFirstButton);
            gShiftNotePalette = 0;
        }
        return 1;
    case win::WM_KEYDOWN:
        result = KeyDown(view, wParam, lParam);
        break;
    case win::WM_KEYUP:
        if (wParam == win::VK_SHIFT && gShiftNotePalette)
        {
            PressPaletteButton(view, &gNTool, kNotesFirstButton);
            gShiftNotePalette = 0;
        }
        break;
    case win::WM_MOUSEMOVE:
    case WM_VIEW_EDIT_DONE:
        result = MouseMove(view, wParam, lParam);
        break;
    case win::WM_LBUTTONDOWN:
    case kViewClickMessage:
        result = LeftButton(view, message, lParam);
        break;
    case win::WM_LBUTTONUP:
        // The release point is tracked first, so ReleaseDrag works with the mouse where the button
        // went up.
        TrackViewMouse(view, lParam, 1);
        ReleaseDrag(view);
        break;
    case WM_VIEW_REDRAW_DRAG:
        // A page-owned object needs an active grip as well; for the others the view is located at
        // the focus even without one.
        if (view->dragging && view->focusGrip && view->focusGrip->object &&
            (view->focusGrip->object->OwnerKind() != OwnerKindOf::Page || view->activeGrip))
        {
            const win::POINT mouse = view->insertionPoint;
            SetViewLocationFromLocator(view, &view->focusGrip->locator);
            view->insertionPoint = mouse;
            if (view->activeGrip)
                ScoreView::DrawDragOutline(view);
        }
        break;
    case win::WM_COMMAND:
        result = ScoreView::OnItemCommand(view, wParam, lParam);
        break;
    case win::WM_LBUTTONDBLCLK:
        result = DoubleClick(view, window, lParam);
        break;
    case win::WM_RBUTTONDOWN:
        result = RightButton(view, window, lParam);
        break;
    case WM_VIEW_TOOL_VARIANT_A:
    case WM_VIEW_TOOL_VARIANT_B:
        VariantStep(view, message == WM_VIEW_TOOL_VARIANT_A);
        break;
    default:
        result = 0;
        break;
    }
    // Runs before the comparison below, so that deletions carried out here also update the command
    // state.
    CloseEvent(view);
    // The tool bars follow a selection made or dropped with the mouse.
    if (view->document && !(SelectionState(view) == before))
        UpdateCommandState(view);
    return result;
}
