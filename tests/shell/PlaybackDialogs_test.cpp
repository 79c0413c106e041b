/*
 * Drives the modal dialogs for dynamics, loosening, the metronome and playback with scripted user
 * input and checks what they show, store and refuse. A test first queues its steps with
 * RunWhenTheDialogOpens and then calls the dialog's Run function, which returns only once a step
 * has closed the dialog, so the checks on stored values come after it. The steps share the test's
 * local variables by reference and copy field texts into them while the controls still exist. Two
 * fixtures build on the first one, which makes a new score and records message boxes; they add a
 * recording MIDI output or known playback settings. Much of the state is global, so the fixtures
 * set it before each test and put parts of it back afterwards.
 */
#include "shell/PlaybackDialogs.h"

#include "midi/ChannelAssignment.h"
#include "midi/MidiPlayer.h"
#include "midi/PlaySettings.h"
#include "model/DocumentPool.h"
#include "model/DocumentSettings.h"
#include "model/NewScore.h"
#include "model/OpenFile.h"
#include "model/ProgramSettings.h"
#include "model/ScoreDocument.h"
#include "model/UndoRecord.h"
#include "resources/resource.h"
#include "shell/AllSettings.h"
#include "shell/Options.h"
#include "shell/SettingsStore.h"
#include "shell/StatusBar.h"
#include "shell/UserInterfaceServices.h"
#include "tests/shell/DialogScript.h"
#include "tests/shell/SettingsFixture.h"
#include "view/NewScoreView.h"
#include "view/ScoreView.h"
#include "win/mm_test.h"
#include "win/msgbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace playback_dialogs_test
{

namespace
{
using namespace dialog_script;

// The context must be a vector of strings, because the cast is unchecked; SetUp passes boxes_.
// Answering IDOK at once lets a dialog go on after its message without a box waiting for input.
int RecordPlaybackBox(const win::MessageBoxRequest& request, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(request.text);
    return win::IDOK;
}

// The buffer starts zeroed, so a control without text gives an empty string; a text of 64
// characters or more comes back cut to 63.
std::string FieldText(win::HWND dialog, int id)
{
    char text[64] = {};
    win::GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// Presses a button as the keyboard would: the focus goes to it first, since a key press reaches
// the focused window, and the space bar then triggers it.
Step PressButton(int id)
{
    return [id](win::HWND dialog) {
        win::SetFocus(win::GetDlgItem(dialog, id));
        win::test::KeyPress(win::VK_SPACE);
    };
}

// A click on the upper (up) or lower (down) arrow of a spin.
Step ClickArrow(int id, bool up)
{
    // The click lands two pixels inside the top edge, or just inside the bottom one, as a RECT's
    // bottom lies one past the last row. The loop then handles the waiting mouse messages here, so
    // the spin has changed its field before the next step reads it. Only mouse messages are taken;
    // others stay queued for the dialog's own loop.
    return [id, up](win::HWND dialog) {
        win::RECT rect{};
        win::GetWindowRect(win::GetDlgItem(dialog, id), &rect);
        win::test::Click((rect.left + rect.right) / 2, up ? rect.top + 2 : rect.bottom - 3);
        win::MSG msg;
        while (win::PeekMessage(&msg, nullptr, win::WM_MOUSEFIRST, win::WM_MOUSELAST, win::PM_REMOVE))
            if (!win::IsDialogMessage(dialog, &msg))
                win::DispatchMessage(&msg);
    };
}

// The control just after an edit field is its spin, which is why the tests click kFfff + 1, kFff +
// 1 and kVolume + 1.
constexpr int kFfff = IDC_DYNAMIC_SETTINGS_FFFF;
constexpr int kFff = IDC_DYNAMIC_SETTINGS_FFF;
constexpr int kVolume = IDC_DYNAMIC_SETTINGS_DEFAULT_CHANNEL_VOLUME;

// Edit field of a level, counted from 0 for ffff down to 9 for pppp. The ids go up in twos because
// the spins sit between the fields: mf is level 4 and so kFfff + 8, pppp is kFfff + 18.
int Level(int level)
{
    return kFfff + 2 * level;
}

// Gives each test a new one-staff score with known levels and a record of the message boxes shown.
// The derived fixtures must call this SetUp first, as they write into document_.
class PlaybackDialogs : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        gTemplateChosen = 0;
        // The score is made while the defaults are marked as being edited. The flag goes back to 0
        // before the assertion below, so a failed NewScore doesn't leave it set, and because the
        // dialogs choose between the document and the defaults by it.
        gEditingDefaults = 1;
        PrepareNewScoreSettings();
        gEditDocumentSettings.newStaffCount = 1;
        view_ = NewScore(nullptr);
        gEditingDefaults = 0;
        ASSERT_NE(view_, nullptr);
        document_ = view_->document;
        // Ten levels from ffff to pppp in strictly falling order, then the default channel volume
        // at index 10. Negative levels are held as bytes in two's complement, so -20 is 236 and
        // -63 is 193. The first entry is 50 where the program's own table has 40, so a test can
        // tell which of the two a dialog shows.
        const std::uint8_t levels[11] = {50, 35, 20, 10, 5, 0, static_cast<std::uint8_t>(-20),
                                         static_cast<std::uint8_t>(-30), static_cast<std::uint8_t>(-40),
                                         static_cast<std::uint8_t>(-63), 90};
        std::copy(std::begin(levels), std::end(levels), document_->velocityOffsets);
        std::copy(std::begin(levels), std::end(levels), kept_);
        // The handler keeps a pointer to boxes_, so TearDown has to remove it before the fixture
        // is destroyed.
        win::SetMessageBoxHandler(RecordPlaybackBox, &boxes_);
    }
    // Undoes the global changes in case a test stopped half way: the defaults flag is cleared, and
    // steps left over from a script are dropped so that they can't run in a later dialog. The base
    // fixture is torn down last, the reverse of SetUp.
    void TearDown() override
    {
        CloseViewWindow(view_);
        gEditingDefaults = 0;
        gSteps.clear();
        win::SetMessageBoxHandler(nullptr, nullptr);
        win::test::ResetWindowing();
        BuildDefaultDocumentSettings(&gDefaultDocumentSettings);
        SettingsTest::TearDown();
    }

    // Compares all eleven bytes, the channel volume included, with the copy made in SetUp.
    bool LevelsKept() const
    {
        return std::equal(std::begin(kept_), std::end(kept_), document_->velocityOffsets);
    }

    ScoreView* view_ = nullptr;
    ScoreDocument* document_ = nullptr;
    // The levels as SetUp stored them; the tests change only the document's copy.
    std::uint8_t kept_[11] = {};
    // Texts of the message boxes in the order shown. A test that runs several dialogs clears it
    // between them.
    std::vector<std::string> boxes_;
};

// The expected texts fit 40 * log10((value + 64) / 127), padded to five characters: 63 gives
// 127/127 and 0.0, and 0 gives 64/127 and -11.9. At -64 the quotient reaches zero and has no
// logarithm, so from there down a question mark is shown.
TEST(DynamicLevelDb, RelativeVolumeOfALevel)
{
    struct Case
    {
        int value;
        const char* shown;
    };
    for (const Case c : {Case{63, "  0.0 db"}, Case{40, " -3.5 db"}, Case{0, "-11.9 db"}, Case{-63, "-84.2 db"},
                         Case{-64, "?"}, Case{-100, "?"}})
    {
        SCOPED_TRACE(c.value);
        char text[32];
        FormatDynamicLevelDb(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.shown);
    }
}

// The result stays within 2 to 64: 0 is raised to 2 and 128 is lowered to 64. Only the low 8 bits
// of the typed number count, so 300 becomes 300 - 256 = 44 and then 32.
TEST(LoosenessPowerOfTwo, RoundsDownToAPowerOfTwo)
{
    struct Case
    {
        int typed;
        int stored;
    };
    for (const Case c : {Case{20, 16}, Case{0, 2}, Case{3, 2}, Case{4, 4}, Case{63, 32}, Case{64, 64}, Case{128, 64},
                         Case{300, 32} /* 8 bits: 44 */})
    {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(LoosenessPowerOfTwo(c.typed), c.stored);
    }
}

// The dialog shows the document's levels with their volumes; typed values
// rewrite the display; OK clamps to -63..63 and stores into the document.
TEST_F(PlaybackDialogs, DynamicSettingsShowsAndStoresTheLevels)
{
    std::string ffff, ffffDb, volume, typedDb, pppp;
    bool saveVisible = false;
    // The first step reads the fields before anything is typed, so these are the document's
    // values. Control 4285 holds the volume text of ffff, and 3451 is a control that shows only
    // when a document is being edited.
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               ffff = FieldText(dialog, kFfff);
                               ffffDb = FieldText(dialog, 4285);
                               pppp = FieldText(dialog, Level(9));
                               volume = FieldText(dialog, kVolume);
                               saveVisible = win::IsWindowVisible(win::GetDlgItem(dialog, 3451)) != 0;
                           },
                           TypeInto(kFfff, "100"), [&](win::HWND dialog) { typedDb = FieldText(dialog, 4285); },
                           TypeInto(Level(4), "7"), PressButton(IDC_DYNAMIC_SETTINGS_APPLY_DYNAMICS_BASED_ON),
                           PressButton(win::IDOK)});
    EXPECT_EQ(RunDynamicSettingsDialog(view_, nullptr), win::IDOK);
    // Holds only if the whole script ran; without this check, a dialog that closed early could
    // leave later steps undone unnoticed.
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_EQ(ffff, "50");
    EXPECT_EQ(ffffDb, " -1.9 db");
    EXPECT_EQ(pppp, "-63");
    EXPECT_EQ(volume, "90");
    EXPECT_TRUE(saveVisible);
    // The typed 100 isn't clamped while it is being edited: (100 + 64) / 127 gives +4.4 db. Only
    // OK brings it down to the 63 checked below.
    EXPECT_EQ(typedDb, "  4.4 db") << "the display follows the typed number";
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(DynamicLevelValue(document_, kLevelFFFF), 63);
    EXPECT_EQ(DynamicLevelValue(document_, kLevelMF), 7);
    EXPECT_EQ(DefaultChannelVolume(document_), 90);
    // Comes from the button pressed before OK; the flag is stored in the document along with the
    // levels.
    EXPECT_TRUE(PlayFlag2Set(document_, PlayFlag2::kFixedVelocity));
    EXPECT_EQ(gVelocitySettings[0], 40) << "the defaults stay";
}

