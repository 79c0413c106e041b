// The mixer windows of a view on the headless screen, the recording MIDI
// output and the fake clock: layout, faders and their values, solo and
// mute, controllers, titles, the list of a view and the Setup dialog.
#include "midi/MixerWindow.h"
#include "midi/SequencerFixture.h"
#include "resources/resource.h"
#include "shell/DialogScript.h"
#include "shell/StatusBar.h"
#include "win/controls.h"
#include "win/gdi_test.h"
#include "win/input.h"
#include "win/messages.h"
#include "win/window.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fixture for the tests that need a live mixer window. They work through view_ and doc_ from the
// base fixture and through the global gPlayer, so whatever a test writes into gPlayer outlives it
// unless it is put back.
class MixerTest : public SequencerFixture
{
protected:
    void TearDown() override
    {
        // A refused Create Mixer leaves the hint window open, and some tests set these two player
        // flags by hand. Both are undone before the base teardown, since they are globals that the
        // next test would otherwise start with.
        if (gHintWindow)
            CloseHintWindow();
        gPlayer.zuviZura = 0;
        gPlayer.fixedVelocity = 0;
        SequencerFixture::TearDown();
    }

    // The view's first mixer, shown.
    MixerWindow* Show()
    {
        ShowMixers(view_);
        MixerWindow* mixer = FirstMixer(view_);
        // EXPECT and not ASSERT, because a fatal assertion cannot stand in a function that returns
        // a value. A failed Show can therefore return null, and callers check the result before
        // using it.
        EXPECT_NE(mixer, nullptr);
        EXPECT_NE(mixer ? mixer->window : nullptr, nullptr);
        return mixer;
    }

    // Handles what is already queued and returns once the queue is empty, where GetMessage would
    // wait for more. Posted notices and queued mouse input take effect only after a call to this.
    static void Pump()
    {
        win::MSG msg;
        while (win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
            win::TranslateMessage(&msg);
            win::DispatchMessage(&msg);
        }
    }

    static std::string Text(win::HWND window)
    {
        // The zeroed buffer makes a window without text give an empty string. Titles longer than
        // 255 characters would be cut.
        char text[256] = {};
        win::GetWindowText(window, text, sizeof text);
        return text;
    }

    // Sends what a real button sends its parent: the id in the low word, the notification code 0
    // (BN_CLICKED) in the high word and the button's handle in lParam. The message is sent, not
    // posted, so the handler has finished when Click returns; with a modal dialog, that means
    // after the dialog has closed.
    static void Click(win::HWND button)
    {
        win::SendMessage(win::GetParent(button), win::WM_COMMAND,
                         static_cast<win::WPARAM>(win::GetDlgCtrlID(button) & 0xFFFF),
                         reinterpret_cast<win::LPARAM>(button));
    }

