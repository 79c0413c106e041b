/*
 * Converts anchored positions, which pair a coarse place with small dx and dy offsets, to page
 * points and back. The two dispatchers at the end pick the page, measure or staff form by owner
 * kind; the note form is called on its own. The page form is plain arithmetic, while the measure
 * and staff forms read the view's current system, measure and staff, moving the view as they work
 * and restoring it afterwards. Vertical offsets in the measure, staff and note forms are kept at
 * 100 % staff size, so they are scaled on the way to the page and unscaled on the way back.
 */
#include "model/LayoutHooks.h"
#include "model/Positions.h"

#include "model/ColumnRecords.h"
#include "model/MeasureColumn.h"
#include "model/MeasureXRecord.h"
#include "model/ObjectChains.h"
#include "model/ObjectLocator.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/ViewAccess.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"

#include <cstdint>

namespace
{

// Rounds toward minus infinity, where plain division rounds toward zero: -1 by 128 gives -1, not
// 0, which leaves a remainder of 127. The sign test looks at value alone, so divisor must be
// positive.
int FloorDiv(int value, int divisor)
{
    const int q = value / divisor;
    return (value % divisor != 0 && value < 0) ? q - 1 : q;
}

// A size of 0 stands for an unknown staff and leaves dy unscaled. The division drops the fraction:
// 15 at 75 % gives 11.
int ScaledDy(int dy, int sizePercent)
{
    return sizePercent ? dy * sizePercent / 100 : dy;
}

// The zero test also keeps the division from failing. Because both directions truncate, a round
// trip can lose a unit: 11 at 75 % gives 14, though it came from 15.
int UnscaledDy(int offset, int sizePercent)
{
    return sizePercent ? offset * 100 / sizePercent : offset;
}

// The zero defaults are a usable answer: size 0 turns scaling off, and lineY 0 makes the offset
// count from the page's zero.
struct NoteStaffPlace
{
    int sizePercent = 0;
    int lineY = 0;
};

// The staff that scales a note's offsets and the y of its reference line.
NoteStaffPlace NoteStaffOf(ScoreObject* note, ScoreView* view)
{
    NoteStaffPlace place;
    ScoreObject* owner = OwnerOf(note);
    // The type test must come before the cast to StaffMeasure below; a note with another kind of
    // owner gets the defaults.
    if (!view || !owner || owner->typeId != ObjectType::StaffMeasure)
        return place;
    const Staff* own = static_cast<StaffMeasure*>(owner)->staff;
    if (!own)
        return place;
    const auto* timed = static_cast<TimedObject*>(note);
    const int index = own->staffNumber;
    // A note drawn on a neighbouring staff takes the size of that staff, not of the one that owns
    // it. If no staff is found, the size stays 0 and offsets pass unscaled.
    if (const Staff* staff = StaffForCrossStaff(Views().Document(view), timed->crossStaff,
                                                timed->crossToAbove, index))
        place.sizePercent = staff->sizePercent;
    place.lineY =
        StaffLineY(Views().Place(view).system, timed->crossStaff, timed->crossToAbove, index);
    return place;
}

} // namespace

// With 10 in tick and 5 in dy, y is -30720 + 10 * 128 + 5 = -29435, before any metafile raise. A
// null view is accepted; the left edge is then asked for without a page.
void PagePositionsToPoints(ScoreView* view, win::POINT* points, const AnchoredPosition* positions,
                           int count)
{
    if (!points || !positions)
        return;
    const int left = LayoutCalls().PageLeftX(view ? Views().Place(view).page : nullptr, view);
    const int raise = Views().DrawingOldMetafile() ? kOldMetafileRaise : 0;
    for (int i = 0; i < count; ++i)
    {
        const AnchoredPosition& p = positions[i];
        // In this form tick holds a signed row count, not a time. The cast brings back rows above
        // the origin: 0xFFFF becomes -1, one coarse step up.
        const auto coarseY = static_cast<std::int16_t>(p.tick);
        points[i].x = left + p.word0 * kCoarseUnit + p.dx;
        points[i].y = kPageOriginY + coarseY * kCoarseUnit + p.dy + raise;
    }
}

