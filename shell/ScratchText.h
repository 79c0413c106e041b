#pragma once
// The program's one 32 KB work block. Start-up zero-fills it and points the
// drawing code's curve-point buffer at its first byte; nothing frees it.
#include "render/DrawingContextServices.h"

#include <cstddef>

inline constexpr std::size_t kScratchTextSize = 32 * 1024;
static_assert(kCurvePointCapacity * sizeof(win::POINT) <= kScratchTextSize,
              "the curve points must fit the scratch block");

alignas(win::POINT) extern unsigned char gScratchText[kScratchTextSize];

// Zero-fills the block and hands it to the curve-point buffer with its
// capacity of 4096 points.
void InitScratchText();
