// Helpers of the tool bar and the rebar, and their class registration.
#include "control_bars.h"

#include <strings.h>

namespace win
{
namespace detail
{
namespace bars
{

// Sends a bar's notices to the window that listens for them, measures and marks its items, and
// registers the two window classes on demand. SendNotify asks NotifyTarget for the receiver and
// passes its answer back to the bar. BarControlClass is the lookup by name: it registers both
// classes when one of them is asked for, and Register skips a name that already exists, so
// repeated lookups do no harm.
HWND NotifyTarget(HWND control)
{
    if (GetWindowLongPtr(control, GWL_STYLE) & WS_CHILD)
        return GetParent(control);
    return GetWindow(control, GW_OWNER);
}

LRESULT SendNotify(HWND control, NMHDR* header, UINT code)
{
    header->hwndFrom = control;
    header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
    header->code = code;
    const HWND target = NotifyTarget(control);
    if (target == nullptr)
        return 0;
    return SendMessage(target, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

int TextWidth(HDC hdc, const std::string& text)
{
    SIZE size{};
    GetTextExtentPoint32A(hdc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

void FocusRect(HDC hdc, const RECT& r)
{
    for (int x = r.left; x < r.right; x += 2)
    {
        const RECT top{x, r.top, x + 1, r.top + 1};
        const RECT bottom{x, r.bottom - 1, x + 1, r.bottom};
        InvertRect(hdc, &top);
        InvertRect(hdc, &bottom);
    }
    // Starting two below the top keeps the dots in step with the corner, and stopping before the
    // last row avoids inverting a bottom pixel twice.
    for (int y = r.top + 2; y < r.bottom - 1; y += 2)
    {
        const RECT left{r.left, y, r.left + 1, y + 1};
        const RECT right{r.right - 1, y, r.right, y + 1};
        InvertRect(hdc, &left);
        InvertRect(hdc, &right);
    }
}

namespace
{
void Register(const char* name, WNDPROC proc)
{
    if (FindClass(name) != nullptr)
        return;
    WNDCLASSEX wc;
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    // One pointer-sized slot, at index 0, where Attach stores the bar's state.
    wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassEx(&wc);
}
} // namespace

} // namespace bars

std::shared_ptr<ClassObject> BarControlClass(LPCSTR name)
{
    // An integer atom is not a readable string, so it must be turned away before strcasecmp.
    if (name == nullptr || IS_INTRESOURCE(name))
        return nullptr;
    if (strcasecmp(name, TOOLBARCLASSNAME) != 0 && strcasecmp(name, REBARCLASSNAME) != 0)
        return nullptr;
    RegisterBarControlClasses();
    return FindClass(name);
}

} // namespace detail

void RegisterBarControlClasses()
{
    detail::bars::Register(TOOLBARCLASSNAME, detail::bars::ToolbarProc);
    detail::bars::Register(REBARCLASSNAME, detail::bars::RebarProc);
}

} // namespace win
