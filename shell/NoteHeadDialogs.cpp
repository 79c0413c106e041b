/*
 * Runs three small modal dialogs over settings held in globals. A Run function opens the dialog,
 * WM_INITDIALOG fills the controls from the globals, and the command handler writes the choice
 * back and ends the dialog with 1 for OK or 2 for Cancel. The note-head dialog differs: a click on
 * a shape stores it at once, its buttons are drawn here from one bitmap strip, and a third end
 * value reports Reset. The two numeric dialogs share SetUpDown for filling a field and FieldNumber
 * for reading it, and bring typed numbers into range on OK.
 */
#include "shell/NoteHeadDialogs.h"

#include "model/AutoSave.h"
#include "model/ScoreCommands.h"
#include "model/ScoreDocument.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/DialogResource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/Options.h"
#include "shell/UserInterfaceServices.h"
#include "view/ScoreView.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>

// Written by the click on a shape rather than by OK, so after Cancel it still holds the shape
// clicked last.
std::uint8_t gNoteHeadKind = 0;

namespace
{
// The shape buttons have consecutive ids from here, so id minus kFirstShape is the kind; a new
// shape needs the next id, strip cell and name string.
constexpr int kFirstShape = IDC_NOTE_HEAD_CTL1107;
constexpr int kShapeName = IDC_NOTE_HEAD_TEXT1125;
// String id of kind 0's name; kinds 0 to 17 use strings 459 to 476.
constexpr int kFirstShapeName = 459;
// Pixels from one shape to the next in the strip.
constexpr int kCellWidth = 36;

constexpr int kBackupsEdit = IDC_BACKUP_SAVE_NUMBER_OF_BACKUPS;
constexpr int kBackupsSpin = IDC_BACKUP_SAVE_NUMBER_OF_BACKUPS_SPIN;
constexpr int kChangesEdit = IDC_BACKUP_SAVE_SAVE_FILE_AUTOMATICALLY;
constexpr int kChangesSpin = IDC_BACKUP_SAVE_SAVE_FILE_AUTOMATICALLY_SPIN;

constexpr int kRetainEdit = IDC_PICK_LIST_RETAIN;
constexpr int kRetainSpin = IDC_PICK_LIST_RETAIN_SPIN;
constexpr int kDriveList = IDC_PICK_LIST_LIST3098;
constexpr int kLoadLastFile = IDC_PICK_LIST_LOAD_LAST_FILE_ON_STARTUP;

// Fills an up-down control and its edit field. The caller passes a value already between low and
// high, as nothing is clamped here.
void SetUpDown(win::HWND dialog, int spin, int edit, int low, int high, int value)
{
    const win::HWND updown = win::GetDlgItem(dialog, spin);
    win::SendMessage(updown, win::UDM_SETBASE, 10, 0);
    // The message wants the upper limit in the low word and the lower limit in the high word,
    // hence high before low.
    win::SendMessage(updown, win::UDM_SETRANGE, 0, win::MAKELPARAM(high, low));
    win::SendMessage(updown, win::UDM_SETPOS, 0, win::MAKELPARAM(value, 0));
    win::SetDlgItemInt(dialog, edit, static_cast<win::UINT>(value), 0);
    // Selects the whole text, so that typing replaces the number.
    win::SendDlgItemMessage(dialog, edit, win::EM_SETSEL, 0, -1);
}

// The field's number; 0 when it holds none.
int FieldNumber(win::HWND dialog, int id)
{
    win::BOOL ok = 0;
    const win::UINT value = win::GetDlgItemInt(dialog, id, &ok, 0);
    // The cap comes before the cast so that a huge entry can't turn negative: 4000000000 becomes
    // 65535, which the callers then bring down to their own upper limit.
    return ok ? static_cast<int>(std::min<win::UINT>(value, 0xFFFF)) : 0;
}

// Needs gNoteHeadKind below kNoteHeadKinds, since it picks the string directly; WM_INITDIALOG sees
// to that before the first call.
void ShowShapeName(win::HWND dialog)
{
    char name[64];
    LoadUiString(kFirstShapeName + gNoteHeadKind, name, sizeof name);
    win::SetDlgItemText(dialog, kShapeName, name);
}

win::HBITMAP ShapeStrip()
{
    // Loaded on the first call and kept for the program run, so callers must not delete it. A
    // failed load is kept too, and the buttons then stay undrawn.
    static win::HBITMAP strip = LoadProgramBitmap(IDB_NOTE_HEADS);
    return strip;
}

win::HBITMAP SelectionOverlay()
{
    static win::HBITMAP overlay = LoadProgramBitmap(IDB_NOTE_HEAD_SELECTED);
    return overlay;
}

// The button's slice of the strip at the item's corner; a selected button
// also gets the overlay merged over it.
int DrawShapeButton(const win::DRAWITEMSTRUCT* item)
{
    const int kind = static_cast<int>(item->CtlID) - kFirstShape;
    const win::HBITMAP strip = ShapeStrip();
    // Focus changes alter nothing in the picture, so they count as handled without drawing.
    if (kind < 0 || kind >= kNoteHeadKinds || !strip || item->itemAction == win::ODA_FOCUS)
        return 1;
    win::BITMAP size{};
    win::GetObject(strip, sizeof size, &size);
    const int height = size.bmHeight;
    const int x = item->rcItem.left;
    const int y = item->rcItem.top;
    const win::HDC memory = win::CreateCompatibleDC(item->hDC);
    const win::HGDIOBJ old = win::SelectObject(memory, strip);
    if (item->itemAction == win::ODA_SELECT)
    {
        // GDI uses these two colours when it copies from a monochrome bitmap: 0 bits come out
        // black and 1 bits white.
        win::SetBkColor(item->hDC, win::RGB(255, 255, 255));
        win::SetTextColor(item->hDC, win::RGB(0, 0, 0));
    }
    // Kind 5, for example, is copied from x = 5 * 36 = 180 in the strip.
    win::BitBlt(item->hDC, x, y, kCellWidth, height, memory, kind * kCellWidth, 0, win::SRCCOPY);
    if (item->itemAction == win::ODA_SELECT && SelectionOverlay())
    {
        win::SelectObject(memory, SelectionOverlay());
        // SRCPAINT ORs the pixels: black parts of the overlay leave the shape as it is, white
        // parts turn it white.
        win::BitBlt(item->hDC, x, y, kCellWidth, height, memory, 0, 0, win::SRCPAINT);
    }
    // The DC's first bitmap goes back in before the DC is deleted, which also frees the shared
    // strip or overlay for the next drawing.
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
    return 1;
}
} // namespace

