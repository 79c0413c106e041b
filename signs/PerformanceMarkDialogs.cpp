/*
 * Runs the modal property dialogs of dynamic, tempo and pedal marks. Each dialog edits a clone of
 * the mark: StartRun makes it, an Open function fills the controls from it, and the dialog
 * procedure changes it as buttons are clicked. On OK the remaining fields are read into the clone
 * and EndRun passes it to TakeDialogCopy; on Cancel the clone is discarded. The state of a run
 * lives in a MarkRun on RunMarkDialog's stack, which the procedures reach through the dialog's
 * user data. A null copy in it means the run has not started or is already over, and commands are
 * then ignored.
 */
#include "signs/PerformanceMarkDialogs.h"

#include "model/ScoreDocument.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MeasurementFields.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/HairpinDialog.h"
#include "signs/MidiMessageDialogs.h"
#include "signs/PedalMarkObject.h"
#include "signs/PerformanceMarkServices.h"
#include "signs/TempoMarkObject.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/dialog.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>

// PedalMarkObject::Insert points this at the new mark before attaching it and clears it if the
// mark is refused.
MidiSymbolObject* gCurrentPerformanceMark = nullptr;

namespace
{
constexpr int kVelocityLimit = 127;
constexpr int kAllStaves = 1;
constexpr int kPedalValueLimit = 127;

// State of one open dialog. The run is responsible for the copy until EndRun hands it over or
// discards it; the mark itself is not edited by the dialog procedures.
struct MarkRun
{
    ScoreView* view = nullptr;
    MidiSymbolObject* mark = nullptr;
    MidiSymbolObject* copy = nullptr;
    bool inserting = false;
    // Set once a transition dialog is accepted; EndRun then repaints the view whether the outer
    // dialog ends with OK or Cancel.
    bool repaint = false;
};

win::UINT Check(bool on)
{
    return on ? win::BST_CHECKED : win::BST_UNCHECKED;
}

bool Checked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

// An empty or unreadable field gives 0, so callers clamp the result to their own range. Unsigned
// input is capped before the cast: 4000000000 becomes 32767 instead of a negative int.
int ReadInt(win::HWND dialog, int id, bool isSigned)
{
    win::BOOL ok = win::FALSE;
    const win::UINT value = win::GetDlgItemInt(dialog, id, &ok, isSigned ? win::TRUE : win::FALSE);
    if (!ok)
        return 0;
    return isSigned ? static_cast<int>(value)
                    : static_cast<int>(std::min<win::UINT>(value, 0x7FFF));
}

void Enable(win::HWND dialog, int id, bool on)
{
    win::EnableWindow(win::GetDlgItem(dialog, id), on ? win::TRUE : win::FALSE);
}

// Null until StartRun has stored the pointer. Windows sends some messages before WM_INITDIALOG, so
// the procedures test the result before using it.
MarkRun* RunOf(win::HWND dialog)
{
    return reinterpret_cast<MarkRun*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
}

// WM_INITDIALOG's common part: the working copy; false ends as Cancel.
bool StartRun(win::HWND dialog, win::LPARAM lParam)
{
    HideHelpButtonIfNoHelp(dialog, nullptr);
    // Stored before any field is filled, because filling an edit field sends EN_CHANGE back to the
    // procedure, which looks the run up here.
    win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
    auto* run = reinterpret_cast<MarkRun*>(lParam);
    ApplyFlatButtons(dialog);
    ScoreDocument* document = run && run->view ? run->view->document : nullptr;
    ScoreObject* copy = document ? run->mark->Clone(document, document) : nullptr;
    if (!copy)
    {
        // With no document or no clone there is nothing to edit; ending during WM_INITDIALOG
        // closes the dialog before it is shown.
        win::EndDialog(dialog, kMarkDialogCancel);
        return false;
    }
    run->copy = static_cast<MidiSymbolObject*>(copy);
    return true;
}

void EndRun(win::HWND dialog, MarkRun* run, std::size_t size, bool ok)
{
    if (run->repaint && run->view)
        win::InvalidateRect(run->view->window, nullptr, win::TRUE);
    int result = kMarkDialogCancel;
    // The run knows the copy only by its base class, so the caller supplies the size of the
    // concrete mark type. Cancel passes 0, which is not used.
    if (ok)
        result = TakeDialogCopy(run->view, run->mark, run->copy, size, run->inserting);
    else
        DiscardDialogCopy(run->view, run->copy);
    // Cleared so that RunMarkDialog does not discard the same copy again, and so that late
    // messages to the procedure find no copy to work on.
    run->copy = nullptr;
    win::EndDialog(dialog, result);
}

void Scroll(win::HWND dialog, win::WPARAM wParam, win::LPARAM lParam, int lower, int upper)
{
    const int request = win::LOWORD(wParam);
    // Only the arrow steps count. Without this test the SB_ENDSCROLL that closes a click would be
    // passed on as a second step, in the SB_LINEUP direction.
    if (request != win::SB_LINEUP && request != win::SB_LINEDOWN)
        return;
    StepSpinFieldLimited(dialog, reinterpret_cast<win::HWND>(lParam), request == win::SB_LINEDOWN,
                         lower, false, upper);
}

// ---- Dynamic Marking ----

void ShowDynamicValue(win::HWND dialog, const MidiSymbolObject& c)
{
    const int kind = c.message.TransitionKind();
    win::SetDlgItemInt(dialog, DynamicDlgId::Value,
                       static_cast<win::UINT>(MarkMessage::ShownValue(c.message)), win::TRUE);
    // The number can be typed only for a single change. For a gradual change or an envelope it is
    // shown for information, and the Set Transition button is enabled instead.
    Enable(dialog, DynamicDlgId::Value, kind == MarkMessage::kSingle);
    Enable(dialog, DynamicDlgId::Arrows, kind == MarkMessage::kSingle);
    Enable(dialog, DynamicDlgId::SetTransition, kind != MarkMessage::kSingle);
}

void OpenDynamic(win::HWND dialog, MarkRun* run)
{
    MidiSymbolObject& c = *run->copy;
    // A crescendo or diminuendo glyph whose message is still a single change is turned into a
    // gradual one: value 0 and a second value of plus or minus kGradualChange. This touches only
    // the copy, so Cancel drops it, while OK keeps it even if nothing else was edited.
    const bool ramp =
        c.glyph == DynamicMarkingObject::kCrescGlyph || c.glyph == DynamicMarkingObject::kDimGlyph;
    if (ramp && c.message.TransitionKind() == MarkMessage::kSingle)
    {
        c.message.value = 0;
        MarkMessage::SetSecondValue(c.message, c.glyph == DynamicMarkingObject::kCrescGlyph
                                                   ? DynamicMarkingObject::kGradualChange
                                                   : -DynamicMarkingObject::kGradualChange);
        MarkMessage::SetTransition(c.message, MarkMessage::kGradual);
    }
    win::CheckDlgButton(dialog, DynamicDlgId::EnableMidi,
                        Check(c.message.flags & MidiMessage::kEnabled));
    win::CheckDlgButton(dialog, DynamicDlgId::KeyVelocity,
                        Check(c.message.flags & MarkMessage::kKeyVelocity));
    // There are only two buttons for the transition kinds, so an envelope also shows as Gradual.
    win::CheckRadioButton(dialog, DynamicDlgId::Single, DynamicDlgId::Gradual,
                          c.message.TransitionKind() == MarkMessage::kSingle
                              ? DynamicDlgId::Single
                              : DynamicDlgId::Gradual);
    ShowDynamicValue(dialog, c);
    // The procedure returns 0 from WM_INITDIALOG, which tells Windows to leave the focus where it
    // is set here.
    win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
}

void OkDynamic(win::HWND dialog, MarkRun* run)
{
    MidiMessage& m = run->copy->message;
    // An envelope keeps its stored value. The other kinds take the field, limited to -127 to 127,
    // so 200 is stored as 127.
    if (m.TransitionKind() != MarkMessage::kEnvelope)
        m.value = static_cast<std::int16_t>(std::clamp(ReadInt(dialog, DynamicDlgId::Value, true),
                                                       -kVelocityLimit, kVelocityLimit));
    // Both flags are rebuilt from the checkboxes, so the result does not depend on the toggles
    // made while the dialog was open.
    m.flags = static_cast<std::uint16_t>(
        (m.flags & ~(MidiMessage::kEnabled | MarkMessage::kKeyVelocity)) |
        (Checked(dialog, DynamicDlgId::EnableMidi) ? MidiMessage::kEnabled : 0) |
        (Checked(dialog, DynamicDlgId::KeyVelocity) ? MarkMessage::kKeyVelocity : 0));
    EndRun(dialog, run, sizeof(DynamicMarkingObject), true);
}

win::INT_PTR DynamicDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    MarkRun* run = RunOf(dialog);
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, kDynamicMarkingDialog,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        // The local run was read before StartRun stored the pointer and is still null here, so the
        // opening step takes it from lParam.
        if (StartRun(dialog, lParam))
            OpenDynamic(dialog, reinterpret_cast<MarkRun*>(lParam));
        return 0;
    case win::WM_VSCROLL:
        if (run && run->copy)
            Scroll(dialog, wParam, lParam, -kVelocityLimit, kVelocityLimit);
        return 1;
    case win::WM_COMMAND:
    {
        // BN_CLICKED is 0, which is also what the dialog manager sends with IDOK and IDCANCEL for
        // Enter and Esc, so those keys pass this filter.
        if (!run || !run->copy || win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        MidiMessage& m = run->copy->message;
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
            OkDynamic(dialog, run);
            return 1;
        case win::IDCANCEL:
            EndRun(dialog, run, 0, false);
            return 1;
        case DynamicDlgId::EnableMidi:
            m.flags ^= MidiMessage::kEnabled;
            return 1;
        case DynamicDlgId::KeyVelocity:
            m.flags ^= MarkMessage::kKeyVelocity;
            return 1;
        case DynamicDlgId::Single:
            MarkMessage::SetTransition(m, MarkMessage::kSingle);
            ShowDynamicValue(dialog, *run->copy);
            return 1;
        case DynamicDlgId::Gradual:
            // Only a single change is converted; clicking Gradual on an envelope leaves it an
            // envelope.
            if (m.TransitionKind() == MarkMessage::kSingle)
                MarkMessage::SetTransition(m, MarkMessage::kGradual);
            ShowDynamicValue(dialog, *run->copy);
            return 1;
        case DynamicDlgId::SetTransition:
            // The transition dialog writes into the copy's message, so its changes still depend on
            // OK in this dialog.
            if (RunTransitionDialog(run->view, &m) == kMarkDialogOk)
            {
                run->repaint = true;
                ShowDynamicValue(dialog, *run->copy);
            }
            return 1;
        case DynamicDlgId::SetDestination:
            RunOutputDestinationDialog(run->view, &m);
            return 1;
        case DynamicDlgId::SetImage:
            RunSetImageDialog(run->copy, run->view, dialog);
            return 1;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

// ---- Tempo Marking ----

int ChosenUnit(win::HWND dialog, int current)
{
    // The low two bits hold the base (0 eighth, 1 quarter, 2 half) and bit 4 the dot, so a dotted
    // quarter is 1 | 4 = 5. Base 3 has no button: with none checked the current base is kept,
    // while the dot always comes from its checkbox.
    int base = current & 3;
    if (Checked(dialog, TempoDlgId::Eighth))
        base = 0;
    else if (Checked(dialog, TempoDlgId::Quarter))
        base = 1;
    else if (Checked(dialog, TempoDlgId::Half))
        base = 2;
    return base | (Checked(dialog, TempoDlgId::Dotted) ? 4 : 0);
}

// The highest tempo of the chosen unit, and the field lowered to it.
void RefreshHighest(win::HWND dialog, MarkRun* run)
{
    auto* c = static_cast<TempoMarkObject*>(run->copy);
    const int highest = HighestTempo(ChosenUnit(dialog, c->BeatUnit()));
    win::SetDlgItemInt(dialog, TempoDlgId::Highest, static_cast<win::UINT>(highest), win::FALSE);
    // Writing the field sends EN_CHANGE and enters the procedure again. That ends at once, since
    // the new number is no longer above the limit.
    if (ReadInt(dialog, TempoDlgId::Tempo, false) > highest)
        win::SetDlgItemInt(dialog, TempoDlgId::Tempo, static_cast<win::UINT>(highest), win::FALSE);
}

void ShowTempoKind(win::HWND dialog, const TempoMarkObject& c)
{
    const int kind = c.message.TransitionKind();
    const bool gradual = kind != MarkMessage::kSingle;
    // Hidden and disabled together, because a hidden button that stays enabled can still be
    // reached by its mnemonic key.
    win::ShowWindow(win::GetDlgItem(dialog, TempoDlgId::SetTransition),
                    gradual ? win::SW_SHOW : win::SW_HIDE);
    Enable(dialog, TempoDlgId::SetTransition, gradual);
    // This limit belongs to the unit stored in the copy, which changes only on OK. If the checked
    // unit has a lower one, the EN_CHANGE sent by filling the field lowers the number through
    // RefreshHighest.
    const int highest = HighestTempo(c.BeatUnit());
    const int shown = kind == MarkMessage::kEnvelope ? MarkMessage::ShownValue(c.message)
                                                     : std::clamp<int>(c.message.value, 0, highest);
    win::SetDlgItemInt(dialog, TempoDlgId::Tempo, static_cast<win::UINT>(std::max(shown, 0)),
                       win::FALSE);
    Enable(dialog, TempoDlgId::Tempo, kind != MarkMessage::kEnvelope);
    Enable(dialog, TempoDlgId::Arrows, kind != MarkMessage::kEnvelope);
}

void OpenTempo(win::HWND dialog, MarkRun* run)
{
    auto* c = static_cast<TempoMarkObject*>(run->copy);
    // A ramp mark cannot be shown as a single change on opening; the copy becomes gradual before
    // the buttons are set.
    if (c->IsRamp() && c->message.TransitionKind() == MarkMessage::kSingle)
        MarkMessage::SetTransition(c->message, MarkMessage::kGradual);
    win::CheckDlgButton(dialog, TempoDlgId::EnableMidi,
                        Check(c->message.flags & MidiMessage::kEnabled));
    win::CheckDlgButton(dialog, TempoDlgId::Hide, Check(c->flags & TextBearingObject::kHidden));
    win::CheckDlgButton(dialog, TempoDlgId::ShowNumber, Check(c->ShowsNumber()));
    const int unit = c->BeatUnit();
    // Relies on the ids of Eighth, Quarter and Half being consecutive: unit 5 checks Eighth + 1
    // and the dot below. Base 3 would give an id past the group, so no button is checked for it.
    if ((unit & 3) != 3)
        win::CheckRadioButton(dialog, TempoDlgId::Eighth, TempoDlgId::Half,
                              TempoDlgId::Eighth + (unit & 3));
    win::CheckDlgButton(dialog, TempoDlgId::Dotted, Check(unit & 4));
    win::CheckRadioButton(dialog, TempoDlgId::Single, TempoDlgId::Gradual,
                          c->message.TransitionKind() == MarkMessage::kSingle
                              ? TempoDlgId::Single
                              : TempoDlgId::Gradual);
    ShowTempoKind(dialog, *c);
    // Must come after the unit buttons are set, since the limit is computed from them.
    RefreshHighest(dialog, run);
    win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
}

void OkTempo(win::HWND dialog, MarkRun* run)
{
    auto* c = static_cast<TempoMarkObject*>(run->copy);
    const int unit = ChosenUnit(dialog, c->BeatUnit());
    // The upper limit is that of the unit just chosen, not of the stored one. An empty field reads
    // as 0 and is stored as 1.
    if (c->message.TransitionKind() != MarkMessage::kEnvelope)
        c->message.value = static_cast<std::int16_t>(
            std::clamp(ReadInt(dialog, TempoDlgId::Tempo, false), 1, HighestTempo(unit)));
    c->SetBeatUnit(unit);
    c->message.flags = static_cast<std::uint16_t>(
        (c->message.flags & ~MidiMessage::kEnabled) |
        (Checked(dialog, TempoDlgId::EnableMidi) ? MidiMessage::kEnabled : 0));
    c->flags = static_cast<std::uint16_t>(
        (c->flags & ~(TextBearingObject::kHidden | TempoMarkObject::kNumberBits)) |
        (Checked(dialog, TempoDlgId::Hide) ? TextBearingObject::kHidden : 0) |
        (Checked(dialog, TempoDlgId::ShowNumber) ? TempoMarkObject::kShowNumber : 0));
    // A mark with its own text keeps it. Otherwise ramps and fermatas keep their glyph and lose
    // the number, and other marks take the glyph of the chosen unit.
    if (!(c->flags & TextBearingObject::kOwnsText))
    {
        if (c->IsRamp() || c->IsFermata())
            c->flags = static_cast<std::uint16_t>(c->flags & ~TempoMarkObject::kNumberBits);
        else
            c->glyph = static_cast<std::uint16_t>(TempoUnitGlyph(unit));
    }
    // Whatever destination the copy had, an accepted tempo mark goes to all staves.
    MarkMessage::SetDestination(c->message, kAllStaves);
    EndRun(dialog, run, sizeof(TempoMarkObject), true);
}

win::INT_PTR TempoDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    MarkRun* run = RunOf(dialog);
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, kTempoMarkingDialog,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        if (StartRun(dialog, lParam))
            OpenTempo(dialog, reinterpret_cast<MarkRun*>(lParam));
        return 0;
    case win::WM_VSCROLL:
        // The upper limit is worked out at each step, because it moves with the unit buttons.
        if (run && run->copy)
            Scroll(dialog, wParam, lParam, 1,
                   HighestTempo(
                       ChosenUnit(dialog, static_cast<TempoMarkObject*>(run->copy)->BeatUnit())));
        return 1;
    case win::WM_COMMAND:
    {
        if (!run || !run->copy)
            return 0;
        const int id = win::LOWORD(wParam);
        // Has to be handled before the BN_CLICKED test below, which would drop the edit
        // notification.
        if (id == TempoDlgId::Tempo && win::HIWORD(wParam) == win::EN_CHANGE)
        {
            const int highest = HighestTempo(
                ChosenUnit(dialog, static_cast<TempoMarkObject*>(run->copy)->BeatUnit()));
            // The field is rewritten only when the number is too high; otherwise typing is left
            // undisturbed.
            if (ReadInt(dialog, TempoDlgId::Tempo, false) > highest)
                RefreshHighest(dialog, run);
            return 1;
        }
        if (win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        auto* c = static_cast<TempoMarkObject*>(run->copy);
        switch (id)
        {
        case win::IDOK:
            OkTempo(dialog, run);
            return 1;
        case win::IDCANCEL:
            EndRun(dialog, run, 0, false);
            return 1;
        case TempoDlgId::Eighth:
        case TempoDlgId::Quarter:
        case TempoDlgId::Half:
        case TempoDlgId::Dotted:
            RefreshHighest(dialog, run);
            return 1;
        case TempoDlgId::Single:
            MarkMessage::SetTransition(c->message, MarkMessage::kSingle);
            ShowTempoKind(dialog, *c);
            return 1;
        case TempoDlgId::Gradual:
            if (c->message.TransitionKind() == MarkMessage::kSingle)
                MarkMessage::SetTransition(c->message, MarkMessage::kGradual);
            ShowTempoKind(dialog, *c);
            return 1;
        case TempoDlgId::SetTransition:
            if (RunTransitionDialog(run->view, &c->message) == kMarkDialogOk)
            {
                run->repaint = true;
                ShowTempoKind(dialog, *c);
            }
            return 1;
        case TempoDlgId::SetImage:
            // The chosen unit reaches the copy only on OK, so its glyph is set now to let the
            // image dialog receive the mark as currently chosen.
            if (!c->IsRamp() && !c->IsFermata() && !(c->flags & TextBearingObject::kOwnsText))
                c->glyph =
                    static_cast<std::uint16_t>(TempoUnitGlyph(ChosenUnit(dialog, c->BeatUnit())));
            RunSetImageDialog(c, run->view, dialog);
            return 1;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

// ---- Pedal Controller ----

constexpr struct
{
    // The table is read both ways: from button to controller on a click or OK, and from controller
    // to button on opening.
    int id;
    int controller;
} kPedalButtons[] = {
    {PedalDlgId::Sustain, PedalMarkObject::kSustain},
    {PedalDlgId::Sostenuto, PedalMarkObject::kSostenuto},
    {PedalDlgId::Soft, PedalMarkObject::kSoft},
    {PedalDlgId::Portamento, PedalMarkObject::kPortamento},
};

// Tells a released pedal from a pressed one. A glyph mark is judged by its glyph, which stays
// unchanged until ApplyForm; a text mark has no star, so its value decides. "tre corde" with value
// 0 counts as released, "una corda" with 127 as pressed.
bool IsStar(const MidiSymbolObject& c)
{
    return !(c.flags & TextBearingObject::kOwnsText) ? c.glyph == PedalMarkObject::kStarGlyph
                                                     : c.message.value == 0;
}

int ChosenController(win::HWND dialog, int current)
{
    for (const auto& b : kPedalButtons)
        if (Checked(dialog, b.id))
            return b.controller;
    // Reached when the stored controller has no button and none was chosen; it is then kept.
    return current;
}

void ShowPedalValue(win::HWND dialog, const MidiSymbolObject& c, int controller)
{
    win::SetDlgItemInt(dialog, PedalDlgId::Value, static_cast<win::UINT>(c.message.value & 0x7F),
                       win::FALSE);
    // The controller is passed in because a newly clicked pedal is not written to the copy before
    // OK. Only a pressed sustain pedal has a value to edit.
    const bool editable = controller == PedalMarkObject::kSustain && !IsStar(c);
    Enable(dialog, PedalDlgId::Value, editable);
    Enable(dialog, PedalDlgId::Arrows, editable);
}

void OpenPedal(win::HWND dialog, MarkRun* run)
{
    MidiSymbolObject& c = *run->copy;
    const bool star = IsStar(c);
    win::SetWindowText(dialog, star ? "Pedal Off" : "Pedal On");
    // Brings the value into line with the state: released is 0, and a pressed pedal other than
    // sustain is 127. A pressed sustain keeps its own value, so 90 stays 90 there but becomes 127
    // for the soft pedal.
    if (star)
        c.message.value = 0;
    else if (c.message.number != PedalMarkObject::kSustain)
        c.message.value = PedalMarkObject::kOn;
    win::CheckDlgButton(dialog, PedalDlgId::EnableMidi,
                        Check(c.message.flags & MidiMessage::kEnabled));
    for (const auto& b : kPedalButtons)
        win::CheckDlgButton(dialog, b.id, Check(b.controller == c.message.number));
    ShowPedalValue(dialog, c, c.message.number);
    win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
}

void ChoosePedal(win::HWND dialog, MarkRun* run, int controller)
{
    MidiSymbolObject& c = *run->copy;
    // Changing the pedal keeps pressed and released apart: the new value is 0 or 127, so IsStar
    // gives the same answer afterwards. A sustain value typed earlier is replaced by 127.
    c.message.value = static_cast<std::int16_t>(IsStar(c) ? 0 : PedalMarkObject::kOn);
    ShowPedalValue(dialog, c, controller);
}

void OkPedal(win::HWND dialog, MarkRun* run)
{
    auto* c = static_cast<PedalMarkObject*>(run->copy);
    const int controller = ChosenController(dialog, c->message.number);
    // Number and value must both be final before ApplyForm, which picks the glyph or text from
    // them.
    c->message.number = static_cast<std::uint8_t>(controller);
    // The lower limit of 1 keeps a pressed pedal pressed; typing 0 stores 1, as 0 would make
    // ApplyForm choose the star. Other pedals already have 0 or 127 from OpenPedal or ChoosePedal.
    if (controller == PedalMarkObject::kSustain && !IsStar(*c))
        c->message.value = static_cast<std::int16_t>(
            std::clamp(ReadInt(dialog, PedalDlgId::Value, false), 1, kPedalValueLimit));
    c->message.flags = static_cast<std::uint16_t>(
        (c->message.flags & ~MidiMessage::kEnabled) |
        (Checked(dialog, PedalDlgId::EnableMidi) ? MidiMessage::kEnabled : 0));
    ScoreDocument* document = run->view ? run->view->document : nullptr;
    c->ApplyForm(document);
    MarkMessage::SetDestination(c->message, PedalMarkObject::kGroupDestination);
    EndRun(dialog, run, sizeof(PedalMarkObject), true);
}

win::INT_PTR PedalDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    MarkRun* run = RunOf(dialog);
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, kPedalControllerDialog,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        if (StartRun(dialog, lParam))
            OpenPedal(dialog, reinterpret_cast<MarkRun*>(lParam));
        return 0;
    case win::WM_VSCROLL:
        if (run && run->copy)
            Scroll(dialog, wParam, lParam, 1, kPedalValueLimit);
        return 1;
    case win::WM_COMMAND:
    {
        if (!run || !run->copy || win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        const int id = win::LOWORD(wParam);
        switch (id)
        {
        case win::IDOK:
            OkPedal(dialog, run);
            return 1;
        case win::IDCANCEL:
            EndRun(dialog, run, 0, false);
            return 1;
        default:
            // Only ids in the pedal table are handled; other buttons, such as the MIDI checkbox,
            // are read on OK.
            for (const auto& b : kPedalButtons)
                if (b.id == id)
                {
                    ChoosePedal(dialog, run, b.controller);
                    return 1;
                }
            return 0;
        }
    }
    default:
        return 0;
    }
}

int RunMarkDialog(ScoreView* view, MidiSymbolObject* mark, bool inserting, int templateId,
                  win::DLGPROC proc)
{
    if (!view || !view->document || !mark)
        return kMarkDialogCancel;
    // A local is enough because the call below is modal and returns only after the dialog has
    // ended.
    MarkRun run;
    run.view = view;
    run.mark = mark;
    run.inserting = inserting;
    const win::INT_PTR result =
        RunModalDialogParam(view, nullptr, templateId, proc, reinterpret_cast<win::LPARAM>(&run));
    // A dialog closed another way leaves no working copy behind.
    if (run.copy)
        DiscardDialogCopy(view, run.copy);
    // Every result other than OK, such as that of a dialog that could not be opened, is reported
    // as Cancel.
    return result == kMarkDialogOk ? kMarkDialogOk : kMarkDialogCancel;
}
} // namespace

int RunDynamicMarkingDialog(ScoreView* view, DynamicMarkingObject* mark, bool inserting)
{
    return RunMarkDialog(view, mark, inserting, kDynamicMarkingDialog, DynamicDlgProc);
}

int RunTempoMarkingDialog(ScoreView* view, TempoMarkObject* mark, bool inserting)
{
    if (!view)
        return kMarkDialogCancel;
    // The null test comes before the push, and nothing returns between push and pop, so the two
    // stay paired.
    PushViewLocation(view);
    const int result = RunMarkDialog(view, mark, inserting, kTempoMarkingDialog, TempoDlgProc);
    PopViewLocation(view);
    return result;
}

// PedalMarkObject::EditProperties passes false for inserting and reports 1 only when this returns
// 1.
int RunPedalControllerDialog(ScoreView* view, PedalMarkObject* mark, bool inserting)
{
    return RunMarkDialog(view, mark, inserting, kPedalControllerDialog, PedalDlgProc);
}

