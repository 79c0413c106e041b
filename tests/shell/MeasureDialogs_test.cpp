/*
 * Drives the dialogs for barlines, measure numbers and hidden or shown measure objects with
 * scripted steps, and checks what they leave in the score. A test builds a six-measure score with
 * MakeScore, places the view with StandAt and queues its steps; the dialog's Run function then
 * plays them and returns 1 after OK or 2 after Escape. The steps must be queued first, since Run
 * comes back when the dialog has closed. Pool images taken before and after show that a refusal
 * changes nothing and that undo restores the bytes. Two tests check the barline and width
 * arithmetic without a dialog.
 */
#include "shell/MeasureDialogs.h"

#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/ScoreSystem.h"
#include "model/Staff.h"
#include "model/StaffMeasure.h"
#include "model/UndoRecord.h"
#include "render/SelectionGrip.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/Options.h"
#include "tests/model/PoolImage.h"
#include "tests/model/VoiceBuilder.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/ContextMenu.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "view/ViewServices.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace measure_dialogs_test
{

namespace
{
using namespace dialog_script;

int RecordMeasureBox(const win::MessageBoxRequest& request, void* context)
{
    // The context is the fixture's boxes_, handed over in SetUp, so a test can compare the
    // messages in the order they came.
    static_cast<std::vector<std::string>*>(context)->push_back(request.text);
    return win::IDOK;
}

// Presses the button with the space bar after giving it the focus, so the dialog gets the click
// through its own key handling.
Step ClickButton(int id)
{
    return [id](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, id));
        win::test::KeyPress(win::VK_SPACE);
    };
}

// Moves the focus to OK first, so that Return does not press whichever button a former step left
// focused.
Step Ok()
{
    return [](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        win::test::KeyPress(win::VK_RETURN);
    };
}

Step Escape()
{
    return Press(win::VK_ESCAPE);
}

std::string ItemText(win::HWND dialog, int id)
{
    // The buffer starts as zeros, so an item without text gives an empty string; longer text is
    // cut at 95 characters.
    char text[96] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

bool IsChecked(win::HWND dialog, int id)
{
    return win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED;
}

bool IsEnabled(win::HWND dialog, int id)
{
    return win::IsWindowEnabled(win::GetDlgItem(dialog, id));
}

// Six measures, three to a system, two systems on the page, of a score
// with the given staff count; measures numbered 1 to 6.
class MeasureDialogsTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The windows are reset before the handler is set, and TearDown takes them down in the
        // opposite order, ending with the base fixture.
        win::test::ResetWindowing();
        win::SetMessageBoxHandler(RecordMeasureBox, &boxes_);
    }
    void TearDown() override
    {
        // A test that closes its own view sets view_ to null so that it is not closed again here.
        // One stopped early by an ASSERT leaves its view to this line.
        if (view_)
            CloseViewWindow(view_);
        // MakeScore changes these global settings, so they are put back for the tests that follow.
        gEditingDefaults = 0;
        // Steps left over from a dialog that never opened would otherwise play in the next test's
        // dialog.
        gSteps.clear();
        win::SetMessageBoxHandler(nullptr, nullptr);
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }

    // Builds a score through the program's own new-score path. It overwrites view_ and document_,
    // so a former view must be closed first.
    void MakeScore(int staves)
    {
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        gEditingDefaults = 1;
        PrepareNewScoreSettings();
        // These values must be set after PrepareNewScoreSettings has filled the settings and
        // before NewScore reads them.
        gEditDocumentSettings.newStaffCount = static_cast<std::uint8_t>(staves);
        gEditDocumentSettings.measuresPerSystem = 3;
        gEditDocumentSettings.systemsPerPage = 2;
        view_ = NewScore(nullptr);
        ASSERT_NE(view_, nullptr);
        document_ = view_->document;
        // Three measures to a system and two systems to the page make the six; measures 1 and 4
        // open a system, 3 and 6 close one.
        ASSERT_EQ(document_->measureCount, 6);
        ASSERT_EQ(document_->staffCount, staves);
        // Runs to the capacity and not to the six measures, so the spare columns get numbers too:
        // column 7 holds 7, which the renumbering test relies on.
        for (int i = 1; i < document_->measureCapacity; ++i)
            ColumnAt(document_, i)->displayedNumber = static_cast<std::uint16_t>(i);
        ClearDocumentModified(document_);
        // Marks the state that Undo returns to. A test that then writes fields directly and wants
        // them kept through Undo must record another step.
        RecordUndoStep(document_);
    }

    // The view on staff and measure, on the system and page showing it.
    void StandAt(int staff, int measure)
    {
        // The dialogs take their measure and staff from the view's location; the check below makes
        // sure that a system was found for it.
        SetViewLocation(view_, staff, measure);
        ASSERT_NE(view_->location.system, nullptr);
    }

    // Measures and staves count from 1. The lookup is made on each call, so a test holds no
    // pointer across a dialog, an undo or a new score.
    MeasureColumn* Column(int m) { return ColumnAt(document_, m); }
    StaffMeasure* Cell(int s, int m) { return StaffMeasureAt(document_, s, m); }

    ScoreView* view_ = nullptr;
    // Set along with view_ in MakeScore but not cleared when a test closes the view, so it is to
    // be used again only after the next MakeScore.
    ScoreDocument* document_ = nullptr;
    std::vector<std::string> boxes_;
};

