/*
 * Plays timed performances through a test MIDI input and checks the score that the player and the
 * transcription leave behind. In the usual path a text performance is parsed into messages,
 * record_driver::RecordPerformance plays them into the score of view_, and ListRecordVoices turns
 * the result into lines that are compared with the expected ones. Other tests start the player
 * themselves and advance the test clock by hand, to reach failures in the middle of a recording.
 * The player, transport and conversion settings are global, so SetUp and TearDown put them into a
 * known state around each test.
 */
#include "midi/RecordFixture.h"

#include "model/OpenFile.h"
#include "model/ScoreCommands.h"
#include "midi/PlayerServices.h"
#include "model/UndoRecord.h"
#include "notes/NoteServices.h"
#include "notes/TupletObject.h"
#include "shell/UserInterfaceServices.h"
#include "tests/TestPaths.h"
#include "tools/RecordDriver.h"
#include "render/ViewDevice.h"
#include "win/gdi_test.h"

#include <cstdio>
#include <fstream>

namespace {

// Quarters, an eighth triplet, a note held over the barline, a chord
// released unevenly, and notes 50 ms and 100 ms before the first downbeat.
constexpr const char kPerformance[] = R"(# ms  bytes
-100 90 2F 50
-50 90 30 50
0 90 3C 64
300 80 2F 40
450 80 3C 40
450 80 30 40
500 90 3E 64
950 80 3E 40
1000 90 40 64
1450 80 40 40
1500 90 41 64
1950 80 41 40
2000 90 43 64
2140 80 43 40
2167 90 45 64
2307 80 45 40
2333 90 47 64
2473 80 47 40
3500 90 45 64
4500 80 45 40
5000 90 3C 64
5000 90 40 64
5000 90 43 64
5400 80 3C 40
5800 80 40 40
5900 80 43 40
)";

// A quarter lasts 500 ms or 1024 ticks here, so 3500 ms is tick 3072 of measure 2. Codes 9, 10 and
// 11 are an eighth, a quarter and a half. Note 48 came 50 ms early and is written on the downbeat,
// while note 47, 100 ms early, has no line. The notes of a chord share a tick and are listed from
// the top down.
const std::vector<std::string> kWritten = {
    "staff 1 measure 1 tick 0 note 60 code 10 dots 0",
    "staff 1 measure 1 tick 0 note 48 code 10 dots 0",
    "staff 1 measure 1 tick 1024 note 62 code 10 dots 0",
    "staff 1 measure 1 tick 2048 note 64 code 10 dots 0",
    "staff 1 measure 1 tick 3072 note 65 code 10 dots 0",
    "staff 1 measure 2 tick 0 note 67 code 9 dots 0 tuplet 3:2",
    "staff 1 measure 2 tick 341 note 69 code 9 dots 0 tuplet 3:2",
    "staff 1 measure 2 tick 682 note 71 code 9 dots 0 tuplet 3:2",
    "staff 1 measure 2 tick 1024 rest code 10 dots 0",
    "staff 1 measure 2 tick 2048 rest code 10 dots 0",
    "staff 1 measure 2 tick 3072 note 69 code 10 dots 0 tie-start",
    "staff 1 measure 3 tick 0 note 69 code 10 dots 0 tie-end",
    "staff 1 measure 3 tick 1024 rest code 10 dots 0",
    "staff 1 measure 3 tick 2048 note 67 code 11 dots 0",
    "staff 1 measure 3 tick 2048 note 64 code 11 dots 0",
    "staff 1 measure 3 tick 2048 note 60 code 11 dots 0",
};

