#pragma once
// Where a placed object sits: eight bytes read by the object's owner kind.
// Page form: coarse x, coarse y, fine x, fine y. Staff measure form:
// measure offset, tick, dx, dy. Staff, column and note forms: measure offset,
// the object's tick (kept by text-bearing objects), dx, dy.
#include <cstdint>

struct AnchoredPosition
{
    std::uint16_t word0;
    std::uint16_t tick;
    std::int16_t dx;
    std::int16_t dy;
};
static_assert(sizeof(AnchoredPosition) == 8, "stored as it is in object records");
