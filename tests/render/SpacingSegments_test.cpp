/*
 * Checks the integer arithmetic that turns spacing rates into measure widths, and the routines
 * that edit a column's segment list. A rate is units per 4096 ticks, and ticks inside no segment
 * take the column's default rate. The fixture works on `columns[1]`: a test writes a list with
 * `SetList`, calls the routine, then compares `List()`, width and default rate with values worked
 * out through `Part`. Table rows share that one column, so a loop must set again whatever the row
 * before it changed. Later tests cover the fitting of rates to note durations and the room
 * barlines take.
 */
#include "model/ScoreSystem.h"
#include "render/BarlineWidths.h"
#include "render/MeasureSpacing.h"
#include "render/SpacingSegments.h"
#include "tests/model/ModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace
{

// Holds a segment's three values as `int`, so a whole list can be compared with one `EXPECT_EQ` on
// vectors. The node's first field and its `next` pointer take no part in the comparison.
struct Seg
{
    int start;
    int length;
    int rate;
    bool operator==(const Seg&) const = default;
};

// gtest prints failed comparisons through this operator. It has to stay in the namespace of `Seg`,
// or argument-dependent lookup no longer finds it.
std::ostream& operator<<(std::ostream& out, const Seg& s)
{
    return out << "{" << s.start << ", " << s.length << ", " << s.rate << "}";
}

// Width of a stretch, rounded down: 3072 ticks at 2816 give 2112. Rounding is done per stretch, so
// several parts can add up to less than one part over the same ticks; an expected width must be
// split the way the list is.
int Part(int ticks, int rate)
{
    return ticks * rate >> 12;
}

} // namespace

class SpacingTest : public ModelFixture
{
  protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        column = columns[1];
        // Length and default rate are fixed so that the numbers in the tables hold. The width is
        // not set here; a test that needs a starting width sets its own.
        column->length = 4096;
        column->defaultRate = MeasureColumn::kDefaultRate;
    }

    // Replaces the list by `segs` exactly as given, neither sorted nor merged nor checked, which
    // is how overlapping and out-of-range lists get in. The width is not recomputed. `ASSERT_NE`
    // returns only from this helper, so after a failed allocation the test goes on with the nodes
    // linked so far.
    void SetList(const std::vector<Seg>& segs)
    {
        FreeNodeChain(&column->spacing, document);
        // `link` is the address of the pointer to fill next: the column's head at first, then the
        // last node's `next`. The first node thus needs no case of its own.
        SpacingSegment** link = &column->spacing;
        for (const Seg& s : segs)
        {
            SpacingSegment* node = AllocSpacingSegment(document);
            ASSERT_NE(node, nullptr);
            *node = SpacingSegment{0, static_cast<std::uint16_t>(s.start),
                                   static_cast<std::uint16_t>(s.length),
                                   static_cast<std::uint16_t>(s.rate), nullptr};
            *link = node;
            link = &node->next;
        }
    }

    std::vector<Seg> List() const
    {
        std::vector<Seg> out;
        for (const SpacingSegment* s = column->spacing; s; s = s->next)
            out.push_back({s->start, s->length, s->rate});
        return out;
    }

    MeasureColumn* column = nullptr;
};

