/*
 * Handles the Notes tool: being picked and dropped, its keys, its mouse events and the rest tool
 * that goes with it. NotesToolHandler sorts each call by phase and selected button, handing tuplet
 * and accent buttons to their own tools and accidentals to theirs. What remains goes to Event,
 * which shares it between NotesToolKeys and the general mouse handler. A roll, in which the
 * pointer climbs or falls in staff steps while notes are entered, is one undo step and has to be
 * closed through EndRoll.
 */
#include "render/SpaceChanges.h"
#include "shell/Help.h"
#include "notes/NotesTool.h"

#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "notes/AccentObject.h"
#include "notes/TupletTool.h"
#include "notes/AccidentalCommands.h"
#include "notes/Audition.h"
#include "notes/BeamGroupObject.h"
#include "notes/EntryCursor.h"
#include "notes/NotesPalette.h"
#include "view/PaletteDefinitions.h"
#include "view/PaletteWindows.h"
#include "notes/StepEntry.h"
#include "signs/ToolServices.h"
#include "view/CurrentPage.h"
#include "view/DragOutline.h"
#include "view/EditMouseHandler.h"
#include "view/ToolActivation.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"

std::uint8_t gRestToolActive = 0;

namespace
{

// An extra phase for an event that arrives while the expected tool is not armed: the tool is
// picked first and the event is then handled in the same call.
constexpr int kPickedForEvent = 5;
constexpr std::uint32_t kNotesToolKind = ObjectType::BeamGroup;
constexpr std::uint32_t kRestToolKind = ObjectType::Rest;
constexpr int kNotesStatus = 81;
constexpr int kRestStatus = 91;
constexpr int kNotesToolFlags = 4;
constexpr int kRestToolFlags = 5;
constexpr const char* kNotesToolLetters = "-";
constexpr int kArrowStep = 128;
constexpr int kRollStep = 64;
constexpr std::uint8_t kDragHandle = 2;
constexpr std::uint8_t kNotesToolUndoEntry = 7;
constexpr std::uint8_t kNotesToolUndoEntryOperation = 2;
constexpr win::UINT kInsertSpace = 42157;
constexpr win::UINT kDeleteSpace = 42158;
constexpr win::UINT kToolHelpCommand = 57670;
constexpr int kNotesToolHelpTopic = 1015;
constexpr int kFirstAccentEntryButton = 17;
constexpr int kLastAccentEntryButton = 19;

// Set when picking the tool brought the hidden Notes palette up.
bool gNotesPaletteRaised = false;

// Without a staff under the pointer there is nothing to address, so the call is skipped.
void ReleaseSustain(ScoreView* view)
{
    if (view->location.staff)
        AuditionSustain(view->location.staff, 0, ScoreView::CurrentVoice(view));
}

int StatusOf(const ToolRecord* tool, int fallback)
{
    return tool ? static_cast<int>(tool->stringId) : fallback;
}

bool Armed(ScoreView* view, std::uint32_t kind)
{
    return view->toolArmed && view->toolKind == kind;
}

// The ornament, accent, bowing and fingering buttons: the accent tool's.
bool IsAccentButton(int button)
{
    return button == NotesButton::Ornaments || button == NotesButton::Accents ||
           (button >= kFirstAccentEntryButton && button <= kLastAccentEntryButton);
}

// The buttons whose own tool takes the Notes tool's picks and events.
bool HandsOver(int button)
{
    return button == NotesButton::Tuplets || IsAccentButton(button);
}

// The tool the selected button arms: the tuplet or accent tool's kind for
// their buttons, the Notes tool's for the others.
bool OwnToolArmed(ScoreView* view)
{
    if (gNTool.selected == NotesButton::Tuplets)
        return Armed(view, ObjectType::Tuplet);
    if (IsAccentButton(gNTool.selected))
        return Armed(view, ObjectType::Accent);
    return Armed(view, kNotesToolKind);
}

// The pick or event, handed to the selected button's own tool.
int HandOver(ScoreView* view, int phase, win::HWND window, win::UINT message, win::WPARAM wParam,
             win::LPARAM lParam)
{
    const ToolHandler tool =
        gNTool.selected == NotesButton::Tuplets ? TupletToolHandler : AccentToolHandler;
    return tool(view, phase, gNTool.Selected(), window, message, wParam, lParam);
}

// Closes the undo step only while a roll is active and then clears the flag. Button release, focus
// loss and dropping the tool can therefore all call it, and the step is closed once.
void EndRoll(ScoreView* view)
{
    if (gEntryRollActive)
        ScoreView::EndUndoStep(view, kNotesToolUndoEntry, 0, kNotesToolUndoEntryOperation);
    gEntryRollActive = 0;
}

// The pointer follows the mouse one staff step at a time while the roll runs.
int RollMove(ScoreView* view, win::LPARAM lParam)
{
    TrackViewMouse(view, lParam, 0);
    // Each mouse move shifts the pointer by one step of 64 at most, however far the mouse went.
    // With the roll at 640 and the mouse at 900, this move gives 704 and the next 768, so no staff
    // step is jumped over.
    const int y = view->insertionPoint.y;
    if (y != gEntryRollY)
    {
        gEntryRollY += y > gEntryRollY ? kRollStep : -kRollStep;
        view->insertionPoint.y = gEntryRollY;
    }
    const ScoreSystem* system = view->location.system;
    // In scroll view the roll stops once the pointer reaches the system's last measure, which also
    // closes its undo step.
    if (view->scrollView && system && view->location.measureIndex >= system->lastMeasure)
        EndRoll(view);
    return 1;
}

// Drops the key-down that follows in the queue (auto-repeat).
void DropQueuedKeyDown(win::HWND window)
{
    win::MSG message{};
    win::PeekMessage(&message, window, win::WM_KEYDOWN, win::WM_KEYDOWN, win::PM_REMOVE);
}

int Picked(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window, win::UINT message,
           win::WPARAM wParam, win::LPARAM lParam)
{
    // The Notes palette stays up while its tool is in use.
    gNTool.popUp = 0;
    // Visibility has to be read before Show, which would make the answer always false. Dropped
    // uses the flag to decide about the saved pointer places.
    gNotesPaletteRaised = gNTool.window && !win::IsWindowVisible(gNTool.window);
    gNTool.Show();
    if (HandsOver(gNTool.selected))
        return HandOver(view, phase, window, message, wParam, lParam);
    // The rest tool arms itself first and the Notes tool is activated after it, so the Notes
    // tool's kind, cursor and status are the ones set last.
    if (NotesPalette().restMode)
        RestToolHandler(view, phase, tool, window, message, wParam, lParam);
    ActivateTool(kNotesToolKind, gPenCursor, kNotesToolFlags, kNotesToolLetters,
                          StatusOf(tool, kNotesStatus));
    StepEntryToolPicked(view);
    // Only a real pick reports itself as handled. A pick made for an event returns 0, and
    // NotesToolHandler goes on to that event.
    return phase == kToolPicked ? 1 : 0;
}

// Serves the buttons from the note heads upward. Commands are tried first for all of them, so
// inserting space, deleting space and help work whichever button is selected.
int PaletteButtonEvent(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
                       win::LPARAM lParam)
{
    if (message == win::WM_COMMAND)
        return NotesToolKeys(view, window, message, wParam, lParam);
    const NotesPaletteState palette = NotesPalette();
    if (palette.selectedButton >= NotesButton::Parentheses &&
        palette.selectedButton <= AccidentalButton::Flat)
    {
        // The view's location is brought up to the click before the accidental tool acts on it.
        if (message == win::WM_LBUTTONDOWN)
            TrackViewMouse(view, lParam, 1);
        return AccidentalToolHandler(view, kToolEvent, palette.selectedIndex, window, message,
                                     wParam, lParam);
    }
    if (HandsOver(palette.selectedButton))
        return HandOver(view, kToolEvent, window, message, wParam, lParam);
    // Declined, the event goes down the chain to the selected button's own
    // handler: the note heads, dots and grace buttons have theirs.
    return 0;
}

int Event(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
          win::LPARAM lParam)
{
    // Done before anything else because NotesToolKeys refuses every message during a handle drag,
    // and releasing Ctrl then would leave the sustain on.
    if (message == win::WM_KEYUP && wParam == static_cast<win::WPARAM>(win::VK_CONTROL))
        ReleaseSustain(view);
    // While a roll runs, moves and the button release belong to it alone; the general mouse
    // handler does not see them.
    if (gEntryRollActive && (message == win::WM_MOUSEMOVE || message == win::WM_LBUTTONUP))
    {
        NotesToolKeys(view, window, message, wParam, lParam);
        return 1;
    }
    int result = 0;
    // Keys and commands are offered to the Notes tool first. Button presses, moves and everything
    // during a drag go to the general mouse handler first. Whichever comes second is called only
    // if the first returned 0.
    if (!view->dragging && message != win::WM_LBUTTONDOWN && message != win::WM_MOUSEMOVE)
    {
        result = NotesToolKeys(view, window, message, wParam, lParam);
        if (!result)
            result = EditMouseHandler(view, window, message, wParam, lParam);
    }
    else
    {
        result = EditMouseHandler(view, window, message, wParam, lParam);
        if (!result)
            result = NotesToolKeys(view, window, message, wParam, lParam);
    }
    // The ghost is updated last, after the handlers have dealt with the move, and is left alone
    // during a drag.
    if (message == win::WM_MOUSEMOVE && !view->dragging)
        TrackNoteEntryGhost(view);
    return result;
}

int Dropped(ScoreView* view)
{
    // The roll is ended before the tool is deactivated so that its undo step does not stay open.
    EndRoll(view);
    // The pointer places saved for the Notes palette no longer belong to
    // the palette in front.
    const ToolPalette* front = FrontPalette();
    if (gNotesPaletteRaised && front && front != &gNTool)
        PopCursorPos(1);
    gNotesPaletteRaised = false;
    HideNoteEntryGhost(view);
    gNoteEntryGhostPos = {kNoGhost, kNoGhost};
    DeactivateTool();
    return 0;
}

} // namespace