    // Drags the fader's thumb dy pixels with the mouse.
    static void DragThumb(win::HWND fader, int dy)
    {
        // The trackbar gives its thumb in client coordinates while the mouse helpers take screen
        // coordinates, so the thumb's centre is converted before the button goes down.
        win::RECT thumb{};
        win::SendMessage(fader, win::TBM_GETTHUMBRECT, 0, reinterpret_cast<win::LPARAM>(&thumb));
        win::POINT at{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
        win::ClientToScreen(fader, &at);
        win::test::MouseMove(at.x, at.y);
        win::test::MouseDown(win::test::MouseButton::Left);
        Pump();
        // The drag goes in two steps with the queue emptied after each, so the trackbar tracks an
        // intermediate position before the final one. A negative dy moves the thumb up, towards
        // larger values.
        win::test::MouseMove(at.x, at.y + dy / 2);
        Pump();
        win::test::MouseMove(at.x, at.y + dy);
        Pump();
        win::test::MouseUp(win::test::MouseButton::Left);
        Pump();
    }

    // The note-on velocities recording output 1 got per channel, in order.
    std::vector<int> Velocities(int channel)
    {
        std::vector<int> out;
        // A short MIDI message holds the status in the low byte, then the key, then the velocity:
        // 0x503C91 is a note-on for channel 1, key 60, velocity 80. A note-on with velocity 0
        // counts as a note-off in MIDI, so it is left out.
        for (win::DWORD m : SentMessages(1))
            if ((m & 0xF0) == 0x90 && static_cast<int>(m & 0x0F) == channel && ((m >> 16) & 0x7F) != 0)
                out.push_back(static_cast<int>((m >> 16) & 0x7F));
        return out;
    }

    void Play()
    {
        // The record is emptied first, so Velocities afterwards reports this playback alone. The
        // start positions are zeroed on each call because the previous session may have left
        // others in gPlayer, and two playbacks are only comparable from the same start.
        win::test::ClearRecordedMidiOut(OutId(1));
        gPlayer.sessionRange[0] = 0;
        gPlayer.savedRange[0] = 0;
        gPlayer.transportStartMeasure = 0;
        // A fatal failure here leaves Play but not the test that called it; the test then notices
        // by the missing notes.
        ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
        RunSession(20000);
    }

    // Two staves on channels 0 and 1, a quarter note in each measure.
    void Duet(int measures)
    {
        // Staves and measures count from 1 in these calls. All four voice records of staff 2 are
        // moved to channel 1, so none of its notes can be counted under staff 1's channel 0.
        ASSERT_NE(Make(2, measures), nullptr);
        for (int m = 1; m <= measures; ++m) {
            Note(1, m, 0, 0, 10, 2);
            Note(2, m, 0, 0, 10, -6);
        }
        for (int k = 0; k < 4; ++k)
            doc_->staves[2]->timbres[k][Staff::kTimbreChannel] = 1;
    }
};

// The nearest mark wins and a tie goes up: 61 is one away from 60 and two from 63, so it gives 60,
// while 41 lies midway between 40 and 42 and gives 42. In the same way 98 gives 100. Values
// outside the table take its nearest end.
TEST(MixerValues, TempoSnapsToTheNearestMetronomeMark)
{
    const struct {
        int value;
        int mark;
    } cases[] = {{61, 60}, {62, 63}, {41, 42}, {215, 208}, {40, 40}, {208, 208},
                 {10, 40}, {204, 208}, {98, 100}, {97, 96}, {127, 126}, {880, 208}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(MixerWindow::SnapToMetronomeMark(c.value), c.mark);
    }
    // The ends of the table are the limits met above, where 10 gave 40 and 880 gave 208.
    EXPECT_EQ(MetronomeMarks[0], 40);
    EXPECT_EQ(MetronomeMarks[kMetronomeMarkCount - 1], 208);
    EXPECT_TRUE(std::is_sorted(std::begin(MetronomeMarks), std::end(MetronomeMarks)));
}

// A vertical trackbar has position 0 at the top, so the scale runs backwards: the smallest value
// sits at 127 and the largest at 0.
TEST(MixerValues, PositionsAndValuesRoundTripWithBothEndsOnTheTrack)
{
    const struct {
        int min;
        int max;
    } ranges[] = {{-64, 64}, {0, 127}, {40, 210}, {-127, 127}, {5, 6}, {10, 880}, {0, 10}, {40, 160}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(std::to_string(r.min) + ".." + std::to_string(r.max));
        EXPECT_EQ(MixerWindow::FaderPosition(r.min, r.min, r.max), 127);
        EXPECT_EQ(MixerWindow::FaderPosition(r.max, r.min, r.max), 0);
        EXPECT_EQ(MixerWindow::PositionValue(127, r.min, r.max), r.min);
        EXPECT_EQ(MixerWindow::PositionValue(0, r.min, r.max), r.max);
        // There are 128 positions. The range 40..160 has 121 values, so each value must survive
        // the trip to a position and back; -64..64 has 129, so two values share a position and
        // only the trip from position to value and back can be exact. A span of exactly 127 must
        // pass both ways.
        const int span = r.max - r.min;
        // Each value has its own position when there are enough positions,
        // and each position its own value when there are enough values.
        if (span <= 127) {
            for (int v = r.min; v <= r.max; ++v)
                ASSERT_EQ(MixerWindow::PositionValue(MixerWindow::FaderPosition(v, r.min, r.max), r.min, r.max), v)
                    << v;
        }
        if (span >= 127) {
            for (int p = 0; p <= 127; ++p)
                ASSERT_EQ(MixerWindow::FaderPosition(MixerWindow::PositionValue(p, r.min, r.max), r.min, r.max), p)
                    << p;
        }
        // Moving the thumb down one position must not raise the value, whatever way the range is
        // rounded.
        for (int p = 1; p <= 127; ++p)
            ASSERT_LE(MixerWindow::PositionValue(p, r.min, r.max), MixerWindow::PositionValue(p - 1, r.min, r.max));
    }
    // Out of range values and positions stay on the track; a range of one
    // value divides by nothing.
    EXPECT_EQ(MixerWindow::FaderPosition(500, -64, 64), 0);
    // Below the range the thumb rests at the bottom, just as a position past 127 reads as the
    // smallest value.
    EXPECT_EQ(MixerWindow::FaderPosition(-500, -64, 64), 127);
    EXPECT_EQ(MixerWindow::PositionValue(128, -64, 64), -64);
    EXPECT_EQ(MixerWindow::FaderPosition(7, 7, 7), 127);
    EXPECT_EQ(MixerWindow::PositionValue(30, 7, 7), 7);
}

TEST_F(MixerTest, DraggingTheTempoFaderSnapsToMarks)
{
    ASSERT_NE(Make(1, 2), nullptr);
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    // A range of 127 values gives every value its own position.
    mixer->tempoMin = 40;
    // The limits are written into the mixer directly, so the loop must pass the same 40 and 167 to
    // FaderPosition to get matching positions.
    mixer->tempoMax = 167;
    const struct {
        int dragged;
        int tempo;
    } cases[] = {{61, 60}, {62, 63}, {41, 42}, {155, 152}, {40, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dragged);
        const int position = MixerWindow::FaderPosition(c.dragged, 40, 167);
        // With this range, 61 is 21 above the bottom, which is position 106. Reading that position
        // back gives 61 and then the mark 60, so the snap is already part of FaderValue.
        EXPECT_EQ(MixerWindow::FaderValue(mixer, kTempoFader, position), c.tempo);
        MixerWindow::HandleFaderScroll(mixer, kTempoFader, win::TB_THUMBTRACK, position);
        EXPECT_EQ(mixer->values[kTempoFader], c.tempo);
        EXPECT_EQ(gPlayer.tempoQuarters, static_cast<std::uint32_t>(c.tempo));
        // gPlayer.tempo holds the quarters per minute times 1024, so 60 is stored as 61440. Both
        // fields have to change together.
        EXPECT_EQ(gPlayer.tempo, c.tempo * 1024);
        EXPECT_EQ(Text(mixer->valueDisplay), std::to_string(c.tempo));
        // The thumb itself jumps to the mark: dragged to 61 at position 106, it ends at 107, the
        // position of 60.
        EXPECT_EQ(win::SendMessage(mixer->faders[kTempoFader], win::TBM_GETPOS, 0, 0),
                  MixerWindow::FaderPosition(c.tempo, 40, 167));
    }
    // Above the last mark the fader stops at 208, inside the range.
    mixer->tempoMax = 400;
    EXPECT_EQ(MixerWindow::FaderValue(mixer, kTempoFader, 0), 208);
    // The tempo stays through a repaint, and the next session starts with it.
    MixerWindow::HandleFaderScroll(mixer, kTempoFader, win::TB_THUMBPOSITION,
                                   MixerWindow::FaderPosition(96, 40, 400));
    // Over 40..400 one position covers nearly three tempo values, so the position for 96 need not
    // read back as 96 by itself. The snap to the nearest mark makes the result exact.
    const int shown = mixer->values[kTempoFader];
    EXPECT_EQ(shown, 96);
    // UpdateWindow paints at once, so a paint handler that put an older tempo back into the mixer
    // would be caught by the next check.
    win::InvalidateRect(mixer->window, nullptr, 1);
    win::UpdateWindow(mixer->window);
    EXPECT_EQ(mixer->values[kTempoFader], 96);
    EXPECT_EQ(doc_->settings.tempo, 96);
}

TEST_F(MixerTest, ThreeStavesGiveEightStripsAndTheRestAreUnused)
{
    ASSERT_NE(Make(3, 2), nullptr);
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    // Eight strips is the least a mixer gets. staffCount keeps the real number, and it is what
    // separates used strips from unused ones.
    EXPECT_EQ(mixer->stripCount, 8);
    EXPECT_EQ(mixer->staffCount, 3);
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(mixer->faders[i], nullptr);
        EXPECT_NE(mixer->soloButtons[i], nullptr);
        EXPECT_NE(mixer->muteButtons[i], nullptr);
        EXPECT_EQ(Text(mixer->stripLabels[i]), std::to_string(i));
    }
    // Strips count from 1, so 9 is the first index past the last strip.
    EXPECT_EQ(mixer->faders[9], nullptr);
    // The headless screen is 1280 wide: strips of 42 pixels, fader 38.
    EXPECT_EQ(mixer->stripPitch, 42);
    EXPECT_EQ(mixer->faderWidth, 38);
    win::RECT r{};
    win::GetWindowRect(mixer->window, &r);
    EXPECT_EQ(r.right - r.left, 8 * 42 + 2 + 74);
    EXPECT_EQ(r.bottom - r.top, 194);
    char cls[32] = {};
    win::GetClassName(mixer->window, cls, sizeof cls);
    EXPECT_STREQ(cls, "Mixer");
    const auto style = static_cast<win::DWORD>(win::GetWindowLongPtr(mixer->window, win::GWL_STYLE));
    const auto exStyle = static_cast<win::DWORD>(win::GetWindowLongPtr(mixer->window, win::GWL_EXSTYLE));
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the masked style is compared
    // with the whole set; a test for nonzero would pass with just one of them.
    EXPECT_EQ(style & (win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME | win::WS_MINIMIZEBOX),
              win::WS_CAPTION | win::WS_SYSMENU | win::WS_THICKFRAME | win::WS_MINIMIZEBOX);
    EXPECT_NE(exStyle & win::WS_EX_TOOLWINDOW, 0u);

