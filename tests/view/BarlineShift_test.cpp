// Moving barlines through the music: the split point of a measure, chords
// cut into tied values and joined again, accidentals and clefs rewritten so
// that every note sounds as before, refused shifts that change nothing, the
// Insert Barline click and undo.
#include "model/ObjectChains.h"
#include "model/ObjectList.h"
#include "model/ScorePage.h"
#include "model/ScoreSystem.h"
#include "notes/NoteDuration.h"
#include "notes/PitchOfNote.h"
#include "notes/RestObject.h"
#include "render/ColumnRecords.h"
#include "render/MeasureSpacing.h"
#include "resources/resource.h"
#include "signs/ClefKeyEditingFixture.h"
#include "tests/shell/DialogScript.h"
#include "tests/model/PoolBytes.h"
#include "tests/view/OpenViewList.h"
#include "view/CategoryTools.h"
#include "view/ToolActivation.h"
#include "view/BarlineShift.h"
#include "view/BarlineTools.h"
#include "view/PaletteDefinitions.h"
#include "view/ViewServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
namespace AC = AccidentalCode;

constexpr std::uint8_t kEighthCode = 9;
constexpr std::uint8_t kWholeCode = 12;
constexpr int kBar = 4096;
// Staff positions in the treble clef.
constexpr int kF = -1;
constexpr int kG = -2;
constexpr int kA = -3;

// One note or rest as the tests compare them.
struct Item
{
    int tick;
    int ticks;
    bool rest;
    int position;
    int accidental;
    bool tieStarts;
    bool tieEnds;
    bool operator==(const Item&) const = default;
};

std::string Describe(const std::vector<Item>& items)
{
    std::string out;
    for (const Item& i : items)
        out += "[" + std::to_string(i.tick) + " " + std::to_string(i.ticks) +
               (i.rest ? " rest" : " p" + std::to_string(i.position)) +
               (i.accidental ? " a" + std::to_string(i.accidental) : "") +
               (i.tieStarts ? " tie>" : "") + (i.tieEnds ? " >tie" : "") + "] ";
    return out;
}

class BarlineShiftTest : public ClefKeyEditingFixture
{
  protected:
    void SetUp() override
    {
        ClefKeyEditingFixture::SetUp();
        if (HasFatalFailure())
            return;
        gBarlineEvents.clear();
        gShiftBarlines = ShiftBarlinesSettings{};
        ScoreSystem* system = document->firstPage.firstSystem;
        ASSERT_NE(system, nullptr);
        view->location.system = system;
    }
    void TearDown() override
    {
        gBarlineEvents.clear();
        ClefKeyEditingFixture::TearDown();
    }

    NoteObject* N(int measure, int tick, std::uint8_t code, int position,
                  int accidental = AC::None, int staff = 1)
    {
        return Add(Cell(staff, measure), {tick, position, accidental}, code);
    }
    RestObject* R(int measure, int tick, std::uint8_t code, int staff = 1)
    {
        auto* rest = static_cast<RestObject*>(document->CreateObject(ObjectType::Rest));
        EXPECT_NE(rest, nullptr);
        if (!rest)
            return nullptr;
        rest->tick = static_cast<std::uint16_t>(tick);
        rest->durationCode = code;
        InsertChainAfter(LastInChain(Cell(staff, measure)->VoiceList(0)), rest);
        return rest;
    }
    void SetLength(int measure, int ticks)
    {
        MeasureColumn* column = Cell(1, measure)->column;
        column->length = static_cast<std::uint16_t>(ticks);
        column->playingLength = static_cast<std::uint16_t>(ticks);
    }
    int Length(int measure) { return Cell(1, measure)->column->length; }

