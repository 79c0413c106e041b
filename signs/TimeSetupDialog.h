#pragma once
// The key and time set-up a new score offers: the key buttons, the mode,
// the beats and beat unit, applied to the whole score at OK.
#include "view/ScoreView.h"
#include "win/dialog.h"

namespace SetupDlgId
{
constexpr int FirstKey = 1105;
constexpr int LastKey = 1119;
constexpr int BeatsScroll = 1120;
constexpr int Beats = 1121;
constexpr int UnitScroll = 1122;
constexpr int UnitGlyph = 1123;
constexpr int CommonCut = 2142;
constexpr int Major = 2223;
constexpr int Minor = 2224;
} // namespace SetupDlgId

constexpr int kSetupKeyTimeDialog = 664;
constexpr int kKeyButtonCount = 15;
// Bit 12 of a staff's first settings word: the key dialogs' minor mode.
constexpr std::uint16_t kStaffMinorMode = 0x1000;

// A key button: its control id (the key index is id - 1105), its icon
// and the string of its tooltip.
struct KeyButton
{
    int id;
    int icon;
    int tooltipString;
    const char* tooltip;
};
extern const KeyButton kKeyButtons[kKeyButtonCount];

struct KeyButtonState
{
    int icon = 0;
    int checked = 0;
    char tooltip[64] = {};
};
// The buttons' icons and (translated) tooltips.
void InitKeyButtons(KeyButtonState buttons[kKeyButtonCount]);

struct SetupKeyTimeValues
{
    int key = 7;
    int minor = 0;
    int beats = 4;
    int unit = 10;
    int common = 0;
    int commonEnabled = 0;
    int unitGlyph = 0;
    KeyButtonState keyButtons[kKeyButtonCount];
    ViewLocation opened;
};

void SetupKeyTimeDlgOpen(ScoreView* view, SetupKeyTimeValues* values);
// The beats and unit spin bars, as in the Time Signature dialog.
void SetupKeyTimeDlgScroll(SetupKeyTimeValues* values, int scrollBar, int code);
// A key button clicked: when it is checked, its key is selected.
void SetupKeyTimeDlgKeyClicked(SetupKeyTimeValues* values, int id, int checked);
// OK: the time from the view's measure to the end, the mode and the key
// on every staff. 1 when done, 0 when the dialog must stay open.
int SetupKeyTimeDlgOk(ScoreView* view, SetupKeyTimeValues* values);
int SetupKeyTimeDlgCancel(ScoreView* view, SetupKeyTimeValues* values);

// The window of dialog 664: lParam of WM_INITDIALOG is the run's
// SetupKeyTimeRun.
struct SetupKeyTimeRun
{
    ScoreView* view = nullptr;
    SetupKeyTimeValues values;
    // The music font the unit glyph shows in, made when the dialog opens.
    win::HFONT glyphFont = nullptr;
    bool filling = false;
};
win::INT_PTR SetupKeyTimeDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

// Runs the set-up for the view of a new score: 1 (OK) or 2 (Escape).
int RunSetupKeyTimeDialog(ScoreView* view);
