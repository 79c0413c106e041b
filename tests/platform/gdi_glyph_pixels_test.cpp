#include "fontengine.h"
#include "gdi_glyph_pixels.h"
#include "gdi_test_util.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace win;
namespace fe = win::fontengine;
namespace gp = win::glyph_pixels;

namespace
{

struct SurfaceDeleter
{
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct OptionsDeleter
{
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
using Options = std::unique_ptr<cairo_font_options_t, OptionsDeleter>;

// The options text is drawn with: unhinted, antialiased or not.
Options TextOptions(bool aliased)
{
    Options fo(cairo_font_options_create());
    cairo_font_options_set_hint_style(fo.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(fo.get(),
                                     aliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    return fo;
}

const fe::Face* Face(const char* name, BYTE charset, double emPixels)
{
    LOGFONTW lf;
    for (size_t i = 0; name[i] && i + 1 < LF_FACESIZE; ++i)
        lf.lfFaceName[i] = static_cast<WCHAR>(static_cast<unsigned char>(name[i]));
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = charset;
    return fe::Resolve(lf, -emPixels);
}

int GlyphCount(const gp::Font& font)
{
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t* sf =
        cairo_scaled_font_create(font.face, &font.matrix, &identity, font.options);
    FT_Face ft = cairo_ft_scaled_font_lock_face(sf);
    const int n = ft ? static_cast<int>(ft->num_glyphs) : 0;
    cairo_ft_scaled_font_unlock_face(sf);
    cairo_scaled_font_destroy(sf);
    return n;
}

// A surface of noise: every byte random, so that blending shows.
Surface Noise(cairo_format_t format, int w, int h, std::mt19937& rng)
{
    Surface s(cairo_image_surface_create(format, w, h));
    cairo_surface_flush(s.get());
    unsigned char* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint32_t v = rng();
            if (format == CAIRO_FORMAT_ARGB32)
            {
                // Premultiplied: no channel above the alpha.
                const uint32_t a = v >> 24;
                uint32_t p = a << 24;
                for (int shift = 0; shift < 24; shift += 8)
                    p |= std::min((v >> shift) & 0xFF, a) << shift;
                v = p;
            }
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = v;
        }
    cairo_surface_mark_dirty(s.get());
    return s;
}

Surface Copy(cairo_surface_t* from)
{
    const int w = cairo_image_surface_get_width(from), h = cairo_image_surface_get_height(from);
    Surface s(cairo_image_surface_create(cairo_image_surface_get_format(from), w, h));
    cairo_surface_flush(from);
    cairo_surface_flush(s.get());
    const int stride = cairo_image_surface_get_stride(from);
    std::memcpy(cairo_image_surface_get_data(s.get()), cairo_image_surface_get_data(from),
                static_cast<size_t>(stride) * h);
    cairo_surface_mark_dirty(s.get());
    return s;
}

bool SameBytes(cairo_surface_t* a, cairo_surface_t* b)
{
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int h = cairo_image_surface_get_height(a);
    const int stride = cairo_image_surface_get_stride(a);
    return std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b),
                       static_cast<size_t>(stride) * h) == 0;
}

// The glyphs as a context set up like a device context's draws them: the
// base translation, a clip of whole-pixel rectangles, antialiasing off for
// shapes, an opaque colour.
void DrawWithCairo(cairo_surface_t* s, double tx, double ty, const std::vector<RECT>& clip,
                   const gp::Font& font, const std::vector<cairo_glyph_t>& glyphs, uint32_t rgb)
{
    cairo_t* cr = cairo_create(s);
    cairo_matrix_t base;
    cairo_matrix_init_translate(&base, tx, ty);
    cairo_set_matrix(cr, &base);
    cairo_new_path(cr);
    for (const RECT& r : clip)
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_font_face(cr, font.face);
    cairo_set_font_matrix(cr, &font.matrix);
    cairo_set_font_options(cr, font.options);
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_destroy(cr);
}

struct FaceCase
{
    const char* name;
    BYTE charset;
    double em;
};

// The music faces at the size of a page at the default zoom and at an odd
// size, and a text face.
const FaceCase kFaces[] = {{"Tremola", SYMBOL_CHARSET, 21},
                           {"Tremola", SYMBOL_CHARSET, 13.7},
                           {"Fretwick", SYMBOL_CHARSET, 17},
                           {"Arial", ANSI_CHARSET, 15.3}};

const double kFractions[] = {0, 0.25, 0.49999, 0.5, 0.50001, 0.75};

} // namespace

// Every glyph of the faces, one a call, at positions with every fraction
// (halves and near-halves included), near and across the surface's edges,
// under no clip, one rectangle or several, on both pixel formats, with and
// without antialiasing, over noise: the bytes are Cairo's.
TEST(GdiGlyphPixels, EveryGlyphSetsTheBytesCairoSets)
{
    std::mt19937 rng(87);
    const int w = 72, h = 64;
    const std::vector<std::vector<RECT>> clips = {
        {{0, 0, w, h}},
        {{9, 7, 50, 41}},
        {{0, 0, 20, 64}, {20, 10, 45, 30}, {50, 33, 72, 60}},
    };
    size_t checked = 0, drawnFast = 0;
    for (const FaceCase& fc : kFaces)
        for (bool aliased : {true, false})
            for (cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32})
            {
                const fe::Face* face = Face(fc.name, fc.charset, fc.em);
                ASSERT_NE(nullptr, face) << fc.name;
                const Options options = TextOptions(aliased);
                const gp::Font font{fe::CairoFace(face), fe::FontMatrix(face), options.get()};
                ASSERT_NE(nullptr, font.face);
                const int glyphs = GlyphCount(font);
                ASSERT_GT(glyphs, 20) << fc.name;
                for (int g = 0; g < glyphs; ++g)
                {
                    const size_t k = static_cast<size_t>(g);
                    const double fx = kFractions[k % 6], fy = kFractions[(k / 6) % 6];
                    // Inside, then over the left and top edges, then past
                    // the right and bottom ones.
                    const double places[][2] = {{30 + fx, 34 + fy},
                                                {-3 - fx, 5 + fy},
                                                {12 + fy, -2 + fx},
                                                {w - 4 + fx, h - 3 + fy}};
                    for (size_t p = 0; p < 4; ++p)
                    {
                        const std::vector<RECT>& clip = clips[(k + p) % clips.size()];
                        const double tx = p == 3 ? -5 : 0, ty = p == 3 ? 2 : 0;
                        const uint32_t rgb = rng() & 0xFFFFFF;
                        const std::vector<cairo_glyph_t> run = {
                            {static_cast<unsigned long>(g), places[p][0] - tx, places[p][1] - ty}};
                        Surface expected = Noise(format, w, h, rng);
                        Surface actual = Copy(expected.get());
                        DrawWithCairo(expected.get(), tx, ty, clip, font, run, rgb);
                        const bool fast = gp::Draw(actual.get(), tx, ty, clip.data(), clip.size(),
                                                   font, run.data(), run.size(), rgb);
                        if (!fast)
                            DrawWithCairo(actual.get(), tx, ty, clip, font, run, rgb);
                        drawnFast += fast;
                        ++checked;
                        if (!SameBytes(expected.get(), actual.get()))
                        {
                            ADD_FAILURE() << fc.name << " " << fc.em << " glyph " << g << " at "
                                          << places[p][0] << "," << places[p][1] << " format "
                                          << format << (aliased ? " aliased" : " antialiased")
                                          << " clip " << (k + p) % clips.size();
                            return;
                        }
                    }
                }
            }
    // Nearly all glyphs go the direct way; the count shows the test is not
    // only comparing Cairo with itself.
    EXPECT_GT(drawnFast, checked * 9 / 10);
}