    std::vector<Item> Items(int measure, int staff = 1)
    {
        std::vector<Item> out;
        for (ScoreObject* o = Cell(staff, measure)->FirstInVoice(0); IsNoteOrRest(o); o = o->next)
        {
            auto* t = static_cast<TimedObject*>(o);
            out.push_back(Item{t->tick, NoteDurationOf(t), t->typeId == ObjectType::Rest,
                               t->typeId == ObjectType::Rest ? 0 : t->staffPosition,
                               t->accidentalCode, t->tieStarts != 0, t->tieEnds != 0});
        }
        return out;
    }
    // The keys of the notes of staff 1, measure by measure; a tied-into
    // note is the note it continues.
    std::vector<int> Keys()
    {
        std::vector<int> keys;
        for (int m = 1; m <= document->measureCount; ++m)
        {
            StaffMeasure* cell = Cell(1, m);
            bool first = true;
            for (ScoreObject* o = cell->FirstInVoice(0); o; o = o->next)
            {
                auto* t = static_cast<TimedObject*>(o);
                if (t->typeId != ObjectType::Note || t->tieEnds)
                    continue;
                keys.push_back(NoteMidiKey(cell, t, 0, first));
                first = false;
            }
        }
        return keys;
    }
    std::vector<std::tuple<int, int, int>> Clefs(int measure)
    {
        std::vector<std::tuple<int, int, int>> out;
        for (const auto& c : Changes(1, measure))
            if (std::get<0>(c) == ObjectType::Clef)
                out.push_back(c);
        return out;
    }
};

// ---- the split point ----

struct SplitCase
{
    const char* name;
    int wanted;
    int expected;
};

// An eighth at 0, a grace note at 512 before a half at 640: the split
// tick is the next event at or after the wanted tick, a grace note stays
// with its note, and past the last start a tick inside the last value is
// taken as it is when it lies on the 32-tick grid.
TEST_F(BarlineShiftTest, TheSplitTickIsTheNextEventWithItsGraceNotes)
{
    N(2, 0, kEighthCode, kG);
    NoteObject* grace = N(2, 512, kEighthCode, kA);
    grace->grace = 1;
    N(2, 640, kHalfCode, kG);
    const SplitCase cases[] = {
        {"at the first event", 16, 512},   {"grace note joins its note", 600, 512},
        {"inside the last value", 1024, 1024}, {"off the grid", 1040, 0},
        {"past the last value", 2720, 0},  {"outside the measure", 5000, 0},
        {"no tick before the measure", -32, 0}, {"at the measure's start", 0, 0},
    };
    for (const SplitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindBarlineSplit(document, 2, c.wanted), c.expected);
        EXPECT_TRUE(gBarlineEvents.empty()) << "the grid is emptied after use";
    }
    CollectBarlineEvents(document, 2);
    ASSERT_EQ(gBarlineEvents.size(), 3u);
    EXPECT_EQ(gBarlineEvents[1].tick, 512);
    EXPECT_EQ(gBarlineEvents[1].length, 128) << "a grace note counts 128 ticks";
    EXPECT_EQ(gBarlineEvents[1].grace, 1);
    EXPECT_EQ(gBarlineEvents[2].length, 2048);
    gBarlineEvents.clear();
}

// Chords that a tick cuts into parts shorter than 32 ticks, off the grid
// or not writable as one value refuse the cut; a tick between chords
// does not.
TEST_F(BarlineShiftTest, ChordsRefuseCutsTheyCannotBeWrittenWith)
{
    N(3, 0, kHalfCode, kG);
    N(3, 2048, kHalfCode, kG);
    // Two eighths in the time of three: a tick between them cuts the group.
    for (int i = 0; i < 2; ++i)
    {
        NoteObject* note = N(5, i * 768, kEighthCode, kA);
        note->tupletKind = 2;
        note->tupletActual = 2;
        note->tupletNormal = 3;
    }
    ASSERT_EQ(FindTupletGroups(Cell(1, 5), 0), 1);
    struct Cut
    {
        const char* name;
        int measure;
        int tick;
        int expected;
    };
    const Cut cases[] = {
        {"16 ticks into a half", 3, 2064, 3},   {"32 ticks into a half", 3, 2080, 3},
        {"a quarter into a half", 3, 3072, 0},  {"between the halves", 3, 2048, 0},
        {"an eighth from its end", 3, 3584, 0}, {"inside a tuplet group", 5, 768, 5},
        {"after the tuplet group", 5, 1536, 0},
    };
    for (const Cut& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckBarlineSplit(document, c.measure, c.measure, c.tick), c.expected);
    }
    EXPECT_EQ(CheckBarlineSplit(document, 1, 6, 768), 3)
        << "a range answers its first measure that cannot be cut";
}

// ---- shifting ----

