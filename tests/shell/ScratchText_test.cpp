// The program's scratch block and the curve-point buffer it carries.
#include "shell/ScratchText.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(ScratchText, StartUpZeroFillsTheBlockAndHandsItToTheCurvePoints)
{
    win::POINT elsewhere[8];
    win::POINT* const saved = gCurvePoints;
    const int savedCapacity = gCurvePointCapacity;
    std::fill(gScratchText, gScratchText + kScratchTextSize, 0xA5);
    gCurvePoints = elsewhere;
    gCurvePointCapacity = 8;

    InitScratchText();
    EXPECT_TRUE(std::all_of(gScratchText, gScratchText + kScratchTextSize,
                            [](unsigned char byte) { return byte == 0; }));
    EXPECT_EQ(reinterpret_cast<unsigned char*>(gCurvePoints), gScratchText);
    EXPECT_EQ(gCurvePointCapacity, 4096);
    // The last point the capacity allows still lies inside the block.
    EXPECT_LE(reinterpret_cast<unsigned char*>(gCurvePoints + gCurvePointCapacity),
              gScratchText + kScratchTextSize);
    gCurvePoints[gCurvePointCapacity - 1] = {7, 9};
    EXPECT_EQ(gCurvePoints[gCurvePointCapacity - 1].y, 9);

    // Drawing before any start-up (page images, tests) uses the same block.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(saved), gScratchText);
    EXPECT_EQ(savedCapacity, 4096);
}
