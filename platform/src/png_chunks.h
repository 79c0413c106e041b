#pragma once
// A PNG from outside is handed to the decoder only when its chunks lie
// within its bytes: the decoder takes a chunk's stated length for an
// allocation before it reads the chunk.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace win::detail
{

// The signature, then chunks of length, type, data and check, each within
// the bytes, up to IEND.
inline bool PngChunksWithin(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return false;
    std::size_t at = 8;
    while (size - at >= 12)
    {
        const std::uint32_t length = static_cast<std::uint32_t>(data[at]) << 24 |
                                     static_cast<std::uint32_t>(data[at + 1]) << 16 |
                                     static_cast<std::uint32_t>(data[at + 2]) << 8 | data[at + 3];
        if (length > size - at - 12)
            return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0)
            return true;
        at += 12 + static_cast<std::size_t>(length);
    }
    return false;
}

} // namespace win::detail
