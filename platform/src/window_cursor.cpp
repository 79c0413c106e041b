#include "window_internal.h"

#include "win/input.h"

#include <map>
#include <string>
#include <tuple>

namespace win
{

struct CursorObject
{
    HINSTANCE module = nullptr;
    WORD id = 0;
    std::string name;
    bool icon = false;
};

namespace
{

struct CaretState
{
    HWND owner = nullptr;
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    POINT pos;
    int hideCount = 0;
};

using CursorKey = std::tuple<bool, HINSTANCE, WORD, std::string>;

std::map<CursorKey, std::unique_ptr<CursorObject>>& Cursors()
{
    static std::map<CursorKey, std::unique_ptr<CursorObject>> cursors;
    return cursors;
}

HCURSOR gCurrentCursor = nullptr;
int gCursorShowCount = 0;
CaretState gCaret;
UINT gCaretBlinkTime = 530;
std::vector<UINT> gBeeps;

bool IsStockCursor(WORD id)
{
    return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
}
bool IsStockIcon(WORD id)
{
    return id >= 32512 && id <= 32518;
}

HCURSOR LoadShared(HINSTANCE instance, LPCSTR name, bool icon)
{
    if (name == nullptr)
        return nullptr;
    const bool numeric = IS_INTRESOURCE(name);
    const WORD id = numeric ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) : 0;
    if (instance == nullptr && (!numeric || !(icon ? IsStockIcon(id) : IsStockCursor(id))))
        return nullptr;
    // PENDING: a program module's cursors and icons get their images from the resource layer; here
    // each id is a distinct shared handle without pixels.
    CursorKey key{icon, instance, id, numeric ? std::string() : std::string(name)};
    auto& all = Cursors();
    auto it = all.find(key);
    if (it == all.end())
    {
        auto c = std::make_unique<CursorObject>();
        c->module = instance;
        c->id = id;
        c->name = std::get<3>(key);
        c->icon = icon;
        it = all.emplace(key, std::move(c)).first;
    }
    return it->second.get();
}

} // namespace

namespace detail
{

HWND CaretOwner()
{
    return gCaret.owner;
}

void ResetCaret()
{
    gCaret = CaretState{};
}

void ResetCursors()
{
    gCurrentCursor = nullptr;
    gCursorShowCount = 0;
    gBeeps.clear();
    gCaretBlinkTime = 530;
}

} // namespace detail

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name)
{
    return LoadShared(instance, name, false);
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name)
{
    return LoadShared(instance, name, true);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    const HCURSOR old = gCurrentCursor;
    gCurrentCursor = cursor;
    return old;
}

HCURSOR GetCursor()
{
    return gCurrentCursor;
}

// Loaded cursors and icons are shared and live as long as the program.
BOOL DestroyCursor(HCURSOR cursor)
{
    return cursor != nullptr ? TRUE : FALSE;
}
BOOL DestroyIcon(HICON icon)
{
    return icon != nullptr ? TRUE : FALSE;
}

int ShowCursor(BOOL show)
{
    gCursorShowCount += show ? 1 : -1;
    return gCursorShowCount;
}

BOOL MessageBeep(UINT type)
{
    gBeeps.push_back(type);
    return TRUE;
}

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height)
{
    if (detail::LookupWindow(hwnd) == nullptr)
        return FALSE;
    gCaret = CaretState{};
    gCaret.owner = hwnd;
    gCaret.bitmap = bitmap;
    gCaret.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    gCaret.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
    gCaret.hideCount = 1; // a new caret starts hidden
    return TRUE;
}

BOOL DestroyCaret()
{
    if (gCaret.owner == nullptr)
        return FALSE;
    gCaret = CaretState{};
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    if (gCaret.owner == nullptr)
        return FALSE;
    gCaret.pos = POINT{x, y};
    return TRUE;
}

BOOL GetCaretPos(POINT* pt)
{
    if (pt == nullptr)
        return FALSE;
    *pt = gCaret.pos;
    return TRUE;
}

BOOL ShowCaret(HWND hwnd)
{
    if (gCaret.owner == nullptr || (hwnd != nullptr && hwnd != gCaret.owner))
        return FALSE;
    if (gCaret.hideCount > 0)
        --gCaret.hideCount;
    return TRUE;
}

BOOL HideCaret(HWND hwnd)
{
    if (gCaret.owner == nullptr || (hwnd != nullptr && hwnd != gCaret.owner))
        return FALSE;
    ++gCaret.hideCount;
    return TRUE;
}

UINT GetCaretBlinkTime()
{
    return gCaretBlinkTime;
}

BOOL SetCaretBlinkTime(UINT ms)
{
    gCaretBlinkTime = ms;
    return TRUE;
}

namespace test
{

std::vector<UINT> TakeBeeps()
{
    std::vector<UINT> out;
    out.swap(gBeeps);
    return out;
}

CaretInfo GetCaretInfo()
{
    CaretInfo info;
    info.owner = gCaret.owner;
    info.pos = gCaret.pos;
    info.width = gCaret.width;
    info.height = gCaret.height;
    info.visible = gCaret.owner != nullptr && gCaret.hideCount == 0;
    return info;
}

WORD CursorResourceId(HCURSOR cursor)
{
    return cursor != nullptr ? cursor->id : 0;
}

} // namespace test
} // namespace win
