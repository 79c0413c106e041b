/*
 * Runs the modal dialog that sets key, mode and time signature together. RunSetupKeyTimeDialog
 * keeps the state on its stack, and the window procedure reaches it through DWLP_USER. Before a
 * step or OK the controls are read into the values, and after a step or a refused OK the values
 * are shown again. The SetupKeyTimeDlg functions other than the window procedure work on those
 * values, not on controls: opening fills them from the view's measure and saves its location, OK
 * writes them to the document, and Cancel puts the location back.
 */
#include "signs/TimeSetupDialog.h"

#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFonts.h"
#include "render/SpacingSegments.h"
#include "shell/DialogRunners.h"
#include "shell/DialogUtilities.h"
#include "shell/Help.h"
#include "shell/MeasurementFields.h"
#include "shell/UserInterfaceServices.h"
#include "signs/KeyCommands.h"
#include "signs/KeyEditing.h"
#include "signs/SignRange.h"
#include "signs/TimeSignature.h"
#include "signs/TimeSignatureDialog.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>

// Ordered from seven flats to seven sharps, so the row index is the key value: 7 is C, 8 is G. The
// ids must stay consecutive from FirstKey, because a click finds its key by subtraction. The text
// in each row is the fallback for a tooltip string that does not load.
const KeyButton kKeyButtons[kKeyButtonCount] = {
    {1105, 673, 1414, "C-flat (A-flat Minor)"},
    {1106, 672, 1483, "G-flat (E-flat Minor)"},
    {1107, 671, 1437, "D-flat (B-flat Minor)"},
    {1108, 669, 1371, "A-flat (F Minor)"},
    {1109, 668, 1452, "E-flat (C Minor)"},
    {1110, 667, 1392, "B-flat (G Minor)"},
    {1111, 666, 1460, "F (D Minor)"},
    {1112, 674, 1411, "C (A Minor)"},
    {1113, 675, 1482, "G (E Minor)"},
    {1114, 676, 1436, "D (B Minor)"},
    {1115, 677, 1369, "A (F-sharp Minor)"},
    {1116, 678, 1451, "E (C-sharp Minor)"},
    {1117, 679, 1391, "B (G-sharp Minor)"},
    {1118, 680, 1461, "F-sharp (D-sharp Minor)"},
    {1119, 681, 1415, "C-sharp (A-sharp Minor)"},
};

namespace
{
void CheckKey(SetupKeyTimeValues* values)
{
    // Every flag is rewritten, so the earlier choice is cleared in the same pass; a key outside 0
    // to 14 would leave no button checked.
    for (int i = 0; i < kKeyButtonCount; ++i)
        values->keyButtons[i].checked = i == values->key ? 1 : 0;
}

void SetMinorMode(ScoreDocument* document, int minor)
{
    // Starts at 1, so staff 0 keeps its settings; on the others only the mode bit changes.
    for (int s = 1; s <= document->staffCount; ++s)
        if (Staff* staff = document->StaffAt(s))
            staff->settingsA = static_cast<std::uint16_t>(
                minor ? staff->settingsA | kStaffMinorMode : staff->settingsA & ~kStaffMinorMode);
}
} // namespace

void InitKeyButtons(KeyButtonState buttons[kKeyButtonCount])
{
    for (int i = 0; i < kKeyButtonCount; ++i)
    {
        buttons[i].icon = kKeyButtons[i].icon;
        // A result of 0 or less means no string was loaded. The built-in text then takes its
        // place, cut to the buffer if it is too long.
        if (LoadUiString(kKeyButtons[i].tooltipString, buttons[i].tooltip,
                         sizeof buttons[i].tooltip) <= 0)
            std::snprintf(buttons[i].tooltip, sizeof buttons[i].tooltip, "%s",
                          kKeyButtons[i].tooltip);
    }
}

