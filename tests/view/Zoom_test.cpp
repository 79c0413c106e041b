// Zoom levels, quick zooms, the zoom status text and the box cursors.
#include "ViewWindowFixture.h"

#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/Languages.h"
#include "shell/Options.h"
#include "shell/UserInterfaceServices.h"
#include "view/Zoom.h"
#include "win/library.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

// The level rows fit two rules: zoom - 1 up to 7, and zoom / 2 + 2 from 8 on, so 7 and 8 share
// level 6 and 31 gives 15 + 2 = 17. Not every zoom has its own cursor: 7 takes the one of 6 and 31
// the one of 30, while 52 and 128 get id 0.
TEST(ZoomLevels, LevelNumbersDotsAndBoxCursors)
{
    const struct
    {
        int zoom, number, cursor;
    } cases[] = {
        {2, 1, IDCUR_ZOOM_5},     {5, 4, IDCUR_ZOOM_5},      {6, 5, IDCUR_ZOOM_6},
        {7, 6, IDCUR_ZOOM_6},     {8, 6, IDCUR_ZOOM_8},      {10, 7, IDCUR_ZOOM_10},
        {22, 13, IDCUR_ZOOM_22},  {31, 17, IDCUR_ZOOM_30},   {34, 19, IDCUR_ZOOM_OTHER},
        {48, 26, IDCUR_ZOOM_OTHER}, {52, 28, 0},             {128, 66, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom));
        EXPECT_EQ(ZoomLevelNumber(c.zoom), c.number);
        EXPECT_EQ(ZoomCursorId(c.zoom), c.cursor);
    }
    // 6 x 2400 / 128 = 112.5: 112, rounded up to 115.
    EXPECT_EQ(ZoomDotsPerInch(6, 2400.0), 115);
    EXPECT_EQ(ZoomDotsPerInch(8, 2400.0), 150);
}

// The cap fits height - height / 4 in whole numbers: 100 - 25 = 75 and 8 - 2 = 6. It only lowers a
// zoom, so 20 stays 20 in a window 400 high. At height 2 the quarter is 0 and the cap 2; heights 1
// and 0 would give less, and there the smallest zoom, 2, takes over.
TEST(ZoomLevels, ATinyWindowStillGetsTheSmallestZoom)
{
    const struct
    {
        int zoom, height, expected;
    } cases[] = {
        {20, 400, 20}, {128, 100, 75}, {20, 8, 6}, {20, 2, 2}, {20, 1, 2}, {20, 0, 2}, {2, 0, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom) + " height " + std::to_string(c.height));
        EXPECT_EQ(CapZoomToClientHeight(c.zoom, c.height), c.expected);
    }
}

