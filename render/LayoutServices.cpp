/*
 * Defines two byte-sized layout globals, the first starting at 24 measures.
 */
#include "render/LayoutServices.h"

std::uint8_t gMeasuresPerRowLimit = kMeasuresPerRow;
std::uint8_t gMasterItemsPainting = 0;
