/*
 * Pairs the program's clef codes, accent glyphs and tuplets with NIFF's codes, and turns chord
 * symbols and tick times into what a NIFF file can hold. The three lookups walk a constant table
 * from its first row and stop at the first match, so the order of the rows decides between
 * duplicates. Tick times become fractions through one routine that fits a value into two 16-bit
 * numbers. Nothing is kept between calls; the chord text routine changes the symbol's type for a
 * moment and puts it back.
 */
#include "interchange/NiffCodeTables.h"

#include "model/ScoreDocument.h"
#include "notes/TimedObject.h"
#include "text/ChordSets.h"
#include "text/ChordSymbolObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>

// clang-format off
const NiffClefRow NiffClefTable[kNiffClefRows] = {
    {1, 0, 2, 0, 58, 0},
    {2, 0, 6, 3, 61, 3},
    {3, 0, 4, 2, 60, 2},
    {3, 0, 6, 1, 59, 1},
    {1, 1, 2, 6, 64, 6},
    {1, 2, 2, 7, 65, 7},
    {2, 1, 6, 8, 66, 8},
    {2, 2, 6, 9, 67, 9},
    {3, 0, 0, 10, 60, 10},
    {3, 0, 2, 12, 60, 12},
    {3, 0, 5, 13, 60, 13},
    {3, 0, 8, 14, 60, 14},
    {6, -1, -1, 11, 0, 11},
    {4, -1, -1, 15, 47, 15},
    {2, 0, 4, 4, 62, 4},
    {1, 3, 2, 6, 64, -1},
    {1, 4, 2, 7, 65, -1},
    {2, 3, 6, 8, 66, -1},
    {2, 4, 6, 9, 67, -1},
    {5, 1, 2, 6, 64, -1},
    {5, 3, 2, 6, 64, -1},
    {5, 2, 2, 7, 65, -1},
    {5, 4, 2, 7, 65, -1},
    {3, 0, 7, 10, 60, -1},
    {3, 0, 1, 14, 60, -1},
    {3, -1, -1, 2, 60, -1},
    {2, -1, -1, 3, 61, -1},
    {-1, -1, -1, 0, 58, -1},
};

// The order of the rows matters to the export, which takes the first row that has the glyph: 188
// goes out as shape 7, although the rows after it give 188 the shapes 8 to 12 as well, and 204
// goes out as 11, not 15.
const NiffArticulationRow NiffArticulationTable[kNiffArticulationRows] = {
    {0, 143, 138, 1, 1},
    {0, 141, 142, 0, 0},
    {0, 148, 148, 1, 2},
    {0, 145, 144, 1, 2},
    {0, 147, 146, 1, 2},
    {0, 145, 144, 1, 2},
    {0, 152, 151, 1, 2},
    {0, 154, 155, 1, 12},
    {0, 155, 155, 1, 12},
    {1, 156, 156, 1, 6},
    {1, 157, 157, 1, 5},
    {0, 188, 0, 0, 7},
    {0, 188, 0, 0, 8},
    {0, 188, 0, 0, 9},
    {0, 188, 0, 0, 10},
    {0, 188, 0, 0, 11},
    {0, 188, 0, 0, 12},
    {0, 189, 0, 0, 1},
    {0, 190, 0, 0, 2},
    {0, 210, 0, 0, 3},
    {0, 210, 0, 0, 4},
    {0, 212, 0, 0, 11},
    {0, 211, 0, 0, 12},
    {0, 191, 0, 0, 5},
    {0, 191, 0, 0, 6},
    {0, 203, 0, 1, 7},
    {0, 204, 0, 1, 11},
    {0, 204, 0, 1, 15},
    {0, 216, 217, 1, 8},
};

// Rows are found by their index column, not by their place: index 3 (7 in the time of 4) stands
// before index 2 (6 in the time of 4).
const NiffTupletRow NiffTupletTable[kNiffTupletRows] = {
    {0, 3, 2}, {1, 5, 4}, {3, 7, 4}, {2, 6, 4}, {4, 9, 8},
    {5, 11, 8}, {6, 2, 3}, {7, 4, 3}, {8, 4, 6},
};
// clang-format on

