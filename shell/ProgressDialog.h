#pragma once
// The modeless progress dialog of long operations and the message pump they
// run between their steps; the property pages' notification helpers.
#include "win/controls.h"
#include "win/types.h"

#include <cstdint>

class ScoreView;

extern std::uint8_t gProgressCancelled;
// The open progress dialog, or null; the main loop gives it IsDialogMessage.
extern win::HWND gProgressDialog;

// What PumpProgressMessages returns when it met a quit message.
inline constexpr int kPumpQuit = 18;

// Dispatches every pending message, keeping the view's location and the
// import flag. Posted commands and closes for the frame or a score window
// are posted again for the main loop, so nothing closes the view under the
// operation. A quit message ends the pump: it is posted again for the main
// loop, and kPumpQuit returned; else 0.
int PumpProgressMessages(ScoreView* view);
// Shows the dialog (frame disabled) or updates its title, range and bar;
// returns whether the user confirmed Cancel.
int OpenProgressDialog(ScoreView* view, int low, int high, const char* title);
// Sets the bar and pumps while the dialog is open; returns the cancel flag.
int UpdateProgressBar(ScoreView* view, int position);
// Enables the frame and destroys the dialog; clears the flags.
void CloseProgressDialog();

// PSM_CHANGED or PSM_UNCHANGED for the page to its property sheet.
void SetPropertyPageChanged(win::HWND page, bool changed);
// A sheet's notification as the page's own button: PSN_HELP 998, PSN_RESET
// 2, PSN_APPLY 1, PSN_SETACTIVE 4; 0 for anything else.
int PropertyPageNotifyAction(win::HWND window, win::UINT message, const win::NMHDR* header);

// Property-sheet messages and notifications the pages use.
inline constexpr win::UINT kPsmChanged = 0x0400 + 104;
inline constexpr win::UINT kPsmUnchanged = 0x0400 + 109;
inline constexpr win::UINT kPsnSetActive = 0u - 200u;
inline constexpr win::UINT kPsnKillActive = 0u - 201u;
inline constexpr win::UINT kPsnApply = 0u - 202u;
inline constexpr win::UINT kPsnReset = 0u - 203u;
inline constexpr win::UINT kPsnHelp = 0u - 205u;