// The list is tidied before the width is taken. Two touching segments at 4096 become one of 2048
// ticks, giving 2048 + 1408 = 3456. A segment that starts exactly at the column's length already
// counts as outside, and one overlap costs the whole list, not just the offending node.
TEST_F(SpacingTest, UpdateMeasureWidthNormalisesTheList)
{
    struct Case
    {
        const char* name;
        int length;
        std::vector<Seg> before;
        std::vector<Seg> after;
        int width;
    };
    const Case cases[] = {
        {"plain 4/4 measure", 4096, {}, {}, 2816},
        {"one segment at 1.0", 4096, {{1024, 1024, 4096}}, {{1024, 1024, 4096}}, 704 * 3 + 1024},
        {"touching equal rates merge",
         4096,
         {{0, 1024, 4096}, {1024, 1024, 4096}},
         {{0, 2048, 4096}},
         2048 + Part(2048, 2816)},
        {"default rate segment goes", 4096, {{0, 1024, 2816}}, {}, 2816},
        {"first segment at the length empties the list", 4096, {{4096, 16, 4096}}, {}, 2816},
        {"later segment past the length is cut",
         4096,
         {{0, 1024, 4096}, {4100, 32, 9000}},
         {{0, 1024, 4096}},
         1024 + Part(3072, 2816)},
        {"overlapping list is freed", 4096, {{0, 2048, 4096}, {1024, 1024, 8192}}, {}, 2816},
        {"column of length 0", 0, {{0, 16, 4096}}, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        column->length = static_cast<std::uint16_t>(c.length);
        SetList(c.before);
        EXPECT_EQ(UpdateMeasureWidth(column), c.width);
        EXPECT_EQ(column->width, c.width);
        EXPECT_EQ(List(), c.after);
    }
}

// Where old and new segments cover the same ticks the larger rate wins, so segments are cut at the
// edges of the overlap: 3500 over ticks 1024 to 3072 leaves the 3000 segment only its first 1024.
// Touching neighbours join while their rates differ by less than 16, and the joined segment keeps
// the earlier one's rate: 3000 and 3015 give 3000.
TEST_F(SpacingTest, InsertSpacingSegmentMaxKeepsTheLargerRate)
{
    struct Case
    {
        const char* name;
        std::vector<Seg> before;
        Seg added;
        std::vector<Seg> after;
    };
    const Case cases[] = {
        {"into an empty list", {}, {1024, 512, 3000}, {{1024, 512, 3000}}},
        {"shorter than two ticks is ignored", {{0, 512, 3000}}, {600, 1, 9000}, {{0, 512, 3000}}},
        {"same stretch takes the larger rate", {{0, 1024, 3000}}, {0, 1024, 2000}, {{0, 1024, 3000}}},
        {"same stretch, new rate larger", {{0, 1024, 3000}}, {0, 1024, 3500}, {{0, 1024, 3500}}},
        {"partial overlap splits",
         {{0, 2048, 3000}},
         {1024, 2048, 3500},
         {{0, 1024, 3000}, {1024, 2048, 3500}}},
        {"smaller rate inside a larger one vanishes", {{0, 2048, 3500}}, {1024, 512, 3000}, {{0, 2048, 3500}}},
        {"disjoint segments keep their order",
         {{2048, 512, 3000}},
         {0, 512, 3300},
         {{0, 512, 3300}, {2048, 512, 3000}}},
        {"close rates of touching neighbours merge", {{0, 1024, 3000}}, {1024, 1024, 3015}, {{0, 2048, 3000}}},
        {"rates 16 apart stay apart",
         {{0, 1024, 3000}},
         {1024, 1024, 3016},
         {{0, 1024, 3000}, {1024, 1024, 3016}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetList(c.before);
        // This node lives on the stack for one pass of the loop, so it must not itself end up in
        // the list that the next `SetList` frees.
        const SpacingSegment added{0, static_cast<std::uint16_t>(c.added.start),
                                   static_cast<std::uint16_t>(c.added.length),
                                   static_cast<std::uint16_t>(c.added.rate), nullptr};
        InsertSpacingSegmentMax(column, &added);
        EXPECT_EQ(List(), c.after);
    }
}

// Rates inside the stretch are multiplied by new width over old width, and ticks without a segment
// start from the default rate: 2816 * 2000 / 1000 = 5632. Results are held within the two rate
// limits; 60000 doubled would not even fit the 16-bit field. An old width of 31 is too small to
// scale by, and a stretch of one tick is ignored.
TEST_F(SpacingTest, MergeSpacingSegmentScalesTheStretch)
{
    struct Case
    {
        const char* name;
        std::vector<Seg> before;
        Seg stretch;
        int oldWidth;
        int newWidth;
        std::vector<Seg> after;
    };
    const Case cases[] = {
        {"doubling a whole empty measure", {}, {0, 4096, 0}, 1000, 2000, {{0, 4096, 5632}}},
        {"doubling the second beat", {}, {1024, 1024, 0}, 1000, 2000, {{1024, 1024, 5632}}},
        // 2916 * 3001 / 3000 truncates back to 2916: widening still adds 1.
        {"widening always grows", {{0, 1024, 2816 + 100}}, {0, 1024, 0}, 3000, 3001, {{0, 1024, 2917}}},
        {"rate clamped high", {{0, 1024, 60000}}, {0, 1024, 0}, 100, 200, {{0, 1024, kSpacingRateMax}}},
        {"rate clamped low", {{0, 1024, 5}}, {0, 1024, 0}, 1000, 100, {{0, 1024, kSpacingRateMin}}},
        {"small widths leave the rates", {{0, 1024, 4096}}, {0, 1024, 0}, 31, 200, {{0, 1024, 4096}}},
        {"too short a stretch is ignored", {{0, 1024, 4096}}, {0, 1, 0}, 100, 200, {{0, 1024, 4096}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetList(c.before);
        // The rate is passed as 0 because only start and length describe the stretch; the new
        // rates come from the list and the two widths.
        const SpacingSegment stretch{0, static_cast<std::uint16_t>(c.stretch.start),
                                     static_cast<std::uint16_t>(c.stretch.length), 0, nullptr};
        MergeSpacingSegment(column, &stretch, c.oldWidth, c.newWidth);
        EXPECT_EQ(List(), c.after);
        // Covered ticks are summed segment by segment and all the rest as a single part. `SetList`
        // leaves the width alone, so rows whose rates stay put also check that the call brings the
        // width up to date.
        int covered = 0;
        int expected = 0;
        for (const Seg& s : c.after)
        {
            covered += s.length;
            expected += Part(s.length, s.rate);
        }
        EXPECT_EQ(column->width, expected + Part(4096 - covered, 2816));
    }
}

// Default rate and segment rates are scaled by target over current width, each with its own lower
// limit. For target 3 and width 3136 the default becomes 2816 * 3 / 3136 = 2, while the segment's
// 4096 would become 3 and is raised to 8. The width is then taken from the new rates, so it need
// not equal the target: target 0 ends at width 1.
TEST_F(SpacingTest, SetMeasureWidthScalesRates)
{
    struct Case
    {
        const char* name;
        int length;
        int width;
        std::vector<Seg> before;
        int target;
        int rate;
        std::vector<Seg> after;
    };
    const Case cases[] = {
        {"doubling a plain measure", 4096, 2816, {}, 5632, 5632, {}},
        {"halving a plain measure", 4096, 2816, {}, 1408, 1408, {}},
        {"default rate never below 1", 4096, 2816, {}, 0, 1, {}},
        {"segment rates never below 8", 4096, 3136, {{1024, 1024, 4096}}, 3, 2, {{1024, 1024, 8}}},
        {"segments scale with the default", 4096, 3136, {{1024, 1024, 4096}}, 6272, 5632, {{1024, 1024, 8192}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        column->length = static_cast<std::uint16_t>(c.length);
        column->defaultRate = MeasureColumn::kDefaultRate;
        // The current width is the divisor of the scaling, so it has to match the row's list and
        // length: 3136 is 1024 for the segment plus 2112 for the other 3072 ticks.
        column->width = static_cast<std::uint16_t>(c.width);
        SetList(c.before);
        SetMeasureWidth(column, view.get(), c.target, 0);
        EXPECT_EQ(column->defaultRate, c.rate);
        EXPECT_EQ(List(), c.after);
        int covered = 0;
        int expected = 0;
        for (const Seg& s : c.after)
        {
            covered += s.length;
            expected += Part(s.length, s.rate);
        }
        EXPECT_EQ(column->width, expected + Part(c.length - covered, c.rate));
    }
}

// A width of 0 cannot serve as divisor, so the column is first reset, which drops its segments and
// its extra measures and gives it the width 2816. The segment of this test is therefore gone
// rather than scaled.
TEST_F(SpacingTest, ZeroWidthColumnIsResetBeforeScaling)
{
    column->defaultRate = 2000;
    column->width = 0;
    column->extraMeasures = 3;
    SetList({{0, 1024, 4096}});
    SetMeasureWidth(column, view.get(), 2816, 0);
    EXPECT_EQ(column->spacing, nullptr);
    EXPECT_EQ(column->extraMeasures, 0);
    // Scaled from the rate before the reset and the width the reset gave.
    EXPECT_EQ(column->defaultRate, 2816 * 2000 / 2816);
    EXPECT_EQ(column->width, Part(4096, 2000));
}

// With no ticks there is no rate that could reach a width, so the target of 500 is dropped and the
// default rate stays. `UniformRate` hands back its third argument in that case, and the start
// ratio must still be finite and above 0 for callers that divide by it or multiply with it.
TEST_F(SpacingTest, ZeroLengthColumnNeverDividesByZero)
{
    column->length = 0;
    column->width = 0;
    SetList({{0, 64, 4096}});
    SetMeasureWidth(column, view.get(), 500, 0);
    EXPECT_EQ(column->width, 0);
    EXPECT_EQ(column->defaultRate, MeasureColumn::kDefaultRate);
    EXPECT_EQ(column->spacing, nullptr);
    EXPECT_EQ(UniformRate(2816, 0, 2000), 2000);
    EXPECT_TRUE(std::isfinite(SpacingStartRatio(0, 0)));
    EXPECT_GT(SpacingStartRatio(0, 0), 0.0);
    EXPECT_EQ(ChangeMeasureWidth(column, view.get(), 100, 0), 0);
    EXPECT_EQ(column->width, 0);
}

// Rates are whole numbers, so the check brackets the width: the rate found must not overshoot it,
// and the next higher rate must reach it. For 512 ticks the width is 375, which a rate of 3000
// gives exactly.
TEST_F(SpacingTest, UniformRateKeepsTheWidth)
{
    for (int length : {4096, 3072, 1536, 512})
    {
        SCOPED_TRACE(length);
        const int width = Part(length, 3000);
        const std::uint16_t rate = UniformRate(width, length, 0);
        EXPECT_LE(Part(length, rate), width);
        EXPECT_GE(Part(length, rate + 1), width);
    }
}

// The return value is the change made, not the new width. Taking 2816 from 2816 would leave 0, so
// the call returns 0 and the column keeps its width.
TEST_F(SpacingTest, ChangeMeasureWidthRefusesWidthsBelowOne)
{
    column->width = 2816;
    EXPECT_EQ(ChangeMeasureWidth(column, view.get(), -2816, 0), 0);
    EXPECT_EQ(column->width, 2816);
    EXPECT_EQ(ChangeMeasureWidth(column, view.get(), 2816, 0), 2816);
    EXPECT_EQ(column->width, 5632);
    EXPECT_EQ(column->defaultRate, 5632);
}

// The range 1 to 2 includes both ends. Column 1 loses its segments and takes its gaps from the
// document's metrics, while the locked column 2 keeps its rate of 4000.
TEST_F(SpacingTest, ResetMeasureSpacingSkipsLockedColumns)
{
    document->settings.fixedMetrics[DocumentSettings::Beat0] = 40;
    document->settings.fixedMetrics[DocumentSettings::BeatX] = 24;
    columns[1]->defaultRate = 4000;
    columns[1]->width = 123;
    SetList({{0, 1024, 4096}});
    columns[2]->defaultRate = 4000;
    columns[2]->lockByte = MeasureColumn::kLocked;
    ResetMeasureSpacing(document, 1, 2);
    EXPECT_EQ(columns[1]->defaultRate, MeasureColumn::kDefaultRate);
    EXPECT_EQ(columns[1]->spacing, nullptr);
    EXPECT_EQ(columns[1]->width, Part(columns[1]->length, 2816));
    EXPECT_EQ(columns[1]->leadingGap, 40);
    EXPECT_EQ(columns[1]->trailingGap, 24);
    EXPECT_EQ(columns[2]->defaultRate, 4000);
}

// Each column starts with a false width of 1, which shows who was recomputed: measures 1 and 2
// come to 1024 + 2112 = 3136, and column 0, outside the system, keeps its 1.
TEST_F(SpacingTest, SystemWidthsFollowTheirSegments)
{
    ScoreSystem system;
    system.firstMeasure = 1;
    system.lastMeasure = 2;
    for (MeasureColumn* c : {columns[1], columns[2]})
    {
        SpacingSegment* s = AllocSpacingSegment(document);
        ASSERT_NE(s, nullptr);
        *s = SpacingSegment{0, 1024, 1024, 4096, nullptr};
        c->spacing = s;
        c->width = 1;
    }
    columns[0]->width = 1;
    UpdateSystemMeasureWidths(&system, document);
    EXPECT_EQ(columns[1]->width, 3136);
    EXPECT_EQ(columns[2]->width, 3136);
    EXPECT_EQ(columns[0]->width, 1);
}

// The rate falls by 256 per code, from 2304 at code 5 to 256 at code 13. One code further it would
// be 0, so the range ends there.
TEST(DurationRates, RatesAndCodesRoundTrip)
{
    EXPECT_EQ(DurationRate(10), 1024);
    for (int code = 5; code <= 13; ++code)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(CodeOfRate(DurationRate(code)), code);
    }
}

TEST(DurationFitTest, OnlySixteenthsKeepTheWidth)
{
    DurationHistogram h;
    h.entries[8].ticks = 4096;
    const DurationFit fit = FitDurationRates(&h, 2816, 0.707);
    EXPECT_EQ(fit.shortestCode, 8);
    EXPECT_EQ(fit.shortestRate, 2816);
    // A sixteenth gets 176 < 192 units whatever the ratio: the fit runs to
    // the first ratio at or below the floor.
    EXPECT_NEAR(fit.ratio, 0.5173, 1e-9);
}

// From one note value to the next longer one the space grows by twice the ratio, here 1.414. Four
// eighths and two quarters share 8000 units, so an eighth gets 8000 / (4 + 2 * 1.414), about 1171,
// and a quarter about 1657. The shortest note has ample room, so the ratio is not lowered.
TEST(DurationFitTest, LongerNotesGetTwiceTheRatioPerDoubling)
{
    DurationHistogram h;
    h.entries[9].ticks = 2048;
    h.entries[10].ticks = 2048;
    const int width = 8000;
    const DurationFit fit = FitDurationRates(&h, width, 0.707);
    EXPECT_NEAR(fit.ratio, 0.707, 1e-12);
    const int eighth = FittedRate(fit, h, 9);
    const int quarter = FittedRate(fit, h, 10);
    // Space per note: quarter / eighth = 2q.
    EXPECT_NEAR(static_cast<double>(Part(1024, quarter)) / Part(512, eighth), 2 * 0.707, 0.01);
    // Rates and parts are rounded down, so the filled width may fall short by a unit or two but
    // must not exceed the measure.
    const int filled = Part(2048, eighth) + Part(2048, quarter);
    EXPECT_LE(filled, width);
    EXPECT_GE(filled, width - 2);
}

// Sixteen notes of 128 ticks share the measure with half a note of code 12, five doublings longer.
// At ratio 0.888 that half weighs 1.776^5 / 2, about 8.8 short notes, leaving each short note 4000
// / 24.8, about 161 units. A lower ratio takes space from the long note until the short ones have
// enough.
TEST(DurationFitTest, CrowdedMeasureLowersTheRatioUntilTheShortestFits)
{
    auto histogram = [] {
        DurationHistogram h;
        h.entries[7].ticks = 2048;
        h.entries[12].ticks = 2048;
        return h;
    };
    DurationHistogram h = histogram();
    const DurationFit fit = FitDurationRates(&h, 4000, 0.888);
    EXPECT_LT(fit.ratio, 0.888);
    EXPECT_GT(fit.ratio, kFitRatioFloor);
    EXPECT_GE(Part(128, fit.shortestRate), kShortestNoteRoom);
    // The ratio one step higher did not give the shortest note its room.
    DurationHistogram again = histogram();
    // Starting one step above the result must again end lower, which shows that the search stopped
    // at the first ratio that was good enough. A new histogram keeps the first fit from
    // influencing the second.
    const double previous = fit.ratio + kFitRatioStep;
    EXPECT_LT(FitDurationRates(&again, 4000, previous).ratio, previous);
    // The longer notes share what the shortest leave.
    const int filled = Part(2048, fit.shortestRate) + Part(2048, FittedRate(fit, h, 12));
    EXPECT_LE(filled, 4000);
    EXPECT_GE(filled, 3998);
}

// A `shortestCode` of -1 is the sign that there was nothing to fit, so callers must test it before
// using it as an index.
TEST(DurationFitTest, EmptyHistogramFitsNothing)
{
    DurationHistogram h;
    EXPECT_EQ(FitDurationRates(&h, 2816, 0.707).shortestCode, -1);
}

// Only the low four bits of a barline byte choose the kind. The implication runs one way: a kind
// said to take no room must have none at either end, but code 8 is said to take room and still
// measures 0. The third argument of the start space is added for code 5 only.
TEST(BarlineWidthTest, RoomPerKind)
{
    const BarlineMetrics m = BarlineMetricsFrom(16, 48, 32);
    struct Case
    {
        int code;
        int atEnd;
        int atStart;
    };
    const Case cases[] = {
        // T/2 + K + W = 88; end section 8 less, repeats 88 more.
        {0, 0, 0},        {1, 32, 0},  {2, 88, 0},    {3, 80, 0}, {4, 48, 0},
        {5, 88, 96 + 10}, {6, 176, 0}, {7, 176, 128}, {8, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(BarlineWidthForCode(m, c.code), c.atEnd);
        EXPECT_EQ(BarlineStartSpaceForCode(m, c.code, 10), c.atStart);
        // A barline skipped as taking no room has none at either end,
        // whatever the high nibble.
        for (int high = 0; high < 16; ++high)
        {
            SCOPED_TRACE(high);
            const bool takesRoom = BarlineTakesRoom(static_cast<std::uint8_t>(high << 4 | c.code));
            EXPECT_EQ(takesRoom, c.code != 0);
            if (!takesRoom)
                EXPECT_EQ(c.atEnd + c.atStart, 0);
        }
    }
    // Stored gaps below 8 are replaced by 32; 8 is the first value taken as it stands.
    for (int stored : {0, 7})
    {
        SCOPED_TRACE(stored);
        EXPECT_EQ(BarlineMetricsFrom(16, 48, stored).gap, 32);
    }
    EXPECT_EQ(BarlineMetricsFrom(16, 48, 8).gap, 8);
}

// The measure number names the column that stores the barline, and that barline closes the measure
// before it. Measure 1 opens the system, so its code 6 takes no room although the table gives it
// 176. Measure 2 lies just past a system ending at 1: its barline still has width at the end, but
// start space only once the system reaches measure 2. The stored gap of 3 counts as 32, hence the
// table's 176 and 128.
TEST_F(SpacingTest, BarlineRoomDependsOnThePlaceInTheSystem)
{
    document->settings.fixedMetrics[DocumentSettings::BarLineWid] = 16;
    document->settings.fixedMetrics[DocumentSettings::ThickBarline] = 48;
    document->settings.fixedMetrics[DocumentSettings::BetweenDouble] = 3;
    ScoreSystem system;
    system.firstMeasure = 1;
    system.lastMeasure = 1;
    columns[1]->barlineByte = 0x66;
    columns[2]->barlineByte = 0x07;
    EXPECT_EQ(BarlineWidthAtEnd(document, &system, 1), 0);
    EXPECT_EQ(BarlineSpaceAtStart(document, &system, 1), 0);
    EXPECT_EQ(BarlineWidthAtEnd(document, &system, 2), 176);
    EXPECT_EQ(BarlineSpaceAtStart(document, &system, 2), 0); // past the end
    system.lastMeasure = 2;
    EXPECT_EQ(BarlineSpaceAtStart(document, &system, 2), 128);
    // Hiding the barline removes its room on both sides, whatever its code.
    columns[2]->flagByte |= MeasureColumn::kBarlineHidden;
    EXPECT_EQ(BarlineWidthAtEnd(document, &system, 2), 0);
    EXPECT_EQ(BarlineSpaceAtStart(document, &system, 2), 0);
}
