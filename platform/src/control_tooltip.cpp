// Tool tips ("tooltips_class32"): tools are rectangles of windows (or whole
// windows); mouse messages relayed to the tip (TTM_RELAYEVENT, or by
// subclassing with TTF_SUBCLASS) show a small popup with the tool's text
// after a delay on the layer's timers, and take it away again.
#include "control_internal.h"

#include "win/resource.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace win
{
namespace
{

// Keeps a list of tools for each tip window and turns mouse messages into a delayed popup.
// Messages reach ToolTipProc as TTM_RELAYEVENT, from the program or from SubclassProc; Relay finds
// the tool under the mouse and starts the show timer, which runs Show, and Show places the tip and
// starts the pop timer that ends in Hide. Notifications to a tool's owner can destroy the tip in
// the middle of this, so Relay, ToolText and Show fetch the state again after them.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
// Taken from the structure itself, so it follows the declared size of szText; inside sizeof no
// object is made.
constexpr size_t kDispInfoText = sizeof(NMTTDISPINFOA{}.szText);

struct Tool
{
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    // In client coordinates of hwnd; ToolAt does not look at it for a TTF_IDISHWND tool.
    RECT rect;
    HINSTANCE hinst = nullptr;
    // When set, text stays empty and the owner is asked for the words each time the tip is to be
    // shown.
    bool callback = false;
    std::string text;
    WORD resourceId = 0; // a text given as a string id of hinst
    LPARAM lParam = 0;
};

// State of one tip window, attached on WM_NCCREATE and detached on WM_NCDESTROY. The member
// current is an index into tools, so whatever removes a tool has to adjust it.
struct ToolTip
{
    std::vector<Tool> tools;
    bool active = true;
    int current = -1; // the tool under the mouse
    bool shown = false;
    bool suppressed = false;                     // after a click, until the mouse leaves the tool
    int initial = -1, autopop = -1, reshow = -1; // -1: from the double-click time
    int maxWidth = -1;
    // The text as drawn, with prefixes already removed; Hide leaves it in place.
    std::string shownText;
    HFONT font = nullptr;
};

// Windows whose mouse messages go to a tool tip: their own procedure and the tip.
std::map<HWND, std::pair<WNDPROC, HWND>>& Subclassed()
{
    // One map for all tips, with a window listed at most once, so a window relays to a single tip.
    static std::map<HWND, std::pair<WNDPROC, HWND>> windows;
    return windows;
}

// A negative setting falls back on the double-click time: 500 ms gives 500 before showing, 5000 on
// screen and 100 when moving between tools. A selector without its own case gets the initial
// delay.
int Delay(const ToolTip& t, WPARAM which)
{
    const int base = static_cast<int>(GetDoubleClickTime());
    switch (which)
    {
    case TTDT_AUTOPOP:
        return t.autopop >= 0 ? t.autopop : base * 10;
    case TTDT_RESHOW:
        return t.reshow >= 0 ? t.reshow : base / 5;
    default:
        return t.initial >= 0 ? t.initial : base;
    }
}

// With TTF_IDISHWND the id is itself the handle of the covered window, and hwnd is the owner that
// receives the notifications.
HWND ToolWindow(const Tool& tool)
{
    return (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
}

// A tool is identified by hwnd and id together. TTM_ADDTOOLA replaces an existing pair rather than
// adding it twice, so the first match is the only one.
int FindTool(const ToolTip& t, HWND hwnd, UINT_PTR id)
{
    for (size_t i = 0; i < t.tools.size(); ++i)
        if (t.tools[i].hwnd == hwnd && t.tools[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// Leaves the tool in exactly one state: callback, string id, or a text of its own, which may be
// empty. A real string is copied, so the caller's buffer isn't needed afterwards.
void SetToolText(Tool& tool, LPSTR text, HINSTANCE hinst)
{
    tool.callback = text == LPSTR_TEXTCALLBACKA;
    tool.hinst = hinst;
    tool.resourceId = 0;
    // A null pointer also passes IS_INTRESOURCE, so it is ruled out here and ends up as an empty
    // text.
    if (!tool.callback && text != nullptr && IS_INTRESOURCE(text))
        tool.resourceId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(text));
    if (tool.callback || text == nullptr || IS_INTRESOURCE(text))
        tool.text.clear();
    else
        tool.text = text;
}

// A text given as a string id of a module.
std::string ResourceText(HINSTANCE instance, WORD id)
{
    char text[256] = {};
    // LoadString cuts the string to the buffer, so at most 255 characters come back; a missing
    // string gives an empty result.
    const int n = LoadString(instance, id, text, sizeof text);
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

void Subclass(HWND tip, HWND window)
{
    // Hooking a window twice would save SubclassProc as the original procedure, and it would then
    // call itself without end. The tip that came first keeps the window.
    if (window == nullptr || Subclassed().count(window) != 0)
        return;
    const auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(window, GWLP_WNDPROC));
    // Recorded before the procedure is swapped, because SubclassProc depends on finding the window
    // in the map.
    Subclassed()[window] = {proc, tip};
    SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc));
}

void Unsubclass(HWND window)
{
    auto it = Subclassed().find(window);
    if (it == Subclassed().end())
        return;
    // A destroyed window has no procedure to restore, but its entry must still go, since the
    // system can reuse the handle.
    if (IsWindow(window))
        SetWindowLongPtr(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.first));
    Subclassed().erase(it);
}

// Takes the tip away; the tool's window hears TTN_POP, and may destroy the
// tip on it, so callers look the state up again afterwards.
void Hide(HWND hwnd, ToolTip& t)
{
    KillTimer(hwnd, kShowTimer);
    KillTimer(hwnd, kPopTimer);
    if (!t.shown)
        return;
    // Cleared before the notification goes out, so a nested Hide returns early and TTN_POP isn't
    // sent twice.
    t.shown = false;
    ShowWindow(hwnd, SW_HIDE);
    // The notification names the current tool, so callers must change current after Hide, not
    // before it.
    if (t.current >= 0 && t.current < static_cast<int>(t.tools.size()))
    {
        NMHDR hdr;
        hdr.hwndFrom = hwnd;
        hdr.idFrom = t.tools[static_cast<size_t>(t.current)].id;
        hdr.code = TTN_POP;
        if (const HWND owner = t.tools[static_cast<size_t>(t.current)].hwnd)
            SendMessage(owner, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    }
}

// The tool's text now: asked for with TTN_NEEDTEXT when it is a callback.
// The answer is read within the 80 characters of szText (or the string the
// answer points to), whatever the program wrote there.
std::string ToolText(HWND hwnd, ToolTip& t, int index)
{
    Tool& tool = t.tools[static_cast<size_t>(index)];
    if (!tool.callback)
        return tool.resourceId != 0 ? ResourceText(tool.hinst, tool.resourceId) : tool.text;
    NMTTDISPINFOA info;
    info.hdr.hwndFrom = hwnd;
    info.hdr.idFrom = tool.id;
    info.hdr.code = TTN_NEEDTEXTA;
    // The default answer points at szText, so an owner that just writes into that buffer need not
    // set the pointer.
    info.lpszText = info.szText;
    info.uFlags = tool.flags;
    info.lParam = tool.lParam;
    const HWND owner = tool.hwnd;
    if (owner == nullptr)
        return {};
    SendMessage(owner, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
    // While answering, the owner may have destroyed the tip or deleted tools, so t and tool can't
    // be relied on from here; the index is checked against the new list.
    ToolTip* again = detail::ControlState<ToolTip>(hwnd);
    if (again == nullptr || index >= static_cast<int>(again->tools.size()))
        return {};
    std::string text;
    if (info.lpszText == info.szText || info.lpszText == nullptr)
        text.assign(info.szText, strnlen(info.szText, kDispInfoText));
    else if (IS_INTRESOURCE(info.lpszText))
        text =
            ResourceText(info.hinst, static_cast<WORD>(reinterpret_cast<ULONG_PTR>(info.lpszText)));
    else if (info.lpszText != LPSTR_TEXTCALLBACKA)
        text = info.lpszText;
    // The owner wants its answer kept: the tool turns into one with a fixed text and is not asked
    // again unless it is made a callback once more.
    if (info.uFlags & TTF_DI_SETITEM)
    {
        again->tools[static_cast<size_t>(index)].callback = false;
        again->tools[static_cast<size_t>(index)].text = text;
    }
    return text;
}

// Drops an & and keeps the character after it: "&Save" becomes "Save" and "A && B" becomes "A &
// B". A lone & at the very end stays.
std::string WithoutPrefix(HWND hwnd, const std::string& text)
{
    if (GetWindowLongPtr(hwnd, GWL_STYLE) & TTS_NOPREFIX)
        return text;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        out.push_back(text[i]);
    }
    return out;
}

// Called by the show timer and when the text of the visible tip changes. It returns before
// touching the window if the tip is inactive, no tool is current, the tool's top-level window
// fails the activity test or the text is empty.
void Show(HWND hwnd, ToolTip& t)
{
    if (!t.active || t.current < 0 || t.current >= static_cast<int>(t.tools.size()))
        return;
    // Without TTS_ALWAYSTIP a tip shows only over the active window.
    const HWND toolRoot = GetAncestor(ToolWindow(t.tools[static_cast<size_t>(t.current)]), GA_ROOT);
    if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & TTS_ALWAYSTIP) && toolRoot != GetActiveWindow())
        return;
    const std::string text = WithoutPrefix(hwnd, ToolText(hwnd, t, t.current));
    ToolTip* again = detail::ControlState<ToolTip>(hwnd);
    if (again == nullptr || text.empty())
        return;
    again->shownText = text;
    HDC hdc = GetDC(hwnd);
    SIZE size{};
    // Stands in when no device context is available; the width is then just the padding.
    int h = 13;
    if (hdc != nullptr)
    {
        SelectObject(hdc, detail::ControlFont(again->font));
        GetTextExtentPoint32A(hdc, text.data(), static_cast<int>(text.size()), &size);
        h = detail::UiTextHeight(hdc);
        ReleaseDC(hwnd, hdc);
    }
    // Matches Paint, which starts the text at 4, 2: four pixels remain on either side and two
    // above and below.
    const int width = size.cx + 8, height = h + 4;
    POINT at{};
    GetCursorPos(&at);
    at.y += 20;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The inner max covers a tip wider than the screen, where the upper bound would fall below 0,
    // which std::clamp does not allow.
    at.x = std::clamp<int>(at.x, 0, std::max(0, sw - width));
    // Too low for the screen, the tip flips above the mouse. With the mouse at 1070, a height of
    // 17 and a screen of 1080, y starts at 1090 and becomes 1090 - 40 - 17 = 1033, which ends 20
    // pixels above the mouse.
    if (at.y + height > sh)
        at.y = std::max(0, at.y - 40 - height);
    // Set before TTN_SHOW is sent, so that an owner answering with TTM_POP really hides the tip.
    again->shown = true;
    SetWindowPos(hwnd, HWND_TOPMOST, at.x, at.y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Painted at once: a loop that takes only some messages (a menu's, a
    // drag's) would otherwise put the tip on the screen before its paint,
    // a block of blank pixels.
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    NMHDR hdr;
    hdr.hwndFrom = hwnd;
    hdr.idFrom = again->tools[static_cast<size_t>(again->current)].id;
    hdr.code = TTN_SHOW;
    if (const HWND owner = again->tools[static_cast<size_t>(again->current)].hwnd)
        SendMessage(owner, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
    // The owner may also have destroyed the tip, and its state with it, so again is used only
    // while the window exists.
    if (IsWindow(hwnd))
    {
        // The owner may have moved or sized the tip on TTN_SHOW.
        UpdateWindow(hwnd);
        SetTimer(hwnd, kPopTimer, static_cast<UINT>(Delay(*again, TTDT_AUTOPOP)), nullptr);
    }
}

// The tool under a point of a window, or -1.
int ToolAt(const ToolTip& t, HWND window, POINT client)
{
    // The first match wins, so where rectangles overlap the tool added earlier is the one shown.
    for (size_t i = 0; i < t.tools.size(); ++i)
    {
        const Tool& tool = t.tools[i];
        if (tool.flags & TTF_IDISHWND)
        {
            // An exact match: a message from a child of that window does not count for the tool.
            if (reinterpret_cast<HWND>(tool.id) == window)
                return static_cast<int>(i);
            continue;
        }
        if (tool.hwnd == nullptr)
            continue;
        POINT p = client;
        // The point belongs to the window that got the message, while the rectangle is in the
        // client area of the tool's window.
        if (tool.hwnd != window)
            MapWindowPoints(window, tool.hwnd, &p, 1);
        // IsChild lets a rectangle cover child controls, whose mouse messages arrive under their
        // own handle.
        if (detail::RectContains(tool.rect, p) &&
            (tool.hwnd == window || IsChild(tool.hwnd, window)))
            return static_cast<int>(i);
    }
    return -1;
}

void Relay(HWND hwnd, ToolTip& tip, const MSG& m)
{
    ToolTip* state = &tip;
    // Hides the tip and fetches the state again. False means that the tip was destroyed on
    // TTN_POP, and the caller must return without using state.
    auto hide = [&]()
    {
        Hide(hwnd, *state);
        state = detail::ControlState<ToolTip>(hwnd);
        return state != nullptr;
    };
    switch (m.message)
    {
    case WM_MOUSELEAVE:
        if (!hide())
            return;
        state->current = -1;
        state->suppressed = false;
        return;
    case WM_MOUSEMOVE:
    {
        const int tool =
            ToolAt(*state, m.hwnd, POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
        if (tool >= 0 && IsWindow(m.hwnd))
        {
            // Leaving the window ends the tool too.
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = m.hwnd;
            // Asked for on each move, because a request lapses once WM_MOUSELEAVE has been
            // delivered.
            TrackMouseEvent(&track);
        }
        if (tool == state->current)
        {
            // Setting the same timer again restarts its count, so the tip appears only after the
            // mouse has rested on the tool for the full delay.
            if (tool >= 0 && !state->shown && !state->suppressed)
                SetTimer(hwnd, kShowTimer, static_cast<UINT>(Delay(*state, TTDT_INITIAL)), nullptr);
            return;
        }
        // Read before hide clears it: going straight from a visible tip to another tool uses the
        // reshow delay, by default a fifth of the double-click time.
        const bool wasShown = state->shown;
        if (!hide())
            return;
        state->current = tool;
        state->suppressed = false;
        if (tool >= 0 && state->active)
            SetTimer(hwnd, kShowTimer,
                     static_cast<UINT>(Delay(*state, wasShown ? TTDT_RESHOW : TTDT_INITIAL)),
                     nullptr);
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_NCMOUSEMOVE:
        if (!hide())
            return;
        // After a button message the same tool stays quiet until the mouse leaves it. Moving onto
        // the non-client area counts as leaving, so it clears current instead.
        state->suppressed = m.message != WM_NCMOUSEMOVE;
        if (m.message == WM_NCMOUSEMOVE)
            state->current = -1;
        return;
    default:
        return;
    }
}

LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto it = Subclassed().find(hwnd);
    if (it == Subclassed().end())
        return DefWindowProc(hwnd, msg, wParam, lParam);
    // Copied out because the relayed message or the Unsubclass below may erase the map entry, and
    // the original procedure must still get this message.
    const WNDPROC original = it->second.first;
    const HWND tip = it->second.second;
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_NCMOUSEMOVE ||
        msg == WM_MOUSELEAVE)
    {
        MSG m;
        m.hwnd = hwnd;
        m.message = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
    // This is the last message a window receives, so the entry is removed here rather than left
    // behind for a dead handle.
    if (msg == WM_NCDESTROY)
        Unsubclass(hwnd);
    return CallWindowProc(original, hwnd, msg, wParam, lParam);
}

void Paint(HWND hwnd, const ToolTip& t)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    RECT c{};
    GetClientRect(hwnd, &c);
    // Covers the whole client area, which WM_ERASEBKGND relies on when it reports the background
    // as already erased.
    detail::FillSolid(hdc, c, GetSysColor(COLOR_INFOBK));
    const COLORREF ink = GetSysColor(COLOR_INFOTEXT);
    detail::FillSolid(hdc, RECT{c.left, c.top, c.right, c.top + 1}, ink);
    detail::FillSolid(hdc, RECT{c.left, c.bottom - 1, c.right, c.bottom}, ink);
    detail::FillSolid(hdc, RECT{c.left, c.top, c.left + 1, c.bottom}, ink);
    detail::FillSolid(hdc, RECT{c.right - 1, c.top, c.right, c.bottom}, ink);
    SelectObject(hdc, detail::ControlFont(t.font));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, ink);
    TextOutA(hdc, 4, 2, t.shownText.data(), static_cast<int>(t.shownText.size()));
    EndPaint(hwnd, &ps);
}

// Copies everything but the text; lpszText is left as the caller set it, and TTM_GETTEXTA serves
// the text.
void FillInfo(const Tool& tool, TOOLINFOA* out)
{
    out->uFlags = tool.flags;
    out->hwnd = tool.hwnd;
    out->uId = tool.id;
    out->rect = tool.rect;
    out->hinst = tool.hinst;
    out->lParam = tool.lParam;
}

} // namespace

LRESULT detail::ToolTipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        // A tip is a pop-up tool window whatever style it was made with:
        // made as an overlapped window it would get a caption, and the
        // caption would take its whole height.
        const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
        SetWindowLongPtr(hwnd, GWL_STYLE,
                         (style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_CHILD | WS_THICKFRAME)) |
                             static_cast<LONG_PTR>(WS_POPUP));
        SetWindowLongPtr(hwnd, GWL_EXSTYLE,
                         GetWindowLongPtr(hwnd, GWL_EXSTYLE) | static_cast<LONG_PTR>(WS_EX_TOOLWINDOW));
        // From here on ControlState finds the tip; messages that came earlier went to
        // DefWindowProc.
        AttachControlState<ToolTip>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    ToolTip* state = ControlState<ToolTip>(hwnd);
    if (state == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    ToolTip& t = *state;
    // Only a cast: it may be read just in the messages whose lParam really is a TOOLINFOA.
    const auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
    switch (msg)
    {
    case WM_DESTROY:
        // The hooks are taken off while the tool list still exists; otherwise those windows would
        // go on relaying to a destroyed tip.
        for (const Tool& tool : t.tools)
            if (tool.flags & TTF_SUBCLASS)
                Unsubclass(ToolWindow(tool));
        return 0;
    case WM_NCDESTROY:
        // Ends the life of t, so the line after it uses nothing but the arguments.
        DetachControlState<ToolTip>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(hwnd, t);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        // Lets the mouse through to windows of the same thread below, so a tip lying under the
        // mouse does not end its own tool.
        return HTTRANSPARENT;
    case WM_SETFONT:
        t.font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETTEXT:
    {
        // The text of the tip now showing.
        char* buffer = reinterpret_cast<char*>(lParam);
        if (buffer == nullptr || wParam == 0)
            return 0;
        // One place is kept for the terminator: a buffer of 5 receives at most 4 characters. The
        // zero size was turned away above, so the subtraction can't wrap.
        const size_t n = std::min(t.shownText.size(), static_cast<size_t>(wParam) - 1);
        std::memcpy(buffer, t.shownText.data(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(t.shownText.size());
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(t.font);
    case WM_TIMER:
        if (wParam == kShowTimer)
        {
            // A timer repeats until it is killed, and the tip is to be shown once for each wait.
            KillTimer(hwnd, kShowTimer);
            Show(hwnd, t);
        }
        else if (wParam == kPopTimer)
        {
            Hide(hwnd, t);
            t.suppressed = true;
        }
        return 0;
    case TTM_ACTIVATE:
        t.active = wParam != 0;
        if (!t.active)
            Hide(hwnd, t);
        return 0;
    case TTM_ADDTOOLA:
    {
        if (info == nullptr)
            return FALSE;
        Tool tool;
        tool.flags = info->uFlags;
        tool.hwnd = info->hwnd;
        tool.id = info->uId;
        tool.rect = info->rect;
        tool.lParam = info->lParam;
        SetToolText(tool, info->lpszText, info->hinst);
        // A known pair is replaced where it stands, which keeps the indices, and with them
        // current, valid.
        const int existing = FindTool(t, tool.hwnd, tool.id);
        if (existing >= 0)
            t.tools[static_cast<size_t>(existing)] = tool;
        else
            t.tools.push_back(tool);
        if (tool.flags & TTF_SUBCLASS)
            Subclass(hwnd, ToolWindow(tool));
        return TRUE;
    }
    case TTM_DELTOOLA:
    {
        if (info == nullptr)
            return 0;
        const int i = FindTool(t, info->hwnd, info->uId);
        if (i < 0)
            return 0;
        // Keeps current on the same tool: with tool 3 current, deleting tool 1 shifts it to 2.
        if (i == t.current)
        {
            Hide(hwnd, t);
            t.current = -1;
        }
        else if (i < t.current)
            --t.current;
        // Copied before the erase, because its flags and window are still needed to decide about
        // the hook.
        const Tool gone = t.tools[static_cast<size_t>(i)];
        t.tools.erase(t.tools.begin() + i);
        if (gone.flags & TTF_SUBCLASS)
        {
            // Several tools can share one subclassed window, so the hook stays until the last of
            // them is deleted.
            const bool stillUsed = std::any_of(t.tools.begin(), t.tools.end(),
                                               [&](const Tool& o) {
                                                   return ToolWindow(o) == ToolWindow(gone) &&
                                                          (o.flags & TTF_SUBCLASS);
                                               });
            if (!stillUsed)
                Unsubclass(ToolWindow(gone));
        }
        return 0;
    }
    case TTM_NEWTOOLRECTA:
        if (info != nullptr)
        {
            const int i = FindTool(t, info->hwnd, info->uId);
            if (i >= 0)
                t.tools[static_cast<size_t>(i)].rect = info->rect;
        }
        return 0;
    case TTM_UPDATETIPTEXTA:
        if (info != nullptr)
        {
            const int i = FindTool(t, info->hwnd, info->uId);
            if (i >= 0)
            {
                SetToolText(t.tools[static_cast<size_t>(i)], info->lpszText, info->hinst);
                if (t.shown && i == t.current)
                {
                    t.shown = false;
                    Show(hwnd, t);
                }
            }
        }
        return 0;
    case TTM_GETTEXTA:
    {
        auto* out = reinterpret_cast<TOOLINFOA*>(lParam);
        if (out == nullptr || out->lpszText == nullptr)
            return 0;
        const int i = FindTool(t, out->hwnd, out->uId);
        std::string text;
        if (i >= 0)
        {
            const Tool& tool = t.tools[static_cast<size_t>(i)];
            text = tool.resourceId != 0 ? ResourceText(tool.hinst, tool.resourceId) : tool.text;
        }
        // A size of 0 is taken as the length of szText, which also keeps room - 1 from wrapping
        // round.
        const size_t room = wParam != 0 ? static_cast<size_t>(wParam) : kDispInfoText;
        const size_t n = std::min(text.size(), room - 1);
        std::memcpy(out->lpszText, text.data(), n);
        out->lpszText[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case TTM_GETTOOLINFOA:
    {
        auto* out = reinterpret_cast<TOOLINFOA*>(lParam);
        if (out == nullptr)
            return FALSE;
        const int i = FindTool(t, out->hwnd, out->uId);
        if (i < 0)
            return FALSE;
        FillInfo(t.tools[static_cast<size_t>(i)], out);
        return TRUE;
    }
    case TTM_SETTOOLINFOA:
        if (info != nullptr)
        {
            const int i = FindTool(t, info->hwnd, info->uId);
            if (i >= 0)
            {
                Tool& tool = t.tools[static_cast<size_t>(i)];
                tool.flags = info->uFlags;
                tool.rect = info->rect;
                tool.lParam = info->lParam;
                SetToolText(tool, info->lpszText, info->hinst);
            }
        }
        return 0;
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(t.tools.size());
    case TTM_RELAYEVENT:
    {
        const MSG* m = reinterpret_cast<const MSG*>(lParam);
        if (m != nullptr)
            Relay(hwnd, t, *m);
        return 0;
    }
    case TTM_SETDELAYTIME:
    {
        // The low word is read as signed: 0xFFFF becomes -1 and brings the default back, and the
        // longest delay is 32767 ms.
        const int ms = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)));
        switch (wParam)
        {
        case TTDT_AUTOPOP:
            t.autopop = ms;
            break;
        case TTDT_RESHOW:
            t.reshow = ms;
            break;
        case TTDT_INITIAL:
            t.initial = ms;
            break;
        default:
            // Derives all three delays in the proportions that Delay uses: 400 gives 400 to show,
            // 4000 to stay and 80 to reshow. A negative value resets all three.
            t.initial = ms;
            t.autopop = ms < 0 ? -1 : ms * 10;
            t.reshow = ms < 0 ? -1 : ms / 5;
            break;
        }
        return 0;
    }
    case TTM_GETDELAYTIME:
        return Delay(t, wParam);
    case TTM_SETMAXTIPWIDTH:
    {
        // The answer is the width set before, or -1 if none was set.
        const int old = t.maxWidth;
        t.maxWidth = static_cast<int>(lParam);
        return old;
    }
    case TTM_GETMAXTIPWIDTH:
        return t.maxWidth;
    case TTM_POP:
        Hide(hwnd, t);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
