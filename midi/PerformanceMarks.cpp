/*
 * Turns the marks of a score into playback data in two stages. RegisterMark files dynamics,
 * hairpins, slurs and octave lines in the gSequencer lists; once these are complete,
 * ResolveDynamicsTargets ties open ramps to the dynamic that follows them, and LookUpDynamics
 * tells the level in force at a place. EmitAttachedObject then turns marks into timed queue
 * events, reading a dynamic's level back from the list and ending in MakeValueEvent, a ramp or
 * QueueMidiData. SetUpSessionChannels sends the starting state straight to the devices. List
 * records live in the player's work pool, so the lookup caches must be forgotten when the lists
 * are refilled.
 */
#include "midi/PerformanceMarks.h"

#include "midi/MidiMaps.h"
#include "midi/PlaySettings.h"
#include "midi/Sequencer.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/DocumentQueries.h"
#include "model/MidiSymbolObject.h"
#include "model/ObjectChains.h"
#include "model/ScorePage.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/SlurObject.h"
#include "notes/TimedObject.h"
#include "render/StaffRow.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/HairpinObject.h"
#include "signs/OctaveLineObject.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kExpression = 11;
constexpr int kChannelVolume = 7;
constexpr int kPan = 10;
constexpr int kModulation = 1;
constexpr int kFull = 127;
// The transition byte of a message counts units of this many ticks, so a byte of 4 is a ramp of
// 1024 ticks and the longest ramp is 255 * 256 = 65280 ticks.
constexpr std::int32_t kRampUnit = 256;
// Octave lines take effect this many ticks before their drawn start, so a note placed slightly
// ahead of the line is still shifted. It is also the length given to a line whose end does not lie
// after its start.
constexpr std::int32_t kOttavaLead = 108;
constexpr std::int32_t kAttackGap = 128;
// One slot for each voice of each staff, the most that TargetSlots could find if no two voices
// shared a channel; the arrays it fills are declared with this size.
constexpr int kMaxTargetSlots = kMaxStaves * kVoicesPerStaff;

// Glyph codes of the dynamic marks and their levels.
struct DynamicGlyph
{
    int glyph;
    int level;
};
constexpr DynamicGlyph kDynamicGlyphs[] = {
    {168, kLevelFFFF}, {169, kLevelFFF}, {170, kLevelFF}, {171, kLevelF},   {172, kLevelMF},
    {162, kLevelMP},   {161, kLevelP},   {160, kLevelPP}, {159, kLevelPPP}, {158, kLevelPPPP},
};
// LevelOfName returns the index in this array as the level, so the order must stay that of the
// kLevel constants used in the glyph table.
constexpr const char* kDynamicNames[kDynamicLevels] = {"ffff", "fff", "ff", "f", "mf", "mp", "p", "pp", "ppp", "pppp"};
constexpr int kForteAttack = 163;
constexpr int kFortissimoAttack = 164;
constexpr int kFirstForteAccent = 165;
constexpr int kLastForteAccent = 167;
constexpr int kRampGlyphA = 173;
constexpr int kRampGlyphB = 174;
constexpr int kFermataAbove = 216;
constexpr int kFermataBelow = 217;

// Builds a record inside the player's work pool. Nothing here deletes such a record, so it must
// not own anything that needs a destructor. The result is null when the pool has no room, and the
// callers then leave the mark out.
template <typename T> T* NewRecord()
{
    void* memory = gPlayer.workPool.Alloc(static_cast<std::ptrdiff_t>(sizeof(T)), false);
    return memory ? new (memory) T() : nullptr;
}

// Turns a message's four voice bits into a voice mask by swapping the two middle bits: a field of
// 2 gives mask 4, 4 gives 2, and 3 gives 5. A field of 0 stands for all four voices, so the result
// is never empty.
std::uint8_t VoiceMask(int field)
{
    const int v = (field & 9) | ((field & 2) << 1) | ((field & 4) >> 1);
    return static_cast<std::uint8_t>(v == 0 ? 0xF : v);
}

// The brace or bracket group that a staff belongs to, or the staff alone when it has none. The
// grouping is read from the first system of the first page and is used for the whole score. The
// voices are left at all four; TargetStaves puts the message's own mask in.
StaffRange Group(ScoreDocument* document, int staff)
{
    ScoreSystem* system = document->firstPage.firstSystem;
    StaffRange r{staff, staff, 0xF};
    if (!system)
        return r;
    const int braceTop = TopStaffOfBrace(system, document, staff);
    const int braceBottom = BottomStaffOfBrace(system, document, staff);
    const int bracketTop = TopStaffOfBracket(system, document, staff);
    const int bracketBottom = BottomStaffOfBracket(system, document, staff);
    // A staff joined to no other is in no group of that kind: a braced
    // pair outside any bracket is its brace group.
    const bool brace = braceTop >= 1 && braceBottom > braceTop;
    const bool bracket = bracketTop >= 1 && bracketBottom > bracketTop;
    // The smaller group wins, and the brace wins a tie: staff 1 in a brace of staves 1 to 2 inside
    // a bracket of staves 1 to 4 compares 1 with 3 and gets staves 1 to 2.
    if (brace && (!bracket || braceBottom - braceTop <= bracketBottom - bracketTop))
        r = {braceTop, braceBottom, 0xF};
    else if (bracket)
        r = {bracketTop, bracketBottom, 0xF};
    return r;
}

bool InRange(const StaffRange& r, int staff, int voice)
{
    return staff >= r.first && staff <= r.last && (r.voices & (1 << (voice & 3)));
}

// A position holds the measure in its upper 16 bits and the tick in the lower 16, so comparing two
// positions as plain numbers compares measures first and ticks second. Measure 3, tick 480 is 3 *
// 65536 + 480 = 197088.
int MeasureOfPosition(std::uint32_t p)
{
    return static_cast<int>(p >> 16);
}

// The playing lengths of the measures summed from measure 0: sums[m] is the
// ticks before measure m. Made as far as asked, for one document and one
// filling of the lists (ClearSequencerLists forgets it).
struct MeasureTickSums
{
    ScoreDocument* document = nullptr;
    std::vector<std::int64_t> sums;
};
MeasureTickSums gTickSums;

// Where the last entry was added, and an entry of an earlier measure than
// it to start the next walk from.
struct DynamicsInsertHint
{
    DynamicsEntry* lastAdded = nullptr;
    DynamicsEntry* start = nullptr;
};
// Moves on at every change of the dynamics list.
struct DynamicsIndex
{
    // A trail notes the generation it was built under and starts again from the list's head when
    // the number has moved on. Any new code that adds, cuts or rewrites an entry must raise it, or
    // lookups go on answering from the old entries.
    std::uint64_t generation = 0;
    DynamicsInsertHint insert;
};
DynamicsIndex gDynamicsIndex;

// Extends the running sums as far as the asked measure and answers from the table afterwards.
// Playing lengths are read once, so a length that changes later is not noticed until
// ForgetDynamicsIndexes clears the table or another document is asked for.
std::int64_t TicksBeforeMeasure(ScoreDocument* document, int measure)
{
    if (gTickSums.document != document) {
        gTickSums.document = document;
        gTickSums.sums.assign(1, 0);
    }
    std::vector<std::int64_t>& sums = gTickSums.sums;
    // Past the measure frame every measure is empty.
    const int end = std::clamp(measure, 0, std::max(document ? document->measureCapacity : 0, 0));
    while (static_cast<int>(sums.size()) <= end) {
        // The table with n sums lacks the length of measure n - 1. With lengths 0, 1024 and 768
        // for measures 0 to 2 the sums become 0, 0, 1024, 1792. A measure without a column adds
        // nothing.
        MeasureColumn* column = ColumnAt(document, static_cast<int>(sums.size()) - 1);
        sums.push_back(sums.back() + (column ? column->PlayingLength() : 0));
    }
    return sums[static_cast<std::size_t>(end)];
}

// The ticks from a position to another, through the measures' playing lengths.
std::int32_t TicksBetween(ScoreDocument* document, std::uint32_t from, std::uint32_t to)
{
    const int first = MeasureOfPosition(from);
    const int last = MeasureOfPosition(to);
    // Whole measures are added only when the target lies in a later one, so the target must not be
    // in an earlier measure than the start; inside one measure the result may be negative. With
    // measures of 1024 ticks, measure 2 tick 768 to measure 4 tick 256 gives 2048 + 256 - 768 =
    // 1536.
    const std::int64_t ticks = last > first ? TicksBeforeMeasure(document, last) - TicksBeforeMeasure(document, first) : 0;
    return static_cast<std::int32_t>(ticks) + static_cast<std::int32_t>(to & 0xFFFF) -
           static_cast<std::int32_t>(from & 0xFFFF);
}

// The lengths must match as well as the letters, because the run is not zero-terminated and "ff"
// would otherwise be found at the start of "fff". A run that is no known name gives -1.
int LevelOfName(const char* run, std::size_t length)
{
    for (int level = 0; level < kDynamicLevels; ++level)
        if (std::strlen(kDynamicNames[level]) == length && std::strncmp(kDynamicNames[level], run, length) == 0)
            return level;
    return -1;
}

// The levels a dynamic's text names, one per repeat pass.
int ParseDynamicText(const char* text, int levels[kDynamicsPasses])
{
    int count = 0;
    const char* p = text;
    // Skips to the next run of the letters p, f and m, and reads each run as one level: "p-ff"
    // gives p for the first pass and ff for the second. A run that names no level ends the
    // reading, but the levels found before it are kept.
    while (p && *p && count < kDynamicsPasses) {
        while (*p && !std::strchr("pfm", *p))
            ++p;
        const char* start = p;
        // strchr also finds the terminating zero of its string, so the test of *p has to come
        // first; without it the loop would walk past the end of the text.
        while (*p && std::strchr("pfm", *p))
            ++p;
        if (p == start)
            break;
        const int level = LevelOfName(start, static_cast<std::size_t>(p - start));
        if (level < 0)
            break;
        levels[count++] = level;
    }
    return count;
}

// A dynamic level is an offset from the document's channel volume: sent as
// a controller it is that volume moved by the offset (a p is never 0).
int LevelControllerValue(ScoreDocument* document, int level)
{
    return std::clamp(DefaultChannelVolume(document) + DynamicLevelValue(document, level), 0, kFull);
}

int LevelOfGlyph(int glyph)
{
    for (const DynamicGlyph& g : kDynamicGlyphs)
        if (g.glyph == glyph)
            return g.level;
    return -1;
}

