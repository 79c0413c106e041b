// The staff MIDI dialogs: instrument lists in both forms, the percussion
// type switch with its questions, and Staff MIDI Setup driven as a user
// would, its program changes caught on recording MIDI devices.
#include "DialogScript.h"
#include "midi/MidiPlayer.h"
#include "notes/PercussionMaps.h"
#include "notes/PitchModel.h"
#include "shell/UserInterfaceServices.h"
#include "signs/StaffInstruments.h"
#include "signs/StaffMidiSetup.h"
#include "tests/signs/SignsFixture.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/input.h"
#include "win/mm_test.h"
#include "win/msgbox.h"
#include "win/multimedia.h"
#include "win/window.h"

#include <gtest/gtest.h>

#include <string>
#include <strings.h>
#include <vector>

namespace
{

// One line of an instrument combo: the label shown and the program number kept as its item data.
// The two are read separately because the order of the labels need not follow the programs.
struct ListedEntry
{
    std::string text;
    int program;
};

std::vector<ListedEntry> ComboEntries(win::HWND combo)
{
    std::vector<ListedEntry> out;
    const int n = static_cast<int>(win::SendMessage(combo, win::CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
    {
        // CB_GETLBTEXT is not told the size of the buffer, so a label must be shorter than 256
        // characters.
        char text[256] = {};
        win::SendMessage(combo, win::CB_GETLBTEXT, static_cast<win::WPARAM>(i),
                         reinterpret_cast<win::LPARAM>(text));
        out.push_back({text, static_cast<int>(win::SendMessage(combo, win::CB_GETITEMDATA,
                                                               static_cast<win::WPARAM>(i), 0))});
    }
    return out;
}

int CountText(const std::vector<ListedEntry>& entries, const std::string& text, int program)
{
    int n = 0;
    for (const auto& e : entries)
        n += e.text == text && e.program == program;
    return n;
}

// Types into a field from inside the dialog, for a field whose edit opens
// another dialog: that dialog runs the inner steps, then this dialog
// takes its own next steps again.
dialog_script::Step TypeOpening(int id, const char* text, std::vector<dialog_script::Step> inner)
{
    // Captures by value, because the step runs long after this function has returned.
    return dialog_script::Look(
        [id, text, inner](win::HWND d)
        {
            // A copy of the steps still to come, since queuing the inner ones replaces them.
            std::vector<dialog_script::Step> rest = dialog_script::Pending();
            dialog_script::WhenTheDialogRuns(inner);
            // Setting the text notifies the dialog as typing would. The second dialog opens, takes
            // the inner steps and closes within this call, so the lines after it already run back
            // in the first dialog.
            win::SetDlgItemText(d, id, text);
            win::SetActiveWindow(d);
            // Puts the outer dialog's steps back; without this it would have nothing left to do
            // and would not reach its closing click.
            dialog_script::Pending() = rest;
        });
}

// Adds clean window, message box and instrument list state to the score fixture. These live
// outside the fixture, so they are reset on both sides of a test.
class StaffMidiSetup : public SignsFixture
{
  protected:
    void SetUp() override
    {
        SignsFixture::SetUp();
        win::test::ResetWindowing();
        // The name lists are cached between calls, so a list built by an earlier test must not
        // serve this one.
        FreeInstrumentNameLists();
        ClearMessageBoxTexts();
    }
    void TearDown() override
    {
        SetMessageBoxAnswer(0);
        FreeInstrumentNameLists();
        win::test::ResetWindowing();
        // The base goes last, so the windows are gone before the document's undo history is
        // cleared.
        SignsFixture::TearDown();
    }

    win::HWND MakeCombo(win::DWORD extraStyle = 0)
    {
        // A popup without a parent, so no dialog is needed. As CBS_SORT is not set, the order the
        // tests read is the one the filling code made.
        return win::CreateWindow("ComboBox", "", win::WS_POPUP | win::CBS_DROPDOWNLIST | extraStyle,
                                 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    }

    Staff* Staff1() { return document->StaffAt(1); }

    // Staff 1 as a five-line treble staff with voice 1 on the given channel.
    void LoadStaff1(int channel, int lines, int clef, bool naming)
    {
        // Rewrites the line count, naming, channels, patches and clefs, so a test can call this
        // again to undo what an earlier dialog did to them. Ports, pan and base velocity are left
        // as they are.
        Staff* staff = Staff1();
        staff->settingsB = static_cast<std::uint16_t>((staff->settingsB & ~Staff::kLineCountMask) |
                                                      (lines << Staff::kLineCountShift));
        // Bit 0 of the flags is the percussion naming that the dialog tests switch on and off.
        staff->flags = static_cast<std::uint8_t>(naming ? (staff->flags | 1) : (staff->flags & ~1));
        for (int r = 0; r < 4; ++r)
        {
            // Channels are stored from 0, one below the number the dialog shows. With channel 0
            // the four records stand on 0, 1, 2 and 3; with the drum channel, only the first
            // record is on it.
            staff->timbres[r][Staff::kTimbreChannel] =
                static_cast<std::uint8_t>(r == 0 ? channel : r);
            staff->timbres[r][Staff::kTimbrePatch] = static_cast<std::uint8_t>(10 + r);
            staff->voiceTimbres[r] = 0;
        }
        for (int m = 0; m < kMeasures; ++m)
            SetClef(1, m, clef);
        // Must follow the changes above, because it takes the staff's state over into the dialog's
        // working record that some tests read directly.
        LoadEditedStaff(staff);
    }
};

TEST_F(StaffMidiSetup, InstrumentComboListsCommaNamesBothWays)
{
    char swapped[64] = "Piano, Acoustic Grand";
    EXPECT_EQ(SwapCommaName(swapped, sizeof swapped), 1);
    EXPECT_STREQ(swapped, "Acoustic Grand Piano");
    char plain[64] = "Violin";
    EXPECT_EQ(SwapCommaName(plain, sizeof plain), 0);
    EXPECT_STREQ(plain, "Violin");

    // A working copy of the staff's settings: the test changes its flags and lines below without
    // touching the staff.
    StaffSettings settings;
    Staff::GetSettings(&settings, Staff1());
    const win::HWND combo = MakeCombo();
    ASSERT_NE(combo, nullptr);

    // One form: 128 entries in program order, the comma names swapped.
    int selected = FillInstrumentCombo(settings, combo, ClefCode::Treble, 0, 0, 0);
    auto entries = ComboEntries(combo);
    // In this form the list is in program order, so the index of an entry, its program and the
    // returned selection are the same number.
    ASSERT_EQ(entries.size(), 128u);
    EXPECT_EQ(entries[0].text, "Acoustic Grand Piano");
    EXPECT_EQ(entries[0].program, 0);
    EXPECT_EQ(CountText(entries, "Piano, Acoustic Grand", 0), 0);
    EXPECT_EQ(selected, 0);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].program, i);

    // Both forms: each comma name also as written, in alphabetical order,
    // the program's label as written selected.
    selected = FillInstrumentCombo(settings, combo, ClefCode::Treble, 0, 0, 1);
    entries = ComboEntries(combo);
    // Each comma name adds a second entry, so the list grows past the 128 programs. Index and
    // program no longer agree here, which is why the checks go through CountText.
    EXPECT_GT(entries.size(), 128u);
    EXPECT_EQ(CountText(entries, "Acoustic Grand Piano", 0), 1);
    EXPECT_EQ(CountText(entries, "Piano, Acoustic Grand", 0), 1);
    // Compares neighbours without regard to case, and allows equal labels to follow each other.
    for (std::size_t i = 1; i < entries.size(); ++i)
        EXPECT_LE(strcasecmp(entries[i - 1].text.c_str(), entries[i].text.c_str()), 0) << i;
    ASSERT_GE(selected, 0);
    EXPECT_EQ(entries[static_cast<std::size_t>(selected)].text, "Piano, Acoustic Grand");
    EXPECT_EQ(win::SendMessage(combo, win::CB_GETCURSEL, 0, 0), selected);

    // A program out of range is taken modulo 128, never past the list.
    selected = FillInstrumentCombo(settings, combo, ClefCode::Treble, 0, 128 + 5, 0);
    // 133 modulo 128 is 5, and in the list of one form program 5 stands at index 5.
    EXPECT_EQ(selected, 5);

    // The drum channel of a one-line percussion staff names the keys; the
    // cached list follows a change of the naming.
    settings.flags |= 1;
    SetRecordLines(settings, 1);
    FillInstrumentCombo(settings, combo, ClefCode::Percussion2, kDrumChannel, 38, 1);
    const auto keys = ComboEntries(combo);
    // Clears the naming bit and leaves everything else as it was, so the second list can differ
    // from the first through this bit alone.
    settings.flags &= static_cast<std::uint8_t>(~1u);
    FillInstrumentCombo(settings, combo, ClefCode::Percussion2, kDrumChannel, 38, 1);
    const auto plainPercussion = ComboEntries(combo);
    ASSERT_FALSE(keys.empty());
    ASSERT_FALSE(plainPercussion.empty());
    EXPECT_NE(keys.front().text.find("**"), std::string::npos) << keys.front().text;
    EXPECT_EQ(CountText(plainPercussion, "Percussion  38", 38), 1);
}

TEST_F(StaffMidiSetup, PercussionTypeQuestionsAndResults)
{
    // In the cases below this question is expected just where voice 1 starts off the drum channel.
    // The other three records start on channels 1 to 3 each time and do not raise it, as every
    // voice uses the staff's default timbre.
    const char* kReset = "This will reset all voices from General MIDI Instruments to Percussion "
                         "defaults.\n\nDo you want to continue?";
    // One press of a type button: the staff before, the questions in the order they appear, and
    // the staff after. The same answer is given to every question of a case, so a case can't
    // accept the first and decline the second.
    struct Case
    {
        const char* name;
        int button;
        int clef;
        int lines;
        int channel; // voice 1's channel
        std::vector<std::string> questions;
        int answer;
        int result;
        int clefAfter;
        int linesAfter;
        int namingAfter;
        int patchAfter; // -1: the record unchanged
    };
    const std::vector<Case> cases = {
        {"band on five-line treble",
         PercussionTypeButton::Band,
         ClefCode::Treble,
         5,
         0,
         {kReset, "Clef will be changed to Neutral (Percussion) Clef and staff will be changed to "
                  "have 1 line.\n\nDo you want to continue?"},
         win::IDYES,
         1,
         ClefCode::Percussion2,
         1,
         1,
         38},
        {"band on a one-line percussion staff",
         PercussionTypeButton::Band,
         ClefCode::Percussion2,
         1,
         kDrumChannel,
         {},
         win::IDYES,
         1,
         ClefCode::Percussion2,
         1,
         1,
         38},
        {"band declined",
         PercussionTypeButton::Band,
         ClefCode::Treble,
         5,
         kDrumChannel,
         {"Clef will be changed to Neutral (Percussion) Clef and staff will be changed to have 1 "
          "line.\n\nDo you want to continue?"},
         win::IDNO,
         0,
         ClefCode::Treble,
         5,
         0,
         -1},
        {"general MIDI on a percussion staff of 1 line",
         PercussionTypeButton::General,
         ClefCode::Percussion2,
         1,
         kDrumChannel,
         {"Clef will be changed to Bass Clef and staff will be changed to have 5 lines.\n\nDo you "
          "want to continue?"},
         win::IDYES,
         1,
         ClefCode::Bass,
         5,
         1,
         0},
        {"general MIDI keeps treble",
         PercussionTypeButton::General,
         ClefCode::Treble,
         5,
         kDrumChannel,
         {},
         win::IDYES,
         1,
         ClefCode::Treble,
         5,
         1,
         0},
        {"general MIDI, percussion clef, 5 lines",
         PercussionTypeButton::General,
         ClefCode::Percussion,
         5,
         kDrumChannel,
         {"Clef will be changed to Bass Clef.\n\nDo you want to continue?"},
         win::IDYES,
         1,
         ClefCode::Bass,
         5,
         1,
         0},
        {"general MIDI, tenor-like clef, 3 lines",
         PercussionTypeButton::General,
         2,
         3,
         kDrumChannel,
         {"Staff will be changed to have 5 lines.\n\nDo you want to continue?"},
         win::IDYES,
         1,
         ClefCode::Bass,
         5,
         1,
         0},
        {"P.A.S. on treble",
         PercussionTypeButton::Pas,
         ClefCode::Treble,
         5,
         kDrumChannel,
         {"Clef will be changed to Neutral (Percussion) Clef.\n\nDo you want to continue?"},
         win::IDYES,
         1,
         ClefCode::Percussion2,
         5,
         1,
         0},
        {"P.A.S. on a one-line percussion staff",
         PercussionTypeButton::Pas,
         ClefCode::Percussion2,
         1,
         kDrumChannel,
         {"Staff will be changed to have 5 lines.\n\nDo you want to continue?"},
         win::IDYES,
         1,
         ClefCode::Percussion2,
         5,
         1,
         0},
        {"other keeps clef and lines",
         PercussionTypeButton::Other,
         ClefCode::Treble,
         3,
         kDrumChannel,
         {},
         win::IDYES,
         1,
         ClefCode::Treble,
         3,
         0,
         0},
        {"reset declined",
         PercussionTypeButton::Other,
         ClefCode::Treble,
         5,
         0,
         {kReset},
         win::IDNO,
         0,
         ClefCode::Treble,
         5,
         0,
         -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Loaded with naming off, so a namingAfter of 1 shows that the button switched it on.
        LoadStaff1(c.channel, c.lines, c.clef, false);
        // A copy from after loading, against which the declined cases are compared.
        const StaffSettings before = gStaffDialogSettings;
        // The texts pile up across message boxes, and the next comparison expects those of this
        // case alone.
        ClearMessageBoxTexts();
        SetMessageBoxAnswer(c.answer);
        EXPECT_EQ(ChangePercussionType(nullptr, c.button), c.result);
        // Compares the whole list, so a question too many, one missing or one out of order fails.
        // An empty list means that no box may open.
        EXPECT_EQ(RecentMessageBoxTexts(), c.questions);
        EXPECT_EQ(gStaffDialogClef, c.clefAfter);
        EXPECT_EQ(RecordLines(gStaffDialogSettings), c.linesAfter);
        EXPECT_EQ(gStaffDialogSettings.flags & 1, c.namingAfter);
        for (int r = 0; r < 4; ++r)
        {
            // A declined question must leave the records alone. For example, in the case that
            // starts on channel 0 the channels stay 0 to 3 and the patches 10 to 13.
            if (c.patchAfter < 0)
            {
                EXPECT_EQ(gStaffDialogSettings.timbres[r][Staff::kTimbreChannel],
                          before.timbres[r][Staff::kTimbreChannel]);
                EXPECT_EQ(gStaffDialogSettings.timbres[r][Staff::kTimbrePatch],
                          before.timbres[r][Staff::kTimbrePatch]);
                continue;
            }
            // An accepted change moves all four records to the drum channel, though the case sets
            // just the first one's channel.
            EXPECT_EQ(gStaffDialogSettings.timbres[r][Staff::kTimbreChannel], kDrumChannel) << r;
            EXPECT_EQ(gStaffDialogSettings.timbres[r][Staff::kTimbrePatch], c.patchAfter) << r;
            EXPECT_EQ(gStaffDialogSettings.voiceTimbres[r], 0) << r;
        }
    }
}

TEST_F(StaffMidiSetup, CurrentTypeFromModeNeverIndexesPastTheTable)
{
    EXPECT_EQ(PercussionTypeOfMode(PercussionModes::FixedKey), PercussionTypeButton::Band);
    EXPECT_EQ(PercussionTypeOfMode(PercussionModes::General), PercussionTypeButton::General);
    EXPECT_EQ(PercussionTypeOfMode(PercussionModes::Pas), PercussionTypeButton::Pas);
    // A mode that is none of the three above counts as Other, whether it is negative, small or far
    // too large.
    for (int mode : {-1, 0, 1, 5, 200})
        EXPECT_EQ(PercussionTypeOfMode(mode), PercussionTypeButton::Other) << mode;
}

TEST_F(StaffMidiSetup, StaffNameCutTo127Characters)
{
    const std::string longName(300, 'x');
    // The label itself takes the long text; the cut is expected when the dialog's own copy of the
    // name is loaded.
    ASSERT_GT(Staff1()->nameLabel.SetText(document, longName.c_str()), 0);
    LoadEditedStaff(Staff1());
    EXPECT_EQ(std::string(gEditedStaffName), std::string(127, 'x'));
}

// Replaces the MIDI devices with two recording outputs behind ports A and B, so a test can read
// back exactly what the dialog sent.
class StaffMidiSetupDevices : public StaffMidiSetup
{
  protected:
    void SetUp() override
    {
        StaffMidiSetup::SetUp();
        win::test::UseFakeMultimediaClock(1000);
        // Ports left open from the earlier devices are closed before the devices are exchanged.
        gPlayer.CloseAllPorts();
        win::test::MidiDeviceSetup setup;
        setup.synthesizer = false;
        setup.alsa = false;
        setup.recordingOutputs = 2;
        setup.recordingInputs = 0;
        win::test::SetUpMidiDevices(setup);
        // Has to follow the device setup, so that the player finds the recording outputs.
        gPlayer.InitDevices();
        for (int n = 1; n <= 2; ++n)
        {
            // Index 0 is port A and gets output 1; index 1 is port B and gets output 2.
            gPlayer.portMap[n - 1] = static_cast<std::uint8_t>(Device(n));
            ASSERT_EQ(gPlayer.OpenMidiOutPort(Device(n)), win::MMSYSERR_NOERROR);
            // Drops whatever opening the port has sent, so later checks see only messages from the
            // dialog.
            win::test::ClearRecordedMidiOut(
                win::test::RecordingOutputId(static_cast<win::UINT>(n)));
        }
    }
    void TearDown() override
    {
        // The ports are closed before the base class resets the windowing state.
        gPlayer.CloseAllPorts();
        StaffMidiSetup::TearDown();
    }
    static int Device(int n)
    {
        // The player numbers devices one higher than the output ids, and both the port map and the
        // open call take that higher number.
        return static_cast<int>(win::test::RecordingOutputId(static_cast<win::UINT>(n))) + 1;
    }
    // Gives the messages of output n in the order recorded, each packed into one word with the
    // status byte lowest and the first data byte above it.
    static std::vector<win::DWORD> Sent(int n)
    {
        std::vector<win::DWORD> out;
        for (const auto& m :
             win::test::RecordedMidiOut(win::test::RecordingOutputId(static_cast<win::UINT>(n))))
            out.push_back(m.message);
        return out;
    }
};

TEST_F(StaffMidiSetupDevices, OneProgramChangePerPortAndChannelAtOk)
{
    LoadStaff1(0, 5, ClefCode::Treble, false);
    // Voices 1 and 2 on port A channel 1, voice 3 on port B channel 3,
    // voice 4 without a port; the timbre field 0 stays inside the record.
    dialog_script::WhenTheDialogRuns({
        dialog_script::Type(1156, "A"),
        dialog_script::Type(1158, "A"),
        dialog_script::Type(1117, "1"),
        dialog_script::Type(1125, "20"),
        dialog_script::Type(1160, "B"),
        dialog_script::Type(1119, "3"),
        dialog_script::Type(1127, "41"),
        dialog_script::Type(1162, "NONE"),
        dialog_script::Type(1123, "7"),
        dialog_script::Type(1133, "0"),
        dialog_script::Type(1164, "200"),
        dialog_script::Look([](win::HWND d)
                            { EXPECT_EQ(win::GetDlgItemInt(d, 1164, nullptr, win::FALSE), 64u); }),
        dialog_script::Click(win::IDOK),
    });
    // The dialog returns 1 when it is closed with OK and 2 when it is cancelled.
    ASSERT_EQ(RunStaffMidiSetupDialog(view.get(), 1), 1);
    // The status byte 0xC0 is a program change on the first channel, and patch 7 goes in the next
    // byte, which makes 0x07C0. Comparing the full list also proves that voice 2's patch 20 was
    // not sent.
    EXPECT_EQ(Sent(1), (std::vector<win::DWORD>{0xC0u | (7u << 8)}))
        << "voices 1 and 2 share port A channel 1: one change, voice 1's patch";
    // Channel 3 in the dialog is 2 in the message, hence 0xC2; patch 41 is 0x29, so the word is
    // 0x29C2.
    EXPECT_EQ(Sent(2), (std::vector<win::DWORD>{0xC2u | (41u << 8)}));
    const Staff* staff = Staff1();
    EXPECT_EQ(staff->timbres[1][Staff::kTimbreChannel], 0);
    // Voice 2's patch is stored in the staff although the shared channel was sent voice 1's.
    EXPECT_EQ(staff->timbres[1][Staff::kTimbrePatch], 20);
    EXPECT_EQ(staff->timbres[3][Staff::kTimbrePort], Staff::kNoPort);
    EXPECT_EQ(staff->voiceTimbres[1], 0) << "a timbre of 0 is the staff default";
    // The typed 200 was already replaced by 64 in the field, and that value is what reaches the
    // staff.
    EXPECT_EQ(staff->baseVelocity, 64);
}

TEST_F(StaffMidiSetupDevices, ChannelTenBranches)
{
    // Naming off: only the voice moves to channel 10.
    LoadStaff1(0, 5, ClefCode::Treble, false);
    // Field 1117 is voice 2's channel. Were a second dialog to open here, it would take the click
    // on OK meant for this one.
    dialog_script::WhenTheDialogRuns(
        {dialog_script::Type(1117, "10"), dialog_script::Click(win::IDOK)});
    ASSERT_EQ(RunStaffMidiSetupDialog(view.get(), 1), 1);
    EXPECT_EQ(Staff1()->timbres[1][Staff::kTimbreChannel], kDrumChannel);
    EXPECT_EQ(Staff1()->timbres[0][Staff::kTimbreChannel], 0);

    // Naming on, no voice on 10: Select Percussion Type opens; Band puts
    // every voice on 10, one line and the percussion clef.
    LoadStaff1(0, 5, ClefCode::Treble, true);
    // Band asks before it changes clef, lines and instruments, and these questions have to be
    // accepted for the change to go through.
    SetMessageBoxAnswer(win::IDYES);
    int channelShownAfter = 0;
    dialog_script::WhenTheDialogRuns(
        {TypeOpening(1115, "10", {dialog_script::Click(PercussionTypeButton::Band)}),
         dialog_script::Look(
             [&](win::HWND d) {
                 // Field 1121 is voice 4's channel, so a 10 here shows that Band reached voices
                 // other than the one typed into and that the open dialog was refreshed.
                 channelShownAfter =
                     static_cast<int>(win::GetDlgItemInt(d, 1121, nullptr, win::FALSE));
             }),
         dialog_script::Click(win::IDOK)});
    ASSERT_EQ(RunStaffMidiSetupDialog(view.get(), 1), 1);
    EXPECT_EQ(channelShownAfter, 10);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(Staff1()->timbres[r][Staff::kTimbreChannel], kDrumChannel) << r;
    EXPECT_EQ(Staff1()->LineCount(), 1);
    // Measure 3 is not the one the view stands on, so this shows that the clef change reaches
    // further along the staff.
    EXPECT_EQ(Cell(1, 3)->Clef(), ClefCode::Percussion2);
    EXPECT_EQ(Staff1()->timbres[0][Staff::kTimbrePatch], 38) << "a one-line staff keeps its key";

    // Naming on, leaving channel 10: naming goes off for the staff.
    LoadStaff1(kDrumChannel, 5, ClefCode::Treble, true);
    // Starts as true so that the check below can't pass when the step has not run.
    bool boxAfter = true;
    dialog_script::WhenTheDialogRuns({
        dialog_script::Type(1115, "4"),
        dialog_script::Look([&](win::HWND d)
                            { boxAfter = win::IsDlgButtonChecked(d, 3477) == win::BST_CHECKED; }),
        dialog_script::Click(win::IDOK),
    });
    ASSERT_EQ(RunStaffMidiSetupDialog(view.get(), 1), 1);
    EXPECT_FALSE(boxAfter);
    EXPECT_EQ(Staff1()->flags & 1, 0);
    // The typed 4 is stored as 3, while the staff keeps the channels of its other records.
    EXPECT_EQ(Staff1()->timbres[0][Staff::kTimbreChannel], 3);

    // Cancel of Select Percussion Type puts the old channel back.
    LoadStaff1(2, 5, ClefCode::Treble, true);
    // Channel 2 in the record is shown as 3, and that is the number the field must return to after
    // the inner dialog is cancelled.
    int shownAfterCancel = 0;
    dialog_script::WhenTheDialogRuns(
        {TypeOpening(1115, "10", {dialog_script::Click(win::IDCANCEL)}),
         dialog_script::Look(
             [&](win::HWND d) {
                 shownAfterCancel =
                     static_cast<int>(win::GetDlgItemInt(d, 1115, nullptr, win::FALSE));
             }),
         dialog_script::Click(win::IDCANCEL)});
    // Both dialogs are cancelled in turn: the inner one restores the field, and the outer one
    // leaves the staff unwritten.
    EXPECT_EQ(RunStaffMidiSetupDialog(view.get(), 1), 2);
    EXPECT_EQ(shownAfterCancel, 3);
    EXPECT_EQ(Staff1()->timbres[0][Staff::kTimbreChannel], 2) << "Cancel changes nothing";
}

TEST_F(StaffMidiSetupDevices, DamagedRecordShownClamped)
{
    LoadStaff1(0, 5, ClefCode::Treble, false);
    Staff* staff = Staff1();
    // Damaged after LoadStaff1, so the dialog must read the staff afresh when it opens for these
    // values to count. Port, channel, timbre and pan all lie beyond what it can show.
    staff->timbres[0][Staff::kTimbrePort] = 12;
    staff->timbres[0][Staff::kTimbreChannel] = 40;
    staff->voiceTimbres[0] = 9;
    staff->pan = 250;
    std::string port;
    // The starting values differ from the expected ones, so a step that did not run would fail the
    // checks.
    int channel = 0, timbre = 0, pan = -1;
    dialog_script::WhenTheDialogRuns({
        dialog_script::Look(
            [&](win::HWND d)
            {
                char text[16] = {};
                win::GetDlgItemText(d, 1156, text, sizeof text);
                port = text;
                channel = static_cast<int>(win::GetDlgItemInt(d, 1115, nullptr, win::FALSE));
                timbre = static_cast<int>(win::GetDlgItemInt(d, 1131, nullptr, win::FALSE));
                pan = static_cast<int>(win::SendDlgItemMessage(d, 4275, win::TBM_GETPOS, 0, 0));
            }),
        dialog_script::Click(win::IDCANCEL),
    });
    EXPECT_EQ(RunStaffMidiSetupDialog(view.get(), 1), 2);
    // Port 12 is shown as the last letter, H, and channel 40 as 16, the highest number a MIDI
    // channel can have.
    EXPECT_EQ(port, "H");
    EXPECT_EQ(channel, 16);
    EXPECT_EQ(timbre, 4);
    EXPECT_EQ(pan, 16);
    // The fixture has two staves, so staff 9 does not exist. The call then returns the same value
    // as a cancelled dialog.
    EXPECT_EQ(RunStaffMidiSetupDialog(view.get(), 9), 2) << "no such staff";
}

} // namespace
