/*
 * Checks how a view's drawing context is set up: the mapping from layout units to pixels, the
 * fixed DC state, and which DC draws and which one measures. A test changes the view's fields and
 * the global settings, calls PrepareViewDC, and then reads the result from the real DCs, since a
 * change has no effect until the view is prepared. Other tests cover the bitmaps, the voice filter
 * and the fallback without DirectDraw. The last test compares measurements of a view without a
 * window with those made through a printer's information context.
 */
#include "tests/render/DrawingContextFixture.h"

#include "render/DrawingModesColors.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "view/ViewServices.h"
#include "win/commdlg.h"
#include "win/gdi.h"
#include "win/print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Goes through the DC's own mapping, so a test sees the combined effect of extents, origins and
// scrolling instead of repeating the arithmetic.
win::POINT ToDevice(win::HDC dc, int x, int y)
{
    win::POINT p{x, y};
    win::LPtoDP(dc, &p, 1);
    return p;
}

} // namespace

using ViewDeviceTest = CanvasViewFixture;

// The vertical extent is the zoom itself, and the horizontal one is corrected by the ratio of the
// two resolutions. Zoom 16 at 120 by 96 dpi gives 16 * 120 / 96 = 20; zoom 32 at 96 by 120 gives
// 25.6, rounded to 26. Mirroring makes the horizontal extent negative.
TEST_F(ViewDeviceTest, ScreenMappingAtSeveralZoomsAndResolutions)
{
    struct Case
    {
        int zoom, dpiX, dpiY;
        bool mirrored;
        win::SIZE viewport;
    } cases[] = {
        {16, 96, 96, false, {16, 16}},  {16, 120, 96, false, {20, 16}},
        {5, 96, 96, false, {5, 5}},     {128, 96, 96, false, {128, 128}},
        {32, 96, 120, false, {26, 32}}, {16, 96, 96, true, {-16, 16}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " dpi " << c.dpiX << "x" << c.dpiY
                                          << (c.mirrored ? " mirrored" : ""));
        view->zoom = c.zoom;
        view->mirrored = c.mirrored;
        gDeviceDpiX = c.dpiX;
        gDeviceDpiY = c.dpiY;
        const ViewMapping m = ComputeViewMapping(view.get());
        EXPECT_EQ(128, m.windowExtent.cx);
        EXPECT_EQ(128, m.windowExtent.cy);
        EXPECT_EQ(c.viewport.cx, m.viewportExtent.cx);
        EXPECT_EQ(c.viewport.cy, m.viewportExtent.cy);

        ASSERT_EQ(1, PrepareViewDC(view.get()));
        const win::HDC dc = view->viewDC.outputDC();
        EXPECT_EQ(win::MM_ANISOTROPIC, win::GetMapMode(dc));
        // One staff space at the scroll origin, on the output and the attribute DC alike.
        const win::POINT corner = ToDevice(dc, 0, 0);
        const win::POINT space = ToDevice(dc, 128, 128);
        // A mirrored view counts from the right edge of the canvas, so its origin lands on kWidth
        // and the staff space extends to the left of it.
        EXPECT_EQ(c.mirrored ? kWidth : 0, corner.x);
        EXPECT_EQ(c.viewport.cx, space.x - corner.x);
        EXPECT_EQ(c.viewport.cy, space.y - corner.y);
        // Text is measured on the attribute DC, so a mapping that differed from the output DC
        // would place text by the wrong widths.
        const win::POINT measured = ToDevice(view->viewDC.attributeDC(), 128, 128);
        EXPECT_EQ(space.x, measured.x);
        EXPECT_EQ(space.y, measured.y);
        EXPECT_EQ(c.mirrored ? win::TA_BASELINE | win::TA_RIGHT : win::TA_BASELINE,
                  win::GetTextAlign(dc));
    }
}

