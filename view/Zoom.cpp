/*
 * Turns a view's zoom level and scroll origin into what drawing and scrolling need: the mapping
 * between pixels and page units, the visible area, pixel sizes, cursor and status text. A zoom
 * change goes through SetZoomAndOrigin, which remembers the old place, limits the level and hands
 * over to ApplyZoomLevel; that one reads the metrics of the screen or render target, recentres if
 * asked, and recomputes the rest. Callers that zoom about the mouse leave a page point in
 * gPendingZoomCentre first, and ApplyZoomLevel uses it up. Conversions go through one memory DC
 * shared by the views, set up again at each call.
 */
#include "view/Zoom.h"

#include "midi/MidiPlayer.h"
#include "midi/Session.h"
#include "model/ScoreDocument.h"
#include "model/Staff.h"
#include "render/MeasureSpacing.h"
#include "render/PagePaint.h"
#include "render/SelectionGrip.h"
#include "render/StaffMetrics.h"
#include "render/SystemPlacement.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "resources/resource.h"
#include "shell/FormatStrings.h"
#include "shell/Options.h"
#include "model/UserServices.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/library.h"
#include "win/messages.h"
#include "win/window.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

DeviceMetrics gScreenMetrics;
// Metrics of the surface in use: ApplyZoomLevel fills them from the render target while there is
// one, otherwise from gScreenMetrics.
DeviceMetrics gDeviceMetrics;
std::uint8_t gRepaintGuard = 0;
// While nonzero, UpdateVisibleArea leaves out the scroll view's band and keeps the area measured
// from the window.
std::uint8_t gStaffToolIsMain = 0;

namespace
{

constexpr int kOriginLimit = ScoreView::kScrollOriginLimit;
// Largest origin ParseQuickZoom accepts; the scrolling functions here apply only the lower limit.
constexpr int kOriginMaximum = 32767;
constexpr int kZoomStatusString = 1358;
constexpr int kStatusZoomPart = 1;
// The scroll view's visible band: from above its system's top to below
// its last staff.
constexpr int kScrollBandAbove = 1536;
constexpr int kScrollBandBelow = 1024;
// Levels above this one are kept even.
constexpr int kLargestOddLevel = 6;

int ClampZoom(int z)
{
    return z < ScoreView::kMinZoom ? ScoreView::kMinZoom
           : z > ScoreView::kMaxZoom ? ScoreView::kMaxZoom
                                     : z;
}

int AtLeastLimit(int v)
{
    return v < kOriginLimit ? kOriginLimit : v;
}

// (v + 32) with the low six bits cleared, never below the page's edge.
int SnapOrigin(int v)
{
    // Rounds to the nearest multiple of 64: 95 gives 64, 100 gives 128. The mask rounds towards
    // minus infinity, so -40 gives -64. The sum is made in long long so that it can't overflow
    // near the largest int.
    return AtLeastLimit(static_cast<int>((static_cast<long long>(v) + 32) & ~63ll));
}

// A memory DC with the view's mapping, kept for conversions.
win::HDC MappingDC(const ScoreView* view)
{
    // Kept between calls and shared by the views, so nothing set on it for one view may be relied
    // on in the next call.
    static win::HDC dc = nullptr;
    if (!dc || !SetDCViewMapping(const_cast<ScoreView*>(view), dc))
    {
        // Made again when it is gone.
        if (dc)
            win::DeleteDC(dc);
        dc = win::CreateCompatibleDC(nullptr);
        if (!dc || !SetDCViewMapping(const_cast<ScoreView*>(view), dc))
            return nullptr;
    }
    // The origins are set at every call, because the view or its scroll position may differ from
    // the last one.
    win::SetWindowOrgEx(dc, view->scrollOrigin.x, view->scrollOrigin.y, nullptr);
    int x = 0;
    int y = 0;
    // With rulers shown the page starts a fifth of an inch in from the window's edges, 19 pixels
    // at 96 dpi. A render target or picture has no such margin.
    if (gRulersShown && !gRenderTargetDC && !gDrawingPicture)
    {
        x = gDeviceDpiX / 5;
        y = gDeviceDpiY / 5;
    }
    // A negative x extent makes page x grow leftwards, so the origin has to sit at the client
    // area's right edge. This replaces the ruler's x offset.
    if (view->mirrored && ComputeViewMapping(view).viewportExtent.cx < 0)
        x = view->clientRect.right;
    win::SetViewportOrgEx(dc, x, y, nullptr);
    return dc;
}

// The mouse in page units, false without a window to measure it in.
bool MousePoint(ScoreView* view, win::POINT* at)
{
    if (!view->window || !win::GetCursorPos(at) || !win::ScreenToClient(view->window, at))
        return false;
    return ViewDPtoLP(view, at, 1) != 0;
}

// Reads one number with any spaces around it and leaves p at the next other character. On failure
// it returns 0 and value is untouched, though p may have passed leading spaces.
int ReadWholeNumber(const char*& p, long* value)
{
    while (*p == ' ')
        ++p;
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so an old ERANGE would reject
    // a good number.
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return 0;
    p = end;
    while (*p == ' ')
        ++p;
    *value = v;
    return 1;
}

} // namespace

