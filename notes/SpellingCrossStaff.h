#pragma once
// Cross-staff notes are spelled on the staff they are drawn on: staging
// moves their staff position into that staff's terms, unstaging moves it
// back and recomputes the position drawn on the other staff.
#include <cstdint>

class StaffMeasure;

// Stages the voice's cross-staff notes (only those crossing to the staff
// of index onlyTargetStaff when it is not 0); a note whose target staff
// does not exist loses its cross-staff bit. Returns how many were staged.
int StageCrossStaffNotes(StaffMeasure* staffMeasure, int voice, int onlyTargetStaff = 0);
// Undoes StageCrossStaffNotes with the same target filter.
int UnstageCrossStaffNotes(StaffMeasure* staffMeasure, int voice, int onlyTargetStaff = 0);

// Stages, per voice, the notes of the staff above crossing into this
// staff, all of this staff and those of the staff below crossing into it;
// returns how many. The unstaging undoes exactly those.
int StageMeasureCrossStaff(StaffMeasure* staffMeasure);
void UnstageMeasureCrossStaff(StaffMeasure* staffMeasure);

// Which voices had notes staged: the staff above, this one, the one below.
extern std::uint8_t gCrossStaffStaged[3][4];
