/*
 * Lays out, paints and handles mouse presses on the parts of a window outside its client area.
 * LayoutFrame gives the rectangles, relative to the window's corner, to painting, hit testing and
 * pressing alike, so that what is drawn is what reacts; LayoutBar does the same within a scroll
 * bar. Repainting can be deferred: a frame is marked dirty and drawn by PaintDirtyFrames. Presses
 * run loops of their own on ModalNextMessage. Since a dispatched message may destroy the window,
 * they keep its handle and look it up again.
 */
#include "menu_internal.h"
#include "ui_draw.h"
#include "window_internal.h"

#include "win/gdi.h"

#include <algorithm>

namespace win
{
namespace
{

constexpr WPARAM SC_MOUSEMENU = 0xF090;

// The first match wins, so a sizing frame outranks a dialog frame and that outranks a plain
// border. The one thickness serves for the four sides.
int OuterThickness(const WindowObject* w)
{
    if (w->style & WS_THICKFRAME)
        return GetSystemMetrics(SM_CXFRAME);
    if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME))
        return GetSystemMetrics(SM_CXDLGFRAME);
    if (w->style & WS_BORDER)
        return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

bool HasCaption(const WindowObject* w)
{
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Testing for a nonzero result would take a
    // window with just a border for one with a caption.
    return (w->style & WS_CAPTION) == WS_CAPTION;
}

// Bar parts: the two arrows, the thumb and the track between them, along
// the bar's length.
struct BarParts
{
    int length = 0;
    int arrow = 0;
    int thumbStart = 0;
    int thumbSize = 0; // 0 without a thumb
};

// Places arrows and thumb along the bar, in pixels from its start. Painting, hit testing and
// dragging rely on this same result. A thumb size of 0 means there is nothing to scroll.
BarParts LayoutBar(const SCROLLINFO& si, UINT disabled, bool vertical, const RECT& r)
{
    BarParts p;
    p.length = vertical ? r.bottom - r.top : r.right - r.left;
    // On a short bar the arrows share the length: 20 pixels with arrows of 16 give two of 10 and
    // no track.
    p.arrow = std::min(GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL), p.length / 2);
    const int track = p.length - 2 * p.arrow;
    // Both ends count, so 0 to 99 is 100. The wider type keeps extreme limits from overflowing an
    // int.
    const long long range = static_cast<long long>(si.nMax) - si.nMin + 1;
    if (track < 8 || range <= 1 || static_cast<long long>(si.nPage) >= range ||
        disabled == ESB_DISABLE_BOTH)
        return p;
    // The thumb covers the share of the track that the page has of the range: a track of 200, a
    // range of 100 and a page of 10 give 20.
    int size = si.nPage == 0 ? GetSystemMetrics(vertical ? SM_CYVTHUMB : SM_CXHTHUMB)
                             : static_cast<int>(track * static_cast<long long>(si.nPage) / range);
    // The test above has ruled out a track under 8, which std::clamp needs for its bounds to be in
    // order.
    size = std::clamp(size, 8, track);
    // With a page, this is the number of positions that can be reached: 100 - 10 + 1 = 91, from 0
    // to 90, as the last page ends at the maximum.
    const long long span = range - std::max<long long>(si.nPage, 1) + (si.nPage == 0 ? 0 : 1);
    const long long offset = static_cast<long long>(si.nPos) - si.nMin;
    p.thumbSize = size;
    // The last position puts the thumb against the far arrow. Position 45 of 0 to 90 with 180
    // pixels to spare starts it 90 past the first arrow.
    p.thumbStart =
        p.arrow + (span > 1 ? static_cast<int>((track - size) * std::clamp(offset, 0LL, span - 1) /
                                               (span - 1))
                            : 0);
    return p;
}

void DrawButtonFace(HDC hdc, const RECT& r)
{
    detail::FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
    detail::DrawEdge3D(hdc, r, true);
}

void DrawScrollBar(HDC hdc, const WindowObject* w, int bar, const RECT& r)
{
    // The bar number serves as the index into both arrays, for the range and for the disabled
    // arrows.
    detail::PaintScrollBar(hdc, w->scrollInfo[bar], w->scrollArrowsDisabled[bar], bar == SB_VERT, r);
}

} // namespace

