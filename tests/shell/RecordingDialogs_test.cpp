/*
 * Drives the recording dialogs through scripted key presses and checks what reaches the global
 * record and player settings. A test queues its steps with RunWhenTheDialogOpens and then calls
 * the dialog's Run function, which plays them and returns the closing button's id. The queue must
 * therefore be filled before the call, and its last step has to close the dialog. The fixture
 * supplies a two-staff score view and resets the shared globals around each test. The correction
 * rules for the recording options are also tested directly, without a window.
 */
#include "shell/RecordingDialogs.h"

#include "midi/MidiPlayer.h"
#include "midi/PlayerServices.h"
#include "midi/RecordSettings.h"
#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ProgramSettings.h"
#include "model/ScoreDocument.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recording_dialogs_test
{

namespace
{
using namespace dialog_script;

// Builds a step that works a button from the keyboard: focus first, then Space, which goes to the
// focused control. The id is captured by value because the step runs later, when the dialog is
// open.
Step RecClick(int id)
{
    return [id](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, id));
        win::test::KeyPress(win::VK_SPACE);
    };
}

std::string RecordingFieldText(win::HWND dialog, int id)
{
    // Zeroed, so the result is a terminated string even if nothing is written to it.
    char text[64] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Gives the tests a fresh two-staff score and default record settings, and keeps the player values
// they change.
class RecordingDialogs : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        // Stays 1 while the new score's settings are prepared and the score is made, and goes back
        // to 0 before the tests run.
        gEditingDefaults = 1;
        PrepareNewScoreSettings();
        // Set after PrepareNewScoreSettings and before NewScore, so that the score is made with
        // two staves. The channel table and split staff tests count on that number.
        gEditDocumentSettings.newStaffCount = 2;
        view_ = NewScore(nullptr);
        gEditingDefaults = 0;
        ASSERT_NE(view_, nullptr);
        gRecordSettings = RecordSettings{};
        // Runs after the record settings are reset, here and in TearDown, so that limits derived
        // by an earlier test do not linger.
        DeriveTranscriptionLimits();
        keptPlayer_ = gPlayer.settings;
        // The kept copy is indexed from 0 while the player's range values used here are 1 and 2,
        // so the indexes differ by one, as they do in TearDown.
        keptRange_[0] = gPlayer.savedRange[1];
        keptRange_[1] = gPlayer.savedRange[2];
        keptRecordRange_ = gPlayer.recordRange;
    }
    void TearDown() override
    {
        CloseViewWindow(view_);
        // Steps left over from a test that ended early would otherwise be there for the next one.
        gSteps.clear();
        gRecordSettings = RecordSettings{};
        DeriveTranscriptionLimits();
        gPlayer.settings.recordStaff = keptPlayer_.recordStaff;
        gPlayer.settings.recordMode = keptPlayer_.recordMode;
        gPlayer.settings.splitStaff = keptPlayer_.splitStaff;
        gPlayer.settings.splitKey = keptPlayer_.splitKey;
        // The saved and the session range both get the kept value, so the two agree again when the
        // next test starts.
        gPlayer.savedRange[1] = gPlayer.sessionRange[1] = keptRange_[0];
        gPlayer.savedRange[2] = gPlayer.sessionRange[2] = keptRange_[1];
        gPlayer.recordRange = keptRecordRange_;
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }

    ScoreView* view_ = nullptr;
    PlayerSettings keptPlayer_;
    std::uint32_t keptRange_[2] = {};
    std::uint8_t keptRecordRange_ = 0;
};

