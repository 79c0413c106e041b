/*
 * Runs four modal dialogs: for a MIDI event, its message, an instrument, and a patch with pan.
 * Each Run function keeps its state in a struct on the stack, points a global at it for the dialog
 * procedure, and restores the previous pointer afterwards, so runs can nest. The event dialog
 * edits a clone and swaps it in on OK, while the message dialog works directly on the message it
 * is given, which from the event dialog belongs to that clone. The instrument dialog fills a
 * private record and copies it back on OK; the patch and pan dialog writes to the staff on OK.
 */
#include "signs/MidiEventDialogs.h"

#include "model/MidiMessage.h"
#include "model/MidiMessageRoles.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "notes/PercussionMaps.h"
#include "render/Fonts.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MeasurementFields.h"
#include "model/UserServices.h"
#include "signs/MidiEventObject.h"
#include "signs/MidiMessageDialogs.h"
#include "signs/StaffInstruments.h"
#include "view/ScoreView.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

constexpr int kPatches = 128;
constexpr int kDataLimit = 127;
// One slider position stands for 8 units of the staff's pan value.
constexpr int kPanStep = 8;
constexpr int kPanLimit = 127;

// The fallback is used when the lookup returns 0 or less; snprintf cuts it to the buffer and ends
// it with a null.
void UiText(int id, const char* fallback, char* out, std::size_t size)
{
    if (User().String(id, out, size) <= 0)
        std::snprintf(out, size, "%s", fallback);
}

// A blank or unreadable field counts as 0. An unsigned entry is capped at 0x7FFFFFFF, because
// 4000000000 would otherwise turn negative as an int and be clamped to the bottom of a range
// instead of the top.
int ReadInt(win::HWND dialog, int id, bool isSigned = true)
{
    win::BOOL ok = win::FALSE;
    const win::UINT raw = win::GetDlgItemInt(dialog, id, &ok, isSigned ? win::TRUE : win::FALSE);
    if (!ok)
        return 0;
    return isSigned ? static_cast<int>(raw)
                    : static_cast<int>(std::min<win::UINT>(raw, 0x7FFFFFFF));
}

void WriteInt(win::HWND dialog, int id, int value)
{
    win::SetDlgItemInt(dialog, id, static_cast<win::UINT>(value), win::TRUE);
}

bool Checked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

void Check(win::HWND dialog, int id, bool on)
{
    win::CheckDlgButton(dialog, id, on ? win::BST_CHECKED : win::BST_UNCHECKED);
}

// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536.
std::int16_t ToI16(int v)
{
    return static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
}

// Each dialog procedure calls this first. On true the message is dealt with and *result is what
// the procedure has to return; on false *result is untouched.
bool HelpAndDrawing(win::HWND dialog, int dialogId, win::UINT msg, win::LPARAM lParam,
                    win::INT_PTR* result)
{
    if (msg == win::WM_DRAWITEM)
    {
        *result = DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
        return true;
    }
    if (msg == win::WM_HELP)
    {
        *result = HelpForControl(dialog, dialogId, reinterpret_cast<const win::HELPINFO*>(lParam));
        return true;
    }
    return false;
}

// The instrument lists: the staff's names for the channel, the patch as
// item data.
void FillPatchList(win::HWND dialog, int id, const Staff* staff, int channel, int patch)
{
    // Without a staff the list is filled from default settings and clef 0. The patch is clamped to
    // 0 .. 127 before it is passed on.
    StaffSettings settings;
    int clef = 0;
    if (staff)
    {
        Staff::GetSettings(&settings, staff);
        clef = StaffFirstClef(staff);
    }
    FillInstrumentCombo(settings, win::GetDlgItem(dialog, id), clef, channel,
                        std::clamp(patch, 0, kPatches - 1), 0);
}

// LB_GETCURSEL gives a negative value when nothing is selected, and then the fallback stands. The
// patch comes from the row's item data, not from the row number.
int SelectedPatch(win::HWND dialog, int id, int fallback)
{
    const auto item = win::SendDlgItemMessage(dialog, id, win::LB_GETCURSEL, 0, 0);
    if (item < 0)
        return fallback;
    return static_cast<int>(win::SendDlgItemMessage(dialog, id, win::LB_GETITEMDATA,
                                                    static_cast<win::WPARAM>(item), 0));
}

// ---- 830 "MIDI Event" ----

struct EventRun
{
    ScoreView* view = nullptr;
    // The object in the score, left untouched until OK.
    MidiEventObject* event = nullptr;
    // The clone the dialog edits. The run owns it; EndEvent deletes it and sets this to null,
    // which also marks the run as finished.
    MidiEventObject* copy = nullptr;
    // When inserting, OK counts as a change even if nothing was edited.
    bool inserting = false;
};

