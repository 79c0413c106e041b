/*
 * Keeps the registry of live GDI objects and device contexts, and creates, copies, queries and
 * destroys pens, brushes and bitmaps. A handle is a plain pointer, so code that takes one asks the
 * registry whether it is still live before reading through it. Each creating function fills in a
 * new object and registers it last, and deletion takes it out of the registry before freeing it.
 * One mutex guards the registry, while removal counters let a thread trust its recent lookups
 * without locking. Stock objects are built on first request and shared from then on. Bitmaps draw
 * on a Cairo surface, and a DIB section also has program-visible memory that must be synchronised
 * with that surface.
 */
#include "gdi_internal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace win
{

namespace
{

// Guards both live sets and the serial counter. It is not recursive, so nothing that registers,
// destroys or looks up a handle may be called while holding it.
std::mutex gRegistryMutex;
// The set is allocated on first use and not freed, so lookups made while other statics are being
// destroyed at exit still find it intact.
std::unordered_set<const GdiObject*>& LiveObjects()
{
    static auto* set = new std::unordered_set<const GdiObject*>();
    return *set;
}
std::unordered_set<const DeviceContext*>& LiveDCs()
{
    static auto* set = new std::unordered_set<const DeviceContext*>();
    return *set;
}
// Read and advanced under gRegistryMutex. Numbering starts at 1, and Describe shows the number in
// log text, as in "pen#3".
unsigned gNextSerial = 1;

// Bumped under the lock at every removal, so that a thread's memory of
// handles it found live holds exactly until something is destroyed (a new
// handle at a freed address included).
std::atomic<std::uint64_t> gObjectRemovals{0};
// Counted apart from object removals, so that deleting a pen does not make threads forget the
// context they last checked.
std::atomic<std::uint64_t> gDCRemovals{0};

// The handles this thread last found live, with the removal count then.
struct LiveMemory
{
    static constexpr int kObjects = 8;
    const void* dc = nullptr;
    std::uint64_t dcStamp = 0;
    const void* objects[kObjects] = {};
    std::uint64_t objectStamp = 0;
    // Counts insertions; taken modulo kObjects it gives the slot to overwrite, so the ninth handle
    // replaces the first.
    unsigned next = 0;
};
thread_local LiveMemory tLive;

// Clears the top byte, which carries flags rather than colour: 0x02FF8040 becomes 0x00FF8040.
COLORREF ColorOnly(COLORREF c)
{
    return c & 0x00FFFFFF;
}

} // namespace

// Until this has run, IsLiveObject reports the object as dead, so every creating function must
// call it before handing out the handle.
void RegisterObject(GdiObject* obj)
{
    std::lock_guard lock(gRegistryMutex);
    obj->serial = gNextSerial++;
    LiveObjects().insert(obj);
}

bool IsLiveObject(const GdiObject* obj)
{
    if (!obj)
        return false;
    LiveMemory& memory = tLive;
    // Fast path without the lock. The remembered handles count only while no object has been
    // destroyed since they were checked; a handle missing here may still be live and goes on to
    // the full lookup.
    if (memory.objectStamp == gObjectRemovals.load(std::memory_order_acquire))
        for (const void* known : memory.objects)
            if (known == obj)
                return true;
    std::lock_guard lock(gRegistryMutex);
    if (LiveObjects().count(obj) == 0)
        return false;
    // Relaxed order is enough because removals also happen under this lock, so the count cannot
    // change between the lookup above and this read.
    const std::uint64_t stamp = gObjectRemovals.load(std::memory_order_relaxed);
    if (memory.objectStamp != stamp)
    {
        memory.objectStamp = stamp;
        // The older entries were checked against an earlier count. Keeping them under the new
        // stamp would vouch for handles that may have been destroyed since.
        std::fill(std::begin(memory.objects), std::end(memory.objects), nullptr);
    }
    memory.objects[memory.next++ % LiveMemory::kObjects] = obj;
    return true;
}

// The caller must have checked that the object is live and may go; stock status and selections are
// not looked at here, as they are in DeleteObject.
void DestroyObject(GdiObject* obj)
{
    {
        std::lock_guard lock(gRegistryMutex);
        LiveObjects().erase(obj);
        gObjectRemovals.fetch_add(1, std::memory_order_release);
    }
    // Done after the lock is released, because deleting a recorded picture can destroy its cloned
    // objects through this same function, which would lock the mutex a second time.
    delete obj;
}

void RegisterDC(DeviceContext* dc)
{
    std::lock_guard lock(gRegistryMutex);
    LiveDCs().insert(dc);
}

// Works like IsLiveObject but remembers a single context per thread, which suits runs of calls on
// the same one. A null handle is rejected first, so the initial null entry cannot match.
bool IsLiveDC(const DeviceContext* dc)
{
    if (!dc)
        return false;
    LiveMemory& memory = tLive;
    if (memory.dc == dc && memory.dcStamp == gDCRemovals.load(std::memory_order_acquire))
        return true;
    std::lock_guard lock(gRegistryMutex);
    if (LiveDCs().count(dc) == 0)
        return false;
    memory.dc = dc;
    memory.dcStamp = gDCRemovals.load(std::memory_order_relaxed);
    return true;
}

// Removes the context from the registry without freeing it; the memory remains the caller's
// concern.
void UnregisterDC(DeviceContext* dc)
{
    std::lock_guard lock(gRegistryMutex);
    LiveDCs().erase(dc);
    gDCRemovals.fetch_add(1, std::memory_order_release);
}

// Turns a handle into a usable pointer, or null when it is null or no longer live. Callers test
// the result before touching the context.
DeviceContext* CheckDC(HDC hdc)
{
    return IsLiveDC(hdc) ? hdc : nullptr;
}

BrushObject::~BrushObject()
{
    if (pattern)
        cairo_surface_destroy(pattern);
}

BitmapObject::~BitmapObject()
{
    if (surface)
        cairo_surface_destroy(surface);
}

// DIB memory holds 32-bit pixels in the same byte order as Cairo's RGB24,
// rows bottom-up unless the header's height was negative.
void BitmapObject::SyncFromDib()
{
    // Ordinary bitmaps have no separate pixel memory, so callers may call this without asking what
    // kind they hold.
    if (!dib || !surface)
        return;
    // Cairo requires a flush before its pixels are touched directly, and a mark_dirty after they
    // were changed, or it may go on using stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
    {
        // The surface runs top-down. In a bottom-up DIB of height 4, surface row 0 therefore comes
        // from memory row 3.
        const int srcRow = topDown ? y : height - 1 - y;
        const unsigned char* src = dibMemory.data() + static_cast<size_t>(srcRow) * dibStride;
        auto* dst = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x)
        {
            if (bitsPixel == 32)
            {
                uint32_t v;
                std::memcpy(&v, src + 4 * x, 4);
                // The fourth byte of a 32-bit DIB pixel is whatever the program left there, so it
                // is replaced with 0xFF.
                dst[x] = v | 0xFF000000u;
            }
            else
            {
                const unsigned char* p = src + 3 * x;
                // Memory order is blue, green, red: the bytes 10 20 30 (hex) become 0xFF302010.
                dst[x] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
            }
        }
    }
    cairo_surface_mark_dirty(surface);
}