    // Unused strips name themselves and change nothing.
    const std::vector<std::uint8_t> mutes(doc_->staffMute, doc_->staffMute + 8);
    for (int i = 4; i <= 8; ++i) {
        SCOPED_TRACE(i);
        // The display is emptied first, so the text found next must have been written by this
        // click and not by the strip before.
        win::SetWindowText(mixer->nameDisplay, "");
        Click(mixer->muteButtons[i]);
        EXPECT_EQ(Text(mixer->nameDisplay), "Unused fader");
        Click(mixer->soloButtons[i]);
        MixerWindow::HandleFaderScroll(mixer, i, win::TB_TOP, 0);
        EXPECT_EQ(Text(mixer->nameDisplay), "Unused fader");
    }
    EXPECT_EQ(std::vector<std::uint8_t>(doc_->staffMute, doc_->staffMute + 8), mutes);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(doc_->mixerLevels[i], 0) << i;
    // A used strip names its staff, the master and tempo faders themselves.
    MixerWindow::HandleFaderScroll(mixer, 2, win::TB_LINEUP, 0);
    EXPECT_EQ(Text(mixer->nameDisplay), "Staff #2");
    // One line up adds 1, and strip 2 stores it at index 1.
    EXPECT_EQ(doc_->mixerLevels[1], 1);
    MixerWindow::HandleFaderScroll(mixer, kMasterFader, win::TB_PAGEDOWN, 0);
    EXPECT_EQ(Text(mixer->nameDisplay), "Master Fader");
    // The master level is kept in an unsigned byte but means a signed number: a page down from 0
    // gives -8, stored as 248, and the cast turns it back. The player's copy has to follow at
    // once.
    EXPECT_EQ(static_cast<std::int8_t>(doc_->settings.bytes218[1]), -8);
    EXPECT_EQ(gPlayer.additionalVelocity, -8);
    // A trackbar sends this code after a movement has ended. If it were handled as a movement, the
    // display would change to the tempo fader's name here.
    MixerWindow::HandleFaderScroll(mixer, kTempoFader, win::TB_ENDTRACK, 0);
    EXPECT_EQ(Text(mixer->nameDisplay), "Master Fader") << "end of tracking changes nothing";
}

