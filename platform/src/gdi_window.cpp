/*
 * Keeps a white-backed Cairo image surface for each window and one for the screen, and copies
 * pixels out of them for tests. Window surfaces live in one map under a mutex and are made or
 * resized when asked for. The reading calls pass through CopySurface, which crops the area and
 * converts Cairo's pixel order to COLORREF. PNG output goes the other way, through ToSurface, and
 * can carry a pixel density.
 */
#include "gdi_window.h"
#include "gdi_internal.h"
#include "win/gdi_test.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace win
{

namespace
{

// Guards the map, not the pixels: a surface is used after the lock is released.
std::mutex gSurfaceMutex;
std::map<HWND, cairo_surface_t*>& Surfaces()
{
    // Allocated and never freed, so the map still exists for code that runs while static objects
    // are being destroyed.
    static auto* map = new std::map<HWND, cairo_surface_t*>();
    return *map;
}

cairo_surface_t* NewWhiteSurface(int width, int height)
{
    // Sizes below 1 are raised to 1, so an empty window still has a surface to draw on. The caller
    // owns the result.
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width, 1), std::max(height, 1));
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

} // namespace

cairo_surface_t* ScreenSurface()
{
    static cairo_surface_t* screen = NewWhiteSurface(kScreenWidth, kScreenHeight);
    return screen;
}

// A resized window keeps the pixels that still fit.
cairo_surface_t* WindowSurface(HWND hwnd, int width, int height)
{
    std::lock_guard lock(gSurfaceMutex);
    // A reference to the map's own slot, null for a new window, so the assignment at the end
    // stores the new surface. The map keeps ownership. A resize drops the old surface, so a
    // pointer from an earlier call needs its own reference to outlive it.
    cairo_surface_t*& s = Surfaces()[hwnd];
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (s && cairo_image_surface_get_width(s) == width &&
        cairo_image_surface_get_height(s) == height)
        return s;
    cairo_surface_t* fresh = NewWhiteSurface(width, height);
    if (s)
    {
        cairo_t* cr = cairo_create(fresh);
        cairo_set_source_surface(cr, s, 0, 0);
        // SOURCE replaces the white instead of blending with it. What lies outside the new size is
        // cut off, and newly gained area stays white.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(s),
                        cairo_image_surface_get_height(s));
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    s = fresh;
    return s;
}

void DropWindowSurface(HWND hwnd)
{
    std::lock_guard lock(gSurfaceMutex);
    auto it = Surfaces().find(hwnd);
    if (it == Surfaces().end())
        return;
    cairo_surface_destroy(it->second);
    Surfaces().erase(it);
}

namespace test
{

namespace
{

// One row of 0x??RRGGBB pixels to 0x00BBGGRR, Bytes of them at a time.
template <int Bytes>
__attribute__((always_inline)) inline void ConvertRowBy(const uint32_t* __restrict row,
                                                        COLORREF* __restrict to, int width)
{
    typedef uint32_t Words __attribute__((vector_size(Bytes)));
    constexpr int kStep = Bytes / 4;
    int x = 0;
    for (; x + kStep <= width; x += kStep)
    {
        Words v;
        // Copying through memcpy allows rows that are not aligned to the vector size.
        std::memcpy(&v, row + x, sizeof v);
        // Swaps red and blue and clears the top byte: 0xFF112233 becomes 0x00332211.
        const Words out = ((v >> 16) & 0xFFu) | (v & 0xFF00u) | ((v & 0xFFu) << 16);
        std::memcpy(to + x, &out, sizeof out);
    }
    // The pixels left over, 3 of 11 with four to a step. The byte swap turns 0xFF112233 into
    // 0x332211FF, and the shift drops the old top byte.
    for (; x < width; ++x)
        to[x] = __builtin_bswap32(row[x]) >> 8;
}

void ConvertRow(const uint32_t* row, COLORREF* to, int width)
{
    ConvertRowBy<16>(row, to, width);
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels at a time, on processors that have the wider registers: a
// page's copy then runs at the speed of a plain memory copy.
__attribute__((target("avx2"))) void ConvertRowWide(const uint32_t* row, COLORREF* to, int width)
{
    ConvertRowBy<32>(row, to, width);
}
#endif

using RowConverter = void (*)(const uint32_t*, COLORREF*, int);

// The processor is asked at run time, so one binary also works where AVX2 is absent.
RowConverter PickConverter()
{
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2"))
        return ConvertRowWide;
#endif
    return ConvertRow;
}

// Copies the area into image, reusing its buffer; an empty image for a
// surface that is not an image.
void CopySurface(cairo_surface_t* s, int x0, int y0, int width, int height, Image* img)
{
    // Zeroed first, so the early return leaves a proper empty image.
    img->width = 0;
    img->height = 0;
    if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE)
    {
        img->pixels.clear();
        return;
    }
    // Cairo may hold pending drawing, which has to be written out before the pixels are read
    // directly.
    cairo_surface_flush(s);
    const int sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
    // Cut to what the surface has: 50 pixels from x = 80 on a surface 100 wide give 20, and a
    // start past the edge gives 0. The start itself is not clamped, so x0 and y0 must not be
    // negative.
    width = std::max(0, std::min(width, sw - x0));
    height = std::max(0, std::min(height, sh - y0));
    img->width = width;
    img->height = height;
    img->pixels.resize(static_cast<size_t>(width) * height);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    COLORREF* out = img->pixels.data();
    static const RowConverter convert = PickConverter();
    // Rows are found through the stride, which may exceed four bytes per pixel, while the output
    // is packed without gaps.
    for (int y = 0; y < height; ++y)
        convert(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y + y0) * stride) + x0,
                out + static_cast<size_t>(y) * width, width);
}