// The reverse of SyncFromDib, for making drawn pixels visible through the program's pointer. The
// surface is only read, so it is not marked dirty.
void BitmapObject::SyncToDib()
{
    if (!dib || !surface)
        return;
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
    {
        const int dstRow = topDown ? y : height - 1 - y;
        unsigned char* dst = dibMemory.data() + static_cast<size_t>(dstRow) * dibStride;
        auto* src = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x)
        {
            if (bitsPixel == 32)
            {
                // The unused top byte is written as zero, so a round trip through the surface does
                // not preserve what the program had stored in it.
                const uint32_t v = src[x] & 0x00FFFFFFu;
                std::memcpy(dst + 4 * x, &v, 4);
            }
            else
            {
                dst[3 * x] = src[x] & 0xFF;
                dst[3 * x + 1] = (src[x] >> 8) & 0xFF;
                dst[3 * x + 2] = (src[x] >> 16) & 0xFF;
            }
        }
    }
}

// Takes over the region: it is destroyed along with the clip, so the caller must not destroy it as
// well.
ClipRegion MakeClip(cairo_region_t* owned)
{
    return ClipRegion(owned, cairo_region_destroy);
}
// Copies first, so the caller keeps its own region and later changes to one do not reach the
// other.
ClipRegion CopyClip(const cairo_region_t* r)
{
    return MakeClip(cairo_region_copy(r));
}

