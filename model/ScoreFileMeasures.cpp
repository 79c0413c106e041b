#include "model/ScoreFileMeasures.h"

#include "model/ColumnRetiming.h"
#include "model/FileIO.h"
#include "model/NoteRecordTables.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/SavedObjects.h"
#include "model/ScoreDocument.h"
#include "model/ScoreFile.h"
#include "model/ScoreFileObjects.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/StaffMeasureRecords.h"
#include "notes/AccidentalObject.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "notes/TieObject.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
constexpr std::uint16_t kCellHighMask = 0xFD00;

TimedObject* AsTimed(ScoreObject* object)
{
    return IsNoteOrRest(object) ? static_cast<TimedObject*>(object) : nullptr;
}

// The last note of the chord the object begins or belongs to.
TimedObject* LastOfChord(TimedObject* object)
{
    TimedObject* last = object;
    for (TimedObject* o = AsTimed(object->next); o && o->tick == object->tick; o = AsTimed(o->next))
        last = o;
    return last;
}

TimedObject* FirstOfChord(TimedObject* object)
{
    TimedObject* first = object;
    for (TimedObject* o = AsTimed(object->previous); o && o->tick == object->tick;
         o = AsTimed(o->previous))
        first = o;
    return first;
}

TimedObject* LastInVoice(const StaffMeasure* measure, int voice)
{
    TimedObject* last = nullptr;
    for (TimedObject* o = AsTimed(measure->FirstInVoice(voice)); o; o = AsTimed(o->next))
        last = o;
    return last;
}

// The 1-based place of object among the written ones, 0 when absent. A beam
// partner stands near the note that names it, so the search starts at the
// note's own place and works outwards: each object is written once, so the
// place found is the only one.
std::uint16_t IndexAmong(const std::vector<TimedObject*>& written, std::size_t from,
                         const TimedObject* object)
{
    if (!object)
        return 0;
    const std::size_t n = written.size();
    for (std::size_t step = 0; step <= from || from + step < n; ++step)
    {
        if (from + step < n && written[from + step] == object)
            return static_cast<std::uint16_t>(from + step + 1);
        if (step != 0 && step <= from && written[from - step] == object)
            return static_cast<std::uint16_t>(from - step + 1);
    }
    return 0;
}

// Scratch lists of the record readers and writers, kept between records so
// that a measure costs no heap allocation.
struct VoiceScratch
{
    std::vector<TimedObject*> objects;
    std::vector<TimedObject*> plain;
    std::vector<NoteRecordLinks> links;
    std::vector<void*> memory;
    // Reading: the entries of objects, links and memory that belong to the
    // voice read last (the lists only grow, so are not filled anew).
    std::size_t count = 0;
};

VoiceScratch& Scratch()
{
    static thread_local VoiceScratch scratch;
    return scratch;
}

// The notes and rests of a cell, voice by voice, in chain order.
struct CellVoices
{
    std::vector<TimedObject*> voice[StaffMeasure::kVoices];
};

constexpr int kGatherBatch = 8;

CellVoices* GatheredCells()
{
    static thread_local CellVoices cells[kGatherBatch];
    return cells;
}

// The walk below reads an object's links only; the record written from it
// reads the rest, which is asked for here so that it is on its way while
// the other lanes are walked.
void PrefetchObject(const TimedObject* object)
{
    constexpr std::size_t kLine = 64;
    constexpr std::size_t kSize =
        sizeof(NoteObject) > sizeof(RestObject) ? sizeof(NoteObject) : sizeof(RestObject);
    const auto* bytes = reinterpret_cast<const char*>(object);
    for (std::size_t at = kLine; at < kSize; at += kLine)
        __builtin_prefetch(bytes + at);
    __builtin_prefetch(bytes + kSize - 1);
}