// Compares field by field, because text and data are pointers: two clones with equal contents hold
// different addresses. A null text equals only another null text, not an empty string.
bool SameEvent(MidiEventObject& a, MidiEventObject& b)
{
    if (std::memcmp(&a.anchor, &b.anchor, sizeof a.anchor) != 0 || a.flags != b.flags ||
        a.fontSlot != b.fontSlot || a.charset != b.charset || a.glyph != b.glyph ||
        a.language != b.language)
        return false;
    if ((a.text == nullptr) != (b.text == nullptr) || (a.text && std::strcmp(a.text, b.text) != 0))
        return false;
    const MidiMessage& m = a.message;
    const MidiMessage& n = b.message;
    if (m.value != n.value || m.secondValue != n.secondValue || m.flags != n.flags ||
        m.destination != n.destination || m.transitionByte != n.transitionByte ||
        m.number != n.number)
        return false;
    // A data block counts only if the message carries data, the pointer is set and the count is
    // above 0. A missing block and an empty one are therefore equal.
    const bool aData = m.CarriesData() && m.data && m.DataCount() > 0;
    const bool bData = n.CarriesData() && n.data && n.DataCount() > 0;
    if (aData != bData)
        return false;
    return !aData || std::memcmp(m.data, n.data, static_cast<std::size_t>(m.DataCount())) == 0;
}

// Rebuilds the controls from the copy. It runs at the start and after each handled command, so the
// dialog shows the object's state and not what a click did to a button.
void ShowEvent(win::HWND dialog, EventRun& run)
{
    MidiEventObject& c = *run.copy;
    const MidiMessage& m = c.message;
    Check(dialog, MidiEventDlgId::Enable, m.flags & MidiMessage::kEnabled);
    Check(dialog, MidiEventDlgId::Hide, c.flags & TextBearingObject::kHidden);
    win::CheckRadioButton(dialog, MidiEventDlgId::Single, MidiEventDlgId::Gradual,
                          m.TransitionKind() ? MidiEventDlgId::Gradual : MidiEventDlgId::Single);
    const int kind = m.Kind();
    // Only these four kinds can change gradually, and the button also needs a transition that is
    // already set.
    const bool transitional =
        kind == MidiMessage::kKindKeyPressure || kind == MidiMessage::kKindController ||
        kind == MidiMessage::kKindChannelPressure || kind == MidiMessage::kKindPitchWheel;
    win::EnableWindow(win::GetDlgItem(dialog, MidiEventDlgId::SetTransition),
                      transitional && m.TransitionKind() != 0 ? win::TRUE : win::FALSE);
    char kindText[160] = {};
    char valueText[160] = {};
    // One size is passed for both buffers, so they have to stay equally large. Joined, they need
    // at most 159 + 1 + 159 characters and a null, 320 in all, which fits the 330 below.
    DescribeMidiMessage(&c, run.view, kindText, valueText, sizeof kindText);
    char both[330] = {};
    if (valueText[0])
        std::snprintf(both, sizeof both, "%s\n%s", kindText, valueText);
    else
        std::snprintf(both, sizeof both, "%s", kindText);
    win::SetDlgItemText(dialog, MidiEventDlgId::Description, both);
    if (run.view && run.view->document)
    {
        FontChoice choice{};
        // The sample goes to the text or the glyph control, depending on whether the event owns a
        // text. When FillChoice fails, neither is updated.
        if (c.FillChoice(run.view->document, &choice))
            ShowFontSample(&c, run.view, dialog,
                           (c.flags & TextBearingObject::kOwnsText) ? MidiEventDlgId::TextSample
                                                                    : MidiEventDlgId::GlyphSample,
                           &choice, 0);
    }
}

// The request is used up here: the flag is cleared even when there is no window to repaint, so it
// cannot trigger a repaint after a later dialog.
void RepaintIfAsked(EventRun& run)
{
    if (gMidiRepaintRequested && run.view && run.view->window)
        win::InvalidateRect(run.view->window, nullptr, win::TRUE);
    gMidiRepaintRequested = false;
}

// Closes the dialog and settles the copy. OK without a change ends as a cancel, so the document is
// not marked as modified and the caller sees that nothing happened.
void EndEvent(win::HWND dialog, EventRun& run, bool ok)
{
    int result = kMidiDialogCancel;
    if (ok && (run.inserting || !SameEvent(*run.copy, *run.event)))
    {
        // After the swap the score's object holds the edits and the copy holds the old contents,
        // so deleting the copy below disposes of the old state. A plain copy would leave both
        // objects pointing at the same text and data.
        SwapObjectContents(run.event, run.copy, sizeof(MidiEventObject));
        if (run.view && run.view->document)
            SetDocumentModified(run.view->document);
        result = kMidiDialogOk;
    }
    run.copy->Delete(run.view, nullptr, 0);
    run.copy = nullptr;
    RepaintIfAsked(run);
    win::EndDialog(dialog, result);
}

