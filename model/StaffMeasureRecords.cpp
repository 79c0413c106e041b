/*
 * Packs notes and rests into their fixed-size score file records and reads them back. The by-rules
 * functions move fields one at a time and are the reference; PackNoteRecord and UnpackNoteRecord
 * do the same through tables, built at first use by running those rules on made-up records and
 * objects. If a check during building fails, the calls fall back to the rules. The pack tables
 * depend on the reading tables, which hold where the flag bytes lie in an object. A changed flag
 * rule reaches the tables by itself, but a field outside the flag bytes must be changed in both
 * paths.
 */
#include "model/StaffMeasureRecords.h"

#include "model/NoteRecordTables.h"
#include "model/RecordBytes.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"

#include <bit>
#include <cstring>
#include <new>
#include <random>

using namespace note_record_tables;

namespace
{
// Low byte first, whatever the machine's own byte order: 0x1234 is stored as 0x34, 0x12.
void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// The shift binds tighter than the mask, so this is (value >> bit) & 1.
unsigned BitOf(unsigned value, int bit)
{
    return value >> bit & 1u;
}
} // namespace

void PackNoteRecordByRules(const TimedObject& o, bool isRest, const NoteRecordLinks& links,
                           std::uint8_t out[kNoteRecordSize])
{
    // Several flags are taken from the whole flag bytes by bit position, so the bit order inside
    // those bytes matters here as much as the field names do.
    const unsigned stemByte = o.FlagsB();
    const unsigned graceByte = o.FlagsC();
    const unsigned lastFlags = o.FlagsF();
    const unsigned beamState = o.FlagsA() >> 6;

    // The notehead kind is split: its low five bits go to the top of this word and the rest to the
    // low bits of byte 15. Kind 36 gives 4 here and 1 there.
    const unsigned w0 = (o.noteheadKind & 31u) << 11 | o.crossStaff << 10 | o.soundHidden << 9 |
                        o.stemUp << 8 | BitOf(lastFlags, 1) << 7 | BitOf(lastFlags, 0) << 6 |
                        o.size << 4 | o.accidentalCode << 1 | o.stemOwner;
    const unsigned w1 = BitOf(lastFlags, 7) << 15 | BitOf(lastFlags, 6) << 14 |
                        o.stemHidden << 13 | o.hidden << 12 | BitOf(stemByte, 6) << 11 |
                        o.graceAccented << 10 | o.grace << 9 | o.tremolo << 8 | o.legato << 7 |
                        o.staccato << 6 | o.tieStarts << 5 | o.tieEnds << 4 |
                        o.timbreLess1 << 2 | o.dots;
    // The chord span has six bits here, so a span above 63 loses its high part. The low three bits
    // are those of the second flag byte, unchanged.
    const unsigned w6 = o.crossToAbove << 15 | (o.chordSpan & 63u) << 9 |
                        o.tieHiddenAccidental << 6 | BitOf(stemByte, 5) << 5 |
                        BitOf(graceByte, 3) << 4 | BitOf(graceByte, 2) << 3 | (stemByte & 7u);
    Put16(out + 0, static_cast<std::uint16_t>(w0));
    Put16(out + 2, static_cast<std::uint16_t>(w1));
    out[4] = static_cast<std::uint8_t>(o.velocity);
    out[5] = static_cast<std::uint8_t>(o.staffPosition);
    Put16(out + 6, static_cast<std::uint16_t>(w6));
    Put16(out + 8, static_cast<std::uint16_t>(o.releaseDelay));
    Put16(out + 10, static_cast<std::uint16_t>(o.attackDelay));
    Put16(out + 12, static_cast<std::uint16_t>(o.stemLength));
    out[14] = links.attachedCount;
    // Byte 15 gathers what did not fit elsewhere: two beam bits on top, the rest mark at bit 5,
    // the fifth bit of both tuplet numbers, and the high bits of the kind. A tuplet with actual 17
    // and normal 16 puts 0x18 here and 0x10 in byte 21.
    out[15] = static_cast<std::uint8_t>(beamState << 6 | (isRest ? 1u : 0u) << 5 |
                                        BitOf(o.tupletNormal, 4) << 4 |
                                        BitOf(o.tupletActual, 4) << 3 | (o.noteheadKind >> 5));
    Put16(out + 16, o.tick);
    out[18] = o.durationCode;
    out[19] = static_cast<std::uint8_t>(o.otherStaffPosition);
    out[20] = o.tupletKind;
    out[21] = static_cast<std::uint8_t>((o.tupletActual & 15u) << 4 | (o.tupletNormal & 15u));
    out[22] = o.enclosingTuplet;
    out[23] = static_cast<std::uint8_t>(o.nudge);
    Put16(out + 24, links.previousInBeam);
    Put16(out + 26, links.nextInBeam);
}

