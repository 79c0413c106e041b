/*
 * Draws the barline of one staff at one measure, including repeat dots, section bars and dotted
 * lines. DrawSystemBarline checks its arguments, has ResolveBarlineKind turn the column's two
 * packed codes into one kind for the measure's place in the system, and picks one of three cases:
 * system start, inside, or past the last measure. They share a BarlineRun with the view, metrics
 * and vertical extent. The first two also read the measure's x record, because an opening bar may
 * have to stand behind the clef, key and time signs. A hidden bar is drawn in a greyed mode that
 * must be undone afterwards.
 */
#include "render/BarlineDrawing.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "render/BarlineWidths.h"
#include "render/DrawingModes.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFonts.h"
#include "render/Primitives.h"
#include "render/SignChanges.h"
#include "render/StaffMetrics.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"

#include <algorithm>
#include <cstdlib>

namespace
{

constexpr win::UINT kCentredBaseline = win::TA_BASELINE | win::TA_CENTER;
constexpr win::UINT kHorizontalAlignMask = win::TA_CENTER;
constexpr win::UINT kLowAlignBits = 0x0F;
// Cell hide and show bits, record flags and the cancel-key setting.
constexpr std::uint8_t kCellNoNaturals = 0x01;
constexpr std::uint8_t kCellClef = 0x04;
constexpr std::uint8_t kCellKey = 0x08;
constexpr std::uint8_t kCellTime = 0x10;
constexpr std::uint8_t kCellAllSigns = kCellClef | kCellKey | kCellTime;
constexpr int kCancelKeyShift = 4;
constexpr int kCancelRightOfBarline = 2;
constexpr int kDottedInset = 16;

int LowCode(const MeasureColumn* column)
{
    return column->barlineByte & 0x0F;
}

int HighCode(const MeasureColumn* column)
{
    return (column->barlineByte >> 4) & 0x0F;
}

bool Either(int low, int high, int code)
{
    return low == code || high == code;
}

// The font's repeat-dot glyph is one dot on the baseline: a pair is drawn
// in the two spaces around the middle line.
void DrawRepeatDots(ViewDrawingState* view, int staffIndex, int x, int staffY)
{
    const Staff* staff = view->document ? view->document->StaffAt(staffIndex) : nullptr;
    const int percent = staff ? staff->sizePercent : 0;
    // At full size the dots lie 192 and 320 units above staffY, that is 64 units to either side of
    // 256.
    for (int spaces : {3, 5})
        DrawCentredGlyph(view, 0, kRepeatDotGlyph, x, staffY - ScaleToStaff(percent, 64 * spaces),
                         0);
}

int PixelUnits(ViewDrawingState* view)
{
    return std::max(std::abs(view->viewDC.DeviceToLogicalX(1)), 1);
}

int StaffY(const ScoreSystem* system, int staff)
{
    return system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
}

// Accidentals of a key code: positive sharps, negative flats.
int Accidentals(int key)
{
    return key - kNoAccidentalsKey;
}

// From three sharps to one or to none naturals are needed (1 < 3, 0 < 3), from one to three they
// are not. A change between sharps and flats needs them whatever the counts.
bool NeedsNaturals(int previous, int key)
{
    const int before = Accidentals(previous);
    const int after = Accidentals(key);
    if (before == 0)
        return false;
    if ((before > 0 && after < 0) || (before < 0 && after > 0))
        return true;
    return std::abs(after) < std::abs(before);
}

struct BarlineRun
{
    ViewDrawingState* view;
    int staff;
    BarlineMetrics bars;
    int top;
    int bottom;

