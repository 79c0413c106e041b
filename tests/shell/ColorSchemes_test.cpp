// The fixed and the system colour schemes, their live objects and the page
// background pattern.
#include "SettingsFixture.h"

#include "render/PagePaint.h"
#include "shell/AllSettings.h"
#include "shell/ColorSchemes.h"
#include "tests/ImageFixtures.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace color_schemes_test
{

namespace
{
// GetObject returns the number of bytes it filled in, so the size check also fails for a null or
// deleted handle. The check is a non-fatal one because a fatal assertion cannot be used in a
// function that returns a value.
win::LOGPEN PenOf(win::HPEN pen)
{
    win::LOGPEN lp;
    EXPECT_EQ(win::GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    return lp;
}

win::LOGBRUSH BrushOf(win::HBRUSH brush)
{
    win::LOGBRUSH lb;
    EXPECT_EQ(win::GetObject(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
    return lb;
}

// A 2x2 24-bit BMP file.
void WriteBmp(const std::string& path)
{
    // The size is a 14-byte file header, a 40-byte info header and two rows. Two pixels of three
    // bytes make 6, and rows are padded to a multiple of four, hence 8 bytes a row and 70 in all.
    std::vector<unsigned char> b(14 + 40 + 2 * 8, 0);
    // BMP numbers are stored with the lowest byte first, whatever the byte order of the machine.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size()));
    // The pixels start right after both headers, at 14 + 40 = 54. The next values are the info
    // header's own size, the width and the height, followed by one plane and 24 bits per pixel.
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    b[26] = 1;
    b[28] = 24;
    b[54] = 0xFF; // one blue pixel, the rest black
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the function returns.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
}

// A handle of the old scheme may be reused by the new scheme's objects;
// alive otherwise, it leaked.
bool Leaked(win::HGDIOBJ old, const ColorScheme& now)
{
    // Type 0 means the handle no longer names an object, so it was deleted.
    if (win::GetObjectType(old) == 0)
        return false;
    // Pens and brushes share one run of entry numbers: 10 to 22 are pens, 23 to 33 brushes and 34
    // the page background. The entry number therefore decides which accessor to ask.
    for (int e = ColorScheme::kFirstPen; e <= ColorScheme::kPageBackground; ++e)
        if ((e < ColorScheme::kFirstBrush ? static_cast<win::HGDIOBJ>(now.Pen(e))
                                          : static_cast<win::HGDIOBJ>(now.Brush(e))) == old)
            return false;
    return true;
}

// Saves the two pattern globals and starts every test with a plain page. The tests are free to
// change these globals and the live scheme, and TearDown puts both back.
class ColorSchemesTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        usePattern_ = gUsePattern;
        std::memcpy(pattern_, gPatternPath, sizeof pattern_);
        gUsePattern = 0;
        gPatternPath[0] = '\0';
    }
    void TearDown() override
    {
        gUsePattern = usePattern_;
        std::memcpy(gPatternPath, pattern_, sizeof pattern_);
        // The scheme is built again only after the pattern globals are restored, because building
        // reads them to make the page brush.
        UseFixedColors();
        SettingsTest::TearDown();
    }
    std::uint8_t usePattern_ = 0;
    // Both copies use the size of this buffer, so it must not be larger than gPatternPath.
    char pattern_[520];
};

TEST(SystemSlots, NoTwoSlotsShareAColour)
{
    // The real system colours serve as a base, so the check for distinct slots also depends on the
    // colours in force where the test runs.
    win::COLORREF colours[31];
    for (int i = 0; i < 31; ++i)
        colours[i] = win::GetSysColor(i);
    // Window and highlight text equal: slot 3 must take another colour so
    // that paper and the playback colour differ.
    colours[win::COLOR_HIGHLIGHTTEXT] = colours[win::COLOR_WINDOW];
    struct Case
    {
        int count;
        const char* what;
    };
    // The count says how many of the 31 colours the system is taken to have. A slot must stay
    // below it: with 21, index 21 is already out of range even though the array holds a value
    // there.
    for (const Case c : {Case{31, "newer"}, Case{29, "2000"}, Case{21, "older"}})
    {
        int slots[kSystemSlots];
        ChooseSystemSlots(colours, c.count, slots);
        for (int k = 0; k < kSystemSlots; ++k)
        {
            EXPECT_GE(slots[k], 0) << c.what;
            EXPECT_LT(slots[k], c.count) << c.what;
            // The older 21 colours hold fewer than ten distinct ones.
            for (int j = 0; j < k && c.count > 21; ++j)
                EXPECT_NE(colours[slots[k]], colours[slots[j]]) << c.what << " slots " << j << k;
        }
        EXPECT_EQ(slots[0], win::COLOR_WINDOW);
        EXPECT_NE(slots[3], win::COLOR_HIGHLIGHTTEXT) << c.what;
    }
}

TEST(SystemSlots, WithTooFewColoursASlotFallsBackToIndexOne)
{
    // Only two distinct colours: every later slot repeats and takes index 1.
    win::COLORREF colours[21];
    // Index 5 is COLOR_WINDOW, so white occurs once, in the colour the first slot takes, and all
    // the other indexes are black.
    for (int i = 0; i < 21; ++i)
        colours[i] = i == 5 ? 0xFFFFFF : 0x000000;
    int slots[kSystemSlots];
    ChooseSystemSlots(colours, 21, slots);
    EXPECT_EQ(slots[0], win::COLOR_WINDOW);
    EXPECT_EQ(slots[1], win::COLOR_WINDOWTEXT) << "black is new after white";
    for (int k = 2; k < kSystemSlots; ++k)
        EXPECT_EQ(slots[k], 1) << k;
}

TEST_F(ColorSchemesTest, TheFixedSchemeHoldsTheTablesObjects)
{
    UseFixedColors();
    const ColorScheme& s = gColors;
    // A COLORREF holds red in its lowest byte and blue in its third: 0x0000FF is red, 0xFF0000
    // blue and 0x808000 teal.
    const win::COLORREF colours[] = {0xFFFFFF, 0x000000, 0xC0C0C0, 0x0000FF, 0x808000,
                                     0x800000, 0xA4A0A0, 0x008000, 0xFFFFFF, 0xFF0000};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(s.Colour(i), colours[i]) << i;
    struct PenCase
    {
        int entry;
        int style;
        win::COLORREF colour;
    };
    // A pen's colour need not be one of the ten above: entry 21 uses 0x008080, which is not among
    // them. The width must stay 1 because a plain GDI pen draws dots only at that width.
    for (const PenCase c : {PenCase{10, win::PS_SOLID, 0xFFFFFF}, PenCase{13, win::PS_SOLID, 0x0000FF},
                            PenCase{16, win::PS_SOLID, 0xA4A0A0}, PenCase{17, win::PS_DOT, 0x800000},
                            PenCase{18, win::PS_DOT, 0xFF0000}, PenCase{20, win::PS_DOT, 0x808000},
                            PenCase{21, win::PS_DOT, 0x008080}})
    {
        const win::LOGPEN lp = PenOf(s.Pen(c.entry));
        EXPECT_EQ(static_cast<int>(lp.lopnStyle), c.style) << c.entry;
        EXPECT_EQ(lp.lopnColor, c.colour) << c.entry;
        EXPECT_EQ(lp.lopnWidth.x, 1) << c.entry;
    }
    // Stock objects are compared by handle, since the scheme must hold the system's shared object
    // itself and not an equal one of its own.
    EXPECT_EQ(s.Pen(11), win::GetStockObject(win::BLACK_PEN));
    EXPECT_EQ(s.Pen(12), win::GetStockObject(win::WHITE_PEN));
    EXPECT_EQ(s.Pen(22), win::GetStockObject(win::NULL_PEN));
    EXPECT_EQ(s.Brush(24), win::GetStockObject(win::BLACK_BRUSH));
    EXPECT_EQ(s.Brush(25), win::GetStockObject(win::WHITE_BRUSH));
    EXPECT_EQ(s.Brush(28), win::GetStockObject(win::LTGRAY_BRUSH));
    EXPECT_EQ(s.Brush(33), win::GetStockObject(win::NULL_BRUSH));
    // Entry 23 is white like the stock brush in entry 25, but the scheme creates it, so its colour
    // is compared and not its handle.
    for (const auto& [entry, colour] : {std::pair{23, 0xFFFFFFu}, std::pair{29, 0xA4A0A0u},
                                       std::pair{30, 0x800000u}, std::pair{32, 0x808000u}})
        EXPECT_EQ(BrushOf(s.Brush(entry)).lbColor, colour) << entry;
    EXPECT_EQ(BrushOf(s.Brush(34)).lbStyle, win::BS_SOLID);
    EXPECT_EQ(BrushOf(s.Brush(34)).lbColor, 0xFFFFFFu);
}

TEST_F(ColorSchemesTest, ASchemeNobodyChoseIsTheFixedSchemeOnAPlainPage)
{
    // Programs that never choose a scheme (benchmarks, tools) draw with the
    // one CurrentColors builds on first use: the shell's fixed scheme.
    UseFixedColors();
    // This copies handles, not the objects behind them. The pens and brushes are therefore read
    // out into the two arrays before FreeFixedColors deletes them; the colours are plain values
    // and stay usable in the copy.
    const ColorScheme chosen = gColors;
    win::LOGPEN pens[ColorScheme::kPens];
    win::LOGBRUSH brushes[ColorScheme::kBrushes + 1];
    for (int i = 0; i < ColorScheme::kPens; ++i)
        pens[i] = PenOf(chosen.pens[i]);
    for (int e = ColorScheme::kFirstBrush; e <= ColorScheme::kPageBackground; ++e)
        brushes[e - ColorScheme::kFirstBrush] = BrushOf(chosen.Brush(e));
    FreeFixedColors();
    // An empty scheme stands for a program that has chosen none, so the CurrentColors call below
    // has to build one.
    gColors = ColorScheme{};
    // Without a pattern file the page stays plain and the option goes off.
    gUsePattern = 1;

    const ColorScheme& built = CurrentColors();
    ASSERT_NE(built.pens[0], nullptr);
    for (int i = 0; i < ColorScheme::kColours; ++i)
        EXPECT_EQ(built.Colour(i), chosen.Colour(i)) << i;
    for (int i = 0; i < ColorScheme::kPens; ++i)
    {
        const win::LOGPEN lp = PenOf(built.pens[i]);
        EXPECT_EQ(lp.lopnStyle, pens[i].lopnStyle) << i;
        EXPECT_EQ(lp.lopnColor, pens[i].lopnColor) << i;
        EXPECT_EQ(lp.lopnWidth.x, pens[i].lopnWidth.x) << i;
    }
    for (int e = ColorScheme::kFirstBrush; e <= ColorScheme::kPageBackground; ++e)
    {
        const win::LOGBRUSH lb = BrushOf(built.Brush(e));
        EXPECT_EQ(lb.lbStyle, brushes[e - ColorScheme::kFirstBrush].lbStyle) << e;
        EXPECT_EQ(lb.lbColor, brushes[e - ColorScheme::kFirstBrush].lbColor) << e;
    }
    EXPECT_EQ(gUsePattern, 0);
    // The shell's next choice frees what was built here.
    EXPECT_EQ(gCustomColors.pens[0], built.pens[0]);
    EXPECT_EQ(gCustomColors.pageBackground, built.pageBackground);
}

TEST_F(ColorSchemesTest, SwitchingSchemesLeavesNoObjectOfTheOtherAlive)
{
    UseFixedColors();
    // The copy keeps the old handles. The switch sets the entries of gCustomColors to null, and
    // without the copy there would be nothing left to test for a leak.
    const ColorScheme fixed = gCustomColors;
    UseSystemColors();
    // Entries the fixed builder created are gone and zeroed.
    for (int entry : {10, 13, 14, 15, 16, 17, 18, 19, 20, 21})
    {
        EXPECT_FALSE(Leaked(fixed.Pen(entry), gSystemScheme)) << entry;
        EXPECT_EQ(gCustomColors.Pen(entry), nullptr) << entry;
    }
    for (int entry : {23, 26, 27, 29, 30, 31, 32, 34})
    {
        EXPECT_FALSE(Leaked(fixed.Brush(entry), gSystemScheme)) << entry;
        EXPECT_EQ(gCustomColors.Brush(entry), nullptr) << entry;
    }
    // The current scheme is the system one, with the system's brushes.
    EXPECT_EQ(gColors.Colour(0), win::GetSysColor(win::COLOR_WINDOW));
    EXPECT_EQ(gColors.Brush(23), win::GetSysColorBrush(win::COLOR_WINDOW));
    // Pen 11 is the stock black pen in the fixed scheme, but here it has the scheme's text colour.
    // Pen 17 also changes, from dotted to solid.
    EXPECT_EQ(PenOf(gColors.Pen(11)).lopnColor, gColors.Colour(1));
    EXPECT_EQ(PenOf(gColors.Pen(17)).lopnStyle, static_cast<win::UINT>(win::PS_SOLID));

    const ColorScheme system = gSystemScheme;
    UseFixedColors();
    for (int entry = 10; entry <= 21; ++entry)
        EXPECT_FALSE(Leaked(system.Pen(entry), gCustomColors)) << entry;
    // A brush such as entry 23 belongs to the system and lives on after the switch. Leaked would
    // report it, so it is not in this list.
    for (int entry : {30, 31, 34})
        EXPECT_FALSE(Leaked(system.Brush(entry), gCustomColors)) << entry;
    // System brushes are never deleted.
    EXPECT_NE(win::GetObjectType(win::GetSysColorBrush(win::COLOR_WINDOW)), 0u);
    EXPECT_EQ(gColors.Colour(3), 0x0000FFu);
}

TEST_F(ColorSchemesTest, APatternFileMakesAPatternBrushAndABadOneSwitchesItOff)
{
    // The upper-case extension shows that the letter case of the file name does not matter.
    const std::string good = root_ / "tile.BMP";
    WriteBmp(good);
    const std::string notPicture = root_ / "notes.bmp";
    std::ofstream(notPicture) << "not a picture";
    struct Case
    {
        std::string path;
        bool pattern;
    };
    // Three ways to fail follow the good file: a .bmp with other content, a .bmp that does not
    // exist and a .png name. Each must give a solid brush, turn the option off and empty the path.
    for (const Case& c : {Case{good, true}, Case{notPicture, false},
                          Case{root_ / "missing.bmp", false}, Case{root_ / "tile.png", false}})
    {
        // Path and option are set again in every round, because a failed load clears both.
        std::snprintf(gPatternPath, sizeof gPatternPath, "%s", c.path.c_str());
        gUsePattern = 1;
        UseFixedColors();
        EXPECT_EQ(BrushOf(gColors.Brush(34)).lbStyle, c.pattern ? win::BS_PATTERN : win::BS_SOLID)
            << c.path;
        EXPECT_EQ(gUsePattern, c.pattern ? 1 : 0) << c.path;
        EXPECT_EQ(std::string(gPatternPath), c.pattern ? c.path : "") << c.path;
    }

    // Switching the pattern off in place rebuilds the current page brush.
    std::snprintf(gPatternPath, sizeof gPatternPath, "%s", good.c_str());
    gUsePattern = 1;
    UseSystemColors();
    ASSERT_EQ(BrushOf(gColors.Brush(34)).lbStyle, win::BS_PATTERN);
    // The handle is kept before the change, so the old pattern brush can be looked for once the
    // page brush has been replaced.
    const win::HBRUSH old = gColors.Brush(34);
    SetBackgroundPattern(nullptr, false);
    EXPECT_FALSE(Leaked(old, gSystemScheme));
    // The live scheme and the stored system scheme each hold the page brush. Both must get the new
    // handle, or one would keep the deleted brush.
    EXPECT_EQ(gColors.Brush(34), gSystemScheme.Brush(34));
    EXPECT_EQ(BrushOf(gColors.Brush(34)).lbStyle, win::BS_SOLID);
    EXPECT_EQ(BrushOf(gColors.Brush(34)).lbColor, gColors.Colour(0));
    SetBackgroundPattern(nullptr, true);
    EXPECT_EQ(BrushOf(gColors.Brush(34)).lbStyle, win::BS_SOLID)
        << "switching off emptied the path";
}
} // namespace

// GIF and JPEG pattern files tile the page background as BMP files do;
// the four-letter JPEG extension is not loaded and switches the pattern off.
TEST_F(ColorSchemesTest, GifAndJpegPatternsShowOnThePage)
{
    // These values have red in the top byte, the reverse of a COLORREF, so the comparison further
    // down takes each apart in its own order.
    constexpr std::uint32_t kRed = 0xE00000;
    constexpr std::uint32_t kBlue = 0x0000E0;
    const struct
    {
        const char* name;
        image_fixtures::Bytes bytes;
        bool pattern;
    } cases[] = {
        {"tile.gif", image_fixtures::HalvesGif(8, 8, kRed, kBlue), true},
        {"TILE.JPG", image_fixtures::HalvesJpeg(16, 16, kRed, kBlue), true},
        {"tile.jpeg", image_fixtures::HalvesJpeg(16, 16, kRed, kBlue), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = root_ / c.name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        std::snprintf(gPatternPath, sizeof gPatternPath, "%s", path.c_str());
        gUsePattern = 1;
        UseFixedColors();
        const win::HBRUSH page = gColors.Brush(34);
        ASSERT_EQ(BrushOf(page).lbStyle, c.pattern ? win::BS_PATTERN : win::BS_SOLID);
        EXPECT_EQ(gUsePattern, c.pattern ? 1 : 0);
        if (!c.pattern)
            continue;
        // The background painted with the brush shows the tile, repeated.
        const int tile = c.name[0] == 't' ? 8 : 16;
        win::HDC dc = win::CreateCompatibleDC(nullptr);
        // The target is two tiles wide, so the second half of it shows whether the brush repeats.
        win::HBITMAP target = win::CreateBitmap(2 * tile, 2, 1, 32, nullptr);
        win::HGDIOBJ old = win::SelectObject(dc, target);
        const win::RECT all{0, 0, 2 * tile, 2};
        win::FillRect(dc, &all, page);
        // The margin of 40 per channel is there for JPEG, which does not keep colours exactly.
        auto near = [](win::COLORREF pixel, std::uint32_t rgb)
        {
            const int r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
            return std::abs(r - static_cast<int>(rgb >> 16)) < 40 &&
                   std::abs(g - static_cast<int>((rgb >> 8) & 0xFF)) < 40 &&
                   std::abs(b - static_cast<int>(rgb & 0xFF)) < 40;
        };
        // The points fall in the left and right half of the first tile, then of the second. For a
        // tile of 8 they are 1, 6, 9 and 14, and the remainders 1, 6, 1 and 6 give red, blue, red,
        // blue.
        for (int x : {1, tile / 2 + 2, tile + 1, tile + tile / 2 + 2})
        {
            SCOPED_TRACE(x);
            EXPECT_TRUE(near(win::GetPixel(dc, x, 1), (x % tile) < tile / 2 ? kRed : kBlue))
                << std::hex << win::GetPixel(dc, x, 1);
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first. The page brush is left alone, as it belongs to the scheme.
        win::SelectObject(dc, old);
        win::DeleteObject(target);
        win::DeleteDC(dc);
    }
}

} // namespace color_schemes_test
