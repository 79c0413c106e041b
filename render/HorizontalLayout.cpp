#include "render/HorizontalLayout.h"

#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/RecordBytes.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "notes/TimedObject.h"
#include "render/BarlineWidths.h"
#include "render/ColumnRecords.h"
#include "render/GlyphMetrics.h"
#include "render/Justify.h"
#include "render/MeasureSignsMemo.h"
#include "render/SignChanges.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <vector>

std::uint8_t gMaxMeasuresPerSystem = DocumentSettings::kMaxMeasuresPerSystem;

namespace
{

constexpr int kClefGlyph = 58;
constexpr int kTimeDigitGlyph = 223;
// Room between cancelling naturals and what follows them.
constexpr int kNaturalsGap = 64;
constexpr int kNaturalsBeforeBarline = 128;
// A continued layout looks this far past the system's last measure.
constexpr int kFollowingMeasures = 29;

// Cell display bits, system staff bits and column flag bits.
constexpr std::uint8_t kShowClef = 0x04;
constexpr std::uint8_t kShowKey = 0x08;
constexpr std::uint8_t kShowTime = 0x10;
constexpr std::uint8_t kSystemNoClef = 0x04;
constexpr std::uint8_t kSystemNoKey = 0x08;
constexpr std::uint8_t kSystemNoTime = 0x10;
constexpr std::uint8_t kSystemNoClefChange = 0x20;
constexpr std::uint8_t kColumnNoNaturals = 0x01;
constexpr std::uint8_t kColumnNoKey = 0x08;
constexpr std::uint8_t kColumnNoTime = 0x10;
constexpr std::uint8_t kColumnNoClefChange = 0x20;
constexpr std::uint8_t kColumnNoTimeSecond = 0x02;

// The "Cancel Key Signature" field of the format flags.
constexpr int kCancelShift = 4;
constexpr int kCancelNone = 0;
constexpr int kCancelLeft = 1;

// A signature of more beats, or of a beat below an eighth, is two digits wide.
constexpr int kTwoDigitBeats = 10;
constexpr int kTwoDigitShift = 3;

int Metric(const ScoreDocument* document, DocumentSettings::Metric which)
{
    return static_cast<std::uint16_t>(document->settings.fixedMetrics[which]);
}

int CancelMode(const ScoreDocument* document)
{
    return (document->settings.layoutFlags >> kCancelShift) & 3;
}

MeasureColumn* ColumnOf(ScoreDocument* document, int measure)
{
    const Staff* staff = document->StaffAt(1);
    const StaffMeasure* cell =
        staff && document->staffCount >= 1 ? staff->MeasureAt(measure) : nullptr;
    return cell ? cell->column : nullptr;
}

StaffMeasure* CellOf(ScoreDocument* document, int staff, int measure)
{
    const Staff* s =
        staff >= 1 && staff <= document->staffCount ? document->StaffAt(staff) : nullptr;
    return s ? s->MeasureAt(measure) : nullptr;
}

const GlyphMetricsEntry* GlyphOf(const DocumentMusicFont* font, int glyph)
{
    static const GlyphMetricsEntry kNone{};
    return font ? &font->glyphs[glyph] : &kNone;
}

std::uint8_t SystemStaffFlags(const ScoreSystem* system, int staff)
{
    return system->staffFlags ? system->staffFlags[staff] : 0;
}

struct Shown
{
    bool clef = false;
    bool key = false;
    bool time = false;
    bool naturals = false;
    bool clefChange = false;
};

// What layout asks of a measure across the staves, gathered for every
// measure in one pass down each staff.
struct MeasureFacts
{
    std::uint8_t show = 0; // the cells' display bits together
    bool staffTimeChange = false;
    bool keyChange = false;
    bool clefChange = false;
    bool timeChange = false;
    bool summaryStopped = false;
    // Staff 1's time is written with two digits.
    bool wideTime = false;
    // KeyChangeSummary past a system's first slot; at it the summary is
    // worked out when asked, as only the measures that start systems need it.
    KeyChange summary;
};

struct SignsMemo
{
    ScoreDocument* document = nullptr;
    std::vector<MeasureFacts> facts;

