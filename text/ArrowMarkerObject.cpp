/*
 * Lets the user change the note spacing of a whole measure or a part of it by dragging handles.
 * Insert makes a marker that spans the current measure, MakeGrips builds a chain of four grips for
 * it, and DragGrip moves startX, endX and targetX, which count from the measure's start, along
 * with the grips, which hold page points. DropAt turns those positions into ticks, writes a new
 * measure width or a spacing segment, lays the page out again and gives the marker up for
 * deletion. Bitmaps are drawn by inversion, so one is taken away by drawing it again at the same
 * place before its grip moves.
 */
#include "text/ArrowMarkerObject.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/StaffMeasure.h"
#include "notes/BeamGroupObject.h"
#include "model/Bounds.h"
#include "render/HorizontalLayout.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "render/SelectionGrip.h"
#include "render/SpacingSegments.h"
#include "shell/ProgramCursors.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/library.h"
#include "win/resource.h"

#include <algorithm>

namespace
{
constexpr win::DWORD kMarkerBlit = 0x00990066;
constexpr int kStrokeY = 512;
constexpr int kArrowY = -1024;
constexpr int kStrokeTop = 1152;
constexpr int kStrokeBottom = 128;
constexpr std::uint16_t kGripFlags[4] = {3, 11, 2, 66};
constexpr int kGripScale = 4;
constexpr int kRateScale = 4096;
constexpr int kLowerRulerDy = 320;
constexpr int kUpperRulerDy = -832;
constexpr int kMarkStep = 128;

// A measure of 1024 ticks gets eight marks, at ticks 0 to 896, with lengths 256, 128, 192, 128,
// 256, 128, 192 and 128. The line itself ends at the last tick, 1023.
void DrawRuler(win::HDC dc, const ArrowMarkerObject& marker, win::POINT origin, int y,
               int direction)
{
    const MeasureColumn* measure = marker.column;
    const int end = origin.x + measure->TickToX(measure->length - 1);
    win::MoveToEx(dc, origin.x, y, nullptr);
    win::LineTo(dc, end, y);
    for (int t = 0; t < measure->length; t += kMarkStep)
    {
        const int x = origin.x + measure->TickToX(t);
        // Drawn toward the ruler because LineTo leaves out its end point: the mark stops just
        // short of the line, so under an inverting pen the two do not cancel each other where they
        // meet.
        win::MoveToEx(dc, x, y + direction * RulerMarkLength(t), nullptr);
        win::LineTo(dc, x, y);
    }
}

bool InMarkerMeasure(const ScoreView* view, const ArrowMarkerObject* marker)
{
    return view->location.measureIndex == marker->measureIndex;
}

// Used when a drag is refused because the mouse went where the stroke may not go. The mouse
// returns to the grip's unchanged point, and the location is then set from the head's locator, so
// that InMarkerMeasure can hold again for the next move.
void PutMouseBack(ScoreView* view, SelectionGrip* head, SelectionGrip* grip)
{
    MoveMouseAndLocate(view, grip->point.x, grip->point.y);
    SetViewLocationFromLocator(view, &head->locator);
    view->mousePoint = grip->point;
}
} // namespace

ScoreObject* ArrowMarkerObject::Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue)
{
    if (!view || !view->document || !view->location.page || !view->location.page->firstSystem)
        return nullptr;
    MeasureColumn* measure = view->location.staffMeasure ? view->location.staffMeasure->column
                                                         : nullptr;
    if (!measure)
        return nullptr;
    auto* marker =
        static_cast<ArrowMarkerObject*>(view->document->CreateObject(ObjectType::ArrowMarker));
    if (!marker)
        return nullptr;
    marker->column = measure;
    marker->startTick = 0;
    // The end tick is inclusive: a measure of 1024 ticks gets 1023, which DropAt turns back into
    // the full length.
    marker->endTick = static_cast<std::uint16_t>(measure->length - 1);
    marker->startX = 0;
    marker->endX = marker->targetX = static_cast<std::int16_t>(measure->TickToX(marker->endTick));
    marker->staffIndex = static_cast<std::uint8_t>(view->location.staffIndex);
    marker->measureIndex = static_cast<std::uint16_t>(view->location.measureIndex);
    marker->system = view->location.system;
    AttachToCurrent(view, marker, OwnerKindOf::StaffMeasure);
    return marker;
}

