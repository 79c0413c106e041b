/*
 * Moves pixels between device contexts, bitmaps and caller memory on top of cairo surfaces.
 * BitBlt, StretchDIBits, SetDIBitsToDevice and the initialising path of CreateDIBitmap all end in
 * StretchBlt, which records the call if asked, maps both rectangles to device coordinates and
 * hands them to BlitDevice. There the work becomes a brush fill, a cairo image or a direct pixel
 * loop. DIB input is first turned into a temporary 32-bit bitmap. Code that touches surface memory
 * directly flushes the surface first and marks it dirty after writing.
 */
#include "gdi_internal.h"

#include <algorithm>
#include <vector>
#include <cmath>
#include <cstring>

namespace win
{

namespace
{

// The third byte of a raster operation is a truth table indexed by pattern, source and destination
// bits (4, 2, 1). The source matters if entries two places apart differ: SRCCOPY has 0xCC, giving
// 0x33 against 0, while PATCOPY has 0xF0, giving 0x30 twice.
bool UsesSource(DWORD rop)
{
    const unsigned code = (rop >> 16) & 0xFF;
    return ((code >> 2) & 0x33) != (code & 0x33);
}

// Compares the halves of the table with the pattern bit set and clear: PATCOPY's 0xF0 gives 0xF
// against 0, SRCCOPY's 0xCC gives 0xC twice.
bool UsesPattern(DWORD rop)
{
    const unsigned code = (rop >> 16) & 0xFF;
    return ((code >> 4) & 0x0F) != (code & 0x0F);
}

// Under such a matrix a device coordinate becomes a surface pixel by adding x0 and y0 alone, which
// the pixel loop in BlitDevice relies on.
bool PureTranslation(const cairo_matrix_t& m)
{
    return m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0;
}

// A bitmap holding a copy of a device area, so a recording can replay a blit
// after its source context is gone.
BitmapObject* Snapshot(DeviceContext* src, int x, int y, int w, int h)
{
    // A context without an image surface has no pixels to copy; the caller then gets null and
    // records the call without a source.
    if (!src->imageSurface || w <= 0 || h <= 0)
        return nullptr;
    HBITMAP bm = CreateBitmap(w, h, 1, 32, nullptr);
    auto* b = static_cast<BitmapObject*>(bm);
    cairo_t* cr = cairo_create(b->surface);
    // The negative offset brings the area's top left corner to pixel (0, 0) of the copy.
    cairo_set_source_surface(cr, src->surface, -(x + src->base.x0), -(y + src->base.y0));
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return b;
}

// Copies a run of pixels (the two may overlap) and makes them opaque. The
// blocks of a fixed size let the compiler use vector instructions.
void CopyOpaque(uint32_t* to, const uint32_t* from, int count)
{
    // Must be memmove, since the runs may overlap. The top bytes are set afterwards, in blocks of
    // 16 and then a tail: 35 pixels take two blocks and 3 single steps.
    std::memmove(to, from, static_cast<size_t>(count) * sizeof(uint32_t));
    constexpr int kBlock = 16;
    int i = 0;
    for (; i + kBlock <= count; i += kBlock)
        for (int k = 0; k < kBlock; ++k)
            to[i + k] |= 0xFF000000u;
    for (; i < count; ++i)
        to[i] |= 0xFF000000u;
}

struct Span
{
    double from, to; // device coordinates, may run backwards (mirror)
};

// The spans are in device coordinates, before the base offset of either context. Operations
// without a source become a fill, destinations that are not plainly shifted images go through
// cairo, and the rest is combined pixel by pixel.
BOOL BlitDevice(DeviceContext* dst, Span dx, Span dy, DeviceContext* src, Span sx, Span sy,
                DWORD rop)
{
    // The sorted edges serve bounds and clipping; the spans keep their direction, which gives the
    // scale its sign.
    const double l = std::min(dx.from, dx.to), r = std::max(dx.from, dx.to);
    const double t = std::min(dy.from, dy.to), b = std::max(dy.from, dy.to);
    // Comes before the surface test so that a context without a surface still collects its bounds.
    NoteBounds(dst, l, t, r, b);
    if (!dst->surface)
        return dst->kind == DcKind::Info ? FALSE : TRUE;
    if (!UsesSource(rop))
        return FillDeviceRect(dst, l, t, r, b, dst->st.brush.get(), rop);
    // Empty boxes must stop here, because the scales below divide by the destination's width and
    // height.
    if (!src || !src->imageSurface || r <= l || b <= t)
        return FALSE;
    BeginDraw(dst);
    BeginDraw(src);
    // Source pixels per destination pixel, negative when mirrored. With dx from 100 to 50 and sx
    // from 0 to 25 the scale is -0.5: column 99 samples 0.25, so source column 0, and column 50
    // samples 24.75, so column 24.
    const double scaleX = (sx.to - sx.from) / (dx.to - dx.from);
    const double scaleY = (sy.to - sy.from) / (dy.to - dy.from);
    if (!dst->imageSurface || !PureTranslation(dst->base))
    {
        // Vector targets take the pixels as an image; only copying is possible.
        cairo_t* cr = CreateContext(dst);
        cairo_matrix_t m;
        // A cairo pattern matrix maps from the destination to the source, hence the scale as
        // computed above and an offset that makes dx.from land on sx.from.
        cairo_matrix_init(&m, scaleX, 0, 0, scaleY, sx.from - dx.from * scaleX + src->base.x0,
                          sy.from - dy.from * scaleY + src->base.y0);
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(src->surface);
        cairo_pattern_set_matrix(pat, &m);
        // Takes the nearest source pixel instead of blending neighbours, as the pixel loop does.
        cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
        cairo_set_source(cr, pat);
        cairo_rectangle(cr, l, t, r - l, b - t);
        cairo_fill(cr);
        cairo_pattern_destroy(pat);
        ReleaseContext(dst, cr);
        EndDraw(dst);
        return TRUE;
    }
    // Pattern pixels over the destination box, when the operation uses them.
    const int bx = static_cast<int>(std::floor(l)), by = static_cast<int>(std::floor(t));
    const int bw = static_cast<int>(std::ceil(r)) - bx, bh = static_cast<int>(std::ceil(b)) - by;
    cairo_surface_t* pattern = nullptr;
    if (UsesPattern(rop))
    {
        pattern = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bw, bh);
        cairo_t* cr = cairo_create(pattern);
        // Draws the brush in device coordinates, so entry (x - bx, y - by) is the pattern pixel
        // for device pixel (x, y).
        cairo_translate(cr, -bx, -by);
        // Black stands in when the brush supplies no source.
        if (!SetBrushSource(dst, cr, dst->st.brush.get()))
            SetSourceColor(cr, RGB(0, 0, 0));
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(pattern);
    }
    // A monochrome source takes the destination's text colour for its 0 bits
    // and its background colour for its 1 bits.
    auto* srcBitmap = As<BitmapObject>(src->st.bitmap.get(), OBJ_BITMAP);
    // The surface stores 32 bits per pixel even for a monochrome bitmap, so the depth is read from
    // the bitmap object.
    const bool mono = srcBitmap && srcBitmap->bitsPixel == 1;
    // A COLORREF keeps red in its low byte and the surface keeps blue there, so the channels are
    // swapped: RGB(255, 0, 0) is 0x0000FF and becomes 0xFF0000.
    const uint32_t monoZero = (uint32_t(GetRValue(dst->st.textColor)) << 16) |
                              (uint32_t(GetGValue(dst->st.textColor)) << 8) |
                              GetBValue(dst->st.textColor);
    const uint32_t monoOne = (uint32_t(GetRValue(dst->st.bkColor)) << 16) |
                             (uint32_t(GetGValue(dst->st.bkColor)) << 8) |
                             GetBValue(dst->st.bkColor);
    cairo_surface_flush(src->surface);
    cairo_surface_flush(dst->surface);
    const unsigned char* sdata = cairo_image_surface_get_data(src->surface);
    const int sstride = cairo_image_surface_get_stride(src->surface);
    const int sw = cairo_image_surface_get_width(src->surface),
              sh = cairo_image_surface_get_height(src->surface);
    unsigned char* ddata = cairo_image_surface_get_data(dst->surface);
    const int dstride = cairo_image_surface_get_stride(dst->surface);
    const int dw = cairo_image_surface_get_width(dst->surface),
              dh = cairo_image_surface_get_height(dst->surface);
    const int ox = static_cast<int>(dst->base.x0), oy = static_cast<int>(dst->base.y0);
    // One source pixel to each destination pixel: whole runs are copied. On
    // one surface the source rows are read into a buffer first, so that
    // overlapping areas (scrolling) copy what was there before.
    const bool plainCopy = rop == SRCCOPY && !mono && !pattern && scaleX == 1.0 && scaleY == 1.0;
    std::vector<unsigned char> sourceRows;
    int firstSourceRow = 0;
    // This region is cut down in place and destroyed at the end, so it must belong to this call
    // alone.
    cairo_region_t* clip = EffectiveClip(dst);
    cairo_rectangle_int_t box{bx, by, bw, bh};
    cairo_region_intersect_rectangle(clip, &box);
    const int n = cairo_region_num_rectangles(clip);
    // Within one rectangle the rows are moved in place, in the order that
    // reads each row before it is written.
    const bool inPlace = plainCopy && src->surface == dst->surface && n == 1;
    bool bottomUp = false;
    // Compares the source row with the destination row for device row 0. When scrolling down by
    // 10, row 20 reads row 10, which must happen before row 10 is overwritten, so the walk starts
    // at the bottom. Equal rows need no special order, as memmove handles overlap within a row.
    if (inPlace)
        bottomUp = std::floor(sy.from + (0.5 - dy.from) + src->base.y0) < oy;
    // With several clip rectangles, writing one could destroy rows that a later one still has to
    // read, and no single row order prevents that.
    if (plainCopy && src->surface == dst->surface && !inPlace)
    {
        const int first =
            static_cast<int>(std::floor(sy.from + (by + 0.5 - dy.from) + src->base.y0));
        // Limited to rows the surface has. If none remain the buffer stays empty, and the row test
        // in the loop skips each row.
        const int top = std::max(0, first);
        const int bottom = std::min(sh, first + bh + 1);
        if (bottom > top)
        {
            sourceRows.assign(sdata + static_cast<size_t>(top) * sstride,
                              sdata + static_cast<size_t>(bottom) * sstride);
            firstSourceRow = top;
        }
    }
    for (int k = 0; k < n; ++k)
    {
        cairo_rectangle_int_t rc;
        cairo_region_get_rectangle(clip, k, &rc);
        for (int row = 0; row < rc.height; ++row)
        {
            const int y = bottomUp ? rc.y + rc.height - 1 - row : rc.y + row;
            // Samples at pixel centres: at scale 0.5 rows 0 and 1 give 0.25 and 0.75, both source
            // row 0; at scale 2 row 0 gives source row 1.
            const int syy =
                static_cast<int>(std::floor(sy.from + (y + 0.5 - dy.from) * scaleY + src->base.y0));
            const int ty = y + oy;
            // Destination rows with no source row behind them keep what they had.
            if (syy < 0 || syy >= sh || ty < 0 || ty >= dh)
                continue;
            // The buffer holds just part of the surface, so the whole row must lie inside it.
            if (!sourceRows.empty() &&
                (syy < firstSourceRow ||
                 static_cast<size_t>(syy - firstSourceRow + 1) * sstride > sourceRows.size()))
                continue;
            const unsigned char* sbytes =
                sourceRows.empty()
                    ? sdata + static_cast<size_t>(syy) * sstride
                    : sourceRows.data() + static_cast<size_t>(syy - firstSourceRow) * sstride;
            auto* srow = reinterpret_cast<const uint32_t*>(sbytes);
            auto* drow = reinterpret_cast<uint32_t*>(ddata + static_cast<size_t>(ty) * dstride);
            const uint32_t* prow =
                pattern ? reinterpret_cast<const uint32_t*>(
                              cairo_image_surface_get_data(pattern) +
                              static_cast<size_t>(y - by) * cairo_image_surface_get_stride(pattern))
                        : nullptr;
            if (plainCopy)
            {
                // One source pixel per destination pixel, in a straight run.
                const int first = static_cast<int>(
                    std::floor(sx.from + (rc.x + 0.5 - dx.from) + src->base.x0));
                // Cuts the run to the clip rectangle, the source and the surface in one step, rc.x
                // - first being where source column 0 lands. With rc.x = 10, first = -3 and ox = 0
                // the run starts at 13, and the source index is -13 + 13 = 0.
                const int x0 = std::max({rc.x, rc.x - first, -ox});
                const int x1 = std::min({rc.x + rc.width, rc.x - first + sw, dw - ox});
                if (x1 <= x0)
                    continue;
                uint32_t* to = drow + x0 + ox;
                const uint32_t* from = srow + (first - rc.x) + x0;
                // Within one surface the pixels only move (scrolling): they
                // are what the surface held already.
                if (sourceRows.empty() && src->surface == dst->surface)
                    std::memmove(to, from, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
                else
                    CopyOpaque(to, from, x1 - x0);
                continue;
            }
            for (int x = rc.x; x < rc.x + rc.width; ++x)
            {
                const int sxx = static_cast<int>(
                    std::floor(sx.from + (x + 0.5 - dx.from) * scaleX + src->base.x0));
                const int tx = x + ox;
                if (sxx < 0 || sxx >= sw || tx < 0 || tx >= dw)
                    continue;
                // Zero is harmless without a pattern row, since the operation then does not depend
                // on the pattern.
                const uint32_t p = prow ? prow[x - bx] & 0xFFFFFF : 0;
                uint32_t sv = srow[sxx] & 0xFFFFFF;
                // Any colour other than black counts as a 1 bit.
                if (mono)
                    sv = sv ? monoOne : monoZero;
                const uint32_t v = Rop3Combine(rop, p, sv, drow[tx] & 0xFFFFFF);
                // The operation may clear the unused top byte, so it is set again on each write.
                drow[tx] = 0xFF000000u | (v & 0xFFFFFF);
            }
        }
    }
    cairo_region_destroy(clip);
    if (pattern)
        cairo_surface_destroy(pattern);
    // Tells cairo that the pixels changed behind its back; otherwise it could go on using cached
    // contents.
    cairo_surface_mark_dirty(dst->surface);
    EndDraw(dst);
    return TRUE;
}

} // namespace

// A negative width or height mirrors. The source may be null if the operation ignores it.
// Recording comes before drawing, so the snapshot holds the source as it was before a blit onto
// itself changes it.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int srcWidth, int srcHeight, DWORD rop)
{
    DeviceContext* dst = CheckDC(dest);
    DeviceContext* sdc = src ? CheckDC(src) : nullptr;
    if (!dst || (UsesSource(rop) && !sdc))
        return FALSE;
    POINT s0{}, s1{};
    if (sdc)
    {
        // Both corners go through the source's own mapping, so scaling and flipped axes show up in
        // the device coordinates.
        s0 = MapLPtoDP(sdc->st, {xSrc, ySrc});
        s1 = MapLPtoDP(sdc->st, {xSrc + srcWidth, ySrc + srcHeight});
    }
    if (Recording(dst))
    {
        LogCall(dst, FormatCall("StretchBlt", x, y, width, height, xSrc, ySrc, srcWidth, srcHeight,
                                static_cast<unsigned>(rop)));
        if (dst->recorder->replayable)
        {
            BitmapObject* copy = nullptr;
            if (sdc && UsesSource(rop))
            {
                const int l = std::min(s0.x, s1.x), t = std::min(s0.y, s1.y);
                copy = Snapshot(sdc, l, t, std::abs(s1.x - s0.x), std::abs(s1.y - s0.y));
                // The recorder keeps the copy, and the replay function holds a bare pointer to it,
                // so the bitmap must outlive the last replay.
                if (copy)
                    dst->recorder->clones.push_back(copy);
            }
            // The snapshot is taken from the sorted box and so loses its direction, which is kept
            // here for the replay.
            const bool mirrorX = s1.x < s0.x, mirrorY = s1.y < s0.y;
            AddReplay(dst,
                      [=](HDC t)
                      {
                          // Without a snapshot the call is replayed with no source, which
                          // StretchBlt accepts for operations that do not read one and refuses for
                          // the others.
                          if (!copy)
                          {
                              StretchBlt(t, x, y, width, height, nullptr, 0, 0, 0, 0, rop);
                              return;
                          }
                          HDC mem = CreateCompatibleDC(t);
                          SelectObject(mem, copy);
                          // Mirroring starts at the far edge with a negative extent: a copy 40
                          // pixels wide is read from 40 with width -40.
                          StretchBlt(t, x, y, width, height, mem, mirrorX ? copy->width : 0,
                                     mirrorY ? copy->height : 0,
                                     mirrorX ? -copy->width : copy->width,
                                     mirrorY ? -copy->height : copy->height, rop);
                          DeleteDC(mem);
                      });
        }
    }
    const POINT d0 = MapLPtoDP(dst->st, {x, y});
    const POINT d1 = MapLPtoDP(dst->st, {x + width, y + height});
    // An extent that maps to no pixels is a success with nothing drawn.
    if (d0.x == d1.x || d0.y == d1.y)
        return TRUE;
    return BlitDevice(dst, {double(d0.x), double(d1.x)}, {double(d0.y), double(d1.y)}, sdc,
                      {double(s0.x), double(s1.x)}, {double(s0.y), double(s1.y)}, rop);
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop)
{
    // Equal logical sizes may still differ in device pixels when the two contexts have different
    // mappings, and the pixels are then stretched.
    return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

namespace
{

// Reads a DIB into a new 32-bit bitmap; null for formats we do not read.
BitmapObject* BitmapFromDib(const BITMAPINFO* info, const void* bits, UINT usage)
{
    // DIB_RGB_COLORS is required because the colour table is read as RGBQUAD entries, not as
    // palette indices.
    if (!info || !bits || usage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int bpp = h.biBitCount;
    // The height may be negative, which marks a top-down DIB; zero is refused.
    if (h.biWidth <= 0 || h.biHeight == 0 || (h.biCompression != BI_RGB) ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32))
        return nullptr;
    const int width = h.biWidth, height = std::abs(h.biHeight);
    const bool topDown = h.biHeight < 0;
    // DIB rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, giving 32 bytes
    // instead of 30.
    const int stride = ((width * bpp + 31) / 32) * 4;
    // The bitmap is created with 32 bits even for a 1-bit DIB, so the colours of its own table are
    // used and not the text and background colours of the destination.
    HBITMAP handle = CreateBitmap(width, height, 1, 32, nullptr);
    if (!handle)
        return nullptr;
    auto* bm = static_cast<BitmapObject*>(handle);
    // Zero in biClrUsed means a full table, 256 colours at 8 bits.
    const int colors = bpp <= 8 ? (h.biClrUsed ? static_cast<int>(h.biClrUsed) : (1 << bpp)) : 0;
    const auto* src = static_cast<const unsigned char*>(bits);
    cairo_surface_flush(bm->surface);
    unsigned char* data = cairo_image_surface_get_data(bm->surface);
    const int dstride = cairo_image_surface_get_stride(bm->surface);
    for (int y = 0; y < height; ++y)
    {
        // The surface runs top-down, so a bottom-up DIB is read from its last stored row: with
        // height 3, output row 0 takes stored row 2.
        const unsigned char* row = src + static_cast<size_t>(topDown ? y : height - 1 - y) * stride;
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * dstride);
        for (int x = 0; x < width; ++x)
        {
            uint32_t v = 0;
            if (bpp == 32)
            {
                // Copies bytes because the caller's memory need not be aligned for 32-bit reads.
                std::memcpy(&v, row + 4 * x, 4);
            }
            else if (bpp == 24)
            {
                v = (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
            }
            else
            {
                int index = 0;
                if (bpp == 8)
                    index = row[x];
                else if (bpp == 4)
                    index = (row[x / 2] >> ((x % 2) ? 0 : 4)) & 0xF;
                else
                    index = (row[x / 8] >> (7 - x % 8)) & 1;
                // An index beyond the colour table gives black instead of reading past the table.
                if (index < colors)
                {
                    const RGBQUAD& q = info->bmiColors[index];
                    v = (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
                }
            }
            out[x] = 0xFF000000u | (v & 0xFFFFFF);
        }
    }
    cairo_surface_mark_dirty(bm->surface);
    return bm;
}

} // namespace

// Converts the DIB to a temporary bitmap and blits from that, so raster operations, clipping and
// recording work as in StretchBlt. Returns the requested source height on success and 0 on
// failure.
int StretchDIBits(HDC hdc, int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return 0;
    BitmapObject* bm = BitmapFromDib(info, bits, usage);
    if (!bm)
        return 0;
    // Source coordinates count from the DIB's bottom row for bottom-up DIBs.
    const int h = bm->height;
    const bool bottomUp = info->bmiHeader.biHeight > 0;
    // The temporary bitmap is top-down: for a bottom-up DIB 100 rows high, ySrc = 0 with srcHeight
    // = 30 means rows 70 to 99.
    const int top = bottomUp ? h - (ySrc + srcHeight) : ySrc;
    HDC mem = CreateCompatibleDC(nullptr);
    SelectObject(mem, bm);
    const BOOL ok = StretchBlt(hdc, x, y, width, height, mem, xSrc, top, srcWidth, srcHeight, rop);
    // The context goes first so that the bitmap is no longer selected when it is deleted. A
    // recording has taken its own snapshot by then.
    DeleteDC(mem);
    DeleteObject(bm);
    return ok ? srcHeight : 0;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                      UINT usage)
{
    // Takes the image in one piece; a call that delivers a band of scan lines returns 0.
    if (!info || startScan != 0 ||
        scanLines < static_cast<UINT>(std::abs(info->bmiHeader.biHeight)))
        return 0;
    const int ok = StretchDIBits(hdc, x, y, static_cast<int>(width), static_cast<int>(height), xSrc,
                                 ySrc, static_cast<int>(width), static_cast<int>(height), bits,
                                 info, usage, SRCCOPY);
    return ok ? static_cast<int>(scanLines) : 0;
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage)
{
    auto* bm = As<BitmapObject>(bitmap, OBJ_BITMAP);
    if (!CheckDC(hdc) || !bm || !info || usage != DIB_RGB_COLORS)
        return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // Without a buffer this is a query: the header is filled with a bottom-up 32-bit description
    // and the height is returned. Rows of four-byte pixels need no padding, so the size is a plain
    // product.
    if (!bits)
    {
        h.biWidth = bm->width;
        h.biHeight = bm->height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(bm->width * 4 * bm->height);
        return bm->height;
    }
    // The header describes the layout the caller wants; depths other than 24 and 32, or a
    // different width, are refused rather than converted.
    if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biWidth != bm->width)
        return 0;
    bm->SyncFromDib();
    const bool topDown = h.biHeight < 0;
    const int stride = ((bm->width * h.biBitCount + 31) / 32) * 4;
    cairo_surface_flush(bm->surface);
    const unsigned char* data = cairo_image_surface_get_data(bm->surface);
    const int sstride = cairo_image_surface_get_stride(bm->surface);
    auto* out = static_cast<unsigned char*>(bits);
    UINT done = 0;
    for (UINT i = 0; i < lines; ++i)
    {
        const int scan = static_cast<int>(start + i); // scan 0 is the bottom row of a bottom-up DIB
        // Requests beyond the last scan end early: start 90 and 20 lines on a bitmap 100 rows high
        // return 10.
        if (scan >= bm->height)
            break;
        const int y = topDown ? scan : bm->height - 1 - scan;
        auto* srow = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * sstride);
        unsigned char* drow = out + static_cast<size_t>(i) * stride;
        for (int x = 0; x < bm->width; ++x)
        {
            const uint32_t v = srow[x] & 0xFFFFFF;
            if (h.biBitCount == 32)
            {
                // The fourth byte is written as zero, because the mask above removed the surface's
                // opaque marker.
                std::memcpy(drow + 4 * x, &v, 4);
            }
            else
            {
                drow[3 * x] = v & 0xFF;
                drow[3 * x + 1] = (v >> 8) & 0xFF;
                drow[3 * x + 2] = (v >> 16) & 0xFF;
            }
        }
        ++done;
    }
    return static_cast<int>(done);
}

BOOL GdiFlush()
{
    return TRUE;
} // drawing into DIB sections is copied out after every call

} // namespace win

