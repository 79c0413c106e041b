// Copy as picture: the selected part of the page drawn at the picture zoom
// into a recording that the clipboard offers, with the view left as it was.
#include "PaintedScoreFixture.h"

#include "model/ScoreObject.h"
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
            rows += 2 * dark >= image.width / 2;
        }
        return rows;
    }
};

TEST_F(CopyAsPictureTest, TheSelectedStavesAreOfferedAsAPictureAtThePictureZoom)
{
    MakePaintedScore(2, 8);
    view->location.page = view->layoutPage = &document->firstPage;
    SetViewLocation(view, 1, 1);
    const win::RECT r = FirstSystem();
    ASSERT_EQ(CopySelectionAsPicture(view, r.left, r.top, r.right, r.bottom), 1);

    EXPECT_TRUE(win::IsClipboardFormatAvailable(win::CF_ENHMETAFILE));
    EXPECT_NEAR(gPictureClipSize.cx, (r.right - r.left) * kPictureZoom / 128, 1);
    EXPECT_NEAR(gPictureClipSize.cy, (r.bottom - r.top) * kPictureZoom / 128, 1);

    // The bitmap rendered from the kept copy shows the ten staff lines.
    win::HBITMAP bitmap = RenderClipboardBitmap();
    ASSERT_NE(bitmap, nullptr);
    const win::test::Image image = win::test::BitmapPixels(bitmap);
    win::DeleteObject(bitmap);
    EXPECT_EQ(image.width, gPictureClipSize.cx);
    EXPECT_EQ(DarkRows(image), 10);

    // The PNG and SVG the display is offered come from the same recording.
    ASSERT_TRUE(win::OpenClipboard(nullptr));
    auto emf = static_cast<win::HENHMETAFILE>(win::GetClipboardData(win::CF_ENHMETAFILE));
    ASSERT_NE(emf, nullptr);
    char path[] = "/tmp/velmora-picture-XXXXXX";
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
    SetViewLocation(view, 2, 3);
    view->zoom = 7;
    ScoreView::ApplyZoomLevel(view);
    view->scrollOrigin = {-30000, -29000};
    gShowHidden = 1;
    gOssiaStaves = 1;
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
    gShowHidden = 0;
    gOssiaStaves = 0;
}

TEST_F(CopyAsPictureTest, AnEmptyRectangleCopiesNothing)
{
    MakePaintedScore(1, 4);
    view->location.page = view->layoutPage = &document->firstPage;
    SetViewLocation(view, 1, 1);
    EXPECT_EQ(CopySelectionAsPicture(view, 100, 100, 100, 500), 0);
    EXPECT_FALSE(win::IsClipboardFormatAvailable(win::CF_ENHMETAFILE));
    EXPECT_EQ(gPictureClipEmf, nullptr);
}

} // namespace
