/*
 * Measures the lengths that note and beam drawing needs and supplies the pens and brushes for ink.
 * NoteMetrics combines the music font, the document settings, the staff percent and the DC's pixel
 * size. A shared state keeps metrics while a NoteDrawingScope lives, and pens and brushes while
 * either kind of scope lives; outside them each call measures or creates anew. The ink calls ask
 * that state first and delete only what it does not own.
 */
#include "notes/NoteDrawingMetrics.h"

#include "model/DocumentSettings.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "notes/BeamGroupPage.h"
#include "notes/TimedObject.h"
#include "render/GlyphMetrics.h"
#include "render/StaffMetrics.h"
#include "render/ViewFontContext.h"
#include "view/ScoreView.h"

#include <algorithm>

namespace
{
// Beam thickness by size kind: normal, petite, cue.
constexpr int kSizeKindPercent[3] = {100, 75, 65};
// Used when a document has no metric set.
constexpr int kFallbackHead = 172;
constexpr int kFallbackStem = 12;
constexpr int kFallbackBeam = 59;
constexpr int kFallbackSeparation = 96;
constexpr int kFallbackLedger = 16;

// A setting of zero or less counts as unset and gives the fallback, as does a missing document.
int Metric(ScoreDocument* document, int which, int fallback)
{
    const int value = document ? document->settings.fixedMetrics[which] : 0;
    return value > 0 ? value : fallback;
}

// One device pixel in layout units on the DC, at least 1.
void PixelUnits(win::HDC dc, int* x, int* y)
{
    *x = 1;
    *y = 1;
    // The distance between two neighbouring device points, mapped to layout units, is the size of
    // a pixel. Absolute values allow for an axis that runs the other way: (0, 0) and (15, -15)
    // give 15 for both. If the mapping fails, both stay 1.
    win::POINT p[2] = {{0, 0}, {1, 1}};
    if (dc && win::DPtoLP(dc, p, 2))
    {
        *x = std::max(1, static_cast<int>(std::abs(p[1].x - p[0].x)));
        *y = std::max(1, static_cast<int>(std::abs(p[1].y - p[0].y)));
    }
}
// What a live NoteDrawingScope keeps.
struct KeptMetrics
{
    // An entry is valid for this view, document, DC and percent together. The DC's mapping is not
    // part of the key, so a change of mapping inside a scope goes unnoticed.
    bool valid = false;
    const ScoreView* view = nullptr;
    const ScoreDocument* document = nullptr;
    win::HDC dc = nullptr;
    int percent = 0;
    NoteDrawingMetrics metrics;
};

struct KeptPen
{
    win::HPEN pen = nullptr;
    int width = 0;
    win::COLORREF colour = 0;
};

struct KeptBrush
{
    win::HBRUSH brush = nullptr;
    win::COLORREF colour = 0;
};

// Two counters, because a page scope raises only inkDepth. Pens and brushes can thus outlast many
// note scopes, while the metrics are dropped at the end of each outermost one.
struct DrawingScopeState
{
    int depth = 0;
    // Pens and brushes are kept while any scope lives.
    int inkDepth = 0;
    KeptMetrics metrics[kNoteSizes];
    KeptPen pens[4];
    KeptBrush brushes[2];
};

DrawingScopeState& ScopeState()
{
    // A single instance shared by all views, with no locking.
    static DrawingScopeState state;
    return state;
}

void ForgetKeptMetrics(DrawingScopeState& state)
{
    for (KeptMetrics& kept : state.metrics)
        kept = KeptMetrics{};
}

// Deletes the GDI objects, so none of them may still be selected into a DC when the last scope
// ends.
void ForgetKeptInk(DrawingScopeState& state)
{
    for (KeptPen& kept : state.pens)
    {
        if (kept.pen)
            win::DeleteObject(kept.pen);
        kept = KeptPen{};
    }
    for (KeptBrush& kept : state.brushes)
    {
        if (kept.brush)
            win::DeleteObject(kept.brush);
        kept = KeptBrush{};
    }
}

// The kept pen of the width and colour, made on first use; null outside
// a scope or when every slot holds another one.
win::HPEN KeptPenOf(int width, win::COLORREF colour)
{
    DrawingScopeState& state = ScopeState();
    if (state.inkDepth == 0)
        return nullptr;
    // Slots fill from the front, so the first empty one ends the search and takes the new pen.
    // With four other pens kept, a fifth combination returns null and the caller has to create and
    // delete its own.
    for (KeptPen& kept : state.pens)
    {
        if (kept.pen && kept.width == width && kept.colour == colour)
            return kept.pen;
        if (!kept.pen)
        {
            kept.pen = win::CreatePen(win::PS_SOLID, width, colour);
            kept.width = width;
            kept.colour = colour;
            return kept.pen;
        }
    }
    return nullptr;
}

// Works like the pens but with two slots, keyed by colour alone: a third colour returns null.
win::HBRUSH KeptBrushOf(win::COLORREF colour)
{
    DrawingScopeState& state = ScopeState();
    if (state.inkDepth == 0)
        return nullptr;
    for (KeptBrush& kept : state.brushes)
    {
        if (kept.brush && kept.colour == colour)
            return kept.brush;
        if (!kept.brush)
        {
            kept.brush = win::CreateSolidBrush(colour);
            kept.colour = colour;
            return kept.brush;
        }
    }
    return nullptr;
}
} // namespace