    void Thin(int x) const { DrawThinBarline(view, x, top, bottom); }
    void Thick(int x) const { DrawThickVerticalLine(view, bars.thick, x, top, bottom); }
    void Dots(int x, int y) const { DrawRepeatDots(view, staff, x, y); }
    // Thick bar, gap, thin bar at x.
    void Opening(int x) const
    {
        Thick(x - bars.gap - bars.thick);
        Thin(x);
    }
    // Margin for the update test: a bar whose x lies just outside the update rectangle may still
    // have strokes inside it.
    int Reach() const { return bars.gap + (bars.thin >> 1) + bars.thick; }
};

bool WithinWidened(const ViewDrawingState* view, int x, int reach)
{
    return x >= view->updateRect.left - reach && x <= view->updateRect.right + reach;
}

// Whether a start repeat or begin section moves behind the signs shown at
// the start of a measure inside the system.
bool OpeningMovesBehindSigns(ScoreDocument* document, int staff, int measure,
                             const MeasureXRecord* record, const StaffMeasure* cell)
{
    const int r = record ? record->HiddenSigns : 0;
    const int hide = cell ? cell->hideFlags : 0;
    const int show = cell ? cell->showFlags : 0;
    const bool keyChange = MeasureStartsKeyChange(document, measure) != 0;
    // A two-bit setting in bits 4 and 5: a layoutFlags value of 0x20 gives 2, naturals right of
    // the barline. Visible naturals are enough to move the opening bar, even when the new key
    // itself is hidden.
    const int cancelKey = (document->settings.layoutFlags >> kCancelKeyShift) & 3;
    if (cancelKey == kCancelRightOfBarline && !(r & kHiddenNaturals) && !(hide & kCellNoNaturals) &&
        keyChange && cell &&
        NeedsNaturals(KeyAtEndOfCell(document, staff, measure - 1), cell->Key()))
        return true;
    // The cell's show bit wins over both sources of hiding. Without it a sign counts only if it
    // changes here and neither the record nor the cell hides it.
    if ((show & kCellKey) || (!(r & kHiddenKey) && !(hide & kCellKey) && keyChange))
        return true;
    return (show & kCellTime) || (!(r & kHiddenTime) && !(hide & kCellTime) &&
                                  StaffStartsTimeChange(document, staff, measure));
}

void DrawAtSystemStart(const BarlineRun& run, ScoreSystem* system, int staff, int kind, int x,
                       const StaffMeasure* cell, const MeasureColumn* column)
{
    ScoreDocument* document = run.view->document;
    const bool noLeftBar = document->staffCount == 1 && system->firstMeasure == 1 &&
                           (column->flagByte & kLeftOfStaffBarHidden);
    const std::uint8_t staffFlags = system->staffFlags ? system->staffFlags[staff] : 0;
    // Signs count as absent when the staff has all three bits set, or when the cell hides clef,
    // key and time and shows none of them; a single show bit cancels the cell's part of this test.
    const bool noSigns = (staffFlags & kCellAllSigns) == kCellAllSigns ||
                         (cell && (cell->hideFlags & kCellAllSigns) == kCellAllSigns &&
                          !(cell->showFlags & kCellAllSigns));
    const bool opens =
        kind == kBeginSectionBarline || kind == kStartRepeatBarline || kind == kBothRepeatsBarline;
    const bool dots = kind == kStartRepeatBarline || kind == kBothRepeatsBarline;
    const int staffY = StaffY(system, staff);
    // Without signs an opening bar takes the place of the left line at x. With signs the thin line
    // stays at x, unless noLeftBar drops it, and the opening bar goes to where the signs end. That
    // place comes from the x record, so without a record no opening bar is drawn.
    if (noSigns)
    {
        if (!WithinWidened(run.view, x, run.Reach()))
            return;
        if (opens)
        {
            run.Opening(x);
            if (dots)
                run.Dots(x + run.bars.thin + kRepeatDotsAfterStart, staffY);
        }
        else if (!noLeftBar)
            run.Thin(x);
        return;
    }
    if (!noLeftBar)
        run.Thin(x);
    const MeasureXRecord* record = MeasureXRecordAt(run.view, SystemRecordRow(system, run.view), 1);
    if (!record || !opens)
        return;
    const int x1 = system->x + record->signsEndX;
    // x1 can lie well to the right of x, so it gets an update test of its own.
    if (!WithinWidened(run.view, x1, run.Reach()))
        return;
    run.Opening(x1);
    if (dots)
        run.Dots(x1 + run.bars.thin + kRepeatDotsAfterStart, staffY);
}

// Kinds that draw the same at the system end and inside it.
bool DrawClosingKind(const BarlineRun& run, ScoreSystem* system, int staff, int kind, int x)
{
    const BarlineMetrics& b = run.bars;
    switch (kind)
    {
    case kDoubleBarline:
        run.Thin(x - b.gap);
        run.Thin(x);
        return true;
    case kEndSectionBarline:
        // The thick stroke ends at x and the thin one stands a gap before it, so the bar grows
        // leftwards from x.
        run.Thin(x - b.thin - b.thick - b.gap);
        run.Thick(x - b.thick);
        return true;
    case kThickBarline:
        run.Thick(x - b.thick);
        return true;
    case kEndRepeatBarline:
        DrawEndRepeatBarline(system, run.view, staff, x, run.top, run.bottom);
        return true;
    case kDottedBarline:
        DrawSimulatedBarline(run.view, staff, x, run.top, run.bottom);
        return true;
    case kSingleBarline:
        run.Thin(x);
        return true;
    default:
        return false;
    }
}

void DrawInsideSystem(const BarlineRun& run, ScoreSystem* system, int staff, int measure, int kind,
                      int x, const StaffMeasure* cell)
{
    // The kinds left after this call are begin section, start repeat and both repeats, those with
    // a part that opens the measure.
    if (DrawClosingKind(run, system, staff, kind, x))
        return;
    ScoreDocument* document = run.view->document;
    const BarlineMetrics& b = run.bars;
    const int staffY = StaffY(system, staff);
    const MeasureXRecord* record = MeasureXRecordOfMeasure(run.view, system, measure);
    if (!OpeningMovesBehindSigns(document, staff, measure, record, cell) || !record)
    {
        if (kind == kBeginSectionBarline)
            run.Opening(x);
        else if (kind == kStartRepeatBarline)
        {
            run.Opening(x);
            run.Dots(x + b.thin + kRepeatDotsAfterStart, staffY);
        }
        else
        {
            DrawEndRepeatBarline(system, run.view, staff, x, run.top, run.bottom);
            // Both repeats share the thick stroke that the end repeat has put left of x; the
            // second thin line and its dots follow on the right. With a gap of 40 and a thin width
            // of 16, thinX is x + 40 + 8 - 8 = x + 40.
            const int thinX = x + b.gap + (b.thin >> 1) - 8;
            run.Thin(thinX);
            run.Dots(thinX + (b.thin >> 1) + kRepeatDotsAfterStart, staffY);
        }
        return;
    }
    // From here the bar is split around the signs. A begin section leaves nothing at x, a start
    // repeat leaves a double bar there and both repeats leave the end repeat, while the opening
    // part goes to x2.
    const int x2 = system->x + record->signsEndX;
    if (kind == kBeginSectionBarline)
    {
        run.Opening(x2);
        return;
    }
    if (kind == kStartRepeatBarline)
    {
        run.Thin(x - b.gap);
        run.Thin(x);
    }
    else
        DrawEndRepeatBarline(system, run.view, staff, x, run.top, run.bottom);
    DrawThickThinBarline(run.view, x2, run.top, run.bottom);
    run.Dots(x2 + b.thin + kRepeatDotsAfterStart, staffY);
}

} // namespace

