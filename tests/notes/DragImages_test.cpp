/*
 * Checks the picture that is dragged along with a note or rest: its size and ink, which object
 * owns it, and how it is shown and taken away on the score. The tests share one piece of state,
 * the current drag image, which belongs to one object at a time; DragImageOf answers null for an
 * object that does not own it. Glyphs are judged by counted ink, so the tests depend on sizes and
 * differences rather than on exact shapes.
 */
#include "notes/DragImages.h"

#include "notes/BeamGroupObject.h"
#include "notes/BeamGroups.h"
#include "notes/RestDrawing.h"
#include "render/SelectionGrip.h"
#include "tests/notes/NoteDrawingFixture.h"
#include "win/gdi_test.h"

#include <vector>

namespace
{

// Counts the pixels that are not pure white. The mask drops the top byte of a COLORREF, which is
// not part of its red, green and blue.
int Ink(const win::test::Image& image)
{
    int n = 0;
    for (win::COLORREF c : image.pixels)
        n += (c & 0xFFFFFF) != 0xFFFFFF ? 1 : 0;
    return n;
}

class DragImagesTest : public NoteDrawingFixture
{
  protected:
    // The drag image and the beam focus are cleared before the base fixture takes its own things
    // down, so that neither carries over into the next test.
    void TearDown() override
    {
        SetDragImage(nullptr, nullptr);
        ClearBeamFocus();
        NoteDrawingFixture::TearDown();
    }
};

TEST_F(DragImagesTest, NotesAndRestsDrawTheirGlyphAtTheViewsScale)
{
    struct Case
    {
        const char* what;
        bool rest;
        int code;
    };
    const Case cases[] = {
        {"quarter", false, 10}, {"half", false, 11},      {"whole", false, 12},
        {"quarter rest", true, 10}, {"half rest", true, 11}, {"eighth rest", true, 9},
    };
    // Holds one ink count per case in table order, so ink[0] is the quarter and ink[1] the half.
    std::vector<int> ink;
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        TimedObject* object = nullptr;
        if (k.rest)
        {
            auto* rest = document->NewObject<RestObject>();
            ASSERT_NE(rest, nullptr);
            rest->durationCode = static_cast<std::uint8_t>(k.code);
            object = rest;
        }
        else
            object = Chord(1, 0, k.code, {-4});
        ASSERT_NE(object, nullptr);
        object->MakeDragImage(view);
        const win::HBITMAP image = DragImageOf(object);
        ASSERT_NE(image, nullptr);
        const win::test::Image pixels = win::test::BitmapPixels(image);
        if (k.rest)
        {
            // As wide as the rest and as high as its value's extents.
            EXPECT_NEAR(pixels.width, Px(2 * RestHalfWidth(object, view)), 1);
            // One pixel of tolerance covers the rounding from score units to pixels.
            EXPECT_NEAR(pixels.height, Px(RestExtentAbove(k.code) + RestExtentBelow(k.code)), 1);
        }
        else
            EXPECT_NEAR(pixels.height, Px(2 * 128), 1);
        EXPECT_GT(Ink(pixels), 0);
        ink.push_back(Ink(pixels));
        object->ReleaseDragImage();
        EXPECT_EQ(DragImageOf(object), nullptr);
    }
    // The black head holds more ink than the hollow half head of its width.
    EXPECT_GT(ink[0], ink[1]);
}

TEST_F(DragImagesTest, OneImageIsKeptAndReleasedOnlyByItsOwner)
{
    NoteObject* first = Chord(1, 0, 10, {-4});
    NoteObject* second = Chord(1, 1024, 10, {-2});
    ASSERT_TRUE(first && second);
    first->MakeDragImage(view);
    ASSERT_NE(DragImageOf(first), nullptr);
    // Making the second image takes the place of the first, although the first was not released by
    // its owner.
    second->MakeDragImage(view);
    EXPECT_EQ(DragImageOf(first), nullptr);
    ASSERT_NE(DragImageOf(second), nullptr);
    // The first note no longer owns an image, so its release has to leave the second note's image
    // alone.
    first->ReleaseDragImage();
    EXPECT_NE(DragImageOf(second), nullptr);
    // ReleaseParts has to drop the image as well, without a separate call of ReleaseDragImage.
    second->ReleaseParts(view, 0);
    EXPECT_EQ(DragImageOf(second), nullptr);
}

// A head dragged above the staff shows its glyph and the ledger lines of its
// new place; showing it again gives the picture back bit for bit.
TEST_F(DragImagesTest, DraggedHeadShowsItsImageWithLedgerLinesAndErasesThem)
{
    NoteObject* note = Chord(1, 0, 10, {-4});
    ASSERT_NE(note, nullptr);
    LayOut(note, 1);
    CreateBeamGroup(view, note, 0, kGripModeAdd, 0);
    BeamGroupObject* group = FindBeamGroup(view, note);
    ASSERT_NE(group, nullptr);
    std::vector<SelectionGrip*> grips;
    for (SelectionGrip* g = ScoreView::FindObjectGrip(view, group); g && g->object == group;
         g = g->next)
        grips.push_back(g);
    // The group of this single note has four grips; the last one is dragged as the head, while
    // DragGrip also takes the first.
    ASSERT_EQ(grips.size(), 4u);
    SelectionGrip* head = grips[3];
    group->BeginDrag(head);
    ASSERT_NE(DragImageOf(note), nullptr);
    // The move is a difference in y, from position -4 up to -12, with x unchanged.
    const win::POINT up{0, PositionY(-12) - PositionY(-4)};
    group->DragGrip(grips[0], head, &up);
    ASSERT_EQ(head->point.y, PositionY(-12));

    DrawStaffLines(1, 1);
    // Taken after the staff lines are drawn, so they are in both pictures and extra ink comes from
    // the drag image.
    const win::test::Image before = Pixels();
    group->DrawDragImage(reinterpret_cast<ObjectValue>(head), 0);
    const win::test::Image shown = Pixels();
    const int x = Px(head->point.x);
    const int y = Px(head->point.y);
    EXPECT_GT(InkIn(shown, x - 8, y - 6, x + 8, y + 6), InkIn(before, x - 8, y - 6, x + 8, y + 6));
    for (int position : {-10, -12})
    {
        SCOPED_TRACE(position);
        // The strip is 24 pixels wide and one high, so more than 8 inked pixels in it means a line
        // runs through this row.
        const int row = Px(PositionY(position));
        EXPECT_GT(InkIn(shown, x - 12, row, x + 12, row + 1), 8);
    }
    // Nothing is drawn for lines inside the staff or past the head.
    EXPECT_EQ(InkIn(shown, x - 12, Px(PositionY(-14)), x + 12, Px(PositionY(-14)) + 1), 0);
    group->DrawDragImage(reinterpret_cast<ObjectValue>(head), 0);
    EXPECT_TRUE(Pixels() == before);
}

} // namespace
