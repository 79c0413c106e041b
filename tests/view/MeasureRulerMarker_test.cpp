// The measure ruler marker: a click makes one over the whole measure, its
// strokes keep their order and stay in the measure, and dropping its arrow
// widens the measure or one stretch of it and ends the marker; a stretch
// under 16 ticks is refused.
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/PrototypeTable.h"
#include "model/StaffMeasure.h"
#include "render/SelectionGrip.h"
#include "tests/view/ViewFixture.h"
#include "text/ArrowMarkerObject.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <gtest/gtest.h>

namespace
{

// Places an arrow marker on the first measure, drags its grips and drops its arrow, then checks
// what became of the measure's spacing. A test inserts the marker through its prototype, asks it
// for a chain of grips and picks single grips from that chain by part number. Drags move the
// marker's own positions, while the drop reaches the column's spacing and takes the marker off the
// staff measure. The view's location must stay on that measure in between, because the attached
// objects are looked up through it. The last two tests check the bitmaps on an off-screen canvas
// and the lengths of the ruler marks.
SelectionGrip* MarkerGrip(SelectionGrip* head, int part)
{
    for (SelectionGrip* g = head; g; g = g->next)
        if (g->part == part)
            return g;
    return nullptr;
}

class MeasureRulerMarkerTest : public ViewFixture
{
  protected:
    ArrowMarkerObject* Place()
    {
        // The location comes before the insertion, and Attached later searches the staff measure
        // that this location names.
        SetViewLocation(view, 1, 1);
        return static_cast<ArrowMarkerObject*>(
            PrototypeOfType(ObjectType::ArrowMarker)->Insert(view, 0, 0, 0));
    }
    // The offset is relative to where the grip stands now, so a caller aiming at a fixed x passes
    // the target minus the current position. The vertical offset stays 0.
    void Drag(ArrowMarkerObject* marker, SelectionGrip* head, int part, int dx)
    {
        const win::POINT offset{dx, 0};
        marker->DragGrip(head, MarkerGrip(head, part), &offset);
    }
    // Walks the attached objects of the staff measure at the view's location. A location without a
    // staff measure, or a measure without a list, counts as not attached.
    bool Attached(ScoreObject* object)
    {
        StaffMeasure* cell = view->location.staffMeasure;
        ObjectList* list = cell ? cell->AttachedField() : nullptr;
        // The list object is the head and no entry itself, so the walk starts at its successor.
        for (ScoreObject* o = list ? list->next : nullptr; o; o = o->next)
            if (o == object)
                return true;
        return false;
    }
};

TEST_F(MeasureRulerMarkerTest, AFreshMarkerSpansTheMeasureAndItsStrokesKeepInside)
{
    MakeViewOnFirstPage();
    ArrowMarkerObject* marker = Place();
    ASSERT_NE(marker, nullptr);
    MeasureColumn* column = ColumnAt(document, 1);
    ASSERT_NE(column, nullptr);
    // Ticks count from 0, so the last one in the measure is length - 1.
    const int lastX = column->TickToX(column->length - 1);
    EXPECT_EQ(marker->startX, 0);
    EXPECT_EQ(marker->endTick, column->length - 1);
    EXPECT_EQ(marker->endX, lastX);
    EXPECT_EQ(marker->targetX, lastX);
    EXPECT_TRUE(Attached(marker));
    SelectionGrip* head = marker->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    // Drag passes on whatever MarkerGrip finds, so each part must have its grip before the cases
    // below use it.
    for (int part = 0; part <= ArrowMarkerObject::kArrow; ++part)
        ASSERT_NE(MarkerGrip(head, part), nullptr) << part;

    struct Case
    {
        const char* name;
        int part;
        int dx;
        int startX;
        int endX;
        int targetX;
    };
    // The cases run on one marker and build on each other: each row gives the positions after all
    // drags so far, and a refused drag repeats the row before. With the end at lastX - 200, moving
    // it by -(lastX - 300) would put it at 100, exactly on the start, so it is refused. The end
    // stroke takes the arrow along, but the arrow moves alone: lastX - 200 + 600 gives lastX +
    // 400.
    const Case cases[] = {
        {"start stroke left of the measure: refused", 1, -50, 0, lastX, lastX},
        {"start stroke to the end stroke: refused", 1, lastX, 0, lastX, lastX},
        {"start stroke in", 1, 100, 100, lastX, lastX},
        {"end stroke past the last tick: refused", 2, 10, 100, lastX, lastX},
        {"end stroke in, the arrow with it", 2, -200, 100, lastX - 200, lastX - 200},
        {"end stroke onto the start: refused", 2, -(lastX - 300), 100, lastX - 200, lastX - 200},
        {"arrow beyond the measure", 3, 600, 100, lastX - 200, lastX + 400},
        {"arrow onto the start: refused", 3, -(lastX + 300), 100, lastX - 200, lastX + 400},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Drag(marker, head, c.part, c.dx);
        EXPECT_EQ(marker->startX, c.startX);
        EXPECT_EQ(marker->endX, c.endX);
        EXPECT_EQ(marker->targetX, c.targetX);
    }
}

TEST_F(MeasureRulerMarkerTest, DroppingTheArrowWidensTheMeasureOrOneStretchAndEndsTheMarker)
{
    MakeViewOnFirstPage();
    MeasureColumn* column = ColumnAt(document, 1);
    ASSERT_NE(column, nullptr);

    MeasureColumn* neighbour = ColumnAt(document, 2);
    ASSERT_NE(neighbour, nullptr);
    // The page is laid out again after a drop, so the measure is compared
    // with its neighbour.
    const auto share = [&]
    {
        // The first measure's part of both widths, each taken at its last tick. Two measures of
        // 1000 units give 0.5; widening the first to 1200 gives 1200 / 2200, about 0.545, well
        // over the margin of 0.01 asked for below.
        const int last = column->TickToX(column->length - 1);
        return static_cast<double>(last) / (last + neighbour->TickToX(neighbour->length - 1));
    };
    // The whole measure 200 units wider.
    ArrowMarkerObject* marker = Place();
    ASSERT_NE(marker, nullptr);
    SelectionGrip* head = marker->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    const double before = share();
    Drag(marker, head, ArrowMarkerObject::kArrow, 200);
    // The grip being dropped travels as a pointer cast to ObjectValue. A drop that is carried out
    // returns 1, a refused one 0.
    ASSERT_EQ(marker->DropAt(head, reinterpret_cast<ObjectValue>(
                                       MarkerGrip(head, ArrowMarkerObject::kArrow))),
              1);
    EXPECT_GT(share(), before + 0.01) << "the measure takes more of the system";
    EXPECT_FALSE(Attached(marker)) << "the marker goes when its arrow is dropped";
    EXPECT_EQ(view->deferredDeletions.First(), marker);
    // The queue is emptied by hand, so the next marker does not meet the one just dropped.
    view->deferredDeletions.next = nullptr;

    // The first half only, through one segment of 2048 ticks.
    ArrowMarkerObject* half = Place();
    ASSERT_NE(half, nullptr);
    head = half->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    const int halfX = column->TickToX(2048);
    // Both positions are taken before the drop, because the layout that follows changes what
    // TickToX returns.
    const int lastBefore = column->TickToX(column->length - 1);
    // The arrow moves along with the end stroke, so the next drag starts from halfX and leaves the
    // arrow 256 units beyond it.
    Drag(half, head, ArrowMarkerObject::kEndStroke, halfX - half->endX);
    ASSERT_EQ(half->endX, halfX);
    Drag(half, head, ArrowMarkerObject::kArrow, 256);
    ASSERT_EQ(half->DropAt(head, reinterpret_cast<ObjectValue>(
                                     MarkerGrip(head, ArrowMarkerObject::kArrow))),
              1);
    ASSERT_NE(column->spacing, nullptr);
    // The dropped marker is queued rather than destroyed at once, so its ticks can still be read
    // here.
    EXPECT_EQ(half->startTick, 0);
    EXPECT_EQ(half->endTick, 2048);
    const auto firstHalf = [&]
    { return static_cast<double>(column->TickToX(2048)) / column->TickToX(column->length - 1); };
    EXPECT_GT(firstHalf(), static_cast<double>(halfX) / lastBefore + 0.01)
        << "the first half takes more of the measure";
    view->deferredDeletions.next = nullptr;

    // Delete on a marker gives the whole measure its default spacing back.
    ArrowMarkerObject* clearing = Place();
    ASSERT_NE(clearing, nullptr);
    EXPECT_EQ(clearing->DeleteSelected(view, clearing, 0, 0), 1);
    EXPECT_EQ(column->spacing, nullptr);
}

TEST_F(MeasureRulerMarkerTest, AStretchUnderSixteenTicksIsRefused)
{
    MakeViewOnFirstPage();
    MeasureColumn* column = ColumnAt(document, 1);
    ASSERT_NE(column, nullptr);
    ArrowMarkerObject* marker = Place();
    ASSERT_NE(marker, nullptr);
    SelectionGrip* head = marker->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    // The end stroke at the x of tick 16: the stretch is the first tick grid step.
    const int narrowX = column->TickToX(8);
    Drag(marker, head, ArrowMarkerObject::kEndStroke, narrowX - marker->endX);
    Drag(marker, head, ArrowMarkerObject::kArrow, 300);
    // The pointer is kept from before the drop, so the check below also notices a spacing chain
    // that was replaced by another.
    const SpacingSegment* spacing = column->spacing;
    EXPECT_EQ(marker->DropAt(head, reinterpret_cast<ObjectValue>(
                                       MarkerGrip(head, ArrowMarkerObject::kArrow))),
              0);
    EXPECT_EQ(column->spacing, spacing) << "the spacing is left alone";
    EXPECT_TRUE(Attached(marker));
}

// The strokes and the arrow carry their bitmaps, inverted on the page so
// that a second drawing takes them away; with the rulers shown they stand
// a fifth of an inch of the screen up and left, in layout units.
TEST_F(MeasureRulerMarkerTest, MarkerBitmapsInvertAndComeOffAgain)
{
    MakeViewOnFirstPage();
    const win::HBITMAP stroke = MarkerBitmap(kMarkerStrokeBitmap);
    const win::HBITMAP arrow = MarkerBitmap(kMarkerArrowBitmap);
    ASSERT_TRUE(stroke && arrow);
    win::BITMAP info{};
    win::GetObject(stroke, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 9);
    EXPECT_EQ(info.bmHeight, 7);
    win::GetObject(arrow, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 14);
    EXPECT_EQ(info.bmHeight, 9);

    constexpr int kZoom = 4;
    // Layout units in one pixel: 128 / 4 = 32 at this zoom.
    constexpr int kUnits = 128 / kZoom;
    // The division rounds down, so one more pixel covers the remainder of the page.
    const int wide = kPageWidth / kUnits + 1;
    const int high = kPageHeight / kUnits + 1;
    const win::HDC canvas = win::CreateCompatibleDC(nullptr);
    const win::HBITMAP bitmap = win::CreateCompatibleBitmap(canvas, wide, high);
    // The canvas's first bitmap is kept, because a bitmap must be selected out of its device
    // context before it is deleted.
    const win::HGDIOBJ oldBitmap = win::SelectObject(canvas, bitmap);
    const win::RECT paper{0, 0, wide, high};
    const win::HBRUSH white = win::CreateSolidBrush(0xFFFFFF);
    // A uniform white ground makes each inverted pixel show up as a difference.
    win::FillRect(canvas, &paper, white);
    view->zoom = kZoom;
    view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
    view->clientRect = {0, 0, wide, high};
    view->paintDC = canvas;
    ASSERT_EQ(1, PrepareViewDC(view));

    ArrowMarkerObject* marker = Place();
    ASSERT_NE(marker, nullptr);
    SelectionGrip* head = marker->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    SelectionGrip* grip = MarkerGrip(head, ArrowMarkerObject::kArrow);
    ASSERT_NE(grip, nullptr);
    // Taken after the canvas is prepared, so only the drawing of the grip can account for changed
    // pixels.
    const win::test::Image before = win::test::DCPixels(canvas);
    const auto draw = [&] {
        marker->DrawGrip(reinterpret_cast<ObjectValue>(head), reinterpret_cast<ObjectValue>(grip));
    };
    draw();
    const win::test::Image shown = win::test::DCPixels(canvas);
    int changed = 0;
    for (std::size_t i = 0; i < shown.pixels.size(); ++i)
        changed += shown.pixels[i] != before.pixels[i];
    // The arrow's black pixels, no more than its 14 x 9.
    EXPECT_GT(changed, 10);
    EXPECT_LE(changed, 14 * 9);
    draw();
    EXPECT_EQ(win::test::DCPixels(canvas).pixels, before.pixels) << "drawn twice, it is gone";

    // These globals are shared with other tests. They are put back as soon as both places are
    // computed, ahead of the checks.
    const std::uint8_t rulers = gRulersShown;
    const int dpiX = gDeviceDpiX;
    const int dpiY = gDeviceDpiY;
    gDeviceDpiX = gDeviceDpiY = 96;
    // The bitmap's 14 x 9 pixels in layout units: 448 x 288.
    const win::SIZE size{14 * kUnits, 9 * kUnits};
    const win::POINT at{5000, 6000};
    gRulersShown = 0;
    const win::POINT plain = MarkerBitmapPlace(view, at, size);
    gRulersShown = 1;
    const win::POINT moved = MarkerBitmapPlace(view, at, size);
    gRulersShown = rulers;
    gDeviceDpiX = dpiX;
    gDeviceDpiY = dpiY;
    // The point is the middle of the bitmap's top edge: x is 5000 - 224 = 4776, while y stays
    // 6000. With the rulers shown both move by 608, to 4168 and 5392.
    EXPECT_EQ(plain.x, at.x - size.cx / 2);
    EXPECT_EQ(plain.y, at.y);
    // 96 / 5 = 19 pixels, 32 units each.
    EXPECT_EQ(plain.x - moved.x, 19 * kUnits);
    EXPECT_EQ(plain.y - moved.y, 19 * kUnits);

    ReleaseViewDC(view);
    view->paintDC = nullptr;
    win::DeleteObject(white);
    // The old bitmap goes back in first, which frees the canvas bitmap for deletion; the device
    // context goes last.
    win::SelectObject(canvas, oldBitmap);
    win::DeleteObject(bitmap);
    win::DeleteDC(canvas);
}

TEST(MeasureRulerMarks, LongMiddleAndShortMarks)
{
    // In these cases multiples of 512 get the long mark of 256, the other multiples of 256 get
    // 192, and the 128 steps between them get 128. So 768 is a middle mark and 3968, which is 31 x
    // 128, a short one.
    const std::pair<int, int> cases[] = {{0, 256},    {128, 128}, {256, 192}, {384, 128},
                                         {512, 256},  {768, 192}, {1024, 256}, {3968, 128}};
    for (const auto& [tick, length] : cases)
    {
        SCOPED_TRACE(tick);
        EXPECT_EQ(RulerMarkLength(tick), length);
    }
}

} // namespace
