/*
 * Turns GDI fonts and text calls into measured or painted glyphs. A font object stores a wide
 * LOGFONT and remembers the face last resolved from it, and drawing, measuring and outline calls
 * get their face through CurrentFace. The text output calls end in ExtTextOutA or ExtTextOutW,
 * which record the call if the context is recording, turn the text into code points or glyph
 * indices, and hand it to DrawText. DrawText works in device pixels, while the measuring calls
 * scale their results back to logical units. Alignment, character extra, colours and current
 * position are read from the context's state.
 */
#include "fontengine.h"
#include "gdi_glyph_pixels.h"
#include "gdi_internal.h"
#include "win/codepage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>

namespace win
{

namespace
{

// The logical font is the lasting part of the object. The fields below it are a one-entry cache
// that can be rebuilt from lf, so a font that alternates between two device scales is resolved
// again at each change.
struct FontObject : FontObjectBase
{
    // Held in wide form whichever call created the font. The A functions convert on the way in and
    // out.
    LOGFONTW lf;
    // The face last resolved for the font, at the device scale it was for.
    std::mutex faceMutex;
    // Null until the first successful resolve. It is valid only while both scales and the
    // generation below match the caller's.
    const fontengine::Face* face = nullptr;
    double faceScaleX = 0;
    double faceScaleY = 0;
    // Value of fontengine::FaceGeneration() read before the resolve. A different value now means
    // the cached pointer must not be used.
    unsigned faceGeneration = 0;
};

// The object type tag is checked by As first, and the static_cast then relies on every object
// tagged OBJ_FONT being a FontObject, as NewFont makes them.
FontObject* AsFont(GdiObject* o)
{
    return static_cast<FontObject*>(As<FontObjectBase>(o, OBJ_FONT));
}

// Single point of creation for fonts: the object goes to RegisterObject before its handle is
// handed out.
HFONT NewFont(const LOGFONTW& lf)
{
    auto* f = new FontObject();
    f->lf = lf;
    RegisterObject(f);
    return f;
}

// Positive heights ask for a cell height and negative ones for a character height, as in any
// LOGFONT, so 16 and -11 are not on the same measure. Unlisted indices fall through to the
// fixed-pitch face.
LOGFONTW StockLogFont(int index)
{
    LOGFONTA a;
    const char* face = "System";
    switch (index)
    {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
        a.lfHeight = 16;
        a.lfWeight = FW_BOLD;
        break;
    case DEFAULT_GUI_FONT:
        a.lfHeight = -11;
        a.lfWeight = FW_NORMAL;
        face = "MS Shell Dlg";
        break;
    case ANSI_VAR_FONT:
        a.lfHeight = -11;
        a.lfWeight = FW_NORMAL;
        face = "MS Sans Serif";
        a.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        break;
    default: // the fixed-pitch fonts
        a.lfHeight = -13;
        a.lfWeight = FW_NORMAL;
        face = "Courier New";
        a.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        break;
    }
    std::strncpy(a.lfFaceName, face, LF_FACESIZE - 1);
    return fontengine::ToLogFontW(a);
}

// The selected font f (null for none) resolved at the context's device size.
const fontengine::Face* CurrentFace(DeviceContext* dc, FontObject* f)
{
    // Both scales are part of the cache key, because a change of mapping mode gives the same
    // logical font another pixel size.
    const double sy = LogicalToDeviceScaleY(dc->st), sx = LogicalToDeviceScaleX(dc->st);
    // Read before resolving. If the generation moves on meanwhile, the entry is stored with the
    // older number and the next call resolves again instead of trusting it.
    const unsigned generation = fontengine::FaceGeneration();
    if (f)
    {
        // The lock covers just the look at the cache, not the resolve below. Two threads may
        // therefore both resolve the same font, and the later one's result stays in the cache.
        std::lock_guard lock(f->faceMutex);
        if (f->face && f->faceScaleX == sx && f->faceScaleY == sy &&
            f->faceGeneration == generation)
            return f->face;
    }
    // With no font selected the system stock font stands in. It is built anew on each call and has
    // no object to cache its face in.
    LOGFONTW lf = f ? f->lf : StockLogFont(SYSTEM_FONT);
    // The sign of lfHeight is kept because it tells cell height from character height: -12 at a
    // scale of 2 gives -24. The width has no such meaning, so its sign is dropped.
    const double height = lf.lfHeight * sy;
    const double width = std::fabs(lf.lfWidth * sx);
    const fontengine::Face* face = fontengine::Resolve(lf, height, width);
    // A failed resolve is not stored, so the next call tries again.
    if (f && face)
    {
        std::lock_guard lock(f->faceMutex);
        f->face = face;
        f->faceScaleX = sx;
        f->faceScaleY = sy;
        f->faceGeneration = generation;
    }
    return face;
}

// The selected font resolved at the context's device size.
const fontengine::Face* CurrentFace(DeviceContext* dc)
{
    return CurrentFace(dc, AsFont(dc->st.font.get()));
}

// lfEscapement counts tenths of a degree, counter-clockwise: 900 gives 900 * pi / 1800, a quarter
// turn.
double EscapementRadians(const FontObject* f)
{
    return f ? f->lf.lfEscapement * std::numbers::pi / 1800.0 : 0.0;
}

// Rounds to the nearest unit, halves away from zero: 15 pixels at a scale of 2 are 7.5 and become
// 8. Sum in device pixels first and convert once, or the rounding errors add up.
LONG ToLogicalX(DeviceContext* dc, double v)
{
    return static_cast<LONG>(std::lround(v / LogicalToDeviceScaleX(dc->st)));
}
LONG ToLogicalY(DeviceContext* dc, double v)
{
    return static_cast<LONG>(std::lround(v / LogicalToDeviceScaleY(dc->st)));
}

// Pen advances in device pixels for each character: the font's advance plus
// the character extra, or the caller's lpDx.
std::vector<double> Advances(DeviceContext* dc, const fontengine::Face* face,
                             const std::u32string& text, const INT* dx)
{
    // Entries of dx are read up to text.size(), so a caller's array needs one for each decoded
    // character. When dx is given, the character extra is not added.
    std::vector<double> adv(text.size());
    const double extra = dc->st.charExtra * LogicalToDeviceScaleX(dc->st);
    for (size_t i = 0; i < text.size(); ++i)
        adv[i] =
            dx ? dx[i] * LogicalToDeviceScaleX(dc->st) : fontengine::Advance(face, text[i]) + extra;
    return adv;
}

// The font options of drawn text, made once (Cairo copies them).
const cairo_font_options_t* TextOptions(bool aliased)
{
    // Built on first use, which C++ makes safe between threads, and kept for the life of the
    // process. Index 0 holds grey antialiasing, index 1 none. Hinting is off in both, so glyph
    // shapes and advances scale evenly with the size.
    static cairo_font_options_t* const kOptions[2] = {
        [] {
            cairo_font_options_t* fo = cairo_font_options_create();
            cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
            return fo;
        }(),
        [] {
            cairo_font_options_t* fo = cairo_font_options_create();
            cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_NONE);
            return fo;
        }()};
    return kOptions[aliased ? 1 : 0];
}

// Room for a text's glyphs: on the stack for a short one.
template <typename T, size_t N> class Scratch
{
public:
    // Up to N elements use the array in the object, more go to the heap. With N = 16, a text of 16
    // characters needs no allocation and one of 17 does. Local elements of plain types start
    // uninitialised, so write each before reading it.
    explicit Scratch(size_t n)
        : heap_(n > N ? std::make_unique<T[]>(n) : nullptr), data_(heap_ ? heap_.get() : local_)
    {
    }
    // For a short text this points into the object itself, so a Scratch has to stay where it was
    // made.
    T* data() { return data_; }
    T& operator[](size_t i) { return data_[i]; }

private:
    T local_[N];
    // Has to be declared before data_, since members are initialised in declaration order and
    // data_ is worked out from heap_.
    std::unique_ptr<T[]> heap_;
    T* data_;
};

// Glyphs set straight into the pixels of an image surface whose base matrix
// is a whole translation, within the clip; false when they must go through
// Cairo.
bool DrawGlyphPixels(DeviceContext* dc, const ContextFont& font, const cairo_glyph_t* glyphs,
                     size_t count)
{
    // Any scaling, flip or shear in the base matrix needs Cairo's own transform, so just the
    // offsets x0 and y0 are passed on.
    const cairo_matrix_t& m = dc->base;
    if (!dc->imageSurface || m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0)
        return false;
    // A clip of single rectangles is met without making a region.
    RECT one{};
    const bool single = SingleClipBox(dc, &one.left, &one.top, &one.right, &one.bottom);
    const glyph_pixels::Font f{font.face, font.matrix, font.options};
    const COLORREF c = dc->st.textColor;
    // COLORREF keeps red in its low byte, while the pixels want it at bits 16 to 23. A COLORREF of
    // 0x00332211 becomes 0x112233.
    const uint32_t rgb =
        (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
    if (single)
        return glyph_pixels::Draw(dc->surface, m.x0, m.y0, &one, 1, f, glyphs, count, rgb);
    // The region belongs to this function, which copies its rectangles out and then destroys it.
    cairo_region_t* clip = EffectiveClip(dc);
    const int n = cairo_region_num_rectangles(clip);
    std::vector<RECT> rects(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
    {
        cairo_rectangle_int_t rc;
        cairo_region_get_rectangle(clip, k, &rc);
        // Cairo gives a position and a size, RECT wants edges with right and bottom just outside:
        // x 10 with width 5 becomes left 10, right 15.
        rects[static_cast<size_t>(k)] = {rc.x, rc.y, rc.x + rc.width, rc.y + rc.height};
    }
    cairo_region_destroy(clip);
    return glyph_pixels::Draw(dc->surface, m.x0, m.y0, rects.data(), rects.size(), f, glyphs, count,
                              rgb);
}

// Shared end of both ExtTextOut calls. With glyphIndices set, text holds glyph numbers instead of
// code points. The order is: measure, place the baseline origin, move the current position, note
// the bounds, then paint. The last step tries the direct pixel route before Cairo.
BOOL DrawText(DeviceContext* dc, int x, int y, UINT options, const RECT* rc,
              const std::u32string& text, const INT* dx, bool glyphIndices)
{
    FontObject* fobj = AsFont(dc->st.font.get());
    const fontengine::Face* face = CurrentFace(dc, fobj);
    if (!face)
        return FALSE;
    const UINT align = dc->st.textAlign;
    const bool updateCP = (align & TA_UPDATECP) != 0;
    // Under TA_UPDATECP the caller's x and y are ignored and the text starts at the current
    // position.
    const POINT ref = MapLPtoDP(dc->st, updateCP ? dc->st.current : POINT{x, y});
    const size_t count = text.size();
    Scratch<double, 16> adv(count);
    Scratch<unsigned, 16> indices(count);
    // The advances are not asked for when the caller supplies dx. The loop below then fills adv
    // without reading its unset entries.
    fontengine::GlyphsAndAdvances(face, text, glyphIndices, indices.data(),
                                  dx ? nullptr : adv.data());
    const double scaleX = LogicalToDeviceScaleX(dc->st);
    // Glyph indices get no character extra, unlike decoded text.
    const double extra = glyphIndices ? 0 : dc->st.charExtra * scaleX;
    double total = 0;
    for (size_t i = 0; i < count; ++i)
    {
        adv[i] = dx ? dx[i] * scaleX : adv[i] + extra;
        total += adv[i];
    }
    const fontengine::Metrics& m = fontengine::GetMetrics(face);
    const double angle = EscapementRadians(fobj);
    // Device y grows downwards, hence the minus. At 90 degrees (ux, uy) is (0, -1), so the text
    // runs up the screen, and (vx, vy) is (1, 0), so the underside of the glyphs faces right.
    const double ux = std::cos(angle), uy = -std::sin(angle); // baseline direction, y down
    const double vx = -uy, vy = ux;                           // down the glyphs
    double along = 0, across = 0;
    // TA_CENTER has both horizontal bits set and so serves as the mask too. With the reference at
    // x = 100 and a total of 50, unrotated text starts at 75 when centred and at 50 when
    // right-aligned.
    switch (align & TA_CENTER)
    {
    case TA_CENTER:
        along = -total / 2;
        break;
    case TA_RIGHT:
        along = -total;
        break;
    default:
        break;
    }
    // Across is the distance from the reference point to the baseline, positive towards the feet
    // of the glyphs. TA_BASELINE covers the TA_BOTTOM bit, so it can be the mask as well.
    switch (align & TA_BASELINE)
    {
    case TA_BASELINE:
        across = 0;
        break;
    case TA_BOTTOM:
        across = -m.descent;
        break;
    default:
        across = m.ascent;
        break; // TA_TOP
    }
    // (ox, oy) is where the baseline begins. The cell, the glyphs, the underline and the strikeout
    // are all placed from it.
    const double ox = ref.x + ux * along + vx * across;
    const double oy = ref.y + uy * along + vy * across;
    if (updateCP)
    {
        // Left-aligned text moves the position to its end, right-aligned text moves it back by the
        // total, and centred text leaves it in place.
        const double sign = (align & TA_CENTER) == TA_RIGHT    ? -1
                            : (align & TA_CENTER) == TA_CENTER ? 0
                                                               : 1;
        // Worked out in device space and mapped back, so the stored position is a whole logical
        // point along the rotated baseline.
        const POINT end =
            MapDPtoLP(dc->st, {static_cast<LONG>(std::lround(ref.x + sign * ux * total)),
                               static_cast<LONG>(std::lround(ref.y + sign * uy * total))});
        dc->st.current = end;
    }
    // The text cell: from the top of the ascent to the bottom of the descent.
    const double cellX[4] = {ox - vx * m.ascent, ox - vx * m.ascent + ux * total,
                             ox + vx * m.descent + ux * total, ox + vx * m.descent};
    const double cellY[4] = {oy - vy * m.ascent, oy - vy * m.ascent + uy * total,
                             oy + vy * m.descent + uy * total, oy + vy * m.descent};
    // A rotated cell is not upright, so the smallest and largest of its four corners give the box
    // that encloses it.
    NoteBounds(dc, *std::min_element(cellX, cellX + 4), *std::min_element(cellY, cellY + 4),
               *std::max_element(cellX, cellX + 4), *std::max_element(cellY, cellY + 4));
    // By now the current position and the bounds are up to date, so a context with nothing to
    // paint on still keeps both right. Just the Info kind reports failure.
    if (!dc->surface)
        return dc->kind == DcKind::Info ? FALSE : TRUE;
    cairo_matrix_t fm = fontengine::FontMatrix(face);
    if (angle != 0)
    {
        // Cairo's positive angle turns from +x to +y, clockwise on a y-down surface, so the angle
        // is negated. The multiply applies the font's own matrix first and the rotation second.
        cairo_matrix_t rot;
        cairo_matrix_init_rotate(&rot, -angle);
        cairo_matrix_multiply(&fm, &fm, &rot);
    }
    // NONANTIALIASED_QUALITY wins on any surface. The global smoothing switch matters for image
    // surfaces alone, and a font that asks for ANTIALIASED_QUALITY overrides it.
    const bool aliased = (fobj && fobj->lf.lfQuality == NONANTIALIASED_QUALITY) ||
                         (dc->imageSurface && !detail::FontSmoothing() &&
                          !(fobj && fobj->lf.lfQuality == ANTIALIASED_QUALITY));
    const ContextFont font{fontengine::CairoFace(face), fm, TextOptions(aliased)};
    Scratch<cairo_glyph_t, 16> glyphs(count);
    double pen = 0;
    for (size_t i = 0; i < count; ++i)
    {
        glyphs[i].index = indices[i];
        // The pen stays a fraction and is not rounded here, so advances of 6.4 put the third glyph
        // at 12.8 and not at 12.
        glyphs[i].x = ox + ux * pen;
        glyphs[i].y = oy + uy * pen;
        pen += adv[i];
    }
    // Every way out from here on has to pass EndDraw.
    BeginDraw(dc);
    // Plain glyphs in one colour, over what is there.
    const bool plain = angle == 0 && !(rc && (options & (ETO_OPAQUE | ETO_CLIPPED))) &&
                       !(dc->st.bkMode == OPAQUE && !text.empty()) &&
                       !(fobj && (fobj->lf.lfUnderline || fobj->lf.lfStrikeOut));
    // A false result is no error: the same glyphs then go through Cairo below.
    if (plain && DrawGlyphPixels(dc, font, glyphs.data(), count))
    {
        EndDraw(dc);
        return TRUE;
    }
    // A kept context may come with the font set already.
    cairo_t* cr = CreateContext(dc, &font);
    // The face alone is compared, so a context that already carries it is taken to carry this
    // matrix and these options too.
    const bool fontSet = font.face && cairo_get_font_face(cr) == font.face;
    if (rc && (options & (ETO_OPAQUE | ETO_CLIPPED)))
    {
        const POINT a = MapLPtoDP(dc->st, {rc->left, rc->top});
        const POINT b = MapLPtoDP(dc->st, {rc->right, rc->bottom});
        // A mapping with a flipped axis can swap the corners, so the smaller coordinate and the
        // absolute difference are used.
        const double l = std::min(a.x, b.x), t = std::min(a.y, b.y);
        const double w = std::abs(b.x - a.x), h = std::abs(b.y - a.y);
        if (options & ETO_OPAQUE)
        {
            SetSourceColor(cr, dc->st.bkColor);
            cairo_rectangle(cr, l, t, w, h);
            cairo_fill(cr);
        }
        if (options & ETO_CLIPPED)
        {
            // The clip is set before the cell background, the glyphs and the lines, so it holds
            // for all of them.
            cairo_rectangle(cr, l, t, w, h);
            cairo_clip(cr);
        }
    }
    // Fills the rotated cell as a four-sided path. It comes after the ETO_OPAQUE rectangle and
    // before the glyphs, or it would cover them.
    if (dc->st.bkMode == OPAQUE && !text.empty())
    {
        SetSourceColor(cr, dc->st.bkColor);
        cairo_move_to(cr, cellX[0], cellY[0]);
        for (int i = 1; i < 4; ++i)
            cairo_line_to(cr, cellX[i], cellY[i]);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    if (!fontSet)
    {
        cairo_set_font_face(cr, font.face);
        cairo_set_font_matrix(cr, &font.matrix);
        cairo_set_font_options(cr, font.options);
    }
    SetSourceColor(cr, dc->st.textColor);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(count));
    // Draws a bar as long as the text, turned with it, starting offset pixels from the baseline
    // towards the feet. The thickness is at least one pixel, so lines of small fonts do not fade.
    // At angle 0, offset -5, thickness 0.6 and total 40, the bar covers 40 by 1 pixels from oy - 5
    // to oy - 4.
    auto rule = [&](double offset, double thickness)
    {
        const double t = std::max(1.0, thickness);
        const double x0 = ox + vx * offset, y0 = oy + vy * offset;
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x0 + ux * total, y0 + uy * total);
        cairo_line_to(cr, x0 + ux * total + vx * t, y0 + uy * total + vy * t);
        cairo_line_to(cr, x0 + vx * t, y0 + vy * t);
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    if (fobj && fobj->lf.lfUnderline)
        rule(m.underlinePosition, m.underlineThickness);
    // The strikeout position is measured upwards from the baseline, so it is negated to fit the
    // downward offset.
    if (fobj && fobj->lf.lfStrikeOut)
        rule(-m.strikeoutPosition, m.strikeoutThickness);
    ReleaseContext(dc, cr);
    EndDraw(dc);
    return TRUE;
}

// Decoding bytes depends on the selected font, so the face is needed before the text can be read.
// Without a face the result is empty.
std::u32string DecodeA(DeviceContext* dc, const char* text, size_t n)
{
    const fontengine::Face* face = CurrentFace(dc);
    if (!face)
        return {};
    return fontengine::DecodeBytes(face, std::string_view(text, n));
}

// Takes no context, since wide text is decoded without regard to the font.
std::u32string DecodeW(const WCHAR* text, size_t n)
{
    return fontengine::DecodeWide(std::u16string_view(text, n));
}

BOOL Extent(DeviceContext* dc, const std::u32string& text, SIZE* size)
{
    const fontengine::Face* face = CurrentFace(dc);
    if (!face || !size)
        return FALSE;
    // The sum includes the character extra after each character, the last one too: three
    // characters with an extra of 2 pixels are 6 wider.
    double total = 0;
    for (double a : Advances(dc, face, text, nullptr))
        total += a;
    const fontengine::Metrics& m = fontengine::GetMetrics(face);
    size->cx = ToLogicalX(dc, total);
    // Each part is rounded before they are added, so 10.4 and 3.4 make 13 pixels, while rounding
    // their sum would make 14.
    size->cy = ToLogicalY(dc, std::round(m.ascent) + std::round(m.descent));
    return TRUE;
}

// Character codes of the A functions: single bytes, or a lead and trail byte
// for codes above 255.
std::u32string DecodeCode(DeviceContext* dc, UINT code)
{
    // The lead byte goes first: 0x8140 becomes the bytes 0x81, 0x40, and 0x41 stays a single byte.
    char bytes[2];
    size_t n = 0;
    if (code > 0xFF)
        bytes[n++] = static_cast<char>((code >> 8) & 0xFF);
    bytes[n++] = static_cast<char>(code & 0xFF);
    return DecodeA(dc, bytes, n);
}

// Fills gm if given, then returns the outline or its size by format. With byIndex set, ch is a
// glyph number. The metrics are device pixels and are not scaled to logical units.
DWORD GlyphOutline(DeviceContext* dc, char32_t ch, bool byIndex, UINT format, GLYPHMETRICS* gm,
                   DWORD size, void* buffer)
{
    const fontengine::Face* face = CurrentFace(dc);
    if (!face)
        return GDI_ERROR;
    fontengine::GlyphBox box;
    const bool ok = byIndex ? fontengine::GlyphMetricsOfIndex(face, ch, box)
                            : fontengine::GlyphMetrics(face, ch, box);
    if (!ok)
        return GDI_ERROR;
    if (gm)
    {
        if (box.empty)
        {
            // A glyph without ink, such as a space, reports a box of 1 by 1 at the origin and
            // still gets its advance below.
            gm->gmBlackBoxX = gm->gmBlackBoxY = 1;
            gm->gmptGlyphOrigin = {0, 0};
        }
        else
        {
            // The box grows outwards to whole pixels, with y pointing up. A left of 0.5 and a
            // width of 6.2 give 0 to 7, so 7 pixels; a top of 10.3 and a height of 12.5 give 11
            // down to -3, so 14. The 1e-6 keeps an edge of 7.0000000001 from taking an extra
            // pixel.
            const double left = std::floor(box.originX + 1e-6), top = std::ceil(box.originY - 1e-6);
            const double right = std::ceil(box.originX + box.blackBoxX - 1e-6);
            const double bottom = std::floor(box.originY - box.blackBoxY + 1e-6);
            gm->gmBlackBoxX = static_cast<UINT>(std::max(1.0, right - left));
            gm->gmBlackBoxY = static_cast<UINT>(std::max(1.0, top - bottom));
            gm->gmptGlyphOrigin = {static_cast<LONG>(left), static_cast<LONG>(top)};
        }
        gm->gmCellIncX = static_cast<short>(std::lround(box.advanceX));
        gm->gmCellIncY = static_cast<short>(std::lround(box.advanceY));
    }
    // The two flags only modify the request, so they are removed before the format is compared.
    // The metrics are already filled, even when an unsupported format is refused below.
    const UINT kind = format & ~(GGO_GLYPH_INDEX | GGO_UNHINTED);
    if (kind == GGO_METRICS)
        return 0;
    if (kind != GGO_NATIVE && kind != GGO_BEZIER)
        return GDI_ERROR;
    fontengine::Outline outline;
    const bool bezier = kind == GGO_BEZIER;
    const bool got = byIndex ? fontengine::GlyphOutlineOfIndex(face, ch, outline, bezier)
                             : fontengine::GlyphOutline(face, ch, outline, bezier);
    if (!got)
        return GDI_ERROR;
    const std::vector<BYTE> data = fontengine::OutlineBuffer(outline);
    // The size query: with no buffer or a size of 0 the caller learns how many bytes to provide. A
    // buffer that is too small gets nothing written.
    if (!buffer || size == 0)
        return static_cast<DWORD>(data.size());
    if (size < data.size())
        return GDI_ERROR;
    std::memcpy(buffer, data.data(), data.size());
    return static_cast<DWORD>(data.size());
}

} // namespace

GdiObject* CreateStockFont(int index)
{
    return NewFont(StockLogFont(index));
}

GdiObject* CloneFont(GdiObject* obj)
{
    FontObject* f = AsFont(obj);
    // Copies just the logical font. The clone starts with an empty face cache and resolves for
    // itself.
    return f ? NewFont(f->lf) : nullptr;
}

// A null out asks for the size needed. Otherwise the whole structure is copied or nothing is, with
// 0 for a buffer that is too small.
int GetFontObject(GdiObject* obj, int size, void* out, bool wide)
{
    FontObject* f = AsFont(obj);
    if (!f)
        return 0;
    if (wide)
    {
        if (!out)
            return sizeof(LOGFONTW);
        if (size < static_cast<int>(sizeof(LOGFONTW)))
            return 0;
        std::memcpy(out, &f->lf, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
    }
    if (!out)
        return sizeof(LOGFONTA);
    if (size < static_cast<int>(sizeof(LOGFONTA)))
        return 0;
    const LOGFONTA a = fontengine::ToLogFontA(f->lf);
    std::memcpy(out, &a, sizeof(LOGFONTA));
    return sizeof(LOGFONTA);
}

HFONT CreateFontIndirectA(const LOGFONTA* lf)
{
    return lf ? NewFont(fontengine::ToLogFontW(*lf)) : nullptr;
}
HFONT CreateFontIndirectW(const LOGFONTW* lf)
{
    return lf ? NewFont(*lf) : nullptr;
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charset, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face)
{
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // The DWORD arguments keep just their low eight bits, as the LOGFONT fields are bytes.
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charset);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

UINT SetTextAlign(HDC hdc, UINT align)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return GDI_ERROR_UINT;
    // Recorded before the state changes and with the value as passed, so a replay goes through the
    // same masking.
    GDI_RECORD(dc, SetTextAlign, align);
    const UINT old = dc->st.textAlign;
    dc->st.textAlign = align & TA_MASK;
    return old;
}

UINT GetTextAlign(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    return dc ? dc->st.textAlign : GDI_ERROR_UINT;
}

int SetTextCharacterExtra(HDC hdc, int extra)
{
    DeviceContext* dc = CheckDC(hdc);
    // Zero and negative extras are ordinary values, so failure is reported as 0x80000000, the
    // lowest int.
    if (!dc)
        return static_cast<int>(0x80000000u);
    GDI_RECORD(dc, SetTextCharacterExtra, extra);
    const int old = dc->st.charExtra;
    // Stored in logical units and scaled when used, so a later change of mapping also changes its
    // width in pixels.
    dc->st.charExtra = extra;
    return old;
}

int GetTextCharacterExtra(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    return dc ? dc->st.charExtra : static_cast<int>(0x80000000u);
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count,
                 const INT* dx)
{
    DeviceContext* dc = CheckDC(hdc);
    // A null text is accepted with a count of 0, which still lets ETO_OPAQUE fill the rectangle.
    if (!dc || (!text && count > 0))
        return FALSE;
    const std::string bytes(text ? text : "", count);
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("ExtTextOutA", x, y, options, rc, "\"" + bytes + "\""));
        // The replay runs after this call has returned, so the bytes, advances and rectangle are
        // copied and captured by value. Keeping the caller's pointers would leave them dangling.
        std::vector<INT> d = dx ? std::vector<INT>(dx, dx + count) : std::vector<INT>();
        const bool hasRect = rc != nullptr;
        const RECT r = rc ? *rc : RECT{};
        AddReplay(dc,
                  [=](HDC t)
                  {
                      ExtTextOutA(t, x, y, options, hasRect ? &r : nullptr, bytes.data(),
                                  static_cast<UINT>(bytes.size()), d.empty() ? nullptr : d.data());
                  });
        AddCallBytes(dc, CallBytes(call_op::ExtTextOutA)
                             .I32(x)
                             .I32(y)
                             .I32(static_cast<std::int32_t>(options))
                             .Rect(rc)
                             .Str(bytes)
                             .Ints(std::vector<std::int32_t>(d.begin(), d.end())));
    }
    if (options & ETO_GLYPH_INDEX)
    {
        std::u32string glyphs;
        // Each byte is one glyph number. Reading it as unsigned keeps 0x80 and above from turning
        // into huge values.
        for (unsigned char c : bytes)
            glyphs.push_back(c);
        return DrawText(dc, x, y, options, rc, glyphs, dx, true);
    }
    const std::u32string decoded = DecodeA(dc, bytes.data(), bytes.size());
    // lpDx has one entry per byte; a double-byte character takes the sum of its two.
    std::vector<INT> perChar;
    // Equal counts mean one character per byte, and dx then fits as it is.
    if (dx && decoded.size() != bytes.size())
    {
        FontObject* f = AsFont(dc->st.font.get());
        const UINT codePage = CharsetToCodePage(f ? f->lf.lfCharSet : ANSI_CHARSET);
        for (size_t k = 0; k < bytes.size(); ++k)
        {
            // A lead byte at the very end has no partner and counts as a single character. For a
            // single byte, a lead and a trail with advances 5, 6 and 7, the result is 5 and 13.
            const bool lead =
                k + 1 < bytes.size() && IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[k]));
            perChar.push_back(dx[k] + (lead ? dx[k + 1] : 0));
            if (lead)
                ++k;
        }
        // DrawText reads one advance per decoded character, so the array is brought to exactly
        // that length in case the two ways of counting differ.
        perChar.resize(decoded.size(), 0);
    }
    return DrawText(dc, x, y, options, rc, decoded, perChar.empty() ? dx : perChar.data(), false);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count,
                 const INT* dx)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || (!text && count > 0))
        return FALSE;
    const std::u16string chars(text ? text : u"", count);
    if (Recording(dc))
    {
        std::string shown;
        // The log line is kept to ASCII, with a question mark for other characters. The replay and
        // the call bytes hold the full text.
        for (char16_t c : chars)
            shown += c < 0x80 ? static_cast<char>(c) : '?';
        LogCall(dc, FormatCall("ExtTextOutW", x, y, options, rc, "\"" + shown + "\""));
        std::vector<INT> d = dx ? std::vector<INT>(dx, dx + count) : std::vector<INT>();
        const bool hasRect = rc != nullptr;
        const RECT r = rc ? *rc : RECT{};
        AddReplay(dc,
                  [=](HDC t)
                  {
                      ExtTextOutW(t, x, y, options, hasRect ? &r : nullptr, chars.data(),
                                  static_cast<UINT>(chars.size()), d.empty() ? nullptr : d.data());
                  });
        AddCallBytes(dc, CallBytes(call_op::ExtTextOutW)
                             .I32(x)
                             .I32(y)
                             .I32(static_cast<std::int32_t>(options))
                             .Rect(rc)
                             .Ints(std::vector<std::int32_t>(chars.begin(), chars.end()))
                             .Ints(std::vector<std::int32_t>(d.begin(), d.end())));
    }
    if (options & ETO_GLYPH_INDEX)
    {
        // Each 16-bit unit is taken as a glyph number without decoding.
        std::u32string glyphs(chars.begin(), chars.end());
        return DrawText(dc, x, y, options, rc, glyphs, dx, true);
    }
    return DrawText(dc, x, y, options, rc, DecodeW(chars.data(), chars.size()), dx, false);
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int count)
{
    // Checked before the cast, as -1 would become a count of 4294967295.
    if (count < 0)
        return FALSE;
    return ExtTextOutA(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count)
{
    if (count < 0)
        return FALSE;
    return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || count < 0 || (!text && count > 0))
        return FALSE;
    // The empty string replaces a null pointer, which passes the check above just for a count of
    // 0.
    return Extent(dc, DecodeA(dc, text ? text : "", static_cast<size_t>(count)), size);
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || count < 0 || (!text && count > 0))
        return FALSE;
    return Extent(dc, DecodeW(text ? text : u"", static_cast<size_t>(count)), size);
}

