/*
 * Feeds MIDI input messages to MidiInCallback and checks what the player makes of them: messages
 * passed on to output ports, nodes in the record list, time stamps, window messages, and playback
 * driven by an external clock. The tests call the callback directly through Arrive, except for the
 * last one, which goes through an opened input device. Results are read back from the sent
 * messages, the posted messages and gPlayer.recordList. gPlayer and gEngineClock are global, so
 * SetUp puts the input settings into a known state before each test. Record nodes have to be
 * reserved before the first recorded message, or the performance ends.
 */
#include "midi/PlayerFixture.h"

#include "midi/MidiInput.h"

#include <string>

namespace {

using win::DWORD;

class MidiInputTest : public PlayerFixture
{
protected:
    // The base fixture runs first, since the settings below are laid over the state it leaves.
    // Record port 0 is port A, whose messages show up at output 1. The start time is taken last,
    // so the times made by Arrive count from here.
    void SetUp() override
    {
        PlayerFixture::SetUp();
        gPlayer.ResetEngineClock();
        gPlayer.thruPorts = 0;
        gPlayer.recordEcho = 0;
        gPlayer.keepRecords = 0;
        gPlayer.settings.recordPort = 0;
        gPlayer.settings.recordDevice = static_cast<std::uint8_t>(OutDevice(1));
        gPlayer.settings.recordChannel = 0;
        gPlayer.inputStartTime = win::timeGetTime();
    }

    void TearDown() override
    {
        // Drops both ends of the list together, without visiting the nodes, before the base class
        // takes down the rest.
        gPlayer.recordList.head = gPlayer.recordList.tail = nullptr;
        PlayerFixture::TearDown();
    }

    // Plays the driver's part: a MIM_DATA time stamp is the milliseconds since the input was
    // started, not a clock reading. The unsigned subtraction stays right when timeGetTime wraps
    // past zero.
    static void Arrive(DWORD message, win::DWORD_PTR staff = 1)
    {
        const DWORD elapsed = win::timeGetTime() - gPlayer.inputStartTime;
        MidiInCallback(nullptr, win::MIM_DATA, staff, message, elapsed);
    }

    static void StartRecording()
    {
        gPlayer.recording = 1;
        // A failing ASSERT_EQ leaves just this helper; the calling test goes on.
        ASSERT_EQ(gPlayer.ReserveRecordNodes(kRecordReserveNodes), 1);
    }

    // A snapshot of the node pointers from head to tail. It goes stale when a later message frees
    // nodes at the head.
    static std::vector<EventNode*> Recorded()
    {
        std::vector<EventNode*> nodes;
        for (EventNode* n = gPlayer.recordList.head; n; n = n->next)
            nodes.push_back(n);
        return nodes;
    }
};

TEST_F(MidiInputTest, ThruEchoAndRecordingOfOneNote)
{
    // Thru ports A and B, record port A, record channel 3.
    gPlayer.thruPorts = 0x03;
    gPlayer.settings.recordChannel = 2;
    gPlayer.recordEcho = 1;
    StartRecording();
    // Status 0x90, key 0x3C, velocity 0x40. Record channel 2 replaces the low nibble of the
    // status, so 0x92 goes out. Port A is named both by thru bit 0 and by the echo, yet it must
    // get the note just once.
    Arrive(0x403C90); // note on, channel 1
    EXPECT_EQ(SentMessages(2), (std::vector<DWORD>{0x403C92})) << "thru to port B on the record channel";
    EXPECT_EQ(SentMessages(1), (std::vector<DWORD>{0x403C92})) << "echo to the record port";
    const auto nodes = Recorded();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->value, 0x403C90u) << "stored as received";
    EXPECT_EQ(nodes[0]->kind, kRecordNew);
    EXPECT_EQ(nodes[0]->staff, 1);
    const auto noteOns = PostedMessages::Of(WM_PLAYER_NOTE_ON);
    ASSERT_EQ(noteOns.size(), 1u);
    EXPECT_EQ(noteOns[0].wParam, 0x90u);
    // The window gets the address of the list node itself, so the message refers to the recorded
    // event and not to a copy.
    EXPECT_EQ(noteOns[0].lParam, reinterpret_cast<win::LPARAM>(nodes[0]));
}

TEST_F(MidiInputTest, SystemMessagesPassThruUnchangedAndAreNotRecorded)
{
    gPlayer.thruPorts = 0x02;
    gPlayer.settings.recordChannel = 5;
    StartRecording();
    // Status bytes from 0xF0 up carry no channel in the low nibble. Putting channel 5 there would
    // turn the clock 0xF8 into 0xF5, while the controller 0xB0 rightly becomes 0xB5.
    for (DWORD message : {DWORD{0xF8}, DWORD{0xFE}, DWORD{0xFA}, DWORD{0xF2}})
        Arrive(message);
    Arrive(0x0047B0); // a controller is recorded
    EXPECT_EQ(SentMessages(2), (std::vector<DWORD>{0xF8, 0xFE, 0xFA, 0xF2, 0x0047B5}));
    const auto nodes = Recorded();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0]->value, 0x0047B0u);
    EXPECT_TRUE(PostedMessages::Of(WM_PLAYER_NOTE_ON).empty());
}

