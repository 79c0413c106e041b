/*
 * Registers the window classes of the standard controls and holds the helpers those controls share
 * for reporting to their parent, measuring text and drawing. A class name that is already known is
 * skipped, so registration can be repeated, and ControlClass runs it on demand when a control is
 * looked up by name. NotifyCommand, SendNotify and ControlBrush all send their message to the
 * window that NotifyTarget picks, and do without one when there is none.
 */
#include "control_internal.h"

#include "win/richedit.h"

#include <strings.h>

#include <algorithm>

namespace win
{
namespace detail
{

void RegisterControlClass(const char* name, WNDPROC proc, UINT style, LPCSTR cursor, int background)
{
    // Leaving early here lets callers register the same set again and again.
    if (FindClass(name) != nullptr)
        return;
    WNDCLASSEX wc;
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR));
    wc.hCursor = LoadCursor(nullptr, cursor);
    // A class background is a system colour index plus one, because index 0 is a real colour and
    // would look like a null brush. A negative index means no brush.
    wc.hbrBackground =
        background < 0 ? nullptr : reinterpret_cast<HBRUSH>(static_cast<LONG_PTR>(background + 1));
    wc.lpszClassName = name;
    RegisterClassEx(&wc);
}

std::shared_ptr<ClassObject> ControlClass(LPCSTR name)
{
    // Classes may also be named by an atom, which is a small number and must not be read as a
    // string.
    if (name == nullptr || IS_INTRESOURCE(name))
        return nullptr;
    static const char* const kNames[] = {
        WC_EDIT,        WC_LISTBOX,     WC_COMBOBOX,     WC_SCROLLBAR,   UPDOWN_CLASS,
        TRACKBAR_CLASS, PROGRESS_CLASS, STATUSCLASSNAME, TOOLTIPS_CLASS, kComboListClass,
        RICHEDIT_CLASS, RICHEDIT_CLASS20A};
    for (const char* n : kNames)
    {
        if (strcasecmp(n, name) == 0)
        {
            RegisterCommonControlClasses();
            return FindClass(name);
        }
    }
    return nullptr;
}

void NotifyCommand(HWND control, WORD code)
{
    const HWND target = NotifyTarget(control);
    if (target == nullptr)
        return;
    SendMessage(target, WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID(control)), code),
                reinterpret_cast<LPARAM>(control));
}

