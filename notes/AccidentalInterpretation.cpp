/*
 * Keeps the major and minor spelling tables and derives from the one in force a map by absolute
 * pitch class. The map is a cache stamped with its key index and minor flag, so whoever writes to
 * a table must invalidate it before the next EnsureSpellingMap. Texts are parsed into and
 * formatted from the same twelve-entry layout.
 */
#include "notes/AccidentalInterpretation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const std::int8_t kDefaultMajorInterpretation[kInterpretationSize] = {0, 1, 0,  -1, 0,  0,
                                                                      1, 0, -1, 0,  -1, 0};
// Differs from the major table at semitones 3 and 8, which are raised here: for A minor, counted
// from C, that gives D sharp and G sharp.
const std::int8_t kDefaultMinorInterpretation[kInterpretationSize] = {0, 1, 0, 1, 0,  0,
                                                                      1, 0, 1, 0, -1, 0};
std::int8_t gMajorInterpretation[kInterpretationSize] = {0, 1, 0, -1, 0, 0, 1, 0, -1, 0, -1, 0};
std::int8_t gMinorInterpretation[kInterpretationSize] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, -1, 0};

// Index 7 is C with shift 0. Index 8 is G, pitch class 7, so its shift is 12 - 7 = 5.
const std::uint8_t kSpellingMapShift[15] = {1, 6, 11, 4, 9, 2, 7, 0, 5, 10, 3, 8, 1, 6, 11};

std::int8_t gSpellingMap[kInterpretationSize] = {};
int gSpellingMapKey = -1;
int gSpellingMapMinor = 0;

void ResetAccidentalInterpretation()
{
    std::memcpy(gMajorInterpretation, kDefaultMajorInterpretation, kInterpretationSize);
    std::memcpy(gMinorInterpretation, kDefaultMinorInterpretation, kInterpretationSize);
    InvalidateSpellingMap();
}

void InvalidateSpellingMap()
{
    // -1 matches no key index from 0 to 14, so the next request rebuilds.
    gSpellingMapKey = -1;
}

void EnsureSpellingMap(int keyIndex, bool minor)
{
    // The mask leaves 0 to 15, and 15, the one value without a shift, is treated as C.
    const int key = keyIndex & 0x0F;
    const int safeKey = key < 15 ? key : 7;
    if (gSpellingMapKey == safeKey && gSpellingMapMinor == static_cast<int>(minor))
        return;
    const std::int8_t* table = minor ? gMinorInterpretation : gMajorInterpretation;
    const int shift = kSpellingMapShift[safeKey];
    // In G, pitch class 6 reads entry (5 + 6) % 12 = 11, which is 0: F sharp belongs to the key.
    for (int i = 0; i < kInterpretationSize; ++i)
        gSpellingMap[i] = table[(shift + i) % kInterpretationSize];
    gSpellingMapKey = safeKey;
    gSpellingMapMinor = minor;
}

namespace
{
bool IsChoice(int semitones)
{
    for (int choice : kInterpretationChoices)
        if (choice == semitones)
            return true;
    return false;
}
} // namespace

int ParseInterpretation(const char* text, std::int8_t table[kInterpretationSize])
{
    if (!text)
        return 0;
    // Values are collected here first, so a text that fails halfway leaves the table untouched.
    std::int8_t values[kInterpretationSize];
    const char* p = text;
    for (int i = 0; i < kInterpretationSize; ++i)
    {
        char* end = nullptr;
        const long value = std::strtol(p, &end, 10);
        // Rejects a missing number, one out of range, a zero at a choosable semitone and a
        // non-zero anywhere else.
        if (end == p || value < -1 || value > 1 || (value != 0) != IsChoice(i))
            return 0;
        values[i] = static_cast<std::int8_t>(value);
        p = end;
        while (*p == ' ')
            ++p;
        if (i + 1 < kInterpretationSize)
        {
            if (*p != ',')
                return 0;
            ++p;
        }
    }
    if (*p != '\0')
        return 0;
    std::memcpy(table, values, kInterpretationSize);
    return 1;
}

int FormatInterpretation(const std::int8_t table[kInterpretationSize], char* out, std::size_t size)
{
    if (!out || size == 0)
        return 0;
    std::size_t used = 0;
    for (int i = 0; i < kInterpretationSize; ++i)
    {
        const int n = std::snprintf(out + used, size - used, i ? ",%d" : "%d", table[i]);
        // The count excludes the terminator, so a text that exactly fills the buffer is refused
        // too. The default major table takes 26 characters and needs 27 bytes.
        if (n < 0 || used + static_cast<std::size_t>(n) >= size)
        {
            out[0] = '\0';
            return 0;
        }
        used += static_cast<std::size_t>(n);
    }
    return static_cast<int>(used);
}

void LoadAccidentalInterpretation(const char* majorText, const char* minorText)
{
    ResetAccidentalInterpretation();
    ParseInterpretation(majorText, gMajorInterpretation);
    ParseInterpretation(minorText, gMinorInterpretation);
    InvalidateSpellingMap();
}