// Scopes may nest; only the outermost one clears the state on entry and again on exit.
NoteDrawingScope::NoteDrawingScope()
{
    DrawingScopeState& state = ScopeState();
    if (state.depth++ == 0)
        ForgetKeptMetrics(state);
    if (state.inkDepth++ == 0)
        ForgetKeptInk(state);
}

NoteDrawingScope::~NoteDrawingScope()
{
    DrawingScopeState& state = ScopeState();
    if (--state.depth == 0)
        ForgetKeptMetrics(state);
    if (--state.inkDepth == 0)
        ForgetKeptInk(state);
}

// Keeps pens and brushes across a longer stretch of drawing without holding on to metrics, which
// may differ from one group to the next.
PageInkScope::PageInkScope()
{
    DrawingScopeState& state = ScopeState();
    if (state.inkDepth++ == 0)
        ForgetKeptInk(state);
}

PageInkScope::~PageInkScope()
{
    DrawingScopeState& state = ScopeState();
    if (--state.inkDepth == 0)
        ForgetKeptInk(state);
}

// Gives 0 when there is no view or no current staff.
int DrawingStaffPercent(ScoreView* view)
{
    return view && view->location.staff ? view->location.staff->sizePercent : 0;
}

namespace
{
// Computes one set of metrics from scratch. The size must be a valid index into kSizeKindPercent,
// which NoteMetrics ensures.
NoteDrawingMetrics MeasureNoteMetrics(ScoreDocument* document, int size, int percent,
                                      win::HDC pixelDC)
{
    NoteDrawingMetrics m;
    m.percent = percent;
    const DocumentMusicFont* fonts = document ? MusicFontOfDocument(document) : nullptr;
    const auto width = [&](int which, int fallback)
    {
        // The font's widths are already listed by size kind, so only the fallback is reduced: for
        // petite, 172 * 75 / 100 = 129. The staff percent is applied afterwards.
        const int w = fonts ? fonts->noteheadWidths[size][which] : 0;
        return w > 0 ? w : fallback * kSizeKindPercent[size] / 100;
    };
    m.documentHead = width(kNoteheadBlack, kFallbackHead);
    m.blackHead = ScaleToStaff(percent, m.documentHead);
    m.halfHead = ScaleToStaff(percent, width(kNoteheadHalf, kFallbackHead));
    m.wholeHead = ScaleToStaff(percent, width(kNoteheadWhole, kFallbackHead * 3 / 2));
    m.breveHead = ScaleToStaff(percent, width(kNoteheadBreve, kFallbackHead * 2));
    // The pixel size has to be known before the beam thickness, whose minimum depends on it.
    PixelUnits(pixelDC, &m.pixelX, &m.pixelY);
    m.stemWidth = std::max(
        1, ScaleToStaff(percent, Metric(document, DocumentSettings::StemWid, kFallbackStem)));
    // A cue beam from the fallback is 59 * 65 / 100 = 38 units. The minimum of two pixels keeps it
    // visible: where a pixel is 30 units high, the thickness becomes 60.
    const int beam =
        Metric(document, DocumentSettings::BeamWid, kFallbackBeam) * kSizeKindPercent[size] / 100;
    m.beamThickness = std::max(2 * m.pixelY, ScaleToStaff(percent, beam));
    m.beamSeparation = std::max(
        1, ScaleToStaff(percent, Metric(document, DocumentSettings::BeamSep, kFallbackSeparation) *
                                     kSizeKindPercent[size] / 100));
    m.ledgerWidth = std::max(
        1,
        ScaleToStaff(percent, Metric(document, DocumentSettings::StaffLineWid, kFallbackLedger)));
    return m;
}
} // namespace

