/*
 * Reads a WAV or MP3 file into a clip of 16-bit samples with its rate and channel count, stereo
 * samples alternating left and right. The whole file is loaded first, and its opening bytes decide
 * between the WAV parser and the MP3 decoder. MP3 decoding goes through a small table of
 * functions, filled here from a LAME library loaded at run time, so the decoding loop does not
 * depend on that library directly. Each reader empties the clip before it starts and reports
 * failure by returning false with an optional text.
 */
#include "mm_audio_file.h"
#include "lazy_library.h"

#include <lame/lame.h>

#include <cstring>
#include <fstream>

namespace win::mm
{
namespace
{

// Expanded both for the members of HipApi and for the loader, so the two stay in step.
#define VELMORA_HIP_FUNCTIONS(X) X(hip_decode_init) X(hip_decode_exit) X(hip_decode1_headers)

struct HipApi
{
    VELMORA_HIP_FUNCTIONS(VELMORA_LAZY_MEMBER)
};

VELMORA_LAZY_API(HipApi, Hip, "libmp3lame.so.0", VELMORA_HIP_FUNCTIONS)

void* HipInit()
{
    // Hip() is not checked in these adapters because they are reached through SystemMp3Decoder,
    // which hands them out only when the library has loaded.
    return Hip()->hip_decode_init();
}

int HipExit(void* decoder)
{
    return Hip()->hip_decode_exit(static_cast<hip_t>(decoder));
}

// Returns the samples decoded per channel, 0 when more input is needed, or a negative number on
// error. The channel count and rate are written only once a header has been parsed; until then the
// caller's values stand.
int HipDecode(void* decoder, unsigned char* data, std::size_t size, short* left, short* right, int* channels,
              int* sampleRate)
{
    mp3data_struct header = {};
    const int n = Hip()->hip_decode1_headers(static_cast<hip_t>(decoder), data, size, left, right, &header);
    if (header.header_parsed == 1)
    {
        *channels = header.stereo;
        *sampleRate = header.samplerate;
    }
    return n;
}

std::uint32_t Read32(const std::uint8_t* p)
{
    // Least significant byte first: 44 AC 00 00 gives 44100. Each byte is widened to unsigned
    // before shifting, so a high top byte cannot run into a sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t Read16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Returns false in every case, so that callers can report and return in one statement; error may
// be null.
bool Fail(std::string* error, const char* text)
{
    if (error)
        *error = text;
    return false;
}

// The size of an ID3v2 tag at the start, or 0.
std::size_t Id3Size(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < 10 || std::memcmp(bytes.data(), "ID3", 3) != 0)
        return 0;
    std::size_t size = 0;
    // Each size byte carries seven bits: 00 00 02 01 is 2 * 128 + 1 = 257, and the 10-byte header
    // makes it 267.
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (bytes[i] & 0x7F);
    size += 10;
    if (bytes[5] & 0x10)
        size += 10; // footer
    // Limited to the file's length, so a tag that claims more leaves nothing to decode instead of
    // a start beyond the end.
    return size < bytes.size() ? size : bytes.size();
}

} // namespace

const Mp3DecoderApi* SystemMp3Decoder()
{
    // Static, so the returned pointer stays valid for the rest of the program.
    static const Mp3DecoderApi api{HipInit, HipExit, HipDecode};
    return Hip() ? &api : nullptr;
}

bool ParseWave(const std::vector<std::uint8_t>& bytes, AudioClip* clip, std::string* error)
{
    *clip = AudioClip{};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return Fail(error, "not a WAV file");
    bool haveFormat = false;
    int bits = 0;
    std::size_t at = 12;
    // Needs a whole 8-byte chunk header, which also keeps the subtraction for present from
    // wrapping below zero.
    while (at + 8 <= bytes.size())
    {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::size_t declared = Read32(chunk + 4);
        const std::size_t present = bytes.size() - at - 8;
        // A chunk that claims more than the file holds is cut to what is there, so a truncated
        // recording still plays.
        const std::size_t size = declared < present ? declared : present;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (size < 16)
                return Fail(error, "the WAV file's format is cut short");
            const int format = Read16(chunk + 8);
            clip->channels = Read16(chunk + 10);
            const std::uint32_t rate = Read32(chunk + 12);
            bits = Read16(chunk + 22);
            // Accepts uncompressed 8-bit or 16-bit samples in mono or stereo. This also keeps
            // frameBytes below from being zero.
            if (format != 1 || (bits != 8 && bits != 16) || clip->channels < 1 || clip->channels > 2 ||
                rate < 1000 || rate > 192000)
                return Fail(error, "the WAV file's format cannot be played");
            clip->sampleRate = static_cast<int>(rate);
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
                return Fail(error, "the WAV file has no format before its data");
            const std::uint8_t* data = chunk + 8;
            const std::size_t frameBytes = static_cast<std::size_t>(bits / 8 * clip->channels);
            // Rounds down to whole frames: 10 bytes of 16-bit stereo hold two 4-byte frames, which
            // gives 4 samples.
            const std::size_t count = size / frameBytes * static_cast<std::size_t>(clip->channels);
            clip->samples.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                clip->samples[i] = bits == 8 ? static_cast<std::int16_t>((data[i] - 128) * 256)
                                             : static_cast<std::int16_t>(Read16(data + 2 * i));
            return true;
        }
        // Chunks are padded to even sizes.
        if (declared > present)
            break;
        // A chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + declared + (declared & 1);
    }
    return Fail(error, haveFormat ? "the WAV file has no data" : "the WAV file has no format");
}

