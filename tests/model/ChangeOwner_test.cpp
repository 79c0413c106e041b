/*
 * Tests how objects change owner between page, staff measure and note, and how dragging a grip
 * moves an object's anchor. Page anchors split each coordinate into a coarse step of 128 and a
 * fine rest, and the first test pins that form down because the later ones place their objects
 * with it. The fixture tests link a text into an owner's chain, stand the view at a measure, and
 * then call ChangeOwner or DropAt and check the result and the new state.
 */
#include "ModelFixture.h"

#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/Positions.h"
#include "notes/NoteObject.h"
#include "notes/TieObject.h"
#include "render/PageGeometry.h"
#include "render/SelectionGrip.h"
#include "text/TextObject.h"
#include "view/ObjectLocator.h"

namespace
{

// Points are given relative to this edge, so the expected steps do not depend on where the page
// starts.
int Left()
{
    return PageLeftX(nullptr, nullptr);
}

} // namespace

TEST(PagePositions, PointsRoundTripThroughThePageForm)
{
    struct Case
    {
        const char* name;
        win::POINT point;
        std::uint16_t coarseX;
        // Signed, because a point above the page's top has a negative step.
        std::int16_t coarseY;
        std::int16_t fineX;
        std::int16_t fineY;
    };
    // An x of 300 is 2 * 128 + 44. One unit above the top is -1 * 128 + 127: the step rounds down,
    // not towards zero, so the fine part stays between 0 and 127.
    const Case cases[] = {
        {"inside the page", {Left() + 300, kPageOriginY + 5}, 2, 0, 44, 5},
        {"above the page's top", {Left() + 127, kPageOriginY - 1}, 0, -1, 127, 127},
        {"far down", {Left() + 128, kPageOriginY + 128 * 300 + 1}, 1, 300, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnchoredPosition position{};
        PointsToPagePositions(nullptr, &position, &c.point, 1);
        EXPECT_EQ(position.word0, c.coarseX);
        // For a page object the tick field holds the coarse vertical step; the cast reads it as
        // signed so that -1 compares equal.
        EXPECT_EQ(static_cast<std::int16_t>(position.tick), c.coarseY);
        EXPECT_EQ(position.dx, c.fineX);
        EXPECT_EQ(position.dy, c.fineY);
        win::POINT back{};
        PagePositionsToPoints(nullptr, &back, &position, 1);
        EXPECT_EQ(back.x, c.point.x);
        EXPECT_EQ(back.y, c.point.y);
    }
}

class ChangeOwnerTest : public ModelFixture
{
  protected:
    // A fatal assertion cannot be used in a function that returns a value, so a null is reported
    // here but still handed to the caller.
    TextObject* NewText()
    {
        auto* text = static_cast<TextObject*>(document->CreateObject(ObjectType::Text));
        EXPECT_NE(text, nullptr);
        return text;
    }

    // Appends at the end of the voice without sorting by tick, so callers add the notes of one
    // voice in rising order.
    NoteObject* AddNote(StaffMeasure* sm, int voice, std::uint16_t tick)
    {
        auto* note = static_cast<NoteObject*>(document->CreateObject(ObjectType::Note));
        EXPECT_NE(note, nullptr);
        note->tick = tick;
        ObjectList* list = sm->VoiceList(voice);
        InsertChainAfter(LastInChain(list), note);
        return note;
    }

    ObjectLocator LocatorAt(int staff, int measure)
    {
        // The view has to move first, since the locator is filled from its location. The view
        // stays there afterwards.
        StandAt(staff, measure);
        ObjectLocator locator;
        ObjectLocator::AtViewLocation(&locator, view.get());
        return locator;
    }
};

TEST_F(ChangeOwnerTest, PageObjectMovesIntoTheStaffMeasure)
{
    TextObject* text = NewText();
    InsertChainAfter(&document->firstPage.pageObjects, text);
    const win::POINT point{Left() + 1000, kPageOriginY + 2000};
    PointsToPagePositions(view.get(), &text->anchor, &point, 1);
    ObjectLocator locator = LocatorAt(1, 2);

    view->scrollView = 1;
    EXPECT_EQ(text->ChangeOwner(&locator), 0) << "not in scroll view";
    EXPECT_EQ(OwnerOf(text), &document->firstPage);

    view->scrollView = 0;
    // Taken after the refused call, so the growth checked below belongs to the move that succeeds.
    const int changes = pool->changeCount;
    EXPECT_EQ(text->ChangeOwner(&locator), 1);
    EXPECT_EQ(OwnerOf(text), MeasureOf(1, 2));
    EXPECT_EQ(text->OwnerKind(), OwnerKindOf::StaffMeasure);
    // The text has to leave the page's chain as well as enter the measure's.
    EXPECT_EQ(document->firstPage.pageObjects.next, nullptr);
    EXPECT_GT(pool->changeCount, changes);
}

TEST_F(ChangeOwnerTest, MeasureObjectGoesToTheNearestNote)
{
    StaffMeasure* sm = MeasureOf(1, 1);
    AddNote(sm, 0, 0);
    NoteObject* nearVoice0 = AddNote(sm, 0, 1024);
    NoteObject* nearVoice1 = AddNote(sm, 1, 1024);
    AddNote(sm, 0, 2048);

    TextObject* text = NewText();
    InsertChainAfter(sm->AttachedList(), text);
    // The notes lie 1000, 24, 24 and 1048 ticks away, so the two at 1024 tie and the one in voice
    // 0 wins.
    text->anchor.tick = 1000;
    ObjectLocator locator = LocatorAt(1, 1);

    EXPECT_EQ(text->ChangeOwner(&locator), 1);
    EXPECT_EQ(OwningNoteOrRest(text), nearVoice0) << "a full tie keeps the first found";
    EXPECT_EQ(text->OwnerKind(), OwnerKindOf::NoteOrRest);
    EXPECT_NE(FindAttachedObject(nearVoice0, ObjectType::Accidental, 0), nullptr);
    EXPECT_EQ(FindAttachedObject(nearVoice1, ObjectType::Text, 0), nullptr);

    // From the note the object goes to the page.
    EXPECT_EQ(text->ChangeOwner(&locator), 1);
    EXPECT_EQ(OwnerOf(text), &document->firstPage);
}

TEST_F(ChangeOwnerTest, MeasureObjectWithoutNotesGoesToThePage)
{
    StaffMeasure* sm = MeasureOf(2, 1);
    TextObject* text = NewText();
    InsertChainAfter(sm->AttachedList(), text);
    // With no note added to this measure, a single call takes the text straight to the page,
    // without the stop at a note seen in the test above.
    ObjectLocator locator = LocatorAt(2, 1);
    EXPECT_EQ(text->ChangeOwner(&locator), 1);
    EXPECT_EQ(OwnerOf(text), &document->firstPage);

    TieObject* tie = static_cast<TieObject*>(document->CreateObject(ObjectType::Tie));
    ASSERT_NE(tie, nullptr);
    EXPECT_EQ(tie->ChangeOwner(&locator), 0) << "a tie cannot change its owner";
}

TEST_F(ChangeOwnerTest, DropAtReportsWhetherTheAnchorChanged)
{
    TextObject* text = NewText();
    InsertChainAfter(&document->firstPage.pageObjects, text);
    const win::POINT start{Left() + 256, kPageOriginY + 512};
    PointsToPagePositions(view.get(), &text->anchor, &start, 1);

    SelectionGrip* grip = AllocSelectionGrip(view.get());
    ASSERT_NE(grip, nullptr);
    const win::RECT area{start.x, start.y, start.x + 50, start.y + 20};
    {
            grip = ConstructRectGripQuiet(view.get(), 1, text, &area);
            // A text grip stands at its anchor, here the corner.
            grip->point = grip->pagePoint = {area.left, area.top};
        }
    // Gives the view a known location, which the check after the drops compares against.
    StandAt(1, 1);

    EXPECT_EQ(text->DropAt(grip, 0), 0) << "dropped where it was";
    // The x offset goes from 256 to 396, which is 3 * 128 + 12, so the step grows from 2 to 3 and
    // the fine part is 12.
    const win::POINT right{140, 0};
    OffsetGrip(grip, &right);
    EXPECT_EQ(text->DropAt(grip, 0), 1) << "coarse x grew";
    EXPECT_EQ(text->anchor.word0, 3);
    EXPECT_EQ(text->anchor.dx, 12);
    // From 396 this leads back to 116, which is step 0, and a smaller step is reported as -1.
    const win::POINT back{-280, 0};
    OffsetGrip(grip, &back);
    EXPECT_EQ(text->DropAt(grip, 0), -1);
    EXPECT_EQ(view->location.staffMeasure, MeasureOf(1, 1)) << "the location is put back";

    view->scrollView = 1;
    // This would bring x to 256, step 2, so the 0 below comes from scroll view and not from a grip
    // that stood still.
    OffsetGrip(grip, &right);
    EXPECT_EQ(text->DropAt(grip, 0), 0) << "a page object stays put in scroll view";
}