// Walks the voices of the cells side by side, one link of each per round:
// a staff's cells lie apart in the pool, and chains followed one after
// another would wait on memory at every object.
void GatherVoices(StaffMeasure* const* cells, int count, CellVoices* out)
{
    constexpr int kLanes = kGatherBatch * StaffMeasure::kVoices;
    TimedObject* at[kLanes];
    std::vector<TimedObject*>* into[kLanes];
    // The heads of the voices in steps, each step asking for all that the
    // next one reads: the lists, then their first objects.
    ObjectList* lists[kLanes];
    for (int c = 0; c < count && c < kGatherBatch; ++c)
    {
        __builtin_prefetch(cells[c]);
        __builtin_prefetch(reinterpret_cast<const char*>(cells[c]) + sizeof(StaffMeasure) - 1);
    }
    int lanes = 0;
    for (int c = 0; c < count && c < kGatherBatch; ++c)
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
        {
            out[c].voice[v].clear();
            if (ObjectList* list = cells[c]->VoiceField(v))
            {
                __builtin_prefetch(list);
                lists[lanes] = list;
                into[lanes] = &out[c].voice[v];
                ++lanes;
            }
        }
    for (int i = 0; i < lanes; ++i)
        if (ScoreObject* first = lists[i]->next)
            __builtin_prefetch(first);
    int kept = 0;
    for (int i = 0; i < lanes; ++i)
        if (TimedObject* first = AsTimed(lists[i]->next))
        {
            at[kept] = first;
            into[kept] = into[i];
            ++kept;
        }
    lanes = kept;
    while (lanes > 0)
        for (int i = 0; i < lanes;)
        {
            into[i]->push_back(at[i]);
            PrefetchObject(at[i]);
            at[i] = AsTimed(at[i]->next);
            if (at[i])
            {
                ++i;
                continue;
            }
            // A finished lane takes the place of the last one.
            --lanes;
            at[i] = at[lanes];
            into[i] = into[lanes];
        }
}

// A stored place, or none when it is outside the voice's written objects
// or names the object itself.
TimedObject* AtIndex(TimedObject* const* objects, std::size_t count, std::uint16_t index,
                     const TimedObject* self)
{
    if (index < 1 || index > count || objects[index - 1] == self)
        return nullptr;
    return objects[index - 1];
}

// From the note's accidental object, else the document's default.
std::uint16_t NoteAccidentalWord(ScoreDocument* document, ScoreObject* note)
{
    const auto* accidental =
        static_cast<AccidentalObject*>(FindAttachedObject(note, ObjectType::Accidental, 0));
    return accidental ? accidental->FileWord() : DefaultAccidentalWord(document);
}

void InsertAfter(ScoreObject* at, ScoreObject* object)
{
    object->previous = at;
    object->next = at->next;
    if (at->next)
        at->next->previous = object;
    at->next = object;
}

TimedObject* NewTimed(ScoreDocument* document, bool isRest)
{
    if (isRest)
        return RestObject::ConstructForFactory(document->pool->Alloc(sizeof(RestObject)));
    return NoteObject::ConstructForFactory(document->pool->Alloc(sizeof(NoteObject)));
}

// Room for a note or a rest, whichever the record turns out to be.
constexpr std::size_t kTimedRoom = std::max(sizeof(NoteObject), sizeof(RestObject));

TimedObject* ConstructTimed(void* memory, bool isRest)
{
    if (isRest)
        return RestObject::ConstructForFactory(memory);
    return NoteObject::ConstructForFactory(memory);
}

// The rest goes after the last object at or before its tick; a beam that
// ran across its place runs through it.
void InsertPlainRest(ObjectList* list, TimedObject* rest)
{
    ScoreObject* at = list;
    for (TimedObject* o = AsTimed(list->next); o && o->tick <= rest->tick; o = AsTimed(o->next))
        at = o;
    TimedObject* before = AsTimed(at);
    TimedObject* after = AsTimed(at->next);
    InsertAfter(at, rest);
    if (!before || !after)
        return;
    before = FirstOfChord(before);
    if (before->nextInBeam == after && after->previousInBeam == before)
    {
        before->nextInBeam = rest;
        rest->previousInBeam = before;
        rest->nextInBeam = after;
        after->previousInBeam = rest;
    }
}

// A note that holds a tie starts it, and the tie belongs to the voice the
// note stands in (the record's voice nibble is not trusted).
void TakeNoteTies(TimedObject* note, int voice)
{
    for (ScoreObject* o = note->attached->First(); o; o = o->next)
        if (o->typeId == ObjectType::Tie)
        {
            static_cast<TieObject*>(o)->SetVoice(voice);
            note->tieStarts = 1;
        }
}