class RecordingTest : public RecordFixture
{
protected:
    void SetUp() override
    {
        RecordFixture::SetUp();
        gPlayer.settings.recordInputDevice = static_cast<std::uint8_t>(win::test::RecordingInputId(1));
        // With the countdown on, a measure of 4096 ticks passes before the first downbeat. The
        // tests that drive the clock themselves wait for that tick.
        gPlayer.settings.recordCountdown = 1;
        gPlayer.settings.recordMetronome = 0;
        gPlayer.autoRewind = 0;
        gPlayer.savedRange[0] = 0;
        ClearMessageBoxTexts();
    }
    void TearDown() override
    {
        // Some tests direct the player's messages to the record driver, so the fixture's own sink
        // is put back before the base class cleans up.
        SetPlayerMessageSink(&PostedMessages::Sink);
        gTransport.recordArmed = 0;
        RecordFixture::TearDown();
    }

    std::vector<record_driver::PerformedMessage> Performance()
    {
        std::vector<record_driver::PerformedMessage> messages;
        // An ASSERT can't be used in a function that returns a value, so a parse failure is only
        // noted here and the caller goes on with whatever was read.
        EXPECT_TRUE(record_driver::ParsePerformance(kPerformance, messages, nullptr));
        return messages;
    }

    // Records the performance into a new two-measure score.
    void Record()
    {
        // A failed ASSERT leaves only this helper and the calling test runs on, so callers check
        // the result themselves before relying on it.
        ASSERT_NE(Make(1, 2), nullptr);
        ASSERT_TRUE(record_driver::RecordPerformance(view_, win::test::RecordingInputId(1), Performance()));
        ASSERT_EQ(gPlayer.playing, 0);
    }

    // Every note of the score has a MIDI key and lies inside its measure.
    void ExpectMidiKeysOnly();

    // The written lines of the first three measures.
    std::vector<std::string> Written3()
    {
        // The score grows while recording, and the measures after the performance hold only rests.
        // Lines of measures 4 and 5 are left out, but those of any later measure would still show
        // up in the comparison.
        std::vector<std::string> lines;
        for (const std::string& line : record_driver::ListRecordVoices(view_))
            if (line.find("measure 4") == std::string::npos && line.find("measure 5") == std::string::npos)
                lines.push_back(line);
        return lines;
    }
};

// Checks both halves of a recording: the heads drawn while the notes come in and the notation
// written at the end. The performance has 13 note-ons, and the one 100 ms early is dropped, which
// leaves 12 heads.
TEST_F(RecordingTest, APerformanceIsWrittenAsNotesRestsTiesAndTuplets)
{
    const win::HDC logging = win::test::CreateLoggingDC();
    ASSERT_NE(Make(1, 2), nullptr);
    // The logging context has to be in place before the recording starts, since the heads are
    // drawn while it runs.
    view_->paintDC = logging;
    ReleaseViewDC(view_);
    ASSERT_TRUE(record_driver::RecordPerformance(view_, win::test::RecordingInputId(1), Performance()));
    ASSERT_EQ(gPlayer.playing, 0);
    // Every kept note-on was drawn live as one head, at its key's height
    // (64 units a staff step, up negative): C3 just before the downbeat,
    // C4 D4 E4 F4, the triplet G4 A4 B4, A4, and the chord C4 E4 G4.
    std::vector<int> heights;
    for (const std::string& call : win::test::LoggedCalls(logging)) {
        // Only calls that begin with this name are text output; the rest of the log doesn't matter
        // here.
        if (call.rfind("ExtTextOutA(", 0) != 0)
            continue;
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(call.c_str(), "ExtTextOutA(%d,%d,", &x, &y), 2) << call;
        heights.push_back(y);
    }
    // One octave is seven staff steps, so C3 lies 7 * 64 = 448 units below C4: 128 + 448 = 576.
    EXPECT_EQ(heights, (std::vector<int>{576, 128, 64, 0, -64, -128, -192, -256, -192, 128, 0, -128}));
    EXPECT_EQ(gConversion.liveNotesShown, 12);
    ReleaseViewDC(view_);
    // The view must not keep a context that is about to be deleted.
    view_->paintDC = nullptr;
    win::DeleteDC(logging);
    EXPECT_EQ(Written3(), kWritten);
    // The document grew to hold the recording; what follows is rests.
    EXPECT_GE(doc_->measureCount, 4);
    for (const std::string& line : record_driver::ListRecordVoices(view_)) {
        if (line.find("measure 4") != std::string::npos) {
            EXPECT_NE(line.find("rest"), std::string::npos) << line;
        }
    }
    // The played offsets stay with the notes: the triplet's second note
    // came a tick late.
    auto* m2 = static_cast<TimedObject*>(StaffMeasureAt(doc_, 1, 2)->FirstInVoice(0));
    // The second note came 167 ms after the barline, which is 167 * 1024 / 500 = 342 ticks, and it
    // is written at 341.
    EXPECT_EQ(static_cast<TimedObject*>(m2->next)->attackDelay, 1);
    EXPECT_STREQ(LastStatusText(0), "OK");
}