namespace
{
// The first flag byte lands in bits 0-7 and the sixth in bits 40-47. SetFlagWord is the exact
// reverse, and the tables use the same order.
std::uint64_t FlagWord(const TimedObject& o)
{
    const std::uint8_t bytes[kFlagBytes] = {o.FlagsA(), o.FlagsB(), o.FlagsC(),
                                            o.FlagsD(), o.FlagsE(), o.FlagsF()};
    std::uint64_t word = 0;
    // The byte is widened before the shift, because a shift of 32 or more would not fit an int.
    for (int i = 0; i < kFlagBytes; ++i)
        word |= std::uint64_t{bytes[i]} << 8 * i;
    return word;
}

void SetFlagWord(TimedObject* o, std::uint64_t word)
{
    o->SetFlagsA(static_cast<std::uint8_t>(word));
    o->SetFlagsB(static_cast<std::uint8_t>(word >> 8));
    o->SetFlagsC(static_cast<std::uint8_t>(word >> 16));
    o->SetFlagsD(static_cast<std::uint8_t>(word >> 24));
    o->SetFlagsE(static_cast<std::uint8_t>(word >> 32));
    o->SetFlagsF(static_cast<std::uint8_t>(word >> 40));
}

// The reading rules applied to the record alone, on a new note.
NoteObject ReadByRules(const std::uint8_t in[kNoteRecordSize])
{
    // The object starts as its constructor leaves it, so bits that the rules do not write show the
    // constructor's values. The links read along with it are dropped.
    NoteObject note;
    NoteRecordLinks links;
    UnpackNoteRecordByRules(in, kCurrentFileVersion, &note, &links);
    return note;
}

// A new note in zeroed memory, so that two of them match byte for byte,
// padding included.
struct ZeroedNote
{
    // The note is built inside this buffer and the pointer refers to it, so a copied ZeroedNote
    // would still point at the first one's bytes.
    alignas(NoteObject) unsigned char bytes[sizeof(NoteObject)] = {};
    NoteObject* note = new (bytes) NoteObject();
    const unsigned char* TimedBytes() const
    {
        return reinterpret_cast<const unsigned char*>(static_cast<const TimedObject*>(note));
    }
};

// The byte of the object that changes, and alone, when its flag byte does.
bool FindFlagOffsets(std::uint8_t offset[kFlagBytes])
{
    // Compares an untouched note with one whose flag byte i was changed, and looks for the
    // differing byte. Fails if a value is not stored as it stands, if more than one place changes,
    // or if nothing changes; the tables are then unusable.
    const ZeroedNote a;
    for (int i = 0; i < kFlagBytes; ++i)
    {
        int found = -1;
        // The two values are complements, so each bit is tried as one and as zero. If the
        // untouched byte happens to equal one of them, the other still shows a difference.
        for (const std::uint8_t value : {0x5A, 0xA5})
        {
            const ZeroedNote b;
            const std::uint64_t clearing = ~(std::uint64_t{0xFF} << 8 * i);
            SetFlagWord(b.note, (FlagWord(*a.note) & clearing) | std::uint64_t{value} << 8 * i);
            for (std::size_t at = 0; at < sizeof(TimedObject); ++at)
            {
                if (a.TimedBytes()[at] == b.TimedBytes()[at])
                    continue;
                // Both rounds have to point to the same byte, so found is kept from the first
                // value to the second.
                if (b.TimedBytes()[at] != value || (found >= 0 && found != static_cast<int>(at)))
                    return false;
                found = static_cast<int>(at);
            }
        }
        if (found < 0)
            return false;
        offset[i] = static_cast<std::uint8_t>(found);
    }
    return true;
}

[[gnu::noinline]] PlainFlagTables BuildPlainFlagTables()
{
    PlainFlagTables t{};
    // An offset is stored in one byte, so the size is tested first; a larger object skips the
    // search and leaves the tables unusable.
    t.usable = sizeof(TimedObject) <= 256 && FindFlagOffsets(t.offset);
    // One source byte varies while the rest of the record is zero, so an entry shows what that
    // byte value gives. The chord span travels in the same word, above the flag bits.
    for (int s = 0; s < kFlagSourceCount; ++s)
        for (unsigned v = 0; v < 256; ++v)
        {
            const int at = kFlagSources[s];
            std::uint8_t record[kNoteRecordSize] = {};
            record[at] = static_cast<std::uint8_t>(v);
            // The kind's bits go through the kind table.
            if (at == 1)
                record[at] &= static_cast<std::uint8_t>(~kKindBitsOfByte1);
            if (at == 15)
                record[at] &= static_cast<std::uint8_t>(~kKindBitsOfByte15);
            const NoteObject o = ReadByRules(record);
            t.bySource[s][v] = FlagWord(o) | std::uint64_t{o.chordSpan} << kChordSpanShift;
        }
    // Covers the 256 raw kinds, split over bytes 1 and 15 as in packing: kind 36 becomes 0x20 in
    // byte 1 and 1 in byte 15. Raw kinds above kLastNoteheadKind get the entry of a note read as
    // kind 0.
    for (unsigned k = 0; k < 256; ++k)
    {
        std::uint8_t record[kNoteRecordSize] = {};
        record[1] = static_cast<std::uint8_t>(k << 3);
        record[15] = static_cast<std::uint8_t>(k >> 5);
        const NoteObject low = ReadByRules(record);
        // The second read differs in the position byte alone. If the position comes out the same
        // for 0 and 0x55, the kind dictates it and the record's byte is ignored.
        record[5] = 0x55;
        const NoteObject high = ReadByRules(record);
        KindEffect& e = t.byKind[k];
        e.flags = FlagWord(low);
        e.kind = low.noteheadKind;
        e.forcesPosition = low.staffPosition == high.staffPosition;
        e.position = low.staffPosition;
    }
    // A bit the rules leave alone keeps a one and a zero alike.
    const std::uint8_t none[kNoteRecordSize] = {};
    // The same empty record is read over an object with all flags set and over one with all flags
    // clear. A bit the rules write ends up equal in both; a bit they leave alone ends as 1 and 0,
    // which is what the mask below picks out.
    std::uint64_t after[2];
    for (int i = 0; i < 2; ++i)
    {
        NoteObject o;
        SetFlagWord(&o, i == 0 ? ~std::uint64_t{0} : 0);
        NoteRecordLinks links;
        UnpackNoteRecordByRules(none, kCurrentFileVersion, &o, &links);
        after[i] = FlagWord(o);
    }
    for (int i = 0; i < kFlagBytes; ++i)
        t.kept[i] = static_cast<std::uint8_t>((after[0] & ~after[1]) >> 8 * i);
    std::uint64_t keptMask = 0;
    for (int i = 0; i < kFlagBytes; ++i)
        keptMask |= std::uint64_t{t.kept[i]} << 8 * i;
    // What a newly made note (index 0) and a newly made rest (index 1) have in the kept bits.
    t.newKept[0] = FlagWord(NoteObject()) & keptMask;
    t.newKept[1] = FlagWord(RestObject()) & keptMask;
    // Tells how the flag bytes lie in the object, so that ObjectFlagWord can copy them in runs.
    // Two runs means bytes 0-2 together and 3-5 together with a break between; adjacent means all
    // six in a row.
    const auto follows = [&t](int i) { return t.offset[i] == t.offset[i - 1] + 1; };
    const bool runs = follows(1) && follows(2) && follows(4) && follows(5);
    t.layout = !runs        ? PlainFlagTables::kScattered
               : follows(3) ? PlainFlagTables::kAdjacent
                            : PlainFlagTables::kTwoRuns;
    return t;
}

const PlainFlagTables& FlagTables()
{
    // Built once, at the first call, and shared from then on. The building must keep to the
    // by-rules functions: a call to UnpackNoteRecord from inside it would enter this
    // initialisation again.
    static const PlainFlagTables tables = BuildPlainFlagTables();
    return tables;
}

// Needs usable tables and a version from kFirstPlainFlagsVersion on. It sets the chord span,
// position, kind and flag bytes; UnpackWholeFields does the rest of the record.
void UnpackPlainFlags(const PlainFlagTables& t, const std::uint8_t in[kNoteRecordSize],
                      TimedObject* o)
{
    const KindEffect& kind = t.byKind[RawNoteheadKind(in, in[15])];
    const std::uint64_t flags = RecordFlags(t, in, kind);
    o->chordSpan = static_cast<std::uint8_t>(flags >> kChordSpanShift);
    // A kind that fixes its position wins over the byte in the record, as it does in the rules.
    o->staffPosition = kind.forcesPosition ? kind.position : static_cast<std::int8_t>(in[5]);
    o->noteheadKind = kind.kind;
    auto* bytes = reinterpret_cast<unsigned char*>(o);
    for (int i = 0; i < kFlagBytes; ++i)
    {
        unsigned char& b = bytes[t.offset[i]];
        auto value = static_cast<unsigned char>(flags >> 8 * i);
        // Bits the record does not carry stay as the object had them, so reading into an object
        // already in use does not reset them.
        if (t.kept[i])
            value = static_cast<unsigned char>(value | (b & t.kept[i]));
        b = value;
    }
}
} // namespace

