#pragma once
// The program settings that a score's trailing sections start from before
// the file's own values replace them.
#include <cstdint>

constexpr int kChordSetNameSize = 520;
constexpr int kVelocitySettingCount = 11;

// PENDING: the settings store loads "ChordSymFilename" and the "Kv..."
// values from the registry and the dynamics page edits them; these hold
// the defaults the store starts from.
// The chord definition set in use ("VL Default" for the built-in set).
extern char gChordSymFilename[kChordSetNameSize];
// "KvFFFF" to "KvPPPP" (signed offsets in a byte) and "KvChannelVolume",
// in the order of a document's velocity offsets.
extern std::uint8_t gVelocitySettings[kVelocitySettingCount];

// PENDING: the language dictionary translates string 1127; untranslated
// it is "unused".
const char* TranslatedUnusedName();
