/*
 * Measures and draws rests: the glyph, its augmentation dots, the ledger line of a half, whole or
 * breve rest that leaves the staff, and the whole rest that fills an empty measure. The duration
 * code drives it all, choosing the glyph, its extents and the ledger and zoom rules. Positions
 * grow downward, as does y, so an extent above is subtracted from y and one below is added. Sizes
 * and positions depend on the view's current staff, system and column, which must be set before a
 * rest is measured or drawn.
 */
#include "notes/RestDrawing.h"

#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/ChordValues.h"
#include "notes/DragImages.h"
#include "notes/LedgerLines.h"
#include "notes/MultiMeasureRest.h"
#include "notes/NoteServices.h"
#include "notes/RestObject.h"
#include "notes/TimedObject.h"
#include "render/ColumnRecords.h"
#include "render/DrawingModes.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureXRecord.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "render/ViewDevice.h"
#include "render/ViewFontContext.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/gdi.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Codes 4 to 13 index both extent tables as code - 4, so a quarter rest, code 10, reaches 205
// above and 182 below its origin. The tables and kCodes must stay the same length.
constexpr int kFirstCode = 4;
constexpr int kCodes = 10;
constexpr std::int16_t kExtentAbove[kCodes] = {680, 552, 424, 296, 165, 40, 205, 64, 128, 128};
constexpr std::int16_t kExtentBelow[kCodes] = {197, 197, 197, 197, 197, 196, 182, 0, 0, 0};

constexpr int kQuarterCode = 10;
constexpr int kEighthCode = 9;
constexpr int kHalfCode = 11;
constexpr int kWholeCode = 12;
constexpr int kBreveCode = 13;
constexpr int kNudgeUnit = 16;
constexpr int kDotRaise = 64;
constexpr int kDotDrop = 60;
constexpr int kFirstDotPull = 16;
constexpr int kUnscaledStaffSpace = 128;
constexpr int kRestMiddleLine = -4;
// Column bit: a measure-repeat sign in the next measure does not hide the
// whole-measure rest.
constexpr std::uint8_t kRepeatBeforeRest = 0x40;

// Zoom steps and the half and whole rest corrections at each.
struct ZoomAdjustment
{
    // Both ends of a range are inclusive. The ranges follow on from each other from 3 to 40, and a
    // zoom outside them gets no correction.
    int fromZoom;
    int toZoom;
    int half;
    int whole;
};
constexpr ZoomAdjustment kZoomAdjustments[] = {
    {3, 3, 64, 32}, {4, 4, 8, 16},  {5, 5, 32, 16}, {6, 7, 8, 0},    {8, 8, 8, -8},
    {9, 13, 8, 0},  {14, 19, 0, 8}, {20, 39, 0, 0}, {40, 40, -4, 0},
};

// Guards the extent tables: a code must pass here before kFirstCode is subtracted to index them.
bool HasGlyph(int code)
{
    return code >= kFirstCode && code < kFirstCode + kCodes;
}

int StaffPercent(ScoreView* view)
{
    const Staff* staff = view ? view->location.staff : nullptr;
    return staff ? staff->sizePercent : 0;
}

// Null without a font or for a glyph outside the table; the width helpers turn that into 0.
const GlyphMetricsEntry* GlyphEntry(ScoreView* view, int glyph)
{
    DocumentMusicFont* fonts = MusicFontOfDocument(view ? view->document : nullptr);
    return fonts && glyph >= 0 && glyph < kGlyphCodes ? &fonts->glyphs[glyph] : nullptr;
}

int GlyphWidth(const TimedObject* rest, ScoreView* view, int glyph)
{
    const GlyphMetricsEntry* entry = GlyphEntry(view, glyph);
    return entry ? ScaleToStaff(StaffPercent(view), AtSizeClass(rest, entry->width)) : 0;
}

