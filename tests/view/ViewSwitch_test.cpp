/*
 * Checks the switch between page view, which shows a document page, and scroll view, which shows
 * one long system of the view's own. SwitchToScrollView exchanges the document page in layoutPage
 * and location for the view's scrollPage and ownSystem; SetScrollWindow then chooses the first
 * measure shown, and SwitchToPageView finds the document page of the current measure again.
 * LeaveScrollViewForEdit and ReturnToScrollView bracket an edit that needs real pages. The tests
 * count on twelve measures to a page in systems of four, so the third page starts at measure 25.
 */
#include "PaintedScoreFixture.h"

#include "render/HorizontalLayout.h"
#include "render/PagePaint.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "signs/KeyEditing.h"
#include "signs/KeySignatureObject.h"
#include "tests/shell/DialogScript.h"
#include "view/ScoreView.h"
#include "view/ScrollView.h"
#include "view/ViewCanvas.h"
#include "view/ViewLocation.h"
#include "win/input.h"
#include "win/window.h"

#include <gtest/gtest.h>

namespace
{

// Tests change the global ruler switch freely; the value found when the fixture is built is put
// back after each one.
class ViewSwitchTest : public PaintedScoreFixture
{
  protected:
    void TearDown() override
    {
        gRulersShown = rulers_;
        PaintedScoreFixture::TearDown();
    }

    // Puts the view on a page with the window's top at originY, so a test can choose which system
    // lies at the corner.
    void StandOnPage(ScorePage* page, int originY)
    {
        view->layoutPage = page;
        SetViewLocationToPage(view, page);
        view->scrollOrigin = {kPageLeftOrigin, originY};
        // A page newly shown is laid out at its first paint.
        view->systemsStale = 1;
    }

    // Paints what the view shows into a canvas of 600 by 400 pixels at zoom 4.
    win::test::Image PaintView()
    {
        view->clientRect = {0, 0, 600, 400};
        // At zoom 4 a pixel covers 32 units, so the window spans 19200 by 12800 units from the
        // scroll origin. Setting the zoom is left to the caller.
        const int right = view->scrollOrigin.x + 600 * 32;
        const int bottom = view->scrollOrigin.y + 400 * 32;
        view->updateRect = {view->scrollOrigin.x, view->scrollOrigin.y, right, bottom};
        view->visibleArea = view->updateRect;
        ViewCanvas canvas(view);
        EXPECT_TRUE(canvas.Paint());
        return canvas.Pixels();
    }

