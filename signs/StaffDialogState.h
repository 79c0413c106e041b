#pragma once
// The staff being edited by the staff dialogs (Staff Management and the
// staff MIDI dialogs it leads to), shared while they run.
#include "model/Staff.h"

// The staff being edited and its number, its name (at most 127 characters),
// the working record, the working clef and the clef at opening.
extern Staff* gEditedStaff;
extern int gEditedStaffNumber;
extern char gEditedStaffName[128];
extern StaffSettings gStaffDialogSettings;
extern int gStaffDialogClef;
extern int gStaffOpeningClef;

// Copies a staff name into a 128-byte buffer, cut to 127 bytes on a
// character boundary.
void CopyStaffName(const char* name, char* out);
