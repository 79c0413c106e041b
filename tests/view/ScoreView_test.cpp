/*
 * Checks the view's zoom levels, scroll limits, place in the view list, owner choice for new
 * objects and ring of selection grips, along with the small stacks for words and cursor positions.
 * Zoom steps and stacks are tested as plain functions, while the other tests build a score through
 * the fixture and work on its view. The home zoom, the view list and the stacks are global and
 * outlast a test, so each test that changes them has to leave them usable for the next.
 */
#include "ViewFixture.h"

#include "model/Staff.h"
#include "render/SelectionGrip.h"
#include "view/ObjectLocator.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(ZoomSteps, ZoomingInPassesTheLevels)
{
    std::vector<int> seen;
    // The loop ends only because each step raises the level. From 14 on a step adds half the
    // level, and an odd result moves one further: 14 + 7 = 21 gives 22, 22 + 11 = 33 gives 34.
    // From 118 the sum passes the maximum and stops at 128.
    for (int z = 2; z < ScoreView::kMaxZoom;)
    {
        z = NextZoomLevel(z, 1, false, false);
        seen.push_back(z);
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 5, 6, 8, 10, 12, 14, 22, 34, 52, 78, 118, 128}));
}

TEST(ZoomSteps, StepsOutAndWithKeys)
{
    // Outward the same rule goes the other way: 14 - 7 = 7 is odd and becomes 6. With Ctrl, 20
    // adds 5 in place of 10, and 25 becomes 26. A step of one cannot be halved, so 4 still goes to
    // 5.
    const struct
    {
        const char* name;
        int zoom, direction;
        bool alt, ctrl;
        int want;
    } cases[] = {
        {"out at the least level", 2, -1, false, false, 2},
        {"in at the most", 128, 1, false, false, 128},
        {"out from 128", 128, -1, false, false, 64},
        {"out from 8", 8, -1, false, false, 6},
        {"out below 8", 6, -1, false, false, 5},
        {"Alt keeps steps of two", 40, 1, true, false, 42},
        {"Ctrl halves the step", 20, 1, false, true, 26},
        {"Ctrl on a single step", 4, 1, false, true, 5},
        {"odd result moves on outward", 14, -1, false, false, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextZoomLevel(c.zoom, c.direction, c.alt, c.ctrl), c.want);
    }
}

class ScoreViewTest : public ViewFixture
{
  protected:
    void TearDown() override
    {
        // The home zoom is a global that new views read, so a changed value would reach later
        // tests.
        gHomeZoom = 5;
        ViewFixture::TearDown();
    }
};

TEST_F(ScoreViewTest, NewViewsStartAtTheHomeZoom)
{
    const struct
    {
        int home, want;
    } cases[] = {{3, 5}, {9, 9}, {500, 128}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.home);
        // Set before the score is made, because the view takes its zoom when it is built. A home
        // zoom below 5 is raised to 5 and one above 128 lowered to 128.
        gHomeZoom = c.home;
        ASSERT_NE(MakeScore(2, 4, 2, 8), nullptr);
        EXPECT_EQ(view->zoom, c.want);
        EXPECT_EQ(view->previousZoom, c.want);
        EXPECT_EQ(view->voiceMask, 0);
        EXPECT_EQ(view->visibleVoiceMask, 0);
        Reset();
    }
}

TEST_F(ScoreViewTest, ZoomIsClampedAndRaisedForSmallStaves)
{
    ASSERT_NE(MakeScore(2, 4, 2, 8), nullptr);
    view->zoom = 12;
    SetZoomAndOrigin(view, -40000, -30000, 1);
    EXPECT_EQ(view->zoom, 2);
    EXPECT_EQ(view->previousZoom, 12);
    EXPECT_EQ(view->scrollOrigin.x, ScoreView::kScrollOriginLimit);
    EXPECT_EQ(view->scrollOrigin.y, -30000);
    SetZoomAndOrigin(view, -30720, -30720, 400);
    EXPECT_EQ(view->zoom, 128);

    document->StaffAt(2)->sizePercent = 50;
    SetZoomAndOrigin(view, -30720, -30720, 2);
    EXPECT_EQ(view->zoom, 4) << "a staff at 50 % needs level 4";
    // Hiding is stored per system, so the small staff has to be hidden in both the system of
    // measure 1 and that of measure 5 before it stops raising the least level.
    SystemHolding(1)->staffFlags[2] |= ScoreSystem::kHiddenStaff;
    SystemHolding(5)->staffFlags[2] |= ScoreSystem::kHiddenStaff;
    SetZoomAndOrigin(view, -30720, -30720, 2);
    EXPECT_EQ(view->zoom, 2) << "hidden staves do not count";
}

