/*
 * Runs the modal dialog that edits one note or rest on a private copy and writes that copy back on
 * OK. OpenNoteSettings opens the undo step and the dialog, the dialog procedure builds the copy in
 * static storage, and the controls act on it until Accept stores it. Check boxes and radio buttons
 * change the copy at once, while typed numbers are read when OK is pressed. gNoteSettingsNote must
 * name the note beforehand, and because the copy and the delay ranges are globals, one dialog can
 * be open at a time.
 */
#include "notes/NoteSettingsDialog.h"

#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "notes/BeamGroups.h"
#include "notes/BeamServices.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteCommands.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "notes/TieServices.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MeasurementFields.h"
#include "model/UserServices.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <new>

TimedObject* gNoteSettingsNote = nullptr;
TimedObject* gNoteSettingsCopy = nullptr;
NoteDelayRange gNoteDelayRange;

namespace
{
constexpr int kLongestDelay = 4096;
constexpr int kDefaultAttack = 2048;
constexpr int kDefaultRelease = 4096;
constexpr int kLowestTimbre = 0;
constexpr int kHighestTimbre = 4;
constexpr int kFirstValueName = 787;
constexpr int kNoteSuffix = 1037;
constexpr int kFirstHiddenStemHead = 16;
constexpr int kLastHiddenStemHead = 18;

// The delays of the note edited last widen the ranges without a note.
int gLastAttack = 0;
int gLastRelease = 0;

// Room for the working copy, outside the document's pool so that undo
// never sees it.
alignas(NoteObject) alignas(RestObject) unsigned char gCopyStorage
    [sizeof(NoteObject) > sizeof(RestObject) ? sizeof(NoteObject) : sizeof(RestObject)];

// The largest delay for a duration code. Code 10 gives 4096 / 4 = 1024 and each step down halves
// it: 9 gives 512, and 0 or less stays at 1 because the shift is held to 10. Code 11 gives 2048
// and 12 gives 4096. Longer codes return the full 4096 without dividing, since 4 >> 3 is zero.
int DelayLimit(int code)
{
    if (code <= 10)
        return kLongestDelay / (4 << std::clamp(10 - code, 0, 10));
    if (code <= 12)
        return kLongestDelay / (4 >> (code - 10));
    return kLongestDelay;
}

bool Checked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

void Check(win::HWND dialog, int id, bool on)
{
    win::CheckDlgButton(dialog, id, on ? win::BST_CHECKED : win::BST_UNCHECKED);
}

// The signed number of an edit, or fallback when it holds none.
int SignedField(win::HWND dialog, int id, int fallback)
{
    // GetDlgItemInt returns 0 both for a typed 0 and for text it cannot read, so only the flag
    // tells them apart: an emptied delay field keeps the old delay, a typed 0 is stored.
    win::BOOL ok = 0;
    const int value = static_cast<int>(win::GetDlgItemInt(dialog, id, &ok, 1));
    return ok ? value : fallback;
}

void ShowRange(win::HWND dialog, int id, int low, int high)
{
    char text[32];
    std::snprintf(text, sizeof text, "(%d - %d)", low, high);
    win::SetDlgItemText(dialog, id, text);
}

void ShowValueName(win::HWND dialog, const TimedObject* note)
{
    char name[64] = {};
    char suffix[32] = {};
    // The names are looked up by consecutive string numbers, 787 for the shortest code, 788 for
    // the next. Clamping the code keeps the lookup inside that run.
    const int code =
        std::clamp<int>(note->durationCode, TimedObject::kShortestCode, TimedObject::kLongestCode);
    User().String(kFirstValueName + code - TimedObject::kShortestCode, name, sizeof name);
    User().String(kNoteSuffix, suffix, sizeof suffix);
    char text[96];
    std::snprintf(text, sizeof text, "%s%s", name, suffix);
    win::SetDlgItemText(dialog, IDC_NOTE_SETTINGS_NOTE_ATTRIBUTES, text);
}

// Builds the copy in the single static buffer, as the class the note's type calls for. An earlier
// copy must be discarded first, or it would be overwritten without being destroyed.
TimedObject* MakeWorkingCopy(TimedObject* note)
{
    if (note->typeId == ObjectType::Rest)
        return RestObject::ConstructCopy(gCopyStorage, note);
    return NoteObject::ConstructCopy(gCopyStorage, note);
}

// The buffer is static, so the object is destroyed in place and its memory is not freed. Clearing
// the pointer lets Accept, Cancel and OpenNoteSettings all call this without destroying the copy
// twice.
void DiscardWorkingCopy()
{
    if (gNoteSettingsCopy)
        gNoteSettingsCopy->TimedObject::~TimedObject();
    gNoteSettingsCopy = nullptr;
}

void InitDialog(win::HWND dialog, TimedObject* copy)
{
    ApplyFlatButtons(dialog);
    HideHelpButtonIfNoHelp(dialog, nullptr);
    // This comes first because the range texts below, the arrows and ReadFields all take their
    // limits from gNoteDelayRange.
    SetNoteDelayRange(copy);
    const NoteDelayRange& r = gNoteDelayRange;
    ShowRange(dialog, IDC_NOTE_SETTINGS_TEXT3179, r.attackLow, r.attackHigh);
    ShowRange(dialog, IDC_NOTE_SETTINGS_TEXT3180, r.releaseLow, r.releaseHigh);
    ShowValueName(dialog, copy);
    Check(dialog, IDC_NOTE_SETTINGS_STACCATO, copy->staccato);
    Check(dialog, IDC_NOTE_SETTINGS_LEGATO, copy->legato);
    Check(dialog, IDC_NOTE_SETTINGS_HIDE_SOUND, copy->soundHidden);
    Check(dialog, IDC_NOTE_SETTINGS_HIDE_NOTE_HEAD, copy->hidden);
    Check(dialog, IDC_NOTE_SETTINGS_CROSS_STAFF, copy->crossStaff);
    // Heads 16 to 18 have no choice of stem: the copy is forced to a hidden stem and the box is
    // disabled. OK then stores the hidden stem even if the user touched nothing.
    if (copy->noteheadKind >= kFirstHiddenStemHead && copy->noteheadKind <= kLastHiddenStemHead)
    {
        copy->stemHidden = 1;
        win::EnableWindow(win::GetDlgItem(dialog, IDC_NOTE_SETTINGS_HIDE_STEM), 0);
    }
    Check(dialog, IDC_NOTE_SETTINGS_HIDE_STEM, copy->stemHidden);
    if (copy->IsGrace())
        Check(dialog,
              copy->graceAccented ? IDC_NOTE_SETTINGS_ACCENTED : IDC_NOTE_SETTINGS_UNACCENTED,
              true);
    else
        EnableDlgItems(dialog, 0, {IDC_NOTE_SETTINGS_ACCENTED, IDC_NOTE_SETTINGS_UNACCENTED});
    win::SetDlgItemInt(dialog, IDC_NOTE_SETTINGS_ATTACK_DELAY,
                       static_cast<win::UINT>(copy->attackDelay), 1);
    win::SetDlgItemInt(dialog, IDC_NOTE_SETTINGS_RELEASE_DELAY,
                       static_cast<win::UINT>(copy->releaseDelay), 1);
    win::SetDlgItemInt(dialog, IDC_NOTE_SETTINGS_RELATIVE_KV,
                       static_cast<win::UINT>(copy->velocity), 1);
    // An empty field stands for a note without a timbre of its own, and ReadFields turns it back
    // into that. Otherwise the stored 0 to 3 is shown as 1 to 4.
    if (copy->noOwnTimbre)
        win::SetDlgItemText(dialog, IDC_NOTE_SETTINGS_TIMBRE, "");
    else
        win::SetDlgItemInt(dialog, IDC_NOTE_SETTINGS_TIMBRE, copy->timbreLess1 + 1u, 0);
}

// Moves the field beside the clicked arrows by one step within the same limits that ReadFields
// applies to typed values. Stepping the timbre down to 0 means the same as leaving the field
// empty.
void StepField(win::HWND dialog, win::HWND bar, bool down)
{
    const NoteDelayRange& r = gNoteDelayRange;
    switch (win::GetDlgCtrlID(bar))
    {
    case IDC_NOTE_SETTINGS_TIMBRE_ARROWS:
        StepSpinFieldLimited(dialog, bar, down, kLowestTimbre, false, kHighestTimbre);
        break;
    case IDC_NOTE_SETTINGS_RELATIVE_KV_ARROWS:
        StepSpinFieldLimited(dialog, bar, down, -kMaxRelativeVelocity, false, kMaxRelativeVelocity);
        break;
    case IDC_NOTE_SETTINGS_ATTACK_DELAY_ARROWS:
        StepSpinFieldLimited(dialog, bar, down, r.attackLow, false, r.attackHigh);
        break;
    case IDC_NOTE_SETTINGS_RELEASE_DELAY_ARROWS:
        StepSpinFieldLimited(dialog, bar, down, r.releaseLow, false, r.releaseHigh);
        break;
    default:
        break;
    }
}

// Check boxes and radio buttons change the working copy at once.
void ApplyButton(win::HWND dialog, int id, TimedObject* copy)
{
    ScoreView* view = CurrentDialogView();
    const std::uint8_t on = Checked(dialog, id) ? 1 : 0;
    switch (id)
    {
    case IDC_NOTE_SETTINGS_STACCATO:
    case IDC_NOTE_SETTINGS_LEGATO:
        if (id == IDC_NOTE_SETTINGS_STACCATO)
            copy->staccato = on & 1;
        else
            copy->legato = on & 1;
        // The slurs are looked up through the note itself, because the copy lies outside the
        // document.
        if (gNoteSettingsNote)
            FlagNoteSlurs(gNoteSettingsNote, view, 1, 1, 0);
        break;
    case IDC_NOTE_SETTINGS_HIDE_SOUND:
        copy->soundHidden = on & 1;
        break;
    case IDC_NOTE_SETTINGS_HIDE_STEM:
        copy->stemHidden = on & 1;
        break;
    case IDC_NOTE_SETTINGS_HIDE_NOTE_HEAD:
        copy->hidden = on & 1;
        break;
    case IDC_NOTE_SETTINGS_CROSS_STAFF:
        // This toggles rather than sets, so the new check state is not passed on. The box and the
        // copy stay in step because InitDialog starts them equal.
        if (view)
            ToggleCrossStaffNote(view, copy, view->location.currentVoice);
        break;
    case IDC_NOTE_SETTINGS_ACCENTED:
    case IDC_NOTE_SETTINGS_UNACCENTED:
        // Only the radio button that is now checked writes, so the one being cleared cannot
        // overwrite the choice.
        if (on)
            copy->graceAccented = id == IDC_NOTE_SETTINGS_ACCENTED ? 1 : 0;
        break;
    default:
        break;
    }
}

// Typed values are held to their ranges: the fields are narrower than an
// int and would otherwise wrap.
void ReadFields(win::HWND dialog, TimedObject* copy)
{
    const NoteDelayRange& r = gNoteDelayRange;
    // An unreadable field falls back to the copy's own value. The range was widened to include
    // that value, so an unusual delay survives OK when the user leaves it alone.
    copy->attackDelay = static_cast<std::int16_t>(
        std::clamp(SignedField(dialog, IDC_NOTE_SETTINGS_ATTACK_DELAY, copy->attackDelay),
                   r.attackLow, r.attackHigh));
    copy->releaseDelay = static_cast<std::int16_t>(
        std::clamp(SignedField(dialog, IDC_NOTE_SETTINGS_RELEASE_DELAY, copy->releaseDelay),
                   r.releaseLow, r.releaseHigh));
    // An unreadable field counts as 0, which means no own timbre and leaves timbreLess1 as it was.
    // A typed 3 is stored as 2, and a typed 9 is held to 4 and stored as 3, the most the two-bit
    // mask can carry.
    const int timbre =
        std::clamp(SignedField(dialog, IDC_NOTE_SETTINGS_TIMBRE, 0), kLowestTimbre, kHighestTimbre);
    copy->noOwnTimbre = timbre == 0 ? 1 : 0;
    if (timbre)
        copy->timbreLess1 = static_cast<std::uint8_t>(timbre - 1) & 3;
    copy->velocity = static_cast<std::int8_t>(
        std::clamp(SignedField(dialog, IDC_NOTE_SETTINGS_RELATIVE_KV, copy->velocity),
                   -kMaxRelativeVelocity, kMaxRelativeVelocity));
}

// The note takes the copy's fields and keeps its links and attachments.
void StoreWorkingCopy(TimedObject* note, TimedObject* copy)
{
    // The three pointers are saved around Assign so that the note stays in its place in the
    // document's chain, whatever the copy holds in them.
    ScoreObject* previous = note->previous;
    ScoreObject* next = note->next;
    ObjectList* attached = note->attached;
    note->Assign(copy);
    note->previous = previous;
    note->next = next;
    note->attached = attached;
    gLastAttack = note->attackDelay;
    gLastRelease = note->releaseDelay;
}

// Typed values go into the copy first, then the copy into the note, and only then is the copy
// destroyed. Ending with 1 is what makes OpenNoteSettings spread the accent and repaint; without a
// note or copy the dialog ends like Cancel.
void Accept(win::HWND dialog)
{
    ScoreView* view = CurrentDialogView();
    TimedObject* note = gNoteSettingsNote;
    TimedObject* copy = gNoteSettingsCopy;
    if (!note || !copy)
    {
        win::EndDialog(dialog, 2);
        return;
    }
    if (view)
        ScoreView::BeginUndoStep(view, 7, 0, 6);
    ReadFields(dialog, copy);
    StoreWorkingCopy(note, copy);
    DiscardWorkingCopy();
    if (view)
        SetDocumentModified(view->document);
    win::EndDialog(dialog, 1);
}

// Every grace note of the beam takes the accent of the edited one.
void SpreadGraceAccent(TimedObject* note)
{
    // The outer loop walks the chords of the beam and the inner one the notes of each chord. Notes
    // that are not grace notes are passed over, so a mixed beam keeps them unchanged.
    for (TimedObject* chord = FirstChordOfBeam(note); chord; chord = NextChordInBeam(chord))
        for (ScoreObject* n = chord; n; n = NextChordNote(n))
            if (static_cast<TimedObject*>(n)->IsGrace())
                static_cast<TimedObject*>(n)->graceAccented = note->graceAccented;
}
} // namespace

