// The rulers of a view: their marks at 96 pixels per inch, read off the
// ruler windows' pixels, and the cursor lines drawn with XOR.
#include "ViewWindowFixture.h"

#include "shell/Options.h"
#include "view/Rulers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// A COLORREF holds red in its low byte and blue in its third. White has a high blue value as well,
// so red and green must also be low.
bool IsBlue(win::COLORREF c)
{
    const int r = c & 0xFF;
    const int g = (c >> 8) & 0xFF;
    const int b = (c >> 16) & 0xFF;
    return b > 160 && r < 140 && g < 140;
}

TEST(RulerTicks, At96PixelsPerInch)
{
    // The thickness is a fifth of an inch in whole pixels: 96 / 5 is 19. Each result is the
    // distance from the outer edge at which a mark ends, so a larger number means a shorter mark.
    const RulerTicks t = ComputeRulerTicks(96 / 5);
    EXPECT_EQ(96 / 5, 19);
    EXPECT_EQ(t.half, 4);
    EXPECT_EQ(t.quarter, 7);
    EXPECT_EQ(t.eighth, 11);
    EXPECT_EQ(t.sixteenth, 13);
    EXPECT_EQ(t.thirtySecond, 15);
    // A thin ruler: the quarter mark is at least 3, the last one stays inside.
    const RulerTicks thin = ComputeRulerTicks(8);
    EXPECT_EQ(thin.quarter, 4);
    // Both narrow rulers get the quarter mark plus 7 here, 4 + 7 = 11 and 5 + 7 = 12, where the
    // thicker one gets 7 + 8 = 15.
    EXPECT_EQ(thin.thirtySecond, 11);
    const RulerTicks edge = ComputeRulerTicks(12);
    EXPECT_EQ(edge.quarter, 5);
    EXPECT_EQ(edge.thirtySecond, 12) << "q + 8 would reach the inner edge";
}

class RulersTest : public ViewWindowFixture
{
  protected:
    void SetUp() override
    {
        ViewWindowFixture::SetUp();
        units_ = gUserUnits;
        // The thickness globals are filled in here, before a test reads them or creates a ruler.
        ComputeRulerThickness();
    }
    void TearDown() override
    {
        gUserUnits = units_;
        // The list must not go on pointing at the test's view once the base fixture has taken it
        // down.
        gViewList = nullptr;
        ViewWindowFixture::TearDown();
    }

    // Builds a new score window at the zoom and returns the top ruler's pixels. A test that calls
    // this in a loop destroys the window and resets the score between rounds.
    win::test::Image ShowRulersAt(int zoom)
    {
        ShowScore(1, 8, zoom, 700, 300);
        // Code that walks all views starts from this list, so the test's view is put at its head.
        gViewList = view;
        view->CreateRulers();
        EXPECT_NE(view->topRuler, nullptr);
        EXPECT_NE(view->leftRuler, nullptr);
        view->ShowRulers();
        RefreshRulers(view);
        return win::test::ClientPixels(view->topRuler);
    }

    // Columns where a mark crosses the whole ruler.
    static std::vector<int> WholeMarks(const win::test::Image& ruler, int thickness)
    {
        std::vector<int> at;
        // The outermost columns are left out, and so are the first and last rows below, so that
        // the ruler's border neither makes nor spoils a mark.
        for (int x = 1; x + 1 < ruler.width; ++x)
        {
            bool full = true;
            for (int y = 1; y < thickness - 1 && full; ++y)
                full = IsBlue(ruler.At(x, y));
            if (full)
                at.push_back(x);
        }
        return at;
    }

    // Marks crossing row y strictly between two columns.
    static int MarksBetween(const win::test::Image& ruler, int y, int from, int to)
    {
        int marks = 0;
        // A mark is counted at its left edge, where blue follows a colour that is not blue, so one
        // that is two pixels wide counts once. The mark at the starting column is not counted
        // again if it is wide.
        for (int x = from + 1; x < to; ++x)
            if (IsBlue(ruler.At(x, y)) && !IsBlue(ruler.At(x - 1, y)))
                ++marks;
        return marks;
    }

    std::uint8_t units_ = 0;
};

