/*
 * Implements GDI-style device contexts and clip regions on top of cairo. A call normally resolves
 * its handle with CheckDC, records itself if the context is recording, and then reads or changes
 * the state in `st`, which SaveDC and RestoreDC copy as a whole. The surface and its size sit
 * outside `st`, so a change of bitmap has to set them again through SelectBitmapSurface. The user
 * clip is held in device coordinates and is cut down by the system clip and the surface bounds
 * only when a result is needed. Contexts are built by NewDC and taken apart by FreeDC.
 */
#include "gdi_internal.h"
#include "gdi_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace win
{

DeviceContext::DeviceContext()
{
    cairo_matrix_init_identity(&base);
}

DeviceContext::~DeviceContext()
{
    kept.busy = false;
    DropKeptContext(this);
    // Only an owned surface is released here. A memory DC borrows the surface of its selected
    // bitmap, which has to outlive the DC.
    if (ownsSurface && surface)
        cairo_surface_destroy(surface);
}

namespace
{

// Built once, on the first call, and shared by the memory DCs that have no bitmap of their own
// yet. The stock flag exempts it from the rule that a bitmap belongs to one DC: its selectedIn
// stays null.
GdiObject* StockBitmap()
{
    static GdiObject* bitmap = []
    {
        HBITMAP b = CreateBitmap(1, 1, 1, 1, nullptr);
        b->stock = true;
        return b;
    }();
    return bitmap;
}

// Passing true for owns hands one cairo reference to the DC, which gives it back at the next
// SetSurface or on destruction. The kept context is dropped before the surface is swapped, so
// drawing can't go on through a context made for the old one. A null surface is accepted.
void SetSurface(DeviceContext* dc, cairo_surface_t* s, bool owns)
{
    DropKeptContext(dc);
    if (dc->ownsSurface && dc->surface)
        cairo_surface_destroy(dc->surface);
    dc->surface = s;
    dc->ownsSurface = owns;
    dc->imageSurface = s && cairo_surface_get_type(s) == CAIRO_SURFACE_TYPE_IMAGE;
}

// The bitmap keeps ownership of its surface. Width and height must follow the bitmap because
// DeviceBounds and the clip results are computed from them.
void SelectBitmapSurface(DeviceContext* dc, BitmapObject* bm)
{
    SetSurface(dc, bm->surface, false);
    dc->width = bm->width;
    dc->height = bm->height;
}

// Classifies by rectangle count, so an L-shaped area, which needs two rectangles, is
// COMPLEXREGION.
int RegionType(const cairo_region_t* r)
{
    const int n = cairo_region_num_rectangles(r);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The caller owns the returned region. Negative sizes are clamped to 0 and give an empty region.
cairo_region_t* DeviceBounds(DeviceContext* dc)
{
    cairo_rectangle_int_t all{0, 0, std::max(dc->width, 0), std::max(dc->height, 0)};
    return cairo_region_create_rectangle(&all);
}

// Maps two opposite corners and sorts them afterwards, since a mapping can flip an axis. If y is
// flipped, (0,0)-(10,10) maps to (0,0) and (10,-10), which becomes x 0, y -10, width 10, height
// 10; without the sorting the height would be negative.
cairo_rectangle_int_t LogicalRectToDevice(DeviceContext* dc, int l, int t, int r, int b)
{
    POINT a = MapLPtoDP(dc->st, {l, t});
    POINT c = MapLPtoDP(dc->st, {r, b});
    const int x0 = std::min(a.x, c.x), x1 = std::max(a.x, c.x);
    const int y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

// Gives the DC its default pen, brush and font, but no bitmap, surface or size. Those are left to
// the creating function.
DeviceContext* NewDC(DcKind kind)
{
    auto* dc = new DeviceContext();
    dc->kind = kind;
    dc->st.pen = ObjRef(GetStockObject(BLACK_PEN));
    dc->st.brush = ObjRef(GetStockObject(WHITE_BRUSH));
    dc->st.font = ObjRef(GetStockObject(SYSTEM_FONT));
    RegisterDC(dc);
    return dc;
}

// Common end of a DC's life, reached from ReleaseDC and DeleteDC. The DC leaves the registry
// first, then gives up its print job, recorded clones and bitmap while its fields are still
// intact, and is deleted last.
void FreeDC(DeviceContext* dc)
{
    UnregisterDC(dc);
    if (dc->job && dc->job->started && dc->surface)
    {
        // A job never ended leaves no half-written file behind.
        cairo_surface_finish(dc->surface);
        // Finishing the surface comes before the removal, because cairo may still write output
        // while it finishes.
        std::remove(dc->job->output.c_str());
    }
    if (dc->recorder)
    {
        // The current and saved states hold references to selected objects. Clearing them first
        // lets clones used only by this DC reach zero selections and be destroyed in the loop; a
        // clone still selected elsewhere is left alive.
        dc->st = DcState{};
        dc->saved.clear();
        for (GdiObject* c : dc->recorder->clones)
            if (IsLiveObject(c) && c->selections == 0)
                DestroyObject(c);
        dc->recorder->clones.clear();
    }
    // Hands the bitmap back. If selectedIn kept pointing at the deleted DC, SelectObject would
    // refuse the bitmap for other DCs.
    if (auto* bm = As<BitmapObject>(dc->st.bitmap.get(), OBJ_BITMAP))
    {
        bm->SyncToDib();
        if (bm->selectedIn == dc)
            bm->selectedIn = nullptr;
    }
    delete dc;
}

// Call before drawing and pair with EndDraw, so that a bitmap's surface and its DIB bits are
// brought into step on both sides of the drawing. Both do nothing for a DC without a bitmap.
void BeginDraw(DeviceContext* dc)
{
    if (auto* bm = As<BitmapObject>(dc->st.bitmap.get(), OBJ_BITMAP))
        bm->SyncFromDib();
}

void EndDraw(DeviceContext* dc)
{
    if (auto* bm = As<BitmapObject>(dc->st.bitmap.get(), OBJ_BITMAP))
        bm->SyncToDib();
}

// ---- creation ----------------------------------------------------------------------

HDC GetWindowDCInternal(HWND hwnd, bool client)
{
    // A null hwnd stands for the screen. The geometry is queried before the DC is created, so a
    // failed query leaves nothing to clean up.
    WindowGeometry g;
    if (!QueryWindowGeometry(hwnd, g))
        return nullptr;
    DeviceContext* dc = NewDC(hwnd ? DcKind::Window : DcKind::Screen);
    dc->hwnd = hwnd;
    // The surface is requested at full window size even for a client DC, because both kinds of
    // window DC draw on the same window area.
    cairo_surface_t* s = hwnd ? WindowSurface(hwnd, g.width, g.height) : ScreenSurface();
    // SetSurface is told that the DC owns the surface, so an extra reference is taken here.
    // Without it, freeing the DC would release a reference that belongs to someone else.
    SetSurface(dc, cairo_surface_reference(s), true);
    if (client)
    {
        // A client DC shifts its origin instead of using a smaller surface. With the client area
        // at (4,23), device point (0,0) lands on surface point (4,23), and the client size set
        // below keeps the bounds inside the client area.
        cairo_matrix_init_translate(&dc->base, g.client.x, g.client.y);
        dc->width = g.clientSize.cx;
        dc->height = g.clientSize.cy;
    }
    else
    {
        dc->width = g.width;
        dc->height = g.height;
    }
    return dc;
}

HDC GetDC(HWND hwnd)
{
    return GetWindowDCInternal(hwnd, true);
}
HDC GetWindowDC(HWND hwnd)
{
    return GetWindowDCInternal(hwnd, false);
}

int ReleaseDC(HWND, HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    // Only DCs of the kinds made by GetDC and GetWindowDC are accepted; memory, info and printer
    // DCs yield 0 and stay alive. The window argument is ignored.
    if (!dc || (dc->kind != DcKind::Window && dc->kind != DcKind::Screen))
        return 0;
    // Pending cairo drawing is pushed to the surface before the DC goes away, since the surface
    // itself can live on.
    if (dc->surface)
        cairo_surface_flush(dc->surface);
    FreeDC(dc);
    return 1;
}

HWND WindowFromDC(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    return dc ? dc->hwnd : nullptr;
}

HDC CreateCompatibleDC(HDC hdc)
{
    // A null handle is valid and leaves the default resolution, while a non-null handle that fails
    // the check makes the call fail.
    DeviceContext* ref = hdc ? CheckDC(hdc) : nullptr;
    if (hdc && !ref)
        return nullptr;
    DeviceContext* dc = NewDC(DcKind::Memory);
    if (ref)
    {
        dc->dpiX = ref->dpiX;
        dc->dpiY = ref->dpiY;
    }
    auto* bm = static_cast<BitmapObject*>(StockBitmap());
    // The DC starts on the 1x1 stock bitmap, so it has a surface at once, but its bounds clip to a
    // single pixel until a real bitmap is selected.
    dc->st.bitmap = ObjRef(bm);
    SelectBitmapSurface(dc, bm);
    return dc;
}

HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR, const void* devmode)
{
    // The comparison is exact and case-sensitive. With no driver name the display is chosen only
    // if the device name is null too; a null driver with a named device goes to the printer path.
    const bool display = driver ? std::string_view(driver) == "DISPLAY" : device == nullptr;
    if (!display)
        return CreatePrinterDC(device, devmode, true);
    // The display variant has a size for capability queries but no surface.
    DeviceContext* dc = NewDC(DcKind::Info);
    dc->width = kScreenWidth;
    dc->height = kScreenHeight;
    return dc;
}

BOOL DeleteDC(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    if (dc->kind == DcKind::Window || dc->kind == DcKind::Screen)
    {
        // A DC marked as a paint DC can't be deleted this way. Other window and screen DCs can,
        // with the same effect as releasing them but without the flush.
        if (dc->paintDC)
            return FALSE;
    }
    FreeDC(dc);
    return TRUE;
}

// ---- state stack -------------------------------------------------------------------

int SaveDC(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return 0;
    // A recorded call is kept in up to three forms: a line of log text, a closure that repeats the
    // call on a target DC, and encoded bytes.
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("SaveDC"));
        AddReplay(dc, [](HDC t) { SaveDC(t); });
        AddCallBytes(dc, CallBytes(call_op::SaveDC));
    }
    // The copy includes the object references, so saved objects stay selected while on the stack.
    // The returned depth counts from 1 and can be passed to RestoreDC as it is.
    dc->saved.push_back(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDC)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    const int depth = static_cast<int>(dc->saved.size());
    // Positive values name a level, negative ones count back from the top. At depth 3, -1 gives
    // level 3 and -3 gives level 1; 0 stays 0 and is rejected below.
    const int target = savedDC < 0 ? depth + savedDC + 1 : savedDC;
    if (target < 1 || target > depth)
        return FALSE;
    GDI_RECORD(dc, RestoreDC, savedDC);
    GdiObject* oldBitmap = dc->st.bitmap.get();
    // The state is copied out before the stack shrinks, because the resize removes the target
    // level along with those above it. Restoring level 1 of 3 leaves the stack empty.
    dc->st = dc->saved[target - 1];
    dc->saved.resize(target - 1);
    // The restored state brings back only the reference to the bitmap. Surface, size and
    // selectedIn have to be moved over by hand when the bitmap differs.
    if (dc->kind == DcKind::Memory && dc->st.bitmap.get() != oldBitmap)
    {
        if (auto* old = As<BitmapObject>(oldBitmap, OBJ_BITMAP))
        {
            old->SyncToDib();
            if (old->selectedIn == dc)
                old->selectedIn = nullptr;
        }
        if (auto* bm = As<BitmapObject>(dc->st.bitmap.get(), OBJ_BITMAP))
        {
            bm->selectedIn = bm->stock ? nullptr : dc;
            SelectBitmapSurface(dc, bm);
        }
    }
    return TRUE;
}

// ---- selection -------------------------------------------------------------------------

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !IsLiveObject(obj))
        return nullptr;
    // A region fills no slot in the DC: it is copied into the clip, and the region type comes back
    // as a number cast to a handle instead of a previous object.
    if (obj->type == OBJ_REGION)
        return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(SelectClipRgn(hdc, obj)));
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("SelectObject", static_cast<const GdiObject*>(obj)));
        // Replay selects a clone, so that changing or deleting the caller's object later doesn't
        // alter the recording.
        GdiObject* held = CloneForRecording(dc, obj);
        AddReplay(dc, [held](HDC t) { SelectObject(t, held); });
        CallBytes call(call_op::SelectObject);
        // The byte form is added only if the object could be encoded; the log and replay forms are
        // kept either way.
        if (AddObjectBytes(call, obj))
            AddCallBytes(dc, call);
    }
    ObjRef* slot = nullptr;
    switch (obj->type)
    {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        slot = &dc->st.pen;
        break;
    case OBJ_BRUSH:
        slot = &dc->st.brush;
        break;
    case OBJ_FONT:
        slot = &dc->st.font;
        break;
    case OBJ_BITMAP:
    {
        if (dc->kind != DcKind::Memory)
            return nullptr;
        auto* bm = static_cast<BitmapObject*>(obj);
        // A bitmap can be selected into one DC at a time. Selecting it again into the DC that
        // already holds it is allowed.
        if (bm->selectedIn && bm->selectedIn != dc)
            return nullptr;
        GdiObject* previous = dc->st.bitmap.get();
        if (auto* old = As<BitmapObject>(previous, OBJ_BITMAP))
        {
            // The outgoing bitmap is synced and released before the new one is claimed. When both
            // are the same bitmap, selectedIn is cleared here and set again below, so it ends up
            // correct.
            old->SyncToDib();
            if (old->selectedIn == dc)
                old->selectedIn = nullptr;
        }
        bm->selectedIn = bm->stock ? nullptr : dc;
        bm->SyncFromDib();
        dc->st.bitmap = ObjRef(bm);
        SelectBitmapSurface(dc, bm);
        return previous;
    }
    default:
        return nullptr;
    }
    // The old object is read before the slot is overwritten, so the caller can select it again
    // later.
    GdiObject* previous = slot->get();
    *slot = ObjRef(obj);
    return previous;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return nullptr;
    switch (type)
    {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        return dc->st.pen.get();
    case OBJ_BRUSH:
        return dc->st.brush.get();
    case OBJ_FONT:
        return dc->st.font.get();
    case OBJ_BITMAP:
        return dc->st.bitmap.get();
    default:
        return nullptr;
    }
}

