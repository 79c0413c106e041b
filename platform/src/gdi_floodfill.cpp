// Flood fill on the pixels of an image surface, four-connected.
#include "gdi_internal.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace win
{

// Spreads from the pixel under (x, y) with an explicit stack, painting in the solid brush's
// colour. FLOODFILLSURFACE takes pixels equal to color; any other type takes pixels until it meets
// color. A start outside the surface or the clip, or one that cannot be taken itself, returns
// FALSE with nothing painted.
BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    GDI_RECORD(dc, ExtFloodFill, x, y, static_cast<unsigned>(color), type);
    auto* brush = As<BrushObject>(dc->st.brush.get(), OBJ_BRUSH);
    if (!dc->imageSurface || !dc->surface || !brush || brush->style != BS_SOLID)
        return FALSE;
    // Logical units become device units here, then surface pixels through the base matrix. p is
    // kept because the clip is tested in device units.
    const POINT p = MapLPtoDP(dc->st, {x, y});
    double sx = p.x, sy = p.y;
    cairo_matrix_transform_point(&dc->base, &sx, &sy);
    const int width = cairo_image_surface_get_width(dc->surface);
    const int height = cairo_image_surface_get_height(dc->surface);
    const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
    if (ix < 0 || iy < 0 || ix >= width || iy >= height)
        return FALSE;
    cairo_region_t* clip = EffectiveClip(dc);
    BeginDraw(dc);
    // Cairo must finish pending drawing before the pixels are touched directly;
    // cairo_surface_mark_dirty below is the other half of the pair.
    cairo_surface_flush(dc->surface);
    unsigned char* data = cairo_image_surface_get_data(dc->surface);
    const int stride = cairo_image_surface_get_stride(dc->surface);
    auto pixel = [&](int px, int py) -> uint32_t&
    { return reinterpret_cast<uint32_t*>(data + static_cast<size_t>(py) * stride)[px]; };
    // Drops the top byte and swaps to COLORREF order, so that a pixel can be compared with wanted.
    auto rgb = [](uint32_t v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); };
    const COLORREF wanted = color & 0xFFFFFF;
    auto fillable = [&](int px, int py)
    {
        const bool same = rgb(pixel(px, py)) == wanted;
        return type == FLOODFILLSURFACE ? same : !same;
    };
    // Pixels of the fill colour would be taken again and again: a fill
    // whose colour is its border's or its surface's stops at once.
    const COLORREF fill = brush->color & 0xFFFFFF;
    BOOL result = FALSE;
    if (cairo_region_contains_point(clip, static_cast<int>(p.x), static_cast<int>(p.y)) &&
        fillable(ix, iy) && !(type == FLOODFILLSURFACE && fill == wanted))
    {
        // COLORREF keeps red in the low byte, the surface keeps blue there: red, 0x0000FF, becomes
        // 0xFFFF0000.
        const uint32_t value =
            0xFF000000u | ((fill & 0xFF) << 16) | (fill & 0xFF00) | ((fill >> 16) & 0xFF);
        cairo_matrix_t inverse = dc->base;
        const bool invertible = cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
        // A pixel is marked when pushed, not when painted, so none enters the stack twice. Border
        // fills depend on this, since a painted pixel can still pass fillable.
        std::vector<uint8_t> seen(static_cast<size_t>(width) * height, 0);
        std::vector<std::pair<int, int>> stack{{ix, iy}};
        seen[static_cast<size_t>(iy) * width + ix] = 1;
        while (!stack.empty())
        {
            const auto [cx, cy] = stack.back();
            stack.pop_back();
            pixel(cx, cy) = value;
            const int next[4][2] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
            for (const auto& n : next)
            {
                const int nx = n[0], ny = n[1];
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    continue;
                uint8_t& mark = seen[static_cast<size_t>(ny) * width + nx];
                if (mark || !fillable(nx, ny))
                    continue;
                // The clip is in device units, so the surface pixel goes back through the inverse
                // of the base matrix.
                double dx = nx, dy = ny;
                if (invertible)
                    cairo_matrix_transform_point(&inverse, &dx, &dy);
                if (!cairo_region_contains_point(clip, static_cast<int>(std::floor(dx)),
                                                 static_cast<int>(std::floor(dy))))
                    continue;
                mark = 1;
                stack.emplace_back(nx, ny);
            }
        }
        cairo_surface_mark_dirty(dc->surface);
        // The whole surface is reported, not the extent of the filled area.
        NoteBounds(dc, 0, 0, width, height);
        result = TRUE;
    }
    // Reached whether or not anything was painted, so BeginDraw is always matched and the clip
    // region released.
    EndDraw(dc);
    cairo_region_destroy(clip);
    return result;
}

} // namespace win