TEST_F(MixerTest, StripWidthsFollowTheStaffCount)
{
    // For 40 staves, 1174 / 40 gives 29 and the fader 25. For 100 staves the division gives 11,
    // but the pitch does not go below 14 nor the fader below 12, so that window is 1476 pixels
    // wide and exceeds the screen. At eight strips the same division would give 146, and the pitch
    // stops at 42.
    const struct {
        int staves;
        int pitch;
        int fader;
        int width;
    } cases[] = {
        // (1280 - 2 x 20 - 66) / staves, less 4 for the fader.
        {40, 29, 25, 40 * 29 + 76},
        {100, 14, 12, 100 * 14 + 76},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.staves);
        // The view of the previous case has to go before Make builds the next one.
        if (view_)
            CloseViewWindow(view_);
        ASSERT_NE(Make(c.staves, 1), nullptr);
        MixerWindow* mixer = Show();
        ASSERT_NE(mixer, nullptr);
        EXPECT_EQ(mixer->stripCount, c.staves);
        EXPECT_EQ(mixer->stripPitch, c.pitch);
        EXPECT_EQ(mixer->faderWidth, c.fader);
        EXPECT_EQ(mixer->windowWidth, c.width);
        EXPECT_NE(mixer->faders[c.staves], nullptr);
        // Beyond 99 strips the button ids meet: each button still acts for
        // its own strip.
        if (c.staves == 100) {
            // Click passes the button's handle along with its id, and the handle tells two buttons
            // apart when their ids coincide.
            Click(mixer->muteButtons[100]);
            EXPECT_EQ(doc_->staffMute[99], 1);
            EXPECT_TRUE(win::IsWindow(mixer->window)) << "not taken for STOP";
            Click(mixer->soloButtons[100]);
            EXPECT_EQ(doc_->staffSolo[99], 1);
            EXPECT_EQ(doc_->staffMute[99], 0);
        }
    }
}

TEST_F(MixerTest, MuteSilencesTheSoundingNoteAndSoloUnmutes)
{
    ASSERT_NE(Make(2, 2), nullptr);
    Note(1, 1, 0, 0, 12, 2); // a whole note on channel 0
    Note(1, 2, 0, 0, 12, 2);
    Note(2, 1, 0, 0, 12, -6);
    Note(2, 2, 0, 0, 12, -6);
    // Staff 2 gets its own channel, so its messages can be told from staff 1's by the status byte
    // alone.
    for (int k = 0; k < 4; ++k)
        doc_->staves[2]->timbres[k][Staff::kTimbreChannel] = 1;
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    gPlayer.sessionRange[0] = 0;
    gPlayer.savedRange[0] = 0;
    gPlayer.transportStartMeasure = 0;
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    RunSession(500);
    ASSERT_EQ(gPlayer.playing, 1);
    const std::vector<win::DWORD> before = SentMessages(1);
    // Looks for a sounding note-on with status 0x90, which is channel 0 and therefore staff 1;
    // staff 2 sends 0x91 and is passed over. The -1 stays if none was sent, and the assertion
    // below then stops the test.
    int key = -1;
    for (win::DWORD m : before)
        if ((m & 0xFF) == 0x90 && ((m >> 16) & 0x7F) != 0)
            key = static_cast<int>((m >> 8) & 0x7F);
    ASSERT_GE(key, 0) << "staff 1's note sounds";
    // Emptied while the note is still sounding, so the next list holds only what the mute button
    // causes.
    win::test::ClearRecordedMidiOut(OutId(1));

    Click(mixer->muteButtons[1]);
    EXPECT_EQ(doc_->staffMute[0], 1);
    // The player's arrays count staves from 1 and the document's from 0, so strip 1 is index 1
    // here and index 0 there.
    EXPECT_EQ(gPlayer.staffMute[1], 1);
    const std::vector<win::DWORD> off = SentMessages(1);
    // Muting must release the held note at once, and nothing else: one note-off on channel 0 with
    // velocity 0. For key 60 the message would be 0x3C80. Staff 2's note gets no message and
    // sounds on.
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0], static_cast<win::DWORD>(0x80 | (key << 8)));
    // The next measure plays staff 2 only.
    RunSession(2500);
    // The record was not emptied after the mute, but the note-off in it does not disturb this
    // check, since Velocities takes note-ons alone.
    EXPECT_TRUE(Velocities(0).empty());
    EXPECT_FALSE(Velocities(1).empty());

    // Solo on a muted staff unmutes it; mute again ends the solo.
    Click(mixer->soloButtons[1]);
    EXPECT_EQ(doc_->staffSolo[0], 1);
    EXPECT_EQ(doc_->staffMute[0], 0);
    EXPECT_EQ(gPlayer.staffMute[1], 0);
    EXPECT_EQ(gPlayer.staffSolo[1], 1);
    MixerWindow::ToggleMute(mixer, 1);
    EXPECT_EQ(doc_->staffMute[0], 1);
    EXPECT_EQ(doc_->staffSolo[0], 0);
    EXPECT_EQ(gPlayer.staffSolo[1], 0);
    RunSession(20000);
}

TEST_F(MixerTest, AStaffFaderChangesTheVelocityOfTheNextPlayback)
{
    Duet(2);
    Play();
    // The first playback supplies the reference, so the test does not depend on which velocities
    // the player gives plain notes.
    const std::vector<int> upper = Velocities(0);
    const std::vector<int> lower = Velocities(1);
    ASSERT_EQ(upper.size(), 2u);
    ASSERT_EQ(lower.size(), 2u);

    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    // Dragged 20 pixels up from the middle of the track.
    DragThumb(mixer->faders[1], -20);
    // How much 20 pixels are worth depends on the length of the track, so the level is read from
    // the mixer and only required to be clearly above zero. The document, the display and the
    // thumb must then all agree with it.
    const int level = mixer->values[1];
    EXPECT_GT(level, 10);
    EXPECT_EQ(doc_->mixerLevels[0], level);
    EXPECT_EQ(Text(mixer->valueDisplay), std::to_string(level));
    EXPECT_EQ(win::SendMessage(mixer->faders[1], win::TBM_GETPOS, 0, 0),
              MixerWindow::FaderPosition(level, mixer->faderMin, mixer->faderMax));

    Play();
    // The level is added to each note's velocity and the sum stops at 127: with a level of 20, 100
    // becomes 120 and 120 becomes 127. The second staff must come out exactly as before.
    std::vector<int> expected;
    for (int v : upper)
        expected.push_back(std::min(v + level, 127));
    EXPECT_EQ(Velocities(0), expected);
    EXPECT_EQ(Velocities(1), lower);
}