// The system that shows the mark's measure and the mark's y there: from its
// staff's bottom line, or from its note's head; null when no page shows it.
ScoreSystem* MarkPlace(ScoreDocument* document, ScoreObject* mark, bool fromStaffLine, int staff, int measure,
                       int* y)
{
    AnchoredPosition* at = mark ? mark->Anchor() : nullptr;
    ScorePage* page = at ? FindMusicPageOfMeasure(document, &document->firstPage, measure) : nullptr;
    ScoreSystem* system = page ? SystemOfMeasureOnPage(document, page, measure) : nullptr;
    const Staff* s = document->StaffAt(staff);
    if (!system || !system->staffOffsets || !s)
        return nullptr;
    // A staff without a size percentage counts as full size. At 80 percent a distance of 64 units
    // becomes 51.
    auto scaled = [s](int v) { return s->sizePercent ? v * s->sizePercent / 100 : v; };
    int base = system->y + system->staffOffsets[staff];
    // Staff positions grow downward from the bottom line, 64 units a step.
    if (ScoreObject* owner = OwningNoteOrRest(mark); owner && !fromStaffLine)
        base += scaled(static_cast<TimedObject*>(owner)->staffPosition * 64);
    *y = base + scaled(at->dy);
    return system;
}

// With Zuvi ZURA or fixed velocity, a dynamic between the two staves of a
// grand staff applies to both; one above or below them to its own staff.
// A mark no page shows counts as between.
void WidenToGrandStaff(ScoreDocument* document, DynamicsEntry* entry, ScoreObject* mark, bool fromStaffLine,
                       int staff, int measure)
{
    if (!gPlayer.zuviZura && !gPlayer.fixedVelocity)
        return;
    int y = 0;
    ScoreSystem* placed = MarkPlace(document, mark, fromStaffLine, staff, measure, &y);
    ScoreSystem* system = placed ? placed : document->firstPage.firstSystem;
    for (int i = 0; i < entry->rangeCount; ++i) {
        StaffRange& r = entry->ranges[i];
        // A range that already covers several staves was chosen by the mark's destination and
        // stays as it is; only single staves are widened.
        if (r.first != r.last)
            continue;
        const int top = GrandStaffTop(system, document, r.first);
        if (top && (!placed || IsBetweenGrandStaff(system, document, r.first, y))) {
            r.first = top;
            r.last = top + 1;
        }
    }
}

// Where a hairpin ends: the measure offset and tick of its second position
// from the owner's measure, kept inside the score; with no end after the
// start (a note's hairpin keeps none) it ends with its first measure.
std::uint32_t HairpinEnd(ScoreDocument* document, const HairpinObject* hairpin, int measure, int startTick)
{
    const AnchoredPosition& end = hairpin->positions[1];
    const int last = std::max(measure, document->measureCount);
    // The stored measure offset is a signed 16-bit number, so a damaged or negative one is pulled
    // back to the starting measure and a too large one to the last measure.
    const int endMeasure = std::clamp(measure + static_cast<std::int16_t>(end.word0), measure, last);
    MeasureColumn* column = ColumnAt(document, endMeasure);
    const int length = column ? column->PlayingLength() : 0;
    const std::uint32_t start = ScorePosition(measure, startTick);
    const std::uint32_t at = ScorePosition(endMeasure, std::min<int>(end.tick, std::max(length, 0)));
    if (at > start)
        return at;
    // Without a usable end the hairpin lasts to the end of its first measure: one that starts at
    // tick 512 of a 1024-tick measure, with a stored end of offset 0 and tick 0, ends at tick
    // 1024.
    MeasureColumn* first = ColumnAt(document, measure);
    return ScorePosition(measure, std::max(startTick, first ? first->PlayingLength() : startTick));
}

// A hairpin's values as playback reads them, in order for its direction, on
// a copy: playing leaves the document as it is.
MidiMessage PlayedHairpinMessage(const HairpinObject& hairpin)
{
    MidiMessage m = hairpin.message;
    if (m.TransitionKind() == MidiMessage::kTransitionEnvelope)
        return m;
    const int from = m.value;
    const int to = static_cast<std::int16_t>(m.secondValue);
    // The drawn direction rules over the order of the stored values: a crescendo stored as 20 to 0
    // is played as 0 to 20. An envelope has been returned above, since its values belong to its
    // curve.
    if (hairpin.IsCrescendo() ? from > to : from < to) {
        m.value = static_cast<std::int16_t>(to);
        m.secondValue = static_cast<std::uint16_t>(static_cast<std::int16_t>(from));
    }
    return m;
}

// A ramp of the dynamics list from the level in force: its own change until
// ResolveDynamicsTargets finds the next dynamic it runs to.
DynamicsEntry* NewRampEntry(ScoreDocument* document, ScoreObject* mark, bool fromStaffLine,
                            const MidiMessage& message, int staff, int measure, int tick,
                            std::int32_t length, int change)
{
    DynamicsEntry* entry = NewRecord<DynamicsEntry>();
    if (!entry)
        return nullptr;
    entry->position = ScorePosition(measure, tick);
    entry->length = std::max<std::int32_t>(length, 0);
    // Kind 1 marks a ramp, while 0 is a dynamic with a level of its own. Pending means that the
    // levels count from whatever is in force at the start, and towardsNext asks
    // ResolveDynamicsTargets to look for a dynamic to run to.
    entry->kind = 1;
    entry->pending = 1;
    entry->towardsNext = 1;
    entry->rangeCount = TargetStaves(message, document, staff, entry->ranges);
    WidenToGrandStaff(document, entry, mark, fromStaffLine, staff, measure);
    entry->targetCode = static_cast<std::uint8_t>(message.destination & 0xF);
    // On a dynamic or hairpin this bit does not mean system exclusive data: it says that the mark
    // acts on key velocities rather than on the channel volume.
    entry->velocityDynamics = (message.flags & MidiMessage::kSysEx) ? 1 : 0;
    entry->levelCount = 1;
    entry->levels[0] = 0;
    // Because the entry is pending, 0 and the change are offsets: the ramp starts at the level in
    // force and ends that far from it. The clamp keeps the value within the signed byte that holds
    // it.
    entry->targets[0] = static_cast<std::int8_t>(std::clamp(change, -127, 127));
    // The entry must be complete before this call, which reads its position, kind and ranges to
    // find its place and to shorten the ramps it interrupts.
    AddDynamicsEntry(entry);
    return entry;
}

// Over its span a hairpin ramps from the level in force towards the next
// dynamic's level (key velocities, or the volume of a volume hairpin).
void RegisterHairpin(ScoreDocument* document, HairpinObject* hairpin, int staff, int measure, int tick)
{
    const MidiMessage m = PlayedHairpinMessage(*hairpin);
    const std::int32_t length =
        TicksBetween(document, ScorePosition(measure, tick), HairpinEnd(document, hairpin, measure, tick));
    // An envelope has no plain difference to use, so its entry holds the level steady unless a
    // following dynamic gives it a target.
    const int change = m.TransitionKind() == MidiMessage::kTransitionEnvelope
                           ? 0
                           : static_cast<std::int16_t>(m.secondValue) - m.value;
    NewRampEntry(document, hairpin, false, m, staff, measure, tick, length, change);
}

// Adds the list entry of a dynamic mark. The forte accents add none, the two ramp glyphs add a
// ramp, and the others add a fixed level: p for the two attack glyphs, else what the text names,
// else what the glyph stands for. Text that names no level adds nothing, since the glyph is
// consulted only when there is no text.
void RegisterDynamic(ScoreDocument* document, MidiSymbolObject* mark, int staff, int measure, int tick)
{
    const int glyph = mark->glyph;
    if (glyph >= kFirstForteAccent && glyph <= kLastForteAccent)
        return;
    // "Cresc." and "Dim.": no level of their own, a gradual change over
    // their ramp length towards the next dynamic.
    if (glyph == kRampGlyphA || glyph == kRampGlyphB) {
        const MidiMessage m = PlayedDynamicMessage(*mark, document);
        const int change = static_cast<std::int16_t>(m.secondValue) - m.value;
        // The glyph decides the direction. A stored change that is zero or points the other way is
        // replaced by the default change with the glyph's sign: with the second glyph a change of
        // -10 is kept, while 10 becomes minus the default.
        const int sign = glyph == kRampGlyphA ? 1 : -1;
        NewRampEntry(document, mark, (mark->flags & TextBearingObject::kFromStaffLine) != 0, m, staff, measure, tick, static_cast<std::int32_t>(m.transitionByte) * kRampUnit,
                     change * sign > 0 ? change : sign * HairpinObject::kDefaultChange);
        return;
    }
    int names[kDynamicsPasses] = {};
    int count = 0;
    // These marks strike loud and fall back at once, so the level that holds after them is p.
    // EmitAttachedObject sends the loud moment itself.
    if (glyph == kForteAttack || glyph == kFortissimoAttack) {
        names[count++] = kLevelP;
    } else if (mark->text && *mark->text) {
        count = ParseDynamicText(mark->text, names);
    } else if (const int level = LevelOfGlyph(glyph); level >= 0) {
        names[count++] = level;
    }
    if (count == 0)
        return;
    DynamicsEntry* entry = NewRecord<DynamicsEntry>();
    if (!entry)
        return;
    entry->position = ScorePosition(measure, tick);
    entry->rangeCount = TargetStaves(mark->message, document, staff, entry->ranges);
    WidenToGrandStaff(document, entry, mark, (mark->flags & TextBearingObject::kFromStaffLine) != 0, staff,
                      measure);
    entry->targetCode = static_cast<std::uint8_t>(mark->message.destination & 0xF);
    entry->velocityDynamics = (mark->message.flags & 0x2) ? 1 : 0;
    entry->levelCount = count;
    // Level and target are the same because a dynamic does not move. Each repeat pass has its own
    // place, and FoldDynamics uses the last one for passes beyond the count.
    for (int i = 0; i < count; ++i)
        entry->levels[i] = entry->targets[i] = static_cast<std::int8_t>(DynamicLevelValue(document, names[i]));
    AddDynamicsEntry(entry);
}