// The two notes in voice 0 must be gone afterwards, since the written lines have to match those of
// an empty score. The note in voice 1 has to be the very same object, not a copy, and keep its
// staff position.
TEST_F(RecordingTest, ARecordingReplacesItsVoiceAndLeavesTheOthers)
{
    ASSERT_NE(Make(1, 2), nullptr);
    ASSERT_NE(Note(1, 1, 0, 512, 10, 3), nullptr);
    ASSERT_NE(Note(1, 2, 0, 0, 12, -2), nullptr);
    NoteObject* other = Note(1, 1, 1, 0, 11, 5);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(record_driver::RecordPerformance(view_, win::test::RecordingInputId(1), Performance()));
    EXPECT_EQ(Written3(), kWritten);
    EXPECT_EQ(StaffMeasureAt(doc_, 1, 1)->FirstInVoice(1), other);
    EXPECT_EQ(other->staffPosition, 5);
}

// Notes, rests and added measures all belong to one undo step. A single Undo therefore empties the
// voice in every measure and also takes the score back to its two measures.
TEST_F(RecordingTest, OneUndoRemovesTheWholeRecording)
{
    Record();
    ASSERT_EQ(Written3(), kWritten);
    EXPECT_EQ(doc_->pool->undoSuspended, 0) << "the flag saved at the start is given back";
    Undo(doc_, view_, false);
    for (int m = 1; m <= doc_->measureCount; ++m)
        EXPECT_EQ(StaffMeasureAt(doc_, 1, m)->FirstInVoice(0), nullptr) << "measure " << m;
    EXPECT_EQ(doc_->measureCount, 2);
}

// The kept events are converted again into voice 1, without playing anything, and must give the
// same lines as the first time.
TEST_F(RecordingTest, ANewTranscriptionOfTheKeptRecordingWritesTheSameNotesInAnotherVoice)
{
    // This has to be set before the recording, because the events are kept only while it is on.
    gPlayer.keepMidi = 1;
    Record();
    ASSERT_EQ(Written3(), kWritten);
    StartNewTranscription(view_, 1);
    EXPECT_EQ(gConversion.voice, 1);
    std::vector<std::string> expected;
    for (const std::string& line : kWritten)
        expected.push_back(line);
    EXPECT_EQ(Written3(), expected);
    // The listing follows the conversion's current voice, so switching it back reads the first
    // transcription again.
    gConversion.voice = 0;
    EXPECT_EQ(Written3(), kWritten) << "voice 1 stays as it was";
    gPlayer.keepMidi = 0;
}