// Levels out of order: the message, the dialog stays open, nothing is
// stored; Reset followed by Cancel stores nothing either.
TEST_F(PlaybackDialogs, DynamicSettingsRefusesLevelsOutOfOrder)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::size_t boxes;
    };
    // Both ffff and fff are typed as 40 because the document holds 50 and 35; equal neighbours are
    // refused too, so the order must be strict. In the second case pppp at -10 lies above ppp at
    // -40. Where OK is refused, Escape has to follow, or the dialog would stay open and the Run
    // call would not return.
    const std::vector<Case> cases = {
        {"ffff equal to fff",
         {TypeInto(kFfff, "40"), TypeInto(kFff, "40"), PressButton(win::IDOK), Press(win::VK_ESCAPE)}, 1},
        {"pppp above ppp",
         {TypeInto(Level(9), "-10"), PressButton(win::IDOK), Press(win::VK_ESCAPE)}, 1},
        {"reset then cancel", {PressButton(IDC_DYNAMIC_SETTINGS_RESET_TO_VL_DEFAULTS), Press(win::VK_ESCAPE)}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The box count is checked for each case alone, so texts from the case before must go.
        boxes_.clear();
        std::vector<Step> steps = c.steps;
        RunWhenTheDialogOpens(steps);
        EXPECT_EQ(RunDynamicSettingsDialog(view_, nullptr), win::IDCANCEL);
        EXPECT_EQ(gNextStep, gSteps.size());
        ASSERT_EQ(boxes_.size(), c.boxes);
        // The reset case shows no box, so there is no first entry to read.
        if (c.boxes)
        {
            EXPECT_EQ(boxes_[0], "Dynamics must be in ascending sequence, top to bottom.");
        }
        EXPECT_TRUE(LevelsKept());
    }
}