NoteDrawingMetrics NoteMetrics(ScoreView* view, const TimedObject* note)
{
    ScoreDocument* document = view ? view->document : nullptr;
    // A size kind beyond the table is read as the normal size, which keeps both the percent table
    // and the kept entries in range.
    const int size = note && note->size < kNoteSizes ? note->size : 0;
    const int percent = DrawingStaffPercent(view);
    const ViewFontContext context = ViewFontDCs(view);
    // Measuring prefers the attribute DC, while NoteOutputDC prefers the output DC.
    const win::HDC dc = context.attributeDC ? context.attributeDC : context.outputDC;
    DrawingScopeState& state = ScopeState();
    if (state.depth == 0)
        return MeasureNoteMetrics(document, size, percent, dc);
    KeptMetrics& kept = state.metrics[size];
    // There is one entry per size kind, and any change in the key replaces it. Two views drawn in
    // turn within one scope would therefore measure again each time.
    if (!kept.valid || kept.view != view || kept.document != document || kept.dc != dc ||
        kept.percent != percent)
        kept = KeptMetrics{true, view, document, dc, percent,
                           MeasureNoteMetrics(document, size, percent, dc)};
    return kept.metrics;
}

int NoteHeadWidth(const NoteDrawingMetrics& m, const TimedObject* note)
{
    // The duration matters only for head kind 0; another kind, or no note, gets the black width.
    if (!note || note->noteheadKind != 0)
        return m.blackHead;
    switch (note->durationCode)
    {
    case 11:
        return m.halfHead;
    case 12:
        return m.wholeHead;
    case 13:
        return m.breveHead;
    default:
        return m.blackHead;
    }
}

win::HDC NoteOutputDC(ScoreView* view)
{
    const ViewFontContext context = ViewFontDCs(view);
    return context.outputDC ? context.outputDC : context.attributeDC;
}

// Pair this with DropInkBrush rather than deleting the brush directly, because it may belong to
// the scope.
win::HBRUSH InkBrush(win::COLORREF colour)
{
    const win::HBRUSH kept = KeptBrushOf(colour);
    return kept ? kept : win::CreateSolidBrush(colour);
}

void DropInkBrush(win::HBRUSH brush)
{
    if (!brush)
        return;
    DrawingScopeState& state = ScopeState();
    // Ownership is found by comparing handles with the kept slots. Deleting a kept brush would
    // leave a dead handle for the next call.
    for (const KeptBrush& kept : state.brushes)
        if (kept.brush == brush)
            return;
    win::DeleteObject(brush);
}

void FillInkRect(win::HDC dc, int left, int top, int right, int bottom)
{
    if (!dc)
        return;
    // The corners may come in either order. FillRect leaves out the right and bottom edges, so the
    // rectangle has to be ordered first.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    const win::HBRUSH brush = InkBrush(win::GetTextColor(dc));
    const win::RECT rect{left, top, right, bottom};
    win::FillRect(dc, &rect, brush);
    DropInkBrush(brush);
}

// LineTo does not paint the end point itself. The old pen is restored before a pen made for this
// call is deleted.
void InkLine(win::HDC dc, int x1, int y1, int x2, int y2, int width)
{
    if (!dc)
        return;
    const win::COLORREF colour = win::GetTextColor(dc);
    const win::HPEN kept = KeptPenOf(width, colour);
    const win::HPEN pen = kept ? kept : win::CreatePen(win::PS_SOLID, width, colour);
    const win::HGDIOBJ old = win::SelectObject(dc, pen);
    win::MoveToEx(dc, x1, y1, nullptr);
    win::LineTo(dc, x2, y2);
    win::SelectObject(dc, old);
    if (!kept)
        win::DeleteObject(pen);
}

void InkHairline(win::HDC dc, int x1, int y1, int x2, int y2)
{
    // GDI draws a pen of width 0 one device pixel wide, whatever the mapping.
    InkLine(dc, x1, y1, x2, y2, 0);
}
