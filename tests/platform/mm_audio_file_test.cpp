// The media player's audio files: WAV chunks walked within the bytes present,
// MP3 decoded through the MP3 library loaded at run time.
#include "mm_audio_file.h"

#include "win/library.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using win::mm::AudioClip;
using ClipBytes = std::vector<std::uint8_t>;

// Appends v with its least significant byte first, the order RIFF numbers use: 16 becomes 10 00 00
// 00 in hex.
void ClipPut32(ClipBytes* b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void ClipPut16(ClipBytes* b, std::uint16_t v)
{
    b->push_back(static_cast<std::uint8_t>(v));
    b->push_back(static_cast<std::uint8_t>(v >> 8));
}
// Copies exactly four characters and no terminator, so a tag must have at least four; this is why
// the format tag is written with its trailing space.
void ClipPutTag(ClipBytes* b, const char* tag)
{
    b->insert(b->end(), tag, tag + 4);
}

// The defaults describe 16-bit stereo PCM at 44100 Hz with no samples, so a test sets only the
// fields its case is about.
struct ClipWaveSpec
{
    int format = 1;
    int channels = 2;
    int rate = 44100;
    int bits = 16;
    ClipBytes data;
    bool formatFirst = true;
    // A chunk of odd size (with its pad byte) before the data.
    bool oddChunk = false;
    // Declared data size when it is not the data's own.
    long declaredData = -1;
};

// Builds the format and data chunks apart and joins them last, so that their order, an extra chunk
// between them or a false data size can be chosen without touching the rest.
ClipBytes ClipMakeWave(const ClipWaveSpec& s)
{
    ClipBytes fmt;
    ClipPutTag(&fmt, "fmt ");
    ClipPut32(&fmt, 16);
    ClipPut16(&fmt, static_cast<std::uint16_t>(s.format));
    ClipPut16(&fmt, static_cast<std::uint16_t>(s.channels));
    ClipPut32(&fmt, static_cast<std::uint32_t>(s.rate));
    // Bytes per second, then bytes per frame: the defaults give 44100 * 2 * 16 / 8 = 176400 and 2
    // * 16 / 8 = 4.
    ClipPut32(&fmt, static_cast<std::uint32_t>(s.rate * s.channels * s.bits / 8));
    ClipPut16(&fmt, static_cast<std::uint16_t>(s.channels * s.bits / 8));
    ClipPut16(&fmt, static_cast<std::uint16_t>(s.bits));
    ClipBytes data;
    ClipPutTag(&data, "data");
    // A negative declaredData means the true size; zero or more is written as it stands, even when
    // it disagrees with the bytes that follow.
    ClipPut32(&data, static_cast<std::uint32_t>(s.declaredData >= 0 ? s.declaredData : static_cast<long>(s.data.size())));
    data.insert(data.end(), s.data.begin(), s.data.end());
    ClipBytes b;
    ClipPutTag(&b, "RIFF");
    // The RIFF size stays 0 in each file built here, so the cases that must parse also show that
    // the parser does not depend on it.
    ClipPut32(&b, 0);
    ClipPutTag(&b, "WAVE");
    if (s.formatFirst)
        b.insert(b.end(), fmt.begin(), fmt.end());
    if (s.oddChunk)
    {
        ClipPutTag(&b, "LIST");
        // The chunk declares 3 bytes but takes 4, as RIFF pads chunks to an even length. A walk
        // that skipped only 3 would look for the next tag one byte early and miss the data.
        ClipPut32(&b, 3);
        b.insert(b.end(), {'a', 'b', 'c', 0});
    }
    b.insert(b.end(), data.begin(), data.end());
    if (!s.formatFirst)
        b.insert(b.end(), fmt.begin(), fmt.end());
    return b;
}

TEST(AudioFileWave, PcmSamplesAreReadWithinTheBytesPresent)
{
    struct Case
    {
        const char* name;
        ClipWaveSpec spec;
        int channels;
        std::vector<std::int16_t> samples;
    };
    ClipWaveSpec stereo16;
    // Low byte first, the pairs read 0x0001, 0xFFFF, 0x8000 and 0x7FFF, which are 1, -1 and the
    // two ends of the signed 16-bit range.
    stereo16.data = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F};
    ClipWaveSpec mono8;
    mono8.channels = 1;
    mono8.bits = 8;
    mono8.rate = 11025;
    // Unsigned 8-bit samples have their silence at 128 and are widened as (v - 128) * 256: 0 gives
    // -32768, 128 gives 0 and 255 gives 127 * 256 = 32512.
    mono8.data = {0, 128, 255};
    ClipWaveSpec padded = stereo16;
    padded.oddChunk = true;
    // Declared longer than present, ending in half a sample.
    ClipWaveSpec cut = stereo16;
    // Seven bytes hold one whole stereo frame of four and part of a second. The third sample is
    // complete but its partner is not, so the whole frame is dropped and only 1 and -1 are
    // expected.
    cut.data = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF};
    cut.declaredData = 1000;
    const Case cases[] = {
        {"16-bit stereo", stereo16, 2, {1, -1, -32768, 32767}},
        {"8-bit unsigned mono", mono8, 1, {-32768, 0, 32512}},
        {"odd chunk before the data", padded, 2, {1, -1, -32768, 32767}},
        {"data cut short", cut, 2, {1, -1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioClip clip;
        std::string error;
        ASSERT_TRUE(win::mm::ParseWave(ClipMakeWave(c.spec), &clip, &error)) << error;
        EXPECT_EQ(clip.channels, c.channels);
        EXPECT_EQ(clip.sampleRate, c.spec.rate);
        EXPECT_EQ(clip.samples, c.samples);
    }
}

TEST(AudioFileWave, FilesThatAreNotPlayablePcmAreRefused)
{
    struct Case
    {
        const char* name;
        ClipBytes bytes;
    };
    ClipWaveSpec floating;
    floating.format = 3;
    floating.bits = 32;
    ClipWaveSpec dataFirst;
    dataFirst.data = {1, 0};
    // Both chunks are valid here; only their order is wrong, since the samples cannot be read
    // before their format is known.
    dataFirst.formatFirst = false;
    ClipWaveSpec manyChannels;
    manyChannels.channels = 6;
    ClipBytes headerOnly = ClipMakeWave(ClipWaveSpec{});
    // Twelve bytes are the RIFF tag, the size and the WAVE tag, with no chunk after them.
    headerOnly.resize(12);
    ClipBytes formatCut = ClipMakeWave(ClipWaveSpec{});
    // 12 bytes of file header and 8 of chunk header leave 10 of the 16 format bytes that the chunk
    // declares.
    formatCut.resize(30);
    const Case cases[] = {
        {"float samples", ClipMakeWave(floating)},
        {"data before the format", ClipMakeWave(dataFirst)},
        {"six channels", ClipMakeWave(manyChannels)},
        {"no chunks", headerOnly},
        {"format cut short", formatCut},
        {"not RIFF", ClipBytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"empty", ClipBytes{}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioClip clip;
        std::string error;
        // A refusal has to give a reason and leave the clip without samples; both start fresh for
        // each case, so nothing is left over from the one before.
        EXPECT_FALSE(win::mm::ParseWave(c.bytes, &clip, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(clip.samples.empty());
    }
}

// One second of a 441 Hz tone at the amplitude, encoded by the MP3 library.
constexpr double kDecodeAmplitude = 12000.0;
// The result is empty when the library cannot be loaded or refuses the settings, which the caller
// must check before decoding. With two channels, both carry the same tone.
ClipBytes EncodeToneMp3(int rate, int channels)
{
    win::HMODULE library = win::LoadLibrary("libmp3lame.so.0");
    if (!library)
        return {};
// Declares a local pointer with the name and type of the function in the LAME header, so the calls
// below read like direct ones. The type comes from the global name, and decltype does not call or
// link to it.
#define LAME_ENTRY(name) auto name = reinterpret_cast<decltype(&::name)>(win::GetProcAddress(library, #name))
    LAME_ENTRY(lame_init);
    LAME_ENTRY(lame_set_in_samplerate);
    LAME_ENTRY(lame_set_num_channels);
    LAME_ENTRY(lame_set_brate);
    LAME_ENTRY(lame_init_params);
    LAME_ENTRY(lame_encode_buffer_interleaved);
    LAME_ENTRY(lame_encode_buffer);
    LAME_ENTRY(lame_encode_flush);
    LAME_ENTRY(lame_close);
#undef LAME_ENTRY
    lame_t lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_num_channels(lame, channels);
    lame_set_brate(lame, 128);
    if (lame_init_params(lame) != 0)
        return {};
    std::vector<short> pcm(static_cast<std::size_t>(rate) * channels);
    for (int i = 0; i < rate; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<std::size_t>(i) * channels + c] =
                static_cast<short>(std::lround(kDecodeAmplitude * std::sin(2 * M_PI * 441.0 * i / rate)));
    // Room to spare: at 44100 Hz this is 95400 bytes, while one second at 128 kbit/s takes about
    // 16000.
    ClipBytes out(static_cast<std::size_t>(rate) * 2 + 7200);
    // The encoder counts samples per channel, so rate is passed for stereo too, although pcm then
    // holds twice as many values.
    int n = channels == 2 ? lame_encode_buffer_interleaved(lame, pcm.data(), rate, out.data(), static_cast<int>(out.size()))
                          : lame_encode_buffer(lame, pcm.data(), pcm.data(), rate, out.data(), static_cast<int>(out.size()));
    // The encoder holds back its last frames until the flush, which must write behind the n bytes
    // already there; out is then cut to the sum of both.
    const int flushed = lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
    lame_close(lame);
    out.resize(static_cast<std::size_t>(n + flushed));
    return out;
}

// Root mean square over the frames from up to, but not including, to. Frames are turned into
// sample indexes by the channel count; to must be greater than from and no more than the clip's
// frames.
double ClipRms(const AudioClip& clip, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from * clip.channels; i < to * clip.channels; ++i)
        sum += static_cast<double>(clip.samples[i]) * clip.samples[i];
    return std::sqrt(sum / static_cast<double>((to - from) * clip.channels));
}

TEST(AudioFileMp3, ToneDecodesAtItsRateChannelsLengthAndLevel)
{
    if (!win::mm::SystemMp3Decoder())
        GTEST_SKIP() << "the MP3 library has no decoder";
    struct Case
    {
        int rate;
        int channels;
    };
    for (const Case c : {Case{44100, 2}, Case{22050, 1}})
    {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        ClipBytes mp3 = EncodeToneMp3(c.rate, c.channels);
        ASSERT_FALSE(mp3.empty());
        AudioClip clip;
        std::string error;
        ASSERT_TRUE(win::mm::DecodeMp3(mp3, win::mm::SystemMp3Decoder(), &clip, &error)) << error;
        EXPECT_EQ(clip.sampleRate, c.rate);
        EXPECT_EQ(clip.channels, c.channels);
        EXPECT_GE(clip.Frames(), static_cast<std::size_t>(c.rate));
        // The encoder and decoder may add silence around the tone, so the length may exceed one
        // second by up to four blocks of 1152 frames: 44100 to 48708 frames at 44100 Hz.
        EXPECT_LE(clip.Frames(), static_cast<std::size_t>(c.rate) + 4 * 1152);
        // Only the middle half is measured, away from the silence and the tone's edges. A sine's
        // level is its amplitude over the square root of 2, here about 8485, with 600 allowed
        // either way.
        EXPECT_NEAR(ClipRms(clip, c.rate / 4, c.rate * 3 / 4), kDecodeAmplitude / std::sqrt(2.0), kDecodeAmplitude * 0.05);

        // An ID3v2 tag in front changes nothing; a stream cut in half plays
        // its first half.
        ClipBytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
        // The last header byte declares a body of 20 bytes; with the 10 header bytes that makes
        // 30, and the MP3 stream starts right after.
        tagged.resize(30, 0);
        tagged.insert(tagged.end(), mp3.begin(), mp3.end());
        AudioClip fromTagged;
        ASSERT_TRUE(win::mm::DecodeMp3(tagged, win::mm::SystemMp3Decoder(), &fromTagged, &error)) << error;
        EXPECT_EQ(fromTagged.samples, clip.samples);
        ClipBytes half(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(mp3.size() / 2));
        AudioClip fromHalf;
        ASSERT_TRUE(win::mm::DecodeMp3(half, win::mm::SystemMp3Decoder(), &fromHalf, &error)) << error;
        // Half the bytes are about half the time at a fixed bit rate; the margin covers the added
        // silence and a frame broken by the cut.
        EXPECT_GT(fromHalf.Frames(), clip.Frames() * 4 / 10);
        EXPECT_LT(fromHalf.Frames(), clip.Frames() * 6 / 10);
    }
}

TEST(AudioFileMp3, NoDecoderOrNoFramesIsAnError)
{
    ClipBytes text(5000, 'x');
    const win::mm::Mp3DecoderApi none{};
    struct Case
    {
        const char* name;
        const ClipBytes* bytes;
        const win::mm::Mp3DecoderApi* decoder;
        bool needsSystemDecoder;
    };
    const ClipBytes empty;
    const Case cases[] = {
        {"no decoder", &text, nullptr, false},
        {"decoder without entries", &text, &none, false},
        {"text", &text, win::mm::SystemMp3Decoder(), true},
        {"empty", &empty, win::mm::SystemMp3Decoder(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The last two cases need a working decoder to get as far as looking for frames, so they
        // are passed over without one. The flag tells them from the first case, whose null decoder
        // is the point.
        if (c.needsSystemDecoder && !c.decoder)
            continue;
        AudioClip clip;
        std::string error;
        EXPECT_FALSE(win::mm::DecodeMp3(*c.bytes, c.decoder, &clip, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(clip.samples.empty());
        EXPECT_EQ(clip.channels, 0);
    }
}

TEST(AudioFileRead, FileKindIsToldByItsFirstBytes)
{
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "audiofile-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so folder holds the real, unique name from here
    // on.
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    auto write = [&](const char* name, const ClipBytes& bytes) {
        const std::string path = (fs::path(folder) / name).string();
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before its path is handed to the reader.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    ClipWaveSpec wave;
    wave.data = {1, 0, 2, 0};
    AudioClip clip;
    std::string error;
    EXPECT_TRUE(win::mm::ReadAudioFile(write("a.wav", ClipMakeWave(wave)), &clip, &error)) << error;
    EXPECT_EQ(clip.samples, (std::vector<std::int16_t>{1, 2}));
    EXPECT_FALSE(win::mm::ReadAudioFile((fs::path(folder) / "none.wav").string(), &clip, &error));
    EXPECT_FALSE(error.empty());
    if (win::mm::SystemMp3Decoder())
    {
        // An MP3 file, even one named .wav, is decoded.
        EXPECT_TRUE(win::mm::ReadAudioFile(write("b.wav", EncodeToneMp3(22050, 1)), &clip, &error)) << error;
        EXPECT_EQ(clip.sampleRate, 22050);
    }
    std::error_code ignored;
    // The error_code form does not throw, so a failed cleanup cannot fail the test.
    fs::remove_all(folder, ignored);
}

} // namespace