TEST_F(ViewDeviceTest, PrinterMappingHalvesAllFourExtentsTogether)
{
    const win::HDC page = win::CreateCompatibleDC(nullptr);
    gRenderTargetDC = page;
    gDeviceDpiX = gDeviceDpiY = 100;
    // A scale of 1000 means 1000 layout units to the inch, so a layout inch must come out as 100
    // pixels at 100 dpi.
    document->staffScale = 1000.0;
    view->clientRect = {0, 0, 850, 1100};
    const ViewMapping m = ComputeViewMapping(view.get());
    // 850 px = 8.5 in = 8500 units: (1088000, 1408000) against (108800, 140800), halved 6 times.
    EXPECT_EQ(17000, m.windowExtent.cx);
    EXPECT_EQ(22000, m.windowExtent.cy);
    EXPECT_EQ(1700, m.viewportExtent.cx);
    EXPECT_EQ(2200, m.viewportExtent.cy);

    // Without a paint DC the view draws on the render target, as a single DC that serves for both
    // drawing and measuring.
    view->paintDC = nullptr;
    view->mirrored = 1; // never mirrored on a printed page
    gRulersShown = 1;   // and no ruler offset
    ASSERT_EQ(1, PrepareViewDC(view.get()));
    EXPECT_EQ(DrawingContext::kSingle, view->viewDC.kind());
    EXPECT_EQ(page, view->viewDC.outputDC());
    const win::POINT corner = ToDevice(page, 0, 0);
    const win::POINT inch = ToDevice(page, 1000, 1000);
    EXPECT_EQ(0, corner.x);
    EXPECT_EQ(0, corner.y);
    EXPECT_EQ(100, inch.x);
    EXPECT_EQ(100, inch.y);
    // The view lets go of the page DC before it is deleted, and the global is cleared so that
    // nothing later picks up a dead handle.
    ReleaseViewDC(view.get());
    gRenderTargetDC = nullptr;
    win::DeleteDC(page);
}

TEST_F(ViewDeviceTest, APrinterPageTooSmallForItsScaleKeepsUsableExtents)
{
    gRenderTargetDC = canvas;
    gDeviceDpiX = gDeviceDpiY = 600;
    // A zero scale would make the window extents zero, which no mapping can divide by. The result
    // must also stay within 32767 in spite of the large page.
    document->staffScale = 0.0; // a document without a scale yet
    view->clientRect = {0, 0, 5000, 7000};
    const ViewMapping m = ComputeViewMapping(view.get());
    EXPECT_NE(0, m.windowExtent.cx);
    EXPECT_NE(0, m.windowExtent.cy);
    EXPECT_LE(m.viewportExtent.cx, 32767);
    EXPECT_LE(m.viewportExtent.cy, 32767);
    gRenderTargetDC = nullptr;
}

TEST_F(ViewDeviceTest, RulersOffsetThePageOnScreenButNotInPictures)
{
    // The rulers take a fifth of an inch on each axis: 96 / 5 = 19.2, cut to 19 pixels across, and
    // 120 / 5 = 24 down.
    gRulersShown = 1;
    gDeviceDpiX = 96;
    gDeviceDpiY = 120;
    view->zoom = 16;
    view->scrollOrigin = {-30720, -30720};
    ASSERT_EQ(1, PrepareViewDC(view.get()));
    // The scroll origin itself is mapped, so the scrolled distance cancels out and just the ruler
    // offset remains.
    win::POINT origin = ToDevice(view->viewDC.outputDC(), -30720, -30720);
    EXPECT_EQ(19, origin.x);
    EXPECT_EQ(24, origin.y);
    gDrawingPicture = 1;
    ASSERT_EQ(1, PrepareViewDC(view.get()));
    origin = ToDevice(view->viewDC.outputDC(), -30720, -30720);
    EXPECT_EQ(0, origin.x);
    EXPECT_EQ(0, origin.y);
}

TEST_F(ViewDeviceTest, PreparingSetsTheFixedStateOnBothDCs)
{
    // An information DC placed in the view beforehand makes the attribute DC differ from the
    // output DC without needing a printer.
    view->informationDC = win::CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    gTextSpacingReference = 1;
    ASSERT_EQ(1, PrepareViewDC(view.get()));
    DrawingContext& dc = view->viewDC;
    EXPECT_EQ(DrawingContext::kBorrowedPair, dc.kind());
    EXPECT_EQ(canvas, dc.outputDC());
    ASSERT_NE(dc.outputDC(), dc.attributeDC());
    // Both DCs need the same state. Were the text alignment or mode set on one alone, measuring
    // and drawing would disagree.
    for (const win::HDC each : {dc.outputDC(), dc.attributeDC()})
    {
        SCOPED_TRACE(each == canvas ? "output" : "attribute");
        EXPECT_EQ(win::TRANSPARENT, win::GetBkMode(each));
        EXPECT_EQ(win::TA_BASELINE, win::GetTextAlign(each));
        EXPECT_EQ(win::WINDING, win::GetPolyFillMode(each));
        EXPECT_EQ(win::R2_COPYPEN, win::GetROP2(each));
        EXPECT_EQ(CurrentColors().Colour(1), win::GetTextColor(each));
        EXPECT_EQ(CurrentColors().Pen(11), win::GetCurrentObject(each, win::OBJ_PEN));
        EXPECT_EQ(win::MM_ANISOTROPIC, win::GetMapMode(each));
    }
    // Switching the option off drops the information DC: output and attribute are one.
    gTextSpacingReference = 0;
    // The context is a reference to the view's own, so it shows the newly prepared state here.
    ASSERT_EQ(1, PrepareViewDC(view.get()));
    EXPECT_EQ(nullptr, view->informationDC);
    EXPECT_EQ(dc.outputDC(), dc.attributeDC());
}

