#pragma once
// Growing rectangles. A rectangle whose four values are all 0 is empty.
#include "win/types.h"

bool IsEmptyBounds(const win::RECT& r);
void UnionBounds(win::RECT* rect, const win::RECT* other);
void UnionBoundsCoords(win::RECT* rect, int left, int top, int right, int bottom);
void UnionBoundsPoint(win::RECT* rect, const win::POINT* point);
