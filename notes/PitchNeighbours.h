#pragma once
// The staff measures a pitch depends on besides its own: the one before it
// on the same staff and the ones of the same measure on the staves around.
class Staff;
class StaffMeasure;

// The staff's index in its document (1 = first real staff), 0 when none.
int StaffIndexOf(const Staff* staff);
// The staff measure's measure index on its staff, -1 when it has none.
int MeasureIndexOf(const StaffMeasure* staffMeasure);
// The staff measure of the same index on the staff staffDelta below
// (negative: above); null past the first or the last staff.
StaffMeasure* NeighbourStaffMeasure(const StaffMeasure* staffMeasure, int staffDelta);
// The staff measure before it on its staff; null for measure 1.
StaffMeasure* PreviousStaffMeasure(const StaffMeasure* staffMeasure);
