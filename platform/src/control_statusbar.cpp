// The status bar ("msctls_statusbar32"): parts with right edges, a text
// (or owner-drawn item) per part, an optional size grip; it keeps itself
// along the bottom (or top) of its parent.
#include "control_internal.h"

#include <algorithm>
#include <cstring>

namespace win
{
namespace
{

// Largest part count that SB_SETPARTS accepts; a larger request is refused and the existing parts
// stay as they are.
constexpr int kMaxParts = 256;

// One field of the bar. Its left edge is not stored: PartRect derives it from the right edge of
// the part before.
struct Part
{
    // Client x of the right edge. A negative value makes the part run to the end of the bar, short
    // of the size grip.
    int right = -1;
    std::string text;
    // The drawing flags from the high byte of the SB_SETTEXT wParam; SetText masks out the low
    // byte, which holds the index.
    WORD type = 0;
    LPARAM data = 0; // owner-drawn parts
};

// The state kept per window, attached at WM_NCCREATE and detached at WM_NCDESTROY.
struct StatusBar
{
    // Never empty: it starts with one part and SB_SETPARTS refuses a count below one, so part 0
    // can be used without a check.
    std::vector<Part> parts{Part{}};
    // Shown in place of the parts while `simple` is set. It is stored apart, so switching modes
    // loses no text.
    Part simpleText;
    bool simple = false;
    int minHeight = 0;
    HFONT font = nullptr;
};

DWORD StatusBarStyle(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}

// The font height plus 9, or the minimum when that is larger. A font 13 high gives 22; with a
// minimum of 30 the result is 30.
int Height(HWND hwnd, const StatusBar& s)
{
    return std::max(s.minHeight, detail::FontHeight(hwnd, s.font) + 9);
}

int GripSize()
{
    return GetSystemMetrics(SM_CXVSCROLL);
}

// Follows the parent's client area.
void Align(HWND hwnd, const StatusBar& s)
{
    const DWORD style = StatusBarStyle(hwnd);
    const HWND parent = GetParent(hwnd);
    if (parent == nullptr || (style & CCS_NORESIZE))
        return;
    RECT pc{};
    GetClientRect(parent, &pc);
    const int h = Height(hwnd, s);
    RECT me{};
    GetWindowRect(hwnd, &me);
    // GetWindowRect answers in screen coordinates, but MoveWindow places a child in its parent's,
    // so the corner is converted first.
    POINT tl{me.left, me.top};
    ScreenToClient(parent, &tl);
    // Position and width are left alone here; just the height follows the font and the minimum.
    if (style & CCS_NOPARENTALIGN)
    {
        MoveWindow(hwnd, tl.x, tl.y, me.right - me.left, h, TRUE);
        return;
    }
    // The bits of CCS_TOP are contained in CCS_BOTTOM, so both are masked and compared; testing
    // the CCS_TOP bit alone would also match a bottom bar. A bar with neither style goes to the
    // bottom.
    const bool top = (style & CCS_BOTTOM) == CCS_TOP;
    MoveWindow(hwnd, 0, top ? 0 : pc.bottom - h, pc.right - pc.left, h, TRUE);
}

// Computes the rectangle of a part in client coordinates. The index must be valid unless the bar
// is in simple mode, where it is ignored and one rectangle covers the whole width up to the grip.
RECT PartRect(HWND hwnd, const StatusBar& s, int index)
{
    RECT c{};
    GetClientRect(hwnd, &c);
    const int limit = c.right - ((StatusBarStyle(hwnd) & SBARS_SIZEGRIP) ? GripSize() : 0);
    if (s.simple)
        return RECT{c.left, c.top + 2, limit, c.bottom};
    // Each pass overwrites `left`, so the part just before `index` decides it, with a gap of 2
    // pixels. With right edges 100, 200 and -1, part 1 spans 102 to 200 and part 2 runs from 202
    // to the limit.
    int left = 0;
    for (int i = 0; i < index; ++i)
        left = s.parts[static_cast<size_t>(i)].right < 0
                   ? limit
                   : s.parts[static_cast<size_t>(i)].right + 2;
    const int r = s.parts[static_cast<size_t>(index)].right;
    // Both edges are held to the limit, so a part beyond a narrow window comes out empty and
    // StatusBarPaint skips it.
    return RECT{std::min(left, limit), c.top + 2, r < 0 ? limit : std::min(r, limit), c.bottom};
}

void DrawPartText(HDC hdc, const RECT& r, const std::string& text)
{
    // Tabs split the text into left, centred and right-aligned runs.
    std::string parts[3];
    size_t start = 0;
    // Two tabs at most are used; the third run takes the rest with its tabs. "a\tb\tc\td" gives
    // "a", "b" and "c\td", while a text without tabs fills just the left run.
    for (int k = 0; k < 3; ++k)
    {
        const size_t tab = k < 2 ? text.find('\t', start) : std::string::npos;
        parts[k] = text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    const int h = detail::UiTextHeight(hdc);
    const int y = r.top + (r.bottom - r.top - h) / 2;
    TextOutA(hdc, r.left + 4, y, parts[0].data(), static_cast<int>(parts[0].size()));
    const int cw = detail::TextWidth(hdc, parts[1]);
    TextOutA(hdc, (r.left + r.right - cw) / 2, y, parts[1].data(),
             static_cast<int>(parts[1].size()));
    const int rw = detail::TextWidth(hdc, parts[2]);
    TextOutA(hdc, r.right - 4 - rw, y, parts[2].data(), static_cast<int>(parts[2].size()));
}

// Paints the background, then each part with its edge and content, and the grip last. It must
// cover the whole client area because WM_ERASEBKGND erases nothing.
void StatusBarPaint(HWND hwnd, const StatusBar& s)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    RECT c{};
    GetClientRect(hwnd, &c);
    detail::FillSolid(hdc, c, GetSysColor(COLOR_BTNFACE));
    SelectObject(hdc, detail::ControlFont(s.font));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    // Simple mode makes a single pass with simpleText; the real parts are not touched.
    const int count = s.simple ? 1 : static_cast<int>(s.parts.size());
    for (int i = 0; i < count; ++i)
    {
        const Part& p = s.simple ? s.simpleText : s.parts[static_cast<size_t>(i)];
        const RECT r = PartRect(hwnd, s, i);
        if (r.right <= r.left)
            continue;
        if (!(p.type & SBT_NOBORDERS))
        {
            const COLORREF dark = GetSysColor(COLOR_BTNSHADOW),
                           light = GetSysColor(COLOR_BTNHIGHLIGHT);
            // Parts look sunken by default, dark at the top and left. SBT_POPOUT swaps the two
            // colours.
            const bool raised = (p.type & SBT_POPOUT) != 0;
            detail::FillSolid(hdc, RECT{r.left, r.top, r.right, r.top + 1}, raised ? light : dark);
            detail::FillSolid(hdc, RECT{r.left, r.top, r.left + 1, r.bottom},
                              raised ? light : dark);
            detail::FillSolid(hdc, RECT{r.left, r.bottom - 1, r.right, r.bottom},
                              raised ? dark : light);
            detail::FillSolid(hdc, RECT{r.right - 1, r.top, r.right, r.bottom},
                              raised ? dark : light);
        }
        if (p.type & SBT_OWNERDRAW)
        {
            DRAWITEMSTRUCT dis;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            dis.itemID = static_cast<UINT>(i);
            dis.hwndItem = hwnd;
            dis.hDC = hdc;
            // The parent draws inside the one-pixel edge, so the border painted above stays
            // visible.
            dis.rcItem = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
            dis.itemData = static_cast<ULONG_PTR>(p.data);
            // Saving and restoring keeps a font, colour or clip region selected by the parent's
            // handler from leaking into the parts drawn after it.
            SaveDC(hdc);
            if (const HWND target = detail::NotifyTarget(hwnd))
                SendMessage(target, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
            RestoreDC(hdc, -1);
            continue;
        }
        SaveDC(hdc);
        // Long text is cut at the part's inner edge instead of running into its neighbour.
        // RestoreDC lifts the clip again.
        IntersectClipRect(hdc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        DrawPartText(hdc, r, p.text);
        RestoreDC(hdc, -1);
    }
    if (StatusBarStyle(hwnd) & SBARS_SIZEGRIP)
    {
        const COLORREF dark = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
        // Each k is the length of one diagonal, drawn from lower left to upper right as dark and
        // light pixel pairs. A grip size of 17 gives k = 3, 7 and 11, hence three ridges.
        for (int k = 3; k < GripSize() - 2; k += 4)
            for (int i = 0; i < k; ++i)
            {
                const int x = c.right - 2 - k + i, y = c.bottom - 2 - i;
                detail::FillSolid(hdc, RECT{x, y - 1, x + 1, y}, dark);
                detail::FillSolid(hdc, RECT{x + 1, y - 1, x + 2, y}, light);
            }
    }
    EndPaint(hwnd, &ps);
}

bool InGrip(HWND hwnd, POINT pt)
{
    if (!(StatusBarStyle(hwnd) & SBARS_SIZEGRIP))
        return false;
    RECT c{};
    GetClientRect(hwnd, &c);
    return pt.x >= c.right - GripSize() && pt.y >= c.top;
}

// Stores the text or the owner-drawn value of one part and repaints. It serves both SB_SETTEXT and
// WM_SETTEXT, and returns FALSE when the index names no part.
LRESULT SetText(HWND hwnd, StatusBar& s, WPARAM wParam, LPARAM lParam)
{
    // The low byte is the index and the high byte the flags: 0x0102 means part 2 with
    // SBT_NOBORDERS. The index SB_SIMPLEID selects the simple text.
    const int index = static_cast<int>(wParam & 0xFF);
    Part* p = nullptr;
    if (index == static_cast<int>(SB_SIMPLEID))
        p = &s.simpleText;
    else if (index < static_cast<int>(s.parts.size()))
        p = &s.parts[static_cast<size_t>(index)];
    if (p == nullptr)
        return FALSE;
    p->type = static_cast<WORD>(wParam & 0xFF00);
    if (p->type & SBT_OWNERDRAW)
    {
        // An owner-drawn value is kept as it came and handed back in WM_DRAWITEM; the old text is
        // dropped so that it cannot be read back later.
        p->data = lParam;
        p->text.clear();
    }
    else
    {
        const char* t = reinterpret_cast<const char*>(lParam);
        // The string is copied, so the caller's buffer need not outlive the message. Null counts
        // as empty text.
        p->text = t != nullptr ? t : "";
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

} // namespace

// Handles the messages of the status bar. Until the state is attached, and after it is detached,
// messages fall through to DefWindowProc.
LRESULT detail::StatusBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        AttachControlState<StatusBar>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    StatusBar* state = ControlState<StatusBar>(hwnd);
    if (state == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    StatusBar& s = *state;
    switch (msg)
    {
    case WM_CREATE:
    {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // The window name becomes the text of part 0. A name that is really a resource ordinal is
        // not a readable pointer and is left out.
        if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName))
            s.parts[0].text = cs->lpszName;
        Align(hwnd, s);
        return 0;
    }
    case WM_NCDESTROY:
        // The state goes away here, so `s` must not be used after this line.
        DetachControlState<StatusBar>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        StatusBarPaint(hwnd, s);
        return 0;
    case WM_SIZE:
        // The parent passes its own WM_SIZE on; the bar follows the parent.
        if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)
        {
            RECT me{};
            GetClientRect(hwnd, &me);
            RECT pc{};
            GetClientRect(GetParent(hwnd), &pc);
            // Align moves the window, which can bring another WM_SIZE. Comparing with the wanted
            // size first ends that cycle once the bar fits.
            if (me.right != pc.right || me.bottom != Height(hwnd, s))
                Align(hwnd, s);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFONT:
        s.font = reinterpret_cast<HFONT>(wParam);
        // The height depends on the font, so the bar is placed again even when no redraw was asked
        // for.
        Align(hwnd, s);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s.font);
    case WM_SETTEXT:
        // The default handling runs first so that the window's own text is kept too; then part 0
        // takes the string with its flags reset to 0.
        DefWindowProc(hwnd, msg, wParam, lParam);
        return SetText(hwnd, s, 0, lParam);
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case SB_GETTEXT:
    case SB_GETTEXTLENGTH:
    {
        // The WM_ forms read part 0; the SB_ forms take the index from the low byte of wParam.
        const bool window = msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH;
        const int index = window ? 0 : static_cast<int>(wParam & 0xFF);
        const Part* p = index == static_cast<int>(SB_SIMPLEID) ? &s.simpleText
                        : index < static_cast<int>(s.parts.size())
                            ? &s.parts[static_cast<size_t>(index)]
                            : nullptr;
        if (p == nullptr)
            return 0;
        // For an owner-drawn part the result is the stored value itself, not a length, and the
        // buffer is left untouched.
        if (msg == SB_GETTEXT && (p->type & SBT_OWNERDRAW))
            return p->data;
        char* buffer = reinterpret_cast<char*>(lParam);
        if (msg == WM_GETTEXT)
        {
            if (buffer == nullptr || wParam == 0)
                return 0;
            // wParam counts the terminator as well: a buffer of 5 receives at most 4 characters
            // and the zero.
            const size_t n = std::min(p->text.size(), static_cast<size_t>(wParam) - 1);
            std::memcpy(buffer, p->text.data(), n);
            buffer[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        // This message carries no buffer size, so the caller must provide room for the text and
        // its terminator; SB_GETTEXTLENGTH gives the length beforehand.
        if (msg == SB_GETTEXT && buffer != nullptr)
            std::memcpy(buffer, p->text.c_str(), p->text.size() + 1);
        if (window)
            return static_cast<LRESULT>(p->text.size());
        // Length in the low word, drawing flags in the high word.
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(p->text.size()), p->type));
    }
    case SB_SETTEXT:
        return SetText(hwnd, s, wParam, lParam);
    case SB_SETPARTS:
    {
        const int count = static_cast<int>(wParam);
        const int* rights = reinterpret_cast<const int*>(lParam);
        if (count <= 0 || count > kMaxParts || rights == nullptr)
            return FALSE;
        // Parts that remain keep their text and flags, those cut off are lost, and new ones start
        // empty.
        s.parts.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            s.parts[static_cast<size_t>(i)].right = rights[i];
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETPARTS:
    {
        int* out = reinterpret_cast<int*>(lParam);
        // Copies no more edges than the caller has room for, but the result is the full count, so
        // a null pointer can be used to ask for it.
        for (size_t i = 0; out != nullptr && i < std::min<size_t>(wParam, s.parts.size()); ++i)
            out[i] = s.parts[i].right;
        return static_cast<LRESULT>(s.parts.size());
    }
    case SB_GETRECT:
    {
        const int index = static_cast<int>(wParam);
        if (lParam == 0 || index < 0 || (!s.simple && index >= static_cast<int>(s.parts.size())))
            return FALSE;
        *reinterpret_cast<RECT*>(lParam) = PartRect(hwnd, s, s.simple ? 0 : index);
        return TRUE;
    }
    case SB_GETBORDERS:
        if (lParam != 0)
        {
            int* b = reinterpret_cast<int*>(lParam);
            // These match the spacing in PartRect: 0 at the left, 2 above the parts and 2 between
            // them. Change both together.
            b[0] = 0;
            b[1] = 2;
            b[2] = 2;
        }
        return TRUE;
    case SB_SETMINHEIGHT:
        s.minHeight = static_cast<int>(wParam);
        Align(hwnd, s);
        return 0;
    case SB_SIMPLE:
        s.simple = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case SB_ISSIMPLE:
        return s.simple ? TRUE : FALSE;
    case WM_LBUTTONDOWN:
    {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const HWND root = GetAncestor(hwnd, GA_ROOT);
        // A drag starts just when the top-level window can be sized and is not maximised.
        if (InGrip(hwnd, pt) && root != nullptr &&
            (GetWindowLongPtr(root, GWL_STYLE) & WS_THICKFRAME) && !IsZoomed(root))
        {
            POINT screen = pt;
            ClientToScreen(hwnd, &screen);
            // SC_SIZE takes the direction in its low bits, counted from 1 at HTLEFT. HTBOTTOMRIGHT
            // is 17 and HTLEFT 10, which gives 8, the bottom right corner.
            SendMessage(root, WM_SYSCOMMAND, SC_SIZE + (HTBOTTOMRIGHT - HTLEFT + 1),
                        MAKELPARAM(screen.x, screen.y));
        }
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