// A slur's entry, from its first note to its last; a slur marked unplayed,
// or whose end cannot be found, adds none.
void RegisterSlur(ScoreDocument* document, SlurObject* slur, int staff, int measure, int noteTick)
{
    if (!PlayFlag2Set(document, PlayFlag2::kSlurs) || (slur->flags & SlurObject::kMidiOff) || slur->IsEndPart())
        return;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    // A tick of 0 or more means that the slur hangs on a note, and its end is the note found by
    // SearchPartner. A free slur takes its first and last curve points instead, the last with a
    // measure offset that is kept inside the score.
    if (noteTick >= 0) {
        TimedObject* last = nullptr;
        int lastMeasure = 0;
        if (!slur->SearchPartner(document, &last, &lastMeasure) || !last)
            return;
        start = ScorePosition(measure, noteTick);
        end = ScorePosition(lastMeasure, last->tick);
    } else {
        const AnchoredPosition& first = slur->points[0];
        const AnchoredPosition& closing = slur->points[3];
        const int lastMeasure =
            std::clamp(measure + static_cast<int>(closing.word0), measure, std::max<int>(measure, document->measureCount));
        start = ScorePosition(measure, first.tick);
        end = ScorePosition(lastMeasure, closing.tick);
    }
    // Positions compare by measure and tick, so this drops slurs that are empty or run backwards.
    if (end > start)
        AddSlurEntry(start, end, staff);
}

void RegisterOttava(ScoreDocument* document, OctaveLineObject* line, int staff, int measure, int noteTick)
{
    // A kind no line has (a damaged file) transposes nothing.
    const int kind = line->Kind();
    if (kind < 0)
        return;
    OttavaEntry* entry = NewRecord<OttavaEntry>();
    if (!entry)
        return;
    const int last = std::max(measure, static_cast<int>(document->measureCount));
    // A line on a note counts its ticks from the note's.
    const int startTick = noteTick >= 0 ? noteTick + line->bracket.start.tick : line->Tick();
    const int endTick = noteTick >= 0 ? startTick + line->bracket.end.tick : line->bracket.end.tick;
    // The lead stays inside the measure: a line at tick 512 counts from tick 404, one at tick 50
    // from tick 0.
    entry->start = ScorePosition(measure, std::max(0, startTick - static_cast<int>(kOttavaLead)));
    const int endMeasure = std::min(measure + static_cast<int>(line->bracket.end.word0), last);
    entry->end = ScorePosition(endMeasure, std::clamp(endTick, 0, 0xFFFF));
    if (entry->end <= entry->start)
        entry->end = entry->start + kOttavaLead;
    entry->staff = staff;
    entry->kind = kind;
    // New lines go to the front, so where two lines of one staff overlap, OttavaShiftAt finds the
    // one registered last.
    entry->next = gSequencer.ottavas;
    gSequencer.ottavas = entry;
}

// The queue time of a mark. A mark on a note sounds at the note's tick, whatever its own position;
// a free mark uses its own tick, with a negative one counted as the start of the measure.
std::int32_t MarkTime(const SequencerCursor& cursor, ScoreObject* object, TimedObject* owner)
{
    const int tick = owner ? owner->tick : std::max(0, object->Tick());
    return cursor.measureTick + tick;
}

// One destination of channel messages. Two voices with the same port and channel are the same
// slot.
struct Slot
{
    int port;
    int channel;
};

// Collects the separate port and channel pairs behind the targeted voices, so that a message goes
// to each channel once: four voices that share port 0, channel 2 give one slot. Staves outside the
// score are left out, and the array must hold kMaxTargetSlots entries.
int TargetSlots(ScoreDocument* document, const StaffRange* ranges, int count, Slot* out)
{
    int n = 0;
    for (int r = 0; r < count; ++r)
        for (int s = std::max(1, ranges[r].first); s <= std::min<int>(ranges[r].last, document->staffCount); ++s) {
            Staff* staff = document->StaffAt(s);
            if (!staff)
                continue;
            for (int v = 0; v < kVoicesPerStaff; ++v) {
                if (!(ranges[r].voices & (1 << v)))
                    continue;
                const std::uint8_t* slot = staff->timbres[staff->voiceTimbres[v] & 3];
                // A voice names one of the staff's four timbres, and the timbre carries the port
                // and channel. A port number beyond the player's ports falls back to port 0.
                const Slot found{slot[Staff::kTimbrePort] >= kPlayerPorts ? 0 : slot[Staff::kTimbrePort],
                                 slot[Staff::kTimbreChannel] & 0xF};
                bool known = false;
                for (int i = 0; i < n; ++i)
                    known = known || (out[i].port == found.port && out[i].channel == found.channel);
                if (!known && n < kMaxTargetSlots)
                    out[n++] = found;
            }
        }
    return n;
}

// Fills a node and puts it in the queue. The returned node is already inserted, so the caller must
// not insert it again; null means that no node was left and nothing was queued.
EventNode* ShortNode(std::int32_t time, std::uint32_t value, int priority, int port, int staff, int voice)
{
    EventNode* node = AllocEventNode(priority);
    if (!node)
        return nullptr;
    node->kind = kEventShortMessage;
    node->time = time;
    node->value = value;
    node->port = static_cast<std::uint8_t>(port);
    node->staff = static_cast<std::uint8_t>(staff);
    node->voice = static_cast<std::uint8_t>(voice);
    InsertEvent(node);
    return node;
}

// Packs a short message the way midiOutShortMsg takes it, with the status in the lowest byte:
// 0xB2, 7, 100 becomes 0x006407B2.
std::uint32_t Pack(int status, int data1, int data2)
{
    return static_cast<std::uint32_t>(status & 0xFF) | (static_cast<std::uint32_t>(data1 & 0xFF) << 8) |
           (static_cast<std::uint32_t>(data2 & 0xFF) << 16);
}

// A straight ramp in one of two forms. A file export gets every value as an event of its own,
// while live playback gets a single ramp node that the engine steps through, plus the end value. A
// ramp without length is just its end value. A result of 0 means that the nodes ran out, and
// events queued before that stay in the queue.
int MakeLinearRamp(std::int32_t time, std::int32_t length, std::uint8_t status, const Slot& slot, int staff, int voice,
                   int data1, int from, int to, int priority)
{
    if (length <= 0)
        return MakeValueEvent(1, time, status, (slot.port << 4) | slot.channel, staff, voice, data1, to, priority);
    const int step = std::max<int>(gPlayer.controllerStep, 1);
    if (gSequencer.fileExport) {
        int last = -1;
        for (std::int32_t offset = 0; offset <= length; offset += step) {
            // The product is taken in 64 bits because a long ramp over a wide range could overflow
            // 32. From 0 to 10 over 1024 ticks in steps of 128 the values are 0, 1, 2, 3, 5, 6, 7,
            // 8, 10.
            const int value = from + static_cast<int>(static_cast<std::int64_t>(to - from) * offset / length);
            if (value == last)
                continue;
            last = value;
            if (!MakeValueEvent(1, time + offset, status, (slot.port << 4) | slot.channel, staff, voice, data1, value,
                                priority))
                return 0;
        }
        // The ramp always ends on its final value, whatever the step.
        if (last != to &&
            !MakeValueEvent(1, time + length, status, (slot.port << 4) | slot.channel, staff, voice, data1, to, priority))
            return 0;
        return 1;
    }
    EventNode* node = AllocEventNode(priority);
    if (!node)
        return 0;
    node->kind = kEventRamp;
    node->time = time;
    node->nextStep = time;
    node->remainingLength = length;
    node->startValue = from;
    node->endValue = to;
    node->lastValue = -1;
    node->step = static_cast<std::uint8_t>(step);
    node->value = Pack(status | slot.channel, data1, 0);
    node->port = static_cast<std::uint8_t>(slot.port);
    node->staff = static_cast<std::uint8_t>(staff);
    node->voice = static_cast<std::uint8_t>(voice);
    InsertEvent(node);
    // The engine stops a step short of the end: the end value follows on
    // its own, as in an export.
    return MakeValueEvent(1, time + length, status, (slot.port << 4) | slot.channel, staff, voice, data1, to,
                          priority);
}

// An envelope: word 0 the start value, word 1 the value at full height,
// then the control points 1 to 7 of two cubic curves from (0, 0); x runs
// 0..8192 over the interval, y from 0 (start value) to -2048 (full height).
constexpr int kEnvelopeBytes = 32;
constexpr int kEnvelopeWidth = 8192;
constexpr int kEnvelopeHeight = 2048;
// Each of the two curves is cut into this many straight pieces, so an envelope becomes at most 16
// ramps.
constexpr int kEnvelopeSteps = 8;

// Reads a signed 16-bit word stored low byte first. The index counts words and is not checked:
// word 15, the last one read, needs all 32 bytes, which is why callers compare DataCount with
// kEnvelopeBytes first.
int EnvelopeWord(const std::uint8_t* data, int index)
{
    return static_cast<std::int16_t>(data[2 * index] | data[2 * index + 1] << 8);
}

// The envelope as ramps between points of its two curves, from `from` at y 0
// to `to` at full height, each value clamped to 0..limit.
int MakeEnvelopeRamps(const std::uint8_t* data, std::int32_t time, std::int32_t length, std::uint8_t status,
                      const Slot& slot, int staff, int voice, int data1, int from, int to, int limit, int priority)
{
    int px[7], py[7];
    for (int i = 0; i < 7; ++i) {
        px[i] = EnvelopeWord(data, 2 + 2 * i);
        py[i] = EnvelopeWord(data, 3 + 2 * i);
    }
    // Heights are negative, so the sign is turned before scaling: from 40 to 100 at y -1024 gives
    // 40 + 60 * 1024 / 2048 = 70. The half added or taken away rounds to the nearest value, also
    // below zero.
    auto valueAt = [&](double y) {
        const double v = from + (to - from) * (-y) / kEnvelopeHeight;
        return std::clamp(static_cast<int>(v + (v < 0 ? -0.5 : 0.5)), 0, limit);
    };
    // A curve may swing outside its interval between control points; the clamp keeps every event
    // between the start and the end of the ramp.
    auto timeAt = [&](double x) {
        return time + static_cast<std::int32_t>(std::clamp(x, 0.0, double(kEnvelopeWidth)) * length / kEnvelopeWidth);
    };
    double lastX = 0, lastY = 0;
    if (!MakeValueEvent(1, time, status, (slot.port << 4) | slot.channel, staff, voice, data1, valueAt(0), priority))
        return 0;
    for (int segment = 0; segment < 2; ++segment) {
        // The second curve starts where the first one ended, at control point 2, and takes its own
        // three points from index 3 on.
        const double x0 = segment ? px[2] : 0, y0 = segment ? py[2] : 0;
        const int b = segment ? 3 : 0;
        for (int k = 1; k <= kEnvelopeSteps; ++k) {
            const double t = double(k) / kEnvelopeSteps, u = 1 - t;
            const double x = u * u * u * x0 + 3 * u * u * t * px[b] + 3 * u * t * t * px[b + 1] + t * t * t * px[b + 2];
            const double y = u * u * u * y0 + 3 * u * u * t * py[b] + 3 * u * t * t * py[b + 1] + t * t * t * py[b + 2];
            const std::int32_t start = timeAt(lastX), end = timeAt(x);
            // A piece that covers no whole tick cannot be a ramp. It is sent as a jump at that
            // moment, and only when the value differs.
            if (end > start) {
                if (!MakeLinearRamp(start, end - start, status, slot, staff, voice, data1, valueAt(lastY), valueAt(y),
                                    priority))
                    return 0;
            } else if (valueAt(y) != valueAt(lastY)) {
                if (!MakeValueEvent(1, start, status, (slot.port << 4) | slot.channel, staff, voice, data1, valueAt(y),
                                    priority))
                    return 0;
            }
            // Time may only go forward. Where a curve bends back in x, the furthest x reached is
            // kept, so the next piece does not start before one already queued.
            lastX = std::max(lastX, x);
            lastY = y;
        }
    }
    return 1;
}

