/*
 * Collects the ledger lines of chords in a list and draws them together, so that neighbours in a
 * staff measure can first be shortened until they stand apart. DrawChordLedgerLines works out the
 * lines of one chord on one staff and queues them through AddPendingLedgerLine; nothing shows
 * until DrawPendingLedgerLines runs, which also empties the list. The list is shared by all views
 * and owned here. DrawLedgerLineNow and DrawDragLedgerLines bypass it and draw at once.
 */
#include "notes/LedgerLines.h"

#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/ScoreObject.h"
#include "model/Staff.h"
#include "notes/ChordNavigation.h"
#include "notes/NoteDrawingMetrics.h"
#include "notes/NoteServices.h"
#include "notes/TimedObject.h"
#include "render/DrawingContext.h"
#include "render/DrawingModes.h"
#include "render/Primitives.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"

#include <algorithm>
#include <new>

namespace
{
// Head of the list; its records are made in AddPendingLedgerLine and deleted in
// ClearPendingLedgerLines.
PendingLedgerLine* gPendingLedgerLines = nullptr;

// Walks stop here whatever the position says.
constexpr int kFarthestPosition = 50;
// Neighbouring records keep two and a half ledger widths apart.
constexpr int kGapTimesTwo = 5;
constexpr int kDoubleHairlineZoom = 16;
constexpr int kThinBarZoom = 20;

void DrawRecord(ScoreView* view, const PendingLedgerLine& record, int ledgerWidth,
                const NoteDrawingMetrics& m)
{
    const win::HDC dc = NoteOutputDC(view);
    if (!dc || record.width <= 0)
        return;
    SavedDrawMode saved;
    if (record.greyed)
        SetGreyedDrawMode(view, &saved);
    // When the bar would be thinner than two pixels at a small zoom, the hairline alone stands for
    // the line. An old metafile gets the bar regardless.
    const bool thinBar = ledgerWidth < 2 * m.pixelX && view->zoom < kThinBarZoom;
    for (int i = 0; i < record.count; ++i)
    {
        const int y = record.y[i];
        InkHairline(dc, record.x, y, record.x + record.width, y);
        if (view->zoom == kDoubleHairlineZoom && !gDrawingOldMetafile)
            InkHairline(dc, record.x, y - m.pixelY, record.x + record.width, y - m.pixelY);
        // Centred on y with the odd unit below: a width of 5 covers y - 2 to y + 3.
        if (!thinBar || gDrawingOldMetafile)
            FillInkRect(dc, record.x, y - ledgerWidth / 2, record.x + record.width,
                        y - ledgerWidth / 2 + ledgerWidth);
    }
    if (record.greyed)
        RestoreDrawMode(view, &saved);
}

// Shortens two neighbouring records of one staff measure together until
// they stand apart.
void KeepApart(PendingLedgerLine* a, PendingLedgerLine* b, int ledgerWidth)
{
    const int gap = ledgerWidth * kGapTimesTwo / 2;
    while (a->width > 2 && b->width > 2 && b->x - (a->x + a->width) < gap)
    {
        a->x += 1;
        a->width = static_cast<std::uint16_t>(a->width - 2);
        b->x += 1;
        b->width = static_cast<std::uint16_t>(b->width - 2);
    }
}

// Rounds down for negative positions too: -9 becomes -10, where dividing by 2 and doubling would
// give -8.
int FloorToEven(int position)
{
    return position & ~1;
}

bool IsNote(const ScoreObject* object)
{
    return object && object->typeId == ObjectType::Note;
}

// The staff position a head is drawn at on the staff it is drawn on.
int DrawnPosition(const TimedObject* t)
{
    return t->crossStaff ? t->otherStaffPosition : t->staffPosition;
}

// With crossStaff 0 the direction is ignored and notes on their own staff match; otherwise the
// note must cross to the side asked for.
bool OnStaff(const TimedObject* t, int crossStaff, int toStaffAbove)
{
    if (!crossStaff)
        return !t->crossStaff;
    return t->crossStaff && (t->crossToAbove != 0) == (toStaffAbove != 0);
}
} // namespace

