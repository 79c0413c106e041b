// The view's common editing handler: its message results, taking the focus
// at a grip, drag steps with their direction constraints, and giving the
// focus back to the view's marquee.
#include "midi/PlayerServices.h"
#include "notes/AccentObject.h"
#include "notes/AccidentalObject.h"
#include "notes/RestObject.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/TempoMarkObject.h"
#include "signs/HairpinObject.h"
#include "model/ObjectChains.h"
#include "model/BcdNumbers.h"
#include "model/MeasureColumn.h"
#include "model/PrototypeTable.h"
#include "model/StaffMeasure.h"
#include "shell/StatusBar.h"
#include "shell/UserInterfaceServices.h"
#include "render/SelectionGrip.h"
#include "render/ViewDevice.h"
#include "signs/ToolServices.h"
#include "view/MarqueeObject.h"
#include "view/ZoomMarqueeObject.h"
#include "win/gdi.h"
#include "win/gdi_test.h"
#include "shell/Options.h"
#include "signs/ClefCommands.h"
#include "tests/view/OpenViewList.h"
#include "tests/view/ViewFixture.h"
#include "model/TextBearingObject.h"
#include "text/LineObject.h"
#include "view/ToolActivation.h"
#include "view/ViewLocation.h"
#include "view/DescribeSelection.h"
#include "view/DragOutline.h"
#include "view/EditMouseHandler.h"
#include "view/HoverFeedback.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// One square grip at its point; records what the handler asks of it.
class DragProbe final : public ScoreObject
{
  public:
    // The point is both where the grip is built and where the object stands. The flags are kept
    // aside until MakeGrips adds them to the grip, so a test picks a direction constraint through
    // the constructor.
    DragProbe(win::POINT point, std::uint16_t gripFlags)
        : ScoreObject(ObjectType::Line), at(point), flags(gripFlags)
    {
    }
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    // No anchored position here. OwnedProbe further down returns one, because the owner line test
    // works with its dy.
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::StaffMeasure; }
    // The extra flags are ORed on after construction, so whatever flags the new grip already
    // carries are kept. A null grip is passed on to the caller untouched.
    SelectionGrip* MakeGrips(ScoreView* view) override
    {
        SelectionGrip* grip = ConstructGripQuiet(view, kGripSquare, this, &at);
        if (grip)
            grip->flags |= flags;
        return grip;
    }
    void BeginDrag(SelectionGrip*) override { ++begun; }
    // Read from the field at each call, so a test can press on the probe as an ordinary object and
    // turn it into a spanner in the middle of the drag.
    int IsSpanner() override { return spanner ? 1 : 0; }
    // Records the raw offset and then moves the object by it. The offsets must therefore be
    // relative to the previous step: steps of 50, 50 and 60 take an object from 600 to 760.
    void DragGrip(SelectionGrip*, SelectionGrip* active, const win::POINT* offset) override
    {
        steps.push_back(*offset);
        at.x += offset->x;
        at.y += offset->y;
        // As a spanner's step that moves its grip does.
        if (movesGrip && active)
            OffsetGrip(active, offset);
    }
    // Counts the drops so that a test can tell a finished drag, which calls this, from a mere
    // release of the button, after which the object keeps the focus.
    int DropAt(SelectionGrip*, ObjectValue) override
    {
        ++dropped;
        return 0;
    }

    win::POINT at;
    std::uint16_t flags;
    bool spanner = false;
    bool movesGrip = false;
    int begun = 0;
    int dropped = 0;
    std::vector<win::POINT> steps;
};

// Common ground for the handler tests: a view on the first page that is also in the open views'
// list, with a fixed grip size. Tests change global state such as keys, the player flag and the
// grip size, and TearDown puts it back.
class EditMouseHandlerTest : public ViewFixture
{
  protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // The grip size is a global that outlives the test, so the old value is saved before it is
        // overwritten and TearDown restores it.
        gripSize_ = gGripSize;
        gGripSize = 4;
        // A fatal failure inside a helper returns only from that helper. The wrapper makes SetUp
        // stop here as well, so that no view is opened after a failed construction.
        ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
        openViews_.Open(view);
    }
    void TearDown() override
    {
        openViews_.Close();
        win::test::KeyUp(win::VK_CONTROL);
        win::test::KeyUp(win::VK_SHIFT);
        gGripSize = gripSize_;
        // MessagesGiveTheirResults leaves the flag at 1 and relies on this reset. Without it the
        // handler would still take the player as busy in the tests that follow.
        gPlayerBusy = 0;
        ViewFixture::TearDown();
    }
    OpenViewList openViews_;

    // The probe in the first measure's cell, the ring built, the mouse on
    // the probe's grip and a press there.
    void PressOn(DragProbe* probe)
    {
        ScoreSystem* system = document->firstPage.firstSystem;
        // The probe is usually a local of the test, and this puts it into the document's cell.
        // Each caller must unlink it before it goes out of scope. Attaching comes before the grips
        // are built, so that the ring includes the probe's grip.
        document->StaffAt(1)->MeasureAt(system->firstMeasure)->Attach(probe);
        ScoreView::BuildPageGrips(view, 0);
        // The tests hand the handler its position through insertionPoint and leave the last
        // message parameter at 0. The point must be set before the message is sent.
        view->insertionPoint = probe->at;
        EXPECT_EQ(EditMouseHandler(view, nullptr, kViewClickMessage, win::MK_LBUTTON, 0), 1);
    }
    // Moves with the left button held unless told otherwise, which makes a drag step. Passing 0
    // for the buttons gives a plain hover. The handler's own result is returned.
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
    // The same key-up gave 1 a few lines above, so the 0 expected next can come only from the busy
    // player. TearDown clears the flag.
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
    // As these tests use it, dragging is 2 while a handle follows the mouse, 1 when the object is
    // merely focused after the release, and 0 once the drag is finished and the focus has gone
    // back to the marquee.
    EXPECT_EQ(view->dragging, 2) << "the press starts a grip drag";
    EXPECT_EQ(probe.begun, 1);

    EXPECT_EQ(MoveTo({650, system->y + 30}), 1);
    ASSERT_EQ(probe.steps.size(), 1u);
    EXPECT_EQ(probe.steps[0].x, 50);
    EXPECT_EQ(probe.steps[0].y, 30);
    // The status bar reads out the handle's place from the page's corner.
    char x[32] = {};
    char y[32] = {};
    // The expected text goes through the same number formatter as the handler's place, so the
    // check is about the origin of the coordinates and the layout of the pane, not about how a
    // number is formatted.
    FormatFixed128(static_cast<std::int16_t>(view->activeGrip->pagePoint.x + 30720), x, sizeof x);
    FormatFixed128(static_cast<std::int16_t>(view->activeGrip->pagePoint.y + 30720), y, sizeof y);
    EXPECT_EQ(std::string(LastStatusText(2)), std::string("  ") + x + " . " + y);
    // From 650 to 660 is a step of 10. Measured from the grip's first place at 600 it would be 60,
    // which is the mistake this second move would reveal.
    MoveTo({660, system->y + 30});
    ASSERT_EQ(probe.steps.size(), 2u);
    EXPECT_EQ(probe.steps[1].x, 10) << "each step is measured from the last";

    EXPECT_EQ(EditMouseHandler(view, nullptr, win::WM_LBUTTONUP, 0, 0), 1);
    EXPECT_EQ(view->dragging, 1) << "released, the object stays focused";
    // The button state comes from the message, so a move with 0 must leave the two recorded steps
    // as they are although the point has changed a good deal.
    MoveTo({900, system->y}, 0);
    EXPECT_EQ(probe.steps.size(), 2u) << "no step without the button";

    // A press away from every grip finishes the drag.
    view->insertionPoint = {-30000, -30000};
    // This press must miss all grips of the page. It is what calls DropAt, once, and hands the
    // focus to the view's own marquee; the release before it did neither.
    EditMouseHandler(view, nullptr, kViewClickMessage, win::MK_LBUTTON, 0);
    EXPECT_EQ(probe.dropped, 1);
    EXPECT_EQ(view->dragging, 0);
    EXPECT_EQ(view->focusGrip, view->ownMarqueeGrip) << "the focus is back on the marquee";
    UnlinkObject(&probe);
}