void SetupKeyTimeDlgOpen(ScoreView* view, SetupKeyTimeValues* values)
{
    if (!values)
        return;
    *values = SetupKeyTimeValues{};
    InitKeyButtons(values->keyButtons);
    if (view)
    {
        // OK and Cancel both return to this location, so it is saved while the view still stands
        // where the dialog was opened.
        SaveViewLocation(&values->opened, view);
        // With no measure at the location the defaults stand: key 7 with 4 beats of unit 10, which
        // is C in 4/4.
        if (const StaffMeasure* cell = view->location.staffMeasure)
        {
            values->key = cell->Key();
            values->beats = cell->beats;
            values->unit = cell->beatShift;
            values->common = (cell->clefKey & StaffMeasure::kSymbolTime) ? 1 : 0;
        }
        // The mode is read from staff 1 alone, although OK writes it to every staff from 1 up.
        const Staff* first = view->document ? view->document->StaffAt(1) : nullptr;
        values->minor = first && (first->settingsA & kStaffMinorMode) ? 1 : 0;
    }
    // These follow from the beats and unit, so they are worked out after the measure has had its
    // say.
    values->commonEnabled = KeepsCommonFlag(values->beats, values->unit);
    values->unitGlyph = BeatUnitGlyph(values->unit);
    CheckKey(values);
}

void SetupKeyTimeDlgScroll(SetupKeyTimeValues* values, int scrollBar, int code)
{
    if (!values)
        return;
    // The upper bound keeps beats << unit within 65536 and the beats within 32: unit 10 allows
    // min(64, 32) = 32, unit 12 allows min(16, 32) = 16. The clamp keeps the shift count in range.
    if (scrollBar == SetupDlgId::BeatsScroll)
        StepValueWithin(&values->beats, code == kSpinDown, 1,
                        std::min(65536 >> std::clamp(values->unit, 0, 16), 32));
    else if (scrollBar == SetupDlgId::UnitScroll)
    {
        // Both values go in by address, so the beats may change together with the unit; the glyph
        // is looked up again afterwards.
        StepBeatUnit(&values->beats, &values->unit, code);
        values->unitGlyph = BeatUnitGlyph(values->unit);
    }
    else
        return;
    // Only the enabling is updated. A common flag that no longer suits the meter stays in the
    // values and is dropped by ChangeBeatsPerMeasure.
    values->commonEnabled = KeepsCommonFlag(values->beats, values->unit);
}

void SetupKeyTimeDlgKeyClicked(SetupKeyTimeValues* values, int id, int checked)
{
    if (!values || !checked || id < SetupDlgId::FirstKey || id > SetupDlgId::LastKey)
        return;
    // Id 1113, for example, gives 1113 - 1105 = 8, the G row of the table.
    values->key = id - SetupDlgId::FirstKey;
    CheckKey(values);
}

int SetupKeyTimeDlgOk(ScoreView* view, SetupKeyTimeValues* values)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !values)
        return 0;
    // Restored from a copy, so values->opened is still there for another OK or a Cancel if the
    // change is refused.
    ViewLocation opened = values->opened;
    RestoreViewLocation(&opened);
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    // The time goes first because it is the step that can be refused: on 0 neither mode nor key
    // has been written and the dialog stays open. The explicit end carries the meter past later
    // changes, where -1 would stop at the next one.
    const int done = ChangeBeatsPerMeasure(view, values->beats, values->unit, values->common,
                                           document->measureCapacity - 1);
    RestoreViewLocation(&saved);
    if (!done)
        return 0;
    SetMinorMode(document, values->minor);
    for (int s = 1; s <= document->staffCount; ++s)
    {
        // Only the end of the range is used.
        const SignRange range = FindSignRange(document, SignKind::Key, SignRangeKind::ToEndOfPiece,
                                              s, view->location.measureIndex, 0, 0);
        SetKeyInMeasures(document->StaffAt(s), 1, 0, range.endMeasure, values->key, 0);
    }
    if (view->location.system)
        UpdateSystemMeasureWidths(view->location.system, document);
    // Every system of the page takes the new key and time now, as a paint
    // would lay them out, so that the new score is the same whether or not
    // a window showed it.
    if (ScorePage* page = view->layoutPage ? view->layoutPage : view->location.page)
    {
        // The view's own system is left out of the loop because it was updated just above.
        for (ScoreObject* s = page->firstSystem; s; s = s->next)
            if (s != view->location.system)
                UpdateSystemMeasureWidths(static_cast<ScoreSystem*>(s), document);
        LayoutPageSystems(page, view);
        view->layoutFlags[0] = view->layoutFlags[1] = 0;
    }
    RepaintViewsSharingPages(view);
    SetDocumentModified(document);
    return 1;
}

int SetupKeyTimeDlgCancel(ScoreView* view, SetupKeyTimeValues* values)
{
    if (view && values)
    {
        ViewLocation opened = values->opened;
        RestoreViewLocation(&opened);
    }
    return kDialogCancel;
}

