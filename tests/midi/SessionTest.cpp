// Whole sessions on the fake clock: what the recording output receives,
// the transport, the playback marker and the synthesizer's sound.
#include "midi/PlaybackMarker.h"
#include "midi/PlayerServices.h"
#include "midi/SequencerFixture.h"
#include "signs/MidiEventObject.h"
#include "win/commctrl.h"
#include "model/ScoreSystem.h"
#include "model/ScorePage.h"
#include "render/SystemPlacement.h"
#include "shell/Toolbars.h"
#include "shell/Options.h"
#include "shell/CommandState.h"
#include "shell/FrameWindow.h"
#include "render/ViewDevice.h"
#include "view/ViewCanvas.h"
#include "win/mm_synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using SessionTest = SequencerFixture;


// A score of three measures that plays as 1, 2, 2, 3. The upper staff has two notes a measure,
// 1000 ms apart, and the lower staff has one note that lasts the whole measure, so a pass through
// a measure gives three note-ons.
class DuetTest : public SequencerFixture
{
protected:
    // The tests count on these exact notes, barlines and marks: twelve note-ons in a full session,
    // eight from the upper staff and four from the lower. A change here shifts the expected lists
    // and counts in the tests that call it.
    void Build()
    {
        ASSERT_NE(Make(2, 3), nullptr);
        for (int m = 1; m <= 3; ++m) {
            Note(1, m, 0, 0, 11, 2);
            Note(1, m, 0, 2048, 11, 3);
            Note(2, m, 0, 0, 12, -6);
        }
        // The channel is stored from zero, so 1 gives the status bytes 91 and 81. That keeps the
        // lower staff's notes apart from the upper staff's 90 and 80 in the recorded output.
        for (int k = 0; k < 4; ++k)
            doc_->staves[2]->timbres[k][Staff::kTimbreChannel] = 1;
        // The pair of barlines encloses measure 2, which is why it sounds at 4001 ms and again at
        // 6001 ms in the golden list.
        Barline(2, 0x05);
        Barline(3, 0x06);
        // The mark raises the upper staff's channel volume to 5A (90), while the lower staff keeps
        // 50 (80).
        Dynamic(1, 1, "f");
        Tempo(3, 60, 1);
        // The player is a global that outlives a test, so a range or start measure left by another
        // test must be cleared. Zero in the first field plays the whole score; the tests below set
        // 4 there to play from measure [1] to measure [2].
        gPlayer.sessionRange[0] = 0;
        gPlayer.savedRange[0] = 0;
        gPlayer.transportStartMeasure = 0;
    }
};

// Each line is time, port letter and message bytes. At the default tempo a measure lasts 2000 ms,
// so with one count-in measure the four passes start at 2001, 4001, 6001 and 8001 ms, and the slow
// last measure ends at 12000 ms.
TEST_F(DuetTest, GoldenEventsWithRepeatDynamicTempoAndCountIn)
{
    Build();
    gPlayer.playCountdown = 1;
    gPlayer.playMetronome = 0;
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    // Longer than the 12 seconds of music, so that the natural end and the stop path's messages
    // are recorded too.
    RunSession(20000);
    gPlayer.playCountdown = 0;
    const std::vector<std::string> expected = {
        // Channel set-up: forte is in force on the upper staff from the start.
        "0 A C0 00", "0 A B0 0A 40", "0 A B0 0B 7F", "0 A B0 01 00", "0 A E0 00 40", "0 A B0 07 5A",
        "0 A C1 00", "0 A B1 0A 40", "0 A B1 0B 7F", "0 A B1 01 00", "0 A E1 00 40", "0 A B1 07 50",
        // A silent count-in measure, then measure 1 with the forte mark (the
        // volume is already there and is not sent again); a volume dynamic
        // leaves the notes the default velocity.
        "2001 A B0 0B 7F", "2001 A 90 3C 50", "2001 A 91 4A 40",
        "3001 A 80 3C 40", "3001 A 90 3B 50",
        // Measure 2, twice.
        "4001 A 80 3B 40", "4001 A 81 4A 40", "4001 A 90 3C 50", "4001 A 91 4A 40",
        "5001 A 80 3C 40", "5001 A 90 3B 50",
        "6001 A 80 3B 40", "6001 A 81 4A 40", "6001 A 90 3C 50", "6001 A 91 4A 40",
        "7001 A 80 3C 40", "7001 A 90 3B 50",
        // Measure 3 at 60 quarters a minute takes twice as long.
        "8001 A 80 3B 40", "8001 A 81 4A 40", "8001 A 90 3C 50", "8001 A 91 4A 40",
        "10000 A 80 3C 40", "10001 A 90 3B 50",
        "12000 A 80 3B 40", "12000 A 81 4A 40",
    };
    // What the ports' opening resets send comes before the set-up.
    std::vector<std::string> lines = EventLines();
    // The first program change marks where the set-up begins; what stands before it is cut off, so
    // the comparison doesn't depend on how many reset messages the ports send.
    const auto setUp = std::find(lines.begin(), lines.end(), "0 A C0 00");
    ASSERT_NE(setUp, lines.end());
    lines.erase(lines.begin(), setUp);
    // After the end, the stop path's reset: sustain and notes off on every channel.
    ASSERT_GE(lines.size(), expected.size());
    // Whatever follows the golden events must be a controller message at 12001 ms. Calling rfind
    // with position 0 tests for a prefix.
    for (std::size_t i = expected.size(); i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].rfind("12001 A B", 0), 0u);
        // A line ends in two hex bytes with a space between, five characters in all, so the first
        // two of those are the controller number: "12001 A B0 40 00" gives "40".
        const std::string controller = lines[i].substr(lines[i].size() - 5, 2);
        EXPECT_TRUE(controller == "40" || controller == "7B");
    }
    // The tail has been checked above, so it is dropped and the rest can be compared as a whole,
    // order included.
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);
}

