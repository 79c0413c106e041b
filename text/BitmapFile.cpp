/*
 * Turns picture files or bytes in memory into 32-bit bitmaps, with one decoder each for BMP, GIF
 * and JPEG. The extension alone picks the decoder, which checks the header and sizes, fills a
 * top-row-first array of 0x00RRGGBB pixels and hands it to CreateBitmap. BMP is decoded by hand,
 * while GIF and JPEG go through giflib and libjpeg and are tried only after LoadCxImageLibrary has
 * found that both can be set up. A refusal or decoding error gives a null bitmap, and the library
 * handles and buffers are released on those paths too.
 */
#include "text/BitmapFile.h"

#include "win/files.h"

#include <gif_lib.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// libjpeg's header wants size_t and FILE declared first.
#include <jpeglib.h>

namespace
{
// Larger images are refused before anything is allocated for them.
constexpr std::int64_t kMaxSide = 16384;
// 2^25 pixels take 128 MiB at four bytes each. This is tighter than the side limit alone: 16384 x
// 2048 just fits, 16384 x 2049 does not.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 25;

// Takes 64-bit values so that callers can pass any library's integer type unchanged. The sides are
// tested before the product, which therefore stays at or below 2^28.
bool SizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
}

// Reads four bytes, lowest first, without a bounds check: the caller must know that at + 3 is
// inside the vector. The top byte is widened to unsigned first, because shifting it as an int
// could reach the sign bit.
std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Needs at + 1 inside the vector, as Le32 needs at + 3.
std::uint16_t Le16(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Expects width * height pixels, top row first, with no padding between rows; at 32 bits a row is
// always a whole number of words.
win::HBITMAP PixelsToBitmap(int width, int height, const std::vector<std::uint32_t>& pixels)
{
    return win::CreateBitmap(width, height, 1, 32, pixels.data());
}

// Uncompressed 24- and 32-bit BMP files.
win::HBITMAP DecodeBmp(const std::vector<unsigned char>& bytes)
{
    // The file header and the smallest info header together. Once the size is known to reach this,
    // the fixed offsets read below, the last of which ends at byte 33, are in range.
    constexpr std::size_t kHeaders = 14 + 40;
    if (bytes.size() < kHeaders || bytes[0] != 'B' || bytes[1] != 'M')
        return nullptr;
    const std::uint32_t offset = Le32(bytes, 10);
    const std::int32_t width = static_cast<std::int32_t>(Le32(bytes, 18));
    // The sign carries the row order: positive means the bottom row is stored first, negative
    // means the top row is.
    const std::int32_t rawHeight = static_cast<std::int32_t>(Le32(bytes, 22));
    const int bits = Le16(bytes, 28);
    const std::uint32_t compression = Le32(bytes, 30);
    // The lower bound on rawHeight also makes the negation below harmless, since the one value
    // that cannot be negated is already refused.
    if (width <= 0 || width > 16384 || rawHeight == 0 || rawHeight < -16384 || rawHeight > 16384 ||
        (bits != 24 && bits != 32) || compression != 0)
        return nullptr;
    const bool bottomUp = rawHeight > 0;
    const std::int32_t height = bottomUp ? rawHeight : -rawHeight;
    // Stored rows are padded to a multiple of four bytes. A 24-bit row of 5 pixels has 15 bytes,
    // and (15 + 3) & ~3 gives 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * (bits / 8) + 3) & ~std::size_t{3};
    // Dividing the remaining bytes by the stride counts the complete rows present without a
    // product that could overflow. The offset is compared first so that the subtraction cannot
    // wrap. The stride is at least 4, as width is positive.
    if (offset > bytes.size() ||
        (bytes.size() - offset) / stride < static_cast<std::size_t>(height))
        return nullptr;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::int32_t y = 0; y < height; ++y)
    {
        // In a bottom-up file of 3 rows, y = 0 reads stored row 2, so the output always starts
        // with the top row.
        const std::size_t row = offset + stride * (bottomUp ? height - 1 - y : y);
        for (std::int32_t x = 0; x < width; ++x)
        {
            // Bytes are stored blue, green, red. The fourth byte of a 32-bit pixel is skipped,
            // which leaves the top byte of the result 0.
            const std::size_t at = row + static_cast<std::size_t>(x) * (bits / 8);
            pixels[static_cast<std::size_t>(y) * width + x] =
                bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16;
        }
    }
    return PixelsToBitmap(width, height, pixels);
}

// ---- GIF --------------------------------------------------------------------------------

struct MemoryInput
{
    // Borrowed, not owned: the bytes must outlive the GIF handle that reads through this.
    const unsigned char* data;
    std::size_t size;
    // Never passes size, which keeps the subtraction in ReadGifBytes from wrapping.
    std::size_t at;
};

// The read callback given to DGifOpen, which keeps the MemoryInput pointer in UserData. Near the
// end of the data it returns fewer bytes than wanted, and giflib treats the short count as a read
// error.
int ReadGifBytes(GifFileType* gif, GifByteType* out, int wanted)
{
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(wanted < 0 ? 0 : wanted, in->size - in->at);
    if (n > 0)
        std::memcpy(out, in->data + in->at, n);
    in->at += n;
    return static_cast<int>(n);
}

