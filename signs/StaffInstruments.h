#pragma once
// Instrument names for the staff MIDI dialogs, the working staff record
// those dialogs edit, and the switch of a staff to a percussion type.
#include "model/Staff.h"
#include "signs/StaffDialogState.h"
#include "win/types.h"

#include <cstddef>

// Makes a staff the edited one: its settings into the working record, its
// name (cut on a character boundary) and clef (the first measure's).
void LoadEditedStaff(Staff* staff);
// The clef of a staff's first measure, 0 without one.
int StaffFirstClef(const Staff* staff);

// "Family, Variant" becomes "Variant Family" in place; a label without a
// comma stays as it is. Returns 1 when it swapped.
int SwapCommaName(char* label, std::size_t size);

// Fills a combo box (or a list box) with the label of every program
// 0..127 in the staff's naming for the clef and channel, each with its
// program as item data; with both forms a swapped label is listed also as
// written and, unless the control sorts itself, in case-insensitive order.
// Selects the program's entry (else the first) and returns its index.
int FillInstrumentCombo(const StaffSettings& staff, win::HWND combo, int clef, int channel,
                        int program, int bothForms);
// Frees the cached sorted lists.
void FreeInstrumentNameLists();

// The voice's own record index (timbre byte limited to 0..3).
int VoiceRecord(const StaffSettings& staff, int voice);
int RecordLines(const StaffSettings& staff);
void SetRecordLines(StaffSettings& staff, int lines);

// Percussion type buttons of dialogs 622 and 643.
namespace PercussionTypeButton
{
constexpr int General = 3472;
constexpr int Pas = 3473;
constexpr int Band = 3474;
constexpr int Other = 3475;
} // namespace PercussionTypeButton

// Whether P.A.S. percussion naming is offered.
bool PasNamingOn();
// The type button of a percussion mode (modes outside 0-4 count as 0).
int PercussionTypeOfMode(int mode);
// The type button of the working record's voice 1 under the working clef.
int CurrentPercussionType();

// Switches the working record to the type of a button, asking first as
// needed (input to the dialog is disabled meanwhile). 0 when the user
// declined (the record is left as it was), else 1.
int ChangePercussionType(win::HWND dialog, int button);