namespace
{

// One template for the A and W structures, which share these field names. Each field is rounded by
// itself, so at a scale of 2 an ascent of 5 and a descent of 3 become 3 and 2 while the height of
// 8 becomes 4. The aspect fields come from the context's resolution.
template <class TM> void ToLogical(DeviceContext* dc, TM& tm)
{
    tm.tmHeight = ToLogicalY(dc, tm.tmHeight);
    tm.tmAscent = ToLogicalY(dc, tm.tmAscent);
    tm.tmDescent = ToLogicalY(dc, tm.tmDescent);
    tm.tmInternalLeading = ToLogicalY(dc, tm.tmInternalLeading);
    tm.tmExternalLeading = ToLogicalY(dc, tm.tmExternalLeading);
    tm.tmAveCharWidth = ToLogicalX(dc, tm.tmAveCharWidth);
    tm.tmMaxCharWidth = ToLogicalX(dc, tm.tmMaxCharWidth);
    tm.tmOverhang = ToLogicalX(dc, tm.tmOverhang);
    tm.tmDigitizedAspectX = dc->dpiX;
    tm.tmDigitizedAspectY = dc->dpiY;
}

} // namespace

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm)
{
    DeviceContext* dc = CheckDC(hdc);
    const fontengine::Face* face = dc ? CurrentFace(dc) : nullptr;
    if (!face || !tm)
        return FALSE;
    *tm = fontengine::TextMetricsA(face);
    ToLogical(dc, *tm);
    return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm)
{
    DeviceContext* dc = CheckDC(hdc);
    const fontengine::Face* face = dc ? CurrentFace(dc) : nullptr;
    if (!face || !tm)
        return FALSE;
    *tm = fontengine::TextMetricsW(face);
    ToLogical(dc, *tm);
    return TRUE;
}

