/*
 * Gives a view a device context to draw and measure on, and sets the mapping from layout units to
 * pixels. PrepareViewDC picks the output, applies the extents from ComputeViewMapping and the
 * origins, then sets the text and drawing defaults; EnsureViewDC runs it on first use, and
 * ReleaseViewDC ends that use. The bitmap helpers build memory contexts with the same extents, so
 * their pictures match the view's scale. The choice of device rests on the view's paintDC and on
 * program-wide values such as gRenderTargetDC and gTextSpacingReference. The surface functions at
 * the end report failure, which sends callers to plain painting.
 */
#include "render/ViewDevice.h"

#include "model/ScoreDocument.h"
#include "render/DrawingContext.h"
#include "render/DrawingModes.h"
#include "render/DrawingModesColors.h"
#include "render/Fonts.h"
#include "render/MusicFonts.h"
#include "render/ViewDeviceServices.h"
#include "render/ViewDrawingState.h"
#include "render/ViewCalls.h"
#include "win/window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// The largest signed 16-bit value; the device mapping is halved until its extents fit.
constexpr int kExtentLimit = 32767;
// Zoom is the viewport extent against a window extent of 128, so 128 means one pixel per layout
// unit and 2 means one pixel per 64 units.
constexpr int kMinZoom = 2;
constexpr int kMaxZoom = 128;
constexpr int kScreenDpi = 96;
constexpr win::DWORD kInvertSourceOnDest = 0x00990066;
// Keeps a very thin or empty rectangle from asking for a bitmap with no width or height.
constexpr int kMinImagePixels = 8;

// Zero or negative resolutions fall back to 96, so the divisions by the result cannot divide by
// zero.
int Dpi(int dpi)
{
    return dpi > 0 ? dpi : kScreenDpi;
}

// Rounds halves away from zero: 7 * 3 / 2 gives (21 + 1) / 2 = 11, and -7 * 3 / 2 gives -11. The
// product is formed in 64 bits so it cannot overflow; c must be positive.
int MulDivRounded(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

// A picture is drawn at the view's own zoom; only the printer maps the
// page at its physical size.
bool UsesDeviceMapping()
{
    return gRenderTargetDC && !gDrawingPicture;
}

// The rulers take room on the screen only, so printing and picture drawing get no offset even
// while they are shown.
bool RulerOffsets()
{
    return gRulersShown && !gRenderTargetDC && !gDrawingPicture;
}

// Halving never takes an extent to 0, which would make the mapping invalid.
int AtLeastOne(int v)
{
    return v == 0 ? 1 : v;
}

} // namespace

ViewMapping ComputeViewMapping(const ViewDrawingState* view)
{
    // With no view the result is one pixel per unit.
    ViewMapping m{{128, 128}, {128, 128}};
    if (!view)
        return m;
    const int dpiX = Dpi(gDeviceDpiX);
    const int dpiY = Dpi(gDeviceDpiY);
    if (UsesDeviceMapping())
    {
        const double scale = view->document ? view->document->staffScale : 0.0;
        const int w = view->clientRect.right;
        const int h = view->clientRect.bottom;
        // The first pair is the page in layout units and the second its pixels, both times 128 to
        // keep precision. For 4800 by 6600 pixels at 600 dpi and a staffScale of 1000, they are
        // 1024000 by 1408000 and 614400 by 844800.
        long long ext[4] = {
            static_cast<long long>(std::trunc(static_cast<double>(w) / dpiX * scale * 128.0)),
            static_cast<long long>(std::trunc(static_cast<double>(h) / dpiY * scale * 128.0)),
            static_cast<long long>(w) * 128, static_cast<long long>(h) * 128};
        auto tooLarge = [&ext]
        {
            for (long long v : ext)
                if (std::llabs(v) > kExtentLimit)
                    return true;
            return false;
        };
        // All four are halved together, because the scale is the ratio between the pairs and must
        // not change. The example above takes six rounds, ending at 16000 by 22000 over 9600 by
        // 13200, still 0.6 pixels per unit.
        while (tooLarge())
            for (long long& v : ext)
                v >>= 1;
        m.windowExtent = {AtLeastOne(static_cast<int>(ext[0])),
                          AtLeastOne(static_cast<int>(ext[1]))};
        m.viewportExtent = {AtLeastOne(static_cast<int>(ext[2])),
                            AtLeastOne(static_cast<int>(ext[3]))};
        return m;
    }
    int zoom = view->zoom < kMinZoom ? kMinZoom : view->zoom > kMaxZoom ? kMaxZoom : view->zoom;
    // Corrects for pixels that are not square: zoom 64 stays 64 at 96 by 96 dpi, but becomes 80
    // across at 120 by 96. A mirrored view negates this extent so that x grows to the left.
    const int x = MulDivRounded(zoom, dpiX, dpiY);
    m.viewportExtent = {view->mirrored ? -x : x, zoom};
    return m;
}

