// The Notes tool on a score shown in a headless window: clicks enter notes
// that beam automatically and move the pointer on, a full measure refuses
// (or grows), chords, the Rest tool, and the ghost ledger lines.
#include "model/MeasureColumn.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UndoRecord.h"
#include "notes/AccentObject.h"
#include "notes/AccidentalCommands.h"
#include "notes/ChordNavigation.h"
#include "notes/ChordValues.h"
#include "notes/EntryCursor.h"
#include "notes/NoteEntry.h"
#include "notes/NoteServices.h"
#include "notes/NotesPalette.h"
#include "notes/NotesTool.h"
#include "notes/RestObject.h"
#include "notes/TieServices.h"
#include "render/AutoBeam.h"
#include "render/ChordFormat.h"
#include "shell/Options.h"
#include "shell/UserInterfaceServices.h"
#include "signs/ToolServices.h"
#include "tests/model/PoolBytes.h"
#include "tests/notes/NotesPaletteGuard.h"
#include "tests/view/OpenViewList.h"
#include "tests/view/ViewWindowFixture.h"
#include "view/CurrentPage.h"
#include "view/PaletteDefinitions.h"
#include "view/PaletteWindows.h"
#include "view/StaffStepSnap.h"
#include "win/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

// Button indexes in the Notes palette, not duration codes. PaletteDurationCodeOfIndex turns 4 into
// code 9 and 3 into code 10, and the tests below see those as 512 and 1024 ticks, so one code more
// doubles the length and a 4/4 measure holds 4096 ticks.
constexpr int kEighthButton = 4;
constexpr int kQuarterButton = 3;
// Staff positions shrink upwards, two to a staff space: the lines of a five-line staff lie at 0,
// -2, -4, -6 and -8, so -4 is the middle one and -14 lies on the third ledger line above.
constexpr int kMiddleLine = -4;

// Runs the Notes tool by calling its handler with window messages, as the view would, against a
// score in a headless window. At turns a tick and staff position into a page point, Click turns
// that into a press and a release in device coordinates, and Voice reads back what was entered.
// Palette selections, the roll and stem options and the held Ctrl key are global state, so
// whatever a test changes has to be put back.
class NotesToolTest : public ViewWindowFixture
{
  protected:
    // The globals are saved before they are overwritten, and the base fixture comes first because
    // it provides the document and window used below.
    void SetUp() override
    {
        ViewWindowFixture::SetUp();
        savedRoll_ = gAutoRollNotes;
        savedForce_ = gIsForceStemUD;
        gAutoRollNotes = 1;
        gIsForceStemUD = 0;
        ShowScore(1, 8, 6, 1000, 600);
        ASSERT_NE(view, nullptr);
        openViews_.Open(view);
        // Assigns the whole flag word, so auto-beaming is on and kAutoExtendMeasure is off until a
        // test adds it; the full-measure tests rely on that.
        document->settings.engravingFlags = kAutoBeam;
        // The button must be selected before the pick is sent, because the pick reads it: with a
        // duration button the tool arms itself, with the tuplets button it does not.
        Select(kEighthButton);
        NotesToolHandler(view, kToolPicked, nullptr, window, 0, 0, 0);
    }

    // Undoes SetUp in reverse: the tool is dropped while its view and window still exist, and the
    // base fixture goes last.
    void TearDown() override
    {
        NotesToolHandler(view, kToolDropped, nullptr, window, 0, 0, 0);
        gAutoRollNotes = savedRoll_;
        gIsForceStemUD = savedForce_;
        // A test that stops between button down and button up would otherwise leave the roll
        // running for the next one.
        gEntryRollActive = 0;
        openViews_.Close();
        ViewWindowFixture::TearDown();
    }

    // Writes the selection only. Press goes through the palette's own click handling, which also
    // cycles a button's alternates and latches it.
    static void Select(int button) { NotesPaletteGuard::Select(button); }
    // A click on a palette's button, with Ctrl held when asked.
    void Press(ToolPalette& palette, int button, bool ctrl = false)
    {
        if (ctrl)
            win::test::KeyDown(win::VK_CONTROL);
        // Ctrl is down only for this call. Left down, it would also change the note click that
        // follows, which would then enter without moving the pointer on.
        PressPaletteButton(view, &palette, button);
        if (ctrl)
            win::test::KeyUp(win::VK_CONTROL);
    }
    void Press(int button) { Press(gNTool, button); }

    OpenViewList openViews_;

    // Looks the cell up in the document by staff and measure, so the result does not depend on
    // where a click has left the view.
    StaffMeasure* Cell(int measure = 1) { return document->StaffAt(1)->MeasureAt(measure); }

    // The page point of a tick and staff position in the measure.
    win::POINT At(int measure, int tick, int position)
    {
        // This moves the view as a side effect. The system, slot, column and staff read below all
        // come from view->location, and several tests go on using that location for StepToY after
        // calling At.
        SetViewLocation(view, 1, measure);
        ScoreSystem* system = view->location.system;
        const int x = MeasureStartX(view, system, CurrentMeasureSlot(view)) +
                      view->location.column->TickToX(tick);
        return {x + 8, view->location.staff->StepToY(system, position)};
    }

    win::LPARAM DevicePoint(win::POINT page)
    {
        // The mapping has to be current before LPtoDP uses it. The converted point is then packed
        // in client pixels, the form in which mouse messages carry their position.
        EXPECT_EQ(1, PrepareViewDC(view));
        win::LPtoDP(view->viewDC.attributeDC(), &page, 1);
        return win::MAKELPARAM(page.x, page.y);
    }

    // A press and release of the left button at the page point.
    void Click(win::POINT page)
    {
        // The point is converted once, before the press, so that the release comes at the very
        // same pixel. The press enters the note and starts the roll; the release ends the roll and
        // closes the undo step.
        const win::LPARAM at = DevicePoint(page);
        NotesToolHandler(view, kToolEvent, nullptr, window, win::WM_LBUTTONDOWN, win::MK_LBUTTON,
                         at);
        NotesToolHandler(view, kToolEvent, nullptr, window, win::WM_LBUTTONUP, 0, at);
    }
    // A click where the tool left the pointer, at the staff position.
    void ClickAtPointer(int position)
    {
        // Keeps the x at which the last entry left the pointer and replaces only the y, so the
        // note lands at the next free tick only if the tool really moved on.
        win::POINT p = view->insertionPoint;
        p.y = view->location.staff->StepToY(view->location.system, position);
        Click(p);
    }