// Note On and Note Off choices are stored by id on OK only; the check boxes
// flip at the click and stay flipped after Cancel.
TEST_F(RecordingDialogs, SetQuantizationStoresExponentsByIdOnOk)
{
    struct Case
    {
        int noteOn;
        int noteOff;
        int pre;
        int post;
    };
    // The stored number goes up by one when the note value doubles: 6 for a sixty-fourth, 8 for a
    // sixteenth, 10 for a quarter. "None" is stored as 5, one below the sixty-fourth.
    for (const Case c : {Case{IDC_SET_QUANTIZATION_SIXTEENTH, IDC_SET_QUANTIZATION_QUARTER_1206, 8, 10},
                         Case{IDC_SET_QUANTIZATION_NONE, IDC_SET_QUANTIZATION_SIXTY_FOURTH_1202, 5, 6},
                         Case{IDC_SET_QUANTIZATION_QUARTER, IDC_SET_QUANTIZATION_NONE_1201, 10, 5}})
    {
        SCOPED_TRACE(c.noteOn);
        // Back to the defaults, so a value stored by the previous case cannot pass for this one's.
        gRecordSettings = RecordSettings{};
        RunWhenTheDialogOpens({RecClick(c.noteOn), RecClick(c.noteOff), RecClick(win::IDOK)});
        EXPECT_EQ(RunSetQuantizationDialog(view_, nullptr), win::IDOK);
        EXPECT_EQ(gRecordSettings.preQuantization, c.pre);
        EXPECT_EQ(gRecordSettings.postQuantization, c.post);
    }

    gRecordSettings = RecordSettings{};
    // Starting from the defaults, the eighth would be stored as 9, so the 8 expected below shows
    // that Escape dropped it. The two boxes flip at once: triplets from 1 to 0, quintuplets from 0
    // to 1.
    RunWhenTheDialogOpens({RecClick(IDC_SET_QUANTIZATION_EIGHTH), RecClick(IDC_SET_QUANTIZATION_ALLOW_TRIPLETS),
                           RecClick(IDC_SET_QUANTIZATION_ALLOW_QUINTUPLETS), Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunSetQuantizationDialog(view_, nullptr), win::IDCANCEL);
    EXPECT_EQ(gRecordSettings.preQuantization, 8) << "the radio choice waits for OK";
    EXPECT_EQ(gRecordSettings.allowTriplets, 0);
    EXPECT_EQ(gRecordSettings.allowQuin, 1);
    EXPECT_EQ(RunSetQuantizationDialog(nullptr, nullptr), win::IDCANCEL) << "no view: cancelled at once";
}

// The offset limit follows the chosen exponent; "No limit" gives 32767 and
// offsets not retained 0; an extend limit out of range is shown clamped.
TEST_F(RecordingDialogs, AdvancedQuantizationDerivesTheLimits)
{
    struct Case
    {
        const char* name;
        std::uint8_t extendLimit;
        std::vector<int> clicks;
        std::int32_t fudge;
        std::int32_t extend;
        std::uint8_t keep;
    };
    // The limits are powers of two with a quarter at 1024: a 64th gives 64, a 256th 16. The extend
    // limit is held as an exponent, so 9 gives 512. Exponents outside 8 to 10 are clamped, so 3
    // gives 256 and 40 gives 1024.
    const std::vector<Case> cases = {
        {"no limit", 9, {IDC_ADVANCED_QUANTIZATION_NO_LIMIT}, 32767, 512, 1},
        {"64th", 9, {IDC_ADVANCED_QUANTIZATION_64TH}, 64, 512, 1},
        {"not retained", 9, {IDC_ADVANCED_QUANTIZATION_RETAIN_ATTACK_RELEASE}, 0, 512, 0},
        {"quarter extend", 9, {IDC_ADVANCED_QUANTIZATION_QUARTER, IDC_ADVANCED_QUANTIZATION_256TH}, 16, 1024, 1},
        {"extend limit below", 3, {}, 32767, 256, 1},
        {"extend limit above", 40, {}, 32767, 1024, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gRecordSettings = RecordSettings{};
        // Set before the dialog opens, as the clamping applies to the value it starts with. The
        // cases without clicks press OK alone and so store the clamped value.
        gRecordSettings.extendLimit = c.extendLimit;
        std::vector<Step> steps;
        for (const int id : c.clicks)
            steps.push_back(RecClick(id));
        steps.push_back(RecClick(win::IDOK));
        RunWhenTheDialogOpens(steps);
        EXPECT_EQ(RunAdvancedQuantizationDialog(view_, nullptr), win::IDOK);
        EXPECT_EQ(gFudgeLimit, c.fudge);
        EXPECT_EQ(gExtendLimit, c.extend);
        EXPECT_EQ(gRecordSettings.keepQuantizationError, c.keep);
    }

    gRecordSettings = RecordSettings{};
    // Starts as the opposite of what is expected, so the check fails if the step that reads it
    // does not run.
    bool limitsEnabled = true;
    // Order matters: the second click turns extending off, and only then does the third step look
    // at whether a limit button is still enabled. Escape comes last, as the dialog must be open
    // for that look.
    RunWhenTheDialogOpens({RecClick(IDC_ADVANCED_QUANTIZATION_CLIP_NOTES_TO_REMOVE),
                           RecClick(IDC_ADVANCED_QUANTIZATION_EXTEND_NOTES_TO_FILL_GAPS),
                           [&](win::HWND dialog) {
                               limitsEnabled = win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_ADVANCED_QUANTIZATION_8TH)) != 0;
                           },
                           Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunAdvancedQuantizationDialog(view_, nullptr), win::IDCANCEL);
    EXPECT_FALSE(limitsEnabled);
    EXPECT_EQ(gRecordSettings.clipNoteOfs, 1) << "Cancel keeps the clicks";
    EXPECT_EQ(gRecordSettings.extendNotes, 0);
}

// Every box flips its setting at the click, and Cancel keeps it; the
// System exclusive boxes are checked, disabled and hidden.
TEST_F(RecordingDialogs, FilterClicksSurviveCancel)
{
    // The three flags start opposite to the expected state, so a step that never ran cannot pass.
    bool sysexChecked = false, sysexEnabled = true, sysexVisible = true;
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               const win::HWND box = win::GetDlgItem(dialog, IDC_MIDI_MESSAGE_FILTER_SYSTEM_EXCLUSIVE_1308);
                               sysexChecked = win::IsDlgButtonChecked(dialog, IDC_MIDI_MESSAGE_FILTER_SYSTEM_EXCLUSIVE_1308) ==
                                              win::BST_CHECKED;
                               sysexEnabled = win::IsWindowEnabled(box) != 0;
                               sysexVisible = win::IsWindowVisible(box) != 0;
                           },
                           RecClick(IDC_MIDI_MESSAGE_FILTER_TEMPO),
                           RecClick(IDC_MIDI_MESSAGE_FILTER_PITCH_WHEEL_1307),
                           RecClick(IDC_MIDI_MESSAGE_FILTER_CONTROLLERS), RecClick(IDC_MIDI_MESSAGE_FILTER_CONTROLLERS),
                           Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunMidiMessageFilterDialog(view_, nullptr), win::IDCANCEL);
    EXPECT_TRUE(sysexChecked);
    EXPECT_FALSE(sysexEnabled);
    EXPECT_FALSE(sysexVisible);
    EXPECT_EQ(gRecordSettings.filterTempo, 1);
    EXPECT_EQ(gRecordSettings.hidePitchBend, 1);
    EXPECT_EQ(gRecordSettings.filterControllers, 0) << "two clicks flip back";
    // The click on the filter's tempo box set filterTempo only; hideTempo is a separate setting
    // and stays 0.
    EXPECT_EQ(gRecordSettings.hideTempo, 0);
}

