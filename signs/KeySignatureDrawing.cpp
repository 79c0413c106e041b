/*
 * Works out where the sharps, flats and cancelling naturals of a key signature stand, then draws
 * or measures them. A key is a number around kNoAccidentalsKey: the distance above it counts
 * sharps, the distance below it flats. KeyReferenceY fixes one line for the clef,
 * KeyAccidentalOffset gives an accidental's drop from that line, and DrawKeyAccidentals joins the
 * two for a run of equal glyphs. DrawKeyChange (a change inside a measure) and DrawKeySignature (a
 * system's row) both go through that routine. y grows downwards, so a positive offset is lower on
 * the staff.
 */
#include "signs/KeySignatureDrawing.h"

#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFonts.h"
#include "render/SignChanges.h"
#include "render/ViewFontContext.h"
#include "signs/ClefTable.h"
#include "signs/KeySignatureObject.h"
#include "view/ScoreView.h"
#include "win/gdi.h"

#include <algorithm>
#include <cstdlib>

const std::int8_t kFlatKeySteps[kKeyAccidentalsMax] = {4, 1, 5, 2, 6, 3, 7};
const std::int8_t kSharpKeySteps[kKeyAccidentalsMax] = {0, 3, -1, 2, 5, 1, 4};

namespace
{
// Eight staff steps of kKeyStep, 8 x 64, from the bottom line up to the top line.
constexpr int kTopLineFromBottom = 512;
// Seven staff steps, 7 x 64.
constexpr int kOctave = 448;
constexpr int kBlackBoxWidth = 8;
// Layout flags: naturals cancel the accidentals a key change drops.
constexpr std::uint16_t kKeyCancellation = 0x0030;

// Octave moves of the C clefs, one bit per accidental index.
struct OctaveMove
{
    int clef;
    std::uint8_t sharpsDown;
    std::uint8_t sharpsUp;
    std::uint8_t flatsDown;
    std::uint8_t flatsUp;
};
constexpr OctaveMove kOctaveMoves[] = {
    {1, 0x05, 0, 0, 0},     // tenor: sharps 0 and 2 down
    {10, 0, 0x50, 0, 0x55}, // soprano: sharps 4 and 6 up, even flats up
    {12, 0, 0x50, 0, 0x55}, // mezzo soprano, as the soprano
    {14, 0x2F, 0, 0x2A, 0}, // baritone (C): sharps 0-3 and 5, odd flats down
};

int StaffPercent(ScoreView* view)
{
    return view && view->location.staff ? view->location.staff->sizePercent : 0;
}

// A natural borrows the sharp's box, so naturals stand as far apart as sharps do. The eighth is
// cut to a whole number: a box of 40 gives 40 + 5 = 45.
int Spacing(const DocumentMusicFont* font, int glyph)
{
    const int boxGlyph = glyph == kNaturalGlyph ? kSharpGlyph : glyph;
    const int box = font->glyphs[boxGlyph].metrics.m[kBlackBoxWidth];
    return box + box / 8;
}

bool KeyCancellationOn(ScoreDocument* document)
{
    return document && (document->settings.layoutFlags & kKeyCancellation) != 0;
}
} // namespace

// Positive values put the reference line below the top line: clef 2 gives 64, one step down. A
// clef without a case gets 0, the top line itself.
int KeyClefOffset(int clef)
{
    switch (clef)
    {
    case 1:
        return -64;
    case 2:
        return 64;
    case 3:
    case 8:
    case 9:
        return 128;
    case 4:
        return 256;
    case 10:
        return 320;
    case 12:
        return 192;
    case 14:
        return -192;
    default:
        return 0;
    }
}

// With the bottom line at 1000 and a full-size staff, clef 2 gives 1000 + (64 - 512) = 552, one
// step below the top line at 488.
int KeyReferenceY(int bottomLineY, int clef, int percent)
{
    return bottomLineY + ScaleByStaffPercent(KeyClefOffset(clef) - kTopLineFromBottom, percent);
}

