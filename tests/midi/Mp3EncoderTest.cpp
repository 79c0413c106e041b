// The MP3 encoder binding: against the real encoder library (frames walked
// back from the file, decoded again when the library has its decoder) and
// against stand-in libraries built with the tests.
#include "midi/Mp3Encoder.h"

#include "win/library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Checks the encoder binding at two levels. With the real library, a generated tone is encoded to
// a temporary file, the file is walked header by header, and the audio is decoded again to measure
// level and pitch. With small replacement libraries, the exact bytes, return codes and message
// texts are compared instead. The binding keeps one current library, stream and message behind
// free functions, so tests must load, open, encode, close and free in that order, and the
// fixtures' TearDown frees the library even after a failed assertion.
class Mp3TempFolder
{
public:
    Mp3TempFolder()
    {
        // mkdtemp replaces the six X characters inside this buffer, so the string must be
        // writable. On failure it returns null and path_ stays empty, which is what Made()
        // reports.
        std::string pattern = (fs::temp_directory_path() / "mp3enc-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~Mp3TempFolder()
    {
        // The error_code overload keeps remove_all from throwing out of the destructor when
        // something in the folder cannot be deleted.
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    // Only joins the names and creates nothing, so a test may ask for a path whose parent folder
    // does not exist.
    std::string File(const char* name) const { return (fs::path(path_) / name).string(); }
    bool Made() const { return !path_.empty(); }

private:
    std::string path_;
};

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty vector, not
// an error, so callers notice it through their size or content checks.
std::vector<unsigned char> ReadMp3File(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One MPEG audio frame header, as read from its four bytes.
struct Mp3Frame
{
    std::size_t offset = 0;
    int version = 0; // 1, 2, or 25 for 2.5
    int layer = 0;
    int bitrate = 0; // kbit/s
    int sampleRate = 0;
    int mode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    bool original = false;
    // Whole frame in bytes, header and padding included, so offset + length is where the next
    // header must start.
    std::size_t length = 0;
    int samples = 0; // per channel
};

// Reads the header at the offset; false when the bytes are not one.
bool ReadFrameHeader(const std::vector<unsigned char>& bytes, std::size_t offset, Mp3Frame* frame)
{
    // All four header bytes must be present, which also makes h[0] to h[3] valid to read below.
    if (offset + 4 > bytes.size())
        return false;
    const unsigned char* h = bytes.data() + offset;
    // A header starts with eleven set bits: all of the first byte and the top three of the second.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (h[1] >> 3) & 3;
    const int layerBits = (h[1] >> 1) & 3;
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    // Version 1, layer 0 and rate index 3 are reserved values, and bitrate index 15 is invalid.
    // Index 0 means free format, where the header does not give the bitrate and the length could
    // not be computed. These checks also keep the table lookups below in range.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    // Both tables hold the Layer III bitrates only. Other layers pass through the lookup but are
    // rejected before the length is computed.
    static const int kMpeg1Rates[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kMpeg2Rates[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int kBaseRates[3] = {44100, 48000, 32000};
    frame->offset = offset;
    // Version bits 3 mean MPEG-1, 2 mean MPEG-2 and 0 mean MPEG-2.5, stored as 25 to keep the
    // field an integer.
    frame->version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    // The layer bits count downwards: 1 is Layer III, 3 is Layer I.
    frame->layer = 4 - layerBits;
    frame->bitrate = frame->version == 1 ? kMpeg1Rates[bitrateIndex] : kMpeg2Rates[bitrateIndex];
    // The lower versions halve or quarter the MPEG-1 rate: index 0 gives 44100, 22050 or 11025 Hz.
    frame->sampleRate = kBaseRates[rateIndex] / (frame->version == 1 ? 1 : frame->version == 2 ? 2 : 4);
    frame->mode = h[3] >> 6;
    frame->original = (h[3] & 0x04) != 0;
    const int padding = (h[2] >> 1) & 1;
    // Returning false here leaves *frame partly filled, so callers may use it only after a true
    // result.
    if (frame->layer != 3)
        return false;
    // Bytes per frame are samples / 8 * bitrate / rate, hence 1152 / 8 = 144 and 576 / 8 = 72. At
    // 128 kbit/s and 44100 Hz that is 18432000 / 44100 = 417 after truncation, or 418 with the
    // padding byte.
    const int perFrame = frame->version == 1 ? 144 : 72;
    frame->length = static_cast<std::size_t>(perFrame * frame->bitrate * 1000 / frame->sampleRate + padding);
    frame->samples = frame->version == 1 ? 1152 : 576;
    return true;
}

// Every frame of the file, which must be frames from start to end.
std::vector<Mp3Frame> WalkFrames(const std::vector<unsigned char>& bytes)
{
    std::vector<Mp3Frame> frames;
    std::size_t offset = 0;
    while (offset < bytes.size())
    {
        Mp3Frame frame;
        // Nothing searches for the next sync: a single stray byte between frames, or a wrongly
        // computed length, fails here. The break is needed because frame.length is still 0 and the
        // offset would never advance.
        if (!ReadFrameHeader(bytes, offset, &frame))
        {
            ADD_FAILURE() << "no frame header at byte " << offset << " of " << bytes.size();
            break;
        }
        frames.push_back(frame);
        offset += frame.length;
    }
    EXPECT_EQ(offset, bytes.size()) << "the last frame runs past the file's end";
    return frames;
}

// A tone per channel: 441 Hz on the left, 882 Hz on the right.
constexpr double kToneAmplitude = 10000.0;
// Returns interleaved samples, left before right, where a frame is one sample for each channel.
// The factor c + 1 doubles the pitch of the second channel, so swapped or mixed channels show up
// when the decoded pitch is measured. The amplitude of 10000 stays well inside the 16-bit range.
std::vector<std::int16_t> MakeTone(int sampleRate, int channels, int frames)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double t = static_cast<double>(i) / sampleRate;
            samples[static_cast<std::size_t>(i) * channels + c] =
                static_cast<std::int16_t>(std::lround(kToneAmplitude * std::sin(2 * M_PI * 441.0 * (c + 1) * t)));
        }
    return samples;
}

// An input format and the header values its frames must show; version and mode use the same codes
// as Mp3Frame.
struct ToneCase
{
    int sampleRate;
    bool mono;
    int version;
    int mode;
    int bitrate;
};
// The rates cover the three MPEG versions. Stereo input is expected as joint stereo (1) and mono
// as mode 3; 11025 Hz expects 64 kbit/s, the highest Layer III bitrate that MPEG-2.5 decoders
// commonly accept.
const ToneCase kToneCases[] = {
    {44100, false, 1, 1, 128}, {44100, true, 1, 3, 128}, {22050, false, 2, 1, 128},
    {22050, true, 2, 3, 128},  {11025, false, 25, 1, 64},
};

std::string ToneTrace(const ToneCase& c)
{
    return std::to_string(c.sampleRate) + (c.mono ? " mono" : " stereo");
}

// Encodes two seconds of the tone in uneven pieces; the file's bytes.
std::vector<unsigned char> EncodeTone(const ToneCase& c, const std::string& path, std::vector<std::int16_t>* tone)
{
    // Leaves a finished file at path and hands the source samples back through tone, so that
    // callers can compare lengths. An encoder must already be loaded.
    const int channels = c.mono ? 1 : 2;
    *tone = MakeTone(c.sampleRate, channels, 2 * c.sampleRate);
    EXPECT_EQ(OpenMp3Stream(path.c_str(), c.sampleRate, c.mono), 1) << Mp3EncoderMessage();
    std::int64_t written = 0;
    std::size_t at = 0;
    // Piece sizes in frames, chosen by i % 4. The multiplication by channels below keeps a left
    // and right pair in one call.
    const std::size_t pieces[] = {1000, 7, 30000, 16384};
    for (int i = 0; at < tone->size(); ++i)
    {
        std::size_t count = pieces[i % 4] * channels;
        // Shortens the last piece to what is left. For 88200 frames, one full round takes 47391,
        // the next three pieces bring it to 78398, and the eighth call gets 9802 instead of 16384.
        if (count > tone->size() - at)
            count = tone->size() - at;
        const std::int64_t bytes = EncodeMp3Chunk(tone->data() + at, static_cast<std::int64_t>(count));
        EXPECT_GE(bytes, 0) << Mp3EncoderMessage();
        written += bytes;
        at += count;
    }
    EXPECT_EQ(CloseMp3Stream(), 1) << Mp3EncoderMessage();
    std::vector<unsigned char> bytes = ReadMp3File(path);
    EXPECT_GT(bytes.size(), static_cast<std::size_t>(written)) << "the flush adds the last frames";
    return bytes;
}

// Loads the real library before each test, so a machine without it fails in SetUp with the
// loader's message instead of running the test body.
class Mp3EncoderLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.Made());
        ASSERT_EQ(LoadMp3Encoder(), 1) << Mp3EncoderMessage();
    }
    void TearDown() override { FreeMp3Encoder(); }

    Mp3TempFolder folder_;
};

// Encodes each case and checks every frame header, the tag frame included, against the table, then
// compares the amount of audio with the input.
TEST_F(Mp3EncoderLibrary, ToneBecomesConstantRateFramesOfTheRatesVersionWithAnInfoTag)
{
    for (const ToneCase& c : kToneCases)
    {
        SCOPED_TRACE(ToneTrace(c));
        std::vector<std::int16_t> tone;
        const std::vector<unsigned char> bytes = EncodeTone(c, folder_.File("tone.mp3"), &tone);
        const std::vector<Mp3Frame> frames = WalkFrames(bytes);
        ASSERT_GT(frames.size(), 10u);
        for (const Mp3Frame& f : frames)
        {
            SCOPED_TRACE("frame at " + std::to_string(f.offset));
            EXPECT_EQ(f.version, c.version);
            EXPECT_EQ(f.layer, 3);
            EXPECT_EQ(f.bitrate, c.bitrate);
            EXPECT_EQ(f.sampleRate, c.sampleRate);
            EXPECT_EQ(f.mode, c.mode);
            EXPECT_TRUE(f.original);
        }
        // The first frame carries the Info tag after its side information.
        const std::size_t side = c.version == 1 ? (c.mono ? 17 : 32) : (c.mono ? 9 : 17);
        // Guards the four-byte read below: header, side information and tag name must all lie
        // within the first frame. For MPEG-1 stereo the name starts at byte 4 + 32 = 36.
        ASSERT_GT(frames[0].length, 4 + side + 4);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 4 + side, 4), "Info");
        // The audio frames hold the tone, with at most the encoder's delay
        // and the last frame's padding more.
        const std::size_t toneFrames = tone.size() / (c.mono ? 1 : 2);
        // The tag frame carries no tone, so it is left out of the count. Two seconds at 44100 Hz
        // are 88200 frames, which need at least 77 MP3 frames of 1152 (88704); the upper limit of
        // 92808 allows 80.
        const std::size_t encoded = (frames.size() - 1) * static_cast<std::size_t>(frames[0].samples);
        EXPECT_GE(encoded, toneFrames);
        EXPECT_LE(encoded, toneFrames + 4 * 1152);
    }
}

