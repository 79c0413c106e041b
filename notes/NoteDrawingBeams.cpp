/*
 * Draws one beamed group: its bands, stems, ledger lines, heads and marks. DrawBeam builds a tree
 * over the chords, draws the root and then hands DrawBeamNode to the tree visit. The root's call
 * stores the primary line, thickness, fan and direction in gBeam, which the later node calls read,
 * so the root has to come first. A node that opens a run or stands as a partial draws a band
 * through DrawBeamBand; a leaf goes on to DrawLeaf, which also writes stem lengths and directions
 * back into the notes. Counters in gBeam remember how many secondary levels lie on each side, so
 * the result depends on the visiting order.
 */
#include "notes/NoteDrawing.h"

#include "model/MeasureTimes.h"
#include "model/ObjectChains.h"
#include "model/ScoreObject.h"
#include "model/ScorePage.h"
#include "model/Staff.h"
#include "notes/BeamTree.h"
#include "notes/ChordNavigation.h"
#include "notes/LedgerLines.h"
#include "notes/NoteDrawingMetrics.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/DrawingModes.h"
#include "render/DrawingModesColors.h"
#include "render/Primitives.h"
#include "render/StaffMetrics.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr int kPaperLineZoom = 5;
constexpr int kPaperPen = 10;
constexpr int kFanLeft = 1;
constexpr int kFanRight = 2;
constexpr int kMaxChordsWalked = 4096;

TimedObject* NoteDrawingBeamsTimed(ScoreObject* object)
{
    return static_cast<TimedObject*>(object);
}

bool NoteDrawingBeamsIsNote(const ScoreObject* object)
{
    return object && object->typeId == ObjectType::Note;
}

bool NoteDrawingBeamsShown(bool hidden)
{
    return !hidden || gShowHidden;
}

// Windows' MulDiv: rounded half away from zero, -1 on a zero divisor.
int MulDiv(int a, int b, int c)
{
    // The product is taken in 64 bits so that it cannot overflow. Half the divisor is added to the
    // magnitude before dividing and the sign is put back last: 7 * 3 / 2 gives (21 + 1) / 2 = 11,
    // and -7 * 3 / 2 gives -11.
    if (c == 0)
        return -1;
    const long long p = static_cast<long long>(a) * b;
    const long long d = std::llabs(c);
    const long long q = (std::llabs(p) + d / 2) / d;
    return static_cast<int>((p < 0) != (c < 0) ? -q : q);
}

// The primary line of the beam being drawn and the counters of the
// secondary levels placed so far; the root sets them.
struct BeamDrawState
{
    int x0 = 0;
    int y0 = 0;
    int width = 0;
    int height = 0;
    bool up = true;
    int fan = 0;
    bool secondHidden = false;
    int thickness = 0;
    // Secondary levels placed on the beam side (S) and the other side (O),
    // and the side of the level-0 run they count from (R).
    int placedWith = 0;
    int placedAway = 0;
    bool runUp = true;

    // Height of the primary line at x, interpolated from the first stem. With x0 = 100, y0 = 500,
    // width = 200 and height = 40, x = 150 gives 510. Left of the first stem the line stays level
    // at y0, and a zero width never reaches the division.
    int LineY(int x) const
    {
        if (x <= x0 || width == 0 || height == 0)
            return y0;
        int d = MulDiv(x - x0, height, width);
        if (d == -1)
            d = 0;
        return y0 + d;
    }
};

// One state for the whole program: a second beam must not start before the first is finished. The
// values stay after a beam ends, and DrawBeamBand takes its thickness and fan from here.
BeamDrawState gBeam;

// Where one end of a segment stands: its chord, stem note, head-end note
// and stem x for a direction.
struct ChordEnd
{
    TimedObject* chord = nullptr;
    TimedObject* stemNote = nullptr;
    TimedObject* headNote = nullptr;
    bool up = true;
    int x = 0;
    int stemX = 0;
};

