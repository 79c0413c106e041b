// The view's common editing handler: its message results, taking the focus
// at a grip, drag steps with their direction constraints, and giving the
// focus back to the view's marquee.
#include "midi/PlayerServices.h"
#include "model/ObjectChains.h"
#include "model/StaffMeasure.h"
#include "render/SelectionGrip.h"
#include "shell/Options.h"
#include "signs/ClefCommands.h"
#include "tests/view/ViewFixture.h"
#include "view/DragOutline.h"
#include "view/EditMouseHandler.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// One square grip at its point; records what the handler asks of it.
class DragProbe final : public ScoreObject
{
  public:
    DragProbe(win::POINT point, std::uint16_t gripFlags)
        : ScoreObject(ObjectType::Line), at(point), flags(gripFlags)
    {
    }
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::StaffMeasure; }
    SelectionGrip* MakeGrips(ScoreView* view) override
    {
        SelectionGrip* grip = ConstructGripQuiet(view, kGripSquare, this, &at);
        if (grip)
            grip->flags |= flags;
        return grip;
    }
    void BeginDrag(SelectionGrip*) override { ++begun; }
    void DragGrip(SelectionGrip*, SelectionGrip*, const win::POINT* offset) override
    {
        steps.push_back(*offset);
        at.x += offset->x;
        at.y += offset->y;
    }
    int DropAt(SelectionGrip*, ObjectValue) override
    {
        ++dropped;
        return 0;
    }

    win::POINT at;
    std::uint16_t flags;
    int begun = 0;
    int dropped = 0;
    std::vector<win::POINT> steps;
};

class EditMouseHandlerTest : public ViewFixture
{
  protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        gripSize_ = gGripSize;
        gGripSize = 4;
        ASSERT_NE(MakeScore(2, 4, 3, 20), nullptr);
        for (ScorePage* page : Pages())
            PlaceSystemsOnPage(page, view);
        view->layoutPage = &document->firstPage;
        view->location.page = view->layoutPage;
        SetViewLocation(view, 1, 1);
    }
    void TearDown() override
    {
        win::test::KeyUp(win::VK_CONTROL);
        win::test::KeyUp(win::VK_SHIFT);
        gGripSize = gripSize_;
        gPlayerBusy = 0;
        ViewFixture::TearDown();
    }

    // The probe in the first measure's cell, the ring built, the mouse on
    // the probe's grip and a press there.
    void PressOn(DragProbe* probe)
    {
        ScoreSystem* system = document->firstPage.firstSystem;
        document->StaffAt(1)->MeasureAt(system->firstMeasure)->Attach(probe);
        ScoreView::BuildPageGrips(view, 0);
        view->insertionPoint = probe->at;
        EXPECT_EQ(EditMouseHandler(view, nullptr, kViewClickMessage, win::MK_LBUTTON, 0), 1);
    }
    int MoveTo(win::POINT p, win::WPARAM buttons = win::MK_LBUTTON)
    {
        view->insertionPoint = p;
        return EditMouseHandler(view, nullptr, win::WM_MOUSEMOVE, buttons, 0);
    }

  private:
    int gripSize_ = 0;
};

TEST_F(EditMouseHandlerTest, MessagesGiveTheirResults)
{
    EXPECT_EQ(EditMouseHandler(view, nullptr, win::WM_SYSKEYDOWN, 'A', 0), 0);
    EXPECT_EQ(EditMouseHandler(view, nullptr, win::WM_KEYUP, 'A', 0), 1);
    EXPECT_EQ(EditMouseHandler(view, nullptr, win::WM_KEYDOWN, 'A', 0), 0);
    EXPECT_EQ(EditMouseHandler(view, nullptr, win::WM_KEYDOWN, win::VK_SHIFT, 0), 1);
    gPlayerBusy = 1;
    EXPECT_EQ(EditMouseHandler(view, nullptr, win::WM_KEYUP, 'A', 0), 0) << "nothing while playing";
}

