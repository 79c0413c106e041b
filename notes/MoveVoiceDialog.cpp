/*
 * Exchanges the tails of two voices in a staff's measures, with a modal dialog in front that picks
 * the voices, the measures and the starting tick. MoveVoiceCommand prepares gMoveVoice and runs
 * the dialog, whose procedure reads those fields and writes the answers back on OK; the command
 * then hands them to ExchangeVoices inside one undo step. While the dialog is open, CanReceive
 * decides which target voices can be chosen, and it is asked again when the source voice or the
 * starting point changes. The exchange relinks objects and copies none.
 */
#include "notes/MoveVoiceDialog.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroups.h"
#include "notes/BeamServices.h"
#include "notes/NoteServices.h"
#include "notes/TieObject.h"
#include "notes/TimedObject.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>

MoveVoiceState gMoveVoice;

namespace
{
constexpr int kVoices = StaffMeasure::kVoices;

// Finds the staff measure through gMoveVoice.staffIndex and measureIndex, so both must be set
// first. Null when the view, document, staff or measure is missing.
StaffMeasure* CallCell(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    Staff* staff = document ? document->StaffAt(gMoveVoice.staffIndex) : nullptr;
    return staff ? staff->MeasureAt(gMoveVoice.measureIndex) : nullptr;
}

// The first note or rest of the voice at or after the tick.
TimedObject* FirstFrom(StaffMeasure* cell, int voice, int tick)
{
    for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
        if (IsNoteOrRest(o) && static_cast<TimedObject*>(o)->tick >= tick)
            return static_cast<TimedObject*>(o);
    return nullptr;
}

// A voice can take the moved objects when it is empty from the tick on or
// starts exactly there.
bool CanReceive(StaffMeasure* cell, int from, int to, int tick)
{
    if (to == from)
        return false;
    // Example: for a move from tick 480, a voice with notes at 0 and 480 qualifies, and so does
    // one with nothing from 480 on. A voice whose next note or rest is at 720 does not, because
    // its tail would not begin where the other voice is cut.
    const TimedObject* first = FirstFrom(cell, to, tick);
    return !first || first->tick == tick;
}

// The buttons of a group have consecutive ids, so the offset is the voice: 3122 in the From group
// is voice 2. With none checked the result is -1.
int CheckedVoice(win::HWND dialog, int firstId)
{
    for (int v = 0; v < kVoices; ++v)
        if (win::IsDlgButtonChecked(dialog, firstId + v) == win::BST_CHECKED)
            return v;
    return -1;
}

void CheckVoice(win::HWND dialog, int firstId, int voice)
{
    win::CheckRadioButton(dialog, firstId, firstId + kVoices - 1, firstId + voice);
}

// The tick the exchange would start from as the dialog stands now; 0 stands for the whole measure.
int StartTick(win::HWND dialog)
{
    const bool selected =
        win::IsDlgButtonChecked(dialog, IDC_MOVE_VOICE_FROM_SELECTED_NOTE_REST) == win::BST_CHECKED;
    return selected ? gMoveVoice.selectedTick : 0;
}

// Enables the possible "To" buttons for the "From" voice; the first one
// possible, or -1.
int EnableDestinations(win::HWND dialog, StaffMeasure* cell, int from, int tick)
{
    int first = -1;
    for (int v = 0; v < kVoices; ++v)
    {
        // CanReceive refuses the From voice itself, so its own To button ends up disabled.
        const bool possible = CanReceive(cell, from, v, tick);
        win::EnableWindow(win::GetDlgItem(dialog, kMoveVoiceToFirst + v), possible ? 1 : 0);
        if (possible && first < 0)
            first = v;
    }
    return first;
}

void SetUpSpin(win::HWND dialog, int spin, int edit, int low, int high, int value)
{
    const win::HWND updown = win::GetDlgItem(dialog, spin);
    win::SendMessage(updown, win::UDM_SETBASE, 10, 0);
    // UDM_SETRANGE takes the upper limit in the low word and the lower limit in the high word,
    // hence high before low.
    win::SendMessage(updown, win::UDM_SETRANGE, 0, win::MAKELPARAM(high, low));
    win::SendMessage(updown, win::UDM_SETPOS, 0, win::MAKELPARAM(value, 0));
    win::SetDlgItemInt(dialog, edit, static_cast<win::UINT>(value), 0);
}

// The fallback stands in when the field is empty or holds no number. The value is not held to a
// range here; Accept does that.
int MeasureField(win::HWND dialog, int id, int fallback)
{
    win::BOOL ok = 0;
    const int value = static_cast<int>(win::GetDlgItemInt(dialog, id, &ok, 1));
    return ok ? value : fallback;
}

bool InitDialog(win::HWND dialog, ScoreView* view)
{
    ApplyFlatButtons(dialog);
    HideHelpButtonIfNoHelp(dialog, nullptr);
    win::SetDlgItemInt(dialog, IDC_MOVE_VOICE_TEXT3119,
                       static_cast<win::UINT>(gMoveVoice.staffIndex), 0);
    // A selected note or rest decides the source voice, since its tick was taken from that voice.
    const int from = gMoveVoice.selectedAvailable ? gMoveVoice.selectedVoice : gMoveVoice.fromVoice;
    CheckVoice(dialog, kMoveVoiceFromFirst, from);
    CheckVoice(dialog, kMoveVoiceToFirst, gMoveVoice.toVoice);
    win::EnableWindow(win::GetDlgItem(dialog, IDC_MOVE_VOICE_FROM_SELECTED_NOTE_REST),
                      gMoveVoice.selectedAvailable ? 1 : 0);
    win::CheckDlgButton(dialog, IDC_MOVE_VOICE_FROM_SELECTED_NOTE_REST,
                        gMoveVoice.selectedAvailable ? win::BST_CHECKED : win::BST_UNCHECKED);
    const int count = view->document->measureCount;
    const int current = gMoveVoice.measureIndex;
    SetUpSpin(dialog, IDC_MOVE_VOICE_FROM_SPIN, IDC_MOVE_VOICE_FROM, current, count, current);
    SetUpSpin(dialog, IDC_MOVE_VOICE_THROUGH_SPIN, IDC_MOVE_VOICE_THROUGH, current, count, current);
    // Has to come last, because it reads the buttons and the check box set above. On false the
    // dialog procedure closes the dialog at once.
    return UpdateMoveVoiceChoices(dialog);
}

// The range typed is held to the spin range, Through not before From.
void Accept(win::HWND dialog, ScoreView* view)
{
    const int low = gMoveVoice.measureIndex;
    const int high = std::max(low, view->document->measureCount);
    // Example: called on measure 5 of 12, typing 3 and 20 gives 5 to 12, and typing 9 and 7 gives
    // 9 to 9.
    const int first = std::clamp(MeasureField(dialog, IDC_MOVE_VOICE_FROM, low), low, high);
    const int last = std::clamp(MeasureField(dialog, IDC_MOVE_VOICE_THROUGH, first), first, high);
    gMoveVoice.firstMeasure = first;
    gMoveVoice.lastMeasure = last;
    gMoveVoice.fromVoice = std::max(0, CheckedVoice(dialog, kMoveVoiceFromFirst));
    gMoveVoice.toVoice = std::max(0, CheckedVoice(dialog, kMoveVoiceToFirst));
    gMoveVoice.fromSelected =
        win::IsDlgButtonChecked(dialog, IDC_MOVE_VOICE_FROM_SELECTED_NOTE_REST) == win::BST_CHECKED;
    gMoveVoice.startTick = gMoveVoice.fromSelected ? gMoveVoice.selectedTick : 0;
    win::EndDialog(dialog, 1);
}

// Cuts the voice's chain before its first note or rest at or after the
// tick; the cut-off chain, or null.
ScoreObject* CutVoice(ObjectList* list, int tick)
{
    for (ScoreObject* o = list->next; o; o = o->next)
        if (IsNoteOrRest(o) && static_cast<TimedObject*>(o)->tick >= tick)
        {
            // For the first object of a voice, previous has to be the list head, so that the
            // head's next becomes null and the voice is left empty. Clearing both links makes the
            // tail a free chain; everything behind o goes with it, whether note, rest or something
            // else.
            ScoreObject* before = o->previous;
            before->next = nullptr;
            o->previous = nullptr;
            return o;
        }
    return nullptr;
}

void AppendChain(ObjectList* list, ScoreObject* chain)
{
    // A voice with nothing from the tick on yields no chain, and the exchange becomes a move in
    // one direction.
    if (!chain)
        return;
    // The result is used without a test, so LastInChain has to give the list head itself when the
    // voice is empty.
    ScoreObject* last = LastInChain(list);
    last->next = chain;
    chain->previous = last;
}

void RetieVoice(ScoreObject* chain, int voice)
{
    if (!IsNoteOrRest(chain))
        return;
    for (ScoreObject* a = FirstAttachedObject(chain); a; a = a->next)
        if (a->typeId == ObjectType::Tie)
            static_cast<TieObject*>(a)->SetVoice(voice);
}

void ExchangeInMeasure(StaffMeasure* cell, int from, int to, int tick)
{
    ObjectList* a = cell->VoiceList(from);
    ObjectList* b = cell->VoiceList(to);
    if (!a || !b)
        return;
    // Both voices are cut before either is joined. If movedA were appended first, cutting b would
    // take it along and bring it straight back to a.
    ScoreObject* movedA = CutVoice(a, tick);
    ScoreObject* movedB = CutVoice(b, tick);
    AppendChain(b, movedA);
    AppendChain(a, movedB);
    RetieVoice(movedA, to);
    RetieVoice(movedB, from);
    cell->RepairVoiceChain(from);
    cell->RepairVoiceChain(to);
}
} // namespace

