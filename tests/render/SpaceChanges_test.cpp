/*
 * Checks the commands that widen or narrow the room after a note, by giving a quarter a known
 * width and measuring the stretch between ticks afterwards. QuarterWidth sets the spacing, PointAt
 * then puts the insertion point at a tick, and the command under test follows; the order matters
 * because the page position of a tick depends on the spacing. Commands at the cursor may rescale
 * the measure, so their results are mostly read as a ratio to a stretch left unchanged. The number
 * of undo records shows whether a command took effect.
 */
#include "notes/NotesTool.h"
#include "tests/view/OpenViewList.h"
#include "view/MarqueeSelection.h"
#include "signs/ClefKeyEditingFixture.h"

#include "model/MeasureColumn.h"
#include "model/Positions.h"
#include "model/UndoRecord.h"
#include "render/MeasureSpacing.h"
#include "render/ProportionalSpacing.h"
#include "render/SpaceChanges.h"

namespace
{

// Each test starts with two notes in the first measure, at tick 0 and one quarter later, so the
// first quarter is the stretch between them.
class SpaceChanges : public ClefKeyEditingFixture
{
  protected:
    void SetUp() override
    {
        ClefKeyEditingFixture::SetUp();
        cell = Cell(1, 1);
        column = cell->column;
        first = Add(cell, {0, -4});
        second = Add(cell, {kQuarter, -4});
        // The measure keeps what the stretch loses, so its size shows.
        document->settings.layoutFlags |= kSpreadSpaceChanges;
    }

    // The default rate that makes a quarter this many units wide.
    void QuarterWidth(int units)
    {
        // Spacing lists left from an earlier change would override the plain rate, so they go
        // first.
        column->DeleteLists();
        column->SetSpacingRate(
            static_cast<std::uint16_t>(units * MeasureColumn::kRateOne / kQuarter));
        // Cached positions belong to the old rate and have to go before the width is worked out
        // again.
        ClearBeatToXCache();
        UpdateMeasureWidth(column);
    }

    int Stretch(int from, int to) { return column->TickToX(to) - column->TickToX(from); }
    // The first quarter's room in units of a plain quarter of `room`: the
    // second quarter keeps its rate, so this survives the measure being
    // scaled back to its width or justified afterwards.
    double FirstQuarterAt(int room)
    {
        // With the first quarter at 875 and the second at 1000, a room of 1000 gives 875, and
        // halving both widths gives the same.
        return static_cast<double>(Stretch(0, kQuarter)) * room / Stretch(kQuarter, 2 * kQuarter);
    }

    // Goes through the page position because the commands find their tick from the insertion
    // point. Call it after QuarterWidth, or the point belongs to the old spacing.
    void PointAt(int tick)
    {
        AnchoredPosition at{};
        at.tick = static_cast<std::uint16_t>(tick);
        win::POINT point{};
        MeasurePositionsToPage(view, &point, &at, 1);
        view->insertionPoint = point;
    }

    int UndoSteps() const
    {
        int count = 0;
        for (UndoRecord* r = document->pool->undoChain; r; r = r->next)
            ++count;
        return count;
    }

    StaffMeasure* cell = nullptr;
    MeasureColumn* column = nullptr;
    NoteObject* first = nullptr;
    NoteObject* second = nullptr;
};

TEST_F(SpaceChanges, DeleteNarrowsAnEighthOfTheStretchUpToItsLimit)
{
    struct Case
    {
        int room;
        int narrowed;
    } const cases[] = {{40, 5}, {1000, kMaxSpaceStep}, {600, 75}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.room);
        QuarterWidth(c.room);
        ASSERT_EQ(Stretch(0, kQuarter), c.room);
        Stand(1, 1);
        // Delete before the second note: after 0, direction 0.
        ChangeSpaceAtTick(cell, view, kQuarter, kQuarter, 0, 0, 0, 0);
        EXPECT_EQ(Stretch(0, kQuarter), c.room - c.narrowed);
        EXPECT_EQ(Stretch(kQuarter, 2 * kQuarter), c.room) << "only the stretch changes";
    }
}

TEST_F(SpaceChanges, DeleteSpaceIsOneUndoStep)
{
    QuarterWidth(1000);
    Stand(1, 1);
    PointAt(kQuarter);
    const int steps = UndoSteps();
    DeleteSpaceAtCursor(cell, view, 0);
    EXPECT_NEAR(FirstQuarterAt(1000), 1000 - kMaxSpaceStep, 3);
    EXPECT_EQ(UndoSteps(), steps + 1);
    ASSERT_NE(document->pool->undoChain, nullptr);
    // These codes identify the record as the one for a change of space.
    EXPECT_EQ(document->pool->undoChain->code1, 5);
    EXPECT_EQ(document->pool->undoChain->code3, 6);
}

