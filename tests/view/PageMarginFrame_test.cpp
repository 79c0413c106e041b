// The page-margin frame: its nine grips, drags that move only the grips,
// drops that set margins through centimetres (top truncated, the others
// rounded), Shift drops that move systems across the page break, master
// frames carried to the pages of their side, the frame's drawing only on
// the screen with margins shown, and the printer's unprintable strips.
#include "model/BcdNumbers.h"
#include "render/PagePaint.h"
#include "render/PrintSettings.h"
#include "render/SelectionGrip.h"
#include "render/SystemPlacement.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "shell/FrameWindow.h"
#include "tests/view/ViewFixture.h"
#include "text/PageMarginObject.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/gdi_test.h"
#include "win/input.h"
#include "win/messages.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class PageMarginFrameTest : public ViewFixture
{
  protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        gripSize_ = gGripSize;
        gGripSize = 4;
        mode_ = gFormattingPromptState;
        ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
    }
    void TearDown() override
    {
        win::test::KeyUp(win::VK_SHIFT);
        win::test::KeyUp(win::VK_CONTROL);
        gGripSize = gripSize_;
        gFormattingPromptState = mode_;
        gKeepSystemPlacement = 0;
        ViewFixture::TearDown();
    }

    std::vector<SelectionGrip*> GripsOf(PageMarginObject& frame)
    {
        std::vector<SelectionGrip*> grips;
        for (SelectionGrip* g = frame.MakeGrips(view); g; g = g->next)
            grips.push_back(g);
        return grips;
    }

    // Drags one grip of the page's frame by the offset and drops the frame.
    int DragAndDrop(ScorePage* page, int part, win::POINT by)
    {
        SetViewLocationToPage(view, page);
        std::vector<SelectionGrip*> grips = GripsOf(page->margin);
        EXPECT_EQ(grips.size(), 9u);
        if (grips.size() != 9u)
            return -1;
        page->margin.DragGrip(grips[0], grips[static_cast<std::size_t>(part)], &by);
        return page->margin.DropAt(grips[0], 0);
    }

    int Round(int units, bool round)
    {
        return BcdCmToUnits(document->settings, UnitsToBcdCm(document->settings, units), round);
    }

    int gripSize_ = 0;
    std::uint8_t mode_ = 0;
};

TEST_F(PageMarginFrameTest, NineGripsRoundTheFrameTheWholeOneNeverHit)
{
    ScorePage* page = &document->firstPage;
    const std::vector<SelectionGrip*> grips = GripsOf(page->margin);
    ASSERT_EQ(grips.size(), 9u);
    const int l = kPageLeftOrigin + kLeft;
    const int t = kPageTopOrigin + kTop;
    const int r = kPageWidth - kRight + kPageLeftOrigin;
    const int b = document->pageTop - kBottom;
    const win::POINT corners[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(grips[static_cast<std::size_t>(i)]->part, i);
        if (i < 4)
        {
            EXPECT_EQ(grips[static_cast<std::size_t>(i)]->point.x, corners[i].x);
            EXPECT_EQ(grips[static_cast<std::size_t>(i)]->point.y, corners[i].y);
        }
    }
    const win::RECT whole = grips[4]->bounds;
    EXPECT_EQ((std::vector<int>{whole.left, whole.top, whole.right, whole.bottom}),
              (std::vector<int>{l, t, r, b}));
    const win::RECT& hit = grips[4]->hitRect;
    EXPECT_TRUE(hit.left >= hit.right || hit.top >= hit.bottom) << "the whole frame is never hit";
    // The edge strips stop 192 units short of the corners.
    EXPECT_EQ(grips[5]->bounds.left, l + 192);
    EXPECT_EQ(grips[5]->bounds.right, r - 192);
    EXPECT_LT(grips[5]->bounds.top, t);
    EXPECT_GT(grips[5]->bounds.bottom, t);
    EXPECT_EQ(grips[6]->bounds.top, t + 192);
    EXPECT_LT(grips[6]->bounds.left, r);
    EXPECT_GT(grips[6]->bounds.right, r);
}

