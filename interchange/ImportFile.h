#pragma once
// Opening interchange files (NIFF, MusicXML, Standard MIDI Files) as new
// scores.
#include <cstdint>
#include <string>

class ScoreView;

// Set by the NIFF import while it runs.
extern std::uint8_t gImportInProgress;

// PENDING: reads a ".nif", ".xml", ".mid" or ".rmi" file into a new
// document with its view, showing its first page and running the progress
// dialog; until the importers exist it tells the user that the import is
// not available and returns null.
ScoreView* ImportFileByExtension(const char* path);
// File Import: asks for the file with the open dialog (the file type chosen
// last preselected), then dispatches it through ImportFileByExtension and
// shows the new view at its first page; null when cancelled or failed.
ScoreView* ImportFile();

// The import dialog's file types, "~" separated: the MIDI, NIFF and RIFF
// MIDI types with the MusicXML type after NIFF.
std::string ImportFileTypes();
// The pattern of file type `index` (1-based; below 1 the first), "" when
// there is no such type.
std::string ImportFilePattern(const std::string& types, int index);