// Changes only the copy, which is what lets Cancel drop it all. An unknown id returns before the
// refresh.
void OnEventCommand(win::HWND dialog, EventRun& run, int id)
{
    MidiEventObject& c = *run.copy;
    MidiMessage& m = c.message;
    switch (id)
    {
    case MidiEventDlgId::Enable:
        // The flag is flipped, not read from the check box. That works because ShowEvent sets the
        // box from the flag after each command.
        m.flags = static_cast<std::uint16_t>(m.flags ^ MidiMessage::kEnabled);
        break;
    case MidiEventDlgId::Hide:
        c.flags = static_cast<std::uint16_t>(c.flags ^ TextBearingObject::kHidden);
        break;
    case MidiEventDlgId::Single:
        // The old kind has to be tested before SetTransitionKind overwrites it, or the envelope's
        // data would stay behind.
        if (m.TransitionKind() == MidiRoles::kEnvelope)
        {
            // The envelope goes with its transition.
            m.FreeData(run.view ? run.view->document : nullptr);
            m.SetDataCount(0);
        }
        SetTransitionKind(m, MidiRoles::kSingle);
        break;
    case MidiEventDlgId::Gradual:
        // Only a single message becomes linear, so clicking this again does not replace an
        // envelope or another transition already chosen.
        if (m.TransitionKind() == MidiRoles::kSingle)
            SetTransitionKind(m, MidiRoles::kLinear);
        break;
    case MidiEventDlgId::SetTransition:
        // The three dialogs from here on get the copy's own message, and their results are not
        // needed: ShowEvent redraws after a cancel as well.
        RunTransitionDialog(run.view, &m);
        break;
    case MidiEventDlgId::SetMidi:
        RunMidiMessageDialog(run.view, &m);
        break;
    case MidiEventDlgId::SetDestination:
        RunOutputDestinationDialog(run.view, &m);
        break;
    case MidiEventDlgId::SetImage:
        RunSetImageDialog(&c, run.view, dialog);
        break;
    default:
        return;
    }
    ShowEvent(dialog, run);
}

// The way from the dialog procedure to its run; it holds null while no event dialog is open.
EventRun* gEventRun = nullptr;

// ---- 832 "MIDI Message" ----

struct MessageRun
{
    ScoreView* view = nullptr;
    // Needed whenever the message's data block is allocated or freed.
    ScoreDocument* document = nullptr;
    // Edited in place and not owned: a change of kind takes effect before OK, and Cancel does not
    // take it back here. The caller has to pass a message it can throw away.
    MidiMessage* message = nullptr;
};
MessageRun* gMessageRun = nullptr;

// The fields emptied before the current kind's values are shown, so that no number from the kind
// before stays visible. A new value field has to be added here too.
constexpr int kValueFields[] = {MidiMessageDlgId::Key,        MidiMessageDlgId::Velocity,
                                MidiMessageDlgId::Value,      MidiMessageDlgId::Control,
                                MidiMessageDlgId::Amount,     MidiMessageDlgId::Pressure,
                                MidiMessageDlgId::PitchWheel, MidiMessageDlgId::UserBytes};

// A note packs two numbers into value, the key in the low byte and the velocity in the high one:
// key 60 with velocity 100 is 60 + 100 x 256 = 25660. A patch has no field, so with that kind they
// all stay blank.
void ShowMessageFields(win::HWND dialog, const MidiMessage& m)
{
    for (int id : kValueFields)
        win::SetDlgItemText(dialog, id, "");
    switch (m.Kind())
    {
    case MidiMessage::kKindNote:
        WriteInt(dialog, MidiMessageDlgId::Key, m.value & 0xFF);
        WriteInt(dialog, MidiMessageDlgId::Velocity, (m.value >> 8) & 0xFF);
        break;
    case MidiMessage::kKindKeyPressure:
        WriteInt(dialog, MidiMessageDlgId::Value, m.value);
        break;
    case MidiMessage::kKindController:
        WriteInt(dialog, MidiMessageDlgId::Control, m.number);
        WriteInt(dialog, MidiMessageDlgId::Amount, m.value);
        break;
    case MidiMessage::kKindChannelPressure:
        WriteInt(dialog, MidiMessageDlgId::Pressure, m.value);
        break;
    case MidiMessage::kKindPitchWheel:
        WriteInt(dialog, MidiMessageDlgId::PitchWheel, m.value);
        break;
    case MidiMessage::kKindUserBytes:
    {
        // Three characters for each byte and the closing null.
        char text[MidiMessage::kMaxDataBytes * 3 + 1] = {};
        FormatUserBytes(m.data, m.data ? m.DataCount() : 0, text, sizeof text);
        win::SetDlgItemText(dialog, MidiMessageDlgId::UserBytes, text);
        break;
    }
    default:
        break;
    }
}

// A kind's button id is FirstKind plus the kind, so ids and kinds have to keep the same order. The
// patch kind is left out of the loop; it is chosen through the InstrumentPatch button.
void CheckKind(win::HWND dialog, const MidiMessage& m)
{
    for (int k = 0; k <= MidiMessage::kKindUserBytes; ++k)
        if (k != MidiMessage::kKindPatch)
            Check(dialog, MidiMessageDlgId::FirstKind + k, m.Kind() == k);
    Check(dialog, MidiMessageDlgId::SysEx,
          m.Kind() == MidiMessage::kKindUserBytes && (m.flags & MidiMessage::kSysEx));
}

