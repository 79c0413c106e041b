/*
 * Checks the handles drawn round a selected object: their rectangles, their linking into chains
 * and into the view's ring, and their drawing. The tests build grips through the constructors on a
 * score laid out by MakeView, then compare bounds, hitRect and anchorRect with numbers worked out
 * by hand. A probe object stands in for the selected one; it answers whether it is a spanner and
 * notes which parts it was asked to draw. MakeView has to run before a grip is constructed, and
 * MakeCanvas after it when pixels are compared. The grip size is a global shared by the tests, so
 * the fixture saves and restores it.
 */
#include "render/SelectionGrip.h"

#include "model/ObjectChains.h"
#include "model/ScoreObject.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/NoteObject.h"
#include "render/Fonts.h"
#include "render/MusicFontTable.h"
#include "render/MusicFonts.h"
#include "render/PageGeometry.h"
#include "render/PagePaint.h"
#include "render/Primitives.h"
#include "render/StaffMetrics.h"
#include "render/ViewDevice.h"
#include "render/ViewDeviceServices.h"
#include "tests/TestPaths.h"
#include "tests/render/SystemPlacementFixture.h"
#include "view/ViewServices.h"
#include "win/gdi.h"
#include "win/gdi_test.h"

#include <string>
#include <vector>

namespace selection_grip_test
{

namespace
{

constexpr int kZoom = 4; // 32 layout units to a pixel
// 128 / 4 gives 32; the canvas size is derived from this, so changing the zoom changes the bitmap
// too.
constexpr int kUnitsPerPixel = 128 / kZoom;

// An object that says whether it is a spanner and records the grips it is
// asked to draw.
class GripProbe final : public ScoreObject
{
  public:
    // The defaults make a plain line that is no spanner, so its grips stay on the point they are
    // given. Passing 1 makes the grip code treat it as a spanner and wrap points past the system's
    // end.
    explicit GripProbe(int spanner = 0, std::uint32_t type = ObjectType::Line)
        : ScoreObject(type), spanner_(spanner)
    {
    }
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    int IsSpanner() override { return spanner_; }
    // Reported as a page object; InitGrip's result is checked against this value in the grip's
    // locator.
    int OwnerKind() override { return OwnerKindOf::Page; }
    void DrawGrip(ObjectValue, ObjectValue grip) override
    {
        // The grip arrives as a plain value and is cast back to a pointer. Only its part number is
        // kept, so a test can compare the order of drawing with a simple list.
        drawn.push_back(reinterpret_cast<SelectionGrip*>(grip)->part);
    }
    // Part numbers in the order drawn. It grows with each call, so a test that draws repeatedly
    // clears it first.
    std::vector<int> drawn;