// ---- stock objects -----------------------------------------------------------

namespace
{

GdiObject* MakeStockPen(int style, COLORREF color, bool dcPen = false)
{
    auto* p = new PenObject();
    p->style = style;
    p->color = color;
    p->dcPen = dcPen;
    p->stock = true;
    RegisterObject(p);
    return p;
}

GdiObject* MakeStockBrush(UINT style, COLORREF color, bool dcBrush = false)
{
    auto* b = new BrushObject();
    b->style = style;
    b->color = color;
    b->dcBrush = dcBrush;
    b->stock = true;
    RegisterObject(b);
    return b;
}

// Builds a new object on each call; GetStockObject is what makes it shared. Indices with no case
// give null.
GdiObject* MakeStock(int index)
{
    switch (index)
    {
    case WHITE_BRUSH:
        return MakeStockBrush(BS_SOLID, RGB(255, 255, 255));
    case LTGRAY_BRUSH:
        return MakeStockBrush(BS_SOLID, RGB(192, 192, 192));
    case GRAY_BRUSH:
        return MakeStockBrush(BS_SOLID, RGB(128, 128, 128));
    case DKGRAY_BRUSH:
        return MakeStockBrush(BS_SOLID, RGB(64, 64, 64));
    case BLACK_BRUSH:
        return MakeStockBrush(BS_SOLID, RGB(0, 0, 0));
    case NULL_BRUSH:
        return MakeStockBrush(BS_NULL, 0);
    case WHITE_PEN:
        return MakeStockPen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN:
        return MakeStockPen(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN:
        return MakeStockPen(PS_NULL, 0);
    case DC_BRUSH:
        // The same solid white as WHITE_BRUSH; the dcBrush flag is what tells the two apart.
        return MakeStockBrush(BS_SOLID, RGB(255, 255, 255), true);
    case DC_PEN:
        return MakeStockPen(PS_SOLID, 0, true);
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT:
    case DEFAULT_GUI_FONT:
    {
        // Fonts are built elsewhere, so only the stock mark is added here, which keeps
        // DeleteObject from freeing them.
        GdiObject* f = CreateStockFont(index);
        if (f)
            f->stock = true;
        return f;
    }
    default:
        return nullptr;
    }
}

// The classic scheme; indices are the COLOR_* values.
constexpr std::array<COLORREF, 31> kSysColors = {
    RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128),
    RGB(212, 208, 200), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255), RGB(212, 208, 200),
    RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
    RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
    RGB(255, 255, 225), RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240),
    RGB(192, 192, 192), RGB(10, 36, 106),   RGB(212, 208, 200)};

} // namespace

HGDIOBJ GetStockObject(int index)
{
    // Holding one object per index means equal indices give equal handles, and AddObjectBytes
    // relies on that to turn a stock handle back into its index.
    static std::array<GdiObject*, 20> table{};
    static std::mutex m;
    if (index < 0 || index >= static_cast<int>(table.size()))
        return nullptr;
    // Held while the object is built, so two threads cannot both create it. Registration takes
    // gRegistryMutex inside this lock, and that order must not be reversed elsewhere.
    std::lock_guard lock(m);
    if (!table[index])
        table[index] = MakeStock(index);
    return table[index];
}

COLORREF GetSysColor(int index)
{
    if (index < 0 || index >= static_cast<int>(kSysColors.size()))
        return 0;
    return kSysColors[index];
}

// These brushes are marked as stock too, yet they live in their own table, so searching
// GetStockObject's indices does not find them.
HBRUSH GetSysColorBrush(int index)
{
    static std::array<GdiObject*, kSysColors.size()> brushes{};
    static std::mutex m;
    if (index < 0 || index >= static_cast<int>(kSysColors.size()))
        return nullptr;
    std::lock_guard lock(m);
    if (!brushes[index])
        brushes[index] = MakeStockBrush(BS_SOLID, kSysColors[index]);
    return brushes[index];
}

// ---- pens and brushes --------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color)
{
    if (style < PS_SOLID || style > PS_INSIDEFRAME)
        return nullptr;
    auto* p = new PenObject();
    p->style = style;
    // A negative width is treated as 0. Only widths above 1 make the pen geometric, so 0 and 1
    // both stay cosmetic.
    p->width = width < 0 ? 0 : width;
    p->color = ColorOnly(color);
    p->geometric = p->width > 1;
    RegisterObject(p);
    return p;
}

