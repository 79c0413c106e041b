#pragma once
// The player's device settings: "MIDI Port Assignment", "MIDI
// Synchronization" and "MIDI Thru".
#include "win/dialog.h"

class ScoreView;

win::INT_PTR PortAssignmentDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR MidiSyncDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR MidiThruDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
// Sets the synchronization dialog's controls from the player's settings.
void FillMidiSyncControls(win::HWND dialog);

// Stops a running session the way the Stop command does, and finishes its
// stop path at once, so that no timer uses the ports or maps afterwards.
void StopSessionBeforeClosingPorts(ScoreView* view);

// Run for the view; the dialog's end value (1 OK, 2 Cancel).
int RunPortAssignmentDialog(ScoreView* view);
int RunMidiSyncDialog(ScoreView* view);
int RunMidiThruDialog(ScoreView* view);
