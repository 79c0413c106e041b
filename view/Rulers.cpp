/*
 * Builds, paints and refreshes two child windows along the top and left edges of a score view.
 * Each window keeps its ScoreView in its extra bytes; the shared window procedure fetches it
 * there, paints inches or centimetres as gUserUnits says, and turns a double click into a guide
 * line. The cursor lines are drawn by XOR, so rulerMarks must name the place where a line stands
 * or say that there is none. The thickness globals feed both window creation and painting, so
 * ComputeRulerThickness has to run before CreateRulers for the screen's resolution to count.
 */
#include "view/Rulers.h"

#include "model/ScoreDocument.h"
#include "render/DrawingModesColors.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "model/UserServices.h"
#include "shell/Options.h"
#include "signs/GuideLineObject.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "view/Zoom.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// 19 pixels, a fifth of an inch at 96 pixels per inch, until ComputeRulerThickness replaces it.
int gTopRulerThickness = 96 / 5;
int gLeftRulerThickness = 96 / 5;

namespace
{

// Byte offset into the window's extra bytes, which RegisterRulerClasses reserves through
// cbWndExtra.
constexpr int kViewSlot = 0;
// A COLORREF holds blue in its high byte, so this is pure blue.
constexpr win::COLORREF kRulerBlue = 0xFF0000;
constexpr int kRulerBrush = 33;
constexpr int kXorDragPen = 19;
// One centimetre is 0.3937 inch: multiplying an inch's layout units by this gives a centimetre's.
constexpr double kCentimetresPerInch = 0.3937;
// The device pixels whose length in layout units measures the zoom.
constexpr int kMeasurePixels = 64;

bool gClassesRegistered = false;

// Gives null until MakeRuler has filled the slot and again after DestroyRulers has zeroed it. The
// value counts as a view only if its self field points back to the same address.
ScoreView* RulerView(win::HWND hwnd)
{
    auto* view = reinterpret_cast<ScoreView*>(win::GetWindowLongPtr(hwnd, kViewSlot));
    return view && view->self == view ? view : nullptr;
}

win::HFONT RulerFont()
{
    // Made on first use and shared by later paints, so PaintRuler deselects it but must not delete
    // it.
    static win::HFONT font = []
    {
        win::LOGFONTA lf{};
        // A positive height asks for the cell height, not the character height.
        lf.lfHeight = 13;
        lf.lfWeight = win::FW_NORMAL;
        lf.lfCharSet = win::ANSI_CHARSET;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
        return win::CreateFontIndirect(&lf);
    }();
    return font;
}

// The pixels of one unit (an inch or a centimetre) at the view's zoom.
struct RulerScale
{
    double unitsPerUnit; // layout units
    double pixelsPerUnit;
    int length;          // layout units of kMeasurePixels pixels
    int edgeOffset;      // pixels from the page's edge to the ruler's start
    int firstUnit;
};

// Converts two device points 64 pixels apart and takes their distance along the ruler's axis. If
// they lie 640 layout units apart and an inch is 1000 units, pixelsPerUnit is 1000 * 64 / 640 =
// 100. An origin 2500 units from the edge then gives an edgeOffset of 250 pixels and a firstUnit
// of 2. Returns false, with out untouched, when no positive scale can be measured.
bool MeasureScale(ScoreView* view, bool top, double unitsPerUnit, int originFromEdge,
                  RulerScale* out)
{
    win::POINT p[2] = {{0, 0}, {kMeasurePixels, kMeasurePixels}};
    if (!view->document || view->document->staffScale <= 0 || !ViewDPtoLP(view, p, 2))
        return false;
    const int length = std::abs(top ? p[1].x - p[0].x : p[1].y - p[0].y);
    if (length <= 0 || unitsPerUnit <= 0)
        return false;
    out->unitsPerUnit = unitsPerUnit;
    out->pixelsPerUnit = unitsPerUnit * kMeasurePixels / length;
    out->length = length;
    // Widened first, so that the origin times 64 cannot overflow an int.
    out->edgeOffset = static_cast<int>(static_cast<long long>(originFromEdge) * kMeasurePixels / length);
    // Rounding down starts at the unit already under way. In the example unit 2 lands at 200 - 250
    // = -50, off the ruler, yet its later subdivisions are visible.
    out->firstUnit = static_cast<int>(originFromEdge / unitsPerUnit);
    return true;
}

// Bounds how far marks are drawn. Without a frame window the screen size serves instead.
int FrameClientExtent(bool horizontal)
{
    win::RECT r{};
    if (const win::HWND frame = User().Frame(); frame && win::GetClientRect(frame, &r))
        return horizontal ? r.right : r.bottom;
    return win::GetSystemMetrics(horizontal ? win::SM_CXSCREEN : win::SM_CYSCREEN);
}

// One mark across the ruler at position at, from the inner edge to end.
void Mark(win::HDC dc, bool top, int thickness, int at, int end)
{
    // LineTo leaves out its end point, and the start at thickness lies just outside a ruler of
    // that size. The visible part therefore runs from thickness - 1 to end + 1.
    if (top)
    {
        win::MoveToEx(dc, at, thickness, nullptr);
        win::LineTo(dc, at, end);
    }
    else
    {
        win::MoveToEx(dc, thickness, at, nullptr);
        win::LineTo(dc, end, at);
    }
}

// Whether a subdivision is drawn and where it ends.
using SubdivisionEnd = int (*)(int i, const RulerTicks& t, int zoom);

// Here i counts thirty-seconds of an inch, and the tests run from coarse to fine so that the first
// match wins: 24 is a quarter mark, 12 an eighth, 6 a sixteenth, 5 a thirty-second. The result -1
// means no mark at this zoom.
int InchSubdivision(int i, const RulerTicks& t, int zoom)
{
    if (i == 16)
        return t.half;
    if (i % 8 == 0)
        return t.quarter;
    if (i % 4 == 0)
        return t.eighth;
    if (i % 2 == 0)
        return zoom > 3 ? t.sixteenth : -1;
    return zoom >= 10 ? t.thirtySecond : -1;
}

// Here i counts tenths of a centimetre. The half-centimetre mark is drawn at every zoom, the
// others from zoom 12 on.
int CentimetreSubdivision(int i, const RulerTicks& t, int zoom)
{
    if (i == 5)
        return t.quarter;
    return zoom >= 12 ? t.eighth : -1;
}

void EraseCursorLine(ScoreView* view, win::HDC dc, bool top);

void PaintRuler(ScoreView* view, win::HDC dc, bool top, double unitsPerUnit, int subdivisions,
                SubdivisionEnd subdivision)
{
    if (!view || !dc)
        return;
    EraseCursorLine(view, dc, top);
    const int thickness = top ? gTopRulerThickness : gLeftRulerThickness;
    // scrollOrigin carries kScrollOriginLimit as a bias; without it the value is the distance from
    // the page's edge that MeasureScale expects.
    const int origin = (top ? view->scrollOrigin.x : view->scrollOrigin.y) - ScoreView::kScrollOriginLimit;
    const RulerTicks ticks = ComputeRulerTicks(thickness);
    RulerScale scale{};
    // Width 0 gives a pen one pixel wide whatever the mapping mode.
    const win::HPEN pen = win::CreatePen(win::PS_SOLID, 0, kRulerBlue);
    const win::HGDIOBJ oldPen = win::SelectObject(dc, pen);
    const win::HGDIOBJ oldFont = win::SelectObject(dc, RulerFont());
    win::SetTextColor(dc, kRulerBlue);
    win::SetBkMode(dc, win::TRANSPARENT);
    // On the top ruler a number ends just left of its mark; on the left ruler it starts at the
    // outer edge and stands on a baseline just above its mark.
    win::SetTextAlign(dc, (top ? win::TA_RIGHT : win::TA_LEFT) | win::TA_BASELINE);
    if (MeasureScale(view, top, unitsPerUnit, origin, &scale))
    {
        const int length = FrameClientExtent(top);
        const double step = scale.pixelsPerUnit / subdivisions;
        for (int n = scale.firstUnit;; ++n)
        {
            const long long whole = static_cast<long long>(unitsPerUnit);
            // Each position is worked out from n and not added up from the last one, so rounding
            // to pixels does not build up. With 1000 units per inch, a length of 640 and an offset
            // of 250, unit 3 lands at 300 - 250 = 50.
            const int at = static_cast<int>(whole * n * kMeasurePixels / scale.length -
                                            scale.edgeOffset);
            if (at >= length)
                break;
            char number[16];
            const int count = std::snprintf(number, sizeof number, "%d", n);
            if (top)
                win::TextOutA(dc, at - 2, ticks.quarter + 2, number, count);
            else
                win::TextOutA(dc, 2, at - 2, number, count);
            Mark(dc, top, thickness, at, 0);
            for (int i = 1; i < subdivisions; ++i)
            {
                const int end = subdivision(i, ticks, view->zoom);
                if (end >= 0)
                    Mark(dc, top, thickness, at + static_cast<int>(i * step), end);
            }
        }
    }
    win::RECT client{};
    if (const win::HWND ruler = top ? view->topRuler : view->leftRuler)
        win::GetClientRect(ruler, &client);
    // Without a colour brush NULL_BRUSH leaves the inside unfilled, and only the outline is drawn
    // over the marks.
    const win::HBRUSH frameBrush = CurrentColors().Brush(kRulerBrush);
    const win::HGDIOBJ oldBrush =
        win::SelectObject(dc, frameBrush ? frameBrush : win::GetStockObject(win::NULL_BRUSH));
    win::Rectangle(dc, client.left, client.top, client.right, client.bottom);
    // The old objects go back in first, because a pen still selected into a device context must
    // not be deleted.
    win::SelectObject(dc, oldBrush);
    win::SelectObject(dc, oldFont);
    win::SelectObject(dc, oldPen);
    win::DeleteObject(pen);
}

// Draws the cursor line at its stored place with the XOR pen: once shows
// it, twice takes it away.
void DrawCursorLine(ScoreView* view, win::HDC dc, bool top)
{
    // Slot 0 belongs to the top ruler and slot 1 to the left one.
    const int at = view->rulerMarks[top ? 0 : 1];
    if (at == ScoreView::kNoRulerMark)
        return;
    // A pen from the current colours stays theirs; only the grey stand-by pen made here is deleted
    // below.
    win::HPEN pen = CurrentColors().Pen(kXorDragPen);
    const bool own = !pen;
    if (own)
        pen = win::CreatePen(win::PS_SOLID, 0, 0x808080);
    const win::HGDIOBJ old = win::SelectObject(dc, pen);
    const int oldMode = win::SetROP2(dc, win::R2_XORPEN);
    if (top)
    {
        win::MoveToEx(dc, at, gTopRulerThickness - 2, nullptr);
        win::LineTo(dc, at, 0);
    }
    else
    {
        win::MoveToEx(dc, gLeftRulerThickness - 2, at, nullptr);
        win::LineTo(dc, 0, at);
    }
    win::SetROP2(dc, oldMode);
    win::SelectObject(dc, old);
    if (own)
        win::DeleteObject(pen);
}

void EraseCursorLine(ScoreView* view, win::HDC dc, bool top)
{
    DrawCursorLine(view, dc, top);
    // With the mark forgotten, the next UpdateRulerCursors draws its new line without first trying
    // to take an old one away.
    view->rulerMarks[top ? 0 : 1] = ScoreView::kNoRulerMark;
}

// Serves both window classes, with top telling them apart. Messages sent while the window is being
// created arrive before its view is stored and get the default handling.
win::LRESULT RulerProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                       bool top)
{
    ScoreView* view = RulerView(hwnd);
    if (!view)
        return win::DefWindowProc(hwnd, message, wParam, lParam);
    switch (message)
    {
    case win::WM_PAINT:
    {
        win::PAINTSTRUCT ps;
        const win::HDC dc = win::BeginPaint(hwnd, &ps);
        win::SelectClipRgn(dc, nullptr);
        // The unit is read at each paint, so a changed setting shows at the next repaint.
        if (gUserUnits)
            (top ? PaintTopRulerCentimetres : PaintLeftRulerCentimetres)(view, dc);
        else
            (top ? PaintTopRulerInches : PaintLeftRulerInches)(view, dc);
        // The BeginPaint and EndPaint pair validates the window; without it Windows would keep
        // sending WM_PAINT.
        win::EndPaint(hwnd, &ps);
        return 0;
    }
    case win::WM_LBUTTONDBLCLK:
        // The top ruler places a vertical guide, the left one a horizontal.
        CreateGuideLineAtCursor(view, top ? 0 : 1);
        return 0;
    default:
        return win::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

bool RegisterRulerClasses()
{
    if (gClassesRegistered)
        return true;
    win::WNDCLASS wc{};
    // Windows sends WM_LBUTTONDBLCLK only to classes with this style, and guide lines are placed
    // by it.
    wc.style = win::CS_DBLCLKS;
    wc.cbWndExtra = sizeof(win::LONG_PTR);
    wc.hIcon = win::LoadIcon(nullptr, win::IDI_APPLICATION);
    wc.hCursor = win::LoadCursor(nullptr, win::IDC_ARROW);
    wc.hbrBackground = static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH));
    wc.lpfnWndProc = TopRulerWndProc;
    wc.lpszClassName = kTopRulerClass;
    const bool topDone = win::RegisterClass(&wc) != 0;
    wc.lpfnWndProc = LeftRulerWndProc;
    wc.lpszClassName = kLeftRulerClass;
    if (!win::RegisterClass(&wc))
        win::MessageBeep(0);
    gClassesRegistered = topDone;
    return true;
}

