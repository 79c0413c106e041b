#include "gdi_internal.h"
#include "win/gdi_test.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

namespace win
{

// ---- call text -----------------------------------------------------------------

std::string FormatArg(int v)
{
    return std::to_string(v);
}
std::string FormatArg(unsigned v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}
std::string FormatArg(long v)
{
    return std::to_string(v);
}
std::string FormatArg(unsigned long v)
{
    return std::to_string(v);
}
std::string FormatArg(const std::string& s)
{
    return s;
}

std::string FormatArg(const RECT* rc)
{
    if (!rc)
        return "null";
    std::ostringstream o;
    o << "{" << rc->left << "," << rc->top << "," << rc->right << "," << rc->bottom << "}";
    return o.str();
}

std::string FormatArg(const POINT* pt)
{
    if (!pt)
        return "null";
    std::ostringstream o;
    o << "(" << pt->x << "," << pt->y << ")";
    return o.str();
}

std::string FormatArg(const SIZE* sz)
{
    if (!sz)
        return "null";
    std::ostringstream o;
    o << "(" << sz->cx << "," << sz->cy << ")";
    return o.str();
}

std::string FormatArg(const PointList& list)
{
    std::ostringstream o;
    o << "[";
    for (int i = 0; i < list.count; ++i)
        o << (i ? "," : "") << "(" << list.pts[i].x << "," << list.pts[i].y << ")";
    o << "]";
    return o.str();
}

std::string Describe(const GdiObject* obj)
{
    if (!obj)
        return "null";
    const char* kind = "object";
    switch (obj->type)
    {
    case OBJ_PEN:
    case OBJ_EXTPEN:
        kind = "pen";
        break;
    case OBJ_BRUSH:
        kind = "brush";
        break;
    case OBJ_FONT:
        kind = "font";
        break;
    case OBJ_BITMAP:
        kind = "bitmap";
        break;
    case OBJ_REGION:
        kind = "region";
        break;
    default:
        break;
    }
    return std::string(kind) + "#" + std::to_string(obj->serial);
}

std::string FormatArg(const GdiObject* o)
{
    return Describe(o);
}

void LogCall(DeviceContext* dc, const std::string& text)
{
    if (dc->recorder && !dc->recorder->replayable)
        dc->recorder->lines.push_back(text);
}

void AddReplay(DeviceContext* dc, std::function<void(HDC)> op)
{
    if (dc->recorder && dc->recorder->replayable)
        dc->recorder->ops.push_back(std::move(op));
}

// ---- recorded pictures ------------------------------------------------------------

namespace
{

struct PictureObject : GdiObject
{
    explicit PictureObject(DWORD type) : GdiObject(type) {}
    std::shared_ptr<Recorder> recorder; // shared by copies made from the picture's bits
    RECT frame{0, 0, 0, 0};             // device pixels of the reference
    int dpiX = 96;
    int dpiY = 96;
};

PictureObject* AsPicture(GdiObject* o)
{
    if (!IsLiveObject(o) || (o->type != OBJ_ENHMETAFILE && o->type != OBJ_METAFILE))
        return nullptr;
    return static_cast<PictureObject*>(o);
}

HDC NewRecordingDC(HDC reference, const RECT* frame)
{
    DeviceContext* ref = reference ? CheckDC(reference) : nullptr;
    if (reference && !ref)
        return nullptr;
    DeviceContext* dc = NewDC(DcKind::Metafile);
    dc->recorder = std::make_unique<Recorder>();
    dc->recorder->replayable = true;
    dc->reference = ref;
    dc->dpiX = ref ? ref->dpiX : 96;
    dc->dpiY = ref ? ref->dpiY : 96;
    dc->width = ref ? ref->width : kScreenWidth;
    dc->height = ref ? ref->height : kScreenHeight;
    dc->technology = DT_METAFILE;
    if (frame)
    {
        // 0.01 mm to device pixels of the reference.
        auto px = [](LONG v, int dpi) { return static_cast<LONG>(std::lround(v * dpi / 2540.0)); };
        RECT r{px(frame->left, dc->dpiX), px(frame->top, dc->dpiY), px(frame->right, dc->dpiX),
               px(frame->bottom, dc->dpiY)};
        dc->recorder->bounds = r;
        dc->recorder->anyBounds = true;
        dc->recorder->fixedFrame = true;
    }
    return dc;
}

PictureObject* FinishRecording(HDC hdc, DWORD type)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || dc->kind != DcKind::Metafile || !dc->recorder)
        return nullptr;
    auto* pic = new PictureObject(type);
    pic->recorder = std::shared_ptr<Recorder>(dc->recorder.release(),
                                              [](Recorder* r)
                                              {
                                                  for (GdiObject* c : r->clones)
                                                      if (IsLiveObject(c))
                                                          DestroyObject(c);
                                                  delete r;
                                              });
    pic->frame = pic->recorder->bounds;
    pic->dpiX = dc->dpiX;
    pic->dpiY = dc->dpiY;
    RegisterObject(pic);
    FreeDC(dc);
    return pic;
}

