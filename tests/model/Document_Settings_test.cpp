/*
 * These tests pin down packed decimal numbers and the settings block that stores them. Each hex
 * digit is one decimal digit; the conversions turn such words into integers counted in 1/128
 * steps, into text or into doubles, and back. The settings tests then check scales derived from
 * those words and the byte layout that Write produces and Read takes back. Expected values are
 * literals, so a change in rounding or in a stored offset shows up as a failed case.
 */
#include "model/BcdNumbers.h"
#include "model/DocumentSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace
{

// Metrics carry three decimals: 0x2000 is 2.000 and gives 2 x 128 = 256. The fraction is cut, not
// rounded: 0x0468 is 0.468, and 59.904 becomes 59.
TEST(DocumentSettingsBcd, Bcd3MetricsToLayoutUnits)
{
    struct Case
    {
        std::uint16_t bcd;
        std::int32_t fixed;
    };
    const Case cases[] = {{0x2000, 256}, {0x0468, 59}, {0x0093, 11},
                          {0x0750, 96},  {0x0000, 0},  {0x9999, 1279}};
    for (const Case& c : cases)
    {
        // The trace prints the word in decimal, so a failure for 0x0468 is reported as 1128.
        SCOPED_TRACE(c.bcd);
        EXPECT_EQ(Bcd3ToFixed128(c.bcd), c.fixed);
    }
}

// Here the same four digits carry two decimals, so 0x0850 is 8.50 and not 0.850. Parsing pads
// missing decimals, and the fixed value is cut again: 2.54 x 128 = 325.12 gives 325.
TEST(DocumentSettingsBcd, Bcd4TextsAndValues)
{
    struct Case
    {
        const char* text;
        std::uint16_t bcd;
        const char* formatted;
        std::int32_t fixed;
    };
    const Case cases[] = {{"15.00", 0x1500, "15.00", 1920}, {"15", 0x1500, "15.00", 1920},
                          {"8.5", 0x0850, "8.50", 1088},    {"2.54", 0x0254, "2.54", 325},
                          {"0.05", 0x0005, "0.05", 6},      {"16.0", 0x1600, "16.00", 2048}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseBcd(c.text), c.bcd);
        char buffer[8];
        EXPECT_STREQ(FormatBcd(c.bcd, buffer, sizeof buffer), c.formatted);
        EXPECT_EQ(BcdToFixed128(c.bcd), c.fixed);
        // Values such as 2.54 and 0.05 have no exact double, yet the way back must land on the
        // same digits.
        EXPECT_EQ(DoubleToBcd(BcdToDouble(c.bcd)), c.bcd) << "round trip through the value";
    }
    EXPECT_EQ(Fixed128ToBcd(1920), 0x1500);
    EXPECT_EQ(InchBcdToCmBcd(0x0850), 0x2159) << "8.5 inches are 21.59 cm";
    EXPECT_EQ(InchBcdToCmBcd(0x1100), 0x2794);
}

// Both directions must leave the reserved entry of the destination alone. The value 777 would turn
// into 640 if 0x5000 were converted.
TEST(DocumentSettingsBcd, MetricConversionSkipsTheReservedSlot)
{
    std::uint16_t bcd[DocumentSettings::kMetrics] = {};
    std::int16_t fixed[DocumentSettings::kMetrics] = {};
    bcd[DocumentSettings::Beat0] = 0x2000;
    bcd[DocumentSettings::BeamWid] = 0x0468;
    bcd[DocumentSettings::kReservedMetric] = 0x5000;
    fixed[DocumentSettings::kReservedMetric] = 777;
    ConvertMetricsToFixed(fixed, bcd);
    EXPECT_EQ(fixed[DocumentSettings::Beat0], 256);
    EXPECT_EQ(fixed[DocumentSettings::BeamWid], 59);
    EXPECT_EQ(fixed[DocumentSettings::kReservedMetric], 777);

    // Back to three decimals: 64 / 128 = 0.500 is 0x0500, and 96 / 128 = 0.750 is 0x0750.
    fixed[DocumentSettings::Beat0] = 64;
    fixed[DocumentSettings::Clef] = 96;
    fixed[DocumentSettings::FirstAcci] = 256;
    ConvertMetricsToBcd(bcd, fixed);
    EXPECT_EQ(bcd[DocumentSettings::Beat0], 0x0500);
    EXPECT_EQ(bcd[DocumentSettings::Clef], 0x0750);
    EXPECT_EQ(bcd[DocumentSettings::FirstAcci], 0x2000);
    EXPECT_EQ(bcd[DocumentSettings::kReservedMetric], 0x5000);
}

