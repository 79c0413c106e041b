/*
 * Stores, draws and edits a line with a hook at each end. The object keeps two anchored handles
 * and two hook lengths; ComputeCorners turns them into the points p0 to p3 and a middle, and
 * StoreCorners turns points back. Drawing and grips start from computed corners. A drag moves only
 * the grips, and StoreCornersFromGrips then writes them into the object. Both conversions depend
 * on the view's current location and treat an owner that is a note or rest apart from other
 * owners.
 */
#include "signs/BracketLine.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/Positions.h"
#include "model/ScoreSystem.h"
#include "model/ScoreStream.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroupObject.h"
#include "notes/NoteServices.h"
#include "render/DrawingModesColors.h"
#include "render/ColumnRecords.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "render/ViewDevice.h"
#include "shell/ProgramCursors.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"

#include <algorithm>
#include <climits>

namespace
{

// The pen of drag outlines.
constexpr int kOutlinePen = 20;
// The tick grid of note-anchored handles.
constexpr int kHandleGrid = 16;

// Writes the low byte first on whatever machine runs it, so 0x1234 is stored as 0x34, 0x12.
void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Takes eight bytes: word0, tick, dx and dy at 0, 2, 4 and 6. GetPosition must keep the same
// order.
void PutPosition(std::uint8_t* p, const AnchoredPosition& a)
{
    Put16(p, a.word0);
    Put16(p + 2, a.tick);
    Put16(p + 4, static_cast<std::uint16_t>(a.dx));
    Put16(p + 6, static_cast<std::uint16_t>(a.dy));
}

AnchoredPosition GetPosition(const std::uint8_t* p)
{
    // The offsets are signed, so the stored word 0xFFFE comes back as -2.
    return AnchoredPosition{Get16(p), Get16(p + 2), static_cast<std::int16_t>(Get16(p + 4)),
                            static_cast<std::int16_t>(Get16(p + 6))};
}

int SizeOfView(ScoreView* view)
{
    // Returns 0 without a view or staff, which StaffScaled and StaffUnscaled take as "do not
    // scale".
    return view && view->location.staff ? view->location.staff->sizePercent : 0;
}

// Holds a pin at a value while it lives.
class PinScope
{
  public:
    // saved_ takes the old value before the body overwrites the pin, and the destructor puts it
    // back on every way out of the block. Copying is deleted because a second object would restore
    // the pin again at another time.
    PinScope(std::uint8_t& pin, std::uint8_t value) : pin_(pin), saved_(pin) { pin = value; }
    ~PinScope() { pin_ = saved_; }
    PinScope(const PinScope&) = delete;
    PinScope& operator=(const PinScope&) = delete;

  private:
    std::uint8_t& pin_;
    std::uint8_t saved_;
};

// The corners with the system pinned and the staff free, as drawing and
// grips take them.
void DrawingCorners(BracketLine* line, ScoreView* view, ScoreObject* owner,
                    BracketCorners* corners)
{
    // The staff pin returns to its earlier value when the function ends, while the system pin is
    // set to 0 after the computation.
    PinScope staff(gStaffPinned, 0);
    gSystemPinned = 1;
    line->ComputeCorners(view, owner, corners);
    gSystemPinned = 0;
}

// Note-anchored handles count their measures and ticks from the note's
// measure in the view's current system, where the notes are drawn.
struct MeasurePlace
{
    int slot;
    int startX;
    MeasureColumn* column;
};

MeasurePlace PlaceOfMeasure(ScoreView* view, int offset)
{
    ScoreSystem* system = view->location.system;
    const int current = view->location.measureIndex;
    // Offsets past the system (or read from a damaged file) end at its last
    // measure.
    if (system && offset > system->lastMeasure - current)
        offset = std::max(0, system->lastMeasure - current);
    // Also bounds the offset when there is no system. For the step above: with current measure 5,
    // last measure 8 and offset 7, the offset becomes 3.
    offset = std::clamp(offset, 0, kColumnRecordSlots - 1);
    const int slot = CurrentMeasureSlot(view) + offset;
    const int measure = current + offset;
    // The column comes from the view for the current measure, else from the staff's cell, else
    // from the document. It may still be null, which ColumnTickX answers with 0.
    MeasureColumn* column = offset == 0 ? view->location.column : nullptr;
    if (!column && view->location.staff)
        if (StaffMeasure* cell = view->location.staff->MeasureAt(measure))
            column = cell->column;
    if (!column)
        column = ColumnAt(view->document, measure);
    return {slot, MeasureStartX(view, system, slot), column};
}

// The x of a tick in the column; ticks past its end stand at its last.
int ColumnTickX(const MeasureColumn* column, int tick)
{
    if (!column || column->length <= 0)
        return 0;
    // In a column of length 768, tick 800 is placed at tick 767.
    return column->TickToX(std::clamp(tick, 0, column->length - 1));
}

} // namespace