namespace
{
constexpr int kMostBeats = 32;
// The same length limit that SetupKeyTimeDlgScroll applies; it and kMostBeats must agree with the
// numbers there.
constexpr int kBeatsSpinLimit = 65536;

void ShowSetup(win::HWND dialog, SetupKeyTimeRun* run)
{
    const SetupKeyTimeValues& v = run->values;
    // Setting the beats text makes the edit control send EN_CHANGE at once. The flag tells the
    // handler that the program, not the user, changed it.
    run->filling = true;
    win::CheckRadioButton(dialog, SetupDlgId::FirstKey, SetupDlgId::LastKey,
                          SetupDlgId::FirstKey + v.key);
    win::CheckRadioButton(dialog, SetupDlgId::Major, SetupDlgId::Minor,
                          v.minor ? SetupDlgId::Minor : SetupDlgId::Major);
    win::SetDlgItemInt(dialog, SetupDlgId::Beats, static_cast<win::UINT>(v.beats), win::FALSE);
    // The glyph code is passed as a one-character string, which only looks like a note in the
    // music font.
    const char glyph[2] = {static_cast<char>(v.unitGlyph), '\0'};
    win::SetDlgItemText(dialog, SetupDlgId::UnitGlyph, glyph);
    win::CheckDlgButton(dialog, SetupDlgId::CommonCut,
                        v.common ? win::BST_CHECKED : win::BST_UNCHECKED);
    win::EnableWindow(win::GetDlgItem(dialog, SetupDlgId::CommonCut),
                      v.commonEnabled ? win::TRUE : win::FALSE);
    run->filling = false;
}

void ReadSetup(win::HWND dialog, SetupKeyTimeRun* run)
{
    // Key and unit are not read here: the key buttons and the unit bar put them straight into the
    // values.
    SetupKeyTimeValues& v = run->values;
    // Empty or non-numeric text reads as 0. Such a value is refused at OK, since
    // IsValidTimeSignature needs at least one beat.
    v.beats = static_cast<int>(win::GetDlgItemInt(dialog, SetupDlgId::Beats, nullptr, win::FALSE));
    v.common = win::IsDlgButtonChecked(dialog, SetupDlgId::CommonCut) == win::BST_CHECKED ? 1 : 0;
    v.minor = win::IsDlgButtonChecked(dialog, SetupDlgId::Minor) == win::BST_CHECKED ? 1 : 0;
}

void MakeGlyphFont(win::HWND dialog, SetupKeyTimeRun* run)
{
    run->glyphFont = CreateUnitGlyphFont();
    // If the font could not be made, the control keeps the font it has.
    if (run->glyphFont)
        win::SendDlgItemMessage(dialog, SetupDlgId::UnitGlyph, win::WM_SETFONT,
                                reinterpret_cast<win::WPARAM>(run->glyphFont), 0);
}

void Close(win::HWND dialog, SetupKeyTimeRun* run, int result)
{
    // EndDialog only marks the dialog to close, so its controls still exist for the lines below.
    win::EndDialog(dialog, result);
    // The control gives up the font before it is deleted, and the cleared pointer keeps
    // RunSetupKeyTimeDialog from deleting it again.
    if (run->glyphFont)
    {
        win::SendDlgItemMessage(dialog, SetupDlgId::UnitGlyph, win::WM_SETFONT, 0, 0);
        win::DeleteObject(run->glyphFont);
        run->glyphFont = nullptr;
    }
}
} // namespace