TEST_F(MidiInputTest, RecordStaffComesFromTheInstance)
{
    struct Case
    {
        win::DWORD_PTR instance;
        int staff;
    };
    // Instances 1 to 128 are the staff number itself; 0 and values above 128 fall back to staff 1.
    const Case cases[] = {{0, 1}, {1, 1}, {5, 5}, {127, 127}, {128, 128}, {129, 1}, {130, 1}};
    StartRecording();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.instance));
        Arrive(0x403C90, c.instance);
        // The conversion operator is called by name because -> needs the plain node pointer that
        // it returns.
        EXPECT_EQ(gPlayer.recordList.tail.operator EventNode*()->staff, c.staff);
    }
}

TEST_F(MidiInputTest, TimeStampsCountFromTheLastBeat)
{
    struct Case
    {
        const char* name;
        bool slave;
        std::int32_t beatTick;
        int msAfterBeat;
        std::int32_t time;
    };
    // 250 ms are 250 x 102400 / 60000 = 426.67 ticks and 100 ms are 170.67; the fraction is
    // dropped on either side of the beat. For the slave, 10 of 20 ms is half a clock, 21.33 ticks,
    // cut to 21.
    const Case cases[] = {
        {"250 ms after the measure at 102400 ticks a minute", false, 4096, 250, 4096 + 426},
        {"before the beat", false, 4096, -100, 4096 - 170},
        {"never before zero", false, 0, -100, 0},
        // As a slave, 20 ms between clocks: one clock of 1024 / 24 ticks.
        {"slave, after the clock", true, 1024, 10, 1024 + 21},
        {"slave, before the clock keeps its sign", true, 1024, -10, 1024 - 21},
    };
    StartRecording();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gPlayer.settings.slave = c.slave;
        gEngineClock.clockCount = 2;
        gEngineClock.previousClockTime = 980;
        gEngineClock.lastClockTime = 1000;
        const DWORD now = win::timeGetTime();
        // A negative offset wraps when cast to DWORD and the subtraction wraps back, so -100 puts
        // the beat 100 ms after now.
        gEngineClock.beatTime = now - static_cast<DWORD>(c.msAfterBeat);
        gEngineClock.beatTick = c.beatTick;
        Arrive(0x403C90);
        EXPECT_EQ(gPlayer.recordList.tail.operator EventNode*()->time, c.time);
    }
    gPlayer.settings.slave = 0;
}

TEST_F(MidiInputTest, ASlaveStartsOnMidiStartAndFollowsTheClockCount)
{
    gPlayer.settings.slave = 1;
    gPlayer.settings.engineEnabled = 1;
    gPlayer.playing = 1;
    ASSERT_EQ(gPlayer.StartTimer(nullptr, 0), 1);
    Queue(0, 0x403C90, kPriorityNoteOn);
    Queue(512, 0x403E90, kPriorityNoteOn);
    Queue(1024, 0x404090, kPriorityNoteOn);

    Arrive(0xF8);
    EXPECT_TRUE(SentMessages(1).empty()) << "clocks before MIDI start are ignored";
    Arrive(0xFA);
    EXPECT_EQ(PostedMessages::Of(WM_PLAYER_EXT_START).size(), 1u);
    EXPECT_TRUE(gPlayer.externalStartSeen);

    // The master runs at half the internal tempo: 50 ms a clock. The note
    // at tick 512 is due with clock 12, whatever the wall clock says.
    std::vector<int> clockOfNote;
    for (int k = 0; k <= 24; ++k) {
        // Read after the previous Advance, so a note sent by the passing of time alone would be
        // missing from clockOfNote and fail the comparison. Notes must leave while a clock message
        // is being handled.
        const std::size_t before = SentMessages(1).size();
        Arrive(0xF8);
        for (std::size_t n = before; n < SentMessages(1).size(); ++n)
            clockOfNote.push_back(k);
        Advance(50);
    }
    EXPECT_EQ(clockOfNote, (std::vector<int>{0, 12, 24}));
    // The first clock after the start is number 0, so 25 clocks end with number 24, at tick 24 x
    // 1024 / 24 = 1024.
    EXPECT_EQ(gEngineClock.clockCount, 25);

    Arrive(0xFC);
    const auto ends = PostedMessages::Of(WM_PLAYER_END);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].lParam, MidiClockTick(24));
    EXPECT_TRUE(gPlaybackStopped);
    gPlayer.thruPorts = 0x02;
    Arrive(0x403C90);
    EXPECT_TRUE(SentMessages(2).empty()) << "nothing passes after the stop";
    gPlayer.settings.slave = 0;
}

