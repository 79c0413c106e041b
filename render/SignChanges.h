#pragma once
// Where clefs, keys and time signatures change between measures. Staves
// and measures are 1-based; key codes run 0..14 with 7 no accidentals.
#include "notes/PitchModel.h"

#include <cstdint>

class ScoreDocument;
class StaffMeasure;

// The key (clef) in force at the end of a staff measure: the latest key
// (clef) object in its attached list, else the cell's own; -1 without a cell.
int KeyAtEndOfCell(ScoreDocument* document, int staff, int measure);
int ClefAtEndOfCell(ScoreDocument* document, int staff, int measure);
// The same for a cell at hand (null gives -1).
int CellKeyAtEnd(StaffMeasure* cell);
int CellClefAtEnd(StaffMeasure* cell);
// Both at once, in one walk over the cell's attached objects.
void CellSignsAtEnd(StaffMeasure* cell, int* key, int* clef);
// Beats, beat shift or the common/cut flag differ between the two cells.
bool CellTimeDiffers(const StaffMeasure* cell, const StaffMeasure* before);

// 1 when some staff's key (clef) at the measure differs from the one in
// force at the end of the previous measure; measure 1 always starts one.
int MeasureStartsKeyChange(ScoreDocument* document, int measure);
int MeasureStartsClefChange(ScoreDocument* document, int measure);
// 1 when beats, beat shift or the common/cut flag differ from the
// previous measure's, on some staff or on the one staff; 1 below measure 2.
int MeasureStartsTimeChange(ScoreDocument* document, int measure);
int StaffStartsTimeChange(ScoreDocument* document, int staff, int measure);

struct KeyChange
{
    int changed = 0;
    // Cancelling naturals; the count is the absolute value.
    int naturals = 0;
    // The new key in accidentals: positive sharps, negative flats.
    int key = 0;
};

// What the key signatures at the start of a measure need over all staves:
// the largest count of naturals and the largest new key. At a system's
// first slot (below 2) every staff's key counts as shown and no naturals.
KeyChange KeyChangeSummary(ScoreDocument* document, int slot, int measure);
// One staff's part of the summary, staves taken in order: cell is the
// staff's cell at the measure and endBefore the key at the end of its cell
// before (unused below slot 2); false where the summary stops.
bool AddCellKeyChange(KeyChange* out, const StaffMeasure* cell, int slot, int endBefore);

// KeySignatureGlyphsWidth: the width of a run of key-signature glyphs.
#include "signs/KeySignatureDrawing.h"

constexpr int kSharpGlyph = 218;
constexpr int kFlatGlyph = 220;
constexpr int kNaturalGlyph = 222;
