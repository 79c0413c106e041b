// The Slur and Tie tools: arming with the variant of the palette button, a
// click on a note placing the slur or tie as one undo step, the A key
// cycling the variant; and a dragged slur end dropped on another note.
#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/ScoreDocument.h"
#include "model/UndoRecord.h"
#include "notes/CurveTools.h"
#include "notes/NoteServices.h"
#include "notes/SlurObject.h"
#include "notes/SlurShapes.h"
#include "notes/TieObject.h"
#include "notes/TieServices.h"
#include "render/SelectionGrip.h"
#include "signs/ClefCommands.h"
#include "signs/ToolServices.h"
#include "tests/view/OpenViewList.h"
#include "view/EditMouseHandler.h"
#include "view/PaletteDefinitions.h"
#include "view/ScoreView.h"
#include "view/ToolActivation.h"
#include "tests/notes/NoteDrawingFixture.h"
#include "win/messages.h"

#include <gtest/gtest.h>

namespace curve_tools_test
{

namespace
{

constexpr int kQuarter = 10;

class CurveToolTest : public NoteDrawingFixture
{
  protected:
    void SetUp() override
    {
        NoteDrawingFixture::SetUp();
        if (HasFatalFailure())
            return;
        savedVariant_ = gNewCurveVariant;
        savedButton_ = gMGTool.selected;
        openViews_.Open(view);
        first = Chord(1, 0, kQuarter, {-4});
        second = Chord(1, 1024, kQuarter, {-4});
        third = Chord(1, 2048, kQuarter, {-6});
        fourth = Chord(1, 3072, kQuarter, {-5});
        ASSERT_TRUE(first && second && third && fourth);
        for (NoteObject* n : {first, second, third, fourth})
        {
            n->stemUp = 1;
            LayOut(n, 1);
        }
    }
    void TearDown() override
    {
        DeactivateTool();
        gNewCurveVariant = savedVariant_;
        SelectGraphicsButton(savedButton_);
        openViews_.Close();
        NoteDrawingFixture::TearDown();
    }

    // A click of the armed tool at the note's head.
    int ClickOn(ToolHandler handler, NoteObject* note)
    {
        Stand(1);
        win::POINT head{};
        NotePosition(note, view, &head);
        view->insertionPoint = head;
        return handler(view, kToolEvent, nullptr, nullptr, kViewClickMessage, win::MK_LBUTTON, 0);
    }
    // The Graphics palette's button, showing its first variant.
    static void SelectGraphicsButton(int button)
    {
        for (int b : {0, 1})
        {
            gMGTool.table[b].index = static_cast<std::uint8_t>(b);
            gMGTool.table[b].alternate = 0;
        }
        gMGTool.selected = static_cast<std::uint8_t>(button);
    }
    void KeepUndo()
    {
        document->pool->keepShadows = 1;
        ScoreDocument::TakeUndoSnapshot(document);
    }
    void PlacesOnAClick(ToolHandler handler, std::uint32_t type, int button);
    SlurObject* SlurOn(ScoreObject* note)
    {
        return static_cast<SlurObject*>(FindAttachedObject(note, ObjectType::Slur, 0));
    }

    NoteObject* first = nullptr;
    NoteObject* second = nullptr;
    NoteObject* third = nullptr;
    NoteObject* fourth = nullptr;