    const MeasureFacts* At(const ScoreDocument* asked, int measure) const
    {
        if (asked != document || measure < 0 || static_cast<std::size_t>(measure) >= facts.size())
            return nullptr;
        return &facts[static_cast<std::size_t>(measure)];
    }
};
SignsMemo* gSignsMemo = nullptr;
// The last memo, kept with its room for the next: a large score's then
// costs no fresh pages.
SignsMemo* gKeptSignsMemo = nullptr;

// One staff's cells in measure order, each with the one before it, as
// MeasureStartsKeyChange, MeasureStartsClefChange, StaffStartsTimeChange
// and KeyChangeSummary take them; staff 1 also gives the time widths.
void GatherStaffFacts(SignsMemo* memo, const Staff* staff, bool firstStaff)
{
    const int measureCount = memo->document->measureCount;
    StaffMeasure* before = nullptr;
    int keyBefore = -1;
    int clefBefore = -1;
    const int count = static_cast<int>(memo->facts.size());
    // Staff::MeasureAt, its array and bound taken once: the byte stores
    // below would have them read again at every cell.
    StaffMeasure* const* cells = staff ? staff->staffMeasures : nullptr;
    const int capacity = cells && staff->document ? staff->document->measureCapacity : 0;
    MeasureFacts* const facts = memo->facts.data();
    for (int m = 0; m < count; ++m)
    {
        StaffMeasure* cell = m < capacity ? cells[m] : nullptr;
        MeasureFacts& f = facts[m];
        // Most cells repeat the one before, which ended in its own signs:
        // no change starts there and the summary past a first slot gains
        // nothing from them.
        if (cell && before && !before->attached && cell->clefKey == before->clefKey &&
            cell->beats == before->beats && cell->beatShift == before->beatShift &&
            !cell->showFlags)
        {
            if (firstStaff)
                f.wideTime = cell->beats > kTwoDigitBeats || cell->beatShift < kTwoDigitShift;
            before = cell;
            if (cell->attached)
                CellSignsFromAttached(cell, &keyBefore, &clefBefore);
            continue;
        }
        if (cell)
        {
            if (firstStaff)
                f.wideTime = cell->beats > kTwoDigitBeats || cell->beatShift < kTwoDigitShift;
            f.show |= cell->showFlags;
            if (before && m <= measureCount && CellTimeDiffers(cell, before))
                f.staffTimeChange = true;
            if (cell->Key() != keyBefore)
                f.keyChange = true;
            if (cell->Clef() != clefBefore)
                f.clefChange = true;
        }
        if (!f.summaryStopped && !AddCellKeyChange(&f.summary, cell, 2, keyBefore))
            f.summaryStopped = true;
        before = cell;
        CellSignsAtEnd(cell, &keyBefore, &clefBefore);
    }
}

void GatherFacts(SignsMemo* memo)
{
    ScoreDocument* document = memo->document;
    for (int s = 1; s <= document->staffCount; ++s)
        GatherStaffFacts(memo, document->StaffAt(s), s == 1);
    const int measureCount = document->measureCount;
    for (std::size_t at = 0; at < memo->facts.size(); ++at)
    {
        MeasureFacts& f = memo->facts[at];
        const int m = static_cast<int>(at);
        f.keyChange = m <= measureCount && (m <= 1 || f.keyChange);
        f.clefChange = m <= 1 || (m <= measureCount && f.clefChange);
        f.timeChange = m < 2 || (m <= measureCount && f.staffTimeChange);
    }
}

// The memo's facts of a measure, or null when it keeps none for it: the
// functions below take them as found here for the measure they are given,
// so that a header looks each measure up once.
const MeasureFacts* FactsOf(const ScoreDocument* document, int measure)
{
    return gSignsMemo ? gSignsMemo->At(document, measure) : nullptr;
}

int KeyChangeAt(ScoreDocument* document, int measure, const MeasureFacts* f)
{
    return f ? f->keyChange : MeasureStartsKeyChange(document, measure);
}

int ClefChangeAt(ScoreDocument* document, int measure, const MeasureFacts* f)
{
    return f ? f->clefChange : MeasureStartsClefChange(document, measure);
}

int TimeChangeAt(ScoreDocument* document, int measure, const MeasureFacts* f)
{
    return f ? f->timeChange : MeasureStartsTimeChange(document, measure);
}

KeyChange KeyChangeSummaryAt(ScoreDocument* document, int slot, int measure, const MeasureFacts* f)
{
    return f && slot >= 2 ? f->summary : KeyChangeSummary(document, slot, measure);
}

bool WideTimeAt(ScoreDocument* document, int measure, const MeasureFacts* f)
{
    if (f)
        return f->wideTime;
    const StaffMeasure* first = CellOf(document, 1, measure);
    return first && (first->beats > kTwoDigitBeats || first->beatShift < kTwoDigitShift);
}

// The clef, key and time a measure inside a system shows, from its cells
// when no memo holds its facts. Out of line, as SignsAtSystemStart.
[[gnu::noinline]] void SignsOfCells(ScoreDocument* document, int measure, Shown* shown)
{
    // The same for every staff: asked once.
    const bool keyChange = measure == 1 || MeasureStartsKeyChange(document, measure);
    for (int s = 1; s <= document->staffCount; ++s)
    {
        const StaffMeasure* cell = CellOf(document, s, measure);
        const std::uint8_t show = cell ? cell->showFlags : 0;
        if (show & kShowClef)
            shown->clef = true;
        if (measure < 2 || StaffStartsTimeChange(document, s, measure) || (show & kShowTime))
            shown->time = true;
        if (keyChange || (show & kShowKey))
            shown->key = true;
    }
}

// f and next are the facts of measure and of the one after it.
Shown SignsInsideSystem(ScoreDocument* document, int measure, const MeasureColumn* column,
                        const MeasureFacts* f, const MeasureFacts* next)
{
    Shown shown;
    if (f && document->staffCount >= 1)
    {
        shown.clef = f->show & kShowClef;
        shown.time = measure < 2 || f->staffTimeChange || (f->show & kShowTime);
        shown.key = measure == 1 || f->keyChange || (f->show & kShowKey);
    }
    else if (!f)
        SignsOfCells(document, measure, &shown);
    const std::uint8_t flags = column ? column->flagByte : 0;
    if (flags & kColumnNoKey)
        shown.key = false;
    if ((flags & kColumnNoTime) || (column && (column->lockByte & kColumnNoTimeSecond)))
        shown.time = false;
    shown.naturals = !(flags & kColumnNoNaturals);
    shown.clefChange = ClefChangeAt(document, measure + 1, next) && !(flags & kColumnNoClefChange);
    return shown;
}

// Out of line: a header asks it once per system, and inline it would
// crowd every other header's registers.
[[gnu::noinline]] Shown SignsAtSystemStart(ScoreDocument* document, const ScoreSystem* system,
                                           int measure, const MeasureColumn* column,
                                           const MeasureFacts* f, const MeasureFacts* nextFacts)
{
    Shown shown;
    // The staves' flags together (each kind off on every staff), and the
    // last staff's, whose answer on a clef change stands.
    std::uint8_t allFlags = 0xFF;
    std::uint8_t lastFlags = 0;
    const int staves = document->staffCount;
    for (int s = 1; s <= staves; ++s)
    {
        lastFlags = SystemStaffFlags(system, s);
        allFlags &= lastFlags;
    }
    bool timeForced = f && staves >= 1 && (f->show & kShowTime);
    for (int s = 1; s <= staves && !f && !timeForced; ++s)
    {
        const StaffMeasure* cell = CellOf(document, s, measure);
        timeForced = cell && (cell->showFlags & kShowTime);
    }
    const int next = measure + 1;
    if (staves >= 1)
    {
        const bool nextChanges = ClefChangeAt(document, next, nextFacts) || next == 1;
        const bool columnNoChange = column && (column->flagByte & kColumnNoClefChange);
        shown.clefChange = nextChanges && !(lastFlags & kSystemNoClefChange) && !columnNoChange;
    }
    shown.time = !((allFlags & kSystemNoTime) && !timeForced);
    shown.clef = !(allFlags & kSystemNoClef);
    shown.key = !(allFlags & kSystemNoKey);
    return shown;
}

bool OpensWithThickBar(const MeasureColumn* column)
{
    if (!column)
        return false;
    const int low = column->barlineByte & 0x0F;
    const int high = column->barlineByte >> 4;
    return high == 2 || high == 5 || high == 7 || low == 5 || low == 7;
}

bool IsContinued(const ScoreSystem* system, const ViewDrawingState* view)
{
    const ScorePage* page = view ? view->layoutPage : nullptr;
    return page && system->firstMeasure < page->firstMeasure;
}

// One past the last measure the records of a system look at.
int MeasureLimit(const ScoreSystem* system, ScorePage* page, const ScoreDocument* document)
{
    int limit = system->lastMeasure + kFollowingMeasures;
    if (const auto* next = static_cast<const ScoreSystem*>(system->next))
        limit = next->lastMeasure + 1;
    else if (page)
        for (const auto* p = static_cast<const ScorePage*>(page->next); p;
             p = static_cast<const ScorePage*>(p->next))
            if (p->firstSystem)
            {
                limit = p->firstSystem->lastMeasure + 1;
                break;
            }
    return std::min(limit, document->measureCapacity - 2);
}

// Places record j after record j - 1 (of measure previous).
void PlaceAfter(MeasureXRecord* record, const MeasureXRecord& before, const MeasureColumn* column)
{
    const int width = column ? column->width + column->trailingGap : 0;
    record->startX = before.contentX + width + before.endExtra;
    record->signsEndX += record->startX;
    record->contentX += record->startX;
}

// The current system's records (its measures and its end) for callers
// that have no view at hand.
void MirrorColumnRecords(ViewDrawingState* view, const ScoreSystem* system)
{
    const int row = SystemRecordRow(system, view);
    const int count =
        std::min(system->lastMeasure - system->firstMeasure + 2, kColumnRecordSlots - 1);
    // Null for a row outside the table, which leaves every record empty.
    const MeasureXRecord* const records = MeasureXRecordAt(view, row, 0);
    ScoreDocument* document = view->document;
    gColumnRecords[0] = ColumnRecord{};
    int slot = 1;
    for (; records && slot <= count; ++slot)
    {
        const MeasureXRecord& r = records[slot];
        const int measure = SystemMeasureAtSlot(system, slot);
        const MeasureColumn* column = ColumnOf(document, measure);
        gColumnRecords[slot] = ColumnRecord{static_cast<std::int16_t>(measure), r.startX,
                                            r.contentX, column ? column->width : 0};
    }
    // The rest empty, in one fill: record by record would store each field.
    static_assert(std::is_trivially_copyable_v<ColumnRecord>);
    std::memset(&gColumnRecords[slot], 0,
                sizeof(ColumnRecord) * static_cast<std::size_t>(kColumnRecordSlots - slot));
}

// ComputeMeasureHeader for a measure from 1 on whose column (ColumnOf) is
// at hand; every field of the record is written.
void HeaderWithColumn(const ScoreSystem* system, ScoreDocument* document, int measure,
                      const MeasureColumn* column, MeasureXRecord* record, int notFirst);

struct RowFill
{
    int stoppedAt = 0; // the measure the walk stopped at
};

// Slots 1 .. 27 of the row, stopping at the limit; visibleRight (when
// given) records the last measure that starts left of it.
RowFill FillRow(ScoreSystem* system, ViewDrawingState* view, int row, int limit, int visibleRight,
                int* lastVisible)
{
    ScoreDocument* document = view->document;
    // The row's slots; the callers have checked the row.
    MeasureXRecord* const records = MeasureXRecordAt(view, row, 0);
    // Each slot the walk reaches is cleared as its header is worked out.
    records[0] = MeasureXRecord{};
    ComputeMeasureHeader(system, view, system->firstMeasure, &records[1], 0);
    RowFill fill;
    // The column of the measure in the slot before, carried along.
    const MeasureColumn* before = ColumnOf(document, SystemMeasureAtSlot(system, 1));
    int j = 2;
    for (; j < kMeasureXSlots; ++j)
    {
        const int m = SystemMeasureAtSlot(system, j);
        if (m >= limit)
        {
            fill.stoppedAt = m;
            break;
        }
        MeasureXRecord* record = &records[j];
        const MeasureColumn* column = ColumnOf(document, m);
        if (m >= 1)
            HeaderWithColumn(system, document, m, column, record, 1);
        else
            ComputeMeasureHeader(system, view, m, record, 1);
        PlaceAfter(record, records[j - 1], before);
        before = column;
        if (lastVisible && record->startX + system->x < visibleRight)
            *lastVisible = m;
    }
    if (j == kMeasureXSlots)
        fill.stoppedAt = SystemMeasureAtSlot(system, j);
    for (; j < kMeasureXSlots; ++j)
        records[j] = MeasureXRecord{};
    return fill;
}

// A row outside the table would write past the view's records.
bool RowFits(int row)
{
    return row >= 0 && row < kMeasureXRows;
}

void NoteRowOwner(ViewDrawingState* view, int row, const ScoreSystem* system)
{
    view->measureXOwners[row] = MeasureXRowOwner{system, system->firstMeasure, system->lastMeasure};
}

bool RowHolds(const ViewDrawingState* view, int row, const ScoreSystem* system)
{
    if (!RowFits(row))
        return false;
    const MeasureXRowOwner& owner = view->measureXOwners[row];
    return owner.system == system && owner.firstMeasure == system->firstMeasure &&
           owner.lastMeasure == system->lastMeasure;
}

} // namespace

