// The MIDI event's value rules without a window: the user-bytes text, the
// transposition shown by Set Instrument, the instrument table, and the
// event's constructors.
#include "model/MidiMessageRoles.h"
#include "signs/MidiEventObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// Checks the MIDI event's conversions and defaults by calling the functions directly, with no
// score or dialog open. Parse wraps ParseUserBytes for the text tests, returning the bytes and, on
// request, the raw count. The transposition tests go from patch to half steps through the table,
// and from half steps to the choice shown in the dialog and back. The last test compares the
// default constructor with the factory construction.
std::vector<std::uint8_t> Parse(const std::string& text, int capacity = 255, int* count = nullptr)
{
    // The filler differs from every expected byte, so a byte that is counted but never written
    // shows up.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(capacity), 0xEE);
    const int n = ParseUserBytes(text.c_str(), bytes.data(), capacity);
    if (count)
        *count = n;
    // A refused text has count -1 and also yields an empty vector, so tests that must tell refusal
    // from empty text look at the count.
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return bytes;
}

TEST(MidiEventUserBytes, HexTextBecomesBytes)
{
    struct Case
    {
        const char* text;
        std::vector<std::uint8_t> bytes;
    };
    // Spaces are skipped even between the two digits of a byte, so "  1 2 3" gives 0x12 and then
    // 0x30. Another character that is not a hex digit ends the reading but keeps the bytes before
    // it: "0A-0B" gives just 0x0A.
    const Case cases[] = {
        {"F0 7e 7F 9", {0xF0, 0x7E, 0x7F, 0x90}},
        {"F0 zz", {0xF0}},
        {"f07e", {0xF0, 0x7E}},
        {"  1 2 3", {0x12, 0x30}},
        {"", {}},
        {"g1", {}},
        {"0A-0B", {0x0A}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Parse(c.text), c.bytes);
    }
}

// A one-byte length cannot count more than 255 bytes: such a text is
// refused rather than stored with a wrapped length.
TEST(MidiEventUserBytes, MoreThan255BytesAreRefused)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "7F ";
    int count = 0;
    Parse(text, 255, &count);
    EXPECT_EQ(count, -1);
    std::string exactly;
    for (int i = 0; i < 255; ++i)
        exactly += "01";
    // 255 pairs fill the buffer completely, which is the largest text accepted.
    const std::vector<std::uint8_t> bytes = Parse(exactly, 255, &count);
    EXPECT_EQ(count, 255);
    EXPECT_EQ(bytes.back(), 0x01);
    // An odd 511th digit would need a 256th byte.
    Parse(exactly + "1", 255, &count);
    EXPECT_EQ(count, -1);
}

TEST(MidiEventUserBytes, FormattedBytesParseBack)
{
    const std::uint8_t bytes[] = {0xF0, 0x00, 0x7E, 0xF7};
    char text[32] = {};
    FormatUserBytes(bytes, 4, text, sizeof text);
    // Two upper-case digits per byte with single spaces between them and none at the end: 11
    // characters for 4 bytes.
    EXPECT_STREQ(text, "F0 00 7E F7");
    EXPECT_EQ(Parse(text), std::vector<std::uint8_t>(bytes, bytes + 4));
}

TEST(InstrumentTranspositionTable, MatchesTheListOfTransposingInstruments)
{
    // Pairs of patch and half steps. A patch not listed here is expected to have 0, so an extra
    // entry in the table fails as well.
    const std::vector<std::pair<int, int>> transposing = {
        {8, 12},  {9, 24},  {13, 12},  {43, -12}, {56, -2}, {59, -2}, {60, -7},
        {64, -2}, {65, -9}, {66, -14}, {67, -21}, {69, -7}, {71, -2}, {72, 12},
    };
    for (int patch = 0; patch < 128; ++patch)
    {
        SCOPED_TRACE(patch);
        int expected = 0;
        for (const auto& [p, t] : transposing)
            if (p == patch)
                expected = t;
        EXPECT_EQ(InstrumentTranspositions[patch].semitones, expected);
        EXPECT_EQ(TranspositionOfPatch(patch), expected);
    }
    // Out-of-range patches read nothing outside the table.
    for (int patch : {-1, 128, 200, 32767, -32768})
        EXPECT_EQ(TranspositionOfPatch(patch), 0) << patch;
}