// Without a count-in, measure 2 starts at about 2000 ms, so a pause at 2600 ms falls in its first
// pass. Resuming goes back to the start of that measure and still plays its repeat.
TEST_F(DuetTest, PauseThenResumeGoesOnFromThePlayingMeasure)
{
    Build();
    gPlayer.StartPlayback(view_);
    RunSession(2600);
    ASSERT_EQ(gPlayer.playing, 1);
    gPlayer.PausePlayback(view_);
    // The pause takes effect through the message loop, so the clock has to run on a little before
    // the state is read.
    RunSession(100);
    EXPECT_EQ(gPlayer.playing, 0);
    EXPECT_EQ(gPlayer.paused, 1);
    EXPECT_EQ(gTransport.resumeMeasure, 2);
    // Drops what sounded before the pause, so that the count below covers the resumed part alone.
    win::test::ClearRecordedMidiOut(OutId(1));
    // The same call that paused the session resumes it.
    gPlayer.PausePlayback(view_);
    RunSession(20000);
    // Measures 2, 2 (the repeat) and 3: three notes a measure.
    int ons = 0;
    // A short message is packed with its status in the lowest byte. Masking with F0 drops the
    // channel, so notes of both staves count.
    for (win::DWORD m : SentMessages(1))
        ons += (m & 0xF0) == 0x90;
    EXPECT_EQ(ons, 9);
}

TEST_F(DuetTest, SpaceStartsFromTheViewAndRewindsOnStop)
{
    Build();
    gPlayer.autoRewind = 1;
    gPlayer.followMusic = 1;
    // No range is set, so the start measure has to come from the view's location.
    view_->location.measureIndex = 3;
    gPlayer.TogglePlayRecord(view_);
    RunSession(1000);
    EXPECT_EQ(gPlayer.playing, 1);
    EXPECT_EQ(gPlayer.firstMeasure, 3);
    // Moves the view away while playing. The 3 expected after the stop can then come from the
    // rewind alone and not from a view that never moved.
    view_->location.measureIndex = 1;
    gPlayer.TogglePlayRecord(view_);
    RunSession(100);
    EXPECT_EQ(gPlayer.playing, 0);
    EXPECT_EQ(view_->location.measureIndex, 3);
    gPlayer.autoRewind = 0;
}