// A beam that the previous measure carries on joins this voice's first
// object; otherwise the first object's cross-measure flags are dropped.
void JoinBeamFromPrevious(StaffMeasure* previous, int voice, TimedObject* first)
{
    if (!first->beamFromPreviousMeasure)
        return;
    TimedObject* last = previous ? LastInVoice(previous, voice) : nullptr;
    if (last && last->beamToNextMeasure)
    {
        TimedObject* chord = FirstOfChord(last);
        chord->nextInBeam = first;
        first->previousInBeam = chord;
        return;
    }
    first->beamFromPreviousMeasure = 0;
    first->beamToNextMeasure = 0;
    first->beamStartOffset = 0;
}

ScoreObject* FirstAttachedOf(TimedObject* object)
{
    ObjectList* list = object->attached;
    return list && list != kPlaceholderList ? list->next : nullptr;
}

int WriteAttachedList(ScoreFileWriter* out, ScoreDocument* document, ScoreObject* first,
                      int failed)
{
    switch (WriteObjectList(out, document, first))
    {
    case ObjectListResult::Done:
        return 0;
    case ObjectListResult::NoRecord:
        return ScoreMeasureError::WriteWithoutRecord;
    default:
        return failed;
    }
}

int ReadAttachedList(ScoreFileReader* in, ScoreView* view, ObjectList* list, int count,
                     int failed)
{
    ScoreObject* tail = LastInChain(list);
    ScoreObject* const outer = gReadingAttachedOwner;
    gReadingAttachedOwner = list ? list->previous : nullptr;
    const int result = ReadObjectList(in, view, &tail, count, false);
    gReadingAttachedOwner = outer;
    switch (result)
    {
    case ObjectListResult::Done:
        return 0;
    case ObjectListResult::NoRecord:
        return ScoreMeasureError::AttachedUnsupported;
    default:
        return failed;
    }
}

int VerifyAttachedList(ScoreFileReader* in, ScoreView* scratch, int count, int failed)
{
    ScoreObject* tail = nullptr;
    return ReadObjectList(in, scratch, &tail, count, true) == ObjectListResult::Done ? 0 : failed;
}

int ScoreFileMeasuresReadCount(ScoreFileReader* in, int readError, int* count)
{
    std::int16_t value;
    if (!in->I16(&value))
        return readError;
    if (value < 0)
        return ScoreMeasureError::BadCount;
    *count = value;
    return 0;
}
} // namespace

bool RestIsWritten(const StaffMeasure&, int, const ScoreObject* object)
{
    const auto* rest = static_cast<const TimedObject*>(object);
    const bool hasAttached = rest->attached && rest->attached != kPlaceholderList &&
                             rest->attached->next;
    return rest->previousInBeam || rest->nextInBeam || rest->tupletKind != 0 || hasAttached ||
           rest->crossStaff;
}

namespace
{
// A cell's counts and records gathered here and given to the writer a
// piece at a time: one write for many small ones.
class CellBytes
{
  public:
    explicit CellBytes(ScoreFileWriter* out) : out_(out) {}
    // Room for count bytes; what is gathered goes first when they would not
    // fit. Null when that write failed.
    [[gnu::always_inline]] std::uint8_t* Take(std::size_t count)
    {
        if (count > sizeof bytes_ - used_)
            return TakeAfterFlush(count);
        std::uint8_t* at = bytes_ + used_;
        used_ += count;
        return at;
    }
    [[gnu::always_inline]] bool U8(std::uint8_t value)
    {
        std::uint8_t* at = Take(1);
        if (at)
            *at = value;
        return at != nullptr;
    }
    [[gnu::always_inline]] bool U16(std::uint16_t value)
    {
        std::uint8_t* at = Take(2);
        if (at)
        {
            at[0] = static_cast<std::uint8_t>(value);
            at[1] = static_cast<std::uint8_t>(value >> 8);
        }
        return at != nullptr;
    }
    [[gnu::always_inline]] bool I16(std::int16_t value)
    {
        return U16(static_cast<std::uint16_t>(value));
    }
    // What is gathered, to the writer; false when it did not take it all.
    bool Flush()
    {
        const bool written = used_ == 0 || out_->Bytes(bytes_, used_);
        used_ = 0;
        return written;
    }

