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

// Loads the dictionary library by name and fills the language table; a
// missing library or export leaves English alone. The library stays loaded.
void BindDictionary(const char* libraryName = "Lexivel.DLL");