// The window is made without WS_VISIBLE, so it stays hidden until ShowRulers or Repaint shows it.
// Returns null when creation fails.
win::HWND MakeRuler(ScoreView* view, const char* cls, int x, int y, int w, int h)
{
    const win::HWND ruler =
        win::CreateWindowEx(0, cls, "", win::WS_CHILD, x, y, w, h, view->window, nullptr, nullptr, nullptr);
    if (ruler)
        win::SetWindowLongPtr(ruler, kViewSlot, reinterpret_cast<win::LONG_PTR>(view));
    return ruler;
}

// Also shows a hidden ruler. UpdateWindow has it painted at once instead of when the message queue
// runs dry.
void Repaint(win::HWND ruler)
{
    if (!ruler)
        return;
    win::ShowWindow(ruler, win::SW_SHOW);
    win::InvalidateRect(ruler, nullptr, 1);
    win::UpdateWindow(ruler);
}

} // namespace

// Marks start at the inner edge, so a larger value means a shorter mark. For thickness 19, a is 1
// + 4 = 5, which gives half 4, quarter 7, eighth 11, sixteenth 13 and thirty-second 15.
RulerTicks ComputeRulerTicks(int thickness)
{
    const int a = thickness / 16 + thickness / 4;
    RulerTicks t{};
    t.half = a - 1;
    t.quarter = a + 2 < 3 ? 3 : a + 2;
    t.eighth = t.quarter + 4;
    t.sixteenth = t.quarter + 6;
    // The shortest mark gives up a pixel when it would end at the inner edge: thickness 13 has
    // quarter 5, and 12 is used instead of 13.
    t.thirtySecond = t.quarter + 8 >= thickness ? t.quarter + 7 : t.quarter + 8;
    return t;
}