  private:
    [[gnu::noinline]] std::uint8_t* TakeAfterFlush(std::size_t count)
    {
        if (!Flush())
            return nullptr;
        used_ = count;
        return bytes_;
    }

    ScoreFileWriter* out_;
    std::size_t used_ = 0;
    std::uint8_t bytes_[1024];
};

int WriteCellRecord(ScoreFileWriter* out, ScoreDocument* document, StaffMeasure* measure,
                    const CellVoices& voices)
{
    using namespace ScoreMeasureError;
    CellBytes cell(out);
    if (!cell.U16(measure->clefKey & 0xFFu) ||
        !cell.U16(static_cast<std::uint16_t>(measure->clefKey & kCellHighMask)) ||
        !cell.U8(measure->hideFlags) || !cell.U8(measure->beats) || !cell.U8(measure->beatShift) ||
        !cell.U8(measure->showFlags))
        return WriteCell;
    ScoreObject* firstAttached = measure->FirstAttached();
    const int attached = CountSavedObjects(firstAttached);
    if (attached > INT16_MAX || !cell.I16(static_cast<std::int16_t>(attached)))
        return WriteAttachedCount;
    if (attached != 0)
    {
        if (!cell.Flush())
            return WriteAttachedCount;
        if (int failure = WriteAttachedList(out, document, firstAttached, WriteAttached))
            return failure;
    }

    VoiceScratch& scratch = Scratch();
    std::vector<TimedObject*>& written = scratch.objects;
    std::vector<TimedObject*>& plain = scratch.plain;
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
    {
        // The lists this writing fills; the reading ones are left as they are.
        written.clear();
        plain.clear();
        for (TimedObject* o : voices.voice[voice])
        {
            if (o->typeId == ObjectType::Rest && !RestIsWritten(*measure, voice, o))
                plain.push_back(o);
            else
                written.push_back(o);
        }
        if (!cell.I16(static_cast<std::int16_t>(written.size())))
            return WriteVoiceCount;
        for (std::size_t i = 0; i < written.size(); ++i)
        {
            TimedObject* o = written[i];
            NoteRecordLinks links;
            ScoreObject* const firstOfNote = FirstAttachedOf(o);
            const int attached = firstOfNote ? CountSavedObjects(firstOfNote) : 0;
            if (attached > UINT8_MAX)
                return TooManyAttached;
            links.attachedCount = static_cast<std::uint8_t>(attached);
            if (!o->beamFromPreviousMeasure)
                links.previousInBeam = IndexAmong(written, i, o->previousInBeam);
            if (!LastOfChord(o)->beamToNextMeasure)
                links.nextInBeam = IndexAmong(written, i, o->nextInBeam);
            std::uint8_t* record = cell.Take(kNoteRecordSize);
            if (!record)
                return WriteNote;
            PackNoteRecord(*o, o->typeId == ObjectType::Rest, links, record);
            if (o->accidentalCode != 0 && !cell.U16(NoteAccidentalWord(document, o)))
                return WriteAccidental;
            if (attached != 0)
            {
                if (!cell.Flush())
                    return WriteNote;
                if (int failure =
                        WriteAttachedList(out, document, FirstAttachedOf(o), WriteNoteAttached))
                    return failure;
            }
        }
        if (!cell.I16(static_cast<std::int16_t>(plain.size())))
            return WriteRestCount;
        for (TimedObject* rest : plain)
        {
            std::uint8_t* record = cell.Take(kRestRecordSize);
            if (!record)
                return WriteRest;
            PackRestRecord(*rest, record);
        }
    }
    return cell.Flush() ? 0 : WriteCell;
}
} // namespace

int WriteStaffMeasureRecords(ScoreFileWriter* out, ScoreDocument* document,
                             StaffMeasure* const* cells, int count)
{
    CellVoices* voices = GatheredCells();
    for (int first = 0; first < count; first += kGatherBatch)
    {
        const int batch = count - first < kGatherBatch ? count - first : kGatherBatch;
        GatherVoices(cells + first, batch, voices);
        for (int c = 0; c < batch; ++c)
            if (int failure = WriteCellRecord(out, document, cells[first + c], voices[c]))
                return failure;
    }
    return 0;
}

