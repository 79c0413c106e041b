#pragma once
// Glyphs in one colour set straight into the pixels of an image surface,
// exactly as Cairo sets them, without Cairo's set-up for each call.
#include "win/types.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace win::glyph_pixels
{

// The font the glyphs are shown with, as set on a Cairo context.
struct Font
{
    cairo_font_face_t* face = nullptr;
    cairo_matrix_t matrix;
    const cairo_font_options_t* options = nullptr;
};

// Draws the glyphs (user-space positions; the context's matrix the whole
// translation ctmX, ctmY) in the colour 0xRRGGBB within the clip (pixels in
// user space, right and bottom excluded), as
// cairo_show_glyphs with that matrix, clip, font and an opaque solid source
// would on the image surface. False, with nothing drawn, when Cairo's
// result cannot be copied so (antialiased glyphs of a run, which Cairo sums
// in a mask first; a surface of another kind; another Cairo); the caller
// then draws through Cairo.
bool Draw(cairo_surface_t* surface, double ctmX, double ctmY, const RECT* clip,
          std::size_t clipCount, const Font& font, const cairo_glyph_t* glyphs, std::size_t count,
          std::uint32_t rgb);

// Whether Draw may be used at all (on by default; tests compare with Cairo).
bool Enabled();
void SetEnabled(bool on);

// The glyph images kept, for tests.
std::size_t CachedGlyphs();

} // namespace win::glyph_pixels