// An end repeat and a start repeat, in either order, are first merged into both repeats, so that
// the later tests can take the half that fits: the start repeat at the system's first measure, the
// end repeat past its last. Without a system the rules for a measure inside one apply.
int ResolveBarlineKind(const MeasureColumn* column, const ScoreSystem* system)
{
    if (!column || column->barlineByte == 0)
        return kSingleBarline;
    int low = LowCode(column);
    int high = HighCode(column);
    if (low == kBothRepeatsBarline || high == kBothRepeatsBarline ||
        (low == kStartRepeatBarline && high == kEndRepeatBarline) ||
        (low == kEndRepeatBarline && high == kStartRepeatBarline))
    {
        low = kBothRepeatsBarline;
        high = 0;
    }
    const int measure = column->index;
    if (system && measure == system->firstMeasure)
    {
        if (low == kBothRepeatsBarline || low == kStartRepeatBarline || high == kStartRepeatBarline)
            return kStartRepeatBarline;
        // Closing kinds do not appear at a system start: a double bar there becomes a single one.
        return Either(low, high, kBeginSectionBarline) ? kBeginSectionBarline : kSingleBarline;
    }
    if (system && measure > system->lastMeasure)
    {
        if (low == kBothRepeatsBarline || low == kEndRepeatBarline || high == kEndRepeatBarline)
            return kEndRepeatBarline;
        for (int code : {kEndSectionBarline, kDoubleBarline, kThickBarline, kDottedBarline})
            if (Either(low, high, code))
                return code;
        return kSingleBarline;
    }
    if (low == kBothRepeatsBarline)
        return kBothRepeatsBarline;
    // The order of this list is the priority when the two codes differ: a double and a dotted code
    // together give the double bar.
    for (int code : {kEndRepeatBarline, kStartRepeatBarline, kEndSectionBarline,
                     kBeginSectionBarline, kDoubleBarline, kThickBarline, kDottedBarline})
        if (Either(low, high, code))
            return code;
    return kSingleBarline;
}