namespace detail
{

// Works from plain values instead of a window, so it can paint a bar that is not part of a frame.
// An empty rectangle draws nothing, which lets DrawFrame call it for bars the window lacks.
void PaintScrollBar(HDC hdc, const SCROLLINFO& si, UINT off, bool vertical, const RECT& r)
{
    if (detail::RectEmpty(r))
        return;
    const BarParts p = LayoutBar(si, off, vertical, r);
    detail::FillSolid(hdc, r, RGB(236, 234, 230));
    RECT first = r, second = r;
    if (vertical)
    {
        first.bottom = r.top + p.arrow;
        second.top = r.bottom - p.arrow;
    }
    else
    {
        first.right = r.left + p.arrow;
        second.left = r.right - p.arrow;
    }
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT), grey = GetSysColor(COLOR_GRAYTEXT);
    // Without a thumb both arrows are grey, whatever their own flags say.
    const bool noThumb = p.thumbSize == 0;
    DrawButtonFace(hdc, first);
    detail::DrawArrowGlyph(hdc, first, vertical ? 'u' : 'l',
                           (noThumb || (off & ESB_DISABLE_UP)) ? grey : ink);
    DrawButtonFace(hdc, second);
    detail::DrawArrowGlyph(hdc, second, vertical ? 'd' : 'r',
                           (noThumb || (off & ESB_DISABLE_DOWN)) ? grey : ink);
    if (!noThumb)
    {
        RECT thumb = r;
        if (vertical)
        {
            thumb.top = r.top + p.thumbStart;
            thumb.bottom = thumb.top + p.thumbSize;
        }
        else
        {
            thumb.left = r.left + p.thumbStart;
            thumb.right = thumb.left + p.thumbSize;
        }
        DrawButtonFace(hdc, thumb);
    }
}

} // namespace detail

namespace
{

// Draws a button's face and its glyph around the centre. Boxes that LayoutFrame left empty are
// skipped here, so the caller need not test them.
void DrawCaptionButton(HDC hdc, const RECT& r, char kind, bool enabled = true)
{
    if (detail::RectEmpty(r))
        return;
    DrawButtonFace(hdc, r);
    const COLORREF ink = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    switch (kind)
    {
    case 'x':
        // Each step draws one row of both diagonals, two pixels wide and mirrored about the
        // centre.
        for (int i = -3; i <= 3; ++i)
        {
            detail::FillSolid(hdc, RECT{cx + i - 1, cy + i, cx + i + 1, cy + i + 1}, ink);
            detail::FillSolid(hdc, RECT{cx - i - 1, cy + i, cx - i + 1, cy + i + 1}, ink);
        }
        break;
    case 'M':
    {
        const RECT box{cx - 4, cy - 4, cx + 5, cy + 4};
        detail::FillSolid(hdc, RECT{box.left, box.top, box.right, box.top + 2}, ink);
        detail::FillSolid(hdc, RECT{box.left, box.top, box.left + 1, box.bottom}, ink);
        detail::FillSolid(hdc, RECT{box.right - 1, box.top, box.right, box.bottom}, ink);
        detail::FillSolid(hdc, RECT{box.left, box.bottom - 1, box.right, box.bottom}, ink);
        break;
    }
    case 'R':
    {
        auto box = [&](int x, int y)
        {
            detail::FillSolid(hdc, RECT{x, y, x + 6, y + 2}, ink);
            detail::FillSolid(hdc, RECT{x, y, x + 1, y + 6}, ink);
            detail::FillSolid(hdc, RECT{x + 5, y, x + 6, y + 6}, ink);
            detail::FillSolid(hdc, RECT{x, y + 5, x + 6, y + 6}, ink);
        };
        // The order matters: the rear box first, then a patch of button face over the part the
        // front box hides, then the front box.
        box(cx - 1, cy - 5);
        detail::FillSolid(hdc, RECT{cx - 4, cy - 2, cx + 2, cy + 4}, GetSysColor(COLOR_BTNFACE));
        box(cx - 4, cy - 2);
        break;
    }
    default: // minimise
        detail::FillSolid(hdc, RECT{cx - 4, cy + 2, cx + 2, cy + 4}, ink);
        break;
    }
}

// Screen position of a point relative to the window's top-left.
POINT ToWindow(const WindowObject* w, POINT screenPt)
{
    const RECT wr = detail::WindowRectOnScreen(w);
    return POINT{screenPt.x - wr.left, screenPt.y - wr.top};
}

// Gathers the windows to redraw, parents before their children. A hidden window ends the descent,
// so it and its children keep their flags until a later pass finds them visible.
void CollectDirty(HWND hwnd, std::vector<HWND>& out)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr || !(w->style & WS_VISIBLE))
        return;
    if (w->frameDirty)
        out.push_back(hwnd);
    for (HWND child : w->children)
        CollectDirty(child, out);
}

} // namespace