bool UpdateMoveVoiceChoices(win::HWND dialog)
{
    ScoreView* view = CurrentDialogView();
    StaffMeasure* cell = CallCell(view);
    if (!cell)
        return false;
    int from = std::max(0, CheckedVoice(dialog, kMoveVoiceFromFirst));
    int first = EnableDestinations(dialog, cell, from, StartTick(dialog));
    // The fallback is for a start inside the measure; at tick 0 the first attempt already covered
    // the whole measure of the chosen voice.
    if (first < 0 && StartTick(dialog) != 0)
    {
        // The selected object leaves no choice: the whole measure instead,
        // from the current voice.
        win::CheckDlgButton(dialog, IDC_MOVE_VOICE_FROM_SELECTED_NOTE_REST, win::BST_UNCHECKED);
        from = view->location.currentVoice;
        CheckVoice(dialog, kMoveVoiceFromFirst, from);
        first = EnableDestinations(dialog, cell, from, 0);
    }
    if (first < 0)
        return false;
    // A To voice that is still possible is kept; otherwise the first possible one is checked.
    // StartTick is read again because the check box may have been cleared above.
    const int to = CheckedVoice(dialog, kMoveVoiceToFirst);
    if (to < 0 || !CanReceive(cell, from, to, StartTick(dialog)))
        CheckVoice(dialog, kMoveVoiceToFirst, first);
    return true;
}

