// The sequencer on the fake clock and the recording output: the measures a
// performance plays, the events of notes, marks and maps.
#include "midi/SequencerFixture.h"
#include "signs/MidiEventObject.h"
#include "notes/AccentObject.h"
#include "model/ScoreSystem.h"
#include "notes/RestObject.h"
#include "render/StyleFonts.h"
#include "text/LineObject.h"

#include <set>
#include <tuple>

#include <algorithm>

namespace {

using SequencerTest = SequencerFixture;

// Each case builds a one-staff score with a whole note in every measure, puts in the repeat
// barlines and endings, and compares the sequence of measures Order returns with a list written
// out by hand.
TEST_F(SequencerTest, RepeatsAndJumpsGiveTheMeasureOrder)
{
    struct Case
    {
        const char* name;
        int measures;
        // A barline belongs to the measure it opens, so the one that closes the score is given as
        // measures + 1: {5, 0x06} in a score of four measures. In these cases 0x05 opens a repeat,
        // 0x06 closes one and 0x77 does both. With {3, 0x05} and {7, 0x06} the repeated part is
        // therefore measures 3 to 6.
        std::vector<std::pair<int, int>> barlines; // measure, code of the barline it starts with
        int first;
        std::vector<int> expected;
        // An ending covers span measures from its first one and is played on the given pass. {2,
        // 3, 1} covers measures 2 to 4 on the first pass and {5, 2, 2} covers 5 and 6 on the
        // second. The default keeps the cases without endings short.
        std::vector<std::tuple<int, int, int>> endings = {}; // first measure, span, pass
    };
    const Case cases[] = {
        {"repeat of 3 to 6", 7, {{3, 0x05}, {7, 0x06}}, 1, {1, 2, 3, 4, 5, 6, 3, 4, 5, 6, 7}},
        {"starting inside the repeat", 7, {{3, 0x05}, {7, 0x06}}, 4, {4, 5, 6, 3, 4, 5, 6, 7}},
        // Without start-repeats each end-repeat goes back to the measure after
        // the one before it, and the first is not taken again.
        {"end-repeats only", 5, {{3, 0x06}, {5, 0x06}}, 1, {1, 2, 1, 2, 3, 4, 3, 4, 5}},
        {"an end and a start on one barline", 4, {{3, 0x77}, {5, 0x06}}, 1, {1, 2, 1, 2, 3, 4, 3, 4}},
        {"an end-repeat after the last measure", 3, {{2, 0x05}, {4, 0x06}}, 1, {1, 2, 3, 2, 3}},
        {"a repeat nested in another", 4, {{1, 0x05}, {2, 0x05}, {3, 0x06}, {5, 0x06}}, 1,
         {1, 2, 2, 3, 4, 1, 2, 2, 3, 4}},
        {"an end-repeat after a repeat without its start", 4, {{2, 0x05}, {3, 0x06}, {5, 0x06}}, 1,
         {1, 2, 2, 3, 4, 3, 4}},
        // A repeat inside each ending plays on the ending's own pass.
        {"repeats inside the endings", 7, {{3, 0x55}, {4, 0x06}, {5, 0x77}, {6, 0x06}}, 1,
         {1, 2, 3, 3, 4, 1, 5, 5, 6, 7}, {{2, 3, 1}, {5, 2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Make(1, c.measures), nullptr);
        // The arguments of Note are staff, measure, a 0 throughout this file, tick in the measure,
        // duration code and staff position. The codes 9 to 12 stand for 512, 1024, 2048 and 4096
        // ticks, so 12 is a whole note.
        for (int m = 1; m <= c.measures; ++m)
            Note(1, m, 0, 0, 12, 0);
        for (const auto& [m, code] : c.barlines)
            Barline(m, static_cast<std::uint8_t>(code));
        for (const auto& [m, span, pass] : c.endings)
            Ending(m, span, pass);
        // Playback may start inside a repeat: from measure 4 the end-repeat still goes back to 3,
        // the start of the repeat, and not to the measure where playback began.
        EXPECT_EQ(Order(c.first, c.measures), c.expected);
        CloseViewWindow(view_);
        // The window is closed at this point, so the pointer is cleared before the next case makes
        // its own score.
        view_ = nullptr;
    }
}

TEST_F(SequencerTest, EndingsAndDalSegnoWithFine)
{
    ASSERT_NE(Make(1, 6), nullptr);
    for (int m = 1; m <= 6; ++m)
        Note(1, m, 0, 0, 12, 0);
    // There is no start-repeat, so the end-repeat that opens measure 6 goes back to measure 1. The
    // second pass leaves out measure 5, the first ending, and goes from 4 straight to 6.
    Ending(5, 1, 1);
    Ending(6, 1, 2);
    Barline(6, 0x06);
    EXPECT_EQ(Order(1, 6), (std::vector<int>{1, 2, 3, 4, 5, 1, 2, 3, 4, 6}));
    CloseViewWindow(view_);

    ASSERT_NE(Make(1, 10), nullptr);
    for (int m = 1; m <= 10; ++m)
        Note(1, m, 0, 0, 12, 0);
    // The mark with code 37 in measure 3 is the target of the jump, and the one with code 227 in
    // measure 10 makes it. The Fine in measure 6 is passed over the first time and ends playback
    // once the jump has been made, hence 1 to 10 and then 3 to 6.
    TextMark(3, "", 37, 0);
    TextMark(6, "Fine", 0, 0);
    TextMark(10, "", 227, 30000);
    EXPECT_EQ(Order(1, 10), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 3, 4, 5, 6}));
    // The segno has its jump here, so the warning about an unmatched one must not come up.
    EXPECT_TRUE(gQuestions.empty());
}

TEST_F(SequencerTest, FineWithoutAJumpBackPlaysThroughWithoutAsking)
{
    ASSERT_NE(Make(1, 4), nullptr);
    for (int m = 1; m <= 4; ++m)
        Note(1, m, 0, 0, 12, 0);
    // The text is in capitals here and mixed case in the test above. Without a jump back it must
    // neither stop playback at measure 2 nor raise a question.
    TextMark(2, "FINE", 0, 0);
    // A yes would let playback go on, so the order alone could not tell whether a question had
    // been asked. The empty gQuestions below shows that none was.
    gAnswers = {kAnswerYes};
    gQuestions.clear();
    EXPECT_EQ(Order(1, 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(gQuestions.empty());
}

TEST_F(SequencerTest, SegnoWithoutDalSegnoAnsweredNoCancels)
{
    ASSERT_NE(Make(1, 4), nullptr);
    TextMark(2, "", 37, 0);
    // 7 is the value Windows returns for the No button (IDNO).
    gAnswers = {7};
    // CheckRepeatMarks is called directly and not through Order, so the range it looks at is put
    // into gPlayer by hand.
    gPlayer.firstMeasure = 1;
    gPlayer.lastMeasure = 4;
    // A result of 0 means that the user declined and playback must not start.
    EXPECT_EQ(CheckRepeatMarks(doc_), 0);
    ASSERT_EQ(gQuestions.size(), 1u);
    EXPECT_EQ(gQuestions[0], "Found 'Segno' without corresponding 'Dal Segno'\nDo you want to continue?");
}

TEST_F(SequencerTest, MetronomeNodesFollowTheTimeSignature)
{
    struct Case
    {
        const char* name;
        int beats;
        int shift;
        // The first beat is missing from these lists because it gets a bar click instead of a beat
        // click. In 3/4 that leaves 1024 and 2048.
        std::vector<std::int32_t> beatsAt;
    };
    // The shift gives the beat length as a power of two: 1 << 10 = 1024 ticks for a quarter, 1 <<
    // 9 = 512 for an eighth. Both signatures fill the same 3072 ticks, 3 x 1024 or 6 x 512, so one
    // measure length serves both cases.
    const Case cases[] = {
        {"3/4", 3, 10, {1024, 2048}},
        {"6/8", 6, 9, {512, 1024, 1536, 2048, 2560}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Make(1, 1), nullptr);
        StaffMeasure* cell = StaffMeasureAt(doc_, 1, 1);
        cell->beats = static_cast<std::uint8_t>(c.beats);
        cell->beatShift = static_cast<std::uint8_t>(c.shift);
        MeasureColumn* column = ColumnAt(doc_, 1);
        // The column keeps a written and a playing length. Both have to match the shortened
        // measure, as the beats are laid out over 3072 ticks and not over the 4096 of a full 4/4
        // measure.
        column->length = column->playingLength = 3072;
        Note(1, 1, 0, 0, 11, 0);
        gPlayer.settings.metronomeOn = 1;
        Order(1, 1);
        std::vector<std::int32_t> beats, offs;
        for (EventNode* n : Nodes(kEventBeatClickOn))
            beats.push_back(n->time);
        for (EventNode* n : Nodes(kEventBeatClickOff))
            offs.push_back(n->time - 128);
        EXPECT_EQ(beats, c.beatsAt);
        EXPECT_EQ(offs, c.beatsAt);
        ASSERT_EQ(Nodes(kEventBarClickOff).size(), 1u);
        // The bar click starts at 0 and ends after the same 128 ticks as a beat click.
        EXPECT_EQ(Nodes(kEventBarClickOff)[0]->time, 128);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(SequencerTest, OneEndNodeAfterTheLastNoteOff)
{
    // Two quarters on the same key and a whole note in the next measure give three notes, each
    // with a note-on and a note-off.
    ASSERT_NE(Make(1, 2), nullptr);
    Note(1, 1, 0, 0, 10, 0);
    Note(1, 1, 0, 1024, 10, 0);
    Note(1, 2, 0, 0, 12, 0);
    Order(1, 2);
    const auto ends = Nodes(kEventEnd);
    ASSERT_EQ(ends.size(), 1u);
    std::int32_t latest = 0;
    // The end node is left out of the maximum, since it is to be compared with the last event
    // before it. It has to stand exactly one tick later, so that it cannot cut off the last
    // note-off.
    for (EventNode* n = gPlayer.queue.head; n; n = n->next)
        if (n->kind != kEventEnd)
            latest = std::max(latest, n->time);
    EXPECT_EQ(ends[0]->time, latest + 1);
    // The note-off of the first quarter comes before the next note-on at 1023.
    std::vector<std::uint32_t> statuses;
    // A queued short message holds the status in its low byte, then the first and the second data
    // byte. The mask 0xF0 drops the channel and leaves 0x90 for note-on and 0x80 for note-off.
    for (EventNode* n = gPlayer.queue.head; n; n = n->next)
        if (n->kind == kEventShortMessage)
            statuses.push_back(n->value & 0xF0);
    // The list is in queue order. Both quarters sound the same key, so a note-off queued behind
    // the second note-on would silence the new note.
    EXPECT_EQ(statuses, (std::vector<std::uint32_t>{0x90, 0x80, 0x90, 0x80, 0x90, 0x80}));
}

TEST_F(SequencerTest, DurationPercentShortensAtMostAQuarterPart)
{
    ASSERT_NE(Make(1, 1), nullptr);
    doc_->settings.playbackFlags2 |= PlayFlag2::kArticulations;
    struct Case
    {
        const char* name;
        int percent;
        std::int32_t length;
        std::int32_t expected;
    };
    // The shortening is worked out on a quarter at most. The quarter loses 1024 - 816 = 208 ticks,
    // and the whole note, four times as long, loses the same 208: 4096 - 208 = 3888. At 100
    // percent nothing is taken off.
    const Case cases[] = {
        {"100 percent", 100, 1024, 1024},
        {"80 percent of a quarter", 80, 1024, 816},
        {"80 percent of a whole: at most 208 shorter", 80, 4096, 3888},
    };
    NoteObject* n = Note(1, 1, 0, 0, 10, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetDurationsPercent(doc_, c.percent);
        // The note supplies its articulation marks, while the length is passed separately. One
        // plain quarter can therefore serve for both lengths.
        EXPECT_EQ(ArticulateLength(doc_, c.length, n), c.expected);
    }
}

TEST_F(SequencerTest, StaccatoQuarterSoundsHalfLessOne)
{
    ASSERT_NE(Make(1, 1), nullptr);
    doc_->settings.playbackFlags2 |= PlayFlag2::kArticulations;
    NoteObject* n = Note(1, 1, 0, 0, 10, 0);
    // With one dot the quarter lasts 1024 + 512 = 1536 ticks. Staccato halves that to 768, and the
    // note-off comes one tick before the end of the half, hence 767.
    n->dots = 1;
    n->staccato = 1;
    Order(1, 1);
    // If no note events were queued both would stay at -1, and the difference of 0 would fail the
    // check.
    std::int32_t on = -1, off = -1;
    for (EventNode* e : Nodes(kEventShortMessage)) {
        if ((e->value & 0xF0) == 0x90)
            on = e->time;
        if ((e->value & 0xF0) == 0x80)
            off = e->time;
    }
    EXPECT_EQ(off - on, 767);
}

TEST_F(SequencerTest, SwingEighths)
{
    ASSERT_NE(Make(1, 1), nullptr);
    // Swing divides the quarter about 2 to 1: the second eighth moves from 512 to 1024 x 2 / 3 =
    // 682, rounded down, and is left with 1024 - 682 = 342 ticks.
    doc_->settings.playbackFlags |= PlayFlag::kSwingEighths;
    Note(1, 1, 0, 0, 9, 0);
    // The second eighth has another staff position, so the two notes sound different keys.
    Note(1, 1, 0, 512, 9, 2);
    Order(1, 1);
    std::vector<std::pair<std::int32_t, std::int32_t>> notes;
    std::int32_t on = 0;
    // A note-off is paired with the latest note-on seen. That works because the first note's end
    // at 682 is queued ahead of the second note's start on the same tick. In the other order the
    // pair would come out as {682, 0}.
    for (EventNode* e : Nodes(kEventShortMessage)) {
        if ((e->value & 0xF0) == 0x90)
            on = e->time;
        else if ((e->value & 0xF0) == 0x80)
            notes.push_back({on, e->time - on});
    }
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], std::make_pair(0, 682));
    EXPECT_EQ(notes[1], std::make_pair(682, 342));
}

TEST_F(SequencerTest, ValueEventsAndTempo)
{
    // The events are made without Order, so the queue is emptied here first.
    gPlayer.ResetQueues(false);
    ASSERT_EQ(MakeValueEvent(1, 10, 0xB0, 0x02, 1, 0, 1, 300, kPriorityMarkController), 1);
    std::vector<std::uint32_t> values;
    for (EventNode* n = gPlayer.queue.head; n; n = n->next)
        values.push_back(n->value);
    // A value above 127 does not fit one data byte and is sent as two controllers: 300 = 2 x 128 +
    // 44, so controller 1 carries 0x02 and controller 0x21, which is 1 + 32, carries 0x2C. The
    // status 0xB2 is 0xB0 joined with channel index 2.
    EXPECT_EQ(values, (std::vector<std::uint32_t>{0x0201B2, 0x2C21B2}));
    // The result is the number of ticks per minute: 60 beats of 1536 ticks, a dotted quarter, make
    // 92160. That equals 90 quarters of 1024.
    EXPECT_EQ(TempoToTicks(60, 5), 92160);
}

TEST_F(SequencerTest, TheSixtyFifthSystemExclusiveIsDropped)
{
    gPlayer.ResetQueues(false);
    // Buffers still held from before would count against the limit, so all of them are given back
    // before counting starts.
    ReleaseSysExBuffers();
    const std::uint8_t data[] = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00};
    for (int i = 0; i < kMaxSysExBuffers; ++i)
        ASSERT_EQ(QueueMidiData(data, sizeof data, true, i, 0, 1, 0), 1) << i;
    // With all buffers taken the call returns 0 and adds no node. The count below confirms that
    // the queue still holds just the messages that were accepted.
    EXPECT_EQ(QueueMidiData(data, sizeof data, true, 100, 0, 1, 0), 0);
    int queued = 0;
    for (EventNode* n = gPlayer.queue.head; n; n = n->next)
        queued += n->kind == kEventSystemExclusive;
    EXPECT_EQ(queued, kMaxSysExBuffers);
    ReleaseSysExBuffers();
}

TEST_F(SequencerTest, DynamicTextGivesOneLevelPerPass)
{
    ASSERT_NE(Make(1, 1), nullptr);
    PrepareSequencer(view_);
    auto* entry = new DynamicsEntry;
    int names = 0;
    (void)names;
    entry->position = ScorePosition(1, 0);
    entry->rangeCount = 1;
    entry->ranges[0] = StaffRange{1, 1, 0xF};
    // One dynamic can hold a level per pass, such as soft the first time and loud on the repeat.
    // Index 0 is for pass 1 and index 1 for pass 2.
    entry->levelCount = 2;
    entry->levels[0] = entry->targets[0] = static_cast<std::int8_t>(DynamicLevelValue(doc_, kLevelP));
    entry->levels[1] = entry->targets[1] = static_cast<std::int8_t>(DynamicLevelValue(doc_, kLevelF));
    AddDynamicsEntry(entry);
    bool found = false;
    // The entry stands at tick 0 of measure 1, so it is in force at tick 100. The levels are
    // offsets from a middle value: -20 for p on pass 1, 10 for f on pass 2.
    EXPECT_EQ(DynamicLevelAt(doc_, 1, 100, 1, 1, 0, &found), -20);
    EXPECT_TRUE(found);
    EXPECT_EQ(DynamicLevelAt(doc_, 1, 100, 2, 1, 0, &found), 10);
    // The entry's range covers staff 1 alone. Staff 2 finds no level, which is reported through
    // found and not through the returned number.
    DynamicLevelAt(doc_, 1, 100, 1, 2, 0, &found);
    EXPECT_FALSE(found);
    // The entry belongs to the test. The list has to let go of it before the delete, or the
    // sequencer would keep a pointer to freed memory.
    gSequencer.dynamics = nullptr;
    delete entry;
}

// With Zuvi ZURA or fixed velocity, a dynamic between the staves of a
// braced keyboard pair applies to both; one above or below the pair, and
// one on staves of different programs, to its own staff only.
TEST_F(SequencerTest, GrandStaffDynamicsApplyToBothStaves)
{
    struct Case
    {
        const char* name;
        bool zura;
        bool brace;
        int program2;
        int staff;
        // The distance is counted downwards from the staff named in the case. 384 therefore lies
        // below it and -768 above it, which makes 384 on staff 1 and -768 on staff 2 both fall
        // between the staves.
        int dy;
        bool otherFound;
    };
    const Case cases[] = {
        {"between the staves", true, true, 0, 1, 384, true},
        {"between, on the lower staff", true, true, 0, 2, -768, true},
        {"above the upper staff", true, true, 0, 1, -768, false},
        {"below the lower staff", true, true, 0, 2, 384, false},
        {"no Zuvi ZURA", false, true, 0, 1, 384, false},
        {"no brace", true, false, 0, 1, 384, false},
        {"other program", true, true, 40, 1, 384, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Make(2, 1), nullptr);
        ScoreSystem* system = doc_->firstPage.firstSystem;
        ASSERT_NE(system, nullptr);
        // The word "between" in the cases holds only if the staves are far enough apart. The
        // layout must leave more than 512 + 384 = 896 units from one staff offset to the next.
        ASSERT_GT(system->staffOffsets[2] - system->staffOffsets[1], 512 + 384) << "room between the staves";
        gPlayer.zuviZura = c.zura ? 1 : 0;
        if (c.brace) {
            // The pair is marked by two different bits, 0x02 on the upper staff and 0x01 on the
            // lower. Without them the staves count as separate instruments, as the case without a
            // brace shows.
            doc_->StaffAt(1)->settingsB = static_cast<std::uint16_t>(Staff::kFiveLines | 0x02);
            doc_->StaffAt(2)->settingsB = static_cast<std::uint16_t>(Staff::kFiveLines | 0x01);
        }
        // Every timbre slot gets the program, so the comparison of the two staves does not depend
        // on which slot is looked up. Staff 1 always has program 0.
        for (int s = 1; s <= 2; ++s)
            for (auto& timbre : doc_->StaffAt(s)->timbres)
                timbre[Staff::kTimbrePatch] = static_cast<std::uint8_t>(s == 2 ? c.program2 : 0);
        Dynamic(c.staff, 1, "f", c.dy);
        // The mark, the brace, the programs and the zuviZura switch must all be in place before
        // this call, which collects the dynamics that DynamicLevelAt searches.
        PrepareSequencer(view_);
        bool found = false;
        DynamicLevelAt(doc_, 1, 10, 1, c.staff, 0, &found);
        EXPECT_TRUE(found);
        // 3 - staff gives the other staff of the pair: 2 for 1 and 1 for 2. The mark's own staff
        // has to find the level in every case.
        DynamicLevelAt(doc_, 1, 10, 1, 3 - c.staff, 0, &found);
        EXPECT_EQ(found, c.otherFound);
        ClearSequencerLists();
        // gPlayer is shared by all tests, so the switch is put back for those that follow.
        gPlayer.zuviZura = 0;
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// A message with an envelope follows its two curves over its interval:
// the new-envelope shape rises from the start value to the scale and falls
// back again.
TEST_F(SequencerTest, EnvelopeTransitionsFollowTheirCurves)
{
    ASSERT_NE(Make(1, 2), nullptr);
    Note(1, 1, 0, 0, 12, 0);
    Note(1, 2, 0, 0, 12, 0);
    auto* event = doc_->NewObject<MidiEventObject>(doc_);
    ASSERT_NE(event, nullptr);
    MidiMessage& m = event->message;
    m.flags |= MidiMessage::kEnabled;
    m.SetKind(MidiMessage::kKindController);
    m.number = 11;
    m.value = 20;
    // The kind of transition sits in bits 4 to 7 of the destination word. They are cleared first,
    // so that the new kind is not mixed with an old one, and the other bits stay as they were.
    m.destination = static_cast<std::uint16_t>((m.destination & ~0xF0) | (MidiMessage::kTransitionEnvelope << 4));
    m.transitionByte = 16;
    // The first two words are the start value 20 and the scale 100. The others are pairs of a
    // position and a height: the position runs up to 8192, and the height goes from 0 to -2048 at
    // 4096 and returns to 0. Negative heights raise the value, so the peak lies halfway.
    const std::int16_t words[16] = {20, 100, 2048, 0, 2048, -2048, 4096, -2048, 4096, -2048, 6144, -2048, 6144, 0,
                                    8192, 0};
    std::uint8_t bytes[32];
    // The words are stored low byte first, whatever the byte order of the machine. -2048 is 0xF800
    // and becomes the bytes 0x00, 0xF8.
    for (int i = 0; i < 16; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>((words[i] >> 8) & 0xFF);
    }
    // SetData returns the number of bytes it stored, so anything short of 32 would mean a curve
    // cut off.
    ASSERT_EQ(m.SetData(doc_, bytes, 32), 32);
    StaffMeasureAt(doc_, 1, 1)->Attach(event);
    gSequencer.fileExport = 1;
    Order(1, 2);
    std::vector<std::pair<std::int32_t, int>> values;
    for (EventNode* e : Nodes(kEventShortMessage))
        if ((e->value & 0xFFF0) == 0x0BB0)
            values.push_back({e->time, static_cast<int>((e->value >> 16) & 0x7F)});
    // Ten or more messages show a gradual change instead of a few jumps. The check also guards
    // front() and back(), which must not be called on an empty vector.
    ASSERT_GE(values.size(), 10u);
    EXPECT_EQ(values.front(), std::make_pair(std::int32_t{0}, 20));
    EXPECT_EQ(values.back().second, 20);
    EXPECT_LE(values.back().first, 4096);
    int top = 0;
    std::int32_t topTime = 0;
    for (const auto& [time, value] : values) {
        EXPECT_GE(value, 20);
        EXPECT_LE(value, 100);
        if (value > top)
            top = value, topTime = time;
    }
    // The peak need not fall on a tick where a message is sent, so a highest value slightly under
    // 100 is accepted.
    EXPECT_GE(top, 95);
    // The curve peaks at 4096 of 8192, halfway through a measure of 4096 ticks. The highest value
    // is therefore expected near tick 2048, with a quarter note of tolerance on either side.
    EXPECT_GT(topTime, 1024);
    EXPECT_LT(topTime, 3072);
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_GE(values[i].first, values[i - 1].first);
}

TEST_F(SequencerTest, MapFileRoutesANoteToAnotherChannelAndKey)
{
    const std::string folder = ::testing::TempDir() + "vlmaps";
    std::filesystem::create_directories(folder);
    {
        std::ofstream route(folder + "/TEST.MRM");
        // Fields are counted from 0 at the first bar. Field 1 is the incoming channel, field 8 the
        // outgoing one and field 12 the key, where a sign means a shift. The line without DATA=
        // and the broken DATA line must not disturb the good one.
        route << "FILE=TEST.MRM\r\nSHOW=010001001000101\r\n"
              << "DATA=|1|||||||5||||+12||||\r\n"
              << "not a data line\r\nDATA=|broken\r\n";
    }
    std::snprintf(gMidiMapPath, sizeof gMidiMapPath, "%s", folder.c_str());
    const int device = OutDevice(1);
    gPlayer.outDevices[device].routeList = LoadPortMap(&gPlayer, "TEST.MRM");
    ASSERT_NE(gPlayer.outDevices[device].routeList, nullptr);
    struct Case
    {
        const char* name;
        win::DWORD in;
        win::DWORD out;
    };
    // Channel 1 is stored as 0 and channel 5 as 4, so the status 0x90 becomes 0x94. The key 0x3C
    // plus 12 is 0x48, and the velocity 0x64 stays. A message that no line matches is sent on as
    // it came.
    const Case cases[] = {
        {"note on channel 1 to channel 5, an octave up", 0x643C90, 0x644894},
        {"full velocity kept", 0x7F3C90, 0x7F4894},
        {"channel 2 passes unchanged", 0x643C91, 0x643C91},
        {"system message unchanged", 0xF8, 0xF8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What earlier cases sent is dropped, so the comparison covers this message alone and
        // would also notice a second copy.
        win::test::ClearRecordedMidiOut(OutId(1));
        gPlayer.SendMidiShort(device, c.in);
        EXPECT_EQ(SentMessages(1), std::vector<win::DWORD>{c.out});
    }
    // The device lets go of the list before the maps are freed, because the list belongs to the
    // loaded maps.
    gPlayer.outDevices[device].routeList = nullptr;
    FreeLoadedMaps();
    gMidiMapPath[0] = '\0';
}

// The volume step keeps a pressure within 1..127: 0 comes out as 1.
TEST_F(SequencerTest, ChannelPressureThroughAMapStaysWithinOneTo127)
{
    MapEntry entry;
    MapMessageState s;
    // Channel pressure has a single data byte, so the volume step works on data1. For a note-on,
    // as at the end of this test, data1 is the key and the velocity in data2 is scaled.
    s.status = 0xD0;
    s.data1 = 0;
    ApplyMapEntry(&entry, s);
    EXPECT_EQ(s.data1, 1);
    // The factor counts in 256ths, so 128 is one half: 1 x 128 / 256 gives 0, which is raised to
    // 1, and 127 gives 63 after rounding down. A factor of 256 leaves the value alone.
    entry.volumeFactor = 128;
    // ApplyMapEntry writes its result back into the state, so the input is set afresh before each
    // call.
    s.data1 = 1;
    ApplyMapEntry(&entry, s);
    EXPECT_EQ(s.data1, 1) << "halved to 0, kept at 1";
    s.data1 = 127;
    ApplyMapEntry(&entry, s);
    EXPECT_EQ(s.data1, 63);
    entry.volumeFactor = 256;
    s.status = 0x90;
    s.data1 = 60;
    s.data2 = 127;
    ApplyMapEntry(&entry, s);
    EXPECT_EQ(s.data2, 127);
}

TEST_F(SequencerTest, ASessionPlaysOnTheFakeClockAndAFailedTimerStopsOnce)
{
    ASSERT_NE(Make(1, 1), nullptr);
    Note(1, 1, 0, 0, 10, 0);
    Note(1, 1, 0, 1024, 10, 2);
    gPlayer.sessionRange[0] = 0;
    gPlayer.transportStartMeasure = 0;
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    ASSERT_EQ(gPlayer.playing, 1);
    // The loop stands in for the program's message loop: the clock moves on by a millisecond, then
    // the messages posted by the timer are handed to the player. The limit of 3000 keeps a session
    // that never ends from hanging the test.
    for (int ms = 0; ms < 3000 && gPlayer.playing; ++ms) {
        Advance(1);
        for (const PostedMessage& m : PostedMessages::Take())
            HandlePlayerMessage(view_, m.message, m.wParam, m.lParam);
    }
    EXPECT_EQ(gPlayer.playing, 0);
    int ons = 0, offs = 0;
    for (win::DWORD m : SentMessages(1)) {
        ons += (m & 0xF0) == 0x90;
        offs += (m & 0xF0) == 0x80;
    }
    EXPECT_EQ(ons, 2);
    // Stopping may send further note-offs to silence the device, so more than two are allowed. The
    // count of note-ons has to be exact.
    EXPECT_GE(offs, 2);

    // So many failures are ordered that a further try at setting a timer would fail as well. The
    // clock is not moved here: the posted messages alone have to bring the player to a stop.
    win::test::FailNextTimeSetEvents(100);
    ASSERT_EQ(HandlePlayerMessage(view_, WM_PLAYER_START, 400, 0), 0);
    for (const PostedMessage& m : PostedMessages::Take())
        HandlePlayerMessage(view_, m.message, m.wParam, m.lParam);
    EXPECT_EQ(gPlayer.playing, 0);
    EXPECT_EQ(gTransport.stopped, 1);
    // The order for failures outlives this test, so what is left of it is cancelled.
    win::test::FailNextTimeSetEvents(0);
}

// Playback ends with the last measure that holds a rest or a note that is
// not a grace note: grace notes alone take no time of their own.
TEST_F(SequencerTest, PlaybackEndsWithTheLastMeasureThatTakesTime)
{
    struct Case
    {
        const char* name;
        bool grace;
        bool note;
        bool rest;
        int last;
    };
    const Case cases[] = {
        {"nothing after measure 1", false, false, false, 1},
        {"only a grace note in measure 2", true, false, false, 1},
        {"a grace note before a note", true, true, false, 2},
        {"a note", false, true, false, 2},
        {"a rest", false, false, true, 2},
        {"a grace note and a rest", true, false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Measure 3 stays empty in every case, so the end of the score is never the right answer.
        ASSERT_NE(Make(1, 3), nullptr);
        ASSERT_NE(Note(1, 1, 0, 0, 10, 2), nullptr);
        if (c.grace) {
            NoteObject* grace = Note(1, 2, 0, 0, 9, 2);
            ASSERT_NE(grace, nullptr);
            // A grace note is a normal note that is marked afterwards, by both the flag and the
            // smaller size.
            grace->grace = 1;
            grace->size = kSizeGrace;
        }
        if (c.note)
            ASSERT_NE(Note(1, 2, 0, 0, 10, 4), nullptr);
        if (c.rest) {
            // The rest is linked in by hand, behind the last object of the voice, so that a grace
            // note made before it stays in front.
            StaffMeasure* cell = StaffMeasureAt(doc_, 1, 2);
            RestObject* rest = doc_->NewObject<RestObject>();
            ASSERT_TRUE(cell && rest);
            rest->tick = 512;
            rest->durationCode = 10;
            InsertChainAfter(LastInChain(cell->VoiceList(1)), rest);
        }
        // ResolvePlayRange reads these fields of the shared player. They are set so that an
        // earlier recording or a chosen range does not decide the result.
        gPlayer.recording = 0;
        gPlayer.sessionRange[0] = 0;
        gPlayer.transportStartMeasure = 0;
        gPlayer.ResolvePlayRange(view_);
        EXPECT_EQ(gPlayer.lastMeasure, c.last);
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(SequencerTest, ARecordingWithoutARangeGoesOnPastTheEnd)
{
    ASSERT_NE(Make(1, 2), nullptr);
    gPlayer.recording = 1;
    gPlayer.recordRange = 0;
    gPlayer.sessionRange[0] = 0;
    gPlayer.ResolvePlayRange(view_);
    // When recording without a range, the end is taken from the number of measures the document
    // has room for, less nine, and not from the two measures it holds.
    EXPECT_EQ(gPlayer.lastMeasure, doc_->measureCapacity - 9);
    EXPECT_GT(gPlayer.lastMeasure, doc_->measureCount);
    // Order is not used here, so its preparation is done step by step: empty the queue, go back to
    // time 0 and measure 1, collect the marks, and only then clear the flag that says there is
    // nothing left to queue.
    gPlayer.ResetQueues(false);
    gPlayer.lastQueuedTime = 0;
    ResetSequencerCursors(1);
    PrepareSequencer(view_);
    gSequencer.exhausted = 0;
    // Each call queues one measure. The score has only two, so the later calls must add measures
    // to the document, and the count below has to reach five.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(FillEventQueue(view_), 1) << i;
    EXPECT_GE(doc_->measureCount, 5);
    EXPECT_TRUE(Nodes(kEventEnd).empty());
    // Beat nodes are the time reference of what is recorded.
    EXPECT_EQ(Nodes(kEventBeatClickOn).size(), 15u);
    // The flag lives in the shared player and would turn the next test into a recording.
    gPlayer.recording = 0;
}

TEST_F(SequencerTest, TiedNotesSoundOnceAcrossTheBarline)
{
    ASSERT_NE(Make(1, 2), nullptr);
    NoteObject* first = Note(1, 1, 0, 0, 12, 0);
    NoteObject* second = Note(1, 2, 0, 0, 11, 0);
    // Both sides of the tie are marked: the whole note starts it and the half note in the next
    // measure ends it.
    first->tieStarts = 1;
    second->tieEnds = 1;
    // An untied note behind the tie shows that the sequencer goes back to normal note-ons. With it
    // there are two pairs of events, four in all.
    Note(1, 2, 0, 2048, 11, 2);
    Order(1, 2);
    std::vector<std::pair<std::int32_t, std::uint32_t>> events;
    for (EventNode* e : Nodes(kEventShortMessage))
        events.push_back({e->time, e->value & 0xFFFF});
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].first, 0);
    EXPECT_EQ(events[0].second & 0xF0, 0x90u);
    // One note-off, at the end of the tied half note.
    EXPECT_EQ(events[1].first, 4096 + 2048 - 1);
    // The velocity was masked off above. What is left must be the key of the first note with a
    // note-off status on the first channel, so the tie closes the same key that it opened.
    EXPECT_EQ(events[1].second, (events[0].second & 0xFF00) | 0x80);
}

TEST_F(SequencerTest, OddMarksPlayWhatTheyCan)
{
    ASSERT_NE(Make(2, 3), nullptr);
    for (int m = 1; m <= 3; ++m)
        Note(1, m, 0, 0, 12, 0);
    // An ending far past the score, a dynamic of no known name, a MIDI event
    // for a staff that does not exist, a tempo of 0.
    Ending(2, 250, 1);
    Dynamic(1, 1, "xyz-qq");
    auto* event = doc_->NewObject<MidiEventObject>(doc_);
    ASSERT_NE(event, nullptr);
    event->message.flags |= MidiMessage::kEnabled;
    event->message.SetKind(MidiMessage::kKindController);
    event->message.number = 7;
    event->message.value = 100;
    // The high byte names staff 200 in a score of two staves.
    event->message.destination = static_cast<std::uint16_t>(3 | (200 << 8));
    StaffMeasureAt(doc_, 1, 1)->Attach(event);
    Tempo(2, 0, 1);
    const std::vector<int> order = Order(1, 3);
    EXPECT_FALSE(order.empty());
    EXPECT_EQ(ColumnAt(doc_, 3)->endingGroup, ColumnAt(doc_, 2)->endingGroup);
    int ons = 0, volume = 0;
    for (EventNode* e : Nodes(kEventShortMessage)) {
        ons += (e->value & 0xF0) == 0x90;
        // 0x07B0 is controller 7 on any channel.
        volume += (e->value & 0xFFF0) == 0x07B0;
    }
    EXPECT_GE(ons, 1);
    // The event still reaches its own staff, not the missing one.
    EXPECT_EQ(volume, 1);
    // However odd the marks, the queue must still be closed by exactly one end node.
    ASSERT_EQ(Nodes(kEventEnd).size(), 1u);
    // A tempo of 0 would never let time advance, so a tempo node carries the ticks for 20 beats a
    // minute in its place.
    for (EventNode* e : Nodes(kEventTempo))
        EXPECT_EQ(static_cast<std::int32_t>(e->value), TempoToTicks(20, 1));
}

TEST_F(SequencerTest, RouteMapsTable)
{
    const std::string folder = ::testing::TempDir() + "vlmaps2";
    std::filesystem::create_directories(folder);
    auto write = [&](const char* name, const char* body) {
        // The stream is a temporary, so the file is closed at the end of the statement and can be
        // loaded at once.
        std::ofstream(folder + "/" + name) << body;
    };
    // A DATA line with the given columns filled.
    auto line = [](std::initializer_list<std::pair<int, const char*>> cells) {
        // All fifteen fields are written, the empty ones as bare bars, because a field is known by
        // its position alone. {1, "1"} fills the second field and leaves the first empty.
        std::string fields[15];
        for (const auto& [column, text] : cells)
            fields[column] = text;
        std::string out = "DATA=";
        for (const std::string& f : fields)
            out += f + "|";
        return out + "\r\n";
    };
    // Field 14 is the volume in percent. At 0 the note is not sent at all, instead of going out
    // with velocity 0.
    write("SILENT.MRM", line({{1, "1"}, {14, "0"}}).c_str());
    // Two equal lines both match the note but lead to the same message, which must go out once and
    // not twice.
    write("TWICE.MRM", (line({{1, "1"}, {8, "3"}}) + line({{1, "1"}, {8, "3"}})).c_str());
    // Field 5 limits the line to the keys 35 to 59, both included, and field 12 without a sign is
    // a fixed key. 0x23 is 35 and becomes 60, while 0x22, which is 34, passes unchanged.
    write("KEYS.MRM", line({{1, "1"}, {5, "35-59"}, {12, "60"}}).c_str());
    // A file name in field 8 hands the message to another map, which picks the outgoing channel: 1
    // goes to 2 (0x90 to 0x91) and 2 goes to 16 (0x91 to 0x9F).
    write("NEST.MRM", line({{8, "UP.MCM"}}).c_str());
    write("UP.MCM", (line({{1, "1"}, {8, "2"}}) + line({{1, "2"}, {8, "16"}})).c_str());
    // 150 percent turns the velocity 0x40 = 64 into 96 = 0x60. A velocity of 0 stays 0, since MIDI
    // reads such a note-on as a note-off.
    write("LOUD.MRM", line({{1, "1"}, {14, "150"}}).c_str());
    // The second map names itself as its own target. Loading and sending must come to an end even
    // so, and the note leaves unchanged.
    write("SELF.MRM", line({{8, "SELF.MCM"}}).c_str());
    write("SELF.MCM", line({{1, "1"}, {8, "SELF.MCM"}}).c_str());
    std::snprintf(gMidiMapPath, sizeof gMidiMapPath, "%s", folder.c_str());
    const int device = OutDevice(1);
    struct Case
    {
        const char* map;
        win::DWORD in;
        std::vector<win::DWORD> out;
    };
    const std::vector<Case> cases = {
        {"SILENT.MRM", 0x643C90, {}},
        {"TWICE.MRM", 0x643C90, {0x643C92}},
        {"KEYS.MRM", 0x642390, {0x643C90}},
        {"KEYS.MRM", 0x643C90, {0x643C90}},
        {"KEYS.MRM", 0x642290, {0x642290}},
        {"NEST.MRM", 0x403090, {0x403091}},
        {"NEST.MRM", 0x403091, {0x40309F}},
        {"LOUD.MRM", 0x403C90, {0x603C90}},
        {"LOUD.MRM", 0x003C90, {0x003C90}},
        {"MISSING.MRM", 0x403C90, {0x403C90}},
        {"SELF.MRM", 0x403C90, {0x403C90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " " + std::to_string(c.in));
        // The result is not checked here, because one case names a map that does not exist and
        // expects the note to pass through.
        gPlayer.outDevices[device].routeList = LoadPortMap(&gPlayer, c.map);
        win::test::ClearRecordedMidiOut(OutId(1));
        gPlayer.SendMidiShort(device, c.in);
        EXPECT_EQ(SentMessages(1), c.out);
        gPlayer.outDevices[device].routeList = nullptr;
        FreeLoadedMaps();
    }
    gMidiMapPath[0] = '\0';
}

TEST_F(SequencerTest, RangeLists)
{
    struct Case
    {
        const char* text;
        int low;
        int high;
        int base;
        std::vector<int> set;
    };
    // A value outside the limits is dropped, like the 20 where 16 is the highest, and blanks are
    // allowed. A range that runs backwards ends the reading: "5,3-2,9" keeps the 5 and never
    // reaches the 9.
    const Case cases[] = {
        {"35-59", 0, 127, 0, {35, 59}},
        {"1-4,20", 1, 16, 1, {1, 2, 3, 4}},
        {"1 - 4 , 10", 1, 16, 1, {1, 2, 3, 4, 10}},
        {"5,3-2,9", 0, 127, 0, {5}},
        {"x", 0, 127, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Four words of 32 bits hold the 128 values from 0 to 127. A value is stored at its
        // distance from base: 59 with base 0 is bit 27 of word 1, and 10 with base 1 is bit 9 of
        // word 0.
        std::uint32_t mask[4] = {};
        const int words = ParseRangeList(mask, c.text, c.low, c.high, c.base);
        // The return value is 0 exactly when the text names no usable value, so callers can tell
        // an empty list from a filled one.
        EXPECT_EQ(words != 0, !c.set.empty());
        for (int v = c.low; v <= c.high; ++v) {
            const bool on = (mask[(v - c.base) >> 5] >> ((v - c.base) & 31)) & 1u;
            // The pair {35, 59} stands for the whole range between the two and is not a list of
            // two values. The other sets are written out in full.
            const bool want = c.set.size() == 2 && c.set[0] == 35 ? (v >= 35 && v <= 59)
                                                                  : std::count(c.set.begin(), c.set.end(), v) > 0;
            EXPECT_EQ(on, want) << v;
        }
    }
}

TEST_F(SequencerTest, VelocitiesStayBetween8And127)
{
    ASSERT_NE(Make(1, 1), nullptr);
    struct Case
    {
        int offset;
        int expected;
    };
    // The note's velocity is an offset from 64. 64 - 100 = -36 is raised to 8 and 64 + 100 = 164
    // is lowered to 127.
    const Case cases[] = {{-100, 8}, {0, 64}, {100, 127}};
    int tick = 0;
    for (const Case& c : cases) {
        NoteObject* n = Note(1, 1, 0, tick, 10, 0);
        n->velocity = static_cast<std::int8_t>(c.offset);
        tick += 1024;
    }
    Order(1, 1);
    std::vector<int> velocities;
    for (EventNode* e : Nodes(kEventShortMessage))
        if ((e->value & 0xF0) == 0x90)
            velocities.push_back(static_cast<int>(e->value >> 16));
    EXPECT_EQ(velocities, (std::vector<int>{8, 64, 127}));
}

TEST_F(SequencerTest, OrnamentsPlayTheirNotes)
{
    struct Case
    {
        const char* name;
        int glyph;
        // (start, length) of each note, and its step from the main note.
        std::vector<std::tuple<int, int, int>> notes;
    };
    // A half note in 4/4: the short note is 2048 / (2048 >> 7) = 128 ticks.
    const Case cases[] = {
        {"lower mordent", 190, {{0, 127, 0}, {128, 127, -1}, {256, 1791, 0}}},
        {"upper mordent", 189, {{0, 127, 0}, {128, 127, 1}, {256, 1791, 0}}},
        {"turn", 191, {{0, 511, -1}, {512, 511, 0}, {1024, 511, 1}, {1536, 511, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Make(1, 1), nullptr);
        doc_->settings.playbackFlags2 |= PlayFlag2::kOrnaments;
        NoteObject* n = Note(1, 1, 0, 0, 11, 0);
        // A note starts without a list of attached objects, so the list is made first and the
        // accent is then linked in behind its head.
        n->attached = NewObjectList(doc_, n);
        auto* accent = doc_->NewObject<AccentObject>(doc_);
        ASSERT_TRUE(n->attached && accent);
        accent->glyph = static_cast<std::uint16_t>(c.glyph);
        accent->message.flags |= MidiMessage::kEnabled;
        InsertChainAfter(n->attached, accent);
        Order(1, 1);
        std::vector<std::pair<std::int32_t, int>> ons;
        std::vector<std::int32_t> offs;
        for (EventNode* e : Nodes(kEventShortMessage)) {
            if ((e->value & 0xF0) == 0x90)
                ons.push_back({e->time, static_cast<int>((e->value >> 8) & 0x7F)});
            else
                offs.push_back(e->time);
        }
        ASSERT_EQ(ons.size(), c.notes.size());
        // The turn starts on the lower neighbour and reaches the main note second, while the
        // mordents start on the main note. The count checked just before makes sure the second
        // entry exists.
        const int main = ons[std::get<2>(c.notes[0]) == 0 ? 0 : 1].second;
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ons[i].first, std::get<0>(c.notes[i]));
            // How many semitones a neighbour lies away depends on the scale, so the direction is
            // compared and not the distance.
            const int step = std::get<2>(c.notes[i]);
            if (step == 0)
                EXPECT_EQ(ons[i].second, main);
            else
                EXPECT_EQ(ons[i].second > main, step > 0);
        }
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// A tremolo repeats its chord in notes of its subdivision; a mark standing
// between two chords of the same length alternates them, and the second
// chord is not played again on its own.
TEST_F(SequencerTest, TremolosRepeatAndAlternateChords)
{
    struct Case
    {
        const char* name;
        int markDx;
        bool secondChord;
        // Key steps (0 first chord, 1 second chord) of the note-ons in order,
        // each chord giving one note-on per note.
        std::vector<int> chords;
        std::int32_t step;
    };
    // The parentheses matter: they make eight zeros, while braces would make a list of the two
    // numbers 8 and 0. A half note of 2048 ticks holds eight strokes of 256.
    const std::vector<int> eightA(8, 0);
    std::vector<int> alternating;
    // An alternating tremolo fills the time of both half-note chords, 16 x 256 = 4096 ticks,
    // starting with the first chord.
    for (int i = 0; i < 16; ++i)
        alternating.push_back(i % 2);
    // A mark close to its own chord repeats that chord alone. The second chord then sounds once at
    // its written place, index 8 at 8 x 256 = 2048.
    std::vector<int> thenB = eightA;
    thenB.push_back(1);
    const Case cases[] = {
        {"one chord", 0, false, eightA, 256},
        {"between two chords", 400, true, alternating, 256},
        {"close to its chord", 100, true, thenB, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Make(1, 1), nullptr);
        doc_->settings.playbackFlags2 |= PlayFlag2::kOrnaments;
        // A half-note chord of two notes with a two-stroke tremolo.
        NoteObject* top = Note(1, 1, 0, 0, 11, -2);
        ASSERT_NE(Note(1, 1, 0, 0, 11, 0), nullptr);
        ASSERT_NE(top, nullptr);
        top->attached = NewObjectList(doc_, top);
        auto* accent = doc_->NewObject<AccentObject>(doc_);
        ASSERT_TRUE(top->attached && accent);
        accent->glyph = 214;
        // The horizontal distance of the mark from its chord decides which reading applies: 400
        // counts as between the chords, 100 still belongs to the first.
        accent->anchor.dx = static_cast<std::int16_t>(c.markDx);
        accent->message.flags |= MidiMessage::kEnabled;
        InsertChainAfter(top->attached, accent);
        if (c.secondChord) {
            // The second chord has the same duration as the first, which alternation needs, and
            // its staff positions -4 and 2 differ from -2 and 0, so a key tells which chord it
            // came from.
            ASSERT_NE(Note(1, 1, 0, 2048, 11, -4), nullptr);
            ASSERT_NE(Note(1, 1, 0, 2048, 11, 2), nullptr);
        }
        Order(1, 1);
        std::vector<std::pair<std::int32_t, int>> ons;
        for (EventNode* e : Nodes(kEventShortMessage))
            if ((e->value & 0xF0) == 0x90)
                ons.push_back({e->time, static_cast<int>((e->value >> 8) & 0x7F)});
        ASSERT_EQ(ons.size(), 2 * c.chords.size());
        // The first two note-ons always belong to the first chord, so its keys are taken from what
        // was played and not written into the test.
        const std::set<int> chordA{ons[0].second, ons[1].second};
        for (std::size_t i = 0; i < c.chords.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& [time, key] = ons[2 * i];
            EXPECT_EQ(time, static_cast<std::int32_t>(i) * c.step);
            EXPECT_EQ(time, ons[2 * i + 1].first) << "both notes of a chord sound together";
            const bool inA = chordA.count(key) && chordA.count(ons[2 * i + 1].second);
            EXPECT_EQ(inA, c.chords[i] == 0);
        }
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// An arpeggio line rolls its chord from the end the line starts at, a
// quarter of the beat apart while the last note keeps three quarters of its
// length; a line reaching into the staff below rolls that staff's chord too.
// Every rolled note ends with its chord.
TEST_F(SequencerTest, ArpeggioLinesRollChords)
{
    struct Case
    {
        const char* name;
        int staves;
        int lineDy;
        bool ornaments;
        // Note-on times by staff position, staff 1 first.
        std::vector<std::pair<int, std::int32_t>> starts;
    };
    const Case cases[] = {
        {"drawn downwards", 1, 300, true, {{-4, 0}, {-2, 256}, {0, 512}}},
        {"drawn upwards", 1, -300, true, {{-4, 512}, {-2, 256}, {0, 0}}},
        {"without ornaments", 1, 300, false, {{-4, 0}, {-2, 0}, {0, 0}}},
        // Five notes in all: 4 x 256 would leave less than three quarters,
        // so the step halves to 128.
        {"into the staff below", 2, 0, true, {{-4, 0}, {-2, 128}, {0, 256}, {-6, 384}, {-3, 512}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Make(c.staves, 1), nullptr);
        // The flag is set or cleared in every case, so the result does not hang on the default of
        // a new document.
        if (c.ornaments)
            doc_->settings.playbackFlags2 |= PlayFlag2::kOrnaments;
        else
            doc_->settings.playbackFlags2 &= static_cast<std::uint8_t>(~PlayFlag2::kOrnaments);
        // The line is attached to the top note. A positive height then draws it downwards and the
        // roll starts at the top, while a negative one starts it at the bottom.
        NoteObject* top = Note(1, 1, 0, 0, 11, -4);
        ASSERT_NE(top, nullptr);
        ASSERT_NE(Note(1, 1, 0, 0, 11, -2), nullptr);
        ASSERT_NE(Note(1, 1, 0, 0, 11, 0), nullptr);
        int dy = c.lineDy;
        if (c.staves == 2) {
            ASSERT_NE(Note(2, 1, 0, 0, 11, -6), nullptr);
            ASSERT_NE(Note(2, 1, 0, 0, 11, -3), nullptr);
            ScoreSystem* system = doc_->firstPage.firstSystem;
            ASSERT_TRUE(system && system->staffOffsets);
            // From the top note down to the lower staff's bottom line.
            dy = system->staffOffsets[2] - system->staffOffsets[1] + 4 * 64;
        }
        top->attached = NewObjectList(doc_, top);
        auto* line = doc_->NewObject<LineObject>();
        ASSERT_TRUE(top->attached && line);
        line->style = 0x80 | 0x10;
        line->dy = dy;
        InsertChainAfter(top->attached, line);
        Order(1, 1);
        // (staff, key) of every note-on with its time; keys fall as staff
        // positions rise, so sorting by staff then descending key gives the
        // cases' order (each chord top first).
        std::vector<std::tuple<int, int, std::int32_t>> ons;
        // The times are collected in a set, so any number of note-offs on one tick leaves a single
        // entry.
        std::set<std::int32_t> ends;
        for (EventNode* e : Nodes(kEventShortMessage)) {
            if ((e->value & 0xF0) == 0x90)
                ons.push_back({static_cast<int>(e->staff), -static_cast<int>((e->value >> 8) & 0x7F), e->time});
            else
                ends.insert(e->time);
        }
        std::sort(ons.begin(), ons.end());
        std::vector<std::int32_t> got;
        for (const auto& on : ons)
            got.push_back(std::get<2>(on));
        std::vector<std::int32_t> times;
        for (const auto& start : c.starts)
            times.push_back(start.second);
        EXPECT_EQ(got, times);
        EXPECT_EQ(ends.size(), 1u) << "rolled notes end together";
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// A slide line holds its note for half its length, then runs through the
// keys between it and the next note in equal steps, upwards or downwards.
TEST_F(SequencerTest, SlideLinesRunToTheNextNote)
{
    // A lower staff position is a higher note, so -6 gives a run upwards and 3 one downwards.
    for (const int target : {-6, 3}) {
        SCOPED_TRACE(target);
        ASSERT_NE(Make(1, 1), nullptr);
        doc_->settings.playbackFlags2 |= PlayFlag2::kOrnaments;
        NoteObject* from = Note(1, 1, 0, 0, 11, 0);
        ASSERT_NE(from, nullptr);
        ASSERT_NE(Note(1, 1, 0, 2048, 11, target), nullptr);
        from->attached = NewObjectList(doc_, from);
        auto* line = doc_->NewObject<LineObject>();
        ASSERT_TRUE(from->attached && line);
        line->style = 0x80 | 0x30;
        line->dx = 600;
        InsertChainAfter(from->attached, line);
        Order(1, 1);
        std::vector<std::pair<std::int32_t, int>> ons;
        std::int32_t lastOff = 0;
        for (EventNode* e : Nodes(kEventShortMessage)) {
            if ((e->value & 0xF0) == 0x90)
                ons.push_back({e->time, static_cast<int>((e->value >> 8) & 0x7F)});
            else if (e->time < 2048)
                lastOff = std::max(lastOff, e->time);
        }
        ASSERT_GE(ons.size(), 3u);
        const int main = ons.front().second;
        const int next = ons.back().second;
        EXPECT_EQ(ons.front().first, 0);
        EXPECT_EQ(ons.back().first, 2048);
        const int direction = next > main ? 1 : -1;
        EXPECT_EQ(direction, target < 0 ? 1 : -1) << "higher staff positions sound lower";
        // The first and the last note count as well, hence the + 1: keys seven semitones apart
        // would give eight note-ons.
        EXPECT_EQ(ons.size(), static_cast<std::size_t>(std::abs(next - main) + 1))
            << "every key between the two notes";
        // The first and the last note-on are written notes and were checked above. Those between
        // them move by one semitone each and start in the second half of the note, from tick 1024
        // on.
        for (std::size_t i = 1; i + 1 < ons.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ons[i].second, ons[i - 1].second + direction);
            EXPECT_GE(ons[i].first, 1024);
            EXPECT_GT(ons[i].first, ons[i - 1].first);
        }
        EXPECT_LT(lastOff, 2048) << "the run ends before the next note";
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

TEST_F(SequencerTest, TheExportsTempoTrackHoldsEveryTempoMark)
{
    ASSERT_NE(Make(2, 3), nullptr);
    for (int m = 1; m <= 3; ++m)
        Note(1, m, 0, 0, 12, 0);
    Tempo(2, 60, 5);
    gPlayer.tempoQuarters = 100;
    gSequencer.fileExport = 1;
    // Staff 0 selects none of the staves. The export uses this for the track that holds tempo
    // marks and measure starts but no notes.
    gSequencer.firstStaff = gSequencer.lastStaff = 0;
    Order(1, 3);
    std::vector<std::pair<std::int32_t, std::uint32_t>> tempos;
    for (EventNode* e : Nodes(kEventTempo))
        tempos.push_back({e->time, e->value});
    // The track opens with the player's own tempo, 100 x 1024 = 102400 ticks a minute. The mark in
    // measure 2 follows at 4096, the start of that measure, with 60 x 1536 = 92160.
    EXPECT_EQ(tempos, (std::vector<std::pair<std::int32_t, std::uint32_t>>{{0, 102400}, {4096, 92160}}));
    EXPECT_TRUE(Nodes(kEventShortMessage).empty());
    EXPECT_EQ(Nodes(kEventMeasureStart).size(), 3u);
}

} // namespace
