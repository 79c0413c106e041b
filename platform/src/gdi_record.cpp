/*
 * Records drawing calls, either as text for a log or as a picture that can be played back, saved
 * as bytes and written to SVG or PNG. A recording context owns a Recorder, which collects one
 * closure per call and, where possible, an encoded byte form beside it. Closing the context moves
 * the Recorder into a picture object, and playback runs the closures against a target whose state
 * is swapped out and then restored. Bytes are read back by checking each length and playing the
 * decoded calls into a new recording. Several pictures may share one Recorder, which lives until
 * the last of them is gone.
 */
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
// Unsigned values print as eight hex digits, so 255 gives "0x000000FF". The unsigned long overload
// prints decimal, which means an argument's type decides how it looks in the log.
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
    // The comma goes before each point but the first: two points give "[(1,2),(3,4)]" and an empty
    // list "[]".
    for (int i = 0; i < list.count; ++i)
        o << (i ? "," : "") << "(" << list.pts[i].x << "," << list.pts[i].y << ")";
    o << "]";
    return o.str();
}

// Reads the type and serial directly, so the object must be null or still live. Naming it by
// serial keeps the text independent of memory addresses.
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

// Text is kept only by recorders that are not replayable and closures only by those that are, so
// LogCall and AddReplay can both be called for the same drawing call.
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

// ---- the byte form of recorded calls ---------------------------------------------

namespace
{
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Low byte first on any machine: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Object kinds in the byte form.
constexpr std::uint8_t kStockObject = 0;
// These codes are part of the stored form. Changing one would make ReadObject misread bytes that
// were saved earlier.
constexpr std::uint8_t kPenObject = 1;
constexpr std::uint8_t kBrushObject = 2;
constexpr std::uint8_t kFontObject = 3;
// Must match the size of the table in GetStockObject, since this is the range searched when
// writing and accepted when reading.
constexpr int kStockObjects = 20;
} // namespace

CallBytes& CallBytes::I32(std::int32_t v)
{
    // The cast keeps the bit pattern, so -1 is stored as four FF bytes and CallReader gets -1
    // back.
    PutU32(data, static_cast<std::uint32_t>(v));
    return *this;
}

CallBytes& CallBytes::Str(const std::string& s)
{
    // The length goes first and no terminator is stored, so a string may contain zero bytes.
    PutU32(data, static_cast<std::uint32_t>(s.size()));
    data.insert(data.end(), s.begin(), s.end());
    return *this;
}

CallBytes& CallBytes::Points(const POINT* pts, std::size_t count)
{
    // The count is of points, not bytes; each point then takes 8 bytes, the item size
    // CallReader::Points checks against.
    PutU32(data, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        I32(pts[i].x).I32(pts[i].y);
    return *this;
}

CallBytes& CallBytes::Ints(const std::vector<std::int32_t>& values)
{
    PutU32(data, static_cast<std::uint32_t>(values.size()));
    for (std::int32_t v : values)
        I32(v);
    return *this;
}

CallBytes& CallBytes::Rect(const RECT* rc)
{
    // A flag tells a missing rectangle from one of zeros: null takes 4 bytes in all, a real
    // rectangle 20.
    I32(rc ? 1 : 0);
    if (rc)
        I32(rc->left).I32(rc->top).I32(rc->right).I32(rc->bottom);
    return *this;
}

// Must follow the AddReplay of the same call, because it compares the number of encoded calls with
// the number of closures.
void AddCallBytes(DeviceContext* dc, const CallBytes& call)
{
    if (!dc || !dc->recorder || !dc->recorder->replayable)
        return;
    Recorder& r = *dc->recorder;
    // Bytes only count while every earlier call has its own.
    if (r.encodedOps + 1 != r.ops.size())
        return;
    // Each call starts with six bytes, two for the operation and four for the payload length,
    // which DecodePicture skips as one unit.
    r.bytes.push_back(static_cast<std::uint8_t>(call.op));
    r.bytes.push_back(static_cast<std::uint8_t>(call.op >> 8));
    PutU32(r.bytes, static_cast<std::uint32_t>(call.data.size()));
    r.bytes.insert(r.bytes.end(), call.data.begin(), call.data.end());
    ++r.encodedOps;
}

// Returns false for objects the byte form cannot express. Nothing has been added to the call in
// that case, as each test comes before the first write.
bool AddObjectBytes(CallBytes& call, GdiObject* obj)
{
    if (!IsLiveObject(obj))
        return false;
    // Stock objects are stored by index so that reading gives the shared handle again. System
    // colour brushes are stock as well but have no index here, so they end in false.
    if (obj->stock)
    {
        for (int i = 0; i < kStockObjects; ++i)
            if (GetStockObject(i) == obj)
            {
                call.I32(kStockObject).I32(i);
                return true;
            }
        return false;
    }
    if (obj->type == OBJ_PEN)
    {
        const auto* p = static_cast<const PenObject*>(obj);
        // Only style, width and colour are stored, which would lose an extended pen's caps, joins
        // and user style.
        if (p->extended || p->dcPen)
            return false;
        call.I32(kPenObject).I32(p->style).I32(p->width).I32(static_cast<std::int32_t>(p->color));
        return true;
    }
    if (obj->type == OBJ_BRUSH)
    {
        const auto* b = static_cast<const BrushObject*>(obj);
        // A pattern's pixels have no place in the four integers written below.
        if (b->pattern || b->dcBrush)
            return false;
        call.I32(kBrushObject)
            .I32(static_cast<std::int32_t>(b->style))
            .I32(static_cast<std::int32_t>(b->color))
            .I32(b->hatch);
        return true;
    }
    if (obj->type == OBJ_FONT)
    {
        LOGFONTA lf{};
        // Anything but the full structure size means the font could not be described, so nothing
        // is written.
        if (GetObjectA(obj, sizeof lf, &lf) != sizeof lf)
            return false;
        // The byte-sized fields are packed four to an integer, the first one lowest: italic 1 with
        // character set 2 and the rest 0 gives 0x02000001. ReadObject unpacks them in the same
        // order.
        call.I32(kFontObject)
            .I32(lf.lfHeight)
            .I32(lf.lfWidth)
            .I32(lf.lfEscapement)
            .I32(lf.lfOrientation)
            .I32(lf.lfWeight)
            .I32(lf.lfItalic | lf.lfUnderline << 8 | lf.lfStrikeOut << 16 | lf.lfCharSet << 24)
            .I32(lf.lfOutPrecision | lf.lfClipPrecision << 8 | lf.lfQuality << 16 |
                 lf.lfPitchAndFamily << 24)
            .Str(std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)));
        return true;
    }
    return false;
}