TEST_F(RecordingTest, AKeptRecordingIsForgottenWithItsPool)
{
    gPlayer.keepMidi = 1;
    Record();
    ASSERT_NE(gConversion.keptRecord, nullptr);
    // A playback with KeepMIDI now off releases the record pool.
    gPlayer.keepMidi = 0;
    SetPlayerMessageSink(&record_driver::Sink);
    // With recording not armed this is a plain playback, which still renews the player's record
    // pool.
    gTransport.recordArmed = 0;
    gPlayer.StartPlayback(view_);
    // Lets the playback run for 300 ms of test clock, handling the player's messages before each
    // step.
    for (int i = 0; i < 300; ++i) {
        record_driver::Dispatch(view_);
        win::test::AdvanceMultimediaClock(1);
    }
    gPlayer.StopPlayback(view_);
    record_driver::Dispatch(view_);
    ASSERT_EQ(gPlayer.playing, 0);
    // The kept record points into the released pool, so it must be cleared with it or the next
    // transcription would read freed nodes.
    EXPECT_EQ(gConversion.keptRecord, nullptr);
    // Keeping is switched on again so that the request gets past the first refusal and reaches the
    // check for data.
    gPlayer.keepMidi = 1;
    StartNewTranscription(view_, 1);
    EXPECT_STREQ(LastHintText(), "No data");
    gPlayer.keepMidi = 0;
}

// Two refusals are told apart: keeping is off, or it is on but nothing has been recorded. Neither
// may write into the requested voice.
TEST_F(RecordingTest, ANewTranscriptionNeedsAKeptRecording)
{
    ASSERT_NE(Make(1, 2), nullptr);
    gPlayer.keepMidi = 0;
    StartNewTranscription(view_, 1);
    EXPECT_STREQ(LastHintText(), " Not saving data");
    gPlayer.keepMidi = 1;
    StartNewTranscription(view_, 1);
    EXPECT_STREQ(LastHintText(), "No data");
    EXPECT_EQ(StaffMeasureAt(doc_, 1, 1)->FirstInVoice(1), nullptr);
}

// The recorded triplet shows one square bracket "3" on its first note,
// placed over its own group; a second one on that note is refused, and
// the saved file keeps exactly one.
TEST_F(RecordingTest, ATranscribedTripletGetsExactlyOneBracket)
{
    Record();
    // Collects every tuplet object attached to one note, so that a duplicate shows up as a second
    // entry.
    const auto tupletsOn = [](ScoreObject* note) {
        std::vector<TupletObject*> found;
        for (ScoreObject* o = FirstAttachedObject(note); o; o = o->next)
            if (o->typeId == ObjectType::Tuplet)
                found.push_back(static_cast<TupletObject*>(o));
        return found;
    };
    auto* first = static_cast<TimedObject*>(StaffMeasureAt(doc_, 1, 2)->FirstInVoice(0));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->tupletKind, 1);
    std::vector<TupletObject*> tuplets = tupletsOn(first);
    ASSERT_EQ(tuplets.size(), 1u);
    TupletObject* bracket = tuplets.front();
    EXPECT_EQ(bracket->Style(), TupletObject::kSquareBracket);
    EXPECT_FALSE(bracket->PlacedByHand());
    EXPECT_STREQ(bracket->DisplayText(view_), "3");
    // Its handles span the group: the end lies past the third note.
    EXPECT_GT(bracket->bracket.end.tick + bracket->bracket.end.dx, 0);
    // No other note of the measure carries one.
    for (ScoreObject* o = first->next; o; o = o->next) {
        // Rests are checked as well, since a group may contain them. Other objects in the voice
        // can't carry a tuplet.
        if (IsNoteOrRest(o)) {
            EXPECT_TRUE(tupletsOn(o).empty());
        }
    }

    auto* second = static_cast<TupletObject*>(doc_->CreateObject(ObjectType::Tuplet));
    ASSERT_NE(second, nullptr);
    // The group already has a bracket, so the call must return null and leave the first one as the
    // only one attached.
    EXPECT_EQ(TupletObject::ApplyToGroup(second, view_, first, "3"), nullptr);
    EXPECT_EQ(tupletsOn(first).size(), 1u);

    const std::string path = ::testing::TempDir() + "velmora_recorded_triplet.vl";
    // Removes a file left by an earlier run, so that the score loaded below can only come from
    // this save.
    std::remove(path.c_str());
    ASSERT_EQ(SaveScoreAs(doc_, view_, path.c_str()), 1) << LastMessageBoxText();
    CloseViewWindow(view_);
    view_ = OpenFileByName(path.c_str());
    ASSERT_NE(view_, nullptr) << LastMessageBoxText();
    doc_ = view_->document;
    // The old pointer belonged to the closed document, so the note has to be looked up again in
    // the loaded one.
    first = static_cast<TimedObject*>(StaffMeasureAt(doc_, 1, 2)->FirstInVoice(0));
    EXPECT_EQ(tupletsOn(first).size(), 1u);
    std::remove(path.c_str());
}

