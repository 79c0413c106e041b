/*
 * Runs two modal dialogs that edit one MIDI message. A run function publishes the message in
 * gCurrentMidiMessage, and on WM_INITDIALOG the dialog procedure copies it into its own CopyRun.
 * Button clicks mostly change the copy at once, while typed numbers are read on OK or before the
 * envelope editor opens. OK swaps the copy's contents with the message and deletes the copy;
 * Cancel just deletes it. The message must therefore stay valid and current until the dialog has
 * ended.
 */
#include "signs/MidiMessageDialogs.h"

#include "model/MidiMessage.h"
#include "model/MidiMessageRoles.h"
#include "model/ScoreDocument.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/Options.h"
#include "model/UserServices.h"
#include "signs/EnvelopeEditor.h"
#include "view/ScoreView.h"
#include "win/dialog.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <utility>

MidiMessage* gCurrentMidiMessage = nullptr;
bool gMidiRepaintRequested = false;

namespace
{

const char* const kMixedTypesText = "Can't mix SysEx and EG types.";

// One copy per dialog kind: 838 may open while 853's caller waits.
struct CopyRun
{
    ScoreDocument* document = nullptr;
    MidiMessage* copy = nullptr;
};
// Dialog procedures are plain functions, so the copy has to live here between window messages.
CopyRun gTransitionRun;
CopyRun gDestinationRun;

// The document of the view registered at the current modal depth. A depth outside 0 to
// kMaxModalDepth, or an empty entry, gives null, and the dialog then does not start.
ScoreDocument* ModalDocument()
{
    ScoreView* view =
        gModalDepth >= 0 && gModalDepth <= kMaxModalDepth ? gModalViews[gModalDepth] : nullptr;
    return view ? view->document : nullptr;
}

// The private copy of the current message, or null (the dialog then ends
// with Cancel).
MidiMessage* MakeCopy(CopyRun& run)
{
    // The copy is cleared before any check, so after a failed start the command handlers find null
    // and not a pointer left by an earlier run.
    run.document = ModalDocument();
    run.copy = nullptr;
    if (!gCurrentMidiMessage || !run.document)
        return nullptr;
    MidiMessage* copy = AllocMidiMessage(run.document);
    if (!copy)
        return nullptr;
    copy->CopyFrom(run.document, gCurrentMidiMessage);
    // A message that has data while its copy has none counts as a failed copy: swapping such a
    // copy in on OK would lose the data.
    if (gCurrentMidiMessage->CarriesData() && gCurrentMidiMessage->data && !copy->data)
    {
        MidiMessage::Delete(run.document, &copy);
        return nullptr;
    }
    run.copy = copy;
    return copy;
}

// Swaps whole structures, data pointers included. The message thus keeps its address but takes the
// edited contents, and the copy deleted next carries the former ones. References to the copy must
// not be used after this call.
void EndWithExchange(win::HWND dialog, CopyRun& run)
{
    if (run.copy && gCurrentMidiMessage)
        std::swap(*run.copy, *gCurrentMidiMessage);
    MidiMessage::Delete(run.document, &run.copy);
    win::EndDialog(dialog, kMidiDialogOk);
}

void EndWithCancel(win::HWND dialog, CopyRun& run)
{
    MidiMessage::Delete(run.document, &run.copy);
    win::EndDialog(dialog, kMidiDialogCancel);
}

// A field that cannot be converted, for example an empty one, reads as 0. Unsigned input is capped
// at 0x7FFFFFFF so that the result is never negative: 4294967295 comes back as 2147483647, which
// the callers' clamps then bring into range.
int ReadField(win::HWND dialog, int id, bool isSigned)
{
    win::BOOL ok = win::FALSE;
    const win::UINT raw = win::GetDlgItemInt(dialog, id, &ok, isSigned ? win::TRUE : win::FALSE);
    if (!ok)
        return 0;
    return isSigned ? static_cast<int>(raw)
                    : static_cast<int>(std::min<win::UINT>(raw, 0x7FFFFFFF));
}

// The value is passed as unsigned but shown as signed, so -5 appears as -5 and not as 4294967291.
void WriteField(win::HWND dialog, int id, int value)
{
    win::SetDlgItemInt(dialog, id, static_cast<win::UINT>(value), win::TRUE);
}

// Keeps a typed number from wrapping when it is cast to 16 bits: 40000 becomes 32767, where a bare
// cast would give -25536.
int ClampI16(int v)
{
    return std::clamp(v, -32768, 32767);
}

// Steps the field of an arrow bar by one within [lower, upper].
void StepField(win::HWND dialog, int field, bool down, int lower, int upper)
{
    // The range test applies to the stepped value. At an interval of 255, a step up gives 256, so
    // the field beeps and keeps its text.
    const int v = ReadField(dialog, field, true) + (down ? -1 : 1);
    if (v < lower || v > upper)
    {
        win::MessageBeep(0);
        return;
    }
    WriteField(dialog, field, v);
}

// Maps an arrow bar to its number field: pairs[i] holds the bar and field ids, and limits[i] the
// range for the same index. Both arrays need at least count entries in the same order. The up
// arrow raises the value. Other scroll requests and unknown bars return false and change nothing.
bool OnScroll(win::HWND dialog, win::WPARAM wParam, win::LPARAM lParam,
              const std::pair<int, int>* pairs, const int (*limits)[2], int count)
{
    const int request = win::LOWORD(wParam);
    if (request != win::SB_LINEUP && request != win::SB_LINEDOWN)
        return false;
    const int bar = win::GetDlgCtrlID(reinterpret_cast<win::HWND>(lParam));
    for (int i = 0; i < count; ++i)
        if (pairs[i].first == bar)
        {
            StepField(dialog, pairs[i].second, request == win::SB_LINEDOWN, limits[i][0],
                      limits[i][1]);
            return true;
        }
    return false;
}

// ---- 853 "Set Transition" ----

constexpr int kScaleLimit = MidiRoles::kPitchWheelScale;

void EnableEnvelopeButton(win::HWND dialog, bool enable)
{
    win::EnableWindow(win::GetDlgItem(dialog, TransitionDlgId::EditEnvelope),
                      enable ? win::TRUE : win::FALSE);
}

// Fills the fields from the envelope when a complete one exists, else from value and secondValue.
// Only one of Scale and Final is written, so the other field keeps whatever it held. The radio
// button follows the transition kind, not the presence of an envelope.
void ShowTransition(win::HWND dialog, const MidiMessage& m)
{
    const std::uint8_t* envelope = FullEnvelope(m);
    win::CheckRadioButton(dialog, TransitionDlgId::Linear, TransitionDlgId::Envelope,
                          m.TransitionKind() == MidiRoles::kEnvelope ? TransitionDlgId::Envelope
                                                                     : TransitionDlgId::Linear);
    EnableEnvelopeButton(dialog, m.TransitionKind() == MidiRoles::kEnvelope);
    if (envelope)
    {
        WriteField(dialog, TransitionDlgId::Start, EnvelopeWord(envelope, 0));
        // The same range applies when the field is stored, so the number shown is one that OK can
        // keep.
        WriteField(dialog, TransitionDlgId::Scale,
                   std::clamp(EnvelopeWord(envelope, 1), 0, kScaleLimit));
    }
    else
    {
        WriteField(dialog, TransitionDlgId::Start, m.value);
        // secondValue is an unsigned field holding a signed number; without the cast, a stored -1
        // would show as 65535.
        WriteField(dialog, TransitionDlgId::Final, static_cast<std::int16_t>(m.secondValue));
    }
    WriteField(dialog, TransitionDlgId::Interval, m.transitionByte);
}

// An envelope of kind 2 that is missing or short is replaced by a default
// one; 0 when the pool cannot give it.
std::uint8_t* EnsureEnvelope(CopyRun& run)
{
    if (std::uint8_t* envelope = FullEnvelope(*run.copy))
        return envelope;
    return MakeDefaultEnvelope(run.document, run.copy) ? run.copy->data : nullptr;
}

// Word 0 of the envelope is the start value and word 1 the scale. The caller must pass a complete
// envelope.
void StoreStartAndScale(win::HWND dialog, std::uint8_t* envelope)
{
    SetEnvelopeWord(envelope, 0, ClampI16(ReadField(dialog, TransitionDlgId::Start, true)));
    SetEnvelopeWord(envelope, 1,
                    std::clamp(ReadField(dialog, TransitionDlgId::Scale, true), 0, kScaleLimit));
}

// Going back to linear drops the envelope from the copy at once; the message keeps its own until
// OK. Choosing the envelope again in the same run therefore starts from a default one.
void OnLinear(win::HWND dialog, MidiMessage& m)
{
    // Only data belonging to an envelope is dropped. A message of another transition kind may use
    // data for something else, such as user bytes, and keeps it.
    if (m.TransitionKind() == MidiRoles::kEnvelope)
    {
        // While objects are being discarded the block is not freed singly, but the pointer and
        // count are still cleared so that the copy no longer refers to it.
        if (m.data && !gDiscardingObjects)
            gTransitionRun.document->pool->Free(m.data);
        m.data = nullptr;
        m.SetDataCount(0);
    }
    SetTransitionKind(m, MidiRoles::kLinear);
    EnableEnvelopeButton(dialog, false);
}

// Switches the copy to an envelope, making a default one if none is complete. The transition kind
// is set last, so it changes only once the data is there.
void OnEnvelope(win::HWND dialog, CopyRun& run)
{
    MidiMessage& m = *run.copy;
    // User bytes cannot be combined with an envelope. The click is answered with a message, and
    // the radio buttons are set back to the kind the copy still has.
    if (m.Kind() == MidiMessage::kKindUserBytes)
    {
        char text[64] = {};
        // The built-in English text serves when the string resource gives nothing.
        if (User().String(kMixedTypesString, text, sizeof text) <= 0)
            std::snprintf(text, sizeof text, "%s", kMixedTypesText);
        User().InternalError(text);
        win::CheckRadioButton(dialog, TransitionDlgId::Linear, TransitionDlgId::Envelope,
                              m.TransitionKind() == MidiRoles::kEnvelope ? TransitionDlgId::Envelope
                                                                         : TransitionDlgId::Linear);
        return;
    }
    EnableEnvelopeButton(dialog, true);
    if (!FullEnvelope(m))
    {
        if (!MakeDefaultEnvelope(run.document, &m))
        {
            // This deletes the copy that m refers to, so the function must return without touching
            // m again.
            EndWithCancel(dialog, run);
            return;
        }
        WriteField(dialog, TransitionDlgId::Scale, EnvelopeWord(m.data, 1));
    }
    SetTransitionKind(m, MidiRoles::kEnvelope);
}

// The typed start and scale are stored first, so the editor opens with what the user sees in the
// fields. It receives a pointer into the copy's own data, which must stay in place while the
// editor is open.
void OnEditEnvelope(win::HWND dialog, CopyRun& run)
{
    std::uint8_t* envelope = EnsureEnvelope(run);
    if (!envelope)
        return;
    StoreStartAndScale(dialog, envelope);
    OpenEnvelopeEditor(dialog, envelope, EnvelopeWord(envelope, 0), EnvelopeWord(envelope, 1));
    // The request is made however the editor ended, and a later Cancel of this dialog does not
    // take it back.
    gMidiRepaintRequested = true;
}

// The transition kind decides where the fields go: an envelope takes Start and Scale in its first
// two words, while any other kind stores Start in value and Final in secondValue.
void OnTransitionOk(win::HWND dialog, CopyRun& run)
{
    MidiMessage& m = *run.copy;
    if (m.TransitionKind() == MidiRoles::kEnvelope)
    {
        if (std::uint8_t* envelope = EnsureEnvelope(run))
            StoreStartAndScale(dialog, envelope);
    }
    else
    {
        m.value =
            static_cast<std::int16_t>(ClampI16(ReadField(dialog, TransitionDlgId::Start, true)));
        m.secondValue =
            static_cast<std::uint16_t>(ClampI16(ReadField(dialog, TransitionDlgId::Final, true)));
    }
    // The interval fits one byte and is never stored as 0: 300 becomes 255, and an empty field or
    // 0 becomes kDefaultInterval.
    const int interval = std::clamp(ReadField(dialog, TransitionDlgId::Interval, false), 0, 255);
    m.transitionByte = static_cast<std::uint8_t>(interval ? interval : MidiRoles::kDefaultInterval);
    EndWithExchange(dialog, run);
}

// ---- 838 "Set MIDI Output Destination" ----

void EnableRemote(win::HWND dialog, int mode)
{
    // The remote voices and staff can be edited from mode 3 upward. For modes 0 to 2 this function
    // grays them out and leaves their stored values alone.
    const win::BOOL on = mode >= 3 ? win::TRUE : win::FALSE;
    for (int i = 0; i < 4; ++i)
        win::EnableWindow(win::GetDlgItem(dialog, DestinationDlgId::RemoteVoice1 + i), on);
    win::EnableWindow(win::GetDlgItem(dialog, DestinationDlgId::RemoteStaff), on);
}

void ShowDestination(win::HWND dialog, MidiMessage& m)
{
    // An empty voice mask is changed to all voices in the copy itself, not just on screen, so OK
    // stores the full mask even if nothing was clicked.
    for (int shift : {MidiRoles::kLocalVoiceShift, MidiRoles::kRemoteVoiceShift})
        if (VoiceBits(m, shift) == 0)
            SetVoiceBits(m, shift, MidiRoles::kAllVoices);
    const int local = VoiceBits(m, MidiRoles::kLocalVoiceShift);
    const int remote = VoiceBits(m, MidiRoles::kRemoteVoiceShift);
    // Bit i of a mask belongs to the button with id first + i: a mask of 5, binary 101, checks the
    // first and third voices.
    for (int i = 0; i < 4; ++i)
    {
        win::CheckDlgButton(dialog, DestinationDlgId::LocalVoice1 + i,
                            (local >> i) & 1 ? win::BST_CHECKED : win::BST_UNCHECKED);
        win::CheckDlgButton(dialog, DestinationDlgId::RemoteVoice1 + i,
                            (remote >> i) & 1 ? win::BST_CHECKED : win::BST_UNCHECKED);
    }
    win::CheckRadioButton(dialog, DestinationDlgId::Voices, DestinationDlgId::Timbres,
                          (m.flags & MidiRoles::kTimbres) ? DestinationDlgId::Timbres
                                                          : DestinationDlgId::Voices);
    // A stored mode beyond the last one is shown as the last, so the id stays within the radio
    // group. The copy's mode changes only when a mode button is clicked.
    const int mode = std::min(DestinationMode(m), MidiRoles::kModeCount - 1);
    win::CheckRadioButton(dialog, DestinationDlgId::FirstMode,
                          DestinationDlgId::FirstMode + MidiRoles::kModeCount - 1,
                          DestinationDlgId::FirstMode + mode);
    win::SetDlgItemInt(dialog, DestinationDlgId::RemoteStaff,
                       static_cast<win::UINT>(RemoteStaff(m)), win::FALSE);
    EnableRemote(dialog, mode);
}

// Applies a click to the copy at once and returns false for an id it does not know. The remote
// staff number is missing here because it is read on OK.
bool OnDestinationCommand(win::HWND dialog, int id, MidiMessage& m)
{
    if (id >= DestinationDlgId::FirstMode &&
        id < DestinationDlgId::FirstMode + MidiRoles::kModeCount)
    {
        SetDestinationMode(m, id - DestinationDlgId::FirstMode);
        EnableRemote(dialog, id - DestinationDlgId::FirstMode);
        return true;
    }
    if (id == DestinationDlgId::Voices || id == DestinationDlgId::Timbres)
    {
        m.flags =
            static_cast<std::uint16_t>((m.flags & ~MidiRoles::kTimbres) |
                                       (id == DestinationDlgId::Timbres ? MidiRoles::kTimbres : 0));
        return true;
    }
    for (int shift : {MidiRoles::kLocalVoiceShift, MidiRoles::kRemoteVoiceShift})
    {
        const int first = shift == MidiRoles::kLocalVoiceShift ? DestinationDlgId::LocalVoice1
                                                               : DestinationDlgId::RemoteVoice1;
        if (id >= first && id < first + 4)
        {
            // The bit is flipped without asking the check box, which works because ShowDestination
            // starts box and bit in the same state. Clearing all four voices is allowed, but the
            // next opening shows an empty mask as all voices.
            m.flags = static_cast<std::uint16_t>(m.flags ^ (1u << (shift + id - first)));
            return true;
        }
    }
    return false;
}

void OnDestinationOk(win::HWND dialog, CopyRun& run)
{
    MidiMessage& m = *run.copy;
    SetRemoteStaff(m, std::clamp(ReadField(dialog, DestinationDlgId::RemoteStaff, false), 0, 255));
    // The mode and the check box are read before the exchange, since m refers to the copy that
    // EndWithExchange deletes. The default destination changes only on OK, never on Cancel.
    const int mode = DestinationMode(m);
    const bool save =
        win::IsDlgButtonChecked(dialog, DestinationDlgId::SaveAsDefault) == win::BST_CHECKED;
    EndWithExchange(dialog, run);
    if (save)
        gDefaultMidiDestination = static_cast<std::uint8_t>(mode);
}

// The handling both dialogs share; true when the message was answered.
bool CommonMessage(win::HWND dialog, int dialogId, win::UINT msg, win::LPARAM lParam,
                   win::INT_PTR* result)
{
    switch (msg)
    {
    case win::WM_DRAWITEM:
        *result = DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
        return true;
    case win::WM_HELP:
        *result = HelpForControl(dialog, dialogId, reinterpret_cast<const win::HELPINFO*>(lParam));
        return true;
    default:
        return false;
    }
}

} // namespace

