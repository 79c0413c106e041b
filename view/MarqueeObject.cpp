/*
 * Builds, reshapes, draws and clears the rubber-band rectangle of a view. Insert readies the
 * marquee embedded in the view, MakeGrips gives it a chain of six grips, and DragGrip or
 * DragHandle then change it, going through SetChainRect so that the grips, pageRect, width and
 * height agree. The picture is made by inverting screen pixels, so shown has to record what is
 * inverted now: DrawDragImage works out the next step from it, and EraseDragImage and DropAt empty
 * it.
 */
#include "view/MarqueeObject.h"

#include "model/Positions.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "view/CurrentPage.h"
#include "view/DragOutline.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/window.h"

#include <algorithm>

// DragGrip and DragHandle write it as their last step, already normalised; DropAt does not reset
// it.
win::RECT gMarqueeRect{};

namespace
{

// The three sets share 0x0280; the head adds 0x0001 and the body 0x0004. MakeGrips ORs them in
// once the chain is complete.
constexpr std::uint16_t kHeadFlags = 0x0281;
constexpr std::uint16_t kCornerFlags = 0x0280;
constexpr std::uint16_t kBodyFlags = 0x0284;

// Inverted edges count as empty too, which lets Clipped report "nothing left" without a separate
// result.
bool MarqueeObjectIsEmpty(const win::RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

SelectionGrip* GripOf(ObjectValue value)
{
    return reinterpret_cast<SelectionGrip*>(value);
}

// Any part other than the first three corners yields bottom-left, so callers must pass 1 to 4.
win::POINT CornerOf(const win::RECT& r, int part)
{
    switch (part)
    {
    case MarqueeObject::kTopLeft:
        return {r.left, r.top};
    case MarqueeObject::kTopRight:
        return {r.right, r.top};
    case MarqueeObject::kBottomRight:
        return {r.right, r.bottom};
    default:
        return {r.left, r.bottom};
    }
}

bool IsRightCorner(int part)
{
    return part == MarqueeObject::kTopRight || part == MarqueeObject::kBottomRight;
}

bool IsBottomCorner(int part)
{
    return part == MarqueeObject::kBottomRight || part == MarqueeObject::kBottomLeft;
}

int CornerPart(bool right, bool bottom)
{
    if (bottom)
        return right ? MarqueeObject::kBottomRight : MarqueeObject::kBottomLeft;
    return right ? MarqueeObject::kTopRight : MarqueeObject::kTopLeft;
}

// The chain's grips by part; false when one is missing.
bool GripsByPart(SelectionGrip* head, SelectionGrip** byPart)
{
    // Cleared first so that a part absent from the chain stays null and fails the test at the end.
    // If two grips claim one part, the earlier in the chain wins.
    for (int i = 0; i < MarqueeObject::kGripCount; ++i)
        byPart[i] = nullptr;
    for (SelectionGrip* g = head; g; g = g->next)
        if (g->part >= 0 && g->part < MarqueeObject::kGripCount && !byPart[g->part])
            byPart[g->part] = g;
    return std::all_of(byPart, byPart + MarqueeObject::kGripCount,
                       [](SelectionGrip* g) { return g != nullptr; });
}

// An empty rectangle hides its corners but still places them. The size is asked for kGripPoint,
// not for the current kind, so hiding a corner does not alter its square.
void PlaceCorner(SelectionGrip* grip, const win::RECT& r, bool empty)
{
    grip->kind = empty ? kGripInvisible : kGripPoint;
    const win::POINT p = CornerOf(r, grip->part);
    SetGripPositionSquare(grip, &p, GripHalfSizeOfKind(kGripPoint));
}

// The chain and the marquee take the rectangle.
void SetChainRect(MarqueeObject* marquee, SelectionGrip** byPart, const win::RECT& r)
{
    // Every entry of byPart must be set and r normalised, since width and height are plain
    // differences of its edges.
    const bool empty = MarqueeObjectIsEmpty(r);
    for (int part = MarqueeObject::kTopLeft; part <= MarqueeObject::kBottomLeft; ++part)
        PlaceCorner(byPart[part], r, empty);
    SetGripRect(byPart[MarqueeObject::kBodyPart], &r);
    SelectionGrip* head = byPart[MarqueeObject::kHeadPart];
    head->bounds = r;
    head->anchorRect = r;
    head->hitRect = r;
    marquee->pageRect = r;
    marquee->width = r.right - r.left;
    marquee->height = r.bottom - r.top;
}

// Inverts the parts of first that stick out of second, one side at a time.
void InvertStripsOutside(win::HDC dc, win::RECT first, const win::RECT& second)
{
    // first shrinks after each side, so no corner is inverted twice. With first {0,0,10,10} and
    // second {5,5,15,15}, the left strip is {0,0,5,10} and the top strip only {5,0,10,5}; the
    // shared {5,5,10,10} stays untouched. The two must overlap, or a strip would run past first's
    // own edge.
    const auto strip = [dc](win::RECT r)
    {
        if (!MarqueeObjectIsEmpty(r))
            win::InvertRect(dc, &r);
    };
    if (first.left < second.left)
    {
        strip({first.left, first.top, second.left, first.bottom});
        first.left = second.left;
    }
    if (first.right > second.right)
    {
        strip({second.right, first.top, first.right, first.bottom});
        first.right = second.right;
    }
    if (first.top < second.top)
    {
        strip({first.left, first.top, first.right, second.top});
        first.top = second.top;
    }
    if (first.bottom > second.bottom)
        strip({first.left, second.bottom, first.right, first.bottom});
}

// Rectangles that do not meet give inverted edges, which MarqueeObjectIsEmpty reads as empty.
win::RECT Clipped(const win::RECT& r, const win::RECT& area)
{
    return {std::max(r.left, area.left), std::max(r.top, area.top), std::min(r.right, area.right),
            std::min(r.bottom, area.bottom)};
}

// Rectangles that merely touch along an edge do not overlap.
bool Overlap(const win::RECT& a, const win::RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

SelectionGrip* MarqueeObject::MakeGrips(ScoreView* view)
{
    if (!view)
        return nullptr;
    win::POINT corner{};
    PagePositionsToPoints(view, &corner, &anchor, 1);
    // A negative width or height is allowed here: corner.x 100 with width -30 is normalised to
    // 70..100, and SetChainRect then stores the width as 30.
    win::RECT r{corner.x, corner.y, corner.x + width, corner.y + height};
    NormalizeRect(&r);
    if (width == 0 && height == 0)
        r = {corner.x, corner.y, corner.x, corner.y};
    SelectionGrip* byPart[kGripCount] = {};
    SelectionGrip* head = ConstructChainedGrip(view, kGripInvisible, this, &corner, 0, 0, nullptr);
    SelectionGrip* last = head;
    // Each new grip is chained to the one before, giving the order head, corners 1 to 4, body. A
    // failed allocation leaves last null, which skips the rest and leads to the clean-up below.
    for (int part = kTopLeft; last && part <= kBottomLeft; ++part)
    {
        const win::POINT p = CornerOf(r, part);
        last = ConstructChainedGripDefault(view, kGripPoint, this, &p, last);
        if (last)
            last->part = static_cast<std::int8_t>(part);
    }
    if (last)
        last = ConstructChainedRectGrip(view, kGripObjectDrawn, this, &r, last);
    if (!head || !last)
    {
        // The pool is full: no chain at all.
        win::MessageBeep(0);
        for (SelectionGrip* g = head; g;)
        {
            // The link is read before the grip goes back to the pool.
            SelectionGrip* next = g->next;
            view->pool.Free(g);
            g = next;
        }
        return nullptr;
    }
    // The parts must be set before GripsByPart, which sorts the chain by them.
    last->part = kBodyPart;
    head->part = kHeadPart;
    GripsByPart(head, byPart);
    SetChainRect(this, byPart, r);
    // kGripApplyOnRelease is taken off here; ApplyDraggedRect sets it again on a handle whose
    // rectangle is too small.
    for (SelectionGrip* g = head; g; g = g->next)
        g->flags = static_cast<std::uint16_t>(
            (g->flags & ~kGripApplyOnRelease) |
            (g == head ? kHeadFlags : g == last ? kBodyFlags : kCornerFlags));
    if (this == &view->ownMarquee)
        view->ownMarqueeGrip = head;
    // Nothing of this chain is on the screen yet, so the first DrawDragImage must invert the whole
    // rectangle.
    shown = {};
    return head;
}

ScoreObject* MarqueeObject::Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue)
{
    if (!view)
        return nullptr;
    // No object is allocated: the caller gets a pointer to the marquee inside the view, which
    // stays the view's property.
    MarqueeObject* marquee = &view->ownMarquee;
    marquee->shown = {};
    marquee->previous = marquee->next = nullptr;
    PointsToPagePositions(view, &marquee->anchor, &view->insertionPoint, 1);
    marquee->width = view->pixelWidth;
    marquee->height = view->pixelHeight;
    marquee->large = 0;
    return marquee;
}

void MarqueeObject::DragGrip(SelectionGrip* focus, SelectionGrip* active, const win::POINT* offset)
{
    SelectionGrip* byPart[kGripCount];
    if (!focus || !active || !offset || !GripsByPart(focus, byPart))
        return;
    const int part = active->part;
    // Only the four corners resize; the body and the head move the whole rectangle.
    if (part < kTopLeft || part > kBottomLeft)
    {
        DragHandle(focus, active, offset);
        return;
    }
    ScoreView* view = focus->View();
    const win::RECT old = focus->bounds;
    win::RECT r = old;
    (IsRightCorner(part) ? r.right : r.left) += offset->x;
    (IsBottomCorner(part) ? r.bottom : r.top) += offset->y;
    // Crossing has to be noted before NormalizeRect swaps the edges and hides it.
    const bool crossedX = r.left > r.right;
    const bool crossedY = r.top > r.bottom;
    NormalizeRect(&r);
    // Never thinner than a device pixel, widened on the dragged side.
    const bool right = IsRightCorner(part) != crossedX;
    // A crossing flips the side. The top-left corner of 100..200 dragged right by 150 gives left
    // 250, normalised to 200..250, and the grip is now on the right.
    const bool bottom = IsBottomCorner(part) != crossedY;
    // Applies only to a purely vertical drag that is at least a pixel high. The matching test
    // below needs a height under one pixel, so at most one of the two widens the rectangle.
    if (offset->x == 0 && r.bottom - r.top >= view->pixelHeight &&
        r.right - r.left < view->pixelWidth)
        (right ? r.right = r.left + view->pixelWidth : r.left = r.right - view->pixelWidth);
    if (offset->y == 0 && r.right - r.left >= view->pixelWidth &&
        r.bottom - r.top < view->pixelHeight)
        (bottom ? r.bottom = r.top + view->pixelHeight : r.top = r.bottom - view->pixelHeight);
    // A corner dragged past another trades places and parts with it, so
    // that part 1 stays top-left.
    const int now = CornerPart(right, bottom);
    if (now != part)
    {
        // The array is swapped along with the parts, because SetChainRect finds the grips by index
        // but places each by its own part. Corner 1 dragged past the right edge becomes 2, and the
        // former 2 becomes 1.
        byPart[now]->part = static_cast<std::int8_t>(part);
        active->part = static_cast<std::int8_t>(now);
        std::swap(byPart[now], byPart[part]);
    }
    SetChainRect(this, byPart, r);
    // Reads the width and height that SetChainRect has just stored. Both sides must reach the
    // limit: 300 by 200 is not large.
    large = width >= kLargeSize && height >= kLargeSize ? 1 : 0;
    MoveMouseAndLocate(view, active->point.x, active->point.y);
    gMarqueeRect = r;
}

void MarqueeObject::DragHandle(SelectionGrip* focus, SelectionGrip*, const win::POINT* offset)
{
    if (!focus || !offset)
        return;
    // The head moves with the others, so its bounds below are already the new rectangle.
    for (SelectionGrip* g = focus; g; g = g->next)
        OffsetGrip(g, offset);
    win::RECT r = focus->bounds;
    NormalizeRect(&r);
    SelectionGrip* byPart[kGripCount];
    if (GripsByPart(focus, byPart))
        SetChainRect(this, byPart, r);
    gMarqueeRect = r;
}

void MarqueeObject::DrawDragImage(ObjectValue gripValue, ObjectValue)
{
    SelectionGrip* grip = GripOf(gripValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view || (width == 0 && height == 0) || MarqueeObjectIsEmpty(grip->bounds))
        return;
    ScoreView::EnsureViewDC(view);
    const win::HDC dc = view->viewDC.outputDC();
    if (!dc)
        return;
    win::RECT bounds = grip->bounds;
    NormalizeRect(&bounds);
    // With nothing to compare against, or outside a drag move, the whole rectangle is inverted and
    // recorded unclipped.
    if (MarqueeObjectIsEmpty(shown) || !gDragMoveInProgress)
    {
        shown = bounds;
        win::InvertRect(dc, &shown);
        return;
    }
    const win::RECT client = view->visibleArea;
    const win::RECT oldPart = Clipped(shown, client);
    const win::RECT newPart = Clipped(bounds, client);
    // The rectangle has left the visible area: the old image is inverted back and shown emptied,
    // so that it is drawn in full when it returns.
    if (MarqueeObjectIsEmpty(newPart))
    {
        if (!MarqueeObjectIsEmpty(oldPart))
            win::InvertRect(dc, &oldPart);
        shown = {};
        return;
    }
    // Inverting twice restores the pixels, so only the difference is touched and the common part
    // does not flicker. Growing {0,0,10,10} to {0,0,15,10} inverts just {10,0,15,10}.
    if (Overlap(oldPart, newPart))
    {
        InvertStripsOutside(dc, oldPart, newPart);
        InvertStripsOutside(dc, newPart, oldPart);
    }
    else
    {
        if (!MarqueeObjectIsEmpty(oldPart))
            win::InvertRect(dc, &oldPart);
        win::InvertRect(dc, &newPart);
    }
    // Only the clipped part was inverted, so only that may be recorded for the next step.
    shown = newPart;
}

void MarqueeObject::EraseDragImage(ObjectValue gripValue, ObjectValue)
{
    SelectionGrip* grip = GripOf(gripValue);
    ScoreView* view = grip ? grip->View() : nullptr;
    // During a drag move the image stays, because DrawDragImage needs it for its comparison.
    if (!view || gDragMoveInProgress || MarqueeObjectIsEmpty(shown))
        return;
    // pageRect serves here as the area to repaint, 128 wider on each side: shown {200,200,400,300}
    // gives {72,72,528,428}. It keeps that area on return, not the selection.
    pageRect = {shown.left - 128, shown.top - 128, shown.right + 128, shown.bottom + 128};
    InvalidateArea(view, &pageRect);
    shown = {};
}

int MarqueeObject::DropAt(SelectionGrip* grip, ObjectValue)
{
    ScoreView* view = grip ? grip->View() : nullptr;
    if (!view)
        return 0;
    // The bounds are taken before they are cleared below; the repainted area reaches one device
    // pixel further right and down.
    pageRect = grip->bounds;
    if (!MarqueeObjectIsEmpty(pageRect))
    {
        pageRect.right += view->pixelWidth;
        pageRect.bottom += view->pixelHeight;
        InvalidateArea(view, &pageRect);
        MarkViewsGripsStale(view->document);
    }
    grip->bounds = {};
    grip->anchorRect = {};
    shown = {};
    pageRect = {};
    width = height = 0;
    wholePage = 0;
    return 0;
}

void MarqueeObject::ApplyDraggedRect(ObjectValue, ObjectValue handleValue)
{
    // A release that left too small a rectangle ends the drag.
    SelectionGrip* handle = GripOf(handleValue);
    // One short side is enough: 100 by 500 sets the flag, 128 by 128 does not.
    if (handle && (width < kShownSize || height < kShownSize))
        handle->flags |= kGripApplyOnRelease;
}

bool MarqueeObject::IsShown(ScoreView* view)
{
    if (!view)
        return false;
    const MarqueeObject& m = view->ownMarquee;
    // wholePage is sufficient alone; otherwise the rectangle must be inverted on the screen as
    // well as large enough.
    return m.wholePage ||
           (!MarqueeObjectIsEmpty(m.shown) && m.width >= kShownSize && m.height >= kShownSize);
}
