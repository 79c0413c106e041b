// The marquee's selection: the note walk, the note commands with their
// undo codes and faults, Delete All in the shown voices, the staves and
// measures under a rectangle, and the Pointer and Zoom tools' clicks.
#include "notes/ChordNavigation.h"
#include "tests/view/OpenViewList.h"
#include "view/PaletteDefinitions.h"
#include "view/ToolActivation.h"
#include "midi/PlayerServices.h"
#include "model/DocumentPool.h"
#include "model/ObjectChains.h"
#include "model/PrototypeTable.h"
#include "model/UndoRecord.h"
#include "notes/BeamGroupObject.h"
#include "notes/BeamServices.h"
#include "notes/NoteObject.h"
#include "notes/RestObject.h"
#include "render/HorizontalLayout.h"
#include "render/SelectionGrip.h"
#include "signs/ToolServices.h"
#include "resources/resource.h"
#include "shell/UserInterfaceServices.h"
#include "tests/model/VoiceBuilder.h"
#include "tests/shell/DialogScript.h"
#include "tests/view/ViewFixture.h"
#include "view/MarqueeObject.h"
#include "view/MarqueeSelection.h"
#include "view/ToolPalette.h"
#include "view/ZoomMarqueeObject.h"
#include "win/input.h"
#include "win/messages.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Builds notes and rests in the first measures of a small document, gives the marquee an extent,
// sends commands to it and reads back the objects' fields, the undo chain and the change counter.
// The fixture's helpers append the objects and select the page; tests of rectangles set the bounds
// of the view's marquee grip or pass a rectangle instead. Undo steps are counted after the setup,
// so a difference belongs to the command alone. A dialog is scripted before the command that opens
// it, and page grips are built before the marquee's own grip is used. The marquee rectangle, main
// tool and zoom presets are globals, put back after use.
constexpr win::RECT kEverywhere{-40000, -40000, 40000, 40000};

// Holds the staff 1 measure that most notes go into and the helpers that fill and select it. Each
// test starts from a document made afresh by the base fixture, so objects appended by one test do
// not reach the next.
class MarqueeCommandsTest : public ViewFixture
{
  protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // A fatal assertion in a helper only returns from that helper. The wrapper stops the setup
        // here too, before the page and staff pointers below are followed.
        ASSERT_NO_FATAL_FAILURE(MakeViewOnFirstPage());
        first = document->firstPage.firstSystem->firstMeasure;
        cell = document->StaffAt(1)->MeasureAt(first);
        ASSERT_NE(cell, nullptr);
    }
    void TearDown() override
    {
        // These globals outlive the fixture, so an extent or a command flag left behind would
        // reach the next test. The undo history is cleared while the document still exists, hence
        // before the base class tears down.
        gMarqueeRect = {};
        gMarqueeCommandActive = 0;
        win::test::KeyUp(win::VK_CONTROL);
        ScoreDocument::ClearUndoHistory(document);
        ViewFixture::TearDown();
    }

    // The marquee selects the whole page.
    void SelectPage()
    {
        // The flag makes the marquee cover the page whatever its own size, and the wide rectangle
        // lets any position on the page pass a bounds test. The view's location is set to staff 1
        // and the first measure.
        view->ownMarquee.wholePage = 1;
        gMarqueeRect = kEverywhere;
        SetViewLocation(view, 1, first);
    }

    // Appends a quarter note at a tick; a test that wants another length changes durationCode
    // afterwards. Positions count downward, so a smaller number stands higher on the staff, and
    // they must fit a signed byte, -128 to 127. Without a measure given, the note goes into the
    // staff 1 measure.
    NoteObject* Note(int voice, int tick, int position, StaffMeasure* in = nullptr)
    {
        NoteSpec spec{static_cast<std::uint16_t>(tick), kQuarter};
        spec.position = static_cast<std::int8_t>(position);
        return AppendNote(document, in ? in : cell, voice, spec);
    }
    // Links a quarter rest after the last object of the voice. It does not sort by tick, so calls
    // for one voice must come in time order. Returns null if the voice has no list or no rest
    // could be made, which the tests assert against.
    RestObject* Rest(int voice, int tick)
    {
        ObjectList* list = cell->VoiceList(voice);
        RestObject* rest = document->NewObject<RestObject>();
        if (!list || !rest)
            return nullptr;
        rest->tick = static_cast<std::uint16_t>(tick);
        rest->durationCode = kQuarter;
        InsertChainAfter(LastInChain(list), rest);
        return rest;
    }

    // Walks the pool's undo chain and counts its records. Tests compare the count before and after
    // a command, since the setup may have left records of its own.
    int UndoSteps() const
    {
        int n = 0;
        for (UndoRecord* r = document->pool->undoChain; r; r = r->next)
            ++n;
        return n;
    }

    // Number of the first measure on the page; tests reach the following ones as first + 1 and so
    // on.
    int first = 0;
    // Staff 1's part of that measure, owned by the document.
    StaffMeasure* cell = nullptr;
};

