/*
 * Turns a staff or staff measure back into its index, then steps from that index to the cell on
 * another staff or in the measure before. Both lookups test a stored number against the table
 * first and walk the table only when it does not match, so a stale number costs time but gives no
 * wrong answer. Staves count from 1, which leaves 0 for not found; the measure walk starts at 0,
 * so there -1 means not found.
 */
#include "notes/PitchNeighbours.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"

int StaffIndexOf(const Staff* staff)
{
    const ScoreDocument* document = staff ? staff->document : nullptr;
    if (!document)
        return 0;
    // A staff's number is its index unless the staves moved since it was set.
    if (const int guess = staff->staffNumber;
        guess >= 1 && guess <= document->staffCount && guess < ScoreDocument::kStaffSlots && document->staves[guess] == staff)
        return guess;
    for (int i = 1; i <= document->staffCount && i < ScoreDocument::kStaffSlots; ++i)
        if (document->staves[i] == staff)
            return i;
    return 0;
}

int MeasureIndexOf(const StaffMeasure* staffMeasure)
{
    const Staff* staff = staffMeasure ? staffMeasure->staff : nullptr;
    if (!staff || !staff->document)
        return -1;
    // The column knows its index; the walk is only for a cell it does not match.
    if (const MeasureColumn* column = staffMeasure->column; column && staff->MeasureAt(column->index) == staffMeasure)
        return column->index;
    for (int i = 0; i < staff->document->measureCapacity; ++i)
        if (staff->MeasureAt(i) == staffMeasure)
            return i;
    return -1;
}

StaffMeasure* NeighbourStaffMeasure(const StaffMeasure* staffMeasure, int staffDelta)
{
    const int staffIndex = staffMeasure ? StaffIndexOf(staffMeasure->staff) : 0;
    const int measureIndex = MeasureIndexOf(staffMeasure);
    if (staffIndex == 0 || measureIndex < 0)
        return nullptr;
    ScoreDocument* document = staffMeasure->staff->document;
    const int other = staffIndex + staffDelta;
    // staffCount limits the staves in use and kStaffSlots the array itself; both must hold before
    // the table is read.
    if (other < 1 || other > document->staffCount || other >= ScoreDocument::kStaffSlots)
        return nullptr;
    const Staff* staff = document->staves[other];
    return staff ? staff->MeasureAt(measureIndex) : nullptr;
}

StaffMeasure* PreviousStaffMeasure(const StaffMeasure* staffMeasure)
{
    const int index = MeasureIndexOf(staffMeasure);
    // Catches -1 for not found as well as 0 and 1; index 2 is the first to have a predecessor,
    // measure 1.
    if (index < 2)
        return nullptr;
    return staffMeasure->staff->MeasureAt(index - 1);
}