void SetNoteDelayRange(const TimedObject* note)
{
    NoteDelayRange r;
    int attack = gLastAttack;
    int release = gLastRelease;
    if (note)
    {
        // Attack may go as far early as late, while release may go twice as far late, up to 4096.
        // Code 10 gives -1024 to 1024 for attack and -1024 to 2048 for release; code 12 would
        // reach 8192 and is cut to 4096.
        const int l = DelayLimit(note->durationCode);
        r = {-l, l, -l, std::min(2 * l, kLongestDelay)};
        attack = note->attackDelay;
        release = note->releaseDelay;
    }
    else
        r = {-kDefaultAttack, kDefaultAttack, -kDefaultAttack, kDefaultRelease};
    // The shown limits are taken before the widening below. With a limit of 1024 and an attack of
    // 1500, attackShownHigh is 1024 and attackHigh becomes 1500.
    r.attackShownLow = r.attackLow;
    r.attackShownHigh = r.attackHigh;
    r.releaseShownLow = r.releaseLow;
    r.releaseShownHigh = r.releaseHigh;
    r.attack = attack;
    r.release = release;
    r.attackLow = std::min(r.attackLow, attack);
    r.attackHigh = std::max(r.attackHigh, attack);
    r.releaseLow = std::min(r.releaseLow, release);
    r.releaseHigh = std::max(r.releaseHigh, release);
    gNoteDelayRange = r;
}