TEST_F(PageMarginFrameTest, DragsMoveOnlyTheGripsAndTheWholeGripMovesNothing)
{
    ScorePage* page = &document->firstPage;
    const win::RECT before = page->margin.rect;
    std::vector<SelectionGrip*> grips = GripsOf(page->margin);
    ASSERT_EQ(grips.size(), 9u);
    const win::RECT whole = grips[4]->bounds;
    const win::POINT by{300, 200};
    page->margin.DragGrip(grips[0], grips[4], &by);
    EXPECT_EQ(grips[4]->bounds.left, whole.left);
    EXPECT_EQ(grips[4]->bounds.bottom, whole.bottom);
    page->margin.DragGrip(grips[0], grips[2], &by);
    EXPECT_EQ(grips[4]->bounds.right, whole.right + 300);
    EXPECT_EQ(grips[4]->bounds.bottom, whole.bottom + 200);
    EXPECT_EQ(grips[4]->bounds.left, whole.left);
    EXPECT_EQ(grips[1]->point.x, whole.right + 300) << "the top-right corner follows";
    EXPECT_EQ(grips[1]->point.y, whole.top);
    EXPECT_EQ(page->margin.rect.right, before.right) << "margins change only at the drop";
}

TEST_F(PageMarginFrameTest, ADropSetsMarginsThroughCentimetres)
{
    struct Case
    {
        const char* name;
        int part;
        win::POINT by;
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {"bottom-right corner", 2, {256, 128}, kLeft, kTop, kRight - 256, kBottom - 128},
        {"top edge", 5, {999, 300}, kLeft, kTop + 300, kRight, kBottom},
        {"left edge", 8, {500, 999}, kLeft + 500, kTop, kRight, kBottom},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScorePage* page = &document->firstPage;
        page->margin.rect = {kLeft, kTop, kRight, kBottom};
        EXPECT_EQ(DragAndDrop(page, c.part, c.by), 0);
        const PageMarginObject& f = page->margin;
        EXPECT_EQ(f.rect.left, Round(c.left, true));
        EXPECT_EQ(f.rect.top, Round(c.top, false));
        EXPECT_EQ(f.rect.right, Round(c.right, true));
        EXPECT_EQ(f.rect.bottom, Round(c.bottom, true));
        // Each margin is what its centimetres give back.
        const bool rounded[4] = {true, false, true, true};
        const int units[4] = {f.rect.left, f.rect.top, f.rect.right, f.rect.bottom};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(units[i], BcdCmToUnits(document->settings,
                                             static_cast<std::uint16_t>(f.margins[i]), rounded[i]));
        EXPECT_EQ(gMarginFrameEditing, 0);
    }
    // A drop that moved nothing changes nothing.
    ScorePage* page = &document->firstPage;
    const win::RECT kept = page->margin.rect;
    EXPECT_EQ(DragAndDrop(page, 4, {500, 500}), 0);
    EXPECT_EQ(page->margin.rect.left, kept.left);
    EXPECT_EQ(page->margin.rect.top, kept.top);
}

TEST_F(PageMarginFrameTest, TheCentimetresOfAMarginTruncateTheTopAndRoundTheOthers)
{
    PageMarginObject frame;
    // A value between two hundredths of a centimetre.
    const double perCm = BcdCmToUnits(document->settings, 0x0100, false);
    ASSERT_GT(perCm, 100.0);
    const int units = static_cast<int>(perCm * 2.456);
    frame.rect = {units, units, units, units};
    frame.Normalise(document->settings);
    const std::uint16_t cm = UnitsToBcdCm(document->settings, units);
    EXPECT_EQ(frame.margins[0], cm);
    EXPECT_EQ(frame.margins[1], cm);
    EXPECT_EQ(frame.rect.top, BcdCmToUnits(document->settings, cm, false));
    EXPECT_EQ(frame.rect.left, BcdCmToUnits(document->settings, cm, true));
    EXPECT_LE(frame.rect.top, frame.rect.left);
}

TEST_F(PageMarginFrameTest, ShiftOnTheBottomEdgeMovesSystemsAndKeepsTheMargin)
{
    ScorePage* page = &document->firstPage;
    ASSERT_EQ(CountPageSystems(page), 3);
    const int followingBefore = CountPageSystems(NextPage(page));
    const win::RECT kept = page->margin.rect;
    win::test::KeyDown(win::VK_SHIFT);
    EXPECT_EQ(DragAndDrop(page, 7, {0, -2000}), 0);
    win::test::KeyUp(win::VK_SHIFT);
    EXPECT_EQ(CountPageSystems(page), 2);
    EXPECT_EQ(CountPageSystems(NextPage(page)), followingBefore + 1);
    EXPECT_EQ(page->margin.rect.bottom, kept.bottom);
    EXPECT_EQ(page->margin.rect.top, kept.top);

    // Shift with a sideways change is an ordinary margin change.
    win::test::KeyDown(win::VK_SHIFT);
    EXPECT_EQ(DragAndDrop(page, 2, {-256, -256}), 0);
    win::test::KeyUp(win::VK_SHIFT);
    EXPECT_EQ(page->margin.rect.right, Round(kept.right + 256, true));
}