// A half note at 512 after an eighth, the last music of a measure of 2560
// ticks: the barline after it moves 1024 ticks left and cuts the half into
// two tied quarters, the second of which opens the next measure.
TEST_F(BarlineShiftTest, ABarlineMovedLeftThroughAHalfLeavesTwoTiedQuarters)
{
    SetLength(1, 2560);
    N(1, 0, kEighthCode, kG);
    N(1, 512, kHalfCode, kA);
    N(2, 0, kWholeCode, kG);
    const std::vector<int> keys = Keys();
    ASSERT_EQ(ShiftBarlinesLeft(view, 1, 2, 1024), 1);
    EXPECT_EQ(Length(1), 1536);
    EXPECT_EQ(Length(2), kBar + 1024);
    const std::vector<Item> one = Items(1);
    EXPECT_EQ(one, (std::vector<Item>{{0, 512, false, kG, 0, false, false},
                                      {512, 1024, false, kA, 0, true, false}}))
        << Describe(one);
    const std::vector<Item> two = Items(2);
    EXPECT_EQ(two, (std::vector<Item>{{0, 1024, false, kA, 0, false, true},
                                      {1024, kBar, false, kG, 0, false, false}}))
        << Describe(two);
    EXPECT_EQ(Keys(), keys);
}

// The same through the Shift Barlines settings, to the right: the first
// quarter of measure 2 joins the end of measure 1.
TEST_F(BarlineShiftTest, ShiftBarlinesRightMovesTheFirstTicksBack)
{
    N(1, 0, kHalfCode, kG);
    N(1, 2048, kHalfCode, kA);
    for (int beat = 0; beat < 4; ++beat)
        N(2, beat * 1024, kQuarterCode, beat % 2 ? kG : kA);
    N(3, 0, kWholeCode, kG);
    gShiftBarlines = ShiftBarlinesSettings{2, 2, 1024};
    ASSERT_EQ(ApplyShiftBarlines(view), 1);
    EXPECT_EQ(Length(1), kBar + 1024);
    EXPECT_EQ(Length(2), kBar - 1024);
    EXPECT_EQ(Length(3), kBar) << "only barline 2 moved";
    const std::vector<Item> one = Items(1);
    ASSERT_EQ(one.size(), 3u) << Describe(one);
    EXPECT_EQ(one[2], (Item{kBar, 1024, false, kA, 0, false, false}));
    const std::vector<Item> two = Items(2);
    ASSERT_EQ(two.size(), 3u) << Describe(two);
    EXPECT_EQ(two[0].tick, 0);
    EXPECT_EQ(two[2].tick, 2048);
}

// A measure that gives all its time away goes.
TEST_F(BarlineShiftTest, AMeasureThatGivesAllItsTimeIsDeleted)
{
    N(1, 0, kWholeCode, kG);
    SetLength(2, 1024);
    N(2, 0, kQuarterCode, kA);
    N(3, 0, kWholeCode, kF);
    const int count = document->measureCount;
    ASSERT_EQ(ShiftBarlinesRight(view, 1, 2, 1024), 1);
    EXPECT_EQ(document->measureCount, count - 1);
    EXPECT_EQ(Length(1), kBar + 1024);
    const std::vector<Item> one = Items(1);
    ASSERT_EQ(one.size(), 2u) << Describe(one);
    EXPECT_EQ(one[1].tick, kBar);
    const std::vector<Item> two = Items(2);
    ASSERT_EQ(two.size(), 1u) << Describe(two);
    EXPECT_EQ(two[0].position, kF) << "the old measure 3 follows";
}

// A first measure that gives all its time to the right goes too; its music
// opens the next measure in the clef it was written in.
TEST_F(BarlineShiftTest, AMeasureGivenAwayToTheRightKeepsItsClef)
{
    for (int m = 2; m <= kMeasures; ++m)
        SetClef(1, m, ClefCode::Bass);
    SetLength(1, 1024);
    N(1, 0, kQuarterCode, kG);
    N(2, 0, kWholeCode, kA);
    const std::vector<int> keys = Keys();
    const int count = document->measureCount;
    ASSERT_EQ(ShiftBarlinesLeft(view, 1, 2, 1024), 1);
    EXPECT_EQ(document->measureCount, count - 1);
    EXPECT_EQ(Length(1), kBar + 1024);
    EXPECT_EQ(Items(1), (std::vector<Item>{{0, 1024, false, kG, 0, false, false},
                                           {1024, kBar, false, kA, 0, false, false}}))
        << Describe(Items(1));
    EXPECT_EQ(Cell(1, 1)->Clef(), ClefCode::Treble);
    EXPECT_EQ(Clefs(1), (std::vector<std::tuple<int, int, int>>{
                            {ObjectType::Clef, 1023, ClefCode::Bass}}));
    EXPECT_EQ(Keys(), keys);
}

