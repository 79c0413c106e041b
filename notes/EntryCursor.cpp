/*
 * Moves the pointer to where the next entry belongs and draws ledger lines at the pointer outside
 * the staff. AdvanceEntryCursor either steps on within the measure or, when the note fills it,
 * goes through AdvanceAtFullMeasure to the next measure or the end of the roll. These steps work
 * from view->location, so it is set again after a scroll. The ghost is drawn in XOR from the
 * gNoteEntryGhost globals, which must stay unchanged between a draw and its erase;
 * TrackNoteEntryGhost therefore hides the old ghost before it stores the new place.
 */
#include "notes/EntryCursor.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroups.h"
#include "notes/BeamServices.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDrawingMetrics.h"
#include "notes/NoteEntry.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/DrawingContext.h"
#include "render/DrawingModes.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureXRecord.h"
#include "render/Reformat.h"
#include "render/SelectionGrip.h"
#include "render/StaffMetrics.h"
#include "render/ViewDevice.h"
#include "shell/Options.h"
#include "signs/ToolServices.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"

#include <algorithm>

win::POINT gNoteEntryGhostPos{kNoGhost, kNoGhost};
std::uint8_t gNoteEntryGhostShown = 0;
int gNoteEntryGhostStaff = 0;
int gNoteEntryGhostStep = 0;
int gNoteEntryGhostStaffTop = 0;
int gEntryRollY = 0;

namespace
{

constexpr std::uint32_t kNotesToolKind = ObjectType::BeamGroup;
constexpr int kFullMeasureSlack = 17;
constexpr int kNextMeasureSpare = 256;
constexpr int kScrollAhead = 1024;
constexpr int kCloseToEnd = 352;
constexpr int kNextMeasureInset = 128;
constexpr std::uint16_t kAutomaticFormat = 0x02;
constexpr std::uint16_t kSpreadFormat = 0x08;
// The ghost's lines and where it is not drawn.
constexpr int kGhostLineLength = 320;
constexpr int kGhostMaxSteps = 12;
constexpr int kGhostLeftMargin = 512;
constexpr int kGhostTopMargin = 16;
constexpr int kGhostBottomMargin = 16;
constexpr int kGhostRightMargin = 24;

// The page x of a tick in the current measure: the column gives the offset, the measure's start in
// its system the base.
int TickX(ScoreView* view, int tick)
{
    const int slot = CurrentMeasureSlot(view);
    return MeasureStartX(view, view->location.system, slot) + view->location.column->TickToX(tick);
}

// In scroll view the measure before the system's last one already counts: with lastMeasure 8,
// measure 7 passes there, while page view needs 8.
bool LastMeasureShown(ScoreView* view)
{
    const ScoreSystem* system = view->location.system;
    const int measure = view->location.measureIndex;
    return view->scrollView ? measure >= system->lastMeasure - 1 : measure >= system->lastMeasure;
}

// The page x of the next measure's first note position, or 0 without one.
int NextMeasureFirstX(ScoreView* view)
{
    ScoreSystem* system = view->location.system;
    const MeasureXRecord* record =
        MeasureXRecordOfMeasure(view, system, view->location.measureIndex + 1);
    return record ? record->contentX + system->x : 0;
}

// The roll flag is cleared first, then the finished measure is rebeamed while the location still
// points at it; only after that may the location move on.
void EndRollAtMeasureEnd(ScoreView* view, int voice)
{
    gEntryRollActive = 0;
    RebeamAllVoices(view, kGripModeReplace, 1, voice);
    const bool nextExists = view->location.measureIndex + 1 < view->document->measureCount;
    if (gStepEntryActive && (nextExists || view->scrollView))
        MoveEntryCursorToNextMeasure(view);
    else
        SetViewLocationAtMouse(view);
}

// A last measure ends the roll even when neither rolling option is on. In an earlier measure
// nothing happens without rolling.
void AdvanceAtFullMeasure(ScoreView* view, int voice)
{
    const bool rolling = gAutoRollNotes || gStepEntryActive;
    if (!LastMeasureShown(view))
    {
        if (!rolling)
            return;
        const int x = NextMeasureFirstX(view);
        // The pointer goes straight to the next measure only if its first note position is in view
        // with room to spare on the right. An x of 0 means no record for that measure; both
        // failures fall through to EndRollAtMeasureEnd, which can bring the measure into view.
        if (x && x >= view->visibleArea.left && x + kNextMeasureSpare <= view->visibleArea.right)
        {
            MoveMouseTo(view, x, view->insertionPoint.y);
            return;
        }
    }
    EndRollAtMeasureEnd(view, voice);
}

void ReformatCurrentSystem(ScoreView* view)
{
    ScoreDocument* document = view->document;
    const std::uint16_t flags = document->settings.layoutFlags;
    // The flags are changed just for this one reformat: 0x03 becomes 0x09, since 0x02 is cleared
    // and 0x08 set. The saved value is put back right after, so the document's own setting is
    // kept.
    document->settings.layoutFlags =
        static_cast<std::uint16_t>((flags & ~kAutomaticFormat) | kSpreadFormat);
    ReformatSystem(view->location.system, view, view->location.page);
    document->settings.layoutFlags = flags;
    ScoreView::InvalidateSystemViews(view);
    const ScoreSystem* system = view->location.system;
    // Only the staff index is kept across the relayout, so the entry goes on in the same staff.
    const int staff = view->location.staffIndex;
    RelayoutNotesInRange(view, 1, document->staffCount, system->firstMeasure, system->lastMeasure,
                         0);
    view->location.staffIndex = staff;
}

} // namespace

