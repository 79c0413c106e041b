#pragma once
// The dialogs that set how recorded and imported MIDI becomes notation:
// "Set Quantization", "Advanced Quantization", "MIDI Message Filter",
// "Channel-Staff Assignments" and "Recording Setup and Options".
#include "win/dialog.h"

#include <cstdint>

class ScoreView;

win::INT_PTR SetQuantizationDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR AdvancedQuantizationDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR MidiMessageFilterDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR ChannelStaffDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR RecordingSetupDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

// Run for the view; the dialog's end value (1 OK, 2 Cancel).
int RunSetQuantizationDialog(ScoreView* view, win::HWND owner);
int RunAdvancedQuantizationDialog(ScoreView* view, win::HWND owner);
int RunMidiMessageFilterDialog(ScoreView* view, win::HWND owner);
int RunChannelStaffDialog(ScoreView* view, win::HWND owner);
int RunRecordingSetupDialog(ScoreView* view, win::HWND owner);

// The recording options the set-up dialog edits, as one copy.
struct RecordingOptions
{
    int recordStaff = 1;
    int recordMode = 1;
    int splitStaff = 2;
    int splitPoint = 60;
    bool punch = false;
    int punchIn = 1;
    int punchOut = 1;
    bool autoRewind = true;
    bool metronome = true;
    bool countdown = true;
    bool echo = true;
    bool keepMidi = false;
};

RecordingOptions StoredRecordingOptions();
// The corrections made when the dialog opens or is reset.
void NormaliseRecordingOptions(RecordingOptions* o, int staffCount, int measureCount);
// The corrections made on OK, before the copy is stored.
void CorrectRecordingOptionsOnOk(RecordingOptions* o, int staffCount, int measureCount);
void StoreRecordingOptions(const RecordingOptions& o);
