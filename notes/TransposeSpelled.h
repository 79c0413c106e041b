#pragma once
// Letters with alterations (chord roots and basses) moved from one key to
// another along the line of fifths.
#include <cstdint>

class ScoreObject;

// Alteration bytes of a spelled letter.
namespace SpelledAlteration
{
constexpr std::uint8_t None = 0;
constexpr std::uint8_t Sharp = 1;
constexpr std::uint8_t Flat = 2;
} // namespace SpelledAlteration

// Moves a letter (0 = C .. 6 = B) and alteration by the distance between
// two key indexes. Returns 0 and changes nothing for a bad letter,
// alteration or key.
int TransposeSpelledPitch(int oldKey, int newKey, std::uint8_t* inOutLetter,
                          std::uint8_t* inOutAlteration);

// Moves a chord symbol's root and bass letters with their alterations and
// recomputes its chord code; 0 when it is no chord symbol or a letter or
// key is out of range (the symbol then keeps what could not be moved).
int TransposeChordSymbol(ScoreObject* chordSymbol, int oldKey, int newKey);