// The order of the tests matters. Focus loss and dropping are settled before the palette is
// consulted, and a right click before the buttons get the event. A true event while the wrong tool
// is armed becomes a pick followed by the event.
int NotesToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                     win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    const bool armed = OwnToolArmed(view);
    if (phase == kToolEvent && !armed)
        phase = kPickedForEvent;
    if (phase == kToolEvent && message == win::WM_KILLFOCUS)
    {
        NotesToolKeys(view, window, message, wParam, lParam);
        return 0;
    }
    if (phase == kToolDropped)
        return Dropped(view);
    if (message == win::WM_RBUTTONDOWN && !view->dragging &&
        (phase == kToolEvent || phase == kToolPickedAgain))
    {
        // The selected button's pop-up sub-palette, else the Notes palette
        // itself when it is a pop-up, opens at the pointer.
        const ToolRecord* selected = gNTool.Selected();
        ToolPalette* sub = selected ? selected->subPalette : nullptr;
        if (sub && sub->popUp)
            PopUpPaletteAtCursor(sub);
        else if (gNTool.popUp)
        {
            HideNoteEntryGhost(view);
            PopUpPaletteAtCursor(&gNTool);
        }
        // The right click counts as handled even when neither palette is a pop-up.
        return 1;
    }
    const NotesPaletteState palette = NotesPalette();
    if (phase == kToolEvent || phase == kToolPickedAgain)
    {
        // Indices below NoteHeads are the notes and rests switch and the duration buttons, which
        // this tool serves itself further down.
        if (palette.selectedButton >= NotesButton::NoteHeads)
            return PaletteButtonEvent(view, window, message, wParam, lParam);
        if (!view->dragging)
            view->cursor = gToolCursor = gPenCursor;
        if (palette.restMode)
            if (const int r = RestToolHandler(view, phase, tool, window, message, wParam, lParam))
                return r;
    }
    if (phase == kToolPicked || phase == kPickedForEvent)
    {
        const int picked = Picked(view, phase, tool, window, message, wParam, lParam);
        // A handed-over button's tool has already received the message together with the pick, so
        // passing it to Event as well would handle it twice.
        if (phase == kToolPicked || HandsOver(gNTool.selected))
            return picked;
    }
    if (phase != kToolEvent && phase != kPickedForEvent)
        return 0;
    return Event(view, window, message, wParam, lParam);
}