// Two notes and a rest in voice 0 are met, one of the notes on another staff and in a later
// measure, while a note in voice 1 is passed over.
TEST_F(MarqueeCommandsTest, TheWalkMeetsTheNotesAndRestsOfTheShownVoicesOnly)
{
    NoteObject* a = Note(0, 0, 4);
    RestObject* r = Rest(0, 1024);
    NoteObject* hidden = Note(1, 0, 2);
    NoteObject* later = Note(0, 0, 6, document->StaffAt(2)->MeasureAt(first + 1));
    ASSERT_TRUE(a && r && hidden && later);
    // Bit 0 stands for voice 0, so with the mask 0x01 the note in voice 1 is not shown.
    view->visibleVoiceMask = 0x01;
    SelectPage();
    std::vector<ScoreObject*> met;
    // kWalkSingle starts the walk and kWalkIdle asks for the next object, until null ends it. The
    // walk keeps its place between the calls.
    for (ScoreObject* o = ScoreView::IterateMarqueeNotes(view, kWalkSingle); o;
         o = ScoreView::IterateMarqueeNotes(view, kWalkIdle))
        met.push_back(o);
    // The comparison also fixes the order: staff 1 by tick, 0 then 1024, and then the note of
    // staff 2.
    EXPECT_EQ(met, (std::vector<ScoreObject*>{a, r, later}));

    // The extent is the smallest block of staves and measures that holds the objects met: staff 1
    // to 2, and the first measure to the one after it.
    SelectionRange extent;
    ASSERT_EQ(ScoreView::SelectionExtent(view, &extent), 1);
    EXPECT_EQ(extent.firstStaff, 1);
    EXPECT_EQ(extent.lastStaff, 2);
    EXPECT_EQ(extent.firstMeasure, first);
    EXPECT_EQ(extent.lastMeasure, first + 1);

    // A marquee under 128 units and no whole page selects nothing.
    view->ownMarquee.wholePage = 0;
    view->ownMarquee.shown = {0, 0, 100, 100};
    // Width and height are stored apart from the rectangle, so both are set to the same 100 units.
    view->ownMarquee.width = view->ownMarquee.height = 100;
    EXPECT_EQ(ScoreView::IterateMarqueeNotes(view, kWalkSingle), nullptr);
}

// Runs each command on a fresh note at position 4 and a fresh rest, then checks the changed field,
// the single undo step and the command's undo codes.
TEST_F(MarqueeCommandsTest, NoteCommandsChangeTheSelectionInOneUndoStep)
{
    // One command with the codes it must report, the state the note needs beforehand, and the test
    // for its effect.
    struct Case
    {
        std::uint32_t command;
        std::uint8_t endCodes[3];
        // Puts the note in a state where the command has something to change. Command 42102, for
        // example, clears hidden, so the note must start with hidden set.
        std::function<void(NoteObject*)> before;
        std::function<bool(NoteObject*, RestObject*)> changed;
    };
    const auto none = [](NoteObject*) {};
    const Case cases[] = {
        {40162, {7, 0, 6}, none, [](NoteObject* n, RestObject*) { return n->staccato == 1; }},
        {40163, {7, 0, 6}, none, [](NoteObject* n, RestObject*) { return n->legato == 1; }},
        {40355, {9, 0, 8}, none, [](NoteObject* n, RestObject*) { return n->soundHidden == 1; }},
        {40356, {8, 0, 8}, none, [](NoteObject* n, RestObject*) { return n->stemHidden == 1; }},
        {40357, {10, 0, 8}, none,
         [](NoteObject* n, RestObject* r) { return n->hidden == 1 && r->hidden == 1; }},
        {42054, {11, 0, 8}, none, [](NoteObject* n, RestObject*) { return n->beamsHidden == 1; }},
        {42055, {11, 0, 8}, none,
         [](NoteObject* n, RestObject*) { return n->ownBeamBandHidden == 1; }},
        {42056, {7, 0, 8}, none,
         [](NoteObject* n, RestObject* r)
         { return n->hidden && n->stemHidden && n->beamsHidden && r->hidden && !n->soundHidden; }},
        {42102, {7, 0, 8}, [](NoteObject* n) { n->hidden = 1; },
         [](NoteObject* n, RestObject*) { return n->hidden == 0; }},
        {42145, {7, 0, 7}, none,
         [](NoteObject* n, RestObject* r) { return n->nudge == -1 && r->nudge == -1; }},
        {42146, {7, 0, 7}, none, [](NoteObject* n, RestObject*) { return n->nudge == 1; }},
        {42103, {7, 0, 6}, [](NoteObject* n) { n->nudge = 9; },
         [](NoteObject* n, RestObject*) { return n->nudge == 0; }},
        {42147, {20, 0, 7}, none, [](NoteObject* n, RestObject*) { return n->staffPosition == 3; }},
        {42148, {20, 0, 7}, none, [](NoteObject* n, RestObject*) { return n->staffPosition == 5; }},
        {42177, {10, 0, 5}, none, [](NoteObject* n, RestObject*) { return n->noteheadKind == 19; }},
        {42186, {10, 0, 5}, none, [](NoteObject* n, RestObject*) { return n->noteheadKind == 28; }},
        {42214, {7, 0, 6},
         [](NoteObject* n)
         {
             // The slash case is tried on an eighth, not on the quarter that the helper makes.
             n->size = 2;
             n->durationCode = kEighth;
         },
         [](NoteObject* n, RestObject*) { return n->cueSlash == 1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        NoteObject* note = Note(0, 0, 4);
        RestObject* rest = Rest(0, 1024);
        ASSERT_TRUE(note && rest);
        c.before(note);
        // The note's starting state is set before the snapshot and the step count after it, so
        // neither the preparation nor the snapshot counts as the command's step.
        ScoreDocument::TakeUndoSnapshot(document);
        SelectPage();
        const int steps = UndoSteps();
        const std::int32_t changes = document->pool->changeCount;
        EXPECT_EQ(NoteCommand(nullptr, view, c.command), 1);
        EXPECT_TRUE(c.changed(note, rest));
        EXPECT_GT(document->pool->changeCount, changes) << "a change marks the document";
        EXPECT_EQ(document->pool->stepOpen, 0) << "the step is ended";
        ASSERT_EQ(UndoSteps(), steps + 1);
        // NoteCommandUndoCodes fills this array and returns whether it knows the command.
        std::uint8_t codes[3];
        ASSERT_TRUE(NoteCommandUndoCodes(c.command, codes));
        EXPECT_EQ(std::vector<int>(codes, codes + 3),
                  std::vector<int>(c.endCodes, c.endCodes + 3));
        // Empties the measure's voices so that the next case again finds its own note and rest
        // alone, at ticks 0 and 1024.
        cell->DeleteVoices(view);
    }
}

// Cue size on a note shorter than a quarter takes the slash from the
// document's "Slash Grace Notes" option; any other size or length clears it.
TEST_F(MarqueeCommandsTest, CueSizeTakesTheSlashFromTheDocumentsOption)
{
    // A size command, the note's length, the state of the document's option and the slash that
    // must result.
    struct Case
    {
        std::uint32_t command;
        std::uint8_t duration;
        bool option;
        int slash;
    };
    // Only the first row has all three conditions together and gives 1. Each other row breaks one
    // of them: the option off, a quarter instead of an eighth, or another size command.
    const Case cases[] = {
        {40160, kEighth, true, 1},  {40160, kEighth, false, 0},
        {40160, kQuarter, true, 0}, {40158, kEighth, true, 0},
    };
    const std::uint8_t flags = document->settings.engravingFlags;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.command << " " << int(c.duration) << " " << c.option);
        // Switches bit 0x10 alone and keeps the document's other engraving flags.
        document->settings.engravingFlags =
            static_cast<std::uint8_t>(c.option ? flags | 0x10 : flags & ~0x10);
        NoteObject* note = Note(0, 0, 4);
        ASSERT_NE(note, nullptr);
        note->durationCode = c.duration;
        // Starts from the opposite of the expected value, 0 where 1 is expected and the reverse,
        // so a command that leaves the field untouched fails.
        note->cueSlash = 1 - c.slash;
        SelectPage();
        EXPECT_EQ(NoteCommand(nullptr, view, c.command), 1);
        EXPECT_EQ(note->cueSlash, c.slash);
        cell->DeleteVoices(view);
    }
    document->settings.engravingFlags = flags;
}

