/*
 * Checks how a MidiMessage is built, copied, stored as a record and described in words, on its own
 * and inside a MidiSymbolObject. A record is ten fixed bytes; a message that carries bytes, by its
 * kind or by an envelope transition, adds a count, a second copy of the flags' low byte and the
 * data. Round trips write to a MemoryStream and read from the same one, since it appends at the
 * end and keeps its own read position. Data blocks belong to the document's pool, so calls that
 * may allocate take the document. Two globals, the file version being read and the record
 * document, also steer the record code and must be put back between tests.
 */
#include "MemoryStream.h"
#include "ModelFixture.h"

#include "model/MidiSymbolObject.h"
#include "model/RecordBytes.h"
#include "render/DocumentFonts.h"

#include <cstring>
#include <string>

namespace
{

// The kind lives in bits 4 to 7 of the flags; the other default bits stay. With the default
// 0x1120, kind 6 gives 0x1160 and kind 2 gives 0x1120 again.
constexpr std::uint16_t KindFlags(int kind)
{
    return static_cast<std::uint16_t>((MidiMessage::kDefaultFlags & ~0xf0) | (kind << 4));
}

class MidiMessageTest : public ModelFixture
{
  protected:
    // Both globals outlive a test: an old file version or a pointer to this test's document left
    // here would reach whichever test runs next.
    void TearDown() override
    {
        gReadingFileVersion = kCurrentFileVersion;
        gRecordDocument = nullptr;
    }

    // The kind must be set before the data, because SetData answers -1 for a message whose kind
    // and transition carry no bytes. An empty list skips SetData and leaves a user bytes message
    // without a block.
    MidiMessage UserBytes(std::initializer_list<std::uint8_t> bytes)
    {
        MidiMessage m;
        m.flags = KindFlags(MidiMessage::kKindUserBytes);
        const std::vector<std::uint8_t> data(bytes);
        if (!data.empty())
        {
            EXPECT_EQ(m.SetData(document, data.data(), static_cast<int>(data.size())),
                      static_cast<int>(data.size()));
        }
        return m;
    }
};

TEST_F(MidiMessageTest, DefaultMessage)
{
    MidiMessage* m = AllocMidiMessage(document);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->value, 0);
    EXPECT_EQ(m->flags, 0x1120);
    EXPECT_EQ(m->Kind(), MidiMessage::kKindController);
    EXPECT_EQ(m->destination, 0x0100);
    EXPECT_EQ(m->transitionByte, 16);
    EXPECT_EQ(m->data, nullptr);
    m->value = 5;
    // The message's own address serves only as a non-null mark that Reset must not touch. It is no
    // data block, so it is cleared again before Delete sees the message.
    m->data = reinterpret_cast<std::uint8_t*>(m);
    m->Reset();
    EXPECT_EQ(m->value, 0);
    EXPECT_EQ(m->data, reinterpret_cast<std::uint8_t*>(m)); // Reset leaves the data
    m->data = nullptr;
    MidiMessage::Delete(document, &m);
    EXPECT_EQ(m, nullptr);
}

// Fixes the layout byte by byte, which a round trip alone could not: a matching mistake in Write
// and Read would cancel out there. Words are stored low byte first, so -2 becomes FE FF, and the
// length is 10 + 2 + 3 = 15.
TEST_F(MidiMessageTest, FileFormIsByteExact)
{
    MidiMessage m = UserBytes({0xF0, 0x7E, 0xF7});
    m.value = -2;
    m.flags |= MidiMessage::kSysEx;
    m.destination = 0x0312;
    m.transitionByte = 8;
    m.number = 7;
    MemoryStream stream;
    ASSERT_EQ(m.Write(&stream), 15);
    const std::vector<std::uint8_t> expected = {
        0xFE, 0xFF,       // value
        0x00, 0x03,       // second value: 3 data bytes in its high byte
        0x62, 0x11,       // flags: sys-ex, kind 6, voices
        0x12, 0x03,       // destination
        8,    7,          // transition, number
        3,    0x62,       // count, flags' low byte again
        0xF0, 0x7E, 0xF7, // data
    };
    EXPECT_EQ(stream.bytes, expected);
}

