// Page-background pattern files: which extensions load, what the decoders
// make of GIF and JPEG files, and that damaged files give no bitmap.
#include "text/BitmapFile.h"
#include "win/gdi.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

namespace image_files_test
{

namespace
{
namespace fs = std::filesystem;

// A 32 x 16 image: red on the left half, blue on the right half.
constexpr int kImageWidth = 32;
constexpr int kImageHeight = 16;
constexpr std::uint32_t kLeftColour = 0xE01010;
constexpr std::uint32_t kRightColour = 0x1020D0;

// The BMP and JPEG builders and the load test all take their colours from here, so picture and
// expectation change together. Column 15 is the last red one and column 16 the first blue one.
std::uint32_t ExpectedAt(int x)
{
    return x < kImageWidth / 2 ? kLeftColour : kRightColour;
}

using Bytes = std::vector<unsigned char>;

// giflib's write callback: UserData is the pointer that was handed to EGifOpen. Returning the full
// size reports success; a smaller number would count as a write error.
int CollectGif(GifFileType* gif, const GifByteType* data, int size)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

// An interlaced GIF with a global colour table of four entries.
Bytes MakeGif()
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, CollectGif, &error);
    EXPECT_NE(gif, nullptr);
    if (!gif)
        return out;
    // The first two entries are kLeftColour and kRightColour split into red, green and blue bytes.
    // They are written out by hand, so a change to those constants has to be repeated here.
    const GifColorType colours[4] = {
        {0xE0, 0x10, 0x10}, {0x10, 0x20, 0xD0}, {0, 0, 0}, {255, 255, 255}};
    // giflib accepts only a power of two as the size of a colour map, so two unused entries round
    // it up to four, which is two bits per pixel.
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // The version is written together with the screen descriptor, so it has to be chosen before
    // the next call.
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, kImageWidth, kImageHeight, 2, 3, map), GIF_OK);
    // The true asks for interlacing, and the null map makes the image use the global table.
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, kImageWidth, kImageHeight, true, nullptr), GIF_OK);
    // Interlaced rows go out in pass order; every row is the same here.
    std::vector<GifPixelType> row(kImageWidth);
    for (int x = 0; x < kImageWidth; ++x)
        row[x] = x < kImageWidth / 2 ? 0 : 1;
    for (int y = 0; y < kImageHeight; ++y)
        EXPECT_EQ(EGifPutLine(gif, row.data(), kImageWidth), GIF_OK);
    // Closing flushes the last compressed block and the trailer through CollectGif, so the bytes
    // are complete only after this call. It also frees gif, while the map made above remains the
    // caller's to free.
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);
    return out;
}

Bytes MakeJpeg()
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which already reports its
    // own errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself with malloc and enlarges it as
    // needed, which is why it is released with std::free and not with delete.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kImageWidth;
    info.image_height = kImageHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so the input fields are set first. The quality comes
    // afterwards because the defaults would overwrite its tables.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(kImageWidth * 3);
    for (int x = 0; x < kImageWidth; ++x)
    {
        const std::uint32_t c = ExpectedAt(x);
        row[3 * x] = static_cast<JSAMPLE>(c >> 16);
        row[3 * x + 1] = static_cast<JSAMPLE>(c >> 8);
        row[3 * x + 2] = static_cast<JSAMPLE>(c);
    }
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop after 16 rows.
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer pointer and size are final only once jpeg_finish_compress has run, and destroying
    // the compressor does not free that buffer.
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Bytes MakeBmp()
{
    // BMP rows are padded to a multiple of four bytes. 32 pixels give 96 bytes, which needs no
    // padding; a width such as 30 would need the stride rounded up. The file comes to 54 + 96 * 16
    // = 1590 bytes.
    const std::uint32_t stride = kImageWidth * 3;
    const std::uint32_t bits = stride * kImageHeight;
    Bytes out(54 + bits, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(out.size()));
    // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header.
    // Fields left at zero include the compression, which then means plain rows.
    put32(10, 54);
    put32(14, 40);
    put32(18, kImageWidth);
    // A positive height stores the bottom row first. The order cannot be seen here, since the rows
    // are identical.
    put32(22, kImageHeight);
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x)
        {
            const std::uint32_t c = ExpectedAt(x);
            const std::size_t at = 54 + y * stride + x * 3;
            // BMP stores blue, green, red, so the low byte of the colour goes first: 0xE01010
            // becomes 10 10 E0.
            out[at] = static_cast<unsigned char>(c);
            out[at + 1] = static_cast<unsigned char>(c >> 8);
            out[at + 2] = static_cast<unsigned char>(c >> 16);
        }
    return out;
}