// Reset shows the program's levels; the spins step by one within the
// limits.
TEST_F(PlaybackDialogs, DynamicSettingsResetAndSpins)
{
    std::vector<std::string> reset;
    std::string ffffAtTop, fffDown, volumeUp, volumeAtTop;
    // The spin steps start from the reset values: fff goes from 30 to 29 and the volume from 80 to
    // 81. At the tops, 63 for a level and 127 for the volume, a click on the upper arrow changes
    // nothing. Escape ends the run, so neither the reset nor the spins reach the document.
    RunWhenTheDialogOpens({
        PressButton(IDC_DYNAMIC_SETTINGS_RESET_TO_VL_DEFAULTS),
        [&](win::HWND dialog) {
            for (int i = 0; i < 10; ++i)
                reset.push_back(FieldText(dialog, Level(i)));
            reset.push_back(FieldText(dialog, kVolume));
        },
        TypeInto(kFfff, "63"),
        ClickArrow(kFfff + 1, true),
        [&](win::HWND dialog) { ffffAtTop = FieldText(dialog, kFfff); },
        ClickArrow(kFff + 1, false),
        [&](win::HWND dialog) { fffDown = FieldText(dialog, kFff); },
        ClickArrow(kVolume + 1, true),
        [&](win::HWND dialog) { volumeUp = FieldText(dialog, kVolume); },
        TypeInto(kVolume, "127"),
        ClickArrow(kVolume + 1, true),
        [&](win::HWND dialog) { volumeAtTop = FieldText(dialog, kVolume); },
        Press(win::VK_ESCAPE),
    });
    EXPECT_EQ(RunDynamicSettingsDialog(view_, nullptr), win::IDCANCEL);
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_EQ(reset, (std::vector<std::string>{"40", "30", "20", "10", "0", "-10", "-20", "-30", "-40", "-50", "80"}));
    EXPECT_EQ(ffffAtTop, "63");
    EXPECT_EQ(fffDown, "29");
    EXPECT_EQ(volumeUp, "81");
    EXPECT_EQ(volumeAtTop, "127");
    EXPECT_TRUE(LevelsKept());
}

