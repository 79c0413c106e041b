#include "text/LineObject.h"

#include "model/Bounds.h"
#include "midi/NoteRendering.h"
#include "model/DocumentPool.h"
#include "model/ObjectLocator.h"
#include "notes/ChordEditing.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"
#include "text/ChordLines.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "render/SelectionGrip.h"
#include "shell/ProgramCursors.h"
#include "view/CurrentPage.h"
#include "model/StaffMeasure.h"
#include "view/CategoryTools.h"
#include "view/EditMouseHandler.h"
#include "view/ToolActivation.h"
#include "view/ToolPalette.h"
#include "resources/resource.h"
#include "view/ViewDialogs.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "notes/CurveShapes.h"
#include "render/DrawingContextServices.h"
#include "render/Primitives.h"
#include "render/BarlineDrawing.h"
#include "render/StaffRow.h"
#include "model/ScoreSystem.h"
#include "render/ViewDevice.h"
#include "text/BoxObject.h"
#include "view/ScoreView.h"
#include "win/gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int kPeriod = 128;
constexpr int kArrowLength = 128;
constexpr int kArrowHalfBase = 64;
// One period of the wave: a closed band of four Bezier segments.
constexpr win::POINT kWavePeriod[13] = {{0, 0},    {26, -32}, {54, -32}, {80, 0},  {96, 19},
                                        {112, 19}, {128, 0},  {102, 32}, {74, 32}, {48, 0},
                                        {32, -19}, {16, -19}, {0, 0}};
// Below this many device pixels per period the wave is outlined, not filled.
constexpr int kFilledWavePixels = 8;

int Sign(int v)
{
    return v < 0 ? -1 : 1;
}

win::POINT Shaped(win::POINT p, const WaveLayout& wave, int ySign)
{
    if (wave.transposed)
        return {p.y, ySign < 0 ? p.x - kPeriod : p.x};
    if (wave.cosine == 1.0 && wave.sine == 0.0)
        return p;
    return {static_cast<int>(p.x * wave.cosine - p.y * wave.sine),
            static_cast<int>(p.x * wave.sine + p.y * wave.cosine)};
}

void AddPoints(win::RECT* bounds, const win::POINT* points, int count)
{
    for (int i = 0; i < count; ++i)
        UnionBoundsCoords(bounds, points[i].x, points[i].y, points[i].x, points[i].y);
}

void DrawWave(ScoreView* view, win::POINT start, int dx, int dy, bool arrow, win::RECT* bounds)
{
    const WaveLayout wave = LayOutWave(dx, dy, arrow);
    const int ySign = Sign(dy);
    win::POINT period[kMaxFlattenedPoints];
    int count = 0;
    const win::HDC dc = view->viewDC.outputDC();
    if (!bounds && dc)
        count = FlattenBezier(dc, kWavePeriod, 13, period);
    else
    {
        // The control points hold the curve: their box is the period's.
        count = 13;
        std::copy(std::begin(kWavePeriod), std::end(kWavePeriod), period);
    }
    if (count <= 0)
        return;
    for (int i = 0; i < count; ++i)
        period[i] = Shaped(period[i], wave, ySign);
    const bool filled = view->viewDC.LogicalToDeviceX(kPeriod) >= kFilledWavePixels;
    win::POINT at = start;
    win::POINT placed[kMaxFlattenedPoints];
    for (int n = 0; n < wave.periods; ++n)
    {
        for (int i = 0; i < count; ++i)
            placed[i] = {period[i].x + at.x, period[i].y + at.y};
        if (bounds)
            AddPoints(bounds, placed, count);
        else if (filled)
            FillPolygonAcrossSystems(view->location.system, view, placed, count);
        else
            DrawPolylineAcrossSystems(view->location.system, view, placed, count);
        at.x += wave.step.x;
        at.y += wave.step.y;
    }
}
} // namespace

int LineObject::Assign(ScoreObject* other)
{
    if (!other || other->typeId != typeId || other == this)
        return 0;
    auto* line = static_cast<LineObject*>(other);
    anchor = line->anchor;
    dx = line->dx;
    dy = line->dy;
    reserved = line->reserved;
    style = line->style;
    width = line->width;
    return 1;
}

