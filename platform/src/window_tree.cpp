/*
 * Answers how windows are related and moves a window to another parent. A window is listed either
 * among its parent's children or with the top-level windows, and the front of each list is the
 * topmost entry. Parent and owner are separate links: the parent decides the list, while the owner
 * is followed only where a caller asks for it. The enumerations walk a copy of the list and look
 * up each handle again, because a callback may destroy windows.
 */
#include "window_internal.h"

#include <strings.h>

#include <algorithm>

namespace win
{

HWND GetParent(HWND hwnd)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return nullptr;
    // WS_CHILD is tested first, so a window with both styles answers its parent. A window with
    // neither gets null even if it has an owner.
    if (w->style & WS_CHILD)
        return w->parent;
    if (w->style & WS_POPUP)
        return w->owner;
    return nullptr;
}

HWND SetParent(HWND child, HWND newParent)
{
    WindowObject* w = detail::LookupWindow(child);
    if (w == nullptr)
        return nullptr;
    // Top-level windows store a null parent, so the desktop handle is turned into null.
    if (newParent == GetDesktopWindow())
        newParent = nullptr;
    // A window cannot go under itself or its own descendant: such a loop would keep GetAncestor
    // climbing for ever.
    if (newParent != nullptr && (detail::LookupWindow(newParent) == nullptr || newParent == child ||
                                 IsChild(child, newParent)))
        return nullptr;
    const HWND old = w->parent != nullptr ? w->parent : GetDesktopWindow();
    const bool visible = (w->style & WS_VISIBLE) != 0;
    if (visible)
        ShowWindow(child, SW_HIDE);
    // Hiding can run the window's own code, which may have destroyed it, so the earlier pointer is
    // not reused.
    w = detail::LookupWindow(child);
    if (w == nullptr)
        return nullptr;
    // Unlinked while w->parent still holds the old parent. The window then goes to the front of
    // its new list, on top of its siblings.
    detail::Unlink(w);
    w->parent = newParent;
    if (newParent != nullptr)
    {
        w->owner = nullptr;
        detail::LookupWindow(newParent)->children.insert(
            detail::LookupWindow(newParent)->children.begin(), child);
    }
    else
    {
        auto& tops = detail::TopLevelWindows();
        tops.insert(tops.begin(), child);
    }
    if (visible)
        ShowWindow(child, SW_SHOWNA);
    return old;
}

HWND GetAncestor(HWND hwnd, UINT kind)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return nullptr;
    switch (kind)
    {
    case GA_PARENT:
        // Unlike GetParent this ignores the styles, does not give the owner, and names the desktop
        // for a top-level window.
        return w->parent != nullptr ? w->parent : GetDesktopWindow();
    case GA_ROOT:
        // A parent handle that no longer resolves ends the climb, so the result is the last window
        // that still exists.
        while (w->parent != nullptr && detail::LookupWindow(w->parent) != nullptr)
            w = detail::LookupWindow(w->parent);
        return w->handle;
    case GA_ROOTOWNER:
    {
        HWND root = GetAncestor(hwnd, GA_ROOT);
        WindowObject* r = detail::LookupWindow(root);
        // From the root on only owner links are followed, up to the first window without a live
        // owner.
        while (r != nullptr && r->owner != nullptr && detail::LookupWindow(r->owner) != nullptr)
        {
            root = r->owner;
            r = detail::LookupWindow(root);
        }
        return root;
    }
    default:
        return nullptr;
    }
}