int HeadWidth(const TimedObject* rest, ScoreView* view)
{
    DocumentMusicFont* fonts = MusicFontOfDocument(view ? view->document : nullptr);
    // A size past the last class falls back to class 0, which keeps the width table's index in
    // range.
    const int size = rest->size < kNoteSizes ? rest->size : 0;
    const int width = fonts ? fonts->noteheadWidths[size][kNoteheadBlack] : 0;
    return ScaleToStaff(StaffPercent(view), width);
}

// Staff top and bottom positions of a staff of the line count.
void StaffBounds(int lines, int* top, int* bottom)
{
    // Five lines give -8 to 0 and six give -10 to 0, growing upward. A single line sits at -4, and
    // two to four lines have their bottom at -2, so three lines give -6 to -2.
    if (lines >= 5)
    {
        *top = 2 - 2 * lines;
        *bottom = 0;
    }
    else if (lines == 1)
    {
        *top = -4;
        *bottom = -4;
    }
    else
    {
        *top = -2 * lines;
        *bottom = -2;
    }
}

// Clearing the low bit rounds toward negative, which is up the staff, for either sign: -3 becomes
// -4 and 3 becomes 2.
int FloorEven(int position)
{
    return position & ~1;
}

// Null when the view has neither context; the drawing functions then stop.
win::HDC OutputDC(ScoreView* view)
{
    const ViewFontContext context = ViewFontDCs(view);
    return context.outputDC ? context.outputDC : context.attributeDC;
}

void GrowRect(win::RECT* rect, int left, int top, int right, int bottom)
{
    // An all-zero rectangle counts as empty and is replaced. Merging into it would stretch the
    // bounds to the origin.
    if (rect->left == 0 && rect->top == 0 && rect->right == 0 && rect->bottom == 0)
    {
        *rect = {left, top, right, bottom};
        return;
    }
    if (left < rect->left)
        rect->left = left;
    if (top < rect->top)
        rect->top = top;
    if (right > rect->right)
        rect->right = right;
    if (bottom > rect->bottom)
        rect->bottom = bottom;
}
} // namespace

int RestGlyph(int code)
{
    return HasGlyph(code) ? code + kRestGlyphOffset : 0;
}

int RestExtentAbove(int code)
{
    return HasGlyph(code) ? kExtentAbove[code - kFirstCode] : 0;
}

int RestExtentBelow(int code)
{
    return HasGlyph(code) ? kExtentBelow[code - kFirstCode] : 0;
}

int RestHalfWidth(const TimedObject* rest, ScoreView* view)
{
    if (!rest)
        return 0;
    const GlyphMetricsEntry* entry = GlyphEntry(view, RestGlyph(rest->durationCode));
    return entry ? ScaleToStaff(StaffPercent(view), AtSizeClass(rest, entry->halfWidth)) : 0;
}

// Leaves *linePosition untouched when no ledger line is needed. The position is rounded to a line
// first, so -7 is judged as -8.
bool RestLedgerLinePosition(int code, int position, int lineCount, int* linePosition)
{
    if (code < kHalfCode || code > kBreveCode)
        return false;
    int top = 0;
    int bottom = 0;
    // A line count of 0 is treated as five lines.
    StaffBounds(lineCount ? lineCount : 5, &top, &bottom);
    const int p = FloorEven(position);
    int line = p;
    switch (code)
    {
    case kHalfCode:
        if (p >= top && p <= bottom)
            return false;
        break;
    case kWholeCode:
        // A whole rest hangs from the line above its position, hence the strict test at the top.
        // On five lines a whole rest at -8 needs a line at -10, while a half rest at -8 stands on
        // the staff's own top line.
        if (p > top && p <= bottom)
            return false;
        line = p - 2;
        break;
    default:
        if (p >= top && p <= bottom)
            return false;
        // Above the staff the breve takes the line at its own position, below it the line above:
        // -10 gives -10, and 4 gives 2.
        line = p > bottom ? p - 2 : p;
        break;
    }
    if (linePosition)
        *linePosition = line;
    return true;
}