  private:
    std::uint8_t rulers_ = gRulersShown;
};

// The scroll window begins with the system at the window's top, not always with the page's first
// one. At the page top that is measure 13; with the origin 256 units, or 8 pixels at zoom 4, above
// the third system it is 13 + 2 * 4 = 21.
TEST_F(ViewSwitchTest, ScrollViewStartsAtTheMeasureUnderTheWindowsCorner)
{
    MakePaintedScore(2, 40);
    ScorePage* second = Pages()[1];
    const std::vector<ScoreSystem*> systems = Systems(second);
    ASSERT_EQ(systems.size(), 3u);
    ASSERT_EQ(systems[0]->firstMeasure, 13);
    const struct
    {
        const char* name;
        int originY;
        int first;
    } cases[] = {
        {"page top", kPageTopOrigin, 13},
        {"third system", systems[2]->y - 256, 21},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous case ended in scroll view, so the view is put back by hand before each
        // switch.
        view->scrollView = 0;
        gRulersShown = 0;
        view->zoom = 4;
        view->visibleVoiceMask = 0x05;
        StandOnPage(second, c.originY);
        ScoreView::SwitchToScrollView(view);
        EXPECT_EQ(view->scrollView, 1);
        EXPECT_EQ(view->ownSystem.firstMeasure, c.first);
        EXPECT_EQ(view->layoutPage, &view->scrollPage);
        EXPECT_EQ(view->location.page, &view->scrollPage);
        EXPECT_EQ(view->location.system, &view->ownSystem);
        EXPECT_EQ(view->scrollOrigin.x, ScoreView::kScrollOriginLimit);
        EXPECT_EQ(view->scrollOrigin.y, ScoreView::kScrollOriginLimit);
        // Zoom and voices stay; the layout is made again at the next paint.
        EXPECT_EQ(view->zoom, 4);
        EXPECT_EQ(view->visibleVoiceMask, 0x05);
        EXPECT_EQ(view->ownership, OwnerKindOf::StaffMeasure);
        EXPECT_EQ(view->systemsStale, 1);
        EXPECT_EQ(view->gripsStale, 1);
    }
}

// The view's own system runs on across the window without a break, so two staves give 2 * 5 = 10
// line rows; a second system below would add more.
TEST_F(ViewSwitchTest, ScrollViewPaintsOneEndlessSystem)
{
    MakePaintedScore(2, 40);
    gRulersShown = 0;
    gTextSpacingReference = 0;
    view->zoom = 4;
    StandOnPage(Pages()[1], kPageTopOrigin);
    ScoreView::SwitchToScrollView(view);
    ASSERT_EQ(view->scrollView, 1);
    const int staff = view->location.staffIndex;
    const int measure = view->location.measureIndex;
    const win::test::Image image = PaintView();
    // Two staves of five lines across the window, nothing of a second system.
    EXPECT_EQ(LineRows(image, 200, 400).size(), 10u);
    // Painting walks every staff and measure shown, but the user's place
    // (where Page View goes back to) stays.
    EXPECT_EQ(view->location.staffIndex, staff);
    EXPECT_EQ(view->location.measureIndex, measure);
}

// A refusal must leave both the mode and the page as they were.
TEST_F(ViewSwitchTest, ScrollViewIsRefusedWithABeepOnAMasterPage)
{
    MakePaintedScore(2, 12);
    // Empties the record of beeps, so the one counted at the end belongs to the refused switch.
    win::test::TakeBeeps();
    view->layoutPage = &document->leftMasterPage;
    view->location.page = &document->leftMasterPage;
    ScoreView::SwitchToScrollView(view);
    EXPECT_EQ(view->scrollView, 0);
    EXPECT_EQ(view->location.page, &document->leftMasterPage);
    EXPECT_EQ(win::test::TakeBeeps().size(), 1u);
}

// The current measure decides where page view lands, not the page the view came from: it left the
// second page, moved to measure 26 and so arrives on the third, which holds 25-36. The zoom set in
// scroll view is kept.
TEST_F(ViewSwitchTest, PageViewLandsOnThePageOfTheCurrentMeasure)
{
    MakePaintedScore(2, 40);
    // Pages up to the last used measure stay when the view paginates.
    MarkUsed(40);
    gRulersShown = 0;
    StandOnPage(Pages()[1], kPageTopOrigin);
    ScoreView::SwitchToScrollView(view);
    ScoreView::SetScrollWindow(view, 26, 0);
    view->scrollOrigin = {-20000, kPageTopOrigin};
    view->zoom = 6;
    view->clientRect = {0, 0, 600, 400};
    ASSERT_EQ(view->location.measureIndex, 26);

    ScoreView::SwitchToPageView(view);
    EXPECT_EQ(view->scrollView, 0);
    ASSERT_EQ(CountDocumentPages(document), 4);
    ScorePage* third = Pages()[2];
    EXPECT_EQ(view->layoutPage, third);
    EXPECT_EQ(view->location.page, third);
    EXPECT_EQ(view->location.measureIndex, 26);
    EXPECT_EQ(view->zoom, 6);
    EXPECT_EQ(view->systemsStale, 1);
    EXPECT_EQ(Systems(third).front()->firstMeasure, 25);
    // The view scrolled from the page's left edge so that the measure shows.
    const MeasureXRecord* record = MeasureXRecordOfMeasure(view, Systems(third).front(), 26);
    ASSERT_NE(record, nullptr);
    // The record's startX counts from the system's left edge, so the system's own x is added
    // before comparing with the visible area.
    const int x0 = Systems(third).front()->x + record->startX;
    EXPECT_GE(x0, view->visibleArea.left);
    EXPECT_LE(x0, view->visibleArea.right);
    EXPECT_EQ(view->scrollOrigin.x % 64, 0);
}

// Comparing whole pictures catches a lost scroll origin, zoom or layout even when the page itself
// is right.
TEST_F(ViewSwitchTest, SwitchingTwiceReturnsToThePageItLeft)
{
    MakePaintedScore(2, 40);
    MarkUsed(40);
    gRulersShown = 0;
    view->zoom = 4;
    StandOnPage(Pages()[2], kPageTopOrigin);
    gTextSpacingReference = 0;
    const win::test::Image before = PaintView();
    ScoreView::SwitchToScrollView(view);
    ASSERT_EQ(view->ownSystem.firstMeasure, 25);
    ScoreView::SwitchToPageView(view);
    ASSERT_EQ(CountDocumentPages(document), 4);
    EXPECT_EQ(view->layoutPage, Pages()[2]);
    EXPECT_TRUE(PaintView() == before);
}

// A window spans 24 measures, so one from 5 wants to end at 28. Without extending it stops at 12;
// with it the score grows by pages of 12, to 24 and then 36, the first length that holds 28.
// Extending also requires that the window before had reached the score's end: from 1 it covered
// 1-24 of 40, so moving to 30 adds nothing.
TEST_F(ViewSwitchTest, AWindowAtTheScoresEndExtendsItByPagesInOneStep)
{
    const struct
    {
        const char* name;
        int measures;
        int extend;
        int first;
        int last, count;
        bool changed;
    } cases[] = {
        {"without extending", 12, 0, 5, 12, 12, false},
        {"extending", 12, 1, 5, 28, 36, true},
        // The window before did not reach the end: nothing is added.
        {"not yet at the end", 40, 1, 30, 40, 40, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs a score of its own length, as extending alters the document.
        ResetScore();
        MakePaintedScore(2, c.measures);
        gRulersShown = 0;
        StandOnPage(&document->firstPage, kPageTopOrigin);
        ScoreView::SwitchToScrollView(view);
        ASSERT_EQ(view->ownSystem.firstMeasure, 1);
        // Read after the switch to scroll view, so that only a change made by SetScrollWindow
        // counts.
        const int changes = document->pool->changeCount;
        ScoreView::SetScrollWindow(view, c.first, c.extend);
        EXPECT_EQ(view->ownSystem.firstMeasure, c.first);
        EXPECT_EQ(view->ownSystem.lastMeasure, c.last);
        EXPECT_EQ(view->scrollPage.lastMeasure, c.last);
        EXPECT_EQ(document->measureCount, c.count);
        EXPECT_EQ(document->pool->changeCount != changes, c.changed);
    }
}

// Leaving returns the saved location, which is handed to ReturnToScrollView afterwards; between
// the two calls painting is frozen. Staff 2 and measure 14 are carried over to the real page, yet
// the scroll window comes back at its own first measure, 9, and not at 14. In page view there is
// nothing to leave and the result is null.
TEST_F(ViewSwitchTest, AnEditThatNeedsPagesLeavesScrollViewAndComesBack)
{
    MakePaintedScore(2, 40);
    MarkUsed(40);
    gRulersShown = 0;
    StandOnPage(&document->firstPage, kPageTopOrigin);
    EXPECT_EQ(ScoreView::LeaveScrollViewForEdit(view), nullptr) << "only from scroll view";
    ScoreView::SwitchToScrollView(view);
    ScoreView::SetScrollWindow(view, 9, 0);
    SetViewLocationInSystem(view, &view->ownSystem, 2, 14);
    // A known position, to show that leaving scroll view does not move the mouse.
    win::SetCursorPos(300, 200);

    ViewLocation* saved = ScoreView::LeaveScrollViewForEdit(view);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(view->scrollView, 0);
    EXPECT_EQ(gViewPaintFrozen, 1);
    EXPECT_EQ(view->location.page, Pages()[1]) << "the real page of measure 14";
    EXPECT_EQ(view->location.measureIndex, 14);
    EXPECT_EQ(view->location.staffIndex, 2);
    win::POINT mouse{};
    win::GetCursorPos(&mouse);
    EXPECT_EQ(mouse.x, 300);
    EXPECT_EQ(mouse.y, 200);

    ScoreView::ReturnToScrollView(view, saved);
    EXPECT_EQ(view->scrollView, 1);
    EXPECT_EQ(gViewPaintFrozen, 0);
    EXPECT_EQ(view->ownSystem.firstMeasure, 9);
    EXPECT_EQ(view->layoutPage, &view->scrollPage);
}

// The key signature dialog, opened in scroll view, works on the page
// systems: the change made there is the page's, and the view comes back to
// scroll view at its first measure.
TEST_F(ViewSwitchTest, AKeyChangeInScrollViewIsMadeOnThePages)
{
    MakePaintedScore(2, 40);
    MarkUsed(40);
    gRulersShown = 0;
    StandOnPage(&document->firstPage, kPageTopOrigin);
    ScoreView::SwitchToScrollView(view);
    ScoreView::SetScrollWindow(view, 9, 0);
    SetViewLocationInSystem(view, &view->ownSystem, 1, 14);
    KeySelection flat;
    flat.key = 5; // B flat
    flat.within = 1;
    KeySignatureObject* change = InsertKeyChange(view, 10, &flat);
    ASSERT_NE(change, nullptr);

    // Neither 0 nor 1, so the check below also fails if the dialog never opened.
    int scrollWhileOpen = -1;
    ScorePage* pageWhileOpen = nullptr;
    // The script must be in place before EditProperties opens the dialog. Its first step looks at
    // the view while the dialog is up, and Escape then closes it.
    dialog_script::RunWhenTheDialogOpens({[&](win::HWND) {
                                              scrollWhileOpen = view->scrollView;
                                              pageWhileOpen = view->location.page;
                                          },
                                          dialog_script::Press(win::VK_ESCAPE)});
    change->EditProperties(reinterpret_cast<ObjectValue>(view), 0);
    EXPECT_EQ(scrollWhileOpen, 0);
    EXPECT_EQ(pageWhileOpen, Pages()[1]) << "the real page of measure 14";
    EXPECT_EQ(view->scrollView, 1);
    EXPECT_EQ(view->ownSystem.firstMeasure, 9);
    EXPECT_EQ(gViewPaintFrozen, 0);
}

} // namespace