// Ignores handle.tick: stored ticks are relative to the note or to the start, so the caller adds
// them up and passes the tick within the measure.
int NoteHandleX(ScoreView* view, const AnchoredPosition& handle, int tick)
{
    const MeasurePlace place = PlaceOfMeasure(view, handle.word0);
    return place.startX + ColumnTickX(place.column, tick) + handle.dx;
}

// The reverse of NoteHandleX: finds the measure, then a grid tick in it, and keeps the remaining
// distance in dx. A fixedOffset of 0 or more names the measure; a negative one searches for the
// last measure that starts at or left of x.
void NoteHandleAtX(ScoreView* view, int x, int fixedOffset, AnchoredPosition* handle)
{
    ScoreSystem* system = view->location.system;
    const int current = view->location.measureIndex;
    int offset = 0;
    if (fixedOffset >= 0)
        offset = fixedOffset;
    else if (system)
        for (int m = current + 1; m <= system->lastMeasure; ++m)
        {
            // The search stops at the first start beyond x. An x left of the next measure keeps
            // offset 0, the current measure.
            if (PlaceOfMeasure(view, m - current).startX > x)
                break;
            offset = m - current;
        }
    const MeasurePlace place = PlaceOfMeasure(view, offset);
    const int relative = x - place.startX;
    int tick = 0;
    const int length = place.column ? place.column->length : 0;
    // Takes the last grid tick at or left of x. If ticks 16, 32 and 48 stand at 20, 40 and 60, a
    // relative x of 50 gives tick 32 and dx 10.
    for (int t = kHandleGrid; place.column && t < length; t += kHandleGrid)
        if (ColumnTickX(place.column, t) <= relative)
            tick = t;
    handle->word0 = static_cast<std::uint16_t>(offset);
    handle->tick = static_cast<std::uint16_t>(tick);
    // dx is negative when x lies left of the measure's start, since the tick then stays 0.
    handle->dx = ClampToI16(static_cast<long long>(relative) - ColumnTickX(place.column, tick));
}

namespace
{

bool HasFromHookStyle(const BracketLine& line)
{
    return (line.style & BracketLine::kFromHookBits) != 0;
}

} // namespace

// Reports the note kind only if a note or rest is really found. ComputeCorners and StoreCorners
// both ask here, so they take the same branch for the same owner.
int BracketOwnerKind(ScoreObject* owner)
{
    if (!owner)
        return OwnerKindOf::StaffMeasure;
    const int kind = owner->OwnerKind();
    if (kind == OwnerKindOf::NoteOrRest && !OwningNoteOrRest(owner))
        return OwnerKindOf::StaffMeasure;
    return kind;
}

// Integer division drops the fraction: 15 at 75 percent gives 11, and StaffUnscaled turns 11 into
// 14, so a round trip can lose a unit.
int StaffScaled(int value, int sizePercent)
{
    return sizePercent ? value * sizePercent / 100 : value;
}

int StaffUnscaled(int value, int sizePercent)
{
    return sizePercent ? value * 100 / sizePercent : value;
}

