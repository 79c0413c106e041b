/*
 * Runs the clipboard calls against the in-process win:: layer, with no other program involved. The
 * tests share one process-wide clipboard, so each one opens it, empties it, and fills it with
 * global memory blocks. The helpers build those blocks and read them back as strings. Later tests
 * go below the Win32-style calls to win::detail, which carries data to and from other programs:
 * DIB to PNG, PNG to DIB, and dropped URI lists to paths. There, malformed input has to give false
 * or an empty result.
 */
#include "clipboard_internal.h"
#include "clipboard_wayland.h"
#include "png_chunks.h"
#include "win/clipboard.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <cstring>
#include <string>

namespace
{

// Makes a handle out of a small number. The tests only need handles that are non-null and
// distinct, so that the clipboard can tell one opener from another; no window stands behind them.
win::HWND FakeWindow(std::uintptr_t n)
{
    return reinterpret_cast<win::HWND>(n);
}

TEST(Clipboard, TextRoundTripThroughGlobalMemory)
{
    ASSERT_TRUE(win::OpenClipboard(FakeWindow(8)));
    ASSERT_TRUE(win::EmptyClipboard());
    // Five letters and the terminator make 6 bytes, the size GlobalSize then has to report
    // exactly.
    win::HGLOBAL memory = win::GlobalAlloc(win::GHND, 6);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(win::GlobalSize(memory), 6u);
    std::memcpy(win::GlobalLock(memory), "Largo", 6);
    win::GlobalUnlock(memory);
    // Success is the same handle coming back. From here the block belongs to the clipboard, so the
    // test must not free it.
    EXPECT_EQ(win::SetClipboardData(win::CF_TEXT, memory), memory);
    EXPECT_TRUE(win::CloseClipboard());

    // Asking whether a format is there works while the clipboard is closed; fetching its data does
    // not.
    EXPECT_TRUE(win::IsClipboardFormatAvailable(win::CF_TEXT));
    EXPECT_EQ(win::GetClipboardData(win::CF_TEXT), nullptr); // closed
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    win::HGLOBAL got = win::GetClipboardData(win::CF_TEXT);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(static_cast<const char*>(win::GlobalLock(got)), "Largo");
    win::GlobalUnlock(got);
    EXPECT_TRUE(win::EmptyClipboard());
    EXPECT_FALSE(win::IsClipboardFormatAvailable(win::CF_TEXT));
    EXPECT_TRUE(win::CloseClipboard());
}

// While window 8 holds the clipboard, window 16 is turned away, and once it is closed, emptying
// and setting fail too.
TEST(Clipboard, OneOwnerAtATime)
{
    ASSERT_TRUE(win::OpenClipboard(FakeWindow(8)));
    EXPECT_FALSE(win::OpenClipboard(FakeWindow(16)));
    // Opening again from the same window succeeds but does not nest: the one close below releases
    // the clipboard, and the second close fails.
    EXPECT_TRUE(win::OpenClipboard(FakeWindow(8)));
    EXPECT_TRUE(win::CloseClipboard());
    EXPECT_FALSE(win::CloseClipboard());
    EXPECT_FALSE(win::EmptyClipboard());
    // A block that SetClipboardData refuses stays with the caller, who has to free it. GlobalFree
    // reports success by returning null.
    win::HGLOBAL memory = win::GlobalAlloc(win::GHND, 4);
    EXPECT_EQ(win::SetClipboardData(win::CF_TEXT, memory), nullptr);
    EXPECT_EQ(win::GlobalFree(memory), nullptr);
}

} // namespace

