#pragma once
// Instrument and percussion names of a staff's MIDI voices.
#include <cstddef>

class Staff;

// PENDING: the notes code writes the staff's instrument or percussion
// label for the voice and clef; this stand-in writes an empty text.
void StaffPercussionLabel(Staff* staff, int clef, int voice, char* buffer, std::size_t size);