win::BOOL SetContextViewMapping(ViewDrawingState* view, DrawingContext* context)
{
    if (!view || !context)
        return 0;
    const ViewMapping m = ComputeViewMapping(view);
    // The mode has to come first, since the fixed map modes ignore extent calls. Origins are left
    // alone here; callers set them.
    context->SetMapMode(win::MM_ANISOTROPIC);
    context->SetWindowExtEx(m.windowExtent.cx, m.windowExtent.cy, nullptr);
    return context->SetViewportExtEx(m.viewportExtent.cx, m.viewportExtent.cy, nullptr);
}

// The same steps for a bare handle, as needed for memory DCs that have no DrawingContext around
// them.
win::BOOL SetDCViewMapping(ViewDrawingState* view, win::HDC dc)
{
    if (!view || !dc)
        return 0;
    const ViewMapping m = ComputeViewMapping(view);
    win::SetMapMode(dc, win::MM_ANISOTROPIC);
    win::SetWindowExtEx(dc, m.windowExtent.cx, m.windowExtent.cy, nullptr);
    return win::SetViewportExtEx(dc, m.viewportExtent.cx, m.viewportExtent.cy, nullptr);
}

void ApplyViewMapping(ViewDrawingState* view)
{
    if (!view)
        return;
    DrawingContext& dc = view->viewDC;
    SetContextViewMapping(view, &dc);
    // The scrolled-to layout point becomes the one drawn at the viewport origin.
    dc.SetWindowOrgEx(view->scrollOrigin.x, view->scrollOrigin.y, nullptr);
    // The ruler strip is a fifth of an inch, 19 pixels at 96 dpi. For a mirrored screen view the
    // right edge set below replaces this origin.
    if (RulerOffsets())
        dc.SetViewportOrgEx(Dpi(gDeviceDpiX) / 5, Dpi(gDeviceDpiY) / 5, nullptr);
    else
        dc.SetViewportOrgEx(0, 0, nullptr);
    // Only a mirrored mapping runs leftwards from the right edge; the device
    // mapping of a printed page is never mirrored.
    if (view->mirrored && ComputeViewMapping(view).viewportExtent.cx < 0)
        dc.SetViewportOrgEx(view->clientRect.right, 0, nullptr);
}

int PrepareViewDC(ViewDrawingState* view)
{
    if (!view)
        return 0;
    DrawingContext& dc = view->viewDC;
    // Drops the previous output first, so calling this again switches cleanly to another device.
    dc.Release();
    // Hiding the caret is cumulative, so an earlier hide is undone here before the window branch
    // hides it again.
    if (view->caretShown && view->window)
        win::ShowCaret(view->window);
    // A view without a window shows nothing: it measures on a context with
    // no pixels behind it, and asks for no printer (text measures the same
    // on the printer's information DC).
    const bool measuresOnly = !view->window && !view->paintDC && !gRenderTargetDC;
    if (!gTextSpacingReference)
    {
        DeleteViewInfoDC(view);
    }
    else if (!view->informationDC && !measuresOnly)
    {
        // Cleared before the attempt and set again only on success. A printer that cannot be
        // opened thus turns the option off for all views, and later preparations do not retry it.
        gTextSpacingReference = 0;
        if (OpenViewInfoDC(view))
            gTextSpacingReference = 1;
    }
    // The order is the priority: a paint in progress wins over a render target, which wins over
    // measuring, and a window DC is opened only when none of these applies.
    if (view->paintDC)
    {
        dc.AttachDCPair(view->paintDC, view->informationDC);
    }
    else if (gRenderTargetDC)
    {
        dc.AttachDC(gRenderTargetDC);
    }
    else if (measuresOnly)
    {
        dc.OpenMeasuringDC(view->informationDC);
    }
    else
    {
        if (view->caretShown && view->window)
            win::HideCaret(view->window);
        dc.OpenWindowDC(view->window, view->informationDC);
    }
    if (!dc.outputDC())
        return 0;
    ApplyViewMapping(view);
    dc.SetBkMode(win::TRANSPARENT);
    // In a mirrored view text hangs from its right end, because x runs leftwards there.
    dc.SetTextAlign(view->mirrored ? win::TA_BASELINE | win::TA_RIGHT : win::TA_BASELINE);
    // SetNormalDrawMode hands back the mode it replaces; this context has just been set up, so
    // that mode is not put back.
    SavedDrawMode dropped;
    SetNormalDrawMode(view, &dropped);
    dc.SetPolyFillMode(win::WINDING);
    if (const win::HFONT font = FontHandle(gMusicFont, view))
        dc.SelectObject(font);
    return 1;
}