TEST_F(MidiInputTest, ASlaveMeasureStartSetsTheBeatReferenceFromTheClockInterval)
{
    gPlayer.settings.slave = 1;
    gPlayer.settings.engineEnabled = 1;
    gPlayer.recording = 1;
    ASSERT_EQ(gPlayer.ReserveRecordNodes(10), 1);
    // Clock 1 stands at 1024 / 24 = 42.67, cut to tick 42, and is the first to reach tick 20. The
    // note at 4096 is not due before clock 96.
    Queue(20, 1, kPriorityMeasure, 1, 0, kEventMeasureStart);
    Queue(4096, 0x403C90, kPriorityNoteOn);
    Arrive(0xFA);
    Arrive(0xF8); // clock 0
    Advance(30);
    const DWORD second = win::timeGetTime();
    Arrive(0xF8); // clock 1 at tick 42 plays the measure start at tick 20
    // The measure lay 22 ticks before the clock: 22 x 24 / 1024 of 30 ms.
    EXPECT_EQ(gEngineClock.beatTick, 20);
    // 22 x 24 / 1024 x 30 = 15.47 ms, cut to 15.
    EXPECT_EQ(gEngineClock.beatTime, second - 15);
    // In slave mode a recorded note-on is stored but not announced.
    Arrive(0x403C90);
    EXPECT_EQ(Recorded().size(), 1u);
    EXPECT_TRUE(PostedMessages::Of(WM_PLAYER_NOTE_ON).empty());
    gPlayer.settings.slave = 0;
}

TEST_F(MidiInputTest, AnEmptyRecordRingEndsThePerformance)
{
    gPlayer.recording = 1; // nothing reserved
    gPlayer.clockOut = 1;
    gPlayer.syncPorts = 0x02;
    gEngineClock.currentTick = 777;
    // With no node to take, the note is not stored. The player posts the end with the current tick
    // and sends a MIDI stop to the sync port, here B.
    Arrive(0x403C90);
    const auto ends = PostedMessages::Of(WM_PLAYER_END);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].wParam, kEndNoMemory);
    EXPECT_EQ(ends[0].lParam, 777);
    EXPECT_EQ(SentMessages(2), (std::vector<DWORD>{0xFC}));
    EXPECT_TRUE(gPlaybackStopped);
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(MidiInputTest, TakenOverNodesAreFreedFromTheHeadButTheLastStays)
{
    StartRecording();
    const std::size_t spare = gPlayer.recordRing.Size();
    Arrive(0x403C90);
    Arrive(0x003C80);
    Arrive(0x403E90);
    auto nodes = Recorded();
    ASSERT_EQ(nodes.size(), 3u);
    nodes[0]->kind = kRecordTaken;
    nodes[2]->kind = kRecordTaken; // not at the head: stays
    // Freeing starts at the head and halts at the second node, which is still new. The third stays
    // behind it, so three remain with the message just added.
    Arrive(0x003E80);
    EXPECT_EQ(Recorded().size(), 3u);
    EXPECT_EQ(gPlayer.recordList.head, nodes[1]);

    for (EventNode* n : Recorded())
        n->kind = kRecordTaken;
    Arrive(0x404090);
    ASSERT_EQ(Recorded().size(), 1u) << "all taken: only the newest stays";
    EXPECT_EQ(Recorded()[0]->value, 0x404090u);
    // Freed nodes are reused before the ring is asked again.
    EXPECT_EQ(gPlayer.recordRing.Size(), spare - 4);
    Arrive(0x004080);
    EXPECT_EQ(gPlayer.recordRing.Size(), spare - 4);

    gPlayer.keepRecords = 1;
    for (EventNode* n : Recorded())
        n->kind = kRecordTaken;
    Arrive(0x404190);
    EXPECT_EQ(Recorded().size(), 3u) << "kept records are never freed";
}

TEST_F(MidiInputTest, AnOpenRecordingInputDeliversThroughTheCallback)
{
    const win::UINT id = win::test::RecordingInputId(1);
    gPlayer.thruPorts = 0x02;
    StartRecording();
    win::HMIDIIN input = nullptr;
    ASSERT_EQ(win::midiInOpen(&input, id, reinterpret_cast<win::DWORD_PTR>(&MidiInCallback), 7,
                              win::CALLBACK_FUNCTION),
              win::MMSYSERR_NOERROR);
    // Entered in the device table so that CloseMidiInputs finds the handle.
    gPlayer.inDevices[0].handle = input;
    ASSERT_EQ(win::midiInStart(input), win::MMSYSERR_NOERROR);
    gPlayer.inputStartTime = win::timeGetTime();
    const std::vector<DWORD> messages = {0x403C90, 0x004590, 0x003C80, 0x0A07B1};
    for (DWORD m : messages)
        ASSERT_TRUE(win::test::InjectMidiIn(id, m));
    win::test::FlushMidiIn(id);
    gPlayer.CloseMidiInputs();
    std::vector<DWORD> recorded;
    for (EventNode* n : Recorded()) {
        recorded.push_back(n->value);
        EXPECT_EQ(n->staff, 7);
    }
    EXPECT_EQ(recorded, messages);
    EXPECT_EQ(SentMessages(2), (std::vector<DWORD>{0x403C90, 0x004590, 0x003C80, 0x0A07B0}))
        << "thru on the record channel";
    // 0x004590 is a note-on with velocity 0 and is announced like the first note; the note-off
    // 0x003C80 is not.
    EXPECT_EQ(PostedMessages::Of(WM_PLAYER_NOTE_ON).size(), 2u);
}

} // namespace