// Closes the handle on every return from the function that holds it. It must be declared after its
// MemoryInput, so that it is destroyed first.
struct GifCloser
{
    GifFileType* gif;
    ~GifCloser()
    {
        if (gif)
        {
            int error = 0;
            DGifCloseFile(gif, &error);
        }
    }
};

// The rows of an interlaced image in the order they are stored.
std::vector<int> GifRowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced)
    {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // Four passes fill in the gaps left by the ones before. With height 10 they give 0 8, then 4,
    // then 2 6, then 1 3 5 7 9, so each row appears exactly once.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            rows.push_back(y);
    return rows;
}

// The first image of the file over the screen's background colour.
win::HBITMAP DecodeGif(const std::vector<unsigned char>& bytes)
{
    MemoryInput input{bytes.data(), bytes.size(), 0};
    int error = 0;
    // Opening also reads the screen size and the global colour table, so these are available
    // straight away.
    GifCloser file{DGifOpen(&input, ReadGifBytes, &error)};
    GifFileType* gif = file.gif;
    if (!gif || !SizeAllowed(gif->SWidth, gif->SHeight))
        return nullptr;
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    // White stands in when there is no global colour table or the background index lies outside
    // it.
    std::uint32_t background = 0xFFFFFF;
    if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount)
    {
        const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
        background = static_cast<std::uint32_t>(c.Red) << 16 | c.Green << 8 | c.Blue;
    }
    // This value matches no pixel index, so without a graphics control block nothing is
    // transparent.
    int transparent = NO_TRANSPARENT_COLOR;
    // Walks the records up to the first image and returns from there. A file that ends or breaks
    // before an image gives null.
    for (;;)
    {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return nullptr;
        if (record == TERMINATE_RECORD_TYPE)
            return nullptr;
        if (record == EXTENSION_RECORD_TYPE)
        {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return nullptr;
            // block[0] is the length of the data and block + 1 its start. The setting applies to
            // the image that follows, so the last such block before the image wins.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                    transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks have to be read, or the next record type would be taken
            // from the middle of the extension. giflib sets block to null at the end.
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return nullptr;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return nullptr;
        const GifImageDesc& desc = gif->Image;
        // The image's own colour table takes precedence over the global one.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || !SizeAllowed(desc.Width, desc.Height) || desc.Left < 0 || desc.Top < 0)
            return nullptr;
        // The bitmap has the size of the screen, not of the image, so parts the image does not
        // cover keep the background.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, background);
        std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
        for (int y : GifRowOrder(desc.Height, desc.Interlace))
        {
            // Each row is read even when it falls below the screen, because the compressed data is
            // sequential and a skipped read would shift all later rows.
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                return nullptr;
            const int py = desc.Top + y;
            if (py >= height)
                continue;
            for (int x = 0; x < desc.Width && desc.Left + x < width; ++x)
            {
                // Transparent pixels and indices beyond the colour table leave the background
                // showing.
                const int index = line[static_cast<std::size_t>(x)];
                if (index == transparent || index >= map->ColorCount)
                    continue;
                const GifColorType& c = map->Colors[index];
                // With a screen 10 wide and an image at Left 2, Top 3, pixel x = 1 of row 0 lands
                // at 3 * 10 + 2 + 1 = 33.
                pixels[static_cast<std::size_t>(py) * width + desc.Left + x] =
                    static_cast<std::uint32_t>(c.Red) << 16 | c.Green << 8 | c.Blue;
            }
        }
        return PixelsToBitmap(width, height, pixels);
    }
}

// ---- JPEG -------------------------------------------------------------------------------

