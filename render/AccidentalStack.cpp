/*
 * Arranges the accidentals of a chord in columns left of its heads so that they do not collide.
 * Either stacking function first checks the previous chord, then places the notes one by one:
 * PlaceNoteAccidental takes the nearest column with room, records the accidental there and works
 * out its x. All steps share the global columns and extents. FillAccidentalExtents has to run
 * before stacking, since the room test reads its heights, and ResetAccidentalColumns before an
 * unrelated chord, since stacking does not clear every column itself.
 */
#include "render/AccidentalStack.h"

#include "model/DocumentSettings.h"
#include "model/ObjectChains.h"
#include "model/ObjectTypes.h"
#include "model/ScoreDocument.h"
#include "notes/AccidentalObject.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"
#include "render/GlyphMetrics.h"
#include "render/ViewDrawingState.h"

#include <algorithm>
#include <cstdlib>

// Slots of a column are filled from the front without gaps, so the first empty one ends a search.
AccidentalColumns gAccidentalColumns;
// Heights above and below the staff position in whole steps, indexed by accidental code.
AccidentalExtents gAccidentalExtents;

namespace
{
// Glyph metric units in one step of staffPosition.
constexpr int kStep = 64;
constexpr int kSharp = 1;
constexpr int kFlat = 3;
constexpr int kNatural = 5;
constexpr int kOpenParenthesis = 40;
constexpr int kCloseParenthesis = 41;
// Set in an accidental's flags when its x must stay as it is.
constexpr std::uint16_t kUserPlaced = 0x8000;
constexpr int kAttributeShift = 8;
// The attribute sits in bits 8 to 11 of the flags: 0x0100 shifted down by 8 gives 1, which is
// kParenthesised.
constexpr std::uint16_t kAttributeMask = 0x0F00;
constexpr int kParenthesised = 1;
constexpr int kFlippedHeadWidth = 76;
// Positions grow downwards, so the top of the staff is the smaller number.
constexpr int kTopOfStaff = -8;
constexpr int kBottomOfStaff = 0;
// Chords hold few heads; a longer run is only walked this far.
constexpr int kMaxChordNotes = 128;

TimedObject* Timed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

int CodeOf(ScoreObject* note)
{
    const int code = Timed(note)->accidentalCode;
    // Codes outside 1 to 5 count as no accidental, which also keeps them from indexing the extents
    // and glyph tables.
    return code >= kSharp && code <= kNatural ? code : 0;
}

AccidentalObject* AccidentalOf(ScoreObject* note)
{
    return static_cast<AccidentalObject*>(FindAttachedObject(note, ObjectType::Accidental, 0));
}

bool HasAccidental(ScoreObject* note)
{
    // The code alone is not enough: the attached object must exist too, because it holds the x.
    return note->typeId == ObjectType::Note && CodeOf(note) != 0 && AccidentalOf(note);
}

int CeilSteps(int units)
{
    // Rounds up: 64 units make 1 step, 65 make 2. Zero or less gives 0.
    return units <= 0 ? 0 : (units + kStep - 1) / kStep;
}

const GlyphMetricsEntry* GlyphsOf(ScoreDocument* document)
{
    DocumentMusicFont* font = document ? MusicFontOfDocument(document) : nullptr;
    return font ? font->glyphs : nullptr;
}

int Metric(const GlyphMetricsEntry* glyphs, int glyph, int index)
{
    // Without a music font the metrics are 0, so stacking still assigns columns.
    return glyphs ? glyphs[glyph].metrics.m[index] : 0;
}

int HalfWidth(const GlyphMetricsEntry* glyphs, int glyph)
{
    return glyphs ? glyphs[glyph].halfWidth : 0;
}

int Width(const GlyphMetricsEntry* glyphs, int glyph)
{
    return glyphs ? glyphs[glyph].width : 0;
}

int SpaceAfterAccidental(ScoreDocument* document)
{
    return document ? document->settings.fixedMetrics[DocumentSettings::Accident] : 0;
}

// The first empty slot of a column, or -1 when the column is full.
int FreeSlot(int column)
{
    for (int s = 0; s < AccidentalColumns::kSlots; ++s)
        if (gAccidentalColumns.slots[column][s].position == AccidentalSlot::kEmpty)
            return s;
    return -1;
}

void EnterHead(int column, int position, int width)
{
    const int s = FreeSlot(column);
    // A head without a slot is dropped; the full column refuses further accidentals anyway.
    if (s < 0)
        return;
    AccidentalSlot& slot = gAccidentalColumns.slots[column][s];
    slot.position = static_cast<std::int8_t>(position);
    slot.isHead = 1;
    slot.code = 0;
    slot.width = static_cast<std::uint16_t>(width);
}

void EmptyColumn(int column)
{
    for (AccidentalSlot& slot : gAccidentalColumns.slots[column])
        slot = AccidentalSlot{};
}

// The x of an accidental in a column: left of the space after it, of its
// parentheses, and of the widest head or sharp of every column before.
int ColumnX(ScoreDocument* document, const GlyphMetricsEntry* glyphs, int column, bool parenthesised,
            bool noteParentheses)
{
    const int space = SpaceAfterAccidental(document);
    // With a space of 20 and a sharp of half width 30 in column 0, an accidental in column 1 gets
    // -20 - 2 * 30 = -80.
    int x = -space;
    if (parenthesised)
    {
        x -= Width(glyphs, kOpenParenthesis);
        // When the note itself is in parentheses, only the width of the opening one is set aside.
        if (!noteParentheses)
            x -= Width(glyphs, kCloseParenthesis);
    }
    for (int k = 0; k < column; ++k)
    {
        const AccidentalSlot* found = nullptr;
        for (const AccidentalSlot& slot : gAccidentalColumns.slots[k])
        {
            if (slot.position == AccidentalSlot::kEmpty)
                break;
            // The first head or sharp in slot order sets the column's width; a column with neither
            // counts as one space.
            if (slot.isHead || slot.code == kSharp)
            {
                found = &slot;
                break;
            }
        }
        x -= found ? 2 * found->width : space;
    }
    return x;
}

// Aligns a glyph on the geometry of the sharp.
int AlignOnSharp(const GlyphMetricsEntry* glyphs, int glyph, int x)
{
    const int sharp = kFirstAccidentalGlyph;
    const int sharpShape = Metric(glyphs, sharp, kGlyphLeftBearing) - HalfWidth(glyphs, sharp) +
                           Metric(glyphs, sharp, 8);
    const int ownShape = Metric(glyphs, glyph, 8) + Metric(glyphs, glyph, kGlyphLeftBearing) -
                         HalfWidth(glyphs, glyph);
    // Shifts the glyph by the difference between the two shapes, which is 0 for the sharp itself.
    return x + sharpShape - ownShape;
}

// The chord's notes in list order (top first).
int ChordNotes(ScoreObject* chord, ScoreObject** out)
{
    int count = 0;
    for (ScoreObject* n = FirstChordNote(chord); n && count < kMaxChordNotes; n = NextChordNote(n))
        out[count++] = n;
    return count;
}

// Places the pending notes with accidentals in the order the stacking asks:
// the top-most, the bottom-most, then the rest from the top. Answers the
// parenthesised flag of any placed.
int PlaceRemaining(ScoreDocument* document, ScoreObject** notes, bool* pending, int count,
                   bool onlyUnflipped, int apply)
{
    auto eligible = [&](int i)
    { return pending[i] && HasAccidental(notes[i]) && (!onlyUnflipped || !Timed(notes[i])->headFlipped); };
    int parenthesised = 0;
    auto place = [&](int i)
    {
        parenthesised |= PlaceNoteAccidental(document, notes[i], apply);
        pending[i] = false;
    };
    // Order matters because each note takes the first column with room. Four eligible notes 0 to 3
    // are placed as 0, 3, 1, 2, so the outer ones get the inner columns and the middle ones move
    // left if they clash.
    for (int i = 0; i < count; ++i)
        if (eligible(i))
        {
            place(i);
            break;
        }
    for (int i = count - 1; i >= 0; --i)
        if (eligible(i))
        {
            place(i);
            break;
        }
    for (int i = 0; i < count; ++i)
        if (eligible(i))
            place(i);
    return parenthesised;
}

int StackResult(bool any, int parenthesised)
{
    if (!any)
        return 0;
    // A tucked chord answers only the parentheses flag, so 0 does not prove that nothing was
    // placed.
    if (gAccidentalColumns.tuck)
        return parenthesised;
    int last = 0;
    for (int k = 0; k < AccidentalColumns::kColumns; ++k)
        for (const AccidentalSlot& slot : gAccidentalColumns.slots[k])
            if (slot.position != AccidentalSlot::kEmpty && !slot.isHead)
                last = std::max(last, k);
    // With parentheses and accidentals in columns 0 and 1 this gives 1 + 2 + 1 = 4.
    return 1 + 2 * parenthesised + last;
}

// Steps shared by both directions; false when the stacking ends with 0.
bool StartStacking(ScoreObject* chord, ScoreObject** notes, bool* pending, int* count)
{
    // Must come before any slot is filled, because the check borrows column 0 and empties it.
    CheckAccidentalsAgainstPreviousChord(chord);
    *count = ChordNotes(chord, notes);
    // An empty chord does not count as all flipped; it ends in the branch without accidentals,
    // which clears tuck.
    bool allFlipped = *count > 0;
    bool any = false;
    for (int i = 0; i < *count; ++i)
    {
        allFlipped = allFlipped && Timed(notes[i])->headFlipped;
        any = any || HasAccidental(notes[i]);
        pending[i] = true;
    }
    if (allFlipped)
        return false;
    if (!any)
    {
        gAccidentalColumns.tuck = 0;
        return false;
    }
    return true;
}
} // namespace