void DrawThickVerticalLine(ViewDrawingState* view, int width, int x, int top, int bottom)
{
    if (!view || !ViewDrawingState::EnsureViewDC(view))
        return;
    DrawingContext& dc = view->viewDC;
    const int pixel = PixelUnits(view);
    // Below the zoom limit a stroke narrower than two pixels is drawn with the current pen instead
    // of being filled. If a pixel covers 20 units, width 39 gives a line and width 40 a rectangle.
    // At kDoubledStrokeZoom a second line one pixel to the right thickens it.
    if (!gDrawingOldMetafile && width < 2 * pixel && view->zoom < kThinStrokeZoomLimit)
    {
        dc.MoveTo(x, top, nullptr);
        dc.LineTo(x, bottom);
        if (view->zoom == kDoubledStrokeZoom)
        {
            dc.MoveTo(x + pixel, top, nullptr);
            dc.LineTo(x + pixel, bottom);
        }
        return;
    }
    FillBarRect(view, x, top, width, bottom - top);
}

void FillBarRect(ViewDrawingState* view, int x, int y, int width, int height)
{
    if (!view || !ViewDrawingState::EnsureViewDC(view))
        return;
    DrawingContext& dc = view->viewDC;
    // A picture scaled down may lose a thin fill; its centre line stays.
    if (gDrawingPicture)
    {
        if (height > width)
        {
            dc.MoveTo(x + width / 2, y, nullptr);
            dc.LineTo(x + width / 2, y + height - 1);
        }
        else
        {
            dc.MoveTo(x, y + height / 2, nullptr);
            dc.LineTo(x + width, y + height / 2);
        }
    }
    dc.PatBlt(x, y, width + 1, height + 1, win::PATCOPY);
}

void DrawThinBarline(ViewDrawingState* view, int x, int top, int bottom)
{
    if (view)
        DrawThickVerticalLine(view, BarlineMetricsOf(view->document).thin, x, top, bottom);
}

void DrawThickThinBarline(ViewDrawingState* view, int x, int top, int bottom)
{
    if (!view)
        return;
    const BarlineMetrics b = BarlineMetricsOf(view->document);
    DrawThickVerticalLine(view, b.thick, x - b.gap - b.thick, top, bottom);
    DrawThinBarline(view, x, top, bottom);
}

void DrawEndRepeatBarline(ScoreSystem* system, ViewDrawingState* view, int staff, int x, int top,
                          int bottom)
{
    if (!view || !system)
        return;
    const BarlineMetrics b = BarlineMetricsOf(view->document);
    // From the left come the dots, the thin line, a gap and the thick stroke ending at x.
    // DrawInsideSystem relies on that right edge when it adds the start half after it.
    const int thinX = x - b.gap - b.thin - b.thick;
    DrawThinBarline(view, thinX, top, bottom);
    DrawThickVerticalLine(view, b.thick, x - b.thick, top, bottom);
    DrawRepeatDots(view, staff, thinX - kRepeatDotsAfterStart, StaffY(system, staff));
}

void DrawCentredGlyph(ViewDrawingState* view, int style, int glyph, int x, int y, int)
{
    if (!view || !ViewDrawingState::EnsureViewDC(view) || glyph < 0 || glyph > 255)
        return;
    const win::UINT previous = view->viewDC.SetTextAlign(kCentredBaseline);
    const std::uint8_t code = static_cast<std::uint8_t>(glyph);
    DrawMusicGlyphs(view, nullptr, &code, 1, x, y, style);
    // In a mirrored view a previous left alignment is put back as a right one.
    view->viewDC.SetTextAlign(MirroredTextAlign(view, previous));
}

