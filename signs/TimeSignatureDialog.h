#pragma once
// The Time Signature dialog's logic: what its controls show when it opens,
// how the spin bars step them, and the range its OK applies the signature
// to. The window routes its controls' messages to these functions.
#include "view/ScoreView.h"
#include "win/controls.h"

namespace TimeDlgId
{
constexpr int Beats = 1106;
constexpr int BeatsScroll = 1105;
constexpr int UnitGlyph = 1108;
constexpr int UnitScroll = 1107;
constexpr int CommonCut = 2142;
constexpr int UpToChange = 1109;
constexpr int ThisMeasure = 1110;
constexpr int ToEnd = 1111;
constexpr int MeasurePlus = 1112;
constexpr int ThroughMeasure = 1113;
constexpr int PlusScroll = 1114;
constexpr int Plus = 1115;
constexpr int ThroughScroll = 1116;
constexpr int Through = 1117;
} // namespace TimeDlgId

constexpr int kTimeSignatureDialog = 852;
constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;

// The values the dialog's controls hold.
struct TimeSignatureDlgValues
{
    int beats = 4;
    int unit = 10;
    int common = 0;
    int commonEnabled = 0;
    // The note glyph shown for the unit.
    int unitGlyph = 0;
    // The checked range button.
    int range = TimeDlgId::UpToChange;
    // "This measure plus:" and "Through measure:" (a displayed number).
    int plus = 0;
    int through = 0;
    // The view's place when the dialog opened.
    ViewLocation opened;
};

// The spin bars: line up raises, line down lowers.
constexpr int kSpinUp = 0;
constexpr int kSpinDown = 1;

void TimeSignatureDlgOpen(ScoreView* view, TimeSignatureDlgValues* values);
// A spin bar's step; afterwards the common/cut box is enabled only for 4/4
// and 2/2.
void TimeSignatureDlgScroll(ScoreView* view, TimeSignatureDlgValues* values, int scrollBar,
                            int code);
// The unit spin's step (shared with the new-score set-up): the unit moves,
// then falls until the beats fit, and stays within 7..12.
void StepBeatUnit(int* beats, int* unit, int code);
// Typing into the plus or through edit checks its range button.
void TimeSignatureDlgEdited(TimeSignatureDlgValues* values, int edit);
// The last measure the values apply to; -1 up to the next change.
int TimeSignatureDlgRangeEnd(ScoreView* view, const TimeSignatureDlgValues& values);
// OK: applies the signature; kDialogOk when done, 0 when the dialog must
// stay open (refused values, declined question).
int TimeSignatureDlgOk(ScoreView* view, TimeSignatureDlgValues* values);
int TimeSignatureDlgCancel(ScoreView* view, TimeSignatureDlgValues* values);

// Runs dialog 852 for the view's measure: kDialogOk or kDialogCancel (also
// when the dialog cannot be made). A refused OK leaves it open.
int RunTimeSignatureDialog(ScoreView* view);

// The values' side of a spin step, as the dialog service steps the edit
// beside an up-down control (the window also beeps at the limits): the
// value steps by one (down: minus one) and is kept within lower .. upper;
// returns the value within the limits.
int StepValueWithin(int* value, bool down, int lower, int upper);

// The font the time dialogs show the beat unit's note in: the music font at
// a fixed height. The caller deletes it.
win::HFONT CreateUnitGlyphFont();
// WM_DRAWITEM of the owner-drawn static that shows the beat unit: its text
// (one character) in its font, the note centred in the control.
int DrawUnitGlyph(const win::DRAWITEMSTRUCT* item);
