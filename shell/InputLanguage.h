#pragma once
// The language of the keyboard input locale, which new text objects record.
#include <cstdint>

// US English, the language id of the built-in dictionary.
constexpr std::uint16_t kDefaultInputLanguage = 0x0409;

// The input locale's language id (gInputLanguage's low 16 bits).
std::uint16_t CurrentInputLanguage();