WaveLayout LayOutWave(int dx, int dy, bool arrow)
{
    const int a = arrow ? kArrowLength : 0;
    WaveLayout wave{1, {kPeriod, 0}, false, 1.0, 0.0};
    if (dx == 0)
    {
        const int length = std::max(std::abs(dy) - a, kPeriod);
        wave.periods = (length + kPeriod - 1) / kPeriod;
        wave.transposed = true;
        wave.step = {0, dy < 0 ? -kPeriod : kPeriod};
    }
    else if (dy == 0)
    {
        wave.periods = dx - a >= kPeriod ? (dx - a + kPeriod - 1) / kPeriod : 1;
    }
    else
    {
        const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        const int d = static_cast<int>(length);
        wave.periods = std::max(d - a, kPeriod) / kPeriod;
        // A wave cut short keeps periods of 128 units along the line.
        const double span =
            wave.periods > kMaxWavePeriods ? length : static_cast<double>(kPeriod) * wave.periods;
        wave.cosine = dx / span;
        wave.sine = dy / span;
        const int stepY = std::abs(static_cast<int>(kPeriod * wave.sine));
        wave.step = {static_cast<int>(kPeriod * wave.cosine), dy < 0 ? -stepY : stepY};
    }
    // A line from a damaged file can be far longer than any page.
    wave.periods = std::clamp(wave.periods, 1, kMaxWavePeriods);
    return wave;
}

void LineArrowHead(win::POINT end, int dx, int dy, int widthUnits, win::POINT out[3])
{
    const int length = std::max(kArrowLength, 2 * widthUnits);
    const int half = std::max(kArrowHalfBase, widthUnits);
    win::POINT head[3];
    if (dy == 0)
    {
        head[0] = {0, -half};
        head[1] = {0, half};
        head[2] = {dx < 0 ? -length : length, 0};
    }
    else if (dx == 0)
    {
        head[0] = {-half, 0};
        head[1] = {0, dy < 0 ? -length : length};
        head[2] = {half, 0};
    }
    else
    {
        const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
        const double c = dx / d;
        const double s = dy / d;
        const win::POINT flat[3] = {{0, -half}, {0, half}, {length, 0}};
        for (int i = 0; i < 3; ++i)
            head[i] = {static_cast<int>(flat[i].x * c - flat[i].y * s),
                       static_cast<int>(flat[i].x * s + flat[i].y * c)};
    }
    for (int i = 0; i < 3; ++i)
        out[i] = {end.x + head[i].x, end.y + head[i].y};
}

void DrawLineAsBarline(ScoreView* view, LineObject* line, int x, win::RECT* bounds)
{
    constexpr int kFirstHeight = 512;
    line->dx = 0;
    line->dy = kFirstHeight;
    ScoreSystem* system = view ? view->location.system : nullptr;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!system || !document)
        return;
    int top = system->y;
    int bottom = system->y;
    const int first = system->FirstVisibleStaff(document);
    for (int staff = std::max(first, 1); staff <= document->staffCount;)
    {
        const int groupEnd = std::max(BottomStaffOfBarlineGroup(system, document, staff), staff);
        int upper = staff;
        int lower = groupEnd;
        while (upper <= lower && !IsStaffShownInSystem(system, document, upper))
            ++upper;
        while (lower >= upper && !IsStaffShownInSystem(system, document, lower))
            --lower;
        if (upper <= lower)
        {
            const int groupTop = StaffTopLineY(system, document, upper);
            const int groupBottom = StaffBottomLineY(system, document, lower);
            if (!bounds)
                DrawSimulatedBarline(view, upper, x, groupTop, groupBottom);
            top = std::min(top, groupTop);
            bottom = std::max(bottom, groupBottom);
        }
        staff = groupEnd + 1;
    }
    line->dy = bottom - top;
    if (bounds)
        UnionBoundsCoords(bounds, x, top, x, bottom);
}

