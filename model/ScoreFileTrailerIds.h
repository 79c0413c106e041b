#pragma once
// The slur ids of the score file ("UIDS"): the slur writer adds one record
// for each slur it writes that hangs on a note or rest; the file carries
// them so that the reader can give every such slur a fresh id, the same
// for all records of one saved id.
#include <cstddef>
#include <cstdint>

struct AnchoredPosition;
class ScoreDocument;
class ScoreFileReader;
class ScoreFileWriter;
class ScoreObject;

constexpr std::size_t kUidsRecordSize = 22;
// Ids are 16-bit numbers: no score holds more slur records than this.
constexpr std::uint32_t kMaxUidsRecords = 65535;

namespace UidsFileError
{
constexpr int WriteTag = 4625;
constexpr int EmptyListWithCount = 4630;
constexpr int ListWithoutCount = 4636;
constexpr int WriteCount = 4640;
constexpr int WriteIdCounter = 4646;
constexpr int WriteRecord = 4657;
constexpr int WrittenDiffers = 4663;

constexpr int ReadCount = 3142;
// More records than the limit.
constexpr int ReadCountRange = 3143;
constexpr int ReadIdCounter = 3147;
// A record not read, more records than the file holds, or a record whose
// id lies past the ids the file handed out.
constexpr int ReadRecord = 3154;

constexpr int VerifyCount = 3888;
constexpr int VerifyCountRange = 3889;
constexpr int VerifyIdCounter = 3892;
constexpr int VerifyRecord = 3896;
} // namespace UidsFileError

struct UidsRecord
{
    std::uint16_t measureIndex = 0;
    // The anchored position's last three words.
    std::uint16_t anchor[3] = {};
    std::int16_t tick = 0;
    std::uint8_t ownerKind = 0;
    std::uint8_t typeId = 0;
    std::uint8_t staffIndex = 0;
    std::uint8_t voice = 0;
    std::int8_t staffPosition = 0;
    std::uint16_t id = 0;
};

// Called by the slur writer for a slur whose anchor note or rest exists.
// The count grows with every call; the record is kept only while the
// list holds fewer than kMaxUidsRecords, so that a list that lost records
// fails the writer's check. The record, valid until the next call; null
// when not kept or when a pointer is null.
const UidsRecord* AddUidsRecord(ScoreObject* object, int staffIndex, int measureIndex, int voice,
                                ScoreObject* anchorNote, const AnchoredPosition* position,
                                std::uint16_t id);
// Emptied after every save.
void ClearUidsRecords();
std::uint32_t UidsRecordCount();

// The tag, the count, the id counter and the records, newest first.
int WriteUidsSection(ScoreFileWriter* out, ScoreDocument* document);
// The body after the tag: every record's object found in the document
// gets the new id of its saved id.
int ReadUidsSection(ScoreFileReader* in, ScoreDocument* document);
int VerifyUidsSection(ScoreFileReader* in);
