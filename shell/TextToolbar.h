#pragma once
// The text tool bar as the score objects see it: the font it shows.
#include <cstdint>

struct FontChoice;

// PENDING: the real tool bar holds face, size and style controls and the
// choice comes from them (WM_TEXTBAR_GETFONT); this keeps the last choice
// shown, and whether the bar is open.
extern std::uint8_t gTextToolbarOpen;
// The bar's current choice; 0 when the bar is not open.
int GetTextToolbarFont(FontChoice* choice);
// Shows the choice in the bar (kept as its current choice).
void ShowFontInTextToolbar(const FontChoice* choice);

#include "win/types.h"

// Dialog 569 as a modeless dialog of the frame; null when it cannot be made.
win::HWND CreateTextToolbarDialog(win::HWND frame);
