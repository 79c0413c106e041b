#include "render/ColumnRecords.h"

#include "model/ScoreSystem.h"
#include "render/Primitives.h"

ColumnRecord gColumnRecords[kColumnRecordSlots];

const ColumnRecord* ColumnRecordOf(int measureIndex)
{
    for (int slot = 1; slot < kColumnRecordSlots; ++slot)
    {
        if (gColumnRecords[slot].measureIndex == 0)
            break;
        if (gColumnRecords[slot].measureIndex == measureIndex)
            return &gColumnRecords[slot];
    }
    return nullptr;
}

int IsPointShownInSystem(ScoreSystem* system, ViewDrawingState* view, const win::POINT* point)
{
    return SystemShowsPoint(system, view, point);
}