// ---- recorded pictures ------------------------------------------------------------

namespace
{

// Serves both the enhanced and the older metafile handles; only the type value differs.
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
    // Liveness comes first, because the type of a destroyed object must not be read. The type
    // check then makes the cast below valid.
    if (!IsLiveObject(o) || (o->type != OBJ_ENHMETAFILE && o->type != OBJ_METAFILE))
        return nullptr;
    return static_cast<PictureObject*>(o);
}

// With no reference the recording takes the screen size and 96 dpi, but a reference that is no
// longer live is an error and not treated as missing.
HDC NewRecordingDC(HDC reference, const RECT* frame)
{
    DeviceContext* ref = reference ? CheckDC(reference) : nullptr;
    if (reference && !ref)
        return nullptr;
    DeviceContext* dc = NewDC(DcKind::Metafile);
    dc->recorder = std::make_unique<Recorder>();
    // Makes AddReplay and AddCallBytes store calls here, and keeps LogCall from adding text.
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
        // At 96 dpi, 2540 units become 96 pixels and 1000 units become 37.8, rounded to 38.
        RECT r{px(frame->left, dc->dpiX), px(frame->top, dc->dpiY), px(frame->right, dc->dpiX),
               px(frame->bottom, dc->dpiY)};
        dc->recorder->bounds = r;
        dc->recorder->anyBounds = true;
        dc->recorder->fixedFrame = true;
    }
    return dc;
}

// Ends a recording and frees its context. A handle that is not a recording context gives null and
// is left as it was.
PictureObject* FinishRecording(HDC hdc, DWORD type)
{
    DeviceContext* dc = CheckDC(hdc);
    if (!dc || dc->kind != DcKind::Metafile || !dc->recorder)
        return nullptr;
    auto* pic = new PictureObject(type);
    // The recorder is taken out of the context before FreeDC, since it has to outlive it. The
    // custom deleter destroys the cloned objects first, as the list naming them is part of the
    // recorder, and runs once the last picture sharing it has gone.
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
    // Must come after the resolution has been copied, because the context is not usable from here
    // on.
    FreeDC(dc);
    return pic;
}

// What playback changes on the target context and must put back. PlayEnhMetaFile fills it by
// position, so the order of the fields matters.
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
    // The path is only remembered here; the file is written when the recording is closed.
    if (dc && file)
        dc->recorder->outputFile = file;
    return dc;
}

