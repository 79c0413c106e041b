/*
 * Paints one staff of one system over a range of measures, and answers which staves are visible,
 * joined or empty. PaintStaffRow is the entry: it draws the staff lines, then each slot's barline,
 * signs and automatic rest through PaintSlot, and last the bracket and brace. Slots count from 1
 * within a system, so slot s is measure firstMeasure + s - 1, and the slot after the last one is
 * visited too, to close the row. Ossia staves take another path and are painted only over their
 * runs of non-empty measures, unless gOssiaStaves is set. HideEmptyOssiaStaves fills the shared
 * table of auto-hidden staves that the visibility tests read, so it has to run before them. Y
 * grows downwards, and a staff's y is the bottom line of its five-line frame.
 */
#include "render/StaffRow.h"

#include "model/ModeFlags.h"
#include "model/MeasureColumn.h"
#include "model/ObjectList.h"
#include "model/ObjectTypes.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/RestDrawing.h"
#include "notes/TimedObject.h"
#include "render/BarlineDrawing.h"
#include "render/Brackets.h"
#include "render/DrawingModes.h"
#include "render/DocumentFonts.h"
#include "render/DrawingModesColors.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/HorizontalLayout.h"
#include "render/MusicFonts.h"
#include "render/PageGeometry.h"
#include "render/SignChanges.h"
#include "render/StaffMetrics.h"
#include "render/StyleFonts.h"
#include "render/SystemPlacement.h"
#include "render/TextDrawing.h"
#include "render/ViewFontContext.h"
#include "model/ProgramSettings.h"
#include "model/UserServices.h"
#include "signs/ClefDrawing.h"
#include "signs/ClefTable.h"
#include "signs/KeySignatureDrawing.h"
#include "signs/TimeSignature.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// When set, PaintStaffRow stops after the staff lines: no barlines, signs, rests or brackets.
std::uint8_t gStaffLinesOnly = 0;
// When set, ossia staves are treated as ordinary ones: painted in full, counted as shown and never
// auto-hidden.
std::uint8_t gOssiaStaves = 0;
// One bit for each system row and staff number; staff 10 is bit 2 of byte 1 in its row.
std::uint8_t gAutoHiddenStaves[kAutoHiddenRows][kAutoHiddenRowBytes] = {};

