/*
 * Turns the Time Signature tool's commands and mouse messages into edits of the score. The handler
 * opens an undo step, then steps the signature, takes a change out or runs the dialog, and closes
 * the step whatever the outcome. Stepping works out new beats and a new beat shift, has them
 * checked for range and for notes that stick out, and only then writes signatures, measure lengths
 * and system widths. Taking a change out hands the previous measure's signature to
 * ChangeBeatsPerMeasure. Both edits start from the measure in view->location, so that must be set
 * beforehand.
 */
#include "signs/TimeCommands.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/HorizontalLayout.h"
#include "render/SignChanges.h"
#include "render/SpacingSegments.h"
#include "render/StaffMetrics.h"
#include "signs/ClefCommands.h"
#include "signs/TimeSignature.h"
#include "signs/TimeSignatureDialog.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/messages.h"
#include "win/window.h"
#include "view/EditMouseHandler.h"
#include "signs/ToolServices.h"
#include "view/StaffStepSnap.h"

namespace
{
// Beat units are shifts: 12 is the whole note, since TimeDenominator gives 1 << (12 - 12) = 1.
constexpr int kUnitMax = 12;
constexpr std::uint8_t kTimeCommandsUndoEdit = 1;
constexpr std::uint8_t kUndoToolStep = 5;

int CommonFlagOf(const StaffMeasure* cell)
{
    return (cell->clefKey & StaffMeasure::kSymbolTime) ? 1 : 0;
}

void ShowToolStatus(const ToolRecord* tool)
{
    const int id = ToolStatusString(tool);
    ShowToolStatusString(id ? id : kTimeToolStatusString);
}

void ShowArrowCursor()
{
    // Set only when another cursor is showing, because this runs on every mouse move.
    const win::HCURSOR arrow = win::LoadCursor(nullptr, win::IDC_ARROW);
    if (arrow && win::GetCursor() != arrow)
        win::SetCursor(arrow);
}

// Every staff measure of every staff, the master staff included, from the
// measure (the template measure too at measure 1) through last takes the
// signature; the view's system shows it where it now differs.
void ApplySignature(ScoreView* view, int measure, int last, int beats, int unit, int common)
{
    ScoreDocument* document = view->document;
    ScoreSystem* system = view->location.system;
    for (int s = 0; s <= document->staffCount; ++s)
    {
        Staff* staff = document->StaffAt(s);
        if (!staff)
            continue;
        for (int m = measure == 1 ? 0 : measure; m <= last; ++m)
            if (StaffMeasure* cell = staff->MeasureAt(m))
                SetTimeSignature(cell, beats, unit, common);
        StaffMeasure* before = measure > 1 ? staff->MeasureAt(measure - 1) : nullptr;
        StaffMeasure* now = staff->MeasureAt(measure);
        // Compared after the writes, so this is the new signature against the measure before. Only
        // a change at the very start of the system clears the hide bit.
        if (before && now && !SameTimeSignature(before, now) && system &&
            system->firstMeasure == measure)
            ShowTimeSignatureInSystem(system, s);
    }
}

bool PageHasSystems(const ScorePage* page)
{
    return page && page->firstSystem;
}
} // namespace

int StepTimeSignature(ScoreView* view, int step)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document || !view->location.column || !view->location.staff ||
        !view->location.staffMeasure)
        return 0;
    const ViewLocation& at = view->location;
    SetDocumentModified(document);
    // Read before any column changes: this one measure's gap total is added to the playing length
    // of every measure refitted below.
    const int gaps = at.column->TotalGapLength();
    const int staffStep = at.staff->YToStep(at.system, view->insertionPoint.y);
    const int current = at.measureIndex;
    Staff* first = document->StaffAt(1);
    StaffMeasure* firstCell = first ? first->MeasureAt(current) : nullptr;
    if (!firstCell)
        return 0;
    // Steps become more negative upwards, so -4 and -6 pick the numerator and -2 the beat unit.
    const bool numerator = staffStep <= kNumeratorStepLimit;
    const StaffMeasure* source = numerator ? firstCell : at.staffMeasure;
    int beats = source->beats;
    int unit = source->beatShift;
    // The numerator moves by the whole step, the unit by one shift whatever the step's size: 3/4
    // is 3 with shift 10, and a step up makes it 3 with shift 11, which is 3/2.
    if (numerator)
        beats += step;
    else if (step > 0)
        ++unit;
    else
        --unit;
    // IsValidTimeSignature accepts shifts up to 15, so the whole-note limit has to be tested here.
    if (beats <= 0 || unit < 0 || unit > kUnitMax || !IsValidTimeSignature(beats, unit))
    {
        ShowTimeLengthRefused();
        return 0;
    }
    // A length is the beats shifted by the unit: 6/8 is 6 << 9 = 3072, the same as 3/4 with 3 <<
    // 10.
    const int length = beats << unit;
    // Only counted measures are checked, because ConfirmNotesFit refuses when a measure has no
    // column; the writing below runs on to the end of the capacity.
    if (!ConfirmNotesFit(document, current, document->measureCount, length))
        return 0;
    // The symbol stays only if the source had it and the result is 4/4 or 2/2, so a step from 4/4
    // to 5/4 drops it.
    const int common = CommonFlagOf(source) && KeepsCommonFlag(beats, unit);
    const int last = document->measureCapacity - 1;
    // The whole signature is written, not only the stepped value: a later
    // measure of another unit would otherwise keep a length that is not
    // its signature's.
    ApplySignature(view, current, last, beats, unit, common);
    if (current == 1)
        if (StaffMeasure* templateCell = first->MeasureAt(0))
            if (templateCell->column)
                templateCell->column->SetLength(length, length);
    // The total length comes first, then the playing length: with gaps of 200, a 3/4 measure gets
    // 3272 and 3072.
    RefitMeasureLengths(view, current, last, gaps + length, length);
    // Follows the refit, so that the columns already have their new lengths.
    if (at.system)
        UpdateSystemMeasureWidths(at.system, document);
    RepaintViewsSharingPages(view);
    return 1;
}