// The information DC stays in the view for the next preparation; DeleteViewInfoDC is what ends it.
void ReleaseViewDC(ViewDrawingState* view)
{
    if (!view)
        return;
    view->viewDC.Release();
    if (view->caretShown && view->window)
        win::ShowCaret(view->window);
}

// Only the extents are set, so logical (0, 0) stays at the top-left pixel. The caller must select
// a bitmap before drawing, as a new memory DC starts with a single monochrome pixel.
win::HDC CreateViewMemoryDC(ViewDrawingState* view)
{
    if (!view)
        return nullptr;
    const win::HDC dc = win::CreateCompatibleDC(view->viewDC.outputDC());
    if (!dc)
        return nullptr;
    SetDCViewMapping(view, dc);
    win::SetBkMode(dc, win::TRANSPARENT);
    win::SetTextAlign(dc, win::TA_LEFT | win::TA_TOP);
    return dc;
}

void InvertBitmapAt(ViewDrawingState* view, win::HBITMAP bitmap, int x, int y)
{
    if (!view || !bitmap)
        return;
    ViewDrawingState::EnsureViewDC(view);
    const win::HDC memory = CreateViewMemoryDC(view);
    if (!memory)
        return;
    const win::HGDIOBJ old = win::SelectObject(memory, bitmap);
    win::BITMAP info{};
    win::GetObject(bitmap, sizeof info, &info);
    // The bitmap's pixel size is turned into layout units, so it keeps its pixel size at any zoom.
    // At zoom 64 a 16-pixel bitmap becomes 32 units wide and starts 16 units left of x.
    win::POINT size{info.bmWidth, info.bmHeight};
    win::DPtoLP(memory, &size, 1);
    if (size.x < 0)
        size.x = -size.x;
    win::BitBlt(view->viewDC.outputDC(), x - size.x / 2, y - size.y / 2, size.x, size.y, memory, 0,
                0, kInvertSourceOnDest);
    // The caller's bitmap is deselected before the DC goes; it remains the caller's to delete.
    win::SelectObject(memory, old);
    win::DeleteDC(memory);
}

win::HBITMAP RenderViewImage(ViewDrawingState* view, const win::RECT& rect,
                             const std::function<void()>& draw)
{
    if (!view || !draw || !ViewDrawingState::EnsureViewDC(view))
        return nullptr;
    DrawingContext& dc = view->viewDC;
    const int width = std::max(std::abs(dc.LogicalToDeviceX(rect.right - rect.left)), kMinImagePixels);
    const int height = std::max(std::abs(dc.LogicalToDeviceY(rect.bottom - rect.top)), kMinImagePixels);
    const win::HDC memory = win::CreateCompatibleDC(dc.outputDC());
    if (!memory)
        return nullptr;
    // Made from the view's context, not from the new memory DC, whose initial monochrome bitmap
    // would give a monochrome result.
    const win::HBITMAP bitmap = dc.CreateCompatibleBitmap(width, height);
    if (!bitmap)
    {
        win::DeleteDC(memory);
        return nullptr;
    }
    const win::HGDIOBJ oldBitmap = win::SelectObject(memory, bitmap);
    const ColorScheme& colours = CurrentColors();
    const win::RECT all{0, 0, width, height};
    // Filled before the mapping is set, while the rectangle still counts in pixels.
    win::FillRect(memory, &all, colours.Brush(ColorScheme::kFirstBrush));
    SetDCViewMapping(view, memory);
    win::SetWindowOrgEx(memory, view->scrollOrigin.x, view->scrollOrigin.y, nullptr);
    // Finds where the corner would land and shifts the viewport back by that much. With no scroll
    // and zoom 64, a left edge of 1280 lands on pixel 640, and an origin of -640 brings it to 0.
    win::POINT corner{rect.left, rect.top};
    win::LPtoDP(memory, &corner, 1);
    win::SetViewportOrgEx(memory, -corner.x, -corner.y, nullptr);
    win::SetTextColor(memory, colours.Colour(1));
    win::SetBkMode(memory, win::TRANSPARENT);
    win::SetTextAlign(memory, win::TA_LEFT | win::TA_BASELINE);
    win::SetPolyFillMode(memory, win::WINDING);
    {
        DrawingContext image;
        image.AttachDC(memory);
        if (const win::HFONT music = FontHandle(gMusicFont, view))
            image.SelectObject(music);
        // Swapping contexts makes drawing through view->viewDC land in the bitmap, and the second
        // swap gives the view its own back. draw must therefore neither release nor prepare the
        // view DC. The inner block ends the image context before its memory DC is deleted.
        dc.Exchange(image);
        draw();
        dc.Exchange(image);
    }
    // A bitmap can be selected into only one DC at a time, so it is freed here for the caller, who
    // now owns it.
    win::SelectObject(memory, oldBitmap);
    win::DeleteDC(memory);
    return bitmap;
}

