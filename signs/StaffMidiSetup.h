#pragma once
// The staff MIDI dialogs: Staff MIDI Setup, Setup Staff Instruments and
// Select Percussion Type, and the MIDI Setup tool that opens them.
#include "win/dialog.h"

class ScoreView;
struct ToolRecord;

constexpr int kStaffMidiSetupDialog = 831;
constexpr int kStaffInstrumentsDialog = 622;
constexpr int kSelectPercussionDialog = 643;

// The staff-setup setting: bit 0 offers Setup Staff Instruments instead of
// Staff MIDI Setup.
int StaffSetupSetting(const ScoreView* view);
void SetStaffSetupSetting(ScoreView* view, int value);

// Opens the document's chosen staff dialog (622 or 831) over a staff
// (1-based) of the view's document: 1 after OK, 2 after Cancel or for no
// such staff. The record goes into the staff at OK.
int RunStaffMidiSetupDialog(ScoreView* view, int staff);

// The same dialog over the staff already being edited (gEditedStaff and the
// working record), as Staff Management opens it: the record reaches the
// staff only with the outer dialog's OK.
int RunEditedStaffMidiDialog(ScoreView* view);

win::INT_PTR StaffMidiSetupDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                   win::LPARAM lParam);
win::INT_PTR SetupStaffInstrumentsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                          win::LPARAM lParam);
win::INT_PTR SelectPercussionTypeDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                         win::LPARAM lParam);

// Button 2 of the Staff Tools palette.
int MidiSetupToolHandler(ScoreView* view, int phase, const ToolRecord* tool, win::HWND window,
                         win::UINT message, win::WPARAM wParam, win::LPARAM lParam);