TEST(DocumentSettingsBcd, StaffScaleOfPresetsAndUserSize)
{
    DocumentSettings settings = DocumentSettings::NewBlock();
    // 1917.44 is 14.98 x 128.
    EXPECT_DOUBLE_EQ(StaffScale128(settings), 1917.44);
    // Code 10 makes the scale come from userStaffSizeBcd.
    settings.staffSizeCode = 10;
    settings.userStaffSizeBcd = 0x1500;
    EXPECT_DOUBLE_EQ(StaffScale128(settings), 1920.0) << "15.00 staff spaces per inch x 128";
    EXPECT_EQ(BcdCmToUnits(settings, 0x0254, true), 1920) << "2.54 cm is one inch";
}

TEST(DocumentSettingsBlock, NewBlockAtItsStoredOffsets)
{
    std::uint8_t bytes[DocumentSettings::kSize] = {};
    DocumentSettings::NewBlock().Write(bytes);
    // Words are put together from single bytes, low byte first, so the check does not depend on
    // the host's byte order.
    const auto u16 = [&](int at) { return bytes[at] | bytes[at + 1] << 8; };
    const auto i32 = [&](int at) { return static_cast<std::int32_t>(u16(at) | u16(at + 2) << 16); };
    struct Case
    {
        int offset;
        int width;
        int value;
    };
    // The words from offset 234 repeat those from offset 0 in 1/128 steps: 0x0468 at 20 reappears
    // as 59 at 254, and 0x0690 at 54 as 88 at 288.
    const Case cases[] = {
        {0, 2, 0x2000},   {20, 2, 0x0468}, {54, 2, 0x0690}, {68, 2, 0x6F}, {70, 1, 4},
        {71, 1, 1},       {72, 1, 1},      {73, 1, 1},      {75, 1, 1},    {76, 2, 0x2159},
        {78, 2, 0x2794},  {80, 2, 16},     {86, 1, 2},      {87, 1, 2},    {88, 1, 1},
        {90, 1, 1},       {94, 1, 9},      {95, 1, 1},      {102, 4, 128}, {148, 1, 4},
        {149, 1, 5},      {150, 2, 1536},  {152, 2, 1536},  {156, 1, 2},   {157, 1, 0x30},
        {159, 1, 1},      {160, 1, 90},    {162, 2, 4},     {168, 2, 120}, {186, 1, 0xEC},
        {216, 2, 0x1600}, {220, 1, 128},   {221, 1, 4},     {223, 1, 16},  {225, 1, 7},
        {234, 2, 256},    {254, 2, 59},    {288, 2, 88}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        const int stored = c.width == 1   ? bytes[c.offset]
                           : c.width == 2 ? u16(c.offset)
                                          : i32(c.offset);
        EXPECT_EQ(stored, c.value);
    }
}

TEST(DocumentSettingsBlock, ConstructedBlockDiffersFromNewBlock)
{
    const DocumentSettings block = DocumentSettings::Constructed();
    // The new block stores 90 at offset 160.
    EXPECT_EQ(block.byte160, 98);
    EXPECT_EQ(block.tempo, 120);
    EXPECT_EQ(block.layoutFlags, 0x6F);
    EXPECT_EQ(block.playbackFlags2 & 7, 7);
    EXPECT_EQ(block.measuresPerSystem, 0);
}

TEST(DocumentSettingsBlock, EveryByteSurvivesReadAndWrite)
{
    // The fixed seed makes the same bytes come up on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        std::uint8_t in[DocumentSettings::kSize];
        for (std::uint8_t& b : in)
            b = static_cast<std::uint8_t>(random());
        DocumentSettings settings;
        settings.Read(in);
        std::uint8_t out[DocumentSettings::kSize];
        // The filler exposes a byte that Write leaves out, which could otherwise match by leftover
        // content.
        std::memset(out, 0xA5, sizeof out);
        settings.Write(out);
        EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
    }
    std::uint8_t in[DocumentSettings::kSize] = {};
    in[98] = 0xFE;
    in[99] = 0xFF;
    in[100] = 0xFF;
    in[101] = 0xFF;
    DocumentSettings settings;
    settings.Read(in);
    EXPECT_EQ(settings.numberOffsetX, -2) << "little-endian signed";
}

} // namespace