HENHMETAFILE CloseEnhMetaFile(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    std::string file;
    // Copied now because FinishRecording frees the context.
    if (dc && dc->recorder)
        file = dc->recorder->outputFile;
    PictureObject* pic = FinishRecording(hdc, OBJ_ENHMETAFILE);
    // The picture is returned whether or not writing the file succeeded.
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
    // Changing the type is enough to make it an old-style metafile, since AsPicture accepts both
    // types.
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
        // Without a rectangle, the frame's own corners are read as logical coordinates of the
        // target, so its mapping mode still affects the size.
        const POINT a = MapLPtoDP(dc->st, {pic->frame.left, pic->frame.top});
        const POINT b = MapLPtoDP(dc->st, {pic->frame.right, pic->frame.bottom});
        target = {a.x, a.y, b.x, b.y};
    }
    // In doubles: a frame read from bytes may span the whole int range.
    const double fw = static_cast<double>(pic->frame.right) - pic->frame.left;
    const double fh = static_cast<double>(pic->frame.bottom) - pic->frame.top;
    // For a frame from 10 to 110 shown at 50 to 250, sx is 2 and tx is 50 - 10 * 2 = 30, so
    // picture pixel 10 lands on 50. An empty frame would divide by zero and uses scale 1 instead.
    const double sx = fw != 0 ? (static_cast<double>(target.right) - target.left) / fw : 1.0;
    const double sy = fh != 0 ? (static_cast<double>(target.bottom) - target.top) / fh : 1.0;
    const double tx = target.left - pic->frame.left * sx, ty = target.top - pic->frame.top * sy;

    // Taken before any field is changed, so that the original values can be restored below.
    PlaybackSave save{dc->st,         dc->saved,    dc->base,       dc->width,   dc->height,
                      dc->systemClip, dc->pathOpen, dc->pathClosed, dc->pathPts, dc->pathTypes};
    // The target's clip, in the picture's device pixels.
    cairo_region_t* clip = EffectiveClip(dc);
    cairo_region_t* pictureClip = cairo_region_create();
    const int n = cairo_region_num_rectangles(clip);
    // A zero scale cannot be inverted; the loop is then skipped and the picture's clip stays
    // empty.
    for (int i = 0; i < n && sx != 0 && sy != 0; ++i)
    {
        cairo_rectangle_int_t rc;
        cairo_region_get_rectangle(clip, i, &rc);
        // Runs the mapping backwards: with sx = 2 and tx = 30, a clip from 50 to 251 becomes 10 to
        // 110.5.
        double x0 = (rc.x - tx) / sx, x1 = (rc.x + rc.width - tx) / sx;
        double y0 = (rc.y - ty) / sy, y1 = (rc.y + rc.height - ty) / sy;
        // A mirrored target has a negative scale, which turns the edges round.
        if (x0 > x1)
            std::swap(x0, x1);
        if (y0 > y1)
            std::swap(y0, y1);
        // Rounds outwards so that partly covered pixels stay inside: 10 to 110.5 becomes 10 to
        // 111. The small offset stops rounding noise such as 110.0000000001 from adding a whole
        // pixel.
        cairo_rectangle_int_t m{static_cast<int>(std::floor(x0 + 1e-9)),
                                static_cast<int>(std::floor(y0 + 1e-9)), 0, 0};
        m.width = static_cast<int>(std::ceil(x1 - 1e-9)) - m.x;
        m.height = static_cast<int>(std::ceil(y1 - 1e-9)) - m.y;
        cairo_region_union_rectangle(pictureClip, &m);
    }
    cairo_region_destroy(clip);

    cairo_matrix_t pb;
    cairo_matrix_init(&pb, sx, 0, 0, sy, tx, ty);
    // Cairo applies the first matrix first: picture pixels go to the target's device pixels, and
    // then through the base it had before.
    cairo_matrix_multiply(&dc->base, &pb, &save.base);
    // MakeClip takes ownership of pictureClip, which is why only the other region is destroyed
    // here.
    dc->systemClip = MakeClip(pictureClip);
    // Picture coordinates can exceed the target's size, so these are made very large; the target's
    // limits are now carried by the system clip.
    dc->width = 1 << 24;
    dc->height = 1 << 24;
    // The picture starts from default settings, so what the caller had selected does not change
    // how it looks. The bitmap is carried over because it belongs to the target.
    DcState fresh;
    fresh.pen = ObjRef(GetStockObject(BLACK_PEN));
    fresh.brush = ObjRef(GetStockObject(WHITE_BRUSH));
    fresh.font = ObjRef(GetStockObject(SYSTEM_FONT));
    fresh.bitmap = save.st.bitmap;
    dc->st = fresh;
    // With an empty stack, a RestoreDC inside the picture cannot take back states that the caller
    // saved.
    dc->saved.clear();
    dc->pathOpen = dc->pathClosed = false;
    dc->pathPts.clear();
    dc->pathTypes.clear();
    // Order matters, as each call builds on the pens, mapping and clip set by earlier ones.
    for (const auto& op : pic->recorder->ops)
        op(dc);
    // Also undoes whatever the picture left behind, such as an unmatched SaveDC or an open path.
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
    // Key into KnownRecordings. It means nothing in another process.
    std::uint64_t id;
    RECT frame;
    std::int32_t dpiX, dpiY;
};

// Guards the map, the counter for new numbers and each recorder's bitsId.
std::mutex gBitsMutex;
// Holds weak references, so being listed here does not keep a recording alive.
std::map<std::uint64_t, std::weak_ptr<Recorder>>& KnownRecordings()
{
    static auto* map = new std::map<std::uint64_t, std::weak_ptr<Recorder>>();
    return *map;
}

} // namespace