// The written length shows which part of the record is present: 10 when nothing is carried,
// otherwise 12 plus the data, so five user bytes make 17. User bytes without a block go out as a
// plain 10-byte controller, while an empty envelope still writes its count pair and makes 12.
TEST_F(MidiMessageTest, RecordsRoundTrip)
{
    struct Case
    {
        const char* name;
        int kind;
        int transition;
        std::vector<std::uint8_t> data;
        int written;
        int kindRead;
    };
    const Case cases[] = {
        {"controller", MidiMessage::kKindController, 0, {}, 10, 2},
        {"patch change", MidiMessage::kKindPatch, 1, {}, 10, 3},
        {"user bytes", MidiMessage::kKindUserBytes, 0, {1, 2, 3, 4, 5}, 17, 6},
        {"envelope", MidiMessage::kKindController, 2, {9, 8}, 14, 2},
        {"user bytes without bytes", MidiMessage::kKindUserBytes, 0, {}, 10, 2},
        {"envelope without bytes", MidiMessage::kKindController, 2, {}, 12, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MidiMessage m;
        m.value = 100;
        m.number = 64;
        m.flags = KindFlags(c.kind);
        // The transition kind sits above the low four bits of the destination: transition 2 gives
        // 0x0120, the envelope form, which carries bytes even though the kind is a controller.
        m.destination = static_cast<std::uint16_t>(0x0100 | (c.transition << 4));
        if (!c.data.empty())
        {
            ASSERT_EQ(m.SetData(document, c.data.data(), static_cast<int>(c.data.size())),
                      static_cast<int>(c.data.size()));
        }
        MemoryStream stream;
        ASSERT_EQ(m.Write(&stream), c.written);
        ASSERT_EQ(stream.bytes.size(), static_cast<std::size_t>(c.written));
        MidiMessage read;
        ASSERT_EQ(read.Read(document, &stream), &read);
        // Read must use up exactly what Write produced, or the next record in a file would start
        // at the wrong byte.
        EXPECT_EQ(stream.Remaining(), 0u);
        EXPECT_EQ(read.Kind(), c.kindRead);
        EXPECT_EQ(read.value, 100);
        EXPECT_EQ(read.number, 64);
        EXPECT_EQ(read.DataCount(), static_cast<int>(c.data.size()));
        if (!c.data.empty())
        {
            ASSERT_NE(read.data, nullptr);
            // The reader must have made its own block; equal contents alone would also pass if
            // both messages shared one pointer.
            EXPECT_NE(read.data, m.data);
            EXPECT_EQ(std::memcmp(read.data, c.data.data(), c.data.size()), 0);
        }
    }
}

TEST_F(MidiMessageTest, CarryingMessageReadWithoutBytesBecomesController)
{
    // Flags 0x1162 name kind 6, so the count pair is expected and present, but the count is 0. The
    // record is still accepted, and the kind falls back to controller so that no carrying message
    // is left without a block.
    const std::vector<std::uint8_t> bytes = {0, 0, 0, 0, 0x62, 0x11, 0, 1, 16, 0, 0, 0x62};
    MemoryStream stream(bytes);
    MidiMessage read;
    ASSERT_NE(read.Read(document, &stream), nullptr);
    EXPECT_EQ(read.Kind(), MidiMessage::kKindController);
    EXPECT_EQ(read.data, nullptr);
}

// The flags' low byte is stored twice; when its second copy names a kind
// that carries nothing, the bytes are still read past and no block stays.
TEST_F(MidiMessageTest, RepeatedLowByteThatCarriesNothingKeepsNoBlock)
{
    // The first copy of the low byte, 0x62, names kind 6 and makes the reader expect three data
    // bytes; the second, 0x22, names kind 2 and wins. The final 0xEE lies outside the record and
    // shows where reading stopped.
    const std::vector<std::uint8_t> bytes = {0,  0, 0, 3, 0x62, 0x11, 0, 1, 16,
                                             0,  3, 0x22, 0xB0, 7, 100, 0xEE};
    MemoryStream stream(bytes);
    MidiMessage read;
    ASSERT_NE(read.Read(document, &stream), nullptr);
    EXPECT_EQ(read.Kind(), MidiMessage::kKindController);
    EXPECT_EQ(read.data, nullptr);
    EXPECT_EQ(stream.Remaining(), 1u) << "the three data bytes were read past";
    MemoryStream out;
    // Ten bytes, not twelve or more: once the kind is a controller, the count that was read no
    // longer adds anything to the record.
    EXPECT_EQ(read.Write(&out), 10);
}

// The full record is 10 + 2 + 4 = 16 bytes. Lengths 0, 5 and 9 cut the fixed part, 10 and 11 the
// count pair, 13 and 15 the data, so a failure is met at each stage, and no half-filled block may
// stay in the message.
TEST_F(MidiMessageTest, TruncatedRecordsFail)
{
    MidiMessage m = UserBytes({1, 2, 3, 4});
    MemoryStream good;
    ASSERT_EQ(m.Write(&good), 16);
    for (std::size_t keep : {0u, 5u, 9u, 10u, 11u, 13u, 15u})
    {
        SCOPED_TRACE(keep);
        MemoryStream stream(
            std::vector<std::uint8_t>(good.bytes.begin(), good.bytes.begin() + keep));
        MidiMessage read;
        EXPECT_EQ(read.Read(document, &stream), nullptr);
        EXPECT_EQ(read.data, nullptr);
    }
    MemoryStream full;
    // Twelve bytes leave room for the fixed part and the count pair but not for the data. Write
    // then reports 0 rather than the number of bytes that did fit.
    full.writeLimit = 12;
    EXPECT_EQ(m.Write(&full), 0);
}

// The same ten bytes are read under two file versions. Below version 35 a patch change's second
// value is dropped to 0; from 35 on the stored 77 is kept.
TEST_F(MidiMessageTest, OldPatchChangeLosesItsSecondValue)
{
    for (int version : {34, 35})
    {
        SCOPED_TRACE(version);
        MidiMessage m;
        m.flags = KindFlags(MidiMessage::kKindPatch);
        m.secondValue = 77;
        MemoryStream stream;
        ASSERT_EQ(m.Write(&stream), 10);
        gReadingFileVersion = static_cast<std::uint16_t>(version);
        MidiMessage read;
        ASSERT_NE(read.Read(document, &stream), nullptr);
        EXPECT_EQ(read.secondValue, version < 35 ? 0 : 77);
    }
}

// SetDataCount records a count of 4 while no block exists. CopyFrom has nothing to copy, so it
// turns the target into a controller and changes the source as well, which means that the source
// of a copy is not read-only.
TEST_F(MidiMessageTest, CopyingACountWithoutBlockMakesControllers)
{
    MidiMessage source;
    source.flags = KindFlags(MidiMessage::kKindUserBytes);
    source.SetDataCount(4);
    MidiMessage target;
    target.CopyFrom(document, &source);
    EXPECT_EQ(target.Kind(), MidiMessage::kKindController);
    EXPECT_EQ(source.Kind(), MidiMessage::kKindController);
    EXPECT_EQ(target.DataCount(), 0);
    EXPECT_EQ(target.data, nullptr);
}

// Writing 99 through each copy must leave the source's first byte at 1. Both Assign and CopyFrom
// therefore have to allocate from the document's pool instead of handing over the pointer.
TEST_F(MidiMessageTest, AssignAndCopyGiveOwnBlocks)
{
    MidiMessage source = UserBytes({1, 2, 3, 4, 5});
    MidiMessage assigned;
    assigned.Assign(document, &source);
    MidiMessage copied;
    copied.CopyFrom(document, &source);
    for (MidiMessage* m : {&assigned, &copied})
    {
        ASSERT_NE(m->data, nullptr);
        EXPECT_NE(m->data, source.data);
        EXPECT_EQ(m->DataCount(), 5);
        EXPECT_TRUE(pool->Owns(m->data));
        m->data[0] = 99;
    }
    EXPECT_EQ(source.data[0], 1);
}

// A count has one byte in the record, so 255 is the most that SetData takes. A refusal of 256
// leaves the earlier count of 2 in place, and 255 bytes no longer fit the first block, so a new
// one is made.
TEST_F(MidiMessageTest, SetDataRules)
{
    const std::uint8_t bytes[300] = {7, 7, 7};
    MidiMessage controller;
    EXPECT_EQ(controller.SetData(document, bytes, 3), -1); // carries nothing
    MidiMessage m = UserBytes({1, 2, 3, 4});
    std::uint8_t* block = m.data;
    EXPECT_EQ(m.SetData(document, bytes, 2), 2);
    EXPECT_EQ(m.data, block); // fits: copied in place
    EXPECT_EQ(m.SetData(document, bytes, 256), -1);
    EXPECT_EQ(m.DataCount(), 2);
    EXPECT_EQ(m.SetData(document, bytes, 255), 255);
    EXPECT_NE(m.data, block);
    EXPECT_EQ(m.SetData(document, nullptr, 2), -1);
    m.destination = 0x0120; // envelope transition
    // Setting zero bytes is refused, and it also strips what made the message a carrying one: both
    // the kind and the envelope transition in the destination are reset.
    EXPECT_EQ(m.SetData(document, bytes, 0), -1);
    EXPECT_EQ(m.Kind(), MidiMessage::kKindController);
    EXPECT_EQ(m.TransitionKind(), 0);
}

// A note packs two numbers into value and ignores number: (90 << 8) | 60 prints 60 from the low
// byte and 90 from the high byte. Pedal controllers add ON or OFF by their value, and a controller
// without a name gives "RTC".
TEST_F(MidiMessageTest, Descriptions)
{
    struct Case
    {
        const char* name;
        int kind;
        int number;
        int value;
        const char* kindText;
        const char* valueText;
    };
    const Case cases[] = {
        {"note", 0, 0, (90 << 8) | 60, "Note on & off (60)=90", ""},
        {"key pressure", 1, 61, 30, "Key Pressure (61)=30", ""},
        {"sustain off", 2, 64, 0, "Realtime controller (64)=0", "Sustain Pedal OFF"},
        {"soft pedal on", 2, 67, 1, "Realtime controller (67)=1", "Soft Pedal ON"},
        {"volume", 2, 7, 100, "Realtime controller (7)=100", "Volume"},
        {"unnamed controller", 2, 20, 5, "Realtime controller (20)=5", "RTC"},
        {"channel pressure", 4, 0, 12, "Channel Pressure = 12", ""},
        {"pitch wheel", 5, 0, -300, "Pitch wheel = -300", ""},
        {"user bytes", 6, 0, 0, "User bytes", ""},
    };
    MidiSymbolObject symbol;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        symbol.message.flags = KindFlags(c.kind);
        symbol.message.number = static_cast<std::uint8_t>(c.number);
        symbol.message.value = static_cast<std::int16_t>(c.value);
        char kind[128];
        char value[128];
        // One size is passed for two buffers, so kind and value must be equally long.
        DescribeMidiMessage(&symbol, view.get(), kind, value, sizeof kind);
        EXPECT_STREQ(kind, c.kindText);
        EXPECT_STREQ(value, c.valueText);
    }
    EXPECT_STREQ(ControllerName(127), "POLY Mode ON");
    EXPECT_EQ(ControllerName(2), nullptr);
}

