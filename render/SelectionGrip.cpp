#include "render/SelectionGrip.h"

#include "view/ScoreView.h"

#include <new>

SelectionGrip* AllocSelectionGrip(ScoreView* view)
{
    if (!view)
        return nullptr;
    void* memory = view->pool.Alloc(static_cast<std::ptrdiff_t>(sizeof(SelectionGrip)));
    return memory ? new (memory) SelectionGrip{} : nullptr;
}

void ConstructRectGrip(SelectionGrip* grip, ScoreView* view, int kind, ScoreObject* object,
                       const win::RECT* rect)
{
    if (!grip)
        return;
    ObjectLocator::AtViewLocation(&grip->locator, view);
    grip->locator.object = object;
    grip->object = object;
    grip->kind = static_cast<std::uint8_t>(kind);
    if (rect)
    {
        grip->rect = *rect;
        grip->draggedRect = *rect;
        grip->point = {rect->left, rect->top};
        grip->pagePoint = grip->point;
    }
}

void OffsetGrip(SelectionGrip* grip, const win::POINT* delta)
{
    if (!grip || !delta)
        return;
    grip->point.x += delta->x;
    grip->point.y += delta->y;
    grip->pagePoint.x += delta->x;
    grip->pagePoint.y += delta->y;
    grip->rect.left += delta->x;
    grip->rect.right += delta->x;
    grip->rect.top += delta->y;
    grip->rect.bottom += delta->y;
}

void MoveGrip(SelectionGrip* grip, const win::POINT* point)
{
    if (!grip || !point)
        return;
    const win::POINT delta{point->x - grip->point.x, point->y - grip->point.y};
    OffsetGrip(grip, &delta);
}

int gGripSize = 64;

SelectionGrip* ConstructChainedPointGrip(ScoreView* view, int kind, ScoreObject* object,
                                         const win::POINT* point, int halfWidth, int halfHeight,
                                         SelectionGrip* previous)
{
    SelectionGrip* grip = AllocSelectionGrip(view);
    if (!grip || !point)
        return grip;
    ObjectLocator::AtViewLocation(&grip->locator, view);
    grip->locator.object = object;
    grip->locator.x = point->x;
    grip->locator.y = point->y;
    grip->object = object;
    grip->kind = static_cast<std::uint8_t>(kind);
    grip->point = *point;
    grip->pagePoint = *point;
    const int hw = halfWidth > 2 * gGripSize ? halfWidth : 2 * gGripSize;
    const int hh = halfHeight > 2 * gGripSize ? halfHeight : 2 * gGripSize;
    grip->rect = {point->x - hw, point->y - hh, point->x + hw + 1, point->y + hh + 1};
    grip->anchorRect = {point->x - halfWidth, point->y - halfHeight, point->x + halfWidth + 1,
                        point->y + halfHeight + 1};
    grip->bounds = grip->anchorRect;
    grip->draggedRect = grip->rect;
    if (previous)
        previous->next = grip;
    return grip;
}

int CollectChainGrips(SelectionGrip* grip, SelectionGrip** array, int count)
{
    if (!array || count < 1 || count > kMaxChainGrips)
        return 0;
    int n = 0;
    for (SelectionGrip* g = grip; g && n < count; g = g->next)
        array[n++] = g;
    for (int i = n; i < count; ++i)
        array[i] = nullptr;
    return n;
}

void AddGripChain(ScoreView* view, SelectionGrip* chain)
{
    if (!view || !chain)
        return;
    if (!view->focusGrip)
    {
        SelectionGrip* head = AllocSelectionGrip(view);
        if (!head)
            return;
        ObjectLocator::AtViewLocation(&head->locator, view);
        head->object = view;
        head->kind = kGripInvisible;
        view->focusGrip = head;
        view->gripTail = nullptr;
    }
    // Grips added one after another start from the last known tail; chains
    // grown past it are still followed to their end.
    SelectionGrip* last = view->gripTail && view->gripTailHead == view->focusGrip
                              ? view->gripTail
                              : view->focusGrip;
    while (last->next)
        last = last->next;
    last->next = chain;
    while (last->next)
        last = last->next;
    view->gripTail = last;
    view->gripTailHead = view->focusGrip;
}
