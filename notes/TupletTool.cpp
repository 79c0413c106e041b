/*
 * Drives the tuplet tool and its settings dialog. TupletToolHandler takes the tool phases: picking
 * arms tuplet objects, mouse events go on to EditMouseHandler, and picking the button again opens
 * the dialog or a sub-palette. The dialog reads gTupletSettings when it opens, keeps the nested
 * check box in gTupletsDialog while it runs, and writes back only from Accept once every needed
 * field has passed its range check. Accept then gives the palette button the icon that
 * TupletButtonIcon picks for the new ratio.
 */
#include "notes/TupletTool.h"

#include "model/ScoreDocument.h"
#include "notes/NoteDuration.h"
#include "notes/NotesPalette.h"
#include "notes/TupletObject.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "model/UserServices.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

namespace
{

// Used when the tool record is missing or has no string id of its own.
constexpr int kTupletStatus = 97;
constexpr std::uint8_t kTupletToolFlags = 4;
constexpr int kCountRangeError = 1684;
constexpr int kNestedRangeError = 1685;
constexpr int kErrorCaption = 2;
constexpr int kSpinLow = 1;
constexpr int kSpinHigh = 31;
constexpr int kLowestCount = 2;
constexpr int kHighestCount = 31;
constexpr int kHighestNestedCount = 15;
constexpr std::uint16_t kCustomTupletPalette = 59;
// Icons of custom tuplets by their actual count 2 to 11; from 12 on n - 1.
constexpr std::uint8_t kCustomTupletIcons[] = {6, 0, 7, 1, 2, 3, 9, 4, 10, 5};
constexpr int kFirstIconCount = 2;
// One past the last count the table covers: 2 + 10 entries = 12.
constexpr int kTableEnd = kFirstIconCount + static_cast<int>(sizeof kCustomTupletIcons);

// The working flag while the dialog is open; gTupletSettings.nested changes only in Accept, so
// Cancel leaves the setting alone.
TupletsDialogState gTupletsDialog;

void SetUpSpin(win::HWND dialog, int spin, int edit, int value)
{
    const win::HWND updown = win::GetDlgItem(dialog, spin);
    win::SendMessage(updown, win::UDM_SETBASE, 10, 0);
    // UDM_SETRANGE wants the maximum in the low word and the minimum in the high word, hence the
    // high limit first.
    win::SendMessage(updown, win::UDM_SETRANGE, 0, win::MAKELPARAM(kSpinHigh, kSpinLow));
    win::SendMessage(updown, win::UDM_SETPOS, 0, win::MAKELPARAM(value, 0));
    // The field is written directly too, so it shows the value even if the spin control does not
    // update it.
    win::SetDlgItemInt(dialog, edit, static_cast<win::UINT>(value), 0);
}

// Empty or non-numeric text gives 0. Text is read as signed, so "-3" gives -3; both lie below
// kLowestCount and fail InRange in Accept.
int Field(win::HWND dialog, int id)
{
    win::BOOL ok = 0;
    const int value = static_cast<int>(win::GetDlgItemInt(dialog, id, &ok, 1));
    return ok ? value : 0;
}

void EnableNested(win::HWND dialog, bool on)
{
    for (int id : {IDC_TUPLETS_EDIT1112, IDC_TUPLETS_EDIT1112_SPIN, IDC_TUPLETS_TO_1114,
                   IDC_TUPLETS_TO_1114_SPIN})
        win::EnableWindow(win::GetDlgItem(dialog, id), on ? 1 : 0);
}

// Shows the message and returns with the dialog still open, since only EndDialog closes it. The
// focus moves after the message box is gone, so the user lands in the field at fault.
void Refuse(win::HWND dialog, int message, int edit)
{
    char text[128] = {};
    char caption[64] = {};
    User().String(message, text, sizeof text);
    User().String(kErrorCaption, caption, sizeof caption);
    User().Message(text, caption, win::MB_OK | win::MB_ICONEXCLAMATION);
    win::SetFocus(win::GetDlgItem(dialog, edit));
}

void InitDialog(win::HWND dialog)
{
    ApplyFlatButtons(dialog);
    HideHelpButtonIfNoHelp(dialog, nullptr);
    gTupletsDialog.nested = gTupletSettings.nested;
    SetUpSpin(dialog, IDC_TUPLETS_TUPLET_SPIN, IDC_TUPLETS_TUPLET, gTupletSettings.actual);
    SetUpSpin(dialog, IDC_TUPLETS_TO_SPIN, IDC_TUPLETS_TO, gTupletSettings.normal);
    SetUpSpin(dialog, IDC_TUPLETS_EDIT1112_SPIN, IDC_TUPLETS_EDIT1112,
              gTupletSettings.nestedActual);
    SetUpSpin(dialog, IDC_TUPLETS_TO_1114_SPIN, IDC_TUPLETS_TO_1114,
              gTupletSettings.nestedNormal);
    win::CheckDlgButton(dialog, IDC_TUPLETS_NESTED_WITHIN,
                        gTupletsDialog.nested ? win::BST_CHECKED : win::BST_UNCHECKED);
    EnableNested(dialog, gTupletsDialog.nested != 0);
}

bool InRange(int value, int high)
{
    return value >= kLowestCount && value <= high;
}

// Checks everything before writing anything, so a refused value leaves gTupletSettings and the
// button as they were. The first bad field is reported and the rest wait for the next OK.
void Accept(win::HWND dialog)
{
    const int actual = Field(dialog, IDC_TUPLETS_TUPLET);
    const int normal = Field(dialog, IDC_TUPLETS_TO);
    if (!InRange(actual, kHighestCount))
        return Refuse(dialog, kCountRangeError, IDC_TUPLETS_TUPLET);
    if (!InRange(normal, kHighestCount))
        return Refuse(dialog, kCountRangeError, IDC_TUPLETS_TO);
    const int nestedActual = Field(dialog, IDC_TUPLETS_EDIT1112);
    const int nestedNormal = Field(dialog, IDC_TUPLETS_TO_1114);
    // The nested fields are disabled while the box is clear, so their content must not block OK
    // then.
    if (gTupletsDialog.nested)
    {
        if (!InRange(nestedActual, kHighestNestedCount))
            return Refuse(dialog, kNestedRangeError, IDC_TUPLETS_EDIT1112);
        if (!InRange(nestedNormal, kHighestNestedCount))
            return Refuse(dialog, kNestedRangeError, IDC_TUPLETS_TO_1114);
    }
    gTupletSettings.actual = actual;
    gTupletSettings.normal = normal;
    gTupletSettings.nested = gTupletsDialog.nested;
    // With nesting off the former nested counts stay stored, and InitDialog shows them again next
    // time.
    if (gTupletsDialog.nested)
    {
        gTupletSettings.nestedActual = nestedActual;
        gTupletSettings.nestedNormal = nestedNormal;
    }
    // The button can be updated only when the palette has a table that reaches as far as the
    // Tuplets entry.
    if (gNTool.table && gNTool.buttonCount > NotesButton::Tuplets)
    {
        ToolRecord& button = gNTool.table[NotesButton::Tuplets];
        const std::uint8_t icon = TupletButtonIcon(actual, normal);
        button.icon = button.index = icon;
        if (StandardTupletIndex(actual, normal) < 0)
            button.paletteId = kCustomTupletPalette;
        gNTool.RedrawButton(CurrentDialogView(), NotesButton::Tuplets);
    }
    win::EndDialog(dialog, 1);
}

} // namespace

