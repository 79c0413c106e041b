/*
 * Writes a PCM WAVE file whose length is known only at the end: Create puts down a 44-byte header
 * with both sizes zero, Write appends and counts, and Close seeks back to fill the sizes in. A
 * failure on an open file goes through Fail, which closes it, so Write and Close then report a bad
 * descriptor until Create runs again.
 */
#include "midi/CaptureFiles.h"

#include <cerrno>
#include <cstring>

namespace {

void WaveLe16(unsigned char* at, std::uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void WaveLe32(unsigned char* at, std::uint32_t value)
{
    WaveLe16(at, value);
    WaveLe16(at + 2, value >> 16);
}

} // namespace

CaptureWaveWriter::~CaptureWaveWriter()
{
    if (file_)
        std::fclose(file_);
}

bool CaptureWaveWriter::Fail(std::string* error)
{
    // Read before fclose, which may change errno. A code of 0 becomes EIO, so the text still names
    // an error.
    const int code = errno;
    if (error)
        *error = std::strerror(code ? code : EIO);
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    return false;
}

bool CaptureWaveWriter::Create(const std::string& path, int channels, int sampleRate, int bits,
                               std::string* error)
{
    if (file_)
        std::fclose(file_);
    dataBytes_ = 0;
    errno = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        return Fail(error);
    // Bytes per frame: two channels of 16 bits give 4, and at 44100 Hz a byte rate of 176400.
    const std::uint32_t align = static_cast<std::uint32_t>(channels * (bits / 8));
    unsigned char header[44] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    WaveLe32(header + 16, 16);
    WaveLe16(header + 20, 1);
    WaveLe16(header + 22, static_cast<std::uint32_t>(channels));
    WaveLe32(header + 24, static_cast<std::uint32_t>(sampleRate));
    WaveLe32(header + 28, align * static_cast<std::uint32_t>(sampleRate));
    WaveLe16(header + 32, align);
    WaveLe16(header + 34, static_cast<std::uint32_t>(bits));
    std::memcpy(header + 36, "data", 4);
    errno = 0;
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header)
        return Fail(error);
    return true;
}

bool CaptureWaveWriter::Write(const void* bytes, std::size_t size, std::string* error)
{
    if (!file_)
    {
        if (error)
            *error = std::strerror(EBADF);
        return false;
    }
    // The limit leaves room for 36 header bytes and a pad byte in the 32-bit RIFF size. A block
    // that would pass it is not written at all.
    if (dataBytes_ + size > kMaxWaveDataBytes)
    {
        errno = EFBIG;
        return Fail(error);
    }
    errno = 0;
    if (size && std::fwrite(bytes, 1, size, file_) != size)
        return Fail(error);
    dataBytes_ += size;
    return true;
}

bool CaptureWaveWriter::Close(std::string* error)
{
    if (!file_)
    {
        if (error)
            *error = std::strerror(EBADF);
        return false;
    }
    errno = 0;
    const bool odd = (dataBytes_ & 1) != 0;
    if (odd && std::fputc(0, file_) == EOF)
        return Fail(error);
    unsigned char size[4];
    // The RIFF size counts the pad byte, the data size does not: 3 data bytes give 40 and 3.
    WaveLe32(size, static_cast<std::uint32_t>(36 + dataBytes_ + (odd ? 1 : 0)));
    if (std::fseek(file_, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4)
        return Fail(error);
    WaveLe32(size, static_cast<std::uint32_t>(dataBytes_));
    if (std::fseek(file_, 40, SEEK_SET) != 0 || std::fwrite(size, 1, 4, file_) != 4)
        return Fail(error);
    // Cleared before fclose, because Fail would otherwise close the same stream a second time.
    FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0)
        return Fail(error);
    return true;
}

// Kilobytes are cut, megabytes rounded to tenths: 1999 gives "1 KB", 2460000 gives "2.5 MB".
std::string CaptureSizeText(std::uint64_t bytes)
{
    char text[32];
    if (bytes < 1000)
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(bytes));
    else if (bytes < 1000000)
        std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(bytes / 1000));
    else
    {
        // Tenths of a megabyte rounded, written without the locale's decimal mark.
        const std::uint64_t tenths = (bytes + 50000) / 100000;
        std::snprintf(text, sizeof text, "%llu.%llu MB", static_cast<unsigned long long>(tenths / 10),
                      static_cast<unsigned long long>(tenths % 10));
    }
    return text;
}
