/*
 * Turns PNG data held in bitmap resources into 32-bit bitmaps, and sends general image requests to
 * the loader for their kind. Cairo decodes the bytes through a memory reader, the pixels are
 * brought back to plain colour with separate alpha, and the bitmap loader then blends them onto
 * white. Both pixel buffers run from the top row down without padding, which lets that last step
 * use a single index.
 */
#include "cursor_internal.h"

#include "win/gdi.h"
#include "win/resource.h"

#include <cairo.h>

#include <cstring>
#include <memory>

namespace win
{
namespace detail
{

namespace
{
struct PngReader
{
    const BYTE* data;
    std::size_t size;
    std::size_t at;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* r = static_cast<PngReader*>(closure);
    // The offset at never passes size, so the subtraction cannot wrap. A request is met in full or
    // refused, as cairo counts on all the bytes after a success.
    if (length > r->size - r->at)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

struct SurfaceDeleter
{
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
} // namespace

// The outputs are written only after the checks have passed, so a false return leaves them
// untouched. Alpha in the result is not premultiplied.
bool DecodePng(const BYTE* data, std::size_t size, int* width, int* height,
               std::vector<std::uint32_t>* argb)
{
    static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data == nullptr || size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return false;
    PngReader reader{data, size, 0};
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create_from_png_stream(ReadPng, &reader));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    // Cairo asks for a flush before the pixels are read directly.
    cairo_surface_flush(surface.get());
    const int w = cairo_image_surface_get_width(surface.get());
    const int h = cairo_image_surface_get_height(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const cairo_format_t format = cairo_image_surface_get_format(surface.get());
    const unsigned char* pixels = cairo_image_surface_get_data(surface.get());
    if (w <= 0 || h <= 0 || pixels == nullptr ||
        (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24))
        return false;
    argb->assign(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
    {
        // Rows are found by stride, which may be larger than w * 4.
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < w; ++x)
        {
            std::uint32_t p = row[x];
            // The top byte of an RGB24 pixel is undefined, so it is set to opaque.
            if (format == CAIRO_FORMAT_RGB24)
                p |= 0xFF000000u;
            const std::uint32_t a = p >> 24;
            // Zero alpha would divide by zero, and full alpha needs no change. For alpha 128 a
            // stored 64 becomes (64 * 255 + 64) / 128 = 128.
            if (a != 0 && a != 255)
            {
                // Cairo keeps colour premultiplied by alpha.
                auto un = [a](std::uint32_t c) { return (c * 255 + a / 2) / a; };
                p = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) |
                    un(p & 0xFF);
            }
            (*argb)[static_cast<std::size_t>(y) * w + x] = p;
        }
    }
    *width = w;
    *height = h;
    return true;
}

} // namespace detail

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name)
{
    HRSRC r = FindResource(instance, name, RT_BITMAP);
    if (r == nullptr)
        return nullptr;
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, r)));
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
    if (!detail::DecodePng(data, SizeofResource(instance, r), &width, &height, &argb))
        return nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    // A negative height asks for a top-down bitmap, the row order of argb.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr)
        return bitmap;
    // Transparent pixels show the window colour, as a bitmap has no alpha.
    auto* out = static_cast<std::uint32_t*>(bits);
    for (std::size_t i = 0; i < argb.size(); ++i)
    {
        const std::uint32_t p = argb[i];
        const std::uint32_t a = p >> 24;
        // Blends one channel with white, rounding to nearest: alpha 0 gives 255 whatever the
        // colour, alpha 255 gives c, and black at alpha 128 gives 127.
        auto mix = [a](std::uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
        out[i] = (mix((p >> 16) & 0xFF) << 16) | (mix((p >> 8) & 0xFF) << 8) | mix(p & 0xFF);
    }
    return bitmap;
}

// The wanted size and the flags are ignored. A null instance means the program's own module for a
// bitmap, but yields null for an icon or cursor.
HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int, int, UINT)
{
    switch (type)
    {
    case IMAGE_BITMAP:
        return LoadBitmap(instance, name);
    case IMAGE_ICON:
        return instance != nullptr ? LoadIcon(instance, name) : nullptr;
    case IMAGE_CURSOR:
        return instance != nullptr ? LoadCursor(instance, name) : nullptr;
    default:
        return nullptr;
    }
}

} // namespace win
