#pragma once
// The properties dialogs of dynamics (815 "Dynamic Marking"), tempo marks
// (876 "Tempo Marking") and pedal marks (839 "Pedal Controller"). Each
// works on a copy made by the mark's Clone; OK on an unchanged copy ends
// as Cancel, otherwise the mark takes the copy's contents.
#include "win/types.h"

class DynamicMarkingObject;
class MidiSymbolObject;
class PedalMarkObject;
class ScoreView;
class TempoMarkObject;
struct MidiMessage;

constexpr int kDynamicMarkingDialog = 815;
constexpr int kPedalControllerDialog = 839;
constexpr int kTempoMarkingDialog = 876;
constexpr int kSetTransitionDialog = 853;
constexpr int kMarkDialogOk = 1;
constexpr int kMarkDialogCancel = 2;

namespace DynamicDlgId
{
constexpr int SetDestination = 1201;
constexpr int Single = 1203;
constexpr int Gradual = 1204;
constexpr int SetTransition = 1205;
constexpr int SetImage = 1206;
constexpr int Arrows = 1104;
constexpr int Value = 1105;
constexpr int EnableMidi = 1108;
constexpr int KeyVelocity = 1208;
} // namespace DynamicDlgId

namespace TempoDlgId
{
constexpr int Single = 1201;
constexpr int Gradual = 1202;
constexpr int SetTransition = 1203;
constexpr int SetImage = 1205;
constexpr int ShowNumber = 1206;
constexpr int Hide = 1207;
constexpr int Dotted = 1209;
constexpr int Eighth = 1210;
constexpr int Quarter = 1211;
constexpr int Half = 1212;
constexpr int EnableMidi = 1316;
constexpr int Arrows = 1317;
constexpr int Tempo = 1318;
constexpr int Highest = 3088;
} // namespace TempoDlgId

namespace PedalDlgId
{
constexpr int Arrows = 1105;
constexpr int Value = 1106;
constexpr int EnableMidi = 1107;
constexpr int Sustain = 3517;
constexpr int Portamento = 3518;
constexpr int Sostenuto = 3519;
constexpr int Soft = 3520;
} // namespace PedalDlgId

// The mark last made by a performance tool: the dialogs' current object.
extern MidiSymbolObject* gCurrentPerformanceMark;

// kMarkDialogOk when the mark changed (or a new one was confirmed).
int RunDynamicMarkingDialog(ScoreView* view, DynamicMarkingObject* mark, bool inserting);
int RunTempoMarkingDialog(ScoreView* view, TempoMarkObject* mark, bool inserting);
int RunPedalControllerDialog(ScoreView* view, PedalMarkObject* mark, bool inserting);
