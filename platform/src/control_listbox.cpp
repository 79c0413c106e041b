// The "ListBox" control, also the list of a combo box ("ComboLBox"): text
// or owner-drawn items, sorted or in order, single, multiple or extended
// selection, tab stops, type-ahead and a vertical scroll bar.
#include "control_internal.h"
#include "win/files.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace win
{
namespace
{

// The longest pause, in milliseconds, between two typed characters that still belong to one
// search; TypeAhead starts over after a longer one.
constexpr DWORD kTypeAheadMs = 1000;

// One row. With strings the row is its text and data is an extra value of the caller; without
// strings data is the row itself and text stays empty. The selected flag counts only in multiple
// and extended lists, since a single-selection list uses ListBox::cur.
struct Item
{
    std::string text;
    ULONG_PTR data = 0;
    bool selected = false;
    // Pixels; 0 means no height of its own, and ItemHeight then falls back to the list's
    // itemHeight.
    int height = 0;
};

// The state of one list window. Item positions are kept as plain indexes (cur, caret, anchor,
// top), so code that inserts or removes items has to adjust them in the same step.
struct ListBox
{
    std::vector<Item> items;
    int cur = -1;  // the selected item of a single-selection list
    int caret = 0; // the item with the focus rectangle
    // The fixed end of a shift range; -1 while there is none, and UserSelect then starts the range
    // at the caret.
    int anchor = -1;
    // Index of the first item shown. ListBoxUpdateScrollBar pulls it back into 0..MaxTop after
    // changes to items, heights or window size.
    int top = 0;
    // Pixels for items without a height of their own: from the font, from WM_MEASUREITEM or from
    // LB_SETITEMHEIGHT.
    int itemHeight = 0;
    HFONT font = nullptr;
    std::vector<int> tabs; // pixels
    bool focus = false;
    // True from a button press until release or loss of the capture; mouse moves select only
    // meanwhile.
    bool tracking = false;
    // The lower-cased characters of the running type-ahead search.
    std::string typed;
    DWORD typedAt = 0;
    // Set by LBM_SETCOMBO. When not null, it receives the notifications and owner-draw messages in
    // place of the parent.
    HWND combo = nullptr;
    int extent = 0;
    bool vscroll = false; // WS_VSCROLL at creation: the bar comes and goes as needed
    bool hscroll = false; // WS_HSCROLL at creation: scrolls across the horizontal extent
    // Pixels the text is shifted to the left, at most the extent less the client width in a list
    // with WS_HSCROLL.
    int xOffset = 0;
};

DWORD ListBoxStyle(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}
bool MultiSel(HWND hwnd)
{
    return (ListBoxStyle(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}
bool OwnerDraw(HWND hwnd)
{
    return (ListBoxStyle(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0;
}
// An owner-drawn list without LBS_HASSTRINGS stores just the caller's value for an item.
// Insertion, comparison, text retrieval and keyboard search each branch on this.
bool HasStrings(HWND hwnd)
{
    return !OwnerDraw(hwnd) || (ListBoxStyle(hwnd) & LBS_HASSTRINGS);
}
int Count(const ListBox& lb)
{
    return static_cast<int>(lb.items.size());
}
bool Valid(const ListBox& lb, int i)
{
    return i >= 0 && i < Count(lb);
}

HWND Target(HWND hwnd, const ListBox& lb)
{
    return lb.combo != nullptr ? lb.combo : detail::NotifyTarget(hwnd);
}

// The focus codes are sent whatever the style; other codes need LBS_NOTIFY or a combo box.
// SendMessage runs the receiver's handler before it returns, and that handler may change or even
// destroy this list. Callers therefore notify as their last step, or check the window's state
// again before touching lb.
void ListBoxNotify(HWND hwnd, const ListBox& lb, WORD code)
{
    const bool always = code == LBN_SETFOCUS || code == LBN_KILLFOCUS;
    if (!always && !(ListBoxStyle(hwnd) & LBS_NOTIFY) && lb.combo == nullptr)
        return;
    const HWND target = Target(hwnd, lb);
    if (target != nullptr)
        SendMessage(target, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
                    reinterpret_cast<LPARAM>(hwnd));
}

// At least 1, so the loops that add up heights advance and divisions by a height are defined. An
// index outside the list gets the shared height, which gives an empty list a row size too.
int ItemHeight(const ListBox& lb, int i)
{
    if (Valid(lb, i) && lb.items[static_cast<size_t>(i)].height > 0)
        return lb.items[static_cast<size_t>(i)].height;
    return std::max(1, lb.itemHeight);
}

int ClientHeight(HWND hwnd)
{
    RECT c{};
    GetClientRect(hwnd, &c);
    return c.bottom - c.top;
}

// Whole items that fit from `from` on (at least one).
int PageFrom(HWND hwnd, const ListBox& lb, int from)
{
    const int h = ClientHeight(hwnd);
    int used = 0, n = 0;
    // A partly visible item is not counted: with a client height of 50 and items of 16, three use
    // 48 and the fourth would reach 64, so the answer is 3.
    for (int i = std::max(0, from); i < Count(lb); ++i)
    {
        used += ItemHeight(lb, i);
        if (used > h)
            break;
        ++n;
    }
    // From here on there is no item to measure, so the shared height stands in for all rows.
    if (from >= Count(lb))
        n = h / std::max(1, lb.itemHeight);
    // One even if the first item is taller than the window; otherwise paging and EnsureVisible
    // would work with a page of nothing.
    return std::max(1, n);
}

// The largest useful top: walks back from the last item while whole items still fit, so scrolling
// to the end leaves no needless blank space. Ten items of 16 in a height of 50 give 7, showing
// items 7 to 9.
int MaxTop(HWND hwnd, const ListBox& lb)
{
    int top = Count(lb);
    int used = 0;
    const int h = ClientHeight(hwnd);
    while (top > 0 && used + ItemHeight(lb, top - 1) <= h)
    {
        used += ItemHeight(lb, top - 1);
        --top;
    }
    // If not even the last item fits, the loop leaves top at the count; this brings it back to the
    // last item, and to 0 for an empty list.
    return std::min(top, std::max(0, Count(lb) - 1));
}

// The rectangle is relative to the scroll position and not clipped to the window. Items above top
// get negative coordinates: with top 3 and heights of 16, item 1 starts at -32. Heights are summed
// one by one because they may differ per item.
RECT ItemRect(HWND hwnd, const ListBox& lb, int i)
{
    RECT c{};
    GetClientRect(hwnd, &c);
    int y = 0;
    if (i >= lb.top)
        for (int k = lb.top; k < i; ++k)
            y += ItemHeight(lb, k);
    else
        for (int k = i; k < lb.top; ++k)
            y -= ItemHeight(lb, k);
    return RECT{c.left, y, c.right, y + ItemHeight(lb, i)};
}

// The item at height y, also for points outside the window, so that a drag past an edge still
// names an item. Below the last item it answers the last one, and 0 for an empty list; outside is
// set in these cases, so the index alone does not prove a hit.
int ItemAt(HWND hwnd, const ListBox& lb, int y, bool* outside)
{
    *outside = y < 0 || y >= ClientHeight(hwnd);
    int at = lb.top, edge = 0;
    if (y < 0)
    {
        // Steps up from top, taking the height of the item just entered. With top 5, heights of 16
        // and y at -20, item 4 starts at -16 and item 3 at -32, so the answer is 3.
        while (at > 0 && y < edge)
            edge -= ItemHeight(lb, --at);
        return Count(lb) == 0 ? 0 : at;
    }
    while (at < Count(lb) && y >= edge + ItemHeight(lb, at))
        edge += ItemHeight(lb, at++);
    if (at >= Count(lb))
    {
        *outside = true;
        return std::max(0, Count(lb) - 1);
    }
    return at;
}

// Brings the scroll positions into range first and then reports them to the bars. Call it after a
// change to the items, their heights, the extent or the client size; the paint code relies on the
// clamped values.
void ListBoxUpdateScrollBar(HWND hwnd, ListBox& lb)
{
    lb.top = std::clamp(lb.top, 0, MaxTop(hwnd, lb));
    if (lb.hscroll)
    {
        RECT c{};
        GetClientRect(hwnd, &c);
        lb.xOffset = std::clamp(lb.xOffset, 0, std::max<int>(0, lb.extent - (c.right - c.left)));
        SCROLLINFO si;
        si.fMask =
            SIF_ALL | ((ListBoxStyle(hwnd) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0u);
        si.nMin = 0;
        // The range is inclusive, hence the -1. With an extent of 300 and a client width of 100
        // the last position is 299 - 100 + 1 = 200, the same limit the clamp above uses.
        si.nMax = std::max(0, lb.extent - 1);
        si.nPage = static_cast<UINT>(std::max<LONG>(1, c.right - c.left));
        si.nPos = lb.xOffset;
        SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
    }
    if (!lb.vscroll)
        return;
    SCROLLINFO si;
    si.fMask = SIF_ALL | ((ListBoxStyle(hwnd) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0u);
    si.nMin = 0;
    si.nMax = std::max(0, Count(lb) - 1);
    // Counted from the current top, so with items of different heights the page size changes while
    // scrolling.
    si.nPage = static_cast<UINT>(PageFrom(hwnd, lb, lb.top));
    si.nPos = lb.top;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// With LBS_NOREDRAW set, changes to the list alter the state but leave the picture until something
// else invalidates the window.
void ListBoxRedraw(HWND hwnd)
{
    if (!(ListBoxStyle(hwnd) & LBS_NOREDRAW))
        InvalidateRect(hwnd, nullptr, TRUE);
}

// Scrolls as little as possible: an item above becomes the first row, an item below the last whole
// one. An index outside the list is ignored.
void EnsureVisible(HWND hwnd, ListBox& lb, int i)
{
    if (!Valid(lb, i))
        return;
    const int old = lb.top;
    if (i < lb.top)
        lb.top = i;
    else
    {
        // Moves one item at a time because each step can change how many items fit. With three to
        // a page, top 0 and i = 4, it stops at top 2, showing 2 to 4. The test against i ends the
        // loop when the item is taller than the window.
        while (lb.top < i && i >= lb.top + PageFrom(hwnd, lb, lb.top))
            ++lb.top;
    }
    if (old != lb.top)
    {
        ListBoxUpdateScrollBar(hwnd, lb);
        ListBoxRedraw(hwnd);
    }
}

// Negative when a sorts before b, zero when equal, positive when behind. Text is compared without
// regard to case; items without strings are put to the target through WM_COMPAREITEM, and count as
// equal if there is no target. The indexes only inform the target; insertion passes -1 for the new
// item.
int Compare(HWND hwnd, const ListBox& lb, const Item& a, const Item& b, int ia, int ib)
{
    if (HasStrings(hwnd))
        return strcasecmp(a.text.c_str(), b.text.c_str());
    COMPAREITEMSTRUCT cis;
    cis.CtlType = lb.combo != nullptr ? ODT_COMBOBOX : ODT_LISTBOX;
    cis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    cis.hwndItem = hwnd;
    cis.itemID1 = static_cast<UINT>(ia);
    cis.itemData1 = a.data;
    cis.itemID2 = static_cast<UINT>(ib);
    cis.itemData2 = b.data;
    const HWND target = Target(hwnd, lb);
    if (target == nullptr)
        return 0;
    return static_cast<int>(SendMessage(target, WM_COMPAREITEM, static_cast<WPARAM>(cis.CtlID),
                                        reinterpret_cast<LPARAM>(&cis)));
}

// Asks the target for a height through WM_MEASUREITEM. A null item sets the height shared by the
// list, otherwise that of the one item.
void Measure(HWND hwnd, ListBox& lb, int index, Item* item)
{
    MEASUREITEMSTRUCT mis;
    mis.CtlType = lb.combo != nullptr ? ODT_COMBOBOX : ODT_LISTBOX;
    mis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    mis.itemID = static_cast<UINT>(std::max(0, index));
    // The present height goes out as the proposal, so a target that leaves the structure alone
    // keeps it.
    mis.itemHeight = static_cast<UINT>(lb.itemHeight);
    mis.itemData = item != nullptr ? item->data : 0;
    if (const HWND target = Target(hwnd, lb))
        SendMessage(target, WM_MEASUREITEM, static_cast<WPARAM>(mis.CtlID),
                    reinterpret_cast<LPARAM>(&mis));
    // The same 1 to 255 that LB_SETITEMHEIGHT accepts.
    const int h = std::clamp(static_cast<int>(mis.itemHeight), 1, 255);
    if (item != nullptr)
        item->height = h;
    else
        lb.itemHeight = h;
}

// Adds one item and returns its index. A negative index appends, an index beyond the count gives
// LB_ERR, and a sorted insertion ignores the index altogether. Text is copied into the item, while
// a list without strings keeps the bare value.
LRESULT ListBoxInsert(HWND hwnd, ListBox& lb, int index, LPARAM value, bool sorted)
{
    Item item;
    if (HasStrings(hwnd))
    {
        const char* s = reinterpret_cast<const char*>(value);
        item.text = s != nullptr ? s : "";
    }
    else
        item.data = static_cast<ULONG_PTR>(value);
    if (sorted)
    {
        // After every item that does not sort behind it.
        int lo = 0, hi = Count(lb);
        // A binary search, which relies on the items already being in order. Equal items keep
        // their order of insertion: "b" into a, b, c compares with b at 1 and goes right, compares
        // with c at 2 and goes left, and lands at 2.
        while (lo < hi)
        {
            const int mid = lo + (hi - lo) / 2;
            if (Compare(hwnd, lb, item, lb.items[static_cast<size_t>(mid)], -1, mid) < 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        index = lo;
    }
    else if (index < 0 || index > Count(lb))
    {
        if (index >= 0)
            return LB_ERR;
        index = Count(lb);
    }
    // The item is measured before it joins the list, with the index it is about to get, because
    // ListBoxUpdateScrollBar needs its height below.
    if (ListBoxStyle(hwnd) & LBS_OWNERDRAWVARIABLE)
        Measure(hwnd, lb, index, &item);
    lb.items.insert(lb.items.begin() + index, item);
    // Indexes at or behind the new item move along, so they still name the same items.
    if (lb.cur >= index)
        ++lb.cur;
    if (lb.anchor >= index)
        ++lb.anchor;
    // The count already includes the new item. The caret is 0 even in an empty list, so the first
    // insertion must leave it there; from the second on it follows its item.
    if (lb.caret >= index && Count(lb) > 1)
        ++lb.caret;
    ListBoxUpdateScrollBar(hwnd, lb);
    ListBoxRedraw(hwnd);
    return index;
}

// Tells the target that an item goes away, so it can release what the item's data refers to.
// Owner-drawn lists report each item; plain ones only those with nonzero data. It reads the item,
// so it must run before the item is erased, with a valid index.
void DeleteNotify(HWND hwnd, const ListBox& lb, int i)
{
    if (!OwnerDraw(hwnd) && lb.items[static_cast<size_t>(i)].data == 0)
        return;
    DELETEITEMSTRUCT dis;
    dis.CtlType = lb.combo != nullptr ? ODT_COMBOBOX : ODT_LISTBOX;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    dis.itemID = static_cast<UINT>(i);
    dis.hwndItem = hwnd;
    dis.itemData = lb.items[static_cast<size_t>(i)].data;
    if (const HWND target = Target(hwnd, lb))
        SendMessage(target, WM_DELETEITEM, static_cast<WPARAM>(dis.CtlID),
                    reinterpret_cast<LPARAM>(&dis));
}

// Empties the list, announcing the items from last to first while they are still stored. Fonts,
// tab stops, heights and the horizontal extent stay. The scroll bar is not updated here, since
// WM_NCDESTROY uses this too.
void Reset(HWND hwnd, ListBox& lb)
{
    for (int i = Count(lb) - 1; i >= 0; --i)
        DeleteNotify(hwnd, lb, i);
    lb.items.clear();
    lb.cur = -1;
    lb.caret = 0;
    lb.anchor = -1;
    lb.top = 0;
}

// The user moved the selection (keys, mouse, type-ahead) to item i.
void UserSelect(HWND hwnd, ListBox& lb, int i, bool shift, bool ctrl)
{
    // With LBS_NOSEL the caret does not move either.
    if (!Valid(lb, i) || (ListBoxStyle(hwnd) & LBS_NOSEL))
        return;
    bool changed = false;
    if (!MultiSel(hwnd))
    {
        changed = lb.cur != i;
        lb.cur = i;
    }
    else if (ListBoxStyle(hwnd) & LBS_EXTENDEDSEL)
    {
        // A plain click or key leaves i as the only selected item and makes it the anchor for
        // later ranges.
        if (!shift && !ctrl)
        {
            for (int k = 0; k < Count(lb); ++k)
            {
                const bool want = k == i;
                changed = changed || lb.items[static_cast<size_t>(k)].selected != want;
                lb.items[static_cast<size_t>(k)].selected = want;
            }
            lb.anchor = i;
        }
        else if (shift)
        {
            if (lb.anchor < 0)
                lb.anchor = lb.caret;
            // The anchor itself stays put, so successive ranges pivot on it: with anchor 5, going
            // to 2 selects 2 to 5, and then going to 7 selects 5 to 7 and clears 2 to 4. Holding
            // ctrl keeps what was selected outside the range.
            const int a = std::min(lb.anchor, i), b = std::max(lb.anchor, i);
            for (int k = 0; k < Count(lb); ++k)
            {
                const bool want =
                    (k >= a && k <= b) || (ctrl && lb.items[static_cast<size_t>(k)].selected);
                changed = changed || lb.items[static_cast<size_t>(k)].selected != want;
                lb.items[static_cast<size_t>(k)].selected = want;
            }
        }
    }
    lb.caret = i;
    EnsureVisible(hwnd, lb, i);
    ListBoxRedraw(hwnd);
    // Comes last because the handler may destroy the list; selecting what was already selected
    // stays silent.
    if (changed)
        ListBoxNotify(hwnd, lb, LBN_SELCHANGE);
}

// Flips one item and makes it both caret and anchor, so a following shift range starts here. A
// flip is a change by nature, so the notification is unconditional.
void Toggle(HWND hwnd, ListBox& lb, int i)
{
    if (!Valid(lb, i))
        return;
    Item& it = lb.items[static_cast<size_t>(i)];
    it.selected = !it.selected;
    lb.caret = i;
    lb.anchor = i;
    ListBoxRedraw(hwnd);
    ListBoxNotify(hwnd, lb, LBN_SELCHANGE);
}

// Searches from the item after start and wraps around, so start itself is tried last: with five
// items and start 3 the order is 4, 0, 1, 2, 3. A start outside the list, such as -1, begins at
// item 0. Text matches without regard to case, as a whole or as a prefix.
int Find(HWND hwnd, const ListBox& lb, int start, const std::string& text, bool exact)
{
    const int n = Count(lb);
    if (n == 0)
        return LB_ERR;
    const int from = (start < 0 || start >= n) ? 0 : start + 1;
    for (int k = 0; k < n; ++k)
    {
        const int i = (from + k) % n;
        const Item& it = lb.items[static_cast<size_t>(i)];
        if (!HasStrings(hwnd))
        {
            if (it.data == static_cast<ULONG_PTR>(reinterpret_cast<uintptr_t>(text.c_str())))
                return i;
            continue;
        }
        if (exact ? strcasecmp(it.text.c_str(), text.c_str()) == 0
                  : strncasecmp(it.text.c_str(), text.c_str(), text.size()) == 0)
            return i;
    }
    return LB_ERR;
}

void TypeAhead(HWND hwnd, ListBox& lb, char c)
{
    const DWORD now = static_cast<DWORD>(GetMessageTime());
    // Unsigned subtraction, so the elapsed time stays right when the millisecond counter wraps
    // past zero.
    if (now - lb.typedAt > kTypeAheadMs)
        lb.typed.clear();
    lb.typedAt = now;
    lb.typed.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // One letter typed repeatedly steps through the items that begin with it instead of searching
    // for "ss".
    const bool sameLetter =
        std::all_of(lb.typed.begin(), lb.typed.end(), [&](char x) { return x == lb.typed[0]; });
    const int at = MultiSel(hwnd) ? lb.caret : lb.cur;
    int found = LB_ERR;
    // A longer prefix searches from at - 1, so the current item is tried first and stays if it
    // still matches: on item 4, typing "sm" begins at item 4. A single letter begins at item 5, so
    // it moves on.
    if (lb.typed.size() > 1 && !sameLetter)
        found = Find(hwnd, lb, at - 1, lb.typed, false);
    else
        found = Find(hwnd, lb, at, lb.typed.substr(0, 1), false);
    if (found == LB_ERR)
        return;
    // In a multiple-selection list only the caret moves; selecting is left to the space key and
    // the mouse.
    if (ListBoxStyle(hwnd) & LBS_MULTIPLESEL)
    {
        lb.caret = found;
        EnsureVisible(hwnd, lb, found);
        ListBoxRedraw(hwnd);
        return;
    }
    UserSelect(hwnd, lb, found, false, false);
}

// With LBS_WANTKEYBOARDINPUT the target sees the key first: -2 means it dealt with the key, an
// index of 0 or more is selected, and another negative answer leads to the normal handling below.
// That handling computes a destination, clamps it and then moves the caret or the selection
// according to the style.
void ListBoxKeyDown(HWND hwnd, ListBox& lb, int vk)
{
    if (ListBoxStyle(hwnd) & LBS_WANTKEYBOARDINPUT)
    {
        const HWND target = Target(hwnd, lb);
        if (target != nullptr)
        {
            const LRESULT r = SendMessage(
                target, WM_VKEYTOITEM, MAKELONG(static_cast<WORD>(vk), static_cast<WORD>(lb.caret)),
                reinterpret_cast<LPARAM>(hwnd));
            if (r == -2)
                return;
            if (r >= 0)
            {
                UserSelect(hwnd, lb, static_cast<int>(r), false, false);
                return;
            }
        }
    }
    // Multiple and extended lists move from the caret, a single-selection list from its selected
    // item.
    const int at = MultiSel(hwnd) ? lb.caret : std::max(lb.cur, 0);
    const int page = PageFrom(hwnd, lb, lb.top);
    int to = at;
    switch (vk)
    {
    case VK_UP:
    case VK_LEFT:
        to = (MultiSel(hwnd) || lb.cur >= 0) ? at - 1 : 0;
        break;
    case VK_DOWN:
    case VK_RIGHT:
        to = (MultiSel(hwnd) || lb.cur >= 0) ? at + 1 : 0;
        break;
    case VK_PRIOR:
        // One item less than a page, so a row of the old view stays in sight: on item 10 with a
        // page of 5, page down goes to 14. It moves by at least one.
        to = at - (page - 1 > 0 ? page - 1 : 1);
        break;
    case VK_NEXT:
        to = at + (page - 1 > 0 ? page - 1 : 1);
        break;
    case VK_HOME:
        to = 0;
        break;
    case VK_END:
        to = Count(lb) - 1;
        break;
    case VK_SPACE:
        if (ListBoxStyle(hwnd) & LBS_MULTIPLESEL)
            Toggle(hwnd, lb, lb.caret);
        else if (ListBoxStyle(hwnd) & LBS_EXTENDEDSEL)
            UserSelect(hwnd, lb, lb.caret, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0);
        return;
    default:
        return;
    }
    // Must come before the clamp, whose upper bound would be -1 for an empty list.
    if (Count(lb) == 0)
        return;
    to = std::clamp(to, 0, Count(lb) - 1);
    if (ListBoxStyle(hwnd) & LBS_MULTIPLESEL)
    {
        lb.caret = to;
        EnsureVisible(hwnd, lb, to);
        ListBoxRedraw(hwnd);
        return;
    }
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // Ctrl with a movement key moves the caret alone, keeping the extended selection.
    if ((ListBoxStyle(hwnd) & LBS_EXTENDEDSEL) && ctrl && GetKeyState(VK_SHIFT) >= 0)
    {
        lb.caret = to;
        EnsureVisible(hwnd, lb, to);
        ListBoxRedraw(hwnd);
        return;
    }
    UserSelect(hwnd, lb, to, GetKeyState(VK_SHIFT) < 0, ctrl);
}

// The single place that knows where the selection is kept for each style. In multiple and extended
// lists i must be valid, as it indexes the items directly.
bool IsSelected(HWND hwnd, const ListBox& lb, int i)
{
    return MultiSel(hwnd) ? lb.items[static_cast<size_t>(i)].selected : lb.cur == i;
}

// Fills the whole background first, because WM_ERASEBKGND leaves that to painting, then draws from
// top until an item starts below the window. The last row may be cut off.
void ListBoxPaint(HWND hwnd, ListBox& lb)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    RECT client{};
    GetClientRect(hwnd, &client);
    HBRUSH brush = detail::ControlBrush(hwnd, hdc, WM_CTLCOLORLISTBOX, COLOR_WINDOW);
    FillRect(hdc, &client, brush);
    SelectObject(hdc, detail::ControlFont(lb.font));
    // Read after ControlBrush, which puts the parent's text colour into hdc; unselected rows go
    // back to it after a highlighted one.
    const COLORREF ink = GetTextColor(hdc);
    SetBkMode(hdc, TRANSPARENT);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    for (int i = lb.top; i < Count(lb); ++i)
    {
        const RECT r = ItemRect(hwnd, lb, i);
        if (r.top >= client.bottom)
            break;
        const bool selected = IsSelected(hwnd, lb, i);
        const bool focused = lb.focus && i == lb.caret;
        if (OwnerDraw(hwnd))
        {
            DRAWITEMSTRUCT dis;
            dis.CtlType = lb.combo != nullptr ? ODT_COMBOBOX : ODT_LISTBOX;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (selected ? ODS_SELECTED : 0u) | (focused ? ODS_FOCUS : 0u) |
                            (enabled ? 0u : ODS_DISABLED);
            dis.hwndItem = hwnd;
            dis.hDC = hdc;
            dis.rcItem = r;
            dis.itemData = lb.items[static_cast<size_t>(i)].data;
            // The target may select its own font and colours; saving and restoring keeps them from
            // leaking into the next item.
            SaveDC(hdc);
            if (const HWND target = Target(hwnd, lb))
                SendMessage(target, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID),
                            reinterpret_cast<LPARAM>(&dis));
            RestoreDC(hdc, -1);
            continue;
        }
        if (selected)
            detail::FillSolid(hdc, r, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(hdc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
        const std::string& text = lb.items[static_cast<size_t>(i)].text;
        // A margin of 2 pixels, moved left by the horizontal scroll position; the highlight itself
        // still spans the client width.
        const int x = r.left + 2 - lb.xOffset;
        if (ListBoxStyle(hwnd) & LBS_USETABSTOPS)
            detail::TabbedText(hdc, x, r.top, text, lb.tabs);
        else
            TextOutA(hdc, x, r.top, text.data(), static_cast<int>(text.size()));
        // Drawn after the text and highlight because it works by inverting what is already there.
        if (focused)
            detail::FocusRect(hdc, r);
    }
    EndPaint(hwnd, &ps);
}

// Replaces the tab stops, converting dialog units to pixels with the list's current font. A count
// of zero or a null array just clears them, which gives TabbedText its default spacing.
void SetTabStops(HWND hwnd, ListBox& lb, int count, const int* stops)
{
    HDC hdc = GetDC(hwnd);
    TEXTMETRICA tm{};
    if (hdc != nullptr)
    {
        SelectObject(hdc, detail::ControlFont(lb.font));
        GetTextMetricsA(hdc, &tm);
        ReleaseDC(hwnd, hdc);
    }
    // Dialog units: a quarter of the average character width.
    const int avg = std::max<int>(1, static_cast<int>(tm.tmAveCharWidth));
    lb.tabs.clear();
    if (count <= 0 || stops == nullptr)
        return;
    if (count == 1)
    {
        // A single value is a repeating distance: 32 units at an average width of 7 are 32 * 7 / 4
        // = 56 pixels, giving stops at 56, 112, 168 and so on below 4096. The minimum of 1 makes
        // the loop end.
        const int every = std::max(1, stops[0] * avg / 4);
        for (int x = every; x < 4096; x += every)
            lb.tabs.push_back(x);
        return;
    }
    // Several values are positions from the left edge of the text, not distances from one another.
    for (int i = 0; i < count; ++i)
        lb.tabs.push_back(stops[i] * avg / 4);
}

// Used for the button press and, with press false, for the drag that follows. ItemAt already
// limits the index to the list, so only an empty list fails the check.
void MouseSelect(HWND hwnd, ListBox& lb, int y, WPARAM keys, bool press)
{
    bool outside = false;
    const int i = ItemAt(hwnd, lb, y, &outside);
    if (!Valid(lb, i))
        return;
    // A drag beyond the top or bottom edge scrolls the item there into view.
    if (y < 0 || y >= ClientHeight(hwnd))
        EnsureVisible(hwnd, lb, i);
    // Only the press toggles; a drag would otherwise flip an item again with each mouse move.
    if (ListBoxStyle(hwnd) & LBS_MULTIPLESEL)
    {
        if (press)
            Toggle(hwnd, lb, i);
        return;
    }
    if (ListBoxStyle(hwnd) & LBS_EXTENDEDSEL)
    {
        const bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
        if (press && ctrl && !shift)
        {
            Toggle(hwnd, lb, i);
            return;
        }
        // A drag counts as a shift range, stretching from the anchor that the press set.
        UserSelect(hwnd, lb, i, shift || !press, ctrl);
        return;
    }
    UserSelect(hwnd, lb, i, false, false);
}

} // namespace

// The state exists between WM_NCCREATE and WM_NCDESTROY; messages outside that span go to
// DefWindowProc. The reference lb points into that state, so after a call that can notify the
// parent it may be used only if the window is known to live on.
LRESULT detail::ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        ListBox* created = AttachControlState<ListBox>(hwnd);
        // Recorded once, so that the request for a bar outlasts the bar being hidden while
        // everything fits.
        created->vscroll = (ListBoxStyle(hwnd) & WS_VSCROLL) != 0;
        created->hscroll = (ListBoxStyle(hwnd) & WS_HSCROLL) != 0;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    ListBox* state = ControlState<ListBox>(hwnd);
    if (state == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    ListBox& lb = *state;
    switch (msg)
    {
    case WM_CREATE:
        // The font height must be set before Measure, which offers it to the parent as the
        // proposed height. Lists with LBS_OWNERDRAWVARIABLE are measured item by item on insertion
        // instead.
        lb.itemHeight = FontHeight(hwnd, lb.font);
        if (ListBoxStyle(hwnd) & LBS_OWNERDRAWFIXED)
            Measure(hwnd, lb, 0, nullptr);
        ListBoxUpdateScrollBar(hwnd, lb);
        return 0;
    case WM_NCDESTROY:
    {
        // Comes before the state is deleted, since the WM_DELETEITEM messages read the items.
        Reset(hwnd, lb);
        DetachControlState<ListBox>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case LBM_SETCOMBO:
        lb.combo = reinterpret_cast<HWND>(wParam);
        // The messages now go to a different window, so the shared height is asked for again.
        if (ListBoxStyle(hwnd) & LBS_OWNERDRAWFIXED)
            Measure(hwnd, lb, 0, nullptr);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased; ListBoxPaint fills it, which avoids a flash between the
        // two.
        return 1;
    case WM_PAINT:
        ListBoxPaint(hwnd, lb);
        return 0;
    case WM_SIZE:
        // A taller window lowers MaxTop, so top may have to move back to fill it.
        ListBoxUpdateScrollBar(hwnd, lb);
        return 0;
    case WM_SETFONT:
        lb.font = reinterpret_cast<HFONT>(wParam);
        // An owner-drawn list keeps its measured height, whatever the font.
        if (!OwnerDraw(hwnd))
            lb.itemHeight = FontHeight(hwnd, lb.font);
        ListBoxUpdateScrollBar(hwnd, lb);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(lb.font);
    case WM_GETDLGCODE:
        // Keeps arrows and characters for the list, where a dialog would otherwise use them for
        // navigation.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        lb.focus = msg == WM_SETFOCUS;
        ListBoxRedraw(hwnd);
        ListBoxNotify(hwnd, lb, lb.focus ? LBN_SETFOCUS : LBN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        ListBoxRedraw(hwnd);
        return 0;
    case WM_KEYDOWN:
        ListBoxKeyDown(hwnd, lb, static_cast<int>(wParam));
        return 0;
    case WM_CHAR:
    {
        const char c = static_cast<char>(wParam & 0xFF);
        // Space and control characters are no part of a search; space is handled as VK_SPACE in
        // ListBoxKeyDown.
        if (static_cast<unsigned char>(c) <= ' ')
            return 0;
        // There is no text to search, so the target picks the item through WM_CHARTOITEM; a
        // negative answer leaves the selection alone.
        if (!HasStrings(hwnd))
        {
            if (const HWND target = Target(hwnd, lb))
            {
                const LRESULT r =
                    SendMessage(target, WM_CHARTOITEM,
                                MAKELONG(static_cast<WORD>(static_cast<unsigned char>(c)),
                                         static_cast<WORD>(lb.caret)),
                                reinterpret_cast<LPARAM>(hwnd));
                if (r >= 0)
                    UserSelect(hwnd, lb, static_cast<int>(r), false, false);
            }
            return 0;
        }
        TypeAhead(hwnd, lb, c);
        return 0;
    }
    case WM_LBUTTONDOWN:
        // A combo box's list does not take the focus when clicked.
        if (lb.combo == nullptr && GetFocus() != hwnd)
            SetFocus(hwnd);
        // SetFocus sends focus notifications, whose handler may have destroyed the list; lb must
        // not be touched then.
        if (ControlState<ListBox>(hwnd) == nullptr)
            return 0;
        MouseSelect(hwnd, lb, GET_Y_LPARAM(lParam), wParam, true);
        // The parent may have destroyed the list on its notification.
        if (ControlState<ListBox>(hwnd) == nullptr)
            return 0;
        lb.tracking = true;
        SetCapture(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        // The added MK_SHIFT makes an extended list stretch its range during the drag; a
        // single-selection list ignores it and follows the pointer.
        if (lb.tracking && !(ListBoxStyle(hwnd) & LBS_MULTIPLESEL))
            MouseSelect(hwnd, lb, GET_Y_LPARAM(lParam), wParam | MK_SHIFT, false);
        return 0;
    case WM_LBUTTONUP:
        if (lb.tracking)
        {
            lb.tracking = false;
            if (GetCapture() == hwnd)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture, so no button release will arrive here to end the drag.
        lb.tracking = false;
        return 0;
    case WM_LBUTTONDBLCLK:
        ListBoxNotify(hwnd, lb, LBN_DBLCLK);
        return 0;
    case WM_MOUSEWHEEL:
    {
        const int steps = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        // Three items per wheel notch, and a positive delta scrolls up: a delta of 240 is two
        // notches and lowers top by 6.
        lb.top = std::clamp(lb.top - steps * 3, 0, MaxTop(hwnd, lb));
        ListBoxUpdateScrollBar(hwnd, lb);
        ListBoxRedraw(hwnd);
        return 0;
    }
    case WM_VSCROLL:
    {
        const int page = PageFrom(hwnd, lb, lb.top);
        int top = lb.top;
        switch (LOWORD(wParam))
        {
        case SB_LINEUP:
            --top;
            break;
        case SB_LINEDOWN:
            ++top;
            break;
        case SB_PAGEUP:
            top -= page;
            break;
        case SB_PAGEDOWN:
            top += page;
            break;
        case SB_TOP:
            top = 0;
            break;
        case SB_BOTTOM:
            // Deliberately past the end; the clamp below turns it into MaxTop. The line and page
            // steps rely on the same clamp.
            top = Count(lb);
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            top = static_cast<short>(HIWORD(wParam));
            break;
        default:
            return 0;
        }
        lb.top = std::clamp(top, 0, MaxTop(hwnd, lb));
        ListBoxUpdateScrollBar(hwnd, lb);
        ListBoxRedraw(hwnd);
        return 0;
    }
    case LB_ADDSTRING:
        // Without LBS_SORT the -1 appends; with it the index is ignored.
        return ListBoxInsert(hwnd, lb, -1, lParam, (ListBoxStyle(hwnd) & LBS_SORT) != 0);
    case LB_DIR:
    {
        const char* spec = reinterpret_cast<const char*>(lParam);
        if (spec == nullptr)
            return LB_ERR;
        const std::string_view whole(spec);
        std::string_view pattern = PathFileName(whole);
        const std::string_view folder = PathFolder(whole);
        // A path that ends in its folder lists all files there.
        if (pattern.empty())
            pattern = "*.*";
        const UINT kinds = static_cast<UINT>(wParam);
        std::vector<std::string> files;
        std::vector<std::string> folders;
        // Files are left out only when both flags are set, which asks for folders alone. Both
        // listings are fetched before the first insertion, so a failure leaves the list as it was.
        if (!(kinds & DDL_EXCLUSIVE) || !(kinds & DDL_DIRECTORY))
            if (!ListFolder(folder, pattern, false, &files))
                return LB_ERR;
        // Folders are listed whatever their names; the pattern applies to files.
        if ((kinds & DDL_DIRECTORY) && !ListFolder(folder, "*", true, &folders))
            return LB_ERR;
        LRESULT last = LB_ERR;
        const bool sorted = (ListBoxStyle(hwnd) & LBS_SORT) != 0;
        for (const std::string& name : files)
            last = ListBoxInsert(hwnd, lb, -1, reinterpret_cast<LPARAM>(name.c_str()), sorted);
        for (const std::string& name : folders)
        {
            // The brackets tell folders from files, and they take part in the sorting too.
            const std::string shown = "[" + name + "]";
            last = ListBoxInsert(hwnd, lb, -1, reinterpret_cast<LPARAM>(shown.c_str()), sorted);
        }
        return last;
    }
    case LB_INSERTSTRING:
        // Goes exactly where asked, even in a list with LBS_SORT.
        return ListBoxInsert(hwnd, lb, static_cast<int>(wParam), lParam, false);
    case LB_DELETESTRING:
    {
        const int i = static_cast<int>(wParam);
        if (!Valid(lb, i))
            return LB_ERR;
        DeleteNotify(hwnd, lb, i);
        lb.items.erase(lb.items.begin() + i);
        // Deleting the selected item leaves nothing selected; a selection behind it moves down by
        // one and no notification is sent.
        if (lb.cur == i)
            lb.cur = -1;
        else if (lb.cur > i)
            --lb.cur;
        // A caret on the deleted item stays at the index, now the next item, unless it was the
        // last: with five items and the caret on 4, deleting 4 puts it on 3. An emptied list has
        // it at 0.
        if (lb.caret > i || lb.caret >= Count(lb))
            lb.caret = std::max(0, lb.caret - 1);
        if (lb.anchor >= Count(lb))
            lb.anchor = -1;
        ListBoxUpdateScrollBar(hwnd, lb);
        ListBoxRedraw(hwnd);
        return Count(lb);
    }
    case LB_RESETCONTENT:
        Reset(hwnd, lb);
        ListBoxUpdateScrollBar(hwnd, lb);
        ListBoxRedraw(hwnd);
        return LB_OKAY;
    case LB_GETCOUNT:
        return Count(lb);
    case LB_SETCURSEL:
    {
        if (MultiSel(hwnd))
            return LB_ERR;
        const int i = static_cast<int>(wParam);
        // An index outside the list, such as -1, clears the selection and still answers LB_ERR.
        // Changes made by message are not reported to the parent.
        lb.cur = Valid(lb, i) ? i : -1;
        if (lb.cur >= 0)
        {
            lb.caret = lb.cur;
            EnsureVisible(hwnd, lb, lb.cur);
        }
        ListBoxRedraw(hwnd);
        return lb.cur >= 0 ? lb.cur : LB_ERR;
    }
    case LB_GETCURSEL:
        // In multiple and extended lists the answer is the caret item, selected or not.
        if (MultiSel(hwnd))
            return Count(lb) > 0 ? lb.caret : LB_ERR;
        return lb.cur >= 0 ? lb.cur : LB_ERR;
    case LB_SETSEL:
    {
        if (!MultiSel(hwnd))
            return LB_ERR;
        // The index is in lParam here and the new state in wParam. An index of -1 means all items,
        // and then the caret stays.
        const int i = static_cast<int>(lParam);
        if (i == -1)
        {
            for (Item& it : lb.items)
                it.selected = wParam != 0;
        }
        else if (!Valid(lb, i))
            return LB_ERR;
        else
        {
            lb.items[static_cast<size_t>(i)].selected = wParam != 0;
            lb.caret = i;
        }
        ListBoxRedraw(hwnd);
        return LB_OKAY;
    }
    case LB_GETSEL:
    {
        const int i = static_cast<int>(wParam);
        if (!Valid(lb, i))
            return LB_ERR;
        return IsSelected(hwnd, lb, i) ? 1 : 0;
    }
    case LB_GETSELCOUNT:
        if (!MultiSel(hwnd))
            return LB_ERR;
        return std::count_if(lb.items.begin(), lb.items.end(),
                             [](const Item& it) { return it.selected; });
    case LB_GETSELITEMS:
    {
        if (!MultiSel(hwnd))
            return LB_ERR;
        int* out = reinterpret_cast<int*>(lParam);
        const int room = static_cast<int>(wParam);
        int n = 0;
        // Fills the buffer in ascending order and stops when it is full; the answer is the number
        // written, 0 for a null buffer.
        for (int i = 0; i < Count(lb) && n < room && out != nullptr; ++i)
            if (lb.items[static_cast<size_t>(i)].selected)
                out[n++] = i;
        return n;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX:
    {
        if (!MultiSel(hwnd))
            return LB_ERR;
        int first = 0, last = 0;
        bool select = true;
        if (msg == LB_SELITEMRANGE)
        {
            // This message packs both ends into 16-bit halves; the extended one has a full integer
            // for each.
            first = LOWORD(static_cast<DWORD_PTR>(lParam));
            last = HIWORD(static_cast<DWORD_PTR>(lParam));
            select = wParam != 0;
        }
        else
        {
            first = static_cast<int>(wParam);
            last = static_cast<int>(lParam);
            // Reversed ends mean deselect: 7 and 3 clear items 3 to 7.
            if (first > last)
            {
                std::swap(first, last);
                select = false;
            }
        }
        // Parts of the range outside the list are skipped without an error.
        for (int i = std::max(0, first); i <= std::min(last, Count(lb) - 1); ++i)
            lb.items[static_cast<size_t>(i)].selected = select;
        ListBoxRedraw(hwnd);
        return LB_OKAY;
    }
    case LB_GETTEXT:
    {
        const int i = static_cast<int>(wParam);
        if (!Valid(lb, i) || lParam == 0)
            return LB_ERR;
        const Item& it = lb.items[static_cast<size_t>(i)];
        if (!HasStrings(hwnd))
        {
            // Without strings the caller gets the stored value itself, so the buffer must hold a
            // ULONG_PTR.
            std::memcpy(reinterpret_cast<void*>(lParam), &it.data, sizeof(it.data));
            return static_cast<LRESULT>(sizeof(it.data));
        }
        // The buffer must have room for the text and its terminating zero; the length returned
        // here and by LB_GETTEXTLEN leaves the zero out.
        std::memcpy(reinterpret_cast<char*>(lParam), it.text.c_str(), it.text.size() + 1);
        return static_cast<LRESULT>(it.text.size());
    }
    case LB_GETTEXTLEN:
    {
        const int i = static_cast<int>(wParam);
        if (!Valid(lb, i))
            return LB_ERR;
        return HasStrings(hwnd) ? static_cast<LRESULT>(lb.items[static_cast<size_t>(i)].text.size())
                                : static_cast<LRESULT>(sizeof(ULONG_PTR));
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING:
    {
        const char* s = reinterpret_cast<const char*>(lParam);
        if (s == nullptr)
            return LB_ERR;
        // Only LB_FINDSTRINGEXACT compares the whole text; the other two accept a prefix. wParam
        // is the item to search after.
        const int i = Find(hwnd, lb, static_cast<int>(wParam), s, msg == LB_FINDSTRINGEXACT);
        if (msg != LB_SELECTSTRING || i == LB_ERR)
            return i;
        if (MultiSel(hwnd))
            return LB_ERR;
        lb.cur = lb.caret = i;
        EnsureVisible(hwnd, lb, i);
        ListBoxRedraw(hwnd);
        return i;
    }
    case LB_GETTOPINDEX:
        return lb.top;
    case LB_SETTOPINDEX:
    {
        const int i = static_cast<int>(wParam);
        // Index 0 is accepted for an empty list, so a caller can reset the position without
        // checking the count.
        if (!Valid(lb, i) && !(i == 0 && Count(lb) == 0))
            return LB_ERR;
        // Near the end the item may not become the first row: of ten items with three to a page,
        // asking for 9 gives 7.
        lb.top = std::clamp(i, 0, MaxTop(hwnd, lb));
        ListBoxUpdateScrollBar(hwnd, lb);
        ListBoxRedraw(hwnd);
        return LB_OKAY;
    }
    case LB_GETITEMRECT:
    {
        const int i = static_cast<int>(wParam);
        // For an empty list index 0 gives the place of a first row with the shared height.
        if ((!Valid(lb, i) && !(i == 0 && Count(lb) == 0)) || lParam == 0)
            return LB_ERR;
        *reinterpret_cast<RECT*>(lParam) = ItemRect(hwnd, lb, i);
        return LB_OKAY;
    }
    case LB_GETITEMDATA:
    {
        const int i = static_cast<int>(wParam);
        if (!Valid(lb, i))
            return LB_ERR;
        return static_cast<LRESULT>(lb.items[static_cast<size_t>(i)].data);
    }
    case LB_SETITEMDATA:
    {
        const int i = static_cast<int>(wParam);
        if (!Valid(lb, i))
            return LB_ERR;
        lb.items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lParam);
        return LB_OKAY;
    }
    case LB_SETANCHORINDEX:
        if (!Valid(lb, static_cast<int>(wParam)))
            return LB_ERR;
        lb.anchor = static_cast<int>(wParam);
        return LB_OKAY;
    case LB_GETANCHORINDEX:
        return lb.anchor;
    case LB_SETCARETINDEX:
        if (!Valid(lb, static_cast<int>(wParam)))
            return LB_ERR;
        lb.caret = static_cast<int>(wParam);
        // In a single-selection list the caret and the selection move together, so this selects
        // the item as well.
        if (!MultiSel(hwnd))
            lb.cur = lb.caret;
        EnsureVisible(hwnd, lb, lb.caret);
        ListBoxRedraw(hwnd);
        return LB_OKAY;
    case LB_GETCARETINDEX:
        // A single-selection list answers its selected item, which is -1 when there is none.
        return MultiSel(hwnd) ? lb.caret : lb.cur;
    case LB_SETITEMHEIGHT:
    {
        const int h = LOWORD(static_cast<DWORD_PTR>(lParam));
        if (h <= 0 || h > 255)
            return LB_ERR;
        // Only lists with LBS_OWNERDRAWVARIABLE use the index; elsewhere the height applies to the
        // whole list and wParam is ignored.
        if (ListBoxStyle(hwnd) & LBS_OWNERDRAWVARIABLE)
        {
            if (!Valid(lb, static_cast<int>(wParam)))
                return LB_ERR;
            lb.items[wParam].height = h;
        }
        else
            lb.itemHeight = h;
        ListBoxUpdateScrollBar(hwnd, lb);
        ListBoxRedraw(hwnd);
        return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
        if (ListBoxStyle(hwnd) & LBS_OWNERDRAWVARIABLE)
            return Valid(lb, static_cast<int>(wParam)) ? ItemHeight(lb, static_cast<int>(wParam))
                                                       : LB_ERR;
        return lb.itemHeight;
    case LB_ITEMFROMPOINT:
    {
        bool outside = false;
        const int i = ItemAt(hwnd, lb, GET_Y_LPARAM(lParam), &outside);
        RECT c{};
        GetClientRect(hwnd, &c);
        const int x = GET_X_LPARAM(lParam);
        // ItemAt looks at y alone, so the horizontal test is added here. The answer has the
        // nearest item in the low word and 1 in the high word if the point is outside.
        outside = outside || x < c.left || x >= c.right;
        return MAKELONG(static_cast<WORD>(i), outside ? 1 : 0);
    }
    case LB_SETTABSTOPS:
        SetTabStops(hwnd, lb, static_cast<int>(wParam), reinterpret_cast<const int*>(lParam));
        ListBoxRedraw(hwnd);
        return TRUE;
    case LB_SETHORIZONTALEXTENT:
        lb.extent = std::max(0, static_cast<int>(wParam));
        // A smaller extent can leave the old offset too large; this call clamps it before the
        // redraw.
        ListBoxUpdateScrollBar(hwnd, lb);
        ListBoxRedraw(hwnd);
        return 0;
    case WM_HSCROLL:
    {
        RECT c{};
        GetClientRect(hwnd, &c);
        const int page = std::max<int>(1, c.right - c.left);
        int x = lb.xOffset;
        switch (LOWORD(wParam))
        {
        case SB_LINELEFT:
            x -= 8;
            break;
        case SB_LINERIGHT:
            x += 8;
            break;
        case SB_PAGELEFT:
            x -= page;
            break;
        case SB_PAGERIGHT:
            x += page;
            break;
        case SB_LEFT:
            x = 0;
            break;
        case SB_RIGHT:
            // More than the last valid offset; in a list with WS_HSCROLL the update below reduces
            // it to the extent less the client width.
            x = lb.extent;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            x = static_cast<short>(HIWORD(wParam));
            break;
        default:
            return 0;
        }
        lb.xOffset = x;
        ListBoxUpdateScrollBar(hwnd, lb);
        ListBoxRedraw(hwnd);
        return 0;
    }
    case LB_GETHORIZONTALEXTENT:
        return lb.extent;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
