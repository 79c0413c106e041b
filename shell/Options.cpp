/*
 * Defines the guide-line snapping option, which starts switched off.
 */
#include "shell/Options.h"

std::uint8_t gSnapGuidelines = 0;
