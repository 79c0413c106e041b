/*
 * Runs a window in which a MIDI envelope is edited as a curve of two joined cubic pieces. Opening
 * it copies the envelope's words into eight points; the mouse drags those, and only OK writes them
 * back, while any other way of closing drops them. One global state serves the single window, its
 * pens, points and drag, so a second cannot open until the first is destroyed. Drawing and hit
 * testing share one mapping from pixels to envelope units, which has to be applied to each device
 * context before use.
 */
#include "signs/EnvelopeEditor.h"

#include "model/MidiMessageRoles.h"
#include "render/DrawingContextServices.h"
#include "shell/DialogRunners.h"
#include "model/UserServices.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{

// Points 0-3 form the first piece and 4-7 the second. Point i is stored in envelope words 2i and
// 2i + 1.
constexpr int kPointCount = 8;
// The number of envelope units the window's width spans, from which the units per pixel are
// derived.
constexpr int kLogicalWidth = 16384;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 32;
// Pixels from the client area's right edge to the button's left edge, here and for Cancel. With a
// width of 80, OK ends 272 from the edge and Cancel starts at 240, leaving a gap of 32.
constexpr int kOkFromRight = 352;
constexpr int kCancelFromRight = 240;
constexpr int kButtonsFromBottom = 64;
constexpr int kButtonsFromBottomAtOpening = 96;
constexpr int kWindowTop = 38;
constexpr int kHeightLess = 70;
constexpr int kCrossHalf = 64;
// Upper bound of a coordinate, as points are stored as signed 16-bit words.
constexpr int kPointLimit = 32767;
// The frame's client area when there is no frame (a headless run).
constexpr int kFallbackWidth = 800;
constexpr int kFallbackHeight = 600;

// A null window means that no editor is open. The envelope belongs to the caller and must outlive
// the window, since OK writes through this pointer; the points belong to the editor.
struct EditorState
{
    win::HWND window = nullptr;
    win::HWND owner = nullptr;
    win::HWND ok = nullptr;
    win::HWND cancel = nullptr;
    std::uint8_t* envelope = nullptr;
    int start = 0;
    int scale = 0;
    win::HPEN handlePen = nullptr;
    win::HPEN scalePen = nullptr;
    win::HPEN boxPen = nullptr;
    win::HPEN pointPen = nullptr;
    win::POINT* points = nullptr;
    bool dragging = false;
    int dragged = 0; // 1 to 7
    win::POINT last{};
    bool erase = false;
};

// The class registration is kept apart from the state because the state is reset with each window,
// while the class stays registered.
EditorState gEditor;
bool gClassRegistered = false;

// The erase flag's pen, else the given one.
win::HGDIOBJ PenFor(win::HPEN pen)
{
    return gEditor.erase ? win::GetStockObject(win::WHITE_PEN) : pen;
}

void Line(win::HDC dc, int x0, int y0, int x1, int y1)
{
    win::MoveToEx(dc, x0, y0, nullptr);
    win::LineTo(dc, x1, y1);
}

// Draws the frame from +h to -h with the zero line through its middle, as envelope values may have
// either sign.
void DrawBox(win::HDC dc)
{
    const win::HGDIOBJ old = win::SelectObject(dc, PenFor(gEditor.boxPen));
    const int h = MidiRoles::kEnvelopeHeight;
    const int w = MidiRoles::kEnvelopeWidth;
    const win::POINT box[5] = {{0, h}, {w, h}, {w, -h}, {0, -h}, {0, h}};
    win::Polyline(dc, box, 5);
    Line(dc, 0, 0, w, 0);
    win::SelectObject(dc, old);
}

void ClientSize(win::HWND window, int* w, int* h)
{
    win::RECT r{};
    win::GetClientRect(window, &r);
    *w = r.right - r.left;
    *h = r.bottom - r.top;
}

