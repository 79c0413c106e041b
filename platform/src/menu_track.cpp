/*
 * Runs menu mode for a window's menu bar and for free-standing popups: a nested message loop that
 * turns keys and mouse input into highlights, open submenus and finally a command id. TrackMenuBar
 * and TrackPopupMenu build a Tracker on their stack, make the first selection or open the first
 * popup, and hand it to RunTracker, which loops until the tracking is done, closes the popups and
 * informs the owner. Open popups form a stack of levels, outermost first. The popup window
 * procedure reaches them through gTracker, which also keeps a second tracking from starting, so it
 * has to be set whenever a popup may paint.
 */
#include "menu_internal.h"
#include "screen.h"
#include "window_internal.h"

#include "win/gdi.h"

#include <algorithm>
#include <cctype>

namespace win
{
namespace
{

constexpr const char* kPopupClass = "MenuPopupWindow";
constexpr WORD kMenuClosed = 0xFFFF;

// One open popup with its window; hot is the highlighted item, -1 for none. The last level in the
// tracker is the deepest popup, the one keys act on.
struct Level
{
    HMENU menu = nullptr;
    HWND window = nullptr;
    int hot = -1;
};

struct Tracker
{
    HWND owner = nullptr;
    HMENU bar = nullptr; // the menu bar, null for a popup alone
    int barHot = -1;
    std::vector<Level> levels;
    // Set when TrackPopupMenu runs a popup without a bar. Escape on its first level then ends the
    // tracking, and Alt and F10 are ignored.
    bool popupOnly = false;
    bool notify = true;
    bool rightButton = false;
    bool done = false;
    // Zero stands for no command, so an item whose id is 0 ends the tracking without a WM_COMMAND.
    UINT chosen = 0;
    // A press outside the menus that ended the tracking while no menu was
    // open (the bar alone, after Escape): it is meant for what lies there.
    MSG passOn{};
};

// The tracker whose popups PopupProc paints; null when no menu is tracked. It points at a stack
// object, so it must be reset before that object goes.
Tracker* gTracker = nullptr;

LRESULT PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
    {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        if (hdc != nullptr && gTracker != nullptr)
        {
            for (const Level& l : gTracker->levels)
            {
                if (l.window == hwnd)
                    detail::DrawPopupItems(hdc, l.menu, l.hot);
            }
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

bool EnsurePopupClass()
{
    WNDCLASSEX existing;
    if (GetClassInfoEx(nullptr, kPopupClass, &existing))
        return true;
    WNDCLASSEX wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = PopupProc;
    wc.lpszClassName = kPopupClass;
    return RegisterClassEx(&wc) != 0;
}

// The pointer leads into the menu's item vector and is valid until the items change. Code that
// sends messages must look the item up again or copy what it needs first. A bad index, -1
// included, gives null.
const MenuItem* ItemOf(HMENU menu, int index)
{
    const MenuObject* m = detail::LookupMenu(menu);
    if (m == nullptr || index < 0 || static_cast<size_t>(index) >= m->items.size())
        return nullptr;
    return &m->items[static_cast<size_t>(index)];
}

int ItemCount(HMENU menu)
{
    const MenuObject* m = detail::LookupMenu(menu);
    return m == nullptr ? 0 : static_cast<int>(m->items.size());
}

// Tells the owner which item is highlighted. An item with a submenu is named by its position and
// MF_POPUP, a command by its id; clearing the highlight with index -1 sends nothing.
void NotifySelect(Tracker& t, HMENU menu, int index)
{
    if (!t.notify || detail::LookupWindow(t.owner) == nullptr)
        return;
    const MenuItem* item = ItemOf(menu, index);
    if (item == nullptr)
        return;
    WORD flags = static_cast<WORD>(MF_HILITE | (item->state & (MF_CHECKED | MFS_GRAYED)));
    WORD idOrIndex = static_cast<WORD>(item->id);
    if (item->submenu != nullptr)
    {
        flags |= MF_POPUP;
        idOrIndex = static_cast<WORD>(index);
    }
    SendMessage(t.owner, WM_MENUSELECT, MAKELONG(idOrIndex, flags),
                reinterpret_cast<LPARAM>(menu));
}

void RedrawLevel(const Level& l)
{
    InvalidateRect(l.window, nullptr, FALSE);
    UpdateWindow(l.window);
}

void CloseLevelsFrom(Tracker& t, size_t from)
{
    while (t.levels.size() > from)
    {
        // The level leaves the list before its window is destroyed, so messages sent during the
        // destruction no longer find it. The window may already be gone, for instance when its
        // owner was destroyed.
        const HWND w = t.levels.back().window;
        t.levels.pop_back();
        if (detail::LookupWindow(w) != nullptr)
            DestroyWindow(w);
    }
}

void OpenPopup(Tracker& t, HMENU menu, POINT at, int parentIndex, UINT align, int avoidLeft)
{
    if (detail::LookupMenu(menu) == nullptr || !EnsurePopupClass())
        return;
    detail::RefreshMdiWindowMenus();
    if (t.notify && detail::LookupWindow(t.owner) != nullptr)
        SendMessage(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                    MAKELPARAM(parentIndex, 0));
    // The owner's WM_INITMENUPOPUP handler may have destroyed the menu or called EndMenu.
    if (detail::LookupMenu(menu) == nullptr || t.done)
        return;
    // Measured after the handler has run, since it may add, remove or rename items.
    const SIZE inner = detail::MeasurePopup(menu);
    const int frame = GetSystemMetrics(SM_CXDLGFRAME);
    const int width = inner.cx + 2 * frame, height = inner.cy + 2 * frame;
    int x = at.x, y = at.y;
    if (align & TPM_RIGHTALIGN)
        x -= width;
    else if (align & TPM_CENTERALIGN)
        x -= width / 2;
    if (align & TPM_BOTTOMALIGN)
        y -= height;
    else if (align & TPM_VCENTERALIGN)
        y -= height / 2;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // A submenu that would cross the right edge flips to the left of its parent: on an 800 pixel
    // screen, width 150 at x = 700 with the parent's left edge at 560 moves to 410. Without a
    // parent popup, avoidLeft is -1 and the popup slides to 650.
    if (x + width > sw)
        x = avoidLeft >= 0 ? avoidLeft - width : sw - width;
    if (y + height > sh)
        y = sh - height;
    // Done last, so a popup larger than the screen keeps its top left corner visible.
    x = std::max(x, 0);
    y = std::max(y, 0);
    const HWND window = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPopupClass, "",
                                       WS_POPUP | WS_DLGFRAME, x, y, width, height, t.owner,
                                       nullptr, nullptr, nullptr);
    if (window == nullptr)
        return;
    // The level must exist before the window is shown, because PopupProc finds the menu to paint
    // through it.
    t.levels.push_back(Level{menu, window, -1});
    // Items are hit by the mouse before the popup was ever painted.
    detail::LayOutPopupItems(menu);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(window);
}

bool Selectable(HMENU menu, int index)
{
    const MenuItem* item = ItemOf(menu, index);
    return item != nullptr && !(item->type & MF_SEPARATOR);
}

int NextSelectable(HMENU menu, int from, int step)
{
    const int n = ItemCount(menu);
    if (n == 0)
        return -1;
    int i = from;
    for (int k = 0; k < n; ++k)
    {
        // Wraps at both ends; adding n keeps the remainder from going negative. With five items, a
        // step of -1 from 0 gives (-1 + 5) % 5 = 4. Grey items are stopped at, separators are
        // passed over.
        i = ((i + step) % n + n) % n;
        if (Selectable(menu, i))
            return i;
    }
    return -1;
}

void SetHot(Tracker& t, size_t level, int index)
{
    Level& l = t.levels[level];
    if (l.hot == index)
        return;
    l.hot = index;
    RedrawLevel(l);
    NotifySelect(t, l.menu, index);
}

// Works on the deepest level alone, so callers close deeper popups and set the highlight first.
void OpenSubmenuOfHot(Tracker& t, bool selectFirst)
{
    Level& l = t.levels.back();
    const MenuItem* item = ItemOf(l.menu, l.hot);
    if (item == nullptr || item->submenu == nullptr || (item->state & MFS_GRAYED))
        return;
    RECT wr{};
    GetWindowRect(l.window, &wr);
    const int frame = GetSystemMetrics(SM_CXDLGFRAME);
    // Copied because OpenPopup sends messages and grows the level list: neither item nor l may be
    // used after that call.
    const HMENU sub = item->submenu;
    // The submenu overlaps its parent by one frame width, and since both windows have the same
    // frame its first row lines up with the parent's item.
    OpenPopup(t, sub, POINT{wr.right - frame, wr.top + item->rect.top}, l.hot, 0, wr.left);
    if (selectFirst && !t.levels.empty() && t.levels.back().menu == sub)
        SetHot(t, t.levels.size() - 1, NextSelectable(sub, -1, 1));
}

RECT BarItemOnScreen(const Tracker& t, int index)
{
    const MenuItem* item = ItemOf(t.bar, index);
    RECT wr{};
    GetWindowRect(t.owner, &wr);
    if (item == nullptr)
        return RECT{};
    return RECT{wr.left + item->rect.left, wr.top + item->rect.top, wr.left + item->rect.right,
                wr.top + item->rect.bottom};
}

void SelectBar(Tracker& t, int index, bool open, bool selectFirst)
{
    CloseLevelsFrom(t, 0);
    t.barHot = index;
    detail::SetMenuBarHot(t.owner, index);
    NotifySelect(t, t.bar, index);
    const MenuItem* item = ItemOf(t.bar, index);
    if (!open || item == nullptr || item->submenu == nullptr || (item->state & MFS_GRAYED))
        return;
    const RECT r = BarItemOnScreen(t, index);
    const HMENU sub = item->submenu;
    OpenPopup(t, sub, POINT{r.left, r.bottom}, index, 0, -1);
    if (selectFirst && !t.levels.empty())
        SetHot(t, 0, NextSelectable(sub, -1, 1));
}

// Runs an item: a submenu opens, a grey item does nothing, a command ends
// the tracking with its id.
void Execute(Tracker& t, HMENU menu, int index)
{
    const MenuItem* item = ItemOf(menu, index);
    if (item == nullptr || (item->type & MF_SEPARATOR) || (item->state & MFS_GRAYED))
        return;
    if (menu == t.bar && !t.popupOnly)
    {
        if (item->submenu != nullptr)
            SelectBar(t, index, true, true);
        else
        {
            t.chosen = item->id;
            t.done = true;
        }
        return;
    }
    if (item->submenu != nullptr)
    {
        // This opens the submenu of the highlighted item, not of index, so callers highlight the
        // item before they get here.
        OpenSubmenuOfHot(t, true);
        return;
    }
    t.chosen = item->id;
    t.done = true;
}

void MoveOnBar(Tracker& t, int step)
{
    // Read before SelectBar closes the popups: moving along the bar keeps menus open if one was
    // open, and closed otherwise.
    const bool open = !t.levels.empty();
    const int next = NextSelectable(t.bar, t.barHot, step);
    if (next >= 0)
        SelectBar(t, next, open, true);
}

// One matching mnemonic runs its item, several step the highlight from one to the next, and none
// leaves the decision to the owner through WM_MENUCHAR.
void HandleChar(Tracker& t, char ch)
{
    const bool onBar = t.levels.empty();
    const HMENU menu = onBar ? t.bar : t.levels.back().menu;
    const int current = onBar ? t.barHot : t.levels.back().hot;
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::vector<int> matches;
    const MenuObject* m = detail::LookupMenu(menu);
    for (size_t i = 0; m != nullptr && i < m->items.size(); ++i)
    {
        if (!(m->items[i].type & MF_SEPARATOR) && detail::MenuMnemonic(m->items[i].text) == wanted)
            matches.push_back(static_cast<int>(i));
    }
    if (matches.size() == 1)
    {
        if (!onBar)
            SetHot(t, t.levels.size() - 1, matches[0]);
        Execute(t, menu, matches[0]);
        return;
    }
    if (matches.size() > 1)
    {
        // With matches 1, 4 and 6, a highlight on 4 moves to 6, and one on 6 wraps round to 1.
        auto after = std::upper_bound(matches.begin(), matches.end(), current);
        const int next = after == matches.end() ? matches.front() : *after;
        if (onBar)
            SelectBar(t, next, false, false);
        else
            SetHot(t, t.levels.size() - 1, next);
        return;
    }
    LRESULT answer = 0;
    if (detail::LookupWindow(t.owner) != nullptr)
        answer = SendMessage(t.owner, WM_MENUCHAR,
                             MAKELONG(static_cast<BYTE>(ch), onBar ? 0 : MF_POPUP),
                             reinterpret_cast<LPARAM>(menu));
    // The answer carries the action in its high word and an item index in the low one. If the
    // owner is gone it stays 0 and ends in the beep.
    const WORD action = HIWORD(static_cast<DWORD_PTR>(answer));
    const int index = LOWORD(static_cast<DWORD_PTR>(answer));
    switch (action)
    {
    case MNC_EXECUTE:
        if (!onBar)
            SetHot(t, t.levels.size() - 1, index);
        Execute(t, menu, index);
        break;
    case MNC_SELECT:
        if (onBar)
            SelectBar(t, index, false, false);
        else if (Selectable(menu, index))
            SetHot(t, t.levels.size() - 1, index);
        break;
    case MNC_CLOSE:
        t.done = true;
        break;
    default:
        MessageBeep(0);
        break;
    }
}

void HandleKey(Tracker& t, const MSG& msg)
{
    const int vk = static_cast<int>(msg.wParam);
    const bool onBar = t.levels.empty();
    switch (vk)
    {
    case VK_ESCAPE:
        // Escape goes back one level at a time. When a bar's last popup closes the bar stays
        // highlighted, and the next Escape leaves it.
        if (onBar || (t.levels.size() == 1 && t.popupOnly))
            t.done = true;
        else
            CloseLevelsFrom(t, t.levels.size() - 1);
        return;
    case VK_MENU:
    case VK_F10:
        if (!t.popupOnly)
            t.done = true;
        return;
    case VK_UP:
    case VK_DOWN:
        if (onBar)
        {
            if (t.bar != nullptr)
                SelectBar(t, t.barHot, true, true);
            return;
        }
        SetHot(t, t.levels.size() - 1,
               NextSelectable(t.levels.back().menu, t.levels.back().hot, vk == VK_UP ? -1 : 1));
        return;
    case VK_LEFT:
        if (t.levels.size() > 1)
            CloseLevelsFrom(t, t.levels.size() - 1);
        else if (t.bar != nullptr)
            MoveOnBar(t, -1);
        return;
    case VK_RIGHT:
        if (!onBar)
        {
            const MenuItem* item = ItemOf(t.levels.back().menu, t.levels.back().hot);
            if (item != nullptr && item->submenu != nullptr && !(item->state & MFS_GRAYED))
            {
                OpenSubmenuOfHot(t, true);
                return;
            }
        }
        if (t.bar != nullptr)
            MoveOnBar(t, 1);
        return;
    case VK_RETURN:
        if (onBar)
            Execute(t, t.bar, t.barHot);
        else
            Execute(t, t.levels.back().menu, t.levels.back().hot);
        return;
    default:
        // A key that has a character becomes a WM_CHAR or WM_SYSCHAR, which the loop reads next
        // and hands to HandleChar.
        TranslateMessage(&msg);
        return;
    }
}

// The level and item under a screen point: level index (or -1 for the bar,
// -2 for nothing) and item index.
std::pair<int, int> HitTest(const Tracker& t, POINT pt)
{
    // Deepest first, because a submenu overlaps its parent and lies on top.
    for (int i = static_cast<int>(t.levels.size()) - 1; i >= 0; --i)
    {
        const Level& l = t.levels[static_cast<size_t>(i)];
        RECT wr{};
        if (!GetWindowRect(l.window, &wr) || !detail::RectContains(wr, pt))
            continue;
        POINT local = pt;
        ScreenToClient(l.window, &local);
        const MenuObject* m = detail::LookupMenu(l.menu);
        for (size_t k = 0; m != nullptr && k < m->items.size(); ++k)
        {
            if (detail::RectContains(m->items[k].rect, local))
                return {i, static_cast<int>(k)};
        }
        // On the popup's frame: inside the menu but on no item, so a press there doesn't count as
        // outside.
        return {i, -1};
    }
    if (t.bar != nullptr)
    {
        const int n = ItemCount(t.bar);
        for (int k = 0; k < n; ++k)
        {
            if (detail::RectContains(BarItemOnScreen(t, k), pt))
                return {-1, k};
        }
    }
    return {-2, -1};
}

void HandleMouse(Tracker& t, const MSG& msg)
{
    const auto [level, item] = HitTest(t, msg.pt);
    const UINT m = msg.message;
    const bool move = m == WM_MOUSEMOVE || m == WM_NCMOUSEMOVE;
    const bool down = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_NCLBUTTONDOWN ||
                      m == WM_NCRBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_NCLBUTTONDBLCLK;
    // A right button release chooses an item in bar mode, and in a lone popup just with
    // TPM_RIGHTBUTTON.
    const bool up = m == WM_LBUTTONUP || m == WM_NCLBUTTONUP ||
                    ((m == WM_RBUTTONUP || m == WM_NCRBUTTONUP) && (t.rightButton || !t.popupOnly));
    if (level >= 0)
    {
        const size_t l = static_cast<size_t>(level);
        // Resting on the highlighted item changes nothing, so its submenu stays open. Moving to
        // another closes the deeper levels first, which makes this level the deepest for
        // OpenSubmenuOfHot. A separator clears the highlight.
        if ((move || down) && item >= 0 && item != t.levels[l].hot)
        {
            CloseLevelsFrom(t, l + 1);
            SetHot(t, l, Selectable(t.levels[l].menu, item) ? item : -1);
            OpenSubmenuOfHot(t, false);
        }
        if (up && item >= 0)
        {
            const MenuItem* it = ItemOf(t.levels[l].menu, item);
            if (it != nullptr && it->submenu == nullptr)
                Execute(t, t.levels[l].menu, item);
        }
        return;
    }
    if (level == -1)
    {
        // A second press on the title of the open menu closes it and leaves menu mode.
        if (down && item == t.barHot && !t.levels.empty())
        {
            t.done = true;
            return;
        }
        if ((down || (move && !t.levels.empty())) && item != t.barHot)
            SelectBar(t, item, true, false);
        else if (down && t.levels.empty())
            SelectBar(t, item, true, false);
        return;
    }
    if (down)
    {
        t.done = true;
        if (t.levels.empty() && !t.popupOnly)
            t.passOn = msg;
    }
}

bool IsMouse(UINT m)
{
    return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

// The loop shared by the bar and popups; returns the chosen command or 0.
UINT RunTracker(Tracker& t)
{
    Tracker* outer = gTracker;
    gTracker = &t;
    const HWND oldCapture = GetCapture();
    // With the capture, presses outside the owner reach this loop too and can end the tracking.
    SetCapture(t.owner);
    MSG msg;
    while (!t.done && (t.popupOnly ? !t.levels.empty() : true))
    {
        // Leaving here keeps done false, so the function returns 0 and no command is run.
        if (detail::LookupWindow(t.owner) == nullptr || !detail::ModalNextMessage(&msg))
            break;
        // Key releases are dropped, so the owner doesn't see the release of a key whose press went
        // to the menu.
        const UINT m = msg.message;
        if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN)
            HandleKey(t, msg);
        else if (m == WM_CHAR || m == WM_SYSCHAR)
            HandleChar(t, static_cast<char>(msg.wParam));
        else if (m == WM_KEYUP || m == WM_SYSKEYUP)
            continue;
        else if (IsMouse(m))
            HandleMouse(t, msg);
        else
            DispatchMessage(&msg);
    }
    CloseLevelsFrom(t, 0);
    if (t.bar != nullptr && !t.popupOnly)
        detail::SetMenuBarHot(t.owner, -1);
    if (GetCapture() == t.owner)
        ReleaseCapture();
    if (oldCapture != nullptr && detail::LookupWindow(oldCapture) != nullptr && oldCapture != t.owner)
        SetCapture(oldCapture);
    // Restored before the closing messages, so a handler of these may already start another menu.
    gTracker = outer;
    if (detail::LookupWindow(t.owner) != nullptr)
    {
        if (t.notify)
            SendMessage(t.owner, WM_MENUSELECT, MAKELONG(0, kMenuClosed), 0);
        SendMessage(t.owner, WM_EXITMENULOOP, t.popupOnly ? TRUE : FALSE, 0);
    }
    if (t.passOn.message != 0 && detail::LookupWindow(t.owner) != nullptr)
        detail::RedeliverPress(t.passOn, t.owner);
    // The screen shows the menu closed before the chosen command runs, however long it takes.
    if (detail::ScreenBackend* screen = detail::ChosenBackend())
        screen->Present();
    return t.done ? t.chosen : 0;
}

} // namespace

namespace detail
{

void TrackMenuBar(HWND hwnd, char key, bool mouse, POINT screenPt)
{
    if (gTracker != nullptr)
        return;
    const HMENU bar = GetMenu(hwnd);
    if (LookupMenu(bar) == nullptr || ItemCount(bar) == 0 || !IsWindowVisible(hwnd))
        return;
    Tracker t;
    t.owner = hwnd;
    t.bar = bar;
    SendMessage(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    // The hit test relies on the rectangles from the bar's last drawing; a press that is on no bar
    // item starts nothing.
    const bool missed = mouse && HitTest(t, screenPt).first != -1;
    // Handlers of the two messages may have destroyed or replaced the menu. WM_EXITMENULOOP is
    // still sent to match the enter message.
    if (LookupMenu(bar) == nullptr || GetMenu(hwnd) != bar || missed)
    {
        if (LookupWindow(hwnd) != nullptr)
            SendMessage(hwnd, WM_EXITMENULOOP, FALSE, 0);
        return;
    }
    // The popups paint through the tracker from the first one on.
    gTracker = &t;
    if (mouse)
    {
        SelectBar(t, HitTest(t, screenPt).second, true, false);
    }
    else if (key != 0)
    {
        HandleChar(t, key);
        if (t.barHot < 0 && !t.done)
            t.done = true;
    }
    else
    {
        SelectBar(t, NextSelectable(bar, -1, 1), false, false);
    }
    // RunTracker puts back the value it finds, so this must be null by then, or gTracker would
    // keep pointing at t after the return.
    gTracker = nullptr;
    // The loop also ends what the first key already decided, and cleans up.
    const UINT chosen = RunTracker(t);
    // Posted, so the command runs from the owner's message loop after menu mode has fully ended.
    if (chosen != 0 && LookupWindow(hwnd) != nullptr)
        PostMessage(hwnd, WM_COMMAND, chosen, 0);
}

} // namespace detail

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    if (detail::LookupMenu(menu) == nullptr || detail::LookupWindow(owner) == nullptr ||
        gTracker != nullptr)
        return FALSE;
    Tracker t;
    t.owner = owner;
    t.popupOnly = true;
    t.notify = !(flags & TPM_NONOTIFY);
    t.rightButton = (flags & TPM_RIGHTBUTTON) != 0;
    SendMessage(owner, WM_ENTERMENULOOP, TRUE, 0);
    gTracker = &t;
    OpenPopup(t, menu, POINT{x, y}, 0, flags, -1);
    gTracker = nullptr;
    if (t.levels.empty())
        return FALSE;
    const UINT chosen = RunTracker(t);
    // The id is returned and no WM_COMMAND is posted; 0 means nothing was chosen.
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    if (chosen != 0 && detail::LookupWindow(owner) != nullptr)
        PostMessage(owner, WM_COMMAND, chosen, 0);
    return chosen != 0 ? TRUE : FALSE;
}

BOOL EndMenu()
{
    if (gTracker == nullptr)
        return FALSE;
    // Clears the choice as well, so a command picked just before is not run.
    gTracker->done = true;
    gTracker->chosen = 0;
    // The tracking loop may be waiting for input; this wakes it.
    if (detail::LookupWindow(gTracker->owner) != nullptr)
        PostMessage(gTracker->owner, WM_NULL, 0, 0);
    return TRUE;
}

} // namespace win
