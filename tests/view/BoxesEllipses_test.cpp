// Boxes and ellipses in a view: a tool click makes a 256-unit square ending
// at the click, the eight handles keep handle 1 at the top-left corner
// when a drag turns the box over, Reset Shape makes a square and Shift
// holds a corner drag to the diagonal.
#include "model/ObjectChains.h"
#include "model/PrototypeTable.h"
#include "render/PageGeometry.h"
#include "render/SelectionGrip.h"
#include "tests/view/ViewFixture.h"
#include "text/EllipseObject.h"
#include "resources/resource.h"
#include "tests/shell/DialogScript.h"
#include "text/BoxDialogs.h"
#include "signs/ClefCommands.h"
#include "tests/view/OpenViewList.h"
#include "view/CurrentPage.h"
#include "view/EditMouseHandler.h"
#include "view/ToolPalette.h"
#include "win/input.h"

#include <gtest/gtest.h>

namespace
{

// Walks the grip chain from head and gives the first grip whose part matches, or null when none
// does. The drag tests call it again after each drag instead of keeping pointers, because a drag
// that turns the box over exchanges part numbers between grips.
SelectionGrip* BoxGrip(SelectionGrip* head, int part)
{
    for (SelectionGrip* g = head; g; g = g->next)
        if (g->part == part)
            return g;
    return nullptr;
}

// Each test must call MakeViewOnFirstPage first, since both helpers read the view and Inside also
// reads the document's first page.
class BoxesEllipsesTest : public ViewFixture
{
  protected:
    // A point well inside the first page.
    win::POINT Inside(int dx, int dy)
    {
        return {PageLeftX(&document->firstPage, view) + 3000 + dx, kPageTopOrigin + 3000 + dy};
    }