MeasureSignsMemo::MeasureSignsMemo(ScoreDocument* document)
{
    if (!document || gSignsMemo)
        return;
    SignsMemo* memo = gKeptSignsMemo ? gKeptSignsMemo : new SignsMemo;
    gKeptSignsMemo = nullptr;
    memo->document = document;
    // Every measure a layout may ask about.
    const std::size_t count = static_cast<std::size_t>(std::max(0, document->measureCapacity)) + 2;
    memo->facts.assign(count, MeasureFacts{});
    GatherFacts(memo);
    gSignsMemo = memo;
    owns_ = true;
}

MeasureSignsMemo::~MeasureSignsMemo()
{
    if (!owns_)
        return;
    gSignsMemo->document = nullptr;
    delete gKeptSignsMemo;
    gKeptSignsMemo = gSignsMemo;
    gSignsMemo = nullptr;
}

int SystemRecordRow(const ScoreSystem* system, const ViewDrawingState* view)
{
    if (!system)
        return -1;
    if (IsContinued(system, view))
        return view->layoutPage->systemCount;
    return system->row;
}

MeasureXRecord* MeasureXRecordAt(ViewDrawingState* view, int row, int slot)
{
    if (!view || !RowFits(row) || slot < 0 || slot >= kMeasureXSlots)
        return nullptr;
    return &view->measureX[row * kMeasureXSlots + slot];
}

