/*
 * Paints shapes, rectangles and regions on a device context's Cairo surface, honouring its clip,
 * pen, brush and mix mode. DrawGeometry and FillDeviceRect first try to set solid pixels directly,
 * then draw through a Cairo context, and where the result depends on the destination's pixels they
 * render to a scratch image and combine it bit by bit. CreateContext and ReleaseContext must come
 * in pairs, because a memory DC lends out one kept context and marks it busy meanwhile. The region
 * calls at the end break their region into rectangles for FillDeviceRect, after storing a
 * replayable copy of the call when the DC is recording.
 */
#include "gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace win
{

void SetSourceColor(cairo_t* cr, COLORREF c)
{
    // Cairo takes channels from 0 to 1, so each byte is divided by 255: 255 becomes 1.0 and 51
    // becomes 0.2.
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

namespace
{

// COLORREF keeps red in its low byte, while Cairo's 32-bit pixels keep blue there, so the channels
// change places: RGB(255, 0, 0), which is 0x0000FF, becomes 0xFF0000. The top byte stays zero, and
// callers that need an opaque pixel must OR in 0xFF000000.
uint32_t ToPixel(COLORREF c)
{
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

} // namespace

// Bit i of the mix mode's truth table (mode - 1) gives the result for pen
// bit p and destination bit d at index 2p + d.
DWORD Rop2Combine(int rop2, DWORD pen, DWORD dst)
{
    // R2_XORPEN is 7, so the table is 6 (binary 0110): the two middle terms apply and give pen XOR
    // destination. R2_COPYPEN is 13, table 12, where the last two terms join to plain pen. The
    // complements also set bits above the colour, so the caller has to mask the result to 24 bits.
    const unsigned table = static_cast<unsigned>(rop2 - 1) & 0xF;
    DWORD r = 0;
    if (table & 1)
        r |= ~pen & ~dst;
    if (table & 2)
        r |= ~pen & dst;
    if (table & 4)
        r |= pen & ~dst;
    if (table & 8)
        r |= pen & dst;
    return r;
}

// The operation code's bit at index 4P + 2S + D is the result.
DWORD Rop3Combine(DWORD rop, DWORD pat, DWORD src, DWORD dst)
{
    // Bits 16 to 23 of the operation hold the truth table. PATCOPY has 0xF0 there, so only indexes
    // 4 to 7 count and together they give the pattern. DSTINVERT has 0x55, the even indexes, which
    // give the inverted destination.
    const unsigned code = (rop >> 16) & 0xFF;
    DWORD r = 0;
    for (unsigned i = 0; i < 8; ++i)
    {
        // Each set bit adds one minterm: the destination bits where pattern, source and
        // destination all have the values that index i spells out. Index 5, for instance, adds pat
        // & ~src & dst.
        if (!(code & (1u << i)))
            continue;
        const DWORD p = (i & 4) ? pat : ~pat;
        const DWORD s = (i & 2) ? src : ~src;
        const DWORD d = (i & 1) ? dst : ~dst;
        r |= p & s & d;
    }
    return r;
}

// The rectangles are added in user space, so the caller must set the matrix first. An empty clip
// leaves an empty path, and clipping to that shuts out all drawing, as it should. The region from
// EffectiveClip belongs to this function and is destroyed here.
void ApplyClip(DeviceContext* dc, cairo_t* cr)
{
    cairo_region_t* r = EffectiveClip(dc);
    const int n = cairo_region_num_rectangles(r);
    cairo_new_path(cr);
    for (int i = 0; i < n; ++i)
    {
        cairo_rectangle_int_t rc;
        cairo_region_get_rectangle(r, i, &rc);
        cairo_rectangle(cr, rc.x, rc.y, rc.width, rc.height);
    }
    // cairo_clip intersects with the clip already set and can't widen it, so this is meant for a
    // fresh context. It also consumes the path, leaving none behind for the drawing.
    cairo_clip(cr);
    cairo_region_destroy(r);
}

namespace
{

// Exact comparison is enough, as the matrices compared are stored copies and not recomputed
// values. A false mismatch would only cost a new set-up.
bool SameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b)
{
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 &&
           a.y0 == b.y0;
}

// Whether the kept context draws as a new one would: the same surface,
// base matrix and clip, and no error.
// The clip is known the same when it is worked out from the same sources,
// else compared with the one given.
bool KeptFits(DeviceContext* dc, bool sameClip, const cairo_region_t* clip)
{
    // The test for k.cr must come first, since the Cairo calls after it need a context. With
    // sameClip true the clip argument may be null, and the short circuit keeps it from being read.
    const DeviceContext::KeptContext& k = dc->kept;
    return k.cr && !k.busy && cairo_status(k.cr) == CAIRO_STATUS_SUCCESS &&
           cairo_get_target(k.cr) == dc->surface && SameMatrix(k.base, dc->base) &&
           (sameClip || cairo_region_equal(k.clip, clip));
}

// Whether the context's clip comes from the regions and size the kept
// clip was worked out from.
bool SameClipSources(const DeviceContext* dc)
{
    const DeviceContext::KeptContext& k = dc->kept;
    return k.clipSource == dc->st.clip && k.systemClipSource == dc->systemClip &&
           k.width == dc->width && k.height == dc->height;
}

// Must run whenever k.clip is known to match the DC's present clip, and after DropKeptContext,
// which resets the two sources noted here.
void NoteClipSources(DeviceContext* dc)
{
    DeviceContext::KeptContext& k = dc->kept;
    k.clipSource = dc->st.clip;
    k.systemClipSource = dc->systemClip;
    k.width = dc->width;
    k.height = dc->height;
}

} // namespace

// Forgets the kept context so that the next CreateContext builds a new one. While a drawing holds
// the context this does nothing: that drawing still uses the pointer, and ReleaseContext must
// still find it in k.cr.
void DropKeptContext(DeviceContext* dc)
{
    DeviceContext::KeptContext& k = dc->kept;
    if (k.busy)
        return;
    if (k.cr)
        cairo_destroy(k.cr);
    if (k.clip)
        cairo_region_destroy(k.clip);
    k.cr = nullptr;
    k.clip = nullptr;
    // Clearing the font record makes KeepFont set the font again on the next context, which starts
    // with none of it. Otherwise an unchanged font would look as if it were already in place.
    k.fontFace = nullptr;
    k.fontOptions = nullptr;
    k.clipSource.reset();
    k.systemClipSource.reset();
}

namespace
{

// Sets the font on the kept state outside the saved one, once for as long
// as it stays the same: each drawing's saved state then starts with the
// scaled font made, where setting it afresh would look it up again. False
// when the font cannot be made (the context is then in error).
bool KeepFont(DeviceContext::KeptContext& k, const ContextFont& font)
{
    if (k.fontFace == font.face && k.fontOptions == font.options &&
        SameMatrix(k.fontMatrix, font.matrix))
        return true;
    // This runs before cairo_save in CreateContext, so the cairo_restore on release goes back to a
    // state that already has this font.
    cairo_set_font_face(k.cr, font.face);
    cairo_set_font_matrix(k.cr, &font.matrix);
    cairo_set_font_options(k.cr, font.options);
    // Asking for the scaled font makes Cairo build it now. A font that can't be made shows up in
    // the status here, before any drawing has begun, and the record below is left unchanged.
    cairo_get_scaled_font(k.cr);
    if (cairo_status(k.cr) != CAIRO_STATUS_SUCCESS)
        return false;
    k.fontFace = font.face;
    k.fontMatrix = font.matrix;
    k.fontOptions = font.options;
    return true;
}

} // namespace

// Image surfaces are drawn without antialiasing, as the raster device would;
// vector surfaces (PDF, SVG) keep Cairo's default. On a memory DC's bitmap
// the context is kept between calls (its state saved after the set-up and
// put back on release), as setting up the clip cost as much as many a
// drawing. A window DC borrows a surface the window may replace, so it is
// not kept there.
cairo_t* CreateContext(DeviceContext* dc, const ContextFont* font)
{
    // A vector surface gets a new context for each drawing, which ReleaseContext destroys. The
    // matrix is set before the clip because ApplyClip adds its rectangles in user space.
    if (!dc->imageSurface)
    {
        cairo_t* cr = cairo_create(dc->surface);
        cairo_set_matrix(cr, &dc->base);
        ApplyClip(dc, cr);
        return cr;
    }
    DeviceContext::KeptContext& k = dc->kept;
    // A drawing that starts while another holds the kept context gets one of its own, so neither
    // disturbs the other's path, source or saved state.
    if (k.busy || dc->kind != DcKind::Memory)
    {
        cairo_t* cr = cairo_create(dc->surface);
        cairo_set_matrix(cr, &dc->base);
        ApplyClip(dc, cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        return cr;
    }
    // When the clip's sources are unchanged the region is not worked out at all and clip stays
    // null. That is the cheap path for a run of drawings under one clip.
    const bool sameClip = k.cr && SameClipSources(dc);
    cairo_region_t* clip = sameClip ? nullptr : EffectiveClip(dc);
    if (KeptFits(dc, sameClip, clip))
    {
        if (clip)
        {
            // The sources changed but led to an equal region. The new copy is freed, and the new
            // sources are noted so that the next call can skip the region comparison.
            cairo_region_destroy(clip);
            NoteClipSources(dc);
        }
    }
    else
    {
        // The sources can match while the surface, the base matrix or the context's status does
        // not. The region was skipped above in that case and is needed now.
        if (!clip)
            clip = EffectiveClip(dc);
        DropKeptContext(dc);
        NoteClipSources(dc);
        k.cr = cairo_create(dc->surface);
        // Ownership of the region passes to the kept record, and DropKeptContext destroys it. The
        // copy is held so that KeptFits can compare later clips with it.
        k.clip = clip;
        k.base = dc->base;
        cairo_set_matrix(k.cr, &dc->base);
        cairo_new_path(k.cr);
        const int n = cairo_region_num_rectangles(clip);
        for (int i = 0; i < n; ++i)
        {
            cairo_rectangle_int_t rc;
            cairo_region_get_rectangle(clip, i, &rc);
            cairo_rectangle(k.cr, rc.x, rc.y, rc.width, rc.height);
        }
        cairo_clip(k.cr);
        cairo_set_antialias(k.cr, CAIRO_ANTIALIAS_NONE);
    }
    // A missing font or face leaves the kept font as it is, so drawings without text don't undo
    // the font set for earlier ones.
    if (font && font->face && !KeepFont(k, *font))
    {
        // Left to the caller, on a context of its own, as without a kept one.
        DropKeptContext(dc);
        // The second call passes no font and so can't come back to this branch: the recursion is
        // one level deep.
        return CreateContext(dc, nullptr);
    }
    // From here until ReleaseContext the context is lent out. The state saved below holds the
    // matrix, clip, antialiasing and font, so the drawing may change them freely.
    k.busy = true;
    cairo_new_path(k.cr);
    cairo_save(k.cr);
    return k.cr;
}

// Ends what CreateContext began, telling the two kinds of context apart by pointer: the kept one
// is restored for reuse, any other is destroyed. Null is accepted and ignored. A kept context that
// is not released stays busy, and later drawings then pay for a full set-up each time.
void ReleaseContext(DeviceContext* dc, cairo_t* cr)
{
    if (!cr)
        return;
    DeviceContext::KeptContext& k = dc->kept;
    if (cr != k.cr)
    {
        cairo_destroy(cr);
        return;
    }
    cairo_restore(cr);
    // Cairo's save and restore do not cover the current path, so it is cleared separately.
    // Otherwise leftover segments would join the next drawing.
    cairo_new_path(cr);
    k.busy = false;
}

// Grows the recording's bounds to take in a box whose corners may come in any order. Edges are
// rounded outwards, so 1.2 to 3.7 counts as 1 to 4. Nothing is noted without a recorder or when
// its frame is fixed.
void NoteBounds(DeviceContext* dc, double l, double t, double r, double b)
{
    if (!dc->recorder || dc->recorder->fixedFrame)
        return;
    Recorder& rec = *dc->recorder;
    const RECT box{static_cast<LONG>(std::floor(std::min(l, r))),
                   static_cast<LONG>(std::floor(std::min(t, b))),
                   static_cast<LONG>(std::ceil(std::max(l, r))),
                   static_cast<LONG>(std::ceil(std::max(t, b)))};
    // The first box replaces the bounds instead of being merged, so whatever they held before
    // can't stretch the result.
    if (!rec.anyBounds)
    {
        rec.bounds = box;
        rec.anyBounds = true;
        return;
    }
    rec.bounds.left = std::min(rec.bounds.left, box.left);
    rec.bounds.top = std::min(rec.bounds.top, box.top);
    rec.bounds.right = std::max(rec.bounds.right, box.right);
    rec.bounds.bottom = std::max(rec.bounds.bottom, box.bottom);
}

namespace
{

// Builds one 8 by 8 tile that SetBrushSource repeats. Pixels off the hatch lines get the
// background colour when opaque and stay fully transparent otherwise. An unknown hatch value gives
// a tile with no lines. The caller owns the returned surface.
cairo_surface_t* HatchSurface(int hatch, COLORREF color, bool opaque, COLORREF bk)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < 8; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < 8; ++x)
        {
            bool on = false;
            switch (hatch)
            {
            case HS_HORIZONTAL:
                on = y == 0;
                break;
            case HS_VERTICAL:
                on = x == 0;
                break;
            case HS_FDIAGONAL:
                on = x == y;
                break;
            case HS_BDIAGONAL:
                on = x == 7 - y;
                break;
            case HS_CROSS:
                on = x == 0 || y == 0;
                break;
            case HS_DIAGCROSS:
                on = x == y || x == 7 - y;
                break;
            default:
                break;
            }
            if (on)
                row[x] = 0xFF000000u | ToPixel(color);
            else
                row[x] = opaque ? 0xFF000000u | ToPixel(bk) : 0;
        }
    }
    // The pixels were written behind Cairo's back, so it must be told before the surface is used
    // as a source.
    cairo_surface_mark_dirty(s);
    return s;
}

// The DC's pen worked out in device pixels, so that the Cairo stroke and the direct pixel path use
// the same numbers. An empty dash list means a solid line, and visible stays false for a missing
// or null pen.
struct PenSetup
{
    bool visible = false;
    double width = 1;
    double offset = 0.5;
    COLORREF color = 0;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    std::vector<double> dashes;
    bool insideFrame = false;
};

PenSetup ResolvePen(DeviceContext* dc)
{
    PenSetup ps;
    PenObject* p = AsPen(dc->st.pen.get());
    if (!p || p->style == PS_NULL)
        return ps;
    ps.visible = true;
    ps.color = p->dcPen ? dc->st.dcPenColor : p->color;
    ps.insideFrame = p->style == PS_INSIDEFRAME;
    const double scaled = p->width * LogicalToDeviceScaleX(dc->st);
    // An extended pen says itself whether it is geometric. Any other pen counts as cosmetic, one
    // pixel wide, when its width is 0 or scales to less than 1.5: width 3 at scale 0.4 gives 1.2
    // and is drawn one pixel wide, at scale 1 it stays 3.
    const bool cosmetic = p->extended ? !p->geometric : (p->width == 0 || scaled < 1.5);
    if (cosmetic)
    {
        ps.width = 1;
        ps.cap = CAIRO_LINE_CAP_BUTT;
        ps.join = CAIRO_LINE_JOIN_MITER;
    }
    else
    {
        ps.width = std::max(1.0, std::round(scaled));
        const int cap = p->endcap;
        ps.cap = cap == PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                 : cap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                           : CAIRO_LINE_CAP_ROUND;
        const int join = p->join;
        ps.join = join == PS_JOIN_MITER   ? CAIRO_LINE_JOIN_MITER
                  : join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                          : CAIRO_LINE_JOIN_ROUND;
    }
    // An odd width is centred on the middle of a pixel and an even one on a pixel edge, so both
    // cover whole pixels. At x = 10, width 3 with offset 0.5 spans 9 to 12, and width 2 with
    // offset 0 spans 9 to 11.
    ps.offset = (static_cast<long>(ps.width) % 2 == 1) ? 0.5 : 0.0;
    // Dash lengths grow with a geometric pen's width: PS_DASH at width 3 is 54 pixels on and 18
    // off.
    const double unit = cosmetic ? 1.0 : ps.width;
    switch (p->style)
    {
    case PS_DASH:
        ps.dashes = {18 * unit, 6 * unit};
        break;
    case PS_DOT:
        ps.dashes = {3 * unit, 3 * unit};
        break;
    case PS_DASHDOT:
        ps.dashes = {9 * unit, 6 * unit, 3 * unit, 6 * unit};
        break;
    case PS_DASHDOTDOT:
        ps.dashes = {9 * unit, 3 * unit, 3 * unit, 3 * unit, 3 * unit, 3 * unit};
        break;
    case PS_ALTERNATE:
        ps.dashes = {1, 1};
        break;
    case PS_USERSTYLE:
        // User lengths scale with the mapping, not with the pen's width. Each is held to at least
        // 1, since Cairo puts the context in error for a dash list made only of zeros.
        for (DWORD v : p->userStyle)
            ps.dashes.push_back(
                std::max(1.0, v * (cosmetic ? 1.0 : LogicalToDeviceScaleX(dc->st))));
        break;
    default:
        break;
    }
    return ps;
}

// Replaces the current path with the geometry, shifted by the same offset in x and y. The offset
// is what places a stroke on pixel centres.
void EmitPath(cairo_t* cr, const Geometry& g, double offset)
{
    cairo_new_path(cr);
    for (const Geometry::Seg& s : g.segs)
    {
        switch (s.op)
        {
        case Geometry::OpMove:
            cairo_move_to(cr, s.p[0] + offset, s.p[1] + offset);
            break;
        case Geometry::OpLine:
            cairo_line_to(cr, s.p[0] + offset, s.p[1] + offset);
            break;
        case Geometry::OpCurve:
            cairo_curve_to(cr, s.p[0] + offset, s.p[1] + offset, s.p[2] + offset, s.p[3] + offset,
                           s.p[4] + offset, s.p[5] + offset);
            break;
        case Geometry::OpClose:
            cairo_close_path(cr);
            break;
        }
    }
}

void SetupStroke(cairo_t* cr, const PenSetup& pen)
{
    cairo_set_line_width(cr, pen.width);
    cairo_set_line_cap(cr, pen.cap);
    cairo_set_line_join(cr, pen.join);
    // Corners whose miter would be more than ten times the line width are bevelled instead of
    // ending in a long spike.
    cairo_set_miter_limit(cr, 10.0);
}

// Draws fill and outline into cr; with `exact` every pixel gets its final
// colour at full opacity (for the raster-operation path).
void RenderShape(DeviceContext* dc, cairo_t* cr, const Geometry& g, bool fill, bool stroke,
                 const PenSetup& pen, int fillRule, bool exact)
{
    // SOURCE replaces pixels instead of blending, so the outline overwrites the fill in the
    // scratch image, and transparent gaps of a hatch keep alpha 0, which ThroughScratch skips.
    if (exact)
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (fill && SetBrushSource(dc, cr, dc->st.brush.get()))
    {
        // With an outline the fill is shifted by the pen's offset too, so that its edge runs under
        // the middle of the stroke.
        EmitPath(cr, g, stroke ? pen.offset : 0.0);
        cairo_set_fill_rule(cr, fillRule == WINDING ? CAIRO_FILL_RULE_WINDING
                                                    : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
    }
    if (stroke)
    {
        EmitPath(cr, g, pen.offset);
        SetupStroke(cr, pen);
        // With an opaque background the gaps of a dashed line show the background colour. A solid
        // line in that colour goes first, while no dash is set, and the path is preserved for the
        // dashes drawn over it.
        if (!pen.dashes.empty() && dc->st.bkMode == OPAQUE)
        {
            SetSourceColor(cr, dc->st.bkColor);
            cairo_stroke_preserve(cr);
        }
        if (!pen.dashes.empty())
            cairo_set_dash(cr, pen.dashes.data(), static_cast<int>(pen.dashes.size()), 0);
        SetSourceColor(cr, pen.color);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

struct PixelBox
{
    int x = 0, y = 0, w = 0, h = 0;
};

// Surface-pixel box of user-space extents, clipped to the surface.
PixelBox DeviceBox(cairo_t* cr, double x1, double y1, double x2, double y2,
                   cairo_surface_t* surface)
{
    // All four corners are mapped, because a base matrix that rotates or flips can make any of
    // them the extreme one.
    double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
    double minx = 1e18, miny = 1e18, maxx = -1e18, maxy = -1e18;
    for (int i = 0; i < 4; ++i)
    {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        minx = std::min(minx, xs[i]);
        maxx = std::max(maxx, xs[i]);
        miny = std::min(miny, ys[i]);
        maxy = std::max(maxy, ys[i]);
    }
    const int sw = cairo_image_surface_get_width(surface),
              sh = cairo_image_surface_get_height(surface);
    PixelBox b;
    // Two pixels of margin are added on each side before clamping. With an identity matrix, 3.5 to
    // 10 becomes 1 to 12. Extents wholly off the surface clamp to one edge and give a width or
    // height of 0, which ThroughScratch takes as nothing to do.
    b.x = std::clamp(static_cast<int>(std::floor(minx)) - 2, 0, sw);
    b.y = std::clamp(static_cast<int>(std::floor(miny)) - 2, 0, sh);
    const int x2i = std::clamp(static_cast<int>(std::ceil(maxx)) + 2, 0, sw);
    const int y2i = std::clamp(static_cast<int>(std::ceil(maxy)) + 2, 0, sh);
    b.w = std::max(0, x2i - b.x);
    b.h = std::max(0, y2i - b.y);
    return b;
}

// Renders into a scratch surface over the box, then combines every covered
// pixel with the destination through `combine`.
template <class Draw, class Combine>
void ThroughScratch(DeviceContext* dc, const PixelBox& box, Draw draw, Combine combine)
{
    // Needs an image surface with 32-bit pixels as destination, since both surfaces' rows are read
    // as uint32_t. Both callers come here only when imageSurface is set.
    if (box.w <= 0 || box.h <= 0)
        return;
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, box.w, box.h);
    cairo_t* cr = cairo_create(scratch);
    cairo_matrix_t m = dc->base;
    cairo_matrix_t shift;
    cairo_matrix_init_translate(&shift, -box.x, -box.y);
    // The base matrix applies first and the shift second, so draw uses its usual coordinates: with
    // box.x at 100, a point that maps to surface column 105 lands in scratch column 5.
    cairo_matrix_multiply(&m, &m, &shift);
    cairo_set_matrix(cr, &m);
    ApplyClip(dc, cr);
    // Without antialiasing a pixel is either covered or not. Partly covered edge pixels would
    // carry mixed colours into the bitwise combination.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(scratch);
    // Cairo may hold back drawing, so both surfaces are flushed before their memory is read. The
    // destination is marked dirty after the loop because it was changed directly.
    cairo_surface_flush(dc->surface);
    const unsigned char* sdata = cairo_image_surface_get_data(scratch);
    const int sstride = cairo_image_surface_get_stride(scratch);
    unsigned char* ddata = cairo_image_surface_get_data(dc->surface);
    const int dstride = cairo_image_surface_get_stride(dc->surface);
    for (int y = 0; y < box.h; ++y)
    {
        auto* srow = reinterpret_cast<const uint32_t*>(sdata + static_cast<size_t>(y) * sstride);
        auto* drow =
            reinterpret_cast<uint32_t*>(ddata + static_cast<size_t>(y + box.y) * dstride) + box.x;
        for (int x = 0; x < box.w; ++x)
        {
            // The scratch image starts fully transparent, so alpha 0 means the drawing left this
            // pixel alone. Alpha decides here and not colour, because black is a valid source.
            if ((srow[x] >> 24) == 0)
                continue;
            drow[x] = 0xFF000000u | (combine(srow[x] & 0xFFFFFF, drow[x] & 0xFFFFFF) & 0xFFFFFF);
        }
    }
    cairo_surface_mark_dirty(dc->surface);
    cairo_surface_destroy(scratch);
}

} // namespace

// Makes the brush the context's source. False means there is nothing to paint with, a missing or
// null brush or one without a tile, and the source is then unchanged, so callers must not fill.
bool SetBrushSource(DeviceContext* dc, cairo_t* cr, GdiObject* obj)
{
    auto* b = As<BrushObject>(obj, OBJ_BRUSH);
    if (!b || b->style == BS_NULL)
        return false;
    if (b->style == BS_SOLID)
    {
        SetSourceColor(cr, b->dcBrush ? dc->st.dcBrushColor : b->color);
        return true;
    }
    cairo_surface_t* tile = nullptr;
    if (b->style == BS_HATCHED)
        tile = HatchSurface(b->hatch, b->color, dc->st.bkMode == OPAQUE, dc->st.bkColor);
    else if (b->pattern)
        tile = cairo_surface_reference(b->pattern);
    if (!tile)
        return false;
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    // Nearest sampling copies tile pixels exactly, where a smoothing filter could blend
    // neighbours.
    cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // A pattern matrix maps user space to tile space, hence the minus signs: with the brush origin
    // at (3, 2), the point (3, 2) shows tile pixel (0, 0).
    cairo_matrix_init_translate(&m, -dc->st.brushOrg.x, -dc->st.brushOrg.y);
    cairo_pattern_set_matrix(pat, &m);
    cairo_set_source(cr, pat);
    cairo_pattern_destroy(pat);
    cairo_surface_destroy(tile);
    return true;
}

namespace
{

// Adds the geometry to the DC's open path in the form of GDI path points and types. The two
// vectors grow together, one type for each point, and coordinates are rounded to whole units with
// halves going away from zero.
void AppendToPath(DeviceContext* dc, const Geometry& g)
{
    auto pt = [](double x, double y) {
        return POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    };
    for (const Geometry::Seg& s : g.segs)
    {
        switch (s.op)
        {
        case Geometry::OpMove:
        {
            // A move right after a move replaces it; a move to where the open
            // figure already ends continues that figure.
            const POINT p = pt(s.p[0], s.p[1]);
            if (!dc->pathTypes.empty())
            {
                const BYTE last = dc->pathTypes.back();
                if (last == PT_MOVETO)
                {
                    dc->pathPts.back() = p;
                    break;
                }
                // After a closed figure even a move to the same point starts a new one. After an
                // open line ending at (5, 5), a move to (5, 5) adds nothing and the next line
                // joins on.
                if (!(last & PT_CLOSEFIGURE) && dc->pathPts.back().x == p.x &&
                    dc->pathPts.back().y == p.y)
                    break;
            }
            dc->pathPts.push_back(p);
            dc->pathTypes.push_back(PT_MOVETO);
            break;
        }
        case Geometry::OpLine:
            dc->pathPts.push_back(pt(s.p[0], s.p[1]));
            dc->pathTypes.push_back(PT_LINETO);
            break;
        case Geometry::OpCurve:
            for (int i = 0; i < 3; ++i)
            {
                dc->pathPts.push_back(pt(s.p[2 * i], s.p[2 * i + 1]));
                dc->pathTypes.push_back(PT_BEZIERTO);
            }
            break;
        case Geometry::OpClose:
            // Closing adds no point. It sets a flag on the last one, so a close on an empty path
            // has nothing to mark and is ignored.
            if (!dc->pathTypes.empty())
                dc->pathTypes.back() |= PT_CLOSEFIGURE;
            break;
        }
    }
}

// Takes a curve's control points as they are, so the box holds the whole curve but may be larger
// than it. Without any points the result is inverted, minimum above maximum, so callers must rule
// out empty geometry first.
void GeometryBounds(const Geometry& g, double& x1, double& y1, double& x2, double& y2)
{
    x1 = y1 = 1e18;
    x2 = y2 = -1e18;
    for (const Geometry::Seg& s : g.segs)
    {
        const int n = s.op == Geometry::OpCurve ? 3 : s.op == Geometry::OpClose ? 0 : 1;
        for (int i = 0; i < n; ++i)
        {
            x1 = std::min(x1, s.p[2 * i]);
            x2 = std::max(x2, s.p[2 * i]);
            y1 = std::min(y1, s.p[2 * i + 1]);
            y2 = std::max(y2, s.p[2 * i + 1]);
        }
    }
}

} // namespace

namespace
{
// Defined with the solid fills below.
bool StrokeAxisLine(DeviceContext* dc, const Geometry& g, const PenSetup& pen);
} // namespace

// Draws the geometry with the DC's current pen and brush, as far as the style asks for them. While
// a path is open it is only collected there: nothing is painted and no bounds are noted.
BOOL DrawGeometry(DeviceContext* dc, const Geometry& g, const ShapeStyle& style)
{
    if (dc->pathOpen)
    {
        AppendToPath(dc, g);
        return TRUE;
    }
    if (dc->recorder && !g.segs.empty())
    {
        double x1, y1, x2, y2;
        GeometryBounds(g, x1, y1, x2, y2);
        // The far edges are widened by one because a line at x = 10 paints pixel column 10, which
        // ends at 11.
        NoteBounds(dc, x1, y1, x2 + 1, y2 + 1);
    }
    // A recording DC may have no surface. Its bounds are noted by now, so the call counts as done,
    // and only an Info DC reports failure.
    if (!dc->surface)
        return dc->kind == DcKind::Info ? FALSE : TRUE;
    const PenSetup pen = ResolvePen(dc);
    auto* brush = As<BrushObject>(dc->st.brush.get(), OBJ_BRUSH);
    const bool fill = style.fill && brush && brush->style != BS_NULL;
    const bool stroke = style.stroke && pen.visible;
    if ((!fill && !stroke) || g.segs.empty())
        return TRUE;
    BeginDraw(dc);
    const int rop2 = dc->st.rop2;
    // StrokeAxisLine does the drawing inside this condition, hence the empty body. When it returns
    // false it has painted nothing, and the Cairo branch takes over.
    if (rop2 == R2_COPYPEN && !fill && StrokeAxisLine(dc, g, pen))
    {
    }
    else if (!dc->imageSurface || rop2 == R2_COPYPEN)
    {
        // Vector surfaces also come here for every mix mode, since they have no pixels to combine
        // with.
        cairo_t* cr = CreateContext(dc);
        RenderShape(dc, cr, g, fill, stroke, pen, style.fillRule, false);
        ReleaseContext(dc, cr);
    }
    else if (rop2 != R2_NOP)
    {
        // This context only serves to map the extents to surface pixels. It is released before
        // ThroughScratch starts its own on the scratch image.
        cairo_t* probe = CreateContext(dc);
        double x1, y1, x2, y2;
        GeometryBounds(g, x1, y1, x2, y2);
        const double grow = pen.width + 2;
        const PixelBox box =
            DeviceBox(probe, x1 - grow, y1 - grow, x2 + grow, y2 + grow, dc->surface);
        ReleaseContext(dc, probe);
        ThroughScratch(
            dc, box,
            [&](cairo_t* cr) { RenderShape(dc, cr, g, fill, stroke, pen, style.fillRule, true); },
            [rop2](uint32_t src, uint32_t dst) { return Rop2Combine(rop2, src, dst); });
    }
    EndDraw(dc);
    return TRUE;
}

namespace
{

// NaN never equals itself, so it does not count as whole.
bool Whole(double v)
{
    return v == std::floor(v);
}

// Whether pixels of the image surface can be set directly at whole device
// coordinates (the base matrix a whole translation).
bool PixelAddressable(const DeviceContext* dc)
{
    const cairo_matrix_t& m = dc->base;
    if (!dc->imageSurface || m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || !Whole(m.x0) ||
        !Whole(m.y0))
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(dc->surface);
    // Both formats use 32-bit pixels with the same colour layout. RGB24 ignores the top byte, so
    // writing 0xFF there suits either one.
    return format == CAIRO_FORMAT_RGB24 || format == CAIRO_FORMAT_ARGB32;
}

// Sets the pixels of the whole-pixel box, within the clip, to the colour.
void SetSolidPixels(DeviceContext* dc, int l, int t, int r, int b, COLORREF c)
{
    const cairo_matrix_t& m = dc->base;
    const uint32_t pixel = 0xFF000000u | ToPixel(c);
    cairo_surface_flush(dc->surface);
    unsigned char* data = cairo_image_surface_get_data(dc->surface);
    const int stride = cairo_image_surface_get_stride(dc->surface);
    const int sw = cairo_image_surface_get_width(dc->surface);
    const int sh = cairo_image_surface_get_height(dc->surface);
    const int ox = static_cast<int>(m.x0), oy = static_cast<int>(m.y0);
    // By value: a captured reference could alias the rows and stop the
    // stores from being vectorised.
    const auto fill = [=](int x0, int y0, int x1, int y1)
    {
        // Clamping to the surface keeps the writes inside its memory. A box that falls wholly
        // outside ends with start at or past end, and the loops don't run.
        x0 = std::max(x0 + ox, 0);
        x1 = std::min(x1 + ox, sw);
        y0 = std::max(y0 + oy, 0);
        y1 = std::min(y1 + oy, sh);
        for (int y = y0; y < y1; ++y)
        {
            auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
            // Blocks of a fixed size, which the compiler turns into vector stores.
            constexpr int kBlock = 16;
            int x = x0;
            // A row of 35 pixels takes two blocks of 16 here and leaves 3 for the loop below.
            for (; x + kBlock <= x1; x += kBlock)
                for (int i = 0; i < kBlock; ++i)
                    row[x + i] = pixel;
            for (; x < x1; ++x)
                row[x] = pixel;
        }
    };
    // A clip of single rectangles is met without making a region.
    int cx0, cy0, cx1, cy1;
    if (SingleClipBox(dc, &cx0, &cy0, &cx1, &cy1))
        fill(std::max(l, cx0), std::max(t, cy0), std::min(r, cx1), std::min(b, cy1));
    else
    {
        cairo_region_t* clip = EffectiveClip(dc);
        const cairo_rectangle_int_t box{l, t, r - l, b - t};
        // The region is cut down to the box in place, so each remaining rectangle can be filled as
        // it is.
        cairo_region_intersect_rectangle(clip, &box);
        for (int k = 0, n = cairo_region_num_rectangles(clip); k < n; ++k)
        {
            cairo_rectangle_int_t rc;
            cairo_region_get_rectangle(clip, k, &rc);
            fill(rc.x, rc.y, rc.x + rc.width, rc.y + rc.height);
        }
        cairo_region_destroy(clip);
    }
    cairo_surface_mark_dirty(dc->surface);
}

// One solid horizontal or vertical segment with flat or square ends: the
// pixels whose centres the stroke covers are set directly, as the Cairo
// stroke without antialiasing would set them (stems, ledger and staff lines).
bool StrokeAxisLine(DeviceContext* dc, const Geometry& g, const PenSetup& pen)
{
    // Dashed lines, round caps and anything but one move and one line are left to the Cairo
    // stroke. The caller has already made sure that the mix mode is R2_COPYPEN and that nothing is
    // to be filled.
    if (g.segs.size() != 2 || g.segs[0].op != Geometry::OpMove ||
        g.segs[1].op != Geometry::OpLine || !pen.dashes.empty() ||
        pen.cap == CAIRO_LINE_CAP_ROUND || !PixelAddressable(dc))
        return false;
    const double x0 = g.segs[0].p[0], y0 = g.segs[0].p[1];
    const double x1 = g.segs[1].p[0], y1 = g.segs[1].p[1];
    // A line of zero length is neither vertical nor horizontal and is refused. The limit of 1e7 on
    // coordinates keeps the later conversions to int in range.
    const bool vertical = x0 == x1 && y0 != y1;
    const bool horizontal = y0 == y1 && x0 != x1;
    if ((!vertical && !horizontal) || !Whole(x0) || !Whole(y0) || !Whole(x1) || !Whole(y1) ||
        !Whole(pen.width) || std::abs(x0) > 1e7 || std::abs(y0) > 1e7 || std::abs(x1) > 1e7 ||
        std::abs(y1) > 1e7)
        return false;
    const double half = pen.width / 2;
    // A square cap lengthens the stroke by half its width at each end, a flat one by nothing.
    const double end = pen.cap == CAIRO_LINE_CAP_SQUARE ? half : 0;
    // The stroke's box; a pixel is covered when its centre lies inside,
    // a centre on the box's top or left edge included.
    double left, top, right, bottom;
    if (vertical)
    {
        left = x0 + pen.offset - half;
        right = x0 + pen.offset + half;
        top = std::min(y0, y1) + pen.offset - end;
        bottom = std::max(y0, y1) + pen.offset + end;
    }
    else
    {
        top = y0 + pen.offset - half;
        bottom = y0 + pen.offset + half;
        left = std::min(x0, x1) + pen.offset - end;
        right = std::max(x0, x1) + pen.offset + end;
    }
    // Gives the first pixel whose centre is at or past the edge. A vertical line at x = 10 from y
    // = 2 to 8, width 1 and offset 0.5, has edges 10, 11, 2.5 and 8.5, which give column 10 and
    // rows 2 to 7: the end point's row is left out.
    const auto pixel = [](double edge) { return static_cast<int>(std::ceil(edge - 0.5)); };
    SetSolidPixels(dc, pixel(left), pixel(top), pixel(right), pixel(bottom), pen.color);
    return true;
}

// A solid brush copied over whole pixels of an image surface: the pixels are
// set directly, as the Cairo fill would set them, without its set-up (the
// fills of frames, scroll bars and the uncovered strip of a scroll).
bool FillSolidPixels(DeviceContext* dc, double l, double t, double r, double b,
                     const BrushObject* br, DWORD rop)
{
    // Only a plain copy of a solid brush qualifies, and fractional edges are left to Cairo. False
    // means that no pixel was touched, so the caller can go on to another way of filling.
    if (rop != PATCOPY || !br || br->style != BS_SOLID || !PixelAddressable(dc) || !Whole(l) ||
        !Whole(t) || !Whole(r) || !Whole(b))
        return false;
    SetSolidPixels(dc, static_cast<int>(l), static_cast<int>(t), static_cast<int>(r),
                   static_cast<int>(b), br->dcBrush ? dc->st.dcBrushColor : br->color);
    return true;
}

} // namespace

BOOL FillDeviceRect(DeviceContext* dc, double l, double t, double r, double b, GdiObject* brush,
                    DWORD rop)
{
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    // Bounds are noted before the surface is looked at, so a recording without one still gets
    // them.
    NoteBounds(dc, l, t, r, b);
    if (!dc->surface)
        return dc->kind == DcKind::Info ? FALSE : TRUE;
    if (r <= l || b <= t)
        return TRUE;
    BeginDraw(dc);
    const unsigned code = (rop >> 16) & 0xFF;
    // The table's upper half is for pattern bit 1 and its lower half for 0; if they differ, the
    // pattern matters. PATCOPY, 0xF0, compares 0xF with 0. DSTINVERT, 0x55, compares 5 with 5 and
    // needs no brush.
    const bool usesPattern = ((code >> 4) & 0x0F) != (code & 0x0F);
    // Compares the entries for destination bit 1 (odd indexes) with those for 0 (even indexes).
    // For 0xF0 both sides are 0x50, so the destination is not needed; for 0x55 they are 0 and
    // 0x55, so it is.
    const bool usesDest = ((code >> 1) & 0x55) != (code & 0x55);
    auto* br = As<BrushObject>(brush, OBJ_BRUSH);
    const bool nullBrush = !br || br->style == BS_NULL;
    if (FillSolidPixels(dc, l, t, r, b, br, rop))
    {
    }
    else if (!dc->imageSurface || (!usesDest && usesPattern))
    {
        cairo_t* cr = CreateContext(dc);
        bool ok = true;
        // The constant codes 0x00 and 0xFF use no pattern, so they reach this branch only on
        // vector surfaces. On image surfaces they go through the scratch image, where Rop3Combine
        // yields the black or white.
        if (code == 0x00)
            SetSourceColor(cr, RGB(0, 0, 0));
        else if (code == 0xFF)
            SetSourceColor(cr, RGB(255, 255, 255));
        else if (usesPattern && !usesDest)
            ok = !nullBrush && SetBrushSource(dc, cr, brush);
        else
            ok = false; // raster operations on the destination need pixels
        if (ok)
        {
            cairo_rectangle(cr, l, t, r - l, b - t);
            cairo_fill(cr);
        }
        ReleaseContext(dc, cr);
    }
    else if (usesPattern && nullBrush)
    {
        // A null brush paints nothing.
    }
    else
    {
        cairo_t* probe = CreateContext(dc);
        const PixelBox box = DeviceBox(probe, l, t, r, b, dc->surface);
        ReleaseContext(dc, probe);
        ThroughScratch(
            dc, box,
            [&](cairo_t* cr)
            {
                cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                // An operation without a pattern still needs its pixels marked as covered. Opaque
                // black does that, and its colour drops out in Rop3Combine.
                if (!usesPattern || !SetBrushSource(dc, cr, brush))
                    SetSourceColor(cr, RGB(0, 0, 0));
                cairo_rectangle(cr, l, t, r - l, b - t);
                cairo_fill(cr);
            },
            [rop](uint32_t pat, uint32_t dst) { return Rop3Combine(rop, pat, 0, dst); });
    }
    EndDraw(dc);
    return TRUE;
}

// ---- regions as paint ------------------------------------------------------------

namespace
{

// The rectangles of a Cairo region do not overlap, so an inverting operation touches each pixel
// once. An empty region paints nothing and still succeeds.
BOOL FillRegionWith(DeviceContext* dc, const cairo_region_t* region, GdiObject* brush, DWORD rop)
{
    const int n = cairo_region_num_rectangles(region);
    for (int i = 0; i < n; ++i)
    {
        cairo_rectangle_int_t rc;
        cairo_region_get_rectangle(region, i, &rc);
        FillDeviceRect(dc, rc.x, rc.y, rc.x + rc.width, rc.y + rc.height, brush, rop);
    }
    return TRUE;
}

} // namespace

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush)
{
    DeviceContext* dc = CheckDC(hdc);
    auto* r = As<RegionObject>(rgn, OBJ_REGION);
    if (!dc || !r || !As<BrushObject>(brush, OBJ_BRUSH))
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("FillRgn", static_cast<const GdiObject*>(rgn),
                               static_cast<const GdiObject*>(brush)));
        // The replay holds clones, so it doesn't depend on the caller's region and brush staying
        // unchanged or alive. The fill below still runs while recording, which is how the bounds
        // get noted.
        GdiObject* hr = CloneForRecording(dc, rgn);
        GdiObject* hb = CloneForRecording(dc, brush);
        AddReplay(dc, [hr, hb](HDC t) { FillRgn(t, hr, hb); });
    }
    return FillRegionWith(dc, r->region, brush, PATCOPY);
}