// Splits each coordinate into whole coarse steps and a rest: y = -29435 lies 1285 below the
// origin, giving 10 in tick and 5 in dy.
void PointsToPagePositions(ScoreView* view, AnchoredPosition* positions, const win::POINT* points,
                           int count)
{
    if (!points || !positions)
        return;
    const int left = LayoutCalls().PageLeftX(view ? Views().Place(view).page : nullptr, view);
    for (int i = 0; i < count; ++i)
    {
        const int x = points[i].x - left;
        const int y = points[i].y - kPageOriginY;
        // Floor division keeps the rest within 0 to 127 for points left of or above the origin
        // too, so dx and dy fit their 16 bits.
        const int coarseX = FloorDiv(x, kCoarseUnit);
        const int coarseY = FloorDiv(y, kCoarseUnit);
        positions[i].word0 = static_cast<std::uint16_t>(coarseX);
        positions[i].tick = static_cast<std::uint16_t>(coarseY);
        positions[i].dx = static_cast<std::int16_t>(x - coarseX * kCoarseUnit);
        positions[i].dy = static_cast<std::int16_t>(y - coarseY * kCoarseUnit);
    }
}

// The point is written only after NotePosition has succeeded, so on a null return it keeps its old
// value. The horizontal offset is not scaled by the staff size; the vertical one is.
ScoreObject* NotePositionToPoint(ScoreView* view, win::POINT* point,
                                 const AnchoredPosition* position, ScoreObject* note,
                                 int fromStaffLine)
{
    win::POINT p{};
    if (!note || !point || !position || !NotePosition(note, view, &p))
        return nullptr;
    const NoteStaffPlace place = NoteStaffOf(note, view);
    point->x = p.x + position->dx;
    // fromStaffLine swaps only the vertical base, from the note's own y to the staff's reference
    // line; x counts from the note in both cases.
    point->y = ScaledDy(position->dy, place.sizePercent) + (fromStaffLine ? place.lineY : p.y);
    return note;
}

// Inverse of NotePositionToPoint, and it must be given the same fromStaffLine. Only dx and dy are
// written; word0 and tick keep what the caller had in them.
ScoreObject* PointToNotePosition(ScoreView* view, AnchoredPosition* position,
                                 const win::POINT* point, ScoreObject* note, int fromStaffLine)
{
    win::POINT p{};
    if (!note || !point || !position || !NotePosition(note, view, &p))
        return nullptr;
    const NoteStaffPlace place = NoteStaffOf(note, view);
    position->dx = static_cast<std::int16_t>(point->x - p.x);
    position->dy = static_cast<std::int16_t>(
        UnscaledDy(point->y - (fromStaffLine ? place.lineY : p.y), place.sizePercent));
    return note;
}

// The object is first resolved to its note or rest, and dy counts from the note's own y, not the
// staff line. A failure ends the loop at once, but entries converted before it stay written.
ScoreObject* PointsToNotePositions(ScoreView* view, ScoreObject* object,
                                   AnchoredPosition* positions, const win::POINT* points, int count)
{
    ScoreObject* note = OwningNoteOrRest(object);
    if (!note)
        return nullptr;
    for (int i = 0; i < count; ++i)
        if (!PointToNotePosition(view, &positions[i], &points[i], note, 0))
            return nullptr;
    return note;
}

