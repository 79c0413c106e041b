#pragma once
// The structures behind GDI handles, shared by the gdi*.cpp and print*.cpp
// sources only.
#include "win/gdi.h"
#include "win/print.h"

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace win
{

struct GdiObject
{
    explicit GdiObject(DWORD t) : type(t) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    DWORD type;
    bool stock = false;
    int selections = 0; // live and saved DC states holding the object
    unsigned serial = 0;
};

struct PenObject : GdiObject
{
    PenObject() : GdiObject(OBJ_PEN) {}
    int style = PS_SOLID; // PS_* style bits without cap, join and type
    int width = 0;        // logical units; 0 = one device pixel
    COLORREF color = 0;
    bool extended = false; // made by ExtCreatePen
    bool geometric = false;
    int endcap = PS_ENDCAP_ROUND;
    int join = PS_JOIN_ROUND;
    bool dcPen = false; // DC_PEN stock object: colour comes from the DC
    std::vector<DWORD> userStyle;
};

struct BitmapObject;

struct BrushObject : GdiObject
{
    BrushObject() : GdiObject(OBJ_BRUSH) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    bool dcBrush = false;
    cairo_surface_t* pattern = nullptr; // own copy of the pattern bitmap
    ~BrushObject() override;
};

struct BitmapObject : GdiObject
{
    BitmapObject() : GdiObject(OBJ_BITMAP) {}
    ~BitmapObject() override;
    int width = 0;
    int height = 0;
    int bitsPixel = 32;
    cairo_surface_t* surface = nullptr; // RGB24 or ARGB32, top-down
    // DIB sections: caller-visible memory, kept in step with the surface.
    bool dib = false;
    bool topDown = false;
    std::vector<unsigned char> dibMemory;
    int dibStride = 0;
    BITMAPINFOHEADER header;
    DeviceContext* selectedIn = nullptr;

    void SyncFromDib();
    void SyncToDib();
};

struct RegionObject : GdiObject
{
    RegionObject() : GdiObject(OBJ_REGION), region(cairo_region_create()) {}
    ~RegionObject() override { cairo_region_destroy(region); }
    cairo_region_t* region;
};

// Fonts are defined by the text module; the DC only holds the handle.
struct FontObjectBase : GdiObject
{
    FontObjectBase() : GdiObject(OBJ_FONT) {}
};

// A counted hold on a GDI object from a DC state.
class ObjRef
{
  public:
    ObjRef() = default;
    explicit ObjRef(GdiObject* o) : obj_(o)
    {
        if (obj_)
            ++obj_->selections;
    }
    ObjRef(const ObjRef& o) : ObjRef(o.obj_) {}
    ObjRef& operator=(const ObjRef& o)
    {
        if (this != &o)
        {
            ObjRef tmp(o);
            std::swap(obj_, tmp.obj_);
        }
        return *this;
    }
    ~ObjRef()
    {
        if (obj_)
            --obj_->selections;
    }
    GdiObject* get() const { return obj_; }

  private:
    GdiObject* obj_ = nullptr;
};

// Region in device pixels, shared copy-on-write between saved states.
using ClipRegion = std::shared_ptr<cairo_region_t>;
ClipRegion MakeClip(cairo_region_t* owned);
ClipRegion CopyClip(const cairo_region_t* r);

struct DcState
{
    int mapMode = MM_TEXT;
    POINT windowOrg;
    POINT viewportOrg;
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    ObjRef pen;
    ObjRef brush;
    ObjRef font;
    ObjRef bitmap;
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int polyFillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    int arcDirection = AD_COUNTERCLOCKWISE;
    UINT textAlign = 0;
    int charExtra = 0;
    POINT current;
    POINT brushOrg;
    COLORREF dcBrushColor = 0xFFFFFF;
    COLORREF dcPenColor = 0x000000;
    ClipRegion clip; // device pixels; null = no clipping region
};

enum class DcKind
{
    Screen,
    Window,
    Memory,
    Info,
    Printer,
    Metafile,
    Logging,
    Surface
};

// Replays recorded calls into another DC; `Record` appends to it.
struct Recorder
{
    bool replayable = false;
    std::vector<std::string> lines;
    std::vector<std::function<void(HDC)>> ops;
    std::vector<GdiObject*> clones; // object copies owned by the recording
    RECT bounds{0, 0, 0, 0};        // device pixels drawn
    bool anyBounds = false;
    bool fixedFrame = false;  // bounds given by the caller, not grown
    std::string outputFile;   // written when the recording closes
    std::uint64_t bitsId = 0; // number given out in the recording's bits
    // The byte form of the replayable calls; whole when every call added
    // its bytes (encodedOps == ops.size()).
    std::vector<std::uint8_t> bytes;
    std::size_t encodedOps = 0;
};

// One recorded call in the byte form: an operation code and its arguments.
struct CallBytes
{
    explicit CallBytes(std::uint16_t op) : op(op) {}
    CallBytes& I32(std::int32_t v);
    CallBytes& Str(const std::string& s);
    CallBytes& Points(const POINT* pts, std::size_t count);
    CallBytes& Ints(const std::vector<std::int32_t>& values);
    CallBytes& Rect(const RECT* rc); // a flag, then the rectangle
    std::uint16_t op;
    std::vector<std::uint8_t> data;
};
// Operation codes of the byte form.
namespace call_op
{
constexpr std::uint16_t Named = 1; // a call of integer arguments, by name
constexpr std::uint16_t SaveDC = 2;
constexpr std::uint16_t SelectObject = 3;
constexpr std::uint16_t Polyline = 4;
constexpr std::uint16_t PolylineTo = 5;
constexpr std::uint16_t PolyPolyline = 6;
constexpr std::uint16_t PolyBezier = 7;
constexpr std::uint16_t PolyBezierTo = 8;
constexpr std::uint16_t Polygon = 9;
constexpr std::uint16_t PolyPolygon = 10;
constexpr std::uint16_t FillRect = 11;
constexpr std::uint16_t FrameRect = 12;
constexpr std::uint16_t InvertRect = 13;
constexpr std::uint16_t BeginPath = 14;
constexpr std::uint16_t EndPath = 15;
constexpr std::uint16_t AbortPath = 16;
constexpr std::uint16_t CloseFigure = 17;
constexpr std::uint16_t FlattenPath = 18;
constexpr std::uint16_t DrawPath = 19; // fill and stroke flags
constexpr std::uint16_t ExtTextOutA = 20;
constexpr std::uint16_t ExtTextOutW = 21;
} // namespace call_op
// Appends the call to a recording's byte form (nothing on other contexts).
void AddCallBytes(struct DeviceContext* dc, const CallBytes& call);
// Appends an object's description; false when it has no byte form (the
// recording then keeps only its in-process form).
bool AddObjectBytes(CallBytes& call, GdiObject* obj);
inline std::int32_t CallArg(int v) { return v; }
inline std::int32_t CallArg(unsigned v) { return static_cast<std::int32_t>(v); }
inline std::int32_t CallArg(long v) { return static_cast<std::int32_t>(v); }
inline std::int32_t CallArg(const void*) { return 0; }
template <typename... A> void AddNamedCallBytes(struct DeviceContext* dc, const char* name, A... args)
{
    CallBytes call(call_op::Named);
    call.Str(name).I32(static_cast<std::int32_t>(sizeof...(args)));
    (call.I32(CallArg(args)), ...);
    AddCallBytes(dc, call);
}

struct PrintJobState
{
    std::string queue; // empty for print-to-file only
    DEVMODEA devmode;
    std::string output; // where the PDF goes
    bool toQueue = false;
    std::string title;
    bool started = false;
    bool pageOpen = false;
    int pages = 0;
    ABORTPROC abortProc = nullptr;
};

struct DeviceContext
{
    DcKind kind = DcKind::Memory;
    HWND hwnd = nullptr;
    cairo_surface_t* surface =
        nullptr; // borrowed for window DCs, owned otherwise (see ownsSurface)
    bool ownsSurface = false;
    bool imageSurface = false;
    int width = 0; // device extent in pixels
    int height = 0;
    int dpiX = 96;
    int dpiY = 96;
    int technology = DT_RASDISPLAY;
    int physicalWidth = 0;
    int physicalHeight = 0;
    int physicalOffsetX = 0;
    int physicalOffsetY = 0;
    cairo_matrix_t base;   // device pixels to surface units
    ClipRegion systemClip; // e.g. the paint update area
    DcState st;
    std::vector<DcState> saved;
    ObjRef defaultBitmap; // memory DCs start with a 1x1 bitmap

    bool pathOpen = false;
    bool pathClosed = false;
    std::vector<POINT> pathPts; // device pixels
    std::vector<BYTE> pathTypes;

    std::unique_ptr<Recorder> recorder;
    HDC reference = nullptr; // metafile DCs measure on this DC
    std::unique_ptr<PrintJobState> job;
    bool paintDC = false;

    // The drawing context of the last call on an image surface, kept for the
    // next call while its surface, base matrix and clip stay the same.
    struct KeptContext
    {
        cairo_t* cr = nullptr;
        cairo_region_t* clip = nullptr;
        cairo_matrix_t base;
        bool busy = false;
        // The text font set on the kept state (its scaled font made there),
        // so that a drawing that uses it again finds it ready.
        cairo_font_face_t* fontFace = nullptr;
        cairo_matrix_t fontMatrix;
        const cairo_font_options_t* fontOptions = nullptr;
        // The regions and size the clip was worked out from (held, and never
        // changed in place, so the same ones give the same clip).
        ClipRegion clipSource;
        ClipRegion systemClipSource;
        int width = 0;
        int height = 0;
        KeptContext() = default;
        KeptContext(const KeptContext&) = delete;
        KeptContext& operator=(const KeptContext&) = delete;
    };
    KeptContext kept;

    DeviceContext();
    ~DeviceContext();
};

// ---- handle checks -----------------------------------------------------
void RegisterObject(GdiObject* obj);
bool IsLiveObject(const GdiObject* obj);
void DestroyObject(GdiObject* obj);
void RegisterDC(DeviceContext* dc);
bool IsLiveDC(const DeviceContext* dc);
void UnregisterDC(DeviceContext* dc);
DeviceContext* CheckDC(HDC hdc); // null when not a live DC

template <class T> T* As(GdiObject* o, DWORD type)
{
    return (o && IsLiveObject(o) && o->type == type) ? static_cast<T*>(o) : nullptr;
}
inline PenObject* AsPen(GdiObject* o)
{
    if (o && IsLiveObject(o) && (o->type == OBJ_PEN || o->type == OBJ_EXTPEN))
        return static_cast<PenObject*>(o);
    return nullptr;
}

// ---- mapping (integer arithmetic, as documented) -----------------------------
POINT MapLPtoDP(const DcState& s, POINT p);
POINT MapDPtoLP(const DcState& s, POINT p);
// Device length of a logical length along x (for pen widths and sizes).
double LogicalToDeviceScaleX(const DcState& s);
double LogicalToDeviceScaleY(const DcState& s);
void ResetMapping(DeviceContext* dc, int mode);

// ---- geometry in device pixels ------------------------------------------------
struct Geometry
{
    enum Op : unsigned char
    {
        OpMove,
        OpLine,
        OpCurve,
        OpClose
    };
    struct Seg
    {
        Op op;
        double p[6];
    };
    std::vector<Seg> segs;
    void MoveTo(double x, double y) { segs.push_back({OpMove, {x, y, 0, 0, 0, 0}}); }
    void LineTo(double x, double y) { segs.push_back({OpLine, {x, y, 0, 0, 0, 0}}); }
    void CurveTo(double a, double b, double c, double d, double e, double f)
    {
        segs.push_back({OpCurve, {a, b, c, d, e, f}});
    }
    void Close() { segs.push_back({OpClose, {0, 0, 0, 0, 0, 0}}); }
};

// Draws (or adds to the open path) a shape: its interior with the current
// brush and its outline with the current pen, honouring the mix mode.
struct ShapeStyle
{
    bool fill = false;
    bool stroke = true;
    int fillRule = ALTERNATE;
};
BOOL DrawGeometry(DeviceContext* dc, const Geometry& g, const ShapeStyle& style);
// Fills a device rectangle with a brush through a ternary raster operation.
BOOL FillDeviceRect(DeviceContext* dc, double l, double t, double r, double b, GdiObject* brush,
                    DWORD rop);
// Sets the brush as Cairo source (solid, hatch or pattern); false for a null brush.
bool SetBrushSource(DeviceContext* dc, cairo_t* cr, GdiObject* brush);
// The font text is shown with: face, font matrix and options.
struct ContextFont
{
    cairo_font_face_t* face = nullptr;
    cairo_matrix_t matrix;
    const cairo_font_options_t* options = nullptr;
};
// Base matrix and clip applied, and the font when one is given; handed back
// through ReleaseContext.
cairo_t* CreateContext(DeviceContext* dc, const ContextFont* font = nullptr);
void ReleaseContext(DeviceContext* dc, cairo_t* cr);
void DropKeptContext(DeviceContext* dc);
void ApplyClip(DeviceContext* dc, cairo_t* cr);
cairo_region_t* EffectiveClip(DeviceContext* dc); // device pixels; caller destroys
// The clip as one box of device pixels (the DC's area met with the system
// and state clips) when each of those is a single rectangle; false when the
// clip needs EffectiveClip.
bool SingleClipBox(const DeviceContext* dc, int* left, int* top, int* right, int* bottom);
void SetSourceColor(cairo_t* cr, COLORREF c);
DWORD Rop2Combine(int rop2, DWORD pen, DWORD dst);
DWORD Rop3Combine(DWORD rop, DWORD pat, DWORD src, DWORD dst);
void NoteBounds(DeviceContext* dc, double l, double t, double r, double b);
bool IsMirroredMapping(const DcState& s);

// ---- recording -----------------------------------------------------------------
std::string Describe(const GdiObject* obj);
// A copy of the object that a recording can hold past the original's deletion.
GdiObject* CloneForRecording(DeviceContext* dc, GdiObject* obj);
void LogCall(DeviceContext* dc, const std::string& text);
inline bool Recording(const DeviceContext* dc)
{
    return dc->recorder != nullptr;
}
void AddReplay(DeviceContext* dc, std::function<void(HDC)> op);

// Formats a call as "Name(a,b,...)" for the logging context.
std::string FormatArg(int v);
std::string FormatArg(unsigned v);
std::string FormatArg(long v);
std::string FormatArg(unsigned long v);
std::string FormatArg(const RECT* rc);
std::string FormatArg(const GdiObject* o);
std::string FormatArg(const POINT* pt);
std::string FormatArg(const SIZE* sz);
struct PointList
{
    const POINT* pts;
    int count;
};
std::string FormatArg(const PointList& list);
std::string FormatArg(const std::string& s);
inline std::string JoinArgs()
{
    return {};
}
template <class A, class... R> std::string JoinArgs(const A& a, const R&... r)
{
    std::string s = FormatArg(a);
    if constexpr (sizeof...(r) > 0)
        s += "," + JoinArgs(r...);
    return s;
}
template <class... A> std::string FormatCall(const char* name, const A&... args)
{
    return std::string(name) + "(" + JoinArgs(args...) + ")";
}

// ---- window surfaces ------------------------------------------------------------
// The pixels of a window (whole window, non-client area included).
cairo_surface_t* WindowSurface(HWND hwnd, int width, int height);
namespace detail
{
// This process's font smoothing (SPI_SETFONTSMOOTHING): on screen and
// bitmaps text is drawn without grey edges while it is off.
bool FontSmoothing();
} // namespace detail
cairo_surface_t* ScreenSurface();
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

} // namespace win

namespace win
{

GdiObject* CreateStockFont(int index); // text module
DeviceContext* NewDC(DcKind kind);
void FreeDC(DeviceContext* dc);
// Keep DIB section memory in step around drawing into a memory DC.
void BeginDraw(DeviceContext* dc);
void EndDraw(DeviceContext* dc);
HDC CreatePrinterDC(LPCSTR device, const void* devmode, bool infoOnly); // print module
int GetFontObject(GdiObject* obj, int size, void* out, bool wide);
GdiObject* CloneFont(GdiObject* obj); // registered copy

} // namespace win

// Records a call made on a logging or recording context so that it can be
// read back as text or replayed into another context.
#define GDI_RECORD(dc, call, ...)                                                                  \
    do                                                                                             \
    {                                                                                              \
        if (::win::Recording(dc))                                                                  \
        {                                                                                          \
            ::win::LogCall(dc, ::win::FormatCall(#call, __VA_ARGS__));                             \
            ::win::AddReplay(dc, [=](HDC t_) { call(t_, __VA_ARGS__); });                          \
            ::win::AddNamedCallBytes(dc, #call, __VA_ARGS__);                                      \
        }                                                                                          \
    } while (0)