struct JpegFailure
{
    // Must stay the first member: libjpeg knows only this part, and JpegErrorExit casts its
    // address back to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. Jumping to
// the setjmp in the calling function turns the error into an ordinary failure there.
[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// These two replace the handlers that would print warnings and messages to stderr.
void JpegSilence(j_common_ptr, int) {}
void JpegNoOutput(j_common_ptr) {}

// Decodes into a malloc'd block of 0x00RRGGBB pixels; nothing between
// setjmp and the decoder's calls owns a destructor, so a decoder error can
// jump back safely.
std::uint32_t* DecodeJpegPixels(const unsigned char* data, std::size_t size, int* width,
                                int* height)
{
    jpeg_decompress_struct info;
    JpegFailure failure;
    // Both pointers change after setjmp. Without volatile their values would be indeterminate
    // after a jump, and the failure branch could free the wrong address.
    std::uint32_t* volatile pixels = nullptr;
    JSAMPLE* volatile row = nullptr;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JpegErrorExit;
    failure.manager.emit_message = JpegSilence;
    failure.manager.output_message = JpegNoOutput;
    // Reached by decoder errors and by the longjmp calls below. Either pointer may still be null,
    // which free accepts.
    if (setjmp(failure.jump))
    {
        jpeg_destroy_decompress(&info);
        std::free(pixels);
        std::free(row);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    // The size in the header is checked before jpeg_start_decompress allocates its working
    // buffers.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        !SizeAllowed(info.image_width, info.image_height))
    {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Asks for three components per pixel whatever the file holds, such as greyscale. A colour
    // space libjpeg cannot convert ends in JpegErrorExit.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    const std::size_t w = info.output_width;
    const std::size_t h = info.output_height;
    if (info.output_components != 3 || !SizeAllowed(info.output_width, info.output_height))
    {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    pixels = static_cast<std::uint32_t*>(std::calloc(w * h, sizeof(std::uint32_t)));
    row = static_cast<JSAMPLE*>(std::malloc(w * 3));
    if (!pixels || !row)
        longjmp(failure.jump, 1);
    // jpeg_read_scanlines advances output_scanline itself, so the row number is taken before the
    // call.
    while (info.output_scanline < info.output_height)
    {
        const std::size_t y = info.output_scanline;
        JSAMPROW rows[1] = {row};
        // A call that yields no row would leave output_scanline unchanged and the loop would not
        // end.
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            longjmp(failure.jump, 1);
        for (std::size_t x = 0; x < w; ++x)
            pixels[y * w + x] =
                static_cast<std::uint32_t>(row[3 * x]) << 16 | row[3 * x + 1] << 8 | row[3 * x + 2];
    }
    // On success only the row buffer is freed. The pixels pass to the caller, who must release
    // them with std::free, and the sizes are written only now.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(row);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return pixels;
}

// Keeps the vector and the bitmap call out of the function that longjmp can leave, and frees the
// pixel block as soon as the bitmap has been made.
win::HBITMAP DecodeJpeg(const std::vector<unsigned char>& bytes)
{
    if (bytes.empty())
        return nullptr;
    int width = 0, height = 0;
    std::uint32_t* pixels = DecodeJpegPixels(bytes.data(), bytes.size(), &width, &height);
    if (!pixels)
        return nullptr;
    win::HBITMAP bitmap = win::CreateBitmap(width, height, 1, 32, pixels);
    std::free(pixels);
    return bitmap;
}

// Whether each decoder can be set up: a GIF reader over an empty stream
// and a JPEG decompressor that is created and destroyed.
bool DecodersInitialise()
{
    // DGifOpen reads the signature and screen header at once, so even a trial opening needs these
    // bytes.
    static const unsigned char kGifHeader[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    MemoryInput input{kGifHeader, sizeof kGifHeader, 0};
    int error = 0;
    GifCloser gif{DGifOpen(&input, ReadGifBytes, &error)};
    if (!gif.gif)
        return false;
    jpeg_decompress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JpegErrorExit;
    // The GIF handle was created before this point, so a jump back here does not skip its
    // destructor.
    if (setjmp(failure.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Gives the text after the last dot, without the dot: "tiles/Wood.GIF" gives "gif". A dot that
// belongs to a folder, as in "a.b/c", does not count and the result is empty.
std::string LowerExtension(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    const char* slash = std::max(std::strrchr(path, '/'), std::strrchr(path, '\\'));
    if (!dot || (slash && slash > dot))
        return {};
    std::string extension(dot + 1);
    // tolower is defined only for unsigned char values and EOF, so a negative char has to be cast
    // first.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Fails only when the file cannot be opened. An empty file succeeds with no bytes and is left to
// the decoders to refuse.
bool ReadWholeFile(const char* path, std::vector<unsigned char>* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}
} // namespace

int LoadCxImageLibrary()
{
    // The static initialiser runs the trial on the first call only; later calls return the stored
    // answer.
    static const int loaded = DecodersInitialise() ? 1 : 0;
    return loaded;
}

// Compares the extension exactly, so "BMP" gives null. BMP is handled before the library check
// because it needs neither library.
win::HBITMAP DecodeBitmapBytes(const char* extension, const unsigned char* data, std::size_t size)
{
    if (!extension || (!data && size))
        return nullptr;
    const std::vector<unsigned char> bytes(data, data + size);
    const std::string kind(extension);
    if (kind == "bmp")
        return DecodeBmp(bytes);
    if (!LoadCxImageLibrary())
        return nullptr;
    if (kind == "gif")
        return DecodeGif(bytes);
    if (kind == "jpg")
        return DecodeJpeg(bytes);
    return nullptr;
}

win::HBITMAP LoadBitmapFile(const char* path)
{
    if (!path)
        return nullptr;
    const std::string extension = LowerExtension(path);
    // The decoder is chosen before the file is opened, so a file of another kind is never read.
    win::HBITMAP (*decode)(const std::vector<unsigned char>&) = nullptr;
    if (extension == "bmp")
        decode = DecodeBmp;
    else if (extension == "gif")
        decode = DecodeGif;
    else if (extension == "jpg")
        decode = DecodeJpeg;
    else
        return nullptr;
    if (decode != DecodeBmp && !LoadCxImageLibrary())
        return nullptr;
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(win::FindExistingPath(path).c_str(), &bytes))
        return nullptr;
    return decode(bytes);
}