// The grips' order in the chain is their part number: an invisible head, start stroke, end stroke,
// arrow. DragGrip and DrawGrip rely on it.
SelectionGrip* ArrowMarkerObject::MakeGrips(ScoreView* view)
{
    if (!view)
        return nullptr;
    win::POINT points[4] = {
        {startX, kStrokeY}, {startX, kStrokeY}, {endX, kStrokeY}, {endX, kArrowY}};
    MeasurePointsToPage(view, points, 4);
    // The grip size is a global that the constructors run under, so it is enlarged only around
    // them and put back before any return.
    const int size = gGripSize;
    gGripSize = size * kGripScale;
    SelectionGrip* grips[4] = {};
    grips[0] = ConstructGrip(view, kGripInvisible, this, &points[0]);
    // Stops at the first grip that cannot be made, so a non-null grips[3] proves that all four
    // exist.
    for (int i = 1; i < 4 && grips[i - 1]; ++i)
        grips[i] = ConstructChainedGripDefault(view, kGripObjectDrawn, this, &points[i],
                                               grips[i - 1]);
    gGripSize = size;
    if (!grips[3])
    {
        if (grips[0])
            win::MessageBeep(0);
        for (SelectionGrip* g = grips[0]; g;)
        {
            // Read before the grip goes back to the pool, since its memory may not be touched
            // afterwards.
            SelectionGrip* next = g->next;
            view->pool.Free(g);
            g = next;
        }
        return nullptr;
    }
    for (int i = 0; i < 4; ++i)
    {
        grips[i]->part = static_cast<std::int8_t>(i);
        grips[i]->flags |= kGripFlags[i];
    }
    return grips[0];
}

// The handles are kept for the life of the program, so callers must not delete them. A failed load
// leaves the slot null and is tried again at the next call. Pass only the two marker ids: any id
// but the arrow's uses the stroke's slot.
win::HBITMAP MarkerBitmap(int id)
{
    static win::HBITMAP stroke = nullptr;
    static win::HBITMAP arrow = nullptr;
    win::HBITMAP& slot = id == kMarkerArrowBitmap ? arrow : stroke;
    if (!slot)
        slot = win::LoadBitmap(win::GetModuleHandle(nullptr), win::MAKEINTRESOURCEA(id));
    return slot;
}

void BlitMarkerBitmap(ScoreView* view, win::HBITMAP bitmap, int x, int y, win::RECT* bounds)
{
    if (!view || !bitmap)
        return;
    const win::HDC memory = CreateViewMemoryDC(view);
    if (!memory)
        return;
    const win::HGDIOBJ old = win::SelectObject(memory, bitmap);
    win::BITMAP info{};
    win::GetObject(bitmap, sizeof info, &info);
    win::POINT size{info.bmWidth, info.bmHeight};
    win::DPtoLP(memory, &size, 1);
    if (size.x < 0)
        size.x = -size.x;
    // Black pixels invert what lies below and white ones leave it, so a
    // second blit takes the bitmap away again.
    win::BitBlt(view->viewDC.outputDC(), x, y, size.x, size.y, memory, 0, 0, kMarkerBlit);
    if (bounds)
        UnionBoundsCoords(bounds, x, y, x + size.x, y + size.y);
    // The bitmap is shared and can be selected into only one DC at a time, so it has to leave this
    // one before the DC is deleted, or the next blit could not select it.
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
}

// A bitmap 100 units wide at x 1000 goes to x 950. With rulers on a 96 DPI screen both coordinates
// lose the units of 96 / 5 = 19 pixels more. Drawing and erasing must see the same gRulersShown,
// or the second blit misses the first.
win::POINT MarkerBitmapPlace(ScoreView* view, win::POINT at, const win::SIZE& size)
{
    win::POINT place{at.x - size.cx / 2, at.y};
    if (gRulersShown)
    {
        // A fifth of an inch of the screen, in layout units.
        place.x -= view->viewDC.DeviceToLogicalX(gDeviceDpiX / 5);
        place.y -= view->viewDC.DeviceToLogicalY(gDeviceDpiY / 5);
    }
    return place;
}