DeviceMetrics ReadDeviceMetrics(win::HDC dc)
{
    DeviceMetrics m;
    m.logPixelsX = win::GetDeviceCaps(dc, win::LOGPIXELSX);
    m.logPixelsY = win::GetDeviceCaps(dc, win::LOGPIXELSY);
    m.horzSize = win::GetDeviceCaps(dc, win::HORZSIZE);
    m.vertSize = win::GetDeviceCaps(dc, win::VERTSIZE);
    m.horzRes = win::GetDeviceCaps(dc, win::HORZRES);
    m.vertRes = win::GetDeviceCaps(dc, win::VERTRES);
    return m;
}

// Also makes the screen the current device. On failure all the metrics stay as they were.
bool MeasureScreenMetrics()
{
    // An information context: the screen's metrics without its pixels.
    const win::HDC screen = win::CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen)
        return false;
    gScreenMetrics = ReadDeviceMetrics(screen);
    win::DeleteDC(screen);
    gDeviceMetrics = gScreenMetrics;
    gDeviceDpiX = gDeviceMetrics.logPixelsX;
    gDeviceDpiY = gDeviceMetrics.logPixelsY;
    return true;
}

// Numbers the usable levels in sequence for the status bar: they go by ones up to 6 and by twos
// from 8, so 5, 6, 8, 10 become 4, 5, 6, 7.
int ZoomLevelNumber(int zoom)
{
    return zoom < 8 ? zoom - 1 : (zoom - 8) / 2 + 6;
}

// The quotient is cut to a whole number, then raised to a multiple of 5: 70 stays 70, 71 becomes
// 75.
long ZoomDotsPerInch(int zoom, double unitsPerInch)
{
    const long v = static_cast<long>(zoom * unitsPerInch / 128.0);
    return 5 * ((v + 4) / 5);
}

// Odd levels above 5 share the cursor of the even level below. From 50 up the result is 0, which
// UpdateZoomCursor turns into the arrow.
int ZoomCursorId(int zoom)
{
    if (zoom > 5 && zoom % 2)
        --zoom;
    if (zoom >= 2 && zoom <= 5)
        return IDCUR_ZOOM_5;
    switch (zoom)
    {
    case 6:
        return IDCUR_ZOOM_6;
    case 8:
        return IDCUR_ZOOM_8;
    case 10:
        return IDCUR_ZOOM_10;
    case 12:
        return IDCUR_ZOOM_12;
    case 14:
        return IDCUR_ZOOM_14;
    case 16:
        return IDCUR_ZOOM_16;
    case 18:
        return IDCUR_ZOOM_18;
    case 20:
        return IDCUR_ZOOM_20;
    case 22:
        return IDCUR_ZOOM_22;
    case 24:
        return IDCUR_ZOOM_24;
    case 26:
        return IDCUR_ZOOM_26;
    case 28:
        return IDCUR_ZOOM_28;
    case 30:
        return IDCUR_ZOOM_30;
    default:
        return zoom < 49 ? IDCUR_ZOOM_OTHER : 0;
    }
}

// Limits the level to three quarters of the client height in pixels: a height of 40 allows at most
// 30.
int CapZoomToClientHeight(int zoom, int height)
{
    const int cap = height - height / 4;
    // A tiny window's cap would fall below the least zoom: clamp again.
    return ClampZoom(zoom > cap ? cap : zoom);
}