using HipInit = void* (*)();
using HipDecode1 = int (*)(void*, unsigned char*, std::size_t, short*, short*);
using HipExit = int (*)(void*);

// A channel's loudness and its number of sign changes, from which the pitch follows.
struct ChannelLevel
{
    double rms = 0;
    int crossings = 0;
};

// Measures the half-open range from..to, which must not be empty because the sum is divided by its
// length. Zero counts as positive, so a wave passing through an exact zero is counted once, not
// twice.
ChannelLevel MeasureChannel(const std::vector<short>& pcm, std::size_t from, std::size_t to)
{
    ChannelLevel level;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
    {
        sum += static_cast<double>(pcm[i]) * pcm[i];
        if (i > from && (pcm[i - 1] < 0) != (pcm[i] < 0))
            ++level.crossings;
    }
    level.rms = std::sqrt(sum / static_cast<double>(to - from));
    return level;
}

TEST_F(Mp3EncoderLibrary, DecodedToneKeepsItsLevelAndPitch)
{
    // Opened separately from the binding's own load, to reach decoder functions directly; it is
    // paired with its own FreeLibrary, also before the skip, which leaves the function.
    win::HMODULE library = win::LoadLibrary(kMp3EncoderLibrary);
    ASSERT_NE(library, nullptr);
    auto init = reinterpret_cast<HipInit>(win::GetProcAddress(library, "hip_decode_init"));
    auto decode = reinterpret_cast<HipDecode1>(win::GetProcAddress(library, "hip_decode1"));
    auto exit = reinterpret_cast<HipExit>(win::GetProcAddress(library, "hip_decode_exit"));
    if (!init || !decode || !exit)
    {
        win::FreeLibrary(library);
        GTEST_SKIP() << "the encoder library has no decoder";
    }
    for (const ToneCase& c : kToneCases)
    {
        SCOPED_TRACE(ToneTrace(c));
        std::vector<std::int16_t> tone;
        std::vector<unsigned char> bytes = EncodeTone(c, folder_.File("tone.mp3"), &tone);
        const std::vector<Mp3Frame> frames = WalkFrames(bytes);
        void* hip = init();
        ASSERT_NE(hip, nullptr);
        std::vector<short> left, right;
        short l[1152], r[1152];
        for (const Mp3Frame& f : frames)
        {
            // One call returns at most one frame of samples, which fits the 1152-entry buffers.
            // Calling again without input drains what the decoder still holds; 0 means it needs
            // more data, a negative value is an error.
            int n = decode(hip, bytes.data() + f.offset, f.length, l, r);
            while (n > 0)
            {
                left.insert(left.end(), l, l + n);
                right.insert(right.end(), r, r + n);
                n = decode(hip, nullptr, 0, l, r);
            }
            ASSERT_GE(n, 0) << "decoding the frame at " << f.offset;
        }
        exit(hip);
        const std::size_t toneFrames = tone.size() / (c.mono ? 1 : 2);
        // Makes sure the measured range, which ends before toneFrames, lies inside the decoded
        // samples.
        ASSERT_GE(left.size(), toneFrames);
        // Away from the edges: the sine's RMS, and two crossings a period.
        const std::size_t from = static_cast<std::size_t>(c.sampleRate) / 4;
        const std::size_t to = toneFrames - from;
        const double seconds = static_cast<double>(to - from) / c.sampleRate;
        for (int channel = 0; channel < (c.mono ? 1 : 2); ++channel)
        {
            SCOPED_TRACE(channel == 0 ? "left" : "right");
            const ChannelLevel level = MeasureChannel(channel == 0 ? left : right, from, to);
            // A sine's RMS is its amplitude divided by the square root of two: about 7071,
            // accepted within 500.
            EXPECT_NEAR(level.rms, kToneAmplitude / std::sqrt(2.0), kToneAmplitude * 0.05);
            // At 44100 Hz the range is 66150 frames or 1.5 seconds, so 1323 crossings are expected
            // on the left and 2646 on the right, within 2 percent.
            const double expected = 2 * 441.0 * (channel + 1) * seconds;
            EXPECT_NEAR(level.crossings, expected, expected * 0.02);
        }
    }
    win::FreeLibrary(library);
}