// Limits before narrowing: 40000 becomes 32767, where a plain cast would wrap to -25536.
std::int16_t ClampToI16(long long value)
{
    return static_cast<std::int16_t>(std::clamp<long long>(value, INT16_MIN, INT16_MAX));
}

void BracketLine::Construct(BracketLine* line)
{
    if (!line)
        return;
    line->start = {};
    line->end = {};
    line->startHook = line->endHook = 0;
    line->lineWidth = 0;
    line->style = 0;
}

// Gives the corners of a new line but leaves its handles and hooks at zero; StoreCorners has to
// put the corners into the object. Without a start or corners the line is only reset, with width
// 0.
void BracketLine::ConstructNew(BracketLine* line, const win::POINT* start, BracketCorners* corners,
                               int width, int height, int lineWidth)
{
    Construct(line);
    if (!line || !start || !corners)
        return;
    line->lineWidth = static_cast<std::int8_t>(lineWidth);
    corners->p0 = *start;
    // With start (100, 200), width 60 and height 10, the corners are (100, 200), (100, 190), (160,
    // 190) and (160, 200), and the middle is (130, 190).
    corners->p1 = {start->x, start->y - height};
    corners->p2 = {start->x + width, start->y - height};
    corners->p3 = {start->x + width, start->y};
    corners->m = {start->x + width / 2, start->y - height};
}

// Fills bytes 0 to 21: two positions of eight bytes, two hooks of two, then width and style.
// FromBytes reads the same layout, so a change belongs in both.
void BracketLine::ToBytes(std::uint8_t* out) const
{
    PutPosition(out, start);
    PutPosition(out + 8, end);
    Put16(out + 16, static_cast<std::uint16_t>(startHook));
    Put16(out + 18, static_cast<std::uint16_t>(endHook));
    out[20] = static_cast<std::uint8_t>(lineWidth);
    out[21] = style;
}

void BracketLine::FromBytes(const std::uint8_t* in)
{
    start = GetPosition(in);
    end = GetPosition(in + 8);
    startHook = static_cast<std::int16_t>(Get16(in + 16));
    endHook = static_cast<std::int16_t>(Get16(in + 18));
    lineWidth = static_cast<std::int8_t>(in[20]);
    style = in[21];
}

int BracketLine::Read(ScoreStream* in)
{
    std::uint8_t block[kBlockBytes];
    // The block is read whole before a field is set, so a short read leaves the line as it was.
    if (!in || in->ReadBytes(block, kBlockBytes) != kBlockBytes)
        return 0;
    FromBytes(block);
    return 1;
}

// Returns the number of bytes on success, unlike Read, which returns 1; both return 0 on failure.
int BracketLine::Write(ScoreStream* out) const
{
    std::uint8_t block[kBlockBytes];
    ToBytes(block);
    return out && out->WriteBytes(block, kBlockBytes) == kBlockBytes ? kBlockBytes : 0;
}

