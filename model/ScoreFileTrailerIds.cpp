/*
 * Carries slur ids through a save and a load by describing where each slur hangs, since object
 * addresses mean nothing in a file. While saving, AddUidsRecord collects records in a list shared
 * by this code, WriteUidsSection writes them out, and ClearUidsRecords must empty the list before
 * the next save. While loading, a record is unpacked, its saved id is exchanged for a new one
 * through the remap table, and the object is searched for by measure, owner, type and anchor. A
 * record whose object is not found is passed over without an error.
 */
#include "model/ScoreFileTrailerIds.h"

#include "model/AnchoredPosition.h"
#include "model/FileIO.h"
#include "model/IdRemapTable.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "notes/TimedObject.h"

#include <algorithm>
#include <vector>

namespace
{
// These codes stand in the file, so changing one would make slurs in existing scores impossible to
// find. AddUidsRecord writes the note and rest codes; the staff measure code is just understood on
// reading.
constexpr std::uint8_t kOwnerStaffMeasure = 60;
constexpr std::uint8_t kOwnerNote = 56;
constexpr std::uint8_t kOwnerRest = 45;

std::vector<UidsRecord> gUidsList;
// Counted apart from the list so that records dropped at the limit show up as a difference when
// the section is written.
std::uint32_t gUidsCount = 0;

// Places the fields byte by byte, low byte first, so the file does not depend on the layout of the
// struct: measure 300 (0x012C) puts 0x2C in byte 4 and 0x01 in byte 5. Any change here needs the
// same change in Unpack.
void Pack(const UidsRecord& record, std::uint8_t out[kUidsRecordSize])
{
    const auto put16 = [out](std::size_t at, std::uint16_t value)
    {
        out[at] = static_cast<std::uint8_t>(value);
        out[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    // Bytes 0 to 3 and byte 19 belong to no field and keep this zero.
    for (std::size_t i = 0; i < kUidsRecordSize; ++i)
        out[i] = 0;
    put16(4, record.measureIndex);
    for (int i = 0; i < 3; ++i)
        put16(6 + 2 * static_cast<std::size_t>(i), record.anchor[i]);
    put16(12, static_cast<std::uint16_t>(record.tick));
    out[14] = record.ownerKind;
    out[15] = record.typeId;
    out[16] = record.staffIndex;
    out[17] = record.voice;
    out[18] = static_cast<std::uint8_t>(record.staffPosition);
    put16(20, record.id);
}

UidsRecord Unpack(const std::uint8_t bytes[kUidsRecordSize])
{
    const auto get16 = [bytes](std::size_t at)
    { return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)); };
    UidsRecord record;
    record.measureIndex = get16(4);
    for (int i = 0; i < 3; ++i)
        record.anchor[i] = get16(6 + 2 * static_cast<std::size_t>(i));
    record.tick = static_cast<std::int16_t>(get16(12));
    record.ownerKind = bytes[14];
    record.typeId = bytes[15];
    record.staffIndex = bytes[16];
    record.voice = bytes[17];
    // The signed cast brings back positions below zero: -3 is stored as 0xFD and read as -3 again.
    record.staffPosition = static_cast<std::int8_t>(bytes[18]);
    record.id = get16(20);
    return record;
}

// The list that holds the record's object: the staff measure's attached
// objects, or those of the note or rest of the voice with the record's
// tick and staff position. A slur on a rest is found like one on a note.
ObjectList* ListOfRecord(ScoreDocument* document, const UidsRecord& record)
{
    StaffMeasure* staffMeasure =
        StaffMeasureAt(document, record.staffIndex, record.measureIndex);
    if (!staffMeasure)
        return nullptr;
    // Such a record needs no search by voice or tick, because the list belongs to the measure
    // itself.
    if (record.ownerKind == kOwnerStaffMeasure)
        return staffMeasure->AttachedField();
    if (record.ownerKind != kOwnerNote && record.ownerKind != kOwnerRest)
        return nullptr;
    for (ScoreObject* object = staffMeasure->FirstInVoice(record.voice); object;
         object = object->next)
    {
        // The search covers the unbroken run of notes and rests at the start of the voice and
        // gives up at the first other object.
        if (!IsNoteOrRest(object))
            break;
        auto* timed = static_cast<TimedObject*>(object);
        // The tick was stored as a signed word and is compared unsigned: 40000 is held as -25536
        // and turns back into 40000 here. The placeholder stands for an owner without attached
        // objects and must not be walked as a list.
        if (timed->tick == static_cast<std::uint16_t>(record.tick) &&
            timed->staffPosition == record.staffPosition)
            return timed->attached == kPlaceholderList ? nullptr : timed->attached;
    }
    return nullptr;
}

ScoreObject* ObjectOfRecord(ScoreDocument* document, const UidsRecord& record)
{
    ObjectList* list = ListOfRecord(document, record);
    for (ScoreObject* object = list ? list->First() : nullptr; object; object = object->next)
    {
        // The record keeps one byte of the type, so the object's type is cut to the same byte
        // before the two are compared.
        if ((object->typeId & 0xFF) != record.typeId)
            continue;
        const AnchoredPosition* position = object->Anchor();
        // The anchor must match exactly, so slurs have to be identified before anything moves
        // them. Offsets are compared as the unsigned words that were stored: a dx of -5 is 65531
        // on both sides.
        if (position && position->tick == record.anchor[0] &&
            static_cast<std::uint16_t>(position->dx) == record.anchor[1] &&
            static_cast<std::uint16_t>(position->dy) == record.anchor[2])
            return object;
    }
    return nullptr;
}

bool CountFits(const ScoreFileReader* in, std::uint32_t count)
{
    // Dividing avoids the overflow of count times record size. With 65 bytes left, two records of
    // 22 bytes fit and a count of 3 is refused.
    return in->Remaining() / kUidsRecordSize >= count;
}
// Each record's saved id gets a new id on first sight, through the id
// remap table; an id at or above the table's count is a corrupt record.
int ReadUidsRecords(ScoreFileReader* in, ScoreDocument* document, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::uint8_t bytes[kUidsRecordSize];
        if (!in->Bytes(bytes, sizeof bytes))
            return UidsFileError::ReadRecord;
        const UidsRecord record = Unpack(bytes);
        std::uint16_t* newId = IdRemapEntry(record.id);
        if (!newId)
            return UidsFileError::ReadRecord;
        // Zero marks a saved id not seen before, which works because the counter is raised before
        // use and so hands out 1 first. Saved ids 7, 7, 3 become 1, 1, 2, and the two records of
        // id 7 stay together.
        if (*newId == 0)
        {
            // When the ids run out, the record is skipped and its object keeps the id it has; the
            // load itself goes on.
            if (document->nextObjectId >= ScoreDocument::kLastObjectId)
                continue;
            *newId = static_cast<std::uint16_t>(++document->nextObjectId);
        }
        if (ScoreObject* object = ObjectOfRecord(document, record))
            object->SetUid(*newId);
    }
    return 0;
}
} // namespace

