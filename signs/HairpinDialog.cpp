/*
 * Runs a modal dialog on a private copy of a hairpin and writes the copy back only when OK passes
 * the order check. RunHairpinDialog fills a HairpinRun, whose address travels through the dialog's
 * creation parameter into DWLP_USER, where later messages pick it up. The values, width and
 * switches are read from the controls at OK, while a new output destination enters the copy as
 * soon as its own dialog is confirmed. ApplyHairpinCopy then decides whether anything is to be
 * written, and its code becomes the dialog's result.
 */
#include "signs/HairpinDialog.h"

#include "model/MidiMessageRoles.h"
#include "model/ScoreDocument.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MeasurementFields.h"
#include "model/UserServices.h"
#include "signs/HairpinObject.h"
#include "signs/MidiMessageDialogs.h"
#include "view/ScoreView.h"
#include "win/dialog.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>

namespace
{

// The spin bars of the two values and of the width.
constexpr int kValueLimit = 127;
// The largest width that fits the hairpin's one-byte lineWidth.
constexpr int kWidthLimit = 255;

const char* const kCrescendoTitle = "Crescendo";
const char* const kDiminuendoTitle = "Diminuendo";
const char* const kCrescendoOrder = "From-value must be less than To-value (Crescendo).";
const char* const kDiminuendoOrder = "From-value must be greater than To-value (Diminuendo).";

struct HairpinRun
{
    ScoreView* view = nullptr;
    HairpinObject* hairpin = nullptr;
    HairpinObject copy;
    bool inserting = false;
};

// The built-in English text is used when the string lookup yields no characters.
void HairpinDialogUiText(int id, const char* fallback, char* out, std::size_t size)
{
    if (User().String(id, out, size) <= 0)
        std::snprintf(out, size, "%s", fallback);
}

// An empty or unreadable field counts as 0, so OK does not refuse it as such.
int ReadSignedField(win::HWND dialog, int id)
{
    win::BOOL ok = win::FALSE;
    const auto value = static_cast<int>(win::GetDlgItemInt(dialog, id, &ok, win::TRUE));
    return ok ? value : 0;
}

void ShowCopy(win::HWND dialog, const HairpinRun& run)
{
    const HairpinObject& c = run.copy;
    char title[64] = {};
    if (c.IsCrescendo())
        HairpinDialogUiText(kCrescendoTitleString, kCrescendoTitle, title, sizeof title);
    else
        HairpinDialogUiText(kDiminuendoTitleString, kDiminuendoTitle, title, sizeof title);
    win::SetWindowText(dialog, title);
    win::CheckDlgButton(dialog, HairpinDlgId::EnableMidi,
                        (c.message.flags & HairpinObject::kMidiEnabled) ? win::BST_CHECKED
                                                                        : win::BST_UNCHECKED);
    // The two choices' ids are not in order: each is set on its own.
    const bool velocity = (c.message.flags & HairpinObject::kKeyVelocity) != 0;
    win::CheckDlgButton(dialog, HairpinDlgId::KeyVelocity,
                        velocity ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::CheckDlgButton(dialog, HairpinDlgId::MidiVolume,
                        velocity ? win::BST_UNCHECKED : win::BST_CHECKED);
    // Passing TRUE for the signed argument makes the field show -20 as -20 despite the cast to
    // UINT.
    win::SetDlgItemInt(dialog, HairpinDlgId::From, static_cast<win::UINT>(c.From()), win::TRUE);
    win::SetDlgItemInt(dialog, HairpinDlgId::To, static_cast<win::UINT>(c.To()), win::TRUE);
    win::SetDlgItemInt(dialog, HairpinDlgId::Width, c.lineWidth, win::FALSE);
}

void OnOutputDestination(HairpinRun* run)
{
    // The destination dialog works on a message that carries no block (the
    // copy shares the hairpin's) and gives back only the destination.
    MidiMessage temporary{};
    // The data pointer is cleared after the fixed fields are copied, so the temporary ends up
    // without the shared block whatever the copying did to it.
    temporary.CopyFixedFrom(run->copy.message);
    temporary.data = nullptr;
    SetTransitionKind(temporary, MidiRoles::kSingle);
    temporary.MakeController();
    // Any result other than OK leaves the copy's destination as it was.
    if (RunOutputDestinationDialog(run->view, &temporary) == kMidiDialogOk)
        CopyDestinationFrom(run->copy.message, temporary);
}

void HairpinDialogOnOk(win::HWND dialog, HairpinRun* run)
{
    HairpinObject& c = run->copy;
    // The typed values enter the copy before they are checked. A refusal keeps the dialog open and
    // the hairpin untouched, and the next OK reads the fields afresh.
    c.SetValues(ReadSignedField(dialog, HairpinDlgId::From),
                ReadSignedField(dialog, HairpinDlgId::To));
    if (const int refusal = HairpinValuesRefusal(c))
    {
        char text[128] = {};
        char title[64] = {};
        const bool crescendo = refusal == kCrescendoOrderString;
        HairpinDialogUiText(refusal, crescendo ? kCrescendoOrder : kDiminuendoOrder, text,
                            sizeof text);
        HairpinDialogUiText(crescendo ? kCrescendoTitleString : kDiminuendoTitleString,
                            crescendo ? kCrescendoTitle : kDiminuendoTitle, title, sizeof title);
        User().Message(text, title, win::MB_ICONINFORMATION);
        win::SetFocus(win::GetDlgItem(dialog, HairpinDlgId::From));
        return;
    }
    // Clamped before narrowing to a byte: 300 becomes 255 and -5 becomes 0.
    c.lineWidth = static_cast<std::uint8_t>(
        std::clamp(ReadSignedField(dialog, HairpinDlgId::Width), 0, kWidthLimit));
    // Only the key velocity button is read; when it is not checked the volume choice applies.
    const bool velocity =
        win::IsDlgButtonChecked(dialog, HairpinDlgId::KeyVelocity) == win::BST_CHECKED;
    const bool enabled =
        win::IsDlgButtonChecked(dialog, HairpinDlgId::EnableMidi) == win::BST_CHECKED;
    // Both bits are cleared and then set from the buttons; the message's other flags pass through
    // unchanged.
    c.message.flags = static_cast<std::uint16_t>(
        (c.message.flags & ~(HairpinObject::kKeyVelocity | HairpinObject::kMidiEnabled)) |
        (velocity ? HairpinObject::kKeyVelocity : 0) | (enabled ? HairpinObject::kMidiEnabled : 0));
    // The result comes from ApplyHairpinCopy, so OK on an unchanged hairpin closes the dialog with
    // the Cancel code.
    win::EndDialog(dialog, ApplyHairpinCopy(run->view, run->hairpin, c, run->inserting));
}

void OnScroll(win::HWND dialog, win::WPARAM wParam, win::LPARAM lParam)
{
    // Only single arrow steps count; other scroll requests, such as the end of scrolling, are
    // ignored.
    const int request = win::LOWORD(wParam);
    if (request != win::SB_LINEUP && request != win::SB_LINEDOWN)
        return;
    const auto bar = reinterpret_cast<win::HWND>(lParam);
    const bool down = request == win::SB_LINEDOWN;
    // The width runs from 0 to 255; the bars of both values share the range -127 to 127.
    if (win::GetDlgCtrlID(bar) == HairpinDlgId::WidthArrows)
        StepSpinFieldLimited(dialog, bar, down, 0, false, kWidthLimit);
    else
        StepSpinFieldLimited(dialog, bar, down, -kValueLimit, false, kValueLimit);
}

win::INT_PTR HairpinDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, hence the tests on run in the cases that
    // need it.
    auto* run = reinterpret_cast<HairpinRun*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, kHairpinDialog,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        run = reinterpret_cast<HairpinRun*>(lParam);
        ApplyFlatButtons(dialog);
        if (run)
            ShowCopy(dialog, *run);
        return 1;
    case win::WM_VSCROLL:
        if (run)
            OnScroll(dialog, wParam, lParam);
        return 1;
    case win::WM_COMMAND:
        if (!run || win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
            HairpinDialogOnOk(dialog, run);
            return 1;
        case win::IDCANCEL:
            win::EndDialog(dialog, kHairpinDialogCancel);
            return 1;
        case HairpinDlgId::OutputDestination:
            OnOutputDestination(run);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

} // namespace

int HairpinValuesRefusal(const HairpinObject& copy)
{
    // Equal values pass in either direction. A crescendo from 10 to -5 is refused with 1480, a
    // diminuendo from -5 to 10 with 1479.
    if (copy.IsCrescendo() && copy.From() > copy.To())
        return kCrescendoOrderString;
    if (!copy.IsCrescendo() && copy.To() > copy.From())
        return kDiminuendoOrderString;
    return 0;
}

int ApplyHairpinCopy(ScoreView* view, HairpinObject* hairpin, const HairpinObject& copy,
                     bool inserting)
{
    if (!hairpin)
        return kHairpinDialogCancel;
    // A newly inserted hairpin skips the comparison: confirming it with its initial values must
    // still count as OK.
    if (!inserting && copy.SameAs(*hairpin))
        return kHairpinDialogCancel;
    // Assign only reads its source; the const_cast merely satisfies its signature.
    hairpin->Assign(const_cast<HairpinObject*>(&copy));
    // Assign clears the data pointer, so the block is handed back after it. In the reverse order
    // the hairpin would lose its block.
    hairpin->message.data = copy.message.data;
    if (view && view->document)
        SetDocumentModified(view->document);
    return kHairpinDialogOk;
}

int RunHairpinDialog(ScoreView* view, HairpinObject* hairpin, bool inserting)
{
    if (!view || !view->document || !hairpin)
        return kHairpinDialogCancel;
    // The copy lives outside the pool: an unchanged dialog leaves the
    // document's bytes as they were.
    HairpinRun run;
    run.view = view;
    run.hairpin = hairpin;
    run.inserting = inserting;
    // The new shape puts the copy's message and fields in a defined state before Assign lays the
    // hairpin's own values over them.
    run.copy.SetNewShape(view->document, !hairpin->IsCrescendo());
    run.copy.Assign(hairpin);
    // SameAs compares data pointers, so without this line a hairpin that owns a block would count
    // as changed on every OK.
    run.copy.message.data = hairpin->message.data;
    const win::INT_PTR result = RunModalDialogParam(view, nullptr, kHairpinDialog, HairpinDlgProc,
                                                    reinterpret_cast<win::LPARAM>(&run));
    // Any other result, including a dialog that could not be opened, is reported as Cancel.
    return result == kHairpinDialogOk ? kHairpinDialogOk : kHairpinDialogCancel;
}