void LineObject::DrawLineAt(ScoreView* view, int x, int y, win::RECT* bounds)
{
    if (!view || (!bounds && !view->viewDC.outputDC() && !PrepareViewDC(view)))
        return;
    const win::POINT start{x, y};
    const win::POINT end{x + dx, y + dy};
    // Left to right.
    const bool swapped = start.x > end.x;
    const win::POINT from = swapped ? end : start;
    const win::POINT to = swapped ? start : end;
    const int kind = style & kKindMask;
    int w = LineWidthUnits(width);
    if (kind == kWavy)
    {
        w = 0;
        DrawWave(view, from, to.x - from.x, to.y - from.y, (style & kArrowBit) != 0, bounds);
    }
    else if (kind == kBarline)
    {
        w = 0;
        DrawLineAsBarline(view, this, x, bounds);
    }
    else
    {
        // Kinds past the table draw as a solid line.
        static constexpr int kPenStyles[] = {win::PS_SOLID, win::PS_DOT, win::PS_DASH};
        const int pen = kind < 3 ? kPenStyles[kind] : win::PS_SOLID;
        const win::POINT points[2] = {from, to};
        // A line of the page runs on no system: whatever system the view
        // stands at, it is drawn whole.
        ScoreSystem* system = OwnerKind() == OwnerKindOf::Page ? nullptr : view->location.system;
        if (bounds)
            AddPoints(bounds, points, 2);
        else
            DrawStyledPolyline(system, view, points, 2, pen, w, ShouldDrawGreyed(this, view), 0);
    }
    if (!(style & kArrowBit))
        return;
    win::POINT head[3];
    LineArrowHead(end, dx, dy, w, head);
    if (bounds)
        AddPoints(bounds, head, 3);
    else
        win::Polygon(view->viewDC.outputDC(), head, 3);
}

void LineObject::Draw(ScoreView* view, int)
{
    if (!view)
        return;
    const int kind = OwnerKind();
    if (kind == OwnerKindOf::Page && view->scrollView)
        return;
    win::POINT start{};
    if (kind == OwnerKindOf::NoteOrRest)
    {
        // A line whose note cannot be found is left undrawn.
        if (!AnchorToPoint(view, &start, &anchor))
            return;
    }
    else
    {
        AnchoredPositionsToPoints(view, kind, &start, &anchor, 1);
    }
    DrawLineAt(view, start.x, start.y, nullptr);
}

namespace
{
constexpr std::uint16_t kHandleFlags = 0x00c0;
constexpr std::uint16_t kMoveFlags = 0x0084;
constexpr std::uint16_t kLockedFlag = 0x0200;
constexpr std::uint16_t kBarlineFlags = 0x0a00;
constexpr std::uint16_t kNoteHeadFlag = 0x0100;
constexpr int kSmallHalf = 64;
constexpr int kLargeHalf = 128;

SelectionGrip* LineGripOfPart(SelectionGrip* head, int part)
{
    for (SelectionGrip* g = head; g; g = g->next)
        if (g->part == part)
            return g;
    return nullptr;
}

// Head, start, end and move handle of the chain; false when one is missing.
bool LineGrips(SelectionGrip* any, SelectionGrip* out[4])
{
    SelectionGrip* head = any ? any->ChainHead() : nullptr;
    out[0] = head;
    for (int part = LineObject::kStartHandle; part <= LineObject::kMoveHandle; ++part)
        if (!(out[part] = LineGripOfPart(head, part)))
            return false;
    return head != nullptr;
}

int HalfSide(long half)
{
    return half > kLargeHalf ? kLargeHalf : kSmallHalf;
}

// The move handle and head after the two end handles moved.
void FollowHandles(LineObject* line, SelectionGrip* h[4])
{
    line->dx = h[2]->point.x - h[1]->point.x;
    line->dy = h[2]->point.y - h[1]->point.y;
    const win::RECT r = LineMoveHandleRect(h[1]->point, h[2]->point);
    SetGripRect(h[3], &r);
    h[0]->point = h[1]->point;
    h[0]->pagePoint = h[1]->pagePoint;
    h[0]->bounds = h[3]->bounds;
}

// The start point as Draw takes it; false when a note-bound line's note is
// not to be found.
bool LineStart(LineObject* line, ScoreView* view, win::POINT* start)
{
    const int kind = line->OwnerKind();
    if (kind == OwnerKindOf::NoteOrRest)
        return line->AnchorToPoint(view, start, &line->anchor) != 0;
    AnchoredPositionsToPoints(view, kind, start, &line->anchor, 1);
    return true;
}
// Anchors the line's start at the page point where the view stands.
void StoreStart(LineObject* line, SelectionGrip* head, win::POINT start)
{
    ScoreView* view = head->View();
    const std::uint8_t pins[3] = {gSystemPinned, gStaffPinned, gMeasurePinned};
    gSystemPinned = gStaffPinned = gMeasurePinned = 1;
    if (line->OwnerKind() == OwnerKindOf::NoteOrRest)
    {
        line->PointToAnchor(view, &start, &line->anchor);
    }
    else
    {
        ObjectLocator place = head->locator;
        PointsToAnchoredPositions(view, &place, line->OwnerKind(), &line->anchor, &start, 1);
    }
    gSystemPinned = pins[0];
    gStaffPinned = pins[1];
    gMeasurePinned = pins[2];
}
} // namespace

