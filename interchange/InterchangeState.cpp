/*
 * Defines the shared interchange state; flags and text start clear.
 */
#include "interchange/InterchangeState.h"

std::uint8_t gInterchangeBusy = 0;
std::uint8_t gBatchMode = 0;
std::string gImportLeftOut;
std::uint8_t gImportingMusicXml = 0;