// The byte holds two codes: the high nibble for what starts at the barline and the low one for
// what ends there. Code 7, both repeats, takes the low nibble; when the other side is rewritten it
// splits into an end repeat, 6, and a start repeat, 5.
TEST(BarlineByte, KindsAtEachPlaceOfTheSystem)
{
    struct Case
    {
        const char* name;
        // Decides the nibble the code goes to: an opening barline writes the start, inner and
        // closing ones write the end.
        BarlinePlace place;
        std::uint8_t old;
        int code;
        // Matters for both repeats at an opening: measure 1 has nothing before it to repeat, so it
        // gets the start alone, 0x50, where measure 5 gets 0x07.
        int measure;
        std::uint8_t expected;
    };
    // Two rows traced: code 5 over an opening 0x07 splits the 7, leaving 6 as the end and 5 as the
    // start, so 0x56. Code 3 over a closing 0x07 keeps a start repeat and ends with 3, so 0x53.
    const Case cases[] = {
        {"both repeats opening measure 1", BarlinePlace::Opening, 0x00, 7, 1, 0x50},
        {"both repeats opening measure 5", BarlinePlace::Opening, 0x00, 7, 5, 0x07},
        {"opening kind keeps the end nibble", BarlinePlace::Opening, 0x03, 2, 4, 0x23},
        {"opening kind over both repeats ends a repeat", BarlinePlace::Opening, 0x07, 5, 4, 0x56},
        {"opening kind over a start of both", BarlinePlace::Opening, 0x70, 0, 4, 0x06},
        {"inner start repeat is an end code", BarlinePlace::Inner, 0x50, 5, 2, 0x05},
        {"inner kind clears the start", BarlinePlace::Inner, 0x63, 1, 2, 0x01},
        {"closing both repeats", BarlinePlace::Closing, 0x23, 7, 4, 0x07},
        {"closing kind keeps the start nibble", BarlinePlace::Closing, 0x20, 6, 4, 0x26},
        {"closing kind over both repeats starts a repeat", BarlinePlace::Closing, 0x07, 3, 4, 0x53},
        // A file may hold any nibble: it is carried, never used as an index.
        {"unknown nibbles", BarlinePlace::Opening, 0xFF, 1, 4, 0x1F},
        {"unknown nibbles closing", BarlinePlace::Closing, 0xEE, 8, 4, 0xE8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BarlineByteForKind(c.old, c.code, c.place, c.measure), c.expected);
    }
}

TEST(BarlineByte, WidthFollowsTheLengthWithinTheLayoutLimit)
{
    // The arguments are the width, the new length and the old one, with 128 ticks to a
    // thirty-second: 600 * 48 / 32 = 900, and the next line goes back. The third call would give
    // 30000 * 65504 / 512 = 3838125 and is held at 0x7FFF.
    EXPECT_EQ(ScaledMeasureWidth(600, 48 * 128, 32 * 128), 900);
    EXPECT_EQ(ScaledMeasureWidth(900, 32 * 128, 48 * 128), 600);
    // 16 bits would wrap this to a sliver.
    EXPECT_EQ(ScaledMeasureWidth(30000, 0xFFE0, 4 * 128), 0x7FFF);
    // An old length of 0 gives no proportion to follow, so the width stays and nothing is divided
    // by zero.
    EXPECT_EQ(ScaledMeasureWidth(700, 4096, 0), 700);
}

