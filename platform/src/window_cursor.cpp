/*
 * Loads, makes and shows cursors and icons, whose handles are plain pointers to CursorObject.
 * Loaded ones sit in a cache and are shared, while those from CreateIconIndirect are listed in
 * MadeCursors and freed by DestroyCursor. The current cursor and the show count are global, and
 * CursorChanged passes both to the screen backend. Beeps are only recorded, for tests to collect.
 */
#include "cursor_internal.h"
#include "screen.h"
#include "window_internal.h"

#include "win/gdi.h"
#include "win/gdi_test.h"

#include "win/input.h"
#include "win/resource.h"

#include <map>
#include <string>
#include <tuple>
#include <unordered_set>

namespace win
{

struct CursorObject
{
    // Null for stock cursors and for made ones alike, so MadeCursors has to be asked to tell them
    // apart.
    HINSTANCE module = nullptr;
    WORD id = 0;
    std::string name;
    bool icon = false;
    bool made = false; // by CreateIconIndirect, destroyed by DestroyCursor
    detail::CursorImage image;
};

namespace
{

using CursorKey = std::tuple<bool, HINSTANCE, WORD, std::string>;

// The icon flag is part of the key because an id such as 32512 is valid both as a stock cursor and
// as a stock icon. The objects are held by pointer, so handles stay valid as the map grows.
std::map<CursorKey, std::unique_ptr<CursorObject>>& Cursors()
{
    static std::map<CursorKey, std::unique_ptr<CursorObject>> cursors;
    return cursors;
}

HCURSOR gCurrentCursor = nullptr;

std::unordered_set<HCURSOR>& MadeCursors()
{
    static std::unordered_set<HCURSOR> made;
    return made;
}
int gCursorShowCount = 0;
std::vector<UINT> gBeeps;

bool IsStockCursor(WORD id)
{
    return (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
}
bool IsStockIcon(WORD id)
{
    return id >= 32512 && id <= 32518;
}

// A module's cursor or icon resource: a cursor starts with its hot spot,
// an icon's is its centre.
bool LoadImageResource(HINSTANCE instance, LPCSTR name, bool icon, detail::CursorImage* image)
{
    HRSRC r = FindResource(instance, name, icon ? RT_ICON : RT_CURSOR);
    if (r == nullptr)
        return false;
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, r)));
    DWORD size = SizeofResource(instance, r);
    int hotX = -1, hotY = -1;
    if (!icon)
    {
        // Without this check, taking 4 from a smaller size would wrap to a huge length.
        if (size < 4)
            return false;
        // Two little-endian 16-bit values: the bytes 05 00 0A 00 give the hot spot (5, 10).
        hotX = data[0] | (data[1] << 8);
        hotY = data[2] | (data[3] << 8);
        data += 4;
        size -= 4;
    }
    if (!detail::DecodePng(data, size, &image->width, &image->height, &image->argb))
        return false;
    image->hotX = icon ? image->width / 2 : hotX;
    image->hotY = icon ? image->height / 2 : hotY;
    // A hot spot outside the picture makes the whole load fail.
    return image->hotX < image->width && image->hotY < image->height;
}

