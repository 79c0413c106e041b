/*
 * Drives the Staff Management dialog and the small value functions behind it, and checks what ends
 * up in the staff and system records. The value tests call pure functions with tables of inputs.
 * The dialog tests build a score, then hand a list of steps to a helper that opens the dialog
 * modally and plays the steps in order, so a step can click, type or read a control while the
 * dialog is up. Message boxes are answered by a handler that logs their text. Settings, windowing
 * and the handler are process-wide, so the fixture sets them up and puts them back around each
 * dialog test.
 */
#include "signs/StaffManagementDialog.h"

#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/DocumentPool.h"
#include "model/UndoRecord.h"
#include "render/StaffRow.h"
#include "render/SystemPlacement.h"
#include "shell/AllSettings.h"
#include "shell/FrameWindow.h"
#include "shell/Options.h"
#include "shell/UserInterfaceServices.h"
#include "signs/StaffMidiSetup.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/StaffFocusObject.h"
#include "view/ViewServices.h"
#include "win/controls.h"
#include "win/input.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Reaches the handlers through their untyped context pointer, so whatever is registered with them
// must be one of these.
struct ManagementBoxLog
{
    std::vector<std::string> texts;
};

// Answers at once, so a message box raised in the middle of a script cannot stall it waiting for a
// user.
int AnswerManagementBox(const win::MessageBoxRequest& request, void* context)
{
    static_cast<ManagementBoxLog*>(context)->texts.push_back(request.text);
    return win::IDOK;
}

// A check box or radio button clicked as a user does (nothing modal opens).
dialog_script::Step ClickBox(int id)
{
    // The id is captured by value because the step runs long after this function has returned.
    // SendMessage returns only when the click has been handled, so the next step sees its effect.
    return [id](win::HWND dialog)
    { win::SendMessage(win::GetDlgItem(dialog, id), win::BM_CLICK, 0, 0); };
}

// A button that opens a dialog of its own: posted, so the next step runs
// inside that dialog.
dialog_script::Step OpenBy(int id)
{
    return [id](win::HWND dialog)
    {
        // Built like a real button notification: the control id in the low word, the code in the
        // high word and the button's handle in the LPARAM. A sent message would not return until
        // the opened dialog had closed.
        win::PostMessage(dialog, win::WM_COMMAND,
                         static_cast<win::WPARAM>(id | (win::BN_CLICKED << 16)),
                         reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, id)));
    };
}

// Presses OK in whichever dialog the step is handed. In a nested script the first Ok() closes the
// inner dialog and the next one the outer.
dialog_script::Step Ok()
{
    return ClickBox(win::IDOK);
}

dialog_script::Step Cancel()
{
    return ClickBox(win::IDCANCEL);
}