win::RECT LineMoveHandleRect(win::POINT start, win::POINT end)
{
    const long midX = (static_cast<long>(start.x) + end.x) / 2;
    const long midY = (static_cast<long>(start.y) + end.y) / 2;
    const int halfW = HalfSide(std::labs(static_cast<long>(end.x) - start.x) / 2);
    const int halfH = HalfSide(std::labs(static_cast<long>(end.y) - start.y) / 2);
    return {static_cast<int>(midX - halfW), static_cast<int>(midY - halfH),
            static_cast<int>(midX + halfW), static_cast<int>(midY + halfH)};
}

SelectionGrip* LineObject::MakeGrips(ScoreView* view)
{
    if (!view)
        return nullptr;
    win::POINT start{};
    if (!LineStart(this, view, &start))
        return nullptr;
    win::RECT extent{};
    DrawLineAt(view, start.x, start.y, &extent);
    const int kind = style & kKindMask;
    if (kind == kBarline)
        start.y = extent.top;
    const win::POINT end{start.x + dx, start.y + dy};
    std::uint16_t extra = 0;
    const int form = style & kFormMask;
    if (form == kFormVertical || form == kFormHorizontal)
        extra |= kLockedFlag;
    if (kind == kBarline)
        extra |= kBarlineFlags;
    SelectionGrip* head = ConstructGripQuiet(view, kGripInvisible, this, &start);
    SelectionGrip* last = head;
    const win::POINT ends[2] = {start, end};
    for (int i = 0; i < 2 && last; ++i)
    {
        last = ConstructChainedGripDefault(view, kGripSquare, this, &ends[i], last);
        if (last)
        {
            last->part = static_cast<std::int8_t>(kStartHandle + i);
            last->flags |= kHandleFlags | extra;
        }
    }
    const win::RECT body = LineMoveHandleRect(start, end);
    SelectionGrip* move =
        last ? ConstructChainedRectGrip(view, kGripPoint, this, &body, last) : nullptr;
    if (!move)
    {
        win::MessageBeep(0);
        if (head)
            for (SelectionGrip* g = head; g;)
            {
                SelectionGrip* next = g->next;
                view->pool.Free(g);
                g = next;
            }
        return nullptr;
    }
    move->part = kMoveHandle;
    move->flags = static_cast<std::uint16_t>((move->flags & ~kGripViewAppliesDrag) | kMoveFlags |
                                             extra);
    head->part = 0;
    head->flags |= kHandleFlags | extra;
    if (OwnerKind() == OwnerKindOf::NoteOrRest)
        head->flags |= kNoteHeadFlag;
    head->bounds = move->bounds;
    return head;
}

void LineObject::DrawDragImage(ObjectValue gripValue, ObjectValue)
{
    SelectionGrip* h[4];
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    if (!LineGrips(grip, h) || !h[0]->View())
        return;
    const std::uint8_t kept = style;
    // A simulated bar line is dragged as a dotted line.
    if ((style & kKindMask) == kBarline)
        style = static_cast<std::uint8_t>((style & ~kKindMask) | kDotted);
    DrawLineAt(h[0]->View(), h[1]->point.x, h[1]->point.y, nullptr);
    style = kept;
}

