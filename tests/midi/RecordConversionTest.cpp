/*
 * Checks how timed MIDI events turn into raw notes and marks in the measures of a score. The
 * direct tests call Prepare first, then feed events in time order, because Feed hands each one on
 * as a delta from the staff's stream time and an earlier time becomes a delta of zero. Raw and
 * Marks then read the measures back. Two tests link event nodes into gPlayer.recordList instead
 * and drive the record message handler, to see how much each message places. Program ticks run at
 * 1024 a quarter, so a 4/4 measure is 4096 ticks long.
 */
#include "midi/RecordFixture.h"

#include "midi/EventQueue.h"
#include "midi/PlayerMessages.h"
#include "model/MidiSymbolObject.h"
#include "signs/DynamicMarkingObject.h"
#include "signs/MidiEventObject.h"

namespace {

class RecordConversionTest : public RecordFixture
{
protected:
    // The objects attached to a staff measure, newest first.
    std::vector<MidiSymbolObject*> Marks(int measure)
    {
        std::vector<MidiSymbolObject*> marks;
        StaffMeasure* cell = StaffMeasureAt(doc_, 1, measure);
        // The cast holds only while everything attached to the measure is a MidiSymbolObject, as
        // in these tests, where the converter alone attaches objects. A measure that doesn't exist
        // gives an empty list.
        for (ScoreObject* o = cell ? cell->FirstAttached() : nullptr; o; o = o->next)
            marks.push_back(static_cast<MidiSymbolObject*>(o));
        return marks;
    }
};

// Both conversions drop the fraction, so a round trip can lose a file tick. At division 120, 7
// file ticks are 7 * 1024 / 120 = 59.7, kept as 59, and 59 * 120 / 1024 = 6.9 comes back as 6.
TEST(TickScaling, FileTicksAndProgramTicksConvertBothWays)
{
    // The division is global state, so it is put back at the end for whatever test runs next.
    const std::int32_t saved = gConversion.division;
    struct Case
    {
        std::int32_t division, fileTicks, ticks, back;
    } cases[] = {{480, 480, 1024, 480}, {96, 24, 256, 24}, {480, -480, -1024, -480}, {1000, 1, 1, 0},
                 {120, 7, 59, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.division * 100000 + c.fileTicks);
        gConversion.division = c.division;
        EXPECT_EQ(FileTicksToTicks(c.fileTicks), c.ticks);
        EXPECT_EQ(TicksToFileTicks(c.ticks), c.back);
    }
    gConversion.division = saved;
}

// Rounding adds half a grid step and then clears the bits below the step: 300 at exponent 4 gives
// 308, then 304. At exponents 3 and 12 the half step is still added but nothing is cleared, so 5
// becomes 9 and 7 becomes 2055.
TEST(TickScaling, GridRoundingClearsLowBitsOnlyForItsRange)
{
    struct Case
    {
        int ticks, exponent, rounded;
    } cases[] = {{127, 8, 0}, {128, 8, 256}, {4036, 8, 4096}, {300, 4, 304}, {5, 3, 9}, {1000, 11, 0},
                 {1024, 11, 2048}, {7, 12, 2055}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks * 100 + c.exponent);
        EXPECT_EQ(RoundToGrid(c.ticks, c.exponent), c.rounded);
    }
}

// The lengths come from the matching releases, so the overlapping notes keep their own: key 64
// runs from 10 to 1000, which is 990 ticks. The converter stores a key negated in staffPosition,
// and Raw turns the sign back.
TEST_F(RecordConversionTest, NotesBecomeRawNotesWithPlayedTicksLengthsAndNegatedKeys)
{
    Prepare(1, 4);
    On(0, 60, 90);
    On(10, 64);
    Off(900, 60);
    Off(1000, 64);
    On(1030, 67);
    Off(1500, 67);
    const std::vector<RawNote> raw = Raw(1);
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_EQ(raw[0].tick, 0);
    EXPECT_EQ(raw[0].key, 60);
    EXPECT_EQ(raw[0].length, 900);
    EXPECT_EQ(raw[1].tick, 10);
    EXPECT_EQ(raw[1].length, 990);
    EXPECT_EQ(raw[2].tick, 1030);
    EXPECT_EQ(raw[2].length, 470);
    for (const RawNote& n : raw)
        EXPECT_EQ(n.sounding, 0);
    // The velocity is kept relative to the staff's base velocity.
    auto* first = static_cast<TimedObject*>(StaffMeasureAt(doc_, 1, 1)->FirstInVoice(0));
    EXPECT_EQ(first->velocity, 90 - doc_->staves[1]->baseVelocity);
}