TEST_F(PageMarginFrameTest, AMasterFrameIsCarriedToThePagesOfItsSide)
{
    struct Case
    {
        const char* name;
        int mode;
        bool facing;
        int result;
    };
    const Case cases[] = {
        {"this system only", 0, false, 0},
        {"relative", 1, false, 1},
        {"absolute without facing pages", 2, false, 1},
        {"absolute with facing pages", 2, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (ScorePage* p : Pages())
            p->margin.rect = {kLeft, kTop, kRight, kBottom};
        document->leftMasterPage.margin.rect = {kLeft, kTop, kRight, kBottom};
        document->settings.facingPages = c.facing ? 1 : 0;
        gFormattingPromptState = static_cast<std::uint8_t>(c.mode);
        ScorePage* master = &document->leftMasterPage;
        EXPECT_EQ(DragAndDrop(master, 8, {640, 0}), c.result);
        const int left = Round(kLeft + 640, true);
        EXPECT_EQ(master->margin.rect.left, left);
        for (ScorePage* p : Pages())
        {
            SCOPED_TRACE(p->pageIndex);
            const bool ofItsSide =
                !c.facing || (IsLeftHandPage(document, p->pageIndex) && p->firstSystem);
            const bool carried = c.mode == 2 && ofItsSide;
            EXPECT_EQ(p->margin.rect.left, carried ? left : kLeft);
            EXPECT_EQ(p->margin.rect.top, kTop) << "sides that did not move are left alone";
        }
    }
}

TEST_F(PageMarginFrameTest, TheFrameIsDrawnOnlyOnTheScreenWithMarginsShown)
{
    ScorePage* page = &document->firstPage;
    win::RECT bounds{};
    page->margin.DrawFrame(view, page, &bounds);
    EXPECT_EQ(bounds.left, kPageLeftOrigin + kLeft);
    EXPECT_EQ(bounds.bottom, document->pageTop - kBottom);

    struct Case
    {
        const char* name;
        bool shown;
        bool printing;
        bool picture;
        bool drawn;
    };
    const Case cases[] = {
        {"shown", true, false, false, true},
        {"hidden", false, false, false, false},
        {"on paper", true, true, false, false},
        {"in a picture", true, false, true, false},
    };
    // A white canvas of the whole page, 32 units to a pixel.
    constexpr int kZoom = 4;
    constexpr int kUnits = 128 / kZoom;
    const int wide = kPageWidth / kUnits + 1;
    const int high = kPageHeight / kUnits + 1;
    const win::HDC canvas = win::CreateCompatibleDC(nullptr);
    const win::HBITMAP bitmap = win::CreateCompatibleBitmap(canvas, wide, high);
    const win::HGDIOBJ oldBitmap = win::SelectObject(canvas, bitmap);
    const win::RECT paper{0, 0, wide, high};
    const win::HBRUSH white = win::CreateSolidBrush(0xFFFFFF);
    view->zoom = kZoom;
    view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
    view->clientRect = {0, 0, wide, high};
    win::FillRect(canvas, &paper, white);
    view->paintDC = canvas;
    ASSERT_EQ(1, PrepareViewDC(view));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const win::test::Image before = win::test::DCPixels(canvas);
        view->showMargins = c.shown ? 1 : 0;
        gRenderTargetDC = c.printing ? canvas : nullptr;
        gDrawingPicture = c.picture ? 1 : 0;
        ObjectLocator at{};
        at.view = view;
        at.page = page;
        page->margin.Paint(&at);
        gRenderTargetDC = nullptr;
        gDrawingPicture = 0;
        const win::test::Image image = win::test::DCPixels(canvas);
        // Along the top side of the frame.
        const int row = kTop / kUnits;
        int inked = 0;
        for (int x = kLeft / kUnits + 8; x < (kPageWidth - kRight) / kUnits - 8; ++x)
            for (int y = row - 1; y <= row + 1; ++y)
                inked += image.At(x, y) != before.At(x, y);
        EXPECT_EQ(inked > 0, c.drawn);
    }

    // The printer's strips: a quarter inch each side from a record of a
    // 600 dpi printer (no real printer is asked).
    PrintSettings* printer = DocumentPrintSettings(document);
    ASSERT_NE(printer, nullptr);
    const PrintSettings saved = *printer;
    printer->physicalOffsetX = printer->physicalOffsetY = 150;
    printer->physicalWidth = 5100;
    printer->physicalHeight = 6600;
    printer->printableWidth = 4800;
    printer->printableHeight = 6300;
    printer->pixelsPerInchX = printer->pixelsPerInchY = 600;
    const double scale = document->staffScale;
    document->staffScale = 1024.0;
    win::FillRect(canvas, &paper, white);
    view->updateRect = {kPageLeftOrigin, kPageTopOrigin, kPageLeftOrigin + kPageWidth,
                        kPageTopOrigin + kPageHeight};
    const win::test::Image plain = win::test::DCPixels(canvas);
    // 256 units of 32 a pixel: 8 pixels at each edge, nothing inside.
    const int middle = high / 2;
    PaintUnprintableArea(view, page);
    const win::test::Image strips = win::test::DCPixels(canvas);
    // Painting the page shows the strips while a printer is known: the
    // view's information DC, or the Print dialog's spacing option.
    struct PageCase
    {
        const char* name;
        bool viewPrinter;
        std::uint8_t printDialog;
        bool printing;
        bool painted;
    };
    const PageCase pageCases[] = {
        {"the view's printer", true, 0, false, true},
        {"the Print dialog is open", false, 1, false, true},
        {"no printer known, margins shown", false, 0, false, false},
        {"on paper", true, 1, true, false},
    };
    const std::uint8_t margins = view->showMargins;
    const win::HDC information = view->informationDC;
    ASSERT_NE(information, nullptr) << "the fixture's printer";
    view->showMargins = 1;
    for (const PageCase& c : pageCases)
    {
        SCOPED_TRACE(c.name);
        // The canvas carries the view's mapping: the page in layout units.
        win::FillRect(canvas, &view->updateRect, white);
        view->informationDC = c.viewPrinter ? information : nullptr;
        gPrintDialogSpacingReference = c.printDialog;
        gRenderTargetDC = c.printing ? canvas : nullptr;
        PaintPage(page, view);
        gRenderTargetDC = nullptr;
        gPrintDialogSpacingReference = 0;
        view->informationDC = information;
        const win::test::Image painted = win::test::DCPixels(canvas);
        EXPECT_EQ(painted.At(2, middle) != plain.At(2, middle), c.painted) << "left strip";
        EXPECT_EQ(painted.At(wide / 2, 2) != plain.At(wide / 2, 2), c.painted) << "top strip";
    }
    view->showMargins = margins;
    document->staffScale = scale;
    printer->physicalOffsetX = saved.physicalOffsetX;
    printer->physicalOffsetY = saved.physicalOffsetY;
    printer->physicalWidth = saved.physicalWidth;
    printer->physicalHeight = saved.physicalHeight;
    printer->printableWidth = saved.printableWidth;
    printer->printableHeight = saved.printableHeight;
    printer->pixelsPerInchX = saved.pixelsPerInchX;
    printer->pixelsPerInchY = saved.pixelsPerInchY;
    EXPECT_NE(strips.At(2, middle), plain.At(2, middle)) << "left strip";
    EXPECT_NE(strips.At(wide / 2, 2), plain.At(wide / 2, 2)) << "top strip";
    EXPECT_EQ(strips.At(wide / 2, middle), plain.At(wide / 2, middle)) << "the printable area";
    EXPECT_EQ(strips.At(20, middle), plain.At(20, middle)) << "past the left strip";

    ReleaseViewDC(view);
    view->paintDC = nullptr;
    win::DeleteObject(white);
    win::SelectObject(canvas, oldBitmap);
    win::DeleteObject(bitmap);
    win::DeleteDC(canvas);
}

TEST(UnprintableBorders, OffsetsBelowTwoPixelsPaintNothing)
{
    struct Case
    {
        const char* name;
        int offsetX, offsetY;
        bool painted;
        win::RECT border;
    };
    // 600 dpi, 5100 x 6600 pixels of paper; 1024 layout units an inch.
    const Case cases[] = {
        {"no offsets", 0, 0, false, {}},
        {"one pixel", 1, 100, false, {}},
        {"a quarter inch", 150, 150, true, {256, 256, 256, 256}},
        {"uneven", 150, 300, true, {256, 512, 256, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        win::RECT border{};
        const int printableW = 5100 - 2 * c.offsetX;
        const int printableH = c.offsetY == 300 ? 6600 - 300 : 6600 - 2 * c.offsetY;
        EXPECT_EQ(UnprintableBorders(c.offsetX, c.offsetY, printableW, printableH, 5100, 6600, 600,
                                     600, 1024.0, &border),
                  c.painted);
        if (c.painted)
        {
            EXPECT_EQ(
                (std::vector<int>{border.left, border.top, border.right, border.bottom}),
                (std::vector<int>{c.border.left, c.border.top, c.border.right, c.border.bottom}));
        }
    }
}

} // namespace
