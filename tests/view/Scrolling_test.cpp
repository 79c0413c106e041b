// Scroll bars and scroll steps of a score view: the limits of each step,
// the thumb, the measure window of scroll view, auto-scroll during a drag,
// and the pixels that scrolling moves instead of painting them again.
#include "ViewWindowFixture.h"

#include "model/Bounds.h"
#include "render/SystemPlacement.h"
#include "shell/UserInterfaceServices.h"
#include "view/Scrolling.h"
#include "view/ScrollView.h"
#include "view/ViewInvalidation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

// The least value of the scroll origin in page view on both axes, and the minimum of both bars
// there. Steps up or left stop here.
constexpr int kEdge = ScoreView::kScrollOriginLimit;

class ScrollingTest : public ViewWindowFixture
{
  protected:
    // The auto-scroll mode and the state of Ctrl are global and outlast a test. Left set, a held
    // Ctrl would halve the line steps of the next test and turn its thumb tracking into a mere
    // display.
    void TearDown() override
    {
        gAutoScrollMode = 0;
        win::test::KeyUp(win::VK_CONTROL);
        ViewWindowFixture::TearDown();
    }

    // Bottom of the last system on the page shown, in the units of the scroll origin. It is worked
    // out anew on each call, so it follows a change of page or layout.
    int Limit() { return LastSystemBottom(document, view->layoutPage->firstSystem); }

    // Rows y0.. of a and rows y1.. of b, count rows each, differ in how
    // many pixels.
    static std::size_t UnlikeRows(const win::test::Image& a, int y0, const win::test::Image& b,
                                  int y1, int count)
    {
        // Copies the chosen rows into two pictures of equal size, so that strips at different
        // heights can be compared pixel by pixel. Both sources need the same width, since the
        // columns run over a's width while y is declared with b's, and the rows must lie inside
        // both.
        win::test::Image x{a.width, count, {}};
        win::test::Image y{b.width, count, {}};
        for (int r = 0; r < count; ++r)
            for (int c = 0; c < a.width; ++c)
            {
                x.pixels.push_back(a.At(c, y0 + r));
                y.pixels.push_back(b.At(c, y1 + r));
            }
        return win::test::UnlikePixels(x, y);
    }
};

TEST_F(ScrollingTest, ALineScrollMovesThePixelsAndPaintsOnlyTheNewStrip)
{
    ShowScore(2, 24, 6, 400, 300, true);
    // VELMORA_SCROLL_PNG=path keeps the scrolled picture for a look.
    const char* keep = std::getenv("VELMORA_SCROLL_PNG");
    const win::test::Image before = win::test::ClientPixels(window);
    ASSERT_GT(win::test::InkPixels(before), 100u) << "the page's music shows";
    const int height = view->clientRect.bottom;
    const int width = view->clientRect.right;
    // A line is 512 units: 24 pixels at zoom 6.
    view->ScrollVertical(1);
    EXPECT_EQ(view->scrollOrigin.y, kEdge + 512);
    // Read before UpdateWindow, because the paint that follows uses up the update area.
    const win::RECT strip = UpdateArea();
    EXPECT_EQ(strip.top, height - 24);
    EXPECT_EQ(strip.bottom, height);
    EXPECT_EQ(strip.left, 0);
    EXPECT_EQ(strip.right, width);
    win::UpdateWindow(window);
    const win::test::Image scrolled = win::test::ClientPixels(window);
    if (keep)
        win::test::WritePng(scrolled, keep);
    // Row 24 of the old picture must now be row 0. Moved pixels were never drawn again, so they
    // must agree exactly, while the comparison with a whole repaint is given a tolerance.
    EXPECT_EQ(UnlikeRows(before, 24, scrolled, 0, height - 24), 0u) << "the old pixels moved up";
    const win::test::Image fresh = Repaint();
    EXPECT_LE(win::test::UnlikePixels(scrolled, fresh), win::test::GoldenTolerance(fresh));
    // Shows that the step changed the picture at all; otherwise a scroll that did nothing could
    // pass the check above.
    EXPECT_GT(win::test::UnlikePixels(before, fresh), 0u);

    // And back: the strip at the top is painted.
    view->ScrollVertical(-1);
    EXPECT_EQ(UpdateArea().bottom, 24);
    win::UpdateWindow(window);
    EXPECT_LE(win::test::UnlikePixels(win::test::ClientPixels(window), before),
              win::test::GoldenTolerance(before));
}