  private:
    int spanner_;
};

// Turns a rectangle into left, top, right, bottom, so that a failed comparison prints the four
// numbers.
std::vector<int> V(const win::RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

class SelectionGripTest : public SystemPlacementFixture
{
  protected:
    // The division drops a remainder, so one more pixel is added to cover the last partial one.
    static constexpr int kPixelsWide = kPageWidth / kUnitsPerPixel + 1;
    static constexpr int kPixelsHigh = kPageHeight / kUnitsPerPixel + 1;

    void SetUp() override
    {
        SystemPlacementFixture::SetUp();
        // The tests write gGripSize freely; the value found here is put back in TearDown, so one
        // test's size does not leak into the next.
        gridSize_ = gGripSize;
    }

    // Undoes the set-up in reverse: the view lets go of the canvas first, then the canvas and its
    // bitmap go, then the fonts, and the base fixture last because the view is still used above.
    // Each part is guarded, since a failed assertion may have ended the set-up early.
    void TearDown() override
    {
        gGripSize = gridSize_;
        if (view && canvas)
        {
            ReleaseViewDC(view);
            // Cleared before the canvas is deleted, so the view does not keep a handle to a dead
            // device context.
            view->paintDC = nullptr;
        }
        if (canvas)
        {
            // GDI does not delete a bitmap that is still selected into a device context, so the
            // old one is selected back first.
            win::SelectObject(canvas, oldBitmap);
            win::DeleteObject(bitmap);
            win::DeleteDC(canvas);
        }
        if (fontsReady_)
        {
            FreeFonts();
            ResetMusicFontTable();
            ResetMusicFontState();
            FaceTable::Clear();
        }
        SystemPlacementFixture::TearDown();
    }

    // Lays out two staves on pages and stands the view in the first measure of the first page. An
    // ASSERT here only leaves this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    void MakeView()
    {
        ASSERT_NE(MakeScore(2, 4, 3, 20), nullptr);
        // The systems need their places on the page before a test reads their x, y or end.
        for (ScorePage* page : Pages())
            PlaceSystemsOnPage(page, view);
        view->layoutPage = &document->firstPage;
        view->location.page = view->layoutPage;
        SetViewLocation(view, 1, 1);
    }

    // Gives the view a memory bitmap of the whole page to draw on, with fonts installed and the
    // paper white. It needs the view from MakeView, and callers wrap it like MakeView because its
    // assertions only end this function.
    void MakeCanvas()
    {
        ResetMusicFontTable();
        ASSERT_EQ(0, InstallMusicFonts());
        ASSERT_EQ(1, InitFonts());
        // Set as soon as the fonts are up, so that TearDown frees them even if a later assertion
        // here fails.
        fontsReady_ = true;
        canvas = win::CreateCompatibleDC(nullptr);
        bitmap = win::CreateCompatibleBitmap(canvas, kPixelsWide, kPixelsHigh);
        oldBitmap = win::SelectObject(canvas, bitmap);
        view->zoom = kZoom;
        // The scroll origin is the page's top left corner, so the page starts at the bitmap's
        // first pixel.
        view->scrollOrigin = {kPageLeftOrigin, kPageTopOrigin};
        view->clientRect = {0, 0, kPixelsWide, kPixelsHigh};
        view->paintDC = canvas;
        ASSERT_EQ(1, PrepareViewDC(view));
        ASSERT_EQ(1, SetupDocumentMusicFont(view));
        const win::RECT paper{0, 0, kPixelsWide, kPixelsHigh};
        const win::HBRUSH white = win::CreateSolidBrush(0xFFFFFF);
        // The paper is filled in pixels, so the view's mapping is replaced by MM_TEXT with zero
        // origins for the fill. RestoreDC then brings the view's mapping back; without it later
        // drawing would land at the wrong scale.
        const int saved = win::SaveDC(canvas);
        win::SetMapMode(canvas, win::MM_TEXT);
        win::SetWindowOrgEx(canvas, 0, 0, nullptr);
        win::SetViewportOrgEx(canvas, 0, 0, nullptr);
        win::FillRect(canvas, &paper, white);
        win::RestoreDC(canvas, saved);
        win::DeleteObject(white);
    }

    ScoreSystem* FirstSystem() { return document->firstPage.firstSystem; }

    win::test::Image Pixels() const { return win::test::DCPixels(canvas); }

    win::HDC canvas = nullptr;
    win::HBITMAP bitmap = nullptr;
    // The bitmap the canvas was created with, kept so that TearDown can select it back.
    win::HGDIOBJ oldBitmap = nullptr;

  private:
    bool fontsReady_ = false;
    int gridSize_ = 0;
};

// A square's hit rect reaches twice its half size, while an ellipse's or an object-drawn grip's
// reaches just the half size; neither goes below twice the grip size. A square of half 3 thus gets
// 6 at grip size 2, but 10 at grip size 5, and an ellipse of half 30 stays at 30.
TEST_F(SelectionGripTest, KindsGiveTheirHalfSizesAndHitRectsNeverBelowTwiceTheGripSize)
{
    ASSERT_NO_FATAL_FAILURE(MakeView());
    GripProbe object;
    const win::POINT at{1000, 2000};
    struct Case
    {
        int kind;
        int gripSize;
        int half;      // given to the chained constructor; -1 from the kind
        int boundsHalf;
        int hitHalf;
    } cases[] = {
        {kGripSquare, 2, 3, 3, 6},        {kGripSquare, 5, 3, 3, 10},
        {kGripPoint, 7, -1, 7, 14},       {kGripLargeSquare, 7, -1, 14, 14},
        {kGripSquare, 7, -1, 7, 14},      {kGripOutline, 7, -1, 0, 14},
        {kGripEllipse, 7, 30, 30, 30},    {kGripNoteMarker, 7, -1, 0, 14},
        {kGripObjectDrawn, 7, 40, 40, 40}, {kGripSquare, 7, 40, 40, 80},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " grip size " << c.gripSize
                                        << " half " << c.half);
        // Set before constructing, because the constructors read the grip size for the default
        // half sizes and for the smallest hit rect.
        gGripSize = c.gripSize;
        SelectionGrip* grip =
            c.half < 0 ? ConstructChainedGripDefault(view, c.kind, &object, &at, nullptr)
                       : ConstructChainedGrip(view, c.kind, &object, &at, c.half, c.half, nullptr);
        ASSERT_NE(grip, nullptr);
        const int b = c.boundsHalf;
        const int h = c.hitHalf;
        // Right and bottom are exclusive, hence the extra 1: a half size of 3 round x = 1000 gives
        // 997 to 1004, seven units with the point in the middle.
        EXPECT_EQ(V(grip->bounds), (std::vector<int>{at.x - b, at.y - b, at.x + b + 1, at.y + b + 1}));
        EXPECT_EQ(V(grip->anchorRect), V(grip->bounds));
        EXPECT_EQ(V(grip->hitRect), (std::vector<int>{at.x - h, at.y - h, at.x + h + 1, at.y + h + 1}));
        EXPECT_EQ(grip->point.x, at.x);
        EXPECT_EQ(grip->locator.x, at.x);
        EXPECT_EQ(grip->locator.y, at.y);
        EXPECT_EQ(grip->kind, c.kind);
        EXPECT_EQ(grip->object, &object);
        EXPECT_EQ(grip->View(), view);
    }
}

TEST_F(SelectionGripTest, InitialisingKeepsTheObjectBitsAndClearsTheUnlinkedMark)
{
    ASSERT_NO_FATAL_FAILURE(MakeView());
    GripProbe object;
    const win::POINT at{100, 100};
    SelectionGrip* grip = ConstructGripQuiet(view, kGripSquare, &object, &at);
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(grip->flags, kGripInitialised);
    // With all bits set beforehand, the check below shows exactly which ones InitGrip clears.
    grip->flags = 0xFFFF;
    InitGrip(grip, kGripSquare, &at, 5, 5);
    EXPECT_EQ(grip->flags, 0xFFFF & ~(kGripUnlinked | 0x0200)) << "0x0001 set again, the rest kept";
    EXPECT_EQ(grip->locator.objectType, OwnerKindOf::Page);
}

// The last constructor argument is the grip to link after, not the head; the new grip still
// enlarges the rectangles of the chain's head. The test builds head, hidden and square in that
// order, then moves the last one.
TEST_F(SelectionGripTest, AChainHeadGrowsByItsGripsExceptInvisibleOnes)
{
    ASSERT_NO_FATAL_FAILURE(MakeView());
    gGripSize = 4;
    GripProbe object;
    const win::POINT a{1000, 1000};
    const win::POINT b{1500, 900};
    const win::POINT far{9000, 9000};
    SelectionGrip* head = ConstructChainedGrip(view, kGripSquare, &object, &a, 4, 4, nullptr);
    ASSERT_NE(head, nullptr);
    const std::vector<int> alone = V(head->bounds);
    SelectionGrip* hidden =
        ConstructChainedGrip(view, kGripInvisible, &object, &far, 4, 4, head);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(V(head->bounds), alone) << "an invisible grip leaves the head's bounds";
    EXPECT_EQ(head->next, hidden);
    EXPECT_EQ(hidden->previous, head);
    EXPECT_EQ(hidden->ChainHead(), head);
    SelectionGrip* square = ConstructChainedGrip(view, kGripSquare, &object, &b, 4, 4, hidden);
    ASSERT_NE(square, nullptr);
    // The union of 996..1005 by 996..1005 round the first point and 1496..1505 by 896..905 round
    // the second; the invisible grip at 9000 adds nothing here.
    EXPECT_EQ(V(head->bounds), (std::vector<int>{996, 896, 1505, 1005}));
    // The anchor grows by every grip's anchor, the invisible one's too.
    EXPECT_EQ(V(head->anchorRect), (std::vector<int>{996, 896, 9005, 9005}));

    // Moving keeps the half sizes, offsetting moves the point.
    const win::POINT to{2000, 2000};
    MoveGrip(square, &to);
    EXPECT_EQ(V(square->bounds), (std::vector<int>{1996, 1996, 2005, 2005}));
    const win::POINT by{10, -10};
    // The offset is added to the point and the rectangle is rebuilt round it: 2000 + 10 gives
    // 2010, and a half size of 4 gives 2006 to 2015.
    OffsetGrip(square, &by);
    EXPECT_EQ(square->point.x, 2010);
    EXPECT_EQ(V(square->bounds), (std::vector<int>{2006, 1986, 2015, 1995}));
    // Offsets again, but with a new half size: the point goes to 2020, 1980 and a half of 2 gives
    // 2018 to 2023 across.
    OffsetGripSquare(square, &by, 2);
    EXPECT_EQ(V(square->bounds), (std::vector<int>{2018, 1978, 2023, 1983}));

    // A rectangle grip: the point is the centre; the hit rect at least
    // twice the grip size round it.
    const win::RECT area{100, 200, 111, 206};
    SelectionGrip* rect = ConstructChainedRectGrip(view, kGripOutline, &object, &area, square);
    ASSERT_NE(rect, nullptr);
    // The middle between 100 and 111 is 105.5, which comes out as 106.
    EXPECT_EQ(rect->point.x, 106);
    EXPECT_EQ(rect->point.y, 203);
    EXPECT_EQ(V(rect->bounds), V(area));
    // Twice the grip size of 4 is 8, so the hit rect runs from 106 - 8 to 106 + 8 + 1 across and
    // from 203 - 8 to 203 + 8 + 1 down, wider than the area itself.
    EXPECT_EQ(V(rect->hitRect), (std::vector<int>{98, 195, 115, 212}));
    EXPECT_EQ(head->bounds.left, 100);
}

TEST_F(SelectionGripTest, ChainsAreCollectedWithinTheirLimits)
{
    ASSERT_NO_FATAL_FAILURE(MakeView());
    GripProbe object;
    SelectionGrip* grips[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        const win::POINT at{i * 10, i * 20};
        grips[i] = ConstructChainedGripDefault(view, kGripPoint, &object, &at,
                                               i ? grips[i - 1] : nullptr);
        ASSERT_NE(grips[i], nullptr);
    }
    // An address that no grip can have and that is not followed; it tells a slot left untouched
    // from one that was set to null.
    SelectionGrip* marker = reinterpret_cast<SelectionGrip*>(std::uintptr_t{1});
    SelectionGrip* out[kMaxChainGrips + 1];
    // A count of zero or one above the limit is refused outright: the result is 0 and the array
    // stays as it was, so a caller must not read it.
    for (int count : {0, kMaxChainGrips + 1})
    {
        SCOPED_TRACE(count);
        std::fill(std::begin(out), std::end(out), marker);
        EXPECT_EQ(CollectChainGrips(grips[0], out, count), 0);
        EXPECT_EQ(out[0], marker) << "nothing written";
    }
    std::fill(std::begin(out), std::end(out), marker);
    EXPECT_EQ(CollectChainGrips(grips[0], out, 5), 3);
    // Three grips are found for a count of 5, the two slots left over are set to null, and the
    // sixth, past the count, keeps the marker.
    EXPECT_EQ(std::vector<SelectionGrip*>(out, out + 6),
              (std::vector<SelectionGrip*>{grips[0], grips[1], grips[2], nullptr, nullptr, marker}));
    // Collecting starts at the grip given and not at the head of its chain, and stops when the
    // count is reached.
    EXPECT_EQ(CollectChainGrips(grips[1], out, 1), 1);
    EXPECT_EQ(out[0], grips[1]);
    EXPECT_EQ(CollectChainGrips(nullptr, out, 2), 0);
    EXPECT_EQ(out[0], nullptr);

    win::POINT points[4] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    EXPECT_EQ(CollectChainPoints(grips[0], points, 0), 0);
    // From the second grip on there are two points, (10, 20) and (20, 40). Unlike the grip array,
    // the unused slots are not cleared, so the returned count is the only guide to what is valid.
    EXPECT_EQ(CollectChainPoints(grips[1], points, 4), 2);
    EXPECT_EQ(points[0].y, 20);
    EXPECT_EQ(points[1].y, 40);
    EXPECT_EQ(points[2].x, -1) << "the rest left as it was";
    EXPECT_EQ(CollectChainPoints(nullptr, points, 4), 0);
}

// Covers the ring that holds the view's chains: unlinking acts only when the neighbours agree,
// freeing clears the pointers that lead to the freed grips, and a marquee's chain goes in front.
TEST_F(SelectionGripTest, UnlinkingAndFreeingLeaveForeignAndSentinelGripsAlone)
{
    ASSERT_NO_FATAL_FAILURE(MakeView());
    GripProbe object;
    const win::POINT at{0, 0};
    SelectionGrip* a = ConstructGripQuiet(view, kGripPoint, &object, &at);
    SelectionGrip* b = ConstructGripQuiet(view, kGripPoint, &object, &at);
    ASSERT_TRUE(a && b);
    AddGripChain(view, a);
    // A grip whose neighbours do not point back at it stays where it is.
    b->ringPrevious = a;
    b->ringNext = &view->ringEnd;
    // Here a's next is the ring's end and not b, so cutting b out would join neighbours it was
    // never between. It is left alone and does not get the unlinked mark.
    UnlinkGrip(b);
    EXPECT_EQ(b->flags & kGripUnlinked, 0);
    EXPECT_EQ(a->ringNext, &view->ringEnd);

    // Nothing is freed while objects are discarded wholesale.
    gDiscardingObjects = 1;
    SelectionGrip* reference = a;
    FreeGripChain(a, &reference);
    gDiscardingObjects = 0;
    EXPECT_EQ(reference, a);
    EXPECT_EQ(ScoreView::FirstGrip(view), a);
    EXPECT_TRUE(view->pool.Owns(a));
    // Linked behind a, so freeing a has to take this grip along.
    SelectionGrip* tail = ConstructChainedGripDefault(view, kGripPoint, &object, &at, a);
    ASSERT_NE(tail, nullptr);
    // The three pointers are spread over both grips of the chain, so clearing those to the head
    // alone would not be enough.
    view->focusGrip = a;
    view->activeGrip = tail;
    view->hoverHandle = tail;
    FreeGripChain(a, &reference);
    EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(view->focusGrip, nullptr) << "no pointer outlives its grip";
    EXPECT_EQ(view->activeGrip, nullptr);
    EXPECT_EQ(view->hoverHandle, nullptr);
    EXPECT_FALSE(view->pool.Owns(tail));
    // An empty ring is recognised by its end marker, not by null.
    EXPECT_EQ(ScoreView::FirstGrip(view), &view->ringEnd);
    EXPECT_FALSE(view->pool.Owns(a));

    // A marquee's chain goes right after the ring head.
    SelectionGrip* c = ConstructGripQuiet(view, kGripPoint, &object, &at);
    GripProbe marquee(0, ObjectType::Marquee);
    SelectionGrip* m = ConstructGripQuiet(view, kGripPoint, &object, &at);
    ASSERT_TRUE(c && m);
    // The object is exchanged after construction, so it is the type found on adding to the ring
    // that puts the chain in front.
    m->object = &marquee;
    AddGripChain(view, c);
    AddGripChain(view, m);
    EXPECT_EQ(ScoreView::FirstGrip(view), m);
    EXPECT_EQ(m->ringNext, c);
    EXPECT_EQ(c->ringPrevious, m);
}

// When a spanner's grip lies beyond its system's right edge, point keeps the given place while
// pagePoint moves to the next system, and the rectangles follow pagePoint. The same is checked for
// a rectangle grip and for the last system, which has no successor.
TEST_F(SelectionGripTest, ASpannerPointPastItsSystemIsWrappedIntoTheNextOne)
{
    ASSERT_NO_FATAL_FAILURE(MakeView());
    ScoreSystem* system = FirstSystem();
    ASSERT_NE(system, nullptr);
    auto* next = static_cast<ScoreSystem*>(system->next);
    ASSERT_NE(next, nullptr);
    GripProbe spanner(1);
    gGripSize = 8;
    // The system's right edge on the page; the two points lie 500 units before it and 300 beyond
    // it.
    const int end = system->x + SystemEndX(system, view);
    const win::POINT inside{end - 500, system->y + 100};
    const win::POINT past{end + 300, system->y + 100};

    SelectionGrip* head = ConstructChainedGrip(view, kGripSquare, &spanner, &inside, 8, 8, nullptr);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->pagePoint.x, inside.x) << "a point inside the system stays";
    EXPECT_EQ(head->pagePoint.y, inside.y);

