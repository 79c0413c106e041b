#pragma once
// What the score model and the shell ask of the staff-sign code.
#include <cstdint>

// The key signature tool's carried choice; a new score resets it to 0.
extern std::uint8_t gKeySignatureToolChoice;

// PENDING: the staff dialogs keep instrument name lists; with no dialogs
// there is nothing to free.
void FreeInstrumentNameLists();
