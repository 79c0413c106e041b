// Guide lines in a shown view: a double click on a ruler places one at the
// mouse as one undo step, the view shows it in cyan while a metafile
// picture leaves it out, and its grip band, drop and cursor follow its
// orientation.
#include "ViewWindowFixture.h"

#include "model/DocumentPool.h"
#include "model/UndoRecord.h"
#include "render/SelectionGrip.h"
#include "notes/BeamGroupObject.h"
#include "shell/ProgramCursors.h"
#include "signs/GuideLineObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// True for nearly pure cyan: red, the low byte of a COLORREF, below 0x40, with green and blue both
// above 0xC0. The margins accept slightly blended pixels; 0xFFFF00 passes, while white (0xFFFFFF)
// fails on its red.
bool IsGuideCyan(win::COLORREF c)
{
    return (c & 0xFF) < 0x40 && ((c >> 8) & 0xFF) > 0xC0 && ((c >> 16) & 0xFF) > 0xC0;
}

// Puts real system cursors into the two global sizing cursors for each test and restores the old
// handles afterwards, so a test can compare the current cursor with them.
class GuideLinesTest : public ViewWindowFixture
{
  protected:
    void SetUp() override
    {
        ViewWindowFixture::SetUp();
        cursors_[0] = gSizeNSCursor;
        cursors_[1] = gSizeWECursor;
        gSizeNSCursor = win::LoadCursor(nullptr, win::IDC_SIZENS);
        gSizeWECursor = win::LoadCursor(nullptr, win::IDC_SIZEWE);
    }
    void TearDown() override
    {
        gSizeNSCursor = cursors_[0];
        gSizeWECursor = cursors_[1];
        // The ruler test points this global at its view, so it is cleared before the base
        // fixture's teardown and does not outlive the test.
        gViewList = nullptr;
        ViewWindowFixture::TearDown();
    }

    // Collects the current page's guides in list order, so the newest comes first; without a page
    // the result is empty.
    std::vector<GuideLineObject*> Guides() const
    {
        std::vector<GuideLineObject*> found;
        for (ScoreObject* o = view->location.page ? view->location.page->FirstAttached() : nullptr;
             o; o = o->next)
            if (o->typeId == ObjectType::GuideLine)
                found.push_back(static_cast<GuideLineObject*>(o));
        return found;
    }

    // The handles saved by SetUp: north-south at 0, west-east at 1.
    win::HCURSOR cursors_[2] = {};
};

TEST_F(GuideLinesTest, ADoubleClickOnARulerPlacesAGuideAtTheMouseShownInCyanButNotInAPicture)
{
    ShowScore(1, 8, 6, 600, 400);
    gViewList = view;
    view->CreateRulers();
    view->ShowRulers();
    ASSERT_NE(view->leftRuler, nullptr);
    ASSERT_NE(view->topRuler, nullptr);
    Repaint();
    win::RECT client{};
    win::GetClientRect(window, &client);
    const win::POINT mouse{client.right / 3, client.bottom / 2};
    // Taken once, before the first guide. The loop takes no snapshot itself, so the undo checks at
    // the end rely on what the double clicks record.
    ScoreDocument::TakeUndoSnapshot(document);
    struct Case
    {
        const char* name;
        bool fromLeft;
    };
    for (const Case c : {Case{"left ruler: horizontal", true}, Case{"top ruler: vertical", false}})
    {
        SCOPED_TRACE(c.name);
        const std::size_t before = Guides().size();
        win::POINT screen = mouse;
        win::ClientToScreen(window, &screen);
        // The double click below is sent with a zero lParam and so carries no position; the
        // guide's place has to come from the real cursor, which is set in screen coordinates.
        win::SetCursorPos(screen.x, screen.y);
        win::SendMessage(c.fromLeft ? view->leftRuler : view->topRuler, win::WM_LBUTTONDBLCLK, 0,
                         0);
        const std::vector<GuideLineObject*> guides = Guides();
        ASSERT_EQ(guides.size(), before + 1);
        ASSERT_NE(document->pool->undoChain, nullptr);
        EXPECT_EQ(document->pool->undoChain->code1, 25);
        // A page keeps its newest object first.
        const GuideLineObject* guide = guides.front();
        EXPECT_EQ(guide->IsVertical(), !c.fromLeft);
        win::POINT page = mouse;
        ASSERT_TRUE(ViewDPtoLP(view, &page, 1));
        // A horizontal guide stores a page y and a vertical one a page x, hence the choice of
        // coordinate to compare.
        EXPECT_NEAR(guide->position, c.fromLeft ? page.y : page.x, view->pixelHeight);

        // Across the whole window along the mouse's row or column.
        const win::test::Image shown = Repaint();
        // VELMORA_GUIDE_PNG=path keeps the view's picture with both guides.
        if (const char* path = std::getenv("VELMORA_GUIDE_PNG"); path && !c.fromLeft)
            win::test::WritePng(shown, path);
        const int length = c.fromLeft ? shown.width : shown.height;
        int cyan = 0;
        for (int i = 0; i < length; ++i)
        {
            bool hit = false;
            // Looks one pixel to each side of the expected line, to absorb rounding between page
            // and device units. Stopping at the first hit counts each column or row at most once.
            for (int d = -1; d <= 1 && !hit; ++d)
                hit = c.fromLeft ? IsGuideCyan(shown.At(i, mouse.y + d))
                                 : IsGuideCyan(shown.At(mouse.x + d, i));
            cyan += hit;
        }
        // More than three quarters must be cyan, so a row of 600 pixels needs at least 451; the
        // rest may be covered by other drawing.
        EXPECT_GT(cyan, length * 3 / 4);
    }

    // An old-style metafile picture of the page leaves guides out.
    gDrawingOldMetafile = 1;
    // Both guides are still on the page here, so a count of zero means they were skipped, not
    // missing. The flag is cleared straight after the repaint so that later painting is
    // unaffected.
    const win::test::Image picture = Repaint();
    gDrawingOldMetafile = 0;
    int cyan = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            cyan += IsGuideCyan(picture.At(x, y));
    EXPECT_EQ(cyan, 0);

    // Each guide was one undo step; the scroll view places none.
    Undo(document, view, false);
    EXPECT_EQ(Guides().size(), 1u);
    Undo(document, view, false);
    EXPECT_TRUE(Guides().empty());
    view->scrollView = 1;
    // Must both return null and, as the last check shows, leave nothing attached to the page.
    EXPECT_EQ(CreateGuideLineAtCursor(view, 1), nullptr);
    view->scrollView = 0;
    EXPECT_TRUE(Guides().empty());
}

