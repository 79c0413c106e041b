/*
 * Applies a chosen clef to a staff, inserts and deletes clef changes inside a measure, and keeps a
 * dragged clef or key change between its neighbouring chords. The work is done at the view's
 * current location, and inserting and deleting each run inside one UndoStep. An insert attaches
 * the change with the clef in force, lets ApplyClefSelection re-spell the notes and set the new
 * code, then opens space for the glyph. Removing redundant changes can free the object on the way,
 * so attachment is tested again before the pointer is used. A drag starts with BeginSignDrag,
 * whose stored limits DropSignChange applies.
 */
#include "signs/ClefEditing.h"

#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/NoteDuration.h"
#include "notes/SpellingPasses.h"
#include "notes/TimedObject.h"
#include "render/GlyphMetrics.h"
#include "render/NoteSpacing.h"
#include "render/SelectionGrip.h"
#include "render/SpaceChanges.h"
#include "render/SpacingSegments.h"
#include "signs/ClefCommands.h"
#include "signs/ClefObject.h"
#include "signs/ClefTable.h"
#include "signs/SignRange.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <algorithm>

// InsertClefChange sets this while it applies the choice and clears it straight after, as the
// object may not live longer.
ClefObject* gEditedClef = nullptr;
// Written by BeginSignDrag and read by DropSignChange, so it serves one drag at a time.
SignDragLimits gSignDragLimits;

namespace
{
constexpr std::uint8_t kUndoEdit = 1;
constexpr std::uint8_t kUndoSigns = 5;
constexpr int kTabLines = 6;
constexpr int kNoKey = 7;
// Bits 8, 11 and 14 of a grip's flags word.
constexpr std::uint16_t kSignGripBits = 0x0100 | 0x0800 | 0x4000;

// Only between two such clefs can notes be re-spelled; percussion and TAB take the other path in
// each caller.
bool IsOrdinaryClef(int code)
{
    return !IsPercussionClef(code) && !IsTabClef(code);
}

// Clef and key share one word, so the bits outside the clef mask are kept.
void SetCellClef(StaffMeasure* cell, int clef)
{
    cell->clefKey = static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kClefMask) |
                                               (clef & StaffMeasure::kClefMask));
}

void SetCellKey(StaffMeasure* cell, int key)
{
    cell->clefKey =
        static_cast<std::uint16_t>((cell->clefKey & ~StaffMeasure::kKeyMask) |
                                   ((key << StaffMeasure::kKeyShift) & StaffMeasure::kKeyMask));
}

// Writes the code straight into the cells without re-spelling notes. The end is exclusive: measure
// 3 with end 6 changes 3, 4 and 5. A missing measure ends the loop early.
void SetUnpitchedClef(Staff* staff, int measure, int endMeasure, int code)
{
    for (int m = measure; m < endMeasure; ++m)
    {
        StaffMeasure* cell = staff->MeasureAt(m);
        if (!cell)
            break;
        SetCellClef(cell, code);
        SetCellKey(cell, kNoKey);
    }
    // Measure 0 is the template and follows whatever is set from measure 1.
    if (measure == 1)
        if (StaffMeasure* templateCell = staff->MeasureAt(0))
        {
            SetCellClef(templateCell, code);
            SetCellKey(templateCell, kNoKey);
        }
    if (IsPercussionClef(code))
        SetPercussionChannel(staff);
}

void UpdateWidths(ScoreView* view)
{
    if (view->location.system)
        UpdateSystemMeasureWidths(view->location.system, view->document);
}

// Opens the undo step on construction and closes it on destruction, so early returns close it too.
// Both calls must get the same kind.
struct UndoStep
{
    UndoStep(ScoreView* view, std::uint8_t kind) : view(view), kind(kind)
    {
        ScoreDocument::BeginUndoStep(view->document, view, kUndoEdit, kind, kUndoSigns);
    }
    ~UndoStep() { ScoreDocument::EndUndoStep(view->document, view, kUndoEdit, kind, kUndoSigns); }
    ScoreView* view;
    std::uint8_t kind;
};

