/*
 * Settles once whether windows go to a real screen or stay headless, and flattens a window tree
 * into one pixel image. Backend() makes the choice on first use and caches it under gChoiceMutex;
 * ChosenBackend() and UseHeadlessScreen() read or pin that same state without creating anything.
 * For pixels, WindowComposer::Compose fits a cairo surface to the window, ComposeInto paints the
 * tree onto it recursively, and the rows are copied out. The test helpers run PaintDirtyFrames
 * first, then convert such images to RGB() values.
 */
#include "screen.h"

#include "gdi_internal.h"
#include "gdi_window.h"
#include "win/gdi_test.h"
#include "window_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace win
{
namespace detail
{
namespace
{

std::mutex gChoiceMutex;
// Kept apart from gBackend because null is a valid outcome: without it, a headless process would
// repeat the choice at each Backend() call.
bool gChosen = false;
ScreenBackend* gBackend = nullptr;

bool EnvIs(const char* name, const char* value)
{
    const char* v = std::getenv(name);
    return v != nullptr && std::strcmp(v, value) == 0;
}

bool EnvSet(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

ScreenBackend* Choose()
{
    // Only the exact value "1" forces headless; "true" does not.
    if (EnvIs("VELMORA_HEADLESS", "1") || EnvIs("VELMORA_TEST", "1"))
        return nullptr;
    if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY"))
        return nullptr;
    std::string error;
    ScreenBackend* sdl = CreateSdlBackend(&error);
    if (sdl == nullptr)
        std::fprintf(stderr, "velmora: no screen (%s); running headless\n", error.c_str());
    return sdl;
}

// Paints the window and its visible children at (x, y) of the target.
void ComposeInto(cairo_t* cr, HWND hwnd, int x, int y)
{
    WindowGeometry g;
    if (!QueryWindowGeometry(hwnd, g))
        return;
    cairo_surface_t* s = WindowSurface(hwnd, g.width, g.height);
    cairo_surface_flush(s);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, g.width, g.height);
    cairo_clip(cr);
    // SOURCE replaces what lies beneath instead of blending with it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, x, y);
    cairo_paint(cr);
    const WindowObject* w = LookupWindow(hwnd);
    if (w != nullptr && !w->children.empty())
    {
        // Clips intersect, so a child is cut to this client area and to those of its ancestors.
        // With the window at x = 10, a client offset of 4 and a child at left = 5, the child is
        // drawn at 19.
        const int cx = x + g.client.x, cy = y + g.client.y;
        cairo_rectangle(cr, cx, cy, g.clientSize.cx, g.clientSize.cy);
        cairo_clip(cr);
        const std::vector<HWND> children = w->children;
        // WS_EX_TRANSPARENT children (group boxes) lie below their siblings.
        for (const bool transparentPass : {true, false})
        {
            // Walked from the back, so the first child in the list is painted last and ends on
            // top.
            for (auto it = children.rbegin(); it != children.rend(); ++it)
            {
                const WindowObject* c = LookupWindow(*it);
                if (c == nullptr || !(c->style & WS_VISIBLE) ||
                    ((c->exStyle & WS_EX_TRANSPARENT) != 0) != transparentPass)
                    continue;
                ComposeInto(cr, *it, cx + c->rect.left, cy + c->rect.top);
            }
        }
    }
    cairo_restore(cr);
}

} // namespace

ScreenBackend* Backend()
{
    std::lock_guard<std::mutex> lock(gChoiceMutex);
    if (!gChosen)
    {
        gChosen = true;
        // The lock is held while SDL starts, so other threads wait for the one result. Nothing run
        // from here may call Backend() or ChosenBackend(): the mutex is not recursive.
        gBackend = Choose();
    }
    return gBackend;
}

} // namespace detail

BOOL IsScreenShown()
{
    return detail::Backend() != nullptr;
}

std::string ScreenIdentity()
{
    const detail::ScreenBackend* screen = detail::Backend();
    return screen != nullptr ? screen->Identity() : std::string();
}

namespace detail
{

// Splits at the last colon and looks for the dot only behind it, so dots in a host name survive:
// "a.b:10.2" becomes "a.b:10". A name without a colon comes back unchanged.
std::string XDisplayIdentity(const std::string& display)
{
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return display;
    std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    const std::size_t dot = number.find('.');
    if (dot != std::string::npos)
        number.erase(dot);
    if (host == "unix")
        host.clear();
    return host + ":" + number;
}

// Null means either headless or not chosen yet; the caller cannot tell which.
ScreenBackend* ChosenBackend()
{
    std::lock_guard<std::mutex> lock(gChoiceMutex);
    return gBackend;
}

void UseHeadlessScreen()
{
    std::lock_guard<std::mutex> lock(gChoiceMutex);
    gChosen = true;
}

WindowImage ComposeWindow(HWND top)
{
    WindowImage image;
    WindowComposer().Compose(top, &image);
    return image;
}

WindowComposer::WindowComposer(WindowComposer&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr))
{
}

WindowComposer& WindowComposer::operator=(WindowComposer&& other) noexcept
{
    // The old surface passes to other, whose destructor releases it.
    std::swap(surface_, other.surface_);
    return *this;
}

WindowComposer::~WindowComposer()
{
    if (surface_ != nullptr)
        cairo_surface_destroy(surface_);
}

void WindowComposer::Compose(HWND top, WindowImage* image)
{
    WindowGeometry g;
    if (!QueryWindowGeometry(top, g) || g.width <= 0 || g.height <= 0)
    {
        *image = WindowImage{};
        return;
    }
    if (surface_ != nullptr && (cairo_image_surface_get_width(surface_) != g.width ||
                                cairo_image_surface_get_height(surface_) != g.height))
    {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
    }
    if (surface_ == nullptr)
    {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.width, g.height);
        // On failure cairo returns an error surface, not null, so the status has to be checked.
        // Resetting the member lets the next call try again.
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy(surface_);
            surface_ = nullptr;
            *image = WindowImage{};
            return;
        }
    }
    // The window covers the whole surface: nothing of the last time shows.
    cairo_t* cr = cairo_create(surface_);
    ComposeInto(cr, top, 0, 0);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(surface_);
    image->width = g.width;
    image->height = g.height;
    image->pixels.resize(static_cast<size_t>(g.width) * g.height);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    // The stride is in bytes and may include padding; the output rows are packed at g.width pixels
    // each.
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int row = 0; row < g.height; ++row)
    {
        // RGB24 leaves the top byte undefined.
        const auto* from =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(row) * stride);
        std::uint32_t* to = &image->pixels[static_cast<size_t>(row) * g.width];
        for (int x = 0; x < g.width; ++x)
            to[x] = from[x] & 0x00FFFFFFu;
    }
}

} // namespace detail