std::string ItemText(win::HWND dialog, int id)
{
    // Zero-filled, so a read that yields nothing gives an empty string. Texts longer than 255
    // characters are cut.
    char text[256] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Fixture for the dialog tests. A test calls MakeScore first, since Manage and Systems use the
// view and document it sets.
class StaffManagementTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        // The handler keeps a pointer into this fixture, so TearDown has to unregister it before
        // the fixture is destroyed.
        win::SetMessageBoxHandler(AnswerManagementBox, &boxes_);
    }
    void TearDown() override
    {
        // The view is closed while the message box handler is still registered and before
        // windowing is reset. It is null when a test made no score.
        if (view_)
            CloseViewWindow(view_);
        view_ = nullptr;
        // MakeScore turns this on and the dialog can turn on gOssiaStaves. Both are globals and
        // would otherwise carry over into the next test.
        gEditingDefaults = 0;
        gOssiaStaves = 0;
        win::SetMessageBoxHandler(nullptr, nullptr);
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }

    // One page of two systems of two measures.
    void MakeScore(int staves)
    {
        // Starts from freshly built defaults, so the score does not depend on settings an earlier
        // test left behind.
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        gEditingDefaults = 1;
        PrepareNewScoreSettings();
        // The counts are written after PrepareNewScoreSettings, so that preparing cannot replace
        // them, and before NewScore, which builds the score from them.
        gEditDocumentSettings.newStaffCount = static_cast<std::uint8_t>(staves);
        gEditDocumentSettings.measuresPerSystem = 2;
        gEditDocumentSettings.systemsPerPage = 2;
        view_ = NewScore(nullptr);
        // ASSERT macros return from the enclosing function, which is why this helper returns void
        // and hands its results over in members.
        ASSERT_NE(view_, nullptr);
        document_ = view_->document;
        ASSERT_EQ(document_->staffCount, staves);
        // Building the score changes the document too. Clearing the mark and recording a step here
        // gives the tests a clean starting point for what the dialog does.
        ClearDocumentModified(document_);
        RecordUndoStep(document_);
    }

    // Staff Management of a staff in the first system, answered by steps.
    int Manage(int staff, std::vector<dialog_script::Step> steps)
    {
        // The focus object below is built from the view's location, so the location has to be set
        // first. The result is 1 when the dialog ends with OK and 0 when it ends with Cancel.
        SetViewLocation(view_, staff, 1);
        // A script that ran to its end leaves its next turn queued.
        win::MSG leftover;
        // The range from WM_APP to WM_APP removes only those messages and leaves other queued ones
        // alone. A leftover turn would otherwise be delivered while the new dialog runs.
        while (win::PeekMessage(&leftover, nullptr, win::WM_APP, win::WM_APP, win::PM_REMOVE))
        {
        }
        // The script must be armed before EditProperties, because that call does not return until
        // the dialog has closed.
        dialog_script::RunWhenTheDialogOpens(std::move(steps));
        StaffFocusObject focus(view_->location.system, view_->location.staff);
        return focus.EditProperties(reinterpret_cast<ObjectValue>(view_), 0);
    }

    // Lists the systems page by page in score order, so with two systems a page index 2 is the
    // first system of the second page. The pointers belong to the document. Call it again after
    // adding pages, since the list is a snapshot.
    std::vector<ScoreSystem*> Systems()
    {
        std::vector<ScoreSystem*> out;
        for (ScorePage* p = &document_->firstPage; p; p = NextPage(p))
            for (ScoreSystem* s = p->firstSystem; s; s = static_cast<ScoreSystem*>(s->next))
                out.push_back(s);
        return out;
    }

    ScoreView* view_ = nullptr;
    // Borrowed from the view, and valid only while the view is open.
    ScoreDocument* document_ = nullptr;
    // Keeps growing over all Manage calls of one test, so counts taken from it cover the whole
    // test so far.
    ManagementBoxLog boxes_;
};

TEST(StaffManagementValues, SizeIsStoredAsZeroForFullAndShownClamped)
{
    // A stored value of -1 means the typed size is refused. Both 100 and 0 are accepted as full
    // size and become 0, while 49 and 101 lie just outside the range.
    const struct
    {
        int typed;
        int stored;
    } store[] = {{100, 0}, {0, 0}, {50, 50}, {75, 75}, {99, 99}, {49, -1}, {101, -1}, {-5, -1}};
    for (const auto& c : store)
    {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(StaffSizeToStore(c.typed), c.stored);
    }
    // Damaged records: outside 50..100 shows the nearest limit.
    const int shown[][2] = {{0, 100}, {50, 50}, {80, 80}, {30, 50}, {200, 100}, {255, 100}};
    // 0 is not clamped to 50 because it is the mark for full size. 30 is raised to 50, and 200 and
    // 255 are lowered to 100.
    for (const auto& c : shown)
    {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(StaffSizeShown(static_cast<std::uint8_t>(c[0])), c[1]);
    }
    // The count sits in the low four bits of the high byte: 0x0F00 gives 15, and 0xF300 gives 3
    // because the upper four bits are ignored. A count of 0 shows as the usual 5.
    const int lines[][2] = {{0x0000, 5}, {0x0100, 1}, {0x0500, 5}, {0x0F00, 15}, {0xF300, 3}};
    for (const auto& c : lines)
    {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(StaffLinesShown(static_cast<std::uint16_t>(c[0])), c[1]);
    }
}

TEST(StaffManagementValues, OssiaAboveIsForcedOnFirstAndLastStaff)
{
    // With three staves, an ossia on staff 1 has no staff above it and is forced below, and one on
    // staff 3 is forced above. Staff 2 keeps the user's choice, and so does a staff that is not an
    // ossia, even at the edge.
    const struct
    {
        bool ossia, above;
        int staff;
        bool expected;
    } cases[] = {{true, true, 1, false},  {true, false, 3, true},  {true, true, 2, true},
                 {true, false, 2, false}, {false, true, 1, true},  {false, false, 3, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ossia << c.above << c.staff);
        EXPECT_EQ(OssiaAboveForced(c.ossia, c.above, c.staff, 3), c.expected);
    }
}

