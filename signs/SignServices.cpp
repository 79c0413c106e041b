/*
 * Defines the key signature tool's carried choice, which starts at 0.
 */
#include "signs/SignServices.h"

std::uint8_t gKeySignatureToolChoice = 0;