// The result is added to y, so a positive value moves the rest down: a whole rest at zoom 8 goes
// up by 8, a half rest down by 8.
int RestZoomAdjustment(int code, int zoom)
{
    if (code != kHalfCode && code != kWholeCode)
        return 0;
    for (const ZoomAdjustment& a : kZoomAdjustments)
        if (zoom >= a.fromZoom && zoom <= a.toZoom)
            return code == kHalfCode ? a.half : a.whole;
    return 0;
}

int RestAnchorPoint(TimedObject* rest, ScoreView* view, win::POINT* out)
{
    if (!rest || !out || !view)
        return 0;
    if (rest->durationCode >= kHalfCode)
    {
        // This changes the rest itself, not just the point: half and longer rests lose their
        // offset and keep an even position. It must come before y is computed from both fields.
        rest->restOffset = 0;
        rest->staffPosition = static_cast<std::int8_t>(FloorEven(rest->staffPosition));
    }
    const ViewLocation& at = view->location;
    const int tickX = at.column ? at.column->TickToX(rest->tick) : 0;
    // The tick's x is relative to the measure start and is 0 without a column. Each nudge step
    // adds 16, so a nudge of -2 moves the rest 32 to the left.
    out->x = MeasureStartX(view, at.system, CurrentMeasureSlot(view)) + tickX +
             RestHalfWidth(rest, view) + kNudgeUnit * rest->nudge;
    out->y =
        NoteY(rest, view) + rest->restOffset + RestZoomAdjustment(rest->durationCode, view->zoom);
    return 1;
}

namespace
{
void DrawLedgerLine(const TimedObject* rest, ScoreView* view, const Staff* staff,
                    ScoreSystem* system, int position, int x)
{
    int line = 0;
    if (!RestLedgerLinePosition(rest->durationCode, position, staff ? staff->LineCount() : 5,
                                &line))
        return;
    int w = HeadWidth(rest, view);
    // About 1.6 head widths: a head of 320 gives 320 + 160 + 40 - 10 = 510.
    int length = w + w / 2 + w / 8 - w / 32;
    int start = x;
    if (rest->durationCode >= kWholeCode)
    {
        // The shift uses the head width before the next line widens it, so the order matters. With
        // a head of 320, w becomes 440 and length 616, and the line starts at x - 40 + 220 - 308 =
        // x - 128.
        start -= w / 8;
        w = w * 847 / 615;
        length = length * 1024 / 847;
    }
    start += w / 2 - length / 2;
    // Without a staff the line is measured from the rest's own y, by the number of positions
    // between them.
    const int y =
        staff ? staff->StepToY(system, line)
              : NoteY(const_cast<TimedObject*>(rest), view) + (line - position) * Staff::kStepUnits;
    if (!OutputDC(view))
        return;
    DrawLedgerLineNow(view, start, y, length);
}
} // namespace

void DrawRestLedgerLine(TimedObject* rest, ScoreView* view, int x)
{
    if (!rest || !view)
        return;
    const int position = rest->crossStaff ? rest->otherStaffPosition : rest->staffPosition;
    DrawLedgerLine(rest, view, view->location.staff, view->location.system, position, x);
}