int AddPendingLedgerLine(ScoreView* view, int x, int y, int width, int xOrigin, int greyed)
{
    if (!view)
        return 0;
    StaffMeasure* cell = view->location.staffMeasure;
    PendingLedgerLine** link = &gPendingLedgerLines;
    // Records of one staff measure stay together, in x order.
    while (*link && (*link)->staffMeasure != cell)
        link = &(*link)->next;
    while (*link && (*link)->staffMeasure == cell && (*link)->x < x)
        link = &(*link)->next;
    PendingLedgerLine* record = *link;
    // A chord at the same x in the same staff measure shares the record, which keeps the xExtra
    // and greyed state of the first caller.
    if (!record || record->staffMeasure != cell || record->x != x)
    {
        record = new (std::nothrow) PendingLedgerLine;
        if (!record)
            return 0;
        record->staffMeasure = cell;
        record->x = x;
        record->xExtra = xOrigin;
        record->greyed = greyed ? 1 : 0;
        record->next = *link;
        *link = record;
    }
    // The widest request wins for all lines of the record.
    record->width = static_cast<std::uint16_t>(std::max<int>(record->width, std::max(0, width)));
    // A line that is already queued counts as success, so two voices sharing a line do not use up
    // two places.
    for (int i = 0; i < record->count; ++i)
        if (record->y[i] == y)
            return 1;
    if (record->count >= kLedgerLinesPerRecord)
        return 0;
    record->y[record->count++] = y;
    return 1;
}

void DrawPendingLedgerLines(ScoreView* view)
{
    if (view && gPendingLedgerLines)
    {
        const NoteDrawingMetrics m = NoteMetrics(view, nullptr);
        const int ledgerWidth = LedgerLineWidth(view);
        // Pairs are taken from left to right. A later pair can only move the left end of its first
        // record further right, so a gap already made is not closed again.
        for (PendingLedgerLine* r = gPendingLedgerLines; r; r = r->next)
            if (r->next && r->next->staffMeasure == r->staffMeasure &&
                r->next->x < r->x + r->width + ledgerWidth * kGapTimesTwo / 2)
                KeepApart(r, r->next, ledgerWidth);
        for (PendingLedgerLine* r = gPendingLedgerLines; r; r = r->next)
            DrawRecord(view, *r, ledgerWidth, m);
    }
    // Runs without a view too, so no records are carried over to the next drawing.
    ClearPendingLedgerLines();
}

void ClearPendingLedgerLines()
{
    while (gPendingLedgerLines)
    {
        PendingLedgerLine* next = gPendingLedgerLines->next;
        delete gPendingLedgerLines;
        gPendingLedgerLines = next;
    }
}

// The records are valid only until the list is next drawn or cleared.
const PendingLedgerLine* PendingLedgerLines()
{
    return gPendingLedgerLines;
}

