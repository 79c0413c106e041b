#pragma once
// The program's one 32 KB work block. Start-up zero-fills it and points the
// drawing code's curve-point buffer at its first byte; nothing frees it.
#include "render/DrawingContextServices.h"

static_assert(kCurvePointCapacity * sizeof(win::POINT) <= kScratchTextSize,
              "the curve points must fit the scratch block");

// Zero-fills the block and hands it to the curve-point buffer with its
// capacity of 4096 points.
void InitScratchText();
