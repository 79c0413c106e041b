/*
 * Checks the painting of single pages, from layout units to pixels and on to the PNG file. The
 * tests build a score with the fixture, render it through RenderPageImage, WritePageImage or a
 * ViewCanvas set up by hand, and compare row positions, whole pictures or refusal messages.
 * Several compare one way of painting with another, which shows that reused canvases, fonts and
 * measures give the result of fresh ones. Others guard what painting must leave alone: the
 * document's bytes, its main view and the view's paint DC.
 */
#include "PaintedScoreFixture.h"
#include "tests/model/PoolBytes.h"

#include "model/DocumentPool.h"
#include "model/ScoreLoad.h"
#include "render/HorizontalLayout.h"
#include "render/PagePaint.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ViewCanvas.h"
#include "view/ViewLocation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

class PageImageTest : public PaintedScoreFixture
{
  protected:
    static int PixelRow(int y, int zoom) { return (y - kPageTopOrigin) * zoom / 128; }
};

TEST_F(PageImageTest, StaffLinesLieWhereLayoutPutThemAndScaleWithTheZoom)
{
    MakePaintedScore(2, 20);
    ScorePage* page = &document->firstPage;
    const std::vector<ScoreSystem*> systems = Systems(page);
    ASSERT_EQ(systems.size(), 3u);
    std::vector<std::vector<int>> rowsAt;
    for (int zoom : {4, 8})
    {
        SCOPED_TRACE(zoom);
        const win::test::Image image = Render(1, zoom);
        // Sizes round up so that a partly covered last pixel is kept: 50000 units at zoom 4 are
        // 1562.5 pixels, and (200000 + 127) / 128 gives 1563.
        ASSERT_EQ(image.width, (document->pageWidth * zoom + 127) / 128);
        ASSERT_EQ(image.height, (document->pageHeight * zoom + 127) / 128);
        // The middle of the page holds staff lines only.
        const std::vector<int> rows = LineRows(image, image.width * 2 / 5, image.width * 3 / 5);
        // Three systems of two staves with five lines each make 30 rows. A wrong count stops the
        // test here, before the loop indexes into rows.
        ASSERT_EQ(rows.size(), systems.size() * 2 * 5);
        std::size_t line = 0;
        for (ScoreSystem* system : systems)
            for (int staff = 1; staff <= 2; ++staff)
            {
                // Stepping by five first makes line - 1 the fifth row of the current staff, which
                // is its bottom line.
                line += 5;
                // The bottom line of each staff, top down.
                EXPECT_NEAR(rows[line - 1], PixelRow(StaffBottomY(system, staff), zoom), 1)
                    << "staff " << staff;
            }
        rowsAt.push_back(rows);
    }
    // Doubling the zoom doubles each row, and with it the fraction lost to rounding at zoom 4, so
    // two rows of difference are allowed.
    for (std::size_t i = 0; i < rowsAt[0].size(); ++i)
        EXPECT_NEAR(rowsAt[1][i], 2 * rowsAt[0][i], 2) << "line " << i;
}

TEST_F(PageImageTest, PaintingLeavesTheDocumentAsItWas)
{
    MakePaintedScore(2, 30);
    // Laid out as an opened score is: the picture's own layout then finds
    // nothing to change.
    for (ScorePage* page : Pages())
        LayoutPageSystems(page, view);
    ScoreView* before = document->mainView;
    // Taken once, after the layout and before the first picture. A change made while painting any
    // page therefore still shows on the pages after it.
    const auto changes = document->pool->changeCount;
    const std::vector<std::uint8_t> bytes = PoolBytes(*document->pool);
    for (int page = 1; page <= CountDocumentPages(document); ++page)
    {
        SCOPED_TRACE(page);
        Render(page, 4);
        const std::vector<std::uint8_t> after = PoolBytes(*document->pool);
        EXPECT_EQ(FirstDifference(after, bytes), -1) << "the document's bytes are as they were";
        EXPECT_EQ(document->pool->changeCount, changes);
    }
    // Painting may use a view of its own, but the document's main view has to be the same object
    // afterwards.
    EXPECT_EQ(document->mainView, before);
}

