#pragma once
// File Export: the score of a view written as a Standard MIDI File of
// format 1 (one track for the master staff, one per staff, division 1024),
// made from what the sequencer would play.
#include "win/window.h"

class ScoreView;

// Asks for the file (save dialog with the title and copyright fields) and
// writes it; 1 when a file was written whole, 0 when the export was
// cancelled, refused or failed (the user has been told why).
int ExportMidiFile(ScoreView* view);
// Writes the score to path with the title and copyright texts (empty or
// null texts write no event); 1 when every track was written.
int ExportMidiToPath(ScoreView* view, const char* path, const char* title, const char* copyright);
// The save dialog's hook: fills and reads the title and copyright fields of
// its child template and switches the default extension with the file type.
win::UINT_PTR MidiHeaderHook(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                             win::LPARAM lParam);
// The title and copyright texts the last export dialog ended with.
const char* ExportTitleText();
const char* ExportCopyrightText();