TEST_F(MixerTest, AControllerMixerSendsClampedValuesToEveryVoiceRecord)
{
    ASSERT_NE(Make(2, 1), nullptr);
    Staff* staff = doc_->staves[1];
    // The records are made to differ so that each one's own port and channel show in the output:
    // record 2 goes to channel 5 and record 3 has no port at all.
    staff->timbres[3][Staff::kTimbrePort] = Staff::kNoPort;
    staff->timbres[2][Staff::kTimbreChannel] = 5;
    doc_->staves[2]->timbres[0][Staff::kTimbreChannel] = 9;
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    // The fields are set directly instead of through the Setup dialog. The range -127..127 lets
    // the fader push the sum past both ends of the 0 to 127 data range.
    mixer->kind = kControllerMixer;
    mixer->controller = 7;
    mixer->faderMin = -127;
    mixer->faderMax = 127;
    const struct {
        const char* name;
        int base;
        int code;
        int data;
    } cases[] = {
        {"64 + 127 reaches 127, not a status byte", 64, win::TB_TOP, 127},
        {"64 - 127 stops at 0", 64, win::TB_BOTTOM, 0},
        {"10 + 127 is 127", 10, win::TB_TOP, 127},
    };
    // The value sent is the staff's base plus the fader's value. 64 + 127 is 191, whose high bit
    // would make it a status byte in the stream, and 64 - 127 is -63; they must arrive as 127 and
    // 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        staff->baseVelocity = static_cast<std::int8_t>(c.base);
        win::test::ClearRecordedMidiOut(OutId(1));
        MixerWindow::HandleFaderScroll(mixer, 1, c.code, 0);
        const std::vector<win::DWORD> sent = SentMessages(1);
        // Records 0-2 (port A), not record 3 (no port); channels as set.
        const std::vector<win::DWORD> expected = {
            static_cast<win::DWORD>(0xB0 | 7 << 8 | c.data << 16),
            static_cast<win::DWORD>(0xB0 | 7 << 8 | c.data << 16),
            static_cast<win::DWORD>(0xB5 | 7 << 8 | c.data << 16),
        };
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(doc_->mixerLevels[0], 0) << "a controller mixer leaves the velocities";
    }
    // The master fader sends to every staff.
    win::test::ClearRecordedMidiOut(OutId(1));
    MixerWindow::HandleFaderScroll(mixer, kMasterFader, win::TB_BOTTOM, 0);
    // Three messages come from staff 1, whose fourth record has no port, and four from staff 2.
    EXPECT_EQ(SentMessages(1).size(), 3u + 4u);
    // With the player's own channel assignment on, nothing is sent and the
    // faders edit velocities.
    gPlayer.zuviZura = 1;
    // The record is emptied again so that the master fader's seven messages do not hide the
    // silence expected here.
    win::test::ClearRecordedMidiOut(OutId(1));
    MixerWindow::HandleFaderScroll(mixer, 1, win::TB_TOP, 0);
    EXPECT_TRUE(SentMessages(1).empty());
    EXPECT_EQ(doc_->mixerLevels[0], 127);
}