HPEN CreatePenIndirect(const LOGPEN* lp)
{
    if (!lp)
        return nullptr;
    return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount,
                  const DWORD* styles)
{
    if (!brush)
        return nullptr;
    const int kind = static_cast<int>(style) & PS_STYLE_MASK;
    const bool geometric = (style & PS_TYPE_MASK) == static_cast<DWORD>(PS_GEOMETRIC);
    // A cosmetic pen must have width 1, a user style needs at least one entry, and PS_ALTERNATE
    // exists for cosmetic pens only. More than 16 style entries are refused for any kind.
    if (kind > PS_ALTERNATE || (!geometric && width != 1) ||
        (kind == PS_USERSTYLE && (!styles || styleCount == 0)) ||
        (kind == PS_ALTERNATE && geometric) || styleCount > 16)
        return nullptr;
    auto* p = new PenObject();
    p->type = OBJ_EXTPEN;
    p->extended = true;
    p->style = kind;
    p->width = static_cast<int>(width);
    p->geometric = geometric;
    p->endcap = static_cast<int>(style) & PS_ENDCAP_MASK;
    p->join = static_cast<int>(style) & PS_JOIN_MASK;
    p->color = brush->lbStyle == BS_NULL ? 0 : ColorOnly(brush->lbColor);
    // A null brush makes the pen draw nothing, whatever line style was asked for.
    if (brush->lbStyle == BS_NULL)
        p->style = PS_NULL;
    if (kind == PS_USERSTYLE)
        p->userStyle.assign(styles, styles + styleCount);
    RegisterObject(p);
    return p;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* b = new BrushObject();
    b->style = BS_SOLID;
    b->color = ColorOnly(color);
    RegisterObject(b);
    return b;
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color)
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return nullptr;
    auto* b = new BrushObject();
    b->style = BS_HATCHED;
    b->hatch = hatch;
    b->color = ColorOnly(color);
    RegisterObject(b);
    return b;
}

// The brush gets its own copy of the pixels, so the bitmap can be changed or deleted afterwards
// without affecting it.
HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    auto* bm = As<BitmapObject>(bitmap, OBJ_BITMAP);
    if (!bm || !bm->surface)
        return nullptr;
    // The program may have written to the DIB memory since the last synchronisation; without this
    // the pattern would show the older surface.
    bm->SyncFromDib();
    auto* b = new BrushObject();
    b->style = BS_PATTERN;
    b->pattern = cairo_image_surface_create(CAIRO_FORMAT_RGB24, bm->width, bm->height);
    cairo_t* cr = cairo_create(b->pattern);
    cairo_set_source_surface(cr, bm->surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    RegisterObject(b);
    return b;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb)
{
    if (!lb)
        return nullptr;
    switch (lb->lbStyle)
    {
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    case BS_HATCHED:
        return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
        // For this style the lbHatch field carries a bitmap handle instead of a hatch index.
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_NULL:
    {
        auto* b = new BrushObject();
        b->style = BS_NULL;
        RegisterObject(b);
        return b;
    }
    default:
        return nullptr;
    }
}

// ---- bitmaps -------------------------------------------------------------------

namespace
{

BitmapObject* NewBitmap(int width, int height, int bitsPixel)
{
    // The upper limit also keeps the later row-size sums within int: 32767 pixels of 32 bits are
    // 1,048,544 bits.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo reports failure through an error surface, not a null pointer, so the status has to be
    // checked and the surface still released.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(s);
        return nullptr;
    }
    auto* bm = new BitmapObject();
    bm->width = width;
    bm->height = height;
    bm->bitsPixel = bitsPixel;
    bm->surface = s;
    RegisterObject(bm);
    return bm;
}

void FillSurface(cairo_surface_t* s, COLORREF c)
{
    cairo_t* cr = cairo_create(s);
    SetSourceColor(cr, c);
    // SOURCE replaces the old pixels instead of blending with them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
}

} // namespace