// Converts the points in place. The result is 0 without a view or a usable DC, so callers must
// test it before using the points.
win::BOOL ViewDPtoLP(const ScoreView* view, win::POINT* points, int count)
{
    const win::HDC dc = view ? MappingDC(view) : nullptr;
    return dc ? win::DPtoLP(dc, points, count) : 0;
}

win::BOOL ViewLPtoDP(const ScoreView* view, win::POINT* points, int count)
{
    const win::HDC dc = view ? MappingDC(view) : nullptr;
    return dc ? win::LPtoDP(dc, points, count) : 0;
}

// Steps by 1 below 8, by 2 from there, and by half the level from 13. Alt keeps the step at 2,
// Ctrl alone halves it. From 20 upwards: plain gives 30, Alt 22, and Ctrl 25, made even as 26.
int NextZoomLevel(int zoom, int direction, bool alt, bool ctrl)
{
    if (zoom <= ScoreView::kMinZoom && direction < 0)
        return zoom;
    int step = 2;
    if (zoom < 8)
        step = 1;
    else if (zoom >= 13 && !alt)
        step = zoom / 2;
    if (!alt && ctrl)
        step /= 2;
    if (step < 1)
        step = 1;
    int z = ClampZoom(direction >= 0 ? zoom + step : zoom - step);
    // An odd result moves on in the direction of travel: 6 goes up to 7 and so to 8. Rounding the
    // other way would return to 6 and the zoom would stick there.
    if (z > kLargestOddLevel && z % 2 != 0)
        z += direction >= 0 ? 1 : -1;
    return z > ScoreView::kMaxZoom ? ScoreView::kMaxZoom : z;
}

// Finds the least level that suits the smallest shown staff, 200 divided by its size percent: a 25
// percent staff needs at least 8, a full-size one 2. Only pages from the view's current one
// onwards are searched.
int MinimumZoomLevel(ScoreView* view)
{
    int least = ScoreView::kMinZoom;
    ScoreDocument* document = view ? view->document : nullptr;
    if (!document)
        return least;
    const ScorePage* from = view->location.page;
    // The scroll view's own pages aren't used as a start; the search then begins at the document's
    // first page.
    if (!from || from == &view->scrollPage || from == &view->previousScrollPage)
        from = &document->firstPage;
    for (const ScorePage* page = from; page; page = NextPage(page))
        for (const ScoreObject* o = page->firstSystem; o; o = o->next)
        {
            const auto* system = static_cast<const ScoreSystem*>(o);
            for (int i = 1; i <= document->staffCount; ++i)
            {
                // Staves are numbered from 1. A size of 0 is skipped, as it would divide by zero,
                // and hidden staves don't raise the limit.
                const Staff* staff = document->StaffAt(i);
                if (staff && staff->sizePercent && !system->IsStaffHidden(i) &&
                    200 / staff->sizePercent > least)
                    least = 200 / staff->sizePercent;
            }
        }
    return least;
}

void ScoreView::UpdateZoomCursor(ScoreView* view)
{
    if (!view)
        return;
    const int id = gUseBoxCursor ? ZoomCursorId(view->zoom) : 0;
    view->zoomCursor =
        id ? win::LoadCursor(win::GetModuleHandle(nullptr),
                             win::MAKEINTRESOURCEA(static_cast<win::WORD>(id)))
           : win::LoadCursor(nullptr, win::IDC_ARROW);
    // LoadCursor gives null when the resource can't be loaded; the arrow stands in so that the
    // view has a cursor.
    if (!view->zoomCursor)
        view->zoomCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    // The new cursor is shown at once only while the notes tool is the main one; otherwise it is
    // just stored in the view.
    if (gNotesToolIsMain)
    {
        view->cursor = view->zoomCursor;
        gToolCursor = view->zoomCursor;
        win::SetCursor(view->zoomCursor);
    }
}

void ScoreView::ShowZoomStatus(ScoreView* view)
{
    if (!view || !view->document)
        return;
    char format[128];
    if (!LoadUiFormat(kZoomStatusString, format, sizeof format))
        return;
    char text[160];
    // The format string comes from the resources and must take an int, then a long, in this order.
    // Longer text is cut to the buffer.
    std::snprintf(text, sizeof text, format, ZoomLevelNumber(view->zoom),
                  ZoomDotsPerInch(view->zoom, view->document->staffScale));
    User().StatusText(kStatusZoomPart, text);
}