// An unset table is shown as 1..16; OK keeps every typed staff inside the
// score's staves; Cancel stores nothing.
TEST_F(RecordingDialogs, ChannelStaffFillsAndClampsTheTable)
{
    std::string first, last;
    // The first step reads the fields before anything is typed, so it sees the numbers the dialog
    // filled in itself.
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               first = RecordingFieldText(dialog, IDC_CHANNEL_STAFF_ASSIGNMENTS_CHANNEL_1);
                               last = RecordingFieldText(dialog, IDC_CHANNEL_STAFF_ASSIGNMENTS_CHANNEL_16);
                           },
                           TypeInto(IDC_CHANNEL_STAFF_ASSIGNMENTS_CHANNEL_2, "9"),
                           TypeInto(IDC_CHANNEL_STAFF_ASSIGNMENTS_CHANNEL_3, "0"), RecClick(win::IDOK)});
    EXPECT_EQ(RunChannelStaffDialog(view_, nullptr), win::IDOK);
    EXPECT_EQ(first, "1");
    EXPECT_EQ(last, "16");
    // Points at the live settings, so the same pointer also shows the state after the second
    // dialog.
    const std::uint8_t* table = gRecordSettings.channelStaff;
    EXPECT_EQ(table[0], 1);
    EXPECT_EQ(table[1], 2) << "9 typed in a two-staff score";
    EXPECT_EQ(table[2], 1);
    // Channels 4 to 16 were shown with their own numbers, and OK brought those down to 2, the
    // score's last staff.
    for (int c = 3; c < 16; ++c)
        EXPECT_EQ(table[c], 2) << c;

    // Channel 1 holds 1 from the first run. The typed 2 is valid, so only the Escape keeps it out
    // of the table.
    RunWhenTheDialogOpens({TypeInto(IDC_CHANNEL_STAFF_ASSIGNMENTS_CHANNEL_1, "2"), Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunChannelStaffDialog(view_, nullptr), win::IDCANCEL);
    EXPECT_EQ(table[0], 1);
}

