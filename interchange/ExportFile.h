#pragma once
// Writing a score out as an interchange file (Standard MIDI File, NIFF).

class ScoreView;

// PENDING: asks for the file with the save dialog and writes the view's
// score as a Standard MIDI File (or NIFF for a ".nif" name), driving the
// sequencer in file-export mode; until the exporters exist it tells the
// user that the export is not available. Returns 0: nothing was written.
int ExportMidiFile(ScoreView* view);