TEST_F(Mp3EncoderLibrary, VersionTextComesFromTheLibrarysNumbers)
{
    // The library fills this structure through a pointer, so the order and types of the fields
    // must match its own layout.
    struct Numbers
    {
        int major, minor, alpha, beta, psyMajor, psyMinor, psyAlpha, psyBeta;
        const char* features;
    };
    win::HMODULE library = win::LoadLibrary(kMp3EncoderLibrary);
    ASSERT_NE(library, nullptr);
    auto version = reinterpret_cast<void (*)(Numbers*)>(win::GetProcAddress(library, "get_lame_version_numerical"));
    auto url = reinterpret_cast<const char* (*)()>(win::GetProcAddress(library, "get_lame_url"));
    ASSERT_TRUE(version && url);
    Numbers n = {};
    version(&n);
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "lame_enc.dll version %d.%02d (0/0/0)\nlame_enc Engine %d.%02d\nlame_enc homepage at %s\n\n",
                  n.major, n.minor, n.psyMajor, n.psyMinor, url());
    // The text was left by LoadMp3Encoder in SetUp; another binding call before this line could
    // replace it.
    EXPECT_STREQ(Mp3EncoderMessage(), expected);
    EXPECT_GE(n.major, 3);
    win::FreeLibrary(library);
}