cairo_status_t CollectPng(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<Bytes*>(closure)->insert(static_cast<Bytes*>(closure)->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

Bytes MakePng()
{
    // Nothing is painted on the surface. The pixels do not matter, because the only test that uses
    // this file expects it to be refused.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kImageWidth, kImageHeight);
    Bytes out;
    cairo_surface_write_to_png_stream(s, CollectPng, &out);
    cairo_surface_destroy(s);
    return out;
}

class ImageFilesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's folder.
        folder_ =
            fs::path(::testing::TempDir()) / ("velmora_image_files_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const fs::path path = folder_ / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the caller opens the returned path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    fs::path folder_;
};

struct Pixels
{
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> data;
};

// Gives an empty 0 x 0 result for a null handle, a failed query or a bitmap that is not 32 bits
// deep, so callers check the size before they index data. A 32 x 16 bitmap gives 512 values, read
// as 2048 bytes.
Pixels ReadBack(win::HBITMAP bitmap)
{
    Pixels p;
    win::BITMAP info{};
    if (!bitmap || !win::GetObject(bitmap, sizeof info, &info) || info.bmBitsPixel != 32)
        return p;
    p.width = info.bmWidth;
    p.height = info.bmHeight;
    p.data.resize(static_cast<std::size_t>(p.width) * p.height);
    win::GetBitmapBits(bitmap, static_cast<win::LONG>(p.data.size() * 4), p.data.data());
    return p;
}

// Compares the three colour bytes one by one and ignores the top byte. 0xE01010 against 0xD01810
// differs by 16, 8 and 0: near with a tolerance of 24, not with 0.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                     static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

} // namespace

TEST_F(ImageFilesTest, DecodersInitialise)
{
    EXPECT_EQ(LoadCxImageLibrary(), 1);
}

// Each loadable kind, under extensions in either case, gives the image's
// pixels; JPEG is lossy, so its colours are compared with a tolerance.
TEST_F(ImageFilesTest, PatternFilesLoadByExtension)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        int tolerance;
    };
    const Case cases[] = {
        {"pattern.bmp", MakeBmp(), 0},   {"PATTERN2.BMP", MakeBmp(), 0},
        {"pattern.gif", MakeGif(), 0},   {"Pattern3.GIF", MakeGif(), 0},
        {"pattern.jpg", MakeJpeg(), 24}, {"PATTERN4.JPG", MakeJpeg(), 24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        win::HBITMAP bitmap = LoadBitmapFile(Write(c.name, c.bytes).c_str());
        ASSERT_NE(bitmap, nullptr);
        const Pixels p = ReadBack(bitmap);
        ASSERT_EQ(p.width, kImageWidth);
        ASSERT_EQ(p.height, kImageHeight);
        // The columns are 1, 13, 19 and 30. The middle two stay three pixels away from the edge at
        // column 16, where JPEG smears the two colours into each other.
        for (int y : {0, 5, kImageHeight - 1})
            for (int x : {1, kImageWidth / 2 - 3, kImageWidth / 2 + 3, kImageWidth - 2})
                EXPECT_TRUE(Near(p.data[static_cast<std::size_t>(y) * p.width + x] & 0xFFFFFF,
                                 ExpectedAt(x), c.tolerance))
                    << "at " << x << "," << y << ": " << std::hex
                    << p.data[static_cast<std::size_t>(y) * p.width + x];
        win::DeleteObject(bitmap);
    }
}

// Good image data under an extension that is not loaded gives no bitmap:
// the four-letter JPEG extension, PNG, none at all, and a JPEG named ".gif".
TEST_F(ImageFilesTest, OtherExtensionsGiveNothing)
{
    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"photo.jpeg", MakeJpeg()}, {"photo.JPEG", MakeJpeg()},     {"picture.png", MakePng()},
        {"pattern", MakeBmp()},     {"pattern.gif.txt", MakeGif()}, {"wrong.gif", MakeJpeg()},
        {"wrong.jpg", MakeGif()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadBitmapFile(Write(c.name, c.bytes).c_str()), nullptr);
    }
    EXPECT_EQ(LoadBitmapFile(nullptr), nullptr);
    EXPECT_EQ(LoadBitmapFile((folder_ / "missing.gif").string().c_str()), nullptr);
}