LRESULT SendNotify(HWND control, NMHDR* header, UINT code)
{
    // The header is filled before the target is looked up, so the caller gets it complete even
    // when nobody is told.
    header->hwndFrom = control;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header->code = code;
    const HWND target = NotifyTarget(control);
    if (target == nullptr)
        return 0;
    return SendMessage(target, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

HWND NotifyTarget(HWND control)
{
    // A popup control has no parent to report to, so its owner hears from it instead.
    if (GetWindowLongPtr(control, GWL_STYLE) & WS_CHILD)
        return GetParent(control);
    return GetWindow(control, GW_OWNER);
}

HBRUSH ControlBrush(HWND control, HDC hdc, UINT ctlColorMessage, int sysColor)
{
    // The default colours go in before the parent is asked, so that its handler can replace them
    // in the same device context.
    SetTextColor(hdc, GetSysColor(IsWindowEnabled(control) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkColor(hdc, GetSysColor(sysColor));
    const HWND target = NotifyTarget(control);
    if (target != nullptr)
    {
        const LRESULT answer = SendMessage(target, ctlColorMessage, reinterpret_cast<WPARAM>(hdc),
                                           reinterpret_cast<LPARAM>(control));
        if (answer != 0)
            return reinterpret_cast<HBRUSH>(answer);
    }
    return GetSysColorBrush(sysColor);
}

int FontHeight(HWND hwnd, HFONT font)
{
    HDC hdc = GetDC(hwnd);
    if (hdc == nullptr)
        return 13;
    SelectObject(hdc, ControlFont(font));
    const int h = UiTextHeight(hdc);
    ReleaseDC(hwnd, hdc);
    return h;
}

int TextWidth(HDC hdc, const std::string& text)
{
    SIZE size{};
    GetTextExtentPoint32A(hdc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

void TabbedText(HDC hdc, int x, int y, const std::string& text, const std::vector<int>& stops)
{
    TEXTMETRICA tm{};
    GetTextMetricsA(hdc, &tm);
    // With an average character width of 6 the default stops lie every 48 pixels, so a pen at 50
    // moves on to 96.
    const int defaultStop = std::max<int>(1, static_cast<int>(tm.tmAveCharWidth) * 8);
    int pen = 0;
    size_t start = 0;
    size_t column = 0;
    while (start <= text.size())
    {
        const size_t tab = text.find('\t', start);
        const std::string run =
            text.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        TextOutA(hdc, x + pen, y, run.data(), static_cast<int>(run.size()));
        pen += TextWidth(hdc, run);
        if (tab == std::string::npos)
            break;
        int next = 0;
        // Stops at or left of the pen are passed over, so a tab moves the pen right. All stops
        // count from x.
        while (column < stops.size() && stops[column] <= pen)
            ++column;
        if (column < stops.size())
            next = stops[column++];
        else
            next = (pen / defaultStop + 1) * defaultStop;
        pen = next;
        start = tab + 1;
    }
}

void FocusRect(HDC hdc, const RECT& r)
{
    for (int x = r.left; x < r.right; x += 2)
    {
        const RECT top{x, r.top, x + 1, r.top + 1};
        const RECT bottom{x, r.bottom - 1, x + 1, r.bottom};
        InvertRect(hdc, &top);
        // A rectangle one pixel high has the same top and bottom row, and inverting it twice would
        // wipe the dots out again.
        if (r.bottom - 1 > r.top)
            InvertRect(hdc, &bottom);
    }
    // The sides leave out the rows of the top and bottom edges for the same reason.
    for (int y = r.top + 2; y < r.bottom - 1; y += 2)
    {
        const RECT left{r.left, y, r.left + 1, y + 1};
        const RECT right{r.right - 1, y, r.right, y + 1};
        InvertRect(hdc, &left);
        if (r.right - 1 > r.left)
            InvertRect(hdc, &right);
    }
}

} // namespace detail

void RegisterCommonControlClasses()
{
    using namespace detail;
    // The -1 gives each class no background brush, so the system has nothing to erase with and
    // painting is left to the window procedures.
    RegisterControlClass(WC_EDIT, EditProc, CS_DBLCLKS, IDC_IBEAM, -1);
    RegisterControlClass(WC_LISTBOX, ListBoxProc, CS_DBLCLKS, IDC_ARROW, -1);
    RegisterControlClass(kComboListClass, ListBoxProc, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW, -1);
    RegisterControlClass(WC_COMBOBOX, ComboBoxProc, CS_DBLCLKS, IDC_ARROW, -1);
    RegisterControlClass(WC_SCROLLBAR, ScrollBarProc, CS_DBLCLKS, IDC_ARROW, -1);
    RegisterControlClass(UPDOWN_CLASS, UpDownProc, 0, IDC_ARROW, -1);
    RegisterControlClass(TRACKBAR_CLASS, TrackbarProc, 0, IDC_ARROW, -1);
    RegisterControlClass(PROGRESS_CLASS, ProgressProc, CS_HREDRAW | CS_VREDRAW, IDC_ARROW, -1);
    RegisterControlClass(STATUSCLASSNAME, StatusBarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                         IDC_ARROW, -1);
    RegisterControlClass(TOOLTIPS_CLASS, ToolTipProc, CS_SAVEBITS, IDC_ARROW, -1);
    RegisterRichEditClass();
}

void InitCommonControls()
{
    RegisterCommonControlClasses();
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    // The size check is the only use made of the structure; which classes it asks for makes no
    // difference, as all are registered.
    if (init == nullptr || init->dwSize != sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    RegisterCommonControlClasses();
    return TRUE;
}

HWND CreateStatusWindow(LONG style, LPCSTR text, HWND parent, UINT id)
{
    return CreateWindowEx(0, STATUSCLASSNAME, text, static_cast<DWORD>(style), 0, 0, 0, 0, parent,
                          reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
}

} // namespace win
