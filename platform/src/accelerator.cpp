/*
 * Keeps keyboard accelerator tables and turns matching key messages into WM_COMMAND. A table lives
 * in one shared map from creation until it is destroyed, and its handle is both its address and
 * its map key. Translation finds the first matching entry, checks the window's state, lets the
 * window refresh its menu, and sends the command only if the item is not greyed.
 */
#include "menu_internal.h"
#include "window_internal.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <unordered_map>
#include <vector>

namespace win
{

struct AccelTable
{
    std::vector<ACCEL> entries;
};

namespace
{

std::unordered_map<HACCEL, std::unique_ptr<AccelTable>>& Tables()
{
    static std::unordered_map<HACCEL, std::unique_ptr<AccelTable>> tables;
    return tables;
}

// Searches by key and never dereferences the handle, so a null or already destroyed one gives
// null.
AccelTable* LookupTable(HACCEL table)
{
    auto it = Tables().find(table);
    return it == Tables().end() ? nullptr : it->second.get();
}

bool Down(int vk)
{
    // GetKeyState sets the top bit while a key is held, which makes the SHORT negative.
    return GetKeyState(vk) < 0;
}

bool Matches(const ACCEL& a, const MSG& msg)
{
    const bool alt = Down(VK_MENU);
    if (a.fVirt & FVIRTKEY)
    {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
            return false;
        if (msg.wParam != a.key)
            return false;
        // Modifiers must match exactly, both ways: an entry with only FCONTROL does not fire while
        // Shift is also down.
        return ((a.fVirt & FSHIFT) != 0) == Down(VK_SHIFT) &&
               ((a.fVirt & FCONTROL) != 0) == Down(VK_CONTROL) && ((a.fVirt & FALT) != 0) == alt;
    }
    // Character entries match the typed character; FALT asks for Alt with it.
    if (msg.message != WM_CHAR && msg.message != WM_SYSCHAR)
        return false;
    if ((msg.wParam & 0xFF) != (a.key & 0xFF))
        return false;
    return ((a.fVirt & FALT) != 0) == alt;
}

} // namespace

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count)
{
    if (entries == nullptr || count <= 0)
        return nullptr;
    auto table = std::make_unique<AccelTable>();
    table->entries.assign(entries, entries + count);
    // Taken before the move, which leaves the local pointer null; the table itself stays at the
    // same address.
    HACCEL h = table.get();
    Tables().emplace(h, std::move(table));
    return h;
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    return Tables().erase(table) != 0 ? TRUE : FALSE;
}

int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count)
{
    const AccelTable* t = LookupTable(table);
    if (t == nullptr)
        return 0;
    if (entries == nullptr)
        return static_cast<int>(t->entries.size());
    const int n = std::min(count, static_cast<int>(t->entries.size()));
    std::copy(t->entries.begin(), t->entries.begin() + std::max(n, 0), entries);
    return n;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg)
{
    const AccelTable* t = LookupTable(table);
    if (t == nullptr || msg == nullptr || detail::LookupWindow(hwnd) == nullptr)
        return 0;
    const UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR)
        return 0;
    // Table order decides: the first match wins over later duplicates.
    const ACCEL* hit = nullptr;
    for (const ACCEL& a : t->entries)
    {
        if (Matches(a, *msg))
        {
            hit = &a;
            break;
        }
    }
    if (hit == nullptr)
        return 0;
    // A disabled or minimised window, or one whose mouse is held by another
    // window, takes the key but gets no command.
    if (!IsWindowEnabled(hwnd) || IsIconic(hwnd))
        return 1;
    const HWND capture = GetCapture();
    if (capture != nullptr && capture != hwnd && !IsChild(hwnd, capture))
        return 1;
    const HMENU menu = GetMenu(hwnd);
    HMENU owner = nullptr;
    int top = -1;
    const int index = detail::FindCommand(menu, hit->cmd, owner, top);
    // A command that is in no menu skips this check and is sent regardless.
    if (index >= 0)
    {
        // The menu is prepared as for opening it, so its owner's enabling
        // decides whether the command may run.
        SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        // The handler just run may have destroyed the window, so it is looked up again.
        if (owner != menu && top >= 0 && detail::LookupWindow(hwnd) != nullptr)
            SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(menu, top)),
                        MAKELPARAM(top, 0));
        // The handlers may have rebuilt the menu, so the earlier index is not reused.
        const int again = detail::FindCommand(menu, hit->cmd, owner, top);
        const MenuObject* o = detail::LookupMenu(owner);
        if (again < 0 || o == nullptr ||
            (o->items[static_cast<size_t>(again)].state & MFS_GRAYED) != 0)
            return 1;
    }
    if (detail::LookupWindow(hwnd) != nullptr)
        SendMessage(hwnd, WM_COMMAND, MAKELONG(hit->cmd, 1), 0);
    return 1;
}

} // namespace win
