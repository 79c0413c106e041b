/*
 * Keeps a program-wide table of font faces, each with the variants asked for, and hands them out
 * as a FontRef made of face and variant index. Looking up a face or variant registers only its
 * description; the HFONT is made when FontVariantRecordOnDC first needs it and, given a DC,
 * checked against the face that DC really yields. References are counted per variant: the last
 * release deletes the HFONT but leaves the record, so other indexes stay good. FreeFontCache drops
 * all variants and moves the generation on. The remaining functions work on a document's font
 * slots and face usage.
 */
#include "render/Fonts.h"

#include "model/ScoreDocument.h"
#include "render/DocumentFonts.h"
#include "render/ViewFontContext.h"
#include "win/gdi.h"

#include <cstring>
#include <deque>
#include <strings.h>

namespace
{

struct FaceEntry
{
    char name[win::LF_FACESIZE] = {};
    // A deque keeps every variant where it is while the face grows.
    std::deque<FontVariant> variants;
};

// Filled from the front without gaps: the first entry with an empty name ends the used part, which
// Count and FaceIndex rely on.
FaceEntry gFaces[FaceTable::kMaxFaces];
// Moves on whenever variants are dropped, so code holding a FontRef can tell that its variant
// index is out of date.
unsigned gFontCacheGeneration = 0;

// Only these fields tell variants apart; requests that differ in width or strike-out, for example,
// share one record and one HFONT.
bool SameVariant(const win::LOGFONTA& a, const win::LOGFONTA& b)
{
    return a.lfCharSet == b.lfCharSet && a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight &&
           a.lfItalic == b.lfItalic && a.lfUnderline == b.lfUnderline &&
           a.lfEscapement == b.lfEscapement && a.lfOrientation == b.lfOrientation;
}

FontVariant* VariantOf(FontRef reference)
{
    if (IsBadFontRef(reference))
        return nullptr;
    return &gFaces[FontRefFace(reference)].variants[FontRefVariant(reference)];
}

// Asks the DC which face the font mapper really chose, ignoring case. The old font is selected
// again because a font should not be deleted while a DC holds it.
bool FaceConfirmed(win::HDC dc, win::HFONT font, const char* wanted)
{
    char face[33] = {};
    const win::HGDIOBJ old = win::SelectObject(dc, font);
    win::GetTextFace(dc, sizeof face, face);
    win::SelectObject(dc, old);
    return strcasecmp(face, wanted) == 0;
}

// Makes the HFONT; with a DC, a face the system does not confirm is retried
// for its charset as the font mapper would.
void CreateVariantFont(FontVariant* variant, win::HDC dc)
{
    variant->font = win::CreateFontIndirect(&variant->logfont);
    // Without a DC the first font is kept unchecked, and later calls with a DC do not check it
    // either, since the handle is then already set.
    if (!dc || !variant->font || FaceConfirmed(dc, variant->font, variant->logfont.lfFaceName))
        return;
    win::LOGFONTA copy = variant->logfont;
    // ANSI (0), default (1) and symbol (2) charsets go to the swap below; SHIFTJIS (128), for
    // example, is handled here.
    if (copy.lfCharSet > win::SYMBOL_CHARSET)
    {
        // A face the system knows under another name (its alias) gives the
        // same font as for Western text: that face draws the charset too.
        win::LOGFONTA western = copy;
        western.lfCharSet = win::ANSI_CHARSET;
        const win::HFONT probe = win::CreateFontIndirect(&western);
        char face[33] = {};
        if (probe)
        {
            const win::HGDIOBJ old = win::SelectObject(dc, probe);
            win::GetTextFace(dc, sizeof face, face);
            win::SelectObject(dc, old);
            win::DeleteObject(probe);
        }
        if (face[0] && FaceConfirmed(dc, variant->font, face))
            return;
        win::DeleteObject(variant->font);
        // An empty face name leaves the mapper free to choose by charset. Only the copy changes,
        // so the record keeps the name that was asked for.
        copy.lfFaceName[0] = '\0';
        variant->font = win::CreateFontIndirect(&copy);
        return;
    }
    win::DeleteObject(variant->font);
    copy.lfCharSet =
        copy.lfCharSet == win::SYMBOL_CHARSET ? win::ANSI_CHARSET : win::SYMBOL_CHARSET;
    variant->font = win::CreateFontIndirect(&copy);
    if (variant->font && FaceConfirmed(dc, variant->font, copy.lfFaceName))
    {
        // The record takes the charset that worked, and FindFontVariant matches it by that from
        // now on.
        variant->logfont.lfCharSet = copy.lfCharSet;
        return;
    }
    if (variant->font)
        win::DeleteObject(variant->font);
    // Neither charset gave the wanted face, so the font is made again as first asked and the
    // mapper's substitute accepted.
    variant->font = win::CreateFontIndirect(&variant->logfont);
}

} // namespace