// A patch change names its patch from the channel of the object's voice
// on the view's staff; on the drum channel under a percussion clef the kind
// says so. Without a staff measure only the kind's name is given.
TEST_F(MidiMessageTest, PatchChangesNameThePatchOfTheStaffsChannel)
{
    struct Case
    {
        const char* name;
        int channel;
        int clef;
        int value;
        const char* kindText;
        const char* valueText;
    };
    const Case cases[] = {
        {"program 1", 0, 0, 0, "Patch change = 0", "Acoustic Grand Piano"},
        {"program 2", 3, 3, 1, "Patch change = 1", "Bright Acoustic Piano"},
        {"drums under a treble clef", 9, 0, 25, "Patch change = 25", "Percussion  25"},
        {"drums under a percussion clef", 9, 5, 25, "Patch change (Percussion) = 25",
         "Percussion  25"},
        {"drums under the other percussion clef", 9, 15, 0, "Patch change (Percussion) = 0",
         "Percussion"},
    };
    MidiSymbolObject symbol;
    symbol.message.flags = KindFlags(MidiMessage::kKindPatch);
    char kind[128];
    char value[128];
    // The value is set, yet the text stays a bare "Patch change": without a staff there is no
    // channel from which to name patch 3.
    symbol.message.value = 3;
    DescribeMidiMessage(&symbol, view.get(), kind, value, sizeof kind);
    EXPECT_STREQ(kind, "Patch change") << "the name alone without a staff measure";
    EXPECT_STREQ(value, "");

    StandAt(1, 1);
    Staff* staff = document->StaffAt(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The low two bits of the voice's entry pick one of the staff's timbre rows, and the
        // channel is written to that row. Channels count from 0, so 9 is the drum channel.
        staff->timbres[staff->voiceTimbres[0] & 3][Staff::kTimbreChannel] =
            static_cast<std::uint8_t>(c.channel);
        // The clef shares its word with other bits, so only the bits under the clef mask are
        // replaced.
        MeasureOf(1, 1)->clefKey = static_cast<std::uint16_t>(
            (MeasureOf(1, 1)->clefKey & ~StaffMeasure::kClefMask) | c.clef);
        symbol.message.value = static_cast<std::int16_t>(c.value);
        DescribeMidiMessage(&symbol, view.get(), kind, value, sizeof kind);
        EXPECT_STREQ(kind, c.kindText);
        EXPECT_STREQ(value, c.valueText);
    }
}