// The context is only checked for being live; the bitmap has 32 bits per pixel whatever the
// context is.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return nullptr;
    BitmapObject* bm = NewBitmap(width, height, 32);
    if (bm)
        FillSurface(bm->surface, RGB(0, 0, 0));
    return bm;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 24 && bitsPerPixel != 32))
        return nullptr;
    BitmapObject* bm = NewBitmap(width, height, static_cast<int>(bitsPerPixel));
    if (!bm)
        return nullptr;
    // Gives defined black pixels when the caller passes no bits.
    FillSurface(bm->surface, RGB(0, 0, 0));
    if (!bits)
        return bm;
    // Device-dependent rows are padded to 16 bits, top-down.
    const int rowBytes = ((width * static_cast<int>(bitsPerPixel) + 15) / 16) * 2;
    auto* src = static_cast<const unsigned char*>(bits);
    cairo_surface_flush(bm->surface);
    unsigned char* data = cairo_image_surface_get_data(bm->surface);
    const int stride = cairo_image_surface_get_stride(bm->surface);
    for (int y = 0; y < height; ++y)
    {
        // Ten 1-bit pixels take ((10 + 15) / 16) * 2 = 2 bytes per row, so row 3 starts at byte 6.
        const unsigned char* row = src + static_cast<size_t>(y) * rowBytes;
        auto* dst = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x)
        {
            uint32_t v = 0;
            // The leftmost pixel is the highest bit: x = 10 tests 0x20 in row[1]. Set bits become
            // white and clear bits black.
            if (bitsPerPixel == 1)
                v = (row[x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
            else if (bitsPerPixel == 24)
                v = (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
            else
                std::memcpy(&v, row + 4 * x, 4);
            dst[x] = 0xFF000000u | (v & 0xFFFFFF);
        }
    }
    cairo_surface_mark_dirty(bm->surface);
    return bm;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, void* section, DWORD)
{
    // Cleared before any check, so each failing return leaves the caller with a null pointer.
    if (bits)
        *bits = nullptr;
    if (!info || section || usage != DIB_RGB_COLORS)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth <= 0 ||
        h.biHeight == 0)
        return nullptr;
    const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    BitmapObject* bm = NewBitmap(h.biWidth, height, h.biBitCount);
    if (!bm)
        return nullptr;
    // The DIB fields must be set before SyncFromDib, which does nothing unless dib is true and
    // needs the stride and row order.
    bm->dib = true;
    bm->topDown = h.biHeight < 0;
    // DIB rows are padded to 32 bits: five 24-bit pixels are 120 bits, giving ((120 + 31) / 32) *
    // 4 = 16 bytes.
    bm->dibStride = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
    // The program receives a pointer into this vector, so it must not be resized while the bitmap
    // exists.
    bm->dibMemory.assign(static_cast<size_t>(bm->dibStride) * height, 0);
    bm->header = h;
    bm->SyncFromDib();
    if (bits)
        *bits = bm->dibMemory.data();
    return bm;
}

// ---- selection, deletion, queries --------------------------------------------------

DWORD GetObjectType(HGDIOBJ obj)
{
    return IsLiveObject(obj) ? obj->type : 0;
}

DWORD GetObjectType(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return 0;
    switch (dc->kind)
    {
    case DcKind::Memory:
        return OBJ_MEMDC;
    case DcKind::Metafile:
        return OBJ_ENHMETADC;
    default:
        return OBJ_DC;
    }
}

BOOL DeleteObject(HGDIOBJ obj)
{
    if (!IsLiveObject(obj))
        return FALSE;
    // Deleting a stock object counts as success but leaves it in place, since others share it.
    if (obj->stock)
        return TRUE;
    // An object still selected somewhere is kept, and the caller has to deselect it before trying
    // again.
    if (obj->selections > 0)
        return FALSE;
    DestroyObject(obj);
    return TRUE;
}