int NotesToolKeys(ScoreView* view, win::HWND window, win::UINT message, win::WPARAM wParam,
                  win::LPARAM lParam)
{
    // A handle drag keeps all keys and commands from the tool until it ends.
    if (!view || view->dragging == kDragHandle)
        return 0;
    const int key = static_cast<int>(wParam);
    switch (message)
    {
    case win::WM_KEYDOWN:
        if (key == win::VK_CONTROL)
        {
            if (view->location.staff)
                AuditionRepedal(view->location.staff, ScoreView::CurrentVoice(view));
            return 1;
        }
        // Moves the pointer sideways by 128, but still returns 0 so that the arrow key is offered
        // to the next handler.
        if (key == win::VK_LEFT || key == win::VK_RIGHT)
            MoveMouseAndLocate(
                view, view->insertionPoint.x + (key == win::VK_LEFT ? -kArrowStep : kArrowStep),
                view->insertionPoint.y);
        return 0;
    case win::WM_KEYUP:
        // A key held down leaves repeated key-downs in the queue, and one arriving after the
        // release would act as a new press. Space is reported as handled; Shift is passed on.
        if (key == win::VK_SHIFT || key == win::VK_SPACE)
        {
            DropQueuedKeyDown(window);
            return key == win::VK_SPACE ? 1 : 0;
        }
        if (key != win::VK_CONTROL)
            return 0;
        ReleaseSustain(view);
        return 1;
    case win::WM_COMMAND:
        if (win::LOWORD(wParam) == kInsertSpace)
            InsertSpaceAtCursor(view->location.staffMeasure, view, ScoreView::CurrentVoice(view));
        else if (win::LOWORD(wParam) == kDeleteSpace)
            DeleteSpaceAtCursor(view->location.staffMeasure, view, ScoreView::CurrentVoice(view));
        else if (win::LOWORD(wParam) == kToolHelpCommand)
            ShowHelpTopic(window, kNotesToolHelpTopic);
        else
            return 0;
        return 1;
    case win::WM_MOUSEMOVE:
        return gEntryRollActive ? RollMove(view, lParam) : 0;
    // The button release may go to another window once the focus is lost, so the roll is ended
    // here too.
    case win::WM_KILLFOCUS:
        HideNoteEntryGhost(view);
        EndRoll(view);
        return 0;
    case win::WM_LBUTTONUP:
        EndRoll(view);
        return 0;
    default:
        return 0;
    }
}

// Arms the rest tool on a pick, or on an event that finds another tool armed, and disarms it when
// dropped. It returns 0 on every path, so NotesToolHandler continues with its own handling
// afterwards.
int RestToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND, win::UINT,
                    win::WPARAM, win::LPARAM)
{
    if (phase == kToolPicked || phase == kPickedForEvent ||
        (phase == kToolEvent && !Armed(view, kRestToolKind)))
    {
        gRestToolActive = 1;
        ActivateTool(kRestToolKind, gArrowCursor,
                              kRestToolFlags, nullptr, StatusOf(tool, kRestStatus));
    }
    else if (phase == kToolDropped)
    {
        gRestToolActive = 0;
        DeactivateTool();
    }
    return 0;
}