TEST_F(GuideLinesTest, TheGripBandDropAndCursorFollowTheOrientation)
{
    ShowScore(1, 4, 6, 600, 400);
    ScorePage* page = view->location.page;
    ASSERT_NE(page, nullptr);
    const win::RECT area = view->visibleArea;
    const int x = (area.left + area.right) / 2;
    const int y = (area.top + area.bottom) / 2;
    struct Case
    {
        const char* name;
        std::uint16_t orientation;
        int position;
    };
    // Only orientation 0 is expected to be vertical; 9 shows that a nonzero value other than 1
    // also acts as horizontal.
    const Case cases[] = {{"horizontal", 1, y}, {"vertical", 0, x}, {"orientation 9", 9, y}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* guide =
            static_cast<GuideLineObject*>(document->CreateObject(ObjectType::GuideLine));
        ASSERT_NE(guide, nullptr);
        guide->orientation = c.orientation;
        guide->position = static_cast<std::int16_t>(c.position);
        page->Attach(guide);
        SelectionGrip* grip = guide->MakeGrips(view);
        ASSERT_NE(grip, nullptr);
        const bool vertical = c.orientation == 0;
        // Three device pixels to each side of the line, the whole view along it.
        const int band = 3 * (vertical ? view->pixelWidth : view->pixelHeight);
        const win::RECT r = grip->bounds;
        // The bounds span the band on both sides of the line: with a pixel height of 10 units, the
        // band is 30 and the bounds are 60 high.
        EXPECT_EQ(vertical ? r.right - r.left : r.bottom - r.top, 2 * band);
        EXPECT_EQ(vertical ? r.bottom - r.top : r.right - r.left,
                  vertical ? area.bottom - area.top : area.right - area.left);
        EXPECT_EQ(vertical ? grip->point.x : grip->point.y, c.position);

        guide->SetCursor(reinterpret_cast<ObjectValue>(view), 0);
        EXPECT_EQ(win::GetCursor(), vertical ? gSizeWECursor : gSizeNSCursor);

        // The two parts differ in size and sign, so using the wrong axis would show: a horizontal
        // guide must move by -64, a vertical one by 96.
        const win::POINT delta{96, -64};
        OffsetGrip(grip, &delta);
        ASSERT_EQ(guide->DropAt(grip, 0), 1);
        EXPECT_EQ(guide->position, c.position + (vertical ? delta.x : delta.y));
        // The drop changes the position alone; an orientation of 9 stays 9 and is not turned into
        // 1.
        EXPECT_EQ(guide->orientation, c.orientation);
    }
}

} // namespace
