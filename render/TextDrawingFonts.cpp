#include "render/TextDrawingFonts.h"

#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/TextBearingObject.h"
#include "render/DocumentFonts.h"
#include "render/MusicFonts.h"
#include "render/StyleFonts.h"
#include "render/ViewDrawingState.h"

namespace
{

constexpr int kUnscaledSlots[] = {9, 11};

bool KeepsItsSize(int slot, int ownerKind)
{
    return ownerKind == OwnerKindOf::Page || slot == kUnscaledSlots[0] || slot == kUnscaledSlots[1];
}

} // namespace

FontVariant* TextStyleFontAtStaffSize(ViewDrawingState* view, int table, int slot, int ownerKind)
{
    if (!view || !view->document)
        return nullptr;
    const win::LOGFONTA* style = DocumentFontLogFont(view->document, table, slot);
    if (!style)
        return nullptr;
    win::LOGFONTA font = *style;
    const Staff* staff = view->location.staff;
    const int percent = staff ? staff->sizePercent : 0;
    if (percent && !KeepsItsSize(slot, ownerKind))
        font.lfHeight = font.lfHeight * percent / 100;
    // A font found while drawing takes no reference of its own: drawing the
    // same text again must not pile up references or fill font slots.
    const int face = FaceIndex(font.lfFaceName[0] ? font.lfFaceName : kDefaultFaceName);
    const FontRef reference = CachedFontRef(face, &font);
    return IsBadFontRef(reference) ? nullptr : FontVariantRecord(reference, view);
}

win::HFONT FontForStyle(ViewDrawingState* view, TextBearingObject* object)
{
    if (!view || !object)
        return nullptr;
    const int table =
        (object->flags & TextBearingObject::kWinFont) ? kWinFontTable : kQuickFontTable;
    if (object->flags & TextBearingObject::kMusicFontSubstitution)
    {
        // The glyph's font through the document's substitution, at the
        // object's staff and note size; the program's music font when the
        // document's cannot be set up.
        const win::HFONT music =
            FontForStyle(view, object, 1, object->glyph & 0xff, table, object->fontSlot, -1);
        return music ? music : FontHandle(gMusicFont, view);
    }
    const FontVariant* variant =
        TextStyleFontAtStaffSize(view, table, object->fontSlot, object->OwnerKind());
    return variant ? variant->font : nullptr;
}