namespace
{

// Reads a block as terminated text. A null handle becomes a marker string, so a missing format
// shows up as a readable mismatch and not as a crash.
std::string TextOf(win::HGLOBAL h)
{
    if (h == nullptr)
        return "<none>";
    std::string s(static_cast<const char*>(win::GlobalLock(h)));
    win::GlobalUnlock(h);
    return s;
}

std::u16string WideOf(win::HGLOBAL h)
{
    if (h == nullptr)
        return u"<none>";
    std::u16string s(static_cast<const char16_t*>(win::GlobalLock(h)));
    win::GlobalUnlock(h);
    return s;
}

// Copies a string with its terminator into a new global block. The size is in bytes: one char16_t
// character gives (1 + 1) * 2 = 4. The caller owns the block until the clipboard takes it.
template <typename Char>
win::HGLOBAL Block(const std::basic_string<Char>& text)
{
    const size_t size = (text.size() + 1) * sizeof(Char);
    win::HGLOBAL h = win::GlobalAlloc(win::GHND, size);
    std::memcpy(win::GlobalLock(h), text.c_str(), size);
    win::GlobalUnlock(h);
    return h;
}

// Each case sets one text format, with or without a locale, and expects the clipboard to supply
// whatever was not set. The locale picks the code page: bytes C0 C1 under 0x0419 read as U+0410
// U+0411. With no locale given, 0x0409 is reported.
TEST(Clipboard, TextFormatsConvertThroughTheLocalesCodePage)
{
    struct Case
    {
        const char* name;
        std::string ansi;     // CF_TEXT given, or empty
        std::u16string wide;  // CF_UNICODETEXT given, or empty
        win::DWORD locale;    // CF_LOCALE given, or 0
        std::string expectAnsi;
        std::u16string expectWide;
        win::DWORD expectLocale;
    };
    const Case cases[] = {
        {"Windows-1252 without a locale", "Velmora \xE9", u"", 0, "Velmora \xE9", u"Velmora \u00E9",
         0x0409},
        {"Cyrillic bytes under a Russian locale", "\xC0\xC1", u"", 0x0419, "\xC0\xC1", u"\u0410\u0411",
         0x0419},
        {"Greek text to its code page", "", u"\u03A9\u20AC", 0x0408, "\xD9\x80", u"\u03A9\u20AC",
         0x0408},
        {"a character the code page lacks", "", u"\u03A9", 0, "?", u"\u03A9", 0x0409},
        {"Japanese, lead bytes first", "", u"\u65E5\u672C", 0x0411, "\x93\xFA\x96\x7B",
         u"\u65E5\u672C", 0x0411},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(win::OpenClipboard(FakeWindow(8)));
        ASSERT_TRUE(win::EmptyClipboard());
        // An empty string means that the format is not set at all, which leaves it to be derived
        // from the other one.
        if (!c.ansi.empty())
            win::SetClipboardData(win::CF_TEXT, Block(c.ansi));
        if (!c.wide.empty())
            win::SetClipboardData(win::CF_UNICODETEXT, Block(c.wide));
        if (c.locale != 0)
        {
            win::HGLOBAL h = win::GlobalAlloc(win::GHND, 4);
            std::memcpy(win::GlobalLock(h), &c.locale, 4);
            win::GlobalUnlock(h);
            win::SetClipboardData(win::CF_LOCALE, h);
        }
        ASSERT_TRUE(win::CloseClipboard());
        // Derived formats count as available before anyone has fetched them.
        for (win::UINT f : {win::CF_TEXT, win::CF_UNICODETEXT, win::CF_LOCALE})
            EXPECT_TRUE(win::IsClipboardFormatAvailable(f)) << f;
        ASSERT_TRUE(win::OpenClipboard(nullptr));
        EXPECT_EQ(TextOf(win::GetClipboardData(win::CF_TEXT)), c.expectAnsi);
        EXPECT_EQ(WideOf(win::GetClipboardData(win::CF_UNICODETEXT)), c.expectWide);
        win::HGLOBAL locale = win::GetClipboardData(win::CF_LOCALE);
        ASSERT_NE(locale, nullptr);
        win::DWORD lcid = 0;
        std::memcpy(&lcid, win::GlobalLock(locale), 4);
        win::GlobalUnlock(locale);
        EXPECT_EQ(lcid, c.expectLocale);
        // The three are the two text formats and the locale, however many of them the case set
        // itself.
        EXPECT_EQ(win::CountClipboardFormats(), 3);
        win::EmptyClipboard();
        // Emptying has to remove the derived formats along with the ones that were set.
        EXPECT_FALSE(win::IsClipboardFormatAvailable(win::CF_UNICODETEXT));
        win::CloseClipboard();
    }
}

TEST(Clipboard, RegisteredFormatsAreNamedAndShared)
{
    const win::UINT score = win::RegisterClipboardFormat("Velmora Score");
    // Registered formats lie in 0xC000 to 0xFFFF, apart from the predefined ones such as CF_TEXT.
    EXPECT_GE(score, 0xC000u);
    EXPECT_EQ(win::RegisterClipboardFormatA("velmora score"), score) << "case does not matter";
    EXPECT_NE(win::RegisterClipboardFormat("Velmora Measures"), score);
    EXPECT_EQ(win::RegisterClipboardFormat(""), 0u);
    char name[64];
    // The result is the length without the terminator: 7 + 1 + 5 = 13. The spelling is that of the
    // first registration, although a lower-case one followed.
    ASSERT_EQ(win::GetClipboardFormatName(score, name, sizeof name), 13);
    EXPECT_STREQ(name, "Velmora Score");
    // Predefined formats have no registered name, so the lookup gives 0.
    EXPECT_EQ(win::GetClipboardFormatName(win::CF_TEXT, name, sizeof name), 0);
}

} // namespace