// Repeated loads of the same resource return the same handle.
HCURSOR LoadShared(HINSTANCE instance, LPCSTR name, bool icon)
{
    if (name == nullptr)
        return nullptr;
    const bool numeric = IS_INTRESOURCE(name);
    const WORD id = numeric ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) : 0;
    // Without a module only stock ids are accepted, never names.
    if (instance == nullptr && (!numeric || !(icon ? IsStockIcon(id) : IsStockCursor(id))))
        return nullptr;
    CursorKey key{icon, instance, id, numeric ? std::string() : std::string(name)};
    auto& all = Cursors();
    auto it = all.find(key);
    if (it == all.end())
    {
        auto c = std::make_unique<CursorObject>();
        // Stock entries skip this and keep an empty image; StockCursorId identifies them instead.
        // A failed load is not cached, so a later call tries again.
        if (instance != nullptr && !LoadImageResource(instance, name, icon, &c->image))
            return nullptr;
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

// Both collections of cursor objects are left alone, so handles already given out stay valid.
void ResetCursors()
{
    gCurrentCursor = nullptr;
    gCursorShowCount = 0;
    gBeeps.clear();
    detail::CursorChanged();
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
    if (old != cursor)
        detail::CursorChanged();
    return old;
}

HCURSOR GetCursor()
{
    return gCurrentCursor;
}

// Loaded cursors and icons are shared and live as long as the program;
// made ones end here.
BOOL DestroyCursor(HCURSOR cursor)
{
    if (cursor == nullptr)
        return FALSE;
    if (MadeCursors().count(cursor) != 0)
    {
        // Deselect it before the delete, so that neither gCurrentCursor nor the backend is left
        // with a freed handle as the current one.
        if (gCurrentCursor == cursor)
            SetCursor(nullptr);
        MadeCursors().erase(cursor);
        delete cursor;
    }
    return TRUE;
}
BOOL DestroyIcon(HICON icon)
{
    return DestroyCursor(icon);
}

int ShowCursor(BOOL show)
{
    // Calls add up, and the cursor shows while the count is 0 or more: two hides from 0 give -2,
    // and two shows are needed to bring it back.
    gCursorShowCount += show ? 1 : -1;
    detail::CursorChanged();
    return gCursorShowCount;
}

HICON CreateIconIndirect(const ICONINFO* info)
{
    if (info == nullptr || info->hbmMask == nullptr)
        return nullptr;
    const test::Image mask = test::BitmapPixels(info->hbmMask);
    const test::Image color =
        info->hbmColor != nullptr ? test::BitmapPixels(info->hbmColor) : test::Image{};
    // Without a colour bitmap the mask holds both halves, AND above XOR.
    const int width = mask.width;
    // A 32x64 mask without a colour bitmap makes a 32x32 image.
    const int height = info->hbmColor != nullptr ? mask.height : mask.height / 2;
    if (width <= 0 || height <= 0 ||
        (info->hbmColor != nullptr && (color.width != width || color.height < height)))
        return nullptr;
    auto* c = new CursorObject;
    c->icon = info->fIcon != FALSE;
    c->made = true;
    c->image.width = width;
    c->image.height = height;
    c->image.hotX = info->fIcon ? width / 2 : static_cast<int>(info->xHotspot);
    c->image.hotY = info->fIcon ? height / 2 : static_cast<int>(info->yHotspot);
    c->image.argb.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const bool andBit = (mask.At(x, y) & 0xFFFFFF) != 0;
            // The XOR half starts one image height below the AND half in the same mask.
            const COLORREF xorColor =
                info->hbmColor != nullptr ? color.At(x, y) : mask.At(x, y + height);
            // Stays 0, fully transparent, when the AND bit is set and the XOR colour is black.
            std::uint32_t argb = 0;
            if (!andBit)
                argb = 0xFF000000u | (std::uint32_t(GetRValue(xorColor)) << 16) |
                       (std::uint32_t(GetGValue(xorColor)) << 8) | GetBValue(xorColor);
            else if ((xorColor & 0xFFFFFF) != 0)
                argb = 0xFF000000u; // screen-inverting pixels show as black
            c->image.argb[static_cast<size_t>(y) * width + x] = argb;
        }
    }
    MadeCursors().insert(c);
    return c;
}

namespace detail
{

bool GetCursorImage(HCURSOR cursor, CursorImage* image)
{
    // Fails for stock cursors, which have no pixels here; a caller can ask StockCursorId for
    // those.
    if (cursor == nullptr || (MadeCursors().count(cursor) == 0 && cursor->module == nullptr))
        return false;
    *image = cursor->image;
    return true;
}

WORD StockCursorId(HCURSOR cursor)
{
    if (cursor == nullptr || MadeCursors().count(cursor) != 0 || cursor->module != nullptr)
        return 0;
    return cursor->id;
}

void CursorChanged()
{
    // With no backend chosen the change is only remembered in the globals.
    if (ScreenBackend* screen = ChosenBackend())
        screen->ShowCursorImage(gCurrentCursor, gCursorShowCount >= 0);
}

} // namespace detail

BOOL MessageBeep(UINT type)
{
    gBeeps.push_back(type);
    return TRUE;
}

namespace test
{

std::vector<UINT> TakeBeeps()
{
    std::vector<UINT> out;
    // The swap empties the record, so each beep is reported once.
    out.swap(gBeeps);
    return out;
}

WORD CursorResourceId(HCURSOR cursor)
{
    // Also 0 for made cursors and for resources loaded by name.
    return cursor != nullptr ? cursor->id : 0;
}

} // namespace test
} // namespace win