// Keeps only the low 24 bits, so 0x01FF0000 is stored as 0x00FF0000, while the recording receives
// the value as passed. Returns the previous colour.
COLORREF SetDCBrushColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return CLR_INVALID;
    GDI_RECORD(dc, SetDCBrushColor, static_cast<unsigned>(color));
    const COLORREF old = dc->st.dcBrushColor;
    dc->st.dcBrushColor = color & 0xFFFFFF;
    return old;
}

// Masks and records in the same way as SetDCBrushColor, on a separate field.
COLORREF SetDCPenColor(HDC hdc, COLORREF color)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return CLR_INVALID;
    GDI_RECORD(dc, SetDCPenColor, static_cast<unsigned>(color));
    const COLORREF old = dc->st.dcPenColor;
    dc->st.dcPenColor = color & 0xFFFFFF;
    return old;
}

// ---- attributes ----------------------------------------------------------------------------

#define GDI_ATTRIBUTE(Type, SetName, GetName, field, invalid, check)                               \
    Type SetName(HDC hdc, Type value)                                                              \
    {                                                                                              \
        DeviceContext* dc = CheckDC(hdc);                                                          \
        if (!dc || !(check))                                                                       \
            return invalid;                                                                        \
        GDI_RECORD(dc, SetName, value);                                                            \
        const Type old = dc->st.field;                                                             \
        dc->st.field = value;                                                                      \
        return old;                                                                                \
    }                                                                                              \
    Type GetName(HDC hdc)                                                                          \
    {                                                                                              \
        DeviceContext* dc = CheckDC(hdc);                                                          \
        return dc ? dc->st.field : invalid;                                                        \
    }