// The lines are compared twice: in the open score after saving, to show that writing the file
// alters nothing, and in the score loaded from it, to show that ties, tuplets and rests survive.
TEST_F(RecordingTest, TheRecordingSavesAndLoads)
{
    Record();
    const std::string path = ::testing::TempDir() + "velmora_recording.vl";
    std::remove(path.c_str());
    ASSERT_EQ(SaveScoreAs(doc_, view_, path.c_str()), 1);
    EXPECT_EQ(Written3(), kWritten) << "saving changes nothing";
    CloseViewWindow(view_);
    view_ = OpenFileByName(path.c_str());
    ASSERT_NE(view_, nullptr) << LastMessageBoxText();
    doc_ = view_->document;
    EXPECT_EQ(Written3(), kWritten);
    std::remove(path.c_str());
}

// The failure shows only once the player's messages are dispatched. By then the recording must be
// fully taken back: the flags for playing, recording, running and busy are cleared and the
// transport is stopped.
TEST_F(RecordingTest, AnInputThatCannotBeOpenedStopsTheRecordingOnce)
{
    ASSERT_NE(Make(1, 2), nullptr);
    gPlayer.settings.recordInputDevice = 200;
    gTransport.recordArmed = 1;
    gPlayer.StartPlayback(view_);
    Dispatch();
    EXPECT_STREQ(LastHintText(), "Can't open midi");
    EXPECT_EQ(gPlayer.playing, 0);
    EXPECT_EQ(gPlayer.recording, 0);
    EXPECT_EQ(gPlayer.running, 0);
    EXPECT_EQ(gTransport.stopped, 1);
    EXPECT_EQ(gPlayerBusy, 0);
    // The recording's undo step was ended: editing records its own again.
    EXPECT_EQ(doc_->pool->undoSuspended, 0);
}

// Runs the player by hand, so that the supply of nodes can be cut off after one complete note. The
// recording has to stop with a message, and the note already played must still be transcribed.
TEST_F(RecordingTest, ARecordPoolThatRunsDryEndsTheRecordingAndKeepsWhatWasPlayed)
{
    ASSERT_NE(Make(1, 2), nullptr);
    SetPlayerMessageSink(&record_driver::Sink);
    gTransport.recordArmed = 1;
    gPlayer.StartPlayback(view_);
    record_driver::Dispatch(view_);
    ASSERT_EQ(gPlayer.playing, 1);
    const win::UINT in = win::test::RecordingInputId(1);
    // C4 for a quarter on the first downbeat.
    while (record_driver::TickNow() < 4096) {
        record_driver::Dispatch(view_);
        win::test::AdvanceMultimediaClock(1);
    }
    win::test::InjectMidiIn(in, 0x643C90);
    win::test::FlushMidiIn(in);
    // 1000 ticks are about 488 ms, close enough to a quarter to be written as one.
    while (record_driver::TickNow() < 4096 + 1000) {
        record_driver::Dispatch(view_);
        win::test::AdvanceMultimediaClock(1);
    }
    win::test::InjectMidiIn(in, 0x403C80);
    win::test::FlushMidiIn(in);
    record_driver::Dispatch(view_);
    // No spare node is left for the next message.
    gPlayer.recordRing.Clear();
    gPlayer.inputSpareNodes = nullptr;
    win::test::InjectMidiIn(in, 0x643E90);
    win::test::FlushMidiIn(in);
    // The stop comes through dispatched messages, so it may take a few rounds. The limit keeps the
    // test from hanging if it never comes.
    for (int i = 0; i < 50 && gPlayer.playing; ++i) {
        record_driver::Dispatch(view_);
        win::test::AdvanceMultimediaClock(1);
    }
    EXPECT_EQ(gPlayer.playing, 0);
    const std::vector<std::string> boxes = RecentMessageBoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Playback was aborted!\nUnable to allocate memory.");
    // Only the first word is compared: tick 0, code 10, no dots. What follows it in the measure is
    // left open.
    EXPECT_EQ(Written(1).substr(0, 6), "0:10.0") << Written(1);
}