HWND GetWindow(HWND hwnd, UINT relation)
{
    if (hwnd == GetDesktopWindow())
    {
        const auto& tops = detail::TopLevelWindows();
        // The desktop has no siblings or owner, so only GW_CHILD gets an answer.
        return relation == GW_CHILD && !tops.empty() ? tops.front() : nullptr;
    }
    WindowObject* w = detail::LookupWindow(hwnd);
    if (w == nullptr)
        return nullptr;
    if (relation == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    if (relation == GW_OWNER)
        return w->owner;
    if (relation == GW_ENABLEDPOPUP)
        return nullptr;
    const auto& list = detail::SiblingList(w);
    const auto it = std::find(list.begin(), list.end(), hwnd);
    if (it == list.end())
        return nullptr;
    switch (relation)
    {
    case GW_HWNDFIRST:
        return list.front();
    case GW_HWNDLAST:
        return list.back();
    case GW_HWNDNEXT:
        // Next is further down the list and so lower in the stacking order; past the end there is
        // null.
        return it + 1 == list.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
        return it == list.begin() ? nullptr : *(it - 1);
    default:
        return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd)
{
    return GetWindow(hwnd == nullptr ? GetDesktopWindow() : hwnd, GW_CHILD);
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    // The climb ends at the first window without WS_CHILD, so a popup is not a child of the window
    // it was opened under. A window is not its own child either.
    while (w != nullptr && (w->style & WS_CHILD) && w->parent != nullptr)
    {
        if (w->parent == parent)
            return TRUE;
        w = detail::LookupWindow(w->parent);
    }
    return FALSE;
}

HWND GetDlgItem(HWND dialog, int id)
{
    WindowObject* w = detail::LookupWindow(dialog);
    if (w == nullptr)
        return nullptr;
    // Looks at direct children only; when ids repeat, the first in list order wins.
    for (HWND child : w->children)
    {
        WindowObject* c = detail::LookupWindow(child);
        if (c != nullptr && static_cast<int>(c->id) == id)
            return child;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd)
{
    WindowObject* w = detail::LookupWindow(hwnd);
    // Top-level windows answer 0, whatever their id field holds.
    return (w != nullptr && (w->style & WS_CHILD)) ? static_cast<int>(w->id) : 0;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam)
{
    if (proc == nullptr)
        return FALSE;
    const std::vector<HWND> all = detail::TopLevelWindows();
    for (HWND h : all)
    {
        // Windows destroyed by an earlier callback are skipped. The first callback to return FALSE
        // ends the walk.
        if (detail::LookupWindow(h) != nullptr && !proc(h, lParam))
            return FALSE;
    }
    return TRUE;
}

namespace
{

void CollectDescendants(HWND parent, std::vector<HWND>& out)
{
    WindowObject* w = detail::LookupWindow(parent);
    if (w == nullptr)
        return;
    // Each child is followed at once by its own descendants; the parent itself is left out.
    for (HWND child : w->children)
    {
        out.push_back(child);
        CollectDescendants(child, out);
    }
}

bool ClassMatches(WindowObject* w, LPCSTR className)
{
    if (className == nullptr)
        return true;
    // An atom passed in place of a name is not a readable pointer, so this test has to come before
    // strcasecmp.
    if (IS_INTRESOURCE(className))
        return w->cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className));
    return strcasecmp(w->cls->name.c_str(), className) == 0;
}

} // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    if (proc == nullptr)
        return FALSE;
    if (parent == nullptr || parent == GetDesktopWindow())
        return EnumWindows(proc, lParam);
    // Unlike the top-level case this covers every level below the parent. An unknown parent gives
    // an empty list and so TRUE.
    std::vector<HWND> all;
    CollectDescendants(parent, all);
    for (HWND h : all)
    {
        if (detail::LookupWindow(h) != nullptr && !proc(h, lParam))
            return FALSE;
    }
    return TRUE;
}

HWND FindWindowEx(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName)
{
    std::vector<HWND> list;
    if (parent == nullptr || parent == GetDesktopWindow())
    {
        list = detail::TopLevelWindows();
    }
    else if (WindowObject* p = detail::LookupWindow(parent))
    {
        list = p->children;
    }
    else
    {
        return nullptr;
    }
    auto it = list.begin();
    if (childAfter != nullptr)
    {
        it = std::find(list.begin(), list.end(), childAfter);
        if (it == list.end())
            return nullptr;
        // Starting after childAfter lets a caller step through all matches by passing back the
        // last result.
        ++it;
    }
    for (; it != list.end(); ++it)
    {
        WindowObject* w = detail::LookupWindow(*it);
        if (w == nullptr || !ClassMatches(w, className))
            continue;
        // Titles must match exactly, whereas class names ignore case.
        if (windowName != nullptr && w->text != windowName)
            continue;
        return *it;
    }
    return nullptr;
}

HWND FindWindow(LPCSTR className, LPCSTR windowName)
{
    return FindWindowEx(nullptr, nullptr, className, windowName);
}

} // namespace win
