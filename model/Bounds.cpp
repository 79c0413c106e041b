/*
 * Grows a rectangle in place to take in others; the rectangle and point forms both pass their
 * coordinates to UnionBoundsCoords.
 */
#include "model/Bounds.h"

#include <algorithm>

bool IsEmptyBounds(const win::RECT& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

void UnionBoundsCoords(win::RECT* rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return;
    const win::RECT other{left, top, right, bottom};
    if (IsEmptyBounds(other))
        return;
    // Copied, not merged, as the zeros of an empty rectangle would pull the result to the origin.
    if (IsEmptyBounds(*rect))
    {
        *rect = {std::min(left, right), std::min(top, bottom), std::max(left, right),
                 std::max(top, bottom)};
        return;
    }
    // Both sides are compared, so swapped corners still count: left 10 and right 4 widen the range
    // to 4 to 10.
    rect->left = std::min({rect->left, other.left, other.right});
    rect->top = std::min({rect->top, other.top, other.bottom});
    rect->right = std::max({rect->right, other.left, other.right});
    rect->bottom = std::max({rect->bottom, other.top, other.bottom});
}

void UnionBounds(win::RECT* rect, const win::RECT* other)
{
    if (other)
        UnionBoundsCoords(rect, other->left, other->top, other->right, other->bottom);
}

void UnionBoundsPoint(win::RECT* rect, const win::POINT* point)
{
    if (point)
        UnionBoundsCoords(rect, point->x, point->y, point->x, point->y);
}