// The clef change leaves: the clef before it returns up to the next
// change, the notes keeping their pitches.
int RemoveClefChange(ScoreView* view, ClefObject* clef)
{
    ViewLocation& at = view->location;
    const int tick = clef->anchor.tick;
    const int prior = at.staffMeasure->ClefAt(tick);
    // The search starts one tick later so that the change being removed does not end its own
    // range; a change at 480 searches from 481.
    SignRange range = FindSignRange(view->document, SignKind::Clef, SignRangeKind::UpToNextChange,
                                    at.staffIndex, at.measureIndex, tick + 1, 0);
    ClampRangeToDocument(view->document, &range, at.measureIndex);
    // Either branch is meant to leave the change with the prior clef's code, which makes it
    // redundant for the pass below.
    if (IsOrdinaryClef(prior) && IsOrdinaryClef(clef->code))
        ApplyClefToRange(at.staff, view, at.measureIndex, tick, range, prior, 1, 0, 0);
    else
        clef->code = static_cast<std::uint8_t>(prior);
    // This pass may already have deleted the object, so it is deleted directly only when the pass
    // did not report it.
    const int removed = RemoveRedundantClefChanges(view, clef);
    if (!removed)
    {
        // An unpitched clef on either side has nothing to re-spell: the
        // change simply goes.
        clef->Delete(view, nullptr, 0);
    }
    if (IsPercussionClef(prior))
        SetPercussionChannel(at.staff);
    return 1;
}
// The space made for a clef change: the points it was inserted at.
struct ClefRoom
{
    // Bounds both the array and the loop that fills it, so a crowded measure cannot keep asking
    // for space.
    static constexpr int kMostInsertions = 4;
    win::POINT points[kMostInsertions] = {};
    int count = 0;
};
constexpr int kClefWidths = 4;

// A chord's x from the tick origin, its nudge included.
int NoteXInColumn(const MeasureColumn* column, const TimedObject* note)
{
    constexpr int kNudgeUnit = 16;
    // The nudge counts in units of 16; a nudge of 3 moves the note by 48.
    return column->TickToX(note->tick) + note->nudge * kNudgeUnit;
}

// This is the glyph's full width, not the three quarters at which a small clef is drawn.
int ClefChangeWidth(ScoreDocument* document, int code)
{
    const DocumentMusicFont* font = MusicFontOfDocument(document);
    const int glyph = ClefGlyph(code);
    const int width = font && glyph > 0 && glyph < kGlyphCodes ? font->glyphs[glyph].width : 0;
    // Without the font's metrics, the room the layout gives a clef change.
    return width ? width : document->settings.fixedMetrics[DocumentSettings::ClefChange];
}

// Stops at the first match, so it relies on the voice being in tick order. lastBefore is null when
// no note or rest precedes the tick.
TimedObject* FirstNoteFrom(StaffMeasure* cell, int voice, int tick, TimedObject** lastBefore)
{
    *lastBefore = nullptr;
    for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
    {
        if (!IsNoteOrRest(o))
            continue;
        auto* t = static_cast<TimedObject*>(o);
        if (t->tick >= tick)
            return t;
        *lastBefore = t;
    }
    return nullptr;
}

win::POINT PointAtTick(ScoreView* view, int tick)
{
    AnchoredPosition at{};
    at.tick = static_cast<std::uint16_t>(tick);
    win::POINT point{};
    MeasurePositionsToPage(view, &point, &at, 1);
    return point;
}

// Puts the insertion point at the tick and inserts space there.
void InsertClefSpace(ScoreView* view, StaffMeasure* cell, int voice, int tick, ClefRoom* room)
{
    const win::POINT point = PointAtTick(view, tick);
    // InsertSpaceAtCursor works at the insertion point, so this overwrites it; the caller saves
    // and restores the user's own.
    view->insertionPoint = point;
    InsertSpaceAtCursor(cell, view, voice);
    // Kept for TakeBackClefRoom. The caller must have checked that the array still has a free
    // entry.
    room->points[room->count++] = point;
}