int GetObjectA(HGDIOBJ obj, int size, void* out)
{
    if (!IsLiveObject(obj))
        return 0;
    // A null buffer asks for the size, a buffer that is too small gives 0, and otherwise the whole
    // structure is copied.
    auto copyOut = [&](const auto& value) -> int
    {
        const int n = static_cast<int>(sizeof(value));
        if (!out)
            return n;
        if (size < n)
            return 0;
        std::memcpy(out, &value, sizeof(value));
        return n;
    };
    switch (obj->type)
    {
    case OBJ_PEN:
    {
        auto* p = static_cast<PenObject*>(obj);
        LOGPEN lp;
        lp.lopnStyle = static_cast<UINT>(p->style);
        lp.lopnWidth.x = p->width;
        lp.lopnColor = p->color;
        return copyOut(lp);
    }
    case OBJ_EXTPEN:
    {
        auto* p = static_cast<PenObject*>(obj);
        EXTLOGPEN ep;
        ep.elpPenStyle =
            static_cast<DWORD>(p->style | p->endcap | p->join | (p->geometric ? PS_GEOMETRIC : 0));
        ep.elpWidth = static_cast<DWORD>(p->width);
        ep.elpBrushStyle = p->style == PS_NULL ? BS_NULL : BS_SOLID;
        ep.elpColor = p->color;
        ep.elpNumEntries = static_cast<DWORD>(p->userStyle.size());
        return copyOut(ep);
    }
    case OBJ_BRUSH:
    {
        auto* b = static_cast<BrushObject*>(obj);
        LOGBRUSH lb;
        lb.lbStyle = b->style;
        lb.lbColor = b->color;
        lb.lbHatch = static_cast<ULONG_PTR>(b->hatch);
        return copyOut(lb);
    }
    case OBJ_BITMAP:
    {
        auto* bm = static_cast<BitmapObject*>(obj);
        BITMAP info;
        info.bmWidth = bm->width;
        info.bmHeight = bm->height;
        info.bmPlanes = 1;
        info.bmBitsPixel = static_cast<WORD>(bm->bitsPixel);
        // The two kinds pad differently: three 24-bit pixels take 10 bytes in an ordinary bitmap
        // and 12 in a DIB.
        info.bmWidthBytes = bm->dib ? bm->dibStride : ((bm->width * bm->bitsPixel + 15) / 16) * 2;
        info.bmBits = bm->dib ? bm->dibMemory.data() : nullptr;
        // The longer structure is given only when the buffer has room for it; a size query or a
        // smaller buffer gets the plain BITMAP.
        if (bm->dib && out && size >= static_cast<int>(sizeof(DIBSECTION)))
        {
            DIBSECTION ds;
            ds.dsBm = info;
            ds.dsBmih = bm->header;
            return copyOut(ds);
        }
        return copyOut(info);
    }
    default:
        break;
    }
    if (obj->type == OBJ_FONT)
        return GetFontObject(obj, size, out, false);
    return 0;
}

// Fonts are the one kind whose structure depends on the character width, so the rest goes to
// GetObjectA.
int GetObjectW(HGDIOBJ obj, int size, void* out)
{
    if (IsLiveObject(obj) && obj->type == OBJ_FONT)
        return GetFontObject(obj, size, out, true);
    return GetObjectA(obj, size, out);
}

// Gives a replayable recording its own copy of an object, so that later changes to the original,
// or its deletion, do not reach the recorded calls. Stock objects and other contexts need no copy
// and get the same handle back.
GdiObject* CloneForRecording(DeviceContext* dc, GdiObject* obj)
{
    if (!obj || obj->stock || !dc->recorder || !dc->recorder->replayable)
        return obj;
    GdiObject* copy = nullptr;
    if (auto* p = AsPen(obj))
    {
        auto* c = new PenObject();
        c->type = p->type;
        c->style = p->style;
        c->width = p->width;
        c->color = p->color;
        c->extended = p->extended;
        c->geometric = p->geometric;
        c->endcap = p->endcap;
        c->join = p->join;
        c->userStyle = p->userStyle;
        copy = c;
    }
    else if (auto* b = As<BrushObject>(obj, OBJ_BRUSH))
    {
        auto* c = new BrushObject();
        c->style = b->style;
        c->color = b->color;
        c->hatch = b->hatch;
        // The pixels are shared by reference count; each brush's destructor gives up one
        // reference.
        c->pattern = b->pattern ? cairo_surface_reference(b->pattern) : nullptr;
        copy = c;
    }
    else if (auto* r = As<RegionObject>(obj, OBJ_REGION))
    {
        auto* c = new RegionObject();
        cairo_region_union(c->region, r->region);
        copy = c;
    }
    else
    {
        // Kinds that cannot be copied here, such as bitmaps, are returned as they are and not
        // added to the clones.
        copy = obj->type == OBJ_FONT ? CloneFont(obj) : nullptr;
        if (!copy)
            return obj;
        dc->recorder->clones.push_back(copy);
        return copy;
    }
    RegisterObject(copy);
    // The recorder now owns the copy, and FinishRecording's deleter destroys it with the
    // recording.
    dc->recorder->clones.push_back(copy);
    return copy;
}

} // namespace win