TEST_F(EditMouseHandlerTest, APressDragAndReleaseMoveTheObjectAndAClickElsewhereDropsIt)
{
    ScoreSystem* system = document->firstPage.firstSystem;
    DragProbe probe({600, system->y}, 0);
    PressOn(&probe);
    ASSERT_NE(view->focusGrip, nullptr);
    EXPECT_EQ(view->focusGrip->object, &probe);
    EXPECT_EQ(view->dragging, 2) << "the press starts a grip drag";
    EXPECT_EQ(probe.begun, 1);

    EXPECT_EQ(MoveTo({650, system->y + 30}), 1);
    ASSERT_EQ(probe.steps.size(), 1u);
    EXPECT_EQ(probe.steps[0].x, 50);
    EXPECT_EQ(probe.steps[0].y, 30);
    MoveTo({660, system->y + 30});
    ASSERT_EQ(probe.steps.size(), 2u);
    EXPECT_EQ(probe.steps[1].x, 10) << "each step is measured from the last";

    EXPECT_EQ(EditMouseHandler(view, nullptr, win::WM_LBUTTONUP, 0, 0), 1);
    EXPECT_EQ(view->dragging, 1) << "released, the object stays focused";
    MoveTo({900, system->y}, 0);
    EXPECT_EQ(probe.steps.size(), 2u) << "no step without the button";

    // A press away from every grip finishes the drag.
    view->insertionPoint = {-30000, -30000};
    EditMouseHandler(view, nullptr, kViewClickMessage, win::MK_LBUTTON, 0);
    EXPECT_EQ(probe.dropped, 1);
    EXPECT_EQ(view->dragging, 0);
    EXPECT_EQ(view->focusGrip, view->ownMarqueeGrip) << "the focus is back on the marquee";
    UnlinkObject(&probe);
}

TEST_F(EditMouseHandlerTest, ConstrainedDragsMoveThePointerUnlessTheHandleKeepsIt)
{
    struct Case
    {
        const char* what;
        std::uint16_t flags;
        int key;
        win::POINT offset;  // applied to the object
        win::POINT pointer; // where the pointer ends, from the grip
    };
    // The mouse moves by (40, 24) from the grip.
    const Case cases[] = {
        {"free", 0, 0, {40, 24}, {40, 24}},
        {"horizontal only", kGripHorizontalOnly, 0, {40, 0}, {40, 0}},
        {"horizontal, pointer stays", kGripHorizontalOnly | kGripPointerStays, 0, {40, 0}, {40, 24}},
        {"horizontal, Ctrl lifts it", kGripHorizontalOnly, win::VK_CONTROL, {40, 24}, {40, 24}},
        {"vertical only", kGripVerticalOnly, 0, {0, 24}, {0, 24}},
        {"vertical, pointer stays", kGripVerticalOnly | kGripPointerStays, 0, {0, 24}, {40, 24}},
        {"diagonal", kGripDiagonal, 0, {0, 0}, {40, 40}},
        {"diagonal, pointer stays", kGripDiagonal | kGripPointerStays, 0, {0, 0}, {40, 24}},
    };
    ScoreSystem* system = document->firstPage.firstSystem;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DragProbe probe({600, system->y}, c.flags);
        PressOn(&probe);
        ASSERT_EQ(view->dragging, 2);
        const win::POINT grip = probe.at;
        if (c.key)
            win::test::KeyDown(c.key);
        MoveTo({grip.x + 40, grip.y + 24});
        if (c.key)
            win::test::KeyUp(c.key);
        const win::POINT moved =
            probe.steps.empty() ? win::POINT{0, 0} : probe.steps.front();
        EXPECT_EQ(moved.x, c.offset.x);
        EXPECT_EQ(moved.y, c.offset.y);
        EXPECT_EQ(view->insertionPoint.x - grip.x, c.pointer.x);
        EXPECT_EQ(view->insertionPoint.y - grip.y, c.pointer.y);
        EXPECT_EQ(view->mousePoint.x, view->insertionPoint.x) << "the next step starts here";
        EXPECT_EQ(view->mousePoint.y, view->insertionPoint.y);
        ScoreView::EndDragAndFinish(view);
        UnlinkObject(&probe);
    }
}

} // namespace