    SelectionGrip* wrapped = ConstructChainedGrip(view, kGripSquare, &spanner, &past, 8, 8, head);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->point.x, past.x) << "the grip point itself stays";
    EXPECT_LE(wrapped->pagePoint.x, past.x);
    // Going down by the distance between the two systems keeps the point's height relative to its
    // own system.
    EXPECT_EQ(wrapped->pagePoint.y - past.y, next->y - system->y);
    EXPECT_EQ(V(wrapped->bounds),
              (std::vector<int>{wrapped->pagePoint.x - 8, wrapped->pagePoint.y - 8,
                                wrapped->pagePoint.x + 9, wrapped->pagePoint.y + 9}));
    EXPECT_FALSE((wrapped->hitRect.right <= wrapped->hitRect.left));
    EXPECT_GE(head->bounds.bottom, wrapped->bounds.bottom) << "the head covers the wrapped grip";

    // A rectangle grip of a spanner moves with its wrapped point.
    const win::RECT area{past.x - 20, past.y - 10, past.x + 21, past.y + 11};
    SelectionGrip* rect = ConstructRectGripQuiet(view, kGripOutline, &spanner, &area);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->bounds.top - area.top, next->y - system->y);

    // In the page's last system there is no next system to show the point.
    ScoreSystem* last = system;
    while (last->next)
        last = static_cast<ScoreSystem*>(last->next);
    // The view is moved to the last system, so the point past its end has no system to go on in.
    SetViewLocation(view, 1, last->lastMeasure);
    const int lastEnd = last->x + SystemEndX(last, view);
    const win::POINT beyond{lastEnd + 300, last->y + 100};
    SelectionGrip* lost = ConstructGripQuiet(view, kGripSquare, &spanner, &beyond);
    ASSERT_NE(lost, nullptr);
    // The grip is still constructed, but its empty hit rect means that no position can hit it.
    EXPECT_TRUE((lost->hitRect.right <= lost->hitRect.left));
}

