/*
 * Drives the lock-measures dialog and the measurement-display dialog through scripted keystrokes
 * and checks the result code, the lock bits, the change count and the message boxes. The fixture
 * builds a six-measure score, and each test queues its steps with RunWhenTheDialogOpens before it
 * calls the dialog function, since the steps act on the dialog while that call runs. Locks are
 * written and read as six-character strings, so a case reads as a before and after picture. The
 * globals and handlers that SetUp changes are put back in TearDown, because they are shared
 * between tests.
 */
#include "shell/MeasureLockDialogs.h"

#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/MeasureColumn.h"
#include "model/MeasureCount.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ScoreDocument.h"
#include "model/UndoRecord.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/Options.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace measure_lock_dialogs_test
{

namespace
{
using namespace dialog_script;

// Stands in for the real message box: it stores the text and answers OK at once, so a script is
// never held up by a box. The context must be the address of a vector of strings that outlives the
// handler.
int RecordBox(const win::MessageBoxRequest& request, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(request.text);
    return win::IDOK;
}

// Key presses go to the control with the focus, so the focus is moved first; Space then checks a
// radio button. The id is captured by value because the step runs after Click has returned.
Step Click(int id)
{
    return [id](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, id));
        win::test::KeyPress(win::VK_SPACE);
    };
}

Step PressOk()
{
    return [](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, win::IDOK));
        win::test::KeyPress(win::VK_RETURN);
    };
}

std::string Text(win::HWND dialog, int id)
{
    // Longer text is cut to 63 characters plus the terminator. The zero fill leaves an empty
    // string if nothing is written.
    char text[64] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Six measures numbered 1, 2, 3 (a rest standing for 3 to 5), 6, 7, 8.
class MeasureDialogs : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        gEditingDefaults = 1; // no key and time set-up
        PrepareNewScoreSettings();
        // Three measures per system times two systems per page gives the six measures asserted
        // below, on which every six-character lock string depends.
        gEditDocumentSettings.newStaffCount = 1;
        gEditDocumentSettings.measuresPerSystem = 3;
        gEditDocumentSettings.systemsPerPage = 2;
        view_ = NewScore(nullptr);
        ASSERT_NE(view_, nullptr);
        document_ = view_->document;
        ASSERT_EQ(document_->settings.measureCount, 6);
        const int numbers[] = {1, 2, 3, 6, 7, 8};
        // Measure indexes start at 1 and the array at 0. The numbers skip from 3 to 6 because
        // measure 3 also stands for 4 and 5, which its extraMeasures of 2 expresses.
        for (int i = 1; i <= 6; ++i)
            ColumnAt(document_, i)->displayedNumber = static_cast<std::uint16_t>(numbers[i - 1]);
        ColumnAt(document_, 3)->extraMeasures = 2;
        // Comes after the edits to the columns, so that the tests start from a change count of
        // zero.
        ClearDocumentModified(document_);
        win::SetMessageBoxHandler(RecordBox, &boxes_);
    }
    void TearDown() override
    {
        CloseViewWindow(view_);
        gEditingDefaults = 0;
        // Steps that a failed test left unused would otherwise be played into the next test's
        // dialog.
        gSteps.clear();
        // The handler holds the address of boxes_, which dies with the fixture, so it is removed
        // here.
        win::SetMessageBoxHandler(nullptr, nullptr);
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }

    // "L" for a locked measure, "-" for an unlocked one; other lock bits
    // are set on every measure and must survive.
    void SetLocks(const std::string& locks)
    {
        // Each byte gets 0x01 as the bystander bit and 0x80 as the lock: "L" gives 0x81 and "-"
        // gives 0x01.
        for (int i = 1; i <= 6; ++i)
            ColumnAt(document_, i)->lockByte =
                static_cast<std::uint8_t>(0x01 | (locks[static_cast<std::size_t>(i - 1)] == 'L' ? 0x80 : 0));
    }
    // Reads the bytes back in the form SetLocks takes. A measure that lost the 0x01 bit shows as
    // "?", so a dialog that overwrote the whole byte fails the string comparison.
    std::string Locks()
    {
        std::string locks;
        for (int i = 1; i <= 6; ++i)
        {
            const std::uint8_t byte = ColumnAt(document_, i)->lockByte;
            locks += (byte & 0x01) ? ((byte & 0x80) ? 'L' : '-') : '?';
        }
        return locks;
    }

    ScoreView* view_ = nullptr;
    ScoreDocument* document_ = nullptr;
    std::vector<std::string> boxes_;
};

