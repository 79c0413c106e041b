#pragma once
// The dialogs that set how a score plays: "Dynamic Settings" (the velocity
// offsets of the dynamic marks and the default channel volume), "Metronome
// Setup" and "Loosen Up!".
#include "win/dialog.h"

#include <cstddef>

class ScoreView;

// The relative volume of a level as the dialog shows it: "%5.1f db" of
// 40 log10((v + 64) / 127), or "?" where that has no value (v <= -64).
void FormatDynamicLevelDb(int value, char* text, std::size_t size);
// Writes the relative volume of the level in valueControl into
// displayControl.
void ShowDynamicLevelDb(win::HWND dialog, int valueControl, int displayControl);
// 1 when the ten level fields decrease from ffff to pppp; otherwise 0 after
// the view's message and with the focus on the ffff field.
int CheckDynamicsOrder(ScoreView* view, win::HWND dialog);

// A typed key velocity looseness as stored: the power of two 2..64 at or
// below it (the number taken as 8 bits).
int LoosenessPowerOfTwo(int typed);

// The period of the audition's note-off timer: a thirty-second note at the
// tempo (raised to 10), in whole milliseconds.
int MetronomeAuditionPeriod(int tempo);
// The timer that ends an auditioned click.
constexpr int kMetronomeAuditionTimer = 55;

win::INT_PTR MetronomeSetupDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR DynamicSettingsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
win::INT_PTR LoosenUpDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);

// Run for the view; the dialog's end value (1 OK, 2 Cancel).
int RunDynamicSettingsDialog(ScoreView* view, win::HWND owner);
int RunLoosenUpDialog(ScoreView* view, win::HWND owner);
int RunMetronomeSetupDialog(ScoreView* view, win::HWND owner);

// "Playback Settings and Options": the document's playback settings, the
// player's options and the play range.
win::INT_PTR PlaybackSettingsDlgProc(win::HWND dialog, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
int RunPlaybackSettingsDialog(ScoreView* view, win::HWND owner);

// The "Playback" page of the document property sheets.
win::INT_PTR PlaybackPageProc(win::HWND page, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
struct SheetPage;
extern SheetPage gPlaybackSheetPage;