namespace
{
// The written notes and rests of one voice, count of them (at least one),
// after the voice's list.
int ReadVoiceRecords(ScoreFileReader* in, ScoreDocument* document, StaffMeasure* measure,
                     StaffMeasure* previous, int voice, int count, int version, ReadingView* view,
                     VoiceScratch* scratch, bool* wholeList, bool* onGrid)
{
    using namespace ScoreMeasureError;
    ObjectList* list = measure->VoiceList(voice);
    if (!list)
        return VoiceListMissing;
    ScoreObject* tail = list;
    while (tail->next)
        tail = tail->next;
    *wholeList = tail == list;
    // Each object takes a whole record, so no more can be read than the
    // rest of the file holds: the lists are sized once for those (not
    // cleared first: each entry is written before it is read).
    const std::size_t readable =
        std::min<std::size_t>(static_cast<std::size_t>(count), in->Remaining() / kNoteRecordSize);
    // Saving uses objects too.
    if (scratch->objects.size() < readable || scratch->links.size() < readable ||
        scratch->memory.size() < readable)
    {
        scratch->objects.resize(std::max(scratch->objects.size(), readable));
        scratch->links.resize(std::max(scratch->links.size(), readable));
        scratch->memory.resize(std::max(scratch->memory.size(), readable));
    }
    scratch->count = 0;
    // Held apart from the reader and the lists: the objects' bytes are
    // stored byte by byte, which the compiler must otherwise take as
    // storing into them too.
    TimedObject** const objects = scratch->objects.data();
    NoteRecordLinks* const links = scratch->links.data();
    void* const* const memory = scratch->memory.data();
    // The voice's objects side by side, taken from the pool at once.
    if (!document->pool->AllocRun(kTimedRoom, readable, scratch->memory.data(),
                                  document->pool->keepShadows != 0))
        return NoMemory;
    const note_record_tables::PlainFlagTables* tables = note_record_tables::TablesFor(version);
    // The records from here, ahead of the reader, which is brought up to
    // them before anything else reads from it.
    const std::uint8_t* const start = in->Here();
    const std::uint8_t* here = start;
    const std::uint8_t* const end = start + in->Remaining();
    const auto catchUp = [&] { in->Skip(static_cast<std::size_t>(here - in->Here())); };
    // Any record naming a place in a beam.
    unsigned beamed = 0;
    // Every object so far on the entry grid, in order, outside tuplets (as
    // AlignVoiceTicks checks before it moves anything).
    bool grid = true;
    int lastTick = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
    {
        if (i >= readable || static_cast<std::size_t>(end - here) < kNoteRecordSize)
        {
            catchUp();
            return ReadNote;
        }
        const std::uint8_t* record = here;
        here += kNoteRecordSize;
        const bool isRest = NoteRecordIsRest(record, version);
        TimedObject* object = ConstructTimed(memory[i], isRest);
        NoteRecordLinks& link = links[i];
        if (tables)
            note_record_tables::UnpackNew(*tables, record, isRest, object, &link);
        else
            UnpackNoteRecord(record, version, object, &link);
        objects[i] = object;
        beamed |= link.previousInBeam | link.nextInBeam;
        grid = grid && object->tick % StaffMeasure::kEntryGrid == 0 && object->tick >= lastTick &&
               !object->tupletKind;
        lastTick = object->tick;
        InsertAfter(tail, object);
        tail = object;
        // From the record: the object's flags were just stored byte by byte.
        if (const std::uint8_t accidentalCode = NoteRecordAccidental(record))
        {
            catchUp();
            std::uint16_t word;
            if (!in->U16(&word))
                return version < AccidentalObject::kWordVersion ? ReadOldAccidental
                                                                : ReadAccidental;
            here = in->Here();
            // A rest never carries an accidental.
            if (isRest)
                object->accidentalCode = 0;
            else
            {
                auto* accidental =
                    static_cast<AccidentalObject*>(GetNoteAccidental(object, document));
                if (!accidental)
                    return NoteAttachedMemory;
                accidental->TakeFileWord(word, version);
                accidental->SetCode(accidentalCode);
                accidental->TakeGlyphExtents(document);
            }
        }
        if (link.attachedCount != 0)
        {
            catchUp();
            if (!object->attached || object->attached == kPlaceholderList)
                object->attached = NewObjectList(document, object);
            if (!object->attached)
                return NoteAttachedMemory;
            if (int failure = ReadAttachedList(in, view->Get(), object->attached,
                                               link.attachedCount, ReadNoteAttached))
                return failure;
            here = in->Here();
            TakeNoteTies(object, voice);
        }
    }
    catchUp();
    // The links are null as constructed; a voice without beams keeps them.
    for (std::size_t i = 0; beamed && i < readable; ++i)
    {
        objects[i]->previousInBeam =
            AtIndex(objects, readable, links[i].previousInBeam, objects[i]);
        objects[i]->nextInBeam = AtIndex(objects, readable, links[i].nextInBeam, objects[i]);
    }
    if (readable != 0)
        JoinBeamFromPrevious(previous, voice, objects[0]);
    scratch->count = readable;
    *onGrid = grid;
    return 0;
}
} // namespace