// For the defaults sheet the dialog edits the program's table (a stored
// value outside -63..63 shows clamped) and leaves the document alone.
TEST_F(PlaybackDialogs, DynamicSettingsEditsTheDefaults)
{
    // Beyond the limit of 63 on purpose. The field is left untouched, yet OK writes the clamped 63
    // back, so opening the dialog and confirming it also corrects such an entry.
    gVelocitySettings[0] = 100;
    std::string ffff;
    bool saveHidden = false;
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               ffff = FieldText(dialog, kFfff);
                               saveHidden = !win::IsWindowVisible(win::GetDlgItem(dialog, 3451));
                           },
                           TypeInto(kFff, "33"), PressButton(win::IDOK)});
    // The dialog picks the program's table by this flag, so it must be set before the run. It is
    // cleared right after, so that the checks below run with the normal state.
    gEditingDefaults = 1;
    EXPECT_EQ(RunDynamicSettingsDialog(view_, nullptr), win::IDOK);
    gEditingDefaults = 0;
    EXPECT_EQ(ffff, "63");
    EXPECT_TRUE(saveHidden);
    EXPECT_EQ(gVelocitySettings[0], 63);
    EXPECT_EQ(gVelocitySettings[1], 33);
    EXPECT_TRUE(LevelsKept());
}

// Loosen Up!: the resolution and Dotted change the document at once; the
// looseness is stored on OK as a power of two.
TEST_F(PlaybackDialogs, LoosenUpStoresResolutionAndLooseness)
{
    struct Case
    {
        const char* typed;
        int button;
        int stored;
    };
    // The last case ends with Cancel: the looseness stays at the 8 set below, although the
    // resolution and the dot have already changed.
    for (const Case c : {Case{"20", win::IDOK, 16}, Case{"0", win::IDOK, 2}, Case{"100", win::IDCANCEL, 8}})
    {
        SCOPED_TRACE(c.typed);
        // Bytes 3 to 5 hold the resolution, the dot and the looseness. They are set again for each
        // case, because the run before has changed them. A resolution outside the table is shown
        // as the 16th note.
        document_->settings.bytes218[3] = 9; // a file's resolution past the table
        document_->settings.bytes218[4] = 0;
        document_->settings.bytes218[5] = 8;
        bool sixteenthChecked = false;
        RunWhenTheDialogOpens({[&](win::HWND dialog) {
                                   sixteenthChecked = win::IsDlgButtonChecked(dialog, IDC_LOOSEN_UP_16TH_NOTE) ==
                                                      win::BST_CHECKED;
                               },
                               PressButton(IDC_LOOSEN_UP_64TH_NOTE), PressButton(IDC_LOOSEN_UP_DOTTED),
                               TypeInto(IDC_LOOSEN_UP_KEY_VELOCITY_LOOSENESS, c.typed),
                               c.button == win::IDOK ? PressButton(win::IDOK) : Press(win::VK_ESCAPE)});
        EXPECT_EQ(RunLoosenUpDialog(view_, nullptr), c.button);
        EXPECT_EQ(gNextStep, gSteps.size());
        EXPECT_TRUE(sixteenthChecked);
        // Expected after Cancel as well, since these two are written on the click itself: 4 stands
        // for the 64th note, and the dot went from 0 to 1.
        EXPECT_EQ(LoosenResolution(document_), 4);
        EXPECT_EQ(LoosenDotted(document_), 1);
        EXPECT_EQ(VelocityLooseness(document_), c.stored);
    }
}
} // namespace