// Draws the whole picture, the curve last so that it lies on top. Without fill nothing is cleared
// first, which is how a drag redraws after wiping the old lines itself.
void PaintPicture(win::HDC dc, bool fill)
{
    ApplyEnvelopeMapping(dc, gEditor.window);
    if (fill)
    {
        win::RECT r{};
        win::GetClientRect(gEditor.window, &r);
        // FillRect takes logical units under the mapping just set, so the client rectangle has to
        // be converted or only a fraction of the window would be cleared.
        win::POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        win::DPtoLP(dc, corners, 2);
        const win::RECT logical{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        win::FillRect(dc, &logical,
                      static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH)));
        win::SelectClipRgn(dc, nullptr);
    }
    DrawBox(dc);
    DrawEnvelopeScale(dc);
    DrawEnvelopeHandles(dc);
    DrawEnvelopeCurve(dc);
}

void PlaceButtons(int w, int h, int fromBottom)
{
    win::MoveWindow(gEditor.ok, w - kOkFromRight, h - fromBottom, kButtonWidth, kButtonHeight,
                    win::TRUE);
    win::MoveWindow(gEditor.cancel, w - kCancelFromRight, h - fromBottom, kButtonWidth,
                    kButtonHeight, win::TRUE);
}

// Turns the mouse position into envelope units. The casts keep the sign, since with the mouse
// captured the pointer can be left of or above the window; a device context is borrowed just for
// the mapping.
win::POINT LogicalMouse(win::LPARAM lParam)
{
    win::POINT p{static_cast<std::int16_t>(win::LOWORD(lParam)),
                 static_cast<std::int16_t>(win::HIWORD(lParam))};
    const win::HDC dc = win::GetDC(gEditor.window);
    ApplyEnvelopeMapping(dc, gEditor.window);
    win::DPtoLP(dc, &p, 1);
    win::ReleaseDC(gEditor.window, dc);
    return p;
}

// Clearing the pointer lets this be called again on the way through OnDestroy, and makes the
// drawing and mouse code do nothing afterwards.
void FreePoints()
{
    delete[] gEditor.points;
    gEditor.points = nullptr;
}

// Limits a coordinate to -32768 to 32767, so that it still fits its envelope word when saved.
int ClampWord(long v)
{
    return static_cast<int>(std::clamp<long>(v, -kPointLimit - 1, kPointLimit));
}

void Move(win::POINT& p, long dx, long dy)
{
    p.x = ClampWord(p.x + dx);
    p.y = ClampWord(p.y + dy);
}

// point := base + (a - b), kept in the envelope's range.
void Mirror(win::POINT& p, const win::POINT& base, const win::POINT& a, const win::POINT& b)
{
    // Used with a equal to base, this reflects b through the join: a join at (1000, 500) and a
    // handle at (900, 400) give (1100, 600). Both handles then lie on one line through the join,
    // and the curve passes it without a corner.
    p.x = ClampWord(static_cast<long>(base.x) + a.x - b.x);
    p.y = ClampWord(static_cast<long>(base.y) + a.y - b.y);
}

void OnButtonDown(win::HWND window, win::LPARAM lParam)
{
    if (win::IsIconic(window) || gEditor.dragging || !gEditor.points)
        return;
    gEditor.last = LogicalMouse(lParam);
    // Point 0 is fixed and is not tested. Where points 3 and 4 coincide, 3 is found first, and
    // dragging it carries 4 along.
    for (int i = 1; i < kPointCount; ++i)
    {
        const win::POINT& p = gEditor.points[i];
        if (std::labs(static_cast<long>(gEditor.last.x) - p.x) < kEnvelopeHitDistance &&
            std::labs(static_cast<long>(gEditor.last.y) - p.y) < kEnvelopeHitDistance)
        {
            gEditor.dragging = true;
            gEditor.dragged = i;
            // Keeps mouse messages coming when the pointer leaves the window, so that the release
            // of the button is not missed.
            win::SetCapture(window);
            return;
        }
    }
}