// The direction decides which end of the chord carries the stem, so a changed direction needs a
// new call rather than a flipped flag. A stem on the right is moved in by its own width to end
// flush with the head: x = 100, head 172 and stem 12 put it at 260. A mirrored view swaps the
// sides.
ChordEnd PlaceEnd(ScoreView* view, TimedObject* chord, bool up, const NoteDrawingMetrics& m)
{
    ChordEnd e;
    e.chord = chord;
    e.up = up;
    TimedObject* first = NoteDrawingBeamsTimed(FirstChordNote(chord));
    TimedObject* last = NoteDrawingBeamsTimed(LastChordNote(chord));
    e.stemNote = up ? first : last;
    e.headNote = up ? last : first;
    e.x = NoteXAcrossMeasures(e.stemNote, view);
    const bool mirrored = view->mirrored != 0;
    e.stemX = up != mirrored ? e.x + m.blackHead - m.stemWidth : e.x;
    return e;
}

// A negative stem length points up the page, because y grows downward. The stemUp flag counts only
// when the length is zero.
bool ChordIsUp(TimedObject* chord)
{
    return chord->stemLength < 0 || (chord->stemLength == 0 && chord->stemUp);
}

// A node is partial when it stands alone on its level and every node down
// to its chord stands alone too.
bool LoneDown(BeamTreeNode* node)
{
    for (; node; node = node->child)
        if (node->previous || node->next)
            return false;
    return true;
}

// Decides which way a partial band sticks out. It climbs past ancestors that have no siblings to
// the first one with a neighbour, or to the root; a previous sibling there means the stub points
// back to it, otherwise it points forward.
bool PointsBack(BeamTreeNode* node)
{
    BeamTreeNode* p = node->parent;
    if (!p)
        return false;
    while (p->parent && !p->previous && !p->next)
        p = p->parent;
    return p->previous != nullptr;
}

// The chords from F to L hold a note, and the first of them that is one.
TimedObject* FirstNoteChord(TimedObject* from, TimedObject* to)
{
    // The guard ends the walk if the beam links form a loop. A chord linked to itself counts as
    // the last one, and a stretch of rests alone gives null.
    int guard = 0;
    for (TimedObject* c = from; c && guard < kMaxChordsWalked; ++guard)
    {
        for (ScoreObject* n = c; n; n = NextChordNote(n))
            if (NoteDrawingBeamsIsNote(n))
                return c;
        if (c == to)
            break;
        c = c->nextInBeam && c->nextInBeam != c
                ? NoteDrawingBeamsTimed(FirstChordNote(c->nextInBeam))
                : nullptr;
    }
    return nullptr;
}

// Whether the chord's measure is one the view's layout page shows; a
// beam carried over a page break leaves the chords beyond to that page.
bool OnLayoutPage(ScoreView* view, TimedObject* chord)
{
    // Without a layout page, or with an unusable measure range, the chord counts as on the page.
    // Otherwise the chord's offset is added to the view's measure: measure 12 with offset 1 is 13,
    // which a page of 9 to 12 leaves out.
    const ScorePage* page = view->layoutPage;
    if (!page || page->firstMeasure <= 0 || page->lastMeasure < page->firstMeasure)
        return true;
    const int measure = view->location.measureIndex + chord->beamStartOffset;
    return measure >= page->firstMeasure && measure <= page->lastMeasure;
}

win::POINT Wrapped(ScoreView* view, int x, int y)
{
    const win::POINT at{x, y};
    win::POINT out = at;
    WrapPointToNextSystem(view->location.system, &out, view, &at);
    return out;
}