// Every step counts from where the pointer was at the step before, also
// for a spanner, whose grips are drawn and moved from their own place.
TEST_F(EditMouseHandlerTest, DragStepsFollowThePointerWhateverTheStepMoves)
{
    ScoreSystem* system = document->firstPage.firstSystem;
    const struct
    {
        const char* name;
        bool spanner;
        bool movesGrip;
    } cases[] = {
        {"a spanner", true, false},
        {"a spanner whose step moves its grip", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new probe for each case, so that the recorded steps and the position start afresh and
        // the index checks below hold for both rounds.
        DragProbe probe({600, system->y}, 0);
        probe.movesGrip = c.movesGrip;
        PressOn(&probe);
        ASSERT_EQ(view->dragging, 2);
        // Its grip is drawn from the grip's own place from now on.
        probe.spanner = c.spanner;
        // Counted from the step before, the offsets are 50, 50 and 60, together 160, which takes
        // the object from 600 to 760. Counted from a grip that stays at 600 they would be 50, 100
        // and 160, and the object would run ahead of the pointer.
        for (int x : {650, 700, 760})
            MoveTo({x, system->y});
        ASSERT_EQ(probe.steps.size(), 3u);
        EXPECT_EQ(probe.steps[0].x, 50);
        EXPECT_EQ(probe.steps[1].x, 50);
        EXPECT_EQ(probe.steps[2].x, 60);
        EXPECT_EQ(probe.at.x, 760) << "the object went as far as the pointer";
        EditMouseHandler(view, nullptr, win::WM_LBUTTONUP, 0, 0);
        // The press on empty paper finishes the drag while the probe is still alive, so the view
        // does not go into the next round focused on an object that is about to be unlinked and
        // destroyed.
        view->insertionPoint = {-30000, -30000};
        EditMouseHandler(view, nullptr, kViewClickMessage, win::MK_LBUTTON, 0);
        UnlinkObject(&probe);
    }
}

// Each row makes one drag step of the same size with other grip flags, and compares what the
// object was given with where the pointer ended. The two differ when the handle leaves the pointer
// alone.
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
        // A copy, because probe.at moves with the step and the pointer is compared with the grip's
        // first place afterwards.
        const win::POINT grip = probe.at;
        // The key goes down only after the press and comes up right after the move, so it bears on
        // the drag step alone and not on the click or the next row.
        if (c.key)
            win::test::KeyDown(c.key);
        MoveTo({grip.x + 40, grip.y + 24});
        if (c.key)
            win::test::KeyUp(c.key);
        // The handler may skip a step that moves nothing or pass an offset of zero. Both count as
        // no movement, so an empty record reads as (0, 0).
        const win::POINT moved =
            probe.steps.empty() ? win::POINT{0, 0} : probe.steps.front();
        EXPECT_EQ(moved.x, c.offset.x);
        EXPECT_EQ(moved.y, c.offset.y);
        EXPECT_EQ(view->insertionPoint.x - grip.x, c.pointer.x);
        EXPECT_EQ(view->insertionPoint.y - grip.y, c.pointer.y);
        EXPECT_EQ(view->mousePoint.x, view->insertionPoint.x) << "the next step starts here";
        EXPECT_EQ(view->mousePoint.y, view->insertionPoint.y);
        // No button release is sent in this test, so the drag is ended directly. This comes before
        // the unlinking, while the focused object is still in its cell.
        ScoreView::EndDragAndFinish(view);
        UnlinkObject(&probe);
    }
}