// A note that sounded F sharp by an earlier sharp keeps it written in its
// new measure, and the sharp written there later becomes redundant.
TEST_F(BarlineShiftTest, AccidentalsAreKeptAndRedundantOnesGo)
{
    N(1, 0, kQuarterCode, kF, AC::Sharp);
    N(1, 1024, kQuarterCode, kG);
    N(1, 2048, kHalfCode, kF);
    N(2, 0, kQuarterCode, kF, AC::Sharp);
    N(2, 1024, kQuarterCode, kA);
    N(2, 2048, kHalfCode, kF);
    const std::vector<int> keys = Keys();
    ASSERT_EQ(ShiftBarlinesLeft(view, 1, 2, 2048), 1);
    EXPECT_EQ(Items(1), (std::vector<Item>{{0, 1024, false, kF, AC::Sharp, false, false},
                                           {1024, 1024, false, kG, 0, false, false}}))
        << Describe(Items(1));
    const std::vector<Item> two = Items(2);
    ASSERT_EQ(two.size(), 4u) << Describe(two);
    EXPECT_EQ(two[0], (Item{0, 2048, false, kF, AC::Sharp, false, false})) << "kept";
    auto* moved = static_cast<TimedObject*>(Cell(1, 2)->FirstInVoice(0));
    EXPECT_NE(FindAttachedObject(moved, ObjectType::Accidental, 0), nullptr)
        << "the written sharp is drawn";
    auto* plain = static_cast<TimedObject*>(moved->next->next->next);
    EXPECT_EQ(plain->accidentalCode, AC::None);
    EXPECT_EQ(FindAttachedObject(plain, ObjectType::Accidental, 0), nullptr)
        << "no accidental object for a code that was only in force";
    EXPECT_EQ(two[1], (Item{2048, 1024, false, kF, AC::None, false, false})) << "redundant";
    EXPECT_EQ(two[3].accidental, AC::None);
    EXPECT_EQ(Keys(), keys);
}

// Clef changes follow the notes: the notes that move keep the clef they
// were read in, and the clef change at the barline moves with it.
TEST_F(BarlineShiftTest, ClefChangesFollowTheMovedNotes)
{
    for (int m = 2; m <= kMeasures; ++m)
        SetClef(1, m, ClefCode::Bass);
    for (int m = 1; m <= 3; ++m)
        for (int beat = 0; beat < 4; ++beat)
            N(m, beat * 1024, kQuarterCode, beat % 2 ? kG : kA);
    const std::vector<int> keys = Keys();
    SCOPED_TRACE("left");
    ASSERT_EQ(ShiftBarlinesLeft(view, 1, 2, 1024), 1);
    EXPECT_EQ(Keys(), keys);
    EXPECT_TRUE(Clefs(1).empty());
    EXPECT_EQ(Cell(1, 2)->Clef(), ClefCode::Treble) << "measure 2 opens with the moved note";
    EXPECT_EQ(Clefs(2), (std::vector<std::tuple<int, int, int>>{
                            {ObjectType::Clef, 1023, ClefCode::Bass}}));
    EXPECT_EQ(Cell(1, 3)->Clef(), ClefCode::Bass);

    SCOPED_TRACE("right");
    ASSERT_EQ(ShiftBarlinesRight(view, 2, 3, 1024), 1);
    EXPECT_EQ(Keys(), keys);
    EXPECT_EQ(Cell(1, 3)->Clef(), ClefCode::Bass);
    EXPECT_EQ(Length(2), kBar + 2048);
    EXPECT_EQ(Length(3), kBar - 1024);
}

// Two halves of a note cut by one shift are one note again when the next
// shift brings them back into one measure.
TEST_F(BarlineShiftTest, SplitHalvesAreRejoined)
{
    N(1, 0, kHalfCode, kG);
    N(1, 2048, kHalfCode, kA);
    N(2, 0, kWholeCode, kG);
    const std::vector<Item> before = Items(1);
    ASSERT_EQ(ShiftBarlinesLeft(view, 1, 2, 1024), 1);
    ASSERT_EQ(Items(1).size(), 2u);
    EXPECT_TRUE(Items(1)[1].tieStarts);
    ASSERT_EQ(ShiftBarlinesRight(view, 1, 2, 1024), 1);
    EXPECT_EQ(Items(1), before) << Describe(Items(1));
    EXPECT_EQ(Items(2), (std::vector<Item>{{0, kBar, false, kG, 0, false, false}}))
        << Describe(Items(2));
}

