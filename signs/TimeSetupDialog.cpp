#include "signs/TimeSetupDialog.h"

#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/SpacingSegments.h"
#include "shell/UserInterfaceServices.h"
#include "signs/KeyCommands.h"
#include "signs/SignRange.h"
#include "signs/TimeSignature.h"
#include "signs/TimeSignatureDialog.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

#include <algorithm>
#include <cstdio>

SetupKeyTimeDlgUser gSetupKeyTimeDlgUser = nullptr;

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
    for (int i = 0; i < kKeyButtonCount; ++i)
        values->keyButtons[i].checked = i == values->key ? 1 : 0;
}

void SetMinorMode(ScoreDocument* document, int minor)
{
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
        SaveViewLocation(&values->opened, view);
        if (const StaffMeasure* cell = view->location.staffMeasure)
        {
            values->key = cell->Key();
            values->beats = cell->beats;
            values->unit = cell->beatShift;
            values->common = (cell->clefKey & StaffMeasure::kSymbolTime) ? 1 : 0;
        }
        const Staff* first = view->document ? view->document->StaffAt(1) : nullptr;
        values->minor = first && (first->settingsA & kStaffMinorMode) ? 1 : 0;
    }
    values->commonEnabled = KeepsCommonFlag(values->beats, values->unit);
    values->unitGlyph = BeatUnitGlyph(values->unit);
    CheckKey(values);
}

void SetupKeyTimeDlgScroll(SetupKeyTimeValues* values, int scrollBar, int code)
{
    if (!values)
        return;
    if (scrollBar == SetupDlgId::BeatsScroll)
        pending::StepSpinFieldLimited(&values->beats, code == kSpinDown, 1, 0,
                                      std::min(65536 >> std::clamp(values->unit, 0, 16), 32));
    else if (scrollBar == SetupDlgId::UnitScroll)
    {
        StepBeatUnit(&values->beats, &values->unit, code);
        values->unitGlyph = BeatUnitGlyph(values->unit);
    }
    else
        return;
    values->commonEnabled = KeepsCommonFlag(values->beats, values->unit);
}

void SetupKeyTimeDlgKeyClicked(SetupKeyTimeValues* values, int id, int checked)
{
    if (!values || !checked || id < SetupDlgId::FirstKey || id > SetupDlgId::LastKey)
        return;
    values->key = id - SetupDlgId::FirstKey;
    CheckKey(values);
}

int SetupKeyTimeDlgOk(ScoreView* view, SetupKeyTimeValues* values)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !values)
        return 0;
    ViewLocation opened = values->opened;
    RestoreViewLocation(&opened);
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    const int done = ChangeBeatsPerMeasure(view, values->beats, values->unit, values->common,
                                           document->measureCapacity - 1);
    RestoreViewLocation(&saved);
    if (!done)
        return 0;
    SetMinorMode(document, values->minor);
    for (int s = 1; s <= document->staffCount; ++s)
    {
        const SignRange range = FindSignRange(document, SignKind::Key, SignRangeKind::ToEndOfPiece,
                                              s, view->location.measureIndex, 0, 0);
        SetKeyInMeasures(document->StaffAt(s), 1, 0, range.endMeasure, values->key, 0);
    }
    if (view->location.system)
        UpdateSystemMeasureWidths(view->location.system, document);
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

int RunSetupKeyTimeDialog(ScoreView* view)
{
    if (!view || !view->document)
        return kDialogCancel;
    SetupKeyTimeValues values;
    SetupKeyTimeDlgOpen(view, &values);
    for (int attempt = 0;; ++attempt)
    {
        const int answer =
            gSetupKeyTimeDlgUser ? gSetupKeyTimeDlgUser(&values, attempt) : kDialogCancel;
        if (answer != kDialogOk)
            return SetupKeyTimeDlgCancel(view, &values);
        if (SetupKeyTimeDlgOk(view, &values))
            return kDialogOk;
    }
}