    std::vector<TimedObject*> Voice(int voice = 0, int measure = 1)
    {
        // Collects bare pointers in list order, skipping objects that are neither notes nor rests;
        // each head of a chord is an element of its own. The list is a snapshot, so read it again
        // after an entry or an undo.
        std::vector<TimedObject*> out;
        for (ScoreObject* o = Cell(measure)->FirstInVoice(voice); o; o = o->next)
            if (IsNoteOrRest(o))
                out.push_back(static_cast<TimedObject*>(o));
        return out;
    }

    // Enters a note by a click at the start or the middle of a measure (two
    // slots a measure); the new note, or null.
    TimedObject* EnterAtSlot(int slot)
    {
        constexpr int kHalfMeasure = 2048;
        // Even slots fall on tick 0 and odd ones on 2048: slot 0 is the start of measure 1, slot 1
        // its middle, slot 5 the middle of measure 3. Cases that use rising slots therefore do not
        // meet each other's notes.
        const int measure = 1 + slot / 2;
        const std::vector<TimedObject*> before = Voice(0, measure);
        Click(At(measure, slot % 2 * kHalfMeasure, kMiddleLine));
        // The new object is found by identity, as the one not in the earlier snapshot, rather than
        // by tick. A click that only edits a note or is refused adds nothing and gives null.
        for (TimedObject* o : Voice(0, measure))
            if (std::find(before.begin(), before.end(), o) == before.end())
                return o;
        return nullptr;
    }

    // Constructed with the fixture object, before SetUp selects a button, and destroyed after
    // TearDown, so it covers both.
    NotesPaletteGuard palette_;
    std::uint8_t savedRoll_ = 1;
    std::uint8_t savedForce_ = 0;
};

TEST_F(NotesToolTest, EighthsClickedInTurnBeamAndMoveThePointerOn)
{
    // Steps are counted from here, since building the score may already have left some in the
    // chain.
    const int steps = UndoChainLength(document->pool->undoChain);
    Click(At(1, 0, kMiddleLine));
    std::vector<int> pointerX{view->insertionPoint.x};
    for (int i = 1; i < 4; ++i)
    {
        // Positions go -4, -5, -6, -7, so each note can be told apart, while the x comes wholly
        // from the tool.
        ClickAtPointer(kMiddleLine - i);
        pointerX.push_back(view->insertionPoint.x);
    }
    const std::vector<TimedObject*> notes = Voice();
    ASSERT_EQ(4u, notes.size());
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(ObjectType::Note, notes[i]->typeId);
        EXPECT_EQ(i * 512, notes[i]->tick);
        EXPECT_EQ(9, notes[i]->durationCode);
        EXPECT_EQ(kMiddleLine - i, notes[i]->staffPosition);
        if (i > 0)
        {
            EXPECT_GT(pointerX[i], pointerX[i - 1]);
        }
    }
    // Beamed in the beat groups of 4/4.
    EXPECT_EQ(notes[1], notes[0]->nextInBeam);
    EXPECT_EQ(notes[0], notes[1]->previousInBeam);
    EXPECT_EQ(notes[3], notes[2]->nextInBeam);
    EXPECT_EQ(0, gEntryRollActive);

    // One undo step per entry.
    EXPECT_EQ(steps + 4, UndoChainLength(document->pool->undoChain));
    // Takes back the last entry alone. The pointers in notes are not used after this; the voice is
    // read afresh.
    Undo(document, view, false);
    EXPECT_EQ(3u, Voice().size());
}

// The Notes palette's buttons reach entry through the records the tool
// receives: the eighth button enters eighths, the note/rest switch rests.
TEST_F(NotesToolTest, ThePalettesButtonsGiveTheValueAndTheRestMode)
{
    // SetUp already left the eighth button selected. Going by way of the quarter makes the next
    // press a real change, so the check below cannot pass on the old state.
    Press(kQuarterButton);
    Press(kEighthButton);
    EXPECT_EQ(kEighthButton, NotesPalette().selectedButton);
    Click(At(1, 0, kMiddleLine));
    std::vector<TimedObject*> entered = Voice();
    ASSERT_EQ(1u, entered.size());
    EXPECT_EQ(9, entered[0]->durationCode) << "an eighth";

    Press(NotesButton::NoteRest);
    EXPECT_EQ(1, NotesPalette().restMode) << "the palette shows rests";
    Press(NotesButton::NoteRest);
    EXPECT_EQ(0, NotesPalette().restMode);
}

// Clicks on the palettes' buttons, plain or with Ctrl (which latches the
// Notes palette's option buttons), shape the note the next click enters.
TEST_F(NotesToolTest, PressedAndLatchedButtonsShapeTheEnteredNote)
{
    struct Step
    {
        ToolPalette* palette;
        int button;
        bool ctrl;
    };
    struct Case
    {
        // The numbers after the steps are the entered note's expected fields in declaration order;
        // a row that leaves out tupletKind expects 0.
        const char* name;
        std::vector<Step> steps;
        int head;
        int dots;
        int grace;
        int graceAccented;
        int parentheses;
        int tupletKind = 0;
    };
    // A first plain press on a button only selects it and the next one advances its alternate, so
    // two plain presses reach two dots, while the Ctrl press latches what is shown without
    // advancing it. A head's kind is its button index plus one: button 4 gives 5.
    const Case cases[] = {
        {"nothing latched", {}, 0, 0, 0, 0, 0},
        {"dots latched", {{&gNTool, NotesButton::Dots, true}}, 0, 1, 0, 0, 0},
        {"dots cycled to two, then latched",
         {{&gNTool, NotesButton::Dots, false},
          {&gNTool, NotesButton::Dots, false},
          {&gNTool, NotesButton::Dots, true}},
         0,
         2,
         0,
         0,
         0},
        {"dots latched and unlatched",
         {{&gNTool, NotesButton::Dots, true}, {&gNTool, NotesButton::Dots, true}},
         0,
         0,
         0,
         0,
         0},
        {"a head chosen but not latched", {{&gHTool, 4, false}}, 0, 0, 0, 0, 0},
        {"a head chosen and latched",
         {{&gHTool, 4, false}, {&gNTool, NotesButton::NoteHeads, true}},
         5,
         0,
         0,
         0,
         0},
        {"grace latched", {{&gNTool, NotesButton::Grace, true}}, 0, 0, 1, 0, 0},
        {"grace cycled to accented, then latched",
         {{&gNTool, NotesButton::Grace, false},
          {&gNTool, NotesButton::Grace, false},
          {&gNTool, NotesButton::Grace, true}},
         0,
         0,
         1,
         1,
         0},
        {"grace and dots latched: no dots",
         {{&gNTool, NotesButton::Grace, true}, {&gNTool, NotesButton::Dots, true}},
         0,
         0,
         1,
         0,
         0},
        {"parentheses latched", {{&gNTool, NotesButton::Parentheses, true}}, 0, 0, 0, 0, 1},
        {"tuplets latched: the settings' 3:2",
         {{&gNTool, NotesButton::Tuplets, true}},
         0,
         0,
         0,
         0,
         0,
         1},
    };
    int slot = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Restores the palettes at the end of each pass, so one case's latches and cycled
        // alternates do not shape the next case's note.
        NotesPaletteGuard guard;
        for (const Step& step : c.steps)
            Press(*step.palette, step.button, step.ctrl);
        // Pressed last because the steps leave an option button selected. The click needs a
        // duration button as the selection; latched options stay in force beside it.
        Press(kEighthButton);
        const TimedObject* entered = EnterAtSlot(slot++);
        ASSERT_NE(nullptr, entered);
        EXPECT_EQ(c.head, entered->noteheadKind);
        // A grace note entered by a click ends up without dots even with the dots button latched.
        // ApplyNotesPaletteToNote alone does set them, as LatchedButtonsShapeTheNewNote shows, so
        // the two results differ on purpose in these tests.
        EXPECT_EQ(c.dots, entered->dots);
        EXPECT_EQ(c.grace, entered->grace);
        EXPECT_EQ(c.graceAccented, entered->graceAccented);
        EXPECT_EQ(c.parentheses, entered->parentheses);
        EXPECT_EQ(c.tupletKind, entered->tupletKind);
    }
}

