/*
 * Exercises the grips that stand for a staff at the start of a system: where they sit, what a drag
 * does to staff offsets, and which staff commands they carry out. The fixture builds a small
 * score, rebuilds the grip ring and looks up a grip by staff and system; a test then drags it or
 * sends it a command and reads the results back from the document, the systems and the player.
 * Global settings, the key state and the message box handler are shared with the code under test,
 * so the fixture sets them up and puts them back around each test. Grips are built from the
 * current layout, so a test that writes offsets or flags directly rebuilds them before it drags.
 */
#include "view/StaffFocusObject.h"

#include "midi/MidiPlayer.h"
#include "midi/MixerWindow.h"
#include "model/DocumentPool.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/StaffOps.h"
#include "model/UndoRecord.h"
#include "render/SelectionGrip.h"
#include "shell/AllSettings.h"
#include "shell/FrameWindow.h"
#include "shell/Options.h"
#include "shell/UserInterfaceServices.h"
#include "signs/MidiEventDialogs.h"
#include "tests/model/VoiceBuilder.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ViewLocation.h"
#include "view/ViewServices.h"
#include "win/controls.h"
#include "win/input.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Stands in for the user at message boxes. It keeps the text of each box, so a test can tell that
// none was shown, and gives the same answer until a test changes it.
struct StaffBoxLog
{
    std::vector<std::string> texts;
    int answer = win::IDYES;
};

// Builds a script step that clicks a dialog button. The id is captured by value because the step
// runs later, when the dialog is open and this call has long returned.
dialog_script::Step PushButton(int id)
{
    return [id](win::HWND dialog)
    { win::SendMessage(win::GetDlgItem(dialog, id), win::BM_CLICK, 0, 0); };
}

// The context is the log registered with the handler, so boxes are recorded in the fixture of the
// running test without any global state here.
int AnswerStaffBox(const win::MessageBoxRequest& request, void* context)
{
    auto* log = static_cast<StaffBoxLog*>(context);
    log->texts.push_back(request.text);
    return log->answer;
}

