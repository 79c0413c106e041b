/*
 * Answers whether a point is shown by passing the question to SystemShowsPoint.
 */
#include "render/ColumnRecords.h"

#include "model/ScoreSystem.h"
#include "render/Primitives.h"

int IsPointShownInSystem(ScoreSystem* system, ViewDrawingState* view, const win::POINT* point)
{
    return SystemShowsPoint(system, view, point);
}
