// The Key Selection dialog: key buttons, mode, range and action controls
// over a KeySelection that the caller applies on OK.
#include "signs/KeyEditing.h"

#include "resources/resource.h"
#include "shell/Help.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "view/ScoreView.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/library.h"
#include "win/resource.h"
#include "win/window.h"

namespace
{

constexpr int kFirstKeyButton = IDC_KEY_SELECTION_BUTTON1105;
constexpr int kLastKeyButton = IDC_KEY_SELECTION_BUTTON1119;
// Fifteen consecutive ids, so a key is its button's id minus the first: 1105 is key 0, and 1112 is
// key 7 with no accidentals. The two tables below use the same index.
constexpr int kKeyButtons = kLastKeyButton - kFirstKeyButton + 1;

// Icons and tool tip strings of the key buttons, seven flats to seven
// sharps.
constexpr int kKeyIcons[kKeyButtons] = {673, 672, 671, 669, 668, 667, 666, 674,
                                        675, 676, 677, 678, 679, 680, 681};
constexpr int kKeyTips[kKeyButtons] = {1414, 1483, 1437, 1371, 1452, 1392, 1460, 1411,
                                       1482, 1436, 1369, 1451, 1391, 1461, 1415};

// Lives on the stack of RunKeySelectionDialog and reaches the dialog procedure through the
// creation parameter. It stays valid because the dialog is modal.
struct KeyRun
{
    KeySelection* choice = nullptr;
    ScoreView* view = nullptr;
    // Set while the controls are filled, so that their notifications do not
    // count as the user's.
    bool filling = false;
};

// Looks at the buttons directly, since range clicks are not recorded in the choice. With none
// checked, the first range is taken.
int CheckedRangeButton(win::HWND dialog)
{
    for (int id : {IDC_KEY_SELECTION_UP_TO_FIRST_KEY_CHANGE, IDC_KEY_SELECTION_THIS_MEASURE_ONLY,
                   IDC_KEY_SELECTION_TO_END_OF_PIECE, IDC_KEY_SELECTION_THROUGH_MEASURE,
                   IDC_KEY_SELECTION_THIS_MEASURE_PLUS})
        if (win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED)
            return id;
    return IDC_KEY_SELECTION_UP_TO_FIRST_KEY_CHANGE;
}

void CheckRange(win::HWND dialog, int id)
{
    // Checks one button and clears the others between the two ids, so the range ids must stay
    // consecutive with these two at the ends.
    win::CheckRadioButton(dialog, IDC_KEY_SELECTION_UP_TO_FIRST_KEY_CHANGE,
                          IDC_KEY_SELECTION_THIS_MEASURE_PLUS, id);
}

void ShowTranspose(win::HWND dialog, bool transpose)
{
    win::CheckDlgButton(dialog, IDC_KEY_SELECTION_TRANSPOSE,
                        transpose ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::CheckDlgButton(dialog, IDC_KEY_SELECTION_NO_TRANSPOSE_KEEP_ORIGINAL,
                        transpose ? win::BST_UNCHECKED : win::BST_CHECKED);
    // Direction and chord symbols matter only when notes move, so they are greyed out otherwise.
    EnableDlgItems(dialog, transpose ? win::TRUE : win::FALSE,
                   {IDC_KEY_SELECTION_UP, IDC_KEY_SELECTION_DOWN,
                    IDC_KEY_SELECTION_TRANSPOSE_CHORD_SYMBOLS});
}

// A change within the measure is for this staff only.
void ShowWithin(win::HWND dialog, KeySelection* choice, bool within)
{
    choice->within = within ? 1 : 0;
    if (within)
        choice->allStaves = 0;
    win::CheckRadioButton(dialog, IDC_KEY_SELECTION_CHANGE_FROM_START_OF_MEASURE,
                          IDC_KEY_SELECTION_INSERT_KEY_CHANGE_WITHIN,
                          within ? IDC_KEY_SELECTION_INSERT_KEY_CHANGE_WITHIN
                                 : IDC_KEY_SELECTION_CHANGE_FROM_START_OF_MEASURE);
    win::CheckDlgButton(dialog, IDC_KEY_SELECTION_ALL_STAVES,
                        choice->allStaves ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::EnableWindow(win::GetDlgItem(dialog, IDC_KEY_SELECTION_ALL_STAVES),
                      within ? win::FALSE : win::TRUE);
}

void Fill(win::HWND dialog, KeyRun* run)
{
    KeySelection* choice = run->choice;
    // Setting the text of an edit control sends EN_CHANGE before the call returns. Without this
    // flag, filling the two number fields would move the range selection to This measure plus,
    // undoing the CheckRange above them.
    run->filling = true;
    InitKeyButtons(dialog);
    // A key outside 0 to 14 is shown as 7, but the choice keeps its own value until a key button
    // is clicked.
    const int key = choice->key >= 0 && choice->key < kKeyButtons ? choice->key : 7;
    win::CheckRadioButton(dialog, kFirstKeyButton, kLastKeyButton, kFirstKeyButton + key);
    win::CheckRadioButton(dialog, IDC_KEY_SELECTION_MAJOR, IDC_KEY_SELECTION_MINOR,
                          choice->minor ? IDC_KEY_SELECTION_MINOR : IDC_KEY_SELECTION_MAJOR);
    CheckRange(dialog, choice->rangeButton);
    // The through field opens at the current measure and the plus field at 0, whatever numbers the
    // choice brought along.
    win::SetDlgItemInt(dialog, IDC_KEY_SELECTION_EDIT1134,
                       static_cast<win::UINT>(run->view->location.measureIndex), win::FALSE);
    win::SetDlgItemInt(dialog, IDC_KEY_SELECTION_EDIT1136, 0, win::FALSE);
    win::CheckRadioButton(dialog, IDC_KEY_SELECTION_UP, IDC_KEY_SELECTION_DOWN,
                          choice->down ? IDC_KEY_SELECTION_DOWN : IDC_KEY_SELECTION_UP);
    ShowTranspose(dialog, choice->transpose != 0);
    win::CheckDlgButton(dialog, IDC_KEY_SELECTION_TRANSPOSE_CHORD_SYMBOLS,
                        choice->chordSymbols ? win::BST_CHECKED : win::BST_UNCHECKED);
    // Comes last because it settles both the check mark and the enabled state of All staves from
    // the within setting.
    ShowWithin(dialog, choice, choice->within != 0);
    run->filling = false;
}

// Clicks on key, mode, action and start buttons go into the choice at once; range and numbers wait
// for OK. Returns 1 for a notification it has dealt with and 0 for the rest.
int OnCommand(win::HWND dialog, KeyRun* run, int id, int code)
{
    KeySelection* choice = run->choice;
    if (code == win::EN_CHANGE)
    {
        if (run->filling)
            return 1;
        // Typing a number selects the range that uses it, so the user need not click the button as
        // well.
        if (id == IDC_KEY_SELECTION_EDIT1134)
            CheckRange(dialog, IDC_KEY_SELECTION_THROUGH_MEASURE);
        else if (id == IDC_KEY_SELECTION_EDIT1136)
            CheckRange(dialog, IDC_KEY_SELECTION_THIS_MEASURE_PLUS);
        return 1;
    }
    if (code != win::BN_CLICKED)
        return 0;
    if (id >= kFirstKeyButton && id <= kLastKeyButton)
    {
        // The buttons follow the key numbering: a click on 1114 gives key 9, two sharps.
        choice->key = id - kFirstKeyButton;
        return 1;
    }
    switch (id)
    {
    case IDC_KEY_SELECTION_MAJOR:
    case IDC_KEY_SELECTION_MINOR:
        choice->minor = id == IDC_KEY_SELECTION_MINOR ? 1 : 0;
        return 1;
    case IDC_KEY_SELECTION_ALL_STAVES:
        choice->allStaves = win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED ? 1 : 0;
        return 1;
    case IDC_KEY_SELECTION_TRANSPOSE_CHORD_SYMBOLS:
        choice->chordSymbols = win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED ? 1 : 0;
        return 1;
    case IDC_KEY_SELECTION_TRANSPOSE:
    case IDC_KEY_SELECTION_NO_TRANSPOSE_KEEP_ORIGINAL:
        choice->transpose = id == IDC_KEY_SELECTION_TRANSPOSE ? 1 : 0;
        ShowTranspose(dialog, choice->transpose != 0);
        return 1;
    case IDC_KEY_SELECTION_UP:
    case IDC_KEY_SELECTION_DOWN:
        choice->down = id == IDC_KEY_SELECTION_DOWN ? 1 : 0;
        // A direction implies transposing, so the action is switched along with it and the
        // dependent controls are enabled.
        choice->transpose = 1;
        ShowTranspose(dialog, true);
        return 1;
    case IDC_KEY_SELECTION_CHANGE_FROM_START_OF_MEASURE:
        // Set before ShowWithin, which draws the All staves check from this field. Going back to
        // the start of the measure therefore always offers all staves again.
        choice->allStaves = 1;
        ShowWithin(dialog, choice, false);
        return 1;
    case IDC_KEY_SELECTION_INSERT_KEY_CHANGE_WITHIN:
        ShowWithin(dialog, choice, true);
        return 1;
    case win::IDOK:
    {
        choice->rangeButton = CheckedRangeButton(dialog);
        // With no place to report an error, GetDlgItemInt gives 0 for an empty field or text that
        // is not a number, so both values can reach the range code as 0.
        choice->throughMeasure = static_cast<int>(
            win::GetDlgItemInt(dialog, IDC_KEY_SELECTION_EDIT1134, nullptr, win::FALSE));
        choice->plusMeasures = static_cast<int>(
            win::GetDlgItemInt(dialog, IDC_KEY_SELECTION_EDIT1136, nullptr, win::FALSE));
        choice->within = win::IsDlgButtonChecked(dialog, IDC_KEY_SELECTION_INSERT_KEY_CHANGE_WITHIN) ==
                                 win::BST_CHECKED
                             ? 1
                             : 0;
        // The value given here becomes the result of the modal run: 1 keeps the edited choice, and
        // 2 makes RunKeySelectionDialog restore the old one.
        win::EndDialog(dialog, 1);
        return 1;
    }
    case win::IDCANCEL:
        win::EndDialog(dialog, 2);
        return 1;
    default:
        // The range buttons keep their own check until OK reads it.
        return 0;
    }
}

win::INT_PTR KeySelectionDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                 win::LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, and a dialog can receive messages before
    // that; hence the check in WM_COMMAND.
    auto* run = reinterpret_cast<KeyRun*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    switch (msg)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_KEY_SELECTION, reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        run = reinterpret_cast<KeyRun*>(lParam);
        // Stored before Fill, because the notifications sent while filling come back through this
        // procedure and need the run to see its filling flag.
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        ApplyFlatButtons(dialog);
        Fill(dialog, run);
        // A nonzero result lets the system give the focus to the first suitable control.
        return 1;
    case win::WM_COMMAND:
        if (!run)
            return 0;
        return OnCommand(dialog, run, win::LOWORD(wParam), win::HIWORD(wParam));
    default:
        return 0;
    }
}

} // namespace

