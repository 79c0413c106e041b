// The rich-text document's edits, text conversions and picture decoding.
#include "richedit_doc.h"
#include "png_chunks.h"

#include "win/codepage.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace win::detail::rich
{

// Counts the paragraph marks before index, so a mark belongs to the paragraph it ends. In "ab\rcd"
// index 2 is in paragraph 0 and index 3 in paragraph 1.
size_t Doc::ParaOf(size_t index) const
{
    size_t para = 0;
    const size_t end = std::min(index, cells.size());
    for (size_t i = 0; i < end; ++i)
        if (cells[i].ch == U'\r')
            ++para;
    return para;
}

// The start is the cell after the para-th mark: 3 for paragraph 1 of "ab\rcd". A paragraph past
// the last one gives the end of the text.
size_t Doc::ParaStart(size_t para) const
{
    size_t seen = 0;
    if (para == 0)
        return 0;
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].ch == U'\r' && ++seen == para)
            return i + 1;
    return cells.size();
}

// Gives the index of the mark itself, not the cell after it. The last paragraph has no mark and
// ends with the text.
size_t Doc::ParaEnd(size_t para) const
{
    for (size_t i = ParaStart(para); i < cells.size(); ++i)
        if (cells[i].ch == U'\r')
            return i;
    return cells.size();
}

// cells and paras must stay in step: paras has one entry for each mark plus one for the text after
// the last mark.
void Doc::Insert(size_t at, const Doc& fragment)
{
    at = std::min(at, cells.size());
    const size_t para = ParaOf(at);
    cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(at), fragment.cells.begin(),
                 fragment.cells.end());
    // The fragment's last format is left out, as its last piece joins the text after the insertion
    // point. Putting "x\ry" into the middle of "abcd" gives "abx" the fragment's first format,
    // while "ycd" keeps the old one. A fragment without marks changes no paragraph format.
    if (fragment.paras.size() > 1)
        paras.insert(paras.begin() + static_cast<std::ptrdiff_t>(para), fragment.paras.begin(),
                     fragment.paras.end() - 1);
}

void Doc::Erase(size_t from, size_t to)
{
    to = std::min(to, cells.size());
    if (from >= to)
        return;
    const size_t para = ParaOf(from);
    // The marks have to be counted before the cells go, as their number decides how many formats
    // are removed. Erasing 1 to 4 of "a\rb\rc" takes out two marks and the first two formats, so
    // "ac" has the format of the old last paragraph.
    size_t marks = 0;
    for (size_t i = from; i < to; ++i)
        if (cells[i].ch == U'\r')
            ++marks;
    cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(from),
                cells.begin() + static_cast<std::ptrdiff_t>(to));
    // The paragraph whose mark survives keeps its format.
    paras.erase(paras.begin() + static_cast<std::ptrdiff_t>(para),
                paras.begin() + static_cast<std::ptrdiff_t>(para + marks));
}

// Both ends are clamped, so an empty or outlying range gives a document with no cells and one
// paragraph format.
Doc Doc::Slice(size_t from, size_t to) const
{
    Doc out;
    to = std::min(to, cells.size());
    from = std::min(from, to);
    out.cells.assign(cells.begin() + static_cast<std::ptrdiff_t>(from),
                     cells.begin() + static_cast<std::ptrdiff_t>(to));
    // Drops what a new Doc starts with, so that the formats pushed below match the marks exactly.
    out.paras.clear();
    size_t para = ParaOf(from);
    // Each copied mark brings the format of the paragraph it ends. The clamp keeps the index
    // inside paras, which must not be empty.
    for (size_t i = from; i < to; ++i)
        if (cells[i].ch == U'\r')
            out.paras.push_back(paras[std::min(para++, paras.size() - 1)]);
    out.paras.push_back(paras[std::min(para, paras.size() - 1)]);
    return out;
}

std::u32string Doc::Text(size_t from, size_t to) const
{
    std::u32string out;
    to = std::min(to, cells.size());
    for (size_t i = from; i < to; ++i)
        out.push_back(cells[i].ch);
    return out;
}

// "\r\n", a lone "\r" and a lone "\n" each become one '\r' mark with a paragraph format:
// "a\r\nb\nc" gives five cells and three paragraphs.
Doc FromText(const std::u32string& text, const CharFormat& format, const ParaFormat& para)
{
    Doc out;
    out.paras.front() = para;
    for (size_t i = 0; i < text.size(); ++i)
    {
        char32_t c = text[i];
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
            ++i;
        else if (c == U'\n')
            c = U'\r';
        // Zero characters are dropped, so the document can have fewer cells than the text has
        // characters.
        if (c == 0)
            continue;
        out.cells.push_back(Cell{c == U'\r' ? U'\r' : c, format, nullptr});
        if (c == U'\r')
            out.paras.push_back(para);
    }
    out.paras.back() = para;
    return out;
}