// A Pointer drag on empty paper: the marquee is placed, sized by the drag
// and shown by inverting its rectangle; dragging a corner past the opposite
// one keeps part 1 at the top-left.
class MarqueeDragTest : public EditMouseHandlerTest
{
  protected:
    static constexpr int kZoom = 4; // 32 layout units to a pixel
    // 128 divides evenly by the zoom of 4, giving exactly 32, so layout distances that are
    // multiples of 32 fall on whole pixels and pixel counts can be compared exactly.
    static constexpr int kUnitsPerPixel = 128 / kZoom;
    // The division rounds down, and the extra pixel covers what is left of the page at its right
    // edge. The height is treated alike.
    static constexpr int kPixelsWide = kPageWidth / kUnitsPerPixel + 1;
    static constexpr int kPixelsHigh = kPageHeight / kUnitsPerPixel + 1;

    // Gives the view a memory bitmap as its paper, large enough for the whole page, and arms the
    // marquee tool. Tests read the pixels back from the canvas to see what was really drawn.
    void SetUp() override
    {
        EditMouseHandlerTest::SetUp();
        canvas = win::CreateCompatibleDC(nullptr);
        bitmap = win::CreateCompatibleBitmap(canvas, kPixelsWide, kPixelsHigh);
        oldBitmap = win::SelectObject(canvas, bitmap);
        // A new bitmap has no defined contents. The white ground makes an inverted area come out
        // dark, which DarkAt and DarkCount depend on.
        const win::RECT paper{0, 0, kPixelsWide, kPixelsHigh};
        const win::HBRUSH white = win::CreateSolidBrush(0xFFFFFF);
        win::FillRect(canvas, &paper, white);
        win::DeleteObject(white);
        view->zoom = kZoom;
        // With the scroll origin on the page's corner, that corner falls on pixel (0, 0). DarkAt
        // uses the same origin when it turns layout units into pixels.
        view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
        view->clientRect = {0, 0, kPixelsWide, kPixelsHigh};
        view->paintDC = canvas;
        ASSERT_EQ(1, PrepareViewDC(view));
        view->visibleArea = {kPageLeftOrigin, kPageTopOrigin, kPageLeftOrigin + kPageWidth,
                             kPageTopOrigin + kPageHeight};
        view->pixelWidth = view->pixelHeight = kUnitsPerPixel;
        ScoreView::BuildPageGrips(view, 0);
        ActivateTool(ObjectType::Marquee, nullptr, 1, nullptr, 0);
    }
    // Undoes SetUp from the top down: the tool and the view's use of the canvas end first, then
    // the canvas is taken apart, and the base class goes last.
    void TearDown() override
    {
        DeactivateTool();
        ReleaseViewDC(view);
        view->paintDC = nullptr;
        // GDI does not delete a bitmap properly while it is selected into a device context, so the
        // old one is put back before the deletion, and the context itself goes after both.
        win::SelectObject(canvas, oldBitmap);
        win::DeleteObject(bitmap);
        win::DeleteDC(canvas);
        EditMouseHandlerTest::TearDown();
    }

    // Takes layout coordinates: a point 3200 units from the page's left edge is pixel 100. Looking
    // at the lowest colour byte is enough, since these tests tell dark from white only.
    bool DarkAt(const win::test::Image& image, int x, int y) const
    {
        return (image.At((x - kPageLeftOrigin) / kUnitsPerPixel,
                         (y - kPageTopOrigin) / kUnitsPerPixel) &
                0xFF) < 0x80;
    }
    // Counts over the whole bitmap, so stray drawing anywhere on the paper shows up, and not just
    // at the points a test samples.
    int DarkCount(const win::test::Image& image) const
    {
        int n = 0;
        for (win::COLORREF c : image.pixels)
            n += (c & 0xFF) < 0x80;
        return n;
    }

    win::HDC canvas = nullptr;
    win::HBITMAP bitmap = nullptr;
    win::HGDIOBJ oldBitmap = nullptr;
};

