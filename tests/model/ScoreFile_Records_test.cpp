// The packed note and rest records of the staff measures, and the bounded
// reader they and every other record go through.
#include "model/FileIO.h"
#include "model/NoteRecordTables.h"
#include "model/StaffMeasureRecords.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "tests/model/MemoryStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using Record = std::array<std::uint8_t, kNoteRecordSize>;

// Joins two bytes low byte first: 0x34 at offset and 0x12 after it give 0x1234. The shift binds
// tighter than the |, and offset + 1 must still lie inside the record.
std::uint16_t Word(const Record& r, int offset)
{
    return static_cast<std::uint16_t>(r[offset] | r[offset + 1] << 8);
}

// The record starts zeroed, so a bit the packer leaves alone reads as 0 and two packed records can
// be compared directly. Without a links argument the links are value-initialised.
Record Pack(const TimedObject& object, bool isRest = false, NoteRecordLinks links = {})
{
    Record r{};
    PackNoteRecord(object, isRest, links, r.data());
    return r;
}

// A note with every stored field set to something other than its default.
NoteObject BusyNote()
{
    NoteObject n;
    // 35 needs both parts of the split notehead kind: its low five bits are 3 and its high three
    // are 1. A loss of either part shows in the round trip.
    n.noteheadKind = 35;
    n.crossStaff = 1;
    n.soundHidden = 1;
    n.stemUp = 1;
    n.parentheses = 1;
    n.noOwnTimbre = 0;
    n.size = 2;
    n.accidentalCode = 5;
    n.stemOwner = 0;
    n.headFlipped = 1;
    n.chordHeadFlipped = 1;
    n.stemHidden = 1;
    n.hidden = 1;
    n.breakSecondaryBeams = 1;
    n.graceAccented = 1;
    n.grace = 1;
    n.tremolo = 1;
    n.legato = 1;
    n.staccato = 1;
    n.tieStarts = 1;
    n.tieEnds = 1;
    n.timbreLess1 = 3;
    n.dots = 2;
    // Negative values here and in the positions, delays and nudge make a lost sign extension
    // visible.
    n.velocity = -12;
    n.staffPosition = -7;
    n.crossToAbove = 1;
    // The span has six bits in the record, so a value that must round trip has to stay at 63 or
    // below.
    n.chordSpan = 45;
    n.tieHiddenAccidental = 6;
    n.cueSlash = 1;
    n.ownBeamBandHidden = 1;
    n.beamsHidden = 1;
    n.beamFan = 2;
    n.flagB2 = 1;
    // -300 does not fit in one byte, so a delay cut to eight bits would not come back equal.
    n.releaseDelay = -300;
    n.attackDelay = 17;
    n.stemLength = -500;
    n.beamToNextMeasure = 1;
    n.beamFromPreviousMeasure = 1;
    n.tupletActual = 19;
    n.tupletNormal = 17;
    n.tick = 3072;
    n.durationCode = 9;
    n.otherStaffPosition = 5;
    n.tupletKind = 2;
    n.enclosingTuplet = 0x32;
    n.nudge = -3;
    return n;
}

// Compares single fields, so a failure names the one that differs. FlagsD and restOffset are not
// compared, and callers that care about them check them separately.
void ExpectSameStoredFields(const TimedObject& a, const TimedObject& b)
{
    EXPECT_EQ(a.noteheadKind, b.noteheadKind);
    EXPECT_EQ(a.FlagsA(), b.FlagsA());
    EXPECT_EQ(a.FlagsB(), b.FlagsB());
    // Just the low four bits of this byte take part; the upper four may differ without failing the
    // comparison.
    EXPECT_EQ(a.FlagsC() & 15, b.FlagsC() & 15);
    EXPECT_EQ(a.FlagsE(), b.FlagsE());
    EXPECT_EQ(a.FlagsF(), b.FlagsF());
    EXPECT_EQ(a.accidentalCode, b.accidentalCode);
    EXPECT_EQ(a.velocity, b.velocity);
    EXPECT_EQ(a.staffPosition, b.staffPosition);
    EXPECT_EQ(a.chordSpan, b.chordSpan);
    EXPECT_EQ(a.releaseDelay, b.releaseDelay);
    EXPECT_EQ(a.attackDelay, b.attackDelay);
    EXPECT_EQ(a.stemLength, b.stemLength);
    EXPECT_EQ(a.tick, b.tick);
    EXPECT_EQ(a.durationCode, b.durationCode);
    EXPECT_EQ(a.otherStaffPosition, b.otherStaffPosition);
    EXPECT_EQ(a.tupletKind, b.tupletKind);
    EXPECT_EQ(a.tupletActual, b.tupletActual);
    EXPECT_EQ(a.tupletNormal, b.tupletNormal);
    EXPECT_EQ(a.enclosingTuplet, b.enclosingTuplet);
    EXPECT_EQ(a.nudge, b.nudge);
}
} // namespace

