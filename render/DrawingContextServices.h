#pragma once
// Program-wide values the drawing context and the drawing primitives read.
#include "win/types.h"

#include <cstddef>
#include <cstdint>

// The Windows version (major << 8 | minor) that older drawing paths were
// chosen by; this program always takes the current version's paths.
extern std::uint16_t gWindowsVersion;
constexpr std::uint16_t kNewerWindows = 0x500;

// The code page of the charset's row in the shell's charset table; 1252
// for a charset it does not list.
win::UINT CodePageOfCharset(std::uint8_t charset);

// The program's one 32 KB work block (defined with the shell's start-up,
// shell/ScratchText.h).
inline constexpr std::size_t kScratchTextSize = 32 * 1024;
alignas(win::POINT) extern unsigned char gScratchText[kScratchTextSize];

// The curve work buffer: the scratch block, which start-up points it at
// again; its capacity in points.
constexpr int kCurvePointCapacity = 4096;
extern win::POINT* gCurvePoints;
extern int gCurvePointCapacity;