void ScoreView::UpdateVisibleArea(ScoreView* view)
{
    if (!view)
        return;
    // For a render target the client rectangle was set from the device's size in ApplyZoomLevel
    // and must not be replaced by the window's.
    if (view->window && !gRenderTargetDC)
        win::GetClientRect(view->window, &view->clientRect);
    win::POINT corners[2] = {{view->clientRect.left, view->clientRect.top},
                             {view->clientRect.right, view->clientRect.bottom}};
    // On failure both page-unit rectangles keep their earlier values.
    if (!ViewDPtoLP(view, corners, 2))
    {
        User().SystemError(nullptr, true);
        return;
    }
    win::RECT& logical = view->logicalClientRect;
    logical = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // In a mirrored view the left pixel has the larger page x; swapping keeps left below right, so
    // widths come out positive.
    if (view->mirrored)
        std::swap(logical.left, logical.right);
    view->visibleArea = logical;
    // With rulers shown, pixel 0 lies before the scroll origin, so the left and top are taken from
    // the origin itself.
    view->visibleArea.left = view->scrollOrigin.x;
    view->visibleArea.top = view->scrollOrigin.y;
    if (view->scrollView && view->document && view->document->staffCount > 0 &&
        !gStaffToolIsMain && view->ownSystem.staffOffsets)
    {
        // The band follows the system, not the window: with y 2000 and a last staff offset of 3000
        // it runs from 464 to 6024.
        const ScoreSystem& s = view->ownSystem;
        view->visibleArea.top = s.y - kScrollBandAbove;
        view->visibleArea.bottom = s.y + s.staffOffsets[view->document->staffCount] + kScrollBandBelow;
    }
}

void ScoreView::UpdatePixelMetrics(ScoreView* view)
{
    if (!view)
        return;
    view->halfZoom = view->zoom / 2;
    // Page units per pixel are measured over 512 pixels, as a single pixel would lose the fraction
    // to rounding. 3000 units across give 5. The sizes never go below 2, and keep their old values
    // if the conversion fails.
    win::POINT p[2] = {{0, 0}, {512, 512}};
    if (ViewDPtoLP(view, p, 2))
    {
        const int dx = std::abs(p[1].x - p[0].x) / 512;
        const int dy = (p[1].y - p[0].y) / 512;
        view->pixelWidth = dx < 2 ? 2 : dx;
        view->pixelHeight = dy < 2 ? 2 : dy;
    }
    if (view->document)
        UpdatePageExtent(view->document);
    view->UpdateScrollRanges();
    UpdateVisibleArea(view);
    // The grip is half a window frame's width in page units, rounded up: 3 pixels of 5 units make
    // 8.
    const int frame = win::GetSystemMetrics(win::SM_CXFRAME);
    win::POINT unit[2] = {{0, 0}, {1, 1}};
    if (ViewDPtoLP(view, unit, 2))
        gGripSize = (frame * std::abs(unit[1].x - unit[0].x) + 1) / 2;
    else
        gGripSize = 2 * view->pixelWidth;
}

// The part of UpdatePixelMetrics that depends on the page and scroll position, for use when the
// pixel size hasn't changed.
void ScoreView::UpdatePageExtentAndScroll(ScoreView* view)
{
    if (!view)
        return;
    if (view->document)
        UpdatePageExtent(view->document);
    view->UpdateScrollRanges();
    UpdateVisibleArea(view);
}