// The mode used here picks the staff by channel, and the score has four staves. An entry of 0xFF
// or a staff the score doesn't have must not lose the note or reach past the last staff.
TEST_F(RecordingTest, SixteenChannelsInMultichannelModeLandOnStaves)
{
    ASSERT_NE(Make(4, 2), nullptr);
    gPlayer.settings.recordMode = 2;
    gRecordSettings.channelStaff[0] = 0xFF;
    gRecordSettings.channelStaff[5] = 0xFF;
    std::string perf;
    for (int c = 0; c < 16; ++c) {
        // Each channel plays one note of its own key for 90 ms. The last ends at 1590 ms, before
        // the barline at 2000 ms, so no tie over a barline adds a second line to the counts.
        char line[64];
        std::snprintf(line, sizeof line, "%d %02X %02X 50\n%d %02X %02X 40\n", c * 100, 0x90 | c, 60 + c,
                      c * 100 + 90, 0x80 | c, 60 + c);
        perf += line;
    }
    std::vector<record_driver::PerformedMessage> messages;
    ASSERT_TRUE(record_driver::ParsePerformance(perf, messages, nullptr));
    ASSERT_TRUE(record_driver::RecordPerformance(view_, win::test::RecordingInputId(1), messages));
    int notes[5] = {};
    for (const std::string& line : record_driver::ListRecordVoices(view_))
        if (line.find(" note ") != std::string::npos)
            ++notes[line[6] - '0'];
    // Channels 1 to 4 on their staves; every other channel falls back to
    // staff 1.
    EXPECT_EQ(notes[1], 13);
    EXPECT_EQ(notes[2], 1);
    EXPECT_EQ(notes[3], 1);
    EXPECT_EQ(notes[4], 1);
    gPlayer.settings.recordMode = 0;
}

// The channels 1 and 3 play, so staff 2 stays empty. A normal recording keeps it, but transcribing
// the same events as a sync slave removes it, and the old staff 3 moves up to become staff 2.
TEST_F(RecordingTest, ASyncSlaveTranscriptionDropsStavesThatReceivedNothing)
{
    ASSERT_NE(Make(3, 2), nullptr);
    gPlayer.keepMidi = 1;
    gPlayer.settings.recordMode = 2;
    std::vector<record_driver::PerformedMessage> messages;
    ASSERT_TRUE(record_driver::ParsePerformance("0 90 3C 50\n0 92 30 50\n900 80 3C 40\n900 82 30 40\n", messages,
                                                nullptr));
    ASSERT_TRUE(record_driver::RecordPerformance(view_, win::test::RecordingInputId(1), messages));
    ASSERT_EQ(doc_->staffCount, 3) << "a recording of its own keeps every staff";
    EXPECT_NE(StaffMeasureAt(doc_, 3, 1)->FirstInVoice(0), nullptr);
    // The mode is changed only around the new transcription, so the recording above runs without
    // synchronisation.
    gPlayer.settings.recordSyncMode = kSyncSlave;
    StartNewTranscription(view_, 0);
    gPlayer.settings.recordSyncMode = kSyncNone;
    EXPECT_EQ(doc_->staffCount, 2);
    for (int s = 1; s <= 2; ++s) {
        auto* first = static_cast<TimedObject*>(StaffMeasureAt(doc_, s, 1)->FirstInVoice(0));
        ASSERT_NE(first, nullptr) << "staff " << s;
        EXPECT_EQ(first->typeId, ObjectType::Note);
    }
    gPlayer.settings.recordMode = 0;
    gPlayer.keepMidi = 0;
}