// The index has to lie in 0 .. 6 for the step tables and the bit masks alike; outside that range
// the offset is 0. With clef 1, sharp 2 starts at -1 x 64 = -64, finds bit 2 set in 0x05 and ends
// an octave lower at -64 + 448 = 384. A clef missing from kOctaveMoves keeps the plain steps.
int KeyAccidentalOffset(int clef, int key, int index)
{
    if (index < 0 || index >= kKeyAccidentalsMax || key == kNoAccidentalsKey)
        return 0;
    const bool sharps = key > kNoAccidentalsKey;
    int offset = (sharps ? kSharpKeySteps : kFlatKeySteps)[index] * kKeyStep;
    const unsigned bit = 1u << index;
    for (const OctaveMove& move : kOctaveMoves)
    {
        if (move.clef != clef)
            continue;
        if ((sharps ? move.sharpsDown : move.flatsDown) & bit)
            offset += kOctave;
        if ((sharps ? move.sharpsUp : move.flatsUp) & bit)
            offset -= kOctave;
    }
    return offset;
}

// From 4 sharps to 2 the answer is 2, so the naturals begin at the third sharp's place. It is 0
// when the keys lie on different sides, when the new key is empty and when it is not the smaller
// one.
int KeptAccidentals(int prev, int next)
{
    if (prev > kNoAccidentalsKey && next > kNoAccidentalsKey && next < prev)
        return next - kNoAccidentalsKey;
    if (prev < kNoAccidentalsKey && next < kNoAccidentalsKey && next > prev)
        return kNoAccidentalsKey - next;
    return 0;
}

int KeyChangeRuns(int prev, int next, bool cancel, KeyGlyphRun runs[2])
{
    const int k = kNoAccidentalsKey;
    // True for fewer accidentals on the same side, for none at all after some, and for a swap
    // between sharps and flats. Going from 1 sharp to 3, or repeating a key, leaves it false.
    const bool drops = (prev > next && next >= k) || (prev < k && k <= next) ||
                       (prev > k && k > next) || (prev < next && next < k);
    int count = 0;
    // From 4 sharps to 2 this gives naturals 2 .. 3 at the old key's places, and the run after it
    // sharps 0 .. 1. The order matters, because the runs are drawn from left to right as stored.
    if (cancel && drops)
        runs[count++] = {kNaturalGlyph, prev, KeptAccidentals(prev, next), std::abs(prev - k)};
    if (next != k)
        runs[count++] = {next > k ? kSharpGlyph : kFlatGlyph, next, 0, std::abs(next - k)};
    return count;
}

// With an advance of 50 and a spacing of 45, three glyphs take 50 + 2 x 45 = 140. DrawKeyChange
// reaches the same width for a single run, so the two have to change together.
int KeySignatureGlyphsWidth(ScoreDocument* document, int glyph, int count)
{
    const DocumentMusicFont* font = MusicFontOfDocument(document);
    if (!font || count < 1 || glyph < 0 || glyph >= kGlyphCodes)
        return 0;
    return font->glyphs[glyph].metrics.m[kGlyphAdvance] + (count - 1) * Spacing(font, glyph);
}

// x is the centre of the first glyph, for the drawn glyph and for its box alike. The x returned
// already includes the spacing behind the last glyph, so another run can go on from there; an
// empty range gives x back unchanged.
int DrawKeyAccidentals(ScoreView* view, int x, int yRef, int clef, int key, int glyph, int first,
                       int end, win::RECT* rect)
{
    const DocumentMusicFont* font = MusicFontOfDocument(view ? view->document : nullptr);
    if (!font || glyph < 0 || glyph >= kGlyphCodes)
        return x;
    const int percent = StaffPercent(view);
    const GlyphMetricsRecord& metrics = font->glyphs[glyph].metrics;
    const int half = metrics.m[kGlyphAdvance] / 2;
    const ViewFontContext context = ViewFontContextOf(view);
    const win::HDC dc = context.outputDC ? context.outputDC : context.attributeDC;
    const std::uint8_t character = static_cast<std::uint8_t>(glyph);
    for (int i = std::max(first, 0); i < std::min(end, kKeyAccidentalsMax); ++i)
    {
        const int y = yRef + ScaleByStaffPercent(KeyAccidentalOffset(clef, key, i), percent);
        if (rect)
        {
            const win::RECT box{x - half, y - metrics.m[kGlyphBlackHeight] - metrics.m[kGlyphDepth],
                                x + half, y + metrics.m[kGlyphDepth]};
            rect->left = std::min(rect->left, box.left);
            rect->top = std::min(rect->top, box.top);
            rect->right = std::max(rect->right, box.right);
            rect->bottom = std::max(rect->bottom, box.bottom);
        }
        else if (dc)
        {
            // The alignment makes x the centre and y the baseline, and is put back after the glyph
            // so that the DC keeps its own setting.
            const win::UINT old = win::SetTextAlign(dc, win::TA_BASELINE | win::TA_CENTER);
            DrawMusicGlyphs(view, nullptr, &character, 1, x, y, -1);
            win::SetTextAlign(dc, old);
        }
        x += Spacing(font, glyph);
    }
    return x;
}