// Each use of the macro defines a setter and a getter for one field of the state. A value that
// fails the check is neither recorded nor stored, and the setter returns the invalid marker
// instead of the old value. The two colours are checked for nothing and are stored unmasked,
// unlike the DC pen and brush colours.
GDI_ATTRIBUTE(COLORREF, SetTextColor, GetTextColor, textColor, CLR_INVALID, true)
GDI_ATTRIBUTE(COLORREF, SetBkColor, GetBkColor, bkColor, CLR_INVALID, true)
GDI_ATTRIBUTE(int, SetBkMode, GetBkMode, bkMode, 0, value == TRANSPARENT || value == OPAQUE)
GDI_ATTRIBUTE(int, SetROP2, GetROP2, rop2, 0, value >= R2_BLACK && value <= R2_WHITE)
GDI_ATTRIBUTE(int, SetPolyFillMode, GetPolyFillMode, polyFillMode, 0,
              value == ALTERNATE || value == WINDING)
GDI_ATTRIBUTE(int, SetStretchBltMode, GetStretchBltMode, stretchMode, 0,
              value >= BLACKONWHITE && value <= HALFTONE)
GDI_ATTRIBUTE(int, SetArcDirection, GetArcDirection, arcDirection, 0,
              value == AD_COUNTERCLOCKWISE || value == AD_CLOCKWISE)

