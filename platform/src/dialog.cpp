/*
 * Builds dialog windows from parsed templates, runs the modal loop and supplies the default dialog
 * behaviour and the item helpers. Creation works out a font and base units, makes the window and
 * its controls, sends WM_INITDIALOG and gives out the first focus. Per-dialog state sits in one
 * map keyed by window handle: it is entered once the window exists and erased when DefDlgProc gets
 * WM_NCDESTROY. A modal dialog ends by a flag: EndDialog sets it, and the loop in
 * DialogBoxIndirectParam sees it, destroys the window and returns the stored result.
 */
#include "dialog_internal.h"
#include "screen.h"
#include "ui_draw.h"
#include "window_internal.h"

#include "win/errors.h"
#include "win/files.h"
#include "win/resource.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <strings.h>
#include <unordered_map>

namespace win
{

namespace
{

constexpr const char* kDialogClass = "#32770";

// What the layer remembers for a dialog between its creation and WM_NCDESTROY.
struct DialogState
{
    HFONT font = nullptr;
    // False for a stock font, which must not be deleted with the dialog.
    bool ownsFont = false;
    // Pixels per 4 horizontal and per 8 vertical dialog units, measured from the dialog's font.
    int baseX = 0;
    int baseY = 0;
    // The button Enter presses when no push button has the focus. IDOK holds until a default push
    // button is found in the template or DM_SETDEFID changes it.
    WORD defId = IDOK;
    bool modal = false;
    // Set by EndDialog, possibly as early as WM_INITDIALOG, so the modal code tests it before
    // showing the dialog as well as in its loop.
    bool ended = false;
    INT_PTR result = 0;
    // The answer a modal dialog gives when there is no screen and its message queue has run empty.
    INT_PTR idleResult = IDCANCEL;
    HWND owner = nullptr;
    // True only while this dialog holds its owner disabled. An owner that was already disabled
    // stays so afterwards, which nested modal dialogs depend on.
    bool ownerWasEnabled = false;
    // The control that gets the focus back when the dialog is activated again. It may have been
    // destroyed, hidden or disabled since, so it is checked before use.
    HWND lastFocus = nullptr;
};

// The map is unordered but node based: a pointer to a state stays valid while other dialogs are
// added, and goes bad once its own entry is erased.
std::unordered_map<HWND, DialogState>& Dialogs()
{
    static std::unordered_map<HWND, DialogState> dialogs;
    return dialogs;
}

// Gives null for a window that is no dialog or no longer exists. Callers look the state up again
// after sending messages, since a handler may have destroyed the dialog.
DialogState* StateOf(HWND hwnd)
{
    auto& all = Dialogs();
    const auto it = all.find(hwnd);
    return it == all.end() || !IsWindow(hwnd) ? nullptr : &it->second;
}

// Guards the function and its context as a pair, so that one is not read together with the other's
// older value.
std::mutex gTranslatorMutex;
DialogTextTranslator gTranslator = nullptr;
void* gTranslatorContext = nullptr;

// Average width of the letters and the cell height, as dialog base units are defined.
void BaseUnitsOf(HFONT font, int* x, int* y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size{};
    GetTextExtentPoint32A(dc, kLetters, 52, &size);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    // The 52 letters are averaged with rounding: a total of 364 pixels gives 364 / 26 = 14, then
    // (14 + 1) / 2 = 7. At least 1 is returned, so a font that measures as nothing does not
    // collapse the dialog to zero size.
    DeleteDC(dc);
    *x = std::max(1, static_cast<int>((size.cx / 26 + 1) / 2));
    *y = std::max(1, static_cast<int>(tm.tmHeight));
}

// Scales with halves rounded away from zero, on both sides alike: 50 * 7 / 4 is 87.5 and gives 88,
// and -50 gives -88. The product is 64 bits wide so that it cannot overflow. den must be positive.
int MulDivRound(int value, int num, int den)
{
    const long long p = static_cast<long long>(value) * num;
    return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den));
}

// The edges are converted, not the width and height, so controls that touch in the template also
// touch on screen. With baseX 7, x 5 and cx 5 give left 9 and right 18, and a neighbour at x 10
// starts at 18 too.
RECT ToPixels(const DialogState& s, int x, int y, int cx, int cy)
{
    RECT r{x, y, x + cx, y + cy};
    r.left = MulDivRound(r.left, s.baseX, 4);
    r.right = MulDivRound(r.right, s.baseX, 4);
    r.top = MulDivRound(r.top, s.baseY, 8);
    r.bottom = MulDivRound(r.bottom, s.baseY, 8);
    return r;
}