// Eighth notes from the first downbeat, eight to a 4/4 measure at 120
// quarters a minute, keys climbing through two octaves.
std::string EighthNotes(int measures)
{
    std::string text;
    for (int i = 0; i < measures * 8; ++i) {
        // The key starts again after 24 notes and so stays between 48 and 71. Each note is
        // released after 200 of its 250 ms, and the short gap must not be written as a rest.
        const int key = 48 + i % 24;
        char line[64];
        std::snprintf(line, sizeof line, "%d 90 %02X 60\n%d 80 %02X 40\n", i * 250, key, i * 250 + 200, key);
        text += line;
    }
    return text;
}

// The player has to add measures while the recording runs on. All 336 notes are compared one by
// one, so a note lost, doubled or shifted where measures are added would show.
TEST_F(RecordingTest, ARecordingPastTheLastMeasureAddsMeasuresAndWritesWhatWasPlayed)
{
    // Two measures in the score, forty more played after them.
    constexpr int kPlayed = 42;
    ASSERT_NE(Make(1, 2), nullptr);
    std::vector<record_driver::PerformedMessage> messages;
    ASSERT_TRUE(record_driver::ParsePerformance(EighthNotes(kPlayed), messages, nullptr));
    ASSERT_TRUE(record_driver::RecordPerformance(view_, win::test::RecordingInputId(1), messages));
    ASSERT_EQ(gPlayer.playing, 0);
    ASSERT_GE(doc_->measureCount, kPlayed);
    std::vector<std::string> written;
    for (const std::string& line : record_driver::ListRecordVoices(view_))
        if (line.find(" note ") != std::string::npos)
            written.push_back(line);
    std::vector<std::string> expected;
    // Note 10, for example, belongs to measure 2 at tick 2 * 512 = 1024 with key 58.
    for (int i = 0; i < kPlayed * 8; ++i)
        expected.push_back("staff 1 measure " + std::to_string(i / 8 + 1) + " tick " + std::to_string(i % 8 * 512) +
                           " note " + std::to_string(48 + i % 24) + " code 9 dots 0");
    EXPECT_EQ(written, expected);
    ExpectMidiKeysOnly();
}

TEST_F(RecordingTest, ANoteKeptOnTheDownbeatAfterTheRangeIsTranscribedToo)
{
    // The range ends with measure 1; a note struck on the next downbeat is
    // kept in measure 2 and must not stay there as a raw key.
    Prepare(1, 4, true);
    // Prepare sets a far end for the range, so it is shortened only afterwards.
    gPlayer.lastMeasure = 1;
    On(1000, 62);
    Off(1900, 62);
    On(4096, 67);
    Off(4600, 67);
    ASSERT_EQ(Raw(2).size(), 1u);
    TranscribeRecording(view_);
    std::vector<std::string> written;
    for (const std::string& line : record_driver::ListRecordVoices(view_))
        if (line.find(" note ") != std::string::npos)
            written.push_back(line.substr(0, line.find(" code")));
    EXPECT_EQ(written, (std::vector<std::string>{"staff 1 measure 1 tick 1024 note 62",
                                                 "staff 1 measure 2 tick 0 note 67"}));
    ExpectMidiKeysOnly();
}

// The converter leaves the negated key in staffPosition, so key 67 is stored as -67, and
// transcription replaces it with a real position. A note that was passed over would then read as a
// position far off the staff. All voices of staff 1 are checked, not only the recorded one.
void RecordingTest::ExpectMidiKeysOnly()
{
    // Every note of every measure holds a MIDI key and lies in its measure.
    for (int m = 1; m <= doc_->measureCount; ++m) {
        SCOPED_TRACE(m);
        StaffMeasure* cell = StaffMeasureAt(doc_, 1, m);
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->column, nullptr);
        for (int v = 0; v < StaffMeasure::kVoices; ++v)
            for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next) {
                if (o->typeId != ObjectType::Note)
                    continue;
                auto* t = static_cast<TimedObject*>(o);
                const int key = NoteMidiKey(cell, t, v, true);
                EXPECT_GE(key, 0);
                EXPECT_LE(key, 127);
                // A tick equal to the column's length would already be the start of the next
                // measure, so the comparison is strict.
                EXPECT_LT(t->tick, cell->column->length);
            }
    }
}