// Add 4th Above and Add 2nd Below: one head per chord, at the chord's
// first note above and its last note below, in one undo step each.
TEST_F(MarqueeCommandsTest, AddIntervalsAddOneHeadPerChord)
{
    NoteObject* note = Note(0, 0, 4);
    ASSERT_NE(note, nullptr);
    // Reads the staff positions from the chord's first note on, for as long as the next object
    // belongs to the same chord.
    const auto chord = [&] {
        std::vector<int> positions;
        for (ScoreObject* o = FirstChordNote(note); o && InOneChord(o, note); o = o->next)
            positions.push_back(static_cast<NoteObject*>(o)->staffPosition);
        return positions;
    };
    // The interval in staff positions, which grow downward: a fourth above is three steps up, -3,
    // and a second below is one step down, +1.
    struct Case
    {
        std::uint32_t command;
        bool above;
        int steps;
    } const cases[] = {{42165, true, -3}, {42170, false, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        // The end note is looked up before the command, because the added head changes the chord.
        // In the first case the note at 4 gives 4 - 3 = 1; the second case goes on with the chord
        // that the first one left.
        ScoreObject* end = c.above ? FirstChordNote(note) : LastChordNote(note);
        ASSERT_NE(end, nullptr);
        const int expected = static_cast<NoteObject*>(end)->staffPosition + c.steps;
        const std::size_t heads = chord().size();
        ScoreDocument::TakeUndoSnapshot(document);
        ScoreView::BuildPageGrips(view, 0); // the beam groups the heads join
        SelectPage();
        const int steps = UndoSteps();
        EXPECT_EQ(NoteCommand(nullptr, view, c.command), 1);
        const std::vector<int> after = chord();
        EXPECT_EQ(after.size(), heads + 1) << "one head for the whole chord";
        EXPECT_NE(std::find(after.begin(), after.end(), expected), after.end());
        EXPECT_EQ(UndoSteps(), steps + 1);
    }
}

// Command 40348 switches beamFan between 0 and 1, but from 2 it goes to 0 and not to 1. Command
// 40349 sets 2 from 0.
TEST_F(MarqueeCommandsTest, FansToggleAndBothBecomeNone)
{
    NoteObject* note = Note(0, 0, 4);
    ASSERT_NE(note, nullptr);
    // The group is made by hand and passed to the command, with the note as its first chord so
    // that the command can reach it.
    BeamGroupObject group(document->firstPage.firstSystem, cell, 0);
    group.firstChord = note;
    SelectPage();
    NoteCommand(&group, view, 40348);
    EXPECT_EQ(note->beamFan, 1);
    NoteCommand(&group, view, 40348);
    EXPECT_EQ(note->beamFan, 0);
    note->beamFan = 2;
    NoteCommand(&group, view, 40348);
    EXPECT_EQ(note->beamFan, 0) << "fan left on a note fanned right removes the fan";
    NoteCommand(&group, view, 40349);
    EXPECT_EQ(note->beamFan, 2);
}

// Positions and nudges are signed bytes, so a step beyond -128 or 127 would come out at the
// opposite end. A note at the limit must stay there while the others of the same selection still
// move.
TEST_F(MarqueeCommandsTest, NotesAtTheLimitsStayWhereTheyAre)
{
    NoteObject* top = Note(0, 0, -128);
    NoteObject* bottom = Note(0, 512, 127);
    NoteObject* middle = Note(0, 1024, 0);
    ASSERT_TRUE(top && bottom && middle);
    top->nudge = -128;
    SelectPage();
    // One step up: -128 stays, 127 becomes 126 and 0 becomes -1.
    NoteCommand(nullptr, view, 42147);
    EXPECT_EQ(top->staffPosition, -128) << "no wrap to the bottom";
    EXPECT_EQ(bottom->staffPosition, 126);
    EXPECT_EQ(middle->staffPosition, -1);
    // Two steps down: bottom goes from 126 to 127 and stays there on the second, top goes from
    // -128 to -126, and middle goes from -1 to 1.
    NoteCommand(nullptr, view, 42148);
    NoteCommand(nullptr, view, 42148);
    EXPECT_EQ(bottom->staffPosition, 127) << "no wrap to the top";
    EXPECT_EQ(top->staffPosition, -126);
    NoteCommand(nullptr, view, 42145);
    EXPECT_EQ(top->nudge, -128) << "Move Left at -128 stays";

    // Staff degrees: up by steps, the accidental dropped; a note that
    // would leave the range stays with its accidental.
    top->staffPosition = -126;
    // Five degrees up from -126 would be -131, outside the range, so top keeps its position and
    // its accidental. Middle goes from 1 to -4 and loses its accidental.
    top->accidentalCode = 1;
    middle->accidentalCode = 3;
    EXPECT_EQ(TransposeSelectionByDegrees(view, 5), 1);
    EXPECT_EQ(top->staffPosition, -126);
    EXPECT_EQ(top->accidentalCode, 1);
    EXPECT_EQ(middle->staffPosition, 1 - 5);
    EXPECT_EQ(middle->accidentalCode, 0);
}

// Cancelling a command's dialog must leave the change counter and the undo chain as they were and
// must close the step. A step left open would take in the next edit, and one undo would then take
// back both.
TEST_F(MarqueeCommandsTest, ACommandThatChangesNothingRecordsNothingAndEndsItsStep)
{
    NoteObject* note = Note(0, 0, 4);
    ASSERT_NE(note, nullptr);
    ScoreDocument::TakeUndoSnapshot(document);
    SelectPage();
    // Both counts are taken once, before the loop, so the cancelled commands must leave no trace
    // even together.
    const std::int32_t changes = document->pool->changeCount;
    const int steps = UndoSteps();
    for (std::uint32_t dialog : {40161u, 40354u, 40415u, 40370u, 40371u, 40426u, 40452u})
    {
        SCOPED_TRACE(dialog);
        // The command's dialog is cancelled.
        dialog_script::RunWhenTheDialogOpens({dialog_script::Press(win::VK_ESCAPE)});
        // The return value tells that the command was recognised, not that it changed something: a
        // cancelled dialog still gives 1, and the unknown command 1 at the end gives 0.
        EXPECT_EQ(NoteCommand(nullptr, view, dialog), 1);
        // The script has run to its end only if a dialog opened to receive the key.
        EXPECT_EQ(dialog_script::gNextStep, dialog_script::gSteps.size()) << "the dialog opened";
        EXPECT_EQ(document->pool->changeCount, changes) << "not marked modified";
        EXPECT_EQ(document->pool->stepOpen, 0) << "the step does not stay open";
        EXPECT_EQ(UndoSteps(), steps);
    }
    // The next edit is a step of its own, and undo takes back only it.
    NoteCommand(nullptr, view, 40162);
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(note->staccato, 1);
    EXPECT_EQ(NoteCommand(nullptr, view, 1), 0) << "not a note command";
}

// The property dialogs' OK applies their value to every selected note in
// one undo step; rests keep theirs.
TEST_F(MarqueeCommandsTest, PropertyDialogsApplyTheirValueOnOk)
{
    NoteObject* a = Note(0, 0, 4);
    NoteObject* b = Note(0, 1024, 2);
    RestObject* r = Rest(0, 2048);
    ASSERT_TRUE(a && b && r);
    SelectPage();
    using dialog_script::Press;
    using dialog_script::TypeInto;
    // A command, the steps that fill in and confirm its dialog, and the check of the value on a
    // note.
    struct Case
    {
        std::uint32_t command;
        std::vector<dialog_script::Step> steps;
        std::function<bool(const TimedObject*)> applied;
    };
    // Each case sets a different property of the same two notes, so earlier values do not help a
    // later check. The last case sends its choice to the dialog as a WM_COMMAND, where the others
    // type into a field.
    const std::vector<Case> cases = {
        {40415u, {TypeInto(1108, "20"), Press(win::VK_RETURN)}, [](const TimedObject* n) { return n->velocity == 20; }},
        {40370u, {TypeInto(1108, "64"), Press(win::VK_RETURN)}, [](const TimedObject* n) { return n->attackDelay == 64; }},
        {40371u, {TypeInto(1108, "-8"), Press(win::VK_RETURN)}, [](const TimedObject* n) { return n->releaseDelay == -8; }},
        {40426u,
         {[](win::HWND dialog) { win::SendMessage(dialog, win::WM_COMMAND, 1113, 0); }, Press(win::VK_RETURN)},
         [](const TimedObject* n) { return n->noOwnTimbre == 0 && n->timbreLess1 == 2; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        // Counted again for each case, since the command before it has added a step.
        const int steps = UndoSteps();
        dialog_script::RunWhenTheDialogOpens(c.steps);
        EXPECT_EQ(NoteCommand(nullptr, view, c.command), 1);
        EXPECT_EQ(dialog_script::gNextStep, dialog_script::gSteps.size());
        EXPECT_TRUE(c.applied(a));
        EXPECT_TRUE(c.applied(b));
        EXPECT_EQ(UndoSteps(), steps + 1) << "one undo step";
    }
    // The rest lay in the same selection, so values still at 0 show that the commands passed over
    // it.
    EXPECT_EQ(r->velocity, 0);
    EXPECT_EQ(r->attackDelay, 0);
}

// Cross Staff moves a beamed note to the staff below and lays the beam out
// again: its outline is what a full relayout of the group gives.
TEST_F(MarqueeCommandsTest, CrossStaffLaysTheBeamOutAgain)
{
    NoteObject* a = Note(0, 0, 4);
    NoteObject* b = Note(0, 512, 2);
    ASSERT_TRUE(a && b);
    // Two eighths at ticks 0 and 512, linked in both directions to form one beam.
    a->durationCode = b->durationCode = kEighth;
    a->nextInBeam = b;
    b->previousInBeam = a;
    SetViewLocation(view, 1, first);
    RelayoutBeamGroup(cell, view, a, 0);
    BeamGroupObject group(document->firstPage.firstSystem, cell, 0);
    group.firstChord = a;
    // The group is built by hand, so the mark that it holds several chords has to be set before
    // the layout for such groups is called.
    group.flags |= BeamGroupObject::kSeveralChords;
    group.LayoutMulti(view);
    // The outline is copied because later layouts write over the group's corners.
    const std::vector<win::POINT> before(std::begin(group.corners), std::end(group.corners));

    SelectPage();
    // Enter accepts the dialog with the values it opens with, which put the first note on the
    // other staff.
    dialog_script::RunWhenTheDialogOpens({dialog_script::Press(win::VK_RETURN)});
    EXPECT_EQ(NoteCommand(&group, view, 40452), 1);
    ASSERT_EQ(dialog_script::gNextStep, dialog_script::gSteps.size()) << "the dialog opened";
    ASSERT_EQ(a->crossStaff, 1);
    // Taken before anything else is laid out, so this is the outline that the command itself left.
    const std::vector<win::POINT> after(std::begin(group.corners), std::end(group.corners));

    // The reference layout starts from the same staff and measure as the first one, wherever the
    // command left the view's location.
    SetViewLocation(view, 1, first);
    RelayoutBeamGroup(cell, view, a, 0);
    group.Layout(view);
    // Compares the points field by field. The second list is read to the first one's length, which
    // holds here because each list is copied from the same corners array.
    auto same = [](const std::vector<win::POINT>& p, const std::vector<win::POINT>& q)
    {
        return std::equal(p.begin(), p.end(), q.begin(), [](const win::POINT& x, const win::POINT& y)
                          { return x.x == y.x && x.y == y.y; });
    };
    EXPECT_FALSE(same(before, after)) << "the beam moved with the note";
    EXPECT_TRUE(same(after, std::vector<win::POINT>(std::begin(group.corners), std::end(group.corners))));
}

// Delete All must take the note of the shown voice, keep that of the hidden voice and pass over an
// object whose type has no prototype, all in one undo step.
TEST_F(MarqueeCommandsTest, DeleteAllTakesTheShownVoicesNotesAndSkipsTypesWithoutAPrototype)
{
    NoteObject* shownNote = Note(0, 0, 4);
    NoteObject* hiddenNote = Note(1, 0, 2);
    ASSERT_TRUE(shownNote && hiddenNote);
    view->visibleVoiceMask = 0x01;
    ScoreDocument::TakeUndoSnapshot(document);
    ScoreView::BuildPageGrips(view, 0);
    // The marquee's grip exists only once the page's grips are built, and its bounds are the
    // rectangle that Delete All works in.
    SelectionGrip* grip = view->ownMarqueeGrip;
    ASSERT_NE(grip, nullptr);
    grip->bounds = kEverywhere;
    MarqueeObject& marquee = view->ownMarquee;
    // A marquee of 1000 units counts as shown, while an emptied one makes the same command return
    // 0 at the end of the test.
    marquee.shown = {0, 0, 1000, 1000};
    marquee.width = marquee.height = 1000;

    // An object of a type the prototype table lacks, inside the rectangle.
    std::uint32_t bare = 0;
    // Takes the first type from 4 to 62 that the prototype table lacks, so the test does not
    // depend on which types have an entry.
    for (std::uint32_t t = 4; t <= 62 && !bare; ++t)
        if (!PrototypeOfType(t))
            bare = t;
    ASSERT_NE(bare, 0u);
    // The least a score object needs to stand in the view: it is not hidden, has no anchor and
    // makes one grip at the origin, which lies inside the rectangle.
    struct Bare final : ScoreObject
    {
        explicit Bare(std::uint32_t t) : ScoreObject(t) {}
        int IsHidden() override { return 0; }
        int Assign(ScoreObject*) override { return 0; }
        AnchoredPosition* Anchor() override { return nullptr; }
        SelectionGrip* MakeGrips(ScoreView* v) override
        {
            const win::POINT at{0, 0};
            return ConstructGripQuiet(v, kGripSquare, this, &at);
        }
    } bareObject(bare);
    SelectionGrip* bareGrip = ScoreView::AddObjectGrip(view, &bareObject);
    ASSERT_NE(bareGrip, nullptr);

    const int steps = UndoSteps();
    EXPECT_EQ(marquee.OnCommand(grip, grip, kCommandDeleteAll, ObjectType::Marquee), 1);
    EXPECT_EQ(cell->FirstInVoice(0), nullptr) << "the shown voice's note is gone";
    EXPECT_EQ(cell->FirstInVoice(1), hiddenNote) << "the hidden voice keeps its note";
    EXPECT_EQ(ScoreView::FindObjectGrip(view, &bareObject), bareGrip) << "skipped, no crash";
    EXPECT_EQ(UndoSteps(), steps + 1);
    // The object is a local variable, so its grip must leave the view before the object is
    // destroyed.
    UnlinkGrip(bareGrip);

    // A hidden marquee deletes nothing.
    marquee.shown = {};
    EXPECT_EQ(marquee.OnCommand(grip, grip, kCommandDeleteAll, ObjectType::Marquee), 0);
    EXPECT_EQ(cell->FirstInVoice(1), hiddenNote);
}

// Deleting the middle one of three quarters must close the gap and not leave an empty beat.
TEST_F(MarqueeCommandsTest, DeletingAChordInARectangleMovesTheVoicesLaterNotesEarlier)
{
    // Three quarters; a rectangle around the middle one's anchor only.
    NoteObject* one = Note(0, 0, 4);
    NoteObject* two = Note(0, 1024, 2);
    NoteObject* three = Note(0, 2048, 6);
    ASSERT_TRUE(one && two && three);
    SetViewLocation(view, 1, first);
    win::POINT at{};
    // The horizontal positions come from the layout, so the rectangle is worked out from the
    // anchors and not given as fixed numbers.
    ASSERT_TRUE(two->AnchorPoint(view, &at));
    win::POINT oneAt{};
    win::POINT threeAt{};
    ASSERT_TRUE(one->AnchorPoint(view, &oneAt) && three->AnchorPoint(view, &threeAt));
    // The halfway points used below separate the notes only if the anchors stand in this order.
    ASSERT_LT(oneAt.x, at.x);
    ASSERT_LT(at.x, threeAt.x);
    // Reaches from halfway between the first and second anchors to halfway between the second and
    // third, so only the middle anchor lies inside.
    const win::RECT around{(oneAt.x + at.x) / 2, at.y - 400, (at.x + threeAt.x) / 2, at.y + 400};
    ScoreView::DeleteNotesInRect(view, &around);
    ASSERT_EQ(cell->FirstInVoice(0), one);
    // The last quarter takes over the deleted one's link and its time, moving from tick 2048 to
    // 1024.
    EXPECT_EQ(one->next, three);
    EXPECT_EQ(three->tick, 1024) << "the voice's time stays filled";
}

// A measure counts only if it lies wholly between the rectangle's left and right edges, except
// when the rectangle begins before the system's first measure, which takes the whole system.
TEST_F(MarqueeCommandsTest, ARectangleSelectsTheStavesAndWholeMeasuresItCovers)
{
    ScoreSystem* system = document->firstPage.firstSystem;
    ASSERT_NE(system->staffOffsets, nullptr);
    // Start of a measure as the view has it recorded, found through the measure's slot in the
    // system.
    const auto startX = [&](int m)
    { return ScoreView::MeasureStartX(view, system, SystemSlotOfMeasure(system, m)); };
    // Measures 2000 units apart from 1000 units into the system.
    const int row = SystemRecordRow(system, view);
    // Writes the starts directly, so the test does not depend on the layout: slot 1 at 1000, slot
    // 2 at 3000 and so on. There is one slot more than there are measures, which gives the last
    // measure an end.
    for (int slot = 1; slot <= system->lastMeasure - system->firstMeasure + 2; ++slot)
        MeasureXRecordAt(view, row, slot)->startX = slot * 2000 - 1000;
    // The upper edge lies 512 units above staff 1's offset, and the lower value is staff 2's
    // offset. Stopping 100 units short of it leaves staff 2 out, and going 10 beyond takes it in.
    const int top = system->y + system->staffOffsets[1] - 512;
    const int bottom2 = system->y + system->staffOffsets[2];
    ASSERT_LT(startX(first + 1), startX(first + 2));

    SelectionRange range;
    // From inside measure 1 to past the end of measure 3: measures 2 and 3
    // lie wholly inside, staff 1 only.
    ASSERT_EQ(CollectObjectsInRect(view, &range, startX(first) + 10, top - 10,
                                   startX(first + 3) + 10, bottom2 - 100),
              1);
    // With the starts set above, the rectangle runs from 1010 to 7010. The first measure starts at
    // 1000 and is cut, while the next two, 3000 to 5000 and 5000 to 7000, fit.
    EXPECT_EQ(range.firstStaff, 1);
    EXPECT_EQ(range.lastStaff, 1);
    EXPECT_EQ(range.firstMeasure, first + 1);
    EXPECT_EQ(range.lastMeasure, first + 2);

    // Both staves, a rectangle over the system's beginning: whole systems.
    ASSERT_EQ(CollectObjectsInRect(view, &range, startX(first) - 500, top - 10,
                                   startX(first) + 500, bottom2 + 10),
              1);
    // The left edge lies 500 units before the first measure, so the whole system is taken although
    // the right edge is only 500 units into that measure.
    EXPECT_EQ(range.firstStaff, 1);
    EXPECT_EQ(range.lastStaff, 2);
    EXPECT_EQ(range.firstMeasure, system->firstMeasure);
    EXPECT_EQ(range.lastMeasure, system->lastMeasure);

    // Inside one measure only: nothing lies wholly inside.
    EXPECT_EQ(CollectObjectsInRect(view, &range, startX(first + 1) + 10, top - 10,
                                   startX(first + 1) + 500, bottom2 + 10),
              0);
    EXPECT_EQ(CollectObjectsInRect(view, &range, 0, 0, 0, 0), 0) << "empty";
    // With the whole-page flag set, the rectangle is not looked at: the same empty one now gives
    // the page's measures and both staves.
    view->ownMarquee.wholePage = 1;
    ASSERT_EQ(CollectObjectsInRect(view, &range, 0, 0, 0, 0), 1);
    EXPECT_EQ(range.firstMeasure, first);
    EXPECT_EQ(range.lastStaff, 2);
}

// An object of a given type with one grip at its point.
class PointProbe final : public ScoreObject
{
  public:
    // The type is free, so a probe can pass for a staff focus without the real object behind it.
    PointProbe(std::uint32_t type, win::POINT point) : ScoreObject(type), at(point) {}
    int IsHidden() override { return 0; }
    int Assign(ScoreObject*) override { return 0; }
    AnchoredPosition* Anchor() override { return nullptr; }
    SelectionGrip* MakeGrips(ScoreView* v) override
    {
        return ConstructGripQuiet(v, kGripSquare, this, &at);
    }
    win::POINT at;
};

// The range comes from grips of the staff focus type inside the rectangle, and only while the
// Pointer is the main tool.
TEST_F(MarqueeCommandsTest, StaffRangeTakesTheStaffFocusGripsInTheRectangleWithThePointerOnly)
{
    ScoreView::BuildPageGrips(view, 0);
    PointProbe staff1(ObjectType::StaffFocus, {1000, 1000});
    PointProbe staff2(ObjectType::StaffFocus, {1000, 3000});
    // A probe knows no staff. Its grip takes the staff from the view's location at the moment it
    // is added, so the location is set before each of the two.
    SetViewLocation(view, 1, first);
    SelectionGrip* g1 = ScoreView::AddObjectGrip(view, &staff1);
    SetViewLocation(view, 2, first);
    SelectionGrip* g2 = ScoreView::AddObjectGrip(view, &staff2);
    ASSERT_TRUE(g1 && g2);
    const std::uint8_t saved = gMainTool.selected;
    int low = 0, high = 0;
    // Both grips lie inside the rectangle, so the 0 can only come from the tool.
    gMainTool.selected = kNotesButton;
    EXPECT_EQ(StaffRangeInRect(view, &kEverywhere, &low, &high), 0) << "another main tool";
    gMainTool.selected = kPointerButton;
    EXPECT_EQ(StaffRangeInRect(view, &kEverywhere, &low, &high), 1);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 2);
    // Holds the probe at 1000, 1000 but not the one at 1000, 3000, so the range shrinks to staff
    // 1.
    const win::RECT upper{0, 0, 2000, 2000};
    EXPECT_EQ(StaffRangeInRect(view, &upper, &low, &high), 1);
    EXPECT_EQ(high, 1);
    const win::RECT nowhere{-40000, -40000, -39000, -39000};
    EXPECT_EQ(StaffRangeInRect(view, &nowhere, &low, &high), 0);
    gMainTool.selected = saved;
    // The probes are local variables, and the view must not keep grips that point to them.
    UnlinkGrip(g1);
    UnlinkGrip(g2);
}

// Extract Part opens its layout dialog if the rectangle holds a staff's grip, and otherwise only
// shows a hint. The command counts as handled in both cases.
TEST_F(MarqueeCommandsTest, ExtractPartAsksForTheLayoutOfTheStavesInTheRectangle)
{
    ASSERT_NE(Note(0, 0, 4, document->StaffAt(2)->MeasureAt(first)), nullptr);
    ScoreView::BuildPageGrips(view, 0);
    SelectionGrip* grip = view->ownMarqueeGrip;
    ASSERT_NE(grip, nullptr);
    PointProbe staff2(ObjectType::StaffFocus, {1000, 3000});
    SetViewLocation(view, 2, first);
    SelectionGrip* g2 = ScoreView::AddObjectGrip(view, &staff2);
    ASSERT_NE(g2, nullptr);
    const std::uint8_t saved = gMainTool.selected;
    gMainTool.selected = kPointerButton;
    grip->bounds = kEverywhere;
    // The layout dialog opens; its Cancel makes no part.
    static bool opened = false;
    // Static, so that the dialog step can set it without capturing it; the flag therefore has to
    // be cleared by hand before each use.
    opened = false;
    dialog_script::RunWhenTheDialogOpens(
        {[](win::HWND dialog)
         {
             // The layout dialog is recognised by a control of its own, so another dialog opening
             // in its place would leave the flag false.
             opened = win::GetDlgItem(dialog, IDC_EXTRACT_PART_LAYOUT_AUTO_GENERATE_MMRS) != nullptr;
             win::SendMessage(dialog, win::WM_COMMAND, win::IDCANCEL, 0);
         }});
    const ScoreDocument* before = gDocumentList;
    EXPECT_EQ(view->ownMarquee.OnCommand(grip, grip, kCommandExtractPart, ObjectType::Marquee), 1);
    EXPECT_TRUE(opened);
    EXPECT_EQ(gDocumentList, before);
    // Nothing in the rectangle: a hint that says what to select, and no
    // dialog.
    opened = false;
    // The first command may have built the grips again, so the marquee's grip is fetched anew
    // before its bounds are changed.
    grip = view->ownMarqueeGrip;
    ASSERT_NE(grip, nullptr);
    grip->bounds = {-40000, -40000, -39000, -39000};
    EXPECT_EQ(view->ownMarquee.OnCommand(grip, grip, kCommandExtractPart, ObjectType::Marquee), 1);
    EXPECT_FALSE(opened);
    EXPECT_STREQ(LastHintText(),
                 "No staff selected: drag a rectangle over the measures of the staves to "
                 "extract, or click a staff's handle left of the staff, then choose Extract Part.");
    gMainTool.selected = saved;
    // The view's grips may have been made again meanwhile.
    if (SelectionGrip* left = ScoreView::FindObjectGrip(view, &staff2))
        UnlinkGrip(left);
}

// Escape during a drag zooms to the focused rectangle. One that is almost without height gives no
// useful scale, so the zoom goes up by a single level instead.
TEST_F(MarqueeCommandsTest, EscapeOnAFlatFocusZoomsInOneStep)
{
    OpenViewList open;
    open.Open(view);
    ActivateTool(ObjectType::Marquee, nullptr, 1, nullptr, 0);
    ScoreView::BuildPageGrips(view, 0);
    view->clientRect = {0, 0, 600, 400};
    const int before = view->zoom;
    view->focusGrip = view->ownMarqueeGrip;
    view->activeGrip = view->ownMarqueeGrip;
    ASSERT_NE(view->focusGrip, nullptr);
    // 2000 units wide but only 64 high, which is the flat case.
    view->focusGrip->bounds = {0, 0, 2000, 64};
    view->dragging = 1;
    // The handler returns 0 when it has used the key. The first Escape also gives up the focus, so
    // the second finds none and returns 1.
    EXPECT_EQ(MarqueeToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_KEYDOWN,
                                 win::VK_ESCAPE, 0),
              0);
    EXPECT_EQ(view->zoom, NextZoomLevel(before, 1, false, false));
    EXPECT_EQ(MarqueeToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_KEYDOWN,
                                 win::VK_ESCAPE, 0),
              1)
        << "nothing focused";
    DeactivateTool();
}