// Needs no fixture, since the rules take the staff and measure counts as arguments and change only
// the options passed in.
TEST(RecordingOptionsRules, NormalisedAtOpeningAndCorrectedOnOk)
{
    // The options go from in to opened when the dialog starts, and from opened to stored on OK.
    struct Case
    {
        const char* name;
        int staves;
        int measures;
        RecordingOptions in;
        RecordingOptions opened;
        RecordingOptions stored;
    };
    auto options = [](int recordStaff, int mode, int splitStaff, int punchIn, int punchOut) {
        RecordingOptions o;
        o.recordStaff = recordStaff;
        o.recordMode = mode;
        o.splitStaff = splitStaff;
        o.punchIn = punchIn;
        o.punchOut = punchOut;
        return o;
    };
    // Some faults are mended at opening, others wait for OK. With 10 measures, punch values 12 and
    // 40 open as 12 and 10 and are stored as 1 and 10, while 7 and 3 open unchanged and are stored
    // as 7 and 8. Split mode is dropped at opening if both staves are the same or the score has
    // one staff.
    const std::vector<Case> cases = {
        {"one staff in split", 1, 10, options(1, 1, 2, 1, 4), options(1, 0, 1, 1, 4), options(1, 0, 1, 1, 4)},
        {"punch-out below punch-in", 2, 10, options(1, 1, 2, 7, 3), options(1, 1, 2, 7, 3), options(1, 1, 2, 7, 8)},
        {"staff 0", 3, 10, options(0, 0, 2, 1, 2), options(1, 0, 2, 1, 2), options(1, 0, 2, 1, 2)},
        {"punch values out of range", 2, 10, options(1, 0, 2, 0, 0), options(1, 0, 2, 1, 10), options(1, 0, 2, 1, 10)},
        {"punch-in past the end", 2, 10, options(1, 0, 2, 12, 40), options(1, 0, 2, 12, 10), options(1, 0, 2, 1, 10)},
        {"split staff beyond", 3, 10, options(2, 1, 9, 1, 2), options(2, 1, 3, 1, 2), options(2, 1, 3, 1, 2)},
        {"equal staves in split", 3, 10, options(2, 1, 2, 1, 2), options(2, 0, 2, 1, 2), options(2, 0, 2, 1, 2)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingOptions o = c.in;
        NormaliseRecordingOptions(&o, c.staves, c.measures);
        EXPECT_EQ(o.recordStaff, c.opened.recordStaff);
        EXPECT_EQ(o.recordMode, c.opened.recordMode);
        EXPECT_EQ(o.splitStaff, c.opened.splitStaff);
        EXPECT_EQ(o.punchIn, c.opened.punchIn);
        EXPECT_EQ(o.punchOut, c.opened.punchOut);
        // Works on the options already normalised above, as on an OK without edits, so the stored
        // column depends on both calls.
        CorrectRecordingOptionsOnOk(&o, c.staves, c.measures);
        EXPECT_EQ(o.recordStaff, c.stored.recordStaff);
        EXPECT_EQ(o.recordMode, c.stored.recordMode);
        EXPECT_EQ(o.splitStaff, c.stored.splitStaff);
        EXPECT_EQ(o.punchIn, c.stored.punchIn);
        EXPECT_EQ(o.punchOut, c.stored.punchOut);
    }
}

// The dialog works on a copy: Cancel stores nothing, OK stores the
// corrected copy; choosing Split moves the split staff below the record
// staff; a cancelled sub-dialog leaves the focus on its button.
TEST_F(RecordingDialogs, RecordingSetupStoresTheCopyOnOk)
{
    // A known start: not in split mode, both staves 1, punch range off. The cancelled run must
    // leave the mode and the punch range like this, and the second run starts from the same
    // values.
    gPlayer.settings.recordStaff = 1;
    gPlayer.settings.recordMode = 0;
    gPlayer.settings.splitStaff = 1;
    gPlayer.recordRange = 0;
    RunWhenTheDialogOpens({RecClick(IDC_RECORDING_SETUP_SPLIT_STAFF), RecClick(IDC_RECORDING_SETUP_USE_PUNCH_IN_AND_OUT),
                           Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunRecordingSetupDialog(view_, nullptr), win::IDCANCEL);
    EXPECT_EQ(gPlayer.settings.recordMode, 0);
    EXPECT_EQ(gPlayer.recordRange, 0);

    bool splitEnabled = false, punchEnabled = false;
    std::string splitStaff;
    int focus = 0;
    // Steps go to whichever dialog is open. The Filters click opens a second dialog, the Escape
    // after it closes that one, and the focus is then read in the setup dialog, which stays open
    // until OK.
    RunWhenTheDialogOpens({RecClick(IDC_RECORDING_SETUP_SPLIT_STAFF), RecClick(IDC_RECORDING_SETUP_USE_PUNCH_IN_AND_OUT),
                           [&](win::HWND dialog) {
                               splitEnabled =
                                   win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_RECORDING_SETUP_SPLIT_STAFF_1218)) != 0;
                               punchEnabled = win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_RECORDING_SETUP_PUNCH_IN)) != 0;
                               splitStaff = RecordingFieldText(dialog, IDC_RECORDING_SETUP_SPLIT_STAFF_1218);
                           },
                           RecClick(IDC_RECORDING_SETUP_FILTERS), Press(win::VK_ESCAPE),
                           [&](win::HWND dialog) { focus = win::GetDlgCtrlID(win::GetFocus()); (void)dialog; },
                           TypeInto(IDC_RECORDING_SETUP_PUNCH_IN, "1"), TypeInto(IDC_RECORDING_SETUP_PUNCH_OUT, "1"),
                           RecClick(win::IDOK)});
    EXPECT_EQ(RunRecordingSetupDialog(view_, nullptr), win::IDOK);
    EXPECT_TRUE(splitEnabled);
    EXPECT_TRUE(punchEnabled);
    // Record and split staff were both 1, so choosing Split moved the split staff on to 2, the
    // score's other staff.
    EXPECT_EQ(splitStaff, "2");
    EXPECT_EQ(focus, IDC_RECORDING_SETUP_FILTERS);
    EXPECT_EQ(gPlayer.settings.recordMode, 1);
    EXPECT_EQ(gPlayer.settings.recordStaff, 1);
    EXPECT_EQ(gPlayer.settings.splitStaff, 2);
    EXPECT_EQ(gPlayer.recordRange, 1);
    // A punch-out equal to the punch-in is stored as typed.
    EXPECT_EQ(gPlayer.savedRange[1], 1u);
    EXPECT_EQ(gPlayer.savedRange[2], 1u);
}

// The view's commands open the dialogs by their titles.
TEST_F(RecordingDialogs, ViewCommandsOpenTheDialogs)
{
    struct Case
    {
        unsigned command;
        const char* title;
    };
    for (const Case c : {Case{40175, "Recording Setup and Options"}, Case{40367, "Set Quantization"},
                         Case{40373, "MIDI Message Filter"}})
    {
        SCOPED_TRACE(c.title);
        // Declared inside the loop, so a title read in the previous case cannot satisfy this one.
        std::string title;
        RunWhenTheDialogOpens({[&](win::HWND dialog) {
                                   char text[80] = {};
                                   win::GetWindowText(dialog, text, sizeof text);
                                   title = text;
                               },
                               Press(win::VK_ESCAPE)});
        EXPECT_EQ(ScoreView::OnCommand(view_, c.command, 0), 1);
        EXPECT_EQ(title, c.title);
        // Both steps were used up, so the dialog did open and the Escape was played in it, with
        // nothing left for the next case.
        EXPECT_EQ(gNextStep, gSteps.size());
    }
}
} // namespace

} // namespace recording_dialogs_test
