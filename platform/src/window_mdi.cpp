/*
 * Runs the multiple document interface: the MDICLIENT window class and the default procedures for
 * the frame around it and the children inside it. State for each client window sits in one map,
 * entered at WM_CREATE and erased at WM_NCDESTROY, and a handle without an entry is not treated as
 * an MDI client. Child and frame procedures turn focus, system commands and menu picks into
 * messages or calls on the client, which end in Activate, where the active child changes hands.
 * Window handlers run in the middle of these steps and may destroy windows, so handles are checked
 * again after messages are sent.
 */
#include "menu_internal.h"
#include "window_internal.h"

#include "win/gdi.h"

#include <strings.h>

#include <algorithm>
#include <map>

namespace win
{
namespace
{

constexpr const char* kMdiClientClass = "MDICLIENT";

// What a client remembers besides its window. The active handle can outlive its child, so it is
// read through ActiveChild, which drops it once it is stale.
struct MdiClient
{
    HMENU windowMenu = nullptr;
    // Base of the child ids, which double as command ids in the frame's window menu. With 100
    // here, three children get 100, 101 and 102.
    UINT firstChildId = 0;
    HWND active = nullptr;
};

std::map<HWND, MdiClient>& Clients()
{
    static std::map<HWND, MdiClient> clients;
    return clients;
}

// The pointer leads into the map and stays good while other clients come and go, until this
// client's own entry is erased. Null also serves as the test for "not an MDI client".
MdiClient* ClientOf(HWND client)
{
    auto it = Clients().find(client);
    return it == Clients().end() ? nullptr : &it->second;
}

// A child whose destruction has begun no longer counts, so a check after sending messages catches
// both a dead handle and a dying one.
bool IsMdiChild(HWND hwnd)
{
    const WindowObject* w = detail::LookupWindow(hwnd);
    return w != nullptr && (w->exStyle & WS_EX_MDICHILD) && !w->destroying;
}

// MDI children of a client, topmost first.
std::vector<HWND> ChildrenOf(HWND client)
{
    // A copy, because callers raise, move or restore windows while walking the list, which can
    // reorder the client's own.
    std::vector<HWND> out;
    if (const WindowObject* c = detail::LookupWindow(client))
    {
        for (HWND h : c->children)
        {
            if (IsMdiChild(h))
                out.push_back(h);
        }
    }
    return out;
}

HWND ActiveChild(HWND client)
{
    MdiClient* state = ClientOf(client);
    if (state == nullptr)
        return nullptr;
    // The stale handle is cleared here on demand, so a child that vanished reads as no active
    // child.
    if (state->active != nullptr && !IsMdiChild(state->active))
        state->active = nullptr;
    return state->active;
}

// The children in id order, the active one checked, at the end of the window menu.
void RefreshWindowMenu(HWND client)
{
    const MdiClient* state = ClientOf(client);
    if (state == nullptr)
        return;
    std::vector<HWND> children;
    for (HWND h : ChildrenOf(client))
    {
        if (IsWindowVisible(h))
            children.push_back(h);
    }
    // ChildrenOf gives z-order, which changes with each activation; sorting by id keeps an entry
    // in its place in the menu.
    std::sort(children.begin(), children.end(),
              [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
    detail::RefreshMdiWindowMenu(state->windowMenu, children, ActiveChild(client),
                                 state->firstChildId);
}

// Makes child the active one: the old child is told first, then the new one is raised, told and
// focused, and the window menu is redone. A null child just deactivates the old one. Calling it
// for the child that is already active does nothing.
void Activate(HWND client, HWND child)
{
    MdiClient* state = ClientOf(client);
    if (state == nullptr)
        return;
    const HWND old = ActiveChild(client);
    if (old == child)
        return;
    // Read before any message goes out, since a handler may change the old child's state.
    const bool oldMaximized = old != nullptr && IsZoomed(old);
    // Set before the messages, so a handler that asks for the active child, or activates the same
    // one again, already sees the new one.
    state->active = child;
    if (old != nullptr)
    {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        SendMessage(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old),
                    reinterpret_cast<LPARAM>(child));
    }
    // The old child's handlers ran just now and may have destroyed the new child.
    if (child == nullptr || !IsMdiChild(child))
        return;
    // The maximised state passes to the newly active child.
    if (oldMaximized && IsMdiChild(old))
    {
        ShowWindow(child, SW_SHOWMAXIMIZED);
        ShowWindow(old, SW_RESTORE);
    }
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessage(child, WM_NCACTIVATE, TRUE, 0);
    SendMessage(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old),
                reinterpret_cast<LPARAM>(child));
    // The focus moves only if the client's top-level window is the active one; otherwise the child
    // becomes active within the client without taking the keyboard.
    if (IsMdiChild(child) && GetActiveWindow() == GetAncestor(client, GA_ROOT))
        SetFocus(child);
    RefreshWindowMenu(client);
}

// Closes the gap a destroyed child leaves in the ids. With a first id of 100 and children 100 and
// 102 left, 102 becomes 101, which keeps the ids inside the range DefFrameProc tests.
void Renumber(HWND client)
{
    const MdiClient* state = ClientOf(client);
    if (state == nullptr)
        return;
    std::vector<HWND> children = ChildrenOf(client);
    // Ids follow creation order; the tree keeps z-order, so sort by the old ids.
    std::sort(children.begin(), children.end(),
              [](HWND a, HWND b) { return GetDlgCtrlID(a) < GetDlgCtrlID(b); });
    UINT id = state->firstChildId;
    for (HWND h : children)
        SetWindowLongPtr(h, GWLP_ID, static_cast<LONG_PTR>(id++));
}

// Picks a neighbour in z-order among visible, enabled children. For A, B, C from the top, going
// forward from A gives B and from C wraps to A; going back from A gives C, the bottom one. Fewer
// than two candidates give null.
HWND NextChild(HWND client, HWND from, bool previous)
{
    std::vector<HWND> all;
    for (HWND h : ChildrenOf(client))
    {
        if (IsWindowVisible(h) && IsWindowEnabled(h))
            all.push_back(h);
    }
    if (all.size() < 2)
        return nullptr;
    if (previous)
        return all.back() == from ? all[all.size() - 2] : all.back();
    auto it = std::find(all.begin(), all.end(), from);
    if (it == all.end() || it + 1 == all.end())
        return all.front() == from ? nullptr : all.front();
    return *(it + 1);
}

// Forward from A, B, C activates B and sinks A, leaving B, C, A. Going back from there raises the
// bottom child, A, and restores A, B, C, so the two directions undo each other.
void MoveToNext(HWND client, HWND from, bool previous)
{
    if (from == nullptr)
        from = ActiveChild(client);
    const HWND next = NextChild(client, from, previous);
    if (next == nullptr)
        return;
    Activate(client, next);
    // Going forward sends the old window to the back, so repeated steps
    // visit every child.
    if (!previous && IsMdiChild(from))
        SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Besides choosing the children, this restores maximised ones, so that they can be given a tile or
// cascade rectangle. Minimised and hidden ones are left out. The order is topmost first.
std::vector<HWND> ArrangeableChildren(HWND client, bool skipDisabled)
{
    std::vector<HWND> out;
    for (HWND h : ChildrenOf(client))
    {
        if (!IsWindowVisible(h) || IsIconic(h) || (skipDisabled && !IsWindowEnabled(h)))
            continue;
        if (IsZoomed(h))
            ShowWindow(h, SW_RESTORE);
        out.push_back(h);
    }
    return out;
}

void Tile(HWND client, UINT how)
{
    std::vector<HWND> children = ArrangeableChildren(client, (how & MDITILE_SKIPDISABLED) != 0);
    if (children.empty())
        return;
    RECT area{};
    GetClientRect(client, &area);
    const int n = static_cast<int>(children.size());
    const bool rows = (how & MDITILE_HORIZONTAL) != 0;
    const int total = rows ? area.bottom : area.right;
    for (int i = 0; i < n; ++i)
    {
        // Both edges come from the same formula, so neighbours meet exactly and the rounding is
        // spread out. A width of 100 for three children gives edges 0, 33, 66 and 100, so no strip
        // is left over.
        const int from = total * i / n;
        const int to = total * (i + 1) / n;
        if (rows)
            MoveWindow(children[static_cast<size_t>(i)], 0, from, area.right, to - from, TRUE);
        else
            MoveWindow(children[static_cast<size_t>(i)], from, 0, to - from, area.bottom, TRUE);
    }
}

void Cascade(HWND client, UINT how)
{
    std::vector<HWND> children = ArrangeableChildren(client, (how & MDITILE_SKIPDISABLED) != 0);
    if (children.empty())
        return;
    RECT area{};
    GetClientRect(client, &area);
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    const int n = static_cast<int>(children.size());
    // Each window is smaller by the total offset, so the last one ends at the client's edge: 800
    // wide, a step of 25 and 4 children give 725. The size never drops below half; 20 children
    // would give 325, so 400 is used and the last ones reach past the edge.
    const int width = std::max(area.right - step * (n - 1), area.right / 2);
    const int height = std::max(area.bottom - step * (n - 1), area.bottom / 2);
    // The bottom child goes first, so the active (top) one ends at the front.
    for (int i = 0; i < n; ++i)
    {
        // Raising each window in turn, from the bottom one up, leaves the children in the same
        // z-order as before.
        const HWND h = children[static_cast<size_t>(n - 1 - i)];
        SetWindowPos(h, HWND_TOP, step * i, step * i, width, height, SWP_NOACTIVATE);
    }
}

// Lines the minimised children up in one row along the bottom edge, from the left, topmost first.
void ArrangeIcons(HWND client)
{
    RECT area{};
    GetClientRect(client, &area);
    int x = 0;
    for (HWND h : ChildrenOf(client))
    {
        if (!IsIconic(h))
            continue;
        // This rectangle is in screen coordinates, so just its width and height are used; the
        // position is worked out in client coordinates.
        RECT r{};
        GetWindowRect(h, &r);
        MoveWindow(h, x, area.bottom - (r.bottom - r.top), r.right - r.left, r.bottom - r.top,
                   TRUE);
        x += r.right - r.left;
    }
}

// Creates the child hidden and at normal size, then shows and activates it. Returns null if the
// creation fails or a handler destroys the child on the way.
HWND CreateChild(HWND client, const MDICREATESTRUCT* mcs)
{
    MdiClient* state = ClientOf(client);
    if (state == nullptr || mcs == nullptr)
        return nullptr;
    DWORD style = mcs->style | WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE;
    if (!(GetWindowLongPtr(client, GWL_STYLE) & MDIS_ALLCHILDSTYLES))
        style |= WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    const HWND previous = ActiveChild(client);
    // A new child opens maximised when asked to, or when the child active until now is maximised.
    const bool maximise = (style & WS_MAXIMIZE) || (previous != nullptr && IsZoomed(previous));
    // Both styles are held back until ShowWindow, so the window first exists with its normal
    // rectangle, which is the one to go back to when it is restored.
    style &= ~(WS_MAXIMIZE | WS_VISIBLE);
    int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
    RECT area{};
    GetClientRect(client, &area);
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    const int count = static_cast<int>(ChildrenOf(client).size());
    // A default x replaces y as well, whatever y holds. The offset starts over after eight
    // children: the tenth, with a count of 9, is placed one step in.
    if (x == CW_USEDEFAULT)
    {
        x = (count % 8) * step;
        y = x;
    }
    // A default width likewise replaces the height: both become three quarters of the client area,
    // 600 for 800.
    if (cx == CW_USEDEFAULT)
    {
        cx = area.right * 3 / 4;
        cy = area.bottom * 3 / 4;
    }
    // The count was taken before creation, so with ids running without gaps this is the next free
    // one: 103 after 100, 101 and 102.
    const UINT id = state->firstChildId + static_cast<UINT>(count);
    // As CREATESTRUCT::lpCreateParams the child gets the MDICREATESTRUCT itself.
    const HWND child =
        CreateWindowEx(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, client,
                       reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), mcs->hOwner,
                       const_cast<MDICREATESTRUCT*>(mcs));
    if (child == nullptr)
        return nullptr;
    ShowWindow(child, maximise ? SW_SHOWMAXIMIZED : SW_SHOWNA);
    if (IsMdiChild(child))
        Activate(client, child);
    return IsMdiChild(child) ? child : nullptr;
}

// Moves the activation away while the child still exists, so it gets its deactivation messages,
// and then destroys it. Does nothing for a window that is not a child of this client.
void DestroyChild(HWND client, HWND child)
{
    if (!IsMdiChild(child) || GetParent(child) != client)
        return;
    if (ActiveChild(client) == child)
    {
        const HWND next = NextChild(client, child, false);
        // Read before Activate, which restores the old child when it hands the maximised state on.
        const bool maximised = IsZoomed(child);
        if (next != nullptr)
        {
            Activate(client, next);
            if (maximised && IsMdiChild(next) && !IsZoomed(next))
                ShowWindow(next, SW_SHOWMAXIMIZED);
        }
        else
        {
            Activate(client, nullptr);
        }
    }
    DestroyWindow(child);
    // Comes after the destruction, so that the dead child takes no id, and before the menu
    // refresh, which sorts by the new ids.
    Renumber(client);
    RefreshWindowMenu(client);
}

LRESULT MdiClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_CREATE:
    {
        const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        MdiClient state;
        // A client created without a CLIENTCREATESTRUCT keeps the defaults: no window menu and
        // child ids from 0.
        if (cs != nullptr && cs->lpCreateParams != nullptr)
        {
            const auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams);
            state.windowMenu = ccs->hWindowMenu;
            state.firstChildId = ccs->idFirstChild;
        }
        Clients()[hwnd] = state;
        return 0;
    }
    case WM_NCDESTROY:
        Clients().erase(hwnd);
        return 0;
    case WM_MDICREATE:
        return reinterpret_cast<LRESULT>(
            CreateChild(hwnd, reinterpret_cast<const MDICREATESTRUCT*>(lParam)));
    case WM_MDIDESTROY:
        DestroyChild(hwnd, reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_MDIACTIVATE:
        if (IsMdiChild(reinterpret_cast<HWND>(wParam)) &&
            GetParent(reinterpret_cast<HWND>(wParam)) == hwnd)
            Activate(hwnd, reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_MDIGETACTIVE:
    {
        const HWND active = ActiveChild(hwnd);
        // The caller may pass 0 when it does not want to know whether the active child is
        // maximised.
        if (lParam != 0)
            *reinterpret_cast<BOOL*>(lParam) =
                (active != nullptr && IsZoomed(active)) ? TRUE : FALSE;
        return reinterpret_cast<LRESULT>(active);
    }
    // A null wParam means the active child; a nonzero lParam goes backwards.
    case WM_MDINEXT:
        MoveToNext(hwnd, reinterpret_cast<HWND>(wParam), lParam != 0);
        return 0;
    case WM_MDIMAXIMIZE:
    {
        const HWND child = reinterpret_cast<HWND>(wParam);
        if (!IsMdiChild(child))
            return 0;
        // The others are restored first, so one child at a time is maximised. The active child is
        // not changed here.
        for (HWND other : ChildrenOf(hwnd))
        {
            if (other != child && IsZoomed(other))
                ShowWindow(other, SW_RESTORE);
        }
        ShowWindow(child, SW_SHOWMAXIMIZED);
        return 0;
    }
    case WM_MDIRESTORE:
        if (IsMdiChild(reinterpret_cast<HWND>(wParam)))
            ShowWindow(reinterpret_cast<HWND>(wParam), SW_RESTORE);
        return 0;
    case WM_MDITILE:
        Tile(hwnd, static_cast<UINT>(wParam));
        return TRUE;
    case WM_MDICASCADE:
        Cascade(hwnd, static_cast<UINT>(wParam));
        return TRUE;
    case WM_MDIICONARRANGE:
        ArrangeIcons(hwnd);
        return 0;
    case WM_MDISETMENU:
    {
        const HWND frame = GetParent(hwnd);
        // Taken before SetMenu, because the previous frame menu is the message's result. A zero
        // wParam leaves the frame's menu alone, and a zero lParam keeps the window menu.
        const HMENU old = GetMenu(frame);
        if (wParam != 0)
            SetMenu(frame, reinterpret_cast<HMENU>(wParam));
        if (MdiClient* state = ClientOf(hwnd); state != nullptr && lParam != 0)
        {
            // The old window menu loses the list, the new one gets it.
            if (state->windowMenu != reinterpret_cast<HMENU>(lParam))
                detail::RefreshMdiWindowMenu(state->windowMenu, {}, nullptr, 0);
            state->windowMenu = reinterpret_cast<HMENU>(lParam);
        }
        RefreshWindowMenu(hwnd);
        DrawMenuBar(frame);
        return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU:
        RefreshWindowMenu(hwnd);
        return reinterpret_cast<LRESULT>(GetMenu(GetParent(hwnd)));
    // Second link of the focus chain: DefFrameProc hands the focus to the client, and the client
    // hands it to its active child.
    case WM_SETFOCUS:
        if (HWND active = ActiveChild(hwnd))
            SetFocus(active);
        return 0;
    case WM_SIZE:
    {
        // Showing a maximised child as maximised again lets it take the client's new size.
        for (HWND child : ChildrenOf(hwnd))
        {
            if (IsZoomed(child))
                ShowWindow(child, SW_SHOWMAXIMIZED);
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_PARENTNOTIFY:
        if (LOWORD(wParam) == WM_DESTROY)
        {
            const HWND child = reinterpret_cast<HWND>(lParam);
            if (ActiveChild(hwnd) == child)
            {
                const HWND next = NextChild(hwnd, child, false);
                Activate(hwnd, next);
            }
        }
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// Looks at the direct parent alone. Null means the window does not sit in an MDI client, and
// DefMDIChildProc then acts as DefWindowProc.
HWND MdiClientOfChild(HWND child)
{
    const HWND client = GetParent(child);
    return ClientOf(client) != nullptr ? client : nullptr;
}

} // namespace

namespace detail
{

// Asks the other modules first and registers the MDI client class when the name is its own, in any
// letter case. Other names go on to ControlClass.
std::shared_ptr<ClassObject> BuiltinClass(LPCSTR name)
{
    if (auto dialogClass = DialogBuiltinClass(name))
        return dialogClass;
    if (auto bar = BarControlClass(name))
        return bar;
    // An atom is a small number in place of a pointer, so it must be turned away before the string
    // comparison reads it.
    if (name == nullptr || IS_INTRESOURCE(name))
        return nullptr;
    if (strcasecmp(name, kMdiClientClass) != 0)
        return ControlClass(name);
    WNDCLASSEX wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = MdiClientProc;
    wc.lpszClassName = kMdiClientClass;
    // Win32 takes a system colour as a background brush in the form of its index plus one, since 0
    // means no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<LONG_PTR>(COLOR_APPWORKSPACE + 1));
    RegisterClassEx(&wc);
    return FindClass(kMdiClientClass);
}

// Climbs from the clicked window, perhaps a control deep inside a child, to the nearest MDI child
// and stops there, so an MDI child further out is not activated.
void ActivateMdiChildOnClick(HWND target)
{
    for (HWND h = target; h != nullptr; h = GetParent(h))
    {
        if (!IsMdiChild(h))
            continue;
        const HWND client = MdiClientOfChild(h);
        if (client != nullptr && ActiveChild(client) != h)
            Activate(client, h);
        return;
    }
}

void ResetMdi()
{
    Clients().clear();
}

void RefreshMdiWindowMenus()
{
    // The handles are copied first, so the map is not being walked during the refreshes.
    // RefreshWindowMenu looks each client up again and skips one that is gone.
    std::vector<HWND> clients;
    for (const auto& [client, state] : Clients())
        clients.push_back(client);
    for (HWND client : clients)
        RefreshWindowMenu(client);
}

} // namespace detail

// The frame's default handling. Without a valid client it is plain DefWindowProc.
LRESULT DefFrameProc(HWND hwnd, HWND client, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MdiClient* state = ClientOf(client);
    if (state != nullptr)
    {
        switch (msg)
        {
        case WM_COMMAND:
        {
            const UINT id = LOWORD(wParam);
            const size_t count = ChildrenOf(client).size();
            // Hidden children count too, as they hold ids as well. With a first id of 100 and
            // three children, 100 to 102 are menu picks of a child and 103 is an ordinary command.
            if (id >= state->firstChildId && id < state->firstChildId + count)
            {
                const HWND child = GetDlgItem(client, static_cast<int>(id));
                if (child != nullptr)
                {
                    // A minimised child is restored first, as Activate alone would leave it
                    // minimised.
                    if (IsIconic(child))
                        ShowWindow(child, SW_RESTORE);
                    Activate(client, child);
                }
                return 0;
            }
            break;
        }
        case WM_SETFOCUS:
            SetFocus(client);
            return 0;
        case WM_SIZE:
            // The client fills the frame's whole client area; lParam carries the new width and
            // height.
            MoveWindow(client, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            return 0;
        default:
            break;
        }
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The child's default handling. Closing, maximising and restoring go through the client as
// messages, so that it can keep activation, ids and the other children in step.
LRESULT DefMDIChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const HWND client = MdiClientOfChild(hwnd);
    if (client == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    switch (msg)
    {
    case WM_SETFOCUS:
        // When Activate itself set the focus, the child is already the active one and nothing more
        // happens.
        if (ActiveChild(client) != hwnd)
            Activate(client, hwnd);
        break;
    case WM_CHILDACTIVATE:
        Activate(client, hwnd);
        return 0;
    case WM_CLOSE:
        // Goes to DestroyChild, which passes the activation on before the window dies.
        SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(hwnd), 0);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off: 0xF063
        // becomes 0xF060, SC_CLOSE.
        switch (wParam & 0xFFF0)
        {
        case SC_CLOSE:
            // Sent as WM_CLOSE, so the child's own procedure can ask the user or refuse.
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            return 0;
        case SC_MAXIMIZE:
            SendMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(hwnd), 0);
            return 0;
        case SC_RESTORE:
            SendMessage(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(hwnd), 0);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            return 0;
        case SC_NEXTWINDOW:
            SendMessage(client, WM_MDINEXT, reinterpret_cast<WPARAM>(hwnd), 0);
            return 0;
        case SC_PREVWINDOW:
            SendMessage(client, WM_MDINEXT, reinterpret_cast<WPARAM>(hwnd), 1);
            return 0;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Turns Ctrl+F4, Ctrl+F6 and Ctrl+Tab into system commands for the active child. TRUE means the
// key is used up and the message loop should not translate or dispatch it.
BOOL TranslateMDISysAccel(HWND client, MSG* msg)
{
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    // GetKeyState is negative while a key is down: Ctrl must be held and Alt must not.
    if (ClientOf(client) == nullptr || GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0)
        return FALSE;
    const HWND active = ActiveChild(client);
    if (active == nullptr)
        return FALSE;
    WPARAM command = 0;
    switch (msg->wParam)
    {
    case VK_F4:
        command = SC_CLOSE;
        break;
    case VK_F6:
    case VK_TAB:
        // Holding Shift reverses the direction of Ctrl+F6 and Ctrl+Tab.
        command = GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW;
        break;
    default:
        return FALSE;
    }
    // Ctrl+F4 is taken even when the child's system menu greys Close.
    if (command != SC_CLOSE || detail::SystemCommandEnabled(active, SC_CLOSE))
        SendMessage(active, WM_SYSCOMMAND, command, static_cast<LPARAM>(msg->wParam));
    return TRUE;
}

} // namespace win