TEST_F(DuetTest, ADynamicOfTwoNamesChangesOnTheRepeat)
{
    // Replaces the duet with a single staff, so that one note a measure gives one velocity for
    // each measure played.
    ASSERT_NE(Make(1, 3), nullptr);
    for (int m = 1; m <= 3; ++m)
        Note(1, m, 0, 0, 12, 0);
    // With no opening repeat barline the repeat goes back to measure 1, and the playing order is
    // 1, 2, 1, 2, 3.
    Barline(3, 0x06);
    // A key-velocity dynamic.
    auto* d = doc_->NewObject<DynamicMarkingObject>(doc_);
    ASSERT_NE(d, nullptr);
    d->message.flags |= MidiMessage::kEnabled | MidiMessage::kSysEx;
    d->message.destination = 0;
    d->SetText(doc_, "p-f");
    StaffMeasureAt(doc_, 1, 1)->Attach(d);
    gPlayer.sessionRange[0] = 0;
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    RunSession(20000);
    std::vector<int> velocities;
    // The velocity is the third byte of the packed message, and nothing is stored above it, so the
    // shift needs no mask.
    for (win::DWORD m : SentMessages(1))
        if ((m & 0xF0) == 0x90)
            velocities.push_back(static_cast<int>(m >> 16));
    // Measures 1, 2 piano, on their second pass forte; measure 3 is on its
    // first pass, so piano again.
    EXPECT_EQ(velocities, (std::vector<int>{44, 44, 74, 74, 44}));
}

TEST_F(DuetTest, TheProgramInForceAtTheFirstMeasureIsSetUp)
{
    Build();
    auto* change = doc_->NewObject<MidiEventObject>(doc_);
    ASSERT_NE(change, nullptr);
    change->message.flags |= MidiMessage::kEnabled;
    change->message.SetKind(MidiMessage::kKindPatch);
    change->message.value = 40;
    // New events carry controller byte 7; a patch change reads it as its bank.
    change->message.number = 0;
    change->message.destination = 0;
    StaffMeasureAt(doc_, 1, 1)->Attach(change);
    // The session covers measures 2 to 3, and the patch change sits in measure 1. It is never
    // reached by playing, so the set-up has to look back for it.
    gPlayer.sessionRange[0] = 4;
    gPlayer.sessionRange[1] = 2;
    gPlayer.sessionRange[2] = 3;
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    RunSession(100);
    const std::vector<win::DWORD> sent = SentMessages(1);
    // Status C0 in the low byte and program 0x28 (40) above it. The next check makes sure that the
    // staff's default program 0 is not sent on that channel as well.
    EXPECT_NE(std::find(sent.begin(), sent.end(), 0x28C0u), sent.end());
    EXPECT_EQ(std::find(sent.begin(), sent.end(), 0x00C0u), sent.end());
}

