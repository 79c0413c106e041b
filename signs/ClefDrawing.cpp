/*
 * Places and draws clefs on a staff row: the full-size clef at the row's clef position, the small
 * one before a barline, and the three TAB letters. Positions start from the system's origin, the
 * measure's x record and the staff's offset, and vertical shifts are scaled by the staff's
 * percentage. For a cautionary clef, DrawClefChange takes x from CautionaryClefX and hands over to
 * DrawSmallClefAt, which draws or measures the glyph at the same spot. ComputeSignDragLimits
 * stands apart from the drawing and finds the ticks that bound a dragged clef or key change.
 */
#include "signs/ClefDrawing.h"

#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"
#include "render/BarlineWidths.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFonts.h"
#include "render/Primitives.h"
#include "render/ViewFontContext.h"
#include "signs/ClefObject.h"
#include "signs/ClefTable.h"
#include "view/ScoreView.h"
#include "win/gdi.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kTabFontWeight = 900;
// Distance between neighbouring staff lines before the staff's percentage applies; five lines span
// 4 * 128 = 512.
constexpr int kStaffSpace = 128;
// The small glyphs are drawn with the petite music font, three quarters of
// the normal size.
constexpr int kSmallGlyphPercent = 75;
constexpr int kCautionaryClefGap = 32;

// Falls back to the attribute DC when the view has no output DC. Both can be null, so callers test
// the result.
win::HDC OutputDC(ScoreView* view)
{
    const ViewFontContext context = ViewFontContextOf(view);
    return context.outputDC ? context.outputDC : context.attributeDC;
}

// Without an offsets table the staff sits at the system's own y.
int BottomLineY(const ScoreSystem* system, int staff)
{
    return system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
}

int StaffNumber(const StaffMeasure* cell)
{
    return cell && cell->staff ? cell->staff->staffNumber : 0;
}

int Percent(const StaffMeasure* cell)
{
    return cell && cell->staff ? cell->staff->sizePercent : 0;
}

// Text alignment is state of the DC, so it is put back afterwards. Here x is the glyph's middle
// and y its baseline.
void DrawGlyphCentred(ScoreView* view, ScoreObject* object, int glyph, int x, int y, int size)
{
    const win::HDC dc = OutputDC(view);
    if (!dc)
        return;
    const std::uint8_t character = static_cast<std::uint8_t>(glyph);
    const win::UINT old = win::SetTextAlign(dc, win::TA_BASELINE | win::TA_CENTER);
    DrawMusicGlyphs(view, object, &character, 1, x, y, size);
    win::SetTextAlign(dc, old);
}
} // namespace

// Returns 0 when the measure after this one has no x record in the system, because the barline is
// located from that record.
int CautionaryClefX(ScoreView* view, ScoreSystem* system, int measure, int code)
{
    ScoreDocument* document = view ? view->document : nullptr;
    MeasureXRecord* next = MeasureXRecordOfMeasure(view, system, measure + 1);
    if (!document || !system || !next)
        return 0;
    // Left edge of the barline: the next measure's start less the barline's width.
    const int barline = system->x + next->startX - BarlineWidthAtEnd(document, system, measure + 1);
    // The small glyph ends a little before the barline, wherever the room
    // the layout left for it would put its middle: a glyph wider than that
    // room would otherwise run into the barline.
    const DocumentMusicFont* font = MusicFontOfDocument(document);
    const int glyph = ClefGlyph(code >= 0 && code < kClefCodeCount ? code : 0);
    // Half the width at 75 percent, hence the division by 200. A glyph 400 wide gives 150, so its
    // middle lands 32 + 150 = 182 before the barline.
    const int halfWidth = font ? font->glyphs[glyph].width * kSmallGlyphPercent / 200 : 0;
    // With no glyph width to go by, the clef is centred in the room the layout reserves for a clef
    // change.
    if (halfWidth == 0)
        return barline - document->settings.fixedMetrics[DocumentSettings::ClefChange] / 2;
    return barline - kCautionaryClefGap - halfWidth;
}

