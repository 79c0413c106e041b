/*
 * Draws rests into a bitmap in memory and judges them by the pixels left there. The fixture
 * installs the music fonts, ties the view to a memory DC and turns the bitmap white; a test then
 * draws, copies the image with Pixels and has InkIn measure the ink in a rectangle. Layout units
 * are compared with pixels one to one, and a staff position p lies at system->y + 64 * p, so
 * negative positions are higher. Ink stays in the bitmap until Clear, so a test that draws again
 * must clear first unless the image is known to be empty.
 */
#include "model/MeasureColumn.h"
#include "model/ScoreDocument.h"
#include "notes/ChordValues.h"
#include "notes/RestDrawing.h"
#include "render/DrawingModesColors.h"
#include "render/Fonts.h"
#include "render/GlyphMetrics.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/StaffMetrics.h"
#include "render/ViewFontContext.h"
#include "tests/notes/NotesFixture.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

namespace
{

constexpr int kWidth = 1600;
constexpr int kHeight = 1600;
constexpr win::COLORREF kWhite = 0xFFFFFF;

// What InkIn found in an area. Check count before using box, which has no meaning while count is
// 0.
struct Ink
{
    int count = 0;
    // Starts inside out, left at 1600 and right at -1, so the first pixel found sets all four
    // sides.
    win::RECT box{kWidth, kHeight, -1, -1};
    // Lowest red value met: 0 for black and above 0 for grey. A pure green also gives 0, and an
    // area without ink stays at 255.
    int darkest = 255;
};

// Non-white pixels inside the rectangle (clipped to the image).
Ink InkIn(const win::test::Image& image, win::RECT area)
{
    Ink ink;
    for (int y = std::max(0, int(area.top)); y < std::min(image.height, int(area.bottom)); ++y)
        for (int x = std::max(0, int(area.left)); x < std::min(image.width, int(area.right)); ++x)
        {
            // Keeps the three colour bytes, so whatever the top byte holds cannot make white look
            // like ink.
            const win::COLORREF c = image.At(x, y) & 0xFFFFFF;
            if (c == kWhite)
                continue;
            ++ink.count;
            ink.box.left = std::min<long>(ink.box.left, x);
            ink.box.top = std::min<long>(ink.box.top, y);
            // Right and bottom lie one past the last pixel: ink in columns 10 to 12 gives left 10
            // and right 13, a width of 3.
            ink.box.right = std::max<long>(ink.box.right, x + 1);
            ink.box.bottom = std::max<long>(ink.box.bottom, y + 1);
            ink.darkest = std::min<int>(ink.darkest, win::GetRValue(c));
        }
    return ink;
}

// Rests are drawn with the real music font, so the fonts, the DC and the view's font context must
// all be in place before a test draws. TearDown undoes them and restores the flag for hidden
// objects, which tests change freely.
class RestDrawingTest : public NotesFixture
{
  protected:
    void SetUp() override
    {
        NotesFixture::SetUp();
        // The staff's origin is near the bottom edge, which leaves room for rests and ledger lines
        // far above it: position -12 is still at y 632.
        system->x = 0;
        system->y = 1400;
        // The x where the measure's time begins; a rest at tick 0 has its anchor half its width to
        // the right of it.
        gColumnRecords[1].tickOriginX = 200;
        ResetMusicFontTable();
        // The two calls report success differently: InstallMusicFonts with 0, InitFonts with 1.
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        dc = win::CreateCompatibleDC(nullptr);
        ASSERT_NE(nullptr, dc);
        bitmap = win::CreateCompatibleBitmap(dc, kWidth, kHeight);
        ASSERT_NE(nullptr, bitmap);
        // Kept because GDI cannot delete a bitmap that is still selected; TearDown selects this
        // one back first.
        oldBitmap = win::SelectObject(dc, bitmap);
        win::SetTextAlign(dc, win::TA_BASELINE);
        win::SetBkMode(dc, win::TRANSPARENT);
        // The view must know its DC before the document's music font is set up for it.
        SetViewFontContext(view.get(), {dc, dc, 1});
        ASSERT_EQ(1, SetupDocumentMusicFont(view.get()));
        savedShowHidden = gShowHidden;
        Clear();
    }

    void TearDown() override
    {
        gShowHidden = savedShowHidden;
        // The view lets go of the DC before it is deleted below.
        ForgetViewFontContext(view.get());
        FreeFonts();
        ResetMusicFontTable();
        ResetMusicFontState();
        FaceTable::Clear();
        // TearDown also runs after an assertion in SetUp has failed, and then there may be no DC
        // to release.
        if (dc)
        {
            win::SelectObject(dc, oldBitmap);
            win::DeleteObject(bitmap);
            win::DeleteDC(dc);
        }
        NotesFixture::TearDown();
    }

