/*
 * Supplies the default answer to window messages. DefWindowProc looks up the window object, then
 * answers straight from it or turns the message into a simpler one sent back to the window: a
 * position change becomes move and size messages, and Alt+F4 becomes a system command and then a
 * close. Sending these, rather than acting at once, lets the window procedure step in at each
 * stage. One flag shared by the key messages tracks a lone Alt press across several calls.
 */
#include "menu_internal.h"
#include "paint_hooks.h"
#include "window_internal.h"

#include "win/imm.h"

#include <algorithm>
#include <cstring>

namespace win
{
namespace
{

// Copies at most size - 1 bytes and adds the terminator, so "Hello" with size 4 becomes "Hel" and
// copied is 3. A null buffer or zero size writes nothing, which also keeps size - 1 from wrapping
// round.
void CopyText(const std::string& text, char* buffer, size_t size, LRESULT& copied)
{
    copied = 0;
    if (buffer == nullptr || size == 0)
        return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    copied = static_cast<LRESULT>(n);
}

constexpr WPARAM SC_MOUSEMENU = 0xF090;

// Alt pressed and released with no other key in between opens the menu bar.
bool gAltAlone = false;

// The key may arrive at a focused child while the menu bar sits on the top-level window, so the
// command goes to the root. The key is a mnemonic character, or 0 when Alt or F10 was used alone.
void KeyMenu(HWND hwnd, LPARAM key)
{
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    if (root != nullptr)
        SendMessage(root, WM_SYSCOMMAND, SC_KEYMENU, key);
}

} // namespace

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return 0;
    switch (msg)
    {
    case WM_NCCREATE:
    {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        if (cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName))
            w->text = cs->lpszName;
        return TRUE;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT:
    {
        const char* text = reinterpret_cast<const char*>(lParam);
        w->text = text != nullptr ? text : "";
        w->frameDirty = true;
        return TRUE;
    }
    case WM_GETTEXT:
    {
        LRESULT copied = 0;
        CopyText(w->text, reinterpret_cast<char*>(lParam), static_cast<size_t>(wParam), copied);
        return copied;
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_ERASEBKGND:
    {
        if (w->cls->background == nullptr)
            return 0;
        RECT client{};
        GetClientRect(hwnd, &client);
        return detail::FillWindowBackground(hwnd, reinterpret_cast<HDC>(wParam), client,
                                            w->cls->background)
                   ? 1
                   : 0;
    }
    case WM_PAINT:
    {
        // Nothing is drawn, but BeginPaint validates the update region; without it the window
        // would keep receiving WM_PAINT.
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_WINDOWPOSCHANGED:
    {
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (wp == nullptr)
            return 0;
        const RECT c = detail::ClientRectInWindow(w);
        // SetWindowPosAndFrame sets 0x1000 when the client origin stayed put and 0x0800 when the
        // client size did, and the matching message is then left out. The position sent is that of
        // the client area, not of the frame.
        if (!(wp->flags & 0x1000)) // client moved
            SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + c.left, w->rect.top + c.top));
        // The WM_MOVE handler may have destroyed the window, so w is read again only after a fresh
        // lookup succeeds.
        if (detail::LookupWindow(hwnd) != nullptr && !(wp->flags & 0x0800))
        { // client resized
            WPARAM kind = SIZE_RESTORED;
            if (w->style & WS_MAXIMIZE)
                kind = SIZE_MAXIMIZED;
            else if (w->style & WS_MINIMIZE)
                kind = SIZE_MINIMIZED;
            SendMessage(hwnd, WM_SIZE, kind, MAKELPARAM(c.right - c.left, c.bottom - c.top));
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE))
            SetFocus(hwnd);
        return 0;
    case WM_MOUSEWHEEL:
        if ((w->style & WS_CHILD) && w->parent != nullptr)
            return SendMessage(w->parent, msg, wParam, lParam);
        return 0;
    // The parent is asked first, and a nonzero answer ends the matter. When this handler runs for
    // the parent, wParam names the child, so the parent's own class cursor is not applied over the
    // child.
    case WM_SETCURSOR:
        if ((w->style & WS_CHILD) && w->parent != nullptr &&
            SendMessage(w->parent, WM_SETCURSOR, wParam, lParam) != 0)
            return TRUE;
        // A parent asked on behalf of its child leaves the cursor to the child.
        if (reinterpret_cast<HWND>(wParam) != hwnd)
            return FALSE;
        if (static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))) == HTCLIENT)
        {
            if (WindowObject* again = detail::LookupWindow(hwnd);
                again != nullptr && again->cls->cursor != nullptr)
            {
                SetCursor(again->cls->cursor);
                return TRUE;
            }
        }
        return FALSE;
    case WM_MOUSEACTIVATE:
        if ((w->style & WS_CHILD) && w->parent != nullptr)
        {
            const LRESULT r = SendMessage(w->parent, msg, wParam, lParam);
            if (r != 0)
                return r;
        }
        return MA_ACTIVATE;
    // The first match wins, so the order settles overlaps: client area, then NonClientHitTest,
    // sizing frame, scroll bars, caption and menu. What is left inside the window counts as
    // border.
    case WM_NCHITTEST:
    {
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT wr = detail::WindowRectOnScreen(w);
        if (!detail::RectContains(wr, pt))
            return HTNOWHERE;
        const RECT c = detail::ClientRectInWindow(w);
        const POINT local{pt.x - wr.left, pt.y - wr.top};
        if (detail::RectContains(c, local))
            return HTCLIENT;
        if (const LRESULT box = detail::NonClientHitTest(w, pt); box != HTNOWHERE)
            return box;
        const int width = wr.right - wr.left;
        const int height = wr.bottom - wr.top;
        const int frame = (w->style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME) : 0;
        if (frame > 0)
        {
            const bool left = local.x < frame, right = local.x >= width - frame;
            const bool top = local.y < frame, bottom = local.y >= height - frame;
            // Corners are where two edge bands meet. In a 300 by 200 window with a frame of 4,
            // local point (2, 2) gives HTTOPLEFT and (298, 100) gives HTRIGHT.
            if (top)
                return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
            if (bottom)
                return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
            if (left)
                return HTLEFT;
            if (right)
                return HTRIGHT;
        }
        if (local.x >= c.right && local.y >= c.top && local.y < c.bottom && (w->style & WS_VSCROLL))
            return HTVSCROLL;
        if (local.y >= c.bottom && local.x >= c.left && local.x < c.right &&
            (w->style & WS_HSCROLL))
            return HTHSCROLL;
        if ((w->style & WS_CAPTION) == WS_CAPTION && local.y < c.top)
        {
            // With a frame of 4, a caption of 19 and a menu of 19, c.top is 42 and captionBottom
            // is 23, so rows 23 to 41 belong to the menu.
            const int captionBottom =
                c.top - (GetMenu(hwnd) != nullptr ? GetSystemMetrics(SM_CYMENU) : 0);
            if (local.y < captionBottom)
                return HTCAPTION;
            return HTMENU;
        }
        if (GetMenu(hwnd) != nullptr && local.y < c.top)
            return HTMENU;
        return HTBORDER;
    }
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE:
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            return 0;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            return 0;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            return 0;
        case SC_MOVE:
        case SC_SIZE:
        {
            // The low four bits name the edge, numbered from 1 in the same order as the hit codes
            // from HTLEFT on. Edge 1 gives HTLEFT and edge 3 gives HTLEFT + 2, which is HTTOP.
            // With no edge named, 0 gives HTLEFT + 7, the bottom right corner.
            const WPARAM edge = wParam & 0x000F;
            const LRESULT hit = (wParam & 0xFFF0) == SC_MOVE
                                    ? HTCAPTION
                                    : static_cast<LRESULT>(HTLEFT + (edge == 0 ? 7 : edge - 1));
            detail::RunSizeMoveLoop(hwnd, hit, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        }
        case SC_KEYMENU:
            detail::TrackMenuBar(hwnd, static_cast<char>(lParam & 0xFF), false, POINT{});
            return 0;
        case SC_MOUSEMENU:
            detail::TrackMenuBar(hwnd, 0, true,
                                 POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        default:
            return 0;
        }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        detail::NonClientButtonDown(hwnd, static_cast<LRESULT>(wParam),
                                    POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)},
                                    msg == WM_NCLBUTTONDBLCLK);
        return 0;
    case WM_KEYDOWN:
        gAltAlone = false;
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == static_cast<WPARAM>(VK_MENU))
        {
            // Bit 30 is set when the key was already down, so auto-repeat of Alt cannot raise the
            // flag again after another key has cleared it.
            if (!(lParam & (LPARAM{1} << 30)))
                gAltAlone = true;
            return 0;
        }
        gAltAlone = false;
        if (wParam == static_cast<WPARAM>(VK_F4) && (lParam & (1 << 29)) &&
            detail::SystemCommandEnabled(hwnd, SC_CLOSE))
            SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSKEYUP:
        if ((wParam == static_cast<WPARAM>(VK_MENU) && gAltAlone) ||
            (wParam == static_cast<WPARAM>(VK_F10) && !(lParam & (LPARAM{1} << 29))))
        {
            gAltAlone = false;
            KeyMenu(hwnd, 0);
        }
        return 0;
    // The cast to BYTE keeps a result byte such as 0x82 at 130; a signed char would otherwise be
    // extended to a huge wParam.
    case WM_IME_COMPOSITION:
        // A window that does not read the result gets it as characters.
        if (lParam & static_cast<LPARAM>(GCS_RESULTSTR))
            for (char c : detail::CompositionResultBytes())
                SendMessage(hwnd, WM_CHAR, static_cast<BYTE>(c), 1);
        return 0;
    case WM_SYSCHAR:
        // Alt with a letter opens the bar's menu of that mnemonic.
        if ((lParam & (LPARAM{1} << 29)) && wParam > ' ')
            KeyMenu(hwnd, static_cast<LPARAM>(wParam & 0xFF));
        return 0;
    case WM_NCACTIVATE:
        w->ncActive = wParam != 0;
        w->frameDirty = true;
        return TRUE;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
        return TRUE;
    default:
        return 0;
    }
}

} // namespace win