void ComputeRulerThickness()
{
    const win::HDC screen = win::GetDC(nullptr);
    const int x = screen ? win::GetDeviceCaps(screen, win::LOGPIXELSX) : 96;
    const int y = screen ? win::GetDeviceCaps(screen, win::LOGPIXELSY) : 96;
    if (screen)
        win::ReleaseDC(nullptr, screen);
    // The top ruler's height follows the vertical resolution and the left one's width the
    // horizontal: 120 pixels per inch gives 24.
    gTopRulerThickness = y / 5;
    gLeftRulerThickness = x / 5;
}

// Makes only the rulers that are missing, each as long as the screen allows. The view ends up with
// both or with neither.
void ScoreView::CreateRulers()
{
    if (!window)
        return;
    RegisterRulerClasses();
    const int screenW = win::GetSystemMetrics(win::SM_CXSCREEN);
    const int screenH = win::GetSystemMetrics(win::SM_CYSCREEN);
    const int t = gTopRulerThickness;
    const int w = gLeftRulerThickness;
    if (!leftRuler)
    {
        leftRuler = MakeRuler(this, kLeftRulerClass, 0, t, w, screenH - t);
        if (!leftRuler)
            return;
    }
    if (!topRuler)
    {
        topRuler = MakeRuler(this, kTopRulerClass, w, 0, screenW - w, t);
        if (!topRuler)
        {
            // A left ruler without its partner is taken down again, and the flag is cleared so
            // that refreshes stop.
            win::ShowWindow(leftRuler, win::SW_HIDE);
            gRulersShown = 0;
            win::DestroyWindow(leftRuler);
            leftRuler = nullptr;
        }
    }
}