// A symbol's record is a 24-byte text part followed by the message. Write returns only the
// message's 15 bytes (10 + 2 + 3), so its result is not the length of the whole record.
TEST_F(MidiMessageTest, SymbolRecordRoundTripAndFailedTextRecord)
{
    win::LOGFONTA font{};
    std::strcpy(font.lfFaceName, "Arial");
    font.lfHeight = -32;
    ASSERT_EQ(SetDocumentFontLogFont(document, kQuickFontTable, 1, &font), 1);
    // Write is given a stream but no document, so the document is set here before the first record
    // is written.
    gRecordDocument = document;

    auto* symbol = document->NewObject<MidiSymbolObject>();
    ASSERT_NE(symbol, nullptr);
    symbol->fontSlot = 1;
    symbol->message.flags = KindFlags(MidiMessage::kKindUserBytes);
    const std::uint8_t bytes[] = {0x90, 60, 100};
    ASSERT_EQ(symbol->message.SetData(document, bytes, 3), 3);
    MemoryStream stream;
    EXPECT_EQ(symbol->Write(&stream), 15);
    EXPECT_EQ(stream.bytes.size(), 24u + 15u);
    auto* read = document->NewObject<MidiSymbolObject>();
    ASSERT_EQ(read->Read(view.get(), &stream), 1);
    ASSERT_NE(read->message.data, nullptr);
    EXPECT_EQ(read->message.data[2], 100);

    symbol->fontSlot = 40; // no text style there: nothing is written
    MemoryStream failed;
    EXPECT_EQ(symbol->Write(&failed), 0);
    EXPECT_TRUE(failed.bytes.empty());
}