// Falls back to the stock system font when the template names none or the font cannot be made.
// *owns tells the caller whether the font has to be deleted.
HFONT TemplateFont(const detail::DialogData& d, bool* owns)
{
    *owns = false;
    if (!d.hasFont)
        return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    // Points become pixels at 96 per inch, and the minus sign asks for character height instead of
    // cell height: 8 points give 768 / 72, rounded to 11, so -11.
    const int height = -MulDivRound(d.pointSize, 96, 72);
    const HFONT font = CreateFontA(height, 0, 0, 0, d.weight != 0 ? d.weight : FW_NORMAL,
                                   d.italic, 0, 0, d.charset, 0, 0, 0, 0, d.face.c_str());
    if (font == nullptr)
        return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    *owns = true;
    return font;
}

// The controls of the dialog in tab order, descending into child dialogs.
void CollectControls(HWND parent, std::vector<HWND>* out)
{
    // Siblings are walked in z-order, which is the tab order. A WS_EX_CONTROLPARENT window is not
    // listed itself; its children stand in its place, and a hidden or disabled one drops its whole
    // subtree.
    for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    {
        if (GetWindowLong(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)
        {
            if (IsWindowVisible(c) && IsWindowEnabled(c))
                CollectControls(c, out);
        }
        else
        {
            out->push_back(c);
        }
    }
}

bool DialogUsable(HWND c)
{
    return IsWindowVisible(c) && IsWindowEnabled(c);
}

LRESULT DialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefDlgProc(hwnd, msg, wParam, lParam);
}

