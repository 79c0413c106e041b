#pragma once
// Instrument and percussion names of a staff's MIDI voices.
#include <cstddef>

class Staff;

// The label of a program or drum key in a percussion mode's naming: the
// General MIDI program name off the drum channel, else a percussion label
// or the drum key's name. Returns the text's length; 0 without a buffer.
int PercussionLabel(int usePercussion, int clef, int channel, int lines, int programOrKey,
                    char* buffer, std::size_t size);
// The label of the program or drum key of a staff's voice under a clef.
int StaffPercussionLabel(const Staff* staff, int clef, int voice, char* buffer, std::size_t size);