win::INT_PTR TransitionDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                               win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (CommonMessage(dialog, kTransitionDialog, msg, lParam, &result))
        return result;
    CopyRun& run = gTransitionRun;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        ApplyFlatButtons(dialog);
        if (!MakeCopy(run))
        {
            win::EndDialog(dialog, kMidiDialogCancel);
            return 1;
        }
        // An interval of 0 is replaced before display, so the field starts within the 1 to 255
        // that its arrows allow.
        if (run.copy->transitionByte == 0)
            run.copy->transitionByte = MidiRoles::kDefaultInterval;
        ShowTransition(dialog, *run.copy);
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        // Returning 0 tells Windows to keep the focus just set on OK; a nonzero result would let
        // it choose the control itself.
        return 0;
    case win::WM_VSCROLL:
    {
        // Entries of pairs and limits belong together by index, so a new arrow bar needs a row in
        // both and a higher count in the call below.
        static const std::pair<int, int> pairs[] = {
            {TransitionDlgId::StartArrows, TransitionDlgId::Start},
            {TransitionDlgId::FinalArrows, TransitionDlgId::Final},
            {TransitionDlgId::ScaleArrows, TransitionDlgId::Scale},
            {TransitionDlgId::IntervalArrows, TransitionDlgId::Interval},
        };
        static const int limits[][2] = {
            {-32768, 32767}, {-32768, 32767}, {0, kScaleLimit}, {1, 255}};
        OnScroll(dialog, wParam, lParam, pairs, limits, 4);
        return 1;
    }
    case win::WM_COMMAND:
        // Notifications other than button clicks, such as edits in the number fields, are ignored.
        // Without a copy only Cancel is answered, so the handlers below can rely on run.copy.
        if (!run.copy || win::HIWORD(wParam) != win::BN_CLICKED)
        {
            if (!run.copy && win::LOWORD(wParam) == win::IDCANCEL)
                win::EndDialog(dialog, kMidiDialogCancel);
            return 0;
        }
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
            OnTransitionOk(dialog, run);
            return 1;
        case win::IDCANCEL:
            EndWithCancel(dialog, run);
            return 1;
        case TransitionDlgId::Linear:
            OnLinear(dialog, *run.copy);
            return 1;
        case TransitionDlgId::Envelope:
            OnEnvelope(dialog, run);
            return 1;
        case TransitionDlgId::EditEnvelope:
            OnEditEnvelope(dialog, run);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