void DrawSimulatedBarline(ViewDrawingState* view, int staff, int x, int top, int bottom)
{
    if (!view || !view->document || !ViewDrawingState::EnsureViewDC(view))
        return;
    const BarlineMetrics b = BarlineMetricsOf(view->document);
    const Staff* owner = view->document->StaffAt(staff);
    // A missing staff or a size of 0 counts as full size, with an inset of 16 at both ends; at 75
    // percent it is 16 * 75 / 100 = 12.
    const int percent = owner && owner->sizePercent ? owner->sizePercent : 100;
    const int inset = kDottedInset * percent / 100;
    const int lineX = x - (b.thin >> 1);
    const win::POINT points[2] = {{lineX, top + inset}, {lineX, bottom - inset}};
    if (DrawStyledPolyline(view->location.system, view, points, 2, win::PS_DOT, 3 * b.thin, 0, 0))
        return;
    // Without a system to wrap across, the dotted pen draws the line itself.
    DrawingContext& dc = view->viewDC;
    const win::HPEN pen =
        win::CreatePen(win::PS_DOT, 3 * b.thin, win::GetTextColor(dc.attributeDC()));
    const win::HGDIOBJ old = dc.SelectObject(pen);
    dc.MoveTo(points[0].x, points[0].y, nullptr);
    dc.LineTo(points[1].x, points[1].y);
    // GDI cannot delete a pen while it is selected into a context, so the old object goes back
    // first.
    dc.SelectObject(old);
    win::DeleteObject(pen);
}

void DrawSystemBarline(ScoreSystem* system, ViewDrawingState* view, int staff, int measure, int x, int top,
                       int bottom)
{
    if (!system || !view || !view->document)
        return;
    ScoreDocument* document = view->document;
    if (staff < 1 || staff > document->staffCount || !document->StaffAt(staff))
        return;
    const StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    const MeasureColumn* column = cell ? cell->column : nullptr;
    if (!column || measure < 0 || measure >= document->measureCapacity)
        return;
    if (bottom < view->updateRect.top || top > view->updateRect.bottom)
        return;
    const int kind = column->barlineByte ? ResolveBarlineKind(column, system) : kSingleBarline;
    const bool atStart = measure == system->firstMeasure;
    // The system start has a hidden bit of its own, so hiding the bar there leaves the same
    // measure's bar inside a system as it was.
    const std::uint8_t hiddenFlag =
        atStart ? kSystemStartBarlineHidden : MeasureColumn::kBarlineHidden;
    SavedDrawMode saved;
    const bool greyed = (column->flagByte & hiddenFlag) != 0;
    if (greyed && !gShowHidden)
        return;
    // From here to RestoreDrawMode there must be no early return, or the greyed mode would stay on
    // for later drawing.
    if (greyed)
        SetGreyedDrawMode(view, &saved);
    const BarlineRun run{view, staff, BarlineMetricsOf(document), top, bottom};
    // No update test guards this case, since the opening bar may stand behind the signs, away from
    // x; DrawAtSystemStart tests that place itself.
    if (atStart)
        DrawAtSystemStart(run, system, staff, kind, x, cell, column);
    else if (WithinWidened(view, x, run.Reach()))
    {
        if (measure > system->lastMeasure)
        {
            const int closing = kind == kBothRepeatsBarline ? kEndRepeatBarline : kind;
            // A kind that DrawClosingKind does not draw, such as a start repeat, falls back to a
            // thin line, so the system's end still gets a stroke.
            if (!DrawClosingKind(run, system, staff, closing, x))
                run.Thin(x);
        }
        else
            DrawInsideSystem(run, system, staff, measure, kind, x, cell);
    }
    if (greyed)
        RestoreDrawMode(view, &saved);
}

// Without mirroring the alignment passes through unchanged, and centred text keeps its alignment
// in both cases. In a mirrored view left becomes right whatever the vertical alignment, but right
// becomes left only when the low four bits hold nothing else: TA_RIGHT with TA_BASELINE is 26,
// whose low bits are 10, and is returned as it is.
win::UINT MirroredTextAlign(const ViewDrawingState* view, win::UINT alignment)
{
    if (!view || !view->mirrored)
        return alignment;
    if ((alignment & kHorizontalAlignMask) == win::TA_LEFT)
        return alignment | win::TA_RIGHT;
    if ((alignment & kLowAlignBits) == win::TA_RIGHT)
        return alignment & ~win::TA_RIGHT;
    return alignment;
}
