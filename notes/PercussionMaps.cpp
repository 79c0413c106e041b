/*
 * Decides how a staff's voice treats drum notes and converts both ways between a drum key and its
 * written form: position, head group and hi-hat mark. PasKeyOfNote scans kPasKeyRows from the top,
 * while FindPasReverseEntry searches a table derived from the same rows at compile time, so the
 * two directions agree. SetPercussionNotehead uses that second table to choose a head and, where
 * the entry names a mark, to attach an accent that ChordHiHatMark can find later.
 */
#include "notes/PercussionMaps.h"

#include "model/MemoryPool.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/TextBearingObject.h"
#include "notes/AccentPlacement.h"
#include "notes/NoteServices.h"
#include "notes/PitchModel.h"
#include "notes/TimedObject.h"
#include "view/ScoreView.h"

// Row order matters, because the first match wins. An ordinary head at -5 plays 38 without a mark
// and 37 with one; with the Any row first, 38 could not be reached.
constexpr PasKeyRow kPasKeyRows[] = {
    {0, -9, PasMark::None, 50},     {0, -8, PasMark::None, 48},  {0, -7, PasMark::None, 47},
    {0, -6, PasMark::None, 45},     {0, -5, PasMark::None, 38},  {0, -5, PasMark::Any, 37},
    {0, -4, PasMark::None, 40},     {0, -3, PasMark::None, 43},  {0, -2, PasMark::None, 41},
    {0, -1, PasMark::None, 36},     {0, 0, PasMark::None, 35},   {1, -12, PasMark::None, 52},
    {1, -11, PasMark::None, 55},    {1, -10, PasMark::None, 49}, {1, -9, kOpenHiHatGlyph, 46},
    {1, -9, kClosedHiHatGlyph, 42}, {1, -9, PasMark::None, 57},  {1, -8, PasMark::None, 59},
    {1, -6, PasMark::None, 51},     {1, 1, PasMark::None, 44},   {2, -10, PasMark::None, 81},
    {2, -9, PasMark::None, 67},     {2, -8, PasMark::None, 53},  {2, -7, PasMark::None, 56},
    {2, -6, PasMark::None, 76},     {2, -4, PasMark::None, 77},  {2, 0, PasMark::None, 68},
};
constexpr int kPasKeyRowCount = static_cast<int>(sizeof kPasKeyRows / sizeof kPasKeyRows[0]);