TEST_F(MeasureDialogs, LockDialogOpensOnTheCurrentMeasureAndItsLockedRun)
{
    struct Case
    {
        int current;
        const char* locks;
        int checked;
        const char* from;
        const char* to;
    };
    // An unlocked current measure offers itself for locking; a locked one offers its run for
    // unlocking. With "-LLL--" and measure 2, the run covers indexes 2 to 4, shown as 2 to 6
    // because the fourth measure carries number 6. Indexes 0 and 9 lie outside the score and fall
    // back to measure 1.
    const Case cases[] = {
        {2, "------", IDC_LOCK_MEASURES_LOCK_MEASURE_RANGE, "2", "2"},
        {2, "-LLL--", IDC_LOCK_MEASURES_UNLOCK_MEASURE_RANGE, "2", "6"},
        {5, "----LL", IDC_LOCK_MEASURES_UNLOCK_MEASURE_RANGE, "7", "8"},
        {0, "------", IDC_LOCK_MEASURES_LOCK_MEASURE_RANGE, "1", "1"},
        {9, "L-----", IDC_LOCK_MEASURES_UNLOCK_MEASURE_RANGE, "1", "1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.current);
        SetLocks(c.locks);
        view_->location.measureIndex = c.current;
        int checked = 0;
        std::string from, to;
        RunWhenTheDialogOpens({[&](win::HWND dialog) {
                                   for (int id : {IDC_LOCK_MEASURES_LOCK_MEASURE_RANGE,
                                                  IDC_LOCK_MEASURES_UNLOCK_MEASURE_RANGE,
                                                  IDC_LOCK_MEASURES_LOCK_ALL_MEASURES,
                                                  IDC_LOCK_MEASURES_UNLOCK_ALL_MEASURES})
                                       if (win::IsDlgButtonChecked(dialog, id) == win::BST_CHECKED)
                                           checked = id;
                                   from = Text(dialog, IDC_LOCK_MEASURES_FROM_3331);
                                   to = Text(dialog, IDC_LOCK_MEASURES_TO_3333);
                               },
                               Press(win::VK_ESCAPE)});
        // Escape ends the dialog with 2, and neither the locks nor the change count may have
        // moved.
        EXPECT_EQ(RunLockMeasuresDialog(view_, nullptr), 2);
        EXPECT_EQ(checked, c.checked);
        EXPECT_EQ(from, c.from);
        EXPECT_EQ(to, c.to);
        EXPECT_EQ(Locks(), c.locks);
        EXPECT_EQ(document_->pool->changeCount, 0u);
    }
}

TEST_F(MeasureDialogs, LockDialogChangesTheResolvedRange)
{
    struct Case
    {
        const char* name;
        const char* before;
        std::vector<Step> steps;
        // 1 when OK closes the dialog, 2 when Escape does. The out-of-range cases need a final
        // Escape because the refused OK leaves the dialog open.
        int result;
        const char* after;
        bool outOfRange;
        // Every measure of the range was already as asked.
        bool unchanged = false;
    };
    // Typed numbers are displayed numbers, not indexes. Unlocking 3 to 7 touches indexes 3 to 5,
    // so "LLLLLL" becomes "LL---L". Cases that type no numbers work from what the dialog proposes
    // for measure 2.
    const std::vector<Case> cases = {
        {"the current measure alone", "------", {PressOk()}, 1, "-L----", false},
        // 4 lies in the rest of measure 3.
        {"numbers inside a rest",
         "------",
         {TypeInto(IDC_LOCK_MEASURES_FROM_3331, "4"), TypeInto(IDC_LOCK_MEASURES_TO_3333, "6"), PressOk()},
         1, "--LL--", false},
        {"unlock a range", "LLLLLL",
         {Click(IDC_LOCK_MEASURES_UNLOCK_MEASURE_RANGE), TypeInto(IDC_LOCK_MEASURES_FROM_3331, "3"),
          TypeInto(IDC_LOCK_MEASURES_TO_3333, "7"), PressOk()},
         1, "LL---L", false},
        {"lock all, whatever the fields hold", "L-----",
         {TypeInto(IDC_LOCK_MEASURES_FROM_3331, "99"), Click(IDC_LOCK_MEASURES_LOCK_ALL_MEASURES), PressOk()},
         1, "LLLLLL", false},
        {"unlock all", "L-L-LL", {Click(IDC_LOCK_MEASURES_UNLOCK_ALL_MEASURES), PressOk()}, 1, "------", false},
        // A To past the last number stops at the last measure.
        {"a To in no measure", "------",
         {TypeInto(IDC_LOCK_MEASURES_FROM_3331, "7"), TypeInto(IDC_LOCK_MEASURES_TO_3333, "40"), PressOk()},
         1, "----LL", false},
        // Neither number in a measure: the message, and nothing recorded.
        {"From and To in no measure", "------",
         {TypeInto(IDC_LOCK_MEASURES_FROM_3331, "30"), TypeInto(IDC_LOCK_MEASURES_TO_3333, "40"), PressOk(),
          Press(win::VK_ESCAPE)},
         2, "------", true},
        {"From after To", "------",
         {TypeInto(IDC_LOCK_MEASURES_FROM_3331, "7"), TypeInto(IDC_LOCK_MEASURES_TO_3333, "2"), PressOk(),
          Press(win::VK_ESCAPE)},
         2, "------", true},
        {"lock a locked range", "-LLL--", {Click(IDC_LOCK_MEASURES_LOCK_MEASURE_RANGE), PressOk()}, 1,
         "-LLL--", false, true},
        {"lock all when all are locked", "LLLLLL", {Click(IDC_LOCK_MEASURES_LOCK_ALL_MEASURES), PressOk()}, 1,
         "LLLLLL", false, true},
        {"unlock an unlocked range", "L-----",
         {Click(IDC_LOCK_MEASURES_UNLOCK_MEASURE_RANGE), TypeInto(IDC_LOCK_MEASURES_FROM_3331, "2"),
          TypeInto(IDC_LOCK_MEASURES_TO_3333, "8"), PressOk()},
         1, "L-----", false, true},
        {"unlock all when none is locked", "------", {Click(IDC_LOCK_MEASURES_UNLOCK_ALL_MEASURES), PressOk()},
         1, "------", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetLocks(c.before);
        // The document is shared by the cases, so the count and the recorded boxes are cleared to
        // judge each case alone.
        ClearDocumentModified(document_);
        boxes_.clear();
        view_->location.measureIndex = 2;
        RunWhenTheDialogOpens(c.steps);
        EXPECT_EQ(RunLockMeasuresDialog(view_, nullptr), c.result);
        EXPECT_EQ(Locks(), c.after);
        // The document counts as changed only if the range was accepted and at least one lock
        // really flipped; OK on a range already in the wanted state still returns 1.
        EXPECT_EQ(document_->pool->changeCount != 0, !c.outOfRange && !c.unchanged);
        EXPECT_EQ(boxes_, c.outOfRange ? std::vector<std::string>{"From/To out of range"}
                                       : std::vector<std::string>{});
    }
}

TEST_F(MeasureDialogs, NumbersResolveToTheFirstMeasureCarryingThem)
{
    // Numbering restarted at measure 5: 1, 2, 3-5, 6, 1, 2.
    ColumnAt(document_, 5)->displayedNumber = 1;
    ColumnAt(document_, 6)->displayedNumber = 2;
    // The first match wins, so 1 gives index 1 and not 5. Number 5 gives 3, as the rest covers 3
    // to 5. A number that no measure carries, 0 included, gives 7, one past the last index.
    const struct
    {
        unsigned number;
        int index;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 3}, {6, 4}, {7, 7}, {0, 7}, {65535, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(MeasureIndexOfNumber(document_, c.number), c.index) << c.number;
}

TEST_F(MeasureDialogs, WithoutAViewBothDialogsEndAtOnce)
{
    SetLocks("------");
    gUserUnits = 0;
    // A null view gives the same 2 as a cancelled dialog, with no steps queued to close one.
    EXPECT_EQ(RunLockMeasuresDialog(nullptr, nullptr), 2);
    EXPECT_EQ(RunMeasurementDisplayDialog(nullptr), 2);
    EXPECT_EQ(Locks(), "------");
    EXPECT_EQ(gUserUnits, 0);
    EXPECT_EQ(document_->pool->changeCount, 0u);
}

// The change is one undo step: Undo gives every lock byte back.
TEST_F(MeasureDialogs, UndoRestoresTheLocks)
{
    SetLocks("L-L---");
    // Recorded after SetLocks, so that the state Undo returns to holds "L-L---".
    RecordUndoStep(document_);
    view_->location.measureIndex = 1;
    RunWhenTheDialogOpens({Click(IDC_LOCK_MEASURES_LOCK_ALL_MEASURES), PressOk()});
    ASSERT_EQ(RunLockMeasuresDialog(view_, nullptr), 1);
    ASSERT_EQ(Locks(), "LLLLLL");
    Undo(document_, view_, false);
    EXPECT_EQ(Locks(), "L-L---");
}

TEST_F(MeasureDialogs, LockAllDisablesTheRangeFields)
{
    // Both flags start at the opposite of the expected value, so a step that never ran makes the
    // test fail.
    bool enabledAfterAll = true, enabledAfterRange = false;
    RunWhenTheDialogOpens({Click(IDC_LOCK_MEASURES_LOCK_ALL_MEASURES),
                           [&](win::HWND dialog) {
                               enabledAfterAll = win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_LOCK_MEASURES_TO_3333));
                           },
                           Click(IDC_LOCK_MEASURES_UNLOCK_MEASURE_RANGE),
                           [&](win::HWND dialog) {
                               enabledAfterRange =
                                   win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_LOCK_MEASURES_FROM_3331));
                           },
                           Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunLockMeasuresDialog(view_, nullptr), 2);
    EXPECT_FALSE(enabledAfterAll);
    EXPECT_TRUE(enabledAfterRange);
}