bool DecodeMp3(const std::vector<std::uint8_t>& bytes, const Mp3DecoderApi* decoder, AudioClip* clip,
               std::string* error)
{
    *clip = AudioClip{};
    if (!decoder || !decoder->init || !decoder->exit || !decoder->decode)
        return Fail(error, "no MP3 decoder");
    void* hip = decoder->init();
    if (!hip)
        return Fail(error, "no MP3 decoder");
    // The decoder keeps what it is fed; it is fed a piece at a time and
    // drained one frame per call.
    constexpr std::size_t kPiece = 4096;
    constexpr int kMaxFrameSamples = 1152;
    short left[kMaxFrameSamples];
    short right[kMaxFrameSamples];
    std::vector<std::uint8_t> piece(kPiece);
    bool broken = false;
    // Appends n samples per channel to the clip, interleaving the right channel for stereo. An
    // oversized frame or an unusable channel count stops the decoding instead.
    auto take = [&](int n) {
        if (n > kMaxFrameSamples || clip->channels < 1 || clip->channels > 2)
        {
            broken = true;
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            clip->samples.push_back(left[i]);
            if (clip->channels == 2)
                clip->samples.push_back(right[i]);
        }
    };
    // Kept outside the loop because a decode call that parses no header leaves them as they were.
    int channels = 0;
    int rate = 0;
    for (std::size_t at = Id3Size(bytes); at < bytes.size() && !broken;)
    {
        const std::size_t size = bytes.size() - at < kPiece ? bytes.size() - at : kPiece;
        std::memcpy(piece.data(), bytes.data() + at, size);
        at += size;
        int n = decoder->decode(hip, piece.data(), size, left, right, &channels, &rate);
        // Calls without input drain the frames already buffered, until the decoder asks for more
        // or fails.
        while (n > 0 && !broken)
        {
            // The first decoded frame fixes the format. A later change of rate or channels ends
            // the clip there, as it can hold only one format.
            if (clip->channels == 0)
            {
                clip->channels = channels;
                clip->sampleRate = rate;
            }
            else if (channels != clip->channels || rate != clip->sampleRate)
                broken = true;
            if (!broken)
                take(n);
            n = decoder->decode(hip, nullptr, 0, left, right, &channels, &rate);
        }
        if (n < 0)
            broken = true;
    }
    // Released before the result is judged, so that success and failure both free the decoder.
    decoder->exit(hip);
    if (clip->samples.empty())
    {
        *clip = AudioClip{};
        return Fail(error, "not an MP3 file");
    }
    // A stream that breaks off plays what was decoded before.
    return true;
}

bool ReadAudioFile(const std::string& path, AudioClip* clip, std::string* error)
{
    *clip = AudioClip{};
    // Opened at the end so that tellg gives the size, which is checked before any memory is set
    // aside.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return Fail(error, "the file cannot be opened");
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxAudioFileSize)
        return Fail(error, "the file is too large");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return Fail(error, "the file cannot be read");
    // Anything that does not begin with RIFF is tried as MP3, so an unknown file type fails with
    // that decoder's message.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0)
        return ParseWave(bytes, clip, error);
    return DecodeMp3(bytes, SystemMp3Decoder(), clip, error);
}

} // namespace win::mm