TEST_F(PageImageTest, PagesAndZoomsOutOfRangeAreRefusedWithAReason)
{
    MakePaintedScore(2, 20);
    const int pages = CountDocumentPages(document);
    ASSERT_EQ(pages, 2);
    // Pages count from 1, so 0 and -1 are refused like a page past the end. The messages name the
    // range, and the upper zoom follows from the page's height: 16384 * 128 / 50000 = 41.9.
    const struct
    {
        int page, zoom;
        const char* reason;
    } cases[] = {
        {0, 4, "page 0 is out of range: the score has 2 pages"},
        {3, 4, "page 3 is out of range: the score has 2 pages"},
        {-1, 4, "page -1 is out of range: the score has 2 pages"},
        // The fixture's page (40000 x 50000 units) is 16384 pixels high
        // at a zoom of 41.9: 41 is the largest that works.
        {1, 1, "zoom 1 is out of range for this score: it runs from 2 to 41"},
        {1, 42, "zoom 42 is out of range for this score: it runs from 2 to 41"},
        {1, 129, "zoom 129 is out of range for this score: it runs from 2 to 41"},
    };
    const std::string path = ::testing::TempDir() + "refused_page.png";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        // A file from an earlier run would make the check for an unwritten picture fail.
        std::remove(path.c_str());
        win::test::Image image;
        std::string error;
        EXPECT_FALSE(RenderPageImage(document, c.page, c.zoom, &image, &error));
        EXPECT_EQ(error, c.reason);
        // A refusal must leave the caller's image as it was, here still empty.
        EXPECT_EQ(image.width, 0);
        // Cleared so that the next comparison shows a reason set by WritePageImage itself, not the
        // one left by RenderPageImage.
        error.clear();
        EXPECT_FALSE(WritePageImage(document, c.page, c.zoom, path, &error));
        EXPECT_EQ(error, c.reason);
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "no file is written";
    }
    std::string error;
    EXPECT_FALSE(WritePageImage(nullptr, 1, 4, path, &error));
    EXPECT_EQ(error, "no score to paint");
}

TEST_F(PageImageTest, TheWrittenPictureReadsBackAsThePaintedPage)
{
    MakePaintedScore(2, 20);
    const std::string path = ::testing::TempDir() + "page_two.png";
    std::string error;
    ASSERT_TRUE(WritePageImage(document, 2, 5, path, &error)) << error;
    win::test::Image read;
    ASSERT_TRUE(win::test::ReadPng(path, read));
    // PNG keeps pixels without loss, so the file must equal a second painting of the same page
    // exactly, size included.
    EXPECT_TRUE(read == Render(2, 5));
    std::remove(path.c_str());

    const std::string nowhere = ::testing::TempDir() + "no/such/folder/page.png";
    EXPECT_FALSE(WritePageImage(document, 1, 4, nowhere, &error));
    EXPECT_EQ(error,
              "the picture could not be written to \"" + nowhere + "\": No such file or directory");
}

// The zoom the refusal names as the largest is one whose picture is made.
TEST_F(PageImageTest, TheLargestZoomNamedIsOneThatWorks)
{
    MakePaintedScore(1, 4);
    // A narrow page exactly 16384 pixels high at zoom 4.
    SetPageSize(2000, ViewCanvas::kMaxSide * 128 / 4);
    win::test::Image image;
    std::string error;
    EXPECT_FALSE(RenderPageImage(document, 1, 5, &image, &error));
    EXPECT_EQ(error, "zoom 5 is out of range for this score: it runs from 2 to 4");
    ASSERT_TRUE(RenderPageImage(document, 1, 4, &image, &error)) << error;
    EXPECT_EQ(image.height, ViewCanvas::kMaxSide);
    // 2000 units at zoom 4 are 62.5 pixels, so the width rounds up to 63.
    EXPECT_EQ(image.width, (2000 * 4 + 127) / 128);
}