// Follows one marquee through its life: placed by a press on empty paper, sized in two moves,
// released, dragged inside out by a corner and dropped by a press elsewhere. After the stages the
// stored rectangle is compared with the pixels.
TEST_F(MarqueeDragTest, APointerDragOnEmptyPaperLeavesTheRectangleInverted)
{
    const win::POINT start{kPageLeftOrigin + 1600, kPageTopOrigin + 1600};
    view->insertionPoint = start;
    ASSERT_EQ(ScoreView::HitTestGrips(view), 0) << "empty paper";
    EXPECT_EQ(EditMouseHandler(view, nullptr, kViewClickMessage, win::MK_LBUTTON, 0), 1);
    ASSERT_NE(view->focusGrip, nullptr);
    EXPECT_EQ(view->focusGrip->object, &view->ownMarquee);
    EXPECT_EQ(view->focusGrip, view->ownMarqueeGrip);
    ASSERT_NE(view->activeGrip, nullptr);
    EXPECT_EQ(view->activeGrip->part, MarqueeObject::kBottomRight) << "sized by its corner";
    EXPECT_EQ(view->dragging, 2);

    // Two moves rather than one, so that the first rectangle has to be inverted back before the
    // larger one is shown. Left in place, its 100 by 50 pixels would be inverted twice and turn
    // white, far more than the count below tolerates.
    MoveTo({start.x + 3200, start.y + 1600});
    MoveTo({start.x + 6400, start.y + 3200});
    EditMouseHandler(view, nullptr, win::WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(view->dragging, 1) << "a large marquee stays focused";
    EXPECT_TRUE(MarqueeObject::IsShown(view));

    const win::RECT r = view->ownMarquee.pageRect;
    EXPECT_EQ(r.left, start.x);
    EXPECT_EQ(r.top, start.y);
    EXPECT_EQ(r.right, start.x + 6400) << "the corner follows the mouse";
    EXPECT_EQ(r.bottom, start.y + 3200);
    const win::test::Image image = win::test::DCPixels(canvas);
    EXPECT_TRUE(DarkAt(image, start.x + 3200, start.y + 1600)) << "inside is inverted";
    // 256 units are 8 pixels, which keeps the sample clear of the edge itself.
    EXPECT_FALSE(DarkAt(image, start.x + 6400 + 256, start.y + 1600)) << "right of it is not";
    EXPECT_FALSE(DarkAt(image, start.x + 3200, start.y + 3200 + 256)) << "below it is not";
    // 200 by 100 pixels make 20000, and the check allows a twentieth, 1000 pixels, either way.
    const int area = 6400 / kUnitsPerPixel * (3200 / kUnitsPerPixel);
    EXPECT_NEAR(DarkCount(image), area, area / 20) << "only the rectangle, once";

    // The bottom-right corner dragged past the top-left one.
    SelectionGrip* corner = view->activeGrip;
    // Pressing exactly on the corner's point picks up the existing grip instead of placing a new
    // marquee. The two assertions after the press confirm this before the drag goes on.
    view->insertionPoint = corner->point;
    EditMouseHandler(view, nullptr, kViewClickMessage, win::MK_LBUTTON, 0);
    ASSERT_EQ(view->activeGrip, corner);
    ASSERT_EQ(view->dragging, 2);
    MoveTo({start.x - 1280, start.y - 960});
    // The grip keeps its identity while its part changes: the same object that was bottom-right is
    // now top-left, so the stored rectangle stays in order with left below right and top below
    // bottom.
    EXPECT_EQ(corner->part, MarqueeObject::kTopLeft) << "the dragged corner is top-left now";
    const win::RECT crossed = view->ownMarquee.pageRect;
    EXPECT_LT(crossed.left, crossed.right);
    EXPECT_LT(crossed.top, crossed.bottom);
    EXPECT_EQ(crossed.left, corner->point.x);
    EXPECT_EQ(crossed.top, corner->point.y);
    EXPECT_EQ(crossed.right, start.x);
    EXPECT_EQ(crossed.bottom, start.y);
    // Each grip in the chain sets the bit of its part. 0x3F is bits 0 to 5, so after the exchange
    // of corners none of these six parts is missing.
    int parts = 0;
    for (SelectionGrip* g = view->focusGrip; g; g = g->next)
        parts |= 1 << g->part;
    EXPECT_EQ(parts, 0x3F) << "every part once";
    const win::test::Image after = win::test::DCPixels(canvas);
    EXPECT_TRUE(DarkAt(after, crossed.left + 800, crossed.top + 800));
    EXPECT_FALSE(DarkAt(after, start.x + 3200, start.y + 1600)) << "the old area is back";
    // 1280 by 960 units are 40 by 30 pixels, so exactly 1200 dark pixels remain. Unlike the first
    // count this one allows no difference, so remains of the old rectangle would fail it.
    EXPECT_EQ(DarkCount(after), 1280 / kUnitsPerPixel * (960 / kUnitsPerPixel));
    EditMouseHandler(view, nullptr, win::WM_LBUTTONUP, 0, 0);

    // A press elsewhere drops it: nothing is shown any more.
    view->insertionPoint = {kPageLeftOrigin + 30000, kPageTopOrigin + 2000};
    EditMouseHandler(view, nullptr, kViewClickMessage, win::MK_LBUTTON, 0);
    EXPECT_FALSE(MarqueeObject::IsShown(view));
}

// An object of any type with one grip, for the status descriptions.
class TypedProbe final : public ScoreObject
{
  public:
    // The type is the caller's choice, since the description is picked by type. The tick is
    // answered by Tick(), and the clef case expects its 480 back in the last pane.
    TypedProbe(std::uint32_t type, win::POINT point, int tick = 0)
        : ScoreObject(type), at(point), tickValue(tick)
    {
    }
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::StaffMeasure; }
    int Tick() override { return tickValue; }
    SelectionGrip* MakeGrips(ScoreView* view) override
    {
        return ConstructGripQuiet(view, kGripSquare, this, &at);
    }
    win::POINT at;
    int tickValue;
};

TEST_F(MarqueeDragTest, ArmingAToolFinishesADragInProgress)
{
    const win::POINT start{kPageLeftOrigin + 1600, kPageTopOrigin + 1600};
    view->insertionPoint = start;
    // Press and move but no release, so the drag is still under way when the other tool is armed.
    EditMouseHandler(view, nullptr, kViewClickMessage, win::MK_LBUTTON, 0);
    MoveTo({start.x + 6400, start.y + 3200});
    ASSERT_EQ(view->dragging, 2);
    ActivateTool(ObjectType::Box, nullptr, 0, nullptr, 0);
    // Either focused (1) or fully dropped (0) is accepted. What matters is that the handle no
    // longer follows the mouse.
    EXPECT_LT(view->dragging, 2) << "no handle is dragged any more";
    EXPECT_EQ(view->toolArmed, 1);
    EXPECT_EQ(view->toolKind, ObjectType::Box);
    EXPECT_EQ(view->toolPrototype, PrototypeOfType(ObjectType::Box));
}

TEST_F(EditMouseHandlerTest, TheMouseOnABarlineGripShowsItAndItsMeasureInTheStatusBar)
{
    // Measure columns make their barline grips elsewhere; one stands in.
    ScoreSystem* system = document->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    const int m = system->firstMeasure + 1;
    StaffMeasure* master = StaffMeasureAt(document, 0, m);
    ASSERT_NE(master, nullptr);
    MeasureColumn* column = master->column;
    ASSERT_NE(column, nullptr);
    // Sets the number the status text must show, so the expected "Barline 12" is tied to
    // displayedNumber and not to the measure's index m.
    column->displayedNumber = 12;
    ScoreView::BuildPageGrips(view, 0);
    SetViewLocation(view, 1, m);
    const win::POINT at{900, system->y - 256};
    SelectionGrip* barline = ConstructGripQuiet(view, kGripSquare, column, &at);
    ASSERT_NE(barline, nullptr);
    // Added by hand after the page's grips are built, so that the handler's hit test finds it in
    // the ring. The test takes it out again at the end.
    AddGripChain(view, barline);
    // Describing the same grip a second time can give another result, as the prompt check in
    // DescriptionsGiveTheirTexts shows. Clearing the record makes the next description a fresh
    // one, even if a new grip happens to reuse an old address.
    gLastDescribedGrip = nullptr;
    view->insertionPoint = at;
    EXPECT_EQ(EditMouseHandler(view, nullptr, win::WM_MOUSEMOVE, 0, 0), 0) << "over a grip";
    EXPECT_EQ(view->hoverHandle, barline);
    EXPECT_STREQ(LastStatusText(0), "Barline 12");
    EXPECT_EQ(std::string(LastStatusText(1)),
              "length = " + std::to_string(column->PlayingLength()));

    // Parts 2 and 3 name the spaces around the beats.
    barline->part = 2;
    gLastDescribedGrip = nullptr;
    DescribeSelection(view, barline);
    EXPECT_STREQ(LastStatusText(0), " Position of first beat");
    UnlinkGrip(barline);
}