void OnMouseMove(win::HWND window, win::LPARAM lParam)
{
    if (!gEditor.dragging || win::IsIconic(window) || !gEditor.points)
        return;
    const win::POINT at = LogicalMouse(lParam);
    const win::HDC dc = win::GetDC(window);
    ApplyEnvelopeMapping(dc, window);
    // The old lines are drawn over in white while the points still hold their old places; once a
    // point has moved, they could no longer be retraced.
    gEditor.erase = true;
    DrawEnvelopeHandles(dc);
    DrawEnvelopeCurve(dc);
    gEditor.erase = false;

    // Moves are steps from the previous mouse position, so a point keeps its offset from the
    // pointer and does not jump to it at the first move.
    long dx = static_cast<long>(at.x) - gEditor.last.x;
    const long dy = static_cast<long>(at.y) - gEditor.last.y;
    gEditor.last = at;
    win::POINT* p = gEditor.points;
    // The last point ends the curve at a fixed x and moves only up and down.
    if (gEditor.dragged == 7)
        dx = 0;
    switch (gEditor.dragged)
    {
    case 3:
    {
        const win::POINT before = p[3];
        Move(p[3], dx, dy);
        // Points 3 and 4 are the same join seen from the two pieces; moving one alone would tear
        // the curve.
        p[4] = p[3];
        // The handle follows the join by the same (clamped) delta.
        Move(p[2], p[3].x - before.x, p[3].y - before.y);
        // With the join and the left handle moved, the right handle is worked out again to keep
        // the join smooth.
        Mirror(p[5], p[4], p[3], p[2]);
        break;
    }
    case 2:
        // Dragging one handle of the join swings the other to the opposite side; the join itself
        // stays.
        Move(p[2], dx, dy);
        Mirror(p[5], p[4], p[3], p[2]);
        break;
    case 5:
        Move(p[5], dx, dy);
        Mirror(p[2], p[3], p[4], p[5]);
        break;
    default:
        // Points 1, 6 and 7 have no partner to bring along.
        Move(p[gEditor.dragged], dx, dy);
        break;
    }
    // The white lines may have cut through the box and the scale, so these are drawn again too,
    // without a fill that would flicker.
    PaintPicture(dc, false);
    win::ReleaseDC(window, dc);
}

// Runs on WM_CREATE, before CreateWindowEx returns, so the window handle is stored here for the
// messages that follow. Disabling the owner is what makes the editor modal.
void OnCreate(win::HWND window)
{
    gEditor.window = window;
    if (gEditor.owner)
        win::EnableWindow(gEditor.owner, win::FALSE);
    gEditor.handlePen = win::CreatePen(win::PS_DOT, 1, win::RGB(0, 0, 255));
    gEditor.scalePen = win::CreatePen(win::PS_SOLID, 1, win::RGB(0, 0, 255));
    gEditor.boxPen = win::CreatePen(win::PS_SOLID, 2, win::RGB(0, 255, 255));
    gEditor.pointPen = win::CreatePen(win::PS_SOLID, 2, win::RGB(255, 0, 0));
}

// Every way of closing ends here. It releases the pens, the capture and the points, then resets
// the state so that the editor can be opened again.
void OnDestroy()
{
    for (win::HPEN* pen :
         {&gEditor.handlePen, &gEditor.scalePen, &gEditor.boxPen, &gEditor.pointPen})
    {
        if (*pen)
            win::DeleteObject(*pen);
        *pen = nullptr;
    }
    if (gEditor.dragging)
        win::ReleaseCapture();
    FreePoints();
    // Saved first, as resetting the state forgets the owner, which would then stay disabled.
    const win::HWND owner = gEditor.owner;
    gEditor = EditorState{};
    if (owner)
        win::EnableWindow(owner, win::TRUE);
}

void OnOk(win::HWND window)
{
    // Words 0 and 1 are not written, in keeping with point 0, which is neither loaded nor
    // draggable.
    if (gEditor.points && gEditor.envelope)
        for (int i = 1; i < kPointCount; ++i)
        {
            SetEnvelopeWord(gEditor.envelope, 2 * i, gEditor.points[i].x);
            SetEnvelopeWord(gEditor.envelope, 2 * i + 1, gEditor.points[i].y);
        }
    // The envelope has its values by now; the window's destruction ends the rest of the state.
    FreePoints();
    win::DestroyWindow(window);
}

