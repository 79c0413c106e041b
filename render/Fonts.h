#pragma once
// The process-wide font cache: 64 faces, each with its variants (one per
// distinct LOGFONT), named by a font reference: the face index in the low
// 16 bits, the variant index in the high 16 bits. Variants never move once
// made, so a FontVariant handed out stays valid until FreeFontCache.
#include "model/FontRecords.h"
#include "win/fonts.h"
#include "win/types.h"

#include <cstdint>

class ScoreDocument;
struct ViewDrawingState;

struct FontVariant
{
    win::HFONT font = nullptr;
    std::int32_t references = 0;
    win::LOGFONTA logfont;
};

class FaceTable
{
  public:
    static constexpr int kMaxFaces = 64;
    // The variant half of a reference is a signed 16-bit number.
    static constexpr int kMaxVariants = 32767;

    // The face's name, or null for an index without a face.
    static const char* Name(int face);
    static int VariantCount(int face);
    // Number of faces in use.
    static int Count();
    // Deletes every HFONT and forgets every face (start-up, exit, tests).
    static void Clear();
};

// The face used for an empty face name.
constexpr const char* kDefaultFaceName = "Times New Roman";

// Index of the face, added when missing; -1 when all 64 are used.
int FaceIndex(const char* name);
// The matching variant gains a reference, or a new one is made with one
// reference and no HFONT; -1 for a bad face index or a full face.
int FontVariantIndex(int face, const win::LOGFONTA* logFont);
// The matching variant's index without taking a reference, or -1: for
// lookups made while drawing, which must not pile up references.
int FindFontVariant(int face, const win::LOGFONTA* logFont);
// A variant that matches is used as it is (no reference taken); a new one
// is made holding the cache's own reference. For fonts derived while
// drawing (scaled text and glyph fonts).
FontRef CachedFontRef(int face, const win::LOGFONTA* logFont);
// Face and variant of the LOGFONT, both added when missing (the variant
// gains a reference); a half that failed is -1. The two trailing
// arguments are kept for callers of the score reader and are not used.
FontRef FontRefOfLogFont(const win::LOGFONTA* logFont, int = 0, int = 0);
int IsBadFontRef(FontRef reference);
// The variant's HFONT, made on first use: with a DC the face is checked
// with GetTextFace and the charset fallback applied; null for a bad
// reference.
win::HFONT FontHandle(FontRef reference, ViewDrawingState* view);
win::HFONT FontHandleOnDC(FontRef reference, win::HDC attributeDC);
FontVariant* FontVariantRecord(FontRef reference, ViewDrawingState* view);
FontVariant* FontVariantRecordOnDC(FontRef reference, win::HDC attributeDC);
// The variant's LOGFONT, or null for a bad reference.
const win::LOGFONTA* FontVariantLogFont(FontRef reference);
// Drops one reference; at zero the HFONT is deleted and 1 returned.
int ReleaseFontVariant(FontRef reference);
// Deletes every HFONT and frees every variant array; the face names stay.
void FreeFontCache();
// Changes whenever the font cache or the face table was emptied, so that
// what was measured with their fonts is known to be stale.
unsigned FontCacheGeneration();

// Moves the used face-usage pairs to the front; the number kept.
int CompactFaceUsage(ScoreDocument* document);
// 0 for a bad table, slot or reference.
int FillFontChoice(ScoreDocument* document, int table, int slot, int styleFlags,
                   FontChoice* choice);
// Releases the WinFont slot's variant and one user of the slot; 0 for a
// slot of 64 or more.
int ReleaseDocumentFont(ScoreDocument* document, const FontChoice* choice);