TEST_F(MixerTest, TitlesNameTheKindAndTheController)
{
    ASSERT_NE(Make(1, 1), nullptr);
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    // Controllers with a name show it and the others show their number. The last case has the
    // player's fixedVelocity on, and then the title drops kind and controller even though the
    // mixer still has both.
    const struct {
        std::uint32_t kind;
        std::uint32_t controller;
        bool flags;
        const char* title;
    } cases[] = {
        {kKeyVelocityMixer, 7, false, "Mixer  Key velocity"},
        {kControllerMixer, 1, false, "Mixer - Modulation"},
        {kControllerMixer, 7, false, "Mixer - MIDI volume"},
        {kControllerMixer, 10, false, "Mixer - PAN"},
        {kControllerMixer, 11, false, "Mixer - Expression"},
        {kControllerMixer, 91, false, "Mixer - Reverb"},
        {kControllerMixer, 93, false, "Mixer - Chorus"},
        {kControllerMixer, 64, false, "Mixer - Realtime Controller #64"},
        {kControllerMixer, 7, true, "Mixer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        mixer->kind = c.kind;
        mixer->controller = c.controller;
        gPlayer.fixedVelocity = c.flags ? 1 : 0;
        MixerWindow::UpdateTitle(mixer);
        EXPECT_EQ(Text(mixer->window), c.title);
    }
    // The flag must be off again, or the new window would get the bare title. The mixer passed in
    // is still set to controller 7, yet the new one is a key-velocity mixer: its kind comes from
    // the document's flags and not from its predecessor.
    gPlayer.fixedVelocity = 0;
    CreateMixerWindow(mixer, view_);
    ASSERT_NE(mixer->next, nullptr);
    EXPECT_EQ(Text(mixer->next->window), "Mixer  Key velocity 2");
    // A document that assigns channels itself gets controller mixers.
    doc_->settings.playbackFlags |= PlayFlag::kZuviZura;
    CreateMixerWindow(mixer, view_);
    ASSERT_NE(mixer->next->next, nullptr);
    EXPECT_EQ(mixer->next->next->kind, kControllerMixer);
    EXPECT_EQ(mixer->next->next->controller, 7u);
    EXPECT_EQ(Text(mixer->next->next->window), "Mixer - MIDI volume 3");
}

TEST_F(MixerTest, CreateMixerCascadesReusesAHiddenOneAndRefusesATenth)
{
    ASSERT_NE(Make(2, 1), nullptr);
    // Nothing has been shown yet, so this first call shows the view's first mixer instead of
    // adding one. With the eight calls that follow, the list has nine entries and not ten.
    CreateMixerWindow(FirstMixer(view_), view_);
    for (int i = 0; i < 8; ++i)
        CreateMixerWindow(FirstMixer(view_), view_);
    std::vector<MixerWindow*> mixers;
    for (MixerWindow* r = FirstMixer(view_); r; r = r->next)
        mixers.push_back(r);
    ASSERT_EQ(mixers.size(), 9u);
    // Each window lies one caption height below the one before, so all title bars stay visible;
    // the left edge does not move.
    const int caption = win::GetSystemMetrics(win::SM_CYCAPTION);
    win::RECT first{};
    win::GetWindowRect(mixers[0]->window, &first);
    for (std::size_t i = 0; i < mixers.size(); ++i) {
        SCOPED_TRACE(i);
        win::RECT r{};
        win::GetWindowRect(mixers[i]->window, &r);
        EXPECT_EQ(r.top, first.top + caption * static_cast<int>(i));
        EXPECT_EQ(r.left, first.left);
        EXPECT_TRUE(win::IsWindowVisible(mixers[i]->window));
        EXPECT_EQ(mixers[i]->shown, 1);
    }
    EXPECT_EQ(gHintWindow, nullptr);

    // The close box hides; Create Mixer shows that one again in a new window.
    win::SendMessage(mixers[3]->window, win::WM_CLOSE, 0, 0);
    EXPECT_FALSE(win::IsWindowVisible(mixers[3]->window));
    EXPECT_EQ(mixers[3]->shown, 0);
    CreateMixerWindow(FirstMixer(view_), view_);
    // The ninth mixer is still the last, so the list has not grown. The window handle is read from
    // the mixer again because showing it may have replaced the window.
    EXPECT_EQ(mixers[8]->next, nullptr);
    EXPECT_TRUE(win::IsWindowVisible(mixers[3]->window));
    EXPECT_EQ(mixers[3]->shown, 1);
    EXPECT_EQ(gHintWindow, nullptr);

    // A tenth is refused with the hint.
    CreateMixerWindow(FirstMixer(view_), view_);
    EXPECT_EQ(mixers[8]->next, nullptr);
    // The hint is left open here; the fixture's TearDown closes it.
    ASSERT_NE(gHintWindow, nullptr);
    char text[128] = {};
    win::GetDlgItemText(gHintWindow, 3188, text, sizeof text);
    EXPECT_STREQ(text, "Unable to create Mixer.");

    // Another view in front hides them all; back in front the shown ones
    // come back, the closed one stays closed.
    win::SendMessage(mixers[5]->window, win::WM_CLOSE, 0, 0);
    HideMixers(view_);
    for (MixerWindow* r : mixers)
        EXPECT_FALSE(win::IsWindowVisible(r->window));
    ShowMixersIfOpen(view_);
    for (std::size_t i = 0; i < mixers.size(); ++i)
        EXPECT_EQ(win::IsWindowVisible(mixers[i]->window) != 0, i != 5) << i;

    // The view's end takes the windows with it.
    std::vector<win::HWND> windows;
    for (MixerWindow* r : mixers)
        windows.push_back(r->window);
    DestroyViewMixers(view_);
    EXPECT_EQ(view_->mixerList, nullptr);
    for (win::HWND w : windows)
        EXPECT_FALSE(win::IsWindow(w));
}

TEST_F(MixerTest, AChangedStaffCountRebuildsTheStripsWhenShown)
{
    ASSERT_NE(Make(9, 1), nullptr);
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->stripCount, 9);
    const win::HWND old = mixer->window;
    // Only the count changes. Five staves fall below the least number of strips, so the rebuilt
    // window has eight, and the strips that were laid out for nine go with the old window.
    doc_->staffCount = 5;
    ShowMixers(view_);
    EXPECT_FALSE(win::IsWindow(old));
    ASSERT_NE(mixer->window, nullptr);
    EXPECT_EQ(mixer->stripCount, 8);
    EXPECT_EQ(mixer->faders[9], nullptr);
    // Put back so that the teardown meets the document with the count it was made with.
    doc_->staffCount = 9;
}

