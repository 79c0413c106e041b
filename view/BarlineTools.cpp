/*
 * Runs the two mouse tools for barlines, one that drags them and one that inserts them, and the
 * Shift Barlines dialog; the music itself is moved by the functions of BarlineShift.h. Both tools
 * arm the same tool kind, and the insert handler passes its calls on to the move handler while the
 * Move Barline button is selected. The dialog shares one ShiftDialogRun between its message
 * functions, set up before it opens. Its OK checks the fields and fills gShiftBarlines, which must
 * happen before ApplyShiftBarlines is called.
 */
#include "view/BarlineTools.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "resources/resource.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MeasurementFields.h"
#include "shell/Translation.h"
#include "view/BarlineShift.h"
#include "view/CategoryTools.h"
#include "view/DragOutline.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "win/controls.h"
#include "win/window.h"

#include <algorithm>
#include <cstdlib>

// While this is null, the insert tool arms with the arrow cursor instead.
win::HCURSOR gInsertBarlineCursor = nullptr;

namespace
{
// The tool kind both barline tools arm.
constexpr std::uint8_t kBarlineToolKind = 62;
constexpr std::uint8_t kMoveBarlineFlags = 1;
constexpr std::uint8_t kInsertBarlineFlags = 6;
// "Barline"
constexpr int kBarlineString = 79;
// Amounts below this cancel the dialog; the measure keeps this much.
constexpr int kShortestShift = 128;

// A missing tool record and a record with string id 0 both fall back to the general barline
// string.
int StatusString(const ToolRecord* tool)
{
    return tool && tool->stringId ? static_cast<int>(tool->stringId) : kBarlineString;
}

// The sub-palette is shown on every arming, so a rearm in the middle of mouse events brings it up
// too.
void ArmMoveBarline(const ToolRecord* tool)
{
    if (tool)
        tool->ShowSubPalette();
    ActivateTool(kBarlineToolKind, ArrowCursor(), kMoveBarlineFlags, nullptr, StatusString(tool));
}

void ArmInsertBarline(const ToolRecord* tool)
{
    ActivateTool(kBarlineToolKind, gInsertBarlineCursor ? gInsertBarlineCursor : ArrowCursor(),
                 kInsertBarlineFlags, nullptr, StatusString(tool));
}

// ---- the Shift Barlines dialog ----

struct ShiftDialogRun
{
    ScoreView* view = nullptr;
    // The first measure whose opening barline moves, counted from 1.
    int start = 0;
    // The largest shift allowed in either direction, in ticks; never negative.
    int limit = 0;
    int count = 0;
    // True while the code itself writes to the fields, so that OnShiftCommand does not take the
    // EN_CHANGE messages for typing.
    bool filling = false;
};

// Reads a signed number. Text that is no number gives 0, so a caller that must tell it from a
// typed 0 has to pass valid.
int ReadInt(win::HWND dialog, int id, bool* valid)
{
    win::BOOL ok = win::FALSE;
    const int value = static_cast<int>(win::GetDlgItemInt(dialog, id, &ok, win::TRUE));
    if (valid)
        *valid = ok != win::FALSE;
    return value;
}

void SelectRange(win::HWND dialog, int id)
{
    win::CheckRadioButton(dialog, IDC_SHIFT_BARLINES_TO_END_OF_PIECE,
                          IDC_SHIFT_BARLINES_THIS_BAR_PLUS, id);
}

// A field out of its range: a beep, the field selected, the dialog open.
int RefuseField(win::HWND dialog, int id)
{
    win::MessageBeep(win::MB_OK);
    const win::HWND edit = win::GetDlgItem(dialog, id);
    // The range 0 to -1 selects the whole text, so the next key typed replaces the refused value.
    win::SendMessage(edit, win::EM_SETSEL, 0, -1);
    win::SetFocus(edit);
    return 1;
}

void InitShiftDialog(win::HWND dialog, ShiftDialogRun* run)
{
    // Without this flag, filling the two bar fields below would send EN_CHANGE and switch the
    // choice away from "To end of piece".
    run->filling = true;
    SetDialogText(dialog, IDC_SHIFT_BARLINES_TO_END_OF_PIECE, "To end of piece");
    SetDialogText(dialog, IDC_SHIFT_BARLINES_THROUGH_BAR, "Through bar:");
    SetDialogText(dialog, IDC_SHIFT_BARLINES_THIS_BAR_PLUS, "This bar plus:");
    win::CheckRadioButton(dialog, IDC_SHIFT_BARLINES_LEFT, IDC_SHIFT_BARLINES_RIGHT,
                          IDC_SHIFT_BARLINES_LEFT);
    SelectRange(dialog, IDC_SHIFT_BARLINES_TO_END_OF_PIECE);
    win::SetDlgItemInt(dialog, IDC_SHIFT_BARLINES_FROM_BAR, static_cast<win::UINT>(run->start),
                       win::FALSE);
    // With start 5 of 20 measures this field runs from 6 to 20 and the next one from 0 to 15. For
    // the last measure start + 1 would pass the end, so the lower bound is held at the count.
    InitSpinField(dialog, IDC_SHIFT_BARLINES_EDIT3353, std::min(run->start + 1, run->count),
                  run->count, run->count, false);
    InitSpinField(dialog, IDC_SHIFT_BARLINES_EDIT3356, 0, std::max(run->count - run->start, 0), 0,
                  false);
    // The amount starts at 0, so an OK with the field untouched cancels.
    InitSpinField(dialog, IDC_SHIFT_BARLINES_AMOUNT_TICKS, -run->limit, run->limit, 0, true);
    run->filling = false;
}

// OK: the settings from the fields; 1 stored, 0 cancelled, -1 refused.
int ReadShiftDialog(win::HWND dialog, ShiftDialogRun* run, int* refusedField)
{
    bool valid = false;
    // The sign typed is dropped here; the Left and Right buttons alone decide the direction. An
    // entry of -256 with Right checked shifts 256 ticks to the right.
    const int amount = std::abs(ReadInt(dialog, IDC_SHIFT_BARLINES_AMOUNT_TICKS, &valid));
    if (!valid || amount > run->limit)
    {
        *refusedField = IDC_SHIFT_BARLINES_AMOUNT_TICKS;
        return -1;
    }
    // Stands when neither of the other two range buttons is checked, that is for "To end of
    // piece".
    int end = run->count;
    if (win::IsDlgButtonChecked(dialog, IDC_SHIFT_BARLINES_THROUGH_BAR) == win::BST_CHECKED)
    {
        end = ReadInt(dialog, IDC_SHIFT_BARLINES_EDIT3353, &valid);
        if (!valid || end < std::min(run->start + 1, run->count) || end > run->count)
        {
            *refusedField = IDC_SHIFT_BARLINES_EDIT3353;
            return -1;
        }
    }
    else if (win::IsDlgButtonChecked(dialog, IDC_SHIFT_BARLINES_THIS_BAR_PLUS) == win::BST_CHECKED)
    {
        const int plus = ReadInt(dialog, IDC_SHIFT_BARLINES_EDIT3356, &valid);
        if (!valid || plus < 0 || plus > run->count - run->start)
        {
            *refusedField = IDC_SHIFT_BARLINES_EDIT3356;
            return -1;
        }
        // Start 5 plus 3 ends at measure 8; plus 0 gives an end equal to the start, which the
        // "Through bar" field refuses unless the start is the last measure.
        end = run->start + plus;
    }
    // Tested after the range fields, so a bad bar number is still refused with a beep even when
    // the amount is too short to shift anything.
    if (amount < kShortestShift)
        return 0;
    // Left is taken unless Right is checked. For 256 ticks the stored amount is -256 for left and
    // 256 for right.
    const bool left =
        win::IsDlgButtonChecked(dialog, IDC_SHIFT_BARLINES_RIGHT) != win::BST_CHECKED;
    gShiftBarlines.startMeasure = run->start;
    gShiftBarlines.endMeasure = end;
    gShiftBarlines.amount = left ? -amount : amount;
    // Cleared as soon as the settings are stored, before the shift runs and whether or not it then
    // moves anything.
    if (run->view && run->view->document)
        run->view->document->repeatsAnalysed = 0;
    return 1;
}

int OnShiftCommand(win::HWND dialog, ShiftDialogRun* run, int id, int code)
{
    if (code == win::EN_CHANGE)
    {
        // Typing in a bar field picks the range button it belongs to; changes made by the code are
        // swallowed here.
        if (run->filling)
            return 1;
        if (id == IDC_SHIFT_BARLINES_EDIT3353)
            SelectRange(dialog, IDC_SHIFT_BARLINES_THROUGH_BAR);
        else if (id == IDC_SHIFT_BARLINES_EDIT3356)
            SelectRange(dialog, IDC_SHIFT_BARLINES_THIS_BAR_PLUS);
        return 1;
    }
    // Enter and Escape arrive with this same code, as IDOK and IDCANCEL, so they take the button
    // paths below.
    if (code != win::BN_CLICKED)
        return 0;
    switch (id)
    {
    case win::IDOK:
    {
        int refused = 0;
        const int result = ReadShiftDialog(dialog, run, &refused);
        // Returns without EndDialog, which keeps the dialog open for a correction.
        if (result < 0)
            return RefuseField(dialog, refused);
        win::EndDialog(dialog, result);
        return 1;
    }
    case win::IDCANCEL:
        win::EndDialog(dialog, 0);
        return 1;
    default:
        return 0;
    }
}

int OnShiftSpin(win::HWND dialog, ShiftDialogRun* run, win::WPARAM wParam, win::LPARAM lParam)
{
    const int request = win::LOWORD(wParam);
    if (request != win::SB_LINEUP && request != win::SB_LINEDOWN)
        return 1;
    const auto bar = reinterpret_cast<win::HWND>(lParam);
    const bool down = request == win::SB_LINEDOWN;
    // The flag mutes the EN_CHANGE a step causes, so the bar field cases select their range button
    // themselves.
    run->filling = true;
    switch (win::GetDlgCtrlID(bar))
    {
    case IDC_SHIFT_BARLINES_AMOUNT_TICKS_SPIN:
        StepSpinFieldLimited(dialog, bar, down, -run->limit, false, run->limit);
        break;
    case IDC_SHIFT_BARLINES_EDIT3353_SPIN:
        StepSpinFieldLimited(dialog, bar, down, std::min(run->start + 1, run->count), false,
                             run->count);
        SelectRange(dialog, IDC_SHIFT_BARLINES_THROUGH_BAR);
        break;
    case IDC_SHIFT_BARLINES_EDIT3356_SPIN:
        StepSpinFieldLimited(dialog, bar, down, 0, false, std::max(run->count - run->start, 0));
        SelectRange(dialog, IDC_SHIFT_BARLINES_THIS_BAR_PLUS);
        break;
    default:
        break;
    }
    run->filling = false;
    return 1;
}
} // namespace

