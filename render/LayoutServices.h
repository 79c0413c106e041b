#pragma once
// Layout state that the score model reads.
#include "model/ModeFlags.h"

#include <cstdint>

// How many measures a system row holds; a system read from a file is cut
// to this length.
constexpr std::uint8_t kMeasuresPerRow = 24;
extern std::uint8_t gMeasuresPerRowLimit;