namespace
{

// Layout units at 100 percent; the four gaps of a five-line staff make up the 512 of
// kRowStaffHeight.
constexpr int kLineDistance = 128;
constexpr int kRowStaffHeight = 512;
constexpr int kFiveLines = 5;
// Staff settings words.
constexpr std::uint16_t kBarlineJoinedAbove = 0x2000;
// The barline bits are read from settingsA, the brace, bracket and connector bits from settingsB;
// that is why the barline and connector constants can share values.
constexpr std::uint16_t kBarlineJoinedBelow = 0x4000;
constexpr std::uint16_t kBraceJoinedAbove = 0x01;
constexpr std::uint16_t kBraceJoinedBelow = 0x02;
// Covers the two join bits and one more, so a staff can ask for a brace without being joined to a
// neighbour. The bracket mask is built the same way.
constexpr std::uint16_t kBraceBits = 0x07;
constexpr std::uint16_t kBracketJoinedAbove = 0x10;
constexpr std::uint16_t kBracketJoinedBelow = 0x20;
constexpr std::uint16_t kBracketBits = 0x70;
constexpr std::uint16_t kNoGroupDrawing = 0x1000;
constexpr std::uint16_t kConnectorUpward = 0x2000;
constexpr std::uint16_t kConnectorShown = 0x4000;
// System staff flags, cell hide and show bits.
constexpr std::uint8_t kNoClef = 0x04;
// In a cell's showFlags these bits have the opposite sense: a set bit forces the sign to appear.
constexpr std::uint8_t kNoKey = 0x08;
constexpr std::uint8_t kNoTime = 0x10;
constexpr std::uint8_t kNoClefChange = 0x20;
constexpr std::uint8_t kNoNaturals = 0x01;
// Column lock byte.
constexpr std::uint8_t kNumberHidden = 0x01;
// Consulted just for the slot that closes a row, where a time change is announced ahead of the
// next system.
constexpr std::uint8_t kNoCourtesyTime = 0x02;
constexpr std::uint8_t kStaffLinesHidden = 0x40;
// Colour-scheme entries.
constexpr int kInkBrush = 24;
constexpr int kLockedBrush = 27;
constexpr int kLockedPen = 14;
constexpr int kLockedColour = 7;
// Measure numbering.
constexpr int kNumberingEachSystem = 1;
// Scroll view uses this mode whatever the document chooses, as long as numbering is on at all.
constexpr int kNumberingEveryN = 2;
constexpr int kNumberingRightOfBarline = 1;
constexpr int kNumberingLeftOfStaff = 2;
constexpr int kNumberXNudge = 8;
constexpr int kHalfStaff = 256;
// Grand-staff programs: pianos to chromatic percussion and organs, harp.
constexpr int kLastKeyboardProgram = 23;
constexpr int kHarpProgram = 46;
// Capacity of the run arrays in PaintStaffRow; OssiaStaffRuns stops collecting when it is reached.
constexpr int kMaxOssiaRuns = 32;
constexpr const char* kSourceModule = "Draw";
constexpr int kSlotNoticePoint = 2171;
constexpr int kNoticeFormatString = 278;
constexpr int kNoticeString = 434;

ScoreDocument* DocumentOf(ViewDrawingState* view)
{
    return view ? view->document : nullptr;
}

// Staff numbers start at 1. Anything outside 1 to staffCount gives null, which callers use as
// their range check.
Staff* StaffOf(ScoreDocument* document, int staff)
{
    return document && staff >= 1 && staff <= document->staffCount ? document->StaffAt(staff)
                                                                   : nullptr;
}

// A missing staff gives 0, which ScaleToStaff treats as full size.
int PercentOf(const Staff* staff)
{
    return staff ? staff->sizePercent : 0;
}

int Scaled(const Staff* staff, int value)
{
    return ScaleToStaff(PercentOf(staff), value);
}

// Without an offset table every staff lies at the system's own y.
int StaffY(const ScoreSystem* system, int staff)
{
    return system->y + (system->staffOffsets ? system->staffOffsets[staff] : 0);
}

bool IsOssia(const Staff* staff)
{
    return staff && (staff->flags & Staff::kOssiaFlag);
}

const MeasureColumn* ColumnAt(ScoreDocument* document, int staff, int measure)
{
    const StaffMeasure* cell = StaffMeasureAt(document, staff, measure);
    return cell ? cell->column : nullptr;
}

// Joins two sources: the flag stored in the system, and the auto-hidden table, which is looked up
// by the system's row.
bool HiddenInSystem(const ScoreSystem* system, int staff)
{
    return system->IsStaffHidden(staff) || IsStaffAutoHidden(system->row, staff);
}

// A system whose last measure lies before its first has no slots rather than a negative count.
int SlotCount(const ScoreSystem* system)
{
    return std::max(system->lastMeasure - system->firstMeasure + 1, 0);
}

const MeasureXRecord* Record(ViewDrawingState* view, ScoreSystem* system, int slot)
{
    return MeasureXRecordAt(view, SystemRecordRow(system, view), slot);
}

// The right end of a run ending before the slot: the larger of that
// slot's start and first-beat x.
int RunEndX(ViewDrawingState* view, ScoreSystem* system, int slotAfter)
{
    // Without a record for the following slot the run ends at the system's x, so the width a
    // caller derives may be zero or negative.
    const MeasureXRecord* after = Record(view, system, slotAfter);
    return after ? system->x + std::max(after->startX, after->signsEndX) : system->x;
}

// One device pixel in layout units. The sign is dropped because the y axis may be flipped, and at
// least 1 is returned so that margins and floors built on it never vanish.
int PixelUnitsY(ViewDrawingState* view)
{
    return std::max(std::abs(view->viewDC.DeviceToLogicalY(1)), 1);
}

int StaffLineWidth(ScoreDocument* document, const Staff* staff)
{
    return Scaled(staff, document->settings.fixedMetrics[DocumentSettings::StaffLineWid]);
}

// Works on the signed distance from the key without accidentals. From 3 to 1 naturals are needed,
// as two accidentals go; from 1 to 3 they are not; from 2 to -1 they are, since the sign turns.
// Leaving the key without accidentals cancels nothing.
bool KeyNeedsNaturals(int previous, int key)
{
    const int before = previous - kNoAccidentalsKey;
    const int after = key - kNoAccidentalsKey;
    if (before == 0)
        return false;
    if ((before > 0 && after < 0) || (before < 0 && after > 0))
        return true;
    return std::abs(after) < std::abs(before);
}

// Where the start signs of one measure of one staff row stand.
struct RowLayout
{
    ScoreSystem* system;
    int staff;
    int slot;
    int measure;
    // Already includes the system's x, unlike the startX inside a record.
    int startX;
    int staffY;
    // Either record may be null; startX then falls back to the system's x.
    const MeasureXRecord* record;
    const MeasureXRecord* next;
};

// Cancelling naturals, then the key itself.
void DrawRowKey(ViewDrawingState* view, const RowLayout& row, int key, int previousPlusOne)
{
    // The earlier key is passed plus one so that 0 can mean no naturals even though 0 may itself
    // be a key number.
    if (previousPlusOne > 0)
        DrawKeySignature(ViewOf(view), row.system, row.staff, row.slot, key, previousPlusOne);
    DrawKeySignature(ViewOf(view), row.system, row.staff, row.slot, key, 0);
}

void DrawRowTime(const StaffMeasure* cell, ViewDrawingState* view, const RowLayout& row)
{
    DrawTimeSignature(const_cast<StaffMeasure*>(cell), ViewOf(view), row.system);
}

// A clef change is drawn at the end of the measure before it takes effect, so this compares the
// clef in force at the end of this cell with the one the next measure starts with. The layout
// record, the cell or the system's staff flags can each suppress it.
void DrawClefChangeIfDue(ScoreDocument* document, ViewDrawingState* view, const RowLayout& row,
                         const StaffMeasure* cell)
{
    const std::uint8_t systemFlags = row.system->staffFlags ? row.system->staffFlags[row.staff] : 0;
    if ((row.record && (row.record->HiddenSigns & kHiddenClefChange)) ||
        (cell && (cell->hideFlags & kNoClefChange)) || (systemFlags & kNoClefChange))
        return;
    // The last measure of the document has no successor to announce.
    if (row.measure + 1 > document->measureCount)
        return;
    const StaffMeasure* next = StaffMeasureAt(document, row.staff, row.measure + 1);
    if (next && next->Clef() != ClefAtEndOfCell(document, row.staff, row.measure))
        DrawClefChange(StaffMeasureAt(document, row.staff, row.measure), ViewOf(view), row.system);
}

int TopLineOf(ScoreSystem* system, ScoreDocument* document, int staff)
{
    return StaffTopLineY(system, document, staff);
}

int BottomLineOf(ScoreSystem* system, ScoreDocument* document, int staff)
{
    return StaffBottomLineY(system, document, staff);
}

// The first measure of a system repeats its clef and key without asking whether they changed. Only
// for the time signature can the cell's show bit override the system's flag here.
void DrawSignsAtSystemStart(ScoreDocument* document, ViewDrawingState* view, const RowLayout& row,
                            const StaffMeasure* cell)
{
    const std::uint8_t flags = row.system->staffFlags ? row.system->staffFlags[row.staff] : 0;
    const std::uint8_t show = cell ? cell->showFlags : 0;
    if (!(flags & kNoClef))
        DrawRowClef(const_cast<StaffMeasure*>(cell), ViewOf(view), row.system);
    if (!(flags & kNoKey) && cell)
        DrawRowKey(view, row, cell->Key(), 0);
    if (!(flags & kNoTime) || (show & kNoTime))
        DrawRowTime(cell, view, row);
    DrawClefChangeIfDue(document, view, row, cell);
}

// Inside a row a key or time signature appears only when it changes or the cell forces it. With
// closing set, the slot is the one after the painted range and only announces what comes next.
void DrawSignsAtSlot(ScoreDocument* document, ViewDrawingState* view, const RowLayout& row,
                     const StaffMeasure* cell, bool closing)
{
    if (!cell)
        return;
    const int r = row.record ? row.record->HiddenSigns : 0;
    const std::uint8_t hide = cell->hideFlags;
    const std::uint8_t show = cell->showFlags;
    // Measure 1 has no predecessor, so it is compared with itself and the next line counts it as a
    // change anyway.
    const int previousKey =
        row.measure > 1 ? KeyAtEndOfCell(document, row.staff, row.measure - 1) : cell->Key();
    const bool keyChanges = row.measure == 1 || previousKey != cell->Key();
    // The show bit beats both the layout's and the cell's hiding. Without it the key needs a real
    // change and neither of the two hide bits.
    const bool keyShown = (!(r & kHiddenKey) || (show & kNoKey)) &&
                          ((show & kNoKey) || (!(hide & kNoKey) && keyChanges));
    // Forcing the key does not force its naturals: those still need a change that removes
    // accidentals, and neither hide bit set.
    const bool naturals = !(r & kHiddenNaturals) && !(hide & kNoNaturals) && keyChanges &&
                          row.measure > 1 && KeyNeedsNaturals(previousKey, cell->Key());
    if (keyShown)
        DrawRowKey(view, row, cell->Key(), naturals ? previousKey + 1 : 0);
    // Ordinary clef changes were already drawn at the end of the previous measure, so a clef here
    // comes from the show bit alone.
    if (show & kNoClef)
        DrawRowClef(const_cast<StaffMeasure*>(cell), ViewOf(view), row.system);
    const bool timeChange = StaffStartsTimeChange(document, row.staff, row.measure) != 0;
    bool timeShown = (!(r & kHiddenTime) || (show & kNoTime)) &&
                     ((show & kNoTime) || (!(hide & kNoTime) && timeChange));
    // A courtesy time signature needs a real change and a column that does not refuse it; the show
    // bit alone is not enough at the row's end.
    if (closing)
        timeShown =
            timeShown && timeChange && cell->column && !(cell->column->lockByte & kNoCourtesyTime);
    if (timeShown)
        DrawRowTime(cell, view, row);
    // A clef change of the closing measure belongs at that measure's far end, outside the painted
    // range.
    if (!closing)
        DrawClefChangeIfDue(document, view, row, cell);
}

// Also valid for the slot after the last one, as the closing barline needs. With firstMeasure 9,
// slot 3 is measure 11.
RowLayout RowAt(ScoreSystem* system, ViewDrawingState* view, int staff, int slot)
{
    RowLayout row{system,
                  staff,
                  slot,
                  system->firstMeasure + slot - 1,
                  0,
                  StaffY(system, staff),
                  Record(view, system, slot),
                  Record(view, system, slot + 1)};
    row.startX = system->x + (row.record ? row.record->startX : 0);
    return row;
}

void DrawConnector(ViewDrawingState* view, int x, int from, int to)
{
    DrawingContext& dc = view->viewDC;
    const win::HPEN pen = win::CreatePen(win::PS_DOT, 1, 0);
    const win::HGDIOBJ old = dc.SelectObject(pen);
    dc.MoveTo(x, from, nullptr);
    dc.LineTo(x, to);
    // The old pen goes back first, because GDI must not be asked to delete a pen still selected
    // into a DC.
    dc.SelectObject(old);
    win::DeleteObject(pen);
}

// Draws a dotted line between the ossia and the staff numbered next to it, above or below as its
// settings say. Each end stops one line distance short of the staff it points at, scaled by that
// staff's own size. At the outer edge of the score there is no neighbour and nothing is drawn.
void DrawOssiaConnectors(ScoreSystem* system, ViewDrawingState* view, int staff, int x)
{
    ScoreDocument* document = DocumentOf(view);
    const Staff* ossia = StaffOf(document, staff);
    if (ossia->settingsB & kConnectorUpward)
    {
        if (staff <= 1)
            return;
        const Staff* above = StaffOf(document, staff - 1);
        DrawConnector(view, x, TopLineOf(system, document, staff) - Scaled(ossia, kLineDistance),
                      BottomLineOf(system, document, staff - 1) + Scaled(above, kLineDistance));
    }
    else
    {
        if (staff >= document->staffCount)
            return;
        const Staff* below = StaffOf(document, staff + 1);
        DrawConnector(view, x, BottomLineOf(system, document, staff) + Scaled(ossia, kLineDistance),
                      TopLineOf(system, document, staff + 1) - Scaled(below, kLineDistance));
    }
}

// Paints one run of non-empty ossia measures as a small staff of its own, with lines, start signs,
// barlines and connectors. The run is first to last; firstSlot and lastSlot are the range asked
// for and decide only about the connectors.
void PaintOssiaRun(ScoreSystem* system, ViewDrawingState* view, ScorePage* page, int staff, int first,
                   int last, int firstSlot, int lastSlot)
{
    ScoreDocument* document = DocumentOf(view);
    const Staff* ossia = StaffOf(document, staff);
    // The measure before a run is not painted by that run, so a clef change at its end has to be
    // drawn here.
    if (first > 1)
    {
        const RowLayout before = RowAt(system, view, staff, first - 1);
        DrawClefChangeIfDue(document, view, before,
                            StaffMeasureAt(document, staff, before.measure));
    }
    const RowLayout start = RowAt(system, view, staff, first);
    if (!DrawStaffLinesSkippingHidden(system, view, page, staff, first, last))
        DrawStaffLines(staff, view, start.startX, start.staffY,
                       RunEndX(view, system, last + 1) - start.startX);
    const StaffMeasure* cell = StaffMeasureAt(document, staff, start.measure);
    const std::uint8_t flags = system->staffFlags ? system->staffFlags[staff] : 0;
    const std::uint8_t show = cell ? cell->showFlags : 0;
    // A run starting inside the system gets its clef and key only when the cell forces one of
    // them; a run at slot 1 follows the system's flags as well.
    if (first == 1 || (show & (kNoClef | kNoKey)))
    {
        if (!(flags & kNoClef) || (show & kNoClef))
            DrawRowClef(const_cast<StaffMeasure*>(cell), ViewOf(view), start.system);
        if (cell && (!(flags & kNoKey) || (show & kNoKey)))
            DrawRowKey(view, start, cell->Key(), 0);
    }
    const int top = TopLineOf(system, document, staff);
    const int bottom = BottomLineOf(system, document, staff);
    // One slot beyond the run closes it. The barlines span this staff alone and never join its
    // neighbours.
    for (int slot = first; slot <= last + 1; ++slot)
    {
        const RowLayout row = RowAt(system, view, staff, slot);
        DrawSystemBarline(system, view, staff, row.measure, row.startX, top, bottom);
    }
    // Both connectors depend on the run's first slot being in the requested range, so a repaint
    // that starts later in the run leaves them out.
    if (!(ossia->settingsB & kConnectorShown) || first < firstSlot || first > lastSlot)
        return;
    DrawOssiaConnectors(system, view, staff, start.startX);
    const RowLayout after = RowAt(system, view, staff, last + 1);
    // A run can end just because the system does. If the next measure has content, the ossia goes
    // on in the next system and gets no connector at this end; a missing measure counts as empty.
    if (StaffMeasureIsEmpty(StaffMeasureAt(document, staff, after.measure)))
        DrawOssiaConnectors(system, view, staff, after.startX);
}

// Draws what belongs to one slot of an ordinary staff: measure number, barline, signs and
// automatic rest. The slot may be lastSlot + 1, which gets a barline and courtesy signs but no
// rest. The group arguments span inner barlines, while the shown arguments span the one at the
// system's start.
void PaintSlot(ScoreSystem* system, ViewDrawingState* view, int staff, int slot, int lastSlot, bool shown,
               int firstShown, int lastShown, int groupTop, int groupBottom)
{
    ScoreDocument* document = DocumentOf(view);
    const RowLayout row = RowAt(system, view, staff, slot);
    const StaffMeasure* cell = StaffMeasureAt(document, staff, row.measure);
    const MeasureColumn* column = cell ? cell->column : nullptr;
    ViewCalls::SetViewLocation(view, staff, row.measure);
    SavedDrawMode locked;
    // Locked measures get their own colours only while no render target is set. The saved mode is
    // restored at the end under the same condition.
    const bool lockedMode =
        !gRenderTargetDC && column && (column->lockByte & MeasureColumn::kLocked);
    if (lockedMode)
    {
        const ColorScheme& colours = CurrentColors();
        SetDrawMode(view, &locked, win::R2_COPYPEN, colours.Brush(kLockedBrush),
                    colours.Pen(kLockedPen), colours.Colour(kLockedColour));
    }
    // Only the topmost visible staff carries numbers, so a measure is not numbered again on each
    // staff.
    if (staff == firstShown && document->settings.measureNumbering != 0)
        DrawMeasureNumberIfDue(system, view, staff, slot);
    const bool atStart = slot == 1;
    // The barline at a system's start has a hide bit of its own, apart from the one for inner
    // barlines; gShowHidden overrides both.
    const std::uint8_t hiddenBit =
        atStart ? kSystemStartBarlineHidden : MeasureColumn::kBarlineHidden;
    const bool barlineShown = column && (!(column->flagByte & hiddenBit) || gShowHidden);
    if (atStart)
    {
        if (shown)
        {
            // The opening barline runs through all visible staves, ignoring barline groups.
            if (barlineShown)
                DrawSystemBarline(system, view, staff, row.measure, row.startX,
                                  TopLineOf(system, document, firstShown),
                                  BottomLineOf(system, document, lastShown));
            DrawSignsAtSystemStart(document, view, row, cell);
        }
    }
    else
    {
        // Drawn even if this staff is not shown, unlike the opening barline and the signs.
        if (barlineShown)
            DrawSystemBarline(system, view, staff, row.measure, row.startX,
                              TopLineOf(system, document, groupTop),
                              BottomLineOf(system, document, groupBottom));
        if (shown)
            DrawSignsAtSlot(document, view, row, cell, slot > lastSlot);
    }
    // An empty measure gets a rest without any rest object in the document. The alignment is set
    // for mirrored views first and put back afterwards.
    if (shown && slot <= lastSlot && StaffMeasureIsEmpty(cell))
    {
        DrawingContext& dc = view->viewDC;
        const win::UINT oldAlign = dc.SetTextAlign(
            view->mirrored ? win::TA_BASELINE | win::TA_RIGHT : win::TA_BASELINE);
        DrawAutomaticRest(const_cast<StaffMeasure*>(cell), ViewOf(view), system);
        dc.SetTextAlign(MirroredTextAlign(view, oldAlign));
    }
    if (lockedMode)
        RestoreDrawMode(view, &locked);
}

// Steps from staff to staff while the current one has its join bit set in the walking direction
// and the next one is shown. Only the staff being left is asked, so a join has to be set on both
// sides for the upward and downward walks to agree. If staves 1 to 3 are joined but 2 is hidden,
// the walk down from 1 ends at 1.
int WalkGroup(ScoreSystem* system, ScoreDocument* document, int staff, bool settingsA,
              std::uint16_t aboveBit, std::uint16_t belowBit, bool up)
{
    if (!system || !StaffOf(document, staff))
        return staff;
    auto bits = [&](int s)
    {
        const Staff* st = StaffOf(document, s);
        std::uint16_t word = settingsA ? st->settingsA : st->settingsB;
        // Nothing lies beyond the outer staves.
        if (s == 1)
            word &= static_cast<std::uint16_t>(~aboveBit);
        if (s == document->staffCount)
            word &= static_cast<std::uint16_t>(~belowBit);
        return word;
    };
    // A staff without joins, or one whose neighbour is hidden, forms a group of its own.
    int end = staff;
    for (;;)
    {
        const std::uint16_t toward = up ? aboveBit : belowBit;
        const int neighbour = up ? end - 1 : end + 1;
        if (!(bits(end) & toward) || !IsStaffShownInSystem(system, document, neighbour))
            break;
        end = neighbour;
    }
    while (end != staff && HiddenInSystem(system, end))
        end += up ? 1 : -1;
    return end;
}

// A row asked from a slot before the first: the status bar says so, and
// painting starts at slot 1.
void ReportSlotNotice()
{
    char tag[48];
    char format[32];
    char notice[32];
    char text[160];
    std::snprintf(tag, sizeof tag, "[%s.%d] ", kSourceModule, kSlotNoticePoint);
    LayoutText(kNoticeFormatString, format, sizeof format);
    LayoutText(kNoticeString, notice, sizeof notice);
    // The loaded format receives the tag first and the notice second; the result is cut to the
    // buffer if too long.
    std::snprintf(text, sizeof text, format, tag, notice);
    User().StatusText(0, text);
}

} // namespace