// Strips at every height of the page, across the gaps between systems:
// each scrolled picture equals a whole repaint, so the painter's skipping
// of systems outside the strip leaves nothing out.
TEST_F(ScrollingTest, LineScrollsDownThePageMatchWholeRepaints)
{
    // Four staves: strips meet some staves of a system and miss others.
    ShowScore(4, 24, 6, 400, 300, true);
    int steps = 0;
    int inked = 0;
    // Here y is the origin before the step. The loop ends when a step no longer moves it, which
    // means the bottom is reached, or after 80 steps.
    for (int y = view->scrollOrigin.y; steps < 80; ++steps)
    {
        view->ScrollVertical(1);
        if (view->scrollOrigin.y == y)
            break;
        y = view->scrollOrigin.y;
        win::UpdateWindow(window);
        const win::test::Image scrolled = win::test::ClientPixels(window);
        // Repaint draws over the window, so the scrolled picture has to be read first. It also
        // gives the next step a complete picture to start from, so a mismatch belongs to the strip
        // of its own step.
        const win::test::Image fresh = Repaint();
        SCOPED_TRACE(steps);
        inked += win::test::InkPixels(fresh) > 0 ? 1 : 0;
        EXPECT_LE(win::test::UnlikePixels(scrolled, fresh), win::test::GoldenTolerance(fresh));
    }
    // Blank pictures would match each other too, so enough of them must hold music.
    EXPECT_GT(inked, 10) << "the scroll crossed the page's systems";
}

// Notes far above and below their staves, with ledger lines and long
// stems: every strip a line scroll paints matches the same rows of one
// paint of the whole page, so no note, stem or beam is left out of a strip
// because its group was taken to lie elsewhere.
TEST_F(ScrollingTest, StripsShowNotesFarFromTheirStaves)
{
    constexpr int kWidth = 400;
    constexpr int kLine = 24; // pixels of a 512-unit line at zoom 6
    ShowScore(3, 12, 6, kWidth, 300, true);
    int i = 0;
    for (int staff = 1; staff <= 3; ++staff)
        for (int m = 1; m <= 12; ++m)
        {
            // The counter i runs on across measures and staves, and the positions repeat every
            // three notes: 0 gives -16, 1 gives -5, 2 gives 6, and 3 gives -16 again. The cast is
            // unchecked, so voice 0 of this score must hold only notes.
            ObjectList* list = document->StaffAt(staff)->MeasureAt(m)->VoiceList(0);
            for (ScoreObject* o = list ? list->First() : nullptr; o; o = o->next, ++i)
                static_cast<NoteObject*>(o)->staffPosition =
                    static_cast<std::int8_t>((i * 11) % 33 - 16);
        }
    // The loop wrote into the notes directly, so the test itself has to raise the change count and
    // mark the view's systems stale.
    ++document->pool->changeCount;
    view->systemsStale = 1;
    // The whole page in one tall window, from the same origin.
    const int tall = 2000;
    win::MoveWindow(window, 0, 0, kWidth, tall, 1);
    // The ranges depend on the window's height, so they are set again after each change of size.
    view->UpdateScrollRanges();
    const win::test::Image page = Repaint();
    ASSERT_GT(win::test::InkPixels(page), 1000u);
    win::MoveWindow(window, 0, 0, kWidth, 300, 1);
    view->UpdateScrollRanges();
    const win::test::Image first = Repaint();
    const int height = view->clientRect.bottom;
    if (const char* keep = std::getenv("VELMORA_STRIPS_PNG"))
    {
        win::test::WritePng(page, std::string(keep) + "-page.png");
        win::test::WritePng(first, std::string(keep) + "-first.png");
    }
    ASSERT_EQ(first.width, page.width);
    // Checks the reference first: at the same origin the small window must show the top rows of
    // the tall one, or the comparisons below would mean nothing.
    ASSERT_EQ(UnlikeRows(first, 0, page, 0, height), 0u);
    int lines = 0;
    for (int y = view->scrollOrigin.y; lines < 80; y = view->scrollOrigin.y)
    {
        view->ScrollVertical(1);
        // The last step before the bottom may be shorter than a line.
        if (view->scrollOrigin.y != y + 512)
            break;
        ++lines;
        win::UpdateWindow(window);
        const win::test::Image scrolled = win::test::ClientPixels(window);
        // The row of the tall picture that now stands at the window's top: after two lines the
        // origin is 1024 units down, and 1024 / 512 * 24 gives row 48.
        const int at = (view->scrollOrigin.y - kEdge) / 512 * kLine;
        // The window now reaches below the tall picture, so there are no rows left to compare
        // with.
        if (at + height > page.height)
            break;
        SCOPED_TRACE(lines);
        EXPECT_EQ(UnlikeRows(scrolled, 0, page, at, height), 0u);
    }
    EXPECT_GT(lines, 20);
}