// Without a view, corners or a staff the corners stay untouched, so the caller's values remain.
void BracketLine::ComputeCorners(ScoreView* view, ScoreObject* owner, BracketCorners* corners)
{
    if (!view || !corners || !view->location.staff)
        return;
    const int kind = BracketOwnerKind(owner);
    const int size = SizeOfView(view);
    BracketCorners& c = *corners;
    if (kind != OwnerKindOf::NoteOrRest)
    {
        const AnchoredPosition handles[2] = {start, end};
        win::POINT points[2]{};
        AnchoredPositionsToPoints(view, kind, points, handles, 2);
        c.p1 = points[0];
        c.p2 = points[1];
        // Equal x means an upright line, whose hooks run sideways. A hook length is thus a y
        // distance on other lines and an x distance here; StoreCorners makes the same test.
        if (c.p1.x != c.p2.x)
        {
            c.p0 = {c.p1.x, c.p1.y + StaffScaled(startHook, size)};
            c.p3 = {c.p2.x, c.p2.y + StaffScaled(endHook, size)};
        }
        else
        {
            c.p0 = {c.p1.x + StaffScaled(startHook, size), c.p1.y};
            c.p3 = {c.p2.x + StaffScaled(endHook, size), c.p2.y};
        }
    }
    else
    {
        ScoreObject* note = OwningNoteOrRest(owner);
        win::POINT n{};
        NotePosition(note, view, &n);
        const int noteTick = note ? note->Tick() : 0;
        // The start tick counts from the note and the end tick from the start: a note at 32 with
        // start 16 and end 64 gives ticks 48 and 112.
        const int tickA = start.tick + noteTick;
        const int tickB = end.tick + tickA;
        const win::POINT x[2] = {{NoteHandleX(view, start, tickA), 0}, {NoteHandleX(view, end, tickB), 0}};
        if (x[0].x != x[1].x)
        {
            c.p1 = {x[0].x, n.y + StaffScaled(start.dy, size)};
            c.p2 = {x[1].x, n.y + StaffScaled(end.dy, size)};
            c.p0 = {c.p1.x, c.p1.y + StaffScaled(startHook, size)};
            c.p3 = {c.p2.x, c.p2.y + StaffScaled(endHook, size)};
        }
        else
        {
            // An upright line takes its x from the note's own position plus dx, not from the tick.
            c.p1 = {n.x + start.dx, n.y + StaffScaled(start.dy, size)};
            c.p2 = {c.p1.x, n.y + StaffScaled(end.dy, size)};
            c.p0 = {c.p1.x + StaffScaled(startHook, size), c.p1.y};
            c.p3 = {c.p2.x + StaffScaled(endHook, size), c.p2.y};
        }
    }
    c.m.y = (c.p1.y + c.p2.y) >> 1;
    // A tuplet's middle lies a third of the way along: between x 100 and 190 it is 130, where
    // other owners get 145.
    if (owner && owner->typeId == ObjectType::Tuplet)
        c.m.x = c.p1.x + (c.p2.x - c.p1.x) / 3;
    else
        c.m.x = (c.p1.x + c.p2.x) >> 1;
}

// The reverse of ComputeCorners; it ignores the middle point. The returned locator names the
// view's location and the voice. Without corners or a staff it is still returned while the line
// stays unchanged, and without a view it is a default one.
ObjectLocator BracketLine::StoreCorners(ScoreView* view, ScoreObject* owner,
                                        const BracketCorners* corners, int endFlag, int voice)
{
    ObjectLocator locator;
    if (!view)
        return locator;
    ObjectLocator::AtViewLocation(&locator, view);
    locator.voice = static_cast<std::uint8_t>(voice);
    if (!corners || !view->location.staff)
        return locator;
    const BracketCorners& c = *corners;
    const int size = SizeOfView(view);
    const int kind = BracketOwnerKind(owner);
    const bool horizontal = c.p1.x != c.p2.x;
    if (kind != OwnerKindOf::NoteOrRest)
    {
        if (horizontal)
        {
            startHook = ClampToI16(StaffUnscaled(c.p0.y - c.p1.y, size));
            endHook = ClampToI16(StaffUnscaled(c.p3.y - c.p2.y, size));
        }
        else
        {
            startHook = ClampToI16(StaffUnscaled(c.p0.x - c.p1.x, size));
            endHook = ClampToI16(StaffUnscaled(c.p3.x - c.p2.x, size));
        }
        AnchoredPosition handles[2] = {start, end};
        const win::POINT points[2] = {c.p1, c.p2};
        PointsToAnchoredPositions(view, &locator, kind, handles, points, 2);
        start = handles[0];
        end = handles[1];
        return locator;
    }
    ScoreObject* note = OwningNoteOrRest(owner);
    win::POINT n{};
    NotePosition(note, view, &n);
    AnchoredPosition handles[2] = {start, end};
    // The fixed offset 0 keeps the start in the view's current measure.
    NoteHandleAtX(view, c.p1.x, 0, &handles[0]);
    // A nonzero endFlag holds the end in the start's measure; otherwise -1 lets the search choose
    // the measure.
    NoteHandleAtX(view, c.p2.x, endFlag ? handles[0].word0 : -1, &handles[1]);
    const int noteTick = note ? note->Tick() : 0;
    // The end counts from the start; an end before the start stores 0.
    const int endTick = std::max(0, handles[1].tick - handles[0].tick);
    handles[1].tick = static_cast<std::uint16_t>(endTick);
    // Must follow the end's tick, which needed the start still counted from the measure. With the
    // note at 32 and handles at 48 and 112, the end stores 64 and the start 16.
    handles[0].tick = static_cast<std::uint16_t>(std::max(0, handles[0].tick - noteTick));
    handles[0].word0 = 0;
    handles[0].dy = ClampToI16(StaffUnscaled(c.p1.y - n.y, size));
    handles[1].dy = ClampToI16(StaffUnscaled(c.p2.y - n.y, size));
    if (horizontal)
    {
        startHook = ClampToI16(StaffUnscaled(c.p0.y - c.p1.y, size));
        endHook = ClampToI16(StaffUnscaled(c.p3.y - c.p2.y, size));
    }
    else
    {
        // Replaces the distance left over from the tick grid, because ComputeCorners adds this dx
        // to the note's x when the line is upright.
        handles[0].dx = handles[1].dx = ClampToI16(c.p1.x - n.x);
        startHook = ClampToI16(StaffUnscaled(c.p0.x - c.p1.x, size));
        endHook = ClampToI16(StaffUnscaled(c.p3.x - c.p2.x, size));
    }
    start = handles[0];
    end = handles[1];
    return locator;
}

