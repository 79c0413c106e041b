// The synthesizer tap's formats: rates lowered through a low-pass filter,
// mono mixed down, 8-bit unsigned, and saturation instead of wrap-around.
#include "mm_tap_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using win::mm::TapFormatConverter;

// A tone of the frequency and amplitude in both channels, at 44.1 kHz.
std::vector<std::int16_t> TapTone(double frequency, double amplitude, int frames)
{
    // Samples are interleaved left, right, so a frame takes two values; the count is widened to
    // size_t before it is doubled.
    std::vector<std::int16_t> stereo(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        stereo[2 * i] = stereo[2 * i + 1] =
            static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / 44100.0)));
    return stereo;
}

// Feeds the samples in uneven blocks.
std::vector<std::uint8_t> ConvertInBlocks(TapFormatConverter* converter, const std::vector<std::int16_t>& stereo)
{
    // Convert adds to the end of this vector, so one buffer collects the output of all blocks in
    // order.
    std::vector<std::uint8_t> out;
    // Blocks of 1, 7 and 333 frames are no multiple of 2 or 4, so at 22050 and 11025 Hz the
    // converter must carry its position between output samples, and its filter's history, from one
    // call to the next.
    const std::size_t blocks[] = {1, 7, 1000, 4096, 333};
    std::size_t at = 0;
    for (int i = 0; at < stereo.size() / 2; ++i)
    {
        // The last block is cut to what is left. With 44100 frames, eight rounds of 5437 take
        // 43496, then come 1, 7 and a final 596 instead of 1000. The position counts frames, hence
        // the doubling in the pointer.
        const std::size_t n = std::min(blocks[i % 5], stereo.size() / 2 - at);
        converter->Convert(stereo.data() + 2 * at, n, &out);
        at += n;
    }
    return out;
}

// The samples back as signed values.
std::vector<int> TapSamples(const std::vector<std::uint8_t>& bytes, int bits)
{
    // Both depths come back on the 16-bit scale so that one expected level serves for both. An
    // 8-bit 128 is silence, 0 gives -32768 and 255 gives 32512. Sixteen-bit samples are low byte
    // first, and the cast restores the sign: bytes 0x00 0x80 give -32768.
    std::vector<int> values;
    if (bits == 8)
        for (std::uint8_t b : bytes)
            values.push_back((b - 128) * 256);
    else
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            values.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return values;
}

// Root mean square of the values from the given index on, which must lie below the size because
// the count of remaining values is the divisor.
double TapRms(const std::vector<int>& values, std::size_t from)
{
    double sum = 0;
    for (std::size_t i = from; i < values.size(); ++i)
        sum += static_cast<double>(values[i]) * values[i];
    return std::sqrt(sum / static_cast<double>(values.size() - from));
}

// The fields stand in the order in which Configure takes them, and the brace lists below rely on
// that order.
struct TapFormat
{
    int rate;
    int channels;
    int bits;
};

std::vector<TapFormat> AllTapFormats()
{
    // Three rates, two channel counts and two depths make twelve formats.
    std::vector<TapFormat> formats;
    for (int rate : {44100, 22050, 11025})
        for (int channels : {1, 2})
            for (int bits : {8, 16})
                formats.push_back({rate, channels, bits});
    return formats;
}

std::string TapTrace(const TapFormat& f)
{
    return std::to_string(f.rate) + " Hz " + std::to_string(f.channels) + " ch " + std::to_string(f.bits) + " bits";
}

TEST(TapFormat, EveryFormatKeepsAToneBelowItsLimitAtItsLevelAndLength)
{
    const double amplitude = 16000;
    // One second of 441 Hz holds whole periods of 100 source samples, or 25 at 11025 Hz, and lies
    // far below the lowest rate's limit of 5512.5 Hz, so no format may weaken it.
    const std::vector<std::int16_t> tone = TapTone(441, amplitude, 44100);
    for (const TapFormat& f : AllTapFormats())
    {
        SCOPED_TRACE(TapTrace(f));
        TapFormatConverter converter;
        ASSERT_TRUE(converter.Configure(f.rate, f.channels, f.bits));
        EXPECT_EQ(converter.SampleRate(), f.rate);
        const std::vector<std::uint8_t> bytes = ConvertInBlocks(&converter, tone);
        // One second in must give exactly one second out, with no frames held back at the end:
        // 11025 Hz mono 16-bit gives 22050 bytes, 44100 Hz stereo 16-bit gives 176400.
        EXPECT_EQ(bytes.size(), static_cast<std::size_t>(f.rate) * f.channels * f.bits / 8);
        const std::vector<int> values = TapSamples(bytes, f.bits);
        // Delay counts output frames, so it is multiplied by the channels to index single values.
        // Skipping it keeps the filter's start from silence out of the level. A sine of amplitude
        // 16000 has an RMS of about 11314, and 320 either way is allowed.
        const double rms = TapRms(values, converter.Delay() * f.channels);
        EXPECT_NEAR(rms, amplitude / std::sqrt(2.0), amplitude * 0.02);
    }
}

