/*
 * Checks how a measure's spacing is worked out from its notes, and how positions are read back
 * from it. Tests put notes into the voice lists of measure 1, then call `ProportionalSpacing`,
 * which builds segments and counts notes, or `RespaceMeasureColumn`, which also decides whether
 * the result replaces the old list. The return code, the list, the width and the default rate are
 * compared together, since a single uniform rate is stored as the default rate with an empty list.
 * The looped tests rebuild the fixture for each row, because notes are only ever added.
 */
#include "model/DocumentSettings.h"
#include "model/ObjectList.h"
#include "notes/NoteObject.h"
#include "render/MeasureSpacing.h"
#include "render/ProportionalSpacing.h"
#include "render/SpacingSegments.h"
#include "tests/model/ModelFixture.h"
#include "tests/model/PoolBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace spacing_respace_test
{

namespace
{

struct Seg
{
    int start;
    int length;
    int rate;
    bool operator==(const Seg&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seg& s)
{
    return out << "{" << s.start << ", " << s.length << ", " << s.rate << "}";
}

// Describes one note to add to measure 1. Entries with the same staff, voice and tick form one
// chord, which the spacing counts once.
struct Chord
{
    int staff;
    int voice;
    int tick;
    int code;
    bool grace = false;
    bool triplet = false;
};

// Duration codes and their rates: 3584 - 256 * code.
constexpr int kSixteenth = 8;
// Rate 1024, so a quarter of 1024 ticks is 256 units wide by itself.
constexpr int kQuarter = 10;
// Rate 768: twice the ticks of a quarter, but only 384 units.
constexpr int kHalf = 11;

} // namespace

// Sets up measure 1 with 4096 ticks, the default rate and a matching width. Several tests call
// `SetUp` and `TearDown` themselves for each row, on top of the calls gtest makes around the test
// body, so both must bear being run twice in a row.
class RespaceTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        for (int m = 0; m < kMeasures; ++m)
            columns[m]->index = static_cast<std::uint16_t>(m);
        column = columns[1];
        column->length = 4096;
        column->defaultRate = MeasureColumn::kDefaultRate;
        // The width must be computed after length and default rate are set; respacing compares
        // against it and, without spreading, keeps it.
        UpdateMeasureWidth(column);
        document->settings.layoutFlags = 0;
    }

    // Appends a note at the end of its voice without sorting, so the entries of one voice must
    // come in tick order. The staff's cell is that of measure 1, the same measure as `column`. A
    // triplet note is marked as three in the time of two.
    void Add(const Chord& c)
    {
        StaffMeasure* cell = MeasureOf(c.staff, 1);
        ObjectList* list = cell->VoiceList(c.voice);
        ASSERT_NE(list, nullptr);
        auto* note = document->NewObject<NoteObject>();
        ASSERT_NE(note, nullptr);
        note->tick = static_cast<std::uint16_t>(c.tick);
        note->durationCode = static_cast<std::uint8_t>(c.code);
        note->grace = c.grace ? 1 : 0;
        if (c.triplet)
        {
            note->tupletKind = 2;
            note->tupletActual = 3;
            note->tupletNormal = 2;
        }
        // The list object is itself the first link of the chain, so an empty voice needs no
        // special case: the note is hung directly behind the head.
        ScoreObject* last = list;
        while (last->next)
            last = last->next;
        last->next = note;
        note->previous = last;
    }

    void AddAll(const std::vector<Chord>& chords)
    {
        for (const Chord& c : chords)
            Add(c);
    }

    std::vector<Seg> List() const
    {
        std::vector<Seg> out;
        for (const SpacingSegment* s = column->spacing; s; s = s->next)
            out.push_back({s->start, s->length, s->rate});
        return out;
    }

  public:
    using ModelFixture::view;
    // Public, like `view`, because the lambdas in `BeatToXFollowsEveryChange` reach both through a
    // `RespaceTest*`. A test body is a derived class, and C++ does not let it use protected
    // members through a pointer to the base.
    MeasureColumn* column = nullptr;
};