// With bounds given, it only widens that rectangle and draws nothing; without them it draws.
void BracketLine::Draw(ScoreView* view, ScoreObject* owner, win::RECT* bounds)
{
    if (!view)
        return;
    BracketCorners c;
    DrawingCorners(this, view, owner, &c);
    win::POINT points[4] = {c.p0, c.p1, c.p2, c.p3};
    // The path then runs p1, p0, p2, p3, so the long stroke starts at the outer end of the start
    // hook.
    if (HasFromHookStyle(*this))
        std::swap(points[0], points[1]);
    // Measuring skips this test, so a line of a hidden voice still counts towards the bounds.
    if (!bounds && owner && owner->OwnerKind() == OwnerKindOf::NoteOrRest && view->location.staffMeasure)
    {
        // A line on a note of a voice the view does not show is left out.
        ScoreObject* note = OwningNoteOrRest(owner);
        if (note && ScoreView::ShouldSkipVoiceDrawing(
                        view, VoiceOfObject(view->location.staffMeasure, view, note)))
            return;
    }
    if (bounds)
    {
        win::RECT r{};
        BoundsOfPoints(points, 4, &r);
        // The points have no thickness, so the line width is added above and below them.
        r.top -= lineWidth;
        r.bottom += lineWidth;
        ExtendRect(bounds, r.left, r.top, r.right, r.bottom);
        return;
    }
    if (style & kDashedBits)
    {
        // The grey test needs the owner, so a dashed line without one is not drawn.
        if (owner)
            DrawStyledPolyline(view->location.system, view, points, 4, win::PS_DASH, lineWidth,
                               ShouldDrawGreyed(owner, view), 0);
        return;
    }
    // The pen below takes its colour from the view's attribute DC, so the DCs are prepared first.
    if (!view->viewDC.outputDC())
        PrepareViewDC(view);
    const win::HPEN pen =
        win::CreatePen(win::PS_SOLID, lineWidth, win::GetTextColor(view->viewDC.attributeDC()));
    const win::HGDIOBJ old = view->viewDC.SelectObject(pen);
    DrawPolylineAcrossSystems(view->location.system, view, points, 4);
    // The old pen goes back first, because GDI does not delete a pen that is still selected.
    if (old)
        view->viewDC.SelectObject(old);
    win::DeleteObject(pen);
}

