#pragma once
// What the interchange code tells the rest of the program while it walks
// or builds a score.
#include "model/ModeFlags.h" // gInterchangeBusy, gBatchMode

#include <cstdint>
#include <string>

// Lines a converter that writes a file for another import (MusicXML to
// NIFF) adds to that import's end message: what it left out. The import
// shows and clears them.
extern std::string gImportLeftOut;

// Set while a NIFF import reads a MusicXML file's conversion: its messages
// then speak of the MusicXML file the user chose.
extern std::uint8_t gImportingMusicXml;