TEST_F(ViewDeviceTest, ThePrinterMeasuresTextOnlyWhileItsInformationDCCanBeHad)
{
    gTextSpacingReference = 1;
    ASSERT_EQ(nullptr, view->informationDC);
    ASSERT_EQ(1, PrepareViewDC(view.get()));
    // Without a printer the option turns itself off and the paint DC measures.
    const bool printer = view->informationDC != nullptr;
    EXPECT_EQ(printer ? 1 : 0, gTextSpacingReference);
    EXPECT_EQ(printer, view->viewDC.attributeDC() != view->viewDC.outputDC());
    DeleteViewInfoDC(view.get());
    EXPECT_EQ(nullptr, view->informationDC);
}

TEST_F(ViewDeviceTest, DrawingCallsPrepareAClosedViewDC)
{
    // Closes the context that the fixture opened. The drawing calls below have to open it again by
    // themselves from the view's paint DC.
    ReleaseViewDC(view.get());
    ASSERT_EQ(nullptr, view->viewDC.outputDC());
    EXPECT_TRUE(ScoreView::LineTo(view.get(), 10, 10));
    EXPECT_EQ(canvas, view->viewDC.outputDC());
    ReleaseViewDC(view.get());
    EXPECT_TRUE(ScoreView::PatBlt(view.get(), 0, 0, 4, 4, win::BLACKNESS));
    EXPECT_EQ(0u, Pixels().At(1, 1));
}

TEST_F(ViewDeviceTest, DestroyingTheViewGivesItsDCBack)
{
    view->informationDC = win::CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    gTextSpacingReference = 1;
    ASSERT_EQ(1, PrepareViewDC(view.get()));
    const win::HDC attribute = view->viewDC.attributeDC();
    ASSERT_NE(canvas, attribute);
    // The view object can still be read after this call. Its context must be closed and the
    // attribute DC gone, while the canvas, which the view merely borrowed, must live on.
    DestroyView(view.get());
    EXPECT_EQ(DrawingContext::kClosed, view->viewDC.kind());
    // GetObjectType returns 0 for a handle that is no longer valid.
    EXPECT_EQ(0u, win::GetObjectType(attribute));
    EXPECT_NE(0u, win::GetObjectType(canvas));
    win::DeleteDC(view->informationDC);
    view->informationDC = nullptr;
}

TEST_F(ViewDeviceTest, AViewMemoryDCCarriesTheViewMapping)
{
    view->zoom = 16;
    ASSERT_EQ(1, PrepareViewDC(view.get()));
    const win::HDC memory = CreateViewMemoryDC(view.get());
    ASSERT_NE(nullptr, memory);
    // At zoom 16, 128 units become 16 pixels and 256 become 32, as on the view's own DC.
    const win::POINT space = ToDevice(memory, 128, 256);
    EXPECT_EQ(16, space.x);
    EXPECT_EQ(32, space.y);
    EXPECT_EQ(win::TRANSPARENT, win::GetBkMode(memory));
    // Unlike the view's DC, the memory DC keeps GDI's default alignment of 0, left and top, so
    // text drawn there is placed by its upper left corner.
    EXPECT_EQ(0u, win::GetTextAlign(memory));
    win::DeleteDC(memory);
}

TEST_F(ViewDeviceTest, InvertingABitmapTwiceRestoresThePicture)
{
    const win::HBITMAP marker = win::CreateCompatibleBitmap(canvas, 8, 8);
    {
        const win::HDC m = win::CreateCompatibleDC(canvas);
        const win::HGDIOBJ old = win::SelectObject(m, marker);
        win::PatBlt(m, 0, 0, 8, 8, win::BLACKNESS);
        // A bitmap can be selected into just one DC at a time, so the marker is taken out before
        // the view is asked to draw it.
        win::SelectObject(m, old);
        win::DeleteDC(m);
    }
    const win::test::Image before = Pixels();
    InvertBitmapAt(view.get(), marker, 50, 40);
    const win::test::Image shown = Pixels();
    // NOT (black XOR white) is black: the marker shows, centred on the point.
    EXPECT_EQ(0u, shown.At(50, 40));
    // Eight pixels centred on (50, 40) cover 46 to 53 across and 36 to 43 down, so (46, 36) is the
    // first corner and 45 lies just outside.
    EXPECT_EQ(0u, shown.At(46, 36));
    EXPECT_EQ(kWhite, shown.At(45, 40));
    // Applied again, NOT (black XOR black) is white, so the second call gives the paper back. A
    // null bitmap changes nothing.
    InvertBitmapAt(view.get(), marker, 50, 40);
    EXPECT_EQ(before, Pixels());
    InvertBitmapAt(view.get(), nullptr, 50, 40);
    EXPECT_EQ(before, Pixels());
    win::DeleteObject(marker);
}