bool NiffClefCode(int clefCode, int* shape, int* step, int* octave)
{
    for (const NiffClefRow& row : NiffClefTable)
    {
        // The sign test keeps the import-only rows out even when the caller asks for code -1. Code
        // 6, for example, gives shape 1, step 2 and octave 1.
        if (row.exportCode == clefCode && row.exportCode >= 0)
        {
            *shape = row.shape;
            *step = row.step;
            *octave = row.octave;
            return true;
        }
    }
    *shape = 0;
    *step = 0;
    *octave = 0;
    return false;
}

const char* NiffAccentCode(int glyph, int* which, int* shape)
{
    *which = 0;
    *shape = 0;
    // Zero fills the second glyph column of rows that have one glyph, so it must not be looked up
    // as a glyph.
    if (glyph <= 0)
        return nullptr;
    for (const NiffArticulationRow& row : NiffArticulationTable)
    {
        // The first column wins when both hold the glyph, as with 148; 144 is found in the second
        // column and reports 2.
        int matched = 0;
        if (row.glyphA == glyph)
            matched = 1;
        else if (row.glyphB != 0 && row.glyphB == glyph)
            matched = 2;
        if (matched)
        {
            *which = matched;
            *shape = row.shape;
            return row.isArtc ? "artc" : "ornm";
        }
    }
    return nullptr;
}

int NiffTupletRatio(const TimedObject* note, std::int16_t ratioA[2], std::int16_t ratioB[2])
{
    // A tuplet is looked up only when its kind is 1 and its actual count is 0; tupletNormal is
    // then the table index, not a count.
    if (!note || note->tupletKind != 1 || note->tupletActual != 0)
        return 0;
    for (const NiffTupletRow& row : NiffTupletTable)
    {
        if (row.index != note->tupletNormal)
            continue;
        const int code = note->durationCode;
        if (code == 13)
        {
            // A note of code 13 lasts two whole notes, so the counts are doubled over a
            // denominator of 1: a triplet gives 6/1 and 4/1.
            ratioA[0] = static_cast<std::int16_t>(2 * row.actual);
            ratioB[0] = static_cast<std::int16_t>(2 * row.normal);
            ratioA[1] = ratioB[1] = 1;
        }
        else
        {
            // The denominator is the note value: an eighth, code 9, gives 1 << 3 = 8, so its
            // triplet has the ratios 3/8 and 2/8.
            const int denominator = code <= 12 ? 1 << (12 - code) : 1;
            ratioA[0] = row.actual;
            ratioB[0] = row.normal;
            ratioA[1] = ratioB[1] = static_cast<std::int16_t>(denominator);
        }
        return row.actual;
    }
    return 0;
}

namespace
{

void AppendNote(std::string& out, int letter, int accidental)
{
    static const char kLetters[] = "CDEFGAB";
    // A letter outside 0 to 6 is written as C, which keeps the index inside the string.
    out += kLetters[letter >= 0 && letter < 7 ? letter : 0];
    if (accidental == 1)
        out += '#';
    else if (accidental >= 2)
        out += '@';
}

} // namespace

void ChordSymbolText(ScoreDocument* document, ChordSymbolObject* chord, char* out, std::size_t size)
{
    if (!out || size == 0)
        return;
    out[0] = '\0';
    if (!chord)
        return;
    // A type beyond the sixteen the file can name goes out as the first;
    // the open score keeps its own.
    const std::uint8_t type = chord->chordType;
    if (type > 15)
        chord->chordType = 0;
    // The code is taken while the type is replaced, and the type is put back before anything else
    // can read the symbol.
    const std::uint16_t code = chord->NormalizedCode();
    chord->chordType = type;
    std::string text;
    AppendNote(text, chord->rootLetter, chord->rootAccidental);
    // The type's name is looked up by the symbol's chord code, not by the
    // bare type number.
    char name[64] = {};
    GetChordTypeName(document, code, name, sizeof name);
    text += name;
    // The bass follows a slash only when its letter or its accidental differs from the root's.
    if (chord->bassLetter != chord->rootLetter || chord->bassAccidental != chord->rootAccidental)
    {
        text += '/';
        AppendNote(text, chord->bassLetter, chord->bassAccidental);
    }
    std::snprintf(out, size, "%s", text.c_str());
}

