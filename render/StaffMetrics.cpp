/*
 * Keeps the one shared music-font state, gMusicFontState, in step with the staff and note being
 * drawn. The staff-level functions select the music font and refill line and note-head widths from
 * document settings scaled by the staff's size percent. For a note of another size,
 * SelectNoteMusicFont saves that state, measures the note-heads in the font itself and switches
 * fonts; RestoreMusicFont puts everything back. A lock raised between those two calls stops the
 * staff-level functions from overwriting the note's values, so the pair must be balanced.
 */
#include "render/StaffMetrics.h"

#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/StyleFonts.h"
#include "render/ViewFontContext.h"
#include "render/ViewDrawingState.h"
#include "win/gdi.h"

MusicFontState gMusicFontState;

namespace
{

// Indexed by a note's size kind; a kind of 3 or more takes entry 0 where this is used.
constexpr int kSizeFactorPercent[3] = {100, 75, 65};
constexpr std::uint8_t kStateGlyphs[4] = {69, 70, 71, 72};
// Where the document keeps each of kStateGlyphs among its note-head widths.
constexpr int kDocumentWidthOf[4] = {kNoteheadBreve, kNoteheadWhole, kNoteheadHalf, kNoteheadBlack};

ScoreDocument* DocumentOf(Staff* staff, ViewDrawingState* view)
{
    if (view && view->document)
        return view->document;
    return staff ? staff->document : nullptr;
}

// The two line widths: the staff lines' and the stems'.
void LineWidthSettings(ScoreDocument* document, int* thick, int* thin)
{
    *thick = document ? document->settings.fixedMetrics[DocumentSettings::StaffLineWid] : 0;
    *thin = document ? document->settings.fixedMetrics[DocumentSettings::StemWid] : 0;
}

std::uint16_t AtLeast(int value, int floor)
{
    return static_cast<std::uint16_t>(value > floor ? value : floor);
}

// Never yields 0, because ApplyMusicFontState takes a thin width of 0 as a state not yet filled
// in.
std::uint16_t ThinWidth(int value)
{
    return static_cast<std::uint16_t>(value < 2 ? 1 : value);
}

// The floor of two pixels applies to the full and the half width alike, so they can draw closer
// together on a coarse device: l1 = 16 at 50 percent gives 8 and 4, but with px = 3 the results
// are 8 and 6.
void SetLineWidths(MusicFontState& state, int percent, int l1, int l2, int px)
{
    state.lineWidth = AtLeast(ScaleToStaff(percent, l1), 2 * px);
    state.halfLineWidth = AtLeast(ScaleToStaff(percent, l1 >> 1), 2 * px);
    state.thinLineWidth = ThinWidth(ScaleToStaff(percent, l2));
}

void SelectMusicFont(ViewDrawingState* view)
{
    if (!IsBadFontRef(gMusicFont))
        SelectViewFont(view, FontHandle(gMusicFont, view));
}

// Drops one reference of the staff-sized QuickFonts so that they are made
// again at the new size; the music fonts themselves stay, as they may be
// selected into the view's DCs at this moment.
void ReleaseStaffSizedFonts(ScoreDocument* document)
{
    if (!document)
        return;
    for (int slot = 0; slot < ScoreDocument::kDefaultTextStyles; ++slot)
    {
        const FontRef reference = document->textStyles[slot].fontReference;
        if (reference != gMusicFont && reference != gPetiteMusicFont &&
            reference != gGraceMusicFont)
            ReleaseFontVariant(reference);
    }
}

Staff* OwningStaff(ScoreObject* object)
{
    ScoreObject* owner = OwnerOf(object);
    return owner && owner->typeId == ObjectType::StaffMeasure
               ? static_cast<StaffMeasure*>(owner)->staff
               : nullptr;
}

} // namespace

void ResetMusicFontState()
{
    gMusicFontState = MusicFontState{};
}

// Multiplies before dividing so that small values survive; the division drops the fraction, so 33
// at 75 percent gives 24.
int ScaleToStaff(int percent, int value)
{
    return percent ? percent * value / 100 : value;
}

void ComputeStaffLineMetrics(Staff* staff, ViewDrawingState* view)
{
    // While SelectNoteMusicFont has a note size in force, the staff's values must not replace it.
    if (gMusicFontState.lock)
        return;
    ScoreDocument* document = DocumentOf(staff, view);
    const int p = staff ? staff->sizePercent : 0;
    int l1 = 0;
    int l2 = 0;
    LineWidthSettings(document, &l1, &l2);
    MusicFontState& state = gMusicFontState;
    SetLineWidths(state, p, l1, l2, ViewFontContextOf(view).pixelUnits);
    const DocumentMusicFont* fonts = document ? MusicFontOfDocument(document) : nullptr;
    // Without document fonts these widths become 0, which makes SelectNoteMusicFont measure the
    // glyphs even when size and percent already match.
    for (int i = 0; i < 4; ++i)
        state.noteheadWidths[i] = static_cast<std::uint16_t>(
            ScaleToStaff(p, fonts ? fonts->noteheadWidths[kSizeNormal][kDocumentWidthOf[i]] : 0));
    const int black = fonts ? fonts->noteheadWidths[kSizeNormal][kNoteheadBlack] : 0;
    // Taken from its own table entry here, whereas SelectNoteMusicFont halves the measured black
    // head.
    state.halfNoteheadWidth = static_cast<std::uint16_t>(
        ScaleToStaff(p, fonts ? fonts->noteheadWidths[kSizeNormal][kNoteheadHalfOfBlack] : 0));
    state.quarterNoteheadWidth = ThinWidth(ScaleToStaff(p, black >> 2));
    state.reference = gMusicFont;
    state.staffPercent = static_cast<std::uint8_t>(p);
    state.sizeKind = kSizeNormal;
    state.lock = 0;
    state.previousFont = nullptr;
}