win::INT_PTR MoveVoiceDialogProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                 win::LPARAM lParam)
{
    ScoreView* view = CurrentDialogView();
    if (!view)
    {
        // MoveVoiceCommand goes on only with result 1, so a dialog that cannot be filled ends with
        // the same 2 as Cancel.
        if (message == win::WM_INITDIALOG)
            win::EndDialog(dialog, 2);
        return 0;
    }
    switch (message)
    {
    case win::WM_INITDIALOG:
        if (!InitDialog(dialog, view))
            win::EndDialog(dialog, 2);
        return 1;
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_MOVE_VOICE,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (id == win::IDOK)
            Accept(dialog, view);
        else if (id == win::IDCANCEL)
            win::EndDialog(dialog, 2);
        else if ((id >= kMoveVoiceFromFirst && id < kMoveVoiceFromFirst + kVoices) ||
                 id == IDC_MOVE_VOICE_FROM_SELECTED_NOTE_REST)
            UpdateMoveVoiceChoices(dialog);
        else
            return 0;
        return 1;
    }
    default:
        return 0;
    }
}

void ExchangeVoices(ScoreView* view, int staffIndex, int firstMeasure, int lastMeasure, int from,
                    int to, int startTick)
{
    Staff* staff = view && view->document ? view->document->StaffAt(staffIndex) : nullptr;
    // With from equal to to, both lists would be the same chain, so that is refused along with
    // indexes outside the voices.
    if (!staff || from == to || from < 0 || to < 0 || from >= kVoices || to >= kVoices)
        return;
    // The start tick belongs to the first measure only. Example: measures 5 to 7 with tick 480
    // exchange measure 5 from 480 on, and 6 and 7 from 0.
    for (int m = firstMeasure; m <= lastMeasure; ++m)
        if (StaffMeasure* cell = staff->MeasureAt(m))
            ExchangeInMeasure(cell, from, to, m == firstMeasure ? startTick : 0);
    RelayoutNotesInRange(view, staffIndex, staffIndex, firstMeasure, lastMeasure, 0);
    MarkViewsGripsStale(view->document);
    SetDocumentModified(view->document);
}

