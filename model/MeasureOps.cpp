/*
 * Keeps the measure arrays of all staves in step, so that one index means the same measure in each
 * of them. Insertion raises the count first and then pulls spares down from the top of the arrays;
 * deletion closes the gap and lowers count and capacity alike. The staves share their columns,
 * which are therefore handled once per measure, through the master staff. Numbers are carried on
 * only when the arrays have their final order, because columns are looked up by index.
 */
#include "model/MeasureOps.h"

#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"

#include <cstring>

namespace
{
constexpr std::uint8_t kFirstMeasureFlag = 0x80;

// Moves the spare staff measure at the top of the staff's array to index i,
// shifting the ones from i up by one.
StaffMeasure* MoveSpareTo(Staff* staff, int capacity, int i)
{
    StaffMeasure** array = staff->staffMeasures;
    StaffMeasure* moved = array[capacity - 1];
    // The old predecessor becomes the top of the array after the shift, so its link to the spare
    // has to go.
    if (moved->previous)
        moved->previous->next = nullptr;
    moved->previous = nullptr;
    moved->next = nullptr;
    std::memmove(array + i + 1, array + i,
                 sizeof(StaffMeasure*) * static_cast<std::size_t>(capacity - 1 - i));
    array[i] = moved;
    StaffMeasure* before = array[i - 1];
    if (before)
    {
        // The links are set after Assign, so that the spare ends up chained between its new
        // neighbours whatever was copied.
        moved->Assign(before);
        before->next = moved;
        moved->previous = before;
    }
    else
    {
        // The default construction starts the object afresh, so staff and column are held aside
        // and put back.
        Staff* owner = moved->staff;
        MeasureColumn* column = moved->column;
        StaffMeasure::ConstructDefault(moved);
        moved->staff = owner;
        moved->column = column;
    }
    if (StaffMeasure* after = array[i + 1])
    {
        moved->next = after;
        after->previous = moved;
    }
    return moved;
}
} // namespace

int InsertMeasures(ScoreDocument* document, int at, int count)
{
    if (!document || at < 1 || at > document->measureCount + 1)
        return 0;
    if (count < 1)
        count = 1;
    if (!SetMeasureCount(document, document->measureCount + count))
        return 0;
    // Read only now, since raising the count can change the capacity and with it the index of the
    // top spare.
    const int capacity = document->measureCapacity;
    // With 4 measures and two inserted at 3, the spares go to 3 and then 4, and old measure 3 ends
    // at 5.
    for (int i = at; i < at + count; ++i)
        for (int s = 0; s <= document->staffCount; ++s)
        {
            Staff* staff = document->StaffAt(s);
            if (!staff || !staff->staffMeasures || !staff->staffMeasures[capacity - 1])
                continue;
            StaffMeasure* moved = MoveSpareTo(staff, capacity, i);
            if (s != 0 || !moved->column)
                continue;
            StaffMeasure* before = staff->staffMeasures[i - 1];
            if (before && before->column)
                CopyColumnSettings(moved->column, before->column);
            else
                moved->column->ResetToDefaultTime();
            // Written after the copy, which brings the predecessor's index word along.
            moved->column->extraMeasures = 0;
            moved->column->index = static_cast<std::uint16_t>(i);
        }
    for (int i = at + count; i < capacity; ++i)
        if (MeasureColumn* column = ColumnAt(document, i))
            column->index = static_cast<std::uint16_t>(i);
    // The new measures follow the one before them; the rest keep their
    // offsets from it.
    MeasureColumn* before = ColumnAt(document, at - 1);
    // A column showing 5 with two extra measures stands for 5 to 7, so the next number is 8.
    int number = before && at > 1 ? before->displayedNumber + before->extraMeasures + 1 : 1;
    for (int i = at; i < at + count; ++i)
        if (MeasureColumn* column = ColumnAt(document, i))
        {
            column->displayedNumber = static_cast<std::uint16_t>(number);
            number += 1;
        }
    RenumberMeasuresFrom(document, at + count, number);
    RenumberMeasures(document);
    return 1;
}

int DeleteMeasures(ScoreDocument* document, ScoreView* view, int first, int last)
{
    if (!document || first < 1 || last < first || last > document->measureCount)
        return 0;
    const int n = last - first + 1;
    if (n >= document->measureCount)
        return 0;
    const int capacity = document->measureCapacity;
    std::uint8_t endBarline = 0;
    std::uint8_t endFlags = 0;
    if (MeasureColumn* end = ColumnAt(document, document->measureCount + 1))
    {
        endBarline = end->barlineByte;
        endFlags = end->flagByte;
    }
    MeasureColumn* firstColumn = ColumnAt(document, 1);
    // The top flag bit belongs to position 1, not to one column: when measures 1 and 2 go, old
    // measure 3 receives it.
    const std::uint8_t firstFlag = firstColumn ? (firstColumn->flagByte & kFirstMeasureFlag) : 0;
    MeasureColumn* before = ColumnAt(document, first - 1);
    const int firstNumber =
        first > 1 && before ? before->displayedNumber + before->extraMeasures + 1 : 1;
    for (int i = first; i <= last; ++i)
    {
        // The column goes first, because ColumnAt reaches it through the master staff's measure,
        // which is deleted last below.
        if (MeasureColumn* column = ColumnAt(document, i))
            column->Delete(view, nullptr, 0);
        for (int s = document->staffCount; s >= 0; --s)
        {
            Staff* staff = document->StaffAt(s);
            if (!staff || !staff->staffMeasures)
                continue;
            if (StaffMeasure* measure = staff->staffMeasures[i])
                measure->Delete(view, nullptr, 0);
            staff->staffMeasures[i] = nullptr;
        }
    }
    for (int s = 0; s <= document->staffCount; ++s)
    {
        Staff* staff = document->StaffAt(s);
        if (!staff || !staff->staffMeasures)
            continue;
        StaffMeasure** array = staff->staffMeasures;
        // With capacity 39 and measures 3 to 4 cut, 34 pointers move from index 5 to 3. Slots 37
        // and 38 are then cleared, as their measures now stand at 35 and 36.
        std::memmove(array + first, array + last + 1,
                     sizeof(StaffMeasure*) * static_cast<std::size_t>(capacity - last - 1));
        for (int i = capacity - n; i < capacity; ++i)
            array[i] = nullptr;
    }
    document->measureCount -= n;
    document->measureCapacity -= n;
    // The capacity kept its margin over the count, so the spares above the
    // new count are complete without growing.
    // Nothing before the cut moved: the chain is relinked from the column
    // before it.
    CarryMeasureNumbersFrom(document, first, firstNumber);
    RenumberMeasuresAfter(document, first - 1);
    if (MeasureColumn* one = ColumnAt(document, 1))
        one->flagByte = static_cast<std::uint8_t>((one->flagByte & ~kFirstMeasureFlag) | firstFlag);
    if (MeasureColumn* end = ColumnAt(document, document->measureCount + 1))
    {
        end->barlineByte = endBarline;
        end->flagByte = endFlags;
    }
    return 1;
}
