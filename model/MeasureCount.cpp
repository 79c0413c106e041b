#include "model/MeasureCount.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"

#include <algorithm>
#include <vector>

namespace
{
// Grows a staff's array to target entries and fills the new ones; false
// when memory runs out.
bool GrowStaff(ScoreDocument* document, Staff* staff, int oldCapacity, int target)
{
    DocumentPool* pool = document->pool;
    // The array keeps room to spare, so that a score that grows a measure at
    // a time (an import) does not copy it at every measure.
    const std::size_t need = sizeof(StaffMeasure*) * static_cast<std::size_t>(target);
    StaffMeasure** grown = staff->staffMeasures;
    if (!grown || MemoryPool::ChunkOf(grown)->size < need)
    {
        const std::size_t room = std::max(
            need, sizeof(StaffMeasure*) * static_cast<std::size_t>(oldCapacity + oldCapacity / 2));
        grown = static_cast<StaffMeasure**>(pool->Realloc(
            staff->staffMeasures, static_cast<std::ptrdiff_t>(room), pool->keepShadows != 0));
    }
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
        {
            column = AllocMeasureColumn(document);
            if (column && previous && previous->column)
                CopyColumnSettings(column, previous->column);
            if (column)
                column->displayedNumber = column->index = static_cast<std::uint16_t>(i);
        }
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

MeasureColumn* ColumnAt(ScoreDocument* document, int index)
{
    if (!document || index < 0 || index >= document->measureCapacity)
        return nullptr;
    Staff* master = document->staves[0];
    if (!master || !master->staffMeasures || !master->staffMeasures[index])
        return nullptr;
    return master->staffMeasures[index]->column;
}

int CopyColumnSettings(MeasureColumn* column, const MeasureColumn* previous)
{
    if (!column || !previous)
        return 0;
    column->leadingGap = previous->leadingGap;
    column->trailingGap = previous->trailingGap;
    column->defaultRate = previous->defaultRate;
    column->displayedNumber = previous->displayedNumber;
    column->index = previous->index;
    column->length = previous->length;
    column->playingLength = previous->playingLength;
    column->width = previous->width;
    column->flagByte = 0;
    column->lockByte = 0;
    column->barlineByte = 0;
    column->extraMeasures = 0;
    column->playbackByte = 0;
    column->spacing = nullptr;
    column->timeGaps = nullptr;
    return 1;
}

int RenumberMeasures(ScoreDocument* document)
{
    return RenumberMeasuresAfter(document, 0);
}

namespace
{
// RenumberMeasuresAfter; carryCells false leaves the cells past the count
// alone, for staves whose every cell was just made from the one before it.
int Renumber(ScoreDocument* document, int from, bool carryCells)
{
    if (!document)
        return 0;
    const int capacity = document->measureCapacity;
    const int last = document->measureCount < capacity ? document->measureCount : 0;
    if (!ColumnAt(document, last))
        return 0;
    const int firstSpare = document->measureCount + 1;
    // The chain before `from` stands; the last column before it links on.
    if (from < 0 || from >= capacity)
        from = 0;
    MeasureColumn* linked = nullptr;
    for (int i = from - 1; i >= 0 && !linked; --i)
        linked = ColumnAt(document, i);
    // One walk numbers the spare columns and links the chain from `from`
    // on; the two set different fields.
    bool columnsWhole = true;
    const int start = std::min(from, firstSpare);
    MeasureColumn* previous = ColumnAt(document, start - 1);
    for (int i = start; i < capacity; ++i)
    {
        MeasureColumn* column = ColumnAt(document, i);
        if (i >= firstSpare)
        {
            if (!column || !previous)
                columnsWhole = false;
            else
            {
                column->displayedNumber = static_cast<std::uint16_t>(previous->displayedNumber +
                                                                     previous->extraMeasures + 1);
                column->extraMeasures = 0;
            }
        }
        if (i >= from && column)
        {
            column->previous = linked;
            column->next = nullptr;
            if (linked)
                linked->next = column;
            column->index = static_cast<std::uint16_t>(i);
            linked = column;
        }
        previous = column;
    }
    // Each staff on its own, down its cells: the staves do not depend on
    // each other, and one walk per staff reads its cells in order.
    for (int s = 0; carryCells && s <= document->staffCount; ++s)
    {
        const Staff* staff = StaffOfDocument(document, s);
        for (int i = firstSpare; staff && i < capacity; ++i)
        {
            StaffMeasure* here = staff->MeasureAt(i);
            StaffMeasure* before = staff->MeasureAt(i - 1);
            if (!here || !before ||
                (!columnsWhole && (!ColumnAt(document, i) || !ColumnAt(document, i - 1))))
                continue;
            constexpr std::uint16_t kTaken =
                StaffMeasure::kClefMask | StaffMeasure::kKeyMask | StaffMeasure::kSymbolTime;
            here->clefKey =
                static_cast<std::uint16_t>((here->clefKey & ~kTaken) | (before->clefKey & kTaken));
            here->beats = before->beats;
            here->beatShift = before->beatShift;
        }
    }
    return capacity;
}

// Every column of the master staff's first count cells, or none when one
// is missing.
void MasterColumns(const ScoreDocument* document, int count, std::vector<MeasureColumn*>* out)
{
    out->clear();
    const Staff* master = document->staves[0];
    if (!master || !master->staffMeasures)
        return;
    out->resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const StaffMeasure* cell = master->staffMeasures[i];
        MeasureColumn* column = cell ? cell->column : nullptr;
        if (!column)
        {
            out->clear();
            return;
        }
        (*out)[static_cast<std::size_t>(i)] = column;
    }
}
} // namespace

int RenumberMeasuresAfter(ScoreDocument* document, int from)
{
    return Renumber(document, from, true);
}

void RenumberMeasuresFrom(ScoreDocument* document, int measure, int number)
{
    if (!ColumnAt(document, measure))
        return;
    CarryMeasureNumbersFrom(document, measure, number);
    RenumberMeasures(document);
}

void CarryMeasureNumbersFrom(ScoreDocument* document, int measure, int number)
{
    MeasureColumn* first = ColumnAt(document, measure);
    if (!first)
        return;
    if (measure <= document->measureCount)
    {
        const int shift = first->displayedNumber - number;
        for (int i = measure; i <= document->measureCount; ++i)
        {
            MeasureColumn* column = ColumnAt(document, i);
            // A number that does not follow is one set by hand.
            if (!column || column->displayedNumber != number + shift)
                break;
            column->displayedNumber = static_cast<std::uint16_t>(number);
            number += column->extraMeasures + 1;
        }
    }
}

namespace
{
std::size_t ChunkBytes(std::size_t size)
{
    const std::size_t granule = MemoryPool::kGranule;
    return (size + granule - 1) / granule * granule + MemoryPool::kChunkHeaderSize;
}
} // namespace

std::size_t MeasureFramePoolBytes(int staffCount, int count)
{
    if (staffCount < 0 || count < 0)
        return 0;
    const auto capacity = static_cast<std::size_t>(count) + kSpareMeasures;
    const auto staves = static_cast<std::size_t>(staffCount) + 1;
    const std::size_t perStaff = ChunkBytes(sizeof(Staff)) +
                                 ChunkBytes(capacity * sizeof(StaffMeasure*)) +
                                 capacity * ChunkBytes(sizeof(StaffMeasure));
    return staves * perStaff + capacity * ChunkBytes(sizeof(MeasureColumn));
}

namespace
{
// SetMeasureCount; chainStands: the columns' chain is as the last count
// left it, so only the columns from the old capacity on are linked.
int GrowMeasures(ScoreDocument* document, int count, bool chainStands)
{
    if (!document || !document->pool)
        return 0;
    if (count <= document->measureCount)
        return 1;
    const int target = count + kSpareMeasures;
    if (document->measureCapacity >= target)
    {
        RenumberMeasuresAfter(document, chainStands ? document->measureCapacity - 1 : 0);
        document->measureCount = count;
        return 1;
    }
    const int oldCapacity = document->measureCapacity;
    // The master staff's columns, taken once for all the staves made here.
    static thread_local std::vector<MeasureColumn*> columns;
    columns.clear();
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
            if (s > 0 && columns.empty())
                MasterColumns(document, target, &columns);
            staff = ConstructStaff(AllocStaff(document), document, target,
                                   columns.empty() ? nullptr : columns.data());
            if (!staff)
                return 0;
            document->staves[s] = staff;
            staff->staffNumber = static_cast<std::uint8_t>(s);
            // A new master staff's columns come numbered, each with the
            // settings of the one before it (ColumnFor).
            if (!staff->staffMeasures || !staff->staffMeasures[target - 1])
                return 0;
        }
        staff->staffNumber = static_cast<std::uint8_t>(s);
    }
    document->measureCapacity = target;
    // Staves made here carried clef, key and time down their cells already.
    Renumber(document, chainStands ? oldCapacity : 0, oldCapacity > 0);
    document->measureCount = count;
    return 1;
}
} // namespace

int SetMeasureCount(ScoreDocument* document, int count)
{
    return GrowMeasures(document, count, false);
}

int AppendMeasureCount(ScoreDocument* document, int count)
{
    return GrowMeasures(document, count, true);
}