// Runs of several glyphs, some overlapping, placed at fractions: without
// antialiasing they are set directly as Cairo would; antialiased ones, which
// Cairo sums in a mask first, are left to Cairo.
TEST(GdiGlyphPixels, RunsOfGlyphs)
{
    std::mt19937 rng(88);
    const int w = 120, h = 60;
    const fe::Face* face = Face("Tremola", SYMBOL_CHARSET, 23);
    ASSERT_NE(nullptr, face);
    const unsigned notehead = fe::GlyphIndex(face, 0xF000 + 'H');
    const unsigned seven = fe::GlyphIndex(face, 0xF000 + '7');
    ASSERT_NE(0u, notehead);
    ASSERT_NE(0u, seven);
    const std::vector<cairo_glyph_t> run = {
        {notehead, 10.5, 30.25}, {seven, 13.75, 31.5}, {notehead, 15.49999, 29.5}, {seven, 60, 30}};
    const std::vector<RECT> clip = {{0, 0, 40, 60}, {50, 20, 120, 40}};
    for (bool aliased : {true, false})
        for (cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32})
        {
            SCOPED_TRACE(std::string(aliased ? "aliased" : "antialiased") + " format " +
                         std::to_string(format));
            const Options options = TextOptions(aliased);
            const gp::Font font{fe::CairoFace(face), fe::FontMatrix(face), options.get()};
            Surface expected = Noise(format, w, h, rng);
            Surface actual = Copy(expected.get());
            const Surface before = Copy(expected.get());
            DrawWithCairo(expected.get(), 0, 0, clip, font, run, 0x204080);
            const bool fast = gp::Draw(actual.get(), 0, 0, clip.data(), clip.size(), font,
                                       run.data(), run.size(), 0x204080);
            EXPECT_EQ(aliased, fast);
            if (!fast)
            {
                EXPECT_TRUE(SameBytes(before.get(), actual.get())) << "declined, yet drew";
                DrawWithCairo(actual.get(), 0, 0, clip, font, run, 0x204080);
            }
            EXPECT_TRUE(SameBytes(expected.get(), actual.get()));
        }
}