// Leaving user bytes frees the block; 0 when the message keeps its kind.
bool ChangeKind(win::HWND dialog, MessageRun& run, int kind)
{
    MidiMessage& m = *run.message;
    const int old = m.Kind();
    if (kind == old)
        return true;
    // An envelope and user bytes both live in the message's data block, so one message cannot hold
    // the two.
    if (kind == MidiMessage::kKindUserBytes && m.TransitionKind() == MidiRoles::kEnvelope)
    {
        char text[64] = {};
        UiText(kMixedTypesString, "Can't mix SysEx and EG types.", text, sizeof text);
        User().InternalError(text);
        return false;
    }
    // Freed while the message still has its old kind, before SetKind changes how the data is
    // understood.
    if (old == MidiMessage::kKindUserBytes)
    {
        m.FreeData(run.document);
        m.SetDataCount(0);
    }
    m.SetKind(kind);
    if (kind == MidiMessage::kKindUserBytes)
    {
        const std::uint8_t zeros[2] = {0, 0};
        m.data = nullptr;
        // User bytes start out as two zeros, so the kind has a block from the beginning. If it
        // cannot be stored, the kind is set back and the caller gets false.
        if (m.SetData(run.document, zeros, 2) < 0)
        {
            m.SetKind(old == MidiMessage::kKindUserBytes ? MidiMessage::kKindController : old);
            return false;
        }
    }
    (void)dialog;
    return true;
}

// The user-bytes field into the message; false (with a message) when it
// holds more bytes than a message can.
bool StoreUserBytes(win::HWND dialog, MessageRun& run)
{
    char text[4096] = {};
    win::GetDlgItemText(dialog, MidiMessageDlgId::UserBytes, text, sizeof text);
    std::uint8_t bytes[MidiMessage::kMaxDataBytes] = {};
    const int count = ParseUserBytes(text, bytes, MidiMessage::kMaxDataBytes);
    // Nothing has been stored at this point. The focus returns to the field, and false keeps the
    // dialog open for a correction.
    if (count < 0)
    {
        char message[96] = {};
        UiText(kTooManyUserBytesString, "At most 255 user bytes can be stored.", message,
               sizeof message);
        User().Message(message, nullptr, win::MB_ICONINFORMATION);
        win::SetFocus(win::GetDlgItem(dialog, MidiMessageDlgId::UserBytes));
        return false;
    }
    run.message->SetData(run.document, bytes, count);
    return true;
}

// Reads only the fields of the current kind, then closes the dialog. The one way out without
// closing is a user-bytes text that StoreUserBytes refuses.
void OnMessageOk(win::HWND dialog, MessageRun& run)
{
    MidiMessage& m = *run.message;
    switch (m.Kind())
    {
    case MidiMessage::kKindNote:
    {
        const int key = std::clamp(ReadInt(dialog, MidiMessageDlgId::Key), 0, kDataLimit);
        const int velocity = std::clamp(ReadInt(dialog, MidiMessageDlgId::Velocity), 0, kDataLimit);
        // Both parts are clamped to 0 .. 127 first, so the largest result is 127 + 127 x 256 =
        // 32639, which still fits a signed 16-bit value.
        m.value = static_cast<std::int16_t>(key | (velocity << 8));
        break;
    }
    case MidiMessage::kKindController:
        // A controller number of 200 is stored as 127; the amount may be negative and is limited
        // only to 16 bits.
        m.number = static_cast<std::uint8_t>(
            std::clamp(ReadInt(dialog, MidiMessageDlgId::Control), 0, kDataLimit));
        m.value = ToI16(ReadInt(dialog, MidiMessageDlgId::Amount));
        break;
    case MidiMessage::kKindKeyPressure:
        m.value = ToI16(ReadInt(dialog, MidiMessageDlgId::Value));
        break;
    case MidiMessage::kKindChannelPressure:
        m.value = ToI16(ReadInt(dialog, MidiMessageDlgId::Pressure));
        break;
    case MidiMessage::kKindPitchWheel:
        m.value = ToI16(ReadInt(dialog, MidiMessageDlgId::PitchWheel));
        break;
    case MidiMessage::kKindPatch:
        // No field shows the patch, so the stored value is clamped instead, and the transposition
        // follows from the patch.
        m.value = static_cast<std::int16_t>(std::clamp<int>(m.value, 0, kPatches - 1));
        m.secondValue = static_cast<std::uint16_t>(TranspositionOfPatch(m.value));
        break;
    case MidiMessage::kKindUserBytes:
        if (!StoreUserBytes(dialog, run))
            return;
        break;
    default:
        break;
    }
    win::EndDialog(dialog, kMidiDialogOk);
}