// The sharp and flat buttons' current alternates are what a click on a
// note gives it; the tool key switches them.
TEST_F(NotesToolTest, TheSharpAndFlatButtonsAlternatesGiveTheAccidental)
{
    struct Case
    {
        const char* name;
        int button;
        int presses;
        bool toolKey;
        int code;
    };
    // The codes are 1 sharp, 2 double sharp, 3 flat and 4 double flat. One press selects the
    // button, a second moves to its alternate and a third wraps round; the tool key after one
    // press does the same as a second press.
    const Case cases[] = {
        {"sharp", AccidentalButton::Sharp, 1, false, 1},
        {"sharp pressed again: double sharp", AccidentalButton::Sharp, 2, false, 2},
        {"sharp three times: back to sharp", AccidentalButton::Sharp, 3, false, 1},
        {"flat", AccidentalButton::Flat, 1, false, 3},
        {"flat pressed again: double flat", AccidentalButton::Flat, 2, false, 4},
        {"flat and the tool key: double flat", AccidentalButton::Flat, 1, true, 4},
        {"sharp and the tool key: double sharp", AccidentalButton::Sharp, 1, true, 2},
    };
    int slot = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Also puts the accidental buttons' alternates back, so the presses of each case are
        // counted from the plain sign.
        NotesPaletteGuard guard;
        Press(kQuarterButton);
        TimedObject* note = EnterAtSlot(slot++);
        ASSERT_NE(nullptr, note);
        for (int i = 0; i < c.presses; ++i)
            Press(c.button);
        // The Notes tool takes the view's events again.
        NotesToolHandler(view, kToolPicked, nullptr, window, 0, 0, 0);
        if (c.toolKey)
        {
            EXPECT_EQ(1,
                      NotesToolHandler(view, kToolEvent, nullptr, window, win::WM_KEYUP, 'A', 0));
        }
        win::POINT anchor{};
        // The anchor is the point at which the click is taken as one on this note; a click
        // elsewhere would not reach the note's accidental.
        ASSERT_EQ(1, note->AnchorPoint(view, &anchor));
        Click(anchor);
        EXPECT_EQ(c.code, note->accidentalCode);
    }
}

TEST_F(NotesToolTest, TheRollMovesThePointerByStaffStepsUntilTheButtonIsUp)
{
    const int steps = UndoChainLength(document->pool->undoChain);
    const win::POINT start = At(1, 0, kMiddleLine);
    // Only the press is sent, which leaves the roll active with the note already in the voice.
    NotesToolHandler(view, kToolEvent, nullptr, window, win::WM_LBUTTONDOWN, win::MK_LBUTTON,
                     DevicePoint(start));
    ASSERT_EQ(1u, Voice().size());
    EXPECT_EQ(1, gEntryRollActive);
    const int y = view->insertionPoint.y;
    // The pointer moves there as the message says.
    const win::LPARAM moved = DevicePoint({view->insertionPoint.x, y + 400});
    win::POINT screen{win::GET_X_LPARAM(moved), win::GET_Y_LPARAM(moved)};
    win::ClientToScreen(window, &screen);
    win::SetCursorPos(screen.x, screen.y);
    NotesToolHandler(view, kToolEvent, nullptr, window, win::WM_MOUSEMOVE, win::MK_LBUTTON, moved);
    // The pointer went 400 page units down, but this single move message shifts the entry by 64,
    // and the insertion point follows the roll rather than the mouse.
    EXPECT_EQ(start.y + 64, gEntryRollY);
    EXPECT_EQ(gEntryRollY, view->insertionPoint.y);
    // Nothing is added to the undo chain while the button is down, so the entry and the roll after
    // it become one step on release.
    EXPECT_EQ(steps, UndoChainLength(document->pool->undoChain));
    NotesToolHandler(view, kToolEvent, nullptr, window, win::WM_LBUTTONUP, 0,
                     DevicePoint(view->insertionPoint));
    EXPECT_EQ(0, gEntryRollActive);
    EXPECT_EQ(steps + 1, UndoChainLength(document->pool->undoChain));
}

TEST_F(NotesToolTest, ANoteEnteredBetweenTiedNotesCutsTheTie)
{
    Select(kQuarterButton);
    win::test::KeyDown(win::VK_CONTROL);
    Click(At(1, 0, kMiddleLine));
    Click(At(1, 1024, kMiddleLine));
    win::test::KeyUp(win::VK_CONTROL);
    std::vector<TimedObject*> notes = Voice();
    ASSERT_EQ(2u, notes.size());
    SetViewLocation(view, 1, 1);
    ASSERT_NE(0, ToggleNoteTie(view, notes[0], 0));
    ASSERT_EQ(1, notes[0]->tieStarts);
    ASSERT_EQ(1, notes[1]->tieEnds);
    // Tick 512 lies inside the first quarter, which runs from 0 to 1024, so the new note goes in
    // behind it at 1024 and the second tied note moves to 2048.
    Click(At(1, 512, kMiddleLine - 3));
    notes = Voice();
    ASSERT_EQ(3u, notes.size());
    EXPECT_EQ(1024, notes[1]->tick);
    EXPECT_EQ(2048, notes[2]->tick);
    // The tied notes are no longer neighbours, so both ends have to be cleared and the tie itself
    // removed; a flag left on either note would point to a tie that has gone.
    EXPECT_EQ(0, notes[0]->tieStarts);
    EXPECT_EQ(nullptr, NoteTie(notes[0]));
    EXPECT_EQ(0, notes[2]->tieEnds);
}

