#pragma once
// The progress dialog of long operations.
#include <cstdint>

class ScoreView;

extern std::uint8_t gProgressCancelled;

// PENDING: shows or updates the modeless progress dialog (title, range,
// bar) with the frame disabled, pumping messages; returns whether the user
// cancelled. Nothing is shown yet.
int OpenProgressDialog(ScoreView* view, int low, int high, const char* title);
// PENDING: enables the frame and destroys the dialog; clears the flags.
void CloseProgressDialog();
