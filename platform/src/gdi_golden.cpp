/*
 * Judges a drawn image against a stored PNG by counting pixels whose colours are clearly apart.
 * CompareWithGolden either writes the stored image anew, when an environment variable asks for it,
 * or reads it, checks the sizes and lets a share of its ink differ. Each outcome but a match
 * leaves a message for the caller.
 */
#include "win/gdi_test.h"

#include <cstdlib>

namespace win::test
{

std::size_t UnlikePixels(const Image& a, const Image& b)
{
    // Images of different sizes cannot be paired pixel by pixel, so the larger pixel count is
    // returned.
    if (a.width != b.width || a.height != b.height)
        return a.pixels.size() > b.pixels.size() ? a.pixels.size() : b.pixels.size();
    std::size_t far = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
    {
        const COLORREF p = a.pixels[i];
        const COLORREF q = b.pixels[i];
        // The channel differences are summed: 8 in each gives 24 and still passes, 9 in each gives
        // 27 and counts.
        const int d = std::abs(int(p & 0xFF) - int(q & 0xFF)) +
                      std::abs(int(p >> 8 & 0xFF) - int(q >> 8 & 0xFF)) +
                      std::abs(int(p >> 16 & 0xFF) - int(q >> 16 & 0xFF));
        far += d > 24;
    }
    return far;
}

std::size_t InkPixels(const Image& image)
{
    std::size_t ink = 0;
    // Ink is distance from white, 765 for black: grey 191 gives 192 and is not ink, grey 190 gives
    // 195 and is.
    for (const COLORREF p : image.pixels)
        ink += 3 * 255 - int(p & 0xFF) - int(p >> 8 & 0xFF) - int(p >> 16 & 0xFF) > 192;
    return ink;
}

namespace
{
// One unlike pixel is allowed for so many ink pixels of the golden.
constexpr std::size_t kInkPerUnlikePixel = 100;
} // namespace

std::size_t GoldenTolerance(const Image& golden)
{
    // Whole division: 250 ink pixels allow 2 unlike ones, fewer than 100 allow none.
    return InkPixels(golden) / kInkPerUnlikePixel;
}

GoldenOutcome CompareWithGolden(const Image& image, const std::string& path, std::string* detail)
{
    std::string ignored;
    std::string& text = detail ? *detail : ignored;
    const char* update = std::getenv("VELMORA_UPDATE_GOLDEN");
    if (update && std::string(update) == "1")
    {
        if (!WritePng(image, path))
        {
            text = "cannot write " + path;
            return GoldenOutcome::Unreadable;
        }
        text = "golden image written to " + path;
        return GoldenOutcome::Written;
    }
    Image golden;
    if (!ReadPng(path, golden))
    {
        text = "cannot read " + path;
        return GoldenOutcome::Unreadable;
    }
    if (golden.width != image.width || golden.height != image.height)
    {
        text = path + " is " + std::to_string(golden.width) + "x" + std::to_string(golden.height) +
               ", the image " + std::to_string(image.width) + "x" + std::to_string(image.height);
        return GoldenOutcome::SizeDiffers;
    }
    const std::size_t far = UnlikePixels(image, golden);
    const std::size_t allowed = GoldenTolerance(golden);
    if (far > allowed)
    {
        text = std::to_string(far) + " pixels unlike " + path + " (" + std::to_string(allowed) +
               " allowed, 1 in " + std::to_string(kInkPerUnlikePixel) + " of its " +
               std::to_string(InkPixels(golden)) + " ink pixels)";
        return GoldenOutcome::Differs;
    }
    text.clear();
    return GoldenOutcome::Matches;
}

} // namespace win::test