win::INT_PTR SetupKeyTimeDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                 win::LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer; messages can arrive before that, hence the
    // tests of run below.
    auto* run = reinterpret_cast<SetupKeyTimeRun*>(win::GetWindowLongPtr(dialog, win::DWLP_USER));
    switch (msg)
    {
    case win::WM_INITDIALOG:
        run = reinterpret_cast<SetupKeyTimeRun*>(lParam);
        win::SetWindowLongPtr(dialog, win::DWLP_USER, lParam);
        ApplyFlatButtons(dialog);
        InitKeyButtons(dialog);
        MakeGlyphFont(dialog, run);
        ShowSetup(dialog, run);
        HideHelpButtonIfNoHelp(dialog, nullptr);
        return 1;
    case win::WM_HELP:
        return HelpForControl(dialog, kSetupKeyTimeDialog,
                              reinterpret_cast<const win::HELPINFO*>(lParam));
    case win::WM_DRAWITEM:
        if (wParam == SetupDlgId::UnitGlyph)
            return DrawUnitGlyph(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
        return DrawHelpButton(reinterpret_cast<const win::DRAWITEMSTRUCT*>(lParam));
    case win::WM_VSCROLL:
    {
        if (!run)
            return 0;
        const int request = win::LOWORD(wParam);
        // Only single line steps count. Other requests, such as the SB_ENDSCROLL that ends a
        // scroll, are consumed without effect.
        if (request != win::SB_LINEUP && request != win::SB_LINEDOWN)
            return 1;
        // Picks up typed beats and the check boxes first; otherwise the step would start from old
        // values and ShowSetup would overwrite what the user entered.
        ReadSetup(dialog, run);
        const auto bar = reinterpret_cast<win::HWND>(lParam);
        const bool down = request == win::SB_LINEDOWN;
        SetupKeyTimeValues& v = run->values;
        // The beats bar steps through the spin field helper, with the bound used in
        // SetupKeyTimeDlgScroll; the unit bar goes through that function itself.
        if (win::GetDlgCtrlID(bar) == SetupDlgId::BeatsScroll)
            v.beats = StepSpinFieldLimited(
                dialog, bar, down, 1, false,
                std::min(kBeatsSpinLimit >> std::clamp(v.unit, 0, 16), kMostBeats));
        else
            SetupKeyTimeDlgScroll(&v, win::GetDlgCtrlID(bar), down ? kSpinDown : kSpinUp);
        v.commonEnabled = KeepsCommonFlag(v.beats, v.unit);
        ShowSetup(dialog, run);
        return 1;
    }
    case win::WM_COMMAND:
    {
        if (!run)
            return 0;
        const int id = win::LOWORD(wParam);
        const int code = win::HIWORD(wParam);
        SetupKeyTimeValues& v = run->values;
        if (code == win::EN_CHANGE)
        {
            if (id == SetupDlgId::Beats && !run->filling)
            {
                v.beats = static_cast<int>(win::GetDlgItemInt(dialog, id, nullptr, win::FALSE));
                v.commonEnabled = KeepsCommonFlag(v.beats, v.unit);
                // Enabled directly instead of through ShowSetup, which would rewrite the field
                // while the user is typing in it.
                win::EnableWindow(win::GetDlgItem(dialog, SetupDlgId::CommonCut),
                                  v.commonEnabled ? win::TRUE : win::FALSE);
            }
            return 1;
        }
        if (code != win::BN_CLICKED)
            return 0;
        if (id >= SetupDlgId::FirstKey && id <= SetupDlgId::LastKey)
        {
            SetupKeyTimeDlgKeyClicked(&v, id,
                                      win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED);
            return 1;
        }
        switch (id)
        {
        case win::IDOK:
            ReadSetup(dialog, run);
            // A refused change leaves the dialog open with the values as entered, ready to be
            // corrected.
            if (SetupKeyTimeDlgOk(run->view, &v))
                Close(dialog, run, kDialogOk);
            else
                ShowSetup(dialog, run);
            return 1;
        case win::IDCANCEL:
            SetupKeyTimeDlgCancel(run->view, &v);
            Close(dialog, run, kDialogCancel);
            return 1;
        default:
            return 0;
        }
    }
    default:
        return 0;
    }
}

int RunSetupKeyTimeDialog(ScoreView* view)
{
    if (!view || !view->document)
        return kDialogCancel;
    // Lives on the stack for the whole modal loop, so the pointer handed to the window procedure
    // stays valid until the call returns.
    SetupKeyTimeRun run;
    run.view = view;
    SetupKeyTimeDlgOpen(view, &run.values);
    const win::INT_PTR result =
        RunModalDialogParam(view, nullptr, kSetupKeyTimeDialog, SetupKeyTimeDlgProc,
                            reinterpret_cast<win::LPARAM>(&run));
    // Still set only when the dialog ended without going through Close.
    if (run.glyphFont)
        win::DeleteObject(run.glyphFont);
    if (result == kDialogOk)
        return kDialogOk;
    // Closed any other way (or never made): the view goes back.
    if (result != kDialogCancel)
        SetupKeyTimeDlgCancel(view, &run.values);
    // The location is back in either case: the IDCANCEL branch restored it for kDialogCancel, the
    // call above for other results.
    return kDialogCancel;
}