MeasureXRecord* MeasureXRecordOfMeasure(ViewDrawingState* view, const ScoreSystem* system, int measure)
{
    return MeasureXRecordAt(view, SystemRecordRow(system, view),
                            SystemSlotOfMeasure(system, measure));
}

const MeasureXRecord* LaidOutRecordOfMeasure(ViewDrawingState* view, const ScoreSystem* system,
                                             int measure)
{
    if (!view || !system || measure < system->firstMeasure || measure > system->lastMeasure + 1)
        return nullptr;
    const int slot = measure - system->firstMeasure + 1;
    if (slot >= kMeasureXSlots)
        return nullptr;
    // Its own row first; a system continued from the page before is also
    // laid out in the layout page's continuation row.
    int row = system->row;
    if (!RowHolds(view, row, system))
    {
        row = -1;
        for (int r = 0; r < kMeasureXRows && row < 0; ++r)
            if (RowHolds(view, r, system))
                row = r;
    }
    return row >= 0 ? MeasureXRecordAt(view, row, slot) : nullptr;
}

bool LaysOutSystem(const ViewDrawingState* view, const ScoreSystem* system)
{
    if (!view || !system)
        return false;
    for (int r = 0; r < kMeasureXRows; ++r)
        if (RowHolds(view, r, system))
            return true;
    return false;
}