// Each time is scaled by 1024 / 480. File tick 240 becomes 512, and the note from 1440 to 2400
// covers ticks 3072 to 5120, so it splits at 4096 into two tied parts of 1024 each.
TEST_F(RecordConversionTest, AnImportsFileTicksBecomeProgramTicks)
{
    Prepare(1, 4);
    // The import's own division: 480 file ticks a quarter.
    gConversion.division = 480;
    // The track counts its measure in file ticks, so the 4/4 length must match the division set
    // above: 4 * 480 = 1920.
    gStaffTracks[1].measureLength = 1920;
    On(240, 60);
    Off(720, 60);
    On(1440, 62);
    Off(2400, 62);
    On(3000, 64);
    const std::vector<RawNote> one = Raw(1);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].tick, 512);
    EXPECT_EQ(one[0].length, 1024);
    EXPECT_EQ(one[1].tick, 3072);
    EXPECT_EQ(one[1].length, 1024);
    EXPECT_EQ(one[1].tieStarts, 1);
    const std::vector<RawNote> two = Raw(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].tick, 0);
    EXPECT_EQ(two[0].length, 1024);
    EXPECT_EQ(two[0].tieEnds, 1);
    EXPECT_EQ(two[1].tick, 2304);
}

// The start is rounded to a grid of 256 before the measure is chosen: 4036 goes up to 4096, which
// is tick 0 of measure 2. The attack delay keeps the difference to the played time, 4036 - 4096 =
// -60.
TEST_F(RecordConversionTest, ANoteRoundingToTheBarlineStartsTheNextMeasure)
{
    Prepare(1, 4);
    On(4036, 62);
    Off(4080, 62);
    On(4400, 64);
    Off(4600, 64);
    EXPECT_TRUE(Raw(1).empty());
    const std::vector<RawNote> raw = Raw(2);
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].tick, 0);
    EXPECT_EQ(raw[0].key, 62);
    EXPECT_EQ(raw[0].attackDelay, -60);
    // Released before the barline: the release grid's length.
    EXPECT_EQ(raw[0].length, 256);
    // 4400 lies 304 ticks past the barline at 4096.
    EXPECT_EQ(raw[1].tick, 304);
}

// A held note gets one part in each measure it sounds in, joined by tie flags. A release only 50
// ticks past the barline makes no second part: the note simply ends at the barline, with no tie.
TEST_F(RecordConversionTest, NotesHeldOverBarlinesAreTiedAcrossThem)
{
    struct Case
    {
        const char* name;
        std::uint32_t off;
        std::vector<std::vector<RawNote>> measures;
    } cases[] = {
        {"across two barlines", 8192 + 512,
         {{{3072, 60, 1024, 1, 0, 0, 0}}, {{0, 60, 4096, 1, 1, 0, 0}}, {{0, 60, 512, 0, 1, 0, 0}}}},
        {"released just after the barline", 4096 + 50, {{{3072, 60, 1024, 0, 0, 0, 0}}, {}, {}}},
        {"released in the next measure", 4096 + 700, {{{3072, 60, 1024, 1, 0, 0, 0}}, {{0, 60, 700, 0, 1, 0, 0}}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(1, 4);
        On(3072, 60);
        Off(c.off, 60);
        // This last note starts in measure 4, outside the three measures compared below.
        On(12288 + 100, 72);
        for (int m = 1; m <= 3; ++m) {
            const std::vector<RawNote> raw = Raw(m);
            ASSERT_EQ(raw.size(), c.measures[m - 1].size()) << "measure " << m;
            for (std::size_t i = 0; i < raw.size(); ++i) {
                const RawNote& want = c.measures[m - 1][i];
                EXPECT_EQ(raw[i].tick, want.tick) << "measure " << m;
                EXPECT_EQ(raw[i].key, want.key);
                EXPECT_EQ(raw[i].length, want.length) << "measure " << m;
                EXPECT_EQ(raw[i].tieStarts, want.tieStarts) << "measure " << m;
                EXPECT_EQ(raw[i].tieEnds, want.tieEnds) << "measure " << m;
                // The sounding mark must be cleared in every part, since the release has arrived
                // by now. The attack delay in the table isn't compared.
                EXPECT_EQ(raw[i].sounding, 0) << "measure " << m;
            }
        }
        // Each case prepares a new score, so the old view is closed first and its pointer dropped.
        CloseViewWindow(view_);
        view_ = nullptr;
    }
}

// Two notes of one key sound at once when the release comes. The later one is only 20 ticks old,
// so the release goes to the earlier one, which gets 532 ticks, and the later one stays marked as
// sounding.
TEST_F(RecordConversionTest, ARepeatedKeyClosesTheEarlierNoteWhenTheLaterOneJustBegan)
{
    Prepare(1, 4);
    On(0, 60);
    On(512, 60);
    Off(532, 60);
    const std::vector<RawNote> raw = Raw(1);
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].tick, 0);
    EXPECT_EQ(raw[0].length, 532);
    EXPECT_EQ(raw[0].sounding, 0);
    EXPECT_EQ(raw[1].tick, 512);
    EXPECT_EQ(raw[1].sounding, 1);
}