    void Clear() { win::PatBlt(dc, 0, 0, kWidth, kHeight, win::WHITENESS); }
    win::test::Image Pixels() { return win::test::DCPixels(dc); }
    static win::RECT Grown(win::RECT r, int by)
    {
        return {r.left - by, r.top - by, r.right + by, r.bottom + by};
    }
    int GlyphAdvance(int glyph) { return MusicFontOfDocument(document)->glyphs[glyph].width; }

    win::HDC dc = nullptr;
    win::HBITMAP bitmap = nullptr;
    win::HGDIOBJ oldBitmap = nullptr;
    std::uint8_t savedShowHidden = 0;
};

TEST_F(RestDrawingTest, GlyphsAndDotsLandWhereTheRestIsAndNowhereElse)
{
    struct Case
    {
        int code;
        int dots;
    };
    // Each value code starts from a blank image and an emptied cell, so ink from one case cannot
    // satisfy or spoil the next.
    const Case cases[] = {{9, 0}, {9, 1}, {10, 0}, {10, 2}, {11, 0}, {12, 1}};
    const int x = 500;
    const int y = 900;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " dots " << c.dots);
        Clear();
        RestObject* rest = Rest(0, 0, c.code, -4);
        rest->dots = static_cast<std::uint8_t>(c.dots);
        // Called with a fixed point instead of through Draw, so the test does not depend on
        // anchors: x is the left edge of the glyph's cell and y the line its extents count from.
        DrawRestAt(rest, view.get(), nullptr, x, y, 0);
        const win::test::Image image = Pixels();
        ASSERT_EQ(kWidth, image.width);

        // The glyph's own cell: its advance wide, its extents high.
        const int width = GlyphAdvance(RestGlyph(c.code));
        ASSERT_GT(width, 0);
        const win::RECT glyph{x, y - RestExtentAbove(c.code), x + width + 64,
                              y + RestExtentBelow(c.code)};
        EXPECT_GT(InkIn(image, Grown(glyph, 48)).count, 100);

        // Dots stand right of the glyph, at most one dot's room each.
        const int dot = GlyphAdvance(kAugmentationDotGlyph);
        // Room for two dots more than the rest has. With no dots it is still two dots wide, so a
        // dot drawn by mistake would be found.
        const win::RECT dots{x + width + 32, y - RestExtentAbove(c.code) - 64,
                             x + width + (c.dots + 2) * dot + 32, y + 64};
        // Starts half a dot further right, so that glyph ink reaching slightly past its cell is
        // not counted as a dot.
        const Ink dotInk = InkIn(image, {dots.left + dot / 2, dots.top, dots.right, dots.bottom});
        if (c.dots)
            EXPECT_GT(dotInk.count, 0);
        else
            EXPECT_EQ(0, dotInk.count);

        // Nothing outside the glyph's cell and the dots' room.
        const Ink all = InkIn(image, {0, 0, kWidth, kHeight});
        ASSERT_GT(all.count, 0);
        // The margins allow for smoothed edges and for glyphs that reach a little beyond their
        // advance.
        EXPECT_GE(all.box.left, glyph.left - 48);
        EXPECT_LE(all.box.right, std::max(glyph.right, dots.right) + 48);
        EXPECT_GE(all.box.top, glyph.top - 128);
        EXPECT_LE(all.box.bottom, glyph.bottom + 128);
        EXPECT_EQ(0, all.darkest); // drawn in the ink colour
        Cell()->DeleteVoices(view.get());
    }
}

TEST_F(RestDrawingTest, HiddenRestsShowOnlyGreyedWhileHiddenObjectsAreShown)
{
    RestObject* rest = Rest(0, 0, 10, -4);
    rest->hidden = 1;
    gShowHidden = 0;
    rest->Draw(view.get(), 0);
    EXPECT_EQ(0, InkIn(Pixels(), {0, 0, kWidth, kHeight}).count);

    // No Clear is needed here: the check above has just shown the image to be empty.
    gShowHidden = 1;
    rest->Draw(view.get(), 0);
    const Ink ink = InkIn(Pixels(), {0, 0, kWidth, kHeight});
    EXPECT_GT(ink.count, 0);
    EXPECT_GT(ink.darkest, 0); // grey, not black

    // A visible rest in a voice the view does not show is greyed too.
    Clear();
    rest->hidden = 0;
    // Mask 2 has the bit of voice 1 set and that of voice 0 clear, and the rest is in voice 0.
    // Hidden objects are still being shown at this point.
    view->visibleVoiceMask = 2;
    rest->Draw(view.get(), 0);
    EXPECT_GT(InkIn(Pixels(), {0, 0, kWidth, kHeight}).darkest, 0);
}