struct PlaybackSave
{
    DcState st;
    std::vector<DcState> saved;
    cairo_matrix_t base;
    int width, height;
    ClipRegion systemClip;
    bool pathOpen, pathClosed;
    std::vector<POINT> pathPts;
    std::vector<BYTE> pathTypes;
};

} // namespace

HDC CreateEnhMetaFileA(HDC reference, LPCSTR file, const RECT* frame, LPCSTR)
{
    HDC dc = NewRecordingDC(reference, frame);
    if (dc && file)
        dc->recorder->outputFile = file;
    return dc;
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    std::string file;
    if (dc && dc->recorder)
        file = dc->recorder->outputFile;
    PictureObject* pic = FinishRecording(hdc, OBJ_ENHMETAFILE);
    if (pic && !file.empty())
        WriteEnhMetaFileSvg(pic, file.c_str());
    return pic;
}

HDC CreateMetaFileA(LPCSTR file)
{
    return CreateEnhMetaFileA(nullptr, file, nullptr, nullptr);
}

HMETAFILE CloseMetaFile(HDC hdc)
{
    GdiObject* pic = CloseEnhMetaFile(hdc);
    if (pic)
        pic->type = OBJ_METAFILE;
    return pic;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE emf)
{
    PictureObject* pic = AsPicture(emf);
    if (!pic)
        return FALSE;
    DestroyObject(pic);
    return TRUE;
}

BOOL DeleteMetaFile(HMETAFILE mf)
{
    return DeleteEnhMetaFile(mf);
}

BOOL GetEnhMetaFileFrame(HENHMETAFILE emf, RECT* frame)
{
    PictureObject* pic = AsPicture(emf);
    if (!pic || !frame)
        return FALSE;
    *frame = pic->frame;
    return TRUE;
}