#undef GDI_ATTRIBUTE

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    // The recording gets a null pointer for the old origin, because replay may run after the
    // caller's POINT is gone and must not write to it.
    GDI_RECORD(dc, SetBrushOrgEx, x, y, static_cast<POINT*>(nullptr));
    if (old)
        *old = dc->st.brushOrg;
    dc->st.brushOrg = {x, y};
    return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, POINT* pt)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !pt)
        return FALSE;
    *pt = dc->st.brushOrg;
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* pt)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !pt)
        return FALSE;
    *pt = dc->st.current;
    return TRUE;
}

// ---- device capabilities ------------------------------------------------------------------------

int GetDeviceCaps(HDC hdc, int index)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return 0;
    // A metafile DC answers for its reference device, provided that DC still exists. TECHNOLOGY is
    // excepted so that callers can still tell they are talking to a metafile.
    if (dc->kind == DcKind::Metafile && dc->reference && IsLiveDC(dc->reference) &&
        index != TECHNOLOGY)
        return GetDeviceCaps(dc->reference, index);
    const bool printer = dc->technology == DT_RASPRINTER;
    const int pixelsX =
        printer ? dc->width : (dc->kind == DcKind::Memory ? kScreenWidth : std::max(dc->width, 1));
    const int pixelsY =
        printer ? dc->height
                : (dc->kind == DcKind::Memory ? kScreenHeight : std::max(dc->height, 1));
    // Window and memory DCs report the screen's resolution, not their own size: a window 300
    // pixels wide still yields kScreenWidth for HORZRES.
    const int resX =
        (dc->kind == DcKind::Window || dc->kind == DcKind::Memory) ? kScreenWidth : pixelsX;
    const int resY =
        (dc->kind == DcKind::Window || dc->kind == DcKind::Memory) ? kScreenHeight : pixelsY;
    switch (index)
    {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return dc->kind == DcKind::Metafile ? DT_METAFILE : dc->technology;
    case HORZSIZE:
        // Converts pixels to millimetres at 25.4 per inch: 960 pixels at 96 dpi are 10 inches, or
        // 254 mm.
        return static_cast<int>(std::lround(resX * 25.4 / dc->dpiX));
    case VERTSIZE:
        return static_cast<int>(std::lround(resY * 25.4 / dc->dpiY));
    case HORZRES:
        return resX;
    case VERTRES:
        return resY;
    case BITSPIXEL:
        // Reports 1 only while a memory DC still holds the stock bitmap. Once another bitmap is
        // selected the answer is 32, whatever depth that bitmap was created with.
        return dc->kind == DcKind::Memory && dc->st.bitmap.get() && dc->st.bitmap.get()->stock ? 1
                                                                                               : 32;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
        return -1;
    case NUMFONTS:
        return 0;
    case CURVECAPS:
        return 0xFF;
    case LINECAPS:
        return 0xFE;
    case POLYGONALCAPS:
        return 0xFF;
    case TEXTCAPS:
        return 0x7807;
    case CLIPCAPS:
        return 1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT | RC_STRETCHBLT |
               RC_STRETCHDIB | (printer ? RC_SCALING : 0);
    case ASPECTX:
    case ASPECTY:
        return 36;
    // The diagonal of a 36 by 36 pixel, about 50.9, rounded.
    case ASPECTXY:
        return 51;
    case LOGPIXELSX:
        return dc->dpiX;
    case LOGPIXELSY:
        return dc->dpiY;
    case SIZEPALETTE:
        return 0;
    case COLORRES:
        return 24;
    case PHYSICALWIDTH:
        // The physical page values exist only for printers; other devices report 0.
        return printer ? dc->physicalWidth : 0;
    case PHYSICALHEIGHT:
        return printer ? dc->physicalHeight : 0;
    case PHYSICALOFFSETX:
        return printer ? dc->physicalOffsetX : 0;
    case PHYSICALOFFSETY:
        return printer ? dc->physicalOffsetY : 0;
    case SCALINGFACTORX:
    case SCALINGFACTORY:
        return 0;
    default:
        return 0;
    }
}