const char* FaceTable::Name(int face)
{
    return face >= 0 && face < kMaxFaces && gFaces[face].name[0] ? gFaces[face].name : nullptr;
}

int FaceTable::VariantCount(int face)
{
    return face >= 0 && face < kMaxFaces ? static_cast<int>(gFaces[face].variants.size()) : 0;
}

int FaceTable::Count()
{
    int count = 0;
    while (count < kMaxFaces && gFaces[count].name[0])
        ++count;
    return count;
}

void FaceTable::Clear()
{
    FreeFontCache();
    ++gFontCacheGeneration;
    for (FaceEntry& face : gFaces)
        std::memset(face.name, 0, sizeof face.name);
}

// Finds the face or registers it in the first free entry, ignoring case: in an empty table "Arial"
// gets 0, "Courier" 1, and "ARIAL" 0 again. A null or empty name means the default face; a full
// table gives -1.
int FaceIndex(const char* name)
{
    const char* face = name && *name ? name : kDefaultFaceName;
    for (int i = 0; i < FaceTable::kMaxFaces; ++i)
    {
        if (!gFaces[i].name[0])
        {
            std::strncpy(gFaces[i].name, face, win::LF_FACESIZE - 1);
            return i;
        }
        // Compares no more characters than were stored, so an overlong name still finds its
        // shortened entry.
        if (strncasecmp(gFaces[i].name, face, win::LF_FACESIZE - 1) == 0)
            return i;
    }
    return -1;
}

int FindFontVariant(int face, const win::LOGFONTA* logFont)
{
    if (face < 0 || face >= FaceTable::kMaxFaces || !logFont)
        return -1;
    const std::deque<FontVariant>& variants = gFaces[face].variants;
    for (std::size_t i = 0; i < variants.size(); ++i)
        if (SameVariant(variants[i].logfont, *logFont))
            return static_cast<int>(i);
    return -1;
}

namespace
{

// The caller must have checked the face and pointer. The new record has no HFONT yet and starts
// with one reference.
int AddVariant(int face, const win::LOGFONTA* logFont)
{
    std::deque<FontVariant>& variants = gFaces[face].variants;
    if (static_cast<int>(variants.size()) >= FaceTable::kMaxVariants)
        return -1;
    FontVariant& added = variants.emplace_back();
    added.logfont = *logFont;
    // CreateVariantFont compares the system's face with this name, so it must not stay empty.
    if (!added.logfont.lfFaceName[0])
        std::strncpy(added.logfont.lfFaceName, gFaces[face].name, win::LF_FACESIZE - 1);
    added.references = 1;
    return static_cast<int>(variants.size()) - 1;
}

} // namespace

// Each successful call takes a reference: two calls with equal descriptions leave a new variant at
// 2, and two ReleaseFontVariant calls are needed before its HFONT goes.
int FontVariantIndex(int face, const win::LOGFONTA* logFont)
{
    const int found = FindFontVariant(face, logFont);
    if (found >= 0)
    {
        ++gFaces[face].variants[found].references;
        return found;
    }
    return face < 0 || face >= FaceTable::kMaxFaces || !logFont ? -1 : AddVariant(face, logFont);
}

// Unlike FontVariantIndex, takes no further reference on a variant it finds; repeated calls leave
// a new one at 1.
FontRef CachedFontRef(int face, const win::LOGFONTA* logFont)
{
    if (face < 0 || face >= FaceTable::kMaxFaces || !logFont)
        return EmptyFontRef;
    int variant = FindFontVariant(face, logFont);
    if (variant < 0)
        variant = AddVariant(face, logFont);
    return variant < 0 ? EmptyFontRef : MakeFontRef(face, variant);
}

FontRef FontRefOfLogFont(const win::LOGFONTA* logFont, int, int)
{
    if (!logFont)
        return EmptyFontRef;
    const int face = FaceIndex(logFont->lfFaceName);
    const int variant = face < 0 ? -1 : FontVariantIndex(face, logFont);
    return MakeFontRef(face, variant);
}

// Checks the index ranges only, so a fully released variant still passes and can be made again.
int IsBadFontRef(FontRef reference)
{
    const int face = FontRefFace(reference);
    const int variant = FontRefVariant(reference);
    return face < 0 || variant < 0 || face >= FaceTable::kMaxFaces ||
                   variant >= FaceTable::VariantCount(face)
               ? 1
               : 0;
}