TEST_F(RestDrawingTest, RestObjectDrawsAtItsAnchor)
{
    RestObject* rest = Rest(0, 0, 10, -4);
    win::POINT anchor{};
    ASSERT_EQ(1, rest->AnchorPoint(view.get(), &anchor));
    // The anchor is the glyph's centre, so it stands half a width after the origin of tick 0; its
    // height is 1400 - 256 = 1144.
    EXPECT_EQ(200 + RestHalfWidth(rest, view.get()), anchor.x);
    EXPECT_EQ(1400 - 4 * 64, anchor.y);
    rest->Draw(view.get(), 0);
    const Ink ink = InkIn(Pixels(), {0, 0, kWidth, kHeight});
    ASSERT_GT(ink.count, 0);
    // Centred on the anchor within the glyph's side bearings.
    EXPECT_LT(std::abs((ink.box.left + ink.box.right) / 2 - anchor.x), 96);
    EXPECT_LT(ink.box.top, anchor.y);
    EXPECT_GT(ink.box.bottom, anchor.y);
}

TEST_F(RestDrawingTest, AWholeRestAboveTheStaffGetsALedgerLine)
{
    RestObject* rest = Rest(0, 0, 12, -10);
    rest->Draw(view.get(), 0);
    // The line is two positions above the rest's own: -10 leads to -12, y 632. The band checked is
    // four rows high, around that line.
    const int lineY = 1400 - 12 * 64;
    const Ink line = InkIn(Pixels(), {0, lineY - 2, kWidth, lineY + 2});
    ASSERT_GT(line.count, 0);
    const int headWidth = MusicFontOfDocument(document)->noteheadWidths[0][kNoteheadBlack];
    // A ledger line has to stick out past a black notehead, which also tells it from a stray mark.
    EXPECT_GT(line.box.right - line.box.left, headWidth);

    // Inside the staff there is none where it would hang from.
    Clear();
    // At -6 the line two positions higher is -8, y 888, the top line of the staff. Draw leaves out
    // the staff itself, so ink in that band could come just from a ledger line.
    rest->staffPosition = -6;
    rest->Draw(view.get(), 0);
    const int hangY = 1400 - 8 * 64;
    EXPECT_GT(InkIn(Pixels(), {0, 0, kWidth, kHeight}).count, 0);
    EXPECT_EQ(0, InkIn(Pixels(), {0, hangY - 2, kWidth, hangY + 2}).count);
    // It hangs from that line: the block starts just under it.
    const Ink hanging = InkIn(Pixels(), {0, 0, kWidth, kHeight});
    // The block has to begin between y 891 and 911, below the line but close to it.
    EXPECT_GT(hanging.box.top, hangY + 2);
    EXPECT_LT(hanging.box.top, hangY + 24);
}

// A greyed rest is greyed whole: its ledger line too, not only the glyph.
TEST_F(RestDrawingTest, AGreyedRestGreysItsLedgerLineToo)
{
    RestObject* rest = Rest(0, 0, 12, -10);
    rest->hidden = 1;
    gShowHidden = 1;
    rest->Draw(view.get(), 0);
    gShowHidden = 0;
    const int lineY = 1400 - 12 * 64;
    const Ink line = InkIn(Pixels(), {0, lineY - 2, kWidth, lineY + 2});
    ASSERT_GT(line.count, 0);
    EXPECT_GT(line.darkest, 0) << "grey, not black";
    // Over the whole image, no pixel may have a red value of 0, so neither the glyph nor the line
    // was drawn in black.
    const Ink all = InkIn(Pixels(), {0, 0, kWidth, kHeight});
    EXPECT_GT(all.darkest, 0);
}