// Makes the message a patch change and lets the instrument dialog choose the patch. If that dialog
// is cancelled, the message stays a patch change and this dialog stays open; if it is confirmed,
// this one closes as well.
void OnInstrumentPatch(win::HWND dialog, MessageRun& run)
{
    if (!ChangeKind(dialog, run, MidiMessage::kKindPatch))
        return;
    MidiMessage& m = *run.message;
    CheckKind(dialog, m);
    ShowMessageFields(dialog, m);
    const Staff* staff = run.view ? run.view->location.staff : nullptr;
    std::uint8_t record[4] = {};
    // The staff's first voice supplies the starting record, including the channel used to fill the
    // instrument list. The mask keeps the timbre index in 0 .. 3. Without a staff the record
    // starts as zeros.
    if (staff)
        std::memcpy(record, staff->timbres[staff->voiceTimbres[0] & 3], sizeof record);
    // value may still hold a number from another kind, for example a controller amount of 500,
    // which becomes patch 127 here.
    record[Staff::kTimbrePatch] =
        static_cast<std::uint8_t>(std::clamp<int>(m.value, 0, kPatches - 1));
    record[Staff::kTimbreTransposition] = static_cast<std::uint8_t>(m.secondValue);
    if (RunSetInstrumentDialog(run.view, record) != kMidiDialogOk)
        return;
    m.value = record[Staff::kTimbrePatch];
    // The cast through a signed byte keeps the sign: -3 travels as 0xFD and becomes 0xFFFD, where
    // a direct widening would give 253.
    m.secondValue =
        static_cast<std::uint16_t>(static_cast<std::int8_t>(record[Staff::kTimbreTransposition]));
    win::EndDialog(dialog, kMidiDialogOk);
}

// ---- 777 "Set Instrument" ----

struct InstrumentRun
{
    // The caller's four bytes, written only on OK.
    std::uint8_t* target = nullptr;
    std::uint8_t record[4] = {};
};
InstrumentRun* gInstrumentRun = nullptr;

// The same two buttons serve both families of intervals: for a perfect interval, Major reads
// "Perfect" and Minor reads "Diminished". Only the labels change, the check marks stay.
void ShowQualityLabels(win::HWND dialog, int interval)
{
    char first[32] = {};
    char second[32] = {};
    if (IsPerfectInterval(interval))
    {
        UiText(kPerfectString, "Perfect", first, sizeof first);
        UiText(kDiminishedString, "Diminished", second, sizeof second);
    }
    else
    {
        UiText(kMajorString, "Major", first, sizeof first);
        UiText(kMinorString, "Minor", second, sizeof second);
    }
    win::SetDlgItemText(dialog, InstrumentDlgId::Major, first);
    win::SetDlgItemText(dialog, InstrumentDlgId::Minor, second);
}

// The direction is added to the id of None, so None, Up and Down need consecutive ids for 0, 1 and
// 2. A negative interval means none and leaves both quality buttons unchecked. Zero octaves show
// as a blank field, which ReadChoice reads back as 0.
void ShowTransposition(win::HWND dialog, int semitones)
{
    const TranspositionChoice c = ChoiceOfTransposition(semitones);
    win::CheckRadioButton(dialog, InstrumentDlgId::None, InstrumentDlgId::Down,
                          InstrumentDlgId::None + c.direction);
    for (int i = 0; i < 7; ++i)
        Check(dialog, InstrumentDlgId::Second + i, i == c.interval);
    Check(dialog, InstrumentDlgId::Major, c.interval >= 0 && !c.minor);
    Check(dialog, InstrumentDlgId::Minor, c.interval >= 0 && c.minor);
    ShowQualityLabels(dialog, c.interval);
    if (c.octaves > 0)
        WriteInt(dialog, InstrumentDlgId::Octaves, c.octaves);
    else
        win::SetDlgItemText(dialog, InstrumentDlgId::Octaves, "");
}

// The reverse of ShowTransposition. With no interval button checked, the interval keeps the
// default of TranspositionChoice; octaves are held to 0 .. 10.
TranspositionChoice ReadChoice(win::HWND dialog)
{
    TranspositionChoice c;
    c.direction = Checked(dialog, InstrumentDlgId::Up)     ? 1
                  : Checked(dialog, InstrumentDlgId::Down) ? 2
                                                           : 0;
    for (int i = 0; i < 7; ++i)
        if (Checked(dialog, InstrumentDlgId::Second + i))
            c.interval = i;
    c.minor = Checked(dialog, InstrumentDlgId::Minor);
    c.octaves = std::clamp(ReadInt(dialog, InstrumentDlgId::Octaves, false), 0, 10);
    return c;
}