int IsStaffAutoHidden(int row, int staff)
{
    // Rows and staves outside the table read as not auto-hidden.
    if (row < 0 || row >= kAutoHiddenRows || staff < 0 || staff >= kAutoHiddenRowBytes * 8)
        return 0;
    return (gAutoHiddenStaves[row][staff >> 3] >> (staff & 7)) & 1;
}

int MarkStaffAutoHidden(int row, int staff)
{
    // Returns 0 without marking when the table has no place for the staff, which then stays
    // visible.
    if (row < 0 || row >= kAutoHiddenRows || staff < 0 || staff >= kAutoHiddenRowBytes * 8)
        return 0;
    gAutoHiddenStaves[row][staff >> 3] |= static_cast<std::uint8_t>(1u << (staff & 7));
    return 1;
}

void ClearAutoHiddenStaves()
{
    std::memset(gAutoHiddenStaves, 0, sizeof gAutoHiddenStaves);
}

// Marks each ossia staff that is empty throughout a system. The table is keyed by row and not by
// page, so it describes one page at a time and must be rebuilt before another page's visibility is
// asked.
void HideEmptyOssiaStaves(ScorePage* page)
{
    // Cleared before the early return, so that switching gOssiaStaves on also drops the old marks.
    ClearAutoHiddenStaves();
    if (gOssiaStaves || !page)
        return;
    for (ScoreSystem* system = page->firstSystem; system;
         system = static_cast<ScoreSystem*>(system->next))
    {
        ScoreDocument* document = page->document;
        if (!document)
            return;
        for (int s = 1; s <= document->staffCount; ++s)
        {
            // Staves hidden by their own flag need no second mark.
            if (system->IsStaffHidden(s) || !IsOssia(StaffOf(document, s)))
                continue;
            bool empty = true;
            // Stops at the first measure with content. A system without measures leaves the staff
            // counted as empty.
            for (int m = system->firstMeasure; m <= system->lastMeasure && empty; ++m)
                empty = StaffMeasureIsEmpty(StaffMeasureAt(document, s, m)) != 0;
            if (empty)
                MarkStaffAutoHidden(system->row, s);
        }
    }
}