namespace
{
// Indexed by head group, for a position and mark that no row matches: 64 for an ordinary head, 57
// for a cross and 77 for the second group.
constexpr int kDefaultKeys[3] = {64, 57, 77};
// Head kinds that entry gives the cross and the second group, for short
// notes and for half notes and longer.
constexpr std::uint8_t kCrossHead = 2, kLongCrossHead = 12;
constexpr std::uint8_t kSecondHead = 3, kLongSecondHead = 9;
constexpr std::uint8_t kLastShortCode = 10;

constexpr bool RowMatches(const PasKeyRow& row, int group, int position, int mark)
{
    if (row.group != group || row.position != position)
        return false;
    if (row.mark == PasMark::Any)
        return true;
    return row.mark == mark;
}

// The group must be 0, 1 or 2, because it indexes kDefaultKeys when no row matches; PasHeadGroup
// returns no other value.
constexpr int PasKey(int group, int position, int mark)
{
    for (const PasKeyRow& row : kPasKeyRows)
        if (RowMatches(row, group, position, mark))
            return row.key;
    return kDefaultKeys[group];
}

// The entry table is derived from the key table: each key goes where the
// first row that plays it is reached, with the mark that row needs. A row
// that asks for any mark may be shadowed by a mark-less row before it; the
// closed hi-hat mark then reaches it.
struct ReverseTable
{
    PasReverseEntry entries[kPasKeyRowCount] = {};
    int count = 0;
};

constexpr ReverseTable DeriveReverseTable()
{
    ReverseTable table;
    for (const PasKeyRow& row : kPasKeyRows)
    {
        bool known = false;
        for (int i = 0; i < table.count; ++i)
            known = known || table.entries[i].key == row.key;
        if (known)
            continue;
        // Key 37 shows why several marks are tried. At -5 an unmarked head reaches the row for 38
        // first, so glyph 204 is tried next, passes that row by and lands on 37. A row with its
        // own glyph or no mark starts with exactly that.
        const int tries[3] = {row.mark == PasMark::Any ? PasMark::None : row.mark,
                              kClosedHiHatGlyph, kOpenHiHatGlyph};
        for (int mark : tries)
            if (PasKey(row.group, row.position, mark) == row.key)
            {
                table.entries[table.count++] = {row.key, row.position, row.group,
                                                static_cast<std::int16_t>(mark)};
                break;
            }
    }
    return table;
}

constexpr ReverseTable kPasReverse = DeriveReverseTable();
// Stops the build if a new row stays shadowed under each mark tried, or repeats a key already
// listed, since either leaves the derived table short.
static_assert(kPasReverse.count == kPasKeyRowCount, "every key of the map can be entered");

bool IsHiHatMark(int glyph)
{
    return glyph == kOpenHiHatGlyph || glyph == kClosedHiHatGlyph;
}

int HiHatMarkOf(const TimedObject* note)
{
    const ObjectList* list = note->attached;
    // The walk starts after the list head and passes over other accents; the first hi-hat glyph
    // ends it.
    for (const ScoreObject* o = list ? list->next : nullptr; o; o = o->next)
        if (o->typeId == ObjectType::Accent)
        {
            const int glyph = static_cast<const TextBearingObject*>(o)->glyph;
            if (IsHiHatMark(glyph))
                return glyph;
        }
    return 0;
}

ScoreDocument* DocumentOfNote(TimedObject* note, ScoreView* view)
{
    if (view && view->document)
        return view->document;
    // Without a document from the view, the list head's previous link leads to the owner, which is
    // cast only once its type is known to be StaffMeasure.
    ObjectList* head = ListHeadOf(note);
    ScoreObject* owner = head ? head->previous : nullptr;
    if (!owner || owner->typeId != ObjectType::StaffMeasure)
        return nullptr;
    return static_cast<StaffMeasure*>(owner)->Document();
}

// The mark's point on the chord, when the view stands where it can be
// placed.
bool PlaceHiHatMark(TextBearingObject* mark, TimedObject* note, ScoreView* view, win::POINT* at)
{
    // Set before the view is tested, so the mark takes the note's tick even when no point can be
    // worked out.
    mark->anchor.tick = note->tick;
    return view && PlaceAccent(view->location.system, view, view->location.staff, note, at,
                               mark->glyph, note->Voice(view), AccentSource::OwnGlyph);
}

void AddHiHatMark(TimedObject* note, ScoreView* view, int glyph)
{
    ScoreDocument* document = DocumentOfNote(note, view);
    if (!document)
        return;
    auto* mark = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::Accent));
    if (!mark)
        return;
    mark->glyph = static_cast<std::uint16_t>(glyph);
    win::POINT at{};
    const bool placed = PlaceHiHatMark(mark, note, view, &at);
    // The point becomes an anchor only once the mark is accepted, and only if placement succeeded.
    if (InsertUniqueMark(note, document, mark))
    {
        if (placed)
            mark->PointToAnchor(view, &at, &mark->anchor);
        return;
    }
    // A refused mark is still this function's to dispose of; it goes back to the pool only when
    // Detach returns 1.
    if (mark->Detach(view, 0) == 1 && document->pool)
        document->pool->Free(mark);
}
} // namespace

int PercussionMode(int usePercussion, int clef, int channel, int lines)
{
    // Off channel 9 nothing else counts. On it, with percussion in use, a percussion clef gives
    // Pas on five lines (0 is read as five), FixedKey on one and Plain on three, while another
    // clef gives General on five lines and Plain otherwise.
    if (channel != kDrumChannel)
        return PercussionModes::None;
    if (!usePercussion)
        return PercussionModes::Plain;
    if (lines == 0)
        lines = 5;
    if (clef == ClefCode::Percussion || clef == ClefCode::Percussion2)
    {
        if (lines == 1)
            return PercussionModes::FixedKey;
        return lines == 5 ? PercussionModes::Pas : PercussionModes::Plain;
    }
    return lines == 5 ? PercussionModes::General : PercussionModes::Plain;
}

