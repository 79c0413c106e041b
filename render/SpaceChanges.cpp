#include "render/SpaceChanges.h"

#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "notes/NoteDuration.h"
#include "notes/TimedObject.h"
#include "render/MeasureSpacing.h"
#include "render/NoteSpacing.h"
#include "render/ProportionalSpacing.h"
#include "render/SpacingSegments.h"
#include "render/ViewCalls.h"
#include "render/ViewDrawingState.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
constexpr int kUndoCode1 = 5;
constexpr int kUndoCode3 = 6;
// A width that moved by no more than this is left alone.
constexpr int kSpaceChangesWidthSlack = 2;
constexpr int kMaxBeamWalk = 4096;

TimedObject* Timed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

// The caret's place when it is shown, else the pointer's, becomes the
// insertion point, and the location follows it.
void CaptureInsertionPoint(ViewDrawingState* view)
{
    if (view->caretShown)
        view->insertionPoint = view->caretPosition;
    const ViewLocation before = view->location;
    ViewCalls::SetViewLocationAtMouse(view);
    // A point off every staff keeps the staff measure the command was for.
    if (!view->location.staffMeasure)
        view->location = before;
}

// The first note or rest of the voice at or after the tick, else the last
// one before it (*after set); null for an empty voice.
TimedObject* NoteAtCursor(StaffMeasure* cell, int voice, int tick, int* after)
{
    TimedObject* last = nullptr;
    for (ScoreObject* o = cell->FirstInVoice(voice); o; o = o->next)
    {
        if (!IsNoteOrRest(o))
            continue;
        if (Timed(o)->tick >= tick)
        {
            *after = 0;
            return Timed(o);
        }
        last = Timed(o);
    }
    *after = 1;
    return last;
}

void ChangeSpaceAtCursor(StaffMeasure* staffMeasure, ViewDrawingState* view, int voice, bool insert)
{
    if (!view || !view->document)
        return;
    ViewCalls::BeginUndoStep(view, kUndoCode1, 0, kUndoCode3);
    const std::uint8_t systemPinned = gSystemPinned;
    const std::uint8_t staffPinned = gStaffPinned;
    if (insert)
        gSystemPinned = gStaffPinned = 1;
    CaptureInsertionPoint(view);
    gSystemPinned = systemPinned;
    gStaffPinned = staffPinned;
    StaffMeasure* cell = view->location.staffMeasure ? view->location.staffMeasure : staffMeasure;
    const int cursorTick = TickAtX(ViewOf(view), view->insertionPoint.x);
    int after = 0;
    TimedObject* note = cell && voice >= 0 && voice < StaffMeasure::kVoices
                            ? NoteAtCursor(cell, voice, cursorTick, &after)
                            : nullptr;
    if (note)
    {
        // Before the note: delete (0, 0), insert (0, 1); after the last
        // note: delete (1, 1), insert (1, 0).
        const int direction = (after == 1) == !insert ? 1 : 0;
        ViewCalls::PushViewLocation(view);
        ChangeSpaceAtTick(cell, view, note->tick, NoteLayoutDuration(note), after, direction, 0,
                          voice);
        const win::POINT mouse = view->insertionPoint;
        ViewCalls::PopViewLocation(view);
        ViewCalls::MoveMouseTo(view, mouse.x, mouse.y);
        SetDocumentModified(view->document);
    }
    ViewCalls::EndUndoStep(view, kUndoCode1, 0, kUndoCode3);
}

bool SpreadsSpaceChanges(const ScoreDocument* document)
{
    return document && (document->settings.layoutFlags & kSpreadSpaceChanges);
}

// Puts the changed measure back to its old width so that the space moves
// inside the measure, unless space changes spread over the system.
void SettleMeasureWidth(MeasureColumn* column, ViewDrawingState* view, int oldWidth)
{
    if (SpreadsSpaceChanges(view->document))
    {
        ViewCalls::InvalidateSystemViews(view);
        return;
    }
    const int width = UpdateMeasureWidth(column);
    if (std::abs(width - oldWidth) > kSpaceChangesWidthSlack)
        SetMeasureWidth(column, view, oldWidth, 1);
    ViewCalls::InvalidateCurrentMeasure(view);
}