void ScoreView::DestroyRulers()
{
    for (win::HWND* ruler : {&topRuler, &leftRuler})
    {
        if (!*ruler)
            continue;
        // The window may outlive the view a moment: it no longer names it.
        win::SetWindowLongPtr(*ruler, kViewSlot, 0);
        // As a child window the ruler may already have gone with its parent.
        if (win::IsWindow(*ruler))
            win::DestroyWindow(*ruler);
        *ruler = nullptr;
    }
}

// Shows this view's windows, but the two flags it sets are shared by all views.
void ScoreView::ShowRulers()
{
    if (topRuler)
        win::ShowWindow(topRuler, win::SW_SHOW);
    if (leftRuler)
        win::ShowWindow(leftRuler, win::SW_SHOW);
    gRulersShown = gRulerOn = 1;
}

void ScoreView::HideRulers()
{
    if (topRuler)
        win::ShowWindow(topRuler, win::SW_HIDE);
    if (leftRuler)
        win::ShowWindow(leftRuler, win::SW_HIDE);
    gRulersShown = gRulerOn = 0;
}

void RefreshRulers(ScoreView* view)
{
    if (!view || !gRulersShown)
        return;
    Repaint(view->topRuler);
    Repaint(view->leftRuler);
}

void RefreshTopRuler(ScoreView* view)
{
    if (view && gRulersShown)
        Repaint(view->topRuler);
}