// Goes through the Zoom tool's clicks in a row, each starting from the level that the one before
// it left. Zooming changes the view and not the score, so the change counter must end where it
// began.
TEST_F(MarqueeCommandsTest, ZoomToolClicksZoomAndPresetsToggleWithoutMarkingTheDocument)
{
    // The presets are globals that the clicks below overwrite, so they are kept and put back at
    // the end.
    const std::uint8_t presetA = gZoomPresetLeft, presetB = gZoomPresetRight;
    OpenViewList open;
    open.Open(view);
    ZoomToolHandler(view, kToolPicked, nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(view->toolKind, ObjectType::ZoomMarquee);
    // A known starting level, from which the next level in either direction is asked of
    // NextZoomLevel.
    SetZoomAndOrigin(view, view->scrollOrigin.x, view->scrollOrigin.y, 16);
    const int start = view->zoom;
    const std::int32_t changes = document->pool->changeCount;

    EXPECT_EQ(ZoomToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_RBUTTONDOWN, 0, 0), 1);
    EXPECT_EQ(view->zoom, NextZoomLevel(start, -1, false, false)) << "right click zooms out";

    gZoomPresetLeft = 24;
    EXPECT_EQ(
        ZoomToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_LBUTTONDOWN, win::MK_SHIFT, 0),
        1);
    EXPECT_EQ(view->zoom, 24) << "Shift+click goes to the preset";
    // The jump to the preset keeps the level it came from in previousZoom. A second Shift+click at
    // the preset goes back there, so the value is read before that click.
    const int previous = view->previousZoom;
    ZoomToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_LBUTTONDOWN, win::MK_SHIFT, 0);
    EXPECT_EQ(view->zoom, previous) << "and back";
    ZoomToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_LBUTTONDOWN,
                    win::MK_SHIFT | win::MK_CONTROL, 0);
    EXPECT_EQ(gZoomPresetLeft, view->zoom) << "Ctrl+Shift+click stores the level";
    // The left button stores into the left preset and the right button into the right one.
    ZoomToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_RBUTTONDOWN,
                    win::MK_SHIFT | win::MK_CONTROL, 0);
    EXPECT_EQ(gZoomPresetRight, view->zoom);

    const int before = view->zoom;
    EXPECT_EQ(ZoomToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_COMMAND, 42206, 0), 1);
    EXPECT_EQ(view->zoom, NextZoomLevel(before, 1, false, false));

    // Whatever the edit handler does, the change counter is put back.
    ZoomToolHandler(view, kToolEvent, nullptr, nullptr, win::WM_MOUSEMOVE, 0, 0);
    // Compared with the value taken before the first click, so this covers each zoom above as well
    // as the mouse move.
    EXPECT_EQ(document->pool->changeCount, changes);
    // Dropping the tool must disarm the view.
    ZoomToolHandler(view, kToolDropped, nullptr, nullptr, 0, 0, 0);
    EXPECT_EQ(view->toolArmed, 0);
    gZoomPresetLeft = presetA;
    gZoomPresetRight = presetB;
}

} // namespace