TEST_F(MeasureDialogsTest, BarlinesOpensOnTheResolvedKindAndPlace)
{
    struct Case
    {
        const char* name;
        int staves;
        int measure;
        std::uint8_t barline;
        bool locked;
        int checkedKind;
        bool leftOfStaffShown;
        // The controls that must be disabled. Just these are looked at, so another disabled
        // control would not fail the case.
        std::vector<int> disabledKinds;
        std::string caption;
    };
    // The cases differ in where the barline stands. Measure 1 is an opening, where kinds that end
    // something are not offered; measures 2 and 3 show the low nibble's kind, and a lock disables
    // the controls listed.
    const std::vector<Case> cases = {
        {"measure 1 of one staff", 1, 1, 0x00, false, IDC_BARLINES_SINGLE_BARLINE, true,
         {IDC_BARLINES_DOUBLE_BARLINES, IDC_BARLINES_END_SECTION, IDC_BARLINES_THICK_BARLINE,
          IDC_BARLINES_DOTTED_BARLINE, IDC_BARLINES_END_REPEAT},
         "Barline 1"},
        {"inner barline of two staves", 2, 2, 0x06, false, IDC_BARLINES_END_REPEAT, false, {}, "Barline 2"},
        {"locked inner barline", 2, 3, 0x04, true, IDC_BARLINES_THICK_BARLINE, false,
         {IDC_BARLINES_SINGLE_BARLINE, IDC_BARLINES_BOTH_REPEATS, IDC_BARLINES_MEASURE_LENGTH_32NDS,
          IDC_BARLINES_HIDE_BARLINE},
         "Barline 3 (Locked)"},
        // A code past the known kinds shows as a single barline.
        {"unknown code", 2, 2, 0x0C, false, IDC_BARLINES_SINGLE_BARLINE, false, {}, "Barline 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(c.staves);
        Column(c.measure)->barlineByte = c.barline;
        if (c.locked)
            Column(c.measure)->lockByte |= MeasureColumn::kLocked;
        StandAt(1, c.measure);
        // Filled by the step while the dialog is open and compared after it has closed, so a
        // failed check does not leave a dialog standing.
        int checked = 0;
        bool leftShown = false;
        std::vector<int> disabled;
        std::string caption, length;
        RunWhenTheDialogOpens({[&](win::HWND dialog) {
                                   // Relies on the kinds' ids following one another from the
                                   // single to the dotted barline.
                                   for (int id = IDC_BARLINES_SINGLE_BARLINE; id <= IDC_BARLINES_DOTTED_BARLINE; ++id)
                                       if (IsChecked(dialog, id))
                                           checked = id;
                                   leftShown = win::IsWindowVisible(
                                       win::GetDlgItem(dialog, IDC_BARLINES_HIDE_BAR_LEFT_OF_STAFF));
                                   // Collects the listed ids that are in fact disabled, in the
                                   // same order, so the two lists are equal when all of them are.
                                   for (int id : c.disabledKinds)
                                       if (!IsEnabled(dialog, id))
                                           disabled.push_back(id);
                                   caption = ItemText(dialog, IDC_BARLINES_TEXT1106);
                                   length = ItemText(dialog, IDC_BARLINES_MEASURE_LENGTH_32NDS);
                               },
                               Escape()});
        EXPECT_EQ(RunBarlinesDialog(view_, nullptr), 2);
        EXPECT_EQ(checked, c.checkedKind);
        EXPECT_EQ(leftShown, c.leftOfStaffShown);
        EXPECT_EQ(disabled, c.disabledKinds);
        EXPECT_EQ(caption, c.caption);
        // The field counts thirty-seconds: a length of 4096 ticks / 128 is 32.
        EXPECT_EQ(length, "32");
        // The dialog shows 0x0C as a single barline, but leaving with Escape must not write that
        // reading back.
        EXPECT_EQ(Column(c.measure)->barlineByte, c.barline);
        EXPECT_EQ(document_->pool->changeCount, 0u);
        // Each case builds its own score; null tells TearDown that this view is already closed.
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(MeasureDialogsTest, BarlinesStoresTheKindAndUndoGivesTheBytesBack)
{
    struct Case
    {
        const char* name;
        int measure;
        int kind;
        std::uint8_t expected;
        // Expected repeatCount: 1 after a kind that holds an end repeat, 0 after a start repeat
        // alone. The kind clicked decides it, so measure 1 gets 1 though its byte keeps just the
        // start.
        std::uint8_t repeats;
    };
    // With three measures to a system, 1 and 4 open a system, 2 lies inside and 3 closes one. A
    // start repeat at measure 2 is therefore 5 in the low nibble, 0x05 and not 0x50.
    const Case cases[] = {
        {"both repeats at measure 1", 1, IDC_BARLINES_BOTH_REPEATS, 0x50, 1},
        {"both repeats opening measure 4", 4, IDC_BARLINES_BOTH_REPEATS, 0x07, 1},
        {"start repeat inside", 2, IDC_BARLINES_START_REPEAT, 0x05, 0},
        {"end repeat inside", 3, IDC_BARLINES_END_REPEAT, 0x06, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(1);
        StandAt(1, c.measure);
        // Taken after StandAt, so the comparison covers what the dialog and Undo do and not the
        // move of the view.
        const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
        RunWhenTheDialogOpens({ClickButton(c.kind), Ok()});
        ASSERT_EQ(RunBarlinesDialog(view_, nullptr), 1);
        EXPECT_EQ(Column(c.measure)->barlineByte, c.expected);
        EXPECT_EQ(Column(c.measure)->repeatCount, c.repeats);
        EXPECT_TRUE(boxes_.empty());
        Undo(document_, view_, false);
        // The whole pool is compared, so a byte changed beside the barline and not given back is
        // noticed too.
        EXPECT_TRUE(pool_image::HoldsImage(document_->pool, before));
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(MeasureDialogsTest, BarlinesHidingFlagsAndLeftOfStaff)
{
    MakeScore(1);
    StandAt(1, 1);
    // Starts from a known byte, because the check below compares the whole of it.
    Column(1)->flagByte = 0;
    RunWhenTheDialogOpens({ClickButton(IDC_BARLINES_HIDE_BARLINE), ClickButton(IDC_BARLINES_HIDE_BAR_LEFT_OF_STAFF),
                           ClickButton(IDC_BARLINES_HIDE_STAFF_LINES), Ok()});
    ASSERT_EQ(RunBarlinesDialog(view_, nullptr), 1);
    // Measure 1 opens its system: the opening barline's hidden bit.
    EXPECT_EQ(Column(1)->flagByte, 0x40 | 0x80);
    // Hidden staff lines are kept in lockByte; its 0x40 is not the 0x40 of flagByte, which hides
    // the opening barline.
    EXPECT_EQ(Column(1)->lockByte & 0x40, 0x40);

    // With two staves the left-of-staff box is hidden and OK clears the flag.
    CloseViewWindow(view_);
    MakeScore(2);
    // Set by hand, since with two staves the box that would set it is not shown.
    Column(2)->flagByte = 0x80;
    StandAt(1, 2);
    RunWhenTheDialogOpens({ClickButton(IDC_BARLINES_HIDE_BARLINE), Ok()});
    ASSERT_EQ(RunBarlinesDialog(view_, nullptr), 1);
    // Measure 2 lies inside its system, so the hidden bit is 0x02 and not the opening's 0x40. The
    // 0x80 set above is gone.
    EXPECT_EQ(Column(2)->flagByte, 0x02);
}

TEST_F(MeasureDialogsTest, BarlinesRefusesLengthsItCannotTake)
{
    struct Case
    {
        const char* name;
        const char* typed;
        const char* message;
        // What the field shows after the refusal: the least length that holds the notes when they
        // do not fit, otherwise the text as typed.
        const char* fieldAfter;
        // True unless a row says otherwise; with a note in the measure even 0 beats is refused for
        // the note's sake, with the other message.
        bool note = true;
    };
    const Case cases[] = {
        {"zero beats", "0", "Enter 1 or greater for Beats.", "0", false},
        {"an empty field", "", "Enter 1 or greater for Beats.", "", false},
        // Above the measure's own length less the system's plus 511.
        {"too many", "600", "Too many beats.", "600"},
        // A half note ending at tick 6144 needs 48 thirty-seconds.
        {"notes do not fit", "40", "Measure must be large enough to hold existing notes and rests.", "48"},
        {"zero beats under notes", "0", "Measure must be large enough to hold existing notes and rests.", "48"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(1);
        // 48 thirty-seconds are 6144 ticks, which makes room for a half note that starts at 4096.
        Column(2)->SetLength(48 * 128, 48 * 128);
        if (c.note)
        {
            ASSERT_NE(AppendNote(document_, Cell(1, 2), 0, {4096, kHalf}), nullptr);
        }
        StandAt(1, 2);
        // The list is kept between cases, so the former case's message must go before this one is
        // compared.
        boxes_.clear();
        const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
        std::string field;
        // The empty case sets the field's text directly, as there is nothing to type.
        const Step type = *c.typed ? TypeInto(IDC_BARLINES_MEASURE_LENGTH_32NDS, c.typed) : [](win::HWND dialog) {
            win::SetDlgItemText(dialog, IDC_BARLINES_MEASURE_LENGTH_32NDS, "");
        };
        // The third step reads the field after OK was refused, which works because the dialog
        // stays open; Escape then ends it with 2.
        RunWhenTheDialogOpens({type, Ok(),
                               [&](win::HWND dialog) { field = ItemText(dialog, IDC_BARLINES_MEASURE_LENGTH_32NDS); },
                               Escape()});
        EXPECT_EQ(RunBarlinesDialog(view_, nullptr), 2);
        EXPECT_EQ(boxes_, std::vector<std::string>{c.message});
        EXPECT_EQ(field, c.fieldAfter);
        EXPECT_TRUE(pool_image::HoldsImage(document_->pool, before));
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(MeasureDialogsTest, BarlinesLengthChangeWidensTheMeasureInProportion)
{
    MakeScore(1);
    StandAt(1, 2);
    // Equal lengths and widths at the start are what give the ratio below its meaning.
    ASSERT_EQ(Column(2)->length, 4096);
    ASSERT_EQ(Column(2)->width, Column(3)->width);
    RunWhenTheDialogOpens({TypeInto(IDC_BARLINES_MEASURE_LENGTH_32NDS, "48"), Ok()});
    ASSERT_EQ(RunBarlinesDialog(view_, nullptr), 1);
    EXPECT_EQ(Column(2)->length, 48 * 128);
    // The playing length follows the written one: 48 * 128 = 6144 in both, half as much again as
    // 4096.
    EXPECT_EQ(Column(2)->playingLength, 48 * 128);
    EXPECT_EQ(Column(3)->length, 4096);
    // The system is justified again, the lengthened measure kept half as
    // wide again as its neighbour.
    EXPECT_NEAR(2.0 * Column(2)->width, 3.0 * Column(3)->width, 12.0);
}

// Starts at measure 2 and counts on, adding the extra measures of a rest: 10, 11, then 11 + 1 + 3
// = 15. By default it stops at the next jump, 20; to the end of the piece it goes on with 16, 17
// and 18.
TEST_F(MeasureDialogsTest, SetMeasureNumberRenumbersTheChosenRange)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int result;
        // Measure 7 shows whether the renumbering reached past the piece's end: 18 if it did, its
        // own 7 if not.
        std::vector<int> numbers; // measures 1 to 7 (7 is a spare column)
        std::vector<std::string> boxes;
    };
    // Numbers 1, 2, 3 (a rest of three extra measures), 7, 20, 21.
    const std::vector<Case> cases = {
        {"up to next change",
         {TypeInto(IDC_SET_MEASURE_NUMBER_NEW_MEASURE_NUMBER, "10"), Ok()},
         1,
         {1, 10, 11, 15, 20, 21, 7},
         {}},
        {"to end of piece, spare columns too",
         {TypeInto(IDC_SET_MEASURE_NUMBER_NEW_MEASURE_NUMBER, "10"),
          ClickButton(IDC_SET_MEASURE_NUMBER_TO_END_OF_PIECE), Ok()},
         1,
         {1, 10, 11, 15, 16, 17, 18},
         {}},
        {"up to a measure number",
         {TypeInto(IDC_SET_MEASURE_NUMBER_NEW_MEASURE_NUMBER, "10"),
          ClickButton(IDC_SET_MEASURE_NUMBER_UP_TO_MEASURE_NUMBER), TypeInto(IDC_SET_MEASURE_NUMBER_EDIT2099, "5"),
          Ok()},
         1,
         {1, 10, 3, 7, 20, 21, 7},
         {}},
        {"a number in no measure",
         {ClickButton(IDC_SET_MEASURE_NUMBER_UP_TO_MEASURE_NUMBER), TypeInto(IDC_SET_MEASURE_NUMBER_EDIT2099, "50"),
          Ok(), Escape()},
         2,
         {1, 2, 3, 7, 20, 21, 7},
         {"Unable to find measure number 50."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(1);
        const int numbers[] = {1, 2, 3, 7, 20, 21};
        for (int i = 1; i <= 6; ++i)
            Column(i)->displayedNumber = static_cast<std::uint16_t>(numbers[i - 1]);
        // Measure 3 now stands for the numbers 3 to 6, so the 7 after it is no jump but the 20
        // after 7 is. The number 5 lies inside this rest, so a range up to 5 ends before measure
        // 3.
        Column(3)->extraMeasures = 3;
        RecordUndoStep(document_);
        StandAt(1, 2);
        boxes_.clear();
        std::string nextChange;
        // Reads the field before the case's steps type into it.
        std::vector<Step> steps = {[&](win::HWND dialog) {
            nextChange = ItemText(dialog, IDC_SET_MEASURE_NUMBER_EDIT2099);
        }};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        RunWhenTheDialogOpens(steps);
        EXPECT_EQ(RunSetMeasureNumberDialog(view_, nullptr), c.result);
        // The dialog opens with the number at which the count next jumps already filled in.
        EXPECT_EQ(nextChange, "20");
        std::vector<int> after;
        for (int i = 1; i <= 7; ++i)
            after.push_back(Column(i)->displayedNumber);
        EXPECT_EQ(after, c.numbers);
        EXPECT_EQ(boxes_, c.boxes);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(MeasureDialogsTest, SetMeasureNumberRefusesNumbersThatWouldWrap)
{
    MakeScore(1);
    StandAt(1, 1);
    const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
    // Throws away earlier beeps, so the one counted below comes from the refusal.
    win::test::TakeBeeps();
    RunWhenTheDialogOpens(
        {TypeInto(IDC_SET_MEASURE_NUMBER_NEW_MEASURE_NUMBER, "65535"),
         ClickButton(IDC_SET_MEASURE_NUMBER_TO_END_OF_PIECE), Ok(), Escape()});
    EXPECT_EQ(RunSetMeasureNumberDialog(view_, nullptr), 2);
    EXPECT_EQ(win::test::TakeBeeps().size(), 1u);
    // No measure may be renumbered before the refusal, so the pool must be unchanged to the byte.
    EXPECT_TRUE(pool_image::HoldsImage(document_->pool, before));
    EXPECT_EQ(Column(6)->displayedNumber, 6);
}

TEST_F(MeasureDialogsTest, HideMeasureObjectsSetsColumnBitsOnlyWhenEveryStaffAgrees)
{
    struct Case
    {
        const char* name;
        bool allStaves;
        // Bit 0x20 is kept on the measure before the chosen one, so it is looked for in column 1
        // and the other bits in column 2.
        std::uint8_t previousColumnFlags;
        std::uint8_t columnFlags;
        std::uint8_t staff2Hide;
    };
    // Staff 1 hides the same things in both cases. With one staff chosen, the second does not
    // agree and the column stays clear; with all staves the flags are copied to staff 2 and then
    // to the column.
    const Case cases[] = {
        {"this staff only", false, 0x00, 0x00, 0x00},
        {"all staves", true, 0x20, 0x09, 0x09},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(2);
        StandAt(1, 2);
        // Enabled whatever the measure starts: boxes already checked.
        Cell(1, 1)->hideFlags = 0x20;
        // These bits show as boxes already checked, and OK writes them back without a click.
        Cell(1, 2)->hideFlags = 0x09;
        // Gives the measure a note in its second voice, whose hidden, stem and sound marks are
        // checked after OK.
        NoteObject* aux = AppendNote(document_, Cell(1, 2), 1, {0, kQuarter});
        ASSERT_NE(aux, nullptr);
        // Recorded after the direct changes, so that Undo returns to this state and not to the
        // bare score from MakeScore.
        RecordUndoStep(document_);
        const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
        std::vector<Step> steps = {ClickButton(IDC_HIDE_MEASURE_OBJECTS_DN_STEMS),
                                   ClickButton(IDC_HIDE_MEASURE_OBJECTS_UP_STEMS_1215),
                                   ClickButton(IDC_HIDE_MEASURE_OBJECTS_MEASURE_NUMBER)};
        steps.push_back(ClickButton(c.allStaves ? IDC_HIDE_MEASURE_OBJECTS_ALL_STAVES_IN_SYSTEM
                                                : IDC_HIDE_MEASURE_OBJECTS_THIS_STAFF_ONLY));
        steps.push_back(Ok());
        RunWhenTheDialogOpens(steps);
        ASSERT_EQ(RunHideMeasureObjectsDialog(view_, nullptr), 1);
        EXPECT_EQ(Column(1)->flagByte & 0x20, c.previousColumnFlags);
        EXPECT_EQ(Column(2)->flagByte & 0x09, c.columnFlags);
        // The number belongs to the column and not to a staff, so it is hidden in both cases.
        EXPECT_EQ(Column(2)->lockByte & 0x01, 0x01);
        EXPECT_EQ(Cell(2, 2)->hideFlags & 0x09, c.staff2Hide);
        // The bit on the measure before follows the choice of staves as well.
        EXPECT_EQ(Cell(2, 1)->hideFlags & 0x20, c.allStaves ? 0x20 : 0x00);
        // Rest of voice 2 and aux notes of voice 1 hidden in the cell word.
        EXPECT_EQ(Cell(1, 2)->clefKey & 0xFC00, 0x4000 | 0x0400);
        EXPECT_EQ(aux->hidden, 1);
        EXPECT_EQ(aux->stemHidden, 1);
        EXPECT_EQ(aux->soundHidden, 1);
        // Measure 3 is outside "This measure only".
        EXPECT_EQ(Column(3)->lockByte & 0x01, 0);
        Undo(document_, view_, false);
        EXPECT_TRUE(pool_image::HoldsImage(document_->pool, before));
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// The range starts at measure 2 and does not reach back to 1, though they share a system. Going on
// to the page's end adds measure 4, the first of the next system, or all of 4 to 6 when the whole
// staff is chosen as well.
TEST_F(MeasureDialogsTest, HideMeasureObjectsWalksTheChosenRange)
{
    struct Case
    {
        const char* name;
        // Range buttons clicked before the measure number box; with none, the dialog's own choice
        // of this measure alone stands.
        std::vector<int> buttons;
        std::vector<int> hidden; // measures whose number is hidden after
    };
    const std::vector<Case> cases = {
        {"this measure", {}, {2}},
        {"all measures of the system", {IDC_HIDE_MEASURE_OBJECTS_ALL_MEASURES_IN_STAFF}, {2, 3}},
        {"first measures to the page end", {IDC_HIDE_MEASURE_OBJECTS_THIS_SYSTEM_TO_PAGE_END}, {2, 4}},
        {"everything to the page end",
         {IDC_HIDE_MEASURE_OBJECTS_ALL_MEASURES_IN_STAFF, IDC_HIDE_MEASURE_OBJECTS_THIS_SYSTEM_TO_PAGE_END},
         {2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(1);
        StandAt(1, 2);
        std::vector<Step> steps;
        for (int id : c.buttons)
            steps.push_back(ClickButton(id));
        steps.push_back(ClickButton(IDC_HIDE_MEASURE_OBJECTS_MEASURE_NUMBER));
        steps.push_back(Ok());
        RunWhenTheDialogOpens(steps);
        ASSERT_EQ(RunHideMeasureObjectsDialog(view_, nullptr), 1);
        std::vector<int> hidden;
        // Looks at all six measures, so one hidden outside the range fails the case too.
        for (int i = 1; i <= 6; ++i)
            if (Column(i)->lockByte & 0x01)
                hidden.push_back(i);
        EXPECT_EQ(hidden, c.hidden);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(MeasureDialogsTest, ShowMeasureObjectsClearsTheStavesOutsideTheRange)
{
    MakeScore(2);
    StandAt(1, 2);
    Cell(1, 2)->showFlags = 0x01;
    // Staff 2 starts with the three bits of 0x1C set, which this staff only must clear, and with
    // 0x01, which it must leave alone.
    Cell(2, 2)->showFlags = 0x1C | 0x01;
    RecordUndoStep(document_);
    const pool_image::PoolImage before = pool_image::ImageOf(document_->pool);
    RunWhenTheDialogOpens({ClickButton(IDC_SHOW_MEASURE_OBJECTS_CLEF),
                           ClickButton(IDC_SHOW_MEASURE_OBJECTS_TIME_SIGNATURE),
                           ClickButton(IDC_SHOW_MEASURE_OBJECTS_THIS_STAFF_ONLY), Ok()});
    ASSERT_EQ(RunShowMeasureObjectsDialog(view_, nullptr), 1);
    // The two boxes clicked add 0x04 and 0x10; the 0x08 between them stays clear, and the 0x01
    // from before is kept.
    EXPECT_EQ(Cell(1, 2)->showFlags, 0x01 | 0x04 | 0x10);
    EXPECT_EQ(Cell(2, 2)->showFlags, 0x01);
    EXPECT_EQ(Cell(2, 3)->showFlags & 0x1C, 0);
    Undo(document_, view_, false);
    EXPECT_TRUE(pool_image::HoldsImage(document_->pool, before));
}

// No steps are queued: with a null view the functions return 2, as Escape would, before any dialog
// opens.
TEST_F(MeasureDialogsTest, WithoutAViewEveryDialogEndsAtOnce)
{
    EXPECT_EQ(RunBarlinesDialog(nullptr, nullptr), 2);
    EXPECT_EQ(RunSetMeasureNumberDialog(nullptr, nullptr), 2);
    EXPECT_EQ(RunHideMeasureObjectsDialog(nullptr, nullptr), 2);
    EXPECT_EQ(RunShowMeasureObjectsDialog(nullptr, nullptr), 2);
}

TEST_F(MeasureDialogsTest, BarlinesOpensTheOtherDialogsOverItself)
{
    MakeScore(1);
    StandAt(1, 2);
    std::string innerCaption;
    // One queue serves both dialogs. After the click the steps go to the inner dialog until its OK
    // closes it, and the last Escape goes to Barlines.
    RunWhenTheDialogOpens({ClickButton(IDC_BARLINES_SET_MEASURE_NUMBER),
                           [&](win::HWND dialog) {
                               char text[64] = {};
                               win::GetWindowText(dialog, text, sizeof text);
                               innerCaption = text;
                           },
                           TypeInto(IDC_SET_MEASURE_NUMBER_NEW_MEASURE_NUMBER, "40"), Ok(), Escape()});
    // Barlines is cancelled, but the inner dialog's OK has already stored its numbers, so 40 and
    // 41 stay.
    EXPECT_EQ(RunBarlinesDialog(view_, nullptr), 2);
    EXPECT_EQ(innerCaption, "Set Measure Number");
    EXPECT_EQ(Column(2)->displayedNumber, 40);
    EXPECT_EQ(Column(3)->displayedNumber, 41);
}

TEST_F(MeasureDialogsTest, PopupCommandsOpenTheMeasureDialogs)
{
    MakeScore(1);
    StandAt(1, 2);
    // Stands in for the object under the mouse. It lives on this test's stack, so the view must
    // let go of it before the test returns.
    SelectionGrip grip{};
    view_->hoverHandle = &grip;
    for (int command : {42115, 42116})
    {
        SCOPED_TRACE(command);
        std::string caption;
        // Escape ends each dialog, so the second command finds the score as the first did.
        RunWhenTheDialogOpens({[&](win::HWND dialog) {
                                   char text[64] = {};
                                   win::GetWindowText(dialog, text, sizeof text);
                                   caption = text;
                               },
                               Escape()});
        DispatchContextCommand(view_, command);
        EXPECT_EQ(caption, command == 42115 ? "Set Measure Number" : "Hide Measure Objects");
    }
    // TearDown closes the view after the grip is gone, so the pointer is cleared here.
    view_->hoverHandle = nullptr;
}

TEST_F(MeasureDialogsTest, HideMeasureObjectsOffersOnlyChangesTheMeasureHas)
{
    // The order of the flags in each case: clef, key signature, key cancel, time signature.
    const int boxes[] = {IDC_HIDE_MEASURE_OBJECTS_CLEF_CHANGE, IDC_HIDE_MEASURE_OBJECTS_KEY_SIG_CHANGE,
                         IDC_HIDE_MEASURE_OBJECTS_KEY_CANCEL, IDC_HIDE_MEASURE_OBJECTS_TIME_SIG_CHANGE};
    struct Case
    {
        const char* name;
        std::uint8_t hide; // the cell's hide byte
        // The new score has no changes of its own, so a box can be enabled here just because its
        // hide bit is set: 0x08 for the key change, 0x01 for the cancel.
        std::vector<bool> enabled;
    };
    const std::vector<Case> cases = {
        {"no change, nothing hidden", 0x00, {false, false, false, false}},
        // A box already checked stays offered so that it can be cleared.
        {"key change hidden", 0x08, {false, true, false, false}},
        {"key cancel hidden", 0x01, {false, false, true, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeScore(1);
        Cell(1, 2)->hideFlags = c.hide;
        StandAt(1, 2);
        std::vector<bool> enabled;
        std::string caption;
        RunWhenTheDialogOpens({[&](win::HWND dialog) {
                                   for (int id : boxes)
                                       enabled.push_back(IsEnabled(dialog, id));
                                   caption = ItemText(dialog, IDC_HIDE_MEASURE_OBJECTS_TEXT1106);
                               },
                               Escape()});
        EXPECT_EQ(RunHideMeasureObjectsDialog(view_, nullptr), 2);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(caption, "Barline 2");
        // Looking and leaving with Escape must not rewrite the hide byte.
        EXPECT_EQ(Cell(1, 2)->hideFlags, c.hide);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(MeasureDialogsTest, BarlinesFollowsALockMadeFromIt)
{
    MakeScore(1);
    StandAt(1, 2);
    std::string caption;
    // Starts as true, so the check fails if the step that reads it never ran.
    bool kindEnabled = true;
    // The first OK answers the lock dialog that opens over Barlines; the step after it reads
    // Barlines again, which must have taken up the lock while open.
    RunWhenTheDialogOpens({ClickButton(IDC_BARLINES_LOCK_UNLOCK), Ok(),
                           [&](win::HWND dialog) {
                               caption = ItemText(dialog, IDC_BARLINES_TEXT1106);
                               kindEnabled = IsEnabled(dialog, IDC_BARLINES_DOUBLE_BARLINES);
                           },
                           Escape()});
    EXPECT_EQ(RunBarlinesDialog(view_, nullptr), 2);
    EXPECT_EQ(caption, "Barline 2 (Locked)");
    EXPECT_FALSE(kindEnabled);
    // The lock was stored by its own dialog, so it stays although Barlines ends with Escape.
    EXPECT_NE(Column(2)->lockByte & MeasureColumn::kLocked, 0);
}

} // namespace

} // namespace measure_dialogs_test