// Space in the clicked voice until the next note stands four clef widths
// from the event before it (or, after the last note, until that note's
// span is that wide, then once more); undo records none of it apart from
// the clef change's own step.
void MakeRoomForClefChange(ScoreView* view, StaffMeasure* cell, int tick, int clefWidth,
                           ClefRoom* room)
{
    MeasureColumn* column = cell->column;
    DocumentPool* pool = view->document->pool;
    if (!column || clefWidth <= 0 || !pool)
        return;
    // A clef 300 wide asks for 4 * 300 = 1200.
    const int need = kClefWidths * clefWidth;
    const int voice = view->location.currentVoice;
    const win::POINT mouse = view->insertionPoint;
    // The earlier value is saved rather than assumed to be 0, so an outer suspension stays in
    // force.
    const std::uint8_t suspended = pool->undoSuspended;
    pool->undoSuspended = 1;
    // Each pass looks up the notes and their x again, because the space just inserted has changed
    // the layout.
    while (room->count < ClefRoom::kMostInsertions)
    {
        TimedObject* last = nullptr;
        TimedObject* next = FirstNoteFrom(cell, voice, tick, &last);
        if (next)
        {
            const LatestNote before = LatestNoteBefore(cell, next->tick);
            // With the earlier event at x 600 and the next note at 1500 the gap is 900, short of
            // 1200, so space goes in at the tick halfway between them.
            if (NoteXInColumn(column, next) - before.x >= need)
                break;
            InsertClefSpace(view, cell, voice, (before.tick + next->tick) / 2, room);
            continue;
        }
        // A voice without any note or rest needs no room.
        if (!last)
            break;
        const int end = last->tick + NoteLayoutDuration(last);
        // The end is held inside the measure: a last note at 1440 lasting 480 ends at 1920, which
        // in a measure of length 1920 is read at 1919.
        const int span = column->TickToX(std::min<int>(end, column->length - 1)) - NoteXInColumn(column, last);
        // While the span is too narrow, space goes into the middle of the note, at 1680 in that
        // case. Once it is wide enough, one more insertion is made at the change's own tick and
        // the loop ends.
        InsertClefSpace(view, cell, voice, span < need ? (last->tick + end) / 2 : tick, room);
        if (span >= need)
            break;
    }
    pool->undoSuspended = suspended;
    view->insertionPoint = mouse;
}

// The change went again: as many Delete Space steps at the same places.
void TakeBackClefRoom(ScoreView* view, StaffMeasure* cell, const ClefRoom& room)
{
    DocumentPool* pool = view->document->pool;
    const std::uint8_t suspended = pool->undoSuspended;
    pool->undoSuspended = 1;
    const win::POINT mouse = view->insertionPoint;
    // Undone last to first, because each point was measured with the earlier spaces already in
    // place.
    for (int i = room.count - 1; i >= 0; --i)
    {
        view->insertionPoint = room.points[i];
        DeleteSpaceAtCursor(cell, view, view->location.currentVoice);
    }
    view->insertionPoint = mouse;
    pool->undoSuspended = suspended;
}
} // namespace

// Without an edited change the code is 0; everything else keeps the defaults of ClefSelection.
ClefSelection OpenClefSelection(const ClefObject* edited, int within)
{
    ClefSelection choice;
    choice.code = edited ? edited->code : 0;
    choice.within = within;
    return choice;
}