// Steps run from 0 on one outer staff line to -8 on the other, and ledger lines lie on the even
// steps beyond: 2, 4, 6 or -10, -12, -14. They are listed outward from the staff up to the note,
// so step 7 gives 2, 4, 6, while 1 and -9 touch the staff and give none.
TEST_F(SelectionGripTest, NoteAndRestMarkersPlaceTheirLedgerLines)
{
    struct NoteCase
    {
        int step;
        std::vector<int> lines;
    } notes[] = {
        {3, {2}},   {4, {2, 4}},   {-11, {-10}}, {-12, {-10, -12}}, {1, {}},
        {-9, {}},   {0, {}},       {-8, {}},     {7, {2, 4, 6}},    {-15, {-10, -12, -14}},
    };
    for (const NoteCase& c : notes)
    {
        SCOPED_TRACE(testing::Message() << "note at " << c.step);
        int steps[8] = {};
        const int n = NoteGripLedgerSteps(c.step, steps, 8);
        EXPECT_EQ(std::vector<int>(steps, steps + n), c.lines);
    }
    // A rest has at most one line, and its code matters as well as its step: at step 1 code 11
    // gets a line at 2 while code 12 gets none.
    struct RestCase
    {
        int code;
        int step;
        int lines;
        int at;
    } rests[] = {
        {11, -9, 1, -10}, {12, 3, 1, 2}, {12, 1, 0, 0}, {11, -1, 0, 0},
        {11, 1, 1, 2},    {12, -8, 0, 0}, {10, 5, 0, 0},
    };
    for (const RestCase& c : rests)
    {
        SCOPED_TRACE(testing::Message() << "rest code " << c.code << " at " << c.step);
        int at = 0;
        EXPECT_EQ(RestGripLedgerStep(c.code, c.step, &at), c.lines);
        // The position means something only when a line was reported, so it is not compared
        // otherwise.
        if (c.lines)
        {
            EXPECT_EQ(at, c.at);
        }
    }
    // For 300 the parts are 300 / 8 = 37, 300 / 32 = 9 and 300 / 2 = 150, each rounded down, which
    // makes 478.
    EXPECT_EQ(GripLedgerLength(300), 300 + 37 - 9 + 150);
    EXPECT_EQ(GripLedgerLength(0), 0);
}