// The one path for a new patch, whether it comes from the list, the arrows or the field, so that
// the three stay in step. It also replaces the transposition shown with the one belonging to the
// patch. gInstrumentRun must be set.
void TakePatch(win::HWND dialog, int patch)
{
    patch = std::clamp(patch, 0, kPatches - 1);
    gInstrumentRun->record[Staff::kTimbrePatch] = static_cast<std::uint8_t>(patch);
    WriteInt(dialog, InstrumentDlgId::Patch, patch);
    // The patch number is used as the row, so the list has to hold the patches in order from 0.
    // LB_SETCURSEL sends no LBN_SELCHANGE, so this does not call itself again.
    win::SendDlgItemMessage(dialog, InstrumentDlgId::List, win::LB_SETCURSEL,
                            static_cast<win::WPARAM>(patch), 0);
    ShowTransposition(dialog, TranspositionOfPatch(patch));
}

// ---- 837 patch and pan ----

struct PatchPanRun
{
    ScoreView* view = nullptr;
    // The patch preselected on the way in and, after OK, the one chosen.
    int patch = 0;
};
PatchPanRun* gPatchPanRun = nullptr;

// Shows the slider as a signed distance from its middle, limited to -8 .. 8; the middle position
// reads 0.
void ShowPan(win::HWND dialog)
{
    const auto position = static_cast<int>(
        win::SendDlgItemMessage(dialog, PatchPanDlgId::Pan, win::TBM_GETPOS, 0, 0));
    char text[16] = {};
    std::snprintf(text, sizeof text, "%d", std::clamp(position - kPanPositions / 2, -8, 8));
    win::SetDlgItemText(dialog, PatchPanDlgId::PanText, text);
}

// The left edge goes to the mouse and the height is centred on it: with the mouse at y 500 and a
// height of 200, the top is at 400. If either position cannot be read, the dialog stays where it
// is.
void PlaceAtMouse(win::HWND dialog)
{
    win::POINT mouse{};
    win::RECT box{};
    if (!win::GetCursorPos(&mouse) || !win::GetWindowRect(dialog, &box))
        return;
    win::SetWindowPos(dialog, nullptr, mouse.x, mouse.y - (box.bottom - box.top) / 2, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOZORDER);
}

} // namespace

win::INT_PTR MidiEventDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                              win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (HelpAndDrawing(dialog, kMidiEventDialog, msg, lParam, &result))
        return result;
    EventRun* run = gEventRun;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        ApplyFlatButtons(dialog);
        if (!run || !run->copy)
        {
            win::EndDialog(dialog, kMidiDialogCancel);
            return 1;
        }
        ShowEvent(dialog, *run);
        return 1;
    case win::WM_COMMAND:
        // A run whose copy is gone has already ended, so commands that still arrive are ignored.
        // Enter and Escape pass the click test as well, since BN_CLICKED is 0.
        if (!run || !run->copy || win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        if (win::LOWORD(wParam) == win::IDOK || win::LOWORD(wParam) == win::IDCANCEL)
            EndEvent(dialog, *run, win::LOWORD(wParam) == win::IDOK);
        else
            OnEventCommand(dialog, *run, win::LOWORD(wParam));
        return 1;
    default:
        return 0;
    }
}

// Returns kMidiDialogOk only when the event was really changed or is being inserted; any other
// result, including a dialog that could not open, becomes a cancel.
int RunMidiEventDialog(ScoreView* view, MidiEventObject* event, bool inserting)
{
    if (!view || !view->document || !event)
        return kMidiDialogCancel;
    EventRun run;
    run.view = view;
    run.event = event;
    run.inserting = inserting;
    // Cloned within the same document, so that swapping the contents later is valid without
    // converting anything.
    run.copy = static_cast<MidiEventObject*>(event->Clone(view->document, view->document));
    if (!run.copy)
        return kMidiDialogCancel;
    EventRun* outer = gEventRun;
    gEventRun = &run;
    gMidiRepaintRequested = false;
    const win::INT_PTR r = RunModalDialog(view, nullptr, kMidiEventDialog, MidiEventDlgProc);
    gEventRun = outer;
    // Still set when the dialog ended without EndEvent, for example because it never opened; the
    // clone is then deleted here.
    if (run.copy)
        run.copy->Delete(view, nullptr, 0);
    return r == kMidiDialogOk ? kMidiDialogOk : kMidiDialogCancel;
}