// Positions grow downwards, two to a line. Five lines or more keep the bottom line at 0, so five
// lines run from -8 to 0; three lines run from -6 to -2, and a single line lies at -4.
int StaffTopPosition(int lines)
{
    if (lines >= 5)
        return 2 - 2 * lines;
    if (lines == 1)
        return -4;
    return -2 * lines;
}

int StaffBottomPosition(int lines)
{
    if (lines >= 5)
        return 0;
    if (lines == 1)
        return -4;
    return -2;
}

void AdvanceEntryCursor(ScoreView* view, ScoreObject* note, int ticks, int voice)
{
    if (!view || !IsNoteOrRest(note) || !view->location.column || !view->location.system)
        return;
    auto* timed = static_cast<TimedObject*>(note);
    const int end = timed->tick + ticks;
    const int length = view->location.column->length;
    // The slack lets an entry that ends just short of the barline fill the measure: in a length of
    // 1024, an end at 1007 or later counts as full. This test comes before the rolling test
    // because a full last measure is handled either way.
    if (end >= length - kFullMeasureSlack)
    {
        AdvanceAtFullMeasure(view, voice);
        return;
    }
    if (!gAutoRollNotes && !gStepEntryActive)
        return;
    const int noteX = NoteX(note, view);
    if (noteX + kScrollAhead > view->insertionPoint.x &&
        noteX + kScrollAhead > view->visibleArea.right)
    {
        view->ScrollHorizontalStep(1);
        // The scroll puts another place of the page under the pointer, so the location is taken
        // again.
        SetViewLocationAtMouse(view);
    }
    // With little room left between the note's end and the last tick, the system is spread before
    // the pointer is placed, as the reformat can move the notes.
    if (TickX(view, length - 1) - TickX(view, end) <= kCloseToEnd)
        ReformatCurrentSystem(view);
    win::POINT anchor{};
    ScoreObject* next = NextAfterChord(note);
    if (IsNoteOrRest(next) && static_cast<TimedObject*>(next)->AnchorPoint(view, &anchor))
        MoveMouseTo(view, anchor.x, anchor.y);
    else
        MoveMouseTo(view, std::min(NoteX(note, view) + kCloseToEnd, TickX(view, length - 1)),
                    view->insertionPoint.y);
}

void MoveEntryCursorToNextMeasure(ScoreView* view)
{
    if (!view || !view->document)
        return;
    const int next = view->location.measureIndex + 1;
    if (!view->scrollView && next >= view->document->measureCount)
        return;
    const int staffIndex = view->location.staffIndex;
    ScoreView::ShowMeasure(view, staffIndex, next);
    SetViewLocation(view, staffIndex, next);
    gEntryRollActive = 0;
    // Read only after SetViewLocation, since the next measure may lie in another system.
    ScoreSystem* system = view->location.system;
    Staff* staff = view->location.staff;
    if (!system || !staff)
        return;
    const int slot = CurrentMeasureSlot(view);
    int x = MeasureStartX(view, system, slot) + kNextMeasureInset;
    if (x + kScrollAhead > view->visibleArea.right)
        view->ScrollHorizontalStep(1);
    const int y = staff->StepToY(system, StaffTopPosition(staff->LineCount()));
    MoveMouseTo(view, x, y);
}