// For these messages the dialog procedure's own return value is the answer, such as a brush or a
// comparison result. For the others it only says "handled", and the answer is in DWLP_MSGRESULT.
// The range test relies on the WM_CTLCOLOR messages having consecutive numbers.
bool ReturnsDirectly(UINT msg)
{
    return (msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_COMPAREITEM ||
           msg == WM_VKEYTOITEM || msg == WM_CHARTOITEM || msg == WM_INITDIALOG;
}

// Push buttons show which one Enter presses: the focused one, else the default.
void ShowDefaultButton(HWND dialog, HWND focus)
{
    DialogState* s = StateOf(dialog);
    if (s == nullptr)
        return;
    // Controls describe themselves through WM_GETDLGCODE, so this works for whatever class answers
    // with the push button codes.
    const LRESULT focusCode = focus != nullptr ? SendMessage(focus, WM_GETDLGCODE, 0, 0) : 0;
    const bool focusIsPush = (focusCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
    std::vector<HWND> controls;
    CollectControls(dialog, &controls);
    for (HWND c : controls)
    {
        const LRESULT code = SendMessage(c, WM_GETDLGCODE, 0, 0);
        if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
            continue;
        // An owner-drawn button keeps its type: its owner draws any frame.
        if ((static_cast<DWORD>(GetWindowLong(c, GWL_STYLE)) & BS_TYPEMASK) == BS_OWNERDRAW)
            continue;
        // With the focus on a push button that button gets the frame; with the focus elsewhere, or
        // null, the one whose id is defId does.
        const bool isDefault =
            focusIsPush ? c == focus : GetDlgCtrlID(c) == static_cast<int>(s->defId);
        const bool now = (code & DLGC_DEFPUSHBUTTON) != 0;
        // The style is sent only where it changes, which spares the other buttons a redraw.
        if (isDefault != now)
            SendMessage(c, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

void MoveFocus(HWND dialog, HWND to)
{
    if (to == nullptr)
        return;
    // A control that reports DLGC_HASSETSEL gets its whole text selected (0 to -1) before it takes
    // the focus, so typing replaces the old text.
    if (SendMessage(to, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessage(to, detail::kEditSetSel, 0, -1);
    SetFocus(to);
    // Looked up only after SetFocus, because the focus messages run program code that may destroy
    // the dialog.
    if (DialogState* s = StateOf(dialog))
        s->lastFocus = to;
    ShowDefaultButton(dialog, to);
}

HWND FirstTabItem(HWND dialog)
{
    return GetNextDlgTabItem(dialog, nullptr, FALSE);
}

// Enables the owner again if this dialog disabled it. Clearing the flag makes a second call do
// nothing, which matters because EndDialog, the end of the modal loop and WM_NCDESTROY may each
// come here for the same dialog.
void RestoreOwner(DialogState* s)
{
    if (s->modal && s->owner != nullptr && s->ownerWasEnabled && IsWindow(s->owner))
        EnableWindow(s->owner, TRUE);
    s->ownerWasEnabled = false;
}

// Shared by modal and modeless creation. Returns null when the template does not parse, a window
// cannot be made, or the dialog is destroyed during WM_INITDIALOG. A modal dialog comes back still
// hidden; its caller shows it.
HWND CreateFromTemplate(HINSTANCE instance, const DialogTemplateBlock& tmpl, HWND parent,
                        DLGPROC proc, LPARAM initParam, bool modal)
{
    detail::DialogData d;
    if (!detail::ParseDialogTemplate(tmpl.data, tmpl.size, &d))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DialogState state;
    state.modal = modal;
    state.font = TemplateFont(d, &state.ownsFont);
    BaseUnitsOf(state.font, &state.baseX, &state.baseY);
    // For failures before the state enters the map, while the font still belongs to this function.
    auto dropFont = [&]
    {
        if (state.ownsFont)
            DeleteObject(state.font);
    };

    // Created hidden, so that the user does not see the controls appear one by one or the changes
    // made in WM_INITDIALOG. d.style keeps the template's wish for the end of this function.
    DWORD style = d.style & ~WS_VISIBLE;
    DWORD exStyle = d.exStyle;
    if (style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    // A dialog meant to sit inside another becomes a plain child without caption, and
    // WS_EX_CONTROLPARENT lets tabbing descend into its controls.
    if (style & DS_CONTROL)
    {
        style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
        exStyle |= WS_EX_CONTROLPARENT;
    }
    if (style & WS_CHILD)
    {
        if (parent == nullptr)
        {
            dropFont();
            return nullptr;
        }
    }
    else if (parent != nullptr)
    {
        // A top-level dialog is owned by a top-level window, even if the caller passed one of its
        // children.
        parent = GetAncestor(parent, GA_ROOT);
    }

    const RECT client = ToPixels(state, d.x, d.y, d.cx, d.cy);
    // The template gives the size of the client area, so the frame is added around it.
    // AdjustWindowRectEx makes frame.left and frame.top zero or negative, and adding them below
    // keeps the client area at the template's place.
    RECT frame{0, 0, client.right - client.left, client.bottom - client.top};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int x = client.left + frame.left;
    int y = client.top + frame.top;
    if (!(style & WS_CHILD))
    {
        RECT work{};
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        RECT owner{};
        if (style & DS_CENTER)
        {
            x = work.left + (work.right - work.left - width) / 2;
            y = work.top + (work.bottom - work.top - height) / 2;
        }
        else if (d.x == 0 && d.y == 0 && !(style & DS_ABSALIGN) && parent != nullptr &&
                 IsWindowVisible(parent) && GetWindowRect(parent, &owner))
        {
            // A template that gives no place: centred over the owner (the
            // program moves a dialog whose place it keeps itself).
            x = owner.left + (owner.right - owner.left - width) / 2;
            y = owner.top + (owner.bottom - owner.top - height) / 2;
        }
        else if (!(style & DS_ABSALIGN) && parent != nullptr)
        {
            POINT origin{0, 0};
            ClientToScreen(parent, &origin);
            x += origin.x;
            y += origin.y;
        }
        // Keeps the window inside the work area. The left and top limits are applied last and win
        // when it does not fit: with a work area of 0 to 800, x 600 and width 300 give 500, while
        // width 900 gives 0.
        x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
        y = std::max(static_cast<int>(work.top),
                     std::min(y, static_cast<int>(work.bottom) - height));
    }

    // A menu the template names comes from the instance's resources (a
    // child dialog has no menu bar).
    HMENU menu = nullptr;
    // Ordinal 0 and an empty name both mean that the template has no menu.
    const bool namesMenu = d.menu.isOrdinal ? d.menu.ordinal != 0 : !d.menu.text.empty();
    if (namesMenu && !(style & WS_CHILD))
        menu = LoadMenu(instance, d.menu.isOrdinal ? MAKEINTRESOURCEA(d.menu.ordinal) : d.menu.text.c_str());
    const char* cls = kDialogClass;
    if (!d.className.isOrdinal && !d.className.text.empty())
        cls = d.className.text.c_str();
    // Makes sure the standard dialog class is registered before a window of it is created.
    detail::DialogBuiltinClass(kDialogClass);
    const HWND dialog = CreateWindowEx(exStyle, cls, d.title.c_str(), style, x, y, width, height,
                                       parent, menu, instance, nullptr);
    if (dialog == nullptr)
    {
        dropFont();
        return nullptr;
    }
    // SetWindowLongPtr returns the previous value, which is 0 for a new window and also 0 on
    // failure. Reading the value back tells the two apart.
    if (SetWindowLongPtr(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc)) == 0 &&
        GetWindowLongPtr(dialog, DWLP_DLGPROC) != reinterpret_cast<LONG_PTR>(proc))
    {
        // A class without room for the dialog's data.
        DestroyWindow(dialog);
        dropFont();
        return nullptr;
    }
    state.owner = (style & WS_CHILD) ? nullptr : parent;
    // From here the map's copy owns the font, and WM_NCDESTROY in DefDlgProc deletes it. Failures
    // further down therefore destroy the window without calling dropFont, which would delete the
    // font twice.
    Dialogs()[dialog] = state;
    if (d.hasFont)
        SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);

    // The first control that reports itself as the default push button sets defId; later ones do
    // not change it.
    bool defaultSeen = false;
    for (const detail::DialogItemData& item : d.items)
    {
        std::string className;
        if (item.className.isOrdinal)
        {
            const char* name = detail::ClassNameOfOrdinal(item.className.ordinal);
            if (name == nullptr)
            {
                DestroyWindow(dialog);
                return nullptr;
            }
            className = name;
        }
        else
        {
            className = item.className.text;
        }
        std::string text = item.text.text;
        if (item.text.isOrdinal)
        {
            // A resource number in place of a text, as the controls expect it.
            text = std::string{'\xFF', static_cast<char>(item.text.ordinal & 0xFF),
                               static_cast<char>(item.text.ordinal >> 8)};
        }
        const RECT r = ToPixels(state, item.x, item.y, item.cx, item.cy);
        // For a child window the menu argument carries the control id, cut to 16 bits.
        const HWND control = CreateWindowEx(
            item.exStyle | WS_EX_NOPARENTNOTIFY, className.c_str(), text.c_str(),
            (item.style | WS_CHILD) & ~WS_POPUP, r.left, r.top, r.right - r.left,
            r.bottom - r.top, dialog,
            reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(static_cast<WORD>(item.id))), instance,
            item.creationData.empty() ? nullptr
                                      : const_cast<BYTE*>(item.creationData.data()));
        if (control == nullptr)
        {
            // With DS_NOFAILCREATE the dialog goes on without the control; otherwise one failure
            // takes down the whole dialog.
            if (d.style & DS_NOFAILCREATE)
                continue;
            DestroyWindow(dialog);
            return nullptr;
        }
        SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
        if (!defaultSeen && (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
        {
            defaultSeen = true;
            Dialogs()[dialog].defId = static_cast<WORD>(item.id);
        }
    }

    // A nonzero answer to WM_INITDIALOG leaves the focus to us; zero means that the procedure has
    // placed it itself. A child dialog does not take the focus from the dialog around it.
    const HWND first = FirstTabItem(dialog);
    const LRESULT setFocus =
        SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
    if (!IsWindow(dialog))
        return nullptr;
    if (setFocus != 0 && first != nullptr && IsWindow(first) && !(style & WS_CHILD))
        MoveFocus(dialog, first);
    // Remembers a focus set by the procedure itself. It may lie outside the dialog, which is why
    // later uses test IsChild.
    if (DialogState* s = StateOf(dialog); s != nullptr && s->lastFocus == nullptr)
        s->lastFocus = GetFocus();
    if ((d.style & WS_VISIBLE) && !modal)
    {
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
    }
    return dialog;
}

} // namespace

namespace detail
{

// Registers a built-in class on first demand and returns it, comparing names without regard to
// case. Null for integer atoms and for names not handled here.
std::shared_ptr<ClassObject> DialogBuiltinClass(LPCSTR name)
{
    if (name == nullptr || IS_INTRESOURCE(name))
        return nullptr;
    if (strcasecmp(name, kDialogClass) == 0)
    {
        WNDCLASSEX wc;
        // CS_GLOBALCLASS makes the class usable from any instance, and DLGWINDOWEXTRA reserves the
        // room in which the DWLP_ values are kept.
        wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_SAVEBITS;
        wc.lpfnWndProc = DialogClassProc;
        wc.cbWndExtra = DLGWINDOWEXTRA;
        wc.lpszClassName = kDialogClass;
        if (FindClass(kDialogClass) == nullptr)
            RegisterClassEx(&wc);
        return FindClass(kDialogClass);
    }
    if (strcasecmp(name, "Button") == 0)
    {
        RegisterButtonClass();
        return FindClass("Button");
    }
    if (strcasecmp(name, "Static") == 0)
    {
        RegisterStaticClass();
        return FindClass("Static");
    }
    return nullptr;
}

void SetIdleResult(HWND dialog, INT_PTR result)
{
    if (DialogState* s = StateOf(dialog))
        s->idleResult = result;
}

// Asks the parent first, which may set the text and background colours in hdc and answer with a
// brush. Without a parent or a brush the system colours apply: window colours for edit and list
// boxes, button face for the rest. The system brush must not be deleted by the caller.
HBRUSH ControlColors(HWND control, HDC hdc, UINT ctlColorMessage)
{
    const HWND parent = GetParent(control);
    LRESULT brush = 0;
    if (parent != nullptr)
        brush = SendMessage(parent, ctlColorMessage, reinterpret_cast<WPARAM>(hdc),
                            reinterpret_cast<LPARAM>(control));
    if (brush != 0)
        return reinterpret_cast<HBRUSH>(brush);
    const bool field = ctlColorMessage == WM_CTLCOLOREDIT || ctlColorMessage == WM_CTLCOLORLISTBOX;
    SetTextColor(hdc, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    SetBkColor(hdc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
    return GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE);
}

HFONT ControlFontOr(HFONT font)
{
    return font != nullptr ? font : UiFont(false);
}

} // namespace detail

// The program's procedure sees every message first. What it leaves unhandled gets the dialog
// defaults below, and the remainder goes to DefWindowProc.
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(dialog, DWLP_DLGPROC));
    if (proc != nullptr)
    {
        // Cleared before the call, so a procedure that returns TRUE without setting a result
        // answers 0 and not a value left from an earlier message.
        SetWindowLongPtr(dialog, DWLP_MSGRESULT, 0);
        const INT_PTR handled = proc(dialog, msg, wParam, lParam);
        // The procedure may have destroyed the dialog, after which neither its window data nor its
        // state can be read.
        if (!IsWindow(dialog))
            return handled;
        if (handled != 0)
            return ReturnsDirectly(msg) ? handled : GetWindowLongPtr(dialog, DWLP_MSGRESULT);
    }
    DialogState* s = StateOf(dialog);
    switch (msg)
    {
    case WM_INITDIALOG:
        return 0;
    case WM_ERASEBKGND:
    {
        RECT r{};
        GetClientRect(dialog, &r);
        const auto hdc = reinterpret_cast<HDC>(wParam);
        // Sent to the dialog itself, so that its procedure can choose the background brush.
        LRESULT brush = SendMessage(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog));
        FillRect(hdc, &r,
                 brush != 0 ? reinterpret_cast<HBRUSH>(brush) : GetSysColorBrush(COLOR_BTNFACE));
        return TRUE;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    {
        const bool field = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
        const auto hdc = reinterpret_cast<HDC>(wParam);
        SetTextColor(hdc, GetSysColor(field ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
        SetBkColor(hdc, GetSysColor(field ? COLOR_WINDOW : COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(field ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_CLOSE:
    {
        // Closing acts like pressing Cancel: the command is posted, not carried out here, and the
        // procedure decides what follows. A disabled Cancel button blocks it; a dialog without one
        // still gets the command, with a null control handle.
        const HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (cancel == nullptr || IsWindowEnabled(cancel))
            PostMessage(dialog, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID:
        return s != nullptr && s->defId != 0 ? MAKELONG(s->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (s != nullptr)
        {
            s->defId = static_cast<WORD>(wParam);
            // A focus outside this dialog is passed as null, so that the button with the new id
            // gets the frame.
            HWND focus = GetFocus();
            ShowDefaultButton(dialog, IsChild(dialog, focus) ? focus : nullptr);
        }
        return TRUE;
    case WM_NEXTDLGCTL:
    {
        HWND to = nullptr;
        // With a nonzero low word wParam is the control to go to; otherwise it is the direction,
        // nonzero meaning backwards.
        if (LOWORD(lParam) != 0)
            to = reinterpret_cast<HWND>(wParam);
        else
            to = GetNextDlgTabItem(dialog, GetFocus(), wParam != 0 ? TRUE : FALSE);
        if (to != nullptr && IsChild(dialog, to))
            MoveFocus(dialog, to);
        return 0;
    }
    case WM_SETFOCUS:
    {
        // Returns to the control last used, or to the first tab stop if that one is gone, hidden
        // or disabled.
        HWND to = s != nullptr ? s->lastFocus : nullptr;
        if (to == nullptr || !IsWindow(to) || !IsChild(dialog, to) || !DialogUsable(to))
            to = FirstTabItem(dialog);
        if (to != nullptr)
            MoveFocus(dialog, to);
        return 0;
    }
    case WM_ACTIVATE:
        if (s != nullptr && LOWORD(wParam) == WA_INACTIVE)
        {
            // The focus is noted while it is still inside the dialog, for the next activation.
            const HWND focus = GetFocus();
            if (focus != nullptr && IsChild(dialog, focus))
                s->lastFocus = focus;
        }
        else if (s != nullptr && LOWORD(wParam) != WA_INACTIVE)
        {
            HWND to = s->lastFocus;
            if (to == nullptr || !IsWindow(to) || !IsChild(dialog, to) || !DialogUsable(to))
                to = FirstTabItem(dialog);
            // Without a control to take the focus, the default handling of activation applies.
            if (to == nullptr)
                return DefWindowProc(dialog, msg, wParam, lParam);
            MoveFocus(dialog, to);
            return 0;
        }
        return DefWindowProc(dialog, msg, wParam, lParam);
    case WM_GETFONT:
        return s != nullptr ? reinterpret_cast<LRESULT>(s->font) : 0;
    case WM_NCDESTROY:
        if (s != nullptr)
        {
            // Covers a modal dialog destroyed without EndDialog, whose owner would otherwise stay
            // disabled. The erase comes last, because s points into the entry.
            RestoreOwner(s);
            if (s->ownsFont)
                DeleteObject(s->font);
            Dialogs().erase(dialog);
        }
        return DefWindowProc(dialog, msg, wParam, lParam);
    default:
        return DefWindowProc(dialog, msg, wParam, lParam);
    }
}

HWND CreateDialogIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND parent, DLGPROC proc,
                               LPARAM initParam)
{
    return CreateFromTemplate(instance, tmpl, parent, proc, initParam, false);
}

// Returns what EndDialog was given, -1 if the dialog could not be made or did not survive its
// creation, and 0 if the loop stopped without EndDialog.
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE tmpl, HWND owner, DLGPROC proc,
                               LPARAM initParam)
{
    if (owner != nullptr && !IsWindow(owner))
        owner = nullptr;
    if (owner != nullptr)
        owner = GetAncestor(owner, GA_ROOT);
    const HWND dialog = CreateFromTemplate(instance, tmpl, owner, proc, initParam, true);
    if (dialog == nullptr)
        return -1;
    DialogState* s = StateOf(dialog);
    if (s == nullptr)
        return -1;
    // The owner is disabled only after WM_INITDIALOG has run. If EndDialog was already called
    // there, the owner is left alone, the dialog is not shown and the loop below is not entered.
    if (owner != nullptr && IsWindowEnabled(owner) && !s->ended)
    {
        s->ownerWasEnabled = true;
        EnableWindow(owner, FALSE);
    }
    if (!s->ended)
    {
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
    }
    const bool headless = detail::Backend() == nullptr;
    MSG msg;
    bool quit = false;
    // The state is looked up on each round, since the message just dispatched may have ended or
    // destroyed the dialog.
    while ((s = StateOf(dialog)) != nullptr && !s->ended)
    {
        if (headless)
        {
            // PeekMessage does not wait, so pending messages are worked off first and an empty
            // queue then ends the dialog with its idle result.
            if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                // Nobody is there to answer.
                EndDialog(dialog, s->idleResult);
                break;
            }
            if (msg.message == WM_QUIT)
            {
                // The quit message has been taken off the queue, so it is posted again for the
                // message loop outside this one.
                PostQuitMessage(static_cast<int>(msg.wParam));
                quit = true;
                break;
            }
        }
        else if (!detail::ModalNextMessage(&msg))
        {
            quit = true;
            break;
        }
        // Keyboard navigation such as Tab and Enter is tried first; messages it uses must not be
        // dispatched a second time.
        if (!IsDialogMessage(dialog, &msg))
        {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    s = StateOf(dialog);
    INT_PTR result = 0;
    if (s != nullptr)
    {
        result = s->ended ? s->result : 0;
        // The owner is enabled before the dialog goes away, because a disabled window could not
        // take over the activation.
        RestoreOwner(s);
        if (quit && !s->ended)
            result = 0;
        DestroyWindow(dialog);
        // What the dialog covered shows again before its caller goes on.
        if (detail::ScreenBackend* screen = detail::Backend())
            screen->Uncover();
    }
    return result;
}

// Does not destroy the window. A modal one is hidden at once and destroyed by its loop, so the
// calling handler can still use it; a modeless one only gets the flag and result and stays as it
// is.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    DialogState* s = StateOf(dialog);
    if (s == nullptr)
        return FALSE;
    s->ended = true;
    s->result = result;
    if (s->modal)
    {
        RestoreOwner(s);
        ShowWindow(dialog, SW_HIDE);
    }
    return TRUE;
}

// Converts in place from dialog units to pixels. With base units 8 by 16, the rectangle 4, 8, 40,
// 16 becomes 8, 16, 80, 32.
BOOL MapDialogRect(HWND dialog, RECT* rect)
{
    DialogState* s = StateOf(dialog);
    if (s == nullptr || rect == nullptr)
        return FALSE;
    *rect = ToPixels(*s, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    return TRUE;
}

LONG GetDialogBaseUnits()
{
    // Measured once, on the first call. The width is in the low word and the height in the high
    // word, with 8 and 16 if the font cannot be made.
    static LONG units = []
    {
        const HFONT system = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                                         "System");
        int x = 8, y = 16;
        if (system != nullptr)
        {
            BaseUnitsOf(system, &x, &y);
            DeleteObject(system);
        }
        return static_cast<LONG>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
    }();
    return units;
}

// Walks the controls in a ring and returns the next visible, enabled one with WS_TABSTOP. When
// there is none, control comes back unchanged, so a null control gives null.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    if (!IsWindow(dialog))
        return nullptr;
    std::vector<HWND> controls;
    CollectControls(dialog, &controls);
    const int n = static_cast<int>(controls.size());
    if (n == 0)
        return nullptr;
    int at = -1;
    for (int i = 0; i < n; ++i)
    {
        if (controls[static_cast<size_t>(i)] == control)
            at = i;
    }
    const int step = previous ? -1 : 1;
    // An unknown or null control starts just outside the list. With 5 controls, forward starts at
    // 4 and steps to 0, and backward starts at 0 and steps to 4.
    int i = at < 0 ? (previous ? 0 : n - 1) : at;
    for (int k = 0; k < n; ++k)
    {
        // Adding n keeps the remainder from going negative when stepping back from 0.
        i = (i + step + n) % n;
        const HWND c = controls[static_cast<size_t>(i)];
        if ((GetWindowLong(c, GWL_STYLE) & WS_TABSTOP) && DialogUsable(c))
            return c;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    if (!IsWindow(dialog))
        return nullptr;
    if (control == nullptr || !IsChild(dialog, control))
        return FirstTabItem(dialog);
    const HWND parent = GetParent(control);
    std::vector<HWND> siblings;
    for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        siblings.push_back(c);
    // With WS_GROUP on siblings 2 and 5 and the control at 3, the group is 2 to 4: the next item
    // is 4, and the one after that wraps to 2. Without such a style before the control, the group
    // starts at the first sibling.
    const auto at = std::find(siblings.begin(), siblings.end(), control) - siblings.begin();
    // The group runs from the last WS_GROUP at or before the control to the next one.
    std::ptrdiff_t start = at;
    while (start > 0 && !(GetWindowLong(siblings[static_cast<size_t>(start)], GWL_STYLE) & WS_GROUP))
        --start;
    std::ptrdiff_t end = at + 1;
    while (end < static_cast<std::ptrdiff_t>(siblings.size()) &&
           !(GetWindowLong(siblings[static_cast<size_t>(end)], GWL_STYLE) & WS_GROUP))
        ++end;
    const std::ptrdiff_t n = end - start;
    std::ptrdiff_t i = at - start;
    for (std::ptrdiff_t k = 0; k < n; ++k)
    {
        i = (i + (previous ? -1 : 1) + n) % n;
        const HWND c = siblings[static_cast<size_t>(start + i)];
        if (DialogUsable(c))
            return c;
    }
    // Reached when no item of the group is usable, the control itself included.
    return control;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SendMessage(item, msg, wParam, lParam) : 0;
}

// Fills a list box from a path pattern and shows the folder in a static control; an id of 0 leaves
// out either part.
BOOL DlgDirList(HWND dialog, LPSTR pathSpec, int listBox, int staticPath, UINT fileType)
{
    if (pathSpec == nullptr)
        return FALSE;
    const HWND list = listBox != 0 ? GetDlgItem(dialog, listBox) : nullptr;
    if (listBox != 0 && list == nullptr)
        return FALSE;
    // The folder is checked before the list is cleared, so a wrong path leaves the old entries in
    // place. A pattern without a folder means the current one.
    const std::string folder(PathFolder(pathSpec));
    if (!FolderExists(folder.empty() ? "." : folder.c_str()))
        return FALSE;
    if (list != nullptr)
    {
        SendMessage(list, LB_RESETCONTENT, 0, 0);
        SendMessage(list, LB_DIR, fileType, reinterpret_cast<LPARAM>(pathSpec));
    }
    if (staticPath != 0)
        SetDlgItemText(dialog, staticPath, folder.c_str());
    return TRUE;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text)
{
    const HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size)
{
    const HWND item = GetDlgItem(dialog, id);
    if (item == nullptr)
    {
        // The buffer is emptied, so that a caller who ignores the return value does not read old
        // contents.
        if (buffer != nullptr && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowText(item, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemText(dialog, id, text);
}

// Reads a whole decimal number, with blanks allowed around it. Any other text, or a value out of
// range, gives 0 with *translated FALSE, which is how a caller tells failure from a real 0.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    if (translated != nullptr)
        *translated = FALSE;
    char text[64];
    const HWND item = GetDlgItem(dialog, id);
    // A text that would not fit the buffer is refused; cut short, it could be read as a different
    // number.
    if (item == nullptr || GetWindowTextLength(item) >= static_cast<int>(sizeof text))
        return 0;
    GetWindowText(item, text, sizeof text);
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    // For an unsigned read the minus sign stays in place and fails the digit test below.
    if (*p == '-' && isSigned)
    {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9')
        return 0;
    unsigned long long value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        // Tested at each digit, so the 64-bit value cannot overflow however many digits follow.
        if (value > 0xFFFFFFFFull)
            return 0;
        ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '\0')
        return 0;
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    if (isSigned && value > (negative ? 0x80000000ull : 0x7FFFFFFFull))
        return 0;
    if (translated != nullptr)
        *translated = TRUE;
    // Returned as the two's complement bits, so -5 comes back as 0xFFFFFFFB and the caller casts
    // it to int.
    if (negative)
        return static_cast<UINT>(-static_cast<long long>(value));
    return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    const HWND item = GetDlgItem(dialog, id);
    if (item == nullptr)
        return FALSE;
    SendMessage(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    if (!IsWindow(dialog))
        return FALSE;
    // Both ends are included, and ids without a control are skipped. A checkId outside the range
    // clears the whole group.
    for (int id = firstId; id <= lastId; ++id)
    {
        if (const HWND item = GetDlgItem(dialog, id))
            SendMessage(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

void SetDialogTextTranslator(DialogTextTranslator translator, void* context)
{
    std::lock_guard<std::mutex> lock(gTranslatorMutex);
    gTranslator = translator;
    gTranslatorContext = context;
}

// Gives the translated text, the English one when there is no translator or it returns null, and
// an empty string for null.
std::string LayerText(const char* english)
{
    DialogTextTranslator translator;
    void* context;
    {
        // The pair is copied under the lock and called after its release, so a translator may
        // itself call back into these functions without a deadlock.
        std::lock_guard<std::mutex> lock(gTranslatorMutex);
        translator = gTranslator;
        context = gTranslatorContext;
    }
    if (english == nullptr)
        return std::string();
    if (translator != nullptr)
    {
        if (const char* shown = translator(english, context))
            return shown;
    }
    return english;
}

} // namespace win