// Every seed of the score-file fuzz corpus that holds a whole score opens
// and shows its staves on its first page.
TEST_F(PageImageTest, TheFuzzSeedsOfWholeScoresPaintTheirStaves)
{
    const std::string corpus =
        std::string(VELMORA_SOURCE_DIR) + "/tests/fuzz/corpus/score_file_load";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
    {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 can match at the start alone, which makes this a test for the
        // prefix; other seeds in the folder are passed over.
        if (name.rfind("whole-", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        ++seeds;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        int error = 0;
        ScoreView* loaded = LoadScoreBytes(bytes.data(), bytes.size(), nullptr, &error);
        ASSERT_NE(loaded, nullptr) << "error " << error;
        ScoreDocument* score = loaded->document;
        win::test::Image image;
        std::string reason;
        // The result and the counts are collected first and judged after CloseViewWindow. A
        // failing ASSERT leaves the test at once and would otherwise leave the loaded score open,
        // and the score is not to be read once its view is closed.
        const bool painted = RenderPageImage(score, 1, 4, &image, &reason);
        const int staves = score->staffCount;
        int systems = 0;
        for (ScoreSystem* s = score->firstPage.firstSystem; s;
             s = static_cast<ScoreSystem*>(s->next))
            ++systems;
        CloseViewWindow(loaded);
        ASSERT_TRUE(painted) << reason;
        // The five lines of every staff of every system run across the
        // middle of the page.
        EXPECT_EQ(LineRows(image, image.width * 2 / 5, image.width * 3 / 5).size(),
                  static_cast<std::size_t>(systems * staves * 5));
        // Without a system the comparison above would accept zero rows as correct.
        EXPECT_GT(systems, 0);
    }
    // Keeps the test from passing on a folder where no seed was found.
    EXPECT_GT(seeds, 0) << "no whole-score seeds in " << corpus;
}

TEST_F(PageImageTest, TheViewsDrawOperationPaintsItsLayoutPage)
{
    MakePaintedScore(2, 20);
    ScorePage* second = Pages()[1];
    // Painted first because its size gives the client area. The view is then set up by hand to
    // show the same page: clientRect is in pixels, while the scroll origin, updateRect and
    // visibleArea are in layout units.
    const win::test::Image wanted = Render(2, 4);
    view->zoom = 4;
    view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
    view->clientRect = {0, 0, wanted.width, wanted.height};
    view->layoutPage = second;
    SetViewLocationToPage(view, second);
    const win::RECT whole{kPageLeftOrigin, kPageTopOrigin, kPageLeftOrigin + document->pageWidth,
                          kPageTopOrigin + document->pageHeight};
    view->updateRect = whole;
    view->visibleArea = whole;
    view->systemsStale = 1;
    // A global that would carry over into later tests, so its value is saved here and put back
    // after the drawing.
    const std::uint8_t spacing = gTextSpacingReference;
    gTextSpacingReference = 0;
    {
        ViewCanvas canvas(view);
        ASSERT_TRUE(canvas.IsOpen());
        ASSERT_EQ(PrepareViewDC(view), 1);
        // Through the object protocol, as the paint code calls it.
        static_cast<ScoreObject*>(view)->Draw(view, 0);
        EXPECT_TRUE(canvas.Pixels() == wanted);
    }
    gTextSpacingReference = spacing;
    EXPECT_EQ(view->paintDC, nullptr) << "the canvas hands the paint DC back";
}

TEST_F(PageImageTest, ACanvasNeedsAClientAreaItCanHold)
{
    MakePaintedScore(1, 4);
    // No width, a negative height, and a width of 20000, which is above the largest side of 16384.
    // Each must leave the canvas closed and the view without a paint DC.
    const win::RECT sizes[] = {{0, 0, 0, 100}, {0, 0, 100, -5}, {0, 0, 20000, 10}};
    for (const win::RECT& size : sizes)
    {
        SCOPED_TRACE(size.right);
        view->clientRect = size;
        ViewCanvas canvas(view);
        EXPECT_FALSE(canvas.IsOpen());
        EXPECT_FALSE(canvas.Paint());
        EXPECT_EQ(view->paintDC, nullptr);
    }
}

TEST_F(PageImageTest, PicturesInARowMatchPicturesOnFreshCanvases)
{
    MakePaintedScore(2, 20);
    const std::uint8_t spacing = gTextSpacingReference;
    // A page painted by the view on a canvas of its own, as the pictures are.
    const auto fresh = [&](int number, int zoom)
    {
        ScorePage* page = Pages().at(static_cast<std::size_t>(number - 1));
        // Painted for its size alone; the returned pixels come from the canvas below.
        const win::test::Image sized = Render(number, zoom);
        view->zoom = view->previousZoom = zoom;
        view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
        view->clientRect = {0, 0, sized.width, sized.height};
        view->layoutPage = page;
        SetViewLocationToPage(view, page);
        const win::RECT whole{kPageLeftOrigin, kPageTopOrigin,
                              kPageLeftOrigin + document->pageWidth,
                              kPageTopOrigin + document->pageHeight};
        view->updateRect = whole;
        view->visibleArea = whole;
        view->systemsStale = 1;
        gTextSpacingReference = 0;
        // Built without the second argument that the reusing canvases are given, so the expected
        // picture does not come from a reused bitmap.
        ViewCanvas canvas(view);
        EXPECT_TRUE(canvas.Paint());
        gTextSpacingReference = spacing;
        return canvas.Pixels();
    };
    const struct
    {
        int page, zoom;
    } order[] = {{1, 4}, {2, 4}, {2, 8}, {1, 4}, {1, 8}};
    std::vector<win::test::Image> wanted;
    for (const auto& o : order)
        wanted.push_back(fresh(o.page, o.zoom));
    // Blank pictures, or the same one for both pages, would make the comparisons below pass
    // without proving anything.
    ASSERT_GT(win::test::InkPixels(wanted[0]), 0u);
    ASSERT_FALSE(wanted[0] == wanted[1]);
    // One image filled again and again, the bitmap under it taken again
    // while its size stays.
    win::test::Image image;
    for (std::size_t i = 0; i < std::size(order); ++i)
    {
        SCOPED_TRACE(i);
        std::string error;
        ASSERT_TRUE(RenderPageImage(document, order[i].page, order[i].zoom, &image, &error)) << error;
        EXPECT_TRUE(image == wanted[i]);
    }
}

// Pictures in a row keep the document's measured font; each change it
// depends on is measured again, as a fresh setup would.
TEST_F(PageImageTest, PicturesFollowTheDocumentsMusicFontAndItsMeasures)
{
    MakePaintedScore(2, 20);
    const win::test::Image own = Render(1, 8);
    ASSERT_GT(win::test::InkPixels(own), 0u);
    // Measured from scratch, the same picture.
    ASSERT_EQ(1, SetupMusicFontRecord(view, kOwnMusicFontRecord, 1));
    EXPECT_TRUE(Render(1, 8) == own);

    // Another record drawing the same face at its own scale and map.
    std::strcpy(gMusicFontTable[5].logfont.lfFaceName, kOwnMusicFontName);
    gMusicFontTable[5].logfont.lfCharSet = win::SYMBOL_CHARSET;
    document->settings.musicFontId = 11;
    const win::test::Image other = Render(1, 8);
    EXPECT_EQ(5, MusicFontOfDocument(document)->musicFontIndex);
    EXPECT_FALSE(other == own);
    ASSERT_EQ(1, SetupMusicFontRecord(view, 5, 1));
    EXPECT_TRUE(Render(1, 8) == other);

    document->settings.musicFontId = 0;
    // Going back to id 0 must bring back the first picture, so nothing measured for record 5 may
    // linger.
    EXPECT_TRUE(Render(1, 8) == own);

    // The document's measures changed behind the setup's back are made again.
    DocumentMusicFont* fonts = MusicFontOfDocument(document);
    // Copied after a picture in the document's own font, so it holds good measures. Two widths are
    // then spoiled; the next picture has to restore them, and memcmp checks the whole record and
    // not just those two.
    const DocumentMusicFont kept = *fonts;
    fonts->glyphs[72].width += 40;
    fonts->noteheadWidths[0][kNoteheadBlack] += 40;
    EXPECT_TRUE(Render(1, 8) == own);
    EXPECT_EQ(0, std::memcmp(&kept, fonts, sizeof kept));

    // A staff drawn smaller, then the fonts made anew.
    document->StaffAt(1)->sizePercent = 75;
    const win::test::Image smaller = Render(1, 8);
    EXPECT_FALSE(smaller == own);
    FreeFonts();
    ASSERT_EQ(1, InitFonts());
    // Compared with the smaller picture, not with own, because staff 1 still stands at 75 percent.
    EXPECT_TRUE(Render(1, 8) == smaller);
}

TEST_F(PageImageTest, ReusingCanvasesOpenTogetherEachHaveABitmap)
{
    MakePaintedScore(1, 4);
    view->clientRect = {0, 0, 40, 30};
    ViewCanvas first(view, true);
    ASSERT_TRUE(first.IsOpen());
    {
        ViewCanvas second(view, true);
        ASSERT_TRUE(second.IsOpen());
        // With both canvases open on one view, the paint DC is that of the canvas opened last.
        // Filling it must blacken all 40 * 30 = 1200 pixels of the second and none of the first,
        // which a shared bitmap would not allow.
        win::HDC dc = view->paintDC;
        ASSERT_NE(dc, nullptr);
        const win::RECT all{0, 0, 40, 30};
        win::FillRect(dc, &all, static_cast<win::HBRUSH>(win::GetStockObject(win::BLACK_BRUSH)));
        EXPECT_EQ(win::test::InkPixels(second.Pixels()), 40u * 30u);
    }
    EXPECT_EQ(win::test::InkPixels(first.Pixels()), 0u) << "the first canvas is left white";
}

TEST_F(PageImageTest, InvalidatingTheViewMarksItWhole)
{
    MakePaintedScore(1, 4);
    const win::RECT small{0, 0, 10, 10};
    const win::RECT* rects[] = {nullptr, &small};
    for (const win::RECT* rect : rects)
    {
        SCOPED_TRACE(rect ? "a rectangle" : "none");
        // Reset for each round, or the mark left by the null rectangle would already satisfy the
        // checks for the small one.
        view->pendingInvalid = {};
        view->InvalidateArea(view, rect);
        // Even a small rectangle marks the whole view. The mark has left equal to right and top
        // equal to bottom, so it covers no area and cannot be confused with a real one.
        const win::RECT& r = view->pendingInvalid;
        EXPECT_TRUE(r.left == 1 && r.top == 1 && r.right == 1 && r.bottom == 1)
            << "{1, 1, 1, 1} stands for the whole view";
        EXPECT_TRUE(ScoreView::WholeWindowInvalid(view));
        // A later rectangle cannot shrink a whole-view invalidation.
        ScoreView::AddInvalidCoords(view, 100, 100, 200, 200, 0);
        EXPECT_TRUE(ScoreView::WholeWindowInvalid(view));
    }
}

} // namespace