TEST_F(MeasureDialogs, MeasurementDisplayMarksTheSystemUnitsAndStoresTheChoice)
{
    struct Case
    {
        std::uint8_t system, user;
        std::vector<Step> steps;
        const char *inches, *metric;
        std::uint8_t after;
        bool repainted;
    };
    // 0 is inches and 1 is metric. The asterisk follows the system setting, while the checked
    // button follows the user's. A repaint is expected only when OK stores a different unit: the
    // second case confirms 0 over 0, and the third drops its click on Escape.
    const std::vector<Case> cases = {
        {0, 0, {Click(IDC_MEASUREMENT_DISPLAY_METRIC), PressOk()}, "English (Inches) *", "Metric", 1, true},
        {1, 0, {PressOk()}, "English (Inches)", "Metric *", 0, false},
        {1, 1, {Click(IDC_MEASUREMENT_DISPLAY_ENGLISH_INCHES), Press(win::VK_ESCAPE)}, "English (Inches)",
         "Metric *", 1, false},
    };
    for (const Case& c : cases)
    {
        gSystemUnits = c.system;
        gUserUnits = c.user;
        // Clears the repaint request left by the previous case, which would otherwise look like
        // one from this case.
        view_->pendingInvalid = win::RECT{};
        std::string inches, metric;
        bool inchesChecked = false;
        // This reading step goes ahead of the case's own steps, so it sees the dialog as it
        // opened, before a click moves the check mark.
        std::vector<Step> steps = {[&](win::HWND dialog) {
            inches = Text(dialog, IDC_MEASUREMENT_DISPLAY_ENGLISH_INCHES);
            metric = Text(dialog, IDC_MEASUREMENT_DISPLAY_METRIC);
            inchesChecked =
                win::IsDlgButtonChecked(dialog, IDC_MEASUREMENT_DISPLAY_ENGLISH_INCHES) == win::BST_CHECKED;
        }};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        RunWhenTheDialogOpens(steps);
        RunMeasurementDisplayDialog(view_);
        EXPECT_EQ(inches, c.inches);
        EXPECT_EQ(metric, c.metric);
        EXPECT_EQ(inchesChecked, c.user == 0);
        EXPECT_EQ(gUserUnits, c.after);
        EXPECT_EQ(ScoreView::WholeWindowInvalid(view_), c.repainted);
    }
    gSystemUnits = 0;
    gUserUnits = 0;
}

} // namespace

} // namespace measure_lock_dialogs_test