// ---- clipping -----------------------------------------------------------------------------------

bool SingleClipBox(const DeviceContext* dc, int* left, int* top, int* right, int* bottom)
{
    // Computes the clip as a plain box without building a region. It fails, leaving the outputs
    // untouched, if the system or user clip isn't exactly one rectangle, which includes an empty
    // clip. On success the box can still be inverted: a DC 100 wide with a clip from 120 to 150
    // gives left 120 and right 100, which callers must treat as empty.
    int l = 0, t = 0, r = std::max(dc->width, 0), b = std::max(dc->height, 0);
    for (const cairo_region_t* part : {dc->systemClip.get(), dc->st.clip.get()})
    {
        if (!part)
            continue;
        if (cairo_region_num_rectangles(part) != 1)
            return false;
        cairo_rectangle_int_t e;
        cairo_region_get_extents(part, &e);
        l = std::max(l, e.x);
        t = std::max(t, e.y);
        r = std::min(r, e.x + e.width);
        b = std::min(b, e.y + e.height);
    }
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
    return true;
}

// Intersects the bounds with the system and user clips, where a missing clip means no restriction.
// The result is a new region that the caller must destroy.
cairo_region_t* EffectiveClip(DeviceContext* dc)
{
    cairo_region_t* r = DeviceBounds(dc);
    if (dc->systemClip)
        cairo_region_intersect(r, dc->systemClip.get());
    if (dc->st.clip)
        cairo_region_intersect(r, dc->st.clip.get());
    return r;
}