int SystemSlotOfMeasure(const ScoreSystem* system, int measure)
{
    if (!system)
        return 1;
    return measure < system->firstMeasure + gMaxMeasuresPerSystem + 2
               ? measure - system->firstMeasure + 1
               : 1;
}

int SystemMeasureAtSlot(const ScoreSystem* system, int slot)
{
    const int clamped = std::clamp(slot, 1, gMaxMeasuresPerSystem + 2);
    return (system ? system->firstMeasure : 0) + clamped - 1;
}

namespace
{
// The headers of the system being laid out while a signs memo lives:
// filling its row, justifying it and filling it again ask for the same
// ones. Justifying changes the columns' widths; a width set on a column of
// no width also resets its leading gap, which each entry checks.
struct HeaderMemo
{
    struct Entry
    {
        int measure = -1;
        int notFirst = 0;
        std::uint16_t leadingGap = 0;
        MeasureXRecord record{};
    };
    const ScoreSystem* system = nullptr;
    ScoreDocument* document = nullptr;
    int firstMeasure = 0;
    int lastMeasure = 0;
    Entry entries[kMeasureXSlots];
};
HeaderMemo gHeaderMemo;

class HeaderMemoScope
{
  public:
    HeaderMemoScope(const ScoreSystem* system, ScoreDocument* document)
    {
        if (gHeaderMemo.system || !gSignsMemo || gSignsMemo->document != document)
            return;
        gHeaderMemo.system = system;
        gHeaderMemo.document = document;
        gHeaderMemo.firstMeasure = system->firstMeasure;
        gHeaderMemo.lastMeasure = system->lastMeasure;
        for (HeaderMemo::Entry& entry : gHeaderMemo.entries)
            entry.measure = -1;
        owns_ = true;
    }
    ~HeaderMemoScope()
    {
        if (owns_)
            gHeaderMemo.system = nullptr;
    }
    HeaderMemoScope(const HeaderMemoScope&) = delete;
    HeaderMemoScope& operator=(const HeaderMemoScope&) = delete;