TEST_F(EditMouseHandlerTest, DescriptionsGiveTheirTexts)
{
    ScoreSystem* system = document->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->staffOffsets, nullptr);
    // Fixes the distance between the two staves at 1536 units, which is 12 times 128 and reads as
    // 12.00. Staff 1 shows it as the space below and staff 2 as the space above, with ___ on the
    // side that has no neighbour.
    system->staffOffsets[2] = system->staffOffsets[1] + 1536;
    const int m = system->firstMeasure;
    struct Case
    {
        const char* what;
        std::uint32_t type;
        int tick;
        int staff;
        const char* pane0;
        // Null means that this pane is not checked for the row. Panes 0 and 2 are compared in all
        // rows.
        const char* pane1;
        const char* pane2;
    };
    const Case cases[] = {
        {"clef: the tick of the cut format", ObjectType::Clef, 480, 1, "Clef", nullptr, "Tick=480"},
        {"tie", ObjectType::Tie, 0, 1, "Tie", nullptr, " "},
        {"staff focus on staff 1", ObjectType::StaffFocus, 0, 1,
         "Staff 1  Acoustic Grand Piano - Channel 1 - Pan 0", "___. 12.00", " "},
        {"staff focus on the last staff", ObjectType::StaffFocus, 0, 2,
         "Staff 2  Acoustic Grand Piano - Channel 2 - Pan 0", "12.00 . ___", " "},
        {"key signature", ObjectType::KeySignature, 0, 1, "Key Signature", nullptr, " "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TypedProbe probe(c.type, {600, system->y}, c.tick);
        document->StaffAt(c.staff)->MeasureAt(m)->Attach(&probe);
        // The view's location has to name the staff and measure the probe was attached to, because
        // the grip is made by hand and not found by a hit test.
        SetViewLocation(view, c.staff, m);
        SelectionGrip* grip = ConstructGripQuiet(view, kGripSquare, &probe, &probe.at);
        ASSERT_NE(grip, nullptr);
        gLastDescribedGrip = nullptr;
        DescribeSelection(view, grip);
        EXPECT_STREQ(LastStatusText(0), c.pane0);
        if (c.pane1)
        {
            EXPECT_STREQ(LastStatusText(1), c.pane1);
        }
        EXPECT_STREQ(LastStatusText(2), c.pane2);
        UnlinkObject(&probe);
    }
    // A staff measure's object names its place.
    TypedProbe tie(ObjectType::Tie, {600, system->y}, 256);
    document->StaffAt(1)->MeasureAt(m)->Attach(&tie);
    SetViewLocation(view, 1, m);
    SelectionGrip* grip = ConstructGripQuiet(view, kGripSquare, &tie, &tie.at);
    ASSERT_NE(grip, nullptr);
    gLastDescribedGrip = nullptr;
    DescribeSelection(view, grip);
    const std::string place = LastStatusText(1);
    // rfind with position 0 is a test for a prefix. Only the fixed beginning is compared and the
    // rest of the place is left open.
    EXPECT_EQ(place.rfind("(Beat) Staff 1 Measure ", 0), 0u) << place;
    // Described again after a tool set its prompt: the prompt shows.
    std::snprintf(gStatusPrompt, sizeof gStatusPrompt, "%s", "Choose a note");
    // The record of the last grip is deliberately not cleared here: the second description of the
    // same grip is the one in which the prompt appears.
    DescribeSelection(view, grip);
    EXPECT_STREQ(LastStatusText(0), "Choose a note");
    // The prompt is a global buffer and would otherwise carry over into the descriptions of later
    // tests.
    gStatusPrompt[0] = 0;
    UnlinkObject(&tie);
}

// A lyric names its line, counted from 1, and its place under its owner.
TEST_F(EditMouseHandlerTest, ALyricNamesItsLine)
{
    ScoreSystem* system = document->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    const int m = system->firstMeasure;
    SetViewLocation(view, 1, m);
    // A nibble above 7 (a damaged file) is drawn on line 8 and named so.
    for (int nibble : {0, 2, 7, 9, 15})
    {
        SCOPED_TRACE(nibble);
        const int line = std::min(nibble, 7);
        auto* lyric = static_cast<TextBearingObject*>(document->CreateObject(ObjectType::Lyric));
        ASSERT_NE(lyric, nullptr);
        // The line sits in bits 8 to 11 of the flags; a nibble of 2 becomes 0x0200. It is ORed in
        // so the other flags of the new object stay, which counts on these four bits being clear
        // beforehand.
        lyric->flags = static_cast<std::uint16_t>(lyric->flags | nibble << 8);
        document->StaffAt(1)->MeasureAt(m)->Attach(lyric);
        const win::POINT at{600, system->y};
        SelectionGrip* grip = ConstructGripQuiet(view, kGripSquare, lyric, &at);
        ASSERT_NE(grip, nullptr);
        gLastDescribedGrip = nullptr;
        DescribeSelection(view, grip);
        EXPECT_EQ(std::string(LastStatusText(0)), "Lyric (line " + std::to_string(line + 1) + ")");
        const std::string place = LastStatusText(1);
        EXPECT_EQ(place.rfind("(Beat) Staff 1 Measure ", 0), 0u) << place;
        UnlinkGrip(grip);
        UnlinkObject(lyric);
    }
}