win::POINT BracketMiddleGripPoint(const BracketLine& line, const win::POINT& p0,
                                  const win::POINT& p1, const win::POINT& p2)
{
    win::POINT m{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2};
    // Here the long stroke joins p0 and p2, so its middle lies between them: y 200 and 190 give
    // 195.
    if (HasFromHookStyle(line))
        m.y = (p0.y + p2.y) / 2;
    return m;
}

// Builds a chain of an invisible head, the four corners and the middle, in that order. The other
// grip methods find a corner by its place in the chain, so the order must stay. A grip that cannot
// be made causes a beep and a null result.
SelectionGrip* BracketLine::MakeGrips(ScoreView* view, ScoreObject* owner, win::RECT* bounds)
{
    if (!view)
        return nullptr;
    BracketCorners c;
    DrawingCorners(this, view, owner, &c);
    SelectionGrip* head =
        ConstructChainedGrip(view, kGripInvisible, owner, &c.p0, gGripSize, gGripSize, nullptr);
    if (!head)
    {
        win::MessageBeep(0);
        return nullptr;
    }
    head->flags |= kHeadGripFlags;
    head->part = kHeadHandle;
    const win::POINT corners[4] = {c.p0, c.p1, c.p2, c.p3};
    ScoreSystem* system = view->location.system;
    const int staffIndex = view->location.staffIndex;
    const int startMeasure = view->location.measureIndex + start.word0;
    SelectionGrip* last = head;
    for (int i = 0; i < 4; ++i)
    {
        // The first corner is made at the location the caller set; the others are made with the
        // view at the start's measure.
        if (i > 0)
            SetViewLocationInSystem(view, system, staffIndex, startMeasure);
        SelectionGrip* grip = ConstructChainedGrip(view, kGripSquare, owner, &corners[i],
                                                   gGripSize, gGripSize, last);
        if (!grip)
        {
            win::MessageBeep(0);
            return nullptr;
        }
        grip->flags |= kCornerGripFlags;
        // The part number equals the grip's index in the chain, which lets MoveHandle use one
        // numbering for both.
        grip->part = static_cast<std::int8_t>(i + 1);
        last = grip;
    }
    // The middle grip is made at the location of the last corner, and the view stays there
    // afterwards.
    SetViewLocationInSystem(view, last->locator.system, last->locator.staffIndex,
                            last->locator.measureIndex);
    const win::POINT m = BracketMiddleGripPoint(*this, c.p0, c.p1, c.p2);
    SelectionGrip* middle =
        ConstructChainedGrip(view, kGripPoint, owner, &m, gGripSize / 2, gGripSize / 2, last);
    if (!middle)
    {
        win::MessageBeep(0);
        return nullptr;
    }
    middle->flags |= kMiddleGripFlags;
    middle->part = kMiddleHandle;
    if (bounds)
        UnionRectInto(bounds, &head->bounds);
    return head;
}

// Hands out pointers into the line itself, so changes through them change the line. The array
// needs room for two.
int BracketLine::HandlePoints(AnchoredPosition** out)
{
    if (!out)
        return 0;
    out[0] = &start;
    out[1] = &end;
    return 2;
}

// Draws from the grips, not from the stored handles, so the outline follows a drag that has not
// been stored yet.
void BracketLine::DrawDragOutline(SelectionGrip* head, SelectionGrip*)
{
    if (!head || !head->View())
        return;
    SelectionGrip* grips[kGrips] = {};
    const int count = CollectChainGrips(head, grips, kGrips);
    // Four corners and the head make five grips; a shorter chain has no complete outline.
    if (count < 5 || !grips[4])
        return;
    win::POINT points[4] = {grips[1]->point, grips[2]->point, grips[3]->point, grips[4]->point};
    if (HasFromHookStyle(*this))
        std::swap(points[0], points[1]);
    ScoreView* view = head->View();
    // The pen belongs to gColors, so it is deselected afterwards but not deleted.
    const win::HGDIOBJ old = view->viewDC.SelectObject(gColors.Pen(kOutlinePen));
    DrawPolylineAcrossSystems(view->location.system, view, points, 4);
    if (old)
        view->viewDC.SelectObject(old);
}