// With a count-in, measure 1 begins at stream time 4096. A note 100 ticks early is moved to the
// downbeat without an attack delay, and its length counts from there, so the release at 4496 gives
// 400. A note 300 ticks early is dropped, and its release must not disturb the others.
TEST_F(RecordConversionTest, CountInNotesJustBeforeTheDownbeatAreKeptAndEarlierOnesDropped)
{
    Prepare(1, 4, true, true);
    On(4096 - 300, 55);
    On(4096 - 100, 60);
    Off(4096 + 400, 60);
    Off(4096 + 400, 55);
    On(4096 + 1024, 62);
    const std::vector<RawNote> raw = Raw(1);
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].tick, 0);
    EXPECT_EQ(raw[0].key, 60);
    EXPECT_EQ(raw[0].attackDelay, 0);
    EXPECT_EQ(raw[0].length, 400);
    EXPECT_EQ(raw[1].key, 62);
    EXPECT_TRUE(Raw(0).empty());
}

// Each kind of channel message becomes an attached object that keeps its number and value. A pitch
// bend joins its two data bytes, seven bits each with the low one first: 0x01 and 0x40 give 64 *
// 128 + 1 = 8193. Only the pitch bends are hidden, because only their setting is on.
TEST_F(RecordConversionTest, ChannelMessagesBecomeMarksOfTheStaffMeasure)
{
    Prepare(1, 4);
    gRecordSettings.hidePitchBend = 1;
    Feed(100, 0xE0, 0x00, 0x40);
    Feed(200, 0xE0, 0x01, 0x40);
    Feed(300, 0xB0, 64, 127);
    Feed(400, 0xB0, 64, 0);
    Feed(500, 0xB0, 10, 33);
    Feed(600, 0xA0, 60, 20);
    Feed(700, 0xD0, 50, 0);
    Feed(800, 0xC0, 5, 0);
    Feed(900, 0xC0, 5, 0);
    std::vector<MidiSymbolObject*> marks = Marks(1);
    ASSERT_EQ(marks.size(), 8u) << "the repeated program makes nothing";
    // Marks returns the newest first, while the table below is in the order fed.
    std::reverse(marks.begin(), marks.end());
    struct Want
    {
        std::uint32_t type;
        int glyph, kind, number, value, tick, hidden;
    } want[] = {{ObjectType::MidiEvent, 203, 5, 0, 8192, 100, 1}, {ObjectType::MidiEvent, 208, 5, 0, 8193, 200, 1},
                {ObjectType::PedalMark, 225, 2, 64, 127, 300, 0},  {ObjectType::PedalMark, 42, 2, 64, 0, 400, 0},
                {ObjectType::MidiEvent, 184, 2, 10, 33, 500, 0},   {ObjectType::MidiEvent, 184, 1, 60, 20, 600, 0},
                {ObjectType::MidiEvent, 184, 4, 50, 0, 700, 0},    {ObjectType::MidiEvent, 184, 3, 0, 5, 800, 0}};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(marks[i]->typeId, want[i].type);
        EXPECT_EQ(marks[i]->glyph, want[i].glyph);
        EXPECT_EQ(marks[i]->message.Kind(), want[i].kind);
        EXPECT_EQ(marks[i]->message.number, want[i].number);
        EXPECT_EQ(marks[i]->message.value, want[i].value);
        EXPECT_EQ(marks[i]->anchor.tick, want[i].tick);
        EXPECT_EQ(marks[i]->IsHidden(), want[i].hidden);
    }
    EXPECT_EQ(marks[0]->anchor.dy, 384);
    EXPECT_EQ(marks[7]->anchor.dy, -576);
}