// A line on a note names the ornament its form makes; any other line is a
// line.
TEST_F(EditMouseHandlerTest, AChordLineNamesItsOrnament)
{
    ScoreSystem* system = document->firstPage.firstSystem;
    ASSERT_NE(system, nullptr);
    const int m = system->firstMeasure;
    SetViewLocation(view, 1, m);
    StaffMeasure* cell = document->StaffAt(1)->MeasureAt(m);
    auto* note = static_cast<TimedObject*>(document->CreateObject(ObjectType::Note));
    ASSERT_TRUE(cell && note && cell->VoiceList(0));
    // The note goes to the end of the first voice's chain so that it has a place in the document
    // before a line is attached to it.
    InsertChainAfter(LastInChain(cell->VoiceList(0)), note);
    struct Case
    {
        std::uint8_t style;
        bool onNote;
        const char* name;
    };
    // With 0x80 set, the bits 0x10, 0x20 and 0x30 choose arpeggio, trill and glissando. The first
    // and last rows have the same style and differ only in their owner, which proves that the
    // ornament's name needs a note. The fourth row is on a note but has none of these bits.
    const Case cases[] = {
        {0x80 | 0x10 | 3, true, "Arpeggio"}, {0x80 | 0x20 | 3, true, "Trill"},
        {0x80 | 0x30, true, "Glissando"},    {3, true, "Line"},
        {0x80 | 0x10 | 3, false, "Line"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* line = static_cast<LineObject*>(document->CreateObject(ObjectType::Line));
        ASSERT_NE(line, nullptr);
        line->style = c.style;
        if (c.onNote)
        {
            // A return of 1 means the note took the line. If it had not, the description would be
            // tested on a line without the owner the row asks for.
            ASSERT_EQ(InsertUniqueMark(note, document, line), 1);
        }
        else
        {
            cell->Attach(line);
        }
        const win::POINT at{600, system->y};
        SelectionGrip* grip = ConstructGripQuiet(view, kGripSquare, line, &at);
        ASSERT_NE(grip, nullptr);
        gLastDescribedGrip = nullptr;
        DescribeSelection(view, grip);
        EXPECT_STREQ(LastStatusText(0), c.name);
        UnlinkGrip(grip);
        UnlinkObject(line);
    }
}

TEST_F(EditMouseHandlerTest, TheZoomRectangleKeepsTheWindowsProportionsUnlessTheWindowIsCollapsed)
{
    ScoreView::BuildPageGrips(view, 0);
    // A window of 4000 by 3000 sets the ratio at 4 to 3, so a width of 800 calls for a height of
    // 800 * 3000 / 4000 = 600. The pointer's y becomes 1600 although it was moved only to 1100.
    view->logicalClientRect = {0, 0, 4000, 3000};
    view->insertionPoint = {1000, 1000};
    ScoreObject* placed = gZoomMarquee.Insert(view, 0, 0, 0);
    ASSERT_EQ(placed, &gZoomMarquee);
    SelectionGrip* head = ScoreView::UpdateObjectGrips(view, placed, kGripModeReplace, 0);
    ASSERT_NE(head, nullptr);
    SelectionGrip* corner = head->next;
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->part, ZoomMarqueeObject::kCornerPart);

    // Dragged 800 right and 100 down from the corner: 800 wide, 600 high.
    win::POINT origin{1000, 1000};
    view->insertionPoint = {1800, 1100};
    gZoomMarquee.ConstrainDrag(corner, &origin);
    EXPECT_EQ(view->insertionPoint.x, 1800);
    EXPECT_EQ(view->insertionPoint.y, 1600);

    // A collapsed window: the pointer and the rectangle stay.
    view->logicalClientRect = {0, 0, 0, 3000};
    // With a width of 0 there is no ratio of height to width to apply, so the point set here must
    // come back unchanged.
    view->insertionPoint = {1800, 1100};
    gZoomMarquee.ConstrainDrag(corner, &origin);
    EXPECT_EQ(view->insertionPoint.x, 1800);
    EXPECT_EQ(view->insertionPoint.y, 1100);
    // The zoom marquee is a global that outlives this view, so its grips are taken off the view
    // before the fixture tears it down.
    ScoreView::UpdateObjectGrips(view, placed, kGripModeRemove, 0);
}

TEST_F(EditMouseHandlerTest, AZoomDragFillsTheViewWithTheRectangle)
{
    ScoreView::BuildPageGrips(view, 0);
    view->clientRect = {0, 0, 800, 600};
    view->logicalClientRect = {0, 0, 8000, 6000};
    ActivateTool(ObjectType::ZoomMarquee, nullptr, 2, nullptr, 0);
    const win::POINT start{-30000, -30000};
    view->insertionPoint = start;
    EXPECT_EQ(EditMouseHandler(view, nullptr, kViewClickMessage, win::MK_LBUTTON, 0), 1);
    ASSERT_NE(view->focusGrip, nullptr);
    EXPECT_EQ(view->focusGrip->object, &gZoomMarquee);
    ASSERT_EQ(view->dragging, 2);
    // The move already has the window's proportions, 2560 by 1920 being 4 to 3, so keeping them
    // does not require the rectangle to grow or shrink.
    MoveTo({start.x + 2560, start.y + 1920});
    EXPECT_EQ(gZoomMarquee.pageRect.bottom - gZoomMarquee.pageRect.top,
              (gZoomMarquee.pageRect.right - gZoomMarquee.pageRect.left) * 3 / 4)
        << "the window's proportions";
    const int height = gZoomMarquee.pageRect.bottom - gZoomMarquee.pageRect.top;
    // The next check divides by height / 128, which would be 0 for anything lower.
    ASSERT_GE(height, 128);
    EditMouseHandler(view, nullptr, win::WM_LBUTTONUP, 0, 0);
    // For a rectangle 1920 units high, 1920 / 128 is 15 and the zoom becomes 600 / 15 = 40: as
    // many pixels for each 128 units as make the rectangle as high as the window.
    EXPECT_EQ(view->zoom, 600 / (height / 128)) << "the rectangle fills the view";
    // Unlike the ordinary marquee, which stays focused at 1 after its release, the zoom rectangle
    // is finished at once and hands the focus back.
    EXPECT_EQ(view->dragging, 0) << "the release ends the drag";
    EXPECT_EQ(view->focusGrip, view->ownMarqueeGrip);
    // This fixture does not disarm a tool in its TearDown, as MarqueeDragTest does, so the test
    // has to do it.
    DeactivateTool();
}

} // namespace

