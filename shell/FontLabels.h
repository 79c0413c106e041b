#pragma once
// Texts that font dialogs show: lengths in 1/128 units and a face with its
// character set.
#include "model/BcdNumbers.h" // FormatFixed128
#include "win/types.h"

#include <cstddef>
#include <cstdint>

// PENDING: the full version names every character set from the charset
// table; this one names only Symbol (2), OEM (255) and Default (1) and
// shows the face alone for any other.
void SetFontCharsetLabel(win::HWND dialog, int control, int charset, const char* face);