int DeleteTimeSignatureChange(ScoreView* view)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return 0;
    const int current = view->location.measureIndex;
    if (current < 2 || current > document->measureCount ||
        !MeasureStartsTimeChange(document, current))
        return 0;
    Staff* first = document->StaffAt(1);
    const StaffMeasure* before = first ? first->MeasureAt(current - 1) : nullptr;
    if (!before)
        return 0;
    // With -1 the range ends before the next change: if 3/4 starts at measure 5 and 2/4 at measure
    // 9, measures 5 to 8 take the signature of measure 4.
    const int done =
        ChangeBeatsPerMeasure(view, before->beats, before->beatShift, CommonFlagOf(before), -1);
    if (done && view->location.system)
        UpdateSystemMeasureWidths(view->location.system, document);
    return done;
}

int TimeSignatureToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                             win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (!view)
        return 0;
    if (phase == 0)
    {
        ShowToolStatus(tool);
        return 1;
    }
    if (phase != 1)
        return 0;
    // Only the messages that edit open an undo step: a step left open by
    // a message passed on would keep Undo disabled.
    switch (message)
    {
    case win::WM_COMMAND:
    {
        const std::uint32_t command = win::LOWORD(wParam);
        // Move Up/Down and Increase/Decrease Value, as for clefs.
        const int step = ClefCommandStep(command);
        if (step == 0 && command != kDeleteCommand)
            return 0;
        // Makes the same test as DeleteTimeSignatureChange, but ahead of the undo step, so Delete
        // on a measure that starts no change returns 0 and records nothing.
        if (step == 0 && !(view->document && view->location.measureIndex >= 2 &&
                           MeasureStartsTimeChange(view->document, view->location.measureIndex)))
            return 0;
        ScoreView::BeginUndoStep(view, kTimeCommandsUndoEdit, kTimeSignatureType, kUndoToolStep);
        if (step)
            StepTimeSignature(view, step);
        else
            DeleteTimeSignatureChange(view);
        ScoreView::EndUndoStep(view, kTimeCommandsUndoEdit, kTimeSignatureType, kUndoToolStep);
        return 1;
    }
    case win::WM_MOUSEMOVE:
        ShowArrowCursor();
        SnapMouseToStaffStep(view, window, 1);
        return 1;
    case win::WM_LBUTTONDOWN:
    {
        ScorePage* page = view->location.page;
        // A click on a page without systems is consumed, but opens no dialog and no undo step.
        if (!PageHasSystems(page))
            return 1;
        ScoreView::BeginUndoStep(view, kTimeCommandsUndoEdit, kTimeSignatureType, kUndoToolStep);
        if (RunTimeSignatureDialog(view) == kDialogOk)
        {
            LayoutPageSystems(page, view);
            RepaintViewsSharingPages(view);
        }
        ScoreView::EndUndoStep(view, kTimeCommandsUndoEdit, kTimeSignatureType, kUndoToolStep);
        return 1;
    }
    case win::WM_LBUTTONUP:
        gEntryRollActive = 0;
        return 1;
    case win::WM_RBUTTONDOWN:
        return 1;
    default:
        return EditMouseHandler(view, window, message, wParam, lParam);
    }
}