// Tells how far the outer edges of a staff lie from the five-line frame; a positive inset moves
// down. Three lines give 128 at the top and -128 at the bottom, leaving the middle three
// positions. Six lines give -128 at the top, one gap above the frame. Either output may be null,
// and a missing staff counts as five lines.
void StaffLineInsets(ScoreDocument* document, int upperStaff, int lowerStaff, int* topInset,
                     int* bottomInset)
{
    // Indexed by line count. One line is given a gap of room on either side, so its barlines keep
    // some height; no lines at all leave the whole frame.
    static constexpr int kTopByLines[kFiveLines] = {0, 1, 2, 1, 0};
    const Staff* upper = StaffOf(document, upperStaff);
    const Staff* lower = StaffOf(document, lowerStaff);
    if (topInset)
    {
        const int lines = upper ? upper->LineCount() : kFiveLines;
        const int steps = lines < kFiveLines ? kTopByLines[lines] : kFiveLines - lines;
        *topInset = steps * Scaled(upper, kLineDistance);
    }
    if (bottomInset)
    {
        const int lines = lower ? lower->LineCount() : kFiveLines;
        *bottomInset = (lines >= 1 && lines <= 4 ? -1 : 0) * Scaled(lower, kLineDistance);
    }
}

int StaffBottomLineY(ScoreSystem* system, ScoreDocument* document, int staff)
{
    if (!system)
        return 0;
    int bottom = 0;
    StaffLineInsets(document, staff, staff, nullptr, &bottom);
    return StaffY(system, staff) + bottom;
}

