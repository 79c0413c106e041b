/*
 * Writes an open score as a NIFF file, first under a temporary name that replaces the target once
 * the file is complete. The string table is gathered before anything is written, because later
 * chunks name their texts by offset; the setup section follows, then the music by page, system,
 * staff and measure. Inside a measure the voices and the attached objects are merged in time order
 * under shared time-slices. Ties, beams, tuplets, slurs and lines stay in a table of slots from
 * their first chunk to their last. The helpers read the current staff and measure from the view's
 * location, so it must be set before they are called. A chunk is opened first, then given its
 * tags, then flushed.
 */
#include "interchange/NiffExport.h"

#include "interchange/InterchangeMessages.h"
#include "interchange/InterchangeState.h"
#include "interchange/NiffCodeTables.h"
#include "midi/MidiPlayer.h"
#include "midi/Repeats.h"
#include "model/BcdNumbers.h"
#include "model/MeasureColumn.h"
#include "model/MeasureTimes.h"
#include "model/MidiMessage.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Positions.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/ScoreTitles.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/StaffOps.h"
#include "model/TextBearingObject.h"
#include "notes/AccidentalObject.h"
#include "notes/ChordNavigation.h"
#include "notes/SlurObject.h"
#include "notes/TieObject.h"
#include "notes/TieTargets.h"
#include "notes/TimedObject.h"
#include "render/DocumentFonts.h"
#include "render/HorizontalLayout.h"
#include "render/MeasureSpacing.h"
#include "render/PaperTable.h"
#include "render/StaffRow.h"
#include "shell/ProgramCursors.h"
#include "shell/ProgressDialog.h"
#include "model/UserServices.h"
#include "signs/BracketLine.h"
#include "signs/ClefObject.h"
#include "signs/HairpinObject.h"
#include "signs/OctaveLineObject.h"
#include "signs/RepeatEndingObject.h"
#include "signs/TempoMarkObject.h"
#include "signs/WicketteObject.h"
#include "text/ChordSymbolObject.h"
#include "text/TextLineObject.h"
#include "text/TextObject.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/files.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <strings.h>

const char kNiffNoMemoryExporting[] = "Not enough memory to continue exporting NIFF file.";

// When this is set, the creation date comes from it and not from the system clock, so that two
// exports can be given the same date.
std::time_t (*gNiffExportClock)() = nullptr;