// A value written with its top-left corner at a logical point. The text
// keeps the context font's pixel size: the mapping shrinks one pixel to
// many units, which would make a font measured in units unreadable.
void LabelAt(win::HDC dc, int x, int y, int value)
{
    char text[16] = {};
    const int length = std::snprintf(text, sizeof text, "%d", value);
    win::POINT at{x, y};
    // Converted while the envelope mapping is still in force; the lines below switch to pixels,
    // and RestoreDC brings the mapping back for the caller.
    win::LPtoDP(dc, &at, 1);
    const int saved = win::SaveDC(dc);
    win::SetMapMode(dc, win::MM_TEXT);
    win::SetWindowOrgEx(dc, 0, 0, nullptr);
    win::SetViewportOrgEx(dc, 0, 0, nullptr);
    win::SetBkMode(dc, win::TRANSPARENT);
    win::TextOut(dc, at.x, at.y, text, length);
    win::RestoreDC(dc, saved);
}

// Falls back to the built-in text when the string table yields nothing, so titles and buttons are
// not left blank.
void UiText(int id, const char* fallback, char* out, std::size_t size)
{
    if (User().String(id, out, size) <= 0)
        std::snprintf(out, size, "%s", fallback);
}

} // namespace

// Sets one scale for both axes, with y growing downwards. A client area of 800 by 600 gives 16384
// / 800 = 20 units a pixel and a top edge at -6000, so the zero line lies at half height. The left
// edge lies half an envelope width before x 0, leaving room for the labels.
void ApplyEnvelopeMapping(win::HDC dc, win::HWND window)
{
    int w = 0;
    int h = 0;
    ClientSize(window, &w, &h);
    // At least one unit a pixel, however wide the window.
    const int e = std::max(w > 0 ? kLogicalWidth / w : 1, 1);
    // The mode must be set before the extents, which have no effect in the default pixel mode.
    win::SetMapMode(dc, win::MM_ANISOTROPIC);
    win::SetWindowExtEx(dc, e, e, nullptr);
    win::SetViewportExtEx(dc, 1, 1, nullptr);
    win::SetWindowOrgEx(dc, -MidiRoles::kEnvelopeWidth / 2, -((e * h) >> 1), nullptr);
}

void DrawEnvelopeScale(win::HDC dc)
{
    const win::HGDIOBJ old = win::SelectObject(dc, PenFor(gEditor.scalePen));
    const int right = MidiRoles::kEnvelopeWidth;
    // Marks stand 64 units apart up to 2048 on both sides of the zero line, along the left and
    // right edges. Each fourth one, where i is a multiple of 16, is twice as long.
    for (int i = 0; i <= 128; i += 4)
    {
        const int y = 16 * i;
        const int length = i % 16 == 0 ? 256 : 128;
        for (int side : {y, -y})
        {
            Line(dc, 0, side, length, side);
            Line(dc, right, side, right - length, side);
        }
    }
    win::SelectObject(dc, old);
    // The start value is written beside the zero line and the scale beside the topmost mark at
    // -2048, each raised a little and left of the box.
    LabelAt(dc, -512, -32, gEditor.start);
    LabelAt(dc, -512, -2076, gEditor.scale);
}