namespace test
{

Image ComposedScreen()
{
    detail::PaintDirtyFrames();
    Image screen = ScreenPixels();
    const std::vector<HWND> tops = detail::TopLevelWindows();
    // The first top-level window is copied last, so it covers the others.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
    {
        const WindowObject* w = detail::LookupWindow(*it);
        if (w == nullptr || !(w->style & WS_VISIBLE))
            continue;
        const detail::WindowImage image = detail::ComposeWindow(*it);
        for (int y = 0; y < image.height; ++y)
        {
            const int sy = w->rect.top + y;
            if (sy < 0 || sy >= screen.height)
                continue;
            for (int x = 0; x < image.width; ++x)
            {
                const int sx = w->rect.left + x;
                if (sx < 0 || sx >= screen.width)
                    continue;
                // RGB() keeps red in the low byte, so the channels swap ends: 0x00112233 is stored
                // as 0x00332211.
                const std::uint32_t v = image.pixels[static_cast<size_t>(y) * image.width + x];
                screen.pixels[static_cast<size_t>(sy) * screen.width + sx] =
                    RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
            }
        }
    }
    return screen;
}

// Unlike ComposedScreen, this neither checks WS_VISIBLE nor cuts at the screen's edges.
Image ComposedWindow(HWND top)
{
    detail::PaintDirtyFrames();
    const detail::WindowImage image = detail::ComposeWindow(top);
    Image out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.reserve(image.pixels.size());
    for (const std::uint32_t v : image.pixels)
        out.pixels.push_back(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    return out;
}

} // namespace test
} // namespace win
