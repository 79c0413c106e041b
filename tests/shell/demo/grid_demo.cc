// A grid of 40 rows with a vertical scroll bar in a window of its own, for
// the screen test: prints the grid's screen rectangle once shown and the
// first visible row whenever it changes.
#include "shell/GridControl.h"

#include "win/controls.h"
#include "win/gdi.h"
#include "win/messages.h"
#include "win/window.h"

#include <cstdio>

using namespace win;

namespace
{
constexpr int kGridId = 100;

// Window procedure of the owner, which receives the grid's notifications. The answer to WM_NOTIFY
// goes back through header->notify->result, while the return value is 0 in either case; both
// pointers are tested before the write.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg)
    {
    case WM_NOTIFY:
        // Cells are shown, never edited.
        if (auto* header = reinterpret_cast<GridNotifyHeader*>(lParam); header && header->notify)
            header->notify->result = 0;
        return 0;
    case WM_DRAWITEM:
        return 1;
    case WM_DESTROY:
        // Puts WM_QUIT in the queue, which makes GetMessage return 0 and ends the loop in main.
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
} // namespace

int main()
{
    if (!RegisterGridClass())
        return 1;
    WNDCLASSEX wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "GridDemoOwner";
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassEx(&wc);
    const HWND owner = CreateWindowEx(0, "GridDemoOwner", "Grid demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                      400, 320, nullptr, nullptr, nullptr, nullptr);
    if (owner == nullptr)
        return 1;
    // For a child window the menu argument carries the control's id; it is widened to pointer size
    // before the cast to a handle.
    const HWND grid = CreateWindowEx(0, kGridClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 20, 300, 200, owner,
                                     reinterpret_cast<HMENU>(static_cast<LONG_PTR>(kGridId)), nullptr, nullptr);
    GridConfig config;
    config.flags = kGridVerticalBarWhenNeeded | kGridVerticalLines | kGridHorizontalLines | kGridInvertCurrent;
    // 40 rows of 20 come to 800, far more than the window's height of 200, so there is something
    // to scroll. The columns take 30 + 4 * 50 = 230 of the width of 300.
    config.rows = 40;
    config.columns = 4;
    config.headerWidth = 30;
    config.headerHeight = 20;
    config.columnWidth = 50;
    config.rowHeight = 20;
    config.background = 0x00FFFFFF;
    if (grid == nullptr || SendMessage(grid, GM_CONFIGURE, 0, reinterpret_cast<LPARAM>(&config)) != 1)
        return 1;
    UpdateWindow(owner);
    RECT rect{};
    GetWindowRect(grid, &rect);
    std::printf("grid %ld %ld %ld %ld\n", static_cast<long>(rect.left), static_cast<long>(rect.top),
                static_cast<long>(rect.right), static_cast<long>(rect.bottom));
    // Output to a pipe is buffered, so without the flush a waiting reader would not see the line
    // while the loop runs.
    std::fflush(stdout);
    // Row 0 is taken as already known: nothing is printed until the grid first leaves it, but a
    // return to row 0 is reported.
    int shown = 0;
    MSG msg;
    // Comparing with 0 ends the loop on WM_QUIT and also on the error result -1, which a plain
    // truth test would take for a message.
    while (GetMessage(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        // The row is asked for after each dispatched message, so a scroll shows up whichever
        // message caused it. It sits in the high word of the result.
        const int first = HIWORD(SendMessage(grid, GM_GETFIRSTVISIBLE, 0, 0));
        if (first != shown)
        {
            shown = first;
            std::printf("first row %d\n", first);
            std::fflush(stdout);
        }
    }
    return 0;
}