namespace
{

// A packed DIB: header (biSize bytes), colour table, rows.
std::vector<unsigned char> PackedDib(int width, int height, int bpp, win::DWORD headerSize,
                                     std::vector<win::RGBQUAD> table,
                                     std::vector<unsigned char> rows, win::DWORD colorsUsed = 0)
{
    win::BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = static_cast<win::WORD>(bpp);
    h.biClrUsed = colorsUsed;
    h.biSize = headerSize;
    // The header area may be larger than the structure copied into it: with 124, the bytes after
    // the first 40 stay zero. headerSize must not be smaller than the structure, or the copy would
    // run past the block.
    std::vector<unsigned char> block(headerSize, 0);
    std::memcpy(block.data(), &h, sizeof h);
    for (const win::RGBQUAD& q : table)
        block.insert(block.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved});
    block.insert(block.end(), rows.begin(), rows.end());
    return block;
}

// The same block claiming a header of `size` bytes.
std::vector<unsigned char> WithHeaderSize(std::vector<unsigned char> block, win::DWORD size)
{
    // biSize is the first field of the header, so overwriting the first bytes changes the claim
    // and leaves the real length alone.
    std::memcpy(block.data(), &size, sizeof size);
    return block;
}

// Takes the channels as red, green, blue, while a DIB colour table stores them as blue, green,
// red.
win::RGBQUAD Quad(int r, int g, int b)
{
    win::RGBQUAD q;
    q.rgbRed = static_cast<win::BYTE>(r);
    q.rgbGreen = static_cast<win::BYTE>(g);
    q.rgbBlue = static_cast<win::BYTE>(b);
    return q;
}

} // namespace