// KeyAt at the change's tick supplies the key being left, code the new one. When no glyph results,
// as under a tab clef, x comes back unchanged, which KeySignatureObject::Extent reads as a width
// of 0.
int DrawKeyChange(KeySignatureObject* change, ScoreView* view, int x, int y, win::RECT* rect)
{
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    const DocumentMusicFont* font = MusicFontOfDocument(view ? view->document : nullptr);
    if (!change || !cell || !font)
        return x;
    const int tick = change->anchor.tick;
    const int clef = cell->ClefAt(tick);
    if (IsTabClef(clef))
        return x;
    const int yRef = KeyReferenceY(y, clef, StaffPercent(view));
    KeyGlyphRun runs[2];
    const int count =
        KeyChangeRuns(cell->KeyAt(tick), change->code, KeyCancellationOn(view->document), runs);
    int lastGlyph = -1;
    for (int r = 0; r < count; ++r)
    {
        if (runs[r].first >= runs[r].end)
            continue;
        x = DrawKeyAccidentals(view, x, yRef, clef, runs[r].key, runs[r].glyph, runs[r].first,
                               runs[r].end, rect);
        lastGlyph = runs[r].glyph;
    }
    // The signature ends with the last glyph's own width, not its spacing.
    if (lastGlyph >= 0)
        x += font->glyphs[lastGlyph].metrics.m[kGlyphAdvance] - Spacing(font, lastGlyph);
    return x;
}

// The reference line is scaled by the staff found through the index, but DrawKeyAccidentals scales
// by the staff at the view's location, so both have to be the same staff.
void DrawKeySignature(ScoreView* view, ScoreSystem* system, int staff, int slot, int key,
                      int previousPlusOne)
{
    ScoreDocument* document = view ? view->document : nullptr;
    Staff* record = document ? document->StaffAt(staff) : nullptr;
    const int measure = system ? SystemMeasureAtSlot(system, slot) : 0;
    StaffMeasure* cell = record ? record->MeasureAt(measure) : nullptr;
    MeasureXRecord* place =
        cell ? MeasureXRecordAt(view, SystemRecordRow(system, view), slot) : nullptr;
    if (!place || IsTabClef(cell->Clef()))
        return;
    const int bottom = system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
    const int yRef = KeyReferenceY(bottom, cell->Clef(), record->sizePercent);
    const int x0 = system->x + place->startX;
    // The shift by one lets key index 0 be told apart from a call that wants no naturals.
    if (previousPlusOne)
    {
        const int previous = previousPlusOne - 1;
        if (previous == kNoAccidentalsKey)
            return;
        // Nothing here tests that the new key drops an accidental: from 1 sharp to 3,
        // KeptAccidentals gives 0 and one natural would be drawn. The caller has to ask for
        // naturals only where they are due.
        DrawKeyAccidentals(view, x0 + place->naturalsX, yRef, cell->Clef(), previous, kNaturalGlyph,
                           KeptAccidentals(previous, key), std::abs(previous - kNoAccidentalsKey),
                           nullptr);
        return;
    }
    if (key == kNoAccidentalsKey)
        return;
    DrawKeyAccidentals(view, x0 + place->keyX, yRef, cell->Clef(), key,
                       key > kNoAccidentalsKey ? kSharpGlyph : kFlatGlyph, 0,
                       std::abs(key - kNoAccidentalsKey), nullptr);
}
