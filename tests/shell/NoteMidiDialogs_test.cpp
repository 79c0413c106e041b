/*
 * Exercises the dialogs for key velocity, transposition, timbre, cross staff, attack and release
 * offsets and default durations. Queued steps type, click and send arrow messages while the dialog
 * function runs, and the test then looks at what was stored. Most results land in gNoteMidiValues,
 * which also carries values from one opening to the next; the default durations live in the
 * document and in the default settings. The fixture clears gNoteMidiValues and the marquee, so
 * tests don't depend on each other's input.
 */
#include "shell/NoteMidiDialogs.h"

#include "midi/PlaySettings.h"
#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ProgramSettings.h"
#include "model/ScoreDocument.h"
#include "notes/NoteSettingsDialog.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/MarqueeObject.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace note_midi_dialogs_test
{

namespace
{
using namespace dialog_script;

// Focuses the control and presses Space, which works for the OK button as well as for radio
// buttons and check boxes.
Step NoteDialogClick(int id)
{
    return [id](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, id));
        win::test::KeyPress(win::VK_SPACE);
    };
}

// A step of the arrows beside an edit (the scroll bar is the edit's id - 1).
Step Arrow(int edit, bool up)
{
    // Sends the dialog the message that a scroll bar sends its parent, with the bar's handle as
    // lParam. That handle tells the dialog which field to step.
    return [edit, up](win::HWND dialog) {
        win::SendMessage(dialog, win::WM_VSCROLL, up ? win::SB_LINEUP : win::SB_LINEDOWN,
                         reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, edit - 1)));
    };
}

std::string NoteDialogText(win::HWND dialog, int id)
{
    char text[64] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

class NoteMidiDialogs : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        // Raised only while the score is made, and lowered before the check below, so a failed
        // NewScore does not leave it set.
        gEditingDefaults = 1;
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = 1;
        view_ = NewScore(nullptr);
        gEditingDefaults = 0;
        ASSERT_NE(view_, nullptr);
        gNoteMidiValues = NoteMidiValues{};
        // TransposeStepsAndModes depends on this marquee being empty.
        gMarqueeRect = {};
    }
    void TearDown() override
    {
        CloseViewWindow(view_);
        gSteps.clear();
        gNoteMidiValues = NoteMidiValues{};
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }

    ScoreView* view_ = nullptr;
};

