// The standard tool-bar images (HINST_COMMCTRL), drawn by the layer into
// pixel strips: New, Open, Save and Print have their own pictures; the other
// slots get a plain mark so that every index shows something.
#include "control_bars.h"

#include <algorithm>

namespace win::detail::bars
{
namespace
{

// Paints small tool-bar pictures side by side into one strip of pixels, or fills such a strip from
// a bitmap. StandardImages first sets the strip to the transparent key, then hands a Canvas for
// each index to a drawing function, which paints in a 16-unit grid that Fill scales to the real
// image height. StripFromBitmap produces the same layout by copying a 32-bit bitmap instead.
constexpr std::uint32_t kBlack = 0x000000, kGrey = 0x808080, kWhite = 0xFEFEFE,
                        kYellow = 0xE0C040, kBlue = 0x2050A0, kLight = 0xC0C0C0;

struct Canvas
{
    ImageStrip& strip;
    int origin; // left edge of the image
    int scale;  // 1 for 16 px, else 24/16 by rounding

    void Fill(int x0, int y0, int x1, int y1, std::uint32_t c)
    {
        // Coordinates on a 16-unit grid, scaled to the strip's size.
        const int s = strip.height;
        // Division rounds down, and the right and bottom edges are exclusive: at 24 pixels, x from
        // 3 to 13 covers columns 4 to 18.
        const int l = x0 * s / 16, t = y0 * s / 16, r = x1 * s / 16, b = y1 * s / 16;
        // Clipped to a single image before origin is added, so a shape can't spill into its
        // neighbour in the strip.
        for (int y = std::max(0, t); y < std::min(b, strip.height); ++y)
            for (int x = std::max(0, l); x < std::min(r, strip.width); ++x)
                strip.pixels[static_cast<size_t>(y) * static_cast<size_t>(strip.stride) +
                             static_cast<size_t>(origin + x)] = c;
    }
    void Frame(int x0, int y0, int x1, int y1, std::uint32_t line, std::uint32_t inside)
    {
        Fill(x0, y0, x1, y1, line);
        // Painted over the first fill, leaving one grid unit as the border; at 24 pixels that is
        // one or two pixels, depending on rounding.
        Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, inside);
    }
};

void DrawNew(Canvas& c)
{
    c.Frame(3, 1, 13, 15, kBlack, kWhite);
    // The corner's light fill goes first, because its two black edges are painted on top of it.
    c.Fill(10, 1, 13, 4, kLight);
    c.Fill(10, 3, 13, 4, kBlack);
    c.Fill(10, 1, 11, 4, kBlack);
}

void DrawOpen(Canvas& c)
{
    c.Frame(1, 4, 12, 14, kBlack, kYellow);
    c.Fill(2, 3, 6, 4, kBlack);
    c.Frame(3, 8, 15, 14, kBlack, 0xF0D870);
}

void DrawSave(Canvas& c)
{
    c.Frame(1, 1, 15, 15, kBlack, kBlue);
    c.Frame(4, 2, 12, 8, kBlack, kWhite);
    c.Frame(5, 10, 11, 15, kBlack, kLight);
}

void DrawPrint(Canvas& c)
{
    c.Frame(4, 1, 12, 7, kBlack, kWhite);
    c.Frame(1, 6, 15, 12, kBlack, kLight);
    c.Fill(11, 8, 13, 9, 0x20A020);
    c.Frame(4, 10, 12, 15, kBlack, kWhite);
}

void DrawPlain(Canvas& c, int index)
{
    // A framed square with a mark per index: distinct, plain and legible.
    c.Frame(3, 3, 13, 13, kGrey, kWhite);
    // The remainder keeps the bar on grid rows 5 to 9, inside the frame: index 7 gives row 7.
    c.Fill(5, 5 + (index % 5), 11, 6 + (index % 5), kBlack);
}

} // namespace

ImageStrip StandardImages(bool large)
{
    ImageStrip strip;
    strip.height = large ? 24 : 16;
    strip.width = strip.height;
    strip.count = 15;
    strip.stride = strip.width * strip.count;
    strip.pixels.assign(static_cast<size_t>(strip.stride) * static_cast<size_t>(strip.height),
                        kTransparentKey);
    for (int i = 0; i < strip.count; ++i)
    {
        Canvas c{strip, i * strip.width, 1};
        switch (i)
        {
        case STD_FILENEW:
            DrawNew(c);
            break;
        case STD_FILEOPEN:
            DrawOpen(c);
            break;
        case STD_FILESAVE:
            DrawSave(c);
            break;
        case STD_PRINT:
            DrawPrint(c);
            break;
        default:
            DrawPlain(c, i);
            break;
        }
    }
    return strip;
}

// Needs direct access to 32-bit pixels; for other bitmaps or sizes below 1 it returns false and
// leaves out untouched.
bool StripFromBitmap(HBITMAP bitmap, int imageWidth, int imageHeight, int count,
                     ImageStrip* out)
{
    BITMAP bm{};
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof bm, &bm) == 0 || bm.bmBits == nullptr ||
        bm.bmBitsPixel != 32 || imageWidth <= 0 || imageHeight <= 0)
        return false;
    out->width = imageWidth;
    out->height = imageHeight;
    out->count = std::max(1, count);
    // A bitmap wider than the images widens the rows, so that the copy below stays in range; a
    // narrower one leaves the remaining columns transparent.
    out->stride = std::max<int>(imageWidth * out->count, static_cast<int>(bm.bmWidth));
    out->pixels.assign(static_cast<size_t>(out->stride) * static_cast<size_t>(imageHeight),
                       kTransparentKey);
    const auto* bits = static_cast<const std::uint8_t*>(bm.bmBits);
    const int rows = std::min<int>(imageHeight, std::abs(static_cast<int>(bm.bmHeight)));
    for (int y = 0; y < rows; ++y)
    {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            bits + static_cast<size_t>(y) * static_cast<size_t>(bm.bmWidthBytes));
        for (int x = 0; x < bm.bmWidth; ++x)
            out->pixels[static_cast<size_t>(y) * static_cast<size_t>(out->stride) +
                        static_cast<size_t>(x)] = row[x] & 0xFFFFFF;
    }
    return true;
}

} // namespace win::detail::bars