const UidsRecord* AddUidsRecord(ScoreObject* object, int staffIndex, int measureIndex, int voice,
                                ScoreObject* anchorNote, const AnchoredPosition* position,
                                std::uint16_t id)
{
    // A call turned away here does not raise the count, so it cannot upset the check in
    // WriteUidsSection. The test for a note or rest also makes the cast below valid.
    if (!object || !anchorNote || !position || !IsNoteOrRest(anchorNote))
        return nullptr;
    // Raised before the limit is tested: call 65536 leaves a count of 65536 beside 65535 records,
    // and WriteUidsSection then returns WrittenDiffers.
    ++gUidsCount;
    if (gUidsList.size() >= kMaxUidsRecords)
        return nullptr;
    const auto* note = static_cast<const TimedObject*>(anchorNote);
    UidsRecord record;
    record.measureIndex = static_cast<std::uint16_t>(measureIndex);
    record.anchor[0] = position->tick;
    record.anchor[1] = static_cast<std::uint16_t>(position->dx);
    record.anchor[2] = static_cast<std::uint16_t>(position->dy);
    record.tick = static_cast<std::int16_t>(note->tick);
    record.ownerKind = note->typeId == ObjectType::Rest ? kOwnerRest : kOwnerNote;
    record.typeId = static_cast<std::uint8_t>(object->typeId);
    record.staffIndex = static_cast<std::uint8_t>(staffIndex);
    record.voice = static_cast<std::uint8_t>(voice);
    record.staffPosition = note->staffPosition;
    record.id = id;
    gUidsList.push_back(record);
    return &gUidsList.back();
}