// The DC matters only on the call that makes the font. If making it fails the handle stays null
// and the next call tries again.
FontVariant* FontVariantRecordOnDC(FontRef reference, win::HDC attributeDC)
{
    FontVariant* variant = VariantOf(reference);
    if (variant && !variant->font)
        CreateVariantFont(variant, attributeDC);
    return variant;
}

FontVariant* FontVariantRecord(FontRef reference, ViewDrawingState* view)
{
    return FontVariantRecordOnDC(reference, view ? ViewFontDCs(view).attributeDC : nullptr);
}

// The cache keeps ownership of the handle; callers must not delete it.
win::HFONT FontHandleOnDC(FontRef reference, win::HDC attributeDC)
{
    FontVariant* variant = FontVariantRecordOnDC(reference, attributeDC);
    return variant ? variant->font : nullptr;
}

win::HFONT FontHandle(FontRef reference, ViewDrawingState* view)
{
    FontVariant* variant = FontVariantRecord(reference, view);
    return variant ? variant->font : nullptr;
}

const win::LOGFONTA* FontVariantLogFont(FontRef reference)
{
    const FontVariant* variant = VariantOf(reference);
    return variant ? &variant->logfont : nullptr;
}

// Returns 1 only when the last reference goes. The record stays in the deque, because erasing it
// would shift the indexes inside other FontRefs.
int ReleaseFontVariant(FontRef reference)
{
    FontVariant* variant = VariantOf(reference);
    if (!variant || variant->references <= 0)
        return 0;
    if (--variant->references > 0)
        return 0;
    if (variant->font)
        win::DeleteObject(variant->font);
    variant->font = nullptr;
    variant->references = 0;
    return 1;
}

unsigned FontCacheGeneration()
{
    return gFontCacheGeneration;
}

void FreeFontCache()
{
    ++gFontCacheGeneration;
    for (FaceEntry& face : gFaces)
    {
        for (FontVariant& variant : face.variants)
            if (variant.font)
                win::DeleteObject(variant.font);
        // Face names stay, so face indexes remain valid while every variant index is void.
        face.variants.clear();
    }
}

int CompactFaceUsage(ScoreDocument* document)
{
    if (!document)
        return 0;
    int kept = 0;
    for (int i = 0; i < ScoreDocument::kFontSlots; ++i)
    {
        const FaceUsage usage = document->faceUsage[i];
        // Packs in place: kept never passes i, so no unread entry is overwritten. Counts 2, 0, 3
        // become 2, 3, and the freed tail is cleared below.
        if (usage.count >= 1 && usage.face >= 0)
            document->faceUsage[kept++] = usage;
    }
    for (int i = kept; i < ScoreDocument::kFontSlots; ++i)
        document->faceUsage[i] = FaceUsage{};
    return kept;
}

int FillFontChoice(ScoreDocument* document, int table, int slot, int styleFlags, FontChoice* choice)
{
    if (!document || !choice || (table != kQuickFontTable && table != kWinFontTable) || slot < 0 ||
        slot >= kDocumentFontSlots)
        return 0;
    const FontRef reference = table == kQuickFontTable ? document->textStyles[slot].fontReference
                                                       : document->fontSlots[slot].fontReference;
    const win::LOGFONTA* logFont = FontVariantLogFont(reference);
    // On failure the caller's choice is left untouched.
    if (!logFont)
        return 0;
    choice->logfont = *logFont;
    choice->table = static_cast<std::uint8_t>(table);
    choice->slot = static_cast<std::uint8_t>(slot);
    choice->styleFlags = static_cast<std::uint8_t>(styleFlags);
    if (table == kQuickFontTable)
    {
        std::memset(choice->quickFontName, 0, sizeof choice->quickFontName);
        std::strncpy(choice->quickFontName, document->textStyles[slot].name,
                     sizeof choice->quickFontName - 1);
    }
    return 1;
}

int ReleaseDocumentFont(ScoreDocument* document, const FontChoice* choice)
{
    if (!document || !choice || choice->slot >= kDocumentFontSlots)
        return 0;
    FontSlotRecord& slot = document->fontSlots[choice->slot];
    ReleaseFontVariant(slot.fontReference);
    // The slot counts its uses apart from the variant's references: from 2 uses, the first call
    // leaves the reference in place and the second empties it.
    if (slot.uses > 0 && --slot.uses == 0)
        slot.fontReference = EmptyFontRef;
    return 1;
}