namespace
{
// The byte form: a tag, the frame and resolution, the call count, then
// each call as its operation code, payload length and payload.
constexpr char kBytesTag[8] = {'V', 'L', 'M', 'E', 'T', 'A', '0', '1'};
// Comes to 36 bytes: the tag, four frame values, two resolutions and the call count. The first
// call starts at offset 36.
constexpr std::size_t kBytesHeader = 8 + 4 * 4 + 4 + 4 + 4;
// Bounds a reading of the form keeps to.
constexpr std::uint32_t kMaxCalls = 1u << 22;
constexpr std::uint32_t kMaxItems = 1u << 22;

bool Encodable(const PictureObject* pic)
{
    // The counts agree only if no call was left without bytes. A recording with no calls also
    // qualifies.
    return pic->recorder && pic->recorder->encodedOps == pic->recorder->ops.size();
}

// Requires Encodable to hold, since otherwise the bytes cover only the first calls of the
// recording. The order of fields must match what DecodePicture reads.
std::vector<std::uint8_t> EncodedPicture(const PictureObject* pic)
{
    std::vector<std::uint8_t> out(kBytesTag, kBytesTag + 8);
    for (LONG v : {pic->frame.left, pic->frame.top, pic->frame.right, pic->frame.bottom})
        PutU32(out, static_cast<std::uint32_t>(v));
    PutU32(out, static_cast<std::uint32_t>(pic->dpiX));
    PutU32(out, static_cast<std::uint32_t>(pic->dpiY));
    PutU32(out, static_cast<std::uint32_t>(pic->recorder->encodedOps));
    out.insert(out.end(), pic->recorder->bytes.begin(), pic->recorder->bytes.end());
    return out;
}

// Reads the byte form with every length bounded by what is left.
class CallReader
{
  public:
    // Borrows the bytes without copying them, so they must outlive the reader.
    CallReader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool I32(std::int32_t* v)
    {
        // The position does not pass the end, so this subtraction cannot wrap below zero. A failed
        // read leaves the position and the output as they were.
        if (n_ - at_ < 4)
            return false;
        *v = static_cast<std::int32_t>(p_[at_] | p_[at_ + 1] << 8 | p_[at_ + 2] << 16 |
                                       static_cast<std::uint32_t>(p_[at_ + 3]) << 24);
        at_ += 4;
        return true;
    }
    // Reads an item count and checks it before the caller allocates anything. With 20 bytes left
    // and 8 per point at most 2 points fit, so a count of 3 is refused; dividing avoids the
    // overflow that multiplying the count could cause.
    bool Count(std::uint32_t* count, std::size_t itemBytes)
    {
        std::int32_t v;
        if (!I32(&v))
            return false;
        *count = static_cast<std::uint32_t>(v);
        return *count <= kMaxItems && *count <= (n_ - at_) / itemBytes;
    }
    bool Str(std::string* s)
    {
        std::uint32_t n;
        if (!Count(&n, 1))
            return false;
        s->assign(reinterpret_cast<const char*>(p_ + at_), n);
        at_ += n;
        return true;
    }
    bool Points(std::vector<POINT>* pts)
    {
        std::uint32_t n;
        if (!Count(&n, 8))
            return false;
        pts->resize(n);
        for (POINT& pt : *pts)
        {
            std::int32_t x, y;
            if (!I32(&x) || !I32(&y))
                return false;
            pt = {x, y};
        }
        return true;
    }
    bool Ints(std::vector<std::int32_t>* values)
    {
        std::uint32_t n;
        if (!Count(&n, 4))
            return false;
        values->resize(n);
        for (std::int32_t& v : *values)
            if (!I32(&v))
                return false;
        return true;
    }
    bool Rect(bool* has, RECT* rc)
    {
        std::int32_t flag;
        if (!I32(&flag))
            return false;
        *has = flag != 0;
        // An absent rectangle is a valid reading; rc is left alone, so callers must look at the
        // flag.
        if (!*has)
            return true;
        std::int32_t v[4];
        for (std::int32_t& x : v)
            if (!I32(&x))
                return false;
        *rc = {v[0], v[1], v[2], v[3]};
        return true;
    }
    // Lets DecodePicture reject a payload with bytes left over after its call was read.
    bool Done() const { return at_ == n_; }

