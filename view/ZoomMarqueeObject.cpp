#include "view/ZoomMarqueeObject.h"

#include "model/Positions.h"
#include "render/Primitives.h"
#include "render/SelectionGrip.h"
#include "shell/ProgramCursors.h"
#include "view/CurrentPage.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "win/window.h"

#include <cstdlib>

ZoomMarqueeObject gZoomMarquee;

namespace
{

constexpr std::uint16_t kZoomGripFlags = 0x02C0;
constexpr std::uint16_t kZoomBodyFlags = 0x02C4;
constexpr int kClickHeight = 128;

SelectionGrip* PartOf(SelectionGrip* head, int part)
{
    for (SelectionGrip* g = head; g; g = g->next)
        if (g->part == part)
            return g;
    return nullptr;
}

void Adopt(ZoomMarqueeObject* zoom, SelectionGrip* head, const win::RECT& r)
{
    head->bounds = r;
    head->anchorRect = r;
    zoom->pageRect = r;
    zoom->width = r.right - r.left;
    zoom->height = r.bottom - r.top;
}

} // namespace

SelectionGrip* ZoomMarqueeObject::MakeGrips(ScoreView* view)
{
    if (!view)
        return nullptr;
    win::POINT corner{};
    PagePositionsToPoints(view, &corner, &anchor, 1);
    const win::RECT r{corner.x, corner.y, corner.x + width, corner.y + height};
    const win::POINT end{r.right, r.bottom};
    SelectionGrip* head = ConstructRectGripQuiet(view, kGripPoint, this, &r);
    SelectionGrip* point =
        head ? ConstructChainedGripDefault(view, kGripPoint, this, &end, head) : nullptr;
    SelectionGrip* body =
        point ? ConstructChainedRectGrip(view, kGripPoint, this, &r, point) : nullptr;
    if (!body)
    {
        win::MessageBeep(0);
        for (SelectionGrip* g = head; g;)
        {
            SelectionGrip* next = g->next;
            view->pool.Free(g);
            g = next;
        }
        return nullptr;
    }
    head->part = 0;
    point->part = kCornerPart;
    body->part = kBodyPart;
    body->pagePoint = end;
    head->flags |= kZoomGripFlags;
    point->flags |= kZoomGripFlags;
    body->flags |= kZoomBodyFlags;
    Adopt(this, head, r);
    shown = {};
    return head;
}

ScoreObject* ZoomMarqueeObject::Insert(ScoreView* view, ObjectValue, ObjectValue, ObjectValue)
{
    if (!view)
        return nullptr;
    gZoomMarquee.width = gZoomMarquee.height = 0;
    gZoomMarquee.shown = {};
    gZoomMarquee.previous = gZoomMarquee.next = nullptr;
    PointsToPagePositions(view, &gZoomMarquee.anchor, &view->insertionPoint, 1);
    return &gZoomMarquee;
}

void ZoomMarqueeObject::DragGrip(SelectionGrip* focus, SelectionGrip* active,
                                 const win::POINT* offset)
{
    if (!focus || !active || !offset || active->part != kCornerPart)
        return;
    SelectionGrip* body = PartOf(focus, kBodyPart);
    if (!body)
        return;
    win::RECT r = body->bounds;
    r.right += offset->x;
    r.bottom += offset->y;
    OffsetGrip(active, offset);
    SetGripRect(body, &r);
    body->pagePoint = {r.right, r.bottom};
    Adopt(this, focus, r);
}

void ZoomMarqueeObject::DragHandle(SelectionGrip* focus, SelectionGrip* active,
                                   const win::POINT* offset)
{
    ScoreObject::DragHandle(focus, active, offset);
    if (SelectionGrip* body = PartOf(focus, kBodyPart))
        Adopt(this, focus, body->bounds);
}

void ZoomMarqueeObject::ConstrainDrag(SelectionGrip* handle, win::POINT* origin)
{
    ScoreView* view = handle ? handle->View() : nullptr;
    if (!view || !origin)
        return;
    const win::RECT& client = view->logicalClientRect;
    const int clientWidth = std::abs(client.right - client.left);
    // A collapsed window has no proportions to keep: the rectangle stays.
    if (clientWidth == 0)
        return;
    const win::POINT mouse = view->insertionPoint;
    const int dx = mouse.x - origin->x;
    const int dy = mouse.y - origin->y;
    const int d = std::abs(dx) > std::abs(dy) ? dx : dy;
    int w = pageRect.right - pageRect.left + d;
    if (w == 0)
        w = 4;
    const int h = static_cast<int>(static_cast<long long>(std::abs(client.bottom - client.top)) *
                                   w / clientWidth);
    MoveMouseAndLocate(view, origin->x + d, origin->y + h - (pageRect.bottom - pageRect.top));
}

void ZoomMarqueeObject::ApplyDraggedRect(ObjectValue gripValue, ObjectValue)
{
    auto* focus = reinterpret_cast<SelectionGrip*>(gripValue);
    ScoreView* view = focus ? focus->View() : nullptr;
    if (!view)
        return;
    if (view->scrollView)
    {
        ZoomStep(view, 1);
        return;
    }
    SelectionGrip* body = PartOf(focus, kBodyPart);
    if (!view->dragging || !body)
        return;
    win::RECT r = body->bounds;
    NormalizeRect(&r);
    const int height = r.bottom - r.top;
    if (height < kClickHeight)
    {
        ZoomStep(view, 1);
        return;
    }
    const int pixels = view->clientRect.bottom - view->clientRect.top;
    const int level = pixels / (height / kClickHeight);
    SetZoomAndOrigin(view, (r.left + 32) & ~63, (r.top + 32) & ~63, level);
}

int ZoomMarqueeObject::Nudge(ScoreView* view, int direction, int)
{
    ZoomStep(view, direction);
    return 0;
}

void ZoomMarqueeObject::SetCursor(ObjectValue, ObjectValue part)
{
    const win::HCURSOR cursor = static_cast<int>(part) == kBodyPart ? gMoveCursor : gZoomCursor;
    if (cursor)
        win::SetCursor(cursor);
}
