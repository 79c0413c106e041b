#pragma once
// The note record's fields and flag bits as the newer file versions store
// them, read through tables built once from the reading rules; inline for
// the load's loop over a voice's records.
#include "model/StaffMeasureRecords.h"
#include "notes/TimedObject.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace note_record_tables
{
inline std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

constexpr std::uint8_t kCrossStaffUnknown = static_cast<std::uint8_t>(-127);

// The notehead kind: the top five bits of the first word, the low three of
// byte 15.
constexpr std::uint8_t kKindBitsOfByte1 = 0xF8;
constexpr std::uint8_t kKindBitsOfByte15 = 0x07;

inline unsigned RawNoteheadKind(const std::uint8_t in[kNoteRecordSize], unsigned byte15)
{
    return static_cast<unsigned>(in[1] >> 3) | (byte15 & 7u) << 5;
}

// The fields a record holds whole, the same in every version but for the
// cross-staff position and for what the version keeps of byte 15.
inline void UnpackWholeFields(const std::uint8_t in[kNoteRecordSize], int version, unsigned byte15,
                              TimedObject* o, NoteRecordLinks* links)
{
    o->releaseDelay = static_cast<std::int16_t>(Get16(in + 8));
    o->attackDelay = static_cast<std::int16_t>(Get16(in + 10));
    o->stemLength = static_cast<std::int16_t>(Get16(in + 12));
    o->tick = Get16(in + 16);
    o->nudge = static_cast<std::int8_t>(in[23]);
    o->durationCode = in[18];
    o->tupletKind = in[20];
    o->tupletActual = static_cast<std::uint8_t>((in[21] >> 4) | (byte15 >> 3 & 1u) << 4);
    o->tupletNormal = static_cast<std::uint8_t>((in[21] & 15u) | (byte15 >> 4 & 1u) << 4);
    o->enclosingTuplet = in[22];
    o->otherStaffPosition = static_cast<std::int8_t>(version < 15 ? kCrossStaffUnknown : in[19]);
    o->velocity = static_cast<std::int8_t>(in[4]);

    links->attachedCount = in[14];
    links->previousInBeam = Get16(in + 24);
    links->nextInBeam = Get16(in + 26);
}

// From this version on every flag bit of the object is one bit of the
// record, whatever the others hold, the notehead kind apart.
constexpr int kFirstPlainFlagsVersion = 36;

// The object's six flag bytes as one word, a byte each.
constexpr int kFlagBytes = 6;
constexpr int kChordSpanShift = 8 * kFlagBytes;

// The record bytes whose bits land in the flag bytes or the chord span.
constexpr int kFlagSources[] = {0, 1, 2, 3, 6, 7, 15};
constexpr int kFlagSourceCount = sizeof kFlagSources / sizeof kFlagSources[0];

struct KindEffect
{
    std::uint64_t flags;
    std::uint8_t kind;
    std::uint8_t forcesPosition;
    std::int8_t position;
};

// What each value of each source byte, and each raw notehead kind, gives
// the object, as the reading rules of the current version give it; and
// where the flag bytes lie in the object, so that each is stored whole.
struct PlainFlagTables
{
    // The six flag bytes, then the chord span.
    std::uint64_t bySource[kFlagSourceCount][256];
    KindEffect byKind[256];
    // Bits of each flag byte that no record sets or clears.
    std::uint8_t kept[kFlagBytes];
    std::uint8_t offset[kFlagBytes];
    // The kept bits of a new note [0] and a new rest [1], as a flag word.
    std::uint64_t newKept[2];
    // False when a flag byte is not one byte of the object's own.
    bool usable;
    // The flag bytes lie in order side by side, all six (kAdjacent) or
    // three and three (kTwoRuns); else each is stored on its own.
    enum Layout : std::uint8_t
    {
        kScattered,
        kAdjacent,
        kTwoRuns
    } layout;
};

// The tables for records of the version; null where the reading rules
// must be run instead (older versions, flag bytes not whole bytes).
const PlainFlagTables* TablesFor(int version);

// The flag word and the chord span of a record.
inline std::uint64_t RecordFlags(const PlainFlagTables& t, const std::uint8_t in[kNoteRecordSize],
                                 const KindEffect& kind)
{
    std::uint64_t flags = kind.flags;
    for (int s = 0; s < kFlagSourceCount; ++s)
        flags |= t.bySource[s][in[kFlagSources[s]]];
    return flags;
}

// UnpackNoteRecord through the tables, on a note or rest just constructed:
// the flag bits no record sets are still the constructor's.
[[gnu::always_inline]] inline void UnpackNew(const PlainFlagTables& t,
                                             const std::uint8_t in[kNoteRecordSize], bool isRest,
                                             TimedObject* o, NoteRecordLinks* links)
{
    const unsigned byte15 = in[15];
    UnpackWholeFields(in, kFirstPlainFlagsVersion, byte15, o, links);
    const KindEffect& kind = t.byKind[RawNoteheadKind(in, byte15)];
    const std::uint64_t flags = RecordFlags(t, in, kind) | t.newKept[isRest ? 1 : 0];
    o->chordSpan = static_cast<std::uint8_t>(flags >> kChordSpanShift);
    o->staffPosition = kind.forcesPosition ? kind.position : static_cast<std::int8_t>(in[5]);
    o->noteheadKind = kind.kind;
    auto* bytes = reinterpret_cast<unsigned char*>(o);
    if constexpr (std::endian::native == std::endian::little)
    {
        if (t.layout == PlainFlagTables::kTwoRuns)
        {
            const std::uint64_t high = flags >> 24;
            std::memcpy(bytes + t.offset[0], &flags, 3);
            std::memcpy(bytes + t.offset[3], &high, 3);
            return;
        }
        if (t.layout == PlainFlagTables::kAdjacent)
        {
            std::memcpy(bytes + t.offset[0], &flags, kFlagBytes);
            return;
        }
    }
    for (int i = 0; i < kFlagBytes; ++i)
        bytes[t.offset[i]] = static_cast<unsigned char>(flags >> 8 * i);
}
} // namespace note_record_tables