  private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t at_ = 0;
};

// Objects made while reading; they go when the recording is finished.
using MadeObjects = std::vector<HGDIOBJ>;

// Rebuilds what AddObjectBytes wrote. Null means malformed bytes or values that the creating
// function refused, and callers give up on the picture in both cases.
HGDIOBJ ReadObject(CallReader& in, MadeObjects* made)
{
    std::int32_t kind;
    if (!in.I32(&kind))
        return nullptr;
    HGDIOBJ obj = nullptr;
    if (kind == kStockObject)
    {
        std::int32_t index;
        if (!in.I32(&index) || index < 0 || index >= kStockObjects)
            return nullptr;
        // Shared objects do not go into the made list, which holds only what has to be deleted
        // afterwards.
        return GetStockObject(index);
    }
    if (kind == kPenObject)
    {
        std::int32_t style, width, colour;
        if (!in.I32(&style) || !in.I32(&width) || !in.I32(&colour))
            return nullptr;
        obj = CreatePen(style, width, static_cast<COLORREF>(colour));
    }
    else if (kind == kBrushObject)
    {
        std::int32_t style, colour, hatch;
        // A pattern brush would need a bitmap handle in lbHatch, and an integer from stored bytes
        // cannot serve as one.
        if (!in.I32(&style) || !in.I32(&colour) || !in.I32(&hatch) || style == BS_PATTERN)
            return nullptr;
        LOGBRUSH lb;
        lb.lbStyle = static_cast<UINT>(style);
        lb.lbColor = static_cast<COLORREF>(colour);
        lb.lbHatch = static_cast<ULONG_PTR>(hatch);
        obj = CreateBrushIndirect(&lb);
    }
    else if (kind == kFontObject)
    {
        std::int32_t v[7];
        std::string face;
        for (std::int32_t& x : v)
            if (!in.I32(&x))
                return nullptr;
        if (!in.Str(&face))
            return nullptr;
        LOGFONTA lf{};
        lf.lfHeight = v[0];
        lf.lfWidth = v[1];
        lf.lfEscapement = v[2];
        lf.lfOrientation = v[3];
        lf.lfWeight = v[4];
        // Each cast keeps the low eight bits after the shift, so 0x02000001 gives italic 1 and
        // character set 2.
        lf.lfItalic = static_cast<BYTE>(v[5]);
        lf.lfUnderline = static_cast<BYTE>(v[5] >> 8);
        lf.lfStrikeOut = static_cast<BYTE>(v[5] >> 16);
        lf.lfCharSet = static_cast<BYTE>(v[5] >> 24);
        lf.lfOutPrecision = static_cast<BYTE>(v[6]);
        lf.lfClipPrecision = static_cast<BYTE>(v[6] >> 8);
        lf.lfQuality = static_cast<BYTE>(v[6] >> 16);
        lf.lfPitchAndFamily = static_cast<BYTE>(v[6] >> 24);
        // Cuts an overlong name to fit the field and always terminates it.
        std::snprintf(lf.lfFaceName, LF_FACESIZE, "%s", face.c_str());
        obj = CreateFontIndirectA(&lf);
    }
    if (obj)
        made->push_back(obj);
    return obj;
}

// Calls of integer arguments, by name and argument count.
bool PlayNamed(HDC t, const std::string& name, const std::vector<std::int32_t>& a)
{
    using Call = BOOL (*)(HDC, const std::vector<std::int32_t>&);
    struct Entry
    {
        const char* name;
        std::size_t count;
        Call call;
    };
    // The count covers every stored integer, including a place for the output pointer: MoveToEx
    // stores three, uses two and passes null for the old position. A new entry must not index
    // beyond its count.
    static const Entry kCalls[] = {
        {"Arc", 8, [](HDC h, const std::vector<std::int32_t>& v) { return Arc(h, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); }},
        {"ArcTo", 8, [](HDC h, const std::vector<std::int32_t>& v) { return ArcTo(h, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); }},
        {"Chord", 8, [](HDC h, const std::vector<std::int32_t>& v) { return Chord(h, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); }},
        {"Pie", 8, [](HDC h, const std::vector<std::int32_t>& v) { return Pie(h, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]); }},
        {"Ellipse", 4, [](HDC h, const std::vector<std::int32_t>& v) { return Ellipse(h, v[0], v[1], v[2], v[3]); }},
        {"Rectangle", 4, [](HDC h, const std::vector<std::int32_t>& v) { return Rectangle(h, v[0], v[1], v[2], v[3]); }},
        {"RoundRect", 6, [](HDC h, const std::vector<std::int32_t>& v) { return RoundRect(h, v[0], v[1], v[2], v[3], v[4], v[5]); }},
        {"ExcludeClipRect", 4, [](HDC h, const std::vector<std::int32_t>& v) { return static_cast<BOOL>(ExcludeClipRect(h, v[0], v[1], v[2], v[3]) != ERROR); }},
        {"IntersectClipRect", 4, [](HDC h, const std::vector<std::int32_t>& v) { return static_cast<BOOL>(IntersectClipRect(h, v[0], v[1], v[2], v[3]) != ERROR); }},
        {"OffsetClipRgn", 2, [](HDC h, const std::vector<std::int32_t>& v) { return static_cast<BOOL>(OffsetClipRgn(h, v[0], v[1]) != ERROR); }},
        {"ExtFloodFill", 4, [](HDC h, const std::vector<std::int32_t>& v) { return ExtFloodFill(h, v[0], v[1], static_cast<COLORREF>(v[2]), static_cast<UINT>(v[3])); }},
        {"LineTo", 2, [](HDC h, const std::vector<std::int32_t>& v) { return LineTo(h, v[0], v[1]); }},
        {"MoveToEx", 3, [](HDC h, const std::vector<std::int32_t>& v) { return MoveToEx(h, v[0], v[1], nullptr); }},
        {"PatBlt", 5, [](HDC h, const std::vector<std::int32_t>& v) { return PatBlt(h, v[0], v[1], v[2], v[3], static_cast<DWORD>(v[4])); }},
        {"RestoreDC", 1, [](HDC h, const std::vector<std::int32_t>& v) { return RestoreDC(h, v[0]); }},
        {"OffsetViewportOrgEx", 3, [](HDC h, const std::vector<std::int32_t>& v) { return OffsetViewportOrgEx(h, v[0], v[1], nullptr); }},
        {"OffsetWindowOrgEx", 3, [](HDC h, const std::vector<std::int32_t>& v) { return OffsetWindowOrgEx(h, v[0], v[1], nullptr); }},
        {"ScaleViewportExtEx", 5, [](HDC h, const std::vector<std::int32_t>& v) { return ScaleViewportExtEx(h, v[0], v[1], v[2], v[3], nullptr); }},
        {"ScaleWindowExtEx", 5, [](HDC h, const std::vector<std::int32_t>& v) { return ScaleWindowExtEx(h, v[0], v[1], v[2], v[3], nullptr); }},
        {"SetBrushOrgEx", 3, [](HDC h, const std::vector<std::int32_t>& v) { return SetBrushOrgEx(h, v[0], v[1], nullptr); }},
        {"SetViewportExtEx", 3, [](HDC h, const std::vector<std::int32_t>& v) { return SetViewportExtEx(h, v[0], v[1], nullptr); }},
        {"SetViewportOrgEx", 3, [](HDC h, const std::vector<std::int32_t>& v) { return SetViewportOrgEx(h, v[0], v[1], nullptr); }},
        {"SetWindowExtEx", 3, [](HDC h, const std::vector<std::int32_t>& v) { return SetWindowExtEx(h, v[0], v[1], nullptr); }},
        {"SetWindowOrgEx", 3, [](HDC h, const std::vector<std::int32_t>& v) { return SetWindowOrgEx(h, v[0], v[1], nullptr); }},
        {"SetDCBrushColor", 1, [](HDC h, const std::vector<std::int32_t>& v) { SetDCBrushColor(h, static_cast<COLORREF>(v[0])); return TRUE; }},
        {"SetDCPenColor", 1, [](HDC h, const std::vector<std::int32_t>& v) { SetDCPenColor(h, static_cast<COLORREF>(v[0])); return TRUE; }},
        {"SetPixel", 3, [](HDC h, const std::vector<std::int32_t>& v) { SetPixel(h, v[0], v[1], static_cast<COLORREF>(v[2])); return TRUE; }},
        {"SetMapMode", 1, [](HDC h, const std::vector<std::int32_t>& v) { return static_cast<BOOL>(SetMapMode(h, v[0]) != 0); }},
        {"SetTextAlign", 1, [](HDC h, const std::vector<std::int32_t>& v) { SetTextAlign(h, static_cast<UINT>(v[0])); return TRUE; }},
        {"SetTextCharacterExtra", 1, [](HDC h, const std::vector<std::int32_t>& v) { SetTextCharacterExtra(h, v[0]); return TRUE; }},
        {"SetTextColor", 1, [](HDC h, const std::vector<std::int32_t>& v) { SetTextColor(h, static_cast<COLORREF>(v[0])); return TRUE; }},
        {"SetBkColor", 1, [](HDC h, const std::vector<std::int32_t>& v) { SetBkColor(h, static_cast<COLORREF>(v[0])); return TRUE; }},
        {"SetBkMode", 1, [](HDC h, const std::vector<std::int32_t>& v) { SetBkMode(h, v[0]); return TRUE; }},
        {"SetROP2", 1, [](HDC h, const std::vector<std::int32_t>& v) { SetROP2(h, v[0]); return TRUE; }},
        {"SetPolyFillMode", 1, [](HDC h, const std::vector<std::int32_t>& v) { SetPolyFillMode(h, v[0]); return TRUE; }},
        {"SetStretchBltMode", 1, [](HDC h, const std::vector<std::int32_t>& v) { SetStretchBltMode(h, v[0]); return TRUE; }},
        {"SetArcDirection", 1, [](HDC h, const std::vector<std::int32_t>& v) { SetArcDirection(h, v[0]); return TRUE; }},
    };
    for (const Entry& e : kCalls)
        if (name == e.name)
        {
            // Checked before the call because the entries index the arguments without looking at
            // the size.
            if (a.size() != e.count)
                return false;
            // The result is ignored: a drawing call that fails does not make the picture
            // malformed.
            e.call(t, a);
            return true;
        }
    return false;
}