// The value of the first OK is shown at the next opening; Cancel keeps it.
TEST_F(NoteMidiDialogs, KeyVelocityKeepsItsValueBetweenOpenings)
{
    RunWhenTheDialogOpens({TypeInto(IDC_KEY_VELOCITY_EDIT1108, "-20"), NoteDialogClick(win::IDOK)});
    EXPECT_EQ(RunKeyVelocityDialog(view_), win::IDOK);
    EXPECT_EQ(gNoteMidiValues.velocity, -20);
    std::string shown, stepped;
    // The first step reads the field before anything is typed, so it sees what the earlier OK
    // stored. Stepping up from a typed 127 must leave 127, and Escape must then drop it.
    RunWhenTheDialogOpens({[&](win::HWND dialog) { shown = NoteDialogText(dialog, IDC_KEY_VELOCITY_EDIT1108); },
                           TypeInto(IDC_KEY_VELOCITY_EDIT1108, "127"), Arrow(IDC_KEY_VELOCITY_EDIT1108, true),
                           [&](win::HWND dialog) { stepped = NoteDialogText(dialog, IDC_KEY_VELOCITY_EDIT1108); },
                           Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunKeyVelocityDialog(view_), win::IDCANCEL);
    EXPECT_EQ(shown, "-20");
    EXPECT_EQ(stepped, "127") << "the arrows stop at 127";
    EXPECT_EQ(gNoteMidiValues.velocity, -20);
    // No steps are queued for this call, so nothing would close a dialog if one opened.
    EXPECT_EQ(RunKeyVelocityDialog(nullptr), win::IDCANCEL) << "no view: cancelled at once";
}

// An empty marquee leaves only staff degrees; the arrows stop at 32 and
// -32; OK stores the typed number as 8 bits.
TEST_F(NoteMidiDialogs, TransposeStepsAndModes)
{
    // From 31, two steps up give 32 and 32 again; from a typed -31, two steps down give -32 twice.
    // The second step of each pair is the one that tests the limit.
    gNoteMidiValues.transposeSteps = 31;
    gNoteMidiValues.transposeMode = 2;
    bool chromaticEnabled = true, degreesChecked = false;
    std::string up, down;
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               chromaticEnabled = win::IsWindowEnabled(win::GetDlgItem(
                                                      dialog, IDC_TRANSPOSE_NOTES_CHROMATIC_WHOLE_MEASURES)) != 0;
                               degreesChecked = win::IsDlgButtonChecked(
                                                    dialog, IDC_TRANSPOSE_NOTES_STAFF_DEGREES_SELECTED_NOTES) ==
                                                win::BST_CHECKED;
                           },
                           Arrow(IDC_TRANSPOSE_NOTES_STEPS_TO_MOVE, true), Arrow(IDC_TRANSPOSE_NOTES_STEPS_TO_MOVE, true),
                           [&](win::HWND dialog) { up = NoteDialogText(dialog, IDC_TRANSPOSE_NOTES_STEPS_TO_MOVE); },
                           TypeInto(IDC_TRANSPOSE_NOTES_STEPS_TO_MOVE, "-31"),
                           Arrow(IDC_TRANSPOSE_NOTES_STEPS_TO_MOVE, false), Arrow(IDC_TRANSPOSE_NOTES_STEPS_TO_MOVE, false),
                           [&](win::HWND dialog) { down = NoteDialogText(dialog, IDC_TRANSPOSE_NOTES_STEPS_TO_MOVE); },
                           NoteDialogClick(win::IDOK)});
    EXPECT_EQ(RunTransposeDialog(view_), win::IDOK);
    EXPECT_FALSE(chromaticEnabled);
    EXPECT_TRUE(degreesChecked);
    EXPECT_EQ(up, "32");
    EXPECT_EQ(down, "-32");
    EXPECT_EQ(gNoteMidiValues.transposeSteps, -32);
    // Mode 2 was set before opening, but with an empty marquee the dialog opens on staff degrees
    // for the selected notes, and OK stores that as 1.
    EXPECT_EQ(gNoteMidiValues.transposeMode, 1);

    // The limit of 32 belongs to the arrows and not to typing: 300 is accepted, and its low 8 bits
    // give 300 - 256 = 44.
    RunWhenTheDialogOpens({TypeInto(IDC_TRANSPOSE_NOTES_STEPS_TO_MOVE, "300"), NoteDialogClick(win::IDOK)});
    EXPECT_EQ(RunTransposeDialog(view_), win::IDOK);
    EXPECT_EQ(gNoteMidiValues.transposeSteps, 44) << "typed numbers are taken as 8 bits";
}

TEST_F(NoteMidiDialogs, TimbreAndCrossStaffClicksSetTheValues)
{
    struct Case
    {
        int button;
        int stored;
    };
    // Timbres are stored counting from 0, so timbre 3 is 2, and -1 means the current staff's
    // default. The value is not reset between rows, so each OK has to overwrite the one before.
    for (const Case c : {Case{IDC_NOTE_TIMBRE_TIMBRE_3, 2}, Case{IDC_NOTE_TIMBRE_USE_CURRENT_STAFF_DEFAULT, -1},
                         Case{IDC_NOTE_TIMBRE_TIMBRE_1, 0}})
    {
        SCOPED_TRACE(c.button);
        RunWhenTheDialogOpens({NoteDialogClick(c.button), NoteDialogClick(win::IDOK)});
        EXPECT_EQ(RunNoteTimbreDialog(view_), win::IDOK);
        EXPECT_EQ(gNoteMidiValues.timbre, c.stored);
    }
    bool shownChecked = false;
    // The stored 0 does not show in the dialog, which opens with the box checked. The click
    // therefore clears it, and OK stores 0.
    gNoteMidiValues.crossStaff = 0;
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               shownChecked = win::IsDlgButtonChecked(dialog, IDC_CROSS_STAFF_MAKE_CROSS_STAFF_NOTES) ==
                                              win::BST_CHECKED;
                           },
                           NoteDialogClick(IDC_CROSS_STAFF_MAKE_CROSS_STAFF_NOTES), NoteDialogClick(win::IDOK)});
    EXPECT_EQ(RunCrossStaffDialog(view_), win::IDOK);
    EXPECT_TRUE(shownChecked) << "the box is on at every opening";
    EXPECT_EQ(gNoteMidiValues.crossStaff, 0);
}