void ResetAccidentalColumns()
{
    gAccidentalColumns = AccidentalColumns{};
}

void FillAccidentalExtents(const GlyphMetricsEntry* glyphs)
{
    gAccidentalExtents = AccidentalExtents{};
    if (!glyphs)
        return;
    for (int code = kSharp; code <= kNatural; ++code)
    {
        const GlyphMetricsRecord& m = glyphs[kFirstAccidentalGlyph + code - 1].metrics;
        const int top = m.m[4];
        const int depth = m.m[kGlyphDepth];
        gAccidentalExtents.reach[code] = static_cast<std::uint8_t>(CeilSteps(top));
        // The flat's upward height is rounded down, so it may sit closer below its neighbour: a
        // top of 100 units counts as 1 step for a flat and 2 for the others. reach keeps the
        // rounded-up value for the flat as well.
        gAccidentalExtents.up[code] =
            static_cast<std::uint8_t>(code == kFlat ? std::max(0, top) / kStep : CeilSteps(top));
        gAccidentalExtents.down[code] = static_cast<std::uint8_t>(CeilSteps(depth));
    }
}

int AccidentalColumnHasRoom(int column, ScoreObject* note)
{
    if (column < 0 || column >= AccidentalColumns::kColumns || !IsNoteOrRest(note))
        return 0;
    const int code = CodeOf(note);
    // Nothing has to be drawn, so any valid column will do.
    if (code == 0)
        return 1;
    const int p = Timed(note)->staffPosition;
    for (const AccidentalSlot& slot : gAccidentalColumns.slots[column])
    {
        if (slot.position == AccidentalSlot::kEmpty)
            return 1;
        const int q = slot.position;
        // One step comes off an accidental's height, so two accidentals of 3 steps up and down
        // need 3 + 2 = 5 steps between them. A head counts 1 step each way, so the same accidental
        // needs 4 from it.
        const int slotUp = slot.isHead ? 1 : gAccidentalExtents.up[slot.code] - 1;
        const int slotDown = slot.isHead ? 1 : gAccidentalExtents.down[slot.code] - 1;
        // The note's upward height counts against a slot above it, its downward height against one
        // below or level with it.
        if (q < p ? p - q < gAccidentalExtents.up[code] + slotDown
                  : q - p < gAccidentalExtents.down[code] + slotUp)
            return 0;
    }
    // Every slot is taken: a full column has no room left.
    return 0;
}

