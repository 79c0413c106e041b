#pragma once
// Audio files for the media player: PCM WAV files and MP3 files (decoded by
// the MP3 library loaded at run time) read into interleaved 16-bit samples.
// Every read is bounded by the bytes present: a file cut short gives what
// it holds.
#include <cstdint>
#include <string>
#include <vector>

namespace win::mm
{

struct AudioClip
{
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples; // interleaved

    std::size_t Frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// The decoder's entry points; null members make a decoder that is missing.
struct Mp3DecoderApi
{
    void* (*init)() = nullptr;
    int (*exit)(void* decoder) = nullptr;
    // Decodes at most one frame of what was fed, setting the stream's
    // channels and rate once its first header is read.
    int (*decode)(void* decoder, unsigned char* data, std::size_t size, short* left, short* right,
                  int* channels, int* sampleRate) = nullptr;
};
// The MP3 library's decoder, or null when the library or its decoder is
// missing.
const Mp3DecoderApi* SystemMp3Decoder();

// Larger files are refused.
inline constexpr std::uint64_t kMaxAudioFileSize = std::uint64_t(1) << 30;

// A RIFF WAVE file of 8-bit (unsigned) or 16-bit PCM, one or two channels.
bool ParseWave(const std::vector<std::uint8_t>& bytes, AudioClip* clip, std::string* error);
// An MP3 stream (an ID3v2 tag at its start is skipped).
bool DecodeMp3(const std::vector<std::uint8_t>& bytes, const Mp3DecoderApi* decoder, AudioClip* clip,
               std::string* error);
// Either kind, told apart by the file's first bytes.
bool ReadAudioFile(const std::string& path, AudioClip* clip, std::string* error);

} // namespace win::mm
