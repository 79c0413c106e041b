#pragma once
// What the interchange code tells the rest of the program while it walks
// or builds a score.
#include "model/ModeFlags.h" // gInterchangeBusy, gBatchMode

#include <cstdint>

