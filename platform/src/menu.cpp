/*
 * Implements menus as trees of items held in one process-wide map, where a handle is the address
 * of its MenuObject and counts as valid only while the map holds it. Calls that accept a position
 * or a command id resolve it through FindMenuItem to a menu and an index, then read or change the
 * item there. A window's system menu is an ordinary menu that also points back to its window, so
 * that enabling an item or destroying the menu can mark the frame dirty. Templates and the MDI
 * window list become ordinary items as well.
 */
#include "menu_internal.h"
#include "window_internal.h"

#include "win/codepage.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace win
{
namespace
{

constexpr UINT kNoItem = 0xFFFFFFFFu;

std::unordered_map<HMENU, std::unique_ptr<MenuObject>>& Menus()
{
    static std::unordered_map<HMENU, std::unique_ptr<MenuObject>> menus;
    return menus;
}

// The object's address serves as the handle; the map owns the object and keeps that address stable
// until DestroyTree erases it.
HMENU NewMenu(bool popup)
{
    auto object = std::make_unique<MenuObject>();
    object->popup = popup;
    HMENU h = object.get();
    Menus().emplace(h, std::move(object));
    return h;
}

// Destroys a menu and the submenus below it. A handle not in the map is ignored, so an item whose
// submenu is already gone is simply passed over.
void DestroyTree(HMENU menu)
{
    auto it = Menus().find(menu);
    if (it == Menus().end())
        return;
    // Taken out of the map before the recursion, so a menu reachable from itself is not found
    // again and the walk ends.
    std::unique_ptr<MenuObject> doomed = std::move(it->second);
    Menus().erase(it);
    for (MenuItem& item : doomed->items)
    {
        if (item.submenu != nullptr)
            DestroyTree(item.submenu);
    }
}

// Builds an item from the flags of the Append/Insert/Modify calls.
bool ItemFromFlags(UINT flags, UINT_PTR id, LPCSTR text, MenuItem& item)
{
    // Type and state share one flag word here; each part is stored in its own field, and
    // StateFlags joins them again.
    item.type = flags & (MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK | MF_OWNERDRAW |
                         MF_HELP | MF_BITMAP);
    item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (flags & MF_POPUP)
    {
        // With MF_POPUP the id carries the submenu's handle. Its low 32 bits also land in item.id,
        // but command searches pass over items with a submenu.
        const HMENU sub = reinterpret_cast<HMENU>(id);
        if (detail::LookupMenu(sub) == nullptr)
            return false;
        item.submenu = sub;
        item.id = static_cast<UINT>(id);
    }
    else
    {
        item.submenu = nullptr;
        item.id = static_cast<UINT>(id);
    }
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text != nullptr)
        item.text = text;
    else if (flags & MF_SEPARATOR)
        item.text.clear();
    return true;
}

UINT StateFlags(const MenuItem& item)
{
    UINT s = item.state & (MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (item.state & MFS_GRAYED)
        s |= (item.state & MFS_GRAYED);
    s |= item.type & (MF_SEPARATOR | MF_MENUBARBREAK | MF_MENUBREAK | MF_OWNERDRAW | MF_HELP);
    return s;
}

// Reads one level of a standard menu template. `end` bounds every read.
bool ReadLevel(const BYTE*& p, const BYTE* end, HMENU menu, int depth)
{
    // The top level is depth 0, so 17 nested levels are accepted; the limit keeps a malformed
    // template from exhausting the stack.
    if (depth > 16)
        return false;
    for (;;)
    {
        if (end - p < 2)
            return false;
        WORD flags;
        std::memcpy(&flags, p, 2);
        p += 2;
        WORD id = 0;
        // A popup entry stores no id: its text follows the flags at once, and its children follow
        // the text.
        if (!(flags & MF_POPUP))
        {
            if (end - p < 2)
                return false;
            std::memcpy(&id, p, 2);
            p += 2;
        }
        std::u16string text;
        for (;;)
        {
            if (end - p < 2)
                return false;
            char16_t c;
            std::memcpy(&c, p, 2);
            p += 2;
            if (c == 0)
                break;
            text.push_back(c);
        }
        std::string bytes;
        if (!text.empty())
        {
            // The first call measures, the second converts. With an explicit length no terminator
            // is counted, so n is exactly the byte length.
            const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                              nullptr, 0, nullptr, nullptr);
            bytes.resize(static_cast<size_t>(std::max(n, 0)));
            if (n > 0)
                WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                    bytes.data(), n, nullptr, nullptr);
        }
        // MF_END has the same bit as MF_HILITE, so leaving it in would highlight the last item of
        // a level.
        const UINT itemFlags = flags & ~(MF_END | MF_POPUP);
        if (flags & MF_POPUP)
        {
            const HMENU sub = CreatePopupMenu();
            // The nested call advances the shared p past the children, so this level resumes at
            // its next entry.
            if (!ReadLevel(p, end, sub, depth + 1))
            {
                // sub is not yet attached to its parent, so the caller's cleanup would miss it.
                DestroyMenu(sub);
                return false;
            }
            AppendMenu(menu, itemFlags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), bytes.c_str());
        }
        else if (flags == 0 && id == 0 && text.empty())
        {
            AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        }
        else
        {
            AppendMenu(menu, itemFlags, id, bytes.c_str());
        }
        if (flags & MF_END)
            return true;
    }
}

} // namespace

