#include "model/MeasureCount.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"

#include <cstring>

namespace
{
// Grows a staff's array to target entries and fills the new ones; false
// when memory runs out.
bool GrowStaff(ScoreDocument* document, Staff* staff, int oldCapacity, int target)
{
    DocumentPool* pool = document->pool;
    auto* grown = static_cast<StaffMeasure**>(pool->Realloc(
        staff->staffMeasures,
        static_cast<std::ptrdiff_t>(sizeof(StaffMeasure*) * static_cast<std::size_t>(target)),
        pool->keepShadows != 0));
    if (!grown)
        return false;
    staff->staffMeasures = grown;
    for (int i = oldCapacity; i < target; ++i)
        grown[i] = nullptr;
    Staff* master = document->staves[0];
    for (int i = oldCapacity; i < target; ++i)
    {
        StaffMeasure* previous = i > 0 ? grown[i - 1] : nullptr;
        MeasureColumn* column = nullptr;
        if (staff == master)
            // PENDING: a new column copies the previous column's settings and
            // takes the index as its number (MeasureColumn::CopySettings).
            column = document->NewObject<MeasureColumn>(document);
        else if (master && master->staffMeasures[i])
            column = master->staffMeasures[i]->column;
        void* cell = AllocStaffMeasure(document);
        if (!column || !cell)
            return false;
        StaffMeasure* measure = StaffMeasure::ConstructDefault(cell);
        if (previous)
        {
            measure->Assign(previous);
            previous->next = measure;
            measure->previous = previous;
        }
        measure->staff = staff;
        measure->column = column;
        grown[i] = measure;
    }
    return true;
}
} // namespace

int SetMeasureCount(ScoreDocument* document, int count)
{
    if (!document || !document->pool)
        return 0;
    if (count <= document->measureCount)
        return 1;
    const int target = count + kSpareMeasures;
    if (document->measureCapacity >= target)
    {
        document->measureCount = count;
        return 1;
    }
    const int oldCapacity = document->measureCapacity;
    for (int s = 0; s <= document->staffCount && s < ScoreDocument::kStaffSlots; ++s)
    {
        Staff* staff = document->staves[s];
        if (staff)
        {
            if (!GrowStaff(document, staff, oldCapacity, target))
                return 0;
        }
        else
        {
            staff = ConstructStaff(AllocStaff(document), document, target);
            if (!staff)
                return 0;
            document->staves[s] = staff;
            staff->staffNumber = static_cast<std::uint8_t>(s);
            if (!staff->staffMeasures || !staff->staffMeasures[target - 1])
                return 0;
        }
        staff->staffNumber = static_cast<std::uint8_t>(s);
    }
    document->measureCapacity = target;
    document->measureCount = count;
    return 1;
}