BOOL GetCharWidthA(HDC hdc, UINT first, UINT last, INT* widths)
{
    DeviceContext* dc = CheckDC(hdc);
    const fontengine::Face* face = dc ? CurrentFace(dc) : nullptr;
    // The caller's array must hold last - first + 1 entries. The span is limited to 65536 codes.
    if (!face || !widths || last < first || last - first > 0xFFFF)
        return FALSE;
    for (UINT c = first; c <= last; ++c)
    {
        const std::u32string ch = DecodeCode(dc, c);
        // A code that decodes to nothing gets width 0 and still fills its place. The character
        // extra is not included.
        const double adv = ch.empty() ? 0 : fontengine::Advance(face, ch[0]);
        widths[c - first] = ToLogicalX(dc, adv);
    }
    return TRUE;
}

BOOL GetCharWidthW(HDC hdc, UINT first, UINT last, INT* widths)
{
    DeviceContext* dc = CheckDC(hdc);
    const fontengine::Face* face = dc ? CurrentFace(dc) : nullptr;
    if (!face || !widths || last < first || last - first > 0xFFFF)
        return FALSE;
    // The code is used directly as a code point, with no decoding through the font's charset.
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = ToLogicalX(dc, fontengine::Advance(face, static_cast<char32_t>(c)));
    return TRUE;
}

