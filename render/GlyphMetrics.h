#pragma once
// Metrics of music glyphs: the twelve values of one glyph in the font
// selected in a DC, the own music font's table, and each document's table
// of its chosen music font with the note-head widths of the three sizes
// (kept in the document, so in its pool: undo and closing cover it).
#include "model/FontRecords.h"
#include "win/types.h"

#include <cstdint>

class ScoreDocument;

// GetTextMetrics and GetGlyphOutline (GGO_METRICS, identity matrix) on the
// DC, in its units; GetGlyphOutline's result (GDI_ERROR when it failed).
win::DWORD GetGlyphMetrics(win::HDC dc, unsigned character, GlyphMetricsRecord* out);

// The own font's table at normal size (height -512), measured from the
// font once; null when the own font cannot be had.
const GlyphMetricsEntry* BuiltInGlyphMetrics();
void ForgetBuiltInGlyphMetrics();