bool NoteRecordTablesReady()
{
    // The first call builds the tables, so it costs more than later ones.
    return FlagTables().usable;
}

// Null means the caller has to read by the rules, because the version is too old or the tables
// cannot be used. Otherwise the pointer is to the shared static tables and stays valid while the
// program runs.
const PlainFlagTables* note_record_tables::TablesFor(int version)
{
    const PlainFlagTables& t = FlagTables();
    return version >= kFirstPlainFlagsVersion && t.usable ? &t : nullptr;
}

void UnpackNoteRecord(const std::uint8_t in[kNoteRecordSize], int version, TimedObject* o,
                      NoteRecordLinks* links)
{
    const PlainFlagTables& t = FlagTables();
    // Older versions need tests that join several bytes, which the tables for newer records do not
    // hold.
    if (version < kFirstPlainFlagsVersion || !t.usable)
    {
        UnpackNoteRecordByRules(in, version, o, links);
        return;
    }
    UnpackWholeFields(in, version, in[15], o, links);
    UnpackPlainFlags(t, in, o);
}

namespace
{
// The record bytes a note's flag bytes pack into, as one word.
constexpr int kPackedBytes[] = {0, 1, 2, 3, 6, 7, 15};
// Seven bytes, so a packed word uses bits 0-55. Record bytes 0-3 keep their places, byte 6 lies at
// bit 32, byte 7 at bit 40 and byte 15 at bit 48.
constexpr int kPackedCount = sizeof kPackedBytes / sizeof kPackedBytes[0];

std::uint64_t PackedWord(const std::uint8_t record[kNoteRecordSize])
{
    std::uint64_t word = 0;
    for (int b = 0; b < kPackedCount; ++b)
        word |= std::uint64_t{record[kPackedBytes[b]]} << 8 * b;
    return word;
}

// What each value of each flag byte gives those record bytes, as packing by
// the rules gives it.
struct PackTables
{
    // Indexed by flag byte, then by its value; the entry has the layout of PackedWord. Entries of
    // different flag bytes are combined by OR.
    std::uint64_t byFlagByte[kFlagBytes][256];
    bool usable;
};

// Gives the same word as FlagWord, but reads the object's memory at the offsets found earlier.
// Valid only when the tables are usable.
std::uint64_t ObjectFlagWord(const PlainFlagTables& t, const TimedObject& o)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&o);
    std::uint64_t flags = 0;
    // Copying a run puts its first byte in the low bits only on a little-endian machine; others
    // use the byte loop below. The words start at zero because the copies fill just three or six
    // of their bytes.
    if constexpr (std::endian::native == std::endian::little)
    {
        if (t.layout == PlainFlagTables::kTwoRuns)
        {
            std::uint64_t high = 0;
            std::memcpy(&flags, bytes + t.offset[0], 3);
            std::memcpy(&high, bytes + t.offset[3], 3);
            return flags | high << 24;
        }
        if (t.layout == PlainFlagTables::kAdjacent)
        {
            std::memcpy(&flags, bytes + t.offset[0], kFlagBytes);
            return flags;
        }
    }
    for (int i = 0; i < kFlagBytes; ++i)
        flags |= std::uint64_t{bytes[t.offset[i]]} << 8 * i;
    return flags;
}