// For three lines at full size and a staff y of 1000 this gives 1000 - 512 + 128 = 616, while
// StaffBottomLineY gives 872: two gaps apart.
int StaffTopLineY(ScoreSystem* system, ScoreDocument* document, int staff)
{
    if (!system)
        return 0;
    int top = 0;
    StaffLineInsets(document, staff, staff, &top, nullptr);
    return StaffY(system, staff) - Scaled(StaffOf(document, staff), kRowStaffHeight) + top;
}

// Draws the lines in up to two passes: thin pen strokes, then filled bars when the line width is
// large enough to show. Width and position are clipped to the update rectangle, and a staff wholly
// outside it is skipped.
void DrawStaffLines(int staff, ViewDrawingState* view, int x, int y, int width)
{
    ScoreDocument* document = DocumentOf(view);
    const Staff* owner = StaffOf(document, staff);
    if (!owner || !ViewDrawingState::EnsureViewDC(view))
        return;
    const int lines = owner->LineCount();
    const win::RECT& update = view->updateRect;
    if (lines == 0 || x + width < update.left || x > update.right)
        return;
    const int left = std::max<int>(x, update.left);
    const int right = std::min<int>(x + width, update.right);
    int inset = 0;
    StaffLineInsets(document, staff, staff, nullptr, &inset);
    // A single line sits in the middle of the frame, two gaps up, whereas the inset alone gives
    // the lower end of its barline.
    const int bottom = y + (lines == 1 ? 2 * inset : inset);
    const int gap = Scaled(owner, kLineDistance);
    const int top = bottom - (lines - 1) * gap;
    const int pixelY = PixelUnitsY(view);
    // One pixel of margin keeps lines that fall on the very edge of the update area.
    if (top > update.bottom + pixelY || bottom < update.top - pixelY)
        return;
    DrawingContext& dc = view->viewDC;
    for (int i = 0; i < lines; ++i)
    {
        const int lineY = bottom - i * gap;
        dc.MoveTo(left, lineY, nullptr);
        dc.LineTo(right, lineY);
        // At this zoom a second stroke one pixel higher thickens the line; metafile output rests
        // on the bars below instead.
        if (view->zoom == kDoubledStrokeZoom && !gDrawingOldMetafile)
        {
            dc.MoveTo(left, lineY - pixelY, nullptr);
            dc.LineTo(right, lineY - pixelY);
        }
    }
    const int lineWidth = StaffLineWidth(document, owner);
    // Below two pixels, and under the zoom limit, the strokes already show the line. Metafile
    // output goes on to the bars in every case.
    if (!gDrawingOldMetafile && lineWidth < 2 * pixelY && view->zoom < kThinStrokeZoomLimit)
        return;
    const win::HGDIOBJ oldPen = dc.SelectObject(win::GetStockObject(win::NULL_PEN));
    for (int i = 0; i < lines; ++i)
    {
        const int lineY = bottom - i * gap;
        // PatBlt fills with the selected brush, which PaintStaffRow has set to ink. The bar is
        // centred on the line: a width of 16 at y 1000 covers 992 to 1008.
        dc.PatBlt(left, lineY - lineWidth / 2, right - left, lineWidth, win::PATCOPY);
    }
    dc.SelectObject(oldPen);
}

// Returns 0 without drawing if no slot in the range hides its lines, and the caller then draws
// them in one piece. Any 1 means the lines are dealt with. With slot 3 of 1 to 5 hidden, pieces 1
// to 2 and 4 to 5 are drawn.
int DrawStaffLinesSkippingHidden(ScoreSystem* system, ViewDrawingState* view, ScorePage* page, int staff,
                                 int firstSlot, int lastSlot)
{
    ScoreDocument* document = DocumentOf(view);
    if (!system || !document)
        return 0;
    auto hidden = [&](int slot)
    {
        const MeasureColumn* column = ColumnAt(document, staff, system->firstMeasure + slot - 1);
        return column && (column->lockByte & kStaffLinesHidden);
    };
    bool any = false;
    for (int slot = firstSlot; slot <= lastSlot && !any; ++slot)
        any = hidden(slot);
    if (!any)
        return 0;
    const int pageLeft = PageLeftX(page, view);
    const int y = StaffY(system, staff);
    for (int slot = firstSlot; slot <= lastSlot;)
    {
        if (hidden(slot))
        {
            ++slot;
            continue;
        }
        int end = slot;
        while (end + 1 <= lastSlot && !hidden(end + 1))
            ++end;
        const MeasureXRecord* start = Record(view, system, slot);
        if (!start)
            break;
        const int x = system->x + start->startX;
        const int width = RunEndX(view, system, end + 1) - x;
        // A piece that starts left of the page or ends before it starts stops the drawing, and the
        // result is still 1, so the caller does not draw across it.
        if (x < pageLeft || width < 0)
            break;
        DrawStaffLines(staff, view, x, y, width);
        slot = end + 1;
    }
    return 1;
}

