#pragma once
// The user's choice of how the chromatic degrees of a key are written: one
// table for major and one for minor keys, indexed by semitones above the
// tonic of the key signature's major key (+1 raised from the letter below,
// -1 lowered from the letter above, 0 diatonic), and the spelling map that
// turns the table in force into one indexed by absolute pitch class.
#include <cstddef>
#include <cstdint>

constexpr int kInterpretationSize = 12;
// The semitones a user may choose a spelling for.
constexpr int kInterpretationChoices[5] = {1, 3, 6, 8, 10};

extern const std::int8_t kDefaultMajorInterpretation[kInterpretationSize];
extern const std::int8_t kDefaultMinorInterpretation[kInterpretationSize];
// The tables in force (Options values "AcciMajorDefault", "AcciMinorDefault").
extern std::int8_t gMajorInterpretation[kInterpretationSize];
extern std::int8_t gMinorInterpretation[kInterpretationSize];

// The pitch class of each key index's major tonic measured back from C:
// (12 - tonic pitch class) mod 12.
extern const std::uint8_t kSpellingMapShift[15];

// Entry per absolute pitch class, with the key index and minor flag it was
// built for; gSpellingMapKey < 0 means it must be rebuilt.
extern std::int8_t gSpellingMap[kInterpretationSize];
extern int gSpellingMapKey;
extern int gSpellingMapMinor;

// Both tables back to their defaults; the map is rebuilt on next use.
void ResetAccidentalInterpretation();
// Rebuilds the map when the key index or minor flag differ from its stamp.
void EnsureSpellingMap(int keyIndex, bool minor);
// Forces the next EnsureSpellingMap to rebuild (after a table changed).
void InvalidateSpellingMap();

// Reads twelve comma-separated integers (spaces allowed) into table: -1 or
// +1 at the chosen semitones, 0 elsewhere. Returns 0 and leaves table
// alone otherwise.
int ParseInterpretation(const char* text, std::int8_t table[kInterpretationSize]);
// Writes the table as twelve comma-separated integers; returns the length
// written, 0 when the buffer is too small.
int FormatInterpretation(const std::int8_t table[kInterpretationSize], char* out, std::size_t size);
// The stored texts of "AcciMajorDefault" and "AcciMinorDefault", as the
// settings are loaded at start-up. A missing or malformed text keeps that
// table's default.
void LoadAccidentalInterpretation(const char* majorText, const char* minorText);
