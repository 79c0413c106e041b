#include "view/ScoreWindow.h"

#include "resources/resource.h"

#include "model/ScoreDocument.h"
#include "render/GlyphMetrics.h"
#include "shell/FrameWindow.h"
#include "view/NewScoreView.h"
#include "view/PageImage.h"
#include "view/ScoreView.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/resource.h"

#include <string>
#include <vector>

namespace
{

constexpr int kViewSlot = 0;
constexpr int kScreenZoom = 3;
constexpr win::COLORREF kDeskColour = 0x00A0A0A0;

// PENDING: the score view's own window procedure paints through the view's
// drawing context, scrolls, zooms and takes the editing tools' input; until
// it is built the window shows the view's first page as a picture.
void PaintFirstPage(win::HWND hwnd, ScoreView* view)
{
    win::PAINTSTRUCT ps;
    win::HDC dc = win::BeginPaint(hwnd, &ps);
    win::RECT client;
    win::GetClientRect(hwnd, &client);
    win::HBRUSH desk = win::CreateSolidBrush(kDeskColour);
    win::FillRect(dc, &client, desk);
    win::DeleteObject(desk);
    win::test::Image page;
    std::string error;
    if (view && view->document && RenderPageImage(view->document, 1, kScreenZoom, &page, &error))
    {
        std::vector<std::uint32_t> bits(page.pixels.size());
        for (std::size_t i = 0; i < bits.size(); ++i)
        {
            const win::COLORREF c = page.pixels[i];
            bits[i] = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
        }
        win::BITMAPINFO info{};
        info.bmiHeader.biWidth = page.width;
        info.bmiHeader.biHeight = -page.height;
        info.bmiHeader.biBitCount = 32;
        win::SetDIBitsToDevice(dc, 8, 8, page.width, page.height, 0, 0, 0, page.height,
                               bits.data(), &info, win::DIB_RGB_COLORS);
    }
    win::EndPaint(hwnd, &ps);
}

// The page pictures keep glyph metrics by the document's address.
void CloseView(ScoreView* view)
{
    view->window = nullptr;
    if (view->document)
        ForgetDocumentMusicFont(view->document);
    CloseViewWindow(view);
}

win::LRESULT ScoreWindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                             win::LPARAM lParam)
{
    switch (message)
    {
    case win::WM_CREATE:
    {
        const auto* cs = reinterpret_cast<const win::CREATESTRUCT*>(lParam);
        const auto* mdi = static_cast<const win::MDICREATESTRUCT*>(cs->lpCreateParams);
        if (mdi)
        {
            auto* view = reinterpret_cast<ScoreView*>(mdi->lParam);
            win::SetWindowLongPtr(hwnd, kViewSlot, reinterpret_cast<win::LONG_PTR>(view));
            if (view)
                view->window = hwnd;
        }
        break;
    }
    case win::WM_MDIACTIVATE:
    {
        // The score menus while a score window is active, the frame's
        // menus once none is.
        const auto activated = reinterpret_cast<win::HWND>(lParam);
        if (activated == hwnd)
            win::SendMessage(win::GetParent(hwnd), win::WM_MDISETMENU,
                             reinterpret_cast<win::WPARAM>(gChildMenu),
                             reinterpret_cast<win::LPARAM>(gChildWindowMenu));
        else if (!activated)
            win::SendMessage(win::GetParent(hwnd), win::WM_MDISETMENU,
                             reinterpret_cast<win::WPARAM>(gFrameMenu),
                             reinterpret_cast<win::LPARAM>(gFrameWindowMenu));
        return 0;
    }
    case win::WM_PAINT:
        PaintFirstPage(hwnd, ViewFromWindow(hwnd));
        return 0;
    case win::WM_ERASEBKGND:
        return 1;
    case win::WM_CLOSE:
    {
        ScoreView* view = ViewFromWindow(hwnd);
        win::SetWindowLongPtr(hwnd, kViewSlot, 0);
        if (view)
            CloseView(view);
        win::SendMessage(win::GetParent(hwnd), win::WM_MDIDESTROY,
                         reinterpret_cast<win::WPARAM>(hwnd), 0);
        return 0;
    }
    case win::WM_DESTROY:
        if (ScoreView* view = ViewFromWindow(hwnd))
        {
            win::SetWindowLongPtr(hwnd, kViewSlot, 0);
            CloseView(view);
        }
        break;
    default:
        break;
    }
    return win::DefMDIChildProc(hwnd, message, wParam, lParam);
}

} // namespace

bool RegisterScoreWindowClass()
{
    static bool registered = false;
    if (registered)
        return true;
    win::WNDCLASSEX child;
    child.style = win::CS_DBLCLKS;
    child.lpfnWndProc = ScoreWindowProc;
    child.cbWndExtra = sizeof(void*);
    child.hIcon = win::LoadIcon(nullptr, win::MAKEINTRESOURCEA(IDI_SCORE));
    child.lpszClassName = kScoreWindowClass;
    registered = win::RegisterClassEx(&child) != 0;
    return registered;
}

win::HWND CreateScoreWindow(win::HWND mdiClient, ScoreView* view)
{
    if (!mdiClient || !view || !RegisterScoreWindowClass())
        return nullptr;
    const char* title = view->document && view->document->title ? view->document->title : "";
    win::MDICREATESTRUCT mdi;
    mdi.szClass = kScoreWindowClass;
    mdi.szTitle = title;
    mdi.x = mdi.y = mdi.cx = mdi.cy = win::CW_USEDEFAULT;
    mdi.lParam = reinterpret_cast<win::LPARAM>(view);
    return reinterpret_cast<win::HWND>(
        win::SendMessage(mdiClient, win::WM_MDICREATE, 0, reinterpret_cast<win::LPARAM>(&mdi)));
}

ScoreView* ViewFromWindow(win::HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    char name[32];
    if (win::GetClassName(hwnd, name, sizeof name) == 0 ||
        std::string(name) != kScoreWindowClass)
        return nullptr;
    return reinterpret_cast<ScoreView*>(win::GetWindowLongPtr(hwnd, kViewSlot));
}