// Ends the dialog with 1 for OK and with 2 for Cancel or when no note is set. Other messages
// return 0 to leave them to the default handling.
win::INT_PTR NoteSettingsDialogProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                    win::LPARAM lParam)
{
    switch (message)
    {
    case win::WM_INITDIALOG:
        if (!gNoteSettingsNote)
        {
            win::EndDialog(dialog, 2);
            return 1;
        }
        DiscardWorkingCopy();
        gNoteSettingsCopy = MakeWorkingCopy(gNoteSettingsNote);
        InitDialog(dialog, gNoteSettingsCopy);
        return 1;
    case win::WM_VSCROLL:
    {
        const int request = win::LOWORD(wParam);
        // A scroll bar also sends requests such as the end of scrolling, and those must not step
        // the field a second time.
        if (request == win::SB_LINEUP || request == win::SB_LINEDOWN)
            StepField(dialog, reinterpret_cast<win::HWND>(lParam), request == win::SB_LINEDOWN);
        return 1;
    }
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_NOTE_SETTINGS,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_COMMAND:
    {
        // The notification code is not looked at, so changes in the edit fields arrive here too
        // and fall through ApplyButton without effect.
        const int id = win::LOWORD(wParam);
        if (id == win::IDOK)
            Accept(dialog);
        else if (id == win::IDCANCEL)
        {
            DiscardWorkingCopy();
            win::EndDialog(dialog, 2);
        }
        else if (gNoteSettingsCopy)
            ApplyButton(dialog, id, gNoteSettingsCopy);
        else
            return 0;
        return 1;
    }
    default:
        return 0;
    }
}

int OpenNoteSettings(TimedObject* note, ScoreView* view)
{
    if (!note || note != gNoteSettingsNote || !view || !view->document)
        return 0;
    // Remembered now because Accept overwrites the note while the dialog runs, and the comparison
    // below needs the old accent.
    const std::uint8_t accented = note->graceAccented;
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    ScoreView::BeginUndoStep(view, 7, 0, 5);
    const win::INT_PTR result =
        RunModalDialog(view, nullptr, IDD_NOTE_SETTINGS, NoteSettingsDialogProc);
    // Covers a dialog that ended without passing through OK or Cancel; after either of them it
    // does nothing.
    DiscardWorkingCopy();
    RestoreViewLocation(&saved);
    if (result == 1 && note->IsGrace() && note->graceAccented != accented)
        SpreadGraceAccent(note);
    if (result == 1)
        RepaintNoteBeamGroup(view, note);
    // Reached after Cancel as well, so the step opened before the dialog is closed on both
    // outcomes.
    ScoreView::EndUndoStep(view, 7, 0, 5);
    return result == 1 ? 1 : 0;
}
