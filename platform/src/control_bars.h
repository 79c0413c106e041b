#pragma once
// What the tool bar and the rebar share inside the layer: their state in
// the window's first extra slot, notices to the parent, images.
#include "ui_draw.h"
#include "window_internal.h"

#include "win/commctrl.h"
#include "win/gdi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace win::detail::bars
{

template <class T> T* State(HWND hwnd)
{
    return reinterpret_cast<T*>(GetWindowLongPtr(hwnd, 0));
}
template <class T> T* Attach(HWND hwnd)
{
    T* state = new T();
    SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
    return state;
}
template <class T> void Detach(HWND hwnd)
{
    T* state = State<T>(hwnd);
    SetWindowLongPtr(hwnd, 0, 0);
    delete state;
}

// The window that hears of a bar: its parent, or a popup's owner.
HWND NotifyTarget(HWND control);
// WM_NOTIFY to that window with the header filled in; its answer.
LRESULT SendNotify(HWND control, NMHDR* header, UINT code);
inline HFONT Font(HFONT font)
{
    return font != nullptr ? font : UiFont();
}
int TextWidth(HDC hdc, const std::string& text);
// A dotted focus rectangle drawn by inverting.
void FocusRect(HDC hdc, const RECT& r);

// Pixels that show the button face: transparent pixels of a loaded image.
constexpr std::uint32_t kTransparentKey = 0xFFFFFF;

// A row of equally sized images, as 0x00RRGGBB pixels.
struct ImageStrip
{
    int width = 16; // one image
    int height = 16;
    int count = 0;
    int stride = 0; // pixels per row
    std::vector<std::uint32_t> pixels;
};

// The standard images (16 or 24 pixels), drawn by the layer.
ImageStrip StandardImages(bool large);
// A strip copied from a 32-bit DIB section; false when the bitmap is unusable.
bool StripFromBitmap(HBITMAP bitmap, int imageWidth, int imageHeight, int count, ImageStrip* out);

LRESULT ToolbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT RebarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace win::detail::bars