// The Pointer tool's Del key and the Notes tool's Delete Space command
// reach the same operation at the cursor.
TEST_F(SpaceChanges, ThePointerAndNotesToolsDeleteSpaceAtTheCursor)
{
    OpenViewList open;
    open.Open(view);
    struct Case
    {
        const char* tool;
        ToolHandler handler;
        win::UINT message;
        win::WPARAM wParam;
    } const cases[] = {{"Pointer", MarqueeToolHandler, win::WM_KEYDOWN, win::VK_DELETE},
                       {"Notes", NotesToolHandler, win::WM_COMMAND, 42158}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tool);
        QuarterWidth(1000);
        Stand(1, 1);
        c.handler(view, kToolPicked, nullptr, nullptr, 0, 0, 0);
        // Place and cursor are set after the tool is picked, and the undo steps are counted after
        // that, so only the event itself is measured.
        Stand(1, 1);
        PointAt(kQuarter);
        view->dragging = 0;
        view->hoverGrip = nullptr;
        const int steps = UndoSteps();
        EXPECT_EQ(c.handler(view, kToolEvent, nullptr, nullptr, c.message, c.wParam, 0), 1);
        EXPECT_NEAR(FirstQuarterAt(1000), 1000 - kMaxSpaceStep, 3);
        EXPECT_EQ(UndoSteps(), steps + 1);
        // The tool is dropped before the next one is picked, so the cases do not affect each
        // other.
        c.handler(view, kToolDropped, nullptr, nullptr, 0, 0, 0);
    }
}

TEST_F(SpaceChanges, InsertWidensAndTheTimesStay)
{
    QuarterWidth(400);
    Stand(1, 1);
    PointAt(kQuarter);
    const int steps = UndoSteps();
    InsertSpaceAtCursor(cell, view, 0);
    // An eighth of 400 is 50, below the limit, so the quarter grows to 450.
    EXPECT_NEAR(FirstQuarterAt(400), 450, 1.5);
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(first->tick, 0);
    EXPECT_EQ(second->tick, kQuarter);
}

TEST_F(SpaceChanges, PastTheLastNoteTheSpaceAfterItChanges)
{
    QuarterWidth(400);
    Stand(1, 1);
    // This point lies after the second note, so there is no later note to end the stretch and the
    // second note's own room changes.
    PointAt(kQuarter * 3);
    DeleteSpaceAtCursor(cell, view, 0);
    // The second quarter narrowed by 50: the first is 8/7 of it.
    EXPECT_NEAR(static_cast<double>(Stretch(0, kQuarter)) / Stretch(kQuarter, 2 * kQuarter),
                400.0 / 350, 0.01);
}

TEST_F(SpaceChanges, AStretchReachingTheBarlineStopsSixteenTicksShort)
{
    QuarterWidth(400);
    // Code 11 with a dot lasts three quarters, so the second note reaches the barline exactly.
    second->durationCode = 11;
    second->dots = 1;
    Stand(1, 1);
    // The change ends here and not at the barline; the two stretches on either side are measured
    // separately, both against the untouched first quarter.
    const int end = column->length - kSpaceEndMargin;
    ChangeSpaceAroundNote(cell, view, kQuarter, 3 * kQuarter, 1, 0, -1, 0, 0);
    const double inside = static_cast<double>(Stretch(kQuarter, end)) / Stretch(0, kQuarter);
    const double tail =
        static_cast<double>(Stretch(end, column->length - 1)) / Stretch(0, kQuarter);
    const double room = (3 * kQuarter - kSpaceEndMargin) * 400.0 / kQuarter;
    // An eighth of this room is above the limit, so the full step is taken off.
    EXPECT_NEAR(inside, (room - kMaxSpaceStep) / 400.0, 0.01);
    EXPECT_NEAR(tail, (kSpaceEndMargin - 1) / static_cast<double>(kQuarter), 0.01)
        << "the barline's own room is untouched";
}

TEST_F(SpaceChanges, AnEmptyVoiceChangesNothingAndTheMeasureKeepsItsWidth)
{
    QuarterWidth(400);
    Stand(1, 1);
    PointAt(kQuarter);
    const int steps = UndoSteps();
    // No note was added to voice 2, so there is no stretch to change and no undo step is recorded.
    DeleteSpaceAtCursor(cell, view, 2);
    EXPECT_NEAR(FirstQuarterAt(400), 400, 1);
    EXPECT_EQ(UndoSteps(), steps);

    // Without this setting the measure is brought back to its old width after the change, so the
    // space gained is taken from the rest of the measure.
    document->settings.layoutFlags &= static_cast<std::uint16_t>(~kSpreadSpaceChanges);
    const int width = column->width;
    PointAt(kQuarter);
    InsertSpaceAtCursor(cell, view, 0);
    EXPECT_NEAR(column->width, width, 2) << "the space moves inside the measure";
}

TEST_F(SpaceChanges, ScaleChordSpacingWidensAndNarrowsTheBeamByAnEighth)
{
    QuarterWidth(800);
    first->durationCode = 9;
    second->durationCode = 9;
    second->tick = 512;
    // The beam is linked in both directions; two eighths from tick 0 cover ticks 0 to 1024, which
    // is the stretch that is scaled.
    first->nextInBeam = second;
    second->previousInBeam = first;
    const int room = Stretch(0, 1024);
    ScaleChordSpacing(column, view, first, 1);
    EXPECT_EQ(Stretch(0, 1024), room + room / 8);
    const int wider = Stretch(0, 1024);
    ScaleChordSpacing(column, view, first, 0);
    // Narrowing takes an eighth of the widened room, so it does not return to the start: 800
    // becomes 900, then 900 - 112 = 788.
    EXPECT_EQ(Stretch(0, 1024), wider - (wider >> 3));
}

} // namespace