// The range text shows the computed range; the arrows keep to the arrow
// limits; OK stores the typed offset.
TEST_F(NoteMidiDialogs, OffsetsShowTheirRanges)
{
    SetNoteDelayRange(nullptr);
    // Set after SetNoteDelayRange so that these numbers stand. With the offset at 40 and the arrow
    // limit at 41, two steps up give 41 and 41 again.
    gNoteDelayRange.attack = 40;
    gNoteDelayRange.attackHigh = 41;
    std::string range, value, stepped;
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               range = NoteDialogText(dialog, IDC_ATTACK_OFFSET_TEXT3179);
                               value = NoteDialogText(dialog, IDC_ATTACK_OFFSET_EDIT1108);
                           },
                           Arrow(IDC_ATTACK_OFFSET_EDIT1108, true), Arrow(IDC_ATTACK_OFFSET_EDIT1108, true),
                           [&](win::HWND dialog) { stepped = NoteDialogText(dialog, IDC_ATTACK_OFFSET_EDIT1108); },
                           NoteDialogClick(win::IDOK)});
    EXPECT_EQ(RunAttackOffsetDialog(view_), win::IDOK);
    char expected[48];
    // The text is built from attackShownLow and attackShownHigh, which are separate from
    // attackHigh, the limit for the arrow.
    std::snprintf(expected, sizeof expected, "(%d - %d)", gNoteDelayRange.attackShownLow,
                  gNoteDelayRange.attackShownHigh);
    EXPECT_EQ(range, expected);
    EXPECT_EQ(range.front(), '(');
    EXPECT_EQ(value, "40");
    EXPECT_EQ(stepped, "41");
    EXPECT_EQ(gNoteMidiValues.attack, 41);

    // Offsets are stored wider than transpose steps: -300 comes back whole, where 8 bits would
    // leave -44.
    RunWhenTheDialogOpens({TypeInto(IDC_RELEASE_OFFSET_EDIT1108, "-300"), NoteDialogClick(win::IDOK)});
    EXPECT_EQ(RunReleaseOffsetDialog(view_), win::IDOK);
    EXPECT_EQ(gNoteMidiValues.release, -300);
}

// OK stores what differs and marks the document once per change; both
// numbers unchanged mark nothing; Cancel stores nothing.
TEST_F(NoteMidiDialogs, DefaultDurationsStoreOnlyChanges)
{
    ScoreDocument* document = view_->document;
    // The two percentages differ, so a dialog that mixed up the document's field and the one for
    // new files would be caught.
    SetDurationsPercent(document, 90);
    SetSettingsDurationsPercent(&gDefaultDocumentSettings, 100);
    // Taken after both values are set, so that it covers only what the dialogs do.
    const std::int32_t changes = document->pool->changeCount;
    RunWhenTheDialogOpens({NoteDialogClick(win::IDOK)});
    EXPECT_EQ(RunDefaultDurationsDialog(view_), win::IDOK);
    EXPECT_EQ(document->pool->changeCount, changes) << "nothing changed";

    std::string manuscript;
    // The new-files field is typed to 120 and the arrow can't raise it further, while the
    // manuscript field steps from 90 down to 89. Both fields change, so both stores are checked.
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               manuscript = NoteDialogText(dialog, IDC_DEFAULT_DURATIONS_DEFAULT_FOR_MANUSCRIPT);
                           },
                           TypeInto(IDC_DEFAULT_DURATIONS_DEFAULT_FOR_NEW_FILES, "120"),
                           Arrow(IDC_DEFAULT_DURATIONS_DEFAULT_FOR_NEW_FILES, true),
                           Arrow(IDC_DEFAULT_DURATIONS_DEFAULT_FOR_MANUSCRIPT, false), NoteDialogClick(win::IDOK)});
    EXPECT_EQ(RunDefaultDurationsDialog(view_), win::IDOK);
    EXPECT_EQ(manuscript, "90");
    EXPECT_EQ(DurationsPercent(document), 89);
    EXPECT_EQ(SettingsDurationsPercent(gDefaultDocumentSettings), 120) << "the arrows stop at 120";
    EXPECT_GT(document->pool->changeCount, changes);

    // Typing 50 and leaving with Escape must keep the 89 from the previous OK.
    RunWhenTheDialogOpens({TypeInto(IDC_DEFAULT_DURATIONS_DEFAULT_FOR_MANUSCRIPT, "50"), Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunDefaultDurationsDialog(view_), win::IDCANCEL);
    EXPECT_EQ(DurationsPercent(document), 89);
}
} // namespace

} // namespace note_midi_dialogs_test