int ReadStaffMeasureRecord(ScoreFileReader* in, ScoreDocument* document, StaffMeasure* measure,
                           StaffMeasure* previous, int version, CellTimes* times)
{
    using namespace ScoreMeasureError;
    std::uint8_t cell[kCellRecordSize];
    if (!in->Bytes(cell, sizeof cell))
        return ReadCell;
    std::uint16_t clefKey =
        static_cast<std::uint16_t>(cell[0] | ((cell[2] | cell[3] << 8) & kCellHighMask));
    if (version < 33)
        clefKey &= static_cast<std::uint16_t>(~StaffMeasure::kSymbolTime);
    measure->clefKey = clefKey;
    measure->hideFlags = cell[4];
    measure->beats = cell[5];
    measure->beatShift = cell[6];
    measure->showFlags = version < 33 ? 0 : cell[7];

    int count = 0;
    if (int failure = ScoreFileMeasuresReadCount(in, ReadAttachedCount, &count))
        return failure;
    const ReadingVersion reading(version);
    ReadingView view(document);
    if (count != 0)
    {
        ObjectList* list = measure->AttachedList();
        if (!list)
            return AttachedListMissing;
        if (int failure = ReadAttachedList(in, view.Get(), list, count, ReadAttached))
            return failure;
    }

    VoiceScratch& scratch = Scratch();
    for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
    {
        if (times)
            times->timed[voice] = false;
        if (int failure = ScoreFileMeasuresReadCount(in, ReadVoiceCount, &count))
            return failure;
        // The objects just read are the whole voice, in order.
        bool wholeList = false;
        bool onGrid = false;
        if (count > 0)
            if (int failure = ReadVoiceRecords(in, document, measure, previous, voice, count,
                                               version, &view, &scratch, &wholeList, &onGrid))
                return failure;

        if (int failure = ScoreFileMeasuresReadCount(in, ReadRestCount, &count))
            return failure;
        if (count == 0)
        {
            // Chords stored off the entry grid come onto it as read; a voice
            // without a list, or read whole and on the grid, needs no walk.
            if (!(wholeList && onGrid) && measure->VoiceField(voice))
                measure->AlignVoiceTicks(voice);
            if (times && wholeList)
                times->timed[voice] =
                    TimePlainVoice(scratch.objects.data(), scratch.count, &times->ends[voice]);
            continue;
        }
        ObjectList* list = measure->VoiceList(voice);
        if (!list)
            return RestListMissing;
        for (int i = 0; i < count; ++i)
        {
            std::uint8_t record[kRestRecordSize];
            if (!in->Bytes(record, sizeof record))
                return ReadRest;
            TimedObject* rest = NewTimed(document, true);
            if (!rest)
                return NoMemory;
            UnpackRestRecord(record, rest);
            InsertPlainRest(list, rest);
        }
        measure->AlignVoiceTicks(voice);
    }
    return 0;
}

int WriteMeasureSection(ScoreFileWriter* out, ScoreDocument* document)
{
    if (!out->Bytes("MUSE", 4))
        return ScoreMeasureError::WriteTag;
    StaffMeasure* cells[kGatherBatch];
    for (int s = 1; s <= document->staffCount; ++s)
        for (int m = 1; m <= document->measureCount; m += kGatherBatch)
        {
            // A batch of the staff's cells, up to the end or a missing one.
            int count = 0;
            while (count < kGatherBatch && m + count <= document->measureCount &&
                   (cells[count] = StaffMeasureAt(document, s, m + count)))
                ++count;
            if (int failure = WriteStaffMeasureRecords(out, document, cells, count))
                return failure;
            if (count < kGatherBatch && m + count <= document->measureCount)
                return ScoreMeasureError::WriteStaffMeasureMissing;
        }
    return 0;
}