namespace
{
// A thirty-second is an eighth of a quarter note, so the period is 60000 / tempo / 8 with the
// fraction dropped: 7500 / 59 gives 127 and 7500 / 120 gives 62. Tempos below 10 count as 10,
// which also keeps 0 from being a divisor.
TEST(MetronomeAuditionPeriod, AThirtySecondNoteAtTheTempo)
{
    struct Case
    {
        int tempo;
        int ms;
    };
    for (const Case c : {Case{10, 750}, Case{5, 750}, Case{0, 750}, Case{59, 127}, Case{120, 62}, Case{880, 8}})
    {
        SCOPED_TRACE(c.tempo);
        EXPECT_EQ(MetronomeAuditionPeriod(c.tempo), c.ms);
    }
}

// Packs a short MIDI message as the output call takes it, with the status in the lowest byte and
// the two data bytes above it: 0x90, 77, 104 becomes 0x684D90.
constexpr win::DWORD MidiMsg(int status, int data1, int data2)
{
    return static_cast<win::DWORD>(status) | static_cast<win::DWORD>(data1) << 8 |
           static_cast<win::DWORD>(data2) << 16;
}

// Metronome Setup with a recording output as the metronome's device.
class MetronomeSetup : public PlaybackDialogs
{
  protected:
    // Ports from before are closed before the devices are replaced, and InitDevices runs after the
    // replacement so that the player finds the recording output.
    void SetUp() override
    {
        PlaybackDialogs::SetUp();
        gPlayer.CloseAllPorts();
        gPlayer.metronomeHandle = nullptr;
        win::test::MidiDeviceSetup setup;
        setup.synthesizer = false;
        setup.alsa = false;
        setup.recordingOutputs = 1;
        setup.recordingInputs = 0;
        win::test::SetUpMidiDevices(setup);
        gPlayer.InitDevices();
        out_ = win::test::RecordingOutputId(1);
        // Stored as the device id plus one, since 0 means that there is no metronome device.
        gPlayer.settings.metronomeDevice = static_cast<std::uint8_t>(out_ + 1);
        PlayerSettings& s = gPlayer.settings;
        s.metronomePatch = 115;
        // Channels are stored from 0 and shown from 1, so this 9 appears as 10 in the dialog.
        s.metronomeChannel = 9;
        s.barClickKey = 76;
        s.beatClickKey = 77;
        s.metronomeVelocity = 120;
        document_->settings.tempo = 96;
        // Comes after the direct write to the tempo, so a change count other than zero later on is
        // the dialog's doing.
        ClearDocumentModified(document_);
    }
    void TearDown() override
    {
        gPlayer.CloseAllPorts();
        gPlayer.metronomeHandle = nullptr;
        gPlayer.settings.metronomeDevice = 0;
        PlaybackDialogs::TearDown();
    }
    // Returns the messages since the last call and empties the record, so successive calls in a
    // script split the stream by step.
    std::vector<win::DWORD> Sent() const
    {
        std::vector<win::DWORD> sent;
        for (const win::test::RecordedMidi& m : win::test::RecordedMidiOut(out_))
            sent.push_back(m.message);
        win::test::ClearRecordedMidiOut(out_);
        return sent;
    }
    // Tells only whether the option can be read, 0 being success; the value itself is ignored.
    bool Stored(const char* name) const
    {
        std::uint32_t value = 0;
        return ReadSettingDwordRaw(kOptionsSection, name, &value) == 0;
    }

    win::UINT out_ = 0;
};

// The audition plays straight to the device with the typed values (a
// channel of 20 taken as 16), shows the channel-10 tip once, and its timer
// ends the clicks; OK stores a tempo of 5 as 10.
TEST_F(MetronomeSetup, AuditionThenOkStoresClampedValues)
{
    std::string tempo, channel;
    bool enabled = false;
    std::vector<win::DWORD> beat, beatEnd, bar;
    std::vector<std::string> hints;
    win::HWND setup = nullptr;
    RunWhenTheDialogOpens({
        [&](win::HWND dialog) {
            setup = dialog;
            tempo = FieldText(dialog, IDC_METRONOME_SETUP_TEMPO_QUARTER_NOTES_PER);
            channel = FieldText(dialog, IDC_METRONOME_SETUP_CHANNEL);
            enabled = win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_METRONOME_SETUP_AUDITION_BEAT_CLICK)) != 0;
        },
        TypeInto(IDC_METRONOME_SETUP_CHANNEL, "1"),
        PressButton(IDC_METRONOME_SETUP_AUDITION_BEAT_CLICK),
        [&](win::HWND) {
            beat = Sent();
            hints.push_back(LastHintText());
            // Sends the timer message directly, so the end of the click doesn't depend on real
            // time; at tempo 96 it would come after about 78 ms.
            win::SendMessage(setup, win::WM_TIMER, kMetronomeAuditionTimer, 0);
            beatEnd = Sent();
            CloseHintWindow();
            // Makes the dialog active again after the hint, so that the keys of the next steps go
            // to it.
            win::SetActiveWindow(setup);
        },
        TypeInto(IDC_METRONOME_SETUP_CHANNEL, "20"),
        TypeInto(IDC_METRONOME_SETUP_TEMPO_QUARTER_NOTES_PER, "5"),
        // A mark in the hint record: the second audition leaves it.
        [&](win::HWND) {
            ShowHintBeep("-");
            CloseHintWindow();
            win::SetActiveWindow(setup);
        },
        PressButton(IDC_METRONOME_SETUP_AUDITION_MEASURE_CLICK),
        [&](win::HWND) {
            bar = Sent();
            hints.push_back(LastHintText());
            CloseHintWindow();
            win::SetActiveWindow(setup);
        },
        PressButton(win::IDOK),
    });
    EXPECT_EQ(RunMetronomeSetupDialog(view_, nullptr), win::IDOK);
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_EQ(tempo, "96") << "the document's tempo";
    EXPECT_EQ(channel, "10");
    EXPECT_TRUE(enabled);
    EXPECT_EQ(beat, (std::vector<win::DWORD>{MidiMsg(0xC0, 115, 0), MidiMsg(0x90, 77, 104)}));
    // Both click keys are released whichever one was sounding, each by a note off and then by a
    // note on with velocity 0.
    EXPECT_EQ(beatEnd, (std::vector<win::DWORD>{MidiMsg(0x80, 77, 0), MidiMsg(0x90, 77, 0), MidiMsg(0x80, 76, 0),
                                                 MidiMsg(0x90, 76, 0)}));
    // Channel 16 is 15 in the status byte. An unclamped 20 would add 19 and turn 0xC0 into 0xD3,
    // which is no longer a program change.
    EXPECT_EQ(bar, (std::vector<win::DWORD>{MidiMsg(0xCF, 115, 0), MidiMsg(0x9F, 76, 127)}))
        << "channel 20 plays on 16, never as another status";
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_NE(hints[0].find("Use channel 10 (Percussion Channel)"), std::string::npos);
    EXPECT_EQ(hints[1], "-") << "the tip once per run";
    // The typed 20 was taken as 16, which is stored as 15.
    EXPECT_EQ(gPlayer.settings.metronomeChannel, 15);
    EXPECT_EQ(gPlayer.tempoQuarters, 10u);
    EXPECT_EQ(document_->settings.tempo, 10);
    EXPECT_NE(document_->pool->changeCount, 0);
    EXPECT_FALSE(Stored("MetronomeCH")) << "Save preferences was not checked";
}