BOOL PaintRgn(HDC hdc, HRGN rgn)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    // Passing through FillRgn also records the call, under that name and with the brush selected
    // at this moment, so a later change of brush does not alter the replay.
    return FillRgn(hdc, rgn, dc->st.brush.get());
}

BOOL InvertRgn(HDC hdc, HRGN rgn)
{
    DeviceContext* dc = CheckDC(hdc);
    auto* r = As<RegionObject>(rgn, OBJ_REGION);
    if (!dc || !r)
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("InvertRgn", static_cast<const GdiObject*>(rgn)));
        GdiObject* hr = CloneForRecording(dc, rgn);
        AddReplay(dc, [hr](HDC t) { InvertRgn(t, hr); });
    }
    // DSTINVERT takes nothing from a pattern, so no brush is passed and FillDeviceRect never gets
    // to its null brush case.
    return FillRegionWith(dc, r->region, nullptr, DSTINVERT);
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height)
{
    DeviceContext* dc = CheckDC(hdc);
    auto* r = As<RegionObject>(rgn, OBJ_REGION);
    if (!dc || !r || !As<BrushObject>(brush, OBJ_BRUSH) || width <= 0 || height <= 0)
        return FALSE;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("FrameRgn", static_cast<const GdiObject*>(rgn),
                               static_cast<const GdiObject*>(brush), width, height));
        GdiObject* hr = CloneForRecording(dc, rgn);
        GdiObject* hb = CloneForRecording(dc, brush);
        AddReplay(dc, [hr, hb, width, height](HDC t) { FrameRgn(t, hr, hb, width, height); });
    }
    // The frame is what erosion by the frame's size removes from the region.
    cairo_region_t* inner = cairo_region_copy(r->region);
    // A pixel stays in the inner part only if the points width to its left and right and height
    // above and below are in the region too. A 10 by 10 square with width 2 and height 1 keeps
    // columns 2 to 7 and rows 1 to 8, and the rest is the frame.
    const int shifts[4][2] = {{width, 0}, {-width, 0}, {0, height}, {0, -height}};
    for (const auto& s : shifts)
    {
        // Each shift starts from the full region, not from the shrinking inner part, which would
        // otherwise be eroded more than once. If nothing is left inside, the frame is the whole
        // region.
        cairo_region_t* moved = cairo_region_copy(r->region);
        cairo_region_translate(moved, s[0], s[1]);
        cairo_region_intersect(inner, moved);
        cairo_region_destroy(moved);
    }
    cairo_region_t* frame = cairo_region_copy(r->region);
    cairo_region_subtract(frame, inner);
    FillRegionWith(dc, frame, brush, PATCOPY);
    cairo_region_destroy(frame);
    cairo_region_destroy(inner);
    return TRUE;
}

} // namespace win