TEST_F(ViewDeviceTest, HiddenVoicesAreSkippedUnlessBeingErased)
{
    // Bit n of the mask stands for voice n, so with a mask of 1 voice 2 is skipped.
    view->visibleVoiceMask = 1; // voice 0 only
    EXPECT_EQ(0, ScoreView::ShouldSkipVoiceDrawing(view.get(), 0));
    EXPECT_EQ(1, ScoreView::ShouldSkipVoiceDrawing(view.get(), 2));
    // Text in the paper colour means erasing. A hidden voice must still be drawn then, or what it
    // left on the screen could not be removed.
    view->viewDC.SetTextColor(CurrentColors().Colour(0));
    EXPECT_EQ(0, ScoreView::ShouldSkipVoiceDrawing(view.get(), 2));
    view->visibleVoiceMask = ScoreView::kAllVoices;
    // The ink colour is put back first; otherwise the answer would come from the erasing rule and
    // say nothing about the full mask.
    view->viewDC.SetTextColor(CurrentColors().Colour(1));
    EXPECT_EQ(0, ScoreView::ShouldSkipVoiceDrawing(view.get(), 2));
}

TEST_F(ViewDeviceTest, WithoutDirectDrawThePlainPathRunsAndSmoothScreenTurnsOff)
{
    gSmoothScreen = 1;
    // An existing bitmap is put in the view to show that the failed attempt also discards it.
    view->offscreenBitmap = win::CreateCompatibleBitmap(canvas, 4, 4);
    EXPECT_EQ(0, ScoreView::PaintViaDirectDraw(view.get(), nullptr));
    EXPECT_EQ(0, gSmoothScreen);
    EXPECT_EQ(nullptr, view->offscreenBitmap);
    // The pointer starts as a made-up value other than null, so the test can tell that the
    // function writes null on failure. It is never followed.
    DirectDrawSurface* surface = reinterpret_cast<DirectDrawSurface*>(1);
    EXPECT_EQ(nullptr, ScoreView::OpenSurfaceContext(view.get(), 0, 0, 10, 10, &surface));
    EXPECT_EQ(nullptr, surface);
    EXPECT_EQ(nullptr, CreateOffscreenSurface(nullptr, 10, 10));
}

namespace
{

// What a view's attribute DC measures of a text in a font.
struct Measured
{
    win::SIZE extent{};
    int ascent = 0, descent = 0, average = 0;
    int widths[4] = {};
    win::GLYPHMETRICS glyph{};

    // The comparison is exact, with no tolerance. The fields start at zero, so two failed
    // measurements would also be equal, and the test therefore checks separately that the width is
    // above zero.
    bool operator==(const Measured& o) const
    {
        return extent.cx == o.extent.cx && extent.cy == o.extent.cy && ascent == o.ascent &&
               descent == o.descent && average == o.average &&
               std::equal(std::begin(widths), std::end(widths), std::begin(o.widths)) &&
               glyph.gmBlackBoxX == o.glyph.gmBlackBoxX &&
               glyph.gmBlackBoxY == o.glyph.gmBlackBoxY &&
               glyph.gmptGlyphOrigin.x == o.glyph.gmptGlyphOrigin.x &&
               glyph.gmptGlyphOrigin.y == o.glyph.gmptGlyphOrigin.y &&
               glyph.gmCellIncX == o.glyph.gmCellIncX;
    }
};

// Measures everything in one font and puts the DC's old font back before deleting it. The text
// must not be empty, because its first byte picks the glyph.
Measured MeasureOn(win::HDC dc, const char* face, int height, const char* text)
{
    win::LOGFONTA lf{};
    lf.lfHeight = height;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    const win::HFONT font = win::CreateFontIndirectA(&lf);
    const win::HGDIOBJ old = win::SelectObject(dc, font);
    Measured m;
    win::GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &m.extent);
    win::TEXTMETRICA metrics{};
    win::GetTextMetricsA(dc, &metrics);
    m.ascent = metrics.tmAscent;
    m.descent = metrics.tmDescent;
    m.average = metrics.tmAveCharWidth;
    // The range from 'a' to 'd' yields four widths, exactly the size of the array.
    win::GetCharWidth32A(dc, 'a', 'd', m.widths);
    // Each pair is a fixed-point number with the fraction first, so {0, 1} is 1.0. With
    // GGO_METRICS and no buffer, just the metrics are returned.
    const win::MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    win::GetGlyphOutlineA(dc, static_cast<unsigned char>(text[0]), win::GGO_METRICS, &m.glyph, 0,
                          nullptr, &identity);
    win::SelectObject(dc, old);
    win::DeleteObject(font);
    return m;
}