TEST(SetInstrumentTransposition, ShownAsDirectionIntervalQualityAndOctaves)
{
    struct Case
    {
        int semitones;
        int direction;
        int interval; // 0 second .. 6 octave, -1 none
        bool minor;
        int octaves;
    };
    // A whole octave is an interval of its own, and the octave count holds what is added to it: 12
    // is interval 6 with 0 octaves, 24 is interval 6 with 1. For -21 the size is 12 + 9, so down,
    // interval 4, major, one octave.
    const Case cases[] = {
        {-14, 2, 0, false, 1}, // down a major second and an octave
        {0, 0, -1, false, 0},  {1, 1, 0, true, 0},   {2, 1, 0, false, 0},   {3, 1, 1, true, 0},
        {4, 1, 1, false, 0},   {5, 1, 2, false, 0},  {6, 1, 3, true, 0},    {7, 1, 3, false, 0},
        {8, 1, 4, true, 0},    {9, 1, 4, false, 0},  {10, 1, 5, true, 0},   {11, 1, 5, false, 0},
        {12, 1, 6, false, 0},  {24, 1, 6, false, 1}, {-21, 2, 4, false, 1}, {-9, 2, 4, false, 0},
        {36, 1, 6, false, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.semitones);
        const TranspositionChoice shown = ChoiceOfTransposition(c.semitones);
        EXPECT_EQ(shown.direction, c.direction);
        EXPECT_EQ(shown.interval, c.interval);
        EXPECT_EQ(shown.minor, c.minor);
        EXPECT_EQ(shown.octaves, c.octaves);
        // What is shown gives the same transposition back on OK.
        EXPECT_EQ(TranspositionOfChoice(shown), c.semitones);
    }
    // Intervals 2, 3 and 6 are the fourth, fifth and octave, at 5, 7 and 12 half steps in the
    // cases above.
    EXPECT_TRUE(IsPerfectInterval(2));
    EXPECT_TRUE(IsPerfectInterval(3));
    EXPECT_TRUE(IsPerfectInterval(6));
    EXPECT_FALSE(IsPerfectInterval(0));
    EXPECT_FALSE(IsPerfectInterval(4));
}

TEST(MidiEventConstruction, PrototypeAndFactoryValues)
{
    MidiEventObject prototype;
    EXPECT_EQ(prototype.typeId, ObjectType::MidiEvent);
    EXPECT_EQ(prototype.glyph, kMidiEventGlyph);
    EXPECT_EQ(prototype.fontSlot, kMidiEventPrototypeFontSlot);
    EXPECT_EQ(prototype.message.Kind(), MidiMessage::kKindPatch);
    EXPECT_TRUE(prototype.message.flags & MidiMessage::kEnabled);
    EXPECT_EQ(prototype.message.number, 7);
    EXPECT_EQ(prototype.message.transitionByte, 32);
    EXPECT_EQ(prototype.message.data, nullptr);
    // Compares just the low five flag bits, so higher bits may differ without failing this check.
    EXPECT_EQ(prototype.flags & 0x1F,
              TextBearingObject::kFromStaffLine | TextBearingObject::kMusicFontSubstitution);

    // The factory constructs the event in memory the caller supplies, which therefore needs the
    // type's size and alignment.
    alignas(MidiEventObject) unsigned char memory[sizeof(MidiEventObject)];
    // Differs from the prototype's 7, so the check shows that the factory takes its controller
    // number from this global.
    gDefaultMidiController = 10;
    MidiEventObject* made = MidiEventObject::ConstructForFactory(memory, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->message.number, 10);
    EXPECT_EQ(made->message.transitionByte, 16);
    EXPECT_EQ(made->message.Kind(), MidiMessage::kKindPatch);
    // The memory is a local array, so the event is destroyed by an explicit call; delete would try
    // to free the array.
    made->MidiEventObject::~MidiEventObject();
}

} // namespace