// Takes the region in device coordinates, with no mapping applied, unlike IntersectClipRect and
// ExcludeClipRect.
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || mode < RGN_AND || mode > RGN_COPY)
        return ERROR;
    auto* region = rgn ? As<RegionObject>(rgn, OBJ_REGION) : nullptr;
    if (rgn && !region)
        return ERROR;
    if (Recording(dc))
    {
        LogCall(dc, FormatCall("ExtSelectClipRgn", static_cast<const GdiObject*>(rgn), mode));
        GdiObject* held = CloneForRecording(dc, rgn);
        AddReplay(dc, [held, mode](HDC t) { ExtSelectClipRgn(t, held, mode); });
    }
    if (!region)
    {
        // A null region has a meaning only with RGN_COPY, where it removes the user clip.
        if (mode != RGN_COPY)
            return ERROR;
        dc->st.clip.reset();
    }
    else
    {
        // Without a user clip the combination starts from the device bounds. On a 100 by 50 DC,
        // RGN_DIFF with (0,0)-(20,50) leaves x from 20 to 100. A copy is edited rather than the
        // current clip, because states on the save stack may share that clip, and the caller's
        // region stays independent.
        cairo_region_t* r = mode == RGN_COPY ? cairo_region_copy(region->region)
                            : dc->st.clip    ? cairo_region_copy(dc->st.clip.get())
                                             : DeviceBounds(dc);
        switch (mode)
        {
        case RGN_AND:
            cairo_region_intersect(r, region->region);
            break;
        case RGN_OR:
            cairo_region_union(r, region->region);
            break;
        case RGN_XOR:
            cairo_region_xor(r, region->region);
            break;
        case RGN_DIFF:
            cairo_region_subtract(r, region->region);
            break;
        default:
            break;
        }
        dc->st.clip = MakeClip(r);
    }
    // The returned type describes what is actually drawable, so it can be NULLREGION even though
    // the new user clip isn't empty.
    cairo_region_t* eff = EffectiveClip(dc);
    const int type = RegionType(eff);
    cairo_region_destroy(eff);
    return type;
}

int SelectClipRgn(HDC hdc, HRGN rgn)
{
    return ExtSelectClipRgn(hdc, rgn, RGN_COPY);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return ERROR;
    GDI_RECORD(dc, IntersectClipRect, left, top, right, bottom);
    // The rectangle is in logical units and is mapped once, now. Later changes to the mapping
    // don't move the clip.
    const cairo_rectangle_int_t rc = LogicalRectToDevice(dc, left, top, right, bottom);
    cairo_region_t* r = dc->st.clip ? cairo_region_copy(dc->st.clip.get()) : DeviceBounds(dc);
    cairo_region_intersect_rectangle(r, &rc);
    dc->st.clip = MakeClip(r);
    cairo_region_t* eff = EffectiveClip(dc);
    const int type = RegionType(eff);
    cairo_region_destroy(eff);
    return type;
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return ERROR;
    GDI_RECORD(dc, ExcludeClipRect, left, top, right, bottom);
    const cairo_rectangle_int_t rc = LogicalRectToDevice(dc, left, top, right, bottom);
    // Subtraction needs a finite area to cut from, so the device bounds stand in when no clip is
    // set.
    cairo_region_t* r = dc->st.clip ? cairo_region_copy(dc->st.clip.get()) : DeviceBounds(dc);
    cairo_region_subtract_rectangle(r, &rc);
    dc->st.clip = MakeClip(r);
    cairo_region_t* eff = EffectiveClip(dc);
    const int type = RegionType(eff);
    cairo_region_destroy(eff);
    return type;
}