// Owns the open view and keeps pointers into its document. Tests call MakeScore first, since view_
// and document_ are null until then; calling it again inside a loop gives each case a fresh score.
class StaffFocusTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        win::SetMessageBoxHandler(AnswerStaffBox, &boxes_);
    }
    // Undoes what tests leave in globals, even after an assertion has cut a test short: a held
    // Ctrl key or a drag mode would change the drops of the next test. The view is closed while
    // the box handler is still installed, and the handler goes before boxes_, which it points at,
    // is destroyed.
    void TearDown() override
    {
        win::test::KeyUp(win::VK_CONTROL);
        gStaffDragFormatting = 0;
        Close();
        gEditingDefaults = 0;
        win::SetMessageBoxHandler(nullptr, nullptr);
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }

    // Can be called with no view open, which is what lets MakeScore start with it on the first
    // call as well as on later ones.
    void Close()
    {
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
    }

    // A new score of one page, two systems.
    void MakeScore(int staves, int perSystem)
    {
        // Closing the previous view first makes earlier grips, staves and systems stale, so tests
        // look them up again after each MakeScore.
        Close();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        gEditingDefaults = 1;
        PrepareNewScoreSettings();
        // The edited settings are prepared first and the counts written over them afterwards; the
        // other order would let the preparation overwrite the counts. They are stored in a byte,
        // which the largest score here, 127 staves, fits.
        gEditDocumentSettings.newStaffCount = static_cast<std::uint8_t>(staves);
        gEditDocumentSettings.measuresPerSystem = static_cast<std::uint8_t>(perSystem);
        gEditDocumentSettings.systemsPerPage = 2;
        view_ = NewScore(nullptr);
        ASSERT_NE(view_, nullptr);
        document_ = view_->document;
        ASSERT_EQ(document_->staffCount, staves);
        // Settled before a test takes its starting values of changeCount and undoChain, so that
        // creating the score is not counted as part of the edit under test.
        ClearDocumentModified(document_);
        RecordUndoStep(document_);
        // Also sets the answer back to Yes, so a test that wants another answer has to set it
        // after MakeScore.
        boxes_ = {};
        Grips();
    }

    // Builds the grips anew from the current layout, with the view placed at staff 1, measure 1.
    // Grip pointers taken before this call should be looked up again.
    void Grips()
    {
        SetViewLocation(view_, 1, 1);
        ScoreView::BuildPageGrips(view_, 0);
    }

    // Counts rows from 0 on the first page and gives null past the last system. Tests rely on that
    // null to end a walk over the systems.
    ScoreSystem* System(int row)
    {
        ScoreSystem* s = document_->firstPage.firstSystem;
        for (int i = 0; s && i < row; ++i)
            s = static_cast<ScoreSystem*>(s->next);
        return s;
    }

    // Walks the ring from its first grip to the end marker held in the view. The system has to
    // match as well as the staff, because the same staff has a separate focus in each system that
    // shows it. Gives null when the staff is hidden there.
    SelectionGrip* FocusGrip(int staff, const ScoreSystem* system)
    {
        for (SelectionGrip* g = ScoreView::FirstGrip(view_); g && g != &view_->ringEnd;
             g = g->ringNext)
            if (g->object && g->object->typeId == ObjectType::StaffFocus &&
                g->locator.staffIndex == staff &&
                static_cast<StaffFocusObject*>(g->object)->system == system)
                return g;
        return nullptr;
    }

    int FocusCount()
    {
        int count = 0;
        // The ring also holds grips of other kinds and may hold grips without an object, so both
        // are ruled out before counting; the comparison adds 1 or 0.
        for (SelectionGrip* g = ScoreView::FirstGrip(view_); g && g != &view_->ringEnd;
             g = g->ringNext)
            count += g->object && g->object->typeId == ObjectType::StaffFocus;
        return count;
    }

    static StaffFocusObject* Object(SelectionGrip* grip)
    {
        return static_cast<StaffFocusObject*>(grip->object);
    }

    // The focus of the staff grabbed, moved by dy in one step of the view's
    // drag and dropped as the view drops a drag.
    void Drag(int staff, ScoreSystem* system, int dy)
    {
        SelectionGrip* grip = FocusGrip(staff, system);
        ASSERT_NE(grip, nullptr);
        // The view must stand at the grabbed staff and system before the drag begins, as it would
        // after a click on the grip.
        SetViewLocationFromLocator(view_, &grip->locator);
        view_->focusGrip = grip;
        view_->activeGrip = grip;
        view_->dragging = 2;
        grip->object->BeginDrag(grip);
        // The whole distance is applied in one step, so dy is the total movement and no rounding
        // can build up over several steps.
        view_->dragOffset = {0, dy};
        ScoreView::ApplyDragStep(view_);
        ScoreView::FinishDrag(view_);
    }

    // Writes the array directly, past the document's edit functions, to give a known start. Staves
    // count from 1, so offsets[0] goes to staffOffsets[1]. Focus areas depend on these offsets, so
    // grips built before this are out of date.
    void SetOffsets(ScoreSystem* system, std::vector<int> offsets)
    {
        for (std::size_t i = 0; i < offsets.size(); ++i)
            system->staffOffsets[i + 1] = offsets[i];
    }

    static std::vector<int> Offsets(const ScoreSystem* system, int count)
    {
        std::vector<int> out;
        for (int i = 1; i <= count; ++i)
            out.push_back(system->staffOffsets[i]);
        return out;
    }

    // Sends a command as if picked on this grip. The view is moved to the grip's staff first;
    // tests that call a grip's methods directly have to do that themselves. The return value is
    // the object's own.
    int Command(SelectionGrip* grip, std::uint32_t command)
    {
        SetViewLocationFromLocator(view_, &grip->locator);
        return grip->object->OnCommand(grip, grip, command, 0);
    }

    ScoreView* view_ = nullptr;
    ScoreDocument* document_ = nullptr;
    StaffBoxLog boxes_;
};

TEST_F(StaffFocusTest, EveryShownStaffOfEverySystemGetsOneGripAtTheSystemStart)
{
    MakeScore(3, 2);
    ScoreSystem* first = System(0);
    ScoreSystem* second = System(1);
    ASSERT_NE(second, nullptr);
    // Three staves in two systems make six focuses.
    EXPECT_EQ(FocusCount(), 6);
    for (ScoreSystem* system : {first, second})
        for (int s = 1; s <= 3; ++s)
        {
            SCOPED_TRACE(s);
            SelectionGrip* grip = FocusGrip(s, system);
            ASSERT_NE(grip, nullptr);
            const StaffFocusObject* focus = Object(grip);
            EXPECT_EQ(focus->staff, document_->StaffAt(s));
            EXPECT_EQ(focus->area.left, system->x);
            // The bottom of the area is the staff's own position: the system's y plus the staff's
            // offset. Staff 2 at offset 1536 would end its area at y + 1536 and start it 512
            // higher.
            EXPECT_EQ(focus->area.bottom, system->y + system->staffOffsets[s]);
            EXPECT_EQ(focus->area.bottom - focus->area.top, 512);
            EXPECT_GT(focus->area.right, focus->area.left);
            EXPECT_EQ(grip->hitRect.right - grip->hitRect.left, 512);
            EXPECT_EQ(grip->hitRect.bottom - grip->hitRect.top, 256);
            EXPECT_EQ(grip->hitRect.top, focus->area.top + 192);
            // Of the masked bits, 0x20 must be clear and the others set; bits outside the mask are
            // left open.
            EXPECT_EQ(grip->flags & 0x01E5, 0x01C5);
        }
    // A staff hidden in a system has no focus there; building again adds
    // no second focus for a staff.
    first->staffFlags[2] |= ScoreSystem::kHiddenStaff;
    Grips();
    EXPECT_EQ(FocusGrip(2, first), nullptr);
    EXPECT_NE(FocusGrip(2, second), nullptr);
    EXPECT_EQ(FocusCount(), 5);
    // AddGrips receives only the view and finds the staff and system through its location, so the
    // location picks what is asked for. For a staff that already has a focus it still gives 1, yet
    // the count stays at 5; for the hidden staff it gives 0.
    SetViewLocationInSystem(view_, second, 1, second->firstMeasure);
    EXPECT_EQ(StaffFocusObject::AddGrips(view_), 1);
    EXPECT_EQ(FocusCount(), 5);
    SetViewLocationInSystem(view_, first, 2, first->firstMeasure);
    EXPECT_EQ(StaffFocusObject::AddGrips(view_), 0);
}

