#pragma once
// A dialog or sheet as a user sees it: each window keeps its own pixels, so
// the visible descendants are painted and laid over the top window's.
#include "win/gdi_test.h"
#include "win/window.h"

#include <cstdlib>
#include <string>

namespace window_picture
{
inline win::test::Image Picture(win::HWND top)
{
    win::UpdateWindow(top);
    win::test::Image picture = win::test::WindowPixels(top);
    struct Paint
    {
        win::test::Image* picture;
        win::RECT origin;
    } paint{&picture, {}};
    win::GetWindowRect(top, &paint.origin);
    win::EnumChildWindows(
        top,
        [](win::HWND child, win::LPARAM context) -> win::BOOL {
            auto* p = reinterpret_cast<Paint*>(context);
            if (!win::IsWindowVisible(child))
                return 1;
            win::InvalidateRect(child, nullptr, 1);
            win::UpdateWindow(child);
            const win::test::Image pixels = win::test::WindowPixels(child);
            win::RECT box{};
            win::GetWindowRect(child, &box);
            for (int y = 0; y < pixels.height; ++y)
                for (int x = 0; x < pixels.width; ++x)
                {
                    const int px = box.left - p->origin.left + x;
                    const int py = box.top - p->origin.top + y;
                    if (px >= 0 && py >= 0 && px < p->picture->width && py < p->picture->height)
                        p->picture->pixels[static_cast<std::size_t>(py) * p->picture->width + px] = pixels.At(x, y);
                }
            return 1;
        },
        reinterpret_cast<win::LPARAM>(&paint));
    return picture;
}

// Writes the picture into $VELMORA_SHOTS, when set, for a person to look at.
inline void Keep(const win::test::Image& picture, const std::string& name)
{
    if (const char* folder = std::getenv("VELMORA_SHOTS"))
        win::test::WritePng(picture, std::string(folder) + "/" + name + ".png");
}
} // namespace window_picture
