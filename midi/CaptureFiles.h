#pragma once
// Files of the playback capture: the RIFF WAVE writer (sizes written when it
// is closed, an odd data chunk padded) and the text of a written size.
#include <cstdint>
#include <cstdio>
#include <string>

class CaptureWaveWriter
{
public:
    CaptureWaveWriter() = default;
    CaptureWaveWriter(const CaptureWaveWriter&) = delete;
    CaptureWaveWriter& operator=(const CaptureWaveWriter&) = delete;
    // Closes an open file without finishing it.
    ~CaptureWaveWriter();

    // Creates (or replaces) the file with its PCM format and an open data
    // chunk. False with the system's text in the error.
    bool Create(const std::string& path, int channels, int sampleRate, int bits, std::string* error);
    // Appends captured samples; false (error set) when not all were written.
    bool Write(const void* bytes, std::size_t size, std::string* error);
    // Pads the data, writes both chunk sizes and closes the file.
    bool Close(std::string* error);

    bool IsOpen() const { return file_ != nullptr; }
    std::uint64_t DataBytes() const { return dataBytes_; }

private:
    bool Fail(std::string* error);

    FILE* file_ = nullptr;
    std::uint64_t dataBytes_ = 0;
};

// The largest data chunk a RIFF file can describe.
inline constexpr std::uint64_t kMaxWaveDataBytes = 0xFFFFFFFFu - 36 - 1;

// "999", "900 KB", "2.5 MB": thousands, not kibibytes.
std::string CaptureSizeText(std::uint64_t bytes);