// Shifts that cannot be done change nothing, byte for byte.
TEST_F(BarlineShiftTest, RefusedShiftsChangeNothing)
{
    N(1, 0, kHalfCode, kG);
    N(1, 2048, kHalfCode, kA);
    N(2, 0, kWholeCode, kG);
    SetLength(3, 4080);
    N(3, 0, kHalfCode, kG);
    SetLength(4, 0xFFE0 - 512);
    struct Refusal
    {
        const char* name;
        std::function<int()> shift;
    };
    const Refusal cases[] = {
        {"a part of 16 ticks", [&] { return ShiftBarlinesLeft(view, 1, 2, 2032); }},
        {"a part that is no single value", [&] { return ShiftBarlinesLeft(view, 1, 2, 2016); }},
        {"a length off the grid", [&] { return ShiftBarlinesRight(view, 2, 3, 1024); }},
        {"an amount larger than the measure",
         [&] {
             gShiftBarlines = ShiftBarlinesSettings{2, 2, 5120};
             return ApplyShiftBarlines(view);
         }},
        {"a left amount larger than the measure",
         [&] {
             gShiftBarlines = ShiftBarlinesSettings{2, 2, -5120};
             return ApplyShiftBarlines(view);
         }},
        {"no barline before the first measure", [&] { return ShiftBarlinesLeft(view, 0, 1, 1024); }},
        {"a measure grown past the longest",
         [&] { return ShiftBarlinesRight(view, 4, 5, 1024); }},
    };
    for (const Refusal& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = PoolBytes(*document->pool);
        EXPECT_EQ(c.shift(), 0);
        EXPECT_EQ(FirstDifference(PoolBytes(*document->pool), bytes), -1);
        EXPECT_TRUE(gBarlineEvents.empty());
    }
}

// One undo step puts the pool back byte for byte.
TEST_F(BarlineShiftTest, UndoRestoresThePool)
{
    N(1, 0, kHalfCode, kG);
    N(1, 2048, kHalfCode, kA, AC::Sharp);
    N(2, 0, kWholeCode, kA);
    SetClef(1, 2, ClefCode::Bass);
    SetLength(3, 1024);
    N(3, 0, kQuarterCode, kG);
    N(4, 0, kWholeCode, kF);
    SetViewLocation(view, 1, 2);
    LayoutSystemMeasures(view);
    // The next step's snapshot starts from the laid-out score.
    ScoreDocument::ClearUndoHistory(document);
    // The drop at tick 1024 of measure 2 as the view stands there now.
    const auto drop = [&] {
        SetViewLocation(view, 1, 2);
        const ColumnRecord* two = ColumnRecordOf(2);
        if (!two)
            return -1;
        const int x =
            view->location.system->x + two->tickOriginX + Cell(1, 2)->column->TickToX(1024);
        return MoveBarlineToX(view, 2, x, 1);
    };
    struct Edit
    {
        const char* name;
        std::function<int()> run;
    };
    const Edit edits[] = {
        {"a left shift", [&] { return ShiftBarlinesLeft(view, 1, 2, 1024); }},
        {"a right shift", [&] { return ShiftBarlinesRight(view, 1, 2, 1024); }},
        {"a measure given away", [&] { return ShiftBarlinesRight(view, 2, 3, 1024); }},
        {"the settings to the end",
         [&] {
             gShiftBarlines = ShiftBarlinesSettings{2, 3, -1024};
             return ApplyShiftBarlines(view);
         }},
        {"a drop", drop},
    };
    for (const Edit& e : edits)
    {
        SCOPED_TRACE(e.name);
        const int count = document->measureCount;
        const std::vector<std::uint8_t> before = PoolBytes(*document->pool);
        ASSERT_EQ(e.run(), 1);
        ASSERT_NE(FirstDifference(PoolBytes(*document->pool), before), -1);
        Undo(document, view, false);
        EXPECT_EQ(FirstDifference(PoolBytes(*document->pool), before), -1);
        EXPECT_EQ(document->measureCount, count);
    }
}

