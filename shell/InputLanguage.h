#pragma once
// The language of the keyboard input locale, which new text objects record.
#include <cstdint>

// US English, the language id of the built-in dictionary.
constexpr std::uint16_t kDefaultInputLanguage = 0x0409;

// PENDING: the shell reads the active keyboard layout's language
// (GetKeyboardLayout) and follows WM_INPUTLANGCHANGE; this gives US English.
std::uint16_t CurrentInputLanguage();