TEST(StaffManagementValues, TransposeSemitonesFollowTheIntervalTable)
{
    // The interval, less one semitone when lowered, is added to twelve per octave, and going down
    // negates the sum. A fifth down with one octave is -(7 + 12) = -19, and a lowered fourth up is
    // 5 - 1 = 4. Octaves are held to 0..9, so a second down with 200 octaves gives -(2 + 108) =
    // -110.
    const struct
    {
        const char* name;
        int interval;
        bool lowered;
        int direction;
        int octaves;
        int semitones;
    } cases[] = {
        {"fifth down one octave", kFifth, false, kTransposeDown, 1, -19},
        {"fourth up diminished", kFourth, true, kTransposeUp, 0, 4},
        {"none whatever else", kSeventh, true, kTransposeNone, 3, 0},
        {"second up", kSecond, false, kTransposeUp, 0, 2},
        {"minor third down", kThird, true, kTransposeDown, 0, -3},
        {"major sixth up", kSixth, false, kTransposeUp, 0, 9},
        {"octave up", kOctave, false, kTransposeUp, 0, 12},
        {"ten octaves held to nine", kOctave, false, kTransposeUp, 10, 120},
        {"huge octaves down held to nine", kSecond, false, kTransposeDown, 200, -110},
        {"negative octaves are none", kFifth, false, kTransposeUp, -3, 7},
        {"interval outside the table", 9, false, kTransposeUp, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TransposeSemitones(c.interval, c.lowered, c.direction, c.octaves), c.semitones);
    }
    // Twelve semitones are the octave interval itself and show no extra octave, so 13 is the first
    // value to show 1. The sign is ignored. 127 and -128 are the limits of a signed byte and are
    // held to 9.
    const int octaves[][2] = {{0, 0},  {12, 0}, {13, 1},  {-19, 1},
                              {-12, 0}, {120, 9}, {127, 9}, {-128, 9}};
    for (const auto& c : octaves)
    {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(TransposeOctavesShown(c[0]), c[1]);
    }
    StaffSettings record;
    SetRecordTransposition(&record, -19);
    EXPECT_EQ(record.transposition, -19);
    // The timbres repeat the transposition in a byte of their own. The cast reads it as signed;
    // read as unsigned, -19 would be 237.
    for (const auto& voice : record.timbres)
        EXPECT_EQ(static_cast<std::int8_t>(voice[Staff::kTimbreTransposition]), -19);
}

TEST_F(StaffManagementTest, SizeLinesAndOssiaReachTheStaffAtOk)
{
    MakeScore(3);
    Staff* first = document_->StaffAt(1);
    Staff* last = document_->StaffAt(3);
    // Puts the size at the full mark, so the first step can check that it is displayed as 100 and
    // not as 0.
    first->sizePercent = 0;
    const auto changes = document_->pool->changeCount;
    std::string shownSize;
    // The size is read before anything is typed over it. 2132 is the size field, 1220 the line
    // count and 2127 the ossia box.
    const int result = Manage(1, {[&](win::HWND d) { shownSize = ItemText(d, 2132); },
                                  dialog_script::TypeInto(2132, "100"),
                                  dialog_script::TypeInto(1220, "3"), ClickBox(2127),
                                  ClickBox(2128), Ok()});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shownSize, "100") << "a stored 0 shows as 100";
    EXPECT_EQ(first->sizePercent, 0) << "100 is stored as 0";
    EXPECT_EQ(first->LineCount(), 3);
    EXPECT_NE(first->flags & Staff::kOssiaFlag, 0);
    EXPECT_EQ(first->settingsB & StaffOssiaBit::Above, 0) << "staff 1 cannot join the staff above";
    EXPECT_NE(document_->pool->changeCount, changes) << "OK marks the score modified";
    EXPECT_EQ(gOssiaStaves, 1) << "an empty ossia staff turns the option on";
    // Drawing reads the same mark: with the option off the empty ossia staff
    // is left out of the system, the others are not.
    gOssiaStaves = 0;
    ScoreSystem* system = view_->location.page->firstSystem;
    EXPECT_EQ(IsStaffShownInSystem(system, document_, 1), 0);
    EXPECT_EQ(IsStaffShownInSystem(system, document_, 2), 1);

    gOssiaStaves = 0;
    // No choice between above and below is made here, so the Above bit checked afterwards comes
    // from the position of the staff alone.
    EXPECT_EQ(Manage(3, {dialog_script::TypeInto(2132, "0"), ClickBox(2127), Ok()}), 1);
    EXPECT_EQ(last->sizePercent, 0) << "0 typed means 100";
    EXPECT_NE(last->settingsB & StaffOssiaBit::Above, 0) << "the last staff is forced above";

    // The box shows the mark and clearing it makes an ordinary staff again.
    bool shownChecked = false;
    // The click toggles the box, so its state has to be read in the step before it.
    EXPECT_EQ(Manage(1, {[&](win::HWND d)
                         { shownChecked = win::IsDlgButtonChecked(d, 2127) == win::BST_CHECKED; },
                         ClickBox(2127), Ok()}),
              1);
    EXPECT_TRUE(shownChecked);
    EXPECT_EQ(first->flags & Staff::kOssiaFlag, 0);
    EXPECT_EQ(IsStaffShownInSystem(view_->location.page->firstSystem, document_, 1), 1);
}