TEST_F(NotesToolTest, AnAccidentalButtonEditsTheClickedNoteInsteadOfEntering)
{
    Select(kQuarterButton);
    Click(At(1, 0, kMiddleLine));
    std::vector<TimedObject*> notes = Voice();
    ASSERT_EQ(1u, notes.size());
    win::POINT anchor{};
    ASSERT_EQ(1, notes[0]->AnchorPoint(view, &anchor));
    // No new pick is sent. The handler looks at the selection when the click arrives, so changing
    // it here is enough to turn an entry into an edit.
    Select(AccidentalButton::Sharp);
    Click(anchor);
    notes = Voice();
    ASSERT_EQ(1u, notes.size());
    EXPECT_EQ(1, notes[0]->accidentalCode);
}

TEST_F(NotesToolTest, AGraceNoteNeverJoinsAChordOfOrdinaryNotes)
{
    Select(kQuarterButton);
    Click(At(1, 0, kMiddleLine));
    std::vector<TimedObject*> notes = Voice();
    ASSERT_EQ(1u, notes.size());
    win::POINT anchor{};
    ASSERT_EQ(1, notes[0]->AnchorPoint(view, &anchor));
    // The x of the existing note with a y two positions higher, which for an ordinary note would
    // add a head to the chord. With grace latched, a separate note goes in front at tick 0 and the
    // quarter moves on by kGraceTicks.
    anchor.y = view->location.staff->StepToY(view->location.system, kMiddleLine - 2);
    NotesPaletteGuard::Latch(NotesButton::Grace);
    Click(anchor);
    notes = Voice();
    ASSERT_EQ(2u, notes.size());
    EXPECT_FALSE(InOneChord(notes[0], notes[1]));
    EXPECT_EQ(1, notes[0]->grace);
    EXPECT_EQ(0, notes[0]->tick);
    EXPECT_EQ(TimedObject::kGraceTicks, notes[1]->tick);
}

TEST_F(NotesToolTest, ANoteBesideAnotherVoicesHeadIsNudged)
{
    Select(kQuarterButton);
    Click(At(1, 0, kMiddleLine));
    // Entered straight through the tool's click handler: a click there
    // would take the grip of the head beside it.
    view->voiceMask = 1 << 2;
    // EnterNoteAtMouse takes its place from the insertion point and its voice from voiceMask,
    // which has one bit for each voice: 1 << 2 is voice 2.
    view->insertionPoint = At(1, 0, kMiddleLine + 1);
    ASSERT_EQ(1, EnterNoteAtMouse(view));
    const std::vector<TimedObject*> lower = Voice(2);
    ASSERT_EQ(1u, lower.size());
    const TimedObject* upper = Voice(0)[0];
    // A second with the stems apart: the lower head steps right.
    EXPECT_EQ(0, upper->nudge);
    // The existing note's values come first and the new note's second in each pair; swapping them
    // would change the sign or size of the offset.
    EXPECT_EQ(CollisionOffset(upper->staffPosition, lower[0]->staffPosition, upper->durationCode,
                              lower[0]->durationCode, upper->stemUp, lower[0]->stemUp, 0, 0),
              lower[0]->nudge);
    // Without this, the comparison above would also hold if both sides were zero and no nudge took
    // place.
    EXPECT_NE(0, lower[0]->nudge);
}

TEST_F(NotesToolTest, CtrlClickEntersWithoutMovingOn)
{
    Select(kQuarterButton);
    win::test::KeyDown(win::VK_CONTROL);
    Click(At(1, 0, kMiddleLine));
    win::test::KeyUp(win::VK_CONTROL);
    const std::vector<TimedObject*> notes = Voice();
    ASSERT_EQ(1u, notes.size());
    win::POINT anchor{};
    ASSERT_EQ(1, notes[0]->AnchorPoint(view, &anchor));
    // The insertion point stays on the new note's own anchor, where a plain click would have moved
    // it to the next entry place.
    EXPECT_EQ(anchor.x, view->insertionPoint.x);
    EXPECT_EQ(anchor.y, view->insertionPoint.y);
}

TEST_F(NotesToolTest, AClickInsideABeamInsertsAndMovesTheLaterNotes)
{
    Click(At(1, 0, kMiddleLine));
    ClickAtPointer(kMiddleLine);
    std::vector<TimedObject*> notes = Voice();
    ASSERT_EQ(2u, notes.size());
    ASSERT_EQ(notes[1], notes[0]->nextInBeam);
    // A sixteenth clicked within the first eighth goes in after it.
    Select(5);
    // Tick 256 is the middle of the first eighth, which ends at 512. The sixteenth starts there
    // and is 256 long, so the second eighth moves from 512 to 768.
    Click(At(1, 256, kMiddleLine - 2));
    notes = Voice();
    ASSERT_EQ(3u, notes.size());
    EXPECT_EQ(512, notes[1]->tick);
    EXPECT_EQ(8, notes[1]->durationCode);
    EXPECT_EQ(kMiddleLine - 2, notes[1]->staffPosition);
    EXPECT_EQ(512 + 256, notes[2]->tick);
    // The old link from the first to the last note has to be replaced by two, or the beam would
    // skip the inserted note.
    EXPECT_EQ(notes[1], notes[0]->nextInBeam);
    EXPECT_EQ(notes[2], notes[1]->nextInBeam);
}

// The note-entry pointer on staff steps: the mouse moves over the score and
// the view tracks it through the Notes tool.
class NotesPointerSnapTest : public NotesToolTest
{
  protected:
    void SetUp() override
    {
        NotesToolTest::SetUp();
        savedQuantize_ = gQuantizeMouse;
        savedMainTool_ = gMainTool.selected;
        // Snapping depends on the tool selected in the main palette as well as on the option, and
        // calling the handler directly does not set that selection.
        gMainTool.selected = kNotesButton;
        gQuantizeMouse = 1;
        // The snap carries a remainder from one mouse move to the next. Dropping it before and
        // after each test keeps an earlier pointer path out of this one.
        ForgetStaffStepSnap();
        // Device and Page convert with the view's DC but do not prepare it, so this is needed here
        // and again after each change of zoom.
        ASSERT_EQ(1, PrepareViewDC(view));
    }
    void TearDown() override
    {
        gQuantizeMouse = savedQuantize_;
        gMainTool.selected = savedMainTool_;
        ForgetStaffStepSnap();
        NotesToolTest::TearDown();
    }