void RefreshLeftRuler(ScoreView* view)
{
    if (view && gRulersShown)
        Repaint(view->leftRuler);
}

void ToggleRulersAllViews(ScoreView* view)
{
    // The flags are set before the loop; ShowRulers and HideRulers write the same value again, so
    // every view gets the same treatment.
    gRulersShown = gRulerOn = gRulersShown ? 0 : 1;
    for (ScoreView* v = gViewList; v; v = v->nextView)
    {
        if (!v->window)
            continue;
        if (gRulersShown)
            v->ShowRulers();
        else
            v->HideRulers();
        // The stored client rectangle is renewed before the page extent and scroll range are
        // worked out.
        win::GetClientRect(v->window, &v->clientRect);
        ReleaseViewDC(v);
        ScoreView::UpdatePageExtentAndScroll(v);
        win::InvalidateRect(v->window, nullptr, 0);
    }
    if (view && view->window)
        win::BringWindowToTop(view->window);
}

// Does nothing unless both rulers exist. The mouse is read once, so both lines show the same
// position.
void UpdateRulerCursors(ScoreView* view)
{
    if (!view || !view->topRuler || !view->leftRuler)
        return;
    win::POINT mouse{};
    win::GetCursorPos(&mouse);
    const struct
    {
        win::HWND ruler;
        bool top;
    } rulers[] = {{view->topRuler, true}, {view->leftRuler, false}};
    for (const auto& r : rulers)
    {
        const win::HDC dc = win::GetDC(r.ruler);
        if (!dc)
            continue;
        // XOR at the old place takes the line away; this must come before the stored mark changes,
        // or the old line would stay on screen.
        DrawCursorLine(view, dc, r.top);
        // ScreenToClient overwrites its point, so each ruler converts its own copy.
        win::POINT at = mouse;
        win::ScreenToClient(r.ruler, &at);
        view->rulerMarks[r.top ? 0 : 1] = r.top ? at.x : at.y;
        DrawCursorLine(view, dc, r.top);
        win::ReleaseDC(r.ruler, dc);
    }
}

win::LRESULT TopRulerWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                             win::LPARAM lParam)
{
    return RulerProc(hwnd, message, wParam, lParam, true);
}

win::LRESULT LeftRulerWndProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                              win::LPARAM lParam)
{
    return RulerProc(hwnd, message, wParam, lParam, false);
}

// staffScale serves as the layout units of an inch. The count of 32 must match the steps that
// InchSubdivision tells apart.
void PaintTopRulerInches(ScoreView* view, win::HDC dc)
{
    if (view && view->document)
        PaintRuler(view, dc, true, view->document->staffScale, 32, InchSubdivision);
}

void PaintLeftRulerInches(ScoreView* view, win::HDC dc)
{
    if (view && view->document)
        PaintRuler(view, dc, false, view->document->staffScale, 32, InchSubdivision);
}

// A tenth of a centimetre is the smallest step, matching CentimetreSubdivision.
void PaintTopRulerCentimetres(ScoreView* view, win::HDC dc)
{
    if (view && view->document)
        PaintRuler(view, dc, true, view->document->staffScale * kCentimetresPerInch, 10,
                   CentimetreSubdivision);
}

void PaintLeftRulerCentimetres(ScoreView* view, win::HDC dc)
{
    if (view && view->document)
        PaintRuler(view, dc, false, view->document->staffScale * kCentimetresPerInch, 10,
                   CentimetreSubdivision);
}