win::INT_PTR NoteHeadDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_INITDIALOG:
        ApplyFlatButtons(dialog);
        // An out-of-range kind falls back to the last shape, 17; the type is unsigned, so there is
        // no lower limit to test.
        if (gNoteHeadKind >= kNoteHeadKinds)
            gNoteHeadKind = kNoteHeadKinds - 1;
        ShowShapeName(dialog);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        // Returning 0 keeps the focus just set on OK; with 1 the dialog manager would set its own
        // default focus.
        return 0;
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_NOTE_HEAD, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
    {
        const auto* item = reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam);
        // The help button is owner-drawn as well, so it gets the first chance; what it declines is
        // taken as a shape button.
        if (DrawHelpButton(item))
            return 1;
        return item ? DrawShapeButton(item) : 0;
    }
    case win::WM_COMMAND:
    {
        const int id = win::LOWORD(wParam);
        if (id >= kFirstShape && id < kFirstShape + kNoteHeadKinds)
        {
            gNoteHeadKind = static_cast<std::uint8_t>(id - kFirstShape);
            ShowShapeName(dialog);
            return 1;
        }
        switch (id)
        {
        case win::IDOK:
            // OK marks the document as changed even when the shape is the same as before. Changing
            // the notes is left to the caller, which acts on the end value.
            if (ScoreView* view = CurrentDialogView())
                SetDocumentModified(view->document);
            win::EndDialog(dialog, 1);
            return 1;
        case kNoteHeadReset:
            // Reset ends with its own id, distinct from 1 and 2, and leaves gNoteHeadKind alone.
            win::EndDialog(dialog, kNoteHeadReset);
            return 1;
        case win::IDCANCEL:
            win::EndDialog(dialog, 2);
            return 1;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

win::INT_PTR BackupSaveDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_INITDIALOG:
        ApplyFlatButtons(dialog);
        SetUpDown(dialog, kBackupsSpin, kBackupsEdit, 1, 9, gBackupCopies);
        SetUpDown(dialog, kChangesSpin, kChangesEdit, 1, 999, gAutoSaveCount);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        return 0;
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_BACKUP_SAVE, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
        {
            const int changes = FieldNumber(dialog, kChangesEdit);
            // An empty field or 0 gives 100 changes, not the minimum of 1; 2000 gives 999.
            gAutoSaveCount = static_cast<std::int16_t>(changes < 1 ? 100 : std::min(changes, 999));
            // Here an empty field reads as 0 and becomes 1 copy; 12 becomes 9.
            gBackupCopies = static_cast<std::uint8_t>(std::clamp(FieldNumber(dialog, kBackupsEdit), 1, 9));
            // Written with all settings when the program ends.
            win::EndDialog(dialog, 1);
            return 1;
        }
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

win::INT_PTR PickListOptionsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                    win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_INITDIALOG:
        ApplyFlatButtons(dialog);
        // Clamped in the global itself, before display, so the up-down starts inside its range;
        // this stays in effect after Cancel.
        gPickListEntries = static_cast<std::uint8_t>(std::clamp<int>(gPickListEntries, 3, 16));
        SetUpDown(dialog, kRetainSpin, kRetainEdit, 3, 16, gPickListEntries);
        // Paths here have no drive letters, so there are no drives to list;
        // "PickListDrives" is kept as it is stored.
        win::EnableWindow(win::GetDlgItem(dialog, kDriveList), 0);
        win::CheckDlgButton(dialog, kLoadLastFile, gLoadLastFile ? win::BST_CHECKED : win::BST_UNCHECKED);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        return 0;
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_PICK_LIST, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_COMMAND:
        switch (win::LOWORD(wParam))
        {
        case win::IDOK:
            gLoadLastFile = win::IsDlgButtonChecked(dialog, kLoadLastFile) == win::BST_CHECKED ? 1 : 0;
            // An empty field gives 3 entries, 40 gives 16.
            gPickListEntries = static_cast<std::uint8_t>(std::clamp(FieldNumber(dialog, kRetainEdit), 3, 16));
            // Must follow both assignments, since unlike the backup settings these are saved at
            // once.
            SavePickListOptions();
            win::EndDialog(dialog, 1);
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

int RunNoteHeadDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_NOTE_HEAD, NoteHeadDlgProc));
}

int RunBackupSaveDialog(ScoreView* view)
{
    return static_cast<int>(RunModalDialog(view, nullptr, IDD_BACKUP_SAVE, BackupSaveDlgProc));
}

// Takes no view, so it can run while no score is open.
int RunPickListOptionsDialog()
{
    return static_cast<int>(RunAppDialog(IDD_PICK_LIST, PickListOptionsDlgProc));
}