win::INT_PTR DestinationDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (CommonMessage(dialog, kDestinationDialog, msg, lParam, &result))
        return result;
    CopyRun& run = gDestinationRun;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        ApplyFlatButtons(dialog);
        if (!MakeCopy(run))
        {
            win::EndDialog(dialog, kMidiDialogCancel);
            return 1;
        }
        ShowDestination(dialog, *run.copy);
        return 1;
    case win::WM_COMMAND:
        if (win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        // Checked before the switch because every handler below dereferences the copy; Cancel must
        // still close the dialog without one.
        if (!run.copy)
        {
            if (win::LOWORD(wParam) == win::IDCANCEL)
                win::EndDialog(dialog, kMidiDialogCancel);
            return 0;
        }
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
            OnDestinationOk(dialog, run);
            return 1;
        case win::IDCANCEL:
            EndWithCancel(dialog, run);
            return 1;
        default:
            return OnDestinationCommand(dialog, win::LOWORD(wParam), *run.copy) ? 1 : 0;
        }
    default:
        return 0;
    }
}

int RunTransitionDialog(ScoreView* view, MidiMessage* message)
{
    if (!view || !view->document || !message)
        return kMidiDialogCancel;
    // The former current message is put back afterwards, so a caller that had its own message set
    // finds it unchanged.
    MidiMessage* outer = gCurrentMidiMessage;
    gCurrentMidiMessage = message;
    const win::INT_PTR r = RunModalDialog(view, nullptr, kTransitionDialog, TransitionDlgProc);
    gCurrentMidiMessage = outer;
    // Only an explicit OK counts; any other result, including a dialog that could not be opened,
    // is reported as Cancel.
    return r == kMidiDialogOk ? kMidiDialogOk : kMidiDialogCancel;
}

int RunOutputDestinationDialog(ScoreView* view, MidiMessage* message)
{
    if (!view || !view->document || !message)
        return kMidiDialogCancel;
    MidiMessage* outer = gCurrentMidiMessage;
    gCurrentMidiMessage = message;
    // Same save and restore of the current message as in RunTransitionDialog, but this procedure
    // keeps its copy in gDestinationRun.
    const win::INT_PTR r = RunModalDialog(view, nullptr, kDestinationDialog, DestinationDlgProc);
    gCurrentMidiMessage = outer;
    return r == kMidiDialogOk ? kMidiDialogOk : kMidiDialogCancel;
}