    // Inserts a box or ellipse owned by the page and then gives it the wanted size. The result is
    // null when Insert makes nothing, so callers assert on it. The type must be one whose object
    // is a BoxObject, because the cast is not checked here.
    BoxObject* PageBox(std::uint32_t type, int width, int height)
    {
        // The click lies one default side right of and below Inside(0, 0), and a new square ends
        // at the click, so the top-left corner falls on Inside(0, 0).
        view->insertionPoint = Inside(BoxObject::kNewSide, BoxObject::kNewSide);
        ScoreObject* made =
            PrototypeOfType(type)->Insert(view, 0, OwnerKindOf::Page, 0);
        auto* box = static_cast<BoxObject*>(made);
        if (box)
        {
            // The size is written straight into the fields, which tells no grip about it.
            // MakeGrips therefore has to come after this helper, as it does in the tests below.
            box->width = width;
            box->height = height;
        }
        return box;
    }
};

TEST_F(BoxesEllipsesTest, AToolClickMakesADefaultSquareEndingAtTheClick)
{
    MakeViewOnFirstPage();
    struct Case
    {
        const char* name;
        std::uint32_t type;
        int ownerKind;
    };
    // Both object types are crossed with both owner kinds, as the square must come out the same
    // whether the page or a staff measure owns it.
    const Case cases[] = {
        {"box on the page", ObjectType::Box, OwnerKindOf::Page},
        {"ellipse on the page", ObjectType::Ellipse, OwnerKindOf::Page},
        {"box on a staff measure", ObjectType::Box, OwnerKindOf::StaffMeasure},
        {"ellipse on a staff measure", ObjectType::Ellipse, OwnerKindOf::StaffMeasure},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetViewLocation(view, 1, 1);
        const win::POINT click = Inside(1000, 2000);
        // Insert takes no position argument. The click reaches it through the view's insertion
        // point, which must be set before the call.
        view->insertionPoint = click;
        ScoreObject* made = PrototypeOfType(c.type)->Insert(view, 0, c.ownerKind, 0);
        ASSERT_NE(made, nullptr);
        // Checked with an assert because the cast on the next line is only valid for these types.
        ASSERT_EQ(made->typeId, c.type);
        auto* box = static_cast<BoxObject*>(made);
        EXPECT_EQ(box->width, 256);
        EXPECT_EQ(box->height, 256);
        EXPECT_EQ(box->frame, BoxObject::kBlack);
        EXPECT_EQ(box->interior, BoxObject::kTransparent);
        EXPECT_EQ(box->PenWidth(), 8);
        EXPECT_EQ(box->OwnerKind(), c.ownerKind);
        const win::POINT p = box->Corner(view);
        EXPECT_EQ(p.x, click.x - 256);
        EXPECT_EQ(p.y, click.y - 256);
        win::RECT bounds{};
        // The bounds are expected to be exactly the 256-unit square. The pen width of 8 adds
        // nothing to them, so right and bottom equal the click itself.
        box->DrawInto(view, &bounds);
        EXPECT_EQ(bounds.left, click.x - 256);
        EXPECT_EQ(bounds.top, click.y - 256);
        EXPECT_EQ(bounds.right, click.x);
        EXPECT_EQ(bounds.bottom, click.y);
    }
}

TEST_F(BoxesEllipsesTest, HandlesFollowADragAndHandleOneStaysTopLeft)
{
    MakeViewOnFirstPage();
    for (std::uint32_t type : {ObjectType::Box, ObjectType::Ellipse})
    {
        SCOPED_TRACE(type);
        BoxObject* box = PageBox(type, 256, 256);
        ASSERT_NE(box, nullptr);
        const win::POINT tl = box->Corner(view);
        SelectionGrip* head = box->MakeGrips(view);
        ASSERT_NE(head, nullptr);
        // Indexed by part number: the invisible grip is 0, the four square corner grips are 1 to
        // 4, and the last entry is the move handle, whose shape depends on the object type.
        const std::uint8_t kinds[] = {kGripInvisible, kGripSquare, kGripSquare, kGripSquare,
                                      kGripSquare,
                                      type == ObjectType::Box ? kGripOutline : kGripEllipse};
        // Also indexed by part. The corners run clockwise from the top left, and part 0 shares the
        // top-left point. The move handle has no entry, so the loop below must not read this array
        // for it.
        const win::POINT points[] = {tl,
                                     tl,
                                     {tl.x + 256, tl.y},
                                     {tl.x + 256, tl.y + 256},
                                     {tl.x, tl.y + 256}};
        for (int part = 0; part <= BoxObject::kMoveHandle; ++part)
        {
            SCOPED_TRACE(part);
            SelectionGrip* g = BoxGrip(head, part);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->kind, kinds[part]);
            if (part < BoxObject::kMoveHandle)
            {
                EXPECT_EQ(g->point.x, points[part].x);
                EXPECT_EQ(g->point.y, points[part].y);
            }
        }
        // The masks require these bits to be set and ignore any others in flags.
        EXPECT_EQ(head->flags & 0x0281, 0x0281);
        EXPECT_EQ(BoxGrip(head, BoxObject::kBottomLeft)->flags & 0x0080, 0x0080);
        EXPECT_EQ(BoxGrip(head, BoxObject::kMoveHandle)->flags & 0x0084, 0x0084);

        // Top-left dragged 300 right, past the right side: 44 wide, and
        // handle 1 is again the top-left corner.
        box->BeginDrag(head);
        const win::POINT right{300, 0};
        SelectionGrip* dragged = BoxGrip(head, BoxObject::kTopLeft);
        // The left side goes from tl.x to tl.x + 300 while the right side stays at tl.x + 256. The
        // width would be 256 - 300 = -44, so the sides exchange: left becomes tl.x + 256, right
        // becomes tl.x + 300 and the width is 44.
        box->DragGrip(head, dragged, &right);
        EXPECT_EQ(box->width, 44);
        EXPECT_EQ(box->height, 256);
        EXPECT_EQ(BoxGrip(head, BoxObject::kTopLeft)->point.x, tl.x + 256);
        EXPECT_EQ(BoxGrip(head, BoxObject::kTopRight)->point.x, tl.x + 300);
        EXPECT_EQ(BoxGrip(head, BoxObject::kBottomLeft)->point.x, tl.x + 256);
        EXPECT_EQ(BoxGrip(head, BoxObject::kBottomLeft)->point.y, tl.y + 256);
        const win::RECT moved = BoxGrip(head, BoxObject::kMoveHandle)->bounds;
        EXPECT_EQ(moved.left, tl.x + 256);
        EXPECT_EQ(moved.right, tl.x + 300);
        EXPECT_EQ(BoxGrip(head, BoxObject::kTopRight), dragged)
            << "the grip under the pointer goes on as the top-right corner";

        // Bottom-right dragged up past the top: rows exchange too.
        const win::POINT up{0, -300};
        // This drag starts from the box the first one left. The bottom goes from tl.y + 256 to
        // tl.y - 44, above the top at tl.y, so the rows exchange and the height is 44. The offset
        // has no horizontal part, so the width stays 44.
        box->DragGrip(head, BoxGrip(head, BoxObject::kBottomRight), &up);
        EXPECT_EQ(box->width, 44);
        EXPECT_EQ(box->height, 44);
        EXPECT_EQ(BoxGrip(head, BoxObject::kTopLeft)->point.y, tl.y - 44);
        EXPECT_EQ(BoxGrip(head, BoxObject::kBottomLeft)->point.y, tl.y);
        EXPECT_EQ(BoxGrip(head, BoxObject::kTopLeft)->point.x, tl.x + 256);
        // After both turns the head of the chain still has to share the point of whichever grip is
        // now the top-left corner.
        EXPECT_EQ(head->point.x, BoxGrip(head, BoxObject::kTopLeft)->point.x);
        EXPECT_EQ(head->point.y, BoxGrip(head, BoxObject::kTopLeft)->point.y);
    }
}