void InitKeyButtons(win::HWND dialog)
{
    // The tool tip window is owned by the dialog and is destroyed with it. If it cannot be made,
    // the buttons still get their icons.
    const win::HWND tips =
        win::CreateWindowEx(0, win::TOOLTIPS_CLASS, nullptr, win::TTS_ALWAYSTIP, 0, 0, 0, 0, dialog,
                            nullptr, gInstance, nullptr);
    // Icons come from a module: the program's own without a resource one.
    const win::HINSTANCE module = gResourceModule ? gResourceModule : win::GetModuleHandle(nullptr);
    for (int i = 0; i < kKeyButtons; ++i)
    {
        const win::HWND button = win::GetDlgItem(dialog, kFirstKeyButton + i);
        // A dialog may lack some of the key buttons; those are passed over and the others keep
        // their index.
        if (!button)
            continue;
        const win::HANDLE icon = win::LoadImage(module, win::MAKEINTRESOURCE(kKeyIcons[i]),
                                                win::IMAGE_ICON, 0, 0, 0);
        if (icon)
            win::SendMessage(button, win::BM_SETIMAGE, win::IMAGE_ICON,
                             reinterpret_cast<win::LPARAM>(icon));
        if (!tips)
            continue;
        // One buffer serves all the buttons, as the tool tip control copies the text when the tool
        // is added. If the string cannot be loaded, the text stays empty.
        char text[128] = {};
        win::LoadString(gResourceModule, static_cast<win::UINT>(kKeyTips[i]), text, sizeof text);
        win::TOOLINFO tool;
        // The first flag says that uId holds a window handle, the second lets the tool tip control
        // watch the button's mouse messages itself, so the dialog need not relay them.
        tool.uFlags = win::TTF_IDISHWND | win::TTF_SUBCLASS;
        tool.hwnd = dialog;
        tool.uId = reinterpret_cast<win::UINT_PTR>(button);
        tool.lpszText = text;
        win::SendMessage(tips, win::TTM_ADDTOOL, 0, reinterpret_cast<win::LPARAM>(&tool));
    }
}

int RunKeySelectionDialog(ScoreView* view, KeySelection* choice)
{
    if (!view || !choice || !view->location.staff || !view->location.staffMeasure)
        return 2;
    KeyRun run;
    run.choice = choice;
    run.view = view;
    // The handlers write into the caller's choice while the dialog is open, so a copy is needed to
    // undo them after Cancel or a failed start.
    KeySelection before = *choice;
    const win::INT_PTR result =
        RunModalDialogParam(view, nullptr, IDD_KEY_SELECTION, KeySelectionDlgProc,
                            reinterpret_cast<win::LPARAM>(&run));
    if (result == 1)
        return 1;
    // Any other end leaves the choice as it came.
    *choice = before;
    return 2;
}
