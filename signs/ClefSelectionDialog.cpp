// The Clef Selection dialog: four clef families with their scroll bars,
// the range and the note moves, over a ClefSelection that the caller
// applies on OK.
#include "signs/ClefEditing.h"

#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "notes/PitchModel.h"
#include "signs/ClefObject.h"
#include "signs/ClefTable.h"
#include "view/ScoreView.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/resource.h"
#include "win/window.h"

#include <cstdio>
#include <iterator>

namespace
{

constexpr int kFamilies = 4;

// The controls of one clef family and the codes it offers. A null cycle means that StepFamily
// chooses the next code by rules of its own.
struct Family
{
    int button;
    int scrollBar;
    int nameField;
    // The codes in the order a line up steps through them.
    const int* cycle;
    int cycleLength;
    // Taken by StepFamily when the current code is not in the cycle.
    int defaultCode;
};

// These lists set the stepping order, which differs from the numeric order of the codes. A code
// left out of its family's list could not be reached with the scroll bar.
constexpr int kGCycle[] = {0, 6, 7};
constexpr int kFCycle[] = {3, 8, 9, 4};
constexpr int kCCycle[] = {1, 14, 10, 12, 2, 13};

// The row number is also the index into ClefRun::familyChoice, and FamilyIndex gets it by casting
// a ClefFamily value, so the rows must keep the order of that enumeration. The last family has no
// cycle because its steps depend on whether the TAB clef is allowed.
constexpr Family kFamilyControls[kFamilies] = {
    {IDC_CLEF_SELECTION_G, IDC_CLEF_SELECTION_SCROLL2244, IDC_CLEF_SELECTION_TEXT2238, kGCycle,
     static_cast<int>(std::size(kGCycle)), 0},
    {IDC_CLEF_SELECTION_F, IDC_CLEF_SELECTION_SCROLL2241, IDC_CLEF_SELECTION_TEXT2239, kFCycle,
     static_cast<int>(std::size(kFCycle)), 3},
    {IDC_CLEF_SELECTION_T, IDC_CLEF_SELECTION_SCROLL2232, IDC_CLEF_SELECTION_TEXT2240, kCCycle,
     static_cast<int>(std::size(kCCycle)), 1},
    {IDC_CLEF_SELECTION_P, IDC_CLEF_SELECTION_SCROLL2242, IDC_CLEF_SELECTION_TEXT2234, nullptr, 0,
     5},
};

// CheckRange and ReadChoice both walk this list, so the ids need not be consecutive, but a range
// button missing here would be neither cleared nor read.
constexpr int kRangeButtons[] = {
    IDC_CLEF_SELECTION_UP_TO_FIRST_CLEF_CHANGE, IDC_CLEF_SELECTION_THIS_MEASURE_ONLY,
    IDC_CLEF_SELECTION_TO_END_OF_PIECE, IDC_CLEF_SELECTION_THROUGH_MEASURE,
    IDC_CLEF_SELECTION_THIS_MEASURE_PLUS};

// The state of one run of the dialog. It lives on the stack of RunClefSelectionDialog, and the
// dialog procedure reaches it through DWLP_USER.
struct ClefRun
{
    ClefSelection* choice = nullptr;
    ScoreView* view = nullptr;
    // Each family remembers its own code, so going to another family and back keeps what was
    // chosen there. The starting values equal the defaultCode of each row.
    int familyChoice[kFamilies] = {0, 3, 1, 5};
    // The code that OK hands back; it also decides which button gets the mask.
    int selected = 0;
    // The TAB clef only starts a staff: tick 0 of measure 1.
    bool tabAllowed = false;
    // Set while Fill writes the edit fields: those writes send EN_CHANGE, which would otherwise
    // check a range button as if the user had typed.
    bool filling = false;
    // The clef picture strip (one cell per clef code) and the mask laid
    // over the selected family's button.
    win::HBITMAP strip = nullptr;
    win::HBITMAP selectionMask = nullptr;
};

// Width and height of a picture cell in pixels. The cell of code 3 starts at x = 108 in the strip.
constexpr int kClefCell = 36;

int FamilyIndex(int code)
{
    if (code < 0 || code >= kClefCodeCount)
        return 0;
    return static_cast<int>(kClefDrawing[code].family);
}

// The family's next choice a line up (step 1) or down (step -1).
int StepFamily(const ClefRun& run, int family, int step)
{
    const int code = run.familyChoice[family];
    const Family& f = kFamilyControls[family];
    // Without a cycle the step's sign is ignored: Percussion leads to Percussion2, then to the TAB
    // clef if allowed, then back to Percussion. Without TAB the two percussion clefs alternate.
    if (!f.cycle)
    {
        if (code == ClefCode::Percussion)
            return ClefCode::Percussion2;
        if (code == ClefCode::Percussion2)
            return run.tabAllowed ? ClefCode::Tablature : ClefCode::Percussion;
        return ClefCode::Percussion;
    }
    int at = 0;
    while (at < f.cycleLength && f.cycle[at] != code)
        ++at;
    if (at == f.cycleLength)
        return f.defaultCode;
    // Adding the length keeps the index from going negative, so both ends wrap. In the G family, a
    // step of -1 from code 0 gives (0 - 1 + 3) % 3 = 2, which is code 7, and a step of 1 from code
    // 7 gives code 0.
    return f.cycle[(at + step + f.cycleLength) % f.cycleLength];
}

// Leaves an empty string for a code outside the table. The TAB clef gets a literal name, and
// Percussion2 puts its loaded name through a format of its own, since both percussion rows of the
// table share one name string.
void ClefName(int code, char* out, int size)
{
    out[0] = '\0';
    if (code == ClefCode::Tablature)
    {
        std::snprintf(out, static_cast<std::size_t>(size), "%s", "T A B");
        return;
    }
    if (code < 0 || code >= kClefCodeCount)
        return;
    char name[96] = {};
    win::LoadString(gResourceModule, kClefDrawing[code].nameString, name, sizeof name);
    if (code == ClefCode::Percussion2)
        std::snprintf(out, static_cast<std::size_t>(size), kPasPercussionFormat, name);
    else
        std::snprintf(out, static_cast<std::size_t>(size), "%s", name);
}

void ShowFamilies(win::HWND dialog, const ClefRun& run)
{
    for (int family = 0; family < kFamilies; ++family)
    {
        char name[128];
        ClefName(run.familyChoice[family], name, sizeof name);
        win::SetDlgItemText(dialog, kFamilyControls[family].nameField, name);
        // No background erase is needed, because DrawClefFamilyButton fills the whole button
        // itself.
        win::InvalidateRect(win::GetDlgItem(dialog, kFamilyControls[family].button), nullptr,
                            win::FALSE);
    }
}

// Makes the code both the family's choice and the dialog's selection. All families are refreshed,
// since the mask may have to leave the button of another one.
void Select(win::HWND dialog, ClefRun* run, int family, int code)
{
    run->familyChoice[family] = code;
    run->selected = code;
    ShowFamilies(dialog, *run);
}

void CheckRange(win::HWND dialog, int checkId)
{
    for (int id : kRangeButtons)
        win::CheckDlgButton(dialog, id, id == checkId ? win::BST_CHECKED : win::BST_UNCHECKED);
}

bool Checked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

// Only the code, the range button and the within setting come from the caller's choice. The other
// controls start from fixed values, apart from the through-measure field, which shows the view's
// current measure.
void Fill(win::HWND dialog, ClefRun* run)
{
    const ClefSelection& choice = *run->choice;
    run->filling = true;
    // A code outside the table falls back to 0, so it can safely index familyChoice and the table.
    const int code = choice.code >= 0 && choice.code < kClefCodeCount ? choice.code : 0;
    run->familyChoice[FamilyIndex(code)] = code;
    if (run->familyChoice[3] == ClefCode::Tablature && !run->tabAllowed)
        run->familyChoice[3] = ClefCode::Percussion;
    run->selected = code;
    ShowFamilies(dialog, *run);
    CheckRange(dialog, choice.rangeButton);
    win::SetDlgItemInt(dialog, IDC_CLEF_SELECTION_EDIT1134,
                       static_cast<win::UINT>(run->view->location.measureIndex), win::FALSE);
    win::SetDlgItemInt(dialog, IDC_CLEF_SELECTION_EDIT1136, 0, win::FALSE);
    win::SetDlgItemInt(dialog, IDC_CLEF_SELECTION_EDIT1142, 0, win::FALSE);
    win::CheckRadioButton(dialog, IDC_CLEF_SELECTION_UP, IDC_CLEF_SELECTION_DOWN,
                          IDC_CLEF_SELECTION_DOWN);
    win::CheckDlgButton(dialog, IDC_CLEF_SELECTION_MOVE_NOTES, win::BST_UNCHECKED);
    win::CheckRadioButton(dialog, IDC_CLEF_SELECTION_CHANGE_FROM_START_OF_MEASURE,
                          IDC_CLEF_SELECTION_INSERT_CLEF_CHANGE_WITHIN,
                          choice.within ? IDC_CLEF_SELECTION_INSERT_CLEF_CHANGE_WITHIN
                                        : IDC_CLEF_SELECTION_CHANGE_FROM_START_OF_MEASURE);
    win::CheckDlgButton(dialog, IDC_CLEF_SELECTION_TRANSPOSE, win::BST_CHECKED);
    run->filling = false;
}

void ReadChoice(win::HWND dialog, const ClefRun& run, ClefSelection* choice)
{
    choice->code = run.selected;
    choice->within = Checked(dialog, IDC_CLEF_SELECTION_INSERT_CLEF_CHANGE_WITHIN) ? 1 : 0;
    // Stays in force if none of the range buttons is checked.
    choice->rangeButton = IDC_CLEF_SELECTION_UP_TO_FIRST_CLEF_CHANGE;
    for (int id : kRangeButtons)
        if (Checked(dialog, id))
            choice->rangeButton = id;
    choice->throughMeasure = static_cast<int>(
        win::GetDlgItemInt(dialog, IDC_CLEF_SELECTION_EDIT1134, nullptr, win::FALSE));
    choice->plusMeasures = static_cast<int>(
        win::GetDlgItemInt(dialog, IDC_CLEF_SELECTION_EDIT1136, nullptr, win::FALSE));
    choice->moveNotes = Checked(dialog, IDC_CLEF_SELECTION_MOVE_NOTES) ? 1 : 0;
    choice->down = Checked(dialog, IDC_CLEF_SELECTION_DOWN) ? 1 : 0;
    // The steps are read as a signed number, unlike the measure fields, and count as 0 unless
    // moving notes is checked. The direction is kept separately in down.
    choice->steps = choice->moveNotes ? static_cast<int>(win::GetDlgItemInt(
                                            dialog, IDC_CLEF_SELECTION_EDIT1142, nullptr, win::TRUE))
                                      : 0;
    choice->transpose = Checked(dialog, IDC_CLEF_SELECTION_TRANSPOSE) ? 1 : 0;
}

// A family button shows its choice's cell of the clef picture strip; the
// button of the selected clef is overlaid with the selection mask.
bool DrawClefFamilyButton(const ClefRun& run, const win::DRAWITEMSTRUCT* item)
{
    int family = 0;
    while (family < kFamilies && kFamilyControls[family].button != static_cast<int>(item->CtlID))
        ++family;
    // A control that is no family button is left to the caller, which passes it to DrawHelpButton.
    if (family == kFamilies)
        return false;
    const win::HDC dc = item->hDC;
    const win::RECT& r = item->rcItem;
    win::FillRect(dc, &r, static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
    const int code = run.familyChoice[family];
    // Centres the cell: a button from 0 to 60 puts it at (60 - 36) / 2 = 12.
    const int x = (r.left + r.right - kClefCell) / 2;
    const int y = (r.top + r.bottom - kClefCell) / 2;
    if (const win::HDC memory = win::CreateCompatibleDC(dc))
    {
        if (run.strip != nullptr)
        {
            // The old bitmap is selected back before the memory DC goes, so the strip is free to
            // be deleted when the dialog closes. A strip that failed to load leaves the button
            // white.
            const win::HGDIOBJ old = win::SelectObject(memory, run.strip);
            win::BitBlt(dc, x, y, kClefCell, kClefCell, memory, code * kClefCell, 0, win::SRCCOPY);
            win::SelectObject(memory, old);
        }
        // A code belongs to one family, so at most one button matches. SRCPAINT combines the mask
        // with the picture by OR: black mask pixels keep the clef and white ones cover it.
        if (code == run.selected && run.selectionMask != nullptr)
        {
            const win::HGDIOBJ old = win::SelectObject(memory, run.selectionMask);
            win::BitBlt(dc, x, y, kClefCell, kClefCell, memory, 0, 0, win::SRCPAINT);
            win::SelectObject(memory, old);
        }
        win::DeleteDC(memory);
    }
    win::FrameRect(dc, &r, win::GetSysColorBrush((item->itemState & win::ODS_SELECTED) ? win::COLOR_3DDKSHADOW
                                                                                      : win::COLOR_BTNSHADOW));
    return true;
}

int OnCommand(win::HWND dialog, ClefRun* run, int id, int code)
{
    // Typing in a field also chooses the option it belongs to. For the step count, a nonzero
    // number checks the note move and zero unchecks it again.
    if (code == win::EN_CHANGE)
    {
        if (run->filling)
            return 1;
        if (id == IDC_CLEF_SELECTION_EDIT1134)
            CheckRange(dialog, IDC_CLEF_SELECTION_THROUGH_MEASURE);
        else if (id == IDC_CLEF_SELECTION_EDIT1136)
            CheckRange(dialog, IDC_CLEF_SELECTION_THIS_MEASURE_PLUS);
        else if (id == IDC_CLEF_SELECTION_EDIT1142)
            win::CheckDlgButton(
                dialog, IDC_CLEF_SELECTION_MOVE_NOTES,
                win::GetDlgItemInt(dialog, id, nullptr, win::TRUE) != 0 ? win::BST_CHECKED
                                                                        : win::BST_UNCHECKED);
        return 1;
    }
    if (code != win::BN_CLICKED)
        return 0;
    for (int family = 0; family < kFamilies; ++family)
        if (id == kFamilyControls[family].button)
        {
            // Clicking a family selects the code it last showed, without stepping.
            Select(dialog, run, family, run->familyChoice[family]);
            return 1;
        }
    switch (id)
    {
    case IDC_CLEF_SELECTION_UP:
    case IDC_CLEF_SELECTION_DOWN:
        // Choosing a direction makes sense only with a note move, so it switches the move on.
        win::CheckDlgButton(dialog, IDC_CLEF_SELECTION_MOVE_NOTES, win::BST_CHECKED);
        return 1;
    case win::IDOK:
        // The caller's choice is written only on OK, so cancelling leaves it as it was.
        ReadChoice(dialog, *run, run->choice);
        win::EndDialog(dialog, 1);
        return 1;
    case win::IDCANCEL:
        win::EndDialog(dialog, 2);
        return 1;
    default:
        return 0;
    }
}

// Messages that arrive before WM_INITDIALOG has stored the run find a null pointer here, which is
// why the later cases test it.
win::INT_PTR ClefSelectionDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                  win::LPARAM lParam)
{
    auto* run = reinterpret_cast<ClefRun*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    switch (msg)
    {
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        run = reinterpret_cast<ClefRun*>(lParam);
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        ApplyFlatButtons(dialog);
        // Both bitmaps belong to the run from here until WM_DESTROY. They are loaded before Fill
        // asks the buttons to redraw.
        run->strip = win::LoadBitmap(gResourceModule, win::MAKEINTRESOURCE(IDB_CLEF_STRIP));
        run->selectionMask = win::LoadBitmap(gResourceModule, win::MAKEINTRESOURCE(IDB_CLEF_SELECTION));
        Fill(dialog, run);
        return 1;
    case win::WM_DRAWITEM:
    {
        const auto* item = reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam);
        if (!run || !item)
            return 0;
        return DrawClefFamilyButton(*run, item) ? 1 : DrawHelpButton(item);
    }
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_CLEF_SELECTION, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DESTROY:
        if (run)
        {
            if (run->strip != nullptr)
                win::DeleteObject(run->strip);
            if (run->selectionMask != nullptr)
                win::DeleteObject(run->selectionMask);
            run->strip = run->selectionMask = nullptr;
        }
        return 0;
    case win::WM_VSCROLL:
    {
        if (!run)
            return 0;
        const int request = win::LOWORD(wParam);
        // The bars serve only as up and down arrows: paging, thumb and end-of-scroll requests are
        // taken but change nothing.
        if (request != win::SB_LINEUP && request != win::SB_LINEDOWN)
            return 1;
        const auto bar = reinterpret_cast<win::HWND>(lParam);
        // The message carries the handle of the bar, which is compared with each family's bar to
        // find the one to step.
        for (int family = 0; family < kFamilies; ++family)
            if (bar == win::GetDlgItem(dialog, kFamilyControls[family].scrollBar))
                Select(dialog, run, family,
                       StepFamily(*run, family, request == win::SB_LINEUP ? 1 : -1));
        return 1;
    }
    case win::WM_COMMAND:
        if (!run)
            return 0;
        return OnCommand(dialog, run, win::LOWORD(wParam), win::HIWORD(wParam));
    default:
        return 0;
    }
}

} // namespace

// Returns 1 for OK and 2 otherwise. A missing view, choice or staff measure counts as cancelled,
// and so does a dialog that could not be run.
int RunClefSelectionDialog(ScoreView* view, ClefSelection* choice)
{
    if (!view || !choice || !view->location.staffMeasure)
        return 2;
    // May stay on the stack, because the modal call returns only after the dialog has ended.
    ClefRun run;
    run.choice = choice;
    run.view = view;
    // When an existing change is edited, its tick must be 0 as well; without gEditedClef only the
    // measure index counts.
    run.tabAllowed =
        view->location.measureIndex <= 1 && (!gEditedClef || gEditedClef->anchor.tick == 0);
    const win::INT_PTR result =
        RunModalDialogParam(view, nullptr, IDD_CLEF_SELECTION, ClefSelectionDlgProc,
                            reinterpret_cast<win::LPARAM>(&run));
    return result == 1 ? 1 : 2;
}
