#pragma once
// Opening interchange files (NIFF, MusicXML, Standard MIDI Files) as new
// scores.
#include "win/dialog.h"

#include <cstdint>
#include <string>

class ScoreView;
struct PrintSettings;

// Set by the NIFF import while it runs.
extern std::uint8_t gImportInProgress;
// Non-zero while ImportFileByExtension runs: its options dialog runs the
// frame's messages, and a file handed over meanwhile waits for it.
extern int gImportDepth;

// Whether the view an import fills is still open with its document: a
// message box or dialog of the import runs the queue, which may have closed
// it (compared by address, so a closed view is not read).
bool ImportViewOpen(const ScoreView* view);

// Reads an interchange file into a new document with its view by its
// extension: ".nif" and ".xml" to their importers, any other to the
// Standard MIDI File import with the Import Options dialog first (not run
// for a view without a window: the stored options apply). Null when the
// import failed; a view whose document is closing when the options were
// cancelled.
ScoreView* ImportFileByExtension(const char* path);
// The name of a score imported from path: the file's name without its
// folder and extension, then suffix ("_NIFF", "_XML", "_MIDI").
std::string ImportedScoreName(const char* path, const char* suffix);
// Where the title lines start below the page's top and the copyright lines
// above its foot: the printer's unprintable top and bottom strips in layout
// units (unitsPerInch a document's staff scale), the title one 2 more; left
// as they are for a printer without an unprintable top (offset below 2
// device units) or without a resolution.
void ImportBlockHeights(const PrintSettings& printer, double unitsPerInch, int* titleHeight,
                        int* copyrightHeight);
// The Import Options dialog (811).
win::INT_PTR ImportOptionsDlgProc(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                                  win::LPARAM lParam);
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