TEST_F(EditMouseHandlerTest, MarksAndRestsDescribeTheirOwnValues)
{
    ScoreSystem* system = document->firstPage.firstSystem;
    const int m = system->firstMeasure;
    SetViewLocation(view, 1, m);
    // Describes any object through a temporary grip and returns pane 0. The pane and the last-grip
    // record are cleared first, so text left from the object before cannot pass for a result.
    const auto describe = [&](ScoreObject* object)
    {
        const win::POINT at{600, system->y};
        SelectionGrip* grip = ConstructGripQuiet(view, kGripSquare, object, &at);
        // An ASSERT would not compile here, since it returns without a value and the lambda
        // returns a string. Hence the expectation followed by a check for null.
        EXPECT_NE(grip, nullptr);
        gLastDescribedGrip = nullptr;
        SetStatusText(0, "");
        if (grip)
            DescribeSelection(view, grip);
        return std::string(LastStatusText(0));
    };

    AccidentalObject accidental;
    EXPECT_EQ(describe(&accidental), "Accidental");
    accidental.flags |= AccidentalObject::kPlacedByHand;
    EXPECT_EQ(describe(&accidental), "Accidental (User-moved)");
    AccentObject accent;
    EXPECT_EQ(describe(&accent), " Note articulation");
    accent.flags |= AccentObject::kPlacedByHand;
    EXPECT_EQ(describe(&accent), " Note articulation (User-moved)");

    DynamicMarkingObject dynamic;
    struct Case
    {
        const char* what;
        std::int16_t value;
        std::uint16_t second;
        bool velocity;
        int transition;
        const char* text;
    };
    // Both transitions carry the same value 1. Whether the text says cresc. or dim. follows from
    // the two values: 20 to 80 rises, 90 to 30 falls.
    const Case cases[] = {
        {"plain, key velocity", 80, 0, true, 0, "Dynamic    Volume = 80      ( Key velocity)"},
        {"plain, volume", 64, 0, false, 0, "Dynamic    Volume = 64      (MIDI volume)"},
        {"crescendo", 20, 80, false, 1, "cresc.  (Channel Pressure 20,80)"},
        {"diminuendo, key velocity", 90, 30, true, 1, "dim.  ( Key velocity 90,30)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        dynamic.message.value = c.value;
        dynamic.message.secondValue = c.second;
        // One dynamic object serves all rows, so the velocity bit 0x0002 is cleared before it is
        // set as the row wants. The remaining flags are kept.
        dynamic.message.flags = static_cast<std::uint16_t>(
            (dynamic.message.flags & ~0x0002) | (c.velocity ? 0x0002 : 0));
        // The transition occupies bits 4 to 7 of destination: 1 is stored as 0x10. The old bits
        // are masked out first, for the same reason as in the flags.
        dynamic.message.destination =
            static_cast<std::uint16_t>((dynamic.message.destination & ~0xF0) | (c.transition << 4));
        EXPECT_EQ(describe(&dynamic), c.text);
    }

    // A tempo mark names its tempo.
    TempoMarkObject tempo;
    tempo.message.value = 120;
    EXPECT_EQ(describe(&tempo), "Tempo   BPM = 120");
    tempo.message.value = 72;
    EXPECT_EQ(describe(&tempo), "Tempo   BPM = 72");

    // A hairpin names its direction, its volume or velocity and its values.
    HairpinObject hairpin;
    hairpin.SetValues(20, 80);
    hairpin.message.flags = 0;
    EXPECT_EQ(describe(&hairpin), "Cresc.  (MIDI volume 20,80)");
    hairpin.direction = HairpinObject::kDiminuendo;
    // A negative second value checks that the pair is printed with its sign.
    hairpin.SetValues(0, -16);
    hairpin.message.flags = HairpinObject::kKeyVelocity;
    EXPECT_EQ(describe(&hairpin), "Dim.  ( Key velocity 0,-16)");

    // A rest fills the panes as its own status operation does.
    RestObject* rest = document->NewObject<RestObject>();
    ASSERT_NE(rest, nullptr);
    rest->durationCode = 10;
    InsertChainAfter(LastInChain(document->StaffAt(1)->MeasureAt(m)->VoiceList(0)), rest);
    SetStatusText(0, "");
    // The rest's own text becomes the expected one, so this test does not fix its wording. The
    // check that it is not empty matters, because describe clears the pane and two empty texts
    // would compare equal.
    rest->StatusText(view);
    const std::string own = LastStatusText(0);
    EXPECT_FALSE(own.empty());
    EXPECT_EQ(describe(rest), own);
}

// An object anchored in its staff measure that may change owner.
class OwnedProbe final : public ScoreObject
{
  public:
    explicit OwnedProbe(win::POINT point) : ScoreObject(ObjectType::Line), at(point) {}
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    // A real anchor, unlike the other probes: the test changes its dy to put the object above or
    // below the staff.
    AnchoredPosition* Anchor() override { return &anchor; }
    int OwnerKind() override { return OwnerKindOf::StaffMeasure; }
    int CanChangeOwner() override { return 1; }
    SelectionGrip* MakeGrips(ScoreView* view) override
    {
        return ConstructGripQuiet(view, kGripSquare, this, &at);
    }
    win::POINT at;
    AnchoredPosition anchor{};
};

TEST_F(MarqueeDragTest, TheHoveredObjectIsJoinedToItsOwnerByALineThatGoesWithTheMouse)
{
    const std::uint8_t owners = gShowOwners, hilite = gHiliteFocus;
    gShowOwners = 1;
    gHiliteFocus = 1;
    ScoreSystem* system = document->firstPage.firstSystem;
    const int m = system->firstMeasure;
    const win::POINT at{kPageLeftOrigin + 6000, system->y - 2000};
    OwnedProbe probe(at);
    // A negative dy puts the object above its staff. It is changed to 3000 later to turn the
    // line's end to the other side.
    probe.anchor.dy = -3000;
    document->StaffAt(1)->MeasureAt(m)->Attach(&probe);
    ScoreView::BuildPageGrips(view, 0);
    SelectionGrip* grip = ScoreView::FindObjectGrip(view, &probe);
    ASSERT_NE(grip, nullptr);
    // Taken after the grips are built and before the first hover, so it is the paper that must
    // come back once the line is gone.
    const win::test::Image before = win::test::DCPixels(canvas);

    MoveTo(at, 0);
    ASSERT_EQ(view->hoverHandle, grip);
    EXPECT_EQ(gHoverLine.start.x, (grip->anchorRect.left + grip->anchorRect.right) / 2);
    EXPECT_EQ(gHoverLine.start.y, (grip->anchorRect.top + grip->anchorRect.bottom) / 2);
    win::POINT end{};
    ASSERT_TRUE(OwnerLineEnd(view, grip, &end));
    EXPECT_EQ(gHoverLine.end.x, end.x);
    EXPECT_EQ(gHoverLine.end.y, end.y);
    // staffOffsets[1] leads to the bottom line of staff 1, and 512 units higher is its top line.
    // Only the sign of dy changes between the two checks, so it alone decides which line is the
    // target.
    EXPECT_EQ(end.y, system->y + system->staffOffsets[1] - 512)
        << "an object above the staff points at its top line";
    probe.anchor.dy = 3000;
    ASSERT_TRUE(OwnerLineEnd(view, grip, &end));
    EXPECT_EQ(end.y, system->y + system->staffOffsets[1]) << "below it, at its bottom line";
    probe.anchor.dy = -3000;
    const win::test::Image shown = win::test::DCPixels(canvas);
    EXPECT_NE(shown.pixels, before.pixels) << "the line is drawn";

    // Off the object: the line goes and the paper is as it was.
    MoveTo({kPageLeftOrigin + 30000, kPageTopOrigin + 40000}, 0);
    // A start of (0, 0) stands for no line being shown. The comparison of the whole bitmap after
    // it makes sure the drawing went along with the record.
    EXPECT_EQ(gHoverLine.start.x, 0);
    EXPECT_EQ(gHoverLine.start.y, 0);
    EXPECT_EQ(win::test::DCPixels(canvas).pixels, before.pixels);

    // Resting on the focused object: no owner line.
    ScoreView::SetFocusObject(view, &probe);
    MoveTo(at, 0);
    EXPECT_EQ(gHoverLine.start.x, 0);
    EXPECT_EQ(win::test::DCPixels(canvas).pixels, before.pixels);
    // The probe is a local object and still has the focus, so the view's pointers to its grip are
    // cleared before it is unlinked and destroyed.
    view->focusGrip = view->activeGrip = nullptr;
    gShowOwners = owners;
    gHiliteFocus = hilite;
    UnlinkObject(&probe);
}

namespace
{

// A square drawn with whatever pen and brush the view has selected: the
// highlight colours while hovered, the ordinary ones otherwise.
class SquareProbe final : public ScoreObject
{
  public:
    explicit SquareProbe(win::POINT point) : ScoreObject(ObjectType::Line), at(point) {}
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int OwnerKind() override { return OwnerKindOf::StaffMeasure; }
    SelectionGrip* MakeGrips(ScoreView* view) override
    {
        return ConstructGripQuiet(view, kGripSquare, this, &at);
    }
    // Chooses no colours itself, so the same square comes out differently when the view has its
    // highlight pen and brush selected. It is 800 units wide, 25 pixels at this fixture's zoom.
    void Draw(ScoreView* view, int) override
    {
        win::Rectangle(view->viewDC.outputDC(), at.x - 400, at.y - 400, at.x + 400, at.y + 400);
    }
    win::POINT at;
};

// When the focus goes back to the view's marquee while the mouse rests on
// another object (a tool picked, a drag finished), that object's highlight
// leaves the paper with the hover record.
TEST_F(MarqueeDragTest, AHighlightGoesWhenTheFocusReturnsToTheMarquee)
{
    const std::uint8_t owners = gShowOwners, hilite = gHiliteFocus;
    // Owner lines are turned off so that a change in the pixels can come only from the highlight.
    gShowOwners = 0;
    gHiliteFocus = 1;
    ScoreSystem* system = document->firstPage.firstSystem;
    const win::POINT at{kPageLeftOrigin + 6000, system->y - 2000};
    SquareProbe probe(at);
    document->StaffAt(1)->MeasureAt(system->firstMeasure)->Attach(&probe);
    ScoreView::BuildPageGrips(view, 0);
    SelectionGrip* grip = ScoreView::FindObjectGrip(view, &probe);
    ASSERT_NE(grip, nullptr);
    ASSERT_NE(view->ownMarqueeGrip, nullptr);
    // Draws the square once in ordinary colours before the picture is taken. Otherwise the square
    // itself, left on the paper after the hover, would count as a difference in the last
    // comparison.
    probe.RefreshGrip(grip, 0);
    const win::test::Image plain = win::test::DCPixels(canvas);

    MoveTo(at, 0);
    ASSERT_EQ(view->hoverHandle, grip);
    EXPECT_NE(win::test::DCPixels(canvas).pixels, plain.pixels) << "highlighted";
    // The focus returns while the mouse still rests on the probe. The move that follows goes to
    // empty paper, and by then the highlighted square must have been drawn again in its ordinary
    // colours.
    ScoreView::UnfocusToMarquee(view);
    MoveTo({kPageLeftOrigin + 30000, kPageTopOrigin + 40000}, 0);
    EXPECT_EQ(win::test::DCPixels(canvas).pixels, plain.pixels) << "the highlight stayed";
    gShowOwners = owners;
    gHiliteFocus = hilite;
    UnlinkObject(&probe);
}

} // namespace