TEST_F(Mp3EncoderLibrary, AFileThatCannotBeCreatedIsRefusedWithItsName)
{
    // The parent folder is never made, so creating the file must fail. The encode call afterwards
    // checks that a refused open leaves no usable stream.
    const std::string path = folder_.File("missing-folder/out.mp3");
    EXPECT_EQ(OpenMp3Stream(path.c_str(), 44100, false), 0);
    EXPECT_EQ(std::string(Mp3EncoderMessage()), "Error creating file " + path);
    const std::int16_t samples[4] = {};
    EXPECT_EQ(EncodeMp3Chunk(samples, 4), kMp3EncodeFailed);
}

// Path of a replacement library in the build tree; the variant must match a library built there,
// as it becomes part of the file name.
std::string StandIn(const char* variant)
{
    return std::string(VELMORA_BINARY_DIR) + "/mp3standin/libMp3StandIn_" + variant + ".so";
}

// Loads nothing in SetUp, because each test picks its own library variant.
class Mp3EncoderStandIn : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder_.Made()); }
    void TearDown() override { FreeMp3Encoder(); }

    Mp3TempFolder folder_;
};

// Separates two failures: a library that cannot be found, and one that loads but lacks a needed
// function. After either, opening a stream must fail without leaving a file behind.
TEST_F(Mp3EncoderStandIn, LoadingFailsWithTheLoadersOrTheInterfacesText)
{
    struct Case
    {
        std::string library;
        const char* message;
    };
    const Case cases[] = {
        {"libVelmoraNoSuchEncoder.so.0", "Error loading lame_enc.DLL"},
        {StandIn("NO_FLUSH"), "Unable to get LAME interfaces"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.library);
        EXPECT_EQ(LoadMp3Encoder(c.library.c_str()), 0);
        EXPECT_STREQ(Mp3EncoderMessage(), c.message);
        const std::string path = folder_.File("never.mp3");
        EXPECT_EQ(OpenMp3Stream(path.c_str(), 44100, false), 0);
        EXPECT_FALSE(fs::exists(path));
        FreeMp3Encoder();
    }
}

