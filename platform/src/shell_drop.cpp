/*
 * Turns a drop of file paths at a screen point into a WM_DROPFILES message for the nearest window,
 * going up from the point, that accepts files. DeliverDrop checks the paths, stores them in a
 * table under the object's own address and posts that address in wParam. The receiver reads the
 * paths and the point back through the DragQuery functions and gives the entry up with DragFinish;
 * until then it stays in the table.
 */
#include "window_internal.h"

#include "win/shell.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace win
{

struct DropObject
{
    std::vector<std::string> paths;
    POINT point; // client coordinates of the target
    bool inClient = false;
};

namespace
{

// Limits on what another program may hand over in one drop.
constexpr size_t kMaxFiles = 4096;
constexpr size_t kMaxPath = 4096;

std::unordered_map<HDROP, std::unique_ptr<DropObject>>& Drops()
{
    static std::unordered_map<HDROP, std::unique_ptr<DropObject>> drops;
    return drops;
}

DropObject* LookupDrop(HDROP drop)
{
    // The handle serves only as a key here and is not dereferenced, so one that is no longer in
    // the table gives null.
    auto it = Drops().find(drop);
    return it == Drops().end() ? nullptr : it->second.get();
}

} // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return;
    if (accept)
        w->exStyle |= WS_EX_ACCEPTFILES;
    else
        w->exStyle &= ~WS_EX_ACCEPTFILES;
}

UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size)
{
    const DropObject* d = LookupDrop(drop);
    if (d == nullptr)
        return 0;
    // Index 0xFFFFFFFF asks for the number of paths; with a real index, a null buffer asks for
    // that path's length without the terminator.
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(d->paths.size());
    if (index >= d->paths.size())
        return 0;
    const std::string& path = d->paths[index];
    if (buffer == nullptr)
        return static_cast<UINT>(path.size());
    if (size == 0)
        return 0;
    // One byte is kept for the terminator: a 10-byte path into a buffer of 6 copies 5 bytes and
    // returns 5.
    const size_t n = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* pt)
{
    const DropObject* d = LookupDrop(drop);
    if (d == nullptr || pt == nullptr)
        return FALSE;
    *pt = d->point;
    return d->inClient ? TRUE : FALSE;
}

void DragFinish(HDROP drop)
{
    Drops().erase(drop);
}

namespace detail
{

bool DeliverDrop(POINT screenPt, const std::vector<std::string>& paths)
{
    if (paths.empty() || paths.size() > kMaxFiles)
        return false;
    for (const std::string& p : paths)
    {
        if (p.empty() || p.size() > kMaxPath || p.find('\0') != std::string::npos)
            return false;
    }
    HWND target = WindowFromPoint(screenPt);
    while (target != nullptr)
    {
        const WindowObject* w = LookupWindow(target);
        if (w != nullptr && (w->exStyle & WS_EX_ACCEPTFILES) && ReallyEnabled(w))
            break;
        target = GetParent(target);
    }
    if (target == nullptr)
        return false;
    auto drop = std::make_unique<DropObject>();
    drop->paths = paths;
    POINT local = screenPt;
    ScreenToClient(target, &local);
    drop->point = local;
    RECT client{};
    GetClientRect(target, &client);
    // A drop on the target's frame is still delivered; DragQueryPoint then fills in the point but
    // returns FALSE.
    drop->inClient = RectContains(client, local);
    HDROP h = drop.get();
    Drops().emplace(h, std::move(drop));
    // The entry must be in the table before the message is posted. If posting fails, no receiver
    // will call DragFinish, so it is taken out here.
    if (!PostMessage(target, WM_DROPFILES, reinterpret_cast<WPARAM>(h), 0))
    {
        Drops().erase(h);
        return false;
    }
    return true;
}

} // namespace detail

namespace test
{

bool DropFiles(int x, int y, const std::vector<std::string>& paths)
{
    return detail::DeliverDrop(POINT{x, y}, paths);
}

} // namespace test
} // namespace win