namespace detail
{

// Names the part under a point given in the bar's own coordinate space. The codes serve horizontal
// bars too, as SB_LINELEFT and its like have the same values. With arrows of 16 and a thumb of 20
// starting at 106, 50 is a page up and 120 is the thumb. SB_ENDSCROLL stands for a track without a
// thumb, where a press does nothing.
WORD ScrollBarPartAt(const SCROLLINFO& si, UINT disabled, bool vertical, const RECT& r,
                     POINT local)
{
    const BarParts p = LayoutBar(si, disabled, vertical, r);
    const int along = vertical ? local.y - r.top : local.x - r.left;
    if (along < p.arrow)
        return SB_LINEUP;
    if (along >= p.length - p.arrow)
        return SB_LINEDOWN;
    if (p.thumbSize == 0)
        return SB_ENDSCROLL;
    if (along < p.thumbStart)
        return SB_PAGEUP;
    if (along >= p.thumbStart + p.thumbSize)
        return SB_PAGEDOWN;
    return SB_THUMBTRACK;
}

// Runs one press on a scroll bar from button down to release. The callbacks in t supply the
// coordinates and the live values, so the loop need not know whose bar it is.
void TrackScrollBarPress(const ScrollBarTrack& t, POINT screenPt)
{
    const HWND hwnd = t.capture;
    SCROLLINFO* live = t.info();
    if (live == nullptr)
        return;
    // A copy, so the drag keeps the range and geometry it began with even if the program changes
    // them while handling a notification.
    const SCROLLINFO si0 = *live;
    const RECT r = t.bar;
    const WORD part = ScrollBarPartAt(si0, t.disabled, t.vertical, r, t.toLocal(screenPt));
    if (part == SB_ENDSCROLL)
        return;
    const BarParts start = LayoutBar(si0, t.disabled, t.vertical, r);
    const POINT first = t.toLocal(screenPt);
    // How far into the thumb it was taken. Subtracting this on each move keeps the thumb from
    // jumping its start to the pointer.
    const int grab = (t.vertical ? first.y - r.top : first.x - r.left) - start.thumbStart;
    auto notify = [&](WORD code, int pos)
    {
        // The receiver may have been destroyed by an earlier notification.
        if (IsWindow(t.notify))
            SendMessage(t.notify, t.message, MAKELONG(code, static_cast<WORD>(pos)), t.control);
    };
    // An arrow or page step is sent once, at the press; the loop then waits for the release.
    if (part != SB_THUMBTRACK)
        notify(part, 0);
    SetCapture(hwnd);
    int trackPos = si0.nPos;
    MSG msg;
    while (ModalNextMessage(&msg))
    {
        if (msg.message == WM_MOUSEMOVE && part == SB_THUMBTRACK)
        {
            // Fetched afresh on each move, since the pointer leads into an object that may be gone
            // by now.
            live = LookupWindow(hwnd) != nullptr ? t.info() : nullptr;
            if (live == nullptr)
                break;
            const POINT local = t.toLocal(msg.pt);
            const int along = (t.vertical ? local.y - r.top : local.x - r.left) - grab;
            const int track = start.length - 2 * start.arrow - start.thumbSize;
            const long long range = static_cast<long long>(si0.nMax) - si0.nMin + 1;
            const long long span = range - std::max<long long>(si0.nPage, 1) +
                                   (si0.nPage == 0 ? 0 : 1);
            if (track > 0 && span > 1)
            {
                // The reverse of LayoutBar's placing. With arrows of 16, 180 free pixels and 91
                // positions, a thumb start of 151 is 135 along the track and gives 135 * 90 / 180
                // = 67.
                const long long at = std::clamp(along - start.arrow, 0, track);
                trackPos = si0.nMin + static_cast<int>(at * (span - 1) / track);
                // Stored before the notification, which has room for just 16 bits: 70000 would
                // arrive as 4464, while the full value can be read from here.
                live->nTrackPos = trackPos;
                notify(SB_THUMBTRACK, trackPos);
            }
            continue;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP)
            break;
        // Other mouse input is dropped, so that no window reacts to it during the press.
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        if (LookupWindow(hwnd) == nullptr)
            return;
    }
    // A handler may have given the capture to another window, which must then keep it.
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (LookupWindow(hwnd) == nullptr)
        return;
    // The final position comes before SB_ENDSCROLL, which closes the exchange.
    if (part == SB_THUMBTRACK)
        notify(SB_THUMBPOSITION, trackPos);
    notify(SB_ENDSCROLL, 0);
}

} // namespace detail

