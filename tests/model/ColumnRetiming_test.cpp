#include "ModelFixture.h"
#include "VoiceBuilder.h"

#include "model/ColumnRetiming.h"
#include "model/MeasureCount.h"

#include <string>
#include <vector>

namespace column_retiming_test
{

namespace
{

// A note of a case: where it goes and what it is.
struct PlacedNote
{
    int staff;
    int measure;
    int voice;
    NoteSpec spec;
    std::uint8_t tuplet = 0; // 3 for a triplet of the note's value
    std::uint8_t tupletKind = 1; // 2: the ratio is the note's own
};

// Everything re-timing decides: each column's lengths and gaps, and the
// tick of every note and rest, voice by voice.
struct TimingState
{
    std::vector<int> values;
    bool operator==(const TimingState&) const = default;
};

void PrintTo(const TimingState& state, std::ostream* out)
{
    for (int v : state.values)
        *out << v << ' ';
}

// A fixture document made on its own, so that two can be compared.
class RetimingDocument : public ModelFixture
{
  public:
    void TestBody() override {}
    void Make(const std::vector<PlacedNote>& notes, bool dropLastCell)
    {
        SetUp();
        NumberColumns(columns, kMeasures);
        // The master staff gives the columns by index.
        document->staves[0] = document->StaffAt(1);
        for (const PlacedNote& n : notes)
        {
            NoteObject* note = AppendNote(document, MeasureOf(n.staff, n.measure), n.voice, n.spec);
            ASSERT_NE(note, nullptr);
            if (n.tuplet)
            {
                note->tupletKind = n.tupletKind;
                note->tupletActual = n.tuplet;
                note->tupletNormal = 2;
            }
        }
        if (dropLastCell)
            document->StaffAt(kStaves)->staffMeasures[kMeasures - 1] = nullptr;
    }
    static constexpr int kLast = kMeasures - 1;
    static constexpr int kStaffCount = kStaves;
    MeasureColumn* Column(int m) { return columns[m]; }
    ScoreDocument* Document() { return document; }

