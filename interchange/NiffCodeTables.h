#pragma once
// The code tables between the program's clefs, accents, tuplets and chord
// symbols and NIFF's codes, shared by the NIFF export and import.
#include <cstddef>
#include <cstdint>

class ChordSymbolObject;
class ScoreDocument;
class TimedObject;

struct NiffClefRow
{
    std::int8_t shape;
    std::int8_t octave;
    std::int8_t step;
    std::int8_t importCode;
    std::int8_t glyph;
    std::int8_t exportCode; // -1: the row serves the import only
};
// Tags a "rept" chunk carries beyond its codes: on an end repeat the
// repeat count when it is not 1; on a segno, coda, da capo or dal segno
// symbol its drawn form (the words beside a coda, the coda section's sign)
// when it is not the plain glyph.
constexpr int kRepeatCountTag = 2;
constexpr int kSymbolFormTag = 4;

constexpr int kNiffClefRows = 28;
extern const NiffClefRow NiffClefTable[kNiffClefRows];

struct NiffArticulationRow
{
    std::uint8_t placement;
    std::uint8_t glyphA;
    std::uint8_t glyphB;
    std::uint8_t isArtc; // 1 "artc", 0 "ornm"
    std::uint8_t shape;
};
constexpr int kNiffArticulationRows = 29;
extern const NiffArticulationRow NiffArticulationTable[kNiffArticulationRows];

struct NiffTupletRow
{
    std::uint8_t index;
    std::uint8_t actual;
    std::uint8_t normal;
};
constexpr int kNiffTupletRows = 9;
extern const NiffTupletRow NiffTupletTable[kNiffTupletRows];

// Shape, staff step and octave of the program's clef code; false (shape 0)
// when no row exports it.
bool NiffClefCode(int clefCode, int* shape, int* step, int* octave);
// "artc" or "ornm" for an accent glyph, with the glyph column that matched
// (1 or 2) and the NIFF shape; null (shape 0) when no row has the glyph.
const char* NiffAccentCode(int glyph, int* which, int* shape);
// The tuplet of a note: its note count and the two ratios as fractions of a
// whole note; 0 when it is not a standard tuplet of the table.
int NiffTupletRatio(const TimedObject* note, std::int16_t ratioA[2], std::int16_t ratioB[2]);
// The text of a chord symbol ("C#m7/G"); a chord type above 15 is set to 0
// in the object itself.
void ChordSymbolText(ScoreDocument* document, ChordSymbolObject* chord, char* out,
                     std::size_t size);

// A time of ticks (4096 a whole note) as a fraction that fits two SHORTs:
// reduced, and where it still does not fit, the nearest fraction that does.
void NiffTicksToFraction(std::uint32_t ticks, std::int16_t* numerator, std::int16_t* denominator);
// The same for any fraction n/d with d > 0.
void NiffNearestFraction(std::uint64_t n, std::uint64_t d, std::int16_t* numerator,
                         std::int16_t* denominator);