void DrawEntryLedgerGhost(ScoreView* view, int erase)
{
    // An erase without a drawn ghost would paint the lines instead of removing them, because XOR
    // inverts either way.
    if (!view || !view->document || (erase && !gNoteEntryGhostShown))
        return;
    Staff* staff = view->document->StaffAt(gNoteEntryGhostStaff);
    if (!staff)
        return;
    const int lines = staff->LineCount();
    const int top = StaffTopPosition(lines);
    const int bottom = StaffBottomPosition(lines);
    const int unit = ScaleToStaff(staff->sizePercent, Staff::kStepUnits);
    const int step = gNoteEntryGhostStep;
    // The erase takes the lines' left end from the draw, whatever the DC's
    // metrics say by then.
    static int left = 0;
    if (!erase)
        left =
            gNoteEntryGhostPos.x - (kGhostLineLength + NoteMetrics(view, nullptr).pixelY / 2) / 2;
    DrawingContext& dc = view->viewDC;
    SavedDrawMode saved;
    SetXorDrawMode(view, &saved);
    const int direction = step < top ? -2 : 2;
    // Walks from the first position outside the staff to the pointer's step. With the top line at
    // -8 and step -12 it draws -10 and -12; step -11 lies in a space and gets -10 alone.
    for (int p = step < top ? top - 2 : bottom + 2; direction < 0 ? p >= step : p <= step;
         p += direction)
    {
        const int y = gNoteEntryGhostStaffTop + (p - top) * unit;
        dc.MoveTo(left, y, nullptr);
        dc.LineTo(left + kGhostLineLength, y);
    }
    RestoreDrawMode(view, &saved);
    gNoteEntryGhostShown = erase ? 0 : 1;
}

void HideNoteEntryGhost(ScoreView* view)
{
    DrawEntryLedgerGhost(view, 1);
    // Cleared here too, as the draw returns early when the ghost's staff is no longer found.
    gNoteEntryGhostShown = 0;
}

namespace
{

// Whether the pointer is where a ghost may be drawn for the step.
bool GhostFits(ScoreView* view, int step, int top, int bottom)
{
    const win::POINT at = view->insertionPoint;
    // On the staff and in the spaces next to it no ledger line is needed: for five lines, steps -9
    // to 1 give no ghost, and -10 and 2 are the first that do.
    if (step > top - 2 && step < bottom + 2)
        return false;
    if (step < top - 2 - kGhostMaxSteps || step > bottom + 2 + kGhostMaxSteps)
        return false;
    if (at.x < view->scrollOrigin.x + kGhostLeftMargin ||
        at.y < view->scrollOrigin.y + kGhostTopMargin ||
        at.y > view->visibleArea.bottom - kGhostBottomMargin)
        return false;
    ScoreSystem* system = view->location.system;
    const int slot = CurrentMeasureSlot(view);
    const MeasureXRecord* record =
        MeasureXRecordOfMeasure(view, system, view->location.measureIndex + 1);
    const int firstNote = MeasureStartX(view, system, slot);
    if (at.x < firstNote)
        return false;
    // Without a record for the next measure there is no limit on the right.
    return !record || at.x < record->startX + system->x - kGhostRightMargin;
}

} // namespace

void TrackNoteEntryGhost(ScoreView* view)
{
    if (!view || !view->toolArmed || view->toolKind != kNotesToolKind)
        return;
    HideNoteEntryGhost(view);
    gNoteEntryGhostPos = view->insertionPoint;
    Staff* staff = view->location.staff;
    ScoreSystem* system = view->location.system;
    if (!staff || !system || !view->location.column)
        return;
    const int lines = staff->LineCount();
    const int top = StaffTopPosition(lines);
    gNoteEntryGhostStaff = view->location.staffIndex;
    gNoteEntryGhostStep = staff->YToStep(system, view->insertionPoint.y);
    gNoteEntryGhostStaffTop = staff->StepToY(system, top);
    if (GhostFits(view, gNoteEntryGhostStep, top, StaffBottomPosition(lines)))
        DrawEntryLedgerGhost(view, 0);
}