// The two ends of the origin range are treated differently: a value too small is pulled up to
// -30720, but one too large makes the whole text fail. A zoom of 0 is accepted as an empty slot
// although 1 is refused.
TEST(QuickZoomText, ParsesSlotsAndEmptiesMalformedOnes)
{
    const struct
    {
        const char* text;
        bool ok;
        int zoom, x, y;
    } cases[] = {
        {"6,-30720,-30720", true, 6, -30720, -30720},
        {"34,-20000,1500", true, 34, -20000, 1500},
        {" 8, -29000 , 4", true, 8, -29000, 4},
        {"0,0,0", true, 0, 0, 0},              // a slot never stored
        {"6,-40000,-99999", true, 6, -30720, -30720}, // origins never below the page edge
        {"", false, 0, 0, 0},
        {"abc", false, 0, 0, 0},
        {"6,1", false, 0, 0, 0},
        {"6,1,2,3", false, 0, 0, 0},
        {"6,1,2x", false, 0, 0, 0},
        {"6;1;2", false, 0, 0, 0},
        {"1,0,0", false, 0, 0, 0},             // below the smallest zoom
        {"999,1,2", false, 0, 0, 0},           // would wrap as a byte
        {"6,40000,1", false, 0, 0, 0},         // beyond any page
        {"6,99999999999,1", false, 0, 0, 0},   // beyond any number
        {"6,,1", false, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starts with values that no row expects, so a failed parse that leaves the slot as it was
        // is caught too.
        QuickZoomSlot slot{7, 11, 13};
        EXPECT_EQ(ParseQuickZoom(c.text, &slot), c.ok);
        EXPECT_EQ(slot.zoom, c.zoom);
        EXPECT_EQ(slot.first, c.x);
        EXPECT_EQ(slot.second, c.y);
    }
    QuickZoomSlot slot{7, 11, 13};
    EXPECT_FALSE(ParseQuickZoom(nullptr, &slot));
    EXPECT_EQ(slot.zoom, 0);
}

// The quick zoom slots and the pending zoom centre are globals that outlive a test. The slots are
// emptied on both sides of each test, and the centre goes back to kNoZoomCentre, so a focus point
// left waiting cannot shift the next test's zoom.
class ZoomTest : public ViewWindowFixture
{
  protected:
    void SetUp() override
    {
        ViewWindowFixture::SetUp();
        for (QuickZoomSlot& s : gQuickZoomSlots)
            s = QuickZoomSlot{};
    }
    void TearDown() override
    {
        for (QuickZoomSlot& s : gQuickZoomSlots)
            s = QuickZoomSlot{};
        gPendingZoomCentre = {kNoZoomCentre, 0};
        ViewWindowFixture::TearDown();
    }
};

TEST_F(ZoomTest, SettingTheZoomKeepsThePreviousOneAndShowsTheLevel)
{
    ShowScore(2, 24, 6, 400, 300);
    view->scrollOrigin = {-30000, -29000};
    SetZoomAndOrigin(view, -25000, -41000, 10);
    EXPECT_EQ(view->zoom, 10);
    EXPECT_EQ(view->previousZoom, 6);
    EXPECT_EQ(view->previousScrollOrigin.x, -30000);
    EXPECT_EQ(view->previousScrollOrigin.y, -29000);
    EXPECT_EQ(view->scrollOrigin.x, -25000);
    EXPECT_EQ(view->scrollOrigin.y, ScoreView::kScrollOriginLimit);
    EXPECT_EQ(view->halfZoom, 5);
    // 128 layout units to 10 pixels: one pixel is 12.8 units.
    EXPECT_EQ(view->pixelWidth, 12);
    EXPECT_EQ(view->pixelHeight, 12);
    EXPECT_TRUE(view->systemsStale);
    EXPECT_TRUE(ScoreView::WholeWindowInvalid(view));
    // The DPI comes from the document's own staff scale, so the text holds for whatever scale the
    // fixture uses. Level 7 is 10 / 2 + 2.
    char expected[64];
    std::snprintf(expected, sizeof expected, "Zoom level 7 (%ld DPI)",
                  ZoomDotsPerInch(10, document->staffScale));
    EXPECT_STREQ(LastStatusText(1), expected);

    ScoreView::PreviousZoom(view);
    EXPECT_EQ(view->zoom, 6);
    EXPECT_EQ(view->scrollOrigin.x, -30000);
    EXPECT_EQ(view->scrollOrigin.y, -29000);
}

TEST_F(ZoomTest, LevelsAreClampedAndRaisedForSmallStaves)
{
    ShowScore(2, 12, 6, 400, 300);
    SetZoomAndOrigin(view, ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit, 500);
    EXPECT_EQ(view->zoom, 128);
    SetZoomAndOrigin(view, ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit, -3);
    EXPECT_EQ(view->zoom, 2);
    // At half size a zoom of 2 would leave one pixel to a space on this staff; 4 x 50 / 100 = 2 is
    // the least that keeps two. The lower limit thus depends on the document, not only on the
    // constant 2.
    document->StaffAt(2)->sizePercent = 50;
    SetZoomAndOrigin(view, ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit, 2);
    EXPECT_EQ(view->zoom, 4) << "a staff at half size keeps two pixels to a space";
}

// The rows follow height - height / 4: 60 - 15 = 45, and 3 - 0 = 3 because the quarter is cut to a
// whole number. 300 gives 225, above the 128 asked for, so that zoom stays.
TEST_F(ZoomTest, AScreenZoomIsCutToThreeQuartersOfTheWindowButNotBelowTheSmallest)
{
    const struct
    {
        int height, asked, expected;
    } cases[] = {{300, 128, 128}, {60, 128, 45}, {3, 10, 3}, {2, 10, 2}, {1, 10, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("client height " + std::to_string(c.height));
        // The horizontal scroll bar takes its height out of the window, so it is added to reach
        // the wanted client height; the assertion checks this before the zoom is judged.
        ShowScore(1, 8, 6, 200, c.height + win::GetSystemMetrics(win::SM_CYHSCROLL));
        ASSERT_EQ(view->clientRect.bottom, c.height);
        SetZoomAndOrigin(view, ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit,
                         c.asked);
        EXPECT_EQ(view->zoom, c.expected);
        win::DestroyWindow(window);
        window = nullptr;
        ResetScore();
    }
}

TEST_F(ZoomTest, APrintedZoomFollowsThePrinterAndIsNotCut)
{
    ShowScore(1, 8, 6, 200, 40);
    const win::HDC printer = win::test::CreateLoggingDC(2400, 3000, 300);
    // While gRenderTargetDC is set the zoom comes from that device: the 6 passed in does not
    // count, and the client rectangle becomes the printer's page. At 300 dots per inch a staff
    // scale of 2400 would give 300 x 128 / 2400 = 16.
    gRenderTargetDC = printer;
    SetZoomAndOrigin(view, ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit, 6);
    gRenderTargetDC = nullptr;
    EXPECT_EQ(view->zoom, static_cast<int>(300 * 128 / document->staffScale));
    EXPECT_EQ(view->clientRect.right, 2400);
    EXPECT_EQ(view->clientRect.bottom, 3000);
    win::DeleteDC(printer);
    MeasureScreenMetrics();
}

TEST_F(ZoomTest, AZoomStepInPageViewKeepsTheMouseOverItsPoint)
{
    ShowScore(2, 12, 6, 400, 300);
    win::test::MouseMove(200, 150);
    win::POINT before{200, 150};
    // Converted while the old zoom still applies; after the step the same pixel stands for another
    // page point.
    ASSERT_TRUE(ViewDPtoLP(view, &before, 1));
    ZoomStep(view, 1);
    EXPECT_EQ(view->zoom, 8);
    EXPECT_EQ(gPendingZoomCentre.x, kNoZoomCentre) << "the focus point is used once";
    win::POINT mouse{};
    win::GetCursorPos(&mouse);
    win::ScreenToClient(window, &mouse);
    win::POINT after = mouse;
    ASSERT_TRUE(ViewDPtoLP(view, &after, 1));
    // The origin is held to multiples of 64 units, so an exact match cannot be asked for. At zoom
    // 8 a pixel is 128 / 8 = 16 units, which makes the tolerance 48.
    EXPECT_NEAR(after.x, before.x, 3 * view->pixelWidth);
    EXPECT_NEAR(after.y, before.y, 3 * view->pixelHeight);
    EXPECT_EQ(view->scrollOrigin.x % 64, 0);
    EXPECT_EQ(view->scrollOrigin.y % 64, 0);

    // Ctrl held halves the step: 20 goes to 26, not to 30.
    SetZoomAndOrigin(view, view->scrollOrigin.x, view->scrollOrigin.y, 20);
    win::test::KeyDown(win::VK_CONTROL);
    ZoomStep(view, 1);
    win::test::KeyUp(win::VK_CONTROL);
    EXPECT_EQ(view->zoom, 26);

    // Zooming out at the smallest level changes nothing at all.
    SetZoomAndOrigin(view, ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit, 2);
    // 77 is a zoom the test never sets. Had the step gone through SetZoomAndOrigin, the previous
    // zoom would now be 2.
    view->previousZoom = 77;
    ZoomStep(view, -1);
    EXPECT_EQ(view->zoom, 2);
    EXPECT_EQ(view->previousZoom, 77);
}

// Unlike in page view, no point is kept under the mouse here: the step changes the zoom, while the
// origin and the pointer must both stay where they were.
TEST_F(ZoomTest, AZoomStepInScrollViewKeepsNoFocusAndLeavesTheMouse)
{
    ShowScore(2, 12, 6, 400, 300);
    ScoreView::SwitchToScrollView(view);
    ASSERT_EQ(view->scrollView, 1);
    win::test::MouseMove(200, 150);
    const win::POINT origin = view->scrollOrigin;
    ZoomStep(view, 1);
    EXPECT_EQ(view->zoom, 8);
    EXPECT_EQ(view->scrollOrigin.x, origin.x);
    EXPECT_EQ(view->scrollOrigin.y, origin.y);
    win::POINT mouse{};
    win::GetCursorPos(&mouse);
    EXPECT_EQ(mouse.x, 200);
    EXPECT_EQ(mouse.y, 150);
}

TEST_F(ZoomTest, QuickZoomsStoreAndRecall)
{
    ShowScore(2, 12, 6, 400, 300);
    SetZoomAndOrigin(view, -28000, -27008, 14);
    StoreQuickZoom(view, 2);
    EXPECT_EQ(gQuickZoomSlots[2].zoom, 14);
    EXPECT_EQ(gQuickZoomSlots[2].first, -28000);
    EXPECT_EQ(gQuickZoomSlots[2].second, -27008);
    SetZoomAndOrigin(view, ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit, 6);

    // Only the two lowest bits pick the slot: 102 & 3 is 2, the one stored above.
    RecallQuickZoom(view, 102); // from the menu
    EXPECT_EQ(view->zoom, 14);
    EXPECT_EQ(view->scrollOrigin.x, -28000);
    EXPECT_EQ(view->scrollOrigin.y, -27008);

    // A slot never stored shows the page's top-left corner.
    gQuickZoomSlots[1].zoom = 10;
    // SetUp left this slot's origin at 0, 0, so with the zoom filled in it is the origin alone
    // that tells that no place was stored.
    RecallQuickZoom(view, 1);
    EXPECT_EQ(view->zoom, 10);
    EXPECT_EQ(view->scrollOrigin.x, ScoreView::kScrollOriginLimit);
    EXPECT_EQ(view->scrollOrigin.y, ScoreView::kScrollOriginLimit);
    // 5 & 3 is slot 1 again.
    RecallQuickZoom(view, 5);
    EXPECT_EQ(view->zoom, 10);
}

TEST_F(ZoomTest, TheBoxCursorFollowsTheZoomWhileNotesIsTheMainTool)
{
    ShowScore(1, 8, 6, 400, 300);
    const std::uint8_t notes = gNotesToolIsMain;
    const std::uint8_t box = gUseBoxCursor;
    gNotesToolIsMain = 1;
    gUseBoxCursor = 1;
    SetZoomAndOrigin(view, ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit, 7);
    // LoadCursor gives the same shared handle for a resource loaded before, so comparing handles
    // tells which cursor is in use.
    const win::HCURSOR six = win::LoadCursor(win::GetModuleHandle(nullptr), win::MAKEINTRESOURCEA(IDCUR_ZOOM_6));
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(view->zoomCursor, six) << "an odd 7 counts as 6";
    EXPECT_EQ(win::GetCursor(), six);
    EXPECT_EQ(gToolCursor, six);
    gUseBoxCursor = 0;
    ScoreView::UpdateZoomCursor(view);
    EXPECT_EQ(view->zoomCursor, win::LoadCursor(nullptr, win::IDC_ARROW));
    gNotesToolIsMain = notes;
    gUseBoxCursor = box;
    gToolCursor = nullptr;
}

// A dictionary of the test's own for the zoom text.
std::map<std::string, std::string> gZoomEntries;
// The lookup hook is a plain function pointer, which is why the entries sit in a global map. The
// returned text belongs to the map and is valid only until the entries are replaced.
const char* ZoomDictionary(int language, const char* english, int)
{
    if (language != 0 || !english)
        return nullptr;
    const auto found = gZoomEntries.find(english);
    return found == gZoomEntries.end() ? nullptr : found->second.c_str();
}

TEST_F(ZoomTest, TheStatusTextTakesOnlyATranslationWithTheSameConversions)
{
    ShowScore(1, 8, 6, 400, 300);
    const auto module = gDictModule;
    const auto lookup = gDictEntryByIndex;
    const auto count = gLanguageCount;
    const auto current = gCurrentLanguage;
    gDictModule = reinterpret_cast<win::HMODULE>(&gZoomEntries);
    gDictEntryByIndex = &ZoomDictionary;
    gLanguageCount = 2;
    gCurrentLanguage = 0;
    const long dpi = ZoomDotsPerInch(8, document->staffScale);
    // Zoom 8 is level 8 / 2 + 2 = 6. A translation whose conversions differ could make the
    // formatting misread its arguments, so the English text must appear for %s in place of %d, %d
    // in place of %ld, a missing one, an added %n and numbered ones. %% takes no argument and is
    // no difference.
    const struct
    {
        const char* translation;
        std::string shown;
    } cases[] = {
        {"Zoomstufe %d (%ld dpi)", "Zoomstufe 6 (" + std::to_string(dpi) + " dpi)"},
        {"Zoomstufe %s (%ld dpi)", "Zoom level 6 (" + std::to_string(dpi) + " DPI)"},
        {"Zoomstufe %d (%d dpi)", "Zoom level 6 (" + std::to_string(dpi) + " DPI)"},
        {"Zoomstufe %d", "Zoom level 6 (" + std::to_string(dpi) + " DPI)"},
        {"Zoomstufe %d (%ld dpi) %n", "Zoom level 6 (" + std::to_string(dpi) + " DPI)"},
        {"%1$d Zoomstufe (%2$ld)", "Zoom level 6 (" + std::to_string(dpi) + " DPI)"},
        {"Zoomstufe %d (%ld dpi, 100%%)", "Zoomstufe 6 (" + std::to_string(dpi) + " dpi, 100%)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.translation);
        gZoomEntries = {{"Zoom level %d (%ld DPI)", c.translation}};
        // From the second row on the zoom is already 8, so the status text must be written anew
        // even when the zoom stays the same.
        SetZoomAndOrigin(view, ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit, 8);
        EXPECT_EQ(std::string(LastStatusText(1)), c.shown);
    }
    gDictModule = module;
    gDictEntryByIndex = lookup;
    gLanguageCount = count;
    gCurrentLanguage = current;
}

} // namespace

// The screen's metrics come from an information context of the display,
// which tells what the screen's own DC tells without its pixels.
TEST_F(ZoomTest, ScreenMetricsAreThoseOfTheScreenDC)
{
    ASSERT_TRUE(MeasureScreenMetrics());
    const win::HDC screen = win::GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    const DeviceMetrics seen = ReadDeviceMetrics(screen);
    win::ReleaseDC(nullptr, screen);
    EXPECT_EQ(gScreenMetrics.logPixelsX, seen.logPixelsX);
    EXPECT_EQ(gScreenMetrics.logPixelsY, seen.logPixelsY);
    EXPECT_EQ(gScreenMetrics.horzSize, seen.horzSize);
    EXPECT_EQ(gScreenMetrics.vertSize, seen.vertSize);
    EXPECT_EQ(gScreenMetrics.horzRes, seen.horzRes);
    EXPECT_EQ(gScreenMetrics.vertRes, seen.vertRes);
    // The comparisons above would also hold if both readings were zero.
    EXPECT_GT(gScreenMetrics.horzRes, 0);
    EXPECT_EQ(gDeviceDpiX, seen.logPixelsX);
}