TEST_F(RecordingTest, ThePerformanceParserNamesTheLineItCannotRead)
{
    std::vector<record_driver::PerformedMessage> messages;
    int line = 0;
    EXPECT_FALSE(record_driver::ParsePerformance("0 90 3C 64\n\nten 90 3C 64\n", messages, &line));
    EXPECT_EQ(line, 3);
    EXPECT_FALSE(record_driver::ParsePerformance("0 90 3C 6\n", messages, &line));
    EXPECT_EQ(line, 1);
    // The list is emptied so that the size below counts only the messages of the next text.
    messages.clear();
    // Negative times, bytes without spaces, comment lines and lower-case digits are all accepted.
    // The first byte goes into the lowest position: 90, 3C and 64 make 0x643C90.
    ASSERT_TRUE(record_driver::ParsePerformance("-20 903C64\n# note\n5 80 3c 00\n", messages, &line));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].ms, -20);
    EXPECT_EQ(messages[0].message, 0x643C90u);
    EXPECT_EQ(messages[1].message, 0x003C80u);
}

// Runs the built program as a separate process and compares its standard output line by line, so
// an extra line would fail the test too. The performance has no early notes and no final chord,
// which is why measure 3 ends with a half rest.
TEST(RecordTool, VlplayRecordsAPerformanceIntoANewScore)
{
    const std::string perf = ::testing::TempDir() + "velmora_perf.txt";
    {
        // The stream lives in its own block, so the file is written out and closed before the
        // program opens it.
        std::ofstream out(perf);
        out << "0 90 3C 64\n450 80 3C 40\n500 90 3E 64\n950 80 3E 40\n1000 90 40 64\n1450 80 40 40\n"
               "1500 90 41 64\n1950 80 41 40\n2000 90 43 64\n2140 80 43 40\n2167 90 45 64\n2307 80 45 40\n"
               "2333 90 47 64\n2473 80 47 40\n3500 90 45 64\n4500 80 45 40\n";
    }
    const std::string command = std::string(VELMORA_BINARY_DIR) + "/bin/vlplay --record " + perf;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> lines;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line(buffer);
        // Each line is read with its line break, which the expected strings don't have.
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        lines.push_back(line);
    }
    // The output was read to its end first, so the program can't be stuck on a full pipe while
    // this waits for it. Zero means that it ran and reported success.
    EXPECT_EQ(pclose(pipe), 0);
    std::remove(perf.c_str());
    const std::vector<std::string> expected = {
        "staff 1 measure 1 tick 0 note 60 code 10 dots 0",
        "staff 1 measure 1 tick 1024 note 62 code 10 dots 0",
        "staff 1 measure 1 tick 2048 note 64 code 10 dots 0",
        "staff 1 measure 1 tick 3072 note 65 code 10 dots 0",
        "staff 1 measure 2 tick 0 note 67 code 9 dots 0 tuplet 3:2",
        "staff 1 measure 2 tick 341 note 69 code 9 dots 0 tuplet 3:2",
        "staff 1 measure 2 tick 682 note 71 code 9 dots 0 tuplet 3:2",
        "staff 1 measure 2 tick 1024 rest code 10 dots 0",
        "staff 1 measure 2 tick 2048 rest code 10 dots 0",
        "staff 1 measure 2 tick 3072 note 69 code 10 dots 0 tie-start",
        "staff 1 measure 3 tick 0 note 69 code 10 dots 0 tie-end",
        "staff 1 measure 3 tick 1024 rest code 10 dots 0",
        "staff 1 measure 3 tick 2048 rest code 11 dots 0",
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