// An instrument change carries its instrument's transposition: the staff's
// voices sound at it from the change's measure on (0 going back to the
// staff's own), also in a session that starts after the change.
TEST_F(SessionTest, AnInstrumentChangeTransposesFromItsMeasureOn)
{
    // A first measure of 0 stands for the whole score. The keys show that an instrument's
    // transposition replaces the staff's and is not added to it: 74 + 3 = 77 before the change,
    // and 74 - 2 = 72 after it, where a sum would give 75.
    struct Case
    {
        const char* name;
        int first, last;
        std::vector<int> keys;
    };
    // D5 (74) in every measure, the staff transposed by +3; a B-flat
    // instrument from measure 2, back to the staff's from measure 4.
    const Case cases[] = {
        {"the whole score", 0, 0, {77, 72, 72, 77}},
        {"from measure 3", 3, 4, {72, 77}},
        {"from measure 4", 4, 4, {77}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Make(1, 4), nullptr);
        for (int m = 1; m <= 4; ++m)
            Note(1, m, 0, 0, 10, -6);
        doc_->staves[1]->transposition = 3;
        for (const auto& [measure, steps] : {std::pair{2, -2}, std::pair{4, 0}}) {
            auto* change = doc_->NewObject<MidiEventObject>(doc_);
            ASSERT_NE(change, nullptr);
            change->message.flags |= MidiMessage::kEnabled;
            change->message.SetKind(MidiMessage::kKindPatch);
            change->message.number = 0;
            change->message.destination = 0;
            // The field is unsigned and 16 bits wide, so a downward transposition is stored in
            // two's complement: -2 becomes 0xFFFE.
            change->message.secondValue = static_cast<std::uint16_t>(static_cast<std::int16_t>(steps));
            StaffMeasureAt(doc_, 1, measure)->Attach(change);
        }
        gPlayer.sessionRange[0] = c.first ? 4 : 0;
        gPlayer.sessionRange[1] = c.first;
        gPlayer.sessionRange[2] = c.last;
        gPlayer.transportStartMeasure = 0;
        // The recording runs on from one case to the next, so the keys are collected from this
        // index onward.
        const std::size_t before = SentMessages(1).size();
        ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
        RunSession(20000);
        const std::vector<win::DWORD> sent = SentMessages(1);
        std::vector<int> keys;
        // A note-on with velocity 0 means a note-off in MIDI and is left out of the keys.
        for (std::size_t i = before; i < sent.size(); ++i)
            if ((sent[i] & 0xF0) == 0x90 && (sent[i] >> 16) != 0)
                keys.push_back(static_cast<int>((sent[i] >> 8) & 0x7F));
        EXPECT_EQ(keys, c.keys);
        // The next round's Make supplies a new view, so this one is closed first and the pointer
        // cleared, which leaves no reference to a closed window.
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// The tempo in force where a session starts: marks on notes count, marks
// of an ending played on an earlier pass than the first measure's do not.
TEST_F(SessionTest, TheStartingTempoComesFromTheMeasuresThatLeadThere)
{
    struct Case
    {
        const char* name;
        bool onNote;
        bool endings;
        int quarters;
    };
    const Case cases[] = {
        {"a mark on a note of measure 1", true, false, 60},
        {"a mark in measure 1", false, false, 60},
        {"a mark in the first ending", false, true, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Make(1, 4), nullptr);
        for (int m = 1; m <= 4; ++m)
            Note(1, m, 0, 0, 12, 0);
        // The sessions start at measure 3, so the mark always lies before the range and takes
        // effect through the look-back alone.
        const int markMeasure = c.endings ? 2 : 1;
        Tempo(markMeasure, 60, 1);
        // The mark was attached to the measure. It is taken out of that list before it goes into a
        // new list owned by the note, since a list object can't be linked in two places.
        if (c.onNote) {
            ObjectList* cellList = StaffMeasureAt(doc_, 1, markMeasure)->AttachedField();
            ScoreObject* mark = cellList->First();
            ASSERT_NE(mark, nullptr);
            UnlinkObject(mark);
            auto* note = static_cast<TimedObject*>(StaffMeasureAt(doc_, 1, markMeasure)->FirstInVoice(0));
            note->attached = NewObjectList(doc_, note);
            ASSERT_NE(note->attached, nullptr);
            InsertChainAfter(note->attached, mark);
        }
        // Measure 2 is the first ending and measure 3 the second, so the order is 1, 2, 1, 3, 4.
        // The pass that leads into measure 3 skips measure 2, and its mark of 60 must not count:
        // the tempo stays at the default 120.
        if (c.endings) {
            Ending(2, 1, 1);
            Ending(3, 1, 2);
            Barline(3, 0x06);
        }
        gPlayer.sessionRange[0] = 4;
        gPlayer.sessionRange[1] = 3;
        gPlayer.sessionRange[2] = 4;
        gPlayer.transportStartMeasure = 0;
        ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
        // Read straight after the start message, before the clock moves, so these are the values
        // the session begins with and not ones picked up while playing.
        EXPECT_EQ(gPlayer.firstMeasure, 3);
        EXPECT_EQ(gPlayer.tempoQuarters, static_cast<std::uint32_t>(c.quarters));
        gPlayer.StopPlayback(view_);
        RunSession(100);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(DuetTest, ADevicesMapIsLoadedForTheSessionAndFreedAfter)
{
    Build();
    const std::string folder = ::testing::TempDir() + "vlmaps3";
    std::filesystem::create_directories(folder);
    // The map file has to be on disk, and the folder and device settings in place, before the
    // start message, because the route list is expected as soon as that call returns.
    std::ofstream(folder + "/DUET.MRM") << "DATA=|1|||||||5|||||||\r\n";
    std::snprintf(gMidiMapPath, sizeof gMidiMapPath, "%s", folder.c_str());
    MidiOutPort& out = gPlayer.outDevices[OutDevice(1)];
    out.useMap = 1;
    std::snprintf(out.mapFile, sizeof out.mapFile, "DUET.MRM");
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    EXPECT_NE(out.routeList, nullptr);
    RunSession(20000);
    // The session has ended by itself by now, and its end must release both the port's route list
    // and the shared list of loaded maps.
    EXPECT_EQ(out.routeList, nullptr);
    EXPECT_EQ(gLoadedMaps, nullptr);
    int onChannel5 = 0, onChannel1 = 0, onChannel2 = 0;
    for (win::DWORD m : SentMessages(1)) {
        // The low four bits of the status count channels from zero, so 0x94 is a note-on on
        // channel 5. Four measures are played with two upper notes and one lower note in each,
        // hence 8 and 4.
        onChannel5 += (m & 0xFF) == 0x94;
        onChannel1 += (m & 0xFF) == 0x90;
        onChannel2 += (m & 0xFF) == 0x91;
    }
    // The upper staff's channel 1 goes out on channel 5; channel 2 is left alone.
    EXPECT_EQ(onChannel5, 8);
    EXPECT_EQ(onChannel1, 0);
    EXPECT_EQ(onChannel2, 4);
    // The ports and the map path are globals, and a map left switched on would reroute the notes
    // of later tests.
    out.useMap = 0;
    out.mapFile[0] = '\0';
    gMidiMapPath[0] = '\0';
}

// A slave playback waits for the sync input's start and clock; when that
// input cannot be opened it plays at once.
TEST_F(DuetTest, ASlavePlaybackWaitsForItsMasterOrPlaysAtOnceWithoutOne)
{
    // The slave field is the state expected after the start: 1 while the session follows the
    // input, 0 once it has fallen back to its own clock because device 200 can't be opened.
    struct Case
    {
        int device;
        std::uint8_t slave;
    };
    const int in = static_cast<int>(win::test::RecordingInputId(1));
    for (const Case c : {Case{in, 1}, Case{200, 0}}) {
        SCOPED_TRACE(c.device);
        Build();
        gPlayer.settings.playSyncMode = kSyncSlave;
        gPlayer.settings.syncInputDevice = static_cast<std::uint8_t>(c.device);
        win::test::ClearRecordedMidiOut(OutId(1));
        ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
        RunSession(500);
        EXPECT_EQ(gPlayer.playing, 1);
        EXPECT_EQ(gPlayer.settings.slave, c.slave);
        int ons = 0;
        for (win::DWORD m : SentMessages(1))
            ons += (m & 0xF0) == 0x90;
        // In 500 ms a session on its own clock has played just the downbeat, one note on each
        // staff; the upper staff's second note is due at 1000 ms. A waiting slave has sent no
        // notes.
        EXPECT_EQ(ons, c.slave ? 0 : 2);
        if (c.slave) {
            ASSERT_NE(gPlayer.inDevices[in].handle, nullptr);
            // The master starts and its first clock plays the downbeat.
            win::test::InjectMidiIn(static_cast<win::UINT>(in), 0xFA);
            win::test::InjectMidiIn(static_cast<win::UINT>(in), 0xF8);
            // The injected bytes must reach the input's callback first, and then Dispatch handles
            // the window messages that may follow from them.
            win::test::FlushMidiIn(static_cast<win::UINT>(in));
            Dispatch();
            ons = 0;
            for (win::DWORD m : SentMessages(1))
                ons += (m & 0xF0) == 0x90;
            EXPECT_EQ(ons, 2);
        }
        gPlayer.StopPlayback(view_);
        RunSession(100);
        EXPECT_EQ(gPlayer.playing, 0);
        // Keeps a device number beyond the table from being used as an index into it.
        if (c.device < kMaxMidiInDevices) {
            EXPECT_EQ(gPlayer.inDevices[c.device].handle, nullptr);
        }
        CloseViewWindow(view_);
        view_ = nullptr;
    }
    // The sync settings are shared by later tests, which would otherwise wait for a master.
    gPlayer.settings.playSyncMode = 0;
    gPlayer.settings.syncInputDevice = 0;
}

TEST_F(DuetTest, AFailedTimerStartRunsTheStopPathOnce)
{
    Build();
    // A count this high makes repeated attempts to set a timer fail as well. The start message
    // still returns 0, so the failure shows in the player's state and not in the result.
    win::test::FailNextTimeSetEvents(1000);
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    Dispatch();
    // Clears the failures that are left over, so that later timers can start again.
    win::test::FailNextTimeSetEvents(0);
    EXPECT_EQ(gPlayer.playing, 0);
    EXPECT_EQ(gPlayer.running, 0);
    EXPECT_EQ(gTransport.stopped, 1);
    EXPECT_EQ(gPlayerBusy, 0);
}

} // namespace

namespace {

// The same duet through the synthesizer, rendered in step with the fake
// clock: silence through the count-in, sound from the first note on.
class SoundTest : public DuetTest
{
protected:
    // The order matters: the open ports are closed while their devices still exist, then the
    // device set is replaced, and then the player lists the devices anew, so that the index found
    // below belongs to the new list.
    void SetUp() override
    {
        DuetTest::SetUp();
        win::test::MidiDeviceSetup setup;
        setup.synthesizer = true;
        setup.alsa = false;
        setup.recordingOutputs = 1;
        setup.recordingInputs = 0;
        gPlayer.CloseAllPorts();
        win::test::SetUpMidiDevices(setup);
        gPlayer.EnumMidiDevices();
        for (int d = 1; d < gPlayer.outDeviceCount; ++d)
            if (std::strstr(gPlayer.outDevices[d].caps.szPname, "Synth"))
                synth_ = d;
    }
    // Stays at -1 when no output has a matching name, and the test is then skipped.
    int synth_ = -1;
};

// Root mean square of a stretch of interleaved stereo. The frame number is rounded down before it
// is doubled, so the window starts on a left sample: at 44100 Hz, 2001 ms is frame 88244 and index
// 176488. The end is cut to the data, and an empty window gives 0.
double Rms(const std::vector<std::int16_t>& stereo, int rate, int fromMs, int toMs)
{
    const std::size_t from = static_cast<std::size_t>(fromMs) * static_cast<std::size_t>(rate) / 1000 * 2;
    const std::size_t to = std::min(stereo.size(), static_cast<std::size_t>(toMs) * static_cast<std::size_t>(rate) / 1000 * 2);
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(stereo[i]) * stereo[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

TEST_F(SoundTest, TheDuetSoundsFromItsFirstNoteToItsLast)
{
    if (!win::synth::IsAvailable() || synth_ < 0)
        GTEST_SKIP() << "no SoundFont for the synthesizer";
    Build();
    // Sends every port to the synthesizer, whichever one a staff uses.
    for (auto& port : gPlayer.portMap)
        port = static_cast<std::uint8_t>(synth_);
    gPlayer.playCountdown = 1;
    const int rate = win::synth::SampleRate();
    std::vector<std::int16_t> sound;
    // What an earlier test left ringing in the synthesizer dies away first.
    std::vector<std::int16_t> block(static_cast<std::size_t>(rate) * 2);
    for (int second = 0; second < 5; ++second)
        win::synth::RenderInt16(block.data(), rate);
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    long long frames = 0;
    // The limit is a little above the 12 seconds of music, so a session that never ends stops the
    // loop and fails the check on playing below.
    for (int ms = 0; ms < 14000 && (gPlayer.playing || gPlayer.running); ++ms) {
        Dispatch();
        Advance(1);
        // The frames due are worked out from the total time, so rounding doesn't build up. At
        // 44100 Hz a millisecond is 44.1 frames: the first step renders 44, the tenth 441 - 396 =
        // 45.
        const long long due = static_cast<long long>(ms + 1) * rate / 1000;
        block.assign(static_cast<std::size_t>(due - frames) * 2, 0);
        win::synth::RenderInt16(block.data(), static_cast<int>(due - frames));
        frames = due;
        sound.insert(sound.end(), block.begin(), block.end());
    }
    gPlayer.playCountdown = 0;
    EXPECT_EQ(gPlayer.playing, 0);
    // The first note-on at 2001 ms, the last at 10001 ms, the end at 12000 ms.
    EXPECT_LT(Rms(sound, rate, 0, 1990), 1.0);
    // Windows of 50 ms right after a note-on catch the attack. The silent window above stops 11 ms
    // short of the first note, so that a small shift doesn't spoil it.
    EXPECT_GT(Rms(sound, rate, 2001, 2051), 100.0);
    EXPECT_GT(Rms(sound, rate, 10001, 10051), 100.0);
    // Still sounding, if decaying, near the end.
    EXPECT_GT(Rms(sound, rate, 11000, 11900), 5.0);
}

// Score following: one measure to a page, so that each measure turns it.
class FollowTest : public SequencerFixture
{
protected:
    void Build(int measures)
    {
        // Starts from a single measure and lets Extend add the rest, and then checks that there
        // are as many pages as measures. The tests rely on measure m lying on page index m - 1.
        ASSERT_NE(Make(1, 1, 1, 1), nullptr);
        Extend(measures);
        ASSERT_EQ(doc_->settings.pageCount, measures);
        for (int m = 1; m <= measures; ++m)
            Note(1, m, 0, 0, 12, 0);
        view_->clientRect = {0, 0, 800, 600};
        ScoreView::GoToPageIndex(view_, 0);
        gPlayer.sessionRange[0] = gPlayer.savedRange[0] = 0;
        gPlayer.savedRange[1] = 0;
        gPlayer.transportStartMeasure = 0;
        // The setting is held both in the player and in a global of its own, and the tests set the
        // two together.
        gPlayer.followMusic = gFollowMusic = 1;
        gPlayer.autoRewind = 0;
    }
    // The toolbar is a child of the parent window and would be destroyed along with it, so it goes
    // first and its global is cleared before the parent is destroyed. The fixture's own clean-up
    // comes last.
    void TearDown() override
    {
        gPlayer.followMusic = gFollowMusic = 1;
        gPlayer.autoRewind = 0;
        if (gTransportToolbar)
            win::DestroyWindow(gTransportToolbar);
        gTransportToolbar = nullptr;
        if (gReadoutText)
            win::DestroyWindow(gReadoutText);
        gReadoutText = nullptr;
        if (parent_)
            win::DestroyWindow(parent_);
        SequencerFixture::TearDown();
    }
    // The measures laid out into new pages, as a score grows.
    void Extend(int measures)
    {
        // The measures must exist before they can be laid out, and the page count is known once
        // the new pages have been indexed.
        ASSERT_TRUE(SetMeasureCount(doc_, measures));
        PaginateToEnd(doc_, view_);
        doc_->settings.pageCount = static_cast<std::uint16_t>(ReindexPages(doc_));
    }
    int Page() const { return view_->location.page ? view_->location.page->pageIndex : -1; }

    // The transport bar with its four buttons.
    void MakeTransportBar()
    {
        parent_ = win::CreateWindow("STATIC", "", 0, 0, 0, 400, 40, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
        win::TBBUTTON buttons[4] = {};
        const int commands[4] = {42035, 42038, 42037, 42036};
        for (int i = 0; i < 4; ++i) {
            buttons[i].iBitmap = i;
            buttons[i].idCommand = commands[i];
            buttons[i].fsState = win::TBSTATE_ENABLED;
            // The third button is a plain push button; the other three are check buttons, which
            // can stay down to show a state.
            buttons[i].fsStyle = i == 2 ? win::TBSTYLE_BUTTON : win::TBSTYLE_CHECK;
        }
        gTransportToolbar = win::CreateToolbarEx(parent_, win::WS_CHILD, 1003, 4, nullptr, 0, buttons, 4, 0, 0,
                                                 16, 16, sizeof(win::TBBUTTON));
        ASSERT_NE(gTransportToolbar, nullptr);
    }
    static bool Checked(int command) { return IsTransportButtonChecked(command); }

    // The frame's measure readout.
    void MakeReadout()
    {
        // A test may call this once for each case. A new window starts with empty text, so nothing
        // from the case before can be mistaken for a readout.
        if (gReadoutText)
            win::DestroyWindow(gReadoutText);
        gReadoutText = win::CreateWindow("STATIC", "", 0, 0, 0, 80, 20, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(gReadoutText, nullptr);
    }
    static std::string ReadoutText()
    {
        char text[32] = {};
        win::GetWindowText(gReadoutText, text, sizeof text);
        return text;
    }

    win::HWND parent_ = nullptr;
};

TEST_F(FollowTest, ThePageTurnsWithThePlayingMeasureOnlyWhenFollowing)
{
    // Page indices count from zero, so measure 3 is on page 2 when the view follows, and the view
    // stays on page 0 when it doesn't.
    struct Case
    {
        std::uint8_t follow;
        int pageInMeasure3;
    };
    for (const Case c : {Case{1, 2}, Case{0, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.follow));
        Build(4);
        MakeReadout();
        gPlayer.followMusic = gFollowMusic = c.follow;
        gPlayer.StartPlayback(view_);
        // Measures of 2000 ms: measure 3 plays from 4000 ms.
        RunSession(4500);
        ASSERT_EQ(gPlayer.playing, 1);
        // The measure number is kept up to date with following switched off as well; the text in
        // the frame is not, and stays empty.
        EXPECT_EQ(gPlayer.readoutMeasure, 3);
        EXPECT_EQ(Page(), c.pageInMeasure3);
        EXPECT_EQ(ReadoutText(), c.follow ? "  1 . 3  " : "");
        if (c.follow) {
            EXPECT_EQ(gTransport.playingMeasure, 3);
            EXPECT_EQ(view_->location.measureIndex, 3);
            EXPECT_EQ(gTransport.markerSystem, view_->location.system);
        }
        gPlayer.StopPlayback(view_);
        RunSession(100);
        EXPECT_EQ(gPlayer.playing, 0);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(FollowTest, TheStopBringsTheStartMeasureBackWithAutoRewind)
{
    // Playing starts at measure 2, so after 4500 ms measure 4 is playing on page 3. With the
    // rewind the stop returns to page 1 and measure 2; without it the view stays where the music
    // stopped.
    struct Case
    {
        std::uint8_t rewind;
        int page, measure;
    };
    for (const Case c : {Case{1, 1, 2}, Case{0, 3, 4}}) {
        SCOPED_TRACE(static_cast<int>(c.rewind));
        Build(5);
        gPlayer.autoRewind = c.rewind;
        ScoreView::ShowMeasure(view_, 1, 2);
        ASSERT_EQ(Page(), 1);
        gPlayer.TogglePlayRecord(view_);
        RunSession(4500);
        ASSERT_EQ(gPlayer.playing, 1);
        EXPECT_EQ(Page(), 3);
        gPlayer.TogglePlayRecord(view_);
        RunSession(100);
        EXPECT_EQ(gPlayer.playing, 0);
        EXPECT_EQ(Page(), c.page);
        EXPECT_EQ(view_->location.measureIndex, c.measure);
        // The location holds the page and the system side by side, and the return must update
        // both.
        EXPECT_EQ(view_->location.page, view_->location.system->page);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(FollowTest, AWideSystemScrollsToThePlayingMeasure)
{
    ASSERT_NE(Make(1, 1, 8, 1), nullptr);
    Extend(8);
    for (int m = 1; m <= 8; ++m)
        Note(1, m, 0, 0, 12, 0);
    gPlayer.followMusic = gFollowMusic = 1;
    // A window much narrower than the eight-measure system, so that a late measure can't be in
    // sight without scrolling.
    view_->clientRect = {0, 0, 120, 600};
    view_->zoom = 16;
    ScoreView::GoToPageIndex(view_, 0);
    const int start = view_->scrollOrigin.x;
    // No session runs here. The playing state is set by hand and the measure messages are sent
    // directly, so the scrolling is tested without the clock.
    gPlayer.playing = 1;
    gTransport.topStaff = 1;
    HandlePlayerMessage(view_, WM_PLAYER_MEASURE, 7, 0);
    const int later = view_->scrollOrigin.x;
    EXPECT_GT(later, start);
    EXPECT_EQ(gTransport.playingMeasure, 7);
    // Back to the first measure: the view scrolls back.
    HandlePlayerMessage(view_, WM_PLAYER_MEASURE, 1, 0);
    EXPECT_LT(view_->scrollOrigin.x, later);
    gPlayer.playing = 0;
}

TEST_F(FollowTest, AScrollViewShowsThePlayingMeasureInItsOwnSystem)
{
    Build(12);
    ScoreView::SwitchToScrollView(view_);
    ASSERT_EQ(view_->scrollView, 1);
    gPlayer.playing = 1;
    gTransport.topStaff = 1;
    HandlePlayerMessage(view_, WM_PLAYER_MEASURE, 10, 0);
    // The score has one measure to a page, but a scroll view uses a system of its own. It has to
    // be laid out so that it covers measure 10, and the marker must point to it and not to a
    // system of the pages.
    EXPECT_LE(view_->ownSystem.firstMeasure, 10);
    EXPECT_GE(view_->ownSystem.lastMeasure, 10);
    EXPECT_EQ(gTransport.markerSystem, &view_->ownSystem);
    EXPECT_EQ(gTransport.playingMeasure, 10);
    gPlayer.playing = 0;
}

TEST_F(FollowTest, TheTransportButtonsFollowTheSession)
{
    Build(3);
    MakeTransportBar();
    gPlayer.StartPlayback(view_);
    RunSession(2500);
    EXPECT_TRUE(Checked(42035));
    gPlayer.PausePlayback(view_);
    RunSession(100);
    EXPECT_EQ(gPlayer.paused, 1);
    EXPECT_TRUE(Checked(42038));
    // The stop path of a pause keeps the buttons down.
    EXPECT_TRUE(Checked(42035));
    gPlayer.PausePlayback(view_);
    // Checked before the clock runs: the pause button comes up within the call that resumes.
    EXPECT_FALSE(Checked(42038));
    RunSession(20000);
    // The session ended by itself: everything released.
    EXPECT_EQ(gPlayer.playing, 0);
    EXPECT_FALSE(Checked(42035));
    EXPECT_FALSE(Checked(42038));
    gPlayer.StartPlayback(view_);
    RunSession(500);
    gPlayer.StopPlayback(view_);
    // A stop by the user also releases the play button at once, before the stop path has run
    // through the message loop.
    EXPECT_FALSE(Checked(42035));
    RunSession(100);
}

} // namespace
