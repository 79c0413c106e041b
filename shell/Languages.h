#pragma once
// The user-interface languages: those of the dictionary library, then the
// built-in English, which is the last entry.
#include "win/types.h"

#include <cstdint>

constexpr int kMaxLanguages = 32;
constexpr int kLanguageTextSize = 16;

extern std::uint8_t gLanguageCount;
extern std::uint8_t gCurrentLanguage;
extern char gLanguageNames[kMaxLanguages][kLanguageTextSize];
extern std::uint16_t gLanguageIds[kMaxLanguages];
extern char gLanguageHelpFiles[kMaxLanguages][kLanguageTextSize];
extern win::HMODULE gDictModule;

// The dictionary's lookup (language, English text, -1) -> translation or null;
// null while no dictionary is bound.
using DictEntryByIndexFunction = const char* (*)(int, const char*, int);
extern DictEntryByIndexFunction gDictEntryByIndex;

// Loads the dictionary library by name and fills the language table. The
// library is kept only when all eight of its exports are found; otherwise it
// is let go and English alone is offered. The library stays loaded.
void BindDictionary(const char* libraryName = "Lexivel.DLL");