// The matrix argument is unnamed and has no effect on the result. A glyph index skips decoding;
// any other code is read as one or two bytes in the selected font's charset.
DWORD GetGlyphOutlineA(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* gm, DWORD size, void* buffer,
                       const MAT2*)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return GDI_ERROR;
    if (format & GGO_GLYPH_INDEX)
        return GlyphOutline(dc, ch, true, format, gm, size, buffer);
    const std::u32string decoded = DecodeCode(dc, ch);
    if (decoded.empty())
        return GDI_ERROR;
    return GlyphOutline(dc, decoded[0], false, format, gm, size, buffer);
}

DWORD GetGlyphOutlineW(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* gm, DWORD size, void* buffer,
                       const MAT2*)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return GDI_ERROR;
    return GlyphOutline(dc, ch, (format & GGO_GLYPH_INDEX) != 0, format, gm, size, buffer);
}

int GetTextFaceA(HDC hdc, int count, char* face)
{
    DeviceContext* dc = CheckDC(hdc);
    const fontengine::Face* f = dc ? CurrentFace(dc) : nullptr;
    if (!f)
        return 0;
    const std::string name = fontengine::FaceName(f);
    if (!face)
        return static_cast<int>(name.size()) + 1;
    if (count <= 0)
        return 0;
    // One place is kept for the terminator, and the returned count includes it. For "Arial" and a
    // count of 5, four letters and the zero are written and 5 is returned.
    const int n = std::min(static_cast<int>(name.size()), count - 1);
    std::memcpy(face, name.data(), static_cast<size_t>(n));
    face[n] = '\0';
    return n + 1;
}

int GetTextFaceW(HDC hdc, int count, WCHAR* face)
{
    char narrow[256];
    // The narrow call does the lookup, so a name is cut at 255 characters here. Its count includes
    // the terminator, hence n - 1 below.
    const int n = GetTextFaceA(hdc, sizeof narrow, narrow);
    if (n <= 0)
        return 0;
    if (!face)
        return n;
    if (count <= 0)
        return 0;
    const int m = std::min(n - 1, count - 1);
    for (int i = 0; i < m; ++i)
        face[i] = static_cast<unsigned char>(narrow[i]);
    face[m] = 0;
    return m + 1;
}

int GetTextCharset(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return DEFAULT_CHARSET;
    FontObject* f = AsFont(dc->st.font.get());
    // A font asked for in the default charset is made in the system's,
    // which is the ANSI one (code page 1252) here.
    if (!f || f->lf.lfCharSet == DEFAULT_CHARSET)
        return ANSI_CHARSET;
    return f->lf.lfCharSet;
}

} // namespace win
