/*
 * Looks up drum key names in a fixed table and writes the name of a note's key, taken from
 * PasKeyOfNote, into a caller's buffer.
 */
#include "notes/KeyNames.h"

#include "notes/PercussionMaps.h"

#include <cstdio>

namespace
{
// Ordered by key from kFirstDrumKey on: key 38 is index 11, "Acoustic Snare". The assertion below
// checks the number of names, not their order, so a swapped pair would go unnoticed.
constexpr const char* kDrumKeyNames[] = {
    "High Q",
    "Slap",
    "Scratch Push",
    "Scratch Pull",
    "Sticks",
    "Square Click",
    "Metronome Click",
    "Metronome Bell",
    "Acoustic Bass Drum",
    "Bass Drum 1",
    "Side Stick",
    "Acoustic Snare",
    "Hand Clap",
    "Electric Snare",
    "Low Floor Tom",
    "Closed Hi-Hat",
    "High Floor Tom",
    "Pedal Hi-Hat",
    "Low Tom",
    "Open Hi-Hat",
    "Low Mid Tom",
    "High Mid Tom",
    "Crash Cymbal 1",
    "High Tom",
    "Ride Cymbal 1",
    "Chinese Cymbal",
    "Ride Bell",
    "Tambourine",
    "Splash Cymbal",
    "Cowbell",
    "Crash Cymbal 2",
    "Vibraslap",
    "Ride Cymbal 2",
    "High Bongo",
    "Low Bongo",
    "Muted High Conga",
    "Open High Conga",
    "Low Conga",
    "High Timbale",
    "Low Timbale",
    "High Agogo",
    "Low Agogo",
    "Cabasa",
    "Maracas",
    "Short Whistle",
    "Long Whistle",
    "Short Guiro",
    "Long Guiro",
    "Claves",
    "High Wood Block",
    "Low Wood Block",
    "Muted Cuica",
    "Open Cuica",
    "Muted Triangle",
    "Open Triangle",
    "Shaker",
    "Jingle Bell",
    "MIDI Key  84",
    "Castanets",
    "Muted Surdo",
    "Open Surdo",
};
static_assert(sizeof kDrumKeyNames / sizeof kDrumKeyNames[0] == kLastDrumKey - kFirstDrumKey + 1);
} // namespace

const char* DrumKeyName(int key)
{
    if (key < kFirstDrumKey || key > kLastDrumKey)
        return nullptr;
    return kDrumKeyNames[key - kFirstDrumKey];
}

int PercussionKeyName(const TimedObject* note, char* buffer, std::size_t size)
{
    if (!buffer || size == 0)
        return 0;
    // Emptied first, so that a missing note or a key without a name leaves a valid empty text.
    buffer[0] = '\0';
    const char* name = note ? DrumKeyName(PasKeyOfNote(note)) : nullptr;
    if (!name)
        return 0;
    const int n = std::snprintf(buffer, size, " %s", name);
    // snprintf returns the length the whole text needs, so a cut text is reported as size - 1: "
    // Cowbell" needs 8 characters, and a buffer of 8 holds 7 of them and the end.
    return n < 0 ? 0 : (static_cast<std::size_t>(n) < size ? n : static_cast<int>(size - 1));
}
