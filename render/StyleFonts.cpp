/*
 * Finds the font for a text style or music glyph that belongs to a score object. ResolveStyleFont
 * asks StyleStaffPercent for the size of the object's staff and, when the caller passes a negative
 * size kind, for the note size as well; it then hands glyphs to ResolveGlyphFont and text to
 * ResolveTextFont. Text starts from the font in the document's own slot and gets a scaled variant
 * only where the staff size calls for one. FontForStyle turns the resulting reference into a
 * handle for the view.
 */
#include "render/StyleFonts.h"

#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"
#include "render/DocumentFonts.h"
#include "render/MusicFonts.h"
#include "render/ViewDrawingState.h"

namespace
{

// Objects attached to a note that take the note's size.
bool TakesNoteSize(const ScoreObject* object)
{
    switch (object->typeId)
    {
    case ObjectType::Accidental:
    case ObjectType::Accent:
    case ObjectType::TextLine:
    case ObjectType::Tuplet:
    case ObjectType::Text:
    case ObjectType::Line:
    case ObjectType::Slur:
    case ObjectType::Tie:
        return true;
    default:
        return false;
    }
}

int PercentOfStaffMeasure(ScoreObject* owner)
{
    if (!owner || owner->typeId != ObjectType::StaffMeasure)
        return 0;
    const Staff* staff = static_cast<StaffMeasure*>(owner)->staff;
    return staff ? staff->sizePercent : 0;
}

FontRef SlotReference(ScoreDocument* document, int table, int slot)
{
    if (!document || slot < 0 || slot >= kDocumentFontSlots)
        return EmptyFontRef;
    if (table == kQuickFontTable)
        return document->textStyles[slot].fontReference;
    if (table == kWinFontTable)
        return document->fontSlots[slot].fontReference;
    return EmptyFontRef;
}

// The WinFont slot already holding the scaled font, else a new slot.
FontRef ScaledWinFont(ScoreDocument* document, const win::LOGFONTA& scaled)
{
    // A known variant is not enough: a font slot still in use must hold it, otherwise a slot is
    // added. Drawing asks for the same scaled font repeatedly, so without this search each call
    // would go on to add a slot.
    const int face = FaceIndex(scaled.lfFaceName);
    const int variant = FindFontVariant(face, &scaled);
    if (variant >= 0)
    {
        const FontRef wanted = MakeFontRef(face, variant);
        for (const FontSlotRecord& slot : document->fontSlots)
            if (slot.fontReference == wanted && slot.uses > 0)
                return wanted;
    }
    const int slot = AddDocumentFont(document, &scaled, 0, 0);
    return slot < 0 ? EmptyFontRef : document->fontSlots[slot].fontReference;
}

FontRef ResolveTextFont(ViewDrawingState* view, int percent, int table, int slot, int sizeKind)
{
    if (table < 0 && slot < 0)
        return EmptyFontRef;
    ScoreDocument* document = view ? view->document : nullptr;
    const FontRef own = SlotReference(document, table, slot);
    if (own == EmptyFontRef &&
        (table < 0 || table > kWinFontTable || slot < 0 || slot >= kDocumentFontSlots))
        return EmptyFontRef;
    if (percent == 0 && sizeKind == kSizeNormal && !IsBadFontRef(own))
        return own;
    // Percent 0 means the staff is not scaled. At factor 1 the style's own font is returned even
    // for a petite or grace size, and measure numbers and rehearsal marks keep theirs at any staff
    // size.
    const double staffFactor = percent ? percent * 0.01 : 1.0;
    if (staffFactor == 1.0 || slot == kMeasureNumberSlot || slot == kRehearsalMarkSlot)
        return own;
    const win::LOGFONTA* logFont = FontVariantLogFont(own);
    if (!logFont)
        return own;
    win::LOGFONTA scaled = *logFont;
    // Both factors multiply the height and the cast drops the fraction: -100 at petite size on a
    // 50 percent staff gives -37.5, stored as -37.
    scaled.lfHeight =
        static_cast<win::LONG>(scaled.lfHeight * NoteSizeFactor(sizeKind) * staffFactor);
    if (table == kWinFontTable)
    {
        const FontRef reference = ScaledWinFont(document, scaled);
        if (!IsBadFontRef(reference))
            return reference;
    }
    // Reached by quick styles, and by WinFont styles when no slot could be had. If the cache has
    // nothing usable either, the unscaled font is the fallback.
    const FontRef reference = CachedFontRef(FaceIndex(scaled.lfFaceName), &scaled);
    return IsBadFontRef(reference) ? own : reference;
}

} // namespace

int StyleStaffPercent(ScoreObject* object, int* sizeKind)
{
    if (!object)
        return 0;
    // Only a negative size kind is filled in; 0 or more is the caller's own choice and stays. An
    // object that yields no size leaves it negative, which ResolveStyleFont then reads as normal.
    const bool wantsSize = sizeKind && *sizeKind < 0;
    switch (object->typeId)
    {
    case ObjectType::StaffMeasure:
        return PercentOfStaffMeasure(object);
    case ObjectType::Staff:
        return static_cast<Staff*>(object)->sizePercent;
    case ObjectType::StaffLabel:
    {
        ScoreObject* owner = OwnerOf(object);
        return owner && owner->typeId == ObjectType::Staff ? static_cast<Staff*>(owner)->sizePercent
                                                           : 0;
    }
    default:
        break;
    }
    if (IsNoteOrRest(object))
    {
        if (wantsSize)
            *sizeKind = static_cast<TimedObject*>(object)->size;
        return PercentOfStaffMeasure(OwnerOf(object));
    }
    ScoreObject* owner = OwnerOf(object);
    // An object hung on a note is two steps from its staff measure: its owner is the note, and the
    // note's owner is the cell that knows the staff.
    if (IsNoteOrRest(owner))
    {
        if (wantsSize && TakesNoteSize(object))
            *sizeKind = static_cast<TimedObject*>(owner)->size;
        owner = OwnerOf(owner);
    }
    return PercentOfStaffMeasure(owner);
}

double NoteSizeFactor(int sizeKind)
{
    switch (sizeKind)
    {
    case kSizePetite:
        return 0.75;
    case kSizeGrace:
        return 0.65;
    default:
        return 1.0;
    }
}

FontRef ResolveStyleFont(ViewDrawingState* view, ScoreObject* object, int music, int glyph, int table,
                         int slot, int sizeKind)
{
    int kind = sizeKind;
    const int percent = StyleStaffPercent(object, &kind);
    if (kind < 0)
        kind = kSizeNormal;
    if (music)
        return ResolveGlyphFont(view, glyph, kind, percent);
    return ResolveTextFont(view, percent, table, slot, kind);
}

win::HFONT FontForStyle(ViewDrawingState* view, ScoreObject* object, int music, int glyph, int table,
                        int slot, int sizeKind)
{
    return FontHandle(ResolveStyleFont(view, object, music, glyph, table, slot, sizeKind), view);
}