void LineObject::BeginDrag(SelectionGrip*)
{
    dragDx = dx;
    dragDy = dy;
}

namespace
{
constexpr int kSpanOverhang = 64;

// The y of a note with the view standing in its staff.
int NoteYInStaff(ScoreView* view, ScoreSystem* system, int staff, int measure, TimedObject* note)
{
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    SetViewLocationInSystem(view, system, staff, measure);
    win::POINT p{};
    note->AnchorPoint(view, &p);
    RestoreViewLocation(&saved);
    return p.y;
}
} // namespace

int LineObject::DropAt(SelectionGrip* grip, ObjectValue second)
{
    const int moved = ScoreObject::DropAt(grip, second);
    const int changed = moved || dx != dragDx || dy != dragDy;
    ScoreView* view = grip ? grip->View() : nullptr;
    ScoreObject* owner = OwningNoteOrRest(this);
    if (!view || !view->document || OwnerKind() != OwnerKindOf::NoteOrRest || !IsNoteOrRest(owner))
        return changed;
    const ObjectLocator& at = grip->locator;
    auto* note = static_cast<TimedObject*>(owner);
    ArpeggioSpan span;
    if (!FindArpeggioSpan(this, view, &at, note, at.staffIndex, at.measureIndex, at.voice, &span) ||
        !span.upper || span.upper == FirstChordNote(note))
        return changed;
    // The far end reached the chord of the staff above: the line goes to
    // that chord and spans both.
    ScoreSystem* system = at.system ? at.system : view->location.system;
    if (!system || ChordHasLine(span.upper))
        return changed;
    if (!MoveAttachment(view, this, span.upper))
    {
        // The line is gone with its old place.
        SetDocumentModified(view->document);
        MarkViewsGripsStale(view->document);
        return 1;
    }
    const int top = NoteYInStaff(view, system, span.upperStaff, span.measure, span.first);
    const int bottom = NoteYInStaff(view, system, span.lowerStaff, span.measure, span.last);
    anchor.tick = span.upper->tick;
    anchor.dy = -kSpanOverhang;
    dy = bottom - top + 2 * kSpanOverhang;
    SetDocumentModified(view->document);
    MarkViewsGripsStale(view->document);
    return 1;
}

void LineObject::DragGrip(SelectionGrip* head, SelectionGrip* dragged, const win::POINT* delta)
{
    SelectionGrip* h[4];
    if (!delta || !dragged || !LineGrips(head, h))
        return;
    win::POINT d = *delta;
    if ((style & kKindMask) == kBarline)
    {
        if (dragged->part > kEndHandle)
            return;
        // Sideways only, both ends together.
        d.y = 0;
        OffsetGrip(h[kStartHandle], &d);
        OffsetGrip(h[kEndHandle], &d);
    }
    else
    {
        const int form = style & kFormMask;
        if (form == kFormVertical)
            d.x = 0;
        else if (form == kFormHorizontal)
            d.y = 0;
        if (dragged->part == kStartHandle || dragged->part == kEndHandle)
            OffsetGrip(h[dragged->part], &d);
    }
    FollowHandles(this, h);
}

void LineObject::DragHandle(SelectionGrip* head, SelectionGrip*, const win::POINT* delta)
{
    SelectionGrip* h[4];
    if (!delta || !LineGrips(head, h))
        return;
    win::POINT d = *delta;
    if ((style & kKindMask) == kBarline)
        d.y = 0;
    for (SelectionGrip* g = h[0]; g; g = g->next)
        OffsetGrip(g, &d);
    h[0]->point = h[kStartHandle]->point;
    h[0]->pagePoint = h[kStartHandle]->pagePoint;
    for (SelectionGrip* g = h[0]; g; g = g->next)
        if (g->flags & kGripResizeHandle)
        {
            g->flags |= kGripViewAppliesDrag;
            h[0]->bounds = g->bounds;
        }
}