// Draws one chord of the beam once its stem end is known. The write-back of stem data comes before
// the page test, so chords that fall on another page are updated too even though nothing is drawn
// for them here.
void DrawLeaf(ScoreView* view, TimedObject* chord, const ChordEnd& end, int stemEndY,
              const NoteDrawingMetrics& m, bool endOfBeam)
{
    TimedObject* first = NoteDrawingBeamsTimed(FirstChordNote(chord));
    // Rests inside a beam draw themselves at their place.
    if (!NoteDrawingBeamsIsNote(first))
        return;
    const int startOffset = ScaleToStaff(m.percent, StemStartOffset(end.headNote));
    const int headY = NoteY(end.headNote, view);
    const bool onPage = OnLayoutPage(view, first);
    const bool drawStem = onPage && !StemlessHeadKind(view, first->noteheadKind) &&
                          NoteDrawingBeamsShown(first->stemHidden);
    if (drawStem)
    {
        // Both stem ends are wrapped to the next system separately, and the length is taken from
        // the wrapped points.
        const win::POINT top = Wrapped(view, end.stemX, stemEndY);
        const win::POINT foot = Wrapped(view, end.stemX, headY + startOffset);
        SavedDrawMode saved;
        if (first->stemHidden)
            SetGreyedDrawMode(view, &saved);
        DrawStemLine(first, view, top.x, top.y, foot.y - top.y);
        DrawGraceSlash(first, view, top.x, top.y, foot.y - top.y);
        if (first->stemHidden)
            RestoreDrawMode(view, &saved);
    }
    // Stem lengths and directions go back into the notes; the first and
    // last chords keep theirs, which define the line.
    const bool up = headY + startOffset > stemEndY;
    // The stem is drawn to the middle of the band, but the stored length reaches its outer edge,
    // hence the extra half thickness. With a half of 29, a distance of 300 is stored as -329 and
    // one of -300 as 329.
    const int halfBeam = m.beamThickness / 2;
    for (ScoreObject* n = first; n; n = NextChordNote(n))
    {
        TimedObject* t = NoteDrawingBeamsTimed(n);
        t->stemUp = up ? 1 : 0;
        // The first note of an end chord holds the length from which the root computes the line.
        // Overwriting it would shift the beam at the next drawing.
        if (endOfBeam && n == first)
            continue;
        const int d = NoteY(t, view) + ScaleToStaff(m.percent, StemStartOffset(t)) - stemEndY;
        t->stemLength = static_cast<std::int16_t>(d >= 0 ? -(d + halfBeam) : -(d - halfBeam));
    }
    if (!onPage)
        return;
    const int voice = view->location.currentVoice;
    // Ledger lines are drawn when either the stem or the head of the first note is shown.
    if (NoteDrawingBeamsShown(first->stemHidden) || NoteDrawingBeamsShown(first->hidden))
    {
        const win::POINT at = Wrapped(view, NoteXAcrossMeasures(first, view), NoteY(first, view));
        DrawAllChordLedgerLines(view, first, at.x);
    }
    for (ScoreObject* n = first; n; n = NextChordNote(n))
    {
        TimedObject* t = NoteDrawingBeamsTimed(n);
        if (!NoteDrawingBeamsIsNote(t))
            continue;
        const win::POINT at = Wrapped(view, NoteXAcrossMeasures(t, view), NoteY(t, view));
        if (NoteDrawingBeamsShown(t->hidden))
        {
            SavedDrawMode saved;
            if (t->hidden)
                SetGreyedDrawMode(view, &saved);
            DrawNoteGlyphAt(t, view, at.x, at.y);
            if (t->hidden)
                RestoreDrawMode(view, &saved);
        }
        // Marks are drawn even when the head itself is hidden and left out.
        DrawNoteMarks(t, view, at.x, at.y, voice);
    }
}
} // namespace