Image FromSurface(cairo_surface_t* s, int x0, int y0, int width, int height)
{
    Image img;
    CopySurface(s, x0, y0, width, height, &img);
    return img;
}

} // namespace

Image WindowPixels(HWND hwnd)
{
    WindowGeometry g;
    if (!hwnd || !QueryWindowGeometry(hwnd, g))
        return {};
    // Asking for the surface creates or resizes it if needed, so a window never drawn to reads as
    // white.
    return FromSurface(WindowSurface(hwnd, g.width, g.height), 0, 0, g.width, g.height);
}

Image ClientPixels(HWND hwnd)
{
    WindowGeometry g;
    if (!hwnd || !QueryWindowGeometry(hwnd, g))
        return {};
    return FromSurface(WindowSurface(hwnd, g.width, g.height), g.client.x, g.client.y,
                       g.clientSize.cx, g.clientSize.cy);
}

Image ScreenPixels()
{
    return FromSurface(ScreenSurface(), 0, 0, kScreenWidth, kScreenHeight);
}

Image BitmapPixels(HBITMAP bitmap)
{
    auto* bm = As<BitmapObject>(bitmap, OBJ_BITMAP);
    if (!bm)
        return {};
    bm->SyncFromDib();
    return FromSurface(bm->surface, 0, 0, bm->width, bm->height);
}

Image DCPixels(HDC hdc)
{
    Image img;
    ReadDCPixels(hdc, &img);
    return img;
}

bool ReadDCPixels(HDC hdc, Image* image)
{
    if (!image)
        return false;
    DeviceContext* dc = CheckDC(hdc);
    // On failure the image is emptied, so pixels from an earlier read are not mistaken for new
    // ones.
    if (!dc || !dc->imageSurface)
    {
        *image = Image{};
        return false;
    }
    // The base matrix offset is where the context's area begins in the surface. Passing the same
    // image again reuses its pixel buffer.
    CopySurface(dc->surface, static_cast<int>(dc->base.x0), static_cast<int>(dc->base.y0),
                dc->width, dc->height, image);
    return true;
}

namespace
{

// An RGB image surface holding the pixels; null for an empty image.
cairo_surface_t* ToSurface(const Image& image)
{
    // The pixel count has to match the size, as the loop below reads every position. The caller
    // destroys the returned surface.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(s);
        return nullptr;
    }
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < image.height; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < image.width; ++x)
        {
            const COLORREF c = image.At(x, y);
            row[x] = 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) |
                     GetBValue(c);
        }
    }
    // Tells Cairo that the pixels were changed behind its back.
    cairo_surface_mark_dirty(s);
    return s;
}

// Cairo calls this repeatedly with pieces of the file in order; closure is the vector they are
// added to.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// The bitwise CRC-32 that PNG chunks use, with the reversed polynomial and the value inverted at
// start and end.
std::uint32_t Crc32(const std::uint8_t* data, size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// PNG stores numbers with the high byte first: 2835 (0x0B13) goes out as 00 00 0B 13.
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The signature and the IHDR chunk (13 data bytes) come first in every PNG.
constexpr size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;

} // namespace

bool EncodePng(const Image& image, std::vector<std::uint8_t>* png, std::uint32_t pixelsPerMetreX,
               std::uint32_t pixelsPerMetreY)
{
    if (!png)
        return false;
    png->clear();
    cairo_surface_t* s = ToSurface(image);
    if (!s)
        return false;
    const bool ok = cairo_surface_write_to_png_stream(s, AppendBytes, png) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    // The size check makes sure the insert position below lies within the data.
    if (!ok || png->size() < kAfterHeader)
    {
        png->clear();
        return false;
    }
    // Both densities are needed; if either is 0 the PNG stays without a pHYs chunk.
    if (pixelsPerMetreX == 0 || pixelsPerMetreY == 0)
        return true;
    // pHYs: pixels per unit on x and y, unit 1 (the metre).
    std::vector<std::uint8_t> chunk;
    // The length counts the data alone: two numbers of 4 bytes and the unit byte. With length,
    // type and CRC the chunk is 21 bytes.
    PutBigEndian(chunk, 9);
    for (char c : {'p', 'H', 'Y', 's'})
        chunk.push_back(static_cast<std::uint8_t>(c));
    PutBigEndian(chunk, pixelsPerMetreX);
    PutBigEndian(chunk, pixelsPerMetreY);
    chunk.push_back(1);
    // The CRC covers the type and the data but not the length, so the first 4 bytes are skipped.
    PutBigEndian(chunk, Crc32(chunk.data() + 4, chunk.size() - 4));
    // Placed straight after IHDR, because pHYs has to come before the image data.
    png->insert(png->begin() + kAfterHeader, chunk.begin(), chunk.end());
    return true;
}

bool WritePng(const Image& image, const std::string& path)
{
    cairo_surface_t* s = ToSurface(image);
    if (!s)
        return false;
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

bool ReadPng(const std::string& path, Image& image)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    {
        // Cairo returns an error surface and not null on failure, and it is released like any
        // other. The caller's image is left as it was.
        cairo_surface_destroy(s);
        return false;
    }
    image =
        FromSurface(s, 0, 0, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_surface_destroy(s);
    return true;
}

} // namespace test

} // namespace win
