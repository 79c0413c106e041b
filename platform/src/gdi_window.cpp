#include "gdi_window.h"
#include "gdi_internal.h"
#include "win/gdi_test.h"

#include <map>
#include <mutex>

namespace win
{

namespace
{

std::mutex gSurfaceMutex;
std::map<HWND, cairo_surface_t*>& Surfaces()
{
    static auto* map = new std::map<HWND, cairo_surface_t*>();
    return *map;
}

cairo_surface_t* NewWhiteSurface(int width, int height)
{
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

Image FromSurface(cairo_surface_t* s, int x0, int y0, int width, int height)
{
    Image img;
    if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE)
        return img;
    cairo_surface_flush(s);
    const int sw = cairo_image_surface_get_width(s), sh = cairo_image_surface_get_height(s);
    width = std::max(0, std::min(width, sw - x0));
    height = std::max(0, std::min(height, sh - y0));
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<size_t>(width) * height);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
    {
        auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y + y0) * stride);
        for (int x = 0; x < width; ++x)
        {
            const uint32_t v = row[x + x0];
            img.pixels[static_cast<size_t>(y) * width + x] =
                RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        }
    }
    return img;
}

} // namespace

Image WindowPixels(HWND hwnd)
{
    WindowGeometry g;
    if (!hwnd || !QueryWindowGeometry(hwnd, g))
        return {};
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
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !dc->imageSurface)
        return {};
    return FromSurface(dc->surface, static_cast<int>(dc->base.x0), static_cast<int>(dc->base.y0),
                       dc->width, dc->height);
}

bool WritePng(const Image& image, const std::string& path)
{
    if (image.width <= 0 || image.height <= 0)
        return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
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
    cairo_surface_mark_dirty(s);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

bool ReadPng(const std::string& path, Image& image)
{
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    {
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