namespace
{

// Without a system the answer is 0; without an offset table, or for a negative staff, it is the
// system's own y. There is no upper check, so staff must lie within the table.
int StaffY(ScoreView* view, int staff)
{
    const ScoreSystem* system = Views().Place(view).system;
    if (!system)
        return 0;
    const int offset = system->staffOffsets && staff >= 0 ? system->staffOffsets[staff] : 0;
    return system->y + offset;
}

int SystemX(ScoreView* view)
{
    return Views().Place(view).system ? Views().Place(view).system->x : 0;
}

// A missing document or staff gives 0, which ScaledDy and UnscaledDy take as no scaling.
int SizePercent(ScoreView* view, int staff)
{
    const Staff* s = Views().Document(view) ? Views().Document(view)->StaffAt(staff) : nullptr;
    return s ? s->sizePercent : 0;
}

// The start x and tick origin x of a measure of the view's current system,
// relative to the system: from the row the view laid that system out in,
// else (no layout of its own) from the program-wide column table.
struct MeasureXs
{
    int startX = 0;
    int tickOriginX = 0;
};

MeasureXs MeasureXsOf(ScoreView* view, int measure)
{
    const ScoreSystem* system = Views().Place(view).system;
    // The source is chosen by the system the view stands in, so the answer for the same measure
    // can change when the view moves. A measure without a record gets 0 for both values.
    if (LayoutCalls().LaysOutSystem(view, system))
    {
        const MeasureXRecord* r = LayoutCalls().LaidOutRecordOfMeasure(view, system, measure);
        return r ? MeasureXs{r->startX, r->contentX} : MeasureXs{};
    }
    const ColumnRecord* r = ColumnRecordOf(measure);
    return r ? MeasureXs{r->startX, r->tickOriginX} : MeasureXs{};
}

int TickOriginX(ScoreView* view, int measure)
{
    return MeasureXsOf(view, measure).tickOriginX;
}

int StartX(ScoreView* view, int measure)
{
    return MeasureXsOf(view, measure).startX;
}

// The view moves to a measure of its current staff; a negative measure
// counts as 1, one past the count + 1 as the count.
void MoveToMeasure(ScoreView* view, int measure)
{
    // The staff is passed on unchanged, and a view already at the measure is not moved again.
    if (measure != Views().Place(view).measureIndex)
        Views().SetLocation(view, Views().Place(view).staffIndex, measure);
}

// While the system is pinned the view stays in it, up to the measure that
// opens the next system: that one is measured from the pinned system's end,
// so a point there lies past the end at the pinned system's height, the
// frame drawing across systems expects, and is stored back the same way.
void MoveToMeasureOf(ScoreView* view, ScoreSystem* pinned, int measure)
{
    MoveToMeasure(view, measure);
    // The plain move above may have left the pinned system. With measures 5 to 8 pinned, a move to
    // 9 is brought back to the pinned system, while 10 stays where the plain move put it.
    if (pinned && Views().SystemPinned() && Views().Place(view).system != pinned &&
        measure >= pinned->firstMeasure && measure <= pinned->lastMeasure + 1)
        Views().SetLocationToSystem(view, pinned, measure);
}

// The measure of the view's current system whose record starts last at or
// before x (relative to the system), never one before from; 0 without a
// record.
int MeasureAtX(ScoreView* view, int x, int from)
{
    // Neither scan stops at the first start right of x; each runs to its last record and keeps the
    // latest match. With starts at 0, 400 and 900, x = 500 gives the second measure, and x = -10
    // gives 0.
    int found = 0;
    const ScoreSystem* system = Views().Place(view).system;
    if (LayoutCalls().LaysOutSystem(view, system))
    {
        // The loop has no bound of its own: it ends at the first measure for which the layout has
        // no record.
        for (int measure = system->firstMeasure;; ++measure)
        {
            const MeasureXRecord* r = LayoutCalls().LaidOutRecordOfMeasure(view, system, measure);
            if (!r)
                break;
            if (r->startX <= x)
                found = measure;
        }
    }
    else
    {
        // Starts at slot 1, and a measure index of 0 marks the end of the filled slots.
        for (int slot = 1; slot < kColumnRecordSlots; ++slot)
        {
            const ColumnRecord& r = gColumnRecords[slot];
            if (r.measureIndex == 0)
                break;
            if (r.startX <= x)
                found = r.measureIndex;
        }
    }
    // Only a real hit is raised to from: 3 with from 5 gives 5, but 0 stays 0 so that the caller
    // can use its own fallback.
    return found && found < from ? from : found;
}

// Holds what EndConversion needs to undo BeginPointConversion. The view's location is not in here;
// SaveLocation keeps that, so the two calls must be paired.
struct Relocation
{
    ScoreView* view;
    win::POINT mouse;
};

// Sets the mouse point to the first point and moves the view under it
// unless held; the locator is taken from where the view then stands.
Relocation BeginPointConversion(ScoreView* view, ObjectLocator* locator, const win::POINT* first,
                                bool checkShown)
{
    // Location and mouse point must both be saved before the lines below change them.
    Views().SaveLocation(view);
    Relocation saved{view, Views().MousePoint(view)};
    Views().SetMousePoint(view, *first);
    // Without checkShown the point counts as shown and the layout is not asked. A pinned staff or
    // a point that is not shown leaves the view where it stands.
    const bool shown = !checkShown || LayoutCalls().IsPointShownInSystem(Views().Place(view).system, view, first);
    if (!Views().StaffPinned() && shown)
        Views().LocateAtPoint(view, first);
    // Filled after the move, so the locator names the place under the first point. Filling it
    // earlier would describe the place the view came from.
    if (locator)
    {
        Views().LocatorAtView(locator, view);
        locator->voice = static_cast<std::uint8_t>(Views().CurrentVoice(view));
    }
    return saved;
}

// Callers must reach this on every path after BeginPointConversion, or the view stays at the
// converted point with the changed mouse point.
void EndConversion(const Relocation& saved)
{
    Views().RestoreLocation(saved.view);
    Views().SetMousePoint(saved.view, saved.mouse);
}

} // namespace