void DrawEnvelopeHandles(win::HDC dc)
{
    if (!gEditor.points)
        return;
    const win::POINT* p = gEditor.points;
    win::HGDIOBJ old = win::SelectObject(dc, PenFor(gEditor.handlePen));
    // Taken in pairs, the points give each curve end with its handle: 0-1, 2-3, 4-5 and 6-7.
    for (int i = 0; i < kPointCount; i += 2)
        Line(dc, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
    win::SelectObject(dc, PenFor(gEditor.pointPen));
    for (int i = 0; i < kPointCount; ++i)
    {
        Line(dc, p[i].x - kCrossHalf, p[i].y, p[i].x + kCrossHalf, p[i].y);
        Line(dc, p[i].x, p[i].y - kCrossHalf, p[i].x, p[i].y + kCrossHalf);
    }
    win::SelectObject(dc, old);
}

// Halves a cubic piece by repeated midpoints until the depth limit and then adds the end of each
// part. The start is not added, so the caller must put it in first. Up to 2 to the power of
// kEnvelopeFlattenDepth points are added, and out must have room for them.
void FlattenEnvelopePiece(const win::POINT piece[4], int depth, win::POINT* out, int& count)
{
    if (depth >= kEnvelopeFlattenDepth)
    {
        out[count++] = piece[3];
        return;
    }
    const auto half = [](const win::POINT& a, const win::POINT& b) {
        return win::POINT{(a.x + b.x) >> 1, (a.y + b.y) >> 1};
    };
    // In one dimension, a piece 0, 0, 100, 100 gives 0, 50, 100, then 25 and 75, then 50: the
    // halves are 0, 0, 25, 50 and 50, 75, 100, 100.
    const win::POINT m01 = half(piece[0], piece[1]);
    const win::POINT m12 = half(piece[1], piece[2]);
    const win::POINT m23 = half(piece[2], piece[3]);
    const win::POINT m012 = half(m01, m12);
    const win::POINT m123 = half(m12, m23);
    const win::POINT mid = half(m012, m123);
    for (const win::POINT& m : {m01, m12, m23, m012, m123, mid})
        if (m.x > kPointLimit || m.y > kPointLimit)
            return;
    const win::POINT left[4] = {piece[0], m01, m012, mid};
    const win::POINT right[4] = {mid, m123, m23, piece[3]};
    // Left before right, as the points must come out in drawing order.
    FlattenEnvelopePiece(left, depth + 1, out, count);
    FlattenEnvelopePiece(right, depth + 1, out, count);
}

// Flattens both pieces into the shared curve buffer, one after the other. The capacity asked for
// is the start point plus 64 more.
void DrawEnvelopeCurve(win::HDC dc)
{
    if (!gEditor.points || !gCurvePoints || gCurvePointCapacity < 65)
        return;
    // Only erasing selects a pen; otherwise the curve takes the one already in the context, and
    // there is nothing to restore.
    const win::HGDIOBJ old =
        gEditor.erase ? win::SelectObject(dc, win::GetStockObject(win::WHITE_PEN)) : nullptr;
    for (int segment = 0; segment < 2; ++segment)
    {
        const win::POINT* piece = gEditor.points + 4 * segment;
        int count = 0;
        gCurvePoints[count++] = piece[0];
        FlattenEnvelopePiece(piece, 0, gCurvePoints, count);
        win::Polyline(dc, gCurvePoints, count);
    }
    if (old)
        win::SelectObject(dc, old);
}

win::LRESULT EnvelopeWndProc(win::HWND window, win::UINT msg, win::WPARAM wParam,
                             win::LPARAM lParam)
{
    switch (msg)
    {
    case win::WM_CREATE:
        OnCreate(window);
        return 0;
    case win::WM_DESTROY:
        OnDestroy();
        return 0;
    case win::WM_SIZE:
        // Minimized, there is nothing to lay out, and before WM_CREATE has stored the window there
        // is no state to paint from.
        if (wParam == win::SIZE_MINIMIZED || !gEditor.window)
            return 0;
        {
            const win::HDC dc = win::GetDC(window);
            PaintPicture(dc, true);
            win::ReleaseDC(window, dc);
            PlaceButtons(win::LOWORD(lParam), win::HIWORD(lParam), kButtonsFromBottom);
        }
        return 0;
    case win::WM_PAINT:
    {
        win::PAINTSTRUCT ps{};
        const win::HDC dc = win::BeginPaint(window, &ps);
        // BeginPaint and EndPaint run even when nothing is drawn, since otherwise Windows would
        // keep sending WM_PAINT.
        if (gEditor.window)
            PaintPicture(dc, true);
        win::EndPaint(window, &ps);
        return 0;
    }
    case win::WM_CLOSE:
        // Closing from the frame ends as Cancel does.
        FreePoints();
        win::DestroyWindow(window);
        return 0;
    case win::WM_LBUTTONDOWN:
        OnButtonDown(window, lParam);
        return 0;
    case win::WM_LBUTTONUP:
        if (gEditor.dragging)
            win::ReleaseCapture();
        gEditor.dragging = false;
        return 0;
    case win::WM_MOUSEMOVE:
        OnMouseMove(window, lParam);
        return 0;
    case win::WM_COMMAND:
        // Only clicks: a button's other notifications end nothing.
        if (win::IsIconic(window) || win::HIWORD(wParam) != win::BN_CLICKED)
            return 0;
        // Anything other than OK drops the points, leaving the envelope as it was.
        if (win::LOWORD(wParam) == win::IDOK)
            OnOk(window);
        else
        {
            FreePoints();
            win::DestroyWindow(window);
        }
        return 0;
    default:
        return win::DefWindowProc(window, msg, wParam, lParam);
    }
}

// Returns as soon as the window is up, without waiting for the edit to end; the result reaches the
// envelope later, on OK. A call without an envelope or with an editor already open does nothing.
void OpenEnvelopeEditor(win::HWND owner, std::uint8_t* envelope, int start, int scale)
{
    if (!envelope || gEditor.window)
        return;
    // Zeroed, which puts point 0 at the origin, as the loop below starts at 1.
    auto* points = new (std::nothrow) win::POINT[kPointCount]{};
    if (!points)
        return;
    for (int i = 1; i < kPointCount; ++i)
        points[i] = {EnvelopeWord(envelope, 2 * i), EnvelopeWord(envelope, 2 * i + 1)};
    if (!gClassRegistered)
    {
        win::WNDCLASS wc;
        wc.lpfnWndProc = EnvelopeWndProc;
        wc.hIcon = win::LoadIcon(nullptr, win::IDI_APPLICATION);
        wc.hbrBackground = static_cast<win::HBRUSH>(win::GetStockObject(win::WHITE_BRUSH));
        wc.lpszClassName = kEnvelopeEditorClass;
        if (!win::RegisterClass(&wc))
        {
            win::MessageBeep(0);
            // The global state has not taken over the points yet, so they must be freed here.
            delete[] points;
            return;
        }
        gClassRegistered = true;
    }
    int w = kFallbackWidth;
    int h = kFallbackHeight;
    if (const win::HWND frame = User().Frame())
        ClientSize(frame, &w, &h);
    // Filled in before the window is created, because WM_CREATE and the first painting already
    // read it.
    gEditor = EditorState{};
    gEditor.owner = owner;
    gEditor.envelope = envelope;
    gEditor.start = start;
    gEditor.scale = scale;
    gEditor.points = points;
    char title[64] = {};
    UiText(kEnvelopeEditorTitleString, "MIDI Wave Editor", title, sizeof title);
    const win::DWORD style = win::WS_POPUP | win::WS_VISIBLE | win::WS_CAPTION | win::WS_SYSMENU |
                             win::WS_THICKFRAME | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX;
    const win::HWND window =
        win::CreateWindowEx(0, kEnvelopeEditorClass, title, style, 0, kWindowTop, w,
                            h - kHeightLess, owner, nullptr, nullptr, nullptr);
    if (!window)
    {
        // The owner is disabled only once the window exists.
        if (gEditor.window == nullptr)
        {
            // Harmless if WM_DESTROY has already run: the points are then null and the state is
            // reset.
            FreePoints();
            gEditor = EditorState{};
        }
        return;
    }
    char text[32] = {};
    UiText(kEnvelopeEditorOkString, "OK", text, sizeof text);
    // For a child window the menu argument carries the control id, which WM_COMMAND hands back in
    // its low word.
    gEditor.ok = win::CreateWindowEx(
        0, "Button", text, win::WS_CHILD | win::WS_VISIBLE, w - kOkFromRight,
        h - kButtonsFromBottomAtOpening, kButtonWidth, kButtonHeight, window,
        reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(win::IDOK)), nullptr, nullptr);
    UiText(kEnvelopeEditorCancelString, "Cancel", text, sizeof text);
    gEditor.cancel = win::CreateWindowEx(
        0, "Button", text, win::WS_CHILD | win::WS_VISIBLE, w - kCancelFromRight,
        h - kButtonsFromBottomAtOpening, kButtonWidth, kButtonHeight, window,
        reinterpret_cast<win::HMENU>(static_cast<win::INT_PTR>(win::IDCANCEL)), nullptr, nullptr);
    // The buttons were created from the frame's size; now that both exist they are placed by the
    // editor's real client area, as on a later resize.
    int cw = 0;
    int ch = 0;
    ClientSize(window, &cw, &ch);
    PlaceButtons(cw, ch, kButtonsFromBottom);
}

win::HWND EnvelopeEditorWindow()
{
    return gEditor.window;
}

// The live points, still owned by the editor: null when it is closed, and not to be kept beyond
// that.
const win::POINT* EnvelopeEditorPoints()
{
    return gEditor.points;
}
