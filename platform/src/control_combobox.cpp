// The "ComboBox" control: an edit field (simple, drop-down) or a selection
// field (drop-down list) over a list box, which for the drop-down kinds is
// a popup shown below the field while the combo box holds the mouse.
#include "control_internal.h"

#include <algorithm>
#include <string>

namespace win
{
namespace
{

// Implements a combo box as one window procedure, ComboBoxProc, that coordinates an optional edit
// field and a list window through a Combo record attached to the box at WM_NCCREATE. Create builds
// the two inner windows, Layout places them, and Drop and CloseUp bracket the time a popup list is
// visible and the box holds the mouse. Keys arrive either at the box or at the edit field's
// replacement procedure, and both pass them to Key. Changes made in the list or edit come back as
// WM_COMMAND through FromChild, which refreshes the field and tells the parent in CBN_ codes. The
// current selection lives only in the list, so CurSel and ItemText ask for it each time.
constexpr int kListId = 1000;
constexpr int kEditId = 1001;

// State of one combo box, found from its window handle; the edit field reaches it through its
// parent.
struct Combo
{
    // Stays null for the drop-down list kind, so a null test also tells whether the box itself
    // draws the selection and takes the keys.
    HWND edit = nullptr;
    // A child of the box in the simple kind, otherwise a popup owned by the root window, which is
    // why the two are sized and destroyed differently.
    HWND list = nullptr;
    bool dropped = false;
    // Height of field and opened list together, taken from the height the box was created with;
    // Drop subtracts fieldHeight to find the room for the list.
    int droppedHeight = 100;
    int fieldHeight = 20;
    // A minimum only: the list is never narrower than the box, so 0 means "as wide as the box".
    int droppedWidth = 0;
    HFONT font = nullptr;
    // Covers the box and its edit field as one, so focus moving between them sends the parent no
    // focus notifications.
    bool focus = false;
    bool extendedUI = false;
    // Selection when the list opened, or -1 for none; CloseUp goes back to it on cancel.
    int selAtDrop = -1;
    // Set while ShowSelection writes the edit text, so that FromChild does not report the change
    // as typing.
    bool settingText = false;
    // Set while Create shrinks the box, to hold back the Layout call in WM_SIZE until everything
    // is in place.
    bool resizing = false;
};

DWORD Style(HWND hwnd)
{
    return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
}
// The kind is a number in the low two style bits, not a set of flags: simple is 1, drop-down 2 and
// drop-down list 3. It must be compared whole, since testing the simple bit alone would also match
// 3. A box with neither of the tested kinds behaves as a drop-down with an edit field.
DWORD Kind(HWND hwnd)
{
    return Style(hwnd) & 3;
}
bool Simple(HWND hwnd)
{
    return Kind(hwnd) == CBS_SIMPLE;
}
bool DropList(HWND hwnd)
{
    return Kind(hwnd) == CBS_DROPDOWNLIST;
}

int ButtonWidth()
{
    return GetSystemMetrics(SM_CXVSCROLL);
}

RECT ClientRectOf(HWND hwnd)
{
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}

// With a client width of 120, a scroll bar width of 17 and a field height of 24, the button is
// {101, 2, 118, 22}, leaving a 2 pixel border around it.
RECT ButtonRect(HWND hwnd, const Combo& c)
{
    const RECT r = ClientRectOf(hwnd);
    return RECT{r.right - 2 - ButtonWidth(), 2, r.right - 2, c.fieldHeight - 2};
}

// Returns an empty string when the list rejects the index, which it signals with a negative
// length.
std::string ItemText(const Combo& c, int i)
{
    const LRESULT n = SendMessage(c.list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n < 0)
        return {};
    // LB_GETTEXT also writes a terminating zero, so the buffer needs one more byte than the
    // length; the resize below cuts it off again.
    std::string s(static_cast<size_t>(n) + 1, '\0');
    SendMessage(c.list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
}

int CurSel(const Combo& c)
{
    return static_cast<int>(SendMessage(c.list, LB_GETCURSEL, 0, 0));
}

// The field shows the selected item.
void ShowSelection(HWND hwnd, Combo& c)
{
    if (c.edit != nullptr)
    {
        const int i = CurSel(c);
        c.settingText = true;
        // The temporary string lives until the end of this full expression, so its c_str() stays
        // valid throughout the SetWindowText call. Moving the pointer into a variable first would
        // leave it dangling.
        SetWindowText(c.edit, i >= 0 ? ItemText(c, i).c_str() : "");
        c.settingText = false;
        // Selects the whole text, so that the next typed character replaces it.
        SendMessage(c.edit, EM_SETSEL, 0, -1);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Places the edit inside the field and, for the simple kind, the list below it. A popup list is
// left alone because Drop positions it in screen coordinates each time it opens.
void Layout(HWND hwnd, Combo& c)
{
    const RECT r = ClientRectOf(hwnd);
    const int width = r.right - r.left;
    if (c.edit != nullptr)
    {
        // The edit stops short of the button where there is one: a width of 120 and a button of 17
        // give a right edge of 101 and an edit 99 wide.
        const int right = Simple(hwnd) ? width - 2 : width - 2 - ButtonWidth();
        MoveWindow(c.edit, 2, 2, std::max(0, right - 2), std::max(0, c.fieldHeight - 4), TRUE);
    }
    if (Simple(hwnd) && c.list != nullptr)
        MoveWindow(c.list, 0, c.fieldHeight, width, std::max(0, (r.bottom - r.top) - c.fieldHeight),
                   TRUE);
}

void Drop(HWND hwnd, Combo& c);
void CloseUp(HWND hwnd, Combo& c, bool accept);

// Opens the popup list; does nothing when it is already open or the kind is simple.
void Drop(HWND hwnd, Combo& c)
{
    if (c.dropped || Simple(hwnd) || c.list == nullptr)
        return;
    // Sent before the list is measured, so a parent that fills the list in its CBN_DROPDOWN
    // handler gets a popup sized for the new items. The handler may also destroy the box, hence
    // the check that follows.
    detail::NotifyCommand(hwnd, CBN_DROPDOWN);
    if (!IsWindow(hwnd))
        return;
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    const int count = static_cast<int>(SendMessage(c.list, LB_GETCOUNT, 0, 0));
    const int itemHeight = static_cast<int>(SendMessage(c.list, LB_GETITEMHEIGHT, 0, 0));
    // An empty list still gets the height of one row, and the extra 2 pixels are for the border.
    // Three items of 16 pixels want 50; with a dropped height of 100 and a field of 24 the room is
    // 76, so the list is 50 high. Ten items want 162 and are cut to 76.
    const int wanted = std::max(1, count) * std::max(1, itemHeight) + 2;
    const int room = std::max(itemHeight + 2, c.droppedHeight - c.fieldHeight);
    const int width = std::max<int>(c.droppedWidth, wr.right - wr.left);
    c.selAtDrop = CurSel(c);
    // Set before the mouse is captured, so that messages arriving from then on already see the
    // list as open.
    c.dropped = true;
    // SWP_NOACTIVATE keeps activation and the keyboard focus where they are; the box or its edit
    // goes on receiving the keys.
    SetWindowPos(c.list, HWND_TOP, wr.left, wr.bottom, width, std::min(wanted, room),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Moves the caret to the selected item, which also scrolls it into view in a long list.
    if (c.selAtDrop >= 0)
        SendMessage(c.list, LB_SETCARETINDEX, static_cast<WPARAM>(c.selAtDrop), 0);
    // With the mouse captured, presses outside the box reach it too, which is how DroppedMouse can
    // close the list on them.
    SetCapture(hwnd);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Closes the popup, keeping the list's current selection if accept is true and otherwise restoring
// the one from when it opened. The parent hears CBN_SELENDOK or CBN_SELENDCANCEL first and
// CBN_CLOSEUP after it.
void CloseUp(HWND hwnd, Combo& c, bool accept)
{
    if (!c.dropped)
        return;
    // Must come before ReleaseCapture: that call sends WM_CAPTURECHANGED back to this box, whose
    // handler would otherwise call CloseUp again as a cancel.
    c.dropped = false;
    ShowWindow(c.list, SW_HIDE);
    if (GetCapture() == hwnd)
        ReleaseCapture();
    const int before = c.selAtDrop;
    // Arrow keys move the real selection while the list is open, so a cancel has to undo it. A
    // saved value of -1 clears the selection, and ShowSelection then empties the edit.
    if (!accept && CurSel(c) != before)
    {
        SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(before), 0);
        ShowSelection(hwnd, c);
    }
    detail::NotifyCommand(hwnd, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
    // Either notification may lead the parent to destroy the box, so the handle is tested again
    // before each further use.
    if (IsWindow(hwnd))
        detail::NotifyCommand(hwnd, CBN_CLOSEUP);
    if (IsWindow(hwnd))
        InvalidateRect(hwnd, nullptr, FALSE);
}

// Keys the combo box handles for itself and for its edit field; false
// when the key is not one of them.
bool Key(HWND hwnd, Combo& c, int vk, bool alt)
{
    // F4 and Alt with Up or Down open or close the list. Alt+F4 is left out so it can still close
    // the window. With the extended interface a plain Down opens the list, but once open it moves
    // the selection as usual.
    const bool toggle = (vk == VK_F4 && !alt) || (alt && (vk == VK_DOWN || vk == VK_UP)) ||
                        (c.extendedUI && vk == VK_DOWN && !c.dropped);
    if (toggle && !Simple(hwnd))
    {
        if (c.dropped)
            CloseUp(hwnd, c, true);
        else
            Drop(hwnd, c);
        return true;
    }
    if (alt)
        return false;
    switch (vk)
    {
    case VK_RETURN:
        if (!c.dropped)
            return false;
        CloseUp(hwnd, c, true);
        return true;
    case VK_ESCAPE:
        if (!c.dropped)
            return false;
        CloseUp(hwnd, c, false);
        return true;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        // The list does the moving; when it reports LBN_SELCHANGE, FromChild updates the field and
        // notifies the parent. This works with the list closed as well.
        SendMessage(c.list, WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
        return true;
    case VK_HOME:
    case VK_END:
        // With an edit field, Home and End belong to its text caret; only a drop-down list uses
        // them to move through the items.
        if (c.edit != nullptr)
            return false;
        SendMessage(c.list, WM_KEYDOWN, static_cast<WPARAM>(vk), 0);
        return true;
    default:
        return false;
    }
}

Combo* StateOfChild(HWND child)
{
    const HWND combo = GetParent(child);
    return combo != nullptr ? detail::ControlState<Combo>(combo) : nullptr;
}

// The edit field of a combo box: the combo box takes the keys it uses.
LRESULT ComboEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const HWND combo = GetParent(hwnd);
    Combo* c = StateOfChild(hwnd);
    if (c != nullptr)
    {
        switch (msg)
        {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (Key(combo, *c, static_cast<int>(wParam), msg == WM_SYSKEYDOWN))
                return 0;
            break;
        case WM_CHAR:
            if ((wParam == '\r' || wParam == 0x1B) && c->dropped)
                return 0;
            break;
        case WM_GETDLGCODE:
        {
            LRESULT code = detail::EditProc(hwnd, msg, wParam, lParam);
            // While the list is open, Enter and Escape must reach Key to accept or cancel; without
            // this flag a dialog would take them for its default and cancel buttons.
            if (c->dropped)
                code |= DLGC_WANTALLKEYS;
            return code;
        }
        default:
            break;
        }
    }
    return detail::EditProc(hwnd, msg, wParam, lParam);
}

void Paint(HWND hwnd, Combo& c)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr)
        return;
    const RECT r = ClientRectOf(hwnd);
    // Only the field strip is painted here; in the simple kind the area below belongs to the list
    // window.
    const RECT field{r.left, r.top, r.right, r.top + c.fieldHeight};
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    HBRUSH brush =
        detail::ControlBrush(hwnd, hdc, WM_CTLCOLOREDIT, enabled ? COLOR_WINDOW : COLOR_BTNFACE);
    FillRect(hdc, &field, brush);
    detail::DrawEdge3D(hdc, field, false);
    if (!Simple(hwnd))
    {
        const RECT b = ButtonRect(hwnd, c);
        detail::FillSolid(hdc, b, GetSysColor(COLOR_BTNFACE));
        detail::DrawEdge3D(hdc, b, !c.dropped);
        detail::DrawArrowGlyph(hdc, b, 'd', GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
    if (DropList(hwnd))
    {
        const RECT b = ButtonRect(hwnd, c);
        const RECT text{3, 3, b.left - 1, c.fieldHeight - 3};
        const int i = CurSel(c);
        // The field loses its highlight while the list is open, since the list then shows the
        // selection.
        const bool highlight = c.focus && !c.dropped;
        if (highlight)
            detail::FillSolid(hdc, text, GetSysColor(COLOR_HIGHLIGHT));
        if (Style(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))
        {
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_COMBOBOX;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            // With nothing selected this is -1 converted to unsigned, and the parent is still
            // asked to draw, so its handler must accept an item that does not exist.
            dis.itemID = static_cast<UINT>(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0u);
            dis.hwndItem = hwnd;
            dis.hDC = hdc;
            dis.rcItem = text;
            dis.itemData = i >= 0 ? static_cast<ULONG_PTR>(SendMessage(c.list, LB_GETITEMDATA,
                                                                       static_cast<WPARAM>(i), 0))
                                  : 0;
            if (const HWND target = detail::NotifyTarget(hwnd))
                SendMessage(target, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID),
                            reinterpret_cast<LPARAM>(&dis));
        }
        else if (i >= 0)
        {
            SelectObject(hdc, detail::ControlFont(c.font));
            SetBkMode(hdc, TRANSPARENT);
            SetTextColor(hdc, highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                        : GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
            const std::string s = ItemText(c, i);
            const int h = detail::UiTextHeight(hdc);
            SaveDC(hdc);
            // Keeps long text from running into the button; the saved state is restored so that
            // the clip does not outlast the text.
            IntersectClipRect(hdc, text.left, text.top, text.right, text.bottom);
            TextOutA(hdc, text.left + 2, text.top + (text.bottom - text.top - h) / 2, s.data(),
                     static_cast<int>(s.size()));
            RestoreDC(hdc, -1);
        }
        if (highlight)
            detail::FocusRect(hdc, text);
    }
    EndPaint(hwnd, &ps);
}

// Builds the list and edit to match the box's styles, then shrinks a drop-down box to its field.
// The list comes first, and Layout runs last because it needs the final size and both windows.
void Create(HWND hwnd, Combo& c, const CREATESTRUCT* cs)
{
    c.fieldHeight = detail::FontHeight(hwnd, c.font) + 8;
    // For the drop-down kinds the height asked for at creation includes the opened list, so it is
    // saved before the box is shrunk below.
    c.droppedHeight = cs != nullptr ? cs->cy : 100;
    const DWORD style = Style(hwnd);
    DWORD lbs = LBS_COMBOBOX | LBS_NOTIFY | WS_VSCROLL | WS_BORDER;
    if (style & CBS_SORT)
        lbs |= LBS_SORT;
    if (style & CBS_OWNERDRAWFIXED)
        lbs |= LBS_OWNERDRAWFIXED;
    if (style & CBS_OWNERDRAWVARIABLE)
        lbs |= LBS_OWNERDRAWVARIABLE;
    if (style & CBS_HASSTRINGS)
        lbs |= LBS_HASSTRINGS;
    if (style & CBS_DISABLENOSCROLL)
        lbs |= LBS_DISABLENOSCROLL;
    const RECT r = ClientRectOf(hwnd);
    if (Simple(hwnd))
        c.list = CreateWindowEx(0, detail::kComboListClass, "", WS_CHILD | WS_VISIBLE | lbs, 0,
                                c.fieldHeight, r.right, std::max<LONG>(0, r.bottom - c.fieldHeight),
                                hwnd, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(kListId)),
                                nullptr, nullptr);
    else
        c.list = CreateWindowEx(WS_EX_TOOLWINDOW, detail::kComboListClass, "", WS_POPUP | lbs, 0, 0,
                                r.right, 10, GetAncestor(hwnd, GA_ROOT), nullptr, nullptr, nullptr);
    if (c.list != nullptr)
        SendMessage(c.list, detail::LBM_SETCOMBO, reinterpret_cast<WPARAM>(hwnd), 0);
    if (!DropList(hwnd))
    {
        DWORD es = WS_CHILD | WS_VISIBLE;
        if (style & CBS_AUTOHSCROLL)
            es |= ES_AUTOHSCROLL;
        if (style & CBS_UPPERCASE)
            es |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE)
            es |= ES_LOWERCASE;
        // The window name becomes the initial edit text, unless it is null or a resource number in
        // place of a pointer. The 10 by 10 size is provisional; Layout sets the real one.
        c.edit = CreateWindowEx(
            0, WC_EDIT,
            cs != nullptr && cs->lpszName != nullptr && !IS_INTRESOURCE(cs->lpszName) ? cs->lpszName
                                                                                      : "",
            es, 2, 2, 10, 10, hwnd, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(kEditId)),
            nullptr, nullptr);
        if (c.edit != nullptr)
            SetWindowLongPtr(c.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc));
    }
    if (!Simple(hwnd))
    {
        RECT wr{};
        GetWindowRect(hwnd, &wr);
        const RECT cr = ClientRectOf(hwnd);
        // Height of the borders outside the client area. It is added to the field height because
        // SetWindowPos takes the size of the whole window.
        const int frame = (wr.bottom - wr.top) - (cr.bottom - cr.top);
        c.resizing = true;
        SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, c.fieldHeight + frame,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        c.resizing = false;
    }
    Layout(hwnd, c);
}

// Turns notifications of the inner windows into those of a combo box. On a selection change the
// field is updated before the parent is told, so a handler that reads the text gets the new item.
void FromChild(HWND hwnd, Combo& c, WPARAM wParam, LPARAM lParam)
{
    const HWND child = reinterpret_cast<HWND>(lParam);
    const WORD code = HIWORD(wParam);
    if (child == c.list)
    {
        if (code == LBN_SELCHANGE)
        {
            ShowSelection(hwnd, c);
            detail::NotifyCommand(hwnd, CBN_SELCHANGE);
        }
        else if (code == LBN_DBLCLK)
            detail::NotifyCommand(hwnd, CBN_DBLCLK);
        return;
    }
    if (child == c.edit && !c.settingText)
    {
        switch (code)
        {
        case EN_CHANGE:
            detail::NotifyCommand(hwnd, CBN_EDITCHANGE);
            break;
        case EN_UPDATE:
            detail::NotifyCommand(hwnd, CBN_EDITUPDATE);
            break;
        case EN_SETFOCUS:
            if (!c.focus)
            {
                c.focus = true;
                detail::NotifyCommand(hwnd, CBN_SETFOCUS);
            }
            break;
        case EN_KILLFOCUS:
        {
            const HWND now = GetFocus();
            // Focus going to the box or its list is still inside the control; only a move
            // elsewhere cancels an open list and reports CBN_KILLFOCUS.
            if (now != hwnd && now != c.list && c.focus)
            {
                c.focus = false;
                CloseUp(hwnd, c, false);
                detail::NotifyCommand(hwnd, CBN_KILLFOCUS);
            }
            break;
        }
        default:
            break;
        }
    }
}

// A mouse message while the list is down and the combo box holds the mouse.
void DroppedMouse(HWND hwnd, Combo& c, UINT msg, LPARAM lParam)
{
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    POINT inList = pt;
    // Captured mouse messages come in the box's client coordinates, so the point is converted
    // before it is tested against the list.
    MapWindowPoints(hwnd, c.list, &inList, 1);
    const RECT lr = ClientRectOf(c.list);
    const bool overList = detail::RectContains(lr, inList);
    if (msg == WM_MOUSEMOVE)
    {
        if (overList)
        {
            const LRESULT hit =
                SendMessage(c.list, LB_ITEMFROMPOINT, 0, MAKELPARAM(inList.x, inList.y));
            // LB_ITEMFROMPOINT returns the item index in the low word and a nonzero high word when
            // the point is outside. Hovering moves only the caret, not the selection, so the field
            // does not change.
            if (HIWORD(static_cast<DWORD_PTR>(hit)) == 0)
                SendMessage(c.list, LB_SETCARETINDEX, LOWORD(static_cast<DWORD_PTR>(hit)), 0);
        }
        return;
    }
    // An item is chosen on release, not on press. A release off the list is ignored, otherwise
    // letting go of the click that opened the list would close it at once.
    if (msg == WM_LBUTTONUP)
    {
        if (overList)
        {
            const LRESULT hit =
                SendMessage(c.list, LB_ITEMFROMPOINT, 0, MAKELPARAM(inList.x, inList.y));
            if (HIWORD(static_cast<DWORD_PTR>(hit)) == 0)
            {
                const int i = LOWORD(static_cast<DWORD_PTR>(hit));
                const bool changed = i != c.selAtDrop;
                SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
                ShowSelection(hwnd, c);
                CloseUp(hwnd, c, true);
                // Setting the selection by message makes a list box send no LBN_SELCHANGE, so the
                // box reports the change itself, and only if it differs from the selection at
                // opening. The parent may have destroyed the box during CloseUp.
                if (changed && IsWindow(hwnd))
                    detail::NotifyCommand(hwnd, CBN_SELCHANGE);
            }
        }
        return;
    }
    // A press anywhere but the list closes it.
    if (!overList)
        CloseUp(hwnd, c, false);
}

// Passes owner-draw requests from the list to the parent, rewriting the control type and id so
// that they appear to come from a combo box. The structure is changed in place and sent on by
// pointer, so what the parent fills in, such as a measured height, gets back to the list.
LRESULT ForwardToParent(HWND hwnd, UINT msg, WPARAM, LPARAM lParam)
{
    const HWND target = detail::NotifyTarget(hwnd);
    if (target == nullptr)
        return 0;
    const UINT id = static_cast<UINT>(GetDlgCtrlID(hwnd));
    switch (msg)
    {
    case WM_DRAWITEM:
    {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        d->CtlType = ODT_COMBOBOX;
        d->CtlID = id;
        break;
    }
    case WM_MEASUREITEM:
    {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        m->CtlType = ODT_COMBOBOX;
        m->CtlID = id;
        break;
    }
    case WM_COMPAREITEM:
    {
        auto* m = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam);
        m->CtlType = ODT_COMBOBOX;
        m->CtlID = id;
        m->hwndItem = hwnd;
        break;
    }
    case WM_DELETEITEM:
    {
        auto* m = reinterpret_cast<DELETEITEMSTRUCT*>(lParam);
        m->CtlType = ODT_COMBOBOX;
        m->CtlID = id;
        m->hwndItem = hwnd;
        break;
    }
    default:
        break;
    }
    return SendMessage(target, msg, id, lParam);
}

// Maps the messages whose parameters and results mean the same for a list box, so they can be
// forwarded unchanged. 0 means there is no such counterpart, and ComboBoxProc then handles the
// message itself.
UINT ListMessage(UINT msg)
{
    switch (msg)
    {
    case CB_ADDSTRING:
        return LB_ADDSTRING;
    case CB_INSERTSTRING:
        return LB_INSERTSTRING;
    case CB_DELETESTRING:
        return LB_DELETESTRING;
    case CB_GETCOUNT:
        return LB_GETCOUNT;
    case CB_GETCURSEL:
        return LB_GETCURSEL;
    case CB_GETLBTEXT:
        return LB_GETTEXT;
    case CB_GETLBTEXTLEN:
        return LB_GETTEXTLEN;
    case CB_FINDSTRING:
        return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT:
        return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA:
        return LB_GETITEMDATA;
    case CB_SETITEMDATA:
        return LB_SETITEMDATA;
    case CB_GETTOPINDEX:
        return LB_GETTOPINDEX;
    case CB_SETTOPINDEX:
        return LB_SETTOPINDEX;
    default:
        return 0;
    }
}

} // namespace

LRESULT detail::ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE)
    {
        // The scroll bar styles belong to the list, not to the box itself.
        const LONG_PTR style = GetWindowLongPtr(hwnd, GWL_STYLE);
        SetWindowLongPtr(hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VSCROLL | WS_HSCROLL));
        AttachControlState<Combo>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    Combo* state = ControlState<Combo>(hwnd);
    // Messages that arrive before WM_NCCREATE has attached the state, or after WM_NCDESTROY has
    // detached it, get default handling.
    if (state == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    Combo& c = *state;
    if (const UINT lbMsg = ListMessage(msg); lbMsg != 0)
        return c.list != nullptr ? SendMessage(c.list, lbMsg, wParam, lParam) : CB_ERR;
    switch (msg)
    {
    case WM_CREATE:
        Create(hwnd, c, reinterpret_cast<const CREATESTRUCT*>(lParam));
        return 0;
    case WM_DESTROY:
        // A child list is destroyed along with the box, but a popup is not a child and has to be
        // destroyed here.
        if (c.list != nullptr && !Simple(hwnd))
            DestroyWindow(c.list);
        c.list = nullptr;
        return 0;
    case WM_NCDESTROY:
        DetachControlState<Combo>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        // Claims the background as erased; Paint fills the field itself, which avoids flicker.
        return 1;
    case WM_PAINT:
        Paint(hwnd, c);
        return 0;
    case WM_SIZE:
        if (!c.resizing)
            Layout(hwnd, c);
        return 0;
    case WM_SETFONT:
        c.font = reinterpret_cast<HFONT>(wParam);
        if (c.edit != nullptr)
            SendMessage(c.edit, WM_SETFONT, wParam, lParam);
        if (c.list != nullptr)
            SendMessage(c.list, WM_SETFONT, wParam, lParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(c.font);
    case WM_ENABLE:
        if (c.edit != nullptr)
            EnableWindow(c.edit, wParam != 0);
        if (c.list != nullptr)
            EnableWindow(c.list, wParam != 0);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_GETDLGCODE:
    {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (c.dropped)
            code |= DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETFOCUS:
        // Focus is handed on to the edit, whose EN_SETFOCUS makes FromChild set the focus flag and
        // notify the parent; doing it here too would be redundant.
        if (c.edit != nullptr)
        {
            SetFocus(c.edit);
            SendMessage(c.edit, EM_SETSEL, 0, -1);
            return 0;
        }
        if (!c.focus)
        {
            c.focus = true;
            NotifyCommand(hwnd, CBN_SETFOCUS);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KILLFOCUS:
    {
        const HWND now = reinterpret_cast<HWND>(wParam);
        // Handing focus to its own edit in WM_SETFOCUS makes the box lose it; that is not a loss
        // for the control as a whole.
        if (c.edit != nullptr && (now == c.edit || now == hwnd))
            return 0;
        if (c.focus)
        {
            CloseUp(hwnd, c, false);
            c.focus = false;
            NotifyCommand(hwnd, CBN_KILLFOCUS);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (Key(hwnd, c, static_cast<int>(wParam), msg == WM_SYSKEYDOWN))
            return 0;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CHAR:
        // Lets the list find an item by its typed first character, since the drop-down list kind
        // has no edit to type into.
        if (DropList(hwnd) && c.list != nullptr)
            SendMessage(c.list, WM_CHAR, wParam, lParam);
        return 0;
    case WM_COMMAND:
        FromChild(hwnd, c, wParam, lParam);
        return 0;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
        return ForwardToParent(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    {
        if (c.dropped)
        {
            // A double click is passed on as a plain press, so a quick second click on the field
            // closes the open list.
            DroppedMouse(hwnd, c, WM_LBUTTONDOWN, lParam);
            return 0;
        }
        if (Simple(hwnd))
            return 0;
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (GetFocus() != hwnd && (c.edit == nullptr || GetFocus() != c.edit))
            SetFocus(hwnd);
        // A drop-down list opens from a click anywhere on it, the kind with an edit only from its
        // button.
        if (DropList(hwnd) || RectContains(ButtonRect(hwnd, c), pt))
            Drop(hwnd, c);
        return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        if (c.dropped)
            DroppedMouse(hwnd, c, msg, lParam);
        return 0;
    case WM_CAPTURECHANGED:
        // lParam is the window gaining the mouse. If another window takes it, the list could no
        // longer see outside clicks, so it is closed as a cancel.
        if (c.dropped && reinterpret_cast<HWND>(lParam) != hwnd)
            CloseUp(hwnd, c, false);
        return 0;
    case WM_SETTEXT:
        if (c.edit != nullptr)
            return SendMessage(c.edit, WM_SETTEXT, wParam, lParam);
        else
        {
            const char* s = reinterpret_cast<const char*>(lParam);
            // Without an edit, setting the text selects the item that matches it exactly,
            // searching from the top. No match gives LB_ERR, which is -1 and clears the selection.
            const LRESULT i = s != nullptr ? SendMessage(c.list, LB_FINDSTRINGEXACT,
                                                         static_cast<WPARAM>(-1), lParam)
                                           : LB_ERR;
            SendMessage(c.list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
            DefWindowProc(hwnd, msg, wParam, lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return i >= 0 ? TRUE : CB_ERR;
        }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    {
        if (c.edit != nullptr)
            return SendMessage(c.edit, msg, wParam, lParam);
        const int i = CurSel(c);
        const std::string s = i >= 0 ? ItemText(c, i) : std::string();
        if (msg == WM_GETTEXTLENGTH)
            return static_cast<LRESULT>(s.size());
        char* buffer = reinterpret_cast<char*>(lParam);
        // A size of 0 has to be caught here, because subtracting 1 from it below would wrap to a
        // huge unsigned value.
        if (buffer == nullptr || wParam == 0)
            return 0;
        // The size includes the terminating zero: "Apple" with a size of 4 is copied as "App" and
        // returns 3.
        const size_t n = std::min(s.size(), static_cast<size_t>(wParam) - 1);
        s.copy(buffer, n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case CB_RESETCONTENT:
        SendMessage(c.list, LB_RESETCONTENT, 0, 0);
        ShowSelection(hwnd, c);
        return CB_OKAY;
    case CB_SETCURSEL:
    {
        const LRESULT r = SendMessage(c.list, LB_SETCURSEL, wParam, 0);
        ShowSelection(hwnd, c);
        return r;
    }
    case CB_SELECTSTRING:
    {
        const LRESULT r = SendMessage(c.list, LB_SELECTSTRING, wParam, lParam);
        // When nothing matches, the field keeps its present text.
        if (r != LB_ERR)
            ShowSelection(hwnd, c);
        return r;
    }
    case CB_SHOWDROPDOWN:
        if (wParam)
            Drop(hwnd, c);
        else
            CloseUp(hwnd, c, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return c.dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT:
        if (lParam != 0)
        {
            RECT wr{};
            GetWindowRect(hwnd, &wr);
            // Reports the full configured height, even where Drop would show a shorter list
            // because there are few items.
            wr.bottom = wr.top + std::max(c.droppedHeight, c.fieldHeight);
            wr.right = wr.left + std::max<int>(c.droppedWidth, wr.right - wr.left);
            *reinterpret_cast<RECT*>(lParam) = wr;
        }
        return TRUE;
    case CB_LIMITTEXT:
        return c.edit != nullptr ? SendMessage(c.edit, EM_LIMITTEXT, wParam, 0) : CB_ERR;
    case CB_GETEDITSEL:
        return c.edit != nullptr ? SendMessage(c.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
        if (c.edit == nullptr)
            return CB_ERR;
        // The two ends are packed as 16-bit values and must be sign-extended, so that 0xFFFF
        // arrives as -1, which the edit takes as "to the end" or "no selection".
        SendMessage(c.edit, EM_SETSEL,
                    static_cast<WPARAM>(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam)))),
                    static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam))));
        return TRUE;
    case CB_SETITEMHEIGHT:
        // Index -1 means the field rather than a list item. A height of 18 is stored as 24 and
        // read back as 18 by CB_GETITEMHEIGHT; 0 is raised to 4 and stored as 10.
        if (static_cast<int>(wParam) == -1)
        {
            c.fieldHeight = std::clamp(static_cast<int>(lParam), 4, 255) + 6;
            Layout(hwnd, c);
            return CB_OKAY;
        }
        return SendMessage(c.list, LB_SETITEMHEIGHT, wParam, lParam);
    case CB_GETITEMHEIGHT:
        if (static_cast<int>(wParam) == -1)
            return c.fieldHeight - 6;
        return SendMessage(c.list, LB_GETITEMHEIGHT, wParam, 0);
    case CB_SETEXTENDEDUI:
        c.extendedUI = wParam != 0;
        return CB_OKAY;
    case CB_GETEXTENDEDUI:
        return c.extendedUI ? TRUE : FALSE;
    case CB_SETDROPPEDWIDTH:
        c.droppedWidth = static_cast<int>(wParam);
        return c.droppedWidth;
    case CB_GETDROPPEDWIDTH:
    {
        RECT wr{};
        GetWindowRect(hwnd, &wr);
        return std::max<int>(c.droppedWidth, wr.right - wr.left);
    }
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

} // namespace win