// Fills a strip that starts at the given edge and grows toward the heads: downward for up stems,
// upward for down stems. Thickness and fan come from gBeam, with the metrics as a fallback while
// no thickness is set there. Fanned bands are an eighth thinner, so 59 becomes 59 - 7 = 52.
void DrawBeamBand(ScoreView* view, int stemUp, int x1, int y1, int x2, int y2, int levels)
{
    if (!view)
        return;
    const NoteDrawingMetrics m = NoteMetrics(view, nullptr);
    const bool fanned = gBeam.fan == kFanLeft || gBeam.fan == kFanRight;
    int t = gBeam.thickness > 0 ? gBeam.thickness : m.beamThickness;
    if (fanned)
        t -= t / 8;
    if (!stemUp)
        t = -t;
    const win::POINT points[4] = {{x1, y1}, {x2, y2}, {x2, y2 + t}, {x1, y1 + t}};
    const win::HDC dc = NoteOutputDC(view);
    if (!dc)
        return;
    const win::HBRUSH brush = InkBrush(win::GetTextColor(dc));
    const win::HGDIOBJ oldBrush = win::SelectObject(dc, brush);
    const win::HGDIOBJ oldPen = win::SelectObject(dc, win::GetStockObject(win::NULL_PEN));
    // On the view's own output DC the polygon goes through the helper that handles system breaks;
    // on another DC it is drawn as it stands.
    if (view->viewDC.outputDC() == dc)
        FillPolygonAcrossSystems(view->location.system, view, points, 4);
    else
        win::Polygon(dc, points, 4);
    // The old objects go back into the DC before the brush is dropped, since GDI must not delete a
    // brush that is still selected.
    win::SelectObject(dc, oldPen);
    win::SelectObject(dc, oldBrush);
    DropInkBrush(brush);
    if (levels > 1 && !fanned && view->zoom == kPaperLineZoom && !gDrawingOldMetafile)
    {
        // A paper line keeps a secondary band apart from its neighbour.
        int e = std::max(2, m.pixelY);
        if (gRenderTargetDC)
            e += e / 2;
        // The line lies just outside the band's starting edge, on the side of the level nearer the
        // primary band: above it for up stems, below it for down stems.
        if (stemUp)
            e = -e;
        const win::HGDIOBJ old = win::SelectObject(dc, CurrentColors().Pen(kPaperPen));
        win::MoveToEx(dc, x1, y1 + e, nullptr);
        win::LineTo(dc, x2, y2 + e);
        win::SelectObject(dc, old);
    }
}