void DrawTabClef(StaffMeasure* cell, ScoreView* view, ScoreSystem* system, int x)
{
    const win::HDC dc = OutputDC(view);
    if (!cell || !cell->staff || !system || !dc)
        return;
    const int lines = cell->staff->LineCount();
    // The letters share the staff's height in thirds: six lines give 5 * 128 / 3 = 213 each. Four
    // lines or fewer are treated as four, giving 128.
    const int height = ScaleByStaffPercent(std::max(lines - 1, 3) * kStaffSpace / 3, Percent(cell));
    win::LOGFONTA logFont{};
    std::strcpy(logFont.lfFaceName, "Arial");
    // A negative height asks GDI for the character height without the internal leading.
    logFont.lfHeight = -height;
    logFont.lfWeight = kTabFontWeight;
    const win::HFONT font = win::CreateFontIndirectA(&logFont);
    if (!font)
        return;
    const win::HGDIOBJ oldFont = win::SelectObject(dc, font);
    const win::UINT oldAlign = win::SetTextAlign(dc, win::TA_CENTER | win::TA_BOTTOM);
    const int staffHeight =
        ScaleByStaffPercent((std::max(lines, 1) - 1) * kStaffSpace, Percent(cell));
    win::SIZE a{};
    win::GetTextExtentPoint32A(dc, "A", 1, &a);
    // TA_BOTTOM puts y at the bottom of the text, so half the measured height is added to centre
    // the "A" on the middle of the staff. The extent must be read after the font is selected.
    const int middle = BottomLineY(system, StaffNumber(cell)) - staffHeight / 2 + a.cy / 2 +
                       ScaleByStaffPercent(8, Percent(cell));
    win::TextOutA(dc, x, middle - height, "T", 1);
    win::TextOutA(dc, x, middle, "A", 1);
    win::TextOutA(dc, x, middle + height, "B", 1);
    win::SetTextAlign(dc, oldAlign);
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // DC.
    win::SelectObject(dc, oldFont);
    win::DeleteObject(font);
}

void DrawRowClef(StaffMeasure* cell, ScoreView* view, ScoreSystem* system)
{
    if (!cell || !cell->column || !system)
        return;
    MeasureXRecord* place = MeasureXRecordOfMeasure(view, system, cell->column->index);
    if (!place)
        return;
    const int code = cell->Clef();
    const int x = system->x + place->startX + place->clefX;
    // TAB is drawn as three letters rather than as a music glyph, so it leaves before the glyph
    // code.
    if (IsTabClef(code))
    {
        DrawTabClef(cell, view, system, x);
        return;
    }
    const int y = BottomLineY(system, StaffNumber(cell)) +
                  ScaleByStaffPercent(kClefDrawing[code].rowShift, Percent(cell));
    DrawGlyphCentred(view, cell, ClefGlyph(code), x, y, kNormalGlyphSize);
}

// Either pointer may be null. The y shift is added to what is there, so a second call would shift
// twice; x is filled in only while it is 0.
void ClefChangeGlyphOffset(ScoreView* view, int code, int* x, int* y)
{
    const int percent = view && view->location.staff ? view->location.staff->sizePercent : 0;
    if (y && code >= 0 && code < kClefCodeCount)
        *y += ScaleByStaffPercent(kClefDrawing[code].smallOffset, percent);
    if (x && *x == 0 && view && view->location.system && view->location.column)
        *x = CautionaryClefX(view, view->location.system, view->location.column->index, code);
}

// TAB and codes out of range neither draw nor touch the rectangle. The staff size comes from the
// view's location, which must therefore stand on the staff being drawn.
void DrawSmallClefAt(ScoreView* view, int code, int x, int y0, win::RECT* rect)
{
    if (code < 0 || code >= kClefCodeCount || IsTabClef(code))
        return;
    int y = y0;
    ClefChangeGlyphOffset(view, code, nullptr, &y);
    if (rect)
        GlyphBoundingRect(view, ClefGlyph(code), x, y, 1, rect);
    else
        DrawGlyphCentred(view, nullptr, ClefGlyph(code), x, y, kSmallGlyphSize);
}

void DrawClefChange(StaffMeasure* cell, ScoreView* view, ScoreSystem* system)
{
    if (!cell || !cell->staff || !cell->column || !system)
        return;
    StaffMeasure* next = cell->staff->MeasureAt(cell->column->index + 1);
    if (!next)
        return;
    const int code = next->Clef();
    const int x = CautionaryClefX(view, system, cell->column->index, code);
    DrawSmallClefAt(view, code, x, BottomLineY(system, StaffNumber(cell)), nullptr);
}

// Looks through all voices. With chords at 0, 480 and 960 and a change at 480 the limits are 0 and
// 480, as a chord on the change's own tick counts as following it.
SignDragLimits ComputeSignDragLimits(ScoreView* view, int tick)
{
    SignDragLimits limits;
    StaffMeasure* cell = view ? view->location.staffMeasure : nullptr;
    if (!cell)
        return limits;
    limits.measure = view->location.measureIndex;
    limits.nextTick = cell->column ? cell->column->length : 0;
    // Needed because nextTick starts as the measure's length, which is not a chord; the first
    // chord found replaces it whatever its tick.
    bool nextFound = false;
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
        {
            const int t = static_cast<TimedObject*>(o)->tick;
            if (t < tick && t > limits.previousTick)
                limits.previousTick = t;
            if (t >= tick && (!nextFound || t < limits.nextTick))
            {
                limits.nextTick = t;
                nextFound = true;
            }
        }
    return limits;
}
