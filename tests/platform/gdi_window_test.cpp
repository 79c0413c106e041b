/*
 * Draws through device contexts and reads the results back as test::Image pictures, so that each
 * check compares real pixels. Two tests use a window from MakeWindow, whose procedure paints
 * everything it may in black: one checks that painting stays inside the update area, the other
 * where client and window contexts have their origin. The last test needs no window: it fills
 * bitmaps with pseudo-random words and expects both ways of reading them to give the same colours.
 * Pending paint messages must be handled before a test draws for itself, or the black fill would
 * cover its pixels.
 */
#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace win;

namespace
{

RECT gPainted{};

// Asks for a black rectangle far larger than the 120 by 90 window, so clipping alone decides which
// pixels change. BeginPaint and EndPaint must stay paired: they mark the area as painted, and
// without them WM_PAINT would keep coming back.
LRESULT PaintingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_PAINT)
    {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        gPainted = ps.rcPaint;
        if (dc)
        {
            SelectObject(dc, GetStockObject(BLACK_BRUSH));
            Rectangle(dc, 0, 0, 1000, 1000); // clipped to the update area
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

HWND MakeWindow(DWORD style)
{
    // The lambda runs on the first call alone, because registering the same class name twice
    // fails. Later calls reuse the stored result.
    static bool registered = []
    {
        WNDCLASS wc;
        wc.lpfnWndProc = PaintingProc;
        // A system colour stands in for a brush as its index plus one, which keeps colour index 0
        // apart from a null brush.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "GdiTestWindow";
        return RegisterClass(&wc) != 0;
    }();
    if (!registered)
        return nullptr;
    return CreateWindowEx(0, "GdiTestWindow", "gdi", style, 10, 20, 120, 90, nullptr, nullptr,
                          nullptr, nullptr);
}

} // namespace

TEST(GdiWindow, PaintingDrawsOnTheWindowsOwnPixelsInsideTheUpdateArea)
{
    // A popup without a border has no frame, so its client area is the full 120 by 90.
    HWND hwnd = MakeWindow(WS_POPUP | WS_VISIBLE);
    ASSERT_NE(hwnd, nullptr);
    // Handles the first, full-window paint now. Left pending, it would merge with the small update
    // below and turn the whole window black.
    UpdateWindow(hwnd);
    HDC dc = GetDC(hwnd);
    const RECT all{0, 0, 120, 90};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(hwnd, dc);
    // Right and bottom are exclusive: the area covers x 10 to 29 and y 10 to 19. So (29, 19) is
    // the last pixel inside and (30, 15) lies just outside.
    const RECT part{10, 10, 30, 20};
    InvalidateRect(hwnd, &part, FALSE);
    UpdateWindow(hwnd);
    const test::Image img = test::ClientPixels(hwnd);
    ASSERT_EQ(img.width, 120);
    ASSERT_EQ(img.height, 90);
    EXPECT_EQ(img.At(15, 15), RGB(0, 0, 0));
    EXPECT_EQ(img.At(29, 19), RGB(0, 0, 0));
    EXPECT_NE(img.At(30, 15), RGB(0, 0, 0)) << "outside the update area nothing changes";
    EXPECT_NE(img.At(15, 25), RGB(0, 0, 0));
    DestroyWindow(hwnd);
    EXPECT_EQ(test::WindowPixels(hwnd).width, 0) << "a destroyed window has no pixels";
}

TEST(GdiWindow, ClientContextsStartAtTheClientArea)
{
    // This style has a caption and borders, so the client origin differs from the window's corner
    // and a mix-up of the two would show.
    HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    ASSERT_NE(hwnd, nullptr);
    RECT client, window;
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &window);
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(WindowFromDC(dc), hwnd);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    SetPixel(dc, 0, 0, RGB(255, 0, 0));
    RECT box;
    GetClipBox(dc, &box);
    EXPECT_EQ(box.right, client.right);
    EXPECT_EQ(box.bottom, client.bottom);
    ReleaseDC(hwnd, dc);
    EXPECT_EQ(test::ClientPixels(hwnd).At(0, 0), RGB(255, 0, 0));
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    const test::Image whole = test::WindowPixels(hwnd);
    EXPECT_EQ(whole.width, window.right - window.left);
    // Subtracting the window's corner turns the screen point of the client origin into a position
    // in the whole window's picture, where the same red pixel must appear.
    EXPECT_EQ(whole.At(origin.x - window.left, origin.y - window.top), RGB(255, 0, 0));

    // A window context counts from the outer corner, so this (0, 0) is a frame pixel and not the
    // red one set above.
    HDC wdc = GetWindowDC(hwnd);
    SetPixel(wdc, 0, 0, RGB(0, 0, 255));
    ReleaseDC(hwnd, wdc);
    EXPECT_EQ(test::WindowPixels(hwnd).At(0, 0), RGB(0, 0, 255));
    DestroyWindow(hwnd);
    EXPECT_EQ(GetDC(hwnd), nullptr);
}

TEST(GdiWindow, PicturesCarryEveryPixelsColourAtEveryWidth)
{
    // Rows of every width up to past two vector blocks, and a wide one, so
    // that every tail length and row misalignment of the copy is met.
    std::vector<int> widths;
    for (int w = 1; w <= 40; ++w)
        widths.push_back(w);
    widths.push_back(1003);
    std::uint32_t seed = 12345;
    // A linear congruential generator that wraps at 32 bits. With the fixed seed each run gets the
    // same words, so a failure can be repeated.
    const auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    for (const int width : widths)
    {
        SCOPED_TRACE("width " + std::to_string(width));
        constexpr int kHeight = 3;
        HBITMAP bitmap = CreateCompatibleBitmap(dc, width, kHeight);
        ASSERT_NE(bitmap, nullptr);
        std::vector<std::uint32_t> bits(static_cast<size_t>(width) * kHeight);
        for (std::uint32_t& b : bits)
            b = next(); // 0xXXRRGGBB, the top byte ignored
        // The call returns the number of bytes taken. At four bytes a pixel rows need no padding:
        // width 5 gives 5 * 3 * 4 = 60.
        ASSERT_EQ(SetBitmapBits(bitmap, static_cast<DWORD>(bits.size() * 4), bits.data()),
                  static_cast<LONG>(bits.size() * 4));
        const HGDIOBJ old = SelectObject(dc, bitmap);
        const test::Image fromBitmap = test::BitmapPixels(bitmap);
        test::Image fromDC;
        fromDC.pixels.assign(7, 0); // a buffer of another size is reused
        ASSERT_TRUE(test::ReadDCPixels(dc, &fromDC));
        // The cast gives both pointers the same type, without which the type of the braced list
        // could not be deduced.
        for (const test::Image* image : {&fromBitmap, static_cast<const test::Image*>(&fromDC)})
        {
            ASSERT_EQ(image->width, width);
            ASSERT_EQ(image->height, kHeight);
            ASSERT_EQ(image->pixels.size(), bits.size());
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < width; ++x)
                {
                    const std::uint32_t v = bits[static_cast<size_t>(y) * width + x];
                    // The source word has red in bits 16 to 23, while a COLORREF has it in the low
                    // byte: 0x00112233 must come back as RGB(0x11, 0x22, 0x33), which is
                    // 0x00332211.
                    ASSERT_EQ(image->At(x, y), RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF))
                        << "at " << x << "," << y;
                }
        }
        // The bitmap has to leave the context before it is deleted, since a selected bitmap cannot
        // be deleted properly.
        SelectObject(dc, old);
        DeleteObject(bitmap);
    }
    DeleteDC(dc);
}