// Greyed rests draw in the colour scheme's greyed mode, like notes: glyph,
// dots and ledger line in the scheme's colour; the DCs are put back after.
TEST_F(RestDrawingTest, GreyedRestsTakeTheSchemesGreyedColour)
{
    CurrentColors();
    // The scheme's colours are global and TearDown does not restore them, so the old entry is kept
    // here and put back at the end.
    const win::COLORREF schemeGrey = gColors.colours[2];
    // A colour with no red, so full ink gives darkest 0 and the ledger line can be checked through
    // the red channel.
    constexpr win::COLORREF kGreen = win::RGB(0, 160, 0);
    gColors.colours[2] = kGreen;
    RestObject* rest = Rest(0, 0, 12, -10);
    rest->dots = 1;
    struct Case
    {
        const char* name;
        std::uint8_t hidden;
        int visibleVoices;
    };
    const std::uint8_t allVoices = view->visibleVoiceMask;
    // The two ways to be greyed, one at a time: hidden with all voices visible, then not hidden
    // but with voice 0 missing from mask 2.
    const Case cases[] = {{"hidden, shown", 1, allVoices}, {"voice not shown", 0, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Clear();
        rest->hidden = c.hidden;
        view->visibleVoiceMask = static_cast<std::uint8_t>(c.visibleVoices);
        gShowHidden = 1;
        const win::COLORREF before = win::GetTextColor(dc);
        rest->Draw(view.get(), 0);
        EXPECT_EQ(before, win::GetTextColor(dc));
        const win::test::Image image = Pixels();
        // Smoothed edges mix the ink with white, so shades count as well: halfway from (0, 160, 0)
        // to white is about (128, 208, 128), where red still equals blue and green is larger.
        int green = 0;
        int other = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const win::COLORREF p = image.At(x, y) & 0xFFFFFF;
                if (p == kWhite)
                    continue;
                // Green on white: red and blue equal, green the strongest.
                const bool greenish = win::GetRValue(p) == win::GetBValue(p) &&
                                      win::GetGValue(p) >= win::GetRValue(p);
                (greenish ? green : other) += 1;
            }
        EXPECT_GT(green, 100);
        EXPECT_EQ(0, other);
        const int lineY = 1400 - 12 * 64;
        const Ink line = InkIn(image, {0, lineY - 2, kWidth, lineY + 2});
        ASSERT_GT(line.count, 0);
        EXPECT_EQ(0, line.darkest) << "the ledger line is green, its red channel 0";
    }
    view->visibleVoiceMask = allVoices;
    gColors.colours[2] = schemeGrey;
}

TEST_F(RestDrawingTest, EmptyMeasuresShowAWholeRestUnderAutoRest)
{
    // Higher than in SetUp, because one case puts the rest below the staff: 1000 + 512 = 1512 is
    // inside the image, while 1400 + 512 would be outside.
    system->y = 1000;
    gColumnRecords[1] = ColumnRecord{1, 100, 200, 1200};
    // Halfway between the time origin at 200 and the measure's end at 100 + 1200 = 1300, less the
    // trailing gap; without a gap it would be 750.
    const int middle = (200 + 1300 - columns[1]->trailingGap) / 2;
    struct Case
    {
        const char* name;
        bool autoRest;
        bool withNote;
        int direction;
        int reference;
        int restY;   // where the rest stands, 0 when nothing is drawn
        int ledgerY; // its ledger line, 0 when none
    };
    // In both ledger cases the line is two positions above the rest: 8 and 6 below the staff's
    // origin, -8 and -10 above it.
    const Case cases[] = {
        {"off without auto rest", false, false, 0, 0, 0, 0},
        {"in the middle of the staff", true, false, 0, 0, 1000 - 4 * 64, 0},
        {"not in a measure with music", true, true, 0, 0, 0, 0},
        {"not for the no-rest reference", true, false, 0, kNoRestReference, 0, 0},
        {"below the music with a ledger line", true, false, 1, 3, 1000 + 8 * 64, 1000 + 6 * 64},
        {"above the music with a ledger line", true, false, -1, -7, 1000 - 8 * 64, 1000 - 10 * 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Clear();
        // The cell must be empty before each case, or the note of the third one would keep the
        // later rests from being drawn.
        Cell()->DeleteVoices(view.get());
        document->settings.engravingFlags = c.autoRest ? kAutoRest : 0;
        if (c.withNote)
            Note(2, 0, 10, -4);
        DrawEmptyMeasureRest(Cell(), view.get(), system, c.direction, c.reference);
        const win::test::Image image = Pixels();
        const Ink all = InkIn(image, {0, 0, kWidth, kHeight});
        // Nothing is expected, so the case ends before box is read.
        if (!c.restY)
        {
            EXPECT_EQ(0, all.count);
            continue;
        }
        ASSERT_GT(all.count, 0);
        EXPECT_LT(std::abs((all.box.left + all.box.right) / 2 - middle), 64);
        EXPECT_GT(InkIn(image, {0, c.restY - 160, kWidth, c.restY + 160}).count, 0);
        if (c.ledgerY)
        {
            const Ink line = InkIn(image, {0, c.ledgerY - 2, kWidth, c.ledgerY + 2});
            EXPECT_GT(line.box.right - line.box.left, 100);
        }
        else
        {
            // With no ledger line the ink stays within four staff positions, 256 units.
            EXPECT_LE(all.box.bottom - all.box.top, 256);
        }
    }
}

} // namespace
