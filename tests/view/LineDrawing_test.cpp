// Lines: the wave's periods and steps, the arrowhead's size and direction,
// the extent a line adds to a rectangle, damaged records included, and its
// handles: drags with their locks, moves, Reset Shape and the arrow commands,
// the Line tool with its three kinds and the Line Attributes dialog.
#include "model/ObjectChains.h"
#include "model/Positions.h"
#include "model/PrototypeTable.h"
#include "model/ScoreDocument.h"
#include "render/PageGeometry.h"
#include "resources/resource.h"
#include "tests/shell/DialogScript.h"
#include "tests/view/OpenViewList.h"
#include "view/ToolPalette.h"
#include "win/gdi.h"
#include "win/input.h"
#include "render/SelectionGrip.h"
#include "render/StaffRow.h"
#include "model/ScoreSystem.h"
#include "tests/view/ViewFixture.h"
#include "text/LineObject.h"

#include <gtest/gtest.h>

namespace
{
// A line height that stands for the simulated bar line's span.
constexpr int kSystemSpan = -1;

// Checks how a line's extent is divided into wave periods, and the step from one period to the
// next.
TEST(LineWave, PeriodsAndSteps)
{
    struct Case
    {
        const char* name;
        int dx;
        int dy;
        bool arrow;
        int periods;
        win::POINT step;
        bool transposed;
    };
    // A straight line steps by 128 whatever its length: 300 / 128 is about 2.3, which gives 3
    // periods, or 2 when an arrow needs room. A length of 50 still gets one period. A slanted line
    // shares its extent among the periods, so 300 by 400 in 3 periods steps by 100 and 133. Only
    // the vertical cases are transposed. Extents far too large stop at kMaxWavePeriods, which
    // bounds the work of drawing.
    const Case cases[] = {
        {"300 across", 300, 0, false, 3, {128, 0}, false},
        {"300 across with an arrow", 300, 0, true, 2, {128, 0}, false},
        {"shorter than a period", 50, 0, false, 1, {128, 0}, false},
        {"shorter than a period with an arrow", 200, 0, true, 1, {128, 0}, false},
        {"300 down", 0, 300, false, 3, {0, 128}, true},
        {"300 up", 0, -300, false, 3, {0, -128}, true},
        {"300 down with an arrow", 0, 300, true, 2, {0, 128}, true},
        {"slanted 300 by 400", 300, 400, false, 3, {100, 133}, false},
        {"slanted upwards with an arrow", 300, -400, true, 2, {150, -200}, false},
        {"longest record value", 32767, 0, false, 256, {128, 0}, false},
        {"damaged old record: far past any page", 1000000, 0, false, kMaxWavePeriods,
         {128, 0}, false},
        {"damaged old record: slanted, cut short", 1000000, -1000000, false, kMaxWavePeriods,
         {90, -90}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const WaveLayout wave = LayOutWave(c.dx, c.dy, c.arrow);
        EXPECT_EQ(wave.periods, c.periods);
        EXPECT_EQ(wave.transposed, c.transposed);
        EXPECT_EQ(wave.step.x, c.step.x);
        EXPECT_EQ(wave.step.y, c.step.y);
    }
}

// The line's end is the middle of the head's base, so the tip reaches past the end. Each side of
// the base is as long as the line is wide but at least 64, and the tip lies twice that far ahead.
TEST(LineArrowHead, SizeFollowsTheWidthAndTheTipPointsOnward)
{
    struct Case
    {
        const char* name;
        int dx;
        int dy;
        int width;
        win::POINT head[3];
    };
    const win::POINT end{1000, 2000};
    // Width 100 gives a base of 100 to each side and a tip 200 on, while widths 8 and 16 both fall
    // back to 64 and 128. For the 3:4 slant the tip is at 1000 + 128 * 0.6 = 1076 and 2000 + 128 *
    // 0.8 = 2102, cut to whole units. The order of the points varies: the tip comes second for
    // vertical lines and last for the others.
    const Case cases[] = {
        {"thin, to the right", 500, 0, 8, {{1000, 1936}, {1000, 2064}, {1128, 2000}}},
        {"thin, to the left", -500, 0, 8, {{1000, 1936}, {1000, 2064}, {872, 2000}}},
        {"one space wide", 500, 0, 128, {{1000, 1872}, {1000, 2128}, {1256, 2000}}},
        {"downwards", 0, 500, 16, {{936, 2000}, {1000, 2128}, {1064, 2000}}},
        {"upwards, 100 wide", 0, -500, 100, {{900, 2000}, {1000, 1800}, {1100, 2000}}},
        {"slanted 3:4", 300, 400, 0, {{1051, 1962}, {949, 2038}, {1076, 2102}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        win::POINT head[3];
        LineArrowHead(end, c.dx, c.dy, c.width, head);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(head[i].x, c.head[i].x) << i;
            EXPECT_EQ(head[i].y, c.head[i].y) << i;
        }
    }
}

class LineBoundsTest : public ViewFixture
{
};

// DrawLineAt reports the area it covers through its rectangle argument, and each style has its own
// reach beyond the two end points.
TEST_F(LineBoundsTest, ALineAddsItsStrokeWaveAndArrowToTheRectangle)
{
    MakeViewOnFirstPage();
    struct Case
    {
        const char* name;
        std::uint8_t style;
        int dx;
        int dy;
        win::RECT expected;
    };
    // The arrow of the solid line adds 128 beyond 1600 and 64 above and below. Three wave periods
    // end at 1000 + 3 * 128 = 1384, past the line's own end at 1300, and reach 32 to each side.
    // With an arrow the right edge is 1300 + 128 = 1428, so the head sits at the line's end and
    // not at the end of the second period. A leftward line still yields left below right.
    const Case cases[] = {
        {"solid", LineObject::kSolid, 600, 0, {1000, 2000, 1600, 2000}},
        {"dashed leftwards", LineObject::kDashed, -600, 200, {400, 2000, 1000, 2200}},
        {"solid with an arrow", LineObject::kSolid | LineObject::kArrowBit, 600, 0,
         {1000, 1936, 1728, 2064}},
        {"a kind past the table is solid", 7, 600, 0, {1000, 2000, 1600, 2000}},
        {"wave of 3 periods", LineObject::kWavy, 300, 0, {1000, 1968, 1384, 2032}},
        {"wave with an arrow: 2 periods", LineObject::kWavy | LineObject::kArrowBit, 300, 0,
         {1000, 1936, 1428, 2064}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineObject line;
        line.style = c.style;
        line.dx = c.dx;
        line.dy = c.dy;
        // An all-zero rectangle counts as empty: it must not pull the result to 0, 0, as the
        // expected left edges show.
        win::RECT bounds{};
        line.DrawLineAt(view, 1000, 2000, &bounds);
        EXPECT_EQ(bounds.left, c.expected.left);
        EXPECT_EQ(bounds.top, c.expected.top);
        EXPECT_EQ(bounds.right, c.expected.right);
        EXPECT_EQ(bounds.bottom, c.expected.bottom);
    }
}

// The handle is centred on the line's midpoint and sized for each axis on its own.
TEST(LineMoveHandle, SquareRoundTheMiddle)
{
    struct Case
    {
        const char* name;
        win::POINT start;
        win::POINT end;
        win::RECT expected;
    };
    // An axis gets 128 to each side of the middle once half the line's extent there is above 128,
    // and 64 otherwise. For 600 by 0 the middle is at 300, so x runs from 172 to 428 while y stays
    // within 64. Half of 256 is exactly 128 and so keeps the small size. Swapping start and end
    // makes no difference.
    const Case cases[] = {
        {"short line: 64 each side", {0, 0}, {200, 0}, {36, -64, 164, 64}},
        {"long line: 128 across", {0, 0}, {600, 0}, {172, -64, 428, 64}},
        {"long both ways, reversed", {600, 1000}, {0, 0}, {172, 372, 428, 628}},
        {"half of exactly 128 stays small", {0, 0}, {256, 256}, {64, 64, 192, 192}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const win::RECT r = LineMoveHandleRect(c.start, c.end);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

// Gives the handle tests a line that belongs to the document and a way to pick out its handles by
// part number.
class LineGripsTest : public ViewFixture
{
  protected:
    // Walks the chain from the head grip and returns the first one with the given part, or null if
    // there is none.
    static SelectionGrip* Part(SelectionGrip* head, int part)
    {
        for (SelectionGrip* g = head; g; g = g->next)
            if (g->part == part)
                return g;
        return nullptr;
    }

    // Returns null when the document can't create the object, so callers assert the result before
    // using it.
    LineObject* NewLine(std::uint8_t style, int dx, int dy)
    {
        auto* line = static_cast<LineObject*>(document->CreateObject(ObjectType::Line));
        if (line)
        {
            line->style = style;
            line->dx = dx;
            line->dy = dy;
        }
        return line;
    }
};

TEST_F(LineGripsTest, HandlesFollowDragsWithTheirLocks)
{
    MakeViewOnFirstPage();
    struct Case
    {
        const char* name;
        std::uint8_t style;
        int dragged;
        win::POINT delta;
        int dx;
        int dy;
        bool locked;
    };
    // The vector runs from start to end, so dragging the start by 100, 50 shortens 300, 0 to 200,
    // -50, while dragging the end lengthens it to 400, 50. The vertical form drops the sideways
    // part of the drag and the horizontal form the upright part.
    const Case cases[] = {
        {"free end", LineObject::kSolid, LineObject::kEndHandle, {100, 50}, 400, 50, false},
        {"free start", LineObject::kDashed, LineObject::kStartHandle, {100, 50}, 200, -50,
         false},
        {"arpeggio: end moves only up and down", LineObject::kWavy | LineObject::kFormVertical,
         LineObject::kEndHandle, {100, 50}, 300, 50, true},
        {"trill line: end moves only sideways",
         LineObject::kWavy | LineObject::kFormHorizontal, LineObject::kEndHandle, {100, 50},
         400, 0, true},
        {"glissando: no lock", LineObject::kSolid | LineObject::kFormChordToChord,
         LineObject::kEndHandle, {100, 50}, 400, 50, false},
        {"the move handle changes nothing", LineObject::kSolid, LineObject::kMoveHandle,
         {100, 50}, 300, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineObject* line = NewLine(c.style, 300, 0);
        ASSERT_NE(line, nullptr);
        SelectionGrip* head = line->MakeGrips(view);
        ASSERT_NE(head, nullptr);
        SelectionGrip* start = Part(head, LineObject::kStartHandle);
        SelectionGrip* end = Part(head, LineObject::kEndHandle);
        SelectionGrip* move = Part(head, LineObject::kMoveHandle);
        ASSERT_TRUE(start && end && move);
        EXPECT_EQ(head->kind, kGripInvisible);
        EXPECT_EQ(start->kind, kGripSquare);
        EXPECT_EQ(end->point.x - start->point.x, 300);
        EXPECT_EQ(end->point.y, start->point.y);
        // Of the three bits masked here the move handle must have 0x80 and 0x04 and lack 0x40.
        EXPECT_EQ(move->flags & 0x00c4, 0x0084);
        // The end handle carries the bit 0x0200 exactly in the cases where the line's form locks
        // its movement.
        EXPECT_EQ((end->flags & 0x0200) != 0, c.locked);
        // A copy, because the drag may change the grip's own point.
        const win::POINT origin = start->point;
        line->BeginDrag(head);
        line->DragGrip(head, Part(head, c.dragged), &c.delta);
        EXPECT_EQ(line->dx, c.dx);
        EXPECT_EQ(line->dy, c.dy);
        // The invisible head grip stays on the start point, whichever handle was dragged.
        EXPECT_EQ(head->point.x, start->point.x);
        EXPECT_EQ(head->point.y, start->point.y);
        // The move handle must be placed anew from the moved ends, and the head's bounds follow
        // it.
        const win::RECT expected = LineMoveHandleRect(start->point, end->point);
        EXPECT_EQ(move->bounds.left, expected.left);
        EXPECT_EQ(move->bounds.top, expected.top);
        EXPECT_EQ(head->bounds.right, move->bounds.right);
        if (c.dragged != LineObject::kStartHandle)
        {
            EXPECT_EQ(start->point.x, origin.x);
            EXPECT_EQ(start->point.y, origin.y);
        }
    }
}

// Here the line is moved as a whole: both ends shift by the same amount, so its vector stays as it
// was.
TEST_F(LineGripsTest, MovingTheWholeLineShiftsEveryHandle)
{
    MakeViewOnFirstPage();
    struct Case
    {
        const char* name;
        std::uint8_t style;
        win::POINT expected;
    };
    const Case cases[] = {
        {"a line moves both ways", LineObject::kSolid, {70, -40}},
        {"a simulated bar line only sideways", LineObject::kBarline, {70, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineObject* line = NewLine(c.style, 300, 100);
        ASSERT_NE(line, nullptr);
        SelectionGrip* head = line->MakeGrips(view);
        ASSERT_NE(head, nullptr);
        SelectionGrip* start = Part(head, LineObject::kStartHandle);
        SelectionGrip* end = Part(head, LineObject::kEndHandle);
        // The points are copied before the move, since the grips themselves are changed by it.
        const win::POINT s0 = start->point;
        const win::POINT e0 = end->point;
        const win::POINT delta{70, -40};
        // No single handle is named, so the drag applies to the whole line.
        line->DragHandle(head, nullptr, &delta);
        EXPECT_EQ(start->point.x, s0.x + c.expected.x);
        EXPECT_EQ(start->point.y, s0.y + c.expected.y);
        EXPECT_EQ(end->point.x, e0.x + c.expected.x);
        EXPECT_EQ(end->point.y, e0.y + c.expected.y);
        EXPECT_EQ(head->point.x, start->point.x);
        EXPECT_EQ(head->point.y, start->point.y);
        EXPECT_NE(Part(head, LineObject::kMoveHandle)->flags & kGripViewAppliesDrag, 0);
        if (c.style == LineObject::kBarline)
        {
            // A bar line dragged by an end handle also moves only sideways.
            const int dx = line->dx;
            // The second drag adds to the first, so the end lies 70 + 70 = 140 to the right of
            // where it began. The vector must stay the same, because an end handle moves the whole
            // bar line instead of stretching it.
            line->DragGrip(head, end, &delta);
            EXPECT_EQ(start->point.y, s0.y);
            EXPECT_EQ(end->point.x, e0.x + 140);
            EXPECT_EQ(line->dx, dx);
        }
    }
}

// The longer extent decides the direction and the shorter one becomes 0. The grip being dragged
// decides where the straightened line lies.
TEST_F(LineGripsTest, ResetShapeStraightensTheLine)
{
    MakeViewOnFirstPage();
    struct Case
    {
        const char* name;
        int dx;
        int dy;
        int dragged;
        int result;
        int newDx;
        int newDy;
    };
    // With 300 by 40 the line becomes level and keeps its 300. With 40 by -300 it becomes upright
    // and keeps its -300. A line that is straight already reports 0 and is left alone.
    const Case cases[] = {
        {"mostly across, by the end: level with the end", 300, 40, LineObject::kEndHandle, 1,
         300, 0},
        {"mostly across, by the start: level with the start", 300, 40,
         LineObject::kStartHandle, 1, 300, 0},
        {"mostly down, by the move handle: at the middle", 40, -300, LineObject::kMoveHandle,
         1, 0, -300},
        {"already straight: nothing changes", 300, 0, LineObject::kEndHandle, 0, 300, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineObject* line = NewLine(LineObject::kSolid, c.dx, c.dy);
        ASSERT_NE(line, nullptr);
        SelectionGrip* head = line->MakeGrips(view);
        ASSERT_NE(head, nullptr);
        SelectionGrip* start = Part(head, LineObject::kStartHandle);
        SelectionGrip* end = Part(head, LineObject::kEndHandle);
        const win::POINT s0 = start->point;
        const win::POINT e0 = end->point;
        SelectionGrip* dragged = Part(head, c.dragged);
        // Starts off non-zero so that the check further down can tell that the call cleared it.
        win::POINT offset{5, 7};
        // The head grip, the dragged grip and the offset are passed as pointers cast to
        // ObjectValue.
        EXPECT_EQ(line->FollowOwner(reinterpret_cast<ObjectValue>(head),
                                    reinterpret_cast<ObjectValue>(dragged),
                                    reinterpret_cast<ObjectValue>(&offset), 0),
                  c.result);
        EXPECT_EQ(line->dx, c.newDx);
        EXPECT_EQ(line->dy, c.newDy);
        if (!c.result)
            continue;
        EXPECT_EQ(offset.x, 0);
        EXPECT_EQ(offset.y, 0);
        // The point that must keep its place across the line: the dragged end itself, or the
        // middle of the two ends for the move handle.
        const win::POINT held = c.dragged == LineObject::kEndHandle     ? e0
                                : c.dragged == LineObject::kStartHandle ? s0
                                : win::POINT{(s0.x + e0.x) / 2, (s0.y + e0.y) / 2};
        if (c.newDy == 0)
        {
            EXPECT_EQ(start->point.y, held.y);
            EXPECT_EQ(end->point.y, held.y);
            // Along its main direction the line stays put, so only the coordinate across it may
            // change.
            EXPECT_EQ(start->point.x, s0.x);
        }
        else
        {
            EXPECT_EQ(start->point.x, held.x);
            EXPECT_EQ(end->point.x, held.x);
            EXPECT_EQ(start->point.y, s0.y);
        }
    }
}

// The steps build on each other: the flip reverses the vector, and the clone at the end is
// compared with that reversed state.
TEST_F(LineGripsTest, ArrowCommandsAndClone)
{
    MakeViewOnFirstPage();
    LineObject* line = NewLine(LineObject::kDashed, 300, -100);
    ASSERT_NE(line, nullptr);
    SelectionGrip* head = line->MakeGrips(view);
    ASSERT_NE(head, nullptr);

    // Flip without an arrow changes nothing.
    EXPECT_EQ(line->OnCommand(head, nullptr, LineObject::kCommandFlipArrow, 0), 1);
    EXPECT_EQ(line->dx, 300);
    EXPECT_EQ(line->dy, -100);

    // A drag is begun first, so that the command runs in the middle of one. Afterwards both drag
    // fields must be 0.
    line->BeginDrag(head);
    EXPECT_EQ(line->OnCommand(head, nullptr, LineObject::kCommandArrow, 0), 1);
    EXPECT_EQ(line->style, LineObject::kDashed | LineObject::kArrowBit);
    EXPECT_EQ(line->dragDx, 0);
    EXPECT_EQ(line->dragDy, 0);

    // Read before the flip, because the old end becomes the new start and the head grip has to
    // move there.
    const win::POINT end = Part(head, LineObject::kEndHandle)->point;
    EXPECT_EQ(line->OnCommand(head, nullptr, LineObject::kCommandFlipArrow, 0), 1);
    EXPECT_EQ(line->dx, -300);
    EXPECT_EQ(line->dy, 100);
    EXPECT_EQ(head->point.x, end.x);
    EXPECT_EQ(head->point.y, end.y);

    // The arrow command is a toggle, so the second call takes the bit away again.
    EXPECT_EQ(line->OnCommand(head, nullptr, LineObject::kCommandArrow, 0), 1);
    EXPECT_EQ(line->style, LineObject::kDashed);

    // Values that differ from the defaults show that Clone copies these fields instead of leaving
    // them as a new line has them.
    line->width = 200;
    line->reserved = 9;
    auto* copy = static_cast<LineObject*>(line->Clone(document, document));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, line);
    EXPECT_EQ(copy->typeId, ObjectType::Line);
    EXPECT_EQ(copy->dx, -300);
    EXPECT_EQ(copy->dy, 100);
    EXPECT_EQ(copy->style, LineObject::kDashed);
    EXPECT_EQ(copy->width, 200);
    EXPECT_EQ(copy->reserved, 9);
}

// Drawing a simulated bar line works out its height from the system, so the stored vector is an
// outcome of drawing here and not an input to it.
TEST_F(LineGripsTest, ASimulatedBarLineSpansTheShownStavesOfItsSystem)
{
    MakeViewOnFirstPage();
    ScoreSystem* system = view->location.system;
    ASSERT_NE(system, nullptr);
    // Taking the smaller of the two covers a system whose own y lies above the top line of its
    // first staff. The bottom is found the same way with the larger value.
    const int top = std::min(system->y, StaffTopLineY(system, document, 1));
    struct Case
    {
        const char* name;
        bool hideLower;
        int lastShown;
    };
    // The order of the cases matters: the staff hidden in the second one stays hidden, so the case
    // with both staves has to run first.
    for (const Case& c : {Case{"both staves", false, 2}, Case{"the lower one hidden", true, 1}})
    {
        SCOPED_TRACE(c.name);
        if (c.hideLower)
            HideStaffInSystem(system, document, 2);
        const int bottom = std::max(system->y, StaffBottomLineY(system, document, c.lastShown));
        LineObject line;
        line.style = LineObject::kBarline;
        // A slanted vector is put in on purpose: drawing must replace it with 0 across and the
        // system's span down.
        line.dx = 300;
        line.dy = 40;
        win::RECT bounds{};
        // Only the start's x counts; the height is the system's.
        line.DrawLineAt(view, 5000, 123456, &bounds);
        EXPECT_EQ(line.dx, 0);
        EXPECT_EQ(line.dy, bottom - top);
        EXPECT_EQ(bounds.left, 5000);
        EXPECT_EQ(bounds.right, 5000);
        EXPECT_EQ(bounds.top, top);
        EXPECT_EQ(bounds.bottom, bottom);
    }
}

// Goes through the whole life of the tool for each kind: arm it, insert a line through the
// prototype, check the result and drop the tool.
TEST_F(LineGripsTest, TheLineToolArmsItsKindForTheLinesItPlaces)
{
    MakeViewOnFirstPage();
    OpenViewList open;
    open.Open(view);
    struct Case
    {
        const char* name;
        int phase;
        std::uint8_t index;
        std::uint8_t kind;
        int dx;
        int dy;
        int x;
        int ownerKind;
    };
    // The cases depend on their order. Each arms a kind different from the one before, so a
    // setting left over from the last pick would show, above all when a plain line follows the bar
    // line.
    const Case cases[] = {
        {"wavy variant chosen", kToolAlternate, 15, LineObject::kWavy, 512, 0, 1000,
         OwnerKindOf::Page},
        {"straight variant chosen", kToolAlternate, 8, LineObject::kSolid, 512, 0, 3000,
         OwnerKindOf::StaffMeasure},
        // Through the barline groups of the system: kSystemSpan.
        {"simulated bar line picked", kToolPicked, 9, LineObject::kBarline, 0, kSystemSpan, 5000,
         OwnerKindOf::StaffMeasure},
        {"line picked after the bar line", kToolPicked, 8, LineObject::kSolid, 512, 0, 6000,
         OwnerKindOf::Page},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ToolRecord tool;
        tool.paletteId = 198;
        tool.index = c.index;
        tool.stringId = 60;
        LineToolHandler(view, c.phase, &tool, nullptr, 0, 0, 0);
        ASSERT_EQ(view->toolArmed, 1);
        EXPECT_EQ(view->toolKind, ObjectType::Line);
        EXPECT_EQ(NewLineKind(), c.kind);
        // The click is given in page units, and its x counts from the left edge of the page as the
        // view has it.
        const win::POINT click{PageLeftX(&document->firstPage, view) + c.x,
                               kPageTopOrigin + 2500};
        // Insert receives no position among its arguments, so the click is handed over through the
        // view.
        view->insertionPoint = click;
        auto* placed = static_cast<LineObject*>(
            PrototypeOfType(ObjectType::Line)->Insert(view, 0, c.ownerKind, 0));
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->OwnerKind(), c.ownerKind);
        EXPECT_EQ(placed->style, c.kind);
        EXPECT_EQ(placed->width, 0);
        EXPECT_EQ(placed->dx, c.dx);
        ScoreSystem* system = view->location.system;
        ASSERT_NE(system, nullptr);
        // A bar line's height depends on where the system stands, so it is worked out here from
        // the two staves. The other kinds are compared with the fixed value of their case.
        EXPECT_EQ(placed->dy, c.dy == kSystemSpan
                                  ? StaffBottomLineY(system, document, 2) -
                                        std::min(system->y, StaffTopLineY(system, document, 1))
                                  : c.dy);
        win::POINT start{};
        // The anchor is stored relative to the line's owner. Turning it back into a point must
        // give the click again, whether the owner is the page or a staff's measure.
        AnchoredPositionsToPoints(view, placed->OwnerKind(), &start, &placed->anchor, 1);
        EXPECT_EQ(start.x, click.x);
        EXPECT_EQ(start.y, click.y);
        // Dropping disarms the tool, so the next case has to arm it afresh for its assertion to
        // hold.
        LineToolHandler(view, kToolDropped, &tool, nullptr, 0, 0, 0);
        EXPECT_EQ(view->toolArmed, 0);
    }
    // These globals decide the kind of new lines, so both are cleared for the tests that follow.
    gNewLineWavy = gNewLineBarline = 0;
}

// Two global flags select the kind of a new line, and the wavy flag has priority when both are
// set.
TEST(LineDefaults, NewLinesAndTheDefaultsTakeTheToolsKind)
{
    struct Case
    {
        const char* name;
        std::uint8_t wavy;
        std::uint8_t barline;
        std::uint8_t kind;
    };
    const Case cases[] = {
        {"neither", 0, 0, LineObject::kSolid},
        {"wavy", 1, 0, LineObject::kWavy},
        {"bar line", 0, 1, LineObject::kBarline},
        {"wavy wins", 1, 1, LineObject::kWavy},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gNewLineWavy = c.wavy;
        gNewLineBarline = c.barline;
        // Leftover values are put in first, so that the zeros checked below prove that
        // InitLineDefaults clears the fields.
        gLineDefaults.dx = 7;
        gLineDefaults.width = 3;
        gLineDefaults.reserved = 1;
        InitLineDefaults();
        EXPECT_EQ(gLineDefaults.typeId, ObjectType::Line);
        EXPECT_EQ(gLineDefaults.style, c.kind);
        EXPECT_EQ(gLineDefaults.dx, 0);
        EXPECT_EQ(gLineDefaults.width, 0);
        EXPECT_EQ(gLineDefaults.reserved, 0);
        const LineObject made;
        EXPECT_EQ(made.style, c.kind);
        EXPECT_EQ(made.width, 0);
    }
    // The flags are cleared before the defaults are built again, since InitLineDefaults takes the
    // kind from them. The other order would leave the last case's wavy style in gLineDefaults.
    gNewLineWavy = gNewLineBarline = 0;
    InitLineDefaults();
}

// Each case scripts the keys a user would press, lets the real dialog run and then compares the
// line. OK returns 1 and stores the choices. Cancel returns 0 and must leave style and width
// alone.
TEST_F(LineGripsTest, TheAttributesDialogSetsKindArrowAndWidthOnOk)
{
    MakeViewOnFirstPage();
    const auto click = [](int id)
    {
        // The id is captured by value, because the step runs later, when the dialog is open and
        // click has long returned.
        return [id](win::HWND dialog)
        {
            win::SetFocus(win::GetDlgItem(dialog, id));
            // Space presses the button that has the focus. For OK the Return key is used instead.
            win::test::KeyPress(id == win::IDOK ? win::VK_RETURN : win::VK_SPACE);
        };
    };
    const auto type = [](int id, const char* text)
    { return [id, text](win::HWND dialog) { win::SetDlgItemText(dialog, id, text); }; };
    struct Case
    {
        const char* name;
        std::uint8_t style;
        std::uint8_t width;
        std::vector<dialog_script::Step> steps;
        int result;
        std::uint8_t newStyle;
        std::uint8_t newWidth;
    };
    // Every kind and width button has its pictured sample beside it.
    const auto samplesShown = [](win::HWND dialog)
    {
        // The loop relies on the sample ids being consecutive from the solid sample to the third
        // width sample.
        for (int id = IDC_LINE_ATTRIBUTES_SAMPLE_SOLID; id <= IDC_LINE_ATTRIBUTES_SAMPLE_WIDTH3;
             ++id)
        {
            const auto image = reinterpret_cast<win::HBITMAP>(
                win::SendDlgItemMessage(dialog, id, win::STM_GETIMAGE, win::IMAGE_BITMAP, 0));
            ASSERT_NE(image, nullptr) << id;
            win::BITMAP info{};
            win::GetObject(image, sizeof info, &info);
            EXPECT_EQ(info.bmWidth, 48) << id;
        }
    };
    std::vector<Case> cases;
    // The quarter-space button stores the small code 2 in the width, not a number of units.
    cases.push_back({"dashed with an arrow, a width code",
                     LineObject::kSolid,
                     0,
                     {samplesShown, click(IDC_LINE_ATTRIBUTES_DASHED), click(IDC_LINE_ATTRIBUTES_ARROW),
                      click(IDC_LINE_ATTRIBUTES_1_4TH_SPACE), click(win::IDOK)},
                     1,
                     LineObject::kDashed | LineObject::kArrowBit,
                     2});
    // One space is 128 units, so 3.00 spaces would be 384, which doesn't fit the one-byte width.
    // It is held at 255 instead of wrapping round to 128.
    cases.push_back({"a specified width above 255 is kept at 255",
                     LineObject::kWavy,
                     1,
                     {click(IDC_LINE_ATTRIBUTES_SPECIFIED),
                      type(IDC_LINE_ATTRIBUTES_EDIT1324, "3.00"), click(win::IDOK)},
                     1,
                     LineObject::kWavy,
                     255});
    // 1.5625 spaces * 128 = 200 units. The line starts with its arrow on, so the click turns it
    // off, while the form and chord-line bits, for which no control is used here, must come
    // through unchanged.
    cases.push_back({"a specified 200 units; the chord-line bits stay",
                     LineObject::kDotted | LineObject::kArrowBit | LineObject::kFormVertical |
                         LineObject::kChordLineBit,
                     0,
                     {click(IDC_LINE_ATTRIBUTES_SPECIFIED),
                      type(IDC_LINE_ATTRIBUTES_EDIT1324, "1.5625"), click(IDC_LINE_ATTRIBUTES_ARROW),
                      click(win::IDOK)},
                     1,
                     LineObject::kDotted | LineObject::kFormVertical | LineObject::kChordLineBit,
                     200});
    cases.push_back({"Cancel changes nothing",
                     LineObject::kDashed,
                     3,
                     {click(IDC_LINE_ATTRIBUTES_WAVY), click(IDC_LINE_ATTRIBUTES_1_8TH_SPACE),
                      click(win::IDCANCEL)},
                     0,
                     LineObject::kDashed,
                     3});
    // The cases are not const, because the steps are moved out of them.
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LineObject* line = NewLine(c.style, 300, 40);
        ASSERT_NE(line, nullptr);
        line->width = c.width;
        // The script has to be set up before EditProperties, which returns only once the dialog
        // has been closed by the script's last step.
        dialog_script::RunWhenTheDialogOpens(std::move(c.steps));
        EXPECT_EQ(line->EditProperties(reinterpret_cast<ObjectValue>(view), 0), c.result);
        EXPECT_EQ(line->style, c.newStyle);
        EXPECT_EQ(line->width, c.newWidth);
        EXPECT_EQ(line->dx, 300) << "the dialog keeps the line's shape";
        EXPECT_EQ(line->dy, 40);
        // The global pointer to the line being edited must be cleared on both ways out, OK and
        // Cancel, so that it can't outlive the dialog.
        EXPECT_EQ(gEditedLine, nullptr);
    }
}

} // namespace