// The height of an envelope along its length: two cubic curves from (0, 0)
// through the control points, read as a polyline of close samples.
class EnvelopeShape
{
  public:
    explicit EnvelopeShape(const std::uint8_t* data)
    {
        int px[7], py[7];
        for (int i = 0; i < 7; ++i) {
            px[i] = EnvelopeWord(data, 2 + 2 * i);
            py[i] = EnvelopeWord(data, 3 + 2 * i);
        }
        x_[0] = 0;
        y_[0] = 0;
        int n = 1;
        for (int segment = 0; segment < 2; ++segment) {
            const double x0 = segment ? px[2] : 0, y0 = segment ? py[2] : 0;
            const int b = segment ? 3 : 0;
            for (int k = 1; k <= kSamples; ++k) {
                const double t = double(k) / kSamples, u = 1 - t;
                x_[n] = u * u * u * x0 + 3 * u * u * t * px[b] + 3 * u * t * t * px[b + 1] + t * t * t * px[b + 2];
                y_[n] = u * u * u * y0 + 3 * u * u * t * py[b] + 3 * u * t * t * py[b + 1] + t * t * t * py[b + 2];
                ++n;
            }
        }
    }
    // 0 at the start value, 1 at full height, at x of 0..8192.
    double At(double x) const
    {
        // Walks the samples to the first one at or beyond x and reads the height on the line
        // between it and the last sample used. Between (0, 0) and (100, -512), x 50 gives y -256
        // and a height of 0.125. Beyond the last sample the final height holds.
        double lastX = 0, lastY = 0;
        for (int i = 1; i < kPoints; ++i) {
            // Samples where the curve runs backwards are left out, so one x has one height.
            if (x_[i] < lastX)
                continue;
            if (x <= x_[i]) {
                const double span = x_[i] - lastX;
                const double y = span > 0 ? lastY + (y_[i] - lastY) * (x - lastX) / span : y_[i];
                return -y / kEnvelopeHeight;
            }
            lastX = x_[i];
            lastY = y_[i];
        }
        return -lastY / kEnvelopeHeight;
    }

  private:
    static constexpr int kSamples = 64;
    // The common start point and 64 samples of each curve make 129 points; the constructor fills
    // them all.
    static constexpr int kPoints = 2 * kSamples + 1;
    double x_[kPoints];
    double y_[kPoints];
};

// An envelope sampled every step from `from` (height 0) to `to` (full
// height); equal values in a row are sent once, and the last sample falls on
// the end. emit (time, value) → 0 stops.
template <typename Emit>
int SampleEnvelope(const std::uint8_t* data, std::int32_t time, std::int32_t length, int step, int from, int to,
                   int low, int high, Emit emit)
{
    const EnvelopeShape shape(data);
    auto valueAt = [&](std::int32_t offset) {
        // An envelope without length is read at its far end, so a single event with the final
        // value comes out, and the division by zero is avoided.
        const double x = length > 0 ? double(offset) * kEnvelopeWidth / length : kEnvelopeWidth;
        const double v = from + (to - from) * shape.At(x);
        return std::clamp(static_cast<int>(v + (v < 0 ? -0.5 : 0.5)), low, high);
    };
    step = std::max(step, 1);
    int last = 0;
    // Any number within the limits, 0 included, may be the first value, so a flag is needed to
    // tell that nothing has gone out yet.
    bool sent = false;
    // The offset is cut to the length rather than stepping over it: a length of 300 with step 128
    // is sampled at 0, 128, 256 and 300. The test at the bottom of the loop lets the end itself be
    // sampled before leaving.
    for (std::int32_t offset = 0;; offset = std::min(offset + step, length)) {
        const int value = valueAt(offset);
        if (!sent || value != last) {
            if (!emit(time + offset, value))
                return 0;
            last = value;
            sent = true;
        }
        if (offset >= length)
            break;
    }
    return 1;
}

// Queues a tempo mark as one tempo change, an envelope or a straight ramp. An envelope with too
// few data bytes is played as a straight ramp. Only the last two forms reach the fermata part,
// since a mark without transition has returned by then.
void EmitTempoMark(MidiSymbolObject* mark, std::int32_t time)
{
    const MidiMessage& m = mark->message;
    const int unit = (mark->flags >> 12) & 7;
    const int bpm = m.value;
    const int kind = m.TransitionKind();
    if (kind == 0) {
        MakeValueEvent(unit, time, 0, 0, 1, 0, 0, bpm, kPriorityTempo);
        return;
    }
    const std::int32_t length = static_cast<std::int32_t>(m.transitionByte) * kRampUnit;
    if (kind == MidiMessage::kTransitionEnvelope && m.data && m.DataCount() >= kEnvelopeBytes) {
        // The envelope's own start and full-height tempos, along its curve.
        const int from = std::max(EnvelopeWord(m.data, 0), 1);
        // A tempo below 1 has no meaningful beat length, so both ends are held at 1 or more before
        // any conversion to ticks.
        const int top = std::max(EnvelopeWord(m.data, 1), 1);
        if (from == top)
            MakeTempoRamp(time, length, from, from, unit);
        else
            SampleEnvelope(m.data, time, length, gPlayer.controllerStep, from, top, 1, 0x7FFF,
                           [&](std::int32_t at, int value) {
                               return MakeValueEvent(unit, at, 0, 0, 1, 0, 0, value, kPriorityTempo);
                           });
    } else {
        // An end tempo of 0 means that none was stored, and the starting tempo is then held for
        // the whole length.
        const int end = m.secondValue & 0x7FFF;
        MakeTempoRamp(time, length, bpm, end > 0 ? end : bpm, unit);
    }
    if (mark->glyph == kFermataAbove || mark->glyph == kFermataBelow) {
        // Back to the tempo in force before the fermata.
        std::uint32_t before = static_cast<std::uint32_t>(TempoToTicks(static_cast<int>(gPlayer.tempoQuarters), 1));
        for (EventNode* n = gPlayer.tempoList.head; n && n->time < time; n = n->next)
            before = n->value;
        // The remembered value is already in ticks. MakeValueEvent would convert it a second time,
        // so the node is filled by hand.
        if (EventNode* node = AllocEventNode(kPriorityTempo)) {
            node->kind = kEventTempo;
            node->time = time + length;
            node->value = before;
            InsertQueueEvent(node);
        }
    }
}

// An instrument change: its voices sound at the instrument's transposition
// from here on (0: the staff's own).
void ApplyInstrumentTransposition(const MidiMessage& m, ScoreDocument* document, int staff)
{
    StaffRange ranges[2];
    const int count = TargetStaves(m, document, staff, ranges);
    for (int i = 0; i < count; ++i)
        for (int s = std::max(ranges[i].first, 1); s <= std::min(ranges[i].last, kMaxStaves); ++s)
            for (int v = 0; v < kVoicesPerStaff; ++v)
                if (ranges[i].voices & (1 << v))
                    gSequencer.cursors[s][v].octaveShift = PatchTransposition(m);
}