namespace
{
// The focused note or rest when it belongs to the staff measure.
void NoteSelectedIn(ScoreView* view, StaffMeasure* cell)
{
    // Cleared first, so that an early return leaves the tick and voice of an earlier call unused;
    // MoveVoiceCommand and InitDialog look at this flag before they take them.
    gMoveVoice.selectedAvailable = false;
    SelectionGrip* handle = view->activeGrip;
    ScoreObject* note = handle ? handle->referencedNote : nullptr;
    if (!IsNoteOrRest(note) || StaffMeasureHolding(note) != cell)
        return;
    gMoveVoice.selectedAvailable = true;
    gMoveVoice.selectedTick = static_cast<TimedObject*>(note)->tick;
    gMoveVoice.selectedVoice = VoiceOfObject(cell, view, note);
}

bool AnyDestination(StaffMeasure* cell, int from, int tick)
{
    for (int v = 0; v < kVoices; ++v)
        if (CanReceive(cell, from, v, tick))
            return true;
    return false;
}
} // namespace

int MoveVoiceCommand(ScoreView* view, int staffIndex, int measureIndex)
{
    if (!view || !view->document)
        return 0;
    // CallCell reads these two fields, so they are set before it is called.
    gMoveVoice.staffIndex = staffIndex;
    gMoveVoice.measureIndex = measureIndex;
    StaffMeasure* cell = CallCell(view);
    if (!cell)
        return 0;
    NoteSelectedIn(view, cell);
    gMoveVoice.fromVoice = std::clamp<int>(view->location.currentVoice, 0, kVoices - 1);
    // The two voices start out different: current voice 0 proposes 1, any other proposes 0. The
    // dialog may still replace the proposal.
    gMoveVoice.toVoice = gMoveVoice.fromVoice == 0 ? 1 : 0;
    // The selected object is tried first, then the whole measure from the current voice.
    // UpdateMoveVoiceChoices falls back in the same order, so the dialog does not open merely to
    // close again.
    const int from = gMoveVoice.selectedAvailable ? gMoveVoice.selectedVoice : gMoveVoice.fromVoice;
    const int tick = gMoveVoice.selectedAvailable ? gMoveVoice.selectedTick : 0;
    // No destination at all: the dialog is not shown.
    if (!AnyDestination(cell, from, tick) && !AnyDestination(cell, gMoveVoice.fromVoice, 0))
        return 0;
    if (RunModalDialog(view, nullptr, IDD_MOVE_VOICE, MoveVoiceDialogProc) != 1)
        return 0;
    // The undo step begins only after OK, so a cancelled dialog leaves none behind.
    ScoreView::BeginUndoStep(view, 5, 0, 6);
    ExchangeVoices(view, staffIndex, gMoveVoice.firstMeasure, gMoveVoice.lastMeasure,
                   gMoveVoice.fromVoice, gMoveVoice.toVoice, gMoveVoice.startTick);
    ScoreView::EndUndoStep(view, 5, 0, 6);
    return 1;
}