// Only grips of the object-drawn kind that share the first grip's object reach DrawGrip, so parts
// 1, 4 and 5 do not appear. Of the rest, mode 2 leaves out resize-only parts other than the
// reference: with part 2 as reference, 0 and 2 are drawn and 3 is not.
TEST_F(SelectionGripTest, ObjectGripsDrawnInAResizeSkipPartsThatAreNotDragged)
{
    ASSERT_NO_FATAL_FAILURE(MakeView());
    GripProbe object;
    GripProbe other;
    const win::POINT at{0, 0};
    SelectionGrip* grips[6] = {};
    const int kinds[6] = {kGripObjectDrawn, kGripPoint, kGripObjectDrawn, kGripObjectDrawn,
                          kGripInvisible, kGripObjectDrawn};
    for (int i = 0; i < 6; ++i)
    {
        grips[i] = ConstructChainedGripDefault(view, kinds[i], i == 5 ? &other : &object, &at,
                                               i ? grips[i - 1] : nullptr);
        ASSERT_NE(grips[i], nullptr);
        // The index becomes the part number, which is what the probe records.
        grips[i]->part = static_cast<std::int8_t>(i);
    }
    grips[2]->flags |= kGripResizeOnly;
    grips[3]->flags |= kGripResizeOnly;
    struct Case
    {
        int mode;
        SelectionGrip* reference;
        std::vector<int> drawn;
    } cases[] = {
        {0, grips[2], {0, 2, 3}},
        {1, grips[2], {0, 2, 3}},
        {2, grips[2], {0, 2}},
        {2, grips[0], {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " part " << int(c.reference->part));
        object.drawn.clear();
        DrawObjectGrips(grips[0], c.reference, c.mode);
        EXPECT_EQ(object.drawn, c.drawn);
        EXPECT_TRUE(other.drawn.empty()) << "another object's grip is skipped";
    }
    // A dragged resize handle draws every part.
    grips[0]->flags |= kGripResizeHandle;
    object.drawn.clear();
    DrawObjectGrips(grips[0], grips[0], 2);
    EXPECT_EQ(object.drawn, (std::vector<int>{0, 2, 3}));
}

// The search goes from the head along the chain and returns the address of the rectangle inside
// the grip found, so the result lives no longer than that grip. Marking the third grip first and
// then the second shows that place in the chain decides.
TEST_F(SelectionGripTest, TheTextRectIsFoundOnTheFirstTextGripOfTheChain)
{
    ASSERT_NO_FATAL_FAILURE(MakeView());
    GripProbe object;
    const win::POINT at{0, 0};
    SelectionGrip* head = ConstructChainedGripDefault(view, kGripPoint, &object, &at, nullptr);
    SelectionGrip* second = ConstructChainedGripDefault(view, kGripPoint, &object, &at, head);
    SelectionGrip* third = ConstructChainedGripDefault(view, kGripPoint, &object, &at, second);
    ASSERT_TRUE(head && second && third);
    EXPECT_EQ(FindTextObjectGripRect(head), nullptr);
    third->typeOverride = kGripTextOverride;
    EXPECT_EQ(FindTextObjectGripRect(head), &third->textRect);
    second->typeOverride = kGripTextOverride;
    EXPECT_EQ(FindTextObjectGripRect(head), &second->textRect);
}

// Drawing in XOR mode flips the same bits twice, so a second identical drawing brings back the
// picture. This holds only if a grip touches each pixel in the same way both times, which is why
// the whole image is compared.
TEST_F(SelectionGripTest, GripsDrawnTwiceInXorRestoreThePictureBitForBit)
{
    ASSERT_NO_FATAL_FAILURE(MakeView());
    ASSERT_NO_FATAL_FAILURE(MakeCanvas());
    ScorePage* page = &document->firstPage;
    view->layoutPage = page;
    view->location.page = page;
    const win::RECT whole{kPageLeftOrigin, kPageTopOrigin, kPageWidth + kPageLeftOrigin + 64,
                          kPageHeight + kPageTopOrigin + 64};
    view->updateRect = whole;
    view->visibleArea = whole;
    view->systemsStale = 1;
    // A real page is drawn first, so the grips are tried over staves and not just over white
    // paper.
    DrawScoreView(view, 0);
    SetViewLocation(view, 1, 1);
    ScoreSystem* system = FirstSystem();
    const int x = system->x + 3000;
    // A step is 64 units, so this is six steps below the second staff's origin.
    const int below = system->y + system->staffOffsets[1] + 6 * 64; // step 6: three lines

    NoteObject note;
    GripProbe object;
    const win::HBITMAP image = win::CreateCompatibleBitmap(canvas, 12, 9);
    ASSERT_NE(image, nullptr);
    struct Case
    {
        int kind;
        win::POINT at;
        // Zero selects the constructor that takes its half size from the kind.
        int half;
    } cases[] = {
        {kGripLargeSquare, {x, system->y}, 0},
        {kGripSquare, {x + 600, system->y}, 0},
        {kGripOutline, {x + 1200, system->y}, 80},
        {kGripEllipse, {x + 1800, system->y}, 80},
        {kGripNoteMarker, {x + 2400, below}, 0},
    };
    const win::test::Image before = Pixels();
    const int oldRop = view->viewDC.SetROP2(win::R2_XORPEN);
    // The drag code selects the pen and brush the squares are drawn with.
    const win::HGDIOBJ oldPen = view->viewDC.SelectObject(win::GetStockObject(win::WHITE_PEN));
    const win::HGDIOBJ oldBrush = view->viewDC.SelectObject(win::GetStockObject(win::WHITE_BRUSH));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        SelectionGrip* grip =
            c.half ? ConstructChainedGrip(view, c.kind, &object, &c.at, c.half, c.half, nullptr)
                   : ConstructChainedGripDefault(view, c.kind, &object, &c.at, nullptr);
        ASSERT_NE(grip, nullptr);
        // The marker needs a note and an image, and both are put in after construction, which used
        // the probe.
        if (c.kind == kGripNoteMarker)
        {
            grip->image = image;
            grip->object = &note;
        }
        DrawGrip(grip);
        const win::test::Image once = Pixels();
        EXPECT_NE(before, once) << "the grip shows";
        if (c.kind == kGripNoteMarker)
            win::test::WritePng(once, std::string(VELMORA_BINARY_DIR) + "/selection_grip_marker.png");
        DrawGrip(grip);
        EXPECT_EQ(before, Pixels()) << "drawing it again restores every pixel";
    }
    // The mode, pen and brush are put back before TearDown releases the view's device context.
    view->viewDC.SetROP2(oldRop);
    view->viewDC.SelectObject(oldPen);
    view->viewDC.SelectObject(oldBrush);
    win::DeleteObject(image);
}

} // namespace

} // namespace selection_grip_test