  private:
    bool owns_ = false;
};

HeaderMemo::Entry* HeaderEntry(const ScoreSystem* system, const ScoreDocument* document,
                               int measure)
{
    if (!system || system != gHeaderMemo.system || document != gHeaderMemo.document ||
        system->firstMeasure != gHeaderMemo.firstMeasure ||
        system->lastMeasure != gHeaderMemo.lastMeasure)
        return nullptr;
    const int at = measure - system->firstMeasure;
    return at >= 0 && at < kMeasureXSlots ? &gHeaderMemo.entries[at] : nullptr;
}

// The header goes to record and, when given, to copy: field by field, as
// a copy of the record just written would wait for its narrow stores.
// column is the measure's (ColumnOf).
void WorkOutMeasureHeader(const ScoreSystem* system, ScoreDocument* document, int measure,
                          const MeasureColumn* column, MeasureXRecord* record, int notFirst,
                          MeasureXRecord* copy)
{
    const int next = measure + 1;
    const int mode = CancelMode(document);
    const MeasureFacts* const facts = FactsOf(document, measure);
    // The next measure's facts follow its own in the memo.
    const MeasureFacts* const nextFacts =
        facts && static_cast<std::size_t>(next) < gSignsMemo->facts.size()
            ? facts + 1
            : FactsOf(document, next);
    const MeasureColumn* const following = ColumnOf(document, next);
    const DocumentMusicFont* const font = MusicFontOfDocument(document);

    Shown shown = notFirst
                      ? SignsInsideSystem(document, measure, column, facts, nextFacts)
                      : SignsAtSystemStart(document, system, measure, column, facts, nextFacts);

    int clefHalf = 0;
    int clefX = 0;
    if (shown.clef)
    {
        clefHalf = GlyphOf(font, kClefGlyph)->halfWidth;
        clefX = Metric(document, DocumentSettings::Clef) + clefHalf;
    }
    if (column && BarlineTakesRoom(column->barlineByte))
        clefX += BarlineSpaceAtStart(document, system, measure);

    KeyChange change;
    if (mode == kCancelNone)
        shown.naturals = false;
    if (!shown.key)
        shown.naturals = false;
    else
    {
        change = KeyChangeSummaryAt(document, SystemSlotOfMeasure(system, measure), measure, facts);
        if (!change.changed || change.key == 0)
            shown.key = false;
        shown.naturals = notFirst && shown.naturals && change.changed && change.naturals != 0;
    }

    const auto hidden = static_cast<std::uint16_t>(
        (shown.naturals ? 0 : kHiddenNaturals) | (shown.clef ? 0 : kHiddenClef) |
        (shown.key ? 0 : kHiddenKey) | (shown.time ? 0 : kHiddenTime) |
        (shown.clefChange ? 0 : kHiddenClefChange));

    int naturalsX = clefX + clefHalf;
    int naturalWidth = 0;
    if (shown.naturals)
    {
        naturalWidth = KeySignatureGlyphsWidth(document, kNaturalGlyph, std::abs(change.naturals));
        if (mode != kCancelLeft)
        {
            naturalsX += Metric(document, DocumentSettings::Key);
            if (shown.key)
                naturalWidth += kNaturalsGap;
        }
        else
            naturalsX = -kNaturalsGap - naturalWidth -
                        BarlineWidthAtEndOf(document, system, measure, column);
    }

    const int keySymbolsRoom =
        Metric(document, DocumentSettings::Keysym) - GlyphOf(font, kSharpGlyph)->width;
    int keyX = shown.naturals && naturalsX > 0 ? naturalsX + naturalWidth : clefX + clefHalf;
    int keyWidth = 0;
    if (shown.key)
    {
        keyWidth = KeySignatureGlyphsWidth(document, change.key > 0 ? kSharpGlyph : kFlatGlyph,
                                           std::abs(change.key));
        keyX += shown.naturals && naturalsX >= 0 ? keySymbolsRoom
                                                 : Metric(document, DocumentSettings::Key);
    }
    else if (shown.naturals && naturalsX > 0)
        keyX += keySymbolsRoom;

    int endExtra = following && BarlineTakesRoom(following->barlineByte)
                       ? BarlineWidthAtEndOf(document, system, next, following)
                       : 0;
    if (shown.clefChange)
        endExtra += Metric(document, DocumentSettings::ClefChange);
    if (mode == kCancelLeft && next <= document->measureCount)
    {
        const bool allowed =
            following && !(following->flagByte & (kColumnNoNaturals | kColumnNoKey));
        if (allowed && (KeyChangeAt(document, next, nextFacts) || next == 1))
        {
            const int slot = SystemSlotOfMeasure(system, measure);
            const KeyChange after = KeyChangeSummaryAt(document, slot + 1, next, nextFacts);
            if (after.changed && after.naturals != 0)
                endExtra +=
                    KeySignatureGlyphsWidth(document, kNaturalGlyph, std::abs(after.naturals)) +
                    kNaturalsBeforeBarline;
        }
    }

    bool timeCounts = shown.time;
    if (measure > system->lastMeasure)
        timeCounts = shown.time && TimeChangeAt(document, measure, facts);
    const int timeGap = timeCounts ? Metric(document, DocumentSettings::Time) : 0;
    const int timeHalf = timeCounts ? GlyphOf(font, kTimeDigitGlyph)->halfWidth : 0;
    const int timeX = static_cast<std::uint16_t>(keyX + timeHalf + timeGap + keyWidth);
    int signsEnd = timeX + timeHalf;
    if (WideTimeAt(document, measure, facts))
        signsEnd += timeHalf;

    const bool signsShown =
        !notFirst || (shown.naturals && naturalsX > 0) || shown.key || shown.time;
    const bool thickBar = signsShown && OpensWithThickBar(column);
    const int afterSigns = Metric(document, DocumentSettings::SigMeasureExtra);
    if (signsShown)
    {
        signsEnd += afterSigns;
        if (thickBar)
        {
            const BarlineMetrics bars = BarlineMetricsOf(document);
            signsEnd += bars.thick + bars.gap;
        }
    }
    int content = signsEnd + (column ? static_cast<std::int16_t>(column->leadingGap) : 0);
    if (thickBar)
        content += afterSigns;

    for (MeasureXRecord* out : {record, copy})
        if (out)
        {
            out->startX = 0;
            out->signsEndX = signsEnd;
            out->contentX = content;
            out->HiddenSigns = hidden;
            out->clefX = static_cast<std::uint16_t>(clefX);
            out->naturalsX = static_cast<std::int16_t>(naturalsX);
            out->keyX = static_cast<std::uint16_t>(keyX);
            out->timeX = static_cast<std::uint16_t>(timeX);
            out->endExtra = static_cast<std::uint16_t>(endExtra);
        }
}
} // namespace