DirectDrawSurface* CreateOffscreenSurface(void*, int, int)
{
    return nullptr;
}

// An existing output DC is used as it stands, with no new mapping. After a change of zoom or
// scroll the mapping must be applied separately.
int ViewDrawingState::EnsureViewDC(ViewDrawingState* view)
{
    if (!view)
        return 0;
    return view->viewDC.outputDC() ? 1 : PrepareViewDC(view);
}

win::BOOL ViewDrawingState::PatBlt(ViewDrawingState* view, int x, int y, int width, int height, win::DWORD rop)
{
    return EnsureViewDC(view) ? view->viewDC.PatBlt(x, y, width, height, rop) : 0;
}

// When no DC can be had, old is left unwritten.
void ViewDrawingState::MoveTo(ViewDrawingState* view, int x, int y, win::POINT* old)
{
    if (EnsureViewDC(view))
        view->viewDC.MoveTo(x, y, old);
}

win::BOOL ViewDrawingState::LineTo(ViewDrawingState* view, int x, int y)
{
    return EnsureViewDC(view) ? view->viewDC.LineTo(x, y) : 0;
}

// A visible voice returns 0 before any DC is prepared. For a hidden one the text colour decides:
// Colour(0) marks an erasing pass, which must still draw. Without an attribute DC the voice is
// skipped.
int ViewDrawingState::ShouldSkipVoiceDrawing(ViewDrawingState* view, int voice)
{
    if (!view || IsVoiceVisible(view, voice))
        return 0;
    EnsureViewDC(view);
    const win::HDC attribute = view->viewDC.attributeDC();
    // Hidden voices are still erased.
    return attribute && win::GetTextColor(attribute) == CurrentColors().Colour(0) ? 0 : 1;
}

// This system has no DirectDraw: every surface request fails, and the
// callers paint through the plain path.
int ViewDrawingState::EnsureDirectDraw(ViewDrawingState*)
{
    // Also turns the smooth option off, for the whole program.
    if (!gDirectDrawLibrary || !gDirectDrawCreate)
        gSmoothScreen = 0;
    return 0;
}

// Even a failed request has an effect: the view's off-screen bitmap is deleted.
int ViewDrawingState::CreatePrimarySurface(ViewDrawingState* view)
{
    if (!EnsureDirectDraw(view))
    {
        ReleaseSurfaces(view, 0);
        return 0;
    }
    return 0;
}

DrawingContext* ViewDrawingState::OpenSurfaceContext(ViewDrawingState* view, int, int, int, int,
                                              DirectDrawSurface** surface)
{
    // Cleared before anything else, so the caller cannot go on with an old pointer.
    if (surface)
        *surface = nullptr;
    if (!CreatePrimarySurface(view) || !surface)
        return nullptr;
    return nullptr;
}

int ViewDrawingState::PaintViaDirectDraw(ViewDrawingState* view, const void*)
{
    return CreatePrimarySurface(view);
}

void ViewDrawingState::ReleaseSurfaces(ViewDrawingState* view, int)
{
    if (!view)
        return;
    if (view->offscreenBitmap)
        win::DeleteObject(view->offscreenBitmap);
    // Forgetting the handle lets this be called repeatedly without deleting the bitmap twice.
    view->offscreenBitmap = nullptr;
}

// The slot is only cleared, nothing is released through it; the view's off-screen bitmap goes as
// well.
int ViewDrawingState::ReleaseSurface(ViewDrawingState* view, DirectDrawSurface** slot)
{
    if (slot)
        *slot = nullptr;
    ReleaseSurfaces(view, 0);
    return 0;
}
