#pragma once
// Scroll bars of a score view and the steps that move its origin.
#include <cstdint>

class ScoreView;

// Bit 0 the AutoScroll setting, bit 1 (kAutoScrollLeaves) a rubber band
// is dragged with the left button and may leave the window.
extern std::uint8_t gAutoScrollMode;
constexpr std::uint8_t kAutoScrollLeaves = 2;
// The auto-scroll timer's interval while it runs, 0 when stopped.
extern unsigned gAutoScrollInterval;
constexpr unsigned kAutoScrollTimer = 53;
constexpr unsigned kAutoScrollInterval = 100;
// Pixels along each edge of the client area where a drag scrolls.
constexpr int kAutoScrollZone = 8;

void SetHorzScrollPos(ScoreView* view, int position);
void SetVertScrollPos(ScoreView* view, int position);
// Scroll view: moves the window of measures by step (a window with 2 or
// more).
void ScrollMeasureWindow(ScoreView* view, int step);
void StartAutoScrollTimer(ScoreView* view);
// 1 when it scrolled.
int AutoScrollStep(ScoreView* view);
// A distance rounded to a multiple of 64 layout units.
constexpr int RoundToHalfSpace(int d)
{
    return static_cast<int>((static_cast<long long>(d) + 32) & ~63ll);
}