int ApplyClefSelection(ScoreView* view, ClefObject* edited, const ClefSelection& choice)
{
    // Every check comes before the first write, so a result of 2 leaves the score as it was.
    if (!view || !view->document || !edited || !view->location.staff ||
        !view->location.staffMeasure || choice.code < 0 || choice.code >= kClefCodeCount)
        return 2;
    ScoreDocument* document = view->document;
    ViewLocation& at = view->location;
    const int oldCode = edited->code;
    const int newCode = choice.code;
    int steps = choice.moveNotes ? choice.steps : 0;
    if (choice.down)
        steps = -steps;
    int transpose = choice.transpose;
    // Unpitched clefs give notes no pitch to keep or move, so both settings are dropped when one
    // is involved.
    if (!IsOrdinaryClef(newCode) || !IsOrdinaryClef(oldCode))
        steps = transpose = 0;
    edited->glyph = static_cast<std::uint16_t>(kFirstClefGlyph + newCode);
    const int measure = at.measureIndex;
    // Applying from the start of the measure ignores the tick that was clicked.
    const int startTick = choice.within ? edited->anchor.tick : 0;
    // The clef change itself is not the end of its range.
    const int searchTick =
        choice.rangeButton == SignRangeButton::UpToFirstClefChange ? startTick + 1 : startTick;
    const SignRange range =
        RangeOfButton(document, SignKind::Clef, choice.rangeButton, at.staffIndex, measure,
                      searchTick, choice.throughMeasure, choice.plusMeasures);
    // Down by 3 gives steps -3 and direction 2, up by 3 gives 3 and direction 1, and 0 means the
    // notes are not moved.
    const int direction = steps == 0 ? 0 : steps < 1 ? 2 : 1;

    // TAB raises a staff to six lines but leaves one with more alone; the other bits of the
    // settings word are kept.
    if (IsTabClef(newCode) && at.staff->LineCount() < kTabLines)
        at.staff->settingsB = static_cast<std::uint16_t>(
            (at.staff->settingsB & ~Staff::kLineCountMask) | (kTabLines << Staff::kLineCountShift));
    if (IsOrdinaryClef(newCode) && IsOrdinaryClef(oldCode))
    {
        ApplyClefToRange(at.staff, view, measure, startTick, range, newCode, transpose, direction,
                         steps);
        ScoreDocument::SetUndoOperation(document, kUndoSigns);
    }
    else
        SetUnpitchedClef(at.staff, measure, range.endMeasure, newCode);
    // Set only after the range is done, because until then the attached change has to carry the
    // old code for the notes to be read correctly.
    edited->code = static_cast<std::uint8_t>(newCode);
    // A change that only carries the choice is in no list and skips this pass. The pass may free
    // the edited change, so nothing below reads it.
    if (SignChangeIsAttached(at.staffMeasure, edited))
        RemoveRedundantClefChanges(view, nullptr);
    UpdateWidths(view);
    // Choosing the same clef from the start of the measure without moving notes does not mark the
    // document as modified.
    if (choice.within || newCode != oldCode || steps)
        SetDocumentModified(document);
    return 1;
}

ClefObject* InsertClefChange(ScoreView* view, int tick, const ClefSelection* choice)
{
    ScoreDocument* document = view ? view->document : nullptr;
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    if (!document || !cell || !view->location.page || !choice)
        return nullptr;
    // Declared after the checks, so a cancelled or impossible insert opens no undo step.
    UndoStep step(view, ObjectType::Clef);
    ClefObject* clef = ClefObject::Create(document);
    if (!clef)
        return nullptr;
    gEditedClef = clef;
    clef->anchor.word0 = 0;
    clef->anchor.tick = static_cast<std::uint16_t>(tick);
    clef->code = static_cast<std::uint8_t>(cell->ClefAt(tick));
    // At tick 0 the clef belongs to the start of the measure, so no separate change is attached
    // even when "within" was chosen.
    const bool attach = choice->within && tick > 0;
    // Attached with the clef in force, so that the notes after it are read
    // in that clef before they are spelled in the new one.
    if (attach)
        cell->Attach(clef);
    ApplyClefSelection(view, clef, *choice);
    gEditedClef = nullptr;
    // An unattached change only carried the choice to ApplyClefSelection; the staff has its clef
    // by now and the object is freed here.
    if (!attach)
    {
        document->pool->Free(clef);
        return nullptr;
    }
    // Gone (and freed) when it repeated the clef in force.
    if (!SignChangeIsAttached(cell, clef))
        return nullptr;
    ClefRoom room;
    MakeRoomForClefChange(view, cell, tick, ClefChangeWidth(document, clef->code), &room);
    clef->SetKindOffset();
    // Tested once more after the layout has moved. If the change goes now, the space made for it
    // has to go as well.
    if (RemoveRedundantClefChanges(view, clef))
    {
        TakeBackClefRoom(view, cell, room);
        return nullptr;
    }
    SetDocumentModified(document);
    return clef;
}