TEST_F(RulersTest, InchMarksFollowTheZoom)
{
    gUserUnits = 0;
    const int t = gTopRulerThickness;
    ASSERT_EQ(t, 19);
    const struct
    {
        // Marks between two inches are one fewer than the parts: 7 for eighths, 15 for sixteenths
        // and 31 for thirty-seconds.
        int zoom, marksPerInch;
    } cases[] = {{3, 7}, {6, 15}, {10, 31}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom));
        const win::test::Image ruler = ShowRulersAt(c.zoom);
        ASSERT_EQ(ruler.height, t);
        // VELMORA_RULER_PNG=path keeps the ruler's picture for a look.
        if (const char* path = std::getenv("VELMORA_RULER_PNG"); path && c.zoom == 10)
            win::test::WritePng(ruler, path);
        const std::vector<int> inches = WholeMarks(ruler, t);
        ASSERT_GE(inches.size(), 2u);
        // An inch is the document's scale in layout units at the zoom.
        const double inch = document->staffScale * c.zoom / 128.0;
        EXPECT_NEAR(inches[1] - inches[0], inch, 1.0);
        // Row 17 of 19 lies beyond the end of the shortest mark, which starts at 15, so marks of
        // every length cross it.
        EXPECT_EQ(MarksBetween(ruler, t - 2, inches[0], inches[1]), c.marksPerInch);
        // The half-inch mark ends 4 pixels from the outer edge.
        const int half = inches[0] + static_cast<int>(inch / 2);
        int column = -1;
        // The half inch is rounded to a pixel, so the mark may stand one column to either side.
        // The -1 remains if none is found.
        for (int x = half - 1; x <= half + 1; ++x)
            if (IsBlue(ruler.At(x, t - 2)))
                column = x;
        ASSERT_GE(column, 0);
        EXPECT_TRUE(IsBlue(ruler.At(column, 4)));
        EXPECT_FALSE(IsBlue(ruler.At(column, 3)));
        win::DestroyWindow(window);
        window = nullptr;
        ResetScore();
    }
}

TEST_F(RulersTest, CentimetreMarksShowMillimetresFromZoom12)
{
    gUserUnits = 1;
    const int t = gTopRulerThickness;
    const struct
    {
        // At zoom 10 one mark halves the centimetre; at zoom 12 nine marks split it into ten
        // millimetres.
        int zoom, marks;
    } cases[] = {{10, 1}, {12, 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("zoom " + std::to_string(c.zoom));
        const win::test::Image ruler = ShowRulersAt(c.zoom);
        const std::vector<int> whole = WholeMarks(ruler, t);
        ASSERT_GE(whole.size(), 2u);
        EXPECT_EQ(MarksBetween(ruler, t - 2, whole[0], whole[1]), c.marks);
        win::DestroyWindow(window);
        window = nullptr;
        ResetScore();
    }
}

TEST_F(RulersTest, TheLeftRulerMarksRunAcross)
{
    gUserUnits = 0;
    ShowRulersAt(10);
    const win::test::Image left = win::test::ClientPixels(view->leftRuler);
    const int w = gLeftRulerThickness;
    ASSERT_EQ(left.width, w);
    int wholeRows = 0;
    // Same test as for the top ruler with the axes swapped: a whole mark is now a row that is blue
    // from side to side.
    for (int y = 1; y + 1 < left.height; ++y)
    {
        bool full = true;
        for (int x = 1; x < w - 1 && full; ++x)
            full = IsBlue(left.At(x, y));
        wholeRows += full;
    }
    EXPECT_GE(wholeRows, 1);
}

TEST_F(RulersTest, CursorLinesAreDrawnAndTakenAwayWithXor)
{
    const win::test::Image before = ShowRulersAt(10);
    win::POINT at{300, 150};
    // The simulated mouse takes screen coordinates, while the point was chosen in the view's
    // client area.
    win::ClientToScreen(window, &at);
    win::test::MouseMove(at.x, at.y);
    UpdateRulerCursors(view);
    const win::test::Image shown = win::test::ClientPixels(view->topRuler);
    const int x = view->rulerMarks[0];
    // The top ruler begins to the right of the left one, so its own x is smaller by that ruler's
    // thickness.
    EXPECT_EQ(x, 300 - gLeftRulerThickness);
    EXPECT_GT(win::test::UnlikePixels(before, shown), 10u);
    // XOR changes whatever colour lies below, so each row must differ, even where the line falls
    // on a mark.
    for (int y = 0; y < gTopRulerThickness - 2; ++y)
        EXPECT_NE(shown.At(x, y), before.At(x, y)) << "row " << y;

    at = {400, 150};
    win::ClientToScreen(window, &at);
    win::test::MouseMove(at.x, at.y);
    UpdateRulerCursors(view);
    const win::test::Image moved = win::test::ClientPixels(view->topRuler);
    // Drawing the same line a second time with XOR gives back the first pixels. The whole old
    // column is checked, marks and border included.
    for (int y = 0; y < moved.height; ++y)
        EXPECT_EQ(moved.At(x, y), before.At(x, y)) << "the old line is gone, row " << y;
    EXPECT_EQ(view->rulerMarks[0], 400 - gLeftRulerThickness);
}

TEST_F(RulersTest, TheViewsWholePaintRepaintsTheRulersAfterAZoomOrAJump)
{
    gUserUnits = 0;
    const int t = gTopRulerThickness;
    const win::test::Image first = ShowRulersAt(6);
    const std::vector<int> inchesAt6 = WholeMarks(first, t);
    ASSERT_GE(inchesAt6.size(), 2u);
    const int inch = document->staffScale;
    const struct
    {
        const char* what;
        // The second case keeps zoom 10 from the first, so the marks move without changing their
        // spacing.
        int dx, zoom;
    } cases[] = {{"zoom in", 0, 10}, {"half an inch right", inch / 2, 10}, {"zoom out", 0, 3}};
    win::test::Image before = first;
    std::vector<int> previous = inchesAt6;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetZoomAndOrigin(view, view->scrollOrigin.x + c.dx, view->scrollOrigin.y, c.zoom);
        // Only the view is invalidated: its paint brings the rulers along.
        Repaint();
        const win::test::Image after = win::test::ClientPixels(view->topRuler);
        EXPECT_GT(win::test::UnlikePixels(before, after), 10u);
        const std::vector<int> inches = WholeMarks(after, t);
        ASSERT_GE(inches.size(), 2u);
        EXPECT_NEAR(inches[1] - inches[0], inch * c.zoom / 128.0, 1.0);
        // Moved right by half an inch, the marks move left by as much.
        const double pixelsPerInch = inch * c.zoom / 128.0;
        if (c.dx)
        {
            // The first whole mark may belong to another inch after the move, so the shift is
            // taken modulo one inch. fmod keeps the sign of its first argument, hence the two
            // inches added. With 40 pixels per inch, marks at 10 and then 30 give -20 + 80 = 60,
            // and 60 mod 40 is 20, half an inch.
            const double shift = std::fmod(previous[0] - inches[0] + 2 * pixelsPerInch,
                                           pixelsPerInch);
            EXPECT_NEAR(shift, pixelsPerInch / 2, 1.5);
        }
        previous = inches;
        before = after;
    }
}

