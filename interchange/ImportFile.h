#pragma once
// Opening interchange files (NIFF, MusicXML, Standard MIDI Files) as new
// scores.
#include <cstdint>

class ScoreView;

// Set by the NIFF import while it runs.
extern std::uint8_t gImportInProgress;

// PENDING: reads a ".nif", ".xml", ".mid" or ".rmi" file into a new
// document with its view, showing its first page and running the progress
// dialog; until the importers exist it tells the user that the import is
// not available and returns null.
ScoreView* ImportFileByExtension(const char* path);
// PENDING: asks for the file with the open dialog, then dispatches it
// through ImportFileByExtension; returns null until the dialog exists.
ScoreView* ImportFile();