// Replays with the picture's device pixels mapped onto the rectangle (logical
// units of the target); the target's state is put back afterwards.
BOOL PlayEnhMetaFile(HDC hdc, HENHMETAFILE emf, const RECT* rect)
{
    DeviceContext* dc = CheckDC(hdc);
    PictureObject* pic = AsPicture(emf);
    if (!dc || !pic)
        return FALSE;
    RECT target = pic->frame;
    if (rect)
    {
        const POINT a = MapLPtoDP(dc->st, {rect->left, rect->top});
        const POINT b = MapLPtoDP(dc->st, {rect->right, rect->bottom});
        target = {a.x, a.y, b.x, b.y};
    }
    else
    {
        const POINT a = MapLPtoDP(dc->st, {pic->frame.left, pic->frame.top});
        const POINT b = MapLPtoDP(dc->st, {pic->frame.right, pic->frame.bottom});
        target = {a.x, a.y, b.x, b.y};
    }
    const double fw = pic->frame.right - pic->frame.left, fh = pic->frame.bottom - pic->frame.top;
    const double sx = fw != 0 ? (target.right - target.left) / fw : 1.0;
    const double sy = fh != 0 ? (target.bottom - target.top) / fh : 1.0;
    const double tx = target.left - pic->frame.left * sx, ty = target.top - pic->frame.top * sy;

    PlaybackSave save{dc->st,         dc->saved,    dc->base,       dc->width,   dc->height,
                      dc->systemClip, dc->pathOpen, dc->pathClosed, dc->pathPts, dc->pathTypes};
    // The target's clip, in the picture's device pixels.
    cairo_region_t* clip = EffectiveClip(dc);
    cairo_region_t* pictureClip = cairo_region_create();
    const int n = cairo_region_num_rectangles(clip);
    for (int i = 0; i < n && sx != 0 && sy != 0; ++i)
    {
        cairo_rectangle_int_t rc;
        cairo_region_get_rectangle(clip, i, &rc);
        double x0 = (rc.x - tx) / sx, x1 = (rc.x + rc.width - tx) / sx;
        double y0 = (rc.y - ty) / sy, y1 = (rc.y + rc.height - ty) / sy;
        if (x0 > x1)
            std::swap(x0, x1);
        if (y0 > y1)
            std::swap(y0, y1);
        cairo_rectangle_int_t m{static_cast<int>(std::floor(x0 + 1e-9)),
                                static_cast<int>(std::floor(y0 + 1e-9)), 0, 0};
        m.width = static_cast<int>(std::ceil(x1 - 1e-9)) - m.x;
        m.height = static_cast<int>(std::ceil(y1 - 1e-9)) - m.y;
        cairo_region_union_rectangle(pictureClip, &m);
    }
    cairo_region_destroy(clip);

    cairo_matrix_t pb;
    cairo_matrix_init(&pb, sx, 0, 0, sy, tx, ty);
    cairo_matrix_multiply(&dc->base, &pb, &save.base);
    dc->systemClip = MakeClip(pictureClip);
    dc->width = 1 << 24;
    dc->height = 1 << 24;
    DcState fresh;
    fresh.pen = ObjRef(GetStockObject(BLACK_PEN));
    fresh.brush = ObjRef(GetStockObject(WHITE_BRUSH));
    fresh.font = ObjRef(GetStockObject(SYSTEM_FONT));
    fresh.bitmap = save.st.bitmap;
    dc->st = fresh;
    dc->saved.clear();
    dc->pathOpen = dc->pathClosed = false;
    dc->pathPts.clear();
    dc->pathTypes.clear();
    for (const auto& op : pic->recorder->ops)
        op(dc);
    dc->st = save.st;
    dc->saved = save.saved;
    dc->base = save.base;
    dc->width = save.width;
    dc->height = save.height;
    dc->systemClip = save.systemClip;
    dc->pathOpen = save.pathOpen;
    dc->pathClosed = save.pathClosed;
    dc->pathPts = save.pathPts;
    dc->pathTypes = save.pathTypes;
    return TRUE;
}

namespace
{

// Picture bits name a recording of this process: a tag, the recording's
// number, its frame and resolution. They stay good while a picture made from
// the recording exists.
constexpr char kBitsTag[8] = {'V', 'E', 'L', 'M', 'E', 'M', 'F', '1'};
struct PictureBits
{
    char tag[8];
    std::uint64_t id;
    RECT frame;
    std::int32_t dpiX, dpiY;
};

std::mutex gBitsMutex;
std::map<std::uint64_t, std::weak_ptr<Recorder>>& KnownRecordings()
{
    static auto* map = new std::map<std::uint64_t, std::weak_ptr<Recorder>>();
    return *map;
}

} // namespace

UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, BYTE* data)
{
    PictureObject* pic = AsPicture(emf);
    if (!pic)
        return 0;
    if (!data)
        return sizeof(PictureBits);
    if (size < sizeof(PictureBits))
        return 0;
    PictureBits bits{};
    std::memcpy(bits.tag, kBitsTag, sizeof kBitsTag);
    bits.frame = pic->frame;
    bits.dpiX = pic->dpiX;
    bits.dpiY = pic->dpiY;
    {
        std::lock_guard lock(gBitsMutex);
        static std::uint64_t next = 1; // never reused, unlike addresses
        if (pic->recorder->bitsId == 0)
            pic->recorder->bitsId = next++;
        bits.id = pic->recorder->bitsId;
        auto& known = KnownRecordings();
        for (auto it = known.begin(); it != known.end();)
            it = it->second.expired() ? known.erase(it) : std::next(it);
        known[bits.id] = pic->recorder;
    }
    std::memcpy(data, &bits, sizeof bits);
    return sizeof(PictureBits);
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data)
{
    if (!data || size < sizeof(PictureBits))
        return nullptr;
    PictureBits bits;
    std::memcpy(&bits, data, sizeof bits);
    if (std::memcmp(bits.tag, kBitsTag, sizeof kBitsTag) != 0 || bits.dpiX <= 0 || bits.dpiY <= 0)
        return nullptr;
    std::shared_ptr<Recorder> recorder;
    {
        std::lock_guard lock(gBitsMutex);
        auto it = KnownRecordings().find(bits.id);
        if (it != KnownRecordings().end())
            recorder = it->second.lock();
    }
    if (!recorder)
        return nullptr;
    auto* pic = new PictureObject(OBJ_ENHMETAFILE);
    pic->recorder = recorder;
    pic->frame = bits.frame;
    pic->dpiX = bits.dpiX;
    pic->dpiY = bits.dpiY;
    RegisterObject(pic);
    return pic;
}

BOOL PlayMetaFile(HDC hdc, HMETAFILE mf)
{
    return PlayEnhMetaFile(hdc, mf, nullptr);
}

namespace
{

BOOL WritePicture(HENHMETAFILE emf, const char* path, bool svg)
{
    PictureObject* pic = AsPicture(emf);
    if (!pic || !path)
        return FALSE;
    const int w = std::max<int>(1, pic->frame.right - pic->frame.left);
    const int h = std::max<int>(1, pic->frame.bottom - pic->frame.top);
    cairo_surface_t* s =
        svg ? cairo_svg_surface_create(path, w * 72.0 / pic->dpiX, h * 72.0 / pic->dpiY)
            : cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(s);
        return FALSE;
    }
    DeviceContext* dc = NewDC(DcKind::Surface);
    dc->surface = s;
    dc->ownsSurface = true;
    dc->imageSurface = !svg;
    dc->width = w;
    dc->height = h;
    dc->dpiX = pic->dpiX;
    dc->dpiY = pic->dpiY;
    if (svg)
        cairo_matrix_init_scale(&dc->base, 72.0 / pic->dpiX, 72.0 / pic->dpiY);
    else
        FillDeviceRect(dc, 0, 0, w, h, GetStockObject(WHITE_BRUSH), PATCOPY);
    const RECT r{0, 0, w, h};
    PlayEnhMetaFile(dc, pic, &r);
    cairo_surface_flush(s);
    bool ok = true;
    if (svg)
        cairo_surface_finish(s);
    else
        ok = cairo_surface_write_to_png(s, path) == CAIRO_STATUS_SUCCESS;
    ok = ok && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    FreeDC(dc);
    return ok ? TRUE : FALSE;
}

} // namespace

BOOL WriteEnhMetaFileSvg(HENHMETAFILE emf, const char* path)
{
    return WritePicture(emf, path, true);
}
BOOL WriteEnhMetaFilePng(HENHMETAFILE emf, const char* path)
{
    return WritePicture(emf, path, false);
}

// ---- logging context ---------------------------------------------------------------------

namespace test
{

HDC CreateLoggingDC(int width, int height, int dpi)
{
    DeviceContext* dc = NewDC(DcKind::Logging);
    dc->recorder = std::make_unique<Recorder>();
    dc->width = width;
    dc->height = height;
    dc->dpiX = dc->dpiY = dpi;
    return dc;
}

std::vector<std::string> LoggedCalls(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || !dc->recorder || dc->recorder->replayable)
        return {};
    return dc->recorder->lines;
}

void ClearLog(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    if (dc && dc->recorder && !dc->recorder->replayable)
        dc->recorder->lines.clear();
}

} // namespace test

} // namespace win