TEST(TapFormat, LowerRatesRemoveWhatLiesAboveTheirLimitInsteadOfFoldingItBack)
{
    struct Case
    {
        int rate;
        double frequency; // above the rate's limit, below the source's
    };
    // Without a filter these tones would fold back into the audible range: 15000 Hz at a rate of
    // 22050 would return as 7050 Hz, and 8000 Hz at 11025 as 3025 Hz. The 12000 and 6000 Hz tones
    // lie close above their limits, where the filter has the least room to fall off.
    for (const Case c : {Case{22050, 15000}, Case{22050, 12000}, Case{11025, 8000}, Case{11025, 6000}})
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, tone of " + std::to_string(c.frequency));
        TapFormatConverter converter;
        ASSERT_TRUE(converter.Configure(c.rate, 2, 16));
        const std::vector<int> values =
            TapSamples(ConvertInBlocks(&converter, TapTone(c.frequency, 16000, 44100)), 16);
        // The limit is an RMS of 160, while a tone merely folded back would keep about 11314.
        EXPECT_LT(TapRms(values, converter.Delay() * 2), 16000 * 0.01);
    }
}

TEST(TapFormat, BlocksGiveTheSameBytesAsOneCallAndResetForgetsTheFilter)
{
    const std::vector<std::int16_t> tone = TapTone(1000, 9000, 20000);
    for (const TapFormat& f : AllTapFormats())
    {
        SCOPED_TRACE(TapTrace(f));
        TapFormatConverter converter;
        ASSERT_TRUE(converter.Configure(f.rate, f.channels, f.bits));
        const std::vector<std::uint8_t> inBlocks = ConvertInBlocks(&converter, tone);
        // The filter still holds the end of the tone here. Unless Reset clears it, the first
        // samples of the second run differ from those of the first, which began with a new
        // converter.
        converter.Reset();
        std::vector<std::uint8_t> whole;
        converter.Convert(tone.data(), tone.size() / 2, &whole);
        EXPECT_EQ(inBlocks, whole);
    }
}

TEST(TapFormat, MonoMixesTheChannelsAndFullScaleSaturates)
{
    struct Case
    {
        int rate;
        int bits;
        std::int16_t left;
        std::int16_t right;
        int channels;
        int expected; // every settled sample, as a signed 16-bit value
    };
    // Mono is the mean of the channels, (1000 + 3000) / 2 = 2000, with and without a change of
    // rate. At full scale a filter sum rounded past 32767 must stay at the limit and not wrap to a
    // negative value. Eight bits reach only 255, which reads back as 127 * 256 = 32512, while
    // -32768 is met exactly by 0.
    const Case cases[] = {
        {44100, 16, 1000, 3000, 1, 2000},
        {11025, 16, 1000, 3000, 1, 2000},
        {44100, 8, 0, 0, 2, 0},
        {22050, 16, 32767, 32767, 2, 32767},
        {22050, 16, -32768, -32768, 2, -32768},
        {11025, 8, 32767, 32767, 1, 127 * 256},
        {11025, 8, -32768, -32768, 2, -32768},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz " + std::to_string(c.bits) + " bits, " + std::to_string(c.left) +
                     "/" + std::to_string(c.right));
        TapFormatConverter converter;
        ASSERT_TRUE(converter.Configure(c.rate, c.channels, c.bits));
        std::vector<std::int16_t> stereo;
        // A constant input settles once the filter is filled; 4000 frames still leave 1000 at
        // 11025 Hz.
        for (int i = 0; i < 4000; ++i)
            stereo.insert(stereo.end(), {c.left, c.right});
        const std::vector<int> values = TapSamples(ConvertInBlocks(&converter, stereo), c.bits);
        // Without this check an output shorter than the delay would skip the loop and pass with
        // nothing compared.
        ASSERT_GT(values.size(), converter.Delay() * c.channels);
        for (std::size_t i = converter.Delay() * c.channels; i < values.size(); ++i)
            ASSERT_EQ(values[i], c.expected) << "sample " << i;
    }
}

TEST(TapFormat, FormatsTheTapDoesNotOfferAreRefused)
{
    TapFormatConverter converter;
    // A valid format is set first, so that each refusal can be shown to leave it in force.
    ASSERT_TRUE(converter.Configure(22050, 1, 8));
    for (const TapFormat& f : {TapFormat{48000, 2, 16}, TapFormat{8000, 1, 8}, TapFormat{44100, 3, 16},
                               TapFormat{44100, 2, 24}, TapFormat{0, 0, 0}})
    {
        SCOPED_TRACE(TapTrace(f));
        EXPECT_FALSE(converter.Configure(f.rate, f.channels, f.bits));
        EXPECT_EQ(converter.SampleRate(), 22050);
        EXPECT_EQ(converter.Channels(), 1);
        EXPECT_EQ(converter.Bits(), 8);
    }
}

} // namespace