// List and count are reset together, since WriteUidsSection refuses an empty list with a count and
// a filled list without one.
void ClearUidsRecords()
{
    gUidsList.clear();
    gUidsList.shrink_to_fit();
    gUidsCount = 0;
}

// Includes records that were dropped at the limit, so it can be larger than the number kept.
std::uint32_t UidsRecordCount()
{
    return gUidsCount;
}

int WriteUidsSection(ScoreFileWriter* out, ScoreDocument* document)
{
    if (!out->Bytes("UIDS", 4))
        return UidsFileError::WriteTag;
    if (gUidsList.empty() && gUidsCount != 0)
        return UidsFileError::EmptyListWithCount;
    if (!gUidsList.empty() && gUidsCount == 0)
        return UidsFileError::ListWithoutCount;
    if (!out->U32(gUidsCount))
        return UidsFileError::WriteCount;
    // An empty section ends after its count, without the id counter; the reader and the verifier
    // stop at the same place. With three records the section takes 12 + 3 * 22 = 78 bytes, tag
    // included.
    if (gUidsCount == 0)
        return 0;
    if (!out->U32(document ? document->nextObjectId : 0))
        return UidsFileError::WriteIdCounter;
    std::uint32_t written = 0;
    for (auto record = gUidsList.rbegin(); record != gUidsList.rend(); ++record)
    {
        std::uint8_t bytes[kUidsRecordSize];
        Pack(*record, bytes);
        if (!out->Bytes(bytes, sizeof bytes))
            return UidsFileError::WriteRecord;
        ++written;
    }
    return written == gUidsCount ? 0 : UidsFileError::WrittenDiffers;
}

int ReadUidsSection(ScoreFileReader* in, ScoreDocument* document)
{
    std::uint32_t count = 0;
    if (!in->U32(&count))
        return UidsFileError::ReadCount;
    // The document's id counter is left alone in this case.
    if (count == 0)
        return 0;
    if (count > kMaxUidsRecords)
        return UidsFileError::ReadCountRange;
    std::uint32_t savedCounter = 0;
    if (!in->U32(&savedCounter))
        return UidsFileError::ReadIdCounter;
    // Checked before the table is made, so a count the file cannot hold
    // costs nothing.
    if (!CountFits(in, count))
        return UidsFileError::ReadRecord;
    // Ids run from 1 to the saved counter: the table holds one entry
    // more, so that the newest id is not lost.
    const std::uint64_t largest = count > savedCounter ? count : savedCounter;
    // With 3 records and a saved counter of 10 the table gets 11 entries, for ids 0 to 10. The
    // 64-bit sum keeps a counter of 0xFFFFFFFF from wrapping to 0, and the cap of 0x10000 covers
    // every 16-bit id.
    if (!PrepareIdRemapTable(static_cast<std::uint32_t>(std::min<std::uint64_t>(largest + 1, 0x10000))))
        return UidsFileError::ReadRecord;
    // New ids start again from 1, so this must come before the records are read.
    document->nextObjectId = 0;
    const int result = ReadUidsRecords(in, document, count);
    // Freed before the result is looked at, so a corrupt record does not leave the table behind.
    FreeIdRemapTable();
    return result;
}

// Checks the counts and that the records are there, not what they contain. On success the reader
// stands at the next tag, where VerifyOptionalSections takes over.
int VerifyUidsSection(ScoreFileReader* in)
{
    std::uint32_t count = 0;
    if (!in->U32(&count))
        return UidsFileError::VerifyCount;
    if (count == 0)
        return 0;
    if (count > kMaxUidsRecords)
        return UidsFileError::VerifyCountRange;
    std::uint32_t savedCounter = 0;
    if (!in->U32(&savedCounter))
        return UidsFileError::VerifyIdCounter;
    if (!CountFits(in, count))
        return UidsFileError::VerifyRecord;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::uint8_t bytes[kUidsRecordSize];
        if (!in->Bytes(bytes, sizeof bytes))
            return UidsFileError::VerifyRecord;
    }
    return 0;
}
