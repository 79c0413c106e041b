// The STATIC class: texts, icons, bitmaps, rectangles and frames, drawn by the layer.
#include "cursor_internal.h"
#include "dialog_internal.h"
#include "ui_draw.h"

#include <algorithm>
#include <string>

namespace win
{

namespace
{

// Implements a window class whose style bits choose what it paints. RegisterStaticClass must run
// before such a window is created; WM_NCCREATE then allocates a StaticState and keeps its pointer
// in the window's extra bytes until WM_NCDESTROY frees it. Messages that change the font, image,
// text or enabled state update what is stored and invalidate, and WM_PAINT later draws from it
// through StaticPaint. Icons go through DrawIconAt, which draws the stock ones as shapes and
// blends others from their pixels.
constexpr const char* kStaticClass = "Static";

// Font and image are borrowed handles: destroying the window frees this record but neither of
// them. imageType holds IMAGE_ICON or IMAGE_BITMAP, since a cursor is recorded as an icon.
struct StaticState
{
    HFONT font = nullptr;
    void* image = nullptr; // HICON or HBITMAP
    WPARAM imageType = IMAGE_ICON;
};

StaticState* StaticStateOf(HWND hwnd)
{
    // Gives null before WM_NCCREATE has stored the pointer and after WM_NCDESTROY has cleared it,
    // so callers check before use.
    return reinterpret_cast<StaticState*>(GetWindowLongPtr(hwnd, 0));
}

DWORD TypeOf(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & SS_TYPEMASK;
}

void StaticNotify(HWND hwnd, WORD code)
{
    // Without SS_NOTIFY the parent hears nothing. The message carries the control id in the low
    // word of wParam and the code in the high word.
    if (!(GetWindowLong(hwnd, GWL_STYLE) & SS_NOTIFY))
        return;
    if (const HWND parent = GetParent(hwnd))
        SendMessage(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
                    reinterpret_cast<LPARAM>(hwnd));
}

std::string StaticTextOf(HWND hwnd)
{
    const int length = GetWindowTextLength(hwnd);
    // The extra character makes room for the terminator GetWindowText writes; the resize then
    // drops it.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowText(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

void Frame(HDC hdc, const RECT& r, COLORREF color)
{
    // Right and bottom are exclusive in a RECT, so the far edges start one pixel inside them.
    detail::FillSolid(hdc, RECT{r.left, r.top, r.right, r.top + 1}, color);
    detail::FillSolid(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, color);
    detail::FillSolid(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, color);
    detail::FillSolid(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, color);
}

void StaticPaint(HWND hwnd, HDC hdc)
{
    StaticState* s = StaticStateOf(hwnd);
    if (s == nullptr)
        return;
    const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    const DWORD type = style & SS_TYPEMASK;
    RECT r{};
    GetClientRect(hwnd, &r);
    const HBRUSH brush = detail::ControlColors(hwnd, hdc, WM_CTLCOLORSTATIC);
    // Images and text are placed in inner to stay clear of the one-pixel sunken edge, while
    // backgrounds still fill all of r.
    RECT inner = r;
    if (style & SS_SUNKEN)
        inner = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    const COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    switch (type)
    {
    case SS_BLACKRECT:
        detail::FillSolid(hdc, r, GetSysColor(COLOR_WINDOWFRAME));
        break;
    case SS_GRAYRECT:
        detail::FillSolid(hdc, r, dark);
        break;
    case SS_WHITERECT:
        detail::FillSolid(hdc, r, light);
        break;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
        FillRect(hdc, &r, brush);
        Frame(hdc, r,
              type == SS_BLACKFRAME  ? GetSysColor(COLOR_WINDOWFRAME)
              : type == SS_GRAYFRAME ? dark
                                     : light);
        break;
    case SS_ETCHEDHORZ:
        FillRect(hdc, &r, brush);
        detail::FillSolid(hdc, RECT{r.left, r.top, r.right, r.top + 1}, dark);
        detail::FillSolid(hdc, RECT{r.left, r.top + 1, r.right, r.top + 2}, light);
        break;
    case SS_ETCHEDVERT:
        FillRect(hdc, &r, brush);
        detail::FillSolid(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, dark);
        detail::FillSolid(hdc, RECT{r.left + 1, r.top, r.left + 2, r.bottom}, light);
        break;
    case SS_ETCHEDFRAME:
        FillRect(hdc, &r, brush);
        // The light frame sits one pixel right and down of the dark one. They cross near two
        // corners, and drawing dark second keeps its lines unbroken there.
        Frame(hdc, RECT{r.left + 1, r.top + 1, r.right, r.bottom}, light);
        Frame(hdc, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, dark);
        break;
    case SS_ICON:
    case SS_BITMAP:
        FillRect(hdc, &r, brush);
        if (s->image != nullptr && type == SS_ICON)
        {
            int x = inner.left, y = inner.top;
            if (style & SS_CENTERIMAGE)
            {
                // Centres the fixed 32-pixel icon: an inner width of 100 gives an offset of (100 -
                // 32) / 2 = 34.
                x = inner.left + (inner.right - inner.left - 32) / 2;
                y = inner.top + (inner.bottom - inner.top - 32) / 2;
            }
            detail::DrawIconAt(hdc, x, y, 32, static_cast<HICON>(s->image));
        }
        else if (s->image != nullptr)
        {
            BITMAP bm{};
            GetObjectA(static_cast<HGDIOBJ>(s->image), sizeof bm, &bm);
            int x = inner.left, y = inner.top;
            if (style & SS_CENTERIMAGE)
            {
                // A bitmap larger than the control gets a negative offset and is cropped on both
                // sides: 140 pixels in a width of 100 start 20 to the left.
                x = inner.left + (inner.right - inner.left - bm.bmWidth) / 2;
                y = inner.top + (inner.bottom - inner.top - bm.bmHeight) / 2;
            }
            HDC mem = CreateCompatibleDC(hdc);
            const HGDIOBJ old = SelectObject(mem, static_cast<HGDIOBJ>(s->image));
            BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            // The bitmap has to leave the memory DC before that DC is deleted; a bitmap still
            // selected into a DC can't be selected into another.
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        break;
    case SS_OWNERDRAW:
    {
        // The parent does all the drawing here, including the background. The structure lives on
        // this stack, so it is valid only while SendMessage runs.
        DRAWITEMSTRUCT dis;
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
        dis.hwndItem = hwnd;
        dis.hDC = hdc;
        dis.rcItem = r;
        if (const HWND parent = GetParent(hwnd))
            SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID),
                        reinterpret_cast<LPARAM>(&dis));
        break;
    }
    default:
    {
        // Texts.
        FillRect(hdc, &r, brush);
        // Left, centred and right texts wrap at words; other types reaching this branch stay on
        // one line.
        UINT format = 0;
        if (type == SS_CENTER)
            format = DT_CENTER | DT_WORDBREAK;
        else if (type == SS_RIGHT)
            format = DT_RIGHT | DT_WORDBREAK;
        else if (type == SS_LEFT)
            format = DT_LEFT | DT_WORDBREAK;
        else
            format = DT_LEFT | DT_SINGLELINE;
        if (style & SS_NOPREFIX)
            format |= DT_NOPREFIX;
        if (style & SS_ENDELLIPSIS)
            format |= DT_END_ELLIPSIS;
        // DT_VCENTER works only together with DT_SINGLELINE, so vertical centring gives up word
        // wrapping.
        if (style & SS_CENTERIMAGE)
            format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        const HGDIOBJ oldFont = SelectObject(hdc, detail::ControlFontOr(s->font));
        SetBkMode(hdc, TRANSPARENT);
        // Set after ControlColors has run, so grey replaces any text colour chosen there.
        if (!IsWindowEnabled(hwnd))
            SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        const std::string text = StaticTextOf(hwnd);
        RECT place = inner;
        DrawTextA(hdc, text.c_str(), -1, &place, format);
        SelectObject(hdc, oldFont);
        break;
    }
    }
    // Drawn last because the fills above cover the whole client area and would erase the edge.
    if (style & SS_SUNKEN)
    {
        detail::FillSolid(hdc, RECT{r.left, r.top, r.right, r.top + 1}, dark);
        detail::FillSolid(hdc, RECT{r.left, r.top, r.left + 1, r.bottom}, dark);
        detail::FillSolid(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, light);
        detail::FillSolid(hdc, RECT{r.right - 1, r.top, r.right, r.bottom}, light);
    }
}

// An icon named by the window text: "\xFF" and a resource number, or a name.
HICON IconOfText(const CREATESTRUCT* cs)
{
    if (cs->lpszName == nullptr || cs->lpszName[0] == '\0')
        return nullptr;
    // Read as unsigned char, since a signed char holding 0xFF would compare as -1 and miss the
    // marker. The number follows with its low byte first: FF 2C 01 gives 0x2C + 0x100 = 300.
    const auto* bytes = reinterpret_cast<const unsigned char*>(cs->lpszName);
    LPCSTR name = cs->lpszName;
    if (bytes[0] == 0xFF)
        name = MAKEINTRESOURCE(static_cast<WORD>(bytes[1] | (bytes[2] << 8)));
    // The creating module's own icon wins; the system's icons are tried only when it has none by
    // that name.
    HICON icon = LoadIcon(cs->hInstance, name);
    if (icon == nullptr)
        icon = LoadIcon(nullptr, name);
    return icon;
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    StaticState* s = StaticStateOf(hwnd);
    switch (msg)
    {
    case WM_NCCREATE:
    {
        auto* state = new StaticState;
        // Stored before DefWindowProc is called, so that messages sent from there already find the
        // state.
        SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        const DWORD type = static_cast<DWORD>(cs->style) & SS_TYPEMASK;
        if (type == SS_ICON)
        {
            // The window text names the icon; it is not shown as text.
            state->image = IconOfText(cs);
            state->imageType = IMAGE_ICON;
            // The name is replaced in a copy because the caller's structure is const here.
            CREATESTRUCT copy = *cs;
            copy.lpszName = "";
            return DefWindowProc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(&copy));
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE:
        // An icon control takes the 32-pixel size DrawIconAt is given, unless a style asks for
        // centring or the real size. SWP_NOMOVE makes the zero coordinates irrelevant.
        if (s != nullptr && TypeOf(hwnd) == SS_ICON && !(GetWindowLong(hwnd, GWL_STYLE) &
                                                         (SS_CENTERIMAGE | SS_REALSIZEIMAGE)))
            SetWindowPos(hwnd, nullptr, 0, 0, 32, 32, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    case WM_NCDESTROY:
        delete s;
        // Clearing the slot keeps messages arriving after this point from reaching the freed
        // state.
        SetWindowLongPtr(hwnd, 0, 0);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCHITTEST:
        // HTTRANSPARENT passes the mouse on to the window beneath, so clicks normally reach the
        // cases below only with SS_NOTIFY.
        if (!(GetWindowLong(hwnd, GWL_STYLE) & SS_NOTIFY))
            return HTTRANSPARENT;
        return HTCLIENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_ERASEBKGND:
        // Claims the erase as done, since StaticPaint fills the background itself except for
        // owner-drawn controls; erasing first would add flicker.
        return TRUE;
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        StaticPaint(hwnd, hdc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETFONT:
        if (s != nullptr)
            s->font = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return s != nullptr ? reinterpret_cast<LRESULT>(s->font) : 0;
    case WM_SETTEXT:
    {
        // The default handler stores the text first, so the repaint reads the new one.
        const LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        StaticNotify(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
        StaticNotify(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        StaticNotify(hwnd, STN_DBLCLK);
        return 0;
    case STM_SETICON:
    case STM_SETIMAGE:
    {
        if (s == nullptr)
            return 0;
        // The two messages pack their arguments differently: STM_SETICON has the handle in wParam,
        // STM_SETIMAGE has the kind there and the handle in lParam.
        const WPARAM kind = msg == STM_SETICON ? IMAGE_ICON : wParam;
        void* const handle =
            reinterpret_cast<void*>(msg == STM_SETICON ? static_cast<LPARAM>(wParam) : lParam);
        if (kind != IMAGE_ICON && kind != IMAGE_BITMAP && kind != IMAGE_CURSOR)
            return 0;
        // The old handle goes back to the caller, who stays responsible for it; nothing is deleted
        // here.
        void* const old = s->image;
        s->image = handle;
        s->imageType = kind == IMAGE_CURSOR ? IMAGE_ICON : kind;
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
        // Gives 0 while a bitmap is held, so its handle is never mistaken for an icon.
        return s != nullptr && s->imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(s->image) : 0;
    case STM_GETIMAGE:
        return s != nullptr && s->imageType == wParam ? reinterpret_cast<LRESULT>(s->image) : 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// The stock icons, drawn plainly: a red disc with a cross, a blue disc with
// "?" or "i", a yellow triangle with "!".
void DrawStockIcon(HDC hdc, int x, int y, int size, char kind)
{
    // Saved so that RestoreDC can deselect the pen and brush in one step at the end.
    const int saved = SaveDC(hdc);
    const HPEN outline = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    SelectObject(hdc, outline);
    HBRUSH fill = nullptr;
    if (kind == '!')
    {
        fill = CreateSolidBrush(RGB(255, 220, 0));
        SelectObject(hdc, fill);
        // At size 32 and origin 0 the corners are (16, 1), (30, 30) and (1, 30), which leaves a
        // margin for the outline.
        const POINT tri[3] = {{x + size / 2, y + 1}, {x + size - 2, y + size - 2}, {x + 1, y + size - 2}};
        Polygon(hdc, tri, 3);
    }
    else
    {
        fill = CreateSolidBrush(kind == 'x' ? RGB(200, 0, 0) : RGB(0, 70, 200));
        SelectObject(hdc, fill);
        Ellipse(hdc, x + 1, y + 1, x + size - 1, y + size - 1);
    }
    const COLORREF ink = kind == '!' ? RGB(0, 0, 0) : RGB(255, 255, 255);
    const int c = x + size / 2;
    const int m = y + size / 2;
    // Half the stroke width: 2 at size 32, for strokes 4 pixels wide. The minimum of 1 keeps
    // strokes visible at sizes below 16.
    const int u = std::max(1, size / 16);
    switch (kind)
    {
    case 'x':
        // Stamps overlapping squares along both diagonals; at size 32, i runs from -8 to 8.
        for (int i = -size / 4; i <= size / 4; ++i)
        {
            detail::FillSolid(hdc, RECT{c + i - u, m + i - u, c + i + u, m + i + u}, ink);
            detail::FillSolid(hdc, RECT{c + i - u, m - i - u, c + i + u, m - i + u}, ink);
        }
        break;
    case '!':
        // At size 32 the bar covers rows 10 to 20 and the dot rows 24 to 27.
        detail::FillSolid(hdc, RECT{c - u, y + size / 3, c + u, y + size * 2 / 3}, ink);
        detail::FillSolid(hdc, RECT{c - u, y + size * 3 / 4, c + u, y + size * 3 / 4 + 2 * u}, ink);
        break;
    case 'i':
        detail::FillSolid(hdc, RECT{c - u, y + size / 4, c + u, y + size / 4 + 2 * u}, ink);
        detail::FillSolid(hdc, RECT{c - u, y + size * 2 / 5, c + u, y + size * 3 / 4}, ink);
        break;
    default: // '?'
        // Five boxes build the mark: top bar, right side, middle bar, stem and dot. At size 32 the
        // stem ends at row 20 and the dot starts at row 22.
        detail::FillSolid(hdc, RECT{c - size / 8, y + size / 4, c + size / 8, y + size / 4 + 2 * u}, ink);
        detail::FillSolid(hdc, RECT{c + size / 8 - u, y + size / 4, c + size / 8 + u, m}, ink);
        detail::FillSolid(hdc, RECT{c - u, m - u, c + size / 8 + u, m + u}, ink);
        detail::FillSolid(hdc, RECT{c - u, m - u, c + u, y + size * 5 / 8}, ink);
        detail::FillSolid(hdc, RECT{c - u, y + size * 3 / 4 - u, c + u, y + size * 3 / 4 + u}, ink);
        break;
    }
    // Must come before the deletes, because a pen or brush still selected into a DC can't be
    // deleted properly.
    RestoreDC(hdc, saved);
    DeleteObject(outline);
    DeleteObject(fill);
}

} // namespace

namespace detail
{

void RegisterStaticClass()
{
    // Makes a repeated call harmless: an existing class is left as it is.
    WNDCLASSEX existing;
    if (GetClassInfoEx(nullptr, kStaticClass, &existing))
        return;
    WNDCLASSEX wc;
    // CS_DBLCLKS is what makes Windows send WM_LBUTTONDBLCLK, which StaticProc turns into
    // STN_DBLCLK.
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
    wc.lpfnWndProc = StaticProc;
    // Room for the StaticState pointer that StaticProc keeps at offset 0.
    wc.cbWndExtra = sizeof(void*);
    wc.lpszClassName = kStaticClass;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassEx(&wc);
}

void DrawIconAt(HDC hdc, int x, int y, int size, HICON icon, bool greyed)
{
    if (icon == nullptr)
        return;
    struct Stock
    {
        LPCSTR id;
        char kind;
    };
    const Stock stock[] = {{IDI_HAND, 'x'},        {IDI_QUESTION, '?'}, {IDI_EXCLAMATION, '!'},
                           {IDI_ASTERISK, 'i'},    {IDI_APPLICATION, 'i'}, {IDI_WINLOGO, 'i'}};
    for (const Stock& s : stock)
    {
        // Stock icons are recognised by handle, which relies on LoadIcon giving the same shared
        // handle for the same id.
        if (LoadIcon(nullptr, s.id) == icon)
        {
            DrawStockIcon(hdc, x, y, size, s.kind);
            return;
        }
    }
    CursorImage image;
    if (!GetCursorImage(icon, &image) || image.width <= 0 || image.height <= 0)
        return;
    // Blended pixel by pixel over what is there, scaled to the size asked for.
    for (int py = 0; py < size; ++py)
    {
        for (int px = 0; px < size; ++px)
        {
            // Picks the nearest source pixel, rounding down. For a 48-pixel image drawn at 32, px
            // 31 reads column 31 * 48 / 32 = 46; since px stays below size, the index stays inside
            // the image.
            const int sx = px * image.width / size;
            const int sy = py * image.height / size;
            std::uint32_t argb =
                image.argb[static_cast<size_t>(sy) * static_cast<size_t>(image.width) +
                           static_cast<size_t>(sx)];
            unsigned alpha = argb >> 24;
            // Fully transparent pixels leave the target alone and skip the slow pixel read and
            // write.
            if (alpha == 0)
                continue;
            if (greyed)
            {
                // A disabled control's image: its lightness in grey, faded.
                const unsigned grey = (((argb >> 16) & 0xFF) * 30 + ((argb >> 8) & 0xFF) * 59 + (argb & 0xFF) * 11) / 100;
                // Maps grey 0..255 to 128..255, so even black turns mid-grey. Pure red has grey 76
                // and becomes 166.
                const unsigned light = 128 + grey / 2;
                argb = (argb & 0xFF000000u) | light << 16 | light << 8 | light;
                alpha = alpha * 2 / 3;
            }
            const COLORREF under = GetPixel(hdc, x + px, y + py);
            // Weights the two colours by alpha, which sum to 255, so the result fits a BYTE. A
            // greyed opaque black pixel has light 128 and alpha 170; over white it gives (128 *
            // 170 + 255 * 85) / 255 = 170.
            auto mix = [&](unsigned over, unsigned back)
            { return static_cast<BYTE>((over * alpha + back * (255 - alpha)) / 255); };
            SetPixel(hdc, x + px, y + py,
                     RGB(mix((argb >> 16) & 0xFF, GetRValue(under)),
                         mix((argb >> 8) & 0xFF, GetGValue(under)), mix(argb & 0xFF, GetBValue(under))));
        }
    }
}

} // namespace detail

} // namespace win