    // The staff's line position, from which the steps are counted.
    int Base()
    {
        // Reads the view's current location, so a caller must have the view standing on the staff
        // in question.
        ScoreSystem* system = view->location.system;
        return system->y + system->staffOffsets[view->location.staffIndex];
    }
    win::POINT Device(win::POINT page)
    {
        win::LPtoDP(view->viewDC.attributeDC(), &page, 1);
        return page;
    }
    win::POINT Page(win::POINT device)
    {
        win::DPtoLP(view->viewDC.attributeDC(), &device, 1);
        return device;
    }
    // The pointer goes to the client point and the view hears of it.
    void MoveTo(win::POINT device)
    {
        // ClientToScreen changes its argument, hence the copy: the real cursor needs screen
        // coordinates and the message client ones. Both are set because the snap also works on the
        // real cursor.
        win::POINT screen = device;
        win::ClientToScreen(window, &screen);
        win::SetCursorPos(screen.x, screen.y);
        NotesToolHandler(view, kToolEvent, nullptr, window, win::WM_MOUSEMOVE, 0,
                         win::MAKELPARAM(device.x, device.y));
    }
    win::POINT Pointer()
    {
        // Asks for the real cursor, which the snap may have put somewhere other than where MoveTo
        // placed it.
        win::POINT at{};
        win::GetCursorPos(&at);
        win::ScreenToClient(window, &at);
        return at;
    }
    // A device point of measure 1 whose page y lies strictly between two
    // staff steps.
    win::POINT BetweenSteps()
    {
        const win::POINT line = At(1, 1024, kMiddleLine);
        win::POINT device = Device({line.x, line.y + 40});
        // Converting to pixels rounds, so the page point is taken back from the pixel and tested,
        // not the one asked for. The remainder is negative above the staff's line, which still
        // counts as off the steps.
        const win::POINT back = Page(device);
        EXPECT_NE(0, (back.y - Base()) % Staff::kStepUnits) << "the point must lie off the steps";
        return device;
    }

    std::uint8_t savedQuantize_ = 1;
    std::uint8_t savedMainTool_ = 0;
};

