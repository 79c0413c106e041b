#pragma once
// The scroll view's own page and system records: a window of measures
// sliding along the score as one endless system.
#include <cstdint>

// Where the scroll-view system starts out.
constexpr std::int32_t kScrollSystemInitialX = -30208;
constexpr std::int32_t kScrollSystemInitialY = -28672;
constexpr std::int32_t kScrollSystemX = -30464;
constexpr std::int32_t kScrollSystemStartX = -29696;
// The most measures the previous records hold before the window.
constexpr int kPreviousScrollMeasures = 8;

// Set while a view leaves scroll view around an edit that needs real
// pages: the view windows keep their picture until it returns.
extern std::uint8_t gViewPaintFrozen;
