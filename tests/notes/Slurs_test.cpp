// Slurs on the notes of one system: the pair and its ids, drawing, the
// file record, copies through the id table, the change between free and
// note-bound slurs that transposition relies on, and dropped slur ends.
#include "model/DocumentPool.h"
#include "model/FileIO.h"
#include "model/RecordBytes.h"
#include "model/ScoreFileObjects.h"
#include "model/UndoRecord.h"
#include "notes/CurveShapes.h"
#include "notes/NoteServices.h"
#include "notes/SlurObject.h"
#include "notes/SlurShapes.h"
#include "notes/TieServices.h"
#include "notes/TransposeSlurs.h"
#include "render/SelectionGrip.h"
#include "tests/notes/NoteDrawingFixture.h"
#include "tests/view/OpenViewList.h"
#include "view/ObjectLocator.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace slurs_test
{

namespace
{

constexpr int kQuarter = 10;

struct Bytes final : ScoreStream
{
    std::vector<std::uint8_t> data;
    std::size_t at = 0;
    std::size_t ReadBytes(void* out, std::size_t count) override
    {
        if (at + count > data.size())
            return 0;
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(at),
                  data.begin() + static_cast<std::ptrdiff_t>(at + count),
                  static_cast<std::uint8_t*>(out));
        at += count;
        return count;
    }
    std::size_t WriteBytes(const void* in, std::size_t count) override
    {
        const auto* p = static_cast<const std::uint8_t*>(in);
        data.insert(data.end(), p, p + count);
        return count;
    }
};

class SlurTest : public NoteDrawingFixture
{
  protected:
    void SetUp() override
    {
        NoteDrawingFixture::SetUp();
        if (HasFatalFailure())
            return;
        savedVariant = gNewCurveVariant;
        gNewCurveVariant = 0;
        first = Chord(1, 0, kQuarter, {-4});
        second = Chord(1, 1024, kQuarter, {-5});
        third = Chord(1, 2048, kQuarter, {-6});
        fourth = Chord(1, 3072, kQuarter, {-5});
        ASSERT_TRUE(first && second && third && fourth);
        for (NoteObject* n : {first, second, third, fourth})
            n->stemUp = 1;
    }
    void TearDown() override
    {
        gNewCurveVariant = savedVariant;
        NoteDrawingFixture::TearDown();
    }

    SlurObject* SlurOn(ScoreObject* note)
    {
        return static_cast<SlurObject*>(FindAttachedObject(note, ObjectType::Slur, 0));
    }

    // Ink in a column of pixels between the rows of two page ys.
    int InkBetween(int x, int top, int bottom)
    {
        const win::test::Image image = Pixels();
        const int column = Device(x, 0).x;
        int inked = 0;
        for (int y = Device(0, top).y; y < Device(0, bottom).y; ++y)
            inked += (image.At(column, y) & 0xFF) < 0x80;
        return inked;
    }

    // Pixels of any colour but white in a box of page units.
    int PaintedIn(int left, int top, int right, int bottom)
    {
        const win::test::Image image = Pixels();
        const win::POINT a = Device(left, top);
        const win::POINT b = Device(right, bottom);
        int painted = 0;
        for (int y = a.y; y < b.y; ++y)
            for (int x = a.x; x < b.x; ++x)
                painted += (image.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
        return painted;
    }

    NoteObject* first = nullptr;
    NoteObject* second = nullptr;
    NoteObject* third = nullptr;
    NoteObject* fourth = nullptr;
    std::uint8_t savedVariant = 0;
};

TEST_F(SlurTest, APairOfPartsSharesOneIdAndTheStartDraws)
{
    const std::uint32_t before = document->nextObjectId;
    SlurObject* slur = InsertSlurBetween(view, first, fourth);
    ASSERT_NE(slur, nullptr);
    EXPECT_EQ(SlurOn(first), slur);
    SlurObject* end = SlurOn(fourth);
    ASSERT_NE(end, nullptr);
    EXPECT_FALSE(slur->IsEndPart());
    EXPECT_TRUE(end->IsEndPart());
    EXPECT_EQ(slur->uid, before + 1);
    EXPECT_EQ(end->uid, slur->uid);
    EXPECT_EQ(slur->update, 0) << "fitted at once, not while painting";
    EXPECT_EQ(std::memcmp(slur->points, end->points, sizeof slur->points), 0);
    Stand(1);
    EXPECT_EQ(slur->FindPartner(view, 0), end);
    EXPECT_EQ(end->FindPartner(view, 0), slur);

    // Above the heads between the two ends, nothing below them; the end
    // part draws nothing itself.
    Clear();
    Stand(1);
    end->Draw(view, 0);
    const int middle = (TickX(1, 0) + TickX(1, 3072)) / 2;
    EXPECT_EQ(InkBetween(middle, PositionY(-14), PositionY(0)), 0);
    std::vector<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(slur),
                                    reinterpret_cast<std::uint8_t*>(slur) + sizeof(SlurObject));
    slur->Draw(view, 0);
    EXPECT_GT(InkBetween(middle, PositionY(-16), PositionY(-6)), 0);
    EXPECT_EQ(InkBetween(middle, PositionY(-2), PositionY(4)), 0);
    EXPECT_EQ(std::memcmp(bytes.data(), static_cast<const void*>(slur), sizeof(SlurObject)), 0)
        << "drawing kept nothing in the slur";

    // Deleting either part takes the other with it.
    Stand(1);
    end->DeleteSelected(view, end, 0, 0);
    EXPECT_EQ(SlurOn(fourth), nullptr);
    EXPECT_EQ(SlurOn(first), nullptr);
    SlurObject* again = InsertSlurBetween(view, first, fourth);
    ASSERT_NE(again, nullptr);
    Stand(1);
    again->DeleteSelected(view, again, 0, 0);
    EXPECT_EQ(SlurOn(first), nullptr);
    EXPECT_EQ(SlurOn(fourth), nullptr);
}

TEST_F(SlurTest, NoteInsertionGoesToTheNextNoteAndVariantPicksTheSide)
{
    for (int variant : {0, 1})
    {
        SCOPED_TRACE(variant);
        gNewCurveVariant = static_cast<std::uint8_t>(variant);
        SlurObject prototype;
        auto* slur = static_cast<SlurObject*>(
            prototype.Insert(view, reinterpret_cast<ObjectValue>(second), 0, 0));
        ASSERT_NE(slur, nullptr);
        EXPECT_NE(SlurOn(third), nullptr) << "ends on the next note";
        EXPECT_EQ(slur->points[1].dy < slur->points[0].dy, variant == 0);
        Stand(1);
        slur->DeleteSelected(view, slur, 0, 0);
    }
    // A grace note whose chord already has a slur gets none.
    first->grace = 1;
    ASSERT_NE(InsertSlurBetween(view, first, second), nullptr);
    SlurObject prototype;
    EXPECT_EQ(prototype.Insert(view, reinterpret_cast<ObjectValue>(first), 0, 0), nullptr);
}

TEST_F(SlurTest, RecordsFollowTheFileVersion)
{
    SlurObject slur;
    slur.ConstructShape(document, 640, 150, -224, 40);
    slur.points[0] = {1, 2048, -12, 34};
    slur.flags = 0x3F13;
    Bytes out;
    ASSERT_EQ(slur.Write(&out), 1);
    ASSERT_EQ(out.data.size(), SlurObject::kRecordSize);
    EXPECT_EQ(out.data[0], 1);
    EXPECT_EQ(out.data[3], 0x08);
    EXPECT_EQ(out.data[33], 40);
    EXPECT_EQ(out.data[36], 0x13);
    EXPECT_EQ(out.data[37], 0x3F);

    struct Case
    {
        int version;
        std::size_t size;
        std::uint16_t flags;
    };
    const Case cases[] = {
        {41, 38, 0x3F13},
        {32, 38, 0x3F01},
        {9, 36, 0x0000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        ReadingVersion reading(c.version);
        Bytes in;
        in.data.assign(out.data.begin(), out.data.begin() + static_cast<std::ptrdiff_t>(c.size));
        SlurObject read;
        read.uid = 77;
        read.update = read.flip = read.direction = 1;
        ASSERT_EQ(read.Read(nullptr, &in), 1);
        EXPECT_EQ(in.at, c.size);
        EXPECT_EQ(read.flags, c.flags);
        EXPECT_EQ(read.points[0].tick, 2048);
        EXPECT_EQ(read.points[0].dx, -12);
        EXPECT_EQ(read.inner[1], 40);
        EXPECT_EQ(read.update | read.flip | read.direction, 0);
        EXPECT_EQ(read.uid, c.version < 33 ? 0 : 77);
    }
    // Cut short: a failure.
    ReadingVersion reading(41);
    Bytes cut;
    cut.data.assign(out.data.begin(), out.data.begin() + 30);
    SlurObject read;
    EXPECT_EQ(read.Read(nullptr, &cut), 0);
}

// Copies stay a pair when the start is copied before the end; an end copied
// alone keeps the id the table holds for it and stays an orphan.
TEST_F(SlurTest, CopiesGetNewIdsThroughTheTable)
{
    SlurObject* slur = InsertSlurBetween(view, first, third);
    ASSERT_NE(slur, nullptr);
    SlurObject* end = SlurOn(third);
    ASSERT_NE(end, nullptr);
    FreeIdRemapTable();
    auto* endAlone = static_cast<SlurObject*>(end->Clone(document, document));
    ASSERT_NE(endAlone, nullptr);
    EXPECT_EQ(endAlone->uid, 0);
    EXPECT_TRUE(endAlone->IsEndPart());

    auto* startCopy = static_cast<SlurObject*>(slur->Clone(document, document));
    auto* endCopy = static_cast<SlurObject*>(end->Clone(document, document));
    ASSERT_TRUE(startCopy && endCopy);
    EXPECT_NE(startCopy->uid, slur->uid);
    EXPECT_NE(startCopy->uid, 0);
    EXPECT_EQ(endCopy->uid, startCopy->uid);
    EXPECT_FALSE(startCopy->IsEndPart());
    EXPECT_TRUE(endCopy->IsEndPart());
    EXPECT_EQ(startCopy->partner, nullptr);
    FreeIdRemapTable();
}

// The ownership change makes a note-bound slur free and back; transposition
// binds the free slurs of its range for the change and frees them again.
TEST_F(SlurTest, FreeAndBoundSlursChangeIntoEachOther)
{
    SlurObject* slur = InsertSlurBetween(view, first, fourth);
    ASSERT_NE(slur, nullptr);
    Stand(1);
    win::POINT bound[6];
    ASSERT_EQ(slur->ComputePoints(view, bound), 1);

    ObjectLocator locator;
    ObjectLocator::AtViewLocation(&locator, view);
    ASSERT_EQ(slur->ChangeOwner(&locator), 1);
    EXPECT_EQ(SlurOn(first), nullptr);
    EXPECT_EQ(SlurOn(fourth), nullptr) << "the end part went";
    EXPECT_EQ(OwnerOf(slur), Cell(1, 1));
    Stand(1);
    win::POINT free[6];
    ASSERT_EQ(slur->ComputePoints(view, free), 1);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(free[i].x, bound[i].x, 2);
        EXPECT_NEAR(free[i].y, bound[i].y, 2);
    }

    // Transposition binds it to the nearest notes and frees it again.
    RebuildSlursInRange(document->StaffAt(1), view, 1, 0, 1, 0xFFFF);
    EXPECT_EQ(SlurOn(first), slur);
    ASSERT_NE(SlurOn(fourth), nullptr);
    EXPECT_EQ(first->mark, 1);
    EXPECT_NE(slur->uid, 0);
    RebuildTiesAndSlursInRange(document->StaffAt(1), view, 1, 0, 1, 0xFFFF, 0);
    EXPECT_EQ(first->mark, 0);
    EXPECT_EQ(OwnerOf(slur), Cell(1, 1));
    EXPECT_EQ(SlurOn(fourth), nullptr);

    // The ownership command binds it for good.
    Stand(1);
    ASSERT_EQ(slur->ChangeOwner(&locator), 1);
    EXPECT_EQ(SlurOn(first), slur);
    EXPECT_NE(SlurOn(fourth), nullptr);
}

// The handles of a selected slur, a plain drag of the first control point
// and its drop, and the commands that change the stored shape.
TEST_F(SlurTest, HandlesDragsAndCommandsChangeTheStoredShape)
{
    SlurObject* slur = InsertSlurBetween(view, first, fourth);
    ASSERT_NE(slur, nullptr);
    SlurObject* end = SlurOn(fourth);
    ASSERT_NE(end, nullptr);
    Stand(1);
    SelectionGrip* head = slur->MakeGrips(view);
    ASSERT_NE(head, nullptr);
    SelectionGrip* grips[8];
    ASSERT_EQ(CollectChainGrips(head, grips, 8), 8);
    win::POINT out[6];
    ASSERT_EQ(slur->ComputePoints(view, out), 1);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(grips[i], nullptr);
        EXPECT_EQ(grips[i]->part, i);
    }
    EXPECT_EQ(grips[0]->kind, kGripInvisible);
    EXPECT_EQ(grips[1]->point.x, out[0].x);
    EXPECT_EQ(grips[2]->point.y, out[1].y);
    EXPECT_EQ(grips[4]->point.x, out[3].x);
    EXPECT_EQ(grips[5]->point.y, out[4].y) << "the inner grip refers to its control point";

    // A marquee takes the slur only with both ends strictly inside.
    const win::RECT around{out[0].x - 10, out[1].y - 400, out[3].x + 10, out[0].y + 400};
    EXPECT_EQ(SlurHandlesInsideRect(around, head), 1);
    const win::RECT startOnly{out[0].x - 10, out[1].y - 400, out[3].x - 10, out[0].y + 400};
    EXPECT_EQ(SlurHandlesInsideRect(startOnly, head), 0);
    const win::RECT onTheEnd{out[0].x - 10, out[1].y - 400, out[3].x, out[0].y + 400};
    EXPECT_EQ(SlurHandlesInsideRect(onTheEnd, head), 0) << "an edge is not inside";

    // The drag image: the outline between the ends and the guide lines to
    // the controls, nothing elsewhere.
    Clear();
    slur->DrawDragImage(reinterpret_cast<ObjectValue>(head), 0);
    EXPECT_GT(PaintedIn(out[0].x, out[1].y - 64, out[3].x, out[0].y + 64), 20);
    EXPECT_EQ(PaintedIn(out[3].x + 400, PositionY(-16), out[3].x + 800, PositionY(4)), 0);

    // Dragging the first control moves the first inner control with it.
    const win::POINT delta{40, -64};
    const win::POINT innerBefore = grips[5]->point;
    const win::POINT endBefore = grips[4]->point;
    slur->DragGrip(head, grips[2], &delta);
    EXPECT_EQ(grips[2]->point.y, out[1].y - 64);
    EXPECT_EQ(grips[5]->point.y, innerBefore.y - 64);
    EXPECT_EQ(grips[4]->point.x, endBefore.x) << "the end stays";
    ASSERT_EQ(slur->DropAt(head, 0), 1);
    Stand(1);
    win::POINT after[6];
    ASSERT_EQ(slur->ComputePoints(view, after), 1);
    EXPECT_EQ(after[1].x, out[1].x + 40);
    EXPECT_EQ(after[1].y, out[1].y - 64);
    EXPECT_EQ(after[3].x, out[3].x);
    EXPECT_EQ(std::memcmp(slur->points, end->points, sizeof slur->points), 0)
        << "the end part keeps a copy";

    // Reset Shape makes the dragged shape regular again: both controls at
    // one height above the chord.
    Stand(1);
    SelectionGrip* again = slur->MakeGrips(view);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(slur->FollowOwner(reinterpret_cast<ObjectValue>(again), 0, 0, 0), 1);
    SelectionGrip* reset[8];
    ASSERT_EQ(CollectChainGrips(again, reset, 8), 8);
    win::POINT frame[8];
    for (int i = 0; i < 8; ++i)
        frame[i] = reset[i]->point;
    gCurveFrame.p[4].x = 0;
    MeasureCurveFrame(frame, 0);
    EXPECT_NEAR(gCurveFrame.p[2].y, gCurveFrame.p[3].y, 1.5);
    EXPECT_NEAR(gCurveFrame.p[2].x, gCurveFrame.p[4].x - gCurveFrame.p[3].x, 1.5);
    EXPECT_LT(gCurveFrame.p[2].y, 0);

    // Thicker by 2 per step on the arch's side; moved left by 16.
    const int thickness = slur->inner[1];
    Stand(1);
    EXPECT_EQ(slur->OnCommand(head, nullptr, 42206, 0), 1);
    EXPECT_EQ(slur->inner[1], thickness + (slur->points[1].dy < 0 ? 2 : -2));
    const std::int16_t dx = slur->points[3].dx;
    EXPECT_EQ(slur->OnCommand(head, nullptr, 42145, 0), 0) << "no resize handle granted";
    EXPECT_EQ(slur->points[3].dx, dx);
    SelectionGrip* moved = slur->MakeGrips(view);
    ASSERT_NE(moved, nullptr);
    SelectionGrip* movedGrips[8];
    ASSERT_EQ(CollectChainGrips(moved, movedGrips, 8), 8);
    EXPECT_TRUE(movedGrips[7]->flags & kGripResizeHandle) << "the middle handle moves it all";
    const win::POINT startBefore = movedGrips[1]->point;
    view->focusGrip = moved;
    EXPECT_EQ(slur->OnCommand(moved, nullptr, 42145, 0), 1);
    view->focusGrip = nullptr;
    EXPECT_EQ(slur->points[3].dx, dx - 16);
    EXPECT_EQ(end->points[3].dx, dx - 16);
    EXPECT_EQ(movedGrips[1]->point.x, startBefore.x - 16) << "the handles show the move";
    // Dotted and MIDI playback toggle their bits; Flip turns the arch.
    EXPECT_EQ(slur->OnCommand(head, nullptr, 42110, 0), 1);
    EXPECT_EQ(slur->flags & SlurObject::kDotted, SlurObject::kDotted);
    EXPECT_EQ(slur->OnCommand(head, nullptr, 42109, 0), 1);
    EXPECT_EQ(slur->flags & SlurObject::kMidiOff, SlurObject::kMidiOff);
    const bool above = slur->points[1].dy < slur->points[0].dy;
    EXPECT_EQ(slur->OnCommand(head, nullptr, 40352, 0), 1);
    EXPECT_NE(slur->points[1].dy < slur->points[0].dy, above);
}