// The seven record bytes of an object's fields other than its flag bytes.
std::uint64_t PackedFieldBits(const TimedObject& o, bool isRest)
{
    // These fields share record bytes with flags, so they are merged with the table entries by OR
    // and must keep clear of the flag bits. A chord span of 3 gives 0x600, which is 6 in record
    // byte 7.
    const std::uint64_t w6 = (o.chordSpan & 63u) << 9;
    const std::uint64_t byte15 = (isRest ? 1u : 0u) << 5 | BitOf(o.tupletNormal, 4) << 4 |
                                 BitOf(o.tupletActual, 4) << 3 | (o.noteheadKind >> 5);
    return std::uint64_t{(o.noteheadKind & 31u) << 3} << 8 | w6 << 32 | byte15 << 48;
}

// Little-endian, count bytes of the word.
void StoreLittle(std::uint8_t* out, std::uint64_t word, std::size_t count)
{
    // Both branches write the same bytes; the copy is for machines that already hold the word in
    // file order.
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(out, &word, count);
    else
        for (std::size_t i = 0; i < count; ++i)
            out[i] = static_cast<std::uint8_t>(word >> 8 * i);
}

// The record made as four words, each stored whole.
[[gnu::always_inline]] inline void PackByTables(const PackTables& p, const PlainFlagTables& t,
                                                const TimedObject& o, bool isRest,
                                                const NoteRecordLinks& links,
                                                std::uint8_t out[kNoteRecordSize])
{
    using U = std::uint64_t;
    const U flags = ObjectFlagWord(t, o);
    // The OR of the entries is right only if no flag byte's effect depends on another's.
    // BuildPackTables tests that before this is used for real records.
    U bits = PackedFieldBits(o, isRest);
    for (int i = 0; i < kFlagBytes; ++i)
        bits |= p.byFlagByte[i][flags >> 8 * i & 0xFF];
    // Bytes 0-3, 6, 7 and 15 come from bits; the rest are whole fields.
    const U w0 = (bits & 0xFFFFFFFFu) | U{static_cast<std::uint8_t>(o.velocity)} << 32 |
                 U{static_cast<std::uint8_t>(o.staffPosition)} << 40 | (bits >> 32 & 0xFFFFu) << 48;
    // Signed fields are cut to their own width before widening. A delay of -1 must become 0xFFFF;
    // with its sign extended it would fill the fields above it with ones.
    const U w1 = U{static_cast<std::uint16_t>(o.releaseDelay)} |
                 U{static_cast<std::uint16_t>(o.attackDelay)} << 16 |
                 U{static_cast<std::uint16_t>(o.stemLength)} << 32 | U{links.attachedCount} << 48 |
                 (bits >> 48 & 0xFFu) << 56;
    const U w2 = U{o.tick} | U{o.durationCode} << 16 |
                 U{static_cast<std::uint8_t>(o.otherStaffPosition)} << 24 | U{o.tupletKind} << 32 |
                 U{static_cast<std::uint8_t>((o.tupletActual & 15u) << 4 | (o.tupletNormal & 15u))}
                     << 40 |
                 U{o.enclosingTuplet} << 48 | U{static_cast<std::uint8_t>(o.nudge)} << 56;
    const U w3 = U{links.previousInBeam} | U{links.nextInBeam} << 16;
    StoreLittle(out, w0, 8);
    StoreLittle(out + 8, w1, 8);
    StoreLittle(out + 16, w2, 8);
    // The last word holds just the two links. Storing eight bytes would run past the 28-byte
    // record.
    StoreLittle(out + 24, w3, 4);
}