int OffsetClipRgn(HDC hdc, int dx, int dy)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return ERROR;
    GDI_RECORD(dc, OffsetClipRgn, dx, dy);
    if (dc->st.clip)
    {
        // The offset is a distance, so it is taken as the difference of two mapped points, which
        // cancels the origin. With a device origin of 10 and a scale of 2, a dx of 5 maps to 20,
        // the origin to 10, and the clip moves by 10.
        POINT o = MapLPtoDP(dc->st, {0, 0});
        POINT d = MapLPtoDP(dc->st, {dx, dy});
        cairo_region_t* r = cairo_region_copy(dc->st.clip.get());
        cairo_region_translate(r, d.x - o.x, d.y - o.y);
        dc->st.clip = MakeClip(r);
    }
    cairo_region_t* eff = EffectiveClip(dc);
    const int type = RegionType(eff);
    cairo_region_destroy(eff);
    return type;
}

int GetClipBox(HDC hdc, RECT* rc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !rc)
        return ERROR;
    cairo_region_t* eff = EffectiveClip(dc);
    cairo_rectangle_int_t ext;
    cairo_region_get_extents(eff, &ext);
    const int type = RegionType(eff);
    cairo_region_destroy(eff);
    // The box is mapped back to logical units, and its corners are sorted again because the
    // mapping can flip an axis.
    POINT a = MapDPtoLP(dc->st, {ext.x, ext.y});
    POINT b = MapDPtoLP(dc->st, {ext.x + ext.width, ext.y + ext.height});
    rc->left = std::min(a.x, b.x);
    rc->right = std::max(a.x, b.x);
    rc->top = std::min(a.y, b.y);
    rc->bottom = std::max(a.y, b.y);
    // An empty clip gives a zero rectangle instead of a mapped point.
    if (type == NULLREGION)
        *rc = RECT{};
    return type;
}

int GetClipRgn(HDC hdc, HRGN rgn)
{
    DeviceContext* dc = CheckDC(hdc);
    auto* region = As<RegionObject>(rgn, OBJ_REGION);
    if (!dc || !region)
        return -1;
    // Returns only the user clip, in device coordinates, without the system clip or the bounds.
    // With no user clip the result is 0 and the caller's region stays unchanged.
    if (!dc->st.clip)
        return 0;
    cairo_region_destroy(region->region);
    region->region = cairo_region_copy(dc->st.clip.get());
    return 1;
}

BOOL PtVisible(HDC hdc, int x, int y)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc)
        return FALSE;
    POINT d = MapLPtoDP(dc->st, {x, y});
    cairo_region_t* eff = EffectiveClip(dc);
    const bool in = cairo_region_contains_point(eff, d.x, d.y);
    cairo_region_destroy(eff);
    return in ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, const RECT* rc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !rc)
        return FALSE;
    const cairo_rectangle_int_t r =
        LogicalRectToDevice(dc, rc->left, rc->top, rc->right, rc->bottom);
    cairo_region_t* eff = EffectiveClip(dc);
    // Partial overlap is enough to count as visible.
    const bool in = cairo_region_contains_rectangle(eff, &r) != CAIRO_REGION_OVERLAP_OUT;
    cairo_region_destroy(eff);
    return in ? TRUE : FALSE;
}

// ---- regions
// ---------------------------------------------------------------------------------------

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    auto* r = new RegionObject();
    // Corners may come in either order. A rectangle with no width or height still produces a valid
    // handle, to an empty region. The right and bottom edges are exclusive.
    const int x0 = std::min(left, right), x1 = std::max(left, right);
    const int y0 = std::min(top, bottom), y1 = std::max(top, bottom);
    if (x1 > x0 && y1 > y0)
    {
        cairo_rectangle_int_t rc{x0, y0, x1 - x0, y1 - y0};
        cairo_region_union_rectangle(r->region, &rc);
    }
    RegisterObject(r);
    return r;
}

HRGN CreateRectRgnIndirect(const RECT* rc)
{
    return rc ? CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    auto* r = new RegionObject();
    const int x0 = std::min(left, right), x1 = std::max(left, right);
    const int y0 = std::min(top, bottom), y1 = std::max(top, bottom);
    const double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
    const double a = (x1 - x0) / 2.0, b = (y1 - y0) / 2.0;
    if (a > 0 && b > 0)
    {
        // Builds the ellipse as one rectangle per pixel row, sampled at the row's centre. For
        // (0,0)-(4,4), row 0 has dy -0.75 and a half width of about 1.32, so it covers x from 1 to
        // 3; row 1 has a half width of about 1.94 and covers 0 to 4.
        for (int y = y0; y < y1; ++y)
        {
            const double dy = (y + 0.5 - cy) / b;
            if (dy * dy >= 1)
                continue;
            const double half = a * std::sqrt(1 - dy * dy);
            const int l = static_cast<int>(std::lround(cx - half));
            const int rr = static_cast<int>(std::lround(cx + half));
            if (rr > l)
            {
                cairo_rectangle_int_t rc{l, y, rr - l, 1};
                cairo_region_union_rectangle(r->region, &rc);
            }
        }
    }
    RegisterObject(r);
    return r;
}