    TimingState State() const
    {
        TimingState state;
        for (int m = 1; m < kMeasures; ++m)
        {
            const MeasureColumn* column = columns[m];
            state.values.insert(state.values.end(),
                                {m, column->length, column->playingLength, column->width});
            for (const TimeGap* g = column->timeGaps; g; g = g->next)
                state.values.insert(state.values.end(), {g->tick, g->length, g->graceChords});
            for (int s = 1; s <= kStaves; ++s)
            {
                const StaffMeasure* cell = document->StaffAt(s)->MeasureAt(m);
                for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
                {
                    state.values.push_back(-1 - v);
                    for (const ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
                        if (IsNoteOrRest(o))
                            state.values.push_back(static_cast<const TimedObject*>(o)->tick);
                }
            }
        }
        return state;
    }
};

constexpr int kLastMeasure = RetimingDocument::kLast;

// Each voice of the cell timed as a load reads it, where it can be: the
// voice's objects, the whole of its list, at hand in order.
CellTimes TimeVoicesAsRead(ScoreDocument* document, int staff, int measure)
{
    CellTimes times;
    StaffMeasure* cell = document->StaffAt(staff)->MeasureAt(measure);
    for (int v = 0; cell && v < StaffMeasure::kVoices; ++v)
    {
        std::vector<TimedObject*> objects;
        for (ScoreObject* o = cell->FirstInVoice(v); o; o = o->next)
            objects.push_back(static_cast<TimedObject*>(o));
        if (!objects.empty())
            times.timed[v] = TimePlainVoice(objects.data(), objects.size(), &times.ends[v]);
    }
    return times;
}
// A triplet whose notes last two thirds of their value.
constexpr std::uint8_t kOwnRatio = 2;
// A value code past the longest note: a note of no length.
constexpr std::uint8_t kNoLength = 16;

// The whole document re-timed at once, cells handed over as a load reads
// them (staff by staff, each cell once the next is read), equals each
// column rebuilt on its own.
TEST(ColumnRetimingTest, MatchesRebuildingEachColumn)
{
    struct Case
    {
        const char* name;
        std::vector<PlacedNote> notes;
        bool dropLastCell = false;
        // Voices a load times as it reads them: none with a grace note, a
        // tuplet, or two chords that come out at one tick.
        int timedAsRead = 0;
    };
    // Sixteenths past the ticks a load keeps while it looks for tuplets,
    // then a triplet.
    std::vector<PlacedNote> longVoice;
    for (int i = 0; i < 80; ++i)
        longVoice.push_back({1, 1, 0, {static_cast<std::uint16_t>(i * 256), kSixteenth}});
    for (int i = 0; i < 3; ++i)
        longVoice.push_back(
            {1, 1, 0, {static_cast<std::uint16_t>(30000 + i * 100), kEighth}, 3, kOwnRatio});
    longVoice.push_back({1, 2, 0, {0, kQuarter}});
    const std::vector<Case> cases = {
        {"plain quarters",
         {{1, 1, 0, {0, kQuarter}},
          {1, 1, 0, {1024, kQuarter}},
          {2, 1, 0, {0, kHalf}},
          {1, 2, 0, {0, kWhole}},
          {2, 2, 0, {0, kQuarter}}},
         false,
         4},
        {"ticks off the grid and a chord",
         {{1, 1, 0, {5, kEighth}},
          {1, 1, 0, {5, kQuarter}},
          {1, 1, 0, {700, kQuarter, false, false, 0, 1}},
          {2, 2, 0, {3, kSixteenth}},
          {2, 2, 0, {900, kHalf}}},
         false,
         2},
        {"grace notes in one staff of one measure",
         {{1, 1, 0, {0, kQuarter}},
          {2, 1, 0, {0, kEighth, true}},
          {2, 1, 0, {128, kEighth, true}},
          {2, 1, 0, {300, kWhole}},
          {1, 2, 0, {0, kHalf}},
          {2, 2, 0, {0, kQuarter}}},
         false,
         3},
        {"a triplet and a second voice",
         {{1, 1, 0, {0, kEighth}, 3},
          {1, 1, 0, {300, kEighth}, 3},
          {1, 1, 0, {600, kEighth}, 3},
          {1, 1, 0, {2000, kQuarter}},
          {1, 1, 1, {0, kHalf}},
          {2, 2, 1, {10, kQuarter}}},
         false,
         2},
        {"more than a measure of notes",
         {{1, 2, 0, {0, kWhole}}, {1, 2, 0, {4096, kWhole}}, {2, 2, 0, {0, kQuarter}}},
         false,
         2},
        {"a staff without its last cell",
         {{1, 1, 0, {0, kQuarter}},
          {1, 2, 0, {0, kEighth, true}},
          {1, 2, 0, {1, kHalf}},
          {2, 1, 0, {0, kHalf}}},
         true,
         2},
        // A note of no length: the next chord comes out at its tick, and
        // the two are one chord from then on.
        {"chords that come out at one tick",
         {{1, 1, 0, {0, kQuarter}},
          {1, 1, 0, {100, kNoLength}},
          {1, 1, 0, {200, kWhole, false, false, 0, 1}}}},
        {"no notes at all", {}},
        // The shortest value dotted lasts less than the grain the next
        // chord is rounded up to.
        {"dotted notes off the grain",
         {{1, 1, 0, {0, TimedObject::kShortestCode, false, false, 0, 1}},
          {1, 1, 0, {40, TimedObject::kShortestCode, false, false, 0, 2}},
          {1, 1, 0, {80, kQuarter}}},
         false,
         1},
        // A load times a voice before it meets its first tuplet.
        {"a triplet after plain chords",
         {{1, 1, 0, {0, kQuarter}},
          {1, 1, 0, {0, kEighth}},
          {1, 1, 0, {1024, kQuarter}},
          {1, 1, 0, {2048, kEighth}, 3, kOwnRatio},
          {1, 1, 0, {2400, kEighth}, 3, kOwnRatio},
          {1, 1, 0, {2800, kEighth}, 3, kOwnRatio},
          {2, 1, 0, {0, kHalf}}},
         false,
         1},
        {"a triplet in the second note of a chord",
         {{1, 1, 0, {0, kQuarter}},
          {1, 1, 0, {0, kEighth}, 3, kOwnRatio},
          {1, 1, 0, {900, kEighth}, 3, kOwnRatio}}},
        // Put back wrongly, the first ticks would make the zero-length
        // note and the chord after it one chord.
        {"a triplet after a note of no length",
         {{1, 1, 0, {0, kQuarter}},
          {1, 1, 0, {100, kNoLength}},
          {1, 1, 0, {1024, kWhole}},
          {1, 1, 0, {2000, kEighth}, 3, kOwnRatio}}},
        {"grace notes before a triplet",
         {{1, 1, 0, {0, kQuarter}},
          {1, 1, 0, {1000, kEighth, true}},
          {1, 1, 0, {1024, kEighth}, 3, kOwnRatio},
          {1, 1, 0, {1400, kEighth}, 3, kOwnRatio},
          {2, 1, 0, {0, kEighth, true}},
          {2, 1, 0, {50, kHalf}}}},
        {"a triplet after more chords than a load keeps", longVoice, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RetimingDocument each;
        each.Make(c.notes, c.dropLastCell);
        for (int m = 1; m <= kLastMeasure; ++m)
            each.Column(m)->RebuildTimeGaps();

        RetimingDocument reading;
        reading.Make(c.notes, c.dropLastCell);
        {
            ColumnRetiming retiming(reading.Document(), kLastMeasure);
            for (int s = 1; s <= RetimingDocument::kStaffCount; ++s)
                for (int m = 2; m <= kLastMeasure + 1; ++m)
                    retiming.CellDone(s, m - 1);
            retiming.Finish();
        }
        RetimingDocument atEnd;
        atEnd.Make(c.notes, c.dropLastCell);
        ColumnRetiming(atEnd.Document(), kLastMeasure).Finish();

        // As a load that times each voice it can while the voice's objects
        // are at hand, and hands the cell over once the next is read.
        RetimingDocument timedAsRead;
        timedAsRead.Make(c.notes, c.dropLastCell);
        int timedVoices = 0;
        {
            ColumnRetiming retiming(timedAsRead.Document(), kLastMeasure);
            CellTimes times[kLastMeasure + 1];
            for (int s = 1; s <= RetimingDocument::kStaffCount; ++s)
                for (int m = 1; m <= kLastMeasure; ++m)
                {
                    times[m] = TimeVoicesAsRead(timedAsRead.Document(), s, m);
                    for (const bool timed : times[m].timed)
                        timedVoices += timed;
                    if (m > 1)
                        retiming.CellDone(s, m - 1, &times[m - 1]);
                    if (m == kLastMeasure)
                        retiming.CellDone(s, m, &times[m]);
                }
            retiming.Finish();
        }

        const TimingState expected = each.State();
        EXPECT_EQ(reading.State(), expected);
        EXPECT_EQ(atEnd.State(), expected);
        EXPECT_EQ(timedAsRead.State(), expected);
        EXPECT_EQ(timedVoices, c.timedAsRead);
    }
}

// Cells handed over out of staff order are left to the end, where the
// column is still timed staff by staff.
TEST(ColumnRetimingTest, CellsOutOfOrderAreTimedAtTheEnd)
{
    const std::vector<PlacedNote> notes = {{1, 1, 0, {0, kEighth, true}},
                                           {1, 1, 0, {1, kQuarter}},
                                           {2, 1, 0, {0, kEighth, true}},
                                           {2, 1, 0, {128, kEighth, true}},
                                           {2, 1, 0, {300, kHalf}}};
    RetimingDocument each;
    each.Make(notes, false);
    for (int m = 1; m <= kLastMeasure; ++m)
        each.Column(m)->RebuildTimeGaps();
    RetimingDocument shuffled;
    shuffled.Make(notes, false);
    ColumnRetiming retiming(shuffled.Document(), kLastMeasure);
    retiming.CellDone(2, 1);
    retiming.CellDone(1, 1);
    retiming.CellDone(1, 0);
    retiming.CellDone(1, kLastMeasure + 1);
    retiming.Finish();
    EXPECT_EQ(shuffled.State(), each.State());
    ASSERT_NE(shuffled.Column(1)->timeGaps, nullptr);
    EXPECT_EQ(shuffled.Column(1)->timeGaps->graceChords, 2);
}

// The notes of a chord stored at a tick off the grid, or at the tick of a
// note before it, move together to the chord's notated tick, and the chord
// lasts its first note's value.
TEST(ColumnRetimingTest, AChordMovesWholeToItsNotatedTick)
{
    struct Case
    {
        const char* name;
        std::vector<PlacedNote> notes;
        std::vector<int> ticks; // staff 1, measure 1, voice 0
    };
    const std::vector<Case> cases = {
        {"a chord off the grid",
         {{1, 1, 0, {5, kEighth}}, {1, 1, 0, {5, kQuarter}}, {1, 1, 0, {700, kQuarter}}},
         {
             0,
             0,
             512,
         }},
        {"a chord stored late",
         {{1, 1, 0, {0, kQuarter}},
          {1, 1, 0, {1500, kHalf}},
          {1, 1, 0, {1500, kEighth}},
          {1, 1, 0, {1500, kQuarter}},
          {1, 1, 0, {3000, kEighth}}},
         {0, 1024, 1024, 1024, 3072}},
        {"a note stored at the chord's tick after it",
         {{1, 1, 0, {40, kEighth}},
          {1, 1, 0, {40, kEighth}},
          {1, 1, 0, {600, kEighth}},
          {1, 1, 0, {600, kEighth}}},
         {0, 0, 512, 512}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RetimingDocument reading;
        reading.Make(c.notes, false);
        {
            ColumnRetiming retiming(reading.Document(), kLastMeasure);
            for (int s = 1; s <= RetimingDocument::kStaffCount; ++s)
                for (int m = 1; m <= kLastMeasure; ++m)
                    retiming.CellDone(s, m);
            retiming.Finish();
        }
        std::vector<int> ticks;
        const StaffMeasure* cell = reading.Document()->StaffAt(1)->MeasureAt(1);
        ASSERT_NE(cell, nullptr);
        for (const ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
            if (IsNoteOrRest(o))
                ticks.push_back(static_cast<const TimedObject*>(o)->tick);
        EXPECT_EQ(ticks, c.ticks);
    }
}

} // namespace

} // namespace column_retiming_test