void LineObject::SetCursor(ObjectValue, ObjectValue part)
{
    win::SetCursor(part == kMoveHandle ? gMoveCursor : gGrabCursor);
}

int LineObject::FollowOwner(ObjectValue headValue, ObjectValue draggedValue, ObjectValue offsetValue,
                            ObjectValue)
{
    auto* head = reinterpret_cast<SelectionGrip*>(headValue);
    auto* dragged = reinterpret_cast<SelectionGrip*>(draggedValue);
    auto* offset = reinterpret_cast<win::POINT*>(offsetValue);
    SelectionGrip* h[4];
    if (!LineGrips(head, h) || !h[0]->View())
        return 0;
    ScoreView* view = h[0]->View();
    if (dx == 0 || dy == 0)
    {
        if (dragged)
            MoveMouseAndLocate(view, dragged->point.x, dragged->point.y);
        return 0;
    }
    SetDocumentModified(view->document);
    if (offset)
        *offset = {};
    win::POINT a = h[kStartHandle]->point;
    win::POINT b = h[kEndHandle]->point;
    const bool byHandle =
        dragged && (dragged->part == kStartHandle || dragged->part == kEndHandle);
    const win::POINT at = byHandle ? dragged->point : win::POINT{(a.x + b.x) / 2, (a.y + b.y) / 2};
    if (std::abs(dx) > std::abs(dy))
        a.y = b.y = at.y;
    else
        a.x = b.x = at.x;
    MoveGrip(h[kStartHandle], &a);
    h[kStartHandle]->pagePoint = a;
    MoveGrip(h[kEndHandle], &b);
    h[kEndHandle]->pagePoint = b;
    FollowHandles(this, h);
    StoreStart(this, h[0], a);
    return 1;
}

void LineObject::ConstrainDrag(SelectionGrip* grip, win::POINT* previous)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !previous || (style & kKindMask) != kBarline)
        return;
    MoveMouseAndLocate(view, view->insertionPoint.x, previous->y);
}

int LineObject::OnCommand(SelectionGrip* grip, SelectionGrip* second, std::uint32_t command,
                          ObjectValue parameter)
{
    switch (command)
    {
    case kCommandArrow:
        style ^= kArrowBit;
        dragDx = dragDy = 0;
        return 1;
    case kCommandFlipArrow:
    {
        if (!(style & kArrowBit))
            return 1;
        SelectionGrip* h[4];
        if (LineGrips(grip, h) && h[0]->View())
        {
            h[0]->point = h[kEndHandle]->point;
            h[0]->pagePoint = h[kEndHandle]->pagePoint;
            // The end becomes the start.
            StoreStart(this, h[0], h[kEndHandle]->point);
        }
        dx = -dx;
        dy = -dy;
        return 1;
    }
    default:
        return ScoreObject::OnCommand(grip, second, command, parameter);
    }
}

ScoreObject* LineObject::Clone(ScoreDocument*, ScoreDocument* document)
{
    ScoreObject* copy = document ? document->CreateObject(typeId) : nullptr;
    if (copy)
        copy->Assign(this);
    return copy;
}

std::uint8_t gNewLineWavy = 0;
std::uint8_t gNewLineBarline = 0;
LineObject gLineDefaults;

std::uint8_t NewLineKind()
{
    return gNewLineWavy ? LineObject::kWavy : gNewLineBarline ? LineObject::kBarline
                                                              : LineObject::kSolid;
}

LineObject::LineObject() : ScoreObject(ObjectType::Line), style(NewLineKind()) {}

void InitLineDefaults()
{
    gLineDefaults.anchor = {};
    gLineDefaults.dx = gLineDefaults.dy = 0;
    gLineDefaults.reserved = 0;
    gLineDefaults.style = NewLineKind();
    gLineDefaults.width = 0;
}

