#pragma once
// Texts that font dialogs show: lengths in 1/128 units and a face with its
// character set.
#include "win/types.h"

#include <cstddef>
#include <cstdint>

// "%d.%s": the value / 128 floored, and the two first decimals of its
// positive fraction (-64 shows as "-1.50").
const char* FormatFixed128(std::int16_t value, char* buffer, std::size_t size);

// PENDING: the full version names every character set from the charset
// table; this one names only Symbol (2), OEM (255) and Default (1) and
// shows the face alone for any other.
void SetFontCharsetLabel(win::HWND dialog, int control, int charset, const char* face);