void NiffNearestFraction(std::uint64_t n, std::uint64_t d, std::int16_t* numerator,
                         std::int16_t* denominator)
{
    constexpr std::uint64_t kMost = 32767;
    if (d == 0 || n == 0)
    {
        *numerator = 0;
        *denominator = 1;
        return;
    }
    // Reducing first lets many large values fit exactly: 65536/4096 becomes 16/1.
    const std::uint64_t g = std::gcd(n, d);
    n /= g;
    d /= g;
    if (n <= kMost && d <= kMost)
    {
        *numerator = static_cast<std::int16_t>(n);
        *denominator = static_cast<std::int16_t>(d);
        return;
    }
    // A value of 32767 or more has no closer fraction within the bound than 32767/1.
    if (n / d >= kMost)
    {
        *numerator = static_cast<std::int16_t>(kMost);
        *denominator = 1;
        return;
    }
    // Continued-fraction convergents, then the best semiconvergent within
    // the bound.
    const long double x = static_cast<long double>(n) / static_cast<long double>(d);
    // The last two convergents are p0/q0 and p1/q1. They start as 0/1 and 1/0, so that the first
    // term gives the whole part over 1.
    std::uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    std::uint64_t a = n, b = d;
    std::uint64_t bestP = 0, bestQ = 1;
    while (b != 0)
    {
        const std::uint64_t term = a / b;
        const std::uint64_t p2 = term * p1 + p0;
        const std::uint64_t q2 = term * q1 + q0;
        if (p2 > kMost || q2 > kMost)
        {
            // The next convergent is too large, so the greatest multiplier that keeps both numbers
            // within 32767 is taken. For 32769/4096 the convergent 8/1 is followed by a term of
            // 4096; k becomes 4095 and the candidate is 32761/4095.
            std::uint64_t k = term;
            if (p1 != 0)
                k = std::min(k, (kMost - p0) / p1);
            if (q1 != 0)
                k = std::min(k, (kMost - q0) / q1);
            const std::uint64_t sp = p0 + k * p1;
            const std::uint64_t sq = q0 + k * q1;
            bestP = p1;
            bestQ = q1;
            if (sq != 0 && q1 != 0)
            {
                // The shortened step can lie farther from the value than the last whole
                // convergent, so the two errors are compared and the convergent stays on a draw.
                const long double e1 = std::fabs(x - static_cast<long double>(p1) / q1);
                const long double e2 = std::fabs(x - static_cast<long double>(sp) / sq);
                if (e2 < e1)
                {
                    bestP = sp;
                    bestQ = sq;
                }
            }
            else if (sq != 0)
            {
                bestP = sp;
                bestQ = sq;
            }
            break;
        }
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        bestP = p1;
        bestQ = q1;
        const std::uint64_t rest = a - term * b;
        a = b;
        b = rest;
    }
    if (bestQ == 0)
    {
        bestP = kMost;
        bestQ = 1;
    }
    *numerator = static_cast<std::int16_t>(bestP);
    *denominator = static_cast<std::int16_t>(bestQ);
}

void NiffTicksToFraction(std::uint32_t ticks, std::int16_t* numerator, std::int16_t* denominator)
{
    // A whole note has 4096 ticks, so 1024 ticks give 1/4 and 1536 ticks give 3/8.
    NiffNearestFraction(ticks, 4096, numerator, denominator);
}
