#pragma once
// The packed records of notes and rests inside a staff measure record of
// the score file: the 28-byte note record (also used for rests that carry
// something) and the 10-byte record of a plain rest.
#include <cstddef>
#include <cstdint>

class TimedObject;

constexpr std::size_t kNoteRecordSize = 28;
constexpr std::size_t kRestRecordSize = 10;
// Notehead kinds above this are not known and read as 0.
constexpr std::uint8_t kLastNoteheadKind = 36;

// What a note record holds besides the object's own fields.
struct NoteRecordLinks
{
    std::uint8_t attachedCount = 0;
    // 1-based places among the voice's written objects, 0 for none.
    std::uint16_t previousInBeam = 0;
    std::uint16_t nextInBeam = 0;
};

void PackNoteRecord(const TimedObject& object, bool isRest, const NoteRecordLinks& links,
                    std::uint8_t out[kNoteRecordSize]);
// The same, field by field; PackNoteRecord packs the flag bytes through
// tables built from it, once.
void PackNoteRecordByRules(const TimedObject& object, bool isRest, const NoteRecordLinks& links,
                           std::uint8_t out[kNoteRecordSize]);
// Whether PackNoteRecord packs through its tables; false where packing by
// the rules is not one record bit for each bit of the object.
bool NoteRecordPackTablesReady();
// Whether the record, as a file of the version stores it, is a rest's.
inline bool NoteRecordIsRest(const std::uint8_t in[kNoteRecordSize], int version)
{
    return version >= 33 && (in[15] & 0x20) != 0;
}
// The record's accidental code, 0 for none, the same in every version.
inline std::uint8_t NoteRecordAccidental(const std::uint8_t in[kNoteRecordSize])
{
    return static_cast<std::uint8_t>(in[0] >> 1 & 7u);
}
// Fills the object's stored fields from the record, with the rules of older
// versions that need nothing but the record itself. Newer versions go
// through tables built, at first use, by UnpackNoteRecordByRules.
void UnpackNoteRecord(const std::uint8_t in[kNoteRecordSize], int version, TimedObject* object,
                      NoteRecordLinks* links);
// The same, bit by bit with every version's reading rules.
void UnpackNoteRecordByRules(const std::uint8_t in[kNoteRecordSize], int version,
                             TimedObject* object, NoteRecordLinks* links);
// Whether UnpackNoteRecord reads newer versions through its tables; false
// only where the flag bytes are not whole bytes of the object.
bool NoteRecordTablesReady();

void PackRestRecord(const TimedObject& rest, std::uint8_t out[kRestRecordSize]);
void UnpackRestRecord(const std::uint8_t in[kRestRecordSize], TimedObject* rest);