// Puts a counting, fixed printer list in place of the system's.
struct CountedPrinters
{
    CountedPrinters()
    {
        win::SetCommonDialogPrinters(
            [this]
            {
                ++asked;
                return std::vector<win::PrinterInfo>{};
            });
    }
    // Replaces the hook with an empty function, so that no call can reach the counter after it is
    // gone.
    ~CountedPrinters() { win::SetCommonDialogPrinters({}); }
    int asked = 0;
};

} // namespace

// A view without a window (an import's, a headless run's) shows nothing: its
// context measures without pixels behind it and without asking for the
// printer, and measures what the printer's information context measures.
TEST_F(ViewDeviceTest, AViewWithoutAWindowMeasuresAsThePrinterWithoutAskingForIt)
{
    CountedPrinters printers;
    ReleaseViewDC(view.get());
    view->paintDC = nullptr;
    ASSERT_EQ(nullptr, view->window);
    // The option asks for printer measurements. In a view without a window it stays on, yet the
    // printer list is not queried and no information DC is made.
    gTextSpacingReference = 1;
    ASSERT_EQ(1, PrepareViewDC(view.get()));
    EXPECT_EQ(0, printers.asked);
    EXPECT_EQ(nullptr, view->informationDC);
    EXPECT_EQ(1, gTextSpacingReference) << "the option is left as it was";
    EXPECT_EQ(DrawingContext::kMemory, view->viewDC.kind());
    EXPECT_EQ(win::OBJ_MEMDC, win::GetObjectType(view->viewDC.outputDC()));
    EXPECT_EQ(96, win::GetDeviceCaps(view->viewDC.attributeDC(), win::LOGPIXELSY));
    EXPECT_TRUE(ScoreView::LineTo(view.get(), 10, 10)) << "drawing goes nowhere, and succeeds";

    struct Case
    {
        const char* face;
        int height;
        const char* text;
    } cases[] = {
        {"Times New Roman", -200, "Allegro"},
        {"Arial", -96, "q = 120"},
        {"Courier New", -300, "rit."},
        {"Tremola", -512, "\x71\x3d"},
    };
    // Three zooms with four fonts give twelve comparisons. The measurements are in layout units,
    // so the zoom must not disturb the agreement.
    for (const int zoom : {5, 16, 128})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.face << " " << c.height << " zoom " << zoom);
            view->zoom = static_cast<std::uint8_t>(zoom);
            // Drops the information context left by the previous round; otherwise the first
            // measurement would already come from the printer.
            DeleteViewInfoDC(view.get());
            ASSERT_EQ(1, PrepareViewDC(view.get()));
            const Measured alone = MeasureOn(view->viewDC.attributeDC(), c.face, c.height, c.text);
            // The same view once it holds the printer's information context
            // (the file printer when no queue is there).
            ASSERT_NE(nullptr, CreateViewInfoDC(view.get(), true));
            ASSERT_EQ(1, PrepareViewDC(view.get()));
            ASSERT_NE(view->viewDC.outputDC(), view->viewDC.attributeDC());
            // The two contexts work at 96 and 600 dpi, so equal results show that the measurements
            // do not depend on the device's resolution.
            EXPECT_EQ(600, win::GetDeviceCaps(view->viewDC.attributeDC(), win::LOGPIXELSY));
            const Measured printer =
                MeasureOn(view->viewDC.attributeDC(), c.face, c.height, c.text);
            EXPECT_GT(alone.extent.cx, 0);
            EXPECT_TRUE(alone == printer)
                << alone.extent.cx << "x" << alone.extent.cy << " against " << printer.extent.cx
                << "x" << printer.extent.cy;
        }
    DeleteViewInfoDC(view.get());
    ReleaseViewDC(view.get());
    // The paint DC taken away at the start is put back, so the fixture finds the view as it set it
    // up.
    view->paintDC = canvas;
}