// With bounds it only grows the rectangle and paints nothing, and a hidden rest is measured too.
// Without bounds it paints, and a hidden rest appears only while gShowHidden is set.
void DrawRestAt(TimedObject* rest, ScoreView* view, win::RECT* bounds, int x, int y, int voice)
{
    if (!rest || !view)
        return;
    const int code = rest->durationCode;
    const int glyph = RestGlyph(code);
    if (!glyph || (rest->hidden && !gShowHidden && !bounds))
        return;
    int glyphX = x;
    if (code == kQuarterCode)
        glyphX += ScaleToStaff(StaffPercent(view), kUnscaledStaffSpace) / 8;
    const int width = GlyphWidth(rest, view, glyph);
    const int dotWidth = GlyphWidth(rest, view, kAugmentationDotGlyph);
    // From the quarter rest up, the dot sits a fixed 64 above y. Shorter rests hang it 60 below
    // their top: code 8 reaches 165 above, so its dot is at y - 105.
    const int dotY = code >= kQuarterCode ? y - kDotRaise : y - RestExtentAbove(code) + kDotDrop;
    // Starts from x, not glyphX, so the quarter rest's shift does not move its dots. One dot width
    // is left as a gap: with a glyph of 200 and a dot of 50, the dots start at x + 250 and x +
    // 300.
    int dotX = x + width + dotWidth;
    if (code == kQuarterCode || code == kEighthCode)
        dotX -= kFirstDotPull;
    if (bounds)
    {
        GrowRect(bounds, glyphX, y - RestExtentAbove(code), glyphX + width,
                 y + RestExtentBelow(code));
        for (int d = 0; d < rest->dots; ++d)
        {
            const int left = dotX + d * dotWidth;
            GrowRect(bounds, left, dotY - dotWidth, left + dotWidth, dotY);
        }
        return;
    }
    const win::HDC dc = OutputDC(view);
    if (!dc)
        return;
    const bool greyed = rest->hidden || !ScoreView::IsVoiceVisible(view, voice);
    // The scope lasts to the end of the function, so the ledger line, glyph and dots are all drawn
    // inside it.
    GreyedDrawScope greyedScope(view, dc, greyed);
    DrawRestLedgerLine(rest, view, x);
    const std::uint8_t glyphs[] = {static_cast<std::uint8_t>(glyph)};
    DrawMusicGlyphs(view, rest, glyphs, 1, glyphX, y, rest->size);
    const std::uint8_t dot[] = {kAugmentationDotGlyph};
    for (int d = 0; d < rest->dots; ++d)
        DrawMusicGlyphs(view, rest, dot, 1, dotX + d * dotWidth, dotY, rest->size);
}

namespace
{
// From the measure's tick 0 to its end less the trailing gap, relative to
// the system: the view's records of the painted system, else the table of
// the current one.
bool MeasureContentSpan(ScoreView* view, ScoreSystem* system, const MeasureColumn* column,
                        int* left, int* right)
{
    // The records the staff painter draws the barlines from.
    const int row = SystemRecordRow(system, view);
    // Slot 1 is the system's first measure. A column before the system gets a slot below 1 and
    // falls through to the column table.
    const int slot = column->index - system->firstMeasure + 1;
    const MeasureXRecord* record = slot >= 1 ? MeasureXRecordAt(view, row, slot) : nullptr;
    const MeasureXRecord* next = slot >= 1 ? MeasureXRecordAt(view, row, slot + 1) : nullptr;
    // The right edge comes from the next measure's start, so both records are needed, and a next
    // start that is not further right is taken as no usable record.
    if (record && next && next->startX > record->startX)
    {
        *left = record->contentX;
        *right = next->startX - column->trailingGap;
        return true;
    }
    const ColumnRecord* columnRecord = ColumnRecordOf(column->index);
    if (!columnRecord)
        return false;
    *left = columnRecord->tickOriginX;
    *right = columnRecord->startX + columnRecord->width - column->trailingGap;
    return true;
}
} // namespace