// A note change that asks a slur to choose its side settles it at once:
// between two up-stemmed notes a slur goes below.
TEST_F(SlurTest, FlaggedSlursChooseTheirSideWhenTheNotesChange)
{
    SlurObject* slur = InsertSlurBetween(view, first, fourth);
    ASSERT_NE(slur, nullptr);
    ASSERT_LT(slur->points[1].dy, slur->points[0].dy) << "made above";
    Stand(1);
    EXPECT_EQ(FlagNoteSlurs(fourth, view, 0, 0, 1), 1) << "flagged through the end part";
    EXPECT_GT(slur->points[1].dy, slur->points[0].dy) << "now below";
    EXPECT_LT(slur->inner[1], 0) << "the thickness lies inside the arch";
    EXPECT_EQ(slur->update | slur->flip | slur->direction, 0);
    SlurObject* end = SlurOn(fourth);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(std::memcmp(slur->points, end->points, sizeof slur->points), 0);
    // Down stems: back above.
    for (NoteObject* n : {first, second, third, fourth})
        n->stemUp = 0;
    Stand(1);
    FlagNoteSlurs(first, view, 0, 0, 1);
    EXPECT_LT(slur->points[1].dy, slur->points[0].dy);
}

// The crescent is drawn only when it has a thickness, is not dotted and
// is not an outline below the zoom threshold; otherwise the outer line
// alone, from exactly its start to exactly its end.
TEST_F(SlurTest, CurveShapesFallBackToTheOuterLine)
{
    const int x = TickX(1, 0);
    const int y = PositionY(-8);
    const win::POINT outer[4] = {{x, y}, {x + 200, y - 300}, {x + 1000, y - 300}, {x + 1200, y}};
    const win::POINT thick[4] = {{x, y}, {x + 200, y + 200}, {x + 1000, y + 200}, {x + 1200, y}};
    struct Case
    {
        const char* what;
        const win::POINT* inner;
        int dotted, outline, zoom;
        bool crescent;
    };
    const Case cases[] = {
        {"filled", thick, 0, 0, kZoom, true},
        {"dotted", thick, 1, 0, kZoom, false},
        {"no thickness", outer, 0, 0, kZoom, false},
        {"outline at a high zoom", thick, 0, 1, kZoom, true},
        {"outline below the threshold", thick, 0, 1, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        view->zoom = c.zoom;
        win::RECT box{};
        ASSERT_EQ(DrawCurveShape(view, outer, c.inner, c.dotted, 0, c.outline, 0, &box), 1);
        view->zoom = kZoom;
        // The inner curve bulges below the ends: only the crescent reaches there.
        EXPECT_EQ(box.bottom > y + 20, c.crescent);
        EXPECT_LE(box.top, y - 200);
        EXPECT_EQ(box.left, x);
        EXPECT_EQ(box.right, x + 1200);
        if (!c.crescent)
        {
            EXPECT_EQ(gCurvePoints[0].x, x);
            EXPECT_EQ(gCurvePoints[gCurvePointCount].x, x + 1200);
            EXPECT_EQ(gCurvePoints[gCurvePointCount].y, y);
        }
    }
    // Drawn, the dotted line leaves gaps along its run; the filled shape
    // none.
    Clear();
    ASSERT_EQ(DrawCurveShape(view, outer, thick, 0, 0, 0, 0, nullptr), 1);
    const int filled = InkBetween(x + 600, y - 300, y + 300);
    EXPECT_GT(filled, 8) << "a crescent many pixels deep in the middle";
    Clear();
    ASSERT_EQ(DrawCurveShape(view, outer, thick, 1, 0, 0, 0, nullptr), 1);
    const int dotted = InkBetween(x + 600, y - 300, y + 300);
    EXPECT_LT(dotted, filled);
}

// Without a note the slur is a free one of the view's staff measure,
// starting at the mouse.
TEST_F(SlurTest, AFreeSlurStartsAtTheMouse)
{
    Stand(2);
    view->mousePoint = {TickX(2, 1024), PositionY(-10)};
    SlurObject prototype;
    auto* slur = static_cast<SlurObject*>(prototype.Insert(view, 0, 0, 0));
    ASSERT_NE(slur, nullptr);
    EXPECT_EQ(OwnerOf(slur), Cell(1, 2));
    Stand(2);
    win::POINT out[6];
    ASSERT_EQ(slur->ComputePoints(view, out), 1);
    EXPECT_NEAR(out[0].x, view->mousePoint.x, 2);
    EXPECT_NEAR(out[0].y, view->mousePoint.y, 2);
    EXPECT_NEAR(out[3].x - out[0].x, 640, 2);
    EXPECT_LT(out[1].y, out[0].y) << "variant 0 arches above";
}

// Free slurs are outside input: positions past the score draw nothing.
TEST_F(SlurTest, FreeSlursPastTheScoreAreNotDrawn)
{
    struct Case
    {
        const char* what;
        std::uint16_t offset;
        std::uint16_t tick;
    };
    const Case cases[] = {
        {"measure offset past the last measure", 9, 0},
        {"negative offset before measure 1", 0xFFFE, 0},
        {"tick past the measure", 0, 0xFFF0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* slur = document->NewObject<SlurObject>(document);
        ASSERT_NE(slur, nullptr);
        slur->ConstructShape(document, 640, 150, -224, 40);
        slur->points[3].word0 = c.offset;
        slur->points[3].tick = c.tick;
        InsertChainAfter(Cell(1, 1)->AttachedList(), slur);
        Stand(1);
        win::POINT out[6];
        EXPECT_EQ(slur->ComputePoints(view, out), 0);
        win::RECT box{};
        slur->DrawWithBounds(view, &box);
        EXPECT_EQ(box.right - box.left, 0);
        EXPECT_EQ(slur->AttachToNearestNotes(view), nullptr);
        EXPECT_EQ(OwnerOf(slur), Cell(1, 1));
        UnlinkObject(slur);
    }
}

// The nearest note to the mouse: straight distances and the hypotenuse,
// the first of equally near notes, the chord's first note, the voices
// asked for, and nothing in an empty measure or out of reach.
TEST_F(SlurTest, TheNearestNoteToTheMouseIsTheChordsFirst)
{
    NoteObject* lower = Chord(1, 2048, kQuarter, {2}, 1);
    NoteObject* chord = Chord(2, 1024, kQuarter, {-8, -2});
    ASSERT_TRUE(lower && chord);
    Stand(1);
    const auto head = [&](NoteObject* n)
    {
        win::POINT at{};
        EXPECT_EQ(n->AnchorPoint(view, &at), 1);
        return at;
    };
    const win::POINT a = head(first);
    const win::POINT b = head(second);
    const win::POINT low = head(lower);
    struct Case
    {
        const char* what;
        int measure;
        win::POINT mouse;
        int firstVoice, lastVoice;
        ScoreObject* expected;
    };
    const Case cases[] = {
        {"right of the second note", 1, {b.x + 10, b.y}, 0, 0, second},
        {"equally near two notes: the first", 1, {(a.x + b.x) / 2, (a.y + b.y) / 2}, 0, 0, first},
        {"near a voice 1 note, voice 0 asked", 1, {low.x, low.y + 40}, 0, 0, third},
        {"near a voice 1 note, voices 0 and 1", 1, {low.x, low.y + 40}, 0, 1, lower},
        {"below a chord: its first note", 2, {TickX(2, 1024), PositionY(0)}, 0, 0, chord},
        {"an empty measure", 4, {TickX(4, 0), PositionY(-4)}, 0, 3, nullptr},
        {"out of reach", 1, {a.x, a.y + 40000}, 0, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Stand(c.measure);
        view->insertionPoint = c.mouse;
        EXPECT_EQ(NearestNoteToMouse(Cell(1, c.measure), view, c.firstVoice, c.lastVoice),
                  c.expected);
    }
}

// A dragged end of a note-bound slur dropped where no note lies under it
// goes to the nearest note of the slur's voice in the measure under it,
// when that measure lies between the slur's notes; else the slur keeps its
// notes. Undo puts the slur back on its notes with its shape.
TEST_F(SlurTest, ADroppedSlurEndGoesToTheNearestNoteWithinItsMeasures)
{
    OpenViewList open;
    open.Open(view);
    NoteObject* fifth = Chord(2, 0, kQuarter, {-4});
    NoteObject* sixth = Chord(2, 2048, kQuarter, {-8, -4});
    NoteObject* seventh = Chord(3, 1024, kQuarter, {-5});
    NoteObject* eighth = Chord(4, 1024, kQuarter, {-4});
    ASSERT_TRUE(fifth && sixth && seventh && eighth);
    NoteObject* const notes[] = {first, second, third, fourth, fifth, sixth, seventh, eighth};
    const auto at = [&](NoteObject* n, int measure, int dx, int dy)
    {
        Stand(measure);
        win::POINT p{};
        NotePosition(n, view, &p);
        return win::POINT{p.x + dx, p.y + dy};
    };
    NoteObject* lowerOfSixth = static_cast<NoteObject*>(sixth->next);
    struct Case
    {
        const char* what;
        int handle;
        win::POINT drop;
        NoteObject* start;
        NoteObject* end;
    };
    const Case cases[] = {
        {"end on a note", 4, at(third, 1, 0, 0), first, third},
        {"end on a note at the end note's tick", 4, at(second, 1, 0, 0), first, second},
        {"end beside a note of the start's measure", 4, at(fourth, 1, -150, -250), first, fourth},
        {"end beside a chord of a later measure", 4, at(lowerOfSixth, 2, 150, 250), first, sixth},
        {"start beside a note of a later measure", 1, at(fifth, 2, 150, -250), fifth, seventh},
        {"end beside its own note", 4, at(seventh, 3, 150, -250), first, seventh},
        {"end beside a note past the slur's measures", 4, at(eighth, 4, 150, -250), first, seventh},
        {"end on a staff without notes", 4, {TickX(2, 1024), PositionY(-4, 2)}, first, seventh},
    };
    document->pool->keepShadows = 1;
    ScoreDocument::TakeUndoSnapshot(document);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UndoRecord* clean = document->pool->undoChain;
        Stand(1);
        ScoreView::BeginUndoStep(view, 1, ObjectType::Slur, 1);
        SlurObject* slur = InsertSlurBetween(view, first, seventh);
        ScoreView::EndUndoStep(view, 1, ObjectType::Slur, 1);
        ASSERT_NE(slur, nullptr);
        AnchoredPosition shape[4];
        std::memcpy(shape, slur->points, sizeof shape);
        UndoRecord* inserted = document->pool->undoChain;

        Stand(1);
        SelectionGrip* head = slur->MakeGrips(view);
        ASSERT_NE(head, nullptr);
        SelectionGrip* grips[8];
        ASSERT_EQ(CollectChainGrips(head, grips, 8), 8);
        MoveGrip(grips[c.handle], &c.drop);
        Stand(1);
        ScoreView::BeginUndoStep(view, 1, ObjectType::Slur, 2);
        ASSERT_EQ(slur->DropAt(head, reinterpret_cast<ObjectValue>(grips[c.handle])), 1);
        ScoreView::EndUndoStep(view, 1, ObjectType::Slur, 2);
        SlurObject* start = SlurOn(c.start);
        SlurObject* end = SlurOn(c.end);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        EXPECT_FALSE(start->IsEndPart());
        EXPECT_TRUE(end->IsEndPart());
        EXPECT_EQ(start->uid, end->uid);
        for (NoteObject* n : notes)
            if (n != c.start && n != c.end)
            {
                EXPECT_EQ(SlurOn(n), nullptr);
            }

        UndoBackTo(document, view, inserted);
        // The fixture lays its measures out by hand: no layout after undo.
        view->systemsStale = 0;
        EXPECT_EQ(SlurOn(first), slur);
        ASSERT_NE(SlurOn(seventh), nullptr);
        EXPECT_TRUE(SlurOn(seventh)->IsEndPart());
        EXPECT_EQ(std::memcmp(slur->points, shape, sizeof shape), 0);
        for (NoteObject* n : notes)
            if (n != first && n != seventh)
            {
                EXPECT_EQ(SlurOn(n), nullptr);
            }
        UndoBackTo(document, view, clean);
        view->systemsStale = 0;
        ASSERT_EQ(SlurOn(first), nullptr);
    }
}

} // namespace

} // namespace slurs_test