int DeleteClefChange(ScoreView* view, ClefObject* clef)
{
    // Refused before the undo step opens, so a change that is not in this measure leaves no empty
    // step behind.
    if (!view || !view->document || !clef || !view->location.staffMeasure ||
        !SignChangeIsAttached(view->location.staffMeasure, clef))
        return 0;
    UndoStep step(view, ObjectType::Clef);
    // The object may be gone after this call, so the pointer must not be used again.
    RemoveClefChange(view, clef);
    ScoreDocument::SetUndoOperation(view->document, kUndoSigns);
    UpdateWidths(view);
    SetDocumentModified(view->document);
    return 1;
}

int SignChangeAnchorToPoint(ScoreView* view, win::POINT* out, const AnchoredPosition* position)
{
    if (!view || !out || !position || !view->location.staffMeasure || !view->location.system)
        return 0;
    MeasurePositionsToPage(view, out, position, 1);
    return 1;
}

// Leaves the output untouched when the view has no staff measure or a pointer is null.
void SignChangePointToAnchor(ScoreView* view, const win::POINT* point, AnchoredPosition* out)
{
    if (view && point && out && view->location.staffMeasure)
        PagePointsToMeasurePositions(view, nullptr, out, point, 1);
}

// Compares addresses without reading the object, so it can be asked about a change that has just
// been freed. A null cell gives false.
bool SignChangeIsAttached(StaffMeasure* cell, const ScoreObject* object)
{
    for (ScoreObject* o = cell ? cell->FirstAttached() : nullptr; o; o = o->next)
        if (o == object)
            return true;
    return false;
}

// Stops at the first grip of another object, so the object's grips must stand together from the
// given one on. Bits already set are kept.
SelectionGrip* MarkSignGrips(SelectionGrip* first, ScoreObject* object)
{
    for (SelectionGrip* grip = first; grip && grip->object == object; grip = grip->next)
        grip->flags |= kSignGripBits;
    return first;
}

// Must run while the change still has its old tick, since the limits are taken around that tick.
void BeginSignDrag(ScoreView* view, TextBearingObject* change)
{
    gSignDragLimits = change ? ComputeSignDragLimits(view, change->anchor.tick) : SignDragLimits{};
}

// With limits 480 and 960, a drop at 300 or 480 becomes 481 and a drop at 1200 becomes 959; ticks
// between them stay.
void ClampDroppedSign(TextBearingObject* change, const SignDragLimits& limits)
{
    if (!change)
        return;
    int tick = change->anchor.tick;
    if (tick <= limits.previousTick)
        tick = limits.previousTick + 1;
    else if (tick >= limits.nextTick)
        tick = limits.nextTick - 1;
    // A next tick of 0 would give -1, which would wrap to 65535 in the unsigned field, so it is
    // held at 0.
    change->anchor.tick = static_cast<std::uint16_t>(tick < 0 ? 0 : tick);
}

int DropSignChange(TextBearingObject* change, SelectionGrip* grip, std::intptr_t second)
{
    if (!change)
        return 0;
    change->flags |= ClefObject::kPlacedByHand;
    // Copied before the shared value is altered, so the clamp below works with the limits from the
    // start of the drag.
    const SignDragLimits limits = gSignDragLimits;
    gSignDragLimits.measure = 0;
    // The staff is pinned only for the duration of the drop, and the previous setting is put back.
    const std::uint8_t pinned = gStaffPinned;
    gStaffPinned = 1;
    // The qualified name runs the base class's DropAt even where the change's own class overrides
    // it.
    const int dropped = change->TextBearingObject::DropAt(grip, second);
    gStaffPinned = pinned;
    // Comes after the drop because it corrects the tick that the drop left in the anchor.
    ClampDroppedSign(change, limits);
    return dropped;
}