// Decodes one payload and carries it out on the recording context, which records it anew. False
// stands for an unknown operation or a payload that does not fit it; results of the drawing calls
// are ignored, except for a failed selection.
bool PlayCall(HDC t, std::uint16_t op, CallReader& in, MadeObjects* made)
{
    std::vector<POINT> pts;
    std::vector<std::int32_t> counts;
    RECT rc{};
    bool hasRect = false;
    switch (op)
    {
    case call_op::Named:
    {
        std::string name;
        std::int32_t n;
        // Limits the allocation below; the longest call in the table takes eight arguments.
        if (!in.Str(&name) || !in.I32(&n) || n < 0 || n > 16)
            return false;
        std::vector<std::int32_t> args(static_cast<std::size_t>(n));
        for (std::int32_t& v : args)
            if (!in.I32(&v))
                return false;
        return PlayNamed(t, name, args);
    }
    case call_op::SaveDC:
        SaveDC(t);
        return true;
    case call_op::SelectObject:
    {
        // The object goes into the made list even when selecting it fails, so it is still cleaned
        // up.
        HGDIOBJ obj = ReadObject(in, made);
        return obj && SelectObject(t, obj);
    }
    case call_op::Polyline:
    case call_op::PolylineTo:
    case call_op::PolyBezier:
    case call_op::PolyBezierTo:
    case call_op::Polygon:
    {
        if (!in.Points(&pts))
            return false;
        const auto n = static_cast<DWORD>(pts.size());
        if (op == call_op::Polyline)
            Polyline(t, pts.data(), static_cast<int>(n));
        else if (op == call_op::PolylineTo)
            PolylineTo(t, pts.data(), n);
        else if (op == call_op::PolyBezier)
            PolyBezier(t, pts.data(), n);
        else if (op == call_op::PolyBezierTo)
            PolyBezierTo(t, pts.data(), n);
        else
            Polygon(t, pts.data(), static_cast<int>(n));
        return true;
    }
    case call_op::PolyPolyline:
    case call_op::PolyPolygon:
    {
        if (!in.Points(&pts) || !in.Ints(&counts))
            return false;
        // The drawing calls trust the counts and read that many points, so they must add up
        // exactly: counts of 3 and 4 need 7 points. The 64-bit sum cannot wrap.
        std::uint64_t total = 0;
        for (std::int32_t c : counts)
        {
            if (c < 0)
                return false;
            total += static_cast<std::uint64_t>(c);
        }
        if (total != pts.size())
            return false;
        if (op == call_op::PolyPolyline)
        {
            const std::vector<DWORD> c(counts.begin(), counts.end());
            PolyPolyline(t, pts.data(), c.data(), static_cast<DWORD>(c.size()));
        }
        else
        {
            PolyPolygon(t, pts.data(), counts.data(), static_cast<int>(counts.size()));
        }
        return true;
    }
    case call_op::FillRect:
    case call_op::FrameRect:
    {
        // The form allows a missing rectangle, but these calls have nothing to fill or frame
        // without one.
        if (!in.Rect(&hasRect, &rc) || !hasRect)
            return false;
        HGDIOBJ brush = ReadObject(in, made);
        if (!brush)
            return false;
        if (op == call_op::FillRect)
            FillRect(t, &rc, brush);
        else
            FrameRect(t, &rc, brush);
        return true;
    }
    case call_op::InvertRect:
        if (!in.Rect(&hasRect, &rc) || !hasRect)
            return false;
        InvertRect(t, &rc);
        return true;
    case call_op::BeginPath:
        BeginPath(t);
        return true;
    case call_op::EndPath:
        EndPath(t);
        return true;
    case call_op::AbortPath:
        AbortPath(t);
        return true;
    case call_op::CloseFigure:
        CloseFigure(t);
        return true;
    case call_op::FlattenPath:
        FlattenPath(t);
        return true;
    case call_op::DrawPath:
    {
        std::int32_t fill, stroke;
        if (!in.I32(&fill) || !in.I32(&stroke))
            return false;
        // The flags 1,1 do both in one call, which matters because drawing a path uses it up; 1,0
        // fills, and anything without fill strokes.
        if (fill && stroke)
            StrokeAndFillPath(t);
        else if (fill)
            FillPath(t);
        else
            StrokePath(t);
        return true;
    }
    case call_op::ExtTextOutA:
    case call_op::ExtTextOutW:
    {
        std::int32_t x, y, options;
        std::string bytes;
        std::vector<std::int32_t> chars, dx;
        if (!in.I32(&x) || !in.I32(&y) || !in.I32(&options) || !in.Rect(&hasRect, &rc))
            return false;
        // Narrow text is stored as a byte string and wide text as one integer per UTF-16 unit, so
        // the operation decides which reader applies.
        if (op == call_op::ExtTextOutA ? !in.Str(&bytes) : !in.Ints(&chars))
            return false;
        if (!in.Ints(&dx))
            return false;
        const std::size_t count = op == call_op::ExtTextOutA ? bytes.size() : chars.size();
        // The text call reads one spacing value per character, so a shorter list would be read
        // past its end. An empty list means default spacing.
        if (!dx.empty() && dx.size() != count)
            return false;
        const INT* spacing = dx.empty() ? nullptr : dx.data();
        if (op == call_op::ExtTextOutA)
            ExtTextOutA(t, x, y, static_cast<UINT>(options), hasRect ? &rc : nullptr, bytes.data(),
                        static_cast<UINT>(count), spacing);
        else
        {
            const std::u16string text(chars.begin(), chars.end());
            ExtTextOutW(t, x, y, static_cast<UINT>(options), hasRect ? &rc : nullptr, text.data(),
                        static_cast<UINT>(count), spacing);
        }
        return true;
    }
    default:
        return false;
    }
}