namespace
{

// Tracks a press on the window's own scroll bar until the button goes up.
void TrackScrollBar(HWND hwnd, int bar, POINT screenPt)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return;
    const detail::FrameLayout f = detail::LayoutFrame(w);
    detail::ScrollBarTrack t;
    t.capture = hwnd;
    t.notify = hwnd;
    t.message = bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL;
    t.vertical = bar == SB_VERT;
    t.bar = bar == SB_VERT ? f.vscroll : f.hscroll;
    t.disabled = w->scrollArrowsDisabled[bar];
    // The callbacks hold the handle and not w, which would dangle if the window were destroyed
    // during the drag.
    t.toLocal = [hwnd](POINT p)
    {
        const WindowObject* o = detail::LookupWindow(hwnd);
        return o != nullptr ? ToWindow(o, p) : p;
    };
    t.info = [hwnd, bar]() -> SCROLLINFO*
    {
        WindowObject* o = detail::LookupWindow(hwnd);
        return o != nullptr ? &o->scrollInfo[bar] : nullptr;
    };
    detail::TrackScrollBarPress(t, screenPt);
}

// A caption button acts when the button goes up over it.
bool ReleasedInside(HWND hwnd, const RECT& box)
{
    SetCapture(hwnd);
    bool inside = true;
    MSG msg;
    while (detail::ModalNextMessage(&msg))
    {
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP)
        {
            const WindowObject* w = detail::LookupWindow(hwnd);
            inside = w != nullptr && detail::RectContains(box, ToWindow(w, msg.pt));
            break;
        }
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        if (detail::LookupWindow(hwnd) == nullptr)
            return false;
    }
    if (GetCapture() == hwnd)
        ReleaseCapture();
    return inside && detail::LookupWindow(hwnd) != nullptr;
}

} // namespace

namespace detail
{

// Works inwards from the outer frame: caption, then menu bar, with the scroll bars placed around
// the client rectangle. Parts that the window lacks are left unset, and DrawFrame tests for that.
FrameLayout LayoutFrame(const WindowObject* w)
{
    FrameLayout f;
    const int width = w->rect.right - w->rect.left;
    f.outer = OuterThickness(w);
    // The two edge styles add up when both are set.
    if (w->exStyle & WS_EX_CLIENTEDGE)
        f.edge += GetSystemMetrics(SM_CXEDGE);
    if (w->exStyle & WS_EX_STATICEDGE)
        f.edge += GetSystemMetrics(SM_CXBORDER);
    int top = f.outer;
    if (HasCaption(w))
    {
        const bool tool = (w->exStyle & WS_EX_TOOLWINDOW) != 0;
        const int h = GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION);
        f.caption = RECT{f.outer, top, width - f.outer, top + h};
        top += h;
        if (w->style & WS_SYSMENU)
        {
            const int bw = GetSystemMetrics(tool ? SM_CXSMSIZE : SM_CXSIZE) - 2;
            const int bh = h - 5;
            const int y = f.caption.top + 2;
            // Boxes are placed from the right. With the caption ending at 200 and a width of 16,
            // close starts at 182, maximise at 164 after a gap of 2, and minimise at 148, touching
            // its neighbour.
            int x = f.caption.right - 2 - bw;
            f.closeBox = RECT{x, y, x + bw, y + bh};
            // Either style brings both boxes; a tool window gets close alone.
            if (!tool && (w->style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)))
            {
                x -= 2 + bw;
                f.maxBox = RECT{x, y, x + bw, y + bh};
                x -= bw;
                f.minBox = RECT{x, y, x + bw, y + bh};
            }
        }
    }
    // In a child window the menu field holds a control id, which must not be looked up as a menu.
    if (!(w->style & WS_CHILD) && LookupMenu(w->menu) != nullptr)
    {
        f.menuBar = RECT{f.outer, top, width - f.outer, top + GetSystemMetrics(SM_CYMENU)};
    }
    const RECT c = ClientRectInWindow(w);
    // The bars lie just outside the client rectangle, so ClientRectInWindow has to have left room
    // for them.
    if (w->style & WS_VSCROLL)
        f.vscroll = RECT{c.right, c.top, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom};
    if (w->style & WS_HSCROLL)
        f.hscroll = RECT{c.left, c.bottom, c.right, c.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    // The corner between the two bars belongs to neither.
    if ((w->style & WS_VSCROLL) && (w->style & WS_HSCROLL))
        f.sizeBox = RECT{c.right, c.bottom, f.vscroll.right, f.hscroll.bottom};
    return f;
}

