#include "gdi_glyph_pixels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace win::glyph_pixels
{

namespace
{

// Kept glyph images; all are dropped when more are asked for.
constexpr std::size_t kMaxGlyphs = 4096;
constexpr std::size_t kMaxFonts = 64;
// Entries of the fonts' tables by index, most of them empty.
constexpr std::size_t kMaxSlots = 1 << 18;
// Room around a glyph's outline box on the surface it is drawn on once.
constexpr int kPad = 8;
// Larger glyphs, and positions further out, are left to Cairo.
constexpr int kMaxGlyphSide = 2048;
constexpr double kMaxScale = 1024;
constexpr double kMaxPosition = 1 << 22;
// Glyphs are kept by index up to this one.
constexpr unsigned long kMaxIndex = 1 << 16;

std::atomic<bool> gEnabled{true};

// Pixels of a row from x0 to x1 (excluded) with the same coverage, relative
// to the whole pixel the glyph is placed at.
struct Span
{
    int y;
    int x0;
    int x1;
    std::uint32_t coverage;
};

// A glyph's coverage as spans, and their box; usable false when Cairo's
// result cannot be copied.
struct Mask
{
    bool usable = false;
    bool binary = false;               // every pixel covered fully or not at all
    std::uint32_t alpha = 0xFF000000u; // the top byte Cairo stores with the colour
    int left = 0, top = 0, right = 0, bottom = 0;
    std::vector<Span> spans;
};

struct FontOptionsDeleter
{
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};

struct FontMasks
{
    // Held, so that a freed face's address never stands for another.
    cairo_font_face_t* face = nullptr;
    cairo_matrix_t matrix;
    std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options;
    cairo_format_t format = CAIRO_FORMAT_INVALID;
    std::vector<std::unique_ptr<Mask>> glyphs; // by index

    FontMasks() = default;
    FontMasks(const FontMasks&) = delete;
    FontMasks& operator=(const FontMasks&) = delete;
    ~FontMasks()
    {
        if (face)
            cairo_font_face_destroy(face);
    }
};

struct Cache
{
    std::mutex mutex;
    std::vector<std::unique_ptr<FontMasks>> fonts;
    FontMasks* last = nullptr;
    std::size_t glyphs = 0;
    std::size_t slots = 0;
};

Cache& TheCache()
{
    static Cache* cache = new Cache();
    return *cache;
}

// The 1.16 series places a glyph image at the rounded device position,
// whatever its fraction; later series add sub-pixel positions, so they keep
// the Cairo path.
bool SupportedCairo()
{
    static const bool ok = cairo_version() >= CAIRO_VERSION_ENCODE(1, 16, 0) &&
                           cairo_version() < CAIRO_VERSION_ENCODE(1, 17, 0);
    return ok;
}

bool SameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b)
{
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 &&
           a.y0 == b.y0;
}

// Cairo's rounding of a device position: to nearest, halves up.
long RoundHalfUp(double v)
{
    const double f = std::floor(v);
    return static_cast<long>(v - f >= 0.5 ? f + 1 : f);
}

struct SurfaceDeleter
{
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter
{
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

ContextPtr FontContext(cairo_surface_t* s, const FontMasks& f)
{
    ContextPtr cr(cairo_create(s));
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
    cairo_set_font_face(cr.get(), f.face);
    cairo_set_font_matrix(cr.get(), &f.matrix);
    cairo_set_font_options(cr.get(), f.options.get());
    return cr;
}

// The glyph drawn once by Cairo, black over white at a whole pixel of a
// surface of the target's format: a pixel left at 255 - c took coverage c.
Mask MakeMask(const FontMasks& f, unsigned long index)
{
    SurfacePtr probe(cairo_image_surface_create(f.format, 1, 1));
    ContextPtr pcr = FontContext(probe.get(), f);
    cairo_glyph_t g{index, 0, 0};
    cairo_text_extents_t ext;
    cairo_glyph_extents(pcr.get(), &g, 1, &ext);
    if (cairo_status(pcr.get()) != CAIRO_STATUS_SUCCESS || !std::isfinite(ext.x_bearing) ||
        !std::isfinite(ext.y_bearing) || !std::isfinite(ext.width) || !std::isfinite(ext.height) ||
        std::abs(ext.x_bearing) > kMaxGlyphSide || std::abs(ext.y_bearing) > kMaxGlyphSide ||
        ext.width > kMaxGlyphSide || ext.height > kMaxGlyphSide)
        return {};
    const int l = static_cast<int>(std::floor(ext.x_bearing)) - kPad;
    const int t = static_cast<int>(std::floor(ext.y_bearing)) - kPad;
    const int w = static_cast<int>(std::ceil(ext.x_bearing + ext.width)) + kPad - l;
    const int h = static_cast<int>(std::ceil(ext.y_bearing + ext.height)) + kPad - t;
    SurfacePtr s(cairo_image_surface_create(f.format, w, h));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    if (!data)
        return {};
    constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
    for (int y = 0; y < h; ++y)
        std::fill_n(reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride), w,
                    kWhite);
    cairo_surface_mark_dirty(s.get());
    ContextPtr cr = FontContext(s.get(), f);
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    g.x = -l;
    g.y = -t;
    cairo_show_glyphs(cr.get(), &g, 1);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    cr.reset();
    cairo_surface_flush(s.get());
    const auto at = [&](int x, int y)
    { return reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride)[x]; };
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (at(x, y) != kWhite)
            {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    Mask mask;
    if (x1 < 0)
    {
        mask.usable = mask.binary = true;
        return mask;
    }
    // Ink at the border may have been cut off.
    if (x0 == 0 || y0 == 0 || x1 == w - 1 || y1 == h - 1)
        return {};
    mask.left = x0 + l;
    mask.top = y0 + t;
    mask.right = x1 + 1 + l;
    mask.bottom = y1 + 1 + t;
    // Coverage c leaves 255 - c of white.
    const auto coverage = [&](std::uint32_t p) { return 255 - ((p >> 16) & 0xFF); };
    bool full = false, binary = true;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const std::uint32_t p = at(x, y);
            if (p == kWhite)
                continue;
            const std::uint32_t r = (p >> 16) & 0xFF, gr = (p >> 8) & 0xFF, b = p & 0xFF;
            if (r != gr || r != b)
                return {};
            if (r == 0)
            {
                // Where it is fully covered the pixel is the colour itself.
                if (full && (p & 0xFF000000u) != mask.alpha)
                    return {};
                full = true;
                mask.alpha = p & 0xFF000000u;
            }
            else if ((p & 0xFF000000u) != 0xFF000000u)
                return {};
            else
                binary = false;
            const std::uint32_t c = coverage(p);
            if (!mask.spans.empty() && mask.spans.back().y == y + t &&
                mask.spans.back().x1 == x + l && mask.spans.back().coverage == c)
                ++mask.spans.back().x1;
            else
                mask.spans.push_back({y + t, x + l, x + l + 1, c});
        }
    if (f.format == CAIRO_FORMAT_ARGB32 && mask.alpha != 0xFF000000u)
        return {};
    // Cairo drops glyphs placed ten font sizes outside the clip: a glyph
    // whose ink reaches that far could differ.
    const double det = std::abs(f.matrix.xx * f.matrix.yy - f.matrix.xy * f.matrix.yx);
    const int reach = std::max(
        {std::abs(mask.left), std::abs(mask.right), std::abs(mask.top), std::abs(mask.bottom)});
    if (reach + 1 >= 9 * std::sqrt(det))
        return {};
    mask.binary = binary;
    mask.usable = true;
    return mask;
}

bool SameFont(const FontMasks& f, const Font& font, cairo_format_t format)
{
    return f.face == font.face && f.format == format && SameMatrix(f.matrix, font.matrix) &&
           cairo_font_options_equal(f.options.get(), font.options);
}

FontMasks* FindFont(Cache& cache, const Font& font, cairo_format_t format)
{
    if (cache.last && SameFont(*cache.last, font, format))
        return cache.last;
    for (auto& f : cache.fonts)
        if (SameFont(*f, font, format))
            return cache.last = f.get();
    auto f = std::make_unique<FontMasks>();
    std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> options(
        cairo_font_options_copy(font.options));
    if (cairo_font_options_status(options.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    f->face = cairo_font_face_reference(font.face);
    f->matrix = font.matrix;
    f->options = std::move(options);
    f->format = format;
    cache.fonts.push_back(std::move(f));
    return cache.last = cache.fonts.back().get();
}

// Room for a call's few items: on the stack for a short list.
template <typename T, std::size_t N> class Small
{
  public:
    explicit Small(std::size_t n) : heap_(n > N ? n : 0), data_(n > N ? heap_.data() : local_) {}
    T& operator[](std::size_t i) { return data_[i]; }
    T* data() { return data_; }

  private:
    T local_[N];
    std::vector<T> heap_;
    T* data_;
};

// The four bytes of x times a, over 255, rounded as pixman does, two at a
// time.
inline std::uint32_t MulBytes(std::uint32_t x, std::uint32_t a)
{
    constexpr std::uint32_t kMask = 0x00FF00FFu, kHalf = 0x00800080u;
    std::uint32_t rb = (x & kMask) * a + kHalf;
    rb = ((rb + ((rb >> 8) & kMask)) >> 8) & kMask;
    std::uint32_t ag = ((x >> 8) & kMask) * a + kHalf;
    ag = (ag + ((ag >> 8) & kMask)) & ~kMask;
    return rb | ag;
}

// The opaque colour through coverage m over the pixel, as pixman composites
// a solid source through an a8 mask with OVER. The bytes cannot overflow:
// each is at most m plus at most 255 - m.
inline std::uint32_t Blend(std::uint32_t src, std::uint32_t m, std::uint32_t dst)
{
    return MulBytes(src, m) + MulBytes(dst, 255 - m);
}

void Blit(unsigned char* data, int stride, const Mask& m, long gx, long gy, const RECT* clips,
          std::size_t clipCount, std::uint32_t pixel)
{
    const std::uint32_t opaque = pixel | 0xFF000000u;
    for (std::size_t k = 0; k < clipCount; ++k)
    {
        const RECT& c = clips[k];
        if (gx + m.right <= c.left || gx + m.left >= c.right || gy + m.bottom <= c.top ||
            gy + m.top >= c.bottom)
            continue;
        for (const Span& span : m.spans)
        {
            const long y = gy + span.y;
            if (y < c.top || y >= c.bottom)
                continue;
            const long x0 = std::max<long>(gx + span.x0, c.left);
            const long x1 = std::min<long>(gx + span.x1, c.right);
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
            if (span.coverage == 255)
                for (long x = x0; x < x1; ++x)
                    row[x] = pixel;
            else
                for (long x = x0; x < x1; ++x)
                    row[x] = Blend(opaque, span.coverage, row[x]);
        }
    }
}

} // namespace

bool Enabled()
{
    return gEnabled.load(std::memory_order_relaxed);
}

void SetEnabled(bool on)
{
    gEnabled.store(on, std::memory_order_relaxed);
}

std::size_t CachedGlyphs()
{
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    return cache.glyphs;
}

bool Draw(cairo_surface_t* surface, double ctmX, double ctmY, const RECT* clip,
          std::size_t clipCount, const Font& font, const cairo_glyph_t* glyphs, std::size_t count,
          std::uint32_t rgb)
{
    // A run longer than a share of the cache would empty it at each call.
    if (!Enabled() || !SupportedCairo() || !surface || !font.face || !font.options ||
        count > kMaxGlyphs / 4 || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE || ctmX != std::floor(ctmX) ||
        ctmY != std::floor(ctmY))
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32)
        return false;
    const cairo_matrix_t& fm = font.matrix;
    if (fm.x0 != 0 || fm.y0 != 0 ||
        !(std::abs(fm.xx * fm.yy - fm.xy * fm.yx) < kMaxScale * kMaxScale))
        return false;
    double devX = 0, devY = 0;
    cairo_surface_get_device_offset(surface, &devX, &devY);
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(surface, &scaleX, &scaleY);
    if (devX != std::floor(devX) || devY != std::floor(devY) || scaleX != 1 || scaleY != 1)
        return false;
    // As Cairo moves glyphs to the device: one sum of the translations.
    const double tx = fm.x0 + ctmX + devX, ty = fm.y0 + ctmY + devY;
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    Small<RECT, 8> boxes(clipCount);
    std::size_t boxCount = 0;
    for (std::size_t k = 0; k < clipCount; ++k)
    {
        const RECT b{std::max(clip[k].left + static_cast<int>(ctmX + devX), 0),
                    std::max(clip[k].top + static_cast<int>(ctmY + devY), 0),
                    std::min(clip[k].right + static_cast<int>(ctmX + devX), width),
                    std::min(clip[k].bottom + static_cast<int>(ctmY + devY), height)};
        if (b.left < b.right && b.top < b.bottom)
            boxes[boxCount++] = b;
    }
    struct Placed
    {
        const Mask* mask;
        long x, y;
    };
    Small<Placed, 8> placed(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const double x = glyphs[i].x + tx, y = glyphs[i].y + ty;
        if (!(std::abs(x) < kMaxPosition && std::abs(y) < kMaxPosition))
            return false;
        placed[i].x = RoundHalfUp(x);
        placed[i].y = RoundHalfUp(y);
    }
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    if (cache.glyphs + count > kMaxGlyphs || cache.fonts.size() >= kMaxFonts ||
        cache.slots > kMaxSlots)
    {
        cache.fonts.clear();
        cache.last = nullptr;
        cache.glyphs = 0;
        cache.slots = 0;
    }
    FontMasks* f = FindFont(cache, font, format);
    if (!f)
        return false;
    for (std::size_t i = 0; i < count; ++i)
    {
        const unsigned long index = glyphs[i].index;
        if (index >= kMaxIndex)
            return false;
        if (index >= f->glyphs.size())
        {
            cache.slots += index + 1 - f->glyphs.size();
            f->glyphs.resize(index + 1);
        }
        std::unique_ptr<Mask>& mask = f->glyphs[index];
        if (!mask)
        {
            mask = std::make_unique<Mask>(MakeMask(*f, index));
            ++cache.glyphs;
        }
        // Overlapping coverage would be summed in a mask first.
        if (!mask->usable || (count > 1 && !mask->binary))
            return false;
        placed[i].mask = mask.get();
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data)
        return false;
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::size_t i = 0; i < count; ++i)
        Blit(data, stride, *placed[i].mask, placed[i].x, placed[i].y, boxes.data(), boxCount,
             placed[i].mask->alpha | (rgb & 0xFFFFFFu));
    cairo_surface_mark_dirty(surface);
    return true;
}

} // namespace win::glyph_pixels
