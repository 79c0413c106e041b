#pragma once
// Scroll bars of a score view and the steps that move its origin.
#include <cstdint>

class ScoreView;

// Set by the view's mouse handling while a drag is under way; bit 1
// (kAutoScrollLeaves) lets the drag go outside the window.
extern std::uint8_t gAutoScrollMode;
constexpr std::uint8_t kAutoScrollLeaves = 2;
extern unsigned gAutoScrollInterval;
constexpr unsigned kAutoScrollTimer = 53;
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
