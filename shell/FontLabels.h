#pragma once
// Texts that font dialogs show: lengths in 1/128 units and a face with its
// character set.
#include "model/BcdNumbers.h" // FormatFixed128
#include "win/types.h"

#include <cstddef>
#include <cstdint>

// The face and its charset's name: "face (name)", or "face\n(name)" when
// the name holds a blank; the face alone for a charset without a name.
void SetFontCharsetLabel(win::HWND dialog, int control, int charset, const char* face);