void DrawEmptyMeasureRest(StaffMeasure* staffMeasure, ScoreView* view, ScoreSystem* system,
                          int direction, int reference)
{
    ScoreDocument* document = view ? view->document : nullptr;
    if (!staffMeasure || !document || !system || reference == kNoRestReference ||
        gInvalidationSuspended || !(document->settings.engravingFlags & kAutoRest))
        return;
    const Staff* staff = staffMeasure->staff;
    const MeasureColumn* column = staffMeasure->column;
    if (!staff || !column || !staffMeasure->VoicesEmpty() || (staff->flags & Staff::kOssiaFlag))
        return;
    if (column->extraMeasures != 0)
    {
        DrawMultiMeasureRest(staffMeasure, view, system);
        return;
    }
    const StaffMeasure* next = staff->MeasureAt(column->index + 1);
    // Only the first object of voice 0 decides whether the next measure opens with a repeat sign.
    const ScoreObject* first = next ? next->FirstInVoice(0) : nullptr;
    if (first && first->typeId == ObjectType::Note && !(column->lockByte & kRepeatBeforeRest))
    {
        const int kind = static_cast<const TimedObject*>(first)->noteheadKind;
        if (kind == TimedObject::kTwoBarRepeatHead || kind == TimedObject::kOneBarRepeatHead)
            return;
    }
    int left = 0;
    int right = 0;
    if (!MeasureContentSpan(view, system, column, &left, &right))
        return;
    // Direction 0 keeps the middle line. Below, the rest clears the reference and stays at 2 or
    // lower: reference 0 gives 4, reference -4 gives 2. Above, it stays at -6 or higher: reference
    // -8 gives -10, reference -2 gives -6.
    int position = -4;
    if (direction > 0)
        position = std::max(FloorEven(reference + 5), 2);
    else if (direction < 0)
        position = std::min(FloorEven(reference - 1), -6);
    // A temporary rest, never added to the measure, that carries the code and position the width
    // and ledger helpers read.
    RestObject rest;
    rest.durationCode = kWholeCode;
    rest.staffPosition = static_cast<std::int8_t>(position);
    const int lines = staff->LineCount() ? staff->LineCount() : 5;
    int y = staff->StepToY(system, position) + RestZoomAdjustment(kWholeCode, view->zoom);
    // On one or two lines the rest is drawn a staff space lower than its position says.
    if (lines < 3)
        y += ScaleToStaff(staff->sizePercent, kUnscaledStaffSpace);
    // left and right are relative to the system, so system->x is added once; taking off half the
    // glyph's width centres it.
    const int x = system->x + (left + right) / 2 - RestHalfWidth(&rest, view);
    const win::HDC dc = OutputDC(view);
    if (!dc)
        return;
    const std::uint8_t glyph[] = {kWholeRestGlyph};
    DrawMusicGlyphs(view, nullptr, glyph, 1, x, y, 0);
    if (direction != 0)
        DrawLedgerLine(&rest, view, staff, system, position, x);
}

void DrawAutomaticRest(StaffMeasure* staffMeasure, ScoreView* view, ScoreSystem* system)
{
    if (!staffMeasure || !staffMeasure->column || !staffMeasure->VoicesEmpty())
        return;
    // A multi-measure rest shows its count whatever the option.
    if (staffMeasure->column->extraMeasures != 0)
    {
        DrawMultiMeasureRest(staffMeasure, view, system);
        return;
    }
    // The measure is empty in every voice: the rest sits on the middle line.
    DrawEmptyMeasureRest(staffMeasure, view, system, 0, kRestMiddleLine);
}

void MakeRestDragImage(TimedObject* rest, ScoreView* view)
{
    if (!rest)
        return;
    // The old image goes before the code is checked, so a rest without a glyph ends up with no
    // image rather than a stale one.
    rest->ReleaseDragImage();
    const int code = rest->durationCode;
    if (!view || code < 4 || code > 13)
        return;
    const int half = RestHalfWidth(rest, view);
    // The box is centred on the rest's origin, and drawing the glyph at -half fills it. A quarter
    // rest with a half width of 80 gives -80, -205, 80, 182.
    const win::RECT box{-half, -RestExtentAbove(code), half, RestExtentBelow(code)};
    const std::uint8_t glyph[] = {static_cast<std::uint8_t>(code + kRestGlyphOffset)};
    SetDragImage(rest, RenderViewImage(view, box, [&] {
                     DrawMusicGlyphs(view, rest, glyph, 1, -half, 0, rest->size);
                 }));
}