int WriteScoreThroughMeasures(ScoreFileWriter* out, ScoreDocument* document,
                              const ScoreSystem& viewSystem)
{
    if (int failure = WriteScoreFront(out, document, viewSystem))
        return failure;
    return WriteMeasureSection(out, document);
}

int ReadMeasureSection(ScoreFileReader* in, ScoreDocument* document, int version,
                       ColumnRetiming* retiming)
{
    bool matches = false;
    if (!in->Tag("MUSE", &matches))
        return ScoreMeasureError::ReadTag;
    if (!matches)
        return ScoreMeasureError::WrongTag;
    // The voices of this cell and of the one before timed as they were read.
    CellTimes times[2];
    // Cells with notes take a list or more each.
    ObjectListRuns lists(document);
    for (int s = 1; s <= document->staffCount; ++s)
    {
        const Staff* staff = StaffOfDocument(document, s);
        // The staff's cells as MeasureAt finds them, looked up once.
        StaffMeasure* const* cells = staff && staff->document ? staff->staffMeasures : nullptr;
        const int reach = cells ? staff->document->measureCapacity : 0;
        StaffMeasure* previous = nullptr;
        for (int m = 1; m <= document->measureCount; ++m)
        {
            StaffMeasure* measure = m < reach ? cells[m] : nullptr;
            if (!measure)
                return ScoreMeasureError::StaffMeasureMissing;
            CellTimes* own = retiming ? &times[m & 1] : nullptr;
            if (int failure = ReadStaffMeasureRecord(in, document, measure, previous, version, own))
            {
                gFileErrorDetail = failure;
                return ScoreMeasureError::StaffMeasureRecord;
            }
            StaffMeasure* lead = m == 1 ? cells[0] : nullptr;
            if (lead)
                lead->Assign(measure);
            if (retiming && m > 1)
                retiming->CellDone(s, m - 1, &times[(m - 1) & 1]);
            if (retiming && m == document->measureCount)
                retiming->CellDone(s, m, own);
            previous = measure;
        }
    }
    return 0;
}

int VerifyMeasureSection(ScoreFileReader* in, int staffCount, int measureCount)
{
    using namespace ScoreMeasureError;
    bool matches = false;
    if (!in->Tag("MUSE", &matches))
        return VerifyReadTag;
    if (!matches)
        return VerifyWrongTag;
    std::uint8_t record[kNoteRecordSize];
    const ReadingVersion reading(kCurrentFileVersion);
    ScratchDocument scratch;
    if (!scratch.View())
        return VerifyAttached;
    for (int s = 1; s <= staffCount; ++s)
        for (int m = 1; m <= measureCount; ++m)
        {
            if (!in->Bytes(record, kCellRecordSize))
                return VerifyCell;
            std::int16_t count;
            if (!in->I16(&count) || count < 0)
                return VerifyAttachedCount;
            if (int failure = VerifyAttachedList(in, scratch.View(), count, VerifyAttached))
                return failure;
            for (int voice = 0; voice < StaffMeasure::kVoices; ++voice)
            {
                if (!in->I16(&count) || count < 0)
                    return VerifyVoiceCount;
                for (int i = 0; i < count; ++i)
                {
                    if (!in->Bytes(record, kNoteRecordSize))
                        return VerifyNote;
                    std::uint16_t word;
                    if (NoteRecordAccidental(record) != 0 && !in->U16(&word))
                        return VerifyAccidental;
                    if (int failure = VerifyAttachedList(in, scratch.View(), record[14],
                                                         VerifyNoteAttached))
                        return failure;
                }
                if (!in->I16(&count) || count < 0)
                    return VerifyRestCount;
                for (int i = 0; i < count; ++i)
                    if (!in->Bytes(record, kRestRecordSize))
                        return VerifyRest;
            }
        }
    return 0;
}
