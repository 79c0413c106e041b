#pragma once
#include "win/types.h"

namespace win {

// Milliseconds since an arbitrary start, 32 bits, wrapping after ~49.7 days.
DWORD GetTickCount();

} // namespace win