namespace
{

// This and the next offset are added to the place of each system header and staff header alike.
// Both headers must use the same pair, or staves would move against their system.
constexpr int kPageOffset = 30720;
constexpr int kStaffOffset = 30208;
// The least width and height a text is given when its place is worked out, unless its kExactSize
// flag is set.
constexpr int kSmallestExtent = 64;
constexpr std::uint16_t kExactSize = 0x0010;
// Stands for "no place in time": an object with this tick is left out of its measure, and the
// merge of a measure stops at it.
constexpr int kEndMark = 65535;
// String-table texts.
constexpr int kStrUnused = 1127;
constexpr int kStrProgress = 1308;
constexpr int kStrDone = 1447;
constexpr int kStrNiffExportCaption = 20644;
constexpr int kStrExportNiffStatus = 20645;
// QuickFont slots the defaults chunk names.
constexpr int kRehearsalStyle = 11;
// A lyric in this style gets no font tag; one in another style or in a Windows font does. The
// rehearsal style is treated in the same way.
constexpr int kNiffExportLyricStyle = 4;
constexpr int kTempoStyle = 7;
constexpr int kPetiteMusicFont = 2;
// NiffExportCounter indexes.
enum NiffExportCounter
{
    // The position in this list is the index into the counters. WriteNiffScore sets the first
    // seven to one start value in a loop and the last, the pedal counter, to zero by name, so a
    // new entry must be matched there.
    kNiffExportTieIds,
    kNiffExportBeamIds,
    kNiffExportTupletIds,
    kNiffExportHairpinIds,
    kNiffExportSlurIds,
    kNiffExportOctaveIds,
    kEndingIds,
    kNiffExportPedalIds,
};

std::string UiText(int id)
{
    char buffer[512] = {};
    User().String(id, buffer, sizeof buffer);
    return buffer;
}

int NiffExportNativeWidth(NiffFieldType type)
{
    // For the other types the low four bits of the type's value are its width in bytes.
    switch (type)
    {
    case NiffFieldType::RATIONAL:
    case NiffFieldType::STROFFSET:
        return 4;
    default:
        return static_cast<int>(static_cast<std::uint8_t>(type) & 0x0F);
    }
}

// Lays the values out as the codec's native record of the field types.
void LayOut(const NiffFieldType* types, int maxFields, std::initializer_list<long> values,
            std::uint8_t* out)
{
    const long* value = values.begin();
    // Values that the caller leaves out count as 0, so a short list is enough when the remaining
    // fields are zero.
    auto take = [&]() -> long { return value != values.end() ? *value++ : 0; };
    int offset = 0;
    for (int i = 0; i < maxFields && types[i] != NiffFieldType::END; ++i)
    {
        const NiffFieldType type = types[i];
        const int width = NiffExportNativeWidth(type);
        // Fields of even width, CHAR8 apart, start at an even offset, as in the native record: a
        // one-byte field followed by a two-byte one leaves a pad byte at offset 1.
        if (type != NiffFieldType::CHAR8 && width % 2 == 0)
            offset = (offset + 1) & ~1;
        std::uint8_t* at = out + offset;
        if (type == NiffFieldType::RATIONAL)
        {
            // A fraction takes two values from the list for its one field: numerator, then
            // denominator.
            const auto n = static_cast<std::int16_t>(take());
            const auto d = static_cast<std::int16_t>(take());
            std::memcpy(at, &n, 2);
            std::memcpy(at + 2, &d, 2);
        }
        else if (width == 1)
        {
            *at = static_cast<std::uint8_t>(take());
        }
        else if (width == 2)
        {
            const auto v = static_cast<std::int16_t>(take());
            std::memcpy(at, &v, 2);
        }
        else if (width == 4)
        {
            const auto v = static_cast<std::int32_t>(take());
            std::memcpy(at, &v, 4);
        }
        // A width other than 1, 2 or 4 takes no value and leaves its bytes as they were, so the
        // caller's buffer has to be zeroed beforehand.
        offset += width;
    }
}

std::int16_t Short(long value)
{
    // A value out of range stops at the limit where a bare cast would wrap: 40000 becomes 32767,
    // not a negative place.
    return static_cast<std::int16_t>(std::clamp<long>(value, SHRT_MIN, SHRT_MAX));
}

bool IsText(const ScoreObject* object)
{
    // AsText casts on this answer alone, so a type may be listed here only if its class derives
    // from TextBearingObject.
    switch (object->typeId)
    {
    case ObjectType::Text:
    case ObjectType::Clef:
    case ObjectType::TextLine:
    case ObjectType::DynamicMarking:
    case ObjectType::PedalMark:
    case ObjectType::TempoMark:
    case ObjectType::MidiEvent:
    case ObjectType::StaffLabel:
    case ObjectType::ChordSymbol:
    case ObjectType::Lyric:
    case ObjectType::Accent:
    case ObjectType::Accidental:
    case ObjectType::RepeatEnding:
    case ObjectType::OctaveLine:
        return true;
    default:
        return false;
    }
}

TextBearingObject* AsText(ScoreObject* object)
{
    return object && IsText(object) ? static_cast<TextBearingObject*>(object) : nullptr;
}

bool OwnsText(const TextBearingObject* text)
{
    // The flag alone is not enough: without a pointer and at least one character the object counts
    // as a sign drawn from its glyph.
    return (text->flags & TextBearingObject::kOwnsText) && text->text && text->text[0];
}

int AttributeNibble(const TextBearingObject* text)
{
    // Bits 8 to 11 of the flags. A rehearsal mark's shape and a field of the lyric chunk are taken
    // from them.
    return (text->flags >> 8) & 0x0F;
}

ScoreObject* FirstOf(ObjectList* list)
{
    // The shared placeholder list stands for "no objects" and must not be walked.
    return list && list != kPlaceholderList ? list->next : nullptr;
}

ScoreObject* FirstAttachedTo(TimedObject* note)
{
    return FirstOf(note ? note->attached : nullptr);
}

// Characters below 32 removed except line feeds, at most 1023 kept.
std::string CleanText(const char* text)
{
    std::string out;
    for (const char* p = text; p && *p && out.size() < 1023; ++p)
    {
        // Read as unsigned, so that characters from 128 up are kept; as signed values they would
        // be negative and fail the test below.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 32 || c == '\n')
            out += static_cast<char>(c);
    }
    return out;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    // The result has at least one line, so callers may divide by its size. "a", an empty line and
    // "b" give "a", " " and "b"; an empty text gives a single " ". The space gives an empty line a
    // string of its own in the table.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find('\n', start);
        std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        lines.push_back(line.empty() ? std::string(" ") : line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// A note value (code 5 ... 13) with its dots as a fraction of a whole note.
void Duration(int code, int dots, long* numerator, long* denominator)
{
    long n = 1;
    long d = 1;
    if (code >= 0 && code <= 12)
        d = 1L << (12 - code);
    else if (code == 13)
        n = 2;
    // Each dot turns n/d into (2n + 1)/2d: a quarter, code 10, is 1/4, with one dot 3/8 and with
    // two dots 7/16.
    for (int i = 0; i < dots; ++i)
    {
        n = 2 * n + 1;
        d *= 2;
    }
    *numerator = n;
    *denominator = d;
}

TimedObject* Timed(ScoreObject* object)
{
    return object && IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

int NoteShape(const TimedObject* member, const TimedObject* head)
{
    // A special notehead belongs to the single note. An ordinary one takes its shape from the
    // chord head's note value, so the plain members of a chord look alike.
    switch (member->noteheadKind)
    {
    case 1:
        return 9;
    case 2:
        return 7;
    case 4:
        return 13;
    case 5:
        return 11;
    case 6:
        return 6;
    case 8:
        return 8;
    case 10:
        return 14;
    case 11:
        return 12;
    case 12:
        return 5;
    default:
        break;
    }
    switch (head->durationCode)
    {
    case 13:
        return 1;
    case 12:
        return 2;
    case 11:
        return 3;
    default:
        return 4;
    }
}

int DynamicCode(int glyph)
{
    // Glyphs 164 and 172 share code 6, and a glyph that is not listed goes out as 6 too.
    switch (glyph)
    {
    case 158:
        return 1;
    case 159:
        return 2;
    case 160:
        return 3;
    case 161:
        return 4;
    case 162:
        return 5;
    case 163:
        return 15;
    case 164:
        return 6;
    case 165:
        return 12;
    case 166:
        return 14;
    case 167:
        return 13;
    case 168:
        return 10;
    case 169:
        return 9;
    case 170:
        return 8;
    case 171:
        return 7;
    case 172:
        return 6;
    case 173:
        return 16;
    case 174:
        return 18;
    default:
        return 6;
    }
}

void DateText(char* out, std::size_t size)
{
    // The names are spelled out here so that the date reads the same whatever language the system
    // is set to.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = gNiffExportClock ? gNiffExportClock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::snprintf(out, size, "%s %s %2d %02d:%02d:%02d %04d", kDays[local.tm_wday % 7],
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, local.tm_year + 1900);
}

bool IsUnusedName(const char* name)
{
    // A missing or empty name, "unused" in any mixture of capitals, and the string table's own
    // word for it all count. The word from the string table must match exactly.
    if (!name || !name[0])
        return true;
    if (strcasecmp(name, "unused") == 0)
        return true;
    return UiText(kStrUnused) == name;
}

} // namespace

// ---- the exporter's writing helpers -------------------------------------------

NiffExporter::NiffExporter(ScoreView* owner)
    : view(owner), document(owner ? owner->document : nullptr)
{
    writeMemoryText = kNiffNoMemoryExporting;
    writeMemoryCaption = kStrNiffExportCaption;
}

int NiffExporter::Chunk(const char* fourcc, std::initializer_list<long> fields)
{
    // A name that the chunk table does not list writes nothing and returns 0.
    const int index = FindNiffChunk(fourcc);
    if (index == kNiffChunkCount)
        return 0;
    // The record is zeroed first, so pad bytes and fields without a value are written as 0.
    std::uint8_t native[8 * kNiffMaxChunkFields] = {};
    LayOut(NiffChunkTable[index].fields, kNiffMaxChunkFields, fields, native);
    // A chunk without fixed fields is opened with no record. It stays open in either case: the
    // caller adds the tags and then has to flush it.
    const int ok = BeginChunk(fourcc, NiffChunkTable[index].size > 0 ? native : nullptr);
    // Once set this stays set, whatever later chunks return.
    wroteAny = wroteAny || ok;
    return ok;
}

int NiffExporter::Tag(int id, std::initializer_list<long> fields)
{
    const int index = NiffTagIndex(id);
    if (index < 0)
        return 0;
    // An empty list means a tag that says something by its mere presence, such as 19 on hidden
    // objects.
    if (fields.size() == 0)
        return WriteEmptyTag(id);
    std::uint8_t native[8 * kNiffMaxTagFields] = {};
    LayOut(NiffTagTable[index].fields, kNiffMaxTagFields, fields, native);
    return WriteTag(id, native);
}

int NiffExporter::Fourcc(int id, const char* fourcc)
{
    // The four letters are stored without a closing zero, as the tag has room for just those four
    // bytes.
    char raw[4];
    std::memcpy(raw, fourcc, 4);
    return WriteTag(id, raw);
}

int NiffExporter::TimeSlice(int type, std::uint32_t ticks, int x, int y)
{
    std::int16_t n = 0;
    std::int16_t d = 1;
    // The time goes into the chunk as a fraction of a whole note: 1024 ticks are written as 1/4.
    NiffTicksToFraction(ticks, &n, &d);
    if (!Chunk("tmsl", {type, n, d}))
        return 0;
    // The chunk is left open, because the start of a measure may add a tag of its own. Whoever
    // calls this must flush.
    Tag(1, {Short(x), Short(y)});
    return 1;
}

SpannerSlot* NiffExporter::TakeSlot()
{
    for (int i = 0; i < static_cast<int>(slots.size()); ++i)
    {
        if (slots[i].kind == kSpanFree)
        {
            // This is the highest slot used so far, not the number of open ones. It does not go
            // down when a slot is freed; the searches stop at it.
            slotsInUse = std::max(slotsInUse, i + 1);
            // The slot comes back cleared and still marked free, so the caller must set its kind
            // before asking for another, or it would be handed the same one.
            slots[i] = SpannerSlot{};
            return &slots[i];
        }
    }
    // Every slot is open: the table grows instead of losing the group.
    const std::size_t used = slots.size();
    try
    {
        // Growing can move the table, which makes pointers from earlier calls invalid. A caller
        // that needs two slots copies the first before taking the second.
        slots.resize(std::max<std::size_t>(used * 2, kNiffSpannerSlots));
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    slotsInUse = static_cast<int>(used) + 1;
    return &slots[used];
}

void NiffExporter::ClearSlots(int kind)
{
    for (SpannerSlot& slot : slots)
        if (kind < 0 || slot.kind == kind)
            slot = SpannerSlot{};
}

void NiffExporter::DropStaleLines(int staff, int measure)
{
    for (int i = 0; i < slotsInUse; ++i)
    {
        SpannerSlot& slot = slots[i];
        // The comparison relies on the numbering of the kinds: those from kSpanHairpin up are
        // lines that end at a measure and tick. A line whose end was due by now and has not been
        // written must not hold its slot any longer.
        if (slot.kind >= kSpanHairpin && slot.staff == staff && slot.endMeasure <= measure)
            slot = SpannerSlot{};
    }
}

int NiffExporter::StaffSpace() const
{
    const Staff* staff = view->location.staff;
    const int size = staff ? staff->sizePercent : 0;
    // A staff space is 128 units, and a size of 0 means full size: at 75 percent it is 96.
    return size ? 128 * size / 100 : 128;
}

int NiffExporter::StaffHeight() const
{
    const Staff* staff = view->location.staff;
    const int lines = staff ? staff->LineCount() : 5;
    // Five lines at full size make 4 * 128 = 512; a staff of one line has a height of 0.
    return std::max(lines - 1, 0) * StaffSpace();
}

int NiffExporter::CurrentMeasureLength() const
{
    const MeasureColumn* column = view->location.column;
    return column ? column->length : 0;
}

int NiffExporter::MeasureWidth(ScoreSystem* system, int measure)
{
    // The width is the distance between two laid-out starts, so the layout must hold a record for
    // the measure after this one too; without either record the width is 0.
    const MeasureXRecord* here = LaidOutRecordOfMeasure(view, system, measure);
    const MeasureXRecord* after = LaidOutRecordOfMeasure(view, system, measure + 1);
    return here && after ? after->startX - here->startX : 0;
}

int NiffExporter::SystemWidth(ScoreSystem* system)
{
    const MeasureXRecord* end = LaidOutRecordOfMeasure(view, system, system->lastMeasure + 1);
    return end ? end->startX : 0;
}

int NiffExporter::TickToMeasureX(const MeasureColumn* column, int tick) const
{
    // The measure's start, and any tick at or past its end, gives 0, as does a missing column.
    if (!column || tick <= 0 || tick >= column->length)
        return 0;
    if (column->spacing)
        return BeatToX(column, tick);
    // Without spacing of its own a column spreads evenly, with defaultRate units to a whole note:
    // at a rate of 2048, tick 1024 lies at 512. The product is made in a long so that it does not
    // overflow an int first.
    return static_cast<int>(static_cast<long>(tick) * column->defaultRate / 4096);
}

int NiffExporter::NiffObjectTick(ScoreObject* object) const
{
    int tick = kEndMark;
    // A line counts from its starting end, a text from its anchor. Types that are not listed have
    // no tick and are left out of the measure.
    switch (object->typeId)
    {
    case ObjectType::Slur:
        tick = static_cast<SlurObject*>(object)->points[0].tick;
        break;
    case ObjectType::Wickette:
        tick = static_cast<WicketteObject*>(object)->bracket.start.tick;
        break;
    case ObjectType::Hairpin:
        tick = static_cast<HairpinObject*>(object)->positions[0].tick;
        break;
    case ObjectType::RepeatEnding:
    case ObjectType::OctaveLine:
        tick = static_cast<BracketTextObject*>(object)->bracket.start.tick;
        break;
    case ObjectType::Text:
    case ObjectType::Clef:
    case ObjectType::TextLine:
    case ObjectType::DynamicMarking:
    case ObjectType::PedalMark:
    case ObjectType::TempoMark:
    case ObjectType::MidiEvent:
    case ObjectType::StaffLabel:
    case ObjectType::ChordSymbol:
    case ObjectType::Lyric:
        tick = static_cast<TextBearingObject*>(object)->anchor.tick;
        break;
    default:
        return kEndMark;
    }
    const int length = CurrentMeasureLength();
    // An object at or past the measure's end is moved onto its last tick, so that it is written
    // before the closing time-slice: 4096 in a measure of 4096 becomes 4095.
    if (tick >= length)
        tick = std::max(length - 1, 0);
    return tick;
}

int NiffExporter::FontId(ScoreObject* object) const
{
    const TextBearingObject* text = AsText(object);
    if (!text)
        return 0;
    // Font numbers follow the order in which WriteNiffScore writes the font chunks, the styles
    // first and the Windows fonts after them. With ten styles, Windows font 2 is number 12.
    return text->fontSlot + ((text->flags & TextBearingObject::kWinFont) ? styleCount : 0);
}

bool NiffExporter::LineEndsAfterSystem(int endMeasure) const
{
    const ScoreSystem* system = view->location.system;
    return system && endMeasure > system->lastMeasure;
}

void NiffExporter::ShowExportProgress(int page, int system, int staff)
{
    if (!page && !system && !staff)
        return;
    char text[128];
    std::snprintf(text, sizeof text, UiText(kStrProgress).c_str(), page, system, staff);
    User().StatusText(0, text);
}

void AnchorToNiffPoint(ScoreObject* object, int ownerKind, int vertical, int horizontal, int* x,
                       int* y)
{
    *x = 0;
    *y = 0;
    // An object without an anchor keeps the point 0, 0.
    const AnchoredPosition* anchor = object ? object->Anchor() : nullptr;
    if (!anchor)
        return;
    // A page anchor keeps whole steps of 128 units in word0 and in tick, which is no time here,
    // and the remainder in dx and dy.
    if (ownerKind == OwnerKindOf::Page)
    {
        *x = static_cast<std::int16_t>(anchor->word0) * 128 + anchor->dx;
        *y = static_cast<std::int16_t>(anchor->tick) * 128 + anchor->dy;
    }
    else
    {
        *x = anchor->dx;
        *y = anchor->dy;
    }
    int width = 0;
    int height = 0;
    // The size used is the one stored in the object, so a caller that needs the present size has
    // to measure the object first.
    if (const TextBearingObject* text = AsText(object))
    {
        width = text->imageWidth;
        height = text->imageHeight;
        if (!(text->flags & kExactSize))
        {
            width = std::max(width, kSmallestExtent);
            height = std::max(height, kSmallestExtent);
        }
    }
    // With 1 the point moves from the middle to the left edge, with 2 to the right edge; other
    // values leave it. An anchor at 500 with a width of 200 gives 400 or 600.
    if (horizontal == 1)
        *x -= width / 2;
    else if (horizontal == 2)
        *x += width / 2;
    // With 1 the point is raised by the full height, to the top of the mark; the other callers
    // pass 2, which leaves it.
    if (vertical == 1)
        *y -= height;
}

// ---- strings --------------------------------------------------------------------

void NiffExporter::RepeatEndingText(ScoreObject* object, char* out, std::size_t size) const
{
    const auto* ending = static_cast<const RepeatEndingObject*>(object);
    // A text of the ending's own goes before its pass numbers. It is cut at 31 characters to fit
    // the 32-byte buffers of the callers.
    if (OwnsText(ending))
    {
        std::snprintf(out, size, "%.31s", ending->text);
        return;
    }
    const std::uint8_t* passes = ending->passes;
    // The passes are read up to the first value outside 1 to 9: 1, 2, 0 gives "1. 2.". An ending
    // that names no pass is written as "1.".
    if (passes[0] >= 1 && passes[0] <= 9)
    {
        std::string text = std::to_string(passes[0]) + ".";
        for (int i = 1; i < RepeatEndingObject::kPasses && passes[i] >= 1 && passes[i] <= 9; ++i)
            text += " " + std::to_string(passes[i]) + ".";
        std::snprintf(out, size, "%s", text.c_str());
        return;
    }
    std::snprintf(out, size, "1.");
}

void NiffExporter::CollectNiffStrings(ScoreObject* first)
{
    // The strings added here must be the very ones WriteNiffSymbol looks up later. The table is
    // written before the music, so a text missing from it cannot be referred to any more.
    for (ScoreObject* object = first; object; object = object->next)
    {
        // This is null for slurs, hairpins and pedal brackets; the cases that read it are all
        // types that IsText accepts.
        TextBearingObject* text = AsText(object);
        switch (object->typeId)
        {
        case ObjectType::Text:
            if (text->text)
            {
                const std::string clean = CleanText(text->text);
                AddString(clean.c_str());
                // The lines are added one by one, since each is written as a text chunk of its
                // own.
                for (const std::string& line : SplitLines(clean))
                    AddString(line.c_str());
            }
            break;
        case ObjectType::TextLine:
        case ObjectType::DynamicMarking:
        case ObjectType::MidiEvent:
        case ObjectType::Lyric:
            if (OwnsText(text))
                AddString(text->text);
            break;
        case ObjectType::TempoMark:
            // The tests come in the same order as where the mark is written, so that the same word
            // is chosen both times.
            if (OwnsText(text))
                AddString(text->text);
            else if (text->glyph == TempoMarkObject::kAccelGlyph)
                AddString("Accel.");
            else if (text->glyph == TempoMarkObject::kRitGlyph)
                AddString("Rit.");
            break;
        case ObjectType::StaffLabel:
            if (text->text)
                AddString(text->text);
            break;
        case ObjectType::ChordSymbol:
        {
            char chord[128];
            ChordSymbolText(document, static_cast<ChordSymbolObject*>(object), chord, sizeof chord);
            AddString(chord);
            break;
        }
        case ObjectType::RepeatEnding:
        {
            char ending[32];
            RepeatEndingText(object, ending, sizeof ending);
            AddString(ending);
            break;
        }
        case ObjectType::OctaveLine:
            // Both labels are added, whichever way the line goes; the right one is picked when the
            // line is written.
            AddString("8vb");
            AddString("8va");
            break;
        default:
            break;
        }
    }
}

// ---- time-slices and staff measures ----------------------------------------------

int NiffExporter::WriteEventTimeSlice(int tick)
{
    // Objects and chords at the same tick share one time-slice.
    if (tick == lastSliceTick)
        return 1;
    if (!TimeSlice(2, static_cast<std::uint32_t>(std::max(tick, 0)),
                   TickToMeasureX(view->location.column, tick), StaffHeight()))
        return 0;
    // The slice is closed before the tick is noted, so that the next chunk can follow it directly.
    Flush();
    lastSliceTick = tick;
    return 1;
}

int NiffExporter::WriteMeasureStartTimeSlice(int measure, int x)
{
    // No event slice has been written in the new measure yet. Without this reset an event could
    // pass for one that already has its slice, if the last measure ended on the same tick.
    lastSliceTick = -1;
    // The table also has an entry for the measure after the last one, which closes the score; a
    // number outside it starts at 0.
    const std::uint32_t start = measure >= 0 && measure < static_cast<int>(measureStartTicks.size())
                                    ? measureStartTicks[measure]
                                    : 0;
    if (!TimeSlice(1, start, x, StaffHeight()))
        return 0;
    // The ending groups compared below are taken from the columns after this pass over the score's
    // repeats.
    AnalyzeRepeatsAndJumps(document);
    const MeasureColumn* column = MasterColumnOf(document, measure);
    const MeasureColumn* before = measure > 1 ? MasterColumnOf(document, measure - 1) : nullptr;
    // The tag marks the place where one ending follows directly on another: both measures lie in
    // an ending, but not in the same one.
    if (column && before && column->endingGroup && before->endingGroup &&
        column->endingGroup != before->endingGroup)
        Tag(2, {column->repeatNumbers[0]});
    return Flush();
}

int NiffExporter::WriteNiffStaffMeasure(ScoreSystem* system, int staffIndex, int m)
{
    StaffMeasure* cell = view->location.staffMeasure;
    MeasureColumn* column = view->location.column;
    // A staff or measure that is not there counts as written, so the export goes on.
    if (!cell || !column)
        return 1;
    const bool first = m == system->firstMeasure;
    const int height = StaffHeight();
    const int length = column->length;

    // Only a system's first measure writes its own start here. The later ones had theirs from the
    // call for the measure before, which ends with the start of its successor.
    if (first)
        WriteMeasureStartTimeSlice(m, 0);
    // The page's own objects go with the first staff of its first system, so that they are written
    // once a page.
    if (first && system->page && system == system->page->firstSystem && staffIndex == 1)
        for (ScoreObject* object = system->page->FirstAttached(); object; object = object->next)
            WriteNiffSymbol(object, 0);

    const int clef = cell->Clef();
    // lastClef also follows clef changes inside a measure, so a measure after such a change does
    // not repeat the clef. A new system writes it again in any case.
    if (first || clef != lastClef)
    {
        int shape, step, octave;
        // A clef without a code in the table writes nothing and leaves lastClef alone.
        if (NiffClefCode(clef, &shape, &step, &octave))
        {
            lastClef = clef;
            Chunk("clef", {shape, step, octave});
            Flush();
        }
    }
    const StaffMeasure* before = m > 1 ? StaffMeasureAt(document, staffIndex, m - 1) : nullptr;
    const int key = cell->Key();
    if (first || !before || before->Key() != key)
    {
        // Keys from 7 up become 0 and onwards, those below 7 become 8 to 14: key 9 gives 2, key 6
        // gives 8 and key 0 gives 14.
        Chunk("keys", {key >= 7 ? key - 7 : 14 - key});
        Flush();
    }
    if (first || !before || before->beats != cell->beats || before->beatShift != cell->beatShift)
    {
        long top = cell->beats;
        // The lower number comes from a shift: 10 gives 1 << 2 = 4 and 9 gives 8. A shift above 12
        // has no note value and gives 0.
        long bottom = cell->beatShift <= 12 ? (1L << (12 - cell->beatShift)) & 0xFF : 0;
        // The symbol flag changes only 4/4 and 2/2, into -1 and -2 over 255; a measure in another
        // meter keeps its numbers even when the flag is set.
        if (cell->clefKey & StaffMeasure::kSymbolTime)
        {
            if (top == 4 && bottom == 4)
            {
                top = -1;
                bottom = 255;
            }
            else if (top == 2 && bottom == 2)
            {
                top = -2;
                bottom = 255;
            }
        }
        Chunk("time", {top, bottom});
        Flush();
    }
    // A start repeat drawn at the start of a system (high nibble) has no
    // barline closing the measure before it to travel with: it follows the
    // measure's first time-slice, and the measure starts again after it.
    const MeasureColumn* opening = first || m == 1 ? MasterColumnOf(document, m) : nullptr;
    if (opening)
    {
        const int lo = opening->barlineByte & 0x0F;
        const int hi = opening->barlineByte >> 4;
        // A 5 or 7 in the low nibble was already written where the measure before was closed, so
        // beyond measure 1 it rules out a second one here: 0x50 is written, 0x55 is not. Measure 1
        // has no measure before it and accepts a 5 in either nibble.
        const bool startsRepeat = m == 1 ? lo == 5 || hi == 5 : (hi == 5 || hi == 7) && lo != 5 && lo != 7;
        if (startsRepeat)
        {
            WriteBarline(2, 0);
            WriteBarline(1, 0);
            WriteRepeat(10, 1);
            WriteMeasureStartTimeSlice(m, 0);
        }
    }
    // Measure numbering belongs to the whole score, so it travels with the first staff alone.
    if (staffIndex == 1)
    {
        const DocumentSettings& s = document->settings;
        const MeasureColumn* previous = m > 1 ? MasterColumnOf(document, m - 1) : nullptr;
        const bool renumbered =
            s.measureNumbering != 0 && previous &&
            column->displayedNumber != static_cast<std::uint16_t>(previous->displayedNumber - 1);
        if (m == 1 || renumbered)
        {
            // Settings 1 and 2 change places in the file, and other settings become 0. The
            // interval goes out only with setting 2.
            const int which = s.measureNumbering == 1 ? 2 : s.measureNumbering == 2 ? 1 : 0;
            const int interval = s.measureNumbering == 2 ? s.numberingInterval : 0;
            Chunk("meas", {which, interval, column->displayedNumber, 9, 0,
                           s.numberingPlace == 1 ? 2 : 0, 0});
            Flush();
        }
    }

    // Beams and tuplets are counted within one measure. A group that was left unfinished must not
    // catch the first chords of this one.
    ClearSlots(kSpanBeam);
    ClearSlots(kSpanTuplet);

    // An empty measure that stands for several: one whole rest lasting
    // them all, which the import reads back as a multi-measure rest.
    if (column && column->extraMeasures && column->length && StaffMeasureIsEmpty(cell))
    {
        // The rest lasts the measure and those it stands for: 4096 ticks with three extra measures
        // make 16384, written as 4/1.
        const std::uint32_t ticks = std::uint32_t{column->length} * (column->extraMeasures + 1u);
        std::int16_t n, d;
        NiffTicksToFraction(ticks, &n, &d);
        const long num = n;
        const long den = d;
        WriteEventTimeSlice(0);
        Chunk("rest", {2, 4, num, den});
        Tag(47, {0});
        Flush();
    }

    // The voices and the attached objects merged in time.
    TimedObject* current[StaffMeasure::kVoices] = {};
    int graceShift[StaffMeasure::kVoices] = {};
    bool leading[StaffMeasure::kVoices] = {};
    for (int v = 0; v < StaffMeasure::kVoices; ++v)
    {
        // A voice may hold other objects before its first note or rest; they are passed over here
        // and again after each chord.
        ScoreObject* object = cell->FirstInVoice(v);
        while (object && !IsNoteOrRest(object))
            object = object->next;
        current[v] = Timed(object);
        leading[v] = current[v] && current[v]->IsGrace();
        // The shifts of all grace chords at the start of the voice are added up, so that the whole
        // group moves ahead of its main note together.
        for (TimedObject* chord = current[v]; chord && chord->IsGrace();
             chord = Timed(NextAfterChord(chord)))
            graceShift[v] += std::max(GraceNoteTimeShift(chord, document, staffIndex, m, v), 0);
    }
    struct TickedObject
    {
        ScoreObject* object;
        int tick;
    };
    std::vector<TickedObject> attached;
    for (ScoreObject* object = cell->FirstAttached(); object; object = object->next)
    {
        const int tick = NiffObjectTick(object);
        if (tick != kEndMark)
            attached.push_back({object, tick});
    }
    // The sort is stable, so objects at the same tick keep the order of their list.
    std::stable_sort(attached.begin(), attached.end(),
                     [](const TickedObject& a, const TickedObject& b) { return a.tick < b.tick; });

    // Each round takes the earliest chord of the voices or the next attached object. groupTick is
    // the tick of the last round, so line ends and the time-slice are written once for things that
    // sound together.
    std::size_t nextAttached = 0;
    int groupTick = -1;
    for (;;)
    {
        int voice = -1;
        int best = INT_MAX;
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
        {
            if (!current[v])
                continue;
            int tick = current[v]->tick;
            // Leading grace notes stand before their note, never before 0.
            if (leading[v])
                tick = std::max(tick - graceShift[v], 0);
            // The strict comparison gives the lower voice the turn when two stand at the same
            // tick.
            if (tick < best)
            {
                best = tick;
                voice = v;
            }
        }
        // At the same tick the chords go before the attached objects. When the voices have run
        // out, best is INT_MAX and the remaining objects follow in order.
        const bool takeAttached =
            nextAttached < attached.size() && attached[nextAttached].tick < best;
        if (voice < 0 && !takeAttached)
            break;
        const int tick = takeAttached ? attached[nextAttached].tick : best;
        if (tick >= kEndMark)
            break;
        if (tick != groupTick)
        {
            // Lines that ended before or at this tick come first; each end writes a slice at its
            // own tick, so it must not wait until the new slice is out.
            WriteNiffLineEnds(m, tick);
            WriteEventTimeSlice(tick);
            groupTick = tick;
        }
        if (takeAttached)
        {
            WriteNiffSymbol(attached[nextAttached].object, 0);
            ++nextAttached;
        }
        else
        {
            TimedObject* head = current[voice];
            WriteNiffChord(head, voice);
            // After its first main note a voice's later grace notes are placed by their own ticks,
            // without the shift.
            if (!head->IsGrace())
                leading[voice] = false;
            ScoreObject* after = NextAfterChord(head);
            while (after && !IsNoteOrRest(after))
                after = after->next;
            current[voice] = Timed(after);
        }
    }

    // The lines that end after the last chord or object are closed here, before the slice at the
    // measure's end.
    WriteNiffLineEnds(m, length);
    // A clef or a line end at the very end may have written this slice already.
    if (lastSliceTick != length)
    {
        TimeSlice(2, static_cast<std::uint32_t>(length), TickToMeasureX(column, length), height);
        Flush();
    }

    // The barline that closes a measure is kept in the low nibble of the next column. Without a
    // next column the code is 0, a plain single barline.
    const MeasureColumn* next = MasterColumnOf(document, m + 1);
    const int code = next ? next->barlineByte & 0x0F : 0;
    // An end repeat carries its repeat count unless it is the usual one.
    const auto endRepeat = [&] {
        // The lambda reads next without a test, which holds because it is called only for codes 6
        // and 7, and those come from an existing column.
        Chunk("rept", {10, 2});
        if (next->repeatCount != 1)
            Tag(kRepeatCountTag, {next->repeatCount});
        Flush();
    };
    const bool lastOfSystem = m == system->lastMeasure;
    switch (code)
    {
    case 1:
        WriteBarline(1, 0);
        WriteBarline(1, 0);
        break;
    case 3:
        WriteBarline(1, 0);
        WriteBarline(2, 0);
        break;
    case 4:
        WriteBarline(2, 0);
        break;
    case 5:
        // At the end of a system the line of kind 2 is left out and only the one of kind 1 goes
        // before the start repeat. Code 7 does the same for its second half.
        if (!lastOfSystem)
            WriteBarline(2, 0);
        WriteBarline(1, 0);
        WriteRepeat(10, 1);
        break;
    case 6:
        endRepeat();
        WriteBarline(1, 0);
        WriteBarline(2, 0);
        break;
    case 7:
        // An end repeat and a start repeat at one barline: the end repeat goes before the lines,
        // the start repeat after them.
        endRepeat();
        WriteBarline(1, 0);
        WriteBarline(2, 0);
        if (!lastOfSystem)
            WriteBarline(2, 0);
        WriteBarline(1, 0);
        WriteRepeat(10, 1);
        break;
    case 8:
        WriteBarline(1, 1);
        break;
    default:
    {
        WriteBarline(1, 0);
        const StaffMeasure* following = StaffMeasureAt(document, staffIndex, m + 1);
        // A single barline is doubled where the key changes in the next measure of this staff.
        if (following && following->Key() != cell->Key())
            WriteBarline(1, 0);
        break;
    }
    }
    // The next measure starts at this measure's width. Its start slice is written now, so that the
    // call for that measure, unless it opens a system, must not write it again.
    WriteMeasureStartTimeSlice(m + 1, MeasureWidth(system, m));
    lastSliceTick = -1;
    // This has to come after the line ends above, since it frees the lines that were due in this
    // measure.
    DropStaleLines(staffIndex, m);
    return 1;
}

// ---- chords ------------------------------------------------------------------------

int NiffExporter::WriteNiffChord(TimedObject* head, int voice)
{
    // Two notes speak for the chord: head gives the stem, its size and its flags, while the first
    // note carries the beam links.
    TimedObject* first = Timed(FirstChordNote(head));
    if (!first)
        first = head;
    // A note linked to itself has no neighbour. The link is removed from the score itself, so that
    // it does not count as a beam and the walks along the beam do not circle.
    if (first->nextInBeam == first)
        first->nextInBeam = nullptr;
    if (first->previousInBeam == first)
        first->previousInBeam = nullptr;
    const int code = head->durationCode;
    const Staff* staff = view->location.staff;
    const int size = staff ? staff->sizePercent : 0;

    // Stem.
    Chunk("stem", {});
    Tag(22, {0, head->stemUp ? 1 : 2, 0});
    // Whole notes and longer, from code 12 up, have no stem length. The others are scaled with the
    // staff: 200 on a staff of 75 percent becomes 150.
    long stem = code < 12 ? std::abs(head->stemLength) : 0;
    if (size)
        stem = stem * size / 100;
    Tag(17, {Short(stem)});
    if (head->stemHidden)
        Tag(19, {});
    // Flags are given only to a chord outside a beam, one for an eighth (10 - 9) and two for a
    // sixteenth (10 - 8).
    if (code < 10 && !first->previousInBeam && !first->nextInBeam)
        Tag(27, {10 - code});
    // Size 1 is written by naming a music font of its own, size 2 and grace notes by the tag for
    // small symbols.
    if (head->size == 1)
        Tag(13, {kPetiteMusicFont});
    else if (head->size == 2 || head->IsGrace())
        Tag(38, {});
    Flush();

    // Beam.
    const int fcode = first->durationCode;
    TimedObject* previous = first->previousInBeam;
    TimedObject* next = first->nextInBeam;
    // Only neighbours shorter than a quarter share beams; a longer one in the chain ends the beam
    // on that side.
    const bool hasPrevious = previous && previous->durationCode < 10;
    const bool hasNext = next && next->durationCode < 10;
    if (fcode < 10 && (hasPrevious || hasNext))
    {
        // These are the beams on each side of the stem. A side shows the chord's own number,
        // unless that neighbour differs and the other neighbour matches; then the neighbour's
        // number is used. In eighth, sixteenth, sixteenth, the middle chord gets 1 on the left and
        // 2 on the right.
        int left = 0;
        int right = 0;
        if (hasPrevious)
        {
            left = 10 - fcode;
            if (previous->durationCode != fcode && next && next->durationCode == fcode)
                left = 10 - previous->durationCode;
        }
        if (hasNext)
        {
            right = 10 - fcode;
            if (next->durationCode != fcode && previous && previous->durationCode == fcode)
                right = 10 - next->durationCode;
        }
        if (hasPrevious)
        {
            // The slot of this voice knows the beam's id and how many chords are still to come.
            // The last of them frees it.
            for (int i = 0; i < slotsInUse; ++i)
            {
                SpannerSlot& slot = slots[i];
                if (slot.kind == kSpanBeam && slot.voice == voice && slot.count)
                {
                    Chunk("beam", {left, right});
                    Tag(18, {slot.id});
                    Flush();
                    if (--slot.count == 0)
                        slot = SpannerSlot{};
                    break;
                }
            }
        }
        else
        {
            // The first chunk states how many chords the beam has, so they are counted ahead, up
            // to the first that is a quarter or longer.
            int count = 1;
            for (TimedObject* chord = first->nextInBeam;
                 chord && chord->durationCode < 10 && count < 0xFFFF; chord = chord->nextInBeam)
                ++count;
            if (SpannerSlot* slot = TakeSlot())
            {
                slot->id = ++counters[kNiffExportBeamIds];
                slot->kind = kSpanBeam;
                slot->voice = static_cast<std::uint8_t>(voice);
                // The slot keeps the chords still to come in one byte, so the count is held at
                // 255.
                slot->count = static_cast<std::uint8_t>(std::min(count - 1, 255));
                Chunk("beam", {left, right});
                Tag(28, {count});
                Tag(18, {slot->id});
                if (head->beamsHidden)
                    Tag(19, {});
                Flush();
                if (slot->count == 0)
                    *slot = SpannerSlot{};
            }
        }
    }

    // Tuplet.
    if (head->tupletKind != 0)
    {
        bool continued = false;
        for (int i = 0; i < slotsInUse; ++i)
        {
            SpannerSlot& slot = slots[i];
            // An open tuplet is recognised by its voice and its kind, so two voices can hold
            // tuplets side by side.
            if (slot.kind == kSpanTuplet && slot.voice == voice && slot.key == head->tupletKind &&
                slot.count)
            {
                Chunk("tupl", {});
                Tag(18, {slot.id});
                Flush();
                if (--slot.count == 0)
                    slot = SpannerSlot{};
                continued = true;
                break;
            }
        }
        // A chord whose beam neighbour before it has the same tuplet kind is inside that tuplet,
        // so it does not begin a new one when the count has run out.
        if (!continued &&
            !(first->previousInBeam && first->previousInBeam->tupletKind == head->tupletKind))
        {
            std::int16_t a[2];
            std::int16_t b[2];
            // A tuplet outside the table gives 0 and is left out of the file; its notes are still
            // written.
            const int n = NiffTupletRatio(first, a, b);
            if (n > 0)
            {
                if (SpannerSlot* slot = TakeSlot())
                {
                    slot->id = ++counters[kNiffExportTupletIds];
                    slot->kind = kSpanTuplet;
                    slot->voice = static_cast<std::uint8_t>(voice);
                    slot->key = head->tupletKind;
                    // The chunks are counted by chords: a triplet writes its first here and leaves
                    // 2 in the slot.
                    slot->count = static_cast<std::uint8_t>(n - 1);
                    Chunk("tupl", {});
                    Tag(18, {slot->id});
                    Tag(28, {n});
                    // The two ratios go in as four numbers: an eighth triplet gives 3, 8, 2, 8.
                    Tag(45, {a[0], a[1], b[0], b[1], 0});
                    Flush();
                    if (slot->count == 0)
                        *slot = SpannerSlot{};
                }
            }
        }
    }

    // The grace group: its chord count and this chord's place in it.
    int graceCount = 0;
    int gracePlace = 0;
    if (first->IsGrace())
    {
        TimedObject* start = first;
        // The guard ends the walk back after 4096 steps if the links form a ring; the count
        // forwards has the same bound.
        int guard = 0;
        while (start->previousInBeam && guard++ < 4096)
            start = start->previousInBeam;
        for (TimedObject* chord = start; chord && graceCount < 4096; chord = chord->nextInBeam)
        {
            if (chord == first)
                gracePlace = graceCount;
            ++graceCount;
        }
    }

    // Slur chunks belong between the stem and the notes, so this comes before the first member is
    // written.
    WriteNoteSlurs(first, voice);

    const int staffIndex = view->location.staffIndex;
    const int measure = view->location.measureIndex;
    for (TimedObject* member = first; member; member = Timed(NextChordNote(member)))
    {
        long num, den;
        Duration(member->durationCode, member->dots, &num, &den);
        if (member->typeId == ObjectType::Rest)
        {
            // The rest's shape falls as its value grows: a whole rest, code 12, is 2 and a
            // quarter, code 10, is 4. The staff position changes its sign, because the file counts
            // steps the other way.
            Chunk("rest", {14 - member->durationCode, -member->staffPosition, num, den});
            Tag(1, {member->nudge, static_cast<std::int8_t>(member->restOffset)});
            Tag(47, {voice});
            if (member->size == 1)
                Tag(38, {});
            else if (member->size == 2)
                Tag(14, {0, 0});
            if (member->hidden)
                Tag(19, {});
            Flush();
        }
        else
        {
            Chunk("note", {NoteShape(member, head), -member->staffPosition, num, den});
            if (member->nudge)
                Tag(1, {member->nudge, 0});
            if (member->IsGrace() && graceCount > 0)
            {
                const int place = member == first ? gracePlace : 0;
                // Grace chords that are not accented count up towards their main note: the first
                // notes of three such chords get -3, -2 and -1 over 32.
                const int value = member->graceAccented ? place * graceCount : place - graceCount;
                Tag(14, {value, 32});
                if (member->cueSlash)
                    Tag(37, {});
            }
            if (member->hidden)
                Tag(19, {});
            Tag(47, {voice});
            // The fanned-beam option beside the stem flag: 1 and 2 only.
            const int option = member->beamFan | member->flagB2 << 2;
            if (option == 1 || option == 2)
                Tag(11, {option});
            Flush();
        }
        // Each dot is a chunk of its own after the note or rest it belongs to.
        for (int d = 0; d < member->dots; ++d)
        {
            Chunk("augd", {});
            Flush();
        }
        if (member->accidentalCode && member->typeId == ObjectType::Note)
        {
            ScoreObject* accidental = nullptr;
            for (ScoreObject* o = FirstAttachedTo(member); o && !accidental; o = o->next)
                if (o->typeId == ObjectType::Accidental)
                    accidental = o;
            // A note may have an accidental code without an attached sign; the document is then
            // asked for one, since its anchor is read below.
            if (!accidental)
                accidental = GetNoteAccidental(member, document);
            // Indexed by the accidental code: 1 becomes 4, 2 becomes 5, 3 becomes 2, 4 becomes 1
            // and 5 becomes 3. The test below keeps the index inside the table, so a code above 5
            // writes no chunk.
            static constexpr int kShapes[6] = {0, 4, 5, 2, 1, 3};
            if (accidental && member->accidentalCode <= 5)
            {
                Chunk("acdl", {kShapes[member->accidentalCode]});
                const AnchoredPosition* at = accidental->Anchor();
                // The place is given only when the sign was moved sideways.
                if (at && at->dx)
                    Tag(1, {at->dx, 0});
                Flush();
            }
        }
        // One mark at most is written for a note: staccato goes before legato, and either goes
        // before an attached accent.
        if (member->staccato)
        {
            Chunk("artc", {4});
            Flush();
        }
        else if (member->legato)
        {
            Chunk("artc", {3});
            Flush();
        }
        else
        {
            for (ScoreObject* o = FirstAttachedTo(member); o; o = o->next)
            {
                if (o->typeId != ObjectType::Accent)
                    continue;
                int which, shape;
                const char* chunk = NiffAccentCode(o->GlyphChar(), &which, &shape);
                if (chunk)
                {
                    const AnchoredPosition* at = o->Anchor();
                    Chunk(chunk, {shape});
                    // The side follows the accent's offset: 1 for a negative dy, else 2. The next
                    // tag keeps which of the row's two glyphs was used, which the shape alone
                    // would lose.
                    Tag(22, {0, at && at->dy < 0 ? 1 : 2, 0});
                    Tag(4, {which});
                    Flush();
                }
                // Only the first accent in the list is looked at, even when the table has no row
                // for it.
                break;
            }
        }
        // The staff position serves as a key in one byte. A negative one wraps, -3 to 253, at both
        // ends of the tie alike, so the comparison still holds.
        const auto key = static_cast<std::uint8_t>(member->staffPosition);
        // The end is looked for before a new tie is opened. In a chain of tied notes the middle
        // note would otherwise close the tie it has just begun, which has the same voice, key and
        // staff.
        if (member->EndsTie())
        {
            for (int i = 0; i < slotsInUse; ++i)
            {
                SpannerSlot& slot = slots[i];
                if (slot.kind == kSpanTie && slot.voice == voice && slot.key == key &&
                    slot.staff == staffIndex)
                {
                    Chunk("tie ", {});
                    Tag(18, {slot.id});
                    Flush();
                    slot = SpannerSlot{};
                    break;
                }
            }
        }
        if (member->StartsTie())
        {
            TieObject* tie = nullptr;
            for (ScoreObject* o = FirstAttachedTo(member); o && !tie; o = o->next)
                if (o->typeId == ObjectType::Tie)
                    tie = static_cast<TieObject*>(o);
            // A tie is written only if it leads to a note. The list of targets is freed at once,
            // as only its being there matters.
            TieLink* targets =
                tie ? FindTieTargets(document, member, staffIndex, measure, voice, 0) : nullptr;
            const bool found = targets != nullptr;
            FreeTieLinks(targets);
            if (found)
            {
                if (SpannerSlot* slot = TakeSlot())
                {
                    slot->id = ++counters[kNiffExportTieIds];
                    slot->kind = kSpanTie;
                    slot->voice = static_cast<std::uint8_t>(voice);
                    slot->key = key;
                    slot->staff = static_cast<std::uint8_t>(staffIndex);
                    Chunk("tie ", {});
                    Tag(18, {slot->id});
                    // Two chunks make up a tie, one at each of its notes.
                    Tag(28, {2});
                    Tag(44, {tie->controlDy < 0 ? 1 : 2});
                    Flush();
                }
            }
        }
        // The signs that hang on the note come last, after the note's own chunks; types without a
        // chunk there write nothing.
        for (ScoreObject* o = FirstAttachedTo(member); o; o = o->next)
            WriteNiffSymbol(o, voice);
    }
    return 1;
}

// ---- slurs between notes ---------------------------------------------------------

namespace
{

// The note a slur's start part leads to on the same staff, later in time;
// null for a measure's slur, an end part, or a part without its partner.
TimedObject* NoteSlurEnd(ScoreDocument* document, ScoreObject* object, int staff, int measure,
                         int* endMeasure)
{
    if (!object || object->typeId != ObjectType::Slur)
        return nullptr;
    auto* slur = static_cast<SlurObject*>(object);
    ScoreObject* owner = OwningNoteOrRest(object);
    // Part bits of 0 mark the starting part, the only one that may open a slur; an end part would
    // write it a second time.
    if ((slur->flags & SlurObject::kPartMask) != 0 || !owner || owner->typeId != ObjectType::Note)
        return nullptr;
    TimedObject* end = nullptr;
    int found = 0;
    if (!slur->SearchPartner(document, &end, &found) || !end || end->typeId != ObjectType::Note)
        return nullptr;
    // A partner staff of 0 means the slur's own staff.
    if (slur->partnerStaff != 0 && slur->partnerStaff != staff)
        return nullptr;
    // Later means a later measure, or a greater tick in the same one. A partner at the same tick
    // or before it does not count.
    const bool later =
        found > measure || (found == measure && end->tick > static_cast<TimedObject*>(owner)->tick);
    if (!later)
        return nullptr;
    *endMeasure = found;
    return end;
}

} // namespace

// A slur between notes is written as the import joins notes: a "slur"
// chunk after the stem of each end's chord, before its notes, the first
// with the number of chunks and the side. The curve is the notes' own.
void NiffExporter::WriteNoteSlurs(TimedObject* first, int voice)
{
    const int staff = view->location.staffIndex;
    const int measure = view->location.measureIndex;
    // Ends go before starts, so slots of finished slurs are free again for the slurs that begin on
    // this chord.
    for (TimedObject* member = first; member; member = Timed(NextChordNote(member)))
        for (int i = 0; i < slotsInUse; ++i)
        {
            SpannerSlot& slot = slots[i];
            if (slot.kind == kSpanSlur && slot.endNote == member && slot.staff == staff)
            {
                Chunk("slur", {});
                Tag(18, {slot.id});
                Flush();
                slot = SpannerSlot{};
            }
        }
    for (TimedObject* member = first; member; member = Timed(NextChordNote(member)))
        for (ScoreObject* o = FirstAttachedTo(member); o; o = o->next)
        {
            int endMeasure = 0;
            TimedObject* end = NoteSlurEnd(document, o, staff, measure, &endMeasure);
            if (!end)
                continue;
            SpannerSlot* slot = TakeSlot();
            if (!slot)
                continue;
            auto* slur = static_cast<SlurObject*>(o);
            slot->id = ++counters[kNiffExportSlurIds];
            slot->kind = kSpanSlur;
            slot->voice = static_cast<std::uint8_t>(voice);
            slot->count = 1;
            slot->endMeasure = static_cast<std::uint16_t>(std::clamp(endMeasure, 0, 65535));
            slot->endTick = end->tick;
            slot->staff = static_cast<std::uint8_t>(staff);
            // The end note is what closes this slot. It also tells WriteNiffLineEnds to leave the
            // slot alone, although its measure and tick are filled in.
            slot->endNote = end;
            Chunk("slur", {});
            Tag(18, {slot->id});
            Tag(28, {2});
            // The side is read from the curve: 2 when the first control point's dy is not less
            // than the start's, else 1.
            Tag(44, {slur->points[1].dy >= slur->points[0].dy ? 2 : 1});
            Flush();
        }
}

// ---- symbols and lines ----------------------------------------------------------

namespace
{

struct LineStart
{
    int kind;
    int counter;
    AnchoredPosition start;
    AnchoredPosition end;
};

} // namespace

int NiffExporter::WriteNiffSymbol(ScoreObject* object, int voice)
{
    if (!object)
        return 0;
    const int owner = object->OwnerKind();
    const bool onPage = owner == OwnerKindOf::Page;
    TextBearingObject* text = AsText(object);
    const bool hidden = object->IsHidden() != 0;
    int px = 0;
    int py = 0;
    // A first point from the size last stored, with the left edge of a centred mark. The cases
    // that need the present size measure the object and work it out again.
    AnchorToNiffPoint(object, owner, 2, 1, &px, &py);

    // A "text" chunk of an own text: offset, page anchor, place, font.
    auto plainText = [&](const char* body, int x, int y)
    {
        // A text that is not in the string table writes no chunk, as it would have no offset to
        // name.
        const std::int32_t offset = FindString(body);
        if (offset < 0)
            return 0;
        Chunk("text", {offset});
        // An object of the page is placed from the page header, so the chunk says so before it
        // gives the point.
        if (onPage)
            Fourcc(3, "pghd");
        Tag(1, {Short(x), Short(y)});
        Tag(13, {FontId(object)});
        if (hidden)
            Tag(19, {});
        Flush();
        return 1;
    };

    switch (object->typeId)
    {
    case ObjectType::Text:
    {
        // Without a font the height of the lines cannot be told, so such a text is left out.
        if (!text->text || !text->text[0] || !text->FontChoice(document))
            return 0;
        // Cleaned and split just as when the strings were collected, or the lines would not be
        // found in the table.
        const std::vector<std::string> lines = SplitLines(CleanText(text->text));
        int step = text->imageHeight / static_cast<int>(lines.size());
        // The block's height is shared out among its lines. The font's height takes over when it
        // lies between half that share and the whole: with 600 for three lines the step is 200, a
        // font of 150 makes it 150 and one of 90 leaves it at 200.
        const int fontHeight = std::abs(text->FontChoice(document)->lfHeight);
        if (fontHeight > step / 2 && fontHeight < step)
            step = fontHeight;
        int x = text->anchor.dx;
        int y = text->anchor.dy;
        if (onPage)
        {
            x += static_cast<std::int16_t>(text->anchor.word0) * 128;
            y += static_cast<std::int16_t>(text->anchor.tick) * 128;
        }
        // The lines of a centred or right-aligned block keep their place:
        // the point is then the block's middle or right edge, and tag 33
        // says so (horizontal reference 3 the middle, 2 the right end).
        const int justify = static_cast<TextObject*>(object)->justification;
        int reference = 0;
        if (justify == TextJustify::Centre)
            x += text->imageWidth / 2, reference = 3;
        else if (justify == TextJustify::Right)
            x += text->imageWidth, reference = 2;
        for (const std::string& line : lines)
        {
            // The step is added first, so the point of a line lies one step below its top edge. A
            // line that is skipped still takes up its room.
            y += step;
            const std::int32_t offset = FindString(line.c_str());
            if (offset < 0)
                continue;
            Chunk("text", {offset});
            if (onPage)
                Fourcc(3, "pghd");
            Tag(1, {Short(x), Short(y)});
            Tag(13, {FontId(object)});
            if (reference)
                Tag(33, {0, reference, 0, 2});
            Flush();
        }
        return 1;
    }
    case ObjectType::TextLine:
    {
        if (OwnsText(text))
        {
            // An own text with these bits set is a rehearsal mark; without them it goes out as
            // plain text.
            const int nibble = AttributeNibble(text);
            if (nibble)
            {
                // The point is the mark's top, found from its measured height.
                win::SIZE extent{};
                object->Extent(&extent, view);
                int x, y;
                AnchorToNiffPoint(object, owner, 1, 1, &x, &y);
                const std::int32_t offset = FindString(text->text);
                // The frame is 2 for the value 2, and for other values their lowest bit: 1 and 3
                // give 1, 4 gives 0.
                Chunk("rhrs", {offset, nibble == 2 ? 2 : (nibble & 1)});
                if (text->fontSlot != kRehearsalStyle ||
                    (text->flags & TextBearingObject::kWinFont))
                    Tag(13, {FontId(object)});
                if (hidden)
                    Tag(19, {});
                Tag(1, {Short(x), Short(y)});
                Flush();
                return 1;
            }
            win::SIZE extent{};
            object->Extent(&extent, view);
            AnchorToNiffPoint(object, owner, 2, 1, &px, &py);
            return plainText(text->text, px, py);
        }
        // Only these four signs have a repeat chunk. A text line with another glyph and no text of
        // its own is not written.
        int graphic = 0;
        switch (object->GlyphChar())
        {
        case 37:
            graphic = 1;
            break;
        case 226:
            graphic = 2;
            break;
        case 228:
            graphic = 11;
            break;
        case 227:
            graphic = 15;
            break;
        default:
            return 0;
        }
        // The point given is the sign's top, measured as the import
        // measures the sign it makes (as a score file's, without the
        // music-font substitution), so that it comes back in its place.
        const std::uint16_t flags = text->flags;
        text->flags = static_cast<std::uint16_t>(flags & ~TextBearingObject::kMusicFontSubstitution);
        win::SIZE extent{};
        object->Extent(&extent, view);
        int x, y;
        // The 3 matches none of the sideways shifts, so x stays at the anchor.
        AnchorToNiffPoint(object, owner, 1, 3, &x, &y);
        text->flags = flags;
        // Measured once more with its own flags back, so that the object does not keep the size
        // taken for the file.
        object->Extent(&extent, view);
        Chunk("rept", {graphic, 0});
        Tag(1, {Short(x), Short(y)});
        // Its font gives its size.
        Tag(13, {FontId(object)});
        // Only the coda, dal segno and da capo glyphs have forms.
        const int form = graphic == 1 ? 0 : static_cast<TextLineObject*>(object)->Format();
        if (form)
            Tag(kSymbolFormTag, {form});
        if (hidden)
            Tag(19, {});
        Flush();
        return 1;
    }
    case ObjectType::PedalMark:
    {
        // Centred by the sign's own width, as the import reads it back.
        win::SIZE extent{};
        text->Extent(&extent, view);
        AnchorToNiffPoint(object, owner, 2, 1, &px, &py);
        Chunk("pdlp", {object->GlyphChar() == 225 ? 1 : 2});
        Tag(1, {Short(px), Short(py)});
        if (hidden)
            Tag(19, {});
        Flush();
        return 1;
    }
    case ObjectType::Clef:
    {
        // The measure loop may have moved a clef at the very end back onto the last tick. Here it
        // gets a slice at its own tick, and the closing slice at the same tick is then left out.
        WriteEventTimeSlice(text->anchor.tick);
        const int code = static_cast<ClefObject*>(object)->code;
        int shape, step, octave;
        if (!NiffClefCode(code, &shape, &step, &octave))
            return 0;
        // The next measure compares its clef with this one, so the change is not written a second
        // time at the barline.
        lastClef = code;
        int x, y;
        AnchorToNiffPoint(object, OwnerKindOf::StaffMeasure, 1, 1, &x, &y);
        Chunk("clef", {shape, step, octave});
        Tag(1, {Short(x), 0});
        Tag(38, {});
        if (hidden)
            Tag(19, {});
        Flush();
        return 1;
    }
    case ObjectType::ChordSymbol:
    {
        // The buffer has the same length as when the strings were collected, so a long name is cut
        // at the same place and still found.
        char chord[128];
        ChordSymbolText(document, static_cast<ChordSymbolObject*>(object), chord, sizeof chord);
        const std::int32_t offset = FindString(chord);
        if (offset < 0)
            return 0;
        // The anchor is the name's centre; the file gives its left end.
        win::SIZE extent{};
        text->Extent(&extent, view);
        int x, y;
        AnchorToNiffPoint(object, OwnerKindOf::StaffMeasure, 2, 1, &x, &y);
        Chunk("chrd", {offset});
        Tag(1, {Short(x), Short(y)});
        if (hidden)
            Tag(19, {});
        Flush();
        return 1;
    }
    case ObjectType::Lyric:
    {
        if (!OwnsText(text))
            return 0;
        const std::int32_t offset = FindString(text->text);
        if (offset < 0)
            return 0;
        Chunk("lyrc", {offset, AttributeNibble(text)});
        Tag(1, {text->anchor.dx, text->anchor.dy});
        // The font is named only when it is not the lyric style that the defaults chunk already
        // gives.
        if (text->fontSlot != kNiffExportLyricStyle || (text->flags & TextBearingObject::kWinFont))
            Tag(13, {FontId(object)});
        if (hidden)
            Tag(19, {});
        Flush();
        return 1;
    }
    case ObjectType::DynamicMarking:
    {
        // A dynamic with words of its own is written as text, one drawn from a glyph as a code.
        if (OwnsText(text))
            return plainText(text->text, px, py);
        Chunk("dynm", {DynamicCode(object->GlyphChar())});
        Tag(1, {Short(px), Short(py)});
        const MidiMessage* message = MessageOf(object);
        // A mark whose MIDI message is switched off keeps its sign and gets a tag for it; a mark
        // without a message gets none.
        if (message && !(message->flags & MidiMessage::kEnabled))
            Tag(36, {});
        Flush();
        return 1;
    }
    case ObjectType::MidiEvent:
        if (!OwnsText(text))
            return 0;
        return plainText(text->text, px, py);
    case ObjectType::TempoMark:
    {
        // An offset of -1 stands for a mark without words: the chunk still gives the beat and the
        // speed, but no font.
        std::int32_t offset = -1;
        int font = FontId(object);
        if (OwnsText(text))
        {
            offset = FindString(text->text);
        }
        else if (text->glyph == TempoMarkObject::kAccelGlyph)
        {
            offset = FindString("Accel.");
            font = kTempoStyle;
        }
        else if (text->glyph == TempoMarkObject::kRitGlyph)
        {
            offset = FindString("Rit.");
            font = kTempoStyle;
        }
        // Bits 12 and 13 choose the beat, from 0 for an eighth to 3 for a whole note. With unit 1
        // and the dotted flag, Duration(10, 1) gives 3/8.
        const int unit = (text->flags >> 12) & 3;
        long num, den;
        Duration(9 + unit, (text->flags & TempoMarkObject::kDotted) ? 1 : 0, &num, &den);
        const MidiMessage* message = MessageOf(object);
        Chunk("tmpo", {offset, num, den, message ? message->value : 0});
        Tag(1, {Short(px), Short(py)});
        if (hidden)
            Tag(19, {});
        if (offset != -1)
            Tag(13, {font});
        Flush();
        return 1;
    }
    case ObjectType::Slur:
    case ObjectType::Hairpin:
    case ObjectType::Wickette:
    case ObjectType::RepeatEnding:
    case ObjectType::OctaveLine:
        break;
    default:
        return 0;
    }

    // Lines: the start chunk now, the end chunks from their slots.
    ScoreSystem* system = view->location.system;
    const int here = view->location.measureIndex;
    AnchoredPosition endPosition{};
    int kind = 0;
    switch (object->typeId)
    {
    case ObjectType::Slur:
        kind = kSpanSlur;
        endPosition = static_cast<SlurObject*>(object)->points[3];
        break;
    case ObjectType::Hairpin:
        kind = kSpanHairpin;
        endPosition = static_cast<HairpinObject*>(object)->positions[1];
        break;
    case ObjectType::Wickette:
        kind = kSpanPedal;
        endPosition = static_cast<WicketteObject*>(object)->bracket.end;
        break;
    case ObjectType::RepeatEnding:
        kind = kSpanEnding;
        endPosition = static_cast<BracketTextObject*>(object)->bracket.end;
        break;
    default:
        kind = kSpanOctave;
        endPosition = static_cast<BracketTextObject*>(object)->bracket.end;
        break;
    }
    // The end is kept as a distance in measures from the start, as a signed number: 2 in measure 5
    // means measure 7.
    int endMeasure = here + static_cast<std::int16_t>(endPosition.word0);
    int endTick = endPosition.tick;
    int endX = endPosition.dx;
    int endY = endPosition.dy;

    SlurObject* slur = kind == kSpanSlur ? static_cast<SlurObject*>(object) : nullptr;
    // A slur between notes was written with its notes.
    int partnerMeasure = 0;
    if (slur && NoteSlurEnd(document, object, view->location.staffIndex, here, &partnerMeasure))
        return 1;
    int startOffset = 0;
    win::POINT p[4] = {};
    if (slur)
    {
        if (owner == OwnerKindOf::NoteOrRest)
        {
            // A note's slur has its parts on several notes. Only the starting part writes the
            // line.
            if (((slur->flags & SlurObject::kPartMask) >> SlurObject::kPartShift) != 0)
                return 1;
            TimedObject* note = Timed(OwningNoteOrRest(object));
            // A point that hangs on a note is measured from the note, not from the staff. 64
            // units, half a staff space, for each staff position bring it back to the staff.
            startOffset = note ? note->staffPosition * 64 : 0;
            for (int i = 0; i < 4; ++i)
                p[i] = {slur->points[i].dx, slur->points[i].dy};
            TimedObject* endNote = nullptr;
            int partnerMeasure = 0;
            // With a partner the end is that note's measure and tick, and its staff position is
            // added to y in the same way as at the start.
            if (slur->SearchPartner(document, &endNote, &partnerMeasure) && endNote)
            {
                endMeasure = partnerMeasure;
                endTick = endNote->tick;
                endY += endNote->staffPosition * 64;
            }
        }
        else
        {
            // The points of a slur that hangs on a measure may have different anchors, so they are
            // turned into points of the view before the directions of the curve are taken from
            // them.
            AnchoredPositionsToPoints(view, owner, p, slur->points, 4);
        }
    }
    endMeasure = std::clamp(endMeasure, 0, 65535);
    const bool crosses = LineEndsAfterSystem(endMeasure);
    // A line that runs past its system is written in four chunks: start, end of the system,
    // resumption and real end. An octave line has its start and end only.
    const int nodes = crosses && kind != kSpanOctave ? 4 : 2;

    SpannerSlot* slot = TakeSlot();
    if (!slot)
        return 0;
    slot->kind = static_cast<std::uint8_t>(kind);
    slot->voice = static_cast<std::uint8_t>(voice);
    // The count of a line's slot tells which chunk it stands for: 1 the real end, 2 the end of the
    // system and 3 the resumption on the next.
    slot->count = 1;
    slot->endMeasure = static_cast<std::uint16_t>(endMeasure);
    slot->endTick = static_cast<std::uint16_t>(endTick);
    slot->staff = static_cast<std::uint8_t>(view->location.staffIndex);

    switch (kind)
    {
    case kSpanSlur:
    {
        slot->id = ++counters[kNiffExportSlurIds];
        slot->endX = Short(endX);
        slot->endY = Short(endY);
        // The direction into the end, from the last point to the control point before it, is
        // needed only when the end is written, so it waits in the slot's spare bytes.
        const std::int16_t incoming[2] = {Short(p[2].x - p[3].x), Short(p[2].y - p[3].y)};
        std::memcpy(slot->extra, incoming, sizeof incoming);
        Chunk("slur", {});
        Tag(18, {slot->id});
        Tag(28, {nodes});
        Tag(44, {slur->points[1].dy >= slur->points[0].dy ? 2 : 1});
        Fourcc(3, "tmsl");
        // The start has its own point and, in tag 6, the direction in which the curve leaves it.
        Tag(1, {Short(slur->points[0].dx), Short(slur->points[0].dy + startOffset)});
        Tag(6, {Short(p[1].x - p[0].x), Short(p[1].y - p[0].y)});
        Flush();
        break;
    }
    case kSpanHairpin:
    {
        auto* hairpin = static_cast<HairpinObject*>(object);
        const AnchoredPosition& s = hairpin->positions[0];
        const AnchoredPosition& e1 = hairpin->positions[1];
        const AnchoredPosition& e2 = hairpin->positions[2];
        const bool crescendo = hairpin->direction == HairpinObject::kCrescendo;
        slot->id = ++counters[kNiffExportHairpinIds];
        slot->key = hairpin->direction;
        // The open side lies between the two end points for a crescendo, otherwise between the
        // first and the third point. With a start at 0 and ends at -64 and 64 the opening is 128
        // and the middle height is 0.
        const int opening = crescendo ? std::abs(e1.dy - e2.dy) : std::abs(s.dy - e2.dy);
        const int middle = (s.dy + e1.dy + e2.dy) / 3;
        slot->endX = e1.dx;
        slot->endY = Short(middle);
        Chunk("hrpn", {crescendo ? 2 : 1});
        Tag(1, {s.dx, Short(middle)});
        Tag(28, {nodes});
        Tag(18, {slot->id});
        Tag(17, {Short(opening)});
        Flush();
        break;
    }
    case kSpanPedal:
    {
        auto* wickette = static_cast<WicketteObject*>(object);
        // The high nibble of the style means hooks. A hooked bracket starts with 6 and ends with
        // 7, a plain one has 5 at both ends.
        const bool hooked = (wickette->bracket.style & 0xF0) != 0;
        slot->id = ++counters[kNiffExportPedalIds];
        slot->endX = Short(endX);
        slot->endY = Short(endY);
        slot->extra[0] = hooked ? 7 : 5;
        Chunk("pdlp", {hooked ? 6 : 5});
        Tag(1, {wickette->bracket.start.dx, wickette->bracket.start.dy});
        Tag(17, {Short(std::abs(wickette->bracket.startHook))});
        Tag(28, {nodes});
        Tag(18, {slot->id});
        Flush();
        break;
    }
    case kSpanEnding:
    {
        auto* ending = static_cast<RepeatEndingObject*>(object);
        // One bit for each hook: 1 the start, 2 the end, 3 both.
        const int shape = (ending->bracket.startHook ? 1 : 0) + (ending->bracket.endHook ? 2 : 0);
        char label[32];
        RepeatEndingText(object, label, sizeof label);
        const std::int32_t offset = FindString(label);
        slot->id = ++counters[kEndingIds];
        slot->endX = Short(endX);
        slot->endY = Short(endY);
        slot->extra[0] = static_cast<std::uint8_t>(shape);
        // The offset starts at an odd byte of the slot, so it is copied in and out byte by byte.
        // WriteNiffLineEnds must read it from the same place.
        std::memcpy(slot->extra + 1, &offset, 4);
        Chunk("altg", {shape, offset});
        Tag(1, {ending->bracket.start.dx, ending->bracket.start.dy});
        Tag(28, {nodes});
        Tag(18, {slot->id});
        Flush();
        break;
    }
    default:
    {
        auto* octave = static_cast<OctaveLineObject*>(object);
        const int octaveKind = octave->Kind();
        // Everything that is not one or two octaves below counts as above and carries the label
        // "8va".
        const bool above = octaveKind != OctaveLineObject::kOctaveBelow &&
                           octaveKind != OctaveLineObject::kTwoBelow;
        const std::int32_t offset = FindString(above ? "8va" : "8vb");
        slot->id = ++counters[kNiffExportOctaveIds];
        slot->endX = Short(endX);
        slot->endY = Short(endY);
        // The first three bytes repeat the start chunk's fields and the label's offset follows
        // them, since the end chunk states them again.
        slot->extra[0] = 1;
        slot->extra[1] = above ? 1 : 2;
        slot->extra[2] = 1;
        std::memcpy(slot->extra + 3, &offset, 4);
        Chunk("octv", {1, above ? 1 : 2, 1, offset});
        Tag(1, {octave->bracket.start.dx, octave->bracket.start.dy});
        // Only the start and the end are written, whatever systems it spans.
        Tag(28, {nodes});
        Tag(18, {slot->id});
        if (octave->bracket.style != 1)
            Tag(21, {0});
        Flush();
        break;
    }
    }

    if (crosses && kind != kSpanOctave && system)
    {
        // Copied by value, because taking another slot can move the table and leave the old
        // pointer behind.
        const SpannerSlot line = *slot;
        const MeasureColumn* last = MasterColumnOf(document, system->lastMeasure);
        SpannerSlot* second = TakeSlot();
        if (second)
        {
            *second = line;
            // The line breaks off at the last tick of the system's last measure and resumes at
            // tick 0 of the measure after it. One such pair is made, however many systems the line
            // spans.
            second->endMeasure = static_cast<std::uint16_t>(system->lastMeasure);
            second->endTick =
                static_cast<std::uint16_t>(last && last->length ? last->length - 1 : 0);
            second->endX = second->endY = 0;
            std::memset(second->extra, 0, sizeof second->extra);
            second->count = 2;
            const SpannerSlot copy = *second;
            if (SpannerSlot* third = TakeSlot())
            {
                *third = copy;
                third->endMeasure = static_cast<std::uint16_t>(system->lastMeasure + 1);
                third->endTick = 0;
                third->count = 3;
            }
        }
    }
    return 1;
}

void NiffExporter::WriteNiffLineEnds(int measure, int tick)
{
    const int staff = view->location.staffIndex;
    // A line's system-end and resumption chunks come before its real end
    // when they fall due together.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < slotsInUse; ++i)
        {
            SpannerSlot slot = slots[i];
            // Slurs that end on a note are closed by that note and passed over here. The first
            // pass takes the counts 2 and 3, the second the real ends.
            if (slot.kind < kSpanHairpin || slot.endNote || slot.staff != staff ||
                slot.endMeasure != measure || slot.endTick > tick ||
                (slot.count == 1) != (pass == 1))
                continue;
            // The slice stands at the line's own end, which may lie before the tick reached by the
            // measure.
            WriteEventTimeSlice(slot.endTick);
            std::int32_t offset;
            switch (slot.kind)
            {
            case kSpanHairpin:
                // A hairpin's end has the shape 0; whether it opens or closes was said at its
                // start.
                Chunk("hrpn", {0});
                break;
            case kSpanSlur:
                Chunk("slur", {});
                break;
            case kSpanEnding:
                std::memcpy(&offset, slot.extra + 1, 4);
                Chunk("altg", {slot.extra[0], offset});
                break;
            case kSpanOctave:
                std::memcpy(&offset, slot.extra + 3, 4);
                Chunk("octv", {slot.extra[0], slot.extra[1], slot.extra[2], offset});
                break;
            default:
                Chunk("pdlp", {slot.extra[0]});
                break;
            }
            Tag(18, {slot.id});
            if (slot.count == 1)
            {
                if (slot.kind == kSpanSlur)
                {
                    std::int16_t incoming[2];
                    std::memcpy(incoming, slot.extra, sizeof incoming);
                    Fourcc(3, "tmsl");
                    Tag(1, {slot.endX, slot.endY});
                    // The direction stored at the start goes out with the real end only; the
                    // chunks at a system break have neither a point nor a direction.
                    Tag(5, {incoming[0], incoming[1]});
                }
                else
                {
                    Tag(1, {slot.endX, slot.endY});
                }
            }
            else if (slot.count == 2)
            {
                Tag(25, {});
            }
            else
            {
                Tag(26, {});
            }
            Flush();
            slots[i] = SpannerSlot{};
        }
}

// ---- the whole score -----------------------------------------------------------

int WriteNiffScore(NiffExporter* x, const char* path)
{
    ScoreView* view = x->view;
    ScoreDocument* doc = x->document;
    if (!view || !doc)
        return 0;
    // The exporter's fields are set back before anything is collected, so that ids, slots and font
    // counts start afresh.
    for (int i = 0; i < 7; ++i)
        x->counters[i] = 0xFFFF;
    x->counters[kNiffExportPedalIds] = 0;
    x->styleCount = 0;
    x->fontsPlanned = 0;
    x->lastClef = 0;
    x->slots.assign(kNiffSpannerSlots, SpannerSlot{});
    x->slotsInUse = 0;
    std::free(x->strings);
    // The table begins with two zero bytes, so a real text has an offset above 0, which is why 0
    // or less counts as a failure below.
    x->strings = static_cast<std::uint8_t*>(std::calloc(1, 2));
    if (!x->strings)
        return 0;
    x->stringSize = 2;

    // QuickFont styles: face, a zero, ":" and the style's name.
    for (int j = 0; j < kNiffQuickFontStyles && j < ScoreDocument::kTextStyles; ++j)
    {
        const win::LOGFONTA* font = DocumentFontLogFont(doc, kQuickFontTable, j);
        const char* name = doc->textStyles[j].name;
        // The list ends at the first unused style. Font numbers are positions in it, so a gap
        // would shift those that follow.
        if (!font || !font->lfFaceName[0] || IsUnusedName(name))
            break;
        // Appended whole: the face, then the name behind its terminator.
        std::int32_t offset = x->AddStringEx(font->lfFaceName, true);
        if (offset <= 0)
            return 0;
        x->AddStringEx((std::string(":") + name).c_str(), true);
        x->styleOffsets[j] = offset;
        x->styleCount = j + 1;
    }
    int faces = 0;
    for (int k = 0; k < kNiffWinFontSlots && k < ScoreDocument::kFontSlots; ++k)
    {
        const win::LOGFONTA* font = DocumentFontLogFont(doc, kWinFontTable, k);
        const char* face = font && font->lfFaceName[0] ? font->lfFaceName : doc->fontSlots[k].name;
        if (!face || !face[0])
            break;
        std::int32_t offset = -1;
        // A face that is followed by ":" belongs to a style and carries that style's name, so the
        // search goes on until it finds the face standing alone. When there is none, the face is
        // added again.
        for (std::int32_t at = x->FindString(face); at > 0; at = x->FindStringFrom(face, at + 1))
        {
            const std::size_t n = std::strlen(face) + 1;
            const std::size_t after = static_cast<std::size_t>(at) + n;
            if (after >= x->stringSize || x->strings[after] != ':')
            {
                offset = at;
                break;
            }
        }
        if (offset < 0)
            offset = x->AddStringEx(face, true);
        x->faceOffsets[k] = offset;
        faces = k + 1;
    }
    x->fontsPlanned = x->styleCount + faces;

    // Every text a later chunk refers to.
    for (ScorePage* page = &doc->firstPage; page; page = static_cast<ScorePage*>(page->next))
        x->CollectNiffStrings(page->FirstAttached());
    for (int s = 1; s <= doc->staffCount; ++s)
        if (Staff* staff = doc->StaffAt(s))
        {
            if (staff->nameLabel.text)
                x->AddString(staff->nameLabel.text);
            if (const char* name = staff->DisplayName(); name && name[0])
                x->AddString(name);
        }
    for (int s = 1; s <= doc->staffCount; ++s)
        for (int m = 1; m <= doc->measureCount; ++m)
        {
            StaffMeasure* cell = StaffMeasureAt(doc, s, m);
            if (!cell)
                continue;
            // What hangs on the measure and what hangs on each note is gathered separately, as the
            // two lists are written in different places.
            x->CollectNiffStrings(cell->FirstAttached());
            for (int v = 0; v < StaffMeasure::kVoices; ++v)
                for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                    if (TimedObject* note = Timed(o))
                        x->CollectNiffStrings(FirstAttachedTo(note));
        }

    try
    {
        // Measures count from 1 and the start after the last one is needed too, hence two more
        // than the number of measures. Two measures of 4096 ticks give 0, 4096 and 8192 at the
        // indexes 1 to 3.
        x->measureStartTicks.assign(static_cast<std::size_t>(doc->measureCount) + 2, 0);
    }
    catch (const std::bad_alloc&)
    {
        return 0;
    }
    for (int m = 1; m <= doc->measureCount; ++m)
    {
        const MeasureColumn* column = MasterColumnOf(doc, m);
        x->measureStartTicks[m + 1] = x->measureStartTicks[m] + (column ? column->length : 0);
    }
    User().StatusText(0, "");
    User().StatusText(1, UiText(kStrExportNiffStatus).c_str());
    User().StatusText(2, "");

    if (!x->CreateFile(path))
        return 0;

    // The setup section.
    x->BeginList("setp");
    if (!x->WriteChunkLengthTable())
        return 0;
    x->BeginList("INFO");
    ScoreTitles titles;
    CollectScoreTitles(view, &titles);
    if (titles.copyright[0])
        x->WriteTextChunk("ICOP", titles.copyright);
    if (titles.title[0])
        x->WriteTextChunk("INAM", titles.title);
    char text[128];
    DateText(text, sizeof text);
    x->WriteTextChunk("ICRD", text);
    PaperSizeName(doc->settings.paperSize, text, sizeof text);
    x->WriteTextChunk("IDIM", text);
    std::snprintf(text, sizeof text, "%d logical DPI", static_cast<int>(doc->staffScale));
    x->WriteTextChunk("IDPI", text);
    x->WriteTextChunk("ISFT", "Velmora\xAE");
    x->EndList();
    if (x->BeginChunk("stbl", nullptr))
    {
        // From here on the table is in the file, so a string added later would have an offset the
        // file does not hold.
        x->AppendChunkData(x->strings, x->stringSize);
        x->FlushChunk();
    }
    {
        std::uint8_t info[14] = {'6', 'b'};
        info[8] = 1;
        info[9] = 1;
        // The scale is held within the range of a 16-bit number before the cast.
        const auto units = static_cast<std::int16_t>(std::clamp(doc->staffScale, 0.0, 32767.0));
        const std::int16_t clocks = -1;
        std::memcpy(info + 10, &units, 2);
        std::memcpy(info + 12, &clocks, 2);
        x->BeginChunk("nnfo", info);
        x->FlushChunk();
    }
    x->BeginList("prts");
    for (int s = 1; s <= doc->staffCount; ++s)
    {
        Staff* staff = doc->StaffAt(s);
        if (!staff)
            continue;
        // A staff without a name of its own has none in the file: its
        // display name is only its instrument's.
        const char* name = staff->DisplayName();
        const bool named = staff->nameLabel.text && staff->nameLabel.text[0];
        const std::int32_t nameOffset = named && name && name[0] ? x->FindString(name) : -1;
        x->Chunk("part", {s - 1, nameOffset, 0, 1, staff->timbres[0][Staff::kTimbreChannel],
                          static_cast<std::int8_t>(staff->timbres[0][Staff::kTimbrePatch]),
                          staff->transposition});
        for (int k = 0; k < 8; ++k)
        {
            // Lyric distances shrink with the staff: 400 at 75 percent becomes 300.
            long offset = doc->settings.lyricOffsets[k];
            if (staff->sizePercent)
                offset = offset * staff->sizePercent / 100;
            x->Tag(23, {Short(offset), k});
        }
        x->FlushChunk();
    }
    x->EndList();
    // Braces and brackets are read from one system for the whole score: the view's, or the first
    // one when the view has none. Without a system the export fails.
    ScoreSystem* current = view->location.system;
    if (!current)
        current = doc->firstPage.firstSystem;
    if (!current)
        return 0;
    x->BeginList("grup");
    for (int s = 1; s <= doc->staffCount; ++s)
    {
        const Staff* staff = doc->StaffAt(s);
        const std::uint16_t joins = staff ? staff->settingsB : 0;
        // A group is written when its top staff comes up, so once only. A group of a single staff
        // needs its own flag, since otherwise every staff would count as one.
        if (TopStaffOfBrace(current, doc, s) == s)
        {
            const int bottom = BottomStaffOfBrace(current, doc, s);
            if (bottom > s || (joins & kBraceSingle))
            {
                x->Chunk("stfg", {2, s - 1, bottom - 1});
                x->FlushChunk();
            }
        }
        if (TopStaffOfBracket(current, doc, s) == s)
        {
            const int bottom = BottomStaffOfBracket(current, doc, s);
            if (bottom > s || (joins & kBracketSingle))
            {
                x->Chunk("stfg", {3, s - 1, bottom - 1});
                x->FlushChunk();
            }
        }
    }
    x->EndList();
    x->BeginList("fnts");
    {
        // The user staff size (staff spaces per inch) may be 0: the
        // document's own scale stands in, and without one no size is given.
        double spaces = BcdToDouble(doc->settings.userStaffSizeBcd);
        if (!(spaces > 0))
            spaces = doc->staffScale / 128.0;
        int written = 0;
        auto describe = [&](const win::LOGFONTA* font, std::int32_t nameOffset)
        {
            // The size is in 1440ths of an inch: a height of 256 units is two staff spaces, and
            // with eight spaces to the inch that gives 2 / 8 * 1440 = 360.
            const double height = std::abs(static_cast<double>(font->lfHeight));
            const long size =
                spaces > 0 ? std::lround(std::floor(height / 128.0 / spaces * 1440.0 + 0.5)) : 0;
            // The style is a sum of bits: 1 for a weight above 550, 2 for italic and 4 for
            // underlined.
            const int style = (font->lfWeight > 550 ? 1 : 0) | (font->lfItalic ? 2 : 0) |
                              (font->lfUnderline ? 4 : 0);
            x->Chunk("fntd", {nameOffset, Short(size), 128, -1, style});
            x->Tag(17, {Short(font->lfHeight)});
            x->FlushChunk();
            ++written;
        };
        // The chunks must come in this order, the styles and then the Windows fonts, because
        // FontId counts on it.
        for (int j = 0; j < x->styleCount; ++j)
            if (const win::LOGFONTA* font = DocumentFontLogFont(doc, kQuickFontTable, j))
                describe(font, x->styleOffsets[j]);
        for (int k = 0; k < kNiffWinFontSlots && written < x->fontsPlanned; ++k)
            if (const win::LOGFONTA* font = DocumentFontLogFont(doc, kWinFontTable, k))
                describe(font, x->faceOffsets[k]);
    }
    x->EndList();
    x->Chunk("dflt", {3, 14, 4, 6, 9, 11, 5, 5});
    x->FlushChunk();
    x->EndList();

    // The data section.
    x->BeginList("data");
    int pageNumber = 0;
    for (ScorePage* page = &doc->firstPage; page;
         page = static_cast<ScorePage*>(page->next), ++pageNumber)
    {
        SetViewLocationToPage(view, page);
        // The systems are laid out before the widths below are read from the layout.
        LayoutPageSystems(page, view);
        x->BeginList("page");
        x->Chunk("pghd", {});
        x->Tag(48, {Short(doc->pageWidth)});
        x->Tag(17, {Short(doc->pageHeight)});
        x->FlushChunk();
        for (ScoreSystem* system = page->firstSystem; system;
             system = static_cast<ScoreSystem*>(system->next))
        {
            // A system past the score's last measure holds nothing to write.
            if (system->firstMeasure < 1 || system->firstMeasure > doc->measureCount)
                continue;
            SetViewLocationToSystem(view, system, system->firstMeasure);
            x->BeginList("syst");
            const int width = x->SystemWidth(system);
            x->Chunk("syhd", {});
            x->Tag(1, {Short(system->x + kPageOffset), Short(system->y + kStaffOffset)});
            x->Tag(48, {Short(width)});
            x->Tag(17, {Short(system->staffOffsets ? system->staffOffsets[doc->staffCount] : 0)});
            x->FlushChunk();
            ViewLocation saved;
            // Writing the staves moves the view's location from measure to measure. It is put back
            // before the next system is begun.
            SaveViewLocation(&saved, view);
            for (int s = 1; s <= doc->staffCount; ++s)
            {
                Staff* staff = doc->StaffAt(s);
                if (!staff)
                    continue;
                SetViewLocationInSystem(view, system, s, system->firstMeasure);
                x->ShowExportProgress(pageNumber + 1, system->row + 1, s);
                PumpProgressMessages(view);
                x->BeginList("staf");
                x->Chunk("sthd", {});
                x->Fourcc(3, "pghd");
                // A hidden staff is still written in full and only marked, so no music is lost.
                if (system->IsStaffHidden(s))
                    x->Tag(19, {});
                const int offset = system->staffOffsets ? system->staffOffsets[s] : 0;
                x->Tag(1,
                       {Short(system->x + kPageOffset), Short(system->y + offset + kStaffOffset)});
                x->Tag(48, {Short(width)});
                x->Tag(17, {Short(x->StaffHeight())});
                x->Tag(29, {staff->LineCount()});
                // The number that ties the staff to its part chunk, which was given the same s -
                // 1.
                x->Tag(32, {s - 1});
                if (staff->flags & Staff::kOssiaFlag)
                    x->Tag(30, {0});
                x->FlushChunk();
                for (ScoreObject* o = FirstOf(&staff->staffObjects); o; o = o->next)
                    x->WriteNiffSymbol(o, 0);
                // A system can reach past the score's last measure; the surplus has nothing to
                // write.
                const int last = std::min<int>(system->lastMeasure, doc->measureCount);
                for (int m = system->firstMeasure; m <= last; ++m)
                {
                    // The measure writer and its helpers take the staff, the column and the cell
                    // from the view, so this has to come first.
                    SetViewLocationInSystem(view, system, s, m);
                    x->WriteNiffStaffMeasure(system, s, m);
                }
                x->EndList();
            }
            RestoreViewLocation(&saved);
            x->EndList();
        }
        x->EndList();
    }
    x->EndList();
    // Lines and ties that never ended give their slots back.
    x->ClearSlots(-1);
    // The result of closing the file is the result of the export, so an error that shows up only
    // at the end still counts.
    return x->FinishFile();
}

// ---- the entry ------------------------------------------------------------------

int ExportNiff(ScoreView* view, const char* path)
{
    if (!view || !view->document || !path || !path[0])
        return 0;
    const int staffIndex = view->location.staffIndex;
    const int measureIndex = view->location.measureIndex;
    // The old values of both flags are kept and put back at the end, so an export begun while one
    // was set leaves it set.
    const std::uint8_t wasPlaying = gPlayer.playing;
    gPlayer.playing = 1;
    const std::uint8_t wasBusy = gInterchangeBusy;
    gInterchangeBusy = 1;
    const win::HCURSOR savedCursor = win::SetCursor(gWaitCursor);
    User().StatusText(0, UiText(kStrDone).c_str());
    User().StatusText(1, "");
    User().StatusText(2, "");

    // Written beside the target under another name, then renamed: a failed
    // export leaves no half file, and an earlier file stays as it was.
    const std::string target = win::FindExistingPath(path);
    const std::string partial = target + ".part";
    int result = 0;
    // Without memory the result stays 0 and the way out below is the usual one, with the message
    // and the flags put back.
    auto* exporter = new (std::nothrow) NiffExporter(view);
    if (exporter)
    {
        result = WriteNiffScore(exporter, partial.c_str());
        std::free(exporter->strings);
        exporter->strings = nullptr;
        exporter->stringSize = 0;
        exporter->measureStartTicks.clear();
        // When WriteNiffScore gave up early the file may still be open. It has to be closed before
        // it can be renamed or removed.
        if (exporter->file && !exporter->FinishFile())
            result = 0;
    }
    if (result && std::rename(partial.c_str(), target.c_str()) != 0)
    {
        NoteFileError(errno);
        result = 0;
    }
    if (!result)
        std::remove(partial.c_str());
    User().StatusText(0, UiText(kStrDone).c_str());
    User().StatusText(1, "");
    User().StatusText(2, "");

    gInterchangeBusy = wasBusy;
    gPlayer.playing = wasPlaying;
    win::SetCursor(savedCursor);
    if (!result)
    {
        char format[256] = {};
        LoadInterchangeString(kStrErrorCreatingFile, format, sizeof format);
        // The format's placeholder is replaced by the path, so the two lengths and a closing zero
        // are room enough for the whole message.
        std::string message(std::strlen(format) + std::strlen(path) + 1, '\0');
        std::snprintf(message.data(), message.size(), format, path);
        User().Message(message.c_str(), UiText(kStrNiffExportCaption).c_str(),
                      win::MB_OK | win::MB_ICONERROR);
    }
    delete exporter;
    // The export has moved the view and laid out its pages again, so the old place is restored and
    // the views that share those pages are redrawn.
    SetViewLocation(view, staffIndex, measureIndex);
    RepaintViewsSharingPages(view);
    return result;
}