namespace detail
{

// The validity check for a handle: it is looked up, not dereferenced, and a null handle or one not
// in the map gives null. The pointer lasts until the menu is destroyed.
MenuObject* LookupMenu(HMENU menu)
{
    if (menu == nullptr)
        return nullptr;
    auto it = Menus().find(menu);
    return it == Menus().end() ? nullptr : it->second.get();
}

// Returns the index of a command id within owner, the menu that directly holds it, or -1. This
// level is checked first, so its item wins over a duplicate in a submenu. Separators and submenu
// items never match. top receives the index of the branch entered and is left unchanged when menu
// itself holds the item.
int FindCommand(HMENU menu, UINT id, HMENU& owner, int& top)
{
    MenuObject* m = LookupMenu(menu);
    if (m == nullptr)
        return -1;
    for (size_t i = 0; i < m->items.size(); ++i)
    {
        const MenuItem& item = m->items[i];
        if (item.submenu == nullptr && item.id == id && !(item.type & MF_SEPARATOR))
        {
            owner = menu;
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < m->items.size(); ++i)
    {
        if (m->items[i].submenu == nullptr)
            continue;
        int ignored = 0;
        const int found = FindCommand(m->items[i].submenu, id, owner, ignored);
        if (found >= 0)
        {
            top = static_cast<int>(i);
            return found;
        }
    }
    return -1;
}

// Resolves a position or command id to an index, or -1. A position stays in menu; a command may
// lie in a submenu, and menu is then rewritten to the one holding it. Callers must therefore apply
// the index to the rewritten handle, not the one they were given.
int FindMenuItem(HMENU& menu, UINT item, UINT flags)
{
    MenuObject* m = LookupMenu(menu);
    if (m == nullptr)
        return -1;
    if (flags & MF_BYPOSITION)
        return item < m->items.size() ? static_cast<int>(item) : -1;
    HMENU owner = nullptr;
    int top = -1;
    const int found = FindCommand(menu, item, owner, top);
    if (found >= 0)
        menu = owner;
    return found;
}

// Cuts at the first tab: "&Close\tAlt+F4" gives the label "&Close" here and "Alt+F4" in
// MenuShortcut.
std::string MenuLabel(const std::string& text)
{
    const size_t tab = text.find('\t');
    return tab == std::string::npos ? text : text.substr(0, tab);
}

std::string MenuShortcut(const std::string& text)
{
    const size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

// Returns the character after the first single & in the label, in upper case, or 0. A doubled & is
// a literal one: "Save && E&xit" skips the pair and gives X.
char MenuMnemonic(const std::string& text)
{
    const std::string label = MenuLabel(text);
    for (size_t i = 0; i + 1 < label.size(); ++i)
    {
        if (label[i] != '&')
            continue;
        if (label[i + 1] == '&')
        {
            ++i;
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(label[i + 1])));
    }
    return 0;
}

} // namespace detail

HMENU CreateMenu()
{
    return NewMenu(false);
}

HMENU CreatePopupMenu()
{
    return NewMenu(true);
}

BOOL DestroyMenu(HMENU menu)
{
    MenuObject* m = detail::LookupMenu(menu);
    if (m == nullptr)
        return FALSE;
    // A window's system menu destroyed by hand leaves the window without a copy.
    if (WindowObject* w = detail::LookupWindow(m->systemOf); w != nullptr && w->systemMenu == menu)
    {
        w->systemMenu = nullptr;
        detail::MarkFrameDirty(w->handle);
    }
    DestroyTree(menu);
    return TRUE;
}

// Returns the window's own editable menu, built on first request and then reused; a revert
// destroys it and returns null. The items follow the style bits at build time, so a later style
// change shows only after a revert.
HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return nullptr;
    if (revert)
    {
        if (w->systemMenu != nullptr)
            DestroyMenu(w->systemMenu);
        return nullptr;
    }
    if (!(w->style & WS_SYSMENU))
        return nullptr;
    if (detail::LookupMenu(w->systemMenu) != nullptr)
        return w->systemMenu;
    const HMENU menu = NewMenu(true);
    detail::LookupMenu(menu)->systemOf = hwnd;
    const bool sizable = (w->style & WS_THICKFRAME) != 0;
    if (w->style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        AppendMenu(menu, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(menu, MF_STRING, SC_MOVE, "&Move");
    if (sizable)
        AppendMenu(menu, MF_STRING, SC_SIZE, "&Size");
    if (w->style & WS_MINIMIZEBOX)
        AppendMenu(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    if (w->style & WS_MAXIMIZEBOX)
        AppendMenu(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    w->systemMenu = menu;
    return menu;
}

namespace detail
{

// Without a system menu copy every command counts as enabled. Once a copy exists, a command
// deleted from it counts as disabled, as does one with the grayed or the disabled bit.
bool SystemCommandEnabled(HWND hwnd, UINT command)
{
    const WindowObject* w = LookupWindow(hwnd);
    if (w == nullptr || LookupMenu(w->systemMenu) == nullptr)
        return true;
    HMENU where = w->systemMenu;
    const int index = FindMenuItem(where, command, MF_BYCOMMAND);
    if (index < 0)
        return false;
    return (LookupMenu(where)->items[static_cast<size_t>(index)].state & MFS_GRAYED) == 0;
}

} // namespace detail

BOOL IsMenu(HMENU menu)
{
    return detail::LookupMenu(menu) != nullptr ? TRUE : FALSE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text)
{
    MenuObject* m = detail::LookupMenu(menu);
    MenuItem item;
    if (m == nullptr || !ItemFromFlags(flags, id, text, item))
        return FALSE;
    m->items.push_back(std::move(item));
    return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text)
{
    MenuObject* m = detail::LookupMenu(menu);
    MenuItem item;
    if (m == nullptr || !ItemFromFlags(flags, id, text, item))
        return FALSE;
    // By command id the new item goes in front of the match, in whichever submenu holds it; the
    // append fallback uses the menu passed in.
    HMENU where = menu;
    int index = detail::FindMenuItem(where, position, flags & MF_BYPOSITION);
    MenuObject* target = detail::LookupMenu(where);
    if (index < 0)
    {
        // A position past the end, or a missing command, appends.
        m->items.push_back(std::move(item));
        return TRUE;
    }
    target->items.insert(target->items.begin() + index, std::move(item));
    return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text)
{
    HMENU where = menu;
    const int index = detail::FindMenuItem(where, position, flags & MF_BYPOSITION);
    if (index < 0)
        return FALSE;
    // Built before the old item is touched, so a bad submenu handle leaves the menu as it was.
    MenuItem item;
    if (!ItemFromFlags(flags, id, text, item))
        return FALSE;
    MenuItem& old = detail::LookupMenu(where)->items[static_cast<size_t>(index)];
    // The replaced submenu is destroyed unless the new item carries the same one, whose handle
    // would otherwise be left dangling.
    if (old.submenu != nullptr && old.submenu != item.submenu)
        DestroyTree(old.submenu);
    old = std::move(item);
    return TRUE;
}

// Unlike DeleteMenu, leaves the item's submenu alive in the map, so the caller must reuse or
// destroy it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    HMENU where = menu;
    const int index = detail::FindMenuItem(where, position, flags & MF_BYPOSITION);
    if (index < 0)
        return FALSE;
    auto& items = detail::LookupMenu(where)->items;
    items.erase(items.begin() + index);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    HMENU where = menu;
    const int index = detail::FindMenuItem(where, position, flags & MF_BYPOSITION);
    if (index < 0)
        return FALSE;
    auto& items = detail::LookupMenu(where)->items;
    const HMENU sub = items[static_cast<size_t>(index)].submenu;
    items.erase(items.begin() + index);
    if (sub != nullptr)
        DestroyTree(sub);
    return TRUE;
}

// Returns the earlier grayed and disabled bits, or kNoItem. Both are cleared before the new ones
// go in, so flags with neither enable the item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    HMENU where = menu;
    const int index = detail::FindMenuItem(where, item, flags & MF_BYPOSITION);
    if (index < 0)
        return kNoItem;
    MenuObject* owner = detail::LookupMenu(where);
    MenuItem& it = owner->items[static_cast<size_t>(index)];
    const UINT old = it.state & MFS_GRAYED;
    it.state = (it.state & ~MFS_GRAYED) | (flags & (MF_GRAYED | MF_DISABLED));
    // The close box shows the state of its system menu item.
    if (owner->systemOf != nullptr)
        detail::MarkFrameDirty(owner->systemOf);
    return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
    HMENU where = menu;
    const int index = detail::FindMenuItem(where, item, flags & MF_BYPOSITION);
    if (index < 0)
        return kNoItem;
    MenuItem& it = detail::LookupMenu(where)->items[static_cast<size_t>(index)];
    const DWORD old = it.state & MF_CHECKED;
    it.state = (it.state & ~MF_CHECKED) | (flags & MF_CHECKED);
    return old;
}

// Checks one item of a range and unchecks the others. It stops with FALSE at the first missing
// item, with the earlier ones already changed; first above last does nothing and returns TRUE.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
    for (UINT i = first; i <= last; ++i)
    {
        HMENU where = menu;
        const int index = detail::FindMenuItem(where, i, flags & MF_BYPOSITION);
        if (index < 0)
            return FALSE;
        MenuItem& it = detail::LookupMenu(where)->items[static_cast<size_t>(index)];
        if (i == check)
        {
            it.state |= MF_CHECKED;
            it.type |= MFT_RADIOCHECK;
        }
        else
        {
            it.state &= ~MF_CHECKED;
        }
        // Leaves before ++i could wrap: with last at the largest UINT, i <= last would stay true
        // forever.
        if (i == last)
            break;
    }
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    const MenuObject* m = detail::LookupMenu(menu);
    return m == nullptr ? -1 : static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position)
{
    const MenuObject* m = detail::LookupMenu(menu);
    if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return kNoItem;
    const MenuItem& item = m->items[static_cast<size_t>(position)];
    return item.submenu != nullptr ? kNoItem : item.id;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    const MenuObject* m = detail::LookupMenu(menu);
    if (m == nullptr || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return nullptr;
    return m->items[static_cast<size_t>(position)].submenu;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    HMENU where = menu;
    const int index = detail::FindMenuItem(where, item, flags & MF_BYPOSITION);
    if (index < 0)
        return kNoItem;
    const MenuItem& it = detail::LookupMenu(where)->items[static_cast<size_t>(index)];
    UINT state = StateFlags(it);
    // For a submenu the low byte keeps the flags and the item count takes the bits above: an
    // unmarked popup of 5 items gives 0x510. Higher flags are masked off, as they would mix with
    // the count.
    if (it.submenu != nullptr)
        state = MF_POPUP | (state & 0xFF) |
                (static_cast<UINT>(GetMenuItemCount(it.submenu)) << 8);
    return state;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags)
{
    HMENU where = menu;
    const int index = detail::FindMenuItem(where, item, flags & MF_BYPOSITION);
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    if (index < 0)
        return 0;
    const std::string& text = detail::LookupMenu(where)->items[static_cast<size_t>(index)].text;
    // Without a buffer the full length is returned, and the caller must add one for the
    // terminator. With a buffer of size 3, "Open" is cut to "Op" and 2 is returned.
    if (buffer == nullptr || size <= 0)
        return static_cast<int>(text.size());
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info)
{
    HMENU where = menu;
    const int index = detail::FindMenuItem(where, item, byPosition ? MF_BYPOSITION : 0);
    if (index < 0 || info == nullptr)
        return FALSE;
    const MenuItem& it = detail::LookupMenu(where)->items[static_cast<size_t>(index)];
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE))
        info->fType = it.type;
    if (info->fMask & MIIM_STATE)
        info->fState = it.state;
    if (info->fMask & MIIM_ID)
        info->wID = it.id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = it.submenu;
    if (info->fMask & MIIM_DATA)
        info->dwItemData = it.data;
    if (info->fMask & (MIIM_TYPE | MIIM_STRING))
    {
        // cch is the buffer size going in and the text length coming out: "Exit" with cch 3 stores
        // "Ex" and sets cch to 2. Without a buffer it receives the full length, 4.
        if (info->dwTypeData != nullptr && info->cch > 0)
        {
            const size_t n = std::min<size_t>(it.text.size(), info->cch - 1);
            std::memcpy(info->dwTypeData, it.text.data(), n);
            info->dwTypeData[n] = '\0';
            info->cch = static_cast<UINT>(n);
        }
        else
        {
            info->cch = static_cast<UINT>(it.text.size());
        }
    }
    return TRUE;
}

