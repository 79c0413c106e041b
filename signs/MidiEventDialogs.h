#pragma once
// The MIDI event's dialogs: 830 "MIDI Event" (its properties, on a clone),
// 832 "MIDI Message" (kind and data of the current message), 777 "Set
// Instrument" (patch and transposition of a voice record) and the untitled
// patch-and-pan dialog 837.
#include "win/dialog.h"
#include "win/types.h"

#include <cstdint>

class MidiEventObject;
class ScoreView;
struct MidiMessage;

constexpr int kMidiEventDialog = 830;
constexpr int kMidiMessageDialog = 832;
constexpr int kSetInstrumentDialog = 777;
constexpr int kPatchPanDialog = 837;
constexpr int kPerfectString = 1133;
constexpr int kDiminishedString = 1134;
constexpr int kMajorString = 1135;
constexpr int kMinorString = 1136;

namespace MidiEventDlgId
{
constexpr int Description = 1105;
constexpr int SetTransition = 1107;
constexpr int SetMidi = 1110;
constexpr int SetDestination = 1111;
constexpr int Hide = 1113;
constexpr int SetImage = 1114;
constexpr int Single = 1200;
constexpr int Gradual = 1201;
constexpr int TextSample = 1315;
constexpr int Enable = 1316;
constexpr int GlyphSample = 3308;
} // namespace MidiEventDlgId

namespace MidiMessageDlgId
{
constexpr int FirstKind = 1300; // 1300 + kind; 1303 is "Instrument Patch..."
constexpr int InstrumentPatch = 1303;
constexpr int Key = 1205;
constexpr int Velocity = 1209;
constexpr int Value = 1217;
constexpr int Control = 1229;
constexpr int Amount = 1235;
constexpr int Pressure = 1253;
constexpr int PitchWheel = 1265;
constexpr int SysEx = 1307;
constexpr int UserBytes = 1308;
} // namespace MidiMessageDlgId

namespace InstrumentDlgId
{
constexpr int List = 1103;
constexpr int PatchArrows = 1107;
constexpr int Patch = 1108;
constexpr int None = 1140;
constexpr int Up = 1141;
constexpr int Down = 1142;
constexpr int Major = 1143;
constexpr int Minor = 1144;
constexpr int Second = 1145; // to 1151 Octave
constexpr int Octaves = 1152;
} // namespace InstrumentDlgId

namespace PatchPanDlgId
{
constexpr int List = 1103;
constexpr int Pan = 4283;
constexpr int PanText = 4284;
} // namespace PatchPanDlgId

constexpr int kPanPositions = 16;

// 1 when the event changed (or a new one was confirmed), else 2.
int RunMidiEventDialog(ScoreView* view, MidiEventObject* event, bool inserting);
// Dialog 832 on the message itself; 1 OK, 2 Cancel.
int RunMidiMessageDialog(ScoreView* view, MidiMessage* message);
// Dialog 777 on a four-byte voice record (byte 2 patch, byte 3
// transposition), written back on OK; 1 OK, 2 Cancel.
int RunSetInstrumentDialog(ScoreView* view, std::uint8_t* record);
// Dialog 837: the chosen patch on OK (and the current staff's pan taken),
// the given one otherwise.
int RunPatchPanDialog(ScoreView* view, int patch);

win::INT_PTR MidiEventDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                              win::LPARAM lParam);
win::INT_PTR MidiMessageDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                win::LPARAM lParam);
win::INT_PTR SetInstrumentDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                                  win::LPARAM lParam);
win::INT_PTR PatchPanDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam,
                             win::LPARAM lParam);