void MarkFrameDirty(HWND hwnd)
{
    if (WindowObject* w = LookupWindow(hwnd))
        w->frameDirty = true;
}

void PaintDirtyFrames()
{
    // The list is complete before drawing starts, and DrawFrame looks each handle up again.
    std::vector<HWND> dirty;
    for (HWND top : TopLevelWindows())
        CollectDirty(top, dirty);
    for (HWND h : dirty)
        DrawFrame(h);
}

void DrawFrame(HWND hwnd)
{
    WindowObject* w = LookupWindow(hwnd);
    if (w == nullptr)
        return;
    // Cleared ahead of the early returns, so a window without a frame is not gathered again on
    // each pass.
    w->frameDirty = false;
    const RECT c = ClientRectInWindow(w);
    const int width = w->rect.right - w->rect.left;
    const int height = w->rect.bottom - w->rect.top;
    // The client area fills the window, so there is no frame to draw.
    if (c.left == 0 && c.top == 0 && c.right == width && c.bottom == height)
        return;
    const FrameLayout f = LayoutFrame(w);
    HDC hdc = GetWindowDC(hwnd);
    if (hdc == nullptr)
        return;
    const RECT whole{0, 0, width, height};
    // The frame: a raised 3D ring for sizing and dialog frames, a line for a border.
    if (f.outer > GetSystemMetrics(SM_CXBORDER))
    {
        FillSolid(hdc, RECT{0, 0, width, f.outer}, GetSysColor(COLOR_BTNFACE));
        FillSolid(hdc, RECT{0, height - f.outer, width, height}, GetSysColor(COLOR_BTNFACE));
        FillSolid(hdc, RECT{0, 0, f.outer, height}, GetSysColor(COLOR_BTNFACE));
        FillSolid(hdc, RECT{width - f.outer, 0, width, height}, GetSysColor(COLOR_BTNFACE));
        // Drawn after the four strips, which would otherwise cover it.
        DrawEdge3D(hdc, whole, true);
    }
    else if (f.outer > 0)
    {
        const COLORREF line = GetSysColor(COLOR_WINDOWFRAME);
        FillSolid(hdc, RECT{0, 0, width, 1}, line);
        FillSolid(hdc, RECT{0, height - 1, width, height}, line);
        FillSolid(hdc, RECT{0, 0, 1, height}, line);
        FillSolid(hdc, RECT{width - 1, 0, width, height}, line);
    }
    if (!RectEmpty(f.caption))
    {
        const bool active = w->ncActive;
        RECT band = f.caption;
        // The caption's lowest row is kept out of the coloured band and painted in the button
        // colour.
        band.bottom -= 1;
        FillSolid(hdc, band, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        FillSolid(hdc, RECT{band.left, band.bottom, band.right, f.caption.bottom},
                  GetSysColor(COLOR_BTNFACE));
        const bool tool = (w->exStyle & WS_EX_TOOLWINDOW) != 0;
        SelectObject(hdc, UiFont(!tool));
        const int textHeight = UiTextHeight(hdc);
        // The title stops at the leftmost button: minimise if there is one, else close, else the
        // end of the band.
        const RECT clip{band.left + 2, band.top,
                        RectEmpty(f.minBox) ? (RectEmpty(f.closeBox) ? band.right : f.closeBox.left)
                                            : f.minBox.left,
                        band.bottom};
        SaveDC(hdc);
        IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
        const int oldMode = SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc,
                     GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        SetTextAlign(hdc, TA_LEFT | TA_TOP);
        TextOutA(hdc, band.left + 4, band.top + (band.bottom - band.top - textHeight) / 2,
                 w->text.c_str(), static_cast<int>(w->text.size()));
        SetBkMode(hdc, oldMode);
        // Lifts the title's clipping before the buttons are drawn, as they lie outside it.
        RestoreDC(hdc, -1);
        DrawCaptionButton(hdc, f.closeBox, 'x', SystemCommandEnabled(hwnd, SC_CLOSE));
        DrawCaptionButton(hdc, f.maxBox, (w->style & WS_MAXIMIZE) ? 'R' : 'M');
        DrawCaptionButton(hdc, f.minBox, 'm');
    }
    if (!RectEmpty(f.menuBar))
    {
        // Titles that do not fit a narrow frame stop at its border.
        SaveDC(hdc);
        IntersectClipRect(hdc, f.menuBar.left, f.menuBar.top, f.menuBar.right, f.menuBar.bottom);
        DrawMenuBarItems(hdc, w->menu, f.menuBar, MenuBarHot(hwnd));
        RestoreDC(hdc, -1);
    }
    if (f.edge > 0)
    {
        // The edge begins below the lowest part present. Missing parts have a bottom of 0 and so
        // drop out of the maximum.
        const int top = std::max({f.outer, static_cast<int>(f.caption.bottom),
                                  static_cast<int>(f.menuBar.bottom)});
        const RECT edge{f.outer, top, width - f.outer, height - f.outer};
        if (f.edge >= 2)
            DrawEdge3D(hdc, edge, false);
        else
            FillSolid(hdc, edge, GetSysColor(COLOR_BTNSHADOW));
    }
    // After the edge, whose rectangle encloses the bars and the size box.
    DrawScrollBar(hdc, w, SB_VERT, f.vscroll);
    DrawScrollBar(hdc, w, SB_HORZ, f.hscroll);
    FillSolid(hdc, f.sizeBox, GetSysColor(COLOR_BTNFACE));
    ReleaseDC(hwnd, hdc);
}

// Takes a screen point and knows just the three caption buttons; HTNOWHERE means none of these was
// hit.
LRESULT NonClientHitTest(WindowObject* w, POINT pt)
{
    const FrameLayout f = LayoutFrame(w);
    const POINT local = ToWindow(w, pt);
    if (RectContains(f.closeBox, local))
        return HTCLOSE;
    if (RectContains(f.maxBox, local))
        return HTMAXBUTTON;
    if (RectContains(f.minBox, local))
        return HTMINBUTTON;
    return HTNOWHERE;
}

// Turns a press into WM_SYSCOMMAND, which lets the window procedure step in before anything moves
// or closes. The scroll bars are the exception and are tracked directly.
void NonClientButtonDown(HWND hwnd, LRESULT hit, POINT pt, bool doubleClick)
{
    WindowObject* w = LookupWindow(hwnd);
    if (w == nullptr)
        return;
    const FrameLayout f = LayoutFrame(w);
    switch (hit)
    {
    case HTCAPTION:
        if (doubleClick && (w->style & WS_MAXIMIZEBOX))
        {
            SendMessage(hwnd, WM_SYSCOMMAND, (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE,
                        MAKELPARAM(pt.x, pt.y));
            return;
        }
        // A maximised window stays where it is. A double click without a maximise box also ends up
        // here and starts a move.
        if (!(w->style & WS_MAXIMIZE))
            SendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, MAKELPARAM(pt.x, pt.y));
        return;
    case HTLEFT:
    case HTRIGHT:
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT:
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT:
        // The hit codes run on from HTLEFT, so the low bits become 1 for the left edge up to 8 for
        // the bottom right corner, the numbering SC_SIZE expects.
        if (!(w->style & WS_MAXIMIZE))
            SendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE + static_cast<WPARAM>(hit - HTLEFT + 1),
                        MAKELPARAM(pt.x, pt.y));
        return;
    case HTMENU:
        // The low four bits carry the hit code, so this sends 0xF095.
        SendMessage(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + HTMENU, MAKELPARAM(pt.x, pt.y));
        return;
    case HTVSCROLL:
        TrackScrollBar(hwnd, SB_VERT, pt);
        return;
    case HTHSCROLL:
        TrackScrollBar(hwnd, SB_HORZ, pt);
        return;
    case HTCLOSE:
        if (!SystemCommandEnabled(hwnd, SC_CLOSE))
            return;
        if (ReleasedInside(hwnd, f.closeBox))
            SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(pt.x, pt.y));
        return;
    case HTMAXBUTTON:
        // w is read again after the loop, which is sound because ReleasedInside gives true just
        // for a window that still exists.
        if (ReleasedInside(hwnd, f.maxBox))
            SendMessage(hwnd, WM_SYSCOMMAND,
                        (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE,
                        MAKELPARAM(pt.x, pt.y));
        return;
    case HTMINBUTTON:
        if (ReleasedInside(hwnd, f.minBox))
            SendMessage(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, MAKELPARAM(pt.x, pt.y));
        return;
    default:
        return;
    }
}