// Works on the view's current measure, so callers move the view there first. The answer is 0
// without a column, left of the tick origin, or when the measure is shorter than one 16-tick step.
std::uint16_t TickAtX(ScoreView* view, int x)
{
    const MeasureColumn* column = view ? Views().Place(view).column : nullptr;
    if (!column)
        return 0;
    const int dx = x - (TickOriginX(view, Views().Place(view).measureIndex) + SystemX(view));
    if (dx < 0)
        return 0;
    const int length = column->length;
    const int steps = length / 16;
    if (steps == 0)
        return 0;
    // Halves the search: a length of 960 has 60 steps and middle 30, so a dx at or past the x of
    // tick 480 starts there. This relies on SpacedX not falling as ticks rise.
    const int middle = length / 32;
    int i = dx < column->SpacedX(middle * 16) ? 0 : middle;
    for (; i < steps; ++i)
        if (column->SpacedX(i * 16) > dx)
            break;
    // No step lies right of dx, so the last tick of the measure is returned, which is usually off
    // the grid: 959 for a length of 960. PagePointsToMeasurePositions tests for this value.
    if (i == steps)
        return static_cast<std::uint16_t>(length - 1);
    if (i == 0)
        return 0;
    // The point lies between two steps and the nearer wins. With tick 32 at 100 and tick 48 at
    // 120, dx = 108 gives 32, while the tie at 110 goes to the later tick, 48.
    const int before = dx - column->SpacedX((i - 1) * 16);
    const int after = column->SpacedX(i * 16) - dx;
    return static_cast<std::uint16_t>(before < after ? (i - 1) * 16 : i * 16);
}

std::uint16_t TickAtMeasureX(ScoreView* view, int dx)
{
    if (!view)
        return 0;
    // Adds exactly what TickAtX subtracts again, so both share one search.
    return TickAtX(view, dx + TickOriginX(view, Views().Place(view).measureIndex) + SystemX(view));
}

void MeasurePositionsToPage(ScoreView* view, win::POINT* points, const AnchoredPosition* positions,
                            int count)
{
    if (!view || !points || !positions)
        return;
    // A copy, because the moves in the loop change the view's place while measure distances, staff
    // and pinned system must stay those of the start.
    const ViewPlace saved = Views().Place(view);
    Views().SaveLocation(view);
    const int m0 = saved.measureIndex;
    const int staff = saved.staffIndex;
    for (int i = 0; i < count; ++i)
    {
        const AnchoredPosition& p = positions[i];
        // word0 is a signed distance in measures from the starting one: 0xFFFF with m0 = 5 means
        // measure 4.
        MoveToMeasureOf(view, saved.system, m0 + static_cast<std::int16_t>(p.word0));
        const MeasureColumn* column = Views().Place(view).column;
        const int tickX = column ? column->TickToX(p.tick) : 0;
        // Uses the measure the view really reached, since a request outside the score is brought
        // into range. Column, tick origin and system x must all be read after the move.
        points[i].x =
            p.dx + tickX + TickOriginX(view, Views().Place(view).measureIndex) + SystemX(view);
        points[i].y = ScaledDy(p.dy, SizePercent(view, staff)) + StaffY(view, staff);
    }
    Views().RestoreLocation(view);
}