// Expects the wanted level in view->zoom already, and may change it: a render target sets its own,
// and a small window lowers it. The staff's metrics are reset at the start and selected again at
// the end, once level and resolution are final.
void ScoreView::ApplyZoomLevel(ScoreView* view)
{
    if (!view)
        return;
    ReleaseViewDC(view);
    if (view->location.staff)
        ResetStaffMetrics(view->location.staff, view);
    ReleaseViewDC(view);
    if (gRenderTargetDC)
    {
        gDeviceMetrics = ReadDeviceMetrics(gRenderTargetDC);
        view->clientRect = {0, 0, gDeviceMetrics.horzRes, gDeviceMetrics.vertRes};
        // The reverse of ZoomDotsPerInch: the level follows from the device's resolution, whatever
        // was asked for. 600 dpi at a staff scale of 1280 gives 60.
        if (view->document && view->document->staffScale > 0)
            view->zoom = static_cast<int>(gDeviceMetrics.logPixelsY * 128 /
                                          view->document->staffScale);
    }
    else
    {
        // A zero width means the screen hasn't been measured yet.
        if (gScreenMetrics.horzRes == 0)
            MeasureScreenMetrics();
        gDeviceMetrics = gScreenMetrics;
        const win::HWND source = view->window ? view->window : User().MdiClient();
        const bool measured = source && win::GetClientRect(source, &view->clientRect);
        UpdateZoomCursor(view);
        // Without any window there is no screen height to cap the zoom at.
        if (measured)
            view->zoom = CapZoomToClientHeight(view->zoom, view->clientRect.bottom -
                                                               view->clientRect.top);
    }
    // 96 dpi stands in when measuring failed, so the resolution is never zero for later sums.
    gDeviceDpiX = gDeviceMetrics.logPixelsX > 0 ? gDeviceMetrics.logPixelsX : 96;
    gDeviceDpiY = gDeviceMetrics.logPixelsY > 0 ? gDeviceMetrics.logPixelsY : 96;
    ReleaseViewDC(view);
    if (!view->scrollView && gPendingZoomCentre.x != kNoZoomCentre)
    {
        // The area must be measured at the new level before it can be centred on the pending
        // point.
        UpdateVisibleArea(view);
        const win::RECT& area = view->visibleArea;
        // Half the visible width is taken off the centre: 5000 with a width of 4000 gives 3000,
        // which SnapOrigin makes 3008.
        const int x = AtLeastLimit(gPendingZoomCentre.x - (area.right - area.left) / 2);
        const int y = AtLeastLimit(gPendingZoomCentre.y - (area.bottom - area.top) / 2);
        view->scrollOrigin = {SnapOrigin(x), SnapOrigin(y)};
        // Used once: left set, it would pull a later, unrelated zoom back to this point. Only x
        // marks whether a centre is pending.
        gPendingZoomCentre.x = kNoZoomCentre;
    }
    ReleaseViewDC(view);
    UpdatePixelMetrics(view);
    UpdateVisibleArea(view);
    if (view->location.staff && view->document)
        SelectStaffMetrics(view->location.staff, view, 0);
}

void SetZoomAndOrigin(ScoreView* view, int x, int y, int level)
{
    if (!view)
        return;
    // Saved before anything changes, so PreviousZoom can return here. It comes through this
    // function too, so calling it twice switches between two places.
    view->previousScrollOrigin = view->scrollOrigin;
    view->scrollOrigin = {AtLeastLimit(x), AtLeastLimit(y)};
    view->previousZoom = ClampZoom(view->zoom & 0xFF);
    const int zoom = ClampZoom(level);
    const int least = MinimumZoomLevel(view);
    // The staff-size minimum is applied after the general range. ApplyZoomLevel may still lower
    // the level for a small window.
    view->zoom = zoom < least ? least : zoom;
    ScoreView::ApplyZoomLevel(view);
    if (view->scrollView && view->document)
        LayoutSystemMeasures(view);
    RepaintViewsSharingPages(view);
    ScoreView::ShowZoomStatus(view);
    if (gPlayer.playing)
        UpdateTopVisibleStaff(view);
}

void ZoomStep(ScoreView* view, int direction)
{
    if (!view)
        return;
    // Stops before SetZoomAndOrigin, which would otherwise overwrite the remembered place and
    // repaint for no change.
    if (view->zoom <= ScoreView::kMinZoom && direction < 0)
        return;
    win::POINT mouse{};
    // The mouse's page point must be read under the old mapping. After the zoom the same point is
    // near the middle of the window, and the pointer is moved to it there.
    const bool atMouse = !view->scrollView && MousePoint(view, &mouse);
    gPendingZoomCentre = atMouse ? mouse : win::POINT{kNoZoomCentre, 0};
    // GetKeyState sets the high bit of its short result while the key is down, which makes it
    // negative.
    const bool alt = win::GetKeyState(win::VK_MENU) < 0;
    const bool ctrl = win::GetKeyState(win::VK_CONTROL) < 0;
    const int zoom = NextZoomLevel(view->zoom, direction, alt, ctrl);
    ReleaseViewDC(view);
    SetZoomAndOrigin(view, view->scrollOrigin.x, view->scrollOrigin.y, zoom);
    if (atMouse)
        MovePointerToPagePoint(view, mouse);
}

