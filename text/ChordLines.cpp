/*
 * Builds the line object that hangs on a chord and works out where it starts and how far it runs.
 * AttachLineToChord drives the rest: it refuses a chord that has a line, creates a LineObject
 * through the document, measures the chord with WalkChord, then sets start, dx and dy by the kind
 * of glyph. Positions come from the notes' anchor points in the view, so view->location must stand
 * in the chord's staff and measure. Y grows downwards, so a smaller y is higher on the page.
 */
#include "text/ChordLines.h"

#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/AccidentalCommands.h"
#include "notes/ChordNavigation.h"
#include "notes/TimedObject.h"
#include "render/GlyphMetrics.h"
#include "render/StaffMetrics.h"
#include "text/LineObject.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"

#include <algorithm>

namespace
{
// The arpeggio reaches this far past the outer notes; a shorter one than
// kShortestArpeggio reaches kShortArpeggioHalf each way from the top note.
constexpr int kArpeggioOverhang = 64;
constexpr int kShortestArpeggio = 256;
constexpr int kShortArpeggioHalf = 256;
// Glissando: the fallback end and the shortest length.
constexpr int kGlissandoFallback = 256;
constexpr int kShortestGlissando = 256;
// Trill line: its height over the note, the staff step it stays above at
// least, and its length.
constexpr int kTrillRise = 256;
constexpr int kTrillStep = -12;
constexpr int kTrillLength = 512;
constexpr std::uint8_t kChordLineWidthCode = 1;
constexpr int kBlackNoteheadGlyph = 72;

// Palette indexes of the chord lines that are not arpeggios.
constexpr int kSolidGlissandoIndexes[] = {12, 28};
constexpr int kWavyGlissandoIndexes[] = {11, 27};
constexpr int kTrillLineIndex = 9;

template <std::size_t N> bool IsOneOf(const int (&table)[N], int value)
{
    return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

TimedObject* Next(TimedObject* note)
{
    ScoreObject* next = NextChordNote(note);
    return IsNoteOrRest(next) ? static_cast<TimedObject*>(next) : nullptr;
}

struct ChordExtent
{
    win::POINT top{};
    win::POINT bottom{};
    // A head set on the other side of a down stem, and an accidental.
    bool flippedHead = false;
    bool accidental = false;
};

// Notes run from the top of the chord down, so the first with an anchor point gives top and the
// last gives bottom; a single note gives the same point twice. Without any anchor point both stay
// at 0,0. The flags are gathered from every note, placed or not.
ChordExtent WalkChord(ScoreView* view, TimedObject* first)
{
    ChordExtent extent;
    bool any = false;
    for (TimedObject* n = first; n; n = Next(n))
    {
        win::POINT p{};
        if (n->AnchorPoint(view, &p))
        {
            if (!any)
                extent.top = p;
            extent.bottom = p;
            any = true;
        }
        extent.flippedHead = extent.flippedHead || (!n->stemUp && n->headFlipped);
        extent.accidental = extent.accidental || n->accidentalCode != 0;
    }
    return extent;
}

// The anchor point of the first object after the chord: the next chord of
// the voice, or the voice's first object in the next measure.
bool NextChordPoint(ScoreView* view, TimedObject* first, win::POINT* out)
{
    const ViewLocation& at = view->location;
    StaffMeasure* cell = nullptr;
    ScoreObject* next = NextChordAcrossMeasures(LastChordNote(first), at.staff, at.measureIndex,
                                                first->Voice(view), &cell);
    if (!IsNoteOrRest(next))
        return false;
    auto* timed = static_cast<TimedObject*>(next);
    if (!cell)
        return timed->AnchorPoint(view, out) != 0;
    ScoreSystem* system = SystemOfMeasure(view, at.measureIndex + 1);
    if (!system)
        return false;
    // The next chord is in the following measure, maybe in another system. Its point depends on
    // the view's location, so the view is moved there for the one call and put back whether or not
    // a point was found.
    ViewLocation saved;
    SaveViewLocation(&saved, view);
    SetViewLocationInSystem(view, system, at.staffIndex, at.measureIndex + 1);
    const bool found = timed->AnchorPoint(view, out) != 0;
    RestoreViewLocation(&saved);
    return found;
}
} // namespace

int ChordLineHeadWidth(ScoreView* view)
{
    const DocumentMusicFont* font =
        view && view->document ? MusicFontOfDocument(view->document) : nullptr;
    int width = font ? font->noteheadWidths[0][kNoteheadBlack] : 0;
    if (width <= 0)
        width = NoteheadWidth();
    // Before anything was drawn: the program's own font at normal size.
    if (width <= 0)
        if (const GlyphMetricsEntry* glyphs = BuiltInGlyphMetrics())
            width = glyphs[kBlackNoteheadGlyph].width;
    return width;
}

bool ChordHasLine(TimedObject* note)
{
    for (TimedObject* n = note ? static_cast<TimedObject*>(FirstChordNote(note)) : nullptr; n;
         n = Next(n))
        for (ScoreObject* a = n->attached ? n->attached->First() : nullptr; a; a = a->next)
            if (a->typeId == ObjectType::Line)
                return true;
    return false;
}

void PlaceArpeggio(ScoreView* view, TimedObject* first, win::POINT* start, int* dy)
{
    const ChordExtent chord = WalkChord(view, first);
    const int k = ChordLineHeadWidth(view);
    // With a head width of 160 and a gap of 20, a chord with an accidental and a flipped head
    // starts its arpeggio 160 + 80 + 20 + 160 = 420 left of the top note. The gap counts even
    // without an accidental.
    const int h = chord.flippedHead ? k : 0;
    const int a = chord.accidental ? k / 2 : 0;
    const int gap =
        view->document ? view->document->settings.fixedMetrics[DocumentSettings::Accident] : 0;
    int lo = chord.bottom.y + kArpeggioOverhang;
    int hi = chord.top.y - kArpeggioOverhang;
    // A single note at y 1000 gives lo 1064 and hi 936, only 128 apart, so the line is stretched
    // to 744..1256. Notes at 1000 and 1300 give 936..1364, which is long enough and stays.
    if (lo - hi < kShortestArpeggio)
    {
        hi = chord.top.y - kShortArpeggioHalf;
        lo = chord.top.y + kShortArpeggioHalf;
    }
    *start = {chord.top.x - k - (a + gap + h), lo};
    // Drawn upwards: from below the chord to above it.
    *dy = hi - lo;
}

ScoreObject* AttachLineToChord(ScoreView* view, TimedObject* note, int glyph, int paletteIndex)
{
    if (!view || !view->document || !view->location.staff || !note || ChordHasLine(note))
        return nullptr;
    auto* first = static_cast<TimedObject*>(FirstChordNote(note));
    auto* line = static_cast<LineObject*>(view->document->CreateObject(ObjectType::Line));
    if (!first || !line)
        return nullptr;
    // The palette index decides between solid and wavy. The arpeggio and trill branches below set
    // the form again from the glyph, so there the glyph has the last word.
    std::uint8_t form = LineObject::kFormVertical;
    std::uint8_t kind = LineObject::kWavy;
    if (IsOneOf(kSolidGlissandoIndexes, paletteIndex))
    {
        form = LineObject::kFormChordToChord;
        kind = LineObject::kSolid;
    }
    else if (IsOneOf(kWavyGlissandoIndexes, paletteIndex))
    {
        form = LineObject::kFormChordToChord;
    }
    else if (paletteIndex == kTrillLineIndex)
    {
        form = LineObject::kFormHorizontal;
    }
    line->width = kChordLineWidthCode;
    line->anchor.tick = first->tick;

    const ChordExtent chord = WalkChord(view, first);
    const win::POINT t = chord.top;
    win::POINT start = t;
    if (glyph == kGlissandoUpGlyph || glyph == kGlissandoDownGlyph)
    {
        win::POINT e{};
        // Up or down matters only here, where no next chord gives an end point; otherwise the
        // slope follows the two chords' anchor points.
        if (!NextChordPoint(view, first, &e))
            e = {t.x + kGlissandoFallback,
                 t.y + (glyph == kGlissandoUpGlyph ? -kGlissandoFallback : kGlissandoFallback)};
        const int k = ChordLineHeadWidth(view);
        start.x = t.x + k;
        // With chords at x 1000 and 2000 and k 150, the line starts at 1150 and dx is 700, ending
        // one head width before the next chord. A next chord in another system can lie further
        // left; the minimum then keeps dx positive. The fallback end also comes out at the
        // minimum.
        line->dx = std::max(e.x - k - start.x, kShortestGlissando);
        line->dy = e.y - t.y;
    }
    else if (glyph == kTrillLineGlyph)
    {
        form = LineObject::kFormHorizontal;
        start.y = std::min(t.y - kTrillRise,
                           view->location.staff->StepToY(view->location.system, kTrillStep));
        line->dx = kTrillLength;
        line->dy = 0;
    }
    else
    {
        form = LineObject::kFormVertical;
        int dy = 0;
        PlaceArpeggio(view, first, &start, &dy);
        line->dx = 0;
        line->dy = dy;
    }
    line->style = static_cast<std::uint8_t>(LineObject::kChordLineBit | form | kind);
    if (!InsertUniqueMark(first, view->document, line))
    {
        // A line the chord did not take still belongs to this function and goes back to the
        // document's pool.
        view->document->pool->Free(line);
        return nullptr;
    }
    line->PointToAnchor(view, &start, &line->anchor);
    PropagateNoteAccidental(first, view, first->accidentalCode);
    return line;
}