TEST_F(StaffManagementTest, SizeOutsideTheRangeKeepsTheDialogOpen)
{
    MakeScore(2);
    Staff* staff = document_->StaffAt(2);
    bool stillOpen = false;
    // The first OK is refused with a message box, which the handler answers. The later steps
    // therefore still run in the same dialog, where 60 is typed and accepted.
    const int result =
        Manage(2, {dialog_script::TypeInto(2132, "40"), Ok(),
                   [&](win::HWND d) { stillOpen = win::GetDlgItem(d, 2132) != nullptr; },
                   dialog_script::TypeInto(2132, "60"), Ok()});
    EXPECT_EQ(result, 1);
    // Checked fatally because the next line reads the first entry. The single entry also shows
    // that the second OK raised no box.
    ASSERT_EQ(boxes_.texts.size(), 1u);
    EXPECT_EQ(boxes_.texts[0], "Staff size must be 50-100%.");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(staff->sizePercent, 60);
}

TEST_F(StaffManagementTest, TransposeWritesTheWorkingRecordOnlyAtOk)
{
    MakeScore(2);
    Staff* staff = document_->StaffAt(1);
    // Builds the steps from opening the transpose dialog up to its own OK. The caller appends the
    // step that ends Staff Management, and that step decides whether the change is kept.
    const auto transpose = [](const char* octaves, int interval, int direction)
    {
        return std::vector<dialog_script::Step>{OpenBy(1209), ClickBox(interval),
                                                ClickBox(direction),
                                                dialog_script::TypeInto(1152, octaves), Ok()};
    };
    // Fifth down, one octave.
    std::vector<dialog_script::Step> steps = transpose("1", 1148, 1142);
    steps.push_back(Ok());
    EXPECT_EQ(Manage(1, steps), 1);
    EXPECT_EQ(staff->transposition, -19);
    for (const auto& voice : staff->timbres)
        EXPECT_EQ(static_cast<std::int8_t>(voice[Staff::kTimbreTransposition]), -19);
    // The direction has its own bits in settingsA beside the signed transposition, so it is masked
    // and shifted down before comparing.
    EXPECT_EQ((staff->settingsA & StaffTransposeBit::Direction) >> StaffTransposeBit::DirectionShift,
              kTransposeDown);

    // Ten octaves up are held to nine, and Cancel of 851 drops it all.
    steps = transpose("10", 1151, 1141);
    steps.push_back(Cancel());
    // The inner dialog was accepted, but that changed only the working record, so the staff still
    // holds -19 from the first round.
    EXPECT_EQ(Manage(1, steps), 0);
    EXPECT_EQ(staff->transposition, -19);

    steps = transpose("10", 1151, 1141);
    steps.push_back(Ok());
    EXPECT_EQ(Manage(1, steps), 1);
    // Nine octaves and the octave interval make 108 + 12 = 120, which fits a signed byte. Ten
    // octaves would make 132, which would wrap to -124.
    EXPECT_EQ(staff->transposition, 120) << "twelve semitones and nine octaves, never wrapped";
    EXPECT_EQ(static_cast<std::int8_t>(staff->timbres[3][Staff::kTimbreTransposition]), 120);

    // Reopened, the record shows its octaves; Cancel of 857 keeps them.
    std::string shownOctaves;
    // Only the inner dialog is cancelled. The outer OK still returns 1 and writes back a record
    // whose transposition is unchanged.
    EXPECT_EQ(Manage(1, {OpenBy(1209), [&](win::HWND d) { shownOctaves = ItemText(d, 1152); },
                         dialog_script::TypeInto(1152, "2"), Cancel(), Ok()}),
              1);
    EXPECT_EQ(staff->transposition, 120);
    EXPECT_EQ(shownOctaves, "9");
}

