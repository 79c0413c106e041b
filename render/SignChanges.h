#pragma once
// Where clefs, keys and time signatures change between measures. Staves
// and measures are 1-based; key codes run 0..14 with 7 no accidentals.
#include "model/StaffMeasure.h"
#include "notes/PitchModel.h"

#include <cstdint>
#include <cstdlib>

class ScoreDocument;

// The key (clef) in force at the end of a staff measure: the latest key
// (clef) object in its attached list, else the cell's own; -1 without a cell.
int KeyAtEndOfCell(ScoreDocument* document, int staff, int measure);
int ClefAtEndOfCell(ScoreDocument* document, int staff, int measure);
// The same for a cell at hand (null gives -1).
int CellKeyAtEnd(StaffMeasure* cell);
int CellClefAtEnd(StaffMeasure* cell);
// Both at once, in one walk over the cell's attached objects; key and
// clef hold the cell's own when it is called.
void CellSignsFromAttached(StaffMeasure* cell, int* key, int* clef);
// Inline, as are the two below: a layout asks them of every cell.
inline void CellSignsAtEnd(StaffMeasure* cell, int* key, int* clef)
{
    if (!cell)
    {
        *key = *clef = -1;
        return;
    }
    *key = cell->Key();
    *clef = cell->Clef();
    if (cell->attached)
        CellSignsFromAttached(cell, key, clef);
}
// Beats, beat shift or the common/cut flag differ between the two cells.
inline bool CellTimeDiffers(const StaffMeasure* cell, const StaffMeasure* before)
{
    return cell->beats != before->beats || cell->beatShift != before->beatShift ||
           (cell->clefKey & StaffMeasure::kSymbolTime) !=
               (before->clefKey & StaffMeasure::kSymbolTime);
}

// 1 when some staff's key (clef) at the measure differs from the one in
// force at the end of the previous measure; measure 1 always starts one.
int MeasureStartsKeyChange(ScoreDocument* document, int measure);
int MeasureStartsClefChange(ScoreDocument* document, int measure);
// 1 when beats, beat shift or the common/cut flag differ from the
// previous measure's, on some staff or on the one staff; 1 below measure 2.
int MeasureStartsTimeChange(ScoreDocument* document, int measure);
int StaffStartsTimeChange(ScoreDocument* document, int staff, int measure);

// Naturals that cancel the old key when the new one replaces it.
inline int CancellingNaturals(int oldKey, int newKey)
{
    if (oldKey > 0 && newKey >= 0 && newKey < oldKey)
        return oldKey - newKey;
    if (oldKey > 0 && newKey < 0)
        return oldKey;
    if (oldKey < 0 && newKey > 0)
        return oldKey;
    if (oldKey < 0 && newKey <= 0 && newKey > oldKey)
        return newKey - oldKey;
    return 0;
}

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
inline bool AddCellKeyChange(KeyChange* out, const StaffMeasure* cell, int slot, int endBefore)
{
    constexpr std::uint8_t kCellShowsKey = 0x08;
    if (!cell)
        return false;
    const int key = cell->Key() - kNoAccidentalsKey;
    if (slot < 2)
    {
        out->changed = 1;
        if (std::abs(key) > std::abs(out->key))
            out->key = key;
        return true;
    }
    if (endBefore < 0)
        return false;
    const int old = endBefore - kNoAccidentalsKey;
    if (key == old && !(cell->showFlags & kCellShowsKey))
        return true;
    out->changed = 1;
    const int naturals = CancellingNaturals(old, key);
    if (std::abs(naturals) > std::abs(out->naturals))
        out->naturals = naturals;
    if (std::abs(key) > std::abs(out->key))
        out->key = key;
    return true;
}

// KeySignatureGlyphsWidth: the width of a run of key-signature glyphs.
#include "signs/KeySignatureDrawing.h"

constexpr int kSharpGlyph = 218;
constexpr int kFlatGlyph = 220;
constexpr int kNaturalGlyph = 222;