TupletsDialogState& TupletsDialog()
{
    return gTupletsDialog;
}

// A standard ratio uses its own index. Otherwise only the actual count decides: 5 reads table
// entry 5 - 2 = 3 and gives 1, 11 reads the last entry and gives 5, and 12 is past the table and
// gives 11.
std::uint8_t TupletButtonIcon(int actual, int normal)
{
    const int standard = StandardTupletIndex(actual, normal);
    if (standard >= 0)
        return static_cast<std::uint8_t>(standard);
    if (actual >= kFirstIconCount && actual < kTableEnd)
        return kCustomTupletIcons[actual - kFirstIconCount];
    // Zero and negative counts give 0 instead of wrapping round in the unsigned byte.
    return static_cast<std::uint8_t>(actual > 0 ? actual - 1 : 0);
}

win::INT_PTR TupletsDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                            win::LPARAM lParam)
{
    switch (message)
    {
    case win::WM_INITDIALOG:
        InitDialog(dialog);
        return 1;
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_TUPLETS, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case IDC_TUPLETS_NESTED_WITHIN:
            // The flag is flipped, not read from the check box; the two agree because InitDialog
            // sets both from the same value.
            gTupletsDialog.nested = gTupletsDialog.nested ? 0 : 1;
            EnableNested(dialog, gTupletsDialog.nested != 0);
            return 1;
        case win::IDOK:
            Accept(dialog);
            return 1;
        case win::IDCANCEL:
            win::EndDialog(dialog, 2);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Returns 1 for phases dealt with here, 0 for an unknown phase, and EditMouseHandler's result for
// mouse events.
int TupletToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                      win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // Without a staff there is nothing to put a tuplet on, so the call counts as handled.
    if (!view || !view->document || view->document->staffCount < 1)
        return 1;
    // Another object in the focus (not the view's own marquee) disarms.
    const SelectionGrip* focus = view->focusGrip;
    const std::uint32_t focused = focus && focus->object ? focus->object->typeId : 0;
    if (focused && focused != ObjectType::Tuplet && focused != ObjectType::Marquee &&
        focused != ObjectType::ZoomMarquee && focused != ObjectType::StaffFocus)
        view->toolArmed = 0;
    // An event that finds the tool disarmed, perhaps by the focus check just above, arms it again
    // first and is then handled in the same call.
    if (phase == kToolEvent && !view->toolArmed)
        phase = kToolRearm;
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
        ActivateTool(static_cast<std::uint8_t>(ObjectType::Tuplet),
                     win::LoadCursor(nullptr, win::IDC_ARROW), kTupletToolFlags, "",
                     tool && tool->stringId ? static_cast<int>(tool->stringId) : kTupletStatus);
        // Picking carries no event for the score; rearming does, so it must go on to the edit
        // handler.
        if (phase == kToolPicked)
            return 1;
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolEvent:
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 1;
    case kToolPickedAgain:
        if (gNTool.window && win::IsWindowVisible(gNTool.window))
            RunModalDialog(view, nullptr, IDD_TUPLETS, TupletsDlgProc);
        else if (tool && tool->subPalette)
            tool->ShowSubPalette();
        return 1;
    default:
        return 0;
    }
}