void BracketLine::OffsetGrips(SelectionGrip* head, SelectionGrip*, const win::POINT* delta)
{
    if (!head || !delta)
        return;
    // Starts behind the head, so the corners and the middle move together and the shape is kept.
    for (SelectionGrip* g = head->next; g; g = g->next)
        OffsetGrip(g, delta);
    head->anchorRect = head->bounds;
}

// Moves the dragged grip, then the corners that must follow it, and finally sets the middle anew.
// Holding Ctrl leaves the opposite side where it is. Only grips change here, not the line's stored
// values.
void BracketLine::MoveHandle(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* delta)
{
    if (!head || !dragged || !delta)
        return;
    SelectionGrip* grips[kMaxChainGrips] = {};
    const int count = CollectChainGrips(head, grips, kMaxChainGrips);
    ScoreView* view = head->View();
    ScoreSystem* system = view ? view->location.system : nullptr;
    OffsetGrip(dragged, delta);
    // A chain cut short by a failed allocation moves only the grips it has.
    const auto move = [&](int handle, int dx, int dy)
    {
        if (handle < count && grips[handle])
        {
            const win::POINT d{dx, dy};
            OffsetGrip(grips[handle], &d);
        }
    };
    // The high bit of GetKeyState is set while the key is down.
    const bool control = (win::GetKeyState(win::VK_CONTROL) & 0x8000) != 0;
    const bool horizontal = count > 3 && grips[2] && grips[3] && grips[2]->point.x != grips[3]->point.x;
    const int dx = delta->x;
    const int dy = delta->y;
    switch (dragged->part)
    {
    case 1:
        if (horizontal)
        {
            // Dragging corner 1 by (5, -3) moves corner 2 by (5, 0), so the hook stays upright,
            // and corner 4 by (0, -3), so both hooks change alike.
            move(2, dx, 0);
            if (!control)
                move(4, 0, dy);
        }
        else
        {
            move(2, 0, dy);
            if (!control)
                move(4, dx, 0);
        }
        break;
    case 2:
        // The hook's end moves along with its corner, which keeps the hook length.
        move(1, dx, dy);
        if (!horizontal)
        {
            move(3, dx, 0);
            move(4, dx, 0);
        }
        else if (!control)
        {
            move(3, 0, dy);
            move(4, 0, dy);
        }
        break;
    case 3:
        // Mirrors part 2: corner 4 follows corner 3, so the end hook keeps its length.
        move(4, dx, dy);
        if (!horizontal)
        {
            move(2, dx, 0);
            move(1, dx, 0);
        }
        else if (!control)
        {
            move(2, 0, dy);
            move(1, 0, dy);
        }
        break;
    case 4:
        // Mirrors part 1, with corner 3 following and corner 1 as the opposite hook.
        if (horizontal)
        {
            move(3, dx, 0);
            if (!control)
                move(1, 0, dy);
        }
        else
        {
            move(3, 0, dy);
            if (!control)
                move(1, dx, 0);
        }
        break;
    default:
        break;
    }
    // The middle is computed from the moved corners rather than shifted, because they may have
    // moved by different amounts.
    if (count > kMiddleHandle && grips[kMiddleHandle] && grips[1] && grips[2] && grips[3])
    {
        const win::POINT m =
            BracketMiddleGripPoint(*this, grips[1]->point, grips[2]->point, grips[3]->point);
        MoveGrip(grips[kMiddleHandle], &m);
    }
    head->anchorRect = head->bounds;
    // The view leaves with the system it had on entry, whatever moving the grips did to it.
    if (view && system)
        view->location.system = system;
}