// The first point settles the view's place, and the measure found there becomes the base that
// word0 counts from. Later points may lie in later measures but never before the first point's
// measure.
void PagePointsToMeasurePositions(ScoreView* view, ObjectLocator* locator,
                                  AnchoredPosition* positions, const win::POINT* points, int count)
{
    if (!view || !points || !positions || count < 1)
        return;
    const Relocation saved = BeginPointConversion(view, locator, &points[0], true);
    const int staff = Views().Place(view).staffIndex;
    const int base = Views().Place(view).measureIndex;
    ScoreSystem* system = Views().Place(view).system;
    int firstMeasure = 0;
    for (int i = 0; i < count; ++i)
    {
        const int x = points[i].x - SystemX(view);
        int measure = MeasureAtX(view, x, i ? firstMeasure : 0);
        // At this pin level all points share the first one's measure, so a later point beyond its
        // end is expressed through a larger dx.
        if (i && Views().StaffPinned() == 2)
            measure = firstMeasure;
        // No record starts at or left of the point, so it is stored relative to the measure the
        // view was located in.
        if (!measure)
            measure = base;
        if (!i)
            firstMeasure = measure;
        AnchoredPosition& p = positions[i];
        p.word0 = static_cast<std::uint16_t>(measure - base);
        // Taken before the move below, so y is measured from the system the view stands in at this
        // moment; moving the line down could change its base.
        p.dy = static_cast<std::int16_t>(
            UnscaledDy(points[i].y - StaffY(view, staff), SizePercent(view, staff)));
        MoveToMeasureOf(view, system, measure);
        const MeasureColumn* column = Views().Place(view).column;
        // TickAtX takes the page x and reads the current column, hence the move first. Its end
        // value is then rounded down to the grid: 959 in a measure of 960 becomes 944.
        int tick = TickAtX(view, points[i].x);
        // TickAtX answers length - 1 past the last step; keep it on the grid.
        if (column && tick >= column->length - 1)
            tick = column->length ? ((column->length - 1) & ~15) : 0;
        p.tick = static_cast<std::uint16_t>(tick);
        const int relative = x - TickOriginX(view, measure);
        // dx takes up what the grid leaves over, so the x of the tick plus dx gives back the
        // point's distance from the tick origin.
        p.dx = static_cast<std::int16_t>(relative - (column ? column->TickToX(tick) : 0));
    }
    EndConversion(saved);
}

// Like MeasurePositionsToPage, but x counts from the measure's start, tick is ignored, and moves
// do not hold to a pinned system.
void StaffPositionsToPoints(ScoreView* view, win::POINT* points, const AnchoredPosition* positions,
                            int count)
{
    if (!view || !points || !positions)
        return;
    const ViewPlace saved = Views().Place(view);
    Views().SaveLocation(view);
    const int m0 = saved.measureIndex;
    const int staff = saved.staffIndex;
    for (int i = 0; i < count; ++i)
    {
        const AnchoredPosition& p = positions[i];
        const int measure = m0 + static_cast<std::int16_t>(p.word0);
        // A position that lies before measure 0 does not move the view, so it is placed from the
        // measure the view last reached.
        if (measure >= 0)
            MoveToMeasure(view, measure);
        points[i].x = p.dx + StartX(view, Views().Place(view).measureIndex) + SystemX(view);
        points[i].y = ScaledDy(p.dy, SizePercent(view, staff)) + StaffY(view, staff);
    }
    Views().RestoreLocation(view);
}

// The view is moved once, for the first point, and then stays, so all points are measured in one
// system. The tick field is not written.
void PointsToStaffPositions(ScoreView* view, ObjectLocator* locator, AnchoredPosition* positions,
                            const win::POINT* points, int count)
{
    if (!view || !points || !positions || count < 1)
        return;
    const Relocation saved = BeginPointConversion(view, locator, &points[0], false);
    const int staff = Views().Place(view).staffIndex;
    const int base = Views().Place(view).measureIndex;
    for (int i = 0; i < count; ++i)
    {
        const int x = points[i].x - SystemX(view);
        // A pinned staff keeps word0 at 0 for every point, and dx then carries the whole distance
        // from the base measure's start.
        int measure = Views().StaffPinned() ? base : MeasureAtX(view, x, 0);
        if (!measure)
            measure = base;
        AnchoredPosition& p = positions[i];
        p.word0 = static_cast<std::uint16_t>(measure - base);
        p.dx = static_cast<std::int16_t>(x - StartX(view, measure));
        p.dy = static_cast<std::int16_t>(
            UnscaledDy(points[i].y - StaffY(view, staff), SizePercent(view, staff)));
    }
    EndConversion(saved);
}

