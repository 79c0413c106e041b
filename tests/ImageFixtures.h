/*
 * Encodes small two-colour pictures entirely in memory and returns the bytes of the finished file.
 * Both encoders build one row of pixels and write it once per line, so the picture varies only
 * from left to right. With an odd width the right half gets the extra column: width 5 gives 2
 * columns left and 3 right.
 */
#pragma once
// GIF and JPEG files made by the tests themselves with the libraries the
// program decodes them with: w x h pixels, the left half one colour
// (0xRRGGBB), the right half another.
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace image_fixtures
{
using Bytes = std::vector<unsigned char>;

// Called by giflib with each piece of output; returning size reports that all of it was taken.
inline int CollectGif(GifFileType* gif, const GifByteType* data, int size)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

inline Bytes HalvesGif(int width, int height, std::uint32_t left, std::uint32_t right)
{
    Bytes out;
    int error = 0;
    // The encoder keeps the address of out as UserData, so out must stay in place until the file
    // is closed.
    GifFileType* gif = EGifOpen(&out, CollectGif, &error);
    if (!gif)
        return out;
    auto colour = [](std::uint32_t c)
    {
        return GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                            static_cast<GifByteType>(c)};
    };
    const GifColorType colours[2] = {colour(left), colour(right)};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    EGifPutScreenDesc(gif, width, height, 1, 0, map);
    // No local colour map is given, so the image uses the screen's map, where index 0 is left and
    // 1 is right.
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> row(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x)] = x < width / 2 ? 0 : 1;
    for (int y = 0; y < height; ++y)
        EGifPutLine(gif, row.data(), width);
    // Closing writes the end of the file through CollectGif, so out is complete only after this.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

inline Bytes HalvesJpeg(int width, int height, std::uint32_t left, std::uint32_t right)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // Starting from null makes libjpeg allocate the buffer itself, and it may replace it while
    // growing.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that must be set first.
    jpeg_set_defaults(&info);
    // JPEG is lossy even at 95, so decoded pixels only come close to the given colours.
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x)
    {
        const std::uint32_t c = x < width / 2 ? left : right;
        row[3 * x] = static_cast<JSAMPLE>(c >> 16);
        row[3 * x + 1] = static_cast<JSAMPLE>(c >> 8);
        row[3 * x + 2] = static_cast<JSAMPLE>(c);
    }
    // Writing a line advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Finishing has set the final buffer and size. Destroying the compressor leaves the buffer to
    // us, so it is copied, then freed.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}
} // namespace image_fixtures