// Handles one tree node: finds its end chords, places the band, works out the offset of its level,
// draws, and updates the counters. A node in the middle of a run draws no band, because the first
// sibling's band already spans to the last leaf. Nodes without a note at either end are skipped.
void DrawBeamNode(ScoreView* view, BeamTreeNode* node)
{
    if (!view || !node || !view->location.staff)
        return;
    BeamTreeNode* fNode = node->note ? node : BeamTreeNodeWithNote(node->child);
    BeamTreeNode* lNode = node->next    ? BeamTreeLastLeaf(node->next)
                          : node->child ? BeamTreeLastLeaf(node->child)
                                        : node;
    if (!fNode || !fNode->note || !lNode || !lNode->note)
        return;
    TimedObject* fChord = NoteDrawingBeamsTimed(FirstChordNote(fNode->note));
    TimedObject* lChord = NoteDrawingBeamsTimed(FirstChordNote(lNode->note));
    const NoteDrawingMetrics m = NoteMetrics(view, fChord);

    bool startsRun = !node->previous && (node->next || node->child || node->breakBefore);
    // A node without siblings is a partial when it is a leaf, or when it lies above level 0 and
    // nothing below it branches. It gets a short stub instead of a band between two chords.
    const bool partial = !node->previous && !node->next &&
                         (!node->child || (node->level > 0 && LoneDown(node->child)));
    if (partial)
        startsRun = false;

    ChordEnd f = PlaceEnd(view, fChord, ChordIsUp(fChord), m);
    ChordEnd l = PlaceEnd(view, lChord, ChordIsUp(lChord), m);
    if (node->root)
    {
        // The state is rebuilt from scratch, so nothing of the previous beam leaks in. The line
        // runs from the stem end of the first chord to that of the last, both taken from stored
        // stem lengths.
        gBeam = BeamDrawState{};
        gBeam.up = ChordIsUp(fChord);
        gBeam.x0 = f.stemX;
        gBeam.y0 = NoteY(fChord, view) + ScaleToStaff(m.percent, fChord->stemLength);
        const int y1 = NoteY(lChord, view) + ScaleToStaff(m.percent, lChord->stemLength);
        gBeam.width = l.stemX - gBeam.x0;
        gBeam.height = y1 - gBeam.y0;
        // A fan value of 3 is drawn as an ordinary beam.
        gBeam.fan = fChord->beamFan == 3 ? 0 : fChord->beamFan;
        gBeam.secondHidden = fChord->ownBeamBandHidden != 0;
        gBeam.thickness = m.beamThickness;
        gBeam.runUp = gBeam.up;
    }
    f.headNote->stemUp = gBeam.up ? 1 : 0;
    l.headNote->stemUp = gBeam.up ? 1 : 0;

    // With an up beam at y = 500 and a thickness of 59, an up chord starts from 500 and grows
    // down, while a down chord starts from 559 and grows up. Both cover the same strip.
    const int t = gBeam.thickness > 0 ? gBeam.thickness : m.beamThickness;
    // The node's side and base line: a chord whose stem points the other
    // way works from the far edge of the primary band.
    const auto baseY = [&](bool sideUp, int x)
    { return gBeam.LineY(x) + (sideUp == gBeam.up ? 0 : (gBeam.up ? t : -t)); };

    int startX = 0;
    int endX = 0;
    int startY = 0;
    int endY = 0;
    bool sideUp = f.up;
    const int hd = ScaleToStaff(m.percent, m.documentHead / 16);
    // Works out the band's ends from f and l. It is a lambda because it has to run again when the
    // direction check below replaces those two.
    const auto placeBand = [&]()
    {
        sideUp = f.up;
        if (partial)
        {
            // A stub is one head wide less a sixteenth. At full size, a head of 172 gives 172 - 10
            // = 162 units, forward from the stem or back toward the previous chord. A backward
            // stub on a right-hand stem starts just inside the head's left edge instead.
            const int s = f.stemX;
            if (!PointsBack(node))
            {
                startX = s;
                endX = s + (m.blackHead - hd);
                startY = baseY(sideUp, startX);
                endY = baseY(sideUp, endX);
            }
            else
            {
                endX = s + m.stemWidth;
                endY = baseY(sideUp, s);
                const bool stemRight = s > f.x;
                startX = stemRight ? f.x + hd : s - (m.blackHead - hd);
                startY = baseY(sideUp, startX);
            }
            return;
        }
        // A rest has no stem, so the band starts at the rest's own x, or ends one head width past
        // it. At a note the band runs over the full width of the last stem, while its height is
        // still read at the stem's left edge.
        startX = NoteDrawingBeamsIsNote(fChord) ? f.stemX : f.x;
        startY = baseY(sideUp, startX);
        if (NoteDrawingBeamsIsNote(lChord))
        {
            endX = l.stemX + m.stemWidth;
            endY = baseY(sideUp, l.stemX);
        }
        else
        {
            endX = l.x + m.blackHead;
            endY = baseY(sideUp, endX);
        }
    };
    placeBand();
    // Check the directions against the line once; redo the ends if the
    // line passes the other side of a stem note.
    const bool fUp = baseY(sideUp, startX) < NoteY(f.stemNote, view);
    bool lUp = l.up;
    // The far end is tested against the line only when this node draws a run; otherwise it keeps
    // its stored direction.
    if (startsRun)
        lUp = baseY(l.up, l.stemX) < NoteY(l.stemNote, view);
    if (fUp != f.up || lUp != l.up)
    {
        f = PlaceEnd(view, fChord, fUp, m);
        l = PlaceEnd(view, lChord, lUp, m);
        placeBand();
    }

    // Secondary levels stack away from the primary band.
    int separation = m.beamSeparation;
    const bool fanned = gBeam.fan == kFanLeft || gBeam.fan == kFanRight;
    if (fanned)
        separation += separation / 8;
    const int k = node->level;
    int offset = 0;
    int shift = 0;
    if (k == 0)
    {
        // Level 0 opens a new run: no secondary levels are placed yet, and the first chord's
        // direction becomes the one the sides are counted from.
        gBeam.placedWith = 0;
        gBeam.placedAway = 0;
        gBeam.runUp = f.up;
    }
    else
    {
        const int towardHeads = gBeam.runUp ? 1 : -1;
        const bool away = f.up != gBeam.runUp;
        const int s = gBeam.placedWith;
        const int o = gBeam.placedAway;
        // A chord pointing against the run stacks its levels on the other side of the primary
        // band, less those already placed on the run's side. In an up run with k = 2, one level
        // placed with it, none away and a separation of 96, the band moves by -(2 - 1) * 96 = -96
        // and the stem end by 96, to reach the level already there.
        if (away && o <= k)
        {
            offset = -(k - std::min(s, k)) * separation * towardHeads;
            shift = std::min(s, k) * separation * towardHeads;
        }
        else
        {
            // On the run's own side the level number alone gives the distance. The stem is
            // lengthened by the levels that lie beyond the primary band.
            offset = k * separation * towardHeads;
            if (!away && s < k)
                shift = -std::min(o, k) * separation * towardHeads;
        }
    }
    int startOffset = offset;
    int endOffset = offset;
    // A fan keeps the secondary levels together on the primary line at one end and spreads them at
    // the other: fan right joins them at the start, fan left at the end.
    if (gBeam.fan == kFanRight)
    {
        startOffset = 0;
        shift = 0;
    }
    else if (gBeam.fan == kFanLeft)
        endOffset = 0;

    // A stretch that holds nothing but rests gets no band. For a leaf its own head kind decides
    // whether it can carry one; for a longer run a stemless head at either end suppresses it.
    if ((startsRun || partial) && FirstNoteChord(fChord, lChord))
    {
        bool noBand = false;
        if (node->note)
            noBand = StemlessHeadKind(view, fChord->noteheadKind);
        else
            noBand = StemlessHeadKind(view, f.headNote->noteheadKind) ||
                     StemlessHeadKind(view, l.headNote->noteheadKind);
        TimedObject* firstNote = FirstNoteChord(fChord, lChord);
        bool hidden = firstNote && firstNote->beamsHidden;
        // The hidden flag of the root's first chord hides a single level: with a note value of 8
        // the right side is 2, so the band of level k = 1 is hidden.
        if (gBeam.secondHidden && k + 1 == 10 - EffectiveNoteValue(f.headNote))
            hidden = true;
        if (!noBand && NoteDrawingBeamsShown(hidden))
        {
            SavedDrawMode saved;
            if (hidden)
                SetGreyedDrawMode(view, &saved);
            DrawBeamBand(view, sideUp ? 1 : 0, startX, startY + startOffset, endX, endY + endOffset,
                         k + 1);
            if (hidden)
                RestoreDrawMode(view, &saved);
        }
    }
    // Done after drawing, since the offsets above need the counts from before this level. It
    // brings the two counters to a sum of k: with k = 2, one with and none away, a chord against
    // the run sets the away count to 1.
    if (k > 0 && k > gBeam.placedWith + gBeam.placedAway)
    {
        if (f.up == gBeam.runUp)
            gBeam.placedWith = k - gBeam.placedAway;
        else
            gBeam.placedAway = k - gBeam.placedWith;
    }
    if (node->child || !node->note)
        return;

    // A leaf: its stem reaches the middle of the primary band (moved by the
    // shift of the level it belongs to), then its heads and marks.
    const int stemEndY = baseY(f.up, f.stemX) + (f.up ? t / 2 : -t / 2) + shift;
    // A chord lacking a neighbour on either side is the first or last of the beam.
    const bool endOfBeam = !fChord->previousInBeam || !fChord->nextInBeam;
    DrawLeaf(view, fChord, f, stemEndY, m, endOfBeam);
}

// Returns 1 once a tree was built and drawn, 0 when there is none. The tree belongs to this call:
// the children are freed first, then the root node itself.
int DrawBeam(TimedObject* firstChord, ScoreView* view, int voice)
{
    BeamTreeNode* root = BuildBeamTree(firstChord, voice);
    if (!root)
        return 0;
    DrawBeamNode(view, root);
    VisitBeamTree(root, view, DrawBeamNode);
    FreeBeamTreeChildren(root);
    FreeBeamTreeNode(root);
    return 1;
}
