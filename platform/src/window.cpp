/*
 * Keeps the table of windows and takes them through creation, attribute access and destruction.
 * CreateWindowEx enters a WindowObject in the table and in a sibling list, then sends the creation
 * messages; DestroyWindow undoes this through DestroyTree and FreeWindow. A window procedure may
 * destroy windows while it handles a message, so the code holds handles across SendMessage and
 * looks the object up again afterwards. The mutex covers look-ups and changes of the table, not
 * the objects or the sibling lists.
 */
#include "clipboard_internal.h"
#include "paint_hooks.h"
#include "window_internal.h"

#include "win/menu.h"

#include "win/errors.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace win
{
namespace
{

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_WRONG_THREAD = 1408;

// Handles are serial numbers, never reused, so a stale handle can never name
// a newer window.
constexpr ULONG_PTR kDesktopHandle = 0x10010;
// The desktop's handle lies just below the first one given out and has no table entry, so
// LookupWindow returns null for it.
ULONG_PTR gNextHandle = 0x10020;

// Not recursive, and so not to be held while a message is sent or LookupWindow is called.
std::mutex gTableMutex;
// Windows still open when the process ends are never destroyed (as a
// display server would let them go): the table outlives every static, so
// what their procedures keep stays reachable. It is made on first use, so a
// copy of the layer that opens no window allocates nothing.
std::unordered_map<HWND, std::unique_ptr<WindowObject>>& Windows()
{
    static auto* windows = new std::unordered_map<HWND, std::unique_ptr<WindowObject>>;
    return *windows;
}
// Windows without a parent. A new one goes to the front, whereas a new child goes to the end of
// its parent's list.
std::vector<HWND>& TopLevels()
{
    static auto* topLevels = new std::vector<HWND>;
    return *topLevels;
}
// 0 until a thread has been taken as the UI thread; see UiThreadId.
std::atomic<DWORD> gUiThread{0};

HWND NewHandle()
{
    const ULONG_PTR h = gNextHandle;
    gNextHandle += 0x10;
    return reinterpret_cast<HWND>(h);
}

// The last step of destruction: the object and its handle go away.
void FreeWindow(HWND hwnd)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return;
    // Timers and queued messages name the handle, so they go before the window does.
    detail::KillWindowTimers(hwnd);
    detail::DropQueuedMessages(hwnd);
    if (w->systemMenu != nullptr)
        DestroyMenu(w->systemMenu);
    // Unlink reads the object's parent to find the right list, so it must run before the object is
    // freed.
    detail::Unlink(w);
    // Children can still be here when DestroyAllWindows frees a window directly. They, and the
    // windows it owned, must not keep its handle.
    for (HWND child : w->children)
    {
        if (WindowObject* c = detail::LookupWindow(child))
            c->parent = nullptr;
    }
    for (auto& [h, other] : Windows())
    {
        if (other->owner == hwnd)
            other->owner = nullptr;
    }
    // Declared outside the locked block, so the object is taken out under the lock but destroyed
    // after the lock is released.
    std::unique_ptr<WindowObject> doomed;
    {
        std::lock_guard<std::mutex> lock(gTableMutex);
        auto it = Windows().find(hwnd);
        doomed = std::move(it->second);
        Windows().erase(it);
    }
    detail::ForgetWindowSurface(hwnd);
}

// WM_DESTROY to the window, then its children (each fully destroyed in
// turn), then WM_NCDESTROY and the free.
void DestroyTree(HWND hwnd)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return;
    // Set for children as well, which do not come through DestroyWindow: a handler that calls
    // DestroyWindow on one of them then gets TRUE at once and no second round starts.
    w->destroying = true;
    detail::ClipboardOwnerDestroyed(hwnd);
    detail::ForgetWindowState(hwnd, true);
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // The WM_DESTROY handler may have led to the window being freed, so the old pointer cannot be
    // used.
    w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return;
    // A copy, because a child that is freed takes itself out of the parent's list.
    const std::vector<HWND> children = w->children;
    for (HWND child : children)
    {
        // The handlers of an earlier child may have destroyed this one, or be in the middle of it.
        if (detail::LookupWindow(child) != nullptr && !detail::LookupWindow(child)->destroying)
            DestroyTree(child);
    }
    if (detail::LookupWindow(hwnd) == nullptr)
        return;
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    FreeWindow(hwnd);
}