// Collects the stretches of non-empty measures of an ossia. With content in slots 2, 3 and 5 and
// firstMeasure 9, the runs are slots 2 to 3 and 5 to 5, measures 10 to 11 and 13 to 13. An
// ordinary staff returns 0 but has the whole system in entry 0; an ossia without content also
// returns 0 and leaves the arrays untouched, so callers must test for an ossia themselves.
int OssiaStaffRuns(ScoreSystem* system, ScoreDocument* document, int staff, int* firstSlots,
                   int* lastSlots, int* firstMeasures, int* lastMeasures, int capacity)
{
    if (!system || capacity < 1)
        return 0;
    const int slots = SlotCount(system);
    if (!IsOssia(StaffOf(document, staff)) || gOssiaStaves)
    {
        firstSlots[0] = 1;
        lastSlots[0] = slots;
        firstMeasures[0] = system->firstMeasure;
        lastMeasures[0] = system->lastMeasure;
        return 0;
    }
    int count = 0;
    for (int slot = 1; slot <= slots && count < capacity;)
    {
        auto holds = [&](int s) {
            return !StaffMeasureIsEmpty(
                StaffMeasureAt(document, staff, system->firstMeasure + s - 1));
        };
        if (!holds(slot))
        {
            ++slot;
            continue;
        }
        int end = slot;
        // Extends to the last neighbour with content, so two runs are separated by at least one
        // empty measure.
        while (end + 1 <= slots && holds(end + 1))
            ++end;
        firstSlots[count] = slot;
        lastSlots[count] = end;
        firstMeasures[count] = system->firstMeasure + slot - 1;
        lastMeasures[count] = system->firstMeasure + end - 1;
        ++count;
        slot = end + 1;
    }
    return count;
}

// The font the settings name for measure numbers: a text style or a font
// slot; a style without a font of its own takes the program's default.
win::HFONT MeasureNumberFont(ViewDrawingState* view, const DocumentSettings& s)
{
    // A slot number beyond the document's fonts falls back to the slot meant for measure numbers.
    const int table = s.numberFontIsSlot ? kWinFontTable : kQuickFontTable;
    const int slot = s.numberFontSlot < kDocumentFontSlots ? s.numberFontSlot : kMeasureNumberSlot;
    if (const win::HFONT font = FontForStyle(view, nullptr, 0, 0, table, slot, kSizeNormal))
        return font;
    // Only text styles have a default to fall back on. A font slot without a font gives null, and
    // DrawMeasureNumber then draws nothing.
    return table == kQuickFontTable ? FontHandle(DefaultQuickFontRef(slot), view) : nullptr;
}

// Decides whether a slot carries a number. Hidden, closing and non-positive numbers are ruled out
// first, then breaks in the count are checked, and only then the chosen mode.
int MeasureNumberIsDue(ScoreSystem* system, ViewDrawingState* view, int slot)
{
    ScoreDocument* document = DocumentOf(view);
    if (!system || !document || slot < 1)
        return 0;
    const int measure = system->firstMeasure + slot - 1;
    // Numbers are read through staff 1, whichever staff is being painted.
    const MeasureColumn* column = ColumnAt(document, 1, measure);
    if (!column || (column->lockByte & kNumberHidden) || measure > system->lastMeasure)
        return 0;
    const DocumentSettings& s = document->settings;
    const int n = column->displayedNumber;
    int mode = s.measureNumbering;
    int basis = s.numberingCounts;
    if (n <= 0 || mode == 0)
        return 0;
    if (view->scrollView)
    {
        mode = kNumberingEveryN;
        basis = 0;
    }
    // With this style bit set, a number also appears wherever the count does not run on. A
    // previous number of 8 with 3 extra measures carries 11, so 12 follows on silently but 20 is
    // shown.
    if ((s.numberingStyle & 1) && measure >= 2)
        if (const MeasureColumn* previous = ColumnAt(document, 1, measure - 1))
        {
            const int carried = previous->displayedNumber + previous->extraMeasures;
            // A carried count of 0 followed by 1 is regular at measure 2, after an uncounted
            // opening measure; later in the piece it is a fresh start and is shown.
            if (carried != n - 1 || (carried == 0 && measure > 2))
                return 1;
        }
    if (mode == kNumberingEachSystem)
        return slot == 1;
    if (mode != kNumberingEveryN)
        return 0;
    const int interval = s.numberingInterval;
    if (interval == 0)
        return 0;
    // Basis 0 goes by the displayed number, so an interval of 5 shows 5, 10 and 15. Basis 1 goes
    // by the slot and starts again in each system. Other values number every measure that gets
    // this far.
    if (basis == 0)
        return n % interval == 0;
    if (basis == 1)
        return slot % interval == 0;
    return 1;
}

void DrawMeasureNumberIfDue(ScoreSystem* system, ViewDrawingState* view, int staff, int slot)
{
    if (!MeasureNumberIsDue(system, view, slot))
        return;
    // The column exists here, since MeasureNumberIsDue returns 0 without one.
    const MeasureColumn* column = ColumnAt(DocumentOf(view), 1, system->firstMeasure + slot - 1);
    DrawMeasureNumber(system, view, staff, slot, column->displayedNumber);
}

