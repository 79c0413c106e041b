#pragma once
// A memory context with its own bitmap, cleared to a colour, for drawing tests.
#include "win/gdi.h"
#include "win/gdi_test.h"

namespace gdi_test
{

class Canvas
{
  public:
    Canvas(int width, int height, win::COLORREF background = RGB_WHITE)
        : dc_(win::CreateCompatibleDC(nullptr)),
          bitmap_(win::CreateCompatibleBitmap(dc_, width, height))
    {
        old_ = win::SelectObject(dc_, bitmap_);
        Clear(background);
    }
    ~Canvas()
    {
        win::SelectObject(dc_, old_);
        win::DeleteDC(dc_);
        win::DeleteObject(bitmap_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void Clear(win::COLORREF c)
    {
        const win::RECT all{0, 0, 1 << 20, 1 << 20};
        win::HBRUSH b = win::CreateSolidBrush(c);
        win::FillRect(dc_, &all, b);
        win::DeleteObject(b);
    }
    win::HDC dc() const { return dc_; }
    win::HBITMAP bitmap() const { return bitmap_; }
    win::test::Image Pixels() const { return win::test::DCPixels(dc_); }

    static constexpr win::COLORREF RGB_WHITE = 0xFFFFFF;

  private:
    win::HDC dc_;
    win::HBITMAP bitmap_;
    win::HGDIOBJ old_;
};

// Number of pixels of an image with the given colour.
inline int CountColor(const win::test::Image& img, win::COLORREF c)
{
    int n = 0;
    for (win::COLORREF p : img.pixels)
        n += p == c;
    return n;
}

} // namespace gdi_test