TEST_F(StaffManagementTest, HideChoicesCoverTheChosenRange)
{
    MakeScore(3);
    // Two pages of two systems are needed to tell the end of the page from the end of the score.
    // The assertions below confirm that systems 0 and 2 lie on different pages.
    ASSERT_EQ(AppendPage(document_, view_), 1);
    const std::vector<ScoreSystem*> systems = Systems();
    ASSERT_GE(systems.size(), 4u);
    ASSERT_NE(systems[2]->page, systems[0]->page);

    // 1215 extends the choice from this system to the end of its page, and 1217 repeats it on the
    // following pages. With 1217 alone, the system at the same place on each page is hidden, which
    // gives systems 0 and 2.
    const struct
    {
        const char* name;
        std::vector<int> range;
        std::vector<bool> hidden;
    } cases[] = {
        {"this system only", {}, {true, false, false, false}},
        {"system to end of page", {1215}, {true, true, false, false}},
        {"system only, page to end", {1217}, {true, false, true, false}},
        {"both to the end", {1215, 1217}, {true, true, true, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cases share one score, so the flags left by the previous case are cleared first.
        // Staff flags are indexed from 1, like the staves.
        for (ScoreSystem* s : systems)
            for (int staff = 1; staff <= 3; ++staff)
                s->staffFlags[staff] = 0;
        std::vector<dialog_script::Step> steps;
        for (int id : c.range)
            steps.push_back(ClickBox(id));
        steps.push_back(ClickBox(1204));
        steps.push_back(ClickBox(1203));
        steps.push_back(Ok());
        EXPECT_EQ(Manage(2, steps), 1);
        for (std::size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            // Staff 2 is the one managed, and its hidden and clef flags must follow the same
            // range. Staff 1 is checked as well, to show that its neighbour is untouched.
            EXPECT_EQ(systems[i]->IsStaffHidden(2), c.hidden[i]);
            EXPECT_EQ((systems[i]->staffFlags[2] & StaffHideBit::Clef) != 0, c.hidden[i]);
            EXPECT_FALSE(systems[i]->IsStaffHidden(1));
        }
    }
}

TEST_F(StaffManagementTest, HidingTheLastShownStaffIsRefusedAndStaffOneComesBack)
{
    MakeScore(2);
    ScoreSystem* system = Systems()[0];
    // Set directly in the record, which leaves staff 1 as the only shown staff before the dialog
    // opens.
    system->staffFlags[2] |= ScoreSystem::kHiddenStaff;
    // Starts as true, so the test fails if the step that reads the box never runs.
    bool checked = true;
    EXPECT_EQ(Manage(1, {ClickBox(1204),
                         [&](win::HWND d) { checked = win::IsDlgButtonChecked(d, 1204) != 0; },
                         Ok()}),
              1);
    EXPECT_FALSE(checked) << "the only shown staff stays";
    EXPECT_FALSE(system->IsStaffHidden(1));

    // Every staff hidden by other means: staff 1 is shown after the dialog.
    system->staffFlags[1] |= ScoreSystem::kHiddenStaff;
    // Staff 1 is brought back even though the dialog is cancelled. Staff 2 stays hidden, since one
    // shown staff is enough.
    EXPECT_EQ(Manage(1, {Cancel()}), 0);
    EXPECT_FALSE(system->IsStaffHidden(1));
    EXPECT_TRUE(system->IsStaffHidden(2));
}

TEST_F(StaffManagementTest, UnhideModeShowsTheChosenOrEveryStaff)
{
    MakeScore(3);
    ScoreSystem* system = Systems()[0];
    // Assigns the flags instead of adding to them, so each round starts from the same state
    // whatever the previous one left.
    const auto hideTwoAndThree = [&]
    {
        system->staffFlags[2] = ScoreSystem::kHiddenStaff | StaffHideBit::Clef;
        system->staffFlags[3] = ScoreSystem::kHiddenStaff;
    };
    hideTwoAndThree();
    std::string name, number;
    std::vector<std::string> listed;
    bool transposeEnabled = true;
    // 1206 opens the unhide dialog, whose list is read before a choice is made. 1205 switches from
    // all staves to a single one. List positions count from 0 over the hidden staves only, so
    // position 1 is staff 3.
    const int result = Manage(
        1, {OpenBy(1206),
            [&](win::HWND d)
            {
                const int n = static_cast<int>(
                    win::SendDlgItemMessage(d, 1202, win::CB_GETCOUNT, 0, 0));
                for (int i = 0; i < n; ++i)
                {
                    char text[256] = {};
                    win::SendDlgItemMessage(d, 1202, win::CB_GETLBTEXT, i,
                                            reinterpret_cast<win::LPARAM>(text));
                    listed.push_back(text);
                }
            },
            ClickBox(1205),
            [](win::HWND d) { win::SendDlgItemMessage(d, 1202, win::CB_SETCURSEL, 1, 0); }, Ok(),
            [&](win::HWND d)
            {
                name = ItemText(d, 1104);
                number = ItemText(d, 1103);
                transposeEnabled = win::IsWindowEnabled(win::GetDlgItem(d, 1209)) != 0;
            },
            Ok()});
    EXPECT_EQ(result, 1);
    std::vector<std::string> hiddenNames;
    for (int s : {2, 3})
        hiddenNames.push_back(document_->StaffAt(s)->DisplayName());
    EXPECT_EQ(listed, hiddenNames);
    EXPECT_EQ(name, "Unhide Staff");
    EXPECT_EQ(number, "Staff  3");
    EXPECT_FALSE(transposeEnabled);
    EXPECT_FALSE(system->IsStaffHidden(3));
    EXPECT_TRUE(system->IsStaffHidden(2)) << "only the chosen staff";

    hideTwoAndThree();
    // OK without touching 1205 takes the preset choice, which is all hidden staves.
    EXPECT_EQ(Manage(1, {OpenBy(1206), Ok(),
                         [&](win::HWND d) { number = ItemText(d, 1103); }, Ok()}),
              1);
    EXPECT_EQ(number, "All");
    EXPECT_FALSE(system->IsStaffHidden(2));
    EXPECT_FALSE(system->IsStaffHidden(3));

    // Cancel of the unhide dialog leaves 851 as it was.
    hideTwoAndThree();
    EXPECT_EQ(Manage(1, {OpenBy(1206), Cancel(),
                         [&](win::HWND d) { name = ItemText(d, 1104); }, Ok()}),
              1);
    EXPECT_NE(name, "Unhide Staff");
    EXPECT_TRUE(system->IsStaffHidden(2));
}

// Logs like AnswerManagementBox but agrees to a question, for tests that need the offered change
// to go ahead.
int AnswerYes(const win::MessageBoxRequest& request, void* context)
{
    static_cast<ManagementBoxLog*>(context)->texts.push_back(request.text);
    return win::IDYES;
}

TEST_F(StaffManagementTest, MidiSetupButtonEditsTheWorkingRecordUntilOk)
{
    MakeScore(2);
    Staff* staff = document_->StaffAt(2);
    // A known start value, different from each velocity typed below, so a write that comes too
    // early shows up.
    staff->baseVelocity = 64;
    // 831 opens over the edited staff; its OK reaches the staff only with
    // the OK of Staff Management.
    std::string heading;
    int velocityAfterMidiOk = -1;
    // The staff is read between the two OKs. It must still hold 64 there, because the typed 100 is
    // only in the working record.
    EXPECT_EQ(Manage(2, {OpenBy(1111), [&](win::HWND d) { heading = ItemText(d, 1154); },
                         dialog_script::TypeInto(1164, "100"), Ok(),
                         [&](win::HWND) { velocityAfterMidiOk = staff->baseVelocity; }, Ok()}),
              1);
    EXPECT_EQ(heading, "Staff  2");
    EXPECT_EQ(velocityAfterMidiOk, 64);
    EXPECT_EQ(staff->baseVelocity, 100);

    // Cancel of Staff Management drops what 831 did.
    EXPECT_EQ(Manage(2, {OpenBy(1111), dialog_script::TypeInto(1164, "90"), Ok(), Cancel()}), 0);
    // Still the 100 committed in the first round; the 90 went away with the working record.
    EXPECT_EQ(staff->baseVelocity, 100);
    // Cancel of 831 puts the working record back.
    EXPECT_EQ(Manage(2, {OpenBy(1111), dialog_script::TypeInto(1164, "30"), Cancel(), Ok()}), 1);
    EXPECT_EQ(staff->baseVelocity, 100);
}

TEST_F(StaffManagementTest, PercussionTypeChosenInsideKeepsItsLinesAndClefAtOk)
{
    MakeScore(2);
    Staff* staff = document_->StaffAt(1);
    // The test needs a staff that starts with five lines; otherwise the single line found later
    // would prove nothing.
    ASSERT_EQ(staff->LineCount(), 5);
    win::SetMessageBoxHandler(AnswerYes, &boxes_);
    SetStaffSetupSetting(view_, 1);
    std::string linesShown;
    // The line field is read after the inner dialog has closed and before the outer OK. Had it
    // still shown 5, that OK could have written 5 over the new count.
    EXPECT_EQ(Manage(1, {OpenBy(1111), ClickBox(3474), Ok(),
                         [&](win::HWND d) { linesShown = ItemText(d, 1220); }, Ok()}),
              1);
    EXPECT_EQ(linesShown, "1") << "Staff Management shows the lines the type set";
    EXPECT_EQ(staff->LineCount(), 1);
    // Measures are numbered from 1, and each one must carry the new clef. The null check is fatal
    // because the cell is used right after it.
    for (int m = 1; m <= document_->measureCount; ++m)
    {
        const StaffMeasure* cell = staff->MeasureAt(m);
        ASSERT_NE(cell, nullptr) << m;
        EXPECT_EQ(cell->Clef(), 15) << m;
    }
    for (const auto& voice : staff->timbres)
    {
        EXPECT_EQ(voice[Staff::kTimbreChannel], 9);
        EXPECT_EQ(voice[Staff::kTimbrePatch], 38);
    }
    EXPECT_FALSE(boxes_.texts.empty());
}

} // namespace

namespace
{

TEST_F(StaffManagementTest, DamagedSizeAndLinesShowClampedAndStepWithinRange)
{
    MakeScore(2);
    Staff* staff = document_->StaffAt(2);
    // Written straight into the record, since the dialog itself refuses a size above 100.
    staff->sizePercent = 200;
    // Clears only the line count, leaving the other bits of settingsB as they are. The resulting 0
    // is what the dialog shows as 5.
    staff->settingsB = static_cast<std::uint16_t>(staff->settingsB & ~Staff::kLineCountMask);
    std::string size, lines, stepped;
    // Imitates the arrows by sending the scroll message they would send, with control 1219 as its
    // source.
    const auto arrows = [](win::HWND d, int request)
    {
        win::SendMessage(d, win::WM_VSCROLL, static_cast<win::WPARAM>(request),
                         reinterpret_cast<win::LPARAM>(win::GetDlgItem(d, 1219)));
    };
    EXPECT_EQ(Manage(2, {[&](win::HWND d)
                         {
                             size = ItemText(d, 2132);
                             lines = ItemText(d, 1220);
                         },
                         Cancel()}),
              0);
    EXPECT_EQ(size, "100");
    EXPECT_EQ(lines, "5");
    EXPECT_EQ(staff->sizePercent, 200) << "Cancel changes nothing";

    // From 14 the first step reaches 15 and the second has no effect. 15 is also the largest count
    // the four bits in the record can hold.
    EXPECT_EQ(Manage(2, {dialog_script::TypeInto(1220, "14"),
                         [&](win::HWND d)
                         {
                             arrows(d, win::SB_LINEUP);
                             arrows(d, win::SB_LINEUP);
                             stepped = ItemText(d, 1220);
                         },
                         Ok()}),
              1);
    EXPECT_EQ(stepped, "15") << "the arrows stop at 15";
    // The size field was not touched, yet OK replaces the damaged 200: the field showed 100, and
    // 100 is stored as 0.
    EXPECT_EQ(staff->sizePercent, 0);
    EXPECT_EQ(staff->LineCount(), 15);
}

} // namespace