int PlaceNoteAccidental(ScoreDocument* document, ScoreObject* note, int apply)
{
    if (!IsNoteOrRest(note))
        return 0;
    TimedObject* t = Timed(note);
    AccidentalObject* accidental = AccidentalOf(note);
    const int code = CodeOf(note);
    if (!accidental || code == 0)
        return 0;
    int column = 0;
    // Columns are tried from the heads outwards. If none has room the result is 0, and neither the
    // slots nor the x change.
    while (column < AccidentalColumns::kColumns && !AccidentalColumnHasRoom(column, note))
        ++column;
    if (column == AccidentalColumns::kColumns)
        return 0;
    const GlyphMetricsEntry* glyphs = GlyphsOf(document);
    const int glyph = kFirstAccidentalGlyph + code - 1;
    // FreeSlot cannot give -1 here: for a note with an accidental, the room test succeeds only on
    // reaching an empty slot.
    AccidentalSlot& slot = gAccidentalColumns.slots[column][FreeSlot(column)];
    slot.position = t->staffPosition;
    slot.isHead = 0;
    slot.code = static_cast<std::uint8_t>(code);
    slot.width = static_cast<std::uint16_t>(std::max<int>(slot.width, HalfWidth(glyphs, glyph)));
    gAccidentalColumns.lastColumn = column;

    const bool noteParentheses = t->parentheses != 0;
    const bool parenthesised =
        ((accidental->flags & kAttributeMask) >> kAttributeShift) == kParenthesised ||
        noteParentheses;
    int x = accidental->anchor.dx;
    // An accidental placed by the user keeps its x but still fills a slot and counts towards
    // largestOffset.
    if (!(accidental->flags & kUserPlaced))
    {
        x = AlignOnSharp(glyphs, glyph,
                         ColumnX(document, glyphs, column, parenthesised, noteParentheses));
        // With apply 0 the columns and maxima are worked out while the accidental object stays
        // unchanged.
        if (apply)
            accidental->anchor.dx = static_cast<std::int16_t>(x);
    }
    gAccidentalColumns.largestOffset = std::max(gAccidentalColumns.largestOffset, std::abs(x));
    gAccidentalColumns.largestHalfWidth =
        std::max(gAccidentalColumns.largestHalfWidth, HalfWidth(glyphs, glyph));
    return parenthesised ? 1 : 0;
}