// A picture of the byte form, its calls played into a new recording; null
// when any part of it is malformed.
PictureObject* DecodePicture(const std::uint8_t* data, std::size_t size)
{
    // The size check comes first so that the tag and the whole header can be read.
    if (size < kBytesHeader || std::memcmp(data, kBytesTag, 8) != 0)
        return nullptr;
    // Covers the 28 bytes after the tag, exactly the seven integers read below, so those reads
    // cannot fail and are not checked.
    CallReader head(data + 8, kBytesHeader - 8);
    std::int32_t f[4] = {}, dpiX = 0, dpiY = 0, calls = 0;
    for (std::int32_t& v : f)
        head.I32(&v);
    head.I32(&dpiX);
    head.I32(&dpiY);
    head.I32(&calls);
    // The resolution is later used as a divisor, so zero and negative values must not get through.
    if (dpiX <= 0 || dpiY <= 0 || dpiX > 10000 || dpiY > 10000 || calls < 0 ||
        static_cast<std::uint32_t>(calls) > kMaxCalls)
        return nullptr;
    // A frame's corners stay well inside the int range, so that its size
    // and the scale of a playback can be worked out.
    constexpr std::int32_t kFrameLimit = 1 << 28;
    // With corners within 2^28 either way, a width is at most 2^29 and fits an int.
    for (std::int32_t v : f)
        if (v < -kFrameLimit || v > kFrameLimit)
            return nullptr;
    HDC dc = NewRecordingDC(nullptr, nullptr);
    if (!dc)
        return nullptr;
    // Replaces the 96 dpi defaults before any call is played, so that calls which depend on the
    // resolution see the stored one.
    dc->dpiX = dpiX;
    dc->dpiY = dpiY;
    dc->recorder->bounds = {f[0], f[1], f[2], f[3]};
    dc->recorder->anyBounds = true;
    dc->recorder->fixedFrame = true;
    MadeObjects made;
    std::size_t at = kBytesHeader;
    bool ok = true;
    for (std::int32_t i = 0; i < calls && ok; ++i)
    {
        // The offset stays at or below size, as the header and each payload length were checked
        // before it moved, so the subtraction cannot wrap.
        if (size - at < 6)
        {
            ok = false;
            break;
        }
        const std::uint16_t op = static_cast<std::uint16_t>(data[at] | data[at + 1] << 8);
        CallReader len(data + at + 2, 4);
        std::int32_t length;
        len.I32(&length);
        at += 6;
        if (length < 0 || static_cast<std::size_t>(length) > size - at)
        {
            ok = false;
            break;
        }
        // Limited to this call's payload, so a bad count inside it cannot reach into the next
        // call.
        CallReader call(data + at, static_cast<std::size_t>(length));
        ok = PlayCall(dc, op, call, &made) && call.Done();
        at += static_cast<std::size_t>(length);
    }
    // Bytes after the last call mean that the call count and the data disagree.
    ok = ok && at == size;
    // The context is gone before the objects made for it.
    PictureObject* pic = nullptr;
    if (ok)
    {
        pic = FinishRecording(dc, OBJ_ENHMETAFILE);
        // Restores the exact frame from the header, whatever the recorder's bounds were after
        // playing.
        if (pic)
            pic->frame = {f[0], f[1], f[2], f[3]};
    }
    else
    {
        FreeDC(dc);
    }
    // DeleteObject refuses objects that are still selected, which is one reason why the context
    // had to go first.
    for (HGDIOBJ obj : made)
        DeleteObject(obj);
    return pic;
}
} // namespace