// Text fonts are released only when the staff's percent differs from previousPercent, so walking
// staves of equal size keeps them.
void SelectStaffMetrics(Staff* staff, ViewDrawingState* view, int previousPercent)
{
    SelectMusicFont(view);
    if (staff && staff->sizePercent != previousPercent)
        ReleaseStaffSizedFonts(DocumentOf(staff, view));
    ComputeStaffLineMetrics(staff, view);
}

// Releases no staff-sized fonts, so it suits a return to a staff whose size is unchanged.
void ReselectStaffMetrics(Staff* staff, ViewDrawingState* view)
{
    SelectMusicFont(view);
    ComputeStaffLineMetrics(staff, view);
    SelectMusicFont(view);
}

// Has no earlier size to compare with, so it releases the staff-sized fonts for any staff with a
// nonzero percent.
void ResetStaffMetrics(Staff* staff, ViewDrawingState* view)
{
    SelectMusicFont(view);
    if (staff && staff->sizePercent)
        ReleaseStaffSizedFonts(DocumentOf(staff, view));
    ComputeStaffLineMetrics(staff, view);
}

// A return of 1 must be followed by RestoreMusicFont with the same saved state; on 0, saved has
// not been written and there is nothing to restore.
int SelectNoteMusicFont(ViewDrawingState* view, ScoreObject* object, MusicFontState* saved)
{
    Staff* staff = object ? OwningStaff(object) : nullptr;
    if (!view || !view->location.staff || !staff || !saved || !IsNoteOrRest(object))
        return 0;
    const int k = static_cast<TimedObject*>(object)->size;
    const int p = staff->sizePercent;
    MusicFontState& state = gMusicFontState;
    if (state.noteheadWidths[3] != 0 && state.sizeKind == k && state.staffPercent == p)
        return 0;
    *saved = state;
    // Raised after the copy to saved, so that restoring the copy also lowers the lock.
    ++state.lock;
    state.sizeKind = static_cast<std::int16_t>(k);
    state.staffPercent = static_cast<std::uint8_t>(p);

    const win::HDC dc = ViewMeasureDC(view);
    const win::HFONT font = FontHandle(ResolveStyleFont(view, object, 1, 72, -1, -1, -1), view);
    const DocumentMusicFont* fonts = MusicFontOfDocument(view->document);
    const MusicFontRecord* record = fonts && fonts->musicFontIndex != kOwnMusicFontRecord
                                        ? &gMusicFontTable[fonts->musicFontIndex]
                                        : nullptr;
    if (font && dc)
    {
        const win::HGDIOBJ old = win::SelectObject(dc, font);
        for (int i = 0; i < 4; ++i)
        {
            unsigned character = kStateGlyphs[i];
            // A mapped character of 0 means the font has no replacement and the standard glyph
            // number stays.
            if (record && record->baseMap[kStateGlyphs[i]].character)
                character = record->baseMap[kStateGlyphs[i]].character;
            win::INT width = 0;
            win::GetCharWidth(dc, character, character, &width);
            state.noteheadWidths[i] = static_cast<std::uint16_t>(width);
        }
        win::SelectObject(dc, old);
    }
    state.halfNoteheadWidth = static_cast<std::uint16_t>(state.noteheadWidths[3] >> 1);
    state.quarterNoteheadWidth = static_cast<std::uint16_t>(state.noteheadWidths[3] >> 2);

    int l1 = 0;
    int l2 = 0;
    LineWidthSettings(view->document, &l1, &l2);
    // The note factor comes before the staff percent: a setting of 16 for size 1 becomes 12, and
    // on a 50 percent staff 6, before the pixel floor.
    const int f = kSizeFactorPercent[k < 3 ? k : 0];
    SetLineWidths(state, p, l1 * f / 100, l2 * f / 100, ViewFontContextOf(view).pixelUnits);

    // Normal size keeps the reference that was in force; the other two kinds switch to the petite
    // or grace font.
    const FontRef references[3] = {saved->reference, gPetiteMusicFont, gGraceMusicFont};
    state.reference = references[k < 3 ? k : 0];
    // Given the global state itself, this copies no widths and just makes gMusicFont follow the
    // new reference.
    ApplyMusicFontState(view, &state);
    state.previousFont = SelectViewFont(view, FontHandle(state.reference, view));
    return 1;
}

void RestoreMusicFont(ViewDrawingState* view, const MusicFontState* saved)
{
    if (!saved)
        return;
    // Must be read before the assignment below, which replaces previousFont with the older saved
    // value.
    if (gMusicFontState.previousFont)
        SelectViewFont(view, gMusicFontState.previousFont);
    gMusicFontState = *saved;
    if (!IsBadFontRef(saved->reference))
        ApplyMusicFontState(view, saved);
}

void ApplyMusicFontState(ViewDrawingState* view, const MusicFontState* state)
{
    if (!state || IsBadFontRef(state->reference) || state->thinLineWidth == 0 ||
        state->lineWidth == 0)
        return;
    // Only widths are copied across; size kind, staff percent, thin width and lock of the current
    // state stay as they are.
    if (view && view->location.staff && state != &gMusicFontState)
    {
        MusicFontState& current = gMusicFontState;
        current.lineWidth = state->lineWidth;
        current.halfLineWidth = state->halfLineWidth;
        for (int i = 0; i < 4; ++i)
            current.noteheadWidths[i] = state->noteheadWidths[i];
        current.halfNoteheadWidth = state->halfNoteheadWidth;
        current.quarterNoteheadWidth = state->quarterNoteheadWidth;
    }
    gMusicFont = state->reference;
}