bool MoveBarlineSelected()
{
    // Both the main tool and the sub-palette button must match; InsertBarlineToolHandler tests
    // just the button.
    return CurrentMainTool() == kBarlineButton && gBTool.selected == kMoveBarlineButton;
}

int MoveBarlineToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                           win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    // An event that finds the view without an armed tool is treated as a rearm, which arms the
    // tool and then still hands the same message to the edit handler, so the click is not lost.
    if (phase == kToolEvent && !(view && view->toolArmed))
        phase = kToolRearm;
    switch (phase)
    {
    case kToolPicked:
        ArmMoveBarline(tool);
        return 0;
    case kToolRearm:
        ArmMoveBarline(tool);
        return view ? EditMouseHandler(view, window, message, wParam, lParam) : 0;
    case kToolEvent:
        // Barlines are dragged and dropped by the edit handler; the drop
        // shifts them while this tool is selected.
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 0;
    default:
        return 0;
    }
}

int InsertBarlineToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                             win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (gBTool.selected == kMoveBarlineButton)
        return MoveBarlineToolHandler(view, phase, tool, window, message, wParam, lParam);
    const bool armed = view && view->toolArmed;
    switch (phase)
    {
    case kToolPicked:
    case kToolRearm:
        // Arming is skipped when the view already has an armed tool. Unlike the move tool, a rearm
        // here does not pass the message on.
        if (!armed)
            ArmInsertBarline(tool);
        return 0;
    case kToolDropped:
        if (armed)
            DeactivateTool();
        return 0;
    case kToolEvent:
        break;
    default:
        return 0;
    }
    if (!view)
        return 0;
    if (!armed)
        ArmInsertBarline(tool);
    if (message != win::WM_LBUTTONDOWN)
        return EditMouseHandler(view, window, message, wParam, lParam);
    // Scroll view shows no real measures to cut.
    if (view->scrollView)
        return 1;
    // The mouse position must be tracked first, because InsertBarlineAtClick cuts at the view's
    // insertion point and takes no coordinates.
    TrackViewMouse(view, lParam, 1);
    InsertBarlineAtClick(view);
    return 1;
}

