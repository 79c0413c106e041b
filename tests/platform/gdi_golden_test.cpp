/*
 * Draws a fixed picture through GDI calls and compares it with a stored PNG, then tests the
 * comparison itself on images built by hand. The tests climb from single pixels (which count as
 * unlike, which as ink) to the tolerance taken from the ink and the outcomes of CompareWithGolden.
 * The last test splits an encoded PNG into chunks with BigEndian and Chunks, then reads the same
 * bytes back as an image. Tests share no state; those that need a file write it to the temporary
 * directory and remove it at their end.
 */
#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace win;
using gdi_test::Canvas;

namespace
{

// A small drawing using most primitives, in a zoomed anisotropic mapping.
void DrawSampler(HDC dc)
{
    // The extents halve every coordinate: logical 240 by 200 becomes 120 by 100 pixels, the size
    // of the canvas the test passes in. The frame's right edge at 238, for example, lands on 119.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 128, 128, nullptr);
    SetViewportExtEx(dc, 64, 64, nullptr);
    HPEN blue = CreatePen(PS_SOLID, 6, RGB(0, 0, 255));
    HPEN dot = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
    HBRUSH hatch = CreateHatchBrush(HS_FDIAGONAL, RGB(200, 0, 0));
    HBRUSH teal = CreateSolidBrush(RGB(0, 128, 128));
    SelectObject(dc, blue);
    SelectObject(dc, hatch);
    Ellipse(dc, 10, 10, 110, 90);
    SelectObject(dc, dot);
    SelectObject(dc, teal);
    RoundRect(dc, 120, 10, 230, 90, 40, 40);
    // The box is centred on (60, 140), so the two radial points lie due right and straight up. In
    // the default counterclockwise direction that gives the upper right quarter.
    Pie(dc, 10, 100, 110, 180, 110, 140, 60, 100);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    Chord(dc, 120, 100, 230, 180, 230, 140, 120, 140);
    const POINT curve[] = {{10, 190}, {60, 120}, {160, 250}, {230, 190}};
    PolyBezier(dc, curve, 4);
    const RECT frame{2, 2, 238, 198};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    // XOR with a white pen inverts whatever is already there, so the line at y = 100 depends on
    // the shapes below it and must be drawn last. The mode is not put back, so a caller gets a
    // changed context.
    SetROP2(dc, R2_XORPEN);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, 0, 100, nullptr);
    LineTo(dc, 240, 100);
    // dot and teal are still selected here, and a selected object cannot be deleted. The stock pen
    // and brush take their place first.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(blue);
    DeleteObject(dot);
    DeleteObject(hatch);
    DeleteObject(teal);
}

} // namespace

// Set VELMORA_UPDATE_GOLDEN=1 to write the image anew after a deliberate change.
TEST(GdiGolden, SamplerDrawingMatchesTheStoredImage)
{
    Canvas c(120, 100);
    DrawSampler(c.dc());
    const test::Image img = c.Pixels();
    const std::string path = std::string(VELMORA_FIXTURES_DIR) + "/gdi/sampler.png";
    std::string detail;
    const test::GoldenOutcome outcome = test::CompareWithGolden(img, path, &detail);
    // A run that writes the golden has compared nothing, so it is reported as skipped rather than
    // passed.
    if (outcome == test::GoldenOutcome::Written)
        GTEST_SKIP() << detail;
    EXPECT_EQ(outcome, test::GoldenOutcome::Matches) << detail;
}

TEST(GdiGolden, ComparisonCountsOnlyClearlyUnlikePixels)
{
    test::Image stored;
    stored.width = 4;
    stored.height = 2;
    stored.pixels.assign(8, RGB(255, 255, 255));
    test::Image image = stored;
    image.pixels[0] = RGB(250, 250, 250); // anti-aliasing noise: not counted
    image.pixels[1] = RGB(0, 0, 0);
    // Only green changes, from 255 to 200, which shows that one channel is enough to make a pixel
    // unlike.
    image.pixels[2] = RGB(255, 200, 255);
    EXPECT_EQ(test::UnlikePixels(image, stored), 2u);
    test::Image wider = stored;
    // 8 by 1 holds the same eight white pixels as 4 by 2, so only a check of the dimensions can
    // find a difference.
    wider.width = 8;
    wider.height = 1;
    EXPECT_EQ(test::UnlikePixels(wider, stored), 8u) << "every pixel when the sizes differ";
}