  private:
    std::uint8_t savedVariant_ = 0;
    int savedButton_ = 0;
    OpenViewList openViews_;
};

// A click of the armed tool on a note places its curve there as one undo
// step, with the arch of the palette button.
void CurveToolTest::PlacesOnAClick(ToolHandler handler, std::uint32_t type, int button)
{
    KeepUndo();
    SelectGraphicsButton(button);
    gNewCurveVariant = 1;
    EXPECT_EQ(handler(view, kToolPicked, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(view->toolKind, type);
    EXPECT_EQ(gNewCurveVariant, 0) << "the button's variant arches above";
    const int steps = UndoChainLength(document->pool->undoChain);
    UndoRecord* mark = document->pool->undoChain;
    EXPECT_EQ(ClickOn(handler, first), 1);
    ASSERT_NE(FindAttachedObject(first, type, 0), nullptr) << "placed on the clicked note";
    EXPECT_EQ(UndoChainLength(document->pool->undoChain), steps + 1) << "one step";
    // A slur is sized by dragging its end; a tie, shaped by its notes, is
    // only focused.
    EXPECT_EQ(view->dragging, type == ObjectType::Tie ? 1 : 2);
    // The sizing drag that follows ends with the button's release.
    handler(view, kToolEvent, nullptr, nullptr, win::WM_LBUTTONUP, 0, 0);
    ScoreView::EndDragAndFinish(view);
    ASSERT_NE(FindAttachedObject(first, type, 0), nullptr);
    UndoBackTo(document, view, mark);
    EXPECT_EQ(FindAttachedObject(first, type, 0), nullptr) << "undone, it is gone";
    EXPECT_EQ(view->dragging, 0) << "the undone object is no longer focused";
    EXPECT_EQ(handler(view, kToolDropped, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(view->toolArmed, 0);
}

TEST_F(CurveToolTest, TheSlurToolPlacesASlurOnTheClickedNote)
{
    PlacesOnAClick(SlurToolHandler, ObjectType::Slur, 0);
}

TEST_F(CurveToolTest, TheTieToolPlacesATieOnTheClickedNote)
{
    PlacesOnAClick(TieToolHandler, ObjectType::Tie, 1);
}

// The A key cycles the button between its two variants; the next event
// arches new curves the new way.
TEST_F(CurveToolTest, TheAKeyCyclesTheVariant)
{
    SelectGraphicsButton(0);
    ASSERT_EQ(SlurToolHandler(view, kToolPicked, nullptr, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(SlurToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_KEYUP, 'A', 0), 1);
    EXPECT_EQ(GraphicsPaletteIndex(), 10);
    SlurToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_KEYUP, win::VK_SHIFT, 0);
    EXPECT_EQ(gNewCurveVariant, 1);
    EXPECT_EQ(SlurToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_KEYUP, 'a', 0), 1);
    EXPECT_EQ(GraphicsPaletteIndex(), 0);
    // A tool event at a view without an armed tool arms it first.
    DeactivateTool();
    TieToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_KEYUP, win::VK_SHIFT, 0);
    EXPECT_EQ(view->toolKind, ObjectType::Tie);
}

// A note whose head carries another object's grip (a tie ending on it):
// the armed Slur tool pressed there places its slur on that note, while
// the pointer pressed there selects the tie.
TEST_F(CurveToolTest, ACurveToolPressedOnAGripOfAnotherObjectPlacesOnTheNote)
{
    Stand(1);
    gNewCurveVariant = 0;
    TieObject tiePrototype;
    auto* tie = static_cast<TieObject*>(
        tiePrototype.Insert(view, reinterpret_cast<ObjectValue>(first), 0, 0));
    ASSERT_NE(tie, nullptr);
    // The tie's end handle right on the second note's head.
    tie->endDx = 0;
    tie->startDy = tie->endDy = 0;
    Stand(1);
    win::POINT head{};
    NotePosition(second, view, &head);
    const auto pressOnHead = [&]
    {
        Stand(1);
        ScoreView::BuildPageGrips(view, 0);
        view->insertionPoint = head;
        view->hoverShown = 0;
        return EditMouseHandler(view, nullptr, kViewClickMessage, win::MK_LBUTTON, 0);
    };
    // The pointer selects what it is pressed on.
    DeactivateTool();
    EXPECT_EQ(pressOnHead(), 1);
    ASSERT_NE(view->focusGrip, nullptr);
    ASSERT_EQ(view->focusGrip->object, tie) << "the tie's grip covers the note's head";
    EditMouseHandler(view, nullptr, win::WM_LBUTTONUP, 0, 0);
    ScoreView::EndDragAndFinish(view);

    SelectGraphicsButton(0);
    ASSERT_EQ(SlurToolHandler(view, kToolPicked, nullptr, nullptr, 0, 0, 0), 1);
    KeepUndo();
    const int steps = UndoChainLength(document->pool->undoChain);
    Stand(1);
    ScoreView::BuildPageGrips(view, 0);
    view->insertionPoint = head;
    view->hoverShown = 0;
    EXPECT_EQ(SlurToolHandler(view, kToolEvent, nullptr, nullptr, kViewClickMessage,
                              win::MK_LBUTTON, 0),
              1);
    EXPECT_EQ(UndoChainLength(document->pool->undoChain), steps + 1) << "one step";
    SlurObject* slur = SlurOn(second);
    ASSERT_NE(slur, nullptr) << "no slur on the pressed note";
    EXPECT_FALSE(slur->IsEndPart());
    ASSERT_NE(SlurOn(third), nullptr) << "the slur ends on the next note";
    EXPECT_EQ(SlurOn(first), nullptr);
    ASSERT_NE(view->focusGrip, nullptr);
    EXPECT_EQ(view->focusGrip->object, slur) << "the new slur, not the tie, is in focus";
    EXPECT_EQ(FindAttachedObject(first, ObjectType::Tie, 0), tie) << "the tie stays";
    SlurToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_LBUTTONUP, 0, 0);
    ScoreView::EndDragAndFinish(view);
}

// A slur's end dropped on another note moves the end part there; dropped
// on empty paper the slur keeps its notes.
TEST_F(CurveToolTest, ADraggedSlurEndDroppedOnANoteMovesThere)
{
    struct Case
    {
        const char* what;
        int handle;
        NoteObject* target; // null: empty paper
        NoteObject* start;
        NoteObject* end;
    };
    const Case cases[] = {
        {"end onto the fourth note", 4, fourth, first, fourth},
        {"start onto the second note", 1, second, second, third},
        {"end onto empty paper", 4, nullptr, first, third},
        {"end onto the note it already ends on", 4, third, first, third},
        {"start onto the note it already starts on", 1, first, first, third},
        {"end before the start: the parts exchange", 4, first, first, second},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NoteObject* from = c.handle == 4 && c.target == first ? second : first;
        Stand(1);
        SlurObject* slur = InsertSlurBetween(view, from, third);
        ASSERT_NE(slur, nullptr);
        Stand(1);
        SelectionGrip* head = slur->MakeGrips(view);
        ASSERT_NE(head, nullptr);
        SelectionGrip* grips[8];
        ASSERT_EQ(CollectChainGrips(head, grips, 8), 8);
        win::POINT to{grips[c.handle]->point.x, grips[c.handle]->point.y - 3000};
        if (c.target)
            NotePosition(c.target, view, &to);
        MoveGrip(grips[c.handle], &to);
        ASSERT_EQ(slur->DropAt(head, reinterpret_cast<ObjectValue>(grips[c.handle])), 1);
        SlurObject* start = SlurOn(c.start);
        SlurObject* end = SlurOn(c.end);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        EXPECT_FALSE(start->IsEndPart());
        EXPECT_TRUE(end->IsEndPart());
        EXPECT_EQ(start->uid, end->uid);
        for (NoteObject* n : {first, second, third, fourth})
            if (n != c.start && n != c.end)
            {
                EXPECT_EQ(SlurOn(n), nullptr);
            }
        Stand(1);
        start->DeleteSelected(view, start, 0, 0);
        ASSERT_EQ(SlurOn(c.start), nullptr);
        ASSERT_EQ(SlurOn(c.end), nullptr);
    }
}

} // namespace

namespace
{

// A free slur dropped with both ends beyond its staff's band, on the side
// it arches to, goes to the next staff that way; otherwise it stays.
TEST_F(CurveToolTest, AFreeSlurDroppedPastItsStaffGoesToTheNextStaff)
{
    struct Case
    {
        const char* what;
        int variant; // 0 arches above, 1 below
        int staves;  // the drop, in staff distances downwards
        int staff;   // where it belongs afterwards
    };
    const Case cases[] = {
        {"arching below, dropped a staff lower", 1, 1, 2},
        {"arching above, dropped a staff higher from staff 2", 0, -1, 1},
        {"arching above, dropped a staff lower", 0, 1, 1},
        {"arching below, moved a little", 1, 0, 1},
    };
    const int distance = StaffY(2) - StaffY(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int from = c.staves < 0 ? 2 : 1;
        gNewCurveVariant = static_cast<std::uint8_t>(c.variant);
        Stand(2, from);
        view->mousePoint = {TickX(2, 1024), PositionY(-4, from)};
        SlurObject prototype;
        auto* slur = static_cast<SlurObject*>(prototype.Insert(view, 0, 0, 0));
        ASSERT_NE(slur, nullptr);
        ASSERT_EQ(OwnerOf(slur), Cell(from, 2));
        Stand(2, from);
        SelectionGrip* head = slur->MakeGrips(view);
        ASSERT_NE(head, nullptr);
        const win::POINT delta{0, c.staves * distance + (c.staves ? 0 : 32)};
        for (SelectionGrip* g = head; g; g = g->next)
            OffsetGrip(g, &delta);
        Stand(2, from);
        ASSERT_EQ(slur->DropAt(head, 0), 1);
        EXPECT_EQ(OwnerOf(slur), Cell(c.staff, 2));
        UnlinkObject(slur);
    }
}

} // namespace

} // namespace curve_tools_test