void ArrowMarkerObject::DrawGrip(ObjectValue headValue, ObjectValue gripValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    auto* head = reinterpret_cast<SelectionGrip*>(headValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || grip->part < kStartStroke || grip->part > kArrow)
        return;
    const win::HDC dc = view->viewDC.outputDC();
    if (!dc)
        return;
    if (grip->part != kArrow)
    {
        win::MoveToEx(dc, grip->point.x, grip->point.y - kStrokeTop, nullptr);
        win::LineTo(dc, grip->point.x, grip->point.y - kStrokeBottom);
    }
    const win::HBITMAP bitmap =
        MarkerBitmap(grip->part == kArrow ? kMarkerArrowBitmap : kMarkerStrokeBitmap);
    win::BITMAP info{};
    if (!bitmap || !win::GetObject(bitmap, sizeof info, &info))
    {
        win::MessageBeep(0);
        return;
    }
    const win::SIZE size{view->viewDC.DeviceToLogicalX(info.bmWidth),
                         view->viewDC.DeviceToLogicalY(info.bmHeight)};
    const win::POINT place = MarkerBitmapPlace(view, grip->point, size);
    // The head's bounds collect the bitmaps of the whole chain; a caller without the head gets it
    // from the grip.
    SelectionGrip* first = head ? head : grip->ChainHead();
    BlitMarkerBitmap(view, bitmap, place.x, place.y, first ? &first->bounds : nullptr);
}

int RulerMarkLength(int tick)
{
    // The longest mark is tested first because a multiple of 512 is also one of 256: 512 gives
    // 256, 768 gives 192 and 640 gives 128.
    if (tick % 512 == 0)
        return 256;
    if (tick % 256 == 0)
        return 192;
    return 128;
}

void ArrowMarkerObject::DrawRulers(ScoreView* view)
{
    const win::HDC dc = view ? view->viewDC.outputDC() : nullptr;
    if (!dc || !column || column->length <= 0)
        return;
    win::POINT origin{0, 0};
    MeasurePointsToPage(view, &origin, 1);
    // Marks rise from the lower ruler and hang from the upper one.
    DrawRuler(dc, *this, origin, origin.y + kLowerRulerDy, 1);
    DrawRuler(dc, *this, origin, origin.y + kUpperRulerDy, -1);
}

void ArrowMarkerObject::DrawDragImage(ObjectValue gripValue, ObjectValue)
{
    auto* grip = reinterpret_cast<SelectionGrip*>(gripValue);
    DrawRulers(grip ? grip->View() : nullptr);
}

// Only the horizontal part of the offset counts. startX stays below both endX and targetX: a move
// that would cross beeps and changes nothing, while a stroke taken out of the measure sends the
// mouse back to its grip. With startX 0 and endX 800, a start stroke moved by 850 beeps and one
// moved by -10 is put back.
void ArrowMarkerObject::DragGrip(SelectionGrip* head, SelectionGrip* dragged,
                                 const win::POINT* offset)
{
    SelectionGrip* grips[4] = {};
    if (!head || !dragged || !offset || CollectChainGrips(head, grips, 4) < 4 || !grips[3])
        return;
    ScoreView* view = head->View();
    if (!view)
        return;
    const int dx = offset->x;
    const win::POINT across{dx, 0};
    const int lastX = column ? column->TickToX(column->length - 1) : endX;
    switch (dragged->part)
    {
    case kStartStroke:
    {
        const int moved = startX + dx;
        if (moved >= endX)
        {
            win::MessageBeep(0);
            return;
        }
        if (moved >= 0 && InMarkerMeasure(view, this))
        {
            startX = static_cast<std::int16_t>(moved);
            OffsetGrip(grips[kStartStroke], &across);
        }
        else
        {
            PutMouseBack(view, head, grips[kStartStroke]);
        }
        return;
    }
    case kEndStroke:
    {
        if (!InMarkerMeasure(view, this))
        {
            PutMouseBack(view, head, grips[kEndStroke]);
            return;
        }
        const int moved = endX + dx;
        if (moved <= startX)
        {
            win::MessageBeep(0);
            return;
        }
        if (moved > lastX)
        {
            PutMouseBack(view, head, grips[kEndStroke]);
            return;
        }
        // Moving the end stroke resets the arrow's target to it, so any stretch set earlier is
        // dropped.
        endX = targetX = static_cast<std::int16_t>(moved);
        OffsetGrip(grips[kEndStroke], &across);
        // The arrow's bitmap is taken away at its old place and shown at
        // its new one.
        DrawGrip(reinterpret_cast<ObjectValue>(head), reinterpret_cast<ObjectValue>(grips[kArrow]));
        OffsetGrip(grips[kArrow], &across);
        DrawGrip(reinterpret_cast<ObjectValue>(head), reinterpret_cast<ObjectValue>(grips[kArrow]));
        return;
    }
    case kArrow:
    {
        // There is no upper limit at lastX as for the end stroke, because the arrow may widen the
        // stretch beyond the measure's present end.
        const int moved = targetX + dx;
        if (moved <= startX)
        {
            win::MessageBeep(0);
            return;
        }
        targetX = static_cast<std::int16_t>(moved);
        OffsetGrip(grips[kArrow], &across);
        // The end stroke follows the arrow on screen; its place is kept.
        const int mode = view->viewDC.SetROP2(win::R2_XORPEN);
        DrawGrip(reinterpret_cast<ObjectValue>(head), reinterpret_cast<ObjectValue>(grips[kEndStroke]));
        OffsetGrip(grips[kEndStroke], &across);
        DrawGrip(reinterpret_cast<ObjectValue>(head), reinterpret_cast<ObjectValue>(grips[kEndStroke]));
        view->viewDC.SetROP2(mode);
        return;
    }
    default:
        return;
    }
}

