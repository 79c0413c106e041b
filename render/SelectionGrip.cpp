/*
 * Builds, places, draws and frees the grips that mark objects in a view. Grips hang together in
 * two ways: next and previous chain grips that belong together, while ringNext and ringPrevious
 * string chains between the view's ringHead and ringEnd. Constructors allocate from the view's
 * pool, link the grip into a chain if asked, then position it; AddGripChain puts a chain in the
 * ring and FreeGripChain releases it. A grip keeps its given point beside a page point, which can
 * differ for spanners wrapped to another system. Placing or drawing a spanner grip moves the
 * view's current location.
 */
#include "render/SelectionGrip.h"

#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "notes/ChordNavigation.h"
#include "notes/DragImages.h"
#include "notes/TimedObject.h"
#include "render/ColumnRecords.h"
#include "render/DrawingModesColors.h"
#include "render/Primitives.h"
#include "render/StaffMetrics.h"
#include "render/ViewDevice.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"

#include <cstdlib>
#include <new>

// Half the side of point and square grips. It is read at each use, so a change reaches grips
// positioned afterwards and leaves existing rectangles alone.
int gGripSize = 64;

namespace
{

constexpr int kPenDotted = 20;
constexpr int kBrushHollow = 33;
constexpr int kStepUnits = 64;

bool IsEmpty(const win::RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

void OffsetBy(win::RECT* r, int dx, int dy)
{
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}

bool IsSpannerGrip(SelectionGrip* grip)
{
    return grip->object && grip->object != ObjectOf(StateOf(grip->View())) && grip->object->IsSpanner();
}

// Whether an object drawn by this chain already has a grip before grip.
bool ObjectHasEarlierGrip(SelectionGrip* grip)
{
    for (SelectionGrip* g = grip->previous; g; g = g->previous)
        if (g->object == grip->object)
            return true;
    return false;
}

// When several grips share an object, the first in the chain draws it and the others skip it. A
// grip must already be linked for this to work.
void DrawGripObject(SelectionGrip* grip)
{
    if (grip && grip->object && !ObjectHasEarlierGrip(grip))
        grip->object->Draw(grip->View(), 0);
}

// The locator of a grip at the view's location; a grip made from a
// null point stands at the view's own point.
SelectionGrip* NewGrip(ViewDrawingState* view, ScoreObject* object)
{
    SelectionGrip* grip = AllocSelectionGrip(view);
    if (!grip)
        return nullptr;
    // The locator starts from the view's location, so the view must already stand at the object's
    // staff and measure.
    ObjectLocator::AtViewLocation(&grip->locator, ViewOf(view));
    grip->locator.object = object;
    grip->object = object;
    return grip;
}

// previous must be the tail of its chain: its next is overwritten, and whatever followed would be
// cut off.
void Link(SelectionGrip* grip, SelectionGrip* previous)
{
    if (!previous)
        return;
    grip->previous = previous;
    previous->next = grip;
}

// The chain head grows by a grip's bounds and, in a system carried over
// from the previous page, reaches the page's left limit.
void GrowHeadBounds(SelectionGrip* grip, bool leftLimit)
{
    // The head's bounds only grow here. Positioning the head itself assigns them afresh, so the
    // head has to be placed before its followers or their share is lost.
    SelectionGrip* head = grip->ChainHead();
    if (grip->kind == kGripInvisible || head == grip)
        return;
    UnionRectInto(&head->bounds, &grip->bounds);
    if (!leftLimit)
        return;
    ViewDrawingState* view = StateOf(grip->View());
    if (view && view->location.system && IsSystemContinued(view->location.system, view))
        head->bounds.left = kPageLeftLimit;
}

// The hit area has a minimum half size of 2 * gGripSize. At a grip size of 64 and a page x of
// 1000, a half width of 64 is raised to 128 and the area runs from 872 to 1129, right edge
// excluded.
void SetHitRect(SelectionGrip* grip, int hw, int hh)
{
    if (hw < 2 * gGripSize)
        hw = 2 * gGripSize;
    if (hh < 2 * gGripSize)
        hh = 2 * gGripSize;
    const win::POINT& p = grip->pagePoint;
    grip->hitRect = {p.x - hw, p.y - hh, p.x + hw + 1, p.y + hh + 1};
}

// Sets the view to the grip's place and wraps its page point into the next
// system; false when the system cannot show the point.
bool WrapSpannerPoint(SelectionGrip* grip)
{
    ViewDrawingState* view = StateOf(grip->View());
    if (!view)
        return true;
    // insertionPoint holds the mouse position and must survive the change of location. The view
    // itself stays at the grip's place afterwards.
    const win::POINT mouse = view->insertionPoint;
    ViewCalls::SetViewLocationFromLocator(view, &grip->locator);
    view->insertionPoint = mouse;
    ScoreSystem* system = view->location.system;
    if (!system)
        return true;
    const win::POINT point = grip->point;
    WrapPointToNextSystem(system, &grip->pagePoint, view, &point);
    return IsPointShownInSystem(system, view, &point) != 0;
}

void InitRectGrip(SelectionGrip* grip, int kind, const win::RECT* rect)
{
    grip->flags = static_cast<std::uint16_t>(
        (grip->flags & ~(kGripInitialised | kGripInitClears | kGripUnlinked)) | kGripInitialised);
    grip->kind = static_cast<std::uint8_t>(kind);
    ScoreObject* object = grip->object;
    ViewDrawingState* view = StateOf(grip->View());
    if (object && object != ObjectOf(view))
    {
        grip->locator.voice = static_cast<std::uint8_t>(object->Voice(ViewOf(view)));
        // The locator is given the owning note or rest, while grip->object keeps the part the grip
        // was made for.
        grip->locator.objectType = static_cast<std::uint8_t>(object->OwnerKind());
        if (grip->locator.objectType == OwnerKindOf::NoteOrRest)
            grip->locator.object = OwningNoteOrRest(object);
    }
    // anchorRect keeps the rectangle from construction; later moves change bounds and hitRect and
    // leave it alone.
    grip->anchorRect = *rect;
    SetGripRect(grip, rect);
}

} // namespace

// FreeGripChain hands the memory back to the pool without running a destructor, so SelectionGrip
// must not gain members that need one.
SelectionGrip* AllocSelectionGrip(ViewDrawingState* view)
{
    if (!view)
        return nullptr;
    void* memory = view->pool.Alloc(static_cast<std::ptrdiff_t>(sizeof(SelectionGrip)));
    return memory ? new (memory) SelectionGrip{} : nullptr;
}

// With gGripSize at 64, point and square grips get 64 and large squares 128. Other kinds get 0,
// which makes bounds of one unit by one.
int GripHalfSizeOfKind(int kind)
{
    if (kind == kGripPoint || kind == kGripSquare)
        return gGripSize;
    if (kind == kGripLargeSquare)
        return 2 * gGripSize;
    return 0;
}

SelectionGrip* ConstructGripQuiet(ViewDrawingState* view, int kind, ScoreObject* object,
                                  const win::POINT* point)
{
    SelectionGrip* grip = NewGrip(view, object);
    if (!grip)
        return nullptr;
    const win::POINT at = point ? *point : win::POINT{grip->locator.x, grip->locator.y};
    const int half = GripHalfSizeOfKind(kind);
    InitGrip(grip, kind, &at, half, half);
    return grip;
}

SelectionGrip* ConstructGrip(ViewDrawingState* view, int kind, ScoreObject* object,
                             const win::POINT* point)
{
    SelectionGrip* grip = ConstructGripQuiet(view, kind, object, point);
    // The grip is in no chain yet, so no earlier grip can hold back the drawing of its object. A
    // failed allocation passes through as null.
    DrawGripObject(grip);
    return grip;
}

// Resets a grip whose memory the caller provides. All links are wiped, so it must not be used on a
// grip still in a ring or chain.
void ConstructObjectGrip(SelectionGrip* grip, ViewDrawingState* view)
{
    if (!grip)
        return;
    *grip = SelectionGrip{};
    ObjectLocator::AtViewLocation(&grip->locator, ViewOf(view));
    grip->locator.object = ObjectOf(view);
    grip->object = ObjectOf(view);
}

SelectionGrip* ConstructChainedGrip(ViewDrawingState* view, int kind, ScoreObject* object,
                                    const win::POINT* point, int halfWidth, int halfHeight,
                                    SelectionGrip* previous)
{
    SelectionGrip* grip = NewGrip(view, object);
    if (!grip)
        return nullptr;
    // Linked before InitGrip, because positioning the grip widens the head's bounds and has to
    // find the head.
    Link(grip, previous);
    const win::POINT at = point ? *point : win::POINT{grip->locator.x, grip->locator.y};
    InitGrip(grip, kind, &at, halfWidth, halfHeight);
    // The head's anchor takes in invisible grips too, unlike its bounds, which leave them out.
    SelectionGrip* head = grip->ChainHead();
    if (head != grip)
        UnionRectInto(&head->anchorRect, &grip->anchorRect);
    return grip;
}

SelectionGrip* ConstructChainedGripDefault(ViewDrawingState* view, int kind, ScoreObject* object,
                                           const win::POINT* point, SelectionGrip* previous)
{
    const int half = GripHalfSizeOfKind(kind);
    return ConstructChainedGrip(view, kind, object, point, half, half, previous);
}

SelectionGrip* ConstructRectGripQuiet(ViewDrawingState* view, int kind, ScoreObject* object,
                                      const win::RECT* rect)
{
    if (!rect)
        return nullptr;
    SelectionGrip* grip = NewGrip(view, object);
    if (grip)
        InitRectGrip(grip, kind, rect);
    return grip;
}

SelectionGrip* ConstructRectGrip(ViewDrawingState* view, int kind, ScoreObject* object,
                                 const win::RECT* rect)
{
    SelectionGrip* grip = ConstructRectGripQuiet(view, kind, object, rect);
    DrawGripObject(grip);
    return grip;
}

SelectionGrip* ConstructChainedRectGrip(ViewDrawingState* view, int kind, ScoreObject* object,
                                        const win::RECT* rect, SelectionGrip* previous)
{
    if (!rect)
        return nullptr;
    SelectionGrip* grip = NewGrip(view, object);
    if (!grip)
        return nullptr;
    Link(grip, previous);
    InitRectGrip(grip, kind, rect);
    // Drawn after linking, so that an object with an earlier grip in the chain is not drawn again.
    DrawGripObject(grip);
    SelectionGrip* head = grip->ChainHead();
    if (head != grip)
        UnionRectInto(&head->anchorRect, rect);
    return grip;
}

void InitGrip(SelectionGrip* grip, int kind, const win::POINT* point, int halfWidth,
              int halfHeight)
{
    if (!grip || !point)
        return;
    grip->flags = static_cast<std::uint16_t>(
        (grip->flags & ~(kGripInitialised | kGripInitClears | kGripUnlinked)) | kGripInitialised);
    grip->kind = static_cast<std::uint8_t>(kind);
    ScoreObject* object = grip->object;
    ViewDrawingState* view = StateOf(grip->View());
    if (object && object != ObjectOf(view))
    {
        grip->locator.voice = static_cast<std::uint8_t>(object->Voice(ViewOf(view)));
        grip->locator.objectType = static_cast<std::uint8_t>(object->OwnerKind());
        if (grip->locator.objectType == OwnerKindOf::NoteOrRest)
            grip->locator.object = OwningNoteOrRest(object);
    }
    // The + 1 makes right and bottom exclusive: a centre of 100 with half width 64 spans 36 to
    // 165, with 64 units on each side of the centre.
    grip->anchorRect = {point->x - halfWidth, point->y - halfHeight, point->x + halfWidth + 1,
                        point->y + halfHeight + 1};
    SetGripPosition(grip, point, halfWidth, halfHeight);
}

void SetGripPosition(SelectionGrip* grip, const win::POINT* point, int hw, int hh)
{
    if (!grip || !point)
        return;
    // point keeps the position as given. For a spanner, pagePoint may then be wrapped to another
    // system, and the rectangles are built around pagePoint.
    grip->point = *point;
    grip->pagePoint = *point;
    grip->locator.x = point->x;
    grip->locator.y = point->y;
    const bool spanner = IsSpannerGrip(grip);
    const bool shown = spanner ? WrapSpannerPoint(grip) : true;
    const win::POINT& p = grip->pagePoint;
    grip->bounds = {p.x - hw, p.y - hh, p.x + hw + 1, p.y + hh + 1};
    GrowHeadBounds(grip, false);
    // A point its system does not show still has bounds, but its hit rectangle is emptied.
    if (!shown)
    {
        grip->hitRect = {};
        return;
    }
    // A square grip's hit area has twice the drawn half size, so 100 gives 200. At gGripSize or
    // below, the minimum in SetHitRect decides anyway.
    if (grip->kind == kGripSquare)
    {
        hw *= 2;
        hh *= 2;
    }
    SetHitRect(grip, hw, hh);
    GrowHeadBounds(grip, true);
}

void SetGripPositionSquare(SelectionGrip* grip, const win::POINT* point, int halfSize)
{
    SetGripPosition(grip, point, halfSize, halfSize);
}

void MoveGrip(SelectionGrip* grip, const win::POINT* point)
{
    if (!grip || !point)
        return;
    // The half sizes are read back as the distance from page point to bounds: a left edge of 936
    // at x 1000 gives 64.
    const int hw = std::abs(grip->pagePoint.x - grip->bounds.left);
    const int hh = std::abs(grip->pagePoint.y - grip->bounds.top);
    SetGripPosition(grip, point, hw, hh);
}

void OffsetGrip(SelectionGrip* grip, const win::POINT* delta)
{
    if (!grip || !delta)
        return;
    // The offset goes on the unwrapped point, since SetGripPosition works out the wrap anew;
    // starting from pagePoint would add it twice.
    const win::POINT to{grip->point.x + delta->x, grip->point.y + delta->y};
    MoveGrip(grip, &to);
}

void OffsetGripSquare(SelectionGrip* grip, const win::POINT* delta, int halfSize)
{
    if (!grip || !delta)
        return;
    const win::POINT to{grip->point.x + delta->x, grip->point.y + delta->y};
    SetGripPositionSquare(grip, &to, halfSize);
}

void SetGripRect(SelectionGrip* grip, const win::RECT* rect)
{
    if (!grip || !rect)
        return;
    // Half sizes are rounded up: left 200 and right 301 give 51, and so a centre x of 251.
    const int hw = (std::abs(rect->right - rect->left) + 1) / 2;
    const int hh = (std::abs(rect->bottom - rect->top) + 1) / 2;
    grip->point = {rect->left + hw, rect->top + hh};
    grip->pagePoint = grip->point;
    grip->locator.x = grip->point.x;
    grip->locator.y = grip->point.y;
    grip->bounds = *rect;
    SetHitRect(grip, hw, hh);
    GrowHeadBounds(grip, false);
    if (IsSpannerGrip(grip))
    {
        const bool shown = WrapSpannerPoint(grip);
        // Both rectangles were built before the wrap, so they are shifted by the distance
        // WrapSpannerPoint moved the page point.
        const int dx = grip->pagePoint.x - grip->point.x;
        const int dy = grip->pagePoint.y - grip->point.y;
        OffsetBy(&grip->bounds, dx, dy);
        OffsetBy(&grip->hitRect, dx, dy);
        if (!shown)
            grip->hitRect = {};
    }
    // This second union brings the wrapped rectangle into the head's bounds; a grip without a hit
    // area is left out.
    if (grip->kind != kGripInvisible && !IsEmpty(grip->hitRect))
        GrowHeadBounds(grip, true);
}

int CollectChainGrips(SelectionGrip* grip, SelectionGrip** array, int count)
{
    // Starts at the given grip, which need not be the head. A chain of two with count 4 gives two
    // grips, two nulls and a result of 2; a count outside 1 .. kMaxChainGrips leaves the array
    // untouched.
    if (!array || count < 1 || count > kMaxChainGrips)
        return 0;
    int n = 0;
    for (SelectionGrip* g = grip; g && n < count; g = g->next)
        array[n++] = g;
    for (int i = n; i < count; ++i)
        array[i] = nullptr;
    return n;
}

int CollectChainPoints(SelectionGrip* grip, win::POINT* points, int count)
{
    // Gives the unwrapped points. Unlike CollectChainGrips it leaves unused entries as they were,
    // so the caller must go by the result.
    if (!points || count < 1 || count > kMaxChainGrips)
        return 0;
    int n = 0;
    for (SelectionGrip* g = grip; g && n < count; g = g->next)
        points[n++] = g->point;
    return n;
}

namespace
{

// Follows ringNext to null, so the list must be detached; inside a ring the walk would run on to
// the ring's end.
SelectionGrip* ListTail(SelectionGrip* list)
{
    while (list->ringNext)
        list = list->ringNext;
    return list;
}

} // namespace

// list must be the first grip of a detached run, as its ringPrevious is overwritten. The result is
// the last grip of the run.
SelectionGrip* InsertGripsBefore(SelectionGrip* grip, SelectionGrip* list)
{
    if (!grip || !list)
        return nullptr;
    SelectionGrip* last = ListTail(list);
    SelectionGrip* before = grip->ringPrevious;
    list->ringPrevious = before;
    if (before)
        before->ringNext = list;
    last->ringNext = grip;
    grip->ringPrevious = last;
    // Stops by comparing with last, because last->ringNext now leads on into the ring.
    for (SelectionGrip* g = list;; g = g->ringNext)
    {
        g->flags = static_cast<std::uint16_t>(g->flags & ~kGripUnlinked);
        if (g == last)
            break;
    }
    return last;
}

SelectionGrip* InsertGripsAfter(SelectionGrip* grip, SelectionGrip* list)
{
    if (!grip || !list)
        return nullptr;
    SelectionGrip* last = ListTail(list);
    SelectionGrip* after = grip->ringNext;
    // after may be null, in which case the run becomes the end of the ring.
    last->ringNext = after;
    if (after)
        after->ringPrevious = last;
    grip->ringNext = list;
    list->ringPrevious = grip;
    for (SelectionGrip* g = list;; g = g->ringNext)
    {
        g->flags = static_cast<std::uint16_t>(g->flags & ~kGripUnlinked);
        if (g == last)
            break;
    }
    return last;
}

void UnlinkGrip(SelectionGrip* grip)
{
    if (!grip)
        return;
    ViewDrawingState* view = StateOf(grip->View());
    if (view && grip == &view->ringHead)
        return;
    SelectionGrip* before = grip->ringPrevious;
    SelectionGrip* after = grip->ringNext;
    // Grips whose neighbours do not point back are left alone. That covers chain followers, since
    // AddGripChain puts just the chain's first grip in the ring.
    if (!before || before->ringNext != grip || (after && after->ringPrevious != grip))
        return;
    before->ringNext = after;
    if (after)
        after->ringPrevious = before;
    grip->ringNext = nullptr;
    grip->ringPrevious = nullptr;
    grip->flags |= kGripUnlinked;
    if (view)
    {
        // activeGrip and hoverHandle may point to a follower, so they are compared with the rest
        // of the chain as well; focusGrip and hoverGrip are compared with the unlinked grip alone.
        for (SelectionGrip* g = grip; g; g = g->next)
        {
            if (view->activeGrip == g)
                view->activeGrip = nullptr;
            if (view->hoverHandle == g)
                view->hoverHandle = nullptr;
        }
        if (view->focusGrip == grip)
            view->focusGrip = nullptr;
        if (view->hoverGrip == grip)
            view->hoverGrip = nullptr;
    }
}

void FreeGripChain(SelectionGrip* grip, SelectionGrip** reference)
{
    if (!grip || gDiscardingObjects)
        return;
    ViewDrawingState* view = StateOf(grip->View());
    // ringHead and ringEnd are members of the view and not pool blocks, so they must not reach
    // pool.Free.
    if (view && (grip == &view->ringHead || grip == &view->ringEnd))
        return;
    SelectionGrip* tail = grip;
    while (tail->next)
        tail = tail->next;
    // Freeing may start in mid-chain; the grips before it stay and need their next cut.
    if (grip->previous)
        grip->previous->next = nullptr;
    for (SelectionGrip* g = tail;;)
    {
        SelectionGrip* toward = g == grip ? nullptr : g->previous;
        UnlinkGrip(g);
        if (view)
        {
            // No focus or hover pointer may outlive its grip.
            for (SelectionGrip** slot : {&view->focusGrip, &view->activeGrip, &view->hoverGrip,
                                         &view->hoverHandle, &view->ownMarqueeGrip})
                if (*slot == g)
                    *slot = nullptr;
            view->pool.Free(g);
        }
        if (!toward)
            break;
        g = toward;
    }
    // The early returns above leave the caller's pointer as it is; it is cleared once the chain
    // has been released.
    if (reference)
        *reference = nullptr;
}

namespace
{

// The former pen and brush go to the caller, who must pass them to RestorePenAndBrush after
// drawing, or the device context keeps the dotted pen.
void SelectDottedAndHollow(ViewDrawingState* view, win::HGDIOBJ* oldPen, win::HGDIOBJ* oldBrush)
{
    *oldPen = view->viewDC.SelectObject(gColors.Pen(kPenDotted));
    *oldBrush = view->viewDC.SelectObject(gColors.Brush(kBrushHollow));
}

void RestorePenAndBrush(ViewDrawingState* view, win::HGDIOBJ oldPen, win::HGDIOBJ oldBrush)
{
    if (oldPen)
        view->viewDC.SelectObject(oldPen);
    if (oldBrush)
        view->viewDC.SelectObject(oldBrush);
}

// The image a note-head marker inverts: the grip's own, else the drag image
// its note or rest gives.
win::HBITMAP MarkerImage(SelectionGrip* grip)
{
    if (grip->image)
        return grip->image;
    ScoreObject* note = grip->referencedNote;
    if (!note || (note->typeId != ObjectType::Note && note->typeId != ObjectType::Rest))
        return nullptr;
    auto* timed = static_cast<TimedObject*>(note);
    // Made on first use and then read back from the note or rest, so a later call finds it there.
    // The result can still be null, which DrawGrip checks.
    if (!DragImageOf(timed))
        timed->MakeDragImage(grip->View());
    return DragImageOf(timed);
}

} // namespace

void DrawGrip(SelectionGrip* grip)
{
    ViewDrawingState* view = StateOf(grip ? grip->View() : nullptr);
    if (!view)
        return;
    if (IsSpannerGrip(grip))
    {
        // The view goes to the grip's place; the mouse point stays, or a
        // drag that redraws the grips would lose the pointer's moves.
        const win::POINT mouse = view->insertionPoint;
        ViewCalls::SetViewLocationFromLocator(view, &grip->locator);
        view->insertionPoint = mouse;
        if (view->location.system &&
            !IsPointShownInSystem(view->location.system, view, &grip->point))
            return;
    }
    const win::RECT& b = grip->bounds;
    switch (grip->kind)
    {
    case kGripLargeSquare:
    case kGripSquare:
        // GDI leaves out the right and bottom edges, which suits the exclusive bounds, and fills
        // with the brush now selected.
        win::Rectangle(view->viewDC.outputDC(), b.left, b.top, b.right, b.bottom);
        break;
    case kGripOutline:
    case kGripEllipse:
    {
        win::HGDIOBJ pen = nullptr;
        win::HGDIOBJ brush = nullptr;
        SelectDottedAndHollow(view, &pen, &brush);
        if (grip->kind == kGripOutline)
            DrawRectOutline(view, b.left, b.top, b.right, b.bottom);
        else
            win::Ellipse(view->viewDC.outputDC(), b.left, b.top, b.right, b.bottom);
        RestorePenAndBrush(view, pen, brush);
        break;
    }
    case kGripNoteMarker:
        if (win::HBITMAP image = MarkerImage(grip))
            InvertBitmapAt(view, image, grip->pagePoint.x, grip->pagePoint.y);
        DrawNoteGripLedgerLines(grip);
        break;
    default:
        break;
    }
}

void DrawObjectGrips(SelectionGrip* head, SelectionGrip* reference, int mode)
{
    if (!head)
        return;
    for (SelectionGrip* g = head; g; g = g->next)
    {
        if (g->object != head->object || g->kind == kGripPoint || g->kind == kGripInvisible)
            continue;
        // In mode 2, resize-only grips are drawn just for the reference's own part, unless the
        // reference is itself a resize handle.
        if (mode == 2 && reference && (g->flags & kGripResizeOnly) &&
            g->part != reference->part && !(reference->flags & kGripResizeHandle))
            continue;
        if (g->kind == kGripObjectDrawn && g->object)
            g->object->DrawGrip(reinterpret_cast<ObjectValue>(head),
                                reinterpret_cast<ObjectValue>(g));
        else
            DrawGrip(g);
    }
}

int GripLedgerLength(int w)
{
    // About 1.6 times the width in integer steps: 64 gives 64 + 8 - 2 + 32 = 102.
    return w + (w >> 3) - (w >> 5) + (w >> 1);
}

// Steps -9 to 1 need no ledger line. Beyond them lines stand at even steps, with p rounded toward
// the staff: -13 gives -10 and -12, 5 gives 2 and 4. Lines that do not fit in max are dropped.
int NoteGripLedgerSteps(int p, int* steps, int max)
{
    int n = 0;
    if (p < -9)
    {
        const int e = (p + 1) & ~1;
        for (int q = -10; q >= e; q -= 2)
            if (n < max)
                steps[n++] = q;
    }
    else if (p > 1)
    {
        for (int q = 2; q <= (p & ~1); q += 2)
            if (n < max)
                steps[n++] = q;
    }
    return n;
}

int RestGripLedgerStep(int durationCode, int step, int* ledgerStep)
{
    constexpr int kHalfRest = 11;
    if (durationCode < kHalfRest)
        return 0;
    // Setting the low bit makes the step odd, so 0 becomes 1. For code 11, whose limit is 0, that
    // already calls for the line at 2; higher codes have limit 2 and get it from step 2 on.
    const int p = step | 1;
    const int lowest = durationCode == kHalfRest ? 0 : 2;
    if (p >= -8 && p <= lowest)
        return 0;
    *ledgerStep = p < -8 ? -10 : 2;
    return 1;
}

namespace
{

// Both pointers can be used once PlaceOf has returned true.
struct LedgerPlace
{
    ScoreSystem* system;
    Staff* staff;
};

// Moves the view to the staff a cross-staff note or rest is drawn on.
void CrossToDrawnStaff(ViewDrawingState* view, const TimedObject* note)
{
    if (!note->crossStaff || !view->document)
        return;
    // The view is left on the neighbouring staff, so callers save and restore its location. A note
    // crossing above staff 1 or below the last staff stays put.
    const int staff = view->location.staffIndex;
    if (note->crossToAbove && staff > 1)
        ViewCalls::SetViewLocation(view, staff - 1, view->location.measureIndex);
    else if (!note->crossToAbove && staff < view->document->staffCount)
        ViewCalls::SetViewLocation(view, staff + 1, view->location.measureIndex);
}

void DrawLedgerAt(SelectionGrip* grip, const LedgerPlace& at, int step, int length)
{
    ViewDrawingState* view = StateOf(grip->View());
    // A step is 64 units, scaled by the staff's size, where 0 means unscaled: step -10 is -640, or
    // -480 at 75 percent.
    int offset = step * kStepUnits;
    if (at.staff->sizePercent)
        offset = offset * at.staff->sizePercent / 100;
    const int staffOffset =
        at.system->staffOffsets ? at.system->staffOffsets[at.staff->staffNumber] : 0;
    // The step was found from the unwrapped point, so the wrap distance is added to bring the line
    // beside the drawn grip.
    const int y = at.system->y + staffOffset + offset + (grip->pagePoint.y - grip->point.y);
    const int x0 = grip->pagePoint.x - length / 2;
    ViewDrawingState::MoveTo(view, x0, y, nullptr);
    ViewDrawingState::LineTo(view, x0 + length, y);
}

bool PlaceOf(ViewDrawingState* view, LedgerPlace* at)
{
    at->system = view->location.system;
    at->staff = view->location.staff;
    return at->system && at->staff;
}

} // namespace

void DrawRestGripLedgerLines(SelectionGrip* grip)
{
    ViewDrawingState* view = StateOf(grip ? grip->View() : nullptr);
    ScoreObject* rest = grip ? grip->referencedNote : nullptr;
    if (!view || !rest || rest->typeId != ObjectType::Rest)
        return;
    auto* timed = static_cast<TimedObject*>(rest);
    ViewLocation saved{};
    ViewCalls::SaveViewLocation(&saved, view);
    // The view must stand at the grip's staff and measure before that staff can turn y into a
    // step.
    if (view->location.staffIndex != grip->locator.staffIndex ||
        view->location.measureIndex != grip->locator.measureIndex)
        ViewCalls::SetViewLocationFromLocator(view, &grip->locator);
    CrossToDrawnStaff(view, timed);
    LedgerPlace at{};
    int ledger = 0;
    if (PlaceOf(view, &at) &&
        RestGripLedgerStep(timed->durationCode, at.staff->YToStep(at.system, grip->point.y),
                           &ledger))
        DrawLedgerAt(grip, at, ledger, GripLedgerLength(NoteheadWidth()));
    ViewCalls::RestoreViewLocation(&saved);
}

void DrawNoteGripLedgerLines(SelectionGrip* grip)
{
    ViewDrawingState* view = StateOf(grip ? grip->View() : nullptr);
    if (!view || !grip->object)
        return;
    ScoreObject* object = grip->object;
    if (object->typeId == ObjectType::Rest)
    {
        // DrawRestGripLedgerLines works from referencedNote, so a grip made on the rest itself has
        // it filled in.
        if (!grip->referencedNote)
            grip->referencedNote = object;
        DrawRestGripLedgerLines(grip);
        return;
    }
    ScoreObject* note = object;
    if (object->typeId == ObjectType::BeamGroup)
    {
        // On a beam group, parts below 3 get no ledger lines; from 3 on, referencedNote tells
        // which note or rest the grip stands for.
        if (grip->part < 3 || !grip->referencedNote)
            return;
        if (grip->referencedNote->typeId == ObjectType::Rest)
        {
            DrawRestGripLedgerLines(grip);
            return;
        }
        note = grip->referencedNote;
    }
    if (note->typeId != ObjectType::Note)
        return;
    // The cross-staff flags used below are those of the chord's first note.
    if (ScoreObject* first = FirstChordNote(note))
        note = first;
    ViewLocation saved{};
    ViewCalls::SaveViewLocation(&saved, view);
    CrossToDrawnStaff(view, static_cast<TimedObject*>(note));
    LedgerPlace at{};
    if (PlaceOf(view, &at))
    {
        int steps[64];
        const int n = NoteGripLedgerSteps(at.staff->YToStep(at.system, grip->point.y), steps, 64);
        const int length = GripLedgerLength(NoteheadWidth());
        for (int i = 0; i < n; ++i)
            DrawLedgerAt(grip, at, steps[i], length);
    }
    ViewCalls::RestoreViewLocation(&saved);
}

win::RECT* FindTextObjectGripRect(SelectionGrip* head)
{
    // The first match wins. The pointer leads into the grip, so it is valid just as long as the
    // grip lives.
    for (SelectionGrip* g = head; g; g = g->next)
        if ((g->object && g->object->typeId == ObjectType::PlainTextBearing) ||
            g->typeOverride == kGripTextOverride)
            return &g->textRect;
    return nullptr;
}

void AddGripChain(ViewDrawingState* view, SelectionGrip* chain)
{
    if (!view || !chain)
        return;
    // Cleared because ListTail follows ringNext and would run into former neighbours. A chain
    // still in a ring has to be unlinked beforehand, or those neighbours keep pointing to it.
    chain->ringNext = nullptr;
    chain->ringPrevious = nullptr;
    // A marquee goes to the front of the ring and other chains to the back. The chain's followers
    // stay out of the ring and are reached through next.
    if (chain->object && chain->object->typeId == ObjectType::Marquee)
        InsertGripsAfter(&view->ringHead, chain);
    else
        InsertGripsBefore(&view->ringEnd, chain);
}
