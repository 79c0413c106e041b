#pragma once
// The two dialogs every MIDI-sending mark shares: 853 "Set Transition"
// (single value, linear change or envelope) and 838 "Set MIDI Output
// Destination". Both edit a private copy of the current message in the
// document's pool and exchange it with the message on OK.
#include "win/dialog.h"
#include "win/types.h"

class ScoreView;
struct MidiMessage;

constexpr int kTransitionDialog = 853;
constexpr int kDestinationDialog = 838;
constexpr int kMixedTypesString = 119;
constexpr int kMidiDialogOk = 1;
constexpr int kMidiDialogCancel = 2;

namespace TransitionDlgId
{
constexpr int Linear = 1203;
constexpr int Envelope = 1204;
constexpr int EditEnvelope = 1210;
constexpr int ScaleArrows = 1211;
constexpr int Scale = 1212;
constexpr int StartArrows = 1317;
constexpr int Start = 1318;
constexpr int IntervalArrows = 1319;
constexpr int Final = 1320;
constexpr int FinalArrows = 1321;
constexpr int Interval = 1322;
} // namespace TransitionDlgId

namespace DestinationDlgId
{
constexpr int FirstMode = 1202; // modes 0 to 6: 1202 to 1208
constexpr int LocalVoice1 = 1214;
constexpr int RemoteVoice1 = 1219;
constexpr int RemoteStaff = 1212;
constexpr int Voices = 1231;
constexpr int Timbres = 1232;
constexpr int SaveAsDefault = 4302;
} // namespace DestinationDlgId

// The message the two dialogs work on; set by the caller before they run.
extern MidiMessage* gCurrentMidiMessage;
// Set when a dialog changed an envelope: the calling properties dialog
// repaints its view when it ends.
extern bool gMidiRepaintRequested;

// Each sets the current message and runs its dialog on it; 1 OK, 2 Cancel.
int RunTransitionDialog(ScoreView* view, MidiMessage* message);
int RunOutputDestinationDialog(ScoreView* view, MidiMessage* message);

win::INT_PTR TransitionDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                               win::LPARAM lParam);
win::INT_PTR DestinationDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                win::LPARAM lParam);
