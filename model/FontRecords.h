#pragma once
// The font and glyph records a document holds by value: font references,
// the font choice of its text styles, and its music font's table of glyph
// metrics with the note-head widths. The font cache and the measuring that
// fill them are in render/ (render/Fonts.h, render/GlyphMetrics.h).
#include "win/fonts.h"
#include "win/types.h"

#include <cstdint>

class ScoreDocument;

// A document's two font tables, QuickFonts (text styles) and WinFonts
// (font slots), of 64 slots each.
constexpr int kDocumentFontSlots = 64;
constexpr int kQuickFontTable = 0;
constexpr int kWinFontTable = 1;

using FontRef = std::int32_t;
constexpr FontRef EmptyFontRef = -1;

constexpr FontRef MakeFontRef(int face, int variant)
{
    return static_cast<FontRef>((static_cast<std::uint32_t>(variant & 0xFFFF) << 16) |
                                static_cast<std::uint32_t>(face & 0xFFFF));
}
constexpr int FontRefFace(FontRef reference)
{
    return static_cast<std::int16_t>(reference & 0xFFFF);
}
constexpr int FontRefVariant(FontRef reference)
{
    return static_cast<std::int16_t>((static_cast<std::uint32_t>(reference) >> 16) & 0xFFFF);
}

// Exchanged with the text tool bar and the font dialogs.
struct FontChoice
{
    win::LOGFONTA logfont;
    char quickFontName[32] = {};
    std::uint8_t table = 0;
    std::uint8_t slot = 0;
    std::uint8_t styleFlags = 0;
    std::uint8_t spare = 0;
};
static_assert(sizeof(FontChoice) == 96, "FontChoice is a 96-byte record");

struct GlyphMetricsRecord
{
    // 0 ascent, 1 descent, 2 ascent - origin y, 3 vertical advance - ascent,
    // 4 origin y, 5 black-box height - origin y, 6 advance, 7 black-box
    // height + ascent, 8 black-box width, 9 black-box height, 10 origin x,
    // 11 advance - origin x - black-box width.
    std::int16_t m[12] = {};
};
constexpr int kGlyphAdvance = 6;
constexpr int kGlyphDepth = 5;
constexpr int kGlyphBlackHeight = 9;
constexpr int kGlyphLeftBearing = 10;

struct GlyphMetricsEntry
{
    GlyphMetricsRecord metrics;
    std::int32_t width = 0;
    std::int32_t halfWidth = 0;
    // The MusicFontTable record that draws the glyph; 0 the own font.
    std::uint8_t recordIndex = 0;
};

constexpr int kGlyphCodes = 256;
constexpr int kNoteSizes = 3;

struct DocumentMusicFont
{
    std::uint8_t musicFontIndex = 0;
    GlyphMetricsEntry glyphs[kGlyphCodes];
    // Per size (normal, petite, grace): widths of glyphs 72, 71, 70, 69
    // and half the width of 72.
    std::int32_t noteheadWidths[kNoteSizes][5] = {};
};
// The document's own record of its music font; null for no document.
DocumentMusicFont* MusicFontOfDocument(ScoreDocument* document);

constexpr int kNoteheadBlack = 0;
constexpr int kNoteheadHalf = 1;
constexpr int kNoteheadWhole = 2;
constexpr int kNoteheadBreve = 3;
constexpr int kNoteheadHalfOfBlack = 4;