namespace
{
void HeaderWithColumn(const ScoreSystem* system, ScoreDocument* document, int measure,
                      const MeasureColumn* column, MeasureXRecord* record, int notFirst)
{
    HeaderMemo::Entry* entry = HeaderEntry(system, document, measure);
    const std::uint16_t leadingGap = entry && column ? column->leadingGap : 0;
    if (entry && entry->measure == measure && entry->notFirst == notFirst &&
        entry->leadingGap == leadingGap)
    {
        *record = entry->record;
        return;
    }
    WorkOutMeasureHeader(system, document, measure, column, record, notFirst,
                         entry ? &entry->record : nullptr);
    if (entry)
    {
        entry->measure = measure;
        entry->notFirst = notFirst;
        entry->leadingGap = leadingGap;
    }
}
} // namespace

void ComputeMeasureHeader(const ScoreSystem* system, ViewDrawingState* view, int measure,
                          MeasureXRecord* record, int notFirst)
{
    if (!record)
        return;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!system || !document)
    {
        *record = MeasureXRecord{};
        return;
    }
    if (measure < 1)
        measure = system->firstMeasure + 1;
    HeaderWithColumn(system, document, measure, ColumnOf(document, measure), record, notFirst);
}

int LayoutSystemMeasures(ScoreSystem* system, ViewDrawingState* view, ScorePage* page)
{
    if (!system || !view || !view->document)
        return 0;
    if (view->scrollView && !gRenderTargetDC)
        return LayoutScrollSystemMeasures(system, view, page);
    const int row = system->row;
    if (!RowFits(row))
        return 0;
    if (!page)
        page = system->page;
    const int limit = MeasureLimit(system, page, view->document);
    const HeaderMemoScope headers(system, view->document);
    // Justified first, then filled once: records taken before justification
    // changed the widths would place every measure after the first one
    // wrongly, and justifying works out its own positions.
    JustifySystem(system, view, page);
    FillRow(system, view, row, limit, 0, nullptr);
    RelayoutOldFileTuplets(system, view);
    NoteRowOwner(view, row, system);
    if (view->location.system == system)
        MirrorColumnRecords(view, system);
    return 1;
}

int LayoutScrollSystemMeasures(ScoreSystem* system, ViewDrawingState* view, ScorePage* page)
{
    if (!system || !view || !view->document)
        return 0;
    if (!view->scrollView || gRenderTargetDC)
        return LayoutSystemMeasures(system, view, page);
    const int row = system->row;
    if (!RowFits(row))
        return 0;
    ScoreDocument* document = view->document;
    if (!page)
        page = system->page;
    int last = system->firstMeasure;
    const RowFill fill =
        FillRow(system, view, row, document->measureCount + 2, view->visibleArea.right, &last);
    if (!IsContinued(system, view))
    {
        if (last > fill.stoppedAt - 2)
            --last;
        last = std::max(std::min(last, document->measureCount),
                        static_cast<int>(system->firstMeasure));
        system->lastMeasure = static_cast<std::int16_t>(last);
        if (page)
            page->lastMeasure = static_cast<std::int16_t>(last);
    }
    RelayoutOldFileTuplets(system, view);
    NoteRowOwner(view, row, system);
    if (view->location.system == system)
        MirrorColumnRecords(view, system);
    return 1;
}