TEST_F(ScrollingTest, WithRulersTheStripLiesOutsideThem)
{
    ShowScore(2, 24, 6, 400, 300);
    gRulersShown = 1;
    // One line right of the edge: -30208 - 512 is -30720. The step therefore moves a full 24
    // pixels, and the uncovered strip starts where the left ruler ends, since the rulers stay in
    // place.
    view->scrollOrigin.x = -30208;
    view->ScrollHorizontal(-1, kEdge, document->pageWidth - 31232);
    const win::RECT strip = UpdateArea();
    EXPECT_EQ(strip.left, gLeftRulerThickness);
    EXPECT_EQ(strip.right, gLeftRulerThickness + 24);
    EXPECT_EQ(strip.top, gTopRulerThickness);
    EXPECT_EQ(view->scrollOrigin.x, kEdge + 0) << "a line left stops at the page's edge";
}

TEST_F(ScrollingTest, PageViewLimitsAtTheTopAndTheBottom)
{
    ShowScore(2, 24, 6, 400, 300);
    view->OnVScroll(win::SB_LINEUP, 0);
    EXPECT_EQ(view->scrollOrigin.y, kEdge);
    EXPECT_TRUE(IsEmptyBounds(UpdateArea())) << "nothing moved, nothing to paint";

    const int limit = Limit();
    ASSERT_GE(limit, document->pageTop);
    int steps = 0;
    // Starting previous one below the edge lets the loop run at least once. It ends when a line
    // down no longer moves the origin; the count only keeps a faulty scroll from looping without
    // end.
    for (int previous = kEdge - 1; view->scrollOrigin.y != previous && steps < 1000; ++steps)
    {
        previous = view->scrollOrigin.y;
        view->OnVScroll(win::SB_LINEDOWN, 0);
    }
    EXPECT_LE(view->scrollOrigin.y, limit - 480);
    EXPECT_GT(view->scrollOrigin.y, limit - 1024);
    EXPECT_EQ(view->scrollOrigin.y % 64, 0);
    win::SCROLLINFO info{};
    info.fMask = win::SIF_POS | win::SIF_RANGE;
    ASSERT_TRUE(win::GetScrollInfo(window, win::SB_VERT, &info));
    // In page view the bar works in the units of the origin itself, so no conversion lies between
    // them.
    EXPECT_EQ(info.nPos, view->scrollOrigin.y);
    EXPECT_EQ(info.nMin, kEdge);
    EXPECT_EQ(info.nMax, limit);

    // Empties the update area, so that what is read after the jump to the top comes from that jump
    // alone.
    win::UpdateWindow(window);
    view->OnVScroll(win::SB_TOP, 0);
    EXPECT_EQ(view->scrollOrigin.y, kEdge);
    EXPECT_EQ(UpdateArea().bottom, view->clientRect.bottom) << "the whole view is painted";
}

TEST_F(ScrollingTest, PageStepsMoveHalfAWindowAndCtrlHalvesALine)
{
    ShowScore(2, 24, 6, 400, 300);
    // 300 - the bar's height pixels, in units of 128 / 6.
    const int units = view->clientRect.bottom * 128 / 6;
    view->OnVScroll(win::SB_PAGEDOWN, 0);
    EXPECT_NEAR(view->scrollOrigin.y - kEdge, units / 2, 64);
    const int at = view->scrollOrigin.y;
    win::test::KeyDown(win::VK_CONTROL);
    view->OnVScroll(win::SB_LINEDOWN, 0);
    win::test::KeyUp(win::VK_CONTROL);
    EXPECT_EQ(view->scrollOrigin.y, at + 256);
    view->OnVScroll(win::SB_PAGEUP, 0);
    // One page up undoes the page down but leaves about the 256 units of the half line; the second
    // would pass the edge and is stopped there.
    view->OnVScroll(win::SB_PAGEUP, 0);
    EXPECT_EQ(view->scrollOrigin.y, kEdge) << "upward pages stop at the page's edge";
}