TEST_F(NotesPointerSnapTest, ThePointerSnapsOnlyForNoteEntryWithQuantizeMouseOn)
{
    struct Case
    {
        const char* name;
        int mainTool;
        std::uint8_t quantize;
        int zoom;
        bool snaps;
    };
    const int home = view->zoom;
    const Case cases[] = {
        {"Notes tool, Quantize Mouse on", kNotesButton, 1, home, true},
        {"Quantize Mouse off", kNotesButton, 0, home, false},
        {"pointer tool", kPointerButton, 1, home, false},
        {"zoomed far in", kNotesButton, 1, 64, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gMainTool.selected = static_cast<std::uint8_t>(c.mainTool);
        gQuantizeMouse = c.quantize;
        view->zoom = c.zoom;
        // The order matters: the new zoom is set, the old remainder dropped and the DC prepared
        // before any point is converted, or the points would be worked out at the previous zoom.
        ForgetStaffStepSnap();
        ASSERT_EQ(1, PrepareViewDC(view));
        // Zoomed far in, measure 1 lies off the window: the window's middle.
        const win::POINT device = c.zoom == home ? BetweenSteps() : win::POINT{500, 301};
        const win::POINT wanted = Page(device);
        MoveTo(device);
        const win::POINT at = view->insertionPoint;
        EXPECT_EQ(wanted.x, at.x);
        if (c.snaps)
        {
            // On the step at or toward the staff's line, and the pointer
            // shows it.
            EXPECT_EQ(0, (at.y - Base()) % Staff::kStepUnits) << at.y;
            // Snapping cuts towards the staff's line instead of rounding to the nearest step: a
            // point two and a half steps above it goes to two steps above.
            EXPECT_LE(std::abs(at.y - Base()), std::abs(wanted.y - Base()));
            EXPECT_LT(std::abs(wanted.y - at.y), Staff::kStepUnits);
            EXPECT_EQ(Device(at).y, Pointer().y);
        }
        else
        {
            EXPECT_EQ(wanted.y, at.y);
            EXPECT_EQ(device.y, Pointer().y);
        }
        view->zoom = home;
    }
}

TEST_F(NotesPointerSnapTest, SmallMovesAddUpToTheNextStepAndAJumpStartsAfresh)
{
    const win::POINT line = At(1, 1024, kMiddleLine);
    // Moving up must lead away from the staff's line, since cutting towards that line is what
    // would hold the pointer back without the carried remainder.
    ASSERT_LT(line.y, Base()) << "the middle line lies above the staff's line position";
    const win::POINT start = Device(line);
    MoveTo(start);
    ASSERT_EQ(line.y, view->insertionPoint.y);
    // The difference of two converted points leaves out the window's origin, so only the scale
    // remains.
    const int stepPixels = Device({0, Staff::kStepUnits}).y - Device({0, 0}).y;
    ASSERT_GT(stepPixels, 1) << "the test needs a step of several pixels";
    // One pixel up at a time: the pointer is put back on a step every time,
    // yet the moves add up and it climbs a step for every step's worth.
    for (int moved = 1; moved <= 3 * stepPixels; ++moved)
    {
        SCOPED_TRACE(moved);
        // Each pass starts from where the snap put the cursor, not from the previous target. One
        // pixel less is cut back to the same step, so the pointer climbs only if the pixels are
        // remembered.
        win::POINT next = Pointer();
        next.y -= 1;
        MoveTo(next);
        const int travelled = Page({start.x, start.y - moved}).y - line.y;
        EXPECT_EQ(0, (view->insertionPoint.y - Base()) % Staff::kStepUnits);
        // Measured against the whole distance from the start, which is negative because the moves
        // go up. The pointer may lag by less than a step, and no error builds up over the loop.
        EXPECT_LT(std::abs(view->insertionPoint.y - (line.y + travelled)), Staff::kStepUnits);
        EXPECT_EQ(Device(view->insertionPoint).y, Pointer().y);
    }
    // Three steps' worth of pixels must give at least two full steps; the spare one allows for
    // cutting and for pixel rounding.
    EXPECT_LE(view->insertionPoint.y, line.y - 2 * Staff::kStepUnits);

    // A pixel is pending now; a jump of several steps starts at the pointer.
    win::POINT next = Pointer();
    next.y -= 1;
    MoveTo(next);
    const win::POINT far = Device({line.x, line.y + 6 * Staff::kStepUnits + 20});
    MoveTo(far);
    const int wanted = Page(far).y;
    // Integer division cuts towards zero and so towards the staff's line from either side: two
    // steps and 20 units below it gives two steps. The pending pixel must not enter into this
    // result.
    EXPECT_EQ(Base() + (wanted - Base()) / Staff::kStepUnits * Staff::kStepUnits, view->insertionPoint.y);
}

TEST_F(NotesToolTest, AFullMeasureRefusesAndLeavesThePoolAsItWas)
{
    Select(kQuarterButton);
    Click(At(1, 0, kMiddleLine));
    // Four quarters of 1024 ticks fill the 4096 of the measure.
    for (int i = 1; i < 4; ++i)
        ClickAtPointer(kMiddleLine);
    ASSERT_EQ(4u, Voice().size());
    // The pointer went on into the next measure.
    SetViewLocationAtMouse(view);
    EXPECT_EQ(2, view->location.measureIndex);
    // Cleared first, so the message compared below can only come from the next click.
    SetStatusText(0, "");
    // A count of the voice's notes would not notice an object created and then left behind, or a
    // changed tick; comparing the pool's bytes does.
    const std::vector<std::uint8_t> before = PoolBytes(*document->pool);
    Click(At(1, 4000, kMiddleLine - 3));
    EXPECT_STREQ(kNoRoomInMeasure, LastStatusText(0));
    EXPECT_EQ(before, PoolBytes(*document->pool));
    EXPECT_EQ(4u, Voice().size());
    EXPECT_EQ(0, document->settings.engravingFlags & kAutoExtendMeasure);

    document->settings.engravingFlags |= kAutoExtendMeasure;
    Click(At(1, 4000, kMiddleLine - 3));
    const std::vector<TimedObject*> notes = Voice();
    ASSERT_EQ(5u, notes.size());
    // The same click now succeeds: the note goes behind the fourth quarter at 4096 and the measure
    // grows by its 1024 ticks to 5120.
    EXPECT_EQ(4096, notes[4]->tick);
    EXPECT_EQ(5120, Cell()->column->length);
    EXPECT_NE(0, document->settings.engravingFlags & kAutoExtendMeasure);
}

TEST_F(NotesToolTest, TheNoRoomMessageStaysWhenTheMouseMovesOn)
{
    Select(kQuarterButton);
    Click(At(1, 0, kMiddleLine));
    for (int i = 1; i < 4; ++i)
        ClickAtPointer(kMiddleLine);
    ASSERT_EQ(4u, Voice().size());
    SetStatusText(0, "");
    const win::POINT refused = At(1, 3900, kMiddleLine - 3);
    Click(refused);
    ASSERT_STREQ(kNoRoomInMeasure, LastStatusText(0));
    // The mouse goes on over empty paper, and again: the user can still
    // read why nothing was entered.
    for (int dy : {150, 170})
    {
        // No button is down in these moves, so they are plain pointer tracking and not a roll.
        NotesToolHandler(view, kToolEvent, nullptr, window, win::WM_MOUSEMOVE, 0,
                         DevicePoint({refused.x + 10, refused.y + dy}));
        EXPECT_STREQ(kNoRoomInMeasure, LastStatusText(0)) << dy;
    }
    EXPECT_EQ(4u, Voice().size());
}

TEST_F(NotesToolTest, AClickOnAChordAddsAHeadAndAHeadThereIsNotDoubled)
{
    Select(kQuarterButton);
    Click(At(1, 0, kMiddleLine));
    std::vector<TimedObject*> notes = Voice();
    ASSERT_EQ(1u, notes.size());
    win::POINT anchor{};
    ASSERT_EQ(1, notes[0]->AnchorPoint(view, &anchor));
    // The first note's x with a y four positions up, at -8. The shared x makes the click join the
    // chord, so the new head takes over tick 0 and the quarter's code 10.
    anchor.y = view->location.staff->StepToY(view->location.system, kMiddleLine - 4);
    Click(anchor);
    notes = Voice();
    ASSERT_EQ(2u, notes.size());
    EXPECT_TRUE(InOneChord(notes[0], notes[1]));
    EXPECT_EQ(0, notes[1]->tick);
    EXPECT_EQ(10, notes[1]->durationCode);
    int positions[2] = {notes[0]->staffPosition, notes[1]->staffPosition};
    // Sorted because the order of the two heads within the chord is not what is being checked.
    std::sort(positions, positions + 2);
    EXPECT_EQ(kMiddleLine - 4, positions[0]);
    EXPECT_EQ(kMiddleLine, positions[1]);
}

TEST_F(NotesToolTest, RestModeAndTheRestToolEnterRests)
{
    // Sets the switch's shown alternate directly; palette_ puts it back after the test.
    NotesPaletteGuard::ShowIndex(NotesButton::NoteRest, NotesButton::RestMode);
    Click(At(1, 0, kMiddleLine));
    std::vector<TimedObject*> objects = Voice();
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ(ObjectType::Rest, objects[0]->typeId);
    EXPECT_EQ(9, objects[0]->durationCode);
    EXPECT_EQ(0, objects[0]->tick);

    RestToolHandler(view, kToolPicked, nullptr, window, 0, 0, 0);
    EXPECT_EQ(1, gRestToolActive);
    EXPECT_EQ(ObjectType::Rest, view->toolKind);
    // Dropping has to clear both the global flag and the view's armed state, or later clicks would
    // still be taken as rests.
    RestToolHandler(view, kToolDropped, nullptr, window, 0, 0, 0);
    EXPECT_EQ(0, gRestToolActive);
    EXPECT_EQ(0, view->toolArmed);
}

TEST_F(NotesToolTest, ForcedStemsFollowTheOptionInEveryVoice)
{
    struct Case
    {
        std::uint8_t force;
        int voice;
        int position;
        int up;
    };
    // With 0 the position decides: -8 gives a stem down, -1 a stem up. With 1 stems go up even at
    // -10, and with 2 down even at 2, where position alone would give the opposite.
    const Case cases[] = {{0, 0, -8, 0}, {0, 0, -1, 1}, {1, 2, -10, 1}, {2, 0, 2, 0}, {1, 3, 0, 1}};
    Select(kQuarterButton);
    int measure = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(measure);
        gIsForceStemUD = c.force;
        view->voiceMask = static_cast<std::uint8_t>(1 << c.voice);
        Click(At(measure, 0, c.position));
        const std::vector<TimedObject*> notes = Voice(c.voice, measure);
        ASSERT_EQ(1u, notes.size());
        EXPECT_EQ(c.up, notes[0]->stemUp);
        // Each case has a measure to itself, so a note in another voice cannot influence the stem.
        ++measure;
    }
}