TEST_F(Mp3EncoderStandIn, StreamWritesChunksFlushAndTheTagAtTheStart)
{
    struct Case
    {
        const char* variant;
        bool mono;
        const char* tag;
    };
    const Case cases[] = {
        {"full", false, "INFO"},
        {"full", true, "INFO"},
        {"NO_INFO_TAG", false, "VBRH"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.variant) + (c.mono ? " mono" : " stereo"));
        ASSERT_EQ(LoadMp3Encoder(StandIn(c.variant).c_str()), 1) << Mp3EncoderMessage();
        EXPECT_STREQ(Mp3EncoderMessage(),
                     "lame_enc.dll version 7.05 (0/0/0)\nlame_enc Engine 2.03\nlame_enc homepage at stand-in\n\n");
        const std::string path = folder_.File("out.mp3");
        ASSERT_EQ(OpenMp3Stream(path.c_str(), 44100, c.mono), 1) << Mp3EncoderMessage();
        // More than three chunks' worth: split into several encoder calls.
        const int channels = c.mono ? 1 : 2;
        const std::vector<std::int16_t> samples(static_cast<std::size_t>(3 * 4608 + 5) * channels, 7);
        // The replacement encoder yields one byte per frame, so 13829 is expected for mono and
        // stereo alike, although stereo passes 27658 samples.
        EXPECT_EQ(EncodeMp3Chunk(samples.data(), static_cast<std::int64_t>(samples.size())), 3 * 4608 + 5);
        EXPECT_EQ(EncodeMp3Chunk(samples.data(), 0), 0);
        EXPECT_EQ(CloseMp3Stream(), 1) << Mp3EncoderMessage();
        const std::vector<unsigned char> bytes = ReadMp3File(path);
        // The tag overwrites the first four encoded bytes instead of being inserted: 13825 of the
        // 13829 E bytes remain, and the flush text follows them.
        const std::string expected = std::string(c.tag) + std::string(3 * 4608 + 5 - 4, 'E') + "FLUSH";
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
        FreeMp3Encoder();
    }
}

