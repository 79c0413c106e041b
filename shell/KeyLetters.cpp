/*
 * Loads the translated command letters into gKeyLetters and maps a typed letter back to its
 * built-in one by position in the set.
 */
#include "shell/KeyLetters.h"

#include "shell/UserInterfaceServices.h"

#include <cctype>
#include <cstring>

KeyLetters gKeyLetters;

namespace
{
constexpr int kHelpLetterString = 1758;
constexpr int kKeySetString = 1763;
constexpr int kBuiltInSetLength = sizeof kBuiltInKeySet - 1;

char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
} // namespace

void LoadKeyLetters()
{
    char text[256] = "";
    LoadUiString(kHelpLetterString, text, sizeof text);
    gKeyLetters.help = text[0] ? text[0] : kBuiltInHelpLetter;
    text[0] = '\0';
    LoadUiString(kKeySetString, text, sizeof text);
    const char* set = text[0] ? text : kBuiltInKeySet;
    // strncpy adds no terminator to a set of 11 letters or more, so the next line does.
    std::strncpy(gKeyLetters.set, set, kKeySetCapacity);
    gKeyLetters.set[kKeySetCapacity] = '\0';
}

char BuiltInKeyLetter(char typed)
{
    const char letter = Upper(typed);
    if (letter == Upper(gKeyLetters.help))
        return kBuiltInHelpLetter;
    // With the set "ABC", a typed 'b' matches n = 1 and gives 'S'.
    for (int n = 0; n < kBuiltInSetLength && gKeyLetters.set[n]; ++n)
        if (Upper(gKeyLetters.set[n]) == letter)
            return kBuiltInKeySet[n];
    return typed;
}