TEST_F(NotesToolTest, TheGhostLedgerLinesVanishWhenDrawnAgain)
{
    // The picture without a ghost, to which the window must return pixel for pixel.
    const win::test::Image clean = Repaint();
    // Three ledger lines above a five-line staff.
    view->insertionPoint = At(1, 1024, -14);
    TrackNoteEntryGhost(view);
    ASSERT_EQ(1, gNoteEntryGhostShown);
    const win::test::Image shown = win::test::ClientPixels(window);
    EXPECT_NE(clean.pixels, shown.pixels);
    // Hiding must leave no trace, so the whole client area is compared below and not just the
    // flag.
    HideNoteEntryGhost(view);
    EXPECT_EQ(0, gNoteEntryGhostShown);
    EXPECT_EQ(clean.pixels, win::test::ClientPixels(window).pixels);

    // Inside the staff nothing is drawn.
    view->insertionPoint = At(1, 1024, -3);
    TrackNoteEntryGhost(view);
    EXPECT_EQ(0, gNoteEntryGhostShown);
    EXPECT_EQ(clean.pixels, win::test::ClientPixels(window).pixels);
}

} // namespace

namespace
{

TEST(NotesToolPaletteTest, DurationButtonsGiveTheirValueCodes)
{
    // Pairs of palette index and duration code. Two indexes lead to each code, for example 4 and
    // 26 to the eighth's 9, and index 0 gives the quarter's 10 as well.
    const int table[][2] = {{1, 12},  {22, 12}, {21, 13}, {23, 13}, {2, 11}, {24, 11}, {3, 10},
                            {25, 10}, {4, 9},   {26, 9},  {5, 8},   {27, 8}, {6, 7},   {28, 7},
                            {29, 6},  {32, 6},  {30, 5},  {33, 5},  {31, 4}, {34, 4},  {0, 10}};
    for (const auto& row : table)
    {
        SCOPED_TRACE(row[0]);
        EXPECT_EQ(row[1], PaletteDurationCodeOfIndex(row[0]));
    }
}

TEST(NotesToolPaletteTest, TheEntryModeFollowsTheNoteRestSwitch)
{
    NotesPaletteGuard guard;
    NotesPaletteGuard::ShowIndex(NotesButton::NoteRest, 0);
    EXPECT_EQ(NotesToolEntryMode(), 0);
    // The switch's own button turns it on and off again.
    const int expected[] = {NotesButton::RestMode, 0, NotesButton::RestMode};
    for (int mode : expected)
    {
        // Works without a view, so the switch can be tested on the palette's records alone.
        PressPaletteButton(nullptr, &gNTool, NotesButton::NoteRest);
        EXPECT_EQ(NotesToolEntryMode(), mode);
        EXPECT_EQ(NotesPalette().restMode, mode != 0);
    }
}

TEST(NotesToolPaletteTest, LatchedButtonsShapeTheNewNote)
{
    NotesPaletteGuard guard;
    NotesPaletteGuard::Latch(NotesButton::Tuplets);
    gTupletSettings.actual = 4;
    gTupletSettings.normal = 3;
    NotesPaletteGuard::Latch(NotesButton::Dots);
    NotesPaletteGuard::ShowIndex(NotesButton::Dots, NotesButton::TwoDots);
    // A local object outside any pool is enough, because only the fields that the latched buttons
    // set are looked at.
    NoteObject note;
    ApplyNotesPaletteToNote(&note, nullptr, -4);
    EXPECT_EQ(1, note.tupletKind);
    // For a ratio from the standard list, tupletKind is 1 and tupletNormal holds the index in that
    // list, counted from 0, not the 3 of 4:3.
    EXPECT_EQ(7, note.tupletNormal); // 4:3 is the eighth standard ratio
    EXPECT_EQ(2, note.dots);

    gTupletSettings.actual = 5;
    gTupletSettings.normal = 3;
    // The tuplets and dots buttons are still latched from above, so this note gets all three
    // options at once.
    NotesPaletteGuard::Latch(NotesButton::Grace);
    NotesPaletteGuard::ShowIndex(NotesButton::Grace, NotesButton::GraceAccented);
    NoteObject grace;
    ApplyNotesPaletteToNote(&grace, nullptr, -4);
    // 5:3 is not in the standard list, so the kind is 2 and both numbers are stored as they are.
    // Code that reads tupletNormal must look at the kind first.
    EXPECT_EQ(2, grace.tupletKind);
    EXPECT_EQ(5, grace.tupletActual);
    EXPECT_EQ(3, grace.tupletNormal);
    EXPECT_EQ(1, grace.grace);
    EXPECT_EQ(1, grace.graceAccented);
    EXPECT_EQ(1, grace.stemUp);
    EXPECT_EQ(2, grace.dots); // the dots button comes after the grace button
    EXPECT_EQ(3, GraceEntryMode());

    NotesPaletteGuard::Latch(NotesButton::Tuplets, false);
    NotesPaletteGuard::Latch(NotesButton::Dots, false);
    NotesPaletteGuard::Latch(NotesButton::Grace, false);
    NotesPaletteGuard::Latch(NotesButton::NoteHeads);
    // Button indexes start at 0 and head kinds at one more, hence the subtraction.
    gHTool.selected = TimedObject::kOneBarRepeatHead - 1;
    NoteObject repeat;
    repeat.staffPosition = -10;
    ApplyNotesPaletteToNote(&repeat, nullptr, -4);
    // A repeat head ignores where the note stood: -10 is replaced by the position passed in, and
    // the stem is hidden with no length.
    EXPECT_EQ(-4, repeat.staffPosition);
    EXPECT_EQ(1, repeat.stemHidden);
    EXPECT_EQ(0, repeat.stemLength);
}

TEST(NotesToolPaletteTest, CollidingVoicesOffsetTheNewChord)
{
    // p, q, d, c, object stem up, note stem up, object dots, note dots.
    struct Case
    {
        int p, q, d, c;
        bool objectUp, noteUp;
        int objectDots, noteDots;
        int offset;
    };
    // A positive offset moves the new chord right, a negative one left. A second with stems apart
    // gives 8, and 12 once the existing note has a dot to clear. In a unison of a half and a
    // quarter, dots turn the move round, from 16 to -12 or -16.
    const Case cases[] = {
        {-4, -4, 12, 12, true, false, 0, 0, 14}, // two whole notes
        {-5, -4, 10, 10, true, false, 0, 0, 8},  // a second, stems apart
        {-5, -4, 10, 10, true, false, 1, 0, 12}, // the same, object dotted
        {-3, -4, 10, 10, false, true, 0, 0, -8}, // the new note above
        {-4, -4, 10, 10, true, false, 0, 0, 0},  // a unison of black heads
        {-4, -4, 11, 10, true, false, 0, 0, 16}, // unison, a half note
        {-4, -4, 11, 10, true, false, 1, 0, -12}, {-4, -4, 11, 10, true, false, 2, 1, -16},
        {-8, -4, 10, 10, true, false, 0, 0, 0},  // apart and far
        {-5, -4, 10, 10, true, true, 0, 0, 8},   // same direction, close
        {-9, -4, 10, 10, false, false, 0, 0, 4}, // same direction, far
        {-1, -4, 10, 10, true, true, 0, 0, -4},  // the new note above
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p << " " << c.q << " " << c.d << " " << c.c);
        EXPECT_EQ(c.offset, CollisionOffset(c.p, c.q, c.d, c.c, c.objectUp, c.noteUp, c.objectDots,
                                            c.noteDots));
    }
}

} // namespace