// OK with a new tempo is one undo step: Undo gives the document its tempo
// back.
TEST_F(MetronomeSetup, UndoAfterOkRestoresTheTempo)
{
    RunWhenTheDialogOpens({
        TypeInto(IDC_METRONOME_SETUP_TEMPO_QUARTER_NOTES_PER, "144"),
        PressButton(win::IDOK),
    });
    // Asserted rather than expected, because undoing without a stored change would say nothing
    // about this dialog's undo step.
    ASSERT_EQ(RunMetronomeSetupDialog(view_, nullptr), win::IDOK);
    ASSERT_EQ(document_->settings.tempo, 144);
    Undo(document_, view_, false);
    EXPECT_EQ(document_->settings.tempo, 96);
}

// OK without a change marks nothing and writes nothing even with Save
// preferences; a change with it writes the six values; Cancel restores.
TEST_F(MetronomeSetup, OkCancelAndSavePreferences)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        int result;
        bool modified;
        bool stored;
        int velocity;
        int tempo;
    };
    // The case that saves must come last: its options stay in the store, and the earlier cases
    // expect none there. The cancelled case plays with a typed volume of 30 and must still end
    // with 120. In the saved case the tempo of 900 is lowered to the limit of 880.
    const std::vector<Case> cases = {
        {"unchanged", {PressButton(IDC_METRONOME_SETUP_SAVE_PREFERENCES_AFTER), PressButton(win::IDOK)},
         win::IDOK, false, false, 120, 96},
        {"cancel",
         {TypeInto(IDC_METRONOME_SETUP_VOLUME_0_127, "30"), PressButton(IDC_METRONOME_SETUP_AUDITION_BEAT_CLICK),
          Press(win::VK_ESCAPE)},
         win::IDCANCEL, false, false, 120, 96},
        {"saved",
         {TypeInto(IDC_METRONOME_SETUP_VOLUME_0_127, "30"), TypeInto(IDC_METRONOME_SETUP_TEMPO_QUARTER_NOTES_PER, "900"),
          PressButton(IDC_METRONOME_SETUP_SAVE_PREFERENCES_AFTER), PressButton(win::IDOK)},
         win::IDOK, true, true, 30, 880},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The document and the player live through the whole loop, so the starting values are put
        // back before each run.
        ClearDocumentModified(document_);
        gPlayer.settings.metronomeVelocity = 120;
        document_->settings.tempo = 96;
        RunWhenTheDialogOpens(c.steps);
        EXPECT_EQ(RunMetronomeSetupDialog(view_, nullptr), c.result);
        EXPECT_EQ(gNextStep, gSteps.size());
        EXPECT_EQ(document_->pool->changeCount != 0, c.modified);
        EXPECT_EQ(Stored("MetronomeKv"), c.stored);
        EXPECT_EQ(Stored("Tempo"), c.stored);
        EXPECT_EQ(gPlayer.settings.metronomeVelocity, c.velocity);
        // The player's tempo has to agree with the document's after Cancel too.
        EXPECT_EQ(static_cast<int>(gPlayer.tempoQuarters), c.tempo);
        EXPECT_EQ(document_->settings.tempo, c.tempo);
    }
}