// Where the direct way cannot copy Cairo, or should not, it declines: on
// another kind of surface, with a base that is not whole pixels, far out, for
// a run that would crowd out the kept glyphs, when it is switched off.
TEST(GdiGlyphPixels, DeclinesWhatItCannotCopy)
{
    const fe::Face* face = Face("Tremola", SYMBOL_CHARSET, 21);
    ASSERT_NE(nullptr, face);
    const Options options = TextOptions(true);
    const gp::Font font{fe::CairoFace(face), fe::FontMatrix(face), options.get()};
    const std::vector<cairo_glyph_t> run = {{fe::GlyphIndex(face, 0xF000 + 'H'), 10, 20}};
    const RECT all{0, 0, 40, 40};
    Surface a8(cairo_image_surface_create(CAIRO_FORMAT_A8, 40, 40));
    EXPECT_FALSE(gp::Draw(a8.get(), 0, 0, &all, 1, font, run.data(), 1, 0));
    Surface rgb(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 40));
    EXPECT_FALSE(gp::Draw(rgb.get(), 0.5, 0, &all, 1, font, run.data(), 1, 0));
    const std::vector<cairo_glyph_t> far = {{run[0].index, 1e9, 20}};
    EXPECT_FALSE(gp::Draw(rgb.get(), 0, 0, &all, 1, font, far.data(), 1, 0));
    const std::vector<cairo_glyph_t> longRun(2000, run[0]);
    EXPECT_FALSE(gp::Draw(rgb.get(), 0, 0, &all, 1, font, longRun.data(), longRun.size(), 0));
    gp::SetEnabled(false);
    EXPECT_FALSE(gp::Draw(rgb.get(), 0, 0, &all, 1, font, run.data(), 1, 0));
    gp::SetEnabled(true);
    EXPECT_TRUE(gp::Draw(rgb.get(), 0, 0, &all, 1, font, run.data(), 1, 0));
}

