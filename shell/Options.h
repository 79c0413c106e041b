#pragma once
// Program options that outlive a run.
#include <cstdint>

// PENDING: the options table loads this from and saves it to the registry
// value "SnapGuidelines" (default 0) and the Edit menu toggles it.
// Dropped and reset objects snap to the page's guide lines while set.
extern std::uint8_t gSnapGuidelines;