// Without a metronome device the audition buttons are off.
TEST_F(MetronomeSetup, NoDeviceNoAudition)
{
    gPlayer.settings.metronomeDevice = 0;
    // Both start as true, so the test fails if the step that reads the buttons never runs.
    bool bar = true, beat = true;
    RunWhenTheDialogOpens({[&](win::HWND dialog) {
                               bar = win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_METRONOME_SETUP_AUDITION_MEASURE_CLICK));
                               beat = win::IsWindowEnabled(win::GetDlgItem(dialog, IDC_METRONOME_SETUP_AUDITION_BEAT_CLICK));
                           },
                           Press(win::VK_ESCAPE)});
    EXPECT_EQ(RunMetronomeSetupDialog(view_, nullptr), win::IDCANCEL);
    EXPECT_FALSE(bar);
    EXPECT_FALSE(beat);
}
} // namespace

namespace
{
struct PlaybackBox
{
    std::string text;
    std::string caption;
};

// The context must be a vector of PlaybackBox, unlike that of RecordPlaybackBox. A null caption is
// kept as an empty string, since a std::string can't be built from null.
int AnswerPlaybackNo(const win::MessageBoxRequest& request, void* context)
{
    static_cast<std::vector<PlaybackBox>*>(context)->push_back({request.text, request.caption ? request.caption : ""});
    return win::IDNO;
}

// Starts from known tempo, flags and measure ranges, with no change counted against the document.
class PlaybackSettings : public PlaybackDialogs
{
  protected:
    void SetUp() override
    {
        PlaybackDialogs::SetUp();
        document_->settings.tempo = 120;
        document_->settings.bytes218[2] = 8;
        document_->settings.playbackFlags = 0;
        // The style sits in the top three bits, so shifting right by 5 gives the 2 back. The lower
        // bits start clear, and OK must change them without touching the style.
        document_->settings.playbackFlags2 = 2 << 5; // Classical
        document_->previousSettings = document_->settings;
        // Both ranges are held as mode, first measure and last measure. The saved mode 0 differs
        // from the session's 2, so a test can see which one the dialog shows.
        gPlayer.savedRange[0] = 0;
        gPlayer.savedRange[1] = 1;
        gPlayer.savedRange[2] = 1;
        gPlayer.sessionRange[0] = 2;
        ClearDocumentModified(document_);
    }
};

// OK stores the fields (the style stays), the range into the session and
// the saved range, a To past the last measure as the last one.
TEST_F(PlaybackSettings, OkStoresTheSettingsAndTheRange)
{
    const int last = document_->settings.measureCount;
    // The script types 2 as the first measure, so the score needs at least that many; 999 is then
    // certain to be cut to the last one in a score of this size.
    ASSERT_GE(last, 2);
    bool beginning = false;
    std::uint32_t modeAfterClick = 0;
    RunWhenTheDialogOpens({
        [&](win::HWND dialog) {
            beginning = win::IsDlgButtonChecked(dialog, IDC_PLAYBACK_SETTINGS_START_AT_BEGINNING) == win::BST_CHECKED;
        },
        PressButton(IDC_PLAYBACK_SETTINGS_PLAY_MEASURE_RANGE),
        [&](win::HWND) { modeAfterClick = gPlayer.sessionRange[0]; },
        TypeInto(IDC_PLAYBACK_SETTINGS_FROM, "2"),
        TypeInto(IDC_PLAYBACK_SETTINGS_TO, "999"),
        TypeInto(IDC_PLAYBACK_SETTINGS_INITIAL_TEMPO, "96"),
        PressButton(IDC_PLAYBACK_SETTINGS_PLAY_NOTE_ORNAMENTS),
        PressButton(IDC_PLAYBACK_SETTINGS_SWING_SIXTEENTHS),
        PressButton(win::IDOK),
    });
    EXPECT_EQ(RunPlaybackSettingsDialog(view_, nullptr), win::IDOK);
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_TRUE(beginning) << "the saved range is shown";
    EXPECT_EQ(modeAfterClick, 4u) << "set at once";
    EXPECT_EQ(document_->settings.tempo, 96);
    EXPECT_TRUE(PlayFlag2Set(document_, PlayFlag2::kOrnaments));
    EXPECT_TRUE(PlayFlagSet(document_, PlayFlag::kSwingSixteenths));
    EXPECT_EQ(document_->settings.playbackFlags2 >> 5, 2) << "the style is not the dialog's";
    EXPECT_EQ(gPlayer.savedRange[0], 4u);
    EXPECT_EQ(gPlayer.savedRange[1], 2u);
    EXPECT_EQ(gPlayer.savedRange[2], static_cast<std::uint32_t>(last));
    EXPECT_EQ(gPlayer.sessionRange[2], static_cast<std::uint32_t>(last));
    EXPECT_NE(document_->pool->changeCount, 0);
}

// OK is one undo step: Undo brings the old tempo and flags back.
TEST_F(PlaybackSettings, UndoAfterOkRestoresTheTempo)
{
    RunWhenTheDialogOpens({
        TypeInto(IDC_PLAYBACK_SETTINGS_INITIAL_TEMPO, "72"),
        PressButton(IDC_PLAYBACK_SETTINGS_SWING_EIGHTHS),
        PressButton(win::IDOK),
    });
    ASSERT_EQ(RunPlaybackSettingsDialog(view_, nullptr), win::IDOK);
    ASSERT_EQ(document_->settings.tempo, 72);
    ASSERT_TRUE(PlayFlagSet(document_, PlayFlag::kSwingEighths));
    Undo(document_, view_, false);
    EXPECT_EQ(document_->settings.tempo, 120);
    EXPECT_FALSE(PlayFlagSet(document_, PlayFlag::kSwingEighths));
}

// RTC 0: the message and the dialog stays open; Cancel then leaves every
// setting and option as it was, the clicked range mode staying in the
// session only.
TEST_F(PlaybackSettings, RtcZeroIsRefusedWithNothingStored)
{
    // A copy of the whole settings block, compared byte by byte afterwards, so a change to a field
    // that the test doesn't name is found as well.
    const DocumentSettings before = document_->settings;
    // Starts switched on, so the press in the script would turn it off if the refused OK or the
    // Cancel stored it.
    gFollowMusic = 1;
    RunWhenTheDialogOpens({
        TypeInto(IDC_PLAYBACK_SETTINGS_RTC_FREQUENCY, "0"),
        TypeInto(IDC_PLAYBACK_SETTINGS_INITIAL_TEMPO, "60"),
        PressButton(IDC_PLAYBACK_SETTINGS_FOLLOW_MUSIC),
        PressButton(IDC_PLAYBACK_SETTINGS_SWING_EIGHTHS),
        PressButton(IDC_PLAYBACK_SETTINGS_START_WITH_THIS_PAGE),
        PressButton(win::IDOK),
        Press(win::VK_ESCAPE),
    });
    EXPECT_EQ(RunPlaybackSettingsDialog(view_, nullptr), win::IDCANCEL);
    EXPECT_EQ(gNextStep, gSteps.size());
    EXPECT_EQ(boxes_, (std::vector<std::string>{"RTC frequency must be in range 1-255."}));
    EXPECT_EQ(std::memcmp(&document_->settings, &before, sizeof before), 0);
    EXPECT_EQ(gFollowMusic, 1);
    EXPECT_EQ(document_->pool->changeCount, 0);
    EXPECT_EQ(gPlayer.sessionRange[0], 2u);
    // The saved mode is still the 0 from SetUp: a click on a range reaches the session only, and
    // OK is what saves it.
    EXPECT_EQ(gPlayer.savedRange[0], 0u);
}

// The two Zuvi ZURA questions of the dialog, with their blank line; No
// puts the box back.
TEST_F(PlaybackSettings, ZuviZuraQuestions)
{
    struct Case
    {
        std::uint8_t flags;
        const char* text;
        const char* caption;
    };
    // One case for each direction: with the flag set the press switches the option off, with no
    // flags it switches it on, and each asks its own question.
    const Case cases[] = {
        {PlayFlag::kZuviZura,
         "You will have to manually check and assign channels for all staves, voices, and instrument "
         "patches.\n\nDo you want to continue?",
         "Turn OFF the Zuvi ZURA Interface Option?"},
        {0, "Any staff/voice channel assignments you have made may be altered.\n\nDo you want to continue?",
         "Turn ON Auto-Assign MIDI Channels Option"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.caption);
        document_->settings.playbackFlags = c.flags;
        std::vector<PlaybackBox> asked;
        // Replaces the recorder from SetUp, since the answer here must be No and the caption is
        // checked too. The vector is new for each case, so exactly one question is expected in it.
        win::SetMessageBoxHandler(AnswerPlaybackNo, &asked);
        // Starts as the opposite of the expected state, so the check fails if the reading step
        // doesn't run.
        bool box = !c.flags;
        RunWhenTheDialogOpens({PressButton(IDC_PLAYBACK_SETTINGS_ZUVI_ZURA_INTERFACE),
                               [&](win::HWND dialog) {
                                   box = win::IsDlgButtonChecked(dialog, IDC_PLAYBACK_SETTINGS_ZUVI_ZURA_INTERFACE) ==
                                         win::BST_CHECKED;
                               },
                               Press(win::VK_ESCAPE)});
        EXPECT_EQ(RunPlaybackSettingsDialog(view_, nullptr), win::IDCANCEL);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, c.text);
        EXPECT_EQ(asked[0].caption, c.caption);
        EXPECT_EQ(box, c.flags != 0);
    }
}
} // namespace

} // namespace playback_dialogs_test
