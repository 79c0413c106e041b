#pragma once
// What the score model and the shell ask of the staff-sign code.
#include <cstdint>

// The key signature tool's carried choice; a new score resets it to 0.
extern std::uint8_t gKeySignatureToolChoice;

// Frees the staff dialogs' cached instrument name lists.
void FreeInstrumentNameLists();
