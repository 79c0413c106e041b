#pragma once
// Metrics of music glyphs: the twelve values of one glyph in the font
// selected in a DC, the own music font's table, and each document's table
// of its chosen music font with the note-head widths of the three sizes
// (kept in the document, so in its pool: undo and closing cover it).
#include "win/types.h"

#include <cstdint>

class ScoreDocument;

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

// GetTextMetrics and GetGlyphOutline (GGO_METRICS, identity matrix) on the
// DC, in its units; GetGlyphOutline's result (GDI_ERROR when it failed).
win::DWORD GetGlyphMetrics(win::HDC dc, unsigned character, GlyphMetricsRecord* out);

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
constexpr int kNoteheadBlack = 0;
constexpr int kNoteheadHalf = 1;
constexpr int kNoteheadWhole = 2;
constexpr int kNoteheadBreve = 3;
constexpr int kNoteheadHalfOfBlack = 4;

// The own font's table at normal size (height -512), measured from the
// font once; null when the own font cannot be had.
const GlyphMetricsEntry* BuiltInGlyphMetrics();
void ForgetBuiltInGlyphMetrics();

// The document's own record of its music font; null for no document.
DocumentMusicFont* MusicFontOfDocument(ScoreDocument* document);
