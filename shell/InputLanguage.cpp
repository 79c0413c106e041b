/*
 * Masks the shared input locale down to its low word, dropping the high bits.
 */
#include "shell/InputLanguage.h"

#include "shell/CharacterSets.h"

std::uint16_t CurrentInputLanguage()
{
    return static_cast<std::uint16_t>(gInputLanguage & 0xFFFF);
}