win::INT_PTR MidiMessageDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (HelpAndDrawing(dialog, kMidiMessageDialog, msg, lParam, &result))
        return result;
    MessageRun* run = gMessageRun;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        ApplyFlatButtons(dialog);
        // Unlike the event dialog, this one also needs a staff at the view's location and closes
        // at once without it.
        if (!run || !run->message || !run->view || !run->view->location.staff)
        {
            win::EndDialog(dialog, kMidiDialogCancel);
            return 1;
        }
        CheckKind(dialog, *run->message);
        ShowMessageFields(dialog, *run->message);
        return 1;
    case win::WM_VSCROLL:
    {
        const int request = win::LOWORD(wParam);
        if (request != win::SB_LINEUP && request != win::SB_LINEDOWN)
            return 1;
        const auto bar = reinterpret_cast<win::HWND>(lParam);
        // An arrow control belongs to the field whose id is one higher, so each pair needs
        // neighbouring ids.
        const int field = win::GetDlgCtrlID(bar) + 1;
        const bool wide =
            field == MidiMessageDlgId::Amount || field == MidiMessageDlgId::PitchWheel;
        // Amount and PitchWheel step through the full signed 16-bit range, the other fields
        // through 0 .. 127.
        StepSpinFieldLimited(dialog, bar, request == win::SB_LINEDOWN, wide ? -32768 : 0, false,
                             wide ? 32767 : kDataLimit);
        return 1;
    }
    case win::WM_COMMAND:
    {
        if (!run || !run->message || win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        const int id = win::LOWORD(wParam);
        MidiMessage& m = *run->message;
        if (id == win::IDOK)
            OnMessageOk(dialog, *run);
        else if (id == win::IDCANCEL)
            win::EndDialog(dialog, kMidiDialogCancel);
        else if (id == MidiMessageDlgId::InstrumentPatch)
            OnInstrumentPatch(dialog, *run);
        else if (id == MidiMessageDlgId::SysEx)
            m.flags = static_cast<std::uint16_t>(m.flags ^ MidiMessage::kSysEx);
        else if (id >= MidiMessageDlgId::FirstKind &&
                 id <= MidiMessageDlgId::FirstKind + MidiMessage::kKindUserBytes)
        {
            // The result can be ignored: after a refusal CheckKind moves the mark back to the kind
            // the message still has.
            ChangeKind(dialog, *run, id - MidiMessageDlgId::FirstKind);
            CheckKind(dialog, m);
            ShowMessageFields(dialog, m);
        }
        else
            return 0;
        return 1;
    }
    default:
        return 0;
    }
}

int RunMidiMessageDialog(ScoreView* view, MidiMessage* message)
{
    if (!view || !view->document || !message)
        return kMidiDialogCancel;
    MessageRun run;
    run.view = view;
    run.document = view->document;
    run.message = message;
    MessageRun* outer = gMessageRun;
    gMessageRun = &run;
    const win::INT_PTR r = RunModalDialog(view, nullptr, kMidiMessageDialog, MidiMessageDlgProc);
    // Puts back the run of an enclosing message dialog, or null.
    gMessageRun = outer;
    return r == kMidiDialogOk ? kMidiDialogOk : kMidiDialogCancel;
}