namespace
{
constexpr int kNewLineLength = 512;
constexpr int kStatusLine = 60;
constexpr std::uint16_t kGraphicsPaletteId = 198;
constexpr int kBarlineToolIndex = 9;
constexpr int kWavyToolIndex = 15;
constexpr int kStraightToolIndex = 8;
constexpr int kLineToolFlags = 6;

[[maybe_unused]] const bool gLineDefaultsReady = (InitLineDefaults(), true);

// A click on a chord: its wavy arpeggio line, left of the chord from
// below its last note to above its first.
ScoreObject* MakeArpeggio(ScoreView* view, LineObject* made, TimedObject* first)
{
    win::POINT start{};
    int rise = 0;
    PlaceArpeggio(view, first, &start, &rise);
    made->style = static_cast<std::uint8_t>((made->style & ~LineObject::kKindMask) | LineObject::kWavy);
    made->width = 0;
    made->dx = 0;
    made->dy = rise;
    made->anchor.tick = first->tick;
    if (!InsertUniqueMark(first, view->document, made))
    {
        view->document->pool->Free(made);
        return nullptr;
    }
    made->PointToAnchor(view, &start, &made->anchor);
    return made;
}
} // namespace

ScoreObject* LineObject::Insert(ScoreView* view, ObjectValue note, ObjectValue ownerKind,
                                ObjectValue)
{
    if (!view || !view->document || !view->location.staff)
        return nullptr;
    auto* clicked = reinterpret_cast<ScoreObject*>(note);
    if (clicked && (!IsNoteOrRest(clicked) || ChordHasLine(static_cast<TimedObject*>(clicked))))
        return nullptr;
    auto* made = static_cast<LineObject*>(view->document->CreateObject(ObjectType::Line));
    if (!made)
        return nullptr;
    if (clicked)
        return MakeArpeggio(view, made, static_cast<TimedObject*>(FirstChordNote(clicked)));
    const win::POINT start = view->insertionPoint;
    if ((made->style & kKindMask) == kBarline)
    {
        win::RECT measured{};
        DrawLineAsBarline(view, made, start.x, &measured);
    }
    else
    {
        made->dx = kNewLineLength;
        made->dy = 0;
    }
    const int kind = static_cast<int>(ownerKind);
    if (kind == OwnerKindOf::StaffMeasure)
    {
        ObjectLocator locator{};
        PagePointsToMeasurePositions(view, &locator, &made->anchor, &start, 1);
        SetViewLocationFromLocator(view, &locator);
    }
    else
    {
        PointsToPagePositions(view, &made->anchor, &start, 1);
    }
    AttachToCurrent(view, made, kind);
    return made;
}

int LineToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                    win::UINT message, win::WPARAM wParam, win::LPARAM lParam)
{
    if (phase == kToolEvent && !(view && view->toolArmed))
        phase = kToolRearm;
    switch (phase)
    {
    case kToolAlternate:
        gNewLineBarline = 0;
        gNewLineWavy = tool && tool->index == kWavyToolIndex;
        [[fallthrough]];
    case kToolPicked:
    case kToolRearm:
        if (tool && tool->paletteId == kGraphicsPaletteId && tool->index == kBarlineToolIndex)
        {
            gNewLineBarline = 1;
            gNewLineWavy = 0;
        }
        else
        {
            gNewLineBarline = 0;
        }
        ActivateTool(static_cast<std::uint8_t>(ObjectType::Line),
                     win::LoadCursor(nullptr, win::IDC_ARROW), kLineToolFlags, nullptr,
                     tool ? static_cast<int>(tool->stringId) : kStatusLine);
        if (phase != kToolRearm || !view)
            return 0;
        [[fallthrough]];
    case kToolEvent:
        // The A key switches the straight and wavy variants.
        if (gToolKeyToggle && tool && tool->owner &&
            gToolKeyToggle(view, message, wParam, tool->owner, kStraightToolIndex,
                           kWavyToolIndex, -1))
            return 1;
        return EditMouseHandler(view, window, message, wParam, lParam);
    case kToolDropped:
        DeactivateTool();
        return 0;
    default:
        return 0;
    }
}

int LineObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    LineObject* const before = gEditedLine;
    gEditedLine = this;
    const win::INT_PTR result =
        RunViewDialog(view, nullptr, LineAttributesDlgProc, IDD_LINE_ATTRIBUTES);
    gEditedLine = before;
    if (result != win::IDOK)
        return 0;
    if (view && view->document)
        SetDocumentModified(view->document);
    return 1;
}
