#pragma once
// Placing the accidentals of a chord in columns left of its heads so that
// none collide, and storing each accidental's x offset.
#include <cstdint>

class ScoreDocument;
class ScoreObject;
struct ViewDrawingState;
struct GlyphMetricsEntry;

struct AccidentalSlot
{
    static constexpr std::int8_t kEmpty = -99;
    std::int8_t position = kEmpty;
    std::uint8_t isHead = 0;
    std::uint8_t code = 0;
    std::uint16_t width = 0;
};

struct AccidentalColumns
{
    static constexpr int kColumns = 4;
    static constexpr int kSlots = 16;
    AccidentalSlot slots[kColumns][kSlots];
    int largestOffset = 0;
    int largestHalfWidth = 0;
    // 1 while every accidental of the chord clears the previous chord's
    // heads, so that they can stand in the gap already there.
    std::uint8_t tuck = 1;
    // The column the last placed accidental went to.
    int lastColumn = 0;
};
extern AccidentalColumns gAccidentalColumns;
// Empties the columns and sets the tuck flag.
void ResetAccidentalColumns();

// Extents of the accidentals in staff positions, indexed by code 1..5
// (1 sharp, 2 double sharp, 3 flat, 4 double flat, 5 natural).
constexpr int kAccidentalCodes = 6;
constexpr int kFirstAccidentalGlyph = 218;
struct AccidentalExtents
{
    std::uint8_t reach[kAccidentalCodes] = {};
    std::uint8_t up[kAccidentalCodes] = {};
    std::uint8_t down[kAccidentalCodes] = {};
};
extern AccidentalExtents gAccidentalExtents;
// Fills the extents from the metrics of glyphs 218..222 of a glyph table.
void FillAccidentalExtents(const GlyphMetricsEntry* glyphs);

// 1 when the note's accidental fits in the column: no collision with the
// slots taken and a free slot left.
int AccidentalColumnHasRoom(int column, ScoreObject* note);
// Puts the note's accidental in the first column with room and, with apply,
// stores its x offset; 1 when it is parenthesised.
int PlaceNoteAccidental(ScoreDocument* document, ScoreObject* note, int apply);
// Clears the tuck flag unless every accidental of the chord clears the
// heads of the chord before it.
void CheckAccidentalsAgainstPreviousChord(ScoreObject* note);
// Stack the chord's accidentals; 0 without accidentals, else with the tuck
// flag cleared 1 + 2 * parenthesised + the last column used, with it kept
// the parenthesised flag.
int StackAccidentalsStemUp(ViewDrawingState* view, ScoreObject* chord, int apply);
int StackAccidentalsStemDown(ViewDrawingState* view, ScoreObject* chord, int apply);
