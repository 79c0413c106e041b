#include "render/ColumnRecords.h"

#include "model/ScoreSystem.h"
#include "render/HorizontalLayout.h"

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

int IsPointShownInSystem(ScoreSystem* system, ScoreView* view, const win::POINT* point)
{
    if (!system || !point || system->next)
        return 1;
    // The end of a system is the start of the slot after its last measure.
    const MeasureXRecord* end = MeasureXRecordAt(view, SystemRecordRow(system, view),
                                                 system->lastMeasure - system->firstMeasure + 2);
    if (!end)
        return 1;
    return point->x < system->x + end->startX ? 1 : 0;
}
