/*
 * Ties a document's text styles and font slots to references in the program's font cache, and
 * keeps the list of faces they use. A LOGFONT is turned into a reference, which is then stored in
 * a slot chosen by the caller or found by search. Face-usage pairs are found or added by
 * DocumentFaceUsageIndex, where a negative face marks a free pair.
 */
#include "render/DocumentFonts.h"

#include "model/ScoreDocument.h"
#include "render/Fonts.h"

#include <cstring>

namespace
{

bool ValidPlace(int table, int slot)
{
    return (table == kQuickFontTable || table == kWinFontTable) && slot >= 0 &&
           slot < kDocumentFontSlots;
}

// Points into the document itself, so the caller can both read and replace the reference; null for
// a missing document or a bad place.
std::int32_t* ReferenceOf(ScoreDocument* document, int table, int slot)
{
    if (!document || !ValidPlace(table, slot))
        return nullptr;
    return table == kQuickFontTable ? &document->textStyles[slot].fontReference
                                    : &document->fontSlots[slot].fontReference;
}

} // namespace

const win::LOGFONTA* DocumentFontLogFont(ScoreDocument* document, int table, int slot)
{
    const std::int32_t* reference = ReferenceOf(document, table, slot);
    return reference && *reference >= 0 ? FontVariantLogFont(*reference) : nullptr;
}

int SetDocumentFontLogFont(ScoreDocument* document, int table, int slot,
                           const win::LOGFONTA* logFont)
{
    std::int32_t* reference = ReferenceOf(document, table, slot);
    if (!reference || !logFont)
        return 0;
    // The new reference is obtained before the old one is released, so a failure leaves the slot
    // as it was.
    const std::int32_t newReference = FontRefOfLogFont(logFont, 0, 0);
    if (newReference < 0)
        return 0;
    if (!IsBadFontRef(*reference))
        ReleaseFontVariant(*reference);
    *reference = newReference;
    if (table == kWinFontTable)
        document->fontSlots[slot].uses = 1;
    else
        document->textStyles[slot].inUse = 1;
    DocumentFaceUsageIndex(document, logFont->lfFaceName);
    return 1;
}

int AddDocumentFont(ScoreDocument* document, const win::LOGFONTA* logFont, int, int)
{
    if (!document || !logFont)
        return -1;
    const int face = FaceIndex(logFont->lfFaceName[0] ? logFont->lfFaceName : "Times New Roman");
    // This must be found out before DocumentFaceUsageIndex runs, since that call adds a missing
    // pair with a count of 1. Raising the count again for a new pair would count its first slot
    // twice: the first slot of a face gives 1, the second 2.
    bool pairKnown = false;
    for (const FaceUsage& usage : document->faceUsage)
        pairKnown = pairKnown || (face >= 0 && usage.face == face);
    const int pair = DocumentFaceUsageIndex(document, logFont->lfFaceName);
    if (pair < 0)
        return -1;
    const std::int32_t reference = FontRefOfLogFont(logFont, 0, 0);
    if (reference < 0)
        return -1;
    for (int slot = 0; slot < kDocumentFontSlots; ++slot)
        if (document->fontSlots[slot].fontReference == reference)
        {
            // Only the slot gains a user; the face's count stays, because no further slot is
            // taken.
            ++document->fontSlots[slot].uses;
            return slot;
        }
    for (int slot = 0; slot < kDocumentFontSlots; ++slot)
        if (IsBadFontRef(document->fontSlots[slot].fontReference))
        {
            document->fontSlots[slot].fontReference = reference;
            document->fontSlots[slot].uses = 1;
            // A new pair starts with this slot as its user.
            if (pairKnown)
                ++document->faceUsage[pair].count;
            return slot;
        }
    // No slot was free to hold the reference, so it is given back to the cache.
    ReleaseFontVariant(reference);
    return -1;
}

int DocumentFaceUsageIndex(ScoreDocument* document, const char* faceName)
{
    if (!document || !faceName)
        return -1;
    const int face = FaceIndex(faceName);
    if (face < 0)
        return -1;
    // All pairs are searched for the face before a free one is taken; otherwise a free pair ahead
    // of the match would give the face a second entry.
    for (int i = 0; i < kDocumentFontSlots; ++i)
        if (document->faceUsage[i].face == face)
            return i;
    for (int i = 0; i < kDocumentFontSlots; ++i)
        if (document->faceUsage[i].face < 0)
        {
            document->faceUsage[i].face = static_cast<std::int16_t>(face);
            document->faceUsage[i].count = 1;
            return i;
        }
    return -1;
}

const char* DocumentFaceUsageName(ScoreDocument* document, int index)
{
    if (!document || index < 0 || index >= kDocumentFontSlots ||
        document->faceUsage[index].face < 0)
        return nullptr;
    return FaceTable::Name(document->faceUsage[index].face);
}