win::INT_PTR ShiftBarlinesDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                  win::LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, so the scroll and command cases test it.
    auto* run = reinterpret_cast<ShiftDialogRun*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    switch (message)
    {
    case win::WM_DRAWITEM:
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_HELP:
        return HelpForControl(dialog, IDD_SHIFT_BARLINES,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_INITDIALOG:
        HideHelpButtonIfNoHelp(dialog, nullptr);
        run = reinterpret_cast<ShiftDialogRun*>(lParam);
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        if (!run)
            return 1;
        ApplyFlatButtons(dialog);
        InitShiftDialog(dialog, run);
        return 0;
    case win::WM_VSCROLL:
        return run ? OnShiftSpin(dialog, run, wParam, lParam) : 0;
    case win::WM_COMMAND:
        return run ? OnShiftCommand(dialog, run, win::LOWORD(wParam), win::HIWORD(wParam)) : 0;
    default:
        return 0;
    }
}

int RunShiftBarlinesDialog(ScoreView* view, int measure)
{
    if (!view || !view->document)
        return 0;
    // Lives on this stack frame, which is enough because the dialog is modal and ends before the
    // function returns.
    ShiftDialogRun run;
    run.view = view;
    run.count = view->document->measureCount;
    run.start = measure > 0 ? measure : view->location.measureIndex;
    // The upper bound is at least 1 because std::clamp needs its bounds in order, even with a
    // measure count of 0.
    run.start = std::clamp(run.start, 1, std::max(run.count, 1));
    const MeasureColumn* column = ColumnAt(view->document, run.start);
    // A measure of 1024 ticks allows shifts up to 896. A missing column, or one of 128 ticks or
    // less, gives 0, and then no shift can be stored.
    run.limit = std::max((column ? column->length : 0) - kShortestShift, 0);
    const win::INT_PTR result =
        RunModalDialogParam(view, nullptr, IDD_SHIFT_BARLINES, ShiftBarlinesDlgProc,
                            reinterpret_cast<win::LPARAM>(&run));
    // Cancel, a too short amount and a dialog that failed to open all end here, before
    // gShiftBarlines is used.
    if (result != 1)
        return 0;
    return ApplyShiftBarlines(view);
}