// The fields the mask names, but the text, whose rules differ between
// changing and inserting an item; false for a submenu that is no menu.
static bool ApplyItemInfo(MenuItem& item, const MENUITEMINFO& info)
{
    // Checked before any field is written, so a refusal leaves the item unchanged.
    if (info.fMask & MIIM_SUBMENU)
    {
        if (info.hSubMenu != nullptr && detail::LookupMenu(info.hSubMenu) == nullptr)
            return false;
        item.submenu = info.hSubMenu;
    }
    if (info.fMask & (MIIM_TYPE | MIIM_FTYPE))
        item.type = info.fType;
    if (info.fMask & MIIM_STATE)
        item.state = info.fState;
    if (info.fMask & MIIM_ID)
        item.id = info.wID;
    if (info.fMask & MIIM_DATA)
        item.data = info.dwItemData;
    return true;
}

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info)
{
    HMENU where = menu;
    const int index = detail::FindMenuItem(where, item, byPosition ? MF_BYPOSITION : 0);
    if (index < 0 || info == nullptr)
        return FALSE;
    MenuItem& it = detail::LookupMenu(where)->items[static_cast<size_t>(index)];
    if (!ApplyItemInfo(it, *info))
        return FALSE;
    // Tested after ApplyItemInfo, so a type set in the same call decides whether this is a
    // separator, whose text is left alone. A null text clears the label.
    if ((info->fMask & (MIIM_TYPE | MIIM_STRING)) && !(it.type & MFT_SEPARATOR))
        it.text = info->dwTypeData != nullptr ? info->dwTypeData : "";
    return TRUE;
}

BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info)
{
    MenuObject* m = detail::LookupMenu(menu);
    if (m == nullptr || info == nullptr)
        return FALSE;
    MenuItem fresh;
    if (!ApplyItemInfo(fresh, *info))
        return FALSE;
    if ((info->fMask & (MIIM_TYPE | MIIM_STRING)) && info->dwTypeData != nullptr)
        fresh.text = info->dwTypeData;
    HMENU where = menu;
    const int index = detail::FindMenuItem(where, item, byPosition ? MF_BYPOSITION : 0);
    if (index < 0)
    {
        m->items.push_back(std::move(fresh));
        return TRUE;
    }
    auto& items = detail::LookupMenu(where)->items;
    items.insert(items.begin() + index, std::move(fresh));
    return TRUE;
}

HMENU LoadMenuIndirect(const void* menuTemplate)
{
    if (menuTemplate == nullptr)
        return nullptr;
    // The template carries no size; a real one ends long before this bound.
    constexpr size_t kMaxTemplate = 1 << 20;
    const BYTE* p = static_cast<const BYTE*>(menuTemplate);
    const BYTE* end = p + kMaxTemplate;
    WORD version, offset;
    std::memcpy(&version, p, 2);
    std::memcpy(&offset, p + 2, 2);
    if (version != 0)
        return nullptr;
    // offset counts the bytes between the 4-byte header and the first item; at 0 the items begin
    // at byte 4.
    p += 4 + offset;
    const HMENU menu = CreateMenu();
    if (!ReadLevel(p, end, menu, 0))
    {
        DestroyMenu(menu);
        return nullptr;
    }
    return menu;
}

} // namespace win