// With controllers filtered, volume still gets through, but as a dynamic marking, and only when
// its glyph differs from the last one. Value 1 gives the same glyph as 0 and is skipped, while 63
// gives another and is kept.
TEST_F(RecordConversionTest, VolumeBecomesADynamicWhenControllersAreFiltered)
{
    Prepare(1, 4);
    gRecordSettings.filterControllers = 1;
    Feed(100, 0xB0, 7, 0);
    Feed(200, 0xB0, 7, 1);
    Feed(300, 0xB0, 10, 64);
    Feed(400, 0xB0, 7, 63);
    const std::vector<MidiSymbolObject*> marks = Marks(1);
    ASSERT_EQ(marks.size(), 2u) << "the same glyph again and other controllers make nothing";
    EXPECT_EQ(marks[1]->typeId, ObjectType::DynamicMarking);
    EXPECT_EQ(marks[1]->glyph, 171);
    EXPECT_EQ(marks[1]->message.value, 0);
    EXPECT_NE(marks[0]->glyph, 171);
    EXPECT_EQ(marks[0]->message.value, 63);
}

// At division 8 a column of 64 ticks is 64 * 8 / 1024 = 0.5 file ticks, which truncates to 0. A
// loop that steps over barlines by that length would never advance, so the track must keep a
// length above zero.
TEST_F(RecordConversionTest, TinyMeasuresOfAnImportStillEndTheBarlineLoop)
{
    Prepare(1, 4);
    for (int m = 1; m <= 4; ++m)
        ColumnAt(doc_, m)->length = 64;
    ColumnAt(doc_, 3)->length = 0;
    // Prepare already set up the tracks from the old column lengths, so they are set up again.
    InitRecordTracks(view_);
    // A division so small that 64 ticks are 0 file ticks.
    gConversion.division = 8;
    Feed(0, 0x90, 60, 80);
    Feed(100, 0x80, 60, 0);
    Feed(101, 0x90, 62, 80);
    EXPECT_GT(gStaffTracks[1].measure, 2);
    EXPECT_GT(gStaffTracks[1].measureLength, 0u);
    EXPECT_EQ(ColumnAt(doc_, 3)->length, 4096) << "an empty column counts as 4/4";
}

// Marking the last placed node as done would lose the place from which the next batch goes on, so
// it stays pending and must not be placed twice. After two batches of sixteen, nodes 0 to 31 are
// placed, 31 of them marked done, and the even ones give 16 notes.
TEST_F(RecordConversionTest, TheRecordHandlerPlacesBatchesAndKeepsItsLastNodePending)
{
    Prepare(1, 8, true);
    std::vector<EventNode> nodes(40);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EventNode& n = nodes[i];
        n.time = static_cast<std::int32_t>(i * 100);
        // The status is in the lowest byte, then key and velocity: 0x643C90 is a note-on for key
        // 0x3C with velocity 0x64. Even nodes start the note and odd ones release it.
        n.value = (i % 2 ? 0x403C80u : 0x643C90u);
        n.kind = kRecordNew;
        n.next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    gPlayer.recordList.head = &nodes[0];
    gPlayer.recordList.tail = &nodes.back();
    ResetRecordPlacement();
    auto pending = [&]() {
        std::string marks;
        for (const EventNode& n : nodes)
            marks += n.kind == kRecordNew ? 'p' : '-';
        return marks;
    };
    EXPECT_EQ(HandleRecordMessage(view_, 0x8011, 0, 0), 0);
    EXPECT_EQ(HandleRecordMessage(view_, 0x8100, 0, 0), 1);
    EXPECT_EQ(pending(), std::string(40, 'p'));
    // A bar places sixteen nodes; the last of them stays pending.
    EXPECT_EQ(HandleRecordMessage(view_, WM_PLAYER_BAR_DONE, 0, 0), 0);
    EXPECT_EQ(pending(), std::string(15, '-') + std::string(25, 'p'));
    EXPECT_EQ(HandleRecordMessage(view_, WM_PLAYER_BAR_DONE, 0, 0), 0);
    EXPECT_EQ(pending(), std::string(31, '-') + std::string(9, 'p'));
    EXPECT_EQ(Raw(1).size(), 16u);
    // A note-on lifts the batch limit: the rest goes at once.
    EXPECT_EQ(HandleRecordMessage(view_, WM_PLAYER_NOTE_ON, 0x90, 0), 0);
    EXPECT_EQ(pending(), std::string(39, '-') + "p");
    EXPECT_EQ(Raw(1).size(), 20u);
    // Nothing new: nothing placed, the last node still pending.
    EXPECT_EQ(HandleRecordMessage(view_, WM_PLAYER_FLUSH_RECORD, 0, 0), 0);
    EXPECT_EQ(pending(), std::string(39, '-') + "p");
    // The nodes belong to this test, so the global list must let go of them before they are
    // destroyed.
    gPlayer.recordList.head = gPlayer.recordList.tail = nullptr;
}

