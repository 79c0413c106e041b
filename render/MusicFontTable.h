#pragma once
// The music fonts a score may be drawn with: for each, its face, the map
// from the program's glyph codes to the font's characters, position
// corrections and its size against the own font.
#include "render/Fonts.h"
#include "win/fonts.h"

#include <cstdint>

struct CharMapEntry
{
    std::uint8_t character = 0;
    std::uint8_t inFont = 0;
    std::int16_t dx = 0;
    std::int16_t dy = 0;
};

struct GlyphCorrection
{
    std::uint8_t glyph = 0;
    std::int8_t dx = 0;
    std::int8_t dy = 0;
};

constexpr int kMaxExcludedGlyphs = 16;
constexpr int kMaxGlyphCorrections = 16;

struct MusicFontRecord
{
    std::uint8_t id = 0;
    std::uint8_t referenceGlyph = 0;
    std::uint8_t present = 0;
    std::uint8_t reserved = 0;
    win::LOGFONTA logfont;
    // Normal, petite and grace font; EmptyFontRef until made.
    FontRef sizeReferences[3] = {EmptyFontRef, EmptyFontRef, EmptyFontRef};
    const CharMapEntry* baseMap = nullptr;
    CharMapEntry* workingMap = nullptr;
    double scale = 1.0;
    std::uint8_t excluded[kMaxExcludedGlyphs] = {};
    GlyphCorrection corrections[kMaxGlyphCorrections] = {};
};

constexpr int kMusicFontRecords = 24;
constexpr int kOwnMusicFontRecord = 0;
constexpr int kOldOwnMusicFontRecord = 1;

extern MusicFontRecord gMusicFontTable[kMusicFontRecords];

// The index of the record with the id, or -1.
int MusicFontRecordOfId(int id);
// 1 when the glyph is in the record's excluded list.
int IsExcludedGlyph(const MusicFontRecord& record, int glyph);
// Puts the records back as the program starts with them (frees the
// working maps, forgets presence and size references).
void ResetMusicFontTable();
