/*
 * Makes the MDI child windows of score views and finds the view behind a window handle. Creation
 * registers the class on first use and hands the view over in mdi.lParam, unless the view already
 * has a live window. Lookup reads the view pointer from the window's extra bytes.
 */
#include "view/ScoreWindow.h"

#include "resources/resource.h"

#include "model/ScoreDocument.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/messages.h"
#include "win/resource.h"

#include <cstring>

namespace
{
// Byte offset of the view pointer in the window's extra bytes; cbWndExtra reserves one pointer
// there.
constexpr int kViewSlot = 0;
} // namespace

bool RegisterScoreWindowClass()
{
    static bool registered = false;
    if (registered)
        return true;
    win::WNDCLASSEX child;
    child.style = win::CS_DBLCLKS;
    child.lpfnWndProc = ScoreViewWndProc;
    child.cbWndExtra = sizeof(void*);
    child.hIcon = win::LoadIcon(nullptr, win::MAKEINTRESOURCEA(IDI_SCORE));
    child.lpszClassName = kScoreWindowClass;
    // A failed registration leaves this false, so the next call tries again.
    registered = win::RegisterClassEx(&child) != 0;
    return registered;
}

win::HWND CreateScoreWindow(win::HWND mdiClient, ScoreView* view)
{
    if (!view)
        return nullptr;
    if (view->window && win::IsWindow(view->window))
        return view->window;
    if (!mdiClient || !RegisterScoreWindowClass())
        return nullptr;
    char title[kWindowTitleLength + 1] = {};
    if (view->document && view->document->title)
        ShortenPath(view->document->title, title, sizeof title, kWindowTitleLength);
    win::MDICREATESTRUCT mdi;
    mdi.szClass = kScoreWindowClass;
    mdi.szTitle = title;
    mdi.x = mdi.y = mdi.cx = mdi.cy = win::CW_USEDEFAULT;
    mdi.style = win::WS_CLIPCHILDREN | win::WS_VSCROLL | win::WS_HSCROLL;
    mdi.lParam = reinterpret_cast<win::LPARAM>(view);
    return reinterpret_cast<win::HWND>(
        win::SendMessage(mdiClient, win::WM_MDICREATE, 0, reinterpret_cast<win::LPARAM>(&mdi)));
}

ScoreView* ViewFromWindow(win::HWND hwnd)
{
    if (!hwnd || !win::IsWindow(hwnd))
        return nullptr;
    // Another class may keep anything in its extra bytes, so the procedure is checked before the
    // slot is read.
    if (reinterpret_cast<win::WNDPROC>(win::GetWindowLongPtr(hwnd, win::GWLP_WNDPROC)) !=
        ScoreViewWndProc)
        return nullptr;
    auto* view = reinterpret_cast<ScoreView*>(win::GetWindowLongPtr(hwnd, kViewSlot));
    return view && view->self == view ? view : nullptr;
}
