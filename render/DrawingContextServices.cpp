#include "render/DrawingContextServices.h"

#include "win/codepage.h"

namespace
{

win::POINT gCurveBlock[kCurvePointCapacity];

} // namespace

std::uint16_t gWindowsVersion = 0x0A00;
win::POINT* gCurvePoints = gCurveBlock;
int gCurvePointCapacity = kCurvePointCapacity;

win::UINT CodePageOfCharset(std::uint8_t charset)
{
    const win::UINT page = win::CharsetToCodePage(charset);
    return page ? page : 1252;
}
