// The level of a whole score rendered through the synthesizer to a WAV
// file by the playback tool, read back with our own reader and with sox.
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string RunAndRead(const std::string& command)
{
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        text += buffer;
    if (pclose(pipe) != 0)
        text = "failed: " + text;
    return text;
}

// The 16-bit samples of a PCM WAV file's data chunk; empty when unreadable.
std::vector<std::int16_t> ReadWavSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples;
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF")
        return samples;
    auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                          static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4);
        const std::size_t size = le32(at + 4);
        if (id == "data") {
            const std::size_t end = std::min(bytes.size(), at + 8 + size);
            for (std::size_t i = at + 8; i + 1 < end; i += 2)
                samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

TEST(RenderedLevel, TheSampleScoreRendersLoudEnoughWithoutClipping)
{
    const std::string wav = ::testing::TempDir() + "velmora_level_prelude.wav";
    // The SoundFont the project installs, whatever the machine's default.
    const std::string command = "VELMORA_SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2 " +
                                std::string(VELMORA_BINARY_DIR) + "/bin/vlplay '" + ::velmora::test::SampleCopy() +
                                "' --wav '" + wav + "' 2>&1";
    ASSERT_EQ(RunAndRead(command), "");
    const std::vector<std::int16_t> samples = ReadWavSamples(wav);
    ASSERT_GT(samples.size(), 44100u * 2);
    int peak = 0;
    double sum = 0.0;
    for (std::int16_t s : samples) {
        peak = std::max(peak, std::abs(static_cast<int>(s)));
        sum += static_cast<double>(s) * s;
    }
    const double peakDb = 20.0 * std::log10(peak / 32768.0);
    const double rmsDb = 10.0 * std::log10(sum / samples.size() / (32768.0 * 32768.0));
    EXPECT_GT(peakDb, -26.0);
    EXPECT_LT(peakDb, -1.0);
    // The upper staff plays p from its first note.
    EXPECT_GT(rmsDb, -48.0);

    // sox reads the same peak.
    const std::string stats = RunAndRead("sox '" + wav + "' -n stats 2>&1");
    const std::size_t at = stats.find("Pk lev dB");
    ASSERT_NE(at, std::string::npos) << stats;
    const double soxPeak = std::strtod(stats.c_str() + at + 9, nullptr);
    EXPECT_NEAR(soxPeak, peakDb, 0.05);
    std::remove(wav.c_str());
}

} // namespace