int EndOfStretch(const MeasureColumn* column, int end)
{
    return end >= column->length ? column->length - kSpaceEndMargin : end;
}

void MergeStretch(MeasureColumn* column, int start, int end, int room, int newRoom)
{
    SpacingSegment segment{0, static_cast<std::uint16_t>(start),
                           static_cast<std::uint16_t>(end - start), 0, nullptr};
    MergeSpacingSegment(column, &segment, room, newRoom);
    ClearBeatToXCache();
}
} // namespace

void InsertSpaceAtCursor(StaffMeasure* staffMeasure, ViewDrawingState* view, int voice)
{
    ChangeSpaceAtCursor(staffMeasure, view, voice, true);
}

void DeleteSpaceAtCursor(StaffMeasure* staffMeasure, ViewDrawingState* view, int voice)
{
    ChangeSpaceAtCursor(staffMeasure, view, voice, false);
}

void ChangeSpaceAtTick(StaffMeasure* staffMeasure, ViewDrawingState* view, int tick, int duration,
                       int after, int direction, int wholeMeasure, int voice)
{
    MeasureColumn* column = staffMeasure ? staffMeasure->column : nullptr;
    if (!view || !column)
        return;
    const int oldWidth = column->width;
    const int cursorOffset = TickAtX(ViewOf(view), view->insertionPoint.x) - tick;
    const int sign = (after != 0) == (direction != 0) ? -1 : 1;
    ChangeSpaceAroundNote(staffMeasure, view, tick, duration, after, 0, sign, wholeMeasure, voice);
    SettleMeasureWidth(column, view, oldWidth);
    ViewCalls::MarkViewsGripsStale(view->document);
    const int dx = cursorOffset >= 0 ? kSpaceCursorStep : -kSpaceCursorStep;
    ViewCalls::MoveMouseAndLocate(view, view->insertionPoint.x + dx, view->insertionPoint.y);
}

int ChangeSpaceAroundNote(StaffMeasure* staffMeasure, ViewDrawingState*, int tick, int duration, int after,
                          int extra, int sign, int wholeMeasure, int)
{
    MeasureColumn* column = staffMeasure ? staffMeasure->column : nullptr;
    if (!column)
        return 0;
    int start = tick;
    int end = tick;
    if (after == 0)
    {
        if (tick == 0)
            return 0;
        start = wholeMeasure ? 0 : LatestNoteBefore(staffMeasure, tick).tick;
    }
    else
        end = wholeMeasure ? column->length - 1 : tick + duration;
    end = EndOfStretch(column, end);
    const int room = column->TickToX(end) - column->TickToX(start);
    if (end <= start || room <= 0)
        return room;
    int newRoom = room + extra;
    if (sign != 0)
    {
        const int step = std::min(room / 8, kMaxSpaceStep);
        newRoom = sign > 0 ? room + step : room - step;
    }
    if (newRoom > 0 && newRoom != room)
        MergeStretch(column, start, end, room, newRoom);
    return newRoom;
}

void ScaleChordSpacing(MeasureColumn* column, ViewDrawingState*, ScoreObject* note, int widen)
{
    if (!column || !IsNoteOrRest(note))
        return;
    TimedObject* first = Timed(note);
    TimedObject* last = first;
    // The beam's chords of this measure: a later tick than the one before.
    for (int step = 0;
         step < kMaxBeamWalk && last->nextInBeam && last->nextInBeam->tick > last->tick; ++step)
        last = last->nextInBeam;
    const int start = first->tick;
    const int end = EndOfStretch(column, last->tick + NoteLayoutDuration(last));
    if (end <= start)
        return;
    // Both ends share the measure's and the system's x: the room is the
    // difference of the spacing alone.
    const int room = column->TickToX(end) - column->TickToX(start);
    const int step = room >> 3;
    const int newRoom = widen >= 1 ? room + step : room - step;
    if (room > 0 && newRoom > 0 && newRoom != room)
        MergeStretch(column, start, end, room, newRoom);
}