// Assign and Clone differ: Assign takes over the count of 2 but leaves the data pointer null,
// whereas Clone gives the new symbol a block of its own. Assign also refuses, with 0, a source
// that is not a MIDI symbol.
TEST_F(MidiMessageTest, SymbolCopiesAndChanges)
{
    auto* source = document->NewObject<MidiSymbolObject>();
    source->message.flags = KindFlags(MidiMessage::kKindUserBytes);
    const std::uint8_t bytes[] = {1, 2};
    ASSERT_EQ(source->message.SetData(document, bytes, 2), 2);
    MidiSymbolObject assigned;
    ASSERT_EQ(assigned.Assign(source), 1);
    EXPECT_EQ(assigned.message.data, nullptr);
    EXPECT_EQ(assigned.message.DataCount(), 2);
    TextBearingObject plain;
    EXPECT_EQ(assigned.Assign(&plain), 0);

    auto* clone = static_cast<MidiSymbolObject*>(source->Clone(document, document));
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->message.data, nullptr);
    EXPECT_NE(clone->message.data, source->message.data);
    EXPECT_EQ(clone->message.data[1], 2);

    // A change notice both enables the message and marks the text as placed from the staff line.
    clone->OnChanged(0);
    EXPECT_NE(clone->message.flags & MidiMessage::kEnabled, 0);
    EXPECT_NE(clone->flags & TextBearingObject::kFromStaffLine, 0);
}

} // namespace