// Moves or sizes the window with the pointer until the button goes up or Escape is pressed.
// HTCAPTION moves it; the edge and corner codes size it.
void RunSizeMoveLoop(HWND hwnd, LRESULT hit, POINT start)
{
    WindowObject* w = LookupWindow(hwnd);
    if (w == nullptr)
        return;
    // Each move is worked out from this rectangle and the whole distance since the press, so
    // limits reached on the way leave no lasting shift. It is also what Escape restores.
    const RECT original = w->rect;
    MINMAXINFO mmi;
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
    if (w->style & WS_CHILD)
        mmi.ptMinTrackSize = POINT{0, 0};
    // The window may change the limits set above before the drag begins.
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    SetCapture(hwnd);
    bool cancelled = false;
    MSG msg;
    while (ModalNextMessage(&msg))
    {
        if (LookupWindow(hwnd) == nullptr)
            return;
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE)
        {
            const int dx = msg.pt.x - start.x, dy = msg.pt.y - start.y;
            RECT r = original;
            if (hit == HTCAPTION)
            {
                r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
            }
            else
            {
                // A corner sets two of these flags, an edge one.
                const bool left = hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT;
                const bool right = hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT;
                const bool top = hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT;
                const bool bottom = hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
                const int minW = mmi.ptMinTrackSize.x, maxW = mmi.ptMaxTrackSize.x;
                const int minH = mmi.ptMinTrackSize.y, maxH = mmi.ptMaxTrackSize.y;
                // The opposite edge stays put and the limits are measured from it. With edges at
                // 100 and 400, a minimum of 120 and a maximum of 1000, the left edge may go from
                // -600 to 280, so a drag of 250 stops at 280.
                if (left)
                    r.left = std::clamp(original.left + dx, original.right - maxW,
                                        original.right - minW);
                if (right)
                    r.right = std::clamp(original.right + dx, original.left + minW,
                                         original.left + maxW);
                if (top)
                    r.top = std::clamp(original.top + dy, original.bottom - maxH,
                                       original.bottom - minH);
                if (bottom)
                    r.bottom = std::clamp(original.bottom + dy, original.top + minH,
                                          original.top + maxH);
            }
            SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            continue;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP)
            break;
        if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
            msg.wParam == static_cast<WPARAM>(VK_ESCAPE))
        {
            cancelled = true;
            break;
        }
        // Remaining keys and mouse input are dropped, so nothing is typed or clicked during the
        // drag. Paint and timer messages go through.
        if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
            (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
            continue;
        DispatchMessage(&msg);
    }
    if (LookupWindow(hwnd) == nullptr)
        return;
    if (cancelled)
        SetWindowPos(hwnd, nullptr, original.left, original.top, original.right - original.left,
                     original.bottom - original.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    // Also sent after Escape, so WM_ENTERSIZEMOVE gets its counterpart as long as the window
    // exists.
    SendMessage(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

// Fetches a message for the loops here; false tells them to end.
bool ModalNextMessage(MSG* msg)
{
    const BOOL got = GetMessage(msg, nullptr, 0, 0);
    if (got == 0)
    {
        // GetMessage has taken WM_QUIT off the queue. It is posted again with its exit code, so
        // that the program's outer loop sees it and ends too.
        PostQuitMessage(static_cast<int>(msg->wParam));
        return false;
    }
    return got > 0;
}

} // namespace detail

BOOL DrawMenuBar(HWND hwnd)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr || (w->style & WS_CHILD))
        return FALSE;
    // A window that is not really visible keeps the flag and is drawn by a later PaintDirtyFrames;
    // a visible one is drawn at once, which clears it.
    w->frameDirty = true;
    if (detail::ReallyVisible(w))
        detail::DrawFrame(hwnd);
    return TRUE;
}

} // namespace win