// Reads the low byte first and ignores an odd byte at the end. length is in bytes, not units.
std::u32string FromUtf16(const std::uint8_t* data, size_t length)
{
    std::u32string out;
    for (size_t i = 0; i + 1 < length; i += 2)
    {
        char32_t u = static_cast<char32_t>(data[i] | (data[i + 1] << 8));
        // A high surrogate is joined only when a whole second unit follows and is a low surrogate.
        // Otherwise it is kept as it stands.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < length)
        {
            const char32_t low = static_cast<char32_t>(data[i + 2] | (data[i + 3] << 8));
            if (low >= 0xDC00 && low < 0xE000)
            {
                // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step
                // below skips the low unit.
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        out.push_back(u);
    }
    return out;
}

std::u16string ToUtf16(const std::u32string& text)
{
    std::u16string out;
    for (char32_t c : text)
    {
        // The reverse of the joining in FromUtf16: 0x1F600 leaves 0xF600, whose upper bits give
        // D83D and lower ten bits DE00. Single surrogates pass through unchanged.
        if (c >= 0x10000)
        {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
        else
            out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

std::string ToAnsi(const std::u32string& text)
{
    const std::u16string wide = ToUtf16(text);
    if (wide.empty())
        return {};
    // The first call only measures. The length is passed explicitly, so n counts no terminator and
    // zeros inside the text are kept.
    const int n = WideCharToMultiByte(1252, 0, reinterpret_cast<const WCHAR*>(wide.data()),
                                      static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(1252, 0, reinterpret_cast<const WCHAR*>(wide.data()),
                            static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::u32string FromAnsi(const std::string& text)
{
    if (text.empty())
        return {};
    const int n =
        MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A failed measurement leaves wide empty, and the result is then empty too.
    std::u16string wide(static_cast<size_t>(std::max(n, 0)), u'\0');
    if (n > 0)
        MultiByteToWideChar(1252, 0, text.data(), static_cast<int>(text.size()),
                            reinterpret_cast<WCHAR*>(wide.data()), n);
    // The units are read again as bytes, low byte first, which relies on a little-endian machine.
    return FromUtf16(reinterpret_cast<const std::uint8_t*>(wide.data()), wide.size() * 2);
}

std::string Utf16RtfToBytes(const std::uint8_t* data, size_t length)
{
    std::string out;
    for (char32_t c : FromUtf16(data, length))
    {
        if (c < 0x80)
        {
            out.push_back(static_cast<char>(c));
            continue;
        }
        for (char16_t u : ToUtf16(std::u32string(1, c)))
            out += "\\u" + std::to_string(static_cast<short>(u)) + "?";
    }
    return out;
}

namespace
{

std::uint32_t Le32(const std::uint8_t* p)
{
    // The bytes are widened before the shift, as a top byte of 0x80 or more would reach the sign
    // bit of an int. Callers check that four bytes are there.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Limits both decoders to 8192 * 8192 pixels, which is 256 MiB of output.
constexpr int kMaxSide = 8192;

// Reads an uncompressed bitmap that begins with its info header, without a file header. The output
// has the top row first and every pixel opaque.
bool DecodeDib(const Picture& pic, std::vector<std::uint32_t>* pixels)
{
    const auto& d = pic.data;
    if (d.size() < 40 || Le32(d.data()) < 40 || Le32(d.data()) > d.size())
        return false;
    const std::uint32_t headerSize = Le32(d.data());
    const std::int64_t width = static_cast<std::int32_t>(Le32(d.data() + 4));
    // Kept in 64 bits so that the most negative 32-bit height can be negated without overflow.
    const std::int64_t rawHeight = static_cast<std::int32_t>(Le32(d.data() + 8));
    const int bits = Le16(d.data() + 14);
    const std::uint32_t compression = Le32(d.data() + 16);
    std::uint32_t used = Le32(d.data() + 32);
    const std::int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    if (compression != 0 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
        return false;
    // A count of zero means a full palette, and a larger count is cut to that size: 16 colours at
    // 4 bits.
    if (bits <= 8 && (used == 0 || used > (1u << bits)))
        used = 1u << bits;
    if (bits > 8)
        used = 0;
    const size_t palette = headerSize;
    const size_t bitsAt = palette + static_cast<size_t>(used) * 4;
    // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, or 15 bytes, and take 16.
    const size_t stride = ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4;
    // The first test keeps the subtraction from wrapping, and dividing by stride avoids a product
    // that could overflow.
    if (bitsAt > d.size() || (d.size() - bitsAt) / stride < static_cast<size_t>(height))
        return false;
    pixels->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y)
    {
        // A positive height means the rows are stored bottom up, so output row 0 comes from the
        // last stored one.
        const int srcRow = rawHeight < 0 ? y : height - 1 - y;
        const std::uint8_t* row = d.data() + bitsAt + stride * static_cast<size_t>(srcRow);
        for (int x = 0; x < width; ++x)
        {
            std::uint32_t bgr = 0;
            if (bits == 24 || bits == 32)
            {
                const std::uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(bits / 8);
                // Stored as blue, green, red, which read this way gives 0xRRGGBB. The fourth byte
                // of a 32-bit pixel is not used.
                bgr = p[0] | (p[1] << 8) | (p[2] << 16);
            }
            else
            {
                const size_t bit = static_cast<size_t>(x) * static_cast<size_t>(bits);
                const unsigned byte = row[bit / 8];
                // The leftmost pixel is in the highest bits. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shift 8 - 4 - 4 = 0, so the low half.
                const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index beyond the palette leaves the pixel black instead of reading past the
                // table.
                if (index < used)
                    bgr = Le32(d.data() + palette + index * 4) & 0xFFFFFF;
            }
            (*pixels)[static_cast<size_t>(y) * static_cast<size_t>(width) +
                      static_cast<size_t>(x)] = 0xFF000000u | bgr;
        }
    }
    return true;
}

// data moves forward as left shrinks, so together they always describe the unread rest.
struct PngReader
{
    const std::uint8_t* data;
    size_t left;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* r = static_cast<PngReader*>(closure);
    if (length > r->left)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data, length);
    r->data += length;
    r->left -= length;
    return CAIRO_STATUS_SUCCESS;
}

bool DecodePng(const Picture& pic, std::vector<std::uint32_t>* pixels)
{
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 24 bytes cover the signature, the first chunk's length and type, and the width and height,
    // which are stored high byte first.
    if (pic.data.size() < 24 || std::memcmp(pic.data.data(), kSignature, 8) != 0)
        return false;
    // The header's size first: no huge surface from a small file.
    const std::uint32_t w = (pic.data[16] << 24) | (pic.data[17] << 16) | (pic.data[18] << 8) | pic.data[19];
    const std::uint32_t h = (pic.data[20] << 24) | (pic.data[21] << 16) | (pic.data[22] << 8) | pic.data[23];
    // These tests have to come before cairo is called, as it allocates the surface from the size
    // in the file.
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide ||
        !detail::PngChunksWithin(pic.data.data(), pic.data.size()))
        return false;
    PngReader reader{pic.data.data(), pic.data.size()};
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create_from_png_stream(ReadPng, &reader), cairo_surface_destroy);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    cairo_surface_flush(surface.get());
    const int width = cairo_image_surface_get_width(surface.get());
    const int height = cairo_image_surface_get_height(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const unsigned char* src = cairo_image_surface_get_data(surface.get());
    if (src == nullptr || width <= 0 || height <= 0)
        return false;
    pixels->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            std::uint32_t argb;
            // Copying the four bytes reads the pixel without casting the byte pointer to a wider
            // type.
            std::memcpy(&argb, src + static_cast<size_t>(y) * static_cast<size_t>(stride) +
                                   static_cast<size_t>(x) * 4,
                        4);
            // Premultiplied over white.
            const std::uint32_t a = argb >> 24;
            // The colour is already multiplied by alpha, so adding 255 - a puts it over white: 64
            // stored at alpha 128 gives 64 + 127 = 191. The min below stops a channel larger than
            // its alpha from spilling into the next one.
            auto over = [&](int shift)
            { return ((argb >> shift) & 0xFF) + (255 - a); };
            (*pixels)[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                0xFF000000u | (std::min<std::uint32_t>(255, over(16)) << 16) |
                (std::min<std::uint32_t>(255, over(8)) << 8) | std::min<std::uint32_t>(255, over(0));
        }
    return true;
}

} // namespace

// Any kind other than Dib goes to the PNG decoder. On success pixels holds 0xFFRRGGBB values row
// by row from the top; on failure it is left as it was. The picture's size is not returned.
bool DecodePicture(const Picture& picture, std::vector<std::uint32_t>* pixels)
{
    return picture.kind == Picture::Kind::Dib ? DecodeDib(picture, pixels)
                                              : DecodePng(picture, pixels);
}

} // namespace win::detail::rich