// Each voice is filled up with rests to the end of the measure, and where voices overlap the
// larger rate wins, so the whole rests of empty voices at 512 vanish under shorter notes. A length
// that is no plain note value takes the code of the next shorter one: a triplet eighth of 341
// ticks counts as 256 ticks, code 8, rate 1536, and the remaining 3073 ticks as a half, rate 768.
TEST_F(RespaceTest, ProportionalSpacingFollowsTheDurations)
{
    struct Case
    {
        const char* name;
        std::vector<Chord> chords;
        int end;
        std::vector<Seg> segments;
        std::vector<std::pair<int, int>> notes; // code, chords counted
    };
    const Case cases[] = {
        {"empty measure: one rest over the whole", {}, 4096, {{0, 4096, 512}}, {{12, 5}}},
        {"four quarters, other voices empty",
         {{1, 0, 0, kQuarter},
          {1, 0, 1024, kQuarter},
          {1, 0, 2048, kQuarter},
          {1, 0, 3072, kQuarter}},
         4096,
         {{0, 4096, 1024}},
         {{kQuarter, 4}, {12, 3}}},
        {"a chord counts once",
         {{1, 0, 0, kHalf}, {1, 0, 0, kHalf}, {1, 0, 2048, kHalf}},
         4096,
         {{0, 4096, 768}},
         {{kHalf, 2}, {12, 3}}},
        {"overlapping voices take the larger rate",
         {{1, 0, 0, kHalf}, {2, 1, 0, kQuarter}, {2, 1, 1024, kQuarter}},
         4096,
         {{0, 2048, 1024}, {2048, 2048, 768}},
         {{kHalf, 4}, {kQuarter, 2}, {12, 2}}},
        {"grace note: 128 ticks at code 7, then the rest of the voice",
         {{1, 0, 0, 9, true}, {1, 0, 128, kQuarter}},
         4096,
         {{0, 128, 1792}, {128, 1024, 1024}, {1152, 2944, 768}},
         {{7, 1}, {kQuarter, 1}, {kHalf, 2}, {12, 3}}},
        {"triplet eighths take the code of their length",
         {{1, 0, 0, 9, false, true}, {1, 0, 341, 9, false, true}, {1, 0, 682, 9, false, true}},
         4096,
         {{0, 1023, 1536}, {1023, 3073, 768}},
         {{kSixteenth, 3}, {kHalf, 2}, {12, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts the row with empty voices and no segments; otherwise the notes of the row before
        // would still be counted.
        SetUp();
        AddAll(c.chords);
        DurationHistogram histogram;
        EXPECT_EQ(ProportionalSpacing(column, &histogram), c.end);
        EXPECT_EQ(List(), c.segments);
        for (const auto& [code, count] : c.notes)
        {
            SCOPED_TRACE(code);
            EXPECT_EQ(histogram.entries[code].notes, static_cast<std::uint32_t>(count));
        }
        TearDown();
    }
}

// Bad duration codes fail the spacing; respacing then keeps the old list.
TEST_F(RespaceTest, BadDurationCodeKeepsTheOldSpacing)
{
    const SpacingSegment old{0, 1024, 1024, 4096, nullptr};
    for (int code : {0, 14, 15})
    {
        SCOPED_TRACE(code);
        SetUp();
        InsertSpacingSegmentMax(column, &old);
        UpdateMeasureWidth(column);
        const std::vector<Seg> before = List();
        const int width = column->width;
        AddAll({{1, 0, 0, kQuarter}, {1, 0, 1024, code}});
        DurationHistogram histogram;
        // The old list is taken off the column for the direct call, which builds its result in the
        // same field. Whatever the failed call left there is freed before the old list goes back;
        // putting it back first would lose those nodes.
        SpacingSegment* kept = column->spacing;
        column->spacing = nullptr;
        EXPECT_EQ(ProportionalSpacing(column, &histogram), 0);
        FreeNodeChain(&column->spacing, document);
        column->spacing = kept;
        EXPECT_EQ(RespaceMeasureColumn(column, view.get(), 1), kRespaceUnchanged);
        EXPECT_EQ(List(), before);
        EXPECT_EQ(column->width, width);
        TearDown();
    }
}

// In the last row the segments cover the whole measure, so the width is 384 + 512 = 896 while the
// default rate stays 2816 without any effect on it. An empty measure ends up uniform at its old
// width, so nothing changes in either style.
TEST_F(RespaceTest, RespacingInEitherStyle)
{
    struct Case
    {
        const char* name;
        std::uint16_t flags;
        std::vector<Chord> chords;
        int result;
        std::vector<Seg> segments; // empty: uniform spacing
        int width;
        int defaultRate;
    };
    const Case cases[] = {
        {"empty measure, proportional", 0, {}, kRespaceUnchanged, {}, 2816, 2816},
        {"empty measure, engraver", kEngraverSpacing, {}, kRespaceUnchanged, {}, 2816, 2816},
        // One rate fills the old width: it becomes the default rate.
        {"only sixteenths, engraver: the width stays",
         kEngraverSpacing,
         {{1, 0, 0, kSixteenth},
          {1, 0, 256, kSixteenth},
          {1, 0, 512, kSixteenth},
          {1, 0, 768, kSixteenth},
          {1, 0, 1024, kSixteenth},
          {1, 0, 1280, kSixteenth},
          {1, 0, 1536, kSixteenth},
          {1, 0, 1792, kSixteenth},
          {1, 0, 2048, kSixteenth},
          {1, 0, 2304, kSixteenth},
          {1, 0, 2560, kSixteenth},
          {1, 0, 2816, kSixteenth},
          {1, 0, 3072, kSixteenth},
          {1, 0, 3328, kSixteenth},
          {1, 0, 3584, kSixteenth},
          {1, 0, 3840, kSixteenth}},
         kRespaceUnchanged,
         {},
         2816,
         2816},
        // 2048 * 768 / 4096 + 2048 * 1024 / 4096; the change is spread.
        {"half and two quarters, spreading",
         kSpreadSpaceChanges,
         {{1, 0, 0, kHalf}, {1, 0, 2048, kQuarter}, {1, 0, 3072, kQuarter}},
         kRespaceSpread,
         {{0, 2048, 768}, {2048, 2048, 1024}},
         896,
         2816},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        document->settings.layoutFlags = c.flags;
        AddAll(c.chords);
        EXPECT_EQ(RespaceMeasureColumn(column, view.get(), 1), c.result);
        EXPECT_EQ(List(), c.segments);
        EXPECT_EQ(column->width, c.width);
        EXPECT_EQ(column->defaultRate, c.defaultRate);
        // A second respacing finds nothing to change.
        EXPECT_EQ(RespaceMeasureColumn(column, view.get(), 1), kRespaceUnchanged);
        EXPECT_EQ(List(), c.segments);
        TearDown();
    }
}

// A list worked out by respacing is handed over in pool nodes (also from
// inside another scratch scope); one that comes out the same leaves the
// old nodes and the pool as they were.
TEST_F(RespaceTest, RespacedListsLieInThePoolAndAnUnchangedOneKeepsTheOld)
{
    for (bool nested : {false, true})
    {
        SCOPED_TRACE(nested ? "inside another scope" : "alone");
        SetUp();
        document->settings.layoutFlags = kSpreadSpaceChanges;
        AddAll({{1, 0, 0, kHalf}, {1, 0, 2048, kQuarter}, {1, 0, 3072, kQuarter}});
        {
            std::unique_ptr<ScratchSegments> outer;
            if (nested)
                outer = std::make_unique<ScratchSegments>();
            EXPECT_EQ(RespaceMeasureColumn(column, view.get(), 1), kRespaceSpread);
        }
        std::vector<const SpacingSegment*> nodes;
        for (const SpacingSegment* s = column->spacing; s; s = s->next)
        {
            EXPECT_TRUE(pool->Owns(s));
            EXPECT_FALSE(ScratchSegments::Holds(s));
            nodes.push_back(s);
        }
        ASSERT_EQ(nodes.size(), 2u);
        const std::vector<Seg> list = List();
        // The snapshot covers the whole pool, so the second call may not even free the list and
        // rebuild an equal one; the comparison of node addresses shows the same for the list.
        const std::vector<std::uint8_t> bytes = PoolBytes(*pool);
        EXPECT_EQ(RespaceMeasureColumn(column, view.get(), 1), kRespaceUnchanged);
        std::vector<const SpacingSegment*> after;
        for (const SpacingSegment* s = column->spacing; s; s = s->next)
            after.push_back(s);
        EXPECT_EQ(after, nodes);
        EXPECT_EQ(List(), list);
        EXPECT_EQ(FirstDifference(PoolBytes(*pool), bytes), -1);
        TearDown();
    }
}

// Without spreading, the measure keeps its width and the space moves
// inside it: the longer note still gets less per tick than the shorter.
TEST_F(RespaceTest, WithoutSpreadingTheWidthIsKept)
{
    AddAll({{1, 0, 0, kHalf}, {1, 0, 2048, kQuarter}, {1, 0, 3072, kQuarter}});
    EXPECT_EQ(RespaceMeasureColumn(column, view.get(), 1), kRespaceChanged);
    EXPECT_LE(std::abs(column->width - 2816), 2);
    const std::vector<Seg> list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].start, 0);
    EXPECT_EQ(list[1].start, 2048);
    EXPECT_LT(list[0].rate, list[1].rate);
}

// A half note faces eight sixteenths on the same number of ticks. The sixteenths must get more
// room per tick than the half, while the measure stays close to its old width.
TEST_F(RespaceTest, EngraverFitWidensShortNotesInACrowdedMeasure)
{
    document->settings.layoutFlags = kEngraverSpacing | kSpreadSpaceChanges;
    std::vector<Chord> chords{{1, 0, 0, kHalf}};
    for (int t = 2048; t < 4096; t += 256)
        chords.push_back({1, 0, t, kSixteenth});
    AddAll(chords);
    EXPECT_NE(RespaceMeasureColumn(column, view.get(), 1), kRespaceUnchanged);
    // The eighth-note's rate: 8 sixteenths share 2048 ticks, each gets at
    // least the half note's room per tick.
    const std::vector<Seg> list = List();
    ASSERT_FALSE(list.empty());
    // A stretch whose rate equals the default rate has no segment of its own, so both rates start
    // from the default and are replaced only where the list names one.
    int sixteenthRate = column->defaultRate;
    int halfRate = column->defaultRate;
    for (const Seg& s : list)
        (s.start == 0 ? halfRate : sixteenthRate) = s.rate;
    EXPECT_GT(sixteenthRate, halfRate);
    EXPECT_NEAR(column->width, 2816, 16);
}

// The call returns `kRespaceChanged` for a locked column although list and width stay as they
// were, so the return code alone does not tell that anything moved.
TEST_F(RespaceTest, LockedColumnIsLeftAlone)
{
    column->lockByte |= MeasureColumn::kLocked;
    AddAll({{1, 0, 0, kHalf}, {1, 0, 2048, kHalf}});
    EXPECT_EQ(RespaceMeasureColumn(column, view.get(), 1), kRespaceChanged);
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(column->width, 2816);
}

// A column of length 0 must not divide by its length anywhere.
TEST_F(RespaceTest, ZeroLengthColumn)
{
    for (std::uint16_t flags : {std::uint16_t{0}, kEngraverSpacing})
        for (bool withNote : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "flags " << flags << " note " << withNote);
            SetUp();
            document->settings.layoutFlags = flags;
            column->length = 0;
            // Recomputed after the length is cleared, so that the column enters the call with
            // width 0, not with the 2816 from `SetUp`.
            UpdateMeasureWidth(column);
            if (withNote)
                Add({1, 0, 0, kQuarter});
            // The result is not checked; what counts is that the call returns and leaves a column
            // of width 0 with its default rate and no segments.
            RespaceMeasureColumn(column, view.get(), 1);
            EXPECT_EQ(column->width, 0);
            EXPECT_TRUE(List().empty());
            EXPECT_EQ(column->defaultRate, MeasureColumn::kDefaultRate);
            EXPECT_EQ(BeatToX(column, 0), 0);
            TearDown();
        }
}