// A note whose every field below its links is random: flag bytes, the
// fields beside them and the padding between.
void Scramble(NoteObject* note, std::mt19937_64* random)
{
    // The scramble starts at releaseDelay and stops at the end of the TimedObject part, so the
    // members before that field and those NoteObject adds stay valid.
    auto* bytes = reinterpret_cast<unsigned char*>(static_cast<TimedObject*>(note));
    const auto from =
        static_cast<std::size_t>(reinterpret_cast<unsigned char*>(&note->releaseDelay) - bytes);
    for (std::size_t at = from; at < sizeof(TimedObject); ++at)
        bytes[at] = static_cast<unsigned char>((*random)());
}

[[gnu::noinline]] PackTables BuildPackTables()
{
    PackTables p{};
    const PlainFlagTables& t = FlagTables();
    // Packing needs the flag byte offsets, so it cannot use tables when reading cannot.
    p.usable = t.usable;
    for (int i = 0; i < kFlagBytes && p.usable; ++i)
        for (unsigned v = 0; v < 256; ++v)
        {
            ZeroedNote z;
            NoteObject& n = *z.note;
            SetFlagWord(&n, std::uint64_t{v} << 8 * i);
            // These fields share bytes with the flags and are added by PackedFieldBits. If the
            // constructor's values stayed, they would be mixed into each entry.
            n.noteheadKind = 0;
            n.chordSpan = 0;
            n.tupletActual = 0;
            n.tupletNormal = 0;
            std::uint8_t record[kNoteRecordSize];
            PackNoteRecordByRules(n, false, {}, record);
            p.byFlagByte[i][v] = PackedWord(record);
        }
    // Packing must be the same bit for bit: each record bit from one bit of
    // the object. Checked on notes whose every field is random.
    std::mt19937_64 random(0x5eed);
    // The seed is fixed, so the outcome is the same on each run. Notes and rests alternate, and a
    // single differing record ends the loop and turns the tables off for the whole run.
    for (int k = 0; k < 512 && p.usable; ++k)
    {
        ZeroedNote z;
        Scramble(z.note, &random);
        const NoteRecordLinks links{static_cast<std::uint8_t>(random()),
                                    static_cast<std::uint16_t>(random()),
                                    static_cast<std::uint16_t>(random())};
        const bool isRest = (k & 1) != 0;
        std::uint8_t rules[kNoteRecordSize];
        std::uint8_t fast[kNoteRecordSize];
        PackNoteRecordByRules(*z.note, isRest, links, rules);
        PackByTables(p, t, *z.note, isRest, links, fast);
        p.usable = std::memcmp(rules, fast, kNoteRecordSize) == 0;
    }
    return p;
}