TEST(NoteRecord, EveryStoredFieldComesBack)
{
    const NoteObject note = BusyNote();
    // The links are given in member order: attached count 3, previous in beam 7, next in beam 9.
    // Distinct values expose a swap.
    const Record r = Pack(note, false, {3, 7, 9});
    NoteObject back;
    NoteRecordLinks links;
    UnpackNoteRecord(r.data(), 41, &back, &links);
    ExpectSameStoredFields(note, back);
    EXPECT_EQ(links.attachedCount, 3);
    EXPECT_EQ(links.previousInBeam, 7);
    EXPECT_EQ(links.nextInBeam, 9);
    EXPECT_FALSE(NoteRecordIsRest(r.data(), 41));
}

TEST(NoteRecord, FieldsLandOnTheirBits)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*set)(TimedObject&);
        int offset;
        // The exact set of bits expected to change in the 16-bit word at offset, not merely bits
        // that must be included.
        std::uint16_t mask;
    };
    const Case cases[] = {
        {"stem up", [](TimedObject& o) { o.stemUp = 1; }, 0, 1u << 8},
        {"cross staff", [](TimedObject& o) { o.crossStaff = 1; }, 0, 1u << 10},
        {"accidental 5", [](TimedObject& o) { o.accidentalCode = 5; }, 0, 5u << 1},
        {"notehead low bits", [](TimedObject& o) { o.noteheadKind = 3; }, 0, 3u << 11},
        {"hide notehead", [](TimedObject& o) { o.hidden = 1; }, 2, 1u << 12},
        {"grace", [](TimedObject& o) { o.grace = 1; }, 2, 1u << 9},
        {"tie starts", [](TimedObject& o) { o.tieStarts = 1; }, 2, 1u << 5},
        {"dots", [](TimedObject& o) { o.dots = 3; }, 2, 3u},
        {"cross to above", [](TimedObject& o) { o.crossToAbove = 1; }, 6, 1u << 15},
        {"chord span", [](TimedObject& o) { o.chordSpan = 63; }, 6, 63u << 9},
        {"tick", [](TimedObject& o) { o.tick = 0x1234; }, 16, 0x1234},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject plain;
        plain.noOwnTimbre = 0;
        plain.stemOwner = 0;
        // Both notes share the same starting state, so whatever else they store cancels out in the
        // XOR below.
        NoteObject changed = plain;
        c.set(changed);
        const Record a = Pack(plain);
        const Record b = Pack(changed);
        // Equality also catches a field that spills into a neighbour within the word. Accidental 5
        // must change 5 << 1, bits 1 and 3; chord span 63 fills bits 9 to 14, right below cross to
        // above on bit 15.
        EXPECT_EQ(Word(a, c.offset) ^ Word(b, c.offset), c.mask);
    }
    NoteObject high;
    // 0xA5 is 101 00101 in binary: the top three bits, 5, go to the low bits of byte 15, and the
    // other five go to the first word from bit 11 up.
    high.noteheadKind = 0xA5;
    EXPECT_EQ(Pack(high)[15] & 7, 5);
    // Bit 5 of byte 15 carries the rest mark, clear of the three notehead bits.
    EXPECT_EQ(Pack(high, true)[15] & 0x20, 0x20);
}