int ArrowMarkerObject::DropAt(SelectionGrip* grip, ObjectValue droppedValue)
{
    auto* dropped = reinterpret_cast<SelectionGrip*>(droppedValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || !view->document || !dropped || dropped->part != kArrow)
        return 0;
    MeasureColumn* measure = ColumnAt(view->document, measureIndex);
    if (!measure)
        return 0;
    // Both ticks are taken before endX is overwritten with the target, as they must describe the
    // stretch under the old spacing.
    startTick = TickAtMeasureX(view, startX);
    endTick = TickAtMeasureX(view, endX);
    const int oldWidth = endX - startX;
    // Measured from the end tick's own x, as the stroke may stand between two ticks. With startX
    // 100, endX 500 on a tick and targetX 600, the old width is 400 and the new one 600 - 500 +
    // 400 = 500.
    const int newWidth = targetX - measure->TickToX(endTick) + oldWidth;
    if (targetX == startX)
    {
        win::MessageBeep(0);
        return 0;
    }
    endX = targetX;
    int end = endTick;
    if (end == measure->length - 1)
        end = measure->length;
    const int length = end - startTick;
    if (length <= 0)
        return 0;
    if (length == measure->length)
    {
        SetMeasureWidth(measure, view, targetX - startX, 0);
    }
    else
    {
        // The rate is per 16 ticks: a shorter region has none and is refused.
        if (length < kShortestRegion)
        {
            win::MessageBeep(0);
            return 0;
        }
        // Width per 16 ticks, scaled by 4096: 240 units over 512 ticks give 240 x 4096 / 32 =
        // 30720, or 7.5 units a step. The division drops a remainder, so 40 ticks count as two
        // steps. The clamp has to come before the value is narrowed to 16 bits.
        const long rate =
            static_cast<long>(targetX - startX) * kRateScale / (length / kShortestRegion);
        SpacingSegment segment{};
        segment.start = startTick;
        segment.length = static_cast<std::uint16_t>(length);
        segment.rate =
            static_cast<std::uint16_t>(std::clamp<long>(rate, kSpacingRateMin, kSpacingRateMax));
        MergeSpacingSegment(measure, &segment, oldWidth, newWidth);
    }
    LayoutPageSystems(view->location.page, view);
    // Leaves the measure's chain before it joins the deferred one. It is not freed here because
    // this method is still running on it.
    UnlinkObject(this);
    SetDocumentModified(view->document);
    ScoreView::InvalidateSystemViews(view);
    InsertChainAfter(&view->deferredDeletions, this);
    return 1;
}

void ArrowMarkerObject::SetCursor(ObjectValue, ObjectValue part)
{
    win::SetCursor(part == kEndStroke ? gPenCursor : gGrabCursor);
}

// Deleting the marker removes all spacing segments of the measure at the view's location, not just
// those within the strokes. The layout runs even when there were none.
int ArrowMarkerObject::DeleteSelected(ScoreView* view, ScoreObject*, ObjectValue, ObjectValue)
{
    if (!view || !view->document)
        return 1;
    MeasureColumn* measure = ColumnAt(view->document, view->location.measureIndex);
    if (measure && measure->spacing)
        FreeNodeChain(&measure->spacing, view->document);
    LayoutPageSystems(view->location.page, view);
    ScoreView::InvalidateSystemViews(view);
    return 1;
}

int ArrowMarkerObject::EditProperties(ObjectValue viewValue, ObjectValue)
{
    auto* view = reinterpret_cast<ScoreView*>(viewValue);
    if (!view)
        return 0;
    // Locating by mouse can change the view's location, so the focus grip's staff and measure are
    // set after it.
    MoveMouseAndLocate(view, view->mousePoint.x, view->mousePoint.y);
    if (view->focusGrip)
        SetViewLocation(view, view->focusGrip->locator.staffIndex,
                        view->focusGrip->locator.measureIndex);
    return 0;
}