const PackTables& PackTablesOnce()
{
    // Building this calls FlagTables, which in turn must not use the pack tables, or the two
    // initialisations would wait on each other.
    static const PackTables tables = BuildPackTables();
    return tables;
}
} // namespace

bool NoteRecordPackTablesReady()
{
    return PackTablesOnce().usable;
}

void PackNoteRecord(const TimedObject& o, bool isRest, const NoteRecordLinks& links,
                    std::uint8_t out[kNoteRecordSize])
{
    const PackTables& p = PackTablesOnce();
    // The slow path gives the same record, so callers need not ask whether the tables are ready.
    if (!p.usable)
    {
        PackNoteRecordByRules(o, isRest, links, out);
        return;
    }
    PackByTables(p, FlagTables(), o, isRest, links, out);
}

void UnpackNoteRecordByRules(const std::uint8_t in[kNoteRecordSize], int version, TimedObject* o,
                             NoteRecordLinks* links)
{
    unsigned w0 = Get16(in + 0);
    unsigned w1 = Get16(in + 2);
    unsigned w6 = Get16(in + 6);
    unsigned byte15 = in[15];
    // Before version 33 only the two beam bits of byte 15 count. The rest mark, the fifth tuplet
    // bits and the high kind bits are read as zero, in line with NoteRecordIsRest.
    if (version < 33)
        byte15 &= 0xC0;
    // Bit 7 becomes the parentheses flag below, so files before version 34 come in without
    // parentheses.
    if (version < 34)
        w0 &= ~0x80u;

    // Rebuilds the second flag byte from three words: bits 0-2 as stored, then stemUp, tremolo,
    // cueSlash, breakSecondaryBeams and grace in bits 3 to 7. The version masks below refer to
    // these positions.
    unsigned stemByte = (w0 >> 8 & 1u) << 3 | (w1 >> 8 & 1u) << 4 | (w6 >> 5 & 1u) << 5 |
                        (w1 >> 11 & 1u) << 6 | (w1 >> 9 & 1u) << 7 | (w6 & 7u);
    unsigned graceByte = (w1 >> 10 & 1u) | (w1 >> 13 & 1u) << 1 | (w6 >> 3 & 1u) << 2 |
                         (w6 >> 4 & 1u) << 3;
    unsigned chordSpan = w6 >> 9 & 63u;
    unsigned beamState = byte15 >> 6;
    // For grace notes the accent bit had the opposite sense before version 36: a stored 0 reads as
    // accented. This shows for versions 31 to 35, as the branches below clear the bit for older
    // ones.
    if (version < 36 && (stemByte & 0x80))
        graceByte ^= 1u;
    // Before version 14, bits 8-11 of the second word hold the chord span. Those are the places
    // later used for tremolo, grace, its accent and the secondary beam break, so these four are
    // cleared (0xD0 covers three of them).
    if (version < 14)
    {
        stemByte &= ~0xD0u;
        chordSpan = w1 >> 8 & 15u;
        graceByte &= ~1u;
        beamState = 0;
    }
    else if (version < 31)
    {
        // Versions 14 to 30 drop the same flags but take the chord span from its present place.
        graceByte &= ~1u;
        beamState = 0;
        stemByte &= ~0xD0u;
    }
    // Bit 5 is cueSlash, which is not read before version 23.
    if (version < 23)
        stemByte &= ~0x20u;

    unsigned kind = RawNoteheadKind(in, byte15);
    // Done before the kind is used for the position and stem rules, so an unknown kind behaves as
    // kind 0 throughout.
    if (kind > kLastNoteheadKind)
        kind = 0;
    // Both tests are ranges, so they rest on the order of the kind constants in TimedObject. A
    // kind added between them would be taken in.
    const bool repeatHead =
        kind >= TimedObject::kBeatRepeatHead && kind <= TimedObject::kOneBarRepeatHead;
    const bool stemless =
        kind >= TimedObject::kBeatRepeatHead2 && kind <= TimedObject::kOneBarRepeatHead;

    // The masked byte 15 is passed rather than in[15], so that older files do not bring in bits
    // they did not define.
    UnpackWholeFields(in, version, byte15, o, links);
    o->chordSpan = static_cast<std::uint8_t>(chordSpan);

    o->dots = w1 & 3u;
    o->size = w0 >> 4 & 3u;
    o->staccato = w1 >> 6 & 1u;
    o->legato = w1 >> 7 & 1u;
    // Bit 6 of byte 15 is the beam to the next measure and bit 7 the one from the previous
    // measure.
    o->beamToNextMeasure = beamState & 1u;
    o->beamFromPreviousMeasure = beamState >> 1 & 1u;

    o->beamFan = stemByte & 3u;
    o->flagB2 = stemByte >> 2 & 1u;
    o->stemUp = stemByte >> 3 & 1u;
    o->tremolo = stemByte >> 4 & 1u;
    o->cueSlash = stemByte >> 5 & 1u;
    o->breakSecondaryBeams = stemByte >> 6 & 1u;
    o->grace = stemByte >> 7 & 1u;

    o->graceAccented = graceByte & 1u;
    // A stemless head hides its stem whatever the record says. The table path gets this from the
    // kind's flags, read with the stored bit at zero.
    o->stemHidden = stemless ? 1u : graceByte >> 1 & 1u;
    o->beamsHidden = graceByte >> 2 & 1u;
    o->ownBeamBandHidden = graceByte >> 3 & 1u;

    // Repeat heads sit at -4; the stored position is ignored, which is what
    // KindEffect::forcesPosition records.
    o->staffPosition = repeatHead ? std::int8_t{-4} : static_cast<std::int8_t>(in[5]);
    o->noteheadKind = static_cast<std::uint8_t>(kind);

    o->accidentalCode = NoteRecordAccidental(in);

    o->tieHiddenAccidental = w6 >> 6 & 7u;
    o->timbreLess1 = w1 >> 2 & 3u;
    o->tieEnds = w1 >> 4 & 1u;
    o->tieStarts = w1 >> 5 & 1u;
    o->crossToAbove = w6 >> 15 & 1u;

    // Packing takes this flag, the parentheses and the two flipped-head flags from bits 0, 1, 6
    // and 7 of the last flag byte.
    o->noOwnTimbre = w0 >> 6 & 1u;
    o->parentheses = w0 >> 7 & 1u;
    o->soundHidden = w0 >> 9 & 1u;
    o->crossStaff = w0 >> 10 & 1u;
    o->hidden = w1 >> 12 & 1u;
    o->stemOwner = w0 & 1u;
    o->chordHeadFlipped = w1 >> 14 & 1u;
    o->headFlipped = w1 >> 15 & 1u;
}

