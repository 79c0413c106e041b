#include "render/DrawingContextServices.h"

#include "shell/CharacterSets.h"

namespace
{

win::POINT gCurveBlock[kCurvePointCapacity];

} // namespace

std::uint16_t gWindowsVersion = 0x0A00;
win::POINT* gCurvePoints = gCurveBlock;
int gCurvePointCapacity = kCurvePointCapacity;

win::UINT CodePageOfCharset(std::uint8_t charset)
{
    const CharsetRow* row = FindCharsetRow(charset);
    return row ? row->codePage : 1252;
}