TEST(GdiGolden, InkIsWhatIsClearlyDarkerThanWhite)
{
    // The greys put the limit between 190 and 200. One low channel, as in (255, 100, 255), is not
    // yet ink, while pure blue with two channels at zero is.
    const struct
    {
        COLORREF colour;
        bool ink;
    } cases[] = {
        {RGB(255, 255, 255), false}, {RGB(200, 200, 200), false}, {RGB(255, 100, 255), false},
        {RGB(190, 190, 190), true},  {RGB(0, 0, 0), true},        {RGB(0, 0, 255), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        test::Image image;
        image.width = 1;
        image.height = 1;
        image.pixels = {c.colour};
        EXPECT_EQ(test::InkPixels(image), c.ink ? 1u : 0u);
    }
}

// The tolerance follows the golden's ink, not the picture's size: a
// picture that loses a share of its ink fails however large the page.
TEST(GdiGolden, TheToleranceIsAShareOfTheGoldensInk)
{
    test::Image stored;
    stored.width = 100;
    stored.height = 60;
    stored.pixels.assign(6000, RGB(255, 255, 255));
    // The last dot falls on index 499 * 12 = 5988, so it and its right-hand neighbour at 5989,
    // used for the fringe below, stay inside the 6000 pixels.
    for (int i = 0; i < 500; ++i) // 500 ink pixels: 5 unlike pixels allowed
        stored.pixels[static_cast<size_t>(i) * 12] = RGB(0, 0, 0);
    ASSERT_EQ(test::InkPixels(stored), 500u);
    EXPECT_EQ(test::GoldenTolerance(stored), 5u);
    const std::string path = testing::TempDir() + "velmora_golden_share.png";
    ASSERT_TRUE(test::WritePng(stored, path));
    // Whitens the first `lost` dots in a copy of the golden, so exactly that many pixels are
    // clearly unlike it.
    const auto without = [&](int lost)
    {
        test::Image image = stored;
        for (int i = 0; i < lost; ++i)
            image.pixels[static_cast<size_t>(i) * 12] = RGB(255, 255, 255);
        for (int i = 0; i < 500; ++i) // a faint fringe beside every dot: never counted
            image.pixels[static_cast<size_t>(i) * 12 + 1] = RGB(250, 250, 250);
        return image;
    };
    // 5 and 6 sit on either side of the limit: a count equal to the tolerance still matches.
    const struct
    {
        int lost;
        test::GoldenOutcome outcome;
    } cases[] = {
        {0, test::GoldenOutcome::Matches},
        {5, test::GoldenOutcome::Matches},
        {6, test::GoldenOutcome::Differs},
        {40, test::GoldenOutcome::Differs},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lost);
        std::string detail;
        EXPECT_EQ(test::CompareWithGolden(without(c.lost), path, &detail), c.outcome) << detail;
        if (c.outcome == test::GoldenOutcome::Differs)
        {
            // The message must give the count, the golden's path and how the allowance was
            // reached. Searching for a part of it leaves the text after "ink" free.
            EXPECT_NE(detail.find(std::to_string(c.lost) + " pixels unlike " + path +
                                  " (5 allowed, 1 in 100 of its 500 ink"),
                      std::string::npos)
                << detail;
        }
    }
    // A blank golden allows nothing at all.
    test::Image blank = stored;
    blank.pixels.assign(6000, RGB(255, 255, 255));
    // This replaces the dotted golden under the same path. With no ink the tolerance is 0, so the
    // single speck below is already too much.
    ASSERT_TRUE(test::WritePng(blank, path));
    test::Image speck = blank;
    speck.pixels[77] = RGB(0, 0, 0);
    std::string detail;
    EXPECT_EQ(test::CompareWithGolden(speck, path, &detail), test::GoldenOutcome::Differs);
    EXPECT_EQ(test::CompareWithGolden(blank, path, &detail), test::GoldenOutcome::Matches);

    test::Image wider = blank;
    // 120 * 50 is again 6000 pixels, so the result must come from the dimensions and not from the
    // length of the data.
    wider.width = 120;
    wider.height = 50;
    EXPECT_EQ(test::CompareWithGolden(wider, path, &detail), test::GoldenOutcome::SizeDiffers);
    EXPECT_EQ(test::CompareWithGolden(blank, path + ".missing", &detail),
              test::GoldenOutcome::Unreadable);
    std::remove(path.c_str());
}

