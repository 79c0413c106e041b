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