// Releases without a note are ignored, and each note-on still gives one note: three of key 60 and
// forty short ones make 43. Notes played for a single tick are stretched to at least 32, so that
// transcription has a length to write.
TEST_F(RecordConversionTest, StrayAndCrowdedInputStillGivesNotes)
{
    Prepare(1, 4);
    Off(10, 61);
    On(20, 60);
    On(21, 60);
    On(22, 60);
    Off(23, 60);
    Off(24, 60);
    Off(25, 60);
    Off(26, 60);
    for (int i = 0; i < 40; ++i) {
        On(100 + i * 3, 70 + i % 5);
        Off(101 + i * 3, 70 + i % 5);
    }
    On(9000, 60);
    const std::vector<RawNote> raw = Raw(1);
    ASSERT_EQ(raw.size(), 43u);
    for (const RawNote& n : raw)
        EXPECT_GE(n.length, 32);
    TranscribeRange(view_, 1, 1, 1, 3, 0);
    const std::string written = Written(1);
    EXPECT_FALSE(written.empty());
    // Written puts an r before the tick of a rest, so this text would mean that the measure opens
    // with a rest although notes were played there.
    EXPECT_EQ(written.find("r0:"), std::string::npos) << written;
}

} // namespace

// Bringing a new measure into view ends the batch early, so several messages are needed to place
// all the notes. The count at the end shows that the note which caused the move was neither lost
// nor placed twice.
TEST_F(RecordConversionTest, ANoteOnThatReachesANewMeasureBringsItIntoViewWithoutLosingTheNote)
{
    Prepare(1, 12, true);
    // Twenty quarter notes: five measures.
    std::vector<EventNode> nodes(40);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EventNode& n = nodes[i];
        // Note i / 2 starts on its own quarter and is released 900 ticks later: nodes 2 and 3 fall
        // on 1024 and 1924.
        n.time = static_cast<std::int32_t>(i / 2 * 1024 + (i % 2) * 900);
        n.value = (i % 2 ? 0x403C80u : 0x643C90u);
        n.kind = kRecordNew;
        n.next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    gPlayer.recordList.head = &nodes[0];
    gPlayer.recordList.tail = &nodes.back();
    ResetRecordPlacement();
    // The window shows only the start of the first measure.
    view_->scrollOrigin = {ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit};
    view_->visibleArea = {ScoreView::kScrollOriginLimit, ScoreView::kScrollOriginLimit,
                          ScoreView::kScrollOriginLimit + 2000, ScoreView::kScrollOriginLimit + 8000};
    const win::POINT start = view_->scrollOrigin;
    int messages = 0;
    // Node 38 is the last note-on. Node 39 can't be waited for, since the final node stays
    // pending, and the limit of 50 ends the loop if placement gets stuck.
    while (nodes[38].kind == kRecordNew && messages < 50) {
        EXPECT_EQ(HandleRecordMessage(view_, WM_PLAYER_NOTE_ON, 0x90, 0), 0);
        ++messages;
    }
    // The view moved on at least once, each time stopping the batch, and
    // stands in the last measure reached.
    EXPECT_GT(messages, 1);
    EXPECT_TRUE(view_->scrollOrigin.x != start.x || view_->scrollOrigin.y != start.y);
    const ScoreSystem* system = view_->location.system;
    ASSERT_NE(system, nullptr);
    EXPECT_LE(system->firstMeasure, 5);
    EXPECT_GE(system->lastMeasure, 5);
    std::size_t placed = 0;
    for (int m = 1; m <= 6; ++m)
        placed += Raw(m).size();
    EXPECT_EQ(placed, 20u);
    gPlayer.recordList.head = gPlayer.recordList.tail = nullptr;
}