// Converts in place without moving the view. A y of 200 on a 75 % staff at 1000 becomes 150 + 1000
// = 1150; PointsToMeasureRelative turns it back into 150 * 100 / 75 = 200.
void MeasurePointsToPage(ScoreView* view, win::POINT* points, int count)
{
    if (!view || !points)
        return;
    const int staff = Views().Place(view).staffIndex;
    const int originX = TickOriginX(view, Views().Place(view).measureIndex) + SystemX(view);
    for (int i = 0; i < count; ++i)
    {
        points[i].x += originX;
        points[i].y = ScaledDy(points[i].y, SizePercent(view, staff)) + StaffY(view, staff);
    }
}

void PointsToMeasureRelative(ScoreView* view, win::POINT* points, int count)
{
    if (!view || !points)
        return;
    const int staff = Views().Place(view).staffIndex;
    const int originX = TickOriginX(view, Views().Place(view).measureIndex) + SystemX(view);
    for (int i = 0; i < count; ++i)
    {
        points[i].x -= originX;
        // The staff's y must come off before unscaling, as it is already in page units.
        points[i].y = UnscaledDy(points[i].y - StaffY(view, staff), SizePercent(view, staff));
    }
}

// Measure and staff come from the locator, but the system is the view's current one. Unlike in
// MeasurePointsToPage, y is added to without scaling.
void LocatorPointsToPage(ScoreView* view, const ObjectLocator* locator, win::POINT* points,
                         int count)
{
    if (!view || !locator || !points)
        return;
    const int x = TickOriginX(view, locator->measureIndex) + SystemX(view);
    const int y = StaffY(view, locator->staffIndex);
    for (int i = 0; i < count; ++i)
    {
        points[i].x += x;
        points[i].y += y;
    }
}

void IgnorePositionHook(ObjectValue, ObjectValue, ObjectValue, ObjectValue, ObjectValue,
                        ObjectValue)
{
}

void AnchoredPositionsToPoints(ScoreView* view, int ownerKind, win::POINT* points,
                               const AnchoredPosition* positions, int count)
{
    switch (ownerKind)
    {
    case OwnerKindOf::Page:
        PagePositionsToPoints(view, points, positions, count);
        break;
    case OwnerKindOf::StaffMeasure:
        MeasurePositionsToPage(view, points, positions, count);
        break;
    // These two owner kinds share one form; word0 still counts measures from the view's current
    // one.
    case OwnerKindOf::Staff:
    case OwnerKindOf::MeasureColumn:
        StaffPositionsToPoints(view, points, positions, count);
        break;
    default:
        break;
    }
}

// The measure and staff forms fill the locator themselves, once the view has moved to the first
// point, so they return before the common part below.
void PointsToAnchoredPositions(ScoreView* view, ObjectLocator* locator, int ownerKind,
                               AnchoredPosition* positions, const win::POINT* points, int count)
{
    switch (ownerKind)
    {
    case OwnerKindOf::StaffMeasure:
        PagePointsToMeasurePositions(view, locator, positions, points, count);
        return;
    case OwnerKindOf::Staff:
    case OwnerKindOf::MeasureColumn:
        PointsToStaffPositions(view, locator, positions, points, count);
        return;
    default:
        break;
    }
    // Reached for page owners and unknown kinds, where the view is not moved and the locator
    // describes its present place. For a page owner the voice is not set here.
    if (locator)
    {
        Views().LocatorAtView(locator, view);
        if (view && ownerKind != OwnerKindOf::Page)
            locator->voice = static_cast<std::uint8_t>(Views().CurrentVoice(view));
    }
    if (ownerKind == OwnerKindOf::Page)
        PointsToPagePositions(view, positions, points, count);
}

// Filled from slot 1 on; the first slot with measure index 0 ends the list for its readers here.
ColumnRecord gColumnRecords[kColumnRecordSlots];

// The result points into the table itself, so its contents change when the table is refilled. The
// first matching slot wins; a measure not listed gives null.
const ColumnRecord* ColumnRecordOf(int measureIndex)
{
    for (int slot = 1; slot < kColumnRecordSlots; ++slot)
    {
        if (gColumnRecords[slot].measureIndex == 0)
            break;
        if (gColumnRecords[slot].measureIndex == measureIndex)
            return &gColumnRecords[slot];
    }
    return nullptr;
}
