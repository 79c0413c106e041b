// The capture's WAV writer (header bytes at their offsets, sizes written at
// close, odd data padded, failed writes reported) and its size text.
#include "midi/CaptureFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test gets a new folder of its own, so files from one test or run cannot be mistaken for
// those of another.
class CaptureWave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X characters in place, so it needs the string's
        // own writable buffer, and folder_ holds the real path afterwards.
        folder_ = (fs::temp_directory_path() / "capturewave-XXXXXX").string();
        ASSERT_NE(mkdtemp(folder_.data()), nullptr);
    }
    void TearDown() override
    {
        // The overload with an error code does not throw, so a failed cleanup does not fail the
        // test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Path(const char* name) const { return (fs::path(folder_) / name).string(); }

    std::string folder_;
};

// A file that cannot be opened gives an empty vector, which the caller's size check then catches.
std::vector<unsigned char> CaptureBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a little-endian number of up to four bytes, starting from its last byte: 44 AC 00 00 gives
// 0xAC44, or 44100. at() throws when the file is too short.
std::uint32_t CaptureLe(const std::vector<unsigned char>& b, std::size_t at, int size)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    return v;
}

TEST_F(CaptureWave, HeaderSizesAndPaddingAreWrittenAtClose)
{
    struct Case
    {
        int channels;
        int rate;
        int bits;
        std::vector<std::size_t> writes;
        std::uint32_t average;
        std::uint32_t align;
    };
    // The average is rate times frame size, as in 44100 * 4 = 176400. The first case writes 65540
    // bytes, more than 16 bits can count; two cases end on an odd total of 3, one with an empty
    // write in between; the last leaves a bare header.
    const Case cases[] = {
        {2, 44100, 16, {32768, 32768, 4}, 176400, 4},
        {1, 11025, 8, {3}, 11025, 1},
        {1, 22050, 8, {1, 0, 2}, 22050, 1},
        {2, 22050, 16, {}, 88200, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz " + std::to_string(c.channels) + " ch " + std::to_string(c.bits));
        const std::string path = Path("out.wav");
        CaptureWaveWriter writer;
        std::string error;
        ASSERT_TRUE(writer.Create(path, c.channels, c.rate, c.bits, &error)) << error;
        std::vector<unsigned char> expectedData;
        for (std::size_t size : c.writes)
        {
            std::vector<unsigned char> block(size);
            // Each byte is its offset in the data modulo 256, so a byte dropped or doubled shifts
            // the pattern after it.
            for (std::size_t i = 0; i < size; ++i)
                block[i] = static_cast<unsigned char>(expectedData.size() + i);
            ASSERT_TRUE(writer.Write(block.data(), block.size(), &error)) << error;
            expectedData.insert(expectedData.end(), block.begin(), block.end());
        }
        EXPECT_EQ(writer.DataBytes(), expectedData.size());
        ASSERT_TRUE(writer.Close(&error)) << error;
        EXPECT_FALSE(writer.IsOpen());

        const std::vector<unsigned char> b = CaptureBytes(path);
        // RIFF chunks start at even offsets. With 3 data bytes the file has 44 + 3 + 1 = 48 bytes:
        // the RIFF size is 40 and counts the pad byte, while the data size stays 3.
        const std::size_t pad = expectedData.size() & 1;
        ASSERT_EQ(b.size(), 44 + expectedData.size() + pad);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(CaptureLe(b, 4, 4), b.size() - 8);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(CaptureLe(b, 16, 4), 16u);
        // Format tag 1 is plain PCM.
        EXPECT_EQ(CaptureLe(b, 20, 2), 1u);
        EXPECT_EQ(CaptureLe(b, 22, 2), static_cast<std::uint32_t>(c.channels));
        EXPECT_EQ(CaptureLe(b, 24, 4), static_cast<std::uint32_t>(c.rate));
        EXPECT_EQ(CaptureLe(b, 28, 4), c.average);
        EXPECT_EQ(CaptureLe(b, 32, 2), c.align);
        EXPECT_EQ(CaptureLe(b, 34, 2), static_cast<std::uint32_t>(c.bits));
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        EXPECT_EQ(CaptureLe(b, 40, 4), expectedData.size());
        EXPECT_TRUE(std::equal(expectedData.begin(), expectedData.end(), b.begin() + 44));
        if (pad)
        {
            EXPECT_EQ(b.back(), 0);
        }
    }
}

TEST_F(CaptureWave, FailuresAreReportedWithTheSystemsText)
{
    CaptureWaveWriter writer;
    std::string error;
    EXPECT_FALSE(writer.Create(Path("missing/out.wav"), 2, 44100, 16, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(writer.IsOpen());
    error.clear();
    // Create has failed, so the writer has no file; writing must report that rather than pass
    // silently.
    EXPECT_FALSE(writer.Write("x", 1, &error));
    EXPECT_FALSE(error.empty());

    // On Linux this device accepts an open but fails writes with "no space left".
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The header may sit in the file's buffer; the samples or the close fail.
    error.clear();
    // The chain stops at the first failure and keeps its error text. If a Write fails, Close is
    // not called, so the last check also requires a failed Write to leave the writer closed.
    bool ok = writer.Create("/dev/full", 2, 44100, 16, &error);
    const std::vector<unsigned char> block(65536, 1);
    for (int i = 0; ok && i < 4; ++i)
        ok = writer.Write(block.data(), block.size(), &error);
    if (ok)
        ok = writer.Close(&error);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(writer.IsOpen());
}

TEST(CaptureSize, TextInThousands)
{
    struct Case
    {
        std::uint64_t bytes;
        const char* text;
    };
    // Units are steps of 1000 and the text is cut, not rounded: 999999 stays 999 KB and 2549999
    // stays 2.5 MB. One decimal is shown from a million bytes on.
    const Case cases[] = {
        {0, "0"},           {999, "999"},         {1000, "1 KB"},        {900000, "900 KB"},
        {999999, "999 KB"}, {1000000, "1.0 MB"},  {2500000, "2.5 MB"},   {2549999, "2.5 MB"},
        {64000000, "64.0 MB"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(CaptureSizeText(c.bytes), c.text);
    }
}

} // namespace