TEST_F(ScoreViewTest, OwnerKindForNewObjects)
{
    ASSERT_NE(MakeScore(2, 4, 2, 8), nullptr);
    view->ownership = OwnerKindOf::StaffMeasure;
    view->location.page = &document->leftMasterPage;
    EXPECT_EQ(ScoreView::OwnerKindForNewObjects(view), OwnerKindOf::Page);
    view->location.page = &document->firstPage;
    EXPECT_EQ(ScoreView::OwnerKindForNewObjects(view), OwnerKindOf::StaffMeasure);
    view->ownership = OwnerKindOf::Page;
    EXPECT_EQ(ScoreView::OwnerKindForNewObjects(view), OwnerKindOf::Page);
    // The scroll view's own page overrides the ownership, which is still Page here, just as a
    // master page overrides it the other way above.
    view->scrollView = 1;
    view->location.page = &view->scrollPage;
    EXPECT_EQ(ScoreView::OwnerKindForNewObjects(view), OwnerKindOf::StaffMeasure);
}

TEST_F(ScoreViewTest, FirstHiddenStaff)
{
    ASSERT_NE(MakeScore(3, 4, 2, 8), nullptr);
    SetViewLocation(view, 1, 1);
    EXPECT_EQ(ScoreView::FirstHiddenStaff(view), 0);
    // Staff 3 is hidden first, so the answer 2 shows that the lowest staff number counts and not
    // the order of hiding. Staves start at 1, which leaves 0 for none.
    view->location.system->staffFlags[3] |= ScoreSystem::kHiddenStaff;
    view->location.system->staffFlags[2] |= ScoreSystem::kHiddenStaff;
    EXPECT_EQ(ScoreView::FirstHiddenStaff(view), 2);
}

TEST_F(ScoreViewTest, ViewsLeaveTheListWhenDestroyed)
{
    ASSERT_NE(MakeScore(2, 4, 2, 8), nullptr);
    ScoreView* second = ConstructViewCopy(AllocScoreView(), view);
    ASSERT_NE(second, nullptr);
    view->nextView = second;
    gViewList = view;
    // Destroying takes the view out of the list but leaves its memory, which FreeScoreView
    // releases afterwards; the order cannot be turned round.
    DestroyView(second);
    EXPECT_EQ(view->nextView, nullptr);
    EXPECT_EQ(gViewList, view);
    FreeScoreView(second);
    DestroyView(view);
    EXPECT_EQ(gViewList, nullptr);
    FreeScoreView(view);
    // Keeps the fixture from using the view that was just freed.
    view = nullptr;
}

TEST(SavedStacks, SixDeepAndAFullPushIsLost)
{
    for (int i = 1; i <= 7; ++i)
        PushSavedWord(static_cast<std::uint16_t>(i));
    // The seventh push is dropped and does not push out the oldest, so 6 comes first. An empty
    // stack gives 0, the same as a stored 0 would.
    for (int want : {6, 5, 4, 3, 2, 1, 0})
        EXPECT_EQ(PopSavedWord(), want);
    EXPECT_EQ(PopSavedWord(), 0);

    PopCursorPos(1);
    for (int i = 1; i <= 7; ++i)
    {
        win::SetCursorPos(10 * i, 20 * i);
        PushCursorPos();
    }
    for (int i = 6; i >= 1; --i)
    {
        SCOPED_TRACE(i);
        // Moves the cursor away, so that the position read below can only come from the pop.
        win::SetCursorPos(0, 0);
        PopCursorPos(0);
        win::POINT at{};
        win::GetCursorPos(&at);
        EXPECT_EQ(at.x, 10 * i);
        EXPECT_EQ(at.y, 20 * i);
    }
    win::SetCursorPos(3, 4);
    PopCursorPos(0);
    win::POINT at{};
    win::GetCursorPos(&at);
    EXPECT_EQ(at.x, 3) << "the seventh pop does nothing";
}