// Puts real numbers in place of CW_USEDEFAULT. Only x and cx are tested: when x is the default,
// the y passed in is ignored, and cy goes with cx in the same way. Child and popup windows get 0
// instead of a place or size worked out from the screen.
void DefaultPosition(DWORD style, HWND parent, int& x, int& y, int& cx, int& cy)
{
    const bool overlapped = (style & (WS_CHILD | WS_POPUP)) == 0;
    // Top-level windows placed by default open inside the screen's work area.
    const RECT work = detail::ScreenWorkArea();
    const bool defaultPlace = x == CW_USEDEFAULT && overlapped && parent == nullptr;
    if (x == CW_USEDEFAULT)
    {
        if (defaultPlace)
        {
            // A cascade of eight places: with 3 top-level windows open the next one opens 78
            // pixels in and down, and with 8 it starts at the corner again.
            const int step = 26 * static_cast<int>(TopLevels().size() % 8);
            x = work.left + step;
            y = work.top + step;
        }
        else
        {
            x = 0;
            y = 0;
        }
    }
    if (cx == CW_USEDEFAULT)
    {
        if (overlapped)
        {
            // Three quarters of the work area: 1920 by 1040 gives 1440 by 780.
            cx = (work.right - work.left) * 3 / 4;
            cy = (work.bottom - work.top) * 3 / 4;
        }
        else
        {
            cx = 0;
            cy = 0;
        }
    }
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    if (defaultPlace)
    {
        // Moves the window back so that its right and bottom edges stay inside the work area. The
        // outer max wins when the window is larger than the area, which keeps its top left corner
        // in view.
        x = std::max<int>(work.left, std::min<int>(x, work.right - cx));
        y = std::max<int>(work.top, std::min<int>(y, work.bottom - cy));
    }
}

// False means that creation has failed: WM_NCCREATE returned 0, WM_CREATE returned -1, or a
// handler destroyed the window on the way. After a refused WM_NCCREATE only WM_NCDESTROY is sent,
// while a refused WM_CREATE goes through the whole of DestroyWindow.
bool SendCreateMessages(HWND h, CREATESTRUCT& cs)
{
    if (SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) == 0)
    {
        if (detail::LookupWindow(h) != nullptr)
        {
            SendMessage(h, WM_NCDESTROY, 0, 0);
            FreeWindow(h);
        }
        return false;
    }
    if (detail::LookupWindow(h) == nullptr)
        return false;
    if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)
    {
        DestroyWindow(h);
        return false;
    }
    return detail::LookupWindow(h) != nullptr;
}

// WM_SIZE carries the size of the client area and WM_MOVE the position of its corner, not of the
// frame: a window at 100, 100 whose client area starts 4 right and 23 down reports 104, 123.
void SendInitialSizeAndMove(HWND h)
{
    WindowObject* w = detail::LookupWindow(h);
    if (w == nullptr)
        return;
    const RECT c = detail::ClientRectInWindow(w);
    WPARAM kind = SIZE_RESTORED;
    if (w->style & WS_MAXIMIZE)
        kind = SIZE_MAXIMIZED;
    else if (w->style & WS_MINIMIZE)
        kind = SIZE_MINIMIZED;
    SendMessage(h, WM_SIZE, kind, MAKELPARAM(c.right - c.left, c.bottom - c.top));
    w = detail::LookupWindow(h);
    if (w == nullptr)
        return;
    SendMessage(h, WM_MOVE, 0, MAKELPARAM(w->rect.left + c.left, w->rect.top + c.top));
}

} // namespace