// Places a number centred at the slot's start above the staff, then adjusts for the chosen place.
// The view's font and text alignment are put back before returning.
void DrawMeasureNumber(ScoreSystem* system, ViewDrawingState* view, int staff, int slot, int number)
{
    ScoreDocument* document = DocumentOf(view);
    if (!system || !document || number < 1 || !ViewDrawingState::EnsureViewDC(view))
        return;
    const DocumentSettings& s = document->settings;
    if (s.numberingPlace == kNumberingLeftOfStaff && staff != system->FirstVisibleStaff(document))
        return;
    // The opening measure of a system is never labelled 1.
    if (number == 1 && slot == 1)
        return;
    const MeasureXRecord* record = Record(view, system, slot);
    const MeasureXRecord* first = Record(view, system, 1);
    if (!record || !first)
        return;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    // Bits 1 and 2 of the style choose the enclosure, apart from bit 0 for breaks in the count; a
    // style of 5 gives enclosure 2.
    const int enclosure = (s.numberingStyle >> 1) & 3;
    char text[32];
    BuildEnclosedText(view, enclosure, digits, text, sizeof text);
    const int length = static_cast<int>(std::strlen(text));
    DrawingContext& dc = view->viewDC;
    const win::HFONT font = MeasureNumberFont(view, s);
    // Without its font a number would come out in whatever font the DC
    // holds (the music font, whose digits hang across the staff lines).
    if (!font)
        return;
    const win::HGDIOBJ oldFont = SelectViewFont(view, font);
    const win::UINT oldAlign = dc.SetTextAlign(win::TA_BASELINE | win::TA_CENTER);
    win::SIZE size{};
    dc.GetTextExtent(text, length, &size);
    const Staff* owner = StaffOf(document, staff);
    int topInset = 0;
    // Only extra lines matter: a six-line staff has a top inset of -128, which lifts the number
    // clear of the added line. Smaller staves keep the five-line height.
    if (owner && owner->LineCount() > kFiveLines)
        StaffLineInsets(document, staff, staff, &topInset, nullptr);
    int x = system->x + record->startX + s.numberOffsetX + kNumberXNudge;
    int y = StaffY(system, staff) - Scaled(owner, s.numberOffsetY) -
            Scaled(owner, kRowStaffHeight) + topInset;
    win::TEXTMETRICA metrics{};
    win::GetTextMetricsA(dc.attributeDC(), &metrics);
    // Text is centred on x, so half its width is added to make it begin there.
    if (s.numberingPlace == kNumberingRightOfBarline)
        x += size.cx / 2;
    else if (s.numberingPlace == kNumberingLeftOfStaff)
    {
        // Subtracting half the width puts the text's right edge 256 units left of the row's start,
        // before the offset; y is set near the middle of the staff.
        x = system->x + first->startX - size.cx / 2 + s.numberOffsetX - kHalfStaff;
        y = StaffY(system, staff) - Scaled(owner, kHalfStaff) - s.numberOffsetY + metrics.tmDescent;
    }
    dc.TextOut(x, y, text, length);
    if (enclosure >= 1 && enclosure <= 3)
    {
        const win::POINT at{x, y};
        DrawTextEnclosure(view, &at, text, length, &size, &metrics, enclosure, nullptr, nullptr, 0);
    }
    if (oldFont)
        SelectViewFont(view, oldFont);
    dc.SetTextAlign(MirroredTextAlign(view, oldAlign));
}

// For barlines the joins come from settingsA. The result is the staff itself when nothing above is
// joined or shown.
int TopStaffOfBarlineGroup(ScoreSystem* system, ScoreDocument* document, int staff)
{
    return WalkGroup(system, document, staff, true, kBarlineJoinedAbove, kBarlineJoinedBelow, true);
}

int BottomStaffOfBarlineGroup(ScoreSystem* system, ScoreDocument* document, int staff)
{
    return WalkGroup(system, document, staff, true, kBarlineJoinedAbove, kBarlineJoinedBelow,
                     false);
}

// Brackets and braces are read from settingsB with separate bits, so their groups can differ from
// each other and from the barline groups.
int TopStaffOfBracket(ScoreSystem* system, ScoreDocument* document, int staff)
{
    return WalkGroup(system, document, staff, false, kBracketJoinedAbove, kBracketJoinedBelow,
                     true);
}

int BottomStaffOfBracket(ScoreSystem* system, ScoreDocument* document, int staff)
{
    return WalkGroup(system, document, staff, false, kBracketJoinedAbove, kBracketJoinedBelow,
                     false);
}

int TopStaffOfBrace(ScoreSystem* system, ScoreDocument* document, int staff)
{
    return WalkGroup(system, document, staff, false, kBraceJoinedAbove, kBraceJoinedBelow, true);
}

int BottomStaffOfBrace(ScoreSystem* system, ScoreDocument* document, int staff)
{
    return WalkGroup(system, document, staff, false, kBraceJoinedAbove, kBraceJoinedBelow, false);
}

// An ossia counts as not shown unless gOssiaStaves is set, even while its runs are painted. Groups
// therefore end at an ossia, and one between two joined staves separates them.
int IsStaffShownInSystem(ScoreSystem* system, ScoreDocument* document, int staff)
{
    const Staff* owner = StaffOf(document, staff);
    if (!system || !owner || HiddenInSystem(system, staff))
        return 0;
    return IsOssia(owner) && !gOssiaStaves ? 0 : 1;
}

// Returns 1 only if the staff was visible and is now hidden; on 0 the document is left unmodified.
int HideStaffInSystem(ScoreSystem* system, ScoreDocument* document, int staff)
{
    if (!system || !system->staffFlags || !StaffOf(document, staff) || document->staffCount < 2 ||
        system->IsStaffHidden(staff))
        return 0;
    int shown = 0;
    for (int s = 1; s <= document->staffCount; ++s)
        shown += !system->IsStaffHidden(s);
    // At least one staff of a system has to keep its flag clear.
    if (shown <= 1)
        return 0;
    SetDocumentModified(document);
    // The offset table is turned into gaps before the flag changes and back into offsets
    // afterwards. The flag and the entry for staff 1 must be changed between the two calls.
    StaffOffsetsToGaps(system, document);
    system->staffFlags[staff] |= ScoreSystem::kHiddenStaff;
    // Entry 2 exists because a single-staff document was refused above. UnhideStaffInSystem copies
    // the other way.
    if (staff == 1 && system->staffOffsets)
        system->staffOffsets[1] = system->staffOffsets[2];
    StaffGapsToOffsets(system, document);
    return 1;
}

// Reverses HideStaffInSystem with the same steps in the same order, and returns 0 if the staff was
// not hidden.
int UnhideStaffInSystem(ScoreSystem* system, ScoreDocument* document, int staff)
{
    if (!system || !system->staffFlags || !StaffOf(document, staff) ||
        !system->IsStaffHidden(staff))
        return 0;
    SetDocumentModified(document);
    StaffOffsetsToGaps(system, document);
    system->staffFlags[staff] &= static_cast<std::uint8_t>(~ScoreSystem::kHiddenStaff);
    if (staff == 1 && document->staffCount >= 2 && system->staffOffsets)
        system->staffOffsets[2] = system->staffOffsets[1];
    StaffGapsToOffsets(system, document);
    return 1;
}

// Any object in any voice counts as content, rests included. A missing cell is empty, so callers
// may pass a lookup result straight in.
int StaffMeasureIsEmpty(const StaffMeasure* cell)
{
    if (!cell)
        return 1;
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        if (cell->FirstInVoice(v))
            return 0;
    return 1;
}