namespace win
{

// The row length in bmWidthBytes is not passed on.
HBITMAP CreateBitmapIndirect(const BITMAP* bm)
{
    if (!bm)
        return nullptr;
    return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

// The header gives the size of the bitmap, while info describes the layout of the bits. The result
// is created with 32 bits whatever depth the header names.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage)
{
    if (!header || header->biWidth <= 0 || header->biHeight == 0)
        return nullptr;
    HBITMAP bm = CreateBitmap(header->biWidth, std::abs(header->biHeight), 1, 32, nullptr);
    if (!bm || !(init & CBM_INIT))
        return bm;
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, bm);
    const int w = header->biWidth, h = std::abs(header->biHeight);
    const int lines = StretchDIBits(mem, 0, 0, w, h, 0, 0, w, h, bits, info, usage, SRCCOPY);
    // Restores the earlier bitmap so that the new one is free of the context before it is returned
    // or deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    // On success the count equals the height, which is not zero here, so 0 means failure, and the
    // caller gets null instead of a blank bitmap.
    if (lines == 0)
    {
        DeleteObject(bm);
        return nullptr;
    }
    return bm;
}

namespace
{

// Rows here are padded to two bytes, unlike the four of a DIB: 17 pixels of 1 bit take 4 bytes,
// and 5 pixels of 24 bits take 16.
int DdbRowBytes(const BitmapObject* bm)
{
    return ((bm->width * bm->bitsPixel + 15) / 16) * 2;
}

} // namespace

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits)
{
    auto* bm = As<BitmapObject>(bitmap, OBJ_BITMAP);
    if (!bm || !bits || bm->stock)
        return 0;
    const int row = DdbRowBytes(bm);
    // Incomplete rows are dropped: 25 bytes at 10 per row set two rows, and 20 is returned.
    const int rows = std::min<int>(bm->height, static_cast<int>(size / row));
    bm->SyncFromDib();
    cairo_surface_flush(bm->surface);
    unsigned char* data = cairo_image_surface_get_data(bm->surface);
    const int stride = cairo_image_surface_get_stride(bm->surface);
    const auto* src = static_cast<const unsigned char*>(bits);
    for (int y = 0; y < rows; ++y)
    {
        const unsigned char* r = src + static_cast<size_t>(y) * row;
        auto* dst = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < bm->width; ++x)
        {
            uint32_t v = 0;
            // A 1 bit is stored as white, which a later blit turns into the background colour of
            // its destination.
            if (bm->bitsPixel == 1)
                v = (r[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
            else if (bm->bitsPixel == 24)
                v = (uint32_t(r[3 * x + 2]) << 16) | (uint32_t(r[3 * x + 1]) << 8) | r[3 * x];
            else
                std::memcpy(&v, r + 4 * x, 4);
            dst[x] = 0xFF000000u | (v & 0xFFFFFF);
        }
    }
    cairo_surface_mark_dirty(bm->surface);
    bm->SyncToDib();
    return rows * row;
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits)
{
    auto* bm = As<BitmapObject>(bitmap, OBJ_BITMAP);
    if (!bm || !bits || size <= 0)
        return 0;
    const int row = DdbRowBytes(bm);
    const int rows = std::min<int>(bm->height, static_cast<int>(size / row));
    bm->SyncFromDib();
    cairo_surface_flush(bm->surface);
    const unsigned char* data = cairo_image_surface_get_data(bm->surface);
    const int stride = cairo_image_surface_get_stride(bm->surface);
    auto* out = static_cast<unsigned char*>(bits);
    // The monochrome branch below only sets bits, so the buffer must start at zero; this also
    // clears the row padding.
    std::memset(out, 0, static_cast<size_t>(rows) * row);
    for (int y = 0; y < rows; ++y)
    {
        unsigned char* r = out + static_cast<size_t>(y) * row;
        auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < bm->width; ++x)
        {
            const uint32_t v = src[x] & 0xFFFFFF;
            if (bm->bitsPixel == 1)
            {
                // Light pixels are the 1 bits of a monochrome bitmap.
                const int lum = ((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF);
                // The threshold is an average of 128 per channel, a sum of 384: yellow with 510
                // becomes 1, pure red with 255 becomes 0.
                if (lum >= 3 * 128)
                    r[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
            }
            else if (bm->bitsPixel == 24)
            {
                r[3 * x] = v & 0xFF;
                r[3 * x + 1] = (v >> 8) & 0xFF;
                r[3 * x + 2] = (v >> 16) & 0xFF;
            }
            else
            {
                std::memcpy(r + 4 * x, &v, 4);
            }
        }
    }
    return rows * row;
}

} // namespace win