TEST(NoteRecord, ReadingRulesAndOlderVersions)
{
    struct Case
    {
        const char* name;
        int version;
        std::uint8_t kind;
        bool grace;
        bool graceAccented;
        std::uint8_t expectKind;
        bool expectAccented;
        bool expectRest;
    };
    const Case cases[] = {
        {"current note", 41, 5, false, false, 5, false, false},
        {"unknown head reads as 0", 41, 37, false, false, 0, false, false},
        {"rest bit below 33 ignored", 32, 5, false, false, 5, false, false},
        {"grace accent inverted below 36", 35, 0, true, false, 0, true, false},
        {"grace accent kept from 36", 36, 0, true, false, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NoteObject n;
        n.noteheadKind = c.kind;
        n.grace = c.grace;
        n.graceAccented = c.graceAccented;
        // Each case is packed with the rest mark set, so the version alone decides the next check:
        // 32 must ignore the mark, while 35 and later must report it.
        Record r = Pack(n, true);
        EXPECT_EQ(NoteRecordIsRest(r.data(), c.version), c.version >= 33);
        NoteObject back;
        NoteRecordLinks links;
        UnpackNoteRecord(r.data(), c.version, &back, &links);
        EXPECT_EQ(back.noteheadKind, c.expectKind);
        // An unset accent on a grace note reads as set at version 35 and stays unset at 36. The
        // version 32 case is not a grace note, and its unset accent stays unset, so the inversion
        // depends on grace too.
        EXPECT_EQ(back.graceAccented, c.expectAccented);
    }

    NoteObject parenthesised;
    parenthesised.parentheses = 1;
    NoteObject back;
    NoteRecordLinks links;
    // The temporary record lives until the end of the full expression, so its data pointer stays
    // valid during the call.
    UnpackNoteRecord(Pack(parenthesised).data(), 33, &back, &links);
    EXPECT_EQ(back.parentheses, 0) << "bit 7 of the first word is cleared below 34";

    NoteObject repeat;
    repeat.noteheadKind = TimedObject::kOneBarRepeatHead;
    repeat.staffPosition = 3;
    UnpackNoteRecord(Pack(repeat).data(), 41, &back, &links);
    // The one-bar repeat head overrides what was stored: position 3 comes back as -4, and the stem
    // is hidden although the note did not ask for it.
    EXPECT_EQ(back.staffPosition, -4);
    EXPECT_EQ(back.stemHidden, 1);

    NoteObject crossed = BusyNote();
    // At version 14 these fields are not taken from the record: the stored position 5 gives way to
    // -127, and both beam flags, set in the busy note, come back clear.
    UnpackNoteRecord(Pack(crossed).data(), 14, &back, &links);
    EXPECT_EQ(back.otherStaffPosition, -127);
    EXPECT_EQ(back.beamFromPreviousMeasure | back.beamToNextMeasure, 0);
}

namespace
{
// A note or rest in zeroed storage, so that two built alike match byte for
// byte, padding included; the flag bytes and fields start as preset gives.
template <typename T> struct Blank
{
    // Aligned for T because the object is built in place here. The object pointer refers into this
    // same array, so a Blank should be used where it was made: a copy would still point at the
    // source's bytes.
    alignas(T) unsigned char bytes[sizeof(T)] = {};
    T* object;
    explicit Blank(std::uint64_t preset)
    {
        // Preset 0 keeps what the constructor gives; it does not mean that the flag bytes are all
        // cleared.
        object = new (bytes) T();
        if (preset == 0)
            return;
        // The low six bytes of preset fill the six flag bytes in turn, and the top two fill
        // chordSpan and restOffset. With all bits set, each flag byte becomes 0xFF.
        object->SetFlagsA(static_cast<std::uint8_t>(preset));
        object->SetFlagsB(static_cast<std::uint8_t>(preset >> 8));
        object->SetFlagsC(static_cast<std::uint8_t>(preset >> 16));
        object->SetFlagsD(static_cast<std::uint8_t>(preset >> 24));
        object->SetFlagsE(static_cast<std::uint8_t>(preset >> 32));
        object->SetFlagsF(static_cast<std::uint8_t>(preset >> 40));
        object->chordSpan = static_cast<std::uint8_t>(preset >> 48);
        object->restOffset = static_cast<std::uint8_t>(preset >> 56);
        // Reuses bits 52 to 59, which overlap chordSpan and restOffset, as workA reuses bits 20 to
        // 35 of the flags. The overlap does no harm, since both objects get the same preset.
        object->staffPosition = static_cast<std::int8_t>(preset >> 52);
        object->workA = static_cast<std::uint16_t>(preset >> 20);
    }
};

// The unpack against the reference rules on the same record and object,
// byte for byte over the whole object and the links; false, with the case
// reported, when they differ.
template <typename T>
bool UnpackMatchesRules(const std::uint8_t* record, int version, std::uint64_t preset)
{
    Blank<T> fast(preset);
    Blank<T> rules(preset);
    // Both sides start from the same nonzero links, so a link that one path writes as 0 and the
    // other leaves untouched shows up as a difference.
    NoteRecordLinks fastLinks{1, 2, 3};
    NoteRecordLinks rulesLinks{1, 2, 3};
    // Null for a version without tables, such as 35; the comparison then goes through
    // UnpackNoteRecord even for a new object.
    const note_record_tables::PlainFlagTables* tables = note_record_tables::TablesFor(version);
    // A new object, as a load makes it, goes the load's way.
    if (preset == 0 && tables)
        note_record_tables::UnpackNew(*tables, record, std::is_same_v<T, RestObject>, fast.object,
                                      &fastLinks);
    else
        UnpackNoteRecord(record, version, fast.object, &fastLinks);
    UnpackNoteRecordByRules(record, version, rules.object, &rulesLinks);
    // Compares padding and work fields as well, which holds only because both objects were built
    // in zeroed storage from the same preset.
    if (std::memcmp(fast.bytes, rules.bytes, sizeof fast.bytes) == 0 &&
        fastLinks.attachedCount == rulesLinks.attachedCount &&
        fastLinks.previousInBeam == rulesLinks.previousInBeam &&
        fastLinks.nextInBeam == rulesLinks.nextInBeam)
        return true;
    std::string bytes;
    for (std::size_t i = 0; i < kNoteRecordSize; ++i)
        bytes += " " + std::to_string(record[i]);
    ADD_FAILURE() << "version " << version << ", preset " << preset << ", record" << bytes;
    // Runs after the mismatch is known, to name the field at fault. FlagsC and FlagsD follow in
    // full because the helper masks one and skips the other.
    ExpectSameStoredFields(*rules.object, *fast.object);
    EXPECT_EQ(fast.object->FlagsC(), rules.object->FlagsC());
    EXPECT_EQ(fast.object->FlagsD(), rules.object->FlagsD());
    return false;
}
} // namespace

TEST(NoteRecord, UnpackGivesWhatTheReadingRulesGive)
{
    EXPECT_TRUE(NoteRecordTablesReady()) << "the flag bytes were not found in the object";
    EXPECT_EQ(note_record_tables::TablesFor(35), nullptr);
    EXPECT_NE(note_record_tables::TablesFor(kCurrentFileVersion), nullptr);
    // The fixed seed makes each run draw the same values, so a failure can be repeated. An extra
    // draw shifts all values after it.
    std::mt19937_64 random(20261217);
    auto randomRecord = [&random](Record* r)
    {
        for (std::uint8_t& b : *r)
            b = static_cast<std::uint8_t>(random());
    };
    // Records: every single bit; every bit over a busy record; every raw
    // notehead kind (beyond the known ones too) over random bytes; random.
    std::vector<Record> records;
    for (std::size_t at = 0; at < kNoteRecordSize; ++at)
        for (int bit = 0; bit < 8; ++bit)
        {
            Record single{};
            single[at] = static_cast<std::uint8_t>(1u << bit);
            records.push_back(single);
            Record busy = Pack(BusyNote(), false, {3, 7, 9});
            // XOR clears a bit the busy note has set and sets one it has clear, so both directions
            // are covered.
            busy[at] ^= static_cast<std::uint8_t>(1u << bit);
            records.push_back(busy);
        }
    for (unsigned kind = 0; kind < 256; ++kind)
    {
        NoteObject n = BusyNote();
        n.noteheadKind = static_cast<std::uint8_t>(kind);
        records.push_back(Pack(n));
        Record r;
        randomRecord(&r);
        // Keeps the low three bits of byte 1, which belong to other fields, and puts the kind's
        // low five above them. Kind 0xA5 gives 5 << 3 here and 5 in the low bits of byte 15.
        r[1] = static_cast<std::uint8_t>((r[1] & 7u) | (kind & 31u) << 3);
        r[15] = static_cast<std::uint8_t>((r[15] & ~7u) | kind >> 5);
        records.push_back(r);
    }
    for (int i = 0; i < 300; ++i)
    {
        Record r;
        randomRecord(&r);
        records.push_back(r);
    }
    Record zeros{};
    Record ones;
    ones.fill(0xFF);
    records.push_back(zeros);
    records.push_back(ones);

    // Objects: new ones, and ones whose every flag bit is set or random.
    const std::uint64_t presets[] = {0, ~std::uint64_t{0}, random()};
    int failures = 0;
    // Every version the one-byte version field can name.
    for (int version = 0; version <= 255 && failures < 5; ++version)
        for (const Record& r : records)
            for (const std::uint64_t preset : presets)
            {
                // Each record is read into a note and into a rest, whatever its own rest mark
                // says. The negation adds 1 for a mismatch.
                failures += !UnpackMatchesRules<NoteObject>(r.data(), version, preset);
                failures += !UnpackMatchesRules<RestObject>(r.data(), version, preset);
            }
    EXPECT_EQ(failures, 0);
}

// Packing through the tables writes what packing field by field writes:
// every value of every flag byte over a busy note, a new note and a new
// rest, with the fields beside the flags at their edges, and random links.
TEST(NoteRecord, PackGivesWhatPackingByTheRulesGives)
{
    // Stops the test here, because without the tables both sides would pack field by field and the
    // comparison would prove nothing.
    ASSERT_TRUE(NoteRecordPackTablesReady()) << "packing goes field by field";
    std::mt19937_64 random(20261217);
    int failures = 0;
    auto check = [&failures](const TimedObject& o, bool isRest, NoteRecordLinks links)
    {
        Record fast{};
        Record rules{};
        PackNoteRecord(o, isRest, links, fast.data());
        PackNoteRecordByRules(o, isRest, links, rules.data());
        if (fast == rules)
            return;
        // Details are printed for the first five mismatches; later ones are still counted for the
        // final check.
        if (++failures > 5)
            return;
        std::string bytes;
        for (std::size_t i = 0; i < kNoteRecordSize; ++i)
            bytes += " " + std::to_string(fast[i]) + "/" + std::to_string(rules[i]);
        ADD_FAILURE() << "fast/rules:" << bytes;
    };
    const NoteObject busy = BusyNote();
    const NoteObject plain;
    const RestObject rest;
    const TimedObject* const bases[] = {&busy, &plain, &rest};
    using Setter = void (TimedObject::*)(std::uint8_t);
    const Setter setters[] = {&TimedObject::SetFlagsA, &TimedObject::SetFlagsB,
                              &TimedObject::SetFlagsC, &TimedObject::SetFlagsD,
                              &TimedObject::SetFlagsE, &TimedObject::SetFlagsF};
    for (const TimedObject* base : bases)
        for (const Setter set : setters)
            for (unsigned v = 0; v < 256; ++v)
            {
                NoteObject n;
                // Assigns just the TimedObject part, so a rest's shared fields can be carried by a
                // NoteObject and varied like the others.
                static_cast<TimedObject&>(n) = *base;
                (n.*set)(static_cast<std::uint8_t>(v));
                // Drawn over the full byte range, so values too wide for their packed bits, such
                // as a chord span above 63, must be handled alike by both packers.
                n.noteheadKind = static_cast<std::uint8_t>(random());
                n.chordSpan = static_cast<std::uint8_t>(random());
                n.tupletActual = static_cast<std::uint8_t>(random());
                n.tupletNormal = static_cast<std::uint8_t>(random());
                // Braced initialisers are evaluated left to right, so the three draws keep a fixed
                // order and the links are repeatable.
                const NoteRecordLinks links{static_cast<std::uint8_t>(random()),
                                            static_cast<std::uint16_t>(random()),
                                            static_cast<std::uint16_t>(random())};
                // Odd flag values are packed as rests and even ones as notes, which covers both
                // marks without doubling the loop.
                check(n, (v & 1) != 0, links);
            }
    EXPECT_EQ(failures, 0);
}

TEST(RestRecord, TenBytesRoundTripAndShortReadFails)
{
    RestObject rest;
    rest.tick = 2048;
    rest.nudge = -2;
    rest.durationCode = 10;
    rest.restOffset = 0x5A;
    rest.staffPosition = -6;
    rest.tupletKind = 1;
    rest.tupletActual = 18;
    rest.tupletNormal = 16;
    rest.enclosingTuplet = 0x23;
    rest.dots = 1;
    rest.hidden = 1;
    rest.size = 3;

    MemoryStream stream;
    ASSERT_EQ(rest.Write(&stream), 1);
    // Has to be an ASSERT: the checks below index bytes 7 and 9 and would run past the end of a
    // shorter stream.
    ASSERT_EQ(stream.bytes.size(), kRestRecordSize);
    // The parts occupy separate bits, so they add up: 1 + 4 + 48 + 64 + 128 = 245, or 0xF5. The 3
    // << 4 is the size.
    EXPECT_EQ(stream.bytes[9], 1 | 1 << 2 | 3 << 4 | 1 << 6 | 1 << 7);
    EXPECT_EQ(stream.bytes[7], 0x20);

    RestObject back;
    ASSERT_EQ(back.Read(nullptr, &stream), 1);
    ExpectSameStoredFields(rest, back);
    // Checked on its own because the shared field comparison leaves restOffset out.
    EXPECT_EQ(back.restOffset, 0x5A);

    // Drops the last byte, so the record is one short and the read must report 0 instead of
    // accepting a partial rest.
    MemoryStream shortStream(std::vector<std::uint8_t>(stream.bytes.begin(), stream.bytes.end() - 1));
    RestObject fresh;
    EXPECT_EQ(fresh.Read(nullptr, &shortStream), 0);

    MemoryStream full;
    // Room for nine bytes is one less than the record needs, so the write must return 0.
    full.writeLimit = 9;
    EXPECT_EQ(rest.Write(&full), 0);
}

TEST(ScoreFileReader, EveryReadIsBoundedByWhatIsLeft)
{
    const std::uint8_t bytes[] = {1, 2, 3, 'm', 'U', 's', 'E'};
    ScoreFileReader in(bytes, sizeof bytes);
    std::uint32_t big;
    std::uint16_t word;
    ASSERT_TRUE(in.U16(&word));
    EXPECT_EQ(word, 0x0201);
    // Two of the seven bytes are gone, so the first U32 leaves one and the second must fail. The
    // && tries the second only once the first has succeeded.
    EXPECT_FALSE(in.U32(&big) && in.U32(&big));
    ScoreFileReader again(bytes + 3, 4);
    bool matches = false;
    // Letter case is ignored: the bytes mUsE match MUSE. The return value says whether four bytes
    // could be read, and the match itself is reported through the pointer.
    ASSERT_TRUE(again.Tag("MUSE", &matches));
    EXPECT_TRUE(matches);
    EXPECT_TRUE(again.AtEnd());
    // With nothing left, the tag cannot be read at all, so the call itself returns false.
    EXPECT_FALSE(again.Tag("MUSE", &matches));
    char buffer[8];
    // The limit is the size passed in, not the array behind it: four more bytes exist in memory,
    // but a request for four must fail against the stated three.
    ScoreFileReader partial(bytes, 3);
    EXPECT_FALSE(partial.Bytes(buffer, 4));
    EXPECT_EQ(partial.Remaining(), 3u) << "a failed read consumes nothing";
}