TEST_F(MixerTest, SizingKeepsTheWidthAndStretchesTheFaders)
{
    ASSERT_NE(Make(2, 1), nullptr);
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    win::RECT r{};
    win::GetWindowRect(mixer->window, &r);
    // The sizing loop asks for the limits: no narrower than the faders'
    // margin, no wider than built.
    win::MINMAXINFO limits{};
    // The limits are filled with other numbers beforehand, so the values checked below must have
    // been written by the window.
    limits.ptMinTrackSize = win::POINT{10, 10};
    limits.ptMaxTrackSize = win::POINT{5000, 5000};
    win::SendMessage(mixer->window, win::WM_GETMINMAXINFO, 0, reinterpret_cast<win::LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 66);
    EXPECT_EQ(limits.ptMaxTrackSize.x, r.right - r.left);
    // Made 30 pixels taller, then let go.
    win::SetWindowPos(mixer->window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + 30,
                      win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    // SetWindowPos does not run the sizing loop, so the message that ends it is sent by hand; the
    // strips are laid out again in response.
    win::SendMessage(mixer->window, win::WM_EXITSIZEMOVE, 0, 0);
    // The fader takes the window height less 114, so the 80 pixels it had at a height of 194
    // become 110.
    EXPECT_EQ(mixer->faderHeight, 194 + 30 - 114);
    win::RECT fader{};
    win::GetWindowRect(mixer->faders[1], &fader);
    EXPECT_EQ(fader.bottom - fader.top, mixer->faderHeight);
    win::RECT solo{};
    win::GetWindowRect(mixer->soloButtons[1], &solo);
    // The buttons move down with the fader's lower edge and keep a gap of 4 pixels. Both
    // rectangles are in screen coordinates, so they can be subtracted directly.
    EXPECT_EQ(solo.top - fader.bottom, 4);
    win::RECT master{};
    win::GetWindowRect(mixer->faders[kMasterFader], &master);
    win::POINT corner{master.left, master.top};
    win::ScreenToClient(mixer->window, &corner);
    EXPECT_EQ(corner.x, 32);
    // The faders still show their values.
    EXPECT_EQ(win::SendMessage(mixer->faders[kTempoFader], win::TBM_GETPOS, 0, 0),
              MixerWindow::FaderPosition(mixer->values[kTempoFader], mixer->tempoMin, mixer->tempoMax));
}

TEST_F(MixerTest, SetupStoresRangesAndEqualLimitsGiveTheDefaults)
{
    ASSERT_NE(Make(1, 1), nullptr);
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    using dialog_script::Press;
    using dialog_script::TypeInto;
    // Static, so that the lambda below can write to it without capturing anything.
    static std::string name;
    // The script has to be set before the click, because Click does not return until the dialog
    // has closed. Equal limits leave no range to move in, so 5 to 5 gives 0..127 and 90 to 90
    // gives 40..160.
    dialog_script::RunWhenTheDialogOpens(
        {TypeInto(IDC_MIXER_SETUP_FADER_RANGE_FROM, "5"), TypeInto(IDC_MIXER_SETUP_TO, "5"),
         TypeInto(IDC_MIXER_SETUP_TEMPO_FADER_RANGE_FROM, "90"), TypeInto(IDC_MIXER_SETUP_TO_1211, "90"),
         Press(win::VK_RETURN)});
    Click(mixer->setupButton);
    EXPECT_EQ(mixer->faderMin, 0);
    EXPECT_EQ(mixer->faderMax, 127);
    EXPECT_EQ(mixer->tempoMin, 40);
    EXPECT_EQ(mixer->tempoMax, 160);
    EXPECT_EQ(mixer->kind, kKeyVelocityMixer);

    // A controller mixer on controller 1, with the tempo's top kept at 880
    // and limits the wrong way round put in order.
    dialog_script::RunWhenTheDialogOpens(
        {[](win::HWND dialog) {
             // CheckRadioButton only changes the marks and notifies nobody, so the command a real
             // click would send is sent afterwards by hand.
             win::CheckRadioButton(dialog, IDC_MIXER_SETUP_ADJUST_KEY_VELOCITY,
                                   IDC_MIXER_SETUP_ADJUST_REAL_TIME_CONTROLLER,
                                   IDC_MIXER_SETUP_ADJUST_REAL_TIME_CONTROLLER);
             win::SendMessage(dialog, win::WM_COMMAND, IDC_MIXER_SETUP_ADJUST_REAL_TIME_CONTROLLER, 0);
         },
         TypeInto(IDC_MIXER_SETUP_CONTROLLER, "1"),
         [](win::HWND dialog) {
             // Read between two typing steps, since the name shown must already follow the number
             // just entered while the dialog is still open.
             char text[64] = {};
             win::GetDlgItemText(dialog, IDC_MIXER_SETUP_TEXT3524, text, sizeof text);
             name = text;
         },
         TypeInto(IDC_MIXER_SETUP_FADER_RANGE_FROM, "100"), TypeInto(IDC_MIXER_SETUP_TO, "20"),
         TypeInto(IDC_MIXER_SETUP_TEMPO_FADER_RANGE_FROM, "5"), TypeInto(IDC_MIXER_SETUP_TO_1211, "1000"),
         Press(win::VK_RETURN)});
    Click(mixer->setupButton);
    EXPECT_EQ(name, "Modulation");
    EXPECT_EQ(mixer->kind, kControllerMixer);
    EXPECT_EQ(mixer->controller, 1u);
    // 100 to 20 is stored as 20..100. For the tempo, 5 is raised to 10 and 1000 lowered to 880.
    EXPECT_EQ(mixer->faderMin, 20);
    EXPECT_EQ(mixer->faderMax, 100);
    EXPECT_EQ(mixer->tempoMin, 10);
    EXPECT_EQ(mixer->tempoMax, 880);
    EXPECT_EQ(Text(mixer->window), "Mixer - Modulation");
    // The tempo has not changed but its range has, so the thumb must have been moved to the same
    // value's place on the new scale.
    EXPECT_EQ(win::SendMessage(mixer->faders[kTempoFader], win::TBM_GETPOS, 0, 0),
              MixerWindow::FaderPosition(mixer->values[kTempoFader], 10, 880));

    // Cancel changes nothing.
    dialog_script::RunWhenTheDialogOpens(
        {TypeInto(IDC_MIXER_SETUP_CONTROLLER, "11"), Press(win::VK_ESCAPE)});
    Click(mixer->setupButton);
    EXPECT_EQ(mixer->controller, 1u);
}

TEST_F(MixerTest, TheTempoNoticeAndThePointerFillTheDisplays)
{
    ASSERT_NE(Make(2, 1), nullptr);
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    Pump();
    // A tempo change of the view reaches the tempo fader by a posted notice.
    NotifyViewMixersTempo(view_, 120);
    EXPECT_EQ(gPlayer.tempoQuarters, 120u);
    Pump();
    EXPECT_EQ(mixer->values[kTempoFader], 120);
    EXPECT_EQ(Text(mixer->valueDisplay), "120");
    EXPECT_EQ(win::SendMessage(mixer->faders[kTempoFader], win::TBM_GETPOS, 0, 0),
              MixerWindow::FaderPosition(120, mixer->tempoMin, mixer->tempoMax));
    // Over strip 2's rows the name display names its staff; elsewhere it
    // is cleared.
    const struct {
        int x;
        int y;
        const char* name;
    } points[] = {{66 + 42 + 20, 60, "Staff #2"}, {66 + 3 * 42 + 20, 150, "Unused fader"}, {20, 60, ""}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.name);
        win::SendMessage(mixer->window, win::WM_MOUSEMOVE, 0, win::MAKELPARAM(p.x, p.y));
        EXPECT_EQ(Text(mixer->nameDisplay), p.name);
    }
}

