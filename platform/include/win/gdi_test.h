#pragma once
// Test access to the headless drawing layer: pixels of windows, bitmaps and
// device contexts, PNG files, and a context that logs every call.
#include "win/gdi.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win::test
{

struct Image
{
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels; // row by row, top-down

    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Image& o) const = default;
};

// The whole window (non-client area included); empty for an unknown window.
Image WindowPixels(HWND hwnd);
// The window's client area.
Image ClientPixels(HWND hwnd);
Image ScreenPixels();
Image BitmapPixels(HBITMAP bitmap);
// The device area of a window, screen or memory DC; empty for other kinds.
Image DCPixels(HDC hdc);
// DCPixels into image, reusing its buffer; false (image emptied) for other
// kinds of context.
bool ReadDCPixels(HDC hdc, Image* image);

bool WritePng(const Image& image, const std::string& path);
// The bytes of a PNG file of the image; with a resolution (pixels per
// metre on x and y, neither 0) the file carries it in a pHYs chunk.
bool EncodePng(const Image& image, std::vector<std::uint8_t>* png,
               std::uint32_t pixelsPerMetreX = 0, std::uint32_t pixelsPerMetreY = 0);
bool ReadPng(const std::string& path, Image& image);

// Pixels whose red, green and blue differences add up to more than 24 (a
// margin for anti-aliasing); every pixel of the larger one when the sizes
// differ.
std::size_t UnlikePixels(const Image& a, const Image& b);

// Pixels clearly darker than white: the three channels' distances from
// white add up to more than 192, so the faint fringe of anti-aliasing is
// not ink.
std::size_t InkPixels(const Image& image);
// The unlike pixels a golden comparison allows: a small share of the
// golden's ink, so that a missing clef or a few note-heads always show.
std::size_t GoldenTolerance(const Image& golden);

enum class GoldenOutcome
{
    Matches,
    Written,
    Unreadable,
    SizeDiffers,
    Differs
};
// Compares the image, painted at the zoom the stored picture at path was
// made at, with that picture, allowing GoldenTolerance unlike pixels; with
// VELMORA_UPDATE_GOLDEN=1 in the environment the picture is written anew
// instead. detail says what went wrong.
GoldenOutcome CompareWithGolden(const Image& image, const std::string& path, std::string* detail);

// A context that draws nothing and records each call as a text line such as
// "LineTo(10,20)" or "SelectObject(pen#7)"; state calls take effect as usual.
HDC CreateLoggingDC(int width = 1280, int height = 1024, int dpi = 96);
std::vector<std::string> LoggedCalls(HDC hdc);
void ClearLog(HDC hdc);

} // namespace win::test

namespace win::test
{
// The screen as a user sees it: the desktop with every visible top-level
// window (children, frames and menus included) in z-order.
Image ComposedScreen();
// One top-level window as it shows on screen (frame, children, menus),
// whatever its place; empty for an unknown window.
Image ComposedWindow(HWND top);
} // namespace win::test