// Damaged files, each named by its defect: no bitmap, no crash, and
// nothing allocated for sizes the header only claims.
TEST_F(ImageFilesTest, DamagedFilesGiveNothing)
{
    const Bytes gif = MakeGif();
    const Bytes jpeg = MakeJpeg();
    // The min matters because resize would otherwise lengthen a short input with zero bytes.
    auto truncated = [](Bytes b, std::size_t keep)
    {
        b.resize(std::min(keep, b.size()));
        return b;
    };
    // The logical screen size of a GIF is at bytes 6-9.
    Bytes hugeGif = gif;
    // Both sizes are 16-bit little-endian numbers, so the screen claims 65535 x 65535 pixels.
    hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = 0xFF;
    // An image descriptor larger than the screen it is on.
    Bytes hugeGifImage = gif;
    // The search starts behind the 6-byte signature, the 7-byte screen descriptor and the 4 * 3
    // bytes of colour table, so a colour byte cannot pass for the separator 0x2C. Left and top
    // take four bytes after it; width and height are at i + 5 to i + 8.
    for (std::size_t i = 13 + 12; i + 9 < hugeGifImage.size(); ++i)
        if (hugeGifImage[i] == 0x2C)
        {
            hugeGifImage[i + 5] = hugeGifImage[i + 6] = hugeGifImage[i + 7] = hugeGifImage[i + 8] =
                0xFF;
            break;
        }
    // A 4 x 4 screen without a colour table, followed at once by the trailer 0x3B: well formed,
    // but with no image to show.
    const Bytes gifWithoutImage = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B};
    // The frame header's height and width follow its marker, length and precision.
    Bytes hugeJpeg = jpeg;
    // Starts at 2 to skip the start-of-image marker. 0xC0 marks a baseline frame and 0xC2 a
    // progressive one.
    for (std::size_t i = 2; i + 8 < hugeJpeg.size(); ++i)
        if (hugeJpeg[i] == 0xFF && (hugeJpeg[i + 1] == 0xC0 || hugeJpeg[i + 1] == 0xC2))
        {
            hugeJpeg[i + 5] = hugeJpeg[i + 6] = hugeJpeg[i + 7] = hugeJpeg[i + 8] = 0xFF;
            break;
        }
    // A valid start-of-image marker followed by bytes that form no JPEG segment: 0, 37, 74 and so
    // on, modulo 256.
    Bytes jpegGarbage = {0xFF, 0xD8};
    for (int i = 0; i < 64; ++i)
        jpegGarbage.push_back(static_cast<unsigned char>(i * 37));
    const Bytes bmp = MakeBmp();
    const struct
    {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty.gif", {}},
        {"header-only.gif", truncated(gif, 6)},
        {"truncated.gif", truncated(gif, gif.size() / 2)},
        {"huge-screen.gif", hugeGif},
        {"huge-image.gif", hugeGifImage},
        {"no-image.gif", gifWithoutImage},
        {"empty.jpg", {}},
        {"truncated-header.jpg", truncated(jpeg, 20)},
        {"huge-frame.jpg", hugeJpeg},
        {"garbage.jpg", jpegGarbage},
        {"truncated.bmp", truncated(bmp, bmp.size() / 2)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        win::HBITMAP bitmap = LoadBitmapFile(Write(c.name, c.bytes).c_str());
        EXPECT_EQ(bitmap, nullptr);
        if (bitmap)
            win::DeleteObject(bitmap);
    }
}

// A JPEG cut off inside its scan data still decodes (libjpeg fills the
// rest), with the full size: the loader neither crashes nor hangs on it.
TEST_F(ImageFilesTest, JpegCutInItsScanKeepsItsSize)
{
    const Bytes jpeg = MakeJpeg();
    std::size_t scan = 0;
    // The segment length is big-endian and counts its own two bytes. For three components it is
    // 12, so the coded data begins 14 bytes after the 0xFF of the marker.
    for (std::size_t i = 2; i + 3 < jpeg.size() && !scan; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            scan = i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    ASSERT_GT(scan, 0u);
    // Guarantees coded data between the scan header and the two-byte end marker, so the halving
    // below cannot go below zero. With scan at 600 and 802 bytes in the file, 200 bytes are coded
    // and the cut falls at 700.
    ASSERT_LT(scan + 4, jpeg.size());
    // Half the entropy-coded data is kept, the end marker is lost.
    Bytes cut(jpeg.begin(),
              jpeg.begin() + static_cast<std::ptrdiff_t>(scan + (jpeg.size() - 2 - scan) / 2));
    win::HBITMAP bitmap = LoadBitmapFile(Write("cut.jpg", cut).c_str());
    ASSERT_NE(bitmap, nullptr);
    const Pixels p = ReadBack(bitmap);
    EXPECT_EQ(p.width, kImageWidth);
    EXPECT_EQ(p.height, kImageHeight);
    win::DeleteObject(bitmap);
}

} // namespace image_files_test
