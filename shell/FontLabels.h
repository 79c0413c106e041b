#pragma once
// Texts that font dialogs show: lengths in 1/128 units and a face with its
// character set.
#include "win/types.h"

#include <cstddef>
#include <cstdint>

// "%d.%s": the value / 128 floored, and the two first decimals of its
// positive fraction (-64 shows as "-1.50").
const char* FormatFixed128(std::int16_t value, char* buffer, std::size_t size);

// The face and its charset's name: "face (name)", or "face\n(name)" when
// the name holds a blank; the face alone for a charset without a name.
void SetFontCharsetLabel(win::HWND dialog, int control, int charset, const char* face);