int VoiceChannel(const Staff* staff, int voice)
{
    // A bad voice yields -1, which differs from the drum channel, so PercussionMode answers None
    // for it.
    if (!staff || voice < 0 || voice >= StaffMeasure::kVoices)
        return -1;
    // The mask keeps the timbre index in 0..3 whatever the voice's entry holds.
    return staff->timbres[staff->voiceTimbres[voice] & 3][Staff::kTimbreChannel];
}

int VoiceProgram(const Staff* staff, int voice)
{
    if (!staff || voice < 0 || voice >= StaffMeasure::kVoices)
        return 0;
    return staff->timbres[staff->voiceTimbres[voice] & 3][Staff::kTimbrePatch];
}

int StaffLines(const Staff* staff)
{
    const int lines = staff ? staff->LineCount() : 0;
    return lines ? lines : 5;
}

int StaffPercussionMode(const Staff* staff, int clef, int voice)
{
    if (!staff)
        return PercussionModes::None;
    return PercussionMode(staff->flags & 1, clef, VoiceChannel(staff, voice), StaffLines(staff));
}

int PasHeadGroup(int noteheadKind)
{
    switch (noteheadKind)
    {
    case 2:
    case 6:
    case 12:
        return PasHead::Cross;
    case 3:
    case 9:
        return PasHead::Second;
    default:
        return PasHead::Ordinary;
    }
}

const PasReverseEntry* FindPasReverseEntry(int key)
{
    for (int i = 0; i < kPasReverse.count; ++i)
        if (kPasReverse.entries[i].key == key)
            return &kPasReverse.entries[i];
    return nullptr;
}

int ChordHiHatMark(const TimedObject* note)
{
    if (!note)
        return 0;
    ScoreObject* first = FirstChordNote(const_cast<TimedObject*>(note));
    if (!IsNoteOrRest(first))
        return HiHatMarkOf(note);
    const int tick = static_cast<const TimedObject*>(first)->tick;
    // A mark on one note counts for the whole chord, so the walk covers the notes and rests that
    // share the first note's tick and stops at the first mark found.
    for (ScoreObject* o = first; IsNoteOrRest(o) && static_cast<TimedObject*>(o)->tick == tick;
         o = o->next)
        if (const int mark = HiHatMarkOf(static_cast<TimedObject*>(o)))
            return mark;
    return 0;
}

int PasKeyOfNote(const TimedObject* note)
{
    if (!note)
        return kDefaultKeys[PasHead::Ordinary];
    // A cross head at -9 plays 46 with glyph 203 on its chord, 42 with 204 and 57 with neither.
    return PasKey(PasHeadGroup(note->noteheadKind), note->staffPosition, ChordHiHatMark(note));
}

// Sets the head and mark but not the position; the note must also stand at the entry's position
// for PasKeyOfNote to give the key back.
void SetPercussionNotehead(TimedObject* note, ScoreView* view, int key)
{
    const PasReverseEntry* entry = FindPasReverseEntry(key);
    if (!note || !entry)
        return;
    // Both head kinds of a pair fall in the same group, so the duration does not change the key.
    // Key 46 with durationCode 11 gets head 12, with durationCode 10 head 2, and glyph 203 either
    // way.
    const bool longNote = note->durationCode > kLastShortCode;
    switch (entry->group)
    {
    case PasHead::Cross:
        note->noteheadKind = longNote ? kLongCrossHead : kCrossHead;
        break;
    case PasHead::Second:
        note->noteheadKind = longNote ? kLongSecondHead : kSecondHead;
        break;
    default:
        // An ordinary head is left as it is unless it would change the group.
        if (PasHeadGroup(note->noteheadKind) != PasHead::Ordinary)
            note->noteheadKind = 0;
        break;
    }
    if (entry->mark)
        AddHiHatMark(note, view, entry->mark);
}
