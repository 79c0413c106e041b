#pragma once
// The staves and measures a page rectangle selects.
#include "win/types.h"

#include <cstdint>

class ScoreDocument;
class ScoreView;

struct SelectionRange
{
    std::uint8_t kind = 0;
    std::uint8_t firstStaff = 0;
    std::uint8_t lastStaff = 0;
    std::uint8_t voiceMask = 0;
    std::uint16_t firstMeasure = 0;
    std::uint16_t lastMeasure = 0;
    ScoreDocument* document = nullptr;
    ScoreView* view = nullptr;
};

// 1 when the rectangle (page units) selects staves and measures of the
// view's current page; only measures lying wholly inside it horizontally.
int CollectObjectsInRect(ScoreView* view, SelectionRange* range, int left, int top, int right,
                         int bottom);