void PackRestRecord(const TimedObject& r, std::uint8_t out[kRestRecordSize])
{
    Put16(out, r.tick);
    out[2] = static_cast<std::uint8_t>(r.nudge);
    out[3] = r.durationCode;
    out[4] = r.restOffset;
    out[5] = static_cast<std::uint8_t>(r.staffPosition);
    out[6] = r.tupletKind;
    // The tuplet numbers have five bits, four here and the fifth in byte 9. Actual 17 with normal
    // 16 gives 0x10 here and 0xC0 there, and reading joins them again.
    out[7] = static_cast<std::uint8_t>((r.tupletActual & 15u) << 4 | (r.tupletNormal & 15u));
    out[8] = r.enclosingTuplet;
    out[9] = static_cast<std::uint8_t>(r.dots | r.hidden << 2 | r.size << 4 |
                                       BitOf(r.tupletActual, 4) << 6 |
                                       BitOf(r.tupletNormal, 4) << 7);
}

void UnpackRestRecord(const std::uint8_t in[kRestRecordSize], TimedObject* r)
{
    // Takes no version: the layout is read the same way for every file. Fields that the record
    // does not hold are left as they are, so the caller has to supply an object that is already
    // initialised.
    r->tick = Get16(in);
    r->nudge = static_cast<std::int8_t>(in[2]);
    r->durationCode = in[3];
    r->restOffset = in[4];
    r->staffPosition = static_cast<std::int8_t>(in[5]);
    r->tupletKind = in[6];
    r->tupletActual = static_cast<std::uint8_t>((in[7] >> 4) | (in[9] >> 6 & 1u) << 4);
    r->tupletNormal = static_cast<std::uint8_t>((in[7] & 15u) | (in[9] >> 7 & 1u) << 4);
    r->enclosingTuplet = in[8];
    r->dots = in[9] & 3u;
    r->hidden = in[9] >> 2 & 1u;
    r->size = in[9] >> 4 & 3u;
}