void ScoreView::PreviousZoom(ScoreView* view)
{
    if (view)
        SetZoomAndOrigin(view, view->previousScrollOrigin.x, view->previousScrollOrigin.y,
                         view->previousZoom);
}

// Like ZoomStep, but goes to a given level instead of the next one.
void ScoreView::ZoomAtMouse(ScoreView* view, int level)
{
    if (!view)
        return;
    win::POINT mouse{};
    const bool atMouse = !view->scrollView && MousePoint(view, &mouse);
    gPendingZoomCentre = atMouse ? mouse : win::POINT{kNoZoomCentre, 0};
    SetZoomAndOrigin(view, view->scrollOrigin.x, view->scrollOrigin.y, level);
    if (atMouse)
        MovePointerToPagePoint(view, mouse);
}

// Converts with the view's present mapping, so it must be called after the zoom has been applied.
void MovePointerToPagePoint(ScoreView* view, win::POINT at)
{
    if (!view || !view->window || !ViewLPtoDP(view, &at, 1))
        return;
    win::ClientToScreen(view->window, &at);
    win::SetCursorPos(at.x, at.y);
}

// Reads "zoom,x,y", for example "16,0,640", with spaces allowed around the numbers. The slot is
// reset first, so a rejected text leaves a default slot, not the old contents.
bool ParseQuickZoom(const char* text, QuickZoomSlot* slot)
{
    if (!slot)
        return false;
    *slot = QuickZoomSlot{};
    if (!text)
        return false;
    long values[3] = {};
    const char* p = text;
    for (int i = 0; i < 3; ++i)
    {
        if (!ReadWholeNumber(p, &values[i]))
            return false;
        if (i < 2 && *p++ != ',')
            return false;
    }
    if (*p)
        return false;
    const long zoom = values[0];
    // Three zeros are an empty slot and count as valid, though level 0 fails the range check
    // below.
    if (zoom == 0 && values[1] == 0 && values[2] == 0)
        return true;
    // Origins that are too large reject the text, while those that are too small are only raised
    // to the limit.
    if (zoom < ScoreView::kMinZoom || zoom > ScoreView::kMaxZoom || values[1] > kOriginMaximum ||
        values[2] > kOriginMaximum)
        return false;
    slot->zoom = static_cast<std::uint8_t>(zoom);
    slot->first = AtLeastLimit(static_cast<int>(values[1]));
    slot->second = AtLeastLimit(static_cast<int>(values[2]));
    return true;
}

// Slot numbers outside the table are ignored. The level is stored as one byte.
void StoreQuickZoom(ScoreView* view, int slot)
{
    if (!view || slot < 0 || slot >= kQuickZoomSlots)
        return;
    QuickZoomSlot& s = gQuickZoomSlots[slot];
    s.first = AtLeastLimit(view->scrollOrigin.x);
    s.second = AtLeastLimit(view->scrollOrigin.y);
    s.zoom = static_cast<std::uint8_t>(view->zoom & 0xFF);
}

void RecallQuickZoom(ScoreView* view, int n)
{
    if (!view)
        return;
    constexpr int kFromMenu = 100;
    // Takes 0 to 3, or 100 to 103 from the menu. The mask keeps the index within four slots: 102
    // gives slot 2, and 5 gives slot 1.
    QuickZoomSlot& slot = gQuickZoomSlots[(n >= kFromMenu ? n - kFromMenu : n) & 3];
    if (n >= kFromMenu && view->window)
    {
        // The menu route first applies the level at the current origin with redrawing off, then
        // the call at the end moves to the slot's origin with redrawing on again.
        win::SendMessage(view->window, win::WM_SETREDRAW, 0, 0);
        SetZoomAndOrigin(view, view->scrollOrigin.x, view->scrollOrigin.y, slot.zoom);
        win::SendMessage(view->window, win::WM_SETREDRAW, 1, 0);
    }
    // An origin of 0,0 counts as not set and becomes the page's edge limit, written back into the
    // slot itself.
    if (slot.first == 0 && slot.second == 0)
    {
        slot.first = kOriginLimit;
        slot.second = kOriginLimit;
    }
    // A level of 0 in the slot is raised to the least allowed one by SetZoomAndOrigin.
    SetZoomAndOrigin(view, slot.first, slot.second, slot.zoom);
}