TEST_F(Mp3EncoderStandIn, AnEncoderErrorEndsTheStreamAndEveryLaterCallFails)
{
    ASSERT_EQ(LoadMp3Encoder(StandIn("ENCODE_ERROR").c_str()), 1) << Mp3EncoderMessage();
    const std::string path = folder_.File("out.mp3");
    ASSERT_EQ(OpenMp3Stream(path.c_str(), 22050, false), 1);
    // The second of the two chunks fails.
    const std::vector<std::int16_t> samples(2 * 4608 * 2, 1);
    // The 18432 samples are two stereo chunks of 4608 frames. The first succeeds, yet the call
    // reports failure, not a partial byte count.
    EXPECT_EQ(EncodeMp3Chunk(samples.data(), static_cast<std::int64_t>(samples.size())), kMp3EncodeFailed);
    EXPECT_STREQ(Mp3EncoderMessage(), "beEncodeChunk() failed (4)");
    EXPECT_EQ(EncodeMp3Chunk(samples.data(), 2), kMp3EncodeFailed);
    EXPECT_EQ(CloseMp3Stream(), 0);
    // Neither the refused encode nor the close may replace the message, so the first cause stays
    // readable.
    EXPECT_STREQ(Mp3EncoderMessage(), "beEncodeChunk() failed (4)");
    // A new stream works again.
    ASSERT_EQ(OpenMp3Stream(path.c_str(), 22050, false), 1);
    // Two samples are one stereo frame, hence one byte. The library was not loaded again: the
    // error belonged to the stream.
    EXPECT_EQ(EncodeMp3Chunk(samples.data(), 2), 1);
    EXPECT_EQ(CloseMp3Stream(), 1);
}

TEST_F(Mp3EncoderStandIn, AFailedWriteIsReportedNotSuccess)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(LoadMp3Encoder(StandIn("full").c_str()), 1) << Mp3EncoderMessage();
    // Opening the device succeeds, as only writes to it fail with no space left.
    ASSERT_EQ(OpenMp3Stream("/dev/full", 44100, false), 1) << Mp3EncoderMessage();
    const std::vector<std::int16_t> samples(64 * 1024, 1);
    // The chunks fill the file's buffer and a write fails, at once or at close.
    const std::int64_t bytes = EncodeMp3Chunk(samples.data(), static_cast<std::int64_t>(samples.size()));
    // At one byte per stereo frame, 65536 samples give 32768 bytes, enough to force a real write
    // before the close.
    EXPECT_EQ(bytes, kMp3EncodeFailed);
    EXPECT_EQ(CloseMp3Stream(), 0);
    EXPECT_STREQ(Mp3EncoderMessage(), "Output file write error");
}

} // namespace