HRGN CreateEllipticRgnIndirect(const RECT* rc)
{
    return rc ? CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom) : nullptr;
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode)
{
    auto* d = As<RegionObject>(dest, OBJ_REGION);
    auto* a = As<RegionObject>(src1, OBJ_REGION);
    auto* b = As<RegionObject>(src2, OBJ_REGION);
    if (!d || !a || (mode != RGN_COPY && !b))
        return ERROR;
    // The work is done on a copy of the first source, so dest may be the same region as either
    // source.
    cairo_region_t* r = cairo_region_copy(a->region);
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    switch (mode)
    {
    case RGN_COPY:
        break;
    case RGN_AND:
        status = cairo_region_intersect(r, b->region);
        break;
    case RGN_OR:
        status = cairo_region_union(r, b->region);
        break;
    case RGN_XOR:
        status = cairo_region_xor(r, b->region);
        break;
    case RGN_DIFF:
        status = cairo_region_subtract(r, b->region);
        break;
    default:
        // An unknown mode is turned into an error status, so it takes the same exit as a cairo
        // failure and dest keeps its old contents.
        status = CAIRO_STATUS_INVALID_STATUS;
        break;
    }
    if (status != CAIRO_STATUS_SUCCESS)
    {
        cairo_region_destroy(r);
        return ERROR;
    }
    cairo_region_destroy(d->region);
    d->region = r;
    return RegionType(r);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom)
{
    auto* r = As<RegionObject>(rgn, OBJ_REGION);
    if (!r)
        return FALSE;
    // The handle stays the same and only its contents are replaced. A rectangle without area
    // leaves the region empty and still counts as success.
    cairo_region_destroy(r->region);
    r->region = cairo_region_create();
    const int x0 = std::min(left, right), x1 = std::max(left, right);
    const int y0 = std::min(top, bottom), y1 = std::max(top, bottom);
    if (x1 > x0 && y1 > y0)
    {
        cairo_rectangle_int_t rc{x0, y0, x1 - x0, y1 - y0};
        cairo_region_union_rectangle(r->region, &rc);
    }
    return TRUE;
}

int OffsetRgn(HRGN rgn, int dx, int dy)
{
    auto* r = As<RegionObject>(rgn, OBJ_REGION);
    if (!r)
        return ERROR;
    // Moves the region in place. A DC that selected it earlier isn't affected, because its clip is
    // a copy.
    cairo_region_translate(r->region, dx, dy);
    return RegionType(r->region);
}

BOOL PtInRegion(HRGN rgn, int x, int y)
{
    auto* r = As<RegionObject>(rgn, OBJ_REGION);
    return r && cairo_region_contains_point(r->region, x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT* rc)
{
    auto* r = As<RegionObject>(rgn, OBJ_REGION);
    if (!r || !rc)
        return FALSE;
    // The corners are sorted so that the box has no negative size, and touching the region partly
    // is enough for TRUE.
    const int x0 = std::min(rc->left, rc->right), x1 = std::max(rc->left, rc->right);
    const int y0 = std::min(rc->top, rc->bottom), y1 = std::max(rc->top, rc->bottom);
    cairo_rectangle_int_t box{x0, y0, x1 - x0, y1 - y0};
    return cairo_region_contains_rectangle(r->region, &box) != CAIRO_REGION_OVERLAP_OUT ? TRUE
                                                                                        : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b)
{
    auto* ra = As<RegionObject>(a, OBJ_REGION);
    auto* rb = As<RegionObject>(b, OBJ_REGION);
    // Compares the areas covered, not the handles. If either handle isn't a region the answer is
    // FALSE, even when both are the same invalid handle.
    return ra && rb && cairo_region_equal(ra->region, rb->region) ? TRUE : FALSE;
}

int GetRgnBox(HRGN rgn, RECT* rc)
{
    auto* r = As<RegionObject>(rgn, OBJ_REGION);
    if (!r || !rc)
        return ERROR;
    cairo_rectangle_int_t ext;
    // Cairo gives a position and a size, while RECT wants exclusive edges: x 2 with width 5
    // becomes left 2 and right 7.
    cairo_region_get_extents(r->region, &ext);
    *rc = {ext.x, ext.y, ext.x + ext.width, ext.y + ext.height};
    return RegionType(r->region);
}

} // namespace win