// Other programs are offered a CF_DIB as image/png: the PNG holds the DIB's
// pixels; a block that does not hold what its header says is not served.
TEST(Clipboard, DibsAreServedAsPngOrRefused)
{
    using win::RGB;
    struct Case
    {
        const char* name;
        std::vector<unsigned char> dib;
        win::test::Image expected; // empty: refused
    };
    // In the first case a row is 2 * 3 = 6 bytes, padded to 8. The first stored row, red and
    // green, is the bottom one, so the expected image lists blue and white first. A height of -1
    // means top-down, and a colour count of 2 makes the table two entries long instead of 256. The
    // huge case would need 2^20 * 2^20 * 4 = 2^42 bytes, far beyond 32-bit arithmetic.
    const Case cases[] = {
        {"24 bits, bottom-up rows padded to 4 bytes",
         PackedDib(2, 2, 24, 40, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}),
         {2, 2, {RGB(0, 0, 255), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0)}}},
        {"8 bits with a short colour table, top-down",
         PackedDib(3, -1, 8, 40, {Quad(10, 20, 30), Quad(200, 100, 50)}, {1, 0, 1, 0}, 2),
         {3, 1, {RGB(200, 100, 50), RGB(10, 20, 30), RGB(200, 100, 50)}}},
        {"32 bits behind a larger header", PackedDib(1, 1, 32, 124, {}, {9, 8, 7, 0}),
         {1, 1, {RGB(7, 8, 9)}}},
        {"rows missing", PackedDib(2, 2, 24, 40, {}, {0, 0, 255, 0, 255, 0, 0, 0}), {}},
        {"a colour table bigger than the bits allow",
         PackedDib(1, 1, 1, 40, {Quad(0, 0, 0), Quad(1, 1, 1), Quad(2, 2, 2)}, {0, 0, 0, 0}, 3),
         {}},
        {"a header longer than the block",
         WithHeaderSize(PackedDib(1, 1, 32, 40, {}, {0, 0, 0, 0}), 200), {}},
        {"huge sizes", PackedDib(1 << 20, 1 << 20, 32, 40, {}, {0, 0, 0, 0}), {}},
        {"no width", PackedDib(0, 1, 32, 40, {}, {0, 0, 0, 0}), {}},
        {"16 bits are not read", PackedDib(1, 1, 16, 40, {}, {0, 0, 0, 0}), {}},
        {"a block smaller than a header", {40, 0, 0, 0, 1, 0}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char>& dib = c.dib;
        ASSERT_TRUE(win::OpenClipboard(FakeWindow(8)));
        ASSERT_TRUE(win::EmptyClipboard());
        win::HGLOBAL memory = win::GlobalAlloc(win::GHND, dib.size());
        std::memcpy(win::GlobalLock(memory), dib.data(), dib.size());
        win::GlobalUnlock(memory);
        win::SetClipboardData(win::CF_DIB, memory);
        ASSERT_TRUE(win::CloseClipboard());
        // The PNG target is offered for every CF_DIB, even a malformed one; the refusal comes only
        // when the bytes are asked for.
        const auto targets = win::detail::ClipboardTargets();
        EXPECT_NE(std::find(targets.begin(), targets.end(), "image/png"), targets.end());
        std::vector<std::uint8_t> png;
        const bool served = win::detail::ClipboardBytesFor("image/png", &png);
        if (c.expected.pixels.empty())
        {
            EXPECT_FALSE(served);
            // The clipboard is already closed here, and the next case empties it, so nothing needs
            // undoing.
            continue;
        }
        ASSERT_TRUE(served);
        std::vector<std::uint8_t> expected;
        ASSERT_TRUE(win::test::EncodePng(c.expected, &expected));
        EXPECT_EQ(png, expected);
    }
    // Takes the last case's DIB off the shared clipboard, so that later tests do not find it
    // there.
    ASSERT_TRUE(win::OpenClipboard(FakeWindow(8)));
    win::EmptyClipboard();
    win::CloseClipboard();
}

namespace
{
// Cairo hands over the PNG in several pieces, so each one is appended to the vector passed as the
// closure.
cairo_status_t CollectPngBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// A 3 x 2 PNG: top row red, green, half-transparent blue; bottom row black.
std::vector<std::uint8_t> SmallPng()
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 2);
    cairo_surface_flush(s);
    auto* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // ARGB32 pixels are premultiplied: 0x80000080 is full blue at alpha 0x80, its blue already
    // scaled down to 0x80.
    const std::uint32_t top[3] = {0xFFFF0000, 0xFF00FF00, 0x80000080};
    for (int x = 0; x < 3; ++x)
    {
        reinterpret_cast<std::uint32_t*>(data)[x] = top[x];
        reinterpret_cast<std::uint32_t*>(data + stride)[x] = 0xFF000000;
    }
    // Writing straight into the pixels needs a flush before and this call after, or cairo may work
    // from stale contents.
    cairo_surface_mark_dirty(s);
    std::vector<std::uint8_t> png;
    cairo_surface_write_to_png_stream(s, CollectPngBytes, &png);
    cairo_surface_destroy(s);
    return png;
}
} // namespace