// Follows the usual two steps: a call with null data gives the size, and a second call fills the
// buffer. A buffer that is too small gives 0.
UINT GetEnhMetaFileBits(HENHMETAFILE emf, UINT size, BYTE* data)
{
    PictureObject* pic = AsPicture(emf);
    if (!pic)
        return 0;
    // This form contains the calls themselves, so it does not need the original picture to stay
    // alive.
    if (Encodable(pic))
    {
        const std::vector<std::uint8_t> bytes = EncodedPicture(pic);
        if (!data)
            return static_cast<UINT>(bytes.size());
        if (size < bytes.size())
            return 0;
        std::memcpy(data, bytes.data(), bytes.size());
        return static_cast<UINT>(bytes.size());
    }
    // A recording with calls that have no byte form names itself in this
    // process only.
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
        // A recording gets its number once, with 0 meaning none yet, so pictures sharing it give
        // the same id.
        if (pic->recorder->bitsId == 0)
            pic->recorder->bitsId = next++;
        bits.id = pic->recorder->bitsId;
        auto& known = KnownRecordings();
        // Drops entries whose recordings are gone, which keeps the map from growing as pictures
        // come and go.
        for (auto it = known.begin(); it != known.end();)
            it = it->second.expired() ? known.erase(it) : std::next(it);
        known[bits.id] = pic->recorder;
    }
    std::memcpy(data, &bits, sizeof bits);
    return sizeof(PictureBits);
}

// The tag decides between the forms. Encoded calls are decoded into a new recording, while the
// in-process form gives a second picture sharing the existing one.
HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data)
{
    if (data && size >= 8 && std::memcmp(data, kBytesTag, 8) == 0)
        return DecodePicture(data, size);
    if (!data || size < sizeof(PictureBits))
        return nullptr;
    PictureBits bits;
    // Copied out because the caller's buffer need not be aligned for the structure.
    std::memcpy(&bits, data, sizeof bits);
    if (std::memcmp(bits.tag, kBitsTag, sizeof kBitsTag) != 0 || bits.dpiX <= 0 || bits.dpiY <= 0)
        return nullptr;
    std::shared_ptr<Recorder> recorder;
    {
        std::lock_guard lock(gBitsMutex);
        auto it = KnownRecordings().find(bits.id);
        // Gives null if the last picture using the recording was deleted, and otherwise holds it
        // alive while the new picture is built.
        if (it != KnownRecordings().end())
            recorder = it->second.lock();
    }
    if (!recorder)
        return nullptr;
    auto* pic = new PictureObject(OBJ_ENHMETAFILE);
    pic->recorder = recorder;
    // The frame and resolution belong to each picture, so they come from the bits and not from the
    // shared recorder.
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

// Plays the picture on a temporary context over an SVG or image surface and saves the result.
BOOL WritePicture(HENHMETAFILE emf, const char* path, bool svg)
{
    PictureObject* pic = AsPicture(emf);
    if (!pic || !path)
        return FALSE;
    // An empty or inverted frame still gets a surface of one pixel.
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
    // FreeDC now disposes of the surface, so it is not destroyed here and its status has to be
    // read before that call.
    dc->ownsSurface = true;
    dc->imageSurface = !svg;
    dc->width = w;
    dc->height = h;
    dc->dpiX = pic->dpiX;
    dc->dpiY = pic->dpiY;
    // SVG sizes are in points: at 96 dpi the scale is 0.75, so 192 pixels become 144 points.
    if (svg)
        cairo_matrix_init_scale(&dc->base, 72.0 / pic->dpiX, 72.0 / pic->dpiY);
    else
        FillDeviceRect(dc, 0, 0, w, h, GetStockObject(WHITE_BRUSH), PATCOPY);
    const RECT r{0, 0, w, h};
    // The rectangle moves the frame's top left corner to 0,0 even when the recording began
    // elsewhere.
    PlayEnhMetaFile(dc, pic, &r);
    cairo_surface_flush(s);
    bool ok = true;
    // Finishing completes the SVG output, so it has to come before the status check for a write
    // error to show up there.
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

// Unlike NewRecordingDC this does not set replayable, the flag that LogCall and LoggedCalls test
// to tell a text log from a picture.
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
    // A picture recording or a dead handle gives an empty list, which looks the same as a log with
    // no calls.
    if (!dc || !dc->recorder || dc->recorder->replayable)
        return {};
    return dc->recorder->lines;
}

void ClearLog(HDC hdc)
{
    DeviceContext* dc = CheckDC(hdc);
    // Picture recordings are left alone, and the logging context can go on collecting after being
    // cleared.
    if (dc && dc->recorder && !dc->recorder->replayable)
        dc->recorder->lines.clear();
}

} // namespace test

} // namespace win