TEST_F(ScrollingTest, AMirroredViewScrollsLeftOnAStepRight)
{
    ShowScore(2, 24, 6, 400, 300);
    // This lies 2688 units from the left edge, so neither step meets a limit and both move a full
    // line.
    view->scrollOrigin.x = -28032;
    view->mirrored = 1;
    view->ScrollHorizontalStep(1);
    EXPECT_EQ(view->scrollOrigin.x, -28032 - 512);
    view->mirrored = 0;
    view->ScrollHorizontalStep(1);
    EXPECT_EQ(view->scrollOrigin.x, -28032);
}

TEST_F(ScrollingTest, TheThumbTracksLineByLineNearbyAndJumpsFarAway)
{
    ShowScore(2, 24, 6, 400, 300);
    // Without a window the message's own position is the thumb's.
    view->window = nullptr;
    view->OnVScroll(win::SB_THUMBTRACK, kEdge + 1200);
    // 1200 rounds to 1216 in steps of 64. Tracking by lines of 512 may end at 1024 or 1536, and
    // both lie within one line of that.
    EXPECT_LE(std::abs(view->scrollOrigin.y - (kEdge + 1216)), 512);
    EXPECT_EQ((view->scrollOrigin.y - kEdge) % 512, 0) << "it got there by lines";
    view->OnVScroll(win::SB_THUMBTRACK, kEdge + 9000);
    EXPECT_EQ(view->scrollOrigin.y, RoundToHalfSpace(kEdge + 9000)) << "a jump";
    view->OnVScroll(win::SB_THUMBPOSITION, 32000);
    // This is limit - 512 rounded to the nearest multiple of 64: adding 32 gives limit - 480, and
    // the mask clears the low six bits. A limit of 1000 would give 520 and then 512.
    EXPECT_EQ(view->scrollOrigin.y, (Limit() - 480) & ~63) << "the thumb stops 512 above the end";

    const int at = view->scrollOrigin.y;
    win::test::KeyDown(win::VK_CONTROL);
    view->OnVScroll(win::SB_THUMBTRACK, kEdge + 9000);
    EXPECT_EQ(view->scrollOrigin.y, at) << "Ctrl only shows the place";
    // Integer division drops the fraction, as the expected text must; the place is rounded before
    // the percentage is taken.
    const int percent = ((RoundToHalfSpace(kEdge + 9000) - kEdge) * 100) / (Limit() - kEdge);
    EXPECT_EQ(std::string(LastStatusText(0)), "Page position: " + std::to_string(percent) + "%");
}

TEST_F(ScrollingTest, ScrollViewStepsAWindowOfMeasures)
{
    ShowScore(2, 40, 6, 400, 300);
    MarkUsed(40);
    ScoreView::SwitchToScrollView(view);
    ASSERT_EQ(view->ownSystem.firstMeasure, 1);
    // Each step starts where the one before it ended, so the order of the rows matters: 1, 2, 25,
    // 24, 8, 36, 1. In this window a page right moves 23 measures and a page left 16.
    const struct
    {
        int code, first;
    } steps[] = {
        {win::SB_LINERIGHT, 2},  {win::SB_PAGERIGHT, 25}, {win::SB_LINELEFT, 24},
        {win::SB_PAGELEFT, 8},   {win::SB_RIGHT, 36},     {win::SB_LEFT, 1},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE("code " + std::to_string(s.code));
        view->OnHScroll(s.code, 0);
        EXPECT_EQ(view->ownSystem.firstMeasure, s.first);
        // In scroll view the bar counts measures, so its position is the first measure shown.
        EXPECT_EQ(win::GetScrollPos(window, win::SB_HORZ), s.first);
    }
    view->window = nullptr;
    view->OnHScroll(win::SB_THUMBPOSITION, 500);
    // The last used measure plus 8 would be 48, so the score's own 40 measures set the limit here.
    // The thumb may thus go beyond the 36 at which SB_RIGHT stops.
    EXPECT_EQ(view->ownSystem.firstMeasure, 40) << "at most the last used measure + 8, in the score";
    win::test::KeyDown(win::VK_CONTROL);
    view->OnHScroll(win::SB_THUMBTRACK, 12);
    EXPECT_EQ(view->ownSystem.firstMeasure, 40);
    EXPECT_STREQ(LastStatusText(0), "Scroll to measure: 12");
}