TEST_F(ScoreViewTest, LocatorsOfTheView)
{
    ASSERT_NE(MakeScore(3, 4, 2, 16), nullptr);
    SetViewLocation(view, 3, 12);
    ObjectLocator locator;
    ObjectLocator::AtViewLocation(&locator, view);
    EXPECT_EQ(locator.staffIndex, 3);
    EXPECT_EQ(locator.measureIndex, 12);
    EXPECT_EQ(locator.object, nullptr);
    EXPECT_EQ(locator.objectType, 0);

}

TEST_F(ScoreViewTest, GripChainsStandInTheRingInTheOrderTheyWereAddedThroughRemovals)
{
    ASSERT_NE(MakeScore(2, 4, 2, 8), nullptr);
    ScoreObject* objects[4] = {};
    for (int i = 0; i < 4; ++i)
        objects[i] = document->StaffAt(1)->MeasureAt(i + 1);
    const auto chainOf = [&](ScoreObject* object, int length)
    {
        SelectionGrip* head = nullptr;
        SelectionGrip* previous = nullptr;
        for (int i = 0; i < length; ++i)
        {
            const win::POINT at{i * 100, 0};
            previous = ConstructChainedGrip(view, kGripPoint, object, &at, 0, 0, previous);
            if (!head)
                head = previous;
        }
        return head;
    };
    // Ring entries, then every grip of each entry's chain.
    const auto owners = [&](bool chains)
    {
        std::vector<int> out;
        // The ring links only the heads of chains; the other grips hang on next. The walk stops at
        // ringEnd, a marker inside the view that stands for no object.
        for (SelectionGrip* e = ScoreView::FirstGrip(view); e && e != &view->ringEnd;
             e = e->ringNext)
            for (SelectionGrip* g = e; g; g = chains ? g->next : nullptr)
            {
                int index = -1;
                for (int i = 0; i < 4; ++i)
                    if (g->object == objects[i])
                        index = i;
                out.push_back(index);
            }
        return out;
    };

    EXPECT_EQ(ScoreView::FirstGrip(view), &view->ringEnd) << "an empty ring is head -> end";
    AddGripChain(view, chainOf(objects[0], 2));
    AddGripChain(view, chainOf(objects[1], 1));
    EXPECT_EQ(owners(false), (std::vector<int>{0, 1}));
    EXPECT_EQ(owners(true), (std::vector<int>{0, 0, 1}));
    // A chain grown after it was added stays with its head.
    SelectionGrip* grown = ScoreView::FindObjectGrip(view, objects[1]);
    const win::POINT at{0, 0};
    // Passing the head as the previous grip extends its chain without touching the ring.
    ConstructChainedGrip(view, kGripPoint, objects[1], &at, 0, 0, grown);
    AddGripChain(view, chainOf(objects[2], 1));
    EXPECT_EQ(owners(true), (std::vector<int>{0, 0, 1, 1, 2}));

    // A removed entry leaves its neighbours joined; the next chain goes last.
    SelectionGrip* middle = ScoreView::FindObjectGrip(view, objects[1]);
    // The entry is unlinked before it is freed, so the ring never points to freed grips. Freeing
    // takes the whole chain, so both grips of object 1 go.
    UnlinkGrip(middle);
    EXPECT_NE(middle->flags & kGripUnlinked, 0);
    FreeGripChain(middle);
    AddGripChain(view, chainOf(objects[3], 2));
    EXPECT_EQ(owners(true), (std::vector<int>{0, 0, 2, 3, 3}));
    EXPECT_EQ(view->ringEnd.ringPrevious, ScoreView::FindObjectGrip(view, objects[3]));

    // The ring head is never unlinked nor freed.
    UnlinkGrip(&view->ringHead);
    FreeGripChain(&view->ringHead);
    EXPECT_EQ(owners(false), (std::vector<int>{0, 2, 3}));
}

} // namespace
