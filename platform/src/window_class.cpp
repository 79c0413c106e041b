/*
 * Keeps the registered window classes in one list and looks them up by name or atom. RegisterClass
 * widens its argument and hands it to RegisterClassEx, which checks it, copies it into a
 * ClassObject and gives out the atom. The list and the windows share that object by reference
 * count, so a change through SetClassLongPtr is seen through each window of the class, and
 * UnregisterClass can tell from the count whether windows remain.
 */
#include "window_internal.h"

#include "win/errors.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace win
{
namespace
{

// The list is built on the first call, so it is ready even for a static initialiser that registers
// a class.
std::vector<std::shared_ptr<ClassObject>>& Classes()
{
    static std::vector<std::shared_ptr<ClassObject>> classes;
    return classes;
}

ATOM gNextAtom = 0xC000;

// Class names ignore case: "Button" and "BUTTON" are the same class.
bool SameName(const std::string& a, LPCSTR b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

} // namespace

namespace detail
{

std::shared_ptr<ClassObject> FindClass(LPCSTR name)
{
    if (name == nullptr)
        return nullptr;
    for (auto& c : Classes())
    {
        // A pointer value that fits in 16 bits is an atom, not an address, so this test must come
        // before the name is read as a string.
        if (IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                                 : SameName(c->name, name))
            return c;
    }
    return nullptr;
}

} // namespace detail

ATOM RegisterClassEx(const WNDCLASSEX* wc)
{
    // The name must be real text, as an atom can't name a new class; the IS_INTRESOURCE test
    // stands before the read of its first character. Extra sizes run from 0 to 40960, and ruling
    // out negative ones here keeps the size_t cast below from giving a huge length.
    if (wc == nullptr || wc->lpszClassName == nullptr || IS_INTRESOURCE(wc->lpszClassName) ||
        wc->lpszClassName[0] == '\0' || wc->lpfnWndProc == nullptr || wc->cbClsExtra < 0 ||
        wc->cbWndExtra < 0 || wc->cbClsExtra > 40 * 1024 || wc->cbWndExtra > 40 * 1024)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The instance plays no part, so one name can't be registered twice even for different
    // modules.
    if (detail::FindClass(wc->lpszClassName) != nullptr)
    {
        SetLastError(1410); // ERROR_CLASS_ALREADY_EXISTS
        return 0;
    }
    auto c = std::make_shared<ClassObject>();
    c->name = wc->lpszClassName;
    c->atom = gNextAtom++;
    // After 0xFFFF the 16-bit counter wraps to 0, which callers would read as failure, so
    // numbering goes back to 0xC000.
    if (gNextAtom == 0)
        gNextAtom = 0xC000;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->cbClsExtra = wc->cbClsExtra;
    c->cbWndExtra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->iconSmall = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    if (wc->lpszMenuName != nullptr && !IS_INTRESOURCE(wc->lpszMenuName))
    {
        // The text is copied and menuName points into the copy, so the caller's buffer may go
        // away. Changing menuNameText later would leave menuName stale.
        c->menuNameText = wc->lpszMenuName;
        c->menuName = c->menuNameText.c_str();
    }
    else
    {
        c->menuName = wc->lpszMenuName;
    }
    // One zeroed element per unit of cbClsExtra. GetClassLongPtr and SetClassLongPtr index these
    // elements directly, so with cbClsExtra 8 the indexes 0 to 7 are eight separate values, not
    // byte offsets into one block.
    c->classExtra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    Classes().push_back(c);
    return c->atom;
}

ATOM RegisterClass(const WNDCLASS* wc)
{
    if (wc == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSEX ex;
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassEx(&ex);
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE)
{
    auto c = detail::FindClass(className);
    if (c == nullptr)
    {
        SetLastError(1411); // ERROR_CLASS_DOES_NOT_EXIST
        return FALSE;
    }
    // The windows hold a reference each; the list holds one more.
    if (c.use_count() > 2)
    {
        SetLastError(1412); // ERROR_CLASS_HAS_WINDOWS
        return FALSE;
    }
    auto& all = Classes();
    for (auto it = all.begin(); it != all.end(); ++it)
    {
        if (*it == c)
        {
            all.erase(it);
            break;
        }
    }
    c->registered = false;
    return TRUE;
}

// The name and menu pointers handed out belong to the class object, so they must not be used after
// the class is unregistered.
BOOL GetClassInfoEx(HINSTANCE, LPCSTR className, WNDCLASSEX* wc)
{
    auto c = detail::FindClass(className);
    if (c == nullptr || wc == nullptr)
    {
        SetLastError(1411);
        return FALSE;
    }
    wc->cbSize = sizeof(WNDCLASSEX);
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->cbClsExtra = c->cbClsExtra;
    wc->cbWndExtra = c->cbWndExtra;
    wc->hInstance = c->instance;
    wc->hIcon = c->icon;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    wc->lpszMenuName = c->menuName;
    wc->lpszClassName = c->name.c_str();
    wc->hIconSm = c->iconSmall;
    return TRUE;
}

int GetClassName(HWND hwnd, LPSTR buffer, int size)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr || buffer == nullptr || size <= 0)
        return 0;
    // One byte is kept for the terminator: "Button" into a buffer of 4 gives "But" and returns 3.
    const size_t n = std::min(w->cls->name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, w->cls->name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// A stored value can be 0 too, so the result alone doesn't tell failure from an empty field.
ULONG_PTR GetClassLongPtr(HWND hwnd, int index)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return 0;
    const ClassObject& c = *w->cls;
    switch (index)
    {
    case GCLP_MENUNAME:
        return reinterpret_cast<ULONG_PTR>(c.menuName);
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON:
        return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM:
        return reinterpret_cast<ULONG_PTR>(c.iconSmall);
    case GCLP_HMODULE:
        return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA:
        return static_cast<ULONG_PTR>(c.cbWndExtra);
    case GCL_CBCLSEXTRA:
        return static_cast<ULONG_PTR>(c.cbClsExtra);
    case GCLP_WNDPROC:
        return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE:
        return c.style;
    case GCW_ATOM:
        return c.atom;
    default:
        // The named fields have negative indexes, so those from 0 up are left for the class's
        // extra values.
        if (index >= 0 && index < c.cbClsExtra)
            return static_cast<ULONG_PTR>(c.classExtra[static_cast<size_t>(index)]);
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return 0;
    ClassObject& c = *w->cls;
    // Read before the switch overwrites it, since the caller gets the previous value back.
    const ULONG_PTR old = GetClassLongPtr(hwnd, index);
    switch (index)
    {
    case GCLP_HBRBACKGROUND:
        c.background = reinterpret_cast<HBRUSH>(value);
        break;
    case GCLP_HCURSOR:
        c.cursor = reinterpret_cast<HCURSOR>(value);
        break;
    case GCLP_HICON:
        c.icon = reinterpret_cast<HICON>(value);
        break;
    case GCLP_HICONSM:
        c.iconSmall = reinterpret_cast<HICON>(value);
        break;
    case GCLP_WNDPROC:
        c.proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GCL_STYLE:
        c.style = static_cast<UINT>(value);
        break;
    // The menu name, module, atom and both sizes have no case above and are refused here. The size
    // cbClsExtra has to stay equal to the length of classExtra, because the bounds check relies on
    // it.
    default:
        if (index >= 0 && index < c.cbClsExtra)
        {
            c.classExtra[static_cast<size_t>(index)] = value;
            break;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return old;
}

} // namespace win