// The kept glyph images stay bounded however many sizes are drawn.
TEST(GdiGlyphPixels, TheCacheStaysBounded)
{
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64));
    const Options options = TextOptions(true);
    const RECT all{0, 0, 64, 64};
    for (int size = 8; size < 108; ++size)
    {
        const fe::Face* face = Face("Tremola", SYMBOL_CHARSET, size + 0.5);
        ASSERT_NE(nullptr, face);
        const gp::Font font{fe::CairoFace(face), fe::FontMatrix(face), options.get()};
        const cairo_glyph_t g{fe::GlyphIndex(face, 0xF000 + 'H'), 20, 30};
        EXPECT_TRUE(gp::Draw(s.get(), 0, 0, &all, 1, font, &g, 1, 0));
    }
    // A hundred fonts of one glyph each: the fonts kept were dropped.
    EXPECT_LE(gp::CachedGlyphs(), 64u);
    EXPECT_GE(gp::CachedGlyphs(), 1u);
}

namespace
{

HFONT MakeFont(const char* face, BYTE charset, int height, BYTE quality)
{
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = charset;
    lf.lfQuality = quality;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

// Text of every kind on a memory context, with a clip of one or several
// rectangles and a mapping that scales, drawn the direct way or through
// Cairo alone.
test::Image DrawTexts(bool direct, bool severalClipRects)
{
    gp::SetEnabled(direct);
    gdi_test::Canvas c(200, 120, RGB(250, 245, 230));
    HDC dc = c.dc();
    HRGN clip = CreateRectRgn(5, 5, 190, 110);
    if (severalClipRects)
    {
        HRGN hole = CreateRectRgn(60, 40, 90, 70);
        CombineRgn(clip, clip, hole, RGN_DIFF);
        DeleteObject(hole);
    }
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    SetBkMode(dc, TRANSPARENT);
    struct Text
    {
        const char* face;
        BYTE charset;
        int height;
        BYTE quality;
        const char* text;
        int x, y;
        COLORREF color;
    };
    const Text texts[] = {
        {"Tremola", SYMBOL_CHARSET, -24, DEFAULT_QUALITY, "H", 50, 50, RGB(0, 0, 0)},
        {"Tremola", SYMBOL_CHARSET, -24, NONANTIALIASED_QUALITY, "H7", 70, 60, RGB(200, 0, 0)},
        {"Tremola", SYMBOL_CHARSET, -31, DEFAULT_QUALITY, ":", 1, 90, RGB(0, 0, 160)},
        {"Arial", ANSI_CHARSET, -15, DEFAULT_QUALITY, "Allegro", 80, 20, RGB(0, 90, 0)},
        {"Arial", ANSI_CHARSET, -15, NONANTIALIASED_QUALITY, "Adagio", 120, 100, RGB(9, 9, 9)},
    };
    for (const Text& t : texts)
    {
        HFONT f = MakeFont(t.face, t.charset, t.height, t.quality);
        HGDIOBJ old = SelectObject(dc, f);
        SetTextColor(dc, t.color);
        TextOutA(dc, t.x, t.y, t.text, static_cast<int>(std::strlen(t.text)));
        // Again under a mapping that puts glyphs at fractions of pixels.
        const int saved = SaveDC(dc);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 1000, 1000, nullptr);
        SetViewportExtEx(dc, 333, 333, nullptr);
        TextOutA(dc, t.x * 3 + 7, t.y * 3 + 40, t.text, static_cast<int>(std::strlen(t.text)));
        RestoreDC(dc, saved);
        SelectObject(dc, old);
        DeleteObject(f);
    }
    gp::SetEnabled(true);
    return c.Pixels();
}

} // namespace

// Through the text calls: the direct way leaves the pixels of the page as
// Cairo alone leaves them, and is taken.
TEST(GdiGlyphPixels, TextOutDrawsAsCairoAlone)
{
    for (bool several : {false, true})
    {
        SCOPED_TRACE(several ? "several clip rectangles" : "one clip rectangle");
        const test::Image cairo = DrawTexts(false, several);
        const size_t before = gp::CachedGlyphs();
        const test::Image direct = DrawTexts(true, several);
        EXPECT_TRUE(cairo == direct);
        EXPECT_GT(gdi_test::CountColor(direct, RGB(200, 0, 0)), 10);
        if (!several)
            EXPECT_GT(gp::CachedGlyphs(), before);
    }
}
