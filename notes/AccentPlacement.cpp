/*
 * Computes where an accent stands relative to its chord and on which side. PlaceAccent serves new
 * accents and resets: it finds the palette rule for the glyph, lets the voices in the measure
 * override the side, and writes a point above or below. AutoFlipAccent serves existing accents: it
 * chooses the side again, exchanges the glyph for its counterpart where there is a pair, and
 * stores the new anchor. Both read system, staff and measure from the view's location or from
 * arguments, so these must describe the note's staff. Y grows down the page, and the fixed
 * distances are scaled to the staff's size.
 */
#include "notes/AccentPlacement.h"

#include "model/DocumentSettings.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "notes/AccentObject.h"
#include "notes/ChordNavigation.h"
#include "notes/LedgerLines.h"
#include "notes/NoteDrawing.h"
#include "notes/TimedObject.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace
{
constexpr int kStaccatoForm = 139;
constexpr int kLegatoForm = 140;
constexpr int kFirstTremolo = 213;
constexpr int kLastTremolo = 215;
constexpr int kAccentPlacementOrnamentsButton = 11;
// Above the chord: beyond an up stem, above the top head, and the
// lowest place over the staff's bottom line (first placement, flip).
constexpr int kPastStem = 96;
constexpr int kAboveHead = 192;
constexpr int kFlipAboveHead = 128;
constexpr int kLowestAbove = 640;
constexpr int kFlipLowestAbove = 576;
constexpr int kFlipBelowBottomLine = 192;
// Value codes: stemless from the whole note on, flagged below a quarter.
constexpr int kWholeCode = 12;
constexpr int kQuarterCode = 10;
constexpr int kFlaggedTremoloLimit = 128;

struct GlyphLength
{
    int glyph;
    int length;
};

// Used for each glyph without a row in the height table.
constexpr int kDefaultGlyphHeight = 320;
constexpr GlyphLength kAccentGlyphHeights[] = {
    {148, 256}, {217, 128}, {213, 256}, {214, 256}, {215, 256}, {142, 192},
    {144, 352}, {153, 256}, {146, 384}, {163, 448}, {164, 448}, {165, 448},
    {166, 448}, {167, 448},
};

// What a flipped accent keeps clear of the bottom line beyond the 192.
constexpr GlyphLength kFlipBelowExtra[] = {
    {146, 128}, {144, 64}, {149, 32}, {151, 32}, {138, 64}, {142, -32},
};

// Tremolo stroke offsets by glyph (213, 214, 215).
constexpr int kTremoloDownStemmed[] = {384, 432, 408};
constexpr int kTremoloDownStemless[] = {288, 368, 416};
// Negative because y grows downward: with the stem up the strokes lie above the anchor of the
// first note.
constexpr int kTremoloUpStemmed[] = {-256, -224, -152};
constexpr int kTremoloUpStemless[] = {-128, -160, -128};

// Accents palette selections by the side they go to.
constexpr int kAboveSelections[] = {2, 3, 4, 5, 7, 8, 9, 15, 16, 22};
// Selections 0 and 1 are in neither list, since PlaceAccent handles their glyphs 139 and 140
// before it asks for a side.
constexpr int kBelowSelections[] = {17, 18, 19, 20, 21, 23, 24, 10, 11, 12, 13, 14, 33};
constexpr int kBelowWhenStemUp = 6;
constexpr int kOrnamentBelow = 33;

template <std::size_t N> bool Holds(const int (&list)[N], int value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

template <std::size_t N> int LengthOf(const GlyphLength (&table)[N], int glyph, int fallback)
{
    for (const GlyphLength& row : table)
        if (row.glyph == glyph)
            return row.length;
    return fallback;
}

TimedObject* AccentPlacementTimed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

bool IsTremolo(int glyph)
{
    return glyph >= kFirstTremolo && glyph <= kLastTremolo;
}

// The sign of the length decides: -448 is a stem up and 448 a stem down, whatever stemUp says. The
// stemUp field counts only for length 0.
bool StemUp(const TimedObject* first)
{
    return first->stemLength < 0 || (first->stemLength == 0 && first->stemUp);
}

// A missing staff or a size of 0 counts as full size, so distances never shrink to nothing.
int Percent(const Staff* staff)
{
    return staff && staff->sizePercent ? staff->sizePercent : 100;
}

int Scaled(const Staff* staff, int value)
{
    return ScaleToStaff(Percent(staff), value);
}

// A note of the chord whose head is on the normal side of the stem, the
// given one when it is.
TimedObject* Undisplaced(TimedObject* note)
{
    if (!note->headFlipped)
        return note;
    // Walks from the first chord note and takes the first head that is not displaced. If all are
    // displaced the given note is returned, so the result is never null.
    for (ScoreObject* n = FirstChordNote(note); n; n = NextChordNote(n))
        if (TimedObject* t = AccentPlacementTimed(n); t && !t->headFlipped)
            return t;
    return note;
}

win::POINT AnchorOf(TimedObject* note, ScoreView* view)
{
    win::POINT p{};
    note->AnchorPoint(view, &p);
    return p;
}

// StaffOuterLines works in staff steps, so the bottom line follows the staff's own line count. The
// staff must not be null.
int BottomLineY(ScoreSystem* system, const Staff* staff)
{
    int top = 0;
    int bottom = 0;
    StaffOuterLines(staff->LineCount(), &top, &bottom);
    return staff->StepToY(system, bottom);
}

// Only notes count, so another voice that holds nothing but rests does not force a side. Without a
// current measure the answer is false.
bool OtherVoicesHoldNotes(ScoreView* view, int voice)
{
    StaffMeasure* cell = view->location.staffMeasure;
    for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
    {
        if (v == voice)
            continue;
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (o->typeId == ObjectType::Note)
                return true;
    }
    return false;
}

// With notes in other voices the upper voices go above, the lower below.
bool VoiceSideBelow(ScoreView* view, int voice, bool fallback)
{
    // Voices count from 0: with notes in another voice, 0 and 1 go above and 2 and up go below,
    // whatever the palette rule said. A voice that is alone keeps the fallback.
    return OtherVoicesHoldNotes(view, voice) ? voice >= 2 : fallback;
}

bool AccentSelectionBelow(int selection, bool stemUp)
{
    if (Holds(kAboveSelections, selection))
        return false;
    if (Holds(kBelowSelections, selection))
        return true;
    // Selection 6 goes below only under an up stem; any other selection missing from both lists
    // goes above.
    return selection == kBelowWhenStemUp && stemUp;
}

// The palette rules as one of two sources; the own-glyph source finds
// the glyph's row, the Notes palette its selected button.
AccentSource Resolve(AccentSource source, int glyph, int* selection)
{
    if (source == AccentSource::NotesPalette)
        source = gNTool.selected == kAccentPlacementOrnamentsButton ? AccentSource::Ornaments
                                                                    : AccentSource::Accents;
    // For an accent's own glyph both tables are tried; they share no glyph, so at most one
    // matches. If neither does, the selection stays -1, the source stays OwnGlyph, and PlaceAccent
    // starts from above.
    if (source == AccentSource::Accents)
        *selection = gATool.selected;
    else if (source == AccentSource::Ornaments)
        *selection = gETool.selected;
    else if ((*selection = AccentSelectionOfGlyph(glyph)) >= 0)
        source = AccentSource::Accents;
    else if ((*selection = OrnamentSelectionOfGlyph(glyph)) >= 0)
        source = AccentSource::Ornaments;
    return source;
}

int StemEndAbove(ScoreSystem* system, ScoreDocument* document, Staff* staff, TimedObject* first)
{
    // The stem is measured from the first note's head, and its length is taken without sign since
    // up stems are negative. A length of -448 puts the mark 448 + 96 = 544 units above the head,
    // before scaling.
    return NoteHeadY(system, document, staff, first) -
           Scaled(staff, std::abs(first->stemLength) + kPastStem);
}

int StemEndBelow(ScoreSystem* system, ScoreDocument* document, Staff* staff, TimedObject* first)
{
    // No margin is added here, because the callers add the glyph's height to the result.
    return NoteHeadY(system, document, staff, first) + Scaled(staff, std::abs(first->stemLength));
}

TimedObject* PlaceAbove(ScoreSystem* system, ScoreView* view, Staff* staff, TimedObject* first,
                        win::POINT* out)
{
    const win::POINT head = AnchorOf(first, view);
    int y = StemUp(first) ? StemEndAbove(system, view->document, staff, first)
                          : head.y - Scaled(staff, kAboveHead);
    // The smaller y is the higher place, so this keeps the mark at least 640 units over the bottom
    // line. With that line at 2000 on a full-size staff, a computed 1500 becomes 1360, while 1200
    // stays.
    y = std::min(y, BottomLineY(system, staff) - Scaled(staff, kLowestAbove));
    *out = {AnchorOf(Undisplaced(first), view).x, y};
    return first;
}

TimedObject* PlaceBelow(ScoreSystem* system, ScoreView* view, Staff* staff, TimedObject* first,
                        win::POINT* out, int glyph)
{
    TimedObject* last = AccentPlacementTimed(LastChordNote(first));
    if (!last)
        last = first;
    // x comes from a head on the normal side of the stem, so that a displaced second does not pull
    // the mark sideways; y still comes from the last note itself.
    const win::POINT bottom = AnchorOf(Undisplaced(last), view);
    int y = StemUp(first) ? AnchorOf(last, view).y
                          : StemEndBelow(system, view->document, staff, first);
    const int height = AccentGlyphHeight(staff, glyph);
    // The mark hangs its own height below the chord or the bottom line, whichever is lower. With
    // the chord at 1800, the line at 2000 and glyph 146 at full size, y is 2000 + 384 = 2384.
    y = std::max(y + height, BottomLineY(system, staff) + height);
    *out = {bottom.x, y};
    return last;
}

void PlaceAsStaccato(TimedObject* note, ScoreView* view, bool stemUp, win::POINT* out)
{
    const win::POINT at = AnchorOf(note, view);
    // Falls back to the note's own anchor when no position is found, so the output is always
    // filled in.
    if (!StaccatoLegatoPosition(note, view, at.x, at.y, stemUp ? 1 : 0, 0, out))
        *out = at;
}

int HeadWidth(ScoreDocument* document)
{
    const DocumentMusicFont* font = document ? MusicFontOfDocument(document) : nullptr;
    // Without a font the width is 0, which makes the sideways tremolo offsets 0 too and leaves the
    // strokes at the anchor's x.
    return font ? font->noteheadWidths[0][kNoteheadBlack] : 0;
}

// Gives only the height; the caller keeps its x. The distances above the chord are tighter than in
// PlaceAbove: 128 over the head instead of 192, and 576 over the bottom line instead of 640.
int FlippedY(ScoreView* view, Staff* staff, TimedObject* first, bool below, int glyph)
{
    ScoreSystem* system = view->location.system;
    ScoreDocument* document = view->document;
    const int bottomLine = BottomLineY(system, staff);
    if (!below)
    {
        const int y = StemUp(first) ? StemEndAbove(system, document, staff, first)
                                    : AnchorOf(first, view).y - Scaled(staff, kFlipAboveHead);
        return std::min(y, bottomLine - Scaled(staff, kFlipLowestAbove));
    }
    TimedObject* last = AccentPlacementTimed(LastChordNote(first));
    const int start = StemUp(first) ? AnchorOf(last ? last : first, view).y
                                    : StemEndBelow(system, document, staff, first);
    // The extra may be negative: glyph 146 keeps 192 + 128 = 320 units from the bottom line, glyph
    // 142 only 192 - 32 = 160.
    const int least = kFlipBelowBottomLine + LengthOf(kFlipBelowExtra, glyph, 0);
    return std::max(start + AccentGlyphHeight(staff, glyph), bottomLine + Scaled(staff, least));
}

// The flip of a pair glyph; false when the glyph has no pair.
bool FlipToVoiceSide(ScoreView* view, AccentObject* accent, TimedObject* note, win::POINT* p)
{
    int above = 0;
    int below = 0;
    if (!AccentFlipPair(accent->glyph, &above, &below))
        return false;
    TimedObject* first = AccentPlacementTimed(FirstChordNote(note));
    Staff* staff = view->location.staff;
    const bool up = StemUp(first);
    // A voice that is alone puts the mark on the side away from the stem: stem up means below.
    const bool toBelow = VoiceSideBelow(view, note->Voice(view), up);
    // The new glyph must be set before FlippedY runs, since height and clearance are looked up for
    // the glyph that will be drawn.
    accent->glyph = static_cast<std::uint16_t>(toBelow ? below : above);
    p->y = FlippedY(view, staff, first, toBelow, accent->glyph);
    // Staccato and legato have their own position rule, which replaces both x and y of the point
    // computed so far.
    if (accent->glyph == kStaccatoForm || accent->glyph == kLegatoForm)
        PlaceAsStaccato(note, view, up, p);
    return true;
}
} // namespace

int NoteHeadY(ScoreSystem* system, ScoreDocument* document, Staff* staff, TimedObject* note)
{
    if (!system || !staff || !note)
        return 0;
    if (note->crossStaff && document)
    {
        // Staves count from 1, so a note on staff 1 that crosses upward gives index 0 and finds no
        // staff. The note is then changed for good: its crossing is switched off, and later calls
        // use its own staff at once.
        const int index = staff->staffNumber + (note->crossToAbove ? -1 : 1);
        Staff* other = index >= 1 && index <= document->staffCount ? document->StaffAt(index)
                                                                    : nullptr;
        if (other)
            return other->StepToY(system, note->otherStaffPosition);
        // No staff there: the note stays on its own.
        note->crossStaff = 0;
        note->otherStaffPosition = note->staffPosition;
    }
    return staff->StepToY(system, note->staffPosition);
}

// Scaled to the staff: glyph 146 gives 384 and an unlisted one such as 139 gives 320 at 100
// percent.
int AccentGlyphHeight(Staff* staff, int glyph)
{
    return Scaled(staff, LengthOf(kAccentGlyphHeights, glyph, kDefaultGlyphHeight));
}

TimedObject* PlaceAccent(ScoreSystem* system, ScoreView* view, Staff* staff, TimedObject* note,
                         win::POINT* out, int glyph, int voice, AccentSource source)
{
    TimedObject* first = note ? AccentPlacementTimed(FirstChordNote(note)) : nullptr;
    // Null leaves the output point untouched, so callers must test the result before they use the
    // point.
    if (!system || !view || !staff || !first || !out)
        return nullptr;
    const bool up = StemUp(first);
    if (glyph == kStaccatoForm || glyph == kLegatoForm)
    {
        // Takes the note that was passed in, not the first of the chord, and returns that same
        // note.
        PlaceAsStaccato(note, view, up, out);
        return note;
    }
    int selection = -1;
    source = Resolve(source, glyph, &selection);
    bool below = false;
    if (source == AccentSource::Ornaments)
    {
        // Tremolo strokes follow the stem alone, so they leave before the voices get a say in the
        // side.
        if (IsTremolo(OrnamentPaletteGlyph(selection)))
            return PlaceTremoloMark(note, view, out, glyph);
        below = selection == kOrnamentBelow;
    }
    else if (source == AccentSource::Accents)
        below = AccentSelectionBelow(selection, up);
    // Comes last because notes in other voices outrank the palette's side, while the palette's
    // answer is only the fallback.
    below = VoiceSideBelow(view, voice, below);
    return below ? PlaceBelow(system, view, staff, first, out, glyph)
                 : PlaceAbove(system, view, staff, first, out);
}

TimedObject* PlaceTremoloMark(TimedObject* note, ScoreView* view, win::POINT* point, int glyph)
{
    TimedObject* first = note ? AccentPlacementTimed(FirstChordNote(note)) : nullptr;
    if (!first || !view || !point || !IsTremolo(glyph))
        return nullptr;
    // Safe as an index into the three-entry offset tables only because IsTremolo has limited the
    // glyph to 213..215.
    const int i = glyph - kFirstTremolo;
    const int m = HeadWidth(view->document);
    // Smaller codes are shorter values here: 12 and up have no stem, 10 and 11 have a stem but no
    // flag, and below 10 there is a flag.
    const bool stemmed = first->durationCode < kWholeCode;
    const bool flagged = first->durationCode < kQuarterCode;
    TimedObject* chosen = first;
    int dx = 0;
    int dy = 0;
    if (!StemUp(first))
    {
        // With the stem down the strokes hang from the last note of the chord; with the stem up
        // they are measured from the first.
        TimedObject* last = AccentPlacementTimed(LastChordNote(first));
        chosen = Undisplaced(last ? last : first);
        dy = stemmed ? kTremoloDownStemmed[i] : kTremoloDownStemless[i];
        // Fractions of the black head's width in whole numbers: a width of 320 gives 40 - 160 =
        // -120 with a stem and 80 without.
        dx = stemmed ? m / 8 - m / 2 : m / 4;
        if (flagged && dy <= kFlaggedTremoloLimit)
            dy = kFlaggedTremoloLimit;
    }
    else
    {
        chosen = Undisplaced(first);
        dy = stemmed ? kTremoloUpStemmed[i] : kTremoloUpStemless[i];
        // For the same width of 320 this gives 160 + 20 = 180 with a stem and 80 + 20 = 100
        // without.
        dx = stemmed ? m / 2 + m / 16 : m / 4 + m / 16;
        if (flagged && dy >= -kFlaggedTremoloLimit)
            dy = -kFlaggedTremoloLimit;
    }
    const Staff* staff = view->location.staff;
    const win::POINT at = AnchorOf(chosen, view);
    *point = {at.x + Scaled(staff, dx), at.y + Scaled(staff, dy)};
    return chosen;
}

int AutoFlipAccent(ScoreView* view, AccentObject* accent, win::POINT* point, int force)
{
    if (!view || !view->document || !accent || !point)
        return 0;
    // Force bypasses only this document option; the tests after it hold for forced calls too.
    if (!force && !(view->document->settings.engravingFlags & kAutoFlipAccents))
        return 0;
    const int glyph = accent->glyph;
    if (accent->PlacedByHand() || glyph >= AccentObject::kFirstFixedGlyph)
        return 0;
    TimedObject* note = AccentPlacementTimed(OwningNoteOrRest(accent));
    if (!note || !view->location.system || !view->location.staff)
        return 0;
    // All work is done on a copy, so the caller's point changes only when the accent really moves.
    win::POINT p = *point;
    // Tremolo strokes have no counterpart glyph to change to, so they are just placed again for
    // the present stem.
    if (IsTremolo(glyph))
        PlaceTremoloMark(note, view, &p, glyph);
    else if (!FlipToVoiceSide(view, accent, note, &p))
        return 0;
    // The result reports a changed point, not a changed glyph: FlipToVoiceSide may already have
    // exchanged the glyph when 0 is returned here.
    if (p.x == point->x && p.y == point->y)
        return 0;
    *point = p;
    accent->PointToAnchor(view, &p, &accent->anchor);
    return 1;
}
