#pragma once
// The bracket-line part embedded in wickettes, measure ends, repeat
// endings, octave lines and tuplets: two handles with their hooks.
#include "model/AnchoredPosition.h"

#include <cstdint>

// PENDING: the bracket line's eight operations (geometry, drawing, grips,
// dragging and its file block) come with the signs code.
struct BracketLine
{
    static void Construct(BracketLine* line)
    {
        if (line)
            *line = BracketLine{};
    }

    AnchoredPosition start{};
    AnchoredPosition end{};
    std::int16_t startHook = 0;
    std::int16_t endHook = 0;
    std::int8_t lineWidth = 0;
    std::uint8_t style = 0;
};