// Insert Barline with the "Both repeats" barline type: the click inside
// measure 2 cuts it there, the new measure 3 takes the rest with both
// barline nibbles 7, repeat count 1 and its number hidden; one undo puts
// the pool back.
TEST_F(BarlineShiftTest, InsertBarlineSplitsTheMeasureAtTheClick)
{
    for (int beat = 0; beat < 4; ++beat)
        N(2, beat * 1024, kQuarterCode, beat % 2 ? kG : kA);
    N(3, 0, kWholeCode, kF);
    SetViewLocation(view, 1, 2);
    LayoutSystemMeasures(view);
    const ColumnRecord* record = ColumnRecordOf(2);
    ASSERT_NE(record, nullptr);
    // The next step's snapshot starts from the laid-out score.
    ScoreDocument::ClearUndoHistory(document);
    const std::vector<std::uint8_t> before = PoolBytes(*document->pool);
    const int count = document->measureCount;
    const int lastOfSystem = view->location.system->lastMeasure;
    const std::uint8_t savedType = gBLTool.selected;
    gBLTool.selected = 7;
    view->insertionPoint.x =
        view->location.system->x + record->tickOriginX + Cell(1, 2)->column->TickToX(2048);
    const int inserted = InsertBarlineAtClick(view);
    gBLTool.selected = savedType;
    ASSERT_EQ(inserted, 1);
    EXPECT_EQ(document->measureCount, count + 1);
    EXPECT_EQ(document->firstPage.firstSystem->lastMeasure, lastOfSystem + 1);
    EXPECT_EQ(Length(2), 2048);
    EXPECT_EQ(Length(3), 2048);
    MeasureColumn* added = Cell(1, 3)->column;
    EXPECT_EQ(added->barlineByte, 0x77);
    EXPECT_EQ(added->repeatCount, 1);
    EXPECT_EQ(added->lockByte & 1, 1) << "the new measure's number is hidden";
    EXPECT_EQ(Items(2).size(), 2u) << Describe(Items(2));
    EXPECT_EQ(Items(3), (std::vector<Item>{{0, 1024, false, kA, 0, false, false},
                                           {1024, 1024, false, kG, 0, false, false}}))
        << Describe(Items(3));
    EXPECT_EQ(Items(4), (std::vector<Item>{{0, kBar, false, kF, 0, false, false}}));
    Undo(document, view, false);
    EXPECT_EQ(FirstDifference(PoolBytes(*document->pool), before), -1);
}

// The Move Barline drop: the opening barline of measure 3 dropped on the
// third beat's second half of measure 2 cuts the half notes there into two
// tied quarters, and measure 3 opens with the second ones. Drops at the
// edges beep and change nothing.
TEST_F(BarlineShiftTest, AMoveBarlineDropShiftsThroughAHalfNote)
{
    N(2, 0, kHalfCode, kG);
    N(2, 2048, kHalfCode, kA);
    N(2, 0, kHalfCode, kG, AC::None, 2);
    N(2, 2048, kHalfCode, kF, AC::None, 2);
    N(3, 0, kWholeCode, kG);
    SetViewLocation(view, 1, 2);
    LayoutSystemMeasures(view);
    const ColumnRecord* two = ColumnRecordOf(2);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(ColumnRecordOf(3), nullptr);
    const int origin = view->location.system->x + two->tickOriginX;
    const auto xOf = [&](int tick) { return origin + Cell(1, 2)->column->TickToX(tick); };
    win::test::TakeBeeps();
    struct Refusal
    {
        const char* name;
        int measure;
        int x;
        int direction;
    };
    const Refusal refusals[] = {
        {"left of the measure's notes", 3, origin - 200, -1},
        {"the first barline of the score", 1, xOf(1024), -1},
        {"past the next barline", 2, view->location.system->x + two->startX + two->width + 50, 1},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.name);
        const std::vector<std::uint8_t> bytes = PoolBytes(*document->pool);
        EXPECT_EQ(MoveBarlineToX(view, r.measure, r.x, r.direction), 0);
        EXPECT_EQ(win::test::TakeBeeps(), std::vector<win::UINT>{win::MB_ICONHAND});
        EXPECT_EQ(FirstDifference(PoolBytes(*document->pool), bytes), -1);
    }

    ASSERT_EQ(MoveBarlineToX(view, 3, xOf(3072), -1), 1);
    EXPECT_EQ(Length(2), 3072);
    EXPECT_EQ(Length(3), kBar + 1024);
    for (int staff = 1; staff <= 2; ++staff)
    {
        SCOPED_TRACE(staff);
        const int position = staff == 1 ? kA : kF;
        EXPECT_EQ(Items(2, staff), (std::vector<Item>{{0, 2048, false, kG, 0, false, false},
                                                      {2048, 1024, false, position, 0, true, false}}))
            << Describe(Items(2, staff));
        const std::vector<Item> three = Items(3, staff);
        ASSERT_FALSE(three.empty());
        EXPECT_EQ(three[0], (Item{0, 1024, false, position, 0, false, true}));
    }
    EXPECT_EQ(view->location.measureIndex, 2) << "the view stays where it stood";
}