int LayoutPageSystems(ScorePage* page, ViewDrawingState* view)
{
    if (!page || !view || !view->document)
        return 0;
    view->systemsStale = 0;
    const ViewLocation saved = view->location;
    auto standAt = [view, page](ScoreSystem* system)
    {
        view->location.page = page;
        view->location.system = system;
        ViewCalls::SetViewLocation(view, view->location.staffIndex, system->firstMeasure);
        view->location.slotInSystem = 1;
    };
    for (auto* system = page->firstSystem; system; system = static_cast<ScoreSystem*>(system->next))
    {
        standAt(system);
        LayoutSystemMeasures(system, view, page);
    }
    if (page == view->layoutPage && page != &view->document->firstPage && page->pageIndex >= 1)
    {
        auto* before = static_cast<ScorePage*>(page->previous);
        while (before && before->pageIndex >= 1 && !before->firstSystem)
            before = static_cast<ScorePage*>(before->previous);
        if (before && before->pageIndex >= 0 && before->firstSystem)
        {
            ScoreSystem* last = before->firstSystem;
            while (last->next)
                last = static_cast<ScoreSystem*>(last->next);
            const std::int32_t x = last->x;
            const std::int32_t y = last->y;
            const std::uint8_t row = last->row;
            last->row = static_cast<std::uint8_t>(page->systemCount);
            last->next = page->firstSystem;
            standAt(last);
            LayoutSystemMeasures(last, view, page);
            last->x = x;
            last->row = row;
            last->y = y;
            last->next = nullptr;
        }
    }
    view->location = saved;
    // Loading or paginating may have freed the system the location named.
    if (ViewCalls::IsLiveSystemOfPage(view, saved.page, saved.system) &&
        MeasureXRecordOfMeasure(view, saved.system, saved.system->firstMeasure))
        MirrorColumnRecords(view, saved.system);
    return 0;
}

void LayoutAllPageSystems(ScoreDocument* document, ViewDrawingState* view)
{
    if (!document || !view)
        return;
    const MeasureSignsMemo signs(document);
    ViewCalls::TrustedPageScope trusted(view);
    for (ScoreObject* page = &document->firstPage; page; page = page->next)
        LayoutPageSystems(static_cast<ScorePage*>(page), view);
}

void MirrorCurrentSystemRecords(ViewDrawingState* view)
{
    if (!view || !view->document || view->systemsStale)
        return;
    const ViewLocation& at = view->location;
    if (ViewCalls::IsLiveSystemOfPage(view, at.page, at.system) &&
        MeasureXRecordOfMeasure(view, at.system, at.system->firstMeasure))
        MirrorColumnRecords(view, at.system);
}

// Tuplets of files older than version 35 were placed by rules of their
// own: each one that the user has not placed (flags bit 15 clear) is
// placed again.
void RelayoutOldFileTuplets(ScoreSystem* system, ViewDrawingState* view)
{
    constexpr int kOldTupletVersion = 35;
    constexpr std::uint16_t kPlacedByUser = 0x8000;
    if (gScoreFileVersion >= kOldTupletVersion || !system || !view || !view->document)
        return;
    ScoreDocument* document = view->document;
    const int staffIndex = view->location.staffIndex;
    const int measureIndex = view->location.measureIndex;
    for (int s = 1; s <= document->staffCount; ++s)
        for (int m = system->firstMeasure; m <= system->lastMeasure; ++m)
        {
            const Staff* staff = document->StaffAt(s);
            StaffMeasure* measure = staff ? staff->MeasureAt(m) : nullptr;
            if (!measure)
                continue;
            ViewCalls::SetViewLocation(view, s, m);
            for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
                for (ScoreObject* o = measure->FirstInVoice(voice); o; o = o->next)
                {
                    if (!IsNoteOrRest(o))
                        continue;
                    ObjectList* attached = static_cast<TimedObject*>(o)->attached;
                    if (!attached || attached == kPlaceholderList)
                        continue;
                    for (ScoreObject* a = attached->next; a; a = a->next)
                        if (a->typeId == ObjectType::Tuplet &&
                            !(static_cast<TextBearingObject*>(a)->flags & kPlacedByUser))
                            a->OnChanged(reinterpret_cast<ObjectValue>(ViewOf(view)));
                }
        }
    ViewCalls::SetViewLocation(view, staffIndex, measureIndex);
}