void BracketLine::SetHandleCursor(ScoreView* view, int handle)
{
    if (!view)
        return;
    // The grip under the mouse goes before the focused one; with neither, the cursor is left as it
    // is.
    SelectionGrip* under = view->hoverGrip ? view->hoverGrip : view->focusGrip;
    SelectionGrip* head = under ? under->ChainHead() : nullptr;
    if (!head)
        return;
    SelectionGrip* grips[kGrips] = {};
    const int count = CollectChainGrips(head, grips, kGrips);
    // A grip missing from the chain reads as y 0, so the comparisons below need no test of their
    // own.
    const auto y = [&](int i) { return i < count && grips[i] ? grips[i]->point.y : 0; };
    win::HCURSOR cursor = gPointCursor;
    switch (handle)
    {
    case kMiddleHandle:
        cursor = gMoveCursor;
        break;
    case 1:
        // Of a hook's two corners, the one with the larger y gets gPointCursor and the other
        // gPenCursor; with equal y both get gPointCursor.
        cursor = y(1) >= y(2) ? gPointCursor : gPenCursor;
        break;
    case 2:
        cursor = y(2) >= y(1) ? gPointCursor : gPenCursor;
        break;
    case 3:
        cursor = y(3) >= y(4) ? gPointCursor : gPenCursor;
        break;
    case 4:
        cursor = y(4) >= y(3) ? gPointCursor : gPenCursor;
        break;
    default:
        break;
    }
    win::SetCursor(cursor);
}

int BracketLine::AdjustStyle(int delta)
{
    // Adds as int and limits before narrowing to eight bits: 126 plus 5 stores 127, and a large
    // negative delta stops at 0.
    lineWidth = static_cast<std::int8_t>(std::clamp(lineWidth + delta, 0, INT8_MAX));
    return 1;
}

// Keeps the span's end right when measures first to last are deleted or inserted. base is the
// measure from which the stored offsets count; the start offset is not changed.
void AdjustSpanForMeasureEdit(BracketLine* line, int base, int first, int last, int deleting)
{
    if (!line)
        return;
    const int a = line->start.word0;
    const int b = line->end.word0;
    if (deleting)
    {
        if (last > base + a && first <= base + b)
        {
            // Counts the deleted measures within the span. With base 10, offsets 0 and 4, and
            // measures 12 to 13 deleted, 2 lie inside and the end offset becomes 2.
            const int inside = std::min(last, base + b) - std::max(first, base + a) + 1;
            line->end.word0 = static_cast<std::uint16_t>(std::max(0, b - inside));
        }
        return;
    }
    // Inserting 12 to 13 into the same span gives 4 + 13 - 12 + 1 = 6. The extra 1 in the test
    // lets measures added directly behind the end lengthen it too.
    if (last > base + a && first <= base + b + 1)
        line->end.word0 = static_cast<std::uint16_t>(b + last - first + 1);
}

// Ends a drag by writing the grips' points into the line. It returns 0 and changes nothing if the
// line, the head or a corner is missing, otherwise 1.
int StoreCornersFromGrips(BracketLine* line, ObjectLocator* out, ScoreView* view,
                          ScoreObject* owner, SelectionGrip* head, int endFlag)
{
    if (!line || !head)
        return 0;
    SelectionGrip* grips[BracketLine::kGrips] = {};
    const int count = CollectChainGrips(head, grips, BracketLine::kGrips);
    // The corners are the handles 1 to 4 behind the head; a short chain
    // stores nothing.
    if (count < 5)
        return 0;
    for (int i = 0; i < 5; ++i)
        if (!grips[i])
            return 0;
    BracketCorners c;
    c.p0 = grips[1]->point;
    c.p1 = grips[2]->point;
    c.p2 = grips[3]->point;
    c.p3 = grips[4]->point;
    // The fallback only fills the field; StoreCorners does not read the middle.
    c.m = count > 5 && grips[5] ? grips[5]->point : c.p1;
    // Without a view the head's own is used, and the voice comes from the head's locator.
    const ObjectLocator locator =
        line->StoreCorners(view ? view : head->View(), owner, &c, endFlag, head->locator.voice);
    if (out)
        *out = locator;
    return 1;
}