// The two tools of the Barline palette: Insert Barline arms kind 62 with
// its own cursor, Move Barline (also through the Insert button's handler
// while Move Barline is the selected button) with the arrow; an event with
// nothing armed arms again; in scroll view a click inserts nothing.
TEST_F(BarlineShiftTest, TheBarlineToolsArmTheirCursors)
{
    OpenViewList open;
    open.Open(view);
    const win::HCURSOR savedCursor = gInsertBarlineCursor;
    const std::uint8_t savedButton = gBTool.selected;
    gInsertBarlineCursor = reinterpret_cast<win::HCURSOR>(std::uintptr_t{0x613});
    ToolRecord insert{};
    insert.stringId = 1313;
    ToolRecord move{};
    move.index = 1;
    move.stringId = 1314;
    struct Case
    {
        const char* name;
        ToolHandler handler;
        const ToolRecord* record;
        int selected;
        win::HCURSOR cursor;
        int flags;
    };
    const Case cases[] = {
        {"Insert Barline", InsertBarlineToolHandler, &insert, kInsertBarlineButton,
         gInsertBarlineCursor, 6},
        {"Move Barline", MoveBarlineToolHandler, &move, kMoveBarlineButton, ArrowCursor(), 1},
        {"Insert's handler with Move selected", InsertBarlineToolHandler, &insert,
         kMoveBarlineButton, ArrowCursor(), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gBTool.selected = static_cast<std::uint8_t>(c.selected);
        c.handler(view, kToolPicked, c.record, nullptr, 0, 0, 0);
        EXPECT_EQ(view->toolArmed, 1);
        EXPECT_EQ(view->toolKind, 62);
        EXPECT_EQ(view->toolFlags, c.flags);
        EXPECT_EQ(view->cursor, c.cursor);
        c.handler(view, kToolDropped, c.record, nullptr, 0, 0, 0);
        EXPECT_EQ(view->toolArmed, 0);
        c.handler(view, kToolEvent, c.record, nullptr, win::WM_MOUSEMOVE, 0, 0);
        EXPECT_EQ(view->toolArmed, 1) << "an event with nothing armed arms the tool";
        EXPECT_EQ(view->toolFlags, c.flags);
        DeactivateTool();
    }

    gBTool.selected = kInsertBarlineButton;
    N(2, 0, kWholeCode, kG);
    SetViewLocation(view, 1, 2);
    view->scrollView = 1;
    const std::vector<std::uint8_t> bytes = PoolBytes(*document->pool);
    EXPECT_EQ(InsertBarlineToolHandler(view, kToolEvent, &insert, nullptr, win::WM_LBUTTONDOWN, 0,
                                       win::MAKELPARAM(300, 200)),
              1);
    EXPECT_EQ(FirstDifference(PoolBytes(*document->pool), bytes), -1);
    view->scrollView = 0;
    DeactivateTool();
    gBTool.selected = savedButton;
    gInsertBarlineCursor = savedCursor;
}

// One arrow step of a dialog's up-down, as its parent hears it.
void Spin(win::HWND dialog, int upDown, int request)
{
    win::SendMessage(dialog, win::WM_VSCROLL, static_cast<win::WPARAM>(request),
                     reinterpret_cast<win::LPARAM>(win::GetDlgItem(dialog, upDown)));
}

// A click on a dialog button, handled before the next step runs.
dialog_script::Step ClickOn(int id)
{
    return [id](win::HWND dialog) {
        win::SendMessage(win::GetDlgItem(dialog, id), win::BM_CLICK, 0, 0);
    };
}

// The Shift Barlines dialog: its range texts are set as it opens, the
// typed amount is bounded by the measure, an amount below 128 cancels,
// and the direction comes from the radio buttons, not the sign.
TEST_F(BarlineShiftTest, TheShiftBarlinesDialogBoundsItsFields)
{
    N(1, 0, kWholeCode, kG);
    for (int beat = 0; beat < 4; ++beat)
        N(2, beat * 1024, kQuarterCode, kA);
    SetViewLocation(view, 1, 2);
    std::string through;
    bool amountKept = false;
    bool stillOpen = false;
    bool throughRefused = false;
    int spunAmount = 0;
    bool plusPicked = false;
    dialog_script::RunWhenTheDialogOpens(
        {[&](win::HWND dialog) {
             char text[64] = {};
             win::GetDlgItemText(dialog, IDC_SHIFT_BARLINES_THROUGH_BAR, text, sizeof text);
             through = text;
         },
         // The arrows keep the amount within the measure, less 128 ticks;
         // spinning the bar count picks its range.
         dialog_script::TypeInto(IDC_SHIFT_BARLINES_AMOUNT_TICKS, "3968"),
         [&](win::HWND dialog) {
             Spin(dialog, IDC_SHIFT_BARLINES_AMOUNT_TICKS_SPIN, win::SB_LINEUP);
             spunAmount = static_cast<int>(
                 win::GetDlgItemInt(dialog, IDC_SHIFT_BARLINES_AMOUNT_TICKS, nullptr, win::TRUE));
             Spin(dialog, IDC_SHIFT_BARLINES_EDIT3356_SPIN, win::SB_LINEUP);
             plusPicked = win::IsDlgButtonChecked(dialog, IDC_SHIFT_BARLINES_THIS_BAR_PLUS) ==
                              win::BST_CHECKED &&
                          win::GetDlgItemInt(dialog, IDC_SHIFT_BARLINES_EDIT3356, nullptr,
                                             win::TRUE) == 1;
         },
         dialog_script::TypeInto(IDC_SHIFT_BARLINES_AMOUNT_TICKS, "5000"), ClickOn(win::IDOK),
         [&](win::HWND dialog) {
             stillOpen = win::IsWindow(dialog) != win::FALSE;
             amountKept = win::GetDlgItemInt(dialog, IDC_SHIFT_BARLINES_AMOUNT_TICKS, nullptr,
                                             win::TRUE) == 5000;
         },
         dialog_script::TypeInto(IDC_SHIFT_BARLINES_AMOUNT_TICKS, "-1024"),
         ClickOn(IDC_SHIFT_BARLINES_RIGHT),
         // Through bar runs from the bar after the start.
         dialog_script::TypeInto(IDC_SHIFT_BARLINES_EDIT3353, "2"), ClickOn(win::IDOK),
         [&](win::HWND dialog) { throughRefused = win::IsWindow(dialog) != win::FALSE; },
         dialog_script::TypeInto(IDC_SHIFT_BARLINES_EDIT3353, "3"), ClickOn(win::IDOK)});
    EXPECT_EQ(RunShiftBarlinesDialog(view, 2), 1);
    EXPECT_EQ(through, "Through bar:");
    EXPECT_TRUE(stillOpen && amountKept) << "an amount beyond the measure keeps the dialog open";
    EXPECT_EQ(gShiftBarlines.startMeasure, 2);
    EXPECT_TRUE(throughRefused);
    EXPECT_EQ(spunAmount, 3968) << "the arrows stop at the measure's length less 128";
    EXPECT_TRUE(plusPicked);
    EXPECT_EQ(gShiftBarlines.endMeasure, 3) << "typing the bar selects Through bar";
    EXPECT_EQ(gShiftBarlines.amount, 1024) << "Right, whatever the sign typed";
    EXPECT_EQ(Length(1), kBar + 1024);
    EXPECT_EQ(Length(2), kBar);
    EXPECT_EQ(Length(3), kBar - 1024);

    const std::vector<std::uint8_t> bytes = PoolBytes(*document->pool);
    dialog_script::RunWhenTheDialogOpens(
        {dialog_script::TypeInto(IDC_SHIFT_BARLINES_AMOUNT_TICKS, "96"), ClickOn(win::IDOK)});
    EXPECT_EQ(RunShiftBarlinesDialog(view, 2), 0) << "below 128 cancels";
    EXPECT_EQ(FirstDifference(PoolBytes(*document->pool), bytes), -1);
}
} // namespace
