#pragma once
// What the interchange code tells the rest of the program while it walks
// or builds a score.
#include <cstdint>
#include <string>

// Set while an interchange import or export converts a whole score. Grip
// building skips justification and the system,
// staff-focus and column grips while it is set.
extern std::uint8_t gInterchangeBusy;
// Set by the Standard MIDI File export and import while they run the
// player or the converter without live feedback.
extern std::uint8_t gBatchMode;
// Lines a converter that writes a file for another import (MusicXML to
// NIFF) adds to that import's end message: what it left out. The import
// shows and clears them.
extern std::string gImportLeftOut;
