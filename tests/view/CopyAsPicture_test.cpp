// Copy as picture: the selected part of the page drawn at the picture zoom
// into a recording that the clipboard offers, with the view left as it was.
#include "PaintedScoreFixture.h"

#include "model/ObjectChains.h"
#include "model/ScoreObject.h"
#include "notes/LyricObject.h"
#include "tests/model/VoiceBuilder.h"
#include "render/PageGeometry.h"
#include "render/PagePaint.h"
#include "render/StaffRow.h"
#include "view/CopyAsPicture.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/clipboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{

class CopyAsPictureTest : public PaintedScoreFixture
{
  protected:
    void TearDown() override
    {
        // The kept picture and the clipboard's contents are global, so both are cleared. A later
        // test can then take them as empty at its start.
        FreePictureClip();
        if (win::OpenClipboard(nullptr))
        {
            win::EmptyClipboard();
            win::CloseClipboard();
        }
        PaintedScoreFixture::TearDown();
    }

    // The first system's two staves across the page.
    win::RECT FirstSystem()
    {
        // Staff spaces are 128 units, so 1024 above a staff's bottom line is eight spaces: the
        // staff's own four and four more of margin. Below the second staff the margin is again
        // four spaces.
        ScoreSystem* system = document->firstPage.firstSystem;
        return {kPageLeftOrigin, StaffBottomY(system, 1) - 1024,
                kPageLeftOrigin + document->pageWidth, StaffBottomY(system, 2) + 512};
    }

    // Rows dark across at least half the picture: staff lines.
    static int DarkRows(const win::test::Image& image)
    {
        int rows = 0;
        for (int y = 0; y < image.height; ++y)
        {
            int dark = 0;
            for (int x = 0; x < image.width; ++x)
                dark += Dark(image.At(x, y));
            // The doubled count is held against half the width, so a picture 800 pixels wide needs
            // 200 dark pixels in a row. A line two pixels thick would count as two rows.
            rows += 2 * dark >= image.width / 2;
        }
        return rows;
    }
};

TEST_F(CopyAsPictureTest, TheSelectedStavesAreOfferedAsAPictureAtThePictureZoom)
{
    MakePaintedScore(2, 8);
    // The page is set before the location, which names a staff and a measure on it.
    view->location.page = view->layoutPage = &document->firstPage;
    SetViewLocation(view, 1, 1);
    const win::RECT r = FirstSystem();
    ASSERT_EQ(CopySelectionAsPicture(view, r.left, r.top, r.right, r.bottom), 1);

    EXPECT_TRUE(win::IsClipboardFormatAvailable(win::CF_ENHMETAFILE));
    // One staff space of 128 units becomes kPictureZoom pixels. The tolerance of one pixel leaves
    // room for rounding.
    EXPECT_NEAR(gPictureClipSize.cx, (r.right - r.left) * kPictureZoom / 128, 1);
    EXPECT_NEAR(gPictureClipSize.cy, (r.bottom - r.top) * kPictureZoom / 128, 1);

    // The bitmap rendered from the kept copy shows the ten staff lines.
    win::HBITMAP bitmap = RenderClipboardBitmap();
    ASSERT_NE(bitmap, nullptr);
    const win::test::Image image = win::test::BitmapPixels(bitmap);
    // The pixels have already been read into image, so the bitmap can go before the checks.
    win::DeleteObject(bitmap);
    EXPECT_EQ(image.width, gPictureClipSize.cx);
    // Two staves of five lines. The exact count also means that each line is a single row thick.
    EXPECT_EQ(DarkRows(image), 10);

    // The PNG and SVG the display is offered come from the same recording.
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    // The handle still belongs to the clipboard: it is not deleted here, and it is used before the
    // clipboard is closed.
    auto emf = static_cast<win::HENHMETAFILE>(win::GetClipboardData(win::CF_ENHMETAFILE));
    ASSERT_NE(emf, nullptr);
    char path[] = "/tmp/velmora-picture-XXXXXX";
    // mkstemp writes the final name into path, which is why path is an array and not a literal.
    // Only the name is needed, so the descriptor is closed at once.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(win::WriteEnhMetaFilePng(emf, path));
    win::CloseClipboard();
    win::test::Image png;
    ASSERT_TRUE(win::test::ReadPng(path, png));
    std::remove(path);
    // The frame goes through hundredths of a millimetre.
    EXPECT_NEAR(png.width, image.width, 8);
    EXPECT_EQ(DarkRows(png), 10);
}