namespace
{
// The accents and ornaments palettes' selections, put back after a test.
struct AccentPalettesGuard
{
    // The initialisers read the selections as the guard is constructed, so it must be declared
    // before a test changes them.
    std::uint8_t accent = gATool.selected;
    std::uint8_t ornament = gETool.selected;
    ~AccentPalettesGuard()
    {
        gATool.selected = accent;
        gETool.selected = ornament;
    }
};

std::vector<int> AccentGlyphsOf(TimedObject* note)
{
    std::vector<int> glyphs;
    // Ornaments are found here too, since they are attached as Accent objects and differ only in
    // the glyph. The type is checked before the cast because other kinds of object may hang on the
    // same note.
    for (ScoreObject* a = FirstAttachedObject(note); a; a = a->next)
        if (a->typeId == ObjectType::Accent)
            glyphs.push_back(static_cast<AccentObject*>(a)->glyph);
    return glyphs;
}
} // namespace

TEST_F(NotesToolTest, ALatchedAccentsOrOrnamentsButtonMarksTheEnteredNote)
{
    AccentPalettesGuard palettes;
    gATool.selected = 6;  // glyph 148
    gETool.selected = 0;  // glyph 188
    struct Case
    {
        const char* name;
        bool accents;
        bool ornaments;
        std::vector<int> glyphs;
    };
    const Case cases[] = {
        {"accents", true, false, {148}},
        {"ornaments", false, true, {188}},
        {"both: the accent", true, true, {148}},
        {"neither", false, false, {}},
    };
    int slot = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both buttons are set in every pass, on or off, because no guard resets them between the
        // cases.
        NotesPaletteGuard::Latch(NotesButton::Accents, c.accents);
        NotesPaletteGuard::Latch(NotesButton::Ornaments, c.ornaments);
        TimedObject* note = EnterAtSlot(slot++);
        ASSERT_NE(nullptr, note);
        EXPECT_EQ(c.glyphs, AccentGlyphsOf(note));
    }
}

TEST_F(NotesToolTest, TheAccentsButtonArmsTheAccentToolWhosePrototypeMarksTheNote)
{
    AccentPalettesGuard palettes;
    // Entered while the eighth button is still selected; after the pick below, a click would no
    // longer enter a note.
    TimedObject* note = EnterAtSlot(0);
    ASSERT_NE(nullptr, note);
    Select(NotesButton::Accents);
    // Chosen before the pick, which arms the prototype with this glyph.
    gATool.selected = 3; // glyph 143
    EXPECT_EQ(1, NotesToolHandler(view, kToolPicked, nullptr, window, 0, 0, 0));
    EXPECT_EQ(1, view->toolArmed);
    EXPECT_EQ(ObjectType::Accent, view->toolKind);
    // The armed prototype is what a click on a note inserts.
    ASSERT_NE(nullptr, view->toolPrototype);
    EXPECT_EQ(ObjectType::Accent, view->toolPrototype->typeId);
    // Inserts directly, without a click, so this checks the prototype apart from the search for
    // the note under the mouse.
    EXPECT_NE(nullptr, view->toolPrototype->Insert(view, reinterpret_cast<ObjectValue>(note), 0, 0));
    EXPECT_EQ(std::vector<int>{143}, AccentGlyphsOf(note));
}

TEST_F(NotesToolTest, TheTupletsButtonHandsThePickToItsOwnTool)
{
    // SetUp's pick has already armed the tool with the kind checked below, so it must be dropped
    // first or the check would see that old state.
    NotesToolHandler(view, kToolDropped, nullptr, window, 0, 0, 0);
    Select(NotesButton::Tuplets);
    NotesToolHandler(view, kToolPicked, nullptr, window, 0, 0, 0);
    EXPECT_FALSE(view->toolArmed && view->toolKind == ObjectType::BeamGroup)
        << "the Notes tool does not arm itself for the tuplets button";
    Select(kEighthButton);
    NotesToolHandler(view, kToolPicked, nullptr, window, 0, 0, 0);
    EXPECT_TRUE(view->toolArmed && view->toolKind == ObjectType::BeamGroup);
}

TEST_F(NotesToolTest, AClickWithTheAccentToolMarksTheClickedNote)
{
    AccentPalettesGuard palettes;
    // In two measures: two chains, the second one in focus.
    TimedObject* first = EnterAtSlot(0);
    // Slot 2 is the start of measure 2, while slot 1 would still be in the first note's measure.
    TimedObject* second = EnterAtSlot(2);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    Select(NotesButton::Accents);
    gATool.selected = 3; // glyph 143
    ASSERT_EQ(1, NotesToolHandler(view, kToolPicked, nullptr, window, 0, 0, 0));
    // The click finds its note through the page's grips, so they are built after both notes exist.
    ScoreView::BuildPageGrips(view, 0);
    Click(At(1, first->tick, first->staffPosition));
    EXPECT_EQ(std::vector<int>{143}, AccentGlyphsOf(first));
    // The mark must go to the note under the mouse and not to the one entered last.
    EXPECT_TRUE(AccentGlyphsOf(second).empty());
}