namespace
{

// Reads four bytes, most significant first, as PNG stores its integers. The caller must make sure
// that four bytes are there.
std::uint32_t BigEndian(const std::uint8_t* p)
{
    // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The chunks of a PNG file by type, each with its data; empty when the
// signature or a chunk's bounds are wrong.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>>
Chunks(const std::vector<std::uint8_t>& png)
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> chunks;
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || !std::equal(signature, signature + 8, png.begin()))
        return {};
    size_t at = 8;
    // A chunk takes 12 bytes besides its data: length, type and checksum, four each. An IHDR with
    // 13 data bytes therefore spans 25, and the next chunk starts at 8 + 25 = 33. The checksum is
    // stepped over, not verified.
    while (at + 12 <= png.size())
    {
        const std::uint32_t length = BigEndian(&png[at]);
        if (at + 12 + length > png.size())
            return {};
        chunks.emplace_back(
            std::string(png.begin() + at + 4, png.begin() + at + 8),
            std::vector<std::uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length));
        at += 12 + length;
    }
    // One to eleven bytes left over end the loop without forming a chunk, and the whole result is
    // then dropped.
    return at == png.size() ? chunks : decltype(chunks){};
}

} // namespace

TEST(GdiGolden, APngCarriesItsResolutionWhenGivenOne)
{
    test::Image image;
    image.width = 5;
    image.height = 3;
    // Red climbs to 14 * 17 = 238 and green falls to 255 - 126 = 129, so all values fit a byte and
    // no two pixels are equal.
    for (int i = 0; i < 15; ++i)
        image.pixels.push_back(RGB(i * 17, 255 - i * 9, 100));
    // Zero for both resolutions means that no pHYs chunk is written. The unequal pair would reveal
    // x and y being swapped.
    const struct
    {
        const char* name;
        std::uint32_t x, y;
        bool carried;
    } cases[] = {
        {"none", 0, 0, false},
        {"3543 a metre (90 to the inch)", 3543, 3543, true},
        {"unlike on x and y", 3780, 7559, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> png;
        ASSERT_TRUE(test::EncodePng(image, &png, c.x, c.y));
        const auto chunks = Chunks(png);
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front().first, "IHDR");
        EXPECT_EQ(chunks.back().first, "IEND");
        int found = 0;
        for (size_t i = 0; i < chunks.size(); ++i)
        {
            if (chunks[i].first != "pHYs")
                continue;
            ++found;
            const std::vector<std::uint8_t>& data = chunks[i].second;
            // Two four-byte densities and one unit byte make nine.
            ASSERT_EQ(data.size(), 9u);
            EXPECT_EQ(BigEndian(&data[0]), c.x);
            EXPECT_EQ(BigEndian(&data[4]), c.y);
            EXPECT_EQ(data[8], 1) << "the unit is the metre";
            EXPECT_EQ(chunks[i - 1].first, "IHDR") << "before the image data";
        }
        EXPECT_EQ(found, c.carried ? 1 : 0);
        // The file reads back as the image (a wrong checksum would not read).
        const std::string path = testing::TempDir() + "velmora_png_resolution.png";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(png.data(), 1, png.size(), file), png.size());
        // Closing flushes the buffered bytes, which must be on disk before ReadPng opens the file.
        std::fclose(file);
        test::Image back;
        ASSERT_TRUE(test::ReadPng(path, back));
        EXPECT_TRUE(back == image);
        std::remove(path.c_str());
    }
    // The vector starts with three bytes so that finding it empty proves a failed encode clears
    // its output.
    std::vector<std::uint8_t> png{1, 2, 3};
    EXPECT_FALSE(test::EncodePng(test::Image{}, &png, 3543, 3543));
    EXPECT_TRUE(png.empty());
}