// The expected side is the shorter side plus the offset component of larger magnitude. The longer
// dimension is first trimmed equally at both ends, which moves the corner, and the offset then
// grows or shrinks the square from that corner.
TEST_F(BoxesEllipsesTest, ResetShapeMakesASquareGrownByTheOffset)
{
    MakeViewOnFirstPage();
    struct Case
    {
        const char* name;
        int width;
        int height;
        win::POINT offset;
        int side;
        int leftShift;
        int topShift;
    };
    // For 400 by 200 with offset {-30, 10}, the side is 200 - 30 = 170. The left shift is (400 -
    // 200) / 2 = 100, not (400 - 170) / 2 = 115, because the centring uses the side before the
    // offset. With {20, -20} the magnitudes tie and dy wins, giving 300 - 20 = 280.
    const Case cases[] = {
        {"wide, no offset", 400, 200, {0, 0}, 200, 100, 0},
        {"tall, no offset", 200, 400, {0, 0}, 200, 0, 100},
        {"larger x offset", 400, 200, {-30, 10}, 170, 100, 0},
        {"equal magnitudes take dy", 300, 300, {20, -20}, 280, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxObject* box = PageBox(ObjectType::Ellipse, c.width, c.height);
        ASSERT_NE(box, nullptr);
        const win::POINT tl = box->Corner(view);
        SelectionGrip* head = box->MakeGrips(view);
        ASSERT_NE(head, nullptr);
        SelectionGrip* dragged = BoxGrip(head, BoxObject::kBottomRight);
        win::POINT offset = c.offset;
        // The grips and the offset travel as ObjectValue integers, so the compiler cannot check
        // their order: head, dragged grip, then the address of the offset.
        ASSERT_EQ(box->FollowOwner(reinterpret_cast<ObjectValue>(head),
                                   reinterpret_cast<ObjectValue>(dragged),
                                   reinterpret_cast<ObjectValue>(&offset), 0),
                  1);
        EXPECT_EQ(box->width, c.side);
        EXPECT_EQ(box->height, c.side);
        const win::POINT now = box->Corner(view);
        EXPECT_EQ(now.x, tl.x + c.leftShift);
        EXPECT_EQ(now.y, tl.y + c.topShift);
        EXPECT_EQ(BoxGrip(head, BoxObject::kBottomRight)->point.x, now.x + c.side);
        EXPECT_EQ(BoxGrip(head, BoxObject::kBottomRight)->point.y, now.y + c.side);
        EXPECT_EQ(view->insertionPoint.x, now.x + c.side) << "the pointer is on the dragged grip";
    }
}

TEST_F(BoxesEllipsesTest, ShiftHoldsACornerDragToTheDiagonal)
{
    MakeViewOnFirstPage();
    BoxObject* box = PageBox(ObjectType::Box, 256, 256);
    ASSERT_NE(box, nullptr);
    SelectionGrip* head = box->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    struct Case
    {
        win::POINT move;
        win::POINT constrained;
    };
    // The component of larger magnitude is used for both axes, sign included, because the diagonal
    // through the bottom-right corner needs x and y to move alike. {10, -50} becomes {-50, -50},
    // and in the tie {-40, 40} dy wins, giving {40, 40}.
    const Case cases[] = {
        {{50, 10}, {50, 50}},
        {{10, -50}, {-50, -50}},
        {{-40, 40}, {40, 40}},
        {{-60, 20}, {-60, -60}},
    };
    // This point is the box's top-left corner, not the grip being dragged. The result depends on
    // the movement from the previous point to the insertion point, so any start serves.
    const win::POINT origin = Inside(0, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.move.x << "," << c.move.y);
        view->insertionPoint = {origin.x + c.move.x, origin.y + c.move.y};
        win::POINT previous = origin;
        // The call is made directly, with no Shift key pressed. It rewrites view->insertionPoint
        // in place, which is why the point is set anew for each case.
        box->ConstrainDrag(BoxGrip(head, BoxObject::kBottomRight), &previous);
        EXPECT_EQ(view->insertionPoint.x, origin.x + c.constrained.x);
        EXPECT_EQ(view->insertionPoint.y, origin.y + c.constrained.y);
    }
}

