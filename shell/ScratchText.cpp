/*
 * Owns the scratch block and the start-up step that makes it the curve-point buffer.
 */
#include "shell/ScratchText.h"

#include <cstring>

// Aligned for win::POINT because InitScratchText reinterprets the bytes as an array of points.
alignas(win::POINT) unsigned char gScratchText[kScratchTextSize];

void InitScratchText()
{
    std::memset(gScratchText, 0, sizeof gScratchText);
    gCurvePoints = reinterpret_cast<win::POINT*>(gScratchText);
    gCurvePointCapacity = kCurvePointCapacity;
}
