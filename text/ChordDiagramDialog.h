#pragma once
// "Edit Chord Diagrams": one diagram of the loaded set edited by clicks on
// a large preview of it, saved into the set with an undo record of the
// chord symbol editor.
#include "text/ChordSets.h"
#include "win/types.h"

class ScoreView;

// The grid cell of the preview under a point: string (0 to strings - 1)
// and row (0 above the nut, 1 to frets the fret spaces); false outside.
bool HitChordGridCell(const win::POINT points[6][6], int stringSpacing, int fretSpacing,
                      int strings, int frets, win::POINT at, int* string, int* row);
// A click on string (0-based) in row: mode 1 left, 2 right; with control
// the barres change. Leaves the diagram normalised.
void ClickOnDiagramCell(ChordDiagram* diagram, int strings, int string, int row, int mode,
                        bool control);
// Barres recounted (keeping the changed mark), the empty slot filled from
// the other, ordered by fret, each from its lower string.
void NormaliseChordBarres(ChordDiagram* diagram);

// The dialog for the editor's cell (a negative row counts as 0); its end
// value (1 kept, 2 otherwise).
int RunEditChordDiagrams(ScoreView* view, win::HWND owner, int row, int column);

// The quick help text of the dialog.
extern const char kChordDiagramsHelp[];
