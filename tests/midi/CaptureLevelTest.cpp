// The capture's level meter: frame levels, the interval's peak and colour.
#include "midi/CaptureLevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The limit itself is already red: 32255 is the last green peak and 32256 the first red one.
TEST(CaptureLevel, ColourTurnsRedFromTheLimit)
{
    struct Case
    {
        int peak;
        win::COLORREF colour;
    };
    for (const Case c : {Case{0, kLevelGreen}, Case{32255, kLevelGreen}, Case{32256, kLevelRed},
                         Case{32767, kLevelRed}})
    {
        SCOPED_TRACE(c.peak);
        EXPECT_EQ(LevelColour(c.peak), c.colour);
    }
}

// Lays the samples out low byte first, as 16-bit PCM has them: -32000 is 0x8300 and becomes 00 83.
std::vector<std::uint8_t> LevelBytes16(const std::vector<int>& samples)
{
    std::vector<std::uint8_t> bytes;
    for (int s : samples)
    {
        const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
        bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return bytes;
}

TEST(CaptureLevel, PeakOfEachIntervalFromTheFramesLevels)
{
    struct Case
    {
        const char* name;
        int channels;
        int bits;
        std::vector<std::uint8_t> frame; // the loudest frame
        int peak;
    };
    // Magnitudes are averaged, not signed values: (32000 + 1000) / 2 = 16500. The magnitude of
    // -32768 does not fit 16 bits and is held at 32767. 8-bit levels are scaled by 256, so 28 lies
    // 100 from the middle and gives 25600.
    const Case cases[] = {
        {"16-bit stereo: mean of the channels", 2, 16, LevelBytes16({-32000, 1000}), 16500},
        {"16-bit stereo at the limit", 2, 16, LevelBytes16({32256, -32256}), 32256},
        {"16-bit mono, most negative", 1, 16, LevelBytes16({-32768}), 32767},
        {"8-bit mono: distance from 128", 1, 8, {28}, 25600},
        {"8-bit stereo", 2, 8, {255, 128}, 127 * 256 / 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 1600 Hz: an interval of 100 frames.
        CaptureLevelMeter meter;
        meter.Start(1600, c.channels, c.bits);
        const std::size_t frameSize = c.frame.size();
        // 8-bit samples are unsigned with silence at 128; zeros there would be the loudest level.
        const std::vector<std::uint8_t> quiet = c.bits == 8 ? std::vector<std::uint8_t>(frameSize, 128)
                                                            : std::vector<std::uint8_t>(frameSize, 0);
        std::vector<std::uint8_t> bytes;
        // 250 frames make two full intervals and a half one. The loud frame, number 42, falls in
        // the first.
        for (int i = 0; i < 250; ++i)
        {
            const std::vector<std::uint8_t>& f = i == 42 ? c.frame : quiet;
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        std::vector<int> shown;
        // Odd pieces split frames between calls.
        for (std::size_t at = 0; at < bytes.size(); at += 3)
            meter.Feed(bytes.data() + at, std::min<std::size_t>(3, bytes.size() - at),
                       [&](int peak) { shown.push_back(peak); });
        // The 0 shows that the peak starts afresh with each interval, and the unfinished 50 frames
        // report nothing.
        EXPECT_EQ(shown, (std::vector<int>{c.peak, 0}));
    }
}

} // namespace