TEST_F(RulersTest, ALineScrollRepaintsOnlyTheRulerThatMoved)
{
    gUserUnits = 0;
    ShowRulersAt(10);
    // A mark on each ruler that only a repaint takes away.
    for (win::HWND ruler : {view->topRuler, view->leftRuler})
    {
        const win::HDC dc = win::GetDC(ruler);
        // Right and bottom are exclusive, so the spot covers pixels 3 to 5 and (4, 4) is its
        // centre.
        const win::RECT spot{3, 3, 6, 6};
        win::FillRect(dc, &spot, static_cast<win::HBRUSH>(win::GetStockObject(win::BLACK_BRUSH)));
        win::ReleaseDC(ruler, dc);
        ASSERT_EQ(win::test::ClientPixels(ruler).At(4, 4), 0u);
    }
    view->ScrollVertical(1);
    // Carries out the pending paint at once, so the pixels read next show the result of the
    // scroll.
    win::UpdateWindow(window);
    EXPECT_EQ(win::test::ClientPixels(view->topRuler).At(4, 4), 0u)
        << "the top ruler did not move";
    EXPECT_NE(win::test::ClientPixels(view->leftRuler).At(4, 4), 0u);
    // A whole repaint brings the top ruler back too.
    Repaint();
    EXPECT_NE(win::test::ClientPixels(view->topRuler).At(4, 4), 0u);
}

TEST_F(RulersTest, TogglingShowsAndHidesTheRulersOfEveryView)
{
    ShowRulersAt(6);
    ScoreView* other = ConstructViewCopy(AllocScoreView(), view);
    ASSERT_NE(other, nullptr);
    other->window = win::CreateWindowEx(0, kClass, "", win::WS_POPUP | win::WS_VISIBLE, 50, 50,
                                        300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other->window, nullptr);
    other->CreateRulers();
    other->ShowRulers();
    // Linked behind the test's view, the copy is reached when the toggle walks the list.
    view->nextView = other;
    for (ScoreView* v : {view, other})
    {
        ASSERT_TRUE(win::IsWindowVisible(v->topRuler));
        ASSERT_TRUE(win::IsWindowVisible(v->leftRuler));
    }
    ToggleRulersAllViews(view);
    EXPECT_EQ(gRulersShown, 0);
    EXPECT_EQ(gRulerOn, 0) << "the option is saved with the settings";
    for (ScoreView* v : {view, other})
    {
        EXPECT_FALSE(win::IsWindowVisible(v->topRuler));
        EXPECT_FALSE(win::IsWindowVisible(v->leftRuler));
    }
    ToggleRulersAllViews(view);
    EXPECT_EQ(gRulersShown, 1);
    for (ScoreView* v : {view, other})
    {
        EXPECT_TRUE(win::IsWindowVisible(v->topRuler));
        EXPECT_TRUE(win::IsWindowVisible(v->leftRuler));
    }
    // The copy is unlinked before it is destroyed, so that no view points at freed memory.
    view->nextView = nullptr;
    win::DestroyWindow(other->window);
    other->window = nullptr;
    // Taken apart in the reverse order of its making: destroyed first, then its storage freed.
    DestroyView(other);
    FreeScoreView(other);
    // The second toggle switched the option on again, and this class's own TearDown puts back only
    // the units and the view list.
    gRulerOn = 0;
}

} // namespace