TEST_F(ScrollingTest, ADragHeldAtTheBottomEdgeScrollsUntilTheEnd)
{
    ShowScore(2, 24, 6, 400, 300);
    // Room above the window for a mouse outside it.
    win::MoveWindow(window, 100, 100, 400, 300, 1);
    gAutoScrollMode = 1;
    // Three pixels above the lower edge, still inside the client area but close enough to scroll.
    win::POINT at{200, view->clientRect.bottom - 3};
    win::ClientToScreen(window, &at);
    win::test::MouseMove(at.x, at.y);
    int scrolled = 0;
    // A step returns nonzero as long as it scrolled, so reaching the bottom ends the loop; the
    // count guards against one that never does.
    while (AutoScrollStep(view) && scrolled < 1000)
        ++scrolled;
    EXPECT_GT(scrolled, 10);
    EXPECT_GT(view->scrollOrigin.y, Limit() - 1024);

    // In the middle nothing scrolls; outside only when the drag may leave.
    at = {200, 100};
    win::ClientToScreen(window, &at);
    win::test::MouseMove(at.x, at.y);
    EXPECT_EQ(AutoScrollStep(view), 0);
    const int y = view->scrollOrigin.y;
    // Twenty pixels above the client area. With mode 1 the origin must stay, and with
    // kAutoScrollLeaves the same place scrolls one line up.
    at = {200, -20};
    win::ClientToScreen(window, &at);
    win::test::MouseMove(at.x, at.y);
    AutoScrollStep(view);
    EXPECT_EQ(view->scrollOrigin.y, y);
    gAutoScrollMode = kAutoScrollLeaves;
    AutoScrollStep(view);
    EXPECT_EQ(view->scrollOrigin.y, y - 512);
    gAutoScrollMode = 0;
    EXPECT_EQ(AutoScrollStep(view), 0);
}

TEST_F(ScrollingTest, SwitchingViewsKeepsTheBarsAndPutsTheMouseIntoTheMeasure)
{
    ShowScore(2, 40, 6, 400, 300);
    MarkUsed(40);
    ScoreView::SwitchToScrollView(view);
    ScoreView::SetScrollWindow(view, 17, 0);
    win::SCROLLINFO info{};
    info.fMask = win::SIF_POS | win::SIF_RANGE;
    ASSERT_TRUE(win::GetScrollInfo(window, win::SB_HORZ, &info));
    EXPECT_EQ(info.nMin, 1);
    EXPECT_EQ(info.nMax, 36);
    EXPECT_EQ(info.nPos, 17);
    // Puts the view at staff 2 of measure 18, the place that the switch to page view has to find
    // again.
    SetViewLocationInSystem(view, &view->ownSystem, 2, 18);

    ScoreView::SwitchToPageView(view);
    ASSERT_EQ(view->scrollView, 0);
    ASSERT_EQ(view->location.measureIndex, 18);
    ScoreSystem* system = view->location.system;
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(system->firstMeasure <= 18 && 18 <= system->lastMeasure);
    ASSERT_TRUE(win::GetScrollInfo(window, win::SB_HORZ, &info));
    // The same bar went from counting measures, 1 to 36, back to the units of the page.
    EXPECT_EQ(info.nMin, kEdge);
    EXPECT_EQ(info.nPos, view->scrollOrigin.x);
    win::POINT mouse{};
    win::GetCursorPos(&mouse);
    win::ScreenToClient(window, &mouse);
    ASSERT_TRUE(ViewDPtoLP(view, &mouse, 1));
    // Slots count from 1 within the system: if it began at measure 17, measure 18 would be slot 2.
    const int slot = 18 - system->firstMeasure + 1;
    // The mouse is expected 128 units right of the measure's start and 128 below the staff's top
    // line. The allowance of 2 * 128 / 6, or 42 units, is two pixels at zoom 6.
    EXPECT_NEAR(mouse.x, ScoreView::MeasureStartX(view, system, slot) + 128, 2 * 128 / 6);
    EXPECT_NEAR(mouse.y, StaffTopLineY(document, system, 2) + 128, 2 * 128 / 6);
}

} // namespace
