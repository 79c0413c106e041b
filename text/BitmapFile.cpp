#include "text/BitmapFile.h"

#include "win/files.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t Le16(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Uncompressed 24- and 32-bit BMP files.
win::HBITMAP DecodeBmp(const std::vector<unsigned char>& bytes)
{
    constexpr std::size_t kHeaders = 14 + 40;
    if (bytes.size() < kHeaders || bytes[0] != 'B' || bytes[1] != 'M')
        return nullptr;
    const std::uint32_t offset = Le32(bytes, 10);
    const std::int32_t width = static_cast<std::int32_t>(Le32(bytes, 18));
    const std::int32_t rawHeight = static_cast<std::int32_t>(Le32(bytes, 22));
    const int bits = Le16(bytes, 28);
    const std::uint32_t compression = Le32(bytes, 30);
    if (width <= 0 || width > 16384 || rawHeight == 0 || rawHeight < -16384 || rawHeight > 16384 ||
        (bits != 24 && bits != 32) || compression != 0)
        return nullptr;
    const bool bottomUp = rawHeight > 0;
    const std::int32_t height = bottomUp ? rawHeight : -rawHeight;
    const std::size_t stride = (static_cast<std::size_t>(width) * (bits / 8) + 3) & ~std::size_t{3};
    if (offset > bytes.size() || (bytes.size() - offset) / stride < static_cast<std::size_t>(height))
        return nullptr;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::int32_t y = 0; y < height; ++y)
    {
        const std::size_t row = offset + stride * (bottomUp ? height - 1 - y : y);
        for (std::int32_t x = 0; x < width; ++x)
        {
            const std::size_t at = row + static_cast<std::size_t>(x) * (bits / 8);
            pixels[static_cast<std::size_t>(y) * width + x] =
                bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16;
        }
    }
    return win::CreateBitmap(width, height, 1, 32, pixels.data());
}
} // namespace

win::HBITMAP LoadBitmapFile(const char* path)
{
    if (!path || !win::HasExtension(path, ".bmp"))
        return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                           std::istreambuf_iterator<char>()};
    return DecodeBmp(bytes);
}
