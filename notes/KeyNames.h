#pragma once
// Names of MIDI keys on the drum channel.
#include <cstddef>

class TimedObject;

constexpr int kFirstDrumKey = 27;
constexpr int kLastDrumKey = 87;

// The General MIDI name of a drum key 27-87, null outside.
const char* DrumKeyName(int key);

// " " and the drum name of the note's P.A.S. key, or an empty text when
// that key has no name; returns the length written.
int PercussionKeyName(const TimedObject* note, char* buffer, std::size_t size);