namespace detail
{

// The pointer is good only until the window is freed, so it must be fetched again after a call
// that may send messages. The lock protects the search, not the use of the result.
WindowObject* LookupWindow(HWND hwnd)
{
    if (hwnd == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(gTableMutex);
    auto it = Windows().find(hwnd);
    return it == Windows().end() ? nullptr : it->second.get();
}

bool IsLiveWindow(HWND hwnd)
{
    return LookupWindow(hwnd) != nullptr;
}

// The first thread that asks becomes the UI thread. If two ask at once, the exchange lets one win,
// and the other finds the winner's id in expected.
DWORD UiThreadId()
{
    DWORD id = gUiThread.load();
    if (id == 0)
    {
        DWORD expected = 0;
        const DWORD mine = GetCurrentThreadId();
        if (gUiThread.compare_exchange_strong(expected, mine))
            return mine;
        return expected;
    }
    return id;
}

bool OnUiThread()
{
    return UiThreadId() == GetCurrentThreadId();
}

// Only looks: it gives 0 while no thread is taken, where UiThreadId would take the calling one.
DWORD CurrentUiThread()
{
    return gUiThread.load();
}

std::vector<HWND>& TopLevelWindows()
{
    return TopLevels();
}

void Unlink(WindowObject* w)
{
    auto& list = SiblingList(w);
    list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
}

// Falls back to the top-level list when the parent no longer exists. The reference points into the
// parent's object, so it must not be kept beyond the parent's life.
std::vector<HWND>& SiblingList(WindowObject* w)
{
    if (w->parent != nullptr)
    {
        if (WindowObject* p = LookupWindow(w->parent))
            return p->children;
    }
    return TopLevels();
}

void DestroyAllWindows()
{
    while (!TopLevels().empty())
    {
        const HWND h = TopLevels().front();
        DestroyWindow(h);
        // DestroyWindow returns without removing a window that is already being destroyed. Freeing
        // it directly keeps this loop from meeting the same window forever.
        if (!TopLevels().empty() && TopLevels().front() == h)
            FreeWindow(h);
    }
    // Handles are collected first, as FreeWindow erases from the table that is being walked.
    std::vector<HWND> rest;
    for (auto& [h, w] : Windows())
        rest.push_back(h);
    for (HWND h : rest)
        FreeWindow(h);
    // The next thread that calls UiThreadId becomes the UI thread.
    gUiThread.store(0);
}

} // namespace detail

HWND GetDesktopWindow()
{
    return reinterpret_cast<HWND>(kDesktopHandle);
}

// The order is fixed: checks, table entry, WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE,
// WM_MOVE, the notice to the parent and then showing. The failed checks at the start set the last
// error; a null result after a handler refused or destroyed the window sets none here.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    if (!detail::OnUiThread())
    {
        SetLastError(ERROR_WRONG_THREAD);
        return nullptr;
    }
    // A class found by FindClass comes before a built-in one of the same name.
    auto cls = detail::FindClass(className);
    if (cls == nullptr)
        cls = detail::BuiltinClass(className);
    if (cls == nullptr)
    {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // The desktop has no object and would fail the look-ups below, so it counts as no parent.
    // Together with WS_CHILD that is an error.
    if (parent == GetDesktopWindow())
        parent = nullptr;
    HWND owner = nullptr;
    if (style & WS_CHILD)
    {
        if (parent == nullptr)
        {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        if (detail::LookupWindow(parent) == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    else if (parent != nullptr)
    {
        if (detail::LookupWindow(parent) == nullptr)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Without WS_CHILD the parent argument names an owner, and the owner is a root window:
        // passing a button makes the window that holds the button the owner.
        owner = GetAncestor(parent, GA_ROOT);
        parent = nullptr;
    }
    if ((style & (WS_CHILD | WS_POPUP)) == 0)
        style |= WS_CLIPSIBLINGS | WS_CAPTION;
    DefaultPosition(style, parent, x, y, width, height);

    auto object = std::make_unique<WindowObject>();
    WindowObject* w = object.get();
    w->handle = NewHandle();
    w->cls = cls;
    w->proc = cls->proc;
    // WS_VISIBLE is held back until ShowWindow at the end, so the creation messages reach a window
    // that is still hidden.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->parent = parent;
    w->owner = owner;
    w->rect = RECT{x, y, x + width, y + height};
    w->normalRect = w->rect;
    // The menu argument has two meanings: a child's id, or the menu of any other window.
    if (style & WS_CHILD)
        w->id = reinterpret_cast<LONG_PTR>(menu);
    else
        w->menu = menu;
    w->instance = instance;
    // The index given to GetWindowLongPtr selects an element directly, so a cbWndExtra of 16 makes
    // 0 to 15 valid.
    w->extra.assign(static_cast<size_t>(cls->cbWndExtra), 0);
    const HWND h = w->handle;
    {
        // From here the table owns the object and the handle is live, which the messages below
        // need.
        std::lock_guard<std::mutex> lock(gTableMutex);
        Windows().emplace(h, std::move(object));
    }
    if (parent != nullptr)
        detail::LookupWindow(parent)->children.push_back(h);
    else
        TopLevels().insert(TopLevels().begin(), h);

    // This comes before WM_NCCREATE, so a procedure must be ready for it before it has set up its
    // own data. Only the maximum track size is applied here: a width of 5000 with a maximum of
    // 1930 becomes 1930, and a width below the minimum stays as it is.
    if ((style & WS_CHILD) == 0)
    {
        MINMAXINFO mmi;
        mmi.ptMaxSize = POINT{GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
        mmi.ptMinTrackSize =
            POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mmi.ptMaxTrackSize =
            POINT{GetSystemMetrics(SM_CXMAXIMIZED), GetSystemMetrics(SM_CYMAXIMIZED)};
        SendMessage(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (WindowObject* again = detail::LookupWindow(h))
        {
            width = std::clamp(width, 0, std::max<int>(mmi.ptMaxTrackSize.x, 0));
            height = std::clamp(height, 0, std::max<int>(mmi.ptMaxTrackSize.y, 0));
            again->rect.right = again->rect.left + width;
            again->rect.bottom = again->rect.top + height;
            again->normalRect = again->rect;
        }
    }

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    // One field for both relations: the parent of a child, or the owner of a top-level window.
    cs.hwndParent = parent != nullptr ? parent : owner;
    // Position and size are those after defaults and limits, not the ones passed in. The style
    // likewise has the added bits, and still has WS_VISIBLE although the window's own style does
    // not yet.
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    if (!SendCreateMessages(h, cs))
        return nullptr;
    SendInitialSizeAndMove(h);
    w = detail::LookupWindow(h);
    if (w == nullptr)
        return nullptr;
    // The id is cut to 16 bits to fit the high word: 0x12345 arrives as 0x2345. The parent is
    // looked up again because the creation messages may have destroyed it.
    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY) &&
        detail::LookupWindow(parent) != nullptr)
        SendMessage(parent, WM_PARENTNOTIFY,
                    MAKELONG(WM_CREATE, LOWORD(static_cast<DWORD_PTR>(w->id))),
                    reinterpret_cast<LPARAM>(h));
    if ((style & WS_VISIBLE) && detail::LookupWindow(h) != nullptr)
    {
        int command = SW_SHOW;
        if (style & WS_MAXIMIZE)
            command = SW_SHOWMAXIMIZED;
        else if (style & WS_MINIMIZE)
            command = SW_SHOWMINIMIZED;
        ShowWindow(h, command);
    }
    // Showing sends messages as well, so the window may be gone by now.
    return detail::LookupWindow(h) != nullptr ? h : nullptr;
}

BOOL DestroyWindow(HWND hwnd)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A handler that destroys its own window again during destruction is told TRUE and nothing
    // more happens.
    if (w->destroying)
        return TRUE;
    if ((w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY) &&
        detail::LookupWindow(w->parent))
    {
        SendMessage(w->parent, WM_PARENTNOTIFY,
                    MAKELONG(WM_DESTROY, LOWORD(static_cast<DWORD_PTR>(w->id))),
                    reinterpret_cast<LPARAM>(hwnd));
        w = detail::LookupWindow(hwnd);
        if (w == nullptr || w->destroying)
            return TRUE;
    }
    // Set before the owned windows go, so a handler of theirs that destroys the owner does not
    // start this a second time.
    w->destroying = true;
    // Owned windows go first, as the owner's WM_DESTROY may rely on that.
    std::vector<HWND> owned;
    // Collected before destroying, because each destruction changes the list that is being walked.
    for (HWND top : TopLevels())
    {
        if (WindowObject* o = detail::LookupWindow(top); o != nullptr && o->owner == hwnd)
            owned.push_back(top);
    }
    for (HWND o : owned)
        DestroyWindow(o);
    w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return TRUE;
    // Noted now, as neither can be asked once the window is freed; another window is activated
    // only after that.
    const bool wasActive = GetActiveWindow() == hwnd;
    const HWND owner = w->owner;
    // The place a child covered has to be painted by its parent. A top-level window has no parent
    // here, so nothing is invalidated for it.
    if (w->style & WS_VISIBLE)
    {
        w->style &= ~WS_VISIBLE;
        if (WindowObject* p = detail::LookupWindow(w->parent))
            InvalidateRect(p->handle, &w->rect, TRUE);
    }
    DestroyTree(hwnd);
    if (wasActive)
        detail::ActivateAnotherWindow(hwnd, owner);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    return (hwnd == GetDesktopWindow() || detail::IsLiveWindow(hwnd)) ? TRUE : FALSE;
}

// 0 may be a stored value as well as a failure; only a failure sets the last error.
LONG_PTR GetWindowLongPtr(HWND hwnd, int index)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index)
    {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        // A child gives its parent, another window its owner, or null if it has none.
        return reinterpret_cast<LONG_PTR>(w->parent != nullptr ? w->parent : w->owner);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
        return w->userData;
    default:
        if (index >= 0 && static_cast<size_t>(index) < w->extra.size())
            return w->extra[static_cast<size_t>(index)];
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// Stores the value and nothing more: no message is sent and nothing is moved or painted, even when
// a style changes. Returns the value before the change, or 0 on failure.
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // For an index that is not valid this call has already set the last error.
    const LONG_PTR old = GetWindowLongPtr(hwnd, index);
    switch (index)
    {
    case GWLP_WNDPROC:
        if (value == 0)
            return 0;
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_HWNDPARENT:
        // For a child the call leaves the parent as it is, yet still returns it as the old value.
        if (w->parent == nullptr)
            w->owner = reinterpret_cast<HWND>(value);
        break;
    case GWLP_ID:
        w->id = value;
        break;
    case GWL_STYLE:
        w->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_USERDATA:
        w->userData = value;
        break;
    default:
        if (index >= 0 && static_cast<size_t>(index) < w->extra.size())
        {
            w->extra[static_cast<size_t>(index)] = value;
            break;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return old;
}

// Cuts the value to 32 bits, so pointers have to go through GetWindowLongPtr.
LONG GetWindowLong(HWND hwnd, int index)
{
    return static_cast<LONG>(GetWindowLongPtr(hwnd, index));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value)
{
    // Styles are unsigned 32-bit values; keep them from sign extension.
    const LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE)
                           ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                           : static_cast<LONG_PTR>(value);
    return static_cast<LONG>(SetWindowLongPtr(hwnd, index, v));
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (proc == nullptr)
        return 0;
    return proc(hwnd, msg, wParam, lParam);
}

// The text goes through the window's procedure, which decides how it is kept; a result of 0 from
// it counts as failure.
BOOL SetWindowText(HWND hwnd, LPCSTR text)
{
    if (detail::LookupWindow(hwnd) == nullptr)
        return FALSE;
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

// The buffer is emptied first, so the caller finds a valid empty string even if the handle is dead
// or the procedure writes nothing.
int GetWindowText(HWND hwnd, LPSTR buffer, int size)
{
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    if (detail::LookupWindow(hwnd) == nullptr || buffer == nullptr || size <= 0)
        return 0;
    return static_cast<int>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd)
{
    if (detail::LookupWindow(hwnd) == nullptr)
        return 0;
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// Null for a child, whose menu argument was stored as its id.
HMENU GetMenu(HWND hwnd)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    return (w != nullptr && (w->style & WS_CHILD) == 0) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr || (w->style & WS_CHILD))
        return FALSE;
    // Compares whether there is a menu, not which one: putting one menu in another's place leaves
    // the frame's layout alone, so marking it for repainting is enough.
    if ((w->menu != nullptr) == (menu != nullptr))
    {
        w->menu = menu;
        w->frameDirty = true;
        return TRUE;
    }
    // Gaining or losing the menu changes the frame, so this goes through SWP_FRAMECHANGED. The
    // callback does the storing, which leaves the moment of the change to SetWindowPosAndFrame.
    detail::SetWindowPosAndFrame(hwnd, nullptr, 0, 0, 0, 0,
                                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                                     SWP_FRAMECHANGED,
                                 [menu](WindowObject* o) { o->menu = menu; });
    return TRUE;
}

} // namespace win