// Decides whether the accidentals may tuck in against the previous chord. It can only clear tuck,
// so the flag has to be set beforehand, and one note that fails settles it for the whole chord.
void CheckAccidentalsAgainstPreviousChord(ScoreObject* note)
{
    ScoreObject* before = PreviousChord(FirstChordNote(note));
    if (!before || before->typeId != ObjectType::Note)
    {
        gAccidentalColumns.tuck = 0;
        return;
    }
    ScoreObject* previousFirst = FirstChordNote(before);
    EmptyColumn(0);
    for (ScoreObject* n = previousFirst; n; n = NextChordNote(n))
        EnterHead(0, Timed(n)->staffPosition, 0);
    // Chord lists run from the top, so the last note is the lowest.
    const int lowest = Timed(LastChordNote(previousFirst))->staffPosition;
    const bool previousUp = Timed(previousFirst)->stemUp != 0;
    // A flat needs one step more above it while it is tested against the previous heads. The loop
    // ends through its condition and does not return, so the value is always restored below.
    ++gAccidentalExtents.up[kFlat];
    for (ScoreObject* n = FirstChordNote(note); n && gAccidentalColumns.tuck; n = NextChordNote(n))
    {
        if (!HasAccidental(n))
            continue;
        const int p = Timed(n)->staffPosition;
        // A note that lies beyond the same edge of the staff as the previous chord's lowest head
        // rules out tucking.
        bool clears = !(p < kTopOfStaff && lowest < kTopOfStaff) &&
                      !(p > kBottomOfStaff && lowest > kBottomOfStaff);
        // After an upward stem the accidental must pass below the whole chord: with reach 3 and
        // the lowest head at -4, position 0 passes (4 >= 4) and -1 fails. Otherwise it only has to
        // miss each head.
        if (clears && previousUp)
            clears = p - lowest >= gAccidentalExtents.reach[CodeOf(n)] + 1;
        else if (clears)
            clears = AccidentalColumnHasRoom(0, n) != 0;
        if (!clears)
            gAccidentalColumns.tuck = 0;
    }
    --gAccidentalExtents.up[kFlat];
    // Leaves column 0 free for the chord's own heads and accidentals.
    EmptyColumn(0);
}

int StackAccidentalsStemUp(ViewDrawingState* view, ScoreObject* chord, int apply)
{
    ScoreObject* notes[kMaxChordNotes];
    bool pending[kMaxChordNotes];
    int count = 0;
    if (!IsNoteOrRest(chord) || !StartStacking(chord, notes, pending, &count))
        return 0;
    ScoreDocument* document = view ? view->document : nullptr;
    int parenthesised = 0;
    // Flipped heads get their accidentals first and so the inner columns; clearing pending keeps
    // PlaceRemaining from placing them twice.
    for (int i = 0; i < count; ++i)
        if (Timed(notes[i])->headFlipped && HasAccidental(notes[i]))
        {
            parenthesised |= PlaceNoteAccidental(document, notes[i], apply);
            pending[i] = false;
        }
    parenthesised |= PlaceRemaining(document, notes, pending, count, false, apply);
    return StackResult(true, parenthesised);
}

int StackAccidentalsStemDown(ViewDrawingState* view, ScoreObject* chord, int apply)
{
    ScoreObject* notes[kMaxChordNotes];
    bool pending[kMaxChordNotes];
    int count = 0;
    if (!IsNoteOrRest(chord) || !StartStacking(chord, notes, pending, &count))
        return 0;
    ScoreDocument* document = view ? view->document : nullptr;
    // Heads left of a downward stem take room in the first column.
    for (int i = 0; i < count; ++i)
        if (Timed(notes[i])->headFlipped)
            EnterHead(0, Timed(notes[i])->staffPosition, kFlippedHeadWidth);
    // The heads are entered only after StartStacking, which can empty column 0. Accidentals of
    // unflipped heads go first, and those of the flipped ones take the room that is left.
    int parenthesised = PlaceRemaining(document, notes, pending, count, true, apply);
    for (int i = 0; i < count; ++i)
        if (pending[i] && HasAccidental(notes[i]))
            parenthesised |= PlaceNoteAccidental(document, notes[i], apply);
    return StackResult(true, parenthesised);
}
