#pragma once
// The letters of the key commands in the current language, and the way a
// typed letter goes back to the built-in letter the commands are keyed on.

inline constexpr char kBuiltInHelpLetter = 'H';
inline constexpr char kBuiltInKeySet[] = "FSLDEXTO";
inline constexpr int kKeySetCapacity = 11;

struct KeyLetters
{
    char help = kBuiltInHelpLetter;
    char set[kKeySetCapacity + 1] = "FSLDEXTO";
};
extern KeyLetters gKeyLetters;

// Strings 1758 (the letter for "H") and 1763 (the set for "FSLDEXTO") in
// the current language; an empty string keeps the built-in letters, and a
// set longer than 11 letters is cut there.
void LoadKeyLetters();
// The built-in letter for a typed one: the translated "H" gives 'H', the
// n-th letter of the translated set the n-th of "FSLDEXTO" (n below 8);
// every other letter is itself. Letters compare without regard to case.
char BuiltInKeyLetter(char typed);