TEST_F(CopyAsPictureTest, TheViewAndTheOptionsAreLeftAsTheyWere)
{
    MakePaintedScore(2, 8);
    view->location.page = view->layoutPage = &document->firstPage;
    // Staff 2 and measure 3 differ from the start of the score, so a copy that left the view at
    // the first staff and measure would be noticed.
    SetViewLocation(view, 2, 3);
    view->zoom = 7;
    ScoreView::ApplyZoomLevel(view);
    // Set after the zoom has been applied, and with different x and y, so that an exchange of the
    // two would show.
    view->scrollOrigin = {-30000, -29000};
    gShowHidden = 1;
    gOssiaStaves = 1;
    // The copy could move the document's layout as well as the view, so the system's y and the
    // page top are compared too.
    const int systemY = document->firstPage.firstSystem->y;
    const int pageTop = document->pageTop;
    const win::RECT r = FirstSystem();
    ASSERT_EQ(CopySelectionAsPicture(view, r.left, r.top, r.right, r.bottom), 1);
    EXPECT_EQ(view->zoom, 7);
    EXPECT_EQ(view->scrollOrigin.x, -30000);
    EXPECT_EQ(view->scrollOrigin.y, -29000);
    EXPECT_EQ(view->location.staffIndex, 2);
    EXPECT_EQ(view->location.measureIndex, 3);
    EXPECT_EQ(gShowHidden, 1);
    EXPECT_EQ(gOssiaStaves, 1);
    EXPECT_EQ(document->firstPage.firstSystem->y, systemY);
    EXPECT_EQ(document->pageTop, pageTop);
    // Both options are globals that TearDown does not reset.
    gShowHidden = 0;
    gOssiaStaves = 0;
}

// A score formatted with lyrics shows its extender lines in the picture even
// when the view has them off; the view keeps its own setting.
TEST_F(CopyAsPictureTest, LyricsFormattingOfTheScoreDrawsTheExtendersIntoThePicture)
{
    MakePaintedScore(2, 8);
    StaffMeasure* cell = document->StaffAt(1)->MeasureAt(1);
    StaffMeasure* next = document->StaffAt(1)->MeasureAt(2);
    ASSERT_TRUE(cell && next);
    // A failed assertion in here leaves only the lambda, not the test around it.
    auto syllable = [&](NoteObject* note, const char* text)
    {
        auto* lyric = static_cast<LyricObject*>(document->CreateObject(ObjectType::Lyric));
        ASSERT_NE(lyric, nullptr);
        lyric->SetLine(0);
        ASSERT_GE(lyric->SetText(document, text), 0);
        ASSERT_TRUE(InsertUniqueMark(note, document, lyric));
    };
    // The first lyric line well below the staff.
    document->settings.lyricOffsets[0] = 768;
    NoteObject* held = nullptr;
    // Four quarters at ticks 0, 1024, 2048 and 3072 fill the measure of 4096. held keeps the first
    // of them, which gets the syllable.
    for (int tick = 0; tick < 4096; tick += 1024)
    {
        NoteObject* note = AppendNote(document, cell, 0, {static_cast<std::uint16_t>(tick), kQuarter});
        ASSERT_NE(note, nullptr);
        held = held ? held : note;
    }
    NoteObject* after = AppendNote(document, next, 0, {0, kQuarter});
    ASSERT_NE(after, nullptr);
    // The trailing underscore asks for the extender; the syllable in the next measure gives it an
    // end.
    syllable(held, "la_");
    syllable(after, "lo");

    ScoreSystem* system = document->firstPage.firstSystem;
    // Only the first staff is taken, but with 1280 units below its bottom line, so the lyrics set
    // well under the staff come into the picture.
    const win::RECT r{kPageLeftOrigin, StaffBottomY(system, 1) - 1024,
                      kPageLeftOrigin + document->pageWidth, StaffBottomY(system, 1) + 1280};
    auto inkOfPicture = [&](bool formatted)
    {
        // Only bit 0x80 is switched; the other engraving flags stay the same in both pictures.
        document->settings.engravingFlags = static_cast<std::uint8_t>(
            formatted ? document->settings.engravingFlags | 0x80 : document->settings.engravingFlags & ~0x80);
        // Off in both runs, so a difference in ink can come only from the score's own setting.
        view->lyricConnectors = 0;
        view->location.page = view->layoutPage = &document->firstPage;
        SetViewLocation(view, 1, 1);
        EXPECT_EQ(CopySelectionAsPicture(view, r.left, r.top, r.right, r.bottom), 1);
        EXPECT_EQ(view->lyricConnectors, 0) << "the view keeps its own setting";
        win::HBITMAP bitmap = RenderClipboardBitmap();
        EXPECT_NE(bitmap, nullptr);
        // ASSERT macros need a function that returns void, and this lambda returns a count, so a
        // missing bitmap is handled by hand.
        if (!bitmap)
            return 0;
        const win::test::Image image = win::test::BitmapPixels(bitmap);
        win::DeleteObject(bitmap);
        int dark = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                dark += Dark(image.At(x, y));
        return dark;
    };
    const int plain = inkOfPicture(false);
    const int formatted = inkOfPicture(true);
    // The extender runs under the three following notes: far longer than
    // the underscore drawn as text.
    EXPECT_GT(formatted, plain + 3 * kPictureZoom);
}

TEST_F(CopyAsPictureTest, AnEmptyRectangleCopiesNothing)
{
    MakePaintedScore(1, 4);
    view->location.page = view->layoutPage = &document->firstPage;
    SetViewLocation(view, 1, 1);
    // Left and right are both 100, so the width is 0 although the height is 400: one empty side is
    // enough to refuse the copy.
    EXPECT_EQ(CopySelectionAsPicture(view, 100, 100, 100, 500), 0);
    EXPECT_FALSE(win::IsClipboardFormatAvailable(win::CF_ENHMETAFILE));
    EXPECT_EQ(gPictureClipEmf, nullptr);
}

} // namespace
