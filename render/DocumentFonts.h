#pragma once
// A document's text styles (QuickFonts) and font slots (WinFonts), 64 of
// each, and its face-usage pairs, as text-bearing objects read them.
#include "model/FontRecords.h"
#include "win/fonts.h"

#include <cstdint>

class ScoreDocument;

// The slots name variants of the program's font cache (render/Fonts),
// which makes their HFONTs on first use; ReleaseDocumentFont and
// CompactFaceUsage are kept there.
const win::LOGFONTA* DocumentFontLogFont(ScoreDocument* document, int table, int slot);
// Fills a slot directly (loading, tests); 0 for a bad table or slot.
int SetDocumentFontLogFont(ScoreDocument* document, int table, int slot,
                           const win::LOGFONTA* logFont);
// The WinFont slot holding a font of the same face and attributes (one
// more user), else a free slot filled with it, the face's usage counting
// one more slot; -1 when all 64 slots or all face-usage pairs are used.
int AddDocumentFont(ScoreDocument* document, const win::LOGFONTA* logFont, int, int);
// Index of a face among the document's face-usage pairs, added when
// missing; -1 when all 64 are used.
int DocumentFaceUsageIndex(ScoreDocument* document, const char* faceName);
// The face of a face-usage pair, or null for an unused pair.
const char* DocumentFaceUsageName(ScoreDocument* document, int index);