win::INT_PTR SetInstrumentDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                  win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (HelpAndDrawing(dialog, kSetInstrumentDialog, msg, lParam, &result))
        return result;
    InstrumentRun* run = gInstrumentRun;
    switch (msg)
    {
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        ApplyFlatButtons(dialog);
        if (!run)
        {
            win::EndDialog(dialog, kMidiDialogCancel);
            return 1;
        }
        {
            // InstrumentRun carries no view, so the staff for the list comes from the view of the
            // dialog being run.
            const ScoreView* view = CurrentDialogView();
            FillPatchList(dialog, InstrumentDlgId::List, view ? view->location.staff : nullptr,
                          run->record[Staff::kTimbreChannel], run->record[Staff::kTimbrePatch]);
        }
        WriteInt(dialog, InstrumentDlgId::Patch, run->record[Staff::kTimbrePatch]);
        // The byte is read as signed, so 0xFD shows as three semitones down and not as 253.
        ShowTransposition(dialog,
                          static_cast<std::int8_t>(run->record[Staff::kTimbreTransposition]));
        return 1;
    case win::WM_VSCROLL:
    {
        const int request = win::LOWORD(wParam);
        if (!run || (request != win::SB_LINEUP && request != win::SB_LINEDOWN))
            return 1;
        const auto bar = reinterpret_cast<win::HWND>(lParam);
        if (win::GetDlgCtrlID(bar) == InstrumentDlgId::PatchArrows)
            TakePatch(dialog, StepSpinFieldLimited(dialog, bar, request == win::SB_LINEDOWN, 0,
                                                   false, kPatches - 1));
        return 1;
    }
    case win::WM_COMMAND:
    {
        if (!run)
            return 0;
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        if (id == InstrumentDlgId::List && code == win::LBN_SELCHANGE)
        {
            TakePatch(dialog, SelectedPatch(dialog, InstrumentDlgId::List, 0));
            return 1;
        }
        // A typed patch takes effect when the field loses the focus, not with each digit, so
        // typing 12 does not select patch 1 on the way.
        if (id == InstrumentDlgId::Patch && code == win::EN_KILLFOCUS)
        {
            TakePatch(dialog, ReadInt(dialog, InstrumentDlgId::Patch, false));
            return 1;
        }
        // Stands after the list and the edit field because their notifications carry other codes
        // and would be dropped here.
        if (code != win::BN_CLICKED)
            return 0;
        // An interval click only renames the quality buttons; the choice itself is read from the
        // controls on OK.
        if (id >= InstrumentDlgId::Second && id < InstrumentDlgId::Second + 7)
        {
            ShowQualityLabels(dialog, id - InstrumentDlgId::Second);
            return 1;
        }
        if (id == win::IDOK)
        {
            // Read from the field again, since pressing Enter can confirm the dialog while the
            // field still has the focus.
            const int patch =
                std::clamp(ReadInt(dialog, InstrumentDlgId::Patch, false), 0, kPatches - 1);
            // Ten octaves alone are 120 semitones, so with an interval added the sum can leave the
            // range of the signed byte it is stored in.
            const int t = std::clamp(TranspositionOfChoice(ReadChoice(dialog)), -128, 127);
            run->record[Staff::kTimbrePatch] = static_cast<std::uint8_t>(patch);
            run->record[Staff::kTimbreTransposition] = static_cast<std::uint8_t>(t);
            std::memcpy(run->target, run->record, sizeof run->record);
            win::EndDialog(dialog, kMidiDialogOk);
            return 1;
        }
        if (id == win::IDCANCEL)
        {
            win::EndDialog(dialog, kMidiDialogCancel);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// record must point to at least four bytes. They are copied in and out as a whole, so bytes the
// dialog does not edit, such as the channel, come back unchanged.
int RunSetInstrumentDialog(ScoreView* view, std::uint8_t* record)
{
    if (!view || !record)
        return kMidiDialogCancel;
    InstrumentRun run;
    run.target = record;
    std::memcpy(run.record, record, sizeof run.record);
    InstrumentRun* outer = gInstrumentRun;
    gInstrumentRun = &run;
    const win::INT_PTR r =
        RunModalDialog(view, nullptr, kSetInstrumentDialog, SetInstrumentDlgProc);
    gInstrumentRun = outer;
    return r == kMidiDialogOk ? kMidiDialogOk : kMidiDialogCancel;
}

win::INT_PTR PatchPanDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                             win::LPARAM lParam)
{
    win::INT_PTR result = 0;
    if (HelpAndDrawing(dialog, kPatchPanDialog, msg, lParam, &result))
        return result;
    PatchPanRun* run = gPatchPanRun;
    switch (msg)
    {
    case win::WM_INITDIALOG:
    {
        if (!run || !run->view)
        {
            win::EndDialog(dialog, kMidiDialogCancel);
            return 1;
        }
        PlaceAtMouse(dialog);
        const Staff* staff = run->view->location.staff;
        FillPatchList(dialog, PatchPanDlgId::List, staff, staff ? VoiceChannel(staff, 0) : 0,
                      run->patch);
        win::SendDlgItemMessage(dialog, PatchPanDlgId::Pan, win::TBM_SETRANGE, win::TRUE,
                                win::MAKELPARAM(0, kPanPositions));
        win::SendDlgItemMessage(dialog, PatchPanDlgId::Pan, win::TBM_SETTICFREQ, 1, 0);
        // A pan of 64 gives position 64 / 8 = 8. Without a staff the slider starts in the middle.
        win::SendDlgItemMessage(dialog, PatchPanDlgId::Pan, win::TBM_SETPOS, win::TRUE,
                                staff ? staff->pan / kPanStep : kPanPositions / 2);
        ShowPan(dialog);
        return 1;
    }
    // Moving the slider updates only the text; the pan is stored on OK.
    case win::WM_HSCROLL:
        ShowPan(dialog);
        return 1;
    case win::WM_COMMAND:
        if (!run || win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        if (win::LOWORD(wParam) == win::IDOK)
        {
            // With no row selected, the patch the dialog was opened with stays.
            run->patch = SelectedPatch(dialog, PatchPanDlgId::List, run->patch);
            const auto position = static_cast<int>(
                win::SendDlgItemMessage(dialog, PatchPanDlgId::Pan, win::TBM_GETPOS, 0, 0));
            // Position 8 stores 64. Position 16 would give 128 and is cut to 127, the top of the
            // pan range.
            if (Staff* staff = run->view->location.staff)
                staff->pan = static_cast<std::uint8_t>(std::min(position * kPanStep, kPanLimit));
            // Called on each OK, without a test whether the patch or the pan differs.
            SetDocumentModified(run->view->document);
            win::EndDialog(dialog, kMidiDialogOk);
            return 1;
        }
        if (win::LOWORD(wParam) == win::IDCANCEL)
        {
            win::EndDialog(dialog, kMidiDialogCancel);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// Returns a patch, not a dialog result: after a cancel, or without a document, the caller gets its
// own argument back. The pan does not pass through here, as the dialog has already written it to
// the staff.
int RunPatchPanDialog(ScoreView* view, int patch)
{
    if (!view || !view->document)
        return patch;
    PatchPanRun run;
    run.view = view;
    run.patch = patch;
    PatchPanRun* outer = gPatchPanRun;
    gPatchPanRun = &run;
    const win::INT_PTR r = RunModalDialog(view, nullptr, kPatchPanDialog, PatchPanDlgProc);
    gPatchPanRun = outer;
    return r == kMidiDialogOk ? run.patch : patch;
}