// Two rates agree over `n` ticks while the difference hardly shows in the width. The rows sit on
// both sides of a limit of 256 for difference times ticks: 1 * 255 agrees and 1 * 256 does not, 88
// * 2 = 176 agrees and 88 * 3 = 264 does not. Over 0 ticks different rates agree too.
TEST(RateAgreement, LowBitsDoNotCount)
{
    struct Case
    {
        int a;
        int b;
        int n;
        bool agree;
    };
    const Case cases[] = {
        {1024, 1024, 4096, true}, {1024, 1025, 255, true}, {1024, 1025, 256, false},
        {2816, 2817, 0, true},    {512, 600, 2, true},     {512, 600, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.n);
        EXPECT_EQ(RatesAgreeCoarsely(c.a, c.b, c.n), c.agree);
    }
}

// BeatToX answers a repeated question from its cache, and never an old
// answer once the spacing changed.
TEST_F(RespaceTest, BeatToXFollowsEveryChange)
{
    MeasureColumn* other = columns[2];
    other->length = 4096;
    other->defaultRate = 4096;
    struct Step
    {
        const char* name;
        std::function<void(RespaceTest*)> change;
        int x; // of tick 2048
    };
    // Tick 2048 with the segment inserted: 1024 ticks at 2816 give 704 and 1024 at 4096 give 1024.
    // Asking for twice the current width doubles both rates, giving 1408 + 2048. Once the length
    // is 2048 the tick lies at the end, and the answer is 0.
    const Step steps[] = {
        {"default spacing", [](RespaceTest*) {}, 1408},
        {"default rate set directly", [](RespaceTest* t) { t->column->defaultRate = 4096; }, 2048},
        {"segment inserted",
         [](RespaceTest* t)
         {
             t->column->defaultRate = 2816;
             const SpacingSegment s{0, 1024, 2048, 4096, nullptr};
             InsertSpacingSegmentMax(t->column, &s);
         },
         704 + 1024},
        {"segment rates scaled by a width",
         [](RespaceTest* t) { SetMeasureWidth(t->column, t->view.get(), 2 * t->column->width, 0); },
         1408 + 2048},
        {"length shortened", [](RespaceTest* t) { t->column->length = 2048; }, 0},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        s.change(this);
        // Asked twice in a row, the second answer may come from the cache. Asking about another
        // column in between then checks that the two are not mixed up.
        EXPECT_EQ(BeatToX(column, 2048), s.x);
        EXPECT_EQ(BeatToX(column, 2048), s.x);
        EXPECT_EQ(BeatToX(other, 2048), 2048);
        EXPECT_EQ(BeatToX(column, 2048), s.x);
    }
    // Positions exist only for ticks below the length: 4095 is the last one with its own position,
    // and 4096 gives 0, the same as the start.
    EXPECT_EQ(BeatToX(other, 0), 0);
    EXPECT_EQ(BeatToX(other, 4096), 0);
    EXPECT_EQ(BeatToX(other, 4095), 4095);
}

} // namespace spacing_respace_test
