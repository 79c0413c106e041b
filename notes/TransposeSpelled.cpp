/*
 * Transposes a spelled letter by turning it into a place on the line of fifths, adding the
 * difference of the key indexes and reading letter and alteration back. Chord symbols send root
 * and bass through the same step.
 */
#include "notes/TransposeSpelled.h"

#include "model/ObjectTypes.h"
#include "text/ChordSymbolObject.h"

namespace
{
// Positions on the line of fifths of C D E F G A B (F 6 .. B 12).
constexpr int kFifthsOfLetter[7] = {7, 9, 11, 6, 8, 10, 12};
constexpr int kLowestFifth = 6;
constexpr int kHighestFifth = 12;

int LetterOfFifth(int v)
{
    // The caller folds v into 6 to 12 first, so one of the seven letters matches.
    for (int letter = 0; letter < 7; ++letter)
        if (kFifthsOfLetter[letter] == v)
            return letter;
    return 0;
}
} // namespace

int TransposeSpelledPitch(int oldKey, int newKey, std::uint8_t* inOutLetter,
                          std::uint8_t* inOutAlteration)
{
    if (!inOutLetter || !inOutAlteration || *inOutLetter > 6 ||
        *inOutAlteration > SpelledAlteration::Flat || oldKey < 0 || oldKey > 14 || newKey < 0 ||
        newKey > 14)
        return 0;
    const int alteration = *inOutAlteration == SpelledAlteration::Sharp  ? 1
                           : *inOutAlteration == SpelledAlteration::Flat ? -1
                                                                         : 0;
    // E flat is 11 - 7 = 4; one key up makes 5, which is below 6 and reads back as 12 with a flat,
    // B flat.
    int v = kFifthsOfLetter[*inOutLetter] + 7 * alteration + newKey - oldKey;
    // Twelve fifths return to the same pitch. The bounds are what one alteration can reach, 6 - 7
    // and 12 + 7: F sharp moved by seven gives 20, then 8, which is G.
    while (v < -1)
        v += 12;
    while (v > 19)
        v -= 12;
    std::uint8_t newAlteration = SpelledAlteration::None;
    if (v < kLowestFifth)
    {
        v += 7;
        newAlteration = SpelledAlteration::Flat;
    }
    else if (v > kHighestFifth)
    {
        v -= 7;
        newAlteration = SpelledAlteration::Sharp;
    }
    *inOutLetter = static_cast<std::uint8_t>(LetterOfFifth(v));
    *inOutAlteration = newAlteration;
    return 1;
}

int TransposeChordSymbol(ScoreObject* object, int oldKey, int newKey)
{
    if (!object || object->typeId != ObjectType::ChordSymbol)
        return 0;
    auto* symbol = static_cast<ChordSymbolObject*>(object);
    // Both calls run before the results are joined, so a bad bass does not stop the root from
    // moving.
    const int root = TransposeSpelledPitch(oldKey, newKey, &symbol->rootLetter, &symbol->rootAccidental);
    const int bass = TransposeSpelledPitch(oldKey, newKey, &symbol->bassLetter, &symbol->bassAccidental);
    symbol->UpdateChordCode();
    return root && bass;
}