// A mixer set up as a key-velocity mixer keeps that choice when a session
// starts on a document whose Zuvi ZURA option is on; a mixer never set up
// takes the document's flags.
TEST_F(MixerTest, ASessionKeepsTheMixersOwnChoice)
{
    Duet(1);
    doc_->settings.playbackFlags |= PlayFlag::kZuviZura;
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    gPlayer.sessionRange[0] = 0;
    gPlayer.savedRange[0] = 0;
    gPlayer.transportStartMeasure = 0;
    // The mixer has not been through Setup yet, so this start shows what the document's flag does
    // on its own.
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    EXPECT_EQ(gPlayer.zuviZura, 1) << "no choice of its own: the document's";
    RunSession(20000);

    dialog_script::RunWhenTheDialogOpens(
        {[](win::HWND dialog) {
             win::CheckRadioButton(dialog, IDC_MIXER_SETUP_ADJUST_KEY_VELOCITY,
                                   IDC_MIXER_SETUP_ADJUST_REAL_TIME_CONTROLLER, IDC_MIXER_SETUP_ADJUST_KEY_VELOCITY);
             win::SendMessage(dialog, win::WM_COMMAND, IDC_MIXER_SETUP_ADJUST_KEY_VELOCITY, 0);
         },
         dialog_script::Press(win::VK_RETURN)});
    Click(mixer->setupButton);
    ASSERT_EQ(mixer->kind, kKeyVelocityMixer);
    // The document's flag is still on at this second start, so a 0 can only come from the choice
    // made in the dialog.
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    EXPECT_EQ(gPlayer.zuviZura, 0) << "the mixer's own choice";
    EXPECT_EQ(gPlayer.fixedVelocity, 0);
    RunSession(20000);
}

// The tempo fader follows the music: the starting tempo mark at session
// start, then a tempo mark met later.
TEST_F(MixerTest, TheTempoFaderFollowsTheTempoMarks)
{
    ASSERT_NE(Make(1, 3), nullptr);
    for (int m = 1; m <= 3; ++m)
        Note(1, m, 0, 0, 12, 0);
    // The document's own tempo differs from both marks, so a fader showing 96 or 144 must have
    // been told by a mark.
    doc_->settings.tempo = 120;
    Tempo(1, 96, 1);
    Tempo(2, 144, 1);
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    Pump();
    gPlayer.sessionRange[0] = 0;
    gPlayer.savedRange[0] = 0;
    gPlayer.transportStartMeasure = 0;
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    Pump();
    EXPECT_EQ(mixer->values[kTempoFader], 96) << "told at session start";
    std::vector<int> shown;
    // Advances the clock one step at a time and empties the queue after each, so no value the
    // fader takes on is missed; a value is noted only when it differs from the last. The bound
    // ends the loop if the session does not.
    for (int ms = 0; ms < 20000 && gPlayer.playing; ++ms) {
        Dispatch();
        Pump();
        if (shown.empty() || shown.back() != mixer->values[kTempoFader])
            shown.push_back(mixer->values[kTempoFader]);
        Advance(1);
    }
    // An exact list, so a passing return to the document's 120 or a third value would fail as
    // well.
    EXPECT_EQ(shown, (std::vector<int>{96, 144})) << "the second mark reaches the fader";
    EXPECT_EQ(Text(mixer->valueDisplay), "144");
}

// A refresh takes the ramp step as a session start does: the RTC
// frequency, 128 below 16.
TEST_F(MixerTest, RefreshTakesTheSessionsRampStep)
{
    ASSERT_NE(Make(1, 1), nullptr);
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    // 16 is the smallest value taken as it is, and 15 already gives 128. 200 shows that the stored
    // byte is read as unsigned; as a signed one it would be negative and fall below 16.
    for (const auto& [rtc, step] : {std::pair{20, 20}, std::pair{16, 16}, std::pair{15, 128}, std::pair{200, 200}}) {
        SCOPED_TRACE(rtc);
        doc_->settings.bytes218[2] = static_cast<std::uint8_t>(rtc);
        MixerWindow::Refresh(mixer);
        // Refresh and ControllerStepOf are checked against the same number, so the two cannot
        // drift apart unnoticed.
        EXPECT_EQ(gPlayer.controllerStep, step);
        EXPECT_EQ(ControllerStepOf(rtc), step);
    }
}

TEST_F(MixerTest, TransportButtonsStartPauseAndStop)
{
    Duet(3);
    MixerWindow* mixer = Show();
    ASSERT_NE(mixer, nullptr);
    Pump();
    // The button's picture is kept while nothing plays. Comparing pixels shows whether the button
    // was really redrawn, which the player's flags could not tell.
    const win::test::Image stopped = win::test::WindowPixels(mixer->playButton);
    Click(mixer->playButton);
    RunSession(100);
    EXPECT_EQ(gPlayer.playing, 1);
    Pump();
    EXPECT_NE(win::test::WindowPixels(mixer->playButton), stopped) << "PLAY shows playing";
    // The same button pauses when the player is running: playing drops to 0 and paused goes to 1,
    // so the two are not set together.
    Click(mixer->playButton);
    RunSession(100);
    EXPECT_EQ(gPlayer.paused, 1);
    EXPECT_EQ(gPlayer.playing, 0);
    // Stop must also work from the paused state, and the PLAY button must then look exactly as it
    // did before the first start.
    Click(mixer->stopButton);
    RunSession(100);
    EXPECT_EQ(gPlayer.paused, 0);
    Pump();
    EXPECT_EQ(win::test::WindowPixels(mixer->playButton), stopped);
}

} // namespace
