#pragma once
// Dialog 812 "Crescendo/Diminuendo": the hairpin's MIDI switch, volume or
// key velocity, its from and to values and its line width, on a copy.
#include "win/types.h"

class HairpinObject;
class ScoreView;
struct MidiMessage;

constexpr int kHairpinDialog = 812;
constexpr int kHairpinDialogOk = 1;
constexpr int kHairpinDialogCancel = 2;
constexpr int kCrescendoTitleString = 1432;
constexpr int kDiminuendoTitleString = 1442;
constexpr int kDiminuendoOrderString = 1479;
constexpr int kCrescendoOrderString = 1480;

namespace HairpinDlgId
{
constexpr int FromArrows = 1111;
constexpr int From = 1112;
constexpr int EnableMidi = 1113;
constexpr int ToArrows = 1114;
constexpr int To = 1115;
constexpr int WidthArrows = 1116;
constexpr int Width = 1117;
constexpr int KeyVelocity = 1118;
constexpr int OutputDestination = 1119;
constexpr int MidiVolume = 3090;
} // namespace HairpinDlgId

// 0 when the copy's from and to values suit its direction, else the string
// id of the refusal (1480 for a crescendo, 1479 for a diminuendo).
int HairpinValuesRefusal(const HairpinObject& copy);
// The end of OK: an edit whose copy equals the hairpin ends as Cancel;
// otherwise the hairpin takes the copy and the document is marked changed.
int ApplyHairpinCopy(ScoreView* view, HairpinObject* hairpin, const HairpinObject& copy,
                     bool inserting);
// Opens the dialog on a copy of the hairpin; kHairpinDialogOk when the
// hairpin changed (or a new one was confirmed), else kHairpinDialogCancel.
int RunHairpinDialog(ScoreView* view, HairpinObject* hairpin, bool inserting);