// Each case starts from offsets 0, 1536 and 3072 and drags one staff by dy. Staves that move are
// rounded one by one to multiples of 128: with dy 200, 1736 becomes 1792 and 3272 becomes 3328.
// With dy -1700, staff 2 would reach -164 and stops at 0, while staff 3 goes to 1372 and rounds to
// 1408, so the gap between them is not kept.
TEST_F(StaffFocusTest, DropsMoveTheSystemOrRoundTheOffsetsToWholeStaffSpaces)
{
    struct Case
    {
        const char* name;
        int staff;
        int dy;
        bool ctrl;
        bool hideStaff1;
        // Expected change of the system's y. A drag that moves the whole system is not rounded:
        // 300 stays 300, though it is no multiple of 128.
        int yChange;
        std::vector<int> offsets;
        std::vector<int> order; // which original staff stands at 1..3
    };
    const Case cases[] = {
        {"top staff moves the system", 1, 300, false, false, 300, {0, 1536, 3072}, {1, 2, 3}},
        {"staff 2 down moves the staves below",
         2,
         200,
         false,
         false,
         0,
         {0, 1792, 3328},
         {1, 2, 3}},
        {"Ctrl moves staff 2 alone", 2, 190, true, false, 0, {0, 1664, 3072}, {1, 2, 3}},
        {"offsets never go below 0", 2, -1700, false, false, 0, {0, 0, 1408}, {1, 2, 3}},
        {"Ctrl below the next staff swaps down",
         2,
         1700,
         true,
         false,
         0,
         {0, 1536, 3072},
         {1, 3, 2}},
        {"Ctrl above the previous staff swaps up",
         3,
         -1700,
         true,
         false,
         0,
         {0, 1536, 3072},
         {1, 3, 2}},
        {"staff 2 up with staff 1 hidden moves the system",
         2,
         -300,
         false,
         true,
         -300,
         {0, 1536, 3072},
         {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(3, 2);
        ScoreSystem* system = System(0);
        ASSERT_NE(system, nullptr);
        SetOffsets(system, {0, 1536, 3072});
        if (c.hideStaff1)
            system->staffFlags[1] |= ScoreSystem::kHiddenStaff;
        Grips();
        // The staff objects are remembered before the drop, so a swap shows up as the same objects
        // standing in other places.
        Staff* staves[3] = {document_->StaffAt(1), document_->StaffAt(2), document_->StaffAt(3)};
        const int y = system->y;
        const std::int32_t changes = document_->pool->changeCount;
        // Ctrl has to be down through the whole of Drag, since the drop happens inside it. It is
        // released before the checks so that the next case starts without it.
        if (c.ctrl)
            win::test::KeyDown(win::VK_CONTROL);
        Drag(c.staff, system, c.dy);
        win::test::KeyUp(win::VK_CONTROL);
        EXPECT_EQ(system->y - y, c.yChange);
        EXPECT_EQ(Offsets(system, 3), c.offsets);
        for (int s = 1; s <= 3; ++s)
        {
            // The order holds staff numbers from 1 while the array counts from 0. For {1, 3, 2},
            // position 2 must hold the object that was staff 3, and its staffNumber must now read
            // 2.
            EXPECT_EQ(document_->StaffAt(s), staves[c.order[s - 1] - 1]) << "staff " << s;
            EXPECT_EQ(document_->StaffAt(s)->staffNumber, s);
        }
        EXPECT_NE(document_->pool->changeCount, changes) << "a drop marks the score modified";
    }
}

// Staff 2 of the first system goes from 1536 to 1792, which is 256 more. In relative mode the
// second system also gains 256: 1280 becomes 1536 and 2560 becomes 2816. In absolute mode its
// staff 2 is set to 1792, a gain of 512, and staff 3 below it follows by the same 512 to 3072.
TEST_F(StaffFocusTest, ARelativeOrAbsoluteDropChangesEverySystemOfThePage)
{
    struct Case
    {
        const char* name;
        std::uint8_t mode;
        std::vector<int> first;
        std::vector<int> second;
    };
    // The second system starts closer: the relative mode adds the same
    // distance to both, the absolute mode gives both the new offset.
    const Case cases[] = {
        {"this system only", 0, {0, 1792, 3328}, {0, 1280, 2560}},
        {"relative", 1, {0, 1792, 3328}, {0, 1536, 2816}},
        {"absolute", 2, {0, 1792, 3328}, {0, 1792, 3072}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(3, 2);
        ScoreSystem* first = System(0);
        ScoreSystem* second = System(1);
        ASSERT_NE(second, nullptr);
        SetOffsets(first, {0, 1536, 3072});
        SetOffsets(second, {0, 1280, 2560});
        Grips();
        gStaffDragFormatting = c.mode;
        Drag(2, first, 200);
        // Reset at once, so that the next MakeScore does not run with this case's mode.
        gStaffDragFormatting = 0;
        EXPECT_EQ(Offsets(first, 3), c.first);
        EXPECT_EQ(Offsets(second, 3), c.second);
    }
}

// In the scroll view the drag acts on the view's own system, not on those of the page. Mode 0
// therefore leaves both page systems at 1536, while the relative mode carries the move from 1536
// to 1792 over to them.
TEST_F(StaffFocusTest, InTheScrollViewTheWholeScoreFollowsUnlessTheModeIsThisSystem)
{
    struct Case
    {
        const char* name;
        std::uint8_t mode;
        std::vector<int> pageSystems;
    };
    const Case cases[] = {
        {"this system only", 0, {0, 1536, 3072}},
        {"relative", 1, {0, 1792, 3328}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(3, 2);
        SetOffsets(System(0), {0, 1536, 3072});
        SetOffsets(System(1), {0, 1536, 3072});
        ScoreView::SwitchToScrollView(view_);
        ASSERT_EQ(view_->scrollView, 1);
        ScoreSystem* scroll = &view_->ownSystem;
        // Set after the switch, since the scroll system is given the same start as the page
        // systems. The grips are then rebuilt so the focus found for the drag belongs to this
        // system and these offsets.
        SetOffsets(scroll, {0, 1536, 3072});
        ScoreView::BuildPageGrips(view_, 0);
        gStaffDragFormatting = c.mode;
        Drag(2, scroll, 200);
        gStaffDragFormatting = 0;
        EXPECT_EQ(Offsets(System(0), 3), c.pageSystems);
        EXPECT_EQ(Offsets(System(1), 3), c.pageSystems);
    }
}

// The counterpart of the drop tests: a drag with distance 0 must leave the change count alone too,
// so that a mere click on a focus does not mark the score modified. The offsets are those the
// layout produced, not values set by the test.
TEST_F(StaffFocusTest, ADropWhereTheDragStartedChangesNothing)
{
    MakeScore(2, 2);
    ScoreSystem* system = System(0);
    const std::vector<int> before = Offsets(system, 2);
    const int y = system->y;
    const std::int32_t changes = document_->pool->changeCount;
    Drag(2, system, 0);
    EXPECT_EQ(Offsets(system, 2), before);
    EXPECT_EQ(system->y, y);
    EXPECT_EQ(document_->pool->changeCount, changes);
}

TEST_F(StaffFocusTest, InsertStopsAt128Staves)
{
    MakeScore(127, 1);
    SelectionGrip* grip = FocusGrip(1, System(0));
    ASSERT_NE(grip, nullptr);
    Command(grip, StaffCommand::Insert);
    EXPECT_EQ(document_->staffCount, 128);
    // The grips are rebuilt and the focus fetched again, because the first insert changed the
    // staves the old grip was built for.
    Grips();
    grip = FocusGrip(1, System(0));
    ASSERT_NE(grip, nullptr);
    Command(grip, StaffCommand::Insert);
    EXPECT_EQ(document_->staffCount, 128) << "a 129th staff is refused";
}

TEST_F(StaffFocusTest, DeleteAsksForAStaffWithContentsAndKeepsTheOnlyStaff)
{
    MakeScore(1, 2);
    SelectionGrip* only = FocusGrip(1, System(0));
    ASSERT_NE(only, nullptr);
    SetViewLocationFromLocator(view_, &only->locator);
    // The only staff is refused before any question is put: the result is 0 and no box is logged.
    EXPECT_EQ(only->object->DeleteSelected(view_, only->object, 0, 0), 0);
    EXPECT_EQ(document_->staffCount, 1);
    EXPECT_TRUE(boxes_.texts.empty());

    struct Case
    {
        const char* name;
        bool contents;
        int answer;
        int staves;
        bool asked;
    };
    const Case cases[] = {
        {"an empty staff goes unasked", false, win::IDNO, 2, false},
        {"No keeps a staff with notes", true, win::IDNO, 3, true},
        {"Yes deletes a staff with notes", true, win::IDYES, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(3, 2);
        Staff* second = document_->StaffAt(2);
        if (c.contents)
        {
            // The note goes into measure 3 while the focus used is that of the first system, which
            // holds measures 1 and 2. The question must therefore depend on the staff's contents
            // in the whole score, not in the clicked system.
            ASSERT_NE(AppendNote(document_, second->MeasureAt(3), 0, {0, 4}), nullptr);
        }
        boxes_.answer = c.answer;
        SelectionGrip* grip = FocusGrip(2, System(0));
        ASSERT_NE(grip, nullptr);
        SetViewLocationFromLocator(view_, &grip->locator);
        grip->object->DeleteSelected(view_, grip->object, 0, 0);
        EXPECT_EQ(document_->staffCount, c.staves);
        // Asserted, not merely expected, because the text of the first box is read next and must
        // exist.
        ASSERT_EQ(boxes_.texts.size(), c.asked ? 1u : 0u);
        if (c.asked)
        {
            EXPECT_EQ(boxes_.texts[0], "Delete staff and all contents?");
        }
        const bool kept = document_->StaffAt(2) == second;
        EXPECT_EQ(kept, c.staves == 3);
        // After a deletion the view's location must not point past the last staff.
        EXPECT_LE(view_->location.staffIndex, document_->staffCount);
    }
}

TEST_F(StaffFocusTest, DelAndInsOnTheClickedStaffAreOneUndoStepEach)
{
    for (const std::uint32_t command : {StaffCommand::Insert, StaffCommand::Delete})
    {
        SCOPED_TRACE(command);
        MakeScore(3, 2);
        Staff* second = document_->StaffAt(2);
        view_->toolKind = ObjectType::StaffFocus;
        SelectionGrip* grip = FocusGrip(2, System(0));
        ASSERT_NE(grip, nullptr);
        // No grip is handed over here. The command finds its item from the tool kind and the
        // insertion point, so the point is put in the middle of the focus's hit area.
        view_->insertionPoint = {(grip->hitRect.left + grip->hitRect.right) / 2,
                                 (grip->hitRect.top + grip->hitRect.bottom) / 2};
        ScoreView::OnItemCommand(view_, command, 0);
        if (command == StaffCommand::Insert)
        {
            EXPECT_EQ(document_->staffCount, 4);
            EXPECT_EQ(document_->StaffAt(3), second) << "the new staff goes above the clicked one";
        }
        else
        {
            EXPECT_EQ(document_->staffCount, 2);
            // Staff 2 is now the object that was staff 3.
            EXPECT_NE(document_->StaffAt(2), second);
        }
        Undo(document_, view_, false);
        EXPECT_EQ(document_->staffCount, 3);
        // The comparison is by pointer: undo has to bring back the same staff object in its old
        // place, not an equal new one.
        EXPECT_EQ(document_->StaffAt(2), second) << "one undo gives the staves back";
    }
}

// Round 1 switches both on and round 2 switches both off. Solo reading 0 in round 2 also shows
// that the mute of round 1 left it on; had mute cleared it, the toggle would give 1. This differs
// from the behaviour with a mixer open.
TEST_F(StaffFocusTest, SoloAndMuteToggleTheDocumentAndThePlayerWithoutUndoOrModifiedMark)
{
    MakeScore(2, 2);
    SelectionGrip* grip = FocusGrip(2, System(0));
    ASSERT_NE(grip, nullptr);
    const std::int32_t changes = document_->pool->changeCount;
    UndoRecord* undo = document_->pool->undoChain;
    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE(round);
        const std::uint8_t on = round == 1 ? 1 : 0;
        EXPECT_EQ(Command(grip, StaffCommand::Solo), 1);
        // The document counts these arrays from 0 and the player counts from 1, so staff 2 is
        // index 1 here and index 2 there.
        EXPECT_EQ(document_->staffSolo[1], on);
        EXPECT_EQ(gPlayer.staffSolo[2], on);
        EXPECT_EQ(Command(grip, StaffCommand::Mute), 1);
        EXPECT_EQ(document_->staffMute[1], on);
        EXPECT_EQ(gPlayer.staffMute[2], on);
        EXPECT_EQ(document_->staffSolo[0], 0);
        EXPECT_EQ(document_->staffMute[0], 0);
        EXPECT_EQ(document_->pool->changeCount, changes);
        EXPECT_EQ(document_->pool->undoChain, undo);
    }
}

// With a mixer open, muting staff 2 also clears its solo, in both the document and the player,
// which the plain toggles do not do.
TEST_F(StaffFocusTest, WithAMixerOpenSoloAndMuteGoThroughItAndExcludeEachOther)
{
    MakeScore(2, 2);
    ShowMixers(view_);
    ASSERT_NE(FirstMixer(view_), nullptr);
    SelectionGrip* grip = FocusGrip(2, System(0));
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(Command(grip, StaffCommand::Solo), 1);
    EXPECT_EQ(document_->staffSolo[1], 1);
    EXPECT_EQ(gPlayer.staffSolo[2], 1);
    // The mixer's rule: a muted staff is no longer soloed.
    EXPECT_EQ(Command(grip, StaffCommand::Mute), 1);
    EXPECT_EQ(document_->staffMute[1], 1);
    EXPECT_EQ(document_->staffSolo[1], 0);
    EXPECT_EQ(gPlayer.staffSolo[2], 0);
    EXPECT_EQ(Command(grip, StaffCommand::Mute), 1);
    EXPECT_EQ(document_->staffMute[1], 0);
    DestroyViewMixers(view_);
}

TEST_F(StaffFocusTest, SetChannelTakesOnly1To16)
{
    MakeScore(1, 2);
    SelectionGrip* grip = FocusGrip(1, System(0));
    ASSERT_NE(grip, nullptr);
    Staff* staff = document_->StaffAt(1);
    // Channels are stored from 0 and shown from 1: the stored 4 appears as 5, and a typed 16 is
    // stored as 15.
    staff->timbres[0][Staff::kTimbreChannel] = 4;
    struct Seen
    {
        std::string text;
        bool allSelected = false;
    };
    std::vector<Seen> seen;
    // Notes the field's text and whether it is wholly selected. EM_GETSEL packs the start in the
    // low word and the end in the high word, so "17" fully selected gives 0 and 2.
    const auto look = [&](win::HWND d)
    {
        char text[16] = {};
        win::GetDlgItemText(d, SetChannelDlgId::Value, text, sizeof text);
        const auto selection = static_cast<std::uint32_t>(
            win::SendDlgItemMessage(d, SetChannelDlgId::Value, win::EM_GETSEL, 0, 0));
        const bool all =
            win::LOWORD(selection) == 0 && win::HIWORD(selection) == std::string(text).size();
        seen.push_back({text, all});
    };
    // The steps run in order within one dialog. Each look after an OK shows what the refusal left:
    // the rejected text still there and selected, ready to be typed over. Only the last OK, with
    // 16, closes the dialog.
    dialog_script::RunWhenTheDialogOpens({
        look,
        dialog_script::TypeInto(SetChannelDlgId::Value, "0"),
        PushButton(win::IDOK),
        look,
        dialog_script::TypeInto(SetChannelDlgId::Value, "17"),
        PushButton(win::IDOK),
        look,
        dialog_script::TypeInto(SetChannelDlgId::Value, "16"),
        PushButton(win::IDOK),
    });
    EXPECT_EQ(Command(grip, StaffCommand::SetChannel), 1);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "5") << "the dialog shows the channel counted from 1";
    EXPECT_EQ(seen[1].text, "0") << "0 is refused and the dialog stays";
    EXPECT_EQ(seen[2].text, "17") << "17 is refused and the dialog stays";
    for (const Seen& shown : seen)
        EXPECT_TRUE(shown.allSelected) << shown.text;
    EXPECT_EQ(staff->timbres[0][Staff::kTimbreChannel], 15);

    dialog_script::RunWhenTheDialogOpens({
        dialog_script::TypeInto(SetChannelDlgId::Value, "1"),
        PushButton(win::IDOK),
    });
    // Called directly, the dialog returns the channel counted from 1. Cancel returns the value
    // passed in, here 9, and ignores the typed 3.
    EXPECT_EQ(RunSetChannelDialog(view_, 9), 1);
    dialog_script::RunWhenTheDialogOpens({
        dialog_script::TypeInto(SetChannelDlgId::Value, "3"),
        PushButton(win::IDCANCEL),
    });
    EXPECT_EQ(RunSetChannelDialog(view_, 9), 9);
}

// The first dialog is cancelled and must leave both the patch and the change count alone, though
// the command still gives 1. The second selects list row 40, which is stored unchanged, so row
// numbers and patch numbers match.
TEST_F(StaffFocusTest, SetPatchTakesThePatchOfTheDialogAndCancelKeepsIt)
{
    MakeScore(1, 2);
    SelectionGrip* grip = FocusGrip(1, System(0));
    ASSERT_NE(grip, nullptr);
    Staff* staff = document_->StaffAt(1);
    staff->timbres[0][Staff::kTimbrePatch] = 5;
    const std::int32_t changes = document_->pool->changeCount;
    dialog_script::RunWhenTheDialogOpens({PushButton(win::IDCANCEL)});
    EXPECT_EQ(Command(grip, StaffCommand::SetPatchPan), 1);
    EXPECT_EQ(staff->timbres[0][Staff::kTimbrePatch], 5);
    EXPECT_EQ(document_->pool->changeCount, changes);
    int shown = -1;
    dialog_script::RunWhenTheDialogOpens({
        [&](win::HWND d)
        {
            shown = static_cast<int>(
                win::SendDlgItemMessage(d, PatchPanDlgId::List, win::LB_GETCURSEL, 0, 0));
            win::SendDlgItemMessage(d, PatchPanDlgId::List, win::LB_SETCURSEL, 40, 0);
        },
        PushButton(win::IDOK),
    });
    EXPECT_EQ(Command(grip, StaffCommand::SetPatchPan), 1);
    EXPECT_EQ(shown, 5) << "the dialog starts at the staff's patch";
    EXPECT_EQ(staff->timbres[0][Staff::kTimbrePatch], 40);
    EXPECT_NE(document_->pool->changeCount, changes);
}

TEST_F(StaffFocusTest, TheClefStepsOnlyOverAStaffEmptyBeyondTheBar)
{
    // The toggle order of the treble clef (0): up gives 7, down 6.
    struct Case
    {
        const char* name;
        int step;
        bool noteBeyond;
        int clef;
    };
    const Case cases[] = {
        {"up", 1, false, 7},
        {"down", -1, false, 6},
        {"a step of 0 counts as up", 0, false, 7},
        {"a note beyond the bar refuses", 1, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(1, 2);
        Staff* staff = document_->StaffAt(1);
        ASSERT_EQ(staff->MeasureAt(2)->Clef(), 0);
        if (c.noteBeyond)
        {
            ASSERT_NE(AppendNote(document_, staff->MeasureAt(3), 0, {0, 4}), nullptr);
        }
        SetViewLocation(view_, 1, 2);
        SelectionGrip* grip = FocusGrip(1, System(0));
        ASSERT_NE(grip, nullptr);
        // The result is 1 even when the step is refused; a refusal shows in the unchanged clef and
        // the hint text.
        EXPECT_EQ(grip->object->Nudge(view_, c.step, 0), 1);
        EXPECT_EQ(staff->MeasureAt(1)->Clef(), 0) << "the bar before stays";
        // The new clef has to reach the measures from the current one up to the end, while measure
        // 1 keeps clef 0.
        for (int m = 2; m < document_->measureCapacity; ++m)
            EXPECT_EQ(staff->MeasureAt(m)->Clef(), c.clef) << "measure " << m;
        if (c.noteBeyond)
        {
            EXPECT_STREQ(LastHintText(),
                         "The clef can be toggled only if the staff is empty beyond the current "
                         "bar.");
        }
    }
}

TEST_F(StaffFocusTest, HideReformatAndPropertiesReachTheirServices)
{
    MakeScore(2, 2);
    ScoreSystem* system = System(0);
    SelectionGrip* grip = FocusGrip(2, system);
    ASSERT_NE(grip, nullptr);
    EXPECT_EQ(Command(grip, StaffCommand::HideUnhide), 1);
    EXPECT_TRUE(system->IsStaffHidden(2));

    // Reformat is for the page view: in the scroll view it refuses.
    view_->scrollView = 1;
    EXPECT_EQ(grip->object->FollowOwner(reinterpret_cast<ObjectValue>(grip), 0, 0, 1), 0);
    view_->scrollView = 0;
    EXPECT_EQ(grip->object->FollowOwner(reinterpret_cast<ObjectValue>(grip), 0, 0, 1), 1);

    // Properties opens Staff Management: cancelled it gives 0, after OK 1.
    std::string caption;
    const auto noteCaption = [&](win::HWND dialog)
    {
        char text[64] = {};
        win::GetWindowText(dialog, text, sizeof text);
        caption = text;
    };
    // EditProperties is called directly, not through Command, so the view has to be placed at the
    // staff here.
    SetViewLocationFromLocator(view_, &grip->locator);
    dialog_script::RunWhenTheDialogOpens({noteCaption, PushButton(win::IDCANCEL)});
    EXPECT_EQ(grip->object->EditProperties(reinterpret_cast<ObjectValue>(view_), 0), 0);
    EXPECT_EQ(caption, "Staff Management");
    // Cleared so that the last check cannot pass on the caption left by the cancelled dialog.
    caption.clear();
    dialog_script::RunWhenTheDialogOpens({noteCaption, PushButton(win::IDOK)});
    EXPECT_EQ(Command(grip, StaffCommand::Properties), 1);
    EXPECT_EQ(caption, "Staff Management") << "the menu's Properties item opens the same";
}

// Adding 64 and cutting to a multiple of 128 gives these results: 63 falls to 0, 64 rises to 128,
// 191 falls to 128 and 192 rises to 256. Negative input gives 0 whatever its size.
TEST(StaffSpaceRounding, RoundsHalvesUpAndNegativesToZero)
{
    const int cases[][2] = {{0, 0},     {63, 0}, {64, 128}, {191, 128},
                            {192, 256}, {-1, 0}, {-300, 0}, {1736, 1792}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(RoundToStaffSpace(c[0]), c[1]);
    }
}

// Deleting a staff and taking it back must leave every system's per-staff
// arrays, the view's own ones too, fit for the next staff edit and its
// relayout.
TEST_F(StaffFocusTest, InsertAfterAnUndoneDeleteKeepsEverySystemsStaffArraysWhole)
{
    // The cases vary the number of staves and measures, whether the undone delete is redone before
    // the insert, and whether the view is in scroll mode.
    struct Case
    {
        int staves;
        int perSystem;
        bool redo;
        bool scroll;
    };
    const Case cases[] = {
        {2, 2, false, false}, {2, 2, true, false}, {3, 1, false, false},
        {3, 1, true, false},  {4, 3, false, false}, {4, 3, true, false},
        {2, 2, false, true},  {3, 1, true, true},
    };
    // Every array a system of the score or of the view points at is a live
    // chunk of the document's pool.
    const auto arraysHeld = [this](const char* when)
    {
        SCOPED_TRACE(when);
        // The view's two own systems are checked in page view as well, so their arrays must be
        // held by the pool even when they are not on show.
        std::vector<const ScoreSystem*> systems = {&view_->ownSystem,
                                                   &view_->previousScrollSystem};
        for (int row = 0; System(row); ++row)
            systems.push_back(System(row));
        for (const ScoreSystem* system : systems)
        {
            EXPECT_TRUE(document_->pool->Owns(system->staffOffsets));
            EXPECT_TRUE(document_->pool->Owns(system->staffFlags));
        }
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.staves << " staves, " << c.perSystem
                                        << " measures a system" << (c.redo ? ", redone" : "")
                                        << (c.scroll ? ", scroll view" : ""));
        MakeScore(c.staves, c.perSystem);
        ASSERT_NE(System(1), nullptr);
        if (c.scroll)
        {
            ScoreView::SwitchToScrollView(view_);
            ASSERT_NE(view_->scrollView, 0);
        }
        // Remembered before the delete. As staff 1 is the one deleted, this stays the last staff
        // through delete, undo and redo, and only its number changes.
        Staff* last = document_->StaffAt(c.staves);
        ScoreView::BeginUndoStep(view_, 4, 0, 12);
        ASSERT_EQ(DeleteStaff(document_, view_, 1), 1);
        ScoreView::EndUndoStep(view_, 4, 0, 12);
        ASSERT_EQ(document_->staffCount, c.staves - 1);
        Undo(document_, view_, false);
        ASSERT_EQ(document_->staffCount, c.staves);
        arraysHeld("delete undone");
        // The number of staves in the score before the insert: the full count after the undo, or
        // one fewer once the delete is redone.
        int count = c.staves;
        if (c.redo)
        {
            Redo(document_, view_);
            count = c.staves - 1;
            ASSERT_EQ(document_->staffCount, count);
            arraysHeld("delete redone");
        }
        ScoreView::BeginUndoStep(view_, 4, 0, 1);
        ASSERT_EQ(InsertStaff(document_, view_, kCommandInsertStaffBelow, count), 1);
        ScoreView::EndUndoStep(view_, 4, 0, 1);
        ASSERT_EQ(document_->staffCount, count + 1);
        // The new staff goes below the last one, so the old last staff keeps its place. With three
        // staves and a redo, count is 2, the former staff 3 stands at 2 and the new staff at 3.
        EXPECT_EQ(document_->StaffAt(count), last);
        for (int s = 1; s <= count + 1; ++s)
        {
            SCOPED_TRACE(s);
            EXPECT_NE(document_->StaffAt(s)->MeasureAt(1), nullptr);
        }
        // Checked again after the insert, its undo and its redo, since any of these steps could
        // leave a system pointing at an array that the pool no longer holds.
        arraysHeld("staff inserted");
        Undo(document_, view_, false);
        EXPECT_EQ(document_->staffCount, count);
        arraysHeld("insert undone");
        Redo(document_, view_);
        EXPECT_EQ(document_->staffCount, count + 1);
        arraysHeld("insert redone");
    }
}

} // namespace
