/*
 * Handles the keyboard side of a dialog: focus moves, button clicks and commands. IsDialogMessage
 * is the entry point; it claims messages addressed to the dialog or its children, asks the
 * receiving control through WM_GETDLGCODE which keys it wants for itself, and then either acts on
 * the key or passes the message on for normal dispatch. Tab, arrow and mnemonic moves go through
 * FocusControl, so the dialog procedure carries out the change. Nothing is stored between calls:
 * focus, check marks and the default button are read from the windows each time.
 */
#include "dialog_internal.h"

#include <cctype>
#include <vector>

namespace win
{

namespace
{

// The message travels in lParam so that a control can answer for this one key; a null control
// gives 0, which claims no keys.
LRESULT DialogCode(HWND control, MSG* msg)
{
    return control != nullptr ? SendMessage(control, WM_GETDLGCODE, msg->wParam,
                                            reinterpret_cast<LPARAM>(msg))
                              : 0;
}

void Dispatch(MSG* msg)
{
    TranslateMessage(msg);
    DispatchMessage(msg);
}

bool DialogKeysUsable(HWND c)
{
    return IsWindowVisible(c) && IsWindowEnabled(c);
}

void FocusControl(HWND dialog, HWND to)
{
    if (to == nullptr)
        return;
    // WM_NEXTDLGCTL moves the focus the way the dialog does it (text
    // selected, default button shown).
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(to), TRUE);
}

bool IsAutoRadio(HWND control)
{
    return (GetWindowLong(control, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
           (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON);
}

// Tab into a group of radio buttons lands on the checked one.
HWND CheckedInGroup(HWND dialog, HWND to)
{
    if (to == nullptr || !(SendMessage(to, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) ||
        SendMessage(to, BM_GETCHECK, 0, 0) == BST_CHECKED)
        return to;
    // The group walk is circular, so coming back to the starting control means that no button in
    // the group is checked.
    for (HWND c = GetNextDlgGroupItem(dialog, to, FALSE); c != nullptr && c != to;
         c = GetNextDlgGroupItem(dialog, c, FALSE))
    {
        if ((SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
            SendMessage(c, BM_GETCHECK, 0, 0) == BST_CHECKED)
            return c;
    }
    return to;
}

// The "&x" letter of a control's text, lower-cased; 0 when none.
char MnemonicOf(HWND control)
{
    const int length = GetWindowTextLength(control);
    if (length <= 0)
        return 0;
    std::vector<char> text(static_cast<size_t>(length) + 1);
    GetWindowText(control, text.data(), length + 1);
    // Stops one short of the end, since a final '&' has no letter after it. "Save && E&xit" skips
    // the pair at 5 and 6, then finds '&' at 9 and gives 'x'.
    for (int i = 0; i + 1 < length; ++i)
    {
        if (text[static_cast<size_t>(i)] != '&')
            continue;
        const char next = text[static_cast<size_t>(i) + 1];
        if (next == '&')
        {
            ++i;
            continue;
        }
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, which accented ANSI letters can be.
        return static_cast<char>(std::tolower(static_cast<unsigned char>(next)));
    }
    return 0;
}

void AllControls(HWND parent, std::vector<HWND>* out)
{
    // Walks depth first in z-order. A WS_EX_CONTROLPARENT container is replaced by its children,
    // so the container itself is not in the list.
    for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    {
        if (GetWindowLong(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
            AllControls(c, out);
        else
            out->push_back(c);
    }
}

// A label (static text or group box) hands its mnemonic to the next control
// that can take the focus.
HWND AfterLabel(const std::vector<HWND>& controls, size_t label)
{
    // Does not wrap: a label with no usable control after it yields null.
    for (size_t i = label + 1; i < controls.size(); ++i)
    {
        const HWND c = controls[i];
        if (DialogKeysUsable(c) && !(SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_STATIC))
            return c;
    }
    return nullptr;
}

bool TryMnemonic(HWND dialog, char ch)
{
    const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Zero has to be refused here, because MnemonicOf returns 0 for a control without a mnemonic
    // and would match it.
    if (wanted == 0 || wanted == ' ')
        return false;
    std::vector<HWND> controls;
    AllControls(dialog, &controls);
    const size_t n = controls.size();
    if (n == 0)
        return false;
    // The search begins after the focused control, so pressing a shared letter again moves on to
    // the next match. With four controls and the focus at index 1 the order is 2, 3, 0, 1. A focus
    // outside the list leaves the start at 0.
    size_t start = 0;
    const HWND focus = GetFocus();
    for (size_t i = 0; i < n; ++i)
    {
        if (controls[i] == focus)
            start = i + 1;
    }
    for (size_t k = 0; k < n; ++k)
    {
        const size_t i = (start + k) % n;
        const HWND c = controls[i];
        if (!IsWindowVisible(c) || MnemonicOf(c) != wanted)
            continue;
        const LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
        // Labels are handled before the enabled test, so a disabled but visible label still passes
        // its letter on. When it has no target, the search goes on for another control with the
        // same letter.
        if (code & DLGC_STATIC)
        {
            const HWND target = AfterLabel(controls, i);
            if (target == nullptr)
                continue;
            FocusControl(dialog, target);
            return true;
        }
        if (!IsWindowEnabled(c))
            continue;
        FocusControl(dialog, c);
        if (code & DLGC_BUTTON)
            SendMessage(c, BM_CLICK, 0, 0);
        return true;
    }
    return false;
}

void PressDefault(HWND dialog, HWND focus, LRESULT focusCode)
{
    int id = IDOK;
    HWND button = nullptr;
    // Enter on a focused push button presses that button, not the dialog's default one.
    if (focus != nullptr && (focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
    {
        if (!IsWindowEnabled(focus))
            return;
        button = focus;
        id = GetDlgCtrlID(focus);
    }
    else
    {
        // The answer holds the id in the low word and DC_HASDEFID in the high word. Without that
        // mark the command goes out as IDOK with a null button handle.
        const LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
        if (HIWORD(def) == DC_HASDEFID)
        {
            id = LOWORD(def);
            button = GetDlgItem(dialog, id);
            if (button != nullptr && !IsWindowEnabled(button))
            {
                MessageBeep(0);
                return;
            }
        }
    }
    SendMessage(dialog, WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(button));
}

} // namespace

BOOL IsDialogMessage(HWND dialog, MSG* msg)
{
    // FALSE leaves the message to the caller's own loop. TRUE means it has been dealt with,
    // dispatched or not, and must not be dispatched again.
    if (msg == nullptr || dialog == nullptr || !IsWindow(dialog))
        return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
        return FALSE;
    const UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_CHAR && m != WM_SYSCHAR)
    {
        Dispatch(msg);
        return TRUE;
    }
    const HWND focus = GetFocus();
    // A focus outside the dialog counts as none, so Tab and arrow searches then start from null.
    const HWND target = (focus != nullptr && IsChild(dialog, focus)) ? focus : nullptr;
    // This asks the window the message is addressed to, which need not be the focused control in
    // target.
    const LRESULT code = DialogCode(msg->hwnd, msg);
    if (code & DLGC_WANTALLKEYS)
    {
        Dispatch(msg);
        return TRUE;
    }
    if (m == WM_KEYDOWN)
    {
        const int vk = static_cast<int>(msg->wParam);
        switch (vk)
        {
        case VK_TAB:
            // Leaving the switch leads to the Dispatch below it, so the control receives the key.
            if (code & DLGC_WANTTAB)
                break;
            FocusControl(dialog, CheckedInGroup(dialog, GetNextDlgTabItem(
                                                      dialog, target,
                                                      GetKeyState(VK_SHIFT) < 0 ? TRUE : FALSE)));
            // A key handled here skips TranslateMessage, so no WM_CHAR follows it.
            return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
        {
            if (code & DLGC_WANTARROWS)
                break;
            const BOOL previous = (vk == VK_LEFT || vk == VK_UP) ? TRUE : FALSE;
            const HWND next = GetNextDlgGroupItem(dialog, target, previous);
            // When the search finds nothing or comes back to the same control, no click is sent,
            // but the key still counts as handled.
            if (next != nullptr && next != target)
            {
                FocusControl(dialog, next);
                // Auto radio buttons follow the focus within their group.
                if (IsAutoRadio(next))
                    SendMessage(next, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN:
            // The code is asked for again because it must describe the focused control, not the
            // message's window.
            PressDefault(dialog, target, target != nullptr ? DialogCode(target, msg) : 0);
            return TRUE;
        case VK_ESCAPE:
        {
            const HWND cancel = GetDlgItem(dialog, IDCANCEL);
            // Escape works without a cancel button, sending IDCANCEL with a null handle; a
            // disabled cancel button swallows the key.
            if (cancel == nullptr || IsWindowEnabled(cancel))
                SendMessage(dialog, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<LPARAM>(cancel));
            return TRUE;
        }
        case VK_F1:
        {
            HELPINFO info;
            const HWND about = target != nullptr ? target : dialog;
            info.iCtrlId = target != nullptr ? GetDlgCtrlID(target) : 0;
            info.hItemHandle = about;
            info.dwContextId = 0;
            GetCursorPos(&info.MousePos);
            SendMessage(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            return TRUE;
        }
        default:
            break;
        }
        Dispatch(msg);
        return TRUE;
    }
    const char ch = static_cast<char>(msg->wParam);
    // Only WM_CHAR is held back for such controls. WM_SYSCHAR goes on to the mnemonic search, so
    // Alt with a letter still works from a text field.
    if (m == WM_CHAR && (code & DLGC_WANTCHARS))
    {
        Dispatch(msg);
        return TRUE;
    }
    if (TryMnemonic(dialog, ch))
        return TRUE;
    Dispatch(msg);
    return TRUE;
}

} // namespace win