// Takes each tool handler through its whole cycle: picked, button down, button up, dropped. The
// tool must be armed before the click and stays so until it is dropped.
TEST_F(BoxesEllipsesTest, TheToolsArmAndAClickPlacesTheirObject)
{
    MakeViewOnFirstPage();
    OpenViewList open;
    open.Open(view);
    struct Case
    {
        const char* name;
        ToolHandler handler;
        std::uint32_t type;
        int x;
    };
    // Apart, so that the second click does not land on the first object.
    const Case cases[] = {{"Rectangle", BoxToolHandler, ObjectType::Box, 2000},
                          {"Ellipse", EllipseToolHandler, ObjectType::Ellipse, 4000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.handler(view, kToolPicked, nullptr, nullptr, 0, 0, 0);
        ASSERT_EQ(view->toolArmed, 1);
        EXPECT_EQ(view->toolKind, c.type);
        const win::POINT click = Inside(c.x, 1000);
        view->insertionPoint = click;
        // The click position is taken from view->insertionPoint, as the message's last parameter
        // is 0.
        c.handler(view, kToolEvent, nullptr, nullptr, kViewClickMessage, win::MK_LBUTTON, 0);
        c.handler(view, kToolEvent, nullptr, nullptr, win::WM_LBUTTONUP, 0, 0);
        ScoreObject* focused = view->focusGrip ? view->focusGrip->object : nullptr;
        // The cast is made only when the focused object has the tool's type and an owner. An
        // object of another type, or one attached to nothing, counts as not placed.
        auto* placed = focused && focused->typeId == c.type && OwnerOf(focused)
                           ? static_cast<BoxObject*>(focused)
                           : nullptr;
        ASSERT_NE(placed, nullptr) << "the new object has the focus";
        const win::POINT p = placed->Corner(view);
        EXPECT_EQ(p.x, click.x - 256);
        EXPECT_EQ(p.y, click.y - 256);
        c.handler(view, kToolDropped, nullptr, nullptr, 0, 0, 0);
        EXPECT_EQ(view->toolArmed, 0);
    }
}

TEST_F(BoxesEllipsesTest, TheAttributeDialogsSetWidthFrameAndInteriorOnOk)
{
    MakeViewOnFirstPage();
    // Builds a step that presses a dialog control by keyboard. Focus has to be set first, as the
    // key goes to the focused control: Return for OK, Space for the other buttons, Cancel
    // included.
    const auto click = [](int id)
    {
        return [id](win::HWND dialog)
        {
            win::SetFocus(win::GetDlgItem(dialog, id));
            win::test::KeyPress(id == win::IDOK ? win::VK_RETURN : win::VK_SPACE);
        };
    };
    const auto type = [](int id, const char* text)
    { return [id, text](win::HWND dialog) { win::SetDlgItemText(dialog, id, text); }; };
    struct Case
    {
        const char* name;
        std::uint32_t objectType;
        std::vector<dialog_script::Step> steps;
        int result;
        int lineWidth;
        int frame;
        int interior;
    };
    // Not const, unlike the other tables, because each case's steps are moved out when it runs.
    std::vector<Case> cases;
    // The last four values are the result, line width, frame and interior. A specified 0.5 is
    // stored as 64, so 3.00 would be 384 at the same scale and is held at 255.
    cases.push_back({"box: a specified width above 255 is kept at 255",
                     ObjectType::Box,
                     {click(IDC_BOX_ATTRIBUTES_SPECIFIED), type(IDC_BOX_ATTRIBUTES_EDIT1324, "3.00"),
                      click(IDC_BOX_ATTRIBUTES_WHITEOUT), click(IDC_BOX_ATTRIBUTES_BLACK_1313),
                      click(win::IDOK)},
                     1, 255, 1, 0});
    // The line width field also holds the choice of a listed width, here 2, rather than a measured
    // one. The frame is not touched and stays 0.
    cases.push_back({"ellipse: a width code and a whiteout interior",
                     ObjectType::Ellipse,
                     {click(IDC_ELLIPSE_ATTRIBUTES_1_4TH_SPACE),
                      click(IDC_ELLIPSE_ATTRIBUTES_WHITEOUT_1314), click(win::IDOK)},
                     1, 2, 0, 1});
    cases.push_back({"ellipse: a specified width of 0.50",
                     ObjectType::Ellipse,
                     {click(IDC_ELLIPSE_ATTRIBUTES_SPECIFIED),
                      type(IDC_ELLIPSE_ATTRIBUTES_EDIT1323, "0.5"), click(win::IDOK)},
                     1, 64, 0, 2});
    // The expected 0, 0 and 2 are the values a new object starts with, so the half-space and
    // whiteout choices made before Cancel must leave no trace.
    cases.push_back({"box: Cancel changes nothing",
                     ObjectType::Box,
                     {click(IDC_BOX_ATTRIBUTES_1_2_SPACE), click(IDC_BOX_ATTRIBUTES_WHITEOUT),
                      click(win::IDCANCEL)},
                     0, 0, 0, 2});
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxObject* box = PageBox(c.objectType, 300, 200);
        ASSERT_NE(box, nullptr);
        // The steps have to be queued before EditProperties, which opens the dialog and gives its
        // result only once the dialog has closed.
        dialog_script::RunWhenTheDialogOpens(std::move(c.steps));
        EXPECT_EQ(box->EditProperties(reinterpret_cast<ObjectValue>(view), 0), c.result);
        EXPECT_EQ(box->lineWidth, c.lineWidth);
        EXPECT_EQ(box->frame, c.frame);
        EXPECT_EQ(box->interior, c.interior);
        EXPECT_EQ(box->width, 300) << "the dialog keeps the object's size";
        // The global must be cleared after Cancel as well as after OK, so that it does not go on
        // pointing to a box whose dialog has closed.
        EXPECT_EQ(gEditedBox, nullptr);
    }
}

} // namespace