// Looks at notes alone, so a cell with just rests or no objects also gives 1.
int CellHasOnlyGraceNotes(const StaffMeasure* cell)
{
    if (!cell)
        return 1;
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            if (o->typeId == ObjectType::Note &&
                static_cast<const TimedObject*>(o)->size != kSizeGrace)
                return 0;
    return 1;
}

// Returns the upper staff's number, or 0 if the staff is not in a grand staff. The brace must join
// exactly two staves, and both must use the same keyboard or harp program.
int GrandStaffTop(ScoreSystem* system, ScoreDocument* document, int staff)
{
    if (!system || !StaffOf(document, staff))
        return 0;
    const int top = TopStaffOfBrace(system, document, staff);
    const int bottom = BottomStaffOfBrace(system, document, staff);
    if (bottom != top + 1 || !StaffOf(document, top) || !StaffOf(document, bottom))
        return 0;
    auto program = [&](int s)
    {
        const Staff* st = StaffOf(document, s);
        // The low two bits of the first voice's entry choose one of the staff's timbres, whose
        // patch is then compared.
        const int timbre = st->voiceTimbres[0] & 3;
        return static_cast<int>(st->timbres[timbre][Staff::kTimbrePatch]);
    };
    const int upper = program(top);
    if (upper != program(bottom) || (upper > kLastKeyboardProgram && upper != kHarpProgram))
        return 0;
    return top;
}

// True for a y strictly between the two staves, so points on the bounding lines belong to a staff
// and not to the gap.
int IsBetweenGrandStaff(ScoreSystem* system, ScoreDocument* document, int staff, int y)
{
    const int top = GrandStaffTop(system, document, staff);
    if (!top)
        return 0;
    return y > StaffY(system, top) && y < StaffY(system, top + 1) - kRowStaffHeight;
}

// Paints slots firstSlot to lastSlot of one staff and closes the row with the slot after them.
// Once the ink brush is selected, each way out has to put the old brush back.
void PaintStaffRow(ScoreSystem* system, ViewDrawingState* view, ScorePage* page, int staff, int firstSlot,
                   int lastSlot)
{
    ScoreDocument* document = DocumentOf(view);
    if (!system || !document || document->staffCount < 1 || !StaffOf(document, staff) ||
        !ViewDrawingState::EnsureViewDC(view))
        return;
    if ((firstSlot < 1 || lastSlot < 1) && !gPlayerBusy)
        ReportSlotNotice();
    // Slots below 1 are raised to 1, so a range wholly before the system still paints its first
    // measure.
    firstSlot = std::max(firstSlot, 1);
    lastSlot = std::max(lastSlot, 1);
    // The slot after the last needs a record as well, as it gives the right end of the lines and
    // the closing barline.
    if (!Record(view, system, firstSlot) || !Record(view, system, lastSlot + 1))
        return;
    int runFirst[kMaxOssiaRuns];
    int runLast[kMaxOssiaRuns];
    int runFirstMeasure[kMaxOssiaRuns];
    int runLastMeasure[kMaxOssiaRuns];
    const int runs = OssiaStaffRuns(system, document, staff, runFirst, runLast, runFirstMeasure,
                                    runLastMeasure, kMaxOssiaRuns);
    DrawingContext& dc = view->viewDC;
    const win::HGDIOBJ oldBrush = dc.SelectObject(CurrentColors().Brush(kInkBrush));
    const int startX = system->x + Record(view, system, firstSlot)->startX;
    // A system origin left of the page is a layout fault; painting leaves
    // it for the layout to repair.
    if (startX < PageLeftX(page, view))
    {
        dc.SelectObject(oldBrush);
        return;
    }
    const bool inRuns = IsOssia(StaffOf(document, staff)) && !gOssiaStaves;
    if (inRuns)
    {
        // A run that merely overlaps the range is painted whole: run 2 to 6 is painted for a
        // request of 5 to 8.
        for (int i = 0; i < runs; ++i)
            if (runLast[i] >= firstSlot && runFirst[i] <= lastSlot)
            {
                if (gStaffLinesOnly)
                {
                    const RowLayout start = RowAt(system, view, staff, runFirst[i]);
                    DrawStaffLines(staff, view, start.startX, start.staffY,
                                   RunEndX(view, system, runLast[i] + 1) - start.startX);
                }
                else
                    PaintOssiaRun(system, view, page, staff, runFirst[i], runLast[i], firstSlot,
                                  lastSlot);
            }
        dc.SelectObject(oldBrush);
        return;
    }
    if (!DrawStaffLinesSkippingHidden(system, view, page, staff, firstSlot, lastSlot))
        DrawStaffLines(staff, view, startX, StaffY(system, staff),
                       RunEndX(view, system, lastSlot + 1) - startX);
    if (gStaffLinesOnly)
    {
        dc.SelectObject(oldBrush);
        return;
    }
    const bool shown = IsStaffShownInSystem(system, document, staff) != 0;
    const int firstShown = system->FirstVisibleStaff(document);
    const int lastShown = system->LastVisibleStaff(document);
    // The groups are the same for every slot, so they are worked out once before the loop.
    const int groupTop = TopStaffOfBarlineGroup(system, document, staff);
    const int groupBottom = BottomStaffOfBarlineGroup(system, document, staff);
    for (int slot = firstSlot; slot <= lastSlot + 1; ++slot)
        PaintSlot(system, view, staff, slot, lastSlot, shown, firstShown, lastShown, groupTop,
                  groupBottom);

    const Staff* owner = StaffOf(document, staff);
    // Brackets and braces stand left of the system, so they are drawn only when the range includes
    // its first slot.
    if (firstSlot == 1 && !(owner->settingsB & kNoGroupDrawing))
    {
        if ((owner->settingsB & kBracketBits) && system->x >= view->updateRect.left)
        {
            const win::UINT oldAlign = dc.SetTextAlign(
                view->mirrored ? win::TA_BASELINE | win::TA_RIGHT : win::TA_BASELINE);
            // The bracket may span several staves; the column is drawn for this staff, the two
            // ends for the whole group.
            const int top = TopStaffOfBracket(system, document, staff);
            const int bottom = BottomStaffOfBracket(system, document, staff);
            DrawBracketColumn(system, view, staff, top, bottom);
            DrawBracketEnd(system, view, top, bottom, 0);
            DrawBracketEnd(system, view, top, bottom, 1);
            dc.SetTextAlign(MirroredTextAlign(view, oldAlign));
        }
        if (owner->settingsB & kBraceBits)
            DrawBrace(system, view, TopStaffOfBrace(system, document, staff),
                      BottomStaffOfBrace(system, document, staff));
    }
    dc.SelectObject(oldBrush);
}