// Sends a MIDI event mark according to its kind. Channel messages go through EmitMarkMessage with
// their raw values, as no dynamics rule applies to them; a patch also updates the cursor, and user
// bytes are queued as they stand.
void EmitMidiEvent(MidiSymbolObject* mark, SequencerCursor& cursor, ScoreDocument* document, int staff, int voice,
                   std::int32_t time)
{
    const MidiMessage& m = mark->message;
    switch (m.Kind()) {
    case MidiMessage::kKindKeyPressure:
        EmitMarkMessage(m, document, cursor, 0xA0, staff, voice, m.number, time, false, kPriorityOtherMessage);
        break;
    case MidiMessage::kKindController:
        EmitMarkMessage(m, document, cursor, 0xB0, staff, voice, m.number, time, false, kPriorityMarkController);
        break;
    case MidiMessage::kKindPatch:
        EmitMarkMessage(m, document, cursor, 0xC0, staff, voice, m.number, time, false, kPriorityProgram);
        // The cursor keeps the patch so that SetUpSessionChannels, which puts in the staff's own
        // program only while none is known, starts the channel with this one.
        cursor.program = static_cast<std::uint8_t>(m.value & 0x7F);
        cursor.bank = m.number;
        cursor.programKnown = 1;
        ApplyInstrumentTransposition(m, document, staff);
        break;
    case MidiMessage::kKindChannelPressure:
        EmitMarkMessage(m, document, cursor, 0xD0, staff, voice, 0, time, false, kPriorityOtherMessage);
        break;
    case MidiMessage::kKindPitchWheel:
        EmitMarkMessage(m, document, cursor, 0xE0, staff, voice, 0, time, false, kPriorityOtherMessage);
        break;
    case MidiMessage::kKindUserBytes: {
        StaffRange ranges[2];
        const int count = TargetStaves(m, document, staff, ranges);
        Slot slots[kMaxTargetSlots];
        const int n = TargetSlots(document, ranges, count, slots);
        // User bytes are not adapted to a channel, so each port gets them once even when the
        // targeted voices use several of its channels. The mask has one bit for each port already
        // served.
        int doneMask = 0;
        // Data that begins with 0xF0 is system exclusive by itself, whether or not the message's
        // flag says so.
        const bool sysEx = m.DataCount() > 0 && m.data && m.data[0] == 0xF0;
        for (int i = 0; i < n; ++i) {
            if (doneMask & (1 << slots[i].port))
                continue;
            doneMask |= 1 << slots[i].port;
            QueueMidiData(m.data, m.DataCount(), sysEx || (m.flags & MidiMessage::kSysEx), time, slots[i].port, staff,
                          voice);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

// The transposition is the low byte of the second value read as a signed number: 0xF4 is -12, an
// octave down.
int PatchTransposition(const MidiMessage& message)
{
    return static_cast<std::int8_t>(message.secondValue & 0xFF);
}

// Works out which staves and voices a message is meant for. The low four bits of the destination
// choose the rule, the high byte names a second staff, and the flags hold a voice mask for each of
// the two. Code 3 with second staff 5 gives the own staff and staff 5; code 7 takes the groups of
// both. The result is the number of ranges filled, 0 for an unknown code.
int TargetStaves(const MidiMessage& message, ScoreDocument* document, int staff, StaffRange out[2])
{
    if (!document)
        return 0;
    const int code = message.destination & 0xF;
    const int other = (message.destination >> 8) & 0xFF;
    const std::uint8_t first = VoiceMask((message.flags >> 8) & 0xF);
    const std::uint8_t second = VoiceMask((message.flags >> 12) & 0xF);
    // With a second staff outside the score, the codes that name one fall back to the first range
    // alone.
    const bool otherValid = other >= 1 && other <= document->staffCount;
    auto own = [&](std::uint8_t v) { return StaffRange{staff, staff, v}; };
    auto group = [&](int s, std::uint8_t v) {
        StaffRange r = Group(document, s);
        r.voices = v;
        return r;
    };
    switch (code) {
    case 0:
        out[0] = own(first);
        return 1;
    case 1:
        out[0] = StaffRange{1, document->staffCount, first};
        return 1;
    case 2:
        out[0] = group(staff, first);
        return 1;
    case 3:
    case 4:
    case 6:
    case 7: {
        const bool ownGroup = code == 4 || code == 7;
        out[0] = ownGroup ? group(staff, first) : own(first);
        if (!otherValid)
            return 1;
        const bool otherGroup = code == 6 || code == 7;
        out[1] = otherGroup ? group(other, second) : StaffRange{other, other, second};
        return 2;
    }
    default:
        return 0;
    }
}

// Puts an entry into the dynamics list, which is kept in order of position, and cuts short the
// ramps it interrupts. Marks may come in any order; the hint merely saves walking from the head
// when they come measure by measure.
void AddDynamicsEntry(DynamicsEntry* entry)
{
    ++gDynamicsIndex.generation;
    // The walks start after an entry of an earlier measure when one is
    // known: the list is in order of position, and no entry of an earlier
    // measure is cut by this one.
    DynamicsInsertHint& hint = gDynamicsIndex.insert;
    // An empty list means that the remembered entries belong to an earlier filling, so the
    // pointers to them must not be followed.
    if (!gSequencer.dynamics)
        hint = DynamicsInsertHint{};
    const int measure = MeasureOfPosition(entry->position);
    if (hint.lastAdded && MeasureOfPosition(hint.lastAdded->position) < measure)
        hint.start = hint.lastAdded;
    else if (hint.start && MeasureOfPosition(hint.start->position) >= measure)
        hint.start = nullptr;
    hint.lastAdded = entry;
    // At one position a dynamic comes before the ramps that start there, so
    // that a hairpin starting on a dynamic runs from it.
    DynamicsEntry** at = hint.start ? &hint.start->next : &gSequencer.dynamics;
    // Entries before this point lie in earlier measures than the new one, and the cut below
    // touches only ramps of the same measure, so nothing before it needs a look.
    DynamicsEntry* const scanFrom = *at;
    while (*at && ((*at)->position < entry->position ||
                   ((*at)->position == entry->position && ((*at)->kind == 0 || entry->kind != 0))))
        at = &(*at)->next;
    // A ramp that the new entry starts inside ends one tick before it.
    for (DynamicsEntry* e = scanFrom; e && e != *at; e = e->next)
        if (e->length > 0 && e->position < entry->position) {
            bool overlap = false;
            for (int i = 0; i < e->rangeCount; ++i)
                for (int j = 0; j < entry->rangeCount; ++j)
                    overlap = overlap || (e->ranges[i].first <= entry->ranges[j].last &&
                                          entry->ranges[j].first <= e->ranges[i].last &&
                                          (e->ranges[i].voices & entry->ranges[j].voices));
            // The distance in ticks from the ramp to the new entry. It is a true distance only
            // within one measure, which the next test makes sure of.
            const std::int32_t room = static_cast<std::int32_t>((entry->position & 0xFFFF)) -
                                      static_cast<std::int32_t>(e->position & 0xFFFF);
            // A ramp from tick 0 with length 1024 that meets an entry at tick 512 is left with
            // length 511. As FoldDynamics divides by the length, the ramp now reaches its target
            // sooner instead of breaking off halfway. Entries for other staves or voices do not
            // cut it.
            if (overlap && MeasureOfPosition(e->position) == MeasureOfPosition(entry->position) && room <= e->length)
                e->length = std::max<std::int32_t>(room - 1, 0);
        }
    entry->next = *at;
    *at = entry;
}

// First stage for one mark: files what later lookups need and queues nothing. A note tick of 0 or
// more means that the mark hangs on a note and takes the note's place; a negative one means that
// it stands free at its own tick. Tempo and pedal marks have no entry here, as they are needed
// only when emitted.
void RegisterMark(ScoreDocument* document, ScoreObject* object, int staff, int measure, int noteTick)
{
    if (!document || !object)
        return;
    const int tick = noteTick >= 0 ? noteTick : std::max(0, object->Tick());
    switch (object->typeId) {
    case ObjectType::DynamicMarking: {
        auto* mark = static_cast<MidiSymbolObject*>(object);
        if (mark->message.flags & MidiMessage::kEnabled)
            RegisterDynamic(document, mark, staff, measure, tick);
        break;
    }
    case ObjectType::MidiEvent: {
        auto* mark = static_cast<MidiSymbolObject*>(object);
        const MidiMessage& m = mark->message;
        // A pan change before the first played measure will not be emitted in this session, so its
        // value is stored for SetUpSessionChannels to send at the start. A later mark for the same
        // staff replaces it.
        if ((m.flags & MidiMessage::kEnabled) && m.Kind() == MidiMessage::kKindController && m.number == kPan &&
            measure < gPlayer.firstMeasure && staff >= 1 && staff < kStaffSlots)
            gSequencer.pan[staff] = static_cast<std::uint8_t>(std::clamp<int>(m.value, 0, 127));
        break;
    }
    case ObjectType::OctaveLine:
        RegisterOttava(document, static_cast<OctaveLineObject*>(object), staff, measure, noteTick);
        break;
    case ObjectType::Hairpin: {
        auto* hairpin = static_cast<HairpinObject*>(object);
        if (hairpin->message.flags & MidiMessage::kEnabled)
            RegisterHairpin(document, hairpin, staff, measure, tick);
        break;
    }
    case ObjectType::Slur:
        RegisterSlur(document, static_cast<SlurObject*>(object), staff, measure, noteTick);
        break;
    default:
        break;
    }
}

namespace {

bool Counts(const DynamicsEntry* e, int staff, int voice)
{
    for (int i = 0; i < e->rangeCount; ++i)
        if (InRange(e->ranges[i], staff, voice))
            return true;
    return false;
}

} // namespace

namespace {

// Velocity questions see only key-velocity entries and volume questions only the others; any other
// kind sees them all.
bool KindCounts(const DynamicsEntry* e, DynamicsKind kind)
{
    return !((kind == DynamicsKind::kVelocity && !e->velocityDynamics) ||
             (kind == DynamicsKind::kVolume && e->velocityDynamics));
}

// The entries of one staff, voice and kind up to where it was last asked
// for, kept so that a question later in the score reads only the entries
// since: an absolute entry decides the level alone, so only it and the
// relative entries after it are kept.
struct DynamicsTrail
{
    std::uint64_t generation = 0;
    const DynamicsEntry* head = nullptr;
    // The first entry not read yet; the next question continues here.
    const DynamicsEntry* cursor = nullptr;
    // Entries already read cannot be taken back, so a question before this position makes the
    // trail start over.
    std::uint32_t lastAt = 0;
    const DynamicsEntry* absolute = nullptr;
    std::vector<const DynamicsEntry*> relative;
};

std::unordered_map<std::uint64_t, DynamicsTrail>& TrailsFor(bool resolving)
{
    static std::unordered_map<std::uint64_t, DynamicsTrail> played;
    static std::unordered_map<std::uint64_t, DynamicsTrail> resolved;
    return resolving ? resolved : played;
}

// Computes the level at a position from a trail: first the last fixed entry, then the relative
// ramps after it in order, each building on the result so far. A level of -20 followed by a ramp
// of 30 over 1024 ticks gives -5 at tick 512 of the ramp and 10 from its end on.
DynamicsLookup FoldDynamics(ScoreDocument* document, const DynamicsTrail& trail, std::uint32_t at, int pass)
{
    DynamicsLookup result;
    const auto apply = [&](const DynamicsEntry* e)
    {
        // Passes count from 1. A pass beyond the stored levels uses the last of them, so with two
        // levels the third time through sounds like the second.
        const int p = std::clamp(pass, 1, std::max(e->levelCount, 1)) - 1;
        // A relative entry counts from the level in force where it starts.
        const int base = e->pending ? result.level : 0;
        const int from = base + e->levels[p];
        const int to = base + e->targets[p];
        const std::int32_t into = TicksBetween(document, e->position, at);
        int level = 0;
        if (e->length > 0 && into < e->length)
            level = from + static_cast<int>(static_cast<std::int64_t>(to - from) * into / e->length);
        else
            level = e->length > 0 ? to : from;
        // The result names the last entry applied, with both ends of its span, so that
        // EmitMarkMessage can ramp between them instead of using the level of one moment.
        result = DynamicsLookup{level, e, from, e->length > 0 ? to : from};
    };
    if (trail.absolute)
        apply(trail.absolute);
    for (const DynamicsEntry* e : trail.relative)
        apply(e);
    return result;
}

// The entries in list order before `stop` and at or before `at` that count
// for the staff, voice and kind. The questions of one trail go forward
// through the score (a question before the last one starts again from the
// list's head); those with a stop come from ResolveDynamicsTargets, in list
// order, and keep trails of their own.
DynamicsLookup LookUpThroughTrail(ScoreDocument* document, std::uint32_t at, int pass, int staff, int voice,
                                  const DynamicsEntry* stop, DynamicsKind kind)
{
    // Staff, voice and kind each have bits of their own in the key: the staff from bit 32, the
    // voice from bit 8 and the kind below, so no two questions share a trail by accident.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(staff)) << 32) |
                              (static_cast<std::uint64_t>(voice & 0xFFFFFF) << 8) | static_cast<std::uint64_t>(kind);
    DynamicsTrail& trail = TrailsFor(stop != nullptr)[key];
    // The trail's pointers are valid only for the list they were read from. A new generation,
    // another head or a step backwards in the score makes it start again.
    if (trail.generation != gDynamicsIndex.generation || trail.head != gSequencer.dynamics || at < trail.lastAt) {
        trail.generation = gDynamicsIndex.generation;
        trail.head = trail.cursor = gSequencer.dynamics;
        trail.absolute = nullptr;
        trail.relative.clear();
    }
    trail.lastAt = at;
    for (const DynamicsEntry* e = trail.cursor; e && e != stop && e->position <= at; e = e->next) {
        // The place moves on past entries that do not count as well, so each is looked at once. An
        // entry that is the stop is not passed and remains for the next question.
        trail.cursor = e->next;
        if (!Counts(e, staff, voice) || !KindCounts(e, kind))
            continue;
        if (e->pending) {
            trail.relative.push_back(e);
        } else {
            // A fixed level does not depend on anything before it, so the earlier relative entries
            // can go.
            trail.absolute = e;
            trail.relative.clear();
        }
    }
    return FoldDynamics(document, trail, at, pass);
}

} // namespace

DynamicsLookup LookUpDynamics(ScoreDocument* document, int measure, int tick, int pass, int staff, int voice,
                              const DynamicsEntry* stop, DynamicsKind kind)
{
    return LookUpThroughTrail(document, ScorePosition(measure, tick), pass, staff, voice, stop, kind);
}

// Must be called whenever the lists are emptied or the score's measures may have changed: the hint
// and the trails point to pool records, and the tick sums keep the old measure lengths. Raising
// the generation, rather than setting it back to 0, keeps it from matching an older number.
void ForgetDynamicsIndexes()
{
    gTickSums = MeasureTickSums{};
    ++gDynamicsIndex.generation;
    gDynamicsIndex.insert = DynamicsInsertHint{};
    TrailsFor(false).clear();
    TrailsFor(true).clear();
}

int DynamicLevelAt(ScoreDocument* document, int measure, int tick, int pass, int staff, int voice, bool* found,
                   const DynamicsEntry** entryOut)
{
    const DynamicsLookup lookup = LookUpDynamics(document, measure, tick, pass, staff, voice);
    if (found)
        *found = lookup.entry != nullptr;
    if (entryOut)
        *entryOut = lookup.entry;
    return lookup.level;
}

// Replaces the stored change of each ramp by fixed levels, from the level in force at its start to
// the next dynamic. With -10 in force and a dynamic of 30 to come, it runs from -10 to 30 whatever
// change it was stored with. Run it after the last RegisterMark and before playback asks for
// levels. The list order matters, because a later ramp starts from the outcome of the earlier
// ones.
void ResolveDynamicsTargets(ScoreDocument* document)
{
    // The entries change here: trails kept from before are of no use.
    ++gDynamicsIndex.generation;
    for (DynamicsEntry* e = gSequencer.dynamics; e; e = e->next) {
        if (!e->towardsNext || e->rangeCount < 1)
            continue;
        // Cleared before the search, so a ramp that finds no dynamic keeps its own change and is
        // not tried again.
        e->towardsNext = 0;
        // The staff and voice it stands for: the first of its targets.
        const StaffRange& r = e->ranges[0];
        // Takes the lowest voice in the mask; if the lower bits are all clear, the last voice is
        // used without a test.
        int voice = 0;
        while (voice < kVoicesPerStaff - 1 && !(r.voices & (1 << voice)))
            ++voice;
        const int staff = std::max(r.first, 1);
        // A key-velocity ramp goes by the key-velocity dynamics only, as the
        // notes do; a volume ramp by every dynamic.
        const DynamicsKind kind = e->velocityDynamics ? DynamicsKind::kVelocity : DynamicsKind::kAny;
        // The next entry of that staff and voice: a dynamic is the target;
        // another ramp first (a hairpin after a hairpin) leaves the change.
        const DynamicsEntry* next = e->next;
        while (next && (!Counts(next, staff, voice) || (e->velocityDynamics && !next->velocityDynamics)))
            next = next->next;
        if (!next || next->kind != 0)
            continue;
        const int measure = MeasureOfPosition(e->position);
        const int tick = static_cast<int>(e->position & 0xFFFF);
        for (int p = 0; p < kDynamicsPasses; ++p) {
            // The ramp itself is passed as the stop, so only entries before it count, including a
            // dynamic at the very same position, which the list keeps ahead of it.
            const int level = LookUpDynamics(document, measure, tick, p + 1, staff, voice, e, kind).level;
            // A dynamic with fewer levels than there are passes lends its last level to the
            // remaining ones.
            const int target = next->levels[std::clamp(p, 0, std::max(next->levelCount, 1) - 1)];
            e->levels[p] = static_cast<std::int8_t>(std::clamp(level, -127, 127));
            e->targets[p] = static_cast<std::int8_t>(target);
        }
        e->levelCount = kDynamicsPasses;
        // The levels are absolute from now on; left pending, FoldDynamics would add the level in
        // force a second time.
        e->pending = 0;
    }
    // Trails sort entries into fixed and relative as they pass them. Many entries have just
    // changed sides, so whatever was read so far must be read anew.
    ++gDynamicsIndex.generation;
}

void AddSlurEntry(std::uint32_t start, std::uint32_t end, int staff)
{
    SlurEntry* entry = NewRecord<SlurEntry>();
    if (!entry)
        return;
    entry->start = start;
    entry->end = end;
    entry->staff = staff;
    entry->next = gSequencer.slurs;
    gSequencer.slurs = entry;
}

// The shift of the octave line over a position, or 0 when there is none. The end counts as inside,
// so a note exactly at the closing tick is still shifted.
int OttavaShiftAt(int measure, int tick, int staff)
{
    const std::uint32_t at = ScorePosition(measure, tick);
    for (const OttavaEntry* e = gSequencer.ottavas; e; e = e->next)
        if (e->staff == staff && at >= e->start && at <= e->end)
            return OctaveLineObject::KindShift(e->kind);
    return 0;
}

// Here the end is outside: with a slur from tick 0 to 512, notes at 0 and 256 are slurred, while
// the last note at 512 is not, having no further note under the slur to lead to.
bool InSlurAt(int measure, int tick, int staff)
{
    const std::uint32_t at = ScorePosition(measure, tick);
    for (const SlurEntry* e = gSequencer.slurs; e; e = e->next)
        if (e->staff == staff && at >= e->start && at < e->end)
            return true;
    return false;
}

// Second stage for one mark: queues its events at the time the cursor gives. The cursor must stand
// in the mark's measure, since both the time and the dynamics lookup are taken from it. The owner
// is the note the mark hangs on, or null for a free mark. Slurs and octave lines send nothing
// themselves and are read through InSlurAt and OttavaShiftAt.
void EmitAttachedObject(SequencerCursor& cursor, ScoreDocument* document, int staff, int voice, ScoreObject* object,
                        TimedObject* owner)
{
    if (!document || !object)
        return;
    const std::int32_t time = MarkTime(cursor, object, owner);
    switch (object->typeId) {
    case ObjectType::Hairpin: {
        auto* hairpin = static_cast<HairpinObject*>(object);
        if (!(hairpin->message.flags & MidiMessage::kEnabled))
            break;
        // The ramp lasts the hairpin's span, in whole ramp units.
        MidiMessage message = PlayedHairpinMessage(*hairpin);
        const int tick = std::max(0, time - cursor.measureTick);
        const std::int32_t span = TicksBetween(document, ScorePosition(cursor.measure, tick),
                                               HairpinEnd(document, hairpin, cursor.measure, tick));
        // The message can hold only whole units, so the span is rounded up: 1000 ticks become 4
        // units, that is 1024 ticks. Spans beyond 255 units are cut to that.
        message.transitionByte = static_cast<std::uint8_t>(std::clamp((span + kRampUnit - 1) / kRampUnit, 0, 255));
        EmitMarkMessage(message, document, cursor, 0xB0, staff, voice, kExpression, time, true,
                        kPriorityMarkController);
        break;
    }
    case ObjectType::DynamicMarking: {
        auto* mark = static_cast<MidiSymbolObject*>(object);
        // The values as the dynamic's rules give them, on a copy: playing
        // leaves the document as it is.
        const MidiMessage m = PlayedDynamicMessage(*mark, document);
        if (!(m.flags & MidiMessage::kEnabled))
            break;
        // A forte accent with no transition sends no controller at all, just as RegisterDynamic
        // gives it no level.
        if (mark->glyph >= kFirstForteAccent && mark->glyph <= kLastForteAccent && m.TransitionKind() == 0)
            break;
        if (mark->glyph == kForteAttack || mark->glyph == kFortissimoAttack) {
            MidiMessage attack = m;
            // The attack is made of two plain expression values: the loud one at the mark and p
            // 128 ticks later. They are sent with the dynamics switch off, because they are
            // finished controller values and must not be taken as offsets again. The mark's own
            // level goes out through the usual call afterwards.
            attack.value = static_cast<std::int16_t>(
                LevelControllerValue(document, mark->glyph == kForteAttack ? kLevelF : kLevelFFF));
            attack.destination &= 0xFF0F;
            EmitMarkMessage(attack, document, cursor, 0xB0, staff, voice, kExpression, time, false,
                            kPriorityMarkController);
            attack.value = static_cast<std::int16_t>(LevelControllerValue(document, kLevelP));
            EmitMarkMessage(attack, document, cursor, 0xB0, staff, voice, kExpression, time + kAttackGap, false,
                            kPriorityMarkController);
        }
        EmitMarkMessage(m, document, cursor, 0xB0, staff, voice, kExpression, time, true, kPriorityMarkController);
        break;
    }
    case ObjectType::PedalMark: {
        auto* mark = static_cast<MidiSymbolObject*>(object);
        if (mark->message.flags & MidiMessage::kEnabled)
            EmitMarkMessage(mark->message, document, cursor, 0xB0, staff, voice, mark->message.number, time, false,
                            kPriorityMarkController);
        break;
    }
    case ObjectType::TempoMark: {
        auto* mark = static_cast<MidiSymbolObject*>(object);
        if (mark->message.flags & MidiMessage::kEnabled)
            EmitTempoMark(mark, time);
        break;
    }
    case ObjectType::MidiEvent: {
        auto* mark = static_cast<MidiSymbolObject*>(object);
        if (mark->message.flags & MidiMessage::kEnabled)
            EmitMidiEvent(mark, cursor, document, staff, voice, time);
        break;
    }
    default:
        break;
    }
}

// Sends one message to every channel it is meant for, as a single value, an envelope or a ramp.
// With dynamics set, the values are not taken as they stand: the level in force is looked up in
// the list, moved by the document's channel volume and sent as channel volume. Without it, the
// message's numbers and the given controller are used directly.
void EmitMarkMessage(const MidiMessage& message, ScoreDocument* document, SequencerCursor& cursor, std::uint8_t status,
                     int staff, int voice, int data1, std::int32_t time, bool dynamics, int priority)
{
    if (!(message.flags & MidiMessage::kEnabled) || !document)
        return;
    StaffRange ranges[2];
    int count = TargetStaves(message, document, staff, ranges);
    int from = message.value;
    // A dynamic's or hairpin's second value is a signed change; a message
    // that carries data keeps its byte count in the high byte.
    int to = dynamics && !message.CarriesData() ? static_cast<std::int16_t>(message.secondValue)
                                                 : message.secondValue & 0xFF;
    const int kind = message.TransitionKind();
    bool instantVolume = false;
    if (dynamics) {
        const bool shared = gPlayer.zuviZura || gPlayer.fixedVelocity;
        const bool volumeStaff = staff >= 1 && staff < kStaffSlots && gPlayer.staffVolumeDynamics[staff];
        const bool velocityBit = (message.flags & MidiMessage::kSysEx) != 0;
        // Normally only marks that act on the volume send a controller, since velocity marks are
        // heard through the keys. In the two shared modes the mark's own setting is ignored, and
        // the staff's instrument decides instead: only staves with volume dynamics go on.
        if ((velocityBit || shared) && !(shared && volumeStaff))
            return;
        MeasureColumn* column = ColumnAt(document, cursor.measure);
        // The pass chooses among a dynamic's levels for repeats, so a mark played a second time
        // can send another value. A missing column counts as the first pass.
        const int pass = column ? column->passCounter : 1;
        const int tick = time - cursor.measureTick;
        // The mark's own entry was filed at this position by RegisterMark, so the lookup normally
        // finds the mark itself, with its ramp already resolved towards the next dynamic.
        const DynamicsLookup lookup = LookUpDynamics(document, cursor.measure, tick, pass, staff, voice);
        const DynamicsEntry* entry = lookup.entry;
        // The levels are offsets from the document's channel volume.
        const int o = DefaultChannelVolume(document);
        if (entry) {
            const int level = lookup.level;
            const int lp = lookup.from;
            const int tp = lookup.to;
            const int f = message.value;
            const int s = to;
            data1 = kChannelVolume;
            // With the same kind of target, the entry's ranges are used instead of the message's,
            // because the entry may have been widened to both staves of a grand staff. A ramp that
            // starts from 0 follows the entry's two ends; one with a start value of its own keeps
            // it.
            if (entry->targetCode == (message.destination & 0xF)) {
                count = entry->rangeCount;
                std::copy(entry->ranges, entry->ranges + count, ranges);
                if (kind == 0)
                    from = level + o;
                else if (f == 0)
                    from = lp + o, to = tp + o;
                else
                    from = f + o, to = s + o;
            } else {
                // The entry in force has another kind of target, so only its level is used. With a
                // channel volume of 100, a level of -20 and a change of 15, a ramp from 0 goes
                // from 80 to 95.
                if (kind == 0)
                    from = f + o;
                else if (f == 0)
                    from = level + o, to = s + level + o;
                else
                    from = f + o, to = s + o;
            }
            from = std::clamp(from, 0, 127);
            to = std::clamp(to, 0, 127);
            instantVolume = kind == 0;
        } else if (kind != 0 && message.value == 0 && !message.CarriesData()) {
            // Nothing in force: a change from the volume the session began
            // with, never a ramp from silence.
            data1 = kChannelVolume;
            from = std::clamp(o, 0, 127);
            to = std::clamp(o + to, 0, 127);
        } else {
            from = std::clamp(from, 0, 127);
            to = std::clamp(to, 0, 127);
        }
    }
    Slot slots[kMaxTargetSlots];
    const int n = TargetSlots(document, ranges, count, slots);
    const std::int32_t length = static_cast<std::int32_t>(message.transitionByte) * kRampUnit;
    for (int i = 0; i < n; ++i) {
        const int pc = (slots[i].port << 4) | slots[i].channel;
        // Expression scales the channel volume, so it is set back to full together with the new
        // volume; a lower value left by an earlier attack would otherwise still dampen it.
        if (instantVolume) {
            MakeValueEvent(1, time, 0xB0, pc, staff, voice, kChannelVolume, from, priority);
            MakeValueEvent(1, time, 0xB0, pc, staff, voice, kExpression, kFull, priority);
        } else if (kind == 0) {
            MakeValueEvent(1, time, status, pc, staff, voice, data1, from, priority);
        } else if (kind == MidiMessage::kTransitionEnvelope && message.data &&
                   message.DataCount() >= kEnvelopeBytes) {
            // The pitch wheel has 14 bits, the other messages 7.
            const int limit = status == 0xE0 ? 16383 : 127;
            // For dynamics only the shape of the envelope is used, and its two ends come from the
            // levels worked out above; other messages take the ends from the envelope's first two
            // words.
            const int start = dynamics ? from : EnvelopeWord(message.data, 0);
            const int top = dynamics ? to : EnvelopeWord(message.data, 1);
            if (status == 0xE0) {
                // The pitch wheel follows its envelope closely: a value every
                // half controller step.
                const int pc = (slots[i].port << 4) | slots[i].channel;
                SampleEnvelope(message.data, time, length, std::max<int>(gPlayer.controllerStep, 2) / 2, start, top,
                               0, limit, [&](std::int32_t at, int value) {
                                   return MakeValueEvent(1, at, status, pc, staff, voice, data1, value, priority);
                               });
                continue;
            }
            MakeEnvelopeRamps(message.data, time, length, status, slots[i], staff, voice, data1, start, top, limit,
                              priority);
        } else {
            MakeLinearRamp(time, length, status, slots[i], staff, voice, data1, from, to, priority);
        }
    }
}

// Queues one value as the message its status calls for. A status of 0 means a tempo, the one case
// that uses the beat unit. Port and channel come packed in one number, the port from bit 4 up. A
// result of 0 means that no node was available.
int MakeValueEvent(int beatUnit, std::int32_t time, std::uint8_t status, int portChannel, int staff, int voice,
                   int data1, int value, int priority)
{
    const int port = (portChannel >> 4) & 7;
    const int channel = portChannel & 0xF;
    const int type = status & 0xF0;
    if (type == 0) {
        EventNode* node = AllocEventNode(priority);
        if (!node)
            return 0;
        node->kind = kEventTempo;
        node->time = time;
        node->value = static_cast<std::uint32_t>(TempoToTicks(value, beatUnit));
        node->beatUnit = static_cast<std::uint8_t>(beatUnit);
        InsertQueueEvent(node);
        return 1;
    }
    const int s = type | channel;
    std::uint32_t message = 0;
    switch (type) {
    case 0xA0:
        message = Pack(s, data1, std::min(value, 127));
        break;
    case 0xD0:
        message = Pack(s, std::min(value, 127), 0);
        break;
    case 0xB0:
        // Controllers 0 to 31 have a partner 32 higher for the fine part of a 14-bit value. A
        // value of 300 goes out as 2 on the controller itself and then 44 on its partner; the
        // coarse half is queued first.
        if (data1 < 32 && value > 127) {
            if (!ShortNode(time, Pack(s, data1, (value >> 7) & 0x7F), priority, port, staff, voice))
                return 0;
            message = Pack(s, data1 + 32, value & 0x7F);
        } else {
            message = Pack(s, data1, std::clamp(value, 0, 127));
        }
        break;
    case 0xC0:
        // A program change needs one data byte; the bank travels in the spare third byte, packed
        // the same way as in SetUpSessionChannels.
        message = Pack(s, value & 0x7F, data1 & 0x7F);
        break;
    case 0xE0:
        // The wheel takes its low seven bits first: 8192 becomes 0 and 64, the centre position.
        message = value > 127 ? Pack(s, value & 0x7F, (value >> 7) & 0x7F) : Pack(s, value & 0x7F, 0);
        break;
    default:
        message = Pack(s, value & 0xFF, (value >> 8) & 0xFF);
        break;
    }
    return ShortNode(time, message, priority, port, staff, voice) ? 1 : 0;
}

int MakeTempoRamp(std::int32_t start, std::int32_t length, int startTempo, int endTempo, int beatUnit)
{
    // A ramp that does not change is one event.
    if (length <= 0 || startTempo == endTempo)
        return MakeValueEvent(beatUnit, start, 0, 0, 1, 0, 0, endTempo, kPriorityTempo);
    const int step = std::max<int>(gPlayer.controllerStep, 1);
    // At least one step, so a ramp shorter than the controller step still sends its starting
    // tempo. From 60 to 120 over 1024 ticks with step 256 there are four steps, 60, 75, 90 and
    // 105, and 120 follows at the end.
    const int steps = std::max(length / step, 1);
    const int change = endTempo - startTempo;
    int last = 0;
    for (int k = 0; k < steps; ++k) {
        // The division's remainder goes one tick per event to the first ones.
        const int value = startTempo + change * k / steps;
        // A slow ramp gives the same whole tempo several times; repeats are left out to save
        // nodes. The first event has nothing to be compared with.
        if (k > 0 && value == last)
            continue;
        if (!MakeValueEvent(beatUnit, start + k * step, 0, 0, 1, 0, 0, value, kPriorityTempo))
            return 0;
        last = value;
    }
    return MakeValueEvent(beatUnit, start + length, 0, 0, 1, 0, 0, endTempo, kPriorityTempo);
}

// Queues raw bytes. Up to four bytes that are not system exclusive fit into a short message, the
// first byte lowest; anything else gets a buffer and a header of its own. The data is copied, so
// the caller's bytes need not outlive the call. A result of 0 means that nothing was queued.
int QueueMidiData(const std::uint8_t* data, int count, bool systemExclusive, std::int32_t time, int port, int staff,
                  int voice)
{
    if (!data || count <= 0)
        return 0;
    if (!systemExclusive && count <= 4) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<std::uint32_t>(data[i]) << (8 * i);
        return ShortNode(time, value, kPriorityOtherMessage, port, staff, voice) ? 1 : 0;
    }
    EventNode* node = AllocEventNode(kPriorityOtherMessage);
    if (!node)
        return 0;
    SequencerState& s = gSequencer;
    // The table of buffers is full. The node has been taken but not inserted, so it is handed back
    // to the free list by hand; the same is done below when memory runs short.
    if (s.sysExCount >= kMaxSysExBuffers) {
        node->kind = kEventConsumed;
        node->next = gPlayer.freeNodes;
        gPlayer.freeNodes = node;
        return 0;
    }
    // System exclusive data may be stored without its frame. Then 0xF0 and 0xF7 are put around it,
    // and five bytes become a buffer of seven; data that already starts with 0xF0 is copied
    // unchanged.
    const bool framed = systemExclusive && data[0] != 0xF0;
    const int size = count + (framed ? 2 : 0);
    auto* bytes = static_cast<char*>(gPlayer.workPool.Alloc(size, false));
    auto* header = static_cast<win::MIDIHDR*>(gPlayer.workPool.Alloc(sizeof(win::MIDIHDR), false));
    if (!bytes || !header) {
        node->kind = kEventConsumed;
        node->next = gPlayer.freeNodes;
        gPlayer.freeNodes = node;
        return 0;
    }
    int at = 0;
    if (framed)
        bytes[at++] = static_cast<char>(0xF0);
    std::memcpy(bytes + at, data, static_cast<std::size_t>(count));
    at += count;
    if (framed)
        bytes[at++] = static_cast<char>(0xF7);
    // Building the header in place clears all its fields, and midiOutPrepareHeader needs the flags
    // to be zero.
    header = new (header) win::MIDIHDR();
    header->lpData = bytes;
    header->dwBufferLength = static_cast<win::DWORD>(size);
    const int device = gPlayer.PortDevice(port);
    node->time = time;
    node->port = static_cast<std::uint8_t>(port);
    node->staff = static_cast<std::uint8_t>(staff);
    node->voice = static_cast<std::uint8_t>(voice);
    // The node's pointer means two things: in an export it leads to the bare bytes, with their
    // number in startValue, and in live playback to the header. Code that reads the node has to
    // know which mode the session is in.
    if (s.fileExport) {
        node->kind = systemExclusive ? 5 : kEventSystemExclusive;
        node->longMessage = bytes;
        node->remainingLength = 0;
        node->startValue = size;
    } else {
        if (win::HMIDIOUT handle = gPlayer.outDevices[device].handle)
            win::midiOutPrepareHeader(handle, header, sizeof(win::MIDIHDR));
        node->kind = kEventSystemExclusive;
        node->longMessage = header;
    }
    // The device is noted with the buffer because a header must be released on the device that
    // prepared it.
    s.sysEx[s.sysExCount++] = SysExBuffer{bytes, header, device};
    InsertEvent(node);
    return 1;
}

// Gives the prepared headers back to their devices and empties the table. Call it while the
// devices are still open and the pool memory is still valid, and after the buffers have finished
// playing, since Windows does not release a header still in use. The memory itself stays with the
// pool.
void ReleaseSysExBuffers()
{
    SequencerState& s = gSequencer;
    for (int i = 0; i < s.sysExCount; ++i) {
        SysExBuffer& b = s.sysEx[i];
        if (b.header && b.device >= 0 && b.device < kMaxMidiOutDevices)
            if (win::HMIDIOUT handle = gPlayer.outDevices[b.device].handle)
                win::midiOutUnprepareHeader(handle, b.header, sizeof(win::MIDIHDR));
        b = SysExBuffer{};
    }
    s.sysExCount = 0;
}

// Puts each channel into its starting state before playback, sending straight to the devices
// rather than through the queue. It reads the stored pans, the cursors' programs and the dynamics
// list, so the marks must have been registered before.
void SetUpSessionChannels(ScoreDocument* document)
{
    if (!document)
        return;
    for (int s = 0; s < kStaffSlots; ++s)
        gPlayer.staffVolumeDynamics[s] = 0;
    bool initialised[kPlayerPorts][kMidiChannels] = {};
    int initialisedProgram[kPlayerPorts][kMidiChannels] = {};
    if (win::HMIDIOUT metronome = gPlayer.metronomeHandle)
        win::midiOutShortMsg(metronome, Pack(0xC0 | (gPlayer.settings.metronomeChannel & 0xF),
                                             gPlayer.settings.metronomePatch & 0x7F, 0));
    const bool shared = gPlayer.zuviZura || gPlayer.fixedVelocity;
    const int staves = std::min<int>(document->staffCount, kMaxStaves);
    // The starting level is that of the first measure played, on the repeat pass its column stands
    // at, and not that of the beginning of the score.
    MeasureColumn* firstColumn = ColumnAt(document, std::max(gPlayer.firstMeasure, 1));
    const int pass = firstColumn ? std::max<int>(firstColumn->passCounter, 1) : 1;
    for (int s = 1; s <= staves; ++s) {
        Staff* staff = document->StaffAt(s);
        if (!staff)
            continue;
        for (int k = 0; k < kVoicesPerStaff; ++k) {
            std::uint8_t* slot = staff->timbres[k];
            int port = slot[Staff::kTimbrePort];
            const int channel = slot[Staff::kTimbreChannel];
            if (port >= kPlayerPorts || channel >= kMidiChannels)
                continue;
            int device = gPlayer.PortDevice(port);
            if (device == 0)
                continue;
            // The port points to a device that does not exist on this computer, so its voices are
            // moved to port 0.
            if (device >= gPlayer.outDeviceCount) {
                port = 0;
                device = gPlayer.PortDevice(0);
            }
            MidiOutPort& out = gPlayer.outDevices[device];
            // The map is loaded once, when the first timbre that uses the device comes up; later
            // ones find the list in place. The devices the map leads to must be opened before
            // anything is sent.
            if (out.useMap && out.mapFile[0] && !out.routeList) {
                out.routeList = LoadPortMap(&gPlayer, out.mapFile);
                gPlayer.OpenMapDevices();
            }
            int program = slot[Staff::kTimbrePatch];
            // Devices with this setting get each program one higher; the mask then turns 128 back
            // into 0.
            if (gPlayer.outDevices[device].patchOffsets)
                program += 1;
            program &= 0x7F;
            // Channel 9, counted from 0, is the percussion channel of General MIDI, where the
            // staff's patch number is not an instrument.
            if (channel == 9)
                program = 0;
            SequencerCursor& cursor = gSequencer.cursors[s][k];
            // A program already set by an instrument change is kept; otherwise the staff's own
            // patch becomes the known one.
            if (!cursor.programKnown) {
                cursor.program = static_cast<std::uint8_t>(program);
                cursor.bank = 0;
                cursor.programKnown = 1;
            }
            if (k == 0) {
                // In the General MIDI numbering from 0 these are the organs (16 to 23), the bowed
                // strings (40 to 43) and the ensembles, brass, reeds and pipes (48 to 79):
                // instruments whose held notes can change in loudness. The staff's first timbre
                // decides for the whole staff.
                const int gm = slot[Staff::kTimbrePatch] & 0x7F;
                gPlayer.staffVolumeDynamics[s] = (gm >= 16 && gm <= 23) || (gm >= 40 && gm <= 43) ||
                                                 (gm >= 48 && gm <= 79);
            }
            // Voices that share a channel and a program need the start messages once. A different
            // program on the same channel is sent again, so the last voice decides. In the shared
            // modes nothing is skipped, because staves on one channel may start at different
            // levels.
            if (initialised[port][channel] && initialisedProgram[port][channel] == cursor.program && !shared)
                continue;
            initialised[port][channel] = true;
            initialisedProgram[port][channel] = cursor.program;
            if (!gPlayer.DeviceOpen(device))
                continue;
            // The levels are offsets from the document's channel volume. Only
            // the dynamics that sound through the volume count here: a
            // key-velocity level is in the keys already, and no later
            // key-velocity dynamic would take it back off the volume.
            const DynamicsKind kind = shared ? DynamicsKind::kAny : DynamicsKind::kVolume;
            // In the shared modes a staff without volume dynamics has its level in the key
            // velocities, so its channel starts at the plain document volume. Any other staff
            // starts with the level in force: a volume of 100 and a level of -20 give 80.
            const int startLevel =
                shared && !gPlayer.staffVolumeDynamics[s]
                    ? 0
                    : LookUpDynamics(document, std::max(gPlayer.firstMeasure, 1), 0, pass, s, k, nullptr, kind).level;
            const int volume = std::clamp(DefaultChannelVolume(document) + startLevel, 0, 127);
            const int c = channel;
            // The program goes first, so the controllers after it apply to the new sound. They
            // clear what an earlier session may have left behind: expression is full, modulation
            // is off and the wheel is at its centre, sent as 0x00 and 0x40.
            gPlayer.SendMidiShort(device, Pack(0xC0 | c, cursor.program, cursor.bank));
            gPlayer.SendMidiShort(device, Pack(0xB0 | c, kPan, gSequencer.pan[s] & 0x7F));
            gPlayer.SendMidiShort(device, Pack(0xB0 | c, kExpression, kFull));
            gPlayer.SendMidiShort(device, Pack(0xB0 | c, kModulation, 0));
            gPlayer.SendMidiShort(device, Pack(0xE0 | c, 0x00, 0x40));
            gPlayer.SendMidiShort(device, Pack(0xB0 | c, kChannelVolume, volume));
            // What the channel now has, for every slot: a value kept from an
            // earlier session would keep a later change from being sent.
            gPlayer.outDevices[device].requestedVolume[c] = static_cast<std::uint8_t>(volume);
            gPlayer.outDevices[device].sentVolume[c] = static_cast<std::uint8_t>(volume);
        }
    }
}