namespace win::detail
{

namespace
{
// Marks the items the MDI client added to its window menu.
constexpr ULONG_PTR kMdiItemTag = 0x4D444931;
} // namespace

// Rebuilds the list of child windows at the end of the menu. Items from the last refresh are
// recognised by their data tag and removed first, so repeated calls do not pile up and untagged
// items stay. With 12 children it adds a separator, 9 numbered entries and the More entry.
void RefreshMdiWindowMenu(HMENU windowMenu, const std::vector<HWND>& children, HWND active,
                          UINT firstId)
{
    MenuObject* m = LookupMenu(windowMenu);
    if (m == nullptr)
        return;
    m->items.erase(std::remove_if(m->items.begin(), m->items.end(),
                                  [](const MenuItem& i) { return i.data == kMdiItemTag; }),
                   m->items.end());
    if (children.empty())
        return;
    MenuItem separator;
    separator.type = MFT_SEPARATOR;
    separator.data = kMdiItemTag;
    m->items.push_back(separator);
    constexpr size_t kListed = 9;
    for (size_t i = 0; i < children.size() && i < kListed; ++i)
    {
        MenuItem item;
        char title[256] = {};
        GetWindowText(children[i], title, sizeof title);
        // The & makes the digit the mnemonic, so a second child titled Report shows as "&2
        // Report"; the limit of nine keeps it to one digit.
        item.text = "&" + std::to_string(i + 1) + " " + title;
        item.id = static_cast<UINT>(GetDlgCtrlID(children[i]));
        item.state = children[i] == active ? MF_CHECKED : 0;
        item.data = kMdiItemTag;
        m->items.push_back(item);
    }
    if (children.size() > kListed)
    {
        MenuItem more;
        more.text = "&More Windows...";
        more.id = firstId + static_cast<UINT>(kListed);
        more.data = kMdiItemTag;
        m->items.push_back(more);
    }
}

} // namespace win::detail
