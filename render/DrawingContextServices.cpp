#include "render/DrawingContextServices.h"

#include "shell/CharacterSets.h"

std::uint16_t gWindowsVersion = 0x0A00;
// Runs that draw without the start-up (page images, tests) use it too.
win::POINT* gCurvePoints = reinterpret_cast<win::POINT*>(gScratchText);
int gCurvePointCapacity = kCurvePointCapacity;

win::UINT CodePageOfCharset(std::uint8_t charset)
{
    const CharsetRow* row = FindCharsetRow(charset);
    return row ? row->codePage : 1252;
}