void StaffOuterLines(int lineCount, int* top, int* bottom)
{
    // A line count of 0 is taken as five lines.
    const int lines = lineCount ? lineCount : 5;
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

// Returns bit 1 for lines above and bit 2 for lines below. The space next to the staff needs none:
// with five lines, -9 gives nothing and -10 sets bit 1, while 1 gives nothing and 2 sets bit 2. A
// negative crossStaff takes in the notes of every staff.
int ChordLedgerSides(TimedObject* chord, int lineCount, int crossStaff, int toStaffAbove)
{
    int top = 0;
    int bottom = 0;
    StaffOuterLines(lineCount, &top, &bottom);
    int sides = 0;
    for (ScoreObject* n = FirstChordNote(chord); n; n = NextChordNote(n))
    {
        if (!IsNote(n) ||
            (crossStaff >= 0 && !OnStaff(static_cast<TimedObject*>(n), crossStaff, toStaffAbove)))
            continue;
        const int p = DrawnPosition(static_cast<TimedObject*>(n));
        if (p < top - 1)
            sides |= 1;
        if (p > bottom + 1)
            sides |= 2;
    }
    return sides;
}

int LedgerLineWidth(ScoreView* view)
{
    return NoteMetrics(view, nullptr).ledgerWidth;
}

void DrawLedgerLineNow(ScoreView* view, int x, int y, int width)
{
    PendingLedgerLine record;
    record.x = x;
    record.width = static_cast<std::uint16_t>(std::max(0, width));
    record.y[0] = y;
    record.count = 1;
    DrawRecord(view, record, LedgerLineWidth(view), NoteMetrics(view, nullptr));
}

void DrawChordLedgerLines(ScoreView* view, TimedObject* chord, int x, int crossStaff,
                          int toStaffAbove)
{
    ScoreObject* first = FirstChordNote(chord);
    if (!view || !IsNoteOrRest(first))
        return;
    ScoreDocument* document = view->document;
    Staff* staff = crossStaff
                       ? StaffForCrossStaff(document, 1, toStaffAbove, view->location.staffIndex)
                       : view->location.staff;
    if (!staff)
        return;
    const int sides = ChordLedgerSides(chord, staff->LineCount(), crossStaff ? 1 : 0, toStaffAbove);
    if (sides == 0)
        return;
    int top = 0;
    int bottom = 0;
    StaffOuterLines(staff->LineCount(), &top, &bottom);
    // The outermost heads of the chord on this staff, on each side.
    TimedObject* highest = nullptr;
    TimedObject* lowest = nullptr;
    bool flipped = false;
    for (ScoreObject* n = first; n; n = NextChordNote(n))
    {
        if (!IsNote(n))
            continue;
        auto* t = static_cast<TimedObject*>(n);
        if (!OnStaff(t, crossStaff, toStaffAbove))
            continue;
        // Positions grow downwards, so the highest head has the smallest one.
        if (!highest || DrawnPosition(t) < DrawnPosition(highest))
            highest = t;
        if (!lowest || DrawnPosition(t) > DrawnPosition(lowest))
            lowest = t;
        flipped = flipped || t->headFlipped;
    }
    if (!highest)
        return;
    auto* owner = static_cast<TimedObject*>(first);
    const NoteDrawingMetrics m = NoteMetrics(view, owner);
    const int head = NoteHeadWidth(m, owner);
    const int h = m.blackHead;
    int extra = h / 2 + h / 8 - h / 32;
    // Made even so that both ends reach out equally: a black head of 66 gives 33 + 8 - 2 = 39,
    // raised to 40, which is 20 on each side.
    extra += extra & 1;
    int left = x - extra / 2;
    int width = head + extra;
    if (flipped)
    {
        // A head on the other side of the stem needs the line under it too.
        const int shift = h - m.stemWidth;
        // With the stem up the flipped head lies to the right, so the line only grows; with the
        // stem down it lies to the left, and the start moves as well.
        if (owner->stemLength < 0 || (owner->stemLength == 0 && owner->stemUp))
            width += shift;
        else
        {
            left -= shift;
            width += shift;
        }
    }
    const bool greyed =
        owner->hidden || !ScoreView::IsVoiceVisible(view, view->location.currentVoice);
    ScoreSystem* system = view->location.system;
    const auto add = [&](int position)
    {
        win::POINT at{left, staff->StepToY(system, position)};
        win::POINT wrapped = at;
        // A point past the end of the system is carried to the next one before it is queued, while
        // x is passed on as it came in.
        WrapPointToNextSystem(system, &wrapped, view, &at);
        AddPendingLedgerLine(view, wrapped.x, wrapped.y, width, x, greyed ? 1 : 0);
    };
    // Starts at the outermost line and walks in to the staff. The + 1 rounds towards the staff: a
    // head at -11 starts at -10, one at -12 at -12 and then -10.
    for (int p = FloorToEven(DrawnPosition(highest) + 1);
         (sides & 1) && p < top && p >= -kFarthestPosition; p += 2)
        add(p);
    // Below, rounding down already leads towards the staff: a head at 5 gets lines at 4 and 2.
    for (int p = FloorToEven(DrawnPosition(lowest));
         (sides & 2) && p > bottom && p <= kFarthestPosition; p -= 2)
        add(p);
}

void DrawDragLedgerLines(ScoreView* view, win::POINT point, int width)
{
    Staff* staff = view ? view->location.staff : nullptr;
    ScoreSystem* system = view ? view->location.system : nullptr;
    if (!staff || !system || width <= 0)
        return;
    int top = 0;
    int bottom = 0;
    StaffOuterLines(staff->LineCount(), &top, &bottom);
    const int position = staff->YToStep(system, point.y);
    // A ledger line reaches a quarter of the head beyond it on each side.
    const int length = width + width / 2;
    const int left = point.x - length / 2;
    // The lines take the pen and drawing mode that viewDC has at the time; the caller must have
    // set them.
    DrawingContext& dc = view->viewDC;
    const auto line = [&](int p)
    {
        const int y = staff->StepToY(system, p);
        dc.MoveTo(left, y, nullptr);
        dc.LineTo(left + length, y);
    };
    for (int p = FloorToEven(position + 1); p < top && p >= -kFarthestPosition; p += 2)
        line(p);
    for (int p = FloorToEven(position); p > bottom && p <= kFarthestPosition; p -= 2)
        line(p);
}

// The three calls split the chord by staff: heads crossing to the staff above, heads at home, and
// heads crossing below. Each note matches exactly one of them, so no head is handled twice.
void DrawAllChordLedgerLines(ScoreView* view, TimedObject* chord, int x)
{
    DrawChordLedgerLines(view, chord, x, 1, 1);
    DrawChordLedgerLines(view, chord, x, 0, 0);
    DrawChordLedgerLines(view, chord, x, 1, 0);
}