// Another program's "image/png" becomes a 32-bit bottom-up DIB, its
// transparent parts over white; anything else, or a picture too large,
// gives nothing.
TEST(Clipboard, PngFromOtherProgramsBecomesADib)
{
    const std::vector<std::uint8_t> png = SmallPng();
    const std::vector<std::uint8_t> dib = win::detail::DibOfPng(png);
    ASSERT_EQ(dib.size(), 40u + 3 * 2 * 4);
    win::BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 3);
    EXPECT_EQ(header.biHeight, 2) << "bottom-up";
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biCompression, 0u);
    // Reads a pixel as 0xRRGGBB from its blue, green, red bytes. Row 0 is the bottom one: pixel(2,
    // 1) starts at 40 + (1 * 3 + 2) * 4 = 60.
    auto pixel = [&](int x, int row)
    {
        const std::uint8_t* p = dib.data() + 40 + (row * 3 + x) * 4;
        return static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
    };
    EXPECT_EQ(pixel(0, 1), 0xFF0000u) << "the top row is stored last";
    EXPECT_EQ(pixel(1, 1), 0x00FF00u);
    // White shows through by 255 - 128 = 127: red and green become 0 + 0x7F, and blue 0x80 + 0x7F
    // = 0xFF.
    EXPECT_EQ(pixel(2, 1), 0x7F7FFFu) << "half-transparent blue over white";
    EXPECT_EQ(pixel(0, 0), 0x000000u);

    std::vector<std::uint8_t> huge = png;
    // The header chunk's width, big-endian at bytes 16-19.
    huge[16] = 0x7F;
    std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    std::vector<std::uint8_t> notPng(png.size(), 'x');
    for (const auto* bad : {&huge, &cut, &notPng})
        EXPECT_TRUE(win::detail::DibOfPng(*bad).empty());
    EXPECT_TRUE(win::detail::DibOfPng({}).empty());
}

// The decoder allocates a chunk's stated length before reading it: a PNG
// goes to it only when every chunk up to IEND lies within its bytes.
TEST(Clipboard, APngWhoseChunksReachPastItsEndIsNotDecoded)
{
    const std::vector<std::uint8_t> png = SmallPng();
    ASSERT_TRUE(win::detail::PngChunksWithin(png.data(), png.size()));
    // A text chunk before IEND that claims almost 2 GB, as a damaged file has.
    std::vector<std::uint8_t> lying(png.begin(), png.end() - 12);
    // The first four bytes are the big-endian length, the next four the type; only four bytes of
    // text follow.
    const std::uint8_t chunk[] = {0x6F, 0x6E, 0x67, 0x6C, 't', 'E', 'X', 't', 'd', 'a', 't', 'e'};
    lying.insert(lying.end(), std::begin(chunk), std::end(chunk));
    lying.insert(lying.end(), png.end() - 12, png.end());
    const std::vector<std::uint8_t> noEnd(png.begin(), png.end() - 12);
    struct Case
    {
        const char* what;
        const std::vector<std::uint8_t>* bytes;
    };
    for (const Case& c : {Case{"a chunk longer than what is left", &lying}, Case{"no IEND", &noEnd}})
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(win::detail::PngChunksWithin(c.bytes->data(), c.bytes->size()));
        EXPECT_TRUE(win::detail::DibOfPng(*c.bytes).empty());
    }
}

// Files dropped from another program on Wayland come as a "text/uri-list":
// only local files are taken, their escapes decoded.
TEST(Clipboard, DroppedUriListsGiveTheLocalPaths)
{
    using win::detail::PathsOfUriList;
    // "%C3%A9" decodes to two raw bytes, which are kept as UTF-8. "%2" has one digit and "%zz"
    // none, and "%00" would end a path early, so each of those lines is dropped whole.
    const struct
    {
        const char* name;
        std::string list;
        std::vector<std::string> paths;
    } cases[] = {
        {"two files, CR LF", "file:///home/a/Song.vel\r\nfile:///tmp/b.mid\r\n",
         {"/home/a/Song.vel", "/tmp/b.mid"}},
        {"escapes and no last line end", "file:///home/a/My%20Song%C3%A9.xml",
         {"/home/a/My Song\xC3\xA9.xml"}},
        {"localhost and the short form", "file://localhost/x/y.vel\nfile:/z.vel\n",
         {"/x/y.vel", "/z.vel"}},
        {"comments, other hosts and other schemes are left out",
         "# a comment\r\nfile://far/x.vel\r\nhttp://example.org/y.xml\r\nfile:///ok.vel\r\n",
         {"/ok.vel"}},
        {"a broken or NUL escape leaves its line out", "file:///a%2\nfile:///b%00c\nfile:///c%zz\n",
         {}},
        {"nothing", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathsOfUriList(c.list), c.paths) << c.name;
}
